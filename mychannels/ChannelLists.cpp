// SPDX-License-Identifier: GPL-3.0-or-later
#include "mychannels/ChannelLists.h"

#include "app/AppState.h"

#include <algorithm>

#include "app/CyrillicText.h"
#include "catalogue/RecordFile.h"

std::vector<SavedChannel> Favourites;
std::vector<SavedChannel> Recent;
std::string FavouritesNotice;
std::string RecentNotice;

namespace {

constexpr std::string_view FavouritesVersion = "Zirta TV favourites 1";
constexpr std::string_view RecentVersion = "Zirta TV recent 1";

// False while a list's unreadable file could not be moved aside: the file
// is the user's, and it is not written over.
bool FavouritesWritable = true;
bool RecentWritable = true;

std::vector<SavedChannel> Load(const std::string& name, std::string_view version, std::string& notice,
                               bool& writable) {
  notice.clear();
  writable = true;
  RecordFileResult file = ReadRecordFile(name, version, 3);
  std::vector<SavedChannel> list;
  for (Record& r : file.records) list.push_back({std::move(r[0]), std::move(r[1]), std::move(r[2])});
  if (file.state == RecordFileState::SetAside) {
    notice = InCp1251("Файл «") + name + InCp1251("» не читается; он сохранён как «") + file.asideName +
             InCp1251("», список начат заново.");
  } else if (file.state == RecordFileState::Unreadable) {
    notice = InCp1251("Файл «") + name + InCp1251("» не читается и оставлен как есть; изменения списка не сохраняются.");
    writable = false;
  }
  return list;
}

void Save(const std::string& name, std::string_view version, const std::vector<SavedChannel>& list,
          bool writable) {
  if (!writable) return;
  std::vector<Record> records;
  for (const SavedChannel& c : list) records.push_back({c.title, c.link, c.thumb});
  WriteRecordFile(name, version, records);
}

void SaveFavourites() { Save(FavouritesFileName, FavouritesVersion, Favourites, FavouritesWritable); }
void SaveRecent() { Save(RecentFileName, RecentVersion, Recent, RecentWritable); }

}  // namespace

void LoadChannelLists() {
  Favourites = Load(FavouritesFileName, FavouritesVersion, FavouritesNotice, FavouritesWritable);
  Recent = Load(RecentFileName, RecentVersion, RecentNotice, RecentWritable);
}

bool IsFavourite(const std::string& link) {
  return std::any_of(Favourites.begin(), Favourites.end(), [&](const SavedChannel& c) { return c.link == link; });
}

bool ToggleFavourite(const SavedChannel& channel) {
  auto it = std::find_if(Favourites.begin(), Favourites.end(),
                         [&](const SavedChannel& c) { return c.link == channel.link; });
  const bool added = it == Favourites.end();
  if (added) {
    Favourites.push_back(channel);
  } else {
    Favourites.erase(it);
  }
  SaveFavourites();
  return added;
}

void RemoveFavourite(size_t position) {
  if (position >= Favourites.size()) return;
  Favourites.erase(Favourites.begin() + static_cast<std::ptrdiff_t>(position));
  SaveFavourites();
}

void NoteWatched(const SavedChannel& channel) {
  Recent.erase(std::remove_if(Recent.begin(), Recent.end(),
                              [&](const SavedChannel& c) { return c.link == channel.link; }),
               Recent.end());
  Recent.insert(Recent.begin(), channel);
  if (Recent.size() > RecentLimit) Recent.resize(RecentLimit);
  SaveRecent();
}

void ClearRecent() {
  Recent.clear();
  SaveRecent();
}
