// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/GuiMenu.h"

#include <gtk/gtk.h>

#include <set>

#include "platform/gui/Gui.h"
#include "platform/gui/GuiInternal.h"
#include "platform/system/Text.h"

namespace {

// Links already hooked; the set's insert reports a repeat, so each link's key handler is connected
// once.
std::set<int> Watched;
// Layouts whose press handler is connected, so a layout holding many watched links gets one
// handler.
std::set<GtkWidget*> WatchedLayouts;
GtkWidget* OpenMenu = nullptr;
// The press or key that asked for the menu, for the menu's grab.
GdkEvent* Trigger = nullptr;

// Replaces the kept copy, freeing the earlier one; a null event just clears it.
void KeepTrigger(const GdkEvent* event) {
  if (Trigger) gdk_event_free(Trigger);
  Trigger = event ? gdk_event_copy(event) : nullptr;
}

// Links are windowless: their layout takes the press and finds the link.
gboolean LayoutPress(GtkWidget* layout, GdkEventButton* event, gpointer) {
  // Only a single right press on the layout's own bin window counts; double presses and presses on
  // child windows go on as usual.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY ||
      event->window != gtk_layout_get_bin_window(GTK_LAYOUT(layout)))
    return FALSE;
  // Watched links are tried in ascending number, and the first whose box holds the point takes the
  // press.
  for (int number : Watched) {
    Control* link = FindControl(number);
    if (!link || link->parent != layout || !gtk_widget_get_visible(link->widget)) continue;
    // The box is half-open: a link at x 10 with width 50 takes x from 10 up to, but not including,
    // 60.
    if (event->x >= link->x && event->x < link->x + link->width && event->y >= link->y &&
        event->y < link->y + link->height) {
      KeepTrigger(reinterpret_cast<GdkEvent*>(event));
      QueueEvent(EventMenuRequest, number);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean LinkKey(GtkWidget*, GdkEventKey* event, gpointer numberAsPointer) {
  // Only the default modifiers are compared, so Caps Lock or Num Lock do not stop the Menu key or
  // Shift+F10.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool menuKey = event->keyval == GDK_KEY_Menu && modifiers == 0;
  const bool shiftF10 = event->keyval == GDK_KEY_F10 && modifiers == GDK_SHIFT_MASK;
  if (!menuKey && !shiftF10) return FALSE;
  KeepTrigger(reinterpret_cast<GdkEvent*>(event));
  QueueEvent(EventMenuRequest, GPOINTER_TO_INT(numberAsPointer));
  return TRUE;
}

void ItemChosen(GtkMenuItem*, gpointer controlAsPointer) {
  QueueEvent(EventControl, GPOINTER_TO_INT(controlAsPointer));
}

}  // namespace

void WatchMenuRequests(int link) {
  Control* control = FindControl(link);
  // A missing control, one without a widget, or a link already watched is left alone.
  if (!control || !control->widget || !Watched.insert(link).second) return;
  g_signal_connect(control->widget, "key-press-event", G_CALLBACK(LinkKey), GINT_TO_POINTER(link));
  if (control->parent && GTK_IS_LAYOUT(control->parent) && WatchedLayouts.insert(control->parent).second) {
    gtk_widget_add_events(control->parent, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(control->parent, "button-press-event", G_CALLBACK(LayoutPress), nullptr);
  }
}

void PopUpMenu(int anchor, const std::vector<MenuItem>& items) {
  Control* control = FindControl(anchor);
  if (!control || !control->widget || items.empty()) return;
  // One menu at a time; the last one goes when the next comes (it cannot go
  // as it closes: its item is chosen after that).
  if (OpenMenu) gtk_widget_destroy(OpenMenu);
  OpenMenu = gtk_menu_new();
  for (const MenuItem& item : items) {
    // GTK labels take UTF-8, so each core text goes through Cp1251ToUtf8 first.
    GtkWidget* entry = gtk_menu_item_new_with_label(Cp1251ToUtf8(item.text).c_str());
    g_signal_connect(entry, "activate", G_CALLBACK(ItemChosen), GINT_TO_POINTER(item.control));
    gtk_menu_shell_append(GTK_MENU_SHELL(OpenMenu), entry);
  }
  gtk_widget_show_all(OpenMenu);
  gtk_menu_attach_to_widget(GTK_MENU(OpenMenu), gtk_widget_get_toplevel(control->widget), nullptr);
  // The kept press or key lets the toolkit take the menu's grab; it is null when no request came
  // first.
  gtk_menu_popup_at_widget(GTK_MENU(OpenMenu), control->widget, GDK_GRAVITY_SOUTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, Trigger);
  gtk_menu_shell_select_first(GTK_MENU_SHELL(OpenMenu), FALSE);
  // A trigger serves one popup only, so a later menu never reuses an old press.
  KeepTrigger(nullptr);
}

void FocusControl(int control) {
  Control* found = FindControl(control);
  if (found && found->widget) gtk_widget_grab_focus(found->widget);
}
