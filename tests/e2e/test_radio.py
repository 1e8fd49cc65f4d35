# SPDX-License-Identifier: GPL-3.0-or-later
"""A radio station's page through the program. Its <audio> names an M3U
list, which the program downloads and reads itself; the player page it
writes is a plain audio player under the station's title and picture, no
video box; the engine plays the fixture site's endless audio-only HLS
stream (tools/fixture_site/media.py), and the player script's watch, which
judges sound by its progress, lets it play on well past the time it gives a
stream to show that it lives. When its segments stop coming, the notice
takes the station's whole box, not the audio controls' narrow strip, and
its retry button plays the station again once the stream is back.
"""
import os
import re

import test_live_streams as live
from test_playback import VideoTest
from virtual_desktop import DesktopError, wait_for

# The script gives a stream 15 s; a notice would unload the element, and no
# segment would be asked for after it. The stream gives one segment every
# 2 s in real time: segments this far past the first playlist's newest are
# asked for only by a player that went on well past that time.
WATCH_SECONDS = 15.0
MARGIN_SECONDS = 10.0
SEGMENT_SECONDS = 2
SEGMENTS_PAST = int((WATCH_SECONDS + MARGIN_SECONDS) / SEGMENT_SECONDS) + 1
PLAY_TIMEOUT = 90.0


class RadioTest(VideoTest):
    notice_shown = live.LiveStreamTest.notice_shown
    wait_notice = live.LiveStreamTest.wait_notice

    def test_radio_page_plays_its_listed_stream_on_then_a_whole_notice_and_retry(self):
        host = self.site.host
        title, link, _ = self.site.channels(0)[0]
        listed = "http://%s/radio/listen.m3u" % host
        stream = "http://%s/radio/index.m3u8" % host
        picture = "http://%s/radio/logo.png" % host
        page = ("<html><head><meta property=\"og:image\" content=\"/radio/logo.png\"></head>\r\n"
                "<body><h1>Radio</h1>\r\n<audio controls autoplay>\r\n"
                "  <source src=\"/radio/listen.m3u\" type=\"audio/x-mpegurl\">\r\n</audio>\r\n"
                "</body></html>\r\n").encode()
        self.site.override(url=link, body=page)
        self.site.override(url=listed, body=("#EXTM3U\r\n#EXTINF:-1,Radio\r\n%s\r\n" % stream).encode(),
                           content_type="audio/x-mpegurl")
        self.site.override(url=picture, body=b"\x89PNG not really", content_type="image/png")
        app, window = self.start_with_player_script()
        self.click_channel(window, 0)

        segment = re.compile(r"http://%s/radio/seg(\d+)\.ts$" % re.escape(host))

        def played_on():
            log = self.site.log()
            playlists = [e for e in log if e["url"] == stream and "playlist" in e]
            numbers = [int(segment.match(e["url"]).group(1)) for e in log
                       if segment.match(e["url"]) and e["status"] == 200]
            if not playlists or not numbers:
                return None
            return max(numbers) >= playlists[0]["playlist"][1] + SEGMENTS_PAST or None
        try:
            wait_for(played_on, PLAY_TIMEOUT)
        except DesktopError:
            with open(os.path.join(self.program_dir, "TV.htm"), "rb") as f:
                shown = f.read()
            self.fail("the radio did not play on for %d segments past its first playlist; the site "
                      "was asked for %r; the player page: %r"
                      % (SEGMENTS_PAST, [(e["url"], e["status"]) for e in self.site.log()
                                         if "/thumbs/" not in e["url"]][-20:], shown))

        urls = [e["url"] for e in self.site.log()]
        # The program read the list before the engine asked for the stream.
        self.assertEqual(urls.count(listed), 1, urls)
        self.assertLess(urls.index(listed), urls.index(stream))
        self.assertIn(picture, urls)
        with open(os.path.join(self.program_dir, "TV.htm"), "rb") as f:
            line = f.read().split(b"\r\n")[2]
        self.assertIn(b"<audio src=\"%s\"" % stream.encode(), line)
        self.assertIn(b"<img src=\"%s\"" % picture.encode(), line)
        self.assertIn(title.encode("cp1251"), line)
        self.assertNotIn(b"<video", line)

        # The station goes quiet: what the engine holds of it plays out,
        # then the notice fills the station's box with its text, its retry
        # button and the own-player buttons all in view.
        self.site.override(prefix="http://%s/radio/seg" % host, status=404)
        self.wait_notice(window, live.PLAYLIST_SECONDS + live.WATCH_SECONDS + live.NOTICE_MARGIN)
        self.site.reset()
        self.click_client(window, *live.RETRY_CENTRE)
        wait_for(lambda: any(segment.match(e["url"]) and e["status"] == 200 for e in self.site.log()),
                 PLAY_TIMEOUT, "the station's segments after the retry")
        wait_for(lambda: not self.notice_shown(window), PLAY_TIMEOUT, "the station back in the notice's place")
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    import unittest
    unittest.main()
