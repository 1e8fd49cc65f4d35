// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/Threads.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/system/MainLoop.h"

namespace {

// One record per started thread. The flag is shared with the thread's lambda, so it stays alive
// after the record is erased, moved out or detached.
struct ThreadRecord {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> running;
};

// TableLock guards Table and NextIdentity; every function below takes it before touching them.
std::mutex TableLock;
std::map<int, ThreadRecord> Table;
// Starts at 1 so that 0 stays "none". Identities only grow and are never handed out twice.
int NextIdentity = 1;

// Ended threads are joined as new ones start, so records do not pile up.
void ReapEnded() {
  for (auto it = Table.begin(); it != Table.end();) {
    // Only threads whose procedure has returned are joined, so the join waits just for the
    // lambda's last steps while TableLock is held.
    if (!it->second.running->load()) {
      if (it->second.thread.joinable()) it->second.thread.join();
      it = Table.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

int ThreadStart(ThreadProcedure procedure, int argument) {
  std::lock_guard<std::mutex> lock(TableLock);
  ReapEnded();
  auto running = std::make_shared<std::atomic<bool>>(true);
  ThreadRecord record;
  try {
    record.thread = std::thread([procedure, argument, running] {
      procedure(argument);
      // The flag is cleared only after the procedure returns. The GUI thread is then woken, so a
      // PumpUntil waiting on this flag checks it again.
      running->store(false);
      WakeGuiThread();
    });
  } catch (const std::system_error&) {
    // No record is made, and 0 marks the failure.
    return 0;
  }
  record.running = running;
  int identity = NextIdentity++;
  Table.emplace(identity, std::move(record));
  return identity;
}

bool ThreadIsRunning(int identity) {
  std::lock_guard<std::mutex> lock(TableLock);
  auto it = Table.find(identity);
  return it != Table.end() && it->second.running->load();
}

void ThreadJoin(int identity) {
  ThreadRecord record;
  {
    std::lock_guard<std::mutex> lock(TableLock);
    auto it = Table.find(identity);
    if (it == Table.end()) return;
    // The record leaves the table under the lock, so a second join of the same id returns at once.
    // The wait itself happens without the lock.
    record = std::move(it->second);
    Table.erase(it);
  }
  // The window's thread keeps serving the thread's requests while it waits,
  // or a thread waiting on it would never end.
  if (OnGuiThread()) PumpUntil([&] { return !record.running->load(); });
  if (record.thread.joinable()) record.thread.join();
}

void ThreadsRelease() {
  std::lock_guard<std::mutex> lock(TableLock);
  for (auto& [identity, record] : Table)
    if (record.thread.joinable()) record.thread.detach();
  Table.clear();
}
