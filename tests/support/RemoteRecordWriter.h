/*
 * Builds each record in a zeroed buffer of its full size whose first word is 255, then fills
 * fields at fixed offsets, so a field left unset stays zero. The byte order is chosen once, in the
 * sender, and affects the 32-bit words alone; single bytes and text are laid down the same either
 * way. The builders keep no state between calls, so records can be made in any order.
 */
#pragma once
// The remote-control records as a sender of either byte order writes them,
// for the tests that drive the Viewer's receiver: the version, handshake,
// option, unit, create and add-file records at their offsets.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/RemoteRecords.h"

namespace remotetest {

using Bytes = std::vector<uint8_t>;

struct Sender {
  bool swapped = false;

  // Swapped puts the high byte first: 255 becomes 00 00 00 FF, otherwise FF 00 00 00. The offset
  // is not checked, so four bytes must remain in the record from there.
  void Word(Bytes& record, size_t offset, uint32_t value) const {
    for (int i = 0; i < 4; ++i) {
      const int shift = swapped ? 24 - 8 * i : 8 * i;
      record[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shift);
    }
  }
  Bytes Record(size_t size) const {
    Bytes record(size, 0);
    Word(record, 0, 255);
    return record;
  }
  Bytes Version(uint32_t version = kRemoteProtocolVersion) const {
    Bytes record = Record(8);
    Word(record, 4, version);
    return record;
  }
  Bytes Handshake(uint32_t session = 0x51b7e094, uint32_t code = 0x3c14d2a8) const {
    Bytes record = Record(24);
    Word(record, 4, 3);
    Word(record, 8, code);
    Word(record, 16, session);
    Word(record, 20, 3);
    return record;
  }
  Bytes Option(const char* name, uint8_t type, int32_t value, const char* text = nullptr) const {
    Bytes record = Record(280);
    // A name of 16 characters or more fills the field and leaves no terminating zero.
    std::memcpy(record.data() + 4, name, std::min<size_t>(std::strlen(name) + 1, 16));
    if (swapped) {
      Word(record, 20, type);  // an int32 type, as a sender of the other order writes it
    } else {
      record[20] = type;
    }
    // Text takes the place of the value, which is then ignored.
    if (text)
      std::memcpy(record.data() + 24, text, std::min<size_t>(std::strlen(text) + 1, 256));
    else
      Word(record, 24, static_cast<uint32_t>(value));
    return record;
  }
  Bytes Units(uint8_t page, uint8_t resolution, uint8_t screen, uint8_t density) const {
    Bytes record = Record(8);
    record[4] = page;
    record[5] = resolution;
    record[6] = screen;
    record[7] = density;
    return record;
  }
  Bytes Create(const std::string& folder, uint8_t kindByte, const std::string& name = "Job 12",
               const std::string& pattern = "%j(%c).tif", bool temporary = true) const {
    Bytes record = Record(716);
    record[4] = temporary ? 1 : 0;
    // The kind is given as the offset of its flag, not as a value: 7 sets record[7].
    record[kindByte] = 1;
    std::memcpy(record.data() + 10, name.c_str(), std::min<size_t>(name.size() + 1, 64));
    std::memcpy(record.data() + 74, folder.c_str(), std::min<size_t>(folder.size() + 1, 256));
    // Bytes 330 to 585, between folder and pattern, stay zero; the pattern's 130 bytes end the
    // record at 716.
    std::memcpy(record.data() + 586, pattern.c_str(), std::min<size_t>(pattern.size() + 1, 130));
    return record;
  }
  Bytes AddFile(const std::string& path, uint8_t scan = 1) const {
    Bytes record = Record(136);
    record[4] = scan;
    std::memcpy(record.data() + 5, path.c_str(), std::min<size_t>(path.size() + 1, 131));
    return record;
  }
};

// The create flags' offsets by kind.
constexpr uint8_t kCreateTIFF = 6;
constexpr uint8_t kCreateRAS = 7;
constexpr uint8_t kCreateLEN = 8;

}  // namespace remotetest
