// SPDX-License-Identifier: GPL-3.0-or-later
// The channel index: scraped exactly as the strip scrapes, kept in its file
// and searched by any part of a title.
#include <gtest/gtest.h>

#include "app/AppState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueIndex.h"
#include "catalogue/CatalogueScan.h"
#include "catalogue/ChannelSearch.h"
#include "platform/system/Text.h"
#include "SampleTitles.h"
#include "TestFiles.h"

namespace {


// A catalogue page in the site's own format (UTF-8, CR LF).
std::string SitePage(int page) {
  std::string text = "<!DOCTYPE html>\r\n<html lang=\"ru\">\r\n<head><meta charset=\"utf-8\"></head>\r\n<body>\r\n";
  for (int id = page * 21; id < page * 21 + 21; ++id) {
    const std::string n = std::to_string(id);
    text += "<div class=\"grid_item\">\r\n";
    text += "<div class=\"thumb\" style=\"background-image: url(http://img.tv.example/thumbs/" + n + ".jpg);\"></div>\r\n";
    text += "<div class=\"grid_title\"><a href=\"http://tv.example/ru/tv/channel-" + n + "\">" + SampleSiteTitle(id) +
            "</a></div>\r\n</div>\r\n";
  }
  return text + "</body>\r\n</html>\r\n";
}

std::vector<IndexedPage> WholeIndex() {
  std::vector<IndexedPage> pages(CataloguePageCount);
  for (int p = 0; p < CataloguePageCount; ++p) {
    pages[p].indexed = true;
    pages[p].readAt = 1700000000 + p;
    pages[p].channels = ScrapeCatalogueText(SitePage(p), CatalogueSlots);
  }
  return pages;
}

// What the strip's own scraper makes of the same bytes, slot by slot.
std::vector<ScrapedChannel> StripScrape(const std::string& bytes, int count) {
  CreateCatalogue();
  WriteBytes("vexo.txt", bytes);
  LoadCataloguePage("");  // an address that cannot download: the file is read
  std::vector<ScrapedChannel> slots;
  for (int i = 0; i < count; ++i) slots.push_back({ChannelTitles[i], ChannelLinks[i], ThumbnailUrls[i]});
  return slots;
}

// The index takes a page exactly as the strip does: the same line ends, the
// same markers, the same decoding, the same 31 slots.
TEST(ChannelIndexScrape, EveryPageShapeGivesTheStripsSlots) {
  ScratchDirectory dir;
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += "<div class=\"thumb\" style=\"u(p" + std::to_string(i) + ")\"></div>\n<div class=\"grid_title\"><a href=\"l" +
            std::to_string(i) + "\">t" + std::to_string(i) + "</a></div>\n";
  const struct {
    const char* what;
    std::string bytes;
  } Cases[] = {
      {"site page, CR LF", SitePage(96)},
      {"LF only", "<div class=\"grid_title\"><a href=\"a\">Один</a></div>\n<i \"thumb\" style=(x)>\n"},
      {"CR only", "<div class=\"grid_title\"><a href=\"a\">Один</a></div>\r<i \"thumb\" style=(x)>\r"},
      {"zero byte ends a line", std::string("<div class=\"grid_title\"><a href=\"z\">Ноль</a>\0<i \"thumb\" style=(q)>", 63)},
      {"both markers on one line", "<div class=\"grid_title\"><a href=\"b\">Два</a><i class=\"thumb\" style=\"u(pic)\">"},
      {"no link or title marker", "grid_title only\n\"thumb\" style= no brackets\n"},
      {"more lines than slots", many},
      {"a title with markup-like text", "<div class=\"grid_title\"><a href=\"h\">&lt;b&gt; \"x\" &amp;</a></div>\n"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ScrapedChannel> index = ScrapeCatalogueText(c.bytes, CatalogueSlots);
    const std::vector<ScrapedChannel> strip = StripScrape(c.bytes, static_cast<int>(index.size()));
    ASSERT_LE(index.size(), static_cast<size_t>(CatalogueSlots));
    for (size_t i = 0; i < index.size(); ++i) {
      EXPECT_EQ(index[i].title, strip[i].title) << i;
      EXPECT_EQ(index[i].link, strip[i].link) << i;
      EXPECT_EQ(index[i].thumb, strip[i].thumb) << i;
    }
  }
  EXPECT_EQ(ScrapeCatalogueText(SitePage(96), CatalogueSlots).size(), 21u);
  EXPECT_EQ(ScrapeCatalogueText(many, CatalogueSlots).size(), 31u);
}

TEST(ChannelIndexFile, RoundTripKeepsEveryPageAndChannel) {
  std::vector<IndexedPage> pages = WholeIndex();
  // Some pages not yet read, one with a hostile title.
  pages[5] = IndexedPage();
  pages[150] = IndexedPage();
  pages[7].channels[3].title = "tab\there, line\nend\r\\ back \\t slash";
  std::vector<IndexedPage> back;
  ASSERT_TRUE(ParseIndexFile(IndexFileText(pages), back));
  ASSERT_EQ(back.size(), pages.size());
  for (int p = 0; p < CataloguePageCount; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(back[p].indexed, pages[p].indexed);
    EXPECT_EQ(back[p].readAt, pages[p].readAt);
    ASSERT_EQ(back[p].channels.size(), pages[p].channels.size());
    for (size_t i = 0; i < pages[p].channels.size(); ++i) {
      EXPECT_EQ(back[p].channels[i].title, pages[p].channels[i].title);
      EXPECT_EQ(back[p].channels[i].link, pages[p].channels[i].link);
      EXPECT_EQ(back[p].channels[i].thumb, pages[p].channels[i].thumb);
    }
  }
  // One record a line: the hostile title did not break its line.
  const std::string text = IndexFileText(pages);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 150 + 150 * 21);
}

TEST(ChannelIndexFile, MalformedFilesAreRefused) {
  const std::string good = IndexFileText(WholeIndex());
  const std::string header = std::string(IndexVersionLine) + "\n";
  const struct {
    const char* what;
    std::string bytes;
  } Cases[] = {
      {"empty", ""},
      {"another version", "Zirta TV catalogue index 2\n"},
      {"channel before its page", header + "channel\t3\tt\tl\tp\n"},
      {"page out of range", header + "page\t152\t1\t\t\n"},
      {"page with leading zero", header + "page\t07\t1\t\t\n"},
      {"unknown record", header + "chanel\t3\tt\tl\tp\n"},
      {"too few fields", header + "page\t3\t1\n"},
      {"stray escape", header + "page\t3\t1\t\\x\t\n"},
      {"cut in the middle", good.substr(0, good.size() / 2 - 7)},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.what);
    std::vector<IndexedPage> pages;
    EXPECT_FALSE(ParseIndexFile(c.bytes, pages));
  }
}

TEST(ChannelIndexFile, UnreadableIndexIsSetAsideAndTheIndexStartsEmpty) {
  ScratchDirectory dir;
  WriteBytes(IndexFileName, "not an index at all\n");
  LoadIndexFile();
  EXPECT_EQ(IndexedPageCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(IndexFileName));
  EXPECT_EQ(ReadBytes(IndexFileName + ".unreadable-1"), "not an index at all\n");
  // A good one loads whole.
  WriteBytes(IndexFileName, IndexFileText(WholeIndex()));
  LoadIndexFile();
  EXPECT_EQ(IndexedPageCount(), CataloguePageCount);
  EXPECT_EQ(IndexedChannels().size(), 3192u);
  EXPECT_TRUE(IndexHoldsLink("http://tv.example/ru/tv/channel-2039"));
  EXPECT_FALSE(IndexHoldsLink("http://tv.example/ru/tv/channel-3192"));
}

// A list's channel is shown with its catalogue page and brought up in the
// strip at its place there: where the index first lists its address.
TEST(ChannelIndexPlaces, EveryAddressKnowsItsPageAndPlace) {
  std::vector<IndexedChannel> channels;
  const std::vector<IndexedPage> pages = WholeIndex();
  for (int p = 0; p < CataloguePageCount; ++p)
    for (const ScrapedChannel& c : pages[p].channels) channels.push_back({c.title, c.link, c.thumb, p});
  // The same channel listed again on a later page keeps its first place.
  channels.push_back({"again", "http://tv.example/ru/tv/channel-22", "", 151});
  const auto places = IndexPlaces(channels);
  EXPECT_EQ(places.size(), 3192u);
  const struct {
    const char* link;
    int page, slot;  // -1: not indexed
  } Cases[] = {
      {"http://tv.example/ru/tv/channel-0", 0, 0},       {"http://tv.example/ru/tv/channel-20", 0, 20},
      {"http://tv.example/ru/tv/channel-21", 1, 0},      {"http://tv.example/ru/tv/channel-22", 1, 1},
      {"http://tv.example/ru/tv/channel-2018", 96, 2},   {"http://tv.example/ru/tv/channel-3191", 151, 20},
      {"http://tv.example/ru/tv/channel-3192", -1, -1},  {"", -1, -1},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.link);
    auto it = places.find(c.link);
    const IndexPlace place = it == places.end() ? IndexPlace() : it->second;
    EXPECT_EQ(place.page, c.page);
    EXPECT_EQ(place.slot, c.slot);
  }
  // Pages with fewer channels than the strip's rows count their own places.
  const std::vector<IndexedChannel> shortPages = {{"a", "l1", "", 3}, {"b", "l2", "", 3}, {"c", "l3", "", 7}};
  const auto shortPlaces = IndexPlaces(shortPages);
  EXPECT_EQ(shortPlaces.at("l2").slot, 1);
  EXPECT_EQ(shortPlaces.at("l3").page, 7);
  EXPECT_EQ(shortPlaces.at("l3").slot, 0);
}

// The search page follows the index through a script the program writes:
// numbers only, in one event, written again only when they change.
TEST(ChannelIndexProgress, TheScriptCarriesTheCountsAndIsWrittenOnChange) {
  EXPECT_EQ(IndexProgressScript(57, 152, 1197),
            "document.dispatchEvent(new CustomEvent('zirta-index', {detail: {pages: 57, of: 152, channels: 1197}}));\n");
  ScratchDirectory dir;
  WriteBytes(IndexFileName, IndexFileText(WholeIndex()));
  LoadIndexFile();
  SaveIndexProgress();
  EXPECT_EQ(ReadBytes(IndexProgressName), IndexProgressScript(152, 152, 3192));
  // Unchanged counts are not written again.
  WriteBytes(IndexProgressName, "left alone");
  SaveIndexProgress();
  EXPECT_EQ(ReadBytes(IndexProgressName), "left alone");
  {
    std::lock_guard<std::mutex> lock(IndexLock);
    IndexPages[151] = IndexedPage();
  }
  SaveIndexProgress();
  EXPECT_EQ(ReadBytes(IndexProgressName), IndexProgressScript(151, 152, 3171));
}

// Search over the whole sample catalogue: 3,192 channels.
TEST(ChannelSearchTest, QueriesOverTheWholeIndex) {
  std::vector<std::string> keys;
  std::vector<IndexedPage> pages = WholeIndex();
  for (const IndexedPage& page : pages)
    for (const ScrapedChannel& channel : page.channels) keys.push_back(SearchKey(channel.title));
  ASSERT_EQ(keys.size(), 3192u);
  const struct {
    const char* query;  // as typed (UTF-8)
    size_t found;
    int first;  // the first channel found, or -1
  } Cases[] = {
      {"ёлки", 86, 30},         {"ЕЛКИ", 86, 30},   {"елки-палки", 86, 30}, {"ПАЛКИ", 86, 30},
      {"СпОрТ", 173, 1},        {"спорт", 173, 1},  {"джаз", 86, 34},       {"jazz", 0, -1},
      {"2039", 1, 2038},        {"ки 20", 9, -1},   {"xyz", 0, -1},         {"ё", 1983, -1},
      {"", 3192, 0},            {"тв", 431, -1},    {"Мультики 2019", 1, 2018},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.query);
    const std::vector<int> found = SearchKeys(keys, Utf8ToCp1251(c.query));
    EXPECT_EQ(found.size(), c.found);
    if (c.first >= 0 && !found.empty()) {
      EXPECT_EQ(found.front(), c.first);
    }
  }
}

// Letters without case, "ё" as "е", Latin and Cyrillic each as typed.
TEST(ChannelSearchTest, KeysFoldCaseAndYoButNotScript) {
  const struct {
    const char* title;
    const char* query;
    bool found;
  } Cases[] = {
      {"MTV Hits", "mtv", true},  {"MTV Hits", "HITS", true},   {"MTV Hits", "мтв", false},
      {"Мтв", "MTV", false},      {"ЁЖИК", "ежик", true},       {"ежик", "ЁЖИК", true},
      {"Україна", "УКРАЇНА", true}, {"Ґанок", "ґан", true},       {"a<b>&\"", "<B>&\"", true},
      {"Первый", "первый канал", false},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(std::string(c.title) + " / " + c.query);
    const std::vector<std::string> keys = {SearchKey(Utf8ToCp1251(c.title))};
    EXPECT_EQ(SearchKeys(keys, Utf8ToCp1251(c.query)).size(), c.found ? 1u : 0u);
  }
}

}  // namespace
