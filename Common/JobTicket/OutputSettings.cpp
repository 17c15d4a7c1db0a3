// The settings of output steps: the workflow's output options that they
// mirror for the server, the OKI values, the generic output editor's
// settings, the layout output with its margin recalculation, and the reset
// of an output step for its device family.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/Actions/WFAction.h"
#include "Common/Convert/Convert.h"
#include "Common/JobTicket/DeviceFamily.h"
#include "Common/JobTicket/JobOutputOptions.h"
#include "Common/JobTicket/MediaSize.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"

namespace {

// Unit codes handed to _conversionFactor, which gives micrometres per unit: stored lengths are
// divided by it to reach a unit, and inches are multiplied by it to reach micrometres.
constexpr int32_t kUnitMillimetre = 1;
constexpr int32_t kUnitInch = 2;
constexpr int32_t kUnitMicrometre = 7;
// In micrometres this limit is 9999.99 * 25400 = 253,999,746, which still fits an int32_t.
constexpr double kMostInches = 9999.99;

int32_t NotNegative(int32_t value) {
  return value < 0 ? 0 : value;
}

// A length in `unit` limited to [low, high] inches expressed in that unit.
double LimitedLength(double value, int32_t unit, double lowInches, double highInches) {
  // The limits are converted into the caller's unit rather than the value into inches. For
  // millimetres a bound of 9999.99 inches becomes 253,999.746.
  const double low = lowInches * _conversionFactor(kUnitInch) / _conversionFactor(unit);
  const double high = highInches * _conversionFactor(kUnitInch) / _conversionFactor(unit);
  // NaN needs its own case because its comparisons are all false, so std::clamp would hand it back
  // unchanged. Infinite input needs none, as it ends at one of the bounds.
  return std::isnan(value) ? 0.0 : std::clamp(value, low, high);
}

// The same as micrometres.
int32_t ClampedLength(double value, int32_t unit, double lowInches, double highInches) {
  // The limit is applied before the conversion, so the conversion to an integer only sees a
  // bounded number.
  return TypedMicrometres(LimitedLength(value, unit, lowInches, highInches), unit);
}

int32_t UnitOfFlag(CWorkflowStep::InchFlag inches) {
  return inches == CWorkflowStep::InchFlag::kInches ? kUnitInch : kUnitMillimetre;
}

}  // namespace

// Null when the step has no owner, so each caller tests the result and has its own answer for a
// step outside a workflow.
CJobOutputOptions* CWorkflowStep::WorkflowOptions() const {
  return owner_ ? owner_->OutputOptions() : nullptr;
}

// ---- Output options mirrored by the step ------------------------------------------------

int32_t CWorkflowStep::GetCollate(bool useStep) const {
  // With useStep false only the workflow's option counts. With it true, a RIP step answers from
  // its device defaults and an output step from its own byte, falling back to the workflow when
  // that byte is neither kOn nor kOff. Other types give 0.
  const CJobOutputOptions* options = WorkflowOptions();
  const int32_t workflowCollate = options ? NotNegative(options->collate) : 0;
  if (!useStep) return workflowCollate;
  if (GetType() == steptype::kVaroRip) {
    // Collate is slot 7 of the oki defaults, a slot GetOKIValue refuses to return. The match is
    // exact, so an empty text or "True" counts as off.
    const auto defaults = DeviceDefaults(true);
    return defaults && defaults->oki[7] == "true" ? 1 : 0;
  }
  if (GetType() != steptype::kOutput) return 0;
  const uint8_t own =
      CStepParams(const_cast<uint8_t*>(area_.data())).Get(COKIOutputParams::kCollate);
  if (own == CStepParams::kOn) return 1;
  if (own == CStepParams::kOff) return 0;
  return workflowCollate;
}

// Writes the choice in two places: the workflow's option, whatever the step's type, and the step's
// own byte if it is an output step. GetCollate prefers the byte, so updating only the option would
// leave an output step reporting its old setting.
int CWorkflowStep::SetCollate(bool on) {
  if (CJobOutputOptions* options = WorkflowOptions()) options->collate = on ? 1 : 0;
  if (GetType() == steptype::kOutput)
    CStepParams(area_).Set(COKIOutputParams::kCollate, on ? CStepParams::kOn : CStepParams::kOff);
  return 0;
}

// Reads the workflow's option alone. The byte that SetReversePageOrder keeps in the step is a copy
// and is not consulted here.
int32_t CWorkflowStep::GetReversePageOrder() const {
  const CJobOutputOptions* options = WorkflowOptions();
  return options ? NotNegative(options->reverseOrder) : 0;
}

// The workflow keeps the number as given while the step's byte holds only on or off: a value of 2
// is stored as 2 in the options and as kOn in the step.
int CWorkflowStep::SetReversePageOrder(int32_t value) {
  if (CJobOutputOptions* options = WorkflowOptions()) options->reverseOrder = value;
  if (GetType() == steptype::kOutput)
    CStepParams(area_).Set(CMSeriesOutputParams::kReversePageOrder,
                           value != 0 ? CStepParams::kOn : CStepParams::kOff);
  return 0;
}

// An output step with no choice of its own asks its parent, and the climb ends at a RIP step,
// which answers from its device defaults. A missing parent or another step type means false.
bool CWorkflowStep::GetMSeriesCollate() const {
  if (GetType() == steptype::kOutput) {
    const uint8_t own =
        CStepParams(const_cast<uint8_t*>(area_.data())).Get(CMSeriesOutputParams::kCollate);
    if (own == CStepParams::kOn) return true;
    if (own == CStepParams::kOff) return false;
    const CWorkflowStep* parent = GetParent();
    return parent && parent->GetMSeriesCollate();
  }
  if (GetType() != steptype::kVaroRip) return false;
  const auto defaults = DeviceDefaults();
  return defaults && defaults->collate.value_or("") == "true";
}

// Unlike SetCollate, this leaves the workflow's options alone and refuses a step that is not an
// output step.
int CWorkflowStep::SetMSeriesCollate(bool on) {
  if (GetType() != steptype::kOutput) return kWrongType;
  CStepParams(area_).Set(CMSeriesOutputParams::kCollate, on ? CStepParams::kOn : CStepParams::kOff);
  return 0;
}

// Without workflow options the answer is kNotSet rather than 0, so a caller can tell a missing
// setting from a stored one.
int32_t CWorkflowStep::GetAllPages() const {
  const CJobOutputOptions* options = WorkflowOptions();
  return options ? options->allPages : CJobOutputOptions::kNotSet;
}

int CWorkflowStep::SetAllPages(int32_t value) {
  if (CJobOutputOptions* options = WorkflowOptions()) options->allPages = value;
  return 0;
}

// The text is built from the workflow's number, not from the text in the step. The cast to a
// signed type undoes the one in SetFromPage: "-1" is kept as 4294967295 and comes back as "-1".
std::string CWorkflowStep::GetFromPageText() const {
  const CJobOutputOptions* options = WorkflowOptions();
  if (GetType() != steptype::kOutput || !options) return {};
  return std::to_string(static_cast<int32_t>(options->fromPage));
}

std::string CWorkflowStep::GetToPageText() const {
  const CJobOutputOptions* options = WorkflowOptions();
  if (GetType() != steptype::kOutput || !options) return {};
  return std::to_string(static_cast<int32_t>(options->toPage));
}

// The workflow gets the parsed number and the step the text as typed. Null is treated as empty
// text, and atoi turns text without a leading number into 0, while "3-5" gives 3.
int CWorkflowStep::SetFromPage(const char* text) {
  if (CJobOutputOptions* options = WorkflowOptions())
    options->fromPage = static_cast<uint32_t>(std::atoi(text ? text : ""));
  if (GetType() == steptype::kOutput)
    CStepParams(area_).Set(CMSeriesOutputParams::kFirstPage, text ? text : "");
  return 0;
}

int CWorkflowStep::SetToPage(const char* text) {
  if (CJobOutputOptions* options = WorkflowOptions())
    options->toPage = static_cast<uint32_t>(std::atoi(text ? text : ""));
  if (GetType() == steptype::kOutput)
    CStepParams(area_).Set(CMSeriesOutputParams::kLastPage, text ? text : "");
  return 0;
}

// Overwrites the step's page texts with the workflow's numbers in plain decimal form. Without
// workflow options both texts become empty.
void CWorkflowStep::StorePageTexts() {
  if (GetType() != steptype::kOutput) return;
  CStepParams view(area_);
  view.Set(CMSeriesOutputParams::kFirstPage, GetFromPageText().c_str());
  view.Set(CMSeriesOutputParams::kLastPage, GetToPageText().c_str());
}

uint32_t CWorkflowStep::GetCopies() const {
  const CJobOutputOptions* options = WorkflowOptions();
  return options ? options->copies : 0;
}

// The counter moves when the caller asks for it, even if the number of copies stays the same. It
// is a single byte and wraps: 255 + 1 is cast back to 0, so compare it for a difference, not for a
// larger value.
int CWorkflowStep::SetCopies(uint32_t copies, bool count) {
  if (count && GetType() == steptype::kOutput) {
    CStepParams view(area_);
    view.Set(CMSeriesOutputParams::kCopiesChangeCounter,
             static_cast<uint8_t>(view.Get(CMSeriesOutputParams::kCopiesChangeCounter) + 1));
  }
  if (CJobOutputOptions* options = WorkflowOptions()) options->copies = copies;
  return 0;
}

// Looks in the step's own text first, then up through the parents, and at a RIP step in the device
// defaults. An empty own text means not set, so an output step cannot override an inherited value
// with an empty one.
std::string CWorkflowStep::GetOKIValue(int n) const {
  // Indexed directly by n. Entries 0 and 2 are placeholders that keep the other positions aligned.
  static constexpr stepparams::Text kOwn[7] = {{0, 0},
                                               COKIOutputParams::kValue1,
                                               {0, 0},
                                               COKIOutputParams::kValue3,
                                               COKIOutputParams::kValue4,
                                               COKIOutputParams::kValue5,
                                               COKIOutputParams::kValue6};
  // Keeps the placeholder entries of kOwn from being read as fields, and n inside the table.
  if (n < 1 || n > 6 || n == 2) return {};
  if (GetType() == steptype::kOutput) {
    const std::string own = CStepParams(const_cast<uint8_t*>(area_.data())).Get(kOwn[n]);
    if (!own.empty()) return own;
    const CWorkflowStep* parent = GetParent();
    return parent ? parent->GetOKIValue(n) : std::string();
  }
  if (GetType() != steptype::kVaroRip) return {};
  const auto defaults = DeviceDefaults(true);
  return defaults ? defaults->oki[static_cast<size_t>(n)] : std::string();
}

// ---- The generic output editor ---------------------------------------------------------------

CWorkflowStep* CWorkflowStep::GenericOutputStep() {
  // Descends through RIP steps as long as each has exactly one sub-step. A RIP step with none or
  // with several gives no single answer, so the result is null. The pointer stays owned by the
  // step tree.
  CWorkflowStep* step = this;
  while (step->GetType() == steptype::kVaroRip && step->subSteps_.size() == 1)
    step = step->subSteps_.front().get();
  return step->GetType() == steptype::kOutput ? step : nullptr;
}

// The fallback stands for a missing output step, not for an unset field: a stored 0 is returned as
// 0.
int32_t CWorkflowStep::GetOutputSetting(const stepparams::Int32& field, int32_t fallback) {
  const CWorkflowStep* step = GenericOutputStep();
  return step ? CStepParams(const_cast<uint8_t*>(step->area_.data())).Get(field) : fallback;
}

// The byte is widened without a sign, giving 0 to 255. GetOutputUnitsOrNone reads the byte itself
// because it needs the signed value.
int32_t CWorkflowStep::GetOutputFlag(const stepparams::Byte& field, int32_t fallback) {
  const CWorkflowStep* step = GenericOutputStep();
  return step ? CStepParams(const_cast<uint8_t*>(step->area_.data())).Get(field) : fallback;
}

// The getters search downwards for an output step, but the setters do not: this must be called on
// the output step itself.
int CWorkflowStep::SetOutputSetting(const stepparams::Byte& field, uint8_t value) {
  if (GetType() != steptype::kOutput) return kWrongType;
  return CStepParams(area_).Set(field, value);
}

// The fields are told apart by their offset in the area. The two gaps go through their own setters
// in COutputStepParams instead of the plain Set, so a new caller should come through here rather
// than write a gap directly.
int CWorkflowStep::SetOutputLength(const stepparams::Int32& field, int32_t micrometres) {
  if (GetType() != steptype::kOutput) return kWrongType;
  COutputStepParams view(area_);
  if (field.offset == COutputStepParams::kHorizontalGap.offset)
    return view.SetHorizontalGap(micrometres);
  if (field.offset == COutputStepParams::kVerticalGap.offset)
    return view.SetVerticalGap(micrometres);
  return view.Set(field, micrometres);
}

int32_t CWorkflowStep::GetOutputUnitsOrNone() const {
  // GenericOutputStep is not const, hence the cast; the step found is only read.
  const CWorkflowStep* step = const_cast<CWorkflowStep*>(this)->GenericOutputStep();
  // -1 stands for no output step, but a stored byte of 255 also reads as -1, so the two cases look
  // the same to the caller.
  if (!step) return -1;
  // The code is a signed byte.
  return static_cast<int8_t>(
      CStepParams(const_cast<uint8_t*>(step->area_.data())).Get(COutputStepParams::kUnits));
}

// Only the low byte of the code is kept: -1 is stored as 255 and read back by GetOutputUnitsOrNone
// as -1.
int CWorkflowStep::SetOutputUnits(int32_t unit) {
  return SetOutputSetting(COutputStepParams::kUnits, static_cast<uint8_t>(unit));
}

int CWorkflowStep::SetOutputUnitsInches(bool inches) {
  return SetOutputUnits(inches ? kUnitInch : kUnitMillimetre);
}

// The result is 0 when there is no single output step, since the fallback of 0 is divided like a
// stored length.
double CWorkflowStep::GetOutputLengthIn(const stepparams::Int32& field, int32_t unit) {
  return GetOutputSetting(field, 0) / _conversionFactor(unit);
}

int CWorkflowStep::SetOutputLengthIn(const stepparams::Int32& field, double value, int32_t unit) {
  if (GetType() != steptype::kOutput) return kWrongType;
  return SetOutputLength(field, TypedMicrometres(value, unit));
}

// Width, height and the two gaps share one pattern of overloads: no argument returns the stored
// micrometres, an InchFlag picks inches or millimetres, and an int32_t is taken as a unit code.
int32_t CWorkflowStep::GetOutputWidth() {
  return GetOutputSetting(COutputStepParams::kWidth, 0);
}
double CWorkflowStep::GetOutputWidth(InchFlag inches) {
  return GetOutputLengthIn(COutputStepParams::kWidth, UnitOfFlag(inches));
}
double CWorkflowStep::GetOutputWidth(int32_t unit) {
  return GetOutputLengthIn(COutputStepParams::kWidth, unit);
}
int32_t CWorkflowStep::GetOutputHeight() {
  return GetOutputSetting(COutputStepParams::kHeight, 0);
}
double CWorkflowStep::GetOutputHeight(InchFlag inches) {
  return GetOutputLengthIn(COutputStepParams::kHeight, UnitOfFlag(inches));
}
double CWorkflowStep::GetOutputHeight(int32_t unit) {
  return GetOutputLengthIn(COutputStepParams::kHeight, unit);
}
int32_t CWorkflowStep::GetOutputHGap() {
  return GetOutputSetting(COutputStepParams::kHorizontalGap, 0);
}
double CWorkflowStep::GetOutputHGap(InchFlag inches) {
  return GetOutputLengthIn(COutputStepParams::kHorizontalGap, UnitOfFlag(inches));
}
double CWorkflowStep::GetOutputHGap(int32_t unit) {
  return GetOutputLengthIn(COutputStepParams::kHorizontalGap, unit);
}
int32_t CWorkflowStep::GetOutputVGap() {
  return GetOutputSetting(COutputStepParams::kVerticalGap, 0);
}
double CWorkflowStep::GetOutputVGap(InchFlag inches) {
  return GetOutputLengthIn(COutputStepParams::kVerticalGap, UnitOfFlag(inches));
}
double CWorkflowStep::GetOutputVGap(int32_t unit) {
  return GetOutputLengthIn(COutputStepParams::kVerticalGap, unit);
}

// In the setters a lone integer is already in micrometres and is stored without conversion, while
// a value with a flag or unit code goes through TypedMicrometres first. Mixing up the overloads
// changes the scale of the length.
int CWorkflowStep::SetOutputWidth(int32_t micrometres) {
  return SetOutputLength(COutputStepParams::kWidth, micrometres);
}
int CWorkflowStep::SetOutputWidth(double value, InchFlag inches) {
  return SetOutputLengthIn(COutputStepParams::kWidth, value, UnitOfFlag(inches));
}
int CWorkflowStep::SetOutputWidth(double value, int32_t unit) {
  return SetOutputLengthIn(COutputStepParams::kWidth, value, unit);
}
int CWorkflowStep::SetOutputHeight(int32_t micrometres) {
  return SetOutputLength(COutputStepParams::kHeight, micrometres);
}
int CWorkflowStep::SetOutputHeight(double value, InchFlag inches) {
  return SetOutputLengthIn(COutputStepParams::kHeight, value, UnitOfFlag(inches));
}
int CWorkflowStep::SetOutputHeight(double value, int32_t unit) {
  return SetOutputLengthIn(COutputStepParams::kHeight, value, unit);
}
int CWorkflowStep::SetOutputHGap(int32_t micrometres) {
  return SetOutputLength(COutputStepParams::kHorizontalGap, micrometres);
}
int CWorkflowStep::SetOutputHGap(double value, InchFlag inches) {
  return SetOutputLengthIn(COutputStepParams::kHorizontalGap, value, UnitOfFlag(inches));
}
int CWorkflowStep::SetOutputHGap(double value, int32_t unit) {
  return SetOutputLengthIn(COutputStepParams::kHorizontalGap, value, unit);
}
int CWorkflowStep::SetOutputVGap(int32_t micrometres) {
  return SetOutputLength(COutputStepParams::kVerticalGap, micrometres);
}
int CWorkflowStep::SetOutputVGap(double value, InchFlag inches) {
  return SetOutputLengthIn(COutputStepParams::kVerticalGap, value, UnitOfFlag(inches));
}
int CWorkflowStep::SetOutputVGap(double value, int32_t unit) {
  return SetOutputLengthIn(COutputStepParams::kVerticalGap, value, unit);
}

// ---- Layout output ---------------------------------------------------------------------------

params::ParsedFields CWorkflowStep::LayoutDefaults() const {
  // A RIP step's layout block comes from its own action, which is its RIP
  // action.
  if (GetType() != steptype::kVaroRip) return {};
  return DeviceDefaults().value_or(params::ParsedFields{});
}

// Zero means not set. An output step tries its own field and then its parent. A RIP step tries its
// first sub-step, unless noSubStep is true, and then its device defaults.
int32_t CWorkflowStep::GetMediaLengthMicrons(bool width, bool noSubStep) const {
  const stepparams::Int32& field =
      width ? CLayoutOutputParams::kMediaWidth : CLayoutOutputParams::kMediaLength;
  if (GetType() == steptype::kOutput) {
    const int32_t own = CStepParams(const_cast<uint8_t*>(area_.data())).Get(field);
    if (own != 0) return own;
    const CWorkflowStep* parent = GetParent();
    // Passes false whatever the caller asked for, so the parent also looks at its first sub-step,
    // which may be a sibling of this one.
    return parent ? parent->GetMediaLengthMicrons(width, false) : 0;
  }
  if (GetType() != steptype::kVaroRip) return 0;
  if (!noSubStep && !subSteps_.empty()) {
    // The sub-step's field is read straight from its area. Calling its getter instead would send
    // an unset length back up to this step and recurse without end.
    const int32_t sub =
        CStepParams(const_cast<uint8_t*>(subSteps_.front()->area_.data())).Get(field);
    if (sub != 0) return sub;
  }
  const params::ParsedFields d = LayoutDefaults();
  return width ? d.mediaWidth : d.mediaLength;
}

int32_t CWorkflowStep::GetMediaWidthMicrons(bool noSubStep) const {
  return GetMediaLengthMicrons(true, noSubStep);
}

// In this one-argument overload the bool is noSubStep. In the two-argument one the first bool
// selects the width, so dropping an argument there changes the meaning without a compile error.
int32_t CWorkflowStep::GetMediaLengthMicrons(bool noSubStep) const {
  return GetMediaLengthMicrons(false, noSubStep);
}

double CWorkflowStep::GetMediaWidth(int32_t unit, bool noSubStep) const {
  return GetMediaLengthMicrons(true, noSubStep) / _conversionFactor(unit);
}

double CWorkflowStep::GetMediaLength(int32_t unit, bool noSubStep) const {
  return GetMediaLengthMicrons(false, noSubStep) / _conversionFactor(unit);
}

// For callers that cannot take a negative code: both a missing output step and a negative stored
// code become 0.
int32_t CWorkflowStep::GetOutputUnits() const {
  const int32_t unit = GetOutputUnitsOrNone();
  return unit < 0 ? 0 : unit;
}

int32_t CWorkflowStep::GetMarginMicrons(Margin margin) const {
  // Indexed by the numeric value of Margin, so this order must match the enum. StoreMargin has the
  // same table, and the two must change together.
  static constexpr stepparams::Int32 kFields[4] = {
      CLayoutOutputParams::kTopMargin, CLayoutOutputParams::kBottomMargin,
      CLayoutOutputParams::kLeftMargin, CLayoutOutputParams::kRightMargin};
  const stepparams::Int32& field = kFields[static_cast<int>(margin)];
  if (GetType() == steptype::kOutput) {
    const CLayoutOutputParams view(const_cast<uint8_t*>(area_.data()));
    // A margin may be 0 or negative, so a test for zero, as used for the media lengths, would lose
    // a real setting. IsSet decides instead.
    if (view.IsSet(field)) return view.Get(field);
    const CWorkflowStep* parent = GetParent();
    return parent ? parent->GetMarginMicrons(margin) : 0;
  }
  if (GetType() != steptype::kVaroRip) return 0;
  const params::ParsedFields d = LayoutDefaults();
  switch (margin) {
    case Margin::kTop:
      return d.topMargin;
    case Margin::kBottom:
      return d.bottomMargin;
    case Margin::kLeft:
      return d.leftMargin;
    case Margin::kRight:
      return d.rightMargin;
  }
  return 0;
}

double CWorkflowStep::GetMargin(Margin margin, int32_t unit) const {
  return GetMarginMicrons(margin) / _conversionFactor(unit);
}

// Follows the same path as GetMSeriesCollate: the step's three-state byte, then the parents, then
// the RIP step's defaults, where only the exact text "true" means centred.
bool CWorkflowStep::IsCentred(bool width) const {
  const stepparams::Byte& field =
      width ? CLayoutOutputParams::kCentreOnMediaWidth : CLayoutOutputParams::kCentreOnMediaLength;
  if (GetType() == steptype::kOutput) {
    const uint8_t own = CStepParams(const_cast<uint8_t*>(area_.data())).Get(field);
    if (own == CStepParams::kOn) return true;
    if (own == CStepParams::kOff) return false;
    const CWorkflowStep* parent = GetParent();
    return parent && parent->IsCentred(width);
  }
  if (GetType() != steptype::kVaroRip) return false;
  const params::ParsedFields d = LayoutDefaults();
  return (width ? d.centreOnMediaWidth : d.centreOnMediaLength).value_or("") == "true";
}

// Searches in the order used for the media lengths, with empty text meaning not set. The first
// sub-step is again read directly, so that the search cannot bounce between parent and child.
std::string CWorkflowStep::GetMediaSizeName() const {
  const stepparams::Text& field = CLayoutOutputParams::kMediaSizeName;
  if (GetType() == steptype::kOutput) {
    const std::string own = CStepParams(const_cast<uint8_t*>(area_.data())).Get(field);
    if (!own.empty()) return own;
    const CWorkflowStep* parent = GetParent();
    return parent ? parent->GetMediaSizeName() : std::string();
  }
  if (GetType() != steptype::kVaroRip) return {};
  if (!subSteps_.empty()) {
    const std::string sub =
        CStepParams(const_cast<uint8_t*>(subSteps_.front()->area_.data())).Get(field);
    if (!sub.empty()) return sub;
  }
  return LayoutDefaults().mediaSizeName.value_or(std::string());
}

// Stores one margin and nothing more: no limit and no recalculation. RecalcMargins relies on this
// to write the top or left margin without starting itself again.
int CWorkflowStep::StoreMargin(Margin margin, int32_t micrometres) {
  static constexpr stepparams::Int32 kFields[4] = {
      CLayoutOutputParams::kTopMargin, CLayoutOutputParams::kBottomMargin,
      CLayoutOutputParams::kLeftMargin, CLayoutOutputParams::kRightMargin};
  if (GetType() != steptype::kOutput) return kWrongType;
  return CLayoutOutputParams(area_).Set(kFields[static_cast<int>(margin)], micrometres);
}

// Top and left are the leading margins: setting one recalculates its opposite. Bottom and right
// are just stored. If the axis is centred, the recalculation replaces the value just stored
// whenever the job's size is known.
int CWorkflowStep::SetMargin(Margin margin, double value, int32_t unit) {
  if (GetType() != steptype::kOutput) return kWrongType;
  StoreMargin(margin, ClampedLength(value, unit, -kMostInches, kMostInches));
  // The margin is already stored at this point, so an error from RecalcMargins, such as for a step
  // without a parent, does not mean that nothing changed.
  if (margin == Margin::kTop) return RecalcMargins(false);
  if (margin == Margin::kLeft) return RecalcMargins(true);
  return 0;
}

// A media length cannot be negative: -5 is limited to 0, which GetMediaLengthMicrons then treats
// as not set. The margins on the same axis depend on the length and are worked out again.
int CWorkflowStep::SetMediaLength(bool width, double value, int32_t unit) {
  if (GetType() != steptype::kOutput) return kWrongType;
  CLayoutOutputParams(area_).Set(
      width ? CLayoutOutputParams::kMediaWidth : CLayoutOutputParams::kMediaLength,
      ClampedLength(value, unit, 0, kMostInches));
  return RecalcMargins(width);
}

double CWorkflowStep::LimitMargin(double value, int32_t unit) {
  return LimitedLength(value, unit, -kMostInches, kMostInches);
}

double CWorkflowStep::LimitMediaLength(double value, int32_t unit) {
  return LimitedLength(value, unit, 0, kMostInches);
}

// The limited value is written back through the reference so that the caller can show what was
// stored. On a step of the wrong type it is left untouched.
int CWorkflowStep::SetLimitedMargin(Margin margin, double& value, int32_t unit) {
  if (GetType() != steptype::kOutput) return kWrongType;
  value = LimitMargin(value, unit);
  return SetMargin(margin, value, unit);
}

int CWorkflowStep::SetLimitedMedia(bool width, double& value, int32_t unit) {
  if (GetType() != steptype::kOutput) return kWrongType;
  value = LimitMediaLength(value, unit);
  return SetMediaLength(width, value, unit);
}

int CWorkflowStep::SetMediaSize(const std::string& name) {
  if (GetType() != steptype::kOutput) return kWrongType;
  // The name is kept even if the list does not know it. In that case the media lengths and margins
  // stay as they were.
  CLayoutOutputParams(area_).Set(CLayoutOutputParams::kMediaSizeName, name.c_str());
  static const CMediaSizeList sizes;
  CMediaSize size;
  // Find returns 0 on a match. Each of the two calls below also recalculates the margins of its
  // own axis.
  if (sizes.Find(name.c_str(), size) == 0) {
    SetMediaLength(true, size.GetWidth(kUnitMillimetre), kUnitMillimetre);
    SetMediaLength(false, size.GetHeight(kUnitMillimetre), kUnitMillimetre);
  }
  return 0;
}

int CWorkflowStep::SetCentred(bool width, bool on, bool useDefault) {
  if (GetType() != steptype::kOutput) return kWrongType;
  CStepParams(area_).SetThreeState(
      width ? CLayoutOutputParams::kCentreOnMediaWidth : CLayoutOutputParams::kCentreOnMediaLength,
      on, useDefault);
  // Going back to the default leaves the stored margins as they are; only an explicit on or off
  // recalculates them.
  if (useDefault) return 0;
  return RecalcMargins(width);
}

// Fits the job, the first file of the parent, onto the media along one axis. With 2550 pixels at
// 300 per inch the job is 215,900 micrometres. On media of 304,800, centring gives (304,800 -
// 215,900) / 2 = 44,450 on both sides; otherwise a left margin of 10,000 leaves 78,900 on the
// right. A job larger than the media gives negative margins.
int CWorkflowStep::RecalcMargins(bool width) {
  if (GetType() != steptype::kOutput) return kWrongType;
  CWorkflowStep* parent = GetParent();
  if (!parent) return kWrongType;
  const CFileObject* file = parent->GetFiles().GetAt(0);
  // Without a file there is no job size to work with. That counts as success and the margins stay.
  if (!file) return 0;
  const uint32_t pixels = width ? file->pageWidth : file->pageHeight;
  const uint32_t resolution = width ? file->horizontalResolution : file->verticalResolution;
  // A file without a resolution has no size: nothing changes.
  if (resolution == 0) return 0;
  // The cast keeps the fraction: in integers 2550 / 300 would be 8 inches instead of 8.5.
  const double job = static_cast<double>(pixels) / resolution * _conversionFactor(kUnitInch);
  const double media = GetMediaLengthMicrons(width, false);
  const bool centred = IsCentred(width);
  const Margin first = width ? Margin::kLeft : Margin::kTop;
  const Margin second = width ? Margin::kRight : Margin::kBottom;
  // GetMarginMicrons may return a margin inherited from the parent. It is stored below, so after a
  // recalculation the step has it as its own.
  const double firstMargin = centred ? (media - job) / 2 : GetMarginMicrons(first);
  const double secondMargin = centred ? (media - job) / 2 : media - firstMargin - job;
  // SetMargin must not be used for the first margin: for top and left it calls RecalcMargins,
  // which would recurse without end. It is fine for the second, since bottom and right are only
  // limited and stored.
  StoreMargin(first, TypedMicrometres(firstMargin, kUnitMicrometre));
  return SetMargin(second, secondMargin, kUnitMicrometre);
}

// ---- Reset
// ---------------------------------------------------------------------------------------

int CWorkflowStep::ResetOutputParams() {
  // A RIP step has nothing cleared itself; it passes the reset on to its sub-steps, at any depth.
  if (GetType() == steptype::kVaroRip) {
    for (auto& s : subSteps_) s->ResetOutputParams();
    return 0;
  }
  if (GetType() != steptype::kOutput) return 0;
  // The two fills leave bytes 128 to 131 as they were and need an area of at least 132 bytes. They
  // come before the getters below, which prefer the step's own values and would otherwise copy the
  // old ones back.
  std::fill(area_.begin(), area_.begin() + 128, 0);
  std::fill(area_.begin() + 132, area_.end(), 0);
  // The size and version words travel with every step.
  ResetHeaderWords();
  LoadDeviceParams();
  const int32_t family = GetDeviceFamily();
  CStepParams view(area_);
  // For an output step GetCollate takes the step's byte or else the workflow's option, and
  // SetCollate writes the result to both. A reset can therefore also change the workflow's option.
  auto collateAsOki = [&] { SetCollate(GetCollate(true) != 0); };
  // Copies the workflow's page order and page range into the step, and the parent's offsets.
  // Without a parent the offsets are explicitly marked as not set, since 0 would be a real offset.
  auto pagesAndOffsets = [&] {
    SetReversePageOrder(GetReversePageOrder());
    StorePageTexts();
    const CWorkflowStep* parent = GetParent();
    const int32_t h = parent ? parent->GetHorizontalOffset() : CRIPStepParams::kOffsetNotSet;
    const int32_t v = parent ? parent->GetVerticalOffset() : CRIPStepParams::kOffsetNotSet;
    SetHorizontalOffset(h);
    SetVerticalOffset(v);
  };
  switch (family) {
    case devicefamily::kOki:
      // Each call resolves the value through parent and device defaults and stores it as the
      // step's own. From then on a non-empty value hides later changes further up.
      view.Set(COKIOutputParams::kValue1, GetOKIValue(1).c_str());
      view.Set(COKIOutputParams::kValue3, GetOKIValue(3).c_str());
      view.Set(COKIOutputParams::kValue5, GetOKIValue(5).c_str());
      view.Set(COKIOutputParams::kValue4, GetOKIValue(4).c_str());
      view.Set(COKIOutputParams::kValue6, GetOKIValue(6).c_str());
      collateAsOki();
      break;
    case devicefamily::kMSeries:
    case devicefamily::kMSeriesLabel:
    case devicefamily::kMSeriesOther: {
      SetMSeriesCollate(GetMSeriesCollate());
      // Print quality is asked of the parent, not of this step, and becomes empty text when there
      // is no parent.
      const CWorkflowStep* parent = GetParent();
      const std::string quality =
          parent ? parent->GetRipText(RipText::kPrintQuality) : std::string();
      pagesAndOffsets();
      SetRipText(RipText::kPrintQuality, quality);
      break;
    }
    case devicefamily::kLayout:
      // The bytes are written directly instead of through SetCentred, so no margins are
      // recalculated during a reset.
      view.Set(CLayoutOutputParams::kCentreOnMediaWidth, 0);
      view.Set(CLayoutOutputParams::kCentreOnMediaLength, 0);
      break;
    case devicefamily::kAspen:
      pagesAndOffsets();
      collateAsOki();
      break;
    // Other families end up with just the header words, the four kept bytes and whatever
    // LoadDeviceParams put in.
    default:
      break;
  }
  return 0;
}
