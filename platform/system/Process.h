// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program runs. The core sees its directories as texts in code
// page 1251, which cannot hold every name a file system allows (Latin
// accents, CJK, emoji); the platform keeps their native form and maps the
// core's texts back onto it, so no page, picture or library is lost to a "?".
#include <string>
#include <vector>

// Full path of the running executable, as a core text (code page 1251).
std::string ExecutablePath();
// The working directory as a core text, ending with "/".
std::string WorkingDirectory();

// The native paths (bytes as the file system has them), ending with "/";
// computed once, on first use. Empty when the system cannot tell.
const std::string& NativeProgramDirectory();
const std::string& NativeWorkingDirectory();

// The native path that a core path (code page 1251) names: a path that
// starts with one of the two directories' core texts gets that directory's
// native form; every other path is taken as UTF-8.
std::string NativePath(const std::string& corePath);
// The same among the given native directories (each ending with "/").
std::string NativePathAmong(const std::string& corePath, const std::vector<std::string>& directories);

// Resident memory, in KiB, of the processes this one started whose command
// name begins with the prefix; 0 where the system does not list children.
long ChildrenResidentKiB(const std::string& namePrefix);
