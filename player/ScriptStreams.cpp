// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/ScriptStreams.h"

#include <array>
#include <cstring>

#include "player/AddressWords.h"
#include "player/PageText.h"
#include "player/ScriptLiterals.h"
#include "player/StreamKinds.h"
#include "player/WebAddress.h"

namespace {

// Deeper nesting is still read; its brackets just share the advertising
// flag of the deepest one kept.
constexpr size_t MaxNesting = 256;
// Longer names are no keys a player's set-up uses.
constexpr size_t MaxKeyLength = 64;

struct LiteralContext {
  bool joinedBefore = false;  // "+" right before it
  bool joinedAfter = false;   // "+" right after it
  bool substitution = false;  // a template literal with "${"
  bool advert = false;        // stands where advertising is set up
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Where an address ends after its extension or query.
bool EndsAddress(char c) { return IsSpace(c) || std::strchr("\"'`<>,;)]}|&\\", c) != nullptr; }
bool EndsQuery(char c) { return IsSpace(c) || std::strchr("\"'`<>,;)]}[{|\\", c) != nullptr; }
// Where an address starts, looking back from its extension.
bool StartsAddress(char c) { return IsSpace(c) || std::strchr("\"'`<>()[]{}|\\^;", c) != nullptr; }

std::string* Slot(StreamFinds& finds, StreamKind kind) {
  switch (kind) {
    case StreamKind::Hls:
      return &finds.hls;
    case StreamKind::Dash:
      return &finds.dash;
    case StreamKind::File:
      return &finds.file;
    case StreamKind::Audio:
      return &finds.audio;
    case StreamKind::Playlist:
      return &finds.playlist;
    default:
      return nullptr;
  }
}

// The stream extension at value[dot] ("." included) whose end is an
// address's end; its length (without the dot) and kind.
bool ExtensionAt(std::string_view value, size_t dot, size_t& length, StreamKind& kind) {
  for (const auto& extension : StreamExtensions()) {
    if (!IsPlayable(extension.kind) && extension.kind != StreamKind::Playlist) continue;
    size_t end = dot + 1 + extension.text.size();
    if (end > value.size()) continue;
    if (!EqualsIgnoringCase(value.substr(dot + 1, extension.text.size()), extension.text)) continue;
    if (end < value.size() && value[end] != '?' && value[end] != '#' && !EndsAddress(value[end]))
      continue;
    length = extension.text.size();
    kind = extension.kind;
    return true;
  }
  return false;
}

// Whether the spaces before value[start] follow a separate word "or".
bool AfterOr(std::string_view value, size_t start) {
  size_t i = start;
  while (i > 0 && IsSpace(value[i - 1])) --i;
  return i >= 2 && EqualsIgnoringCase(value.substr(i - 2, 2), "or") &&
         (i == 2 || IsSpace(value[i - 3]));
}

// Finds stream addresses in one literal's value.
void ConsiderText(std::string_view value, const LiteralContext& context, StreamFinds& finds) {
  if (context.advert || context.substitution) return;
  size_t first = 0;
  while (first < value.size() && IsSpace(value[first])) ++first;
  // Playerjs's encoded files ("#2...", "#3...") name no address.
  if (first < value.size() && value[first] == '#') return;

  size_t floor = 0;  // nothing before this belongs to a later address
  size_t at = 0;
  while (at < value.size()) {
    const void* hit = std::memchr(value.data() + at, '.', value.size() - at);
    if (!hit) return;
    size_t dot = static_cast<size_t>(static_cast<const char*>(hit) - value.data());
    at = dot + 1;
    size_t length = 0;
    StreamKind kind = StreamKind::Unknown;
    if (!ExtensionAt(value, dot, length, kind)) continue;

    // Neither way further than an address may be long.
    size_t end = dot + 1 + length;
    if (end < value.size() && (value[end] == '?' || value[end] == '#'))
      while (end < value.size() && !EndsQuery(value[end]) && end - dot <= MaxWebAddressLength)
        ++end;
    size_t start = dot;
    while (start > floor && !StartsAddress(value[start - 1]) && dot - start <= MaxWebAddressLength)
      --start;
    floor = end;
    at = end;
    if (end - start > MaxWebAddressLength) continue;
    std::string_view token = value.substr(start, dot - start);
    // "file=http://...", "[720p]https://..." and quality lists: the last
    // http(s) address in the run, else what follows the last "," or "=".
    size_t scheme = std::string_view::npos;
    for (size_t s = 0; s < token.size(); ++s) {
      if ((token[s] | 0x20) != 'h') continue;
      std::string_view rest = token.substr(s);
      if (StartsWithIgnoringCase(rest, "http://") || StartsWithIgnoringCase(rest, "https://"))
        scheme = s;
    }
    if (scheme != std::string_view::npos) {
      start += scheme;
    } else {
      size_t separator = token.find_last_of(",=");
      if (separator != std::string_view::npos) start += separator + 1;
      // A relative address cut off by a space is the end of some text
      // ("my live.m3u8"), unless the space is Playerjs's " or ".
      if (start > 0 && IsSpace(value[start - 1]) && !AfterOr(value, start)) continue;
    }
    // An extension inside a query or fragment is not the address's own; a
    // bare extension names no file.
    std::string_view beforeExtension = value.substr(start, dot - start);
    if (beforeExtension.find_first_of("?#") != std::string_view::npos) continue;
    if (beforeExtension.empty() || beforeExtension.back() == '/') continue;
    // Joined with "+" to something only known when the script runs.
    if ((start == first && context.joinedBefore) || (end == value.size() && context.joinedAfter))
      continue;
    if (finds.absoluteOnly && scheme == std::string_view::npos && value.substr(start, 2) != "//")
      continue;

    std::string* slot = Slot(finds, kind);
    if (!slot || !slot->empty()) continue;
    std::string resolved = ResolveInPage(finds, value.substr(start, end - start));
    if (resolved.empty() || HasAdvertWords(resolved)) continue;
    if (StreamKindOfPath(SplitWebAddress(resolved).path) != kind) continue;
    *slot = resolved;
  }
}

// A literal's body as the script means it.
void ConsiderLiteral(std::string_view body, const LiteralContext& context, StreamFinds& finds) {
  // No extension can hide in a body without a dot or an escape.
  if (body.find_first_of(".\\&") == std::string_view::npos) return;
  std::string value =
      body.find('\\') == std::string_view::npos ? std::string(body) : UnescapeScriptString(body);
  if (value.find('&') != std::string::npos) value = DecodeCharacterReferences(value);
  ConsiderText(value, context, finds);
}

bool IsKeywordBeforeExpression(std::string_view name) {
  for (std::string_view k : {"return", "typeof", "case", "do", "else", "in", "of", "new", "delete",
                             "void", "throw", "instanceof", "yield", "await"})
    if (name == k) return true;
  return false;
}

// Whether an expression of literals alone that computes something starts at
// script[i]: worth reading only where a literal is followed by "+" or ".",
// or where a decoding function's name starts.
bool ComposedAt(std::string_view script, size_t i, LiteralExpression& found) {
  const char c = script[i];
  if (c == '"' || c == '\'' || c == '`') {
    size_t j = i + 1;
    while (j < script.size() && script[j] != c) j += script[j] == '\\' ? 2 : 1;
    ++j;
    while (j < script.size() && IsSpace(script[j])) ++j;
    if (j >= script.size() || (script[j] != '+' && script[j] != '.')) return false;
  } else if (c == 'a' || c == 'd' || c == 'u' || c == 'S' || c == 'w') {
    if (i > 0 && (IsIdentifierPart(script[i - 1]) || script[i - 1] == '.')) return false;
    bool named = false;
    for (std::string_view name : {"atob", "decodeURI", "unescape", "String.fromCharCode", "window.atob"})
      named = named || script.substr(i, name.size()) == name;
    if (!named) return false;
  } else {
    return false;
  }
  return ReadLiteralExpression(script, i, found) && found.composed;
}

// The script cut into what the reader of set-ups needs: names, string
// literals (or whole expressions of literals, already computed), numbers,
// regular expressions and single punctuation characters; spaces and
// comments are skipped.
enum class Token { None, Name, String, Composed, Number, Regex, Punctuation };

struct ScriptToken {
  Token kind = Token::None;
  std::string_view text;  // a name, a string's body as written, a punctuation character
  std::string value;      // a composed expression's value
  bool joinedBefore = false;  // a string with "+" right before it
  bool joinedAfter = false;   // a string with "+" right after it
  bool substitution = false;  // a template literal with "${"
  bool keyFollows = false;    // ":" or an assignment's "="
};

struct ScriptTokens {
  std::string_view script;
  size_t at = 0;
  Token last = Token::None;
  std::string_view lastName;
  char lastPunctuation = 0;
  LiteralExpression composed;
};

// Moves past spaces and comments ("//", "/* */" and the HTML-like "<!--"
// line); false at the end.
bool SkipSpaceAndComments(ScriptTokens& tokens) {
  std::string_view script = tokens.script;
  const size_t n = script.size();
  size_t& i = tokens.at;
  while (i < n) {
    char c = script[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '/' && i + 1 < n && (script[i + 1] == '/' || script[i + 1] == '*')) {
      bool line = script[i + 1] == '/';
      size_t end = line ? script.find('\n', i) : script.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + (line ? 0 : 2);
    } else if (c == '<' && script.substr(i, 4) == "<!--") {
      size_t end = script.find('\n', i);
      i = end == std::string_view::npos ? n : end;
    } else {
      return true;
    }
  }
  return false;
}

// A string literal from its opening quote at script[i]; where it ends.
size_t ReadString(std::string_view script, size_t i, ScriptToken& token) {
  const size_t n = script.size();
  const char quote = script[i];
  size_t j = i + 1;
  while (j < n && script[j] != quote) {
    if (script[j] == '\\') {
      j += 2;
      continue;
    }
    if (quote != '`' && (script[j] == '\n' || script[j] == '\r')) break;  // unterminated
    if (quote == '`' && script[j] == '$' && j + 1 < n && script[j + 1] == '{')
      token.substitution = true;
    ++j;
  }
  if (j > n) j = n;
  token.text = script.substr(i + 1, j - i - 1);
  size_t k = j < n ? j + 1 : n;
  while (k < n && IsSpace(script[k])) ++k;
  token.joinedAfter = k < n && script[k] == '+';
  return j < n ? j + 1 : n;
}

// A regular expression where an expression may start, from its "/" at
// script[i]; its text may hold quotes that open no string. Where it ends,
// or 0 where the "/" is a division.
size_t RegexEnd(const ScriptTokens& tokens, size_t i) {
  std::string_view script = tokens.script;
  const size_t n = script.size();
  bool expressionStart =
      tokens.last == Token::None ||
      (tokens.last == Token::Punctuation && std::strchr("(,=:[!&|?{};+-*%<>~^", tokens.lastPunctuation)) ||
      (tokens.last == Token::Name && IsKeywordBeforeExpression(tokens.lastName));
  if (!expressionStart) return 0;
  size_t j = i + 1;
  bool inClass = false;
  while (j < n && script[j] != '\n' && script[j] != '\r') {
    char r = script[j];
    if (r == '\\') {
      j += 2;
      continue;
    }
    if (r == '[')
      inClass = true;
    else if (r == ']')
      inClass = false;
    else if (r == '/' && !inClass)
      break;
    ++j;
  }
  if (j >= n || script[j] != '/') return 0;
  ++j;
  while (j < n && IsIdentifierPart(script[j])) ++j;  // flags
  return j;
}

bool NextScriptToken(ScriptTokens& tokens, ScriptToken& token) {
  token = ScriptToken();
  if (!SkipSpaceAndComments(tokens)) return false;
  std::string_view script = tokens.script;
  const size_t n = script.size();
  const size_t i = tokens.at;
  const char c = script[i];
  const bool afterPlus = tokens.last == Token::Punctuation && tokens.lastPunctuation == '+';
  size_t end = i + 1;
  if (!afterPlus && ComposedAt(script, i, tokens.composed)) {
    token.kind = Token::Composed;
    token.value = std::move(tokens.composed.value);
    end = tokens.composed.end;
  } else if (c == '"' || c == '\'' || c == '`') {
    token.kind = Token::String;
    token.joinedBefore = afterPlus;
    end = ReadString(script, i, token);
  } else if (IsIdentifierStart(c)) {
    while (end < n && IsIdentifierPart(script[end])) ++end;
    token.kind = Token::Name;
    token.text = script.substr(i, end - i);
  } else if (c >= '0' && c <= '9') {
    while (end < n && (IsIdentifierPart(script[end]) || script[end] == '.')) ++end;
    token.kind = Token::Number;
  } else if (size_t regexEnd = c == '/' ? RegexEnd(tokens, i) : 0) {
    token.kind = Token::Regex;
    end = regexEnd;
  } else {
    token.kind = Token::Punctuation;
    token.text = script.substr(i, 1);
    token.keyFollows =
        c == ':' || (c == '=' && !(i + 1 < n && (script[i + 1] == '=' || script[i + 1] == '>')) &&
                     !(tokens.last == Token::Punctuation && std::strchr("=!<>", tokens.lastPunctuation)));
    tokens.lastPunctuation = c;
  }
  tokens.at = end;
  tokens.last = token.kind;
  if (token.kind == Token::Name) tokens.lastName = token.text;
  return true;
}

}  // namespace

void FindScriptStreams(std::string_view script, StreamFinds& finds) {
  // Whether each open bracket sets up advertising, innermost last.
  std::array<bool, MaxNesting> advertBrackets{};
  size_t depth = 0;      // open brackets kept
  size_t uncounted = 0;  // open brackets beyond MaxNesting
  auto inAdvert = [&] { return depth > 0 && advertBrackets[depth - 1]; };
  // The last name or string body, for keys.
  Token last = Token::None;
  std::string_view lastName;
  bool keyIsAdvert = false;  // a value after "adTagUrl:" or "vast ="

  ScriptTokens tokens;
  tokens.script = script;
  ScriptToken token;
  while (NextScriptToken(tokens, token)) {
    const bool named = (last == Token::Name || last == Token::String) &&
                       lastName.size() <= MaxKeyLength && TextHasAdvertWords(lastName);
    LiteralContext context;
    context.advert = inAdvert() || keyIsAdvert;
    switch (token.kind) {
      case Token::Composed:
        if (token.value.find('&') != std::string::npos)
          token.value = DecodeCharacterReferences(token.value);
        ConsiderText(token.value, context, finds);
        lastName = std::string_view();
        keyIsAdvert = false;
        break;
      case Token::String:
        context.joinedBefore = token.joinedBefore;
        context.joinedAfter = token.joinedAfter;
        context.substitution = token.substitution;
        ConsiderLiteral(token.text, context, finds);
        lastName = token.text.substr(0, MaxKeyLength + 1);
        keyIsAdvert = false;
        break;
      case Token::Regex:
        lastName = std::string_view();
        keyIsAdvert = false;
        break;
      case Token::Name:
        lastName = token.text;
        keyIsAdvert = false;
        break;
      case Token::Number:
        keyIsAdvert = false;
        break;
      default: {
        const char c = token.text[0];
        if (token.keyFollows) {
          keyIsAdvert = named;
        } else if (c == '{' || c == '[' || c == '(') {
          // "advertising: {", "ima(", "ads(": all inside sets up advertising.
          bool advert = inAdvert() || keyIsAdvert || (c == '(' && last == Token::Name && named);
          if (depth < MaxNesting)
            advertBrackets[depth++] = advert;
          else
            ++uncounted;
          keyIsAdvert = false;
        } else if (c == '}' || c == ']' || c == ')') {
          if (uncounted)
            --uncounted;
          else if (depth > 0)
            --depth;
          keyIsAdvert = false;
        } else if (c != '.') {
          keyIsAdvert = false;
        }
      }
    }
    last = token.kind == Token::Composed || token.kind == Token::Regex ? Token::String : token.kind;
  }
}

void FindAttributeStreams(std::string_view value, StreamFinds& finds) {
  if (value.find_first_of(".&\\") == std::string_view::npos) return;
  std::string decoded = value.find('&') == std::string_view::npos
                            ? std::string(value)
                            : DecodeCharacterReferences(value);
  size_t first = 0;
  while (first < decoded.size() && IsSpace(decoded[first])) ++first;
  if (first < decoded.size() && (decoded[first] == '{' || decoded[first] == '[')) {
    FindScriptStreams(decoded, finds);
    return;
  }
  std::string text =
      decoded.find('\\') == std::string::npos ? decoded : UnescapeScriptString(decoded);
  ConsiderText(text, LiteralContext(), finds);
}

std::string ResolveInPage(StreamFinds& finds, std::string_view reference) {
  if (finds.resolutionsLeft <= 0) return std::string();
  --finds.resolutionsLeft;
  return ResolveWebAddress(finds.base, reference);
}
