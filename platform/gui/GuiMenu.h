// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Context menus on links, and moving the keyboard focus: the toolkit only
// reports what was asked for; the program's loop decides what to show.
#include <string>
#include <vector>

// The event kind of a request for a link's context menu; the event names
// the link.
constexpr int EventMenuRequest = 13101;

// A right click on the link, or the Menu key or Shift+F10 while it has the
// focus, queues a menu request for it.
void WatchMenuRequests(int link);

struct MenuItem {
  std::string text;  // a core text
  int control;       // the control event raised when it is chosen
};
// Pops up a menu beside the control, its first item selected so Enter
// takes it; Escape or a click elsewhere closes it with no event. Texts
// are read as the menu's items by screen readers.
void PopUpMenu(int anchor, const std::vector<MenuItem>& items);

// Gives the control the keyboard focus (a browser: its page).
void FocusControl(int control);
