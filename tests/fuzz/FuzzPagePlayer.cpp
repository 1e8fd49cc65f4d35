// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the finder of today's players as a channel page:
// the tag reader, the script reader, address resolution and the checks. The
// first line, when there is one, serves as the channel page's address, so
// the base and relative addresses are fuzzed too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "player/PagePlayer.h"
#include "player/PlayerLine.h"
#include "player/WebAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t newline = bytes.find('\n');
  std::string_view address =
      newline == std::string_view::npos ? std::string_view() : bytes.substr(0, newline);
  std::string_view page = newline == std::string_view::npos ? bytes : bytes.substr(newline + 1);

  PagePlayer found = FindPagePlayer(page, address);
  if (found.kind == PlayerKind::None) {
    if (!found.address.empty()) abort();
  } else {
    // What goes into the player page is one checked http(s) address: ASCII,
    // nothing that could end the attribute unescaped, stable when checked again.
    const std::string& a = found.address;
    if (a.rfind("http://", 0) != 0 && a.rfind("https://", 0) != 0) abort();
    for (unsigned char c : a)
      if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`') abort();
    if (ResolveWebAddress(std::string_view(), a) != a) abort();
    std::string line = PlayerLine(found);
    if (line.find('\n') != std::string::npos || line.find("<script") != std::string::npos) abort();
  }
  std::string fragment = PlayerFragment(address, true, found);
  for (unsigned char c : fragment)
    if (c < 0x80 && c != '%' && c != '=' && c != '&' && c != '-' && c != '.' && c != '_' &&
        c != '~' && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      abort();
  ResolveWebAddress(address, page.substr(0, 4096));
  return 0;
}
