# SPDX-License-Identifier: GPL-3.0-or-later
"""The screensaver stays off exactly while a video plays.

The program asks the desktop's idle inhibitor (org.freedesktop.ScreenSaver
on the session bus) to hold the screensaver off while a video plays in the
browser, and gives the inhibition back when the video ends, when another
page is shown and when the program ends. The test gives the program a
session bus of its own with a small fake of that service on it (this file,
run with --fake-screensaver, on Debian's python3-gi), which writes down
every Inhibit and UnInhibit.

The sample site's first channel plays the short WebM demo (some seconds,
then it ends); its whole frame is one colour of a known palette at any
time, so screenshots show that it plays.
"""
import json
import os
import shutil
import subprocess
import sys
import threading
import unittest

from bases import ProgramTest
from fixture import site_module
from layout import BUTTON_PLACES, CATEGORY_PAGES, make_program_dir, page_html, write_pictures
from virtual_desktop import BUILD_DIR, close_colour, end_reader_process, require_gi_python, wait_for

PLAYER_SCRIPT = os.path.join(BUILD_DIR, "js000000.js")
APPLICATION = "Зирта TV"
VIDEO_POINTS = [(5 + 590 * i // 6, 8 + 330 * j // 5) for i in range(1, 6) for j in range(1, 4)]
VIDEO_TOLERANCE = 24
HOSTILE_DONE = (0, 200, 0)

# A category page whose script (a file beside it: no inline script runs in
# the program's pages) tries to hold the screensaver off without playing
# anything: by the program's message handler, and by made-up media events
# on a video that never plays. Green once it has tried.
HOSTILE_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;background:rgb(90,90,90)}</style></head><body>
<video id="v" muted></video>
<script src="hostile.js"></script></body></html>
"""
HOSTILE_SCRIPT = """for (let i = 0; i < 50; ++i) {
  try { window.webkit.messageHandlers.zirtaPlayback.postMessage({frame: 'page' + i, playing: true}); } catch (e) {}
  try { webkit.messageHandlers.zirtaPlayback.postMessage(true); } catch (e) {}
}
const v = document.getElementById('v');
for (const type of ['play', 'playing']) {
  v.dispatchEvent(new Event(type));
  window.dispatchEvent(new Event(type));
}
document.body.style.background = 'rgb(0,200,0)';
"""


class FakeScreenSaver:
    """The fake service in a process of its own; records() are what it
    has written down so far, in order."""

    def __init__(self, python, bus):
        self._records = []
        self._lock = threading.Lock()
        self._process = subprocess.Popen(
            [python, os.path.abspath(__file__), "--fake-screensaver", bus.address],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(lambda: self._ready(), what="the fake screensaver on the bus")

    def _ready(self):
        if self._process.poll() is not None:
            raise AssertionError("the fake screensaver exited: %s" % self._process.stderr.read())
        return any(r["call"] == "ready" for r in self.records())

    def _read(self):
        for line in self._process.stdout:
            with self._lock:
                self._records.append(json.loads(line))

    def records(self, *calls):
        with self._lock:
            return [r for r in self._records if not calls or r["call"] in calls]

    def ours(self):
        """The program's Inhibit and UnInhibit calls, in order."""
        inhibits = [r for r in self.records("Inhibit") if r["app"] == APPLICATION]
        senders = {r["sender"] for r in inhibits}
        cookies = {r["cookie"] for r in inhibits}
        return [r for r in self.records("Inhibit", "UnInhibit")
                if r["sender"] in senders and (r["call"] == "Inhibit" or r["cookie"] in cookies)]

    def held(self):
        """Our cookies inhibiting now."""
        cookies = set()
        for r in self.ours():
            (cookies.add if r["call"] == "Inhibit" else cookies.discard)(r["cookie"])
        return cookies

    def stop(self):
        end_reader_process(self._process, self._reader)


class ScreenSaverTest(ProgramTest):
    @classmethod
    def setUpClass(cls):
        # For the fake screensaver.
        cls.python = require_gi_python("python3-gi is", ("Gio", "2.0"))
        super().setUpClass()

    def start_with_fake(self):
        bus = self.desktop.session_bus()
        self.addCleanup(bus.stop)
        self.saver = FakeScreenSaver(self.python, bus)
        self.addCleanup(self.saver.stop)
        program_dir = make_program_dir(self.scratch)
        shutil.copy(PLAYER_SCRIPT, os.path.join(program_dir, "js000000.js"))
        with open(os.path.join(program_dir, "zirta.htm"), "w", encoding="utf-8") as f:
            f.write(page_html((0, 0, 0)))
        with open(os.path.join(program_dir, CATEGORY_PAGES[1][1]), "w", encoding="utf-8") as f:
            f.write(HOSTILE_PAGE)
        with open(os.path.join(program_dir, "hostile.js"), "w", encoding="utf-8") as f:
            f.write(HOSTILE_SCRIPT)
        write_pictures(program_dir)
        self.site.override(prefix=self.site.thumb_url(0).rsplit("/", 1)[0] + "/", status=404)
        app = self.desktop.start_program(os.path.join(program_dir, "zirta-tv"), program_dir,
                                         env=bus.env(self.site.env()))
        self.apps.append(app)
        self.window = app.window()
        return app, self.window

    def play_demo(self):
        """Clicks the channel that plays the demo video; returns its palette."""
        row = next(r for r in range(3) if site_module().channel_stream(r) == "webm")
        palette = site_module().media.WEBM_COLOURS
        # The last frame of a video that ended stays in the browser area
        # until the new page paints over it, under the same window title.
        self.shown_before = self.video_colour(palette)
        self.click_title(self.window, row)
        self.window.wait_title(self.site.channels(0)[row][0])
        return palette

    def video_colour(self, palette):
        screen = self.desktop.screenshot()
        indexes = [next((i for i, c in enumerate(palette)
                         if close_colour(self.pixel(self.window, x, y, screen), c, VIDEO_TOLERANCE)), None)
                   for x, y in VIDEO_POINTS]
        best = max(set(indexes), key=indexes.count)
        return best if indexes.count(best) * 2 > len(indexes) else None

    def wait_playing_while_held(self, palette, changes=2):
        """Until the video has changed colour `changes` times, the
        inhibition held at each of them; returns the cookie."""
        seen = []
        cookies = []

        def check():
            # Read before the frame: a new colour that is not the video's
            # last shows it still played when this was read.
            held = self.saver.held()
            colour = self.video_colour(palette)
            if colour is not None and colour != (seen[-1] if seen else self.shown_before):
                if not seen:
                    # The engine paints its first frame and tells the program
                    # it plays at about the same moment; the call over the
                    # bus may land a moment after that frame is on screen.
                    held = wait_for(lambda: self.saver.held(), timeout=5,
                                    what="the inhibition once the first frame shows")
                if colour != len(palette) - 1:
                    self.assertEqual(len(held), 1, "a video plays, but the program holds %r" % held)
                    cookies.append(next(iter(held)))
                seen.append(colour)
            return len(seen) > changes
        wait_for(check, what="the demo video playing")
        return cookies[0]

    def wait_released(self, cookie, what):
        wait_for(lambda: not self.saver.held(), what="the inhibition given back " + what)
        self.assertIn(cookie, [r["cookie"] for r in self.saver.ours() if r["call"] == "UnInhibit"])

    def test_inhibited_exactly_while_the_video_plays(self):
        app, window = self.start_with_fake()
        self.assertEqual(self.saver.ours(), [], "inhibited before any video")

        # A page that only pretends: nothing held.
        self.click_client(window, *(v + 5 for v in BUTTON_PLACES[CATEGORY_PAGES[1][0]]))
        window.wait_title(CATEGORY_PAGES[1][2])
        self.wait_page(window, HOSTILE_DONE)

        # Played to its end: held while it plays, given back when it ends.
        palette = self.play_demo()
        cookie = self.wait_playing_while_held(palette)
        self.wait_released(cookie, "when the video ends")
        self.assertEqual([r["call"] for r in self.saver.ours()], ["Inhibit", "UnInhibit"],
                         "the pretending page or the video's end made calls of their own")

        # Another page while it plays: given back.
        palette = self.play_demo()
        cookie = self.wait_playing_while_held(palette, changes=1)
        button, _, title, colour = CATEGORY_PAGES[0]
        self.click_client(window, *(v + 5 for v in BUTTON_PLACES[button]))
        window.wait_title(title)
        self.wait_released(cookie, "when another page is shown")

        # The program closed while it plays: given back before it goes.
        palette = self.play_demo()
        cookie = self.wait_playing_while_held(palette, changes=1)
        self.close_and_expect_zero(app, window)
        self.wait_released(cookie, "when the program ends")
        calls = [r["call"] for r in self.saver.ours()]
        self.assertEqual(calls, ["Inhibit", "UnInhibit"] * 3)
        inhibit = self.saver.ours()[0]
        self.assertEqual(inhibit["path"], "/org/freedesktop/ScreenSaver")
        self.assertTrue(inhibit["reason"])

    def test_no_service_on_the_bus_changes_nothing(self):
        # The bus without the service: the video plays and the program
        # ends as ever.
        bus = self.desktop.session_bus()
        self.addCleanup(bus.stop)
        program_dir = make_program_dir(self.scratch)
        shutil.copy(PLAYER_SCRIPT, os.path.join(program_dir, "js000000.js"))
        write_pictures(program_dir)
        app = self.desktop.start_program(os.path.join(program_dir, "zirta-tv"), program_dir,
                                         env=bus.env(self.site.env()))
        self.apps.append(app)
        self.window = app.window()
        palette = self.play_demo()
        seen = set()
        wait_for(lambda: seen.add(self.video_colour(palette)) or len(seen - {None}) >= 2,
                 what="the demo video playing")
        self.close_and_expect_zero(app, self.window)


def fake_screensaver(address):
    """Owns org.freedesktop.ScreenSaver on the bus at `address` and writes
    each call down as a line of JSON."""
    import itertools
    from gi.repository import Gio, GLib

    def say(**record):
        print(json.dumps(record, ensure_ascii=False), flush=True)

    node = Gio.DBusNodeInfo.new_for_xml("""
      <node><interface name="org.freedesktop.ScreenSaver">
        <method name="Inhibit">
          <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/>
        </method>
        <method name="UnInhibit"><arg type="u" direction="in"/></method>
      </interface></node>""")
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    cookies = itertools.count(1)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Inhibit":
            application, reason = parameters.unpack()
            cookie = next(cookies)
            say(call="Inhibit", sender=sender, path=path, app=application, reason=reason, cookie=cookie)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        else:
            (cookie,) = parameters.unpack()
            say(call="UnInhibit", sender=sender, path=path, cookie=cookie)
            invocation.return_value(None)

    for path in ("/org/freedesktop/ScreenSaver", "/ScreenSaver"):
        connection.register_object(path, node.interfaces[0], on_call, None, None)
    Gio.bus_own_name_on_connection(connection, "org.freedesktop.ScreenSaver", Gio.BusNameOwnerFlags.NONE,
                                   lambda *args: say(call="ready"), lambda *args: say(call="lost"))
    GLib.MainLoop().run()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--fake-screensaver"]:
        fake_screensaver(sys.argv[2])
    else:
        unittest.main()
