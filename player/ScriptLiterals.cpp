// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/ScriptLiterals.h"

#include "player/PageText.h"
#include "player/WebAddress.h"

namespace {

// An address spelled this way is a few hundred bytes; an expression longer
// than this, or nested deeper, is no address and is not followed further.
constexpr size_t MostValue = 2 * MaxWebAddressLength;
constexpr size_t MostReading = 64 * 1024;
constexpr int MostDepth = 8;
constexpr int MostTerms = 256;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsNamePart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool DecodeBase64(std::string_view text, std::string& out) {
  out.clear();
  unsigned long bits = 0;
  int count = 0;
  size_t padding = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else if (IsSpace(c)) {
      continue;
    } else {
      return false;
    }
    if (padding) return false;  // nothing after the padding
    bits = (bits << 6) | static_cast<unsigned long>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return count < 6;  // one character alone makes no byte: atob throws
}

// decodeURIComponent throws on a "%" that starts no escape: so does this.
// unescape also takes %uXXXX and leaves a stray "%".
bool DecodePercents(std::string_view text, bool unescape, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (unescape && i + 5 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
      unsigned long code = 0;
      bool hex = true;
      for (size_t k = 2; k < 6; ++k) {
        int h = HexValue(text[i + k]);
        hex = hex && h >= 0;
        code = code * 16 + static_cast<unsigned long>(h < 0 ? 0 : h);
      }
      if (hex) {
        AppendUtf8(out, code);
        i += 5;
        continue;
      }
    }
    int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      if (!unescape) return false;
      out += '%';
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(high * 16 + low);
    // unescape gives a character per escape, which for a byte above 127 is
    // that code point.
    if (unescape && byte >= 0x80)
      AppendUtf8(out, byte);
    else
      out += static_cast<char>(byte);
    i += 2;
  }
  return true;
}

struct Reader {
  std::string_view script;
  size_t i = 0;
  size_t limit = 0;
  bool composed = false;
  int terms = 0;

  void Space() {
    while (i < limit && IsSpace(script[i])) ++i;
  }
  bool Take(std::string_view text) {
    Space();
    if (script.substr(i, text.size()) != text || i + text.size() > limit) return false;
    // A name must end where it is meant to: "atobX" is not "atob".
    if (IsNamePart(text.back()) && i + text.size() < limit && IsNamePart(script[i + text.size()]))
      return false;
    i += text.size();
    return true;
  }
  bool Peek(char c) {
    Space();
    return i < limit && script[i] == c;
  }

  bool Literal(std::string& out) {
    Space();
    if (i >= limit) return false;
    char quote = script[i];
    if (quote != '"' && quote != '\'' && quote != '`') return false;
    size_t j = i + 1;
    while (j < limit && script[j] != quote) {
      if (script[j] == '\\') {
        j += 2;
        continue;
      }
      if (quote != '`' && (script[j] == '\n' || script[j] == '\r')) return false;
      if (quote == '`' && script[j] == '$' && j + 1 < limit && script[j + 1] == '{') return false;
      ++j;
    }
    if (j >= limit) return false;
    std::string_view body = script.substr(i + 1, j - i - 1);
    out = body.find('\\') == std::string_view::npos ? std::string(body) : UnescapeScriptString(body);
    i = j + 1;
    return true;
  }

  // A number as String.fromCharCode takes it: decimal or 0x hex.
  bool Number(unsigned long& value) {
    Space();
    size_t j = i;
    value = 0;
    if (script.substr(j, 2) == "0x" || script.substr(j, 2) == "0X") {
      j += 2;
      size_t from = j;
      while (j < limit && HexValue(script[j]) >= 0 && j - from < 6)
        value = value * 16 + static_cast<unsigned long>(HexValue(script[j++]));
      if (j == from) return false;
    } else {
      size_t from = j;
      while (j < limit && script[j] >= '0' && script[j] <= '9' && j - from < 7)
        value = value * 10 + static_cast<unsigned long>(script[j++] - '0');
      if (j == from) return false;
    }
    if (j < limit && IsNamePart(script[j])) return false;
    i = j;
    value &= 0xFFFF;  // as the function takes it
    return true;
  }

  bool Term(std::string& out, int depth) {
    if (depth > MostDepth || ++terms > MostTerms) return false;
    Space();
    if (i >= limit) return false;
    char c = script[i];
    if (c == '"' || c == '\'' || c == '`') {
      if (!Literal(out)) return false;
    } else if (c == '(') {
      ++i;
      if (!Expression(out, depth + 1) || !Take(")")) return false;
    } else if (Take("String")) {
      if (!Take(".") || !Take("fromCharCode") || !Take("(")) return false;
      out.clear();
      do {
        unsigned long code = 0;
        if (!Number(code)) return false;
        AppendUtf8(out, code);
        if (out.size() > MostValue) return false;
      } while (Take(","));
      if (!Take(")")) return false;
      composed = true;
    } else {
      if (Take("window") && !Take(".")) return false;
      int decoder = Take("atob") ? 0 : Take("decodeURIComponent") || Take("decodeURI") ? 1
                                                              : Take("unescape")     ? 2
                                                                                     : -1;
      std::string inner;
      if (decoder < 0 || !Take("(") || !Expression(inner, depth + 1) || !Take(")")) return false;
      bool decoded = decoder == 0 ? DecodeBase64(inner, out) : DecodePercents(inner, decoder == 2, out);
      if (!decoded) return false;
      composed = true;
    }
    // "...".split("").reverse().join(""): the text turned back to front.
    size_t before = i;
    std::string empty;
    if (Take(".") && Take("split") && Take("(") && Literal(empty) && empty.empty() && Take(")") &&
        Take(".") && Take("reverse") && Take("(") && Take(")") && Take(".") && Take("join") &&
        Take("(") && Literal(empty) && empty.empty() && Take(")")) {
      out.assign(out.rbegin(), out.rend());
      composed = true;
    } else {
      i = before;
    }
    return out.size() <= MostValue;
  }

  bool Expression(std::string& out, int depth) {
    if (!Term(out, depth)) return false;
    while (Peek('+')) {
      ++i;
      std::string next;
      if (!Term(next, depth)) return false;
      out += next;
      composed = true;
      if (out.size() > MostValue) return false;
    }
    return true;
  }
};

}  // namespace

bool ReadLiteralExpression(std::string_view script, size_t start, LiteralExpression& result) {
  Reader reader;
  reader.script = script;
  reader.i = start;
  reader.limit = script.size() - start > MostReading ? start + MostReading : script.size();
  std::string value;
  if (!reader.Expression(value, 0)) return false;
  // What follows must not go on computing with the value: a method call
  // or a "+" joined to anything the reader cannot follow.
  reader.Space();
  if (reader.i < script.size() && (script[reader.i] == '+' || script[reader.i] == '.' ||
                                   script[reader.i] == '['))
    return false;
  result.value = std::move(value);
  result.end = reader.i;
  result.composed = reader.composed;
  return true;
}
