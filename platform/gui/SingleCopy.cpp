// SPDX-License-Identifier: GPL-3.0-or-later
// The claim is a lock on a file of the working directory, which the kernel
// lets go when the process ends however it ends; the request to raise the
// window goes over a local socket beside it. Both are named relative to the
// working directory, which every copy shares by definition, so any length
// of its path fits a socket's address.
#include "platform/gui/SingleCopy.h"

#include <errno.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/GuiTable.h"
#include "platform/system/UniqueFd.h"

namespace {

constexpr const char* LockName = ".zirta-tv.lock";
constexpr const char* SocketName = ".zirta-tv.socket";
// A start-up notification id is short; anything longer is cut.
constexpr size_t MostRequestBytes = 512;

UniqueFd Lock;
UniqueFd Listener;
guint ListenerWatch = 0;

sockaddr_un SocketAddress() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketName, sizeof address.sun_path - 1);
  return address;
}

// The raise request of a later start: its start-up notification id, so
// that the desktop ends that start's busy feedback and lets the window
// come forward for the click that made it.
void Raise(const std::string& startupId) {
  std::vector<GtkWidget*> windows = WindowWidgets();
  if (windows.empty()) return;  // still starting: the window shows itself
  GtkWindow* window = GTK_WINDOW(windows.front());
  if (!startupId.empty()) {
    gtk_window_set_startup_id(window, startupId.c_str());
    gdk_notify_startup_complete_with_id(startupId.c_str());
  }
  gtk_window_present(window);
}

gboolean OnRequest(gint fd, GIOCondition, gpointer) {
  UniqueFd peer(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (!peer) return G_SOURCE_CONTINUE;
  // The asking start writes its one line and waits no longer than that.
  timeval wait{1, 0};
  setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string request;
  char buffer[256];
  while (request.size() < MostRequestBytes) {
    const ssize_t n = recv(peer.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = request.find('\n');
  if (end == std::string::npos) return G_SOURCE_CONTINUE;
  // "raise" and the id, which is printable by the desktop's rules.
  std::string startupId = request.compare(0, 6, "raise ") == 0 ? request.substr(6, end - 6) : "";
  for (char c : startupId)
    if (!g_ascii_isgraph(c)) return G_SOURCE_CONTINUE;
  Raise(startupId);
  return G_SOURCE_CONTINUE;
}

// Only a socket of ours is cleared away: a file of the user's under that
// name is left alone (and the copy simply cannot be asked).
void Listen() {
  struct stat st;
  if (lstat(SocketName, &st) == 0 && S_ISSOCK(st.st_mode)) unlink(SocketName);
  Listener = UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_un address = SocketAddress();
  if (!Listener || bind(Listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(Listener.get(), 4) != 0) {
    Listener.reset();
    return;
  }
  ListenerWatch = g_unix_fd_add(Listener.get(), G_IO_IN, OnRequest, nullptr);
}

// Asks the copy that holds the claim to raise its window. It may still be
// starting (its socket not yet there): the request is then dropped, and its
// window comes up by itself.
void AskToRaise() {
  UniqueFd peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = SocketAddress();
  if (!peer || connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
  const char* id = getenv("DESKTOP_STARTUP_ID");
  const std::string request = std::string("raise ") + (id ? id : "") + "\n";
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = send(peer.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

bool ClaimWorkingDirectory() {
  // Never through a link, and never emptied: the file only carries the lock.
  Lock = UniqueFd(open(LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (!Lock) return true;  // an unwritable directory: nothing to share either
  if (flock(Lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return true;
    Lock.reset();
    AskToRaise();
    return false;
  }
  Listen();
  return true;
}

void ReleaseWorkingDirectory() {
  if (ListenerWatch) g_source_remove(ListenerWatch);
  ListenerWatch = 0;
  if (Listener) unlink(SocketName);
  Listener.reset();
  Lock.reset();
}
