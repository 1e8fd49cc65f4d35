// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the GUI's own files share: the control table, the event queue, the
// look, the makers of each kind of control and the hooks between pictures
// and picture views. Only platform/ sees this.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/pictures/Bitmap.h"
#include "platform/gui/GuiTable.h"
#include "platform/pictures/Pictures.h"

struct Colour {
  double r = 0, g = 0, b = 0;
};
Colour ColourOf(int rgb);
void PaintColour(cairo_t* cr, int rgb);

// Control events come from toolkit callbacks; they only queue.
void QueueEvent(int kind, int control);
// Shutdown: forgets the events never taken.
void EventsRelease();
// Shutdown, before the windows go: forgets the notice shown.
void NoticeRelease();

// The one place the program's look is set: font, button and scroll-bar rules.
void ApplyTheme();
// The theme's font for texts we draw ourselves.
PangoLayout* MakeTextLayout(GtkWidget* widget, const std::string& cp1251Text);

// Scroll areas: wheel, arrow, key and page steps.
GtkWidget* MakeScrollArea(int width, int height, int innerWidth, int innerHeight, int step,
                          GtkWidget** innerOut);

GtkWidget* MakeLink(Control& control);
GtkWidget* MakeButton(Control& control);
GtkWidget* MakePictureView(Control& control);
// Fills a layout's visible part with its control's background colour.
gboolean PaintLayoutBackground(GtkWidget* widget, cairo_t* cr, gpointer numberAsPointer);
// Links and picture views are windowless: the layout they lie in tracks the
// pointer for them (hover colour, hand pointer, clicks on the topmost
// enabled one), also when scrolling moves them under a still pointer.
void ConnectLayoutPointer(GtkWidget* layout);
void RecheckHoverOnScroll(GtkAdjustment* adjustment, GtkWidget* layout);

// Pictures and views meet here: a view takes a snapshot of a numbered
// picture (PictureSnapshot; nullptr for none) and paints it at its logical
// size, whatever its scale. On the window's thread.
void SetPictureViewImage(int view, const std::shared_ptr<const Bitmap>& picture);
