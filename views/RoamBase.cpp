// CRoamBase: attaching and detaching the engine and the companions, the
// scroll and resize reactions, the overview records and the quiet gestures
// of the Hand Tool.
#include "views/RoamBase.h"

#include <algorithm>
#include <cmath>

#include "platform/clock/Ticks.h"
#include "views/ViewSelectionStore.h"

double SnapToMagnifiedPixel(double v, int32_t magnification) {
  if (magnification < 2) return v;
  return v - std::fmod(v, magnification) + magnification / 2;
}

CRoamBase::CRoamBase() : magnifierSource_(CBitmap::kPacked) {}

CRoamBase::~CRoamBase() = default;

ViewSize CRoamBase::EnginePageSize(bool doubled) const {
  if (!roam_) return {};
  return roam_->GetPageSize({.magnify = true, .aspect = doubled, .selection = true});
}

int32_t CRoamBase::Magnification() const {
  return roam_ ? std::max<int32_t>(1, roam_->GetMagnification()) : 1;
}

void CRoamBase::ResetViewState() {
  selectedTool_ = activeTool_ = RoamToolCode::kHand;
  lastMeasuringTool_ = RoamToolCode::kNone;
  buttonDown_ = released_ = freeRoam_ = false;
  dragging_ = false;
  mark_ = {};
  crossHairShown_ = false;
  crossHair_ = {-1, -1};
  zoomPointPending_ = false;
  handle_ = 0;
  crossHairMode_ = guideMode_ = analysisRunning_ = false;
  draggedGuideShown_ = false;
  verticalGuides_.count = 0;
  horizontalGuides_.count = 0;
  selection_.count = 0;
  selection_.current = -1;
  magnifierRefresh_ = true;
  magnifierCentre_[0] = magnifierCentre_[1] = 0;
}

void CRoamBase::AttachRoamManager(const RoamAttachment& a) {
  roam_ = a.roam;
  side_ = EnginePageSize(false);
  previousSide_ = side_;

  overviews_[0] = a.overview1;
  overviews_[1] = a.overview2;
  magnifier_ = a.magnifier;
  rulers_[0] = a.horizontalRuler;
  rulers_[1] = a.verticalRuler;
  corner_ = a.corner;
  tools_ = a.tools;
  position_ = a.position;
  for (CRulerBase* ruler : rulers_)
    if (ruler) {
      ruler->Attach(roam_, this);
      ruler->SetUnit(a.lengthUnit);
    }
  if (corner_) corner_->Attach(roam_, this);
  if (tools_) tools_->SetUnits(a.lengthUnit, a.rulingUnit, a.readoutMode);
  if (position_) position_->SetUnit(a.lengthUnit);

  roamSpeed_ = a.roamSpeed;
  gridMode_ = a.gridMode;
  gridSpacing_ = a.gridSpacing;
  lengthUnit_ = a.lengthUnit;

  ResetViewState();
  const ViewSize image = EnginePageSize(true);
  ResizeImageAndScroll(image.width, image.height, 0, 0);

  ResetToolReadout(0);
  SyncOverviewGeometry();
  SyncOverviewView();
  for (CNavgBase* overview : overviews_)
    if (overview) overview->Attach(roam_, this);
}

void CRoamBase::ForgetCompanions() {
  for (CNavgBase*& overview : overviews_) {
    if (overview) overview->Detach();
    overview = nullptr;
  }
  magnifier_ = nullptr;
  for (CRulerBase*& ruler : rulers_) {
    if (ruler) {
      ruler->SetLength(0);
      ruler->Detach();
    }
    ruler = nullptr;
  }
  if (corner_) corner_->Detach();
  corner_ = nullptr;
  if (position_) position_->Clear();
  position_ = nullptr;
}

void CRoamBase::DetachRoamManager() {
  if (!roam_) return;
  if (IsMarkingTool(selectedTool_)) ResetToolReadout(2);
  roam_ = nullptr;
  ResetViewState();
  SetCursorKind(RoamCursorKind::kArrow);
  ResizeImageAndScroll(0, 0, 0, 0);
  Refresh();
  ForgetCompanions();
}

void CRoamBase::SetRoamSpeed(int32_t speed) {
  if (!roam_) return;
  roamSpeed_ = speed;
}

void CRoamBase::SetGridMode(GridMode mode, float spacing) {
  if (!roam_) return;
  if (mode == gridMode_ && (mode != GridMode::kLines || spacing == gridSpacing_)) return;
  gridMode_ = mode;
  gridSpacing_ = spacing;
  Refresh();
}

// ---- Scrolling, resizing and the overview panes ----

OverviewViewState CRoamBase::CurrentViewState() {
  const ImagePoint scroll = GetScrollPosition();
  const ViewSize frame = GetFrameSize();
  const ViewSize image = GetImageSize();
  return {.scrollX = scroll.x,
          .scrollY = scroll.y,
          .viewWidth = frame.width,
          .viewHeight = frame.height,
          .rangeX = image.width - frame.width,
          .rangeY = image.height - frame.height};
}

void CRoamBase::SyncOverviewScroll(bool refresh) {
  if (!roam_ || (!overviews_[0] && !overviews_[1])) return;
  const OverviewViewState v = CurrentViewState();
  for (CNavgBase* overview : overviews_)
    if (overview) overview->SetViewRect(v, refresh);
}

void CRoamBase::SyncOverviewView() {
  if (!roam_ || (!overviews_[0] && !overviews_[1])) return;
  const OverviewViewState v = CurrentViewState();
  for (CNavgBase* overview : overviews_)
    if (overview) overview->SyncViewRect(v);
}

void CRoamBase::SyncOverviewGeometry() {
  if (!roam_ || (!overviews_[0] && !overviews_[1])) return;
  const ViewSize frame = GetFrameSize();
  const ViewSize image = GetImageSize();
  const OverviewGeometry g{frame.width, frame.height, image.width, image.height};
  const OverviewViewState v = CurrentViewState();
  for (CNavgBase* overview : overviews_)
    if (overview) overview->SetGeometry(g, v);
}

void CRoamBase::ImageScrolled(bool refresh) {
  const ImagePoint scroll = GetScrollPosition();
  for (CRulerBase* ruler : rulers_)
    if (ruler) ruler->ScrollImageTo(scroll.x, scroll.y, refresh);
  SyncOverviewScroll(refresh);
}

void CRoamBase::FrameResized() {
  SyncOverviewGeometry();
  SyncOverviewView();
}

void CRoamBase::ScrollToFraction(double fx, double fy) {
  const ViewSize image = GetImageSize();
  const ViewSize frame = GetFrameSize();
  const double x = double(image.width - frame.width) * fx + 0.5;
  const double y = double(image.height - frame.height) * fy + 0.5;
  ScrollImageTo(static_cast<int32_t>(x), static_cast<int32_t>(y), true);
}

void CRoamBase::SetPendingZoomPoint(int32_t x, int32_t y) {
  if (!roam_) return;
  pointer_.press = {x, y};
  zoomPointPending_ = true;
}

bool CRoamBase::GetCurrentSelectionRect(ImageRect& rect) const {
  if (selection_.current < 0 || selection_.current >= selection_.count ||
      selection_.current >= SelectionRectList::kCapacity)
    return false;
  const auto& r = selection_.rects[selection_.current];
  rect = {static_cast<int32_t>(std::lround(r.left)), static_cast<int32_t>(std::lround(r.top)),
          static_cast<int32_t>(std::lround(r.right)), static_cast<int32_t>(std::lround(r.bottom))};
  return true;
}

// ---- Guides, cross hair ----

bool CRoamBase::AddGuide(bool vertical, double position) {
  GuideList& list = vertical ? verticalGuides_ : horizontalGuides_;
  if (list.count + 1 > GuideList::kMaxCount) return false;
  int32_t i = list.count;
  while (i > 0 && list.positions[i - 1] > position) {
    list.positions[i] = list.positions[i - 1];
    --i;
  }
  list.positions[i] = position;
  ++list.count;
  return true;
}

void CRoamBase::ShowCrossHair(int32_t x, int32_t y) {
  crossHairShown_ = true;
  crossHair_ = {x, y};
}

void CRoamBase::HideCrossHair() {
  crossHairShown_ = false;
  crossHair_ = {-1, -1};
}

void CRoamBase::ShowDraggedGuide(bool vertical, int32_t position) {
  draggedGuideShown_ = true;
  draggedGuideVertical_ = vertical;
  draggedGuide_ = vertical ? ImagePoint{position, 0} : ImagePoint{0, position};
}

// ---- Tools and gestures ----
//
// What every tool shares: the press, the drag threshold, roaming by
// dragging, the rulers' pointer ticks, the position readout and the
// magnifier. The marks, zoom clicks and guide picking of the other tools
// build on these.

void CRoamBase::DropMark() {
  if (mark_.shown || mark_.finished) SetMarchingAnts(false, false);
  mark_ = {};
  handle_ = 0;
  analysisRunning_ = false;
}

void CRoamBase::SetTool(RoamToolCode t) {
  if (!roam_) return;
  if ((t == RoamToolCode::kSelection) != (selectedTool_ == RoamToolCode::kSelection)) Refresh();
  if (t == RoamToolCode::kLastMeasuring)
    t = lastMeasuringTool_ != RoamToolCode::kNone ? lastMeasuringTool_ : RoamToolCode::kObjectLine;
  if (IsMarkingTool(t) && t != RoamToolCode::kSelection) lastMeasuringTool_ = t;
  if (mark_.shown) DropMark();
  if (IsMarkingTool(selectedTool_) && !IsMarkingTool(t)) ResetToolReadout(2);
  if (crossHairMode_) EndCrossHairMode();
  if (guideMode_ || draggedGuideShown_) EndGuideMode();
  magnifierRefresh_ = true;
  selectedTool_ = activeTool_ = t;
  ResetToolReadout(0);
  zoomPointPending_ = false;
  handle_ = 0;
  guideMode_ = false;
}

void CRoamBase::MouseDown(int32_t x, int32_t y, bool /*control*/, bool /*shift*/) {
  if (!roam_ || !IsVisible() || !IsActive()) return;
  const ViewSize image = GetImageSize();
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
    MouseLeft(true);
    return;
  }
  buttonDown_ = true;
  pressTicks_ = static_cast<int64_t>(platform::Ticks());
  dragging_ = false;
  pointer_.press = pointer_.anchor = pointer_.last = {x, y};
  pointer_.x = Snap(x);
  pointer_.y = Snap(y);
}

void CRoamBase::MouseMoved(int32_t x, int32_t y, bool control, bool shift) {
  if (!roam_ || !IsVisible() || !IsActive()) return;
  pointer_.inside = true;
  const ViewSize image = GetImageSize();
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
    MouseLeft(true);
    return;
  }
  if (!dragging_) {
    const int32_t dx = std::abs(pointer_.anchor.x - x), dy = std::abs(pointer_.anchor.y - y);
    if (dx > 1 || dy > 1)
      dragging_ = static_cast<int64_t>(platform::Ticks()) - pressTicks_ > 30 || dx > 7 || dy > 7;
  }
  const bool moved = x != pointer_.last.x || y != pointer_.last.y;
  if ((buttonDown_ || freeRoam_) && activeTool_ != RoamToolCode::kZoomArea) {
    if (dragging_ && moved) {
      activeTool_ = RoamToolCode::kRoaming;
      const int32_t factor = shift ? 3 : control ? 2 : roamSpeed_;
      const ImagePoint scroll = GetScrollPosition();
      const int64_t sx = scroll.x + int64_t{pointer_.last.x - x} * factor;
      const int64_t sy = scroll.y + int64_t{pointer_.last.y - y} * factor;
      for (CRulerBase* ruler : rulers_)
        if (ruler) ruler->HideCursorTick();
      ScrollImageTo(static_cast<int32_t>(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX)), true);
      const ImagePoint now = GetScrollPosition();
      pointer_.last = {x - scroll.x + now.x, y - scroll.y + now.y};
    }
  } else if (!MoveReference(x, y)) {
    pointer_.last = {x, y};
    pointer_.x = Snap(x);
    pointer_.y = Snap(y);
  }
  if (rulers_[0]) rulers_[0]->ShowCursorTick(pointer_.last.x);
  if (rulers_[1]) rulers_[1]->ShowCursorTick(pointer_.last.y);
  if (position_) {
    const double ox = rulers_[0] ? rulers_[0]->GetOrigin() : 0;
    const double oy = rulers_[1] ? rulers_[1]->GetOrigin() : 0;
    position_->SetPosition(pointer_.last.x + 1 + static_cast<int32_t>(std::lround(ox)),
                           pointer_.last.y + 1 + static_cast<int32_t>(std::lround(oy)));
  }
  UpdateMagnifier(false);
}

void CRoamBase::MouseUp(int32_t /*x*/, int32_t /*y*/, bool /*control*/, bool /*shift*/,
                        int32_t clicks) {
  if (!roam_ || !IsVisible() || !IsActive() || !buttonDown_) return;
  buttonDown_ = false;
  released_ = true;
  if (ReleaseReference()) {
    magnifierRefresh_ = true;
    return;
  }
  if (clicks == 2 &&
      !(selectedTool_ >= RoamToolCode::kZoomIn && selectedTool_ <= RoamToolCode::kZoomArea))
    freeRoam_ = true;
  else if (clicks == 1)
    freeRoam_ = false;
  magnifierRefresh_ = true;
  activeTool_ = selectedTool_;
}

void CRoamBase::MouseLeft(bool leftPane) {
  pointer_.inside = false;
  magnifierRefresh_ = true;
  for (CRulerBase* ruler : rulers_)
    if (ruler) ruler->HideCursorTick();
  if (position_) position_->Clear();
  if (!leftPane && mark_.shown) {
    DropMark();
    ResetToolReadout(0);
  }
}

void CRoamBase::DeleteKey() {
  if (!roam_) return;
  if (guideMode_ && draggedGuideShown_) {
    EndGuideMode();
    magnifierRefresh_ = true;
  } else if (crossHairMode_) {
    EndCrossHairMode();
    HideCrossHair();
    Refresh();
    RestoreRulerOrigins();
    magnifierRefresh_ = true;
  } else if (selectedTool_ == RoamToolCode::kSelection && selection_.current >= 0 &&
             selection_.current < selection_.count) {
    for (int32_t i = selection_.current; i + 1 < selection_.count; ++i)
      selection_.rects[i] = selection_.rects[i + 1];
    --selection_.count;
    selection_.current = -1;
    StoreViewSelection();
    NotifySelectionChanged();
    Refresh();
    for (CNavgBase* overview : overviews_)
      if (overview) overview->RefreshThumbnail();
    magnifierRefresh_ = true;
  }
}

void CRoamBase::AdjustCursor(int32_t x, int32_t y, bool /*control*/, bool /*shift*/) {
  const ViewSize image = GetImageSize();
  if (!roam_ || x < 0 || y < 0 || x >= image.width || y >= image.height) {
    SetCursorKind(RoamCursorKind::kArrow);
    return;
  }
  switch (activeTool_) {
    case RoamToolCode::kZoomIn:
      SetCursorKind(RoamCursorKind::kZoomIn);
      return;
    case RoamToolCode::kZoomOut:
      SetCursorKind(RoamCursorKind::kZoomOut);
      return;
    case RoamToolCode::kZoomArea:
      SetCursorKind(RoamCursorKind::kZoomArea);
      return;
    default:
      break;
  }
  if (IsMarkingTool(activeTool_)) {
    SetCursorKind(static_cast<RoamCursorKind>(activeTool_));
    return;
  }
  SetCursorKind(buttonDown_ || freeRoam_ ? RoamCursorKind::kClosedHand : RoamCursorKind::kOpenHand);
}

void CRoamBase::SpendTime() {
  if (activeTool_ == RoamToolCode::kScreenAuto && analysisRunning_) UpdateMeasurement();
}

void CRoamBase::StepMarchingAnts() {
  DrawToolOverlay();
  RotateAntsPattern();
  DrawToolOverlay();
}

// The readouts of the measuring tools and their overlay come with those
// tools; the Hand Tool and the Selection Tool show none.
void CRoamBase::ResetToolReadout(int32_t /*mode*/) {}
void CRoamBase::UpdateMeasurement() {}
