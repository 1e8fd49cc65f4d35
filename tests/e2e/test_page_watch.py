# SPDX-License-Identifier: GPL-3.0-or-later
"""The watch over the engine's page process under the player page: a page
that only waits on a slow server is left alone, and a page whose process
hangs again and again always comes back, its videos behind the retry
notice, never a white browser area until the user picks another channel.

A channel's flash line carries a small frame of the channel's site: one
that asks its server synchronously (the page process waits on the network
the while), or one that keeps the process busy for good (hung)."""
import subprocess

from layout import title_link_box
import test_live_streams
from test_local_pages_shut import HOST, serve_channel_with_frame
from test_playback import VideoTest
from virtual_desktop import wait_for

FRAME = "http://%s/watch/frame.htm" % HOST
ANSWER = "http://%s/watch/answer" % HOST
# Past the watch's patience with a process that does not answer, within the
# engine's own limit for a synchronous request (10 s).
SLOW_SECONDS = 9
WAITING_FRAME = ("<!DOCTYPE html><body><script>var x = new XMLHttpRequest(); x.open('GET', '/watch/answer', false);"
                 " var got; try { x.send(); got = x.status + ':' + x.responseText; } catch (e) { got = e.name; }"
                 " window.kept = new Image(); kept.src = '/watch/answered?' + encodeURIComponent(got);</script>")
HUNG_FRAME = "<!DOCTYPE html><body><script>for (;;) {}</script>"
QUIET_FRAME = "<!DOCTYPE html><body>"


class PageWatchTest(VideoTest):
    notice_shown = test_live_streams.LiveStreamTest.notice_shown
    wait_notice = test_live_streams.LiveStreamTest.wait_notice

    def page_processes(self, app):
        return subprocess.run(["pgrep", "-P", str(app.process.pid), "-f", "WebKitWebProcess"],
                              capture_output=True, text=True).stdout.split()

    def frame_loads(self):
        return [e for e in self.site.log() if e["url"] == FRAME]

    def click_channel_with_frame(self, window):
        row, title = serve_channel_with_frame(self.site, FRAME)
        x, y, _, h = title_link_box(row)
        self.click_client(window, x + 5, y + h // 2)
        window.wait_title(title)

    def test_a_page_waiting_on_a_slow_server_is_not_taken_for_hung(self):
        self.site.override(url=FRAME, body=WAITING_FRAME.encode(), content_type="text/html")
        self.site.override(url=ANSWER, body=b"ok", delay=SLOW_SECONDS)
        app, window = self.start_with_player_script()
        self.click_channel_with_frame(window)
        wait_for(lambda: self.frame_loads(), what="the frame")
        process = self.page_processes(app)
        wait_for(lambda: any("/watch/answered" in e["url"] for e in self.site.log()),
                 timeout=SLOW_SECONDS + 20, what="the slow answer to reach the frame")
        answered = next(e["url"] for e in self.site.log() if "/watch/answered" in e["url"])
        self.assertTrue(answered.endswith("?200%3Aok"), answered)
        self.assertEqual(self.page_processes(app), process)
        self.assertEqual(len(self.frame_loads()), 1)
        self.close_and_expect_zero(app, window)

    def test_a_page_that_hangs_twice_in_a_row_comes_back_with_the_notice(self):
        self.site.override(url=FRAME, body=QUIET_FRAME.encode(), content_type="text/html")
        self.site.override(url=FRAME, body=HUNG_FRAME.encode(), content_type="text/html", times=2)
        app, window = self.start_with_player_script()
        self.click_channel_with_frame(window)
        # Hung, replaced and shown again; hung again at once, replaced, and
        # shown a third time once the gap between reloads has passed.
        wait_for(lambda: len(self.frame_loads()) >= 3, timeout=90, what="the page to come back twice")
        self.wait_notice(window, 30)
        self.assertTrue(self.page_processes(app))
        self.close_and_expect_zero(app, window)
