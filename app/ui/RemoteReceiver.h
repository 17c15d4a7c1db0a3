#pragma once
// The Viewer's side of the remote-control socket on the event loop: socket
// notifiers accept connections and read their frames, each frame runs on
// the main thread between events (or inside a modal run) through the
// handler, and its answer goes back in request order. One command runs at
// a time: a frame that arrives while one runs (say, in an alert's nested
// loop) is answered 8, busy, without running. The lowercase word "quit" is
// the request to quit the application: it is answered 0, then the quit
// handler runs.

#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>

#include "platform/remote/RemoteSocket.h"

class CRemoteReceiver {
 public:
  using Handler = std::function<int32_t(uint32_t command, std::span<const uint8_t> record)>;

  CRemoteReceiver(std::unique_ptr<platform::RemoteListener> listener, Handler handler,
                  std::function<void()> quit);
  ~CRemoteReceiver();
  CRemoteReceiver(const CRemoteReceiver&) = delete;
  CRemoteReceiver& operator=(const CRemoteReceiver&) = delete;

  // A command is running now.
  bool IsRunning() const { return running_; }

 private:
  void AcceptConnections();
  void ReadConnection(uint64_t connection);
  void Forget(uint64_t connection);

  std::unique_ptr<platform::RemoteListener> listener_;
  Handler handler_;
  std::function<void()> quit_;
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  std::map<uint64_t, QSocketNotifier*> notifiers_;  // deleted later: one may be signalling
  bool running_ = false;
};
