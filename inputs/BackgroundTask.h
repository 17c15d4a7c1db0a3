#pragma once
// The core's one background task (the scan of an input) and what it shares
// with the main thread. The task runs in slices: the main thread hands it
// control from its idle time and gets it back at the task's yield points
// (CMacCoreHelper::Yield), so the two never run at once. Tests and tools may
// run the task inline, to its end, at Start.
//
// The main thread reads only the shared progress while the task runs; those
// fields are atomics so that a threaded runner needs no locks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/thread/CooperativeThread.h"

struct SBackgroundProgress {
  std::atomic<int32_t> state{0};
  std::atomic<int64_t> progress{0};
  std::atomic<int64_t> total{0};
};

class CBackgroundTaskRunner {
 public:
  using Task = std::function<void()>;
  virtual ~CBackgroundTaskRunner() = default;
  // Takes the task; false while another one is running.
  virtual bool Start(Task task) = 0;
  // From the main thread's idle time: lets the task run to its next yield
  // point. Answers true while it has not ended.
  virtual bool Step() = 0;
  virtual bool IsRunning() const = 0;
};

// The core's runner: the task on a cooperative thread, resumed by Step and
// handing control back at every CMacCoreHelper::Yield.
class CCooperativeTaskRunner : public CBackgroundTaskRunner {
 public:
  bool Start(Task task) override;
  bool Step() override;
  bool IsRunning() const override;

 private:
  std::unique_ptr<platform::CooperativeThread> thread_;
};

// Runs each task to its end inside Start.
class CInlineTaskRunner : public CBackgroundTaskRunner {
 public:
  bool Start(Task task) override;
  bool Step() override { return false; }
  bool IsRunning() const override { return false; }
  int32_t tasksRun = 0;
};
