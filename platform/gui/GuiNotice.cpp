// SPDX-License-Identifier: GPL-3.0-or-later
// A short message over the window, for what a key did where nothing else
// shows it: a dark box with the links' red edge that lets clicks through
// to what lies beneath, and a notification to screen readers, which speak
// one as it appears.
#include <gtk/gtk.h>

#include <string>

#include "platform/gui/Gui.h"
#include "platform/gui/GuiInternal.h"
#include "platform/system/Text.h"

namespace {

constexpr guint NoticeMilliseconds = 4000;

GtkWidget* Shown = nullptr;
guint Timer = 0;

void TakeDown() {
  if (Timer) g_source_remove(Timer);
  Timer = 0;
  if (Shown) gtk_widget_destroy(Shown);
  Shown = nullptr;
}

gboolean TimeUp(gpointer) {
  Timer = 0;
  TakeDown();
  return G_SOURCE_REMOVE;
}

// The box only shows: a click on it lands on the video or page below.
void LetClicksThrough(GtkWidget* box, gpointer) {
  cairo_region_t* none = cairo_region_create();
  gdk_window_input_shape_combine_region(gtk_widget_get_window(box), none, 0, 0);
  cairo_region_destroy(none);
}

}  // namespace

void ShowNotice(int window, int x, int y, const std::string& text) {
  TakeDown();
  Control* control = FindControl(window);
  if (!control || control->kind != ControlKind::Window || !control->inner || text.empty()) return;
  const std::string utf8 = Cp1251ToUtf8(text);
  GtkWidget* label = gtk_label_new(utf8.c_str());
  gtk_widget_set_margin_start(label, 12);
  gtk_widget_set_margin_end(label, 10);
  gtk_widget_set_margin_top(label, 6);
  gtk_widget_set_margin_bottom(label, 6);
  // Its own window, made after every control's, keeps it above them all.
  GtkWidget* box = gtk_event_box_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "zirta-notice");
  gtk_container_add(GTK_CONTAINER(box), label);
  g_signal_connect(box, "realize", G_CALLBACK(LetClicksThrough), nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(box);
  atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
  atk_object_set_name(accessible, utf8.c_str());
  gtk_layout_put(GTK_LAYOUT(control->inner), box, x, y);
  gtk_widget_show_all(box);
  Shown = box;
  Timer = g_timeout_add(NoticeMilliseconds, TimeUp, nullptr);
}

void NoticeRelease() {
  if (Timer) g_source_remove(Timer);
  Timer = 0;
  // The window's destruction takes the box with it.
  Shown = nullptr;
}
