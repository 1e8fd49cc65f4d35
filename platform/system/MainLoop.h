// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's thread and the hand-offs to and from it. The program's own
// loop blocks in WaitEvent or in a download; while it blocks, the toolkit's
// main context keeps turning so the window repaints, scrolls and shows hover
// colours, and other threads' requests are served. Events that arrive
// meanwhile are only queued.
#include <functional>

// Called once the toolkit is up, on the thread that owns the window.
void MarkGuiThread();
// True on the window's thread once the toolkit is up.
bool OnGuiThread();

// On the window's thread: turns the main context until done() is true.
// done() is checked again after every wake-up; whoever changes what it tests
// from another thread calls WakeGuiThread() afterwards.
void PumpUntil(const std::function<bool()>& done);
void WakeGuiThread();

// From any thread: runs fn on the window's thread and waits for it. Runs fn
// at once when called on the window's thread. Returns false, without running
// fn, once StopServingGuiRequests() has been called.
bool RunOnGuiThread(const std::function<void()>& fn);

// The reverse: called on the window's thread, runs work on a thread of its
// own and keeps the main context turning, with the busy pointer over the
// program's windows, until work returns. Called on any other thread, runs
// work there at once.
void RunBesideGuiThread(const std::function<void()>& work);

// What RunBesideGuiThread calls (true, then false) around its wait, so
// that the window can show it is busy.
void ShowBusyWith(void (*show)(bool busy));

// Shutdown: releases every thread waiting in RunOnGuiThread (they get false)
// and refuses later requests.
void StopServingGuiRequests();
