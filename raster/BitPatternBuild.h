#pragma once
// The pattern-table builder, written against any model with the dot-overlap
// model's interface (SetDotParameters, SetGridSize, SetGridPixel,
// SetNeighbourMask, PixelCoverage), so that tests can watch the model calls.
// BuildPatternTable (BitPatternTable.h) runs it with CDotOverlapModel.

#include <algorithm>
#include <cstdint>

#include "foundation/Memory.h"
#include "raster/BitPatternTable.h"

namespace bitpattern {

// Grey byte of a printed fraction m (0..1): the set-bit share of the pixel,
// 256 steps, limited to 0..255, complemented for inverted pages.
inline uint8_t CoverageToGrey(double m, int dotSense, bool invert) {
  const double scaled = dotSense != 0 ? 256.0 * m : 256.0 * (1.0 - m);
  int32_t g = 0;  // also for NaN from a broken model
  if (scaled >= 256.0)
    g = 255;
  else if (scaled > 0.0)
    g = static_cast<int32_t>(scaled);
  return static_cast<uint8_t>(invert ? 255 - g : g);
}

inline uint32_t Smallest3(uint32_t i) {
  uint32_t tb = MirrorTopBottom3(i), lr = MirrorLeftRight3(i), both = MirrorLeftRight3(tb);
  return std::min(std::min(i, tb), std::min(lr, both));
}

inline uint32_t Smallest5(uint32_t i) {
  uint32_t tb = MirrorTopBottom5(i), lr = MirrorLeftRight5(i), both = MirrorLeftRight5(tb);
  return std::min(std::min(i, tb), std::min(lr, both));
}

// Inverse of Pack5x5: the 25-bit value (bit 5y + x) with clear corners.
inline uint32_t Unpack5x5(uint32_t index) {
  return ((index >> 18) & 7) << 21 | ((index >> 3) & 0x7FFF) << 5 | (index & 7) << 1;
}

template <class Model>
bool BuildPatternTableWith(CBitPatternTable& table, Model& model, float laserDot, float exposure,
                           int dotSense, bool invert) {
  const double r = 0.5 * static_cast<double>(laserDot) + 0.5;
  const int32_t radius = r > 1.5 ? 2 : 1;
  table.radius = radius;
  table.inverted = invert;
  model.SetDotParameters(r, 1.0 - static_cast<double>(exposure), dotSense);

  if (radius == 1) {
    if (!model.SetGridSize(3, 3)) return false;
    for (uint32_t j = 0; j < 512; ++j) {
      const uint32_t index = invert ? (~j & 0x1FF) : j;
      if (Smallest3(index) != index) continue;
      for (int32_t i = 0; i < 9; ++i) model.SetGridPixel(i % 3, i / 3, (j >> i) & 1);
      const uint8_t g = CoverageToGrey(model.PixelCoverage(1, 1), dotSense, invert);
      const uint32_t tb = MirrorTopBottom3(index);
      table.grey3x3[index] = g;
      table.grey3x3[tb] = g;
      table.grey3x3[MirrorLeftRight3(index)] = g;
      table.grey3x3[MirrorLeftRight3(tb)] = g;
    }
    // Pairs: the left centre pixel sees the three high bits of each 4-bit
    // row, the right one the three low bits.
    for (uint32_t i = 0; i < 4096; ++i) {
      const uint32_t top = (i >> 8) & 15, mid = (i >> 4) & 15, bot = i & 15;
      const uint8_t left = table.grey3x3[(top >> 1) << 6 | (mid >> 1) << 3 | (bot >> 1)];
      const uint8_t right = table.grey3x3[(top & 7) << 6 | (mid & 7) << 3 | (bot & 7)];
      table.pair3x3[i][0] = left;
      table.pair3x3[i][1] = right;
      table.pairSum3x3[i] = static_cast<uint16_t>(left + right);
    }
    return true;
  }

  if (table.grey5x5 == nullptr) {
    table.grey5x5 = static_cast<uint8_t*>(AllocateBlock(CBitPatternTable::kGrey5Size));
    if (table.grey5x5 == nullptr) return false;
  }
  if (!model.SetGridSize(5, 5)) return false;
  // Every 21-bit index stands for the 25-bit values without corner bits;
  // mirror images share one evaluation. The corners the index cannot see
  // count as not printing, however the page and the dot sense turn the bits
  // (the model complements the mask where clear bits print, so they go in
  // set there): complemented with the seen bits they would print, and from
  // a radius of about 2.17 their dots would ink the centre of blank paper.
  constexpr uint32_t kCorners = 1u << 0 | 1u << 4 | 1u << 20 | 1u << 24;
  const bool clearBitsPrint = dotSense != 1;
  for (uint32_t index = 0; index < static_cast<uint32_t>(CBitPatternTable::kGrey5Size); ++index) {
    if (Smallest5(index) != index) continue;
    const uint32_t e = Unpack5x5(index);
    const uint32_t seen = (invert ? ~e : e) & 0x1FFFFFF & ~kCorners;
    const uint32_t mask = clearBitsPrint ? seen | kCorners : seen;
    model.SetNeighbourMask(static_cast<int32_t>(mask));
    const uint8_t g = CoverageToGrey(model.PixelCoverage(2, 2), dotSense, invert);
    const uint32_t tb = MirrorTopBottom5(index);
    table.grey5x5[index] = g;
    table.grey5x5[tb] = g;
    table.grey5x5[MirrorLeftRight5(index)] = g;
    table.grey5x5[MirrorLeftRight5(tb)] = g;
  }
  return true;
}

}  // namespace bitpattern
