// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses the browser is given, and the fence around local files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "platform/system/Text.h"
#include "platform/system/Process.h"
#include "platform/web/WebView.h"

namespace {

// The file a local address opens, or empty when it is refused.
std::string OpenedFile(const std::string& uri, const std::vector<std::string>& places) {
  std::string file;
  return OpenLocalUriFile(uri, places, &file) ? file : std::string();
}

struct UriCase {
  const char* name;
  std::string directory;  // native
  std::string fileName;   // UTF-8 here; the program hands over code page 1251
  std::string fragment;   // ASCII, escaped by the caller
  std::string uri;
};

TEST(LocalPageUri, LocalPagesBecomeEscapedLocalPageUris) {
  const UriCase cases[] = {
      {"plain", "/opt/tv/", "zirta.htm", "", "zirta:///opt/tv/zirta.htm"},
      {"a directory without its leading slash", "opt/tv/", "zirta.htm", "",
       "zirta:///opt/tv/zirta.htm"},
      {"a doubled leading slash is one", "//opt/tv/", "zirta.htm", "", "zirta:///opt/tv/zirta.htm"},
      {"space", "/opt/my tv/", "zirta.htm", "", "zirta:///opt/my%20tv/zirta.htm"},
      {"hash is a character, not a fragment", "/opt/tv #1/", "a.htm", "",
       "zirta:///opt/tv%20%231/a.htm"},
      {"Cyrillic file name", "/opt/tv/", "ЛатексТМ.htm", "",
       "zirta:///opt/tv/%D0%9B%D0%B0%D1%82%D0%B5%D0%BA%D1%81%D0%A2%D0%9C.htm"},
      {"backslash is a character", "/opt/a\\b/", "x.htm", "", "zirta:///opt/a%5Cb/x.htm"},
      {"percent is escaped", "/opt/100%/", "x.htm", "", "zirta:///opt/100%25/x.htm"},
      {"question mark is escaped", "/opt/why?/", "x.htm", "", "zirta:///opt/why%3F/x.htm"},
      {"a directory no code page spells", "/home/user/Téléchargements/视频 🎬/", "TV.htm", "",
       "zirta:///home/user/T%C3%A9l%C3%A9chargements/%E8%A7%86%E9%A2%91%20%F0%9F%8E%AC/TV.htm"},
      {"the fragment follows as it is", "/w/", "TV.htm", "page=http%3A%2F%2Ftv.example%2F&video=x",
       "zirta:///w/TV.htm#page=http%3A%2F%2Ftv.example%2F&video=x"},
  };
  for (const UriCase& c : cases)
    EXPECT_EQ(LocalPageUri(c.directory, Utf8ToCp1251(c.fileName), c.fragment), c.uri) << c.name;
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

TEST(OpenLocalUriFile, OnlyFilesUnderTheGivenDirectories) {
  ScratchDirectory scratch;
  namespace fs = std::filesystem;
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "program dir");
  fs::create_directories(root / "work");
  fs::create_directories(root / "outside");
  WriteBytes(root / "program dir" / "page.htm", "x");
  WriteBytes(root / "work" / "TV.htm", "x");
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
      {"missing file in the working directory", "zirta://" + work + "/missing.htm", ""},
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
  for (const Case& c : cases) EXPECT_EQ(OpenedFile(c.uri, allowed), c.file) << c.name;
}

// A path longer than the system resolves, through a link into a deep
// directory elsewhere: it cannot be checked, so it is not served.
TEST(OpenLocalUriFile, APathTooLongToResolveIsRefused) {
  ScratchDirectory scratch;
  namespace fs = std::filesystem;
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "work");
  fs::path deep = root / "outside";
  std::string relative;
  while (relative.size() < PATH_MAX) {
    deep /= std::string(200, 'd');
    relative += std::string(200, 'd') + "/";
  }
  // Made a step at a time: the whole path is too long for one call.
  fs::create_directories(root / "outside");
  std::string made = (root / "outside").string();
  for (size_t at = 0; at < relative.size(); at += 201) {
    ASSERT_EQ(chdir(made.c_str()), 0);
    ASSERT_EQ(mkdir(std::string(200, 'd').c_str(), 0700), 0);
    made = std::string(200, 'd');
    ASSERT_EQ(chdir(made.c_str()), 0);
    made = ".";
  }
  { std::ofstream("secret.txt") << "x"; }
  ASSERT_EQ(chdir(root.c_str()), 0);
  fs::create_symlink(root / "outside", root / "work" / "door");
  const std::string uri = "zirta://" + (root / "work").string() + "/door/" + relative + "secret.txt";
  EXPECT_EQ(OpenedFile(uri, {(root / "work").string()}), "");
}

// What is checked is what is opened: a link swapped in for a directory of
// the path between the check and the opening is not followed.
TEST(OpenLocalUriFile, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  ScratchDirectory scratch;
  namespace fs = std::filesystem;
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "work" / "sub");
  fs::create_directories(root / "outside");
  WriteBytes(root / "work" / "sub" / "page.htm", "inside");
  WriteBytes(root / "outside" / "page.htm", "SECRET");
  const std::vector<std::string> places = {(root / "work").string()};
  const std::string uri = "zirta://" + (root / "work").string() + "/sub/page.htm";
  std::atomic<bool> stop{false};
  // Another local process flips the directory and a link to the outside.
  std::thread swapper([&] {
    const fs::path sub = root / "work" / "sub", kept = root / "work" / "kept", link = root / "work" / "link";
    fs::create_symlink(root / "outside", link);
    while (!stop) {
      rename(sub.c_str(), kept.c_str());
      rename(link.c_str(), sub.c_str());
      rename(sub.c_str(), link.c_str());
      rename(kept.c_str(), sub.c_str());
    }
  });
  int served = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < until; ++i) {
    UniqueFd fd = OpenLocalUriFile(uri, places);
    if (!fd) continue;
    char got[16] = {};
    ASSERT_GT(read(fd.get(), got, sizeof got - 1), 0);
    ASSERT_STREQ(got, "inside");
    ++served;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(served, 0);  // the race was run, not refused throughout
}

// An installed program directory links to its pages in the package's data
// directory: each such link lets in what it leads to, and nothing beside it;
// a link to anywhere else lets in nothing.
TEST(PackageLinkTargets, OnlyLinksIntoTheDataDirectory) {
  ScratchDirectory scratch;
  namespace fs = std::filesystem;
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "lib" / "prog" / "sub");
  fs::create_directories(root / "share" / "prog" / "img");
  fs::create_directories(root / "other");
  WriteBytes(root / "share" / "prog" / "page.htm", "x");
  WriteBytes(root / "share" / "prog" / "secret.txt", "x");
  WriteBytes(root / "share" / "prog" / "img" / "a.jpg", "x");
  WriteBytes(root / "other" / "notes.txt", "x");
  fs::create_symlink("../../share/prog/page.htm", root / "lib" / "prog" / "page.htm");
  fs::create_symlink("../../share/prog/img", root / "lib" / "prog" / "img");
  fs::create_symlink(root / "nowhere", root / "lib" / "prog" / "dangling");
  // A user's own link beside the program, and the data directory itself.
  fs::create_symlink(root / "other", root / "lib" / "prog" / "mine");
  fs::create_symlink(root / "other" / "notes.txt", root / "lib" / "prog" / "notes.txt");
  fs::create_symlink(root / "share" / "prog", root / "lib" / "prog" / "all");
  // Deeper links are not the directory's own.
  fs::create_symlink(root / "other", root / "lib" / "prog" / "sub" / "deeper");
  const std::string lib = (root / "lib" / "prog").string();
  std::vector<std::string> linked = PackageLinkTargets(lib, lib + "/../../share/prog");
  std::sort(linked.begin(), linked.end());
  EXPECT_EQ(linked, (std::vector<std::string>{(root / "share" / "prog" / "img").string(),
                                              (root / "share" / "prog" / "page.htm").string()}));
  EXPECT_TRUE(PackageLinkTargets((root / "missing").string(), lib + "/../../share/prog").empty());
  // A program directory with no data directory beside it (a build tree).
  EXPECT_TRUE(PackageLinkTargets(lib, lib + "/../../share/none").empty());

  std::vector<std::string> allowed = {lib};
  allowed.insert(allowed.end(), linked.begin(), linked.end());
  const std::string uri = "zirta://" + lib;
  EXPECT_EQ(OpenedFile(uri + "/page.htm", allowed), (root / "share" / "prog" / "page.htm").string());
  EXPECT_EQ(OpenedFile(uri + "/img/a.jpg", allowed), (root / "share" / "prog" / "img" / "a.jpg").string());
  EXPECT_EQ(OpenedFile(uri + "/mine/notes.txt", allowed), "");
  EXPECT_EQ(OpenedFile(uri + "/notes.txt", allowed), "");
  EXPECT_EQ(OpenedFile("zirta://" + (root / "share" / "prog" / "secret.txt").string(), allowed), "");
}

}  // namespace
