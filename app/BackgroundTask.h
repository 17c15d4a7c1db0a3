#pragma once
// The core's one background task: a cooperative thread that runs the
// function of the task record while the main thread waits, and hands the
// baton back whenever the task yields (through the core helper, between
// the chunks of its file work). The main thread gives it time on every pass
// of the event loop: one turn, then turns until the two-tick boundary, so
// the task gets the processor in quanta of two ticks and the main thread
// one pass between them. Nothing here touches the user interface.

#include <cstdint>
#include <memory>

#include "platform/thread/CooperativeThread.h"

// What the core hands to StartBackgroundTask: the function that the task
// runs with the record itself. The records of particular tasks derive from
// it and carry their own state.
struct BackgroundTaskRecord {
  void (*function)(BackgroundTaskRecord& record) = nullptr;
};

class CBackgroundTask {
 public:
  CBackgroundTask() = default;
  // Lets a task that is still running finish (never leaves its thread
  // alive).
  ~CBackgroundTask();
  CBackgroundTask(const CBackgroundTask&) = delete;
  CBackgroundTask& operator=(const CBackgroundTask&) = delete;

  // Told at every change of control of the tasks started from now on (true:
  // the main thread runs again).
  void SetSwitchHook(platform::CooperativeThread::SwitchHook hook) { hook_ = std::move(hook); }

  // Creates the task and gives it its first turn. False when a task exists
  // already or the record has no function.
  bool Start(BackgroundTaskRecord& record);
  // Runs the task to its end and joins its thread; nothing without a task.
  // An exception that ended the task comes out here.
  void End();
  // A task exists (it may have returned already: the core ends it).
  bool Exists() const { return thread_ != nullptr; }
  // The task's function returned.
  bool Finished() const;

  // One pass of the event loop: one turn for the task, then turns until
  // the tick count reaches the next-yield time, which then becomes now + 2.
  // An exception that ended the task comes out here.
  void GiveTime();

  static constexpr uint64_t kQuantumTicks = 2;

 private:
  platform::CooperativeThread::SwitchHook hook_;
  std::unique_ptr<platform::CooperativeThread> thread_;
  uint64_t nextYield_ = 0;
};

// The program's one background task (the core starts and ends it through
// its call-backs and polls it in its idle task).
CBackgroundTask& BackgroundTask();
