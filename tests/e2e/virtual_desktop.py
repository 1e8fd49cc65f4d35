# SPDX-License-Identifier: GPL-3.0-or-later
"""A virtual desktop for end-to-end tests: Xvfb on a free display with the
openbox window manager, and the program run in it.

    with Desktop() as desk:
        app = desk.start_program(program_dir, cwd, env=site.env())
        window = app.window()
        desk.click(*window.at(10, 345))
        ...
        desk.close(window.id)
        app.wait_exit()

Screens are read back straight from the X server over a connection of the
test's own (ImageMagick's `import`, as PPM, where Xlib is missing); windows
are found with xdotool, closed with wmctrl, read with xwininfo and xprop.
Everything waits by polling with a deadline.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from x_display import XDisplay

BUILD_DIR = os.environ.get("ZIRTA_BUILD_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))
PROGRAM = os.path.join(BUILD_DIR, "zirta-tv")
TITLE = "Зирта TV"

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 800
START_TIMEOUT = 30.0
WAIT_TIMEOUT = 30.0
POLL = 0.05
# Between the keys of one key() call and the notches of one wheel().
INPUT_GAP_MS = 100


class DesktopError(RuntimeError):
    pass


def wait_for(predicate, timeout=WAIT_TIMEOUT, what="a condition"):
    """Polls predicate until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = predicate()
        if last:
            return last
        if time.monotonic() > deadline:
            raise DesktopError("timed out waiting for %s" % what)
        time.sleep(POLL)


class Screen:
    """One screenshot: RGB pixels of the whole screen, or the X server's
    own 32-bit pixels (blue, green, red, pad) when bgrx_stride gives the
    length of their rows."""

    def __init__(self, width, height, data, bgrx_stride=None):
        self.width = width
        self.height = height
        self.data = data
        self._stride = bgrx_stride

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel %d,%d is off the screen" % (x, y))
        if self._stride is not None:
            i = y * self._stride + x * 4
            return (self.data[i + 2], self.data[i + 1], self.data[i])
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, width, height):
        """Every pixel of a rectangle, row by row."""
        return [self.pixel(x + dx, y + dy) for dy in range(height) for dx in range(width)]


def parse_ppm(data):
    # P6 <width> <height> <maxval> then binary RGB; comments are not written
    # by ImageMagick.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise DesktopError("unexpected screenshot format %r" % fields[:4])
    width, height = int(fields[1]), int(fields[2])
    return Screen(width, height, data[pos:pos + width * height * 3])


class Window:
    """A top-level window as the X server sees it."""

    def __init__(self, desktop, window_id, program=None):
        self.desktop = desktop
        self.id = window_id
        self.program = program

    def _ask(self, args):
        try:
            return self.desktop.run(args)
        except DesktopError as e:
            # A window gone because its program died says more through the
            # program's own last words than through X's BadWindow.
            if self.program is not None and self.program.process.poll() is not None:
                raise DesktopError("%s\nthe program exited with %s:\n%s"
                                   % (e, self.program.process.returncode, self.program.log())) from e
            raise

    def client_geometry(self):
        """(x, y, width, height) of the client area on the screen."""
        # Read many times a poll (every pixel a test reads is placed by
        # it): over the test's connection, not through a process.
        connection = self.desktop.connection()
        geometry = connection.client_geometry(self.id) if connection else None
        if geometry is not None:
            return geometry
        out = self._ask(["xwininfo", "-id", str(self.id)])
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":", 1)[1])
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def at(self, x, y):
        """Screen coordinates of a point of the client area."""
        left, top, _, _ = self.client_geometry()
        return left + x, top + y

    def prop(self, name):
        out = self._ask(["xprop", "-id", str(self.id), name])
        return out.split("=", 1)[1].strip() if "=" in out else ""

    # The title and the states are polled while a test waits for them.

    def title(self):
        connection = self.desktop.connection()
        title = connection.title(self.id) if connection else None
        if title is not None:
            return title
        value = self.prop("_NET_WM_NAME")
        if not value.startswith('"'):
            return ""
        # xprop quotes the UTF-8 text and escapes '"' and '\'.
        return value[1:-1].replace('\\"', '"').replace("\\\\", "\\")

    def wait_title(self, title, timeout=WAIT_TIMEOUT):
        try:
            wait_for(lambda: self.title() == title, timeout, "the window title %r" % title)
        except DesktopError as e:
            log = self.program.log()[-4000:] if self.program is not None else ""
            raise DesktopError("%s (it is %r)\nthe program's log ends:\n%s"
                               % (e, self.title(), log)) from e

    def states(self):
        connection = self.desktop.connection()
        states = connection.states(self.id) if connection else None
        if states is not None:
            return states
        return [s.strip() for s in self.prop("_NET_WM_STATE").split(",") if s.strip()]

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's frame."""
        value = self.prop("_NET_FRAME_EXTENTS")
        return tuple(int(v) for v in value.split(",")) if value else (0, 0, 0, 0)

    def exists(self):
        return subprocess.run(["xwininfo", "-id", str(self.id)], env=self.desktop.env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


class Program:
    """The program running on the desktop."""

    def __init__(self, desktop, process, log_path):
        self.desktop = desktop
        self.process = process
        self.log_path = log_path
        self._window = None

    def window(self, timeout=START_TIMEOUT):
        if self._window is None:
            def find():
                if self.process.poll() is not None:
                    raise DesktopError("the program exited with %s before its window appeared:\n%s"
                                       % (self.process.returncode, self.log()))
                return self.desktop.find_window(TITLE, self.process.pid)
            window_id = wait_for(find, timeout, "the program's window")
            self._window = Window(self.desktop, window_id, self)
            # Mapped and placed by the window manager.
            wait_for(lambda: "_NET_WM_STATE_ABOVE" in self._window.states(), timeout,
                     "the window to be kept above")
        return self._window

    def log(self):
        try:
            with open(self.log_path, "r", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def wait_exit(self, timeout=WAIT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise DesktopError("the program did not exit:\n" + self.log())

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Desktop:
    def __init__(self, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        self.width = width
        self.height = height
        self.display = None
        self._xvfb = None
        self._wm = None
        self._scratch = None
        self._programs = []
        self._buses = []
        self._connection = None

    # -- life ------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        for tool in ("Xvfb", "openbox", "xdotool", "wmctrl", "import", "xwininfo", "xprop"):
            if shutil.which(tool) is None:
                raise DesktopError("%s is not installed" % tool)
        self._scratch = tempfile.mkdtemp(prefix="zirta-desktop-")
        read_end, write_end = os.pipe()
        # -displayfd: the server picks a free display and tells us its number.
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + START_TIMEOUT
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self._xvfb.poll() is not None:
                    raise DesktopError("Xvfb did not start")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise DesktopError("Xvfb did not report its display")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        wait_for(self._wm_ready, START_TIMEOUT, "the window manager")

    def _wm_ready(self):
        if self._wm.poll() is not None:
            raise DesktopError("openbox exited with %s" % self._wm.returncode)
        return subprocess.run(["wmctrl", "-m"], env=self.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def stop(self):
        if self._connection:
            self._connection.close()
            self._connection = None
        for program in self._programs:
            program.stop()
        self._programs = []
        for bus in self._buses:
            bus.stop()
        self._buses = []
        for process in (self._wm, self._xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self._wm = self._xvfb = None
        if self._scratch:
            shutil.rmtree(self._scratch, ignore_errors=True)
            self._scratch = None

    def env(self, base=None):
        """The environment for a program on this desktop."""
        environment = dict(os.environ if base is None else base)
        environment["DISPLAY"] = self.display
        environment.pop("WAYLAND_DISPLAY", None)
        # WebKit in a virtual X server: no GPU compositing, and no bubblewrap
        # sandbox when the tests run as root in a container.
        environment["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        environment["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        environment["LIBGL_ALWAYS_SOFTWARE"] = "1"
        environment["NO_AT_BRIDGE"] = "1"
        # No session bus but one a test starts itself (session_bus()): what
        # the program says there never reaches the desktop the tests run on.
        if environment.get("DBUS_SESSION_BUS_ADDRESS") not in [bus.address for bus in self._buses]:
            environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        environment["GTK_THEME"] = "Adwaita"
        runtime = os.path.join(self._scratch, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        environment["XDG_RUNTIME_DIR"] = runtime
        environment["HOME"] = environment.get("HOME") or self._scratch
        return environment

    # -- tools -------------------------------------------------------------------

    def run(self, args, check=True):
        result = subprocess.run(args, env=self.env(), capture_output=True, text=True)
        if check and result.returncode != 0:
            raise DesktopError("%s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def find_window(self, title, pid=None):
        """The id of a visible window with exactly this title, or None."""
        args = ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title]
        result = subprocess.run(args, env=self.env(), capture_output=True, text=True)
        for line in result.stdout.split():
            window_id = int(line)
            if pid is None:
                return window_id
            got = subprocess.run(["xdotool", "getwindowpid", str(window_id)], env=self.env(),
                                 capture_output=True, text=True).stdout.strip()
            if got == str(pid):
                return window_id
        return None

    def connection(self):
        """The test's own connection to this desktop, or None where Xlib
        cannot be loaded (the tools' processes then do its work)."""
        if self._connection is None:
            try:
                self._connection = XDisplay(self.display)
            except OSError:
                self._connection = False
        return self._connection or None

    def screenshot(self):
        connection = self.connection()
        image = connection.screenshot(self.width, self.height) if connection else None
        if image is not None:
            width, height, stride, data = image
            return Screen(width, height, data, bgrx_stride=stride)
        return self.screenshot_by_import()

    def screenshot_by_import(self):
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(),
                              capture_output=True, check=True).stdout
        return parse_ppm(data)

    def save_screenshot(self, path):
        subprocess.run(["import", "-silent", "-window", "root", path], env=self.env(), check=True)

    def wait_pixel(self, x, y, colour, timeout=WAIT_TIMEOUT, tolerance=0):
        """Waits until the screen pixel at x, y has the colour; returns the screen."""
        def check():
            screen = self.screenshot()
            got = screen.pixel(x, y)
            check.last = got
            return screen if close_colour(got, colour, tolerance) else None
        check.last = None
        try:
            return wait_for(check, timeout, "pixel %d,%d to be %r" % (x, y, colour))
        except DesktopError:
            raise DesktopError("pixel %d,%d stayed %r, not %r" % (x, y, check.last, colour))

    # Each xdotool run is a process start and a pause of its own at the end,
    # up to a second on a busy machine: what one action takes is one run,
    # xdotool's commands chained.

    def pointer(self):
        connection = self.connection()
        if connection:
            return connection.pointer()
        shell = dict(line.split("=", 1) for line in self.run(["xdotool", "getmouselocation", "--shell"]).split())
        return int(shell["X"]), int(shell["Y"])

    def _move_to(self, x, y):
        """xdotool's words for a move to x, y that has happened when the
        run goes on. Asked to move the pointer where it already is (a second
        click on the same spot), its --sync was seen to wait until xdotool
        gives up, some 15 s: a pointer in place is not moved."""
        if self.pointer() == (x, y):
            return []
        return ["mousemove", "--sync", str(x), str(y)]

    def move(self, x, y):
        words = self._move_to(x, y)
        if words:
            self.run(["xdotool"] + words)

    def click(self, x, y, button=1):
        self.run(["xdotool"] + self._move_to(x, y) + ["click", str(button)])

    def wheel(self, x, y, notches):
        """Turns the wheel over x, y: positive notches scroll down."""
        if notches == 0:
            return self.move(x, y)
        button = "5" if notches > 0 else "4"
        self.run(["xdotool"] + self._move_to(x, y)
                 + ["click", "--repeat", str(abs(notches)), "--delay", str(INPUT_GAP_MS), button])

    def key(self, *names):
        # As far apart as separate runs were, so a key that opens something
        # finds it open before the next one comes.
        if not names:
            return
        self.run(["xdotool", "key", "--delay", str(INPUT_GAP_MS)] + list(names))

    def close(self, window_id):
        """Asks the window manager to close the window, as the close box does."""
        self.run(["wmctrl", "-i", "-c", hex(window_id)])

    def resize(self, window_id, width, height):
        self.run(["xdotool", "windowsize", "--sync", str(window_id), str(width), str(height)])

    # -- the program ---------------------------------------------------------------

    def session_bus(self):
        """A D-Bus session bus of this desktop's own, stopped with it."""
        bus = SessionBus(self)
        self._buses.append(bus)
        bus.start()
        return bus

    def start_program(self, program, cwd, env=None, accessible=False):
        """Starts the program file with this working directory. Accessible:
        with GTK's bridge to assistive technology, which every other run
        goes without (it needs a session bus: see session_bus())."""
        log_path = os.path.join(self._scratch, "program-%d.log" % len(self._programs))
        environment = self.env(env)
        if accessible:
            environment.pop("NO_AT_BRIDGE", None)
        with open(log_path, "wb") as log:
            process = subprocess.Popen([program], cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT)
        program_run = Program(self, process, log_path)
        self._programs.append(program_run)
        return program_run


class SessionBus:
    """dbus-daemon with the standard session configuration, its services
    (the accessibility bus among them) started on demand on the desktop's
    display. env() adds its address to an environment."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.address = None
        self._process = None
        self._dir = None

    def start(self):
        if shutil.which("dbus-daemon") is None:
            raise DesktopError("dbus-daemon is not installed")
        self._dir = tempfile.mkdtemp(prefix="zirta-bus-")
        read_end, write_end = os.pipe()
        self._process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%d" % write_end,
             "--address=unix:dir=" + self._dir],
            pass_fds=(write_end,), env=self.desktop.env(), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            address = b""
            deadline = time.monotonic() + START_TIMEOUT
            while not address.endswith(b"\n"):
                if time.monotonic() > deadline or self._process.poll() is not None:
                    raise DesktopError("dbus-daemon did not start")
                chunk = os.read(read_end, 256)
                if not chunk:
                    raise DesktopError("dbus-daemon did not report its address")
                address += chunk
        finally:
            os.close(read_end)
        self.address = address.decode().strip()

    def env(self, base=None):
        environment = dict(os.environ if base is None else base)
        environment["DBUS_SESSION_BUS_ADDRESS"] = self.address
        return environment

    def stop(self):
        # The services it started (the accessibility bus and its registry)
        # leave with their bus.
        if self._process is not None and self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process = None
        if self._dir:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None


def gi_python(*namespaces):
    """A Python with GObject introspection for these (name, version) pairs:
    this one, else Debian's, where python3-gi installs; or None."""
    check = "import gi\n" + "".join("gi.require_version(%r, %r)\nfrom gi.repository import %s\n" % (n, v, n)
                                    for n, v in namespaces)
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run(
                [python, "-c", check], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def require_gi_python(packages, *namespaces):
    """gi_python's Python; fails the test when there is none, naming the
    Debian packages that bring one."""
    python = gi_python(*namespaces)
    if python is None:
        raise AssertionError("%s needed (tools/install_deps.sh installs them)" % packages)
    return python


def end_reader_process(process, reader):
    """Ends a helper process whose output a thread of the test reads, and
    that thread."""
    if process.poll() is None:
        process.terminate()
        process.wait(10)
    reader.join(10)
    process.stdout.close()
    process.stderr.close()


def close_colour(got, want, tolerance=0):
    return all(abs(a - b) <= tolerance for a, b in zip(got, want))


def cursor_image(display):
    """What the pointer looks like on that X display, as the XFixes
    extension reports it: (width, height, hot spot, pixels)."""
    connection = XDisplay(display)
    try:
        return connection.cursor_image()
    finally:
        connection.close()
