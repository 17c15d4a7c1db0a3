#include "Common/Sync/Session.h"

#include <utility>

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
