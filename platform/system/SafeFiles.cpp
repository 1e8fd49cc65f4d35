// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/SafeFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system/Text.h"
#include "platform/system/UniqueFd.h"

namespace {

// The downloads' temporary form, so that a start after a killed run sweeps
// up what a killed write left too (RemoveStaleDownloads).
constexpr std::string_view PartMark = ".part-XXXXXX";
constexpr int MostAsideNames = 1000;

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

WholeFileRead ReadWholeFile(const std::string& name, std::string& bytes, size_t limit) {
  bytes.clear();
  UniqueFd fd(::open(Cp1251ToUtf8(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return errno == ENOENT ? WholeFileRead::Missing : WholeFileRead::Failed;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit)
    return WholeFileRead::Failed;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WholeFileRead::Failed;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return WholeFileRead::Read;
}

bool ReplaceFileAtomically(const std::string& name, std::string_view bytes) {
  const std::string target = Cp1251ToUtf8(name);
  std::string temporary = target + std::string(PartMark);
  // mkostemp creates with O_EXCL: never an existing file, never a link.
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return false;
  // Tells a sweep in another process that this temporary is in use.
  flock(fd.get(), LOCK_EX | LOCK_NB);
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd.get(), 0666 & ~mask);
  bool ok = WriteAll(fd.get(), bytes) && fsync(fd.get()) == 0;
  ok = ::close(fd.release()) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

std::string SetFileAside(const std::string& name) {
  const std::string source = Cp1251ToUtf8(name);
  for (int n = 1; n <= MostAsideNames; ++n) {
    const std::string aside = name + ".unreadable-" + std::to_string(n);
    // A hard link is made only under a free name; the old name goes after.
    if (::link(source.c_str(), Cp1251ToUtf8(aside).c_str()) == 0) {
      ::unlink(source.c_str());
      return aside;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(Cp1251ToUtf8(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirectory(const std::string& name) {
  const std::string path = Cp1251ToUtf8(name);
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
