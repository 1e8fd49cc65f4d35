// SPDX-License-Identifier: GPL-3.0-or-later
// The queue between the toolkit's callbacks and the program's own loop: a
// callback only queues, the loop takes one event at a time.
#include <deque>
#include <utility>

#include "platform/gui/Gui.h"
#include "platform/gui/GuiInternal.h"
#include "platform/system/MainLoop.h"

namespace {

std::deque<std::pair<int, int>> Events;

}  // namespace

void QueueEvent(int kind, int control) {
  Events.emplace_back(kind, control);
  // WaitEvent re-checks its queue after every turn of the main context.
}

int WaitEvent(int& control) {
  PumpUntil([] { return !Events.empty(); });
  auto [kind, number] = Events.front();
  Events.pop_front();
  control = number;
  return kind;
}

void EventsRelease() { Events.clear(); }
