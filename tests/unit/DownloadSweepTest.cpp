// SPDX-License-Identifier: GPL-3.0-or-later
// Removing the temporaries of downloads whose process was killed: exactly
// those of the program's own files, never a user's file that only looks like
// one, never one reached through a link, never one a running download still
// writes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "TestFiles.h"
#include "app/AppState.h"
#include "platform/system/Download.h"

namespace {

namespace fs = std::filesystem;

// Back-dates a file's times past the minute a fresh temporary is given.
void Age(const fs::path& path) {
  const timespec old = {time(nullptr) - 3600, 0};
  const timespec times[2] = {old, old};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(RemoveStaleDownloads, RemovesExactlyTheLeftoverTemporaries) {
  ScratchDirectory dir;
  fs::create_directories("img/sub");
  WriteBytes("outside.txt", "kept");
  Age("outside.txt");
  const int locked = open("vexoTV.txt.part-L0cked", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(flock(locked, LOCK_EX), 0);
  ASSERT_EQ(mkfifo("img/2.jpg.part-f1f0ff", 0600), 0);

  struct Case {
    const char* path;
    enum { File, Directory, Symlink, Present } kind;
    bool aged;
    bool removed;
  } cases[] = {
      {"vexo.txt.part-a1B2c3", Case::File, true, true},
      {"vexoTV.txt.part-000000", Case::File, true, true},
      {"img/3.jpg.part-Zz9xY0", Case::File, true, true},
      {"img/20.jpg.part-Zz9xY0", Case::File, true, true},
      {"Отчёт.docx.part-final1", Case::File, true, false},      // the user's, not ours
      {"backup.tar.part-000001", Case::File, true, false},
      {"notes.txt.part-abc123", Case::File, true, false},
      {"img/21.jpg.part-abcdef", Case::File, true, false},      // no such strip row
      {"img/фон.jpg.part-abcdef", Case::File, true, false},     // never downloaded
      {"img/vexo.txt.part-abcdef", Case::File, true, false},    // ours, but not here
      {"xvexo.txt.part-abcdef", Case::File, true, false},
      {"vexo.txt.part-old", Case::File, true, false},           // too short
      {"x.part-XXXXXXX", Case::File, true, false},              // too long
      {"x.part-XXXXX", Case::File, true, false},
      {".part-abcdef", Case::File, true, false},                // no file it stood for
      {"vexo.txt.part-ab_cd1", Case::File, true, false},        // not mkostemp's letters
      {"vexo.txt.part-abcd.1", Case::File, true, false},
      {"vexo.txt.Part-abcdef", Case::File, true, false},
      {"vexo.txt.part-abcdef.bak", Case::File, true, false},
      {"vexo.txt", Case::File, true, false},
      {"vexo.txt.part-fresh1", Case::File, false, false},       // may be about to be locked
      {"vexoTV.txt.part-L0cked", Case::Present, true, false},   // a running download's
      {"img/2.jpg.part-f1f0ff", Case::Present, true, false},    // a FIFO
      {"img/sub/4.jpg.part-abcdef", Case::File, true, false},   // not recursed into
      {"vexo.txt.part-d1rect", Case::Directory, true, false},
      {"img/5.jpg.part-l1nked", Case::Symlink, true, false},    // to ../outside.txt
  };
  for (const Case& c : cases) {
    if (c.kind == Case::File) WriteBytes(c.path, "partial");
    if (c.kind == Case::Directory) fs::create_directory(c.path);
    if (c.kind == Case::Symlink) fs::create_symlink("../outside.txt", c.path);
    if (c.aged) Age(c.path);
  }

  RemoveStaleDownloads(OwnReplacedFiles());

  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(c.path)), c.removed) << c.path;
  }
  EXPECT_EQ(ReadBytes("outside.txt"), "kept");
  close(locked);
}

// A thumbnail folder that is a link to somewhere else holds what the user
// keeps there: nothing in it is swept, while the working directory still is.
TEST(RemoveStaleDownloads, LeavesAFolderReachedThroughALinkAlone) {
  ScratchDirectory dir;
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", "img");
  for (const char* path : {"elsewhere/3.jpg.part-Zz9xY0", "vexo.txt.part-a1B2c3"}) {
    WriteBytes(path, "partial");
    Age(path);
  }

  RemoveStaleDownloads(OwnReplacedFiles());

  EXPECT_TRUE(fs::exists("elsewhere/3.jpg.part-Zz9xY0"));
  EXPECT_FALSE(fs::exists("vexo.txt.part-a1B2c3"));
}

// Without the folder the sweep reaches into, nothing fails.
TEST(RemoveStaleDownloads, ToleratesAMissingFolder) {
  ScratchDirectory dir;
  WriteBytes("vexo.txt.part-a1B2c3", "partial");
  Age("vexo.txt.part-a1B2c3");
  RemoveStaleDownloads({"no such folder/vexo.txt", "vexo.txt"});
  EXPECT_FALSE(fs::exists("vexo.txt.part-a1B2c3"));
}

// A download that another copy of the program (or this one) is running keeps
// its temporary through a sweep, however old it looks; aborted, it takes the
// temporary away itself.
TEST(RemoveStaleDownloads, KeepsTheTemporaryOfARunningDownload) {
  ScratchDirectory dir;
  // A server that takes the connection and never answers.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  ASSERT_EQ(listen(listener, 4), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/vexo";

  std::atomic<bool> abort{false};
  auto download = std::async(std::launch::async, [&] { return DownloadToFile(url, "vexo.txt", &abort); });
  auto temporary = [] {
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().filename().string().rfind("vexo.txt.part-", 0) == 0) return entry.path();
    return fs::path();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (temporary().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const fs::path part = temporary();
  if (part.empty()) {
    abort = true;
    download.get();
    FAIL() << "the download made no temporary";
  }
  Age(part);

  RemoveStaleDownloads(OwnReplacedFiles());
  EXPECT_TRUE(fs::exists(part));

  abort = true;
  EXPECT_EQ(download.get(), DownloadAborted);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists("vexo.txt"));
  close(listener);
}

}  // namespace
