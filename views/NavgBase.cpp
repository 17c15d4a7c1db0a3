// CNavgBase: geometry, drawing, the background step and the gestures of an
// overview pane. Moving overlays (the zoom rectangle) use the XOR pen; the
// frame and the progress line are drawn in copy mode and taken off by
// redrawing the thumbnail under them.
#include "views/NavgBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/clock/Ticks.h"

namespace {

// Products and tick differences are 64-bit; a total of 0 counts as no
// progress.
int32_t ProgressPart(int32_t done, int32_t total, int32_t span) {
  if (total <= 0 || span <= 0) return 0;
  // With 50 of 200 done over a span of 99 this gives 4950 / 200 = 24. The clamp holds the result
  // within the span when done exceeds total.
  const int64_t part = int64_t{done} * span / total;
  return static_cast<int32_t>(std::clamp<int64_t>(part, 0, span));
}

// The frame's position along one axis for a scroll position.
int32_t FramePosition(int32_t scroll, int32_t span, int32_t range) {
  if (range <= 0 || span <= 0) return 0;
  // Adding half the range rounds to the nearest pixel: scroll 5, span 30 and range 100 give (150 +
  // 50) / 100 = 2. A range of 0 means there is nothing to scroll.
  const int64_t x = (int64_t{scroll} * span + range / 2) / range;
  return static_cast<int32_t>(std::clamp<int64_t>(x, 0, span));
}

// The scroll fraction for thumbnail position p: the frame's centre goes to
// p, as far as the frame can go.
double ScrollFraction(int32_t p, int32_t span, int32_t unclamped) {
  // Numerator and denominator are doubled so that half a frame stays a whole number. With span 100
  // and a frame of 40, d is 120: p = 50 gives 60 / 120 = 0.5, p = 10 falls below 0 and gives 0,
  // and p = 90 is cut to 160 - 40 = 120 and gives 1. When the view covers the whole span, d is 0
  // and the fraction is 0.
  const int64_t d = 2 * int64_t{span} - 2 * int64_t{unclamped};
  if (d <= 0) return 0;
  const int64_t n = std::max<int64_t>(
      std::min<int64_t>(2 * int64_t{p}, 2 * int64_t{span} - unclamped) - unclamped, 0);
  return std::min(1.0, double(n) / double(d));
}

}  // namespace

NavgRect NavgRect::Intersect(const NavgRect& o) const {
  // Rectangles that do not overlap give one whose edges have crossed, so callers test IsEmpty
  // before drawing.
  return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
          std::min(bottom, o.bottom)};
}

// Counts nested drawing so that the outermost scope alone takes and releases the focus. Drawing
// helpers can open their own scope and still be combined under one focus by a caller.
class CNavgBase::FocusScope {
 public:
  explicit FocusScope(CNavgBase& n) : n_(n) {
    if (n_.focusDepth_++ == 0) n_.FocusDrawing(true);
  }
  ~FocusScope() {
    if (--n_.focusDepth_ == 0) n_.FocusDrawing(false);
  }
  FocusScope(const FocusScope&) = delete;
  FocusScope& operator=(const FocusScope&) = delete;

 private:
  CNavgBase& n_;
};

CNavgBase::CNavgBase() = default;
CNavgBase::~CNavgBase() = default;

int32_t CNavgBase::Border() const {
  // Stored positions such as frame_, progressRow_ and the press point are relative to the
  // thumbnail. The border is added when drawing and taken off incoming pointer positions.
  return roam_ && roam_->IsViewSelectionOn() ? kSelectionBorder : 0;
}

bool CNavgBase::CanDraw() {
  return roam_ && IsVisible();
}

void CNavgBase::InvalidateIfVisible() {
  if (IsVisible()) InvalidateThumbnail();
}

// ---- Attaching ----

void CNavgBase::Attach(CRoamManager* roam, INavgPane* pane) {
  roam_ = roam;
  pane_ = pane;
  // Makes an idle answer to the first step count as plain idle instead of as the end of a run; see
  // DownSampleStep.
  lastEngineState_ = BackgroundState::kNothing;
  StartIdling();
}

void CNavgBase::Detach() {
  // Idling stops before the pointers and the drawing state it works with are reset.
  StopIdling(true);
  EndProgress();
  roam_ = nullptr;
  pane_ = nullptr;
  progressDrawn_ = dirty_ = frameDrawn_ = false;
  thumbnailReady_ = building_ = copiesFailed_ = false;
  pressed_ = sticky_ = handleDrag_ = false;
  zoomDragStarted_ = zoomRectShown_ = handleShown_ = false;
  progressRow_ = stripEnd_ = 0;
  frame_ = {};
  frameWidth_ = frameHeight_ = unclampedWidth_ = unclampedHeight_ = 0;
  // The sizes fall back to 1, not 0, because ZoomToRectangle divides by them.
  thumbWidth_ = thumbHeight_ = 1;
  pageSetSeen_ = thumbnailSeen_ = 0;
  thumbnail_.reset();
  InvalidateIfVisible();
}

void CNavgBase::RefreshThumbnail() {
  if (roam_ && IsVisible()) InvalidateThumbnail();
}

// ---- Geometry ----

void CNavgBase::SetGeometry(const OverviewGeometry& g, const OverviewViewState& v) {
  // Stored before the size test below, so that Relayout can work from the newest values even if
  // the pane had no room for them.
  geometry_ = g;
  view_ = v;
  frameDrawn_ = false;
  progressDrawn_ = false;
  const int32_t b = Border();
  const ViewSize pane = GetFrameSize();
  const int32_t fw = pane.width - 2 * b;
  const int32_t fh = pane.height - 2 * b;
  // A pane smaller than its border has no room for a thumbnail: the last
  // geometry stays.
  if (fw <= 0 || fh <= 0) return;

  // The tighter direction sets the scale. A 2000 x 1000 image in a 200 x 200 pane gives m = 10 and
  // s = 0.1, so the thumbnail is 200 x 100.
  const double m = std::max(double(g.imageWidth) / fw, double(g.imageHeight) / fh);
  const double s = m > 0 ? 1 / m : 1;
  // Scalings that land on a whole pixel stay on it despite rounding in s.
  constexpr double kSlack = 1e-9;
  const int32_t w = std::max(1, static_cast<int32_t>(std::floor(g.imageWidth * s + kSlack)));
  const int32_t h = std::max(1, static_cast<int32_t>(std::floor(g.imageHeight * s + kSlack)));
  // The visible part at thumbnail scale, rounded up: a view 500 wide at s = 0.1 gives 50. A view
  // larger than the image counts as the image's size.
  unclampedWidth_ =
      static_cast<int32_t>(std::ceil(std::min(g.imageWidth, g.viewWidth) * s - kSlack));
  unclampedHeight_ =
      static_cast<int32_t>(std::ceil(std::min(g.imageHeight, g.viewHeight) * s - kSlack));
  // The drawn frame is kept large enough to see but no larger than the thumbnail. The unclamped
  // size is kept beside it because ScrollFraction and ZoomToRectangle need the true extent.
  frameWidth_ = std::min(std::max(unclampedWidth_, kMinimumFrame), w);
  frameHeight_ = std::min(std::max(unclampedHeight_, kMinimumFrame), h);
  scale_ = s;
  thumbWidth_ = w;
  thumbHeight_ = h;
  ResizeImage(w, h);

  // A bitmap of the right size is kept and refilled later. A new one has no contents yet, so the
  // ready flag drops with the old one.
  if (!thumbnail_ || thumbnail_->Width() != w || thumbnail_->Height() != h) {
    thumbnail_.reset();
    thumbnailReady_ = false;
    building_ = copiesFailed_;
    auto bitmap = std::make_unique<CBitmap>(CBitmap::kPacked);
    if (bitmap->Allocate(w, h, 4)) {
      thumbnail_ = std::move(bitmap);
    } else {
      // Without a bitmap the thumbnail area is drawn red, and FetchThumbnail gives up early.
      building_ = true;
    }
  }
  SetViewRect(v, false);

  if (!roam_) return;
  // While copies are being made, the redraw is left to an idle step, which invalidates when it
  // finds dirty_ set.
  if (roam_->IsDownSampling() && !roam_->IsDownSamplingComplete()) {
    dirty_ = true;
  } else if (roam_->IsDownSamplingComplete()) {
    FetchThumbnail(true);
    // The new thumbnail is shown at once, whatever size the pane had.
    InvalidateIfVisible();
  } else if (!roam_->IsDownSampling()) {
    InvalidateIfVisible();
  } else {
    dirty_ = true;
  }
}

void CNavgBase::PositionFrame(const OverviewViewState& v) {
  // The frame can travel by the thumbnail's size less its own, so at full scroll its far edge
  // meets the thumbnail's. With a thumbnail of 200 and a frame of 50, half scroll gives 75.
  const int32_t x = FramePosition(v.scrollX, thumbWidth_ - frameWidth_, v.rangeX);
  const int32_t y = FramePosition(v.scrollY, thumbHeight_ - frameHeight_, v.rangeY);
  frame_ = {x, y, x + frameWidth_, y + frameHeight_};
}

void CNavgBase::SetViewRect(const OverviewViewState& v, bool redraw) {
  view_ = v;
  const bool drawing = redraw && CanDraw();
  // The old frame must be lifted before PositionFrame overwrites frame_, which tells where it was
  // drawn.
  const bool lineRemoved = drawing && frameDrawn_ && LiftFrame();
  PositionFrame(v);
  if (drawing) {
    FocusScope focus(*this);
    DrawFrame();
    if (lineRemoved) DrawProgressLine();
    // Puts back the zoom rectangle that LiftFrame took off, after the copy mode drawing beneath it
    // is finished.
    DrawZoomRect();
  }
}

void CNavgBase::SyncViewRect(const OverviewViewState& v) {
  view_ = v;
  const bool lineRemoved = frameDrawn_ && CanDraw() && LiftFrame();
  PositionFrame(v);
  // The new frame is not painted here: this flag, and the one for the progress line, make the next
  // Draw paint them.
  frameDrawn_ = true;
  if (lineRemoved) progressDrawn_ = true;
}

// Takes the frame off at its present position, and with it the progress line when the two cross,
// since restoring the frame's area would cut a gap in the line. The answer tells the caller
// whether the line has to come back. The zoom rectangle is left off.
bool CNavgBase::LiftFrame() {
  FocusScope focus(*this);
  DrawZoomRect();
  bool lineRemoved = false;
  if (progressDrawn_ && progressRow_ >= frame_.top && progressRow_ <= frame_.bottom) {
    RedrawArea({0, progressRow_, thumbWidth_, progressRow_ + 1});
    progressDrawn_ = false;
    lineRemoved = true;
  }
  EraseFrame();
  return lineRemoved;
}

void CNavgBase::Relayout() {
  dirty_ = true;
  // Copies are passed because SetGeometry takes references and writes to these same members.
  const OverviewGeometry g = geometry_;
  const OverviewViewState v = view_;
  SetGeometry(g, v);
  SyncViewRect(v);
}

// ---- Drawing ----

void CNavgBase::Draw(const NavgRect& area) {
  // The view focused the port: nested drawing must not focus it again.
  ++focusDepth_;
  // Lowers the focus depth on each way out, early returns included.
  struct Leave {
    int32_t& depth;
    ~Leave() { --depth; }
  } leave{focusDepth_};
  if (!roam_) {
    EraseWhite(area);
    return;
  }
  if (roam_->GetTileRequestState() != 2) {
    EraseRed(area);
    return;
  }
  const int32_t b = Border();
  const int32_t w = thumbWidth_, h = thumbHeight_;
  const NavgRect thumb{b, b, b + w, b + h};
  // The four strips around the thumbnail are cleared separately, leaving the thumbnail's own area
  // to be painted once below.
  if (area.left < b) EraseWhite({area.left, area.top, std::min(area.right, b), area.bottom});
  if (area.top < b) EraseWhite({area.left, area.top, area.right, std::min(area.bottom, b)});
  if (area.right > b + w)
    EraseWhite({std::max(area.left, b + w), area.top, area.right, area.bottom});
  if (area.bottom > b + h)
    EraseWhite({area.left, std::max(area.top, b + h), area.right, area.bottom});
  // The line is moved and removed by idle steps, so idling has to be running while it is shown.
  if (progressDrawn_) StartIdling();
  const NavgRect inside = area.Intersect(thumb);
  if (thumbnailReady_ && thumbnail_) {
    DrawThumbnail(*thumbnail_, {0, 0, w, h}, thumb);
  } else if (!inside.IsEmpty()) {
    // Red stands for a thumbnail still to come or copies that failed, white for neither.
    if (building_)
      EraseRed(inside);
    else
      EraseWhite(inside);
  }

  SetPenCopy();
  SetPenPattern(true);
  // The fixed offsets 9, 10 and 20 are tied to the border's width: with a border of 10 the lines
  // run just outside the thumbnail, which then covers 10 to w + 9. A change to kSelectionBorder
  // needs these changed as well.
  if (b) {
    SetColorBlue();
    MoveTo(0, 9);
    LineTo(w + 20, 9);
    MoveTo(0, h + 10);
    LineTo(w + 20, h + 10);
    MoveTo(9, 0);
    LineTo(9, h + 20);
    MoveTo(w + 10, 0);
    LineTo(w + 10, h + 20);
  } else {
    const NavgRect revealed = GetRevealedRect();
    if (revealed.right > w || revealed.bottom > h) {
      SetColorBlack();
      MoveTo(w, 0);
      LineTo(w, h);
      MoveTo(0, h);
      LineTo(w, h);
    }
  }
  // The order matters: the frame and line go over the overlays, and the XOR rectangle goes last so
  // that drawing it again later restores exactly these pixels.
  if (thumbnailReady_) DrawOverlays(area);
  if (frameDrawn_) DrawFrame();
  if (progressDrawn_) DrawProgressLine();
  DrawZoomRect();
}

void CNavgBase::SeamPositions(int32_t& seamX, int32_t& seamY) {
  // A position of -1 means no seam. A direction in which the page size changes with the aspect
  // flag has its seam at the thumbnail's middle.
  seamX = seamY = -1;
  if (!roam_ || roam_->GetAspectMode() == 1) return;
  const ViewSize doubled = roam_->GetPageSize({.magnify = false, .aspect = true});
  const ViewSize single = roam_->GetPageSize({.magnify = false, .aspect = false});
  if (doubled.width != single.width) seamX = thumbWidth_ / 2;
  if (doubled.height != single.height) seamY = thumbHeight_ / 2;
}

void CNavgBase::DrawOverlays(const NavgRect& area) {
  const int32_t b = Border();
  const int32_t w = thumbWidth_, h = thumbHeight_;
  int32_t seamX = -1, seamY = -1;
  SeamPositions(seamX, seamY);
  SetPenCopy();
  if (seamX >= 0 || seamY >= 0) {
    SetColorRed();
    SetPenPattern(false);
    const int32_t x = seamX + b, y = seamY + b;
    if (seamX >= 0 && x >= area.left && x < area.right) {
      MoveTo(x, 0);
      LineTo(x, h + 2 * b);
    }
    if (seamY >= 0 && y >= area.top && y < area.bottom) {
      MoveTo(0, y);
      LineTo(w + 2 * b, y);
    }
    SetPenPattern(true);
  }
  // The current selection is outlined only when the pane has no border, which is why the positions
  // below carry no border offset.
  if (b != 0 || !pane_ || !pane_->HasCurrentSelection()) return;
  ImageRect r;
  if (!pane_->GetCurrentSelectionRect(r)) return;
  const auto scaled = [this](int32_t v) { return static_cast<int32_t>(std::lround(v * scale_)); };
  const int32_t l = scaled(r.left), t = scaled(r.top), rr = scaled(r.right), bb = scaled(r.bottom);
  SetColorBlue();
  SetPenPattern(true);
  // Draws the selection's edges as lines across the whole thumbnail. With a seam a second pass
  // shifts them by half the thumbnail, to the other side; edges that do not move are painted over
  // in copy mode, which changes nothing.
  const auto edges = [&](int32_t dx, int32_t dy) {
    for (int32_t x : {l + dx, rr + dx})
      if (x >= area.left && x < area.right) {
        MoveTo(x, 0);
        LineTo(x, h - 1);
      }
    for (int32_t y : {t + dy, bb + dy})
      if (y >= area.top && y < area.bottom) {
        MoveTo(0, y);
        LineTo(w - 1, y);
      }
  };
  edges(0, 0);
  if (seamX >= 0) edges(w / 2, 0);
  if (seamY >= 0) edges(0, h / 2);
}

NavgRect CNavgBase::HandleRect() const {
  const int32_t cx = (frame_.left + frame_.right) / 2;
  const int32_t cy = (frame_.top + frame_.bottom) / 2;
  return {cx - kHandleRadius, cy - kHandleRadius, cx + kHandleRadius, cy + kHandleRadius};
}

void CNavgBase::DrawFrame() {
  if (!CanDraw()) return;
  FocusScope focus(*this);
  const NavgRect f = frame_.Offset(Border());
  const NavgRect hr = HandleRect().Offset(Border());
  SetPenCopy();
  SetPenPattern(true);
  // The handle's square is cleared first, so that its cross stands on white instead of on the
  // page.
  if (handleShown_) EraseWhite(hr);
  const auto outline = [this](int32_t l, int32_t t, int32_t r, int32_t b) {
    MoveTo(l, t);
    LineTo(r, t);
    LineTo(r, b);
    LineTo(l, b);
    LineTo(l, t);
  };
  SetColorWhite();
  // A white outline one pixel inside the green one. Right and bottom are exclusive, so the green
  // line ends at right - 1 and the white one at right - 2.
  outline(f.left + 1, f.top + 1, f.right - 2, f.bottom - 2);
  if (handleShown_) outline(hr.left, hr.top, hr.right - 1, hr.bottom - 1);
  SetColorGreen();
  outline(f.left, f.top, f.right - 1, f.bottom - 1);
  if (handleShown_) {
    SetColorRed();
    outline(hr.left + 1, hr.top + 1, hr.right - 2, hr.bottom - 2);
    MoveTo(hr.left + 1, hr.top + 1);
    LineTo(hr.right - 2, hr.bottom - 2);
    MoveTo(hr.right - 2, hr.top + 1);
    LineTo(hr.left + 1, hr.bottom - 2);
  }
  frameDrawn_ = true;
}

void CNavgBase::DrawProgressLine() {
  if (!CanDraw()) return;
  FocusScope focus(*this);
  const int32_t b = Border();
  SetPenCopy();
  SetPenPattern(true);
  SetColorRed();
  MoveTo(b, progressRow_ + b);
  LineTo(thumbWidth_ - 1 + b, progressRow_ + b);
  progressDrawn_ = true;
}

void CNavgBase::DrawZoomRect() {
  // Drawing the same rectangle twice removes it, so callers bracket other drawing with a pair of
  // calls. The press point, the last point and zoomRectShown_ must not change between drawing it
  // and taking it off.
  if (!zoomRectShown_ || !CanDraw()) return;
  FocusScope focus(*this);
  const int32_t b = Border();
  SetPenXor();
  SetPenPattern(true);
  SetColorBlack();
  MoveTo(pressX_ + b, pressY_ + b);
  LineTo(pressX_ + b, lastY_ + b);
  LineTo(lastX_ + b, lastY_ + b);
  LineTo(lastX_ + b, pressY_ + b);
  LineTo(pressX_ + b, pressY_ + b);
  // Other helpers expect to draw over what is there, so the XOR mode does not outlast this method.
  SetPenCopy();
}

void CNavgBase::RedrawArea(const NavgRect& rect) {
  if (!CanDraw()) return;
  // The rectangle is in thumbnail coordinates and is cut to the thumbnail. What lies under the
  // frame, line and zoom rectangle is restored; those three are left to the caller.
  const NavgRect r = rect.Intersect({0, 0, thumbWidth_, thumbHeight_});
  if (r.IsEmpty()) return;
  FocusScope focus(*this);
  const int32_t b = Border();
  if (thumbnailReady_ && thumbnail_) {
    DrawThumbnail(*thumbnail_, r, r.Offset(b));
    DrawOverlays(r.Offset(b));
  } else if (building_) {
    EraseRed(r.Offset(b));
  } else {
    EraseWhite(r.Offset(b));
  }
}

void CNavgBase::EraseFrame() {
  RedrawArea(frame_);
  // The handle has a fixed size and can stick out of a small frame, so its square is restored
  // separately.
  if (handleShown_) RedrawArea(HandleRect());
  frameDrawn_ = false;
}

// Restoring the line's row also cuts through a frame that it crosses, so the whole frame is taken
// off then. True tells the caller to draw the frame again.
bool CNavgBase::RemoveProgressLine() {
  if (!progressDrawn_) return false;
  const bool inFrame = frameDrawn_ && progressRow_ >= frame_.top && progressRow_ <= frame_.bottom;
  RedrawArea({0, progressRow_, thumbWidth_, progressRow_ + 1});
  progressDrawn_ = false;
  if (inFrame) EraseFrame();
  return inFrame;
}

// ---- The thumbnail and the background step ----

void CNavgBase::FetchThumbnail(bool forced) {
  if (!roam_) return;
  // Set before the early returns, so a thumbnail that cannot be made now counts as still to come.
  thumbnailReady_ = false;
  building_ = true;
  if (roam_->GetTileRequestState() != 2 || !thumbnail_) return;
  // Copies being made complete the overview later. With none being made it
  // is asked for all the same: refused, it asks for the copies it lacks.
  if (!forced && !roam_->IsDownSamplingComplete() && roam_->IsDownSampling()) {
    building_ = copiesFailed_;
    InvalidateIfVisible();
    return;
  }
  CBitmap rendered(CBitmap::kPacked);
  if (roam_->RenderOverview(rendered)) {
    ScaleBitmap(rendered, *thumbnail_, roam_->GetOverviewWeights());
    thumbnailReady_ = true;
    building_ = copiesFailed_ = false;
    // A forced fetch leaves showing the result to its caller, which may redraw a strip instead of
    // the whole pane.
    if (!forced) InvalidateIfVisible();
  }
}

NavgStepStatus CNavgBase::DownSampleStep(int32_t& level, bool visible, bool refreshNow) {
  const BackgroundState state = roam_->DownSampleIdle(level, visible, refreshNow);
  if (level < 0) level = -1;
  if (roam_->AreCopyWorkersWriting()) {
    // The main thread sleeps while the workers write, waking for the end of
    // a run or for the events of the next frame.
    roam_->WaitForCopyWorkers(kWorkerWaitMilliseconds);
    // Returns before lastEngineState_ is updated, so waiting steps do not hide the end of a run
    // from the test below.
    return NavgStepStatus::kWaiting;
  }
  // The engine answers idle on every step after a run; only the first of
  // them ends the run.
  const bool wasIdle =
      lastEngineState_ == BackgroundState::kIdle || lastEngineState_ == BackgroundState::kNothing;
  lastEngineState_ = state;
  // After a running step the first idle answer is passed on as it is, and the next one becomes
  // kIdle.
  if (state == BackgroundState::kNothing || (state == BackgroundState::kIdle && wasIdle))
    return NavgStepStatus::kIdle;
  // The cast relies on both enumerations giving matching states the same values.
  return static_cast<NavgStepStatus>(state);
}

void CNavgBase::GetProgressCounters(int32_t& first, int32_t& done, int32_t& total) {
  roam_->GetProgress(done, total);
  // Equal counters are what let IdleStep redraw a strip instead of the whole thumbnail.
  first = done;
}

// Runs one step of the engine and brings the pane up to date with its answer. Running, waiting and
// failed steps finish inside the switch. Starts, ends and idle answers go on to the common part
// after it, which removes the progress line and fetches the thumbnail once the engine's idle
// counter has advanced.
bool CNavgBase::IdleStep(bool primary) {
  if (!roam_) return false;
  if (roam_->GetTileRequestState() != 2) return true;
  const bool visible = IsVisible();
  // The engine's count of discarded displays stands for changes of what
  // is shown.
  const int64_t pageSet = roam_->GetDiscardCounts().tileInvalidations;
  // A hidden pane does not record the count, so the change is still noticed when it is shown
  // again.
  if (visible && pageSet > pageSetSeen_) {
    pageSetSeen_ = pageSet;
    dirty_ = true;
  }
  int32_t level = -1;
  const int64_t shownBefore = roam_->GetShownChanges();
  const NavgStepStatus status =
      DownSampleStep(level, visible, visible && (dirty_ || stripEnd_ == 0));
  // A step that put something else in place of what the roam pane drew (a
  // level's copy once ready, new rows of the stand-in picture, the
  // composite's copy) dropped the pane's tiles: the pane draws again,
  // whatever the step answers. The copy of a level shown from a stand-in is
  // put in place by the step after the one that ends its run, which often
  // starts the copies put off for it and so answers no end of a run.
  if (pane_ && roam_->GetShownChanges() != shownBefore) {
    pane_->Refresh();
    pane_->UpdateMagnifier(true);
  }
  // Consecutive failures end the progress display once, at the first of them.
  const bool failedBefore = failedStep_;
  failedStep_ = status == NavgStepStatus::kFailed;
  const int32_t w = thumbWidth_, h = thumbHeight_;
  switch (status) {
    case NavgStepStatus::kRunStarted:
    case NavgStepStatus::kRunEndedViewChanged:
    case NavgStepStatus::kRunEnded:
      dirty_ = true;
      progressRow_ = 0;
      stripEnd_ = 0;
      if (status == NavgStepStatus::kRunStarted)
        BeginProgress();
      else
        EndProgress();
      break;
    case NavgStepStatus::kNothingNew:
      return true;
    case NavgStepStatus::kWaiting:
      return false;
    case NavgStepStatus::kFailed:
      // The run's progress ends with it: it would run on for ever.
      if (!failedBefore) {
        EndProgress();
        progressRow_ = 0;
      }
      // The second flag keeps building_ set through later size changes, until an overview is
      // rendered successfully.
      building_ = copiesFailed_ = true;
      if (pane_) pane_->ReportPageFaults();
      // A thumbnail of the rows written before the failure would pass for a
      // page still being made; only a complete one stays.
      if (thumbnailReady_ && !roam_->IsDownSamplingComplete()) {
        thumbnailReady_ = false;
        dirty_ = true;
      }
      // The flag is cleared with the redraw, so repeated failures do not invalidate the pane at
      // each step.
      if (dirty_) {
        dirty_ = false;
        InvalidateIfVisible();
      }
      return false;
    case NavgStepStatus::kRowsReady:
    case NavgStepStatus::kRunning: {
      int32_t first = 0, done = 0, total = 0;
      GetProgressCounters(first, done, total);
      const bool drawLine = done < total;
      if (status == NavgStepStatus::kRowsReady && visible) {
        const int32_t o = roam_->GetOrientation();
        // The orientation's bit 2 decides whether finished rows advance across the thumbnail's
        // width or its height.
        const int32_t e = ProgressPart(done, total, (o & 2) ? w - 1 : h - 1);
        // Progress that falls back means the strips have to start again from the beginning.
        if (e < stripEnd_) stripEnd_ = 0;
        // Rows the engine cannot show yet (another file's copy is being
        // written) are fetched at a later step; the thumbnail stays.
        const bool readable = roam_->IsDownSamplingComplete() || roam_->AreSmallestCopiesReadable();
        if (e != stripEnd_ && readable) {
          FetchThumbnail(true);
          // The whole thumbnail is redrawn unless a narrower strip can be worked out below.
          NavgRect strip{0, 0, w, h};
          if (first == done) {
            const bool asStored = roam_->GetAspectMode() == 1;
            // The strip lies between the last end and the new one, counted from the edge where the
            // rows begin. With h = 100, stripEnd_ = 20 and e = 30, case 0 redraws rows 20 to 29
            // and case 4 rows 70 to 79. Sideways cases are narrowed in aspect mode 1 alone.
            switch (o & 6) {
              case 0:
                strip = {0, stripEnd_, w, e};
                break;
              case 4:
                strip = {0, h - e, w, h - stripEnd_};
                break;
              case 2:
                if (asStored) strip = {w - e, 0, w - stripEnd_, h};
                break;
              default:
                if (asStored) strip = {stripEnd_, 0, e, h};
                break;
            }
          }
          FocusScope focus(*this);
          // The XOR rectangle comes off before the pixels beneath it change and goes back after
          // the frame and line are drawn.
          DrawZoomRect();
          RemoveProgressLine();
          RedrawArea(strip);
          DrawFrame();
          if (drawLine) DrawProgressLine();
          DrawZoomRect();
          stripEnd_ = e;
        }
      }
      // The line is horizontal in each orientation, so its row is measured along the height even
      // where the strip uses the width.
      const int32_t row = ProgressPart(done, total, h - 1);
      // While the row is still 0 the progress display is opened again, which also covers a run
      // whose start was not seen here.
      if (progressRow_ == 0) BeginProgress();
      if (total > 0) SetProgress(done, total);
      if (row != progressRow_) {
        FocusScope focus(*this);
        DrawZoomRect();
        const bool frameErased = RemoveProgressLine();
        progressRow_ = row;
        // The frame comes back before the line, so the line stays visible where they cross.
        if (frameErased) DrawFrame();
        if (drawLine) DrawProgressLine();
        DrawZoomRect();
      }
      if (dirty_) {
        dirty_ = false;
        InvalidateIfVisible();
      }
      return true;
    }
    default:
      break;
  }

  const bool changed = status == NavgStepStatus::kRunEndedViewChanged;
  const bool ended = changed || status == NavgStepStatus::kRunEnded;
  // A line left by the run is taken off, and the frame is redrawn if removing the line cut through
  // it.
  if (progressDrawn_) {
    FocusScope focus(*this);
    DrawZoomRect();
    if (RemoveProgressLine()) DrawFrame();
    DrawZoomRect();
  }
  const int64_t counter = roam_->GetIdleCounter();
  // An unchanged counter means that the thumbnail already shows the latest state.
  if (counter <= thumbnailSeen_) return false;
  dirty_ = true;
  // Skipped when the view has changed but its copies are not complete, as the overview cannot be
  // finished then.
  if (!(changed && !roam_->IsDownSamplingComplete())) FetchThumbnail(changed);
  thumbnailSeen_ = counter;
  NotifyPagesChanged();
  if (ended) {
    if (level >= 0) RequestZoomLevel(level);
    // The thumbnail made at the end of the run is shown.
    dirty_ = false;
    InvalidateIfVisible();
    // A changed view concerns each pane attached; a plain end of a run is passed on by the primary
    // one alone.
    if ((changed || primary) && pane_) {
      pane_->Refresh();
      pane_->UpdateMagnifier(true);
      NotifyStatusLamp();
    }
  }
  if (!frameDrawn_ && CanDraw()) {
    FocusScope focus(*this);
    DrawZoomRect();
    DrawFrame();
    DrawZoomRect();
  }
  return false;
}

// ---- The pointer ----

bool CNavgBase::InThumbnail(int32_t x, int32_t y) const {
  return x >= 0 && y >= 0 && x < thumbWidth_ && y < thumbHeight_;
}

void CNavgBase::ScrollToPoint(int32_t x, int32_t y) {
  if (!pane_) return;
  // Uses the true view size, because a frame widened to its minimum would shift the scroll
  // position.
  pane_->ScrollToFraction(ScrollFraction(x, thumbWidth_, unclampedWidth_),
                          ScrollFraction(y, thumbHeight_, unclampedHeight_));
}

void CNavgBase::MouseDown(int32_t x, int32_t y) {
  if (!IsVisible() || !IsActive() || !roam_) return;
  x -= Border();
  y -= Border();
  if (InThumbnail(x, y)) {
    pressed_ = true;
    pressTick_ = static_cast<int64_t>(platform::Ticks());
    zoomDragStarted_ = false;
    const NavgRect h = HandleRect();
    const int32_t cx = h.left + kHandleRadius, cy = h.top + kHandleRadius;
    // The handle cannot be grabbed while a zoom rectangle is shown, so the two gestures do not
    // mix.
    handleDrag_ =
        !zoomRectShown_ && std::abs(x - cx) <= kHandleRadius && std::abs(y - cy) <= kHandleRadius;
  }
  pressX_ = lastX_ = x;
  pressY_ = lastY_ = y;
}

void CNavgBase::MouseMoved(int32_t x, int32_t y) {
  if (!IsVisible() || !IsActive() || !roam_) return;
  x -= Border();
  y -= Border();
  // After a double click sticky_ stands in for the held button, so the gesture goes on while the
  // pointer merely moves.
  if (!InThumbnail(x, y) || !(pressed_ || sticky_)) return;
  if (handleDrag_) {
    if (x != lastX_ || y != lastY_) ScrollToPoint(x, y);
    lastX_ = x;
    lastY_ = y;
    return;
  }
  if (!zoomDragStarted_) {
    const int32_t far = std::max(std::abs(x - pressX_), std::abs(y - pressY_));
    const int64_t waited = static_cast<int64_t>(platform::Ticks()) - pressTick_;
    // A movement of one pixel does not start a rectangle. Beyond that, either enough time or
    // enough distance is needed, which keeps a slightly shaky click a click.
    if (far > 1 && (waited > kDragTicks || far > kDragDistance)) zoomDragStarted_ = true;
  }
  if (!zoomDragStarted_) return;
  if (zoomRectShown_ && x == lastX_ && y == lastY_) return;
  FocusScope focus(*this);
  // Takes the old rectangle off before the last point changes; on the first move nothing is shown
  // yet and this does nothing.
  DrawZoomRect();
  lastX_ = x;
  lastY_ = y;
  zoomRectShown_ = true;
  DrawZoomRect();
}

// Picks the zoom level whose view best fits the drawn rectangle. Instead of resizing the view, the
// loops rescale the rectangle by the ratio of the zoom percentages. A width of 80 against a view
// of 50, with the next level at half the percentage, becomes 40 and fits.
void CNavgBase::ZoomToRectangle() {
  double w = std::abs(lastX_ - pressX_), h = std::abs(lastY_ - pressY_);
  const int32_t current = roam_->GetCurrentLevel();
  const int32_t count = roam_->GetZoomLevelCount();
  int32_t level = current;
  const auto ratio = [this](int32_t to, int32_t from) {
    const double z = roam_->GetZoomPercent(from);
    // A percentage of 0 gives a ratio of 1 instead of a division by zero.
    return z > 0 ? roam_->GetZoomPercent(to) / z : 1.0;
  };
  while ((w > unclampedWidth_ || h > unclampedHeight_) && level + 1 < count) {
    const double r = ratio(level + 1, level);
    w *= r;
    h *= r;
    ++level;
  }
  while (level > 0) {
    const double r = ratio(level - 1, level);
    // The size is tested before the step is taken, so the loop stops at the last level where the
    // rectangle still fits the frame.
    if (w * r > frameWidth_ || h * r > frameHeight_) break;
    w *= r;
    h *= r;
    --level;
  }
  const int32_t cx = (pressX_ + lastX_) / 2, cy = (pressY_ + lastY_) / 2;
  if (level != current) {
    // The centre is handed over before the level is requested, converted to image pixels: 50 on a
    // 200 wide thumbnail of a 2000 wide image gives 500.
    if (pane_)
      pane_->SetPendingZoomPoint(
          static_cast<int32_t>(int64_t{cx} * geometry_.imageWidth / thumbWidth_),
          static_cast<int32_t>(int64_t{cy} * geometry_.imageHeight / thumbHeight_));
    RequestZoomLevel(level);
  } else if (InThumbnail(cx, cy)) {
    ScrollToPoint(cx, cy);
  }
}

void CNavgBase::MouseUp(int32_t x, int32_t y, int32_t clicks) {
  if (!IsVisible() || !IsActive() || !roam_ || !pressed_) return;
  pressed_ = false;
  // A double click turns the sticky gesture on and a single click turns it off; other counts leave
  // it as it is.
  if (clicks == 1 || clicks == 2) sticky_ = clicks == 2;
  x -= Border();
  y -= Border();
  // A handle drag has already scrolled the view as it moved, so the release has nothing left to
  // do.
  if (handleDrag_) return;
  if (zoomRectShown_) {
    {
      FocusScope focus(*this);
      // The rectangle comes off before its flag is cleared, because DrawZoomRect does nothing
      // without the flag.
      DrawZoomRect();
    }
    zoomRectShown_ = false;
    ZoomToRectangle();
  } else if (std::abs(x - pressX_) <= kDragDistance && std::abs(y - pressY_) <= kDragDistance &&
             InThumbnail(pressX_, pressY_)) {
    ScrollToPoint(pressX_, pressY_);
  }
}

void CNavgBase::AdjustCursor(int32_t x, int32_t y) {
  if (!roam_) {
    SetCursorKind(NavgCursorKind::kArrow);
    return;
  }
  // The pair -1, -1 means that the pointer has left, and is tested before the border is taken off.
  const bool left = x == -1 && y == -1;
  x -= Border();
  y -= Border();
  const bool inside = !left && InThumbnail(x, y);
  NavgCursorKind kind = NavgCursorKind::kArrow;
  if (inside) {
    const NavgRect h = HandleRect();
    const int32_t cx = h.left + kHandleRadius, cy = h.top + kHandleRadius;
    const bool overHandle = std::abs(x - cx) <= kHandleRadius && std::abs(y - cy) <= kHandleRadius;
    if (pressed_ || sticky_)
      kind = handleDrag_ ? NavgCursorKind::kClosedHand : NavgCursorKind::kCross;
    else
      kind = overHandle ? NavgCursorKind::kOpenHand : NavgCursorKind::kCross;
  }
  SetCursorKind(kind);

  const bool inFrame =
      inside && x >= frame_.left && x < frame_.right && y >= frame_.top && y < frame_.bottom;
  if (inFrame == handleShown_) return;
  // With no frame on the pane there is nothing to repaint, so the new state is kept for the next
  // DrawFrame.
  if (!frameDrawn_ || !CanDraw()) {
    handleShown_ = inFrame;
    return;
  }
  FocusScope focus(*this);
  DrawZoomRect();
  // Remembered here because RemoveProgressLine clears the flag.
  const bool line = progressDrawn_;
  RemoveProgressLine();
  // Runs while handleShown_ still has its old value, so that a handle about to disappear is erased
  // too.
  EraseFrame();
  handleShown_ = inFrame;
  DrawFrame();
  if (line) DrawProgressLine();
  DrawZoomRect();
}
