/*
 * Converts message headers between their 28 wire bytes and a Header, and reads and writes body
 * fields by offset. MakeMessage returns a zero-filled message whose checksum is already stamped.
 * The checksum covers the header alone, so PutU32 and PutText can fill the body afterwards, but a
 * header changed later must be stamped again. ListenOnLoopback stands apart and opens the
 * listening socket.
 */
#include "tools/everore-standin/Codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tools/everore-standin/WireText.h"

namespace standin {
namespace {

uint32_t Le32(const uint8_t* b) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}
uint16_t Le16(const uint8_t* b) {
  return static_cast<uint16_t>(b[0] + 256 * b[1]);
}
void SetLe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i, v >>= 8) b[i] = static_cast<uint8_t>(v & 0xFF);
}
void SetLe16(uint8_t* b, uint16_t v) {
  b[0] = static_cast<uint8_t>(v & 0xFF);
  b[1] = static_cast<uint8_t>(v >> 8);
}

// One's-complement sum of the 14 header words, with the end-around carry
// added after every word.
uint16_t OnesComplementSum(const uint8_t* header, bool skipChecksum) {
  uint32_t sum = 0;
  for (size_t at = 0; at < kHeaderBytes; at += 2) {
    // Leaving out the checksum's own word counts it as zero, so an old value there cannot affect
    // the new one.
    if (skipChecksum && at == 24) continue;
    sum += Le16(header + at);
    // Two words of 0xFFFF give 0x1FFFE, which folds to 0xFFFF: one fold brings the sum back to 16
    // bits.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace

Header ReadHeader(const uint8_t* b) {
  Header h;
  h.length = Le32(b);
  h.clientSlot = Le16(b + 4);
  h.peer = Le16(b + 6);
  h.type = Le16(b + 8);
  h.sequence = Le32(b + 12);
  h.sendTicks = Le32(b + 16);
  h.status = static_cast<int32_t>(Le32(b + 20));
  h.checksum = Le16(b + 24);
  return h;
}

void WriteHeader(const Header& h, uint8_t* b) {
  // Bytes 10, 11, 26 and 27 belong to no field but are still summed by the checksum.
  SetLe32(b, h.length);
  SetLe16(b + 4, h.clientSlot);
  SetLe16(b + 6, h.peer);
  SetLe16(b + 8, h.type);
  SetLe32(b + 12, h.sequence);
  SetLe32(b + 16, h.sendTicks);
  SetLe32(b + 20, static_cast<uint32_t>(h.status));
  SetLe16(b + 24, h.checksum);
}

uint16_t HeaderChecksum(const uint8_t* header) {
  // Words summing to 0x1234 give 0xEDCB, and the two add up to 0xFFFF.
  return static_cast<uint16_t>(0xFFFF - OnesComplementSum(header, true));
}

void StampChecksum(uint8_t* header) {
  SetLe16(header + 24, HeaderChecksum(header));
}

bool ChecksumValid(const uint8_t* header) {
  return OnesComplementSum(header, false) == 0xFFFF;
}

std::vector<uint8_t> MakeMessage(uint16_t type, uint16_t slot, uint32_t sequence, int32_t status,
                                 size_t size) {
  // WriteHeader stores at fixed offsets up to byte 25, so a shorter buffer would be overrun.
  if (size < kHeaderBytes) size = kHeaderBytes;
  std::vector<uint8_t> m(size, 0);
  Header h;
  h.length = static_cast<uint32_t>(size);
  h.clientSlot = slot;
  h.type = type;
  h.sequence = sequence;
  h.status = status;
  WriteHeader(h, m.data());
  StampChecksum(m.data());
  return m;
}

void PutU32(std::vector<uint8_t>& m, size_t offset, uint32_t v) {
  // A value that would not fit whole is dropped without a report.
  if (offset + 4 <= m.size()) SetLe32(m.data() + offset, v);
}

void PutText(std::vector<uint8_t>& m, size_t offset, size_t size, const std::string& text) {
  if (offset + size > m.size()) return;
  // Clearing first keeps bytes of a longer earlier text from showing behind a shorter one.
  std::memset(m.data() + offset, 0, size);
  const std::string wire = ToWireLossy(text);
  std::memcpy(m.data() + offset, wire.data(), WirePrefix(wire, size));
}

std::string ReadText(const uint8_t* bytes, size_t size) {
  const char* text = reinterpret_cast<const char*>(bytes);
  return FromWire(std::string_view(text, strnlen(text, size)));
}

int ListenOnLoopback(uint16_t port, int backlog, uint16_t& bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  // Has to precede bind to let a restarted server take a port whose old connections linger.
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, backlog) != 0) {
    std::fprintf(stderr, "standin: cannot listen on 127.0.0.1:%u\n", port);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  socklen_t length = sizeof sa;
  // With port 0 the system picks the port at bind, so it is read back here.
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  bound = ntohs(sa.sin_port);
  return fd;
}

}  // namespace standin
