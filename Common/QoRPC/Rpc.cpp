#include "Common/QoRPC/Rpc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/TextEncoding.h"
#include "platform/clock/Ticks.h"
#include "platform/log/Log.h"

using namespace rpc;

namespace {

void RpcPause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
uint64_t RpcSecond() {
  return platform::Ticks() / 60;
}
bool RpcPastSeconds(uint64_t start, uint64_t n) {
  const uint64_t now = RpcSecond();
  return now > start + n || now < start;
}

bool ValidQueue(int q) {
  return q >= 0 && q < kQueueCount;
}
bool ValidLength(uint32_t length) {
  return length >= kHeaderSize && length <= kMaxMessageLength;
}

uint16_t Fold(uint32_t sum) {
  uint32_t s = (sum & 0xFFFF) + (sum >> 16);
  s = s + (s >> 16);
  return static_cast<uint16_t>(s);
}

uint32_t HeaderSum(const uint8_t* m) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kHeaderSize; i += 2) sum += Get16(m + i);
  return sum;
}

bool ValidEndpoint(int e) {
  return e >= 0 && e < kQoMaxEndpoints;
}

// Reads of the network one search for a whole message makes at most: enough
// for the longest message the received-bytes bound holds.
constexpr int kMostReadRounds =
    static_cast<int>(kQoMaxQueuedBytes / (int64_t{kQoReceiveRounds} * kQoPacketData)) + 2;

// What an endpoint's received bytes hold at their start.
enum class Frame {
  kNothing,    // no bytes
  kPartial,    // part of a length word or of a message; more may come
  kComplete,   // a whole message of `length` bytes
  kBadLength,  // a length word that cannot be a message
  kCutOff,     // part of a message, and the peer has gone
};

Frame Examine(QoOpenPlayState& s, int e, uint32_t& length) {
  length = 0;
  const int64_t queued = QoOpenPlayQueuedBytes(s, e);
  if (queued <= 0) return Frame::kNothing;
  uint8_t word[4];
  if (queued >= 4 && QoOpenPlayPeekBytes(s, e, 0, word, 4) == 4) {
    length = Get32(word);
    if (!ValidLength(length)) return Frame::kBadLength;
    if (queued >= length) return Frame::kComplete;
  }
  return QoOpenPlayPeerAlive(s, e) ? Frame::kPartial : Frame::kCutOff;
}

std::string Describe(const uint8_t* m) {
  return "type " + std::to_string(Get16(m + kTypeOffset)) + ", sequence " +
         std::to_string(Get32(m + kSequenceOffset)) + ", " +
         std::to_string(Get32(m + kLengthOffset)) + " bytes";
}

}  // namespace

uint8_t* rpc::HandedOverMessage(const uint8_t* buffer) {
  uint8_t* message = nullptr;
  if (buffer) std::memcpy(&message, buffer + kHeaderSize, sizeof message);
  return message;
}

CRpc::CRpc() = default;

// The connection closes before the queues go (members are destroyed in
// reverse order), so nothing is queued while they are freed.
CRpc::~CRpc() {
  transport_.Close();
}

bool CRpc::SlotHeld(int slot) {
  std::lock_guard lock(slotMutex_);
  return slot >= 1 && slot <= kClientSlots && slotOwners_[slot - 1] != nullptr;
}

// Takes a queue's busy flag, waiting up to 2 seconds.
bool CRpc::TakeQueue(int q) {
  const uint64_t start = RpcSecond();
  for (;;) {
    bool expected = false;
    if (queues_[q].busy.compare_exchange_weak(expected, true)) return true;
    if (RpcPastSeconds(start, 2)) return false;
    RpcPause();
  }
}

void CRpc::ReleaseQueue(int q) {
  queues_[q].busy = false;
}

void CRpc::ComputeChecksum(uint8_t* message) {
  Put16(message + kChecksumOffset, 0);
  Put16(message + kChecksumOffset, static_cast<uint16_t>(~Fold(HeaderSum(message))));
}

bool CRpc::VerifyChecksum(const uint8_t* message) {
  return message && Fold(HeaderSum(message)) == 0xFFFF;
}

uint32_t CRpc::NextSequenceNumber() {
  uint32_t v = sequence_.fetch_add(1) + 1;
  if (v == 0) v = sequence_.fetch_add(1) + 1;
  return v;
}

void CRpc::SetSequenceCounter(uint32_t value) {
  sequence_ = value;
}

int64_t CRpc::QueuedMessageBytes(int endpoint) const {
  return ValidEndpoint(endpoint) ? queuedFrom_[endpoint].load() : 0;
}

int CRpc::RegisterClientSlot(const void* owner) {
  if (!owner) return 0;
  std::lock_guard lock(slotMutex_);
  for (int i = 0; i < kClientSlots; ++i) {
    if (!slotOwners_[i]) {
      slotOwners_[i] = owner;
      return i + 1;
    }
  }
  return 0;
}

void CRpc::ReleaseClientSlot(const void* owner) {
  std::lock_guard lock(slotMutex_);
  for (const void*& o : slotOwners_) {
    if (o == owner) o = nullptr;
  }
}

int CRpc::WaitQueueFree(int queue) {
  if (!ValidQueue(queue)) return qoerr::kBusyTimeout;
  const uint64_t start = RpcSecond();
  while (queues_[queue].busy) {
    if (RpcPastSeconds(start, 2)) return qoerr::kBusyTimeout;
    RpcPause();
  }
  return 0;
}

CRpc::Fault CRpc::LastFault() const {
  std::lock_guard lock(faultMutex_);
  return fault_;
}

void CRpc::NoteFault(Fault fault) {
  std::lock_guard lock(faultMutex_);
  fault_ = std::move(fault);
}

int CRpc::JoinServer(const char* host, const char* port) {
  if (!host || !*host) return qoerr::kInvalidArgument;
  if (!port || !*port) return transport_.Join(host);
  return transport_.Join(host, port);
}

int CRpc::Disconnect() {
  const int result = transport_.CloseClient();
  streamClosed_ = false;
  endingSession_ = false;
  silentAt_ = kNotSilent;
  int q;
  for (int round = 0; round < 1000000 && FindQueueWithMessage(q); ++round)
    Dequeue(q, 0, nullptr, 0);
  return result;
}

void CRpc::SetEndingSession(bool ending) {
  // A request left unanswered before the session's end (its reply lost, the
  // server idle since) says nothing of the server now.
  silentAt_ = kNotSilent;
  endingSession_ = ending;
}

uint32_t CRpc::PendingMessageLength(int e) {
  if (!ValidEndpoint(e)) return 0;
  uint8_t word[4];
  return QoOpenPlayPeekBytes(transport_.Endpoints(), e, 0, word, 4) == 4 ? Get32(word) : 0;
}

bool CRpc::FindCompleteMessage(int& e, bool read) {
  if (!IsConnected()) return false;
  std::lock_guard lock(readMutex_);
  QoOpenPlayState& endpoints = transport_.Endpoints();
  const auto received = [&] {
    int64_t bytes = 0;
    for (int i = 0; i < kQoMaxEndpoints; ++i) bytes += QoOpenPlayQueuedBytes(endpoints, i);
    return bytes;
  };
  // What has been received is looked at first; the network is read only when
  // it holds nothing to do, and read on while a message is still arriving
  // (each read takes a megabyte at most).
  int64_t before = 0;
  for (int round = 0; round <= (read ? kMostReadRounds : 0); ++round) {
    if (round > 0) {
      before = received();
      QoOpenPlayIdle(endpoints, false);
    }
    for (int k = 0; k < kQoMaxEndpoints; ++k) {
      const int i = (nextEndpoint_ + k) % kQoMaxEndpoints;
      // An endpoint whose messages nobody takes is read no further for now.
      if (queuedFrom_[i] >= kMaxQueuedMessageBytes) continue;
      uint32_t length;
      const Frame frame = Examine(endpoints, i, length);
      if (frame == Frame::kNothing || frame == Frame::kPartial) continue;
      e = i;
      nextEndpoint_ = (i + 1) % kQoMaxEndpoints;
      return true;
    }
    if (round > 0 && received() == before) break;
  }
  return false;
}

int CRpc::Pump(bool read) {
  if (!IsConnected()) return 0;
  std::lock_guard lock(readMutex_);
  int result = 0;
  int e;
  // Bounded: each round consumes a message or closes a connection.
  for (int round = 0; round < 100000 && FindCompleteMessage(e, read); ++round)
    result = ReadMessage(e);
  return result;
}

int CRpc::CloseStream(int e, int result, const std::string& why) {
  platform::LogLine("message layer: endpoint " + std::to_string(e) + ": " + why +
                    "; connection closed");
  if (IsHost() && e > 0) {
    transport_.CloseEndpoint(e);
  } else {
    if (!IsHost()) streamClosed_ = true;
    transport_.CloseClient();
  }
  return result;
}

int CRpc::ReadMessage(int e) {
  if (!ValidEndpoint(e)) return qoerr::kNoSuchMessage;
  std::lock_guard lock(readMutex_);
  uint32_t length;
  QoOpenPlayState& endpoints = transport_.Endpoints();
  switch (Examine(endpoints, e, length)) {
    case Frame::kNothing:
    case Frame::kPartial:
      return qoerr::kNoSuchMessage;  // nothing taken: the message is read once it is whole
    case Frame::kBadLength:
      // The client closes the connection, not the server: said as such,
      // not as a server that dropped the client.
      NoteFault({qoerr::kBadChecksum,
                 "Its length word gave " + std::to_string(length) +
                     " bytes, which no message can have (" + std::to_string(kHeaderSize) + " to " +
                     std::to_string(kMaxMessageLength) + "); the client closed the connection."});
      return CloseStream(e, qoerr::kBadChecksum,
                         "length word " + std::to_string(length) + " cannot be a message");
    case Frame::kCutOff: {
      // The stream ended with a message cut short: the message is what was
      // wrong, not only the connection's end.
      const std::string received = std::to_string(QoOpenPlayQueuedBytes(endpoints, e));
      NoteFault({qoerr::kBadChecksum, "The connection ended inside a message, after " + received +
                                          (length ? " of its " + std::to_string(length) + " bytes."
                                                  : " bytes of its length word.")});
      return CloseStream(
          e, qoerr::kNoData,
          "peer closed inside a message (" + received +
              (length ? " of " + std::to_string(length) : std::string(" of a length word")) +
              " bytes received)");
    }
    case Frame::kComplete:
      break;
  }
  auto* message = static_cast<uint8_t*>(AllocMessage(length));
  if (!message)
    return CloseStream(e, qoerr::kOutOfMemory,
                       "no memory for a message of " + std::to_string(length) + " bytes");
  if (QoOpenPlayTakeBytes(endpoints, e, message, length) != length) {
    FreeMessage(message);
    return CloseStream(e, qoerr::kNoData, "received bytes went missing");
  }
  if (!VerifyChecksum(message)) {
    platform::LogLine("message layer: endpoint " + std::to_string(e) +
                      ": dropped a message whose header checksum is wrong (" + Describe(message) +
                      ")");
    FreeMessage(message);
    return qoerr::kBadChecksum;
  }
  if (IsConnected() && IsHost()) {
    Put16(message + kPeerOffset, static_cast<uint16_t>(e));
  } else {
    // A reply for a client slot that no channel holds has nobody to take it.
    const int slot = Get16(message + kSlotOffset);
    if (slot != 0 && !SlotHeld(slot)) {
      platform::LogLine("message layer: dropped a message for client slot " + std::to_string(slot) +
                        ", which no channel holds (" + Describe(message) + ")");
      FreeMessage(message);
      return 0;
    }
  }
  const int err = Enqueue(message);
  if (err) FreeMessage(message);
  return err;
}

int CRpc::SendMessage(uint8_t* message) {
  if (!message) return qoerr::kBadChecksum;
  const uint32_t length = Get32(message + kLengthOffset);
  ConvertMessageTexts(message, length, Get16(message + kTypeOffset), kToServer);
  ComputeChecksum(message);
  const int r = transport_.Send(Get16(message + kPeerOffset), message, length);
  return r < 0 ? r : 0;
}

int CRpc::BroadcastAsPush(uint8_t* message) {
  if (!IsConnected() || !IsHost()) return qoerr::kNotHost;
  const uint32_t length = Get32(message + kLengthOffset);
  uint16_t type = Get16(message + kTypeOffset);
  ConvertMessageTexts(message, length, type, kToServer);
  Put16(message + kSlotOffset, 0);
  static const uint16_t kPushTypes[][2] = {{7, 40},  {8, 33},  {9, 41},  {10, 42}, {11, 45},
                                           {12, 46}, {13, 48}, {14, 49}, {17, 53}, {18, 55},
                                           {26, 59}, {27, 60}, {28, 61}, {29, 62}};
  if (type <= 32) {
    uint16_t mapped = 0;
    for (const auto& m : kPushTypes) {
      if (m[0] == type) mapped = m[1];
    }
    if (!mapped) return qoerr::kNoServerMessageForm;
    type = mapped;
    Put16(message + kTypeOffset, type);
  }
  ComputeChecksum(message);
  const int r = transport_.BroadcastExcept(Get16(message + kPeerOffset), message, length);
  return r > 0 ? 0 : r;
}

bool CRpc::ServerGone() {
  // A join since the stream was closed here makes that stream's end old news.
  if (!IsConnected()) return streamClosed_;
  if (IsHost()) return false;
  // Under the read lock: bytes taken from the endpoint are queued as a
  // message before it is released.
  std::lock_guard lock(readMutex_);
  QoOpenPlayState& endpoints = transport_.Endpoints();
  return !QoOpenPlayPeerAlive(endpoints, 0) && QoOpenPlayQueuedBytes(endpoints, 0) == 0;
}

int CRpc::WaitReply(int queue, uint32_t sequence, uint8_t* buffer, int type, bool pump) {
  const uint64_t start = RpcSecond();
  const uint32_t capacity = buffer ? Get32(buffer + kLengthOffset) : 0;
  const uint64_t receivedAtStart = received_;
  const auto take = [&] {
    // Each try starts from the caller's capacity: a discarded stale reply
    // must not shrink it.
    if (buffer) Put32(buffer + kLengthOffset, capacity);
    return Dequeue(queue, type, buffer, sequence) == 0;
  };
  for (;;) {
    if (take()) return 0;
    // A client whose server has gone, with nothing left unread from it, gets
    // no reply: it says so now rather than after the wait.
    if (ServerGone()) return take() ? 0 : qoerr::kNoData;
    // Read on every pass: a message received meanwhile (the late reply of
    // the request that went unanswered) ends the silence, and with it the
    // short wait.
    const bool ending = endingSession_;
    const bool silent = ending && silentAt_ == received_;
    const bool shortWait = silent || (ending && type == kLogoutRequest);
    if (RpcPastSeconds(start, shortWait ? kSessionEndShortSeconds : 8)) {
      // The other thread's pass may have filed the reply since this one
      // looked.
      if (take()) return 0;
      // Silent until anything comes: a message that came while this request
      // waited already ends it.
      silentAt_ = receivedAtStart;
      return qoerr::kReplyTimeout;
    }
    if (pump) Pump();
    RpcPause();
  }
}

bool CRpc::FindQueueWithMessage(int& queue) {
  for (int q = 0; q < kQueueCount; ++q) {
    if (QueueHasMessage(q)) {
      queue = q;
      return true;
    }
  }
  return false;
}

bool CRpc::QueueHasMessage(int queue) {
  uint32_t length;
  return QueueHasMessage(queue, length);
}

bool CRpc::QueueHasMessage(int queue, uint32_t& length) {
  int type;
  return PeekNext(queue, length, type);
}

bool CRpc::PeekNext(int queue, uint32_t& length, int& type) {
  if (!ValidQueue(queue) || !TakeQueue(queue)) return false;
  const std::deque<QueuedMessage>& messages = queues_[queue].messages;
  const bool any = !messages.empty();
  if (any) {
    const uint8_t* first = messages.front().message.get();
    length = Get32(first + kLengthOffset);
    type = Get16(first + kTypeOffset);
  }
  ReleaseQueue(queue);
  return any;
}

bool CRpc::PeekWord(int queue, uint32_t offset, uint32_t& value) {
  if (!ValidQueue(queue) || !TakeQueue(queue)) return false;
  const std::deque<QueuedMessage>& messages = queues_[queue].messages;
  bool found = false;
  if (!messages.empty()) {
    const uint8_t* first = messages.front().message.get();
    if (static_cast<uint64_t>(offset) + 4 <= Get32(first + kLengthOffset)) {
      value = Get32(first + offset);
      found = true;
    }
  }
  ReleaseQueue(queue);
  return found;
}

int CRpc::Enqueue(uint8_t* message) {
  const bool hosting = IsConnected() && IsHost();
  const int queue = hosting ? 0 : Get16(message + kSlotOffset);
  if (!ValidQueue(queue)) return qoerr::kNoSuchMessage;
  const int peer = Get16(message + kPeerOffset);
  const int origin = hosting && ValidEndpoint(peer) ? peer : 0;
  ConvertMessageTexts(message, Get32(message + kLengthOffset), Get16(message + kTypeOffset),
                      kFromServer);
  if (!TakeQueue(queue)) return qoerr::kBusyTimeout;
  QueuedMessage entry{{message, MessageFree{}}, origin};
  try {
    queues_[queue].messages.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    (void)entry.message.release();  // the caller still owns the message
    ReleaseQueue(queue);
    return qoerr::kOutOfMemory;
  }
  queuedFrom_[origin] += Get32(message + kLengthOffset);
  ReleaseQueue(queue);
  if (!hosting) ++received_;
  return 0;
}

int CRpc::Dequeue(int queue, int type, uint8_t* buffer, uint32_t sequence) {
  if (!ValidQueue(queue)) return qoerr::kNoSuchMessage;
  const uint32_t capacity = buffer ? Get32(buffer + kLengthOffset) : handOverCapacity_;
  // Bounded by the messages queued: every round that does not return takes
  // one message out.
  for (;;) {
    if (!TakeQueue(queue)) return qoerr::kBusyTimeout;
    std::deque<QueuedMessage>& messages = queues_[queue].messages;
    auto it = messages.begin();
    while (it != messages.end() && type != 0 && Get16(it->message.get() + kTypeOffset) != type)
      ++it;
    if (it == messages.end()) {
      ReleaseQueue(queue);
      return qoerr::kNoSuchMessage;
    }
    const uint32_t length = Get32(it->message.get() + kLengthOffset);
    if (sequence != 0 && buffer && Get32(it->message.get() + kSequenceOffset) != sequence) {
      // A stale reply, whatever its length: dropped, and the search goes on
      // (one longer than this wait takes would otherwise stay in front).
      queuedFrom_[it->origin] -= length;
      FreeMessage(it->message.release());
      messages.erase(it);
      ReleaseQueue(queue);
      continue;
    }
    if (capacity != 0 && capacity < length) {
      ReleaseQueue(queue);
      return qoerr::kBufferTooSmall;
    }
    queuedFrom_[it->origin] -= length;
    uint8_t* message = it->message.release();
    messages.erase(it);
    if (buffer && capacity == 0) {
      std::memcpy(buffer, message, kHeaderSize);
      std::memcpy(buffer + kHeaderSize, &message, sizeof message);
    } else if (buffer) {
      std::memcpy(buffer, message, length);
      FreeMessage(message);
    } else {
      FreeMessage(message);
    }
    ReleaseQueue(queue);
    return 0;
  }
}
