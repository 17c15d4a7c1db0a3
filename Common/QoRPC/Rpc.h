#pragma once
// CRpc: the message layer. It turns the byte stream of the server connection
// into messages and back: every message is a 28-byte little-endian header
// followed by a body whose layout depends on the type. Received messages are
// verified and sorted into one queue per client channel (queue 0 holds the
// server's pushed messages), where a caller can wait for the reply to its
// request. The queues and sequence counter are process-wide.
//
// Each endpoint is framed on its own: a message is taken from an endpoint's
// received bytes only once all of it has arrived, so a peer that sends part
// of a message (or of a length word) holds back nobody but itself. A length
// word that cannot be a message, or a peer that closes inside a message,
// closes that connection; nothing is ever read from the middle of a stream.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/Lists/ObList.h"
#include "Common/Transport/Transport.h"

namespace rpc {

inline constexpr uint32_t kHeaderSize = 28;
// Longest message accepted from the network; a length word beyond it (or
// below the header size) is refused and the connection closed.
inline constexpr uint32_t kMaxMessageLength = 16u * 1024u * 1024u;
inline constexpr int kQueueCount = 9;
inline constexpr int kClientSlots = 8;
inline constexpr int kPendingBytes = 4100;
// Bytes of messages from one endpoint that may wait in the queues: while they
// hold this much, nothing more is taken from that endpoint (its received
// bytes wait, bounded by kQoMaxQueuedBytes, then the peer waits in the
// network) until callers take messages out.
inline constexpr int64_t kMaxQueuedMessageBytes = 32 << 20;
static_assert(kMaxMessageLength <= kQoMaxQueuedBytes,
              "the longest message must fit the received-bytes bound");

// Header field offsets.
inline constexpr uint32_t kLengthOffset = 0;
inline constexpr uint32_t kSlotOffset = 4;
inline constexpr uint32_t kPeerOffset = 6;
inline constexpr uint32_t kTypeOffset = 8;
inline constexpr uint32_t kSequenceOffset = 12;
inline constexpr uint32_t kTicksOffset = 16;
inline constexpr uint32_t kStatusOffset = 20;
inline constexpr uint32_t kChecksumOffset = 24;

// The log-out's request type.
inline constexpr uint16_t kLogoutRequest = 2;

inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A received message handed over to a caller: the pointer stored right after
// the 28 header bytes of the caller's buffer. The caller frees it with
// FreeMessage.
uint8_t* HandedOverMessage(const uint8_t* buffer);
// Room a hand-over buffer needs.
inline constexpr size_t kHandOverBufferSize = kHeaderSize + sizeof(void*);

}  // namespace rpc

class CRpc {
 public:
  CRpc();
  ~CRpc();
  CRpc(const CRpc&) = delete;
  CRpc& operator=(const CRpc&) = delete;

  // The session's connection.
  CTransport& Transport() { return transport_; }
  bool IsConnected() { return transport_.IsConnected(); }
  // True for a client whose server's connection has closed (end of stream,
  // reset) with nothing of it left unread, or whose stream this side closed
  // as unreadable (cut off inside a message, a length word that cannot be
  // one) until the next disconnect.
  bool ServerGone();
  bool IsHost() { return transport_.IsHost(); }

  // The session is ending (a log-out, the quit). A request that waits its
  // whole time unanswered marks the server silent, unless something came
  // from the server meanwhile; while the session ends and nothing more has
  // come, a later request waits a little over a second rather than 8, and
  // any message received during that wait (a late reply to the earlier
  // request) brings back its full wait. The log-out's own reply changes
  // nothing (the connection closes either way): at the session's end it is
  // waited for a little over a second at most. Each call forgets an earlier
  // silence, as does Disconnect, which also ends the session's end.
  void SetEndingSession(bool ending);
  bool EndingSession() const { return endingSession_.load(); }
  static constexpr uint64_t kSessionEndShortSeconds = 1;

  // Why this side closed the server's connection or refused what it sent
  // (a length word that no message can have, a stream that ended inside a
  // message, a log-in reply shorter than its record): the code the client
  // gives for it and the words that say what happened, for the alert that
  // tells the operator. Code 0 when there is none; a log-in forgets it.
  struct Fault {
    int code = 0;
    std::string text;
  };
  Fault LastFault() const;
  void NoteFault(Fault fault);

  int JoinServer(const char* host, const char* port);
  // Closes the connection and drops every queued message.
  int Disconnect();
  uint32_t PendingMessageLength(int endpoint);
  // An endpoint with a whole message received; with `read`, the network is
  // read first when none has one.
  bool FindCompleteMessage(int& endpoint, bool read = true);
  // Files every complete message received; with `read`, reads the network
  // whenever none is left (until it holds no whole message), without, files
  // only what has already been received.
  int Pump(bool read = true);
  int ReadMessage(int endpoint);
  int SendMessage(uint8_t* message);
  int BroadcastAsPush(uint8_t* message);
  int WaitReply(int queue, uint32_t sequence, uint8_t* buffer, int type, bool pump);
  bool FindQueueWithMessage(int& queue);
  bool QueueHasMessage(int queue);
  bool QueueHasMessage(int queue, uint32_t& length);
  bool PeekNext(int queue, uint32_t& length, int& type);
  // The 32-bit word at `offset` of the message at the head of a queue; false
  // when the queue is empty or the message ends before it.
  bool PeekWord(int queue, uint32_t offset, uint32_t& value);
  int Enqueue(uint8_t* message);
  int Dequeue(int queue, int type, uint8_t* buffer, uint32_t sequence);

  // ---- Requests and their reply waiters -----------------------------------
  // A sender builds its request and sends it: -20004 when not connected or
  // hosting. A waiter sets the reply capacity of `buffer` (0: hand-over) and
  // waits up to 8 seconds for the reply of its type and sequence number.
  int SendLogin(uint16_t slot, uint32_t seq, const char* user, const char* password,
                int32_t clientVersion = 2500);
  int WaitLogin(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendLogout(uint16_t slot, uint32_t seq);
  int WaitLogout(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendChangePassword(uint16_t slot, uint32_t seq, const char* first, const char* second);
  int WaitChangePassword(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendKeepAlive(uint16_t slot, uint32_t seq);
  int SendCreateWorkflow(uint16_t slot, uint32_t seq, const char* name);
  int WaitCreateWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendReadAction(uint16_t slot, uint32_t seq, int32_t index);
  int WaitReadAction(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendFetchWorkflow(uint16_t slot, uint32_t seq, const char* name);
  int WaitFetchWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendSaveWorkflow(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitSaveWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendSaveJobWorkflow(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitSaveJobWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendLockWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId, bool lock);
  int WaitLockWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendEnableWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId, bool enable);
  int WaitEnableWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendDeleteWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId);
  int WaitDeleteWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendDeleteJobFile(uint16_t slot, uint32_t seq, int32_t jobId, int32_t fileNumber,
                        const char* path);
  int WaitDeleteJobFile(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendJobFile(uint16_t slot, uint32_t seq, int32_t jobId, int32_t fileNumber, const char* path);
  int WaitSendJobFile(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendFileSelectionList(uint16_t slot, uint32_t seq, int32_t first, int32_t second,
                            const CStringList& names);
  int WaitFileSelectionList(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendCopyFileToWorkflow(uint16_t slot, uint32_t seq, int32_t first, int32_t second,
                             int32_t third, const char* path);
  int WaitCopyFileToWorkflow(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendBatchJobCommand(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitBatchJobCommand(uint16_t slot, uint32_t seq, uint8_t* buffer);
  // `length1` / `length2`: byte length of a text copied as bytes, 0 for a
  // zero-terminated text.
  int SendServerQuery(uint16_t slot, uint32_t seq, int32_t subCommand, int32_t v1, int32_t v2,
                      int32_t v3, int32_t v4, const void* text1, uint32_t length1,
                      const void* text2, uint32_t length2);
  int WaitServerQuery(uint16_t slot, uint32_t seq, uint8_t* buffer);
  // The three job command senders: target and sub-command only; with a first
  // value; with every field.
  int SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, uint8_t subCommand);
  int SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, int32_t firstValue,
                     uint8_t subCommand);
  int SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, uint8_t subCommand, int32_t v1,
                     int32_t v2, uint16_t v3, uint16_t v4, int32_t v5, int32_t v6);
  int WaitJobCommand(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendSetJobText(uint16_t slot, uint32_t seq, int32_t jobId, int32_t field, const char* text);
  int WaitSetJobText(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendRenameJob(uint16_t slot, uint32_t seq, int32_t jobId, const char* name);
  int WaitRenameJob(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendAddJobLog(uint16_t slot, uint32_t seq, int32_t jobId, int32_t n1, int32_t n2, int32_t n3,
                    int32_t n4, const char* text);
  int WaitAddJobLog(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendJobTicketText(uint16_t slot, uint32_t seq, int32_t n1, int32_t n2, int32_t n3,
                        const char* text);
  int WaitJobTicketText(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendReadActionParams(uint16_t slot, uint32_t seq, uint16_t actionLow, uint16_t actionHigh,
                           int32_t value);
  // The caller sets the capacity (0 for hand-over) and repeats the wait.
  int WaitReadActionParams(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendJobInkData(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitJobInkData(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendCreateAdjustmentSet(uint16_t slot, uint32_t seq, const char* name, const char* text);
  int WaitCreateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendUpdateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitUpdateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendLockAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitLockAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendDeviceEvent(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitDeviceEvent(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendTextQuery(uint16_t slot, uint32_t seq, const char* text);
  int WaitTextQuery(uint16_t slot, uint32_t seq, uint8_t* buffer);
  int SendRestartWithText(uint16_t slot, uint32_t seq, uint8_t* message, uint32_t length);
  int WaitRestartWithText(uint16_t slot, uint32_t seq, uint8_t* buffer);

  // Bodies of the caller-built requests whose layout is fixed (the header is
  // filled by the sender).
  static std::vector<uint8_t> BuildBatchJobCommand(int32_t operation, int32_t target,
                                                   const std::vector<int32_t>& jobIds);
  static std::vector<uint8_t> BuildLockAdjustmentSet(int32_t setId, int32_t lockState);
  // `words`: the device event record's numbers in wire order.
  static std::vector<uint8_t> BuildDeviceEvent(const int32_t words[12], const char* text);
  static std::vector<uint8_t> BuildRestartWithText(const int32_t numbers[4], const char* text);

  // ---- Non-helpers -------------------------------------------------
  static void ComputeChecksum(uint8_t* message);
  static bool VerifyChecksum(const uint8_t* message);
  int WaitQueueFree(int queue);
  // The first free client slot (1 to 8) for `owner`, 0 when all are held.
  int RegisterClientSlot(const void* owner);
  void ReleaseClientSlot(const void* owner);
  uint32_t NextSequenceNumber();
  // Bytes of the queued messages that came from an endpoint.
  int64_t QueuedMessageBytes(int endpoint) const;
  // Test hook: the value the sequence counter continues from.
  void SetSequenceCounter(uint32_t value);

 private:
  // Fills the header of a request of `length` bytes and sends it.
  int SendRequest(uint8_t* message, uint32_t length, uint16_t slot, uint16_t type, uint32_t seq);
  int SendRequest(std::vector<uint8_t>& message, uint16_t slot, uint16_t type, uint32_t seq);
  int SendCallerBuilt(uint8_t* message, uint32_t length, uint16_t slot, uint16_t type,
                      uint32_t seq);
  // Waits for the reply to a request of `type` (1 to 31) with that type's
  // reply capacity and pumping.
  int WaitFor(uint16_t slot, uint32_t seq, uint8_t* buffer, int type);

  // Closes the connection of an endpoint whose stream cannot go on, logs why
  // and returns `result`.
  int CloseStream(int endpoint, int result, const std::string& why);
  bool SlotHeld(int slot);
  bool TakeQueue(int queue);
  void ReleaseQueue(int queue);

  struct MessageFree {
    void operator()(uint8_t* m) const { FreeMessage(m); }
  };
  struct QueuedMessage {
    std::unique_ptr<uint8_t, MessageFree> message;
    int origin;  // the endpoint it came from, for the per-endpoint bound
  };
  struct MessageQueue {
    std::atomic<bool> busy{false};
    std::deque<QueuedMessage> messages;  // guarded by busy
  };

  CTransport transport_;
  std::mutex slotMutex_;
  const void* slotOwners_[rpc::kClientSlots] = {};  // null: free
  MessageQueue queues_[rpc::kQueueCount];
  std::atomic<int64_t> queuedFrom_[kQoMaxEndpoints] = {};
  std::atomic<uint32_t> sequence_{0};
  // Reading the network is serialised: both client threads may pump.
  std::recursive_mutex readMutex_;
  // Where the next search for a complete message starts, so that every
  // endpoint gets its turn.
  int nextEndpoint_ = 0;
  uint32_t handOverCapacity_ = 0;
  // The client's stream was closed here: it leaves the client unconnected,
  // so nothing of the transport says the server is gone. Read only while
  // unconnected; cleared by Disconnect.
  std::atomic<bool> streamClosed_{false};
  std::atomic<bool> endingSession_{false};
  mutable std::mutex faultMutex_;
  Fault fault_;  // guarded by faultMutex_
  // Messages filed from the server, and that count when the wait that went
  // unanswered began (kNotSilent: none did): the server is silent while the
  // two are equal.
  static constexpr uint64_t kNotSilent = ~uint64_t{0};
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> silentAt_{kNotSilent};
};
