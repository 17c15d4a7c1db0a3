#pragma once
// Timers on the tick clock (platform/clock). The application runs the due
// timers from one Qt timer while any is active; tests install
// platform::ManualTicks, advance it and call RunDueTimers(). Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ckit {

class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Fires once `seconds` from now (rounded to ticks, at least one).
  void StartOnce(double seconds, std::function<void()> fire);
  // Fires every `seconds` until stopped.
  void StartRepeating(double seconds, std::function<void()> fire);
  void Stop();
  bool Active() const { return active_; }
  // The tick at which it fires next.
  uint64_t Due() const { return due_; }

 private:
  friend size_t RunDueTimers();
  void Start(double seconds, bool repeats, std::function<void()> fire);

  std::function<void()> fire_;
  uint64_t interval_ = 0;
  uint64_t due_ = 0;
  bool repeats_ = false;
  bool active_ = false;
};

// Fires every timer whose tick has come, in order of due ticks; a timer
// stopped or destroyed by an earlier one in the same pass does not fire.
// Answers how many fired.
size_t RunDueTimers();
size_t ActiveTimers();

// Ticks of a delay in seconds (60 per second, at least 1).
uint64_t SecondsToTicks(double seconds);

}  // namespace ckit
