#pragma once
// The operation dialog's behaviour without Qt: how the controls of each
// operation kind's layout are filled from an operation record, which
// controls depend on which, the rotate page's orientation picture, the crop
// page's rectangle in a chosen length unit (typed, or taken from a named
// selection), and the checks that write the controls back into the record.
// The dialog reaches its controls through OperationPanes by pane id, so the
// toolkit dialog and a test's table of fake panes run the same code.

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/PageOperation.h"
#include "ui/logic/Units.h"

namespace viewer {

namespace operation {
// Layouts by kind.
inline constexpr int32_t kModifyLayout = 19200;
inline constexpr int32_t kMergeLayout = 19100;
inline constexpr int32_t kCleanLayout = 19300;
inline constexpr int32_t kRotateLayout = 19400;
inline constexpr int32_t kKnockoutLayout = 29000;
inline constexpr int32_t kCropLayout = 32500;

// Panes (several ids mean different panes in different layouts).
inline constexpr int32_t kJobNameField = 1;        // modify
inline constexpr int32_t kCropSelectionPopup = 1;  // crop: "None", then the selections
inline constexpr int32_t kCleanModePopup = 2;      // clean: 1 eight neighbours, 2 four
inline constexpr int32_t kUnitPopup = 2;           // crop
inline constexpr int32_t kMirrorBox = 3;           // rotate
inline constexpr int32_t kImageWidthText = 3;      // crop
inline constexpr int32_t kRotationPopup = 4;       // rotate: item = degrees / 90 + 1
inline constexpr int32_t kImageHeightText = 4;     // crop
inline constexpr int32_t kOrientationIcon = 5;     // rotate
inline constexpr int32_t kLeftField = 5;           // crop: 5 to 8 left, top, width, height
inline constexpr int32_t kPolarityChoice = 10;     // merge, clean: item 1 when set
inline constexpr int32_t kColorNameField = 11;     // modify, merge
inline constexpr int32_t kKnockoutBox = 11;        // knockout
inline constexpr int32_t kFileNameField = 12;
inline constexpr int32_t kOverwriteBox = 13;  // every kind but merge
inline constexpr int32_t kReplaceBox = 14;
inline constexpr int32_t kJobNameButton = 16;       // modify
inline constexpr int32_t kOverwriteDependent = 17;  // enabled while 13 is on

// Messages.
inline constexpr int32_t kMsgOK = 19115;
inline constexpr int32_t kMsgCancel = 19116;
inline constexpr int32_t kMsgToAll = 19117;
inline constexpr int32_t kMsgMirror = 19103;
inline constexpr int32_t kMsgRotation = 19104;
inline constexpr int32_t kMsgTurn = 19105;
inline constexpr int32_t kMsgOverwrite = 19113;
inline constexpr int32_t kMsgJobName = 19201;
inline constexpr int32_t kMsgCropSelection = 32501;
inline constexpr int32_t kMsgUnit = 32502;
inline constexpr int32_t kMsgLeft = 32505;  // to 32508 for top, width and height

// The first of the eight orientation pictures (one per orientation code).
inline constexpr int32_t kFirstOrientationIcon = 610;
}  // namespace operation

// The layout of a kind; 0 for a kind without one.
int32_t OperationLayout(OperationKind kind);

// The unit popup's items 1 to 5 in their order (in, cm, mm, px, pt) and back.
LengthUnit UnitOfItem(int32_t item);
int32_t ItemOfUnit(LengthUnit unit);

// A named selection the crop can take: its rectangle in pixels of the page.
struct SCropEntry {
  std::string name;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The crop rectangle as typed, in its unit.
struct SWorkingRect {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  LengthUnit unit = LengthUnit::kPixel;
};

// The controls of one dialog by pane id. Values are set without
// broadcasting; a missing pane throws as the toolkit does.
class OperationPanes {
 public:
  virtual ~OperationPanes() = default;
  virtual int32_t GetValue(int32_t pane) const = 0;
  virtual void SetValue(int32_t pane, int32_t value) = 0;
  virtual std::string GetText(int32_t pane) const = 0;
  virtual void SetText(int32_t pane, const std::string& text) = 0;
  virtual void Enable(int32_t pane, bool enabled) = 0;
  // A popup's items (names, each shown as it is); its range becomes 1 to
  // their count.
  virtual void SetItems(int32_t pane, const std::vector<std::string>& items) = 0;
  virtual void SetIcon(int32_t pane, int32_t iconId) = 0;
};

class COperationForm {
 public:
  explicit COperationForm(OperationPanes& panes) : panes_(panes) {}

  // Keeps the record (not owned) and the crop's named selections, and fills
  // the controls of the record's kind.
  void SetRequest(SOperationDetails& request, std::vector<SCropEntry> entries = {});

  // A control's message; false when it is not one of the dialog's own.
  bool ListenToMessage(int32_t message);

  // Reads the four crop fields in the unit they were last shown in (the
  // unit popup's, unless it changed since) into the working rectangle; a field that does not hold a
  // number (or whose pixels would not fit 32 bits) is named in a warning and nothing changes. A
  // field still showing what the dialog wrote keeps its exact length, not
  // the four decimals shown.
  bool ReadCropFields();

  // Checks the controls and writes them into the record; the first problem
  // is shown as a warning and answers false, leaving the record as it was.
  bool Validate();

  const SWorkingRect& WorkingRect() const { return working_; }

 private:
  int32_t Kind() const;
  void UpdateDependentControls();
  void UpdateJobNameDependents();
  void UpdateCropFields();
  void ShowOrientation(int32_t rotation, bool mirror);
  void Turn();

  OperationPanes& panes_;
  SOperationDetails* request_ = nullptr;
  SWorkingRect working_;
  std::string shownTexts_[4];  // the crop fields as last written, while typed
  bool cropShown_ = false;
  LengthUnit shownUnit_ = LengthUnit::kPixel;  // of the crop fields
  std::vector<SCropEntry> entries_;
};

}  // namespace viewer
