// Pattern tables built from the dot-overlap model, and their use by the
// resampler on a small page.

#include <gtest/gtest.h>

#include <cmath>

#include "RasterTestSupport.h"
#include "colour/DotOverlapModel.h"
#include "foundation/Memory.h"
#include "platform/memory/MemoryFigures.h"
#include "raster/BitPatternBuild.h"
#include "raster/BitPatternTable.h"
#include "raster/RasterResampler.h"

using rastertest::Raster;

namespace {

// The dot-overlap model with a count of its coverage computations.
struct CountingModel {
  CDotOverlapModel model;
  int64_t calls = 0;
  void SetDotParameters(double r, double w, int sense) { model.SetDotParameters(r, w, sense); }
  bool SetGridSize(int32_t w, int32_t h) { return model.SetGridSize(w, h); }
  void SetGridPixel(int32_t x, int32_t y, int bit) { model.SetGridPixel(x, y, bit); }
  void SetNeighbourMask(int32_t mask) { model.SetNeighbourMask(mask); }
  double PixelCoverage(int32_t x, int32_t y) {
    ++calls;
    return model.PixelCoverage(x, y);
  }
};

// Built once: a 5x5 table (laser dot 3: radius 2) and its model call count.
struct Built5x5 {
  CBitPatternTable table;
  int64_t calls = 0;
  bool ok = false;
  Built5x5() {
    CountingModel m;
    ok = bitpattern::BuildPatternTableWith(table, m, 3.0f, 0.2f, 1, false);
    calls = m.calls;
  }
};
const Built5x5& Table5() {
  static const Built5x5 built;
  return built;
}

TEST(BitPatternTable, FiveByFiveBuildEvaluatesEachMirrorClassOnce) {
  const auto& b = Table5();
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.table.radius, 2);
  EXPECT_EQ(b.calls, 528896);
  using namespace bitpattern;
  for (uint32_t i = 0; i < static_cast<uint32_t>(CBitPatternTable::kGrey5Size); ++i) {
    const uint8_t g = b.table.grey5x5[i];
    const uint32_t tb = MirrorTopBottom5(i);
    ASSERT_EQ(g, b.table.grey5x5[tb]) << i;
    ASSERT_EQ(g, b.table.grey5x5[MirrorLeftRight5(i)]) << i;
    ASSERT_EQ(g, b.table.grey5x5[MirrorLeftRight5(tb)]) << i;
  }
  // Paper stays paper, a solid area is solid ink.
  EXPECT_EQ(b.table.grey5x5[0], 0);
  EXPECT_EQ(b.table.grey5x5[0x1FFFFF], 255);
}

TEST(BitPatternTable, ThreeByThreeTablesAndPairs) {
  CountingModel m;
  CBitPatternTable t;
  // The default laser dot: a dot of exactly one pixel's area.
  const float laserDot = static_cast<float>(2.0 / std::sqrt(3.14159265358979) - 1.0);
  ASSERT_TRUE(bitpattern::BuildPatternTableWith(t, m, laserDot, 0.0f, 1, false));
  EXPECT_EQ(t.radius, 1);
  EXPECT_EQ(m.calls, 168);  // the 3x3 mirror classes
  // An isolated printing pixel covers about 0.90945, an edge neighbour's
  // cap about 0.022636 of a pixel.
  EXPECT_EQ(t.grey3x3[1 << 4], 232);
  EXPECT_EQ(t.grey3x3[1 << 3], 5);
  EXPECT_EQ(t.grey3x3[1 << 5], 5);
  using namespace bitpattern;
  for (uint32_t i = 0; i < 512; ++i) {
    ASSERT_EQ(t.grey3x3[i], t.grey3x3[MirrorTopBottom3(i)]) << i;
    ASSERT_EQ(t.grey3x3[i], t.grey3x3[MirrorLeftRight3(i)]) << i;
  }
  for (uint32_t i = 0; i < 4096; ++i) {
    ASSERT_LE(t.pairSum3x3[i], 510);
    ASSERT_EQ(t.pairSum3x3[i], t.pair3x3[i][0] + t.pair3x3[i][1]);
  }
  // Window bit 11 is the top-left pixel: above-left of the left centre pixel,
  // out of the right one's sight. Bit 10 lies above the left centre pixel
  // and above-left of the right one.
  EXPECT_EQ(t.pair3x3[0x800][0], t.grey3x3[1 << 0]);
  EXPECT_EQ(t.pair3x3[0x800][1], t.grey3x3[0]);
  EXPECT_EQ(t.pair3x3[0x400][0], t.grey3x3[1 << 1]);
  EXPECT_EQ(t.pair3x3[0x400][1], t.grey3x3[1 << 0]);
  EXPECT_NE(t.grey3x3[1 << 1], t.grey3x3[1 << 0]);
}

TEST(BitPatternTable, RadiusFollowsTheLaserDot) {
  CBitPatternTable t;
  ASSERT_TRUE(BuildPatternTable(t, 2.0f, 0.5f, 1, false));
  EXPECT_EQ(t.radius, 1);
  EXPECT_EQ(t.grey5x5, nullptr);
  ASSERT_TRUE(BuildPatternTable(t, 2.05f, 0.5f, 1, false));
  EXPECT_EQ(t.radius, 2);
  ASSERT_NE(t.grey5x5, nullptr);
  // A later 3x3 build keeps the 5x5 table and its memory.
  uint8_t* kept = t.grey5x5;
  ASSERT_TRUE(BuildPatternTable(t, 1.0f, 0.5f, 1, false));
  EXPECT_EQ(t.radius, 1);
  EXPECT_EQ(t.grey5x5, kept);
}

TEST(BitPatternTable, GreyOfCoverage) {
  struct Case {
    double m;
    int sense;
    bool invert;
    int grey;
  } cases[] = {{0.5, 1, false, 128}, {0.5, 0, false, 128},       {1.0, 1, false, 255},
               {1.0, 0, false, 0},   {0.3, 1, false, 76},        {0.3, 0, false, 179},
               {0.3, 1, true, 179},  {0.0, 1, true, 255},        {1.2, 1, false, 255},
               {-0.1, 1, false, 0},  {std::nan(""), 1, false, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(bitpattern::CoverageToGrey(c.m, c.sense, c.invert), c.grey) << c.m << " " << c.sense;
}

TEST(BitPatternTable, InvertedBuildComplementsPatternAndGrey) {
  for (int sense : {0, 1}) {
    CBitPatternTable plain, inverted;
    ASSERT_TRUE(BuildPatternTable(plain, 1.2f, 0.3f, sense, false));
    ASSERT_TRUE(BuildPatternTable(inverted, 1.2f, 0.3f, sense, true));
    for (uint32_t j = 0; j < 512; ++j)
      ASSERT_EQ(inverted.grey3x3[~j & 0x1FF], 255 - plain.grey3x3[j]) << sense << " " << j;
  }
}

// The corners of a 5x5 block, which the table cannot see, print nothing
// however the page and the dot sense turn the bits: at the largest dots,
// whose corner dots would reach the centre pixel, blank paper stays paper
// and solid ink stays solid in all four set-ups, and each set-up's table is
// the other's complement where both see the same printing pixels.
TEST(BitPatternTable, UnseenCornersPrintNothingHoweverTheBitsAreTurned) {
  constexpr auto kAll = static_cast<uint32_t>(CBitPatternTable::kGrey5Size - 1);
  for (const auto& [laserDot, exposure] : {std::pair{4.0f, 0.0f}, std::pair{3.5f, 0.31f}}) {
    // [dot sense][inverted page]
    CBitPatternTable t[2][2];
    for (int sense : {0, 1})
      for (bool invert : {false, true})
        ASSERT_TRUE(BuildPatternTable(t[sense][invert], laserDot, exposure, sense, invert));
    for (int sense : {0, 1})
      for (bool invert : {false, true}) {
        // The page bits of pixels that print nothing: clear, unless the
        // page or the dot sense (not both) turns them.
        const bool paperSet = invert != (sense == 0);
        const uint32_t paper = paperSet ? kAll : 0, ink = paperSet ? 0 : kAll;
        const auto& g = t[sense][invert].grey5x5;
        EXPECT_EQ(g[paper], bitpattern::CoverageToGrey(0.0, sense, invert))
            << "paper, laser dot " << laserDot << " exposure " << exposure << " sense " << sense
            << " inverted " << invert;
        EXPECT_EQ(g[ink], bitpattern::CoverageToGrey(1.0, sense, invert))
            << "ink, laser dot " << laserDot << " exposure " << exposure << " sense " << sense
            << " inverted " << invert;
      }
    // An inverted page's pattern ~i prints what pattern i prints on a
    // plain one; its grey counts the other bits.
    for (int sense : {0, 1})
      for (uint32_t i = 0; i <= kAll; ++i)
        ASSERT_EQ(t[sense][true].grey5x5[~i & kAll], 255 - t[sense][false].grey5x5[i])
            << "laser dot " << laserDot << " exposure " << exposure << " sense " << sense
            << " pattern " << i;
  }
}

// A page with one set bit, reduced 1:1 with pattern input: every pixel takes
// the grey of the pattern that holds the bit at its offset; outside the page
// is paper.
TEST(BitPatternTable, IsolatedBitThroughTheResampler) {
  CBitPatternTable t3;
  ASSERT_TRUE(BuildPatternTable(t3, 1.0f, 0.2f, 1, false));
  const CBitPatternTable& t5 = Table5().table;
  for (const CBitPatternTable* t : {static_cast<const CBitPatternTable*>(&t3), &t5}) {
    const int32_t r = t->radius;
    for (auto [bx, by] : {std::pair{0, 0}, {3, 2}, {6, 4}}) {
      Raster page(7, 5, 1);
      page.Set(bx, by, 1);
      const auto out = rastertest::ResampleWhole(0, page, 7, 5, t, true);
      ASSERT_EQ(out.size(), 35u);
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
          const int dx = bx - x, dy = by - y;
          int expected;
          if (std::abs(dx) > r || std::abs(dy) > r) {
            expected = r == 1 ? t->grey3x3[0] : t->grey5x5[0];
          } else if (r == 1) {
            expected = t->grey3x3[1 << (3 * (dy + 1) + dx + 1)];
          } else if (std::abs(dx) == 2 && std::abs(dy) == 2) {
            expected = t->grey5x5[0];  // corners are not part of the pattern
          } else {
            expected = t->grey5x5[bitpattern::Pack5x5(1u << (5 * (dy + 2) + dx + 2))];
          }
          EXPECT_EQ(out[y * 7 + x], expected)
              << "radius " << r << " bit " << bx << "," << by << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace

namespace {

// With memory short, the 5x5 build fails and leaves a table the resampler
// does not use: it then reduces the separation by counting bits. Set-ups
// that need more than there is fail as well.
TEST(BitPatternTable, FailedLargeBuildIsNotUsed) {
  platform::SetPhysicalMemorySource([] { return uint64_t{4} << 20; });
  platform::SetAvailableMemorySource([] { return uint64_t{3} << 20; });
  ResetMemoryBudget();
  CBitPatternTable t;
  const bool built = BuildPatternTable(t, 3.0f, 0.2f, 1, false);
  CRasterResampler big;
  EXPECT_FALSE(big.Setup(0, 4 << 20, 10, 8, 2 << 20, 5, 8));
  platform::SetPhysicalMemorySource({});
  platform::SetAvailableMemorySource({});
  ResetMemoryBudget();
  EXPECT_FALSE(built);
  EXPECT_EQ(t.radius, 2);
  EXPECT_EQ(t.grey5x5, nullptr);
  EXPECT_FALSE(t.Usable());

  Raster page(64, 8, 1);
  for (int32_t x = 0; x < 64; x += 3) page.Set(x, x % 8, 1);
  EXPECT_EQ(rastertest::ResampleWhole(8, page, 8, 1, &t, true),
            rastertest::ResampleWhole(8, page, 8, 1));
}

}  // namespace
