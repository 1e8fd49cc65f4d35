// SPDX-License-Identifier: GPL-3.0-or-later
// Action addresses: never loaded, and heard only from the program's own
// list pages and home page, never from the player page or the web.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/Process.h"
#include "platform/web/WebViewActions.h"

namespace {

// A page that exists for the length of a test: a page is heard only when
// the fence lets it be shown, and the fence shows only files that are there.
struct PageForTheTest {
  std::filesystem::path path;
  bool made = false;
  explicit PageForTheTest(const std::string& name) : path(NativeProgramDirectory() + name) {
    if (!std::filesystem::exists(path)) {
      std::ofstream(path) << "<!DOCTYPE html>";
      made = true;
    }
  }
  ~PageForTheTest() {
    std::error_code ignored;
    if (made) std::filesystem::remove(path, ignored);
  }
};

TEST(WebViewActions, HeardOnlyFromTheAcceptedPages) {
  AcceptPageActionsFrom({"zirta.htm", "search.htm", "favourites.htm"});
  const PageForTheTest pages[] = {PageForTheTest("zirta.htm"), PageForTheTest("search.htm"),
                                  PageForTheTest("TV.htm"), PageForTheTest("1080p.htm")};
  const std::string here = "zirta://" + NativeProgramDirectory();
  const std::string search = here + "search.htm";
  const struct {
    const char* what;
    std::string request;
    std::string shown;  // empty: nothing shown yet
    bool refused;       // never loaded
    bool heard;         // handed to the program
  } Cases[] = {
      {"from the search page", "zirta:action/play?t=1&n=2", search, true, true},
      {"from the home page", "zirta:action/favourites", here + "zirta.htm", true, true},
      {"scheme in capitals", "ZIRTA:action/recent", search, true, true},
      {"from the player page", "zirta:action/search", here + "TV.htm", true, false},
      {"from a category page", "zirta:action/search", here + "1080p.htm", true, false},
      {"from the web", "zirta:action/search", "http://tv.example/search.htm", true, false},
      {"from a file: page", "zirta:action/search", "file:///tmp/search.htm", true, false},
      {"from a page of ours elsewhere", "zirta:action/search", "zirta:///tmp/elsewhere/search.htm", true, false},
      {"dot-dot to the player page", "zirta:action/search", here + "search.htm/../TV.htm", true, false},
      {"nothing shown", "zirta:action/search", "", true, false},
      {"far too long", "zirta:action/" + std::string(300, 'x'), search, true, false},
      {"a page of ours is no action", search, search, false, false},
      {"nor is the web", "http://tv.example/ru/tv/channel-1", search, false, false},
  };
  std::string action;
  while (TakePageAction(action)) {
  }
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HandleActionNavigation(c.request.c_str(), c.shown.empty() ? nullptr : c.shown.c_str()), c.refused);
    EXPECT_EQ(TakePageAction(action), c.heard);
    if (c.heard) {
      EXPECT_EQ(action, c.request.substr(13));
    }
    EXPECT_FALSE(TakePageAction(action));
  }
}

}  // namespace
