// SPDX-License-Identifier: GPL-3.0-or-later
// Every GUI file finds its controls here; this file calls none of them.
#include "platform/gui/GuiTable.h"

#include <map>
#include <utility>

namespace {

std::map<int, std::unique_ptr<Control>> Controls;
std::vector<GtkWidget*> ParentStack;  // layouts that take new controls
int CreationCounter = 0;

const char* const NumberKey = "zirta-control";

}  // namespace

Control& AddControl(int number, ControlKind kind, int x, int y, int width, int height) {
  auto old = Controls.find(number);
  if (old != Controls.end()) {
    // A number names one control; a new one of the same number replaces it.
    if (old->second->widget) gtk_widget_destroy(old->second->widget);
    Controls.erase(old);
  }
  auto control = std::make_unique<Control>();
  control->number = number;
  control->kind = kind;
  control->order = ++CreationCounter;
  control->x = x;
  control->y = y;
  control->width = width;
  control->height = height;
  Control& ref = *control;
  Controls.emplace(number, std::move(control));
  return ref;
}

void TagWidget(GtkWidget* widget, int number) {
  // Stored plus one: a widget without the tag reads as 0.
  g_object_set_data(G_OBJECT(widget), NumberKey, GINT_TO_POINTER(number + 1));
}

void PlaceInParent(Control& control) {
  if (ParentStack.empty()) return;
  GtkWidget* parent = ParentStack.back();
  control.parent = parent;
  gtk_widget_set_size_request(control.widget, control.width, control.height);
  gtk_layout_put(GTK_LAYOUT(parent), control.widget, control.x, control.y);
  gtk_widget_show(control.widget);
}

void StartParents(GtkWidget* windowLayout) { ParentStack.assign(1, windowLayout); }

void PushParent(GtkWidget* layout) { ParentStack.push_back(layout); }

void PopParent() {
  // The window's own area stays the parent of last resort.
  if (ParentStack.size() > 1) ParentStack.pop_back();
}

Control* FindControl(int number) {
  auto it = Controls.find(number);
  return it == Controls.end() ? nullptr : it->second.get();
}

Control* ControlOfWidget(GtkWidget* widget) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    gpointer data = g_object_get_data(G_OBJECT(widget), NumberKey);
    if (data) return FindControl(GPOINTER_TO_INT(data) - 1);
  }
  return nullptr;
}

std::vector<GtkWidget*> WindowWidgets() {
  std::vector<GtkWidget*> windows;
  for (auto& [number, control] : Controls)
    if (control->kind == ControlKind::Window && control->widget) windows.push_back(control->widget);
  return windows;
}

void ControlTableRelease() {
  Controls.clear();
  ParentStack.clear();
}
