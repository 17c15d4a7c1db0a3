// Lengths between pixels and the five units, and their formatting.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/logic/Units.h"

namespace {

using viewer::LengthUnit;

TEST(LengthUnits, ConvertAndFormat) {
  struct Case {
    double value;
    LengthUnit from, to;
    double resolution;
    double expected;
  } cases[] = {
      {720, LengthUnit::kPixel, LengthUnit::kMillimetre, 720, 25.4},
      {720, LengthUnit::kPixel, LengthUnit::kCentimetre, 720, 2.54},
      {144, LengthUnit::kPixel, LengthUnit::kPoint, 72, 144},
      {1, LengthUnit::kInch, LengthUnit::kPixel, 300, 300},
      {2.54, LengthUnit::kCentimetre, LengthUnit::kInch, 600, 1},
      {5, LengthUnit::kPixel, LengthUnit::kPixel, 0, 5},     // same unit: unchanged
      {72, LengthUnit::kPixel, LengthUnit::kInch, 0, 1},     // no resolution: 72 dpi
      {72, LengthUnit::kPixel, LengthUnit::kInch, -300, 1},  // a negative one too
      {72, LengthUnit::kPixel, LengthUnit::kInch, NAN, 1},   // and none at all
      {72, LengthUnit::kPixel, LengthUnit(9), 72, 1},        // unknown code: inches
  };
  // The results are floating point, so they are compared within 1e-9 rather than exactly.
  for (const Case& c : cases)
    EXPECT_NEAR(viewer::ConvertToUnits(c.value, c.from, c.to, c.resolution), c.expected, 1e-9)
        << c.value << " at " << c.resolution;

  EXPECT_NEAR(viewer::PixelsToUnits(720, LengthUnit::kMillimetre, 720), 25.4, 1e-9);
  // A resolution of 0 falls back to 72 here too: 720 / 72 = 10 inches, which is 254 mm.
  EXPECT_NEAR(viewer::PixelsToUnits(720, LengthUnit::kMillimetre, 0), 254.0, 1e-9);
}

TEST(LengthUnits, UnitsToPixelsTruncatesAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(viewer::UnitsToPixels(25.4, LengthUnit::kMillimetre, 720), 720);
  // The division can land just under 720, and plain truncation would then lose a pixel. The
  // allowance for this must stay small, since 1.99 still has to give 1.
  EXPECT_EQ(viewer::UnitsToPixels(2.54, LengthUnit::kCentimetre, 720), 720);  // 719.99999...
  EXPECT_EQ(viewer::UnitsToPixels(1.99, LengthUnit::kPixel, 72), 1);
  EXPECT_EQ(viewer::UnitsToPixels(-1.99, LengthUnit::kPixel, 72), -1);  // toward zero
  // Both ends of the signed 32-bit range are valid results; one step above the upper end is
  // refused instead of wrapped.
  EXPECT_EQ(viewer::UnitsToPixels(2147483647.0, LengthUnit::kPixel, 72), 2147483647);
  EXPECT_EQ(viewer::UnitsToPixels(-2147483648.0, LengthUnit::kPixel, 72), -2147483648LL);
  EXPECT_FALSE(viewer::UnitsToPixels(2147483648.0, LengthUnit::kPixel, 72));
  EXPECT_FALSE(viewer::UnitsToPixels(1e30, LengthUnit::kInch, 300));
  EXPECT_FALSE(viewer::UnitsToPixels(-1e30, LengthUnit::kMillimetre, 300));
  // NaN fails every ordered comparison, so a range check has to be written so that NaN ends up
  // refused.
  EXPECT_FALSE(viewer::UnitsToPixels(NAN, LengthUnit::kPixel, 72));
  EXPECT_FALSE(viewer::UnitsToPixels(INFINITY, LengthUnit::kPoint, 72));
}

TEST(LengthUnits, FormatInUnits) {
  EXPECT_EQ(viewer::FormatInUnits(144, LengthUnit::kPoint, 72, "pt"), "144.000000 pt");
  EXPECT_EQ(viewer::FormatInUnits(144, LengthUnit::kPixel, 72, "px"), "144 px");
  // Pixels print as whole numbers and other units with six decimals: 150 / 300 gives 0.500000.
  EXPECT_EQ(viewer::FormatInUnits(150, LengthUnit::kInch, 300, "in"), "0.500000 in");
  EXPECT_EQ(viewer::FormatInUnits(-7, LengthUnit::kPixel, 0, "px"), "-7 px");
  EXPECT_EQ(viewer::FormatInUnits(72, LengthUnit::kCentimetre, 0, "cm"), "2.540000 cm");
}

}  // namespace
