// SPDX-License-Identifier: GPL-3.0-or-later
// Using the window without a mouse: the order Tab walks, arrow keys between
// neighbouring controls, the links' own keys, scrolling the focused link
// into view, and keys bound to controls.
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Gui.h"
#include "platform/gui/GuiAccess.h"
#include "platform/gui/GuiInternal.h"

namespace {

struct Binding {
  guint key;
  GdkModifierType modifiers;
  int control;
  bool holdsTyping;
};

// A copy of a key event, freed with it.
struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using HeldEvent = std::unique_ptr<GdkEvent, EventFree>;

struct WindowKeys {
  std::vector<int> order;
  std::vector<Binding> bindings;
  // The key events typed since a binding that holds typing, in order.
  std::vector<HeldEvent> held;
  bool holding = false;
  guint holdTimer = 0;
};

// Whoever asked for the hold may never say the page is ready (it could not
// be written, say): the keys then go on to whatever has the focus.
constexpr guint TypingHoldLimit = 5000;

std::map<int, WindowKeys> Windows;  // by window number

WindowKeys* KeysOfWindow(GtkWidget* window) {
  Control* control = ControlOfWidget(window);
  if (!control || control->kind != ControlKind::Window) return nullptr;
  auto it = Windows.find(control->number);
  return it == Windows.end() ? nullptr : &it->second;
}

// Hidden controls (the rest of the window while a video fills the screen)
// and disabled ones are passed over.
bool CanTakeFocus(const Control* control) {
  return control && control->widget && gtk_widget_is_drawable(control->widget) &&
         gtk_widget_is_sensitive(control->widget);
}

// A browser takes the focus as a whole, not at its page's first control:
// told a direction, it would hand the focus straight on from a page with
// nothing to focus, and the page could not be scrolled from the keyboard.
// The next Tab inside it walks the page's own controls.
void GiveFocus(Control& control) { gtk_widget_grab_focus(control.widget); }

bool IsAncestor(GtkWidget* ancestor, GtkWidget* widget) {
  return ancestor && widget && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

// Where the focus stands in the order: the index of the focused control,
// or, for a control that is not a stop itself (a strip focused by a click),
// the place just before the first stop inside it; -1 when neither.
double PlaceInOrder(const std::vector<int>& order, GtkWidget* focus) {
  Control* current = focus ? ControlOfWidget(focus) : nullptr;
  if (!current) return -1;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == current->number) return static_cast<double>(i);
  for (size_t i = 0; i < order.size(); ++i) {
    Control* stop = FindControl(order[i]);
    if (stop && IsAncestor(current->widget, stop->widget)) return i - 0.5;
  }
  return -1;
}

void TabTo(const std::vector<int>& order, GtkWidget* focus, GtkDirectionType direction) {
  const int count = static_cast<int>(order.size());
  const bool forward = direction == GTK_DIR_TAB_FORWARD;
  const double place = PlaceInOrder(order, focus);
  int start;
  if (place < 0) {
    start = forward ? 0 : count - 1;
  } else if (place != static_cast<int>(place)) {
    start = forward ? static_cast<int>(place + 0.5) : static_cast<int>(place - 0.5);
  } else {
    start = static_cast<int>(place) + (forward ? 1 : -1);
  }
  // Round the ends: the first stop follows the last.
  for (int step = 0; step < count; ++step) {
    const int i = ((start + (forward ? step : -step)) % count + count) % count;
    Control* stop = FindControl(order[i]);
    if (CanTakeFocus(stop)) {
      GiveFocus(*stop);
      return;
    }
  }
}

// The nearest stop in that direction among the focused control's kin: the
// same kind in the same layout (the category buttons among themselves, the
// strip's titles among themselves).
Control* Neighbour(const std::vector<int>& order, const Control& from, GtkDirectionType direction) {
  Control* best = nullptr;
  long bestScore = LONG_MAX;
  for (int number : order) {
    Control* other = FindControl(number);
    if (!other || other == &from || other->kind != from.kind || other->parent != from.parent ||
        !CanTakeFocus(other))
      continue;
    const int dx = other->x - from.x, dy = other->y - from.y;
    int along = 0, across = 0;
    switch (direction) {
      case GTK_DIR_UP: along = -dy; across = dx; break;
      case GTK_DIR_DOWN: along = dy; across = dx; break;
      case GTK_DIR_LEFT: along = -dx; across = dy; break;
      case GTK_DIR_RIGHT: along = dx; across = dy; break;
      default: return nullptr;
    }
    if (along <= 0) continue;
    // Straight on first: a control across the way counts double.
    const long score = along + 2L * std::abs(across);
    if (score < bestScore) {
      bestScore = score;
      best = other;
    }
  }
  return best;
}

// The window's whole focus chain is ours: Tab, the arrow keys the window
// binds, a browser handing the focus back at its page's end, and the first
// focus when the window is shown all come here.
gboolean OnWindowFocus(GtkWidget* window, GtkDirectionType direction, gpointer) {
  WindowKeys* keys = KeysOfWindow(window);
  if (!keys || keys->order.empty()) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD) {
    TabTo(keys->order, focus, direction);
    return TRUE;
  }
  Control* current = focus ? ControlOfWidget(focus) : nullptr;
  if (current && current->widget == focus)
    if (Control* next = Neighbour(keys->order, *current, direction)) GiveFocus(*next);
  return TRUE;
}

constexpr int ScrollRoom = 10;

// The box a focused control needs to show in its scroll area: its own and
// its pictures', in the area's inner coordinates.
GdkRectangle BoxToShow(const Control& control) {
  GdkRectangle box{control.x, control.y, control.width, control.height};
  for (int number : PicturesNamedAfter(control.number)) {
    Control* picture = FindControl(number);
    if (!picture || picture->parent != control.parent) continue;
    GdkRectangle other{picture->x, picture->y, picture->width, picture->height};
    gdk_rectangle_union(&box, &other, &box);
  }
  // A little room around it, so a row brought in at an edge does not
  // stick to it (and the first comes in with the margin above it).
  return GdkRectangle{box.x - ScrollRoom, box.y - ScrollRoom, box.width + 2 * ScrollRoom,
                      box.height + 2 * ScrollRoom};
}

// Moves the adjustment the least that shows [from, from + length), the
// start first when it cannot all show.
void ShowRange(GtkAdjustment* adjustment, int from, int length) {
  if (!adjustment) return;
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  double target = value;
  if (from + length > value + page) target = from + length - page;
  if (from < target) target = from;
  const double highest = gtk_adjustment_get_upper(adjustment) - page;
  target = std::clamp(target, gtk_adjustment_get_lower(adjustment),
                      std::max(gtk_adjustment_get_lower(adjustment), highest));
  if (target != value) gtk_adjustment_set_value(adjustment, target);
}

void OnSetFocus(GtkWindow*, GtkWidget* focus, gpointer) {
  Control* control = focus ? ControlOfWidget(focus) : nullptr;
  if (!control || control->widget != focus || !control->parent || !GTK_IS_SCROLLABLE(control->parent)) return;
  // Only what lies in a scroll area's inner layout scrolls into view.
  if (!GTK_IS_SCROLLED_WINDOW(gtk_widget_get_parent(control->parent))) return;
  const GdkRectangle box = BoxToShow(*control);
  GtkScrollable* inner = GTK_SCROLLABLE(control->parent);
  ShowRange(gtk_scrollable_get_vadjustment(inner), box.y, box.height);
  ShowRange(gtk_scrollable_get_hadjustment(inner), box.x, box.width);
}

struct KeyPress {
  guint32 time;
  guint16 keycode;
  guint state;
};

// The last key presses the browser was given: its page answers them one
// after another while more may already be on their way.
std::deque<KeyPress> GivenToBrowser;
constexpr size_t PressesKept = 16;

// Forgets the press and tells whether it was there.
bool TakeBackPress(const GdkEventKey* event) {
  for (auto it = GivenToBrowser.begin(); it != GivenToBrowser.end(); ++it)
    if (it->time == event->time && it->keycode == event->hardware_keycode && it->state == event->state) {
      GivenToBrowser.erase(it);
      return true;
    }
  return false;
}

void ReleaseHeld(int window);

gboolean HoldLimitReached(gpointer windowAsPointer) {
  auto it = Windows.find(GPOINTER_TO_INT(windowAsPointer));
  if (it != Windows.end()) it->second.holdTimer = 0;
  ReleaseHeld(GPOINTER_TO_INT(windowAsPointer));
  return G_SOURCE_REMOVE;
}

void StartHolding(int window, WindowKeys& keys) {
  keys.holding = true;
  if (keys.holdTimer) g_source_remove(keys.holdTimer);
  keys.holdTimer = g_timeout_add(TypingHoldLimit, HoldLimitReached, GINT_TO_POINTER(window));
}

// The held keys go through the window again, as if typed now: to its
// bindings, then to whatever has the focus.
void ReleaseHeld(int window) {
  auto it = Windows.find(window);
  if (it == Windows.end()) return;
  WindowKeys& keys = it->second;
  keys.holding = false;
  if (keys.holdTimer) g_source_remove(keys.holdTimer);
  keys.holdTimer = 0;
  std::vector<HeldEvent> held;
  held.swap(keys.held);
  for (HeldEvent& event : held) {
    // A binding among them that holds again keeps the rest for its page.
    if (keys.holding)
      keys.held.push_back(std::move(event));
    else
      gtk_main_do_event(event.get());
  }
}

bool Hold(WindowKeys& keys, GdkEventKey* event) {
  if (!keys.holding) return false;
  keys.held.emplace_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  return true;
}

gboolean OnWindowKeyRelease(GtkWidget* window, GdkEventKey* event, gpointer) {
  WindowKeys* keys = KeysOfWindow(window);
  return keys && Hold(*keys, event);
}

gboolean OnWindowKey(GtkWidget* window, GdkEventKey* event, gpointer) {
  WindowKeys* keys = KeysOfWindow(window);
  if (!keys) return FALSE;
  // Typed while a page that takes typing is on its way: kept for it.
  if (Hold(*keys, event)) return TRUE;
  const guint key = gdk_keyval_to_lower(event->keyval);
  const auto modifiers = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  for (const Binding& binding : keys->bindings) {
    if (binding.key != key || binding.modifiers != modifiers) continue;
    // Before the focused control sees it: a browser would take Alt+Left
    // for its own history.
    QueueEvent(EventControl, binding.control);
    if (binding.holdsTyping) StartHolding(ControlOfWidget(window)->number, *keys);
    return TRUE;
  }
  // The browser hands a key its page did not use back to the window, also
  // a Tab with which it has just passed the focus on at its page's end:
  // that press has done its work, and must not move the focus again.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  Control* focused = focus ? ControlOfWidget(focus) : nullptr;
  if (focused && focused->kind == ControlKind::WebView) {
    // Handed back while the browser still has the focus, a key goes on to
    // the window's own keys as usual.
    if (!TakeBackPress(event)) {
      GivenToBrowser.push_back({event->time, event->hardware_keycode, event->state});
      if (GivenToBrowser.size() > PressesKept) GivenToBrowser.pop_front();
    }
    return FALSE;
  }
  return TakeBackPress(event);
}

WindowKeys& HookWindow(int window) {
  auto [it, added] = Windows.try_emplace(window);
  Control* control = FindControl(window);
  if (added && control && control->kind == ControlKind::Window) {
    g_signal_connect(control->widget, "focus", G_CALLBACK(OnWindowFocus), nullptr);
    g_signal_connect_after(control->widget, "set-focus", G_CALLBACK(OnSetFocus), nullptr);
    g_signal_connect(control->widget, "key-press-event", G_CALLBACK(OnWindowKey), nullptr);
    g_signal_connect(control->widget, "key-release-event", G_CALLBACK(OnWindowKeyRelease), nullptr);
  }
  return it->second;
}

// The focusable links of the same list as this one, top to bottom.
std::vector<Control*> ListOf(const Control& link) {
  std::vector<Control*> list;
  for (auto& [window, keys] : Windows)
    for (int number : keys.order) {
      Control* other = FindControl(number);
      if (other && other->kind == ControlKind::Link && other->parent == link.parent && CanTakeFocus(other))
        list.push_back(other);
    }
  std::stable_sort(list.begin(), list.end(), [](const Control* a, const Control* b) { return a->y < b->y; });
  return list;
}

// Page Up and Page Down move by what the area shows: to the farthest link
// still within one visible height, or the next one when none is.
Control* PageFrom(const Control& link, const std::vector<Control*>& list, bool down) {
  if (!link.parent || !GTK_IS_SCROLLABLE(link.parent)) return nullptr;
  const double page = gtk_adjustment_get_page_size(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(link.parent)));
  Control* within = nullptr;   // the farthest one a page away at most
  Control* beyond = nullptr;   // else the nearest one farther off
  int withinDistance = 0, beyondDistance = 0;
  for (Control* other : list) {
    const int distance = down ? other->y - link.y : link.y - other->y;
    if (distance <= 0) continue;
    if (distance <= page) {
      if (!within || distance > withinDistance) within = other, withinDistance = distance;
    } else if (!beyond || distance < beyondDistance) {
      beyond = other, beyondDistance = distance;
    }
  }
  return within ? within : beyond;
}

}  // namespace

gboolean LinkKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer numberAsPointer) {
  Control* link = FindControl(GPOINTER_TO_INT(numberAsPointer));
  if (!link || link->widget != widget) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter:
    case GDK_KEY_space: case GDK_KEY_KP_Space:
      if (event->state & gtk_accelerator_get_default_mod_mask()) return FALSE;
      QueueEvent(EventControl, link->number);
      return TRUE;
    default:
      break;
  }
  GtkDirectionType direction;
  switch (event->keyval) {
    case GDK_KEY_Up: case GDK_KEY_KP_Up: direction = GTK_DIR_UP; break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: direction = GTK_DIR_DOWN; break;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: direction = GTK_DIR_LEFT; break;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: direction = GTK_DIR_RIGHT; break;
    default: {
      // The list keys; a link outside a scroll area has no list to walk.
      const bool home = event->keyval == GDK_KEY_Home || event->keyval == GDK_KEY_KP_Home;
      const bool end = event->keyval == GDK_KEY_End || event->keyval == GDK_KEY_KP_End;
      const bool pageUp = event->keyval == GDK_KEY_Page_Up || event->keyval == GDK_KEY_KP_Page_Up;
      const bool pageDown = event->keyval == GDK_KEY_Page_Down || event->keyval == GDK_KEY_KP_Page_Down;
      if (!(home || end || pageUp || pageDown) || (event->state & gtk_accelerator_get_default_mod_mask()))
        return FALSE;
      if (!link->parent || !GTK_IS_SCROLLABLE(link->parent)) return FALSE;
      const std::vector<Control*> list = ListOf(*link);
      if (list.empty()) return TRUE;
      Control* target = home ? list.front() : end ? list.back() : PageFrom(*link, list, pageDown);
      if (target && target != link) gtk_widget_grab_focus(target->widget);
      return TRUE;
    }
  }
  if (event->state & gtk_accelerator_get_default_mod_mask()) return FALSE;
  // The arrows stay with the links, also where none lies that way: the
  // strip behind them must not scroll the focused one out of sight.
  gtk_widget_child_focus(gtk_widget_get_toplevel(widget), direction);
  return TRUE;
}

void SetTabOrder(int window, const std::vector<int>& controls) {
  WindowKeys& keys = HookWindow(window);
  keys.order = controls;
  for (int number : controls) {
    Control* control = FindControl(number);
    if (!control || !control->widget) continue;
    gtk_widget_set_can_focus(control->widget, TRUE);
    if (control->kind == ControlKind::Link) {
      g_signal_handlers_disconnect_by_func(control->widget, reinterpret_cast<gpointer>(LinkKeyPress),
                                           GINT_TO_POINTER(number));
      g_signal_connect(control->widget, "key-press-event", G_CALLBACK(LinkKeyPress), GINT_TO_POINTER(number));
    }
  }
}

void BindKey(int window, const std::string& key, int control, bool holdsTyping) {
  guint keyval = 0;
  GdkModifierType modifiers = GdkModifierType(0);
  gtk_accelerator_parse(key.c_str(), &keyval, &modifiers);
  if (keyval == 0) return;
  HookWindow(window).bindings.push_back({gdk_keyval_to_lower(keyval), modifiers, control, holdsTyping});
}

void ReleaseTyping(int window) { ReleaseHeld(window); }

void KeyboardRelease() {
  for (auto& [number, keys] : Windows)
    if (keys.holdTimer) g_source_remove(keys.holdTimer);
  Windows.clear();
}
