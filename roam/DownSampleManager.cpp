#include "roam/DownSampleManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "colour/ColorTransform.h"
#include "foundation/FileUtils.h"
#include "foundation/Text.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"
#include "roam/WorkSpaceManager.h"
#include "roam/WorkSpacePaths.h"

namespace {

constexpr int32_t kFactorTwoChain[] = {2};
constexpr int32_t kLinearChains[3][2] = {{3, 2}, {5, 2}, {7, 2}};

// The header of a copy is read this far when its identity is checked.
constexpr int64_t kIdentityReadBytes = 40000;
// Copies whose identity was read, remembered per manager.
constexpr size_t kVerifiedCopies = 64;

// The stamps of a source's files in a copy's identity: a file written again
// under its name, whatever its size, differs in its identity or its time.
// A digest (64-bit FNV-1a of every field) keeps the identity within the
// 127 characters a header value may have, whatever the number of files.
std::string StampText(const std::vector<FileStamp>& stamps) {
  uint64_t digest = 14695981039346656037ull;
  const auto mix = [&](uint64_t value) {
    for (int byte = 0; byte < 8; ++byte, value >>= 8) {
      digest ^= value & 0xFF;
      digest *= 1099511628211ull;
    }
  };
  for (const FileStamp& stamp : stamps) {
    mix(stamp.device);
    mix(stamp.inode);
    mix(static_cast<uint64_t>(stamp.size));
    mix(static_cast<uint64_t>(stamp.modifiedNanoseconds));
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return std::string(" STAMP ") + text;
}

}  // namespace

const char* CompositeModeFolder(CompositeMode mode) {
  switch (mode) {
    case CompositeMode::kBetter:
      return "Better";
    case CompositeMode::kXYZ:
      return "XYZ";
    case CompositeMode::kSpectral:
      return "Spectral";
    case CompositeMode::kCIEXYZ:
      return "CIEXYZ";
    case CompositeMode::kCIELab:
      return "CIELab";
    case CompositeMode::kNone:
      break;
  }
  return "";
}

CDownSampleManager::CDownSampleManager(CWorkSpaceManager* workSpace) : workSpace_(workSpace) {}

// The kinds release the in-use marks in their own destructors: the cache
// paths need the kind's folder name.
CDownSampleManager::~CDownSampleManager() {
  strips_.reset();
  tree_.reset();
  CloseSource();
}

// ---- Configuration ----

void CDownSampleManager::SetPageSelection(int32_t pageId, int32_t selectionMask) {
  pageId_ = pageId;
  selectionMask_ = selectionMask;
}

void CDownSampleManager::SetPaperColor(const NamedColor& paper) {
  if (!paper.Equals(paper_)) paper_ = paper;
}

void CDownSampleManager::SetDotGain(bool on, const DotGainSet& set) {
  if (on == dotGainOn_ && (!on || !dotGainSet_.EntriesDiffer(set))) return;
  dotGainOn_ = on;
  dotGainSet_ = set;
  ClearReadyFlags();
}

void CDownSampleManager::SetToneCurves(bool on, const ToneCurveSet& set) {
  const bool change = ToneCurvesChange(on, set);
  toneCurvesOn_ = on;
  toneCurveSet_ = set;
  if (!change) return;
  toneCurveFolder_ = ToneCurveFolder(on, set);
  ClearReadyFlags();
}

bool CDownSampleManager::ToneCurvesChange(bool on, const ToneCurveSet& set) const {
  return ToneCurveFolder(on, set) != ToneCurveFolder(toneCurvesOn_, toneCurveSet_);
}

void CDownSampleManager::ClearReadyFlags() {
  std::fill(ready_.begin(), ready_.end(), 0);
}

// ---- Starting ----

bool CDownSampleManager::StartForFile(const FileSourceRequest& r) {
  ClearReadyFlags();
  sourceFolder_ = r.folder;
  sourceFileName_ = r.fileName;
  sourceDate_ = r.date;
  const std::string source = PathInFolder(r.folder, r.fileName);  // empty: names no file
  sourceSize_ = GetFileSize(source.c_str());
  sourceStamp_ = {};
  (void)GetFileStamp(source.c_str(), sourceStamp_);
  separationStamps_.clear();
  option_ = r.option;
  optionParameter_ = r.optionParameter;
  linearZoomSteps_ = r.linearZoomSteps;
  viewWidth_ = r.viewWidth;
  viewHeight_ = r.viewHeight;
  connectionId_ = r.connectionId;
  jobId_ = r.jobId;
  workSpaceFolder_ = r.workSpaceFolder;
  colorMode_ = CompositeMode::kNone;
  separations_.clear();
  return Start(option_, optionParameter_);
}

bool CDownSampleManager::StartForComposite(const CompositeSourceRequest& r) {
  ClearReadyFlags();
  separations_ = r.separations;
  colorMode_ = r.mode == CompositeMode::kNone ? CompositeMode::kBetter : r.mode;
  option_ = r.option;
  optionParameter_ = r.optionParameter;
  linearZoomSteps_ = r.linearZoomSteps;
  viewWidth_ = r.viewWidth;
  viewHeight_ = r.viewHeight;
  connectionId_ = r.connectionId;
  jobId_ = r.jobId;
  workSpaceFolder_ = r.workSpaceFolder;
  sourceSize_ = 0;
  sourceDate_ = 0;
  sourceStamp_ = {};
  separationStamps_ = r.stamps;
  if (pageId_ == 0) {
    state_ = DownSampleState::kStarted;
    return true;
  }
  return Start(option_, optionParameter_);
}

bool CDownSampleManager::Restart() {
  ClearReadyFlags();
  if (!IsComposite() ? !sourceFileName_.empty() : pageId_ != 0)
    return Start(option_, optionParameter_);
  state_ = DownSampleState::kIdle;
  return true;
}

bool CDownSampleManager::StartAllLevels() {
  return Start(DownSampleLevelOption::kAll, 0);
}

bool CDownSampleManager::StartLevel(int32_t factorIndex) {
  return Start(DownSampleLevelOption::kOneLevel, factorIndex);
}

bool CDownSampleManager::Start(DownSampleLevelOption option, int32_t parameter) {
  Stop();
  sourceErrors_.clear();
  copiesRefused_ = false;
  state_ = DownSampleState::kStarted;
  if (!PlanLevels(option, parameter)) {
    state_ = DownSampleState::kFailed;
    // A copy that cannot be written where it is named fails the run, not
    // the page: the page is shown, and the levels that wanted the copy say
    // why (SourceErrors).
    return copiesRefused_;
  }
  if (!tree_) state_ = DownSampleState::kIdle;
  return true;
}

bool CDownSampleManager::OpenSource(const std::string& path, int32_t flags) {
  CloseSource();
  // A composite drawn from the page reads its separations; one made from a
  // cached composite copy reads that copy, as a separation's does.
  if (IsComposite() && path.empty()) {
    if (separations_.empty() || !separations_[0]) return false;
    source_ = separations_[0];
    return true;
  }
  if (path.empty()) {
    ownedSource_ = CreatePageBuffer();
  } else {
    ownedSource_ = MakeCopyReader();
  }
  if (!ownedSource_) return false;
  const std::string file = path.empty() ? PathInFolder(sourceFolder_, sourceFileName_) : path;
  // The source is read only as it was started: another file under its name
  // would make copies that record the old file's stamp. Looked at on both
  // sides of the open, so that a file renamed over it meanwhile is seen; a
  // missing file is left to the open, which says so.
  const auto changed = [&](bool mustExist) {
    FileStamp now;
    if (!path.empty()) return false;
    if (!GetFileStamp(file.c_str(), now)) return mustExist;
    return now != sourceStamp_;
  };
  if (changed(false)) {
    ownedSource_.reset();
    return FailChangedSource(file);
  }
  const OpenRequest request{.path = file.c_str(),
                            .flags = static_cast<OpenFlags>(flags),
                            .depth = flags == static_cast<int32_t>(OpenFlags::kHeaderScan)
                                         ? OpenDepth::kParsed
                                         : OpenDepth::kBandTable,
                            .said = said_};
  if (!ownedSource_->Open(request)) {
    ownedSource_.reset();
    return false;
  }
  if (changed(true)) {
    CloseSource();
    return FailChangedSource(file);
  }
  source_ = ownedSource_.get();
  if (twin_ && source_->channelCount == 1 && twin_->GetColorantName(0))
    source_->SetColorantName(0, twin_->GetColorantName(0));
  return true;
}

bool CDownSampleManager::FailChangedSource(const std::string& path) {
  sourceErrors_.push_back(
      {PageErrorCode::kChanged,
       "Image has changed since the page was opened. View the page again to see it.", path, true});
  return false;
}

void CDownSampleManager::CloseSource() {
  if (ownedSource_) ownedSource_->CloseFile();
  ownedSource_.reset();
  source_ = nullptr;
}

bool CDownSampleManager::OptionAllows(const DownSampleLevel& level, DownSampleLevelOption option,
                                      int32_t parameter) const {
  switch (option) {
    case DownSampleLevelOption::kNone:
      return false;
    case DownSampleLevelOption::kViewLimit:
      return level.width < viewWidth_ && level.height < viewHeight_;
    case DownSampleLevelOption::kResolution:
      return level.xResolution < kResolutionLimit && level.yResolution < kResolutionLimit;
    case DownSampleLevelOption::kOneLevel:
      return level.factorIndex == parameter;
    default:
      return true;
  }
}

bool CDownSampleManager::PlanLevels(DownSampleLevelOption option, int32_t parameter) {
  if (!OpenSource({}, static_cast<int32_t>(OpenFlags::kHeaderScan))) return false;
  sourceWidth_ = source_->GetWidth(false);
  sourceHeight_ = source_->GetHeight(false);
  sourceBandHeight_ = source_->bandHeight;
  sourceXResolution_ = source_->GetXResolution(false);
  sourceYResolution_ = source_->GetYResolution(false);
  sourceChannels_ = IsComposite() ? 3 : source_->channelCount;
  colorantName_.clear();
  if (!IsComposite() && sourceChannels_ == 1 && source_->GetColorantName(0))
    colorantName_ = source_->GetColorantName(0);

  dotGainApplies_ = false;
  if (dotGainOn_) {
    DotGainSet probe = dotGainSet_;
    std::vector<CPageBuffer*> pages = IsComposite() ? separations_ : std::vector{source_};
    for (CPageBuffer* page : pages)
      for (int32_t c = 0; page && c < page->channelCount && !dotGainApplies_; ++c) {
        probe.SelectEntryByName(page->GetColorantName(c));
        dotGainApplies_ = probe.activeColor >= 0;
      }
  }

  toneCurveFolder_ = ToneCurveFolder(toneCurvesOn_, toneCurveSet_);

  auto root = std::make_unique<DownSampleLevel>();
  root->width = sourceWidth_;
  root->height = sourceHeight_;
  root->bandHeight = sourceBandHeight_;
  root->xResolution = sourceXResolution_;
  root->yResolution = sourceYResolution_;
  root->channelCount = sourceChannels_;
  root->produce = true;

  DownSampleLevel* finalLevel = nullptr;
  PlanChain(*root, kFactorTwoChain, finalLevel);
  if (linearZoomSteps_)
    for (const auto& chain : kLinearChains) PlanChain(*root, chain, finalLevel);

  factors_.assign(1, 1);
  ForEachLevel(*root, [&](DownSampleLevel& l) {
    if (l.produce) factors_.push_back(l.factor);
  });
  std::sort(factors_.begin(), factors_.end());
  auto indexOf = [&](int32_t factor) {
    const auto at = std::find(factors_.begin(), factors_.end(), factor);
    return at == factors_.end() ? -1 : static_cast<int32_t>(at - factors_.begin());
  };
  ForEachLevel(*root, [&](DownSampleLevel& l) { l.factorIndex = indexOf(l.factor); });

  ready_.assign(factors_.size(), 0);
  for (size_t i = 0; i < factors_.size(); ++i) {
    if (factors_[i] <= kDrawnFactorLimit) {
      ready_[i] = 1;
    } else if (IsFactorCopyValid(factors_[i])) {
      ready_[i] = 1;
      if (workSpace_ && copiesInUse_) workSpace_->MarkInUse(GetFactorCopyPath(factors_[i]).c_str());
    }
  }

  PruneLevels(*root, [&](const DownSampleLevel& l) {
    return l.factor > kDrawnFactorLimit && OptionAllows(l, option, parameter) &&
           !(l.factorIndex >= 0 && ready_[static_cast<size_t>(l.factorIndex)]);
  });

  // Start from the deepest cached copy on the single chain.
  if (root->ChildCount() == 1) {
    std::unique_ptr<DownSampleLevel>* best = nullptr;
    int32_t step = 1, bestStep = 1;
    for (std::unique_ptr<DownSampleLevel>* link = &root->firstChild;
         *link && !(*link)->produce && !(*link)->nextSibling; link = &(*link)->firstChild) {
      step *= (*link)->stepFactor;
      const DownSampleLevel& l = **link;
      if (l.factor > kDrawnFactorLimit && l.factorIndex >= 0 &&
          ready_[static_cast<size_t>(l.factorIndex)]) {
        best = link;
        bestStep = step;
      }
    }
    if (best) {
      std::unique_ptr<DownSampleLevel> cached = std::move(*best);
      cached->stepFactor = bestStep;
      root = std::move(cached);
    }
  }
  MergeSkippedLevels(*root);
  CloseSource();
  if (!root->firstChild) return true;
  return BeginProduction(std::move(root));
}

bool CDownSampleManager::StartResolutionCopy(double xResolution, double yResolution) {
  Stop();
  state_ = DownSampleState::kStarted;
  auto root = std::make_unique<DownSampleLevel>();
  root->width = sourceWidth_;
  root->height = sourceHeight_;
  root->bandHeight = sourceBandHeight_;
  root->xResolution = sourceXResolution_;
  root->yResolution = sourceYResolution_;
  root->channelCount = sourceChannels_;
  bool ok = sourceWidth_ > 0 && sourceXResolution_ > 0 && sourceYResolution_ > 0;
  if (ok) {
    auto child = std::make_unique<DownSampleLevel>();
    ComputeScaledGeometry(*child, *root, xResolution / sourceXResolution_,
                          yResolution / sourceYResolution_);
    child->factor = 0;
    child->stepFactor = 0;
    child->factorIndex = -1;
    child->produce = true;
    root->AddChild(std::move(child));
    ok = BeginProduction(std::move(root));
  }
  if (!ok) state_ = DownSampleState::kFailed;
  return ok;
}

// ---- Queries ----

int32_t CDownSampleManager::GetFactor(int32_t index) const {
  return index >= 0 && index < GetFactorCount() ? factors_[static_cast<size_t>(index)] : 0;
}

bool CDownSampleManager::IsLevelReady(int32_t index) const {
  return index >= 0 && index < GetFactorCount() && ready_[static_cast<size_t>(index)] != 0;
}

bool CDownSampleManager::IsLevelCached(int32_t index) {
  return index >= 0 && index < GetFactorCount() && IsFactorCopyValid(GetFactor(index));
}

int32_t CDownSampleManager::GetLevelState(int32_t index) {
  if (!IsLevelCached(index)) return 0;
  return IsLevelReady(index) ? 5 : 2;
}

std::string CDownSampleManager::GetLevelPath(int32_t index, const char* fileName) const {
  if (index < 0 || index >= GetFactorCount()) return {};
  return GetFactorCopyPath(GetFactor(index), fileName);
}

bool CDownSampleManager::WritesOnlyLevel(int32_t index) const {
  int32_t written = 0;
  bool found = false;
  const auto count = [&](const DownSampleLevel& l) {
    if (!l.produce) return;
    ++written;
    found = found || l.factorIndex == index;
  };
  for (DownSampleLevel* top = tree_.get(); top; top = top->nextSibling.get()) {
    count(*top);
    ForEachLevel(*top, count);
  }
  return found && written == 1;
}

void CDownSampleManager::GetProgress(int32_t* rowsDone, int32_t* totalRows) const {
  if (rowsDone) *rowsDone = rowsDone_;
  if (totalRows) *totalRows = totalRows_;
}

// ---- Cache paths ----

std::string DotGainFolderName(const DotGainSet& set, bool perColorant, const char* colorant) {
  if (set.GetEntryCount() <= 0) return {};
  const DotGainEntry* entry = nullptr;
  DotGainSet probe = set;
  if (!perColorant) {
    for (int32_t i = 1; i < probe.GetEntryCount(); ++i)
      if (probe.GetEntry(i).Differs(probe.GetEntry(0))) return "DID" + Hex5(probe.id);
    entry = &set.GetEntry(0);
  } else {
    probe.SelectEntryByName(colorant ? colorant : "");
    if (probe.activeColor < 0) return {};
    entry = &set.GetEntry(probe.activeColor);
  }
  char dot[32], exposure[32];
  RealToText2(dot, entry->laserDot);
  RealToText2(exposure, entry->exposure);
  return std::string("DG-") + dot + "-" + exposure + (entry->dotSense ? ":IM1" : ":IM0");
}

std::string CDownSampleManager::DotGainFolder() const {
  if (!dotGainOn_) return {};
  if (IsComposite() || sourceChannels_ > 1) {
    if (!dotGainApplies_) return {};
    return DotGainFolderName(dotGainSet_, false, nullptr);
  }
  const char* colorant = nullptr;
  if (twin_ && twin_->GetColorantName(0)) colorant = twin_->GetColorantName(0);
  return DotGainFolderName(dotGainSet_, true, colorant ? colorant : colorantName_.c_str());
}

std::string CDownSampleManager::ToneCurveFolder(bool on, const ToneCurveSet& set) const {
  if (!on || !IsComposite()) return {};
  // FNV-1a over the table of every channel of the 8-bit separations, in
  // order; only tables that change some value count.
  uint32_t sum = 2166136261u;
  bool changes = false;
  ToneCurveSet probe = set;
  for (const CPageBuffer* page : separations_) {
    if (!page || page->rasterDepth != 8) continue;
    for (int32_t c = 0; c < page->ColorantCount(); ++c) {
      probe.SelectCurveByName(page->GetColorantName(c));
      for (int32_t v = 0; v < 256; ++v) {
        const int32_t out = probe.Apply(v);
        changes = changes || out != v;
        sum = (sum ^ static_cast<uint32_t>(out & 0xFF)) * 16777619u;
      }
    }
  }
  if (!changes) return {};
  char name[16];
  std::snprintf(name, sizeof name, "TC%08X", sum);
  return name;
}

CachePathBuilder CDownSampleManager::CacheFolder(const std::string& levelName) const {
  CachePathBuilder b(workSpaceFolder_);
  b.Folder(KindFolderName()).Folder("CID" + Hex5(connectionId_)).Folder("JID" + Hex5(jobId_));
  const int32_t mode = static_cast<int32_t>(colorMode_);
  if (IsComposite()) {
    b.Folder(CompositeModeFolder(colorMode_));
    if (mode >= 2 && mode <= 5)
      b.Folder("SID" + Hex5(inkSetId_)).Folder("LID" + Hex5(lightSourceId_));
    if (mode == 2 || mode == 3)
      b.Folder(observer1964_ ? "SO1964" : "SO1931")
          .Folder(FolderNameFromText(EffectiveDisplayProfileName(profileName_.c_str())))
          .Folder(absoluteIntent_ ? "RIAbs" : "RIRel");
  }
  b.Folder(levelName);
  if (IsComposite()) {
    // The page id's magnitude: a page whose id was negated to mark it stale
    // keeps its folder.
    const int64_t id = std::llabs(int64_t{pageId_});
    b.Folder("PID" + Hex5(static_cast<int32_t>(id & 0xFFFFF)));
    if (selectionMask_ != 0) b.Folder("SEQ" + Hex5(selectionMask_));
    b.Folder(negative_ ? "Neg" : "Pos");
  }
  const std::string dotGain = DotGainFolder();
  if (!dotGain.empty()) {
    size_t start = 0;
    for (size_t colon; (colon = dotGain.find(':', start)) != std::string::npos; start = colon + 1)
      b.Folder(std::string_view(dotGain).substr(start, colon - start));
    b.Folder(std::string_view(dotGain).substr(start));
  }
  if (!toneCurveFolder_.empty()) b.Folder(toneCurveFolder_);
  return b;
}

std::string CDownSampleManager::BuildCacheFolder(const std::string& levelName) const {
  return CacheFolder(levelName).Take();
}

std::string CDownSampleManager::CopyFileName(const char* fileName) const {
  if (IsComposite()) return "CMM.PGB";
  const std::string name = fileName ? fileName : sourceFileName_;
  if (name.empty() || name.size() > platform::kMaxHfsPath) return {};
  char buffer[512];
  CopyTextBounded(buffer, sizeof buffer, name.c_str());
  if (!ReplaceExtension(buffer, sizeof buffer, ".PGB", KeepsSourceExtension())) return {};
  return buffer;
}

std::string CDownSampleManager::CopyPathIn(const std::string& folder, const char* fileName) const {
  const std::string name = CopyFileName(fileName);
  if (folder.empty() || name.empty()) return {};
  // A source named by its path from the input's folder ("J17:p1.pgb", as
  // an input holding several jobs' folders names its pages) has its copies
  // in the same folders below the level's folder: a file name in the cache
  // cannot hold the colon, and the bare name would give another folder's
  // file of that name the same copies.
  return CachePathBuilder(folder).FileWithFolders(name).Take();
}

std::string CDownSampleManager::GetFactorCopyPath(int32_t factor, const char* fileName) const {
  return CopyPathIn(BuildCacheFolder(std::to_string(factor)), fileName);
}

std::string CDownSampleManager::GetSizeCopyPath(int32_t width, int32_t height,
                                                const char* fileName) const {
  return CopyPathIn(BuildCacheFolder(std::to_string(width) + "x" + std::to_string(height)),
                    fileName);
}

std::string CDownSampleManager::GetResolutionCopyPath(double xResolution, double yResolution,
                                                      const char* fileName) const {
  if (sourceXResolution_ <= 0 || sourceYResolution_ <= 0) return {};
  return GetSizeCopyPath(RoundHalfAway(sourceWidth_ * xResolution / sourceXResolution_),
                         RoundHalfAway(sourceHeight_ * yResolution / sourceYResolution_), fileName);
}

PageError CDownSampleManager::CopyPathRefusal(const DownSampleLevel& level) const {
  const std::string levelName =
      level.stepFactor != 0 ? std::to_string(level.factor)
                            : std::to_string(level.width) + "x" + std::to_string(level.height);
  const std::string path = CopyPathIn(BuildCacheFolder(levelName), nullptr);
  if (path.empty()) {
    const std::string wanted = CacheFolder(levelName).FileWithFolders(CopyFileName(nullptr)).Text();
    return {PageErrorCode::kCreate,
            "Reduced copy not made: its path in the WorkSpace would be longer than the 255 "
            "characters a path may have.",
            wanted, true};
  }
  // The cache's paths never resolve through a link below the WorkSpace
  // folder (the WorkSpace manager's OwnFolder): one there, planted in the
  // copy's place or in one of its folders', would lead outside.
  if (const std::optional<std::string> link = platform::LinkBelowOwnFolder(path))
    return {PageErrorCode::kCreate,
            "Reduced copy not made: a link inside the WorkSpace is never followed.", *link, true};
  // Another page's copies may need the name as a folder (a page beside a
  // folder of the copy's name, whose pages' copies lie in that folder).
  if (IsFolder(path.c_str()))
    return {PageErrorCode::kCreate,
            "Reduced copy not made: a folder of the copy's name is in its place in the "
            "WorkSpace.",
            path, true};
  // And the other way round: another page's copy where this copy needs a
  // folder (a page in a folder named like that page's copy).
  for (size_t colon = path.find(':', workSpaceFolder_.size()); colon != std::string::npos;
       colon = path.find(':', colon + 1)) {
    const std::string folder = path.substr(0, colon);
    if (FileExists(folder.c_str()))
      return {PageErrorCode::kCreate,
              "Reduced copy not made: a file is in the place of one of its folders in the "
              "WorkSpace.",
              folder, true};
  }
  return {};
}

// ---- Validity ----

std::string CDownSampleManager::SourceIdentity() const {
  std::string id = "CID " + std::to_string(connectionId_) + " JID " + std::to_string(jobId_);
  if (IsComposite()) {
    id += " PID " + std::to_string(std::llabs(int64_t{pageId_})) + " SEQ " +
          std::to_string(selectionMask_);
    if (!separationStamps_.empty()) id += StampText(separationStamps_);
  } else {
    id += " SIZE " + std::to_string(sourceSize_) + " W " + std::to_string(sourceWidth_) + " H " +
          std::to_string(sourceHeight_);
    if (CachedFileMustBeNewer()) id += " DATE " + std::to_string(sourceDate_);
    id += StampText({sourceStamp_});
  }
  return id;
}

bool CDownSampleManager::RecordsThisSource(const std::string& path) const {
  const auto posix = platform::HfsToPosix(path);
  if (!posix) return false;
  int err = 0;
  const int fd = platform::OpenFile(*posix, true, false, err);
  if (fd < 0) return false;
  std::string head(static_cast<size_t>(kIdentityReadBytes), '\0');
  const int64_t n = platform::ReadAt(fd, head.data(), head.size(), 0, err);
  platform::CloseFile(fd, err);
  if (n <= 0) return false;
  head.resize(static_cast<size_t>(n));
  return head.find("/WorkSpaceSource (" + SourceIdentity() + ")") != std::string::npos;
}

std::string CDownSampleManager::CopyReadFault(const std::string& path) const {
  CRIPPageBuffer copy;
  const PageError error = copy.TryOpen(
      {.path = path.c_str(), .flags = OpenFlags::kHeaderScan, .depth = OpenDepth::kBandTable});
  if (!error) {
    // A composite copy whose channels keep the names of the separations'
    // inks is drawn in those inks' colours, not in its own. (A header of the
    // oldest versions names the channels by its colour type alone.)
    const char* first = copy.GetColorantName(0);
    const auto composite = [&](const char* name) {
      return first && (std::strcmp(first, name) == 0);
    };
    if (IsComposite() && !composite("Red") && !composite("L") && !composite("X"))
      return "its channels are not those of the page's colours";
    return {};
  }
  std::string message = error.message;
  while (!message.empty() && message.back() == '.') message.pop_back();
  return message.empty() ? std::string("unreadable") : message;
}

bool CDownSampleManager::IsBeingWritten(const std::string& path) {
  bool found = false;
  for (DownSampleLevel* top = tree_.get(); top && !found; top = top->nextSibling.get()) {
    if (top->writer && top->path == path) found = true;
    ForEachLevel(*top, [&](DownSampleLevel& l) { found = found || (l.writer && l.path == path); });
  }
  return found;
}

bool CDownSampleManager::IsCopyValid(const std::string& path, bool futureException) {
  if (path.empty() || !FileExists(path.c_str())) return false;
  // The copy this manager is writing: there, not yet ready.
  if (IsBeingWritten(path)) return true;
  auto discard = [&] {
    if (workSpace_ && workSpace_->IsListed(path.c_str()))
      return workSpace_->RemoveFile(path.c_str());
    return DeleteFile(path.c_str());
  };
  // A copy already checked and unchanged since is not read again.
  const uint64_t copyDate = GetFileModDate(path.c_str());
  const int64_t copySize = GetFileSize(path.c_str());
  const std::string identity = SourceIdentity();
  const auto known = std::find_if(verified_.begin(), verified_.end(), [&](const VerifiedCopy& v) {
    return v.path == path && v.date == copyDate && v.size == copySize && v.identity == identity;
  });
  if (known == verified_.end()) {
    if (!RecordsThisSource(path)) {
      // A copy of another source whose ids share this folder, or one left
      // unfinished: never shown.
      discard();
      return false;
    }
    // A copy that keeps its header but cannot be read (cut short, its band
    // table damaged) goes, so that the level is made again instead of being
    // refused on every later open.
    if (const std::string fault = CopyReadFault(path); !fault.empty()) {
      const auto posix = platform::HfsToPosix(path);
      platform::LogLine((posix ? *posix : path) + ": reduced copy cannot be read (" + fault +
                        "); it is deleted and made again");
      discard();
      return false;
    }
    if (verified_.size() >= kVerifiedCopies) verified_.erase(verified_.begin());
    verified_.push_back({path, copyDate, copySize, identity});
  }
  if (!CachedFileMustBeNewer()) return true;
  if (GetFileModDate(path.c_str()) >= sourceDate_) return true;
  if (futureException && GetUTCSeconds() <= sourceDate_) return true;
  // Stale; one that cannot be deleted is used all the same.
  return !discard() && FileExists(path.c_str());
}

bool CDownSampleManager::IsFactorCopyValid(int32_t factor) {
  return IsCopyValid(GetFactorCopyPath(factor), true);
}

bool CDownSampleManager::IsSizeCopyValid(int32_t width, int32_t height) {
  return IsCopyValid(GetSizeCopyPath(width, height), false);
}

bool CDownSampleManager::IsResolutionCopyValid(double xResolution, double yResolution) {
  return IsCopyValid(GetResolutionCopyPath(xResolution, yResolution), false);
}

// ---- Ending ----

void CDownSampleManager::Stop() {
  strips_.reset();
  tree_.reset();
  CloseSource();
  producingFinalLevel_ = false;
  state_ = DownSampleState::kIdle;
}

void CDownSampleManager::DeleteCopies() {
  Stop();
  for (size_t i = 0; i < factors_.size(); ++i) {
    const std::string path = GetLevelPath(static_cast<int32_t>(i));
    if (path.empty() || !FileExists(path.c_str())) continue;
    if (!workSpace_ || !workSpace_->RemoveFile(path.c_str())) DeleteFile(path.c_str());
  }
  verified_.clear();
  ClearReadyFlags();
}

void CDownSampleManager::ReleaseCacheFiles() {
  if (!workSpace_) return;
  for (size_t i = 1; i < factors_.size(); ++i)
    if (factors_[i] > kDrawnFactorLimit)
      workSpace_->Release(GetFactorCopyPath(factors_[i]).c_str());
}
