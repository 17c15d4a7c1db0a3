#include "Common/Sync/SyncLoop.h"

#include "Common/Sync/Sync.h"

CSyncLoop::CSyncLoop(CSync& channel, std::chrono::milliseconds interval)
    : CSyncLoop([&channel] { return channel.Synchronize(); }, interval) {}

CSyncLoop::CSyncLoop(Pass pass, std::chrono::milliseconds interval)
    : pass_(std::move(pass)), interval_(interval), thread_([this] { Run(); }) {}

CSyncLoop::~CSyncLoop() {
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
    lock.lock();
    ++passes_;
    // The tick's order: the pass first, then the test for cancellation.
    if (cancelled_.load()) break;
    wake_.wait_for(lock, interval_, [this] { return stop_; });
  }
  ended_ = true;
}
