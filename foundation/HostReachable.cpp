/*
 * Answers whether a host is there, using either a RIP connection or ICMP echoes, chosen by the
 * system check. The echo path resolves the name, then for each address sends one numbered request
 * at a time and waits for its reply before sending the next. Request and reply are tied together
 * by identifier, sequence and tag, so building and matching must agree on the layout.
 */
#include "foundation/HostReachable.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/FileUtils.h"
#include "foundation/Memory.h"
#include "foundation/RIPChannel.h"
#include "platform/core/CoreHelper.h"
#include "platform/socket/Socket.h"

namespace {

constexpr size_t kAddressesPerHost = 10;
constexpr int kEchoTimeToLive = 255;
constexpr uint8_t kEchoRequestType = 8;
constexpr uint8_t kEchoReplyType = 0;
constexpr size_t kIPHeaderBytes = 20;

// Copying bytes avoids unaligned access and leaves the number in host order.
template <class T>
void PutHost(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <class T>
T GetHost(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Waits for the reply to `sequence` on the raw socket, polling with a
// time-out: true once it came, false after the echo's ticks or on an error.
// Inside a scan's task the window runs between polls.
bool AwaitEchoReply(platform::Socket& socket, uint16_t sequence) {
  const uint64_t sent = GetTicks();
  std::vector<uint8_t> buffer(kEchoReplyBuffer);
  for (;;) {
    CMacCoreHelper::Yield();
    const uint64_t waited = GetTicks() - sent;
    if (waited >= kEchoWaitTicks) return false;
    // Ticks are sixtieths of a second, so the 300 ticks allowed are 5 seconds. At the start 5000
    // ms is capped to 50, which keeps the yields frequent; with one tick left the wait is 16 ms.
    const uint64_t millis = (kEchoWaitTicks - waited) * 1000 / 60;
    socket.WaitFor(platform::SocketEvent::kReadable, millis < 50 ? static_cast<int>(millis) : 50);
    int err = 0;
    const int64_t n = socket.ReceiveDatagram(buffer.data(), buffer.size(), err);
    if (n < 0) {
      if (err == EAGAIN || err == EINTR) continue;
      return false;
    }
    // A datagram that does not match is dropped without extending the deadline, which counts from
    // the send.
    if (MatchesEchoReply({buffer.data(), static_cast<size_t>(n)}, sequence)) return true;
  }
}

}  // namespace

// Carries are folded back into the low half: 0xFFFF + 0x0003 = 0x10002 folds to 0x0003, and the
// result is 0xFFFC.
uint16_t EchoChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += GetHost<uint16_t>(bytes.data() + i);
  if (i < bytes.size()) {
    const uint8_t last[2] = {bytes[i], 0};
    sum += GetHost<uint16_t>(last);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::array<uint8_t, kEchoRequestBytes> BuildEchoRequest(uint16_t sequence) {
  std::array<uint8_t, kEchoRequestBytes> packet{};
  packet[0] = kEchoRequestType;
  packet[1] = 0;
  PutHost<uint16_t>(&packet[4], kEchoIdentifier);
  PutHost<uint16_t>(&packet[6], sequence);
  PutHost<uint32_t>(&packet[8], kEchoTag);
  // Must come last: the sum covers all other fields and needs its own field still zero.
  PutHost<uint16_t>(&packet[2], EchoChecksum(packet));
  return packet;
}

bool MatchesEchoReply(std::span<const uint8_t> datagram, uint16_t sequence) {
  // The tag ends 12 bytes into the ICMP part, so 32 bytes are needed before any field is read.
  if (datagram.size() < kIPHeaderBytes + 12) return false;
  const uint8_t* icmp = datagram.data() + kIPHeaderBytes;
  return icmp[0] == kEchoReplyType && GetHost<uint16_t>(icmp + 4) == kEchoIdentifier &&
         GetHost<uint16_t>(icmp + 6) == sequence && GetHost<uint32_t>(icmp + 8) == kEchoTag;
}

// One matched echo is enough, even if a later one is lost. The first failure ends the attempts on
// an address, so a silent one costs a single wait, not five.
bool PingHost(const char* host) {
  for (const uint32_t address : platform::ResolveIPv4(host, kAddressesPerHost)) {
    if (address == 0) continue;
    platform::Socket socket;
    int err = 0;
    if (!socket.OpenRawIcmp(err)) continue;
    socket.SetTimeToLive(kEchoTimeToLive);
    int matched = 0;
    for (uint16_t sequence = 0; sequence < kEchoesPerAddress; ++sequence) {
      const auto request = BuildEchoRequest(sequence);
      if (!socket.SendDatagram(address, request.data(), request.size(), err)) break;
      if (!AwaitEchoReply(socket, sequence)) break;
      ++matched;
    }
    if (matched > 0) return true;
  }
  return false;
}

bool IsHostReachable(const char* host, int32_t port) {
  if (host == nullptr || host[0] == '\0') return false;
  if (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0) return true;
  if (!IsOSX()) return PingHost(host);
  SRIPSession link;
  // A connection counts only if it also closes properly; otherwise the probe decides. The session
  // is aborted on either outcome.
  bool reachable = ConnectToRIP(link, host, port) && CloseRIPSession(link, false, false);
  if (!reachable) reachable = ProbeRIPHost(host);
  AbortRIPSession(link);
  return reachable;
}
