// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses found in channel pages: resolved against the page, checked, and
// escaped into the one form the player page may carry.
#include <gtest/gtest.h>

#include <string>

#include "player/PageText.h"
#include "player/WebAddress.h"

namespace {

const std::string Page = "http://tv.example/ru/tv/channel-7?x=1#top";

TEST(ResolveWebAddress, ReferencesAgainstTheChannelPage) {
  const struct {
    const char* name;
    std::string reference;
    std::string resolved;  // empty: refused
  } cases[] = {
      {"absolute", "https://cdn.example.net/a.m3u8", "https://cdn.example.net/a.m3u8"},
      {"scheme and host lower-cased, port kept", "HTTPS://CDN.Example.NET:8443/A.m3u8",
       "https://cdn.example.net:8443/A.m3u8"},
      {"protocol-relative takes the page's scheme", "//cdn.example.net/a",
       "http://cdn.example.net/a"},
      {"absolute path", "/live/a.m3u8", "http://tv.example/live/a.m3u8"},
      {"relative path", "a.m3u8", "http://tv.example/ru/tv/a.m3u8"},
      {"parent", "../a", "http://tv.example/ru/a"},
      {"parents past the root stop there", "../../../../a", "http://tv.example/a"},
      {"dot segments", "./x/./y/../z", "http://tv.example/ru/tv/x/z"},
      {"trailing dot segment keeps the slash", "x/..", "http://tv.example/ru/tv/"},
      {"query only keeps the page's path", "?page=2", "http://tv.example/ru/tv/channel-7?page=2"},
      {"spaces and line ends around are dropped", "  \t/a \r\n", "http://tv.example/a"},
      {"empty path becomes /", "https://cdn.example.net", "https://cdn.example.net/"},
      {"backslashes read as slashes", "https:\\\\cdn.example.net\\a\\b.mp4",
       "https://cdn.example.net/a/b.mp4"},
      {"query and fragment kept", "http://cdn.example.net/a?x=1&y=2#t=10",
       "http://cdn.example.net/a?x=1&y=2#t=10"},
      {"IPv6 host", "http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"bytes above 127 percent-encoded everywhere",
       "http://cdn.example.net/\xD0\xBF?q=\xD0\xB7#\xD1\x84",
       "http://cdn.example.net/%D0%BF?q=%D0%B7#%D1%84"},
      {"escapes kept, a lone percent escaped", "http://cdn.example.net/a%20b%zz%",
       "http://cdn.example.net/a%20b%25zz%25"},
      {"characters an address may not hold", "http://cdn.example.net/a\"<>`{}|^[]",
       "http://cdn.example.net/a%22%3C%3E%60%7B%7D%7C%5E%5B%5D"},
      {"space inside", "http://cdn.example.net/a b.mp4", ""},
      {"tab inside", "http://cdn.example.net/a\tb", ""},
      {"control byte inside", std::string("http://cdn.example.net/a\x01", 25) + "b", ""},
      {"zero byte inside", std::string("http://cdn.example.net/a\0b", 26), ""},
      {"javascript", "javascript:alert(1)", ""},
      {"rtmp", "rtmp://media.example.com/live/a", ""},
      {"data", "data:video/mp4;base64,AAAA", ""},
      {"file", "file:///etc/passwd", ""},
      {"in-page reference", "#player", ""},
      {"empty", "", ""},
      {"user information", "http://user:pw@cdn.example.net/", ""},
      {"port out of range", "http://cdn.example.net:99999/", ""},
      {"host outside ASCII", "http://\xD0\xBA.example/", ""},
      {"no host", "http:///", ""},
      {"too long", "http://cdn.example.net/" + std::string(MaxWebAddressLength, 'a'), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveWebAddress(Page, c.reference), c.resolved) << c.name;
}

TEST(ResolveWebAddress, TheBaseDecidesWhatRelativeMeans) {
  const struct {
    const char* name;
    std::string base;
    std::string reference;
    std::string resolved;
  } cases[] = {
      {"no base: relative refused", "", "a.m3u8", ""},
      {"no base: absolute still resolves", "", "https://x.example/a", "https://x.example/a"},
      {"a base that is not http refuses relative ones", "file:///opt/tv/", "a.m3u8", ""},
      {"https page, protocol-relative", "https://tv.example/a", "//cdn.example/b",
       "https://cdn.example/b"},
      {"a directory base", "http://tv.example/site/", "p/a.html",
       "http://tv.example/site/p/a.html"},
      {"a base without a path", "http://tv.example", "a.html", "http://tv.example/a.html"},
      {"a base with Cyrillic in its path", "http://tv.example/\xD0\xBA\xD0\xB0/\xD0\xB1",
       "live.m3u8", "http://tv.example/%D0%BA%D0%B0/live.m3u8"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveWebAddress(c.base, c.reference), c.resolved) << c.name;
}

TEST(SplitWebAddress, PartsOfAResolvedAddress) {
  WebAddressParts parts = SplitWebAddress("https://cdn.example.net:8443/a/b.m3u8?x=1#t");
  EXPECT_EQ(parts.scheme, "https");
  EXPECT_EQ(parts.host, "cdn.example.net");
  EXPECT_EQ(parts.path, "/a/b.m3u8");
  EXPECT_EQ(parts.query, "x=1");
  EXPECT_EQ(SplitWebAddress("http://[::1]:80/x").host, "[::1]");
}

TEST(PageText, CharacterReferences) {
  const struct {
    std::string text;
    std::string decoded;
  } cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&#47;&#x2F;&#X2f;&sol;&colon;&period;&quest;&equals;",
       "///"
       "/:.?="},
      {"&#1055;&#x41f;", "\xD0\x9F\xD0\x9F"},
      {"&#47 no semicolon", "/ no semicolon"},
      {"&amp without semicolon stays", "&amp without semicolon stays"},
      {"&unknown; stays", "&unknown; stays"},
      {"a & b &#; &#x;", "a & b &#; &#x;"},
      {"&#0;&#x110000;&#xD800;&#99999999999999999999;",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCharacterReferences(c.text), c.decoded) << c.text;
}

TEST(PageText, ScriptStringEscapes) {
  const struct {
    std::string body;
    std::string value;
  } cases[] = {
      {"https:\\/\\/x\\/a", "https://x/a"},
      {"\\u002F\\u002f", "//"},
      {"\\x41\\x2e", "A."},
      {"\\\"\\'\\\\", "\"'\\"},
      {"a\\\nb\\\r\nc", "abc"},
      {"\\u{1F600}\\uD83D\\uDE00", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"\\u12 \\x4 \\u{}", "u12 x4 u{}"},
      {"trailing\\", "trailing"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeScriptString(c.body), c.value) << c.body;
}

TEST(PageText, CaseInsensitiveSearch) {
  EXPECT_EQ(FindIgnoringCase("xx</SCRIPT>", "</script"), 2u);
  EXPECT_EQ(FindIgnoringCase("aAbB", "ab", 1), 1u);
  EXPECT_EQ(FindIgnoringCase("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(FindIgnoringCase("Base base", "BASE", 1), 5u);
  EXPECT_TRUE(StartsWithIgnoringCase("HTTP://x", "http://"));
  EXPECT_FALSE(EqualsIgnoringCase("video", "video-js"));
}

}  // namespace
