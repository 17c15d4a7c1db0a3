/*
 * Turns socket readiness into handler calls and sends the results back. AcceptConnections gives
 * each new connection a read notifier, whose signal makes ReadConnection take the waiting frames,
 * run them in turn and reply. Settle follows every receive, send and reply, since each can change
 * the connection's state. Connections are looked up by id, so settling one already gone does
 * nothing.
 */
#include "app/ui/RemoteReceiver.h"

#include <utility>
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
  acceptPause_.setSingleShot(true);
  acceptPause_.setInterval(static_cast<int>(platform::kRemoteAcceptPause.count()));
  QObject::connect(&acceptPause_, &QTimer::timeout, [this] { ResumeAccepting(); });
}

CRemoteReceiver::~CRemoteReceiver() {
  // The notifiers are raw pointers without a Qt parent, so destroying the map alone would leak
  // them.
  for (auto& [id, notifiers] : notifiers_) {
    delete notifiers.read;
    delete notifiers.write;
  }
}

void CRemoteReceiver::AcceptConnections() {
  for (const uint64_t id : listener_->Accept()) {
    auto* notifier = new QSocketNotifier(listener_->Descriptor(id), QSocketNotifier::Read);
    notifiers_[id].read = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, [this, id] { ReadConnection(id); });
  }
  if (listener_->AcceptStalled()) {
    listenNotifier_->setEnabled(false);
    acceptPause_.start();
  }
}

void CRemoteReceiver::ResumeAccepting() {
  // Settle calls this whenever a connection ends, so it does nothing unless accepting is paused.
  // Whichever comes first, that or the timer, ends the pause.
  if (listenNotifier_->isEnabled()) return;
  acceptPause_.stop();
  listenNotifier_->setEnabled(true);
  AcceptConnections();
}

// The notifier may be emitting the signal that led here, so it is deleted later and disabled now
// to stay silent until then. The null lets Settle make a new one.
void CRemoteReceiver::Drop(QSocketNotifier*& notifier) {
  if (!notifier) return;
  notifier->setEnabled(false);
  notifier->deleteLater();
  notifier = nullptr;
}

void CRemoteReceiver::Settle(uint64_t id) {
  const auto found = notifiers_.find(id);
  if (found == notifiers_.end()) return;
  Notifiers& notifiers = found->second;
  if (listener_->Descriptor(id) < 0) Drop(notifiers.read);
  const int writeFd = listener_->WriteDescriptor(id);
  if (writeFd < 0) {
    Drop(notifiers.write);
  } else if (!notifiers.write) {
    notifiers.write = new QSocketNotifier(writeFd, QSocketNotifier::Write);
    QObject::connect(notifiers.write, &QSocketNotifier::activated,
                     [this, id] { WriteConnection(id); });
  }
  if (!listener_->HasConnection(id)) {
    notifiers_.erase(found);
    // A descriptor is free again.
    ResumeAccepting();
  }
}

void CRemoteReceiver::WriteConnection(uint64_t id) {
  listener_->SendPending(id);
  Settle(id);
}

void CRemoteReceiver::ReadConnection(uint64_t id) {
  std::vector<platform::RemoteFrame> frames;
  listener_->Receive(id, frames);
  // Settled before a handler runs: in a nested event loop, a read notifier left on an ended
  // connection would keep firing.
  Settle(id);
  for (platform::RemoteFrame& frame : frames) {
    if (running_) {
      if (frame.command == platform::RemoteCommandCode("DELT") ||
          frame.command == platform::RemoteCommandCode("QUIT"))
        endedSession_ = frame.command;
      listener_->Reply(id, frame.sequence, kBusy);
      Settle(id);
      continue;
    }
    if (frame.command == platform::RemoteCommandCode("quit")) {
      listener_->Reply(id, frame.sequence, 0);
      Settle(id);
      kit::Guarded("remote quit", [this] { quit_(); });
      continue;
    }
    running_ = true;
    // Stays the answer if the handler throws instead of returning.
    int32_t result = kBusy;
    kit::Guarded("remote command", [&] { result = handler_(frame.command, frame.record); });
    // Since running_ is still true, frames that arrive during this call are answered busy too. Its
    // result is dropped, as the sender already has its answer.
    if (const uint32_t ended = std::exchange(endedSession_, 0))
      kit::Guarded("remote command", [&] { handler_(ended, {}); });
    running_ = false;
    listener_->Reply(id, frame.sequence, result);
    Settle(id);
  }
}
