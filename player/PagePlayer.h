// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Today's player on a channel page: a <video>, a stream in a player's
// script set-up, or a player <iframe>.
#include <string>
#include <string_view>

enum class PlayerKind {
  None,
  Stream,  // an address for a <video>
  Frame,   // a player page's address for an <iframe>
};

struct PagePlayer {
  PlayerKind kind = PlayerKind::None;
  std::string address;  // absolute http(s), checked and escaped (ASCII)
};

// The most certain player of the page: a <video> (its src or <source>
// children, HLS, DASH and files before what is of no known kind) first, then
// a stream in a script or data-* set-up (HLS before DASH before files, the
// first of a kind in page order), then the iframe most surely a player
// (the first of equal ones). Relative addresses resolve against the page's
// <base href> when it has one, else `pageAddress` (UTF-8). Reads the page
// once, in time linear in its size.
PagePlayer FindPagePlayer(std::string_view page, std::string_view pageAddress);
