// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playlist files a channel page names: an M3U list of streams (#EXTINF
// entries, or bare addresses), a PLS list (File1=...), or what turns out to
// be an HLS playlist after all.
#include <string_view>

#include "player/PagePlayer.h"

// The player for the playlist `listed` names, given the file's text: its
// first stream the browser may play, resolved against the playlist's own
// address and checked; the playlist itself where it is an HLS playlist
// (#EXT-X- tags). A radio's playlist (one an <audio> named, a PLS list, an
// entry of sound) gives an Audio player with the picture kept. Entries that
// are playlists again, other schemes, pictures, pages and advertisements
// are passed over; none left gives no player. Only the text's first MiB is
// read.
PagePlayer PlaylistPlayer(const PagePlayer& listed, std::string_view text);
constexpr size_t MostPlaylistText = 1 << 20;
