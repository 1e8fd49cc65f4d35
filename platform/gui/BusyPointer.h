// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The busy pointer over the program's windows while a command keeps the
// program's loop waiting. On the window's thread.

// Shows it (true) and takes it away again (false).
void ShowBusy(bool busy);
