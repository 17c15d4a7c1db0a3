// The settings of RIP and direct-output steps: each is the step's own
// value when set, else the value of its page setup in the RIP action's
// parameter list, else empty or a built-in default.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/Actions/WFAction.h"
#include "Common/Convert/Convert.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/DeviceFamily.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"

namespace {

// Gate for the settings below. Getters answer an empty or false value for a step of another kind
// and setters answer kWrongType, because the byte positions in CRIPStepParams only describe these
// two kinds. Output steps are handled before this test wherever they share a setting with their
// parent.
bool IsRipKind(uint16_t type) {
  return type == steptype::kVaroRip || type == steptype::kDirectOutput;
}

// Pairs the two sources of a text setting: the field in the step's own bytes, and the index into
// ParsedFields::pageSetup that answers while that field is empty.
struct RipTextField {
  stepparams::Text own;
  int position;  // of the page-setup block; 0: the M-Series print quality
};

// The one table for text settings, so the getter, the setter and RipTextFieldOf cannot disagree on
// where a setting lives. A new setting needs its enumerator, its own field and its page-setup
// index here.
RipTextField FieldOf(CWorkflowStep::RipText setting) {
  using T = CWorkflowStep::RipText;
  switch (setting) {
    case T::kSeparations:
      return {CRIPStepParams::kSeparations, 1};
    case T::kTrapping:
      return {CRIPStepParams::kTrappingSet, 3};
    case T::kColorManagement:
      return {CRIPStepParams::kColorManagement, 2};
    case T::kCalibrationSet:
      return {CRIPStepParams::kCalibrationSet, 4};
    case T::kToneCurve:
      return {CRIPStepParams::kToneCurve, 17};
    case T::kPageFeature:
      return {CRIPStepParams::kPageFeature, 14};
    case T::kRotation:
      return {CRIPStepParams::kRotation, 12};
    case T::kImposition:
      return {CRIPStepParams::kImposition, 5};
    case T::kIntendedPress:
      return {CRIPStepParams::kIntendedPress, 18};
    case T::kActualPress:
      return {CRIPStepParams::kActualPress, 19};
    case T::kPrintQuality:
      return {CRIPStepParams::kPrintQuality, 0};
  }
  // Reached only by a value that matches no enumerator; without it such a call would run off the
  // end of a function that must return a value.
  return {CRIPStepParams::kSeparations, 1};
}

// The switch counterpart of RipTextField. The own byte has three states, on, off or neither, and
// the page-setup text at `position` is consulted only for neither.
struct RipSwitchField {
  stepparams::Byte own;
  int position;
};

RipSwitchField FieldOf(CWorkflowStep::RipSwitch setting) {
  using S = CWorkflowStep::RipSwitch;
  switch (setting) {
    case S::kNegative:
      return {CRIPStepParams::kNegative, 9};
    case S::kMirrorPrint:
      return {CRIPStepParams::kMirrorPrint, 16};
    case S::kFontError:
      return {CRIPStepParams::kStopOnFontError, 20};
    case S::kFontEmulation:
      return {CRIPStepParams::kFontEmulation, 21};
  }
  return {CRIPStepParams::kNegative, 9};
}

// The print quality the first M Series output step below `step` keeps of
// its own; empty when none keeps one. A sub-step's bytes are read only while
// it holds the M Series layout (its recorded family), so that a step not yet
// reset for a new page setup is never read as one.
std::string OutputStepPrintQuality(const CWorkflowStep& step) {
  // Sub-steps are tried in order and the first one with a non-empty quality wins. An output step
  // with an empty quality does not end the search.
  for (const auto& sub : step.GetSubSteps()) {
    if (sub->GetType() != steptype::kOutput) continue;
    const int32_t family = sub->GetStoredDeviceFamily();
    if (family != devicefamily::kMSeries && family != devicefamily::kMSeriesLabel &&
        family != devicefamily::kMSeriesOther)
      continue;
    std::string own = CStepParams(const_cast<uint8_t*>(sub->Area().data()))
                          .Get(CMSeriesOutputParams::kPrintQuality);
    if (!own.empty()) return own;
  }
  return {};
}

// Thousandths as "%.3f".
std::string Thousandths(int32_t value) {
  // Dividing by 1000.0 rather than 1000 keeps the fraction: 98500 becomes 98.5 and prints as
  // "98.500".
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value / 1000.0);
  return text;
}

}  // namespace

// ---- Parameter lists ----------------------------------------------------------------

CActionParamList* CWorkflowStep::GetRIPParams() const {
  // The list belongs to the RIP action, so the pointer is not the caller's to free. Callers here
  // take CModelLock before asking for it and use it only while the lock is held.
  CWFAction* rip = GetRIPAction();
  return rip ? &rip->Params() : nullptr;
}

// An output step has no page setup of its own, so it hands the call to its parent. For a RIP step
// the page setup is parsed first and the device's blocks second, and a missing list or an empty
// name stops before either.
void CWorkflowStep::LoadPageSetupParams() {
  if (GetType() == steptype::kOutput) {
    if (CWorkflowStep* parent = GetParent()) parent->LoadPageSetupParams();
    return;
  }
  if (!IsRipKind(GetType())) return;
  {
    // The inner scope releases this lock before LoadDeviceParams, which takes its own.
    CModelLock lock;
    CActionParamList* params = GetRIPParams();
    const std::string name = GetPageSetupName();
    if (!params || name.empty()) return;
    params->ParsePageSetup(name);
  }
  LoadDeviceParams();
}

// Parses just the block of the step's device family from the RIP's list. The family is worked out
// before the lock is taken; the list is fetched and parsed under it.
void CWorkflowStep::LoadDeviceParams() {
  if (GetType() == steptype::kOutput) {
    if (CWorkflowStep* parent = GetParent()) parent->LoadDeviceParams();
    return;
  }
  if (!IsRipKind(GetType())) return;
  const int32_t family = GetDeviceFamily();
  CModelLock lock;
  if (CActionParamList* params = GetRIPParams())
    ParseDeviceBlock(*params, family, GetPageSetupName());
}

// Chooses the parser for a device family; a family without a block leaves the list as it was. The
// method is const for the step but changes the list, so the caller must hold CModelLock, as
// LoadDeviceParams and DeviceDefaults do.
void CWorkflowStep::ParseDeviceBlock(CActionParamList& params, int32_t family,
                                     const std::string& name) const {
  switch (family) {
    case devicefamily::kOki:
      params.ParseOKIC941Block(name);
      break;
    case devicefamily::kMSeries:
    case devicefamily::kMSeriesLabel:
    case devicefamily::kMSeriesOther:
      params.ParseMSeriesBlock(name);
      break;
    case devicefamily::kLayout:
      // The layout block is parsed into the list of the step's own action, not into `params`, and
      // only for a kVaroRip step.
      if (GetType() == steptype::kVaroRip) {
        if (CWFAction* own = GetAction()) own->Params().ParseLayoutBlock(name);
      }
      break;
    case devicefamily::kAspen:
      params.ParseAspenBlock(name);
      break;
    case devicefamily::kNxM:
      params.ParseNxMBlock(name);
      break;
    default:
      break;
  }
}

// Parses the OKI block whatever the device family is, unlike LoadDeviceParams, which goes by the
// family. Steps of other kinds end up with a null list and nothing happens.
void CWorkflowStep::LoadOKIParams() {
  if (GetType() == steptype::kOutput) {
    if (CWorkflowStep* parent = GetParent()) parent->LoadOKIParams();
    return;
  }
  CModelLock lock;
  if (CActionParamList* params = IsRipKind(GetType()) ? GetRIPParams() : nullptr)
    params->ParseOKIBlock(GetPageSetupName());
}

void CWorkflowStep::LoadHammerheadParams() {
  if (GetType() == steptype::kOutput) {
    if (CWorkflowStep* parent = GetParent()) parent->LoadHammerheadParams();
    return;
  }
  CModelLock lock;
  if (CActionParamList* params = IsRipKind(GetType()) ? GetRIPParams() : nullptr)
    params->ParseHammerheadBlock(GetPageSetupName());
}

// Parses the step's page setup again on each call, since the RIP's list holds the fields of
// whichever page setup was parsed last. The result is returned by value, so callers can read it
// after the lock is gone. No list gives nullopt; an empty name gives the fields as they stand.
std::optional<params::ParsedFields> CWorkflowStep::PageSetupDefaults() const {
  CModelLock lock;
  CActionParamList* params = GetRIPParams();
  if (!params) return std::nullopt;
  const std::string name = GetPageSetupName();
  if (!name.empty()) params->ParsePageSetup(name);
  return params->Fields();
}

// Like PageSetupDefaults, but adds what the device's blocks supply, such as print quality and
// offsets. The OKI block is parsed only when `withOki` asks for it.
std::optional<params::ParsedFields> CWorkflowStep::DeviceDefaults(bool withOki) const {
  CModelLock lock;
  CActionParamList* params = GetRIPParams();
  if (!params) return std::nullopt;
  const std::string name = GetPageSetupName();
  if (name.empty()) return params->Fields();
  // The step's own page setup, then its device's blocks: the defaults of
  // another page setup parsed before never answer for this step.
  params->ParsePageSetup(name);
  // Must follow ParsePageSetup: the family is looked up from the device name at index 11, which
  // that call has just filled in.
  ParseDeviceBlock(*params, devicefamily::Lookup(params->Fields().pageSetup[11]), name);
  if (withOki) params->ParseOKIBlock(name);
  // A copy, so the print quality filled in below reaches the caller without being written back to
  // the shared list.
  params::ParsedFields fields = params->Fields();
  // The RIP panel shows the print quality of the page setup's M Series
  // block whatever the device; that block answers nothing else for a device
  // it is not the block of.
  if (!fields.printQuality) fields.printQuality = params->MSeriesPrintQuality(name);
  return fields;
}

// The setters' last step: passes this step's settings on to its synchronized siblings, when it is
// marked so and has an owner. It always returns 0, which the setters hand on as their success
// code.
int CWorkflowStep::Synchronise() {
  if (synchronized_ && owner_) owner_->CopyToSynchronizedSiblings(handle_, false);
  return 0;
}

// ---- Page setup ---------------------------------------------------------------------

int CWorkflowStep::SetPageSetup(const std::string& name) {
  // Choosing a page setup clears the step's own values, so that the getters fall through to the
  // new page setup instead of showing overrides made for the old one. The name is stored first,
  // then the own values are emptied, then the list is parsed again and the siblings are updated.
  if (!IsRipKind(GetType())) return kWrongType;
  CRIPStepParams view(area_);
  view.Set(CRIPStepParams::kPageSetupName, name.c_str());
  int32_t mode = 0;
  {
    CModelLock lock;
    CWFAction* rip = GetRIPAction();
    if (!rip) return kNoRipAction;
    mode = rip->GetInterfaceMode();
  }
  // Mode 2 is the condition KeepsOffsets tests. The same bytes hold offsets, print quality and
  // black ink in that mode, and separations and trapping otherwise, so only the fields of the
  // layout in use may be reset.
  if (mode == 2) {
    // Offsets are reset to the kOffsetNotSet marker and not to 0, because 0 is a real offset and
    // would hide the device's default in Offset.
    view.Set(CRIPStepParams::kHorizontalOffset, CRIPStepParams::kOffsetNotSet);
    view.Set(CRIPStepParams::kVerticalOffset, CRIPStepParams::kOffsetNotSet);
    view.Set(CRIPStepParams::kPrintQuality, "");
    // Black ink has no page-setup value to fall back on in IsBlackInk, so it is written as plainly
    // off.
    view.Set(CRIPStepParams::kBlackInk, CStepParams::kOff);
    // The rest of that side's bytes, after black ink.
    std::fill(area_.begin() + 173, area_.begin() + 196, 0);
  } else {
    view.Set(CRIPStepParams::kSeparations, "");
    view.Set(CRIPStepParams::kTrappingSet, "");
  }
  std::fill(area_.begin() + 310, area_.begin() + 316, 0);
  // Drops the OKI C941 choices as well, which are kept in deviceSettings_ and not in the step's
  // bytes.
  deviceSettings_.Reset();
  for (const auto& text : {CRIPStepParams::kImposition, CRIPStepParams::kRotation,
                           CRIPStepParams::kPageFeature, CRIPStepParams::kCalibrationSet,
                           CRIPStepParams::kColorManagement, CRIPStepParams::kToneCurve})
    view.Set(text, "");
  // 0 is neither kOn nor kOff to GetRipSwitch, so these switches follow the page setup again.
  for (const auto& flag : {CRIPStepParams::kMirrorPrint, CRIPStepParams::kNegative,
                           CRIPStepParams::kFontEmulation, CRIPStepParams::kStopOnFontError})
    view.Set(flag, 0);
  // 0 means no own scaling, so ScalingText goes back to the page setup's percentage.
  view.Set(CRIPStepParams::kHorizontalScaling, 0);
  view.Set(CRIPStepParams::kVerticalScaling, 0);
  {
    CModelLock lock;
    if (CActionParamList* params = GetRIPParams()) params->ParsePageSetup(name);
  }
  UpdateDeviceParams(true);
  return Synchronise();
}

// ---- Texts and switches -----------------------------------------------------------------

std::string CWorkflowStep::GetRipText(RipText setting) const {
  // Resolves a text in the order own value, then page setup or device default, then empty. An
  // output step answers only rotation and print quality, and takes rotation from its parent; for
  // other texts it falls through to the kind test and answers empty.
  const uint16_t type = GetType();
  if (type == steptype::kOutput &&
      (setting == RipText::kRotation || setting == RipText::kPrintQuality)) {
    const CWorkflowStep* parent = GetParent();
    if (setting == RipText::kPrintQuality && !(parent && parent->KeepsOffsets())) {
      // The parent keeps no print quality: the step's own, else the device's
      // (never another output step's, which the RIP step shows).
      std::string own = ReadView().Get(CMSeriesOutputParams::kPrintQuality);
      if (!own.empty() || !parent) return own;
      const auto defaults = parent->DeviceDefaults();
      return defaults ? defaults->printQuality.value_or(std::string()) : std::string();
    }
    return parent ? parent->GetRipText(setting) : std::string();
  }
  if (!IsRipKind(type)) return {};
  // The two press names are answered only for kVaroRip; a direct-output step gets an empty text
  // even if its bytes hold something.
  if ((setting == RipText::kIntendedPress || setting == RipText::kActualPress) &&
      type != steptype::kVaroRip)
    return {};
  const RipTextField field = FieldOf(setting);
  // A standard RIP's step holds separations and trapping where a digital
  // one keeps its print quality: its print quality is the one its M Series
  // output step keeps.
  const std::string own = setting == RipText::kPrintQuality && !KeepsOffsets()
                              ? OutputStepPrintQuality(*this)
                              : CStepParams(const_cast<uint8_t*>(area_.data())).Get(field.own);
  if (!own.empty()) return own;
  // Position 0 marks print quality, which comes from a device block and so needs the longer
  // DeviceDefaults parse. Index 0 of pageSetup is never read for it.
  const auto defaults = field.position == 0 ? DeviceDefaults() : PageSetupDefaults();
  if (!defaults) return own;
  if (field.position == 0) return defaults->printQuality.value_or(std::string());
  return defaults->pageSetup[static_cast<size_t>(field.position)];
}

stepparams::Text CWorkflowStep::RipTextFieldOf(RipText setting) {
  return FieldOf(setting).own;
}

// Print quality is the one text an output step accepts. It is written to the step's own bytes and,
// when the parent keeps a print quality too, to the parent, because GetRipText then answers from
// the parent and would otherwise show the old value.
int CWorkflowStep::SetRipText(RipText setting, const std::string& text) {
  const uint16_t type = GetType();
  if (setting == RipText::kPrintQuality && type == steptype::kOutput) {
    CStepParams(area_).Set(CMSeriesOutputParams::kPrintQuality, text.c_str());
    CWorkflowStep* parent = GetParent();
    if (parent && parent->KeepsOffsets()) parent->SetRipText(setting, text);
    return Synchronise();
  }
  if (!IsRipKind(type)) return kWrongType;
  // Below mode 2 the print-quality bytes belong to separations and trapping, so writing here would
  // overwrite those settings.
  if (setting == RipText::kPrintQuality && !KeepsOffsets()) return kWrongType;
  CStepParams(area_).Set(FieldOf(setting).own, text.c_str());
  return Synchronise();
}

std::string CWorkflowStep::GetResolution() const {
  if (!IsRipKind(GetType())) return {};
  const auto defaults = PageSetupDefaults();
  return defaults ? defaults->pageSetup[6] : std::string();
}

std::string CWorkflowStep::GetControlStrip() const {
  if (!IsRipKind(GetType())) return {};
  const auto defaults = PageSetupDefaults();
  return defaults ? defaults->pageSetup[10] : std::string();
}

// The text at index 11 is the same one DeviceDefaults looks up to find the device family.
std::string CWorkflowStep::GetDeviceName() const {
  if (GetType() == steptype::kOutput) {
    const CWorkflowStep* parent = GetParent();
    return parent ? parent->GetDeviceName() : std::string();
  }
  if (!IsRipKind(GetType())) return {};
  const auto defaults = PageSetupDefaults();
  return defaults ? defaults->pageSetup[11] : std::string();
}

// An explicit on or off in the step decides at once. Otherwise the page-setup text does: empty,
// "Off" and params::kNone mean off, and any other text means on. No RIP list also means off.
bool CWorkflowStep::GetRipSwitch(RipSwitch setting) const {
  if (!IsRipKind(GetType())) return false;
  const RipSwitchField field = FieldOf(setting);
  const uint8_t own = CStepParams(const_cast<uint8_t*>(area_.data())).Get(field.own);
  if (own == CStepParams::kOn) return true;
  if (own == CStepParams::kOff) return false;
  const auto defaults = PageSetupDefaults();
  if (!defaults) return false;
  const std::string& value = defaults->pageSetup[static_cast<size_t>(field.position)];
  return !value.empty() && value != "Off" && value != params::kNone;
}

// `useDefault` is passed with `on` to SetThreeState, which covers the third state, in which the
// step has no choice of its own and GetRipSwitch asks the page setup.
int CWorkflowStep::SetRipSwitch(RipSwitch setting, bool on, bool useDefault) {
  if (!IsRipKind(GetType())) return kWrongType;
  CStepParams(area_).SetThreeState(FieldOf(setting).own, on, useDefault);
  return Synchronise();
}

// Black ink is a digital RIP's switch: a standard RIP reads no black ink,
// and its steps hold the trapping set's ninth character in that byte.
bool CWorkflowStep::IsBlackInk() const {
  return KeepsOffsets() &&
         CStepParams(const_cast<uint8_t*>(area_.data())).Get(CRIPStepParams::kBlackInk) ==
             CStepParams::kOn;
}

int CWorkflowStep::SetBlackInk(bool on) {
  // The mode test protects the trapping set of a standard RIP's step, which shares this byte.
  if (!KeepsOffsets()) return kWrongType;
  CStepParams(area_).Set(CRIPStepParams::kBlackInk, on ? CStepParams::kOn : CStepParams::kOff);
  return Synchronise();
}

bool CWorkflowStep::IsTIFFMode() const {
  return IsRipKind(GetType()) &&
         CStepParams(const_cast<uint8_t*>(area_.data())).Get(CRIPStepParams::kTiffMode) != 0;
}

int CWorkflowStep::SetTIFFMode(bool on) {
  if (!IsRipKind(GetType())) return kWrongType;
  CStepParams(area_).Set(CRIPStepParams::kTiffMode, on ? 1 : 0);
  return Synchronise();
}

// ---- Scaling ------------------------------------------------------------------------------

std::string CWorkflowStep::ScalingText(bool horizontal) const {
  // Scaling is kept as thousandths of a percent, with 0 for not set. An own value of 98500 shows
  // as "98.500". Without one, the page setup answers, and an empty or kNone entry there shows as
  // "100.000"; with no RIP list at all the text is "0.000".
  if (!IsRipKind(GetType())) return {};
  const int32_t own =
      CStepParams(const_cast<uint8_t*>(area_.data()))
          .Get(horizontal ? CRIPStepParams::kHorizontalScaling : CRIPStepParams::kVerticalScaling);
  if (own != 0) return Thousandths(own);
  const auto defaults = PageSetupDefaults();
  if (!defaults) return Thousandths(0);
  const std::string& text = defaults->pageSetup[horizontal ? 7 : 8];
  if (text.empty() || text == params::kNone) return Thousandths(100000);
  // The page setup's percentage in single precision, then thousandths.
  const float percent = static_cast<float>(std::atof(text.c_str()));
  // The cast drops what is left below a thousandth; a page-setup text of "98.5" gives 98500 and
  // shows as "98.500".
  return Thousandths(static_cast<int32_t>(static_cast<double>(percent) * 1000.0));
}

std::string CWorkflowStep::GetScalingXText() const {
  return ScalingText(true);
}

std::string CWorkflowStep::GetScalingYText() const {
  return ScalingText(false);
}

// A null text stores 0 and so returns the step to the page setup's scaling. "98.5" stores 98500.
// Text that is not a positive number stores 100000, which is 100 percent.
int CWorkflowStep::SetScaling(bool horizontal, const char* text) {
  if (!IsRipKind(GetType())) return kWrongType;
  int32_t stored = 0;
  if (text) {
    const double value = std::atof(text);
    // The minimum is taken in double before the cast, since converting a double beyond the int32
    // range is undefined behaviour.
    stored = value > 0 ? static_cast<int32_t>(std::min(value * 1000.0, 2147483647.0)) : 100000;
  }
  CStepParams(area_).Set(
      horizontal ? CRIPStepParams::kHorizontalScaling : CRIPStepParams::kVerticalScaling, stored);
  return Synchronise();
}

int CWorkflowStep::SetScalingX(const char* text) {
  return SetScaling(true, text);
}

int CWorkflowStep::SetScalingY(const char* text) {
  return SetScaling(false, text);
}

// ---- Offsets ------------------------------------------------------------------------------

bool CWorkflowStep::KeepsOffsets() const {
  // True for a RIP step whose action is in interface mode 2. This decides how the shared bytes of
  // the step are read, so every access to offsets, black ink or print quality in them has to
  // depend on it.
  if (!IsRipKind(GetType())) return false;
  CModelLock lock;
  const CWFAction* rip = GetRIPAction();
  return rip && rip->GetInterfaceMode() == 2;
}

namespace {

// The output families whose step keeps the "Ver2" offset record at 132.
bool HasOffsetRecord(int32_t family) {
  // GetDeviceFamily's answer has to pass here before Offset trusts the record's bytes in an output
  // step; for other families the parent is asked.
  switch (family) {
    case devicefamily::kMSeries:
    case devicefamily::kHammerhead:
    case devicefamily::kMSeriesLabel:
    case devicefamily::kAspen:
    case devicefamily::kMSeriesOther:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Finds the offset in micrometres. A type 11 step reads its own field. An output step asks its
// parent if that keeps offsets, then its own record, then the parent's device default. A RIP step
// uses its own value in mode 2 and else the device default. Other kinds give 0, while
// kOffsetNotSet means that no source had an answer.
int32_t CWorkflowStep::Offset(bool horizontal) const {
  const uint16_t type = GetType();
  const CStepParams view(const_cast<uint8_t*>(area_.data()));
  if (type == 11)
    return view.Get(horizontal ? COverlayParams::kHorizontalOffset
                               : COverlayParams::kVerticalOffset);
  if (type == steptype::kOutput) {
    const CWorkflowStep* parent = GetParent();
    if (parent && parent->KeepsOffsets()) return parent->Offset(horizontal);
    // Below a RIP whose steps keep separations and trapping in those bytes
    // the output step's own record holds the offsets; while it was never
    // written they are the device's.
    const CMSeriesOutputParams own(const_cast<uint8_t*>(area_.data()));
    // Both tests are needed: the family says the bytes are an offset record at all, and HasOffsets
    // says it has been written. The cast is there because GetDeviceFamily is not const.
    if (HasOffsetRecord(const_cast<CWorkflowStep*>(this)->GetDeviceFamily()) && own.HasOffsets())
      return horizontal ? own.GetHorizontalOffset() : own.GetVerticalOffset();
    return parent ? parent->Offset(horizontal) : CRIPStepParams::kOffsetNotSet;
  }
  if (!IsRipKind(type)) return 0;
  if (KeepsOffsets()) {
    const int32_t own =
        view.Get(horizontal ? CRIPStepParams::kHorizontalOffset : CRIPStepParams::kVerticalOffset);
    if (own != CRIPStepParams::kOffsetNotSet) return own;
  }
  // The device default is answered, never stored: reading changes nothing.
  const auto fields = DeviceDefaults();
  if (!fields) return CRIPStepParams::kOffsetNotSet;
  return horizontal ? fields->horizontalOffset : fields->verticalOffset;
}

int32_t CWorkflowStep::GetHorizontalOffset() const {
  return Offset(true);
}

int32_t CWorkflowStep::GetVerticalOffset() const {
  return Offset(false);
}

// Writes to the place Offset reads from, so the two must be changed together. An output step
// writes its own record and also the parent when the parent keeps offsets, since Offset prefers
// the parent in that case.
int CWorkflowStep::SetOffset(bool horizontal, int32_t micrometres) {
  const uint16_t type = GetType();
  if (type == 11) {
    // This kind has no not-set state here: the marker is stored as 0. It also returns without
    // calling Synchronise.
    CStepParams(area_).Set(
        horizontal ? COverlayParams::kHorizontalOffset : COverlayParams::kVerticalOffset,
        micrometres == CRIPStepParams::kOffsetNotSet ? 0 : micrometres);
    return 0;
  }
  if (type == steptype::kOutput) {
    CWorkflowStep* parent = GetParent();
    const bool parentKeeps = parent && parent->KeepsOffsets();
    // Where the parent keeps no offsets the record is their only copy: the
    // other offset keeps the value it showed.
    const int32_t other = parentKeeps ? 0 : Offset(!horizontal);
    CMSeriesOutputParams view(area_);
    if (horizontal) {
      view.SetHorizontalOffset(micrometres);
      if (!parentKeeps) view.SetVerticalOffset(other);
    } else {
      view.SetVerticalOffset(micrometres);
      if (!parentKeeps) view.SetHorizontalOffset(other);
    }
    // The parent runs its own Synchronise within this call; the one at the end is for the output
    // step itself.
    if (parentKeeps) parent->SetOffset(horizontal, micrometres);
  } else if (IsRipKind(type)) {
    // A standard RIP's step holds its separations there.
    if (!KeepsOffsets()) return kWrongType;
    CStepParams(area_).Set(
        horizontal ? CRIPStepParams::kHorizontalOffset : CRIPStepParams::kVerticalOffset,
        micrometres);
  } else {
    return kWrongType;
  }
  return Synchronise();
}

int CWorkflowStep::SetHorizontalOffset(int32_t micrometres) {
  return SetOffset(true, micrometres);
}

int CWorkflowStep::SetVerticalOffset(int32_t micrometres) {
  return SetOffset(false, micrometres);
}

// Divides micrometres by the unit's factor. The kOffsetNotSet marker is divided like any number,
// so a caller that must tell it apart should look at GetHorizontalOffset.
double CWorkflowStep::GetHorizontalOffsetIn(int32_t unit) const {
  return GetHorizontalOffset() / _conversionFactor(unit);
}

double CWorkflowStep::GetVerticalOffsetIn(int32_t unit) const {
  return GetVerticalOffset() / _conversionFactor(unit);
}

// The typed value becomes whole micrometres first, then takes the same path as a value set
// directly.
int CWorkflowStep::SetHorizontalOffsetIn(double value, int32_t unit) {
  return SetHorizontalOffset(TypedMicrometres(value, unit));
}

int CWorkflowStep::SetVerticalOffsetIn(double value, int32_t unit) {
  return SetVerticalOffset(TypedMicrometres(value, unit));
}

namespace {

struct Limits {
  int32_t horizontal;
  int32_t vertical;
};

// Largest offset either way from zero, in micrometres: 15700 is 15.7 mm. The minimum getters
// negate it, so the ranges are symmetric. Families not named get 0 for both ends. SetOffset and
// NudgeOffset do not apply these limits; they are for the caller to use.
Limits OffsetLimits(int32_t family) {
  switch (family) {
    case devicefamily::kMSeries:
    case devicefamily::kMSeriesLabel:
    case devicefamily::kMSeriesOther:
      return {15700, 15700};
    case devicefamily::kAspen:
      return {221488, 2540000};
    default:
      return {0, 0};
  }
}

}  // namespace

int32_t CWorkflowStep::GetMinHorizontalOffset() {
  return -OffsetLimits(GetDeviceFamily()).horizontal;
}

int32_t CWorkflowStep::GetMaxHorizontalOffset() {
  return OffsetLimits(GetDeviceFamily()).horizontal;
}

int32_t CWorkflowStep::GetMinVerticalOffset() {
  return -OffsetLimits(GetDeviceFamily()).vertical;
}

int32_t CWorkflowStep::GetMaxVerticalOffset() {
  return OffsetLimits(GetDeviceFamily()).vertical;
}

// Moves the offset one step in a direction from 1 to 4, turned by the page rotation so that the
// move follows the rotated page. A step of 0 means 1000 micrometres, or 1 mm. After turning, 1 and
// 3 lower and raise the vertical offset, 2 and 4 raise and lower the horizontal one.
int CWorkflowStep::NudgeOffset(int direction, int32_t micrometres) {
  if (micrometres == 0) micrometres = 1000;
  const std::string rotation = GetRipText(RipText::kRotation);
  const int index = rotation == "90" ? 2 : rotation == "180" ? 3 : rotation == "270" ? 4 : 1;
  int d = direction + index - 1;
  // Wraps 5, 6 and 7 to 1, 2 and 3. Direction 4 at rotation "90" has index 2, so 4 + 2 - 1 = 5
  // becomes 1. A plain `d & 3` for all values would turn 4 into 0 and lose that direction.
  if (d >= 5) d &= 3;
  // An offset that is not set moves from 0.
  auto from = [](int32_t value) {
    return value == CRIPStepParams::kOffsetNotSet ? int64_t{0} : int64_t{value};
  };
  // The sum is formed in 64 bits and then limited, so a nudge near the end of the int32 range
  // stops there instead of overflowing.
  auto clamp = [](int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN + 1, INT32_MAX));
  };
  switch (d) {
    case 1:
      return SetVerticalOffset(clamp(from(GetVerticalOffset()) - micrometres));
    case 2:
      return SetHorizontalOffset(clamp(from(GetHorizontalOffset()) + micrometres));
    case 3:
      return SetVerticalOffset(clamp(from(GetVerticalOffset()) + micrometres));
    case 4:
      return SetHorizontalOffset(clamp(from(GetHorizontalOffset()) - micrometres));
    default:
      return 0;
  }
}

// ---- Colour adjustments, device and queries ------------------------------------------

int CWorkflowStep::GetColorAdjustments(uint8_t values[6]) {
  // Returns 1 when the array was filled and 0, with the array untouched, for another kind of step.
  // This is not the 0-for-success code the setters use.
  if (!IsRipKind(GetType())) return 0;
  const CRIPStepParams view(area_);
  // A negative first value stands for all five never having been set, and each then shows 4, the
  // middle of the 0 to 8 range SetColorAdjustments accepts. If the first is set, a negative later
  // one shows as 0.
  const bool neverSet = view.GetColorAdjustment(0) < 0;
  for (int i = 0; i < 5; ++i)
    values[i] = neverSet ? 4 : static_cast<uint8_t>(std::max(0, view.GetColorAdjustment(i)));
  values[5] = GetDeviceFamily() == devicefamily::kPrintHeadController ? 1 : 0;
  return 1;
}

int CWorkflowStep::SetColorAdjustments(const uint8_t values[6]) {
  if (!IsRipKind(GetType())) return kWrongType;
  // All five are checked before the first is written, so a rejected call leaves the step
  // unchanged. The sixth value, which the getter derives from the device family, is ignored.
  for (int i = 0; i < 5; ++i) {
    if (values[i] > 8) return qoerr::kInvalidArgument;
  }
  CRIPStepParams view(area_);
  for (int i = 0; i < 5; ++i) view.SetColorAdjustment(i, values[i]);
  return Synchronise();
}

int CWorkflowStep::SetSystemDeviceId(int32_t id) {
  // Other kinds keep it at 224: the output steps and the page filter, which
  // shows the device; elsewhere those bytes belong to other settings.
  const uint16_t type = GetType();
  if (!IsRipKind(type) && type != steptype::kOutput && type != steptype::kPageFilter)
    return kWrongType;
  CStepParams(area_).Set(IsRipKind(type) ? CRIPStepParams::kOutputDeviceId : kOtherDeviceId, id);
  return Synchronise();
}

bool CWorkflowStep::HasPrintQuality() {
  const int32_t family = GetDeviceFamily();
  return family == devicefamily::kMSeries || family == devicefamily::kMSeriesLabel ||
         family == devicefamily::kMSeriesOther;
}

bool CWorkflowStep::IsOKIC941Device() {
  return IsRipKind(GetType()) && GetDeviceFamily() == devicefamily::kOki;
}

bool CWorkflowStep::IsTIFFOutputAllowed() {
  // Only kVaroRip steps are restricted: the device must be of the TIFF family, and the first
  // sub-step, if there is one, must not be an output step.
  if (GetType() != steptype::kVaroRip) return true;
  if (GetDeviceFamily() != devicefamily::kTiff) return false;
  return subSteps_.empty() || subSteps_.front()->GetType() != steptype::kOutput;
}

// ---- Lists and records ----------------------------------------------------------------------

CActionParamList* CWorkflowStep::ListParams() const {
  // Prefers the RIP action's list and falls back to the list of the step's own action, so steps
  // without a RIP can be queried too. The four queries below call it under CModelLock.
  CActionParamList* params = GetRIPParams();
  if (!params) {
    CWFAction* own = GetAction();
    params = own ? &own->Params() : nullptr;
  }
  return params;
}

std::optional<std::string> CWorkflowStep::GetFirstListItem(const std::string& marker) {
  if (GetType() == steptype::kOutput) {
    CWorkflowStep* parent = GetParent();
    return parent ? parent->GetFirstListItem(marker) : std::nullopt;
  }
  CModelLock lock;
  CActionParamList* params = ListParams();
  return params ? params->GetFirstListItem(marker, GetPageSetupName()) : std::nullopt;
}

// Continues the walk GetFirstListItem began; no page setup name or position is passed, so the list
// itself has to remember the place. The lock covers one call and not the whole walk, so another
// walk on the same list in between can disturb it.
std::optional<std::string> CWorkflowStep::GetNextListItem(const std::string& marker) {
  if (GetType() == steptype::kOutput) {
    CWorkflowStep* parent = GetParent();
    return parent ? parent->GetNextListItem(marker) : std::nullopt;
  }
  CModelLock lock;
  CActionParamList* params = ListParams();
  return params ? params->GetNextListItem(marker) : std::nullopt;
}

// Unlike the list items, this is not passed to the parent for an output step; ListParams is asked
// on the step itself.
std::optional<std::string> CWorkflowStep::GetFirstActionString(int n) {
  CModelLock lock;
  CActionParamList* params = ListParams();
  return params ? params->GetFirstString(n) : std::nullopt;
}

std::optional<std::string> CWorkflowStep::GetNextActionString(int n) {
  CModelLock lock;
  CActionParamList* params = ListParams();
  return params ? params->GetNextString(n) : std::nullopt;
}

// ---- OKI C941 device settings -------------------------------------------------------------

namespace {

// Separates the three on/off fields from the text fields. The text methods refuse these and the
// switch methods accept nothing else, so a switch never receives free text.
bool IsOkiSwitch(int field) {
  return field == CParamBlock::kDuplex || field == CParamBlock::kCollate ||
         field == CParamBlock::kEnableMediaCheck;
}

// Maps a field number to its parsed default. A field without a case, the switches included, gives
// nullopt, which GetOkiC941Text shows as empty.
std::optional<std::string> OkiDefaultText(const params::OkiC941Defaults& d, int field) {
  switch (field) {
    case CParamBlock::kMediaSize:
      return d.mediaSize;
    case CParamBlock::kMediaTray:
      return d.mediaTray;
    case CParamBlock::kMediaType:
      return d.mediaType;
    case CParamBlock::kMediaWeight:
      return d.mediaWeight;
    case CParamBlock::kSpotColor:
      return d.spotColor;
    case CParamBlock::kUsageMethods:
      return d.usageMethods;
    case CParamBlock::kOrderOfSuperposition:
      return d.orderOfSuperposition;
    case CParamBlock::kFeedEdge:
      return d.feedEdge;
    case CParamBlock::kOutputBin:
      return d.outputBin;
    case CParamBlock::kFlipEdge:
      return d.flipEdge;
    case CParamBlock::kConstraints:
      return d.constraints;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string CWorkflowStep::GetOkiC941Text(int field) const {
  // The range is checked before deviceSettings_ is asked, so a field number outside the known
  // fields never reaches it. After that an own text wins and the OKI default of the page setup
  // fills in for an empty one.
  if (!IsRipKind(GetType()) || IsOkiSwitch(field) || field < 0 || field >= CParamBlock::kFieldCount)
    return {};
  const std::string& own = deviceSettings_.Get(field);
  if (!own.empty()) return own;
  const auto defaults = DeviceDefaults();
  if (!defaults) return {};
  return OkiDefaultText(defaults->okiC941, field).value_or(std::string());
}

bool CWorkflowStep::GetOkiC941Switch(int field) const {
  if (!IsRipKind(GetType()) || !IsOkiSwitch(field)) return false;
  const std::string& own = deviceSettings_.Get(field);
  // The own value is text: "unset" hands the question to the page setup's default, "true" is on,
  // and anything else is off. An empty test as in GetOkiC941Text would not recognise the unset
  // state.
  if (own != "unset") return own == "true";
  const auto defaults = DeviceDefaults();
  if (!defaults) return false;
  const params::OkiC941Defaults& d = defaults->okiC941;
  return field == CParamBlock::kDuplex    ? d.duplex
         : field == CParamBlock::kCollate ? d.collate
                                          : d.enableMediaCheck;
}

int CWorkflowStep::SetOkiC941Text(int field, const std::string& text) {
  if (!IsRipKind(GetType()) || IsOkiSwitch(field) || field < 0 || field >= CParamBlock::kFieldCount)
    return kWrongType;
  deviceSettings_.Set(field, text);
  return Synchronise();
}

// Stores one of the two words GetOkiC941Switch compares with. An explicit "false" is a choice of
// its own and still overrides a default that is on.
int CWorkflowStep::SetOkiC941Switch(int field, bool on) {
  if (!IsRipKind(GetType()) || !IsOkiSwitch(field)) return kWrongType;
  deviceSettings_.Set(field, on ? "true" : "false");
  return Synchronise();
}
