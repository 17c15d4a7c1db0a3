/*
 * Runs non-blocking TCP connections and UDP host discovery behind Config and Endpoint handles,
 * driven by polling: requests, data and found hosts are reported from inside Idle and
 * IdleEnumeration, on the calling thread. A joining side creates a Config with a port, enumerates,
 * binds a found host to the Config and opens an active Endpoint. A hosting side opens a listener,
 * advertises it and answers connection requests during Idle. gEndpoints lists the live endpoints,
 * and a pointer passed in is looked up there under gMutex before it is used.
 */
#include "platform/net/Protocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock/Ticks.h"

namespace platform::net {

// Discovery datagrams: a query is "QFLQ" + game id (4 bytes, little-endian);
// an answer is "QFLA" + game id + TCP port (2 bytes) + advertised name (256
// bytes, zero padded) + custom data length (4 bytes) + custom data.
namespace {
constexpr char kQueryTag[4] = {'Q', 'F', 'L', 'Q'};
constexpr char kAnswerTag[4] = {'Q', 'F', 'L', 'A'};
constexpr size_t kNameBytes = 256;
constexpr size_t kMaxCustom = 1024;
// 270 bytes: tag at 0, game id at 4, port at 8, name at 10, custom length at 266. With the most
// custom data an answer is 1294 bytes.
constexpr size_t kAnswerHeader = 4 + 4 + 2 + kNameBytes + 4;
}  // namespace

// What to connect to or listen on, plus the state of one enumeration. OpenEndpoint copies what it
// needs, so a Config may be disposed while endpoints opened from it live on.
struct Config {
  uint32_t protocolType = 0;
  uint32_t gameId = 0;
  std::string name;
  std::vector<uint8_t> custom;
  std::string address;
  uint16_t port = 0;
  bool hasPort = false;

  // Enumeration state.
  bool enumerating = false;
  int udp = -1;
  EnumerationCallback callback = nullptr;
  void* context = nullptr;
  uint64_t lastQueryTick = 0;
  bool queried = false;
  struct Found {
    uint32_t id;
    std::string key;
    std::string address;
    uint16_t port;
  };
  // Kept after EndEnumeration so that a host can still be bound; cleared by the next
  // StartEnumeration.
  std::vector<Found> hosts;
  // Not reset between enumerations, so an id from an earlier one cannot match a different host
  // later.
  uint32_t nextHostId = 1;
};

struct Endpoint {
  int fd = -1;
  bool listener = false;
  // Goes from true to false once, on a failed send, a failed receive or the peer's end of stream,
  // and is not set back.
  bool alive = true;
  EndpointCallback callback = nullptr;
  void* context = nullptr;
  uint32_t gameId = 0;
  std::string name;
  std::vector<uint8_t> custom;
  int udp = -1;  // advertising socket of a listener
};

namespace {

// Recursive because callbacks run with it held and call back into these functions, and because
// ServeQueries calls LocalPort.
std::recursive_mutex gMutex;
std::vector<Endpoint*> gEndpoints;
std::string gDiscoveryAddress = "127.0.0.1";
std::atomic<uint32_t> gMaxSendChunk{0};
void* gAnsweredCookie = nullptr;  // the last connection request accepted or rejected

// Compares the pointer only and does not dereference it, so it can be asked about an endpoint that
// has since been closed.
bool Known(Endpoint* e) {
  return e && std::find(gEndpoints.begin(), gEndpoints.end(), e) != gEndpoints.end();
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

// An empty host means every local interface. Otherwise only a dotted IPv4 address is accepted;
// host names are not resolved.
bool MakeAddress(const std::string& host, uint16_t port, sockaddr_in& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (host.empty()) {
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  return inet_pton(AF_INET, host.c_str(), &sa.sin_addr) == 1;
}

// Looks up a key in tab-separated key=value pairs. The key must match exactly, the first match
// wins, and only the first '=' splits, so a value may contain more of them. A missing key and an
// empty value both give an empty string.
std::string TextValue(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\t', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.compare(0, eq, key) == 0) return pair.substr(eq + 1);
    at = end + 1;
  }
  return {};
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Answers the discovery queries waiting on a listener's advertising socket.
void ServeQueries(Endpoint* e) {
  // The socket does not block, so the loop ends when nothing is waiting. The limit of 16
  // datagrams, foreign ones included, keeps a flood of queries from holding up Idle.
  for (int round = 0; round < 16; ++round) {
    uint8_t query[64];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        recvfrom(e->udp, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return;
    if (n < 8 || std::memcmp(query, kQueryTag, 4) != 0 || Get32(query + 4) != e->gameId) continue;
    std::vector<uint8_t> answer(kAnswerHeader + e->custom.size(), 0);
    std::memcpy(answer.data(), kAnswerTag, 4);
    Put32(answer.data() + 4, e->gameId);
    // Carries the TCP port only; the querying side takes the host's address from the sender of the
    // datagram.
    const uint16_t port = LocalPort(e);
    answer[8] = static_cast<uint8_t>(port);
    answer[9] = static_cast<uint8_t>(port >> 8);
    // At most 255 bytes are copied, so the zero-filled field keeps a terminating zero.
    std::memcpy(answer.data() + 10, e->name.data(), std::min(e->name.size(), kNameBytes - 1));
    Put32(answer.data() + 10 + kNameBytes, static_cast<uint32_t>(e->custom.size()));
    if (!e->custom.empty())
      std::memcpy(answer.data() + kAnswerHeader, e->custom.data(), e->custom.size());
    sendto(e->udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

}  // namespace

int GetIndexedProtocol(int index, uint32_t& protocolType) {
  if (index != 0) return kNoProtocol;
  protocolType = kProtocolInet;
  return 0;
}

int CreateConfig(uint32_t protocolType, uint32_t gameId, const char* name, const void* customData,
                 uint32_t customLength, const char* text, Config** out) {
  if (!out) return kBadConfig;
  *out = nullptr;
  if (protocolType != kProtocolInet) return kNoProtocol;
  auto* c = new Config;
  c->protocolType = protocolType;
  c->gameId = gameId;
  c->name = name ? name : "";
  if (customData && customLength > 0) {
    // Custom data over 1024 bytes is cut short without an error, which keeps answers within the
    // buffer IdleEnumeration receives into.
    const uint32_t n = std::min<uint32_t>(customLength, kMaxCustom);
    c->custom.assign(static_cast<const uint8_t*>(customData),
                     static_cast<const uint8_t*>(customData) + n);
  }
  const std::string t = text ? text : "";
  c->address = TextValue(t, "IPaddr");
  const std::string port = TextValue(t, "IPport");
  if (!port.empty()) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(port.c_str(), &end, 10);
    // The whole text must be a number: "7000" passes, "7000x" and "65536" are refused. Without a
    // port the Config is still created, but OpenEndpoint and StartEnumeration refuse it.
    if (*end != 0 || v > 65535) {
      delete c;
      return kBadConfig;
    }
    c->port = static_cast<uint16_t>(v);
    c->hasPort = true;
  }
  *out = c;
  return 0;
}

int DisposeConfig(Config* config) {
  if (!config) return kBadConfig;
  std::lock_guard lock(gMutex);
  CloseFd(config->udp);
  delete config;
  return 0;
}

// Opens a listener, or with active set connects and waits up to five seconds. The lock is taken
// only once the socket is ready, so a slow connect does not stall other endpoints. Port 0 lets the
// system choose a listener's port, which LocalPort then tells.
int OpenEndpoint(Config* config, EndpointCallback callback, void* context, Endpoint** out,
                 bool active) {
  if (!config || !out || !config->hasPort) return kBadConfig;
  *out = nullptr;
  sockaddr_in sa;
  if (!MakeAddress(config->address, config->port, sa)) return kBadConfig;
  if (active && config->address.empty()) return kBadConfig;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kSocketError;
  SetNonBlocking(fd);
  if (active) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      if (errno != EINPROGRESS) {
        ::close(fd);
        return kConnectFailed;
      }
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
      // succeeded.
      if (::poll(&p, 1, 5000) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
          error != 0) {
        ::close(fd);
        return kConnectFailed;
      }
    }
  } else {
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      return kSocketError;
    }
  }
  auto* e = new Endpoint;
  e->fd = fd;
  e->listener = !active;
  e->callback = callback;
  e->context = context;
  e->gameId = config->gameId;
  e->name = config->name;
  e->custom = config->custom;
  // From here on Idle can see the endpoint, so its fields are filled in before this.
  std::lock_guard lock(gMutex);
  gEndpoints.push_back(e);
  *out = e;
  return 0;
}

int CloseEndpoint(Endpoint* endpoint, bool orderly) {
  std::lock_guard lock(gMutex);
  if (!Known(endpoint)) return kBadEndpoint;
  if (orderly && !endpoint->listener && endpoint->fd >= 0) ::shutdown(endpoint->fd, SHUT_WR);
  CloseFd(endpoint->fd);
  CloseFd(endpoint->udp);
  gEndpoints.erase(std::find(gEndpoints.begin(), gEndpoints.end(), endpoint));
  delete endpoint;
  return 0;
}

// The cookie of a connection request carries the accepted socket + 1.
int AcceptConnection(Endpoint* listener, void* cookie, EndpointCallback callback, void* context) {
  std::lock_guard lock(gMutex);
  if (!Known(listener) || !cookie) return kBadEndpoint;
  // Undoes the + 1 made in Idle. The cookie is valid only during the kConnectRequest callback,
  // since Idle closes an unanswered socket right after it.
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie)) - 1;
  gAnsweredCookie = cookie;
  auto* e = new Endpoint;
  e->fd = fd;
  e->callback = callback;
  e->context = context;
  gEndpoints.push_back(e);
  // The new endpoint reaches the caller through this callback alone; the return value does not
  // carry it.
  if (callback) callback(e, context, kAcceptComplete, 0, nullptr);
  return 0;
}

int RejectConnection(Endpoint* listener, void* cookie) {
  std::lock_guard lock(gMutex);
  if (!Known(listener) || !cookie) return kBadEndpoint;
  // Tells Idle that the socket has been dealt with, so it is not closed a second time there.
  gAnsweredCookie = cookie;
  ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)) - 1);
  return 0;
}

// Sends what the socket takes now and returns that count, which may be less than length; the
// caller sends the rest later. With a chunk limit of 100, a send of 250 bytes returns at most 100.
int Send(Endpoint* endpoint, const void* data, uint32_t length, bool) {
  std::lock_guard lock(gMutex);
  if (!Known(endpoint) || endpoint->listener) return kBadEndpoint;
  if (!endpoint->alive) return kClosed;
  const uint32_t limit = gMaxSendChunk;
  const size_t n = limit ? std::min(length, limit) : length;
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the process.
  const ssize_t sent = ::send(endpoint->fd, data, n, MSG_NOSIGNAL);
  if (sent >= 0) return static_cast<int>(sent);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kFlowBlocked;
  endpoint->alive = false;
  return kClosed;
}

// On entry length is the room in data, on return the number of bytes received. kNoMoreData covers
// both nothing waiting and a connection that has ended; IsAlive tells them apart.
int Receive(Endpoint* endpoint, void* data, uint32_t& length) {
  std::lock_guard lock(gMutex);
  const uint32_t capacity = length;
  length = 0;
  if (!Known(endpoint) || endpoint->listener) return kBadEndpoint;
  if (!endpoint->alive) return kNoMoreData;
  const ssize_t n = ::recv(endpoint->fd, data, capacity, 0);
  if (n > 0) {
    length = static_cast<uint32_t>(n);
    return 0;
  }
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
    endpoint->alive = false;
  return kNoMoreData;
}

int GetEndpointInfo(Endpoint* endpoint, uint32_t& flags) {
  std::lock_guard lock(gMutex);
  if (!Known(endpoint)) return kBadEndpoint;
  flags = kNeedsIdle;
  return 0;
}

// Serves the endpoints that share the given one's context, or all of them when it is null or no
// longer known. Nothing here waits for the network: sockets are polled with a zero timeout, and
// callbacks run before it returns.
int Idle(Endpoint* endpoint) {
  std::lock_guard lock(gMutex);
  // Another connection's endpoints are left to that connection's own idle
  // calls, which may run on another thread.
  const bool all = !endpoint || !Known(endpoint);
  void* const context = all ? nullptr : endpoint->context;
  // Callbacks may open or close endpoints, which changes gEndpoints; the copy keeps the iteration
  // valid, and Known() skips those closed meanwhile.
  const std::vector<Endpoint*> snapshot = gEndpoints;
  for (Endpoint* e : snapshot) {
    if (!Known(e) || e->fd < 0) continue;  // closed by an earlier call-back
    if (!all && e->context != context) continue;
    if (e->udp >= 0) ServeQueries(e);
    pollfd p{e->fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) continue;
    if (e->listener) {
      // Known(e) is asked again each round because the callback may have closed the listener.
      for (int round = 0; round < 16 && Known(e); ++round) {
        const int fd = ::accept4(e->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The + 1 keeps descriptor 0 from becoming a null cookie, which the answering calls
        // refuse. Descriptor 7 travels as 8.
        void* cookie = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
        gAnsweredCookie = nullptr;
        if (e->callback) e->callback(e, e->context, kConnectRequest, 0, cookie);
        // Neither accepted nor rejected: refuse it.
        if (gAnsweredCookie != cookie) ::close(fd);
      }
    } else if (e->alive && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      if (e->callback) {
        // Hang-ups and errors are reported as data too: the Receive that follows finds the end and
        // clears alive.
        e->callback(e, e->context, kDataArrived, 0, nullptr);
      } else {
        uint8_t sink[4096];
        uint32_t n = sizeof sink;
        // With no callback the data is read and discarded, so that the end of the connection is
        // still noticed.
        Receive(e, sink, n);
      }
    }
  }
  return 0;
}

bool IsAlive(Endpoint* endpoint) {
  std::lock_guard lock(gMutex);
  return Known(endpoint) && endpoint->alive;
}

int StartAdvertising(Endpoint* listener) {
  std::lock_guard lock(gMutex);
  if (!Known(listener) || !listener->listener) return kBadEndpoint;
  if (listener->udp >= 0) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // Asks the socket, not the Config, for the port, so that a port chosen by the system is found.
  // The UDP socket can take the same number because TCP and UDP ports are separate.
  if (getsockname(listener->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return kSocketError;
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (udp < 0) return kSocketError;
  if (::bind(udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(udp);
    return kSocketError;
  }
  listener->udp = udp;
  return 0;
}

int StopAdvertising(Endpoint* listener) {
  std::lock_guard lock(gMutex);
  if (!Known(listener)) return kBadEndpoint;
  CloseFd(listener->udp);
  return 0;
}

uint16_t LocalPort(Endpoint* endpoint) {
  std::lock_guard lock(gMutex);
  if (!Known(endpoint)) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(endpoint->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

int StartEnumeration(Config* config, EnumerationCallback callback, void* context, bool) {
  if (!config || !config->hasPort) return kBadConfig;
  std::lock_guard lock(gMutex);
  CloseFd(config->udp);
  config->udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (config->udp < 0) return kSocketError;
  config->enumerating = true;
  config->callback = callback;
  config->context = context;
  config->queried = false;
  config->hosts.clear();
  return 0;
}

// Sends a query when one is due, then collects answers, waiting up to 20 ms for the first with
// gMutex held. Call it repeatedly: datagrams can be lost, and hosts may start later.
int IdleEnumeration(Config* config) {
  if (!config) return kBadConfig;
  std::lock_guard lock(gMutex);
  if (!config->enumerating || config->udp < 0) return 0;
  const uint64_t now = Ticks();
  // The first call queries at once, later ones after 60 ticks: a query at tick 100 is followed by
  // one from tick 160 on.
  if (!config->queried || now - config->lastQueryTick >= 60 || now < config->lastQueryTick) {
    sockaddr_in to;
    if (!MakeAddress(gDiscoveryAddress, config->port, to)) return kBadConfig;
    uint8_t query[8];
    std::memcpy(query, kQueryTag, 4);
    Put32(query + 4, config->gameId);
    sendto(config->udp, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    config->queried = true;
    config->lastQueryTick = now;
  }
  // Wait a moment for answers from loopback and the local network.
  pollfd p{config->udp, POLLIN, 0};
  ::poll(&p, 1, 20);
  for (int round = 0; round < 64; ++round) {
    uint8_t answer[kAnswerHeader + kMaxCustom];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(config->udp, answer, sizeof answer, 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) break;
    if (static_cast<size_t>(n) < kAnswerHeader || std::memcmp(answer, kAnswerTag, 4) != 0 ||
        Get32(answer + 4) != config->gameId) {
      continue;
    }
    const uint16_t port = static_cast<uint16_t>(answer[8] | answer[9] << 8);
    // strnlen stops at the end of the field, since a received name need not contain a zero.
    const std::string name(reinterpret_cast<const char*>(answer + 10),
                           strnlen(reinterpret_cast<const char*>(answer + 10), kNameBytes));
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
    // Repeated queries bring the same answers again; address, TCP port and name together decide
    // whether a host is new.
    const std::string key = std::string(dotted) + ":" + std::to_string(port) + "/" + name;
    const bool seen = std::any_of(config->hosts.begin(), config->hosts.end(),
                                  [&](const Config::Found& f) { return f.key == key; });
    if (seen) continue;
    Config::Found found{config->nextHostId++, key, dotted, port};
    // Stored before the callback, which may therefore bind the new id at once.
    config->hosts.push_back(found);
    HostItem item{};
    item.id = found.id;
    const size_t nameLength = std::min(name.size(), sizeof item.name - 1);
    std::memcpy(item.name, name.data(), nameLength);
    const size_t addressLength = std::strlen(dotted);
    // The dotted address follows the name's terminating zero if it fits with a zero of its own. A
    // 4-byte name and an 11-character address put it at offset 5 and need more than 16 bytes.
    if (nameLength + 1 + addressLength < sizeof item.name)
      std::memcpy(item.name + nameLength + 1, dotted, addressLength);
    // The item lives only for this call, so the callback must copy what it keeps. It may end the
    // enumeration, as the next recvfrom then fails and the loop stops, but must not dispose the
    // Config.
    if (config->callback) config->callback(config->context, kHostAppeared, &item);
  }
  return 0;
}

int EndEnumeration(Config* config) {
  if (!config) return kBadConfig;
  std::lock_guard lock(gMutex);
  config->enumerating = false;
  CloseFd(config->udp);
  return 0;
}

// Overwrites the Config's address and port with the host's, so that OpenEndpoint with active set
// connects to it. An unknown id leaves the Config unchanged.
int BindEnumerationToConfig(Config* config, uint32_t hostId) {
  if (!config) return kBadConfig;
  std::lock_guard lock(gMutex);
  for (const Config::Found& f : config->hosts) {
    if (f.id == hostId) {
      config->address = f.address;
      config->port = f.port;
      config->hasPort = true;
      return 0;
    }
  }
  return kBadConfig;
}

// Takes a dotted address without checking it; a malformed one shows up as kBadConfig from
// IdleEnumeration.
void SetDiscoveryAddress(const std::string& dottedAddress) {
  std::lock_guard lock(gMutex);
  gDiscoveryAddress = dottedAddress;
}

void SetMaxSendChunk(uint32_t bytes) {
  // Atomic, so it is set without the lock; 0 removes the limit.
  gMaxSendChunk = bytes;
}

}  // namespace platform::net
