// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the catalogue pages the index lacks, or holds for longer than a day,
// on a thread of its own and politely: one request at a time, a second at
// least after the one before, and only once the rest of the program has
// downloaded nothing for a while, so the strip, its thumbnails and a channel
// always go first and the site sees a browsing user's requests undisturbed;
// the index fills while a channel plays. Each page read is written to the
// index file at once, so a later run carries on from there.
#include <atomic>

// Milliseconds from the end of the builder's request to its next one.
constexpr int IndexRequestGap = 1000;
// Milliseconds without any other download of the program's before the
// builder asks for a page.
constexpr int IndexQuietTime = 30000;

// Loads the index file, then builds on; at start-up, once the window shows.
void StartIndexBuilder();
// Shutdown: aborts the running request and waits for the thread (well
// within two seconds).
void StopIndexBuilder();
// The strip has just loaded `page` into "vexo.txt": that page is indexed
// from it, with no request of its own.
void IndexStripPage(int page);

// The thread's body; the argument is ignored.
int IndexBuilder(int argument);
extern std::atomic<bool> IndexStopRequested;
