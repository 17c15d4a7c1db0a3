#include "app/ui/RemoteReceiver.h"

#include <vector>

#include "app/RemoteRecords.h"
#include "ui/kit/ExceptionGuard.h"

namespace {

constexpr int32_t kBusy = static_cast<int32_t>(ViewerResultCode::kBusy);

}  // namespace

CRemoteReceiver::CRemoteReceiver(std::unique_ptr<platform::RemoteListener> listener,
                                 Handler handler, std::function<void()> quit)
    : listener_(std::move(listener)), handler_(std::move(handler)), quit_(std::move(quit)) {
  listenNotifier_ =
      std::make_unique<QSocketNotifier>(listener_->ListenDescriptor(), QSocketNotifier::Read);
  QObject::connect(listenNotifier_.get(), &QSocketNotifier::activated,
                   [this] { AcceptConnections(); });
}

CRemoteReceiver::~CRemoteReceiver() {
  for (auto& [id, notifier] : notifiers_) delete notifier;
}

void CRemoteReceiver::AcceptConnections() {
  for (const uint64_t id : listener_->Accept()) {
    auto* notifier = new QSocketNotifier(listener_->Descriptor(id), QSocketNotifier::Read);
    notifiers_[id] = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, [this, id] { ReadConnection(id); });
  }
}

void CRemoteReceiver::Forget(uint64_t id) {
  const auto found = notifiers_.find(id);
  if (found == notifiers_.end()) return;
  found->second->setEnabled(false);
  found->second->deleteLater();
  notifiers_.erase(found);
}

void CRemoteReceiver::ReadConnection(uint64_t id) {
  std::vector<platform::RemoteFrame> frames;
  if (!listener_->Receive(id, frames)) Forget(id);
  for (platform::RemoteFrame& frame : frames) {
    if (running_) {
      listener_->Reply(id, frame.sequence, kBusy);
      continue;
    }
    if (frame.command == platform::RemoteCommandCode("quit")) {
      listener_->Reply(id, frame.sequence, 0);
      kit::Guarded("remote quit", [this] { quit_(); });
      continue;
    }
    running_ = true;
    int32_t result = kBusy;
    kit::Guarded("remote command", [&] { result = handler_(frame.command, frame.record); });
    running_ = false;
    listener_->Reply(id, frame.sequence, result);
  }
}
