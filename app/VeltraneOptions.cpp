// The core's options, colour library, workspace, remapping, colorant and
// file-information commands. Each closes the shown page when the change
// could invalidate it, runs its dialog or job-list operation, then brings
// the idle down-sampling, the job popup and the panels up to date.

#include "app/FileInformation.h"
#include "app/StatusNames.h"
#include "app/Veltrane.h"
#include "colour/ColorLibrary.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/JobScan.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "roam/DownSampleServer.h"
#include "roam/Thumbnails.h"
#include "roam/WorkSpaceManager.h"

namespace {

// Holds the modal flag for a dialog. It is cleared when the scope ends,
// however it ends (an exception out of a dialog included), unless the
// dialog stays open past the call (Keep) or the flag was cleared on the
// ordinary path already (Clear).
class ModalFlag {
 public:
  ModalFlag() { CMacCoreHelper::SetModalState(true); }
  ~ModalFlag() {
    if (held_) CMacCoreHelper::SetModalState(false);
  }
  ModalFlag(const ModalFlag&) = delete;
  ModalFlag& operator=(const ModalFlag&) = delete;

  void Clear() {
    CMacCoreHelper::SetModalState(false);
    held_ = false;
  }
  void Keep() { held_ = false; }

 private:
  bool held_ = true;
};

}  // namespace

void CVeltrane::StopIdleCopies() {
  if (downSampleServer_->IsWorking()) EndBusy(false, false);
  downSampleServer_->ResetProgress(false, false);
}

void CVeltrane::TakeWorkSpaceFolder() {
  thumbnails_->SetWorkSpacePath(options_->workSpaceFolder);
  downSampleServer_->SetWorkSpacePath(options_->workSpaceFolder);
}

void CVeltrane::ConfigureOptions() {
  ModalFlag modal;
  BeforeOptionsDialog();
  CloseShownPage();
  StopIdleCopies();
  options_->UpdateSystemFigures();

  COptionsRecord next = *options_;
  bool scanOptionChanged = false;
  bool refreshJobStyles = false;
  if (RunConfigureDialog(next)) {
    const COptionsRecord& current = *options_;
    scanOptionChanged = next.refreshOption != current.refreshOption;
    if (next.oldJobStyle != current.oldJobStyle) refreshJobStyles = true;
    if (next.oldJobAlert != current.oldJobAlert) {
      refreshJobStyles = true;
      if (next.oldJobAlert) nextOldJobCheck_ = static_cast<int64_t>(GetUTCSeconds());
    }
    if (next.oldJobMinutes != current.oldJobMinutes) {
      refreshJobStyles = true;
      if (next.oldJobAlert) nextOldJobCheck_ = static_cast<int64_t>(GetUTCSeconds());
    }
    if (next.infoTabsDisabled != current.infoTabsDisabled)
      EnableInfoTabs(next.infoTabsDisabled == 0);
    *options_ = next;
    TakeWorkSpaceFolder();
    downSampleServer_->SetLevelOption(
        ServerLevelOption(options_->idleLimited != 0, options_->downSampleOption),
        options_->zoomOption != 0);
  }
  if (IsOrdinaryInput() && options_->autoRefresh && options_->ready) OnOptionsApplied();
  modal.Clear();

  if (scanOptionChanged) return;
  if (refreshJobStyles)
    AdoptJobList(true);
  else if (options_->idleDownSample)
    downSampleServer_->SetJobManager(jobListView_.get());
}

void CVeltrane::RunColorLibrary(const SColorLibraryRequest& request) {
  const int32_t stage = request.stage;
  ModalFlag modal;
  if (stage == 0 || stage == 1) BeforeOptionsDialog();
  NamedColor colour;
  colour.red = request.red;
  colour.green = request.green;
  colour.blue = request.blue;
  const bool ok = RunColorDialog(colorLibrary_.get(), &colour, stage);

  // The window of stage 1 keeps the flag while it is open; one that did
  // not open leaves nothing to wait for. A refused apply leaves it open.
  if (stage == 1 || (stage == 2 && !ok)) {
    if (ok || stage == 2) modal.Keep();
    return;
  }
  if (ok && (stage == 0 || stage == 2)) {
    const int32_t entry = colorLibrary_->GetCurrentIndex();
    if (entry >= 0 && request.action == 1)
      SetSeparationColor(request.job, request.page, request.separation, entry);
    else if (entry >= 0 && request.action == 2)
      SetColorantColor(request.job, request.page, request.separation, entry);
    FillPaperColorMenus();
    FillColorLibraryMenus();
  }
  if (IsOrdinaryInput() && options_->autoRefresh && options_->ready) OnOptionsApplied();
  modal.Clear();
}

void CVeltrane::ClearWorkSpace() {
  CloseShownPage();
  downSampleServer_->ResetProgress(false, false);
  // The workspace manager reports a failed deletion itself.
  if (AskOKCancelQuestion(
          TranslateText("All down sampled data will be deleted, do you wish to continue?")))
    workSpace_->DeleteAll();
  if (options_->idleDownSample) downSampleServer_->SetJobManager(jobListView_.get());
}

void CVeltrane::RemapPages() {
  if (!currentJobs_) return;
  CloseShownPage();
  downSampleServer_->ResetProgress(true, false);
  BeginBusy(true, false);
  active_ = true;
  remapping_ = true;
  bool changed = false;
  bool done = false;
  {
    CJobScan scan(*currentJobs_);
    done = scan.BuildPagesFromColourPattern(changed);
  }
  remapping_ = false;
  active_ = false;
  EndBusy(true, false);
  if (changed || !done) AdoptJobList(true);
}

void CVeltrane::ClearColorant(int32_t job, int32_t page, int32_t separation) {
  if (!currentJobs_) return;
  currentJobs_->ClearColorant(job, page, separation);
  FillPageTables(currentJobs_.get(), true);
  ShowImageInformation();
  if (pageShown_) Rotate(GeometryChange::kNone);
}

void CVeltrane::ClearSelectedColorants() {
  if (!currentJobs_) return;
  currentJobs_->ClearSelectedColorants();
  FillPageTables(currentJobs_.get(), true);
  ShowImageInformation();
  if (pageShown_) Rotate(GeometryChange::kNone);
}

void CVeltrane::ShowFileInformation() {
  RefreshAfterClose();
  int32_t compression = 0;
  const int64_t bytes = GetSelectedFileSize(compression);
  const bool infoTabs = status_->GetValue(kStatusInfoTabs) == 1;
  ShowFileInfo(FormatFileInformation(bytes, compression, GetCommonFileDate(), infoTabs));
}
