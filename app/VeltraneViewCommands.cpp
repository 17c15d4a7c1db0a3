// The view, display and tool commands of the core: each changes one
// setting, stores it in the status record (saved at once), gives it to the
// roam manager of the shown page and to the open jobs' records (so that a
// job shows again as it was last seen), makes the thumbnails it concerns
// stale and refreshes the roam pane through Rotate.
//
// Without a shown page there is no roam manager: a handler then stores its
// setting and leaves the engine alone.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/CommandState.h"
#include "app/StatusNames.h"
#include "app/Veltrane.h"
#include "colour/CIELab.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "colour/Scanner.h"
#include "foundation/Options.h"
#include "foundation/StatusRecords.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "roam/Thumbnails.h"
#include "views/RoamBase.h"

namespace {

// The other of a switch's two values.
int32_t Flipped(int32_t value, int32_t first, int32_t second) {
  // A value that is neither of the two also becomes the first, so an unset 0 flips to 1 with the
  // pair 1 and 2. The order of the arguments therefore decides which state an unknown value leads
  // to.
  return value == first ? second : first;
}

// Rebuilds a colour from the raw bytes that StoreStatusColor wrote; the two must keep to the same
// byte form.
NamedColor StatusNamedColor(const CStatusRecord& status, StatusColorField field) {
  NamedColor colour;
  colour.Restore(status.GetColor(field).bytes);
  return colour;
}

void StoreStatusColor(CStatusRecord& status, StatusColorField field, const NamedColor& colour) {
  SStatusColor stored;
  colour.Store(stored.bytes);
  status.SetColor(field, stored);
}

// A negative id means stale, with the number kept: 17 becomes -17. The test for a positive id
// makes a second marking harmless, since plain negation would turn -17 back into a fresh 17, and
// it leaves 0 as it is.
void MarkThumbnailStale(SPageEntry& page) {
  if (page.thumbnailId > 0) page.thumbnailId = -page.thumbnailId;
}

// Spacing typed into the grid field, rounded by its magnitude: whole
// numbers from 100, one decimal from 10, two below.
double RoundGridSpacing(double value) {
  // The typed value, not the rounded one, picks the branch. 123.5 gives 124 here, 12.34 goes
  // through 123.9 to 12.3 below, and 0.127 goes through 13.2 to 0.13. 99.96 still takes the
  // one-decimal branch and comes out as 100. Anything under 0.005 ends as 0.
  if (value >= 100) return std::trunc(value + 0.5);
  if (value >= 10) return std::trunc(value * 10 + 0.5) * 0.1;
  return std::trunc(value * 100 + 0.5) * 0.01;
}

}  // namespace

// ---- Turns and mirrors ----

void CVeltrane::MirrorFlip() {
  // The mirror and the two turns are not written to the status record here; they travel as the
  // change handed to Rotate.
  Rotate(GeometryChange::kMirror);
}

void CVeltrane::RotateRight() {
  Rotate(GeometryChange::kRotateRight);
}

void CVeltrane::RotateLeft() {
  Rotate(GeometryChange::kRotateLeft);
}

// ---- Display switches ----

void CVeltrane::ToggleNegative() {
  // The switch is stored as 2 for negative and 1 for positive, and the jobs' polarity takes the
  // same two codes, while the engine and the thumbnails get a bool.
  const int32_t value = Flipped(status_->GetValue(kStatusNegative), 1, 2);
  status_->SetValue(kStatusNegative, value);
  if (thumbnails_) thumbnails_->SetNegative(value == 2);
  if (roamManager_) roamManager_->SetNegative(value == 2);
  Rotate(GeometryChange::kNone);
  if (options_->colorMode != 0) {
    RefreshZoomMenu();
    UpdateTrafficLights();
  }
  if (currentJobs_) {
    for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j) {
      SJobEntry& job = *currentJobs_->GetJob(j);
      // Closed jobs keep their polarity and their thumbnails as they are.
      if (!job.open) continue;
      job.polarity = value;
      for (int32_t p = 0; p < job.GetPageCount(); ++p) MarkThumbnailStale(job.GetPage(p));
    }
  }
  // Comes last so that the tables are refreshed with the new polarity and the stale marks already
  // in place.
  RefreshPageTables(false);
}

void CVeltrane::ToggleTrapBlack() {
  const int32_t value = Flipped(status_->GetValue(kStatusTrapBlack), 1, 2);
  status_->SetValue(kStatusTrapBlack, value);
  if (roamManager_) roamManager_->SetHalfBlack(value == 2);
  Rotate(GeometryChange::kNone);
}

void CVeltrane::ToggleTrapColor() {
  // The on value of this switch is 3, not 2 as for the black one, so the pair and the test further
  // down have to change together.
  const int32_t value = Flipped(status_->GetValue(kStatusTrapColor), 1, 3);
  status_->SetValue(kStatusTrapColor, value);
  if (roamManager_) roamManager_->SetHalfSeparations(value == 3);
  Rotate(GeometryChange::kNone);
}

void CVeltrane::ToggleViewBlack() {
  const int32_t value = Flipped(status_->GetValue(kStatusViewBlack), 1, 2);
  status_->SetValue(kStatusViewBlack, value);
  if (roamManager_) roamManager_->SetGreySeparations(value == 2);
  Rotate(GeometryChange::kNone);
}

// Gathers the overlay switch, both limits and both colours from the status record, so each sender
// hands the engine the complete set. Limit 1 is the maximum and limit 2 the minimum.
InkLimitSettings CVeltrane::StoredInkLimits() const {
  const CStatusRecord& status = *status_;
  InkLimitSettings limits;
  limits.on = status.GetValue(kStatusInkLimitOverlay) == 2;
  limits.maximum = static_cast<int32_t>(status.GetInkLimit1());
  limits.maximumColor = StatusNamedColor(status, kStatusInkLimit1Color);
  limits.minimum = static_cast<int32_t>(status.GetInkLimit2());
  limits.minimumColor = StatusNamedColor(status, kStatusInkLimit2Color);
  return limits;
}

void CVeltrane::ToggleInkLimits() {
  status_->SetValue(kStatusInkLimitOverlay,
                    Flipped(status_->GetValue(kStatusInkLimitOverlay), 1, 2));
  // Sent for both directions of the switch: when the overlay goes off, the engine must receive the
  // settings with on set to false. That is why ResendInkLimits, which returns early in that state,
  // is not used here.
  if (roamManager_) roamManager_->SetInkLimits(StoredInkLimits());
  Rotate(GeometryChange::kNone);
}

void CVeltrane::ResendInkLimits() {
  // While the overlay is off, a changed limit or colour is stored without a redraw. It reaches the
  // engine at the next ToggleInkLimits, which reads the record afresh.
  if (status_->GetValue(kStatusInkLimitOverlay) != 2) return;
  if (roamManager_) roamManager_->SetInkLimits(StoredInkLimits());
  Rotate(GeometryChange::kNone);
}

void CVeltrane::SetMaxInkLimit(int32_t percent) {
  // Kept within what the status record takes back when it is loaded.
  percent = std::clamp(percent, 0, 999);
  // Compared after clamping, so typing 1200 while 999 is stored changes nothing and causes no save
  // or redraw. The cast is sound because a negative input has already become 0.
  if (static_cast<uint32_t>(percent) == status_->GetInkLimit1()) return;
  status_->SetInkLimit1(static_cast<uint32_t>(percent));
  ResendInkLimits();
}

void CVeltrane::SetMinInkLimit(int32_t percent) {
  // The minimum has a narrower range than the maximum: 150 is stored as 99 and -5 as 0. The two
  // limits are not compared with each other.
  percent = std::clamp(percent, 0, 99);
  if (static_cast<uint32_t>(percent) == status_->GetInkLimit2()) return;
  status_->SetInkLimit2(static_cast<uint32_t>(percent));
  ResendInkLimits();
}

void CVeltrane::SetMaxInkLimitColor(const NamedColor& colour) {
  // An unchanged colour ends here, before the record is saved and the pane is refreshed.
  if (!colour.Differs(StatusNamedColor(*status_, kStatusInkLimit1Color))) return;
  StoreStatusColor(*status_, kStatusInkLimit1Color, colour);
  ResendInkLimits();
}

void CVeltrane::SetMinInkLimitColor(const NamedColor& colour) {
  if (!colour.Differs(StatusNamedColor(*status_, kStatusInkLimit2Color))) return;
  StoreStatusColor(*status_, kStatusInkLimit2Color, colour);
  ResendInkLimits();
}

void CVeltrane::ToggleCompareSeparations() {
  const int32_t value = Flipped(status_->GetValue(kStatusSeparationCompare), 1, 2);
  status_->SetValue(kStatusSeparationCompare, value);
  // On is 1 for this switch, the reverse of the negative and the ink limit overlay, where 2 is on.
  // The gamut check and the duplex view below also use 1 for on.
  if (roamManager_) roamManager_->SetCompareSeparations(value == 1);
  Rotate(GeometryChange::kNone);
}

void CVeltrane::ToggleGamutCheck() {
  const int32_t value = Flipped(status_->GetValue(kStatusGamutWarning), 1, 2);
  status_->SetValue(kStatusGamutWarning, value);
  if (roamManager_) roamManager_->SetGamutCheck(value == 1);
  Rotate(GeometryChange::kNone);
}

void CVeltrane::ToggleDuplexView() {
  const int32_t value = Flipped(status_->GetValue(kStatusDuplexView), 1, 2);
  status_->SetValue(kStatusDuplexView, value);
  ShowDuplexWindow(value == 1, status_->GetValue(kStatusBackMirror));
  if (roamManager_) roamManager_->SetDuplexView(value == 1);
  Rotate(GeometryChange::kNone);
}

void CVeltrane::SetPaperFlip(int32_t value) {
  // Two codes are stored, 1 and 5; any input other than 1 becomes 5.
  const int32_t flip = value == 1 ? 1 : 5;
  status_->SetValue(kStatusBackMirror, flip);
  if (roamManager_) roamManager_->SetPaperFlip(flip);
  Rotate(GeometryChange::kNone);
}

void CVeltrane::SwapDuplexSides() {
  // The swap lives in the roam manager alone and leaves the status record untouched.
  if (roamManager_) roamManager_->SwapDuplexSides();
  Rotate(GeometryChange::kNone);
}

void CVeltrane::SetDuplexValue(float value) {
  // Clamped before the comparison, so 1.7 counts as 1.0 and does nothing when 1.0 is already
  // stored.
  value = std::clamp(value, 0.0f, 1.0f);
  if (value == status_->GetDensityScale()) return;
  status_->SetDensityScale(value);
  if (roamManager_) roamManager_->SetDensityScale(value);
  Rotate(GeometryChange::kNone);
}

void CVeltrane::ToggleSquarePixels() {
  const int32_t value = Flipped(status_->GetValue(kStatusSquarePixels), 1, 2);
  status_->SetValue(kStatusSquarePixels, value);
  if (roamManager_) roamManager_->SetSquarePixels(value == 1);
  Rotate(GeometryChange::kZoom);
}

void CVeltrane::SetAspectMode(int32_t mode) {
  // A mode outside 1 to 3 is ignored rather than clamped, and the stored mode stays.
  if (mode < 1 || mode > 3) return;
  status_->SetValue(kStatusAspectMode, mode);
  if (roamManager_) roamManager_->SetAspectMode(mode);
  CRoamBase* view = GetRoamView();
  // The selection tool works on one side, which is mode 1, so the other modes switch to the hand
  // tool. That goes through SetViewTool, which stores the selection set, before Rotate rebuilds
  // the view for the new mode.
  if (mode != 1 && view && view->GetSelectedTool() == RoamToolCode::kSelection) SelectHandTool();
  Rotate(GeometryChange::kLeaveDuplex);
}

void CVeltrane::ToggleColorManage() {
  // This switch is kept in a member and not in the status record. Any value other than 0 counts as
  // on.
  const bool wasOn = colorManage_ != 0;
  colorManage_ = wasOn ? 0 : 1;
  // Switching off shows the colours as stored. Switching on takes the colour method in use,
  // clamped to 0 to 5 before the cast so that an out-of-range method cannot become an unknown
  // ColorMode.
  if (roamManager_)
    roamManager_->SetColorMode(wasOn
                                   ? ColorMode::kAsStored
                                   : static_cast<ColorMode>(std::clamp(ColourMethodInUse(), 0, 5)));
  Rotate(GeometryChange::kNone);
  UpdateTrafficLights();
}

void CVeltrane::SetRoamSpeed(int32_t speed) {
  // The speed concerns how the pane moves, not what it shows, so the view is told directly and no
  // Rotate follows.
  if (status_->GetValue(kStatusViewMode) == speed) return;
  status_->SetValue(kStatusViewMode, speed);
  if (CRoamBase* view = GetRoamView()) view->SetRoamSpeed(speed);
}

void CVeltrane::SetRoamSpeed1() {
  SetRoamSpeed(1);
}

void CVeltrane::SetRoamSpeed2() {
  SetRoamSpeed(2);
}

void CVeltrane::SetRoamSpeed3() {
  SetRoamSpeed(3);
}

// ---- Grid, rulers, panels and palettes ----

float CVeltrane::SetGridSpacing(double typed) {
  // The rounded value is what gets compared: typing 12.34 while 12.3 is stored changes nothing.
  const auto rounded = static_cast<float>(RoundGridSpacing(typed));
  if (rounded != status_->GetGridSpacing()) {
    status_->SetGridSpacing(rounded);
    // A hidden grid needs no message to the view, because ToggleGrid passes the stored spacing
    // along when it turns the lines on.
    if (status_->GetValue(kStatusGridMode) == 2)
      if (CRoamBase* view = GetRoamView())
        view->SetGridMode(GridMode::kLines, status_->GetGridSpacing());
  }
  // Returns the spacing in force after rounding, which may differ from what was typed, so that the
  // caller can show it.
  return status_->GetGridSpacing();
}

void CVeltrane::ToggleGrid() {
  const int32_t value = Flipped(status_->GetValue(kStatusGridMode), 1, 2);
  status_->SetValue(kStatusGridMode, value);
  if (CRoamBase* view = GetRoamView())
    view->SetGridMode(static_cast<GridMode>(value), status_->GetGridSpacing());
}

void CVeltrane::ToggleRulers() {
  // The pair is given as 2 and 1, so a value that is neither shows the rulers, because 2 is the
  // shown state.
  const int32_t value = Flipped(status_->GetValue(kStatusRulers), 2, 1);
  status_->SetValue(kStatusRulers, value);
  ShowRulers(value == 2);
}

void CVeltrane::ToggleSidePanel() {
  // 1 is the open panel; any other stored value opens it. ToggleInfoTabs reads its own value the
  // same way.
  const bool collapse = status_->GetValue(kStatusSidePanel) == 1;
  status_->SetValue(kStatusSidePanel, collapse ? 2 : 1);
  CollapseSidePanel(collapse);
}

void CVeltrane::ToggleInfoTabs() {
  const bool hide = status_->GetValue(kStatusInfoTabs) == 1;
  status_->SetValue(kStatusInfoTabs, hide ? 2 : 1);
  ShowInfoTabs(!hide);
}

void CVeltrane::ToggleMagnifierWindow() {
  const int32_t value = Flipped(status_->GetValue(kStatusMagnifierWindow), 1, 2);
  status_->SetValue(kStatusMagnifierWindow, value);
  ShowMagnifierWindow(value == 1);
}

void CVeltrane::ToggleSelectionSetWindow() {
  const int32_t value = Flipped(status_->GetValue(kStatusSelectionWindow), 1, 2);
  status_->SetValue(kStatusSelectionWindow, value);
  ShowSelectionSetWindow(value == 1);
}

void CVeltrane::TogglePageTableKind() {
  const int32_t value = Flipped(status_->GetValue(kStatusPageList), 1, 2);
  status_->SetValue(kStatusPageList, value);
  const bool list = value == 1;
  ShowListPageTable(list);
  // Refilled after the switch of kind, so that the table now on show gets the rows. Without open
  // jobs a null list is passed.
  FillPageTables(currentJobs_.get(), true);
  // The separations window is hidden beside the list table, but its stored state is left alone.
  // Switching back to the other table reads that state and shows the window again if it was 1.
  if (list)
    ShowSeparationsWindow(false);
  else if (status_->GetValue(kStatusSeparationsWindow) == 1)
    ShowSeparationsWindow(true);
}

void CVeltrane::ToggleSeparationsWindow() {
  const int32_t value = Flipped(status_->GetValue(kStatusSeparationsWindow), 1, 2);
  status_->SetValue(kStatusSeparationsWindow, value);
  ShowSeparationsWindow(value == 1);
}

void CVeltrane::SetAperture(int32_t pixels) {
  // The stored record keeps at most 99, and a stored 0 reads as the default
  // (records from before the aperture was kept hold 0): anything else would
  // measure until the next start only. 0 measures as 1 anyway.
  if (pixels < 1 || pixels > 99 || static_cast<uint32_t>(pixels) == status_->GetAperture()) return;
  status_->SetAperture(static_cast<uint32_t>(pixels));
  // The aperture affects measuring and not the picture, so no Rotate follows.
  if (roamManager_) roamManager_->SetAperture(pixels);
}

void CVeltrane::ToggleApertureTracking() {
  if (CRoamBase* view = GetRoamView()) view->ToggleApertureTracking();
}

void CVeltrane::SelectLightSourceDevice(int32_t index) {
  if (index == lightSourceDevice_ || !measuringDevices_) return;
  if (index < 0 || index >= measuringDevices_->GetCount()) return;
  CScanner* chosen = measuringDevices_->GetScanner(index);
  // The new device has to connect before the old one is let go: if it fails, the previous device
  // stays connected and selected.
  if (!chosen || !chosen->Connect()) return;
  // There may be no previous device, hence the test for null.
  if (CScanner* previous = measuringDevices_->GetScanner(lightSourceDevice_))
    previous->Disconnect();
  lightSourceDevice_ = index;
  ShowLightSourceEditorState();
}

// ---- Tools ----

void CVeltrane::SetViewTool(int32_t tool) {
  CRoamBase* view = GetRoamView();
  if (!view) return;
  const auto next = static_cast<RoamToolCode>(tool);
  // Leaving the selection tool stores the set, and this must happen before SetTool replaces the
  // tool. Choosing the selection tool again while it is active does not store it.
  if (view->GetSelectedTool() == RoamToolCode::kSelection && next != RoamToolCode::kSelection)
    StoreSelectionSet();
  view->SetTool(next);
}

void CVeltrane::SelectHandTool() {
  if (pageShown_) SetViewTool(static_cast<int32_t>(RoamToolCode::kHand));
}

// Prepares the page for selecting: back to one side, crop off. The needed changes are collected as
// flags and handed over in one Rotate at the end, after the tool is set, instead of one refresh
// for each.
void CVeltrane::SelectSelectionTool() {
  GeometryChange changes = GeometryChange::kNone;
  int32_t dx = 0, dy = 0;
  CRoamBase* view = GetRoamView();
  if (roamManager_) {
    if (roamManager_->GetAspectMode() != 1) {
      // The selection works on one side: the stored mode stays for later.
      roamManager_->SetAspectMode(1);
      changes = changes | GeometryChange::kLeaveDuplex;
    }
    if (roamManager_->IsViewSelectionOn()) {
      ImageRect rect{0, 0, 0, 0};
      // A failed call may leave the rectangle partly filled, so it is emptied again, which makes
      // the shift below 0.
      if (!view || !view->GetCurrentSelectionRect(rect)) rect = {0, 0, 0, 0};
      roamManager_->SetViewSelection(false, {0, 0, 0, 0});
      changes = changes | GeometryChange::kCropShift;
      // Without the crop the pane's origin moves back by the crop's corner: a crop starting at
      // left 120 and top 80 gives -120 and -80.
      dx = -rect.left;
      dy = -rect.top;
    }
  }
  SetViewTool(static_cast<int32_t>(RoamToolCode::kSelection));
  Rotate(changes, dx, dy);
}

void CVeltrane::SelectZoomInTool() {
  SetViewTool(static_cast<int32_t>(RoamToolCode::kZoomIn));
}

void CVeltrane::SelectZoomOutTool() {
  SetViewTool(static_cast<int32_t>(RoamToolCode::kZoomOut));
}

void CVeltrane::SelectZoomAreaTool() {
  SetViewTool(static_cast<int32_t>(RoamToolCode::kZoomArea));
}

void CVeltrane::SelectMeasuringTool() {
  // The palette is stored as open and shown even without a page; just the choice of a tool needs
  // one.
  status_->SetValue(kStatusToolsWindow, 1);
  ShowToolsWindow(true);
  if (!pageShown_) return;
  // The last measuring tool where it can measure the page shown, else the
  // hand screen tool where that can, else the line tool: a tool that is off
  // for the page (the automatic screen tool on a contone page or below
  // actual pixels) would be marked nowhere and measure nothing.
  const CRoamBase* view = GetRoamView();
  if (!view) return;
  SCommandStateFacts facts;
  ReadCommandStateFacts(facts);
  RoamToolCode tool = view->GetLastMeasuringTool();
  // No measuring tool used yet means the line tool, which then passes through the same test as a
  // remembered one.
  if (tool == RoamToolCode::kNone) tool = RoamToolCode::kObjectLine;
  if (!MeasuringToolOffered(facts, tool)) {
    tool = MeasuringToolOffered(facts, RoamToolCode::kScreenLine) ? RoamToolCode::kScreenLine
                                                                  : RoamToolCode::kObjectLine;
  }
  SetViewTool(static_cast<int32_t>(tool));
}

void CVeltrane::SelectPaletteTool(int32_t tool) {
  // Without a view this call has no effect, yet the palette still opens and is stored as open.
  SetViewTool(tool);
  status_->SetValue(kStatusToolsWindow, 1);
  ShowToolsWindow(true);
}

void CVeltrane::Select1DTool() {
  SelectPaletteTool(static_cast<int32_t>(RoamToolCode::kObjectLine));
}

void CVeltrane::Select2DTool() {
  SelectPaletteTool(static_cast<int32_t>(RoamToolCode::kObjectRect));
}

void CVeltrane::SelectScreenTool() {
  SelectPaletteTool(static_cast<int32_t>(RoamToolCode::kScreenLine));
}

void CVeltrane::SelectAutoScreenTool() {
  SelectPaletteTool(static_cast<int32_t>(RoamToolCode::kScreenAuto));
}

void CVeltrane::SelectColorTool() {
  SelectPaletteTool(static_cast<int32_t>(RoamToolCode::kColor));
}

void CVeltrane::SelectDensityTool() {
  SelectPaletteTool(static_cast<int32_t>(RoamToolCode::kDensity));
}

void CVeltrane::SelectBarcodeTool() {
  SelectPaletteTool(static_cast<int32_t>(RoamToolCode::kBarcode));
}

void CVeltrane::HideToolsPalette() {
  status_->SetValue(kStatusToolsWindow, 2);
  ShowToolsWindow(false);
  // With the palette gone the hand tool takes over, so that no measuring tool stays active without
  // its window.
  SelectHandTool();
}

void CVeltrane::ToggleViewSelection() {
  CRoamBase* view = GetRoamView();
  if (!roamManager_) return;
  const bool on = !roamManager_->IsViewSelectionOn();
  // The crop and the selection tool exclude each other: turning the crop on leaves the tool here,
  // and SelectSelectionTool turns the crop off. Switching to the hand also stores the selection
  // set before the crop is shown.
  if (on && view && view->GetSelectedTool() == RoamToolCode::kSelection) SelectHandTool();
  if (view) {
    ShowViewSelection(*view, on);
    return;
  }
  // Without a view there is no selection to read and no pane to shift, so the switch alone is
  // passed on with an empty rectangle.
  roamManager_->SetViewSelection(on, {0, 0, 0, 0});
}

// The caller must have checked roamManager_, as ToggleViewSelection does, because it is used here
// without a test.
void CVeltrane::ShowViewSelection(CRoamBase& view, bool on) {
  ImageRect rect{0, 0, 0, 0};
  // Without a current selection the rectangle is empty, so the pane's origin does not move.
  if (!view.GetCurrentSelectionRect(rect)) rect = {0, 0, 0, 0};
  roamManager_->SetViewSelection(on, on ? rect : ImageRect{0, 0, 0, 0});
  // The pane's origin follows the crop's corner.
  view.UpdatePageGeometry(GeometryChange::kCropShift, on ? rect.left : -rect.left,
                          on ? rect.top : -rect.top);
}

// ---- Page and separation edits ----

void CVeltrane::ToggleBackSide(int32_t job, int32_t page) {
  if (!currentJobs_) return;
  currentJobs_->ToggleBackSide(job, page);
  RefreshPageTables(false);
  // The mark is changed and the tables refreshed for whichever page was meant, but the pane is
  // redrawn only if ApplyDuplexSides reports true. The other edits below follow the same pattern,
  // each with its own roam manager call.
  if (pageShown_ && roamManager_ && roamManager_->ApplyDuplexSides()) Rotate(GeometryChange::kNone);
}

void CVeltrane::ToggleBackSideByParity(int32_t parity) {
  if (!currentJobs_) return;
  currentJobs_->ToggleBackSideByParity(parity);
  RefreshPageTables(false);
  if (pageShown_ && roamManager_ && roamManager_->ApplyDuplexSides()) Rotate(GeometryChange::kNone);
}

void CVeltrane::ToggleSeparation(int32_t job, int32_t page, int32_t separation) {
  if (!currentJobs_) return;
  // The mark has to be set before RefreshSeparationGroups runs, since that call decides whether
  // the shown page needs a redraw.
  currentJobs_->ToggleSeparationMark(job, page, separation);
  RefreshPageTables(false);
  if (pageShown_ && roamManager_ && roamManager_->RefreshSeparationGroups())
    Rotate(GeometryChange::kNone);
}

void CVeltrane::ApplySeparationOrder() {
  RefreshPageTables(true);
  // The order shows only while some separation covers those below it.
  if (pageShown_ && roamManager_ && roamManager_->RefreshMarkedSeparations())
    Rotate(GeometryChange::kNone);
}

void CVeltrane::SetSeparationColor(int32_t job, int32_t page, int32_t separation, int32_t entry) {
  if (!currentJobs_) return;
  currentJobs_->SetSeparationColour(job, page, separation, *colorLibrary_, entry);
  ApplySeparationColours();
}

void CVeltrane::SetColorantColor(int32_t job, int32_t page, int32_t separation, int32_t entry) {
  if (!currentJobs_) return;
  currentJobs_->SetColorantColour(job, page, separation, *colorLibrary_, entry);
  ApplySeparationColours();
}

// The shared second half of SetSeparationColor and SetColorantColor, run after the job manager has
// taken the new colour.
void CVeltrane::ApplySeparationColours() {
  RefreshPageTables(false);
  if (pageShown_ && roamManager_ && roamManager_->ApplySeparationColors())
    Rotate(GeometryChange::kNone);
}

const SpectralDataSet& CVeltrane::CurrentLightSourceSet() const {
  // A saved source is taken from the list as long as its index is still within it; otherwise the
  // set being edited is used. The result is a reference into the list or to the member, so a
  // caller should not hold it across changes to either.
  if (lightSourceSaved_ && selectedLightSource_ >= 0 &&
      selectedLightSource_ < lightSources_->GetCount())
    return lightSources_->GetSet(selectedLightSource_);
  return editedLightSource_;
}

// ---- Getters of the tool-bar fields ----

int32_t CVeltrane::GetMaxInkLimit() const {
  return static_cast<int32_t>(status_->GetInkLimit1());
}

int32_t CVeltrane::GetMinInkLimit() const {
  return static_cast<int32_t>(status_->GetInkLimit2());
}

NamedColor CVeltrane::GetMaxInkLimitColor() const {
  return StatusNamedColor(*status_, kStatusInkLimit1Color);
}

NamedColor CVeltrane::GetMinInkLimitColor() const {
  return StatusNamedColor(*status_, kStatusInkLimit2Color);
}

float CVeltrane::GetGridSpacing() const {
  return status_->GetGridSpacing();
}

float CVeltrane::GetDuplexValue() const {
  return status_->GetDensityScale();
}

int32_t CVeltrane::GetAperture() const {
  return static_cast<int32_t>(status_->GetAperture());
}

// ---- Other operations ----

int32_t CVeltrane::FindInputIndex(CMultiConnectionManager& inputs, const char* name,
                                  InputKind kind) {
  // Not found is reported as the count, one past the last index, and not as -1: with 4 inputs of
  // the kind an unknown or null name gives 4. Callers have to compare with the count before using
  // the result as an index. Of several inputs with the same name the first wins.
  const int32_t count = inputs.GetCount(kind);
  if (!name) return count;
  for (int32_t i = 0; i < count; ++i)
    if (inputs.GetConnection(i, kind).name == name) return i;
  return count;
}

void CVeltrane::ComputePaperReading() {
  // The D50 white point with Y as 1, so the readings must be XYZ values on that same scale.
  static constexpr double kD50[3] = {0.9642, 1.0, 0.8249};
  SPaperReading shown;
  shown.count = paperReading_.count;
  // The six values are two XYZ triples, at 0 to 2 and at 3 to 5, each converted to Lab in the same
  // place of the copy. The reading held in paperReading_ stays in XYZ, so this can be run again.
  XYZToLab(&paperReading_.values[0], kD50, &shown.values[0]);
  XYZToLab(&paperReading_.values[3], kD50, &shown.values[3]);
  double sum = 0;
  // The colour difference is the straight distance between the two Lab points: differences of 3, 4
  // and 0 give the root of 25, which is 5. It is computed whatever the count says, and the count
  // is passed along with it.
  for (int i = 0; i < 3; ++i) sum += std::pow(shown.values[i] - shown.values[i + 3], 2);
  shown.difference = std::sqrt(sum);
  shown.devices = measuringDevices_.get();
  ShowPaperReading(shown);
}
