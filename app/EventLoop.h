// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's only loop: takes one event at a time and dispatches clicks
// until the first close request.
void RunEventLoop();
