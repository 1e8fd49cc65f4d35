// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every channel of the catalogue's 152 pages, as far as they have been read,
// kept in "catalogue-index.txt" in the working directory between runs. The
// index builder fills it in the background; the strip's own page loads add
// their page too.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/CatalogueScan.h"

constexpr int CataloguePageCount = 152;
// A page read longer ago than this is read again.
constexpr int64_t IndexPageLifetimeSeconds = 24 * 60 * 60;

struct IndexedChannel {
  std::string title;
  std::string link;
  std::string thumb;
  int page = 0;
};

struct IndexedPage {
  bool indexed = false;
  int64_t readAt = 0;  // seconds since 1970, when the page arrived
  std::vector<ScrapedChannel> channels;
};

// One entry per catalogue page; guarded by IndexLock, which is held only to
// copy or replace entries, never across a download or a file write.
extern std::vector<IndexedPage> IndexPages;
extern std::mutex IndexLock;

extern const std::string IndexFileName;
extern const std::string_view IndexVersionLine;

// Pages the index holds, 0 to 152.
int IndexedPageCount();
// Every channel indexed, page by page, in the order of each page.
std::vector<IndexedChannel> IndexedChannels();
// Where an indexed channel stands: its page, and its place on that page.
struct IndexPlace {
  int page = -1;
  int slot = -1;
};
// The place of every address among `channels` (as IndexedChannels gives
// them, page by page); one listed twice counts where it comes first.
std::unordered_map<std::string, IndexPlace> IndexPlaces(const std::vector<IndexedChannel>& channels);
// Whether the address is among the indexed channels.
bool IndexHoldsLink(const std::string& link);

// What the search page's script reads to follow the index as it grows: a
// script of its own (a page of ours may fetch nothing, only run our files)
// that hands the counts to the page in a "zirta-index" event.
std::string IndexProgressScript(int indexedPages, int pageCount, size_t channels);
// Writes it into the working directory when the counts changed since it was
// last written; from any thread, the latest counts last.
void SaveIndexProgress();

// Puts a page's channels in (thread-safe) and notes that the file needs
// writing.
void StoreIndexPage(int page, std::vector<ScrapedChannel> channels, int64_t readAt);
// Reads the file into IndexPages (empty when missing or unreadable; an
// unreadable one is set aside). Start-up, before the builder runs.
void LoadIndexFile();
// Writes IndexPages to the file when something changed since the last write.
bool SaveIndexFileIfChanged();

// The file's text and back (for the tests): one "page" record per page read
// (number, time), one "channel" record per channel (page, title, link, thumb).
std::string IndexFileText(const std::vector<IndexedPage>& pages);
bool ParseIndexFile(std::string_view bytes, std::vector<IndexedPage>& pages);
