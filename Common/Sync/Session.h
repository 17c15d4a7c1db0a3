#pragma once
// CSession: one client's connection to the server as its channels see it.
// It owns the message layer (the connection, the reply queues, the client
// slots and the sequence counter), the handler table of pushed messages, the
// keep-alive clock, the lock that keeps joining and disconnecting apart
// from a synchronize pass, and the pace of the passes while the server sends
// its initial transfer. The program's channels share the process session;
// a test or a second client makes its own, and two sessions share nothing.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Common/QoRPC/Rpc.h"

class CSync;

class CSession {
 public:
  // Applies the pushed message at the head of queue 0 (it takes the message
  // itself, by copy or hand-over); 0 or an error code.
  using PushHandler = std::function<int(CSync&)>;
  static constexpr int kFirstPushType = 33;
  static constexpr int kLastPushType = 64;

  CSession() = default;
  CSession(const CSession&) = delete;
  CSession& operator=(const CSession&) = delete;

  // The session of the program's channels, made on first use; each channel
  // holds it, so it lasts as long as the last of them.
  static std::shared_ptr<CSession> Process();

  CRpc& Rpc() { return rpc_; }

  // The handler table of pushed types 33 to 64; a type without a handler is
  // discarded by the pass.
  void SetPushHandler(int type, PushHandler handler);
  void ClearPushHandlers();
  PushHandler HandlerFor(int type);

  // Joining and disconnecting change the connection that a pass on the
  // synchronisation thread reads; they never overlap. No request waits while
  // holding it (the log-in wait relies on the pass to read its reply).
  std::mutex& ConnectionMutex() { return connectionMutex_; }

  // The keep-alive clock in seconds; -1 while unset. Restarted by each
  // log-in, otherwise set by the first keep-alive.
  std::atomic<int64_t>& KeepAliveClock() { return keepAliveClock_; }

  // A server whose connection closed is said once per connection: true the
  // first time after each join or disconnect. A log-out marks it told, as
  // a server may close the connection it was asked to end.
  bool TakeLossToTell() { return !lossTold_.exchange(true); }
  void SetLossTold(bool told) { lossTold_ = told; }

  // The initial transfer: from a log-in's request until the server's status
  // 2 (the transfer complete) has been applied, the disconnect, or
  // kTransferQuiet without a message. The server sends everything it holds
  // at once, and the operator waits for all of it: meanwhile a pass that
  // leaves messages in queue 0 is followed by the next at once, and a pass
  // that found nothing waits kTransferLook rather than the interval.
  static constexpr auto kTransferLook = std::chrono::milliseconds(2);
  static constexpr auto kTransferQuiet = std::chrono::seconds(10);
  // Marks the transfer and wakes the synchronisation thread, which reads the
  // log-in's reply as soon as it comes rather than at its next tick.
  void BeginInitialTransfer();
  void EndInitialTransfer();
  bool InInitialTransfer() const { return transferring_.load(); }
  // The pass took a message off queue 0.
  void NoteMessageTaken();
  // How long the synchronisation thread waits after a pass; `interval` is
  // its own pace.
  std::chrono::milliseconds NextPassDelay(std::chrono::milliseconds interval);
  // What wakes the synchronisation thread that paces itself by this session
  // (empty: none); the thread's owner clears it before the thread goes.
  void SetPassWaker(std::function<void()> waker);

 private:
  CRpc rpc_;
  std::mutex connectionMutex_;
  std::atomic<int64_t> keepAliveClock_{-1};
  std::atomic<bool> lossTold_{false};
  std::mutex wakerMutex_;
  std::function<void()> passWaker_;
  std::atomic<bool> transferring_{false};
  // When the transfer began or last brought a message, in ticks.
  std::atomic<uint64_t> transferActive_{0};
  std::mutex handlerMutex_;
  std::array<PushHandler, kLastPushType - kFirstPushType + 1> handlers_;
};
