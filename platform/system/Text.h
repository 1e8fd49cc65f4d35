// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code-page conversions with the behaviour of the Windows calls the program
// was made for: the core keeps its texts in code page 1251; everything that
// leaves the program (file names, window texts, addresses) is UTF-8. And the
// one percent-encoder of addresses and their parts.
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 to UTF-16. Every malformed sequence (maximal invalid subpart, as
// Unicode recommends) becomes one U+FFFD; decoding never stops early.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to code page 1251. Every character the code page lacks, U+FFFD and
// unpaired surrogates included, becomes one "?". No best-fit guessing.
std::string Utf16ToCp1251(std::u16string_view text);

// The two above in a row: how a UTF-8 literal or path becomes a core text.
std::string Utf8ToCp1251(std::string_view utf8);

// One code point (up to U+10FFFF) appended as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);

// Code page 1251 to UTF-8. Total: every byte has a character. 0x98, which
// has none of its own in the code page, becomes U+0098 as on Windows, so
// every byte survives the way back.
std::string Cp1251ToUtf8(std::string_view text);

// Which bytes PercentEncode keeps as they are; every other byte becomes
// "%" and two upper-case hex digits. ASCII letters and digits are always
// kept. Each user names its own set: an address handed to a transfer, a
// resolved address, a value inside a fragment differ in what they may hold.
struct PercentKept {
  std::string_view marks;  // the ASCII characters kept besides letters and digits
  bool high = false;       // bytes 128 to 255 kept
  bool escapes = false;    // a "%" that starts a "%XX" escape kept, a lone one encoded
};
std::string PercentEncode(std::string_view text, const PercentKept& kept);
void AppendPercentEncoded(std::string& out, std::string_view text, const PercentKept& kept);
