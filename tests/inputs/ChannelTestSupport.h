#pragma once
// Test clock for the RIP channel: a manual tick clock that moves on each time
// the code under test gives the event loop a turn, so every time-out is
// reached in a bounded number of passes without waiting for real ticks.

#include <cstdint>

#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"

class CTickingCoreHelper : public CMacCoreHelperImp {
 public:
  explicit CTickingCoreHelper(uint64_t ticksPerTurn) : step_(ticksPerTurn) {
    previous_ = CMacCoreHelper::Install(this);
  }
  ~CTickingCoreHelper() override { CMacCoreHelper::Install(previous_); }
  CTickingCoreHelper(const CTickingCoreHelper&) = delete;
  CTickingCoreHelper& operator=(const CTickingCoreHelper&) = delete;

  void YieldToEvents() override {
    ++turns;
    clock.Advance(step_);
  }
  uint64_t Now() const { return clock.Now(); }

  platform::ManualTicks clock;
  int turns = 0;

 private:
  uint64_t step_;
  CMacCoreHelperImp* previous_;
};
