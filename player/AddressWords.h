// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a resolved address says about itself: whether it is a picture, and
// the words of its host and path that mark advertisements, counters and
// widgets or player pages. The kind of stream it names is StreamKinds.h's.
#include <string_view>

// The path names a picture (.jpg, .png, .gif, .webp, .svg ...).
bool IsPicturePath(std::string_view path);

// Host or path of a resolved address has a word of advertising (ad, ads,
// vast, preroll, banner, ad networks) or of tracking (pixel, beacon,
// counter, analytics).
bool HasAdvertWords(std::string_view resolved);
// Counters, statistics, social widgets, comments, log-in and consent
// frames: what an <iframe> on a channel page is when it is not the player.
bool HasWidgetWords(std::string_view resolved);
// An address as the page wrote it (before its query) speaks of a player:
// player, embed, live, stream, video, tv, channel, broadcast... As written,
// since a relative address would otherwise borrow the words of the channel
// page's own address.
bool HasPlayerWords(std::string_view written);
// An embedded player page of a known video site (YouTube, Vimeo, Rutube,
// VK, OK, Dailymotion, Twitch, Facebook video).
bool IsKnownVideoEmbed(std::string_view resolved);

// The same tests for a free text of words (an id, a class list, a script's
// key such as "adTagUrl"): words split at non-letters and at a lower-case to
// upper-case step.
bool TextHasAdvertWords(std::string_view text);
bool TextHasPlayerWords(std::string_view text);
