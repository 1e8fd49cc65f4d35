// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of stream kinds, and the player script's list of what a
// <video> plays, which the script must spell for itself: a kind added to the
// table but not to the script (or the other way round) would have the
// program write a player the script then refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "player/StreamKinds.h"

namespace {

// The quoted words of `const NAME = new Set([...]);` in the script.
std::set<std::string> ScriptSet(const std::string& script, const std::string& name) {
  std::string opening = "const " + name + " = new Set([";
  size_t start = script.find(opening);
  if (start == std::string::npos) return {};
  start += opening.size();
  size_t end = script.find("]);", start);
  if (end == std::string::npos) return {};
  std::set<std::string> words;
  std::string_view list(script.data() + start, end - start);
  for (size_t open = list.find('\''); open != std::string_view::npos;
       open = list.find('\'', open)) {
    size_t close = list.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    words.emplace(list.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return words;
}

TEST(StreamKinds, PlayerScriptPlaysTheTablesVideoExtensions) {
  std::ifstream file(ZIRTA_SOURCE_DIR "/assets/js000000.js", std::ios::binary);
  ASSERT_TRUE(file) << "cannot read the player script";
  std::stringstream script;
  script << file.rdbuf();
  // The script puts a <video> in a flash player's place only for video:
  // HLS, DASH and files. Radio (Audio) and playlists are the program's own
  // finds, never a flash player's.
  std::set<std::string> video;
  for (const auto& extension : StreamExtensions())
    if (extension.kind == StreamKind::Hls || extension.kind == StreamKind::Dash ||
        extension.kind == StreamKind::File)
      video.emplace(extension.text);
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(ScriptSet(script.str(), "PLAYABLE"), video);
}

TEST(StreamKinds, EveryNameInTheTablesIsFoundByItsLookUp) {
  for (const auto& extension : StreamExtensions()) {
    std::string name(extension.text);
    EXPECT_EQ(StreamKindOfPath("/live/a." + name), extension.kind) << name;
    std::string upper;
    for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(StreamKindOfPath("/live/A." + upper), extension.kind) << upper;
  }
  for (const auto& type : StreamTypes())
    EXPECT_EQ(StreamKindOfType(" " + std::string(type.text) + "; codecs=x"), type.kind)
        << type.text;
}

TEST(StreamKinds, WhatNoTableNames) {
  EXPECT_EQ(StreamKindOfPath("/live/index"), StreamKind::Unknown);
  EXPECT_EQ(StreamKindOfPath("/live.m3u8/index"), StreamKind::Unknown);
  EXPECT_EQ(StreamKindOfPath("/live/a.php"), StreamKind::Unknown);
  EXPECT_EQ(StreamKindOfType("rtmp/mp4"), StreamKind::Unplayable);
  EXPECT_EQ(StreamKindOfType("RTMPE"), StreamKind::Unplayable);
  EXPECT_EQ(StreamKindOfType("text/html"), StreamKind::Unknown);
  EXPECT_EQ(StreamKindOfType(""), StreamKind::Unknown);
}

}  // namespace
