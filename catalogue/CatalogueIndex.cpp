// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CatalogueIndex.h"

#include "app/AppState.h"

#include <atomic>
#include <cstdlib>

#include "catalogue/RecordFile.h"
#include "platform/system/System.h"

std::vector<IndexedPage> IndexPages(CataloguePageCount);
std::mutex IndexLock;
const std::string_view IndexVersionLine = "Zirta TV catalogue index 1";

namespace {

std::atomic<bool> IndexChanged{false};
// False while an unreadable index could not be moved aside: it is not
// written over.
std::atomic<bool> IndexWritable{true};
constexpr size_t MaxIndexFile = 16 * 1024 * 1024;

// A canonical decimal within [0, limit); anything else is no number of ours.
bool ParseNumber(const std::string& text, int64_t limit, int64_t& value) {
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value < limit;
}

constexpr int64_t LatestTime = int64_t(1) << 40;

}  // namespace

int IndexedPageCount() {
  std::lock_guard<std::mutex> lock(IndexLock);
  int count = 0;
  for (const IndexedPage& page : IndexPages) count += page.indexed ? 1 : 0;
  return count;
}

std::vector<IndexedChannel> IndexedChannels() {
  std::vector<IndexedChannel> all;
  std::lock_guard<std::mutex> lock(IndexLock);
  for (int p = 0; p < CataloguePageCount; ++p)
    for (const ScrapedChannel& c : IndexPages[p].channels) all.push_back({c.title, c.link, c.thumb, p});
  return all;
}

std::unordered_map<std::string, IndexPlace> IndexPlaces(const std::vector<IndexedChannel>& channels) {
  std::unordered_map<std::string, IndexPlace> places;
  places.reserve(channels.size());
  int slot = 0;
  for (size_t i = 0; i < channels.size(); ++i) {
    slot = i > 0 && channels[i - 1].page == channels[i].page ? slot + 1 : 0;
    places.try_emplace(channels[i].link, IndexPlace{channels[i].page, slot});
  }
  return places;
}

bool IndexHoldsLink(const std::string& link) {
  std::lock_guard<std::mutex> lock(IndexLock);
  for (const IndexedPage& page : IndexPages)
    for (const ScrapedChannel& c : page.channels)
      if (c.link == link) return true;
  return false;
}

std::string IndexProgressScript(int indexedPages, int pageCount, size_t channels) {
  return "document.dispatchEvent(new CustomEvent('zirta-index', {detail: {pages: " + std::to_string(indexedPages) +
         ", of: " + std::to_string(pageCount) + ", channels: " + std::to_string(channels) + "}}));\n";
}

void SaveIndexProgress() {
  static std::mutex writing;
  static std::string written;
  std::lock_guard<std::mutex> lock(writing);
  int pages = 0;
  size_t channels = 0;
  {
    std::lock_guard<std::mutex> indexLock(IndexLock);
    for (const IndexedPage& page : IndexPages) {
      pages += page.indexed ? 1 : 0;
      channels += page.channels.size();
    }
  }
  const std::string script = IndexProgressScript(pages, CataloguePageCount, channels);
  if (script != written && ReplaceFileAtomically(IndexProgressName, script)) written = script;
}

void StoreIndexPage(int page, std::vector<ScrapedChannel> channels, int64_t readAt) {
  if (page < 0 || page >= CataloguePageCount) return;
  {
    std::lock_guard<std::mutex> lock(IndexLock);
    IndexedPage& entry = IndexPages[page];
    entry.indexed = true;
    entry.readAt = readAt;
    entry.channels = std::move(channels);
  }
  IndexChanged = true;
}

std::string IndexFileText(const std::vector<IndexedPage>& pages) {
  std::vector<Record> records;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (!pages[p].indexed) continue;
    records.push_back({"page", std::to_string(p), std::to_string(pages[p].readAt), "", ""});
    for (const ScrapedChannel& c : pages[p].channels)
      records.push_back({"channel", std::to_string(p), c.title, c.link, c.thumb});
  }
  return RecordFileText(IndexVersionLine, records);
}

bool ParseIndexFile(std::string_view bytes, std::vector<IndexedPage>& pages) {
  std::vector<Record> records;
  pages.assign(CataloguePageCount, IndexedPage());
  if (!ParseRecordFile(bytes, IndexVersionLine, 5, records)) return false;
  for (const Record& r : records) {
    int64_t page = 0;
    if (!ParseNumber(r[1], CataloguePageCount, page)) return false;
    if (r[0] == "page") {
      int64_t readAt = 0;
      if (!ParseNumber(r[2], LatestTime, readAt)) return false;
      pages[page].indexed = true;
      pages[page].readAt = readAt;
    } else if (r[0] == "channel") {
      // A channel belongs to the page record before it.
      if (!pages[page].indexed) return false;
      pages[page].channels.push_back({r[2], r[3], r[4]});
    } else {
      return false;
    }
  }
  return true;
}

void LoadIndexFile() {
  std::string bytes;
  std::vector<IndexedPage> pages(CataloguePageCount);
  const WholeFileRead read = ReadWholeFile(IndexFileName, bytes, MaxIndexFile);
  if (read != WholeFileRead::Missing && (read != WholeFileRead::Read || !ParseIndexFile(bytes, pages))) {
    // Built again from the site; the old file stays for whoever wants it.
    IndexWritable = !SetFileAside(IndexFileName).empty();
    pages.assign(CataloguePageCount, IndexedPage());
  }
  std::lock_guard<std::mutex> lock(IndexLock);
  IndexPages.swap(pages);
}

bool SaveIndexFileIfChanged() {
  if (!IndexWritable || !IndexChanged.exchange(false)) return true;
  std::vector<IndexedPage> pages;
  {
    std::lock_guard<std::mutex> lock(IndexLock);
    pages = IndexPages;
  }
  const bool written = ReplaceFileAtomically(IndexFileName, IndexFileText(pages));
  if (!written) IndexChanged = true;
  return written;
}
