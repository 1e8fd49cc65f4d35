# SPDX-License-Identifier: GPL-3.0-or-later
"""Channels at hand: the catalogue index built in the background, the search
over it, favourites and the recently watched.

The index builder reads the pages its file lacks, or holds for longer than a
day, one request at a time, a second apart, and only once the rest of the
program has downloaded nothing for 30 seconds;
it carries on after a kill, keeps what it has offline and stops at once at
shutdown; the search page says how far it has come while it grows. Ctrl+F
shows the search page, typing filters it (what is typed straight after
Ctrl+F included), Enter plays the first channel found as a click in the
strip would; Ctrl+D, the strip's context menu (right click, Menu,
Shift+F10) and the search's stars keep favourites, the first two with a
notice that shows and is spoken; Ctrl+B lists them and Ctrl+H lists the
recently watched, each with its catalogue page. Screen readers find the
search field and the lists named, and the keyboard reaches them.

Tests that need the whole index write its file before the start, in the
format the program writes (a version line, tab-separated records). The
programs run with their accessibility bridge where a check reads what a
screen reader reads.
"""
import os
import re
import shutil
import signal
import time
import unittest

from atspi_probe import AccessibleProgramTest
from layout import catalogue_body, make_program_dir, title_link_box
from virtual_desktop import BUILD_DIR, close_colour, wait_for

PAGES = 152
INDEX = "catalogue-index.txt"
VERSION = "Zirta TV catalogue index 1"
CHANNELS_SCRIPT = os.path.join(BUILD_DIR, "channels.js")
GAP = 1.0
# The builder asks only once the rest of the program has downloaded
# nothing for this long.
QUIET = 30.0
DAY = 24 * 3600
# The focus ring of the lists' pages, in the hover red.
RING = (253, 2, 2)
# Where the list pages' input or first row stands in the browser area
# (client coordinates), left of the strip and right of the heading's bar.
FOCUS_AREA = (40, 45, 540, 160)
# The notice over the foot of the browser area: its red edge and its ground.
NOTICE_EDGE = (16, 282)
NOTICE_GROUND = (22, 271)
NOTICE_COLOUR = (30, 30, 30)


def escape(field):
    return (field.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n"))


class ChannelsAtHandTest(AccessibleProgramTest):
    def program_dir(self):
        directory = make_program_dir(self.scratch)
        shutil.copy(CHANNELS_SCRIPT, os.path.join(directory, "channels.js"))
        return directory

    def write_index(self, directory, pages, read_at=None):
        """The index file holding these pages of the site, each read at
        read_at(page) (now by default)."""
        now = int(time.time())
        lines = [VERSION]
        for page in pages:
            lines.append("page\t%d\t%d\t\t" % (page, read_at(page) if read_at else now))
            for title, link, thumb in self.site.channels(page):
                lines.append("channel\t%d\t%s\t%s\t%s" % (page, escape(title), escape(link), escape(thumb)))
        with open(os.path.join(directory, INDEX), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def indexed(self, directory):
        """{page: read time} of the index file as it stands."""
        try:
            with open(os.path.join(directory, INDEX), encoding="utf-8") as f:
                lines = f.read().split("\n")
        except OSError:
            return {}
        self.assertEqual(lines[0], VERSION)
        return {int(f[1]): int(f[2]) for f in (l.split("\t") for l in lines[1:]) if f[0] == "page"}

    def catalogue_requests(self):
        """The site's log entries for catalogue pages, in the order they started,
        with the page number."""
        prefix = self.site.catalogue_url(0)[:-1]
        entries = [dict(e, page=int(e["url"][len(prefix):])) for e in self.site.log()
                   if e["url"].startswith(prefix)]
        return sorted(entries, key=lambda e: e["start"])

    def wait_requested(self, pages, what="catalogue requests"):
        wait_for(lambda: set(pages) <= {e["page"] for e in self.catalogue_requests() if e["end"] is not None},
                 timeout=90, what="%s for pages %r" % (what, sorted(pages)))

    def wait_focus_ring(self, window):
        """Until the page's script has given its input (or first row) the
        focus: only then does it listen to keys."""
        self.desktop.move(0, 0)

        def ringed():
            x, y, w, h = FOCUS_AREA
            pixels = self.region(window, (x, y, w, h))
            return sum(1 for p in pixels if close_colour(p, RING, 12)) >= 20
        wait_for(ringed, what="the focus ring on the list page")

    def open_menu_and_choose_first(self, before):
        """Until the context menu is up (a second window of the program's),
        then Enter."""
        def windows():
            out = self.desktop.run(["xdotool", "search", "--onlyvisible", "--class", "zirta-tv"], check=False)
            return len((out or "").split())
        wait_for(lambda: windows() > before, what="the context menu")
        self.desktop.key("Return")

    def read_bytes(self, directory, name):
        try:
            with open(os.path.join(directory, name), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def read(self, directory, name):
        with open(os.path.join(directory, name), encoding="utf-8") as f:
            return f.read()

    def notice_shown(self, window):
        screen = self.desktop.screenshot()
        return (close_colour(self.pixel(window, *NOTICE_EDGE, screen), RING, 8) and
                close_colour(self.pixel(window, *NOTICE_GROUND, screen), NOTICE_COLOUR, 8))

    def wait_notice(self, window, app=None, text=None, gone=False):
        """Until the notice shows; with the program's accessible tree, until
        a screen reader also finds it, a notification of this text; gone:
        then until it has gone again."""
        wait_for(lambda: self.notice_shown(window), what="the notice over the browser")
        if app is not None:
            self.tree(app, lambda nodes: any(n["role"] == "notification" and n["name"] == text and
                                             "showing" in n["states"] for n in nodes),
                      "the notification %r" % text)
        if gone:
            wait_for(lambda: not self.notice_shown(window), what="the notice to go")

    def focused_in(self, app, role, name, what):
        """Until the keyboard's focus is on an object of this role and name,
        or inside one; returns (that object, the focused one)."""
        def check(nodes):
            outer = [n for n in nodes if n["role"] == role and n["name"] == name]
            focused = [n for n in nodes if "focused" in n["states"]]
            for o in outer:
                for f in focused:
                    if f["path"][:len(o["path"])] == o["path"]:
                        check.found = (o, f)
                        return True
            return False
        check.found = None
        self.tree(app, check, what)
        return check.found

    def list_file(self, directory, name):
        try:
            lines = self.read(directory, name).split("\n")
        except OSError:
            return []
        return [l.split("\t") for l in lines[1:] if l]


class IndexBuilderTest(ChannelsAtHandTest):
    def check_pace(self, requests):
        """One request at a time, a second apart; the first only once the
        strip and its thumbnails had the site to themselves for a while."""
        for before, after in zip(requests, requests[1:]):
            self.assertIsNotNone(before["end"])
            self.assertGreaterEqual(after["start"] - before["end"], GAP - 0.05, (before, after))
        others = [e for e in self.site.log() if e["start"] < requests[0]["start"] and e["end"] is not None]
        self.assertGreaterEqual(requests[0]["start"] - max(e["end"] for e in others), QUIET - 0.1)

    def progress(self, app):
        """The number of pages the search page says are indexed, as a
        screen reader reads it."""
        nodes = self.probe("tree", app.process.pid, "texts")
        for node in nodes:
            found = re.match(r"В указателе (\d+) из 152", node.get("text") or "")
            if found:
                return int(found.group(1))
        return None

    def test_paced_carries_on_after_a_kill_refreshes_old_pages_and_stops_promptly_keeping_what_it_has(self):
        directory = self.program_dir()
        now = int(time.time())
        stale = {5: now - 2 * DAY, 77: now - DAY - 60}
        # Old too, but the youngest of them: asked for last, and held up by
        # the site while the second run is closed.
        held, held_at = 100, now - DAY - 30
        missing = [147, 148, 149, 150, 151]
        self.write_index(directory, [p for p in range(PAGES) if p not in missing],
                         read_at=lambda p: stale.get(p, held_at if p == held else now))

        def kept():
            # Page 0's time aside, which the strip's own load renews.
            return [l for l in self.read(directory, INDEX).split("\n") if not l.startswith("page\t0\t")]

        app, window = self.start(program_dir=directory)
        wait_for(lambda: {147, 148} <= set(self.indexed(directory)), timeout=90, what="two pages indexed")
        app.process.send_signal(signal.SIGKILL)
        app.process.wait()
        first = self.catalogue_requests()
        # The strip's page 0 first, then only pages the index lacked.
        self.assertEqual(first[0]["page"], 0, first)
        self.assertEqual([e["page"] for e in first[1:3]], [147, 148], first)
        self.check_pace(first[1:])
        self.site.reset()

        self.site.override(url=self.site.catalogue_url(held), delay=60)
        app, window = self.start_accessible(directory)
        # The search page, shown before the builder starts, follows it to
        # the whole catalogue, as a screen reader reads it.
        self.desktop.key("ctrl+f")
        window.wait_title("Поиск каналов")
        shown = int(re.search(r"В указателе (\d+) из 152", self.read(directory, "search.htm")).group(1))
        self.assertLess(shown, PAGES)
        wait_for(lambda: self.progress(app) == PAGES, timeout=120, what="the search page's count of the whole index")
        wait_for(lambda: any(e["page"] == held for e in self.catalogue_requests()),
                 timeout=120, what="the request for the last old page")
        indexed = self.indexed(directory)
        self.assertTrue(set(range(PAGES)) <= set(indexed), sorted(indexed))
        self.assertTrue(all(indexed[p] > t for p, t in stale.items()), "the old pages read again")
        # Closed in the middle of a request: well within the two seconds, on
        # a loaded machine too, and the file as it was.
        before = kept()
        self.desktop.close(window.id)
        self.assertEqual(app.wait_exit(timeout=4), 0, app.log())
        self.assertEqual(kept(), before)
        second = self.catalogue_requests()
        self.assertEqual(second[0]["page"], 0, second)
        self.check_pace(second[1:])
        # What the first run kept was not asked for again (but the one cut
        # short by the kill); the rest once each, the missing before the old.
        rest = [e["page"] for e in second[1:]]
        self.assertEqual(len(rest), len(set(rest)), rest)
        self.assertFalse(set(rest) & ({147, 148} - {first[-1]["page"]}), rest)
        self.assertEqual(set(rest) - set(missing), set(stale) | {held}, rest)
        self.assertLess(max(rest.index(p) for p in rest if p in missing), min(rest.index(p) for p in stale))
        self.assertEqual(rest[-1], held, rest)

        # Offline: the site cannot be reached at all.
        self.site.reset()
        env = self.site.env()
        env["http_proxy"] = env["HTTP_PROXY"] = "http://127.0.0.1:9"
        app = self.desktop.start_program(os.path.join(directory, "zirta-tv"), directory, env=env)
        self.apps.append(app)
        window = app.window()
        self.desktop.key("ctrl+f")
        window.wait_title("Поиск каналов")
        wait_for(lambda: "В указателе 152 из 152" in self.read(directory, "search.htm"), what="the search page")
        self.close_and_expect_zero(app, window)
        self.assertEqual(kept(), before)


class SearchAndListsTest(ChannelsAtHandTest):
    PAGE = 96            # the 97th page
    SLOT = 2

    def test_find_play_keep_and_play_again_after_a_restart(self):
        directory = self.program_dir()
        self.write_index(directory, range(PAGES))
        title, link, _ = self.site.channels(self.PAGE)[self.SLOT]
        self.watch()
        app, window = self.start_accessible(directory)
        pid = app.process.pid

        self.desktop.key("ctrl+f")
        window.wait_title("Поиск каналов")
        self.assertIn("В указателе 152 из 152", self.read(directory, "search.htm"))
        self.wait_focus_ring(window)
        # A screen reader finds the field by its label, with the keyboard on it.
        field, _ = self.focused_in(app, "entry", "Часть названия:", "the search field focused")
        self.assertIn("focused", field["states"])
        # Part of the title, in other letter case; Down goes into the named
        # list of what was found, Shift+Tab back to the field, where Enter
        # plays the first found.
        part = title.split()[-1]
        self.desktop.run(["xdotool", "type", "--delay", "80", part])
        self.desktop.key("Down")
        _, row = self.focused_in(app, "list", "Найденные каналы", "the keyboard in the list found")
        self.assertEqual((row["role"], row["name"]), ("link", title))
        self.desktop.key("shift+Tab", "Return")
        window.wait_title(title)
        wait_for(lambda: any(e["url"] == link for e in self.site.log()), what="the channel page")
        wait_for(lambda: b"shockwave" in self.read_bytes(directory, "TV.htm"), what="the player page")
        self.assertEqual(self.list_file(directory, "recent.txt")[0][:2], [title, link])

        # Ctrl+D while it plays keeps it, and says so on the screen and to a
        # screen reader; a second press takes it out, a third keeps it again.
        for added, words in [(True, "Добавлено в избранное: "), (False, "Убрано из избранного: "),
                             (True, "Добавлено в избранное: ")]:
            self.desktop.key("ctrl+d")
            wait_for(lambda: ([title, link] in [r[:2] for r in self.list_file(directory, "favourites.txt")]) == added,
                     what="the channel %s the favourites" % ("among" if added else "out of"))
            self.wait_notice(window, app, words + title)
            self.watcher.wait(pid, "object:state-changed:showing", role="notification", name=words + title,
                              detail1=1)

        # The strip's first title, by its context menu (right click).
        first_title, first_link, _ = self.site.channels(0)[0]
        self.click_title(window, 0, )
        window.wait_title(first_title)
        self.desktop.key("ctrl+h")
        window.wait_title("Недавние")
        recent = self.read(directory, "recent.htm")
        self.assertLess(recent.index(first_title), recent.index(title))
        # Each with its catalogue page.
        self.assertLess(recent.index(first_title), recent.index(">стр. 1<"), recent.index(title))
        self.assertLess(recent.index(title), recent.index(">стр. %d<" % (self.PAGE + 1)))
        self.wait_focus_ring(window)
        _, row = self.focused_in(app, "list", "Недавно просмотренные каналы", "the keyboard in the recent list")
        self.assertEqual((row["role"], row["name"]), ("link", first_title))
        x, y = window.at(*self.title_point(1))
        self.desktop.click(x, y, button=3)
        self.open_menu_and_choose_first(1)
        second_title, second_link, _ = self.site.channels(0)[1]
        wait_for(lambda: [second_title, second_link] in [r[:2] for r in self.list_file(directory, "favourites.txt")],
                 what="the strip's second channel among the favourites")
        self.wait_notice(window, gone=True)
        self.close_and_expect_zero(app, window)

        # After a restart the favourites list plays it, first in order added.
        app, window = self.start_accessible(directory)
        self.desktop.key("ctrl+b")
        window.wait_title("Избранное")
        favourites = self.read(directory, "favourites.htm")
        self.assertLess(favourites.index(title), favourites.index(second_title))
        self.assertLess(favourites.index(">стр. %d<" % (self.PAGE + 1)), favourites.index(second_title))
        self.assertLess(favourites.index(second_title), favourites.index(">стр. 1<"))
        self.wait_focus_ring(window)
        _, row = self.focused_in(app, "list", "Избранные каналы", "the keyboard in the favourites")
        self.assertEqual((row["role"], row["name"]), ("link", title))
        self.desktop.key("Return")
        window.wait_title(title)
        self.desktop.key("ctrl+h")
        window.wait_title("Недавние")
        recent = self.read(directory, "recent.htm")
        self.assertLess(recent.index(title), recent.index(first_title))
        # A favourite's page link shows its catalogue page in the strip, the
        # keyboard on the channel.
        self.desktop.key("ctrl+b")
        window.wait_title("Избранное")
        self.wait_focus_ring(window)
        self.site.reset()
        self.desktop.key("Tab", "Return")
        wait_for(lambda: any(e["page"] == self.PAGE for e in self.catalogue_requests()),
                 what="page %d in the strip" % (self.PAGE + 1))
        self.focused_in(app, "link", title, "the keyboard on the channel in the strip")
        self.close_and_expect_zero(app, window)

    def title_point(self, row):
        x, y, _, h = title_link_box(row)
        return x + 5, y + h // 2


class KeyboardAndListsTest(ChannelsAtHandTest):
    TAB_TO_FIRST_TITLE = 11       # from the first button: nine buttons, the browser, the title

    def favourite_links(self, directory):
        return [r[1] for r in self.list_file(directory, "favourites.txt")]

    def test_search_rows_the_star_the_title_menu_and_typing_straight_after_ctrl_f(self):
        directory = self.program_dir()
        self.write_index(directory, range(PAGES))
        app, window = self.start(program_dir=directory)

        # In the search: Down to the first row found, Tab Tab to its star,
        # which keeps the channel and, again, lets it go.
        title, link, _ = self.site.channels(96)[2]
        self.desktop.key("ctrl+f")
        window.wait_title("Поиск каналов")
        self.wait_focus_ring(window)
        self.desktop.run(["xdotool", "type", "--delay", "80", title.split()[-1]])
        self.desktop.key("Down", "Tab", "Tab", "Return")
        wait_for(lambda: self.favourite_links(directory) == [link], what="the starred channel kept")
        self.desktop.key("Return")
        wait_for(lambda: self.favourite_links(directory) == [], what="the starred channel let go")
        # Shift+Tab back to its page link.
        self.desktop.key("shift+Tab", "Return")
        wait_for(lambda: any(e["page"] == 96 for e in self.catalogue_requests()), what="page 97 in the strip")
        # The keyboard is on the channel in the strip (its focus mark shows
        # wherever the strip scrolled to): Enter plays it.
        def marked():
            screen = self.desktop.screenshot()
            x, y, w, h = title_link_box(2, self.strip_offset(window, screen))
            edges = [(x, y + h // 2), (x + w - 1, y + h // 2), (x + w // 2, y), (x + w // 2, y + h - 1)]
            return all(close_colour(self.pixel(window, px, py, screen), RING, 8) for px, py in edges)
        wait_for(marked, what="the focus on the channel's title in the strip")
        self.desktop.key("Return")
        window.wait_title(title)
        wait_for(lambda: any(e["url"] == link for e in self.site.log()), what="the channel page")

        # Shift+F10 on the next title: its menu, "add" first, and a notice.
        following = self.site.channels(96)[3]
        self.desktop.key("Down", "shift+F10")
        self.open_menu_and_choose_first(1)
        wait_for(lambda: self.favourite_links(directory) == [following[1]], what="the favourite added")
        self.wait_notice(window)
        # The Menu key: now "remove" comes first.
        self.desktop.key("Menu")
        self.open_menu_and_choose_first(1)
        wait_for(lambda: self.favourite_links(directory) == [], what="the favourite removed")

        # The keyboard on a title in the strip: Ctrl+F and a title typed
        # straight on, with no wait for the page, lose no letter. Without
        # its first letter, "огород" would find "Первый городской 1" first.
        # A Russian layout beside the Latin one, as a Russian user has:
        # xdotool then types with the keyboard's own keys, instead of
        # remapping a spare key for each letter while the program reads them.
        self.desktop.run(["setxkbmap", "-layout", "us,ru"])
        self.desktop.key("ctrl+f")
        self.desktop.run(["xdotool", "type", "--delay", "30", "огород"])
        self.desktop.key("Return")
        window.wait_title("Дача и огород 29")
        self.close_and_expect_zero(app, window)

    def test_lists_mark_the_missing_keep_an_unreadable_file_aside_and_clear(self):
        directory = self.program_dir()
        self.write_index(directory, range(PAGES))
        kept_title, kept_link, kept_thumb = self.site.channels(0)[5]
        gone = ("Ушедший канал", "http://%s/ru/tv/channel-99999" % self.site.host, "")
        with open(os.path.join(directory, "favourites.txt"), "w", encoding="utf-8") as f:
            f.write("Zirta TV favourites 1\n%s\t%s\t%s\n%s\t%s\t%s\n" % ((kept_title, kept_link, kept_thumb) + gone))
        with open(os.path.join(directory, "recent.txt"), "wb") as f:
            f.write(b"garbage, not a list\n")
        app, window = self.start(program_dir=directory)

        self.desktop.key("ctrl+b")
        window.wait_title("Избранное")
        page = self.read(directory, "favourites.htm")
        self.assertEqual(page.count("(нет в каталоге)"), 1)
        self.assertLess(page.index(gone[0]), page.index("(нет в каталоге)"))
        self.assertLess(page.index(kept_title), page.index(gone[0]))
        # The catalogue page of the one the index knows, none for the other.
        self.assertEqual(page.count('class="page"'), 1)
        self.assertLess(page.index(kept_title), page.index(">стр. 1<"), page.index(gone[0]))
        # Tab from the first title past its page to its "remove".
        self.wait_focus_ring(window)
        self.desktop.key("Tab", "Tab", "Return")
        wait_for(lambda: self.favourite_links(directory) == [gone[1]], what="the first favourite removed")

        self.desktop.key("ctrl+h")
        window.wait_title("Недавние")
        self.assertIn("recent.txt.unreadable-1", self.read(directory, "recent.htm"))
        self.assertEqual(self.read(directory, "recent.txt.unreadable-1"), "garbage, not a list\n")
        self.click_title(window, 0)
        window.wait_title(self.site.channels(0)[0][0])
        self.desktop.key("ctrl+h")
        window.wait_title("Недавние")
        self.assertIn(">стр. 1<", self.read(directory, "recent.htm"))
        self.wait_focus_ring(window)
        self.assertEqual(len(self.list_file(directory, "recent.txt")), 1)
        # Shift+Tab from the first title to "clear the list".
        self.desktop.key("shift+Tab", "Return")
        wait_for(lambda: self.read_bytes(directory, "recent.txt") == b"Zirta TV recent 1\n", what="the list cleared")
        self.assertEqual(self.read(directory, "recent.txt.unreadable-1"), "garbage, not a list\n")
        self.close_and_expect_zero(app, window)

    def test_hostile_titles_are_text_and_play_under_their_own_title(self):
        directory = self.program_dir()
        titles = ['x" onmouseover="alert(1)', "&lt;script&gt;alert(2)&lt;/script&gt; &amp; 'q'", "Обычный канал"]
        self.site.override(url=self.site.catalogue_url(0), body=catalogue_body(titles, self.site.host))
        app, window = self.start(program_dir=directory)
        self.desktop.key("ctrl+f")
        window.wait_title("Поиск каналов")
        page = self.read(directory, "search.htm")
        self.assertIn("x&quot; onmouseover=&quot;alert(1)", page)
        self.assertIn("&amp;lt;script&amp;gt;alert(2)&amp;lt;/script&amp;gt; &amp;amp; &#39;q&#39;", page)
        self.assertNotIn("<script>", page)
        self.assertEqual(page.count("<script"), 1)
        self.wait_focus_ring(window)
        self.desktop.run(["xdotool", "type", "--delay", "80", "onmouseover"])
        self.desktop.key("Return")
        window.wait_title(titles[0])
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    unittest.main()
