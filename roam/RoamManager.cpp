// The page set of the roam engine: configuration, the sync with the job
// list, opening page files (one reader per file, whatever the number of its
// separations), hiding separations, separation groups and the composite
// selection.
#include "roam/RoamManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "colour/CIE.h"
#include "foundation/FileUtils.h"
#include "foundation/Memory.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "platform/core/MessageBoxes.h"
#include "platform/thread/WorkerPool.h"
#include "roam/DownSampleKinds.h"
#include "roam/ScreenAnalysis.h"
#include "roam/WorkSpaceManager.h"

namespace {

// Up to 127 characters of a fixed text field, never trusting a NUL.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// A composite id and its negation (the copy not yet complete) name one copy.
int64_t IdMagnitude(int32_t id) {
  return std::llabs(int64_t{id});
}

}  // namespace

std::unique_ptr<CPageBuffer> CRIPRoamManager::CreatePageBuffer() {
  return std::make_unique<CRIPPageBuffer>();
}
std::unique_ptr<IReducedCopies> CRIPRoamManager::CreateDownSampleManager() {
  return std::make_unique<CWorkSpaceCopies>(std::make_unique<CRIPDownSampleManager>(workSpace_));
}
std::unique_ptr<CPageBuffer> CTIFFRoamManager::CreatePageBuffer() {
  return std::make_unique<CTIFFPageBuffer>();
}
std::unique_ptr<IReducedCopies> CTIFFRoamManager::CreateDownSampleManager() {
  return std::make_unique<CWorkSpaceCopies>(std::make_unique<CTIFFDownSampleManager>(workSpace_));
}
std::unique_ptr<CPageBuffer> CLENRoamManager::CreatePageBuffer() {
  return std::make_unique<CLENPageBuffer>();
}
std::unique_ptr<IReducedCopies> CLENRoamManager::CreateDownSampleManager() {
  return std::make_unique<CWorkSpaceCopies>(std::make_unique<CLENDownSampleManager>(workSpace_));
}
std::unique_ptr<CPageBuffer> CPDIRoamManager::CreatePageBuffer() {
  return std::make_unique<CPDIPageBuffer>();
}
std::unique_ptr<IReducedCopies> CPDIRoamManager::CreateDownSampleManager() {
  return std::make_unique<CWorkSpaceCopies>(std::make_unique<CPDIDownSampleManager>(workSpace_));
}
std::unique_ptr<CPageBuffer> CRASRoamManager::CreatePageBuffer() {
  return std::make_unique<CRASPageBuffer>();
}
std::unique_ptr<IReducedCopies> CRASRoamManager::CreateDownSampleManager() {
  return std::make_unique<CWorkSpaceCopies>(std::make_unique<CRASDownSampleManager>(workSpace_));
}

CRoamManager::CRoamManager(CWorkSpaceManager* workSpace)
    : maxInkLimitColor_(RGBNamedColor(1, 0, 0)),
      minInkLimitColor_(RGBNamedColor(0, 0, 1)),
      inkMixer_(std::make_unique<CInkMixer>()),
      colorCache_(std::make_unique<CDisplayColorCache>()),
      workSpace_(workSpace) {
  inkSet_.SetDefaultInks();
  lightSet_ = BuiltInLightSourceSet(kBuiltInD50);
  effectivePaperColor_ = paperColor_;
  const int64_t avail =
      (IsOSX() ? GetPhysicalMemory() / 2 : GetHeapFreeBytes()) - int64_t{0x200000};
  initialWindowSize_ = windowSize_ = WindowSizeFor(avail);
}

CRoamManager::~CRoamManager() {
  if (jobs_) {
    for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
      SJobEntry& job = jobs_->GetJob(j);
      if (!job.open) continue;
      job.referenceGeometrySet = 0;
      for (int32_t p = 0; p < job.GetPageCount(); ++p) {
        SPageEntry& page = job.GetPage(p);
        for (int32_t s = 0; s < page.GetSeparationCount(); ++s) page.GetSeparation(s).loaded = 0;
      }
    }
  }
  FreeTileCache();
  // The composite manager and the sets that borrow the full buffers go
  // before them.
  composite_.reset();
  // The managers name their copies after their twin; the copy readers go
  // first.
  for (PageFile& f : files_) f.Copies().SetTwinPageBuffer(f.full.get());
  pending_ = {};
  parked_ = {};
  display_ = {};
  files_.clear();
}

void CRoamManager::DeleteReducedCopies() {
  for (PageFile& f : files_) {
    IReducedCopies& copies = f.Copies();
    copies.Stop();
    copies.ReleaseCacheFiles();
  }
  if (composite_) {
    composite_->Stop();
    composite_->ReleaseCacheFiles();
  }
}

bool CRoamManager::ReportMemoryExhaustion() const {
  ShowAlertText(TranslateText("Memory exhaustion error"));
  return false;
}

CPageBuffer* CRoamManager::GetDisplayBuffer(int32_t i) const {
  if (i < 0 || i >= GetFileCount()) return nullptr;
  const size_t k = static_cast<size_t>(i);
  if (k < display_.own.size() && display_.own[k]) return display_.own[k].get();
  return files_[k].full.get();
}

CPageBuffer* CRoamManager::GetFullBuffer(int32_t i) const {
  if (i < 0 || i >= GetFileCount()) return nullptr;
  return files_[static_cast<size_t>(i)].full.get();
}

IReducedCopies* CRoamManager::GetDownSampleManager(int32_t i) const {
  if (i < 0 || i >= GetFileCount()) return nullptr;
  return &files_[static_cast<size_t>(i)].Copies();
}

bool CRoamManager::ShowsAny(const CPageBuffer& page) const {
  for (int32_t c = 0; c < page.ColorantCount(); ++c)
    if (page.IsSeparationShown(c)) return true;
  return false;
}

bool CRoamManager::Configure(const RoamConfiguration& c) {
  ResetScreenAnalysis();
  jobs_ = c.jobs;
  inputFolder_ = c.inputFolder;
  downSampleOption_ = c.downSampleOption;
  levelOffset_ = c.levelOffset;
  linearZoomSteps_ = c.linearZoomSteps;

  int32_t mode = static_cast<int32_t>(c.colorMode);
  if (mode < 0 || mode > 5) mode = 0;
  const int32_t intent = c.absoluteIntent ? 1 : 0;
  if (mode >= 3 && !inkMixer_->Setup(mode, c.observer1964 ? 1 : 0, c.profileName.c_str(), intent))
    mode = 0;
  if (mode >= 4 && !colorCache_->Setup(mode, c.profileName.c_str(), intent)) mode = 0;
  if (mode >= 3) {
    inkMixer_->SetInkSet(inkSet_);
    inkMixer_->SetLightSourceSet(lightSet_);
  }
  colorMode_ = configuredColorMode_ = static_cast<ColorMode>(mode);

  observer1964_ = c.observer1964;
  profileName_ = c.profileName;
  absoluteIntent_ = c.absoluteIntent;
  viewWidth_ = c.viewWidth;
  viewHeight_ = c.viewHeight;
  orientation_ = c.orientation & 7;
  connectionId_ = c.connectionId;
  workSpaceFolder_ = c.workSpaceFolder;

  RebuildTileGrid(false, true);

  drawableReductions_ = linearZoomSteps_ ? 3 : 2;
  const int32_t cap = linearZoomSteps_ ? 5 : 3;
  const ViewSize size = GetPageSize({.magnify = false, .aspect = true, .selection = true});
  int64_t w = size.width, h = size.height;
  int32_t count = 0;
  while (count < cap && w <= 0x3FFFFFFE && h <= 0x3FFFFFFE) {
    w *= 2;
    h *= 2;
    ++count;
  }
  magnificationLevels_ = count;
  level_ = count;
  return true;
}

int32_t CRoamManager::FindFile(const char* path) const {
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (CompareText(files_[static_cast<size_t>(i)].Plan().GetSourceFileName().c_str(), path,
                    false) == 0)
      return i;
  return -1;
}

void CRoamManager::ApplySeparationColor(CPageBuffer& page, int32_t index,
                                        const SSeparationEntry& separation) {
  SSeparationColor colour;
  colour.red = separation.displayColor[0];
  colour.green = separation.displayColor[1];
  colour.blue = separation.displayColor[2];
  SSeparationColor alternate = colour;
  const std::string name = FieldText(separation.colorantName, sizeof separation.colorantName);
  inkSet_.SelectSampleByName(name.c_str());
  if (inkSet_.activeSample >= 0 && inkSet_.activeSample < inkSet_.GetSampleCount()) {
    const uint32_t rgb =
        SpectralSampleToRGB(inkSet_.GetSample(inkSet_.activeSample), lightSet_.GetSample(0),
                            observer1964_ ? 1 : 0, profileName_.c_str(), absoluteIntent_ ? 1 : 0);
    // Red in the low byte, then green, then blue.
    alternate.red = static_cast<uint8_t>(rgb);
    alternate.green = static_cast<uint8_t>(rgb >> 8);
    alternate.blue = static_cast<uint8_t>(rgb >> 16);
  }
  page.SetSeparationColor(index, colour, false);
  page.SetSeparationColor(index, alternate, true);
  if (!name.empty()) page.SetColorantName(index, name.c_str());
}

void CRoamManager::ApplyViewSettings(CPageBuffer& page, bool readMode, bool drawReduction) const {
  page.ComputeStretch(squarePixels_);
  if (drawReduction) page.downSampleFactor = drawReduction_;
  if (readMode) page.SetColorMode(static_cast<int32_t>(colorMode_));
  page.SetDisplayNegative(negative_);
  page.SetHalfBlack(halfBlack_);
  page.SetHalfStrength(halfSeparations_);
  page.SetGreyDisplay(greySeparations_);
  page.SetDotGainSet(dotGainOn_, DrawnDotGainSet());
  page.SetToneCurveSet(toneCurvesOn_, DrawnToneCurveSet());
}

PageAdded CRoamManager::AddPage(const SSeparationEntry& separation, int32_t jobNumber,
                                int32_t jobStatus, bool backSide) {
  const std::string filePath = FieldText(separation.path, sizeof separation.path);
  const int32_t index = separation.indexInFile < 0 ? 0 : separation.indexInFile;
  int32_t file = FindFile(filePath.c_str());
  // A file that another one replaced under its name, chosen again once its
  // page was left, is the new file: it is opened anew in the old one's
  // place, where showing the old entry again drew nothing and said nothing
  // for as long as the view lived. A file missing stays the old entry,
  // drawn again once it is back.
  bool reopen = false;
  if (file >= 0 && !ShowsAny(*GetDisplayBuffer(file))) {
    const PageFile& known = files_[static_cast<size_t>(file)];
    FileStamp now;
    reopen =
        GetFileStamp(
            PathInFolder(known.Plan().GetSourceFolder(), known.Plan().GetSourceFileName()).c_str(),
            now) &&
        now != known.stamp;
  }
  if (file >= 0 && !reopen) {
    CPageBuffer* shown = GetDisplayBuffer(file);
    CPageBuffer* full = GetFullBuffer(file);
    shown->ShowSeparation(index);
    ApplySeparationColor(*shown, index, separation);
    if (full != shown) {
      full->ShowSeparation(index);
      ApplySeparationColor(*full, index, separation);
    }
  } else {
    if (reopen) {
      // Copies are known by the file's size alone, so the old file's go
      // before the new file's are looked for (a change seen while the file
      // was shown deleted them already, one made while it was hidden not).
      IReducedCopies& old = files_[static_cast<size_t>(file)].Copies();
      old.Stop();
      old.ReleaseCacheFiles();
      old.Manager().DeleteCopies();
    }
    std::string folder;
    if (!JobFolderForKind(jobStatus, inputFolder_.c_str(), folder)) return PageAdded::kFailed;
    PageFile added;
    added.full = CreatePageBuffer();
    added.copies = CreateDownSampleManager();
    if (!added.full || !added.copies) {
      ReportMemoryExhaustion();
      return PageAdded::kFailed;
    }
    added.copies->Manager().SetSaidErrors(&saidErrors_);
    // The page's file lies inside its job's folder: a stored name that
    // would climb out of it names no page.
    const std::string path = PathInFolder(folder, filePath);
    if (path.empty()) return PageAdded::kFailed;
    // Taken before the open: a file replaced while it opens is then told
    // apart at the next look, never taken for the one opened.
    uint64_t modDate = 0;
    const bool stamped = GetFileStamp(path.c_str(), added.stamp, &modDate);
    CPageBuffer& page = *added.full;
    if (!page.Open({.path = path.c_str(), .flags = OpenFlags::kRoamView, .said = &saidErrors_}))
      return PageAdded::kFailed;
    // The file came between the look and the open: the stamp is the file's
    // as it opened, not the default that no look would ever match.
    if (!stamped) (void)GetFileStamp(path.c_str(), added.stamp, &modDate);
    if (index >= page.ColorantCount()) return PageAdded::kFailed;
    // Every file of a page has the size of the first. A file that does not
    // is dropped before anything of it is shown or copied.
    int32_t reference = files_.empty() ? -1 : 0;
    if (reopen && file == 0) reference = GetFileCount() > 1 ? 1 : -1;
    if (reference >= 0 &&
        (files_[static_cast<size_t>(reference)].Plan().GetSourceWidth() != page.GetWidth(false) ||
         files_[static_cast<size_t>(reference)].Plan().GetSourceHeight() != page.GetHeight(false)))
      return PageAdded::kOtherSize;
    ApplyViewSettings(page, true, IsDrawableLevel(level_));
    page.backSide = backSide;
    page.ShowSeparation(index);
    ApplySeparationColor(page, index, separation);

    IReducedCopies& copies = *added.copies;
    copies.Manager().SetDotGain(dotGainOn_, dotGainSet_);
    copies.SetTwinPageBuffer(&page);
    const bool turned = (orientation_ & 2) != 0;
    if (!copies.StartForFile({.folder = folder,
                              .fileName = filePath,
                              .modDate = modDate,
                              .levelOption = downSampleOption_,
                              .optionParameter = drawableReductions_ + levelOffset_ + 1,
                              .linearZoomSteps = linearZoomSteps_,
                              .viewWidth = turned ? viewHeight_ : viewWidth_,
                              .viewHeight = turned ? viewWidth_ : viewHeight_,
                              .connectionId = connectionId_,
                              .jobId = jobNumber,
                              .workSpaceFolder = workSpaceFolder_}))
      return PageAdded::kFailed;

    std::unique_ptr<CPageBuffer> cached;
    const int32_t k = level_ - magnificationLevels_;
    if (IsCachedLevel(level_) && copies.GetLevelState(k) == CopyLevelState::kReady) {
      cached = std::make_unique<CRIPPageBuffer>();
      const std::string copyPath = copies.GetLevelPath(k);
      if (!cached->Open(
              {.path = copyPath.c_str(), .flags = OpenFlags::kRoamView, .said = &saidErrors_}))
        return PageAdded::kFailed;
      ApplyViewSettings(*cached, false, false);
      cached->SetImageNegate(page.imageNegate);
      cached->backSide = backSide;
      cached->ShowSeparation(index);
      ApplySeparationColor(*cached, index, separation);
      copies.SetTwinPageBuffer(cached.get());
    }
    const bool first = reference < 0;
    if (reopen) {
      const size_t at = static_cast<size_t>(file);
      PageFile& old = files_[at];
      // The managers name their copies after their twin: the old copy
      // reader goes before the old file.
      old.Copies().SetTwinPageBuffer(old.full.get());
      if (display_.own.size() < files_.size()) display_.own.resize(files_.size());
      display_.own[at] = std::move(cached);
      {
        // Its copies go before the reader they name themselves after.
        const PageFile gone = std::move(old);
      }
      old = std::move(added);
      // A later change of the new file is said again.
      saidErrors_.Forget(path);
    } else {
      files_.push_back(std::move(added));
      display_.own.push_back(std::move(cached));
      file = GetFileCount() - 1;
    }
    if (first && !IsCachedLevel(level_)) TakePageGeometry(page);
  }

  coverageRefreshWanted_ = true;
  InvalidateTiles();
  if (workSpace_) workSpace_->Trim();

  IReducedCopies& copies = files_[static_cast<size_t>(file)].Copies();
  if (IsCachedLevel(level_)) {
    const int32_t k = level_ - magnificationLevels_;
    if (!copies.IsLevelCached(k)) {
      if (!copies.IsIdle())
        waitingLevel_ = level_;
      else if (!copies.StartLevel(k))
        return PageAdded::kFailed;
    }
  }
  if (copies.IsIdle()) {
    ++idleCounter_;
    if (separationsState_ == BackgroundState::kNothing) separationsState_ = BackgroundState::kIdle;
  } else {
    MarkStarted(separationsState_);
  }
  return PageAdded::kAdded;
}

void CRoamManager::RemoveSeparation(const SSeparationEntry& separation) {
  const std::string filePath = FieldText(separation.path, sizeof separation.path);
  const int32_t file = FindFile(filePath.c_str());
  if (file >= 0) {
    const int32_t index = separation.indexInFile < 0 ? 0 : separation.indexInFile;
    GetDisplayBuffer(file)->HideSeparation(index);
    GetFullBuffer(file)->HideSeparation(index);
  }
  InvalidateTiles();
}

bool CRoamManager::SyncWithJobList() {
  return GuardMemory(false, [&] { return SyncPages(); });
}

bool CRoamManager::SyncPages() {
  if (!jobs_) return false;
  ResetScreenAnalysis();
  tileRequestState_ = 1;
  leftOutOtherSizes_ = false;
  std::vector<const SPageEntry*> refusedPages;  // said in this sync
  bool anyAdded = false;
  int32_t rotation = 0, width = 0, height = 0;
  uint8_t mirrored = 0;

  for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
    SJobEntry& job = jobs_->GetJob(j);
    if (!job.open) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        SSeparationEntry& sep = page.GetSeparation(s);
        if (sep.loaded && !sep.selected) {
          RemoveSeparation(sep);
          sep.loaded = 0;
          continue;
        }
        if (!sep.selected || !page.shown || sep.loaded) continue;
        if (const PageAdded added = AddPage(sep, job.jobNumber, job.status, page.backSide != 0);
            added != PageAdded::kAdded) {
          // A page chosen beside shown pages of another size cannot be drawn
          // with them: it is said, once for each time it is chosen, it is
          // no longer chosen (so no later sync opens it again), and the
          // shown pages stay, where the view was closed without a word.
          if (added == PageAdded::kOtherSize && ShowsAnyFile()) {
            if (std::find(refusedPages.begin(), refusedPages.end(), &page) == refusedPages.end()) {
              SayOtherSize(job, sep);
              refusedPages.push_back(&page);
            }
            sep.selected = 0;
            leftOutOtherSizes_ = true;
            continue;
          }
          tileRequestState_ = 2;
          return false;
        }
        if (!anyAdded) {
          anyAdded = true;
          rotation = page.rotation;
          mirrored = page.mirrored;
          width = page.width;
          height = page.height;
        }
        job.referenceGeometrySet = 1;
        job.referenceRotation = rotation;
        job.referenceMirrored = mirrored;
        job.referenceWidth = width;
        job.referenceHeight = height;
        sep.loaded = 1;
      }
    }
  }
  const CompositeChoice composite = ChooseComposite();

  if (UpdateSeparationGroups()) InvalidateTiles();
  LookForLostFiles();
  ShareBandBudget();
  if (configuredColorMode_ >= ColorMode::kSpectral) SetupInkMixerInks();
  // The separations are shown whatever becomes of the composite copy.
  if (!SetComposite(composite) || !OpenCompositeLevel(level_, true, false)) ShowWithoutComposite();
  tileRequestState_ = 2;
  return true;
}

bool CRoamManager::ShowsAnyFile() const {
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (ShowsAny(*GetDisplayBuffer(i))) return true;
  return false;
}

void CRoamManager::SayOtherSize(const SJobEntry& job, const SSeparationEntry& separation) {
  std::string folder;
  if (!JobFolderForKind(job.status, inputFolder_.c_str(), folder)) folder.clear();
  const PageError refused{
      PageErrorCode::kUnsupported,
      "The page is not of the size of the page shown, and pages of two sizes cannot be shown "
      "together. View it on its own.",
      folder + FieldText(separation.path, sizeof separation.path), true};
  ShowWarningText(refused.Text().c_str());
}

void CRoamManager::ShareBandBudget() {
  // The page's files share one band cache budget: eight separation files
  // kept eight budgets (256 MiB) while a composite copy was drawn from them.
  const int64_t n = std::max<int64_t>(1, GetFileCount());
  for (PageFile& f : files_) f.full->SetBandBudget(CPageBuffer::kDefaultBandBudget / n);
}

void CRoamManager::ShowWithoutComposite() {
  if (composite_) {
    compositeCacheId_ = 0;
    composite_->Manager().Stop();
    composite_->Manager().ReleaseCacheFiles();
    composite_->Manager().SetPageSelection(0, 0);
  }
  compositeState_ = BackgroundState::kIdle;  // nothing more is made for it
  display_.composite.reset();
  // With the cache id cleared, the reselection of a cached level this may
  // cause opens no composite copy and cannot fail here again.
  SetColorMode(ColorMode::kAsStored);
  ShowAlertText(TranslateText(
      "The colours of the page could not be mixed; the separations are shown as stored"));
}

bool CRoamManager::UpdateSeparationGroups() {
  bool changed = false;
  grouping_ = false;
  int32_t key = 0;
  if (!jobs_) return false;
  ForEachOpenSeparation(true, [&](SPageEntry&, SSeparationEntry& sep) {
    if (!sep.selected || !sep.loaded) return;
    if (sep.separationMark) grouping_ = true;
    const int32_t file = FindFile(FieldText(sep.path, sizeof sep.path).c_str());
    if (file >= 0) {
      const int32_t index = sep.indexInFile < 0 ? 0 : sep.indexInFile;
      CPageBuffer* shown = GetDisplayBuffer(file);
      CPageBuffer* full = GetFullBuffer(file);
      for (CPageBuffer* b : {shown, full == shown ? nullptr : full}) {
        if (!b) continue;
        if (b->GetSeparationMark(index) != (sep.separationMark != 0)) {
          b->SetSeparationMark(index, sep.separationMark != 0);
          changed = true;
        }
        if (b->GetSeparationGroup(index) != key) {
          b->SetSeparationGroup(index, key);
          changed = true;
        }
      }
    }
    ++key;
  });
  groupCount_ = key;
  return changed;
}

void CRoamManager::UpdateAreaCoverage() {
  if (!coverageRefreshWanted_ || !jobs_) return;
  coverageRefreshWanted_ = false;
  for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
    SJobEntry& job = jobs_->GetJob(j);
    if (!job.open) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      SPageEntry& page = job.GetPage(p);
      if (!page.shown) continue;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        SSeparationEntry& sep = page.GetSeparation(s);
        const int32_t file = FindFile(FieldText(sep.path, sizeof sep.path).c_str());
        if (file < 0) continue;
        const double value = GetDisplayBuffer(file)->GetAreaCoverage(sep.indexInFile);
        if (value >= 0 && value != sep.coverage) {
          sep.coverage = value;
          coverageChanged_ = true;
        }
      }
    }
  }
}

// The pages of the composite are the chosen pages with a separation
// selected. An id they carried before is taken from every other page that
// carries it too: the copy kept under it was drawn with pages that no longer
// share it, and a page left with the id would take that copy for its own.
void CRoamManager::SetPageCompositeId(int32_t cacheId) {
  const auto inComposite = [](const SPageEntry& page) {
    if (!page.shown) return false;
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
      if (page.GetSeparation(s).selected) return true;
    return false;
  };
  std::vector<int64_t> replaced;
  ForEachOpenPage([&](SJobEntry&, SPageEntry& page) {
    if (!inComposite(page)) return;
    if (page.compositeId != 0 && IdMagnitude(page.compositeId) != IdMagnitude(cacheId))
      replaced.push_back(IdMagnitude(page.compositeId));
    page.compositeId = cacheId;
  });
  if (replaced.empty()) return;
  ForEachOpenPage([&](SJobEntry&, SPageEntry& page) {
    if (!inComposite(page) &&
        std::ranges::find(replaced, IdMagnitude(page.compositeId)) != replaced.end())
      page.compositeId = 0;
  });
}

// The candidates are the selected and loaded separations of the chosen
// pages, of any page and job (the copy is kept under the first one's job),
// with a mask of their places in their pages (0 for all of a page), none
// past the 32nd place (its bit would be that of the place 32 before it, and
// the copy another's). Without a copy the cached levels would show the
// separations' copies as stored, unmixed, whatever the colour method. A
// copy is kept under the pages' id and the mask, which name the separations
// of one page exactly; so a page keeps its id only while no other page
// carries it (the copy under it was made with that page too). The mask of
// several pages does not say which page a place is of, nor does anything
// kept with the job list, so their id stands for the separations it was
// taken for in this view, and the pages take a new id whenever they are
// shown anew or their separations change.
CRoamManager::CompositeChoice CRoamManager::ChooseComposite() const {
  CompositeChoice choice;
  int32_t jobNumber = 0, sharedId = 0;
  bool shared = true;
  uint32_t mask = 0;
  std::vector<int64_t> idsOutside;
  ForEachOpenPage([&](const SJobEntry& job, const SPageEntry& page) {
    uint32_t pageMask = 0;
    bool counted = false;
    for (int32_t s = 0; page.shown && s < page.GetSeparationCount(); ++s) {
      const SSeparationEntry& sep = page.GetSeparation(s);
      if (!sep.selected || !sep.loaded) continue;
      if (choice.pageCount == 0 && !counted) jobNumber = job.jobNumber;
      counted = true;
      if (s >= 32) jobNumber = -1;
      pageMask |= 1u << (s % 32);
      choice.separations += std::to_string(job.jobNumber) + ' ' +
                            FieldText(sep.path, sizeof sep.path) + '\t' +
                            std::to_string(sep.indexInFile) + '\n';
    }
    if (!counted) {
      if (page.compositeId != 0) idsOutside.push_back(IdMagnitude(page.compositeId));
      return;
    }
    if (choice.pageCount++ == 0)
      sharedId = page.compositeId;
    else if (page.compositeId != sharedId)
      shared = false;
    mask |= pageMask;
    if (mask == 0xFFFFFFFFu) jobNumber = -1;
    const int32_t n = page.GetSeparationCount();
    if (n < 32 && mask == (1u << n) - 1) mask = 0;
  });
  if (choice.pageCount == 0) return choice;
  choice.jobNumber = jobNumber;
  choice.mask = static_cast<int32_t>(mask);
  const bool carriedOutside =
      std::ranges::find(idsOutside, IdMagnitude(sharedId)) != idsOutside.end();
  const bool keep = shared && sharedId != 0 && !carriedOutside &&
                    (choice.pageCount == 1 || (sharedId == compositeCacheId_ &&
                                               choice.separations == compositeSeparations_));
  choice.cacheId = keep ? sharedId : 0;
  return choice;
}

int32_t CRoamManager::TakeNewCompositeId() {
  const int32_t cacheId = ~jobs_->TakeCompositeId();
  SetPageCompositeId(cacheId);
  return cacheId;
}

bool CRoamManager::SetComposite(const CompositeChoice& choice) {
  if (choice.jobNumber < 0) {
    if (composite_) {
      compositeCacheId_ = 0;
      composite_->Manager().Stop();
      composite_->Manager().ReleaseCacheFiles();
      composite_->Manager().SetPageSelection(0, 0);
    }
    return true;
  }
  const int32_t jobNumber = choice.jobNumber;
  int32_t cacheId = choice.cacheId;
  const int32_t mask = choice.mask;
  if (cacheId == 0)
    cacheId = TakeNewCompositeId();
  else if (cacheId == compositeCacheId_ && mask == compositeMask_)
    return true;
  if (configuredColorMode_ != ColorMode::kAsStored) {
    if (!composite_) {
      composite_ = CreateDownSampleManager();
      if (!composite_) return ReportMemoryExhaustion();
      CDownSampleManager& m = composite_->Manager();
      m.SetNegative(negative_);
      UpdateEffectivePaperColor();
      m.SetDotGain(dotGainOn_, dotGainSet_);
      m.SetToneCurves(toneCurvesOn_, toneCurveSet_);
      m.SetInkMixer(inkMixer_.get());
      m.SetProfileName(profileName_.c_str());
      m.SetAbsoluteIntent(absoluteIntent_);
      m.SetObserver1964(observer1964_);
      m.SetInkSetId(inkSet_.changeNumber);
      m.SetLightSourceId(lightSet_.changeNumber);
    }
    CDownSampleManager& m = composite_->Manager();
    m.Stop();
    m.ReleaseCacheFiles();
    const bool inks = SetupInkMixerInks();
    m.SetPageSelection(cacheId, mask);
    CompositeSourceRequest request;
    for (const PageFile& f : files_) {
      request.separations.push_back(f.full.get());
      request.stamps.push_back(f.stamp);
    }
    request.mode = static_cast<CompositeMode>(configuredColorMode_);
    request.option = static_cast<DownSampleLevelOption>(downSampleOption_);
    request.optionParameter = drawableReductions_ + levelOffset_ + 1;
    request.linearZoomSteps = linearZoomSteps_;
    const bool turned = (orientation_ & 2) != 0;
    request.viewWidth = turned ? viewHeight_ : viewWidth_;
    request.viewHeight = turned ? viewWidth_ : viewHeight_;
    request.connectionId = connectionId_;
    request.jobId = jobNumber;
    request.workSpaceFolder = workSpaceFolder_;
    if (!m.StartForComposite(request)) return false;
    if (inks) {
      if (m.GetState() == DownSampleState::kIdle) {
        ++idleCounter_;
        if (compositeState_ == BackgroundState::kNothing) compositeState_ = BackgroundState::kIdle;
      } else {
        MarkStarted(compositeState_);
      }
    }
  }
  compositeCacheId_ = cacheId;
  compositeMask_ = mask;
  compositeSeparations_ = choice.separations;
  return true;
}

bool CRoamManager::RebuildComposite() {
  if (!jobs_) return false;
  CompositeChoice choice = ChooseComposite();
  display_.composite.reset();
  if (composite_) {
    CDownSampleManager& manager = composite_->Manager();
    manager.Stop();
    manager.ReleaseCacheFiles();
    if (choice.jobNumber != -1 && SetupInkMixerInks()) {
      if (choice.cacheId == 0) choice.cacheId = TakeNewCompositeId();
      manager.SetPageSelection(choice.cacheId, choice.mask);
      compositeCacheId_ = choice.cacheId;
      compositeMask_ = choice.mask;
      compositeSeparations_ = choice.separations;
      ++discards_.compositeRestarts;
      RestartDownSampling(true);
    }
  }
  ReselectCachedLevel();
  return true;
}

bool CRoamManager::SetupInkMixerInks() {
  const int32_t mode = static_cast<int32_t>(configuredColorMode_);
  if (mode < 3) return true;
  // The inks are those of the planes the separations fill: beyond them a
  // separation is not mixed.
  const int32_t slots = PlaneCount();
  if (!inkMixer_->SetInkCount(slots)) return false;
  if (!inkMixer_->SetInk(-1, "Paper", false)) return false;
  const int32_t turns = grouping_ ? groupCount_ : 1;
  int32_t slot = 0;
  for (int32_t g = 0; g < turns; ++g) {
    const int32_t group = grouping_ ? g : -1;
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      if (!IsBufferRendered(i, group, false)) continue;
      CPageBuffer& page = *GetDisplayBuffer(i);
      for (int32_t c = 0; c < page.ColorantCount(); ++c) {
        if (!page.IsSeparationShown(c)) continue;
        if (grouping_ && page.GetSeparationGroup(c) != group) continue;
        if (slot == slots) return true;
        const char* name = page.GetColorantName(c);
        if (!inkMixer_->SetInk(slot++, name ? name : "", page.GetSeparationMark(c))) return false;
      }
    }
  }
  return true;
}
