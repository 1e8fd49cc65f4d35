// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ChannelSearch.h"

#include <array>
#include <cstring>

namespace {

// Code page 1251's capital letters and their small ones, beside ASCII's.
using FoldTable = std::array<unsigned char, 256>;

FoldTable MakeFoldTable() {
  FoldTable fold{};
  for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) fold[c] = static_cast<unsigned char>(c + 32);
  for (int c = 0xC0; c <= 0xDF; ++c) fold[c] = static_cast<unsigned char>(c + 32);  // А..Я
  // Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ and their small letters.
  constexpr unsigned char Pairs[][2] = {
      {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
      {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA}, {0xAF, 0xBF},
      {0xB2, 0xB3}, {0xBD, 0xBE}};
  for (const auto& pair : Pairs) fold[pair[0]] = pair[1];
  // Ё and ё are е.
  fold[0xA8] = 0xE5;
  fold[0xB8] = 0xE5;
  return fold;
}

const FoldTable Fold = MakeFoldTable();

}  // namespace

std::string SearchKey(std::string_view text) {
  std::string key(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) key[i] = static_cast<char>(Fold[static_cast<unsigned char>(text[i])]);
  return key;
}

std::vector<int> SearchKeys(const std::vector<std::string>& keys, std::string_view query) {
  const std::string wanted = SearchKey(query);
  std::vector<int> found;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    if (wanted.empty() ||
        (key.size() >= wanted.size() &&
         memmem(key.data(), key.size(), wanted.data(), wanted.size()) != nullptr))
      found.push_back(static_cast<int>(i));
  }
  return found;
}
