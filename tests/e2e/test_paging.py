# SPDX-License-Identifier: GPL-3.0-or-later
"""Paging with "<<<" and ">>>": each click fetches its page, the title links
follow it, the limits 0 and 151 reload the same page, a short page leaves
the rows beyond it as they were, and a page that cannot be downloaded leaves
the window on the page it showed."""
import unittest

from bases import ProgramTest
from layout import NEXT, PAGE_LABEL, PREV, STRIP_MARGIN_X, STRIP_TOP, catalogue_body, make_program_dir
from virtual_desktop import cursor_image, wait_for

WINDOW_BACKGROUND = (300, 415)


class PagingTest(ProgramTest):
    def catalogue_requests(self):
        return [e["url"].rsplit("=", 1)[1] for e in self.site.log() if "/ru/tv,channels" in e["url"]]

    def wait_requests(self, pages):
        wait_for(lambda: self.catalogue_requests() == pages,
                 what="catalogue requests %s (got %s)" % (pages, self.catalogue_requests()))

    def test_next_and_previous_move_one_page_and_stop_at_zero(self):
        app, window = self.start()
        self.click_client(window, *PREV)      # page 0 is the first: reloads it
        self.wait_requests(["0", "0"])
        self.click_client(window, *NEXT)
        self.click_client(window, *NEXT)
        self.wait_requests(["0", "0", "1", "2"])
        self.click_title(window, 1)
        window.wait_title(self.site.channels(2)[1][0])
        self.click_client(window, *PREV)
        self.wait_requests(["0", "0", "1", "2", "1"])
        self.click_title(window, 0)
        window.wait_title(self.site.channels(1)[0][0])
        self.close_and_expect_zero(app, window)

    def test_next_stops_at_the_last_page(self):
        app, window = self.start()
        x, y = window.at(*NEXT)
        self.desktop.move(x, y)
        self.desktop.run(["xdotool", "click", "--repeat", "152", "--delay", "20", "1"])
        # 152 pages one after another: a busy machine may take minutes, so
        # what fails is a run that stops moving, not a slow one.
        while self.catalogue_requests().count("151") < 2:
            before = len(self.catalogue_requests())
            wait_for(lambda: len(self.catalogue_requests()) > before
                     or self.catalogue_requests().count("151") == 2,
                     what="the next page after %d requests" % before)
        self.assertEqual(self.catalogue_requests(),
                         ["0"] + [str(p) for p in range(1, 152)] + ["151"])
        self.click_title(window, 2)
        window.wait_title(self.site.channels(151)[2][0])
        self.close_and_expect_zero(app, window)

    def test_short_page_leaves_the_later_rows_as_they_were(self):
        short = ["Короткий %d" % i for i in range(5)]
        self.site.override(url=self.site.catalogue_url(1), body=catalogue_body(short))
        app, window = self.start()
        self.click_client(window, *NEXT)
        self.wait_requests(["0", "1"])
        self.click_title(window, 2)
        window.wait_title("Короткий 2")
        # Row 5 is below the visible part: scroll it into view first.
        self.desktop.wheel(*window.at(STRIP_MARGIN_X + 20, STRIP_TOP + 200), 8)
        self.wait_strip_offset(window, 640)
        self.click_title(window, 5, scrolled=640)
        window.wait_title(self.site.channels(0)[5][0])
        self.close_and_expect_zero(app, window)

    def shows(self, window, page, row):
        """Clicks a row's title and waits for the page's title of that row. The
        click is taken only after a paging command before it has returned."""
        self.click_title(window, row)
        window.wait_title(self.site.channels(page)[row][0])

    def wait_label(self, window, label):
        wait_for(lambda: self.region(window, PAGE_LABEL) == label,
                 what="the page label to name the page shown")

    def test_a_page_that_does_not_arrive_leaves_the_label_on_the_page_shown(self):
        # Before, the page number moved on while the channels stayed: the label
        # named a page not on screen and the next click skipped one.
        failures = [
            ("status 503", {"status": 503}),
            ("connection reset", {"reset_after": 0}),
        ]
        for name, failure in failures:
            with self.subTest(failure=name):
                self.site.reset()
                app, window = self.start(make_program_dir(self.scratch, "программа " + name))
                try:
                    self.page_with_the_host_down(window, failure)
                    self.close_and_expect_zero(app, window)
                finally:
                    app.stop()  # a failed case must not leave its window to the next

    def page_with_the_host_down(self, window, failure):
        self.desktop.move(*window.at(*WINDOW_BACKGROUND))
        usual_pointer = cursor_image(self.desktop.display)
        self.click_client(window, *NEXT)
        self.wait_requests(["0", "1"])
        self.shows(window, 1, 0)
        label_page_1 = self.region(window, PAGE_LABEL)

        # The catalogue host fails the next two pages.
        prefix = self.site.catalogue_url(0).rsplit("=", 1)[0] + "="
        self.site.override(prefix=prefix, times=2, **failure)
        for row in (1, 2):
            self.click_client(window, *NEXT)
            self.shows(window, 1, row)
            self.wait_label(window, label_page_1)
            self.desktop.move(*window.at(*WINDOW_BACKGROUND))
            wait_for(lambda: cursor_image(self.desktop.display) == usual_pointer,
                     what="the busy pointer to go")
        self.wait_requests(["0", "1", "2", "2"])

        # Back up: the next click goes to the page after the one shown.
        self.click_client(window, *NEXT)
        self.wait_requests(["0", "1", "2", "2", "2"])
        self.shows(window, 2, 0)
        self.assertNotEqual(self.region(window, PAGE_LABEL), label_page_1)
        self.click_client(window, *PREV)
        self.wait_requests(["0", "1", "2", "2", "2", "1"])
        self.shows(window, 1, 1)
        self.wait_label(window, label_page_1)

if __name__ == "__main__":
    unittest.main()
