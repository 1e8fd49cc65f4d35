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

#include "platform/web/LocalPagePolicy.h"
#include "platform/system/Process.h"
#include "platform/system/UniqueFd.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewInternal.h"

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

// The path with every symbolic link followed, or empty: a path the system
// cannot resolve (missing, or too long to resolve) is no page of ours.
std::string ResolvePath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(NormalisePath(path).c_str(), resolved) ? std::string(resolved) : std::string();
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

// Opens what the resolved path names, one component at a time from the
// directory it was found in, following no link: another process that swaps
// a link in after the path was checked makes the open fail, never reach
// what the link leads to. The place may be a file of its own (a package
// link's target), in which case it is the file opened.
UniqueFd OpenBeneath(const std::string& place, const std::string& resolved) {
  constexpr int FileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  constexpr int DirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (resolved == place) return UniqueFd(::open(place.c_str(), FileFlags));
  UniqueFd directory(::open(place.c_str(), DirectoryFlags));
  size_t from = place.size() + (place.back() == '/' ? 0 : 1);
  while (directory) {
    const size_t slash = resolved.find('/', from);
    const std::string part = resolved.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    // A resolved path holds no "." or ".." and no repeated slash.
    if (part.empty() || part == "." || part == "..") return UniqueFd();
    if (slash == std::string::npos) return UniqueFd(::openat(directory.get(), part.c_str(), FileFlags));
    directory = UniqueFd(::openat(directory.get(), part.c_str(), DirectoryFlags));
    from = slash + 1;
  }
  return UniqueFd();
}

// The whole of an open regular file, or false: a FIFO or a device under a
// page's name would block or never end.
bool ReadLocalFile(int fd, GBytes** bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxLocalFile) return false;
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  *bytes = g_bytes_new(data.data(), data.size());
  return true;
}

// Whether a request may have come from elsewhere than a page of our own,
// as far as the engine tells: a page of another scheme names itself in the
// Origin or Referer it sends. (The engine's own rule for the scheme refuses
// such loads before they get here; this holds where that rule has a gap.)
bool FromAnotherScheme(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return false;
  const std::string ours = std::string(LocalScheme) + ":";
  for (const char* name : {"Origin", "Referer"}) {
    const char* value = soup_message_headers_get_one(headers, name);
    // An origin the engine keeps to itself is sent as "null": our pages'
    // own, since each local file is an origin of its own.
    if (!value || !*value || strcmp(value, "null") == 0) continue;
    if (g_ascii_strncasecmp(value, ours.c_str(), ours.size()) != 0) return true;
  }
  return false;
}

void Refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void ServeRequest(WebKitURISchemeRequest* request, gpointer) {
  std::string file;
  UniqueFd fd;
  GBytes* bytes = nullptr;
  if (FromAnotherScheme(request) ||
      !(fd = OpenLocalUriFile(webkit_uri_scheme_request_get_uri(request), AllowedDirectories(), &file)) ||
      !ReadLocalFile(fd.get(), &bytes)) {
    Refuse(request);
    return;
  }
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, ContentTypeOf(file));
  // The headers given replace the response's, its type among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", ContentTypeOf(file));
  soup_message_headers_append(headers, "Content-Security-Policy", LocalPagePolicy);
  // A file counts as a script only when it is one, whatever a page claims.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Where the user keeps the program's files is nobody's business.
  soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

std::vector<std::string> PackageLinkTargets(const std::string& programDirectory, const std::string& dataDirectory) {
  std::vector<std::string> found;
  const std::string data = ResolvePath(dataDirectory);
  DIR* listing = data.empty() ? nullptr : opendir(programDirectory.c_str());
  if (!listing) return found;
  while (const dirent* entry = readdir(listing)) {
    const std::string path = programDirectory + "/" + entry->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    const std::string resolved = ResolvePath(path);
    if (resolved.empty() || resolved == data || !PathInside(resolved, data)) continue;
    if (std::find(found.begin(), found.end(), resolved) == found.end()) found.push_back(resolved);
  }
  closedir(listing);
  return found;
}

std::vector<std::string> AllowedDirectories() {
  // An installed program directory (lib/zirta-tv) links to its pages,
  // pictures and player script in the package's data directory
  // (share/zirta-tv beside it). Those links, and no others, let in exactly
  // what each leads to, a file or a directory: a link that someone else put
  // beside the program (a build directory the user runs from, say) lets in
  // nothing.
  static const std::vector<std::string> linked =
      NativeProgramDirectory().empty()
          ? std::vector<std::string>()
          : PackageLinkTargets(NativeProgramDirectory(), NativeProgramDirectory() + "/../../share/zirta-tv");
  std::vector<std::string> places;
  for (const std::string* d : {&NativeProgramDirectory(), &NativeWorkingDirectory()}) {
    const std::string resolved = d->empty() ? std::string() : ResolvePath(*d);
    if (!resolved.empty()) places.push_back(resolved);
  }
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

UniqueFd OpenLocalUriFile(const std::string& uri, const std::vector<std::string>& places, std::string* file) {
  const std::string path = PathOfLocalUri(uri);
  if (path.empty() || path[0] != '/') return UniqueFd();
  const std::string resolved = ResolvePath(path);
  if (resolved.empty()) return UniqueFd();
  for (const std::string& place : places) {
    if (!PathInside(resolved, place)) continue;
    UniqueFd fd = OpenBeneath(place, resolved);
    if (!fd) continue;
    if (file) *file = resolved;
    return fd;
  }
  return UniqueFd();
}

void ServeLocalPages(WebKitWebContext* context) {
  // Local, as file: is to the engine: no page of another scheme may load,
  // frame or read one of ours; and display-isolated besides, so that only
  // our own pages show ours. (Not no-access: that would give our pages an
  // origin of no scheme, which may load nothing local, not even their own
  // script. Each local file is an origin of its own anyway.)
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, LocalScheme);
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, LocalScheme);
  webkit_web_context_register_uri_scheme(context, LocalScheme, ServeRequest, nullptr, nullptr);
}
