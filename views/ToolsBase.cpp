/*
 * Turns measurements in pixels and percentages into the numbers and unit names that the Show calls
 * display. Two measuring lines are remembered along with which of them is live, and RowsFor tells
 * which rows an update touches. Screen, colour and density readings are compared with the last
 * ones shown, and an unforced update that is hidden, inactive or unchanged stops there. Conversion
 * overwrites the readings passed in, so a caller must hand in unconverted ones each time.
 */
#include "views/ToolsBase.h"

#include <algorithm>
#include <cmath>

#include "foundation/Translate.h"
#include "views/NumberText.h"

namespace {

constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr double kInchesPerMillimetre = 0.03937007874015748;
constexpr double kInchesPerPoint = 0.013888888888888888;
// -180 / 3.14159: degrees, counter-clockwise on the screen.
constexpr double kDegreesOnScreen = -57.29582790879778;

std::string Translated(const char* text) {
  return *text ? TranslateText(text) : std::string();
}

int32_t CountNamed(const auto& readings) {
  return static_cast<int32_t>(std::count_if(readings.begin(), readings.end(),
                                            [](const auto& s) { return s.name != nullptr; }));
}

// Rounds halves away from zero.
float RoundTenths(float value) {
  return static_cast<float>(std::round(value * 10.0f) * 0.1);
}
float RoundBytes(float value) {
  return std::round(value * 2.55f);
}

double RulingFactor(int32_t unit) {
  switch (unit) {
    case 1:
      return kInchesPerCentimetre;
    case 3:
      return kInchesPerMillimetre;
    default:
      return 1.0;
  }
}

const char* RulingName(int32_t unit) {
  switch (unit) {
    case 0:
      return "lpi";
    case 1:
      return "lpcm";
    case 3:
      return "lpmm";
    default:
      return "";
  }
}

}  // namespace

// The scales are pixels per unit, so a pixel distance is divided by them: at 300 pixels per inch a
// centimetre is about 118.11 pixels. Pixels have a scale of 1 whatever the resolution, and an
// unknown unit is measured in inches without a name.
UnitScale ScaleOfUnit(int32_t unit, double xResolution, double yResolution) {
  switch (unit) {
    case 0:
      return {xResolution, yResolution, "in", "lpi"};
    case 1:
      return {xResolution * kInchesPerCentimetre, yResolution * kInchesPerCentimetre, "cm", "lpcm"};
    case 2:
      return {1.0, 1.0, "px", ""};
    case 3:
      return {xResolution * kInchesPerMillimetre, yResolution * kInchesPerMillimetre, "mm", "lpmm"};
    case 4:
      return {xResolution * kInchesPerPoint, yResolution * kInchesPerPoint, "pt", ""};
    default:
      return {xResolution, yResolution, "", ""};
  }
}

CToolsBase::CToolsBase() = default;
CToolsBase::~CToolsBase() = default;

// Stores the choice without showing anything again; SetLengthUnit is the call that also redisplays
// the remembered lines.
void CToolsBase::SetUnits(LengthUnit lengthUnit, int32_t rulingUnit, int32_t readoutMode) {
  lengthUnit_ = static_cast<int32_t>(lengthUnit);
  rulingUnit_ = rulingUnit;
  readoutMode_ = readoutMode;
}

void CToolsBase::SetResolution(double x, double y, double magnification) {
  // Zero or negative input falls back to a default, since the measuring and bar code scales divide
  // by these values.
  xResolution_ = x > 0 ? x : 72.0;
  yResolution_ = y > 0 ? y : 72.0;
  magnification_ = magnification > 0 ? magnification : 1.0;
}

MeasureRows CToolsBase::RowsFor(MeasureLineUpdate kind, bool ruling) const {
  const MeasureRows live{firstLive_, !firstLive_};
  switch (kind) {
    case MeasureLineUpdate::kReset:
    case MeasureLineUpdate::kBoth:
      return {true, true};
    case MeasureLineUpdate::kBegin:
      return firstLive_ ? MeasureRows{true, true} : live;
    case MeasureLineUpdate::kTrack:
      return live;
    case MeasureLineUpdate::kShowFirst:
      return ruling ? live : MeasureRows{true, false};
    case MeasureLineUpdate::kShowSecond:
      return ruling ? live : MeasureRows{false, true};
  }
  return {};
}

void CToolsBase::SetMeasureLine(const MeasureLine& line, RoamToolCode tool,
                                MeasureLineUpdate kind) {
  tool_ = tool;
  // The lines are stored before the visibility test below, so a hidden tool still holds the latest
  // line.
  switch (kind) {
    case MeasureLineUpdate::kBegin:
      // Starting a line while the second row is live replaces that line alone; with the first row
      // live it falls through to a full reset.
      if (!firstLive_) {
        if (secondLive_) secondLine_ = line;
        break;
      }
      [[fallthrough]];
    case MeasureLineUpdate::kReset:
      firstLive_ = true;
      secondLive_ = false;
      firstLine_ = secondLine_ = line;
      break;
    case MeasureLineUpdate::kTrack:
      if (firstLive_) firstLine_ = line;
      if (secondLive_) secondLine_ = line;
      break;
    case MeasureLineUpdate::kBoth:
      firstLine_ = secondLine_ = line;
      break;
    case MeasureLineUpdate::kShowFirst:
    case MeasureLineUpdate::kShowSecond:
      break;
  }
  if (kind == MeasureLineUpdate::kTrack && (!IsVisible() || !IsActive())) return;
  if (tool != RoamToolCode::kObjectLine && tool != RoamToolCode::kObjectRect &&
      tool != RoamToolCode::kScreenLine)
    return;

  const int32_t unit = tool == RoamToolCode::kScreenLine ? rulingUnit_ : lengthUnit_;
  const UnitScale scale = ScaleOfUnit(unit, xResolution_, yResolution_);
  // The first cast makes the subtraction run in double. At 300 pixels per inch, a line going 300
  // pixels right and 300 up has dx 1 and dy -1, which gives a length of about 1.4142 and an angle
  // of about 45.
  const double dx = (static_cast<double>(line.x2) - line.x1) / scale.x;
  const double dy = (static_cast<double>(line.y2) - line.y1) / scale.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // + 0.0 turns the -0 of a level line into 0.
  const double angle = std::atan2(dy, dx) * kDegreesOnScreen + 0.0;

  switch (tool) {
    case RoamToolCode::kObjectLine:
      ShowDistance(RealText(length, 4), RealText(angle, 4), Translated(scale.lengthName), kind,
                   unit);
      break;
    case RoamToolCode::kObjectRect:
      ShowSize(RealText(std::fabs(dx), 4), RealText(std::fabs(dy), 4), Translated(scale.lengthName),
               kind, unit);
      break;
    default:
      // The line is taken to span one period of the screen, so the ruling is its inverse: 0.01
      // inch gives 100 lines per inch. A line without length shows 0 instead of dividing by zero.
      ShowRuling(RealText(length > 0 ? 1.0 / length : 0.0, 2), RealText(angle, 2),
                 Translated(scale.rulingName), kind);
      break;
  }
}

void CToolsBase::SelectLiveRow(bool first) {
  if (first) {
    firstLive_ = true;
    secondLive_ = false;
    // The copy is needed because kBoth overwrites both stored lines with a blank one. The old
    // second line then comes back through kTrack as the first, and the second stays blank.
    const MeasureLine previous = secondLine_;
    SetMeasureLine({}, tool_, MeasureLineUpdate::kBoth);
    SetMeasureLine(previous, tool_, MeasureLineUpdate::kTrack);
  } else {
    firstLive_ = false;
    secondLive_ = true;
    SetMeasureLine(firstLine_, tool_, MeasureLineUpdate::kBoth);
  }
}

void CToolsBase::SetLengthUnit(int32_t unit) {
  lengthUnit_ = unit;
  const MeasureLine first = firstLine_;
  const MeasureLine second = secondLine_;
  // These two kinds show a line without storing it or changing which row is live.
  SetMeasureLine(first, tool_, MeasureLineUpdate::kShowFirst);
  SetMeasureLine(second, tool_, MeasureLineUpdate::kShowSecond);
}

template <class Slots, class Same>
bool CToolsBase::SameAsShown(const Slots& readings, const RememberedSlots& shown, int32_t count,
                             int32_t shownCount, Same same) const {
  if (count != shownCount) return false;
  // Just the leading slots are compared, which relies on the named readings standing at the front.
  for (int32_t i = 0; i < count; ++i) {
    const auto& slot = readings[static_cast<size_t>(i)];
    const RememberedSlot& old = shown[static_cast<size_t>(i)];
    if ((slot.name != nullptr) != old.named) return false;
    if (slot.name && old.name != slot.name) return false;
    if (!same(slot, old)) return false;
  }
  return true;
}

void CToolsBase::ShowScreenResults(ScreenReadings& readings, bool force) {
  const double factor = RulingFactor(rulingUnit_);
  // Converted before the comparison because the remembered values are in the shown unit; raw lpi
  // would look changed on each update in centimetres or millimetres.
  for (ScreenReading& slot : readings) slot.ruling = static_cast<float>(slot.ruling * factor);
  if (!force) {
    if (!IsVisible() || !IsActive()) return;
    const int32_t count = CountNamed(readings);
    const bool same = SameAsShown(readings, screenShown_, count, screenSlotsShown_,
                                  [](const ScreenReading& s, const RememberedSlot& old) {
                                    return s.ruling == old.first && s.angle == old.second;
                                  });
    if (same) return;
    screenSlotsShown_ = count;
  } else {
    screenSlotsShown_ = CountNamed(readings);
  }
  ShowScreenAnalysis(readings, Translated(RulingName(rulingUnit_)));
  for (size_t i = 0; i < readings.size(); ++i)
    screenShown_[i] = {readings[i].name != nullptr, readings[i].name ? readings[i].name : "",
                       readings[i].ruling, readings[i].angle};
}

void CToolsBase::ShowColorResult(ColorReading& values, bool force) {
  float* const channels[3] = {&values.red, &values.green, &values.blue};
  std::array<uint8_t, 3> swatch{};
  // The swatch is taken from the percentages before the readout mode rewrites them. The clamp
  // comes first since casting a float that does not fit a byte is undefined.
  for (size_t i = 0; i < 3; ++i)
    swatch[i] = static_cast<uint8_t>(std::clamp(RoundBytes(*channels[i]), 0.0f, 255.0f));
  std::string unit;
  if (readoutMode_ == kReadoutPercent) {
    for (float* v : channels) *v = RoundTenths(*v);
    unit = TranslateText("%");
  } else if (readoutMode_ == kReadoutByte) {
    for (float* v : channels) *v = RoundBytes(*v);
  }
  if (!force) {
    if (!IsVisible() || !IsActive()) return;
    if (values.red == colorShown_.red && values.green == colorShown_.green &&
        values.blue == colorShown_.blue)
      return;
  }
  ShowColor(values, swatch, unit, readoutMode_ == kReadoutByte);
  colorShown_ = values;
}

void CToolsBase::ShowDensityResult(DensityReadings& readings, bool force) {
  std::string unit;
  if (readoutMode_ == kReadoutPercent) {
    // Rounding before the comparison means that a drift too small to be seen, such as 41.23 to
    // 41.24, causes no redraw.
    for (DensityReading& slot : readings) slot.value = RoundTenths(slot.value);
    unit = TranslateText("%");
  } else if (readoutMode_ == kReadoutByte) {
    for (DensityReading& slot : readings) slot.value = RoundBytes(slot.value);
  }
  const int32_t count = CountNamed(readings);
  if (!force) {
    if (!IsVisible() || !IsActive()) return;
    const bool same = SameAsShown(
        readings, densityShown_, count, densitySlotsShown_,
        [](const DensityReading& s, const RememberedSlot& old) { return s.value == old.first; });
    if (same) return;
  }
  densitySlotsShown_ = count;
  ShowDensity(readings, unit, readoutMode_ == kReadoutByte);
  for (size_t i = 0; i < readings.size(); ++i)
    densityShown_[i] = {readings[i].name != nullptr, readings[i].name ? readings[i].name : "",
                        readings[i].value, 0};
}

CBarCodeReader& CToolsBase::GetBarCodeReader() {
  // At 300 pixels per inch and magnification 2 the reader works with 150. Its units are set on
  // each call, so it has to be fetched here again after a change of unit, resolution or
  // magnification.
  const double perInch = xResolution_ / magnification_;
  const UnitScale scale = ScaleOfUnit(lengthUnit_, perInch, perInch);
  reader_.SetUnits(*scale.lengthName ? TranslateText(scale.lengthName) : "", scale.x);
  return reader_;
}

void CToolsBase::ShowBarCodeResult(bool clear) {
  // Clearing goes through even when the tool is hidden or inactive, so old results do not linger
  // in the reader.
  if (clear)
    reader_.ClearResults();
  else if (!IsVisible() || !IsActive())
    return;
  ShowBarCodes(clear);
}
