/*
 * Serves a pair of adjacent TCP ports from one background thread and keeps what each connection
 * sent. Start binds the ports and launches Serve, which polls the listeners and connections,
 * passing new ones to Accept and readable ones to Pump. Pump gathers bytes until the stream ends
 * or a query is complete, and Finish then files the capture under the mutex, where callers on
 * other threads copy it out. The connection list has no lock: it belongs to the serving thread
 * until Stop has joined it.
 */
#include "tools/rip-standin/Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace ripstandin {

namespace {

int BoundSocket(const std::string& address, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Needed after a bind to port 0, where the kernel picks the number.
uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

void SetNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// Lingering for zero seconds makes close drop the connection with a reset instead of the orderly
// end of stream.
void Reset(int fd) {
  const linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

std::string HexOf(const std::string& name) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up from becoming negative indexes. "Az" gives "417a".
  for (unsigned char c : name) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

Server::Server(Options options) : options_(std::move(options)) {}

Server::~Server() {
  Stop();
}

bool Server::Start() {
  // The first port stays bound while its neighbour is tried, and both are let go or kept together.
  // An address that cannot be bound at all ends the search at once; a taken neighbour only costs
  // an attempt.
  for (int attempt = 0; attempt < 200 && port_ == 0; ++attempt) {
    const int first = BoundSocket(options_.address, 0);
    if (first < 0) return false;
    const uint16_t p = PortOf(first);
    // After 65535 the cast would wrap to 0, which asks for an arbitrary port, so that case counts
    // as a failed attempt.
    const int second = p < 65535 ? BoundSocket(options_.address, static_cast<uint16_t>(p + 1)) : -1;
    if (second < 0) {
      close(first);
      continue;
    }
    listeners_[0] = first;
    listeners_[1] = second;
    port_ = p;
  }
  if (port_ == 0) return false;

  if (options_.behaviour != Behaviour::kNoListener) {
    const bool fullQueue = options_.behaviour == Behaviour::kFullQueue;
    listen(listeners_[0], fullQueue ? 0 : 16);
    listen(listeners_[1], 16);
    if (fullQueue) {
      // Requests that are never accepted fill the queue; later ones are
      // dropped without an answer.
      for (int i = 0; i < 2; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        inet_pton(AF_INET, options_.address.c_str(), &a.sin_addr);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        queueFillers_.push_back(fd);
      }
      // The connects are non-blocking, so this pause lets their handshakes reach the queue before
      // Start returns.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (pipe2(wakePipe_, O_CLOEXEC) != 0) return false;
  // The thread starts last because it reads the listeners and the pipe without a lock.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void Server::Stop() {
  if (thread_.joinable()) {
    // The flag is set before the byte is written, so the thread that wakes sees it. Joining comes
    // before any close, since the thread may still be using the descriptors.
    stop_ = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = write(wakePipe_[1], &wake, 1);
    thread_.join();
  }
  for (Connection& c : connections_)
    if (c.fd >= 0) close(c.fd);
  connections_.clear();
  for (int& fd : listeners_)
    if (fd >= 0) close(std::exchange(fd, -1));
  for (int fd : queueFillers_) close(fd);
  queueFillers_.clear();
  for (int& fd : wakePipe_)
    if (fd >= 0) close(std::exchange(fd, -1));
}

std::vector<Capture> Server::ProgramPort() const {
  std::lock_guard lock(mutex_);
  return done_[0];
}

std::vector<Capture> Server::NextPort() const {
  std::lock_guard lock(mutex_);
  return done_[1];
}

bool Server::WaitForCaptures(size_t program, size_t next, int millis) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (done_[0].size() >= program && done_[1].size() >= next) return true;
    }
    // The captures are checked before the deadline, so a wait of 0 ms still looks once.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Server::Serve() {
  const bool listening = options_.behaviour != Behaviour::kNoListener;
  while (!stop_) {
    std::vector<pollfd> fds;
    fds.push_back({wakePipe_[0], POLLIN, 0});
    if (listening) {
      // With a full queue the port is left out, since accepting from it would make room.
      if (options_.behaviour != Behaviour::kFullQueue) fds.push_back({listeners_[0], POLLIN, 0});
      fds.push_back({listeners_[1], POLLIN, 0});
    }
    const size_t firstConnection = fds.size();
    // poll skips negative descriptors, so finished connections keep their place and entry i still
    // matches connection i - firstConnection. Accept only appends, which leaves those indexes
    // valid.
    for (const Connection& c : connections_) fds.push_back({c.finished ? -1 : c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) return;
    if (stop_) return;
    for (size_t i = 1; i < firstConnection; ++i)
      if (fds[i].revents & POLLIN) Accept(fds[i].fd, fds[i].fd == listeners_[0] ? 0 : 1);
    for (size_t i = firstConnection; i < fds.size(); ++i)
      if (fds[i].revents != 0) Pump(connections_[i - firstConnection]);
  }
}

void Server::Accept(int listener, int which) {
  const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  Connection c;
  c.fd = fd;
  c.port = which;
  switch (options_.behaviour) {
    case Behaviour::kReset:
      Reset(fd);
      c.fd = -1;
      c.finished = true;
      {
        std::lock_guard lock(mutex_);
        // A reset connection is filed here with no bytes and never joins connections_. A silent
        // one joins the list but is never filed, so WaitForCaptures does not count it.
        done_[which].push_back(c.capture);
      }
      return;
    case Behaviour::kSilent:
      // Held open, never read: it is not polled.
      c.finished = true;
      break;
    default:
      break;
  }
  connections_.push_back(std::move(c));
}

void Server::Pump(Connection& c) {
  char buffer[4096];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n > 0) {
    const size_t before = c.capture.bytes.size();
    c.capture.bytes.append(buffer, static_cast<size_t>(n));
    // The query ends in a zero byte; nothing else sent here holds one.
    if (c.port == 1 && c.capture.bytes.find('\0', before) != std::string::npos) {
      Answer(c);
      Finish(c, options_.behaviour != Behaviour::kNeverClose);
    }
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n == 0)
    c.capture.sawEnd = true;
  else
    c.capture.sawReset = true;
  Finish(c, options_.behaviour != Behaviour::kNeverClose);
}

void Server::Answer(Connection& c) {
  const int64_t count = options_.announcedCount >= 0
                            ? options_.announcedCount
                            : static_cast<int64_t>(options_.pageSetups.size());
  // Setups "A" and "Bc" give "2\n<41><4263>"; with an announced count of 5 only the first line
  // changes.
  std::string reply = std::to_string(count) + "\n";
  for (const std::string& name : options_.pageSetups) reply += "<" + HexOf(name) + ">";
  // Blocking mode lets send wait for buffer space rather than fail with part of the reply unsent.
  // No other connection is served meanwhile.
  SetNonBlocking(c.fd, false);
  if (options_.oneByteSegments) {
    const int on = 1;
    // Without this the kernel could merge the single bytes into larger segments.
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (char byte : reply) {
      if (send(c.fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  SetNonBlocking(c.fd, true);
}

void Server::Finish(Connection& c, bool closeSocket) {
  // Marking it finished stops the polling, so each connection is filed once. A socket left open
  // here is closed by Stop.
  c.finished = true;
  if (closeSocket) {
    close(c.fd);
    c.fd = -1;
  }
  std::lock_guard lock(mutex_);
  done_[c.port].push_back(c.capture);
}

}  // namespace ripstandin
