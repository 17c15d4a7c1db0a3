#include "Common/Transport/Transport.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "platform/clock/Ticks.h"

namespace {

// A block the network did not take whole: a copy of all of it, and how far
// it has been sent.
struct SendBuffer {
  std::vector<uint8_t> data;
  uint32_t position = 0;
};

struct SendSlot {
  std::atomic<bool> sendBusy{false};
  std::deque<SendBuffer> queue;  // guarded by queueBusy
  std::atomic<int32_t> count{0};
  std::atomic<bool> queueBusy{false};
};

void FreeQueue(SendSlot& s) {
  s.queue.clear();
  s.count = 0;
}

struct TransportState {
  int32_t instances = 0;
  std::atomic<int32_t> connected{0};
  std::atomic<int32_t> mode{0};  // 1 hosting, 2 joined
  QoOpenPlayState openPlay{};
  char advertisedName[256] = {};
  SendSlot sends[kQoMaxEndpoints];

  // Frees every buffer still queued at program exit.
  ~TransportState() {
    for (SendSlot& s : sends) FreeQueue(s);
  }
};

TransportState& State() {
  static TransportState state;
  return state;
}

std::mutex gInstanceMutex;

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

// Takes a busy flag, waiting more than `seconds` at most.
bool TakeFlag(std::atomic<bool>& flag, uint64_t seconds) {
  const uint64_t start = Second();
  for (;;) {
    bool expected = false;
    if (flag.compare_exchange_weak(expected, true)) return true;
    if (PastSeconds(start, seconds)) return false;
    Pause();
  }
}

bool ValidIndex(int index) {
  return index >= 0 && index < kQoMaxEndpoints;
}

}  // namespace

CTransport::CTransport() : host_("127.0.0.1"), port_("21719") {
  std::lock_guard lock(gInstanceMutex);
  TransportState& s = State();
  if (s.instances++ == 0) {
    s.advertisedName[0] = 0;
    for (SendSlot& slot : s.sends) slot.sendBusy = false;
  }
}

CTransport::~CTransport() {
  bool last;
  {
    std::lock_guard lock(gInstanceMutex);
    last = --State().instances == 0;
  }
  if (last) Close();
}

bool CTransport::IsConnected() {
  return State().connected != 0;
}
bool CTransport::IsHost() {
  return State().mode == 1;
}
bool CTransport::IsAcceptingConnections() {
  return State().openPlay.acceptFlag == 1;
}
void CTransport::AcceptConnections() {
  State().openPlay.acceptFlag = 1;
}
void CTransport::RefuseConnections() {
  State().openPlay.acceptFlag = 0;
}

void CTransport::SetAdvertising(bool on) {
  if (IsConnected() && IsHost()) QoOpenPlaySetAdvertising(on);
}

int CTransport::EnumerateServers(const QoHostResult** hosts, int seconds) {
  int result = QoOpenPlayEnumerateHosts(port_);
  if (seconds > 0) {
    const uint64_t start = Second();
    while (result == 0 && Second() >= start && Second() - start < static_cast<uint64_t>(seconds)) {
      result = QoOpenPlayEnumerateHosts(port_);
    }
  }
  int count = 0;
  const QoHostResult* table = QoOpenPlayEnumerationResults(count);
  if (hosts) *hosts = table;
  return result;
}

int CTransport::BindServer(int hostIndex) {
  return QoOpenPlayBindHost(hostIndex);
}

int CTransport::Host(bool advertise, const char* host, const char* port) {
  TransportState& s = State();
  const int err = QoOpenPlayInit(&s.openPlay);
  if (err) return err;
  AcceptConnections();
  const int result = QoOpenPlayHost(advertise, host, port, s.advertisedName);
  if (result) {
    QoOpenPlayShutdown();
    return result;
  }
  s.connected = 1;
  s.mode = 1;
  return 0;
}

int CTransport::Host(bool advertise, const char* host) {
  return Host(advertise, host, port_);
}
int CTransport::Host(bool advertise) {
  return Host(advertise, host_, port_);
}
int CTransport::Host() {
  return Host(true);
}

int CTransport::Join(const char* host, const char* port) {
  TransportState& s = State();
  const int err = QoOpenPlayInit(&s.openPlay);
  if (err) return err;
  RefuseConnections();
  const int result = QoOpenPlayJoin(host, port);
  if (result) {
    QoOpenPlayShutdown();
    return result;
  }
  s.connected = 1;
  s.mode = 2;
  return 0;
}

int CTransport::Join(const char* host) {
  return Join(host, port_);
}
int CTransport::Join() {
  return Join(host_, port_);
}

int CTransport::CloseHost() {
  if (IsConnected()) QoOpenPlayIdle(true);
  const int result = QoOpenPlayCloseHost();
  if (result == 0 || result == qoerr::kNotInitialised) State().connected = 0;
  return result;
}

int CTransport::CloseClient() {
  if (IsConnected()) QoOpenPlayIdle(true);
  const int result = QoOpenPlayCloseClient();
  if (result == 0 || result == qoerr::kNotInitialised) State().connected = 0;
  return result;
}

int CTransport::CloseEndpoint(int index) {
  if (index < 1 || index > 15) return qoerr::kBadEndpointIndex;
  const int err = QoOpenPlayCloseEndpoint(nullptr, index);
  if (err) return err;
  SendSlot& slot = State().sends[index];
  if (TakeFlag(slot.queueBusy, 1)) {
    FreeQueue(slot);
    slot.queueBusy = false;
  }
  return 0;
}

int CTransport::Close() {
  return IsHost() ? CloseHost() : CloseClient();
}

int CTransport::NextPacket(int index, QoPacket* packet) {
  if (!packet) return 0;
  return QoOpenPlayNextPacket(index, packet);
}

int CTransport::ReadChunk(int index, uint8_t* buffer, uint32_t capacity, uint32_t& length) {
  if (capacity < kQoPacketData) return qoerr::kReadBufferTooSmall;
  QoPacket packet;
  const int err = NextPacket(index, &packet);
  if (err) return err;
  std::memcpy(buffer, packet.data, kQoPacketData);
  length = static_cast<uint32_t>(packet.length);
  return 0;
}

bool CTransport::HasBytesQueued(int index, int64_t n) {
  return n <= 0 || QoOpenPlayQueuedBytes(index) >= n;
}

// The length word is read across the queued packets: a first packet of fewer
// than 4 bytes does not hide the length of the message it starts.
static uint32_t PeekLengthWord(int index) {
  uint8_t word[4];
  if (QoOpenPlayPeekBytes(index, 0, word, 4) != 4) return 0;
  return uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
         uint32_t(word[3]) << 24;
}

bool CTransport::FindReadyEndpoint(int& index, uint32_t& lengthWord) {
  if (!FirstEndpointWithData(index)) return false;
  lengthWord = PeekLengthWord(index);
  return true;
}

bool CTransport::FirstEndpointWithData(int& index) {
  for (int i = 0; i < kQoMaxEndpoints; ++i) {
    if (EndpointHasData(i)) {
      index = i;
      return true;
    }
  }
  return false;
}

bool CTransport::AnyEndpointHasData() {
  int index;
  return FirstEndpointWithData(index);
}

bool CTransport::PeekPacketLength(int index, uint32_t& lengthWord, const uint8_t** data) {
  if (data) *data = nullptr;
  if (!EndpointHasData(index)) return false;
  lengthWord = PeekLengthWord(index);
  return true;
}

bool CTransport::EndpointHasData(int index) {
  if (!IsConnected() || !ValidIndex(index)) return false;
  QoOpenPlayIdle(false);
  return QoOpenPlayQueuedBytes(index) > 0;
}

int CTransport::BroadcastExcept(int exceptIndex, const void* data, uint32_t length) {
  if (!IsConnected() || !IsHost()) return qoerr::kNotHost;
  int result = 0;
  for (int i = 1; i < kQoMaxEndpoints; ++i) {
    if (i == exceptIndex) continue;
    const int r = Send(i, data, length);
    if (r < 0 && r != qoerr::kNoData) result = r;
  }
  return result;
}

int CTransport::SendCounted(int index, const void* countedBlock, int flag) {
  if (!countedBlock) return qoerr::kNoData;
  uint32_t length;
  std::memcpy(&length, countedBlock, 4);
  return Send(index, static_cast<const uint8_t*>(countedBlock) + 4, length, flag);
}

int CTransport::Send(int index, const void* data, uint32_t length, int) {
  if (!IsConnected()) return 0;
  if (!ValidIndex(index)) return qoerr::kNoData;
  SendSlot& slot = State().sends[index];
  if (!TakeFlag(slot.sendBusy, 1)) return qoerr::kSendBusyTimeout;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int result;
  if (slot.count == 0) {
    const int sent = QoOpenPlaySend(index, data, length, 0);
    if (sent == qoerr::kNoData) {
      result = sent;
    } else if (sent < 0) {
      result = QueueSend(index, bytes, length, 0);
    } else if (static_cast<uint32_t>(sent) < length) {
      result = QueueSend(index, bytes, length, static_cast<uint32_t>(sent));
    } else {
      result = sent;
    }
  } else {
    // Behind what is already queued, so that the order on the wire is kept.
    result = QueueSend(index, bytes, length, 0);
    Flush();
  }
  slot.sendBusy = false;
  return result;
}

int CTransport::QueueSend(int index, const uint8_t* data, uint32_t length, uint32_t offset) {
  SendSlot& slot = State().sends[index];
  if (!TakeFlag(slot.queueBusy, 1))
    return offset > 0 ? qoerr::kPartlySent : qoerr::kSendBusyTimeout;
  try {
    slot.queue.push_back({std::vector<uint8_t>(data, data + length), offset});
  } catch (const std::bad_alloc&) {
    slot.queueBusy = false;
    return qoerr::kOutOfMemory;
  }
  ++slot.count;
  slot.queueBusy = false;
  return 0;
}

int CTransport::Flush() {
  int result = 0;
  for (int i = 0; i < kQoMaxEndpoints; ++i) {
    SendSlot& slot = State().sends[i];
    if (slot.count == 0) continue;
    bool expected = false;
    if (!slot.queueBusy.compare_exchange_strong(expected, true)) continue;  // busy: next pass
    while (!slot.queue.empty()) {
      SendBuffer& b = slot.queue.front();
      const uint32_t rest = static_cast<uint32_t>(b.data.size()) - b.position;
      const int sent = rest ? QoOpenPlaySend(i, b.data.data() + b.position, rest, 0) : 0;
      if (sent < 0) {
        result = sent;
        break;
      }
      if (static_cast<uint32_t>(sent) < rest) {
        b.position += static_cast<uint32_t>(sent);
        result = qoerr::kPartlySent;
        break;
      }
      slot.queue.pop_front();
      --slot.count;
    }
    slot.queueBusy = false;
  }
  return result;
}

int CTransport::Poll(bool wait) {
  QoOpenPlayIdle(wait);
  for (int round = 0; round < 1000 && Flush() < 0; ++round) {
  }
  return State().openPlay.openCount - 1;
}

void CTransport::SetName(const char* text) {
  if (text && std::strlen(text) < 256) std::strcpy(State().advertisedName, text);
}

int CTransport::QueuedSendCount(int index) {
  return ValidIndex(index) ? State().sends[index].count.load() : 0;
}

uint32_t CTransport::FirstQueuedPosition(int index) {
  if (!ValidIndex(index)) return 0;
  SendSlot& slot = State().sends[index];
  return slot.queue.empty() ? 0 : slot.queue.front().position;
}

uint16_t CTransport::LocalPort() {
  return QoOpenPlayLocalPort();
}
