// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/WebAddress.h"

#include <vector>

#include "platform/system/System.h"

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Spaces and control bytes that browsers strip from both ends of an address.
bool IsStripped(unsigned char c) { return c <= 0x20; }

struct Parsed {
  std::string scheme;     // lower case
  std::string authority;  // host[:port], host lower case
  std::string path;       // raw, may be empty
  std::string query;      // with "?", or empty
  std::string fragment;   // with "#", or empty
  bool ok = false;
};

// "scheme:" at the start, or 0.
size_t SchemeLength(std::string_view text) {
  if (text.empty() || !IsAlpha(text[0])) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return i;
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// Splits "path?query#fragment" (backslashes in the path read as slashes, as
// browsers read them in http addresses).
void SplitTail(std::string_view tail, Parsed& out) {
  size_t hash = tail.find('#');
  if (hash != std::string_view::npos) {
    out.fragment = std::string(tail.substr(hash));
    tail = tail.substr(0, hash);
  }
  size_t question = tail.find('?');
  if (question != std::string_view::npos) {
    out.query = std::string(tail.substr(question));
    tail = tail.substr(0, question);
  }
  out.path = std::string(tail);
  for (char& c : out.path)
    if (c == '\\') c = '/';
}

// host[:port] checked and lower-cased; false when it is no host.
bool CheckAuthority(std::string_view authority, std::string& out) {
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  std::string_view port;
  if (host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    for (size_t i = 1; i < close; ++i)
      if (!IsHex(host[i]) && host[i] != ':' && host[i] != '.') return false;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      port = host.substr(close + 2);
    }
    host = host.substr(0, close + 1);
  } else {
    size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (host.empty() || host.front() == '.') return false;
    for (char c : host)
      if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_') return false;
  }
  if (port.size() > 5) return false;
  for (char c : port)
    if (!IsDigit(c)) return false;
  if (!port.empty() && std::stoi(std::string(port)) > 65535) return false;
  out.clear();
  for (char c : host) out += Lower(c);
  if (!port.empty()) out.append(":").append(port);
  return true;
}

// An absolute http(s) address taken apart; `ok` false when it is none.
Parsed ParseAbsolute(std::string_view text) {
  Parsed out;
  size_t schemeLength = SchemeLength(text);
  if (!schemeLength) return out;
  for (char c : text.substr(0, schemeLength)) out.scheme += Lower(c);
  if (out.scheme != "http" && out.scheme != "https") return out;
  std::string_view rest = text.substr(schemeLength + 1);
  // Any number of slashes (or backslashes) before the host, as browsers read it.
  size_t slashes = 0;
  while (slashes < rest.size() && (rest[slashes] == '/' || rest[slashes] == '\\')) ++slashes;
  rest = rest.substr(slashes);
  size_t end = rest.find_first_of("/\\?#");
  if (end == std::string_view::npos) end = rest.size();
  if (!CheckAuthority(rest.substr(0, end), out.authority)) return out;
  SplitTail(rest.substr(end), out);
  out.ok = true;
  return out;
}

// RFC 3986, 5.2.4, with a stack of segments: linear in the path.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 1;  // the path starts with "/"
  bool trailingSlash = false;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    bool last = end == path.size();
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    start = end + 1;
  }
  std::string out;
  out.reserve(path.size());
  for (auto segment : segments) out.append("/").append(segment);
  if (trailingSlash || out.empty()) out += '/';
  return out;
}

// Bytes above 127 and the characters an address may not hold escaped; an
// escape already in place is kept, a lone "%" escaped.
constexpr PercentKept AddressKept{.marks = "!#$&'()*+,-./:;=?@_~", .escapes = true};

}  // namespace

std::string ResolveWebAddress(std::string_view base, std::string_view reference) {
  while (!reference.empty() && IsStripped(static_cast<unsigned char>(reference.front())))
    reference.remove_prefix(1);
  while (!reference.empty() && IsStripped(static_cast<unsigned char>(reference.back())))
    reference.remove_suffix(1);
  if (reference.empty() || reference[0] == '#' || reference.size() > MaxWebAddressLength ||
      base.size() > MaxWebAddressLength)
    return std::string();
  for (char c : reference) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return std::string();
  }

  Parsed result;
  size_t schemeLength = SchemeLength(reference);
  if (schemeLength) {
    result = ParseAbsolute(reference);
    if (!result.ok) return std::string();
  } else {
    Parsed from = ParseAbsolute(base);
    if (!from.ok) return std::string();
    result.scheme = from.scheme;
    if (reference.size() >= 2 && (reference[0] == '/' || reference[0] == '\\') &&
        (reference[1] == '/' || reference[1] == '\\')) {
      // Protocol-relative: the page's own scheme.
      result = ParseAbsolute(from.scheme + ":" + std::string(reference));
      if (!result.ok) return std::string();
    } else {
      result.authority = from.authority;
      Parsed tail;
      SplitTail(reference, tail);
      result.fragment = tail.fragment;
      if (!tail.path.empty() && tail.path[0] == '/') {
        result.path = tail.path;
        result.query = tail.query;
      } else if (tail.path.empty()) {
        result.path = from.path;
        result.query = tail.query.empty() ? from.query : tail.query;
      } else {
        std::string directory = from.path.empty() ? "/" : from.path;
        directory.erase(directory.rfind('/') + 1);
        result.path = directory + tail.path;
        result.query = tail.query;
      }
    }
  }
  if (result.path.empty() || result.path[0] != '/') result.path.insert(0, "/");

  std::string out = result.scheme + "://" + result.authority;
  AppendPercentEncoded(out, RemoveDotSegments(result.path), AddressKept);
  if (!result.query.empty()) {
    out += '?';
    AppendPercentEncoded(out, std::string_view(result.query).substr(1), AddressKept);
  }
  if (!result.fragment.empty()) {
    out += '#';
    AppendPercentEncoded(out, std::string_view(result.fragment).substr(1), AddressKept);
  }
  return out;
}

WebAddressParts SplitWebAddress(std::string_view resolved) {
  WebAddressParts parts;
  size_t colon = resolved.find("://");
  if (colon == std::string_view::npos) return parts;
  parts.scheme = resolved.substr(0, colon);
  std::string_view rest = resolved.substr(colon + 3);
  size_t pathStart = rest.find_first_of("/?#");
  if (pathStart == std::string_view::npos) pathStart = rest.size();
  std::string_view authority = rest.substr(0, pathStart);
  size_t portColon = authority.rfind(':');
  if (portColon != std::string_view::npos &&
      authority.find(']', portColon) == std::string_view::npos)
    authority = authority.substr(0, portColon);
  parts.host = authority;
  rest = WithoutFragment(rest.substr(pathStart));
  size_t question = rest.find('?');
  parts.path = rest.substr(0, question);
  if (question != std::string_view::npos) parts.query = rest.substr(question + 1);
  return parts;
}

std::string_view WithoutFragment(std::string_view resolved) {
  return resolved.substr(0, resolved.find('#'));
}
