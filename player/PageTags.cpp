// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PageTags.h"

#include <cstring>

#include "player/PageText.h"

namespace {

// No tag a page would use for a player needs more; the rest of a tag with
// more is still read, its attributes are not kept.
constexpr size_t MaxAttributes = 64;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

const std::string_view RawTextElements[] = {"script", "style",   "textarea", "title",
                                            "xmp",    "noembed", "noframes", "plaintext"};

bool IsRawText(std::string_view name) {
  for (auto raw : RawTextElements)
    if (EqualsIgnoringCase(name, raw)) return true;
  return false;
}

size_t Find(std::string_view page, std::string_view what, size_t from) {
  size_t at = page.find(what, from);
  return at == std::string_view::npos ? page.size() : at;
}

// Where "</name" followed by a space, "/" or ">" (or the page's end) starts,
// at or after `from`; the page's size when there is none.
size_t FindClosingTag(std::string_view page, std::string_view name, size_t from) {
  size_t at = from;
  while (true) {
    const void* hit =
        at < page.size() ? std::memchr(page.data() + at, '<', page.size() - at) : nullptr;
    if (!hit) return page.size();
    at = static_cast<size_t>(static_cast<const char*>(hit) - page.data());
    size_t end = at + 2 + name.size();
    if (at + 1 < page.size() && page[at + 1] == '/' &&
        EqualsIgnoringCase(page.substr(at + 2, name.size()), name) &&
        (end >= page.size() || IsSpace(page[end]) || page[end] == '/' || page[end] == '>'))
      return at;
    ++at;
  }
}

// Attributes from `i` to the tag's ">", which `i` is left after.
void ReadAttributes(std::string_view page, size_t& i, PageTag& tag) {
  const size_t n = page.size();
  while (i < n) {
    while (i < n && (IsSpace(page[i]) || page[i] == '/')) ++i;
    if (i >= n) return;
    if (page[i] == '>') {
      ++i;
      return;
    }
    size_t nameStart = i++;  // the first character may be "=" or a quote
    while (i < n && !IsSpace(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=') ++i;
    TagAttribute attribute{page.substr(nameStart, i - nameStart), std::string_view()};
    size_t j = i;
    while (j < n && IsSpace(page[j])) ++j;
    if (j < n && page[j] == '=') {
      i = j + 1;
      while (i < n && IsSpace(page[i])) ++i;
      if (i < n && (page[i] == '"' || page[i] == '\'')) {
        char quote = page[i++];
        size_t close = page.find(quote, i);
        if (close == std::string_view::npos) close = n;
        attribute.value = page.substr(i, close - i);
        i = close < n ? close + 1 : n;
      } else {
        size_t start = i;
        while (i < n && !IsSpace(page[i]) && page[i] != '>') ++i;
        attribute.value = page.substr(start, i - start);
      }
    }
    if (tag.attributes.size() < MaxAttributes) tag.attributes.push_back(attribute);
  }
}

}  // namespace

bool NextPageTag(std::string_view page, size_t& position, PageTag& tag) {
  const size_t n = page.size();
  while (position < n) {
    const void* hit = std::memchr(page.data() + position, '<', n - position);
    if (!hit) {
      position = n;
      return false;
    }
    size_t i = static_cast<size_t>(static_cast<const char*>(hit) - page.data()) + 1;
    if (i >= n) {
      position = n;
      return false;
    }
    if (page[i] == '!') {
      // Comments end at "-->"; doctypes, CDATA and the like at ">".
      position = page.substr(i, 3) == "!--" ? Find(page, "-->", i + 3) + 3 : Find(page, ">", i) + 1;
      if (position > n) position = n;
      continue;
    }
    if (page[i] == '?') {
      position = Find(page, ">", i) + 1;
      if (position > n) position = n;
      continue;
    }
    const size_t tagStart = i - 1;
    bool closing = page[i] == '/';
    if (closing) ++i;
    if (i >= n || !IsAlpha(page[i])) {
      position = i;  // "<" that opens no tag is text
      continue;
    }
    size_t nameStart = i;
    while (i < n && !IsSpace(page[i]) && page[i] != '/' && page[i] != '>') ++i;
    tag.name = page.substr(nameStart, i - nameStart);
    tag.closing = closing;
    tag.attributes.clear();
    tag.text = std::string_view();
    ReadAttributes(page, i, tag);
    position = i;
    tag.written = page.substr(tagStart, i - tagStart);
    if (!closing && IsRawText(tag.name)) {
      size_t end = FindClosingTag(page, tag.name, position);
      tag.text = page.substr(position, end - position);
      position = end;
      // The closing tag itself is passed over with the text.
      if (position < n) {
        position = Find(page, ">", position) + 1;
        if (position > n) position = n;
      }
    }
    return true;
  }
  return false;
}

std::string_view TagAttributeValue(const PageTag& tag, std::string_view name, bool* present) {
  for (const auto& attribute : tag.attributes) {
    if (EqualsIgnoringCase(attribute.name, name)) {
      if (present) *present = true;
      return attribute.value;
    }
  }
  if (present) *present = false;
  return std::string_view();
}

bool TagIs(const PageTag& tag, std::string_view name) { return EqualsIgnoringCase(tag.name, name); }
