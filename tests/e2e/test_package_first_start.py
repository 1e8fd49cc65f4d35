# SPDX-License-Identifier: GPL-3.0-or-later
"""The package installed with dpkg into a throw-away root, and the real
program started from its menu entry as a GTK desktop starts it, for a new
user, on a virtual desktop against the loopback fixture site: the start-up
feedback, the window, and the user's directory filled from the package."""
import ctypes
import json
import os
import queue
import re
import select
import subprocess
import threading
import unittest

from debian_package import (DESKTOP_ENTRY, START_PAGE_COLOUR, START_PAGE_POINT, InstalledPackageTest,
                            build_package, desktop_entry, package, remove_package)
from virtual_desktop import (TITLE, WAIT_TIMEOUT, DesktopError, Window, cursor_image,
                             require_gi_python, wait_for)

setUpModule = build_package
tearDownModule = remove_package

# The first catalogue page is held back this long, so the window appears
# well after the start: the desktop's feedback must show meanwhile.
FIRST_PAGE_DELAY = 6


# Starts a desktop entry as a GTK desktop's menu does: a GDK launch context
# gives the program a start-up id, and announces the start, only when the
# entry asks for start-up notification. Reports the program's pid and id on
# the descriptor it is given, then waits for the program and reports its exit
# status; the program's own output goes where this script's does.
MENU_LAUNCHER = r"""
import json, os, sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib
report = os.fdopen(int(sys.argv[2]), "w")
os.set_inheritable(report.fileno(), False)
Gdk.init([])
display = Gdk.Display.get_default()
if display is None:
    sys.exit("no display")
context = display.get_app_launch_context()
started = {}
context.connect("launched", lambda ctx, info, data: started.update(data.unpack()))
pids = []
Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch_uris_as_manager(
    [], context, GLib.SpawnFlags.SEARCH_PATH | GLib.SpawnFlags.DO_NOT_REAP_CHILD,
    None, None, lambda info, pid, *rest: pids.append(pid), None)
display.flush()
print(json.dumps({"pid": pids[0], "startup_id": started.get("startup-notification-id")}), file=report, flush=True)
_, status = os.waitpid(pids[0], 0)
print(json.dumps({"exit": os.waitstatus_to_exitcode(status)}), file=report, flush=True)
"""


class MenuStart:
    """The program started from its menu entry through MENU_LAUNCHER."""

    def __init__(self, desktop, entry, env, log_path):
        self.desktop = desktop
        self.log_path = log_path
        self._lines = queue.Queue()
        python = require_gi_python("python3-gi and gir1.2-gtk-3.0 are", ("Gdk", "3.0"), ("Gio", "2.0"))
        read_end, write_end = os.pipe()
        with open(log_path, "wb") as log:
            self._process = subprocess.Popen([python, "-c", MENU_LAUNCHER, entry, str(write_end)],
                                             env=desktop.env(env), stdin=subprocess.DEVNULL, stdout=log,
                                             stderr=subprocess.STDOUT, pass_fds=(write_end,))
        os.close(write_end)
        threading.Thread(target=self._read, args=(read_end,), daemon=True).start()
        first = self._next("the launch")
        self.pid = first["pid"]
        self.startup_id = first["startup_id"]

    def _read(self, fd):
        with os.fdopen(fd) as reports:
            for line in reports:
                self._lines.put(json.loads(line))
        self._lines.put(None)

    def _next(self, what, timeout=WAIT_TIMEOUT):
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            line = None
        if line is None:
            raise DesktopError("the menu launcher did not report %s:\n%s" % (what, self.log()))
        return line

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def window(self):
        return Window(self.desktop, wait_for(lambda: self.desktop.find_window(TITLE, self.pid),
                                             what="the program's window"))

    def wait_exit(self):
        return self._next("the program's exit")["exit"]

    def stop(self):
        if self._process.poll() is None:
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
            self._process.wait(WAIT_TIMEOUT)


class StartupMessages:
    """The start-up notification messages broadcast on the X root window
    (_NET_STARTUP_INFO), as the desktop's launch feedback reads them."""

    class ClientMessage(ctypes.Structure):
        class Data(ctypes.Union):
            _fields_ = [("b", ctypes.c_ubyte * 20), ("l", ctypes.c_long * 5)]

        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", Data)]

    CLIENT_MESSAGE = 33
    PROPERTY_CHANGE_MASK = 1 << 22

    def __init__(self, display):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise DesktopError("cannot open display %s" % display)
        self.begin = x11.XInternAtom(self.connection, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = x11.XInternAtom(self.connection, b"_NET_STARTUP_INFO", 0)
        x11.XSelectInput(self.connection, x11.XDefaultRootWindow(self.connection), self.PROPERTY_CHANGE_MASK)
        x11.XSync(self.connection, 0)
        self.messages = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def _listen(self):
        fd = self.x11.XConnectionNumber(self.connection)
        event = (ctypes.c_long * 24)()
        partial = {}
        while not self._stop.is_set():
            select.select([fd], [], [], 0.1)
            while self.x11.XPending(self.connection) > 0:
                self.x11.XNextEvent(self.connection, event)
                message = ctypes.cast(event, ctypes.POINTER(self.ClientMessage)).contents
                if message.type != self.CLIENT_MESSAGE or message.message_type not in (self.begin, self.more):
                    continue
                # A message comes in pieces of 20 bytes from its sender's
                # window, the first marked BEGIN, the last holding a zero byte.
                if message.message_type == self.begin:
                    partial[message.window] = b""
                text = partial.get(message.window, b"") + bytes(message.data.b)
                if b"\0" in text:
                    partial.pop(message.window, None)
                    with self._lock:
                        self.messages.append(parse_startup_message(text.split(b"\0")[0].decode("utf-8")))
                else:
                    partial[message.window] = text

    def seen(self):
        with self._lock:
            return list(self.messages)

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        self.x11.XCloseDisplay(self.connection)


def parse_startup_message(text):
    """("new", {"ID": ..., ...}) from 'new: ID="..." NAME=...'."""
    kind, _, rest = text.partition(":")
    fields = {}
    i = 0
    while i < len(rest):
        while i < len(rest) and rest[i] == " ":
            i += 1
        equals = rest.find("=", i)
        if equals < 0:
            break
        key = rest[i:equals]
        i = equals + 1
        value = []
        quoted = False
        while i < len(rest) and (quoted or rest[i] != " "):
            if rest[i] == '"':
                quoted = not quoted
            elif rest[i] == "\\" and i + 1 < len(rest):
                i += 1
                value.append(rest[i])
            else:
                value.append(rest[i])
            i += 1
        fields[key] = "".join(value)
    return kind.strip(), fields


class MenuStartTest(InstalledPackageTest):
    def test_new_users_first_start_from_the_menu(self):
        self.dpkg("--install", package().deb)
        installed = self.system_files()
        self.serve_flash_channel()
        self.site.override(url=self.site.catalogue_url(0), delay=FIRST_PAGE_DELAY)
        # The pointer rests on the bare desktop, where the feedback shows.
        self.desktop.move(2, 2)
        idle_pointer = wait_for(lambda: cursor_image(self.desktop.display), what="the pointer")
        messages = StartupMessages(self.desktop.display)
        self.addCleanup(messages.stop)

        start = MenuStart(self.desktop, os.path.join(self.root, DESKTOP_ENTRY), self.program_env(),
                          os.path.join(self.scratch, "menu-start.log"))
        self.started.append(start)
        self.assertTrue(start.startup_id, "the launch carried no start-up id")

        # Feedback first: the pointer shows the start while there is no window.
        def busy_without_window():
            changed = cursor_image(self.desktop.display)[4] != idle_pointer[4]
            return changed and self.desktop.find_window(TITLE) is None
        wait_for(busy_without_window, what="the desktop's start-up feedback before the window")

        window = start.window()
        # The window ends the start-up: GTK tells the desktop when it maps.
        def removed():
            return [m for m in messages.seen() if m[0] == "remove" and m[1].get("ID") == start.startup_id]
        wait_for(removed, what="the program's start-up 'remove' message")
        kinds = [m[0] for m in messages.seen() if m[1].get("ID") == start.startup_id]
        self.assertEqual(kinds[0], "new", kinds)
        wait_for(lambda: cursor_image(self.desktop.display)[4] == idle_pointer[4],
                 what="the pointer back as it was")
        classes = re.findall(r'"([^"]*)"', window.prop("WM_CLASS"))
        self.assertIn(desktop_entry(os.path.join(self.root, DESKTOP_ENTRY))["StartupWMClass"], classes)

        # A new user's directory, filled from the installed package.
        self.assert_own_files_installed()
        self.wait_file("vexo.txt")
        thumbnails = os.path.join(self.work, "img")
        wait_for(lambda: any(re.fullmatch(r"\d+\.jpg", n) for n in os.listdir(thumbnails)),
                 what="a thumbnail in the user's directory")
        self.wait_client_pixel(window, START_PAGE_POINT, START_PAGE_COLOUR)
        self.play_first_channel(window)

        self.desktop.close(window.id)
        self.assertEqual(start.wait_exit(), 0, start.log())
        self.assertEqual(self.system_files(), installed, "the program wrote into its installation")


if __name__ == "__main__":
    unittest.main()
