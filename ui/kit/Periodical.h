#pragma once
// Periodicals: idlers get time when the event loop has nothing to do (at
// most once per sleep time), repeaters on every pass of the loop. One
// QTimer at the loop's sleep time drives the passes; pass hooks run first in
// each pass (what yield attachments and the like need). Time is the tick
// clock of platform/clock, so tests run passes by hand under ManualTicks.
// Everything here belongs to the main thread.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace kit {

class Periodical {
 public:
  Periodical() = default;
  virtual ~Periodical();
  Periodical(const Periodical&) = delete;
  Periodical& operator=(const Periodical&) = delete;

  virtual void SpendTime() = 0;

  void StartIdling();
  void StopIdling();
  bool IsIdling() const;
  void StartRepeating();
  void StopRepeating();
  bool IsRepeating() const;
};

using PassHookId = uint64_t;

// The passes of the event loop.
class EventLoopPasses {
 public:
  // Sleep time in ticks: how long the loop may wait for events before the
  // idlers get their time.
  static void SetSleepTime(uint64_t ticks);
  static uint64_t GetSleepTime();

  // One pass: the hooks, the idlers when the sleep time has passed since
  // their last turn, then the repeaters. Exceptions are contained per call.
  static void RunPass();

  static PassHookId AddPassHook(std::function<void()> hook);
  static void RemovePassHook(PassHookId id);

  // Starts or stops the QTimer that runs passes from the event loop.
  static void StartTimer();
  static void StopTimer();
};

}  // namespace kit
