#include "Common/Sync/Session.h"

#include <algorithm>
#include <utility>

#include "platform/clock/Ticks.h"

namespace {

constexpr size_t kSteadyMessageBlocks = size_t{2} << 20;
constexpr uint64_t kTicksPerSecond = 60;

}  // namespace

std::shared_ptr<CSession> CSession::Process() {
  static const std::shared_ptr<CSession> session = std::make_shared<CSession>();
  return session;
}

void CSession::SetPushHandler(int type, PushHandler handler) {
  if (type < kFirstPushType || type > kLastPushType) return;
  std::lock_guard lock(handlerMutex_);
  handlers_[static_cast<size_t>(type - kFirstPushType)] = std::move(handler);
}

void CSession::ClearPushHandlers() {
  std::lock_guard lock(handlerMutex_);
  for (PushHandler& h : handlers_) h = nullptr;
}

CSession::PushHandler CSession::HandlerFor(int type) {
  if (type < kFirstPushType || type > kLastPushType) return nullptr;
  std::lock_guard lock(handlerMutex_);
  return handlers_[static_cast<size_t>(type - kFirstPushType)];
}

void CSession::BeginInitialTransfer() {
  transferActive_ = platform::Ticks();
  transferring_ = true;
  // Called under the lock, so that the thread cannot go while it is woken.
  std::lock_guard lock(wakerMutex_);
  if (passWaker_) passWaker_();
}

void CSession::SetPassWaker(std::function<void()> waker) {
  std::lock_guard lock(wakerMutex_);
  passWaker_ = std::move(waker);
}

void CSession::EndInitialTransfer() {
  // The message blocks the transfer kept go back, but for what the steady
  // state of pushed messages reuses.
  if (transferring_.exchange(false)) TrimMessageBlocks(kSteadyMessageBlocks);
}

void CSession::NoteMessageTaken() {
  if (transferring_.load(std::memory_order_relaxed)) transferActive_.store(platform::Ticks());
}

std::chrono::milliseconds CSession::NextPassDelay(std::chrono::milliseconds interval) {
  if (!transferring_) return interval;
  if (!rpc_.IsConnected()) {
    EndInitialTransfer();
    return interval;
  }
  if (rpc_.QueueHasMessage(0)) return std::chrono::milliseconds(0);
  const uint64_t now = platform::Ticks();
  const uint64_t active = transferActive_.load();
  const uint64_t quietTicks = now > active ? now - active : 0;
  if (quietTicks > static_cast<uint64_t>(kTransferQuiet.count()) * kTicksPerSecond) {
    // A server that never says its transfer is complete: the quiet ends the
    // transfer, or every later push would start its quick passes again.
    EndInitialTransfer();
    return interval;
  }
  return std::min(interval, std::chrono::milliseconds(kTransferLook));
}
