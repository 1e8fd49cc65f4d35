// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's screensaver and idle blanking held off on request, through
// the freedesktop idle-inhibition service (org.freedesktop.ScreenSaver) on
// the session bus. On the window's thread.

// Asks for the inhibition (true) or gives it up (false); returns at once.
// Without a session bus, or with no such service on it, nothing happens.
void InhibitScreenSaver(bool inhibit);
// Shutdown: gives up an inhibition still held, waiting briefly for the bus.
void ScreenSaverRelease();
