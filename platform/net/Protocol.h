#pragma once
// The Client's network protocol layer: TCP endpoints on non-blocking POSIX
// sockets and a small UDP discovery of advertised hosts. Nothing runs on a
// thread of its own: Idle() polls the open endpoints without waiting and
// delivers connection requests and data arrival to the endpoint's call-back
// on the calling thread. Discovery queries go by unicast to one configurable
// address (never broadcast).
//
// Results are 0 or a byte count for success and the negative codes below.

#include <cstdint>
#include <string>

namespace platform::net {

inline constexpr int kNoMoreData = -5101;     // a receive found nothing more to read
inline constexpr int kFlowBlocked = -5102;    // the socket took nothing now; try later
inline constexpr int kConnectFailed = -5103;  // refused, unreachable or timed out
inline constexpr int kBadConfig = -5104;      // missing or unusable address or port
inline constexpr int kClosed = -5105;         // the endpoint is closed or its peer went away
inline constexpr int kSocketError = -5106;    // any other system error
inline constexpr int kNoProtocol = -5107;     // no protocol at that index
inline constexpr int kBadEndpoint = -5108;    // not an open endpoint of this layer

inline constexpr uint32_t kProtocolInet = 0x496E6574;  // 'Inet'

// Endpoint information flag: the endpoint wants Idle() calls.
inline constexpr uint32_t kNeedsIdle = 8;

// Call-back events.
enum : int {
  kConnectRequest = 1,  // on a listening endpoint; cookie identifies the caller
  kDataArrived = 3,
  kAcceptComplete = 5,  // on the new endpoint
  kEndpointDied = 7,
  kCloseComplete = 8,
};

struct Config;
struct Endpoint;
using EndpointCallback = void (*)(Endpoint* endpoint, void* context, int event, int status,
                                  void* cookie);

// Host list events of an enumeration.
enum : int { kHostAppeared = 1, kHostGone = 2, kListCleared = 3 };
struct HostItem {
  uint32_t id;
  // The advertised name; after its terminating zero, when it fits, the
  // dotted address the answer came from.
  char name[124];
};
using EnumerationCallback = void (*)(void* context, int event, const HostItem* host);

int GetIndexedProtocol(int index, uint32_t& protocolType);
// `text` holds "key=value" pairs separated by tabs; IPaddr, IPport and gameID
// are read from it. Custom data is advertised with the name.
int CreateConfig(uint32_t protocolType, uint32_t gameId, const char* name, const void* customData,
                 uint32_t customLength, const char* text, Config** out);
int DisposeConfig(Config* config);

// Active: connects to IPaddr:IPport (waits up to 5 seconds). Passive: listens
// on IPaddr:IPport (port 0 picks a free one).
int OpenEndpoint(Config* config, EndpointCallback callback, void* context, Endpoint** out,
                 bool active);
int CloseEndpoint(Endpoint* endpoint, bool orderly);
int AcceptConnection(Endpoint* listener, void* cookie, EndpointCallback callback, void* context);
int RejectConnection(Endpoint* listener, void* cookie);
// Bytes taken (possibly fewer than asked), or kFlowBlocked / kClosed / ...
int Send(Endpoint* endpoint, const void* data, uint32_t length, bool blocking);
// Reads up to `length` bytes; `length` receives the count. kNoMoreData when
// nothing is waiting or the peer has closed.
int Receive(Endpoint* endpoint, void* data, uint32_t& length);
int GetEndpointInfo(Endpoint* endpoint, uint32_t& flags);
// Services once, without waiting, every open endpoint that shares the given
// endpoint's call-back context (the endpoints of one connection: a listener
// and what it accepted); with null, every open endpoint.
int Idle(Endpoint* endpoint);
// False once the peer has closed or the connection failed.
bool IsAlive(Endpoint* endpoint);
int StartAdvertising(Endpoint* listener);
int StopAdvertising(Endpoint* listener);
// The local port of an endpoint (the listening port of a passive one), 0 when unknown.
uint16_t LocalPort(Endpoint* endpoint);

int StartEnumeration(Config* config, EnumerationCallback callback, void* context, bool active);
// Sends the query (again after a second) and reads the answers that arrived.
int IdleEnumeration(Config* config);
int EndEnumeration(Config* config);
// Points the configuration at a discovered host, for the next OpenEndpoint.
int BindEnumerationToConfig(Config* config, uint32_t hostId);

// Where discovery queries are sent; "127.0.0.1" unless set.
void SetDiscoveryAddress(const std::string& dottedAddress);
// Test hook: at most this many bytes are taken per Send (0 = no limit).
void SetMaxSendChunk(uint32_t bytes);

}  // namespace platform::net
