// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppState.h"

#include "app/ControlIds.h"

int32_t CurrentPage = 0;

const std::string ListCacheName = "vexo.txt";
const std::string PlayerCacheName = "vexoTV.txt";
const std::string PlaylistCacheName = "vexoPL.txt";
const std::string IndexFileName = "catalogue-index.txt";
const std::string IndexPageCacheName = "catalogue-page.txt";
const std::string IndexProgressName = "index-progress.js";
const std::string FavouritesFileName = "favourites.txt";
const std::string RecentFileName = "recent.txt";
const std::string SearchPageName = "search.htm";
const std::string FavouritesPageName = "favourites.htm";
const std::string RecentPageName = "recent.htm";
const std::string ThumbnailCacheDirectory = "thumbs";

std::string ThumbnailFileName(int row) {
  return "img/" + std::to_string(row) + ".jpg";
}

std::vector<std::string> OwnReplacedFiles() {
  std::vector<std::string> files = {ListCacheName, PlayerCacheName, PlaylistCacheName, IndexFileName, IndexPageCacheName,
                                    IndexProgressName,
                                    FavouritesFileName, RecentFileName, SearchPageName,
                                    FavouritesPageName, RecentPageName};
  for (int row = 0; row < StripRows; ++row) files.push_back(ThumbnailFileName(row));
  // The folder is the program's own: any of its pictures.
  files.push_back(ThumbnailCacheDirectory + "/*");
  return files;
}

