// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerLine.h"

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string PlayerLine(const PagePlayer& player) {
  const std::string address = HtmlEscape(player.address);
  switch (player.kind) {
    case PlayerKind::Stream:
      return "<video src=\"" + address +
             "\" controls autoplay muted playsinline width=\"590\" height=\"330\" "
             "style=\"display:block;background:#000\"></video>";
    case PlayerKind::Frame:
      return "<iframe src=\"" + address +
             "\" width=\"590\" height=\"330\" frameborder=\"0\" scrolling=\"no\" allowfullscreen "
             "allow=\"autoplay; fullscreen; encrypted-media\" "
             "sandbox=\"allow-scripts allow-same-origin allow-presentation\" "
             "style=\"display:block;border:0\"></iframe>";
    case PlayerKind::None:
      break;
  }
  return std::string();
}

std::string FragmentValue(std::string_view text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    bool kept = u >= 0x80 || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_' || u == '~';
    if (kept) {
      out += c;
    } else {
      out += '%';
      out += Hex[u >> 4];
      out += Hex[u & 15];
    }
  }
  return out;
}

std::string PlayerFragment(std::string_view channelAddress, bool flashLine,
                           const PagePlayer& found) {
  std::string fragment;
  if (!channelAddress.empty()) fragment = "page=" + FragmentValue(channelAddress);
  const char* name = found.kind == PlayerKind::Stream  ? "video="
                     : found.kind == PlayerKind::Frame ? "frame="
                                                       : nullptr;
  if (flashLine && name && !found.address.empty()) {
    if (!fragment.empty()) fragment += '&';
    fragment += name + FragmentValue(found.address);
  }
  return fragment;
}
