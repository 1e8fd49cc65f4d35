// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/Process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/system/Text.h"

namespace {

// readlink neither ends the path with a NUL nor reports truncation, so a result that fills the
// buffer may be cut short and is read again in a doubled buffer. Example: a 5000-byte path fills
// 4096, then fits in 8192. Failure gives empty.
std::string ReadExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ReadWorkingDirectory() {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE only when the buffer is too small; any other error gives empty.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  std::string path = buffer.data();
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

const std::string& NativeExecutablePath() {
  static const std::string path = ReadExecutablePath();
  return path;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ExecutablePath() { return Utf8ToCp1251(NativeExecutablePath()); }

std::string WorkingDirectory() { return Utf8ToCp1251(NativeWorkingDirectory()); }

const std::string& NativeProgramDirectory() {
  static const std::string directory = [] {
    const std::string& exe = NativeExecutablePath();
    // Keeps the trailing "/". An empty executable path has no "/", npos + 1 wraps to 0, and the
    // directory is empty too.
    return exe.substr(0, exe.find_last_of('/') + 1);
  }();
  return directory;
}

const std::string& NativeWorkingDirectory() {
  // The program never changes its working directory.
  static const std::string directory = ReadWorkingDirectory();
  return directory;
}

std::string NativePath(const std::string& corePath) {
  // Example: with working directory /w/ and program directory /w/bin/, the core path /w/bin/x.so
  // matches both, and the longer /w/bin/ wins.
  return NativePathAmong(corePath, {NativeWorkingDirectory(), NativeProgramDirectory()});
}

std::string NativePathAmong(const std::string& corePath, const std::vector<std::string>& directories) {
  std::string best;
  size_t bestLength = 0;
  for (const std::string& native : directories) {
    if (native.empty()) continue;
    const std::string core = Utf8ToCp1251(native);
    if (corePath.compare(0, core.size(), core) != 0) continue;
    const std::string candidate = native + Cp1251ToUtf8(corePath.substr(core.size()));
    // The longer directory is the nearer one; where both read the same in
    // the code page, the one that holds the file is meant.
    if (core.size() > bestLength || (core.size() == bestLength && !Exists(best) && Exists(candidate))) {
      best = candidate;
      bestLength = core.size();
    }
  }
  // A path under none of the directories is converted from the code page as a whole.
  return bestLength > 0 ? best : Cp1251ToUtf8(corePath);
}

namespace {

// The first line of a small /proc file, or empty.
std::string ReadProcLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

long ResidentKiB(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace

long ChildrenResidentKiB(const std::string& namePrefix) {
  long total = 0;
  std::error_code error;
  // Every thread keeps its own list of the children it started.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::istringstream children(ReadProcLine(task.path().string() + "/children"));
    std::string pid;
    while (children >> pid)
      if (ReadProcLine("/proc/" + pid + "/comm").compare(0, namePrefix.size(), namePrefix) == 0)
        total += ResidentKiB(pid);
  }
  return total;
}
