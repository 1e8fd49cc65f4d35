// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's two lists: favourites ("Избранное"), in the order added, and
// the channels watched lately ("Недавние"), newest first. Each keeps a
// channel's title, address and thumbnail address, so it plays while its
// catalogue page is not loaded. Kept in "favourites.txt" and "recent.txt" in
// the working directory and written whole after every change.
#include <string>
#include <vector>

struct SavedChannel {
  std::string title;  // core texts, as scraped
  std::string link;
  std::string thumb;
};

constexpr size_t RecentLimit = 50;

extern std::vector<SavedChannel> Favourites;
extern std::vector<SavedChannel> Recent;
// Set when a list's file could not be read at start-up: says where it was
// put (a core text), for the list's page to show.
extern std::string FavouritesNotice;
extern std::string RecentNotice;

extern const std::string FavouritesFileName;
extern const std::string RecentFileName;

// Start-up: both lists from their files.
void LoadChannelLists();

bool IsFavourite(const std::string& link);
// Adds the channel at the end, or removes it when it is there already;
// returns whether it is a favourite now.
bool ToggleFavourite(const SavedChannel& channel);
void RemoveFavourite(size_t position);
// The channel goes to the top of the recent list, once, which keeps the
// newest RecentLimit.
void NoteWatched(const SavedChannel& channel);
void ClearRecent();
