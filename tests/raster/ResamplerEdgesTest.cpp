// Reductions of reduced copies: a copy's narrow last column and row weigh
// as the page pixels they stand for, in the resampler and in the scaling of
// pictures (the overview, thumbnails).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RasterTestSupport.h"
#include "foundation/Bitmap.h"
#include "raster/PictureScale.h"
#include "raster/RasterResampler.h"

using rastertest::Raster;

namespace {

int32_t Reduced(int32_t size, int32_t factor) {
  return (size + factor - 1) / factor;
}

}  // namespace

// Each block of `first` x `first` pixels of the page holds one value, so the
// page reduced by `first` holds the page's means exactly. Reduced again by
// `second`, with what the copy's columns and rows stand for, it is the page
// reduced by first x second at once: the block that holds the copy's narrow
// last column (one page column of eight for 4809 pixels) is the mean of the
// page pixels under it, not of the copy's pixels. Both block routes and any
// cut of the bands give it.
TEST(ResamplerEdges, ACopyReducedAgainIsThePageReducedAtOnce) {
  struct Case {
    int32_t width, height, first, second;
  } cases[] = {{4809, 49, 8, 2}, {4809, 41, 4, 2}, {75, 77, 2, 4},  {130, 66, 8, 4},
               {103, 52, 3, 3},  {61, 45, 2, 2},   {4800, 48, 8, 2}};
  for (const bool direct : {true, false}) {
    AllowDirectBlocks(direct);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " by " << c.first
                                      << " then " << c.second << (direct ? "" : ", accumulators"));
      Raster page(c.width, c.height, 8);
      for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
          page.Set(x, y, (x / c.first * 37 + y / c.first * 91 + 13) % 256);
      const int32_t w1 = Reduced(c.width, c.first), h1 = Reduced(c.height, c.first);
      const int32_t w2 = Reduced(w1, c.second), h2 = Reduced(h1, c.second);

      CRasterResampler first;
      ASSERT_TRUE(first.Setup(c.first, c.width, c.height, 8, w1, h1, 8));
      first.ChooseWorkDepths();
      Raster copy(w1, h1, 8);
      copy.data = rastertest::Resample(first, page, w1, h1, nullptr, {c.height}, h1);
      const RasterEdges edges = first.OutputEdges();
      EXPECT_EQ(edges, (RasterEdges{.column = c.first,
                                    .lastColumn = c.width - (w1 - 1) * c.first,
                                    .row = c.first,
                                    .lastRow = c.height - (h1 - 1) * c.first}));

      CRasterResampler second;
      ASSERT_TRUE(second.Setup(c.second, w1, h1, 8, w2, h2, 8));
      ASSERT_TRUE(second.SetSourceEdges(edges));
      second.ChooseWorkDepths();
      const std::vector<uint8_t> again =
          rastertest::Resample(second, copy, w2, h2, nullptr, {5, 2, 7}, 3);
      EXPECT_EQ(again, rastertest::ResampleWhole(c.first * c.second, page, w2, h2));
      // What the copy of the copy stands for is what the page's copy does.
      CRasterResampler once;
      ASSERT_TRUE(once.Setup(c.first * c.second, c.width, c.height, 8, w2, h2, 8));
      EXPECT_EQ(second.OutputEdges(), once.OutputEdges());
    }
  }
  AllowDirectBlocks(true);
}

// A copy of 602 x 202 pixels holds a page of 4809 x 1609 reduced by 8: its
// last column and row hold one page column and row. Blank with ink in them
// alone, scaled by two its last column is the page's nine columns there
// (255 x 8 / 9), not a half-inked column, and its corner the page's 81
// pixels; turned and mirrored with its weights it scales to the same picture
// turned and mirrored. Scaled to 200 columns (no whole ratio) the last
// column is 240 of the page's 1,708 weighed units, not 170.
TEST(ResamplerEdges, PicturesOfCopiesWeighTheirEdgesByThePage) {
  const int32_t w = 602, h = 202;
  CBitmap copy(CBitmap::kPacked);
  ASSERT_TRUE(copy.Allocate(w, h, 4));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      copy.Pixels()[int64_t{y} * w + x] = x == w - 1 || y == h - 1 ? 0 : 0x00FFFFFF;
  const PictureWeights weights = PictureWeights::OfReduction(4809, 1609, 8, w, h);
  ASSERT_EQ(weights.columns.size(), size_t{602});
  EXPECT_EQ(weights.columns.back(), 1);
  EXPECT_EQ(weights.rows.back(), 1);
  EXPECT_TRUE(PictureWeights::OfReduction(4809, 1609, 8, w + 1, h).columns.empty());

  auto grey = [](const CBitmap& b, int32_t x, int32_t y) {
    return static_cast<int>(b.Pixels()[int64_t{y} * b.Width() + x] & 0xFF);
  };
  CBitmap half(CBitmap::kPacked);
  ASSERT_TRUE(half.Allocate(w / 2, h / 2, 4));
  ASSERT_TRUE(ScalePicture(copy, half, weights));
  EXPECT_EQ(grey(half, 0, 0), 255);
  EXPECT_EQ(grey(half, w / 2 - 1, 0), 255 * 8 / 9);
  EXPECT_EQ(grey(half, 0, h / 2 - 1), 255 * 8 / 9);
  EXPECT_EQ(grey(half, w / 2 - 1, h / 2 - 1), 255 * 64 / 81);

  for (int32_t code = 1; code < 8; ++code) {
    SCOPED_TRACE(code);
    CBitmap turned(CBitmap::kPacked), expected(CBitmap::kPacked), scaled(CBitmap::kPacked);
    ASSERT_TRUE(turned.Assign(copy) && turned.Orient(code));
    PictureWeights turnedWeights = weights;
    turnedWeights.Orient(code);
    ASSERT_TRUE(expected.Assign(half) && expected.Orient(code));
    ASSERT_TRUE(scaled.Allocate(expected.Width(), expected.Height(), 4));
    ASSERT_TRUE(ScalePicture(turned, scaled, turnedWeights));
    EXPECT_EQ(std::vector<uint32_t>(scaled.Pixels(), scaled.Pixels() + scaled.PlaneBytes()),
              std::vector<uint32_t>(expected.Pixels(), expected.Pixels() + expected.PlaneBytes()));
  }

  CBitmap thumbnail(CBitmap::kPacked);
  ASSERT_TRUE(thumbnail.Allocate(200, 67, 4));
  ASSERT_TRUE(ScalePicture(copy, thumbnail, weights));
  EXPECT_EQ(grey(thumbnail, 199, 10), 255 * 1608 / 1708);
  // Unweighed, the copy's columns count alike.
  ASSERT_TRUE(ScalePicture(copy, thumbnail));
  EXPECT_EQ(grey(thumbnail, 199, 10), 255 * 201 / 301);
}
