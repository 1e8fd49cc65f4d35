// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding channels by any part of their title: letters compared without
// case, "ё" taken for "е", Latin and Cyrillic each as typed (no
// transliteration). Texts are core texts (code page 1251). The search page's
// script compares the same way: each row carries its title's key.
#include <string>
#include <string_view>
#include <vector>

// The text as the search compares it: lower case, "ё" as "е".
std::string SearchKey(std::string_view text);
// The positions of the keys that hold the query's key, in order. An empty
// query finds every key.
std::vector<int> SearchKeys(const std::vector<std::string>& keys, std::string_view query);
