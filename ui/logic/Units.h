#pragma once
// Lengths in the five units the crop fields offer, converted through pixels
// at a page's resolution, and a pixel length formatted in one of them. A
// resolution that is not above zero (or not a number) counts as 72 dots per
// inch, so that no conversion divides by zero.

#include <cstdint>
#include <optional>
#include <string>

namespace viewer {

// The unit codes stored in the operation record and in the inputs' settings.
enum class LengthUnit : int32_t {
  kInch = 0,
  kCentimetre = 1,
  kPixel = 2,
  kMillimetre = 3,
  kPoint = 4,
};

// Pixels in one unit at `resolution` dots per inch; a code outside the five
// counts as inches.
double PixelsPerUnit(LengthUnit unit, double resolution);

// The value in `from` expressed in `to` (unchanged when they are the same).
double ConvertToUnits(double value, LengthUnit from, LengthUnit to, double resolution);
double PixelsToUnits(double pixels, LengthUnit unit, double resolution);
// The value as whole pixels, truncated toward zero (a product within a
// millionth of a pixel of a whole one counts as that one); none when the pixels
// lie outside the signed 32-bit range or the value is not a number.
std::optional<int32_t> UnitsToPixels(double value, LengthUnit unit, double resolution);

// "144 px" for pixels, else six decimals and the name ("2.000000 in").
std::string FormatInUnits(int32_t pixels, LengthUnit unit, double resolution,
                          const std::string& unitName);

}  // namespace viewer
