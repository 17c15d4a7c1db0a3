#pragma once
// The thin C-style network layer of the client: a table of up to 16
// endpoints whose received data is kept in packet queues (small arrivals fill
// the last packet's room, so a queue holds about what it received; each is
// bounded by kQoMaxQueuedBytes; packets read out go to a free list kept with
// the connection, so that a long transfer reads into the same few megabytes
// rather than growing and shrinking the heap a packet at a time), sending, accepting or refusing
// connections, advertising a host and enumerating the advertised hosts. Every function works on the
// QoOpenPlayState it is given, so that two connections in one process share nothing. It runs on the
// protocol layer of platform/net; the protocol's call-backs arrive during QoOpenPlayIdle on the
// calling thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/Protocol.h"

inline constexpr int kQoMaxEndpoints = 16;
inline constexpr int kQoPacketData = 4096;
// Received bytes queued per endpoint, at most: beyond it nothing more is read
// from that endpoint (the peer waits in the network) until the queue has been
// read. Room for one message of the longest length the message layer takes,
// and the packet in which it ends.
inline constexpr int64_t kQoMaxQueuedBytes = (16 << 20) + 2 * kQoPacketData;
// Packets one receive call reads at most (a peer that keeps sending is read
// again at the next call).
inline constexpr int kQoReceiveRounds = 256;
// Packets kept for reuse, at most: twice what one receive call reads, so
// that a steady stream allocates nothing. Freed when the connection closes.
inline constexpr int kQoMostSparePackets = 2 * kQoReceiveRounds;
inline constexpr int kQoMaxHosts = 11;
inline constexpr uint32_t kQoGameId = 0x51666C77;  // 'Qflw'
inline constexpr const char* kQoGameName = "QoFlow";
inline constexpr size_t kQoHostNameSize = 124;

struct QoPacket {
  int32_t length;  // capacity when receiving, then the bytes received
  uint8_t data[kQoPacketData];
};

struct QoEndpointSlot {
  int32_t index = -1;  // -1 when free, else the slot's own number
  platform::net::Endpoint* endpoint = nullptr;
  std::deque<std::unique_ptr<QoPacket>> packets;
  // Bytes of the first packet already taken.
  int32_t firstTaken = 0;
  // Bytes in the packet queue; atomic so that an empty queue is seen without
  // the lock.
  std::atomic<int64_t> queuedBytes{0};
};

struct QoHostResult {
  int32_t hostIndex = -1;  // -1 when empty
  const char* name = nullptr;
  const char* address = nullptr;
};

struct QoHostEntry {
  uint32_t id = 0;
  char name[kQoHostNameSize] = {};
};

// Everything one connection (joined or hosting) holds. Not copied or moved:
// the protocol layer's call-backs carry its address.
struct QoOpenPlayState {
  QoOpenPlayState() = default;
  ~QoOpenPlayState();
  QoOpenPlayState(const QoOpenPlayState&) = delete;
  QoOpenPlayState& operator=(const QoOpenPlayState&) = delete;

  // The endpoint table's lock, and a flag that tells it is held.
  std::mutex mutex;
  std::atomic<int> lockFlag{0};
  std::atomic<bool> initialised{false};
  std::atomic<bool> closing{false};
  int32_t maxEndpoints = kQoMaxEndpoints;
  int32_t openCount = 0;
  std::atomic<uint8_t> acceptFlag{0};
  QoEndpointSlot slots[kQoMaxEndpoints];
  // Packets read out of every slot's queue, ready for the next receive;
  // guarded by the lock.
  std::vector<std::unique_ptr<QoPacket>> sparePackets;

  // Discovery.
  platform::net::Config* enumConfig = nullptr;
  bool enumRunning = false;
  int boundIndex = -1;
  QoHostEntry hosts[kQoMaxHosts];
  QoHostResult results[kQoMaxHosts];
  char resultNames[kQoMaxHosts][kQoHostNameSize] = {};
  char resultAddresses[kQoMaxHosts][kQoHostNameSize] = {};

  char advertisedName[256] = {};
  char customData[246] = {};
};

// Allocation pair of every received message. Freed blocks are kept by size
// class for the next messages (up to 16 MiB in all, for the whole process).
void* AllocMessage(size_t size);
void FreeMessage(void* message);
// Frees kept blocks until at most `keep` bytes of them are left.
void TrimMessageBlocks(size_t keep);
// Bytes of the blocks kept.
size_t CachedMessageBytes();

int QoOpenPlayInit(QoOpenPlayState& s);
void QoOpenPlayShutdown(QoOpenPlayState& s);
void QoOpenPlayLock(QoOpenPlayState& s);
void QoOpenPlayUnlock(QoOpenPlayState& s);
int QoOpenPlayWaitUnlocked(QoOpenPlayState& s);
int QoOpenPlayFindProtocol(uint32_t& protocolType, int selector);
int QoOpenPlayCreateConfig(int selector, uint32_t protocolType, const char* host, const char* port,
                           const char* name, const void* customData, platform::net::Config** out);
int QoOpenPlayEnumerateHosts(QoOpenPlayState& s, const char* port);
// `context`: the QoOpenPlayState.
void QoOpenPlayEnumerationCallback(void* context, int event, const platform::net::HostItem* host);
// Fills and returns the 11-entry result table; `count` receives the number of hosts.
const QoHostResult* QoOpenPlayEnumerationResults(QoOpenPlayState& s, int& count);
int QoOpenPlayBindHost(QoOpenPlayState& s, int hostIndex);
int QoOpenPlayHost(QoOpenPlayState& s, bool advertise, const char* host, const char* port,
                   const char* name);
int QoOpenPlayJoin(QoOpenPlayState& s, const char* host, const char* port);
int QoOpenPlayOpenEndpoint(QoOpenPlayState& s, platform::net::Endpoint** out, bool hostFlag,
                           int selector, const char* host, const char* port, const char* name,
                           const void* customData);
int QoOpenPlayRegisterEndpoint(QoOpenPlayState& s, platform::net::Endpoint* endpoint);
// `context`: the QoOpenPlayState.
void QoOpenPlayEndpointCallback(platform::net::Endpoint* endpoint, void* context, int event,
                                int status, void* cookie);
int QoOpenPlayAcceptOrReject(QoOpenPlayState& s, platform::net::Endpoint* endpoint, void* cookie);
int QoOpenPlayReceive(QoOpenPlayState& s, platform::net::Endpoint* endpoint);
void QoOpenPlayQueuePacket(QoOpenPlayState& s, platform::net::Endpoint* endpoint, int slot,
                           std::unique_ptr<QoPacket> packet);
int QoOpenPlayNextPacket(QoOpenPlayState& s, int slot, QoPacket* out);
int QoOpenPlaySend(QoOpenPlayState& s, int slot, const void* data, uint32_t length, int flags);
int QoOpenPlayIdle(QoOpenPlayState& s, bool wait);
void QoOpenPlayCheckAlive(QoOpenPlayState& s);
int QoOpenPlayCloseEndpoint(QoOpenPlayState& s, platform::net::Endpoint* endpoint, int slot);
int QoOpenPlayForgetEndpoint(QoOpenPlayState& s, platform::net::Endpoint* endpoint, int slot);
int QoOpenPlayFreePackets(QoOpenPlayState& s, int slot);
void QoOpenPlaySetAdvertising(QoOpenPlayState& s, bool on);
int QoOpenPlayCloseHost(QoOpenPlayState& s);
int QoOpenPlayCloseClient(QoOpenPlayState& s);

// Received bytes of a slot that are still queued (0 for an unused slot).
int64_t QoOpenPlayQueuedBytes(QoOpenPlayState& s, int slot);
// Copies up to `count` queued bytes of a slot, starting `skip` bytes into its
// queue, without consuming them; the number copied.
uint32_t QoOpenPlayPeekBytes(QoOpenPlayState& s, int slot, uint32_t skip, uint8_t* out,
                             uint32_t count);
// Copies up to `count` queued bytes of a slot and removes them from its
// queue (a packet read in part keeps the rest); the number taken.
uint32_t QoOpenPlayTakeBytes(QoOpenPlayState& s, int slot, uint8_t* out, uint32_t count);
// False when the slot holds no endpoint or its peer has closed or failed.
bool QoOpenPlayPeerAlive(QoOpenPlayState& s, int slot);
// Memory the slot's packet queue holds, in bytes (packet records in all).
int64_t QoOpenPlayHeldBytes(QoOpenPlayState& s, int slot);
// Packets on the connection's free list.
int QoOpenPlaySparePackets(QoOpenPlayState& s);
// The local port of slot 0's endpoint (the listening port when hosting).
uint16_t QoOpenPlayLocalPort(QoOpenPlayState& s);

// Builds the advertised name into a zeroed 256-byte buffer: the name cut to
// 23 characters, then "@" and the host address in its 5-byte form when the
// full name and the address together are at most 248 characters long.
void QoOpenPlayBuildAdvertisedName(const char* name, const char* hostAddress, char out[256]);
// 5 bytes and a terminating zero written over a dotted address text (which
// needs room for 6 bytes); no encoded byte is a zero, a tab or an "@".
void EncodeAdvertisedAddress(char* dotted);
// Formats the 5-byte form back as dotted text within `room` bytes.
void DecodeAdvertisedAddress(char* encoded, size_t room);
