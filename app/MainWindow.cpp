// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, built once at start-up in a fixed order: a control
// created later lies above the ones before it.
#include "app/MainWindow.h"

#include <mutex>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/CategoryButtons.h"
#include "app/CyrillicText.h"
#include "catalogue/Catalogue.h"
#include "platform/gui/Gui.h"
#include "platform/pictures/Pictures.h"
#include "platform/web/WebView.h"

namespace {

int LogoPicture = 0;  // picture number of the logo

constexpr int Background = Rgb(20, 20, 20);
constexpr int LinkText = Rgb(128, 128, 128);
constexpr int LinkHover = Rgb(253, 2, 2);

constexpr int ThumbnailRowPitch = 126;

void ColourLink(int number) {
  // Background first, then text: the order the colours are given in.
  SetControlBackground(number, Background);
  SetControlTextColour(number, LinkText);
}

void BuildChannelStrip() {
  OpenScrollArea(ChannelStrip, 595, 4, 250, 380, 233, 2800, 80);
  LoadPicture(StripBackground, "skrol.jpg");
  CreatePictureView(StripBackground, 0, 0, 315, 2800, StripBackground);
  DisableControl(StripBackground);

  const std::string placeholder = InCp1251("img/фон.jpg");
  for (int i = 0; i < StripRows; ++i) {
    // Every row has a picture of its own: the worker replaces them one by one.
    LoadPicture(i, placeholder);
    CreatePictureView(i, 10, 10 + ThumbnailRowPitch * i, 207, 116, i);
    std::string title;
    {
      std::lock_guard<std::mutex> lock(CatalogueLock);
      title = ChannelTitles[i];
    }
    CreateLink(FirstTitleLink + i, 10, 110 + ThumbnailRowPitch * i, 170, 15, title, LinkHover);
    ColourLink(FirstTitleLink + i);
  }
  CloseParent();
  SetControlBackground(ChannelStrip, Background);
}

// Without a mouse: Tab walks the controls as they read, buttons first,
// then the browser, the channel titles top to bottom and the paging links.
void SetUpKeyboard() {
  std::vector<int> order;
  for (const CategoryButton& button : CategoryButtons) order.push_back(button.number);
  order.push_back(WebViewControl);
  for (int i = 0; i < StripRows; ++i) order.push_back(FirstTitleLink + i);
  order.push_back(PrevPageLink);
  order.push_back(NextPageLink);
  SetTabOrder(MainWindowControl, order);

  // The keys browsers use for back, forward and home, the paging keys of
  // document viewers, and a remote control's or media keyboard's own keys.
  struct KeyForControl {
    const char* key;
    int control;
  };
  constexpr KeyForControl Keys[] = {
      {"<Alt>Left", PrevPageLink},       {"<Alt>Right", NextPageLink},
      {"<Control>Page_Up", PrevPageLink}, {"<Control>Page_Down", NextPageLink},
      {"XF86Back", PrevPageLink},         {"XF86Forward", NextPageLink},
      {"<Alt>Home", HomeButton},          {"XF86HomePage", HomeButton},
  };
  for (const KeyForControl& key : Keys) BindKey(MainWindowControl, key.key, key.control);
}

// What screen readers call the controls whose own text does not say it.
void NameForScreenReaders() {
  SetAccessibleName(PlayerFrame, InCp1251("Плеер"));
  SetAccessibleName(WebViewControl, InCp1251("Страница канала"));
  SetAccessibleName(ChannelStrip, InCp1251("Каналы"));
  SetAccessibleName(StripBackground, InCp1251("Фон ленты"));
  MarkAsDecoration(StripBackground);
  for (int i = 0; i < StripRows; ++i) NamePictureAfter(i, FirstTitleLink + i);
  SetAccessibleName(PrevPageLink, InCp1251("Предыдущая страница"));
  SetAccessibleName(NextPageLink, InCp1251("Следующая страница"));
  SetAccessibleName(LogoImage, InCp1251("Зирта TV"));
  MarkAsLiveText(PageLabel);
}

}  // namespace

void BuildMainWindow() {
  OpenWindow(MainWindowControl, 803, 425, InCp1251("Зирта TV"));
  SetWindowBackground(MainWindowControl, Background);

  OpenContainer(PlayerFrame, 5, 8, 590, 330);
  CreateWebView(WebViewControl, 0, 0, 650, 380, LocalDirectory::Program, "zirta.htm");
  CloseParent();

  BuildChannelStrip();

  CreateLink(PrevPageLink, 630, 387, 30, 15, "<<<", LinkHover);
  ColourLink(PrevPageLink);
  CreateLink(NextPageLink, 730, 387, 30, 15, ">>>", LinkHover);
  ColourLink(NextPageLink);

  for (const CategoryButton& button : CategoryButtons)
    CreateButton(button.number, button.x, button.y, 70, 25, InCp1251(button.caption));

  LogoPicture = LoadPictureNew(InCp1251("лого.jpg"));
  CreatePictureView(LogoImage, 417, 350, 162, 43, LogoPicture != 0 ? LogoPicture : NoPicture);

  // The page label's hover colour is its text colour: it does not react.
  CreateLink(PageLabel, 670, 387, 55, 15, InCp1251("стр: 1"), LinkText);
  ColourLink(PageLabel);

  SetUpKeyboard();
  NameForScreenReaders();

  ShowWindowNormal(MainWindowControl);
  SetWindowTopmost(MainWindowControl);
}
