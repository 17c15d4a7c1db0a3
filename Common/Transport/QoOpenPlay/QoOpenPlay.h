#pragma once
// The thin C-style network layer of the client: one process-wide table of up
// to 16 endpoints whose received data is kept in packet queues (small
// arrivals fill the last packet's room, so a queue holds about what it
// received; each is bounded by kQoMaxQueuedBytes), sending,
// accepting or refusing connections, advertising a host and enumerating the
// advertised hosts. It runs on the protocol layer of platform/net; the
// protocol's call-backs arrive during QoOpenPlayIdle on the calling thread.

#include <cstddef>
#include <cstdint>

#include "platform/net/Protocol.h"

inline constexpr int kQoMaxEndpoints = 16;
inline constexpr int kQoPacketData = 4096;
// Received bytes queued per endpoint, at most: beyond it nothing more is read
// from that endpoint (the peer waits in the network) until the queue has been
// read. Room for one message of the longest length the message layer takes,
// and the packet in which it ends.
inline constexpr int64_t kQoMaxQueuedBytes = (16 << 20) + 2 * kQoPacketData;
inline constexpr int kQoMaxHosts = 11;
inline constexpr uint32_t kQoGameId = 0x51666C77;  // 'Qflw'
inline constexpr const char* kQoGameName = "QoFlow";

struct QoPacket {
  int32_t length;  // capacity when receiving, then the bytes received
  uint8_t data[kQoPacketData];
  QoPacket* next;
};

struct QoEndpointSlot {
  int32_t index;  // -1 when free, else the slot's own number
  platform::net::Endpoint* endpoint;
  QoPacket* first;
  QoPacket* last;
};

struct QoOpenPlayState {
  int32_t maxEndpoints;
  int32_t openCount;
  uint8_t acceptFlag;
  QoEndpointSlot slots[kQoMaxEndpoints];
};

struct QoHostResult {
  int32_t hostIndex;  // -1 when empty
  const char* name;
  const char* address;
};

// Allocation pair of every received packet and message.
void* AllocMessage(size_t size);
void FreeMessage(void* message);

int QoOpenPlayInit(QoOpenPlayState* state);
void QoOpenPlayShutdown();
void QoOpenPlayLock();
void QoOpenPlayUnlock();
int QoOpenPlayWaitUnlocked();
int QoOpenPlayFindProtocol(uint32_t& protocolType, int selector);
int QoOpenPlayCreateConfig(int selector, uint32_t protocolType, const char* host, const char* port,
                           const char* name, const void* customData, platform::net::Config** out);
int QoOpenPlayEnumerateHosts(const char* port);
void QoOpenPlayEnumerationCallback(void* context, int event, const platform::net::HostItem* host);
// Fills and returns the 11-entry result table; `count` receives the number of hosts.
const QoHostResult* QoOpenPlayEnumerationResults(int& count);
int QoOpenPlayBindHost(int hostIndex);
int QoOpenPlayHost(bool advertise, const char* host, const char* port, const char* name);
int QoOpenPlayJoin(const char* host, const char* port);
int QoOpenPlayOpenEndpoint(platform::net::Endpoint** out, bool hostFlag, int selector,
                           const char* host, const char* port, const char* name,
                           const void* customData);
int QoOpenPlayRegisterEndpoint(platform::net::Endpoint* endpoint);
void QoOpenPlayEndpointCallback(platform::net::Endpoint* endpoint, void* context, int event,
                                int status, void* cookie);
int QoOpenPlayAcceptOrReject(platform::net::Endpoint* endpoint, void* cookie);
int QoOpenPlayReceive(platform::net::Endpoint* endpoint);
void QoOpenPlayQueuePacket(platform::net::Endpoint* endpoint, int slot, QoPacket* packet);
int QoOpenPlayNextPacket(int slot, QoPacket* out);
int QoOpenPlaySend(int slot, const void* data, uint32_t length, int flags);
int QoOpenPlayIdle(bool wait);
void QoOpenPlayCheckAlive();
int QoOpenPlayCloseEndpoint(platform::net::Endpoint* endpoint, int slot);
int QoOpenPlayForgetEndpoint(platform::net::Endpoint* endpoint, int slot);
int QoOpenPlayFreePackets(int slot);
void QoOpenPlaySetAdvertising(bool on);
int QoOpenPlayCloseHost();
int QoOpenPlayCloseClient();

// Received bytes of a slot that are still queued (0 for an unused slot).
int64_t QoOpenPlayQueuedBytes(int slot);
// Copies up to `count` queued bytes of a slot, starting `skip` bytes into its
// queue, without consuming them; the number copied.
uint32_t QoOpenPlayPeekBytes(int slot, uint32_t skip, uint8_t* out, uint32_t count);
// Copies up to `count` queued bytes of a slot and removes them from its
// queue (a packet read in part keeps the rest); the number taken.
uint32_t QoOpenPlayTakeBytes(int slot, uint8_t* out, uint32_t count);
// False when the slot holds no endpoint or its peer has closed or failed.
bool QoOpenPlayPeerAlive(int slot);
// Memory the slot's packet queue holds, in bytes (packet records in all).
int64_t QoOpenPlayHeldBytes(int slot);
// The local port of slot 0's endpoint (the listening port when hosting).
uint16_t QoOpenPlayLocalPort();

// Builds the advertised name into a zeroed 256-byte buffer: the name cut to
// 23 characters, then "@" and the host address in its 5-byte form when the
// full name and the address together are at most 248 characters long.
void QoOpenPlayBuildAdvertisedName(const char* name, const char* hostAddress, char out[256]);
// 5 bytes and a terminating zero written over a dotted address text (which
// needs room for 6 bytes); no encoded byte is a zero, a tab or an "@".
void EncodeAdvertisedAddress(char* dotted);
// Formats the 5-byte form back as dotted text within `room` bytes.
void DecodeAdvertisedAddress(char* encoded, size_t room);
