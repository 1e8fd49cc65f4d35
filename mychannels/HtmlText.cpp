// SPDX-License-Identifier: GPL-3.0-or-later
#include "mychannels/HtmlText.h"

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    }
  }
  return out;
}

std::string EscapeHtmlCut(std::string_view text, size_t limit) {
  if (text.size() <= limit) return EscapeHtml(text);
  return EscapeHtml(text.substr(0, limit)) + "...";
}
