// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player lines the program writes for a stream and for a player page,
// as tests/fixtures/player_lines.txt spells them once for every test.
#include <fstream>
#include <string>
#include <string_view>

// The fixture's line of `kind` ("video" or "frame") with `escapedAddress` in
// its place; empty when the fixture has no such line.
inline std::string ExpectedPlayerLine(std::string_view kind, std::string_view escapedAddress) {
  std::ifstream fixture(ZIRTA_SOURCE_DIR "/tests/fixtures/player_lines.txt", std::ios::binary);
  const std::string prefix = std::string(kind) + " ";
  for (std::string line; std::getline(fixture, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    line.erase(0, prefix.size());
    const std::string_view placeholder = "{address}";
    const size_t at = line.find(placeholder);
    if (at != std::string::npos) line.replace(at, placeholder.size(), escapedAddress);
    return line;
  }
  return std::string();
}

inline std::string VideoLine(std::string_view escapedAddress) {
  return ExpectedPlayerLine("video", escapedAddress);
}
inline std::string FrameLine(std::string_view escapedAddress) {
  return ExpectedPlayerLine("frame", escapedAddress);
}
