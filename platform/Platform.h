// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start and end of the platform layer as a whole.

// Before anything else of the program runs.
void PlatformInit();
// Releases, in this order: requests to the window's thread, thread records
// (without waiting), dynamic libraries, the screensaver's inhibition, web
// views, windows and controls, pictures, open files.
void PlatformRelease();
