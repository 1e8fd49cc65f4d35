# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's media controls. While a channel plays, the program is a
media player on the session bus (MPRIS): the channel's title and its
thumbnail as a file:// picture, its playback status, and play, pause and
stop acting on the video, as the keyboard's media keys do while the window
has the focus. Once the window shows another page, the player is gone from
the bus. Checked on a private session bus of the test's own, read through
GDBus from a small probe.
"""
import json
import os
import subprocess
import time

from test_playback import MEDIA, VideoTest, title_row
from virtual_desktop import require_gi_python, wait_for

NAME = "org.mpris.MediaPlayer2.zirta_tv"
PROBE = r'''
import json
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
NAME = %r
PATH = "/org/mpris/MediaPlayer2"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
what = sys.argv[1]
if what == "owned":
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (NAME,)), None, 0, 5000, None)
    print(json.dumps(reply.unpack()[0]))
elif what == "properties":
    reply = bus.call_sync(NAME, PATH, "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", ("org.mpris.MediaPlayer2.Player",)), None, 0, 5000, None)
    properties = reply.unpack()[0]
    metadata = properties.get("Metadata", {})
    art = metadata.get("mpris:artUrl")
    print(json.dumps({"status": properties.get("PlaybackStatus"), "title": metadata.get("xesam:title"),
                      "art": Gio.File.new_for_uri(art).get_path() if art else None,
                      "art_scheme": art.split(":", 1)[0] if art else None,
                      "can_pause": properties.get("CanPause"), "position": properties.get("Position")}))
else:
    bus.call_sync(NAME, PATH, "org.mpris.MediaPlayer2.Player", what, None, None, 0, 5000, None)
    print("null")
''' % NAME
NO_PLAYER_PAGE = b"<html><body><p>No broadcast today.</p></body></html>\r\n"


class MediaControlsTest(VideoTest):
    def probe(self, what):
        python = require_gi_python("python3-gi", ("Gio", "2.0"))
        result = subprocess.run([python, "-c", PROBE, what], env=self.bus.env(self.desktop.env()),
                                capture_output=True, text=True, timeout=30)
        return json.loads(result.stdout) if result.returncode == 0 and result.stdout else None

    def status(self):
        properties = self.probe("properties")
        return properties and properties["status"]

    def wait_status(self, status, why):
        wait_for(lambda: self.status() == status, what="PlaybackStatus %s after %s" % (status, why))

    def position_between(self, pause):
        """Two readings of Position (microseconds) `pause` seconds apart,
        and the seconds that passed from before the first to after the
        second."""
        started = time.monotonic()
        first = self.probe("properties")["position"]
        time.sleep(pause)
        second = self.probe("properties")["position"]
        return first, second, time.monotonic() - started

    def check_position_moves_only_while_playing(self):
        first, second, seconds = self.position_between(2.0)
        self.assertGreaterEqual(second - first, 2.0e6, "the position moves on while the channel plays")
        self.assertLessEqual(second - first, seconds * 1e6, "the position moves at the clock's pace")
        self.probe("Pause")
        self.wait_status("Paused", "Pause")
        first, second, _ = self.position_between(1.5)
        self.assertEqual(first, second, "a paused channel stays where it is")
        self.assertGreater(first, 0)
        self.probe("Play")
        self.wait_status("Playing", "Play")

    def test_a_playing_channel_is_a_media_player_on_the_bus(self):
        self.bus = self.desktop.session_bus()
        app, window = self.start_with_player_script(env=self.bus.env(self.site.env()))
        # Nothing plays yet: no player on the bus.
        self.assertIs(self.probe("owned"), False)

        row = title_row("live")
        title, _ = self.click_channel(window, row)
        self.watch_colours(window, MEDIA.LIVE_COLOURS)
        self.wait_status("Playing", "the channel started")
        properties = self.probe("properties")
        self.assertEqual(properties["title"], title)
        self.assertEqual(properties["art_scheme"], "file")
        self.assertEqual(properties["art"], os.path.join(self.program_dir, "img", "%d.jpg" % row))
        self.assertIs(properties["can_pause"], True)
        self.check_position_moves_only_while_playing()

        for action, status in (("Pause", "Paused"), ("Play", "Playing"), ("PlayPause", "Paused"),
                               ("PlayPause", "Playing"), ("Stop", "Paused"), ("Play", "Playing")):
            self.probe(action)
            self.wait_status(status, action)
        # Playing again means playing on.
        self.watch_colours(window, MEDIA.LIVE_COLOURS)

        for key, status in (("XF86AudioPause", "Paused"), ("XF86AudioPlay", "Playing"),
                            ("XF86AudioStop", "Paused"), ("XF86AudioPlay", "Playing")):
            self.desktop.key(key)
            self.wait_status(status, key)

        # Another channel's page, with nothing to play: the player goes.
        _, link, _ = self.site.channels(0)[0]
        self.site.override(url=link, body=NO_PLAYER_PAGE)
        self.click_channel(window, 0)
        wait_for(lambda: self.probe("owned") is False, what="the player to leave the bus")
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    import unittest
    unittest.main()
