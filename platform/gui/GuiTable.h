// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table behind the control numbers: what each control is, where it sits
// and which layout takes the controls created next. Only platform/ sees this.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

enum class ControlKind { Window, Container, ScrollArea, PictureView, Link, Button, WebView };

struct Control {
  int number = 0;
  ControlKind kind = ControlKind::Window;
  GtkWidget* widget = nullptr;  // what the parent holds
  GtkWidget* inner = nullptr;   // where children go (window, container, scroll area)
  GtkWidget* parent = nullptr;  // the layout it sits in
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;             // code page 1251
  int background = -1;          // RGB, or -1 for the theme's
  int textColour = 0;
  int hoverColour = 0;
  bool hovered = false;
  bool disabled = false;
  std::shared_ptr<cairo_surface_t> surface;  // what a picture view paints
  int order = 0;                // creation order, for hit tests
};

// The control of that number, or nullptr.
Control* FindControl(int number);
// Finds the control that owns this widget, or nullptr.
Control* ControlOfWidget(GtkWidget* widget);

// A new entry in the table (replacing one of the same number), and its
// widget tagged and put at its exact place in the current parent.
Control& AddControl(int number, ControlKind kind, int x, int y, int width, int height);
// Tags the widget with its control's number, for ControlOfWidget.
void TagWidget(GtkWidget* widget, int number);
void PlaceInParent(Control& control);

// The layouts that take new controls: a window's own area starts them, a
// container or scroll area nests one until it is popped.
void StartParents(GtkWidget* windowLayout);
void PushParent(GtkWidget* layout);
void PopParent();

// The widgets of every window in the table.
std::vector<GtkWidget*> WindowWidgets();
// Shutdown, once the windows are destroyed: forgets every control.
void ControlTableRelease();
