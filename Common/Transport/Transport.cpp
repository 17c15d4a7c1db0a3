/*
 * Joins or hosts one connection over a QoOpenPlayState and moves bytes both ways. Send hands a
 * block straight to the network while the endpoint has no backlog; otherwise, or when the network
 * takes only part, a copy joins that endpoint's queue, which Flush drains from the front. Received
 * data is looked for after an idle pass, then peeked for its length word or taken as packets. Host
 * or Join must succeed first, since sending and the data checks test the connected value they set.
 */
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

void Pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
// Whole units of 60 ticks, so waits measured with it are coarse.
uint64_t Second() {
  return platform::Ticks() / 60;
}
// The comparison is strict: with start 10 and n 1 it turns true at 12, so the wait lasts more than
// one second and up to about two. A clock that has gone backwards also counts as past, which keeps
// a waiting loop from hanging.
bool PastSeconds(uint64_t start, uint64_t n) {
  const uint64_t now = Second();
  return now > start + n || now < start;
}

// Takes a busy flag, waiting more than `seconds` at most.
bool TakeFlag(std::atomic<bool>& flag, uint64_t seconds) {
  const uint64_t start = Second();
  for (;;) {
    // Set again each round because a failed exchange overwrites it with the flag's current value.
    // The weak form may also fail on a free flag; the next round makes up for that.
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

// Pointers are kept, not copies: text given later through SetHostText or SetPortText must stay
// valid as long as it is used here.
CTransport::CTransport() : host_("127.0.0.1"), port_("21719") {}

CTransport::~CTransport() {
  Close();
}

// The caller holds queueBusy. The count goes to 0 together with the queue because Send reads it
// without that flag to decide whether it may write directly.
void CTransport::FreeQueue(SendSlot& slot) {
  slot.queue.clear();
  slot.count = 0;
}

bool CTransport::IsConnected() {
  return connected_ != 0;
}
// Closing does not reset mode_, so code that needs a live host tests IsConnected as well.
bool CTransport::IsHost() {
  return mode_ == 1;
}
bool CTransport::IsAcceptingConnections() {
  return openPlay_.acceptFlag == 1;
}
void CTransport::AcceptConnections() {
  openPlay_.acceptFlag = 1;
}
void CTransport::RefuseConnections() {
  openPlay_.acceptFlag = 0;
}

void CTransport::SetAdvertising(bool on) {
  if (IsConnected() && IsHost()) QoOpenPlaySetAdvertising(openPlay_, on);
}

// At least one pass runs, even for zero or negative seconds. With seconds 2 and a start at 100,
// passes repeat without a pause until the clock reads 102, a pass fails or the clock goes
// backwards. The table is fetched whatever the result.
int CTransport::EnumerateServers(const QoHostResult** hosts, int seconds) {
  int result = QoOpenPlayEnumerateHosts(openPlay_, port_);
  if (seconds > 0) {
    const uint64_t start = Second();
    while (result == 0 && Second() >= start && Second() - start < static_cast<uint64_t>(seconds)) {
      result = QoOpenPlayEnumerateHosts(openPlay_, port_);
    }
  }
  int count = 0;
  const QoHostResult* table = QoOpenPlayEnumerationResults(openPlay_, count);
  if (hosts) *hosts = table;
  return result;
}

int CTransport::BindServer(int hostIndex) {
  return QoOpenPlayBindHost(openPlay_, hostIndex);
}

int CTransport::Host(bool advertise, const char* host, const char* port) {
  const int err = QoOpenPlayInit(openPlay_);
  if (err) return err;
  // Set before listening starts, so that a refusing value left by an earlier Join is not in force
  // when the first client arrives.
  AcceptConnections();
  const int result = QoOpenPlayHost(openPlay_, advertise, host, port, advertisedName_);
  if (result) {
    // Undoes the initialisation above; connected_ and mode_ have not been touched yet.
    QoOpenPlayShutdown(openPlay_);
    return result;
  }
  connected_ = 1;
  mode_ = 1;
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
  const int err = QoOpenPlayInit(openPlay_);
  if (err) return err;
  RefuseConnections();
  const int result = QoOpenPlayJoin(openPlay_, host, port);
  if (result) {
    QoOpenPlayShutdown(openPlay_);
    return result;
  }
  connected_ = 1;
  mode_ = 2;
  return 0;
}

int CTransport::Join(const char* host) {
  return Join(host, port_);
}
int CTransport::Join() {
  return Join(host_, port_);
}

int CTransport::CloseHost() {
  if (IsConnected()) QoOpenPlayIdle(openPlay_, true);
  const int result = QoOpenPlayCloseHost(openPlay_);
  // Not initialised means there is nothing left to close, so it counts as closed. After another
  // error the object stays connected and the close can be tried again.
  if (result == 0 || result == qoerr::kNotInitialised) connected_ = 0;
  return result;
}

int CTransport::CloseClient() {
  if (IsConnected()) QoOpenPlayIdle(openPlay_, true);
  const int result = QoOpenPlayCloseClient(openPlay_);
  if (result == 0 || result == qoerr::kNotInitialised) connected_ = 0;
  return result;
}

int CTransport::CloseEndpoint(int index) {
  // Slot 0 is refused: it holds the listening endpoint when hosting, and goes away only with the
  // whole connection, through Close.
  if (index < 1 || index > 15) return qoerr::kBadEndpointIndex;
  const int err = QoOpenPlayCloseEndpoint(openPlay_, nullptr, index);
  if (err) return err;
  SendSlot& slot = sends_[index];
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
  return QoOpenPlayNextPacket(openPlay_, index, packet);
}

int CTransport::ReadChunk(int index, uint8_t* buffer, uint32_t capacity, uint32_t& length) {
  // The whole data area is copied whatever the packet's length, so even a 10-byte packet needs
  // room for 4096. Checking before the packet is taken means a refusal loses no data.
  if (capacity < kQoPacketData) return qoerr::kReadBufferTooSmall;
  QoPacket packet;
  const int err = NextPacket(index, &packet);
  if (err) return err;
  std::memcpy(buffer, packet.data, kQoPacketData);
  length = static_cast<uint32_t>(packet.length);
  return 0;
}

// Looks only at what is already queued; unlike EndpointHasData it runs no idle pass.
bool CTransport::HasBytesQueued(int index, int64_t n) {
  return n <= 0 || QoOpenPlayQueuedBytes(openPlay_, index) >= n;
}

// The length word is read across the queued packets: a first packet of fewer
// than 4 bytes does not hide the length of the message it starts.
static uint32_t PeekLengthWord(QoOpenPlayState& s, int index) {
  uint8_t word[4];
  if (QoOpenPlayPeekBytes(s, index, 0, word, 4) != 4) return 0;
  // Low byte first on every machine: 2C 01 00 00 gives 44 + 256 = 300.
  return uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
         uint32_t(word[3]) << 24;
}

// True may come with a length word of 0, when only 1 to 3 bytes have arrived; the caller then has
// to ask again later.
bool CTransport::FindReadyEndpoint(int& index, uint32_t& lengthWord) {
  if (!FirstEndpointWithData(index)) return false;
  lengthWord = PeekLengthWord(openPlay_, index);
  return true;
}

// The scan starts at 0 each time, so a lower endpoint with unread data is reported before higher
// ones. On false, index is left unset.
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
  lengthWord = PeekLengthWord(openPlay_, index);
  return true;
}

bool CTransport::EndpointHasData(int index) {
  if (!IsConnected() || !ValidIndex(index)) return false;
  // Data arrives through call-backs run by the idle pass, so without it a caller polling here
  // would not see new bytes.
  QoOpenPlayIdle(openPlay_, false);
  return QoOpenPlayQueuedBytes(openPlay_, index) > 0;
}

// Begins at 1 because slot 0 is the host's own listening endpoint. A failing client does not stop
// the rest; the last negative result other than kNoData is returned.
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

// The leading 4-byte length, in the machine's byte order, does not count itself and is not sent: a
// length of 5 sends bytes 4 to 8 of the block.
int CTransport::SendCounted(int index, const void* countedBlock, int flag) {
  if (!countedBlock) return qoerr::kNoData;
  uint32_t length;
  std::memcpy(&length, countedBlock, 4);
  return Send(index, static_cast<const uint8_t*>(countedBlock) + 4, length, flag);
}

int CTransport::Send(int index, const void* data, uint32_t length, int) {
  if (!IsConnected()) return 0;
  if (!ValidIndex(index)) return qoerr::kNoData;
  SendSlot& slot = sends_[index];
  // Held until the block is sent or queued, so that no other Send to this endpoint can slip
  // between the first part of a block and its queued rest.
  if (!TakeFlag(slot.sendBusy, 1)) return qoerr::kSendBusyTimeout;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int result;
  if (slot.count == 0) {
    const int sent = QoOpenPlaySend(openPlay_, index, data, length, 0);
    if (sent == qoerr::kNoData) {
      result = sent;
    } else if (sent < 0) {
      // An error other than kNoData is taken as nothing sent: the whole block waits for Flush.
      result = QueueSend(index, bytes, length, 0);
    } else if (static_cast<uint32_t>(sent) < length) {
      // If 300 of 1000 bytes went out, all 1000 are copied with position 300, and Flush goes on
      // from there. The caller gets 0 for a queued block, not a byte count.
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
  SendSlot& slot = sends_[index];
  // With an offset above 0 the peer already has the start of the block. The separate code tells
  // the caller that sending it whole again would repeat those bytes.
  if (!TakeFlag(slot.queueBusy, 1))
    return offset > 0 ? qoerr::kPartlySent : qoerr::kSendBusyTimeout;
  try {
    slot.queue.push_back({std::vector<uint8_t>(data, data + length), offset});
  } catch (const std::bad_alloc&) {
    // Without this release, later attempts to queue for this endpoint would time out.
    slot.queueBusy = false;
    return qoerr::kOutOfMemory;
  }
  ++slot.count;
  slot.queueBusy = false;
  return 0;
}

// Visits every endpoint even after an error on one, and returns the last problem met. Unsent data
// stays at the front of its queue for the next pass.
int CTransport::Flush() {
  int result = 0;
  for (int i = 0; i < kQoMaxEndpoints; ++i) {
    SendSlot& slot = sends_[i];
    if (slot.count == 0) continue;
    bool expected = false;
    if (!slot.queueBusy.compare_exchange_strong(expected, true)) continue;  // busy: next pass
    while (!slot.queue.empty()) {
      SendBuffer& b = slot.queue.front();
      const uint32_t rest = static_cast<uint32_t>(b.data.size()) - b.position;
      // An empty block is dropped without calling the network.
      const int sent = rest ? QoOpenPlaySend(openPlay_, i, b.data.data() + b.position, rest, 0) : 0;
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
      // Lowered only after the network has taken the block, so a Send that sees 0 cannot overtake
      // queued data.
      --slot.count;
    }
    slot.queueBusy = false;
  }
  return result;
}

int CTransport::Poll(bool wait) {
  QoOpenPlayIdle(openPlay_, wait);
  // The limit keeps a peer that takes nothing from holding the caller here forever.
  for (int round = 0; round < 1000 && Flush() < 0; ++round) {
  }
  return openPlay_.openCount - 1;
}

void CTransport::SetName(const char* text) {
  // Null or a text of 256 characters or more leaves the old name in place; 255 fit beside the
  // terminating zero. The name is used by the next Host.
  if (text && std::strlen(text) < 256) std::strcpy(advertisedName_, text);
}

int CTransport::QueuedSendCount(int index) const {
  return ValidIndex(index) ? sends_[index].count.load() : 0;
}

// 0 stands both for an empty queue and for a first block of which nothing has been sent.
uint32_t CTransport::FirstQueuedPosition(int index) const {
  if (!ValidIndex(index)) return 0;
  const SendSlot& slot = sends_[index];
  return slot.queue.empty() ? 0 : slot.queue.front().position;
}

uint16_t CTransport::LocalPort() {
  return QoOpenPlayLocalPort(openPlay_);
}
