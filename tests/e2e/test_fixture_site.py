# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the loopback fixture site itself, so that a failing end-to-end test
points at the program and not at the site it talks to."""

import http.client
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from fixture import SITE_SCRIPT, FixtureSite, FixtureSiteError, site_module

FLASH_MARKER = b'"application/x-shockwave-flash"'
PAGE_COUNT = 152
PER_PAGE = 21
SITE = None


def setUpModule():
    global SITE
    # The host is fixed here, whatever the build names, since these checks
    # spell out addresses.
    SITE = FixtureSite(host="tv.example")
    SITE.start()


def tearDownModule():
    SITE.stop()


# -- what the pages hold ------------------------------------------------------

# Rows of the catalogue, (title, channel address, thumbnail address), written
# out by hand rather than derived, so that a mistake in the site's page
# generator cannot be repeated by the check: both ends of the catalogue, and a
# page on which the channel names start over.
EXPECTED_ROWS = {
    0: [
        ("Первый городской 1", "http://tv.example/ru/tv/channel-0", "http://img.tv.example/thumbs/0.jpg"),
        ("Россия Спорт Арена 2", "http://tv.example/ru/tv/channel-1", "http://img.tv.example/thumbs/1.jpg"),
        ("Культура и жизнь 3", "http://tv.example/ru/tv/channel-2", "http://img.tv.example/thumbs/2.jpg"),
        ("Детский познавательный телеканал Радуга 4", "http://tv.example/ru/tv/channel-3", "http://img.tv.example/thumbs/3.jpg"),
        ("Новости круглосуточно 5", "http://tv.example/ru/tv/channel-4", "http://img.tv.example/thumbs/4.jpg"),
        ("Музыка Хиты 6", "http://tv.example/ru/tv/channel-5", "http://img.tv.example/thumbs/5.jpg"),
        ("Кино Премьера 7", "http://tv.example/ru/tv/channel-6", "http://img.tv.example/thumbs/6.jpg"),
        ("Домашний уют 8", "http://tv.example/ru/tv/channel-7", "http://img.tv.example/thumbs/7.jpg"),
        ("Охота и рыбалка 9", "http://tv.example/ru/tv/channel-8", "http://img.tv.example/thumbs/8.jpg"),
        ("Телеканал Путешествия вокруг света 10", "http://tv.example/ru/tv/channel-9", "http://img.tv.example/thumbs/9.jpg"),
        ("Звезда Севера 11", "http://tv.example/ru/tv/channel-10", "http://img.tv.example/thumbs/10.jpg"),
        ("Мир науки 12", "http://tv.example/ru/tv/channel-11", "http://img.tv.example/thumbs/11.jpg"),
        ("Вечерний Петербург 13", "http://tv.example/ru/tv/channel-12", "http://img.tv.example/thumbs/12.jpg"),
        ("Классика отечественного кинематографа 14", "http://tv.example/ru/tv/channel-13", "http://img.tv.example/thumbs/13.jpg"),
        ("Юмор ТВ 15", "http://tv.example/ru/tv/channel-14", "http://img.tv.example/thumbs/14.jpg"),
        ("Драйв Авто 16", "http://tv.example/ru/tv/channel-15", "http://img.tv.example/thumbs/15.jpg"),
        ("Здоровье и долголетие 17", "http://tv.example/ru/tv/channel-16", "http://img.tv.example/thumbs/16.jpg"),
        ("Сибирь Регион 18", "http://tv.example/ru/tv/channel-17", "http://img.tv.example/thumbs/17.jpg"),
        ("Московский деловой канал Капитал 19", "http://tv.example/ru/tv/channel-18", "http://img.tv.example/thumbs/18.jpg"),
        ("Ретро ТВ 20", "http://tv.example/ru/tv/channel-19", "http://img.tv.example/thumbs/19.jpg"),
        ("Мультики 21", "http://tv.example/ru/tv/channel-20", "http://img.tv.example/thumbs/20.jpg"),
    ],
    1: [
        ("Доктор рядом 22", "http://tv.example/ru/tv/channel-21", "http://img.tv.example/thumbs/21.jpg"),
        ("Кухня без границ 23", "http://tv.example/ru/tv/channel-22", "http://img.tv.example/thumbs/22.jpg"),
        ("История Отечества 24", "http://tv.example/ru/tv/channel-23", "http://img.tv.example/thumbs/23.jpg"),
        ("Шансон 25", "http://tv.example/ru/tv/channel-24", "http://img.tv.example/thumbs/24.jpg"),
        ("Приключения и открытия 26", "http://tv.example/ru/tv/channel-25", "http://img.tv.example/thumbs/25.jpg"),
        ("Региональное телевидение Поволжья 27", "http://tv.example/ru/tv/channel-26", "http://img.tv.example/thumbs/26.jpg"),
        ("Спорт Экстрим 28", "http://tv.example/ru/tv/channel-27", "http://img.tv.example/thumbs/27.jpg"),
        ("Дача и огород 29", "http://tv.example/ru/tv/channel-28", "http://img.tv.example/thumbs/28.jpg"),
        ("Телемагазин 30", "http://tv.example/ru/tv/channel-29", "http://img.tv.example/thumbs/29.jpg"),
        ("Ёлки-Палки 31", "http://tv.example/ru/tv/channel-30", "http://img.tv.example/thumbs/30.jpg"),
        ("Живая природа 32", "http://tv.example/ru/tv/channel-31", "http://img.tv.example/thumbs/31.jpg"),
        ("Первый образовательный канал России 33", "http://tv.example/ru/tv/channel-32", "http://img.tv.example/thumbs/32.jpg"),
        ("Кавказ Сегодня 34", "http://tv.example/ru/tv/channel-33", "http://img.tv.example/thumbs/33.jpg"),
        ("Время джаза 35", "http://tv.example/ru/tv/channel-34", "http://img.tv.example/thumbs/34.jpg"),
        ("Уральский меридиан 36", "http://tv.example/ru/tv/channel-35", "http://img.tv.example/thumbs/35.jpg"),
        ("Театр у микрофона 37", "http://tv.example/ru/tv/channel-36", "http://img.tv.example/thumbs/36.jpg"),
        ("Первый городской 38", "http://tv.example/ru/tv/channel-37", "http://img.tv.example/thumbs/37.jpg"),
        ("Россия Спорт Арена 39", "http://tv.example/ru/tv/channel-38", "http://img.tv.example/thumbs/38.jpg"),
        ("Культура и жизнь 40", "http://tv.example/ru/tv/channel-39", "http://img.tv.example/thumbs/39.jpg"),
        ("Детский познавательный телеканал Радуга 41", "http://tv.example/ru/tv/channel-40", "http://img.tv.example/thumbs/40.jpg"),
        ("Новости круглосуточно 42", "http://tv.example/ru/tv/channel-41", "http://img.tv.example/thumbs/41.jpg"),
    ],
    151: [
        ("Региональное телевидение Поволжья 3172", "http://tv.example/ru/tv/channel-3171", "http://img.tv.example/thumbs/3171.jpg"),
        ("Спорт Экстрим 3173", "http://tv.example/ru/tv/channel-3172", "http://img.tv.example/thumbs/3172.jpg"),
        ("Дача и огород 3174", "http://tv.example/ru/tv/channel-3173", "http://img.tv.example/thumbs/3173.jpg"),
        ("Телемагазин 3175", "http://tv.example/ru/tv/channel-3174", "http://img.tv.example/thumbs/3174.jpg"),
        ("Ёлки-Палки 3176", "http://tv.example/ru/tv/channel-3175", "http://img.tv.example/thumbs/3175.jpg"),
        ("Живая природа 3177", "http://tv.example/ru/tv/channel-3176", "http://img.tv.example/thumbs/3176.jpg"),
        ("Первый образовательный канал России 3178", "http://tv.example/ru/tv/channel-3177", "http://img.tv.example/thumbs/3177.jpg"),
        ("Кавказ Сегодня 3179", "http://tv.example/ru/tv/channel-3178", "http://img.tv.example/thumbs/3178.jpg"),
        ("Время джаза 3180", "http://tv.example/ru/tv/channel-3179", "http://img.tv.example/thumbs/3179.jpg"),
        ("Уральский меридиан 3181", "http://tv.example/ru/tv/channel-3180", "http://img.tv.example/thumbs/3180.jpg"),
        ("Театр у микрофона 3182", "http://tv.example/ru/tv/channel-3181", "http://img.tv.example/thumbs/3181.jpg"),
        ("Первый городской 3183", "http://tv.example/ru/tv/channel-3182", "http://img.tv.example/thumbs/3182.jpg"),
        ("Россия Спорт Арена 3184", "http://tv.example/ru/tv/channel-3183", "http://img.tv.example/thumbs/3183.jpg"),
        ("Культура и жизнь 3185", "http://tv.example/ru/tv/channel-3184", "http://img.tv.example/thumbs/3184.jpg"),
        ("Детский познавательный телеканал Радуга 3186", "http://tv.example/ru/tv/channel-3185", "http://img.tv.example/thumbs/3185.jpg"),
        ("Новости круглосуточно 3187", "http://tv.example/ru/tv/channel-3186", "http://img.tv.example/thumbs/3186.jpg"),
        ("Музыка Хиты 3188", "http://tv.example/ru/tv/channel-3187", "http://img.tv.example/thumbs/3187.jpg"),
        ("Кино Премьера 3189", "http://tv.example/ru/tv/channel-3188", "http://img.tv.example/thumbs/3188.jpg"),
        ("Домашний уют 3190", "http://tv.example/ru/tv/channel-3189", "http://img.tv.example/thumbs/3189.jpg"),
        ("Охота и рыбалка 3191", "http://tv.example/ru/tv/channel-3190", "http://img.tv.example/thumbs/3190.jpg"),
        ("Телеканал Путешествия вокруг света 3192", "http://tv.example/ru/tv/channel-3191", "http://img.tv.example/thumbs/3191.jpg"),
    ],
}

# The only lines of a catalogue page that hold the markers the program looks
# for ("grid_title" and "thumb" style=), in the site's own markup.
TITLE_LINE = re.compile(r'<div class="grid_title"><a href="([^"<>]*)">([^<>]*)</a></div>')
THUMB_LINE = re.compile(r'<div class="thumb" style="background-image: url\(([^()]*)\);"></div>')


def page_lines(body):
    """The lines of a page of the site, which ends every line in CR LF."""
    lines = body.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def page_rows(body):
    """[(title, channel address, thumbnail address)] of a catalogue page, in
    order; fails where a line with a marker is not exactly a row's markup."""
    titles, thumbs = [], []
    for line in page_lines(body):
        text = line.decode("utf-8")
        if "grid_title" in text:
            match = TITLE_LINE.fullmatch(text)
            if not match:
                raise AssertionError("not a title line: %r" % text)
            titles.append((match.group(2), match.group(1)))
        if '"thumb" style=' in text:
            match = THUMB_LINE.fullmatch(text)
            if not match:
                raise AssertionError("not a thumbnail line: %r" % text)
            thumbs.append(match.group(1))
    if len(titles) != len(thumbs):
        raise AssertionError("%d titles but %d thumbnails" % (len(titles), len(thumbs)))
    return [(title, link, thumb) for (title, link), thumb in zip(titles, thumbs)]


def jpeg_size(data):
    """(width, height) from the first start-of-frame segment, or None."""
    position = 2
    while position + 9 < len(data):
        if data[position] != 0xFF:
            return None
        marker = data[position + 1]
        length = int.from_bytes(data[position + 2:position + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            height = int.from_bytes(data[position + 5:position + 7], "big")
            width = int.from_bytes(data[position + 7:position + 9], "big")
            return width, height
        position += 2 + length
    return None


def read_if_present(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def site_connection(timeout=60):
    return http.client.HTTPConnection("127.0.0.1", SITE.port, timeout=timeout)


def wait_until(condition, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class SiteTestCase(unittest.TestCase):
    def setUp(self):
        SITE.reset()


class CatalogueTest(SiteTestCase):
    def test_pages_hold_the_rows_written_out_here(self):
        for page, rows in EXPECTED_ROWS.items():
            with self.subTest(page=page):
                self.assertEqual(page_rows(SITE.page_bytes(page)), rows)

    def test_every_page_scrapes_to_its_21_channels(self):
        connection = site_connection()
        all_titles, all_links = set(), set()
        for page in range(PAGE_COUNT):
            with self.subTest(page=page):
                connection.request("GET", "http://tv.example/ru/tv,channels?page=%d" % page)
                reply = connection.getresponse()
                body = reply.read()
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.getheader("Content-Length"), str(len(body)))
                # Every line ends in CR LF, the last one included.
                self.assertTrue(body.endswith(b"\r\n"))
                self.assertNotRegex(body, rb"[^\r]\n|\r[^\n]")

                titles, links, thumbs = map(list, zip(*page_rows(body)))
                ids = range(page * PER_PAGE, (page + 1) * PER_PAGE)
                self.assertEqual(links, ["http://tv.example/ru/tv/channel-%d" % i for i in ids])
                self.assertEqual(thumbs, ["http://img.tv.example/thumbs/%d.jpg" % i for i in ids])
                for title in titles:
                    # The program shows titles in code page 1251; anything
                    # outside it, or markup, would make the title unreadable.
                    title.encode("cp1251")
                    self.assertRegex(title, r"^[А-ЯЁа-яё][^<>&\"?]*[0-9]$")
                self.assertTrue(any(len(t) > 25 for t in titles),
                                "no title longer than a title link is wide")
                all_titles.update(titles)
                all_links.update(links)
        connection.close()
        self.assertEqual(len(all_titles), PAGE_COUNT * PER_PAGE, "titles repeat")
        self.assertEqual(len(all_links), PAGE_COUNT * PER_PAGE, "links repeat")

    def test_origin_form_serves_the_same_page(self):
        expected = SITE.page_bytes(7)
        for host in ("127.0.0.1:%d" % SITE.port, "tv.example", "anything.test"):
            with self.subTest(host=host):
                connection = site_connection()
                connection.request("GET", "/ru/tv,channels?page=7", headers={"Host": host})
                reply = connection.getresponse()
                self.assertEqual((reply.status, reply.read()), (200, expected))
                connection.close()
        self.assertIn("http://127.0.0.1:%d/ru/tv,channels?page=7" % SITE.port,
                      [e["url"] for e in SITE.log()])

    def test_unknown_addresses_get_404(self):
        cases = [
            "http://tv.example/ru/tv,channels?page=152",
            "http://tv.example/ru/tv,channels?page=-1",
            "http://tv.example/ru/tv,channels?page=01",
            "http://tv.example/ru/tv,channels?page=",
            "http://tv.example/ru/tv,channels?page=1&sort=name",
            "http://tv.example/ru/tv,channels",
            "http://tv.example/ru/tv/channel-3192",
            "http://tv.example/ru/tv/channel-07",
            "http://img.tv.example/thumbs/3192.jpg",
            "http://img.tv.example/thumbs/x.jpg",
            "http://tv.example/",
            "http://tv.example/player/player.swf",
            "http://tv.example/__control/log",
            "http://elsewhere.example/ru/tv,channels?page=0",
            "http://tv.example.evil/ru/tv,channels?page=0",
        ]
        for url in cases:
            with self.subTest(url=url):
                status, _, _ = SITE.fetch(url)
                self.assertEqual(status, 404)


class ThumbnailTest(SiteTestCase):
    def test_thumbnails_are_320_by_180_jpegs(self):
        for channel in (0, 1, 23, 24, 1000, PAGE_COUNT * PER_PAGE - 1):
            with self.subTest(channel=channel):
                status, headers, body = SITE.fetch("http://img.tv.example/thumbs/%d.jpg" % channel)
                self.assertEqual(status, 200)
                self.assertEqual(headers["content-type"], "image/jpeg")
                self.assertEqual(body[:2], b"\xff\xd8")
                self.assertEqual(body[-2:], b"\xff\xd9")
                self.assertEqual(jpeg_size(body), (320, 180))

    def test_one_page_shows_distinct_pictures(self):
        # A thumbnail landing in the wrong row is only visible if rows differ.
        for page in (0, 151):
            with self.subTest(page=page):
                pictures = [SITE.fetch(thumb)[2] for _, _, thumb in page_rows(SITE.page_bytes(page))]
                self.assertEqual(len(set(pictures)), PER_PAGE)


class ChannelPageTest(SiteTestCase):
    def test_channel_page_holds_exactly_one_player_line(self):
        # Channel 0 plays the WebM demo, as tests of the sample page expect;
        # the others go round the three streams.
        cases = [
            (0, b"file=http://tv.example/video/demo.webm", "Первый городской 1"),
            (1, b"file=http://tv.example/live/index.m3u8", "Россия Спорт Арена 2"),
            (2, b"file=http://tv.example/video/demo.mp4", "Культура и жизнь 3"),
            (20, b"file=http://tv.example/video/demo.mp4", "Мультики 21"),
            (21, b"file=http://tv.example/video/demo.webm", "Доктор рядом 22"),
            (PAGE_COUNT * PER_PAGE - 2, b"file=http://tv.example/live/index.m3u8",
             "Охота и рыбалка 3191"),
        ]
        for channel, stream, title in cases:
            with self.subTest(channel=channel):
                status, headers, body = SITE.fetch("http://tv.example/ru/tv/channel-%d" % channel)
                self.assertEqual(status, 200)
                self.assertIn("charset=utf-8", headers["content-type"])
                self.assertNotRegex(body, rb"[^\r]\n|\r[^\n]")
                players = [line for line in page_lines(body) if FLASH_MARKER in line]
                self.assertEqual(len(players), 1)
                self.assertIn(stream + b"&", players[0])
                self.assertIn(b"&title=" + title.encode("utf-8") + b'"', players[0])

    def test_demo_video_served_only_when_present(self):
        path = os.path.join(os.path.dirname(SITE_SCRIPT), "fixture_site", "demo.webm")
        status, _, body = SITE.fetch("http://tv.example/video/demo.webm")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                self.assertEqual((status, body), (200, f.read()))
        else:
            self.assertEqual(status, 404)


# -- the video streams, read back with ffmpeg and by hand ---------------------

LIVE_PLAYLIST = "http://tv.example/live/index.m3u8"
LIVE_SEGMENTS = "http://tv.example/live/seg"
MP4 = "http://tv.example/video/demo.mp4"
TS_PACKET = 188
PTS_WRAP = 1 << 33
# Lossy coding moves a solid colour by a few steps; the palettes lie at
# least twice this far apart.
TOLERANCE = 24


def media():
    return site_module().media


def ts_packets(data):
    """(pid, payload start, continuity counter or None without payload,
    payload) of each MPEG-TS packet."""
    for start in range(0, len(data), TS_PACKET):
        packet = data[start:start + TS_PACKET]
        pid = ((packet[1] & 0x1F) << 8) | packet[2]
        control = (packet[3] >> 4) & 3
        offset = 4 + (1 + packet[4] if control & 2 else 0)
        yield (pid, bool(packet[1] & 0x40), packet[3] & 0x0F if control & 1 else None,
               packet[offset:] if control & 1 else b"")


def first_video_pts(data):
    """The presentation time of a segment's first video frame (90 kHz)."""
    for _, unit_start, _, payload in ts_packets(data):
        if unit_start and payload[:3] == b"\0\0\1" and 0xE0 <= payload[3] <= 0xEF:
            b = payload[9:14]
            return (((b[0] >> 1) & 7) << 30) | (b[1] << 22) | ((b[2] >> 1) << 15) \
                | (b[3] << 7) | (b[4] >> 1)
    return None


def counter_breaks(data):
    """Places where a pid's continuity counter does not go on by one."""
    last = {}
    breaks = []
    for index, (pid, _, counter, _) in enumerate(ts_packets(data)):
        if counter is None:
            continue
        if pid in last and counter != (last[pid] + 1) % 16:
            breaks.append((index, pid, last[pid], counter))
        last[pid] = counter
    return breaks


def half_second_colours(data, suffix, palette):
    """Which palette colour each half second of a video shows, read by
    ffmpeg from the middle frame of each: the median of the middle row, which
    the moving bar hardly touches. None where no colour of the palette is."""
    width, height = media().WIDTH, media().HEIGHT
    frames_per_colour = int(media().FPS * media().COLOUR_SECONDS)
    with tempfile.NamedTemporaryFile(suffix=suffix) as file:
        file.write(data)
        file.flush()
        run = subprocess.run(
            ["ffmpeg", "-v", "error", "-nostdin", "-i", file.name, "-an",
             "-vf", r"select=eq(mod(n\,%d)\,%d)" % (frames_per_colour, frames_per_colour // 2),
             "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
            capture_output=True, timeout=120)
    if run.returncode != 0:
        raise AssertionError("ffmpeg could not decode the video: %s" % run.stderr.decode())
    frame_size = width * height * 3
    colours = []
    for start in range(0, len(run.stdout) - frame_size + 1, frame_size):
        row = run.stdout[start + (height // 2) * width * 3:start + (height // 2 + 1) * width * 3]
        median = tuple(sorted(row[c::3])[width // 2] for c in range(3))
        colours.append(next((i for i, p in enumerate(palette)
                             if all(abs(a - b) <= TOLERANCE for a, b in zip(median, p))), median))
    return colours


def parse_playlist(text):
    """(media sequence, [(duration, segment name)], other tags) of a playlist."""
    lines = text.split("\n")
    if lines[0] != "#EXTM3U" or lines[-1] != "":
        raise AssertionError("not a whole playlist: %r" % text)
    sequence = None
    segments = []
    tags = []
    duration = None
    for line in lines[1:-1]:
        if line.startswith("#EXT-X-MEDIA-SEQUENCE:"):
            sequence = int(line.split(":", 1)[1])
        elif line.startswith("#EXTINF:"):
            duration = line.split(":", 1)[1]
        elif line.startswith("#"):
            tags.append(line)
        else:
            segments.append((duration, line))
            duration = None
    return sequence, segments, tags


class LiveStreamTest(SiteTestCase):
    def playlist(self):
        status, headers, body = SITE.fetch(LIVE_PLAYLIST)
        self.assertEqual(status, 200, body[:200])
        self.assertEqual(headers["content-type"], "application/vnd.apple.mpegurl")
        # A player or cache that kept the playlist would never see it move.
        self.assertEqual(headers.get("cache-control"), "no-cache")
        return parse_playlist(body.decode("ascii"))

    def test_playlist_lists_the_newest_segments_and_moves_on(self):
        first, segments, tags = self.playlist()
        window = media().WINDOW
        self.assertEqual(segments, [("2.000,", "seg%d.ts" % n) for n in range(first, first + window)])
        self.assertEqual(tags, ["#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:2"])
        self.assertEqual(SITE.log()[-1]["playlist"], [first, first + window - 1])

        # Live: no end, and a later fetch lists what was not there before.
        def moved():
            later = self.playlist()
            return later if later[0] > first else None
        later_first, later_segments, later_tags = wait_until(moved, "the playlist to move on",
                                                             timeout=30)
        self.assertEqual(later_tags, tags)
        self.assertEqual(later_segments, [("2.000,", "seg%d.ts" % n)
                                          for n in range(later_first, later_first + window)])
        self.assertEqual([e["playlist"] for e in SITE.log() if "playlist" in e][-1],
                         [later_first, later_first + window - 1])

    def test_segments_run_on_one_clock_and_colour_order_across_the_loop(self):
        first, segments, _ = self.playlist()
        # The window is longer than the looped clip, so it holds a join.
        self.assertGreater(len(segments), media().CLIP_SEGMENTS)
        bodies = []
        for _, name in segments:
            status, headers, body = SITE.fetch("http://tv.example/live/" + name)
            self.assertEqual((status, headers["content-type"]), (200, "video/mp2t"), name)
            self.assertEqual(len(body) % TS_PACKET, 0)
            self.assertEqual(set(body[::TS_PACKET]), {0x47})
            bodies.append(body)
        stream = b"".join(bodies)
        # Each segment starts 2 s after the one before, also where the clip
        # starts again, and no pid's packet counter skips at a join.
        starts = [first_video_pts(body) for body in bodies]
        self.assertEqual([(b - a) % PTS_WRAP for a, b in zip(starts, starts[1:])],
                         [2 * 90000] * (len(bodies) - 1))
        self.assertEqual(counter_breaks(stream), [])
        # Four colours a segment, going on where the one before left off.
        self.assertEqual(half_second_colours(stream, ".ts", media().LIVE_COLOURS),
                         [(4 * first + k) % 8 for k in range(4 * len(bodies))])

    def test_segments_off_the_air_or_misnamed_get_404(self):
        first, segments, _ = self.playlist()
        newest = first + len(segments) - 1
        for path in ("seg%d.ts" % (newest + 4), "seg-1.ts", "seg0%d.ts" % newest,
                     "seg%d.mp4" % newest, "seg%d.ts?x=1" % newest, "index.m3u8?x=1",
                     "seg.ts", "index.m3u"):
            with self.subTest(path=path):
                self.assertEqual(SITE.fetch("http://tv.example/live/" + path)[0], 404)

    def test_a_dead_or_stalled_stream_comes_back_on_reset(self):
        # The overrides that make a live stream fail, as the playback tests
        # use them.
        first, segments, _ = self.playlist()
        segment = "http://tv.example/live/" + segments[-1][1]
        SITE.override(prefix=LIVE_SEGMENTS, status=404)
        self.assertEqual(SITE.fetch(segment)[0], 404)
        self.assertEqual(SITE.fetch(LIVE_PLAYLIST)[0], 200)

        SITE.override(url=LIVE_PLAYLIST, stall_after=0)
        connection = site_connection()
        connection.request("GET", LIVE_PLAYLIST)
        reply = connection.getresponse()
        self.assertEqual(reply.status, 200)
        self.assertGreater(int(reply.getheader("Content-Length")), 0)
        entry = [e for e in SITE.log() if e["url"] == LIVE_PLAYLIST][-1]
        self.assertEqual((entry["bytes"], entry["end"]), (0, None))
        connection.close()

        SITE.reset()
        self.assertEqual(SITE.fetch(segment)[0], 200)
        self.assertGreaterEqual(self.playlist()[0], first)


class Mp4Test(SiteTestCase):
    def test_mp4_is_h264_and_aac_with_its_index_first_in_colour_order(self):
        status, headers, body = SITE.fetch(MP4)
        self.assertEqual((status, headers["content-type"]), (200, "video/mp4"))
        self.assertEqual(int(headers["content-length"]), len(body))
        boxes = []
        position = 0
        while position + 8 <= len(body):
            size = int.from_bytes(body[position:position + 4], "big")
            boxes.append(body[position + 4:position + 8])
            self.assertGreaterEqual(size, 8)
            position += size
        self.assertEqual(position, len(body))
        # Fast start: a player learns the index before the first frame.
        self.assertEqual(boxes[0], b"ftyp")
        self.assertLess(boxes.index(b"moov"), boxes.index(b"mdat"))

        with tempfile.NamedTemporaryFile(suffix=".mp4") as file:
            file.write(body)
            file.flush()
            probe = subprocess.run(
                ["ffprobe", "-v", "error", "-show_entries",
                 "stream=codec_name,width,height:format=duration", "-of", "compact", file.name],
                capture_output=True, text=True, timeout=60)
        self.assertEqual(probe.stdout.split("\n"), [
            "stream|codec_name=h264|width=320|height=180",
            "stream|codec_name=aac",
            "format|duration=16.000000", ""])
        self.assertEqual(half_second_colours(body, ".mp4", media().MP4_COLOURS),
                         [k % 8 for k in range(32)])

    def test_the_three_palettes_tell_their_streams_apart(self):
        palettes = [media().LIVE_COLOURS, media().MP4_COLOURS, media().WEBM_COLOURS]
        colours = [c for palette in palettes for c in palette]
        for i, one in enumerate(colours):
            for other in colours[i + 1:]:
                self.assertGreaterEqual(max(abs(a - b) for a, b in zip(one, other)),
                                        2 * TOLERANCE, (one, other))


class SiteProcess:
    """A site of the test's own, for options and environments the shared
    one does not have."""

    def __init__(self, scratch, args=(), env=None):
        self.port_file = os.path.join(scratch, "port-%d" % id(self))
        self.stderr = open(os.path.join(scratch, "stderr-%d" % id(self)), "w+b")
        self.process = subprocess.Popen(
            [sys.executable, SITE_SCRIPT, "--port", "0", "--port-file", self.port_file, "--quiet"]
            + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=self.stderr, env=env)
        self.port = int(wait_until(lambda: read_if_present(self.port_file), "the port file", 20))

    def fetch(self, url):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        try:
            connection.request("GET", url)
            reply = connection.getresponse()
            return reply.status, reply.read()
        finally:
            connection.close()

    def stop(self):
        """Stops the site (once; later calls do nothing); returns what it
        wrote to its error output."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(20)
        if self.stderr.closed:
            return ""
        self.stderr.seek(0)
        text = self.stderr.read().decode("utf-8", "replace")
        self.stderr.close()
        return text


class MediaCacheTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="fixture-site-media-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def start(self, *args, env=None):
        site = SiteProcess(self.scratch, args, env)
        self.addCleanup(site.stop)
        return site

    def test_sites_racing_on_an_empty_cache_make_one_copy_and_reuse_it(self):
        cache = os.path.join(self.scratch, "cache")
        sites = [self.start("--media-cache", cache) for _ in range(3)]
        answers = [None] * len(sites)

        def fetch(index):
            answers[index] = sites[index].fetch(MP4)
        threads = [threading.Thread(target=fetch, args=(i,)) for i in range(len(sites))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([status for status, _ in answers], [200] * len(sites))
        self.assertEqual(len({body for _, body in answers}), 1)
        # One finished copy, nothing half made left behind.
        entries = os.listdir(cache)
        self.assertEqual(len(entries), 1, entries)
        self.assertTrue(entries[0].startswith("media-"), entries)
        made = os.stat(os.path.join(cache, entries[0], "demo.mp4"))

        later = self.start("--media-cache", cache)
        self.assertEqual(later.fetch(MP4), answers[0])
        self.assertEqual(os.listdir(cache), entries)
        again = os.stat(os.path.join(cache, entries[0], "demo.mp4"))
        self.assertEqual((again.st_ino, again.st_mtime_ns), (made.st_ino, made.st_mtime_ns))

    def test_without_ffmpeg_the_streams_answer_503_and_the_rest_works(self):
        no_tools = os.path.join(self.scratch, "empty bin")
        os.mkdir(no_tools)
        env = dict(os.environ, PATH=no_tools)
        site = self.start("--media-cache", os.path.join(self.scratch, "cache"), env=env)
        for url in (LIVE_PLAYLIST, LIVE_SEGMENTS + "0.ts", MP4):
            with self.subTest(url=url):
                self.assertEqual(site.fetch(url)[0], 503)
        self.assertEqual(site.fetch("http://tv.example/ru/tv,channels?page=0")[0], 200)
        self.assertEqual(site.fetch("http://tv.example/video/demo.webm")[0], 200)
        self.assertIn("ffmpeg is not installed", site.stop())


class OverrideTest(SiteTestCase):
    PAGE5 = "http://tv.example/ru/tv,channels?page=5"

    def test_override_changes_the_answer(self):
        with tempfile.NamedTemporaryFile(suffix=".html") as file:
            file.write(b"<p>from a file</p>\r\n")
            file.flush()
            cases = [
                # (name, override, asked url, status, body or None, extra headers)
                ("status", dict(url=self.PAGE5, status=503), self.PAGE5, 503, None, {}),
                ("body", dict(url=self.PAGE5, body=b"\x00\xffraw", content_type="text/plain"),
                 self.PAGE5, 200, b"\x00\xffraw", {"content-type": "text/plain"}),
                ("body and status", dict(url=self.PAGE5, body=b"gone", status=410),
                 self.PAGE5, 410, b"gone", {}),
                ("file", dict(url=self.PAGE5, body_file=file.name), self.PAGE5, 200,
                 b"<p>from a file</p>\r\n", {}),
                ("redirect", dict(url=self.PAGE5, redirect="http://tv.example/moved"),
                 self.PAGE5, 302, None, {"location": "http://tv.example/moved"}),
                ("prefix", dict(prefix="http://tv.example/ru/tv,channels?page=5", status=500),
                 "http://tv.example/ru/tv,channels?page=57", 500, None, {}),
                ("exact url only", dict(url=self.PAGE5, status=500),
                 "http://tv.example/ru/tv,channels?page=57", 200, SITE.page_bytes(57), {}),
                ("unknown url made good", dict(url="http://tv.example/new", body=b"new"),
                 "http://tv.example/new", 200, b"new", {}),
                ("status keeps normal body", dict(url=self.PAGE5, status=203),
                 self.PAGE5, 203, SITE.page_bytes(5), {}),
            ]
            for name, fields, url, status, body, headers in cases:
                with self.subTest(name):
                    SITE.reset()
                    SITE.override(**fields)
                    got_status, got_headers, got_body = SITE.fetch(url)
                    self.assertEqual(got_status, status)
                    if body is not None:
                        self.assertEqual(got_body, body)
                    self.assertEqual(got_headers["content-length"], str(len(got_body)))
                    for key, value in headers.items():
                        self.assertEqual(got_headers.get(key), value)

    def test_times_limits_and_later_overrides_win(self):
        SITE.override(url=self.PAGE5, status=500)
        SITE.override(url=self.PAGE5, status=503, times=2)
        statuses = [SITE.fetch(self.PAGE5)[0] for _ in range(4)]
        # The newer override applies twice, then the older one shows again.
        self.assertEqual(statuses, [503, 503, 500, 500])
        self.assertEqual([e["status"] for e in SITE.log()], statuses)

    def test_body_size_streams_exactly_that_many_bytes(self):
        size = 5 * 1024 * 1024 + 7
        SITE.override(url=self.PAGE5, body_size=size)
        status, headers, body = SITE.fetch(self.PAGE5)
        self.assertEqual((status, int(headers["content-length"]), len(body)), (200, size, size))
        self.assertEqual(SITE.log()[-1]["bytes"], size)

    def test_reset_after_cuts_the_connection(self):
        whole = SITE.page_bytes(5)
        SITE.reset()
        SITE.override(url=self.PAGE5, reset_after=1000)
        connection = site_connection()
        connection.request("GET", self.PAGE5)
        reply = connection.getresponse()
        self.assertEqual(int(reply.getheader("Content-Length")), len(whole))
        # A reset, not an orderly close that would end in IncompleteRead.
        with self.assertRaises(ConnectionResetError):
            reply.read()
        connection.close()
        entry = SITE.log()[0]
        self.assertEqual((entry["status"], entry["bytes"]), (200, 1000))
        self.assertIsNotNone(entry["end"])

    def test_delays_hold_back_the_answer(self):
        # Lower bounds only: the site must wait at least this long.
        SITE.override(url=self.PAGE5, delay=0.3)
        SITE.delay_all(0.2)
        SITE.fetch(self.PAGE5)
        SITE.fetch(SITE.catalogue_url(6))
        first, second = SITE.log()
        self.assertGreaterEqual(first["end"] - first["start"], 0.5)
        self.assertGreaterEqual(second["end"] - second["start"], 0.2)

    def test_bad_overrides_are_refused(self):
        cases = [
            dict(status=500),                                   # no url
            dict(url=self.PAGE5, prefix="http://", status=500),  # both
            dict(url=self.PAGE5, stauts=500),                   # typo
            dict(url=self.PAGE5, status="500"),
            dict(url=self.PAGE5, status=99),
            dict(url=self.PAGE5, times=0),
            dict(url=self.PAGE5, delay=-1),
            dict(url=self.PAGE5, delay=float("inf")),
            dict(url=self.PAGE5, body_b64="not base64!"),
            dict(url=self.PAGE5, body_file="/nonexistent/file"),
            dict(url=self.PAGE5, body=b"x", body_size=10),
            dict(url=self.PAGE5, stall_after=1, reset_after=1),
        ]
        for fields in cases:
            with self.subTest(fields=fields):
                with self.assertRaises(FixtureSiteError):
                    SITE.override(**fields)
        for delay in (-1, "1", None, float("nan")):
            with self.subTest(delay_all=delay):
                with self.assertRaises(FixtureSiteError):
                    SITE.delay_all(delay)
        self.assertEqual(SITE.fetch(self.PAGE5)[0], 200)
        self.assertEqual([e["status"] for e in SITE.log()], [200])

    def test_reset_forgets_overrides_delay_and_log(self):
        SITE.override(prefix="http://", status=500)
        SITE.delay_all(30)
        SITE.reset()
        self.assertEqual(SITE.log(), [])
        self.assertEqual(SITE.fetch(self.PAGE5)[0], 200)
        self.assertEqual([e["url"] for e in SITE.log()], [self.PAGE5])


class ConnectionTest(SiteTestCase):
    def test_stalled_answer_does_not_block_others(self):
        url = SITE.catalogue_url(1)
        whole = SITE.page_bytes(1)
        other_whole = SITE.page_bytes(3)
        SITE.reset()
        SITE.override(url=url, stall_after=100)
        stalled = socket.create_connection(("127.0.0.1", SITE.port), timeout=60)
        try:
            stalled.sendall(("GET %s HTTP/1.1\r\nHost: tv.example\r\n\r\n" % url).encode())
            received = b""
            while b"\r\n\r\n" not in received or len(received.split(b"\r\n\r\n", 1)[1]) < 100:
                piece = stalled.recv(4096)
                self.assertTrue(piece, "the stalled answer was closed")
                received += piece
            head, body = received.split(b"\r\n\r\n", 1)
            self.assertEqual(body, whole[:100])
            self.assertIn(b"Content-Length: %d" % len(whole), head.split(b"\r\n"))

            # While the first answer hangs, another request is served whole
            # (a site that waits for the stall would time out here).
            other = site_connection(timeout=10)
            other.request("GET", SITE.catalogue_url(3))
            reply = other.getresponse()
            other_body = reply.read()
            other.close()
            self.assertEqual((reply.status, other_body), (200, other_whole))
            entry = SITE.log()[0]
            self.assertEqual((entry["url"], entry["bytes"], entry["end"]), (url, 100, None))
        finally:
            stalled.close()
        # Once the client has gone, the stalled request is over.
        wait_until(lambda: SITE.log()[0]["end"] is not None, "the stalled request to end")

    def test_keep_alive_reuses_one_connection(self):
        first = site_connection()
        bodies = []
        for page in (0, 1):
            first.request("GET", SITE.catalogue_url(page))
            bodies.append(first.getresponse().read())
        second = site_connection()
        second.request("GET", SITE.catalogue_url(2))
        bodies.append(second.getresponse().read())
        first.close()
        second.close()

        log = SITE.log()
        self.assertEqual([e["url"] for e in log], [SITE.catalogue_url(p) for p in (0, 1, 2)])
        self.assertEqual([e["bytes"] for e in log], [len(b) for b in bodies])
        self.assertEqual(log[0]["connection_id"], log[1]["connection_id"])
        self.assertEqual(log[0]["peer_port"], log[1]["peer_port"])
        self.assertNotEqual(log[0]["connection_id"], log[2]["connection_id"])
        for entry in log:
            self.assertEqual((entry["method"], entry["status"]), ("GET", 200))
            self.assertLessEqual(entry["start"], entry["end"])


class CommandLineTest(unittest.TestCase):
    def test_signal_stops_the_site_cleanly(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory() as scratch:
                port_file = os.path.join(scratch, "port")
                process = subprocess.Popen(
                    [sys.executable, SITE_SCRIPT, "--port", "0", "--port-file", port_file],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                try:
                    ready, _, _ = select.select([process.stdout], [], [], 20)
                    self.assertTrue(ready, "the site printed nothing")
                    line = process.stdout.readline().decode()
                    port = wait_until(lambda: read_if_present(port_file), "the port file").strip()
                    self.assertEqual(line, "fixture site listening on 127.0.0.1:%s\n" % port)
                    self.assertEqual(os.listdir(scratch), ["port"])
                    process.send_signal(number)
                    self.assertEqual(process.wait(20), 0)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    process.stdout.close()

    def test_host_option_names_the_catalogue_host(self):
        with FixtureSite(host="tv.test") as site:
            _, link, thumb = page_rows(site.page_bytes(0))[4]
            self.assertEqual(link, "http://tv.test/ru/tv/channel-4")
            self.assertEqual(thumb, "http://img.tv.test/thumbs/4.jpg")
            self.assertEqual(site.fetch("http://tv.example/ru/tv,channels?page=0")[0], 404)
            self.assertEqual(site.stop(), 0)

    def test_address_literal_hosts_keep_thumbnails_on_the_same_host(self):
        cases = [("tv.example", "img.tv.example"), ("tv.example:8080", "img.tv.example:8080"),
                 ("127.0.0.1:8080", "127.0.0.1:8080"), ("localhost:81", "localhost:81"),
                 ("[::1]:8080", "[::1]:8080")]
        for host, thumb_host in cases:
            with self.subTest(host=host):
                self.assertEqual(site_module().thumb_host(host), thumb_host)


if __name__ == "__main__":
    unittest.main()
