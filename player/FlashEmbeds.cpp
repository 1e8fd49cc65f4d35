// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/FlashEmbeds.h"

#include <utility>

#include "player/AddressWords.h"
#include "player/PageText.h"
#include "player/WebAddress.h"

namespace {

constexpr std::string_view FlashType = "application/x-shockwave-flash";
// Pages written for Internet Explorer name the player by this class id.
constexpr std::string_view FlashClassId = "clsid:d27cdb6e-ae6d-11cf-96b8-444553540000";

// The flashvars players read their video's address from (JW Player, Uppod,
// Strobe/OSMF/GrindPlayer, Video.js's flash tech, MoxiePlayer and others).
const std::string_view StreamVars[] = {
    "file",     "src",         "url",        "stream",      "source",    "video",
    "videofile", "video_url",  "videourl",   "file_url",    "fileurl",   "mediaurl",
    "flvurl",   "contentpath", "streamurl",  "stream_url",
};
// Variables naming a playlist: a stream only when the address is one.
const std::string_view PlaylistVars[] = {"playlistfile", "playlist", "pl", "playlist_url",
                                         "playlisturl"};
// Addresses with these extensions are scripts that may serve anything.
const std::string_view ScriptExtensions[] = {"php", "asp", "aspx", "ashx", "cgi",
                                             "pl",  "jsp", "do",   "py",   "fcgi"};

using Vars = std::vector<std::pair<std::string, std::string>>;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ':';
}
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}
template <size_t N>
bool IsOneOf(std::string_view word, const std::string_view (&words)[N]) {
  for (auto w : words)
    if (w == word) return true;
  return false;
}
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX escapes taken back; a "%" that starts none stays ("100%").
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A value as the player got it, percent-decoded as many more times as it was
// encoded inside another value ("http%253A%252F%252F...").
std::string Unwrapped(std::string_view text) {
  std::string value(Trimmed(text));
  for (int round = 0; round < 3; ++round) {
    size_t colon = FindIgnoringCase(value, "%3a");
    bool schemeEscaped = colon != std::string::npos && colon > 0 && colon < 16 &&
                         value.find_first_of(":/") > colon;
    if (!schemeEscaped && !StartsWithIgnoringCase(value, "%2f%2f")) break;
    value = std::string(Trimmed(PercentDecoded(value)));
  }
  return value;
}

// Where the bracket at text[start] is closed, quotes skipped; npos if never.
size_t ClosingBracket(std::string_view text, size_t start) {
  int depth = 0;
  char quote = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// name=value pairs separated by "&", as flash read its flashvars: "+" is a
// space, %XX a byte; a value opening a bracket runs to its closing bracket.
void AddVars(std::string_view text, Vars& vars) {
  auto decode = [](std::string_view part) {
    std::string spaced(part);
    for (char& c : spaced)
      if (c == '+') c = ' ';
    return PercentDecoded(spaced);
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('&', i);
    if (end == std::string_view::npos) end = text.size();
    size_t equals = text.find('=', i);
    if (equals == std::string_view::npos || equals > end) {
      i = end + 1;
      continue;
    }
    if (equals + 1 < text.size() && (text[equals + 1] == '{' || text[equals + 1] == '[')) {
      size_t closed = ClosingBracket(text, equals + 1);
      if (closed != std::string_view::npos) {
        end = text.find('&', closed);
        if (end == std::string_view::npos) end = text.size();
      }
    }
    std::string name = Lowered(Trimmed(decode(text.substr(i, equals - i))));
    if (!name.empty()) vars.emplace_back(std::move(name), decode(text.substr(equals + 1, end - equals - 1)));
    i = end + 1;
  }
}

std::string_view QueryOf(std::string_view movie) {
  movie = movie.substr(0, movie.find('#'));
  size_t mark = movie.find('?');
  return mark == std::string_view::npos ? std::string_view() : movie.substr(mark + 1);
}

bool IsRtmp(std::string_view text) {
  text = Trimmed(text);
  return StartsWithIgnoringCase(text, "rtmp") || StartsWithIgnoringCase(text, "rtmfp");
}

bool IsSwf(std::string_view movie) {
  movie = Trimmed(movie);
  movie = movie.substr(0, movie.find_first_of("?#"));
  return movie.size() > 4 && EqualsIgnoringCase(movie.substr(movie.size() - 4), ".swf");
}

// The last path segment's extension names neither a stream nor a script:
// a page, a picture, a configuration file.
bool HasOtherExtension(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension = Lowered(name.substr(dot + 1));
  if (extension.empty() || extension.size() > 5) return false;
  if (extension.find_first_not_of("0123456789") == std::string::npos) return false;
  return !IsOneOf(extension, ScriptExtensions);
}

// What a provider or type variable says the stream is.
StreamKind KindOfProvider(std::string_view provider) {
  if (provider == "video" || provider == "http" || provider == "https" || provider == "pseudo")
    return StreamKind::File;
  StreamKind kind = StreamKindOfType(provider);
  return IsPlayable(kind) ? kind : StreamKind::Unknown;
}

struct Reading {
  StreamFinds& page;
  std::string base;  // what the player resolved relative addresses against
  StreamKind hint = StreamKind::Unknown;
};

// The address a value names, if it may be played. A value without an
// extension (or a script's) counts only in a stream variable and written as
// a whole address: a bare word there is an id or an RTMP name.
bool StreamAddress(std::string_view text, Reading& reading, bool named, FlashStream& found) {
  std::string value = Unwrapped(text);
  if (value.empty() || value[0] == '#' || value[0] == '{' || value[0] == '[') return false;
  size_t colon = value.find(':');
  bool whole = value.compare(0, 2, "//") == 0 ||
               (colon != std::string::npos && colon > 0 &&
                value.find_first_of("/?#") > colon &&
                value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon);
  if (!whole && reading.base.empty()) return false;
  if (reading.page.resolutionsLeft <= 0) return false;
  --reading.page.resolutionsLeft;
  std::string resolved = ResolveWebAddress(reading.base, value);
  if (resolved.empty() || HasAdvertWords(resolved)) return false;
  std::string_view path = SplitWebAddress(resolved).path;
  StreamKind kind = StreamKindOfPath(path);
  if (!IsPlayable(kind) && kind != StreamKind::Playlist) {
    if (kind != StreamKind::Unknown || !named || !whole || HasOtherExtension(path)) return false;
    kind = reading.hint == StreamKind::Unknown ? StreamKind::File : reading.hint;
  }
  found = {resolved, kind};
  return true;
}

// A configuration written as JSON or a script's object (Flowplayer's config,
// JW Player's and Uppod's playlists): read as a script's data. One that
// names an RTMP server anywhere leaves its relative addresses to that server.
bool ConfigurationStream(std::string_view text, Reading& reading, FlashStream& found) {
  StreamFinds finds;
  finds.base = reading.base;
  finds.resolutionsLeft = reading.page.resolutionsLeft;
  finds.absoluteOnly = FindIgnoringCase(text, "rtmp") != std::string_view::npos;
  FindScriptStreams(text, finds);
  reading.page.resolutionsLeft = finds.resolutionsLeft;
  const std::pair<std::string*, StreamKind> slots[] = {
      {&finds.hls, StreamKind::Hls},     {&finds.dash, StreamKind::Dash},
      {&finds.file, StreamKind::File},   {&finds.audio, StreamKind::Audio},
      {&finds.playlist, StreamKind::Playlist},
  };
  for (const auto& [address, kind] : slots) {
    if (address->empty()) continue;
    found = {*address, kind};
    return true;
  }
  return false;
}

// The value of a tag's attribute, read from its text where that holds more
// than the parsed value, with character references decoded.
std::string Attribute(const PageTag& tag, std::string_view name) {
  return DecodeCharacterReferences(AttributeText(tag, name));
}

}  // namespace

std::string AttributeText(const PageTag& tag, std::string_view name) {
  bool present = false;
  std::string_view parsed = TagAttributeValue(tag, name, &present);
  if (!present) return std::string();
  const std::string_view written = tag.written;
  const size_t n = written.size();
  for (size_t at = FindIgnoringCase(written, name); at != std::string_view::npos;
       at = FindIgnoringCase(written, name, at + 1)) {
    if (at == 0 || !IsSpace(written[at - 1])) continue;
    size_t i = at + name.size();
    while (i < n && IsSpace(written[i])) ++i;
    if (i >= n || written[i] != '=') continue;
    ++i;
    while (i < n && IsSpace(written[i])) ++i;
    if (i >= n || (written[i] != '"' && written[i] != '\'')) break;
    const char quote = written[i];
    const size_t start = i + 1;
    for (size_t q = written.find(quote, start); q != std::string_view::npos;
         q = written.find(quote, q + 1)) {
      size_t k = q + 1;
      bool spaced = false;
      while (k < n && IsSpace(written[k])) {
        ++k;
        spaced = true;
      }
      bool ends = k >= n || written[k] == '>' || written.substr(k, 2) == "/>";
      if (!ends && spaced) {
        size_t e = k;
        while (e < n && IsNameChar(written[e])) ++e;
        while (e > k && e < n && IsSpace(written[e])) ++e;
        ends = e > k && (e >= n || written[e] == '=' || written[e] == '>' || written[e] == '/' ||
                         IsNameChar(written[e]));
      }
      if (!ends) continue;
      std::string_view raw = written.substr(start, q - start);
      return std::string(raw.size() > parsed.size() ? raw : parsed);
    }
    break;
  }
  return std::string(parsed);
}

void AddFlashPart(const PageTag& tag, FlashEmbed& embed) {
  auto judge = [&](std::string_view attribute, std::string_view flash) {
    std::string value(Trimmed(DecodeCharacterReferences(TagAttributeValue(tag, attribute))));
    if (value.empty()) return;
    if (EqualsIgnoringCase(value, flash))
      embed.flashType = true;
    else
      embed.otherType = true;
  };
  if (TagIs(tag, "object")) {
    judge("type", FlashType);
    judge("classid", FlashClassId);
    embed.movies.push_back(Attribute(tag, "data"));
  } else if (TagIs(tag, "embed")) {
    judge("type", FlashType);
    embed.movies.push_back(Attribute(tag, "src"));
    embed.flashvars.push_back(Attribute(tag, "flashvars"));
    if (embed.base.empty()) embed.base = Attribute(tag, "base");
  } else if (TagIs(tag, "param")) {
    std::string name = Lowered(Trimmed(DecodeCharacterReferences(TagAttributeValue(tag, "name"))));
    if (name == "movie" || name == "src")
      embed.movies.push_back(Attribute(tag, "value"));
    else if (name == "flashvars")
      embed.flashvars.push_back(Attribute(tag, "value"));
    else if (name == "base" && embed.base.empty())
      embed.base = Attribute(tag, "value");
  }
}

bool FindFlashStream(const FlashEmbed& embed, StreamFinds& page, FlashStream& found) {
  bool swf = false;
  for (const auto& movie : embed.movies) swf = swf || IsSwf(movie);
  if (!embed.flashType && (embed.otherType || !swf)) return false;

  // Flash handed the movie's query to the player as variables too; the
  // flashvars come first.
  Vars vars;
  for (const auto& text : embed.flashvars) AddVars(text, vars);
  for (const auto& movie : embed.movies) AddVars(QueryOf(movie), vars);
  auto first = [&](std::string_view name) -> const std::string* {
    for (const auto& [n, v] : vars)
      if (n == name) return &v;
    return nullptr;
  };

  Reading reading{page, page.base};
  std::string movie;
  for (const auto& m : embed.movies) {
    if (Trimmed(m).empty()) continue;
    movie = ResolveInPage(page, m);
    if (!movie.empty()) break;
  }
  // A relative address was relative to the HTML page, unless the flash base
  // (resolved against the movie) replaced it; JW Player's
  // netstreambasepath replaced both.
  if (!Trimmed(embed.base).empty()) {
    std::string base = ResolveWebAddress(movie.empty() ? page.base : movie, Trimmed(embed.base));
    if (!base.empty()) reading.base = base;
  }
  if (const std::string* streamBase = first("netstreambasepath")) {
    std::string base = ResolveWebAddress(page.base, Unwrapped(*streamBase));
    if (!base.empty()) reading.base = base;
  }

  // The player's own address may be a stream.
  for (const auto& m : embed.movies) {
    std::string resolved = ResolveInPage(page, Trimmed(m));
    if (resolved.empty() || HasAdvertWords(resolved)) continue;
    StreamKind kind = StreamKindOfPath(SplitWebAddress(resolved).path);
    if (IsPlayable(kind)) {
      found = {resolved, kind};
      return true;
    }
  }

  // An RTMP streamer, provider or load balancing makes the file a name on
  // that server; some providers' files are no web video at all.
  const std::string* providerValue = first("provider");
  if (!providerValue) providerValue = first("type");
  const std::string provider = Lowered(providerValue ? Unwrapped(*providerValue) : std::string());
  const std::string* streamer = first("streamer");
  const std::string* balance = first("rtmp.loadbalance");
  const bool rtmp = (streamer && IsRtmp(Unwrapped(*streamer))) ||
                    provider.find("rtmp") != std::string::npos ||
                    (balance && (Lowered(Trimmed(*balance)) == "true" || Trimmed(*balance) == "1" ||
                                 Lowered(Trimmed(*balance)) == "yes")) ||
                    first("rtmpconnection") != nullptr;
  const bool foreign = provider == "youtube" || provider == "image" || provider == "camera";
  reading.hint = KindOfProvider(provider);

  for (const auto& [name, value] : vars) {
    std::string_view trimmed = Trimmed(value);
    bool json = !trimmed.empty() && (trimmed[0] == '{' || trimmed[0] == '[');
    if (name == "config") {
      if (ConfigurationStream(value, reading, found)) return true;
    } else if (name == "streamname") {
      // Dreamweaver's FLV player appends ".flv" to the name it is given.
      std::string stream = Unwrapped(value);
      if (stream.empty()) continue;
      if (stream.size() < 4 || !EqualsIgnoringCase(stream.substr(stream.size() - 4), ".flv"))
        stream += ".flv";
      if (StreamAddress(stream, reading, true, found)) return true;
    } else if (IsOneOf(name, StreamVars) && !rtmp && !foreign) {
      if (json) {
        if (ConfigurationStream(value, reading, found)) return true;
        continue;
      }
      // Uppod takes alternatives as "first or second".
      std::string_view rest = value;
      while (!rest.empty()) {
        size_t split = FindIgnoringCase(rest, " or ");
        std::string_view part = rest.substr(0, split);
        if (StreamAddress(part, reading, true, found)) return true;
        rest = split == std::string_view::npos ? std::string_view() : rest.substr(split + 4);
      }
    } else if (IsOneOf(name, PlaylistVars)) {
      if (StreamAddress(value, reading, false, found)) return true;
      if (json && ConfigurationStream(value, reading, found)) return true;
    }
  }
  // Last, a whole stream address in any other variable (an HLS source beside
  // an RTMP one, say).
  for (const auto& [name, value] : vars) {
    if (IsOneOf(name, StreamVars) || IsOneOf(name, PlaylistVars) || name == "config") continue;
    std::string text = Unwrapped(value);
    if (!StartsWithIgnoringCase(text, "http://") && !StartsWithIgnoringCase(text, "https://") &&
        text.compare(0, 2, "//") != 0)
      continue;
    if (StreamAddress(text, reading, false, found)) return true;
  }
  return false;
}
