#include "Common/QoRPC/Rpc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/TextEncoding.h"
#include "platform/clock/Ticks.h"
#include "platform/log/Log.h"

using namespace rpc;

namespace {

struct QueueNode {
  uint8_t* message;
  QueueNode* next;
  int origin;  // the endpoint it came from, for the per-endpoint bound
};

struct MessageQueue {
  std::atomic<bool> busy{false};
  QueueNode* first = nullptr;
  QueueNode* last = nullptr;
};

struct SlotEntry {
  int32_t inUse = 0;
  CSync* owner = nullptr;
};

struct RpcState {
  SlotEntry slots[kClientSlots];
  MessageQueue queues[kQueueCount];
  std::atomic<int64_t> queuedFrom[kQoMaxEndpoints] = {};
  std::atomic<uint32_t> sequence{0};
  // Where the next search for a complete message starts, so that every
  // endpoint gets its turn.
  int nextEndpoint = 0;
};

RpcState gState;
std::once_flag gClearOnce;
std::mutex gSlotMutex;
// Reading the network is serialised: both client threads may pump.
std::recursive_mutex gReadMutex;

void Pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
uint64_t Second() {
  return platform::Ticks() / 60;
}
bool PastSeconds(uint64_t start, uint64_t n) {
  const uint64_t now = Second();
  return now > start + n || now < start;
}

bool ValidQueue(int q) {
  return q >= 0 && q < kQueueCount;
}
bool ValidLength(uint32_t length) {
  return length >= kHeaderSize && length <= kMaxMessageLength;
}

// Takes a queue's busy flag, waiting up to 2 seconds.
bool TakeQueue(int q) {
  const uint64_t start = Second();
  for (;;) {
    bool expected = false;
    if (gState.queues[q].busy.compare_exchange_weak(expected, true)) return true;
    if (PastSeconds(start, 2)) return false;
    Pause();
  }
}
void ReleaseQueue(int q) {
  gState.queues[q].busy = false;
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

// What an endpoint's received bytes hold at their start.
enum class Frame {
  kNothing,    // no bytes
  kPartial,    // part of a length word or of a message; more may come
  kComplete,   // a whole message of `length` bytes
  kBadLength,  // a length word that cannot be a message
  kCutOff,     // part of a message, and the peer has gone
};

Frame Examine(int e, uint32_t& length) {
  length = 0;
  const int64_t queued = QoOpenPlayQueuedBytes(e);
  if (queued <= 0) return Frame::kNothing;
  uint8_t word[4];
  if (queued >= 4 && QoOpenPlayPeekBytes(e, 0, word, 4) == 4) {
    length = Get32(word);
    if (!ValidLength(length)) return Frame::kBadLength;
    if (queued >= length) return Frame::kComplete;
  }
  return QoOpenPlayPeerAlive(e) ? Frame::kPartial : Frame::kCutOff;
}

bool SlotHeld(int slot) {
  std::lock_guard lock(gSlotMutex);
  return slot >= 1 && slot <= kClientSlots && gState.slots[slot - 1].inUse;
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

CRpc::CRpc() {
  std::call_once(gClearOnce, [] {
    for (auto& s : gState.slots) s = SlotEntry{};
    for (auto& q : gState.queues) {
      q.busy = false;
      q.first = q.last = nullptr;
    }
    for (auto& n : gState.queuedFrom) n = 0;
  });
}

void CRpc::ComputeChecksum(uint8_t* message) {
  Put16(message + kChecksumOffset, 0);
  Put16(message + kChecksumOffset, static_cast<uint16_t>(~Fold(HeaderSum(message))));
}

bool CRpc::VerifyChecksum(const uint8_t* message) {
  return message && Fold(HeaderSum(message)) == 0xFFFF;
}

uint32_t CRpc::NextSequenceNumber() {
  uint32_t v = gState.sequence.fetch_add(1) + 1;
  if (v == 0) v = gState.sequence.fetch_add(1) + 1;
  return v;
}

void CRpc::SetSequenceCounter(uint32_t value) {
  gState.sequence = value;
}

int64_t CRpc::QueuedMessageBytes(int endpoint) {
  return ValidEndpoint(endpoint) ? gState.queuedFrom[endpoint].load() : 0;
}

int CRpc::RegisterClientSlot(CSync* owner) {
  std::lock_guard lock(gSlotMutex);
  for (int i = 0; i < kClientSlots; ++i) {
    if (!gState.slots[i].inUse) {
      gState.slots[i] = SlotEntry{1, owner};
      return i + 1;
    }
  }
  return 0;
}

void CRpc::ReleaseClientSlot(CSync* owner) {
  std::lock_guard lock(gSlotMutex);
  for (auto& s : gState.slots) {
    if (s.inUse && s.owner == owner) s = SlotEntry{};
  }
}

int CRpc::WaitQueueFree(int queue) {
  if (!ValidQueue(queue)) return qoerr::kBusyTimeout;
  const uint64_t start = Second();
  while (gState.queues[queue].busy) {
    if (PastSeconds(start, 2)) return qoerr::kBusyTimeout;
    Pause();
  }
  return 0;
}

int CRpc::JoinServer(const char* host, const char* port) {
  if (!host || !*host) return qoerr::kInvalidArgument;
  if (!port || !*port) return Join(host);
  return Join(host, port);
}

int CRpc::Disconnect() {
  const int result = CloseClient();
  int q;
  for (int round = 0; round < 1000000 && FindQueueWithMessage(q); ++round)
    Dequeue(q, 0, nullptr, 0);
  return result;
}

uint32_t CRpc::PendingMessageLength(int e) {
  if (!ValidEndpoint(e)) return 0;
  uint8_t word[4];
  return QoOpenPlayPeekBytes(e, 0, word, 4) == 4 ? Get32(word) : 0;
}

bool CRpc::FindCompleteMessage(int& e) {
  if (!IsConnected()) return false;
  std::lock_guard lock(gReadMutex);
  // What has been received is looked at first; the network is read only when
  // it holds nothing to do.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) QoOpenPlayIdle(false);
    for (int k = 0; k < kQoMaxEndpoints; ++k) {
      const int i = (gState.nextEndpoint + k) % kQoMaxEndpoints;
      // An endpoint whose messages nobody takes is read no further for now.
      if (gState.queuedFrom[i] >= kMaxQueuedMessageBytes) continue;
      uint32_t length;
      const Frame frame = Examine(i, length);
      if (frame == Frame::kNothing || frame == Frame::kPartial) continue;
      e = i;
      gState.nextEndpoint = (i + 1) % kQoMaxEndpoints;
      return true;
    }
  }
  return false;
}

int CRpc::Pump() {
  if (!IsConnected()) return 0;
  std::lock_guard lock(gReadMutex);
  int result = 0;
  int e;
  // Bounded: each round consumes a message or closes a connection.
  for (int round = 0; round < 100000 && FindCompleteMessage(e); ++round) result = ReadMessage(e);
  return result;
}

int CRpc::CloseStream(int e, int result, const std::string& why) {
  platform::LogLine("message layer: endpoint " + std::to_string(e) + ": " + why +
                    "; connection closed");
  if (IsHost() && e > 0)
    CloseEndpoint(e);
  else
    CloseClient();
  return result;
}

int CRpc::ReadMessage(int e) {
  if (!ValidEndpoint(e)) return qoerr::kNoSuchMessage;
  std::lock_guard lock(gReadMutex);
  uint32_t length;
  switch (Examine(e, length)) {
    case Frame::kNothing:
    case Frame::kPartial:
      return qoerr::kNoSuchMessage;  // nothing taken: the message is read once it is whole
    case Frame::kBadLength:
      return CloseStream(e, qoerr::kBadChecksum,
                         "length word " + std::to_string(length) + " cannot be a message");
    case Frame::kCutOff:
      return CloseStream(
          e, qoerr::kNoData,
          "peer closed inside a message (" + std::to_string(QoOpenPlayQueuedBytes(e)) +
              (length ? " of " + std::to_string(length) : std::string(" of a length word")) +
              " bytes received)");
    case Frame::kComplete:
      break;
  }
  auto* message = static_cast<uint8_t*>(AllocMessage(length));
  if (!message)
    return CloseStream(e, qoerr::kOutOfMemory,
                       "no memory for a message of " + std::to_string(length) + " bytes");
  if (QoOpenPlayTakeBytes(e, message, length) != length) {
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
  const int r = Send(Get16(message + kPeerOffset), message, length);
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
  const int r = BroadcastExcept(Get16(message + kPeerOffset), message, length);
  return r > 0 ? 0 : r;
}

int CRpc::WaitReply(int queue, uint32_t sequence, uint8_t* buffer, int type, bool pump) {
  const uint64_t start = Second();
  const uint32_t capacity = buffer ? Get32(buffer + kLengthOffset) : 0;
  for (;;) {
    // Each try starts from the caller's capacity: a discarded stale reply
    // must not shrink it.
    if (buffer) Put32(buffer + kLengthOffset, capacity);
    if (Dequeue(queue, type, buffer, sequence) == 0) return 0;
    if (PastSeconds(start, 8)) {
      if (buffer) Put32(buffer + kLengthOffset, capacity);
      return qoerr::kReplyTimeout;
    }
    if (pump) Pump();
    Pause();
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
  QueueNode* first = gState.queues[queue].first;
  if (first) {
    length = Get32(first->message + kLengthOffset);
    type = Get16(first->message + kTypeOffset);
  }
  ReleaseQueue(queue);
  return first != nullptr;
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
  auto* node = new (std::nothrow) QueueNode{message, nullptr, origin};
  if (!node) {
    ReleaseQueue(queue);
    return qoerr::kOutOfMemory;
  }
  MessageQueue& q = gState.queues[queue];
  if (q.last)
    q.last->next = node;
  else
    q.first = node;
  q.last = node;
  gState.queuedFrom[origin] += Get32(message + kLengthOffset);
  ReleaseQueue(queue);
  return 0;
}

int CRpc::Dequeue(int queue, int type, uint8_t* buffer, uint32_t sequence) {
  if (!ValidQueue(queue)) return qoerr::kNoSuchMessage;
  const uint32_t capacity = buffer ? Get32(buffer + kLengthOffset) : handOverCapacity_;
  // Bounded by the messages queued: every round that does not return takes
  // one message out.
  for (;;) {
    if (buffer) Put32(buffer + kLengthOffset, capacity);
    if (!TakeQueue(queue)) return qoerr::kBusyTimeout;
    MessageQueue& q = gState.queues[queue];
    QueueNode* prev = nullptr;
    QueueNode* node = q.first;
    while (node && type != 0 && Get16(node->message + kTypeOffset) != type) {
      prev = node;
      node = node->next;
    }
    if (!node) {
      ReleaseQueue(queue);
      return qoerr::kNoSuchMessage;
    }
    uint8_t* message = node->message;
    const uint32_t length = Get32(message + kLengthOffset);
    if (capacity != 0 && capacity < length) {
      ReleaseQueue(queue);
      return qoerr::kBufferTooSmall;
    }
    if (prev)
      prev->next = node->next;
    else
      q.first = node->next;
    if (q.last == node) q.last = prev;
    gState.queuedFrom[node->origin] -= length;
    delete node;
    bool handedOver = false;
    if (buffer && capacity == 0) {
      std::memcpy(buffer, message, kHeaderSize);
      std::memcpy(buffer + kHeaderSize, &message, sizeof message);
      handedOver = true;
    } else if (buffer) {
      std::memcpy(buffer, message, length);
      FreeMessage(message);
    } else {
      FreeMessage(message);
    }
    ReleaseQueue(queue);
    if (sequence != 0 && buffer && Get32(buffer + kSequenceOffset) != sequence) {
      // A stale reply: dropped, and the search goes on.
      if (handedOver) FreeMessage(message);
      continue;
    }
    return 0;
  }
}
