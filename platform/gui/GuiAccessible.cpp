// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers see of the window: every control with a role and a
// name over ATK (and AT-SPI through GTK's bridge). Links and pictures are
// drawn by the program, so the toolkit knows nothing of them by itself: a
// link is a widget type of our own whose accessible is a link with a click
// action and its text; a picture view is an image named by the program.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gui/Gui.h"
#include "platform/gui/GuiAccess.h"
#include "platform/gui/GuiInternal.h"
#include "platform/system/Text.h"

namespace {

struct Description {
  std::string name;            // UTF-8; empty: the control's own text
  bool named = false;
  bool live = false;           // a label whose changes are announced
  bool decoration = false;
  int namedAfter = -1;         // the link a picture is named after
};

std::map<int, Description> Descriptions;

Control* ControlOfAccessible(gpointer accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  Control* control = widget ? ControlOfWidget(widget) : nullptr;
  return control && control->widget == widget ? control : nullptr;
}

std::string TextOf(const Control& control) { return Cp1251ToUtf8(control.text); }

bool IsLive(int number) {
  auto it = Descriptions.find(number);
  return it != Descriptions.end() && it->second.live;
}

// ---- the link's accessible: a click action and its text -------------------

gpointer LinkAccessibleParent = nullptr;

gint ActionCount(AtkAction* action) {
  Control* control = ControlOfAccessible(action);
  // A label's clicks do nothing, so it offers none.
  return control && !IsLive(control->number) && !control->disabled ? 1 : 0;
}

gboolean DoAction(AtkAction* action, gint index) {
  Control* control = ControlOfAccessible(action);
  if (index != 0 || !control || IsLive(control->number) || control->disabled) return FALSE;
  QueueEvent(EventControl, control->number);
  return TRUE;
}

const gchar* ActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }

void ActionInterfaceInit(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->get_n_actions = ActionCount;
  action->do_action = DoAction;
  action->get_name = ActionName;
}

glong CharacterCount(const std::string& utf8) { return g_utf8_strlen(utf8.c_str(), -1); }

// Characters start to end (-1: to the end) of the link's text.
gchar* TextBetween(AtkText* text, gint start, gint end) {
  Control* control = ControlOfAccessible(text);
  const std::string utf8 = control ? TextOf(*control) : std::string();
  const glong count = CharacterCount(utf8);
  if (end < 0 || end > count) end = static_cast<gint>(count);
  if (start < 0) start = 0;
  if (start >= end) return g_strdup("");
  const char* from = g_utf8_offset_to_pointer(utf8.c_str(), start);
  const char* to = g_utf8_offset_to_pointer(utf8.c_str(), end);
  return g_strndup(from, to - from);
}

gint TextLength(AtkText* text) {
  Control* control = ControlOfAccessible(text);
  return control ? static_cast<gint>(CharacterCount(TextOf(*control))) : 0;
}

gunichar CharacterAt(AtkText* text, gint offset) {
  Control* control = ControlOfAccessible(text);
  const std::string utf8 = control ? TextOf(*control) : std::string();
  if (offset < 0 || offset >= CharacterCount(utf8)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(utf8.c_str(), offset));
}

gint NoCaret(AtkText*) { return -1; }

void TextInterfaceInit(gpointer iface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = TextBetween;
  text->get_character_count = TextLength;
  text->get_character_at_offset = CharacterAt;
  text->get_caret_offset = NoCaret;
}

// A live label carries the attributes that ARIA's live regions map to, so
// screen readers speak its changes although the focus is elsewhere.
AtkAttributeSet* LinkAttributes(AtkObject* accessible) {
  auto* parent = static_cast<AtkObjectClass*>(LinkAccessibleParent);
  AtkAttributeSet* attributes = parent->get_attributes ? parent->get_attributes(accessible) : nullptr;
  Control* control = ControlOfAccessible(accessible);
  if (!control || !IsLive(control->number)) return attributes;
  for (auto [name, value] : {std::pair{"live", "polite"}, std::pair{"container-live", "polite"},
                             std::pair{"atomic", "true"}, std::pair{"container-atomic", "true"}}) {
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup(name);
    attribute->value = g_strdup(value);
    attributes = g_slist_append(attributes, attribute);
  }
  return attributes;
}

void LinkAccessibleClassInit(gpointer klass, gpointer) {
  LinkAccessibleParent = g_type_class_peek_parent(klass);
  static_cast<AtkObjectClass*>(klass)->get_attributes = LinkAttributes;
}

GType LinkAccessibleType() {
  static const GType type = [] {
    GTypeQuery query;
    g_type_query(GTK_TYPE_WIDGET_ACCESSIBLE, &query);
    const GType t = g_type_register_static_simple(GTK_TYPE_WIDGET_ACCESSIBLE, "ZirtaLinkAccessible",
                                                  query.class_size, LinkAccessibleClassInit,
                                                  query.instance_size, nullptr, GTypeFlags(0));
    const GInterfaceInfo action{ActionInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
    const GInterfaceInfo text{TextInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_TEXT, &text);
    return t;
  }();
  return type;
}

void LinkClassInit(gpointer klass, gpointer) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), LinkAccessibleType());
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_LINK);
}

GType LinkType() {
  static const GType type = [] {
    GTypeQuery query;
    g_type_query(GTK_TYPE_DRAWING_AREA, &query);
    return g_type_register_static_simple(GTK_TYPE_DRAWING_AREA, "ZirtaLink", query.class_size, LinkClassInit,
                                         query.instance_size, nullptr, GTypeFlags(0));
  }();
  return type;
}

// ---- names and roles ------------------------------------------------------

AtkObject* AccessibleOf(const Control& control) {
  return control.widget ? gtk_widget_get_accessible(control.widget) : nullptr;
}

// The name a control is read out by: the program's, else for a picture
// the text of its link, else its own text.
std::string NameOf(const Control& control) {
  auto it = Descriptions.find(control.number);
  if (it != Descriptions.end()) {
    if (it->second.named) return it->second.name;
    if (it->second.namedAfter >= 0) {
      Control* link = FindControl(it->second.namedAfter);
      return link ? TextOf(*link) : std::string();
    }
  }
  return TextOf(control);
}

void Rename(Control& control) {
  AtkObject* accessible = AccessibleOf(control);
  if (!accessible) return;
  if (control.kind == ControlKind::Window) return;  // the title is its name
  const std::string name = NameOf(control);
  const char* now = atk_object_get_name(accessible);
  if (!now || name != now) atk_object_set_name(accessible, name.c_str());
  // A scroll area is also known by its inner area, which takes the focus.
  if (control.kind == ControlKind::ScrollArea && control.inner && control.inner != control.widget)
    atk_object_set_name(gtk_widget_get_accessible(control.inner), name.c_str());
}

void SetRole(Control& control) {
  AtkObject* accessible = AccessibleOf(control);
  if (!accessible) return;
  auto it = Descriptions.find(control.number);
  const Description none;
  const Description& description = it == Descriptions.end() ? none : it->second;
  if (control.kind == ControlKind::Window && control.inner) {
    // The area the window's controls lie in means nothing of its own.
    atk_object_set_role(gtk_widget_get_accessible(control.inner), ATK_ROLE_FILLER);
  } else if (description.decoration) {
    atk_object_set_role(accessible, ATK_ROLE_REDUNDANT_OBJECT);
  } else if (control.kind == ControlKind::PictureView) {
    atk_object_set_role(accessible, ATK_ROLE_IMAGE);
  } else if (control.kind == ControlKind::Link) {
    atk_object_set_role(accessible, description.live ? ATK_ROLE_LABEL : ATK_ROLE_LINK);
  }
}

Description& DescriptionOf(int number) { return Descriptions[number]; }

}  // namespace

GtkWidget* NewLinkWidget() { return GTK_WIDGET(g_object_new(LinkType(), nullptr)); }

void DescribeControl(Control& control) {
  SetRole(control);
  Rename(control);
}

void DescribeTextChange(Control& control, const std::string& before) {
  Rename(control);
  for (auto& [number, description] : Descriptions)
    if (description.namedAfter == control.number)
      if (Control* picture = FindControl(number)) Rename(*picture);
  AtkObject* accessible = AccessibleOf(control);
  if (control.kind != ControlKind::Link || !accessible || !ATK_IS_TEXT(accessible)) return;
  // The whole text went and a new one came: what screen readers speak for
  // a label that changes.
  const std::string old = Cp1251ToUtf8(before), now = TextOf(control);
  if (old == now) return;
  if (!old.empty())
    g_signal_emit_by_name(accessible, "text-remove", 0, static_cast<gint>(CharacterCount(old)), old.c_str());
  if (!now.empty())
    g_signal_emit_by_name(accessible, "text-insert", 0, static_cast<gint>(CharacterCount(now)), now.c_str());
}

std::vector<int> PicturesNamedAfter(int link) {
  std::vector<int> pictures;
  for (auto& [number, description] : Descriptions)
    if (description.namedAfter == link) pictures.push_back(number);
  return pictures;
}

void SetAccessibleName(int number, const std::string& name) {
  Description& description = DescriptionOf(number);
  description.name = Cp1251ToUtf8(name);
  description.named = true;
  if (Control* control = FindControl(number)) Rename(*control);
}

void NamePictureAfter(int view, int link) {
  DescriptionOf(view).namedAfter = link;
  if (Control* control = FindControl(view)) Rename(*control);
}

void MarkAsLiveText(int link) {
  DescriptionOf(link).live = true;
  if (Control* control = FindControl(link)) SetRole(*control);
}

void MarkAsDecoration(int number) {
  DescriptionOf(number).decoration = true;
  if (Control* control = FindControl(number)) SetRole(*control);
}

void AccessRelease() { Descriptions.clear(); }
