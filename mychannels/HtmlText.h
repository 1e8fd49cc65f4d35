// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts from the web put into a page of ours as text and nothing else.
#include <string>
#include <string_view>

// The text escaped for an element's content or a quoted attribute value:
// & < > " ' as character references, so markup, quotes and references in it
// show as they stand; control bytes (which no title needs) become spaces.
std::string EscapeHtml(std::string_view text);
// The same, cut at `limit` bytes with "..." after it when longer, so one
// endless title cannot swell the page.
std::string EscapeHtmlCut(std::string_view text, size_t limit);
