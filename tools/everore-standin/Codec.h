#pragma once
// The stand-in server's message codec: the 28-byte little-endian header of
// the server protocol and its one's-complement checksum.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

constexpr size_t kHeaderBytes = 28;
constexpr uint32_t kLongestMessage = 16u << 20;

struct Header {
  uint32_t length = 0;
  uint16_t clientSlot = 0;
  uint16_t peer = 0;
  uint16_t type = 0;
  uint32_t sequence = 0;
  uint32_t sendTicks = 0;
  int32_t status = 0;
  uint16_t checksum = 0;
};

// Reads the header fields of a message (at least 28 bytes).
Header ReadHeader(const uint8_t* bytes);
// Writes the header fields; reserved bytes are left as they are.
void WriteHeader(const Header& header, uint8_t* bytes);

// The checksum that makes the header's one's-complement sum 0xFFFF.
uint16_t HeaderChecksum(const uint8_t* header);
void StampChecksum(uint8_t* header);
bool ChecksumValid(const uint8_t* header);

// A whole message: header (length taken from the size) and body.
std::vector<uint8_t> MakeMessage(uint16_t type, uint16_t slot, uint32_t sequence, int32_t status,
                                 size_t size);

// Little-endian field access for bodies. Texts are UTF-8 here and in the
// wire encoding in the message (WireText.h): PutText writes at most `size`
// bytes, never half a character; ReadText reads up to a NUL or `size` bytes.
void PutU32(std::vector<uint8_t>& m, size_t offset, uint32_t v);
void PutText(std::vector<uint8_t>& m, size_t offset, size_t size, const std::string& text);
std::string ReadText(const uint8_t* bytes, size_t size);

// A TCP socket listening on 127.0.0.1:`port` (0: a free port); -1 with a
// message on stderr when it cannot. `bound` receives the port it listens on.
int ListenOnLoopback(uint16_t port, int backlog, uint16_t& bound);

}  // namespace standin
