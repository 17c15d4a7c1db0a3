/*
 * Answers each clock from its replaceable source when one is set, else from the system. The source
 * is copied under the mutex and called outside it, so it may take its time or use these functions
 * itself.
 */
#include "platform/clock/Ticks.h"

#include <chrono>
#include <mutex>

namespace platform {
namespace {

std::mutex gMutex;
std::function<uint64_t()> gTickSource;
std::function<uint64_t()> gWallSource;

uint64_t RealTicks() {
  using namespace std::chrono;
  // Set on the first call, so the real count starts near 0 there.
  static const auto start = steady_clock::now();
  const auto elapsed = steady_clock::now() - start;
  // Multiplying first keeps fractions of a second: 500000 * 60 / 1000000 is 30 ticks, where
  // dividing first would give 0.
  return static_cast<uint64_t>(duration_cast<microseconds>(elapsed).count()) * 60 / 1000000;
}

uint64_t RealSeconds1904() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(duration_cast<seconds>(now).count()) + kEpochDelta1904;
}

}  // namespace

uint64_t Ticks() {
  std::function<uint64_t()> source;
  {
    std::lock_guard lock(gMutex);
    source = gTickSource;
  }
  return source ? source() : RealTicks();
}

uint64_t SecondsSince1904() {
  std::function<uint64_t()> source;
  {
    std::lock_guard lock(gMutex);
    source = gWallSource;
  }
  return source ? source() : RealSeconds1904();
}

void SetTickSource(std::function<uint64_t()> source) {
  std::lock_guard lock(gMutex);
  gTickSource = std::move(source);
}

void SetWallClockSource(std::function<uint64_t()> source) {
  std::lock_guard lock(gMutex);
  gWallSource = std::move(source);
}

ManualTicks::ManualTicks(uint64_t start) : now_(start) {
  // The source points at this object, so the destructor must remove it.
  SetTickSource([this] { return now_; });
}

ManualTicks::~ManualTicks() {
  SetTickSource({});
}

}  // namespace platform
