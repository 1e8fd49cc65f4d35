// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search, favourites and recent pages: written by the program into the
// working directory and shown in the browser area. Titles and addresses are
// data: every one is escaped. The pages run no script of their own making:
// "channels.js", beside them, filters the search as one types. What a row
// does it does by going to an action address ("zirta:action/play?t=...&n=3"),
// which the program takes instead of loading: n is the row's place in the
// list the page was written from, t the token of that writing, so a page of
// another writing, or anyone else, cannot act for this one. Once its keys
// are heard, the script goes to the body's data-ready address, and the
// window hands the page what was typed while it loaded. A row whose channel
// the index knows links to its catalogue page; one whose address the whole
// index lacks is marked. While the index grows, the search page's script
// reads "index-progress.js" (IndexProgressScript) now and then and says
// how far it has come.
#include <string>
#include <vector>

struct ListRow {
  std::string title;  // core texts
  std::string link;
  std::string thumbFile;  // a picture beside the page, or empty
  int page = -1;          // zero-based catalogue page, -1 when unknown
  bool favourite = false;
  bool missing = false;  // gone from the fully built index
};

// Rows shown before anything is typed, and at most while typing.
constexpr int SearchRowsShown = 100;

// `indexedPages` of the catalogue's `pageCount` are in the index.
std::string SearchPageMarkup(const std::vector<ListRow>& rows, int indexedPages, int pageCount,
                             const std::string& token);
// `notice` (a core text, may be empty) says why the list starts empty.
std::string FavouritesPageMarkup(const std::vector<ListRow>& rows, const std::string& notice,
                                 const std::string& token);
std::string RecentPageMarkup(const std::vector<ListRow>& rows, const std::string& notice,
                             const std::string& token);
