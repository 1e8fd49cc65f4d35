// SPDX-License-Identifier: GPL-3.0-or-later
// The player line the program writes itself, and the fragment that hands
// the player page's script the channel's address and a player found beside
// a flash embed.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "PlayerLines.h"
#include "player/PlayerLine.h"

namespace {

// Only kind and address are set; every other field keeps its default, so a case shows just what
// these two fields give.
PagePlayer Found(PlayerKind kind, std::string address) {
  PagePlayer player;
  player.kind = kind;
  player.address = std::move(address);
  return player;
}

TEST(PlayerLine, HtmlEscapeCoversAttributeBreakers) {
  // All five characters that can end or break a quoted attribute become entities, while '/', '%',
  // '?' and '=' pass unchanged.
  EXPECT_EQ(HtmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
  EXPECT_EQ(HtmlEscape("plain/%20?x=1"), "plain/%20?x=1");
}

TEST(PlayerLine, LinesForAStreamAndForAPlayerPage) {
  // Stops the checks below from passing with both sides empty when the fixture lacks a line.
  ASSERT_FALSE(VideoLine("").empty()) << "the fixture has no video line";
  ASSERT_FALSE(FrameLine("").empty()) << "the fixture has no frame line";
  // The address is HTML-escaped before it fills the fixture's video line, so both '&' and single
  // quotes become entities.
  EXPECT_EQ(PlayerLine(Found(PlayerKind::Stream, "https://cdn.example.net/a.m3u8?x=1&y='2'")),
            VideoLine("https://cdn.example.net/a.m3u8?x=1&amp;y=&#39;2&#39;"));
  EXPECT_EQ(PlayerLine(Found(PlayerKind::Frame, "https://player.example.tv/embed/1?a=1&b=2")),
            FrameLine("https://player.example.tv/embed/1?a=1&amp;b=2"));
  // A default PagePlayer yields an empty line.
  EXPECT_EQ(PlayerLine({}), "");
}

// A radio gets no black video box: a plain audio player under the station's
// title and picture, every one of them escaped.
TEST(PlayerLine, ARadioStationsPlayer) {
  PagePlayer radio = Found(PlayerKind::Audio, "http://radio.example/live.mp3?a=1&b=2");
  // Without a title or picture the line holds only the audio element, with no image or video.
  const std::string bare = PlayerLine(radio);
  EXPECT_NE(bare.find("<audio src=\"http://radio.example/live.mp3?a=1&amp;b=2\" controls autoplay"),
            std::string::npos)
      << bare;
  EXPECT_EQ(bare.find("<img"), std::string::npos) << bare;
  EXPECT_EQ(bare.find("<video"), std::string::npos) << bare;
  radio.picture = "http://radio.example/logo.png?x=\"1\"";
  // The second argument is the title shown above the player: HTML-escaped, with bytes above 127
  // kept as they are and closed by "</p>".
  const std::string dressed = PlayerLine(radio, "\xD0\xE0\xE4\xE8\xEE <b>&");
  EXPECT_NE(dressed.find("<img src=\"http://radio.example/logo.png?x=&quot;1&quot;\""),
            std::string::npos)
      << dressed;
  EXPECT_NE(dressed.find(">\xD0\xE0\xE4\xE8\xEE &lt;b&gt;&amp;</p>"), std::string::npos) << dressed;
  // The picture comes before the audio player in the line.
  EXPECT_LT(dressed.find("<img"), dressed.find("<audio"));
}

TEST(PlayerFragment, ValuesComeBackExactlyFromUrlSearchParams) {
  const struct {
    const char* name;
    std::string text;
    std::string value;
  } cases[] = {
      {"unreserved kept", "AZaz09-._~", "AZaz09-._~"},
      {"separators of the fragment and of forms escaped", "a&b=c+d#e f%g",
       "a%26b%3Dc%2Bd%23e%20f%25g"},
      {"an address", "http://tv.example/ru/tv,channels?page=1",
       "http%3A%2F%2Ftv.example%2Fru%2Ftv%2Cchannels%3Fpage%3D1"},
      {"an escape in an address is escaped again", "http://x/a%20b", "http%3A%2F%2Fx%2Fa%2520b"},
      {"code page 1251 as escaped UTF-8", "http://x/\xEA\xE0\xED\xE0\xEB",
       "http%3A%2F%2Fx%2F%D0%BA%D0%B0%D0%BD%D0%B0%D0%BB"},
      {"the fragment's own separators and what a fragment may not hold",
       "\xEA\xE0\xED\xE0\xEB #1\"<>", "%D0%BA%D0%B0%D0%BD%D0%B0%D0%BB%20%231%22%3C%3E"},
      {"control bytes escaped", std::string("\x01\x7F", 2), "%01%7F"},
  };
  // Only unreserved characters survive; everything else, '%' included, is escaped, so an existing
  // "%20" becomes "%2520" and is not taken as already encoded.
  for (const auto& c : cases) EXPECT_EQ(FragmentValue(c.text), c.value) << c.name;
}

TEST(PlayerFragment, PageAndThePlayerBesideAFlashLine) {
  const std::string channel = "http://tv.example/ru/tv/channel-7";
  const std::string page = "page=http%3A%2F%2Ftv.example%2Fru%2Ftv%2Fchannel-7";
  const PagePlayer stream = Found(PlayerKind::Stream, "https://cdn.example.net/a.m3u8?x=1&y=2");
  const PagePlayer frame = Found(PlayerKind::Frame, "https://player.example.tv/embed/1");
  const struct {
    const char* name;
    std::string channel;
    bool flashLine;
    PagePlayer found;
    std::string fragment;
  } cases[] = {
      {"flash line and a stream", channel, true, stream,
       page + "&video=https%3A%2F%2Fcdn.example.net%2Fa.m3u8%3Fx%3D1%26y%3D2"},
      {"flash line and a player page", channel, true, frame,
       page + "&frame=https%3A%2F%2Fplayer.example.tv%2Fembed%2F1"},
      {"flash line alone", channel, true, PagePlayer(), page},
      {"no flash line: the player is in the page, not the fragment", channel, false, stream, page},
      {"nothing found", channel, false, PagePlayer(), page},
      {"empty channel address is left out", "", true, stream,
       "video=https%3A%2F%2Fcdn.example.net%2Fa.m3u8%3Fx%3D1%26y%3D2"},
      {"nothing at all", "", false, PagePlayer(), ""},
  };
  // Without a flash line the found player never enters the fragment, and "page=" is dropped along
  // with its '&' when the channel address is empty.
  for (const auto& c : cases)
    EXPECT_EQ(PlayerFragment(c.channel, c.flashLine, c.found), c.fragment) << c.name;
}

}  // namespace
