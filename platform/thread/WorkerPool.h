#pragma once
// A fixed set of worker threads for work that may run on every core: a batch
// of independent items (the tiles of one repaint) that the caller waits for,
// helping with them meanwhile, and single jobs that run while the caller goes
// on (a reduced copy being written) and are collected later.
//
// The pool holds no state of its callers: whatever an item touches must be
// its own, or only read while the batch runs. An exception that escapes an
// item or a job is kept and rethrown to whoever waits for it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkerPool {
 public:
  // `threads` workers; 0 takes the hardware threads less one (the
  // caller's), at least one.
  explicit WorkerPool(int32_t threads = 0);
  // Waits for the jobs already queued, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t ThreadCount() const { return static_cast<int32_t>(threads_.size()); }
  // The hardware threads this process may run on (its processor affinity),
  // at least 1.
  static int32_t HardwareThreads();

  // Runs item(0) .. item(count - 1), each once, on the workers and the
  // calling thread, and returns when every item has returned. Items are
  // taken in ascending order. The first exception of an item is rethrown
  // here after the others have ended.
  void RunBatch(int32_t count, const std::function<void(int32_t)>& item);

  // A job that runs on a worker while the caller goes on.
  class Job {
   public:
    // Whether the job has returned (or thrown).
    bool IsDone() const;
    // Returns when the job has returned; rethrows what escaped it (once).
    void Wait();

   private:
    friend class WorkerPool;
    struct State;
    std::shared_ptr<State> state_;
  };
  Job Start(std::function<void()> job);

  // The count of started jobs that have ended, for a caller that sleeps
  // until one more ends: `WaitForJobEnd` returns when the count differs from
  // `seen` (at once when it already does) or `timeout` has passed, and
  // answers whether it differs. A job counts as ended once its handle says
  // it is done.
  uint64_t EndedJobs() const;
  bool WaitForJobEnd(uint64_t seen, std::chrono::milliseconds timeout);

 private:
  void WorkerLoop();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable jobEnded_;
  uint64_t endedJobs_ = 0;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
