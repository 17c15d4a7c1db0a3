#include "Common/Sync/Session.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kSteadyMessageBlocks = size_t{2} << 20;

int64_t Now() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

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
  transferActive_ = Now();
  transferring_ = true;
}

void CSession::EndInitialTransfer() {
  // The message blocks the transfer kept go back, but for what the steady
  // state of pushed messages reuses.
  if (transferring_.exchange(false)) TrimMessageBlocks(kSteadyMessageBlocks);
}

void CSession::NoteMessageTaken() {
  if (transferring_.load(std::memory_order_relaxed)) transferActive_.store(Now());
}

std::chrono::milliseconds CSession::NextPassDelay(std::chrono::milliseconds interval) {
  if (!transferring_) return interval;
  if (!rpc_.IsConnected()) {
    EndInitialTransfer();
    return interval;
  }
  if (rpc_.QueueHasMessage(0)) return std::chrono::milliseconds(0);
  const std::chrono::steady_clock::duration quiet(Now() - transferActive_.load());
  if (quiet > kTransferQuiet) return interval;
  return std::min(interval, std::chrono::milliseconds(kTransferLook));
}
