#pragma once
// The Viewer's side of the remote-control socket on the event loop: socket
// notifiers accept connections and read their frames, each frame runs on
// the main thread between events (or inside a modal run) through the
// handler, and its answer goes back in request order. One command runs at
// a time: a frame that arrives while one runs (say, in an alert's nested
// loop) is answered 8, busy, without running. The lowercase word "quit" is
// the request to quit the application: it is answered 0, then the quit
// handler runs.
//
// A connection's notifiers follow its state after every call on it: the
// read notifier goes when the peer writes no more or the connection is
// closed (before its descriptor can be reused), a write notifier is there
// only while answers wait for a peer that is slow to read. When the process
// has no descriptor left, the listening socket is not watched until a
// connection closes or a short pause passes, so that it cannot wake the
// loop without end.

#include <QSocketNotifier>
#include <QTimer>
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
  // Connections open now (tests).
  size_t ConnectionCount() const { return listener_->ConnectionCount(); }

 private:
  struct Notifiers {
    QSocketNotifier* read = nullptr;  // deleted later: one may be signalling
    QSocketNotifier* write = nullptr;
  };
  void AcceptConnections();
  void ResumeAccepting();
  void ReadConnection(uint64_t connection);
  void WriteConnection(uint64_t connection);
  // Makes the connection's notifiers match what the listener now holds.
  void Settle(uint64_t connection);
  static void Drop(QSocketNotifier*& notifier);

  std::unique_ptr<platform::RemoteListener> listener_;
  Handler handler_;
  std::function<void()> quit_;
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  QTimer acceptPause_;
  std::map<uint64_t, Notifiers> notifiers_;
  bool running_ = false;
  // A DELT or QUIT answered busy while a command ran (its sender ends its
  // session and will not ask again): handed to the core once that command
  // is done, which removes the input then or as soon as it can.
  uint32_t endedSession_ = 0;
};
