// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Flash players in a channel page that its flash line does not show: an
// <object> known only by the flash class id, a type spelled with character
// references, a value cut short by raw quotes inside it. Their configuration
// is read as data, the way the player read it (flashvars, the movie
// address's query, Flowplayer's config, JSON playlists), for the stream the
// browser can play in the flash player's place.
#include <string>
#include <vector>

#include "player/PageTags.h"
#include "player/ScriptStreams.h"
#include "player/StreamKinds.h"

// One player: an <object> with all inside it (<param>s, nested objects and
// <embed>s), or an <embed> alone.
struct FlashEmbed {
  int objectsOpen = 0;
  bool flashType = false;  // a part's type or class id names flash
  bool otherType = false;  // a part's type or class id names something else
  std::vector<std::string> movies;     // as written, character references decoded
  std::vector<std::string> flashvars;  // likewise
  std::string base;                    // the flash "base", where given
};

// Adds an <object>, <embed> or <param> to the player being read.
void AddFlashPart(const PageTag& tag, FlashEmbed& embed);

struct FlashStream {
  std::string address;  // resolved, checked
  StreamKind kind = StreamKind::Unknown;
};

// The first stream the player's configuration names that the browser may
// play, resolved as the player resolved it (against the page, or its flash
// base); false for a player that is no flash player, names RTMP streams,
// ids, pictures or configuration files only. Nothing is fetched.
bool FindFlashStream(const FlashEmbed& embed, StreamFinds& page, FlashStream& found);

// The value of attribute `name` as the tag's text holds it, also where raw
// quotes inside it end the parsed value early: the value runs to the last
// quote of its kind after which the tag goes on with another attribute or
// ends. Character references not decoded; empty when absent.
std::string AttributeText(const PageTag& tag, std::string_view name);
