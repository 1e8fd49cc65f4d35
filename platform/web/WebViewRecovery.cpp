// SPDX-License-Identifier: GPL-3.0-or-later
// A browser whose page process hangs or dies comes back by itself.
//
// The media engine can deadlock the page process: GStreamer's HLS demuxer,
// fed segments that fail, waits for the process's main thread while that
// waits for the demuxer. The page then never says a word, and no later
// channel shows until the program restarts. So while one of the program's
// own pages is shown, the process is asked a trivial question now and then,
// and when no answer comes the process is ended. (WebKit's own
// responsiveness check only runs when the user does something.) A process
// that only waits on the network (a frame's synchronous request to a slow
// server blocks it just the same) is given longer where the engine tells:
// while one of the page's documents is still loading. A process that ended (so, or by crashing) is replaced
// by loading the page again, with "stalled=1" added to its fragment so that
// the page can hold back what brought the process down (the player page
// shows its dead-stream notice with a retry button instead of starting the
// videos). Whatever happens meanwhile, the page comes back, unless the user
// has gone elsewhere.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/system/Process.h"
#include "platform/web/WebViewInternal.h"

namespace {

// The question is cheap enough to ask every few seconds while a video
// plays; a process that leaves it unanswered this long has hung (a script
// of our own pages never runs that long).
constexpr guint PingSeconds = 3;
constexpr gint64 HangMicroseconds = 6 * G_USEC_PER_SEC;
// A page waiting on loads under way is hung only after this long: far
// beyond a slow server's answer, yet a process stuck with a load the engine
// never saw end still comes back.
constexpr gint64 NetworkWaitMicroseconds = 30 * G_USEC_PER_SEC;
// A page that keeps bringing its process down is reloaded at most this
// often, not in a tight loop; a user's own navigation meanwhile goes ahead.
constexpr gint64 ReloadGapMicroseconds = 20 * G_USEC_PER_SEC;
constexpr const char* StalledMark = "stalled=1";
// The engine's page process grows with every video page it has shown (its
// media pipelines leave memory behind that no memory pressure gets back),
// by a megabyte or two a channel. A process is measured as the program
// navigates: its level is the largest of its first few sizes, and once it
// has grown a tenth (at least the minimum) past that, it is ended just
// before the next navigation, which starts a fresh one. The user sees one
// channel switch take a process start longer, and an evening stays within
// bounds.
constexpr int LevelSizes = 5;
constexpr long MinGrowthKiB = 32 * 1024;
// The command name of the engine's page processes, as the system cuts it.
constexpr const char* PageProcessName = "WebKitWebProces";
constexpr const char* RecoveryKey = "zirta-recovery";

struct Recovery {
  WebKitWebView* view = nullptr;
  guint ping = 0;
  GCancellable* cancellable = nullptr;
  gint64 askedAt = 0;  // when the unanswered question went out, or 0
  gint64 reloadedAt = 0;
  guint reload = 0;    // a reload waiting for the gap to pass
  std::string lost;    // the page it is for
  std::string shown;   // the local page committed last, or empty
  std::unordered_set<WebKitWebResource*> loading;  // documents still loading
  long levelKiB = 0;   // the page process's level, once sized LevelSizes times
  int sized = 0;
  bool renewing = false;  // the process is being ended on purpose
};

bool IsLocalPage(WebKitWebView* view) { return IsLocalPageUri(webkit_web_view_get_uri(view)); }

void Answered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  // Cancelled: the view and its record are gone.
  if (!cancelled) static_cast<Recovery*>(data)->askedAt = 0;
}

gboolean Ping(gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  if (!IsLocalPage(recovery->view)) {
    recovery->askedAt = 0;
    return G_SOURCE_CONTINUE;
  }
  const gint64 now = g_get_monotonic_time();
  if (recovery->askedAt == 0) {
    recovery->askedAt = now;
    webkit_web_view_evaluate_javascript(recovery->view, "0", -1, nullptr, nullptr, recovery->cancellable,
                                        Answered, recovery);
  } else if (now - recovery->askedAt >= HangMicroseconds &&
             (recovery->loading.empty() || now - recovery->askedAt >= NetworkWaitMicroseconds)) {
    recovery->askedAt = 0;
    webkit_web_view_terminate_web_process(recovery->view);
  }
  return G_SOURCE_CONTINUE;
}

std::string WithStalledMark(const std::string& uri) {
  if (uri.find(StalledMark) != std::string::npos) return uri;
  const size_t hash = uri.find('#');
  if (hash == std::string::npos) return uri + "#" + StalledMark;
  return uri + (hash + 1 == uri.size() ? "" : "&") + StalledMark;
}

gboolean Reload(gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  recovery->reload = 0;
  // Not when the user went elsewhere meanwhile: that page loads as asked.
  // A view whose process is gone may show no address at all: that is the
  // lost page still.
  const char* shown = webkit_web_view_get_uri(recovery->view);
  const std::string again = WithStalledMark(recovery->lost);
  if (shown && *shown && recovery->lost != shown && again != shown) return G_SOURCE_REMOVE;
  recovery->reloadedAt = g_get_monotonic_time();
  webkit_web_view_load_uri(recovery->view, again.c_str());
  return G_SOURCE_REMOVE;
}

void OnProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  recovery->askedAt = 0;
  recovery->levelKiB = 0;
  recovery->sized = 0;
  recovery->loading.clear();
  // Ended to be renewed: the navigation that follows starts the new one.
  if (recovery->renewing) {
    recovery->renewing = false;
    return;
  }
  if (recovery->reload) return;
  // A process that goes while a page loads may leave the view with no
  // address: the page committed last is the one to bring back.
  const char* uri = webkit_web_view_get_uri(view);
  const std::string lost = uri && *uri ? uri : recovery->shown;
  if (!IsLocalPageUri(lost.c_str())) return;
  recovery->lost = lost;
  const gint64 wait = recovery->reloadedAt == 0
                          ? 0
                          : ReloadGapMicroseconds - (g_get_monotonic_time() - recovery->reloadedAt);
  if (wait <= 0)
    Reload(recovery);
  else
    recovery->reload = g_timeout_add(static_cast<guint>(wait / 1000), Reload, recovery);
}

Recovery* RecoveryOf(gpointer view) { return static_cast<Recovery*>(g_object_get_data(G_OBJECT(view), RecoveryKey)); }

void OnResourceFinished(WebKitWebResource* resource, gpointer view) {
  if (Recovery* recovery = RecoveryOf(view)) recovery->loading.erase(resource);
}

// Ends with the view: a resource that outlives it tells nobody.
// Only documents count, the page's frames among them: a frame whose script
// asks its server synchronously keeps loading until the answer comes. The
// media engine's loads do not count: a process it deadlocked may never be
// heard to end them.
void OnResourceStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request, gpointer) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
  if (!accept || strncmp(accept, "text/html", 9) != 0) return;
  if (Recovery* recovery = RecoveryOf(view)) recovery->loading.insert(resource);
  g_signal_connect_object(resource, "finished", G_CALLBACK(OnResourceFinished), view, GConnectFlags(0));
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  Recovery* recovery = RecoveryOf(view);
  if (!recovery) return;
  // A new document: what the one before had under way is no longer waited on.
  if (event == WEBKIT_LOAD_STARTED) recovery->loading.clear();
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    recovery->shown = IsLocalPageUri(uri) ? uri : "";
  }
}

void ForgetRecovery(gpointer data, GClosure*) {
  auto* recovery = static_cast<Recovery*>(data);
  if (recovery->ping) g_source_remove(recovery->ping);
  if (recovery->reload) g_source_remove(recovery->reload);
  g_cancellable_cancel(recovery->cancellable);
  g_object_unref(recovery->cancellable);
  delete recovery;
}

}  // namespace

void WatchProcess(GtkWidget* view) {
  auto* recovery = new Recovery;
  recovery->view = WEBKIT_WEB_VIEW(view);
  recovery->cancellable = g_cancellable_new();
  recovery->ping = g_timeout_add_seconds(PingSeconds, Ping, recovery);
  g_object_set_data(G_OBJECT(view), RecoveryKey, recovery);
  // The recovery record lives as long as this connection, that is, the view.
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(OnProcessGone), recovery,
                        ForgetRecovery, GConnectFlags(0));
  g_signal_connect(view, "resource-load-started", G_CALLBACK(OnResourceStarted), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
}

void RenewGrownProcess(GtkWidget* view) {
  Recovery* recovery = RecoveryOf(view);
  if (!recovery || recovery->renewing) return;
  const long size = ChildrenResidentKiB(PageProcessName);
  if (size <= 0) return;
  if (recovery->sized < LevelSizes) {
    recovery->levelKiB = std::max(recovery->levelKiB, size);
    ++recovery->sized;
    return;
  }
  if (size - recovery->levelKiB <= std::max(recovery->levelKiB / 10, MinGrowthKiB)) return;
  // Not under a video that fills the screen: the way back from it is the
  // page's to tell.
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(view));
  if (window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN)) return;
  recovery->renewing = true;
  webkit_web_view_terminate_web_process(recovery->view);
}
