// SPDX-License-Identifier: GPL-3.0-or-later
// Knowing that a video plays. The engine's own "playing audio" flag misses
// the player page's videos, which start muted, so a script of the program's
// own watches the media elements of every page and frame and reports to
// the program whether one of its videos plays, and whether the top page's
// video or sound plays or is paused: the desktop's media controls show
// that and act on it, through the same world.
//
// The script runs in a script world of its own: the pages' scripts see
// neither it nor the handler it reports to, and their made-up events are
// not believed. Even so, what a page reports is only believed while that
// page is shown: everything it said is forgotten when the view commits to
// another page, so the worst a page could do is keep the screensaver off
// while it is on the screen.
#include "platform/web/WebViewPlayback.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <string>

#include "platform/system/MediaControls.h"
#include "platform/system/ScreenSaver.h"
#include "platform/web/WebViewInternal.h"

namespace {

constexpr const char* World = "zirta-playback";
constexpr const char* Handler = "zirtaPlayback";
// Frames whose word is kept per page; a page with more has enough
// playing already.
constexpr size_t MostFrames = 64;
constexpr size_t LongestFrameId = 32;

// Media events do not bubble: they are caught on their way down, before
// any of the page's own listeners (which could stop them) has run. A video
// counts from "playing" until it pauses, ends, is emptied or fails; a
// video taken out of its document pauses first. Each frame says only when
// its own answer changes, under a name of its own.
constexpr const char* WatchScript = R"JS(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zirtaPlayback;
  if (!handler) return;
  const frame = Math.random().toString(36).slice(2, 14);
  const top = window === window.top;
  const playing = new Set();
  const sounding = new Set();
  let said = false;
  let mediaSaid = 'none';
  // Where the top page's media is, for the desktop's position: said with
  // every change of state and after a seek; the desktop counts on from it.
  const where = () => {
    const media = sounding.values().next().value || document.querySelector('video, audio');
    const time = media ? media.currentTime : 0;
    return Number.isFinite(time) && time > 0 ? time : 0;
  };
  const post = (media, seeked) => {
    const message = media === undefined ? { frame, playing: said } : { frame, playing: said, media, time: where() };
    if (seeked) message.seeked = true;
    try { handler.postMessage(message); } catch (e) {}
  };
  const say = () => {
    const now = playing.size > 0;
    if (now === said) return;
    said = now;
    post();
  };
  // The top page's media, video or sound, for the desktop's media controls.
  const sayMedia = () => {
    if (!top) return;
    const now = sounding.size > 0 ? 'playing' : document.querySelector('video, audio') ? 'paused' : 'none';
    if (now === mediaSaid) return;
    mediaSaid = now;
    post(now);
  };
  const onMedia = (event) => {
    if (!event.isTrusted || !(event.target instanceof HTMLMediaElement)) return;
    const set = event.type === 'playing';
    if (set) sounding.add(event.target);
    else sounding.delete(event.target);
    if (event.target instanceof HTMLVideoElement) {
      if (set) playing.add(event.target);
      else playing.delete(event.target);
      say();
    }
    // An element replaced (a dead stream's notice) goes after its events.
    setTimeout(sayMedia, 0);
  };
  for (const type of ['playing', 'pause', 'ended', 'emptied', 'error', 'abort'])
    window.addEventListener(type, onMedia, true);
  window.addEventListener('seeked', (event) => {
    if (top && event.isTrusted && event.target instanceof HTMLMediaElement && mediaSaid !== 'none')
      post(mediaSaid, true);
  }, true);
  window.addEventListener('pagehide', () => { playing.clear(); sounding.clear(); say(); sayMedia(); }, true);
})();
)JS";

// What the desktop's play, pause and stop do to the top page's first video
// or sound. Stop leaves a live channel where it is, paused.
constexpr const char* CommandScript = R"JS(
((command) => {
  const media = document.querySelector('video, audio');
  if (!media) return;
  if (command === 'play' || (command === 'toggle' && media.paused)) {
    const started = media.play();
    if (started && started.catch) started.catch(() => {});
  } else {
    media.pause();
  }
})('%s')
)JS";

// The view whose player page the desktop's controls act on.
WebKitWebView* MediaView = nullptr;

void ActOn(WebKitWebView* view, MediaCommand command) {
  const char* name = command == MediaCommand::Play    ? "play"
                     : command == MediaCommand::Pause ? "pause"
                     : command == MediaCommand::Stop  ? "stop"
                                                      : "toggle";
  char* script = g_strdup_printf(CommandScript, name);
  webkit_web_view_evaluate_javascript(view, script, -1, World, nullptr, nullptr, nullptr, nullptr);
  g_free(script);
}

void ActOnMedia(MediaCommand command) {
  if (MediaView) ActOn(MediaView, command);
}

void MediaGone(WebKitWebView* view) {
  if (view != MediaView) return;
  MediaView = nullptr;
  SetMediaState(MediaState::Gone, nullptr);
}

// The frames of each view's page that said a video plays.
std::map<WebKitWebView*, std::set<std::string>> Playing;

void Settle() {
  bool any = false;
  for (auto& [view, frames] : Playing) any = any || !frames.empty();
  InhibitScreenSaver(any);
}

void Forget(WebKitWebView* view) {
  MediaGone(view);
  auto it = Playing.find(view);
  if (it == Playing.end() || it->second.empty()) return;
  it->second.clear();
  Settle();
}

// {frame: short text, playing: boolean}, and from the top page {media:
// "playing" | "paused" | "none", time: seconds, seeked: true}; anything
// else is ignored.
void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer viewPointer) {
  auto* view = static_cast<WebKitWebView*>(viewPointer);
  auto it = Playing.find(view);
  if (it == Playing.end()) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  JSCValue* frameValue = jsc_value_object_get_property(message, "frame");
  JSCValue* playingValue = jsc_value_object_get_property(message, "playing");
  JSCValue* mediaValue = jsc_value_object_get_property(message, "media");
  if (jsc_value_is_string(mediaValue) && IsLocalPageUri(webkit_web_view_get_uri(view))) {
    char* media = jsc_value_to_string(mediaValue);
    const std::string state = media ? media : "";
    g_free(media);
    if (state == "playing" || (state == "paused" && MediaView == view)) {
      MediaView = view;
      JSCValue* timeValue = jsc_value_object_get_property(message, "time");
      JSCValue* seekedValue = jsc_value_object_get_property(message, "seeked");
      if (jsc_value_is_number(timeValue))
        SetMediaPosition(jsc_value_to_double(timeValue), jsc_value_is_boolean(seekedValue));
      g_object_unref(timeValue);
      g_object_unref(seekedValue);
      SetMediaState(state == "playing" ? MediaState::Playing : MediaState::Paused, ActOnMedia);
    } else if (state == "none") {
      MediaGone(view);
    }
  }
  g_object_unref(mediaValue);
  if (jsc_value_is_string(frameValue) && jsc_value_is_boolean(playingValue)) {
    char* frameText = jsc_value_to_string(frameValue);
    const std::string frame = frameText ? frameText : "";
    g_free(frameText);
    std::set<std::string>& frames = it->second;
    if (!frame.empty() && frame.size() <= LongestFrameId) {
      if (!jsc_value_to_boolean(playingValue))
        frames.erase(frame);
      else if (frames.size() < MostFrames)
        frames.insert(frame);
      Settle();
    }
  }
  g_object_unref(frameValue);
  g_object_unref(playingValue);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Until the new page is committed the old one stays on the screen and
  // may go on playing (the load may yet fail).
  if (event == WEBKIT_LOAD_COMMITTED) Forget(view);
}

void OnProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) { Forget(view); }

void OnViewGone(GtkWidget* widget, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (manager) g_signal_handlers_disconnect_by_data(manager, view);
  Playing.erase(view);
  MediaGone(view);
  Settle();
}

// The keyboard's media keys, while the window has the focus.
gboolean OnWindowKey(GtkWidget*, GdkEventKey* event, gpointer view) {
  if (!IsLocalPageUri(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)))) return FALSE;
  MediaCommand command;
  if (event->keyval == GDK_KEY_AudioPlay)
    command = MediaCommand::PlayPause;
  else if (event->keyval == GDK_KEY_AudioPause)
    command = MediaCommand::Pause;
  else if (event->keyval == GDK_KEY_AudioStop)
    command = MediaCommand::Stop;
  else
    return FALSE;
  ActOn(WEBKIT_WEB_VIEW(view), command);
  return TRUE;
}

}  // namespace

void WatchPlayback(GtkWidget* widget) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (!manager) return;
  WebKitUserScript* script = webkit_user_script_new_for_world(
      WatchScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      World, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(manager, Handler, World)) return;
  Playing[view];
  const std::string signal = std::string("script-message-received::") + Handler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(OnMessage), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnProcessGone), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(OnViewGone), nullptr);
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(window))
    g_signal_connect_object(window, "key-press-event", G_CALLBACK(OnWindowKey), view, GConnectFlags(0));
}
