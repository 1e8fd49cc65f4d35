// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window and its controls, named by the program's own small numbers.
// Texts are core texts (code page 1251); colours are RGB(r, g, b) =
// r + 256 * g + 65536 * b. Positions and sizes are exact pixels relative to
// the parent's client area (for a scroll area's children, to its inner area).
// Every call here belongs on the window's thread.
#include <string>
#include <vector>

// One running copy per working directory, whose window a later start raises.
#include "platform/gui/SingleCopy.h"
// The menu of a strip title.
#include "platform/gui/GuiMenu.h"

constexpr int EventCloseRequest = 16;
constexpr int EventControl = 13100;

constexpr int Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// Brings the toolkit up (X11 backend); false when there is no display.
bool GuiInit();
// Destroys every window and control.
void GuiRelease();

// A top-level window: framed, resizable, hidden, centred, with the given
// client size (reduced to the screen when larger). Controls created later
// belong to it until a container or scroll area opens a nested parent.
void OpenWindow(int number, int width, int height, const std::string& title);
void SetWindowBackground(int window, int rgb);
void ShowWindowNormal(int window);
void SetWindowTopmost(int window);
void SetWindowTitle(int window, const std::string& title);

// A borderless child clipping its children; the parent of what follows
// until CloseParent().
void OpenContainer(int number, int x, int y, int width, int height);
// A borderless scroll area with an inner area of innerWidth x innerHeight and
// the given step for wheel notches, arrow clicks and arrow keys; the parent of
// what follows until CloseParent().
void OpenScrollArea(int number, int x, int y, int width, int height,
                    int innerWidth, int innerHeight, int step);
void CloseParent();

// Shows the picture of number `picture` unscaled at the top-left and takes
// its size; with no picture it keeps the given size and shows nothing.
void CreatePictureView(int number, int x, int y, int width, int height, int picture);
// Hands picture `picture` (or none, when it is empty) to picture view `view`,
// which takes its size. Called from another thread, the window's thread makes
// the change and the caller waits for it; returns false when the window's
// thread no longer serves requests. A view keeps what it shows even when the
// picture number is later released or loaded again.
bool ShowPicture(int view, int picture);
// One line, cut at the edges, no underline, hand pointer; text in the text
// colour, or the hover colour while the mouse is over it; a left-button
// release over it raises a control event.
void CreateLink(int number, int x, int y, int width, int height,
                const std::string& text, int hoverRgb);
void CreateButton(int number, int x, int y, int width, int height,
                  const std::string& caption);

void SetControlBackground(int control, int rgb);
void SetControlTextColour(int control, int rgb);
void SetControlText(int control, const std::string& text);
std::string ControlText(int control);
void DisableControl(int control);

// ---- Without a mouse: the keyboard and assistive technology -------------

// The controls Tab walks in the window, in this order (Shift+Tab backwards,
// both wrapping round). Only these take the focus from the keyboard. A link
// listed here shows the focus with a mark and takes Enter and Space as a
// click; the links of one scroll area form a list that Up, Down, Page Up,
// Page Down, Home and End walk, and the area scrolls to keep the focused one
// (with the pictures named after it) in view. A browser is one stop: inside
// it, Tab walks the page's own controls before it moves on.
void SetTabOrder(int window, const std::vector<int>& controls);
// A key that does what a click on the control does, wherever the focus is
// in the window: a key name with modifiers, as in "<Alt>Left",
// "<Control>Page_Down" or "XF86HomePage". A key that holds typing opens
// something that takes typed text once it is ready (a search field on a
// page still loading): the keys typed after it wait, in order, until
// ReleaseTyping, then go to whatever has the focus by then, so that none is
// lost to the control that had it before, or to a page not yet listening.
// After five seconds without a release they go on all the same.
void BindKey(int window, const std::string& key, int control, bool holdsTyping = false);
void ReleaseTyping(int window);

// What screen readers call a control whose own text does not say it (a
// picture, a container, "<<<"); a core text.
void SetAccessibleName(int control, const std::string& name);
// A picture view that shows what a link names: read out under the link's
// text, following it when it changes, and brought into view with it.
void NamePictureAfter(int view, int link);
// A link that only shows a text: read as a label, and every change of its
// text announced.
void MarkAsLiveText(int link);
// A picture that only decorates: screen readers pass over it.
void MarkAsDecoration(int control);

// A message of one line over the window, its top-left corner at x, y of the
// client area, for a few seconds (a later one takes its place): what a key
// did where nothing else shows it. Screen readers speak it as it appears.
void ShowNotice(int window, int x, int y, const std::string& text);

// Blocks until an event is queued and takes it: returns its kind and puts
// the control number in `control` (the window's number for a close request).
int WaitEvent(int& control);
