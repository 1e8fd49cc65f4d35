// SPDX-License-Identifier: GPL-3.0-or-later
// The window, containers, the creation of every kind of control and the
// setters they share: what the program calls, built on the control table.
#include "platform/gui/Gui.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

#include "platform/gui/BusyPointer.h"
#include "platform/gui/GuiAccess.h"
#include "platform/gui/GuiInternal.h"
#include "platform/system/MainLoop.h"
#include "platform/system/Text.h"

namespace {

// The container's colour where no browser covers it: the classic desktop's
// button face.
constexpr int ButtonFace = Rgb(240, 240, 240);

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer number) {
  // Closing is the program's decision: report it, destroy nothing.
  QueueEvent(EventCloseRequest, GPOINTER_TO_INT(number));
  return TRUE;
}

GtkWidget* MakeFixedLayout(int ownerNumber) {
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  g_signal_connect(layout, "draw", G_CALLBACK(PaintLayoutBackground), GINT_TO_POINTER(ownerNumber));
  ConnectLayoutPointer(layout);
  return layout;
}

// The toolkit centres the client area; once the window manager has put its
// frame around it, the window is moved so the whole frame is centred, as the
// classic desktop does it.
gboolean CentreWithFrame(GtkWidget* window, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(CentreWithFrame), nullptr);
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
  if (!gdkWindow || !monitor) return FALSE;
  GdkRectangle frame, area;
  gdk_window_get_frame_extents(gdkWindow, &frame);
  gdk_monitor_get_workarea(monitor, &area);
  const int x = area.x + (area.width - frame.width) / 2;
  const int y = area.y + (area.height - frame.height) / 2;
  if (x != frame.x || y != frame.y) gtk_window_move(GTK_WINDOW(window), std::max(area.x, x), std::max(area.y, y));
  return FALSE;
}

void Redraw(Control& control) {
  if (control.widget) gtk_widget_queue_draw(control.widget);
  if (control.inner && control.inner != control.widget) gtk_widget_queue_draw(control.inner);
}

}  // namespace

gboolean PaintLayoutBackground(GtkWidget*, cairo_t* cr, gpointer numberAsPointer) {
  Control* owner = FindControl(GPOINTER_TO_INT(numberAsPointer));
  if (owner && owner->background >= 0) PaintColour(cr, owner->background);
  return FALSE;  // the layout then draws its children
}

bool GuiInit() {
  // Centring and keep-above are X11 window-manager features: on a Wayland
  // session the program runs through XWayland.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  MarkGuiThread();
  ShowBusyWith(ShowBusy);
  ApplyTheme();
  return true;
}

void GuiRelease() {
  AccessRelease();
  KeyboardRelease();
  NoticeRelease();
  // Destroying a window destroys its controls; the table goes with them.
  for (GtkWidget* window : WindowWidgets()) gtk_widget_destroy(window);
  ControlTableRelease();
  EventsRelease();
  // Lets the toolkit finish what the destruction queued.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void OpenWindow(int number, int width, int height, const std::string& title) {
  Control& control = AddControl(number, ControlKind::Window, 0, 0, width, height);
  control.text = title;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  control.widget = window;
  TagWidget(window, number);
  gtk_window_set_title(GTK_WINDOW(window), Cp1251ToUtf8(title).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);

  // A window larger than the screen is first reduced to it.
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    width = std::min(width, area.width);
    height = std::min(height, area.height);
  }
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "map-event", G_CALLBACK(CentreWithFrame), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), GINT_TO_POINTER(number));

  // Controls sit at fixed positions and pass no size up: the window keeps
  // its client size although the strip reaches past it.
  GtkWidget* root = MakeFixedLayout(number);
  control.inner = root;
  gtk_container_add(GTK_CONTAINER(window), root);
  gtk_widget_show(root);
  StartParents(root);
  DescribeControl(control);
}

void SetWindowBackground(int window, int rgb) { SetControlBackground(window, rgb); }

void ShowWindowNormal(int window) {
  Control* control = FindControl(window);
  if (!control || control->kind != ControlKind::Window) return;
  gtk_window_deiconify(GTK_WINDOW(control->widget));
  gtk_window_unmaximize(GTK_WINDOW(control->widget));
  gtk_widget_show(control->widget);
}

void SetWindowTopmost(int window) {
  Control* control = FindControl(window);
  if (!control || control->kind != ControlKind::Window) return;
  gtk_window_set_keep_above(GTK_WINDOW(control->widget), TRUE);
}

void SetWindowTitle(int window, const std::string& title) {
  Control* control = FindControl(window);
  if (!control || control->kind != ControlKind::Window) return;
  control->text = title;
  gtk_window_set_title(GTK_WINDOW(control->widget), Cp1251ToUtf8(title).c_str());
}

void OpenContainer(int number, int x, int y, int width, int height) {
  Control& control = AddControl(number, ControlKind::Container, x, y, width, height);
  control.background = ButtonFace;
  // A layout has its own window, so it clips what lies past its edges.
  GtkWidget* layout = MakeFixedLayout(number);
  control.widget = control.inner = layout;
  TagWidget(layout, number);
  PlaceInParent(control);
  PushParent(layout);
  DescribeControl(control);
}

void OpenScrollArea(int number, int x, int y, int width, int height, int innerWidth,
                    int innerHeight, int step) {
  Control& control = AddControl(number, ControlKind::ScrollArea, x, y, width, height);
  GtkWidget* inner = nullptr;
  control.widget = MakeScrollArea(width, height, innerWidth, innerHeight, step, &inner);
  control.inner = inner;
  TagWidget(control.widget, number);
  g_signal_connect(control.widget, "draw", G_CALLBACK(PaintLayoutBackground), GINT_TO_POINTER(number));
  g_signal_connect(inner, "draw", G_CALLBACK(PaintLayoutBackground), GINT_TO_POINTER(number));
  ConnectLayoutPointer(inner);
  PlaceInParent(control);
  PushParent(inner);
  DescribeControl(control);
}

void CloseParent() { PopParent(); }

void CreatePictureView(int number, int x, int y, int width, int height, int picture) {
  Control& control = AddControl(number, ControlKind::PictureView, x, y, width, height);
  control.widget = MakePictureView(control);
  TagWidget(control.widget, number);
  PlaceInParent(control);
  SetPictureViewImage(number, PictureSnapshot(picture));
  DescribeControl(control);
}

void CreateLink(int number, int x, int y, int width, int height, const std::string& text,
                int hoverRgb) {
  Control& control = AddControl(number, ControlKind::Link, x, y, width, height);
  control.text = text;
  control.hoverColour = hoverRgb;
  control.widget = MakeLink(control);
  TagWidget(control.widget, number);
  PlaceInParent(control);
  DescribeControl(control);
}

void CreateButton(int number, int x, int y, int width, int height, const std::string& caption) {
  Control& control = AddControl(number, ControlKind::Button, x, y, width, height);
  control.text = caption;
  control.widget = MakeButton(control);
  TagWidget(control.widget, number);
  PlaceInParent(control);
  // The caption is drawn, so the button has no label to be named by.
  DescribeControl(control);
}

void SetControlBackground(int number, int rgb) {
  Control* control = FindControl(number);
  if (!control) return;
  control->background = rgb;
  Redraw(*control);
}

void SetControlTextColour(int number, int rgb) {
  Control* control = FindControl(number);
  if (!control) return;
  control->textColour = rgb;
  Redraw(*control);
}

void SetControlText(int number, const std::string& text) {
  Control* control = FindControl(number);
  if (!control) return;
  if (control->kind == ControlKind::Window) {
    SetWindowTitle(number, text);
    return;
  }
  const std::string before = std::move(control->text);
  control->text = text;
  Redraw(*control);
  DescribeTextChange(*control, before);
}

std::string ControlText(int number) {
  Control* control = FindControl(number);
  return control ? control->text : std::string();
}

void DisableControl(int number) {
  Control* control = FindControl(number);
  if (!control) return;
  control->disabled = true;
  gtk_widget_set_sensitive(control->widget, FALSE);
}
