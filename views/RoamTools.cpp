// CRoamBase's tools and gestures: selecting a tool, the press, the pointer's
// movement (roaming by dragging, the Zoom Area Tool's rectangle, moving a
// mark's handle, the rubber band, the hover aperture), the release (finishing
// and grabbing marks, picking guides, the Selection Tool's clicks, the zoom
// clicks, starting a mark), the pointer leaving, the Delete key and the
// cursor.
//
// A press only records where and when; what a click does is decided at the
// release, so that a press that turns into a drag roams instead. A mark is
// made by click, move, click: the first click starts the rubber band, the
// second finishes it.
#include <algorithm>
#include <cmath>

#include "platform/clock/Ticks.h"
#include "views/RoamBase.h"
#include "views/ViewSelectionStore.h"

namespace {

bool IsZoomTool(RoamToolCode t) {
  return t == RoamToolCode::kZoomIn || t == RoamToolCode::kZoomOut || t == RoamToolCode::kZoomArea;
}

// Sums of page coordinates are formed in 64 bits and brought back through here, so an extreme
// position stops at the 32-bit limit instead of wrapping.
int32_t ClampTool32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Inside the rectangle widened by 2 pixels, strictly.
bool NearRect(const SelectionRectList::Rect& r, int32_t x, int32_t y) {
  return r.left - 2 < x && x < r.right + 2 && r.top - 2 < y && y < r.bottom + 2;
}

}  // namespace

// ---- Selecting a tool ----

void CRoamBase::SetTool(RoamToolCode t) {
  if (!roam_) return;
  if ((t == RoamToolCode::kSelection) != (selectedTool_ == RoamToolCode::kSelection)) Refresh();
  // kLastMeasuring is a request, not a tool: it is replaced before anything is compared or stored,
  // by kObjectLine if no measuring tool has been used yet.
  if (t == RoamToolCode::kLastMeasuring)
    t = lastMeasuringTool_ != RoamToolCode::kNone ? lastMeasuringTool_ : RoamToolCode::kObjectLine;
  bool reshow = false;
  if (IsMarkingTool(t)) {
    // Back at the measuring tool whose rubber band a zoom tool interrupted:
    // the band comes back where it was.
    reshow = t == lastMeasuringTool_ && mark_.rubberBand && !mark_.shown;
    // The Selection Tool marks too but does not measure, so it is not what kLastMeasuring returns
    // to.
    if (t != RoamToolCode::kSelection) lastMeasuringTool_ = t;
    if (!reshow) {
      EraseAndDropMark();
      if (t != selectedTool_) mark_.rubberBand = false;
    }
  } else {
    // A zoom tool keeps a rubber band's ends (hidden) for the way back.
    const Mark kept = mark_;
    const bool keepBand = mark_.shown && mark_.rubberBand && IsZoomTool(t);
    EraseAndDropMark();
    // The copy was taken before the drop and is put back with shown cleared, because its pixels
    // are already off the screen. That pair, rubberBand without shown, is what the reshow test
    // above looks for.
    if (keepBand) {
      mark_ = kept;
      mark_.shown = false;
    }
    if (IsMarkingTool(selectedTool_)) ResetToolReadout(2);
  }
  if (crossHairMode_) EndCrossHairMode();
  if (guideMode_ || draggedGuideShown_) EndGuideMode();
  magnifierRefresh_ = true;
  selectedTool_ = activeTool_ = t;
  ResetToolReadout(0);
  zoomPointPending_ = false;
  handle_ = 0;
  guideMode_ = false;
  // Drawn last, when selectedTool_ already names the band's tool and the cross hair and guide
  // modes have ended.
  if (reshow) {
    mark_.shown = mark_.user = true;
    DrawToolOverlay();
  }
}

void CRoamBase::ToggleApertureTracking() {
  // A mark with user cleared is the aperture that followed the pointer; nothing would move it once
  // tracking is off. A mark the user made stays.
  if (apertureTracking_ && mark_.shown && !mark_.user) EraseAndDropMark();
  apertureTracking_ = !apertureTracking_;
}

// ---- Press ----

void CRoamBase::MouseDown(int32_t x, int32_t y, bool control, bool shift) {
  if (!roam_ || !IsVisible() || !IsActive()) return;
  const ViewSize image = GetImageSize();
  // A press outside the image is not recorded: buttonDown_ stays as it was, and MouseUp ignores a
  // release without a recorded press.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
    MouseLeft(true);
    return;
  }
  buttonDown_ = true;
  pressTicks_ = static_cast<int64_t>(platform::Ticks());
  dragging_ = false;
  // The three start equal and then part: press is the point a zoom works from, anchor stays for
  // the drag test and the ends of marks, and last follows the pointer.
  pointer_.press = pointer_.anchor = pointer_.last = {x, y};
  const PointD p = ConstrainPoint(x, y, control, shift);
  pointer_.x = p.x;
  pointer_.y = p.y;
}

// ---- Movement ----

void CRoamBase::MouseMoved(int32_t x, int32_t y, bool control, bool shift) {
  if (!roam_ || !IsVisible() || !IsActive()) return;
  pointer_.inside = true;
  const ViewSize image = GetImageSize();
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
    MouseLeft(true);
    return;
  }
  // A press becomes a drag past 1 pixel after half a second, or past 7.
  if (!dragging_) {
    // Three pixels away after 10 ticks is still a click, after 31 ticks a drag; 8 pixels is a drag
    // at once. Once set, dragging_ holds until the next press, so coming back to the anchor does
    // not undo it.
    const int64_t dx = std::abs(int64_t{pointer_.anchor.x} - x);
    const int64_t dy = std::abs(int64_t{pointer_.anchor.y} - y);
    if (dx > 1 || dy > 1)
      dragging_ = static_cast<int64_t>(platform::Ticks()) - pressTicks_ > 30 || dx > 7 || dy > 7;
  }
  const bool moved = x != pointer_.last.x || y != pointer_.last.y;
  if (buttonDown_ || freeRoam_) {
    // Until the press counts as a drag, pointer_.last is left at the press. The first step of
    // roaming therefore covers the whole distance, including the pixels spent on passing the
    // threshold.
    if (dragging_ && moved) {
      // Control before the Zoom Area Tool's rectangle shows still roams.
      const bool zoomRectangle =
          buttonDown_ && selectedTool_ == RoamToolCode::kZoomArea && !(control && !mark_.shown);
      if (zoomRectangle)
        TrackZoomRectangle(x, y);
      else
        RoamBy(x, y, control, shift);
    }
  } else if (MoveReference(x, y)) {
  } else if (handle_ != 0 && mark_.rubberBand) {
    // A grabbed edge or a whole mark is moved here with the button up. A grabbed corner has
    // handle_ 0 and goes on to TrackMarkingTool, like a new rubber band.
    if (dragging_ && moved) MoveMarkHandle(x, y);
  } else if (IsMarkingTool(selectedTool_)) {
    TrackMarkingTool(x, y, control, shift);
  } else {
    pointer_.last = {x, y};
    pointer_.x = Snap(x);
    pointer_.y = Snap(y);
  }
  // These read pointer_.last and not x and y, because RoamBy may have scrolled the page and worked
  // out a new page position for the pointer.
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

void CRoamBase::RoamBy(int32_t x, int32_t y, bool control, bool shift) {
  activeTool_ = RoamToolCode::kRoaming;
  // Shift wins over Control. The page moves against the pointer: with scroll 50, the pointer going
  // from 200 to 190 and factor 3, the new scroll is 50 + 10 x 3 = 80.
  const int32_t factor = shift ? 3 : control ? 2 : roamSpeed_;
  const ImagePoint scroll = GetScrollPosition();
  const int64_t sx = scroll.x + (int64_t{pointer_.last.x} - x) * factor;
  const int64_t sy = scroll.y + (int64_t{pointer_.last.y} - y) * factor;
  for (CRulerBase* ruler : rulers_)
    if (ruler) ruler->HideCursorTick();

  // The moving overlays are erased, kept where they are on the screen while
  // the page scrolls under them (the repaint draws none of them) and drawn
  // again at their new place.
  if (crossHairShown_) DrawCrossHair();
  if (draggedGuideShown_) DrawDraggedGuide(true);
  if (mark_.shown) DrawToolOverlay();
  if (crossHairMode_) DrawGrid();
  // Handle 1 holds the whole mark, so both ends travel with the screen. In other edits the fixed
  // end has to stay on its place on the page.
  const bool moveMark = mark_.rubberBand && handle_ == 1;
  auto shiftAll = [&](int64_t dx, int64_t dy) {
    crossHair_ = {ClampTool32(crossHair_.x + dx), ClampTool32(crossHair_.y + dy)};
    draggedGuide_ = {ClampTool32(draggedGuide_.x + dx), ClampTool32(draggedGuide_.y + dy)};
    if (moveMark) {
      mark_.startX += double(dx);
      mark_.endX += double(dx);
      mark_.startY += double(dy);
      mark_.endY += double(dy);
    }
  };
  // Taking off the old scroll turns page positions into screen positions; the second call adds the
  // scroll really reached, which may differ from the one asked for. With scroll 50 and a cross
  // hair at 100 it is 50 in between, and 120 if the page stops at 70.
  shiftAll(-scroll.x, -scroll.y);
  const bool crossHair = crossHairShown_, guide = draggedGuideShown_, shown = mark_.shown;
  const GridMode grid = gridMode_;
  crossHairShown_ = draggedGuideShown_ = mark_.shown = false;
  if (crossHairMode_) gridMode_ = GridMode::kNone;
  ScrollImageTo(ClampTool32(sx), ClampTool32(sy), true);
  // The flags come back before anything is drawn again, since the code below uses them to tell
  // which overlays it erased above.
  crossHairShown_ = crossHair;
  draggedGuideShown_ = guide;
  mark_.shown = shown;
  gridMode_ = grid;
  const ImagePoint now = GetScrollPosition();
  shiftAll(now.x, now.y);

  // Where the pointer is on the page now.
  pointer_.last = {ClampTool32(int64_t{x} - scroll.x + now.x),
                   ClampTool32(int64_t{y} - scroll.y + now.y)};
  if (mark_.rubberBand) {
    const PointD p = ConstrainPoint(pointer_.last.x, pointer_.last.y, control, shift);
    pointer_.x = p.x;
    pointer_.y = p.y;
    FollowPointer(p.x, p.y);
  } else {
    pointer_.x = Snap(pointer_.last.x);
    pointer_.y = Snap(pointer_.last.y);
  }
  // The cross hair ends exactly under the pointer, replacing the shifted position. The grid is
  // drawn after the origin is applied; its erasing above used the old origin.
  if (crossHairMode_ && crossHairShown_) {
    crossHair_ = pointer_.last;
    ApplyCrossHairOrigin();
  }
  if (draggedGuideShown_) draggedGuide_ = pointer_.last;
  if (crossHairMode_) DrawGrid();
  if (crossHairShown_) DrawCrossHair();
  if (draggedGuideShown_) DrawDraggedGuide(true);
  if (mark_.shown) DrawToolOverlay();
  if (mark_.shown && mark_.rubberBand) UpdateMeasurement();
}

void CRoamBase::TrackZoomRectangle(int32_t x, int32_t y) {
  // The rectangle runs from pointer_.anchor to pointer_.last, so the old one has to be erased
  // before last changes. The first call finds shown false and has nothing to erase.
  if (mark_.shown) DrawZoomRubberBand();
  pointer_.last = {x, y};
  pointer_.x = Snap(x);
  pointer_.y = Snap(y);
  mark_.shown = true;
  DrawZoomRubberBand();
}

void CRoamBase::MoveMarkHandle(int32_t x, int32_t y) {
  DrawToolOverlay();
  // Handle 1 shifts both ends by the pointer's step, which keeps the mark's size. The edge handles
  // go through FollowPointer with the snapped position instead.
  if (handle_ == 1) {
    const double dx = double(x) - pointer_.last.x, dy = double(y) - pointer_.last.y;
    mark_.startX += dx;
    mark_.endX += dx;
    mark_.startY += dy;
    mark_.endY += dy;
  } else {
    FollowPointer(Snap(x), Snap(y));
  }
  pointer_.last = {x, y};
  pointer_.x = Snap(x);
  pointer_.y = Snap(y);
  DrawToolOverlay();
  UpdateMeasurement();
}

void CRoamBase::TrackMarkingTool(int32_t x, int32_t y, bool control, bool shift) {
  pointer_.last = {x, y};
  const PointD p = ConstrainPoint(x, y, control, shift);
  const bool changed = p.x != pointer_.x || p.y != pointer_.y;
  pointer_.x = p.x;
  pointer_.y = p.y;
  // released_ serves a single movement: the first one after a release is let through even if the
  // point is unchanged, so that a hover aperture can appear again.
  const bool released = released_;
  released_ = false;
  // Nothing to do if the constrained point is the same, unless a band waits hidden after a zoom
  // tool, a release has just happened without a user's mark, or an analysis is running.
  if (!changed && !(mark_.rubberBand && !mark_.shown) && !(released && !mark_.user) &&
      !analysisRunning_)
    return;
  if (mark_.rubberBand) {
    if (mark_.shown) DrawToolOverlay();
    mark_.endX = p.x;
    mark_.endY = p.y;
    mark_.shown = mark_.user = true;
    DrawToolOverlay();
    UpdateMeasurement();
  } else if ((selectedTool_ == RoamToolCode::kColor || selectedTool_ == RoamToolCode::kDensity) &&
             apertureTracking_ && !control) {
    TrackAperture();
  }
}

void CRoamBase::TrackAperture() {
  // Floor keeps a fractional point in the pixel that contains it: 12.7 samples pixel 12.
  const int32_t px = static_cast<int32_t>(std::floor(pointer_.x));
  const int32_t py = static_cast<int32_t>(std::floor(pointer_.y));
  TileRect r;
  if (roam_->GetSampleRect(px, py, r) && !FindGuideAt(px, py)) {
    if (mark_.shown) DrawToolOverlay();
    mark_.startX = r.left;
    mark_.startY = r.top;
    mark_.endX = r.right;
    mark_.endY = r.bottom;
    // Finished but not the user's: the aperture gets marching ants, yet GrabMarkHandle refuses it
    // and DropUnfinishedMark removes it.
    mark_.finished = true;
    StartAnts();
    mark_.shown = true;
    mark_.user = false;
    DrawToolOverlay();
  } else {
    EraseAndDropMark();
  }
  // The reading is taken even where no aperture is drawn, over a guide for instance; a failed
  // measurement clears the readout.
  if (!tools_) return;
  if (selectedTool_ == RoamToolCode::kColor) {
    ColorReading c;
    if (roam_->MeasureColorAtPoint(px, py, c))
      tools_->ShowColorResult(c, false);
    else
      ClearReadoutOfLostPage();
  } else {
    DensityReadings d{};
    if (roam_->MeasureDensityAtPoint(px, py, d))
      tools_->ShowDensityResult(d, false);
    else
      ClearReadoutOfLostPage();
  }
}

// ---- Release ----

void CRoamBase::MouseUp(int32_t x, int32_t y, bool control, bool shift, int32_t clicks) {
  if (!roam_ || !IsVisible() || !IsActive() || !buttonDown_) return;
  buttonDown_ = false;
  released_ = true;
  const RoamToolCode tool = selectedTool_;
  // The order of these tests decides what a click means: a cross hair or guide in hand first, then
  // an open rubber band, a finished mark's handle, a guide, a selection rectangle, and at last
  // zooming or a new mark.
  if (ReleaseReference()) {
    magnifierRefresh_ = true;
    return;
  }
  if (mark_.rubberBand && IsMarkingTool(tool)) {
    FinishMark(control, shift);
    return;
  }
  if (GrabMarkHandle(x, y, control, shift)) return;
  if (PickGuide(x, y) || ClickSelection(x, y, control, shift)) {
    activeTool_ = selectedTool_;
    return;
  }
  bool click = clicks == 1 || clicks == 2;
  // With a tool that does not zoom, a double click starts free roaming, where the page follows the
  // pointer with the button up; the next single click ends it. For a zoom tool the second click
  // simply zooms again.
  if (clicks == 2 && !IsZoomTool(tool)) {
    freeRoam_ = true;
    click = false;
  }
  if (click) {
    freeRoam_ = false;
    if (IsZoomTool(tool)) {
      zoomPointPending_ = true;
      // The Zoom Area Tool without a dragged rectangle acts as a plain zoom click.
      if (tool == RoamToolCode::kZoomArea && dragging_ && mark_.shown)
        ZoomToArea();
      else
        ClickZoom(control);
    }
  }
  if (IsMarkingTool(tool)) StartMark();
  magnifierRefresh_ = true;
  activeTool_ = selectedTool_;
}

void CRoamBase::FinishMark(bool control, bool shift) {
  if (mark_.shown) DrawToolOverlay();
  bool endMoved = false;
  // A new mark or a grabbed corner ends at the press. An edge or a moved mark keeps the
  // coordinates it was tracked to, because its end is not the pointer's position.
  if (handle_ == 0) {
    const PointD end = ConstrainPoint(pointer_.anchor.x, pointer_.anchor.y, control, shift);
    endMoved = end.x != mark_.endX || end.y != mark_.endY;
    mark_.endX = end.x;
    mark_.endY = end.y;
  }
  mark_.rubberBand = false;
  // Read before DropMark gives up the mark; both the selection list and the bar code reader need
  // it afterwards.
  const ImageRect r = GetMarkRect();
  if (mark_.shown) {
    handle_ = 0;
    if (selectedTool_ == RoamToolCode::kSelection) {
      DropMark();
      // With the list full the drawn rectangle is discarded. Otherwise it is appended and becomes
      // current: with two stored, it takes index 2 and count becomes 3.
      if (selection_.count + 1 <= kMaxSelectionRects) {
        selection_.rects[selection_.count] = {double(r.left), double(r.top), double(r.right),
                                              double(r.bottom)};
        selection_.current = selection_.count++;
        StoreViewSelection();
        DrawSelectionRects(GetRevealedRect());
      }
      NotifySelectionChanged();
      Refresh();
    } else {
      mark_.finished = true;
      StartAnts();
      DrawToolOverlay();
      // The mark ends at the press, not where the pointer was let go after
      // a drag: the readout follows the mark it shows.
      if (endMoved) UpdateMeasurement();
    }
  }
  activeTool_ = selectedTool_;
  magnifierRefresh_ = true;
  if (selectedTool_ == RoamToolCode::kBarcode && tools_ &&
      roam_->ReadBarcodeRegion(r.left, r.top, r.right, r.bottom, tools_->GetBarCodeReader(), false))
    tools_->ShowBarCodeResult(false);
  if (selectedTool_ == RoamToolCode::kSelection) RefreshThumbnails();
}

bool CRoamBase::GrabMarkHandle(int32_t x, int32_t y, bool control, bool shift) {
  if (!mark_.finished || !mark_.user || mark_.rubberBand || !IsMarkingTool(selectedTool_))
    return false;
  const std::optional<HandleHit> hit = HitMarkHandle(x, y);
  if (!hit) return false;
  // Erased with the old coordinates and pattern, before the sorting and BeginHandleEdit change
  // them. A mark from (30, 40) to (10, 20) is sorted to start at (10, 20) and end at (30, 40).
  DrawToolOverlay();
  SetMarchingAnts(false, false);
  // The edges are the sorted rectangle's: the start becomes its top left.
  if (RectangleTool()) {
    const double l = std::min(mark_.startX, mark_.endX), r = std::max(mark_.startX, mark_.endX);
    const double t = std::min(mark_.startY, mark_.endY), b = std::max(mark_.startY, mark_.endY);
    mark_.startX = l;
    mark_.startY = t;
    mark_.endX = r;
    mark_.endY = b;
  }
  BeginHandleEdit(*hit, control, shift);
  DrawToolOverlay();
  activeTool_ = selectedTool_;
  pointer_.last = {x, y};
  magnifierRefresh_ = true;
  return true;
}

void CRoamBase::BeginHandleEdit(const HandleHit& hit, bool control, bool shift) {
  // An edit turns the mark back into a rubber band, so the next release goes to FinishMark as for
  // a new one. Kind 0 is a corner, 1 the whole mark, 2 to 5 the edges.
  mark_.finished = false;
  mark_.rubberBand = true;
  handle_ = hit.kind;
  if (handle_ != 0) return;
  // A corner: the opposite one stays, this one follows the pointer.
  mark_.startX = hit.fixedX;
  mark_.startY = hit.fixedY;
  const PointD end = ConstrainPoint(pointer_.anchor.x, pointer_.anchor.y, control, shift);
  mark_.endX = end.x;
  mark_.endY = end.y;
}

bool CRoamBase::PickGuide(int32_t x, int32_t y) {
  if (activeTool_ == RoamToolCode::kRoaming || activeTool_ == RoamToolCode::kZoomArea) return false;
  const std::optional<GuideHit> hit = FindGuideAt(x, y);
  if (!hit) return false;
  DropUnfinishedMark();
  GuideList& list = hit->vertical ? verticalGuides_ : horizontalGuides_;
  const int32_t i = hit->index;
  const int32_t v = GuidePixel(list.positions[i]);
  // Its line is erased unless a neighbour draws the same one.
  const bool shared = (i > 0 && GuidePixel(list.positions[i - 1]) == v) ||
                      (i + 1 < list.count && GuidePixel(list.positions[i + 1]) == v);
  if (!shared) {
    FocusDrawing(true);
    SetPenXor();
    SetColorBlack();
    SetPenPattern(false);
    DrawGuide(hit->vertical, v, PageClippedRevealed());
    FocusDrawing(false);
  }
  // The guide leaves the list while it is in hand. The next release stores it again through
  // PlaceDraggedGuide; ending the mode without placing it, as DeleteKey does, is how a guide gets
  // deleted.
  std::copy(list.positions + i + 1, list.positions + list.count, list.positions + i);
  --list.count;
  // Picked up on the side it was clicked on.
  const bool doubled = roam_->GetAspectMode() != 1;
  const int32_t sideLength = hit->vertical ? side_.width : side_.height;
  const int32_t at = hit->vertical ? x : y;
  // The reverse of the folding in FindGuideAt: with a side of 300, a guide at 50 clicked at 350 is
  // picked up at 350.
  const int32_t p = doubled && sideLength > 0 && at >= sideLength ? v + sideLength : v;
  guideMode_ = true;
  ShowDraggedGuide(hit->vertical, p);
  DrawDraggedGuide(true);
  pointer_.last = {x, y};
  magnifierRefresh_ = true;
  return true;
}

bool CRoamBase::ClickSelection(int32_t x, int32_t y, bool control, bool shift) {
  if (selectedTool_ != RoamToolCode::kSelection) return false;
  const int32_t count = std::clamp(selection_.count, 0, SelectionRectList::kCapacity);
  const bool hasCurrent = selection_.current >= 0 && selection_.current < count;
  bool handled = false;
  // Handles of all rectangles come before their insides, so an edge stays within reach where
  // another rectangle covers it. Among several hits the lowest index wins.
  for (int32_t i = 0; i < count && !handled; ++i) {
    const auto& s = selection_.rects[i];
    const Mark asMark{.shown = true,
                      .finished = true,
                      .user = true,
                      .startX = s.left,
                      .startY = s.top,
                      .endX = s.right,
                      .endY = s.bottom};
    const std::optional<HandleHit> hit = HitHandleOf(asMark, RoamToolCode::kSelection, x, y);
    if (!hit) continue;
    // The rectangle leaves the list and is edited as the mark.
    selection_.current = -1;
    // FinishMark appends the edited rectangle at the end, so numbers can change: the first of
    // three leaves two behind and returns as number 3.
    std::copy(selection_.rects + i + 1, selection_.rects + count, selection_.rects + i);
    --selection_.count;
    StoreViewSelection();
    mark_ = asMark;
    BeginHandleEdit(*hit, control, shift);
    handled = true;
  }
  if (!handled) {
    for (int32_t i = 0; i < count && !handled; ++i)
      if (i != selection_.current && NearRect(selection_.rects[i], x, y)) {
        selection_.current = i;
        handled = true;
      }
  }
  // A click that hits no handle and no other rectangle takes the current one's selection away.
  // Without a current one the result is false, and MouseUp starts a new rectangle.
  if (!handled && hasCurrent) {
    selection_.current = -1;
    handled = true;
  }
  if (!handled) return false;
  NotifySelectionChanged();
  Refresh();
  magnifierRefresh_ = true;
  RefreshThumbnails();
  return true;
}

void CRoamBase::WheelZoom(int32_t x, int32_t y, bool in) {
  if (!roam_ || !IsVisible() || !IsActive() || buttonDown_) return;
  pointer_.press = {x, y};
  zoomPointPending_ = true;
  if (!in) {
    if (!AtCoarsestLevel()) RequestZoomOut();
  } else if (ZoomLevel() > 0) {
    RequestZoomIn();
  }
}

void CRoamBase::ClickZoom(bool control) {
  const RoamToolCode tool = selectedTool_;
  // Control reverses the tool: kZoomOut with Control gives true != true, which zooms in; kZoomIn
  // with Control gives false != true, which zooms out.
  const bool out = (tool == RoamToolCode::kZoomOut) != control;
  if (out) {
    if (!AtCoarsestLevel()) RequestZoomOut();
  } else if (ZoomLevel() > 0) {
    RequestZoomIn();
  }
}

void CRoamBase::ZoomToArea() {
  DrawZoomRubberBand();
  mark_.shown = false;
  double w = std::abs(double(pointer_.last.x) - pointer_.anchor.x);
  double h = std::abs(double(pointer_.last.y) - pointer_.anchor.y);
  const ViewSize frame = GetFrameSize();
  const int32_t current = ZoomLevel(), count = roam_->GetZoomLevelCount();
  int32_t level = current;
  auto ratio = [&](int32_t to, int32_t from) {
    const double a = roam_->GetZoomPercent(to), b = roam_->GetZoomPercent(from);
    // An unusable percentage gives 0, which ends either loop below instead of dividing by zero.
    return a > 0 && b > 0 ? a / b : 0.0;
  };
  // First coarser until the rectangle fits the frame, then finer as long as it still fits. With a
  // frame of 800 x 600 and a rectangle of 300 x 100, going from 25 to 50 percent makes it 600 x
  // 200; 100 percent would need 1200 and is refused.
  while ((w > frame.width || h > frame.height) && level + 1 < count) {
    const double f = ratio(level + 1, level);
    if (!(f > 0)) break;
    w *= f;
    h *= f;
    ++level;
  }
  while (level - 1 >= 0) {
    const double f = ratio(level - 1, level);
    if (!(f > 0) || w * f > frame.width || h * f > frame.height) break;
    w *= f;
    h *= f;
    --level;
  }
  const ImagePoint centre{ClampTool32((int64_t{pointer_.anchor.x} + pointer_.last.x) / 2),
                          ClampTool32((int64_t{pointer_.anchor.y} + pointer_.last.y) / 2)};
  // No level change means no zoom request, so the rectangle is centred by scrolling: centre 1000
  // in a frame 800 wide scrolls to 600. Otherwise the centre is handed on as if it had been
  // clicked.
  if (level == current) {
    ScrollImageTo(ClampTool32(int64_t{centre.x} - frame.width / 2),
                  ClampTool32(int64_t{centre.y} - frame.height / 2), true);
  } else {
    pointer_.press = centre;
    RequestZoomLevel(level);
  }
}

void CRoamBase::StartMark() {
  EraseAndDropMark();
  ResetToolReadout(1);
  mark_.rubberBand = true;
  // Both ends start at the press, not at the release, and without the modifiers; TrackMarkingTool
  // then moves the end alone.
  const PointD p = ConstrainPoint(pointer_.anchor.x, pointer_.anchor.y, false, false);
  mark_.startX = mark_.endX = p.x;
  mark_.startY = mark_.endY = p.y;
  mark_.shown = mark_.user = true;
  pointer_.x = p.x;
  pointer_.y = p.y;
  DrawToolOverlay();
  UpdateMeasurement();
}

// ---- Leaving, keys ----

void CRoamBase::MouseLeft(bool leftPane) {
  // DropGuideFromRuler reads this flag to undo a guide let go off the page.
  pointer_.inside = false;
  magnifierRefresh_ = true;
  for (CRulerBase* ruler : rulers_)
    if (ruler) ruler->HideCursorTick();
  if (position_) position_->Clear();
  // The calls from MouseDown and MouseMoved pass true and leave the mark standing; false takes it
  // off and resets the readout.
  if (!leftPane && mark_.shown) {
    EraseAndDropMark();
    ResetToolReadout(0);
  }
  if (magnifier_ && magnifier_->IsVisible()) magnifier_->Clear();
}

void CRoamBase::DeleteKey() {
  if (!roam_) return;
  // What is in hand goes first: a dragged guide, then the cross hair with the origins saved on
  // entry, and then the current selection rectangle.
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
    RefreshThumbnails();
    magnifierRefresh_ = true;
  }
}

void CRoamBase::RefreshThumbnails() {
  for (CNavgBase* overview : overviews_)
    if (overview) overview->RefreshThumbnail();
}

// ---- Idle time ----

void CRoamBase::SpendTime() {
  if (activeTool_ == RoamToolCode::kScreenAuto && analysisRunning_) UpdateMeasurement();
}

void CRoamBase::StepMarchingAnts() {
  // The first draw erases with the pattern still on the screen; rotating before it would leave
  // stray pixels.
  DrawToolOverlay();
  RotateAntsPattern();
  DrawToolOverlay();
}

// ---- Cursor ----

int32_t CRoamBase::ZoomLevel() const {
  return roam_ ? roam_->GetCurrentLevel() : 0;
}

// Without a page this is true while ZoomLevel is 0, so neither direction of zoom is requested.
bool CRoamBase::AtCoarsestLevel() const {
  return !roam_ || ZoomLevel() + 1 >= roam_->GetZoomLevelCount();
}

void CRoamBase::AdjustCursor(int32_t x, int32_t y, bool control, bool /*shift*/) {
  SetCursorKind(CursorFor(x, y, control));
}

RoamCursorKind CRoamBase::CursorFor(int32_t x, int32_t y, bool control) {
  using K = RoamCursorKind;
  const ViewSize image = GetImageSize();
  if (!roam_ || x < 0 || y < 0 || x >= image.width || y >= image.height) return K::kArrow;
  // Roaming skips the cross hair, guide and selection cursors, since a release would not act on
  // them then. A user's mark is still considered.
  const bool roaming = activeTool_ == RoamToolCode::kRoaming;
  const RoamToolCode tool = selectedTool_;
  if (!roaming && crossHairMode_ && crossHairShown_) return K::kCross;
  if (!roaming && guideMode_ && draggedGuideShown_)
    return draggedGuideVertical_ ? K::kVerticalGuide : K::kHorizontalGuide;
  // The handle numbers are those of BeginHandleEdit: 2 and 3 are dragged sideways, 4 and 5 up and
  // down.
  if (IsMarkingTool(tool) && mark_.user) {
    if (handle_ == 1) return K::kMove;
    if (handle_ == 2 || handle_ == 3) return K::kVerticalGuide;
    if (handle_ == 4 || handle_ == 5) return K::kHorizontalGuide;
    if (mark_.rubberBand)
      return tool == RoamToolCode::kScreenAuto && analysisRunning_ ? K::kBusy : K::kCross;
    if (mark_.finished && IsOverMarkHandle(x, y)) return K::kPick;
  }
  if (!roaming) {
    if (FindGuideAt(x, y)) return K::kPick;
    if (tool == RoamToolCode::kSelection) {
      // A current rectangle is deselected by any click.
      if (HasCurrentSelection()) return K::kPick;
      const int32_t count = std::clamp(selection_.count, 0, SelectionRectList::kCapacity);
      for (int32_t i = 0; i < count; ++i) {
        const auto& s = selection_.rects[i];
        const Mark asMark{.startX = s.left, .startY = s.top, .endX = s.right, .endY = s.bottom};
        if (NearRect(s, x, y) || HitHandleOf(asMark, tool, x, y)) return K::kPick;
      }
    }
  }
  const bool coarsest = AtCoarsestLevel(), finest = ZoomLevel() == 0;
  switch (activeTool_) {
    case RoamToolCode::kZoomOut:
      if (control) return finest ? K::kZoomLimit : K::kZoomIn;
      return coarsest ? K::kZoomLimit : K::kZoomOut;
    case RoamToolCode::kZoomArea:
      if (buttonDown_ && mark_.shown) return K::kZoomArea;
      [[fallthrough]];
    // Shared by both tools through the fallthrough; Control exchanges the directions as in
    // ClickZoom, and the limit shown is that of the direction a click would take.
    case RoamToolCode::kZoomIn:
      if (control) return coarsest ? K::kZoomLimit : K::kZoomOut;
      if (finest) return K::kZoomLimit;
      return tool == RoamToolCode::kZoomArea ? K::kZoomArea : K::kZoomIn;
    case RoamToolCode::kScreenAuto:
      if (analysisRunning_) return K::kBusy;
      break;
    default:
      break;
  }
  if (IsMarkingTool(activeTool_)) {
    // This relies on the order of RoamToolCode: tools from kColor on may show an aperture, and
    // they get a plain cross when it is not tracked or when Control is held over the user's mark.
    if (activeTool_ >= RoamToolCode::kColor) {
      const ImageRect r = GetMarkRect();
      const bool overUserMark =
          mark_.shown && mark_.user && r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
      if (!apertureTracking_ || (control && overUserMark)) return K::kCross;
    }
    // The tool's number is used directly as the cursor's, so both enumerations must keep equal
    // values for the marking tools.
    return static_cast<K>(activeTool_);
  }
  return buttonDown_ || freeRoam_ ? K::kClosedHand : K::kOpenHand;
}
