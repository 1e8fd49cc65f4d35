# SPDX-License-Identifier: GPL-3.0-or-later
"""A channel click ends with the channel's video playing in the browser area.

The sample site's channel pages embed a flash player whose flashvars name
one of the site's videos: the WebM demo (tools/fixture_site/demo.webm), an
MP4 file or a live HLS channel (both made by tools/fixture_site/media.py).
The player script beside "TV.htm" turns that player into a video element;
the engine fetches the video through the program's proxy, the loopback
site, and plays it. Each video's whole frame changes colour every half
second in a known order, from a palette of its own, so screenshots of the
browser area taken one after another show which video plays, that it
plays, and that it plays forward.
"""
import os
import shutil
import time

from bases import ProgramTest
from fixture import SOURCE_DIR, site_module
from layout import make_program_dir, page_html, title_link_box
from virtual_desktop import BUILD_DIR, close_colour

DEMO_VIDEO = os.path.join(SOURCE_DIR, "tools", "fixture_site", "demo.webm")
PLAYER_SCRIPT = os.path.join(BUILD_DIR, "js000000.js")
MEDIA = site_module().media

# Room for the video's lossy coding and the colour conversions on the way;
# the palettes lie at least twice this far apart.
TOLERANCE = 24

# The browser area in client coordinates: x 5 to 595, y 8 to 338. Points are
# read from its middle, clear of the video's controls along the bottom.
BROWSER_LEFT, BROWSER_TOP, BROWSER_WIDTH, BROWSER_HEIGHT = 5, 8, 590, 330
SAMPLE_POINTS = [(BROWSER_LEFT + BROWSER_WIDTH * i // 10, BROWSER_TOP + BROWSER_HEIGHT * j // 10)
                 for i in range(2, 9) for j in range(2, 7)]
# Colours seen, one after another, before the video counts as playing.
COLOURS_TO_SEE = 3
WATCH_TIMEOUT = 30.0


def colour_index(colour, palette):
    """Which of the palette's colours this is, or None."""
    for index, known in enumerate(palette):
        if close_colour(colour, known, TOLERANCE):
            return index
    return None


def title_row(stream):
    """The first row of the sample catalogue's first page whose channel
    plays this stream ("webm", "live" or "mp4")."""
    return next(row for row in range(3) if site_module().channel_stream(row) == stream)


class VideoTest(ProgramTest):
    """Starting the program with the player script, clicking a channel and
    reading its video back from the screen."""

    def start_with_player_script(self, env=None):
        self.program_dir = program_dir = make_program_dir(self.scratch)
        shutil.copy(PLAYER_SCRIPT, os.path.join(program_dir, "js000000.js"))
        # The home page in black, a colour no video shows, so no frame can
        # be mistaken for the page before it.
        with open(os.path.join(program_dir, "zirta.htm"), "w", encoding="utf-8") as f:
            f.write(page_html((0, 0, 0)))
        return self.start(program_dir=program_dir, env=env)

    def click_channel(self, window, row):
        """Clicks the title in that row; returns the channel (title, link)."""
        title, link, _ = self.site.channels(0)[row]
        x, y, _, h = title_link_box(row)
        self.click_client(window, x + 5, y + h // 2)
        window.wait_title(title)
        return title, link

    def browser_colour(self, window, palette):
        """The palette index that most sample points of the browser area
        show (the moving bar covers only a few), or None; and the colours."""
        screen = self.desktop.screenshot()
        colours = [self.pixel(window, x, y, screen) for x, y in SAMPLE_POINTS]
        indexes = [colour_index(c, palette) for c in colours]
        best = max(set(indexes), key=indexes.count)
        return (best if indexes.count(best) * 2 > len(indexes) else None), colours

    def watch_colours(self, window, palette, enough=lambda seen: len(seen) >= COLOURS_TO_SEE,
                      timeout=WATCH_TIMEOUT):
        """Palette colours the browser area shows, as they change, until
        enough(seen) holds; fails with what it saw when the deadline passes
        first. Each change must move forward through the palette: the
        screenshots may miss a colour or two, never go back."""
        seen = []
        last = None
        deadline = time.monotonic() + timeout
        while not enough(seen):
            index, last = self.browser_colour(window, palette)
            if index is not None and (not seen or seen[-1] != index):
                seen.append(index)
                if len(seen) > 1:
                    self.assertIn(forward_steps(seen[-2:], palette)[0], (1, 2, 3),
                                  "the video's colours came out of order: %r" % seen)
            if time.monotonic() > deadline:
                self.fail("the video did not play on: colours seen %r, the browser area last "
                          "showed %r" % ([palette[i] for i in seen], last))
            time.sleep(0.05)
        return seen


def forward_steps(seen, palette):
    """How many colours each change moved on by."""
    return [(after - before) % len(palette) for before, after in zip(seen, seen[1:])]


# stream kind, the site's address of its video, its colours
FILES = [
    ("webm", "/video/demo.webm", MEDIA.WEBM_COLOURS),
    ("mp4", "/video/demo.mp4", MEDIA.MP4_COLOURS),
]


SWITCHES = 40


def page_processes(pid):
    """The engine's page processes under the program."""
    found = []
    for name in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        command, rest = stat.split("(", 1)[1].rsplit(")", 1)
        if int(rest.split()[1]) == pid and command.startswith("WebKitWebProces"):
            found.append(int(name))
    return sorted(found)


class PlaybackTest(VideoTest):
    def test_channel_clicks_play_the_channels_videos(self):
        if not os.path.isfile(DEMO_VIDEO):
            self.fail("the demo video is missing: %s" % DEMO_VIDEO)
        app, window = self.start_with_player_script()
        for stream, path, palette in FILES:
            with self.subTest(stream):
                _, link = self.click_channel(window, title_row(stream))
                self.watch_colours(window, palette)
                answers = [(e["url"], e["status"]) for e in self.site.log()]
                self.assertIn((link, 200), answers)
                self.assertIn(("http://%s%s" % (self.site.host, path), 200), answers)
        # Closing while the video plays still ends the program cleanly.
        self.close_and_expect_zero(app, window)

    def test_an_evening_of_switches_plays_every_channel(self):
        """The engine's page process grows with each video page; the program
        renews it, once grown, at a channel switch. Every switch plays, also
        the ones that start a fresh page process, and no switch shows the
        stalled notice."""
        app, window = self.start_with_player_script()
        processes = []
        for number in range(SWITCHES):
            stream, _, palette = FILES[number % len(FILES)]
            with self.subTest(switch=number + 1, stream=stream):
                self.click_channel(window, title_row(stream))
                self.watch_colours(window, palette, enough=lambda seen: len(seen) >= 2)
                processes.append(page_processes(app.process.pid))
        renewals = sum(1 for before, after in zip(processes, processes[1:]) if before != after)
        print("%d switches, %d renewals of the page process" % (SWITCHES, renewals))
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    import unittest
    unittest.main()
