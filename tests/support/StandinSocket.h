#pragma once
// A bare connection to the stand-in server on 127.0.0.1, written with the
// stand-in's own codec: sends whole messages, reads bytes or whole messages
// within a deadline. Every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/everore-standin/Codec.h"

class StandinSocket {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StandinSocket(const std::string& port)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~StandinSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  StandinSocket(const StandinSocket&) = delete;
  StandinSocket& operator=(const StandinSocket&) = delete;
  int Fd() const { return fd_; }

  bool Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (r <= 0) return false;
      sent += static_cast<size_t>(r);
    }
    return true;
  }

  // Reads up to `bytes` within the deadline; 0 at the end of the stream,
  // -1 when nothing came in time.
  ssize_t Read(uint8_t* into, size_t bytes, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) return -1;
    return ::recv(fd_, into, bytes, 0);
  }

  // Whether the server closes the connection within 10 seconds (whatever it
  // sent before is skipped).
  bool ClosedByServer() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    uint8_t chunk[4096];
    for (;;) {
      const ssize_t r = Read(chunk, sizeof chunk, deadline);
      if (r == 0 || (r < 0 && Clock::now() < deadline)) return true;  // end, or reset
      if (r < 0) return false;
    }
  }

  // The next whole message (header included) within the deadline; false at
  // the end of the stream, on a malformed length or when nothing came.
  bool NextMessage(std::vector<uint8_t>& message, Clock::time_point deadline) {
    for (;;) {
      if (in_.size() >= standin::kHeaderBytes) {
        const standin::Header h = standin::ReadHeader(in_.data());
        if (h.length < standin::kHeaderBytes) return false;
        if (in_.size() >= h.length) {
          message.assign(in_.begin(), in_.begin() + h.length);
          in_.erase(in_.begin(), in_.begin() + h.length);
          return true;
        }
      }
      uint8_t chunk[65536];
      const ssize_t r = Read(chunk, sizeof chunk, deadline);
      if (r <= 0) return false;
      in_.insert(in_.end(), chunk, chunk + r);
    }
  }

 private:
  int fd_;
  std::vector<uint8_t> in_;
};

// The log-in request (client version 2500) of a user.
inline std::vector<uint8_t> StandinLogInRequest(const std::string& user,
                                                const std::string& password) {
  std::vector<uint8_t> m = standin::MakeMessage(1, 1, 1, 0, 96);
  standin::PutU32(m, 28, 2500);
  standin::PutText(m, 32, 32, user);
  standin::PutText(m, 64, 32, password);
  standin::StampChecksum(m.data());
  return m;
}
