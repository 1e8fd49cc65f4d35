// SPDX-License-Identifier: GPL-3.0-or-later
// A video in the browser filling the screen, and the window coming back
// exactly as it was afterwards.
//
// WebKit puts the top-level window in fullscreen by itself, but the browser
// keeps its place and size among the window's fixed-position controls: it
// would show the video in its corner of a black screen. So while a page's
// element is fullscreen, the browser and the containers around it fill the
// window and every other control is hidden; on the way back each goes where
// it was, and the window to its old place and size.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "platform/web/WebViewInternal.h"

namespace {

struct Placed {
  GtkWidget* widget;
  int x, y, width, height;
};

struct ScrollPlace {
  GtkAdjustment* adjustment;
  double value;
};

struct FullscreenState {
  bool active = false;
  GtkWidget* window = nullptr;
  int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  std::vector<Placed> moved;      // the browser and its containers
  std::vector<GtkWidget*> hidden; // every other control on the way up
  std::vector<ScrollPlace> scrolls;
  guint restoreSource = 0;
};

FullscreenState State;

// Toggles the fullscreen of what the page shows: the video (or a player
// frame, which runs its own video) when nothing is fullscreen, else leaves.
// Scripts run from here count as the user's gesture, as a key press is.
constexpr const char* ToggleScript = R"JS(
(() => {
  const d = document;
  if (d.fullscreenElement || d.webkitFullscreenElement) {
    (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    return;
  }
  const player = d.querySelector('video') || d.querySelector('iframe');
  if (!player) return;
  const request = player.requestFullscreen || player.webkitRequestFullscreen;
  if (request) {
    const started = request.call(player);
    if (started && started.catch) started.catch(() => {});
  }
})()
)JS";

constexpr const char* ExitScript = R"JS(
(() => {
  const d = document;
  if (d.fullscreenElement || d.webkitFullscreenElement)
    (d.exitFullscreen || d.webkitExitFullscreen).call(d);
})()
)JS";

void RunScript(GtkWidget* view, const char* script) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void SaveScrollPlaces(GtkWidget* widget) {
  if (GTK_IS_SCROLLED_WINDOW(widget)) {
    for (GtkAdjustment* a : {gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget)),
                             gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(widget))}) {
      g_object_ref(a);
      State.scrolls.push_back({a, gtk_adjustment_get_value(a)});
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) SaveScrollPlaces(GTK_WIDGET(child->data));
    g_list_free(children);
  }
}

// The browser and every layout it sits in, up to the window's own.
void FillWindow(int width, int height) {
  for (const Placed& placed : State.moved) {
    GtkWidget* layout = gtk_widget_get_parent(placed.widget);
    if (GTK_IS_LAYOUT(layout)) gtk_layout_move(GTK_LAYOUT(layout), placed.widget, 0, 0);
    gtk_widget_set_size_request(placed.widget, width, height);
  }
}

void OnWindowSize(GtkWidget* window, GdkRectangle*, gpointer) {
  if (!State.active || window != State.window) return;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  // Sizes change only when the window's did, so this settles at once.
  for (const Placed& placed : State.moved) {
    int w = 0, h = 0;
    gtk_widget_get_size_request(placed.widget, &w, &h);
    if (w != width || h != height) {
      FillWindow(width, height);
      break;
    }
  }
}

gboolean OnEnterFullscreen(WebKitWebView* webView, gpointer) {
  GtkWidget* view = GTK_WIDGET(webView);
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (State.active || !GTK_IS_WINDOW(window)) return FALSE;
  if (State.restoreSource) {
    g_source_remove(State.restoreSource);
    State.restoreSource = 0;
  }
  State = FullscreenState();
  State.active = true;
  State.window = window;
  gtk_window_get_position(GTK_WINDOW(window), &State.windowX, &State.windowY);
  gtk_window_get_size(GTK_WINDOW(window), &State.windowWidth, &State.windowHeight);
  SaveScrollPlaces(window);

  for (GtkWidget* widget = view; widget && widget != window; widget = gtk_widget_get_parent(widget)) {
    GtkWidget* layout = gtk_widget_get_parent(widget);
    if (!GTK_IS_LAYOUT(layout)) continue;
    Placed placed{widget, 0, 0, 0, 0};
    gtk_container_child_get(GTK_CONTAINER(layout), widget, "x", &placed.x, "y", &placed.y, nullptr);
    gtk_widget_get_size_request(widget, &placed.width, &placed.height);
    State.moved.push_back(placed);
    GList* siblings = gtk_container_get_children(GTK_CONTAINER(layout));
    for (GList* s = siblings; s; s = s->next) {
      GtkWidget* sibling = GTK_WIDGET(s->data);
      if (sibling == widget || !gtk_widget_get_visible(sibling)) continue;
      g_object_ref(sibling);
      State.hidden.push_back(sibling);
      gtk_widget_hide(sibling);
    }
    g_list_free(siblings);
  }
  GdkRectangle screen{0, 0, State.windowWidth, State.windowHeight};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window),
                                                               gtk_widget_get_window(window)))
    gdk_monitor_get_geometry(monitor, &screen);
  FillWindow(screen.width, screen.height);
  return FALSE;  // WebKit goes on and makes the window fullscreen
}

// Once the window manager has taken the window out of fullscreen, it goes
// back to the place and size it had, and the strips to where they were
// scrolled (a smaller window in between may have clamped them).
gboolean RestoreWindow(gpointer) {
  State.restoreSource = 0;
  if (State.window) {
    gtk_window_move(GTK_WINDOW(State.window), State.windowX, State.windowY);
    gtk_window_resize(GTK_WINDOW(State.window), State.windowWidth, State.windowHeight);
  }
  for (const ScrollPlace& scroll : State.scrolls) {
    gtk_adjustment_set_value(scroll.adjustment, scroll.value);
    g_object_unref(scroll.adjustment);
  }
  State.scrolls.clear();
  return G_SOURCE_REMOVE;
}

gboolean OnLeaveFullscreen(WebKitWebView*, gpointer) {
  if (!State.active) return FALSE;
  State.active = false;
  for (const Placed& placed : State.moved) {
    GtkWidget* layout = gtk_widget_get_parent(placed.widget);
    if (GTK_IS_LAYOUT(layout)) gtk_layout_move(GTK_LAYOUT(layout), placed.widget, placed.x, placed.y);
    gtk_widget_set_size_request(placed.widget, placed.width, placed.height);
  }
  State.moved.clear();
  for (GtkWidget* widget : State.hidden) {
    gtk_widget_show(widget);
    g_object_unref(widget);
  }
  State.hidden.clear();
  return FALSE;  // WebKit goes on and takes the window out of fullscreen
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer) {
  const bool left = (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
                    !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
  if (left && !State.active && !State.restoreSource)
    State.restoreSource = g_idle_add(RestoreWindow, nullptr);
  return FALSE;
}

gboolean OnWindowKey(GtkWidget*, GdkEventKey* event, gpointer view) {
  if (event->keyval == GDK_KEY_F11) {
    RunScript(GTK_WIDGET(view), ToggleScript);
    return TRUE;
  }
  // The browser leaves fullscreen on Escape itself when it has the
  // keyboard; this covers the case where another control has it.
  if (event->keyval == GDK_KEY_Escape && State.active) {
    RunScript(GTK_WIDGET(view), ExitScript);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void WatchFullscreen(GtkWidget* view) {
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(OnLeaveFullscreen), nullptr);
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(window)) return;
  // Tied to the view: a view replaced or destroyed takes its hooks along.
  g_signal_connect_object(window, "key-press-event", G_CALLBACK(OnWindowKey), view, GConnectFlags(0));
  g_signal_connect_object(window, "window-state-event", G_CALLBACK(OnWindowState), view, GConnectFlags(0));
  g_signal_connect_object(window, "size-allocate", G_CALLBACK(OnWindowSize), view, GConnectFlags(0));
}

void FullscreenRelease() {
  if (State.restoreSource) g_source_remove(State.restoreSource);
  for (const ScrollPlace& scroll : State.scrolls) g_object_unref(scroll.adjustment);
  for (GtkWidget* widget : State.hidden) g_object_unref(widget);
  State = FullscreenState();
}
