// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PageText.h"

#include <cstring>

#include "platform/system/System.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct NamedReference {
  std::string_view name;
  char character;
};

// Only references of ASCII characters: an address holds nothing else that a
// page would write this way.
constexpr NamedReference NamedReferences[] = {
    {"amp", '&'},   {"lt", '<'},     {"gt", '>'},     {"quot", '"'},   {"apos", '\''},
    {"sol", '/'},   {"colon", ':'},  {"period", '.'}, {"quest", '?'},  {"equals", '='},
    {"num", '#'},   {"percnt", '%'}, {"lowbar", '_'}, {"hyphen", '-'}, {"dash", '-'},
    {"plus", '+'},  {"commat", '@'}, {"comma", ','},  {"semi", ';'},   {"excl", '!'},
    {"tilde", '~'}, {"bsol", '\\'},  {"lpar", '('},   {"rpar", ')'},   {"lsqb", '['},
    {"rsqb", ']'},  {"lbrack", '['}, {"rbrack", ']'}, {"Tab", '\t'},   {"NewLine", '\n'},
};

// A code point that is not a character an address can carry becomes U+FFFD,
// as the HTML parser does.
uint32_t Sanitised(uint32_t codePoint) {
  if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0xFFFD;
  return codePoint;
}

// Reads hex digits at text[i...], at most `limit` of them; -1 when none.
long ReadHex(std::string_view text, size_t& i, size_t limit) {
  long value = 0;
  size_t digits = 0;
  while (i < text.size() && digits < limit && HexValue(text[i]) >= 0) {
    if (value <= 0x10FFFF) value = value * 16 + HexValue(text[i]);
    ++i;
    ++digits;
  }
  return digits ? value : -1;
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    if (i < text.size() && text[i] == '#') {
      size_t j = i + 1;
      long value = -1;
      if (j < text.size() && (text[j] == 'x' || text[j] == 'X')) {
        ++j;
        value = ReadHex(text, j, std::string_view::npos);
      } else {
        size_t digits = 0;
        long decimal = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
          if (decimal <= 0x10FFFF) decimal = decimal * 10 + (text[j] - '0');
          ++j;
          ++digits;
        }
        if (digits) value = decimal;
      }
      if (value < 0) {
        out += '&';
        continue;
      }
      if (j < text.size() && text[j] == ';') ++j;
      AppendUtf8(out, Sanitised(static_cast<uint32_t>(value)));
      i = j;
      continue;
    }
    size_t end = i;
    while (end < text.size() && end - i < 10 && IsAlnum(text[end])) ++end;
    bool decoded = false;
    if (end < text.size() && text[end] == ';') {
      std::string_view name = text.substr(i, end - i);
      for (const auto& reference : NamedReferences) {
        if (reference.name == name) {
          out += reference.character;
          i = end + 1;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += '&';
  }
  return out;
}

std::string UnescapeScriptString(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    size_t slash = body.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(body.substr(i));
      break;
    }
    out.append(body.substr(i, slash - i));
    i = slash + 1;
    if (i >= body.size()) break;
    char c = body[i++];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case '0':
        out += '\0';
        break;
      case '\r':
        if (i < body.size() && body[i] == '\n') ++i;
        break;
      case '\n':
        break;
      case 'x': {
        size_t j = i;
        long value = ReadHex(body, j, 2);
        if (value < 0 || j - i != 2) {
          out += 'x';
          break;
        }
        AppendUtf8(out, static_cast<uint32_t>(value));
        i = j;
        break;
      }
      case 'u': {
        size_t j = i;
        long value = -1;
        if (j < body.size() && body[j] == '{') {
          ++j;
          value = ReadHex(body, j, 8);
          if (value < 0 || j >= body.size() || body[j] != '}')
            value = -1;
          else
            ++j;
        } else {
          value = ReadHex(body, j, 4);
          if (j - i != 4) value = -1;
        }
        if (value < 0) {
          out += 'u';
          break;
        }
        // A surrogate pair written as two escapes.
        if (value >= 0xD800 && value <= 0xDBFF && j + 6 <= body.size() && body[j] == '\\' &&
            body[j + 1] == 'u') {
          size_t k = j + 2;
          long low = ReadHex(body, k, 4);
          if (k - j == 6 && low >= 0xDC00 && low <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
            j = k;
          }
        }
        AppendUtf8(out, Sanitised(static_cast<uint32_t>(value)));
        i = j;
        break;
      }
      default:
        out += c;
        break;
    }
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (text.size() < needle.size()) return std::string_view::npos;
  const size_t last = text.size() - needle.size();  // the last place a match may start
  const char lower = Lower(needle[0]);
  const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 32) : lower;
  // The next place of each case of the first letter, each found once by
  // memchr and kept until passed, so a long text is read a bounded number of
  // times whatever it holds.
  auto next = [&](char c, size_t at) -> size_t {
    if (at > last) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + at, c, last - at + 1);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
               : std::string_view::npos;
  };
  size_t nextLower = next(lower, from);
  size_t nextUpper = upper == lower ? std::string_view::npos : next(upper, from);
  while (nextLower != std::string_view::npos || nextUpper != std::string_view::npos) {
    size_t at = nextLower < nextUpper ? nextLower : nextUpper;
    if (EqualsIgnoringCase(text.substr(at, needle.size()), needle)) return at;
    if (at == nextLower)
      nextLower = next(lower, at + 1);
    else
      nextUpper = next(upper, at + 1);
  }
  return std::string_view::npos;
}
