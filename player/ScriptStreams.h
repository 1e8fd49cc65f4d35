// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stream addresses written into a player's set-up: the string literals of a
// page's scripts (JW Player, Clappr, hls.js, Video.js, Playerjs, Flowplayer,
// DPlayer, Shaka, JSON data) and set-up values kept in data-* attributes.
//
// An address counts when its path ends in the extension of a stream the
// engine plays or of a playlist (StreamKinds.h: .m3u8, .mpd, .mp4, a radio's
// .mp3, the playlists .m3u and .pls ...; a query may follow) and it was
// written out whole, or spelled from literals alone (see ScriptLiterals.h). Not counted: a literal joined with "+" at the address's
// end, a template literal with "${", a bare extension, an address inside a
// query, one in a comment, Playerjs's encoded "#..." strings, and addresses
// of advertisements or tracking (by their words, or by where they stand: the
// value of a key such as adTagUrl or preroll, anything inside advertising:
// {...} or ima({...})).
#include <string>
#include <string_view>

struct StreamFinds {
  std::string base;  // what relative addresses resolve against
  // Addresses the page may still have resolved. Each costs up to the
  // length of the base; a page made of nothing but candidates must not
  // multiply that by its size.
  int resolutionsLeft = 4096;
  // The first address of each kind, in the order they were met; resolved.
  std::string hls;
  std::string dash;
  std::string file;
  std::string audio;
  std::string playlist;
  // Only whole (http(s) or protocol-relative) addresses count: in a flash
  // player's set-up that names an RTMP server, the relative ones are names
  // on that server.
  bool absoluteOnly = false;
};

// A script's text (JavaScript or JSON), as it stands between its tags.
void FindScriptStreams(std::string_view script, StreamFinds& finds);
// One attribute's value as written in the markup: character references are
// decoded first; a value that is JSON is read as a script.
void FindAttributeStreams(std::string_view value, StreamFinds& finds);

// ResolveWebAddress against finds.base, while resolutions are left.
std::string ResolveInPage(StreamFinds& finds, std::string_view reference);
