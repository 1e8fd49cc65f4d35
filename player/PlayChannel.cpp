// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayChannel.h"

#include "app/AppState.h"
#include "app/ControlIds.h"
#include "app/CyrillicText.h"
#include "catalogue/Catalogue.h"
#include "platform/system/System.h"
#include "platform/gui/Gui.h"
#include "platform/web/WebView.h"
#include "player/PagePlayer.h"
#include "player/PlayerLine.h"
#include "player/StreamPlaylist.h"

namespace {

constexpr int CacheFile = 0;
constexpr int PageFile = 1;
const std::string PlayerPageName = "TV.htm";
constexpr std::string_view FlashMarker = "\"application/x-shockwave-flash\"";
constexpr std::string_view ScriptLine = "<script type='text/javascript' src='js000000.js'></script>";
constexpr std::string_view StyleLine = "<style> body{ margin: 0px; padding: 0px;}</style>";

// False when the page could not be written whole.
bool WritePlayerPage(std::string_view playerLine) {
  std::string page;
  page.reserve(ScriptLine.size() + StyleLine.size() + playerLine.size() + 4);
  page.append(ScriptLine).append("\r\n").append(StyleLine).append("\r\n").append(playerLine);
  FileDelete(PlayerPageName);
  if (!FileOpenReadWrite(PageFile, PlayerPageName)) return false;
  // Where the old page could not be deleted, the new one goes after it.
  const bool written = FileSeek(PageFile, FileLength(PageFile)) && FileWriteLine(PageFile, page);
  FileClose(PageFile);
  return written;
}

// Shown when this channel's player cannot be had, so the previous channel's
// player does not go on under the new channel's title. The page carries no
// charset, so the notice is in the browser's default code page, 1251.
std::string MissingPlayerNotice() {
  return InCp1251("<div style=\"font: 15px sans-serif; color: #909090; background: #141414; "
              "padding: 24px; height: 282px\">Плеер этого канала не найден. "
              "Попробуйте другой канал или зайдите позже.</div>");
}

// A playlist file the page named, read by the program with its own checked
// download: its first stream becomes the player, else there is none.
PagePlayer ReadPlaylist(const PagePlayer& listed) {
  if (DownloadToFile(listed.address, PlaylistCacheName) != 0) return {};
  std::string text;
  if (FileOpenRead(CacheFile, PlaylistCacheName)) {
    std::string line;
    while (!FileEof(CacheFile) && text.size() < MostPlaylistText) {
      FileReadLine(CacheFile, line);
      text.append(line).push_back('\n');
    }
    FileClose(CacheFile);
  }
  return PlaylistPlayer(listed, text);
}

}  // namespace

PlayerViewOperations PlayerViewOps = {ShowLocalPage, ShowWebViewPage};

void PlayChannel(const std::string& address, const std::string& title) {
  bool flashLine = false;
  bool written = false;
  PagePlayer found;
  // A failed download must not pass off an earlier channel's page as this one.
  if (DownloadToFile(address, PlayerCacheName) == 0) {
    std::string page;
    // Where the last flash line lies in `page`: only that one is written.
    size_t flashStart = 0;
    size_t flashLength = 0;
    // A page may be 32 MiB of lines: read beside the window's thread, so the
    // window keeps painting meanwhile, as it does during the download.
    RunBesideGuiThread([&] {
      if (!FileOpenRead(CacheFile, PlayerCacheName)) return;
      // The whole page as well: a <video> and its <source> children, or a
      // player's set-up, may span lines. Line ends only separate here.
      std::string line;
      while (!FileEof(CacheFile)) {
        FileReadLine(CacheFile, line);
        if (line.find(FlashMarker) != std::string::npos) {
          flashLine = true;
          flashStart = page.size();
          flashLength = line.size();
        }
        page.append(line).push_back('\n');
      }
      FileClose(CacheFile);
      found = FindPagePlayer(page, Cp1251ToUtf8(address));
    });
    if (found.playlist) found = ReadPlaylist(found);
    if (flashLine) written = WritePlayerPage(std::string_view(page).substr(flashStart, flashLength));
  }
  // Today's pages hold no flash: the program writes the player line itself,
  // from nothing but the checked address it found.
  if (!flashLine)
    written = WritePlayerPage(found.kind != PlayerKind::None ? PlayerLine(found, title)
                                                             : MissingPlayerNotice());
  // A page that could not be written (a full disk, an unwritable directory)
  // must not leave the previous channel's player going under this title.
  if (!written) {
    PlayerViewOps.showMarkup(WebViewControl, MissingPlayerNotice());
    return;
  }
  // The page is shown from where it was written: the working directory. Its
  // script learns the channel's address, against which the flash embed's
  // relative addresses resolve, and beside a flash embed the player found
  // too, for when the embed names nothing the browser can play.
  PlayerViewOps.showPage(WebViewControl, LocalDirectory::Working, PlayerPageName,
                         PlayerFragment(address, flashLine, found));
}

void ChannelCommand(int control) {
  std::string address;
  std::string title;
  {
    std::lock_guard<std::mutex> lock(CatalogueLock);
    address = ChannelLinks[control - FirstTitleLink];
    title = ChannelTitles[control - FirstTitleLink];
  }
  PlayChannel(address, title);
  SetWindowTitle(MainWindowControl, ControlText(control));
  // The desktop's media controls show what the window shows.
  SetNowPlaying(ControlText(control), ThumbnailFileName(control - FirstTitleLink));
}
