// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Paging.h"

#include <string>

#include "app/AppState.h"
#include "app/ControlIds.h"
#include "app/CyrillicText.h"
#include "catalogue/Catalogue.h"
#include "catalogue/IndexBuilder.h"
#include "catalogue/ThumbnailWorker.h"
#include "platform/gui/Gui.h"

namespace {

std::string PageLabelText(int page) { return InCp1251("стр: ") + std::to_string(page + 1); }

// A page that could not be downloaded leaves the window on the channels it
// showed, so CurrentPage stays with them and the label goes back to it: the
// label never names a page that is not on screen, and the next click after
// the network returns moves on from there.
void MoveToPage(int page) {
  if (ShowCataloguePage(page)) {
    CurrentPage = page;
    // The page just read is the index's too, at no cost to the site.
    IndexStripPage(page);
  } else {
    SetControlText(PageLabel, PageLabelText(CurrentPage));
  }
}

}  // namespace

void NextPageCommand() {
  MoveToPage(CurrentPage < LastCataloguePage ? CurrentPage + 1 : LastCataloguePage);
}

void PrevPageCommand() { MoveToPage(CurrentPage > 0 ? CurrentPage - 1 : 0); }

void GoToCataloguePage(int page) { MoveToPage(page < 0 ? 0 : page > LastCataloguePage ? LastCataloguePage : page); }

bool ShowCataloguePage(int page) {
  // The label changes first, so the user sees where the wait leads.
  SetControlText(PageLabel, PageLabelText(page));
  const bool arrived = LoadCataloguePage(CataloguePageAddress(page));
  for (int i = 0; i < StripRows; ++i) {
    std::string title;
    {
      std::lock_guard<std::mutex> lock(CatalogueLock);
      title = ChannelTitles[i];
    }
    SetControlText(FirstTitleLink + i, title);
  }
  StartThumbnailWorker();
  return arrived;
}
