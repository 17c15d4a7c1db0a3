#pragma once
// Helpers shared by the colour data sets (tone curves, dot-gain sets, named
// colours): the names of the fixed first and last entries, and the test for
// a stored text field that is properly terminated.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// The first entry of every list and set: the fallback for colorants without
// an entry of their own. Passed through TranslateText before use.
inline constexpr const char* kDefaultEntryName = "Default";
// The last entry: the placeholder by which the user adds an entry.
inline constexpr const char* kNewEntryName = "<New...>";

// True when the text field of `size` bytes at `offset` holds a NUL, that is
// a text of at most size - 1 bytes.
inline bool StoredTextFits(std::span<const uint8_t> record, size_t offset, size_t size) {
  if (offset > record.size() || size > record.size() - offset) return false;
  return std::memchr(record.data() + offset, 0, size) != nullptr;
}
