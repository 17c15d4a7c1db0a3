#include "Client/panels/steps/logic/OutputPanelRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/Convert/Convert.h"
#include "Common/JobTicket/WorkflowStep.h"

namespace {

constexpr int32_t kMillimetreCode = 1;
constexpr int32_t kInchCode = 2;

// Whole micrometres of a value in a unit, truncated, within 32 bits.
int32_t Micrometres(double value, int32_t unitCode) {
  const double m = std::trunc(value * _conversionFactor(unitCode));
  if (std::isnan(m)) return 0;
  return static_cast<int32_t>(std::clamp(m, -2147483647.0, 2147483647.0));
}

}  // namespace

// ---- Plain output panel ----------------------------------------------------------------

namespace plainoutput {

namespace {
const stepparams::Int32& FieldOf(Length length) {
  switch (length) {
    case Length::kWidth:
      return COutputStepParams::kWidth;
    case Length::kHeight:
      return COutputStepParams::kHeight;
    case Length::kHorizontalGap:
      return COutputStepParams::kHorizontalGap;
    case Length::kVerticalGap:
      break;
  }
  return COutputStepParams::kVerticalGap;
}

int32_t ShownCode(int32_t unitCode) {
  return unitCode == kInchCode ? kInchCode : kMillimetreCode;
}
}  // namespace

int32_t UnitCodeOfItem(int32_t itemTag) {
  return itemTag == kInchItem ? kInchCode : kMillimetreCode;
}

int32_t ItemOfUnitCode(int32_t unitCode) {
  return unitCode == kInchCode ? kInchItem : kMillimetreItem;
}

int32_t TypedMicrometres(double typed, int32_t unitCode) {
  return Micrometres(typed, ShownCode(unitCode));
}

int32_t UnitCodeOf(CWorkflowStep& step) {
  return step.GetOutputFlag(COutputStepParams::kUnits, 0);
}

double ShownLength(CWorkflowStep& step, Length length) {
  return step.GetOutputSetting(FieldOf(length), 0) / _conversionFactor(ShownCode(UnitCodeOf(step)));
}

int StoreTypedLength(CWorkflowStep& step, Length length, double typed) {
  return step.SetOutputLength(FieldOf(length), TypedMicrometres(typed, UnitCodeOf(step)));
}

}  // namespace plainoutput

// ---- Hammerhead and M Series panels ------------------------------------------------------

namespace offsetoutput {

Ranges RangesOf(CWorkflowStep& step) {
  return {{step.GetMinHorizontalOffset(), step.GetMaxHorizontalOffset()},
          {step.GetMinVerticalOffset(), step.GetMaxVerticalOffset()}};
}

bool ShowsOffsets(const Ranges& ranges) {
  return !(ranges.horizontal.IsEmpty() && ranges.vertical.IsEmpty());
}

int32_t UnitCode(bool inches) {
  return inches ? kInchCode : kMillimetreCode;
}

int32_t Limited(int32_t micrometres, const Range& range) {
  return std::clamp(micrometres, range.low, std::max(range.low, range.high));
}

double ShownOffset(CWorkflowStep& step, Axis axis, bool inches) {
  return axis == Axis::kHorizontal ? step.GetHorizontalOffsetIn(UnitCode(inches))
                                   : step.GetVerticalOffsetIn(UnitCode(inches));
}

int32_t StoreStepperOffset(CWorkflowStep& step, Axis axis, int32_t micrometres) {
  const Ranges ranges = RangesOf(step);
  if (axis == Axis::kHorizontal) {
    const int32_t v = Limited(micrometres, ranges.horizontal);
    step.SetHorizontalOffset(v);
    return v;
  }
  const int32_t v = Limited(micrometres, ranges.vertical);
  step.SetVerticalOffset(v);
  return v;
}

int32_t StoreTypedOffset(CWorkflowStep& step, Axis axis, double typed, bool inches) {
  if (axis == Axis::kHorizontal) {
    step.SetHorizontalOffsetIn(typed, UnitCode(inches));
    return StoreStepperOffset(step, axis, step.GetHorizontalOffset());
  }
  step.SetVerticalOffsetIn(typed, UnitCode(inches));
  return StoreStepperOffset(step, axis, step.GetVerticalOffset());
}

bool SettleCopies(CWorkflowStep& step) {
  if (step.GetCopies() >= 1) return false;
  step.SetCopies(1, false);
  return true;
}

PageRange SettlePageRange(CWorkflowStep& step) {
  PageRange range;
  range.from = step.GetFromPageText();
  range.to = step.GetToPageText();
  const int first = range.from.empty() ? 0 : std::atoi(range.from.c_str());
  if (!range.to.empty() && std::atoi(range.to.c_str()) < first) {
    range.to = std::to_string(first);
    step.SetToPage(range.to.c_str());
    range.modified = true;
  }
  return range;
}

void StoreTypedPages(CWorkflowStep& step, bool firstTyped, const std::string& fromText,
                     std::string& toText) {
  const int first = std::atoi(fromText.c_str());
  const bool lastBelowFirst = std::atoi(toText.c_str()) < first;
  if (lastBelowFirst) toText = std::to_string(first);
  if (!firstTyped || lastBelowFirst) step.SetToPage(toText.c_str());
  if (firstTyped) step.SetFromPage(fromText.c_str());
  step.SetAllPages(0);
}

}  // namespace offsetoutput

// ---- Glunz panel -----------------------------------------------------------------------------

namespace glunz {

namespace {
constexpr double kMostInches = 9999.99;

bool IsMargin(Length length) {
  return length == Length::kTopMargin || length == Length::kLeftMargin;
}

int32_t StoredMicrometres(CWorkflowStep& step, Length length) {
  switch (length) {
    case Length::kMediaWidth:
      return step.GetMediaWidthMicrons(false);
    case Length::kMediaLength:
      return step.GetMediaLengthMicrons(false);
    case Length::kTopMargin:
      return step.GetMarginMicrons(CWorkflowStep::Margin::kTop);
    case Length::kLeftMargin:
      break;
  }
  return step.GetMarginMicrons(CWorkflowStep::Margin::kLeft);
}

double Rounded(double value) {
  return std::round(value * std::pow(10.0, kDecimals));
}
}  // namespace

int32_t ShownUnit(CWorkflowStep& step) {
  const int32_t code = step.GetOutputFlag(COutputStepParams::kUnits, 0);
  return code == kMillimetres ? kMillimetres : kInches;
}

Limited Limit(Length length, double typed, int32_t unit) {
  const double scale = _conversionFactor(kInches) / _conversionFactor(unit);
  const double high = kMostInches * scale;
  const double low = IsMargin(length) ? -high : 0.0;
  if (std::isnan(typed)) return {0.0, true};
  const double v = std::clamp(typed, low, high);
  return {v, v != typed};
}

double CurrentValue(CWorkflowStep& step, Length length, int32_t unit) {
  return StoredMicrometres(step, length) / _conversionFactor(unit);
}

Edit EditLength(CWorkflowStep& step, Length length, double typed, int32_t unit) {
  Edit edit;
  if (Rounded(typed) == Rounded(CurrentValue(step, length, unit))) return edit;
  const Limited limited = Limit(length, typed, unit);
  switch (length) {
    case Length::kMediaWidth:
      step.SetMediaLength(true, limited.value, unit);
      break;
    case Length::kMediaLength:
      step.SetMediaLength(false, limited.value, unit);
      break;
    case Length::kTopMargin:
      step.SetMargin(CWorkflowStep::Margin::kTop, limited.value, unit);
      break;
    case Length::kLeftMargin:
      step.SetMargin(CWorkflowStep::Margin::kLeft, limited.value, unit);
      break;
  }
  edit.stored = true;
  edit.beep = limited.limited;
  edit.selectTypedSize = !IsMargin(length);
  return edit;
}

int32_t PlacementPicture(bool centreWidth, bool centreLength) {
  if (centreWidth && centreLength) return 4001;
  if (centreWidth) return 4002;
  if (centreLength) return 4003;
  return 4000;
}

}  // namespace glunz
