// The image information rows.

#include "app/ImageInformation.h"

#include "foundation/LocalNumbers.h"
#include "foundation/Translate.h"

namespace {

// A resolution of 0 or less reads as 72 dpi, as everywhere in the readouts.
constexpr double kDefaultResolution = 72;

// Null texts mean that the number is shown without a unit.
struct LengthUnitTexts {
  const char* unit;
  const char* area;
  double perInch;  // divisor = resolution x perInch; 0: pixels
};

// The factors are inches per unit: 1/2.54 for cm, 1/25.4 for mm and 1/72 for points. Multiplied by
// pixels per inch they give pixels per unit, which divides a pixel count.
LengthUnitTexts LengthUnitOf(int32_t code) {
  switch (code) {
    case 0:
      return {"inches", "inches^2", 1};
    case 1:
      return {"cm", "cm^2", 0.39370078740157477};
    case 2:
      return {"pixels", "pixels^2", 0};
    case 3:
      return {"mm", "mm^2", 0.03937007874015748};
    case 4:
      return {"points", "points^2", 0.013888888888888888};
    default:
      // An unknown code still computes in inches, but without a label; a factor of 0 here would
      // select the pixel path instead.
      return {nullptr, nullptr, 1};
  }
}

// The unit is translated but the number is not, as it arrives already formatted.
std::string WithUnit(const char* number, const char* unit) {
  std::string text = number;
  if (unit) text += std::string(" ") + TranslateText(unit);
  return text;
}

std::string RealShort(double value) {
  char text[kLocalNumberTextSize];
  FormatRealShort(text, value);
  return text;
}

std::string Real2(double value) {
  char text[kLocalNumberTextSize];
  FormatReal2(text, value);
  return text;
}

std::string Integer(int32_t value) {
  char text[kLocalNumberTextSize];
  FormatInteger(text, value);
  return text;
}

const char* InterleavingName(int32_t code) {
  switch (code) {
    case 1:
      return "None";
    case 2:
      return "Pixel";
    case 3:
      return "Band";
    case 4:
      return "Frame";
    default:
      return nullptr;
  }
}

}  // namespace

SImageInfo FormatImageInformation(const SImageFacts& facts) {
  static constexpr const char* kLabels[kImageInfoRows] = {
      "Device",     "X Resolution", "Y Resolution", "Image Width", "Image Height",
      "Image Area", "Raster Depth", "Interleaving", "Channels"};
  SImageInfo info;
  for (int32_t i = 0; i < kImageInfoRows; ++i) info.labels[i] = TranslateText(kLabels[i]);

  // Each axis falls back on its own, and the fallback also enters the size calculation below, so
  // no divisor becomes 0.
  const double xr = facts.xResolution > 0 ? facts.xResolution : kDefaultResolution;
  const double yr = facts.yResolution > 0 ? facts.yResolution : kDefaultResolution;

  const char* resolutionUnit = nullptr;
  // Resolutions are held per inch; the scale turns them into dots per cm or mm, so 300 dpi shows
  // as about 118.11 dpcm. Codes not listed keep the per-inch number without a unit.
  double resolutionScale = 1;
  switch (facts.resolutionUnit) {
    case 0:
      resolutionUnit = "dpi";
      break;
    case 1:
      resolutionUnit = "dpcm";
      resolutionScale = 0.39370078740157477;
      break;
    case 3:
      resolutionUnit = "dpmm";
      resolutionScale = 0.03937007874015748;
      break;
    default:
      break;
  }

  const LengthUnitTexts length = LengthUnitOf(facts.lengthUnit);
  // Exact comparison works because 0 is a literal from the table, not a computed result.
  const bool pixels = length.perInch == 0;
  const double xDivisor = pixels ? 1 : xr * length.perInch;
  const double yDivisor = pixels ? 1 : yr * length.perInch;
  // 720 pixels at 72 dpi in cm: the divisor is about 28.35, giving 25.4. For pixels the divisor is
  // 1 and the count stays as it is.
  const double width = facts.width / xDivisor;
  const double height = facts.height / yDivisor;

  info.values[0] = facts.device;
  info.values[1] = WithUnit(RealShort(xr * resolutionScale).c_str(), resolutionUnit);
  info.values[2] = WithUnit(RealShort(yr * resolutionScale).c_str(), resolutionUnit);
  // Pixel counts print as whole numbers, real lengths through the two-decimal formatter.
  info.values[3] = WithUnit((pixels ? Integer(facts.width) : Real2(width)).c_str(), length.unit);
  info.values[4] = WithUnit((pixels ? Integer(facts.height) : Real2(height)).c_str(), length.unit);
  // Multiplies the unrounded sides, so the area can differ slightly from the product of the two
  // lengths shown.
  info.values[5] = WithUnit(RealShort(width * height).c_str(), length.area);
  info.values[6] = WithUnit(Integer(facts.rasterDepth).c_str(), "bit");
  if (const char* name = InterleavingName(facts.interleaving)) info.values[7] = TranslateText(name);
  // A strip as tall as the image means that all rows lie in one strip; the note is appended, so it
  // must follow the interleaving name.
  if (facts.rowsPerStrip == facts.height) info.values[7] += " (Single Strip)";
  info.values[8] = Integer(facts.channels);
  return info;
}
