// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppState.h"

int32_t CurrentPage = 0;
std::string AppDir;
int32_t SkinLoaded = 0;
int ThumbnailThread = 0;
int LogoPicture = 0;
int32_t LastEvent = 0;
int32_t LastEventControl = 0;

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

std::string LocalPageUrl(const std::string& name) {
  return "file://localhost/" + AppDir + name;
}

std::string DirectoryOfPath(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
