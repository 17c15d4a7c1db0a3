// CRoamBase: attaching and detaching the engine and the companions, the
// scroll and resize reactions, the overview records, guides and the cross
// hair's state (the tools and gestures are in RoamTools.cpp and
// RoamMarks.cpp).
#include "views/RoamBase.h"

#include <algorithm>
#include <cmath>

#include "views/ViewSelectionStore.h"

// Moves a coordinate to the middle of its magnified pixel. At magnification 4, 13 loses its
// remainder 1 and gains 2, giving 14. The half is an integer division, so magnification 3 adds 1.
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

// At least 1, even without an engine.
int32_t CRoamBase::Magnification() const {
  return roam_ ? std::max<int32_t>(1, roam_->GetMagnification()) : 1;
}

// Clears what belongs to one page: tools, marks, guides, cross hair and selection. Grid, speed and
// unit settings stay. Lists are emptied by their count alone, so their old entries must not be
// read.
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

// The engine pointer must be set first, because EnginePageSize gives an empty size without it.
// Companions may be null. The image is resized before the overviews are synchronised, since their
// geometry is read back from the view, and they are attached only after receiving it.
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

// Drops the pointers without deleting the objects. The loops take references to the pointers so
// that the members themselves become null.
void CRoamBase::ForgetCompanions() {
  for (CNavgBase*& overview : overviews_) {
    if (overview) overview->Detach();
    overview = nullptr;
  }
  // The magnifier outlives the page: its picture of the page closed would
  // stay until the pointer moved over the next one.
  if (magnifier_ && magnifier_->IsVisible()) magnifier_->Clear();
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
  // Has to come before ResetViewState, which sets the selected tool back to the hand and would
  // hide that a marking tool was in use.
  if (IsMarkingTool(selectedTool_)) ResetToolReadout(2);
  // From here on the SyncOverview methods return at once, so the resize to nothing below does not
  // reach the overviews through them. A second detach also ends at the test above.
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
  // Spacing counts only for grid lines. In another mode, a call with the same mode and a new
  // spacing returns here and the spacing is not stored.
  if (mode == gridMode_ && (mode != GridMode::kLines || spacing == gridSpacing_)) return;
  gridMode_ = mode;
  gridSpacing_ = spacing;
  Refresh();
}

// ---- Scrolling, resizing and the overview panes ----

OverviewViewState CRoamBase::CurrentViewState() {
  // The range is how far the image can scroll: an image 1000 wide in a frame 400 wide gives 600.
  // It is negative when the frame is the larger one.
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
  // Taken once so that both overviews receive the same state.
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
  // The overviews get the new sizes before the view rectangle is synchronised.
  SyncOverviewGeometry();
  SyncOverviewView();
}

// Maps a fraction of the scroll range to pixels; adding 0.5 before the cast rounds to nearest.
// With image 1000, frame 400 and fraction 0.333, 199.8 becomes 200. The fraction is not limited
// here.
void CRoamBase::ScrollToFraction(double fx, double fy) {
  const ViewSize image = GetImageSize();
  const ViewSize frame = GetFrameSize();
  const double x = double(image.width - frame.width) * fx + 0.5;
  const double y = double(image.height - frame.height) * fy + 0.5;
  ScrollImageTo(static_cast<int32_t>(x), static_cast<int32_t>(y), true);
}

// Shares pointer_.press with the mouse handling and marks it as pending; ResetViewState withdraws
// the mark.
void CRoamBase::SetPendingZoomPoint(int32_t x, int32_t y) {
  if (!roam_) return;
  pointer_.press = {x, y};
  zoomPointPending_ = true;
}

// On false, rect is left untouched. Edges are rounded to nearest with halves going away from zero,
// so 10.5 becomes 11.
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
  // A full list is refused before anything is moved, so it stays unchanged.
  if (list.count + 1 > GuideList::kMaxCount) return false;
  int32_t i = list.count;
  // Shifts larger positions up to keep the list ascending: adding 20 to {10, 30} moves 30 to slot
  // 2 and puts 20 in slot 1. An equal position goes after the existing one.
  while (i > 0 && list.positions[i - 1] > position) {
    list.positions[i] = list.positions[i - 1];
    --i;
  }
  list.positions[i] = position;
  ++list.count;
  return true;
}

// Records the state only; no Refresh is requested here.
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
  // Only the coordinate across the guide matters, x for a vertical guide and y for a horizontal
  // one; the other is set to 0.
  draggedGuide_ = vertical ? ImagePoint{position, 0} : ImagePoint{0, position};
}
