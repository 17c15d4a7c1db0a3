#pragma once
// CSyncLoop: the synchronisation thread. At every interval (0.3 seconds in
// the client) it runs one pass, by default a synchronize pass of a channel,
// until it is cancelled, stopped or destroyed. The client's facade gives a
// pass of its own that skips while the client quits after losing the
// server. A cadence may shorten the wait after a pass: a channel's loop
// follows its session's (passes back to back while the initial transfer
// arrives), and the start of a transfer wakes it. The channel, or whatever
// the pass uses, must outlive the loop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CSession;
class CSync;

class CSyncLoop {
 public:
  // One pass; its result is not looked at.
  using Pass = std::function<int()>;
  // The wait after a pass, given the loop's interval; called on the loop's
  // thread after each pass.
  using Cadence = std::function<std::chrono::milliseconds(std::chrono::milliseconds interval)>;

  explicit CSyncLoop(CSync& channel,
                     std::chrono::milliseconds interval = std::chrono::milliseconds(300));
  // Without a cadence every wait is the interval.
  explicit CSyncLoop(Pass pass, std::chrono::milliseconds interval = std::chrono::milliseconds(300),
                     Cadence cadence = {});
  ~CSyncLoop();
  CSyncLoop(const CSyncLoop&) = delete;
  CSyncLoop& operator=(const CSyncLoop&) = delete;

  // Only marks the loop: the thread ends after the pass of its next tick.
  // Safe from any thread, a pass of this loop included (it does not wait).
  void Cancel();
  bool IsCancelled() const { return cancelled_.load(); }
  // Ends the thread after the pass in progress and joins it; safe to call
  // twice. Never from a pass of this loop.
  void Stop();
  // Ends the wait in progress (or the next one): the next pass runs now.
  void Wake();
  // Whether the thread has ended (after a cancel or a stop).
  bool HasEnded() const;
  // Passes run so far.
  uint64_t Passes() const;

 private:
  void Run();

  Pass pass_;
  const std::chrono::milliseconds interval_;
  Cadence cadence_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool woken_ = false;
  // The session whose initial transfer wakes the loop (a channel's loop).
  CSession* wakingSession_ = nullptr;
  bool ended_ = false;
  std::atomic<bool> cancelled_{false};
  uint64_t passes_ = 0;
  std::thread thread_;
};
