// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ten category buttons: where each sits, what it says, which page it
// shows and what the window is then called.

struct CategoryButton {
  int number;
  int x;
  int y;
  // Three texts of their own: they differ in spaces, underscores and
  // wording. UTF-8 here, code page 1251 in use.
  const char* caption;
  const char* pageFile;
  const char* windowTitle;
};

// Two rows of five, in the order they are created.
inline constexpr CategoryButton CategoryButtons[] = {
    {106, 10, 345, "Зирта TV", "zirta.htm", "Зирта TV"},
    {108, 90, 345, "ЗвездноеТВ", "ЗвездноеТВ.htm", "ЗвездноеТВ"},
    {109, 170, 345, "ВертелинТВ", "ВертелинТВ.htm", "ВертелинТВ"},
    {110, 250, 345, "Латекс ТМ", "ЛатексТМ.htm", "Латекс ТМ"},
    {111, 330, 345, "HD TV MUSIC", "HD_TV_MUSIC.htm", "HD TV MUSIC"},
    {112, 10, 375, "1080p", "1080p.htm", "Кинозал 1080p"},
    {113, 90, 375, "Disco 80x", "Disco80x.htm", "Disco 80x"},
    {114, 170, 375, "Выж.любой.Ц", "Выжить_любой_ценой.htm", "Выжить любой ценой"},
    {115, 250, 375, "MaskiShow", "MaskiShow.htm", "Maski Show"},
    {116, 330, 375, "Канал СССР", "ТелеканалСССР.htm", "Телеканал СССР"},
};
