// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded browser on WebKitGTK: its settings, the turning of core
// addresses into the browser's, and navigations.
#include "platform/web/WebView.h"

#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "platform/gui/GuiInternal.h"
#include "platform/system/Process.h"
#include "platform/system/Text.h"
#include "platform/web/WebViewActions.h"
#include "platform/web/WebViewInternal.h"
#include "platform/web/WebViewPlayback.h"
#include "platform/web/WebViewStreamActions.h"

namespace {

// Tells a load of the document shown from the one before (see below).
constexpr std::string_view AgainQuery = "?again";

// The one place the browser's behaviour is chosen. Flags left at WebKit's
// defaults are not listed.
WebKitSettings* MakeWebViewSettings() {
  WebKitSettings* settings = webkit_settings_new();
  // Pages without a declared charset are in the Cyrillic code page, as on
  // the desktop the pages and the player page were written for.
  webkit_settings_set_default_charset(settings, "windows-1251");
  // Pinned off although that is the default: no page may read local files,
  // nor anything of other origins, through scripts.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  return settings;
}

// Ephemeral: the program keeps nothing between runs beyond its own files.
// One context for every view, with the program's local pages served in it.
WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* c = webkit_web_context_new_ephemeral();
    // One page at a time, never gone back to: the engine's page cache would
    // keep every channel left behind, player and all, for an evening.
    webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    ServeLocalPages(c);
    return c;
  }();
  return context;
}

// Local pages are reached only through the program's own scheme, whose
// every load is checked; a page's own links to them are relative and stay
// in that scheme. A file: address, which the browser would load unchecked,
// is refused outright.
gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer) {
  if (DecideStreamAction(view, decision, type)) return TRUE;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (HandleActionNavigation(uri, webkit_web_view_get_uri(view))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (uri && g_ascii_strncasecmp(uri, "file:", 5) == 0) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The user chose the channel, so the program's own player page may start
  // a radio's sound by itself; the engine lets only silent media do so, and
  // every page of the web keeps that rule.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsLocalPageUri(uri)) {
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    webkit_policy_decision_use_with_policies(decision, policies);
    g_object_unref(policies);
    return TRUE;
  }
  return FALSE;
}

WebKitWebView* ViewOf(int number) {
  Control* control = FindControl(number);
  if (!control || control->kind != ControlKind::WebView) return nullptr;
  return WEBKIT_WEB_VIEW(control->widget);
}

const std::string& NativeDirectory(LocalDirectory directory) {
  return directory == LocalDirectory::Program ? NativeProgramDirectory() : NativeWorkingDirectory();
}

}  // namespace

std::string LocalPageUri(const std::string& nativeDirectory, const std::string& fileName,
                         const std::string& fragment) {
  std::string path = nativeDirectory + Cp1251ToUtf8(fileName);
  // One slash starts the path, however many the directory brings (none
  // where the system could not tell the directory).
  const size_t first = path.find_first_not_of('/');
  path.replace(0, first == std::string::npos ? path.size() : first, "/");
  std::string uri = LocalUriOfPath(path);
  if (!fragment.empty()) uri.append("#").append(fragment);
  return uri;
}

void CreateWebView(int number, int x, int y, int width, int height, LocalDirectory directory,
                   const std::string& fileName) {
  WebKitSettings* settings = MakeWebViewSettings();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                            "web-context", SharedContext(), nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);

  Control& control = AddControl(number, ControlKind::WebView, x, y, width, height);
  control.widget = view;
  control.text = fileName;
  TagWidget(view, number);
  PlaceInParent(control);
  WatchFullscreen(view);
  WatchProcess(view);
  WatchPlayback(view);
  WatchStreamActions(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           LocalPageUri(NativeDirectory(directory), fileName).c_str());
}

std::string WebViewNavigationUri(const std::string& shown, const std::string& wanted) {
  const size_t hash = wanted.find('#');
  if (hash == std::string::npos || !IsLocalPageUri(wanted.c_str())) return wanted;
  auto document = [](const std::string& u) { return u.substr(0, u.find('#')); };
  if (document(shown) != document(wanted)) return wanted;
  // The local scheme serves a file whatever the query says, so a query is
  // free to tell two loads of one document apart; they alternate.
  const size_t query = wanted.find('?');
  if (query < hash) return wanted.substr(0, query) + wanted.substr(hash);
  return wanted.substr(0, hash) + std::string(AgainQuery) + wanted.substr(hash);
}

void ShowLocalPage(int number, LocalDirectory directory, const std::string& fileName,
                   const std::string& fragment) {
  WebKitWebView* view = ViewOf(number);
  if (!view) return;
  FindControl(number)->text = fileName;
  RenewGrownProcess(GTK_WIDGET(view));
  const char* shown = webkit_web_view_get_uri(view);
  const std::string uri = LocalPageUri(NativeDirectory(directory), fileName, fragment);
  webkit_web_view_load_uri(view, WebViewNavigationUri(shown ? shown : "", uri).c_str());
}

void ShowWebViewPage(int number, const std::string& markup) {
  WebKitWebView* view = ViewOf(number);
  if (!view) return;
  FindControl(number)->text.clear();
  const std::string page = "<!DOCTYPE html><meta charset=\"utf-8\"><body style=\"margin:0\">" +
                           Cp1251ToUtf8(markup);
  webkit_web_view_load_html(view, page.c_str(), "about:blank");
}

void EnableStreamingMedia() {
  // WebKit keeps GStreamer's adaptive-streaming demuxers switched off unless
  // told otherwise, and nearly every live channel streams in HLS.
  setenv("WEBKIT_GST_ENABLE_HLS_SUPPORT", "1", 0);
  setenv("WEBKIT_GST_ENABLE_DASH_SUPPORT", "1", 0);
}

void WebViewsRelease() { FullscreenRelease(); }
