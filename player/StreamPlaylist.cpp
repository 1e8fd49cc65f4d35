// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/StreamPlaylist.h"

#include <string>

#include "player/AddressWords.h"
#include "player/PageText.h"
#include "player/StreamKinds.h"
#include "player/WebAddress.h"

namespace {

// More entries than any station or channel list puts before a good one.
constexpr int MostEntries = 1000;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Calls `line` with each trimmed line until it returns true.
template <typename Visit>
void EachLine(std::string_view text, Visit line) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    if (line(Trimmed(text.substr(at, end - at)))) return;
    at = end + 1;
  }
}

// "File7=http://..." of a PLS list: the address, else empty.
std::string_view PlsEntry(std::string_view line) {
  if (!StartsWithIgnoringCase(line, "file")) return std::string_view();
  size_t i = 4;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == 4 || i >= line.size() || line[i] != '=') return std::string_view();
  return Trimmed(line.substr(i + 1));
}

bool HasOtherExtension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = name.substr(dot + 1);
  for (std::string_view e : {"htm", "html", "xhtml", "php", "asp", "aspx", "js", "css", "txt", "xml",
                             "json", "swf", "exe", "zip"})
    if (EqualsIgnoringCase(extension, e)) return true;
  return false;
}

}  // namespace

PagePlayer PlaylistPlayer(const PagePlayer& listed, std::string_view text) {
  text = text.substr(0, MostPlaylistText);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool hls = false;
  bool pls = false;
  EachLine(text, [&](std::string_view line) {
    hls = hls || StartsWithIgnoringCase(line, "#EXT-X-");
    pls = pls || EqualsIgnoringCase(line, "[playlist]") || !PlsEntry(line).empty();
    return hls;
  });
  PagePlayer player;
  if (hls) {
    player = listed;
    player.kind = listed.kind == PlayerKind::Audio ? PlayerKind::Audio : PlayerKind::Stream;
    player.playlist = false;
    return player;
  }
  int entries = 0;
  EachLine(text, [&](std::string_view line) {
    std::string_view entry = pls ? PlsEntry(line) : line;
    if (entry.empty() || entry[0] == '#' || ++entries > MostEntries) return entries > MostEntries;
    std::string resolved = ResolveWebAddress(listed.address, entry);
    if (resolved.empty() || HasAdvertWords(resolved)) return false;
    std::string_view path = SplitWebAddress(resolved).path;
    StreamKind kind = StreamKindOfPath(path);
    if (kind == StreamKind::Playlist || kind == StreamKind::Unplayable || IsPicturePath(path) ||
        HasOtherExtension(path))
      return false;
    const bool radio = listed.kind == PlayerKind::Audio || pls || kind == StreamKind::Audio;
    player.kind = radio ? PlayerKind::Audio : PlayerKind::Stream;
    player.address = resolved;
    player.picture = listed.picture;
    return true;
  });
  return player;
}
