// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/StreamKinds.h"

#include "player/PageText.h"

namespace {

const StreamKindName Extensions[] = {
    {"m3u8", StreamKind::Hls},
    {"mpd", StreamKind::Dash},
    {"mp4", StreamKind::File},
    {"m4v", StreamKind::File},
    {"f4v", StreamKind::File},
    {"mov", StreamKind::File},
    {"webm", StreamKind::File},
    {"flv", StreamKind::File},
    {"mp3", StreamKind::Audio},
    {"aac", StreamKind::Audio},
    {"ogg", StreamKind::Audio},
    {"oga", StreamKind::Audio},
    {"opus", StreamKind::Audio},
    {"m4a", StreamKind::Audio},
    {"flac", StreamKind::Audio},
    {"m3u", StreamKind::Playlist},
    {"pls", StreamKind::Playlist},
    {"f4m", StreamKind::Unplayable},  // HDS
    {"swf", StreamKind::Unplayable},
};

const StreamKindName Types[] = {
    {"application/x-mpegurl", StreamKind::Hls},
    {"application/vnd.apple.mpegurl", StreamKind::Hls},
    {"audio/mpegurl", StreamKind::Hls},
    {"audio/x-mpegurl", StreamKind::Hls},
    {"vnd.apple.mpegurl", StreamKind::Hls},
    {"hls", StreamKind::Hls},
    {"m3u8", StreamKind::Hls},
    {"application/dash+xml", StreamKind::Dash},
    {"dash", StreamKind::Dash},
    {"mpd", StreamKind::Dash},
    {"video/mp4", StreamKind::File},
    {"video/webm", StreamKind::File},
    {"video/x-flv", StreamKind::File},
    {"video/flv", StreamKind::File},
    {"video/quicktime", StreamKind::File},
    {"video/x-m4v", StreamKind::File},
    {"video/ogg", StreamKind::File},
    {"mp4", StreamKind::File},
    {"webm", StreamKind::File},
    {"flv", StreamKind::File},
    {"audio/mpeg", StreamKind::Audio},
    {"audio/mp3", StreamKind::Audio},
    {"audio/aac", StreamKind::Audio},
    {"audio/aacp", StreamKind::Audio},
    {"audio/ogg", StreamKind::Audio},
    {"audio/opus", StreamKind::Audio},
    {"audio/mp4", StreamKind::Audio},
    {"audio/flac", StreamKind::Audio},
    {"mp3", StreamKind::Audio},
    {"aac", StreamKind::Audio},
    {"sound", StreamKind::Audio},
    {"audio", StreamKind::Audio},
    {"audio/x-scpls", StreamKind::Playlist},
    {"audio/scpls", StreamKind::Playlist},
    {"pls", StreamKind::Playlist},
    {"application/f4m+xml", StreamKind::Unplayable},
    {"application/adobe-f4m", StreamKind::Unplayable},
    {"video/youtube", StreamKind::Unplayable},
    {"video/vimeo", StreamKind::Unplayable},
    {"video/dailymotion", StreamKind::Unplayable},
    {"application/x-shockwave-flash", StreamKind::Unplayable},
    {"video/flash", StreamKind::Unplayable},
    {"flash", StreamKind::Unplayable},
};

StreamKind Find(std::span<const StreamKindName> names, std::string_view text) {
  for (const auto& name : names)
    if (EqualsIgnoringCase(text, name.text)) return name.kind;
  return StreamKind::Unknown;
}

std::string_view Extension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::span<const StreamKindName> StreamExtensions() { return Extensions; }
std::span<const StreamKindName> StreamTypes() { return Types; }

StreamKind StreamKindOfPath(std::string_view path) { return Find(Extensions, Extension(path)); }

StreamKind StreamKindOfType(std::string_view type) {
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  StreamKind kind = Find(Types, type);
  if (kind == StreamKind::Unknown && StartsWithIgnoringCase(type, "rtmp")) return StreamKind::Unplayable;
  return kind;
}

bool IsPlayable(StreamKind kind) {
  return kind == StreamKind::Hls || kind == StreamKind::Dash || kind == StreamKind::File ||
         kind == StreamKind::Audio;
}
