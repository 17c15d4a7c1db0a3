#pragma once
// Bit-pattern tables for dot-gain simulation: for every arrangement of set
// and clear pixels around a pixel of a 1-bit separation, the grey that pixel
// shows once the printed dots have spread, as the dot-overlap model predicts.
// The resampler looks greys up here when it reduces a 1-bit page with dot
// gain.
//
// Pattern numbering. 3x3: bit 3y + x is the pixel in column x, row y of the
// neighbourhood (the pixel itself at 1, 1). 5x5: of the 25 bits 5y + x the
// four corners are dropped and the rest packed into 21 bits: bits 0-2 row 0
// columns 1-3, bits 3-7 row 1, 8-12 row 2, 13-17 row 3, 18-20 row 4 columns
// 1-3. Every table is symmetric under mirroring left-right and top-bottom,
// so a lookup may number columns and rows from either side.
//
// Pair tables: a 12-bit index of a 4-wide, 3-high window (top row in bits
// 11-8, centre 7-4, bottom 3-0, leftmost pixel highest) gives the greys of
// its two centre pixels (pair3x3) or their sum (pairSum3x3).

#include <cstdint>

class CBitPatternTable {
 public:
  CBitPatternTable() = default;
  ~CBitPatternTable();
  CBitPatternTable(const CBitPatternTable&) = delete;
  CBitPatternTable& operator=(const CBitPatternTable&) = delete;

  static constexpr int32_t kGrey5Size = 1 << 21;

  // -1 none (reduce by counting bits), 0 the page's default entry, n > 0 the
  // separation's own entry. Set by the owner.
  int32_t entry = 0;
  // 1 when the 3x3 tables are valid, 2 when the 5x5 table is; 0 when new.
  int32_t radius = 0;
  uint8_t grey3x3[512] = {};
  uint8_t pair3x3[4096][2] = {};  // greys of the left and right centre pixels
  uint16_t pairSum3x3[4096] = {};
  uint8_t* grey5x5 = nullptr;  // 2^21 bytes, allocated by the first 5x5 build
  // True when built for a page whose set bits are blank paper (the build's
  // invert): what lies off such a page reads as set bits.
  bool inverted = false;

  // True when the resampler can use the table: a 3x3 build, or a 5x5 build
  // whose table was allocated.
  bool Usable() const { return radius == 1 || (radius == 2 && grey5x5 != nullptr); }
};

// Fills the table for one dot-gain entry: laser dot (pixels), exposure, dot
// sense (1: set bits print) and invert (the page buffer's polarity). Laser
// dots up to 2.0 give the 3x3 tables, larger ones the 5x5 table. False only
// when the 5x5 table cannot be allocated (the record then has radius 2 and
// no 5x5 table, which Usable() reports).
bool BuildPatternTable(CBitPatternTable& table, float laserDot, float exposure, int dotSense,
                       bool invert);

// Index helpers shared with the builder's tests.
namespace bitpattern {

// Mirror images of a 9-bit 3x3 pattern and of a 21-bit 5x5 index.
uint32_t MirrorTopBottom3(uint32_t index);
uint32_t MirrorLeftRight3(uint32_t index);
uint32_t MirrorTopBottom5(uint32_t index);
uint32_t MirrorLeftRight5(uint32_t index);

// The 21-bit index of a 25-bit 5x5 value whose bit 5y + x is column x, row y
// (corners dropped).
inline uint32_t Pack5x5(uint32_t p) {
  return ((p >> 21) & 7) << 18 | ((p >> 5) & 0x7FFF) << 3 | ((p >> 1) & 7);
}

}  // namespace bitpattern
