#pragma once
// CSyncLoop: the synchronisation thread. It runs one synchronize pass of a
// channel at every interval (0.3 seconds in the client) until it is stopped
// or destroyed. The channel must outlive the loop.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CSync;

class CSyncLoop {
 public:
  explicit CSyncLoop(CSync& channel,
                     std::chrono::milliseconds interval = std::chrono::milliseconds(300));
  ~CSyncLoop();
  CSyncLoop(const CSyncLoop&) = delete;
  CSyncLoop& operator=(const CSyncLoop&) = delete;

  // Ends the thread after the pass in progress; safe to call twice.
  void Stop();
  // Passes run so far.
  uint64_t Passes() const;

 private:
  void Run();

  CSync& channel_;
  const std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  uint64_t passes_ = 0;
  std::thread thread_;
};
