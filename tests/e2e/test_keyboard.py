# SPDX-License-Identifier: GPL-3.0-or-later
"""The window used without a mouse.

Tab and Shift+Tab walk the ten category buttons, the browser, the 21
channel titles top to bottom, "<<<" and ">>>", round and round. A focused
title (or paging link) is framed and drawn in the hover red, also under the
Dark Soft skin, and the strip scrolls to keep it and its picture in view;
Enter and Space click it; Up, Down, Page Up, Page Down, Home and End walk
the titles. Alt+Left/Right, Ctrl+Page Up/Down and a keyboard's Back and
Forward keys page the catalogue; Alt+Home and the Home Page key show the
home page.

Every step is a real key press (xdotool) read back from screenshots, the
window title and the requests the sample site gets.
"""
import os
import shutil
import unittest

from bases import ProgramTest
from fixture import site_module
from layout import (BROWSER_POINT, NEXT_LINK, PREV_LINK, STRIP_MARGIN_X, STRIP_TOP, make_program_dir,
                    page_html, strip_row, title_link_box)
from virtual_desktop import BUILD_DIR, close_colour, wait_for

PLAYER_SCRIPT = os.path.join(BUILD_DIR, "js000000.js")
SKIN_LIBRARY = os.path.join(BUILD_DIR, "SkinFeature.so")
SKIN_FILE = os.path.join(BUILD_DIR, "Dark Soft.rss")

MARK = (253, 2, 2)
MARK_TOLERANCE = 8
TAB_TO_FIRST_TITLE = 11       # from the first button: nine buttons, the browser, the title
ROW_PITCH = 126
VISIBLE_HEIGHT = 380
INNER_HEIGHT = 2800
SCROLL_ROOM = 10

# The browser's sample points for the demo video (its whole frame is one
# colour of a known palette at any time).
VIDEO_POINTS = [(5 + 590 * i // 6, 8 + 330 * j // 5) for i in range(1, 6) for j in range(1, 4)]
VIDEO_TOLERANCE = 24


def edge_points(box):
    """Client points on the inside edges of a link's box: where its frame
    is drawn, and where no text reaches."""
    x, y, w, h = box
    return [(x, y + h // 2), (x + w - 1, y + h // 2), (x + w // 2, y), (x + w // 2, y + h - 1)]


def strip_offsets_for_row(row):
    """Where the strip may stand once row `row` was brought into view from
    above: the title and its picture with the room around them, the picture
    either the 207 x 116 placeholder or a thumbnail (170 x 96, above the
    title's bottom) once the worker has got to it."""
    offsets = set()
    for picture_height in (116, 96):
        bottom = max(10 + ROW_PITCH * row + picture_height, 110 + ROW_PITCH * row + 15) + SCROLL_ROOM
        offsets.add(min(max(0, bottom - VISIBLE_HEIGHT), INNER_HEIGHT - VISIBLE_HEIGHT))
    return offsets


def strip_offsets_from_below(row):
    """The same, the row brought in from below: its top shows first."""
    return {max(0, 10 + ROW_PITCH * row - SCROLL_ROOM)}


class KeyboardTest(ProgramTest):
    def start_keyboard(self, program_dir=None, **kwargs):
        app, window = self.start(program_dir=program_dir, **kwargs)
        self.window = window
        return app, window

    def keys(self, *names):
        self.desktop.key(*names)

    def marked(self, box, screen):
        return all(close_colour(self.pixel(self.window, x, y, screen), MARK, MARK_TOLERANCE)
                   for x, y in edge_points(box))

    def plain(self, box, screen):
        # Not marked: no edge in the mark's red (an unfocused title's text,
        # which may reach an edge, is grey).
        return not any(close_colour(self.pixel(self.window, x, y, screen), MARK, MARK_TOLERANCE)
                       for x, y in edge_points(box))

    def wait_marked(self, box, what, others=()):
        """Until the box (client coordinates) shows the focus mark and each
        of the others does not."""
        def check():
            screen = self.desktop.screenshot()
            check.last = [self.pixel(self.window, x, y, screen) for x, y in edge_points(box)]
            return self.marked(box, screen) and all(self.plain(other, screen) for other in others)
        check.last = None
        try:
            wait_for(check, what="the focus mark on " + what)
        except Exception:
            self.fail("%s does not show the focus mark alone: its edges are %r" % (what, check.last))

    def title_box(self, row, scrolled=0):
        return title_link_box(row, scrolled)

    def wait_strip_at(self, offsets):
        """Until the strip stands at one of the offsets; returns it."""
        def check():
            check.last = strip_row(self.pixel(self.window, STRIP_MARGIN_X, STRIP_TOP))
            return check.last in offsets
        check.last = None
        try:
            wait_for(check, what="the strip at %r" % sorted(offsets))
        except Exception:
            self.fail("the strip is at offset %r, not one of %r" % (check.last, sorted(offsets)))
        return check.last

    def neighbours(self, row, scrolled):
        """The titles above and below, where the strip shows them."""
        boxes = [title_link_box(r, scrolled) for r in (row - 1, row + 1) if 0 <= r <= 20]
        return [b for b in boxes if STRIP_TOP <= b[1] and b[1] + b[3] <= STRIP_TOP + VISIBLE_HEIGHT]

    def wait_catalogue_request(self, page, count):
        url = self.site.catalogue_url(page)
        wait_for(lambda: sum(1 for e in self.site.log() if e["url"] == url) >= count,
                 what="request number %d for catalogue page %d" % (count, page))

    def catalogue_requests(self, page):
        url = self.site.catalogue_url(page)
        return sum(1 for e in self.site.log() if e["url"] == url)


class TabWalkTest(KeyboardTest):
    def test_tab_walks_buttons_browser_titles_and_paging_links_round_and_back(self):
        app, window = self.start_keyboard()
        # The first button has the focus from the start: Tab is the second.
        self.keys("Tab", "Return")
        window.wait_title("ЗвездноеТВ")
        self.keys(*["Tab"] * 8 + ["Return"])
        window.wait_title("Телеканал СССР")

        # The browser is one stop, the first title the next.
        self.keys("Tab", "Tab")
        self.wait_marked(self.title_box(0), "the first title", others=[self.title_box(1)])
        self.wait_strip_offset(window, 0)
        channels = self.site.channels(0)
        self.assertNotEqual(channels[0][0], self.site.channels(1)[0][0])

        # The last title: the strip has followed it down.
        self.keys(*["Tab"] * 20)
        bottom = self.wait_strip_at(strip_offsets_for_row(20))
        self.wait_marked(self.title_box(20, bottom), "the last title", others=self.neighbours(20, bottom))

        self.keys("Tab")
        self.wait_marked(PREV_LINK, "<<<", others=[NEXT_LINK, self.title_box(20, bottom)])
        self.keys("Tab")
        self.wait_marked(NEXT_LINK, ">>>", others=[PREV_LINK])
        before = self.catalogue_requests(1)
        self.keys("Return")
        self.wait_catalogue_request(1, before + 1)

        # Round the end to the first button, and back again.
        self.keys("Tab", "Return")
        window.wait_title("Зирта TV")
        self.keys("shift+Tab")
        self.wait_marked(NEXT_LINK, ">>> from the first button", others=[PREV_LINK])
        self.keys("shift+Tab", "shift+Tab")
        self.wait_strip_at({bottom})
        self.wait_marked(self.title_box(20, bottom), "the last title from <<<", others=[PREV_LINK])
        # Up through the titles and the browser to the last button.
        self.keys(*["shift+Tab"] * 22 + ["Return"])
        window.wait_title("Телеканал СССР")
        # On to the new page's first title, chosen with Space.
        self.keys("Tab", "Tab")
        self.wait_strip_offset(window, 0)
        self.wait_marked(self.title_box(0), "the first title again", others=self.neighbours(0, 0))
        self.keys("space")
        window.wait_title(self.site.channels(1)[0][0])
        self.close_and_expect_zero(app, window)

    def test_list_keys_walk_the_titles_and_the_strip_follows(self):
        app, window = self.start_keyboard()
        self.keys(*["Tab"] * TAB_TO_FIRST_TITLE)
        self.wait_marked(self.title_box(0), "the first title")
        # key, row focused afterwards, where the strip may stand afterwards
        # (None: where it stood)
        steps = [
            ("Down", 1, {0}),
            ("Down", 2, strip_offsets_for_row(2)),
            ("Up", 1, None),
            ("Next", 4, strip_offsets_for_row(4)),     # Page Down: the rows one visible height holds
            ("End", 20, strip_offsets_for_row(20)),
            ("Down", 20, None),                        # no row below the last
            ("Prior", 17, strip_offsets_from_below(17)),
            ("Home", 0, {0}),
            ("Up", 0, {0}),
            ("Left", 0, {0}),                          # the strip does not scroll away under it
        ]
        offset = 0
        for key, row, offsets in steps:
            with self.subTest(key=key, row=row):
                self.keys(key)
                offset = self.wait_strip_at(offsets or {offset})
                self.wait_marked(self.title_box(row, offset), "title %d" % row,
                                 others=self.neighbours(row, offset))
        # With the strip itself focused (a click on its background), the
        # arrows scroll it by its step and no title is marked.
        self.click_client(window, 597, 60)
        self.keys("Down")
        self.wait_strip_offset(window, 80)
        screen = self.desktop.screenshot()
        self.assertTrue(self.plain(self.title_box(1, 80), screen))
        self.close_and_expect_zero(app, window)


class ShortcutTest(KeyboardTest):
    def test_paging_and_home_keys_act_wherever_the_focus_is(self):
        app, window = self.start_keyboard()
        self.keys("Tab", "Return")
        window.wait_title("ЗвездноеТВ")
        # key, the catalogue page it shows
        steps = [
            ("alt+Right", 1), ("ctrl+Next", 2), ("alt+Left", 1), ("ctrl+Prior", 0),
            ("XF86Forward", 1), ("XF86Back", 0),
        ]
        for key, page in steps:
            with self.subTest(key=key):
                before = self.catalogue_requests(page)
                self.keys(key)
                self.wait_catalogue_request(page, before + 1)
        # From inside the browser too.
        self.keys(*["Tab"] * 9)  # the second button had the focus: on to the browser
        before = self.catalogue_requests(1)
        self.keys("alt+Right")
        self.wait_catalogue_request(1, before + 1)
        for key in ("alt+Home", "XF86HomePage"):
            with self.subTest(key=key):
                self.click_client(window, 90 + 5, 345 + 5)  # "ЗвездноеТВ" away from home
                window.wait_title("ЗвездноеТВ")
                self.keys(key)
                window.wait_title("Зирта TV")
        self.close_and_expect_zero(app, window)


class SkinnedMarkTest(KeyboardTest):
    def test_focus_mark_shows_under_the_dark_soft_skin(self):
        for path in (SKIN_LIBRARY, SKIN_FILE):
            if not os.path.exists(path):
                self.fail("not built: %s" % path)
        program_dir = make_program_dir(self.scratch)
        shutil.copy(SKIN_LIBRARY, program_dir)
        shutil.copy(SKIN_FILE, program_dir)
        app, window = self.start_keyboard(program_dir=program_dir)
        # The skin is on: the buttons' faces are its dark grey, not the
        # plain theme's light one.
        face = self.pixel(window, 10 + 3, 345 + 12)
        self.assertLess(max(face), 120, "the skin did not load: a button's face is %r" % (face,))
        self.keys(*["Tab"] * TAB_TO_FIRST_TITLE)
        self.wait_marked(self.title_box(0), "the first title under the skin", others=[self.title_box(1)])
        self.keys(*["Tab"] * 22)
        self.wait_marked(NEXT_LINK, ">>> under the skin", others=[PREV_LINK])
        self.close_and_expect_zero(app, window)


class ChannelByKeyboardTest(KeyboardTest):
    def test_channel_chosen_played_and_page_changed_with_the_keyboard_alone(self):
        palette = site_module().media.WEBM_COLOURS
        row = next(r for r in range(3) if site_module().channel_stream(r) == "webm")
        program_dir = make_program_dir(self.scratch)
        shutil.copy(PLAYER_SCRIPT, os.path.join(program_dir, "js000000.js"))
        # Black: no frame of the video is mistaken for the home page.
        with open(os.path.join(program_dir, "zirta.htm"), "w", encoding="utf-8") as f:
            f.write(page_html((0, 0, 0)))
        app, window = self.start_keyboard(program_dir=program_dir)
        self.wait_client_pixel(window, BROWSER_POINT, (0, 0, 0))

        self.keys(*["Tab"] * TAB_TO_FIRST_TITLE)
        self.wait_marked(self.title_box(0), "the first title")
        self.keys(*["Down"] * (row + 2) + ["Up"] * 2)
        self.wait_marked(self.title_box(row), "the video's title")
        self.keys("Return")
        window.wait_title(self.site.channels(0)[row][0])
        self.wait_video_colours(palette, 2)

        # The next catalogue page, its channel in the same row chosen.
        self.keys("alt+Right")
        self.wait_catalogue_request(1, 1)
        self.keys("Return")
        window.wait_title(self.site.channels(1)[row][0])
        self.close_and_expect_zero(app, window)

    def wait_video_colours(self, palette, count):
        """Until the browser area has shown `count` colours of the video's
        palette one after another (most sample points agreeing)."""
        seen = []

        def check():
            screen = self.desktop.screenshot()
            colours = [self.pixel(self.window, x, y, screen) for x, y in VIDEO_POINTS]
            indexes = [next((i for i, c in enumerate(palette) if close_colour(colour, c, VIDEO_TOLERANCE)),
                            None) for colour in colours]
            best = max(set(indexes), key=indexes.count)
            if best is not None and indexes.count(best) * 2 > len(indexes) and (not seen or seen[-1] != best):
                seen.append(best)
            check.last = colours
            return len(seen) >= count
        check.last = None
        try:
            wait_for(check, what="the video playing")
        except Exception:
            self.fail("the video did not play: colours seen %r, the browser showed %r" % (seen, check.last))


if __name__ == "__main__":
    unittest.main()
