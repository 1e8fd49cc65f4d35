// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Handing the stream of the player page to the user's own player, or its
// address to the clipboard: from the player page's context menu, by key
// (F9 opens, Ctrl+Shift+C copies) and from the buttons of the player
// script's notices. Only platform/ sees this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// The context menu, the keys and the key the player script's buttons must
// show; for the view's life.
void WatchStreamActions(GtkWidget* view);

// An action address ("zirta-stream:open?k=...&u=..." or "...:copy?...") is
// never loaded: true when the navigation was one, which is then ignored and,
// when it came from the player page shown, on the user's gesture, with the
// page's key and a stream address that passes the check, carried out.
// False for every other navigation, left to the caller.
bool DecideStreamAction(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type);
