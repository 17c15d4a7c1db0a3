#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "colour/DotOverlapModel.h"

namespace {

const double kDefaultRadius = 1.0 / std::sqrt(M_PI);  // default laser dot: one pixel of area

// 3 x 3 pattern bit (row-major from the top-left, bit 0 top-left) to mask bit.
int32_t MaskFrom3x3(unsigned p) {
  int32_t mask = 0;
  for (int i = 0; i < 9; ++i)
    if ((p >> i) & 1u) {
      int dx = i % 3 - 1, dy = i / 3 - 1;
      mask |= 1 << (24 - (5 * (dy + 2) + (dx + 2)));
    }
  return mask;
}

double Coverage3x3(CDotOverlapModel& m, unsigned p) {
  m.SetNeighbourMask(MaskFrom3x3(p));
  return m.PixelCoverage(2, 2);
}

// Pattern bits in the test's own layout: bit (dy + 1) * 3 + (dx + 1).
bool On(unsigned p, int dx, int dy) {
  return (p >> ((dy + 1) * 3 + dx + 1)) & 1u;
}

unsigned MirrorX(unsigned p) {
  unsigned q = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (On(p, dx, dy)) q |= 1u << ((dy + 1) * 3 + (-dx + 1));
  return q;
}
unsigned MirrorY(unsigned p) {
  unsigned q = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (On(p, dx, dy)) q |= 1u << ((-dy + 1) * 3 + (dx + 1));
  return q;
}

// Brute-force areas on an n x n grid of midpoint samples per pixel. Each
// sample of the top-left quadrant is classified once by which dots contain
// it and which rows' bars would cover it; the other quadrants are the
// top-left quadrant of the mirrored pattern.
struct BruteForce {
  double r;
  std::vector<uint32_t> counts;  // by signature: 9 dot bits | 3 bar-row bits << 9
  int n;
  BruteForce(double radius, int samples) : r(radius), counts(1u << 12, 0), n(samples) {
    const int half = n / 2;
    for (int iy = 0; iy < half; ++iy) {
      double sy = -0.5 + (iy + 0.5) / n;
      unsigned barRows = 0;
      for (int dy = -1; dy <= 1; ++dy)
        if (std::fabs(sy - dy) <= r) barRows |= 1u << (dy + 1);
      for (int ix = 0; ix < half; ++ix) {
        double sx = -0.5 + (ix + 0.5) / n;
        unsigned dots = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            double vx = sx - dx, vy = sy - dy;
            if (vx * vx + vy * vy <= r * r) dots |= 1u << ((dy + 1) * 3 + dx + 1);
          }
        ++counts[dots | barRows << 9];
      }
    }
  }
  // Bars and dot areas of the top-left quadrant for pattern p.
  void Quadrant(unsigned p, double& bars, double& dots) const {
    for (unsigned sig = 0; sig < counts.size(); ++sig) {
      if (counts[sig] == 0) continue;
      bool bar = false;
      for (int dy = -1; dy <= 1; ++dy)
        if (((sig >> 9) >> (dy + 1) & 1u) && On(p, -1, dy) && On(p, 0, dy)) bar = true;
      if (bar)
        bars += counts[sig];
      else if (sig & p & 0x1FF)  // in a printing dot
        dots += counts[sig];
    }
  }
  double Coverage(unsigned p, double weight) const {
    double bars = 0, dots = 0;
    Quadrant(p, bars, dots);
    Quadrant(MirrorX(p), bars, dots);
    Quadrant(MirrorY(p), bars, dots);
    Quadrant(MirrorX(MirrorY(p)), bars, dots);
    double total = double(n) * n;
    return std::clamp(bars / total + weight * dots / total, 0.0, 1.0);
  }
};

// Every 3 x 3 pattern agrees with area sampling, including the radii just
// above 1 where the neighbourhoods of a non-printing pixel combine bars of
// the rows above and below.
TEST(DotOverlapModel, ExactAreasAgreeWithSamplingForAllPatterns) {
  for (double r : {0.4, 0.6, 0.9, 1.05, 1.45}) {
    BruteForce reference(r, 4096);
    for (double weight : {1.0, 0.35}) {
      CDotOverlapModel m;
      m.SetDotParameters(r, weight, 1);
      ASSERT_TRUE(m.SetGridSize(5, 5));
      for (unsigned p = 0; p < 512; ++p) {
        double got = Coverage3x3(m, p);
        // The sampling itself is off by up to about one sample row per
        // straight bar edge (1/4096 each).
        ASSERT_NEAR(got, reference.Coverage(p, weight), 3e-4)
            << "radius " << r << " weight " << weight << " pattern " << p;
      }
    }
  }
}

// The same patterns read from a wrapping grid give the mask's answers.
TEST(DotOverlapModel, GridWrapsAroundAndMatchesMask) {
  CDotOverlapModel m;
  m.SetDotParameters(0.9, 0.7, 1);
  ASSERT_TRUE(m.SetGridSize(3, 3));
  for (unsigned p : {0x1FFu, 0x155u, 0x0AAu, 0x038u, 0x111u, 0x07u, 0x1C0u}) {
    for (int i = 0; i < 9; ++i) m.SetGridPixel(i % 3, i / 3, (p >> i) & 1u);
    double centre = m.PixelCoverage(1, 1);
    EXPECT_DOUBLE_EQ(centre, Coverage3x3(m, p));
    // Pixel (0, 0) sees column 2 on its left and row 2 above it.
    unsigned shifted = 0;
    for (int i = 0; i < 9; ++i) {
      int x = (i % 3 + 2) % 3, y = (i / 3 + 2) % 3;  // neighbourhood of (0,0)
      if ((p >> (y * 3 + x)) & 1u) shifted |= 1u << i;
    }
    EXPECT_DOUBLE_EQ(m.PixelCoverage(0, 0), Coverage3x3(m, shifted));
    EXPECT_DOUBLE_EQ(m.StoredCoverage(0, 0), Coverage3x3(m, shifted));
  }
}

TEST(DotOverlapModel, SmallDotsFollowTheClosedForms) {
  const unsigned centre = 1u << 4, left = 1u << 3, right = 1u << 5;
  for (double r : {0.2, 0.35, 0.5}) {
    for (double w : {1.0, 0.6}) {
      CDotOverlapModel m;
      m.SetDotParameters(r, w, 1);
      m.SetGridSize(5, 5);
      EXPECT_NEAR(Coverage3x3(m, centre), M_PI * r * r * w, 1e-9);
      EXPECT_NEAR(Coverage3x3(m, centre | left), r + w * M_PI * r * r / 2, 1e-9);
      EXPECT_NEAR(Coverage3x3(m, centre | left | right), 2 * r, 1e-9);
      EXPECT_EQ(Coverage3x3(m, 0x1FF & ~centre), 0.0);
    }
  }
}

TEST(DotOverlapModel, DefaultLaserDotValues) {
  CDotOverlapModel m;
  m.SetDotParameters(kDefaultRadius, 1.0, 1);
  m.SetGridSize(5, 5);
  const double cap = CDotOverlapModel::CircleSegmentArea(kDefaultRadius, 0.5);
  EXPECT_NEAR(cap, 0.022636, 5e-7);
  EXPECT_NEAR(Coverage3x3(m, 1u << 4), 0.90945, 5e-6);
  EXPECT_NEAR(Coverage3x3(m, 1u << 4), 1 - 4 * cap, 1e-9);
  for (unsigned edge : {1u << 1, 1u << 3, 1u << 5, 1u << 7})
    EXPECT_NEAR(Coverage3x3(m, edge), cap, 1e-9);
  // Diagonal neighbours do not reach the pixel at this radius (1/sqrt(pi) < 1/sqrt(2)).
  EXPECT_EQ(Coverage3x3(m, 1u << 0 | 1u << 8), 0.0);
}

TEST(DotOverlapModel, CircleSegmentArea) {
  EXPECT_NEAR(CDotOverlapModel::CircleSegmentArea(1.0, 0.0), M_PI / 2, 1e-9);
  EXPECT_EQ(CDotOverlapModel::CircleSegmentArea(1.0, 1.0), 0.0);
  EXPECT_EQ(CDotOverlapModel::CircleSegmentArea(1.0, 2.0), 0.0);
  EXPECT_NEAR(CDotOverlapModel::CircleSegmentArea(1.0, -1.0), M_PI, 1e-9);
  // Segment at d = r/2: r^2 (pi/3 - sqrt(3)/4).
  EXPECT_NEAR(CDotOverlapModel::CircleSegmentArea(2.0, 1.0), 4 * (M_PI / 3 - std::sqrt(3.0) / 4),
              1e-9);
}

TEST(DotOverlapModel, ExposureOneLeavesOnlyBars) {
  CDotOverlapModel m;
  m.SetDotParameters(0.8, 0.0, 1);
  m.SetGridSize(5, 5);
  EXPECT_EQ(Coverage3x3(m, 1u << 4), 0.0);
  EXPECT_NEAR(Coverage3x3(m, 1u << 4 | 1u << 3), 0.5, 1e-12);  // r >= 0.5: the left half
}

// An independent 16 x 16 sampling of the 5 x 5 neighbourhood, as the model
// documents for radii above 1.5.
double Sampled(uint32_t mask, double r, double w) {
  auto on = [mask](int dx, int dy) { return (mask >> (24 - (5 * (dy + 2) + (dx + 2)))) & 1u; };
  int bars = 0, dots = 0;
  for (int ky = 0; ky < 16; ++ky)
    for (int kx = 0; kx < 16; ++kx) {
      double sx = (2 * kx - 15) / 32.0, sy = (2 * ky - 15) / 32.0;
      bool bar = false, dot = false;
      for (int dy = -2; dy <= 2; ++dy) {
        bool pair = sx < 0 ? on(-1, dy) && on(0, dy) : on(0, dy) && on(1, dy);
        if (pair && std::fabs(sy - dy) <= r) bar = true;
        for (int dx = -2; dx <= 2; ++dx)
          if (on(dx, dy) && std::hypot(sx - dx, sy - dy) <= r) dot = true;
      }
      if (bar)
        ++bars;
      else if (dot)
        ++dots;
    }
  return std::clamp(bars / 256.0 + w * dots / 256.0, 0.0, 1.0);
}

TEST(DotOverlapModel, LargeDotsCountSamplesOfTheWholeBlock) {
  std::mt19937 rng(7);
  for (double r : {1.51, 1.8027756377319946, 2.0, 2.2, 2.5}) {
    CDotOverlapModel m;
    m.SetDotParameters(r, 0.8, 1);
    ASSERT_TRUE(m.SetGridSize(5, 5));
    std::vector<uint32_t> masks = {0, 1u << 12, 1u << 24, 1u << 0, 1u << 20, 1u << 4, 0x1FFFFFF};
    for (int i = 0; i < 300; ++i) masks.push_back(rng() & 0x1FFFFFF);
    for (uint32_t mask : masks) {
      m.SetNeighbourMask(static_cast<int32_t>(mask));
      EXPECT_DOUBLE_EQ(m.PixelCoverage(2, 2), Sampled(mask, r, 0.8))
          << "radius " << r << " mask " << mask;
    }
  }
}

TEST(DotOverlapModel, LargeDotsWithPairsOnBothSidesAreAllBars) {
  CDotOverlapModel m;
  m.SetDotParameters(1.7, 0.0, 1);  // weight 0: only bars count
  m.SetGridSize(5, 5);
  auto bit = [](int dx, int dy) { return 1 << (24 - (5 * (dy + 2) + (dx + 2))); };
  for (int rowLeft = -1; rowLeft <= 1; ++rowLeft)
    for (int rowRight = -1; rowRight <= 1; ++rowRight) {
      int32_t mask = bit(-1, rowLeft) | bit(0, rowLeft) | bit(0, rowRight) | bit(1, rowRight);
      m.SetNeighbourMask(mask);
      EXPECT_EQ(m.PixelCoverage(2, 2), 1.0) << rowLeft << " " << rowRight;
    }
  m.SetScale(4);
  m.SetNeighbourMask(bit(-1, 0) | bit(0, 0) | bit(1, 0));
  EXPECT_EQ(m.PixelCoverage(2, 2), 0.25);
}

TEST(DotOverlapModel, RadiusAboveLimitActsAsLimit) {
  CDotOverlapModel a, b;
  a.SetDotParameters(7.0, 0.5, 1);
  b.SetDotParameters(2.5, 0.5, 1);
  EXPECT_EQ(a.Radius(), 2.5);
  a.SetGridSize(5, 5);
  b.SetGridSize(5, 5);
  std::mt19937 rng(3);
  for (int i = 0; i < 100; ++i) {
    int32_t mask = rng() & 0x1FFFFFF;
    a.SetNeighbourMask(mask);
    b.SetNeighbourMask(mask);
    EXPECT_EQ(a.PixelCoverage(2, 2), b.PixelCoverage(2, 2));
  }
}

TEST(DotOverlapModel, DotSenseZeroPrintsClearBits) {
  for (double r : {0.7, 2.0}) {
    CDotOverlapModel normal, inverted;
    normal.SetDotParameters(r, 0.9, 1);
    inverted.SetDotParameters(r, 0.9, 0);
    EXPECT_TRUE(inverted.Inverted());
    normal.SetGridSize(5, 5);
    inverted.SetGridSize(5, 5);
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i) {
      int32_t mask = rng() & 0x1FFFFFF;
      normal.SetNeighbourMask(~mask & 0x1FFFFFF);
      inverted.SetNeighbourMask(mask);
      EXPECT_EQ(normal.PixelCoverage(2, 2), inverted.PixelCoverage(2, 2));
      // The same through the grid: a clear bit prints.
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
          int bit = (mask >> (24 - (5 * y + x))) & 1;
          inverted.SetGridPixel(x, y, bit);
          normal.SetGridPixel(x, y, !bit);
        }
      EXPECT_EQ(normal.PixelCoverage(2, 2), inverted.PixelCoverage(2, 2));
    }
  }
  // The mask is used once only.
  CDotOverlapModel m;
  m.SetDotParameters(0.7, 1.0, 1);
  m.SetGridSize(5, 5);
  m.SetNeighbourMask(0x1FFFFFF);
  EXPECT_EQ(m.PixelCoverage(2, 2), 1.0);
  EXPECT_EQ(m.PixelCoverage(2, 2), 0.0);
}

// A round-dot order: pixels by distance from the cell centre.
void ClusteredOrder(int w, int h, std::vector<uint16_t>& xs, std::vector<uint16_t>& ys) {
  std::vector<int> idx(w * h);
  std::iota(idx.begin(), idx.end(), 0);
  auto dist = [&](int i) {
    double dx = i % w - (w - 1) / 2.0, dy = i / w - (h - 1) / 2.0;
    return dx * dx + dy * dy;
  };
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return dist(a) < dist(b); });
  xs.clear();
  ys.clear();
  for (int i : idx) {
    xs.push_back(static_cast<uint16_t>(i % w));
    ys.push_back(static_cast<uint16_t>(i / w));
  }
}

TEST(DotGainCurve, RisesFromZeroToOne) {
  std::vector<uint16_t> xs, ys;
  ClusteredOrder(8, 8, xs, ys);
  for (double laserDot : {0.0, 2 / std::sqrt(M_PI) - 1, 0.8, 2.4, 4.0}) {
    for (int sense : {1, 0}) {
      CDotOverlapModel m;
      m.SetDotParameters(0.5 + 0.5 * laserDot, 0.75, sense);
      CDotGainCurve c;
      ASSERT_TRUE(BuildDotGainCurve(c, m, 8, 8, xs.data(), ys.data(), sense));
      ASSERT_EQ(c.Levels(), 64);
      ASSERT_EQ(c.Table().size(), 65u);
      const auto& t = c.Table();
      EXPECT_FLOAT_EQ(t.front(), 0.0f) << laserDot;
      EXPECT_FLOAT_EQ(t.back(), 1.0f) << laserDot;
      for (int k = 1; k <= 64; ++k) EXPECT_LE(t[k - 1], t[k] + 1e-6f) << laserDot << " k " << k;
      // Dot gain: the printed tone lies above the plain fraction of set
      // pixels in the middle of the ramp.
      if (sense == 1 && laserDot > 0.5) {
        EXPECT_GT(t[32], 0.5f) << laserDot;
      }
    }
  }
}

TEST(DotGainCurve, SumsMatchFreshComputation) {
  // The incremental sums give the same tone as recomputing every pixel.
  std::vector<uint16_t> xs, ys;
  ClusteredOrder(7, 6, xs, ys);
  CDotOverlapModel m;
  m.SetDotParameters(1.2, 0.6, 1);
  CDotGainCurve c;
  ASSERT_TRUE(BuildDotGainCurve(c, m, 7, 6, xs.data(), ys.data(), 1));
  CDotOverlapModel fresh;
  fresh.SetDotParameters(1.2, 0.6, 1);
  fresh.SetGridSize(7, 6);
  fresh.SetScale(42);
  for (int k = 0; k < 42; ++k) {
    fresh.SetGridPixel(xs[k], ys[k], 1);
    if (k % 10 != 9) continue;
    double sum = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 7; ++x) sum += fresh.PixelCoverage(x, y);
    EXPECT_NEAR(c.Table()[k + 1], sum, 1e-3) << k;
  }
}

TEST(DotGainCurve, RefusesBadInput) {
  CDotOverlapModel m;
  m.SetDotParameters(0.7, 1.0, 1);
  CDotGainCurve c;
  uint16_t xs[4] = {0, 1, 0, 1}, ys[4] = {0, 0, 1, 5};  // y 5 lies outside a 2 x 2 cell
  EXPECT_FALSE(BuildDotGainCurve(c, m, 2, 2, xs, ys, 1));
  EXPECT_FALSE(BuildDotGainCurve(c, m, 0, 2, xs, ys, 1));
  // A cell smaller than the neighbourhood still counts each pixel once.
  ys[3] = 1;
  ASSERT_TRUE(BuildDotGainCurve(c, m, 2, 2, xs, ys, 1));
  EXPECT_FLOAT_EQ(c.Table()[4], 1.0f);
  for (int k = 1; k <= 4; ++k) EXPECT_LE(c.Table()[k - 1], c.Table()[k]);
}

}  // namespace
