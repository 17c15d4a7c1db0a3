/*
 * Converts lengths by way of pixels: PixelsPerUnit supplies the one factor that the other
 * functions multiply or divide by. Only UnitsToPixels rounds to whole pixels and can refuse a
 * result.
 */
#include "ui/logic/Units.h"

#include <cmath>
#include <cstdio>

namespace viewer {

namespace {

double UsableResolution(double resolution) {
  return resolution > 0.0 ? resolution : 72.0;  // false for NaN too
}

}  // namespace

double PixelsPerUnit(LengthUnit unit, double resolution) {
  const double r = UsableResolution(resolution);
  switch (unit) {
    case LengthUnit::kCentimetre:
      // The factors are 1/2.54, 1/25.4 and 1/72 of an inch, so at 72 dpi a centimetre is about
      // 28.35 pixels.
      return r * 0.39370078740157477;
    case LengthUnit::kPixel:
      return 1.0;
    case LengthUnit::kMillimetre:
      return r * 0.03937007874015748;
    case LengthUnit::kPoint:
      return r * 0.013888888888888888;
    case LengthUnit::kInch:
      break;
  }
  return r;
}

double ConvertToUnits(double value, LengthUnit from, LengthUnit to, double resolution) {
  // Skips the multiply and divide, which could alter the last digits.
  if (from == to) return value;
  return value * PixelsPerUnit(from, resolution) / PixelsPerUnit(to, resolution);
}

double PixelsToUnits(double pixels, LengthUnit unit, double resolution) {
  return pixels / PixelsPerUnit(unit, resolution);
}

std::optional<int32_t> UnitsToPixels(double value, LengthUnit unit, double resolution) {
  double pixels = value * PixelsPerUnit(unit, resolution);
  // An exact length (2.54 cm at 720 dpi) may land a rounding error below its
  // whole pixel; truncating that would lose the pixel.
  const double nearest = std::round(pixels);
  if (std::fabs(pixels - nearest) < 1e-6) pixels = nearest;
  pixels = std::trunc(pixels);
  // Negated so that NaN, which fails both comparisons, is refused too; converting such values to
  // int32_t would be undefined.
  if (!(pixels >= -2147483648.0 && pixels <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(pixels);
}

std::string FormatInUnits(int32_t pixels, LengthUnit unit, double resolution,
                          const std::string& unitName) {
  // Fits the longest finite double under %f, about 318 characters; the unit name is appended
  // outside the buffer.
  char text[400];
  if (unit == LengthUnit::kPixel)
    std::snprintf(text, sizeof text, "%d ", pixels);
  else
    std::snprintf(text, sizeof text, "%f ", PixelsToUnits(pixels, unit, resolution));
  return text + unitName;
}

}  // namespace viewer
