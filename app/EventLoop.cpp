// SPDX-License-Identifier: GPL-3.0-or-later
// The program's only loop. Every command runs to completion before the next
// event is taken; events that arrive meanwhile wait in the queue.
#include "app/EventLoop.h"

#include <cstdint>
#include <string>

#include "app/ControlIds.h"
#include "app/CategoryButtons.h"
#include "app/CyrillicText.h"
#include "catalogue/Paging.h"
#include "mychannels/ChannelCommands.h"
#include "platform/gui/Gui.h"
#include "platform/web/WebView.h"
#include "player/PlayChannel.h"

namespace {

int32_t LastEvent = 0;         // kind of the event taken last
int32_t LastEventControl = 0;  // control named by that event

// A category button shows its page (which need not exist), then names the
// window after it.
bool CategoryCommand(int control) {
  for (const CategoryButton& button : CategoryButtons) {
    if (button.number != control) continue;
    ShowLocalPage(WebViewControl, LocalDirectory::Program, InCp1251(button.pageFile));
    SetWindowTitle(MainWindowControl, InCp1251(button.windowTitle));
    return true;
  }
  return false;
}

}  // namespace

void RunEventLoop() {
  for (;;) {
    int control = 0;
    LastEvent = WaitEvent(control);
    LastEventControl = control;
    if (LastEvent == EventCloseRequest) return;
    if (LastEvent == EventMenuRequest) {
      StripMenuCommand(LastEventControl);
      continue;
    }
    if (LastEvent != EventControl) continue;
    // The title-link range is tested first.
    if (LastEventControl >= FirstTitleLink && LastEventControl <= LastTitleLink) {
      ChannelCommand(LastEventControl);
      NoteStripChannelPlayed(LastEventControl);
    } else if (LastEventControl == NextPageLink) {
      NextPageCommand();
    } else if (LastEventControl == PrevPageLink) {
      PrevPageCommand();
    } else if (ChannelsAtHandCommand(LastEventControl)) {
      // search, favourites, recent, their keys, menus and page actions
    } else if (CategoryCommand(LastEventControl)) {
      ForgetNowPlaying();
    }
    // Every other control (browser, strip, thumbnails, logo, page label)
    // does nothing.
  }
}
