// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web view's own files share. Only platform/ sees this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

// Local pages are served to the browser under a scheme of the program's own,
// never as file: addresses: each load, the page's own and every script,
// picture or frame it asks for, is checked against the two directories with
// links followed. Pages of other schemes may never load local (file:)
// resources, so no page reaches a file outside, whatever it holds.
extern const char* const LocalScheme;
// Whether the URI (null allowed) is one of the program's local pages.
bool IsLocalPageUri(const char* uri);
void ServeLocalPages(WebKitWebContext* context);
// The program's and the working directory, native, links resolved, and
// what the program directory's own links lead to.
std::vector<std::string> AllowedDirectories();
// The local-scheme URI for a native absolute path.
std::string LocalUriOfPath(const std::string& nativePath);

// A page's element filling the screen (the browser's fullscreen requests,
// F11 and Escape on the view's window), and its end at shutdown.
void WatchFullscreen(GtkWidget* view);
void FullscreenRelease();

// A page process that hangs or dies under one of the program's own pages is
// replaced, and the page shown again with "stalled=1" in its fragment.
void WatchProcess(GtkWidget* view);
// Before a navigation of the program's: a page process grown well past its
// level is ended, so that the navigation starts a fresh one.
void RenewGrownProcess(GtkWidget* view);
