// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole small files the program keeps for the user (its index and lists):
// read at once, replaced at once, and set aside rather than lost. Names are
// core texts (code page 1251), relative to the working directory; contents
// are bytes, passed as they are.
#include <cstddef>
#include <string>
#include <string_view>

enum class WholeFileRead { Read, Missing, Failed };

// A regular file of at most `limit` bytes, whole. Missing: no such name.
// Failed: anything else (a directory, a device, too big, unreadable).
WholeFileRead ReadWholeFile(const std::string& name, std::string& bytes, size_t limit);

// Writes the bytes to a fresh temporary beside the file (created anew, never
// through a link) and renames it over the name only once all is on disk: a
// reader sees the old file or the new one, never half of one. A link planted
// under the name is replaced, its target left alone.
bool ReplaceFileAtomically(const std::string& name, std::string_view bytes);

// Gives the file the first free name of name + ".unreadable-1", "-2", ...
// without ever taking one that exists; returns that name, or empty when the
// file could not be moved.
std::string SetFileAside(const std::string& name);

bool FileExists(const std::string& name);

// A directory of that name, made when missing (not through a link).
bool MakeDirectory(const std::string& name);
