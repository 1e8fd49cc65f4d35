// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where the program's UTF-8 source literals become core texts
// in code page 1251.
#include <string>
#include <string_view>

// The literal converted to code page 1251.
std::string InCp1251(std::string_view utf8Literal);
