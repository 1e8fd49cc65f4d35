// SPDX-License-Identifier: GPL-3.0-or-later
// The player page "TV.htm": exact bytes for what a channel page holds, and
// the notice when there is no player to show.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>

#include "LoopbackServer.h"
#include "PlayerLines.h"
#include "TestFiles.h"
#include "app/ControlIds.h"
#include "platform/system/Text.h"
#include "player/PlayChannel.h"

namespace {

// Every TV.htm begins with these two lines; with its CR LF the first is 60 bytes and the second
// 51, which HeadLinesAreExactly60And51Bytes measures in the written file.
const std::string Head =
    "<script type='text/javascript' src='js000000.js'></script>\r\n"
    "<style> body{ margin: 0px; padding: 0px;}</style>\r\n";
// The two embeds differ in tag and address, so a case can tell which of them ended up as the kept
// line.
const std::string Player1 =
    "<object type=\"application/x-shockwave-flash\" data=\"http://tv/one.swf\"></object>";
const std::string Player2 =
    "<embed type=\"application/x-shockwave-flash\" src=\"http://tv/two.swf\">";
// Tests look for this text inside the written page or markup instead of comparing whole bytes,
// since the notice line's surroundings are not fixed here.
const std::string Notice = Utf8ToCp1251("Плеер этого канала не найден");

// What PlayChannel last asked the web view to show.
struct Shown {
  // Counting page loads and markups apart lets a test demand exactly one of the two and tell which
  // way the notice went.
  int pages = 0;
  int markups = 0;
  int view = 0;
  LocalDirectory directory = LocalDirectory::Program;
  std::string fileName;
  std::string fragment;
  std::string markup;
};
// The recorders are free functions with no captured state, so they write here; SetUp clears it
// before each test.
Shown LastShown;

// Stands in for loading a local file into the view; the fragment is what carries the channel
// address and any player found to the page's script.
void RecordPage(int view, LocalDirectory directory, const std::string& fileName,
                const std::string& fragment) {
  ++LastShown.pages;
  LastShown.view = view;
  LastShown.directory = directory;
  LastShown.fileName = fileName;
  LastShown.fragment = fragment;
}

// Stands in for handing markup to the view directly, the way taken when TV.htm cannot be written.
void RecordMarkup(int view, const std::string& markup) {
  ++LastShown.markups;
  LastShown.view = view;
  LastShown.markup = markup;
}

class PlayerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is on loopback; a proxy from the environment must not
    // catch the request.
    unsetenv("http_proxy");
    // Both spellings are cleared because programs differ in which case of the variable they read.
    unsetenv("HTTP_PROXY");
    // The real operations are kept and restored in TearDown so the recorders never outlive this
    // fixture.
    saved = PlayerViewOps;
    PlayerViewOps = {RecordPage, RecordMarkup};
    LastShown = Shown();
  }
  void TearDown() override { PlayerViewOps = saved; }
  // Serves the body under a channel address on the loopback server, runs PlayChannel, and returns
  // TV.htm read by its relative name.
  std::string Play(const std::string& channelPage) {
    server.SetBody(channelPage);
    PlayChannel(server.Url("/ru/tv/channel-1"));
    return ReadBytes("TV.htm");
  }
  PlayerViewOperations saved{};
  ScratchDirectory dir;
  LoopbackServer server;
};

TEST_F(PlayerPage, HeadLinesAreExactly60And51Bytes) {
  const std::string page = Play("<p>\r\n" + Player1 + "\r\n</p>");
  // Measured in the file written, each line with its CR LF.
  const size_t firstEnd = page.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  const size_t secondEnd = page.find("\r\n", firstEnd + 2);
  ASSERT_NE(secondEnd, std::string::npos);
  EXPECT_EQ(firstEnd + 2, 60u);
  EXPECT_EQ(secondEnd + 2 - (firstEnd + 2), 51u);
  // Only the line holding the marker survives; the "<p>" lines around it are dropped and the line
  // gets a CR LF.
  EXPECT_EQ(page, Head + Player1 + "\r\n");
}

TEST_F(PlayerPage, PlayerLineCasesTable) {
  struct Case {
    const char* name;
    std::string page;
    std::string line3;
  };
  // The third line of the file is the last page line holding the marker, cut at CR, LF or a zero
  // byte; a page with no break counts as one line, and bytes above 127 pass through.
  const Case cases[] = {
      {"two player lines keep the last", Player1 + "\n<br>\n" + Player2 + "\n", Player2},
      {"CR-only endings", "a\r" + Player1 + "\rb\r", Player1},
      {"no line break: the whole page is line 3", "<p>x</p>" + Player1 + "<p>y</p>",
       "<p>x</p>" + Player1 + "<p>y</p>"},
      {"bytes above 127 unchanged", Player1 + "\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB\xFF\n",
       Player1 + "\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB\xFF"},
      {"zero byte ends the line", Player1 + std::string("\0tail", 5), Player1},
  };
  for (const auto& c : cases) EXPECT_EQ(Play(c.page), Head + c.line3 + "\r\n") << c.name;
}

// The marker must appear quoted and in lower case; otherwise the file is the head plus the notice,
// with no trace of the embed.
TEST_F(PlayerPage, MarkerWithoutQuotesOrInOtherCaseIsNoPlayer) {
  for (std::string page : {"<object type=application/x-shockwave-flash>\n",
                           "<object type=\"Application/X-Shockwave-Flash\">\n"}) {
    std::string written = Play(page);
    EXPECT_EQ(written.compare(0, Head.size(), Head), 0);
    EXPECT_EQ(written.find("shockwave"), std::string::npos) << page;
    EXPECT_NE(written.find(Utf8ToCp1251("Плеер этого канала не найден")), std::string::npos);
  }
}

TEST_F(PlayerPage, FailedDownloadShowsTheNoticeNotTheStaleCache) {
  // A cache left by an earlier channel: a failed download must neither show it nor overwrite it.
  WriteBytes("vexoTV.txt", Player1 + "\r\n");  // an earlier channel's page
  // Port 9 on loopback, named unreachable here, makes the download fail.
  PlayChannel("http://127.0.0.1:9/unreachable");
  std::string written = ReadBytes("TV.htm");
  EXPECT_EQ(written.find("one.swf"), std::string::npos);
  EXPECT_EQ(written.compare(0, Head.size(), Head), 0);
  EXPECT_NE(written.find(Utf8ToCp1251("Плеер этого канала не найден")), std::string::npos);
  // The notice line ends in CR LF just as a player line does.
  EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
  EXPECT_EQ(ReadBytes("vexoTV.txt"), Player1 + "\r\n");  // cache left as it was
}

TEST_F(PlayerPage, EmptyAddressIsAFailedDownload) {
  PlayChannel("");
  EXPECT_NE(ReadBytes("TV.htm").find(Utf8ToCp1251("не найден")), std::string::npos);
  // No request reaches the server, so an empty address is refused before any connection.
  EXPECT_EQ(server.Requests(), 0);
}

// Today's pages: the player line the program writes itself, or the flash
// line as it stands with the player found handed over in the fragment. The
// fragment is read from what PlayChannel asked the web view to show.
TEST_F(PlayerPage, TodaysPlayersAndTheFragmentTable) {
  const std::string channel = server.Url("/ru/tv/channel-1");
  const std::string port = server.Url("").substr(std::string("http://127.0.0.1:").size());
  const std::string local = "http://127.0.0.1:" + port;
  // The channel address percent-encoded as a fragment value: ':' and '/' become "%3A" and "%2F".
  const std::string pageValue = "page=http%3A%2F%2F127.0.0.1%3A" + port + "%2Fru%2Ftv%2Fchannel-1";
  struct Case {
    const char* name;
    std::string page;
    bool flashLine;
    std::string line3;  // empty: the notice
    std::string fragment;
  };
  // Relative sources gain the server's origin; addresses from attributes keep their "&amp;", while
  // one from a script has its '&' escaped to "&amp;".
  const Case cases[] = {
      {"a <video> across CR LF lines; the page's script stays out",
       "<html>\r\n<video controls\r\n  poster=\"/p.jpg\">\r\n<source "
       "src=\"/hls/1.m3u8?a=1&amp;b=2\"\r\n"
       "  "
       "type=\"application/x-mpegURL\">\r\n</video>\r\n<script>alert('x')</script>\r\n</html>\r\n",
       false, VideoLine(local + "/hls/1.m3u8?a=1&amp;b=2"), pageValue},
      {"a <video> tag cut by bare CRs", "<video\rsrc=\"/a.mp4\"\r></video>", false,
       VideoLine(local + "/a.mp4"), pageValue},
      {"a zero byte inside the page", std::string("<video src=\"/b.webm\">\0</video>", 27), false,
       VideoLine(local + "/b.webm"), pageValue},
      {"a script set-up",
       "<script>\njwplayer('p').setup({file: "
       "\"https://cdn.example.net/live/1.m3u8?t=1&u=2\"});\n</script>",
       false, VideoLine("https://cdn.example.net/live/1.m3u8?t=1&amp;u=2"), pageValue},
      {"a player iframe",
       "<iframe src=\"https://player.example.tv/embed/1?a=1&b=2\" width=\"640\" height=\"360\" "
       "allowfullscreen></iframe>\n",
       false, FrameLine("https://player.example.tv/embed/1?a=1&amp;b=2"), pageValue},
      {"nothing found",
       "<p>\xCD\xE5\xF2 \xFD\xF4\xE8\xF0\xE0</p>\n<script>var u = base + '.m3u8';</script>", false,
       "", pageValue},
      {"a flash line beside a <video>",
       Player1 + "\r\n<video src=\"https://cdn.example.net/x.mp4\"></video>\r\n", true, Player1,
       pageValue + "&video=https%3A%2F%2Fcdn.example.net%2Fx.mp4"},
      {"a flash line beside a player iframe",
       "<iframe src=\"/embed/player1\" allowfullscreen></iframe>\n" + Player2 + "\n", true, Player2,
       pageValue + "&frame=http%3A%2F%2F127.0.0.1%3A" + port + "%2Fembed%2Fplayer1"},
      {"a flash line alone", Player1 + "\n", true, Player1, pageValue},
  };
  for (const auto& c : cases) {
    std::string written = Play(c.page);
    // An empty line3 means nothing was found: only the head and the notice are checked, and no
    // ".m3u8" text from the page's script may leak into the file.
    if (c.line3.empty()) {
      EXPECT_EQ(written.compare(0, Head.size(), Head), 0) << c.name;
      EXPECT_NE(written.find(Notice), std::string::npos) << c.name;
      EXPECT_EQ(written.find("m3u8"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(written, Head + c.line3 + "\r\n") << c.name;
    }
    // Each Play must lead to exactly one page load, of TV.htm from the working directory in the
    // web view control, and to no markup.
    EXPECT_EQ(LastShown.pages, 1) << c.name;
    EXPECT_EQ(LastShown.markups, 0) << c.name;
    EXPECT_EQ(LastShown.view, WebViewControl) << c.name;
    EXPECT_TRUE(LastShown.directory == LocalDirectory::Working) << c.name;
    EXPECT_EQ(LastShown.fileName, "TV.htm") << c.name;
    // With a flash line the found player rides in the fragment as "&video=" or "&frame="; without
    // one the player goes into the page and the fragment holds only "page=".
    EXPECT_EQ(LastShown.fragment, c.fragment) << c.name;
    // Reset so the next case's counts again start at zero.
    LastShown = Shown();
  }
}

// A full disk or a directory in the page's place: the notice goes to the
// view as markup, never the page that could not be written.
TEST_F(PlayerPage, AnUnwritablePlayerPageShowsTheNoticeItself) {
  // A directory under the page's name makes writing TV.htm fail.
  std::filesystem::create_directory("TV.htm");
  server.SetBody(Player1 + "\n");
  PlayChannel(server.Url("/ru/tv/channel-1"));
  // No page load happens then; the notice arrives as markup and the downloaded embed is left out
  // of it.
  EXPECT_EQ(LastShown.pages, 0);
  EXPECT_EQ(LastShown.markups, 1);
  EXPECT_EQ(LastShown.view, WebViewControl);
  EXPECT_NE(LastShown.markup.find(Notice), std::string::npos);
  EXPECT_EQ(LastShown.markup.find("one.swf"), std::string::npos);
}

TEST_F(PlayerPage, OldPlayerPageIsReplacedNotAppendedTo) {
  // The old file is far longer than the new page, so any tail it left behind would break the exact
  // comparison.
  WriteBytes("TV.htm", std::string(5000, 'o'));
  EXPECT_EQ(Play(Player2 + "\n"), Head + Player2 + "\r\n");
}

}  // namespace
