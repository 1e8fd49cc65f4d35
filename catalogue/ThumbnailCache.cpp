// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ThumbnailCache.h"

#include "app/AppState.h"

#include <cstdint>
#include <cstdio>

#include "platform/system/System.h"

namespace {

// A thumbnail is a few kilobytes; a bigger file is not kept.
constexpr size_t MaxKeptPicture = 2 * 1024 * 1024;

}  // namespace

std::string ThumbnailCacheName(const std::string& address) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : address) hash = (hash ^ c) * 1099511628211ull;
  char name[17];
  snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return ThumbnailCacheDirectory + "/" + name + ".jpg";
}

std::string CachedThumbnailFile(const std::string& address) {
  if (address.empty()) return std::string();
  const std::string name = ThumbnailCacheName(address);
  return FileExists(name) ? name : std::string();
}

void KeepThumbnail(const std::string& address, const std::string& file) {
  std::string bytes;
  if (address.empty() || ReadWholeFile(file, bytes, MaxKeptPicture) != WholeFileRead::Read || bytes.empty()) return;
  if (!MakeDirectory(ThumbnailCacheDirectory)) return;
  ReplaceFileAtomically(ThumbnailCacheName(address), bytes);
}
