// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerFrames.h"

#include <string>

#include "player/AddressWords.h"
#include "player/PageText.h"
#include "player/WebAddress.h"

namespace {

constexpr int NotAPlayer = -1000;

// Pixels given as "640", "640px" or "640.5px"; -1 for percentages, "auto"
// and the like, which say nothing here.
long Pixels(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  long value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value < 100000) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == 0) return -1;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
  std::string_view unit = text.substr(i);
  while (!unit.empty() && (unit.back() == ' ' || unit.back() == ';' || unit.back() == '!'))
    unit.remove_suffix(1);
  if (unit.empty() || EqualsIgnoringCase(unit, "px") || StartsWithIgnoringCase(unit, "px ") ||
      StartsWithIgnoringCase(unit, "px!"))
    return value;
  return -1;
}

// A property of an inline style ("width: 640px; ..."), without its name.
std::string_view StyleProperty(std::string_view style, std::string_view name) {
  size_t start = 0;
  while (start < style.size()) {
    size_t end = style.find(';', start);
    if (end == std::string_view::npos) end = style.size();
    std::string_view declaration = style.substr(start, end - start);
    size_t colon = declaration.find(':');
    if (colon != std::string_view::npos) {
      std::string_view property = declaration.substr(0, colon);
      while (!property.empty() && (property.front() == ' ' || property.front() == '\t' ||
                                   property.front() == '\n' || property.front() == '\r'))
        property.remove_prefix(1);
      while (!property.empty() && (property.back() == ' ' || property.back() == '\t'))
        property.remove_suffix(1);
      if (EqualsIgnoringCase(property, name)) return declaration.substr(colon + 1);
    }
    start = end + 1;
  }
  return std::string_view();
}

long Dimension(const PageTag& tag, std::string_view name) {
  long fromStyle = Pixels(StyleProperty(TagAttributeValue(tag, "style"), name));
  return fromStyle >= 0 ? fromStyle : Pixels(TagAttributeValue(tag, name));
}

bool IsHidden(const PageTag& tag) {
  bool hidden = false;
  TagAttributeValue(tag, "hidden", &hidden);
  if (hidden) return true;
  std::string_view style = TagAttributeValue(tag, "style");
  std::string_view display = StyleProperty(style, "display");
  std::string_view visibility = StyleProperty(style, "visibility");
  return FindIgnoringCase(display, "none") != std::string_view::npos ||
         FindIgnoringCase(visibility, "hidden") != std::string_view::npos;
}

bool IsBlank(std::string_view source) {
  while (!source.empty() && static_cast<unsigned char>(source.front()) <= 0x20)
    source.remove_prefix(1);
  while (!source.empty() && static_cast<unsigned char>(source.back()) <= 0x20)
    source.remove_suffix(1);
  return source.empty() || StartsWithIgnoringCase(source, "about:") ||
         StartsWithIgnoringCase(source, "javascript:") || StartsWithIgnoringCase(source, "data:");
}

// The frame's size against what players and banners look like.
int SizeScore(long width, long height) {
  if (width >= 0 && width < 120) return NotAPlayer;
  if (height >= 0 && height < 90) return NotAPlayer;
  if (width < 0 || height < 0) return 0;
  // Leaderboards, skyscrapers and the rest of the banner family are long
  // and thin; a picture that plays is not.
  if (width >= 3 * height || height >= 2 * width) return NotAPlayer;
  // The squarish rectangles of advertising.
  if ((width == 300 && height == 250) || (width == 336 && height == 280) ||
      (width == 250 && height == 250) || (width == 200 && height == 200))
    return -1;
  if (width >= 240 && height >= 135 && 10 * width >= 12 * height && 10 * width <= 24 * height)
    return 1;
  return 0;
}

}  // namespace

std::string_view FrameSource(const PageTag& tag) {
  bool present = false;
  std::string_view source = TagAttributeValue(tag, "src", &present);
  if (present && !IsBlank(source)) return source;
  for (const auto& attribute : tag.attributes) {
    std::string_view name = attribute.name;
    if (!StartsWithIgnoringCase(name, "data-") || IsBlank(attribute.value)) continue;
    bool names = EqualsIgnoringCase(name, "data-original") ||
                 EqualsIgnoringCase(name, "data-lazy") ||
                 (name.size() >= 3 && (EqualsIgnoringCase(name.substr(name.size() - 3), "src") ||
                                       EqualsIgnoringCase(name.substr(name.size() - 3), "url")));
    if (names) return attribute.value;
  }
  return std::string_view();
}

int PlayerFrameScore(const PageTag& tag, std::string_view resolved, std::string_view written) {
  WebAddressParts parts = SplitWebAddress(resolved);
  if (IsPicturePath(parts.path) || IsHidden(tag)) return NotAPlayer;
  int score = 0;
  // A video site's embed counts as much as any player page: a channel page
  // that also embeds some clip keeps its own player, which comes first.
  if (IsKnownVideoEmbed(resolved)) {
    score += 2;
  } else {
    if (HasWidgetWords(resolved)) return NotAPlayer;
    if (HasPlayerWords(written)) score += 2;
  }
  std::string names;
  for (std::string_view attribute : {"id", "class", "name", "title"})
    names.append(TagAttributeValue(tag, attribute).substr(0, 256)).append(" ");
  if (TextHasAdvertWords(names)) return NotAPlayer;
  if (TextHasPlayerWords(names)) score += 1;

  bool fullscreen = false;
  for (std::string_view attribute :
       {"allowfullscreen", "webkitallowfullscreen", "mozallowfullscreen"}) {
    bool present = false;
    TagAttributeValue(tag, attribute, &present);
    fullscreen = fullscreen || present;
  }
  std::string_view allow = TagAttributeValue(tag, "allow");
  if (fullscreen || FindIgnoringCase(allow, "fullscreen") != std::string_view::npos) score += 2;
  if (FindIgnoringCase(allow, "autoplay") != std::string_view::npos ||
      FindIgnoringCase(allow, "encrypted-media") != std::string_view::npos)
    score += 1;

  int size = SizeScore(Dimension(tag, "width"), Dimension(tag, "height"));
  if (size == NotAPlayer) return NotAPlayer;
  return score + size;
}
