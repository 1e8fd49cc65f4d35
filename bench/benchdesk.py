# SPDX-License-Identifier: GPL-3.0-or-later
"""What the desktop benchmarks share: their result lines, polling, the
processes of a program and what /proc says of them, a look at one window
through the X probe, and a session of a virtual desktop, the fixture site
and the program and floor windows started on it.

Every figure is read from the screen, the site's request log or /proc;
nothing is taken from the program's own word.

The virtual desktop, the fixture site and the window's layout are the
end-to-end tests' own modules (tests/e2e), which bench/run.sh puts on
PYTHONPATH.
"""

import os
import shutil
import subprocess
import tempfile
import time

from fixture import FixtureSite, site_module
from layout import BUTTON_PLACES, CATEGORY_PAGES, page_html, title_link_box, write_pictures
from virtual_desktop import Desktop, Program
from x_display import XDisplay

POLL = 0.002            # between two looks at the screen
START_TIMEOUT = 30.0
WAIT_TIMEOUT = 30.0
SETTLE = 1.0            # a picture unchanged this long is taken as final

MEDIA = site_module().media
# What a video's frame may differ from its palette colour after lossy coding
# and colour conversion (the palettes lie twice this far apart).
TOLERANCE = 24
# The browser area in client coordinates, as the player page fills it: the
# player's 590 x 330 video at the top-left of a view at (5, 8).
BROWSER_LEFT, BROWSER_TOP, BROWSER_WIDTH, BROWSER_HEIGHT = 5, 8, 590, 330
# Where the browser area is looked at: a band across its middle, clear of the
# video's controls along the bottom, read in one grab.
SAMPLE_BOX = (BROWSER_LEFT + 100, BROWSER_TOP + 110, 300, 60)
SAMPLE_STEP = 997       # every this many pixels of the band: about 18 of them


class BenchError(RuntimeError):
    pass


def result(name, **values):
    print("RESULT %s %s" % (name, " ".join("%s=%.9g" % kv for kv in sorted(values.items()))),
          flush=True)


def poll(predicate, timeout, what, interval=POLL):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value is not None and value is not False:
            return value
        if time.monotonic() > deadline:
            raise BenchError("timed out waiting for " + what)
        time.sleep(interval)


# --------------------------------------------------------------------------
# Processes


def status_kib(pid, field):
    """A field of /proc/PID/status in KiB (or a count), 0 when gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    """Every process started under pid (WebKit's web and network processes)."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces.
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def tree(pid):
    return [pid] + descendants(pid)


def command_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    # utime and stime are fields 14 and 15 of stat, 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def open_files(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return 0


def wakeups(pid):
    """Times the process's threads have gone to sleep and been woken so far:
    the voluntary context switches of every thread."""
    total = 0
    try:
        for thread in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/status" % (pid, thread)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
    except OSError:
        pass
    return total


def peak_memory(pid):
    """(the process's own peak, the peak of it and all its descendants summed)."""
    own = status_kib(pid, "VmHWM")
    return own, own + sum(status_kib(child, "VmHWM") for child in descendants(pid))


# --------------------------------------------------------------------------
# The screen


def distinct_pixels(raw):
    return len({raw[i:i + 4] for i in range(0, len(raw), 4)})


def close(colour, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


class Screen:
    """Looks at one top-level window of a process through the X probe."""

    def __init__(self, probe, pid):
        self.probe = probe
        self.pid = pid
        self.window = None

    def find(self):
        if self.window is None:
            self.window = self.probe.find_client(self.pid)
        return self.window

    def grab(self, box):
        # The origin is asked every time: the program moves its window once
        # the frame is known, to centre the frame.
        x, y = self.probe.origin(self.window)
        bx, by, w, h = box
        return self.probe.grab_raw(x + bx, y + by, w, h)

    def point(self, x, y):
        ox, oy = self.probe.origin(self.window)
        return ox + x, oy + y

    def title(self):
        return self.probe.title(self.window) or ""

    def samples(self):
        """Colours (r, g, b) of the sample points across the browser area."""
        raw = self.grab(SAMPLE_BOX)
        return [(raw[i + 2], raw[i + 1], raw[i]) for i in range(0, len(raw), SAMPLE_STEP * 4)]

    def shows(self, colours, tolerance=TOLERANCE):
        """True when most sample points show one of these colours (a moving
        bar crosses the videos' frames)."""
        samples = self.samples()
        hits = sum(1 for c in samples if any(close(c, want, tolerance) for want in colours))
        return hits * 4 >= len(samples) * 3

    def settle(self, box, what, detailed=False):
        """Waits until the rectangle stays unchanged for SETTLE; returns it.
        Detailed: a rectangle of one or two colours (a view still blank while
        its page loads) does not count as settled."""
        last, since = None, time.monotonic()
        deadline = since + WAIT_TIMEOUT
        while True:
            now = time.monotonic()
            current = self.grab(box)
            if current != last:
                last, since = current, now
            elif now - since >= SETTLE and (not detailed or distinct_pixels(current) > 2):
                return current
            if now > deadline:
                raise BenchError("%s never settled" % what)
            time.sleep(POLL * 5)


# --------------------------------------------------------------------------
# A session


# Home page and category pages each in a colour of its own, no video's.
HOME_COLOUR = CATEGORY_PAGES[0][3]
# The program's notice for a channel without a player: #141414 with grey text.
NOTICE_COLOUR = (0x14, 0x14, 0x14)
# The player's video box before its first frame.
VIDEO_BOX_COLOUR = (0, 0, 0)


class Session:
    """A virtual desktop (larger than the tests' so that the program's window
    and a floor window sit side by side), the fixture site and an X probe."""

    def __init__(self, program_build, floor_program=None, width=1920, height=1080):
        self.program_build = os.path.abspath(program_build)
        self.floor_program = floor_program and os.path.abspath(floor_program)
        self.width = width
        self.height = height
        self.processes = []

    def __enter__(self):
        self.scratch = tempfile.mkdtemp(prefix="zirta-bench-")
        self.desk = Desktop(self.width, self.height)
        self.desk.start()
        self.site = FixtureSite()
        self.site.start()
        self.probe = XDisplay(self.desk.display)
        return self

    def __exit__(self, *exc):
        for process in self.processes:
            process.stop()
        self.probe.close()
        self.site.stop()
        self.desk.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False

    def spawn(self, argv, cwd, env=None, stdin=subprocess.DEVNULL):
        log_path = os.path.join(self.scratch, "log-%d.txt" % time.monotonic_ns())
        with open(log_path, "wb") as log:
            process = subprocess.Popen(argv, cwd=cwd, env=self.desk.env(env), stdin=stdin, stdout=log,
                                       stderr=subprocess.STDOUT)
        program = Program(self.desk, process, log_path)
        self.processes.append(program)
        return program

    def program_directory(self, name):
        """A directory holding the program (the Release build's), the ten
        category pages in colours of their own, the tests' pictures and the
        player script: the program's and the working directory at once."""
        directory = os.path.join(self.scratch, name)
        os.makedirs(directory, exist_ok=True)
        for entry in ("zirta-tv", "js000000.js"):
            shutil.copy2(os.path.join(self.program_build, entry), directory)
        for _, page, _, colour in CATEGORY_PAGES:
            with open(os.path.join(directory, page), "w", encoding="utf-8") as f:
                f.write(page_html(colour))
        write_pictures(directory)
        return directory

    def start_program(self, directory):
        """The program in a directory of program_directory(); its window's
        screen once it shows the home page and its start-up thumbnail run is
        over."""
        self.site.reset()
        since = len(self.site.log())
        process = self.spawn([os.path.join(directory, "zirta-tv")], directory, self.site.env())
        screen = Screen(self.probe, process.process.pid)
        poll(screen.find, START_TIMEOUT, "the program's window", 0.05)
        poll(lambda: screen.shows([HOME_COLOUR], 0), WAIT_TIMEOUT, "the home page", 0.05)
        prefix = self.site.thumb_prefix()
        poll(lambda: (lambda t: len(t) >= 21 and all(e["end"] for e in t))(
            [e for e in self.site.log()[since:] if e["url"].startswith(prefix)]),
            WAIT_TIMEOUT, "the start-up thumbnail run", 0.05)
        return process, screen

    def start_floor(self):
        """The floor window (bench/bare_window.cpp --follow), moved to the
        screen's top-left corner, clear of the program's centred window;
        (process, screen)."""
        process = self.spawn([self.floor_program, "--follow"], self.scratch, self.site.env(),
                             stdin=subprocess.PIPE)
        screen = Screen(self.probe, process.process.pid)
        window = poll(screen.find, START_TIMEOUT, "the floor window", 0.05)
        self.desk.run(["xdotool", "windowmove", "--sync", str(window), "0", "0"])
        return process, screen

    def click(self, screen, x, y):
        self.probe.move(*screen.point(x, y))
        self.probe.click()

    def click_title(self, screen, row):
        x, y, _, h = title_link_box(row)
        self.click(screen, x + 5, y + h // 2)

    def click_button(self, screen, number):
        x, y = BUTTON_PLACES[number]
        self.click(screen, x + 35, y + 12)

    def park_pointer(self):
        # Hover colours would change what the screen shows. Not straight
        # after a click: a link or button acts on the release only while the
        # pointer is still on it when the toolkit gets to the release.
        self.probe.move(self.width - 1, self.height - 1)


def follow(process, address):
    """Tells the floor window to load an address."""
    process.process.stdin.write((address + "\n").encode("utf-8"))
    process.process.stdin.flush()
