#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A sample TV catalogue on loopback, for the end-to-end tests and the demo.

The program fetches its catalogue through libcurl, which honours http_proxy,
so this site answers as an HTTP/1.1 forward proxy: start it, then run the
program with http_proxy=http://127.0.0.1:PORT and it reaches
http://tv.example/... here. Nothing is ever fetched from anywhere else: every
address is answered from memory, and an address the site does not know gets
404. Origin-form requests ("GET /ru/tv,channels?page=3" with any Host) are
served the same content, so the program can also be pointed at the site
directly.

    python3 tools/fixture_site.py [--port 0] [--port-file FILE]
                                  [--host tv.example] [--quiet]
                                  [--media-cache DIR]

What it serves (pages are UTF-8 text with CR LF line ends):
  /ru/tv,channels?page=N   N = 0..151, 21 channels each
  /ru/tv/channel-ID        the channel's page with one flash player line,
                           whose stream is the WebM demo (ID % 3 == 0), the
                           live channel (1) or the MP4 (2)
  /thumbs/ID.jpg           a 320 x 180 JPEG (img.HOST in the catalogue)
  /video/demo.webm         tools/fixture_site/demo.webm when that file exists
  /live/index.m3u8         a live HLS playlist: the newest 6 of an endless
                           run of 2 s segments, one more every 2 s
  /live/segN.ts            segment N (H.264 and AAC in MPEG-TS)
  /video/demo.mp4          16 s of H.264 and AAC, index first
  /radio/index.m3u8        a live radio: HLS of AAC sound alone, 2 s segments
  /radio/segN.ts           like the live channel's
where ID = page * 21 + slot. The live channel and the MP4 are made with
ffmpeg on first request into --media-cache (default
$XDG_CACHE_HOME/zirta-fixture-site) and reused from there; without ffmpeg
they answer 503. tools/fixture_site/media.py describes them and their
colours. A playlist's entry in the log says which segments it listed
("playlist": [first, newest]).

A live stream that dies or stalls is an override like any other: segments
that answer 404 (prefix .../live/seg), a playlist that hangs (stall_after 0)
or stops advancing (its body at one moment). Reset brings it back.

Tests steer it through origin-form requests to the same port (JSON in, JSON
out):
  POST /__control/override   {"url": ... | "prefix": ..., "status", "body_b64",
                              "body_file", "body_size", "content_type",
                              "delay", "stall_after", "reset_after",
                              "redirect", "times"}
  POST /__control/delay_all  {"delay": seconds}
  GET  /__control/log        every request, in arrival order
  POST /__control/reset      forget overrides, delay and log
"""

import argparse
import base64
import functools
import importlib.util
import ipaddress
import json
import os
import select
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE_COUNT = 152
CHANNELS_PER_PAGE = 21
CHANNEL_COUNT = PAGE_COUNT * CHANNELS_PER_PAGE
DEFAULT_HOST = "tv.example"
CRLF = "\r\n"
CONTROL_PREFIX = "/__control/"

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture_site")
THUMB_DIR = os.path.join(DATA_DIR, "thumbs")
DEMO_VIDEO = os.path.join(DATA_DIR, "demo.webm")


def load_media():
    """tools/fixture_site/media.py, found beside this file whichever way
    this file was loaded."""
    spec = importlib.util.spec_from_file_location("fixture_site_media",
                                                  os.path.join(DATA_DIR, "media.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


media = load_media()
LIVE_PLAYLIST_PATH = "/live/index.m3u8"
LIVE_SEGMENT_PREFIX = "/live/seg"
RADIO_PLAYLIST_PATH = "/radio/index.m3u8"
RADIO_SEGMENT_PREFIX = "/radio/seg"
MP4_PATH = "/video/demo.mp4"
# What each channel page plays, by channel number modulo its length.
CHANNEL_STREAMS = ("webm", "live", "mp4")
# Segments are numbered from when the stream went on the air; this bounds
# the digits.
MAX_SEGMENT = 10 ** 9

# A stalled response gives up after this long even if the client stays.
STALL_LIMIT = 300.0
# Delays are for tests and benchmarks; anything longer is a mistake.
MAX_DELAY = 3600.0
CHUNK = 64 * 1024
# Only control requests carry bodies worth reading, and those are small.
MAX_REQUEST_BODY = 16 * 1024 * 1024

# Made-up channel names. Several are longer than the strip's title links are
# wide, and the count (37) is prime to 21, so every page mixes them anew.
CHANNEL_NAMES = [
    "Первый городской",
    "Россия Спорт Арена",
    "Культура и жизнь",
    "Детский познавательный телеканал Радуга",
    "Новости круглосуточно",
    "Музыка Хиты",
    "Кино Премьера",
    "Домашний уют",
    "Охота и рыбалка",
    "Телеканал Путешествия вокруг света",
    "Звезда Севера",
    "Мир науки",
    "Вечерний Петербург",
    "Классика отечественного кинематографа",
    "Юмор ТВ",
    "Драйв Авто",
    "Здоровье и долголетие",
    "Сибирь Регион",
    "Московский деловой канал Капитал",
    "Ретро ТВ",
    "Мультики",
    "Доктор рядом",
    "Кухня без границ",
    "История Отечества",
    "Шансон",
    "Приключения и открытия",
    "Региональное телевидение Поволжья",
    "Спорт Экстрим",
    "Дача и огород",
    "Телемагазин",
    "Ёлки-Палки",
    "Живая природа",
    "Первый образовательный канал России",
    "Кавказ Сегодня",
    "Время джаза",
    "Уральский меридиан",
    "Театр у микрофона",
]

STATUS_BODY_FORMAT = "<html><body><h1>%d %s</h1></body></html>\r\n"


# ---------------------------------------------------------------------------
# Content


def thumb_host(host):
    """An address literal cannot take a subdomain, so thumbnails then share it."""
    name = urllib.parse.urlsplit("http://" + host).hostname or host
    try:
        ipaddress.ip_address(name)
        return host
    except ValueError:
        pass
    return host if name == "localhost" else "img." + host


def channel_title(channel_id):
    return "%s %d" % (CHANNEL_NAMES[channel_id % len(CHANNEL_NAMES)], channel_id + 1)


def catalogue_url(host, page):
    return "http://%s/ru/tv,channels?page=%d" % (host, page)


def channel_url(host, channel_id):
    return "http://%s/ru/tv/channel-%d" % (host, channel_id)


def thumb_url(host, channel_id):
    return "http://%s/thumbs/%d.jpg" % (thumb_host(host), channel_id)


def page_channels(host, page):
    """(title, link, thumbnail address) of each channel of a page, in order."""
    first = page * CHANNELS_PER_PAGE
    return [(channel_title(i), channel_url(host, i), thumb_url(host, i))
            for i in range(first, first + CHANNELS_PER_PAGE)]


def join_lines(lines):
    return (CRLF.join(lines) + CRLF).encode("utf-8")


@functools.lru_cache(maxsize=PAGE_COUNT + 8)
def catalogue_page(host, page):
    lines = [
        "<!DOCTYPE html>",
        '<html lang="ru">',
        "<head>",
        '<meta charset="utf-8">',
        "<title>Телеканалы онлайн — страница %d из %d</title>" % (page + 1, PAGE_COUNT),
        '<link rel="stylesheet" href="http://%s/static/site.css">' % host,
        "</head>",
        "<body>",
        '<div class="header"><a href="http://%s/ru/">Главная</a> | '
        '<a href="%s">Все каналы</a></div>' % (host, catalogue_url(host, 0)),
        "<h1>Смотреть телевизор онлайн</h1>",
        '<div class="grid">',
    ]
    for title, link, thumb in page_channels(host, page):
        lines += [
            '<div class="grid_item">',
            '<div class="thumb" style="background-image: url(%s);"></div>' % thumb,
            '<div class="grid_title"><a href="%s">%s</a></div>' % (link, title),
            "</div>",
        ]
    pager = []
    if page > 0:
        pager.append('<a href="%s">&laquo; назад</a>' % catalogue_url(host, page - 1))
    pager.append("<span>%d</span>" % (page + 1))
    if page + 1 < PAGE_COUNT:
        pager.append('<a href="%s">вперёд &raquo;</a>' % catalogue_url(host, page + 1))
    lines += [
        "</div>",
        '<div class="pager">%s</div>' % " ".join(pager),
        '<div class="footer">&copy; Пример ТВ, все права защищены</div>',
        "</body>",
        "</html>",
    ]
    return join_lines(lines)


def channel_stream(channel_id):
    """"webm", "live" or "mp4": what the channel's page plays."""
    return CHANNEL_STREAMS[channel_id % len(CHANNEL_STREAMS)]


def channel_page(host, channel_id):
    title = channel_title(channel_id)
    stream = channel_stream(channel_id)
    if stream == "mp4":
        # Players of the time were embedded either way; the catalogue has both.
        player = ('<embed type="application/x-shockwave-flash" '
                  'src="http://%s/player/uppod.swf" width="590" height="330" '
                  'flashvars="m=video&file=http://%s%s&title=%s">'
                  % (host, host, MP4_PATH, title))
    else:
        address = "http://%s%s" % (host, LIVE_PLAYLIST_PATH if stream == "live" else "/video/demo.webm")
        player = ('<object type="application/x-shockwave-flash" '
                  'data="http://%s/player/player.swf" width="590" height="330">'
                  '<param name="flashvars" value="file=%s&title=%s">'
                  "</object>" % (host, address, title))
    lines = [
        "<!DOCTYPE html>",
        '<html lang="ru">',
        "<head>",
        '<meta charset="utf-8">',
        "<title>%s — смотреть онлайн</title>" % title,
        "</head>",
        "<body>",
        "<h1>%s</h1>" % title,
        '<div class="player">',
        player,
        "</div>",
        "<p>Прямой эфир телеканала «%s» бесплатно и без регистрации.</p>" % title,
        '<p><a href="%s">Вернуться к списку каналов</a></p>'
        % catalogue_url(host, channel_id // CHANNELS_PER_PAGE),
        "</body>",
        "</html>",
    ]
    return join_lines(lines)


@functools.lru_cache(maxsize=None)
def thumb_pictures():
    names = sorted(n for n in os.listdir(THUMB_DIR) if n.endswith(".jpg"))
    pictures = []
    for name in names:
        with open(os.path.join(THUMB_DIR, name), "rb") as f:
            pictures.append(f.read())
    if not pictures:
        raise RuntimeError("no thumbnails in " + THUMB_DIR)
    return tuple(pictures)


def parse_index(text, limit):
    """A canonical decimal below limit ("0", "17"; not "017", "+1", " 1"), else None."""
    if not text.isascii() or not text.isdigit() or (len(text) > 1 and text[0] == "0"):
        return None
    value = int(text)
    return value if value < limit else None


# ---------------------------------------------------------------------------
# Responses


class Response:
    """What to send for one request: status, headers and where the body comes from."""

    def __init__(self, status, content_type="text/html; charset=utf-8", body=b""):
        self.status = status
        self.content_type = content_type
        self.body = body            # bytes, unless body_file or body_size is set
        self.body_file = None
        self.body_size = None
        self.location = None
        self.delay = 0.0
        self.stall_after = None
        self.reset_after = None
        self.headers = []           # further (name, value) pairs
        self.log_fields = {}        # noted in the request's log entry

    def length(self):
        if self.body_size is not None:
            return self.body_size
        if self.body_file is not None:
            return os.path.getsize(self.body_file)
        return len(self.body)

    def chunks(self):
        if self.body_size is not None:
            line = b"filler bytes for a large download, nothing to see here.....\r\n"
            block = line * (CHUNK // len(line) + 1)
            left = self.body_size
            while left > 0:
                piece = block[:min(left, len(block))]
                left -= len(piece)
                yield piece
        elif self.body_file is not None:
            with open(self.body_file, "rb") as f:
                while True:
                    piece = f.read(CHUNK)
                    if not piece:
                        return
                    yield piece
        else:
            view = memoryview(self.body)
            for start in range(0, len(view), CHUNK):
                yield view[start:start + CHUNK]


def status_response(status):
    try:
        phrase = HTTPStatus(status).phrase
    except ValueError:
        phrase = ""
    return Response(status, body=(STATUS_BODY_FORMAT % (status, phrase)).encode("utf-8"))


def bodyless_status(status):
    return status < 200 or status in (204, 304)


# ---------------------------------------------------------------------------
# Overrides


OVERRIDE_FIELDS = {
    "url": str, "prefix": str, "status": int, "body_b64": str, "body_file": str,
    "body_size": int, "content_type": str, "delay": (int, float),
    "stall_after": int, "reset_after": int, "redirect": str, "times": int,
}


def is_seconds(value):
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and 0 <= value <= MAX_DELAY)


def check_override(fields):
    """Returns an error text, or None when the override can be applied."""
    if not isinstance(fields, dict):
        return "an override is a JSON object"
    for key, value in fields.items():
        kind = OVERRIDE_FIELDS.get(key)
        if kind is None:
            return "unknown field %r" % key
        if isinstance(value, bool) or not isinstance(value, kind):
            return "field %r has the wrong type" % key
    if ("url" in fields) == ("prefix" in fields):
        return "give exactly one of 'url' and 'prefix'"
    if sum(k in fields for k in ("body_b64", "body_file", "body_size", "redirect")) > 1:
        return "give at most one of 'body_b64', 'body_file', 'body_size', 'redirect'"
    if "stall_after" in fields and "reset_after" in fields:
        return "give at most one of 'stall_after' and 'reset_after'"
    if "status" in fields and not 200 <= fields["status"] <= 599:
        return "status must lie in 200..599"
    for key in ("body_size", "stall_after", "reset_after"):
        if fields.get(key, 0) < 0:
            return "%r must not be negative" % key
    if not is_seconds(fields.get("delay", 0)):
        return "'delay' must be a number of seconds, at most %g" % MAX_DELAY
    if fields.get("times", 1) < 1:
        return "'times' must be at least 1"
    if "body_b64" in fields:
        try:
            base64.b64decode(fields["body_b64"], validate=True)
        except ValueError:
            return "'body_b64' is not base64"
    if "body_file" in fields and not os.path.isfile(fields["body_file"]):
        return "no file %r" % fields["body_file"]
    return None


def apply_override(fields, normal):
    """The response an override makes of the site's normal one."""
    if "redirect" in fields:
        response = status_response(fields.get("status", 302))
        response.location = fields["redirect"]
    elif "body_b64" in fields or "body_file" in fields or "body_size" in fields:
        response = Response(fields.get("status", 200), "application/octet-stream")
        if "body_b64" in fields:
            response.body = base64.b64decode(fields["body_b64"])
        elif "body_file" in fields:
            response.body_file = fields["body_file"]
        else:
            response.body_size = fields["body_size"]
    elif "status" in fields and not 200 <= fields["status"] < 300:
        # A failure status without a body of its own would look odd with a
        # catalogue page in it; real servers send a short error page.
        response = status_response(fields["status"])
    else:
        response = normal
        if "status" in fields:
            response.status = fields["status"]
    if "content_type" in fields:
        response.content_type = fields["content_type"]
    response.delay = float(fields.get("delay", 0))
    response.stall_after = fields.get("stall_after")
    response.reset_after = fields.get("reset_after")
    return response


# ---------------------------------------------------------------------------
# Server


class FixtureServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def __init__(self, port, host, quiet, media_cache=None):
        self.site_host = host.lower()
        self.quiet = quiet
        self.media = media.Media(media_cache)
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.overrides = []         # newest last; each a dict of fields
        self.delay_all = 0.0
        self.log = []
        self.connections = 0
        super().__init__(("127.0.0.1", port), Handler)
        self.port = self.server_address[1]
        thumb_pictures()

    def server_bind(self):
        # The stock bind looks the address up in DNS for a name nobody reads.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def next_connection_id(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def known_hosts(self):
        hosts = {self.site_host, thumb_host(self.site_host)}
        for name in ("127.0.0.1", "localhost"):
            hosts.add("%s:%d" % (name, self.port))
        return hosts

    def take_override(self, url):
        """The newest override matching url, used up once when it has 'times'."""
        with self.lock:
            for index in range(len(self.overrides) - 1, -1, -1):
                fields = self.overrides[index]
                if fields.get("url") == url or (
                        "prefix" in fields and url.startswith(fields["prefix"])):
                    if "times" in fields:
                        fields["times"] -= 1
                        if fields["times"] == 0:
                            del self.overrides[index]
                    return dict(fields)
            return None

    def record(self, entry, **changes):
        with self.lock:
            entry.update(changes)

    def normal_response(self, path, query):
        host = self.site_host
        if path == "/ru/tv,channels" and query.startswith("page="):
            page = parse_index(query[len("page="):], PAGE_COUNT)
            if page is not None:
                return Response(200, body=catalogue_page(host, page))
        elif path.startswith("/ru/tv/channel-") and not query:
            channel = parse_index(path[len("/ru/tv/channel-"):], CHANNEL_COUNT)
            if channel is not None:
                return Response(200, body=channel_page(host, channel))
        elif path.startswith("/thumbs/") and path.endswith(".jpg") and not query:
            channel = parse_index(path[len("/thumbs/"):-len(".jpg")], CHANNEL_COUNT)
            if channel is not None:
                pictures = thumb_pictures()
                return Response(200, "image/jpeg", pictures[channel % len(pictures)])
        elif path == "/video/demo.webm" and os.path.isfile(DEMO_VIDEO):
            response = Response(200, "video/webm")
            response.body_file = DEMO_VIDEO
            return response
        elif path in (LIVE_PLAYLIST_PATH, RADIO_PLAYLIST_PATH) and not query:
            if not self.media.ready():
                return status_response(503)
            stream = self.media.live if path == LIVE_PLAYLIST_PATH else self.media.radio
            body, first, newest = stream.playlist()
            response = Response(200, media.PLAYLIST_TYPE, body)
            # A live playlist changes every segment; nobody may keep it.
            response.headers.append(("Cache-Control", "no-cache"))
            response.log_fields["playlist"] = [first, newest]
            return response
        elif (path.startswith(LIVE_SEGMENT_PREFIX) or path.startswith(RADIO_SEGMENT_PREFIX)) \
                and path.endswith(".ts") and not query:
            radio = path.startswith(RADIO_SEGMENT_PREFIX)
            prefix = RADIO_SEGMENT_PREFIX if radio else LIVE_SEGMENT_PREFIX
            number = parse_index(path[len(prefix):-len(".ts")], MAX_SEGMENT)
            if number is not None:
                if not self.media.ready():
                    return status_response(503)
                segment = (self.media.radio if radio else self.media.live).segment(number)
                if segment is not None:
                    return Response(200, media.SEGMENT_TYPE, segment)
        elif path == MP4_PATH and not query:
            if not self.media.ready():
                return status_response(503)
            response = Response(200, media.MP4_TYPE)
            response.body_file = self.media.mp4_path()
            return response
        return status_response(404)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FixtureSite/1.0"
    # Idle keep-alive connections are dropped after this long.
    timeout = 120
    # Headers and body go out in separate writes; with Nagle's algorithm the
    # body would wait for the client's delayed ACK on every reused connection.
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        self.connection_id = self.server.next_connection_id()

    def log_message(self, format, *args):
        if not self.server.quiet:
            sys.stderr.write("fixture site: %s\n" % (format % args))

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def do_CONNECT(self):
        self.serve()

    # -- dispatch ----------------------------------------------------------

    def serve(self):
        request_body = self.read_request_body()
        if request_body is None:
            return
        if self.path.startswith(CONTROL_PREFIX):
            self.serve_control(request_body)
        else:
            self.serve_site()

    def read_request_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() not in ("", "identity"):
            self.close_connection = True
            self.send_simple(status_response(411))
            return None
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_REQUEST_BODY:
            self.close_connection = True
            self.send_simple(status_response(400 if length < 0 else 413))
            return None
        return self.rfile.read(length) if length else b""

    def request_url(self):
        """The absolute address asked for; origin form is completed from Host."""
        if self.path.startswith("/"):
            return "http://%s%s" % (self.headers.get("Host", self.server.site_host), self.path)
        return self.path

    def serve_site(self):
        url = self.request_url()
        entry = {"url": url, "method": self.command, "start": time.monotonic(),
                 "end": None, "status": None, "bytes": 0,
                 "peer_port": self.client_address[1], "connection_id": self.connection_id}
        with self.server.lock:
            self.server.log.append(entry)
            delay_all = self.server.delay_all

        if self.command == "CONNECT":
            # No tunnels: the site only ever answers plain HTTP itself.
            response = status_response(405)
            self.close_connection = True
        else:
            normal = self.route(url)
            fields = self.server.take_override(url)
            response = apply_override(fields, normal) if fields else normal
            if response.body_file is not None and not os.path.isfile(response.body_file):
                response = status_response(500)

        if self.server.stopping.wait(delay_all + response.delay):
            self.close_connection = True
            self.server.record(entry, end=time.monotonic())
            return
        try:
            self.send_reply(response, entry)
        except OSError:
            # The client went away; the log keeps what was sent until then.
            self.close_connection = True
        self.server.record(entry, end=time.monotonic())

    def route(self, url):
        try:
            parts = urllib.parse.urlsplit(url)
        except ValueError:
            return status_response(404)
        netloc = parts.netloc.lower()
        if netloc.endswith(":80"):
            netloc = netloc[:-3]
        origin_form = self.path.startswith("/")
        if parts.scheme != "http" or not (origin_form or netloc in self.server.known_hosts()):
            return status_response(404)
        return self.server.normal_response(parts.path, parts.query)

    # -- sending -------------------------------------------------------------

    def send_headers(self, response, length):
        self.send_response(response.status)
        if not bodyless_status(response.status):
            self.send_header("Content-Type", response.content_type)
        self.send_header("Content-Length", str(length))
        if response.location is not None:
            self.send_header("Location", response.location)
        for name, value in response.headers:
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()

    def send_simple(self, response):
        self.send_headers(response, len(response.body))
        self.wfile.write(response.body)

    def send_reply(self, response, entry):
        length = 0 if bodyless_status(response.status) else response.length()
        self.send_headers(response, length)
        self.server.record(entry, status=response.status, **response.log_fields)
        limit = response.stall_after if response.stall_after is not None else response.reset_after
        sent = 0
        for piece in response.chunks() if length else ():
            if limit is not None:
                piece = piece[:limit - sent]
            if piece:
                self.wfile.write(piece)
                sent += len(piece)
                self.server.record(entry, bytes=sent)
            if limit is not None and sent >= limit:
                break
        if response.stall_after is not None:
            self.stall()
        elif response.reset_after is not None:
            self.reset()

    def stall(self):
        """Hangs, sending nothing, until the client goes away or the limit passes."""
        self.close_connection = True
        deadline = time.monotonic() + STALL_LIMIT
        while not self.server.stopping.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                return
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.2))
            if readable:
                try:
                    if not self.connection.recv(CHUNK):
                        return
                except OSError:
                    return

    def reset(self):
        """Drops the connection with a TCP reset instead of an orderly close."""
        self.close_connection = True
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()

    # -- control ---------------------------------------------------------------

    def serve_control(self, request_body):
        action = self.path[len(CONTROL_PREFIX):]
        try:
            fields = json.loads(request_body.decode("utf-8")) if request_body else {}
        except (UnicodeDecodeError, ValueError):
            return self.send_json(400, {"error": "the request body is not JSON"})
        server = self.server
        if action == "log" and self.command == "GET":
            with server.lock:
                log = [dict(e) for e in server.log]
            return self.send_json(200, log)
        if self.command != "POST":
            return self.send_json(404, {"error": "unknown control request"})
        if action == "override":
            error = check_override(fields)
            if error:
                return self.send_json(400, {"error": error})
            with server.lock:
                server.overrides.append(dict(fields))
            return self.send_json(200, {"ok": True})
        if action == "delay_all":
            delay = fields.get("delay") if isinstance(fields, dict) else None
            if not is_seconds(delay):
                return self.send_json(400, {"error": "'delay' must be a number of seconds"})
            with server.lock:
                server.delay_all = float(delay)
            return self.send_json(200, {"ok": True})
        if action == "reset":
            with server.lock:
                server.overrides.clear()
                server.delay_all = 0.0
                server.log.clear()
            return self.send_json(200, {"ok": True})
        return self.send_json(404, {"error": "unknown control request"})

    def send_json(self, status, value):
        response = Response(status, "application/json; charset=utf-8",
                            json.dumps(value, ensure_ascii=False).encode("utf-8"))
        self.send_simple(response)


# ---------------------------------------------------------------------------
# Command line


def write_port_file(path, port):
    """Written whole or not at all, so a reader polling for it never sees half."""
    directory = os.path.dirname(os.path.abspath(path))
    temporary = os.path.join(directory, ".%s.%d.tmp" % (os.path.basename(path), os.getpid()))
    try:
        with open(temporary, "w") as f:
            f.write("%d\n" % port)
        os.replace(temporary, path)
    except OSError:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


class StopSignal(Exception):
    pass


def raise_stop_signal(number, frame):
    raise StopSignal()


def host_argument(text):
    """A host name with an optional port, as it stands in an address."""
    try:
        parts = urllib.parse.urlsplit("http://" + text)
        parts.port
    except ValueError:
        parts = None
    if not parts or not parts.hostname or parts.netloc != text or any(c.isspace() for c in text):
        raise argparse.ArgumentTypeError("not a host name: %r" % text)
    return text


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Sample TV catalogue on loopback.")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--port-file", help="write the port number to this file")
    parser.add_argument("--host", type=host_argument, default=DEFAULT_HOST,
                        help="catalogue host named in the pages (default %(default)s)")
    parser.add_argument("--quiet", action="store_true", help="do not log each request")
    parser.add_argument("--media-cache", metavar="DIR",
                        help="where the live channel and the MP4 are made and kept "
                             "(default %s)" % media.default_cache_root())
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    stop_signals = {signal.SIGTERM, signal.SIGINT}
    # Held back until the port is announced: a stop request that comes early
    # must neither leave a half-written port file nor hit a thread that does
    # not handle it. Threads started meanwhile keep them blocked for good, so
    # they always reach the main thread, which only sleeps.
    signal.pthread_sigmask(signal.SIG_BLOCK, stop_signals)
    for number in stop_signals:
        signal.signal(number, raise_stop_signal)
    try:
        server = FixtureServer(args.port, args.host, args.quiet, args.media_cache)
    except OSError as error:
        print("fixture site: cannot listen on 127.0.0.1:%d: %s" % (args.port, error),
              file=sys.stderr)
        return 1
    # serve_forever runs on its own thread because shutdown() waits for it.
    serving = threading.Thread(target=server.serve_forever, args=(0.1,), name="serve",
                               daemon=True)
    serving.start()
    print("fixture site listening on 127.0.0.1:%d" % server.port, flush=True)
    status = 0
    try:
        if args.port_file:
            write_port_file(args.port_file, server.port)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, stop_signals)
        while True:
            time.sleep(3600)
    except StopSignal:
        pass
    except OSError as error:
        print("fixture site: cannot write the port file: %s" % error, file=sys.stderr)
        status = 1
    for number in stop_signals:
        signal.signal(number, signal.SIG_IGN)
    server.stopping.set()
    server.shutdown()
    server.server_close()
    return status


if __name__ == "__main__":
    sys.exit(main())
