// Whole blocks of the fixed kinds go straight from their rows to the output
// row; the accumulator route stays for the rest. Both routes must give the
// same bytes and the same output total for every kind, depth, width, band
// cut and row alignment, and so must the straight route's two ways of
// counting blocks of 3, 5, 6, 7 and 32 pixels (word-wise, and with the
// processor's vectors where it has them).

#include <gtest/gtest.h>

#include <random>

#include "RasterTestSupport.h"
#include "raster/RasterResampler.h"

using rastertest::Raster;

namespace {

// Pixels of a halftone-like page: bare paper, solid, sparse and dense words,
// so that the short cuts for clear words and the full counts both show.
Raster Page(int32_t w, int32_t h, int32_t bits, uint32_t seed, int32_t extraWords = 0) {
  Raster r(w, h, bits, extraWords);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int zone = (x / 40 + y / 9) % 4;
      const int v = zone == 0   ? 0
                    : zone == 1 ? (bits == 1 ? 1 : 255)
                    : zone == 2 ? static_cast<int>(rng() % 7 == 0)
                                : static_cast<int>(rng() & 0xFF);
      r.Set(x, y, bits == 1 ? (v != 0) : v);
    }
  // Bits after the last pixel of a row must not count.
  if (bits == 1 && w % 32 != 0)
    for (int32_t y = 0; y < h; ++y) {
      uint32_t last;
      std::memcpy(&last, r.Row(y) + (w / 32) * 4, 4);
      last |= (1u << (32 - w % 32)) - 1;
      std::memcpy(r.Row(y) + (w / 32) * 4, &last, 4);
    }
  return r;
}

struct Result {
  std::vector<uint8_t> bytes;
  uint64_t total = 0;
};

Result Reduce(int32_t kind, const Raster& src, std::vector<int32_t> bands, int32_t dstBand,
              int32_t dw, bool direct, bool vectors = true) {
  AllowDirectBlocks(direct);
  AllowByteVectors(vectors);
  CRasterResampler r;
  const int32_t dh = (src.height + kind - 1) / kind;
  Result out;
  if (!r.Setup(kind, src.width, src.height, src.bits, dw, dh, 8)) return out;
  r.ChooseWorkDepths();
  r.sumOutput = true;
  out.bytes = rastertest::Resample(r, src, dw, dh, nullptr, std::move(bands), dstBand);
  out.total = r.outputTotal;
  AllowDirectBlocks(true);
  AllowByteVectors(true);
  return out;
}

}  // namespace

TEST(ResamplerDirect, GivesTheBytesOfTheAccumulators) {
  struct Cut {
    std::vector<int32_t> bands;
    int32_t dstBand;
  };
  // Bands that hold whole blocks, blocks across bands, one-row bands and a
  // destination band that fills in the middle of a source band.
  const std::vector<Cut> cuts = {{{1000}, 1000}, {{5, 11, 3}, 2}, {{1}, 7}, {{16}, 3}};
  for (int32_t bits : {1, 8})
    for (int32_t kind : {2, 3, 4, 5, 6, 7, 8, 16, 32})
      for (int32_t w : {1, 31, 33, 97, 224, 451, 2053})
        for (int32_t h : {1, kind, 2 * kind + 1, 61})
          for (size_t c = 0; c < cuts.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "bits " << bits << " kind " << kind << " width " << w
                                            << " height " << h << " cut " << c);
            const Raster src = Page(w, h, bits, static_cast<uint32_t>(w * 131 + h + kind));
            const int32_t dw = (w + kind - 1) / kind;
            const Result a = Reduce(kind, src, cuts[c].bands, cuts[c].dstBand, dw, false);
            const Result b = Reduce(kind, src, cuts[c].bands, cuts[c].dstBand, dw, true);
            const Result words = Reduce(kind, src, cuts[c].bands, cuts[c].dstBand, dw, true, false);
            ASSERT_FALSE(a.bytes.empty());
            ASSERT_EQ(a.bytes, b.bytes);
            ASSERT_EQ(a.total, b.total);
            ASSERT_EQ(a.bytes, words.bytes);
            ASSERT_EQ(a.total, words.total);
          }
}

TEST(ResamplerDirect, OutputsPastThePixelsAndRowsOfAnyAlignment) {
  // A destination wider than the blocks of the source (its last outputs are
  // paper), and 1-bit rows with a spare word so that the band can start at a
  // row that is not word-aligned in memory.
  for (int32_t kind : {2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(kind);
    const Raster src = Page(300, 4 * kind, 1, 7u + kind, 1);
    const int32_t dw = (300 + kind - 1) / kind + 3;
    EXPECT_EQ(Reduce(kind, src, {kind, 3}, 5, dw, false).bytes,
              Reduce(kind, src, {kind, 3}, 5, dw, true).bytes);
    EXPECT_EQ(Reduce(kind, src, {kind, 3}, 5, dw, false).bytes,
              Reduce(kind, src, {kind, 3}, 5, dw, true, false).bytes);

    Raster shifted(300, 2 * kind, 1, 1);
    std::vector<uint8_t> store(shifted.data.size() + 1);
    const Raster base = Page(300, 2 * kind, 1, 11u + kind, 1);
    std::memcpy(store.data() + 1, base.data.data(), base.data.size());
    const int32_t dh = 2;
    auto run = [&](bool direct) {
      AllowDirectBlocks(direct);
      CRasterResampler r;
      EXPECT_TRUE(r.Setup(kind, 300, 2 * kind, 1, (300 + kind - 1) / kind, dh, 8));
      r.ChooseWorkDepths();
      std::vector<uint8_t> out(static_cast<size_t>((300 + kind - 1) / kind) * dh, 0xEE);
      rastertest::ResetForImage(r);
      RasterBand s{300, 2 * kind, 2 * kind, 1, base.rowBytes, store.data() + 1};
      RasterBand d{(300 + kind - 1) / kind, dh, dh, 8, (300 + kind - 1) / kind, out.data()};
      r.Run(s, d, nullptr);
      AllowDirectBlocks(true);
      return out;
    };
    EXPECT_EQ(run(false), run(true));
  }
}

TEST(ResamplerDirect, ReductionInPlaceReadsItsRowsBeforeWritingThem) {
  // The destination is the source band itself, as the page buffer reduces
  // 8-bit bands: the first output row lies over the rows it is made from.
  for (int32_t kind : {2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(kind);
    const int32_t w = 50, h = 3 * kind;
    const Raster base = Page(w, h, 8, 3u + kind);
    auto run = [&](bool direct) {
      AllowDirectBlocks(direct);
      Raster band = base;
      CRasterResampler r;
      EXPECT_TRUE(r.Setup(kind, w, h, 8, (w + kind - 1) / kind, 3, 8));
      r.ChooseWorkDepths();
      rastertest::ResetForImage(r);
      RasterBand s{w, h, h, 8, w, band.data.data()};
      RasterBand d{(w + kind - 1) / kind, 3, 3, 8, w, band.data.data()};
      r.Run(s, d, nullptr);
      AllowDirectBlocks(true);
      return band.data;
    };
    EXPECT_EQ(run(false), run(true));
  }
}
