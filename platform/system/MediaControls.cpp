// SPDX-License-Identifier: GPL-3.0-or-later
// MPRIS on the session bus with GDBus: org.mpris.MediaPlayer2 and its
// .Player at /org/mpris/MediaPlayer2, under the name
// org.mpris.MediaPlayer2.zirta_tv, or with an instance suffix when another
// copy holds it. The bus is looked for once, without starting one; every
// failure leaves the program as it was.
#include "platform/system/MediaControls.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/system/Process.h"
#include "platform/system/Text.h"

namespace {

// Both interfaces are registered at this one path, and every signal is sent from it.
constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* BusName = "org.mpris.MediaPlayer2.zirta_tv";
// The only track id the player gives: Metadata names this path whatever channel plays.
constexpr const char* TrackPath = "/org/zirta/tv/channel";

// Parsed once by Publish. The order of the two interfaces matters: Publish registers
// node->interfaces[0] and [1] in this order, and objects[1] is then tested as the Player interface
// being on the bus.
constexpr const char* Interfaces = R"XML(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/><arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>
)XML";

// Shared by the setters below and the GDBus callbacks: the setters record what the page says, and
// the callbacks answer from it.
struct Controls {
  bool looked = false;  // for the bus, once
  GDBusConnection* bus = nullptr;
  // Parsed on the first Publish and kept across Withdraw, so a later Publish reuses it.
  GDBusNodeInfo* node = nullptr;
  // Registration ids of the two interfaces, in the order of Interfaces; 0 while unregistered. A
  // nonzero objects[0] marks the player as published.
  guint objects[2] = {0, 0};
  // Owner id of the bus name, or 0; after OnNameLost it stands for the instance name.
  guint name = 0;
  // Decides whether the player is on the bus and whether Position advances.
  MediaState state = MediaState::Gone;
  MediaCommandHandler handler = nullptr;
  std::string title;       // UTF-8
  std::string pictureUri;  // file:// or empty
  gint64 position = 0;     // microseconds into the media, as last said
  gint64 positionAt = 0;   // monotonic clock when it was said
};
Controls State;

const char* StatusText() { return State.state == MediaState::Playing ? "Playing" : "Paused"; }

// A playing channel has moved on since the page last said where it was.
gint64 Position() {
  // Example: the page said 12.5 s (12,500,000) and 3 s have passed on the monotonic clock while
  // playing, so 15,500,000 is returned. Paused or gone, the stored value stands still.
  if (State.state != MediaState::Playing) return State.position;
  return State.position + (g_get_monotonic_time() - State.positionAt);
}

// Built anew on each read; the result is floating, so the reply or builder it is put into takes it
// over.
GVariant* Metadata() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(TrackPath));
  g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(State.title.c_str()));
  // Without a picture, mpris:artUrl is left out rather than sent empty.
  if (!State.pictureUri.empty())
    g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(State.pictureUri.c_str()));
  return g_variant_builder_end(&builder);
}

GVariant* GetProperty(GDBusConnection*, const char*, const char*, const char* interface, const char* name,
                      GError**, gpointer) {
  const std::string n(name);
  if (g_str_equal(interface, "org.mpris.MediaPlayer2")) {
    if (n == "CanRaise" || n == "CanQuit" || n == "HasTrackList") return g_variant_new_boolean(FALSE);
    if (n == "Identity") return g_variant_new_string("Зирта TV");
    // The booleans of the root interface are all false; the remaining ones, the lists of URI
    // schemes and MIME types, answer an empty list.
    return g_variant_new_strv(nullptr, 0);
  }
  if (n == "PlaybackStatus") return g_variant_new_string(StatusText());
  if (n == "Metadata") return Metadata();
  if (n == "Position") return g_variant_new_int64(Position());
  // Speed and volume never change here, so all four read 1.0.
  if (n == "Rate" || n == "Volume" || n == "MinimumRate" || n == "MaximumRate") return g_variant_new_double(1.0);
  // A live channel has no next, no previous and nothing to seek in.
  const bool yes = n == "CanPlay" || n == "CanPause" || n == "CanControl";
  // CanGoNext, CanGoPrevious and CanSeek fall through to false.
  return g_variant_new_boolean(yes);
}

void CallMethod(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                GDBusMethodInvocation* invocation, gpointer) {
  const std::string m(method);
  MediaCommandHandler handler = State.handler;
  // Every call is answered at once with no value: Next, Previous, Seek, SetPosition and OpenUri
  // are accepted and ignored, as are the four below when no handler is set.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (!handler) return;
  if (m == "Play") handler(MediaCommand::Play);
  else if (m == "Pause") handler(MediaCommand::Pause);
  else if (m == "PlayPause") handler(MediaCommand::PlayPause);
  else if (m == "Stop") handler(MediaCommand::Stop);
}

// No setter is given, so properties can only be read; the one table serves both interfaces, and
// GetProperty tells them apart by interface and name.
const GDBusInterfaceVTable VTable = {CallMethod, GetProperty, nullptr, {nullptr}};

void Announce(GVariant* changes) {
  // Until the Player interface is registered no signal goes out, but the floating changes still
  // have to be taken and dropped so they are freed.
  if (!State.bus || !State.objects[1]) {
    g_variant_unref(g_variant_ref_sink(changes));
    return;
  }
  // The @ takes over the floating changes; the nullptr gives an empty list of invalidated
  // properties.
  g_dbus_connection_emit_signal(State.bus, nullptr, ObjectPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged",
                                g_variant_new("(s@a{sv}as)", "org.mpris.MediaPlayer2.Player", changes, nullptr),
                                nullptr);
}

// Position is left out: it is read on demand, and jumps go out as the Seeked signal.
void AnnounceAll() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "PlaybackStatus", g_variant_new_string(StatusText()));
  g_variant_builder_add(&builder, "{sv}", "Metadata", Metadata());
  Announce(g_variant_builder_end(&builder));
}

void OnNameLost(GDBusConnection* bus, const char* name, gpointer) {
  // Another copy plays under the plain name: this one takes a name of its own.
  if (!bus || State.name == 0 || !g_str_equal(name, BusName)) return;
  g_bus_unown_name(State.name);
  // Example: process 4242 asks for org.mpris.MediaPlayer2.zirta_tv.instance4242.
  const std::string instance = std::string(BusName) + ".instance" + std::to_string(getpid());
  State.name = g_bus_own_name_on_connection(bus, instance.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                            nullptr, nullptr, nullptr, nullptr);
}

void Publish() {
  // Runs on every SetMediaState and when the bus arrives; with no bus yet, or objects already
  // registered, it returns, so repeated calls are harmless.
  if (!State.bus || State.objects[0]) return;
  if (!State.node) State.node = g_dbus_node_info_new_for_xml(Interfaces, nullptr);
  if (!State.node) return;
  for (int i = 0; i < 2; ++i)
    State.objects[i] = g_dbus_connection_register_object(State.bus, ObjectPath, State.node->interfaces[i],
                                                         &VTable, nullptr, nullptr, nullptr);
  // With DO_NOT_QUEUE, a name held by another copy brings OnNameLost at once instead of a place in
  // line.
  State.name = g_bus_own_name_on_connection(State.bus, BusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                            OnNameLost, nullptr, nullptr);
}

// Bus and node stay, so a later Playing or Paused republishes without looking for the bus again.
void Withdraw() {
  if (State.name) g_bus_unown_name(State.name);
  State.name = 0;
  for (guint& object : State.objects) {
    if (object && State.bus) g_dbus_connection_unregister_object(State.bus, object);
    object = 0;
  }
}

// The bus may arrive after the page has gone, and then nothing is published until the next
// SetMediaState. A failure leaves bus null for the rest of the run, since looked stops a second
// try.
void OnBus(GObject*, GAsyncResult* result, gpointer) {
  State.bus = g_bus_get_finish(result, nullptr);
  if (State.bus && State.state != MediaState::Gone) Publish();
}

// A session bus is there to be had: its address is given, or the user's
// runtime directory holds one. None is ever started for the program.
bool SessionBusGiven() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime) return false;
  // Example: XDG_RUNTIME_DIR /run/user/1000 is tested for /run/user/1000/bus.
  char* socket = g_build_filename(runtime, "bus", nullptr);
  const bool there = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return there;
}

}  // namespace

void SetNowPlaying(const std::string& title, const std::string& pictureFile) {
  // The page's text is in code page 1251; D-Bus strings must be UTF-8.
  State.title = Cp1251ToUtf8(title);
  State.pictureUri.clear();
  if (!pictureFile.empty()) {
    // The picture name is relative to the working directory; NativePath maps the joined core text
    // to the bytes the file system has, and a failed URI conversion leaves the picture out.
    std::string path = NativePath(WorkingDirectory() + pictureFile);
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri) State.pictureUri = uri;
    g_free(uri);
  }
  // While gone, the values are only stored; the SetMediaState that leaves Gone announces them.
  if (State.state != MediaState::Gone) AnnounceAll();
}

void SetMediaPosition(double seconds, bool seeked) {
  // No player has played for thirty years: beyond that it is no time, and
  // far from overflowing the microseconds.
  constexpr double Longest = 1e9;
  // Example: 12.5 s gives 12,500,000 µs; NaN, infinities, zero and negatives give 0, and anything
  // past 1e9 s is held at 1e15 µs.
  State.position = std::isfinite(seconds) && seconds > 0 ? gint64(std::min(seconds, Longest) * 1e6) : 0;
  State.positionAt = g_get_monotonic_time();
  // Seeked goes out only for a move by the user with the Player interface on the bus; other
  // updates just restart the clock.
  if (seeked && State.bus && State.objects[1])
    g_dbus_connection_emit_signal(State.bus, nullptr, ObjectPath, "org.mpris.MediaPlayer2.Player", "Seeked",
                                  g_variant_new("(x)", State.position), nullptr);
}

void SetMediaState(MediaState state, MediaCommandHandler handler) {
  const MediaState before = State.state;
  // The clock runs only while playing: stop it where it stands.
  State.position = state == MediaState::Gone ? 0 : Position();
  State.positionAt = g_get_monotonic_time();
  State.state = state;
  State.handler = state == MediaState::Gone ? nullptr : handler;
  if (state == MediaState::Gone) {
    Withdraw();
    return;
  }
  // The bus is asked for once per run, asynchronously; OnBus publishes when it comes, and until
  // then Publish below returns at once.
  if (!State.looked) {
    State.looked = true;
    if (SessionBusGiven()) g_bus_get(G_BUS_TYPE_SESSION, nullptr, OnBus, nullptr);
  }
  Publish();
  // Only a change of state is announced; setting the same state again just refreshes handler and
  // position.
  if (before != state) AnnounceAll();
}
