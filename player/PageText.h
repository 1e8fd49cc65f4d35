// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How addresses are written inside a channel page's markup and scripts,
// taken back to the characters they stand for.
#include <string>
#include <string_view>

// HTML character references: numeric ones (&#47; &#x2F;) and the named ones
// that turn up in addresses (&amp; &quot; &sol; ...), each with its ";".
// Anything else stays as it is. Characters above 127 come out as UTF-8.
std::string DecodeCharacterReferences(std::string_view text);

// The body of a script string literal (between its quotes) with its escapes
// taken back: \/ \" \' \\ \n \xHH \uHHHH \u{H...}; a backslash before a line
// end joins the lines.
std::string UnescapeScriptString(std::string_view body);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
// Position of `needle` in `text` at or after `from`, ASCII letters compared
// without case; npos when absent.
size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from = 0);
