// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the catalogue pages the index lacks, or holds for longer than a day,
// on a thread of its own and politely: one request at a time, none while
// another download of the program runs or within a second of one ending, so
// the strip, its thumbnails and a channel always go first. Each page read is
// written to the index file at once, so a later run carries on from there.
#include <atomic>

// The pause, in milliseconds, between the end of any download and the
// builder's next request.
constexpr int IndexRequestGap = 1000;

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
