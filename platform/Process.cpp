// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Text.h"

namespace {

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
  return bestLength > 0 ? best : Cp1251ToUtf8(corePath);
}
