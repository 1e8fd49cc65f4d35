# SPDX-License-Identifier: GPL-3.0-or-later
"""The window on a screen of scale 2 (GDK_SCALE=2): twice as large in device
pixels, every control, text and picture at twice its place and size, input
landing where things are drawn, and a thumbnail sharp: resized once from the
downloaded picture to 340 x 192 device pixels, not to 170 x 96 and then blown
up. In logical pixels nothing moves."""
import math
import os
import unittest

from bases import ProgramTest
from layout import (BACKGROUND, BROWSER_POINT, CATEGORY_PAGES, LOGO_COLOUR, PAGE_LABEL, PLACEHOLDER_COLOUR,
                    PREV_LINK, STRIP_MARGIN_X, STRIP_TOP, WINDOW_BACKGROUND_POINTS, bmp_bytes,
                    make_program_dir, strip_row, title_link_box, write_pictures)
from virtual_desktop import PROGRAM, Desktop, DesktopError, close_colour, wait_for

# Room for 2 x (803 x 425) and the frame; the usual 1280 x 800 has none.
SCREEN = (2560, 1600)
HOME_COLOUR = CATEGORY_PAGES[0][3]

THUMB_BOX = (605, STRIP_TOP + 10, 170, 96)          # thumbnail 0, resized
LOGO_BOX = (417, 350, 162, 43)

# Logical points whose colour does not depend on the scale: each is compared
# between a run at scale 1 and one at scale 2, where it lies at twice the
# place. (what, point, tolerance: pictures as loaded are blown up smoothly,
# so a ramp like the strip's may blend a neighbouring row in.)
SAME_COLOUR_POINTS = [
    ("the page", BROWSER_POINT, 0),
    ("the strip left of the thumbnails", (STRIP_MARGIN_X, STRIP_TOP + 60), 2),
    ("the strip right of thumbnail 0", (595 + 10 + 190, STRIP_TOP + 60), 2),
    ("the strip below thumbnail 0", (655, STRIP_TOP + 10 + 98), 2),
    ("the logo", (450, 370), 0),
    ("the logo's top-left pixel", (417, 350), 0),
    ("the logo's bottom-right pixel", (578, 392), 0),
    ("right of the logo", (580, 370), 0),
    ("below the logo", (450, 394), 0),
    ("thumbnail 0", (705, 60), 0),
    ("thumbnail 0's top-left pixel", THUMB_BOX[:2], 0),
    ("thumbnail 0's bottom-right pixel", (605 + 169, STRIP_TOP + 10 + 95), 0),
    ("button 106", (45, 348), 4),
    ("button 106 near its right edge", (76, 366), 4),
    ("between buttons 106 and 108", (85, 357), 0),
    ("button 116", (365, 397), 4),
    ("the end of title link 30", (770, STRIP_TOP + 110 + 7), 0),
] + [("the window's background at %r" % (p,), p, 0) for p in WINDOW_BACKGROUND_POINTS]

# Texts whose ink must lie at twice its place: (what, logical box, ink test).
TEXTS = [
    ("the page label", PAGE_LABEL, lambda p: max(p) > 60),
    ("<<<", PREV_LINK, lambda p: max(p) > 60),
    ("title link 30", title_link_box(0), lambda p: max(p) > 60),
    # Inside the button's border and rounded corners.
    ("button 106's caption", (13, 348, 64, 19), lambda p: max(p) < 120),
]


def area_average(pixels, width, height, to_width, to_height):
    """The smooth resize the program makes: each target pixel the exact
    area-weighted mean of the source pixels it covers, halves rounded up.
    pixels: rows of (r, g, b) tuples, top first."""
    def cover(source, target):
        common = math.gcd(source, target)
        source_length, target_length = target // common, source // common
        spans = []
        for t in range(target):
            low, high = t * target_length, (t + 1) * target_length
            first, end = low // source_length, -(-high // source_length)
            spans.append([(s, min(high, (s + 1) * source_length) - max(low, s * source_length))
                          for s in range(first, end)])
        return spans, target_length

    across, total_x = cover(width, to_width)
    down, total_y = cover(height, to_height)
    # Across first, keeping exact sums; then down, and one rounding.
    wide = [[tuple(sum(row[s][c] * w for s, w in span) for c in range(3)) for span in across]
            for row in pixels]
    divisor = total_x * total_y
    return [[tuple((sum(wide[s][x][c] * w for s, w in span) + divisor // 2) // divisor
                   for c in range(3)) for x in range(to_width)] for span in down]


def fine_detail(x, y):
    """Checks 3 source pixels wide, stripes 4 wide across and down: detail
    that 340 x 192 pixels keep and 170 x 96 lose."""
    return ((250 if (x // 3 + y // 3) % 2 else 5), (230 if x % 8 < 4 else 20),
            (230 if y % 8 < 4 else 20))


def mean_difference(a, b):
    flat_a = [c for row in a for p in row for c in p]
    flat_b = [c for row in b for p in row for c in p]
    return sum(abs(p - q) for p, q in zip(flat_a, flat_b)) / len(flat_a)


class HiDpiTest(ProgramTest):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(PROGRAM):
            raise unittest.SkipTest("the program is not built: %s" % PROGRAM)
        from fixture import FixtureSite
        cls.desktop = Desktop(*SCREEN)
        cls.desktop.start()
        cls.site = FixtureSite()
        try:
            cls.site.start()
        except BaseException:
            cls.desktop.stop()
            raise

    def start_at_scale(self, scale, thumbnails=False):
        """Starts the program with GDK_SCALE; returns (program, window). Without
        thumbnails every row shows the placeholder, resized."""
        program_dir = make_program_dir(self.scratch, "scale %d" % scale)
        write_pictures(program_dir)
        if not thumbnails:
            self.site.override(prefix=self.site.thumb_url(0).rsplit("/", 1)[0] + "/", status=404)
        env = self.site.env()
        env["GDK_SCALE"] = str(scale)
        env.pop("GDK_DPI_SCALE", None)
        app = self.desktop.start_program(os.path.join(program_dir, "zirta-tv"), program_dir, env=env)
        self.apps.append(app)
        return app, app.window()

    def device_pixel(self, window, x, y, screen=None):
        """The pixel at device point (x, y) of the client area."""
        left, top, _, _ = window.client_geometry()
        return (screen or self.desktop.screenshot()).pixel(left + x, top + y)

    def wait_device_pixel(self, window, point, test, what):
        try:
            return wait_for(lambda: test(self.device_pixel(window, *point)), what=what)
        except DesktopError as error:
            self.fail("%s: %s (it is %r)" % (what, error, self.device_pixel(window, *point)))

    def client_shot(self, window, scale):
        """The client area read back: a function of logical (x, y, dx, dy),
        giving the device pixel (dx, dy) of that logical pixel."""
        left, top, _, _ = window.client_geometry()
        screen = self.desktop.screenshot()
        return lambda x, y, dx=0, dy=0: screen.pixel(left + scale * x + dx, top + scale * y + dy)

    def ink_box(self, shot, scale, box, is_ink):
        """(left, top, right, bottom) of a text's ink in device pixels, from
        the box's top-left; None without ink."""
        x, y, w, h = box
        inked = [(dx, dy) for dy in range(h * scale) for dx in range(w * scale)
                 if is_ink(shot(x, y, dx, dy))]
        if not inked:
            return None
        return (min(p[0] for p in inked), min(p[1] for p in inked),
                max(p[0] for p in inked) + 1, max(p[1] for p in inked) + 1)

    def test_everything_lies_at_twice_its_place_and_input_lands_there(self):
        shots = {}
        for scale in (1, 2):
            app, window = self.start_at_scale(scale)
            left, top, width, height = window.client_geometry()
            self.assertEqual((width, height), (803 * scale, 425 * scale))
            if scale == 2:
                # Centred in device pixels as at scale 1.
                fl, fr, ft, fb = window.frame_extents()
                self.assertAlmostEqual(left - fl + (width + fl + fr) / 2, SCREEN[0] / 2, delta=1)
                self.assertAlmostEqual(top - ft + (height + ft + fb) / 2, SCREEN[1] / 2, delta=1)
            self.wait_device_pixel(window, (scale * BROWSER_POINT[0], scale * BROWSER_POINT[1]),
                                   lambda p: p == HOME_COLOUR, "the home page")
            # The worker has resized the placeholder of row 0: the view has
            # shrunk to 170 x 96 and the strip shows right of it.
            self.wait_thumbnail_pass()
            self.wait_device_pixel(window, (scale * (595 + 10 + 190), scale * (STRIP_TOP + 60)),
                                   lambda p: strip_row(p) is not None, "row 0 resized")
            shots[scale] = self.client_shot(window, scale)
            if scale == 2:
                self.check_input_in_logical_pixels(window)
            self.close_and_expect_zero(app, window)

        one, two = shots[1], shots[2]
        for what, (x, y), tolerance in SAME_COLOUR_POINTS:
            with self.subTest(what):
                for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
                    self.assertTrue(close_colour(two(x, y, dx, dy), one(x, y), tolerance),
                                    "device pixel %d,%d of logical %d,%d is %r, at scale 1 %r"
                                    % (dx, dy, x, y, two(x, y, dx, dy), one(x, y)))
        # The colours the scale-1 run showed are the ones meant.
        self.assertEqual(one(450, 370), LOGO_COLOUR)
        self.assertEqual(one(705, 60), PLACEHOLDER_COLOUR)
        self.assertEqual(one(85, 357), BACKGROUND)
        self.assertEqual(strip_row(one(STRIP_MARGIN_X, STRIP_TOP + 60)), 60)

        # Texts are drawn at the screen's resolution, twice as large, in place.
        for what, box, is_ink in TEXTS:
            with self.subTest(what):
                small = self.ink_box(one, 1, box, is_ink)
                large = self.ink_box(two, 2, box, is_ink)
                self.assertIsNotNone(small, "no text at scale 1")
                self.assertIsNotNone(large, "no text at scale 2")
                for a, b in zip(small, large):
                    self.assertAlmostEqual(b, 2 * a, delta=max(3, 0.05 * b),
                                           msg="ink %r at scale 2, %r at scale 1" % (large, small))

    def check_input_in_logical_pixels(self, window):
        # A wheel notch over the strip moves it by the step of 80 logical rows.
        self.desktop.wheel(*window.at(2 * 700, 2 * 200), 1)
        self.wait_device_pixel(window, (2 * STRIP_MARGIN_X, 2 * STRIP_TOP + 1),
                               lambda p: strip_row(p) == 80, "the strip scrolled by 80")
        # A click in the middle of button 108 is a click on it.
        self.desktop.click(*window.at(2 * (90 + 35), 2 * (345 + 12)))
        window.wait_title(CATEGORY_PAGES[1][2])

    def test_a_thumbnail_keeps_every_device_pixel_of_its_source(self):
        source_size, device_size = (640, 360), (340, 192)
        source = [[fine_detail(x, y) for x in range(source_size[0])] for y in range(source_size[1])]
        expected = area_average(source, *source_size, *device_size)
        # What a resize to 170 x 96 blown up twice would show instead: the
        # fixture's detail must tell the two apart by far.
        small = area_average(source, *source_size, 170, 96)
        blown_up = [[small[y // 2][x // 2] for x in range(device_size[0])] for y in range(device_size[1])]
        self.assertGreater(mean_difference(expected, blown_up), 40)

        channels = self.site.channels(0)
        self.site.override(url=channels[0][2], body=bmp_bytes(*source_size, fine_detail))
        app, window = self.start_at_scale(2, thumbnails=True)
        x, y = 2 * THUMB_BOX[0], 2 * THUMB_BOX[1]

        def shown():
            left, top, _, _ = window.client_geometry()
            screen = self.desktop.screenshot()
            shown.last = [screen.region(left + x, top + y + row, device_size[0], 1)
                          for row in range(device_size[1])]
            shown.right = screen.pixel(left + x + device_size[0], top + y + 90)
            return all(close_colour(p, q, 1) for got, want in zip(shown.last, expected)
                       for p, q in zip(got, want))
        shown.last = shown.right = None
        try:
            wait_for(shown, what="thumbnail 0 to show its source's device pixels")
        except DesktopError:
            self.fail("thumbnail 0 differs from its source resized to 340 x 192 by %.1f on average"
                      " (%.1f from a 170 x 96 copy blown up)"
                      % (mean_difference(shown.last, expected), mean_difference(shown.last, blown_up)))
        # 170 x 96 logical pixels: the strip shows right of it.
        self.assertIsNotNone(strip_row(shown.right), shown.right)
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    unittest.main()
