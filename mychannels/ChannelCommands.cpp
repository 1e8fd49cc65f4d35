// SPDX-License-Identifier: GPL-3.0-or-later
#include "mychannels/ChannelCommands.h"

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/AppState.h"
#include "app/ControlIds.h"
#include "app/CyrillicText.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueIndex.h"
#include "catalogue/Paging.h"
#include "catalogue/ThumbnailCache.h"
#include "mychannels/ChannelLists.h"
#include "mychannels/ListPages.h"
#include "platform/gui/Gui.h"
#include "platform/system/System.h"
#include "platform/web/WebView.h"
#include "player/PlayChannel.h"

namespace {

const std::string HomePageName = "zirta.htm";

enum class ShownList { None, Search, Favourites, Recent };

struct ShownRow {
  SavedChannel channel;
  int page = -1;
  int slot = -1;
};

// The list page last written, its rows in the order of its n, and the
// token its actions must carry.
ShownList Shown = ShownList::None;
std::vector<ShownRow> ShownRows;
std::string ShownToken;

SavedChannel NowPlaying;
bool Playing = false;
// The strip channel whose menu is open, as it was when the menu opened.
SavedChannel MenuChannel;

std::string NewToken() {
  std::random_device random;
  char text[17];
  snprintf(text, sizeof text, "%08x%08x", random(), random());
  return text;
}

SavedChannel StripChannel(int link) {
  const int slot = link - FirstTitleLink;
  SavedChannel channel;
  {
    std::lock_guard<std::mutex> lock(CatalogueLock);
    channel.link = ChannelLinks[slot];
    channel.thumb = ThumbnailUrls[slot];
  }
  // What the link shows, as the channel command takes it for the title.
  channel.title = ControlText(link);
  return channel;
}

// The page is made and written beside the window's thread (the whole
// catalogue's rows, a megabyte to write): the window meanwhile takes the
// keys typed straight on, which the page gets once it listens.
void ShowListPage(ShownList list, const std::string& name, const std::function<std::string()>& markup,
                  const std::string& windowTitle) {
  Shown = list;
  Playing = false;
  ShownToken = NewToken();
  bool written = false;
  RunBesideGuiThread([&] { written = ReplaceFileAtomically(name, Cp1251ToUtf8(markup())); });
  if (!written) {
    ShownToken.clear();
    // No page of ours will say it listens: what was typed goes on now.
    ReleaseTyping(MainWindowControl);
    ShowWebViewPage(WebViewControl, InCp1251("<p style=\"color:#bebebe;font:14px sans-serif;padding:20px\">"
                                             "Не удалось записать страницу в рабочую папку.</p>"));
  } else {
    ShowLocalPage(WebViewControl, LocalDirectory::Working, name);
  }
  SetWindowTitle(MainWindowControl, windowTitle);
  FocusControl(WebViewControl);
}

ListRow RowOf(const SavedChannel& channel, int page) {
  ListRow row;
  row.title = channel.title;
  row.link = channel.link;
  row.thumbFile = CachedThumbnailFile(channel.thumb);
  row.page = page;
  row.favourite = IsFavourite(channel.link);
  return row;
}

std::string SearchMarkup() {
  std::vector<IndexedChannel> all = IndexedChannels();
  std::vector<ListRow> rows;
  ShownRows.clear();
  rows.reserve(all.size());
  ShownRows.reserve(all.size());
  int slot = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    slot = i > 0 && all[i - 1].page == all[i].page ? slot + 1 : 0;
    SavedChannel channel{all[i].title, all[i].link, all[i].thumb};
    rows.push_back(RowOf(channel, all[i].page));
    ShownRows.push_back({std::move(channel), all[i].page, slot});
  }
  // The page follows the index from here on.
  SaveIndexProgress();
  return SearchPageMarkup(rows, IndexedPageCount(), CataloguePageCount, ShownToken);
}

void OpenSearch() { ShowListPage(ShownList::Search, SearchPageName, SearchMarkup, InCp1251("Поиск каналов")); }

// The rows of a list of the user's, each with its catalogue page where the
// index knows it.
std::vector<ListRow> SavedListRows(const std::vector<SavedChannel>& list) {
  // Only a whole index can tell that a channel is gone from the catalogue.
  const bool wholeIndex = IndexedPageCount() == CataloguePageCount;
  const std::unordered_map<std::string, IndexPlace> places = IndexPlaces(IndexedChannels());
  std::vector<ListRow> rows;
  ShownRows.clear();
  for (const SavedChannel& channel : list) {
    auto place = places.find(channel.link);
    const IndexPlace where = place == places.end() ? IndexPlace() : place->second;
    rows.push_back(RowOf(channel, where.page));
    rows.back().missing = wholeIndex && place == places.end();
    ShownRows.push_back({channel, where.page, where.slot});
  }
  return rows;
}

void OpenFavourites() {
  ShowListPage(
      ShownList::Favourites, FavouritesPageName,
      [] { return FavouritesPageMarkup(SavedListRows(Favourites), FavouritesNotice, ShownToken); },
      InCp1251("Избранное"));
}

void OpenRecent() {
  ShowListPage(
      ShownList::Recent, RecentPageName,
      [] { return RecentPageMarkup(SavedListRows(Recent), RecentNotice, ShownToken); }, InCp1251("Недавние"));
}

// As a click on a strip title plays its channel: the same player, then the
// channel's title on the window.
void PlayFromList(const SavedChannel& channel) {
  PlayChannel(channel.link);
  SetWindowTitle(MainWindowControl, channel.title);
  NowPlaying = channel;
  Playing = true;
  if (!channel.link.empty()) NoteWatched(channel);
}

// The value of `key` in "a=1&b=2", or empty.
std::string Parameter(const std::string& query, const std::string& key) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    if (query.compare(at, key.size() + 1, key + "=") == 0) return query.substr(at + key.size() + 1, end - at - key.size() - 1);
    at = end + 1;
  }
  return std::string();
}

bool RowNumber(const std::string& text, size_t& n) {
  if (text.empty() || text.size() > 6) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n < ShownRows.size();
}

void PageAction() {
  std::string action;
  if (!TakePageAction(action)) return;
  const size_t mark = action.find('?');
  const std::string verb = action.substr(0, mark);
  const std::string query = mark == std::string::npos ? std::string() : action.substr(mark + 1);
  // Opening a list acts on nothing: any of our pages may ask.
  if (verb == "search") return OpenSearch();
  if (verb == "favourites") return OpenFavourites();
  if (verb == "recent") return OpenRecent();
  // The rest names rows of the page last written, and must carry its token.
  if (ShownToken.empty() || Parameter(query, "t") != ShownToken) return;
  if (verb == "ready") return ReleaseTyping(MainWindowControl);
  if (verb == "clear" && Shown == ShownList::Recent) {
    ClearRecent();
    return OpenRecent();
  }
  size_t n = 0;
  if (!RowNumber(Parameter(query, "n"), n)) return;
  const ShownRow row = ShownRows[n];
  if (verb == "play") {
    PlayFromList(row.channel);
  } else if (verb == "fav" && (Shown == ShownList::Search || Shown == ShownList::Recent)) {
    // The page has turned its star itself; it is not written again, so
    // what was typed stays.
    if (!row.channel.link.empty()) ToggleFavourite(row.channel);
  } else if (verb == "remove" && Shown == ShownList::Favourites) {
    for (size_t i = 0; i < Favourites.size(); ++i)
      if (Favourites[i].link == row.channel.link) {
        RemoveFavourite(i);
        break;
      }
    OpenFavourites();
  } else if (verb == "page" && row.page >= 0) {
    GoToCataloguePage(row.page);
    // The keyboard lands on the channel in the strip.
    if (CurrentPage == row.page && row.slot >= 0 && row.slot < StripRows) FocusControl(FirstTitleLink + row.slot);
  }
}

// Where the notices stand: over the foot of the browser area, clear of a
// video's own controls at its very bottom.
constexpr int NoticeX = 15;
constexpr int NoticeY = 268;
// A title is cut here in a notice, which is one line over the video.
constexpr size_t NoticeTitleLimit = 48;

void Tell(const std::string& text) { ShowNotice(MainWindowControl, NoticeX, NoticeY, text); }

// The lists' keys and menus change nothing in sight: the notice says what
// they did.
void ToggleAndTell(const SavedChannel& channel) {
  std::string title = channel.title.substr(0, NoticeTitleLimit);
  if (title.size() < channel.title.size()) title += "...";
  Tell(ToggleFavourite(channel) ? InCp1251("Добавлено в избранное: ") + title
                                : InCp1251("Убрано из избранного: ") + title);
}

void FavouriteKey() {
  if (Playing && !NowPlaying.link.empty()) {
    ToggleAndTell(NowPlaying);
  } else {
    Tell(InCp1251("Ctrl+D добавляет в избранное канал, который смотрите: сейчас канал не показан."));
  }
}

}  // namespace

void SetUpChannelsAtHand() {
  LoadChannelLists();
  AcceptPageActionsFrom({HomePageName, SearchPageName, FavouritesPageName, RecentPageName});
  // The keys browsers use for find, bookmarks, history and bookmarking.
  // Their pages take typing once loaded: what is typed meanwhile waits for
  // them (Ctrl+F and a title typed straight on).
  BindKey(MainWindowControl, "<Control>f", SearchCommandControl, true);
  BindKey(MainWindowControl, "<Control>b", FavouritesCommandControl, true);
  BindKey(MainWindowControl, "<Control>h", RecentCommandControl, true);
  BindKey(MainWindowControl, "<Control>d", FavouriteKeyControl);
  for (int link = FirstTitleLink; link <= LastTitleLink; ++link) WatchMenuRequests(link);
}

bool ChannelsAtHandCommand(int control) {
  switch (control) {
    case SearchCommandControl: OpenSearch(); return true;
    case FavouritesCommandControl: OpenFavourites(); return true;
    case RecentCommandControl: OpenRecent(); return true;
    case FavouriteKeyControl: FavouriteKey(); return true;
    case MenuFavouriteControl:
      if (!MenuChannel.link.empty()) ToggleAndTell(MenuChannel);
      return true;
    case PageActionControl: PageAction(); return true;
    default: return false;
  }
}

void StripMenuCommand(int link) {
  if (link < FirstTitleLink || link > LastTitleLink) return;
  MenuChannel = StripChannel(link);
  std::vector<MenuItem> items;
  if (!MenuChannel.link.empty())
    items.push_back({IsFavourite(MenuChannel.link) ? InCp1251("Убрать из избранного")
                                                    : InCp1251("Добавить в избранное"),
                     MenuFavouriteControl});
  items.push_back({InCp1251("Избранное (Ctrl+B)"), FavouritesCommandControl});
  items.push_back({InCp1251("Найти канал (Ctrl+F)"), SearchCommandControl});
  PopUpMenu(link, items);
}

void NoteStripChannelPlayed(int link) {
  NowPlaying = StripChannel(link);
  Playing = true;
  if (!NowPlaying.link.empty()) NoteWatched(NowPlaying);
}

void ForgetNowPlaying() { Playing = false; }
