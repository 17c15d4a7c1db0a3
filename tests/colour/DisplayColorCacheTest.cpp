#include <gtest/gtest.h>

#include <memory>

#include "colour/CIE.h"
#include "colour/ColorLibrary.h"
#include "colour/DisplayColorCache.h"
#include "foundation/Bitmap.h"
#include "tests/colour/ProfileFolder.h"

namespace {

class DisplayColorCacheTest : public ProfileFolderTest {
 protected:
  void SetUp() override {
    ProfileFolderTest::SetUp();
    if (!HaveSystemSRGB()) GTEST_SKIP() << "no sRGB profile";
    CopySRGB("sRGB.icc");
    cache_ = std::make_unique<CDisplayColorCache>();
  }

  // A packed tile of the given values, repeated to fill width x height.
  static void Tile(CBitmap& tile, int32_t width, int32_t height,
                   std::initializer_list<uint32_t> values) {
    ASSERT_TRUE(tile.Allocate(width, height, 4));
    const int64_t n = tile.PlaneBytes();
    for (int64_t p = 0; p < n; ++p) tile.Pixels()[p] = values.begin()[p % values.size()];
  }

  uint32_t Direct(double x, double y, double z, bool gamut) {
    CColorTransform transform;
    EXPECT_TRUE(transform.Setup("sRGB", 0, true));
    uint8_t out[4];
    transform.XYZToDisplay(x, y, z, out, gamut);
    return uint32_t{out[0]} << 16 | uint32_t{out[1]} << 8 | out[2];
  }

  std::unique_ptr<CDisplayColorCache> cache_;
};

}  // namespace

TEST_F(DisplayColorCacheTest, LabAndXYZValuesDecodeAndRunsConvertOnce) {
  ASSERT_TRUE(cache_->Setup(5, "sRGB", 0));
  CBitmap tile;
  Tile(tile, 256, 256, {0x00648080});
  ASSERT_TRUE(cache_->ConvertBitmap(tile, nullptr, false));
  EXPECT_EQ(cache_->GetCount(), 1);
  // L 100, a 0, b 0 is the D50 white.
  const uint32_t white = Direct(0.9642, 1.0, 0.8249, false);
  EXPECT_EQ(tile.Pixels()[0], white);
  EXPECT_EQ(tile.Pixels()[65535], white);

  ASSERT_TRUE(cache_->Setup(4, "sRGB", 0));
  EXPECT_EQ(cache_->GetCount(), 0);
  // XYZ bytes x 0.005; two values differing only in the top byte are two
  // entries with one result.
  Tile(tile, 4, 1, {0x0028501E, 0x7F28501E, 0x0028501E, 0x0028501E});
  ASSERT_TRUE(cache_->ConvertBitmap(tile, nullptr, false));
  EXPECT_EQ(cache_->GetCount(), 2);
  EXPECT_EQ(tile.Pixels()[0], Direct(0.2, 0.4, 0.15, false));
  EXPECT_EQ(tile.Pixels()[1], tile.Pixels()[0]);
  EXPECT_EQ(CDisplayColorCache::Hash(0x00ABCDEF), (0xAB << 8) ^ (0xCD << 4) ^ 0xEF);
}

TEST_F(DisplayColorCacheTest, FlushesWhenFull) {
  ASSERT_TRUE(cache_->Setup(4, "sRGB", 0));
  for (uint32_t v = 0; v < static_cast<uint32_t>(CDisplayColorCache::kMaxEntries); ++v)
    cache_->Convert(v << 8);  // keys differing in bits 8 to 24 and beyond
  EXPECT_EQ(cache_->GetCount(), CDisplayColorCache::kMaxEntries);
  const uint32_t first = cache_->Convert(0);  // still held
  EXPECT_EQ(cache_->GetCount(), CDisplayColorCache::kMaxEntries);
  EXPECT_EQ(cache_->Convert(0x12), cache_->Compute(0x12));
  EXPECT_EQ(cache_->GetCount(), 1);
  EXPECT_EQ(cache_->Convert(0), first);
  EXPECT_EQ(cache_->GetCount(), 2);
}

TEST_F(DisplayColorCacheTest, WarningColourAndGrey) {
  ASSERT_TRUE(cache_->Setup(4, "sRGB", 0));
  // A green beyond the display's gamut next to a grey inside it.
  const uint32_t green = 20 << 16 | 100 << 8 | 10;
  const uint32_t grey = 39 << 16 | 40 << 8 | 33;
  CBitmap tile;
  Tile(tile, 2, 1, {green, grey});
  ASSERT_TRUE(cache_->ConvertBitmap(tile, nullptr, false));
  EXPECT_EQ(tile.Pixels()[0], Direct(0.1, 0.5, 0.05, false));  // clipped, no warning
  EXPECT_EQ(cache_->GetCount(), 2);

  // The same options keep the entries; a warning colour empties them.
  Tile(tile, 2, 1, {green, grey});
  ASSERT_TRUE(cache_->ConvertBitmap(tile, nullptr, false));
  EXPECT_EQ(cache_->GetCount(), 2);
  NamedColor magenta;
  magenta.red = 1.0f;
  magenta.green = 0.0f;
  magenta.blue = 0.5f;
  ASSERT_TRUE(cache_->ConvertBitmap(tile, &magenta, false));
  EXPECT_EQ(cache_->GetCount(), 2);  // emptied, then the two values again
  Tile(tile, 2, 1, {green, grey});
  ASSERT_TRUE(cache_->ConvertBitmap(tile, &magenta, false));
  EXPECT_EQ(tile.Pixels()[0], 0x00FF0080u);
  const uint32_t inside = Direct(0.195, 0.2, 0.165, false);
  EXPECT_EQ(tile.Pixels()[1], inside);

  // Grey display turns colours grey but not the warning colour.
  Tile(tile, 2, 1, {green, grey});
  ASSERT_TRUE(cache_->ConvertBitmap(tile, &magenta, true));
  EXPECT_EQ(tile.Pixels()[0], 0x00FF0080u);
  const uint32_t r = inside >> 16, g = (inside >> 8) & 0xFF, b = inside & 0xFF;
  const uint32_t level = (r * 30 + g * 59 + b * 11) / 100;
  EXPECT_EQ(tile.Pixels()[1], level << 16 | level << 8 | level);

  // Another warning colour, or none, empties the cache again.
  NamedColor other;
  other.red = 0.0f;
  other.blue = 0.0f;
  Tile(tile, 1, 1, {green});
  ASSERT_TRUE(cache_->ConvertBitmap(tile, &other, true));
  EXPECT_EQ(cache_->GetCount(), 1);
  EXPECT_EQ(tile.Pixels()[0], 0x0000FF00u);
}

TEST_F(DisplayColorCacheTest, FailedConversionStopsTheTile) {
  // Without a usable profile every conversion fails.
  EXPECT_FALSE(cache_->Setup(5, "No such display", 0));
  CBitmap tile;
  Tile(tile, 3, 1, {0x00648080, 0x00320000, 0x00648080});
  EXPECT_FALSE(cache_->ConvertBitmap(tile, nullptr, false));
  EXPECT_EQ(tile.Pixels()[0], 0x00648080u);
  EXPECT_EQ(tile.Pixels()[1], 0x00320000u);
  EXPECT_EQ(cache_->Convert(0x00648080), CDisplayColorCache::kFailed);
}
