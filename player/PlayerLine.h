// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program writes for a player it found on a channel page: the
// player page's third line, and the fragment that hands the page's script
// the channel's address (and, beside a flash embed, the player found too).
#include <string>
#include <string_view>

#include "player/PagePlayer.h"

// "&", "<", ">", '"' and "'" as character references.
std::string HtmlEscape(std::string_view text);

// A <video> for a stream, an <iframe> for a player page, made from nothing
// but the player's address; empty for no player. A radio gets a plain audio
// player under the station's `title` (a core text, escaped here) and its
// picture where the page had one.
std::string PlayerLine(const PagePlayer& player, std::string_view title = std::string_view());

// A value for the fragment's "name=value" pairs: the core text as UTF-8,
// every byte but A-Z a-z 0-9 - . _ ~ percent-encoded, so URLSearchParams
// gives it back exactly. The web view hands the fragment on as it is.
std::string FragmentValue(std::string_view text);

// "page=<channel address>" (left out when the address is empty), then, when
// the page's flash line became the player page, "&video=<stream>" or
// "&frame=<player page>" for the player also found on the page: the
// script's way out when the flash embed names nothing the browser plays.
// Without a flash line the player found is in the page itself.
std::string PlayerFragment(std::string_view channelAddress, bool flashLine,
                           const PagePlayer& found);
