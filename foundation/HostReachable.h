#pragma once
// Whether a computer answers on the network, asked before a RIP input or a
// network volume's server is used. "localhost" and "127.0.0.1" answer at
// once. Otherwise the RIP's port is connected to and closed through the RIP
// command channel and, when that fails, ports 9 and 21 are probed; a refused
// connection still proves that the host is there. Each step is bounded in
// ticks and keeps the event loop turning. No message is shown.
//
// The ICMP echo test (PingHost) is kept for systems without the TCP path;
// it needs the privilege to open a raw socket. Its packet layout, checksum
// and reply matching are pure functions.

#include <array>
#include <cstdint>
#include <span>

bool IsHostReachable(const char* host, int32_t port);

// True when one of the host's addresses (at most 10) answered an echo.
bool PingHost(const char* host);

inline constexpr uint16_t kEchoIdentifier = 666;
inline constexpr uint32_t kEchoTag = 0x54564443;  // 'TVDC'
inline constexpr int kEchoesPerAddress = 5;
inline constexpr uint64_t kEchoWaitTicks = 300;
inline constexpr size_t kEchoRequestBytes = 12;
inline constexpr size_t kEchoReplyBuffer = 5000;

// Ones-complement of the ones-complement sum of the 16-bit words (host
// order; an odd last byte is padded with zero).
uint16_t EchoChecksum(std::span<const uint8_t> bytes);
// Type 8, code 0, checksum, identifier 666, the sequence and the tag, the
// numbers in host order.
std::array<uint8_t, kEchoRequestBytes> BuildEchoRequest(uint16_t sequence);
// A received datagram (20-byte IP header first) is the reply to `sequence`:
// echo reply type, identifier 666, the sequence and the tag.
bool MatchesEchoReply(std::span<const uint8_t> datagram, uint16_t sequence);
