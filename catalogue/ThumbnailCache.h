// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Thumbnails the strip has downloaded, kept by their address in "thumbs/"
// in the working directory, so the search and the lists can show them
// without a request of their own.
#include <string>

// "thumbs/" + a hash of the address + ".jpg": no part of the address itself
// reaches a file name.
std::string ThumbnailCacheName(const std::string& address);
// That name when the picture is there, else empty.
std::string CachedThumbnailFile(const std::string& address);
// After a thumbnail's download into `file`: keeps a copy under its address.
void KeepThumbnail(const std::string& address, const std::string& file);
