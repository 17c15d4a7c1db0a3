// The band protocol as the page buffer and the down-sampler use it: planes
// sharing one resampler with their own accumulators, reduction in place,
// the output total, and bands that do not fit the set-up.

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "RasterTestSupport.h"
#include "raster/BitPatternTable.h"
#include "raster/RasterResampler.h"

using rastertest::Raster;

namespace {

Raster RandomBytes(int32_t w, int32_t h, uint32_t seed) {
  Raster r(w, h, 8);
  std::mt19937 rng(seed);
  for (auto& b : r.data) b = static_cast<uint8_t>(rng());
  return r;
}

TEST(ResamplerBands, PlanesTakeTurnsWithTheirOwnAccumulators) {
  // Three planes reduced in turn, band by band (bands of 3 rows, so output
  // rows straddle bands); each plane keeps its partial output row in its own
  // accumulators and its own row phase.
  for (int32_t kind : {2, 4, 3, 0}) {
    SCOPED_TRACE(kind);
    const int32_t w = 23, h = 17;
    const int32_t dw = kind == 0 ? 9 : (w + kind - 1) / kind,
                  dh = kind == 0 ? 7 : (h + kind - 1) / kind;
    std::vector<Raster> planes = {RandomBytes(w, h, 1), RandomBytes(w, h, 2), RandomBytes(w, h, 3)};
    CRasterResampler r;
    ASSERT_TRUE(r.Setup(kind, w, h, 8, dw, dh, 8));
    r.ChooseWorkDepths();
    std::vector<std::vector<int32_t>> acc(3, std::vector<int32_t>(dw));
    std::vector<std::vector<uint8_t>> out(3,
                                          std::vector<uint8_t>(static_cast<size_t>(dw) * dh, 0xEE));
    int32_t phase[3] = {}, counter[3] = {}, produced[3] = {};
    for (int32_t y0 = 0; y0 < h; y0 += 3) {
      for (int p = 0; p < 3; ++p) {
        r.accumulators = acc[p].data();
        r.accumulatorBytes = dw * 4;
        r.rowsInOutputRow = phase[p];
        r.rowCounter = counter[p];
        r.sourceRowInBand = 0;
        r.destinationRowInBand = 0;
        RasterBand s{w, std::min(3, h - y0), h, 8, w, planes[p].Row(y0)};
        RasterBand d{
            dw, dh - produced[p], dh, 8, dw, out[p].data() + static_cast<size_t>(produced[p]) * dw};
        r.Run(s, d, nullptr);
        EXPECT_EQ(r.sourceRowInBand, -1);
        produced[p] = r.destinationRowInBand == -1 ? dh : produced[p] + r.destinationRowInBand;
        phase[p] = r.rowsInOutputRow;
        counter[p] = r.rowCounter;
      }
    }
    r.accumulators = nullptr;  // lent buffers go back before the resampler ends
    r.accumulatorBytes = 0;
    for (int p = 0; p < 3; ++p)
      EXPECT_EQ(out[p], rastertest::ResampleWhole(kind, planes[p], dw, dh)) << p;
  }
}

TEST(ResamplerBands, ReductionInPlace) {
  for (auto [kind, dw, dh] : {std::tuple{2, 16, 11}, {4, 8, 6}, {0, 13, 8}, {0, 20, 15}}) {
    SCOPED_TRACE(testing::Message() << kind << " -> " << dw << "x" << dh);
    Raster img = RandomBytes(31, 21, 9);
    const auto expected = rastertest::ResampleWhole(kind, img, dw, dh);
    CRasterResampler r;
    ASSERT_TRUE(r.Setup(kind, img.width, img.height, 8, dw, dh, 8));
    r.ChooseWorkDepths();
    rastertest::ResetForImage(r);
    RasterBand band{img.width, img.height, img.height, 8, img.rowBytes, img.data.data()};
    r.Run(band, band, nullptr);
    EXPECT_EQ(r.sourceRowInBand, -1);
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x)
        ASSERT_EQ(img.Row(y)[x], expected[y * dw + x]) << x << "," << y;
  }
}

TEST(ResamplerBands, OutputTotalAndLastBandFill) {
  Raster img = RandomBytes(50, 40, 5);
  CRasterResampler r;
  ASSERT_TRUE(r.Setup(0, 50, 40, 8, 17, 13, 8));
  r.ChooseWorkDepths();
  r.sumOutput = true;
  const auto out = rastertest::Resample(r, img, 17, 13, nullptr, {7}, 4);
  EXPECT_EQ(r.outputTotal, std::accumulate(out.begin(), out.end(), uint64_t{0}));
  EXPECT_EQ(r.destinationRowInBand, 13 % 4) << "rows filled of the last destination band";
}

TEST(ResamplerBands, BandsThatDoNotFitAreRefused) {
  Raster bits(70, 4, 1);
  std::vector<uint8_t> dst(64, 0xAB);
  CRasterResampler r;
  ASSERT_TRUE(r.Setup(2, 70, 4, 1, 35, 2, 8));
  r.ChooseWorkDepths();
  struct Case {
    const char* what;
    RasterBand src, dst;
  } cases[] = {
      {"8-bit band for a 1-bit set-up",
       {70, 4, 4, 8, 70, bits.data.data()},
       {35, 2, 2, 8, 35, dst.data()}},
      {"1-bit rows shorter than their words",
       {70, 4, 4, 1, 9, bits.data.data()},
       {35, 2, 2, 8, 35, dst.data()}},
      {"destination rows too short",
       {70, 4, 4, 1, 12, bits.data.data()},
       {35, 2, 2, 8, 20, dst.data()}},
      {"no destination", {70, 4, 4, 1, 12, bits.data.data()}, {35, 2, 2, 8, 35, nullptr}},
  };
  for (const auto& c : cases) {
    rastertest::ResetForImage(r);
    r.Run(c.src, c.dst, nullptr);
    EXPECT_EQ(r.sourceRowInBand, -1) << c.what;
    EXPECT_EQ(r.destinationRowInBand, -1) << c.what;
    EXPECT_EQ(dst[0], 0xAB) << c.what;
  }
  // Run does nothing while an index is -1.
  rastertest::ResetForImage(r);
  r.destinationRowInBand = -1;
  r.Run({70, 4, 4, 1, 12, bits.data.data()}, {35, 2, 2, 8, 35, dst.data()}, nullptr);
  EXPECT_EQ(r.sourceRowInBand, 0);
  EXPECT_EQ(dst[0], 0xAB);
}

}  // namespace

namespace {

// Set-ups whose destination does not match the kind or the factor (a caller's
// mistake) still stay inside every row and band they are given.
TEST(ResamplerBands, MismatchedGeometryStaysInBounds) {
  std::mt19937 rng(31337);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int32_t kinds[] = {2, 3, 4, 5, 7, 8, 16, 32, 6, 11, -3, 0};
  CBitPatternTable table;
  ASSERT_TRUE(BuildPatternTable(table, 1.0f, 0.2f, 1, false));
  for (int iter = 0; iter < 300; ++iter) {
    const int32_t kind = kinds[pick(0, 11)], bits = pick(0, 1) ? 1 : 8;
    const int32_t sw = pick(1, 80), sh = pick(1, 30), dw = pick(1, 90), dh = pick(1, 40);
    Raster src(sw, sh, bits);
    for (auto& b : src.data) b = static_cast<uint8_t>(rng());
    CRasterResampler r;
    if (!r.Setup(kind, sw, sh, bits, dw, dh, 8)) continue;
    const bool pattern = bits == 1 && pick(0, 1);
    if (pattern) {
      ASSERT_TRUE(r.PreparePatternInput(0, sw, 32));
    }
    r.ChooseWorkDepths();
    const auto out =
        rastertest::Resample(r, src, dw, dh, pattern ? &table : nullptr, {pick(1, 9)}, pick(1, 9));
    ASSERT_EQ(out.size(), static_cast<size_t>(dw) * dh);
  }
}

}  // namespace

namespace {

// 1-bit rows at addresses that are not word-aligned (an odd row stride in a
// file buffer) give the same bytes as aligned ones.
TEST(ResamplerBands, MisalignedOneBitRows) {
  std::mt19937 rng(8);
  Raster aligned(150, 20, 1);
  for (auto& b : aligned.data) b = static_cast<uint8_t>(rng());
  const int32_t stride = aligned.rowBytes + 1;
  std::vector<uint8_t> buffer(1 + static_cast<size_t>(stride) * aligned.height);
  for (int32_t y = 0; y < aligned.height; ++y)
    std::memcpy(&buffer[1 + static_cast<size_t>(y) * stride], aligned.Row(y), aligned.rowBytes);
  for (int32_t kind : {8, 3, 0}) {
    SCOPED_TRACE(kind);
    const int32_t dw = kind == 0 ? 70 : (150 + kind - 1) / kind,
                  dh = kind == 0 ? 9 : (20 + kind - 1) / kind;
    CRasterResampler r;
    ASSERT_TRUE(r.Setup(kind, 150, 20, 1, dw, dh, 8));
    r.ChooseWorkDepths();
    rastertest::ResetForImage(r);
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh);
    r.Run({150, 20, 20, 1, stride, buffer.data() + 1}, {dw, dh, dh, 8, dw, out.data()}, nullptr);
    EXPECT_EQ(out, rastertest::ResampleWhole(kind, aligned, dw, dh));
  }
}

}  // namespace
