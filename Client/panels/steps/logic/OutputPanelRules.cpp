/*
 * Reads, limits and stores the values of the output step panels without keeping state: each
 * function works directly on the CWorkflowStep it is given, or only on its arguments. The plain
 * output functions look up the unit in the step at every call, the offset functions are told it by
 * the caller, and the Glunz ones take the code that ShownUnit derives from the step. Offsets pass
 * through whole micrometres, where they are clamped before the final store. The settling functions
 * may write to the step while a panel is being filled.
 */
#include "Client/panels/steps/logic/OutputPanelRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/JobTicket/WorkflowStep.h"

namespace {

constexpr int32_t kMillimetreCode = 1;
constexpr int32_t kInchCode = 2;

}  // namespace

// ---- Plain output panel ----------------------------------------------------------------

namespace plainoutput {

namespace {
// Only code 2 gives inches; 0 (not set) and -1 (no single output step) fall to millimetres, so the
// length calls have a usable unit in every case.
CWorkflowStep::InchFlag FlagOf(int32_t unitCode) {
  return unitCode == kInchCode ? CWorkflowStep::InchFlag::kInches
                               : CWorkflowStep::InchFlag::kMillimetres;
}
}  // namespace

int32_t UnitCodeOfItem(int32_t itemTag) {
  return itemTag == kInchItem ? kInchCode : kMillimetreCode;
}

// Undoes UnitCodeOfItem for both menu items: item 1 stores 2 and comes back as 1, item 0 stores 1
// and comes back as 0.
int32_t ItemOfUnitCode(int32_t unitCode) {
  return unitCode == kInchCode ? kInchItem : kMillimetreItem;
}

int32_t UnitCodeOf(CWorkflowStep& step) {
  return step.GetOutputUnitsOrNone();
}

int StoreUnitItem(CWorkflowStep& step, int32_t itemTag) {
  return step.SetOutputUnitsInches(itemTag == kInchItem);
}

double ShownLength(CWorkflowStep& step, Length length) {
  // Asked of the step on each call, so lengths read after StoreUnitItem come back in the new unit.
  const CWorkflowStep::InchFlag unit = FlagOf(UnitCodeOf(step));
  switch (length) {
    case Length::kWidth:
      return step.GetOutputWidth(unit);
    case Length::kHeight:
      return step.GetOutputHeight(unit);
    case Length::kHorizontalGap:
      return step.GetOutputHGap(unit);
    // Leaves the switch for the return after it, which gives the function a value on every path.
    case Length::kVerticalGap:
      break;
  }
  return step.GetOutputVGap(unit);
}

int StoreTypedLength(CWorkflowStep& step, Length length, double typed) {
  // Must be the same unit ShownLength uses, since the typed number carries none: 10 means 10 mm
  // under code 1 but 254 mm under code 2.
  const CWorkflowStep::InchFlag unit = FlagOf(UnitCodeOf(step));
  switch (length) {
    case Length::kWidth:
      return step.SetOutputWidth(typed, unit);
    case Length::kHeight:
      return step.SetOutputHeight(typed, unit);
    case Length::kHorizontalGap:
      return step.SetOutputHGap(typed, unit);
    case Length::kVerticalGap:
      break;
  }
  return step.SetOutputVGap(typed, unit);
}

}  // namespace plainoutput

// ---- Hammerhead and M Series panels ------------------------------------------------------

namespace offsetoutput {

Ranges RangesOf(CWorkflowStep& step) {
  return {{step.GetMinHorizontalOffset(), step.GetMaxHorizontalOffset()},
          {step.GetMinVerticalOffset(), step.GetMaxVerticalOffset()}};
}

bool ShowsOffsets(const Ranges& ranges) {
  // One usable axis is enough: horizontal 0 to 0 with vertical 0 to 500 still shows the group.
  return !(ranges.horizontal.IsEmpty() && ranges.vertical.IsEmpty());
}

int32_t UnitCode(bool inches) {
  return inches ? kInchCode : kMillimetreCode;
}

int32_t Limited(int32_t micrometres, const Range& range) {
  // std::clamp is undefined when the low bound exceeds the high one, so the upper bound is raised
  // to at least low. With low 100 and high 50, every value becomes 100.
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
    // The first store leaves the conversion to the step; this second one applies the range to the
    // whole micrometres read back. If 3 typed inches read back as 76200 and the high limit is
    // 50000, then 50000 is stored and returned.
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
  // An empty first page counts as 0, so a positive last page is left alone. From "5" to "3"
  // becomes "5" to "5", while from "5" with an empty last page stays as it is.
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
  // std::atoi gives 0 for empty text, so with first page 5 an empty last page becomes "5" here,
  // whereas SettlePageRange leaves it empty.
  const bool lastBelowFirst = std::atoi(toText.c_str()) < first;
  if (lastBelowFirst) toText = std::to_string(first);
  // The last page is written when it was typed or had to be raised. Typing first page 7 over last
  // page 4 stores "7" as the last page, then "7" as the first.
  if (!firstTyped || lastBelowFirst) step.SetToPage(toText.c_str());
  if (firstTyped) step.SetFromPage(fromText.c_str());
  step.SetAllPages(0);
}

}  // namespace offsetoutput

// ---- Glunz panel -----------------------------------------------------------------------------

namespace glunz {

namespace {
bool IsMargin(Length length) {
  return length == Length::kTopMargin || length == Length::kLeftMargin;
}

// The result stays scaled to thousandths and serves only for comparison: 12.3456 gives 12346.
double Rounded(double value) {
  return std::round(value * std::pow(10.0, kDecimals));
}
}  // namespace

int32_t ShownUnit(CWorkflowStep& step) {
  // A code the unit menu does not offer (a stored byte outside 1 and 2)
  // shows inches as an unset one does.
  return step.GetOutputUnits() == kMillimetres ? kMillimetres : kInches;
}

Limited Limit(Length length, double typed, int32_t unit) {
  const double v = IsMargin(length) ? CWorkflowStep::LimitMargin(typed, unit)
                                    : CWorkflowStep::LimitMediaLength(typed, unit);
  // NaN is unequal even to itself, so a typed NaN is always reported as limited.
  return {v, v != typed};
}

double CurrentValue(CWorkflowStep& step, Length length, int32_t unit) {
  switch (length) {
    case Length::kMediaWidth:
      return step.GetMediaWidth(unit, false);
    case Length::kMediaLength:
      return step.GetMediaLength(unit, false);
    case Length::kTopMargin:
      return step.GetTopMargin(unit);
    case Length::kLeftMargin:
      break;
  }
  return step.GetLeftMargin(unit);
}

Edit EditLength(CWorkflowStep& step, Length length, double typed, int32_t unit) {
  Edit edit;
  // Typed 10.0004 against a stored 10.0001 gives 10000 on both sides, so nothing is written and
  // the stored value keeps its finer digits. NaN never compares equal and goes on to be stored.
  if (Rounded(typed) == Rounded(CurrentValue(step, length, unit))) return edit;
  // The setters hand the limited value back through this copy, while typed keeps the entry for the
  // comparison that decides the beep.
  double value = typed;
  switch (length) {
    case Length::kMediaWidth:
      step.SetMediaWidth(value, unit);
      break;
    case Length::kMediaLength:
      step.SetMediaLength(value, unit);
      break;
    case Length::kTopMargin:
      step.SetTopMargin(value, unit);
      break;
    case Length::kLeftMargin:
      step.SetLeftMargin(value, unit);
      break;
  }
  edit.stored = true;
  // NaN is stored as 0 and announced too.
  edit.beep = !(value == typed);
  edit.showStoredSize = !IsMargin(length);
  return edit;
}

int32_t PlacementPicture(bool centreWidth, bool centreLength) {
  // Has to be tested first, because with both boxes set the next test would also hold and give
  // 4002.
  if (centreWidth && centreLength) return 4001;
  if (centreWidth) return 4002;
  if (centreLength) return 4003;
  return 4000;
}

}  // namespace glunz
