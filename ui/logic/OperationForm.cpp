/*
 * Carries an operation request into the panes of a form, keeps the controls consistent while the
 * operator works, and writes the result back. SetRequest fills the panes and keeps a pointer to
 * the request, ListenToMessage reacts to each changed control, and Validate checks everything and
 * stores it. The crop rectangle lives in working_ with its own unit; the crop fields show it
 * converted, and ReadCropFields takes typed texts back into it. The request must outlive the
 * form's use of it.
 */
#include "ui/logic/OperationForm.h"

#include <cmath>
#include <limits>

#include "foundation/Orientation.h"
#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "ui/logic/DialogText.h"

namespace viewer {

namespace op = operation;

namespace {

// Indexed by unit item less one. UnitOfItem and ItemOfUnit both read this table, and the bound of
// 5 used with it must match its size.
constexpr LengthUnit kUnitsByItem[] = {LengthUnit::kInch, LengthUnit::kCentimetre,
                                       LengthUnit::kMillimetre, LengthUnit::kPixel,
                                       LengthUnit::kPoint};

bool RefuseOperation(const char* text) {
  ShowWarningText(TranslateText(text));
  return false;
}

bool IsKind(int32_t kind, std::initializer_list<OperationKind> kinds) {
  for (OperationKind k : kinds)
    if (kind == static_cast<int32_t>(k)) return true;
  return false;
}

// Kinds with the overwrite box and its dependent controls: all but merge.
bool HasOverwriteBox(int32_t kind) {
  // The range also shuts out 0, which Kind() gives when there is no request.
  return kind >= 1 && kind <= 6 && kind != static_cast<int32_t>(OperationKind::kMerge);
}

// A shown length: whole pixels, else four decimals.
std::string LengthText(double value, LengthUnit unit) {
  char text[40];
  if (unit == LengthUnit::kPixel) {
    // Truncated as the pixels are; a value beyond 32 bits shows its bound.
    const double whole = std::trunc(value);
    // The tests are negated so that a NaN fails the first one and shows the lower bound. The cast
    // is reached only by values that fit, as casting others would be undefined. A value of 12.9
    // shows 12.
    const int32_t pixels = !(whole >= -2147483648.0)  ? std::numeric_limits<int32_t>::min()
                           : !(whole <= 2147483647.0) ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(whole);
    IntegerToText(text, pixels);
  } else {
    RealToText4(text, value);
  }
  return text;
}

// The whole text as one number: an integer in pixels, else a real; empty
// reads as 0. Anything after the number but white space fails.
bool ParseLength(const std::string& text, LengthUnit unit, double& value) {
  const char* cursor = text.c_str();
  while (*cursor == ' ' || *cursor == '\t') ++cursor;
  // Text of nothing but blanks lands here too and counts as 0.
  if (*cursor == '\0') {
    value = 0.0;
    return true;
  }
  if (unit == LengthUnit::kPixel) {
    int32_t pixels = 0;
    if (!ParsePSInteger(cursor, pixels)) return false;
    value = pixels;
  } else if (!ParsePSReal(cursor, value)) {
    return false;
  }
  while (*cursor == ' ' || *cursor == '\t') ++cursor;
  // The number must be followed by the end of the text, so "12 in" is refused instead of being
  // read as 12.
  return *cursor == '\0' && std::isfinite(value);
}

}  // namespace

// Gives 0 for kNone and for a value outside the enum. The switch has no default, which lets a
// compiler warn when a new kind is not handled.
int32_t OperationLayout(OperationKind kind) {
  switch (kind) {
    case OperationKind::kModify:
      return op::kModifyLayout;
    case OperationKind::kMerge:
      return op::kMergeLayout;
    case OperationKind::kClean:
      return op::kCleanLayout;
    case OperationKind::kRotate:
      return op::kRotateLayout;
    case OperationKind::kKnockout:
      return op::kKnockoutLayout;
    case OperationKind::kCrop:
      return op::kCropLayout;
    case OperationKind::kNone:
      break;
  }
  return 0;
}

// The item must be 1 to 5; it is not checked here, so callers check the popup's value first.
LengthUnit UnitOfItem(int32_t item) {
  return kUnitsByItem[item - 1];
}

int32_t ItemOfUnit(LengthUnit unit) {
  for (int32_t item = 1; item <= 5; ++item)
    if (kUnitsByItem[item - 1] == unit) return item;
  return 1;  // a code outside the five is inches
}

int32_t COperationForm::Kind() const {
  return request_ != nullptr ? static_cast<int32_t>(request_->kind) : 0;
}

// Fills only the panes that the request's kind uses. The order matters: values that the update
// methods read back from the panes are set before those methods run.
void COperationForm::SetRequest(SOperationDetails& request, std::vector<SCropEntry> entries) {
  request_ = &request;
  const OperationKind kind = request.kind;
  const int32_t k = Kind();
  if (IsKind(k, {OperationKind::kModify, OperationKind::kMerge}))
    panes_.SetText(op::kColorNameField, request.colorantName);
  if (kind == OperationKind::kKnockout)
    panes_.SetValue(op::kKnockoutBox, request.knockoutOption != 0 ? 1 : 0);
  if (kind == OperationKind::kModify) {
    panes_.SetText(op::kJobNameField, request.jobName);
    // The name can be edited only when the request has one job name and nothing prepared.
    panes_.Enable(op::kJobNameField, request.oneJobName != 0 && request.preparedCount == 0);
  }
  // Any other value leaves the popup as it is; Validate likewise accepts only 1 and 2.
  if (kind == OperationKind::kClean &&
      (request.cleanNeighbourhood == 1 || request.cleanNeighbourhood == 2))
    panes_.SetValue(op::kCleanModePopup, request.cleanNeighbourhood);
  if (kind == OperationKind::kRotate) {
    panes_.SetValue(op::kMirrorBox, request.rotateMirror != 0 ? 1 : 0);
    // Angles 0, 90, 180 and 270 become items 1 to 4; Validate turns them back with item * 90 - 90.
    panes_.SetValue(op::kRotationPopup, request.rotateAngle / 90 + 1);
    ShowOrientation(request.rotateAngle, request.rotateMirror != 0);
  }
  if (kind == OperationKind::kCrop) {
    // The request holds whole pixels, so the working rectangle starts in pixels whatever unit is
    // shown.
    working_ = {.left = double(request.cropLeft),
                .top = double(request.cropTop),
                .width = double(request.cropWidth),
                .height = double(request.cropHeight),
                .unit = LengthUnit::kPixel};
    entries_ = std::move(entries);
    std::vector<std::string> items{TranslateText("None")};
    for (const SCropEntry& entry : entries_) items.push_back(entry.name);
    panes_.SetItems(op::kCropSelectionPopup, items);
    // Item 1 is "None", so preset 0 selects item 1 and preset 1 selects item 2, which is
    // entries_[0].
    panes_.SetValue(op::kCropSelectionPopup, request.cropPreset + 1);
    panes_.SetValue(op::kUnitPopup, ItemOfUnit(static_cast<LengthUnit>(request.lengthUnit)));
    // Must follow the two popups, whose values it reads to choose the rectangle and the unit.
    UpdateCropFields();
  }
  panes_.SetText(op::kFileNameField, request.fileName);
  if (HasOverwriteBox(k)) panes_.SetValue(op::kOverwriteBox, request.overwrite != 0 ? 1 : 0);
  panes_.SetValue(op::kReplaceBox, request.replaceSource != 0 ? 1 : 0);
  // The choice has items 1 and 2: any nonzero polarity shows as 1, zero as 2.
  if (IsKind(k, {OperationKind::kMerge, OperationKind::kClean}))
    panes_.SetValue(op::kPolarityChoice, request.polarity != 0 ? 1 : 2);
  // Reads the overwrite box and the job name field, and may override the replace box set above, so
  // it comes after all three.
  UpdateDependentControls();
  if (kind == OperationKind::kModify && request.jobNameChanged != 0)
    panes_.Enable(op::kJobNameButton, false);
}

// Answers true when the message belongs to the form, even if the typed text was refused. Without a
// request nothing is handled.
bool COperationForm::ListenToMessage(int32_t message) {
  if (request_ == nullptr) return false;
  switch (message) {
    case op::kMsgMirror:
    case op::kMsgRotation:
      ShowOrientation((panes_.GetValue(op::kRotationPopup) - 1) * 90,
                      panes_.GetValue(op::kMirrorBox) != 0);
      return true;
    case op::kMsgTurn:
      Turn();
      return true;
    case op::kMsgOverwrite:
      UpdateDependentControls();
      return true;
    case op::kMsgJobName:
      // While overwrite is on, UpdateDependentControls holds the replace box at 0 and disabled, so
      // a new job name must not touch it.
      if (panes_.GetValue(op::kOverwriteBox) == 0) UpdateJobNameDependents();
      return true;
    case op::kMsgCropSelection:
    case op::kMsgUnit:
      UpdateCropFields();
      return true;
    // The four crop fields have consecutive messages, and a change in one reads all four again.
    case op::kMsgLeft:
    case op::kMsgLeft + 1:
    case op::kMsgLeft + 2:
    case op::kMsgLeft + 3:
      ReadCropFields();
      return true;
    default:
      return false;
  }
}

void COperationForm::UpdateDependentControls() {
  const int32_t k = Kind();
  if (!HasOverwriteBox(k)) return;
  // Overwriting needs neither a file name nor the replace option, so both are disabled and replace
  // is cleared. Turning overwrite off enables the file name again and lets the kind decide about
  // replace.
  if (panes_.GetValue(op::kOverwriteBox) != 0) {
    panes_.Enable(op::kFileNameField, false);
    panes_.Enable(op::kReplaceBox, false);
    panes_.SetValue(op::kReplaceBox, 0);
    panes_.Enable(op::kOverwriteDependent, true);
    return;
  }
  panes_.Enable(op::kFileNameField, true);
  if (k == static_cast<int32_t>(OperationKind::kModify)) {
    // A job name already changed in the request forces replace, whatever the field says now;
    // otherwise the field is compared with the request's name.
    if (request_->jobNameChanged == 0)
      UpdateJobNameDependents();
    else {
      panes_.SetValue(op::kReplaceBox, 1);
      panes_.Enable(op::kReplaceBox, false);
    }
  } else {
    panes_.Enable(op::kReplaceBox, true);
  }
  panes_.Enable(op::kOverwriteDependent, false);
}

// A job name other than the record's forces "replace": the renamed copy
// cannot stay beside its source.
void COperationForm::UpdateJobNameDependents() {
  // Going back to the old name only enables the box again; its value stays as it was.
  if (panes_.GetText(op::kJobNameField) == request_->jobName) {
    panes_.Enable(op::kReplaceBox, true);
  } else {
    panes_.SetValue(op::kReplaceBox, 1);
    panes_.Enable(op::kReplaceBox, false);
  }
}

// The code starts at 0 and is turned from there, so the icon depends on the given angle and mirror
// alone, not on the icon shown before.
void COperationForm::ShowOrientation(int32_t rotation, bool mirror) {
  OrientationCode code = 0;
  RotateOrientation(code, rotation, mirror);
  panes_.SetIcon(op::kOrientationIcon, op::kFirstOrientationIcon + code);
}

// Steps through all eight orientations. The popup item times 90 is the current angle plus 90, so
// an unmirrored image goes up by 90; the extra 180 makes a mirrored one go down by 90. Reaching 0
// flips the mirror: 270 unmirrored gives 360, thus 0 mirrored, the next press gives 90 + 180 = 270
// mirrored, and 90 mirrored leads back to 0 unmirrored.
void COperationForm::Turn() {
  bool mirror = panes_.GetValue(op::kMirrorBox) != 0;
  int32_t turned = panes_.GetValue(op::kRotationPopup) * 90 + (mirror ? 180 : 0);
  turned %= 360;
  // The remainder keeps the sign of a negative value, and the popup needs an angle from 0 to 270.
  if (turned < 0) turned += 360;
  if (turned == 0) mirror = !mirror;
  panes_.SetValue(op::kMirrorBox, mirror ? 1 : 0);
  panes_.SetValue(op::kRotationPopup, turned / 90 + 1);
  ShowOrientation(turned, mirror);
  UpdateDependentControls();
}

// Shows the working rectangle or the selected entry in the chosen unit. It converts from the
// stored lengths and not from the texts on screen, so switching units back and forth adds no
// rounding.
void COperationForm::UpdateCropFields() {
  const int32_t unitItem = panes_.GetValue(op::kUnitPopup);
  if (unitItem < 1 || unitItem > 5) return;
  const LengthUnit unit = UnitOfItem(unitItem);
  cropShown_ = true;
  // Remembered because ReadCropFields must read the texts in the unit they were written in.
  shownUnit_ = unit;
  const int32_t selection = panes_.GetValue(op::kCropSelectionPopup);
  SWorkingRect shown = working_;
  const bool typed = selection <= 1;
  if (!typed) {
    const size_t entry = static_cast<size_t>(selection - 2);
    if (entry >= entries_.size()) {
      // An item without an entry falls back to "None". The nested call then takes the typed
      // branch, so it cannot recurse again, and the fields are right before the warning appears.
      panes_.SetValue(op::kCropSelectionPopup, 1);
      UpdateCropFields();
      RefuseOperation("Error changing selection");
      return;
    }
    const SCropEntry& e = entries_[entry];
    shown = {.left = double(e.left),
             .top = double(e.top),
             .width = double(e.width),
             .height = double(e.height),
             .unit = LengthUnit::kPixel};
  }
  for (int32_t pane = op::kLeftField; pane < op::kLeftField + 4; ++pane) panes_.Enable(pane, typed);
  // Stored at once: Validate copies the request and does not set the preset itself. Item 3 gives
  // preset 2, which is entries_[1].
  request_->cropPreset = typed ? 0 : selection - 1;

  const double xr = request_->xResolution;
  const double yr = request_->yResolution;
  const double lengths[4] = {shown.left, shown.top, shown.width, shown.height};
  for (int i = 0; i < 4; ++i) {
    // Even indexes are left and width, measured with the horizontal resolution; odd ones are top
    // and height, measured with the vertical one.
    const double resolution = i % 2 == 0 ? xr : yr;
    const std::string text =
        LengthText(ConvertToUnits(lengths[i], shown.unit, unit, resolution), unit);
    panes_.SetText(op::kLeftField + i, text);
    // Only texts that stand for working_ are remembered. A listed entry leaves them empty, so that
    // ReadCropFields cannot mistake its texts for the working rectangle.
    shownTexts_[i] = typed ? text : std::string();
  }
  panes_.SetText(op::kImageWidthText,
                 LengthText(PixelsToUnits(request_->imageWidth, unit, xr), unit));
  panes_.SetText(op::kImageHeightText,
                 LengthText(PixelsToUnits(request_->imageHeight, unit, yr), unit));
}

// Takes the four fields into working_, or warns about the first bad one and leaves working_ as it
// was. Does nothing until UpdateCropFields has shown the fields once.
bool COperationForm::ReadCropFields() {
  if (request_ == nullptr || !cropShown_) return false;
  const LengthUnit unit = shownUnit_;
  static const char* const kInvalid[] = {
      "Please enter a valid Left coordinate.", "Please enter a valid Top coordinate.",
      "Please enter a valid value for Width.", "Please enter a valid value for Height."};
  const double working[4] = {working_.left, working_.top, working_.width, working_.height};
  double values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const double resolution = i % 2 == 0 ? request_->xResolution : request_->yResolution;
    const std::string text = panes_.GetText(op::kLeftField + i);
    // An untouched text keeps the stored length, since the text is rounded. At 300 pixels per
    // inch, 100 pixels show as 0.3333 inch, and reading that back would give 99.99 pixels.
    if (!shownTexts_[i].empty() && text == shownTexts_[i]) {
      values[i] = ConvertToUnits(working[i], working_.unit, unit, resolution);
      continue;
    }
    // A number that parses is still refused when it cannot be turned into pixels.
    if (!ParseLength(text, unit, values[i]) || !UnitsToPixels(values[i], unit, resolution))
      return RefuseOperation(kInvalid[i]);
  }
  working_ = {values[0], values[1], values[2], values[3], unit};
  // The accepted texts now stand for working_, so the next read treats them as untouched.
  for (int i = 0; i < 4; ++i) shownTexts_[i] = panes_.GetText(op::kLeftField + i);
  return true;
}

bool COperationForm::Validate() {
  if (request_ == nullptr) return false;
  // All changes go into this copy, which replaces the request only after the last check. A refusal
  // therefore leaves the request as it was, and the checks may stop at any point.
  SOperationDetails out = *request_;
  const OperationKind kind = out.kind;
  const int32_t k = Kind();
  if (kind == OperationKind::kModify) {
    const std::string name = panes_.GetText(op::kJobNameField);
    if (name.empty()) return RefuseOperation("Please enter a Job Name.");
    out.jobName = FieldText(name, 128);
  }
  if (kind == OperationKind::kKnockout)
    out.knockoutOption = panes_.GetValue(op::kKnockoutBox) != 0 ? 1 : 0;
  if (IsKind(k, {OperationKind::kModify, OperationKind::kMerge})) {
    const std::string name = panes_.GetText(op::kColorNameField);
    if (name.empty()) return RefuseOperation("Please enter a Color Name.");
    out.colorantName = FieldText(name, 64);
  }
  if (kind == OperationKind::kClean) {
    const int32_t mode = panes_.GetValue(op::kCleanModePopup);
    if (mode == 1 || mode == 2) out.cleanNeighbourhood = mode;
  }
  if (kind == OperationKind::kRotate) {
    out.rotateMirror = panes_.GetValue(op::kMirrorBox) != 0 ? 1 : 0;
    out.rotateAngle = panes_.GetValue(op::kRotationPopup) * 90 - 90;
  }
  const std::string file = panes_.GetText(op::kFileNameField);
  if (file.empty()) return RefuseOperation("Please enter a File Name.");
  out.fileName = FieldText(file, 128);
  if (HasOverwriteBox(k)) out.overwrite = panes_.GetValue(op::kOverwriteBox) != 0 ? 1 : 0;
  out.replaceSource = panes_.GetValue(op::kReplaceBox) != 0 ? 1 : 0;
  if (IsKind(k, {OperationKind::kMerge, OperationKind::kClean}))
    out.polarity = panes_.GetValue(op::kPolarityChoice) == 1 ? 1 : 0;

  if (kind == OperationKind::kCrop) {
    // Held in 64 bits so that left + width and top + height below cannot overflow when the parts
    // fit in 32 bits.
    int64_t left = 0, top = 0, width = 0, height = 0;
    const int32_t selection = panes_.GetValue(op::kCropSelectionPopup);
    const size_t entry = static_cast<size_t>(selection - 2);
    // The first test also guards the unsigned index, which wraps to a huge number for item 1.
    // Without a listed entry the rectangle comes from working_, not from the field texts, so edits
    // must have passed ReadCropFields before.
    if (selection > 1 && entry < entries_.size()) {
      const SCropEntry& e = entries_[entry];
      left = e.left, top = e.top, width = e.width, height = e.height;
    } else {
      const auto l = UnitsToPixels(working_.left, working_.unit, out.xResolution);
      const auto t = UnitsToPixels(working_.top, working_.unit, out.yResolution);
      const auto w = UnitsToPixels(working_.width, working_.unit, out.xResolution);
      const auto h = UnitsToPixels(working_.height, working_.unit, out.yResolution);
      if (!l) return RefuseOperation("Please enter a valid Left coordinate.");
      if (!t) return RefuseOperation("Please enter a valid Top coordinate.");
      if (!w) return RefuseOperation("Please enter a valid value for Width.");
      if (!h) return RefuseOperation("Please enter a valid value for Height.");
      left = *l, top = *t, width = *w, height = *h;
    }
    // Signs are checked before the bounds, so a negative length gets its own message and cannot
    // make the sums below look small enough.
    if (left < 0) return RefuseOperation("Please enter a valid (positive) Left coordinate.");
    if (top < 0) return RefuseOperation("Please enter a valid (positive) Top coordinate.");
    if (width <= 0) return RefuseOperation("Please enter a valid (positive) value for Width.");
    if (height <= 0) return RefuseOperation("Please enter a valid (positive) value for Height.");
    // Pixels count from 0, so in an image 1000 wide the last possible left is 999.
    if (left >= out.imageWidth || top >= out.imageHeight)
      return RefuseOperation("Left and Top coordinates must be within the image boundaries.");
    // The far edge may touch the image's edge: with width 1000, left 200 and a crop of 800 pass,
    // while 801 is refused.
    if (left + width > out.imageWidth || top + height > out.imageHeight)
      return RefuseOperation("Crop area extends beyond image boundaries.");
    out.cropLeft = static_cast<int32_t>(left);
    out.cropTop = static_cast<int32_t>(top);
    out.cropWidth = static_cast<int32_t>(width);
    out.cropHeight = static_cast<int32_t>(height);
  }
  *request_ = std::move(out);
  return true;
}

}  // namespace viewer
