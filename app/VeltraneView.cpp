// Showing and closing a page: the roam manager of the input's kind is made
// for the selected separations of the open jobs, configured from the
// options, the status record and the job's remembered view, and attached to
// the roam pane; the zoom levels of the shown page; quitting.

#include <algorithm>
#include <cstring>

#include "app/BackgroundTask.h"
#include "app/StatusNames.h"
#include "app/Veltrane.h"
#include "colour/ColorLibrary.h"
#include "colour/ColorTransform.h"
#include "colour/InkSpectraManager.h"
#include "colour/ReflectanceRecovery.h"
#include "foundation/Options.h"
#include "foundation/Orientation.h"
#include "foundation/StatusRecords.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "pagebuffer/PageBuffer.h"
#include "roam/DownSampleManager.h"
#include "roam/DownSampleServer.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "roam/RoamManagerKinds.h"
#include "roam/Thumbnails.h"
#include "views/RoamBase.h"

namespace {

// A job's colour method when its ink set and light source were never
// applied.
constexpr int32_t kJobSetsNotApplied = 99;

// The thumbnails of a job's pages (of one raster depth; 0 every page) are
// drawn again; their reduced copies stay.
void InvalidateThumbnails(SJobEntry& job, int32_t depth = 0) {
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    SPageEntry& page = job.GetPage(p);
    if (depth != 0 && page.rasterDepth != depth) continue;
    if (page.thumbnailId > 0) page.thumbnailId = -page.thumbnailId;
  }
}

template <typename F>
void ForEachOpenJob(CJobManager* jobs, F&& apply) {
  if (!jobs) return;
  for (int32_t j = 0; j < jobs->GetJobCount(); ++j)
    if (SJobEntry& job = *jobs->GetJob(j); job.open) apply(job);
}

// The page's level for a zoom in percent: the level of that zoom, or else
// of the next zoom below it that the page offers; the last (smallest) level
// when the page offers none so small. The preferences show their zooms
// rounded ("3.13%", "1.56%"), so a level within 1 % above one counts as it.
int32_t LevelAtOrBelow(const CRoamManager& roam, double percent) {
  const int32_t count = roam.GetZoomLevelCount();
  int32_t chosen = -1;
  for (int32_t level = 0; level < count; ++level) {
    const double offered = roam.GetZoomPercent(level);
    if (offered <= percent * 1.01 && (chosen < 0 || offered > roam.GetZoomPercent(chosen)))
      chosen = level;
  }
  return chosen >= 0 ? chosen : count - 1;
}

// The colorant names of the open jobs' separations, each once (case of a-z
// ignored), in page and separation order.
std::vector<std::string> OpenColorantNames(CJobManager* jobs) {
  std::vector<std::string> names;
  ForEachOpenJob(jobs, [&](SJobEntry& job) {
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& sep = page.GetSeparation(s);
        std::string name(sep.colorantName, ::strnlen(sep.colorantName, sizeof sep.colorantName));
        if (name.empty()) continue;
        bool known = false;
        for (const std::string& n : names)
          if (CompareText(n.c_str(), name.c_str(), true) == 0) known = true;
        if (!known) names.push_back(std::move(name));
      }
    }
  });
  return names;
}

// A colour method that mixes inks from their spectra (XYZ, spectral, CIE XYZ,
// CIE Lab).
bool UsesSpectra(int32_t method) {
  return method >= 2 && method <= 5;
}

}  // namespace

SpectralDataSet CVeltrane::EngineInkSet(const SpectralDataSet& chosen,
                                        std::vector<std::string>& unmatched) const {
  SpectralDataSet set = chosen;
  unmatched.clear();
  for (const std::string& name : OpenColorantNames(currentJobs_.get())) {
    set.SelectSampleByName(name.c_str());
    const int32_t found = set.activeSample;
    if (found == 0 || found >= 2 ||
        (found == 1 && CompareText(set.GetSample(1).name, name.c_str(), true) == 0))
      continue;
    // No sample of its own: a smooth reflectance of its library colour.
    NamedColor colour;
    SpectralSample sample;
    const int32_t count = set.GetSampleCount();
    if (count >= 1 && count < kMaxSpectralSamples && colorLibrary_ &&
        colorLibrary_->FindByName(name.c_str(), colour) &&
        RecoverReflectanceFromRGB(colour.red, colour.green, colour.blue, sample.values)) {
      sample.SetName(name.c_str());
      sample.SetEnabled(true);
      set.InsertSample(count - 1, sample);
      continue;
    }
    unmatched.push_back(name);
  }
  set.activeSample = chosen.activeSample;
  return set;
}

SpectralDataSet CVeltrane::EngineLightSource(const SpectralDataSet& chosen) const {
  if (chosen.GetSampleCount() > 0 && chosen.GetSample(0).GivesLight()) return chosen;
  return BuiltInLightSourceSet(kBuiltInD50);
}

void CVeltrane::SendInkSet(CRoamManager& roam, const SpectralDataSet& chosen) {
  std::vector<std::string> unmatched;
  roam.SetInkSet(EngineInkSet(chosen, unmatched));
  if (!UsesSpectra(options_->colorMode) || unmatched.empty()) return;
  const bool black = chosen.GetSampleCount() > 1 && [&] {
    for (double v : chosen.GetSample(1).values)
      if (v != 0.0) return false;
    return true;
  }();
  std::string names;
  for (const std::string& n : unmatched) names += (names.empty() ? "" : ", ") + n;
  std::string text = TranslateText("No spectral data for ");
  text += names;
  text += black ? TranslateText(": shown as black.") : TranslateText(": shown as the Default ink.");
  if (text == inkNotice_) return;
  inkNotice_ = text;
  ShowWarningText(text.c_str());
}

void CVeltrane::SendLightSourceSet(CRoamManager& roam, const SpectralDataSet& chosen) {
  roam.SetLightSourceSet(EngineLightSource(chosen));
  if (!UsesSpectra(options_->colorMode) || chosen.GetSampleCount() < 1 ||
      chosen.GetSample(0).GivesLight())
    return;
  // The display's white is unmeasured until the instrument reads it; that
  // stand-in is the light-source editor's to tell, not a fault.
  if (chosen.builtIn != 0 && chosen.GetSample(0).emissive != 0) return;
  std::string text =
      TranslateText("This light source has no usable spectrum: D50 is used instead.");
  text += "\r   '";
  text += chosen.name;
  text += "'";
  if (text == lightNotice_) return;
  lightNotice_ = text;
  ShowWarningText(text.c_str());
}

int32_t CVeltrane::ColourMethodInUse() const {
  const int32_t method = options_->colorMode;
  if (method >= 3 && method <= 5 && pageShown_ && roamManager_ &&
      static_cast<int32_t>(roamManager_->GetConfiguredColorMode()) != method)
    return 0;
  return method;
}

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
  SetSpectralEditMode(true);
  if (!currentJobs_ || !currentConnection_) return;
  const int32_t jobIndex = currentConnection_->currentJobIndex;
  if (jobIndex < 0 || jobIndex >= currentJobs_->GetJobCount()) return;
  SJobEntry& job = *currentJobs_->GetJob(jobIndex);
  std::unique_ptr<CRoamManager> roam =
      NewRoamManagerForJob(job.status, currentConnection_->GetKind(), workSpace_.get());
  if (!roam) return;
  // The open page's reduced copies are written on every core.
  roam->SetCopyThreads(CRoamManager::kEveryCore);
  // A level asked for is shown at once, enlarged from the smallest copy
  // until its own copies are ready.
  roam->SetStandIns(true);
  CStatusRecord& status = *status_;

  // The paper mode (the orientation the page is shown in): a job without
  // one takes the last one used, and so do the other open jobs.
  int32_t paperMode = job.orientation;
  if (paperMode < 0) {
    paperMode = status.GetValue(kStatusPaperMode);
    status.SetValue(kStatusPaperMode, paperMode);
    ForEachOpenJob(currentJobs_.get(), [&](SJobEntry& open) {
      open.orientation = paperMode;
      InvalidateThumbnails(open);
    });
    RefreshPageTables(false);
  }

  if (const NamedColor* remembered =
          job.paperColorId >= 0 ? colorLibrary_->FindById(job.paperColorId) : nullptr) {
    const NamedColor colour = *remembered;
    ShowPaperColor(colour);
    StorePaperColor(colour);
    colorLibrary_->AddRecent(colour);
    FillColorLibraryMenus();
  } else {
    ApplyPaperColor();
  }
  const NamedColor paper = GetPaperColor();

  auto takePolarity = [&](int32_t polarity) {
    status.SetValue(kStatusNegative, polarity == 2 ? 2 : 1);
    thumbnails_->SetNegative(polarity == 2);
  };
  if (job.polarity != 0) {
    takePolarity(job.polarity);
  } else {
    ForEachOpenJob(currentJobs_.get(), [&](SJobEntry& open) {
      InvalidateThumbnails(open);
      if (open.polarity != 0) return;
      int32_t found = 0;
      for (int32_t p = 0; p < open.GetPageCount() && found == 0; ++p)
        found = SJobEntry::DetectPolarity(open.GetPage(p));
      if (found == 0) return;
      open.polarity = found;
      takePolarity(found);
    });
    RefreshPageTables(false);
  }

  // The dot-gain and tone-curve sets the job was shown with, for the
  // separations they act on.
  const bool depth1 = CheckSelectedSeparations(1, 0);
  const bool depth8 = CheckSelectedSeparations(8, 0);
  if (depth1) {
    if (job.dotGainState != 0) {
      const bool on = job.dotGainState == 1;
      status.SetValue(kStatusDotGainApplied, on ? 1 : 2);
      thumbnails_->SetDotGainEnabled(on);
      downSampleServer_->SetDotGainEnabled(on);
      const int32_t found = dotGainSets_->FindSetById(job.dotGainSetId);
      if (found >= 0) {
        selectedDotGainSet_ = found;
        FillDotGainSetMenu(dotGainSets_.get(), found);
        status.SetValue(kStatusDotGainSet, found);
        thumbnails_->SetDotGainSetIndex(found);
        downSampleServer_->SetDotGainSetIndex(found);
      } else {
        ApplyDotGainSet();
      }
    } else if (status.GetValue(kStatusDotGainApplied) == 1) {
      ApplyDotGainSet();
    }
  }
  if (depth8) {
    if (job.toneCurveState != 0) {
      const bool on = job.toneCurveState == 1;
      status.SetValue(kStatusToneCurvesApplied, on ? 1 : 2);
      thumbnails_->SetToneCurveEnabled(on);
      const int32_t found = toneCurveSets_->FindSetById(job.toneCurveSetId);
      if (found >= 0) {
        selectedToneCurveSet_ = found;
        FillToneCurveSetMenu(toneCurveSets_.get(), found);
        status.SetValue(kStatusToneCurveSet, found);
        thumbnails_->SetToneCurveSetIndex(found);
      } else {
        ApplyToneCurveSet();
      }
    } else if (status.GetValue(kStatusToneCurvesApplied) == 1) {
      ApplyToneCurveSet();
    }
  }
  TakeJobSpectralSets(job);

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
  inkNotice_.clear();
  lightNotice_.clear();
  // A method that mixes for the display needs a display profile; without
  // one the page shows as stored, and the operator is told why.
  const int32_t method = std::clamp(options_->colorMode, 0, 5);
  const bool methodRefused =
      method >= 3 && static_cast<int32_t>(roam->GetConfiguredColorMode()) != method;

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
  roam->SetInkLimits(StoredInkLimits());
  if (status.GetValue(kStatusDuplexView) == 1) {
    roam->SetDuplexView(true);
    colourDisplay_ = false;
  }
  roam->SetPaperFlip(status.GetValue(kStatusBackMirror));
  roam->SetAspectMode(status.GetValue(kStatusAspectMode));
  roam->SetDensityScale(status.GetDensityScale());
  // The tools palette shows the stored aperture: the page measures with it.
  roam->SetAperture(static_cast<int32_t>(status.GetAperture()));
  if (depth1 && selectedDotGainSet_ >= 0 && selectedDotGainSet_ < dotGainSets_->GetCount())
    roam->SetDotGainSet(status.GetValue(kStatusDotGainApplied) == 1,
                        dotGainSets_->GetSet(selectedDotGainSet_));
  if (depth8 && selectedToneCurveSet_ >= 0 && selectedToneCurveSet_ < toneCurveSets_->GetCount())
    roam->SetToneCurveSet(status.GetValue(kStatusToneCurvesApplied) == 1,
                          toneCurveSets_->GetSet(selectedToneCurveSet_));
  const int32_t inUse = methodRefused ? 0 : method;
  roam->SetColorMode(colourDisplay_ ? static_cast<ColorMode>(inUse) : ColorMode::kAsStored);
  roam->SetGamutCheck(status.GetValue(kStatusGamutWarning) == 1);
  if (UsesSpectra(method)) {
    if (selectedLightSource_ >= 0 && selectedLightSource_ < lightSources_->GetCount())
      SendLightSourceSet(*roam, lightSources_->GetSet(selectedLightSource_));
    if (selectedInkSet_ >= 0 && selectedInkSet_ < inkSets_->GetCount())
      SendInkSet(*roam, inkSets_->GetSet(selectedInkSet_));
  }
  if (methodRefused) {
    std::string text = TranslateText(
        "This colour method needs a display profile: the separations are shown as stored.");
    text += "\r   '";
    text += EffectiveDisplayProfileName(options_->profileName);
    text += "'";
    ShowWarningText(text.c_str());
  }
  roam->SetCompareSeparations(status.GetValue(kStatusSeparationCompare) == 1 &&
                              CheckSelectedSeparations(0, 2));

  downSampleServer_->ResetProgress(false, true);
  if (!roam->SyncWithJobList()) return;
  roamManager_ = std::move(roam);
  // Separations of another size chosen beside the page are no longer chosen.
  if (roamManager_->LeftOutOtherSizes()) RefreshPageTables(true);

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
  if (IsStoredSelectionSet(selectedSelectionSet_)) LoadViewSelection();
  Rotate(GeometryChange::kNone);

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
  if (options_->defaultView == 2 && options_->downSampleOption >= 2 &&
      options_->downSampleOption <= 4)
    SetZoomLevel(BestFitZoomLevel());
  else if (options_->defaultView == 3)
    SetZoomLevel(LevelAtOrBelow(*roamManager_, DefaultZoomPercent(*options_)));

  // The palettes the page's settings show come back under the windows the
  // user opened since.
  ShowPalettesAgain(true);
  if (status.GetValue(kStatusDuplexView) == 1)
    ShowDuplexWindow(true, status.GetValue(kStatusBackMirror));
  if (status.GetValue(kStatusToolsWindow) == 1) ShowToolsWindow(true);
  if (status.GetValue(kStatusMagnifierWindow) == 1) ShowMagnifierWindow(true);
  if (status.GetValue(kStatusSelectionWindow) == 1) ShowSelectionSetWindow(true);

  // The editors that the status record shows, for the shown page.
  if (status.GetValue(kStatusDotGainWindow) == 1) ShowDotGainEditorState();
  if (status.GetValue(kStatusToneCurveWindow) == 1) ShowToneCurveEditorState();
  ShowSpectralEditorState();
  ShowPalettesAgain(false);
  UpdateTrafficLights();
  active_ = true;
  // The page's files as this view opened them (one replaced since the last
  // scan is described as it is now).
  ShowImageInformation();
}

bool CVeltrane::ClosePage() {
  // Open edits are stored while the page still shows them; a tone curve
  // that fails its check stays in its edit rather than being lost.
  SetDotGainEditMode(true);
  SetToneCurveEditMode(true);
  StoreSelectionSet();
  pageShown_ = false;
  printing_ = false;
  CancelPendingPrint();
  DetachRoamView();
  if (CRoamBase* view = GetRoamView(); view && view->IsAttached()) {
    // The next page opens with the tool this one was measured with last.
    lastMeasuringTool_ = static_cast<int32_t>(view->GetLastMeasuringTool());
    view->DetachRoamManager();
  }
  // The roam manager reads the job list until it goes.
  roamManager_.reset();
  RefreshPageTables(false);
  zoomLevel_ = 0;
  RefreshZoomMenu();

  // The dot-gain and tone-curve editors work on a shown page only.
  ShowDotGainEditor(SEditorState{}, dotGainSets_->GetSet(selectedDotGainSet_));
  ShowToneCurveEditor(SEditorState{}, toneCurveSets_->GetSet(selectedToneCurveSet_));
  ShowSelectionSetWindow(false);
  ShowSpectralEditorState();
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
  std::array<uint8_t, 8> flags{};
  const auto readFlags = [&] {
    const SelectionStatus status = currentJobs_->GetSelectionStatus();
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = status[i];
    if (!currentUser_.isAdmin)
      for (size_t i = 1; i < flags.size(); ++i) flags[i] = 0;
  };
  readFlags();

  if (flags[0] && pageShown_ && roamManager_) {
    roamManager_->SetCompareSeparations(status_->GetValue(kStatusSeparationCompare) == 1 &&
                                        CheckSelectedSeparations(0, 2));
    // A separation the idle copier is working on may be about to be shown.
    downSampleServer_->ResetProgress(false, true);
    if (roamManager_->SyncWithJobList()) {
      RefreshZoomMenu();
      Rotate(GeometryChange::kNone);
      UpdateTrafficLights();
      // Separations of another size chosen beside the page were said and
      // are no longer chosen: the lists and the buttons follow.
      if (roamManager_->LeftOutOtherSizes()) {
        RefreshPageTables(true);
        readFlags();
      }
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
  SetSpectralEditMode(true);
  SetLightSourceEditMode(true);
  // A scan still running owns the pending list: it ends first.
  WaitForScan();
  if (pageShown_) {
    ClosePage();
    RefreshAfterClose();
  }
  RemoveTemporaryInput();
  SaveStoredInputs();
  if (currentInput_ >= 0 && currentJobs_) {
    downSampleServer_->ResetProgress(false, false);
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
  if (pageShown_ && roamManager_ && printPreparing_ && !roamManager_->IsDownSampling()) PrintPage();
}

void CVeltrane::SetZoomLevel(int32_t level) {
  if (!roamManager_ || level == zoomLevel_) return;
  // The automatic screen measurement needs every pixel: a reduced level
  // leaves it for the manual one.
  if (level > roamManager_->GetActualPixelsLevel()) {
    // Edits are previewed at full size only: they are stored first, and a
    // tone curve that fails its check keeps the page where it is.
    SetDotGainEditMode(true);
    if (!SetToneCurveEditMode(true)) return;
    if (CRoamBase* view = GetRoamView();
        view && view->GetSelectedTool() == RoamToolCode::kScreenAuto)
      view->SetTool(RoamToolCode::kScreenLine);
  }
  if (!roamManager_->SelectZoomLevel(level, false, false, true, true)) {
    RefreshZoomMenu();
    return;
  }
  zoomLevel_ = level;
  // The roam view keeps its centre and draws the new level.
  Rotate(GeometryChange::kZoom);
  RefreshZoomMenu();
  UpdateTrafficLights();
  if (CheckSelectedSeparations(1, 0)) ShowDotGainEditorState();
  if (CheckSelectedSeparations(8, 0)) ShowToneCurveEditorState();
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

void CVeltrane::SelectSelectionRect(int32_t number) {
  CRoamBase* view = GetRoamView();
  if (!pageShown_ || !view) return;
  if (!roamManager_ || !roamManager_->IsViewSelectionOn()) {
    view->SelectSelection(number);
    return;
  }
  // The page is cropped to the current rectangle: another one moves the
  // crop to it, the current one keeps it.
  if (number == view->GetCurrentSelectionNumber()) return;
  ShowViewSelection(*view, false);
  if (view->SelectSelection(number)) ShowViewSelection(*view, true);
}

void CVeltrane::UpdateTrafficLights() {
  if (!pageShown_ || !roamManager_ || options_->colorMode == 0) return;
  if (roamManager_->GetColorMode() != ColorMode::kAsStored)
    ShowTrafficLights(true, roamManager_->GetWaitingLevel() >= 0);
  else
    ShowTrafficLights(false, false);
}

// ---- Orientation and the shown page's data sets ----

void CVeltrane::Rotate(GeometryChange changes, int32_t dx, int32_t dy) {
  const bool right = Has(changes, GeometryChange::kRotateRight);
  const bool left = Has(changes, GeometryChange::kRotateLeft);
  if (right || left || Has(changes, GeometryChange::kMirror)) {
    const int32_t degrees = right ? 90 : left ? -90 : 0;
    const bool mirror = !right && !left;
    OrientationCode code = std::clamp(status_->GetValue(kStatusPaperMode), 0, 7);
    if (roamManager_) {
      roamManager_->SetRotation(degrees, mirror);
      code = roamManager_->GetOrientation();
    } else {
      RotateOrientationCode(code, degrees, mirror);
    }
    status_->SetValue(kStatusPaperMode, code);
    ForEachOpenJob(currentJobs_.get(), [code](SJobEntry& job) {
      job.orientation = code;
      InvalidateThumbnails(job);
    });
    RefreshPageTables(false);
  }
  if (CRoamBase* view = GetRoamView(); view && view->IsAttached())
    view->UpdatePageGeometry(changes, dx, dy);
}

void CVeltrane::ApplyInkSet() {
  const SpectralDataSet& set = inkSetSaved_ ? inkSets_->GetSet(selectedInkSet_) : editedInkSet_;
  if (inkSetSaved_) {
    ForEachOpenJob(currentJobs_.get(), [&](SJobEntry& job) {
      job.inkSetState = options_->colorMode;
      job.inkSetId = set.id;
    });
  }
  if (pageShown_ && roamManager_) {
    SendInkSet(*roamManager_, set);
    Rotate(GeometryChange::kNone);
    UpdateTrafficLights();
  }
}

void CVeltrane::ApplyLightSourceSet() {
  const SpectralDataSet& set =
      lightSourceSaved_ ? lightSources_->GetSet(selectedLightSource_) : editedLightSource_;
  if (lightSourceSaved_)
    ForEachOpenJob(currentJobs_.get(), [&](SJobEntry& job) { job.lightSourceId = set.id; });
  if (pageShown_ && roamManager_) {
    SendLightSourceSet(*roamManager_, set);
    Rotate(GeometryChange::kNone);
    UpdateTrafficLights();
  }
}

void CVeltrane::ApplyDotGainSet() {
  const DotGainSet& set =
      dotGainSaved_ ? dotGainSets_->GetSet(selectedDotGainSet_) : editedDotGainSet_;
  const int32_t on = status_->GetValue(kStatusDotGainApplied);
  if (dotGainSaved_) {
    ForEachOpenJob(currentJobs_.get(), [&](SJobEntry& job) {
      job.dotGainState = on;
      job.dotGainSetId = set.id;
      InvalidateThumbnails(job, 1);
    });
    // The stale thumbnails and the copies made from now on take this set.
    thumbnails_->SetDotGainEnabled(on == 1);
    thumbnails_->SetDotGainSetIndex(selectedDotGainSet_);
    downSampleServer_->SetDotGainEnabled(on == 1);
    downSampleServer_->SetDotGainSetIndex(selectedDotGainSet_);
  }
  if (pageShown_ && roamManager_) {
    roamManager_->SetDotGainSet(on == 1, set);
    Rotate(GeometryChange::kNone);
  }
  if (dotGainSaved_) RefreshPageTables(false);
}

void CVeltrane::ApplyToneCurveSet() {
  const ToneCurveSet& set =
      toneCurveSaved_ ? toneCurveSets_->GetSet(selectedToneCurveSet_) : editedToneCurveSet_;
  const int32_t on = status_->GetValue(kStatusToneCurvesApplied);
  if (toneCurveSaved_) {
    ForEachOpenJob(currentJobs_.get(), [&](SJobEntry& job) {
      job.toneCurveState = on;
      job.toneCurveSetId = set.id;
      InvalidateThumbnails(job, 8);
    });
    thumbnails_->SetToneCurveEnabled(on == 1);
    thumbnails_->SetToneCurveSetIndex(selectedToneCurveSet_);
  }
  if (pageShown_ && roamManager_) {
    roamManager_->SetToneCurveSet(on == 1, set);
    Rotate(GeometryChange::kNone);
  }
  if (toneCurveSaved_) RefreshPageTables(false);
}

NamedColor CVeltrane::GetPaperColor() const {
  NamedColor paper;
  paper.Restore(status_->GetColor(kStatusPaperColor).bytes);
  return paper;
}

void CVeltrane::StorePaperColor(const NamedColor& colour) {
  SStatusColor stored;
  colour.Store(stored.bytes);
  status_->SetColor(kStatusPaperColor, stored);
}

void CVeltrane::ApplyPaperColor() {
  NamedColor paper = GetPaperColor();
  if (paper.id == -1) {
    // The library's first colour is its default and is not taken over.
    const int32_t found = colorLibrary_->FindByRGB(paper);
    if (found > 0) {
      paper = colorLibrary_->GetColor(found);
      StorePaperColor(paper);
    }
  }
  ShowPaperColor(paper);
  ForEachOpenJob(currentJobs_.get(), [&](SJobEntry& job) {
    if (job.paperColorId == paper.id) return;
    job.paperColorId = paper.id;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) job.GetPage(p).MarkStale();
  });
  if (pageShown_ && roamManager_) {
    roamManager_->SetPaperColor(paper);
    Rotate(GeometryChange::kNone);
  }
  RefreshPageTables(false);
}

void CVeltrane::TakeJobSpectralSets(const SJobEntry& job) {
  if (job.inkSetState == kJobSetsNotApplied) {
    ApplyInkSet();
    ApplyLightSourceSet();
    return;
  }
  if (const int32_t found = inkSets_->FindSetById(job.inkSetId); found >= 0) {
    selectedInkSet_ = found;
    FillSpectralSetMenu(inkSets_.get(), found);
    status_->SetValue(kStatusSpectralSet, found);
  } else {
    ApplyInkSet();
  }
  if (const int32_t found = lightSources_->FindSetById(job.lightSourceId); found >= 0) {
    selectedLightSource_ = found;
    FillLightSourceMenu(lightSources_.get(), found);
    status_->SetValue(kStatusLightSourceSet, found);
  } else {
    ApplyLightSourceSet();
  }
}

void CVeltrane::UpdateJobIcon(const CConnection* input, int32_t jobIndex, const SJobEntry* job) {
  SJobStateValues values;
  values.job = jobIndex;
  if (jobIndex >= 0 && job) {
    values.kind = job->status;
    values.state = job->copiesSummary;
    values.pages = job->GetPageCount();
  }
  // A client's temporary input that is no hot folder shows no job state.
  if (currentInput_ == -1 && !dynamic_cast<const CSTDConnection*>(input)) values.state = 3;
  ShowJobState(values);
  SetJobIcon(jobIndex, values.kind, values.state);
}
