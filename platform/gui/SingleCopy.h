// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy per working directory: two copies there would write the
// same caches and player page and show each other's channels. Copies in
// different working directories run side by side.

// Called first thing. True when this process is now the working directory's
// copy: it stays so until it ends, and a later start's request raises its
// window. False when another copy runs there: that copy has been asked to
// raise its window (with this start's start-up notification), and this one
// should end with status 0. A copy that was killed holds nothing: the
// system lets its claim go with the process.
bool ClaimWorkingDirectory();
// Shutdown: no later start is answered by this copy any more.
void ReleaseWorkingDirectory();
