// SPDX-License-Identifier: GPL-3.0-or-later
// The search, favourites and recent pages show titles and addresses from
// the web as text: whatever a title holds, the page runs only the program's
// own script, and every attribute stays closed.
#include <gtest/gtest.h>

#include <regex>

#include "catalogue/ChannelSearch.h"
#include "mychannels/HtmlText.h"
#include "mychannels/ListPages.h"
#include "platform/system/Text.h"

namespace {

const std::string Token = "0123456789abcdef";

struct Hostile {
  const char* what;
  std::string title;
  std::string link;
};

std::vector<Hostile> HostileTitles() {
  return {
      {"script", "<script>alert(1)</script>", "http://tv.example/1"},
      {"closing the attribute", "\" onmouseover=\"alert(1)\" x=\"", "http://tv.example/2\"><script>x()</script>"},
      {"single quotes", "' autofocus onfocus='alert(1)", "javascript:alert(1)"},
      {"ampersand and references", "A&B &amp; &#60;script&#62; &lt;b&gt;", "http://tv.example/?a=1&b=2"},
      {"markup with an event", "<img src=x onerror=alert(1)>", "http://tv.example/5"},
      {"very long", std::string(100000, 'W') + "<script>", "http://tv.example/6"},
      {"control bytes", std::string("a\x01\x02\x1b[31m\x7f\tb\r\nc", 15), "http://tv.example/7"},
      {"Cyrillic", Utf8ToCp1251("Ёлки-Палки «ТВ» — 1"), "http://tv.example/8"},
      {"empty", "", ""},
  };
}

std::vector<ListRow> Rows() {
  std::vector<ListRow> rows;
  int page = 0;
  for (const Hostile& h : HostileTitles()) {
    ListRow row;
    row.title = h.title;
    row.link = h.link;
    row.page = page++;
    row.favourite = page % 2 == 0;
    row.missing = page % 3 == 0;
    rows.push_back(row);
  }
  return rows;
}

// Every page the three writers make of the hostile rows.
std::vector<std::pair<std::string, std::string>> Pages() {
  return {{"search", SearchPageMarkup(Rows(), 97, 152, Token)},
          {"favourites", FavouritesPageMarkup(Rows(), "<b>notice</b> & \"more\"", Token)},
          {"recent", RecentPageMarkup(Rows(), "", Token)}};
}

TEST(ListPagesTest, HostileTitlesNeverBecomeMarkup) {
  for (const auto& [name, page] : Pages()) {
    SCOPED_TRACE(name);
    // Only the program's own script, and nothing inline.
    size_t scripts = 0;
    for (size_t at = 0; (at = page.find("<script", at)) != std::string::npos; ++at) ++scripts;
    EXPECT_EQ(scripts, 1u);
    EXPECT_NE(page.find("<script src=\"channels.js\" defer></script>"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("javascript:"), std::string::npos) << "addresses are never put in a page";
    // No attribute is left open: between tags, the quotes pair up.
    for (size_t open = page.find('<'); open != std::string::npos; open = page.find('<', open + 1)) {
      const size_t close = page.find('>', open);
      ASSERT_NE(close, std::string::npos);
      const std::string t = page.substr(open, close - open + 1);
      // With the quoted values taken out, what is left is names only.
      std::string names;
      bool quoted = false;
      for (char c : t) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c != '"') names += c;
      }
      EXPECT_FALSE(quoted) << t.substr(0, 200);
      EXPECT_EQ(names.find(" on"), std::string::npos) << names.substr(0, 200);
      EXPECT_EQ(names.find('\''), std::string::npos) << names.substr(0, 200);
      EXPECT_EQ(names.find('<', 1), std::string::npos) << names.substr(0, 200);
      open = close;
    }
    // The texts show as they stand.
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("A&amp;B &amp;amp; &amp;#60;script&amp;#62; &amp;lt;b&amp;gt;"), std::string::npos);
    EXPECT_NE(page.find(Utf8ToCp1251("Ёлки-Палки «ТВ» — 1")), std::string::npos);
    // Control bytes are gone (the page's own line ends aside), the long
    // title is cut.
    for (char c : page) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
    EXPECT_LT(page.size(), 20000u);
    EXPECT_NE(page.find(std::string(200, 'W') + "..."), std::string::npos);
  }
}

TEST(ListPagesTest, RowsActWithTheTokenAndTheirOwnNumber) {
  const std::vector<ListRow> rows = Rows();
  for (const auto& [name, page] : Pages()) {
    SCOPED_TRACE(name);
    for (size_t n = 0; n < rows.size(); ++n)
      EXPECT_NE(page.find("href=\"zirta:action/play?t=" + Token + "&amp;n=" + std::to_string(n) + "\""),
                std::string::npos) << n;
    // Every action address is ours.
    std::regex href("href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it)
      EXPECT_EQ((*it)[1].str().rfind("zirta:action/", 0), 0u) << (*it)[1].str();
  }
}

TEST(ListPagesTest, SearchRowsCarryTheirKeyPageAndStar) {
  const std::string page = SearchPageMarkup(Rows(), 97, 152, Token);
  EXPECT_NE(page.find(Utf8ToCp1251("В указателе 97 из 152 страниц")), std::string::npos);
  EXPECT_NE(page.find("data-k=\"" + EscapeHtml(SearchKey(Utf8ToCp1251("Ёлки-Палки «ТВ» — 1"))) + "\""), std::string::npos);
  EXPECT_NE(page.find(Utf8ToCp1251("елки-палки «тв» — 1")), std::string::npos);
  // Row 7 is on the eighth page: "стр. 8"; favourites have the full star.
  EXPECT_NE(page.find("href=\"zirta:action/page?t=" + Token + "&amp;n=7\""), std::string::npos);
  EXPECT_NE(page.find(Utf8ToCp1251("стр. 8")), std::string::npos);
  EXPECT_NE(page.find("&#9733;"), std::string::npos);
  EXPECT_NE(page.find("&#9734;"), std::string::npos);
  EXPECT_NE(page.find("aria-live=\"polite\""), std::string::npos);
  EXPECT_NE(page.find("<label for=\"q\">"), std::string::npos);
}

// Each page tells the program when it listens, with its own token, so the
// keys typed while it loaded reach it; the user's lists show a channel's
// catalogue page where the index knows it, as the search does.
TEST(ListPagesTest, PagesSayWhenTheyListenAndListsShowCataloguePages) {
  std::vector<ListRow> rows = Rows();
  rows[3].page = -1;
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"search", SearchPageMarkup(rows, 97, 152, Token)},
      {"favourites", FavouritesPageMarkup(rows, "", Token)},
      {"recent", RecentPageMarkup(rows, "", Token)}};
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    EXPECT_NE(page.find("<body class=\"" + name + "\" data-ready=\"zirta:action/ready?t=" + Token + "\">"),
              std::string::npos);
    for (size_t n = 0; n < rows.size(); ++n) {
      const std::string link = "href=\"zirta:action/page?t=" + Token + "&amp;n=" + std::to_string(n) + "\"";
      EXPECT_EQ(page.find(link) != std::string::npos, rows[n].page >= 0) << n;
    }
    EXPECT_NE(page.find(Utf8ToCp1251(">стр. 8</a>")), std::string::npos);
    EXPECT_NE(page.find(Utf8ToCp1251("aria-label=\"Страница каталога 8: ")), std::string::npos);
    EXPECT_EQ(page.find(Utf8ToCp1251(">стр. 4</a>")), std::string::npos);
  }
  // The search page starts from the counts it was written with.
  EXPECT_NE(pages[0].second.find("id=\"progress\" data-pages=\"97\" data-of=\"152\" data-channels=\"9\""),
            std::string::npos);
  // Gone channels are marked in both of the user's lists.
  for (size_t i : {1, 2}) {
    size_t marks = 0;
    for (size_t at = 0; (at = pages[i].second.find("class=\"missing\"", at)) != std::string::npos; ++at) ++marks;
    EXPECT_EQ(marks, 3u) << pages[i].first;
  }
}

TEST(ListPagesTest, FavouritesMarkWhatIsGoneAndShowTheNotice) {
  const std::string page = FavouritesPageMarkup(Rows(), "<b>notice</b> & \"more\"", Token);
  EXPECT_NE(page.find("role=\"alert\">&lt;b&gt;notice&lt;/b&gt; &amp; &quot;more&quot;</p>"), std::string::npos);
  size_t marks = 0;
  for (size_t at = 0; (at = page.find("class=\"missing\"", at)) != std::string::npos; ++at) ++marks;
  EXPECT_EQ(marks, 3u);  // rows 2, 5 and 8
  EXPECT_NE(page.find("href=\"zirta:action/remove?t=" + Token + "&amp;n=8\""), std::string::npos);
}

}  // namespace
