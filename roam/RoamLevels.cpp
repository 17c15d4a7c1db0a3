// Zoom levels and view geometry of the roam engine: the level table, which
// buffers serve a level (the files themselves, told their draw reduction, or
// readers on the cached reduced copies), the temporary level of a print, and
// page size, resolution, orientation, aspect mode, square pixels and the
// view selection.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "foundation/LocalNumbers.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/core/MessageBoxes.h"
#include "roam/DownSampleManager.h"
#include "roam/RoamManager.h"

namespace {

constexpr int32_t kMagnifications[] = {1, 2, 4, 8};
constexpr int32_t kLinearMagnifications[] = {1, 2, 3, 4, 6, 8};
constexpr int32_t kReductions[] = {1, 2, 4};
constexpr int32_t kLinearReductions[] = {1, 2, 3, 4};

}  // namespace

bool CRoamManager::IsDrawableLevel(int32_t level) const {
  return level >= 0 && level <= magnificationLevels_ + drawableReductions_;
}

bool CRoamManager::IsCachedLevel(int32_t level) const {
  return level > magnificationLevels_ + drawableReductions_;
}

int32_t CRoamManager::DrawReductionOf(int32_t level) const {
  const int32_t k = level - magnificationLevels_;
  if (k <= 0 || k > drawableReductions_) return 1;
  return linearZoomSteps_ ? kLinearReductions[k] : kReductions[k];
}

int32_t CRoamManager::GetZoomLevelCount() const {
  const int32_t factors = files_.empty() ? 1 : files_[0].Plan().GetFactorCount();
  return magnificationLevels_ + std::max(factors, 1);
}

double CRoamManager::GetZoomPercent(int32_t level) const {
  const int32_t m = magnificationLevels_;
  if (level > m) {
    const int32_t k = level - m;
    int32_t factor = 0;
    if (!files_.empty() && k < files_[0].Plan().GetFactorCount())
      factor = files_[0].Plan().GetFactor(k);
    if (factor <= 0) factor = DrawReductionOf(level);
    return 100.0 / factor;
  }
  const int32_t index = m - std::max(level, 0);
  const int32_t magnification = linearZoomSteps_ ? kLinearMagnifications[std::min(index, 5)]
                                                 : kMagnifications[std::min(index, 3)];
  return 100.0 * magnification;
}

ZoomText CRoamManager::FormatZoomText(int32_t level) {
  ZoomText out;
  char text[64] = {};
  if (level > magnificationLevels_) {
    const double percent = GetZoomPercent(level);
    if (percent >= 10)
      FormatReal1(text, percent);
    else
      FormatReal2(text, percent);
  } else {
    IntegerToText(text, static_cast<int32_t>(GetZoomPercent(level)));
  }
  out.text = std::string(text) + TranslateText("%");
  if (level <= magnificationLevels_ + drawableReductions_) {
    out.available = true;
    return out;
  }
  if (files_.empty()) {
    out.available = true;
    return out;
  }
  const int32_t k = level - magnificationLevels_;
  bool all = true, any = false;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    if (!ShowsAny(*GetDisplayBuffer(i))) continue;
    const bool ready =
        files_[static_cast<size_t>(i)].Copies().GetLevelState(k) == CopyLevelState::kReady;
    all = all && ready;
    any = any || ready;
  }
  out.available = all;
  out.partlyAvailable = any;
  return out;
}

// ---- Geometry ----

void CRoamManager::ApplySquarePixels() {
  if (!squarePixels_ || xResolution_ <= 0 || yResolution_ <= 0 || xResolution_ == yResolution_)
    return;
  const bool xFiner = xResolution_ > yResolution_;
  const double larger = xFiner ? xResolution_ : yResolution_;
  const double smaller = xFiner ? yResolution_ : xResolution_;
  const int32_t c = static_cast<int32_t>(std::lround(larger / smaller));
  if (c <= 1) return;
  if (xFiner) {
    pageWidth_ = static_cast<int32_t>((int64_t{pageWidth_} + c - 1) / c);
    xResolution_ = smaller;
  } else {
    pageHeight_ = static_cast<int32_t>((int64_t{pageHeight_} + c - 1) / c);
    yResolution_ = smaller;
  }
}

void CRoamManager::TakePageGeometry(const CPageBuffer& page) {
  pageWidth_ = page.GetWidth(false);
  pageHeight_ = page.GetHeight(false);
  xResolution_ = page.GetXResolution(false);
  yResolution_ = page.GetYResolution(false);
  ApplySquarePixels();
}

ViewSize CRoamManager::GetPageSize(const PageSizeQuery& query) {
  ViewSize s;
  const bool turned = (orientation_ & 2) != 0;
  if (!files_.empty() && pageWidth_ > 0) {
    s.width = turned ? pageHeight_ : pageWidth_;
    s.height = turned ? pageWidth_ : pageHeight_;
    const int32_t r = drawReduction_;
    if (r > 1) {
      s.width = static_cast<int32_t>((int64_t{s.width} + r - 1) / r);
      s.height = static_cast<int32_t>((int64_t{s.height} + r - 1) / r);
    }
  } else {
    bool found = false;
    for (int32_t j = 0; jobs_ && j < jobs_->GetJobCount() && !found; ++j) {
      SJobEntry& job = jobs_->GetJob(j);
      if (!job.open) continue;
      for (int32_t p = 0; p < job.GetPageCount() && !found; ++p) {
        const SPageEntry& page = job.GetPage(p);
        for (int32_t k = 0; k < page.GetSeparationCount(); ++k)
          if (page.GetSeparation(k).selected) {
            found = true;
            break;
          }
        if (!found) continue;
        pageWidth_ = page.DisplayWidth();
        pageHeight_ = page.DisplayHeight();
        xResolution_ = page.horizontalResolution;
        yResolution_ = page.verticalResolution;
        ApplySquarePixels();
      }
    }
    if (!found) return s;
    s.width = turned ? pageHeight_ : pageWidth_;
    s.height = turned ? pageWidth_ : pageHeight_;
  }
  if (query.selection && selectionOn_) {
    int32_t sw = selection_.right - selection_.left + 1;
    int32_t sh = selection_.bottom - selection_.top + 1;
    if (turned) std::swap(sw, sh);
    s.width = std::min(s.width, sw);
    s.height = std::min(s.height, sh);
  }
  if (query.magnify && magnification_ > 1) {
    s.width *= magnification_;
    s.height *= magnification_;
  }
  if (query.aspect) {
    if (aspectMode_ == 2) s.width *= 2;
    if (aspectMode_ == 3) s.height *= 2;
  }
  return s;
}

ViewResolution CRoamManager::GetResolution(bool magnify) {
  ViewResolution r;
  if (files_.empty() || xResolution_ == 0 || yResolution_ == 0)
    GetPageSize({.magnify = false, .aspect = false, .selection = false});
  r.x = xResolution_;
  r.y = yResolution_;
  if (orientation_ & 2) std::swap(r.x, r.y);
  if (!files_.empty() && drawReduction_ > 1) {
    r.x /= drawReduction_;
    r.y /= drawReduction_;
  }
  if (magnify && magnification_ > 1) {
    r.x *= magnification_;
    r.y *= magnification_;
  }
  return r;
}

bool CRoamManager::IsIntegerResolutionRatio() {
  if (squarePixels_) return true;
  const ViewResolution r = GetResolution(true);
  if (r.x == r.y) return false;
  const double larger = std::max(r.x, r.y), smaller = std::min(r.x, r.y);
  if (smaller <= 0) return false;
  const double c = std::round(larger / smaller);
  return !(c > 1 && std::fabs(smaller * c - larger) > c * 0.000001);
}

void CRoamManager::SetSquarePixels(bool on) {
  if (on == squarePixels_) return;
  if (on && !IsIntegerResolutionRatio()) return;
  if (!files_.empty()) {
    const ViewResolution before = GetResolution(false);
    squarePixels_ = on;
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      GetDisplayBuffer(i)->ComputeStretch(on);
      GetFullBuffer(i)->ComputeStretch(on);
    }
    if (display_.composite) display_.composite->ComputeStretch(on);
    TakePageGeometry(*GetDisplayBuffer(0));
    if (selectionOn_) {
      const ViewResolution after = GetResolution(false);
      double fx = before.x > 0 ? after.x / before.x : 1, fy = before.y > 0 ? after.y / before.y : 1;
      if (orientation_ & 2) std::swap(fx, fy);
      ScaleViewSelection(fx, fy);
    }
  } else {
    squarePixels_ = on;
  }
  RebuildTileGrid(true, true);
}

void CRoamManager::SetRotation(int32_t degrees, bool mirror) {
  OrientationCode c = orientation_;
  RotateOrientationCode(c, degrees, mirror);
  if (c == orientation_) return;
  orientation_ = c;
  ResetScreenAnalysis();
  RebuildTileGrid(true, true);
}

void CRoamManager::SetAspectMode(int32_t mode) {
  if (mode < 1 || mode > 3 || mode == aspectMode_) return;
  aspectMode_ = mode;
  RebuildTileGrid(true, true);
}

void CRoamManager::ScaleViewSelection(double fx, double fy) {
  selectionD_[0] *= fx;
  selectionD_[2] *= fx;
  selectionD_[1] *= fy;
  selectionD_[3] *= fy;
  selection_.left = RoundHalfAway(selectionD_[0]);
  selection_.top = RoundHalfAway(selectionD_[1]);
  selection_.right = RoundHalfAway(selectionD_[2]);
  selection_.bottom = RoundHalfAway(selectionD_[3]);
  ViewSize s = GetPageSize({.magnify = false, .aspect = false, .selection = false});
  if (orientation_ & 2) std::swap(s.width, s.height);
  selection_.right = std::min(selection_.right, s.width - 1);
  selection_.bottom = std::min(selection_.bottom, s.height - 1);
}

void CRoamManager::SetViewSelection(bool on, const TileRect& rect) {
  if (on == selectionOn_ && !on) return;
  if (on) {
    const ViewSize size = GetPageSize({.magnify = true, .aspect = false, .selection = false});
    int32_t w = size.width, h = size.height;
    int32_t l = std::clamp(rect.left, 0, std::max(w - 1, 0));
    int32_t t = std::clamp(rect.top, 0, std::max(h - 1, 0));
    int32_t r = rect.right, b = rect.bottom;
    const int32_t m = magnification_;
    if (m > 1) {
      l /= m, t /= m, r /= m, b /= m, w /= m, h /= m;
    }
    int32_t v[4] = {l, t, r, b};
    switch (orientation_) {
      case 1:
        v[0] = w - 1 - r, v[2] = w - 1 - l;
        break;
      case 2:
        v[0] = t, v[1] = w - 1 - r, v[2] = b, v[3] = w - 1 - l;
        break;
      case 3:
        v[0] = h - 1 - b, v[1] = w - 1 - r, v[2] = h - 1 - t, v[3] = w - 1 - l;
        break;
      case 4:
        v[0] = w - 1 - r, v[1] = h - 1 - b, v[2] = w - 1 - l, v[3] = h - 1 - t;
        break;
      case 5:
        v[1] = h - 1 - b, v[3] = h - 1 - t;
        break;
      case 6:
        v[0] = h - 1 - b, v[1] = l, v[2] = h - 1 - t, v[3] = r;
        break;
      case 7:
        v[0] = t, v[1] = l, v[2] = b, v[3] = r;
        break;
      default:
        break;
    }
    for (int i = 0; i < 4; ++i) selectionD_[i] = v[i];
    ScaleViewSelection(1, 1);
  }
  selectionOn_ = on;
  RebuildTileGrid(true, true);
}

bool CRoamManager::GetSampleRect(int32_t x, int32_t y, TileRect& out) {
  const ViewSize s = GetPageSize({.magnify = true, .aspect = true, .selection = true});
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
  const int32_t a = aperture_ <= 0 ? 1 : aperture_;
  const int32_t half = aperture_ <= 0 ? 0 : aperture_ >> 1;
  const int32_t m = magnification_;
  if (m < 2) {
    out = {x - half, y - half, x + a - half - 1, y + a - half - 1};
  } else {
    out = {x - m * half, y - m * half, x + (a - half - 1) * m, y + (a - half - 1) * m};
  }
  out.left = std::clamp(out.left, 0, s.width - 1);
  out.right = std::clamp(out.right, 0, s.width - 1);
  out.top = std::clamp(out.top, 0, s.height - 1);
  out.bottom = std::clamp(out.bottom, 0, s.height - 1);
  return true;
}

// ---- Levels ----

namespace {

// Whether the copies may be started on a level: they write nothing now. A
// run that failed (the WorkSpace's disk full) is tried again when a level
// is asked for, so that a disk given space serves the view again.
bool MayStart(IReducedCopies& copies) {
  return copies.IsIdle() || copies.Manager().GetState() == DownSampleState::kFailed;
}

}  // namespace

bool CRoamManager::RequestDisplayLevel(int32_t level, bool first) {
  const int32_t k = level - magnificationLevels_;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    PageFile& file = files_[static_cast<size_t>(i)];
    // A lost file's name may hold another file now: copies made from it
    // would be taken for the old file's once that is back.
    if (file.lost) continue;
    IReducedCopies& copies = file.Copies();
    // A ready flag whose copy is gone (deleted under the shown page) does
    // not count: the copy is made again.
    if (!ShowsAny(*GetDisplayBuffer(i)) || copies.GetLevelState(k) == CopyLevelState::kReady)
      continue;
    if (first) {
      // A run that writes the level among larger copies ends it only with
      // its last source band: the view would fill in as the others are
      // made. Unless it is half way, it gives way to the level alone.
      CDownSampleManager& manager = copies.Manager();
      int32_t rows = 0, total = 0;
      manager.GetProgress(&rows, &total);
      const DownSampleState state = manager.GetState();
      const bool producing = state == DownSampleState::kStarted ||
                             state == DownSampleState::kProducing ||
                             state == DownSampleState::kProducingFinalClosed;
      if (producing && !manager.WritesOnlyLevel(k) && int64_t{rows} * 2 < total + (total == 0)) {
        copies.Stop();
        file.putOff = true;
      }
    }
    if (copies.IsLevelCached(k)) continue;
    // A manager at work is writing what it was asked for; it is not
    // interrupted.
    if (MayStart(copies) && !copies.StartLevel(k)) return false;
  }
  MarkStarted(separationsState_);
  return true;
}

void CRoamManager::RequestSmallestLevel() {
  if (files_.empty()) return;
  const int32_t last = GetZoomLevelCount() - 1;
  if (!IsCachedLevel(last)) return;
  const int32_t k = last - magnificationLevels_;
  bool missing = false;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    if (!ShowsAny(*GetDisplayBuffer(i))) continue;
    PageFile& file = files_[static_cast<size_t>(i)];
    // A file at work is writing what it was asked for: the level is asked
    // for again once it ends.
    if (file.run.IsRunning() || !MayStart(file.Copies())) return;
    missing = missing || (!file.lost && !file.Copies().IsLevelCached(k));
  }
  // The level is asked for as a zoom level's copies are, but it is no
  // waiting level: handed out, it would zoom the view to it.
  if (missing) RequestDisplayLevel(last);
}

bool CRoamManager::IsDownSamplingComplete() {
  if (files_.empty()) return false;
  const int32_t last = GetZoomLevelCount() - 1;
  if (!IsCachedLevel(last)) return true;
  const int32_t k = last - magnificationLevels_;
  // A copy still being written is cached but not complete: the overview
  // would read a half-written file.
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (ShowsAny(*GetDisplayBuffer(i)) &&
        files_[static_cast<size_t>(i)].Copies().GetLevelState(k) != CopyLevelState::kReady)
      return false;
  return true;
}

bool CRoamManager::AreSmallestCopiesReadable() {
  if (files_.empty()) return false;
  const int32_t last = GetZoomLevelCount() - 1;
  if (!IsCachedLevel(last)) return true;
  const int32_t k = last - magnificationLevels_;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    if (!ShowsAny(*GetDisplayBuffer(i))) continue;
    PageFile& file = files_[static_cast<size_t>(i)];
    // A worker may be writing the file: neither it nor its manager is
    // looked at until the run has been published.
    if (file.run.IsRunning()) return false;
    IReducedCopies& copies = file.Copies();
    if (copies.GetLevelState(k) == CopyLevelState::kReady) continue;
    if (copies.Manager().GetState() != DownSampleState::kProducingFinalClosed ||
        !copies.IsLevelCached(k))
      return false;
  }
  return true;
}

bool CRoamManager::LookForLostFiles() {
  bool lost = false;
  // The warnings are shown once every file has been looked at and marked:
  // their boxes are modal, and the paints, tile requests and measurements
  // of their loops look again (and find them said), a sync may add files
  // and a closed page takes the files with it. Nothing of the view is
  // touched once the first box shows.
  std::vector<std::string> warnings;
  lastFileLook_ = platform::Ticks();
  filesLookedFor_ = true;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    // Only the files shown are looked for: a look is a stat, perhaps on a
    // network share, at every zoom step. One not shown is looked for again
    // once it is.
    if (!ShowsAny(*GetDisplayBuffer(i))) continue;
    PageFile& file = files_[static_cast<size_t>(i)];
    const std::string path =
        PathInFolder(file.Plan().GetSourceFolder(), file.Plan().GetSourceFileName());
    FileStamp now;
    const bool there = GetFileStamp(path.c_str(), now);
    if (there && now == file.stamp) {
      if (file.lost) TakeBackFile(file, path);
      continue;
    }
    file.lost = true;
    lost = true;
    if (there) {
      // Another file under the name. Its copies are not made from it under
      // the old file's name and size; it is said once while it stays.
      const PageError replaced{
          PageErrorCode::kChanged,
          "Image has changed since the page was opened. View the page again to see it.", path,
          true};
      if (saidErrors_.FirstTime(replaced)) {
        // The old file's copies serve no other file (they record its
        // stamp): their room in the WorkSpace is given back now.
        file.Copies().Manager().DeleteCopies();
        if (composite_) {
          composite_->Manager().DeleteCopies();
          RenewCompositeId();
        }
        warnings.push_back(replaced.Text());
      }
    } else if (std::unique_ptr<CPageBuffer> probe = CreatePageBuffer()) {
      // Said as an open of the file says it, through the view's memory of
      // what it said: once while it stays missing.
      const PageError error = probe->TryOpen({.path = path.c_str(), .flags = OpenFlags::kRoamView});
      if (error && saidErrors_.FirstTime(error)) warnings.push_back(error.Text());
    }
  }
  for (const std::string& text : warnings) ShowWarningText(text.c_str());
  return !lost;
}

void CRoamManager::TakeBackFile(PageFile& file, const std::string& path) {
  // Back as it was opened: a later loss or change is said again.
  saidErrors_.Forget(path);
  file.lost = false;
  // The copies stopped when another file stood under the name are not
  // started again here: the operator was told to view the page again,
  // which makes them anew.
}

bool CRoamManager::LookForReturnedFiles() {
  bool lost = false;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    PageFile& file = files_[static_cast<size_t>(i)];
    if (!file.lost || !ShowsAny(*GetDisplayBuffer(i))) continue;
    const std::string path =
        PathInFolder(file.Plan().GetSourceFolder(), file.Plan().GetSourceFileName());
    FileStamp now;
    if (!GetFileStamp(path.c_str(), now) || now != file.stamp) {
      lost = true;
      continue;
    }
    TakeBackFile(file, path);
  }
  return !lost;
}

bool CRoamManager::HasLostFiles() const {
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (files_[static_cast<size_t>(i)].lost && ShowsAny(*GetDisplayBuffer(i))) return true;
  return false;
}

void CRoamManager::SetTwins() {
  for (int32_t i = 0; i < GetFileCount(); ++i)
    files_[static_cast<size_t>(i)].Copies().SetTwinPageBuffer(GetDisplayBuffer(i));
}

bool CRoamManager::BuildPendingSet(int32_t level, bool overview, bool temporary, DisplaySet& set) {
  const int32_t m = magnificationLevels_;
  const int32_t k = level - m;
  const bool willDrawable = level == -1 || IsDrawableLevel(level);
  set.own.clear();
  set.own.reserve(files_.size());
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    IReducedCopies& copies = files_[static_cast<size_t>(i)].Copies();
    CPageBuffer& shown = *GetDisplayBuffer(i);
    int32_t t = level;
    if (IsCachedLevel(level)) {
      const bool usable =
          temporary ? copies.IsLevelCached(k) : copies.GetLevelState(k) == CopyLevelState::kReady;
      if (!usable) {
        // A temporary level draws the whole page at once: a file without
        // its copy would be read at full size into a reduced view.
        if (temporary) return false;
        t = m;
      }
    }
    std::unique_ptr<CPageBuffer> page;
    std::string path;
    if (t != -1 && t <= m + drawableReductions_) {
      // Another file may stand under a lost file's name: it is not opened
      // as the page's (the view stays where it is, its tiles refusing it).
      if (files_[static_cast<size_t>(i)].lost) return false;
      page = CreatePageBuffer();
      path = PathInFolder(copies.GetSourceFolder(), copies.GetSourceFileName());
    } else {
      page = std::make_unique<CRIPPageBuffer>();
      path = level == -1 ? copies.Manager().GetResolutionCopyPath(requestedX_, requestedY_)
                         : copies.GetLevelPath(k);
    }
    if (!page || path.empty()) return false;
    const OpenFlags flags = overview ? OpenFlags::kRoamViewUncached : OpenFlags::kRoamView;
    if (!page->Open({.path = path.c_str(), .flags = flags, .said = &saidErrors_})) return false;
    if (t == level) TakePageGeometry(*page);
    page->ComputeStretch(squarePixels_);
    page->downSampleFactor = t == level ? DrawReductionOf(level) : 1;
    if (willDrawable) page->SetColorMode(static_cast<int32_t>(colorMode_));
    page->SetDisplayNegative(negative_);
    page->SetHalfBlack(halfBlack_);
    page->SetHalfStrength(halfSeparations_);
    page->SetGreyDisplay(greySeparations_);
    page->SetDotGainSet(dotGainOn_, overview ? dotGainSet_ : DrawnDotGainSet());
    page->SetToneCurveSet(toneCurvesOn_, overview ? toneCurveSet_ : DrawnToneCurveSet());
    page->backSide = shown.backSide;
    page->SetImageNegate(shown.imageNegate);
    for (int32_t c = 0; c < shown.ColorantCount() && c < page->ColorantCount(); ++c) {
      if (shown.IsSeparationShown(c) && (!temporary || t == level)) page->ShowSeparation(c);
      const uint8_t* display = shown.GetSeparationColor(c, false);
      const uint8_t* alternate = shown.GetSeparationColor(c, true);
      if (display) page->SetSeparationColor(c, {display[0], display[1], display[2], 0}, false);
      if (alternate)
        page->SetSeparationColor(c, {alternate[0], alternate[1], alternate[2], 0}, true);
      if (const char* name = shown.GetColorantName(c)) page->SetColorantName(c, name);
      page->SetSeparationMark(c, shown.GetSeparationMark(c));
      page->SetSeparationGroup(c, shown.GetSeparationGroup(c));
    }
    set.own.push_back(std::move(page));
  }
  return true;
}

bool CRoamManager::SelectZoomLevel(int32_t level, bool overview, bool temporary, bool invalidate,
                                   bool reallocate) {
  if (files_.empty()) return false;
  const int32_t m = magnificationLevels_;
  if (level < -1 || level >= GetZoomLevelCount()) return false;
  // The overview draws straight from the level's readers, not through the
  // tiles that refuse a lost file: it is not drawn while one is lost.
  if (!LookForLostFiles() && overview) return false;
  const int32_t k = level == -1 ? -1 : level - m;
  ViewResolution before{};
  if (level == -1) before = GetResolution(true);
  const bool wasDrawable = IsDrawableLevel(level_);
  const bool willDrawable = level != -1 && IsDrawableLevel(level);
  bool standIn = false;

  if (!temporary) {
    display_.composite.reset();
    if (IsCachedLevel(level)) {
      int32_t shown = 0, ready = 0, notCached = 0, busy = 0;
      for (int32_t i = 0; i < GetFileCount(); ++i) {
        if (!ShowsAny(*GetDisplayBuffer(i))) continue;
        IReducedCopies& copies = files_[static_cast<size_t>(i)].Copies();
        ++shown;
        if (!copies.IsLevelCached(k)) {
          ++notCached;
          if (!MayStart(copies)) ++busy;
        } else if (copies.IsLevelReady(k)) {
          ++ready;
          if (!MayStart(copies)) ++busy;
        }
      }
      if (ready == shown) {
        waitingLevel_ = secondWaitingLevel_ = -2;
      } else if (ready == 0) {
        // With stand-ins the level asked for is shown at once, from the
        // picture of the smallest level until its copies are ready, rather
        // than the level before being kept (at actual pixels a screen of a
        // large plate decodes some 100 MB of the page's bands). Every file
        // then makes the level: those writing other levels start it when
        // they end, as for any current level.
        standIn =
            standInsOn_ && colorMode_ == ColorMode::kAsStored && !duplexView_ && !selectionOn_;
        bool requested = true;
        if (notCached == 0) {
          waitingLevel_ = level;
          secondWaitingLevel_ = -2;
          requested = RequestDisplayLevel(level, standIn);
        } else {
          secondWaitingLevel_ = level;
          if (busy == 0 || standIn) requested = RequestDisplayLevel(level, standIn);
        }
        if (!standIn || !requested) return false;
      } else if (notCached == 0) {
        waitingLevel_ = level;
        secondWaitingLevel_ = -2;
      } else if (busy > 0) {
        secondWaitingLevel_ = level;
        return false;
      } else {
        waitingLevel_ = level;
        secondWaitingLevel_ = -2;
        if (!RequestDisplayLevel(level)) return false;
      }
    } else {
      waitingLevel_ = secondWaitingLevel_ = -2;
    }
  }

  const int32_t reduction =
      level > m && level <= m + drawableReductions_ ? DrawReductionOf(level) : 1;
  const bool fromCached = level_ != -1 && IsCachedLevel(level_);
  if (!temporary && wasDrawable && willDrawable) {
    drawReduction_ = reduction;
    for (int32_t i = 0; i < GetFileCount(); ++i) GetDisplayBuffer(i)->downSampleFactor = reduction;
  } else if (standIn) {
    StandInForLevel(level);
  } else if (!temporary && fromCached && willDrawable) {
    TakePageGeometry(*GetFullBuffer(0));
    drawReduction_ = reduction;
    for (int32_t i = 0; i < GetFileCount(); ++i) GetFullBuffer(i)->downSampleFactor = reduction;
    display_ = {};
    display_.own.resize(files_.size());
    SetTwins();
  } else {
    DisplaySet set;
    const int32_t savedWidth = pageWidth_, savedHeight = pageHeight_;
    const double savedX = xResolution_, savedY = yResolution_;
    const int32_t savedReduction = drawReduction_;
    drawReduction_ = reduction;
    if (!BuildPendingSet(level, overview, temporary, set)) {
      pageWidth_ = savedWidth, pageHeight_ = savedHeight;
      xResolution_ = savedX, yResolution_ = savedY;
      drawReduction_ = savedReduction;
      return false;
    }
    if (temporary) {
      pending_ = std::move(display_);
      display_ = std::move(set);
    } else {
      display_ = std::move(set);
      SetTwins();
    }
  }

  const int32_t previous = level_;
  magnification_ = level >= m || level == -1 ? 1
                                             : (linearZoomSteps_ ? kLinearMagnifications[m - level]
                                                                 : kMagnifications[m - level]);
  level_ = level;
  if (selectionOn_) {
    if (level == -1) {
      const ViewResolution after = GetResolution(true);
      ScaleViewSelection(before.x > 0 ? after.x / before.x : 1,
                         before.y > 0 ? after.y / before.y : 1);
    } else {
      const double f = GetZoomPercent(std::max(level, m)) / GetZoomPercent(std::max(previous, m));
      ScaleViewSelection(f, f);
    }
  }
  RebuildTileGrid(invalidate, reallocate);
  // A page drawn from its copies no longer needs the screen of bands read
  // from the page at the level before (some 100 MiB on a B1 plate of eight
  // separations, kept while its copies were still being made).
  if (!temporary) {
    for (int32_t i = 0; i < GetFileCount(); ++i)
      if (standIn || GetDisplayBuffer(i) != GetFullBuffer(i))
        GetFullBuffer(i)->ReleaseCachedBands();
    standInLevel_ = standIn ? level : -2;
    standIn_.Clear();
    standInSource_ = -2;
    standInSet_ = {};
    if (standIn) OpenCoarserStandIn(level);
  }
  // The level has changed: a composite copy that cannot serve it leaves the
  // separations shown, and the caller learns that the level is the new one.
  if (!OpenCompositeLevel(level, invalidate, reallocate)) ShowWithoutComposite();
  return true;
}

void CRoamManager::StandInForLevel(int32_t level) {
  // The copies' geometry: each level's size is the page's divided by its
  // factor, rounded up, its resolution the page's divided by the factor.
  const CPageBuffer& page = *GetFullBuffer(0);
  const int64_t factor = std::max(files_[0].Plan().GetFactor(level - magnificationLevels_), 1);
  pageWidth_ = static_cast<int32_t>((int64_t{page.GetWidth(false)} + factor - 1) / factor);
  pageHeight_ = static_cast<int32_t>((int64_t{page.GetHeight(false)} + factor - 1) / factor);
  xResolution_ = page.GetXResolution(false) / static_cast<double>(factor);
  yResolution_ = page.GetYResolution(false) / static_cast<double>(factor);
  ApplySquarePixels();
  drawReduction_ = 1;
  for (int32_t i = 0; i < GetFileCount(); ++i) GetFullBuffer(i)->downSampleFactor = 1;
  display_ = {};
  display_.own.resize(files_.size());
  SetTwins();
}

CRoamManager::DrawnPicture CRoamManager::GetDrawnPicture() const {
  DrawnPicture p;
  if (files_.empty()) return p;
  p.level = level_;
  p.totalRows = pageHeight_;
  if (standInLevel_ != -2 && standInLevel_ == level_) {
    bool own = false;
    for (int32_t i = 0; i < GetFileCount(); ++i)
      own = own || (ShowsAny(*GetDisplayBuffer(i)) && GetDisplayBuffer(i) != GetFullBuffer(i));
    if (!own) {
      if (standInSource_ != -2) {
        p.source = "coarser";
        p.rows = p.totalRows;
      } else if (standIn_.IsEmpty() || standInTotal_ <= 0) {
        p.source = "waiting";
      } else {
        p.source = "stand-in";
        p.rows = p.totalRows * std::clamp(standInRows_, 0, standInTotal_) / standInTotal_;
      }
      return p;
    }
  }
  // A file shown at a cached level from its page is not drawn until its
  // copy is ready.
  const bool cached = IsCachedLevel(level_);
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (cached && ShowsAny(*GetDisplayBuffer(i)) && GetDisplayBuffer(i) == GetFullBuffer(i)) {
      p.source = "waiting";
      return p;
    }
  p.source = "page or copies";
  p.rows = p.totalRows;
  return p;
}

bool CRoamManager::IsStandingIn() {
  // A file's copy, once ready, takes the place of its own buffer; the
  // copies are not asked (that would end the runs on the copy workers).
  if (standInLevel_ == -2 || standInLevel_ != level_) return false;
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (ShowsAny(*GetDisplayBuffer(i)) && GetDisplayBuffer(i) != GetFullBuffer(i)) return false;
  return true;
}

void CRoamManager::OpenCoarserStandIn(int32_t level) {
  // Copies that are ready are written no more: their readers may draw at
  // any time, on any thread.
  const int32_t m = magnificationLevels_;
  for (int32_t coarser = level + 1; coarser < GetZoomLevelCount(); ++coarser) {
    bool ready = true;
    for (int32_t i = 0; i < GetFileCount() && ready; ++i)
      ready = !ShowsAny(*GetDisplayBuffer(i)) ||
              files_[static_cast<size_t>(i)].Copies().GetLevelState(coarser - m) ==
                  CopyLevelState::kReady;
    if (!ready) continue;
    // The set takes the level's geometry, which stays the stand-in's.
    const ParkedView view = SaveView();
    DisplaySet set;
    const bool opened = BuildPendingSet(coarser, false, true, set);
    RestoreView(view);
    if (!opened) return;
    standInSet_ = std::move(set);
    standInSource_ = coarser;
    return;
  }
}

void CRoamManager::RefreshStandIn() {
  if (!IsStandingIn() || standInSource_ != -2) return;
  CBitmap picture(CBitmap::kPacked);
  const int32_t rows = progressRows_, total = progressTotal_;
  if (!DrawSmallestLevel(picture, false)) return;
  standIn_.Swap(picture);
  standInRows_ = IsDownSamplingComplete() ? 1 : rows;
  standInTotal_ = IsDownSamplingComplete() ? 1 : total;
  InvalidateTiles();
}

bool CRoamManager::SetDisplayResolution(double rx, double ry) {
  if (files_.empty()) return false;
  if (rx == 0 || ry == 0) {
    requestedLevel_ = level_;
    return true;
  }
  const ViewResolution p = GetResolution(true);
  int32_t found = -1;
  if (p.x / rx == p.y / ry) {
    const double wanted = GetZoomPercent(level_) * rx / p.x;
    for (int32_t l = 0; l < GetZoomLevelCount(); ++l)
      if (std::fabs(GetZoomPercent(l) - wanted) <= 0.000001) {
        found = l;
        break;
      }
    if (found < magnificationLevels_) found = -1;
  }
  requestedLevel_ = found;
  if (found == -1) {
    // Copies at the exact resolution, made in the background.
    requestedX_ = rx;
    requestedY_ = ry;
    bool started = false;
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      if (files_[static_cast<size_t>(i)].lost) continue;
      CDownSampleManager& manager = files_[static_cast<size_t>(i)].Copies().Manager();
      if (!ShowsAny(*GetDisplayBuffer(i)) || manager.IsResolutionCopyValid(rx, ry)) continue;
      if (!manager.StartResolutionCopy(rx, ry)) return false;
      MarkStarted(separationsState_);
      started = true;
    }
    if (colorMode_ != ColorMode::kAsStored) {
      if (!composite_) return false;
      CDownSampleManager& manager = composite_->Manager();
      if (!manager.IsResolutionCopyValid(rx, ry)) {
        if (!manager.StartResolutionCopy(rx, ry)) return false;
        MarkStarted(compositeState_);
        started = true;
      }
    }
    return !started;
  }
  if (IsDrawableLevel(found)) return true;
  const int32_t k = found - magnificationLevels_;
  bool started = false;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    if (files_[static_cast<size_t>(i)].lost) continue;
    IReducedCopies& copies = files_[static_cast<size_t>(i)].Copies();
    if (!ShowsAny(*GetDisplayBuffer(i)) || copies.IsLevelCached(k)) continue;
    if (!copies.StartLevel(k)) return false;
    MarkStarted(separationsState_);
    started = true;
  }
  if (colorMode_ != ColorMode::kAsStored && composite_ && compositeCacheId_ != 0 &&
      !composite_->IsLevelCached(k)) {
    if (!composite_->StartLevel(k)) return false;
    MarkStarted(compositeState_);
    started = true;
  }
  return !started;
}

CRoamManager::ParkedView CRoamManager::SaveView() const {
  ParkedView v;
  v.magnification = magnification_;
  v.drawReduction = drawReduction_;
  v.level = level_;
  v.pageWidth = pageWidth_;
  v.pageHeight = pageHeight_;
  v.xResolution = xResolution_;
  v.yResolution = yResolution_;
  v.selection = selection_;
  std::copy(selectionD_, selectionD_ + 4, v.selectionD);
  return v;
}

void CRoamManager::RestoreView(const ParkedView& v) {
  magnification_ = v.magnification;
  drawReduction_ = v.drawReduction;
  level_ = v.level;
  pageWidth_ = v.pageWidth;
  pageHeight_ = v.pageHeight;
  xResolution_ = v.xResolution;
  yResolution_ = v.yResolution;
  selection_ = v.selection;
  std::copy(v.selectionD, v.selectionD + 4, selectionD_);
}

bool CRoamManager::ApplyPendingView(bool& changed) {
  changed = false;
  if (requestedLevel_ != level_ && requestedLevel_ != -2) {
    changed = true;
    parkedView_ = SaveView();
    tileRequestState_ = 1;
    if (!SelectZoomLevel(requestedLevel_, false, true, true, true)) {
      tileRequestState_ = 2;
      return false;
    }
    parked_ = std::move(pending_);
    pending_ = {};
    RebuildTileGrid(true, true);
    tileRequestState_ = 2;
  }
  temporaryMode_ = true;
  return true;
}

void CRoamManager::SwapInPendingBuffers(bool changed) {
  temporaryMode_ = false;
  if (!changed || level_ == parkedView_.level) return;
  FreeTileCache();
  display_ = std::move(parked_);
  parked_ = {};
  RestoreView(parkedView_);
  RebuildTileGrid(true, true);
  tileRequestState_ = 2;
  requestedLevel_ = -2;
}
