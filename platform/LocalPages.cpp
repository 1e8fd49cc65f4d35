// SPDX-License-Identifier: GPL-3.0-or-later
// The program's local pages served to the browser, and the fence around
// them: only regular files inside the program's or the working directory,
// with ".." and symbolic links resolved first, are ever handed over.
#include <dirent.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/Process.h"
#include "platform/UniqueFd.h"
#include "platform/WebView.h"
#include "platform/WebViewInternal.h"

const char* const LocalScheme = "zirta";

namespace {

// Far above any page, script or picture of the program's; a bigger file is
// no page of ours.
constexpr off_t MaxLocalFile = 64 * 1024 * 1024;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GlibText = std::unique_ptr<char, GFreeDeleter>;

// "." and ".." resolved, repeated slashes joined; the path stays absolute.
std::string NormalisePath(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= path.size()) {
    size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    std::string part = path.substr(from, to - from);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    from = to + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The path with symbolic links followed as far as the file system has it:
// the whole path when it exists, else its directory.
std::string ResolvePath(const std::string& path) {
  const std::string normal = NormalisePath(path);
  char resolved[PATH_MAX];
  if (realpath(normal.c_str(), resolved)) return resolved;
  size_t slash = normal.find_last_of('/');
  std::string directory = slash == 0 ? "/" : normal.substr(0, slash);
  if (realpath(directory.c_str(), resolved)) return NormalisePath(std::string(resolved) + "/" + normal.substr(slash + 1));
  return normal;
}

// Inside a directory, or the very file a place names.
bool PathInside(const std::string& path, std::string root) {
  if (root.empty()) return false;
  if (path == root) return true;
  if (root.back() != '/') root += '/';
  return path.compare(0, root.size(), root) == 0;
}

// The absolute path a local address names, unescaped, or empty: "zirta:"
// and "file:" addresses, with no host or "localhost", the query and the
// fragment left off. An escaped "/" or zero byte names no file.
std::string PathOfLocalUri(const std::string& uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string::npos) return std::string();
  const std::string scheme = uri.substr(0, colon);
  if (g_ascii_strcasecmp(scheme.c_str(), LocalScheme) != 0 && g_ascii_strcasecmp(scheme.c_str(), "file") != 0)
    return std::string();
  std::string rest = uri.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.compare(0, 2, "//") != 0) return std::string();
  const size_t pathStart = rest.find('/', 2);
  if (pathStart == std::string::npos) return std::string();
  const std::string host = rest.substr(2, pathStart - 2);
  if (!host.empty() && g_ascii_strcasecmp(host.c_str(), "localhost") != 0) return std::string();
  GlibText path(g_uri_unescape_string(rest.c_str() + pathStart, "/"));
  return path ? std::string(path.get()) : std::string();
}

const char* ContentTypeOf(const std::string& path) {
  static const struct {
    std::string_view extension;
    const char* type;
  } Types[] = {
      // No charset: pages without one are read in the browser's default,
      // the Cyrillic code page they were written in.
      {".htm", "text/html"}, {".html", "text/html"}, {".css", "text/css"},
      {".js", "text/javascript"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".png", "image/png"}, {".gif", "image/gif"}, {".bmp", "image/bmp"},
      {".svg", "image/svg+xml"}, {".ico", "image/x-icon"}, {".webm", "video/webm"},
      {".mp4", "video/mp4"}, {".txt", "text/plain"},
  };
  const size_t dot = path.find_last_of("./");
  if (dot != std::string::npos && path[dot] == '.') {
    std::string extension = path.substr(dot);
    for (char& c : extension) c = g_ascii_tolower(c);
    for (const auto& t : Types)
      if (extension == t.extension) return t.type;
  }
  return "application/octet-stream";
}

// The whole of a regular file, or false: a FIFO or a device under a page's
// name would block or never end.
bool ReadLocalFile(const std::string& path, GBytes** bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxLocalFile) return false;
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  *bytes = g_bytes_new(data.data(), data.size());
  return true;
}

void ServeRequest(WebKitURISchemeRequest* request, gpointer) {
  const std::string file = LocalUriFile(webkit_uri_scheme_request_get_uri(request), AllowedDirectories());
  GBytes* bytes = nullptr;
  if (file.empty() || !ReadLocalFile(file, &bytes)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), ContentTypeOf(file));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::vector<std::string> LinkTargets(const std::string& directory) {
  std::vector<std::string> found;
  DIR* listing = opendir(directory.c_str());
  if (!listing) return found;
  while (const dirent* entry = readdir(listing)) {
    const std::string path = directory + "/" + entry->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) continue;
    if (std::find(found.begin(), found.end(), resolved) == found.end()) found.emplace_back(resolved);
  }
  closedir(listing);
  return found;
}

std::vector<std::string> AllowedDirectories() {
  // An installed program directory links to its pages, pictures and player
  // script in the system's data directory. Only whoever installed the
  // program makes links there, never a page; each link lets in exactly what
  // it leads to, a file or a directory.
  static const std::vector<std::string> linked =
      NativeProgramDirectory().empty() ? std::vector<std::string>() : LinkTargets(NativeProgramDirectory());
  std::vector<std::string> places;
  for (const std::string* d : {&NativeProgramDirectory(), &NativeWorkingDirectory()})
    if (!d->empty()) places.push_back(ResolvePath(*d));
  places.insert(places.end(), linked.begin(), linked.end());
  return places;
}

bool IsLocalPageUri(const char* uri) {
  const size_t length = strlen(LocalScheme);
  return uri && strncmp(uri, LocalScheme, length) == 0 && uri[length] == ':';
}

std::string LocalUriOfPath(const std::string& nativePath) {
  GlibText escaped(g_uri_escape_string(nativePath.c_str(), "/", FALSE));
  return std::string(LocalScheme) + "://" + (escaped ? escaped.get() : "/");
}

std::string LocalUriFile(const std::string& uri, const std::vector<std::string>& directories) {
  const std::string path = PathOfLocalUri(uri);
  if (path.empty() || path[0] != '/') return std::string();
  const std::string resolved = ResolvePath(path);
  for (const std::string& directory : directories)
    if (PathInside(resolved, directory)) return resolved;
  return std::string();
}

void ServeLocalPages(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, LocalScheme, ServeRequest, nullptr, nullptr);
}
