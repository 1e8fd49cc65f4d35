// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether an <iframe> on a channel page is the channel's player rather than
// an advertisement, a counter or a widget.
#include <string_view>

#include "player/PageTags.h"

// The address the frame loads, as written: its src, or where src is missing,
// empty or about:blank, the lazy-loading attribute that will fill it
// (data-src, data-lazy-src, data-original...).
std::string_view FrameSource(const PageTag& tag);

// How surely the frame is a player, from the frame's address (resolved, and
// as written) and its attributes; below PlayerFrameThreshold it is taken for none.
// Evidence for a player: fullscreen allowed, a known video site's embed
// page, player words in the address or in the frame's id, class, name or
// title, a player's size and shape. Never a player: advertising, counter or
// widget words (unless it is a known video embed), a hidden frame, a tiny
// one, or one of a banner's shape (728x90, 468x60, 160x600, 1x1).
int PlayerFrameScore(const PageTag& tag, std::string_view resolved, std::string_view written);
constexpr int PlayerFrameThreshold = 2;
