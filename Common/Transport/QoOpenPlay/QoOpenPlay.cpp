#include "Common/Transport/QoOpenPlay/QoOpenPlay.h"

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Common/Errors/ErrorCodes.h"
#include "platform/clock/Ticks.h"

namespace net = platform::net;

namespace {

// The lock: a flag tested and set while holding the semaphore.
sem_t gSemaphore;
std::once_flag gSemaphoreOnce;
std::atomic<int> gLockFlag{0};
std::atomic<bool> gClosing{false};
std::atomic<QoOpenPlayState*> gState{nullptr};

// Discovery.
net::Config* gEnumConfig = nullptr;
bool gEnumRunning = false;
int gBoundIndex = -1;
struct HostEntry {
  uint32_t id;
  char name[124];
};
HostEntry gHosts[kQoMaxHosts];
QoHostResult gResults[kQoMaxHosts];
char gResultNames[kQoMaxHosts][124];
char gResultAddresses[kQoMaxHosts][124];

char gAdvertisedName[256];
char gCustomData[246];

void InitSemaphore() {
  std::call_once(gSemaphoreOnce, [] { sem_init(&gSemaphore, 0, 1); });
}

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

struct LockGuard {
  LockGuard() { QoOpenPlayLock(); }
  ~LockGuard() { QoOpenPlayUnlock(); }
};

bool ValidSlot(int slot) {
  return slot >= 0 && slot < kQoMaxEndpoints;
}

// The slot holding `endpoint`, -1 when none; called under the lock.
int SlotOf(QoOpenPlayState* s, net::Endpoint* endpoint) {
  if (!s || !endpoint) return -1;
  for (int i = 0; i < kQoMaxEndpoints; ++i) {
    if (s->slots[i].index >= 0 && s->slots[i].endpoint == endpoint) return i;
  }
  return -1;
}

// Bytes in each slot's packet queue, and the bytes of its first packet that
// were already taken; kept with the queue, under the lock.
// The counts are atomic so that an empty queue is seen without the lock.
std::atomic<int64_t> gQueuedBytes[kQoMaxEndpoints];
int32_t gFirstTaken[kQoMaxEndpoints];

void FreePacketsOf(QoOpenPlayState* s, int slot) {
  QoEndpointSlot& q = s->slots[slot];
  QoPacket* p = q.first;
  while (p) {
    QoPacket* next = p->next;
    FreeMessage(p);
    p = next;
  }
  q.first = q.last = nullptr;
  gQueuedBytes[slot] = 0;
  gFirstTaken[slot] = 0;
}

void AppendPacket(QoEndpointSlot& q, QoPacket* packet) {
  packet->next = nullptr;
  if (q.last)
    q.last->next = packet;
  else
    q.first = packet;
  q.last = packet;
}

// Appends received bytes to a slot's queue, into the room of its last packet
// first and then into `spare` (taken: set to null). False when the slot no
// longer holds `endpoint`.
bool AppendReceived(net::Endpoint* endpoint, int slot, const uint8_t* data, uint32_t length,
                    QoPacket*& spare) {
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (!s || !ValidSlot(slot) || s->slots[slot].index < 0 || s->slots[slot].endpoint != endpoint)
    return false;
  QoEndpointSlot& q = s->slots[slot];
  gQueuedBytes[slot] += length;
  if (QoPacket* last = q.last) {
    const uint32_t room =
        static_cast<uint32_t>(kQoPacketData - std::clamp(last->length, 0, kQoPacketData));
    const uint32_t n = std::min(room, length);
    std::memcpy(last->data + last->length, data, n);
    last->length += static_cast<int32_t>(n);
    data += n;
    length -= n;
  }
  if (length > 0) {
    std::memcpy(spare->data, data, length);
    spare->length = static_cast<int32_t>(length);
    AppendPacket(q, spare);
    spare = nullptr;
  }
  return true;
}

void DisposeEnumConfig() {
  if (gEnumConfig) net::DisposeConfig(gEnumConfig);
  gEnumConfig = nullptr;
}

}  // namespace

void* AllocMessage(size_t size) {
  return std::malloc(size ? size : 1);
}

void FreeMessage(void* message) {
  if (message) std::free(message);
}

int QoOpenPlayInit(QoOpenPlayState* state) {
  InitSemaphore();
  if (!state) return qoerr::kNoData;
  if (gState.load()) return qoerr::kAlreadyInitialised;
  gLockFlag = 0;
  gClosing = false;
  state->maxEndpoints = kQoMaxEndpoints;
  state->openCount = 0;
  for (int i = 0; i < kQoMaxEndpoints; ++i)
    state->slots[i] = QoEndpointSlot{-1, nullptr, nullptr, nullptr};
  for (auto& n : gQueuedBytes) n = 0;
  for (int32_t& n : gFirstTaken) n = 0;
  gState = state;
  return 0;
}

void QoOpenPlayShutdown() {
  if (!gState.load()) return;
  QoOpenPlayEnumerateHosts(nullptr);
  QoOpenPlayLock();
  gState = nullptr;
  QoOpenPlayUnlock();
}

void QoOpenPlayLock() {
  InitSemaphore();
  for (;;) {
    while (sem_wait(&gSemaphore) != 0) {
    }
    if (gLockFlag.load() == 0) break;
    sem_post(&gSemaphore);
    Pause();
  }
  gLockFlag = 1;
  sem_post(&gSemaphore);
}

void QoOpenPlayUnlock() {
  gLockFlag = 0;
}

int QoOpenPlayWaitUnlocked() {
  const uint64_t start = Second();
  while (gLockFlag.load()) {
    if (PastSeconds(start, 2)) return qoerr::kBusyTimeout;
    Pause();
  }
  return 0;
}

int QoOpenPlayFindProtocol(uint32_t& protocolType, int selector) {
  const uint32_t wanted = selector == 1 ? net::kProtocolInet : 0x41746C6B;  // 'Atlk'
  for (int index = 0;; ++index) {
    uint32_t type = 0;
    const int err = net::GetIndexedProtocol(index, type);
    if (err) return err;
    if (type == wanted) {
      protocolType = type;
      return 0;
    }
  }
}

int QoOpenPlayCreateConfig(int selector, uint32_t protocolType, const char* host, const char* port,
                           const char* name, const void* customData, net::Config** out) {
  if (!name || !*name) name = kQoGameName;
  char text[1024] = {};
  if (selector == 1) {
    std::snprintf(text, sizeof text, "%s=%u\t%s=%u\t%s=%u\t%s=%s\t%s=%u\t%s=%s\t%s=%s", "type",
                  protocolType, "version", 256u, "gameID", kQoGameId, "gameName", name, "mode", 3u,
                  "IPaddr", host ? host : "", "IPport", port ? port : "");
  }
  return net::CreateConfig(protocolType, kQoGameId, name, customData, customData ? 246 : 0,
                           selector == 1 ? text : nullptr, out);
}

int QoOpenPlayEnumerateHosts(const char* port) {
  if (gState.load()) {
    if (gEnumRunning)
      gEnumRunning = false;
    else
      gBoundIndex = -1;
    return 0;
  }
  if (!gEnumRunning) {
    DisposeEnumConfig();
    gBoundIndex = -1;
    std::memset(gHosts, 0, sizeof gHosts);
    for (auto& r : gResults) r = QoHostResult{-1, nullptr, nullptr};
    uint32_t type = 0;
    int err = QoOpenPlayFindProtocol(type, 1);
    if (!err) err = QoOpenPlayCreateConfig(1, type, nullptr, port, nullptr, nullptr, &gEnumConfig);
    if (!err)
      err = net::StartEnumeration(gEnumConfig, QoOpenPlayEnumerationCallback, nullptr, true);
    if (err) {
      DisposeEnumConfig();
      return err;
    }
    gEnumRunning = true;
  }
  return net::IdleEnumeration(gEnumConfig);
}

void QoOpenPlayEnumerationCallback(void*, int event, const net::HostItem* host) {
  if (gBoundIndex >= 0) return;
  switch (event) {
    case net::kHostAppeared:
      if (!host) return;
      for (HostEntry& e : gHosts) {
        if (e.id == 0) {
          e.id = host->id;
          std::memcpy(e.name, host->name, sizeof e.name);
          e.name[sizeof e.name - 1] = 0;  // a longer name is cut
          return;
        }
      }
      return;  // a twelfth host is not recorded
    case net::kHostGone:
      if (!host) return;
      for (HostEntry& e : gHosts) {
        if (e.id == host->id) std::memset(&e, 0, sizeof e);
      }
      return;
    case net::kListCleared:
      std::memset(gHosts, 0, sizeof gHosts);
      return;
    default:
      return;
  }
}

const QoHostResult* QoOpenPlayEnumerationResults(int& count) {
  for (auto& r : gResults) r = QoHostResult{-1, nullptr, nullptr};
  count = 0;
  for (int i = 0; i < kQoMaxHosts; ++i) {
    if (gHosts[i].id == 0) continue;
    char* name = gResultNames[count];
    char* address = gResultAddresses[count];
    std::memcpy(name, gHosts[i].name, sizeof gHosts[i].name);
    address[0] = 0;
    bool hasAddress = false;
    if (char* at = std::strrchr(name, '@')) {
      *at = 0;
      const char* after = at + 1;
      if (std::strlen(after) == 5) {
        std::memcpy(address, after, 6);
        DecodeAdvertisedAddress(address, sizeof gResultAddresses[0]);
      } else {
        const size_t n = strnlen(after, sizeof gResultAddresses[0] - 1);
        std::memcpy(address, after, n);
        address[n] = 0;
      }
      hasAddress = true;
    } else {
      const size_t nameLength = strnlen(name, sizeof gHosts[i].name);
      if (nameLength + 1 < sizeof gHosts[i].name) {
        const char* stored = name + nameLength + 1;
        const size_t storedLength = strnlen(stored, sizeof gHosts[i].name - nameLength - 1);
        if (storedLength > 0 && storedLength <= 15) {
          std::memcpy(address, stored, storedLength);
          address[storedLength] = 0;
          hasAddress = true;
        }
      }
    }
    gResults[count] = QoHostResult{i, name, hasAddress ? address : nullptr};
    ++count;
  }
  return gResults;
}

int QoOpenPlayBindHost(int hostIndex) {
  if (hostIndex < 0) {
    if (gEnumConfig) net::EndEnumeration(gEnumConfig);
    DisposeEnumConfig();
    gEnumRunning = false;
    gBoundIndex = -1;
    return 0;
  }
  if (hostIndex >= kQoMaxHosts || gHosts[hostIndex].id == 0 || !gEnumConfig)
    return qoerr::kEmptyHostEntry;
  gBoundIndex = hostIndex;
  const int err = net::BindEnumerationToConfig(gEnumConfig, gHosts[hostIndex].id);
  net::EndEnumeration(gEnumConfig);
  return err;
}

void QoOpenPlayBuildAdvertisedName(const char* name, const char* hostAddress, char out[256]) {
  std::memset(out, 0, 256);
  if (!name) name = "";
  if (!hostAddress) hostAddress = "";
  const size_t nameLength = std::strlen(name);
  const size_t addressLength = std::strlen(hostAddress);
  std::memcpy(out, name, std::min<size_t>(nameLength, 23));
  if (nameLength + addressLength <= 248) {
    char encoded[256] = {};
    std::memcpy(encoded, hostAddress, std::min<size_t>(addressLength, 255));
    EncodeAdvertisedAddress(encoded);
    const size_t at = std::strlen(out);
    out[at] = '@';
    std::memcpy(out + at + 1, encoded, 6);
  }
}

void EncodeAdvertisedAddress(char* dotted) {
  unsigned parts[4] = {0, 0, 0, 0};
  const char* p = dotted;
  for (int i = 0; i < 4 && p && *p; ++i) {
    parts[i] = static_cast<unsigned>(std::strtoul(p, nullptr, 10)) & 0xFF;
    p = std::strchr(p, '.');
    if (p) ++p;
  }
  unsigned char bytes[6] = {0xF0, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 4; ++i) {
    unsigned v = parts[i - 1];
    if (v == 0 || v == 9 || v == 64) {
      v += 1;
      bytes[0] |= static_cast<unsigned char>(16 >> i);
    }
    bytes[i] = static_cast<unsigned char>(v);
  }
  std::memcpy(dotted, bytes, 6);
}

void DecodeAdvertisedAddress(char* encoded, size_t room) {
  unsigned char bytes[5];
  std::memcpy(bytes, encoded, 5);
  unsigned parts[4];
  for (int i = 1; i <= 4; ++i) {
    unsigned v = bytes[i];
    if (bytes[0] & (16 >> i)) v = (v - 1) & 0xFF;
    parts[i - 1] = v;
  }
  std::snprintf(encoded, room, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
}

int QoOpenPlayHost(bool advertise, const char* host, const char* port, const char* name) {
  QoOpenPlayBuildAdvertisedName(name, host, gAdvertisedName);
  if (!gState.load()) return qoerr::kNotInitialised;
  net::Endpoint* endpoint = nullptr;
  if (!advertise)
    return QoOpenPlayOpenEndpoint(&endpoint, true, 1, host, port, gAdvertisedName, nullptr);
  std::memset(gCustomData, 0, sizeof gCustomData);
  if (host && std::strlen(host) <= 122) std::memcpy(gCustomData, host, std::strlen(host));
  if (port && std::strlen(port) <= 122) std::memcpy(gCustomData + 123, port, std::strlen(port));
  const int err =
      QoOpenPlayOpenEndpoint(&endpoint, true, 1, host, port, gAdvertisedName, gCustomData);
  if (err) return err;
  QoOpenPlaySetAdvertising(true);
  return 0;
}

int QoOpenPlayJoin(const char* host, const char* port) {
  if (!gState.load()) return qoerr::kNotInitialised;
  net::Endpoint* endpoint = nullptr;
  return QoOpenPlayOpenEndpoint(&endpoint, false, 1, host, port, nullptr, nullptr);
}

int QoOpenPlayOpenEndpoint(net::Endpoint** out, bool hostFlag, int selector, const char* host,
                           const char* port, const char* name, const void* customData) {
  if (!out) return qoerr::kNoData;
  if (*out) return 0;
  QoOpenPlayEnumerateHosts(nullptr);
  net::Config* config = nullptr;
  const bool bound = gBoundIndex >= 0 && gEnumConfig;
  if (!bound) {
    QoOpenPlayBindHost(-1);
    uint32_t type = 0;
    int err = QoOpenPlayFindProtocol(type, selector);
    if (!err) err = QoOpenPlayCreateConfig(selector, type, host, port, name, customData, &config);
    if (err) {
      if (config) net::DisposeConfig(config);
      return err;
    }
  } else {
    config = gEnumConfig;
    gEnumConfig = nullptr;  // disposed below, and never again
  }
  net::Endpoint* endpoint = nullptr;
  int err = net::OpenEndpoint(config, QoOpenPlayEndpointCallback, nullptr, &endpoint, !hostFlag);
  if (err) {
    net::DisposeConfig(config);
    return err;
  }
  *out = endpoint;
  err = QoOpenPlayRegisterEndpoint(endpoint);
  const int disposed = net::DisposeConfig(config);
  return err ? err : disposed;
}

int QoOpenPlayRegisterEndpoint(net::Endpoint* endpoint) {
  if (!endpoint) return qoerr::kNoData;
  bool full = false;
  int result = 0;
  {
    LockGuard lock;
    QoOpenPlayState* s = gState.load();
    if (!s) {
      result = qoerr::kNotInitialised;
      full = true;
    } else if (s->openCount >= s->maxEndpoints) {
      full = true;
      result = qoerr::kTableFull;
    } else {
      int slot = s->openCount;
      if (s->slots[slot].index >= 0) {
        slot = -1;
        for (int i = 0; i < kQoMaxEndpoints; ++i) {
          if (s->slots[i].index < 0) {
            slot = i;
            break;
          }
        }
      }
      if (slot < 0) {
        result = qoerr::kNoFreeSlot;
      } else {
        s->slots[slot] = QoEndpointSlot{slot, endpoint, nullptr, nullptr};
        ++s->openCount;
      }
    }
  }
  // Closed outside the lock: the protocol layer may be delivering call-backs
  // that take the lock themselves.
  if (full) net::CloseEndpoint(endpoint, true);
  return result;
}

void QoOpenPlayEndpointCallback(net::Endpoint* endpoint, void*, int event, int, void* cookie) {
  if (!gState.load() || gClosing) return;
  switch (event) {
    case net::kConnectRequest:
      QoOpenPlayAcceptOrReject(endpoint, cookie);
      break;
    case net::kDataArrived:
      QoOpenPlayReceive(endpoint);
      break;
    case net::kAcceptComplete:
      QoOpenPlayRegisterEndpoint(endpoint);
      break;
    case net::kEndpointDied:
      QoOpenPlayCloseEndpoint(endpoint, -1);
      break;
    case net::kCloseComplete:
      QoOpenPlayForgetEndpoint(endpoint, -1);
      break;
    default:
      break;
  }
}

int QoOpenPlayAcceptOrReject(net::Endpoint* endpoint, void* cookie) {
  QoOpenPlayState* s = gState.load();
  if (!s || s->openCount >= s->maxEndpoints || s->acceptFlag != 1)
    return net::RejectConnection(endpoint, cookie);
  return net::AcceptConnection(endpoint, cookie, QoOpenPlayEndpointCallback, nullptr);
}

int QoOpenPlayReceive(net::Endpoint* endpoint) {
  int slot;
  {
    LockGuard lock;
    slot = SlotOf(gState.load(), endpoint);
  }
  if (slot < 0) return qoerr::kUnknownEndpoint;
  QoPacket* spare = nullptr;
  int result = 0;
  // Bounded: a peer that keeps sending is read again in the next idle pass.
  for (int round = 0; round < 1024; ++round) {
    // A full queue is read no further: the peer waits in the network.
    if (QoOpenPlayQueuedBytes(slot) >= kQoMaxQueuedBytes) break;
    // The packet that may be needed is allocated before anything is read, so
    // that no received byte is lost to a failed allocation.
    if (!spare) spare = static_cast<QoPacket*>(AllocMessage(sizeof(QoPacket)));
    if (!spare) {
      result = qoerr::kNoPacketMemory;
      break;
    }
    uint8_t data[kQoPacketData];
    uint32_t length = kQoPacketData;
    const int err = net::Receive(endpoint, data, length);
    if (err) {
      result = err;
      break;
    }
    if (!AppendReceived(endpoint, slot, data, length, spare)) {
      result = qoerr::kUnknownEndpoint;
      break;
    }
  }
  FreeMessage(spare);
  return result;
}

void QoOpenPlayQueuePacket(net::Endpoint* endpoint, int slot, QoPacket* packet) {
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (slot == -1) slot = SlotOf(s, endpoint);
  if (!s || !ValidSlot(slot) || s->slots[slot].index < 0) {
    FreeMessage(packet);
    return;
  }
  AppendPacket(s->slots[slot], packet);
  gQueuedBytes[slot] += std::clamp(packet->length, 0, kQoPacketData);
}

int QoOpenPlayNextPacket(int slot, QoPacket* out) {
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (!s || !ValidSlot(slot) || s->slots[slot].index < 0 || !s->slots[slot].first)
    return qoerr::kNoData;
  QoEndpointSlot& q = s->slots[slot];
  QoPacket* first = q.first;
  std::memcpy(out, first, sizeof(QoPacket));
  const int32_t length = std::clamp(first->length, 0, kQoPacketData);
  const int32_t taken = std::min(gFirstTaken[slot], length);
  if (taken > 0) {
    // Only the bytes not yet taken are handed on.
    std::memmove(out->data, out->data + taken, static_cast<size_t>(length - taken));
    out->length = length - taken;
  }
  gQueuedBytes[slot] -= length - taken;
  gFirstTaken[slot] = 0;
  q.first = first->next;
  if (!q.first) q.last = nullptr;
  FreeMessage(first);
  return 0;
}

int QoOpenPlaySend(int slot, const void* data, uint32_t length, int flags) {
  net::Endpoint* endpoint = nullptr;
  {
    LockGuard lock;
    QoOpenPlayState* s = gState.load();
    if (!s) return 0;
    if (ValidSlot(slot) && s->slots[slot].index >= 0) endpoint = s->slots[slot].endpoint;
  }
  if (!endpoint || !data || length == 0) return qoerr::kNoData;
  return net::Send(endpoint, data, length, flags != 0);
}

int QoOpenPlayIdle(bool wait) {
  QoOpenPlayState* s = gState.load();
  if (!s || gClosing) return 0;
  net::Endpoint* endpoint = nullptr;
  {
    LockGuard lock;
    if (s->slots[0].index >= 0) endpoint = s->slots[0].endpoint;
  }
  int result = 0;
  if (endpoint) {
    uint32_t flags = 0;
    if (net::GetEndpointInfo(endpoint, flags) == 0 && (flags & net::kNeedsIdle)) {
      result = net::Idle(endpoint);
      for (int round = 0; wait && round < 3 && result == 0 && (flags & net::kNeedsIdle); ++round) {
        result = net::Idle(endpoint);
        if (net::GetEndpointInfo(endpoint, flags) != 0) break;
      }
    }
  }
  QoOpenPlayCheckAlive();
  return result;
}

void QoOpenPlayCheckAlive() {
  struct Candidate {
    int slot;
    net::Endpoint* endpoint;
    bool hasPackets;
  } candidates[kQoMaxEndpoints];
  int n = 0;
  {
    LockGuard lock;
    QoOpenPlayState* s = gState.load();
    if (!s) return;
    for (int i = 0; i < kQoMaxEndpoints; ++i) {
      if (s->slots[i].index >= 0 && s->slots[i].endpoint) {
        candidates[n++] = Candidate{i, s->slots[i].endpoint, s->slots[i].first != nullptr};
      }
    }
  }
  // An endpoint whose peer has gone is closed once its received data has been
  // read, so that a reply sent just before the peer closed is not lost.
  for (int i = 0; i < n; ++i) {
    if (!candidates[i].hasPackets && !net::IsAlive(candidates[i].endpoint)) {
      QoOpenPlayCloseEndpoint(candidates[i].endpoint, candidates[i].slot);
    }
  }
}

int QoOpenPlayCloseEndpoint(net::Endpoint* endpoint, int slot) {
  QoOpenPlayState* s = gState.load();
  if (!s) return qoerr::kNotInitialised;
  if (!endpoint) {
    if (!ValidSlot(slot)) return qoerr::kUnknownEndpoint;
    {
      LockGuard lock;
      if (s->slots[slot].index >= 0) endpoint = s->slots[slot].endpoint;
    }
    if (!endpoint) return QoOpenPlayForgetEndpoint(nullptr, slot);
  }
  const int err = net::CloseEndpoint(endpoint, true);
  if (err) return err;
  return QoOpenPlayForgetEndpoint(endpoint, slot);
}

int QoOpenPlayForgetEndpoint(net::Endpoint* endpoint, int slot) {
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (!s) return qoerr::kNotInitialised;
  if (slot == -1) {
    slot = SlotOf(s, endpoint);
    if (slot < 0) return qoerr::kUnknownEndpoint;
  }
  if (!ValidSlot(slot)) return qoerr::kUnknownEndpoint;
  QoEndpointSlot& q = s->slots[slot];
  if (q.endpoint) {
    if (!gClosing) FreePacketsOf(s, slot);
    q.endpoint = nullptr;
    q.index = -1;
    --s->openCount;
  }
  return 0;
}

int QoOpenPlayFreePackets(int slot) {
  if (slot < 0) return qoerr::kNegativeSlot;
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (s && ValidSlot(slot)) FreePacketsOf(s, slot);
  return 0;
}

void QoOpenPlaySetAdvertising(bool on) {
  QoOpenPlayState* s = gState.load();
  if (!s) return;
  net::Endpoint* endpoint = nullptr;
  {
    LockGuard lock;
    if (s->slots[0].index >= 0) endpoint = s->slots[0].endpoint;
  }
  if (!endpoint) return;
  if (on)
    net::StartAdvertising(endpoint);
  else
    net::StopAdvertising(endpoint);
}

// Frees what a closed table still holds, so that nothing received before the
// close outlives the connection.
static void ReleaseAllPackets(QoOpenPlayState* s) {
  LockGuard lock;
  for (int i = 0; i < kQoMaxEndpoints; ++i) FreePacketsOf(s, i);
}

int QoOpenPlayCloseHost() {
  QoOpenPlayState* s = gState.load();
  if (!s) return qoerr::kNotInitialised;
  gClosing = true;
  QoOpenPlaySetAdvertising(false);
  const int result = QoOpenPlayCloseEndpoint(nullptr, 0);
  if (result == 0) {
    // The accepted clients are closed too; leaving their sockets open would
    // keep them connected to a host that no longer serves them.
    for (int i = 1; i < kQoMaxEndpoints; ++i) {
      net::Endpoint* endpoint = nullptr;
      {
        LockGuard lock;
        if (s->slots[i].index >= 0) endpoint = s->slots[i].endpoint;
      }
      if (endpoint) net::CloseEndpoint(endpoint, true);
      QoOpenPlayForgetEndpoint(nullptr, i);
    }
  }
  ReleaseAllPackets(s);
  QoOpenPlayShutdown();
  return result;
}

int QoOpenPlayCloseClient() {
  int result = qoerr::kNotInitialised;
  if (QoOpenPlayState* s = gState.load()) {
    gClosing = true;
    result = 0;
    for (int i = 0; i < kQoMaxEndpoints; ++i) {
      bool inUse;
      {
        LockGuard lock;
        inUse = s->slots[i].index >= 0 && s->slots[i].endpoint;
      }
      if (inUse) result = QoOpenPlayCloseEndpoint(nullptr, i);
    }
    ReleaseAllPackets(s);
    QoOpenPlayShutdown();
  }
  QoOpenPlayBindHost(-1);
  return result;
}

int64_t QoOpenPlayQueuedBytes(int slot) {
  if (!ValidSlot(slot) || gQueuedBytes[slot].load() == 0) return 0;
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (!s || !ValidSlot(slot) || s->slots[slot].index < 0) return 0;
  return gQueuedBytes[slot];
}

uint32_t QoOpenPlayPeekBytes(int slot, uint32_t skip, uint8_t* out, uint32_t count) {
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (!s || !ValidSlot(slot) || s->slots[slot].index < 0) return 0;
  uint32_t copied = 0;
  skip += static_cast<uint32_t>(gFirstTaken[slot]);
  for (QoPacket* p = s->slots[slot].first; p && copied < count; p = p->next) {
    const uint32_t length = static_cast<uint32_t>(std::clamp(p->length, 0, kQoPacketData));
    if (skip >= length) {
      skip -= length;
      continue;
    }
    const uint32_t n = std::min(length - skip, count - copied);
    std::memcpy(out + copied, p->data + skip, n);
    copied += n;
    skip = 0;
  }
  return copied;
}

uint32_t QoOpenPlayTakeBytes(int slot, uint8_t* out, uint32_t count) {
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (!s || !ValidSlot(slot) || s->slots[slot].index < 0) return 0;
  QoEndpointSlot& q = s->slots[slot];
  uint32_t taken = 0;
  while (q.first && taken < count) {
    QoPacket* p = q.first;
    const uint32_t length = static_cast<uint32_t>(std::clamp(p->length, 0, kQoPacketData));
    const uint32_t from = std::min(static_cast<uint32_t>(gFirstTaken[slot]), length);
    const uint32_t n = std::min(length - from, count - taken);
    std::memcpy(out + taken, p->data + from, n);
    taken += n;
    if (from + n < length) {
      gFirstTaken[slot] = static_cast<int32_t>(from + n);
    } else {
      q.first = p->next;
      if (!q.first) q.last = nullptr;
      FreeMessage(p);
      gFirstTaken[slot] = 0;
    }
  }
  gQueuedBytes[slot] -= taken;
  return taken;
}

bool QoOpenPlayPeerAlive(int slot) {
  QoOpenPlayState* s = gState.load();
  if (!s || !ValidSlot(slot)) return false;
  net::Endpoint* endpoint = nullptr;
  {
    LockGuard lock;
    if (s->slots[slot].index >= 0) endpoint = s->slots[slot].endpoint;
  }
  return endpoint && net::IsAlive(endpoint);
}

int64_t QoOpenPlayHeldBytes(int slot) {
  LockGuard lock;
  QoOpenPlayState* s = gState.load();
  if (!s || !ValidSlot(slot) || s->slots[slot].index < 0) return 0;
  int64_t total = 0;
  for (QoPacket* p = s->slots[slot].first; p; p = p->next) total += sizeof(QoPacket);
  return total;
}

uint16_t QoOpenPlayLocalPort() {
  QoOpenPlayState* s = gState.load();
  if (!s) return 0;
  net::Endpoint* endpoint = nullptr;
  {
    LockGuard lock;
    if (s->slots[0].index >= 0) endpoint = s->slots[0].endpoint;
  }
  return endpoint ? net::LocalPort(endpoint) : 0;
}
