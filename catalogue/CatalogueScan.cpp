// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CatalogueScan.h"

#include "catalogue/TextExtract.h"

namespace {

constexpr std::string_view TitleMark = "grid_title";
constexpr std::string_view TitleDiv = "<div class=\"grid_title\">";
constexpr std::string_view ThumbMark = "\"thumb\" style=";

void RemoveEvery(std::string& text, std::string_view piece) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(piece, from)) != std::string::npos; from = at + piece.size())
    out.append(text, from, at - from);
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text.swap(out);
}

}  // namespace

void ScanCatalogueLine(std::string& line, CatalogueScan& scan, int slots,
                       const std::function<void(int, std::string&, std::string&)>& onTitle,
                       const std::function<void(int, std::string&)>& onThumb) {
  if (line.find(TitleMark) != std::string::npos) {
    line = DecodeUtf8Line(line);
    RemoveEvery(line, TitleDiv);
    // Lines past the last slot are read but not kept.
    if (scan.titleCount < slots) {
      std::string link = ExtractBetween(line, "<a href=\"", "\">");
      std::string title = ExtractBetween(line, ">", "<");
      onTitle(scan.titleCount, link, title);
    }
    ++scan.titleCount;
  }
  if (line.find(ThumbMark) != std::string::npos) {
    line = DecodeUtf8Line(line);
    if (scan.thumbCount < slots) {
      std::string thumb = ExtractBetween(line, "(", ")");
      onThumb(scan.thumbCount, thumb);
    }
    ++scan.thumbCount;
  }
}

std::vector<ScrapedChannel> ScrapeCatalogueText(std::string_view page, int slots) {
  std::vector<ScrapedChannel> titled;
  std::vector<std::string> thumbs;
  CatalogueScan scan;
  auto title = [&](int slot, std::string& link, std::string& text) {
    titled.resize(slot + 1);
    titled[slot].link.swap(link);
    titled[slot].title.swap(text);
  };
  auto thumb = [&](int slot, std::string& address) {
    thumbs.resize(slot + 1);
    thumbs[slot].swap(address);
  };
  std::string line;
  size_t at = 0;
  while (at < page.size()) {
    size_t end = page.find_first_of(std::string_view("\r\n\0", 3), at);
    if (end == std::string_view::npos) end = page.size();
    line.assign(page.substr(at, end - at));
    at = end;
    if (at < page.size()) at += page[at] == '\r' && at + 1 < page.size() && page[at + 1] == '\n' ? 2 : 1;
    if (scan.titleCount >= slots && scan.thumbCount >= slots) break;
    ScanCatalogueLine(line, scan, slots, title, thumb);
  }
  for (size_t i = 0; i < titled.size() && i < thumbs.size(); ++i) titled[i].thumb = thumbs[i];
  return titled;
}
