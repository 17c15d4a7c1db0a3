// The draw reduction of a page: settable within its range, and a drawn
// preview reduced by it to ceil(width / factor) x ceil(height / factor)
// pixels, whole blocks keeping a uniform colour (short blocks at the right
// and bottom edges are divided by the whole block, as if the missing pixels
// were 0).

#include <gtest/gtest.h>

#include "foundation/Bitmap.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"

namespace {

TEST(DrawReduction, PreviewsShrinkToTheRoundedUpSize) {
  const struct {
    int32_t width, height, factor, reducedWidth, reducedHeight;
  } cases[] = {
      {10, 7, 3, 4, 3},   {9, 9, 3, 3, 3}, {1, 1, 4, 1, 1},
      {640, 1, 8, 80, 1}, {5, 6, 1, 5, 6}, {33, 17, 16, 3, 2},
  };
  for (const auto& c : cases) {
    CRIPPageBuffer page;
    ASSERT_TRUE(page.SetDrawReduction(c.factor));
    EXPECT_EQ(page.GetDrawReduction(), c.factor);
    CBitmap preview;
    ASSERT_TRUE(preview.Allocate(c.width, c.height, 4));
    preview.Fill({0x20, 0x80, 0xE0});
    const uint32_t colour = preview.Pixels()[0];
    ASSERT_TRUE(page.ReducePreview(&preview)) << c.width << "x" << c.height << "/" << c.factor;
    EXPECT_EQ(preview.Width(), c.reducedWidth) << c.width << "/" << c.factor;
    EXPECT_EQ(preview.Height(), c.reducedHeight) << c.height << "/" << c.factor;
    for (int32_t y = 0; y < c.height / c.factor; ++y)
      for (int32_t x = 0; x < c.width / c.factor; ++x)
        ASSERT_EQ(preview.Pixels()[y * preview.Width() + x] & 0xFFFFFF, colour & 0xFFFFFF)
            << c.factor << " at " << x << "," << y;
  }

  CRIPPageBuffer page;
  ASSERT_TRUE(page.SetDrawReduction(2));
  for (int32_t refused : {0, -4, CPageBuffer::kMaxDrawReduction + 1}) {
    EXPECT_FALSE(page.SetDrawReduction(refused)) << refused;
    EXPECT_EQ(page.GetDrawReduction(), 2);
  }
  EXPECT_TRUE(page.SetDrawReduction(1));
}

}  // namespace
