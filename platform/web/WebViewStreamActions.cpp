// SPDX-License-Identifier: GPL-3.0-or-later
// "Открыть в своём плеере" and "Копировать адрес потока". The player page
// cannot call the program (its policy lets no script send anything), so the
// player script's buttons navigate to an action address that is never
// loaded. Whatever asks, the address is checked here again: http, https or
// RTMP, a host, no user information, nothing an address cannot hold. What a
// page says is believed only from the program's own player page, on the
// user's gesture, and with the key the program handed to the player
// script alone: a value in that script, never in the document, where a
// style rule of the channel's markup could read it out (markup runs no
// script to reach it). The stream is opened through GIO's default
// application for its type, never a shell.
#include "platform/web/WebViewStreamActions.h"

#include <cstring>
#include <map>
#include <string>

#include "platform/web/WebViewInternal.h"

namespace {

constexpr const char* World = "zirta-streams";
constexpr const char* ActionScheme = "zirta-stream:";
constexpr size_t LongestAddress = 8192;
constexpr const char* PlayerPageName = "/TV.htm";

enum class StreamAction { Open, Copy };

// The stream the page plays, or the one its notice names once the video has
// gone. Run in the program's own world.
constexpr const char* StreamScript = R"JS(
(() => {
  for (const media of document.querySelectorAll('video, audio')) {
    const address = media.currentSrc || media.getAttribute('src') || '';
    if (address) return address;
  }
  const notice = document.querySelector('[data-zirta-stream]');
  return notice ? notice.getAttribute('data-zirta-stream') : '';
})()
)JS";

struct ViewActions {
  std::string key;  // the key of the player page shown, empty for any other
  GSimpleAction* open = nullptr;
  GSimpleAction* copy = nullptr;
};
std::map<WebKitWebView*, ViewActions> Views;

bool IsPlayerPage(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!IsLocalPageUri(uri)) return false;
  std::string document(uri);
  document = document.substr(0, document.find_first_of("?#"));
  const size_t length = std::strlen(PlayerPageName);
  return document.size() > length && document.compare(document.size() - length, length, PlayerPageName) == 0;
}

// The address as the user's player gets it, or empty.
std::string CheckedStream(const std::string& text) {
  if (text.empty() || text.size() > LongestAddress) return std::string();
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7F) return std::string();
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::string();
  std::string checked;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool known = false;
  for (const char* s : {"http", "https", "rtmp", "rtmps", "rtmpe", "rtmpt"})
    known = known || (scheme && g_ascii_strcasecmp(scheme, s) == 0);
  if (known && host && *host && !g_uri_get_userinfo(uri)) {
    char* whole = g_uri_to_string(uri);
    checked = whole ? whole : "";
    g_free(whole);
  }
  g_uri_unref(uri);
  return checked;
}

// What the desktop's default player is looked up by.
std::string ContentTypeOf(const std::string& address) {
  if (g_ascii_strncasecmp(address.c_str(), "rtmp", 4) == 0) return "x-scheme-handler/rtmp";
  std::string path = address.substr(0, address.find_first_of("?#"));
  const size_t dot = path.rfind('.');
  const std::string extension =
      dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : path.substr(dot + 1);
  static const std::pair<const char*, const char*> Types[] = {
      {"m3u8", "application/vnd.apple.mpegurl"}, {"m3u", "audio/x-mpegurl"},
      {"pls", "audio/x-scpls"},                  {"mpd", "application/dash+xml"},
      {"mp4", "video/mp4"},                      {"m4v", "video/mp4"},
      {"webm", "video/webm"},                    {"flv", "video/x-flv"},
      {"mov", "video/quicktime"},                {"ts", "video/mp2t"},
      {"mp3", "audio/mpeg"},                     {"aac", "audio/aac"},
      {"ogg", "audio/ogg"},                      {"opus", "audio/ogg"},
      {"m4a", "audio/mp4"},                      {"flac", "audio/flac"},
  };
  for (const auto& [name, type] : Types)
    if (g_ascii_strcasecmp(extension.c_str(), name) == 0) return type;
  // A live server's address often names no file: most of them serve HLS.
  return "application/vnd.apple.mpegurl";
}

void ShowNoPlayer(GtkWidget* view) {
  GtkWidget* window = gtk_widget_get_toplevel(view);
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
      GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE, "%s",
      "Нет программы, которая открывает этот поток.");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      "Установите видеоплеер (например, VLC или mpv) или скопируйте адрес потока "
      "и откройте его в своём плеере.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Свой плеер");
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void OpenInOwnPlayer(GtkWidget* view, const std::string& address) {
  const std::string type = ContentTypeOf(address);
  GAppInfo* app = g_str_has_prefix(type.c_str(), "x-scheme-handler/")
                      ? g_app_info_get_default_for_uri_scheme(type.c_str() + 17)
                      : g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (!app) {
    ShowNoPlayer(view);
    return;
  }
  GList uris = {const_cast<char*>(address.c_str()), nullptr, nullptr};
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(view));
  const gboolean launched = g_app_info_launch_uris(app, &uris, G_APP_LAUNCH_CONTEXT(context), nullptr);
  g_object_unref(context);
  g_object_unref(app);
  if (!launched) ShowNoPlayer(view);
}

void Act(GtkWidget* view, StreamAction action, const std::string& text) {
  const std::string address = CheckedStream(text);
  if (address.empty()) return;
  if (action == StreamAction::Open) {
    OpenInOwnPlayer(view, address);
  } else {
    GtkClipboard* clipboard = gtk_widget_get_clipboard(view, GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, address.c_str(), -1);
    // Kept for the desktop after the program has ended, where it can.
    gtk_clipboard_store(clipboard);
  }
}

void OnStreamAsked(GObject* source, GAsyncResult* result, gpointer actionNumber) {
  auto* view = WEBKIT_WEB_VIEW(source);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
  if (!value) return;
  if (jsc_value_is_string(value) && Views.count(view) && IsPlayerPage(view)) {
    char* text = jsc_value_to_string(value);
    Act(GTK_WIDGET(view), static_cast<StreamAction>(GPOINTER_TO_INT(actionNumber)), text ? text : "");
    g_free(text);
  }
  g_object_unref(value);
}

void ActOnPageStream(GtkWidget* view, StreamAction action) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), StreamScript, -1, World, nullptr, nullptr, OnStreamAsked,
                                      GINT_TO_POINTER(static_cast<int>(action)));
}

gboolean OnWindowKey(GtkWidget*, GdkEventKey* event, gpointer view) {
  if (!Views.count(WEBKIT_WEB_VIEW(view)) || !IsPlayerPage(WEBKIT_WEB_VIEW(view))) return FALSE;
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_F9 && mods == 0) {
    ActOnPageStream(GTK_WIDGET(view), StreamAction::Open);
    return TRUE;
  }
  // By the key's place, so a Cyrillic layout ("С") copies as well.
  guint latin = 0;
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(event->window)),
                                      event->hardware_keycode, GdkModifierType(0), 0, &latin, nullptr,
                                      nullptr, nullptr);
  if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && (latin == GDK_KEY_c || latin == GDK_KEY_C)) {
    ActOnPageStream(GTK_WIDGET(view), StreamAction::Copy);
    return TRUE;
  }
  return FALSE;
}

void OnMenuAction(GSimpleAction* action, GVariant* parameter, gpointer view) {
  if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) return;
  auto it = Views.find(WEBKIT_WEB_VIEW(view));
  if (it == Views.end() || !IsPlayerPage(WEBKIT_WEB_VIEW(view))) return;
  Act(GTK_WIDGET(view), action == it->second.open ? StreamAction::Open : StreamAction::Copy,
      g_variant_get_string(parameter, nullptr));
}

// On the player page's video or audio: its address, when it passes.
gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer) {
  auto it = Views.find(view);
  if (it == Views.end() || !IsPlayerPage(view) || !webkit_hit_test_result_context_is_media(hit)) return FALSE;
  const char* media = webkit_hit_test_result_get_media_uri(hit);
  const std::string address = CheckedStream(media ? media : "");
  if (address.empty()) return FALSE;
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (auto [action, label] : {std::pair{it->second.open, "Открыть в своём плеере"},
                               std::pair{it->second.copy, "Копировать адрес потока"}})
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                         G_ACTION(action), label, g_variant_new_string(address.c_str())));
  return FALSE;
}

// Each player page gets a key of its own once loaded; a page that replaces
// it makes the key worthless.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  auto it = Views.find(view);
  if (it == Views.end()) return;
  if (event == WEBKIT_LOAD_COMMITTED) it->second.key.clear();
  if (event != WEBKIT_LOAD_FINISHED || !IsPlayerPage(view)) return;
  char* key = g_uuid_string_random();
  it->second.key = key;
  g_free(key);
  // In the page's own world, where the player script waits for it; an
  // element of the markup named like it is no function.
  const std::string script =
      "typeof window.zirtaTakeKey === 'function' && window.zirtaTakeKey('" + it->second.key + "')";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void OnViewGone(GtkWidget* widget, gpointer) {
  auto it = Views.find(WEBKIT_WEB_VIEW(widget));
  if (it == Views.end()) return;
  g_object_unref(it->second.open);
  g_object_unref(it->second.copy);
  Views.erase(it);
}

}  // namespace

void WatchStreamActions(GtkWidget* view) {
  auto* webView = WEBKIT_WEB_VIEW(view);
  ViewActions& actions = Views[webView];
  actions.open = g_simple_action_new("zirta-open-stream", G_VARIANT_TYPE_STRING);
  actions.copy = g_simple_action_new("zirta-copy-stream", G_VARIANT_TYPE_STRING);
  for (GSimpleAction* action : {actions.open, actions.copy})
    g_signal_connect(action, "activate", G_CALLBACK(OnMenuAction), view);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(OnViewGone), nullptr);
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(window))
    g_signal_connect_object(window, "key-press-event", G_CALLBACK(OnWindowKey), view, GConnectFlags(0));
}

bool DecideStreamAction(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* navigation =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  if (!uri || g_ascii_strncasecmp(uri, ActionScheme, std::strlen(ActionScheme)) != 0) return false;
  webkit_policy_decision_ignore(decision);
  auto it = Views.find(view);
  if (it == Views.end() || it->second.key.empty() || !IsPlayerPage(view) ||
      !webkit_navigation_action_is_user_gesture(navigation))
    return true;
  const std::string rest(uri + std::strlen(ActionScheme));
  const size_t mark = rest.find('?');
  if (mark == std::string::npos || rest.size() > 4 * LongestAddress) return true;
  const std::string verb = rest.substr(0, mark);
  if (verb != "open" && verb != "copy") return true;
  GHashTable* params = g_uri_parse_params(rest.c_str() + mark + 1, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return true;
  const char* key = static_cast<const char*>(g_hash_table_lookup(params, "k"));
  const char* address = static_cast<const char*>(g_hash_table_lookup(params, "u"));
  if (key && address && it->second.key == key)
    Act(GTK_WIDGET(view), verb == "open" ? StreamAction::Open : StreamAction::Copy, address);
  g_hash_table_unref(params);
  return true;
}
