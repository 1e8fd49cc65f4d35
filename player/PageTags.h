// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tags of a channel page, read the way a browser's tokenizer reads them,
// but forgiving and always forward: every call moves on, so a whole page is
// read in one pass whatever it holds.
#include <string_view>
#include <vector>

struct TagAttribute {
  std::string_view name;   // as written (compare without case)
  std::string_view value;  // as written, quotes removed, character references not decoded
};

struct PageTag {
  std::string_view name;  // as written, without "/" (compare without case)
  bool closing = false;   // "</name ...>"
  std::vector<TagAttribute> attributes;
  // The tag as written, from "<" to its ">": where a page put raw quotes
  // inside a value, the attributes above are cut short, the text is not.
  std::string_view written;
  // For script, style, textarea, title and the other raw-text elements: all
  // up to their closing tag, which is passed over.
  std::string_view text;
};

// Reads the next tag at or after `position` into `tag` and moves `position`
// past it. Comments, doctypes and processing instructions are passed over.
// False at the end of the page.
bool NextPageTag(std::string_view page, size_t& position, PageTag& tag);

// The value of the first attribute of that name (letter case ignored).
// `present` tells an empty value from a missing attribute.
std::string_view TagAttributeValue(const PageTag& tag, std::string_view name,
                                   bool* present = nullptr);
bool TagIs(const PageTag& tag, std::string_view name);
