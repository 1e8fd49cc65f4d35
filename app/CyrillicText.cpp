// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CyrillicText.h"

#include "platform/system/System.h"

std::string InCp1251(std::string_view utf8Literal) { return Utf8ToCp1251(utf8Literal); }
