// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Creates the main window with every control, then shows it topmost.
void BuildMainWindow();
