// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/IndexBuilder.h"

#include "app/AppState.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueIndex.h"
#include "platform/system/System.h"

std::atomic<bool> IndexStopRequested{false};

namespace {

int IndexThread = 0;
constexpr size_t MaxPageFile = 32 * 1024 * 1024;
// Short naps, so that a stop is seen at once.
constexpr int NapMilliseconds = 50;
// After a failure (offline, say) the next try waits longer each time, up to
// five minutes.
constexpr int FirstRetrySeconds = 2;
constexpr int LongestRetrySeconds = 300;
// With every page fresh, look again now and then.
constexpr int IdleSeconds = 60;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Sleeps until the time has passed or a stop is asked; false on a stop.
bool Nap(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!IndexStopRequested) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, std::chrono::milliseconds(NapMilliseconds)));
  }
  return false;
}

std::chrono::steady_clock::time_point LastRequestEnded;

// Until no other download of the program runs, none ended for a while, and
// the builder's own last one a gap ago; false on a stop.
bool WaitForQuiet() {
  while (!IndexStopRequested) {
    const auto sinceOwn = std::chrono::steady_clock::now() - LastRequestEnded;
    if (DownloadsRunning() == 0 && MillisecondsSinceLastDownload() >= IndexQuietTime &&
        sinceOwn >= std::chrono::milliseconds(IndexRequestGap))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(NapMilliseconds));
  }
  return false;
}

// The page to read next: the lowest one never read, else the one read
// longest ago once it is older than a day; -1 when all are fresh.
int NextPage(int64_t now) {
  std::lock_guard<std::mutex> lock(IndexLock);
  int stalest = -1;
  for (int p = 0; p < CataloguePageCount; ++p) {
    const IndexedPage& page = IndexPages[p];
    if (!page.indexed) return p;
    if (now - page.readAt >= IndexPageLifetimeSeconds &&
        (stalest < 0 || page.readAt < IndexPages[stalest].readAt))
      stalest = p;
  }
  return stalest;
}

std::vector<ScrapedChannel> ScrapeFile(const std::string& name) {
  std::string bytes;
  if (ReadWholeFile(name, bytes, MaxPageFile) != WholeFileRead::Read) return {};
  return ScrapeCatalogueText(bytes, CatalogueSlots);
}

// What the thread keeps of the index file merged with pages the strip added
// meanwhile: whichever was read later wins.
void LoadAndMerge() {
  std::vector<IndexedPage> added;
  {
    std::lock_guard<std::mutex> lock(IndexLock);
    added = IndexPages;
  }
  LoadIndexFile();
  for (int p = 0; p < CataloguePageCount; ++p) {
    if (!added[p].indexed) continue;
    bool newer;
    {
      std::lock_guard<std::mutex> lock(IndexLock);
      newer = !IndexPages[p].indexed || IndexPages[p].readAt <= added[p].readAt;
    }
    if (newer) StoreIndexPage(p, added[p].channels, added[p].readAt);
  }
}

}  // namespace

int IndexBuilder(int) {
  DownloadInBackground();
  LoadAndMerge();
  int failures = 0;
  while (!IndexStopRequested) {
    SaveIndexFileIfChanged();
    SaveIndexProgress();
    const int page = NextPage(Now());
    if (page < 0) {
      if (!Nap(IdleSeconds * 1000)) break;
      continue;
    }
    if (!WaitForQuiet()) break;
    const int result = DownloadToFile(CataloguePageAddress(page), IndexPageCacheName, &IndexStopRequested);
    LastRequestEnded = std::chrono::steady_clock::now();
    if (IndexStopRequested) break;
    std::vector<ScrapedChannel> channels = result == 0 ? ScrapeFile(IndexPageCacheName) : std::vector<ScrapedChannel>();
    // A page without a channel is an error page, not an empty catalogue
    // page: what the index held of it stays.
    if (!channels.empty()) {
      StoreIndexPage(page, std::move(channels), Now());
      failures = 0;
      continue;
    }
    const int wait = std::min(LongestRetrySeconds, FirstRetrySeconds << std::min(failures, 8));
    ++failures;
    if (!Nap(wait * 1000)) break;
  }
  SaveIndexFileIfChanged();
  return 0;
}

void StartIndexBuilder() {
  if (ThreadIsRunning(IndexThread)) return;
  IndexStopRequested = false;
  IndexThread = ThreadStart(IndexBuilder, 0);
}

void StopIndexBuilder() {
  IndexStopRequested = true;
  ThreadJoin(IndexThread);
  IndexThread = 0;
}

void IndexStripPage(int page) {
  std::vector<ScrapedChannel> channels = ScrapeFile(ListCacheName);
  if (!channels.empty()) {
    StoreIndexPage(page, std::move(channels), Now());
    SaveIndexProgress();
  }
}
