// SPDX-License-Identifier: GPL-3.0-or-later
// Favourites and the recently watched, kept in small text files: written
// whole through a temporary, read back as they were, and an unreadable file
// kept aside rather than lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalogue/RecordFile.h"
#include "mychannels/ChannelLists.h"
#include "platform/system/Text.h"
#include "TestFiles.h"

namespace {

SavedChannel Channel(int n, const std::string& title = "") {
  return {title.empty() ? Utf8ToCp1251("Канал ") + std::to_string(n) : title,
          "http://tv.example/ru/tv/channel-" + std::to_string(n), "http://img.tv.example/thumbs/" + std::to_string(n) + ".jpg"};
}

void ExpectSame(const std::vector<SavedChannel>& got, const std::vector<SavedChannel>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].title, want[i].title) << i;
    EXPECT_EQ(got[i].link, want[i].link) << i;
    EXPECT_EQ(got[i].thumb, want[i].thumb) << i;
  }
}

class ChannelListsTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadChannelLists(); }
  ScratchDirectory dir;
};

TEST_F(ChannelListsTest, HostileTitlesComeBackAsTheyWent) {
  const std::string Titles[] = {
      "tab\tin it", "line\nbreak", "cr\rhere", "back\\slash \\t not a tab", "<script>alert(1)</script>",
      "\"quoted\" & 'single' &amp; &#60;", std::string(5000, 'x'), std::string("ctl\x01\x02\x1f", 6),
      Utf8ToCp1251("Ёлки-Палки «ТВ» — 1"), ""};
  std::vector<SavedChannel> want;
  for (size_t i = 0; i < std::size(Titles); ++i) {
    want.push_back(Channel(static_cast<int>(i), Titles[i]));
    want.back().title = Titles[i];
    ToggleFavourite(want.back());
    NoteWatched(want.back());
  }
  std::vector<SavedChannel> recent(want.rbegin(), want.rend());
  LoadChannelLists();
  ExpectSame(Favourites, want);
  ExpectSame(Recent, recent);
  EXPECT_TRUE(FavouritesNotice.empty());
  // UTF-8 on disk, a version line first, one record a line.
  const std::string text = ReadBytes(FavouritesFileName);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Zirta TV favourites 1");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + static_cast<long>(std::size(Titles)));
  EXPECT_NE(text.find("Ёлки-Палки «ТВ» — 1"), std::string::npos);
}

TEST_F(ChannelListsTest, FavouritesToggleInOrderAddedAndQuickChangesAllLand) {
  EXPECT_TRUE(ToggleFavourite(Channel(1)));
  EXPECT_TRUE(ToggleFavourite(Channel(2)));
  EXPECT_TRUE(ToggleFavourite(Channel(3)));
  EXPECT_FALSE(ToggleFavourite(Channel(2)));
  EXPECT_TRUE(IsFavourite(Channel(3).link));
  EXPECT_FALSE(IsFavourite(Channel(2).link));
  RemoveFavourite(0);
  RemoveFavourite(7);  // no such row: nothing happens
  LoadChannelLists();
  ExpectSame(Favourites, {Channel(3)});
}

TEST_F(ChannelListsTest, RecentIsNewestFirstOnceEachAndFifty) {
  for (int i = 0; i < 60; ++i) NoteWatched(Channel(i));
  NoteWatched(Channel(55));
  LoadChannelLists();
  ASSERT_EQ(Recent.size(), RecentLimit);
  EXPECT_EQ(Recent[0].link, Channel(55).link);
  EXPECT_EQ(Recent[1].link, Channel(59).link);
  EXPECT_EQ(Recent[49].link, Channel(10).link);
  ClearRecent();
  LoadChannelLists();
  EXPECT_TRUE(Recent.empty());
}

TEST_F(ChannelListsTest, UnreadableFileIsKeptAsideNeverOverwrittenAndTheListStartsEmpty) {
  const std::string Corrupt[] = {
      "Zirta TV favourites 2\n",                                  // a newer version
      "no version line\n",                                         // not ours
      "Zirta TV favourites 1\ntitle\tlink\n",                      // a field short
      "Zirta TV favourites 1\nt\tl\tp\textra\n",                   // a field too many
      "Zirta TV favourites 1\nbad \\q escape\tl\tp\n",             // an unknown escape
      std::string("\x89PNG\r\n\x1a\n\0\0\0", 12),                  // binary
  };
  for (size_t i = 0; i < std::size(Corrupt); ++i) {
    SCOPED_TRACE(i);
    WriteBytes(FavouritesFileName, Corrupt[i]);
    LoadChannelLists();
    EXPECT_TRUE(Favourites.empty());
    const std::string aside = FavouritesFileName + ".unreadable-" + std::to_string(i + 1);
    // Each one under a name of its own: the earlier ones are still there.
    EXPECT_EQ(ReadBytes(aside), Corrupt[i]);
    EXPECT_NE(FavouritesNotice.find(aside), std::string::npos) << FavouritesNotice;
    EXPECT_FALSE(std::filesystem::exists(FavouritesFileName));
  }
  for (size_t i = 0; i < std::size(Corrupt); ++i)
    EXPECT_EQ(ReadBytes(FavouritesFileName + ".unreadable-" + std::to_string(i + 1)), Corrupt[i]);
  // The list works on from empty.
  ToggleFavourite(Channel(4));
  LoadChannelLists();
  ExpectSame(Favourites, {Channel(4)});
  EXPECT_TRUE(FavouritesNotice.empty());
}

TEST_F(ChannelListsTest, WritesReplaceAPlantedLinkNotItsTarget) {
  WriteBytes("victim.txt", "the user's own file\n");
  std::filesystem::create_symlink("victim.txt", RecentFileName);
  NoteWatched(Channel(1));
  EXPECT_EQ(ReadBytes("victim.txt"), "the user's own file\n");
  EXPECT_FALSE(std::filesystem::is_symlink(RecentFileName));
  LoadChannelLists();
  ExpectSame(Recent, {Channel(1)});
  // No temporary is left beside the file.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
}

TEST_F(ChannelListsTest, AFileThatCannotBeMovedAsideIsNotWrittenOver) {
  // A directory under the list's name can be neither read nor moved aside
  // by a link: it stays, and the list's changes are not saved over it.
  std::filesystem::create_directory(FavouritesFileName);
  WriteBytes(FavouritesFileName + "/inside.txt", "kept");
  LoadChannelLists();
  EXPECT_TRUE(Favourites.empty());
  EXPECT_FALSE(FavouritesNotice.empty());
  ToggleFavourite(Channel(1));
  EXPECT_TRUE(std::filesystem::is_directory(FavouritesFileName));
  EXPECT_EQ(ReadBytes(FavouritesFileName + "/inside.txt"), "kept");
}

TEST(RecordFileTest, FieldsEscapeAndComeBack) {
  const std::string Fields[] = {"", "plain", "\t", "\n", "\r", "\\", "\\t", "a\tb\nc\rd\\e", std::string(1, '\0')};
  for (const std::string& field : Fields) {
    const std::string escaped = EscapeField(field);
    EXPECT_EQ(escaped.find_first_of("\t\r\n"), std::string::npos);
    std::string back;
    ASSERT_TRUE(UnescapeField(escaped, back));
    EXPECT_EQ(back, field);
  }
  std::string out;
  EXPECT_FALSE(UnescapeField("ends with \\", out));
  EXPECT_FALSE(UnescapeField("\\x", out));
}

}  // namespace
