// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kinds of stream an address or a media type names, in one table: the
// address tests read it (StreamKindOfPath, StreamKindOfType), so does the
// finder of stream addresses in a page's scripts (ScriptStreams.cpp), and the
// player script's own list of what a <video> plays (PLAYABLE in
// assets/js000000.js, which cannot include this) is tested against it.
#include <span>
#include <string_view>

enum class StreamKind {
  Unknown,     // nothing says what it is
  Hls,         // .m3u8, application/x-mpegURL
  Dash,        // .mpd, application/dash+xml
  File,        // MP4, WebM, FLV and QuickTime files
  Audio,       // a radio station's sound: MP3, AAC, Ogg, Opus, FLAC
  Playlist,    // .m3u, .pls: a list naming the streams, read before playing
  Unplayable,  // named as something the browser cannot play (HDS, RTMP, flash, video sites)
};

// One name of a kind: an extension (without the dot) or a media type (or a
// player's word for one), in lower case.
struct StreamKindName {
  std::string_view text;
  StreamKind kind;
};

// Every extension that names a kind, streams before playlists before the
// unplayable ones.
std::span<const StreamKindName> StreamExtensions();
// Every media type and player's type word that names a kind; besides these,
// a type that starts with "rtmp" is Unplayable.
std::span<const StreamKindName> StreamTypes();

// By the extension of the path's last segment (letter case ignored).
StreamKind StreamKindOfPath(std::string_view path);
// By a media type as <source type> or a player's set-up gives it (letter
// case, spaces around it and parameters after ";" ignored).
StreamKind StreamKindOfType(std::string_view type);
// Hls, Dash, File and Audio: the engine's media elements play them as they are.
bool IsPlayable(StreamKind kind);
