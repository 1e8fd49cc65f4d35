#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A long evening: 200 channel switches (the live HLS channel, the MP4 and
channels whose page holds no player, which get the program's notice, in
turn) and two trips through all 152 catalogue pages, forward and back,
between them. What the program and its web processes hold is read from
/proc: resident memory after every switch, and open files and threads with
the window idle on its home page, after the warm-up (the first 10
switches) and at the end.

    python3 bench/evening_bench.py --program-dir DIR [--switches 200]

The figure is the program against itself in the same run: its level after
the warm-up is the floor. Then, as the engine's own figure, a bare window
(bench/bare_window.cpp --follow) is sent through the same 200 switches with
the player pages the program wrote (each kind's, as a file: address with the
program's fragment), measured the same way.
"""

import argparse
import os
import shutil
import statistics
import sys
import time
import urllib.parse

from benchdesk import (HOME_COLOUR, MEDIA, NOTICE_COLOUR, TOLERANCE, WAIT_TIMEOUT, BenchError, Session,
                       command_name, follow, open_files, poll, result, status_kib, tree)
from layout import NEXT, PREV

WARM_UP = 10
PAGES = 152
HOME_BUTTON = 106
IDLE = 3.0              # on the home page before files and threads are counted
AFTER_SWITCH = 1.0      # playing (or showing the notice) before memory is read
# What the site answers for a channel whose page holds no player.
NO_PLAYER_PAGE = ("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Канал</title></head>"
                  "<body><h1>Канал</h1><p>Трансляция временно недоступна.</p></body></html>").encode("utf-8")
# (kind, title row on every page: channel ID % 3 is 1 for the live channel
# and 2 for the MP4, and 21 channels a page keep the rows in step; row 0,
# the WebM channel, is given the page without a player). Rows 0 to 2 are the
# ones on the screen with the strip at its top.
TURNS = [("live", 1), ("mp4", 2), ("notice", 0)]


def role(pid, program):
    if pid == program:
        return "program"
    name = command_name(pid)
    return "web" if name.startswith("WebKitWeb") else "network" if name.startswith("WebKitNetwork") else "other"


class Evening(Session):
    def __init__(self, args):
        super().__init__(args.program_dir, args.bare_window)
        self.switches = args.switches
        self.page = 0

    def measure(self, pid):
        """Resident KiB, open files and threads of each process of the tree,
        summed by role."""
        out = {}
        for member in tree(pid):
            kind = role(member, pid)
            for name, value in (("rss_kib", status_kib(member, "VmRSS")), ("files", open_files(member)),
                                ("threads", status_kib(member, "Threads")), ("processes", 1)):
                out[kind + "_" + name] = out.get(kind + "_" + name, 0) + value
                out["all_" + name] = out.get("all_" + name, 0) + value
        return out

    def switch(self, screen, number):
        """Clicks the turn's title; False when its video or notice did not
        show within WAIT_TIMEOUT (what the browser area showed goes to
        standard error)."""
        kind, row = TURNS[number % len(TURNS)]
        channel = self.page * 21 + row
        if kind == "notice":
            self.site.override(url=self.site.channel_url(channel), body=NO_PLAYER_PAGE,
                               content_type="text/html; charset=utf-8", times=1)
        colours = {"live": MEDIA.LIVE_COLOURS, "mp4": MEDIA.MP4_COLOURS}.get(kind, [NOTICE_COLOUR])
        tolerance = 4 if kind == "notice" else TOLERANCE
        self.click_title(screen, row)
        try:
            poll(lambda: screen.shows(colours, tolerance), WAIT_TIMEOUT, "", 0.01)
            if kind not in self.pages:
                self.keep_page(kind, channel)
            return True
        except BenchError:
            sys.stderr.write("switch %d (%s, channel %d) showed nothing within %g s; the browser area shows %r, "
                             "the title is %r\n" % (number + 1, kind, channel, WAIT_TIMEOUT, screen.samples()[:6],
                                                    screen.title()))
            return False

    def keep_page(self, kind, channel):
        """The player page the program wrote for this kind, for the bare
        window, with the fragment the program gives it."""
        floor_dir = os.path.join(self.scratch, "floor")
        os.makedirs(floor_dir, exist_ok=True)
        shutil.copy2(os.path.join(self.directory, "js000000.js"), floor_dir)
        path = os.path.join(floor_dir, kind + ".htm")
        shutil.copy2(os.path.join(self.directory, "TV.htm"), path)
        self.pages[kind] = "file://%s#page=%s" % (urllib.parse.quote(path),
                                                 urllib.parse.quote(self.site.channel_url(channel), safe=""))

    def floor_evening(self):
        """The same switches in the bare window; its web processes' resident
        memory after each."""
        process, screen = self.start_floor()
        samples = []
        for number in range(self.switches):
            kind, _ = TURNS[number % len(TURNS)]
            colours = {"live": MEDIA.LIVE_COLOURS, "mp4": MEDIA.MP4_COLOURS}.get(kind, [NOTICE_COLOUR])
            follow(process, self.pages[kind])
            try:
                poll(lambda: screen.shows(colours, 4 if kind == "notice" else TOLERANCE), WAIT_TIMEOUT, "", 0.01)
            except BenchError:
                sys.stderr.write("bare window: switch %d (%s) showed nothing\n" % (number + 1, kind))
            time.sleep(AFTER_SWITCH)
            pid = process.process.pid
            samples.append(sum(status_kib(m, "VmRSS") for m in tree(pid) if role(m, pid) == "web"))
        process.process.stdin.close()
        return samples

    def turn_page(self, screen, forward):
        target = self.page + (1 if forward else -1)
        since = len(self.site.log())
        self.click(screen, *(NEXT if forward else PREV))
        catalogue = self.site.catalogue_url(target)
        thumbs = {self.site.thumb_url(target * 21 + row) for row in range(21)}

        def arrived():
            log = self.site.log()[since:]
            done = {e["url"] for e in log if e["url"] in thumbs and e["end"]}
            return any(e["url"] == catalogue and e["end"] for e in log) and done == thumbs
        poll(arrived, WAIT_TIMEOUT, "catalogue page %d and its thumbnails" % target, 0.01)
        self.page = target

    def idle_counts(self, screen, pid):
        self.click_button(screen, HOME_BUTTON)
        poll(lambda: screen.shows([HOME_COLOUR], 0), WAIT_TIMEOUT, "the home page", 0.01)
        # A link button acts on the release with the pointer still on it.
        self.park_pointer()
        time.sleep(IDLE)
        return self.measure(pid)

    def run(self):
        directory = self.directory = self.program_directory("program")
        self.pages = {}
        program, screen = self.start_program(directory)
        pid = program.process.pid
        start = self.measure(pid)
        moves = [True] * (PAGES - 1) + [False] * (PAGES - 1)
        samples = []
        warm = None
        began = time.monotonic()
        failed = 0
        for number in range(self.switches):
            if number == WARM_UP:
                warm = self.idle_counts(screen, pid)
            if not self.switch(screen, number):
                failed += 1
            time.sleep(AFTER_SWITCH)
            sample = self.measure(pid)
            samples.append(sample)
            result("evening_switch", switch=number + 1, page=self.page, **sample)
            # Two page turns after each switch past the warm-up, until both
            # trips are over.
            if number >= WARM_UP:
                for _ in range(2):
                    if moves:
                        self.turn_page(screen, moves.pop(0))
        end = self.idle_counts(screen, pid)
        after = samples[WARM_UP:WARM_UP + 10]
        last = samples[-10:]
        summary = {"switches": self.switches, "failed_switches": failed, "page_turns": 2 * (PAGES - 1) - len(moves),
                   "minutes": (time.monotonic() - began) / 60}
        for key in ("all_rss_kib", "program_rss_kib", "web_rss_kib", "network_rss_kib"):
            summary["first10_" + key] = statistics.median(s.get(key, 0) for s in after)
            summary["last10_" + key] = statistics.median(s.get(key, 0) for s in last)
            summary["peak_" + key] = max(s.get(key, 0) for s in samples[WARM_UP:])
        summary.update({"start_" + k: v for k, v in start.items()})
        summary.update({"warm_" + k: v for k, v in warm.items()})
        summary.update({"end_" + k: v for k, v in end.items()})
        self.desk.close(screen.window)
        program.wait_exit()
        floor = self.floor_evening()
        summary["bare_first10_web_rss_kib"] = statistics.median(floor[WARM_UP:WARM_UP + 10])
        summary["bare_last10_web_rss_kib"] = statistics.median(floor[-10:])
        result("evening", **summary)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program-dir", required=True, help="the built program's directory")
    parser.add_argument("--bare-window", required=True, help="the bare window program")
    parser.add_argument("--switches", type=int, default=200)
    args = parser.parse_args()
    with Evening(args) as session:
        session.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
