#pragma once
// Reading 1-bit rows as 32-bit words realigned to a region. Stored rows are
// packing units of 32-bit words, least significant byte first unless the
// page stores them high byte first; the leftmost pixel of a word is its most
// significant bit. A region that starts at bit k of its first word is read
// as (w[j] << k) | (w[j + 1] >> (32 - k)), k = 0 taking w[j] alone (a shift
// by 32 is undefined). Words outside the image row read as `outside` (blank
// unless the reader says otherwise), so a reader never touches a word past
// the end of the row.
#include <cstdint>
#include <cstring>

namespace render {

// Asks for the line at p ahead of its use. The rows of a band lie a whole
// stored row apart (a page and more on a wide plate), which the processor
// does not guess, so row loops ask for a row a few rows before they read
// it. A volatile instruction where we can: gcc drops the built-in from
// loops that do nothing else.
inline void Prefetch(const uint8_t* p) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm volatile("prefetcht0 %0" : : "m"(*p));
#else
  __builtin_prefetch(p);
#endif
}

// Rows a row loop asks for ahead of the one it reads.
constexpr int64_t kRowsAhead = 8;

inline uint32_t LoadWord(const uint8_t* p, bool highFirst) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  if (highFirst) w = __builtin_bswap32(w);
  return w;
}

// The bits of a row's last word past an image `width` pixels wide.
inline uint32_t PastWidthBits(int64_t width) {
  const int32_t used = static_cast<int32_t>(width % 32);
  return used == 0 ? 0 : ~0u >> used;
}

struct RowWords {
  const uint8_t* row = nullptr;  // the stored row's word firstWord
  int64_t imageWords = 0;        // words that hold the image's pixels
  bool highFirst = false;
  // The first word of the row held at `row` (a band view of some columns
  // holds its rows from there).
  int64_t firstWord = 0;
  // What lies off the image row, and the bits of its last word past the
  // image width, which read as that too (none: they read as stored).
  uint32_t outside = 0;
  uint32_t pastWidth = 0;

  uint32_t Word(int64_t q) const {
    if (q < 0 || q >= imageWords) return outside;
    if (row == nullptr || q < firstWord) return 0;
    const uint32_t w = LoadWord(row + 4 * (q - firstWord), highFirst);
    return q == imageWords - 1 ? (w & ~pastWidth) | (outside & pastWidth) : w;
  }
  // The 32 pixels starting at word q, bit k.
  uint32_t Realigned(int64_t q, int32_t k) const {
    const uint32_t w = Word(q);
    if (k == 0) return w;
    return (w << k) | (Word(q + 1) >> (32 - k));
  }
};

}  // namespace render
