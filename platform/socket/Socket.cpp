/*
 * Wraps one IPv4 descriptor for stream or raw ICMP use, and looks up local interface addresses and
 * host names. A stream goes through OpenStream, then Connect; when that is in progress, WaitFor
 * reports it writable and ConnectError gives the outcome before data is sent. Calls on the
 * descriptor do not block, so a caller told EAGAIN waits with WaitFor and tries again. Addresses
 * cross into network byte order only at the system calls.
 */
#include "platform/socket/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Host order in, network order out: 0x7F000001 becomes 127.0.0.1.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

std::mutex gEnumeratorMutex;
std::function<std::vector<uint32_t>()> gEnumerator;

std::vector<uint32_t> SystemInterfaceAddresses() {
  std::vector<uint32_t> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // getifaddrs may list an interface with no address at all, so the pointer is tested before the
    // family.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (a != 0) out.push_back(a);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace

Socket::~Socket() {
  Close();
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps one owner.
Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool Socket::OpenStream(int& err) {
  // Any earlier descriptor is closed first, even if opening the new one then fails.
  Close();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = errno;
    return false;
  }
  fd_ = fd;
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in any = MakeAddress(INADDR_ANY, 0);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    // Saved before Close, which may overwrite errno.
    err = errno;
    Close();
    return false;
  }
  return true;
}

ConnectStart Socket::Connect(uint32_t address, uint16_t port, int& err) {
  const sockaddr_in to = MakeAddress(address, port);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
    return ConnectStart::kConnected;
  err = errno;
  return err == EINPROGRESS ? ConnectStart::kInProgress : ConnectStart::kFailed;
}

int Socket::ConnectError() const {
  int soError = 0;
  socklen_t len = sizeof soError;
  // Reading SO_ERROR also clears it, so a second call no longer reports the same failure.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return errno;
  return soError;
}

SocketEvent Socket::WaitFor(SocketEvent wanted, int millis) const {
  if (fd_ < 0) return SocketEvent::kError;
  pollfd p{fd_, 0, 0};
  // POLLRDHUP reports the peer's release as readable, so the caller goes on to Receive and sees
  // its 0.
  if (Has(wanted, SocketEvent::kReadable)) p.events |= POLLIN | POLLRDHUP;
  if (Has(wanted, SocketEvent::kWritable)) p.events |= POLLOUT;
  int n;
  do {
    n = poll(&p, 1, millis);
  } while (n < 0 && errno == EINTR);
  // A timeout and a failed poll both answer kNone.
  if (n <= 0) return SocketEvent::kNone;
  SocketEvent ready = SocketEvent::kNone;
  if (p.revents & (POLLIN | POLLRDHUP)) ready = ready | SocketEvent::kReadable;
  if (p.revents & POLLOUT) ready = ready | SocketEvent::kWritable;
  // poll reports these conditions unasked, so kError can come back whatever was wanted.
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ready = ready | SocketEvent::kError;
  return ready;
}

int64_t Socket::Send(const void* data, size_t count, int& err) {
  const ssize_t n = send(fd_, data, count, MSG_NOSIGNAL);
  if (n < 0) err = errno == EWOULDBLOCK ? EAGAIN : errno;
  return n;
}

int64_t Socket::Receive(void* buffer, size_t capacity, int& err) {
  const ssize_t n = recv(fd_, buffer, capacity, 0);
  if (n < 0) err = errno == EWOULDBLOCK ? EAGAIN : errno;
  return n;
}

bool Socket::ShutdownSend(int& err) {
  if (shutdown(fd_, SHUT_WR) == 0) return true;
  err = errno;
  return false;
}

void Socket::CloseAbortive() {
  if (fd_ < 0) return;
  // Linger on with zero seconds makes close drop unsent data and send a reset.
  const linger reset{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  Close();
}

void Socket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Socket::OpenRawIcmp(int& err) {
  Close();
  const int fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    err = errno;
    return false;
  }
  fd_ = fd;
  return true;
}

bool Socket::SetTimeToLive(int ttl) {
  return setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0;
}

bool Socket::SendDatagram(uint32_t address, const void* data, size_t count, int& err) {
  const sockaddr_in to = MakeAddress(address, 0);
  const ssize_t n =
      sendto(fd_, data, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // A datagram goes out whole or not at all, so a short count is reported as EMSGSIZE.
  if (n == static_cast<ssize_t>(count)) return true;
  err = n < 0 ? errno : EMSGSIZE;
  return false;
}

// On a raw IPv4 socket the data starts with the IP header, so the ICMP message follows it. What
// exceeds capacity is cut off.
int64_t Socket::ReceiveDatagram(void* buffer, size_t capacity, int& err) {
  const ssize_t n = recvfrom(fd_, buffer, capacity, 0, nullptr, nullptr);
  if (n < 0) err = errno == EWOULDBLOCK ? EAGAIN : errno;
  return n;
}

std::vector<uint32_t> LocalInterfaceAddresses() {
  std::function<std::vector<uint32_t>()> enumerator;
  {
    std::lock_guard lock(gEnumeratorMutex);
    // Copied so that it runs outside the lock; an enumerator that itself calls
    // SetInterfaceEnumerator would otherwise deadlock.
    enumerator = gEnumerator;
  }
  return enumerator ? enumerator() : SystemInterfaceAddresses();
}

void SetInterfaceEnumerator(std::function<std::vector<uint32_t>()> enumerator) {
  std::lock_guard lock(gEnumeratorMutex);
  gEnumerator = std::move(enumerator);
}

std::vector<uint32_t> ResolveIPv4(const char* host, size_t limit) {
  std::vector<uint32_t> out;
  if (host == nullptr || host[0] == '\0' || limit == 0) return out;
  in_addr dotted{};
  // A dotted address is answered without asking the resolver.
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    out.push_back(ntohl(dotted.s_addr));
    return out;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo would list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* ai = list; ai != nullptr && out.size() < limit; ai = ai->ai_next) {
    const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
    bool seen = false;
    // Repeats are dropped before they count towards limit: with limit 2, the list A, A, B gives A
    // and B.
    for (uint32_t b : out) seen = seen || b == a;
    if (!seen) out.push_back(a);
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace platform
