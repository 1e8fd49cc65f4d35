// SPDX-License-Identifier: GPL-3.0-or-later
// Playlist files a channel page names, as stations and channel lists write
// them: the player the program takes from each, or none.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "player/StreamPlaylist.h"

namespace {

PagePlayer Listed(PlayerKind kind, std::string address) {
  PagePlayer player;
  player.kind = kind;
  player.address = std::move(address);
  player.playlist = true;
  return player;
}

std::string Describe(const PagePlayer& p) {
  const char* kind = p.kind == PlayerKind::Stream  ? "stream "
                     : p.kind == PlayerKind::Audio ? "audio "
                                                   : "none ";
  return kind + p.address + (p.playlist ? " (still a playlist)" : "");
}

TEST(StreamPlaylist, TheFirstStreamOfTheList) {
  const PagePlayer tvList = Listed(PlayerKind::Stream, "http://tv.example/lists/tv.m3u");
  const PagePlayer radioList = Listed(PlayerKind::Audio, "https://radio.example/r/listen.m3u");
  const PagePlayer linkedHls = Listed(PlayerKind::Stream, "http://tv.example/live/ch1.m3u8");
  const struct {
    const char* name;
    PagePlayer listed;
    std::string text;
    std::string want;
  } cases[] = {
      {"extended M3U of channels", tvList,
       "#EXTM3U\r\n#EXTINF:-1 tvg-id=\"ch1\",Channel One\r\nhttp://iptv.example/ch1/index.m3u8\r\n"
       "#EXTINF:-1,Channel Two\r\nhttp://iptv.example/ch2/index.m3u8\r\n",
       "stream http://iptv.example/ch1/index.m3u8"},
      {"an entry relative to the list, after a byte-order mark", tvList,
       "\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,One\n../live/one.m3u8\n", "stream http://tv.example/live/one.m3u8"},
      {"a radio's bare list", radioList, "http://radio.example:8000/live\nhttp://radio.example:8002/live\n",
       "audio http://radio.example:8000/live"},
      {"PLS", Listed(PlayerKind::Stream, "http://radio.example/listen.pls"),
       "[playlist]\nNumberOfEntries=2\nFile1=http://radio.example:8000/stream\nTitle1=Hits\n"
       "Length1=-1\nFile2=http://backup.radio.example/stream\nVersion=2\n",
       "audio http://radio.example:8000/stream"},
      {"sound named by its extension is a radio", tvList, "#EXTM3U\n#EXTINF:-1,Jazz\nhttp://radio.example/jazz.mp3\n",
       "audio http://radio.example/jazz.mp3"},
      {"other schemes, nested lists, pages, pictures and advertisements passed over", tvList,
       "#EXTM3U\nrtmp://media.example/live/ch\nudp://@239.0.0.1:1234\nhttp://tv.example/more.m3u\n"
       "http://tv.example/index.html\nhttp://tv.example/logo.png\nhttp://ads.example/preroll.mp4\n"
       "javascript:alert(1)\nfile:///etc/passwd\nhttp://iptv.example/ch9.ts\n",
       "stream http://iptv.example/ch9.ts"},
      {"an HLS media playlist after all: the link itself plays", linkedHls,
       "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg1.ts\n#EXTINF:2.0,\nseg2.ts\n",
       "stream http://tv.example/live/ch1.m3u8"},
      {"an HLS master playlist", linkedHls,
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n", "stream http://tv.example/live/ch1.m3u8"},
      {"nothing but comments", tvList, "#EXTM3U\n#EXTINF:-1,Gone\n", "none "},
      {"an empty file", radioList, "", "none "},
      {"a page served instead of a list", tvList,
       "<html><body><a href=\"http://x.example/a.m3u8\">x</a></body></html>\n", "none "},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(PlaylistPlayer(c.listed, c.text)), c.want) << c.name;
}

TEST(StreamPlaylist, ARadiosPictureStaysWithItsStream) {
  PagePlayer listed = Listed(PlayerKind::Audio, "http://radio.example/listen.pls");
  listed.picture = "http://radio.example/logo.png";
  EXPECT_EQ(PlaylistPlayer(listed, "File1=http://radio.example:8000/a\n").picture, listed.picture);
}

}  // namespace
