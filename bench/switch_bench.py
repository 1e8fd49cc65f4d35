#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Channel switches: from the click on a title to the channel's player page
shown and to its video's first frame painted, against the same engine doing
the same work in a bare window (bench/bare_window.cpp --follow) with the
same player page, the same stream and the same loopback site.

    python3 bench/switch_bench.py --program-dir DIR --bare-window FILE [--runs N]

One round, for each of the program and the floor in turn (which goes first
alternates from round to round), from a still page:
  1. the live HLS channel: click (floor: load its player page) until the
     page shows, then until the first frame of the stream's palette;
  2. the MP4 channel the same way, while the live channel still plays;
  3. back to a still page (the program's home page, the floor's blank one).
The program's page counts as shown once its title is the channel's and the
browser area shows the player's black video box or a frame. The floor for
that is `curl` fetching the channel page through the site plus the floor
window's own load until its page shows.

The floor window loads the player page as a file: address; the program
serves its own under the zirta: scheme (see bench/README.md).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import urllib.parse

from benchdesk import (HOME_COLOUR, MEDIA, VIDEO_BOX_COLOUR, WAIT_TIMEOUT, BenchError, Session,
                       follow, poll, result)

# (name, title row on page 0, palette)
KINDS = [("live", 1, MEDIA.LIVE_COLOURS), ("mp4", 2, MEDIA.MP4_COLOURS)]
BLANK_COLOUR = (255, 255, 255)
HOME_BUTTON = 106
CURLS = 3


class Switches(Session):
    def __init__(self, args):
        super().__init__(args.program_dir, args.bare_window)
        self.rounds = args.runs

    # -- the two sides ---------------------------------------------------------

    def stream_request(self, kind, since):
        """The first request for the kind's stream in the site's log since
        index since, or None."""
        path = "/live/index.m3u8" if kind == "live" else "/video/demo.mp4"
        for entry in self.site.log()[since:]:
            if entry["url"].endswith(path):
                return entry
        return None

    def watch(self, screen, palette, start, title=None):
        """Polls the screen from start: seconds to the page shown (the title,
        when given, and the video box or a frame) and to the first frame."""
        page = frame = titled = None
        deadline = start + WAIT_TIMEOUT
        while frame is None:
            now = time.monotonic()
            if now > deadline:
                raise BenchError("no frame of the stream within %g s" % WAIT_TIMEOUT)
            if title is not None and titled is None and screen.title() == title:
                titled = now
            if screen.shows(palette):
                frame = now
            elif page is None and screen.shows([VIDEO_BOX_COLOUR], 6):
                page = now
            time.sleep(0.002)
        page = page or frame
        if title is not None:
            titled = titled or poll(lambda: time.monotonic() if screen.title() == title else None,
                                    WAIT_TIMEOUT, "the window title %r" % title)
            page = max(page, titled)
        return page - start, frame - start

    def program_round(self, screen):
        out = {}
        for kind, row, palette in KINDS:
            title = self.site.channels(0)[row][0]
            since = len(self.site.log())
            start = time.monotonic()
            self.click_title(screen, row)
            shown, frame = self.watch(screen, palette, start, title)
            log = self.site.log()[since:]
            page = next(e for e in log if e["url"] == self.site.channel_url(row))
            stream = self.stream_request(kind, since)
            out[kind] = {"shown_s": shown, "frame_s": frame,
                         "to_page_request_s": page["start"] - start,
                         "page_request_s": page["end"] - page["start"],
                         "to_stream_request_s": stream["start"] - start}
        self.click_button(screen, HOME_BUTTON)
        poll(lambda: screen.shows([HOME_COLOUR], 0), WAIT_TIMEOUT, "the home page")
        return out

    def floor_round(self, process, screen, pages):
        out = {}
        for kind, _, palette in KINDS:
            since = len(self.site.log())
            start = time.monotonic()
            follow(process, pages[kind])
            shown, frame = self.watch(screen, palette, start)
            stream = self.stream_request(kind, since)
            out[kind] = {"shown_s": shown, "frame_s": frame, "to_stream_request_s": stream["start"] - start}
        follow(process, "about:blank")
        poll(lambda: screen.shows([BLANK_COLOUR], 0), WAIT_TIMEOUT, "the blank page")
        return out

    def curl(self, row):
        """Seconds for curl to fetch the channel page through the site."""
        start = time.monotonic()
        subprocess.run(["curl", "-s", "-o", os.devnull, "-x", self.site.proxy_url, self.site.channel_url(row)],
                       check=True, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        return time.monotonic() - start

    # -- the session -------------------------------------------------------------

    def player_pages(self, screen, directory):
        """One switch of each kind in the program, not counted: it writes
        the player pages the floor window then loads, as file: addresses
        with the fragment the program gives them."""
        floor_dir = os.path.join(self.scratch, "floor")
        os.makedirs(floor_dir, exist_ok=True)
        shutil.copy2(os.path.join(directory, "js000000.js"), floor_dir)
        pages = {}
        for kind, row, palette in KINDS:
            self.click_title(screen, row)
            poll(lambda: screen.shows(palette), WAIT_TIMEOUT, "the %s channel's video" % kind)
            path = os.path.join(floor_dir, kind + ".htm")
            shutil.copy2(os.path.join(directory, "TV.htm"), path)
            channel = self.site.channel_url(row)
            pages[kind] = "file://%s#page=%s" % (urllib.parse.quote(path), urllib.parse.quote(channel, safe=""))
        self.click_button(screen, HOME_BUTTON)
        poll(lambda: screen.shows([HOME_COLOUR], 0), WAIT_TIMEOUT, "the home page")
        return pages

    def run(self):
        directory = self.program_directory("program")
        program, screen = self.start_program(directory)
        floor, floor_screen = self.start_floor()
        self.park_pointer()
        pages = self.player_pages(screen, directory)
        # A warm-up round of the floor, not counted either.
        self.floor_round(floor, floor_screen, pages)
        for number in range(1, self.rounds + 1):
            if number % 2:
                mine, bare = self.program_round(screen), self.floor_round(floor, floor_screen, pages)
            else:
                bare, mine = self.floor_round(floor, floor_screen, pages), self.program_round(screen)
            self.park_pointer()
            for kind, row, _ in KINDS:
                curl = min(self.curl(row) for _ in range(CURLS))
                result("switch_" + kind, run=number, curl_s=curl,
                       **{"program_" + k: v for k, v in mine[kind].items()},
                       **{"bare_" + k: v for k, v in bare[kind].items()})
        floor.process.stdin.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program-dir", required=True, help="the built program's directory")
    parser.add_argument("--bare-window", required=True, help="the bare window program")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with Switches(args) as session:
        session.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
