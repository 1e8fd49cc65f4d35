// SPDX-License-Identifier: GPL-3.0-or-later
// Holding the screensaver off over D-Bus. Calls are asynchronous so a slow
// or missing service never stalls the window; what is wanted and what the
// service holds for us are kept apart, and brought together whenever either
// changes (a reply may come after the wish has changed again).
#include "platform/system/ScreenSaver.h"

#include <gio/gio.h>

#include <string>

namespace {

constexpr const char* Service = "org.freedesktop.ScreenSaver";
constexpr const char* ObjectPath = "/org/freedesktop/ScreenSaver";
constexpr const char* Interface = "org.freedesktop.ScreenSaver";
constexpr const char* ApplicationName = "Зирта TV";
constexpr const char* Reason = "Идёт видео";
// At shutdown the bus gets this long to take back an inhibition.
constexpr int ReleaseTimeoutMs = 1000;

struct Inhibitor {
  bool wanted = false;
  bool connecting = false;
  bool noBus = false;      // no session bus to be had: stop trying
  bool calling = false;    // an Inhibit call waits for its reply
  bool refused = false;    // the service failed us: wait for the next wish
  bool held = false;
  guint32 cookie = 0;
  GDBusConnection* bus = nullptr;
};

Inhibitor State;

// Only a bus the desktop runs counts: where none is known, GIO would start
// one of its own, on which no screensaver listens.
bool SessionBusKnown() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

void Settle();

void Inhibited(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  State.calling = false;
  if (!reply) {
    State.refused = true;
    return;
  }
  g_variant_get(reply, "(u)", &State.cookie);
  g_variant_unref(reply);
  State.held = true;
  Settle();  // the video may have stopped meanwhile
}

void CallUnInhibit(guint32 cookie) {
  g_dbus_connection_call(State.bus, Service, ObjectPath, Interface, "UnInhibit", g_variant_new("(u)", cookie),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void Connected(GObject*, GAsyncResult* result, gpointer) {
  State.connecting = false;
  State.bus = g_bus_get_finish(result, nullptr);
  if (!State.bus) {
    State.noBus = true;
    return;
  }
  Settle();
}

void Settle() {
  if (!State.wanted) State.refused = false;
  if (State.calling || State.connecting || State.noBus) return;
  if (State.wanted && !State.held && !State.refused) {
    if (!State.bus) {
      if (!SessionBusKnown()) {
        State.noBus = true;
        return;
      }
      State.connecting = true;
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, Connected, nullptr);
      return;
    }
    State.calling = true;
    g_dbus_connection_call(State.bus, Service, ObjectPath, Interface, "Inhibit",
                           g_variant_new("(ss)", ApplicationName, Reason), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, Inhibited, nullptr);
  } else if (!State.wanted && State.held) {
    State.held = false;
    CallUnInhibit(State.cookie);
  }
}

}  // namespace

void InhibitScreenSaver(bool inhibit) {
  if (State.wanted == inhibit) return;
  State.wanted = inhibit;
  Settle();
}

void ScreenSaverRelease() {
  State.wanted = false;
  // A reply still on its way may bring a cookie to give back.
  bool expired = false;
  const guint timer = g_timeout_add(
      ReleaseTimeoutMs,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while ((State.calling || State.connecting) && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  if (State.calling || State.connecting) return;  // the bus hangs: leaving ends it too
  if (State.bus && State.held) {
    GVariant* reply = g_dbus_connection_call_sync(State.bus, Service, ObjectPath, Interface, "UnInhibit",
                                                  g_variant_new("(u)", State.cookie), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, ReleaseTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  if (State.bus) g_object_unref(State.bus);
  State = Inhibitor();
}
