// SPDX-License-Identifier: GPL-3.0-or-later
#include "mychannels/ListPages.h"

#include "app/CyrillicText.h"
#include "catalogue/ChannelSearch.h"
#include "mychannels/HtmlText.h"

namespace {

// Longer titles are cut where they are shown (the whole one is searched).
constexpr size_t ShownTitleLimit = 200;
// And searched this far: no channel's name runs longer.
constexpr size_t KeyLimit = 1000;

// The pages' own rules on top of those every local page is served with:
// scripts from the program's files only, pictures from beside the page,
// nothing from the web, nowhere to send anything.
constexpr const char* PagePolicy =
    "default-src 'none'; script-src zirta:; style-src 'unsafe-inline'; img-src zirta:; "
    "base-uri 'none'; form-action 'none'";

constexpr const char* PageStyle =
    "html{background:#141414}"
    "body{box-sizing:border-box;width:590px;margin:0;padding:10px 14px;background:#141414;color:#bebebe;"
    "font:13px/1.45 \"DejaVu Sans\",Verdana,Arial,sans-serif}"
    "h1{margin:0 0 8px;padding-left:8px;border-left:3px solid #fd0202;color:#ececec;font-size:18px}"
    "nav{margin:0 0 8px}nav a{margin-right:14px}"
    "a{color:#a0a0a0;text-decoration:none}a:hover,a:focus{color:#fd0202}"
    "a:focus,input:focus{outline:2px solid #fd0202;outline-offset:1px}"
    "input{width:300px;padding:3px 5px;background:#1e1e1e;color:#ececec;border:1px solid #444;font:inherit}"
    // Without bullets; role="list" keeps it a list for screen readers,
    // which engines stop calling one once its bullets go.
    "ul{margin:6px 0;padding:0;list-style:none}"
    "li{display:flex;align-items:center;gap:8px;margin:0 0 4px;min-height:20px}li[hidden]{display:none}"
    "li img{width:53px;height:30px;object-fit:cover;margin-right:6px;vertical-align:middle}"
    ".play{flex:1;overflow-wrap:anywhere;color:#d0d0d0}.page,.fav,.remove{white-space:nowrap}"
    ".missing{color:#c08040;font-size:11px}.notice{padding:6px 8px;border:1px solid #fd0202;color:#ececec}"
    ".hint{color:#808080;font-size:11px}p{margin:0 0 6px}";

std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         std::string(PagePolicy) + "\"><title>" + title + "</title><style>" + PageStyle +
         "</style><script src=\"channels.js\" defer></script></head>\n";
}

std::string Nav() {
  return "<nav aria-label=\"" + InCp1251("Списки каналов") + "\">"
         "<a href=\"zirta:action/search\">" + InCp1251("Поиск") + "</a>"
         "<a href=\"zirta:action/favourites\">" + InCp1251("Избранное") + "</a>"
         "<a href=\"zirta:action/recent\">" + InCp1251("Недавние") + "</a></nav>\n";
}

std::string Action(const char* verb, const std::string& token, size_t n) {
  return std::string("zirta:action/") + verb + "?t=" + token + "&amp;n=" + std::to_string(n);
}

std::string PlayLink(const ListRow& row, const std::string& token, size_t n) {
  std::string link = "<a class=\"play\" href=\"" + Action("play", token, n) + "\">";
  if (!row.thumbFile.empty()) link += "<img src=\"" + EscapeHtml(row.thumbFile) + "\" alt=\"\" loading=\"lazy\">";
  return link + EscapeHtmlCut(row.title, ShownTitleLimit) + "</a>";
}

std::string FavouriteLink(const ListRow& row, const std::string& token, size_t n) {
  const std::string title = EscapeHtmlCut(row.title, ShownTitleLimit);
  const std::string add = InCp1251("Добавить в избранное: ") + title;
  const std::string remove = InCp1251("Убрать из избранного: ") + title;
  return "<a class=\"fav\" href=\"" + Action("fav", token, n) + "\" aria-label=\"" +
         (row.favourite ? remove : add) + "\" data-other=\"" + (row.favourite ? add : remove) + "\">" +
         (row.favourite ? "&#9733;" : "&#9734;") + "</a>";
}

// Where the catalogue lists the channel, as a link that shows that page in
// the strip; nothing when the index does not know.
std::string PageLink(const ListRow& row, const std::string& token, size_t n) {
  if (row.page < 0) return std::string();
  const std::string number = std::to_string(row.page + 1);
  return " <a class=\"page\" href=\"" + Action("page", token, n) + "\" aria-label=\"" +
         InCp1251("Страница каталога ") + number + ": " + EscapeHtmlCut(row.title, ShownTitleLimit) + "\">" +
         InCp1251("стр. ") + number + "</a>";
}

std::string Missing(const ListRow& row) {
  return row.missing ? " <span class=\"missing\">" + InCp1251("(нет в каталоге)") + "</span>" : std::string();
}

// The page's script says through this address that it listens to the keys,
// which the window then hands it.
std::string Body(const char* kind, const std::string& token) {
  return std::string("<body class=\"") + kind + "\" data-ready=\"zirta:action/ready?t=" + token + "\">\n";
}

std::string Notice(const std::string& notice) {
  return notice.empty() ? std::string() : "<p class=\"notice\" role=\"alert\">" + EscapeHtml(notice) + "</p>\n";
}

}  // namespace

std::string SearchPageMarkup(const std::vector<ListRow>& rows, int indexedPages, int pageCount,
                             const std::string& token) {
  std::string page = Head(InCp1251("Поиск каналов"));
  page += Body("search", token) + "<h1>" + InCp1251("Поиск каналов") + "</h1>\n" + Nav();
  page += "<p><label for=\"q\">" + InCp1251("Часть названия:") +
          "</label> <input id=\"q\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
          "aria-describedby=\"progress count\" data-limit=\"" + std::to_string(SearchRowsShown) + "\"></p>\n";
  page += "<p id=\"progress\" data-pages=\"" + std::to_string(indexedPages) + "\" data-of=\"" +
          std::to_string(pageCount) + "\" data-channels=\"" + std::to_string(rows.size()) + "\">" +
          InCp1251("В указателе ") + std::to_string(indexedPages) + InCp1251(" из ") +
          std::to_string(pageCount) + InCp1251(" страниц каталога, каналов: ") + std::to_string(rows.size()) +
          (indexedPages < pageCount ? InCp1251(" (указатель пополняется)") : std::string()) + ".</p>\n";
  page += "<p id=\"count\" role=\"status\" aria-live=\"polite\"></p>\n";
  page += "<p class=\"hint\">" +
          InCp1251("Enter — смотреть первый найденный, Tab — к списку; «стр.» — страница каталога в ленте, "
                   "звезда — избранное.") + "</p>\n";
  page += "<ul id=\"results\" role=\"list\" aria-label=\"" + InCp1251("Найденные каналы") + "\">\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ListRow& row = rows[i];
    page += "<li data-k=\"" + EscapeHtml(SearchKey(std::string_view(row.title).substr(0, KeyLimit))) + "\"" +
            (i < static_cast<size_t>(SearchRowsShown) ? "" : " hidden") + ">" + PlayLink(row, token, i);
    page += PageLink(row, token, i) + " " + FavouriteLink(row, token, i) + "</li>\n";
  }
  return page + "</ul>\n</body></html>\n";
}

std::string FavouritesPageMarkup(const std::vector<ListRow>& rows, const std::string& notice,
                                 const std::string& token) {
  std::string page = Head(InCp1251("Избранное"));
  page += Body("favourites", token) + "<h1>" + InCp1251("Избранное") + "</h1>\n" + Nav() + Notice(notice);
  if (rows.empty())
    page += "<p>" + InCp1251("Список пуст. Добавьте канал: Ctrl+D во время просмотра, меню названия в ленте "
                             "(правая кнопка, клавиша меню или Shift+F10) или звезда в поиске.") + "</p>\n";
  page += "<ul id=\"results\" role=\"list\" aria-label=\"" + InCp1251("Избранные каналы") + "\">\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ListRow& row = rows[i];
    page += "<li>" + PlayLink(rows[i], token, i) + PageLink(row, token, i);
    page += Missing(row);
    page += " <a class=\"remove\" href=\"" + Action("remove", token, i) + "\" aria-label=\"" +
            InCp1251("Убрать из избранного: ") + EscapeHtmlCut(row.title, ShownTitleLimit) + "\">" +
            InCp1251("убрать") + "</a></li>\n";
  }
  return page + "</ul>\n</body></html>\n";
}

std::string RecentPageMarkup(const std::vector<ListRow>& rows, const std::string& notice,
                             const std::string& token) {
  std::string page = Head(InCp1251("Недавние"));
  page += Body("recent", token) + "<h1>" + InCp1251("Недавние") + "</h1>\n" + Nav() + Notice(notice);
  if (rows.empty()) {
    page += "<p>" + InCp1251("Вы ещё не смотрели ни одного канала.") + "</p>\n";
  } else {
    page += "<p><a class=\"clear\" href=\"zirta:action/clear?t=" + token + "&amp;n=0\">" +
            InCp1251("Очистить список") + "</a></p>\n";
  }
  page += "<ul id=\"results\" role=\"list\" aria-label=\"" + InCp1251("Недавно просмотренные каналы") + "\">\n";
  for (size_t i = 0; i < rows.size(); ++i)
    page += "<li>" + PlayLink(rows[i], token, i) + PageLink(rows[i], token, i) + Missing(rows[i]) + " " +
            FavouriteLink(rows[i], token, i) + "</li>\n";
  return page + "</ul>\n</body></html>\n";
}
