# SPDX-License-Identifier: GPL-3.0-or-later
"""The bases of the end-to-end tests: a scratch directory per test, and per
test class a virtual desktop, a fixture site or both; ProgramTest runs the
program on them from a program directory of the test's own making."""

import os
import shutil
import tempfile
import unittest

from fixture import FixtureSite
from layout import (BROWSER_POINT, STRIP_MARGIN_X, STRIP_TOP, make_program_dir, strip_row, title_link_box,
                    write_pictures)
from virtual_desktop import PROGRAM, Desktop, DesktopError, wait_for


class ScratchTest(unittest.TestCase):
    """A scratch directory per test, removed after it."""

    SCRATCH_PREFIX = "zirta-e2e-"

    def setUp(self):
        super().setUp()
        self.scratch = tempfile.mkdtemp(prefix=self.SCRATCH_PREFIX)
        self.addCleanup(shutil.rmtree, self.scratch, True)


class DesktopTest(ScratchTest):
    """One virtual desktop per test class."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop = Desktop()
        cls.desktop.start()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()
        super().tearDownClass()


class SiteTest(ScratchTest):
    """One fixture site per test class, its state reset before each test."""

    SITE_HOST = None        # None: the site's default host

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.site = FixtureSite() if cls.SITE_HOST is None else FixtureSite(host=cls.SITE_HOST)
        try:
            cls.site.start()
        except BaseException:
            # What the classes after this one set up is taken down again.
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.site.reset()


class DesktopAndSiteTest(SiteTest, DesktopTest):
    """One desktop and one fixture site per test class: the desktop starts
    first and stops last."""


class ProgramTest(DesktopAndSiteTest):
    """A scratch program directory (with spaces, "#" and Cyrillic in its
    path) per test."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(PROGRAM):
            raise unittest.SkipTest("the program is not built: %s" % PROGRAM)
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            if app.process.poll() is None:
                app.stop()

    def start(self, program_dir=None, cwd=None, pictures=True, thumbnails=False, env=None):
        """Starts the program; returns (program, window). Without thumbnails
        the site answers every thumbnail with 404, so the strip keeps the
        placeholders. env: the environment, the site's by default."""
        if program_dir is None:
            program_dir = make_program_dir(self.scratch)
        if cwd is None:
            cwd = program_dir
        if pictures:
            write_pictures(cwd)
        if not thumbnails:
            self.site.override(prefix=self.site.thumb_prefix(), status=404)
        app = self.desktop.start_program(os.path.join(program_dir, "zirta-tv"), cwd, env=env or self.site.env())
        self.apps.append(app)
        window = app.window()
        return app, window

    def wait_thumbnail_pass(self):
        """Until the worker has asked for all 21 thumbnails (and shown the
        ones before the last)."""
        prefix = self.site.thumb_prefix()
        wait_for(lambda: len([e for e in self.site.log() if e["url"].startswith(prefix)]) >= 21,
                 what="21 thumbnail requests")

    def pixel(self, window, x, y, screen=None):
        sx, sy = window.at(x, y)
        return (screen or self.desktop.screenshot()).pixel(sx, sy)

    def region(self, window, box, screen=None):
        x, y, w, h = box
        sx, sy = window.at(x, y)
        return (screen or self.desktop.screenshot()).region(sx, sy, w, h)

    def wait_page(self, window, colour):
        x, y = window.at(*BROWSER_POINT)
        try:
            return self.desktop.wait_pixel(x, y, colour)
        except DesktopError as error:
            self.fail("the browser does not show the page of colour %r: %s" % (colour, error))

    def wait_client_pixel(self, window, point, colour):
        x, y = window.at(*point)
        try:
            return self.desktop.wait_pixel(x, y, colour)
        except DesktopError as error:
            self.fail(str(error))

    def strip_offset(self, window, screen=None):
        """How far the strip is scrolled, read from its background picture."""
        row = strip_row(self.pixel(window, STRIP_MARGIN_X, STRIP_TOP, screen))
        if row is None:
            raise AssertionError("the strip's background is not at its place")
        return row

    def wait_strip_offset(self, window, offset):
        def check():
            screen = self.desktop.screenshot()
            check.last = strip_row(self.pixel(window, STRIP_MARGIN_X, STRIP_TOP, screen))
            return check.last == offset
        check.last = None
        try:
            wait_for(check, what="the strip at offset %d" % offset)
        except DesktopError:
            self.fail("the strip is at offset %r, not %d" % (check.last, offset))

    def click_client(self, window, x, y):
        self.desktop.click(*window.at(x, y))

    def click_title(self, window, row, scrolled=0):
        """Clicks title link 30 + row near its left end, at a strip offset."""
        x, y, _, h = title_link_box(row, scrolled)
        self.click_client(window, x + 5, y + h // 2)

    def close_and_expect_zero(self, app, window):
        self.desktop.close(window.id)
        self.assertEqual(app.wait_exit(), 0, app.log())
