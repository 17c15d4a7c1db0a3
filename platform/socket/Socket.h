#pragma once
// The Viewer's TCP and ICMP sockets: non-blocking IPv4 stream sockets that
// the caller steps and waits on with poll() from its own loop (no threads),
// the local interface addresses, name resolution, and a raw ICMP socket for
// the echo test. Addresses are IPv4 in host byte order; errors are errno
// values handed back to the caller.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

enum class ConnectStart {
  kConnected,   // connected at once (possible on the loopback)
  kInProgress,  // wait with WaitFor(kWritable), then ConnectError()
  kFailed,      // err says why; ECONNREFUSED when the host refused
};

enum class SocketEvent : unsigned {
  kNone = 0,
  kReadable = 1,  // data, the peer's release or its reset
  kWritable = 2,  // a pending connect finished or room to send
  kError = 4,     // an error or hang-up is pending
};

inline SocketEvent operator|(SocketEvent a, SocketEvent b) {
  return static_cast<SocketEvent>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool Has(SocketEvent set, SocketEvent bit) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(bit)) != 0;
}

// One owned socket descriptor; closed (gracefully) by the destructor.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // A non-blocking TCP socket bound to any local address and port with
  // address reuse on.
  bool OpenStream(int& err);
  ConnectStart Connect(uint32_t address, uint16_t port, int& err);
  // The outcome of a connect that was in progress: 0 or an errno value.
  int ConnectError() const;

  // Waits at most `millis` (0: just looks) for any of `wanted`; answers what
  // is ready.
  SocketEvent WaitFor(SocketEvent wanted, int millis) const;

  // Bytes sent (all or part of count), or -1 with err (EAGAIN when the
  // socket takes nothing now). Never raises SIGPIPE.
  int64_t Send(const void* data, size_t count, int& err);
  // Bytes received, 0 when the peer released its side, or -1 with err
  // (EAGAIN when nothing is there, ECONNRESET after a reset).
  int64_t Receive(void* buffer, size_t capacity, int& err);
  // Orderly release of the sending side.
  bool ShutdownSend(int& err);
  // Closes at once with a reset instead of an orderly release.
  void CloseAbortive();
  void Close();

  // A raw ICMP socket; fails with EPERM without the privilege to open it.
  bool OpenRawIcmp(int& err);
  bool SetTimeToLive(int ttl);
  bool SendDatagram(uint32_t address, const void* data, size_t count, int& err);
  // One datagram, or -1 with err (EAGAIN when none is waiting).
  int64_t ReceiveDatagram(void* buffer, size_t capacity, int& err);

 private:
  int fd_ = -1;
};

// The IPv4 addresses of the local interfaces, in the system's order (0 for
// an interface without one is left out). Tests replace the enumerator; an
// empty function restores the system's.
std::vector<uint32_t> LocalInterfaceAddresses();
void SetInterfaceEnumerator(std::function<std::vector<uint32_t>()> enumerator);

// The IPv4 addresses of a host name or dotted address, at most `limit`, in
// the resolver's order; empty when the name does not resolve.
std::vector<uint32_t> ResolveIPv4(const char* host, size_t limit);

}  // namespace platform
