#include "Common/Sync/SyncLoop.h"

#include "Common/Sync/Sync.h"

CSyncLoop::CSyncLoop(CSync& channel, std::chrono::milliseconds interval)
    : channel_(channel), interval_(interval), thread_([this] { Run(); }) {}

CSyncLoop::~CSyncLoop() {
  Stop();
}

void CSyncLoop::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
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
    channel_.Synchronize();
    lock.lock();
    ++passes_;
    wake_.wait_for(lock, interval_, [this] { return stop_; });
  }
}
