// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses a script spells out of literals only, taken back without
// running anything: concatenations of string literals, atob("..."),
// decodeURIComponent("...") / decodeURI / unescape, String.fromCharCode of
// numbers and "...".split("").reverse().join(""), nested as a page likes.
// Whatever needs a variable, a call of the page's own or any other code is
// out of reach, and the whole expression with it.
#include <string>
#include <string_view>

struct LiteralExpression {
  std::string value;      // what the script would compute
  size_t end = 0;         // just past the expression in the script
  bool composed = false;  // more than one plain literal: joined, decoded or turned
};

// The expression starting at script[start] (a quote, or the name of one of
// the functions above), when it is made of literals alone and something
// other than "+" follows it. Reads at most a few kilobytes of the script.
bool ReadLiteralExpression(std::string_view script, size_t start, LiteralExpression& result);
