// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a browser plays a video, for holding the screensaver off while
// one does. Only platform/ sees this.
#include <gtk/gtk.h>

// Watches the view's pages from their first script on; the screensaver is
// held off while any video in any watched view plays, and let go when it
// stops, the view shows another page, its page process ends or the view
// goes. The program's own page's media are the desktop's media player
// (MediaControls.h) from the time one plays until the page goes; the
// keyboard's media keys act on them while the window has the focus.
void WatchPlayback(GtkWidget* view);
