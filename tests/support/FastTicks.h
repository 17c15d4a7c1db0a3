#pragma once
// A tick clock the tests run faster for a while: a reply's wait passed
// without waiting it out.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/clock/Ticks.h"

// The tick clock run `speed` times as fast while it lives (a reply's wait
// passed without waiting), then at its own pace again from where it got to:
// it never goes back while a wait may have read it.
class FastTicks {
 public:
  explicit FastTicks(int speed) : state_(Shared()) {
    std::lock_guard lock(state_->mutex);
    state_->Advance();
    state_->speed = speed;
  }
  ~FastTicks() {
    std::lock_guard lock(state_->mutex);
    state_->Advance();
    state_->speed = 1;
  }
  FastTicks(const FastTicks&) = delete;
  FastTicks& operator=(const FastTicks&) = delete;

  // The real clock back (once the session has ended).
  static void Restore() {
    if (!Slot()) return;
    platform::SetTickSource({});
    Slot().reset();
  }

 private:
  struct State {
    std::mutex mutex;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    uint64_t startTicks = platform::Ticks();
    int64_t microseconds = 0;
    int speed = 1;
    void Advance() {
      const auto now = std::chrono::steady_clock::now();
      microseconds +=
          std::chrono::duration_cast<std::chrono::microseconds>(now - last).count() * speed;
      last = now;
    }
  };
  static std::shared_ptr<State>& Slot() {
    static std::shared_ptr<State> slot;
    return slot;
  }
  static std::shared_ptr<State>& Shared() {
    std::shared_ptr<State>& shared = Slot();
    if (!shared) {
      shared = std::make_shared<State>();
      platform::SetTickSource([state = shared] {
        std::lock_guard lock(state->mutex);
        state->Advance();
        return state->startTicks + static_cast<uint64_t>(state->microseconds) * 60 / 1000000;
      });
    }
    return shared;
  }
  std::shared_ptr<State> state_;
};
