/*
 * Runs a small table of network connections over the platform's net layer: it finds hosts, opens a
 * hosting or joining endpoint, queues what arrives and hands the bytes out in order. Events come
 * in through QoOpenPlayEndpointCallback, which registers, fills, closes or forgets a slot; readers
 * then peek at or take from that slot's packet queue. Slots, queues and the free list of packets
 * share one lock, and the net layer is called outside it because it may call back into code that
 * takes it. Enumeration of hosts makes its passes before QoOpenPlayInit, connections need it done.
 * Message memory has a separate cache with its own mutex.
 */
#include "Common/Transport/QoOpenPlay/QoOpenPlay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "Common/Errors/ErrorCodes.h"
#include "platform/clock/Ticks.h"
#include "platform/memory/Poison.h"

namespace net = platform::net;

namespace {

void PlayPause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Sixty ticks make a second, rounded down: 150 ticks give 2.
uint64_t PlaySecond() {
  return platform::Ticks() / 60;
}
// Whole seconds are compared strictly, so with start 10 and n 2 the time is up at 13, between two
// and three real seconds later. A clock that has run backwards counts as past, so that a wait on
// it cannot hang.
bool PlayPastSeconds(uint64_t start, uint64_t n) {
  const uint64_t now = PlaySecond();
  return now > start + n || now < start;
}

// Goes through QoOpenPlayLock rather than the mutex itself, so that lockFlag follows every scoped
// hold.
struct LockGuard {
  explicit LockGuard(QoOpenPlayState& s) : s_(s) { QoOpenPlayLock(s_); }
  ~LockGuard() { QoOpenPlayUnlock(s_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  QoOpenPlayState& s_;
};

bool ValidSlot(int slot) {
  return slot >= 0 && slot < kQoMaxEndpoints;
}

// An index of -1 marks a free slot; a slot in use holds its own number there.
bool InUse(const QoOpenPlayState& s, int slot) {
  return ValidSlot(slot) && s.slots[slot].index >= 0;
}

// The slot holding `endpoint`, -1 when none; called under the lock.
int SlotOf(const QoOpenPlayState& s, net::Endpoint* endpoint) {
  if (!endpoint) return -1;
  for (int i = 0; i < kQoMaxEndpoints; ++i) {
    if (s.slots[i].index >= 0 && s.slots[i].endpoint == endpoint) return i;
  }
  return -1;
}

// The endpoint of a slot in use, null when none.
net::Endpoint* EndpointOf(QoOpenPlayState& s, int slot) {
  LockGuard lock(s);
  return InUse(s, slot) ? s.slots[slot].endpoint : nullptr;
}

// The three are reset together because queuedBytes must equal the lengths of the queued packets
// less firstTaken, the bytes already read from the first one. The packets are destroyed here, not
// put on the free list.
void FreePacketsOf(QoEndpointSlot& q) {
  q.packets.clear();
  q.queuedBytes = 0;
  q.firstTaken = 0;
}

// Clamped so that a length outside the data array can never steer a copy beyond it.
int32_t PacketLength(const QoPacket& p) {
  return std::clamp(p.length, 0, kQoPacketData);
}

// Gives a packet read out of a queue back to the connection's free list
// (dropped when the list is full); called under the lock.
void Recycle(QoOpenPlayState& s, std::unique_ptr<QoPacket> packet) {
  if (packet && s.initialised && s.sparePackets.size() < kQoMostSparePackets)
    s.sparePackets.push_back(std::move(packet));
}

// A packet from the free list, or a new one; null when memory has run out.
std::unique_ptr<QoPacket> SparePacket(QoOpenPlayState& s) {
  {
    // The inner scope drops the lock before the allocation below, so other threads do not wait on
    // the heap.
    LockGuard lock(s);
    if (!s.sparePackets.empty()) {
      std::unique_ptr<QoPacket> packet = std::move(s.sparePackets.back());
      s.sparePackets.pop_back();
      return packet;
    }
  }
  try {
    return std::make_unique_for_overwrite<QoPacket>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Appends the `length` bytes received into `spare` to a slot's queue: into
// the room of its last packet first, the rest as `spare` itself (taken: set
// to null). False when the slot no longer holds `endpoint`.
bool AppendReceived(QoOpenPlayState& s, net::Endpoint* endpoint, int slot, uint32_t length,
                    std::unique_ptr<QoPacket>& spare) {
  LockGuard lock(s);
  // The slot was looked up under an earlier hold of the lock, and the net layer was called in
  // between. The slot may have been freed or given to another endpoint since, so both are checked
  // again.
  if (!s.initialised || !InUse(s, slot) || s.slots[slot].endpoint != endpoint) return false;
  QoEndpointSlot& q = s.slots[slot];
  q.queuedBytes += length;
  uint32_t moved = 0;
  if (!q.packets.empty()) {
    QoPacket& last = *q.packets.back();
    const int32_t used = PacketLength(last);
    // With 100 bytes free in the last packet and 250 received, 100 go there and the other 150 are
    // moved to the front of `spare`, which is then queued. When all of it fits, `spare` stays with
    // the caller for the next read.
    moved = std::min(static_cast<uint32_t>(kQoPacketData - used), length);
    std::memcpy(last.data + used, spare->data, moved);
    last.length = used + static_cast<int32_t>(moved);
  }
  if (moved < length) {
    if (moved > 0) std::memmove(spare->data, spare->data + moved, length - moved);
    spare->length = static_cast<int32_t>(length - moved);
    q.packets.push_back(std::move(spare));
  }
  return true;
}

void DisposeEnumConfig(QoOpenPlayState& s) {
  if (s.enumConfig) net::DisposeConfig(s.enumConfig);
  s.enumConfig = nullptr;
}

QoOpenPlayState* StateOf(void* context) {
  return static_cast<QoOpenPlayState*>(context);
}

}  // namespace

// Shutdown leaves enumConfig alone, so a configuration may still be held when the state goes.
QoOpenPlayState::~QoOpenPlayState() {
  DisposeEnumConfig(*this);
}

namespace {

// Received messages come and go by the thousand while a server sends its
// initial transfer, each parsed and freed by its handler. Freed blocks are
// kept by size class and handed out again, so that a transfer reads into
// the same few megabytes rather than growing the heap (and faulting in its
// new pages) for every message. A block starts with a header naming its
// class; the message follows it.
constexpr size_t kBlockHeader = 16;
constexpr int kBlockClasses = 25;  // 256 bytes to 1 MiB, in steps of 1.5 and 2
constexpr int kUncachedBlock = -1;
// A limit of 16 MiB over all classes together, counted in whole blocks.
constexpr size_t kMostCachedBytes = size_t{16} << 20;

// Even classes double from 256 and odd ones add half: 256, 384, 512, 768 and so on, up to class 24
// with 1 MiB.
size_t ClassBytes(int k) {
  const size_t base = size_t{256} << (k / 2);
  return k % 2 ? base + base / 2 : base;
}

// The smallest class that fits: 400 bytes take class 2, of 512. Beyond 1 MiB there is none, and
// the block is not cached.
int ClassOf(size_t bytes) {
  for (int k = 0; k < kBlockClasses; ++k) {
    if (bytes <= ClassBytes(k)) return k;
  }
  return kUncachedBlock;
}

// Freed message blocks kept by size class; they are poisoned while kept,
// so that a message used after it was freed is still caught.
struct MessageBlocks {
  std::mutex mutex;
  std::vector<void*> free[kBlockClasses];
  // The sum of ClassBytes over the kept blocks, guarded by the mutex like the lists.
  size_t cachedBytes = 0;
};

// Never destroyed: messages may still be freed while the program's statics
// go (the process session's queues among them).
MessageBlocks& Blocks() {
  static MessageBlocks* const blocks = new MessageBlocks;
  return *blocks;
}

}  // namespace

void* AllocMessage(size_t size) {
  // The header counts toward the class: a message of 250 bytes needs 266 and so gets a block of
  // 384. A size of zero still gets a byte of its own.
  const size_t bytes = kBlockHeader + (size ? size : 1);
  const int k = ClassOf(bytes);
  void* block = nullptr;
  if (k != kUncachedBlock) {
    MessageBlocks& blocks = Blocks();
    std::lock_guard lock(blocks.mutex);
    if (!blocks.free[k].empty()) {
      block = blocks.free[k].back();
      blocks.free[k].pop_back();
      blocks.cachedBytes -= ClassBytes(k);
      // The block was poisoned whole when it was kept, so it is opened before the header is
      // written below.
      platform::UnpoisonMemory(block, ClassBytes(k));
    }
  }
  // A new block gets the full size of its class, not just the bytes asked for, so that it can
  // later serve any request of that class.
  if (!block) block = std::malloc(k == kUncachedBlock ? bytes : ClassBytes(k));
  if (!block) return nullptr;
  // Uncached blocks carry their -1 as well; FreeMessage reads it to pass them straight to free.
  const int32_t header = k;
  std::memcpy(block, &header, sizeof header);
  return static_cast<uint8_t*>(block) + kBlockHeader;
}

void FreeMessage(void* message) {
  if (!message) return;
  // Only a pointer from AllocMessage may come here, because the class is read from the header in
  // front of it.
  void* block = static_cast<uint8_t*>(message) - kBlockHeader;
  int32_t k;
  std::memcpy(&k, block, sizeof k);
  if (k >= 0 && k < kBlockClasses) {
    MessageBlocks& blocks = Blocks();
    std::lock_guard lock(blocks.mutex);
    if (blocks.cachedBytes + ClassBytes(k) <= kMostCachedBytes) {
      try {
        // This is the one step that can throw, so it comes before the count and the poisoning. If
        // it fails, the block is still uncounted and readable, and is freed below like one that
        // exceeds the limit.
        blocks.free[k].push_back(block);
        blocks.cachedBytes += ClassBytes(k);
        platform::PoisonMemory(block, ClassBytes(k));
        return;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  std::free(block);
}

// Frees whole blocks until no more than `keep` bytes remain, which may leave fewer: three blocks
// of 1 MiB with a `keep` of 1.5 MiB come down to one. Zero empties the cache.
void TrimMessageBlocks(size_t keep) {
  MessageBlocks& blocks = Blocks();
  std::lock_guard lock(blocks.mutex);
  // The largest classes go first: the small blocks serve the steady state.
  for (int k = kBlockClasses - 1; k >= 0 && blocks.cachedBytes > keep; --k) {
    std::vector<void*>& list = blocks.free[k];
    while (!list.empty() && blocks.cachedBytes > keep) {
      platform::UnpoisonMemory(list.back(), ClassBytes(k));
      std::free(list.back());
      list.pop_back();
      blocks.cachedBytes -= ClassBytes(k);
    }
  }
}

size_t CachedMessageBytes() {
  MessageBlocks& blocks = Blocks();
  std::lock_guard lock(blocks.mutex);
  return blocks.cachedBytes;
}

// Starts with an empty table. The bound host and its configuration are not touched, so a host
// chosen during enumeration can be joined after this call.
int QoOpenPlayInit(QoOpenPlayState& s) {
  if (s.initialised) return qoerr::kAlreadyInitialised;
  LockGuard lock(s);
  s.closing = false;
  s.maxEndpoints = kQoMaxEndpoints;
  s.openCount = 0;
  for (QoEndpointSlot& q : s.slots) {
    q.index = -1;
    q.endpoint = nullptr;
    FreePacketsOf(q);
  }
  // Set last, when every slot is free, because the other calls test it before they use the table.
  s.initialised = true;
  return 0;
}

void QoOpenPlayShutdown(QoOpenPlayState& s) {
  if (!s.initialised) return;
  // Done while the table still counts as initialised; afterwards the same call would start a new
  // enumeration instead of ending one.
  QoOpenPlayEnumerateHosts(s, nullptr);
  LockGuard lock(s);
  s.initialised = false;
}

void QoOpenPlayLock(QoOpenPlayState& s) {
  s.mutex.lock();
  s.lockFlag = 1;
}

void QoOpenPlayUnlock(QoOpenPlayState& s) {
  // Cleared while the mutex is still held. After the unlock it could wipe out the flag the next
  // holder has just set.
  s.lockFlag = 0;
  s.mutex.unlock();
}

// Polls the flag without taking the lock, so another thread may hold it again by the time this
// returns 0. The wait ends with kBusyTimeout after two to three seconds.
int QoOpenPlayWaitUnlocked(QoOpenPlayState& s) {
  const uint64_t start = PlaySecond();
  while (s.lockFlag.load()) {
    if (PlayPastSeconds(start, 2)) return qoerr::kBusyTimeout;
    PlayPause();
  }
  return 0;
}

// Goes through the protocols by index until one matches; the error that ends the list is the
// result when none does, and protocolType is then unchanged.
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
  // A missing or empty name falls back to the game's own, which is how a joining client comes by
  // one.
  if (!name || !*name) name = kQoGameName;
  char text[1024] = {};
  if (selector == 1) {
    // Only selector 1 has this text of tab-separated key=value pairs; other selectors pass null in
    // its place.
    std::snprintf(text, sizeof text, "%s=%u\t%s=%u\t%s=%u\t%s=%s\t%s=%u\t%s=%s\t%s=%s", "type",
                  protocolType, "version", 256u, "gameID", kQoGameId, "gameName", name, "mode", 3u,
                  "IPaddr", host ? host : "", "IPport", port ? port : "");
  }
  // Custom data must be 246 bytes long: the two halves of 123 that QoOpenPlayHost fills with host
  // and port.
  return net::CreateConfig(protocolType, kQoGameId, name, customData, customData ? 246 : 0,
                           selector == 1 ? text : nullptr, out);
}

// Before QoOpenPlayInit, the first call starts the search and each call gives it one idle pass, so
// it has to be called repeatedly. After QoOpenPlayInit it searches no more and only winds the
// state down.
int QoOpenPlayEnumerateHosts(QoOpenPlayState& s, const char* port) {
  if (s.initialised) {
    // Winding down takes two calls. The first clears enumRunning and keeps the bound host, so that
    // opening an endpoint can still use it; a later one forgets the host.
    if (s.enumRunning)
      s.enumRunning = false;
    else
      s.boundIndex = -1;
    return 0;
  }
  if (!s.enumRunning) {
    DisposeEnumConfig(s);
    s.boundIndex = -1;
    for (QoHostEntry& e : s.hosts) e = QoHostEntry{};
    for (QoHostResult& r : s.results) r = QoHostResult{};
    uint32_t type = 0;
    int err = QoOpenPlayFindProtocol(type, 1);
    if (!err) err = QoOpenPlayCreateConfig(1, type, nullptr, port, nullptr, nullptr, &s.enumConfig);
    if (!err) err = net::StartEnumeration(s.enumConfig, QoOpenPlayEnumerationCallback, &s, true);
    // enumRunning is still false here, so the next call begins again from the start.
    if (err) {
      DisposeEnumConfig(s);
      return err;
    }
    s.enumRunning = true;
  }
  return net::IdleEnumeration(s.enumConfig);
}

void QoOpenPlayEnumerationCallback(void* context, int event, const net::HostItem* host) {
  QoOpenPlayState* s = StateOf(context);
  // Once a host is bound the table is frozen, so that boundIndex goes on naming the host that was
  // chosen.
  if (!s || s->boundIndex >= 0) return;
  switch (event) {
    case net::kHostAppeared:
      if (!host) return;
      for (QoHostEntry& e : s->hosts) {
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
      for (QoHostEntry& e : s->hosts) {
        // The entry is emptied in place and the others do not move up, so indexes already handed
        // out keep their meaning. An id of 0 marks it free.
        if (e.id == host->id) e = QoHostEntry{};
      }
      return;
    case net::kListCleared:
      for (QoHostEntry& e : s->hosts) e = QoHostEntry{};
      return;
    default:
      return;
  }
}

// The results point into arrays of the state and hold until the next call overwrites them. Each
// carries its index in the host table, which QoOpenPlayBindHost expects: hosts in entries 0 and 2
// become results 0 and 1 with indexes 0 and 2.
const QoHostResult* QoOpenPlayEnumerationResults(QoOpenPlayState& s, int& count) {
  for (QoHostResult& r : s.results) r = QoHostResult{};
  count = 0;
  for (int i = 0; i < kQoMaxHosts; ++i) {
    if (s.hosts[i].id == 0) continue;
    char* name = s.resultNames[count];
    char* address = s.resultAddresses[count];
    std::memcpy(name, s.hosts[i].name, kQoHostNameSize);
    address[0] = 0;
    bool hasAddress = false;
    // The last '@' is the separator, so a name may contain others before it.
    if (char* at = std::strrchr(name, '@')) {
      *at = 0;
      const char* after = at + 1;
      // Five characters are the encoded form, a marker and four address bytes. A dotted address
      // has at least seven, so the two cannot be confused. The sixth byte copied is the
      // terminator.
      if (std::strlen(after) == 5) {
        std::memcpy(address, after, 6);
        DecodeAdvertisedAddress(address, kQoHostNameSize);
      } else {
        const size_t n = strnlen(after, kQoHostNameSize - 1);
        std::memcpy(address, after, n);
        address[n] = 0;
      }
      hasAddress = true;
    } else {
      const size_t nameLength = strnlen(name, kQoHostNameSize);
      if (nameLength + 1 < kQoHostNameSize) {
        const char* stored = name + nameLength + 1;
        const size_t storedLength = strnlen(stored, kQoHostNameSize - nameLength - 1);
        if (storedLength > 0 && storedLength <= 15) {
          std::memcpy(address, stored, storedLength);
          address[storedLength] = 0;
          hasAddress = true;
        }
      }
    }
    s.results[count] = QoHostResult{i, name, hasAddress ? address : nullptr};
    ++count;
  }
  return s.results;
}

int QoOpenPlayBindHost(QoOpenPlayState& s, int hostIndex) {
  // A negative index gives up the search: the enumeration is ended first and its configuration
  // disposed after that.
  if (hostIndex < 0) {
    if (s.enumConfig) net::EndEnumeration(s.enumConfig);
    DisposeEnumConfig(s);
    s.enumRunning = false;
    s.boundIndex = -1;
    return 0;
  }
  if (hostIndex >= kQoMaxHosts || s.hosts[hostIndex].id == 0 || !s.enumConfig)
    return qoerr::kEmptyHostEntry;
  // Set before the net layer is called, so that enumeration events arriving from here on leave the
  // table alone. enumConfig stays, for QoOpenPlayOpenEndpoint to use up.
  s.boundIndex = hostIndex;
  const int err = net::BindEnumerationToConfig(s.enumConfig, s.hosts[hostIndex].id);
  net::EndEnumeration(s.enumConfig);
  return err;
}

void QoOpenPlayBuildAdvertisedName(const char* name, const char* hostAddress, char out[256]) {
  std::memset(out, 0, 256);
  if (!name) name = "";
  if (!hostAddress) hostAddress = "";
  const size_t nameLength = std::strlen(name);
  const size_t addressLength = std::strlen(hostAddress);
  // The name is cut to 23 bytes, so with '@' and the five encoded bytes the result has at most 29
  // characters.
  std::memcpy(out, name, std::min<size_t>(nameLength, 23));
  if (nameLength + addressLength <= 248) {
    char encoded[256] = {};
    // The work buffer is far larger than an address because the encoder writes six bytes back
    // whatever the length of its input. An empty address is encoded as 0.0.0.0.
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
    // Zero would end the string, 9 is the tab that separates the configuration's pairs and 64 is
    // the '@' before the address. Each is raised by one and noted in the marker: bit 8 for the
    // first part, then 4, 2 and 1.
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
  // Copied out first, because the dotted text is written over the same buffer.
  std::memcpy(bytes, encoded, 5);
  unsigned parts[4];
  for (int i = 1; i <= 4; ++i) {
    unsigned v = bytes[i];
    // Undoes the encoder's step: in F7 0A 01 01 0A the marker has bits 4, 2 and 1, so the first 10
    // stays and the last becomes 9, giving 10.0.0.9.
    if (bytes[0] & (16 >> i)) v = (v - 1) & 0xFF;
    parts[i - 1] = v;
  }
  std::snprintf(encoded, room, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
}

int QoOpenPlayHost(QoOpenPlayState& s, bool advertise, const char* host, const char* port,
                   const char* name) {
  QoOpenPlayBuildAdvertisedName(name, host, s.advertisedName);
  if (!s.initialised) return qoerr::kNotInitialised;
  net::Endpoint* endpoint = nullptr;
  if (!advertise)
    return QoOpenPlayOpenEndpoint(s, &endpoint, true, 1, host, port, s.advertisedName, nullptr);
  std::memset(s.customData, 0, sizeof s.customData);
  // Host and port each get 123 bytes of the cleared block. A text over 122 characters is left out
  // rather than cut, so each half keeps its terminator.
  if (host && std::strlen(host) <= 122) std::memcpy(s.customData, host, std::strlen(host));
  if (port && std::strlen(port) <= 122) std::memcpy(s.customData + 123, port, std::strlen(port));
  const int err =
      QoOpenPlayOpenEndpoint(s, &endpoint, true, 1, host, port, s.advertisedName, s.customData);
  if (err) return err;
  // Advertising works on slot 0, so it has to wait until the endpoint is registered.
  QoOpenPlaySetAdvertising(s, true);
  return 0;
}

// A host bound during enumeration takes precedence; `host` and `port` are used only when there is
// none.
int QoOpenPlayJoin(QoOpenPlayState& s, const char* host, const char* port) {
  if (!s.initialised) return qoerr::kNotInitialised;
  net::Endpoint* endpoint = nullptr;
  return QoOpenPlayOpenEndpoint(s, &endpoint, false, 1, host, port, nullptr, nullptr);
}

int QoOpenPlayOpenEndpoint(QoOpenPlayState& s, net::Endpoint** out, bool hostFlag, int selector,
                           const char* host, const char* port, const char* name,
                           const void* customData) {
  if (!out) return qoerr::kNoData;
  // An endpoint the caller already has is kept, and nothing is opened.
  if (*out) return 0;
  // With the table initialised this only winds enumeration down. A host bound while it ran
  // survives the call, so the test below still finds it.
  QoOpenPlayEnumerateHosts(s, nullptr);
  net::Config* config = nullptr;
  const bool bound = s.boundIndex >= 0 && s.enumConfig;
  if (!bound) {
    QoOpenPlayBindHost(s, -1);
    uint32_t type = 0;
    int err = QoOpenPlayFindProtocol(type, selector);
    if (!err) err = QoOpenPlayCreateConfig(selector, type, host, port, name, customData, &config);
    if (err) {
      if (config) net::DisposeConfig(config);
      return err;
    }
  } else {
    config = s.enumConfig;
    // The configuration now belongs to this call. Clearing the pointer keeps the state from
    // disposing of it a second time.
    s.enumConfig = nullptr;  // disposed below, and never again
  }
  net::Endpoint* endpoint = nullptr;
  int err = net::OpenEndpoint(config, QoOpenPlayEndpointCallback, &s, &endpoint, !hostFlag);
  if (err) {
    net::DisposeConfig(config);
    return err;
  }
  *out = endpoint;
  err = QoOpenPlayRegisterEndpoint(s, endpoint);
  // The configuration is disposed whether or not registering worked, and an error from registering
  // takes precedence in the result.
  const int disposed = net::DisposeConfig(config);
  return err ? err : disposed;
}

int QoOpenPlayRegisterEndpoint(QoOpenPlayState& s, net::Endpoint* endpoint) {
  if (!endpoint) return qoerr::kNoData;
  bool full = false;
  int result = 0;
  {
    LockGuard lock(s);
    if (!s.initialised) {
      result = qoerr::kNotInitialised;
      full = true;
    } else if (s.openCount >= s.maxEndpoints) {
      full = true;
      result = qoerr::kTableFull;
    } else {
      // Slots filled in order leave the one numbered openCount free. After a close that may fail:
      // with slots 0 to 2 in use and slot 1 closed, the count is 2 but slot 2 is taken, and the
      // search finds slot 1.
      int slot = s.openCount;
      if (s.slots[slot].index >= 0) {
        slot = -1;
        for (int i = 0; i < kQoMaxEndpoints; ++i) {
          if (s.slots[i].index < 0) {
            slot = i;
            break;
          }
        }
      }
      if (slot < 0) {
        result = qoerr::kNoFreeSlot;
      } else {
        QoEndpointSlot& q = s.slots[slot];
        q.index = slot;
        q.endpoint = endpoint;
        FreePacketsOf(q);
        ++s.openCount;
      }
    }
  }
  // Closed outside the lock: the protocol layer may be delivering call-backs
  // that take the lock themselves.
  if (full) net::CloseEndpoint(endpoint, true);
  return result;
}

void QoOpenPlayEndpointCallback(net::Endpoint* endpoint, void* context, int event, int,
                                void* cookie) {
  QoOpenPlayState* s = StateOf(context);
  // While the table is closing, events are ignored; QoOpenPlayCloseHost and QoOpenPlayCloseClient
  // clear the slots themselves.
  if (!s || !s->initialised || s->closing) return;
  switch (event) {
    case net::kConnectRequest:
      QoOpenPlayAcceptOrReject(*s, endpoint, cookie);
      break;
    case net::kDataArrived:
      QoOpenPlayReceive(*s, endpoint);
      break;
    case net::kAcceptComplete:
      QoOpenPlayRegisterEndpoint(*s, endpoint);
      break;
    case net::kEndpointDied:
      // The slot is passed as -1, so it is looked up by endpoint. If it has already been
      // forgotten, the resulting error is simply ignored.
      QoOpenPlayCloseEndpoint(*s, endpoint, -1);
      break;
    case net::kCloseComplete:
      QoOpenPlayForgetEndpoint(*s, endpoint, -1);
      break;
    default:
      break;
  }
}

int QoOpenPlayAcceptOrReject(QoOpenPlayState& s, net::Endpoint* endpoint, void* cookie) {
  bool accept;
  {
    LockGuard lock(s);
    // Room is tested again in QoOpenPlayRegisterEndpoint, since other connections may complete
    // before this one does.
    accept = s.initialised && s.openCount < s.maxEndpoints && s.acceptFlag == 1;
  }
  if (!accept) return net::RejectConnection(endpoint, cookie);
  return net::AcceptConnection(endpoint, cookie, QoOpenPlayEndpointCallback, &s);
}

int QoOpenPlayReceive(QoOpenPlayState& s, net::Endpoint* endpoint) {
  int slot;
  {
    LockGuard lock(s);
    slot = SlotOf(s, endpoint);
  }
  if (slot < 0) return qoerr::kUnknownEndpoint;
  std::unique_ptr<QoPacket> spare;
  int result = 0;
  // Bounded: a peer that keeps sending is read again in the next idle pass.
  for (int round = 0; round < kQoReceiveRounds; ++round) {
    // A full queue is read no further: the peer waits in the network.
    if (QoOpenPlayQueuedBytes(s, slot) >= kQoMaxQueuedBytes) break;
    // The packet is at hand before anything is read, so that no received
    // byte is lost to a failed allocation; the bytes go straight into it.
    if (!spare) spare = SparePacket(s);
    if (!spare) {
      result = qoerr::kNoPacketMemory;
      break;
    }
    // Goes in as the room in the packet and is then used as the number of bytes received.
    uint32_t length = kQoPacketData;
    const int err = net::Receive(endpoint, spare->data, length);
    // An error ends the rounds and becomes the result even when earlier rounds have queued data.
    if (err) {
      result = err;
      break;
    }
    if (!AppendReceived(s, endpoint, slot, length, spare)) {
      result = qoerr::kUnknownEndpoint;
      break;
    }
  }
  // A packet taken and not filled goes back.
  if (spare) {
    LockGuard lock(s);
    Recycle(s, std::move(spare));
  }
  return result;
}

void QoOpenPlayQueuePacket(QoOpenPlayState& s, net::Endpoint* endpoint, int slot,
                           std::unique_ptr<QoPacket> packet) {
  if (!packet) return;
  LockGuard lock(s);
  // A slot of -1 asks for a lookup by endpoint. When no slot in use is found, the packet is freed
  // on return.
  if (slot == -1) slot = SlotOf(s, endpoint);
  if (!s.initialised || !InUse(s, slot)) return;
  QoEndpointSlot& q = s.slots[slot];
  q.queuedBytes += PacketLength(*packet);
  q.packets.push_back(std::move(packet));
}

// Hands out one packet as it was queued, less what QoOpenPlayTakeBytes has read of it: of 500
// bytes with 120 taken, the remaining 380 are copied.
int QoOpenPlayNextPacket(QoOpenPlayState& s, int slot, QoPacket* out) {
  LockGuard lock(s);
  if (!s.initialised || !InUse(s, slot) || s.slots[slot].packets.empty()) return qoerr::kNoData;
  QoEndpointSlot& q = s.slots[slot];
  const QoPacket& first = *q.packets.front();
  const int32_t length = PacketLength(first);
  // Only the bytes not yet taken are handed on.
  const int32_t taken = std::min(q.firstTaken, length);
  std::memcpy(out->data, first.data + taken, static_cast<size_t>(length - taken));
  out->length = length - taken;
  // The bytes taken earlier were subtracted at that time, so only the rest is counted off here.
  q.queuedBytes -= length - taken;
  q.firstTaken = 0;
  // `first` refers to the packet given away here, so everything needed from it has been copied
  // before this point.
  Recycle(s, std::move(q.packets.front()));
  q.packets.pop_front();
  return 0;
}

int QoOpenPlaySend(QoOpenPlayState& s, int slot, const void* data, uint32_t length, int flags) {
  // Sending without an initialised table does nothing and reports success, unlike a free slot or
  // empty data, which give kNoData.
  if (!s.initialised) return 0;
  net::Endpoint* endpoint = EndpointOf(s, slot);
  if (!endpoint || !data || length == 0) return qoerr::kNoData;
  return net::Send(endpoint, data, length, flags != 0);
}

int QoOpenPlayIdle(QoOpenPlayState& s, bool wait) {
  if (!s.initialised || s.closing) return 0;
  net::Endpoint* endpoint = EndpointOf(s, 0);
  int result = 0;
  if (endpoint) {
    uint32_t flags = 0;
    if (net::GetEndpointInfo(endpoint, flags) == 0 && (flags & net::kNeedsIdle)) {
      result = net::Idle(endpoint);
      // With `wait`, up to three more passes follow the first for as long as the endpoint reports
      // that it needs idle time.
      for (int round = 0; wait && round < 3 && result == 0 && (flags & net::kNeedsIdle); ++round) {
        result = net::Idle(endpoint);
        if (net::GetEndpointInfo(endpoint, flags) != 0) break;
      }
    }
  }
  QoOpenPlayCheckAlive(s);
  return result;
}

void QoOpenPlayCheckAlive(QoOpenPlayState& s) {
  // A copy of what is needed from each slot, so that the net layer can be asked after the lock is
  // released; closing an endpoint takes the lock again.
  struct Candidate {
    int slot;
    net::Endpoint* endpoint;
    bool hasPackets;
  } candidates[kQoMaxEndpoints];
  int n = 0;
  {
    LockGuard lock(s);
    if (!s.initialised) return;
    for (int i = 0; i < kQoMaxEndpoints; ++i) {
      if (s.slots[i].index >= 0 && s.slots[i].endpoint) {
        candidates[n++] = Candidate{i, s.slots[i].endpoint, !s.slots[i].packets.empty()};
      }
    }
  }
  // An endpoint whose peer has gone is closed once its received data has been
  // read, so that a reply sent just before the peer closed is not lost.
  for (int i = 0; i < n; ++i) {
    if (!candidates[i].hasPackets && !net::IsAlive(candidates[i].endpoint)) {
      QoOpenPlayCloseEndpoint(s, candidates[i].endpoint, candidates[i].slot);
    }
  }
}

int QoOpenPlayCloseEndpoint(QoOpenPlayState& s, net::Endpoint* endpoint, int slot) {
  if (!s.initialised) return qoerr::kNotInitialised;
  if (!endpoint) {
    if (!ValidSlot(slot)) return qoerr::kUnknownEndpoint;
    endpoint = EndpointOf(s, slot);
    // A slot without an endpoint has nothing to close, and forgetting it changes nothing.
    if (!endpoint) return QoOpenPlayForgetEndpoint(s, nullptr, slot);
  }
  const int err = net::CloseEndpoint(endpoint, true);
  // The slot stays registered when the close fails, so the close can be tried again.
  if (err) return err;
  return QoOpenPlayForgetEndpoint(s, endpoint, slot);
}

int QoOpenPlayForgetEndpoint(QoOpenPlayState& s, net::Endpoint* endpoint, int slot) {
  LockGuard lock(s);
  if (!s.initialised) return qoerr::kNotInitialised;
  if (slot == -1) {
    slot = SlotOf(s, endpoint);
    if (slot < 0) return qoerr::kUnknownEndpoint;
  }
  if (!ValidSlot(slot)) return qoerr::kUnknownEndpoint;
  QoEndpointSlot& q = s.slots[slot];
  // A close-complete event may already have cleared the slot. The test keeps openCount from being
  // lowered twice for one endpoint.
  if (q.endpoint) {
    // While closing, the queue is left for ReleaseAllPackets. Nobody reads it in the meantime,
    // because a slot with index -1 counts as free.
    if (!s.closing) FreePacketsOf(q);
    q.endpoint = nullptr;
    q.index = -1;
    --s.openCount;
  }
  return 0;
}

// Drops the unread data of a slot and leaves its connection open.
int QoOpenPlayFreePackets(QoOpenPlayState& s, int slot) {
  if (slot < 0) return qoerr::kNegativeSlot;
  LockGuard lock(s);
  if (s.initialised && ValidSlot(slot)) FreePacketsOf(s.slots[slot]);
  return 0;
}

void QoOpenPlaySetAdvertising(QoOpenPlayState& s, bool on) {
  if (!s.initialised) return;
  // Slot 0 holds the host's own endpoint, the first one registered.
  net::Endpoint* endpoint = EndpointOf(s, 0);
  if (!endpoint) return;
  if (on)
    net::StartAdvertising(endpoint);
  else
    net::StopAdvertising(endpoint);
}

namespace {

// Frees what a closed table still holds, so that nothing received before the
// close outlives the connection.
void ReleaseAllPackets(QoOpenPlayState& s) {
  LockGuard lock(s);
  for (QoEndpointSlot& q : s.slots) FreePacketsOf(q);
  s.sparePackets.clear();
  s.sparePackets.shrink_to_fit();
}

}  // namespace

int QoOpenPlayCloseHost(QoOpenPlayState& s) {
  if (!s.initialised) return qoerr::kNotInitialised;
  // Set first, so that events caused by the closing below are ignored. Advertising has to stop
  // next, while slot 0 still has its endpoint.
  s.closing = true;
  QoOpenPlaySetAdvertising(s, false);
  const int result = QoOpenPlayCloseEndpoint(s, nullptr, 0);
  if (result == 0) {
    // The accepted clients are closed too; leaving their sockets open would
    // keep them connected to a host that no longer serves them.
    for (int i = 1; i < kQoMaxEndpoints; ++i) {
      if (net::Endpoint* endpoint = EndpointOf(s, i)) net::CloseEndpoint(endpoint, true);
      // Forgotten whatever the close returned, so one failure does not keep a client in the table.
      QoOpenPlayForgetEndpoint(s, nullptr, i);
    }
  }
  ReleaseAllPackets(s);
  QoOpenPlayShutdown(s);
  return result;
}

int QoOpenPlayCloseClient(QoOpenPlayState& s) {
  int result = qoerr::kNotInitialised;
  if (s.initialised) {
    s.closing = true;
    result = 0;
    for (int i = 0; i < kQoMaxEndpoints; ++i) {
      // The result is that of the last slot closed; an earlier error does not stop the loop.
      if (EndpointOf(s, i)) result = QoOpenPlayCloseEndpoint(s, nullptr, i);
    }
    ReleaseAllPackets(s);
    QoOpenPlayShutdown(s);
  }
  // Also done when the table was not initialised, to end a search for hosts that is still running.
  QoOpenPlayBindHost(s, -1);
  return result;
}

int64_t QoOpenPlayQueuedBytes(QoOpenPlayState& s, int slot) {
  // An empty queue is answered from the counter alone, without the lock, which keeps frequent
  // polling cheap. Any other count is read again under the lock, once the slot is known to be in
  // use.
  if (!ValidSlot(slot) || s.slots[slot].queuedBytes.load() == 0) return 0;
  LockGuard lock(s);
  if (!s.initialised || !InUse(s, slot)) return 0;
  return s.slots[slot].queuedBytes;
}

uint32_t QoOpenPlayPeekBytes(QoOpenPlayState& s, int slot, uint32_t skip, uint8_t* out,
                             uint32_t count) {
  LockGuard lock(s);
  if (!s.initialised || !InUse(s, slot)) return 0;
  const QoEndpointSlot& q = s.slots[slot];
  uint32_t copied = 0;
  // `skip` counts from the first unread byte, so the part already taken is added. With packets of
  // 100 and 50 bytes, 20 taken and a `skip` of 90, the start is 110: the first packet is passed
  // over and copying begins at byte 10 of the second.
  skip += static_cast<uint32_t>(q.firstTaken);
  for (const auto& p : q.packets) {
    if (copied >= count) break;
    const uint32_t length = static_cast<uint32_t>(PacketLength(*p));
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

// Copies up to `count` bytes across packet borders and removes them from the queue; fewer come
// back when the queue runs out.
uint32_t QoOpenPlayTakeBytes(QoOpenPlayState& s, int slot, uint8_t* out, uint32_t count) {
  LockGuard lock(s);
  if (!s.initialised || !InUse(s, slot)) return 0;
  QoEndpointSlot& q = s.slots[slot];
  uint32_t taken = 0;
  while (!q.packets.empty() && taken < count) {
    const QoPacket& p = *q.packets.front();
    const uint32_t length = static_cast<uint32_t>(PacketLength(p));
    const uint32_t from = std::min(static_cast<uint32_t>(q.firstTaken), length);
    const uint32_t n = std::min(length - from, count - taken);
    std::memcpy(out + taken, p.data + from, n);
    taken += n;
    // A packet read in part stays at the front and firstTaken remembers how far. One read to its
    // end is recycled, and firstTaken starts again at 0 for the next.
    if (from + n < length) {
      q.firstTaken = static_cast<int32_t>(from + n);
    } else {
      Recycle(s, std::move(q.packets.front()));
      q.packets.pop_front();
      q.firstTaken = 0;
    }
  }
  q.queuedBytes -= taken;
  return taken;
}

bool QoOpenPlayPeerAlive(QoOpenPlayState& s, int slot) {
  if (!s.initialised || !ValidSlot(slot)) return false;
  net::Endpoint* endpoint = EndpointOf(s, slot);
  return endpoint && net::IsAlive(endpoint);
}

int64_t QoOpenPlayHeldBytes(QoOpenPlayState& s, int slot) {
  LockGuard lock(s);
  if (!s.initialised || !InUse(s, slot)) return 0;
  // Counts the memory of whole packets, however few bytes each holds, so it can be far more than
  // QoOpenPlayQueuedBytes.
  return static_cast<int64_t>(s.slots[slot].packets.size() * sizeof(QoPacket));
}

int QoOpenPlaySparePackets(QoOpenPlayState& s) {
  LockGuard lock(s);
  return static_cast<int>(s.sparePackets.size());
}

uint16_t QoOpenPlayLocalPort(QoOpenPlayState& s) {
  if (!s.initialised) return 0;
  net::Endpoint* endpoint = EndpointOf(s, 0);
  // The port of slot 0's endpoint, or 0 when that slot is free.
  return endpoint ? net::LocalPort(endpoint) : 0;
}
