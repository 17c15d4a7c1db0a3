// A bare client with the stand-in's own codec: it logs in and reads every
// message up to the server status "initial transfer complete". The client
// log-in benchmark runs it side by side with the client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/Server.h"

namespace standin {
namespace {

// TCP may deliver a message in pieces, so this loops until n bytes are in. An interrupted call is
// retried; a closed connection or another error gives false, with `out` perhaps partly filled.
bool ReadExactly(int fd, uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r > 0)
      got += static_cast<size_t>(r);
    else if (!(r < 0 && errno == EINTR))
      return false;
  }
  return true;
}

}  // namespace

// Returns 0 once the awaited status arrives, 1 when the log-in is refused or the stream ends
// early, and 2 when connecting or sending the log-in fails.
int RunProbe(const ProbeOptions& options) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(options.port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    std::fprintf(stderr, "probe: cannot connect to 127.0.0.1:%u\n", options.port);
    return 2;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> login = MakeMessage(1, 1, 1, 0, 96);
  PutU32(login, 28, 2500);
  PutText(login, 32, 32, options.user);
  PutText(login, 64, 32, options.password);
  // Stamped after the last field is written, since a later change would leave the checksum out of
  // date.
  StampChecksum(login.data());
  if (::send(fd, login.data(), login.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(login.size()))
    return 2;
  uint64_t messages = 0, bytes = 0;
  std::vector<uint8_t> message;
  for (;;) {
    uint8_t word[4];
    if (!ReadExactly(fd, word, 4)) break;
    const uint32_t length =
        word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
    // Tested before the resize, so a length word cannot ask for more than kLongestMessage bytes.
    if (length < kHeaderBytes || length > kLongestMessage) break;
    message.resize(length);
    // The length counts its own four bytes, so they go back in front and only length - 4 more are
    // read.
    std::memcpy(message.data(), word, 4);
    if (!ReadExactly(fd, message.data() + 4, length - 4) || !ChecksumValid(message.data())) break;
    ++messages;
    bytes += length;
    const Header h = ReadHeader(message.data());
    if (h.type == 1 && h.status != 0) {
      std::printf("PROBE login %d\n", h.status);
      ::close(fd);
      return 1;
    }
    // The size is tested before byte 28 is read, as a shorter message of this type would not hold
    // it.
    if (h.type == 50 && h.clientSlot == 0 && message.size() >= 32 && message[28] == 2) {
      std::printf("PROBE messages=%llu bytes=%llu\n", static_cast<unsigned long long>(messages),
                  static_cast<unsigned long long>(bytes));
      ::close(fd);
      return 0;
    }
  }
  std::printf("PROBE ended after %llu messages\n", static_cast<unsigned long long>(messages));
  ::close(fd);
  return 1;
}

}  // namespace standin
