# SPDX-License-Identifier: GPL-3.0-or-later
"""The fixture site's own video: a live HLS channel and an MP4 file.

Both are made with ffmpeg the first time the site is asked for them, into a
cache directory outside the source tree, and reused while the recipe and the
ffmpeg build stay the same. Each frame is one solid colour that changes every
half second in a known order (a white bar moves across as well), so a
screenshot tells which stream plays and how far it got. The two palettes
differ from each other and from the WebM demo's, so a test also knows which
of the three it is looking at.

The live channel loops an 8 s clip cut into 2 s MPEG-TS segments. Segment N
of the endless stream is clip segment N % 4 with its clock moved on by whole
clips (PTS, DTS, PCR and continuity counters rewritten), so the stream never
jumps back in time and a player sees one continuous broadcast. Which segments
the playlist lists follows wall time, as on a real live server: a player
that reloads it gets new segments every 2 s.

Standard library only, like the rest of the site; ffmpeg is run as a program.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# Solid frame colours, each shown for half a second, in this order. Each
# channel value is 20, 120 or 240, and any two colours of the three palettes
# lie at least 48 apart in some channel: twice the tolerance the tests allow
# for lossy coding, so a colour on the screen names its stream.
LIVE_COLOURS = [
    (120, 20, 20), (20, 120, 20), (20, 20, 120), (120, 120, 20),
    (120, 20, 120), (20, 120, 120), (240, 20, 120), (20, 120, 240),
]
MP4_COLOURS = [
    (240, 120, 120), (120, 240, 120), (120, 120, 240), (240, 240, 120),
    (240, 120, 240), (120, 240, 240), (120, 20, 240), (20, 240, 120),
]
# The WebM demo's (tools/fixture_site/make_demo_video.sh paints them), for
# telling the three apart.
WEBM_COLOURS = [
    (220, 40, 40), (40, 200, 40), (40, 60, 220), (230, 210, 40),
    (200, 40, 200), (40, 200, 200), (240, 140, 0), (128, 128, 128),
]
COLOUR_SECONDS = 0.5
WIDTH, HEIGHT, FPS = 320, 180, 30

# The AAC encoder puts one frame of silence before the sound; the sound is
# that much shorter, so the coded audio lasts exactly as long as the picture
# and the loop neither overlaps nor leaves a gap.
AUDIO_RATE = 48000
AAC_PRIMING = 1024

SEGMENT_SECONDS = 2
# Two rounds of the palette; 8 s also holds a whole number of AAC frames at
# 48 kHz (375), so the sound loops with the picture.
CLIP_SECONDS = 8
CLIP_SEGMENTS = CLIP_SECONDS // SEGMENT_SECONDS
# Segments a playlist lists. A player starts about three from the newest.
WINDOW = 6
MP4_SECONDS = 16
# Sound alone is cut at an AAC frame (1024 samples), so a radio segment
# lasts up to one frame more or less than its 2 s; four still make 8 s.
RADIO_TONE = 660
RADIO_SLACK = 1024 / AUDIO_RATE + 0.001

PLAYLIST_TYPE = "application/vnd.apple.mpegurl"
SEGMENT_TYPE = "video/mp2t"
MP4_TYPE = "video/mp4"

# Bump when the files change in a way the ffmpeg arguments do not show.
RECIPE_VERSION = "1"
PARTIAL_PREFIX = ".partial-"

TS_PACKET = 188
TS_SYNC = 0x47
CLOCK = 90000                   # PTS, DTS and PCR base count at 90 kHz
CLOCK_WRAP = 1 << 33
# PES streams without the optional header that carries PTS and DTS.
PES_WITHOUT_HEADER = {0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF}


class MediaError(RuntimeError):
    pass


# ---------------------------------------------------------------------------
# Making the files


def picture(colours, seconds):
    """An ffmpeg filter graph: the colours in turn, looped to seconds, with
    a white bar crossing the frame."""
    parts = []
    for index, (r, g, b) in enumerate(colours):
        parts.append("color=c=0x%02x%02x%02x:s=%dx%d:r=%d:d=%g[c%d]"
                     % (r, g, b, WIDTH, HEIGHT, FPS, COLOUR_SECONDS, index))
    inputs = "".join("[c%d]" % i for i in range(len(colours)))
    round_frames = int(len(colours) * COLOUR_SECONDS * FPS)
    rounds = int(seconds * FPS) // round_frames
    # The bar crosses the frame once a second; overlay works out its place
    # frame by frame, where drawbox would fix it at the first.
    return ";".join(parts) + (
        ";%sconcat=n=%d,loop=loop=%d:size=%d[colours];"
        "color=c=white:s=12x%d:r=%d[bar];"
        "[colours][bar]overlay=x='mod(t*%d,%d)':y=0:shortest=1[v];"
        "sine=frequency=440:sample_rate=%d,atrim=end_sample=%d[a]"
        % (inputs, len(colours), rounds - 1, round_frames, HEIGHT, FPS, WIDTH, WIDTH,
           AUDIO_RATE, seconds * AUDIO_RATE - AAC_PRIMING))


# H.264 Main with a key frame every half second (a player may join the live
# stream at any segment), no scene-cut key frames, so segments cut at exact
# 2 s marks, and the colour matrix written down: small frames are decoded as
# BT.601 anyway, but nobody has to guess.
VIDEO_CODING = [
    "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-pix_fmt", "yuv420p",
    "-g", str(int(FPS * COLOUR_SECONDS)), "-keyint_min", str(int(FPS * COLOUR_SECONDS)),
    "-sc_threshold", "0", "-b:v", "300k",
    "-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m",
    "-color_range", "tv",
]
AUDIO_CODING = ["-c:a", "aac", "-b:a", "64k", "-ac", "1"]


def recipes():
    """The ffmpeg arguments that make each product in the current
    directory: the live clip's segments and playlist, the radio's and the
    MP4."""
    live = (["-filter_complex", picture(LIVE_COLOURS, CLIP_SECONDS), "-map", "[v]", "-map", "[a]"]
            + VIDEO_CODING + AUDIO_CODING
            + ["-f", "hls", "-hls_time", str(SEGMENT_SECONDS), "-hls_list_size", "0",
               "-hls_segment_filename", "clip%d.ts", "clip.m3u8"])
    mp4 = (["-filter_complex", picture(MP4_COLOURS, MP4_SECONDS), "-map", "[v]", "-map", "[a]"]
           + VIDEO_CODING + AUDIO_CODING + ["-movflags", "+faststart", "demo.mp4"])
    # The radio: sound alone, a tone of its own, looped like the live clip.
    radio = (["-filter_complex", "sine=frequency=%d:sample_rate=%d,atrim=end_sample=%d[a]"
              % (RADIO_TONE, AUDIO_RATE, CLIP_SECONDS * AUDIO_RATE - AAC_PRIMING), "-map", "[a]"]
             + AUDIO_CODING
             + ["-f", "hls", "-hls_time", str(SEGMENT_SECONDS), "-hls_list_size", "0",
                "-hls_segment_filename", "radio%d.ts", "radio.m3u8"])
    return [live, mp4, radio]


def ffmpeg_identity(ffmpeg):
    """What ffmpeg says of its build and libraries: new libraries may code
    differently, so they make a new cache entry."""
    try:
        result = subprocess.run([ffmpeg, "-hide_banner", "-version"], capture_output=True,
                                timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise MediaError("cannot run %s: %s" % (ffmpeg, error))
    return result.stdout


def default_cache_root():
    """$XDG_CACHE_HOME (or ~/.cache)/zirta-fixture-site; the system's
    temporary directory when there is no home."""
    base = os.environ.get("XDG_CACHE_HOME")
    if not base or not os.path.isabs(base):
        home = os.path.expanduser("~")
        base = os.path.join(home, ".cache") if os.path.isabs(home) else None
    if base is None:
        return os.path.join(tempfile.gettempdir(), "zirta-fixture-site-%d" % os.getuid())
    return os.path.join(base, "zirta-fixture-site")


def remove_abandoned(cache_root):
    """Half-made copies of processes killed while making them: making takes
    seconds, so one this old is nobody's any more."""
    for name in os.listdir(cache_root):
        path = os.path.join(cache_root, name)
        try:
            if name.startswith(PARTIAL_PREFIX) and time.time() - os.stat(path).st_mtime > 600:
                shutil.rmtree(path, ignore_errors=True)
        except OSError:
            pass


def make_files(cache_root, ffmpeg=None):
    """The directory holding the made files, made now unless a whole one is
    already there. Several processes may race: each makes its own copy under
    a temporary name and renames it into place; the first rename wins and
    the others use the winner's."""
    ffmpeg = ffmpeg or shutil.which("ffmpeg")
    if not ffmpeg:
        raise MediaError("ffmpeg is not installed (Debian package ffmpeg)")
    steps = recipes()
    key = hashlib.sha256()
    key.update(RECIPE_VERSION.encode())
    key.update(ffmpeg_identity(ffmpeg))
    for recipe in steps:
        key.update(b"\0".join(a.encode() for a in recipe) + b"\1")
    target = os.path.join(cache_root, "media-" + key.hexdigest()[:24])
    if os.path.isdir(target):
        return target
    os.makedirs(cache_root, exist_ok=True)
    remove_abandoned(cache_root)
    partial = tempfile.mkdtemp(prefix=PARTIAL_PREFIX, dir=cache_root)
    try:
        for recipe in steps:
            # Two threads: a test that waits for these shares the machine
            # with the program it drives.
            args = [ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                    "-threads", "2"] + recipe
            try:
                result = subprocess.run(args, cwd=partial, capture_output=True, timeout=120)
            except subprocess.TimeoutExpired:
                raise MediaError("ffmpeg took too long")
            if result.returncode != 0:
                raise MediaError("ffmpeg failed: %s" % result.stderr.decode("utf-8", "replace"))
        read_clip(partial)               # refuse a clip the live stream cannot loop
        read_clip(partial, "radio", RADIO_SLACK)
        os.chmod(partial, 0o755)
        try:
            os.rename(partial, target)
        except OSError:
            if not os.path.isdir(target):
                raise
    finally:
        shutil.rmtree(partial, ignore_errors=True)
    return target


# ---------------------------------------------------------------------------
# The live stream


class ClipSegment:
    """One segment of the clip, parsed once, with the places of everything
    that moves when it is shown again later in the stream."""

    def __init__(self, data):
        if not data or len(data) % TS_PACKET:
            raise MediaError("a segment is not whole MPEG-TS packets")
        self.data = bytes(data)
        self.pcrs = []          # offsets of 6-byte PCR fields
        self.stamps = []        # offsets of 5-byte PTS or DTS fields
        self.counters = []      # (offset of the header byte with the counter, pid)
        self.payload_packets = {}   # pid -> packets carrying payload
        psi = {0x0000, 0x0011}
        for start in range(0, len(data), TS_PACKET):
            packet = data[start:start + TS_PACKET]
            if packet[0] != TS_SYNC:
                raise MediaError("lost MPEG-TS sync at byte %d" % start)
            pid = ((packet[1] & 0x1F) << 8) | packet[2]
            unit_start = bool(packet[1] & 0x40)
            control = (packet[3] >> 4) & 3
            payload = 4
            if control & 2:
                length = packet[4]
                if length and packet[5] & 0x10 and length >= 7:
                    self.pcrs.append(start + 6)
                payload = 5 + length
            if not control & 1:
                continue
            self.counters.append((start + 3, pid))
            self.payload_packets[pid] = self.payload_packets.get(pid, 0) + 1
            if not unit_start or payload >= TS_PACKET:
                continue
            body = packet[payload:]
            if pid == 0 and len(body) > 1:
                psi.update(program_map_pids(body))
            if pid in psi or body[:3] != b"\0\0\1" or len(body) < 9:
                continue
            if body[3] in PES_WITHOUT_HEADER:
                continue
            flags = body[7] >> 6
            if flags & 2 and len(body) >= 14:
                self.stamps.append(start + payload + 9)
            if flags == 3 and len(body) >= 19:
                self.stamps.append(start + payload + 14)

    def shifted(self, ticks, counter_base):
        """The segment with every clock moved on by ticks (90 kHz) and each
        pid's continuity counter continued from counter_base[pid]."""
        out = bytearray(self.data)
        for at in self.stamps:
            write_stamp(out, at, (read_stamp(out, at) + ticks) % CLOCK_WRAP)
        for at in self.pcrs:
            base = (out[at] << 25) | (out[at + 1] << 17) | (out[at + 2] << 9) | (out[at + 3] << 1) \
                | (out[at + 4] >> 7)
            base = (base + ticks) % CLOCK_WRAP
            out[at] = base >> 25 & 0xFF
            out[at + 1] = base >> 17 & 0xFF
            out[at + 2] = base >> 9 & 0xFF
            out[at + 3] = base >> 1 & 0xFF
            out[at + 4] = (base & 1) << 7 | (out[at + 4] & 0x7F)
        seen = {}
        for at, pid in self.counters:
            count = seen.get(pid, 0)
            out[at] = (out[at] & 0xF0) | ((counter_base.get(pid, 0) + count) & 0x0F)
            seen[pid] = count + 1
        return bytes(out)


def program_map_pids(section):
    """The program map pids a PAT section names."""
    pointer = section[0]
    table = section[1 + pointer:]
    if len(table) < 8 or table[0] != 0x00:
        return set()
    length = ((table[1] & 0x0F) << 8) | table[2]
    entries = table[8:3 + length - 4]       # without the CRC
    pids = set()
    for i in range(0, len(entries) - 3, 4):
        program = (entries[i] << 8) | entries[i + 1]
        if program != 0:
            pids.add(((entries[i + 2] & 0x1F) << 8) | entries[i + 3])
    return pids


def read_stamp(data, at):
    return (((data[at] >> 1) & 7) << 30) | (data[at + 1] << 22) | ((data[at + 2] >> 1) << 15) \
        | (data[at + 3] << 7) | (data[at + 4] >> 1)


def write_stamp(data, at, value):
    data[at] = (data[at] & 0xF0) | ((value >> 29) & 0x0E) | 1
    data[at + 1] = (value >> 22) & 0xFF
    data[at + 2] = ((value >> 14) & 0xFE) | 1
    data[at + 3] = (value >> 7) & 0xFF
    data[at + 4] = ((value << 1) & 0xFE) | 1


def read_clip(directory, name="clip", slack=0.01):
    """The clip's segments, checked to be the 2 s each the stream assumes."""
    with open(os.path.join(directory, name + ".m3u8")) as f:
        playlist = f.read()
    durations = [float(d) for d in re.findall(r"#EXTINF:([0-9.]+)", playlist)]
    names = [line for line in playlist.splitlines() if line and not line.startswith("#")]
    if len(names) != CLIP_SEGMENTS or any(abs(d - SEGMENT_SECONDS) > slack for d in durations):
        raise MediaError("ffmpeg cut the clip into %r, not %d segments of %d s"
                         % (durations, CLIP_SEGMENTS, SEGMENT_SECONDS))
    segments = []
    for name in names:
        with open(os.path.join(directory, name), "rb") as f:
            segments.append(ClipSegment(f.read()))
    return segments


class LiveStream:
    """The endless broadcast: which segments exist now, and their bytes."""

    def __init__(self, segments, started=None):
        self.segments = segments
        # The stream has been on the air for a whole window when the site
        # starts, so the first playlist already lists WINDOW segments.
        self.started = (time.monotonic() if started is None else started) \
            - WINDOW * SEGMENT_SECONDS
        totals = {}
        for segment in segments:
            for pid, count in segment.payload_packets.items():
                totals[pid] = totals.get(pid, 0) + count
        self.clip_packets = totals
        self.lock = threading.Lock()
        self.cache = {}

    def newest(self, now=None):
        """The number of the newest segment whose 2 s have passed."""
        now = time.monotonic() if now is None else now
        return int((now - self.started) // SEGMENT_SECONDS) - 1

    def playlist(self, now=None):
        """(playlist bytes, first and newest segment listed)."""
        newest = self.newest(now)
        first = newest - WINDOW + 1
        lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:%d" % SEGMENT_SECONDS,
                 "#EXT-X-MEDIA-SEQUENCE:%d" % first]
        for number in range(first, newest + 1):
            lines += ["#EXTINF:%.3f," % SEGMENT_SECONDS, "seg%d.ts" % number]
        return ("\n".join(lines) + "\n").encode("ascii"), first, newest

    def segment(self, number):
        """Segment number of the stream, or None when it is not on the air
        yet (a moment's grace for a client whose clock reads ahead)."""
        if number < 0 or number > self.newest() + 1:
            return None
        with self.lock:
            data = self.cache.get(number)
        if data is None:
            rounds, index = divmod(number, len(self.segments))
            base = {}
            for pid, total in self.clip_packets.items():
                before = sum(s.payload_packets.get(pid, 0) for s in self.segments[:index])
                base[pid] = rounds * total + before
            data = self.segments[index].shifted(rounds * CLIP_SECONDS * CLOCK, base)
            with self.lock:
                # A few recent segments are enough: players move forward.
                if len(self.cache) >= 2 * WINDOW:
                    self.cache.pop(min(self.cache))
                self.cache[number] = data
        return data


class Media:
    """Made on first use, once per site process; every thread that asks in
    the meantime waits for the same result."""

    def __init__(self, cache_root=None):
        self.cache_root = cache_root or default_cache_root()
        self.lock = threading.Lock()
        self.directory = None
        self.live = None
        self.radio = None
        self.error = None

    def ready(self):
        """True once the files are there; False (and self.error) when they
        cannot be made."""
        with self.lock:
            if self.directory is None and self.error is None:
                try:
                    directory = make_files(self.cache_root)
                    self.live = LiveStream(read_clip(directory))
                    self.radio = LiveStream(read_clip(directory, "radio", RADIO_SLACK))
                    self.directory = directory
                except (OSError, MediaError) as error:
                    self.error = str(error)
                    sys.stderr.write("fixture site: no video streams: %s\n" % self.error)
            return self.directory is not None

    def mp4_path(self):
        return os.path.join(self.directory, "demo.mp4")
