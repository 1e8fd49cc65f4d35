// SPDX-License-Identifier: GPL-3.0-or-later
// Today's players on channel pages, written the way sites write them: the
// address the program must take from each page, or none.
#include <gtest/gtest.h>

#include <string>

#include "player/PagePlayer.h"

namespace {

const std::string Channel = "http://tv.example/ru/tv/channel-7";

struct PageCase {
  const char* name;
  std::string page;
  PlayerKind kind;
  std::string address;
};

std::string Describe(PlayerKind kind, bool playlist, const std::string& address) {
  const char* name = kind == PlayerKind::Stream  ? "stream "
                     : kind == PlayerKind::Audio ? "audio "
                     : kind == PlayerKind::Frame ? "frame "
                                                 : "none";
  return (playlist ? std::string("playlist ") : std::string()) + name + address;
}

void ExpectPlayers(const std::vector<PageCase>& cases) {
  for (const auto& c : cases) {
    PagePlayer found = FindPagePlayer(c.page, Channel);
    EXPECT_EQ(Describe(found.kind, found.playlist, found.address), Describe(c.kind, false, c.address))
        << c.name;
  }
}

// A page whose player is a playlist file, to be read before anything plays.
struct ListedCase {
  const char* name;
  std::string page;
  PlayerKind kind;
  std::string address;
};

void ExpectPlaylists(const std::vector<ListedCase>& cases) {
  for (const auto& c : cases) {
    PagePlayer found = FindPagePlayer(c.page, Channel);
    EXPECT_EQ(Describe(found.kind, found.playlist, found.address), Describe(c.kind, true, c.address))
        << c.name;
  }
}

constexpr PlayerKind Stream = PlayerKind::Stream;
constexpr PlayerKind Audio = PlayerKind::Audio;
constexpr PlayerKind Frame = PlayerKind::Frame;
constexpr PlayerKind None = PlayerKind::None;

TEST(PagePlayer, ScriptSetUpsOfTodaysPlayers) {
  ExpectPlayers({
      {"JW Player 8, file",
       "<div id=\"player\"></div>\n<script type=\"text/javascript\">\n"
       "jwplayer(\"player\").setup({\n  file: \"https://cdn.example.net/live/ch1/playlist.m3u8\",\n"
       "  image: \"/img/ch1.jpg\",\n  width: \"100%\",\n  aspectratio: \"16:9\",\n"
       "  autostart: true\n});\n</script>",
       Stream, "https://cdn.example.net/live/ch1/playlist.m3u8"},
      {"JW Player 8, playlist with sources; protocol-relative takes the page's scheme",
       "<script>jwplayer('p').setup({playlist: [{image: '/poster.jpg', sources: ["
       "{file: '//edge.example.org/mp4/news.mp4', label: 'SD'},"
       "{file: '//edge.example.org/hls/news.m3u8', label: 'Auto', 'default': true}]}]});</script>",
       Stream, "http://edge.example.org/hls/news.m3u8"},
      {"JW Player 8, advertising schedule and a preroll key are not the channel",
       "<script>jwplayer(\"p\").setup({\n  advertising: {client: \"vast\", schedule: [\n"
       "    {offset: \"pre\", tag: \"https://cdn.example.net/clips/spot1.mp4\"}]},\n"
       "  preroll: \"https://cdn.example.net/clips/spot2.mp4\",\n"
       "  file: \"https://cdn.example.net/vod/show.mp4\"\n});</script>",
       Stream, "https://cdn.example.net/vod/show.mp4"},
      {"Clappr, source",
       "<div id=\"player\"></div><script>var player = new Clappr.Player({source: "
       "\"http://stream.example.tv/live/ch4/index.m3u8\", parentId: \"#player\", "
       "poster: \"/images/ch4.png\", mute: true, height: 360, width: 640});</script>",
       Stream, "http://stream.example.tv/live/ch4/index.m3u8"},
      {"Clappr, DASH sources",
       "<script>\nvar player = new Clappr.Player({\n  sources: "
       "['https://stream.example.tv/ch5/manifest.mpd'],\n"
       "  mimeType: 'application/dash+xml',\n  parentId: '#p'\n});\n</script>",
       Stream, "https://stream.example.tv/ch5/manifest.mpd"},
      {"hls.js into an empty <video>, with a query",
       "<video id=\"video\" controls muted></video>\n<script>\n"
       "var video = document.getElementById('video');\nif (Hls.isSupported()) {\n"
       "  var hls = new Hls();\n"
       "  "
       "hls.loadSource('https://live.example.com/ch6/"
       "master.m3u8?token=abc123&expires=1700000000');\n"
       "  hls.attachMedia(video);\n} else if (video.canPlayType('application/vnd.apple.mpegurl')) "
       "{\n"
       "  video.src = "
       "'https://live.example.com/ch6/master.m3u8?token=abc123&expires=1700000000';\n}\n</script>",
       Stream, "https://live.example.com/ch6/master.m3u8?token=abc123&expires=1700000000"},
      {"Video.js, player.src",
       "<video id=\"my-player\" class=\"video-js\" controls preload=\"auto\"></video>\n"
       "<script>var player = videojs('my-player');\n"
       "player.src({src: 'https://vjs.example.com/ch8/playlist.m3u8', type: "
       "'application/x-mpegURL'});</script>",
       Stream, "https://vjs.example.com/ch8/playlist.m3u8"},
      {"Video.js, JSON-escaped data-setup",
       "<video id=\"v\" class=\"video-js\" controls data-setup='{\"fluid\": true, \"sources\": "
       "[{\"src\": \"https:\\/\\/vjs.example.com\\/ch9\\/index.m3u8\", \"type\": "
       "\"application/x-mpegURL\"}]}'>"
       "</video>",
       Stream, "https://vjs.example.com/ch9/index.m3u8"},
      {"Playerjs, file",
       "<div id=\"player\"></div>\n<script>var player = new Playerjs({id:\"player\", "
       "file:\"https://pjs.example.ru/tv/ch10.m3u8\", poster:\"/p/ch10.jpg\"});</script>",
       Stream, "https://pjs.example.ru/tv/ch10.m3u8"},
      {"Playerjs, quality list: the first quality",
       "<script>var player = new Playerjs({id:\"player\", "
       "file:\"[1080p]https://pjs.example.ru/ch11/1080.mp4,"
       "[720p]https://pjs.example.ru/ch11/720.mp4,[480p]https://pjs.example.ru/ch11/480.mp4\"});</"
       "script>",
       Stream, "https://pjs.example.ru/ch11/1080.mp4"},
      {"Playerjs, backup links after \" or \"",
       "<script>new Playerjs({id:\"player\", file:\"https://a.example.ru/ch12/index.m3u8 or "
       "https://b.example.ru/ch12/index.m3u8\"});</script>",
       Stream, "https://a.example.ru/ch12/index.m3u8"},
      {"Playerjs, relative quality list",
       "<script>new Playerjs({id:\"player\", "
       "file:\"[720p]/media/ch13/720.mp4,[360p]/media/ch13/360.mp4\"});</script>",
       Stream, "http://tv.example/media/ch13/720.mp4"},
      {"Playerjs, playlist in JSON",
       "<script>var player = new Playerjs({id:\"player\", file:[{\"title\":\"Прямой эфир\","
       "\"file\":\"https://pjs.example.ru/ch13/live.m3u8\"},{\"title\":\"Архив\","
       "\"file\":\"https://pjs.example.ru/ch13/archive.mp4\"}]});</script>",
       Stream, "https://pjs.example.ru/ch13/live.m3u8"},
      {"Flowplayer 7, clip sources",
       "<div id=\"player\"></div><script>\nflowplayer(\"#player\", {\n  live: true,\n  clip: {\n"
       "    sources: [\n      { type: \"video/mp4\", src: \"//fp.example.com/ch15/fallback.mp4\" "
       "},\n"
       "      { type: \"application/x-mpegurl\", src: \"//fp.example.com/ch15/playlist.m3u8\" }\n"
       "    ]\n  }\n});\n</script>",
       Stream, "http://fp.example.com/ch15/playlist.m3u8"},
      {"DPlayer, relative video url",
       "<div id=\"dplayer\"></div><script>const dp = new DPlayer({\n  container: "
       "document.getElementById('dplayer'),\n"
       "  live: true,\n  video: {\n    url: 'streams/ch17.m3u8',\n    type: 'hls',\n    pic: "
       "'ch17.jpg'\n  }\n});</script>",
       Stream, "http://tv.example/ru/tv/streams/ch17.m3u8"},
      {"Shaka, manifest in a constant",
       "<video id=\"video\" width=\"640\" controls autoplay></video><script>\n"
       "const manifestUri = 'https://shaka.example.com/ch18/dash/manifest.mpd';\n"
       "async function init() {\n  const video = document.getElementById('video');\n"
       "  const player = new shaka.Player(video);\n  try { await player.load(manifestUri); }\n"
       "  catch (e) { console.error('Error code', e.code); }\n}\n"
       "document.addEventListener('DOMContentLoaded', init);\n</script>",
       Stream, "https://shaka.example.com/ch18/dash/manifest.mpd"},
      {"HLS beats an earlier DASH and MP4",
       "<script>var low = \"https://cdn.example.net/ch19/low.mp4\";\n"
       "player.load('https://cdn.example.net/ch19/dash.mpd');</script>\n<p>...</p>\n"
       "<script>player.load('https://cdn.example.net/ch19/hls.m3u8').then(function(){});</script>",
       Stream, "https://cdn.example.net/ch19/hls.m3u8"},
      {"template literal without substitution",
       "<script>const src = `https://cdn.example.net/ch43/index.m3u8`; "
       "hls.loadSource(src);</script>",
       Stream, "https://cdn.example.net/ch43/index.m3u8"},
      {"JSON-LD content address",
       "<script "
       "type=\"application/ld+json\">{\"@context\":\"https://"
       "schema.org\",\"@type\":\"VideoObject\","
       "\"name\":\"Эфир\",\"thumbnailUrl\":\"https://cdn.example.net/ch44.jpg\","
       "\"contentUrl\":\"https://cdn.example.net/ch44/stream.m3u8\"}</script>",
       Stream, "https://cdn.example.net/ch44/stream.m3u8"},
      {"a regular expression with a quote opens no string",
       "<script>if (/\"/.test(name)) { name = name.replace(/'/g, ''); }\n"
       "var file = \"https://cdn.example.net/ch45.m3u8\";</script>",
       Stream, "https://cdn.example.net/ch45.m3u8"},
      {"flashvars written as a string in a script",
       "<script>var flashvars = "
       "\"file=http://media.example.com/ch37.flv&autostart=true\";</script>",
       Stream, "http://media.example.com/ch37.flv"},
      {"commented-out set-ups are passed over",
       "<!-- <video src=\"https://old.example.net/ch36.mp4\"></video> -->\n<script>\n"
       "// jwplayer('p').setup({file: \"https://old.example.net/ch36.m3u8\"});\n"
       "/* hls.loadSource('https://old.example.net/ch36b.m3u8'); */\n"
       "jwplayer('p').setup({file: \"https://new.example.net/ch36.m3u8\"});\n</script>",
       Stream, "https://new.example.net/ch36.m3u8"},
      {"Video.js advertising plugin call is not the channel",
       "<script>player.ima({adTagUrl: 'https://cdn.example.net/clips/spot1.mp4'});\n"
       "player.src('https://cdn.example.net/ch42/film.mp4');</script>",
       Stream, "https://cdn.example.net/ch42/film.mp4"},
      {"an advertisement's address before the channel's",
       "<script>var preroll = \"https://ads.example.com/vast/spot.mp4\";\n"
       "var stream = \"https://cdn.example.net/ch41/show.mp4\";</script>",
       Stream, "https://cdn.example.net/ch41/show.mp4"},
  });
}

TEST(PagePlayer, VideoElements) {
  ExpectPlayers({
      {"<video src>",
       "<video src=\"https://media.example.com/ch20.mp4\" controls autoplay "
       "poster=\"https://media.example.com/ch20.jpg\"></video>",
       Stream, "https://media.example.com/ch20.mp4"},
      {"Video.js <video-js> with an HLS <source>",
       "<video-js id=\"vid1\" class=\"vjs-default-skin\" controls preload=\"auto\" width=\"640\" "
       "height=\"268\">\n"
       "  <source src=\"https://vjs.example.com/live/ch7.m3u8\" "
       "type=\"application/x-mpegURL\">\n</video-js>",
       Stream, "https://vjs.example.com/live/ch7.m3u8"},
      {"Flowplayer markup: the first source the browser can play",
       "<div class=\"flowplayer\" data-ratio=\"0.5625\"><video>"
       "<source type=\"video/webm\" src=\"/media/ch16.webm\"><source type=\"video/mp4\" "
       "src=\"/media/ch16.mp4\">"
       "</video></div>",
       Stream, "http://tv.example/media/ch16.webm"},
      {"across lines, RTMP source skipped",
       "<video id=\"tv\" controls\n       poster=\"/i/ch21.jpg\">\n"
       "  <source src=\"rtmp://media.example.com/live/ch21\" type=\"rtmp/mp4\">\n"
       "  <source src=\"/hls/ch21/index.m3u8\"\n          "
       "type=\"application/vnd.apple.mpegurl\">\n</video>",
       Stream, "http://tv.example/hls/ch21/index.m3u8"},
      {"a known kind beats an unknown one",
       "<video controls><source src=\"https://m.example.com/stream?id=22\">"
       "<source src=\"https://m.example.com/ch22.mp4\" type=\"video/mp4\"></video>",
       Stream, "https://m.example.com/ch22.mp4"},
      {"an address of no known kind is still the video's",
       "<video controls autoplay src=\"https://m.example.com/live?channel=23\"></video>", Stream,
       "https://m.example.com/live?channel=23"},
      {"entity-encoded src",
       "<video "
       "src=\"https:&#x2F;&#x2F;cdn.example.net&#x2F;ch30&#x2F;play.mp4?sig=a&amp;exp=9\"></video>",
       Stream, "https://cdn.example.net/ch30/play.mp4?sig=a&exp=9"},
      {"upper-case markup and address",
       "<VIDEO CONTROLS><SOURCE SRC=\"HTTP://CDN.EXAMPLE.NET/CH38/INDEX.M3U8\" "
       "TYPE=\"application/x-mpegURL\"></VIDEO>",
       Stream, "http://cdn.example.net/CH38/INDEX.M3U8"},
      {"a <video> comes before a script's stream",
       "<video src=\"/promo/ch34.mp4\" controls></video><script>hls.loadSource("
       "\"https://cdn.example.net/ch34.m3u8\");</script>",
       Stream, "http://tv.example/promo/ch34.mp4"},
      {"lazy data-src on a <source>",
       "<video controls><source data-src=\"//cdn.example.net/ch24.mp4\" "
       "type=\"video/mp4\"></video>",
       Stream, "http://cdn.example.net/ch24.mp4"},
      {"a video inside a flash object's fallback",
       "<object type=\"application/x-shockwave-flash\" data=\"/player.swf\" width=\"590\" "
       "height=\"330\">"
       "<param name=\"flashvars\" value=\"file=rtmp://media.example.com/live/ch\">\n"
       "<video src=\"https://media.example.com/ch25.mp4\" controls></video></object>",
       Stream, "https://media.example.com/ch25.mp4"},
  });
}

TEST(PagePlayer, EscapedAndRelativeAddresses) {
  ExpectPlayers({
      {"JSON-escaped slashes and \\u0026",
       "<script>window.__PLAYER__ = "
       "{\"stream\":{\"hls\":\"https:\\/\\/cdn.example.net\\/ch27\\/index.m3u8"
       "?s=1\\u0026t=2\"}};</script>",
       Stream, "https://cdn.example.net/ch27/index.m3u8?s=1&t=2"},
      {"\\u002F escapes",
       "<script>var cfg = {file: "
       "\"https:\\u002F\\u002Fcdn.example.net\\u002Fch28\\u002Flive.m3u8\"};</script>",
       Stream, "https://cdn.example.net/ch28/live.m3u8"},
      {"entity-encoded JSON in a data attribute",
       "<div id=\"player\" "
       "data-config=\"{&quot;file&quot;:&quot;https:&#47;&#47;cdn.example.net&#47;ch29&#47;"
       "live.m3u8?a=1&amp;b=2&quot;}\"></div>",
       Stream, "https://cdn.example.net/ch29/live.m3u8?a=1&b=2"},
      {"entity-encoded address in a script",
       "<script>var src = "
       "\"https:&#x2F;&#x2F;cdn.example.net&#x2F;ch46&#x2F;live.m3u8?a=1&amp;b=2\";</script>",
       Stream, "https://cdn.example.net/ch46/live.m3u8?a=1&b=2"},
      {"dot segments", "<script>hls.loadSource(\"../../live/ch31/./index.m3u8\");</script>", Stream,
       "http://tv.example/live/ch31/index.m3u8"},
      {"bytes above 127 percent-encoded",
       "<script>new Playerjs({id:\"p\", "
       "file:\"/\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE/ch32.mp4\"});</script>",
       Stream, "http://tv.example/%D0%B2%D0%B8%D0%B4%D0%B5%D0%BE/ch32.mp4"},
      {"<base href> counts for addresses before it too",
       "<script>hls.loadSource('live/ch33.m3u8');</script>\n<base "
       "href=\"https://static.example.com/site/\">",
       Stream, "https://static.example.com/site/live/ch33.m3u8"},
      {"a relative <base href>",
       "<base href=\"/mirror/\"><iframe src=\"players/ch26.html\" allow=\"autoplay; "
       "fullscreen\"></iframe>",
       Frame, "http://tv.example/mirror/players/ch26.html"},
  });
}

TEST(PagePlayer, PlayerFrames) {
  ExpectPlayers({
      {"the player among advertisement and counter frames",
       "<iframe src=\"https://ads.example.net/banner?zone=5\" width=\"728\" height=\"90\" "
       "scrolling=\"no\"></iframe>\n"
       "<iframe src=\"//counter.example.ru/hit?id=55\" width=\"1\" height=\"1\" "
       "style=\"display:none\"></iframe>\n"
       "<iframe src=\"https://player.example.tv/embed/ch23\" width=\"640\" height=\"360\" "
       "frameborder=\"0\" "
       "allowfullscreen></iframe>\n"
       "<iframe src=\"https://googleads.g.doubleclick.net/pagead/ads?client=ca-pub-1\" "
       "width=\"300\" "
       "height=\"250\"></iframe>",
       Frame, "https://player.example.tv/embed/ch23"},
      {"YouTube live embed",
       "<iframe width=\"560\" height=\"315\" "
       "src=\"https://www.youtube.com/embed/live_stream?channel=UC123\" "
       "title=\"YouTube video player\" frameborder=\"0\" allow=\"accelerometer; autoplay; "
       "clipboard-write; "
       "encrypted-media; gyroscope; picture-in-picture; web-share\" allowfullscreen></iframe>",
       Frame, "https://www.youtube.com/embed/live_stream?channel=UC123"},
      {"lazy-loaded frame behind about:blank",
       "<iframe src=\"about:blank\" data-src=\"/embed/ch25.html\" class=\"lazyload\" "
       "width=\"100%\" "
       "height=\"400\" allowfullscreen></iframe>",
       Frame, "http://tv.example/embed/ch25.html"},
      {"unquoted attributes, protocol-relative",
       "<iframe src=//player.example.tv/live/ch39 width=640 height=360 allowfullscreen></iframe>",
       Frame, "http://player.example.tv/live/ch39"},
      {"player words in the frame's id and a player's size",
       "<iframe id=\"tv-player\" src=\"https://static.example.org/p/ch46\" width=\"640\" "
       "height=\"360\"></iframe>",
       Frame, "https://static.example.org/p/ch46"},
      {"VK video embed",
       "<iframe src=\"https://vk.com/video_ext.php?oid=-1&amp;id=2&amp;hash=abc\" width=\"640\" "
       "height=\"360\" "
       "frameborder=\"0\"></iframe>",
       Frame, "https://vk.com/video_ext.php?oid=-1&id=2&hash=abc"},
      {"the surest frame wins, not the first",
       "<iframe src=\"https://other.example.com/live/page\" width=\"640\" height=\"360\"></iframe>"
       "<iframe src=\"https://player.example.tv/embed/ch47\" width=\"640\" height=\"360\" "
       "allowfullscreen></iframe>",
       Frame, "https://player.example.tv/embed/ch47"},
      {"the channel's own player before a video site's clip",
       "<iframe src=\"https://player.example.tv/embed/ch48\" width=\"640\" height=\"360\" "
       "allowfullscreen></iframe><iframe src=\"https://www.youtube.com/embed/promo\" width=\"640\" "
       "height=\"360\" allowfullscreen></iframe>",
       Frame, "https://player.example.tv/embed/ch48"},
      {"a video site's embed is no social widget",
       "<iframe "
       "src=\"https://www.facebook.com/plugins/"
       "video.php?href=https%3A%2F%2Fwww.facebook.com%2Ftv%2Fvideos%2F1\" "
       "width=\"560\" height=\"315\" allowfullscreen=\"true\"></iframe>",
       Frame,
       "https://www.facebook.com/plugins/"
       "video.php?href=https%3A%2F%2Fwww.facebook.com%2Ftv%2Fvideos%2F1"},
      {"a script's stream beats a player frame",
       "<iframe src=\"https://player.example.tv/embed/ch35\" allowfullscreen></iframe>"
       "<script>hls.loadSource('https://cdn.example.net/ch35.m3u8');</script>",
       Stream, "https://cdn.example.net/ch35.m3u8"},
  });
}

TEST(PagePlayer, NothingToTakeFromThesePages) {
  ExpectPlayers({
      {"address joined to a variable",
       "<script>var id = 'ch1';\nhls.loadSource(\"https://cdn.example.net/live/\" + id + "
       "\"/index.m3u8\");</script>",
       None, ""},
      {"template literal with a substitution",
       "<script>hls.loadSource(`https://cdn.example.net/live/${id}/index.m3u8`);</script>", None,
       ""},
      {"bare extensions",
       "<script>var url = base + channel + \".m3u8\"; var ext = '.mp4'; var d = "
       "\"/.mpd\";</script>",
       None, ""},
      {"a literal that a token is joined to",
       "<script>jwplayer(\"p\").setup({file: \"https://cdn.example.net/live/index.m3u8?token=\" + "
       "token});</script>",
       None, ""},
      {"an advertisement's video alone",
       "<video class=\"ad-video\" src=\"https://ads.example.com/preroll/spot.mp4\" autoplay "
       "muted></video>",
       None, ""},
      {"a video element marked as an advertisement",
       "<video id=\"preroll\" class=\"vjs-ad\" src=\"https://cdn.example.net/spot.mp4\"></video>",
       None, ""},
      {"only an advertising schedule",
       "<script>jwplayer(\"p\").setup({advertising:{client:\"vast\",schedule:[{offset:\"pre\","
       "tag:\"https://cdn.example.net/clips/spot.mp4\"}]}, "
       "playlist:\"https://cdn.example.net/v2/media/abc\"});"
       "</script>",
       None, ""},
      {"a counter frame",
       "<iframe src=\"//counter.example.ru/hit?id=5\" width=\"88\" height=\"31\" "
       "frameborder=\"0\"></iframe>",
       None, ""},
      {"social widgets",
       "<iframe src=\"https://vk.com/widget_comments.php?app=1\" width=\"600\" "
       "height=\"400\"></iframe>"
       "<iframe src=\"https://www.facebook.com/plugins/like.php?href=x\" width=\"450\" "
       "height=\"300\" "
       "allow=\"encrypted-media\"></iframe>",
       None, ""},
      {"a banner-shaped frame",
       "<iframe src=\"https://partner.example.com/show/123\" width=\"728\" height=\"90\" "
       "scrolling=\"no\" "
       "allowfullscreen></iframe>",
       None, ""},
      {"a hidden tag-manager frame",
       "<iframe src=\"https://www.googletagmanager.com/ns.html?id=GTM-X\" height=\"0\" width=\"0\" "
       "style=\"display:none;visibility:hidden\"></iframe>",
       None, ""},
      {"a frame with no sign of a player",
       "<iframe src=\"https://partner.example.com/page/5\" width=\"640\" height=\"360\"></iframe>",
       None, ""},
      {"an advertising frame that calls itself a player",
       "<iframe src=\"https://ads.example.com/player/embed/5\" width=\"640\" height=\"360\" "
       "allowfullscreen></iframe>",
       None, ""},
      {"a poster only",
       "<video poster=\"/images/ch.jpg\" controls></video><img src=\"/images/live.jpg\">", None,
       ""},
      {"a picture as a video source", "<video><source src=\"/img/ch.jpg\"></video>", None, ""},
      {"a page of text",
       "<html><body><h1>\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB</h1><p>Live.mp4 is not an address "
       "here: "
       "no player today.</p></body></html>",
       None, ""},
      {"Playerjs encoded file",
       "<script>var player = new Playerjs({id:\"player\", "
       "file:\"#2aHR0cHM6Ly9jZG4uZXhhbXBsZS5uZXQvbGl2ZS5tM3U4\"});"
       "</script>",
       None, ""},
      {"commented out only",
       "<script>\n// jwplayer(\"p\").setup({file: \"https://old.example.net/ch.m3u8\"});\n"
       "/* hls.loadSource(\"https://old.example.net/ch2.m3u8\"); */\n</script>"
       "<!-- <video src=\"https://old.example.net/ch.mp4\"></video> -->",
       None, ""},
      {"RTMP and HDS only",
       "<video><source src=\"rtmp://media.example.com/live/ch\" type=\"rtmp/mp4\"></video>"
       "<script>flowplayer('#p', {clip: {url: 'https://media.example.com/hds/ch.f4m'}});</script>",
       None, ""},
      {"an extension inside a query",
       "<script>var u = \"https://cdn.example.net/get?file=ch.mp4\";</script>", None, ""},
      {"an address with a space inside",
       "<script>var f = \"https://cdn.example.net/my live.m3u8\";</script>"
       "<video src=\"https://cdn.example.net/my film.mp4\"></video>",
       None, ""},
      {"other schemes",
       "<video src=\"javascript:alert(1)\"></video><video "
       "src=\"blob:https://tv.example/1-2\"></video>"
       "<iframe src=\"data:text/html,<p>x</p>\" allowfullscreen></iframe>"
       "<iframe src=\"file:///etc/passwd\" allowfullscreen></iframe>",
       None, ""},
      {"a frame of the channel page itself",
       "<iframe src=\"/ru/tv/channel-7#player\" width=\"640\" height=\"360\" "
       "allowfullscreen></iframe>",
       None, ""},
      {"a tracking pixel with a stream's extension",
       "<script>var beacon = 'https://metrics.example.com/pixel/1x1.mp4';</script>", None, ""},
  });
}

TEST(PagePlayer, RadioPages) {
  ExpectPlayers({
      {"<audio src> of an MP3 stream",
       "<h1>Radio</h1><audio src=\"http://radio.example.com/live.mp3\" controls></audio>", Audio,
       "http://radio.example.com/live.mp3"},
      {"<audio> with sources: the first the browser can play",
       "<audio controls>\n  <source src=\"rtmp://radio.example.com/live\" type=\"rtmp/mp3\">\n"
       "  <source src=\"/stream/aac\" type=\"audio/aac\">\n  <source src=\"/stream.ogg\" "
       "type=\"audio/ogg\">\n</audio>",
       Audio, "http://tv.example/stream/aac"},
      {"an Icecast mount of no known kind",
       "<audio id=\"radio\" preload=\"none\" src=\"http://radio.example.com:8000/live\"></audio>",
       Audio, "http://radio.example.com:8000/live"},
      {"a player's set-up with an audio stream",
       "<div id=\"p\"></div><script>jwplayer('p').setup({file: "
       "'https://radio.example.com/hits/stream.aac', image: '/img/hits.png'});</script>",
       Audio, "https://radio.example.com/hits/stream.aac"},
      {"an advertisement's jingle passed over",
       "<audio class=\"ad-jingle\" src=\"https://radio.example.com/jingle.mp3\"></audio>"
       "<audio src=\"https://radio.example.com/main.opus\"></audio>",
       Audio, "https://radio.example.com/main.opus"},
      {"a video beats the radio beside it",
       "<audio src=\"https://radio.example.com/a.mp3\"></audio>"
       "<video src=\"https://cdn.example.net/ch60.m3u8\"></video>",
       Stream, "https://cdn.example.net/ch60.m3u8"},
      {"a station's HLS stream in <audio>",
       "<audio><source src=\"https://radio.example.com/hls/radio.m3u8\" "
       "type=\"application/vnd.apple.mpegurl\"></audio>",
       Audio, "https://radio.example.com/hls/radio.m3u8"},
  });
  const PagePlayer withPicture = FindPagePlayer(
      "<head><meta property=\"og:image\" content=\"/logo/station.png\"></head>"
      "<body><audio src=\"https://radio.example.com/live.mp3\"></audio></body>",
      Channel);
  EXPECT_EQ(withPicture.picture, "http://tv.example/logo/station.png");
}

TEST(PagePlayer, PlaylistFilesAreReadFirst) {
  ExpectPlaylists({
      {"<audio> of a PLS list", "<audio src=\"http://radio.example.com/listen.pls\"></audio>",
       Audio, "http://radio.example.com/listen.pls"},
      {"<audio> source of an M3U list typed as HLS",
       "<audio controls><source src=\"/radio.m3u\" type=\"audio/x-mpegurl\"></audio>", Audio,
       "http://tv.example/radio.m3u"},
      {"a link to an .m3u8, which may list channels",
       "<p>Watch in your own player: <a href=\"http://tv.example/live/ch61.m3u8\">ch61</a></p>",
       Stream, "http://tv.example/live/ch61.m3u8"},
      {"a link to an .m3u", "<a href=\"/playlists/tv.m3u\" class=\"btn\">VLC</a>", Stream,
       "http://tv.example/playlists/tv.m3u"},
      {"a link to a .pls among links to pages",
       "<a href=\"/about.html\">About</a><a href=\"https://radio.example.com/listen.pls\">"
       "Winamp</a>",
       Stream, "https://radio.example.com/listen.pls"},
      {"a playlist in a script's set-up",
       "<script>var player = new Playerjs({id: 'p', file: 'https://radio.example.com/r.m3u'});"
       "</script>",
       Stream, "https://radio.example.com/r.m3u"},
  });
}

TEST(PagePlayer, LinksStraightToTheStream) {
  ExpectPlayers({
      {"a link to a DASH manifest",
       "<a href=\"https://cdn.example.net/ch62/manifest.mpd\">MPEG-DASH</a>", Stream,
       "https://cdn.example.net/ch62/manifest.mpd"},
      {"a link to a radio's MP3 stream",
       "<a href=\"http://radio.example.com:8000/ch63.mp3\" target=\"_blank\">Listen</a>", Audio,
       "http://radio.example.com:8000/ch63.mp3"},
      {"a player frame beats a link",
       "<a href=\"/live/ch64.m3u8\">m3u8</a><iframe src=\"https://player.example.tv/embed/64\" "
       "width=\"640\" height=\"360\" allowfullscreen></iframe>",
       Frame, "https://player.example.tv/embed/64"},
      {"a script's stream beats a link",
       "<a href=\"/live/ch65.m3u\">m3u</a><script>hls.loadSource('/live/ch65/index.m3u8');"
       "</script>",
       Stream, "http://tv.example/live/ch65/index.m3u8"},
  });
}

TEST(PagePlayer, AddressesSpelledWithLiterals) {
  ExpectPlayers({
      {"atob of a literal",
       "<script>hls.loadSource(atob(\"aHR0cHM6Ly9jZG4uZXhhbXBsZS5uZXQvbGl2ZS9jaDEubTN1OA==\"));"
       "</script>",
       Stream, "https://cdn.example.net/live/ch1.m3u8"},
      {"decodeURIComponent of a literal",
       "<script>var src = decodeURIComponent('https%3A%2F%2Fcdn.example.net%2Flive%2Fch2.m3u8');"
       "</script>",
       Stream, "https://cdn.example.net/live/ch2.m3u8"},
      {"String.fromCharCode of numbers",
       "<script>player.src({src: String.fromCharCode(104,116,116,112,115,58,47,47,99,100,110,46,"
       "101,120,97,109,112,108,101,46,110,101,116,47,108,105,118,101,47,99,104,51,46,109,51,117,"
       "56)});</script>",
       Stream, "https://cdn.example.net/live/ch3.m3u8"},
      {"a literal turned back to front",
       "<script>var f = \"8u3m.4hc/evil/ten.elpmaxe.ndc//:sptth\".split(\"\").reverse().join(\"\");"
       "\nnew Playerjs({id: 'p', file: f});</script>",
       Stream, "https://cdn.example.net/live/ch4.m3u8"},
      {"literals joined together",
       "<script>jwplayer('p').setup({file: \"https://cdn.example.net\" + \"/live/\" + 'ch5' + "
       "\".m3u8\"});</script>",
       Stream, "https://cdn.example.net/live/ch5.m3u8"},
      {"atob of joined literals, through window",
       "<script>var u = window.atob('aHR0cHM6Ly9jZG4u' + "
       "'ZXhhbXBsZS5uZXQvbGl2ZS9jaDYubTN1OA==');</script>",
       Stream, "https://cdn.example.net/live/ch6.m3u8"},
      {"decodings nested",
       "<script>var u = decodeURIComponent(atob(\"aHR0cHM6Ly9jZG4uZXhhbXBsZS5uZXQvbGl2ZS9jaDcubXBk\"));"
       "</script>",
       Stream, "https://cdn.example.net/live/ch7.mpd"},
      {"a spelled advertisement passed over",
       "<script>jwplayer('p').setup({advertising: {tag: "
       "atob('aHR0cHM6Ly9hZHMuZXhhbXBsZS5jb20vdmFzdC9zcG90Lm1wNA==')}, file: "
       "'https://cdn.example.net/vod/ch8.mp4'});</script>",
       Stream, "https://cdn.example.net/vod/ch8.mp4"},
  });
}

TEST(PagePlayer, FlashEmbedsTheFlashLineDoesNotShow) {
  ExpectPlayers({
      {"an <object> known only by the flash class id",
       "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=\"590\" "
       "height=\"330\">\n<param name=\"movie\" value=\"/player/uppod.swf\">\n"
       "<param name=\"flashvars\" value=\"file=http://media.example.com/live/ch40.m3u8\">\n"
       "</object>",
       Stream, "http://media.example.com/live/ch40.m3u8"},
      {"a type spelled with character references",
       "<embed type=\"application&#47;x-shockwave-flash\" src=\"/jw/player.swf\" "
       "flashvars=\"file=/video/ch41.mp4&amp;image=/img/ch41.jpg\" width=\"590\">",
       Stream, "http://tv.example/video/ch41.mp4"},
      {"a type in single quotes",
       "<embed type='application/x-shockwave-flash' src='/jw/player.swf' "
       "flashvars='file=http://media.example.com/ch48.flv'>",
       Stream, "http://media.example.com/ch48.flv"},
      {"raw quotes inside a value",
       "<object type=\"application/x-shockwave-flash\" data=\"/fp/flowplayer.swf\" "
       "width=\"590\">\n<param name=\"flashvars\" "
       "value=\"config={\"clip\":{\"url\":\"http://fp.example.com/ch42.flv\",\"autoPlay\":true}}\" "
       "/>\n</object>",
       Stream, "http://fp.example.com/ch42.flv"},
      {"a playlist of plain strings whose first entry is a picture",
       "<object classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\"><param name=\"movie\" "
       "value=\"/fp/flowplayer.swf\"><param name=\"flashvars\" value=\"config={'playlist':["
       "'http://fp.example.com/splash.jpg','http://fp.example.com/ch43.mp4']}\"></object>",
       Stream, "http://fp.example.com/ch43.mp4"},
      {"a playlist entry object after a picture, escaped",
       "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"><param name=\"movie\" "
       "value=\"/fp/flowplayer.swf\"><param name=\"flashvars\" value=\"config={&quot;playlist&quot;:"
       "[&quot;/img/splash.png&quot;,{&quot;url&quot;:&quot;/vod/ch44.mp4&quot;}]}\"></object>",
       Stream, "http://tv.example/vod/ch44.mp4"},
      {"a stream percent-encoded in the movie's query, its kind given by the provider",
       "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"><param name=\"movie\" "
       "value=\"http://tv.example/player.swf?file=http%3A%2F%2Flive.example.com%2Fhls%2Fch45"
       "&amp;provider=hls\"></object>",
       Stream, "http://live.example.com/hls/ch45"},
      {"encoded twice",
       "<embed src=\"/uppod.swf?st=x&file=http%253A%252F%252Flive.example.com%252Fch46%252Fstream"
       "&provider=video\" type=\"application&#x2F;x-shockwave-flash\">",
       Stream, "http://live.example.com/ch46/stream"},
      {"the flash base replaces the page",
       "<embed src=\"/players/player.swf\" base=\"/media/\" flashvars=\"file=ch47.mp4\">", Stream,
       "http://tv.example/media/ch47.mp4"},
  });
}

TEST(PagePlayer, NearMissesStayInTheNotice) {
  ExpectPlayers({
      {"links to pages",
       "<a href=\"/ru/tv/channel-8.html\">Channel</a><a href=\"http://tv.example/watch\">Watch</a>"
       "<a href=\"/live/\">live</a>",
       None, ""},
      {"links to pictures and a recording to download",
       "<a href=\"/img/ch.jpg\"><img src=\"/img/ch-small.jpg\"></a>"
       "<a href=\"/records/ch.mp4\" download>Download</a>",
       None, ""},
      {"links to advertisements",
       "<a href=\"http://ads.example.com/live.m3u8\">x</a>"
       "<a href=\"https://cdn.example.net/banner/promo.m3u8\">y</a>",
       None, ""},
      {"addresses built when the script runs",
       "<script>hls.loadSource(atob(encoded));\n"
       "var a = atob(\"aHR0cHM6Ly9jZG4u\" + rest);\n"
       "var b = decodeURIComponent(location.hash.slice(1));\n"
       "var c = String.fromCharCode(h, t, t, p);\n"
       "var d = \"8u3m.4hc/evil/ten.elpmaxe.ndc//:sptth\".split(\"\").reverse().join(\"\") + token;\n"
       "var e = atob('aHR0cHM6Ly9jZG4uZXhhbXBsZS5uZXQvbGl2ZS9jaDEubTN1OA==') + '?t=' + token;\n"
       "var f = \"https://cdn.example.net/live/\" + id + \".m3u8\";\n"
       "var g = myDecode(\"aHR0cHM6Ly9jZG4uZXhhbXBsZS5uZXQvbGl2ZS9jaDEubTN1OA==\");</script>",
       None, ""},
      {"a spelled address of a page",
       "<script>var about = atob('aHR0cHM6Ly9jZG4uZXhhbXBsZS5uZXQvYWJvdXQuaHRtbA==');</script>",
       None, ""},
      {"flash on an RTMP server",
       "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"><param name=\"movie\" "
       "value=\"/player.swf\"><param name=\"flashvars\" "
       "value=\"streamer=rtmp://media.example.com/live&amp;file=ch50.flv\"></object>",
       None, ""},
      {"Flowplayer's RTMP clip",
       "<embed type=\"application&#47;x-shockwave-flash\" src=\"/fp/flowplayer.swf\" "
       "flashvars=\"config={clip:{url:'ch51.mp4',provider:'rtmp'},plugins:{rtmp:{url:"
       "'flowplayer.rtmp.swf',netConnectionUrl:'rtmp://media.example.com/live'}}}\">",
       None, ""},
      {"flash with ids, an XML playlist, pictures",
       "<embed src=\"/p.swf\" flashvars=\"id=12345&amp;channel=news\">"
       "<embed src=\"/jw.swf\" flashvars=\"file=/playlists/ch52.xml\">"
       "<embed src=\"/jw.swf\" flashvars=\"image=/img/ch.jpg&amp;file=/img/ch53.png\">"
       "<embed src=\"/jw.swf\" flashvars=\"file=http://www.youtube.com/watch?v=abc&amp;"
       "provider=youtube\">",
       None, ""},
      {"a flash banner",
       "<embed src=\"http://ads.example.com/banner.swf?clickTAG=http://shop.example.com/\" "
       "width=\"468\" height=\"60\">",
       None, ""},
      {"an object that is no flash",
       "<object type=\"image/svg+xml\" data=\"/logo.svg\"><param name=\"src\" "
       "value=\"/video/ch54.mp4\"></object>",
       None, ""},
  });
}

TEST(PagePlayer, NoChannelAddressLeavesOnlyAbsoluteAddresses) {
  EXPECT_EQ(FindPagePlayer("<video src=\"/a.mp4\"></video>", "").kind, PlayerKind::None);
  EXPECT_EQ(FindPagePlayer("<video src=\"https://x.example/a.mp4\"></video>", "").address,
            "https://x.example/a.mp4");
}

// A hostile page is read in one pass and ends without a player; these
// shapes broke forward-only readers before: unclosed quotes, comments,
// tags and scripts, and endless runs of would-be addresses.
TEST(PagePlayer, HostilePagesEndQuietly) {
  const size_t size = 4 << 20;
  auto repeat = [&](const std::string& unit) {
    std::string page;
    page.reserve(size + unit.size());
    while (page.size() < size) page += unit;
    return page;
  };
  const struct {
    const char* name;
    std::string page;
  } cases[] = {
      {"angle brackets and quotes", repeat("<\"'<")},
      {"unclosed tags", repeat("<video src=\"")},
      {"unclosed comment", "<!--" + repeat("-- >")},
      {"unclosed script of quotes", "<script>" + repeat("\"'`/")},
      {"runs of candidates", "<script>\"" + repeat("a.mp4?a.mp4#")},
      {"extensions without names", "<script>'" + repeat("/.m3u8,")},
      {"deep nesting", "<script>" + repeat("advertising:{[(")},
      {"many frames", repeat("<iframe src=x width=640 height=360>")},
      {"many sources", "<video>" + repeat("<source src=rtmp://x/a>")},
      {"escapes", "<script>\"" + repeat("\\u002F\\")},
      {"entities", "<div data-x=\"" + repeat("&#x2F;&amp;.")},
      {"unclosed flash objects",
       repeat("<object classid=clsid:d27cdb6e-ae6d-11cf-96b8-444553540000><param name=flashvars "
              "value=\"config={'a':[")},
      {"flash values of raw quotes", repeat("<embed src=a.swf flashvars=\"file=\"x\" \"y")},
      {"nested decodings", "<script>" + repeat("atob(decodeURIComponent(window.atob(")},
      {"joined literals", "<script>" + repeat("'a.m3u8'+(\"\".split(\"\").reverse().join(\"\")+")},
      {"links to nowhere", repeat("<a href=\"rtmp://x/a.m3u8\">")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindPagePlayer(c.page, Channel).kind, PlayerKind::None) << c.name;
}

}  // namespace
