// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses the browser is given, and the fence around local files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/Text.h"
#include "platform/Process.h"
#include "platform/WebView.h"

namespace {

struct UriCase {
  const char* name;
  std::string address;  // UTF-8 here; the program hands over code page 1251
  std::string uri;
};

TEST(WebViewUri, LocalAddressesBecomeEscapedLocalPageUris) {
  const UriCase cases[] = {
      {"plain", "file://localhost//opt/tv/zirta.htm", "zirta:///opt/tv/zirta.htm"},
      {"one slash only", "file://localhost/opt/tv/zirta.htm", "zirta:///opt/tv/zirta.htm"},
      {"space", "file://localhost//opt/my tv/zirta.htm", "zirta:///opt/my%20tv/zirta.htm"},
      {"hash is a character, not a fragment", "file://localhost//opt/tv #1/a.htm",
       "zirta:///opt/tv%20%231/a.htm"},
      {"Cyrillic file name", "file://localhost//opt/tv/ЛатексТМ.htm",
       "zirta:///opt/tv/%D0%9B%D0%B0%D1%82%D0%B5%D0%BA%D1%81%D0%A2%D0%9C.htm"},
      {"backslash is a character", "file://localhost//opt/a\\b/x.htm", "zirta:///opt/a%5Cb/x.htm"},
      {"percent is escaped", "file://localhost//opt/100%/x.htm", "zirta:///opt/100%25/x.htm"},
      {"question mark is escaped", "file://localhost//opt/why?/x.htm", "zirta:///opt/why%3F/x.htm"},
      {"other addresses pass as UTF-8", "http://tv.example/ru/канал", "http://tv.example/ru/канал"},
  };
  for (const UriCase& c : cases)
    EXPECT_EQ(WebViewUri(Utf8ToCp1251(c.address)), c.uri) << c.name;
}

// Directory names that code page 1251 cannot hold reach the core as "?";
// the native name comes back for whatever lies under the directory.
TEST(NativePath, DirectoryNamesOutsideTheCodePageComeBack) {
  const std::string work = "/home/user/Téléchargements/视频 🎬/";
  const std::string program = "/opt/zirta/";
  const std::vector<std::string> dirs = {work, program};
  const struct {
    const char* name;
    std::string core;
    std::string native;
  } cases[] = {
      {"player page in the working directory", Utf8ToCp1251(work) + "TV.htm", work + "TV.htm"},
      {"Cyrillic name under it", Utf8ToCp1251(work + "img/фон.jpg"), work + "img/фон.jpg"},
      {"program directory", Utf8ToCp1251(program) + "zirta.htm", program + "zirta.htm"},
      {"elsewhere: taken as it reads", Utf8ToCp1251("/srv/канал/x.htm"), "/srv/канал/x.htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePathAmong(c.core, dirs), c.native) << c.name;
  EXPECT_NE(Utf8ToCp1251(work).find('?'), std::string::npos) << "the case needs a lossy name";
}

TEST(WebViewFragment, FragmentsAreEscapedUtf8) {
  EXPECT_EQ(WebViewFragment(""), "");
  EXPECT_EQ(WebViewFragment("page=http%3A%2F%2Ftv.example%2F&video=x"),
            "#page=http%3A%2F%2Ftv.example%2F&video=x");
  EXPECT_EQ(WebViewFragment(Utf8ToCp1251("a=канал #1\"<>")),
            "#a=%D0%BA%D0%B0%D0%BD%D0%B0%D0%BB%20%231%22%3C%3E");
}

// A channel after a channel is the same player page under another
// fragment: it must load anew, in one navigation, not merely scroll.
TEST(WebViewNavigationUri, TheDocumentShownLoadsAnewUnderAQueryOfItsOwn) {
  const std::string tv = "zirta:///w/TV.htm";
  const struct {
    const char* name;
    std::string shown, wanted, sent;
  } cases[] = {
      {"from a category page", "zirta:///p/zirta.htm", tv + "#page=a", tv + "#page=a"},
      {"another channel", tv + "#page=a", tv + "#page=b", tv + "?again#page=b"},
      {"and the next one", tv + "?again#page=b", tv + "#page=c", tv + "#page=c"},
      {"the same channel again", tv + "#page=a", tv + "#page=a", tv + "?again#page=a"},
      {"again after the marked load", tv + "?again#page=a", tv + "?again#page=a", tv + "#page=a"},
      {"no fragment: a whole load anyway", tv, tv, tv},
      {"after a stalled process", tv + "#page=a&stalled=1", tv + "#page=b", tv + "?again#page=b"},
      {"nothing shown yet", "", tv + "#page=a", tv + "#page=a"},
      {"pages elsewhere are not touched", "http://tv.example/a#x", "http://tv.example/a#y",
       "http://tv.example/a#y"},
  };
  for (const auto& c : cases) EXPECT_EQ(WebViewNavigationUri(c.shown, c.wanted), c.sent) << c.name;
}

TEST(LocalUriFile, OnlyFilesUnderTheGivenDirectories) {
  ScratchDirectory scratch;
  namespace fs = std::filesystem;
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "program dir");
  fs::create_directories(root / "work");
  fs::create_directories(root / "outside");
  WriteBytes(root / "program dir" / "page.htm", "x");
  WriteBytes(root / "outside" / "secret.txt", "x");
  fs::create_symlink(root / "outside" / "secret.txt", root / "program dir" / "link.txt");
  fs::create_symlink(root / "outside", root / "work" / "door");
  fs::create_symlink(root / "program dir" / "page.htm", root / "work" / "inner.htm");
  const std::vector<std::string> allowed = {(root / "program dir").string() + "/",
                                            (root / "work").string() + "/"};
  const std::string page = (root / "program dir" / "page.htm").string();
  const std::string work = (root / "work").string();
  struct Case {
    const char* name;
    std::string uri;
    std::string file;  // empty: refused
  } cases[] = {
      {"page in the program directory", "zirta://" + root.string() + "/program%20dir/page.htm", page},
      {"as a file: address", "file://" + root.string() + "/program%20dir/page.htm", page},
      {"missing file in the working directory", "zirta://" + work + "/TV.htm", work + "/TV.htm"},
      {"fragment and query are not part of the path", "zirta://" + work + "/TV.htm?a=1#page=x",
       work + "/TV.htm"},
      {"localhost host", "zirta://localhost" + work + "/TV.htm", work + "/TV.htm"},
      {"link to a file inside", "zirta://" + work + "/inner.htm", page},
      {"file outside", "zirta://" + root.string() + "/outside/secret.txt", ""},
      {"dot-dot out of the directory", "zirta://" + work + "/../outside/secret.txt", ""},
      {"escaped dot-dot", "zirta://" + work + "/%2E%2E/outside/secret.txt", ""},
      {"escaped slash", "zirta://" + work + "%2F..%2Foutside/secret.txt", ""},
      {"escaped zero byte", "zirta://" + work + "/TV.htm%00.jpg", ""},
      {"symbolic link pointing out", "zirta://" + root.string() + "/program%20dir/link.txt", ""},
      {"directory link pointing out", "zirta://" + work + "/door/secret.txt", ""},
      {"a directory whose name only starts the same", "zirta://" + root.string() + "/workshop/x.htm", ""},
      {"other host", "zirta://example.com" + work + "/TV.htm", ""},
      {"root", "zirta:///etc/passwd", ""},
      {"relative", "zirta:TV.htm", ""},
      {"not a local address", "http://tv.example/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalUriFile(c.uri, allowed), c.file) << c.name;
}

// An installed program directory links to its pages elsewhere: each link
// lets in what it leads to, and nothing beside it.
TEST(LinkTargets, WhatTheDirectorysOwnLinksLeadTo) {
  ScratchDirectory scratch;
  namespace fs = std::filesystem;
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "lib" / "prog" / "sub");
  fs::create_directories(root / "share" / "prog" / "img");
  fs::create_directories(root / "other");
  WriteBytes(root / "share" / "prog" / "page.htm", "x");
  WriteBytes(root / "share" / "prog" / "secret.txt", "x");
  WriteBytes(root / "share" / "prog" / "img" / "a.jpg", "x");
  fs::create_symlink("../../share/prog/page.htm", root / "lib" / "prog" / "page.htm");
  fs::create_symlink("../../share/prog/img", root / "lib" / "prog" / "img");
  fs::create_symlink(root / "nowhere", root / "lib" / "prog" / "dangling");
  // Deeper links are not the directory's own.
  fs::create_symlink(root / "other", root / "lib" / "prog" / "sub" / "deeper");
  std::vector<std::string> linked = LinkTargets((root / "lib" / "prog").string());
  std::sort(linked.begin(), linked.end());
  EXPECT_EQ(linked, (std::vector<std::string>{(root / "share" / "prog" / "img").string(),
                                              (root / "share" / "prog" / "page.htm").string()}));
  EXPECT_TRUE(LinkTargets((root / "missing").string()).empty());

  std::vector<std::string> allowed = {(root / "lib" / "prog").string() + "/"};
  allowed.insert(allowed.end(), linked.begin(), linked.end());
  const std::string lib = "zirta://" + (root / "lib" / "prog").string();
  EXPECT_EQ(LocalUriFile(lib + "/page.htm", allowed), (root / "share" / "prog" / "page.htm").string());
  EXPECT_EQ(LocalUriFile(lib + "/img/a.jpg", allowed), (root / "share" / "prog" / "img" / "a.jpg").string());
  EXPECT_EQ(LocalUriFile("zirta://" + (root / "share" / "prog" / "secret.txt").string(), allowed), "");
}

}  // namespace
