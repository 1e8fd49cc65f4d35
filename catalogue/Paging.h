// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving the window through the catalogue's pages 0 to 151.
constexpr int LastCataloguePage = 151;

void NextPageCommand();
void PrevPageCommand();
// Straight to a page (held within 0 to 151), as a paging click goes to the
// next one.
void GoToCataloguePage(int page);
// Shows the page number, loads the page, puts its titles on the links and
// has the thumbnails fetched again. Returns whether the page's download
// succeeded; when it did not, the links keep the channels shown before and
// the label still names `page`.
bool ShowCataloguePage(int page);
