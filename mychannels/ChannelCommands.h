// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Channels at hand: the search over the catalogue index, favourites and the
// recently watched, shown as pages of the program's own in the browser
// area, with their keys, the strip's context menu and the page actions.

// Control numbers of the commands (keys and menu items raise them).
enum ChannelsAtHandControl {
  SearchCommandControl = 130,      // Ctrl+F
  FavouritesCommandControl = 131,  // Ctrl+B
  RecentCommandControl = 132,      // Ctrl+H
  FavouriteKeyControl = 133,       // Ctrl+D: the channel playing in or out
  MenuFavouriteControl = 134,      // the strip menu's favourite item
};

// Start-up, once the window exists: the lists, the keys, the menus and the
// pages whose actions are heard.
void SetUpChannelsAtHand();
// A command of the above, or a page's action; false for any other control.
bool ChannelsAtHandCommand(int control);
// The strip's title link asked for its context menu.
void StripMenuCommand(int link);
// After the channel command has played a strip title: it is the channel
// playing, and the newest of the recently watched.
void NoteStripChannelPlayed(int link);
// Something else than a channel took the browser (a category page).
void ForgetNowPlaying();
