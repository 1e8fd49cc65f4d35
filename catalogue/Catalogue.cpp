// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"

#include <string_view>

#include "app/AppState.h"
#include "catalogue/CatalogueScan.h"
#include "catalogue/TextExtract.h"
#include "platform/system/System.h"

std::string ChannelTitles[CatalogueSlots];
std::string ChannelLinks[CatalogueSlots];
std::string ThumbnailUrls[CatalogueSlots];
std::mutex CatalogueLock;

namespace {

constexpr int ListFile = 0;

}  // namespace

void CreateCatalogue() {
  std::lock_guard<std::mutex> lock(CatalogueLock);
  for (int i = 0; i < CatalogueSlots; ++i) {
    ChannelTitles[i].clear();
    ChannelLinks[i].clear();
    ThumbnailUrls[i].clear();
  }
}

std::string CopyThumbnailUrl(int slot) {
  std::lock_guard<std::mutex> lock(CatalogueLock);
  return slot >= 0 && slot < CatalogueSlots ? ThumbnailUrls[slot] : std::string();
}

std::string CataloguePageAddress(int page) {
  return std::string("http://") + ZIRTA_CATALOGUE_HOST + "/ru/tv,channels?page=" +
         std::to_string(page);
}

bool LoadCataloguePage(const std::string& address) {
  // A failed download leaves the earlier list in place, and that is what
  // gets read: the page shown is the last one that arrived.
  const bool arrived = DownloadToFile(address, ListCacheName) == 0;
  if (!FileOpenRead(ListFile, ListCacheName)) return arrived;
  CatalogueScan scan;
  auto storeTitle = [](int slot, std::string& link, std::string& title) {
    std::lock_guard<std::mutex> lock(CatalogueLock);
    ChannelLinks[slot].swap(link);
    ChannelTitles[slot].swap(title);
  };
  auto storeThumb = [](int slot, std::string& thumb) {
    std::lock_guard<std::mutex> lock(CatalogueLock);
    ThumbnailUrls[slot].swap(thumb);
  };
  std::string line;
  while (!FileEof(ListFile)) {
    FileReadLine(ListFile, line);
    // With every slot written, no later line can change one: they are read
    // to the end, as before, but no longer decoded.
    if (scan.titleCount >= CatalogueSlots && scan.thumbCount >= CatalogueSlots) continue;
    ScanCatalogueLine(line, scan, CatalogueSlots, storeTitle, storeThumb);
  }
  FileClose(ListFile);
  return arrived;
}
