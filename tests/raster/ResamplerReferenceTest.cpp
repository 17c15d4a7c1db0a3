// The streaming resampler against a direct two-dimensional evaluation of the
// documented rules, on random rasters, sizes and band splits: every path,
// both depths, with and without pattern tables.

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "RasterTestSupport.h"
#include "raster/BitPatternBuild.h"
#include "raster/BitPatternTable.h"
#include "raster/RasterResampler.h"

using rastertest::Raster;

namespace {

// Contributions of source items to each output item along one axis.
struct Axis {
  std::vector<std::vector<std::pair<int32_t, int64_t>>> parts;
  int64_t divisor = 1;
};

Axis MakeAxis(int32_t factor, int32_t s, int32_t d) {
  Axis a;
  a.parts.resize(d);
  if (factor > 0) {
    for (int32_t j = 0; j < d; ++j)
      for (int32_t i = j * factor; i < std::min((j + 1) * factor, s); ++i)
        a.parts[j].push_back({i, 1});
    a.divisor = factor;
  } else if (factor < 0) {
    for (int32_t j = 0; j < d; ++j)
      if (j / -factor < s) a.parts[j].push_back({j / -factor, 1});
  } else {
    // Exact overlaps: source item i spans [i d, (i + 1) d), output j spans [j s, (j + 1) s).
    const int64_t g = std::gcd(s, d);
    for (int32_t j = 0; j < d; ++j)
      for (int32_t i = 0; i < s; ++i) {
        const int64_t lo = std::max<int64_t>(int64_t{i} * d, int64_t{j} * s);
        const int64_t hi = std::min<int64_t>(int64_t{i + 1} * d, int64_t{j + 1} * s);
        if (hi > lo) a.parts[j].push_back({i, (hi - lo) / g});
      }
    a.divisor = s / g;
  }
  return a;
}

int32_t Derive(int32_t s, int32_t d) {
  if (d < s) {
    int32_t e = (s + d - 1) / d;
    return (s + e - 1) / e == d ? e : 0;
  }
  int32_t e = (d + s - 1) / s;
  return (d + e - 1) / e == s ? -e : 0;
}

uint8_t Mix(uint32_t i, uint32_t seed) {
  uint32_t h = (i + seed) * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  return static_cast<uint8_t>(h >> 24);
}

// A table with random greys that keeps the symmetry of real tables.
void FillSymmetricTable(CBitPatternTable& t, int32_t radius, uint32_t seed) {
  t.radius = radius;
  if (radius == 1) {
    for (uint32_t i = 0; i < 512; ++i) t.grey3x3[i] = Mix(bitpattern::Smallest3(i), seed);
    for (uint32_t i = 0; i < 4096; ++i) {
      const uint32_t top = (i >> 8) & 15, mid = (i >> 4) & 15, bot = i & 15;
      t.pair3x3[i][0] = t.grey3x3[(top >> 1) << 6 | (mid >> 1) << 3 | (bot >> 1)];
      t.pair3x3[i][1] = t.grey3x3[(top & 7) << 6 | (mid & 7) << 3 | (bot & 7)];
      t.pairSum3x3[i] = static_cast<uint16_t>(t.pair3x3[i][0] + t.pair3x3[i][1]);
    }
    return;
  }
  if (t.grey5x5 == nullptr)
    t.grey5x5 = static_cast<uint8_t*>(AllocateBlock(CBitPatternTable::kGrey5Size));
  for (uint32_t i = 0; i < static_cast<uint32_t>(CBitPatternTable::kGrey5Size); ++i)
    t.grey5x5[i] = Mix(bitpattern::Smallest5(i), seed);
}

// Grey of a pixel from its neighbourhood, numbered as the table documents
// (bit 3y + x, resp. bit 5y + x packed), paper outside the raster.
int PatternGrey(const Raster& r, const CBitPatternTable& t, int32_t x, int32_t y) {
  auto bit = [&](int32_t xx, int32_t yy) {
    return xx >= 0 && yy >= 0 && xx < r.width && yy < r.height ? r.Get(xx, yy) : 0;
  };
  if (t.radius == 1) {
    uint32_t p = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        p |= uint32_t(bit(x + dx, y + dy)) << (3 * (dy + 1) + dx + 1);
    return t.grey3x3[p];
  }
  uint32_t p = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) p |= uint32_t(bit(x + dx, y + dy)) << (5 * (dy + 2) + dx + 2);
  return t.grey5x5[bitpattern::Pack5x5(p)];
}

std::vector<uint8_t> Reference(int32_t kind, const Raster& src, int32_t dw, int32_t dh,
                               const CBitPatternTable* table) {
  int32_t hf, vf;
  bool fixed = kind == 2 || kind == 3 || kind == 4 || kind == 5 || kind == 7 || kind == 8 ||
               kind == 16 || kind == 32;
  if (fixed) {
    hf = vf = kind;
  } else if (kind != 0) {
    hf = vf = kind;
  } else {
    hf = Derive(src.width, dw);
    vf = Derive(src.height, dh);
  }
  const Axis ax = MakeAxis(hf, src.width, dw), ay = MakeAxis(vf, src.height, dh);
  const bool counts = src.bits == 1 && table == nullptr;
  std::vector<int> values(static_cast<size_t>(src.width) * src.height);
  for (int32_t y = 0; y < src.height; ++y)
    for (int32_t x = 0; x < src.width; ++x)
      values[y * src.width + x] = table != nullptr ? PatternGrey(src, *table, x, y) : src.Get(x, y);
  std::vector<uint8_t> out;
  for (int32_t j = 0; j < dh; ++j)
    for (int32_t i = 0; i < dw; ++i) {
      int64_t s = 0, heldX = 0, heldY = 0;
      for (auto [sy, wy] : ay.parts[j]) heldY += wy;
      for (auto [sx, wx] : ax.parts[i]) heldX += wx;
      for (auto [sy, wy] : ay.parts[j])
        for (auto [sx, wx] : ax.parts[i]) s += wy * wx * values[sy * src.width + sx];
      // A block at the right or bottom edge holds fewer pixels than a whole
      // one: its mean is over the pixels it holds.
      const int64_t held = heldX * heldY;
      int64_t v;
      if (held > 0 && held < ax.divisor * ay.divisor) {
        const int64_t sum = counts ? 255 * s : s;
        if (fixed && counts)
          v = (2 * sum + held) / (2 * held);
        else if (fixed && kind != 3 && kind != 5 && kind != 7)
          v = (sum + (held - 1) / 2) / held;
        else
          v = sum / held;
      } else if (fixed) {
        const int64_t area = int64_t{kind} * kind;
        if (counts) {
          const int64_t c = kind == 32 ? s >> 2 : s;
          const int64_t n = kind >= 16 ? 256 : area;
          v = (510 * c + n) / (2 * n);
        } else if (kind == 3 || kind == 5 || kind == 7) {
          v = s / area;
        } else {
          v = (s + area / 2 - 1) / area;
        }
      } else {
        const int64_t div = ax.divisor * ay.divisor;
        v = counts ? 255 * s / div : s / div;
      }
      out.push_back(static_cast<uint8_t>(v));
    }
  return out;
}

struct Geometry {
  int32_t kind, sw, sh, dw, dh;
};

Geometry RandomGeometry(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const int32_t kinds[] = {2, 3, 4, 5, 7, 8, 16, 32, 6, 0, 0, 0, 0, 0};
  Geometry g{kinds[pick(0, 13)], pick(1, 90), pick(1, 40), 0, 0};
  if (g.kind != 0) {
    g.dw = (g.sw + g.kind - 1) / g.kind;
    g.dh = (g.sh + g.kind - 1) / g.kind;
  } else {
    g.dw = pick(1, 100);
    g.dh = pick(1, 45);
  }
  return g;
}

void FillRandom(Raster& r, std::mt19937& rng, int density) {
  std::uniform_int_distribution<int> byte(0, 255), pct(0, 99);
  for (auto& b : r.data) b = static_cast<uint8_t>(r.bits == 8 ? byte(rng) : 0);
  if (r.bits == 8) return;
  for (int32_t y = 0; y < r.height; ++y) {
    // Bits after the last pixel hold garbage: they must not count.
    for (int32_t x = 0; x < (r.width + 31) / 32 * 32; ++x) {
      if (x >= r.width ? pct(rng) < 50 : pct(rng) < density) r.Set(x, y, 1);
    }
  }
}

std::vector<uint8_t> RunStreaming(const Geometry& g, const Raster& src,
                                  const CBitPatternTable* table, bool pattern, std::mt19937& rng) {
  CRasterResampler r;
  EXPECT_TRUE(r.Setup(g.kind, g.sw, g.sh, src.bits, g.dw, g.dh, 8));
  if (pattern) {
    EXPECT_TRUE(r.PreparePatternInput(0, g.sw, 32));
  }
  r.ChooseWorkDepths();
  std::uniform_int_distribution<int> bands(1, 9);
  return rastertest::Resample(r, src, g.dw, g.dh, table, {bands(rng), bands(rng), bands(rng)},
                              bands(rng));
}

TEST(ResamplerReference, BytesAndCountsOnRandomGeometry) {
  std::mt19937 rng(12345);
  // General path enlargement with more than two outputs per source row and
  // reduction with rows straddling outputs, besides the random ones.
  const Geometry chosen[] = {
      {0, 9, 4, 20, 9}, {0, 4, 9, 9, 4}, {0, 40, 30, 12, 9}, {0, 3, 3, 4, 4}};
  for (int iter = 0; iter < 400; ++iter) {
    const Geometry g = iter < 8 ? chosen[iter / 2] : RandomGeometry(rng);
    const int32_t bits = iter % 2 ? 1 : 8;
    Raster src(g.sw, g.sh, bits, iter % 3 == 0 ? 1 : 0);
    FillRandom(src, rng, static_cast<int>(rng() % 100));
    SCOPED_TRACE(testing::Message() << "iter " << iter << " kind " << g.kind << " bits " << bits
                                    << " " << g.sw << "x" << g.sh << " -> " << g.dw << "x" << g.dh);
    const auto got = RunStreaming(g, src, nullptr, false, rng);
    ASSERT_EQ(got, Reference(g.kind, src, g.dw, g.dh, nullptr));
  }
}

TEST(ResamplerReference, PatternGreysOnRandomGeometry) {
  CBitPatternTable t3, t5;
  FillSymmetricTable(t3, 1, 7);
  FillSymmetricTable(t5, 2, 99);
  std::mt19937 rng(777);
  // Integer factors 2 and 4 take the fused kernels, the rest the grey row.
  const Geometry fixedOnes[] = {
      {0, 64, 9, 32, 3}, {0, 70, 8, 18, 2}, {0, 33, 12, 17, 12}, {0, 100, 10, 25, 20}};
  for (int iter = 0; iter < 160; ++iter) {
    Geometry g = iter < 4 ? fixedOnes[iter] : RandomGeometry(rng);
    const CBitPatternTable& t = iter % 2 ? t5 : t3;
    Raster src(g.sw, g.sh, 1, iter % 3 == 0 ? 2 : 0);
    FillRandom(src, rng, static_cast<int>(rng() % 100));
    SCOPED_TRACE(testing::Message()
                 << "iter " << iter << " kind " << g.kind << " radius " << t.radius << " " << g.sw
                 << "x" << g.sh << " -> " << g.dw << "x" << g.dh);
    const auto got = RunStreaming(g, src, &t, true, rng);
    ASSERT_EQ(got, Reference(g.kind, src, g.dw, g.dh, &t));
    // The same set-up given no table counts bits, as without pattern input.
    ASSERT_EQ(RunStreaming(g, src, nullptr, true, rng),
              Reference(g.kind, src, g.dw, g.dh, nullptr));
  }
}

TEST(ResamplerReference, WidePageRowsUseWordKernels) {
  // Rows of many words with runs of clear and set words, reduced by the
  // word-wise factors, with and without patterns.
  CBitPatternTable t3, t5;
  FillSymmetricTable(t3, 1, 3);
  FillSymmetricTable(t5, 2, 5);
  std::mt19937 rng(4242);
  for (int32_t k : {2, 4, 8, 16, 32}) {
    Raster src(32 * 20 + 13, 37, 1);
    FillRandom(src, rng, 50);
    for (int32_t y = 0; y < src.height; ++y)
      for (int32_t x = 0; x < src.width; ++x) {
        const int zone = (x / 96 + y / 9) % 3;
        if (zone < 2) src.Set(x, y, zone);
      }
    const Geometry g{k, src.width, src.height, (src.width + k - 1) / k, (src.height + k - 1) / k};
    SCOPED_TRACE(k);
    EXPECT_EQ(RunStreaming(g, src, nullptr, false, rng), Reference(k, src, g.dw, g.dh, nullptr));
    EXPECT_EQ(RunStreaming(g, src, &t3, true, rng), Reference(k, src, g.dw, g.dh, &t3));
    EXPECT_EQ(RunStreaming(g, src, &t5, true, rng), Reference(k, src, g.dw, g.dh, &t5));
  }
}

TEST(ResamplerReference, EveryBlockFactorOnWideRows) {
  // Bit counts of wide rows for every factor below 32 and a few beyond, as
  // fixed kinds and as integer factors, at several phases of the last group
  // (widths just below, at and above a multiple of 32 blocks), with runs of
  // clear and set words beside random ones.
  std::mt19937 rng(9001);
  for (int32_t k = 2; k <= 40; ++k) {
    if (k > 33 && k != 40) continue;
    for (int32_t extra : {-1, 0, 1, 17}) {
      const int32_t width = std::max(k, 3 * 32 * k + extra + (k % 7) * 5);
      Raster src(width, 2 * k + 3, 1, k % 3);
      FillRandom(src, rng, 40);
      for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x) {
          const int zone = (x / (32 * k) + y) % 4;
          if (zone < 2) src.Set(x, y, zone);
        }
      const Geometry g{k, src.width, src.height, (src.width + k - 1) / k, (src.height + k - 1) / k};
      SCOPED_TRACE(testing::Message() << "factor " << k << " width " << width);
      ASSERT_EQ(RunStreaming(g, src, nullptr, false, rng), Reference(k, src, g.dw, g.dh, nullptr));
    }
  }
}

}  // namespace
