// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process-wide state the parts of the program share. The catalogue's
// arrays live with the catalogue (catalogue/Catalogue.h).
#include <cstdint>
#include <string>
#include <vector>

extern int32_t CurrentPage;       // catalogue page shown, 0..151
extern std::string AppDir;        // program directory, ending with "/"
extern int32_t SkinLoaded;        // 1 when the skin library is bound
extern int ThumbnailThread;       // worker started last, 0 for none
extern int LogoPicture;           // picture number of the logo
extern int32_t LastEvent;         // kind of the event taken last
extern int32_t LastEventControl;  // control named by that event

// Control numbers of the main window.
enum ControlNumber {
  MainWindowControl = 100,
  PlayerFrame = 101,
  WebViewControl = 102,
  ChannelStrip = 103,
  PrevPageLink = 104,
  NextPageLink = 105,
  HomeButton = 106,
  PageLabel = 107,
  LogoImage = 117,
  StripBackground = 777,
  FirstTitleLink = 30,
  LastTitleLink = 50,
};

constexpr int StripRows = 21;

// "file://localhost/" + AppDir + name, joined as they are.
std::string LocalPageUrl(const std::string& name);
// AppDir computed from the executable's path: cut after its last slash or
// backslash.
std::string DirectoryOfPath(const std::string& path);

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
