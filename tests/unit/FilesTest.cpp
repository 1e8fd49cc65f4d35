// SPDX-License-Identifier: GPL-3.0-or-later
// The line reader and the numbered files the scraper and the player use.
#include <gtest/gtest.h>

#include <vector>

#include "platform/system/Files.h"
#include "TestFiles.h"

namespace {

std::vector<std::string> ReadAllLines(const std::string& bytes) {
  WriteBytes("lines.txt", bytes);
  std::vector<std::string> lines;
  EXPECT_TRUE(FileOpenRead(0, "lines.txt"));
  std::string line;
  // Eof is checked before each read, so a final terminator adds no empty line: "a\nb\n" gives two
  // lines, while "\n" alone still gives one empty line.
  while (!FileEof(0)) {
    FileReadLine(0, line);
    lines.push_back(line);
  }
  FileClose(0);
  return lines;
}

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineReader, TerminatorsTable) {
  ScratchDirectory dir;
  // Each case is written raw and read back in order; e.g. "a\r\r\nb": the first CR ends "a", then
  // CR LF counts as one terminator and ends an empty line, giving {"a", "", "b"}.
  const LinesCase cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"CR LF is one terminator", "a\r\nb\r\n", {"a", "b"}},
      {"LF CR is two", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"zero byte ends a line", std::string("a\0b\0", 4), {"a", "b"}},
      {"zero then LF leaves an empty line", std::string("a\0\nb", 4), {"a", "", "b"}},
      {"no final terminator", "a\nlast", {"a", "last"}},
      {"lone CR at the end", "a\r", {"a"}},
      {"empty lines kept in the middle", "a\n\n\nb", {"a", "", "", "b"}},
      {"only a terminator", "\n", {""}},
      {"empty file", "", {}},
      {"bytes as they are, BOM kept", "\xEF\xBB\xBFx\xFF\n", {"\xEF\xBB\xBFx\xFF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.bytes), c.lines) << c.name;
}

TEST(LineReader, CrLfSplitAcrossTheReadBuffer) {
  ScratchDirectory dir;
  // The reader's buffer is 256 KiB; put the CR at every position around it.
  for (size_t at : {size_t(256 * 1024 - 2), size_t(256 * 1024 - 1), size_t(256 * 1024)}) {
    std::string first(at, 'x');
    auto lines = ReadAllLines(first + "\r\nnext");
    ASSERT_EQ(lines.size(), 2u) << at;
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], "next");
  }
}

TEST(LineReader, TenMegabyteLineHasNoLengthLimit) {
  ScratchDirectory dir;
  std::string big(10 * 1024 * 1024, 'g');
  // A lone 0xD0 lead byte checks that the reader passes bytes through undecoded.
  big[5'000'000] = '\xD0';
  auto lines = ReadAllLines("head\r\n" + big + "\r\ntail");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], big);
  EXPECT_EQ(lines[2], "tail");
}

TEST(NumberedFiles, OpenReadFailsForMissingFilesAndDirectories) {
  ScratchDirectory dir;
  EXPECT_FALSE(FileOpenRead(0, "missing.txt"));
  std::filesystem::create_directory("adir");
  EXPECT_FALSE(FileOpenRead(0, "adir"));
  // After a failed open the slot reports end of file and a read gives false and clears the line,
  // so a read loop stops at once.
  EXPECT_TRUE(FileEof(0));
  std::string line = "stale";
  EXPECT_FALSE(FileReadLine(0, line));
  EXPECT_EQ(line, "");
}

TEST(NumberedFiles, ReadWriteKeepsContentAndAppendsAtSeekedEnd) {
  ScratchDirectory dir;
  WriteBytes("page.htm", "old");
  ASSERT_TRUE(FileOpenReadWrite(1, "page.htm"));
  EXPECT_EQ(FileLength(1), 3);
  // Read-write open keeps the old bytes; seeking to length 3 makes the write append, and
  // FileWriteLine ends with CR LF.
  ASSERT_TRUE(FileSeek(1, FileLength(1)));
  ASSERT_TRUE(FileWriteLine(1, "new"));
  FileClose(1);
  EXPECT_EQ(ReadBytes("page.htm"), "oldnew\r\n");

  // A missing file is created empty rather than refused.
  ASSERT_TRUE(FileOpenReadWrite(1, "created.htm"));
  EXPECT_EQ(FileLength(1), 0);
  ASSERT_TRUE(FileWriteLine(1, ""));
  FileClose(1);
  EXPECT_EQ(ReadBytes("created.htm"), "\r\n");
}

TEST(NumberedFiles, CyrillicNamesAreUtf8OnDisk) {
  ScratchDirectory dir;
  WriteBytes("фон.txt", "x");
  // The name is given in code page 1251 and found on disk under its UTF-8 form; the second delete
  // fails because the file is gone.
  EXPECT_TRUE(FileOpenRead(3, "\xF4\xEE\xED.txt"));  // "фон" in code page 1251
  FileClose(3);
  EXPECT_TRUE(FileDelete("\xF4\xEE\xED.txt"));
  EXPECT_FALSE(std::filesystem::exists("фон.txt"));
  EXPECT_FALSE(FileDelete("\xF4\xEE\xED.txt"));
}

TEST(NumberedFiles, ReopeningANumberClosesTheOldFile) {
  ScratchDirectory dir;
  WriteBytes("a.txt", "A\n");
  WriteBytes("b.txt", "B\n");
  ASSERT_TRUE(FileOpenRead(0, "a.txt"));
  // Slot 0 is reopened without FileClose, and the read must come from b.txt.
  ASSERT_TRUE(FileOpenRead(0, "b.txt"));
  std::string line;
  FileReadLine(0, line);
  EXPECT_EQ(line, "B");
  FileClose(0);
}

}  // namespace
