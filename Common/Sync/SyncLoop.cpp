/*
 * Repeats a pass on its own thread, waiting between passes on a condition variable. The mutex
 * guards the stop and wake flags and the pass count. It is released while the pass and the cadence
 * run, so either may call Wake without deadlock.
 */
#include "Common/Sync/SyncLoop.h"

#include "Common/Sync/Session.h"
#include "Common/Sync/Sync.h"

CSyncLoop::CSyncLoop(CSync& channel, std::chrono::milliseconds interval)
    : CSyncLoop(
          [&channel] { return channel.Synchronize(); }, interval,
          [&channel](std::chrono::milliseconds i) { return channel.Session().NextPassDelay(i); }) {
  wakingSession_ = &channel.Session();
  wakingSession_->SetPassWaker([this] { Wake(); });
}

CSyncLoop::CSyncLoop(Pass pass, std::chrono::milliseconds interval, Cadence cadence)
    : pass_(std::move(pass)),
      interval_(interval),
      cadence_(std::move(cadence)),
      thread_([this] { Run(); }) {}

CSyncLoop::~CSyncLoop() {
  // The waker captures this loop, so it is taken out of the session before the thread is joined.
  if (wakingSession_) wakingSession_->SetPassWaker({});
  Stop();
}

void CSyncLoop::Cancel() {
  cancelled_.store(true);
}

void CSyncLoop::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CSyncLoop::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

bool CSyncLoop::HasEnded() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

uint64_t CSyncLoop::Passes() const {
  std::lock_guard lock(mutex_);
  return passes_;
}

void CSyncLoop::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    // The pass's result is not used: handler errors never reach the user.
    pass_();
    const std::chrono::milliseconds delay = cadence_ ? cadence_(interval_) : interval_;
    lock.lock();
    ++passes_;
    // The tick's order: the pass first, then the test for cancellation.
    if (cancelled_.load()) break;
    // A Wake during the pass leaves woken_ set, so this wait returns at once. Cancel does not
    // notify: a loop cancelled while waiting sits out the wait and runs one more pass.
    if (delay.count() > 0) wake_.wait_for(lock, delay, [this] { return stop_ || woken_; });
    woken_ = false;
  }
  ended_ = true;
}
