// Byte-exact cases of the resampler's paths and its set-up rules.

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "RasterTestSupport.h"
#include "raster/RasterResampler.h"

using rastertest::Raster;
using rastertest::ResampleWhole;

namespace {

Raster Bytes(int32_t w, int32_t h, std::vector<int> values) {
  Raster r(w, h, 8);
  for (int32_t i = 0; i < w * h; ++i) r.Set(i % w, i / w, values[i]);
  return r;
}

// A 1-bit block with the first `set` pixels (row by row) set.
Raster BitsBlock(int32_t k, int32_t set) {
  Raster r(k, k, 1);
  for (int32_t i = 0; i < set; ++i) r.Set(i % k, i / k, 1);
  return r;
}

struct ExactCase {
  std::string name;
  int32_t kind;
  Raster src;
  int32_t dw, dh;
  std::vector<uint8_t> expected;
  bool forceWeightTable = false;  // reduce the widths through the weight table
};

std::vector<uint8_t> RunCase(const ExactCase& c) {
  CRasterResampler r;
  if (!r.Setup(c.kind, c.src.width, c.src.height, c.src.bits, c.dw, c.dh, 8)) return {};
  if (c.forceWeightTable) {
    r.horizontalFactor = 0;
    if (!r.BuildWeightTable()) return {};
  }
  r.ChooseWorkDepths();
  return rastertest::Resample(r, c.src, c.dw, c.dh, nullptr, {300}, 1);
}

TEST(ResamplerExact, DocumentedCases) {
  const std::vector<int> r0 = {10, 200, 7}, r1 = {90, 13, 255}, r2 = {0, 77, 254};
  std::vector<int> threeRows;
  for (auto* row : {&r0, &r1, &r2}) threeRows.insert(threeRows.end(), row->begin(), row->end());

  // Kind 4 on height 6: the second output row is rows 4 and 5 over their eight pixels.
  Raster tall(4, 6, 8);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 4; ++x) tall.Set(x, y, 17 * y + 3 * x);
  int highSum = 0, lowSum = 0;
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 4; ++x) (y < 4 ? highSum : lowSum) += tall.Get(x, y);

  const int a = 30, b = 100, c = 201;
  // Rows 3 to 4 (general path): r0, (r0 + 2 r1) / 3, (2 r1 + r2) / 3, r2.
  std::vector<uint8_t> rows3to4;
  for (int x = 0; x < 3; ++x) rows3to4.push_back(static_cast<uint8_t>(r0[x]));
  for (int x = 0; x < 3; ++x) rows3to4.push_back(static_cast<uint8_t>((r0[x] + 2 * r1[x]) / 3));
  for (int x = 0; x < 3; ++x) rows3to4.push_back(static_cast<uint8_t>((2 * r1[x] + r2[x]) / 3));
  for (int x = 0; x < 3; ++x) rows3to4.push_back(static_cast<uint8_t>(r2[x]));

  Raster wide(10007, 2000, 8);
  for (int32_t y = 0; y < 2000; ++y) std::memset(wide.Row(y), y % 1000 < 512 ? 0 : 255, 10007);

  // A block summing to 2294 (254 and eight 255s).
  std::vector<int> nearFull(9, 255);
  nearFull[4] = 254;
  ASSERT_EQ(std::accumulate(nearFull.begin(), nearFull.end(), 0), 2294);

  const std::vector<ExactCase> cases = {
      {"kind 2 rounds half up", 2, Bytes(2, 2, {1, 2, 3, 4}), 1, 1, {2}},
      {"kind 2 truncates below half", 2, Bytes(2, 2, {1, 1, 1, 2}), 1, 1, {1}},
      {"kind 3 full block", 3, Bytes(3, 3, std::vector<int>(9, 255)), 1, 1, {255}},
      {"kind 3 truncates", 3, Bytes(3, 3, nearFull), 1, 1, {254}},
      {"derived 2:1 truncates", 0, Bytes(2, 2, {1, 2, 3, 4}), 1, 1, {2}},
      {"derived 2:1 differs from kind 2", 0, Bytes(2, 2, {1, 2, 2, 2}), 1, 1, {1}},
      {"kind 2 on the same block", 2, Bytes(2, 2, {1, 2, 2, 2}), 1, 1, {2}},
      {"kind 2 three set bits", 2, BitsBlock(2, 3), 1, 1, {191}},
      {"kind 16 with 129 set bits", 16, BitsBlock(16, 129), 1, 1, {128}},
      {"kind 32 with 1023 set bits", 32, BitsBlock(32, 1023), 1, 1, {254}},
      {"kind 32 all set", 32, BitsBlock(32, 1024), 1, 1, {255}},
      // The blocks at the right and bottom edges are the means of the
      // pixels they hold, rounded as their kind rounds.
      {"kind 2 odd width: the last block over its two pixels",
       2,
       Bytes(5, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 101}),
       3,
       1,
       {(10 + 20 + 60 + 70 + 1) >> 2, (30 + 40 + 80 + 90 + 1) >> 2, (50 + 101) / 2}},
      {"kind 4 short bottom block over its eight pixels",
       4,
       tall,
       1,
       2,
       {static_cast<uint8_t>((highSum + 7) >> 4), static_cast<uint8_t>((lowSum + 3) / 8)}},
      {"kind 3 corner block over its one pixel",
       3,
       Bytes(4, 4, std::vector<int>(16, 200)),
       2,
       2,
       {200, 200, 200, 200}},
      {"kind 2 odd width, 1-bit: a set pixel alone is solid",
       2,
       BitsBlock(3, 9),
       2,
       2,
       {255, 255, 255, 255}},
      {"rows 2 to 3 repeat", 0, Bytes(3, 2, {1, 2, 3, 4, 5, 6}), 3, 3, {1, 2, 3, 1, 2, 3, 4, 5, 6}},
      // 3 -> 2 counts as the integer factor 2 (the last block holds one
      // pixel, its own mean); its weight table, built on purpose, gives the
      // exact thirds.
      {"weights 3 to 2",
       0,
       Bytes(3, 1, {a, b, c}),
       2,
       1,
       {static_cast<uint8_t>((2 * a + b) / 3), static_cast<uint8_t>((b + 2 * c) / 3)},
       true},
      {"widths 3 to 2 as factor 2",
       0,
       Bytes(3, 1, {a, b, c}),
       2,
       1,
       {static_cast<uint8_t>((a + b) / 2), static_cast<uint8_t>(c)}},
      {"rows 3 to 4", 0, Bytes(3, 3, threeRows), 3, 4, rows3to4},
      // 255 x 10007 x 1000 overflows 32 bits: rows fold every 512, and all
      // 1000 rows of each output row count (488 of them are 255).
      {"wide accumulation folds every row", 0, wide, 9999, 2,
       std::vector<uint8_t>(2 * 9999, static_cast<uint8_t>(255 * 488 / 1000))},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(RunCase(t), t.expected);
  }
}

TEST(ResamplerExact, EqualSizesCopy) {
  Raster bytes = Bytes(3, 2, {0, 1, 2, 253, 254, 255});
  EXPECT_EQ(ResampleWhole(0, bytes, 3, 2), (std::vector<uint8_t>{0, 1, 2, 253, 254, 255}));
  Raster bits(3, 2, 1);
  bits.Set(0, 0, 1);
  bits.Set(2, 1, 1);
  EXPECT_EQ(ResampleWhole(0, bits, 3, 2), (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}));
}

struct SetupCase {
  int32_t kind, sw, sh, sbits, dw, dh;
  int32_t kindAfter, hf, vf;
  int64_t divisor;
};

TEST(ResamplerSetup, FactorsAndDivisors) {
  const SetupCase cases[] = {
      {0, 1000, 1000, 8, 500, 500, 0, 2, 2, 4},
      {0, 1000, 1000, 8, 300, 300, 0, 0, 0, 100},
      {0, 7, 5, 8, 7, 5, 0, -1, -1, 1},
      {0, 4, 2, 8, 4, 3, 0, -1, -2, 1},
      {0, 1001, 3, 8, 501, 4, 0, 2, 0, 2 * 3},
      {6, 60, 60, 8, 10, 10, 0, 6, 6, 36},
      {8, 64, 64, 1, 8, 8, 8, 0, 0, 0},
      // Sizes near the largest int32: rounding up must not overflow.
      {0, 10, 2147483647, 8, 10, 7, 0, -1, 306783379, 306783379},
      {0, 10, 7, 8, 10, 2147483647, 0, -1, -306783379, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.kind << ": " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    CRasterResampler r;
    ASSERT_TRUE(r.Setup(c.kind, c.sw, c.sh, c.sbits, c.dw, c.dh, 8));
    r.ChooseWorkDepths();
    EXPECT_EQ(r.kind, c.kindAfter);
    EXPECT_EQ(r.horizontalFactor, c.hf);
    EXPECT_EQ(r.verticalFactor, c.vf);
    if (c.kindAfter == 0) {
      EXPECT_EQ(r.divisor, c.divisor);
      EXPECT_EQ(r.wideDivisor, c.divisor);
    }
  }
}

TEST(ResamplerSetup, WeightTables) {
  // 1000 -> 300: g = 100, f = 3, G = 10; every output pixel weighs 10 units.
  for (auto [s, d] : {std::pair{1000, 300},
                      {300, 1000},
                      {10, 7},
                      {7, 10},
                      {4, 3},
                      {3, 4},
                      {10007, 9999},
                      {9999, 10007}}) {
    SCOPED_TRACE(testing::Message() << s << " -> " << d);
    CRasterResampler r;
    ASSERT_TRUE(r.Setup(0, s, 1, 8, d, 1, 8));
    ASSERT_EQ(r.horizontalFactor, 0);
    const int32_t g = std::gcd(s, d), f = std::min(s, d) / g, big = std::max(s, d) / g;
    EXPECT_EQ(r.horizontalUnitWeight, f);
    const int32_t entries = std::min(s, d);  // never more than the destination width
    int64_t covered = 0;
    for (int32_t i = 0; i < entries; ++i) {
      const WeightEntry& e = r.weightTable[i];
      if (d < s) {
        EXPECT_EQ(e.leading + f * e.whole + e.trailing, big) << i;
      }
      if (i + 1 < entries) {
        EXPECT_EQ(e.trailing == 0, r.weightTable[i + 1].leading == 0) << i;
      }
      covered += e.whole + (e.trailing != 0 ? 1 : 0);
    }
    EXPECT_EQ(covered, std::max(s, d));
  }
  // 3 -> 2 counts as the integer factor 2 (the last block holds one pixel);
  // its weight table, built on purpose, gives the exact thirds.
  CRasterResampler r;
  ASSERT_TRUE(r.Setup(0, 3, 1, 8, 2, 1, 8));
  EXPECT_EQ(r.horizontalFactor, 2);
  r.horizontalFactor = 0;
  ASSERT_TRUE(r.BuildWeightTable());
  r.ChooseWorkDepths();
  EXPECT_EQ(r.divisor, 3);
  EXPECT_EQ(r.weightTable[0].leading, 0);
  EXPECT_EQ(r.weightTable[0].whole, 1);
  EXPECT_EQ(r.weightTable[0].trailing, 1);
  EXPECT_EQ(r.weightTable[1].leading, 1);
  EXPECT_EQ(r.weightTable[1].whole, 1);
  EXPECT_EQ(r.weightTable[1].trailing, 0);
}

TEST(ResamplerSetup, WideAccumulationFoldsEveryRow) {
  // 255 x 10007 x 1000 does not fit 32 bits: the rows are folded every 512
  // (the output of this set-up is among the documented cases).
  CRasterResampler r;
  ASSERT_TRUE(r.Setup(0, 10007, 2000, 8, 9999, 2, 8));
  r.ChooseWorkDepths();
  EXPECT_EQ(r.verticalFactor, 1000);
  EXPECT_TRUE(r.wideAccumulation);
  EXPECT_EQ(r.foldMask, 511);
  EXPECT_EQ(r.wideDivisor, int64_t{10007} * 1000);
  // Without wide accumulation a 1-bit source of the same geometry fits.
  ASSERT_TRUE(r.Setup(0, 10007, 2000, 1, 9999, 2, 8));
  r.ChooseWorkDepths();
  EXPECT_FALSE(r.wideAccumulation);
  EXPECT_EQ(r.foldMask, 1);
}

TEST(ResamplerSetup, RefusesWhatItCannotHandle) {
  CRasterResampler r;
  EXPECT_FALSE(r.Setup(0, 0, 10, 8, 5, 5, 8));
  EXPECT_FALSE(r.Setup(0, 10, 10, 4, 5, 5, 8));
  EXPECT_FALSE(r.Setup(0, 10, 10, 8, 5, 5, 1));
  EXPECT_FALSE(r.Setup(0, 10, -1, 8, 5, 5, 8));
  ASSERT_TRUE(r.Setup(0, 10, 10, 8, 5, 5, 8));
  EXPECT_FALSE(r.PreparePatternInput(0, 10, 32)) << "pattern input needs 1-bit rows";
}

}  // namespace
