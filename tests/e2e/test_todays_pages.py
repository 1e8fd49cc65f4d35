# SPDX-License-Identifier: GPL-3.0-or-later
"""Channel pages of today, with no flash: the program finds the page's
player (a <video>, a stream in a player's script set-up, a player iframe),
writes it into "TV.htm" itself, and the browser asks the fixture site for
that stream or player page. A page with nothing to play shows the notice and
asks for nothing more. Beside a flash line, the player found reaches the
player page's script through the address's fragment.

A probe script stands in for "js000000.js" beside "TV.htm": once the page is
parsed it reports to the site what the fragment holds and what the player
page's body starts with, so the log shows both what the web view was handed
and what it loads.
"""
import os
import unittest
import urllib.parse

from bases import ProgramTest
from layout import catalogue_body, make_program_dir
from virtual_desktop import wait_for

PROBE_URL = "http://probe.example/fragment"
PROBE_SCRIPT = """
(function () {
  var given = new URLSearchParams(location.hash.slice(1));
  document.addEventListener("DOMContentLoaded", function () {
    var first = document.body ? document.body.firstElementChild : null;
    var report = new URLSearchParams();
    report.set("keys", Array.from(given.keys()).join(","));
    given.forEach(function (value, name) { report.set("got_" + name, value); });
    report.set("line", first ? first.tagName.toLowerCase() : "");
    report.set("src", first && first.getAttribute("src") || "");
    report.set("loaders", String(document.querySelectorAll("[src], [data]").length));
    new Image().src = "%s?" + report.toString();
  });
})();
""" % PROBE_URL

# Small bodies for what the web view asks for: it is the asking that counts.
HLS = (b"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n",
       "application/vnd.apple.mpegurl")
MP4 = (b"not really a video", "video/mp4")
DASH = (b"<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"></MPD>\n",
        "application/dash+xml")
PLAYER_PAGE = (b"<!DOCTYPE html><html><body style=\"background:#0a0\">player</body></html>\n",
               "text/html; charset=utf-8")
FLASH_LINE = ('<object type="application/x-shockwave-flash" data="http://tv.example/player/player.swf" '
              'width="590" height="330"><param name="flashvars" value="file=rtmp://media.example/live/ch5">'
              '</object>')


class TodaysPagesTest(ProgramTest):
    def start_with_probe(self, thumbnails=21):
        program_dir = make_program_dir(self.scratch)
        with open(os.path.join(program_dir, "js000000.js"), "w", encoding="utf-8") as f:
            f.write(PROBE_SCRIPT)
        app, window = self.start(program_dir=program_dir)
        # The worker's thumbnail requests are over before the clicks, so the
        # log after a click holds only what the click caused.
        wait_for(lambda: len([e for e in self.site.log() if "/thumbs/" in e["url"]]) >= thumbnails,
                 what="%d thumbnail requests" % thumbnails)
        return app, window, program_dir

    def urls_since(self, mark):
        return [entry["url"] for entry in self.site.log()[mark:]]

    def play(self, window, row, link, body):
        """Serves body as the channel page of that row, clicks its title and
        waits for the probe's report about it; returns (report, the log's
        length before the click)."""
        self.site.override(url=link, body=body)
        mark = len(self.site.log())
        self.click_title(window, row)

        def probe_report():
            urls = self.urls_since(mark)
            if link not in urls:
                return None
            for url in urls[urls.index(link):]:
                if url.startswith(PROBE_URL + "?"):
                    query = urllib.parse.parse_qs(urllib.parse.urlsplit(url).query, keep_blank_values=True)
                    return {name: values[0] for name, values in query.items()}
            return None
        report = wait_for(probe_report, what="the player page of row %d to be shown" % row)
        return report, mark

    def wait_request(self, mark, url):
        wait_for(lambda: url in self.urls_since(mark), what="the web view to ask for %s" % url)

    def test_players_found_on_todays_pages_are_loaded(self):
        app, window, program_dir = self.start_with_probe()
        host = self.site.host
        channels = self.site.channels(0)
        cases = [
            ("a <video> across lines, relative HLS source",
             b"<html>\r\n<body>\r\n<video id=\"tv\" controls\r\n  poster=\"/i/ch1.jpg\">\r\n"
             b"  <source src=\"rtmp://media.example/live/ch1\" type=\"rtmp/mp4\">\r\n"
             b"  <source src=\"/hls/ch1/index.m3u8\"\r\n    type=\"application/x-mpegURL\">\r\n"
             b"</video>\r\n</body>\r\n</html>\r\n",
             "video", "http://%s/hls/ch1/index.m3u8" % host, HLS),
            ("JW Player set-up, protocol-relative, after an advertising schedule",
             b"<div id=\"player\"></div>\n<script>\njwplayer(\"player\").setup({\n"
             b"  advertising: {client: \"vast\", schedule: [{offset: \"pre\", "
             b"tag: \"http://cdn.example/clips/spot.mp4\"}]},\n"
             b"  file: \"//cdn.example/live/ch2/playlist.m3u8\",\n  image: \"/img/ch2.jpg\"\n});\n</script>\n",
             "video", "http://cdn.example/live/ch2/playlist.m3u8", HLS),
            ("Playerjs quality list, JSON-escaped, with a query",
             b"<script>var player = new Playerjs({id:\"player\", file:\"[720p]http:\\/\\/media.example\\/ch3\\/"
             b"720.mp4?t=1\\u0026u=2,[360p]http:\\/\\/media.example\\/ch3\\/360.mp4\"});</script>\n",
             "video", "http://media.example/ch3/720.mp4?t=1&u=2", MP4),
            ("a player iframe among advertisement and counter frames",
             b"<iframe src=\"http://ads.example/banner?zone=5\" width=\"728\" height=\"90\"></iframe>\n"
             b"<iframe src=\"http://counter.example/hit?id=55\" width=\"1\" height=\"1\"></iframe>\n"
             b"<iframe src=\"about:blank\" data-src=\"http://player.example/embed/ch4\" width=\"640\" "
             b"height=\"360\" allowfullscreen></iframe>\n",
             "iframe", "http://player.example/embed/ch4", PLAYER_PAGE),
            ("a flash object known only by its class id, which no flash line shows",
             b"<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=\"590\" height=\"330\">\r\n"
             b"<param name=\"movie\" value=\"/player/uppod.swf\">\r\n"
             b"<param name=\"flashvars\" value=\"file=http://media.example/ch7/live.m3u8\"></object>\r\n",
             "video", "http://media.example/ch7/live.m3u8", HLS),
            ("a link straight to the stream",
             b"<p>Watch in your own player: <a href=\"http://media.example/ch8/manifest.mpd\">DASH</a></p>\r\n",
             "video", "http://media.example/ch8/manifest.mpd", DASH),
            ("an address spelled with atob",
             b"<script>hls.loadSource(atob('aHR0cDovL21lZGlhLmV4YW1wbGUvY2g5L2luZGV4Lm0zdTg='));</script>\r\n",
             "video", "http://media.example/ch9/index.m3u8", HLS),
        ]
        for index, (name, body, line, expected, served) in enumerate(cases):
            with self.subTest(name):
                title, link, _ = channels[index % 3]
                self.site.override(url=expected, body=served[0], content_type=served[1])
                report, mark = self.play(window, index % 3, link, body)
                self.assertEqual(report.get("line"), line, report)
                self.assertEqual(report.get("src"), expected, report)
                # Without a flash line the player is in the page, and the
                # fragment names the channel only.
                self.assertEqual(report.get("keys"), "page", report)
                self.assertEqual(report.get("got_page"), link, report)
                self.wait_request(mark, expected)
                window.wait_title(title)

        with self.subTest("a flash line beside a <video>"):
            title, link, _ = channels[1]
            stream = "http://media.example/ch5/live.m3u8"
            body = ("<html>\r\n%s\r\n<p>or watch here:</p>\r\n<video src=\"%s\" controls></video>\r\n</html>\r\n"
                    % (FLASH_LINE, stream)).encode()
            report, _ = self.play(window, 1, link, body)
            self.assertEqual(report.get("line"), "object", report)
            self.assertEqual(report.get("keys"), "page,video", report)
            self.assertEqual(report.get("got_page"), link, report)
            self.assertEqual(report.get("got_video"), stream, report)
            with open(os.path.join(program_dir, "TV.htm"), "rb") as f:
                self.assertTrue(f.read().endswith(FLASH_LINE.encode() + b"\r\n"))

        urls = [entry["url"] for entry in self.site.log()]
        for never in ("http://ads.example/", "http://counter.example/", "http://cdn.example/clips/"):
            self.assertFalse([u for u in urls if u.startswith(never)], "asked for %s: %r" % (never, urls))
        self.close_and_expect_zero(app, window)

    def test_pages_with_nothing_to_play_ask_for_nothing_more(self):
        host = self.site.host
        # A channel address with characters the fragment must carry escaped.
        odd_link = "http://%s/ru/tv/channel?id=5&q=a+b" % host
        catalogue = catalogue_body(["Первый", "Второй", "Третий"], host=host)
        catalogue = catalogue.replace(("http://%s/ru/tv/channel-0\"" % host).encode(),
                                      ("%s\"" % odd_link).encode())
        self.site.override(url=self.site.catalogue_url(0), body=catalogue)
        app, window, _ = self.start_with_probe(thumbnails=3)
        cases = [
            ("an address built by the script", 0, odd_link,
             b"<div id=\"player\"></div>\n<script>\nvar id = 'ch1';\n"
             b"hls.loadSource(\"http://cdn.example/live/\" + id + \"/index.m3u8\");\n"
             b"var other = `http://cdn.example/live/${id}/backup.m3u8`;\n</script>\n"),
            ("an advertisement and a counter only", 1, "http://%s/ru/tv/channel-1" % host,
             b"<video class=\"ad\" src=\"http://ads.example/preroll/spot.mp4\" autoplay muted></video>\n"
             b"<iframe src=\"http://counter.example/hit?id=1\" width=\"88\" height=\"31\"></iframe>\n"
             b"<p>\xd0\xa2\xd1\x80\xd0\xb0\xd0\xbd\xd1\x81\xd0\xbb\xd1\x8f\xd1\x86\xd0\xb8\xd1\x8f "
             b"\xd0\xbd\xd0\xb5\xd0\xb4\xd0\xbe\xd1\x81\xd1\x82\xd1\x83\xd0\xbf\xd0\xbd\xd0\xb0</p>\n"),
        ]
        for name, row, link, body in cases:
            with self.subTest(name):
                report, mark = self.play(window, row, link, body)
                self.assertEqual(report.get("line"), "div", report)   # the notice
                self.assertEqual(report.get("loaders"), "1", report)  # the script line alone
                self.assertEqual(report.get("keys"), "page", report)
                self.assertEqual(report.get("got_page"), link, report)
                asked = [u for u in self.urls_since(mark) if not u.startswith(PROBE_URL)]
                self.assertEqual(asked, [link])
        # A page that plays after them: by the time its stream is asked for,
        # anything the pages before had asked for would be in the log.
        stream = "http://media.example/ch6/index.m3u8"
        self.site.override(url=stream, body=HLS[0], content_type=HLS[1])
        _, mark = self.play(window, 2, "http://%s/ru/tv/channel-2" % host,
                            b"<script>hls.loadSource('%s');</script>" % stream.encode())
        self.wait_request(mark, stream)
        urls = [entry["url"] for entry in self.site.log()]
        for never in ("http://cdn.example/", "http://ads.example/", "http://counter.example/"):
            self.assertFalse([u for u in urls if u.startswith(never)], "asked for %s: %r" % (never, urls))
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    unittest.main()
