#pragma once
// The ink data block on the wire: a 64-byte header (its own fields from 32,
// the first 32 bytes belong to the carrier) and 224 bytes per ink. A job's
// ink data travels in request 24 and message 57 (the block at message offset
// 0, the job number at 28); an adjustment set in request 26 and message 59
// (name at 28, description at 92, set id at 604, the block at 608).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Ink/InkData.h"

namespace ink {

inline constexpr size_t kHeaderSize = 64;
inline constexpr size_t kEntrySize = 224;
inline constexpr size_t kSetBlockOffset = 608;
inline constexpr size_t kSetNameSize = 64;
inline constexpr size_t kSetDescriptionSize = 512;

// Request 24 (the header's 28 bytes left for the sender): 288 + 224 × n
// bytes, the 224 after the last entry zero. The id is the job number.
std::vector<uint8_t> BuildJobInkData(const CInkData& ink);
// Request 26: 896 + 224 × n bytes.
std::vector<uint8_t> BuildAdjustmentSet(const CInkData& set);

// Reads the block of message 57 into `ink`: header fields, then the entries
// (the header's apply state and lock kept, the entries numbered 1 to n).
// A count below 0, or entries that run past the message, are refused with
// -20001 and `ink` is left as it was.
int ReadJobInkData(const uint8_t* message, size_t length, CInkData& ink);
// The set of message 59; null for a message too short or a block that does
// not fit it.
std::unique_ptr<CInkData> ReadAdjustmentSet(const uint8_t* message, size_t length);

}  // namespace ink
