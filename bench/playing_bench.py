#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Playing costs what the engine costs: the processor time of the program and
its web processes while a 720p HLS stream plays for 30 s, against a bare
window (bench/bare_window.cpp --follow) playing the same stream in a page
that holds nothing but the video element the player script makes.

    python3 bench/playing_bench.py --program-dir DIR --bare-window FILE
                                   --data-dir DIR [--runs N]

The stream is made once with ffmpeg into DATA-DIR/hd (45 s of moving test
pattern, 1280 x 720 at 30 frames a second, H.264 at about 2.5 Mbit/s and AAC,
in 2 s MPEG-TS segments under a playlist that ends) and served by the
fixture site through overrides, as a channel's stream. One run plays it in
the program (a click on the channel's title) and in the floor window, in
turn; each measures, from 3 s after the first frame, 30 s of user and system
time of every process of the tree, and how often their threads were woken.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import time

from benchdesk import (HOME_COLOUR, WAIT_TIMEOUT, Session, command_name, cpu_seconds, follow, poll, result,
                       tree, wakeups)

WIDTH, HEIGHT, FPS = 1280, 720, 30
SECONDS = 45
SEGMENT_SECONDS = 2
SETTLE = 3.0
MEASURE = 30.0
ROW = 1                 # the title row whose channel plays the stream
HOME_BUTTON = 106
BLANK_COLOUR = (255, 255, 255)
RECIPE = ["-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=%d:duration=%d" % (WIDTH, HEIGHT, FPS, SECONDS),
          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d" % SECONDS,
          "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-pix_fmt", "yuv420p",
          "-b:v", "2500k", "-maxrate", "2500k", "-bufsize", "5000k",
          "-g", str(FPS * SEGMENT_SECONDS), "-keyint_min", str(FPS * SEGMENT_SECONDS), "-sc_threshold", "0",
          "-c:a", "aac", "-b:a", "96k", "-ac", "2",
          "-f", "hls", "-hls_time", str(SEGMENT_SECONDS), "-hls_list_size", "0", "-hls_playlist_type", "vod",
          "-hls_segment_filename", "seg%d.ts", "index.m3u8"]


def make_stream(data_dir):
    """The stream's directory, made now unless the same recipe made it."""
    directory = os.path.join(data_dir, "hd")
    stamp = hashlib.sha256("\0".join(RECIPE).encode()).hexdigest()
    stamp_path = os.path.join(directory, "recipe")
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return directory
    os.makedirs(directory, exist_ok=True)
    for name in os.listdir(directory):
        os.remove(os.path.join(directory, name))
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-threads", "2"] + RECIPE,
                   cwd=directory, check=True, timeout=600)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return directory


def floor_page(path, stream):
    """The video element as the player script makes it, and nothing else."""
    with open(path, "w") as f:
        f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;padding:0}</style>"
                "</head><body><video controls autoplay muted playsinline style=\"display:block;"
                "box-sizing:border-box;width:590px;height:330px;background:#000\" src=\"%s\"></video>"
                "</body></html>\n" % stream)


class Playing(Session):
    def __init__(self, args):
        super().__init__(args.program_dir, args.bare_window)
        self.runs = args.runs
        self.stream_dir = make_stream(args.data_dir)

    def serve_stream(self):
        """The stream under http://HOST/hd/, and the channel of title row ROW
        on page 0 playing it."""
        host = self.site.host
        stream = "http://%s/hd/index.m3u8" % host
        self.site.override(url=stream, body_file=os.path.join(self.stream_dir, "index.m3u8"),
                           content_type="application/vnd.apple.mpegurl")
        for name in os.listdir(self.stream_dir):
            if name.endswith(".ts"):
                self.site.override(url="http://%s/hd/%s" % (host, name), body_file=os.path.join(self.stream_dir, name),
                                   content_type="video/mp2t")
        title = self.site.channels(0)[ROW][0]
        page = ('<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>%s</title></head><body>'
                '<object type="application/x-shockwave-flash" data="http://%s/player/player.swf" width="590" '
                'height="330"><param name="flashvars" value="file=%s&title=%s"></object></body></html>'
                % (title, host, stream, title))
        self.site.override(url=self.site.channel_url(ROW), body=page.encode("utf-8"),
                           content_type="text/html; charset=utf-8")
        return stream

    def playing(self, screen):
        """True once the browser area shows the moving test pattern."""
        samples = screen.samples()
        return len(set(samples)) >= 4 and not screen.shows([HOME_COLOUR, BLANK_COLOUR, (0, 0, 0)], 8)

    def measure(self, pid, screen, start):
        """From the first frame on, SETTLE s later, MEASURE s of processor
        time and wake-ups of the tree, by role."""
        poll(lambda: self.playing(screen), WAIT_TIMEOUT, "the 720p stream playing", 0.01)
        first = time.monotonic() - start
        time.sleep(SETTLE)
        members = tree(pid)
        before = {m: (cpu_seconds(m), wakeups(m)) for m in members}
        began = time.monotonic()
        time.sleep(MEASURE)
        elapsed = time.monotonic() - began
        out = {"first_frame_s": first, "elapsed_s": elapsed}
        for m in members:
            kind = "main" if m == pid else "web" if "WebKitWeb" in command_name(m) else \
                "network" if "WebKitNetwork" in command_name(m) else "other"
            cpu = cpu_seconds(m) - before[m][0]
            woken = wakeups(m) - before[m][1]
            for key, value in (("cpu_s", cpu), ("wakeups", woken)):
                out[kind + "_" + key] = out.get(kind + "_" + key, 0) + value
                out["all_" + key] = out.get("all_" + key, 0) + value
        if not self.playing(screen):
            raise RuntimeError("the stream stopped playing before the measurement ended")
        return out

    def run(self):
        directory = self.program_directory("program")
        program, screen = self.start_program(directory)
        stream = self.serve_stream()
        floor, floor_screen = self.start_floor()
        page = os.path.join(self.scratch, "video.htm")
        floor_page(page, stream)
        self.park_pointer()
        for number in range(1, self.runs + 1):
            sides = ["program", "floor"] if number % 2 else ["floor", "program"]
            out = {}
            for side in sides:
                if side == "program":
                    start = time.monotonic()
                    self.click_title(screen, ROW)
                    poll(lambda: screen.title() == self.site.channels(0)[ROW][0], WAIT_TIMEOUT, "the title", 0.01)
                    self.park_pointer()
                    out.update({"program_" + k: v for k, v in
                                self.measure(program.process.pid, screen, start).items()})
                    self.click_button(screen, HOME_BUTTON)
                    poll(lambda: screen.shows([HOME_COLOUR], 0), WAIT_TIMEOUT, "the home page", 0.05)
                    self.park_pointer()
                else:
                    start = time.monotonic()
                    follow(floor, "file://" + page)
                    out.update({"bare_" + k: v for k, v in
                                self.measure(floor.process.pid, floor_screen, start).items()})
                    follow(floor, "about:blank")
                    poll(lambda: floor_screen.shows([BLANK_COLOUR], 0), WAIT_TIMEOUT, "the blank page", 0.05)
                time.sleep(1.0)
            result("playing", run=number, **out)
        floor.process.stdin.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program-dir", required=True, help="the built program's directory")
    parser.add_argument("--bare-window", required=True, help="the bare window program")
    parser.add_argument("--data-dir", required=True, help="where the 720p stream is made and kept")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    with Playing(args) as session:
        session.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
