#pragma once
// A cooperative thread: a task on its own std::thread that runs only while
// the thread that resumed it waits. A baton of two semaphores passes control:
// the resuming (main) thread hands it over in Resume() and gets it back when
// the task calls Yield() or ends, so exactly one of the two runs at a time and
// control changes only at those two points. Code written for a single thread
// (no locks) stays correct as long as it touches shared state only while it
// holds the baton.
//
// Yield() is static so that code deep inside a task (file copies, folder
// scans) can hand control back without knowing which thread it runs on; on
// any thread that is not a cooperative task it does nothing.

#include <functional>
#include <memory>

namespace platform {

class CooperativeThread {
 public:
  using Task = std::function<void()>;
  // Told on every change of control, on the thread that receives it: true
  // when the resuming thread runs again, false when the task runs.
  using SwitchHook = std::function<void(bool mainRunning)>;

  // Creates the task suspended; it first runs at the first Resume().
  explicit CooperativeThread(Task task, SwitchHook hook = {});
  // A task that has not ended is asked to stop (StopRequested() answers true)
  // and resumed until it returns; a task that never started does not run.
  ~CooperativeThread();
  CooperativeThread(const CooperativeThread&) = delete;
  CooperativeThread& operator=(const CooperativeThread&) = delete;

  // From the owning thread: runs the task until it yields or ends. Answers
  // true while the task has not ended. An exception that escaped the task is
  // rethrown here, once, when the task ends with it. Calling it from inside a
  // task, or after the task ended, does nothing and answers false.
  bool Resume();
  bool Finished() const;

  // From inside a task: hands control back to the thread that resumed it and
  // returns when resumed again. Elsewhere: returns at once.
  static void Yield();
  // True on the thread of a cooperative task.
  static bool InTask();
  // Inside a task: true once its owner is being destroyed; the task should
  // return at its next chance.
  static bool StopRequested();

 private:
  struct Baton;
  static thread_local Baton* current_;  // the task running on this thread
  std::unique_ptr<Baton> baton_;
};

}  // namespace platform
