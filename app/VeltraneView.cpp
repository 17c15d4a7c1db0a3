// Showing and closing a page: the roam manager of the input's kind is made
// for the selected separations of the open jobs, configured from the
// options, the status record and the job's remembered view, and attached to
// the roam pane; the zoom levels of the shown page; quitting.

#include <algorithm>

#include "app/BackgroundTask.h"
#include "app/StatusNames.h"
#include "app/Veltrane.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "foundation/Options.h"
#include "foundation/StatusRecords.h"
#include "inputs/JobManager.h"
#include "pagebuffer/PageBuffer.h"
#include "roam/DownSampleManager.h"
#include "roam/DownSampleServer.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "views/RoamBase.h"

namespace {

// The roam manager for a job of the given status on an input of the given
// kind; null when the job cannot be shown.
std::unique_ptr<CRoamManager> NewRoamManager(int32_t jobStatus, InputKind inputKind,
                                             CWorkSpaceManager* workSpace) {
  switch (jobStatus) {
    case kJobActiveInRIP:
    case kJobHeld:
      return std::make_unique<CRIPRoamManager>(workSpace);
    case kJobInInputFolder:
    case kJobApproved:
    case kJobRejected:
      break;
    default:
      return nullptr;
  }
  switch (inputKind) {
    case InputKind::kRIP:
      return std::make_unique<CRIPRoamManager>(workSpace);
    case InputKind::kTIFF:
      return std::make_unique<CTIFFRoamManager>(workSpace);
    case InputKind::kLEN:
      return std::make_unique<CLENRoamManager>(workSpace);
    case InputKind::kPDI:
      return std::make_unique<CPDIRoamManager>(workSpace);
    case InputKind::kRAS:
      return std::make_unique<CRASRoamManager>(workSpace);
    default:
      return nullptr;
  }
}

void InvalidateThumbnails(SJobEntry& job) {
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    SPageEntry& page = job.GetPage(p);
    if (page.thumbnailId > 0) page.thumbnailId = -page.thumbnailId;
  }
}

}  // namespace

bool CVeltrane::CheckSelectedSeparations(int32_t depth, int32_t count) const {
  if (!currentJobs_) return false;
  int32_t selected = 0;
  for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j) {
    const SJobEntry& job = *currentJobs_->GetJob(j);
    if (!job.open) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        if (!page.GetSeparation(s).selected) continue;
        if (depth != 0 && page.rasterDepth != depth) return false;
        if (count != 0 && ++selected > count) return false;
      }
    }
  }
  return count == 0 || selected == count;
}

void CVeltrane::OpenSelectedJobs() {
  if (!currentJobs_ || !currentConnection_) return;
  const int32_t jobIndex = currentConnection_->currentJobIndex;
  if (jobIndex < 0 || jobIndex >= currentJobs_->GetJobCount()) return;
  SJobEntry& job = *currentJobs_->GetJob(jobIndex);
  std::unique_ptr<CRoamManager> roam =
      NewRoamManager(job.status, currentConnection_->GetKind(), workSpace_.get());
  if (!roam) return;
  CStatusRecord& status = *status_;
  const int32_t jobCount = currentJobs_->GetJobCount();

  // The paper mode (the orientation the page is shown in): a job without
  // one takes the last one used, and so do the other open jobs.
  int32_t paperMode = job.orientation;
  if (paperMode < 0) {
    paperMode = status.GetValue(kStatusPaperMode);
    status.SetValue(kStatusPaperMode, paperMode);
    for (int32_t j = 0; j < jobCount; ++j) {
      SJobEntry& other = *currentJobs_->GetJob(j);
      if (!other.open) continue;
      other.orientation = paperMode;
      InvalidateThumbnails(other);
    }
    RefreshPageTables(false);
  }

  NamedColor paper;
  paper.Restore(status.GetColor(kStatusPaperColor).bytes);
  if (const NamedColor* remembered =
          job.paperColorId >= 0 ? colorLibrary_->FindById(job.paperColorId) : nullptr) {
    paper = *remembered;
    ShowPaperColor(paper);
    SStatusColor stored;
    paper.Store(stored.bytes);
    status.SetColor(kStatusPaperColor, stored);
    colorLibrary_->AddRecent(paper);
    FillColorLibraryMenus();
  }

  if (job.polarity != 0) {
    status.SetValue(kStatusNegative, job.polarity == 2 ? 2 : 1);
  } else {
    for (int32_t j = 0; j < jobCount; ++j) {
      SJobEntry& other = *currentJobs_->GetJob(j);
      if (!other.open) continue;
      InvalidateThumbnails(other);
      if (other.polarity != 0) continue;
      int32_t found = 0;
      for (int32_t p = 0; p < other.GetPageCount() && found == 0; ++p)
        found = SJobEntry::DetectPolarity(other.GetPage(p));
      if (found != 0) {
        other.polarity = found;
        status.SetValue(kStatusNegative, found == 2 ? 2 : 1);
      }
    }
    RefreshPageTables(false);
  }

  const bool depth1 = CheckSelectedSeparations(1, 0);
  const bool depth8 = CheckSelectedSeparations(8, 0);
  if (depth1 && job.dotGainState == 1) {
    status.SetValue(kStatusDotGainApplied, 1);
    const int32_t found = dotGainSets_->FindSetById(job.dotGainSetId);
    if (found >= 0) {
      selectedDotGainSet_ = found;
      FillDotGainSetMenu(dotGainSets_.get(), found);
      status.SetValue(kStatusDotGainSet, found);
    }
  }
  if (depth8 && job.toneCurveState == 1) {
    status.SetValue(kStatusToneCurvesApplied, 1);
    const int32_t found = toneCurveSets_->FindSetById(job.toneCurveSetId);
    if (found >= 0) {
      selectedToneCurveSet_ = found;
      FillToneCurveSetMenu(toneCurveSets_.get(), found);
      status.SetValue(kStatusToneCurveSet, found);
    }
  }

  RoamConfiguration configuration;
  configuration.jobs = jobListView_.get();
  configuration.inputFolder = currentConnection_->folder;
  configuration.downSampleOption = options_->downSampleOption;
  configuration.levelOffset = options_->zoomValue;
  configuration.linearZoomSteps = options_->zoomOption != 0;
  configuration.colorMode = static_cast<ColorMode>(std::clamp(options_->colorMode, 0, 5));
  configuration.observer1964 = options_->observer != 0;
  configuration.profileName = options_->profileName;
  configuration.absoluteIntent = options_->renderingIntent == 1;
  configuration.viewWidth = viewWidth_;
  configuration.viewHeight = viewHeight_;
  configuration.orientation = static_cast<OrientationCode>(std::clamp(paperMode, 0, 7));
  configuration.connectionId = currentConnection_->connectionId;
  configuration.workSpaceFolder = options_->workSpaceFolder;
  if (!jobListView_ || !roam->Configure(configuration)) return;

  // Display settings, in the order the renderer expects them.
  colourDisplay_ = true;
  roam->SetNegative(status.GetValue(kStatusNegative) == 2);
  roam->SetSquarePixels(status.GetValue(kStatusSquarePixels) == 1);
  if (status.GetValue(kStatusTrapBlack) == 2) {
    roam->SetHalfBlack(true);
    colourDisplay_ = false;
  }
  if (status.GetValue(kStatusTrapColor) == 3) {
    roam->SetHalfSeparations(true);
    colourDisplay_ = false;
  }
  roam->SetPaperColor(paper);
  roam->SetGreySeparations(status.GetValue(kStatusViewBlack) == 2);
  roam->SetInkLimits({.on = status.GetValue(kStatusInkLimitOverlay) == 2,
                      .maximum = static_cast<int32_t>(status.GetInkLimit1()),
                      .minimum = static_cast<int32_t>(status.GetInkLimit2())});
  if (status.GetValue(kStatusDuplexView) == 1) {
    roam->SetDuplexView(true);
    colourDisplay_ = false;
  }
  roam->SetPaperFlip(status.GetValue(kStatusBackMirror));
  roam->SetAspectMode(status.GetValue(kStatusAspectMode));
  roam->SetDensityScale(status.GetDensityScale());
  if (depth1 && selectedDotGainSet_ >= 0 && selectedDotGainSet_ < dotGainSets_->GetCount())
    roam->SetDotGainSet(status.GetValue(kStatusDotGainApplied) == 1,
                        dotGainSets_->GetSet(selectedDotGainSet_));
  if (depth8 && selectedToneCurveSet_ >= 0 && selectedToneCurveSet_ < toneCurveSets_->GetCount())
    roam->SetToneCurveSet(status.GetValue(kStatusToneCurvesApplied) == 1,
                          toneCurveSets_->GetSet(selectedToneCurveSet_));
  const int32_t method = std::clamp(options_->colorMode, 0, 5);
  roam->SetColorMode(colourDisplay_ ? static_cast<ColorMode>(method) : ColorMode::kAsStored);
  roam->SetGamutCheck(status.GetValue(kStatusGamutWarning) == 1);
  if (method != 0 && method != 1) {
    if (selectedLightSource_ >= 0 && selectedLightSource_ < lightSources_->GetCount())
      roam->SetLightSourceSet(lightSources_->GetSet(selectedLightSource_));
    if (selectedInkSet_ >= 0 && selectedInkSet_ < inkSets_->GetCount())
      roam->SetInkSet(inkSets_->GetSet(selectedInkSet_));
  }
  roam->SetCompareSeparations(status.GetValue(kStatusSeparationCompare) == 1 &&
                              CheckSelectedSeparations(0, 2));

  downSampleServer_->ResetProgress(false, true);
  if (!roam->SyncWithJobList()) return;
  roamManager_ = std::move(roam);

  SRoamViewSettings settings;
  settings.roamSpeed = status.GetValue(kStatusViewMode);
  settings.gridMode = status.GetValue(kStatusGridMode);
  settings.gridSpacing = status.GetGridSpacing();
  settings.lengthUnit = currentConnection_->pageUnit;
  settings.rulingUnit = currentConnection_->screenUnit;
  settings.readoutMode = currentConnection_->colourUnit;
  AttachRoamView(roamManager_.get(), settings);
  if (CRoamBase* view = GetRoamView())
    view->SetLastMeasuringTool(static_cast<RoamToolCode>(lastMeasuringTool_));

  pageShown_ = true;
  dotGainSaved_ = true;
  toneCurveSaved_ = true;

  std::array<uint8_t, 8> availability{};
  if (IsOrdinaryInput() && currentUser_.isAdmin) {
    const SelectionStatus flags = currentJobs_->GetSelectionStatus();
    for (size_t i = 1; i < flags.size(); ++i) availability[i] = flags[i];
  }
  EnableViewButton(availability);

  zoomLevel_ = roamManager_->GetCurrentLevel();
  RefreshZoomMenu();
  const int32_t last = roamManager_->GetZoomLevelCount() - 1;
  if (options_->defaultView == 2 && options_->downSampleOption >= 2 &&
      options_->downSampleOption <= 4)
    SetZoomLevel(BestFitZoomLevel());
  else if (options_->defaultView == 3)
    SetZoomLevel(std::clamp(options_->zoomLevel, 0, last));

  if (status.GetValue(kStatusDuplexView) == 1)
    ShowDuplexWindow(true, status.GetValue(kStatusBackMirror));
  if (status.GetValue(kStatusToolsWindow) == 1) ShowToolsWindow(true);
  if (status.GetValue(kStatusMagnifierWindow) == 1) ShowMagnifierWindow(true);
  if (status.GetValue(kStatusSelectionWindow) == 1) ShowSelectionSetWindow(true);

  UpdateTrafficLights();
  active_ = true;
}

bool CVeltrane::ClosePage() {
  pageShown_ = false;
  printing_ = false;
  printPreparing_ = false;
  dotGainSaved_ = true;
  toneCurveSaved_ = true;
  DetachRoamView();
  if (CRoamBase* view = GetRoamView()) view->DetachRoamManager();
  // The roam manager reads the job list until it goes.
  roamManager_.reset();
  RefreshPageTables(false);
  zoomLevel_ = 0;
  RefreshZoomMenu();

  ShowSelectionSetWindow(false);
  const CStatusRecord& status = *status_;
  if (status.GetValue(kStatusToolsWindow) == 1) ShowToolsWindow(false);
  if (status.GetValue(kStatusMagnifierWindow) == 1) ShowMagnifierWindow(false);
  if (status.GetValue(kStatusDuplexView) == 1)
    ShowDuplexWindow(false, status.GetValue(kStatusBackMirror));
  ShowTrafficLights(false, false);
  active_ = false;
  return true;
}

void CVeltrane::RefreshAfterClose() {
  if (!currentJobs_) return;
  const SelectionStatus status = currentJobs_->GetSelectionStatus();
  std::array<uint8_t, 8> flags{};
  for (size_t i = 0; i < flags.size(); ++i) flags[i] = status[i];
  if (!currentUser_.isAdmin)
    for (size_t i = 1; i < flags.size(); ++i) flags[i] = 0;

  if (flags[0] && pageShown_ && roamManager_) {
    roamManager_->SetCompareSeparations(status_->GetValue(kStatusSeparationCompare) == 1 &&
                                        CheckSelectedSeparations(0, 2));
    if (roamManager_->SyncWithJobList()) {
      RefreshZoomMenu();
      UpdateTrafficLights();
      flags[0] = 0;
    } else {
      ClosePage();
    }
  } else if (!flags[0] && pageShown_) {
    ClosePage();
  }
  EnableViewButton(flags);
}

bool CVeltrane::PrepareQuit() {
  // A scan still running owns the pending list: it ends first.
  WaitForScan();
  if (pageShown_) {
    ClosePage();
    RefreshAfterClose();
  }
  RemoveTemporaryInput();
  SaveStoredInputs();
  if (currentInput_ >= 0 && currentJobs_) {
    downSampleServer_->ResetProgress(true, true);
    currentJobs_->SaveJobs();
  }
  return true;
}

// ---- Zoom ----

void CVeltrane::RefreshZoomMenu() {
  std::vector<SZoomEntry> entries;
  bool allAvailable = true;
  if (roamManager_) {
    const int32_t count = roamManager_->GetZoomLevelCount();
    for (int32_t level = 0; level < count; ++level) {
      const ZoomText text = roamManager_->FormatZoomText(level);
      SZoomEntry& entry = entries.emplace_back();
      entry.available = text.available;
      entry.inProgress = text.partlyAvailable;
      entry.text = text.text;
      if (!text.available) allAvailable = false;
    }
  }
  zoomLevelsAvailable_ = allAvailable;
  FillZoomMenu(entries, zoomLevel_);
}

void CVeltrane::SetZoomLevel(int32_t level) {
  if (!roamManager_ || level == zoomLevel_) return;
  if (!roamManager_->SelectZoomLevel(level, false, false, true, true)) {
    RefreshZoomMenu();
    return;
  }
  zoomLevel_ = level;
  // The roam view keeps its centre and draws the new level.
  if (CRoamBase* view = GetRoamView()) view->UpdatePageGeometry(GeometryChange::kZoom);
  RefreshZoomMenu();
  UpdateTrafficLights();
}

void CVeltrane::ZoomBestFit() {
  SetZoomLevel(BestFitZoomLevel());
}

void CVeltrane::ZoomActualPixels() {
  if (roamManager_) SetZoomLevel(roamManager_->GetActualPixelsLevel());
}

void CVeltrane::ZoomOut() {
  if (roamManager_ && zoomLevel_ < roamManager_->GetZoomLevelCount() - 1)
    SetZoomLevel(zoomLevel_ + 1);
}

void CVeltrane::ZoomIn() {
  if (roamManager_ && zoomLevel_ > 0) SetZoomLevel(zoomLevel_ - 1);
}

int32_t CVeltrane::BestFitZoomLevel() {
  if (!pageShown_ || !roamManager_) return -1;
  CRoamManager& roam = *roamManager_;
  PageSizeQuery query;
  query.magnify = true;
  const ViewSize size = roam.GetPageSize(query);
  const double scale = roam.GetZoomPercent(roam.GetCurrentLevel());
  const int32_t last = roam.GetZoomLevelCount() - 1;
  if (scale <= 0) return last;
  int32_t best = last;
  for (int32_t level = last; level >= 0; --level) {
    const double factor = roam.GetZoomPercent(level) / scale;
    if (size.width * factor > viewWidth_ || size.height * factor > viewHeight_) break;
    best = level;
  }
  return best;
}

void CVeltrane::SelectSelectionRect(int32_t /*number*/) {
  // The selection rectangles live in the roam view; without one attached
  // there is nothing to select.
}

void CVeltrane::UpdateTrafficLights() {
  if (!pageShown_ || !roamManager_ || options_->colorMode == 0) return;
  if (roamManager_->GetColorMode() != ColorMode::kAsStored)
    ShowTrafficLights(true, roamManager_->GetWaitingLevel() >= 0);
  else
    ShowTrafficLights(false, false);
}
