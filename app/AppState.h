// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process-wide state the parts of the program share: the catalogue page
// shown, and the names of the files the program writes, which the start-up
// sweep knows as well. The catalogue's arrays live with the catalogue
// (catalogue/Catalogue.h), the control numbers in app/ControlIds.h.
#include <cstdint>
#include <string>
#include <vector>

extern int32_t CurrentPage;  // catalogue page shown, 0..151



// The files the program downloads into, named relative to the working
// directory.
extern const std::string ListCacheName;    // the catalogue page
extern const std::string PlayerCacheName;  // the channel page
extern const std::string PlaylistCacheName;  // a playlist file the channel page names
// The strip row's thumbnail, "img/<row>.jpg".
std::string ThumbnailFileName(int row);
// What the catalogue index and the user's lists keep, and their pages.
extern const std::string IndexFileName;          // every channel of the catalogue
extern const std::string IndexPageCacheName;     // the page the index reads
extern const std::string IndexProgressName;      // how far it is, for the search page
extern const std::string FavouritesFileName;
extern const std::string RecentFileName;
extern const std::string SearchPageName;
extern const std::string FavouritesPageName;
extern const std::string RecentPageName;
// The folder of the thumbnails the lists show, one file a picture.
extern const std::string ThumbnailCacheDirectory;

// Every file the program replaces through a temporary beside it: the
// downloads above, and any file it comes to write the same way. A killed run
// leaves such temporaries behind; the start-up sweep removes the stale ones
// of exactly these names and nothing else in the user's directories, so a
// file the program starts writing this way is added here.
std::vector<std::string> OwnReplacedFiles();
