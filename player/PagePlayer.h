// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Today's player on a channel page: a <video> or a radio's <audio>, a flash
// embed the flash line does not show, a stream in a player's script set-up,
// a player <iframe>, or a link straight to the stream.
#include <string>
#include <string_view>

enum class PlayerKind {
  None,
  Stream,  // an address for a <video>
  Audio,   // a radio station's address for an <audio>
  Frame,   // a player page's address for an <iframe>
};

struct PagePlayer {
  PlayerKind kind = PlayerKind::None;
  std::string address;  // absolute http(s), checked and escaped (ASCII)
  // The address names a playlist file (.m3u, .pls, or an .m3u8 that the page
  // only links to) whose first stream is the player: the program reads it
  // before anything plays.
  bool playlist = false;
  std::string picture;  // a radio station's picture, checked; may be empty
};

// The most certain player of the page: a <video> (its src or <source>
// children, HLS, DASH and files before what is of no known kind) first, then
// an <audio>, then a flash player's stream (read from its configuration as
// the player read it), then a stream in a script or data-* set-up (HLS
// before DASH before files before sound before playlists, the first of a
// kind in page order), then the iframe most surely a player (the first of
// equal ones), and last a link to a stream or a playlist ("watch in your own
// player"). Relative addresses resolve against the page's <base href> when it
// has one, else `pageAddress` (UTF-8). Reads the page once, in time linear in
// its size.
PagePlayer FindPagePlayer(std::string_view page, std::string_view pageAddress);
