#pragma once
// The tick clock: 60ths of a second from a steady clock, and the wall clock
// as UTC seconds since 1 January 1904. Both can be replaced in tests so that
// time-outs are exercised without waiting.

#include <cstdint>
#include <functional>

namespace platform {

// Ticks since an arbitrary start; never goes backwards.
uint64_t Ticks();

// UTC seconds since 1904-01-01 00:00:00.
uint64_t SecondsSince1904();

// Seconds between 1904-01-01 and 1970-01-01.
inline constexpr uint64_t kEpochDelta1904 = 2082844800ULL;

// Test hooks. Passing an empty function restores the real clock.
void SetTickSource(std::function<uint64_t()> source);
void SetWallClockSource(std::function<uint64_t()> source);

// A manual clock for tests: install it, then Advance() it.
class ManualTicks {
 public:
  explicit ManualTicks(uint64_t start = 1000);
  ~ManualTicks();
  ManualTicks(const ManualTicks&) = delete;
  ManualTicks& operator=(const ManualTicks&) = delete;
  void Advance(uint64_t ticks) { now_ += ticks; }
  uint64_t Now() const { return now_; }

 private:
  uint64_t now_;
};

}  // namespace platform
