// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The control numbers of the main window, which the catalogue's paging, the
// channel command and the user's lists name as well: a header of their own,
// so that naming a control brings in none of the program's shared state.

enum ControlNumber {
  MainWindowControl = 100,
  PlayerFrame = 101,
  WebViewControl = 102,
  ChannelStrip = 103,
  PrevPageLink = 104,
  NextPageLink = 105,
  HomeButton = 106,
  PageLabel = 107,
  LogoImage = 117,
  StripBackground = 777,
  FirstTitleLink = 30,
  LastTitleLink = 50,
};

// The strip's rows: one title link each, FirstTitleLink to LastTitleLink.
constexpr int StripRows = 21;
static_assert(LastTitleLink - FirstTitleLink + 1 == StripRows);
