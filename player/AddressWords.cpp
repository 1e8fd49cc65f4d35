// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/AddressWords.h"

#include <string>

#include "player/PageText.h"
#include "player/WebAddress.h"

namespace {

using Words = std::initializer_list<std::string_view>;

// Matched only as whole words after splitting, so "ad" catches "ads.example.com" (the word "ads"
// is listed too) but never "shadow" or "add"; HasAdvertWords, HasWidgetWords and
// TextHasAdvertWords all read this list.
const Words AdvertWords = {
    "ad",
    "ads",
    "adv",
    "advert",
    "adverts",
    "advertising",
    "advertisement",
    "adserver",
    "adservice",
    "adsystem",
    "adnxs",
    "adfox",
    "adriver",
    "adform",
    "admixer",
    "adskeeper",
    "doubleclick",
    "googlesyndication",
    "googleadservices",
    "googleads",
    "ima",
    "imasdk",
    "ima3",
    "vast",
    "vpaid",
    "vmap",
    "preroll",
    "prerolls",
    "midroll",
    "postroll",
    "banner",
    "banners",
    "reklama",
    "commercial",
    "commercials",
    "sponsor",
    "popunder",
    "clickunder",
    // tracking
    "tracking",
    "tracker",
    "pixel",
    "beacon",
    "counter",
    "analytics",
    "metrika",
};

// Read only by HasWidgetWords, and there together with AdvertWords.
const Words WidgetWords = {
    "counters",  "liveinternet", "top100",  "stat",     "stats",     "statistics", "informer",
    "informers", "widget",       "widgets", "like",     "likes",     "share",      "sharing",
    "comment",   "comments",     "social",  "disqus",   "twitter",   "captcha",    "recaptcha",
    "login",     "auth",         "oauth",   "chat",     "subscribe", "weather",    "map",
    "maps",      "poll",         "vote",    "feedback", "cookie",    "cookies",    "consent",
    "gdpr",      "popup",
};

// Words that start like these count: "player2", "videoplayer" does not, but
// "embedded", "livestream", "streaming" do.
const Words PlayerWordStarts = {"player",    "embed", "stream",    "video", "live",  "channel",
                                "broadcast", "efir",  "translyac", "watch", "iframe"};
// These must equal the whole word: "playlist" starts with "play" but neither equals it nor starts
// with "player", so it is no player word.
const Words PlayerWordsExact = {"tv", "hls", "play", "online", "onlinetv", "tvplayer"};

struct KnownEmbed {
  std::string_view host;  // the host or a parent domain of it
  std::string_view path;  // what the path starts with
};
const KnownEmbed KnownEmbeds[] = {
    {"youtube.com", "/embed/"},      {"youtube-nocookie.com", "/embed/"},
    {"player.vimeo.com", "/video/"}, {"rutube.ru", "/play/embed/"},
    {"vk.com", "/video_ext.php"},    {"vkvideo.ru", "/video_ext.php"},
    {"ok.ru", "/videoembed/"},       {"dailymotion.com", "/embed/"},
    {"player.twitch.tv", "/"},       {"facebook.com", "/plugins/video.php"},
};

// ASCII only: bytes of UTF-8 text such as Cyrillic pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
// Any byte outside ASCII letters and digits splits words and is dropped, so non-Latin words never
// reach `visit`.
bool IsAlnum(char c) { return IsLower(c) || IsUpper(c) || (c >= '0' && c <= '9'); }

// Calls `visit` with each lower-case word of `text`; stops when it returns
// true and gives that back. `camel` also splits "adTagUrl" into three.
template <typename Visit>
bool AnyWord(std::string_view text, bool camel, Visit visit) {
  std::string word;
  // Runs one past the end with a space in place of a character, so the last word is flushed too.
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    // A split needs a lower-case letter before the capital: "adTagUrl" gives "ad", "tag", "url",
    // but "HLSStream" stays the single word "hlsstream".
    bool split = !IsAlnum(c) || (camel && IsUpper(c) && i > 0 && IsLower(text[i - 1]));
    if (split && !word.empty()) {
      if (visit(std::string_view(word))) return true;
      word.clear();
    }
    if (IsAlnum(c)) word += Lower(c);
  }
  return false;
}

// Plain equality; the words from AnyWord are already lower-case, as every list entry is.
bool IsOneOf(std::string_view word, const Words& words) {
  for (auto w : words)
    if (w == word) return true;
  return false;
}

bool IsPlayerWord(std::string_view word) {
  if (IsOneOf(word, PlayerWordsExact)) return true;
  for (auto start : PlayerWordStarts)
    if (word.substr(0, start.size()) == start) return true;
  return false;
}

// Host and path of a resolved address: where its words are. The query
// belongs to the server's own program and says little.
std::string HostAndPath(std::string_view resolved) {
  // The query and fragment are left out, so words in parameters count for nothing.
  WebAddressParts parts = SplitWebAddress(resolved);
  return std::string(parts.host) + std::string(parts.path);
}

// Only the last segment is looked at: "/a.b/c" has no extension, and "file." gives an empty one.
std::string_view Extension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// The character before the suffix must be a dot, so "m.youtube.com" matches "youtube.com" and
// "notyoutube.com" does not.
bool HostIs(std::string_view host, std::string_view domain) {
  return host == domain ||
         (host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
          host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

// Case is ignored: "/Logo.PNG" counts.
bool IsPicturePath(std::string_view path) {
  std::string_view extension = Extension(path);
  for (std::string_view e : {"jpg", "jpeg", "png", "gif", "webp", "svg", "bmp", "ico", "avif"})
    if (EqualsIgnoringCase(extension, e)) return true;
  return false;
}

// No camel-case split here: "adTag" in a path is the one word "adtag" and does not match.
bool HasAdvertWords(std::string_view resolved) {
  return AnyWord(HostAndPath(resolved), false,
                 [](std::string_view w) { return IsOneOf(w, AdvertWords); });
}

bool HasWidgetWords(std::string_view resolved) {
  return AnyWord(HostAndPath(resolved), false, [](std::string_view w) {
    return IsOneOf(w, AdvertWords) || IsOneOf(w, WidgetWords);
  });
}

bool HasPlayerWords(std::string_view written) {
  // The scheme is part of the text, but "http" and "https" are in no list; "/live/index.m3u8"
  // passes by "live".
  return AnyWord(written.substr(0, written.find_first_of("?#")), false, IsPlayerWord);
}

bool IsKnownVideoEmbed(std::string_view resolved) {
  WebAddressParts parts = SplitWebAddress(resolved);
  for (const auto& embed : KnownEmbeds)
    if (HostIs(parts.host, embed.host) && parts.path.substr(0, embed.path.size()) == embed.path)
      return true;
  return false;
}

bool TextHasAdvertWords(std::string_view text) {
  // Camel-case splitting is on, so "adTagUrl" yields "ad" and matches.
  return AnyWord(text, true, [](std::string_view w) { return IsOneOf(w, AdvertWords); });
}

bool TextHasPlayerWords(std::string_view text) { return AnyWord(text, true, IsPlayerWord); }
