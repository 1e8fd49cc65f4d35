// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerLine.h"

#include "platform/system/System.h"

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

std::string PlayerLine(const PagePlayer& player, std::string_view title) {
  const std::string address = HtmlEscape(player.address);
  switch (player.kind) {
    case PlayerKind::Audio: {
      // The size of the video it stands in for, in the notice's colours.
      std::string line =
          "<div data-station style=\"width:590px;height:330px;box-sizing:border-box;padding:24px;"
          "background:#141414;color:#c8c8c8;font:16px sans-serif;display:flex;"
          "flex-direction:column;align-items:center;justify-content:center\">";
      if (!player.picture.empty())
        line += "<img src=\"" + HtmlEscape(player.picture) +
                "\" alt=\"\" style=\"max-width:240px;max-height:150px;margin-bottom:16px\">";
      if (!title.empty()) line += "<p style=\"margin:0 0 16px\">" + HtmlEscape(title) + "</p>";
      return line + "<audio src=\"" + address +
             "\" controls autoplay style=\"width:420px\"></audio></div>";
    }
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
  return PercentEncode(Cp1251ToUtf8(text), {.marks = "-._~"});
}

std::string PlayerFragment(std::string_view channelAddress, bool flashLine,
                           const PagePlayer& found) {
  std::string fragment;
  if (!channelAddress.empty()) fragment = "page=" + FragmentValue(channelAddress);
  // A radio beside a flash line plays in the script's video as well.
  const char* name = found.kind == PlayerKind::Stream || found.kind == PlayerKind::Audio ? "video="
                     : found.kind == PlayerKind::Frame ? "frame="
                                                       : nullptr;
  if (flashLine && name && !found.address.empty()) {
    if (!fragment.empty()) fragment += '&';
    fragment += name + FragmentValue(found.address);
  }
  return fragment;
}
