// The core's side of the command state: the snapshot of its managers that
// the record is computed from, and the two call-backs that receive it.

#include "app/CommandState.h"
#include "app/Veltrane.h"
#include "foundation/Options.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "views/RoamBase.h"

// The value -1 counts as the client input by itself, whatever the connection. Any other negative
// value, a missing connection or the temporary flag gives false. Otherwise the kind and the id
// must both match, so an equal id on a connection of another kind is not taken for the client.
bool CVeltrane::IsClientInput() const {
  if (currentInput_ == -1) return true;
  if (currentInput_ < 0 || !currentConnection_ || clientInputTemporary_) return false;
  return static_cast<int32_t>(currentConnection_->GetKind()) == clientInputKind_ &&
         currentConnection_->connectionId == clientInputId_;
}

// Not the plain opposite of IsClientInput: with `currentInput_` at -2 both answer false.
bool CVeltrane::IsOrdinaryInput() const {
  return currentInput_ >= 0 && !IsClientInput();
}

// The index comes from the connection and the list from elsewhere, so it is checked against the
// list's present length before use. Callers must expect null.
const SJobEntry* CVeltrane::CurrentJob() const {
  if (!currentJobs_ || !currentConnection_) return nullptr;
  const int32_t index = currentConnection_->currentJobIndex;
  if (index < 0 || index >= currentJobs_->GetJobCount()) return nullptr;
  return currentJobs_->GetJob(index);
}

void CVeltrane::ComputeCommandState(CommandState& state) {
  SCommandStateFacts f;
  ReadCommandStateFacts(f);
  ::ComputeCommandState(f, state);
}

void CVeltrane::ReadCommandStateFacts(SCommandStateFacts& f) {
  f.status = status_.get();
  f.ready = ready_ && !pendingJobs_ && !remapping_ && !printing_;
  CRoamManager* roam = roamManager_.get();
  // The block below calls through `roam`, so the flag alone is not enough. Without a page these
  // facts keep the values that SCommandStateFacts starts with.
  f.pageShown = pageShown_ && roam != nullptr;
  if (f.pageShown) {
    f.downSampling = roam->IsDownSampling();
    f.someLevelNotReady = !zoomLevelsAvailable_;
    f.currentLevelReady = roam->IsCurrentLevelAvailable();
    f.integerResolutionRatio = roam->IsIntegerResolutionRatio();
    f.viewSelectionOn = roam->IsViewSelectionOn();
    f.comparing = roam->IsComparing();
    f.aspectMode = roam->GetAspectMode();
    f.orientation = roam->GetOrientation();
    f.zoom = zoomLevel_;
    // Levels count from 0: with 8 levels the last one is 7.
    f.lastZoomLevel = roam->GetZoomLevelCount() - 1;
    f.actualPixelsLevel = roam->GetActualPixelsLevel();
    f.bestFitLevel = BestFitZoomLevel();
    f.depth1 = CheckSelectedSeparations(1, 0);
    f.depth8 = CheckSelectedSeparations(8, 0);
    f.twoSeparations = CheckSelectedSeparations(0, 2);
  }
  ReadRoamViewFacts(f);
  f.ordinaryInput = IsOrdinaryInput();
  f.storedInputCurrent = currentInput_ >= 0;
  f.siteInputsNotEmpty = SiteInputCount() > 0;
  const SJobEntry* job = CurrentJob();
  // A non-null job also proves that `currentJobs_` is set, because CurrentJob returns null without
  // it.
  f.canBuildPagesFromColours = job && currentJobs_->CanBuildPagesFromColours();
  f.canHaveNotes = job && currentJobs_->CanHaveNotes(*job);
  f.refreshTimer = options_->autoRefresh != 0;
  f.refreshArmed = options_->ready != 0;
  f.tabLock = options_->infoTabsDisabled != 0;
  f.colourMethod = ColourMethodInUse();
  f.colourDisplay = colourDisplay_;
  f.userCanEdit = currentUser_.isAdmin != 0;
}

// With no view the three facts stay as the caller left them.
void CVeltrane::ReadRoamViewFacts(SCommandStateFacts& facts) {
  const CRoamBase* view = GetRoamView();
  if (!view) return;
  facts.tool = static_cast<int32_t>(view->GetSelectedTool());
  facts.hasSelectionRect = view->HasCurrentSelection();
  facts.apertureTracking = view->IsApertureTracking();
}

void CVeltrane::UpdateCommandState() {
  CommandState state;
  ComputeCommandState(state);
  SetCommandState(state);
}

void CVeltrane::RefreshInfo() {
  CommandState state;
  ComputeCommandState(state);
  UpdateToolBars(state);
}

void CVeltrane::SetViewSize(int32_t width, int32_t height) {
  // Taken before the new size is stored; the tool bars are refreshed only when the resize moves
  // the best-fit level.
  const int32_t before = BestFitZoomLevel();
  viewWidth_ = width;
  viewHeight_ = height;
  if (BestFitZoomLevel() != before) RefreshInfo();
}
