// The current input and its job list: choosing an input, loading its stored
// list or scanning its folders in the background task, adopting the result,
// choosing jobs, the old-job check and the input's title.

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "app/BackgroundTask.h"
#include "app/CommandState.h"
#include "app/StatusNames.h"
#include "app/Veltrane.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/JobScan.h"
#include "inputs/RIPMode.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/core/CoreHelper.h"
#include "roam/DownSampleManager.h"
#include "roam/DownSampleServer.h"
#include "roam/RoamManager.h"
#include "roam/Thumbnails.h"
#include "roam/WorkSpaceManager.h"

namespace {

int64_t Now() {
  return static_cast<int64_t>(GetUTCSeconds());
}

// The check of old jobs repeats no sooner than this when nothing is about
// to become old.
constexpr int64_t kLeastOldJobRecheckSeconds = 60;

// A separation's place in a job list: its job's state folder, its file and
// its channel in the file.
std::string SeparationKey(const SJobEntry& job, const SSeparationEntry& separation) {
  return std::to_string(job.status) + ':' +
         std::string(separation.path, strnlen(separation.path, sizeof separation.path)) + '#' +
         std::to_string(separation.indexInFile);
}

// A refresh that keeps the list builds the new one from the marks the
// current list had when its scan began; the operator (and the roam engine,
// which marks what it loaded) may have changed them since. The live marks
// win for every separation still listed. False when a separation the roam
// engine holds is missing from the new list.
bool CarryViewMarks(CJobManager& from, CJobManager& to) {
  struct Live {
    const SJobEntry* job;
    const SPageEntry* page;
    const SSeparationEntry* separation;
    bool found = false;
  };
  std::map<std::string, Live> live;
  for (int32_t j = 0; j < from.GetJobCount(); ++j) {
    const SJobEntry& job = *from.GetJob(j);
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
        live.emplace(SeparationKey(job, page.GetSeparation(s)),
                     Live{&job, &page, &page.GetSeparation(s)});
    }
  }
  // Nothing is carried when the engine holds a separation no longer listed.
  for (int32_t j = 0; j < to.GetJobCount(); ++j) {
    const SJobEntry& job = *to.GetJob(j);
    for (int32_t p = 0; p < job.GetPageCount(); ++p)
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s) {
        const auto at = live.find(SeparationKey(job, job.GetPage(p).GetSeparation(s)));
        if (at != live.end()) at->second.found = true;
      }
  }
  if (std::any_of(live.begin(), live.end(), [](const auto& entry) {
        return !entry.second.found && entry.second.separation->loaded;
      }))
    return false;
  for (int32_t j = 0; j < to.GetJobCount(); ++j) {
    SJobEntry& job = *to.GetJob(j);
    const SJobEntry* was = nullptr;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        SSeparationEntry& separation = page.GetSeparation(s);
        const auto at = live.find(SeparationKey(job, separation));
        if (at == live.end()) continue;
        const Live& old = at->second;
        was = old.job;
        separation.selected = old.separation->selected;
        separation.loaded = old.separation->loaded;
        separation.reducedCopies = old.separation->reducedCopies;
        separation.separationMark = old.separation->separationMark;
        page.listMark = old.page->listMark;
        page.shown = old.page->shown;
        page.compositeId = old.page->compositeId;
      }
    }
    if (!was) continue;
    job.open = was->open;
    job.referenceGeometrySet = was->referenceGeometrySet;
    job.referenceRotation = was->referenceRotation;
    job.referenceMirrored = was->referenceMirrored;
    job.referenceWidth = was->referenceWidth;
    job.referenceHeight = was->referenceHeight;
  }
  return true;
}

}  // namespace

// ---- Input ----

void CVeltrane::SelectInput(int32_t position) {
  const int32_t index = HasTemporaryInput() ? position - 1 : position;
  if (index == currentInput_) return;
  if (pageShown_) {
    ClosePage();
    RefreshAfterClose();
  }
  if (currentInput_ >= -1) {
    downSampleServer_->ResetProgress(false, false);
    if (currentJobs_) currentJobs_->SaveJobs();
    if (currentConnection_) SetSelectedMarks(*currentConnection_, false);
  }
  currentInput_ = index;
  currentConnection_ = SiteInputAt(index);
  if (currentConnection_) SetSelectedMarks(*currentConnection_, true);
  RefreshAccessManager();

  const InputKind kind = currentConnection_ ? currentConnection_->GetKind() : InputKind::kEmpty;
  const int32_t holdMode =
      kind == InputKind::kRIP ? CRIPMode::GetHoldMode(currentConnection_->folder.c_str()) : 0;
  status_->SetValue(kStatusHoldMode, holdMode);
  UpdateInputTitle(kind, false);
  ShowUnits(currentConnection_ ? currentConnection_->pageUnit : -1);
  OpenInput();
  TellInputFolders();
}

void CVeltrane::SelectRememberedInput() {
  currentInput_ = -2;
  currentConnection_ = nullptr;
  int32_t chosen = -2;
  if (HasTemporaryInput() && SiteInputAt(-1)->currentMark) {
    chosen = -1;
  } else {
    for (int32_t i = 0; i < SiteInputCount() && chosen == -2; ++i)
      if (SiteInputAt(i)->currentMark) chosen = i;
    if (chosen == -2 && HasTemporaryInput()) chosen = -1;
    if (chosen == -2 && SiteInputCount() > 0) chosen = 0;
  }
  if (chosen == -2) {
    DeselectInput();
    return;
  }
  const int32_t position = PositionOf(chosen);
  FillInputMenu(SiteInputs(), position);
  currentInput_ = -2;
  SelectInput(position);
}

void CVeltrane::DeselectInput() {
  if (!IsClientInput() && currentInput_ >= 0 && currentJobs_) {
    downSampleServer_->ResetProgress(false, false);
    currentJobs_->SaveJobs();
  }
  currentInput_ = -2;
  currentConnection_ = nullptr;
  UpdateInputTitle(InputKind::kEmpty, false);
  thumbnails_->OpenConnection(CurrentInputDescription());
  FillInputMenu(SiteInputs(), -1);
  ShowUnitsText("");
  AdoptJobList(false);
}

std::unique_ptr<CJobManager> CVeltrane::NewJobList() {
  const InputKind kind = currentConnection_ ? currentConnection_->GetKind() : InputKind::kEmpty;
  std::unique_ptr<CJobManager> jobs = NewJobManager(kind, workSpace_.get());
  if (!jobs) return nullptr;
  JobManagerContext context;
  context.store = currentConnection_ ? database_.get() : nullptr;
  context.input = currentConnection_;
  context.colours = colorLibrary_.get();
  context.filters = filters_.get();
  context.access = accessManager_.get();
  const int32_t order = status_->GetValue(kStatusJobSortOrder);
  if (order >= 1 && order <= 3) context.sortOrder = static_cast<JobSortOrder>(order);
  jobs->SetContext(context);
  return jobs;
}

void CVeltrane::DropPendingJobs() {
  // A scan still running reads the lists; it ends before they go.
  if (pendingScan_ && BackgroundTask().Exists()) EndBackgroundTask();
  keptScan_ = false;
  pendingScan_.reset();
  pendingJobs_.reset();
}

CJobScan& CVeltrane::PendingScan() {
  if (!pendingScan_) pendingScan_ = std::make_unique<CJobScan>(*pendingJobs_);
  return *pendingScan_;
}

void CVeltrane::OpenInput() {
  DropPendingJobs();
  pendingJobs_ = NewJobList();
  if (!pendingJobs_) return;
  if (currentConnection_ && !pendingJobs_->LoadJobs()) {
    // Only this input's copies go: its kind and connection id name them.
    workSpace_->DeleteConnectionFolder(pendingJobs_->GetKindName(),
                                       currentConnection_->connectionId);
    pendingJobs_ = NewJobList();
    if (!pendingJobs_) return;
  }
  if (IsOrdinaryInput() && pendingJobs_->GetJobCount() == 0) {
    RefreshInput(false);
    return;
  }
  AdoptJobList(false);
  // The stored list shows at once; a scan that keeps it follows, so that
  // the files added while the Viewer was closed (or another input was
  // current) appear.
  if (IsOrdinaryInput()) RefreshInput(true);
}

void CVeltrane::RefreshInput(bool keep, bool quietScan) {
  if (keep) {
    downSampleServer_->SetJobManager(nullptr);
  } else if (currentConnection_) {
    downSampleServer_->ResetProgress(false, false);
    thumbnails_->DeleteConnectionThumbnails(CurrentInputDescription());
    workSpace_->DeleteConnectionFolder(currentConnection_->GetKindName(),
                                       currentConnection_->connectionId);
  }
  DropPendingJobs();
  pendingJobs_ = NewJobList();
  if (!pendingJobs_) return;
  BeginBusy(true, true);
  active_ = true;
  if (!IsOrdinaryInput()) return;

  scanTask_.function = &CVeltrane::ScanTask;
  scanTask_.scan = &PendingScan();
  scanTask_.previous = keep ? currentJobs_.get() : nullptr;
  keptScan_ = scanTask_.previous != nullptr;
  scanTask_.shortScan = options_->refreshOption != 0;
  scanTask_.quiet = quietScan;
  StartBackgroundTask(scanTask_);
}

void CVeltrane::ScanTask(BackgroundTaskRecord& record) {
  auto& task = static_cast<SScanTaskRecord&>(record);
  task.scan->ScanInput(task.previous, task.shortScan, task.quiet);
}

void CVeltrane::PollScan() {
  if (!pendingJobs_ || !pendingScan_) return;
  CJobScan& scan = *pendingScan_;
  switch (scan.GetState()) {
    case ScanState::kScanning:
    case ScanState::kBuilding:
    case ScanState::kSaving:
      ShowProgress(true, 0, 0);
      break;
    case ScanState::kReading:
      ShowProgress(false, scan.GetProgress(), scan.GetTotal());
      break;
    case ScanState::kDone:
      FinishRefresh(5, scan.FolderChanged());
      break;
    case ScanState::kFailed:
      FinishRefresh(6, scan.FolderChanged());
      break;
    default:
      break;
  }
}

void CVeltrane::FinishRefresh(int32_t scanState, bool newJobs) {
  const bool ordinary = IsOrdinaryInput();
  if (ordinary) EndBackgroundTask();
  const int32_t position = PositionOf(currentInput_);
  const bool kept = keptScan_ && ordinary;
  keptScan_ = false;
  scanTask_.previous = nullptr;
  // The list a kept scan replaces lives until the tables show the new one.
  std::unique_ptr<CJobManager> replaced;
  if (scanState == 5) {
    FillPaperColorMenus();
    if (currentConnection_ && !currentConnection_->available) {
      currentConnection_->available = 1;
      ShowInputAvailability(position, true);
    }
    // A page shown meanwhile stays: the new list takes the current one's
    // place under it. Without the page's files it closes, as before.
    const bool carried =
        kept && pendingJobs_ && currentJobs_ && CarryViewMarks(*currentJobs_, *pendingJobs_);
    if (carried && pageShown_) replaced = AdoptBesideShownPage();
    AdoptJobList(replaced != nullptr);
  } else {
    DropPendingJobs();
    if (currentConnection_ && currentConnection_->available) {
      currentConnection_->available = 0;
      ShowInputAvailability(position, false);
    }
    // The list the input had stays current; only its presentation is
    // refreshed.
    AdoptJobList(true);
  }
  // A page still shown keeps the view active.
  active_ = pageShown_;
  EndBusy(true, true);

  CommandState state;
  ComputeCommandState(state);
  UpdateToolBars(state);
  ComputeCommandState(state);
  SetCommandState(state);

  if (ordinary && options_->autoRefresh) {
    lastRefreshTime_ = Now();
    if (options_->ready) OnOptionsApplied();
  }
  CMacCoreHelper::SetModalState(false);
  if (scanState == 5 && newJobs && options_->oldJobStyle) {
    SetNotification(true);
    ShowAlertText(TranslateText("Scanned new jobs on Refresh."));
    SetNotification(false);
  }
}

void CVeltrane::WaitForScan() {
  CBackgroundTask& task = BackgroundTask();
  if (!task.Exists()) return;
  BeginBusy(false, false);
  // The events handled meanwhile may run the idle task, which finishes the
  // refresh and ends the task itself: the wait ends then too (it waited
  // for ever, and the Viewer never quit).
  while (task.Exists() && !task.Finished()) {
    task.GiveTime();
    YieldToSystem();
  }
  PollScan();
  if (task.Exists()) EndBackgroundTask();
  EndBusy(false, false);
}

// ---- Job list ----

void CVeltrane::AdoptJobList(bool keep) {
  if (!keep) {
    if (pageShown_) ClosePage();
    downSampleServer_->SetJobManager(nullptr);
    jobListView_.reset();
    currentJobs_ = std::move(pendingJobs_);
    pendingScan_.reset();
    if (!currentJobs_) currentJobs_ = NewJobList();
    if (!currentJobs_) return;
    const auto* hotFolder = dynamic_cast<const CSTDConnection*>(currentConnection_);
    jobListView_ = std::make_unique<CJobListOf<CJobManager>>(
        *currentJobs_, hotFolder ? hotFolder->outputFolder : std::string());
    if (options_->idleDownSample) downSampleServer_->SetJobManager(jobListView_.get());
    // A new list is checked for old jobs at the next idle pass.
    nextOldJobCheck_ = 0;
  }
  if (!currentJobs_ || !jobListView_) return;
  if (currentInput_ >= -1) {
    thumbnails_->OpenConnection(CurrentInputDescription());
    thumbnails_->PurgeUnused(*jobListView_);
  }

  int32_t current = -1;
  for (int32_t j = 0; j < currentJobs_->GetJobCount() && current < 0; ++j)
    if (currentJobs_->GetJob(j)->open) current = j;
  if (current < 0 && currentJobs_->GetJobCount() > 0) {
    currentJobs_->GetJob(0)->open = 1;
    current = 0;
  }
  int32_t second = -1;
  if (currentConnection_) {
    currentConnection_->currentJobIndex = current;
    second = std::max(currentConnection_->jobPopupFont, -1);
  }
  SJobPopupFill fill;
  fill.jobs = currentJobs_.get();
  fill.selected = current;
  if (second >= 0) fill.font = std::to_string(second);
  fill.firstHighlight = options_->oldJobStyle != 0;
  fill.secondHighlight = options_->oldJobAlert != 0;
  FillJobPopup(fill);
  const SJobEntry* job = current >= 0 ? currentJobs_->GetJob(current) : nullptr;
  UpdateJobIcon(currentConnection_, current, job);
  if (job) TakeJobSpectralSets(*job);
  FillPageTables(currentJobs_.get(), true);
  ShowImageInformation();
  TellInputFolders();
}

std::unique_ptr<CJobManager> CVeltrane::AdoptBesideShownPage() {
  downSampleServer_->SetJobManager(nullptr);
  std::unique_ptr<CJobManager> replaced = std::move(currentJobs_);
  currentJobs_ = std::move(pendingJobs_);
  pendingScan_.reset();
  const auto* hotFolder = dynamic_cast<const CSTDConnection*>(currentConnection_);
  jobListView_ = std::make_unique<CJobListOf<CJobManager>>(
      *currentJobs_, hotFolder ? hotFolder->outputFolder : std::string());
  roamManager_->SetJobList(jobListView_.get());
  if (options_->idleDownSample) downSampleServer_->SetJobManager(jobListView_.get());
  nextOldJobCheck_ = 0;
  return replaced;
}

void CVeltrane::RefreshOnTimer() {
  if (!IsOrdinaryInput() || !options_->autoRefresh || !options_->ready) return;
  if (CMacCoreHelper::IsModal() || pendingJobs_ || remapping_ || printing_ ||
      BackgroundTask().Exists())
    return;
  // An interval of 0 scans again a second after the last scan, not at every
  // idle pass.
  const int64_t interval = std::max<int64_t>(options_->refreshInterval, 1);
  const int64_t now = Now();
  if (now - lastRefreshTime_ < interval) return;
  lastRefreshTime_ = now;
  // An input whose last scan found its folder gone was named to the
  // operator then; the timer's scans stay quiet until the folder is back
  // rather than raising the same box at every interval. The check is the
  // scan's own, in its background task: a RIP's host probe can wait for
  // seconds.
  RefreshInput(true, currentConnection_ && !currentConnection_->available);
}

void CVeltrane::SelectJob(int32_t index, bool add, bool refreshTables) {
  if (!currentJobs_ || index < 0 || index >= currentJobs_->GetJobCount()) return;
  const int32_t current = currentConnection_ ? currentConnection_->currentJobIndex : -1;
  const bool hasCurrent = current >= 0 && current < currentJobs_->GetJobCount();
  if (!hasCurrent) add = false;
  bool reselect = false;
  if (!add)
    for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j)
      if (j != index && currentJobs_->GetJob(j)->open) reselect = true;
  if (index == current && !reselect) return;

  SJobEntry& job = *currentJobs_->GetJob(index);
  if (add) {
    if (job.open) {
      currentConnection_->currentJobIndex = index;
      MarkJobInPopup(current, true);
      MarkJobInPopup(index, true);
      UpdateJobIcon(currentConnection_, index, &job);
      return;
    }
    const SPageEntry& mine = currentJobs_->GetJob(current)->GetPage(0);
    const SPageEntry& theirs = job.GetPage(0);
    const char* refusal = nullptr;
    if (mine.horizontalResolution != theirs.horizontalResolution ||
        mine.verticalResolution != theirs.verticalResolution)
      refusal = "Can not select two jobs with different Image Resolutions.";
    else if (mine.width != theirs.width || mine.height != theirs.height)
      refusal = "Can not select two jobs with different Image Dimensions.";
    else if (mine.rasterDepth != theirs.rasterDepth || mine.interleaving != theirs.interleaving)
      refusal = "Can not select two jobs with different Image Types.";
    if (refusal) {
      SelectJobInPopup(current);
      ShowWarningText(TranslateText(refusal));
      return;
    }
  } else {
    if (pageShown_) ClosePage();
    for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j) {
      SJobEntry& other = *currentJobs_->GetJob(j);
      if (!other.open) continue;
      other.open = 0;
      MarkJobInPopup(j, false);
    }
  }
  job.open = 1;
  job.newMark = 0;
  SetJobStyle(index, job, options_->oldJobStyle != 0, options_->oldJobAlert != 0);
  if (currentConnection_) currentConnection_->currentJobIndex = index;
  MarkJobInPopup(index, true);
  UpdateJobIcon(currentConnection_, index, &job);
  TakeJobSpectralSets(job);
  if (refreshTables) {
    FillPageTables(currentJobs_.get(), true);
    ShowImageInformation();
  }
}

void CVeltrane::CheckOldJobs() {
  if (CMacCoreHelper::IsModal() || !options_->oldJobAlert || !currentJobs_) return;
  const int64_t now = Now();
  if (now <= nextOldJobCheck_ || currentInput_ < 0) return;

  const int64_t age = static_cast<int64_t>(options_->oldJobMinutes) * 60;
  int64_t soonest = std::numeric_limits<int64_t>::max();
  bool changed = false;
  for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j) {
    SJobEntry& job = *currentJobs_->GetJob(j);
    const uint8_t was = job.oldMark;
    job.oldMark = 0;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const int64_t t = static_cast<int64_t>(page.GetSeparation(s).fileDate);
        if (now - t >= age)
          job.oldMark = 1;
        else if (t < now)
          soonest = std::min(soonest, t + age - now);
      }
    }
    if (job.oldMark != was) {
      changed = true;
      SetJobStyle(j, job, options_->oldJobStyle != 0, options_->oldJobAlert != 0);
    }
  }
  // Nothing about to become old: look again after one interval, not at
  // every idle pass.
  if (soonest == std::numeric_limits<int64_t>::max())
    soonest = std::max(age, kLeastOldJobRecheckSeconds);
  nextOldJobCheck_ = now + soonest;
  if (changed) {
    SetNotification(true);
    ShowAlertText(TranslateText("Some jobs have now become old."));
    SetNotification(false);
  }
}

bool CVeltrane::IdleTask() {
  // A task other than the scan ends here once its function returned.
  if (!pendingScan_ && BackgroundTask().Finished()) EndBackgroundTask();
  PollScan();
  FinishDeferredClientRemoval();
  RefreshOnTimer();
  // Ink coverages read from the shown page's files changed the job list.
  if (pageShown_ && roamManager_ && roamManager_->ArePageTablesChanged()) {
    roamManager_->ClearPageTablesChanged();
    RefreshPageTables(false);
  }
  CheckOldJobs();
  // The shown page's own copies come first: the idle copies of other pages
  // wait while they are being made.
  if (CMacCoreHelper::IsModal() || pendingJobs_ || remapping_ || printing_ ||
      (roamManager_ && roamManager_->IsDownSampling()))
    return false;
  if (BackgroundTask().Exists()) return true;
  downSampleServer_->Idle();
  if (downSampleServer_->HasFinishedSeparation() && status_->GetValue(kStatusPageList) == 2)
    RefreshPageTables(false);
  if (downSampleServer_->IsWorking()) {
    BeginBusy(false, false);
    return true;
  }
  EndBusy(false, false);
  return false;
}

InputDescription CVeltrane::CurrentInputDescription() const {
  InputDescription input;
  if (!currentConnection_) return input;
  input = DescribeInput(*currentConnection_);
  if (const auto* hotFolder = dynamic_cast<const CSTDConnection*>(currentConnection_))
    input.outputFolder = hotFolder->outputFolder;
  return input;
}

void CVeltrane::ConfigureBackgroundImaging() {
  const CStatusRecord& status = *status_;
  const bool dotGain = status.GetValue(kStatusDotGainApplied) == 1;
  thumbnails_->SetNegative(status.GetValue(kStatusNegative) == 2);
  thumbnails_->SetDotGainEnabled(dotGain);
  thumbnails_->SetDotGainSetIndex(selectedDotGainSet_);
  thumbnails_->SetToneCurveEnabled(status.GetValue(kStatusToneCurvesApplied) == 1);
  thumbnails_->SetToneCurveSetIndex(selectedToneCurveSet_);
  thumbnails_->SetWorkSpacePath(options_->workSpaceFolder);
  downSampleServer_->SetDotGainSetList(dotGainSets_.get());
  downSampleServer_->SetDotGainEnabled(dotGain);
  downSampleServer_->SetDotGainSetIndex(selectedDotGainSet_);
  downSampleServer_->SetWorkSpacePath(options_->workSpaceFolder);
  downSampleServer_->SetLevelOption(
      ServerLevelOption(options_->idleLimited != 0, options_->downSampleOption),
      options_->zoomOption != 0);
}

// ---- Title ----

void CVeltrane::UpdateInputTitle(InputKind kind, bool provisional) {
  const bool client = IsClientInput();
  const bool ordinary = IsOrdinaryInput();
  if (kind == InputKind::kEmpty && currentInput_ >= 0 && !client && currentConnection_)
    kind = currentConnection_->GetKind();

  auto byKind = [kind](bool withRIP) -> const char* {
    switch (kind) {
      case InputKind::kRIP:
        return withRIP ? "RIP Input" : "No Input";
      case InputKind::kTIFF:
        return "TIFF Input";
      case InputKind::kRAS:
        return "EWF Input";
      case InputKind::kLEN:
        return "LEN Input";
      case InputKind::kPDI:
        return "PDI Input";
      default:
        return "No Input";
    }
  };
  std::string title;
  int32_t holdMode = 0;
  if (currentInput_ == -2) {
    title = byKind(true);
  } else if (client) {
    title = std::string(byKind(true)) + " - Client";
  } else if (ordinary) {
    holdMode = status_->GetValue(kStatusHoldMode);
    if (holdMode == 1)
      title = "RIP Input - Direct";
    else if (holdMode == 2)
      title = "RIP Input - Held";
    else
      title = byKind(false);
  }
  ready_ = !provisional;
  ShowInputTitle(TranslateText(title.c_str()));
}

void CVeltrane::TellInputFolders() {
  auto* hotFolder = dynamic_cast<CSTDConnection*>(currentConnection_);
  if (!hotFolder) {
    ShowInputFolders(false, SInputFolders{}, nullptr);
    return;
  }
  ShowInputFolders(true, SInputFolders{hotFolder->folder, hotFolder->outputFolder},
                   accessManager_.get());
}
