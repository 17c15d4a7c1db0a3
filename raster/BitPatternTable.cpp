/*
 * Computes mirror images of packed 3x3 and 5x5 pattern indexes and frees the 5x5 table a
 * CBitPatternTable owns. Top-bottom mirrors swap whole row fields; left-right mirrors keep the
 * rows and reverse the bits inside each through a small lookup table. The masks drop bits above
 * the index and keep lookups inside that table.
 */
#include "raster/BitPatternTable.h"

#include "foundation/Memory.h"

namespace bitpattern {
namespace {

// 5-bit reversals followed by 3-bit reversals.
constexpr uint8_t kReverse[40] = {0x00, 0x10, 0x08, 0x18, 0x04, 0x14, 0x0C, 0x1C, 0x02, 0x12,
                                  0x0A, 0x1A, 0x06, 0x16, 0x0E, 0x1E, 0x01, 0x11, 0x09, 0x19,
                                  0x05, 0x15, 0x0D, 0x1D, 0x03, 0x13, 0x0B, 0x1B, 0x07, 0x17,
                                  0x0F, 0x1F, 0,    4,    2,    6,    1,    5,    3,    7};
constexpr const uint8_t* kReverse5 = kReverse;
constexpr const uint8_t* kReverse3 = kReverse + 32;

}  // namespace

uint32_t MirrorTopBottom3(uint32_t i) {
  return (i & 7) << 6 | (i & 0x38) | ((i >> 6) & 7);
}

uint32_t MirrorLeftRight3(uint32_t i) {
  return uint32_t{kReverse3[(i >> 6) & 7]} << 6 | uint32_t{kReverse3[(i >> 3) & 7]} << 3 |
         kReverse3[i & 7];
}

uint32_t MirrorTopBottom5(uint32_t i) {
  // Row 0 trades places with row 4 and row 1 with row 3, while row 2 stays, so bit 3 becomes bit
  // 13.
  return (i & 7) << 18 | ((i >> 3) & 0x1F) << 13 | (i & 0x1F00) | ((i >> 13) & 0x1F) << 3 |
         ((i >> 18) & 7);
}

uint32_t MirrorLeftRight5(uint32_t i) {
  return uint32_t{kReverse3[(i >> 18) & 7]} << 18 | uint32_t{kReverse5[(i >> 13) & 0x1F]} << 13 |
         uint32_t{kReverse5[(i >> 8) & 0x1F]} << 8 | uint32_t{kReverse5[(i >> 3) & 0x1F]} << 3 |
         kReverse3[i & 7];
}

}  // namespace bitpattern

CBitPatternTable::~CBitPatternTable() {
  if (grey5x5 != nullptr) FreeBlock(grey5x5);
}
