// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the keyboard and screen-reader files share with the rest of the GUI.
// Only platform/ sees this.
#include <gtk/gtk.h>

#include "platform/gui/GuiInternal.h"

// A link's widget: drawn by the caller, able to take the focus, and seen by
// screen readers as a link with a click (or as a label, see MarkAsLiveText).
GtkWidget* NewLinkWidget();

// Screen readers: a new control gets its role and name from its kind and
// text; a changed text renames it (and the pictures named after it) and is
// announced as a change of text.
void DescribeControl(Control& control);
void DescribeTextChange(Control& control, const std::string& before);

// The pictures named after a link, for bringing them into view with it.
std::vector<int> PicturesNamedAfter(int link);

// Keyboard on a focused link: Enter and Space click it, the arrow, page,
// Home and End keys walk the links of its list.
gboolean LinkKeyPress(GtkWidget* link, GdkEventKey* event, gpointer numberAsPointer);

// Shutdown: the tables behind the calls above.
void AccessRelease();
void KeyboardRelease();
