# SPDX-License-Identifier: GPL-3.0-or-later
"""Live HLS channels through the program: a click on a live channel's title
plays the site's endless stream, the engine keeps reloading the playlist and
plays segments that did not exist when it started; a stream that dies makes
way for the player script's notice, whose retry button plays it again once
it is back.

The stream (tools/fixture_site/media.py) lists the newest 6 segments of 2 s
and adds one every 2 s; each frame is one colour of its palette, changing
every half second in order. The engine plays HLS only because the program
switches WebKit's HLS support on for itself: these tests leave the
environment as it is.
"""
import re
import signal
import subprocess

from test_playback import BROWSER_LEFT, BROWSER_TOP, MEDIA, VideoTest, forward_steps, title_row
from virtual_desktop import DesktopError, close_colour, wait_for

# What one playlist lists, in seconds of the stream.
PLAYLIST_SECONDS = MEDIA.WINDOW * MEDIA.SEGMENT_SECONDS
LIVE_TIMEOUT = 90.0

# The player script's notice for a dead video takes the video's place, the
# whole 590 x 330 browser area here: a #141414 box with its text in #909090
# above the middle and a 120 x 32 retry button (#2a2a2a) centred on it.
NOTICE_BACKGROUND = (0x14, 0x14, 0x14)
NOTICE_TEXT = (0x90, 0x90, 0x90)
RETRY_BACKGROUND = (0x2A, 0x2A, 0x2A)
RETRY_CENTRE = (BROWSER_LEFT + 295, BROWSER_TOP + 165)
# Client points: the box's corners, just inside the button's left and right
# edges (its label sits in the middle), and the band the text sits in.
NOTICE_CORNERS = [(BROWSER_LEFT + x, BROWSER_TOP + y) for x in (12, 578) for y in (12, 318)]
RETRY_INSIDE = [(RETRY_CENTRE[0] + dx, RETRY_CENTRE[1]) for dx in (-54, 54)]
TEXT_BAND = (BROWSER_LEFT + 24, BROWSER_TOP + 100, 542, 38)
# The script gives a video 15 s to show a first frame or to move on.
WATCH_SECONDS = 15.0
# Room for the engine to notice a failure, and for a loaded machine.
NOTICE_MARGIN = 10.0


class LiveStreamTest(VideoTest):
    def live_requests(self):
        """(playlist entries, segment numbers answered 200) from the log."""
        playlist = self.playlist_url()
        segment = re.compile(r"http://%s/live/seg(\d+)\.ts$" % re.escape(self.site.host))
        log = self.site.log()
        playlists = [e for e in log if e["url"] == playlist]
        segments = [int(segment.match(e["url"]).group(1)) for e in log
                    if segment.match(e["url"]) and e["status"] == 200]
        return playlists, segments

    def test_live_channel_plays_on_past_its_first_playlist(self):
        app, window = self.start_with_player_script()
        self.click_channel(window, title_row("live"))

        # Every forward step of the colours is half a second of the stream
        # played. More than the whole first playlist holds can only come
        # from segments that a reloaded playlist named.
        def played_past_the_first_playlist(seen):
            return sum(forward_steps(seen, MEDIA.LIVE_COLOURS)) * MEDIA.COLOUR_SECONDS \
                > PLAYLIST_SECONDS
        self.watch_colours(window, MEDIA.LIVE_COLOURS, played_past_the_first_playlist,
                           timeout=LIVE_TIMEOUT)

        playlists, segments = self.live_requests()
        self.assertGreaterEqual(len(playlists), 2, "the playlist was never reloaded")
        first_newest = playlists[0]["playlist"][1]
        self.assertTrue(any(n > first_newest for n in segments),
                        "no segment newer than the first playlist's %d was asked for: %r"
                        % (first_newest, segments))
        # A live player moves forward: each segment once, in order.
        self.assertEqual(segments, sorted(set(segments)))
        self.close_and_expect_zero(app, window)

    def notice_shown(self, window):
        """True when the browser area shows the dead-stream notice: its
        background, some of its text, and the retry button in its place."""
        screen = self.desktop.screenshot()
        if not all(close_colour(self.pixel(window, x, y, screen), NOTICE_BACKGROUND, 2)
                   for x, y in NOTICE_CORNERS):
            return False
        if not all(close_colour(self.pixel(window, x, y, screen), RETRY_BACKGROUND, 2)
                   for x, y in RETRY_INSIDE):
            return False
        return any(close_colour(c, NOTICE_TEXT, 12) for c in self.region(window, TEXT_BAND, screen))

    def wait_notice(self, window, timeout):
        try:
            wait_for(lambda: self.notice_shown(window), timeout, "the dead-stream notice")
        except DesktopError:
            self.fail("no dead-stream notice within %g s; the browser area shows %r"
                      % (timeout, self.browser_colour(window, MEDIA.LIVE_COLOURS)[1][:6]))

    def playlist_url(self):
        return "http://%s/live/index.m3u8" % self.site.host

    def segments_fail(self):
        self.site.override(prefix="http://%s/live/seg" % self.site.host, status=404)

    def playlist_hangs(self):
        self.site.override(url=self.playlist_url(), stall_after=0)

    def playlist_freezes(self):
        """From now on the playlist lists what it lists now: the broadcast
        has stopped, though the server still answers."""
        status, headers, body = self.site.fetch(self.playlist_url())
        self.assertEqual(status, 200)
        self.site.override(url=self.playlist_url(), body=body, content_type=headers["content-type"])

    def check_dies_and_comes_back(self, kill, while_playing):
        """The live channel dies (kill; before the click, or once it plays):
        the notice shows within the script's watch time, plus what the
        engine may still hold of the stream; once the stream is back, the
        retry button plays it."""
        app, window = self.start_with_player_script()
        if not while_playing:
            kill()
        self.click_channel(window, title_row("live"))
        held = 0
        if while_playing:
            self.watch_colours(window, MEDIA.LIVE_COLOURS)
            kill()
            held = PLAYLIST_SECONDS
        self.wait_notice(window, held + WATCH_SECONDS + NOTICE_MARGIN)

        self.site.reset()
        self.click_client(window, *RETRY_CENTRE)
        self.watch_colours(window, MEDIA.LIVE_COLOURS)
        self.assertIn(self.playlist_url(), [e["url"] for e in self.site.log()])
        self.close_and_expect_zero(app, window)

    def test_page_process_that_dies_under_a_playing_channel_comes_back_with_the_notice(self):
        # The engine's page process can also hang (GStreamer's HLS demuxer
        # deadlocks on failing segments: the 404 case below) or crash; the
        # program replaces it and shows the page again, waiting for a retry.
        app, window = self.start_with_player_script()
        self.click_channel(window, title_row("live"))
        self.watch_colours(window, MEDIA.LIVE_COLOURS)
        pages = subprocess.run(["pgrep", "-P", str(app.process.pid), "-f", "WebKitWebProcess"],
                               capture_output=True, text=True).stdout.split()
        self.assertTrue(pages, "no page process under the program")
        for pid in pages:
            subprocess.run(["kill", "-%d" % signal.SIGKILL, pid])
        self.wait_notice(window, NOTICE_MARGIN + 10)
        self.click_client(window, *RETRY_CENTRE)
        self.watch_colours(window, MEDIA.LIVE_COLOURS)
        self.close_and_expect_zero(app, window)

    def test_segments_answering_404_show_the_notice_and_retry_plays(self):
        self.check_dies_and_comes_back(self.segments_fail, while_playing=False)

    def test_playlist_that_never_comes_shows_the_notice_and_retry_plays(self):
        self.check_dies_and_comes_back(self.playlist_hangs, while_playing=False)

    def test_playlist_that_stops_moving_while_playing_shows_the_notice_and_retry_plays(self):
        self.check_dies_and_comes_back(self.playlist_freezes, while_playing=True)

    def test_playlist_that_hangs_while_playing_shows_the_notice_and_retry_plays(self):
        self.check_dies_and_comes_back(self.playlist_hangs, while_playing=True)


if __name__ == "__main__":
    import unittest
    unittest.main()
