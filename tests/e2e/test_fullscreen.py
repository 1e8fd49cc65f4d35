# SPDX-License-Identifier: GPL-3.0-or-later
"""A playing channel's video fills the screen and comes back.

F11, a double-click on the video and the video's own fullscreen button make
the video fill the whole screen, with the rest of the window out of the
way; Escape, F11 again or a second double-click return the window exactly
as it was: place, size, kept above, the strip scrolled where it was, the
video back in the browser area.

The live channel of the sample site never ends, and its whole frame is one
colour of a known palette at any time (see test_playback.py), so a screen
point tells whether the video is there.
"""
import time
import unittest

from layout import title_link_box
from test_playback import BROWSER_LEFT, BROWSER_TOP, MEDIA, VideoTest, colour_index, title_row
from virtual_desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for

PALETTE = MEDIA.LIVE_COLOURS
# Far outside the window's own area (803 x 425, centred), inside the picture
# of a 16:9 video filling a 1280 x 800 screen.
SCREEN_POINTS = [(60, SCREEN_HEIGHT // 2), (SCREEN_WIDTH - 60, SCREEN_HEIGHT // 2),
                 (SCREEN_WIDTH // 2, 120), (SCREEN_WIDTH // 2, SCREEN_HEIGHT - 160)]
BROWSER_MIDDLE = (BROWSER_LEFT + 295, BROWSER_TOP + 120)
STRIP_NOTCHES = 3
# The video's own controls: the fullscreen button sits at the top left of a
# 590 x 330 video (WebKitGTK's media controls), shown while the pointer moves.
FULLSCREEN_BUTTON = (BROWSER_LEFT + 30, BROWSER_TOP + 21)


class FullscreenTest(VideoTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A video in fullscreen is drawn through the engine's compositor
        # (software GL on the virtual desktop): without it the element fills
        # the screen but its frames stay black, which no user ever sees.
        plain = cls.desktop.env

        def composited(base=None):
            environment = plain(base)
            environment.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
            return environment
        cls.desktop.env = composited

    def start_playing(self):
        app, window = self.start_with_player_script()
        # Scrolled away from the top, so the way back must keep the place.
        self.desktop.wheel(*window.at(700, 200), STRIP_NOTCHES)
        self.wait_strip_offset(window, 80 * STRIP_NOTCHES)
        row = title_row("live")
        title, _, _ = self.site.channels(0)[row]
        x, y, w, h = title_link_box(row, scrolled=80 * STRIP_NOTCHES)
        self.click_client(window, x + 5, y + h // 2)
        window.wait_title(title)
        self.wait_video_at(lambda: [window.at(*BROWSER_MIDDLE)], "in the browser area")
        return app, window

    def wait_video_at(self, points, where):
        def check():
            screen = self.desktop.screenshot()
            check.last = [screen.pixel(x, y) for x, y in points()]
            return all(colour_index(c, PALETTE) is not None for c in check.last)
        check.last = None
        try:
            wait_for(check, what="the video " + where)
        except Exception:
            self.fail("the video is not shown %s: the points show %r" % (where, check.last))

    def wait_state(self, window, fullscreen):
        wait_for(lambda: ("_NET_WM_STATE_FULLSCREEN" in window.states()) == fullscreen,
                 what="the window %s fullscreen" % ("in" if fullscreen else "out of"))

    def expect_fullscreen(self, window):
        self.wait_state(window, True)
        self.wait_video_at(lambda: SCREEN_POINTS, "over the whole screen")

    def expect_as_before(self, window, geometry):
        self.wait_state(window, False)
        wait_for(lambda: window.client_geometry() == geometry,
                 what="the window back at %r (it is at %r)" % (geometry, window.client_geometry()))
        self.assertIn("_NET_WM_STATE_ABOVE", window.states())
        self.wait_strip_offset(window, 80 * STRIP_NOTCHES)
        self.wait_video_at(lambda: [window.at(*BROWSER_MIDDLE)], "back in the browser area")
        # The rest of the window is back around it: the strip.
        self.assertIsNone(colour_index(self.pixel(window, 700, 200), PALETTE))

    def double_click(self, x, y):
        self.desktop.move(x, y)
        self.desktop.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
        # A third click soon after on the same spot would count as a triple.
        time.sleep(0.5)

    def test_every_way_in_and_out_returns_the_window_as_it_was(self):
        app, window = self.start_playing()
        geometry = window.client_geometry()
        ways = [
            ("F11, then Escape", lambda: self.desktop.key("F11"), lambda: self.desktop.key("Escape")),
            ("F11 twice", lambda: self.desktop.key("F11"), lambda: self.desktop.key("F11")),
            ("double-click twice", lambda: self.double_click(*window.at(*BROWSER_MIDDLE)),
             lambda: self.double_click(SCREEN_WIDTH // 2 + 7, SCREEN_HEIGHT // 2 + 5)),
            ("the video's button, then Escape", self.press_fullscreen_button(window),
             lambda: self.desktop.key("Escape")),
        ]
        for name, enter, leave in ways:
            with self.subTest(name):
                enter()
                self.expect_fullscreen(window)
                leave()
                self.expect_as_before(window, geometry)
        self.close_and_expect_zero(app, window)

    def press_fullscreen_button(self, window):
        def press():
            # The controls show while the pointer moves over the video.
            for dx in (0, 40, 0):
                self.desktop.move(*window.at(BROWSER_MIDDLE[0] + dx, BROWSER_MIDDLE[1]))
            self.desktop.move(*window.at(*FULLSCREEN_BUTTON))
            time.sleep(0.3)
            self.desktop.run(["xdotool", "click", "1"])
        return press

    def test_f11_without_a_video_does_nothing(self):
        app, window = self.start()
        self.desktop.key("F11")
        # A round trip through the program's loop after the key.
        self.click_client(window, *title_link_box(0)[:2])
        window.wait_title(self.site.channels(0)[0][0])
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", window.states())
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    unittest.main()
