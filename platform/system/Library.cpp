// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/Library.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "platform/system/Process.h"
#include "platform/system/Text.h"

namespace {

std::mutex TableLock;
// Entries are never removed one by one, so a number stays valid until LibrariesReleaseAll; 0 is
// free to mean failure.
std::vector<void*> Libraries;  // number n is Libraries[n - 1]

// The match is case-sensitive and needs a base name: "a.dll" becomes "a.so", while "x.DLL" and
// ".dll" stay as they are.
std::string NativeName(std::string name) {
  static const std::string Windows = ".dll";
  if (name.size() > Windows.size() &&
      name.compare(name.size() - Windows.size(), Windows.size(), Windows) == 0)
    name.replace(name.size() - Windows.size(), Windows.size(), ".so");
  return name;
}

}  // namespace

int LibraryOpen(const std::string& name) {
  std::string native = Cp1251ToUtf8(NativeName(name));
  void* handle = nullptr;
  if (native.find('/') == std::string::npos) {
    // A bare name is looked for beside the program first.
    std::string besideProgram = NativeProgramDirectory() + native;
    handle = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  // Also the only attempt for a name with a slash, resolved by dlopen against the working
  // directory or as an absolute path.
  if (!handle) handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return 0;
  std::lock_guard<std::mutex> lock(TableLock);
  Libraries.push_back(handle);
  // The new size is the 1-based number: the first library loaded is 1.
  return static_cast<int>(Libraries.size());
}

void* LibraryFunction(int library, const std::string& name) {
  std::lock_guard<std::mutex> lock(TableLock);
  if (library < 1 || library > static_cast<int>(Libraries.size()) || !Libraries[library - 1])
    return nullptr;
  return dlsym(Libraries[library - 1], name.c_str());
}

void LibrariesReleaseAll() {
  std::lock_guard<std::mutex> lock(TableLock);
  // Closed in the reverse order of opening. After the clear, the next LibraryOpen returns 1 again.
  for (auto it = Libraries.rbegin(); it != Libraries.rend(); ++it)
    if (*it) dlclose(*it);
  Libraries.clear();
}
