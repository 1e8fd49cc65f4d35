# SPDX-License-Identifier: GPL-3.0-or-later
"""A channel's stream handed to the user's own player, or its address put
on the clipboard: F9 and Ctrl+Shift+C while a channel plays, the two items
the video's context menu ends with, and the buttons of the dead-stream
notice. The program opens the stream with the desktop's
default application for its type: here a stand-in registered in the test's
own XDG directories (a .desktop file and a mimeapps.list), which writes the
address it is given to a file. The clipboard is read back through GTK.
Where no application is registered, the program says so in a window of its
own and launches nothing.
"""
import os
import shutil
import subprocess

import test_live_streams as live
from test_playback import MEDIA, VideoTest, title_row
from virtual_desktop import require_gi_python, wait_for

STAND_IN = """import sys
with open(%r, "a", encoding="utf-8") as f:
    f.write(" ".join(sys.argv[1:]) + "\\n")
"""
DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name=Stand-in player
Exec="%s" "%s" %%u
MimeType=application/vnd.apple.mpegurl;audio/x-mpegurl;application/dash+xml;video/mp4;x-scheme-handler/rtmp;
NoDisplay=true
"""
MIME_APPS = """[Default Applications]
application/vnd.apple.mpegurl=zirta-stand-in.desktop
x-scheme-handler/rtmp=zirta-stand-in.desktop
"""
CLIPBOARD_PROBE = ("import gi\ngi.require_version('Gdk', '3.0')\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gdk, Gtk\n"
                   "print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')\n")
# Takes the clipboard and leaves: with no clipboard manager on the test's
# desktop, it is empty after.
CLIPBOARD_EMPTIER = CLIPBOARD_PROBE.split("print(")[0] + (
    "Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text('elsewhere', -1)\n")
# The notice's two buttons at its foot (190 x 28, 16 px above its bottom,
# 10 px apart about its centre), for the 590 x 330 notice of the browser area.
OPEN_BUTTON = (live.BROWSER_LEFT + 295 - 5 - 95, live.BROWSER_TOP + 330 - 16 - 14)
NO_PLAYER_TITLE = "Свой плеер"


class OwnPlayerTest(VideoTest):
    # The dead-stream notice is read off the screen as the live tests read it.
    notice_shown = live.LiveStreamTest.notice_shown
    wait_notice = live.LiveStreamTest.wait_notice

    def start_with_desktop(self, registered):
        """The program with the player script, and XDG directories of the
        test's own: the stand-in registered as the default player, or none."""
        xdg = os.path.join(self.scratch, "xdg")
        shutil.rmtree(xdg, ignore_errors=True)
        data, config, system = (os.path.join(xdg, name) for name in ("data", "config", "system"))
        for directory in (os.path.join(data, "applications"), config, system):
            os.makedirs(directory)
        # The system's data as it is (the MIME database above all, by which
        # the engine knows a page from a file), but none of its applications.
        for name in os.listdir("/usr/share"):
            if name != "applications":
                os.symlink(os.path.join("/usr/share", name), os.path.join(system, name))
        self.launched = os.path.join(self.scratch, "launched.txt")
        if registered:
            stand_in = os.path.join(xdg, "stand_in.py")
            with open(stand_in, "w") as f:
                f.write(STAND_IN % self.launched)
            with open(os.path.join(data, "applications", "zirta-stand-in.desktop"), "w") as f:
                f.write(DESKTOP_ENTRY % ("/usr/bin/python3", stand_in))
            with open(os.path.join(config, "mimeapps.list"), "w") as f:
                f.write(MIME_APPS)
        env = self.site.env()
        env.update(XDG_DATA_HOME=data, XDG_CONFIG_HOME=config, XDG_DATA_DIRS=system,
                   XDG_CONFIG_DIRS=system)
        return self.start_with_player_script(env=env)

    def launched_lines(self):
        if not os.path.exists(self.launched):
            return []
        with open(self.launched, encoding="utf-8") as f:
            return f.read().splitlines()

    def clipboard(self, probe=CLIPBOARD_PROBE):
        python = require_gi_python("python3-gi, gir1.2-gtk-3.0", ("Gdk", "3.0"), ("Gtk", "3.0"))
        return subprocess.run([python, "-c", probe], env=self.desktop.env(), capture_output=True,
                              text=True, timeout=30).stdout

    def choose_from_video_menu(self, window, from_the_end):
        """Right click on the video, then the menu's item that many from its
        end, by the keyboard: the first Up takes the last item."""
        def windows():
            out = self.desktop.run(["xdotool", "search", "--onlyvisible", "--class", "zirta-tv"], check=False)
            return len((out or "").split())
        before = windows()
        self.desktop.click(*window.at(live.BROWSER_LEFT + 295, live.BROWSER_TOP + 120), button=3)
        wait_for(lambda: windows() > before, what="the video's context menu")
        # A menu that opens under the pointer may light the item there.
        self.desktop.move(0, 0)
        self.desktop.key(*["Up"] * from_the_end)
        self.desktop.key("Return")
        wait_for(lambda: windows() == before, what="the context menu to close")

    def test_keys_and_the_notice_hand_the_stream_over(self):
        app, window = self.start_with_desktop(registered=True)
        stream = "http://%s/live/index.m3u8" % self.site.host
        self.click_channel(window, title_row("live"))
        self.watch_colours(window, MEDIA.LIVE_COLOURS)

        self.desktop.key("F9")
        wait_for(lambda: self.launched_lines() == [stream], what="the stand-in player to get %s" % stream)
        self.desktop.key("ctrl+shift+c")
        wait_for(lambda: self.clipboard() == stream, what="the stream's address on the clipboard")

        # The video's own menu ends with the same two.
        self.choose_from_video_menu(window, 2)
        wait_for(lambda: self.launched_lines() == [stream, stream],
                 what="the context menu's item to hand the stream over")
        self.clipboard(CLIPBOARD_EMPTIER)
        wait_for(lambda: self.clipboard() == "", what="the clipboard taken and let go by another")
        self.choose_from_video_menu(window, 1)
        wait_for(lambda: self.clipboard() == stream, what="the context menu's item to copy the address")

        # The stream dies: the notice offers the user's own player.
        self.site.override(prefix="http://%s/live/seg" % self.site.host, status=404)
        self.wait_notice(window, live.PLAYLIST_SECONDS + live.WATCH_SECONDS + live.NOTICE_MARGIN)
        self.click_client(window, *OPEN_BUTTON)
        wait_for(lambda: self.launched_lines() == [stream] * 3,
                 what="the notice's button to hand the stream over")
        self.assertIsNone(self.desktop.find_window(NO_PLAYER_TITLE))
        self.close_and_expect_zero(app, window)

    def test_a_channels_markup_cannot_hand_anything_over(self):
        """The flash line is the channel's, written as it stands: an action
        address in its markup (a refresh, a link over the whole player that
        the user clicks) carries no key the program gave, so nothing is
        launched, and no style rule of its own can read the key out of the
        document (a rule that reads it would ask the site for a picture);
        the user's F9 still hands over the stream that plays."""
        app, window = self.start_with_desktop(registered=True)
        host = self.site.host
        stream = "http://%s/live/index.m3u8" % host
        title, link, _ = self.site.channels(0)[0]
        action = "zirta-stream:open?k=%s&amp;u=http%%3A%%2F%%2Fmarkup.example%%2F%s.m3u8"
        line = ('<object type="application/x-shockwave-flash" data="http://%s/player/player.swf" '
                'width="590" height="330"><param name="flashvars" value="file=%s"></object>'
                '<meta http-equiv="refresh" content="0;url=%s">'
                '<a href="%s" style="position:absolute;left:0;top:0;width:590px;height:330px;'
                'z-index:9;display:block"></a>'
                '<style>#seen{background:url(http://%s/styles/seen.png)}'
                'html[data-zirta-key] #leak,[data-zirta-key] #leak{background:url(http://%s/styles/leak.png)}</style>'
                '<div id="seen" style="width:8px;height:8px"></div><div id="leak" style="width:8px;height:8px"></div>'
                % (host, stream, action % ("", "refresh"), action % ("guess", "link"), host, host))
        self.site.override(url=link, body=("<html><body>\r\n%s\r\n</body></html>\r\n" % line).encode())
        self.click_channel(window, 0)
        self.watch_colours(window, MEDIA.LIVE_COLOURS)
        self.click_client(window, live.BROWSER_LEFT + 295, live.BROWSER_TOP + 100)
        self.desktop.key("F9")
        wait_for(lambda: self.launched_lines(), what="the stand-in player to be launched")
        self.assertEqual(self.launched_lines(), [stream])
        urls = [e["url"] for e in self.site.log()]
        self.assertIn("http://%s/styles/seen.png" % host, urls)
        self.assertNotIn("http://%s/styles/leak.png" % host, urls)
        self.close_and_expect_zero(app, window)

    def test_without_a_player_a_message_says_so(self):
        app, window = self.start_with_desktop(registered=False)
        self.click_channel(window, title_row("live"))
        self.watch_colours(window, MEDIA.LIVE_COLOURS)
        self.desktop.key("F9")
        wait_for(lambda: self.desktop.find_window(NO_PLAYER_TITLE, app.process.pid),
                 what="the message that no player is installed")
        self.assertEqual(self.launched_lines(), [])
        self.close_and_expect_zero(app, window)


if __name__ == "__main__":
    import unittest
    unittest.main()
