// CRoamBase's references on the page: guides pulled out of the rulers, the
// rulers' origin placed with a cross hair, and the selection rectangles with
// the selection sets the core keeps of them.
//
// Selection sets are stored in orientation 0. Saving maps the shown
// rectangles with the table row of o XOR ((o AND 2) x 2), which for the
// quarter turns with a mirror (3 and 7) is the other one of the two, the way
// the page itself is shown; loading is the exact inverse, so those two codes
// load with the row saving uses and a set comes back where it was drawn.
#include <algorithm>
#include <cmath>

#include "views/RoamBase.h"

namespace {

int32_t SaveCode(int32_t o) {
  // Bit 2 is set for the quarter turns. There bit 4 is flipped, so 2 and 6 trade rows, as do 3 and
  // 7; codes 0, 1, 4 and 5 keep theirs.
  return o ^ ((o & 2) * 2);
}

// Rows 2 and 6 undo each other, so loading takes them as they are and saving exchanges them. Rows
// 3 and 7 each undo themselves, so loading and saving must agree on one row.
int32_t LoadCode(int32_t o) {
  return o == 3 ? 7 : o == 7 ? 3 : o;
}

int32_t ClampedCount(const SelectionRectList& list) {
  return std::clamp(list.count, 0, SelectionRectList::kCapacity);
}

}  // namespace

// ---- Rulers' feedback ----

void CRoamBase::SaveRulerOrigins() {
  for (int i = 0; i < 2; ++i) savedRulerOrigins_[i] = rulers_[i] ? rulers_[i]->GetOrigin() : 0;
}

void CRoamBase::RestoreRulerOrigins() {
  for (int i = 0; i < 2; ++i)
    if (rulers_[i]) rulers_[i]->SetOrigin(savedRulerOrigins_[i]);
}

void CRoamBase::ClearRulerFeedback() {
  for (CRulerBase* ruler : rulers_)
    if (ruler) ruler->ClearFeedback();
  if (corner_) corner_->ClearPressed();
}

// A mark survives when it is both finished and the user's own; a rubber band or a hover aperture
// goes. Drawing a shown overlay again erases it, which needs the mark's coordinates and so comes
// before the drop.
void CRoamBase::DropUnfinishedMark() {
  if (mark_.finished && mark_.user) return;
  if (mark_.shown) DrawToolOverlay();
  DropMark();
}

// ---- Guides ----

void CRoamBase::StartGuideFromRuler(bool vertical) {
  if (!roam_) return;
  if (crossHairMode_) {
    // EndCrossHairMode leaves the origins where the cross hair last put them, so giving up the
    // placement needs the restore too.
    EndCrossHairMode();
    RestoreRulerOrigins();
  }
  if (!draggedGuideShown_) {
    DropUnfinishedMark();
    guideMode_ = true;
    const ImagePoint scroll = GetScrollPosition();
    ShowDraggedGuide(vertical, vertical ? scroll.x : scroll.y);
    DrawDraggedGuide(true);
  } else if (draggedGuideVertical_ != vertical) {
    // The direction changed in mid drag: the old line is erased while draggedGuideVertical_ still
    // describes it. A vertical guide belongs to rulers_[1], a horizontal one to rulers_[0].
    DrawDraggedGuide(true);
    if (CRulerBase* old = rulers_[draggedGuideVertical_ ? 1 : 0]) old->ClearFeedback();
    const ImagePoint scroll = GetScrollPosition();
    ShowDraggedGuide(vertical, vertical ? scroll.x : scroll.y);
    DrawDraggedGuide(true);
  }
  magnifierRefresh_ = true;
}

void CRoamBase::DropGuideFromRuler() {
  if (!guideMode_) return;
  // Off the page there is nowhere to put it: the drag is undone.
  if (pointer_.inside) PlaceDraggedGuide();
  // If the guide was placed, InsertGuide has already erased the dragged line and cleared
  // draggedGuideShown_, so it is not drawn a second time here.
  EndGuideMode();
  magnifierRefresh_ = true;
}

std::optional<CRoamBase::GuideHit> CRoamBase::FindGuideAt(int32_t x, int32_t y) const {
  double px = x, py = y;
  // Outside aspect mode 1 a point past a side's length is folded back, so one stored position is
  // found on both halves: with a side 300 wide, x = 350 is tested as 50.
  if (!roam_ || roam_->GetAspectMode() != 1) {
    if (side_.width > 0 && px >= side_.width) px -= side_.width;
    if (side_.height > 0 && py >= side_.height) py -= side_.height;
  }
  for (int32_t i = 0; i < std::min(verticalGuides_.count, GuideList::kCapacity); ++i) {
    const double pos = verticalGuides_.positions[i];
    // Open at both ends: a guide at 50 is hit at 49, 50 and 51. Vertical guides are tried first
    // and win where two cross.
    if (pos - 2 < px && px < pos + 2) return GuideHit{true, i};
  }
  for (int32_t i = 0; i < std::min(horizontalGuides_.count, GuideList::kCapacity); ++i) {
    const double pos = horizontalGuides_.positions[i];
    if (pos - 2 < py && py < pos + 2) return GuideHit{false, i};
  }
  return std::nullopt;
}

bool CRoamBase::InsertGuide(double position, bool vertical) {
  if (draggedGuideShown_) {
    DrawDraggedGuide(true);
    draggedGuideShown_ = false;
  }
  GuideList& list = vertical ? verticalGuides_ : horizontalGuides_;
  if (!AddGuide(vertical, position)) return false;
  int32_t at = list.count - 1;
  while (at > 0 && list.positions[at] != position) --at;
  const int32_t v = GuidePixel(position);
  // Guide lines are XORed, so a second line on the same pixel would wipe out the first. Checking
  // just the two neighbours relies on the list keeping equal pixels side by side.
  const bool shared = (at > 0 && GuidePixel(list.positions[at - 1]) == v) ||
                      (at + 1 < list.count && GuidePixel(list.positions[at + 1]) == v);
  if (!shared) {
    FocusDrawing(true);
    SetPenXor();
    SetColorBlack();
    SetPenPattern(false);
    DrawGuide(vertical, v, PageClippedRevealed());
    FocusDrawing(false);
  }
  magnifierRefresh_ = true;
  return true;
}

void CRoamBase::EndGuideMode() {
  if (draggedGuideShown_) {
    DrawDraggedGuide(true);
    draggedGuideShown_ = false;
  }
  guideMode_ = false;
  ClearRulerFeedback();
}

// ---- Ruler origin ----

void CRoamBase::EnterCrossHairMode() {
  if (!roam_) return;
  // The origins are saved on the first entry alone; saving again after the cross hair has moved
  // them would lose the values RestoreRulerOrigins brings back. A repeated call takes a shown
  // cross hair off instead.
  if (!crossHairMode_) {
    SaveRulerOrigins();
    DropUnfinishedMark();
    crossHairMode_ = true;
    // The grid is drawn in XOR from now on.
    if (gridMode_ == GridMode::kLines) Draw(GetRevealedRect());
    return;
  }
  if (crossHairShown_) {
    DrawCrossHair();
    crossHairShown_ = false;
  }
  if (corner_) corner_->ClearPressed();
}

void CRoamBase::StartCrossHair() {
  if (!roam_) return;
  DropUnfinishedMark();
  if (guideMode_) EndGuideMode();
  EnterCrossHairMode();
  if (!crossHairShown_) {
    const ImagePoint scroll = GetScrollPosition();
    ShowCrossHair(scroll.x, scroll.y);
    DrawCrossHair();
  }
  magnifierRefresh_ = true;
}

void CRoamBase::EndCrossHairMode() {
  if (crossHairShown_) {
    DrawCrossHair();
    crossHairShown_ = false;
  }
  // The first DrawGrid runs while the mode still selects XOR and so erases the grid; the second
  // draws it the normal way.
  if (crossHairMode_ && gridMode_ == GridMode::kLines) {
    DrawGrid();
    crossHairMode_ = false;
    DrawGrid();
  } else {
    crossHairMode_ = false;
  }
  ClearRulerFeedback();
}

// MouseMoved shows pixel + 1 + origin, so a cross hair at x = 99 gives origin -100 and the pointer
// there reads 0. With the view selection on, the rectangle's rounded corner is added: a left of 40
// makes it -60.
void CRoamBase::ApplyCrossHairOrigin() {
  double x = -(double(crossHair_.x) + 1), y = -(double(crossHair_.y) + 1);
  double l, t, r, b;
  if (roam_ && roam_->IsViewSelectionOn() && GetCurrentSelectionRect(l, t, r, b)) {
    x += std::round(l);
    y += std::round(t);
  }
  if (rulers_[0]) rulers_[0]->SetOrigin(x);
  if (rulers_[1]) rulers_[1]->SetOrigin(y);
}

void CRoamBase::ResetRulerOrigin() {
  if (!roam_) return;
  crossHairShown_ = false;
  crossHair_ = {-1, -1};
  ApplyCrossHairOrigin();
  Refresh();
}

// ---- The pane's own clicks on references ----

bool CRoamBase::MoveReference(int32_t x, int32_t y) {
  const bool moved = x != pointer_.last.x || y != pointer_.last.y;
  if (crossHairMode_ && crossHairShown_) {
    if (moved) {
      // Cross hair and grid are erased with the old position and origin before either changes;
      // otherwise old lines would stay behind.
      DrawCrossHair();
      DrawGrid();
      crossHair_ = {x, y};
      ApplyCrossHairOrigin();
      DrawCrossHair();
      DrawGrid();
    }
  } else if (guideMode_ && draggedGuideShown_) {
    if (moved) {
      DrawDraggedGuide(true);
      ShowDraggedGuide(draggedGuideVertical_, draggedGuideVertical_ ? x : y);
      DrawDraggedGuide(true);
    }
  } else {
    return false;
  }
  pointer_.last = {x, y};
  pointer_.x = Snap(x);
  pointer_.y = Snap(y);
  return true;
}

bool CRoamBase::ReleaseReference() {
  if (activeTool_ == RoamToolCode::kRoaming) return false;
  if (crossHairMode_) {
    // MoveReference applies the origin on movement; a click without any is applied here. Ending
    // the mode leaves crossHair_ as it was.
    EndCrossHairMode();
    ApplyCrossHairOrigin();
    return true;
  }
  if (guideMode_) {
    PlaceDraggedGuide();
    EndGuideMode();
    return true;
  }
  return false;
}

void CRoamBase::PlaceDraggedGuide() {
  if (!draggedGuideShown_) return;
  // Stored within its side.
  const bool vertical = draggedGuideVertical_;
  int32_t p = vertical ? draggedGuide_.x : draggedGuide_.y;
  const int32_t sideLength = vertical ? side_.width : side_.height;
  const ViewSize image = GetImageSize();
  const int32_t imageLength = vertical ? image.width : image.height;
  if (imageLength > sideLength && sideLength > 0 && p >= sideLength) p -= sideLength;
  InsertGuide(p, vertical);
}

// ---- Selection rectangles ----

bool CRoamBase::HasCurrentSelection() const {
  return roam_ && selection_.current >= 0 && selection_.current < ClampedCount(selection_);
}

int32_t CRoamBase::GetCurrentSelectionNumber() const {
  return selection_.current >= 0 && selection_.current < ClampedCount(selection_)
             ? selection_.current + 1
             : 0;
}

// Without a current rectangle the first one stands in. False means the list is empty and the
// outputs are untouched.
bool CRoamBase::GetCurrentSelectionRect(double& left, double& top, double& right,
                                        double& bottom) const {
  const int32_t count = ClampedCount(selection_);
  if (count == 0) return false;
  const int32_t i = selection_.current >= 0 && selection_.current < count ? selection_.current : 0;
  const auto& r = selection_.rects[i];
  left = r.left;
  top = r.top;
  right = r.right;
  bottom = r.bottom;
  return true;
}

// Selecting the current number again deselects it, so false covers a refusal as well as a
// deselection.
bool CRoamBase::SelectSelection(int32_t n) {
  if ((crossHairMode_ || guideMode_) && activeTool_ != RoamToolCode::kRoaming) return false;
  if (mark_.rubberBand && IsMarkingTool(selectedTool_)) return false;
  if (n < 1 || n > ClampedCount(selection_)) return false;
  const bool select = selection_.current != n - 1;
  selection_.current = select ? n - 1 : -1;
  NotifySelectionChanged();
  Refresh();
  UpdateMagnifier(true);
  for (CNavgBase* overview : overviews_)
    if (overview) overview->RefreshThumbnail();
  return select;
}

// ---- Selection sets ----

void CRoamBase::TransformSelectionList(int32_t o, SelectionRectList& list, bool saving) {
  if (!roam_) return;
  const ViewSize page = roam_->GetPageSize({.magnify = true, .aspect = false, .selection = false});
  double w = page.width, h = page.height;
  // The sides are the destination's, and saving a quarter turn goes back to the unturned page. On
  // a shown page of 100 x 200 in orientation 2, (10, 20, 30, 40) loads by row 2 as (59, 10, 79,
  // 30); saving takes row 6 with w = 200, h = 100 and returns (10, 20, 30, 40).
  if (saving && (o & 2)) std::swap(w, h);
  for (int32_t i = 0; i < ClampedCount(list); ++i) {
    auto& s = list.rects[i];
    const double l = s.left, t = s.top, r = s.right, b = s.bottom;
    switch (o) {
      case 1:
        s = {w - 1 - r, t, w - 1 - l, b};
        break;
      case 2:
        s = {w - 1 - b, l, w - 1 - t, r};
        break;
      case 3:
        s = {t, l, b, r};
        break;
      case 4:
        s = {w - 1 - r, h - 1 - b, w - 1 - l, h - 1 - t};
        break;
      case 5:
        s = {l, h - 1 - b, r, h - 1 - t};
        break;
      case 6:
        s = {t, h - 1 - r, b, h - 1 - l};
        break;
      case 7:
        s = {w - 1 - b, h - 1 - r, w - 1 - t, h - 1 - l};
        break;
      default:
        break;
    }
  }
}

void CRoamBase::LoadSelectionSet(const SelectionRectList* list, double xResolution,
                                 double yResolution) {
  if (!list) {
    selection_.count = 0;
    selection_.current = -1;
    return;
  }
  selection_ = *list;
  selection_.count = ClampedCount(*list);
  if (selection_.current < -1 || selection_.current >= selection_.count) selection_.current = -1;
  if (!roam_) return;
  // Scaled only between two real resolutions: a page without one keeps the
  // stored pixels.
  const ViewResolution now = roam_->GetResolution(true);
  if (xResolution != 0 && yResolution != 0 && now.x > 0 && now.y > 0) {
    // Scaling precedes the turn because the table subtracts from the page's size in present
    // pixels. Stored at 300 and loaded at 600, a left of 100 becomes 200.
    const double sx = now.x / xResolution, sy = now.y / yResolution;
    for (int32_t i = 0; i < selection_.count; ++i) {
      auto& s = selection_.rects[i];
      s = {s.left * sx, s.top * sy, s.right * sx, s.bottom * sy};
    }
  }
  const int32_t o = roam_->GetOrientation();
  if (o != 0) TransformSelectionList(LoadCode(o), selection_, false);
}

void CRoamBase::SaveSelectionSet(SelectionRectList& list, double& xResolution,
                                 double& yResolution) {
  // The copy is turned, while selection_ stays as shown. Nothing is scaled: the resolution saved
  // beside it lets LoadSelectionSet do that.
  list = selection_;
  list.count = ClampedCount(selection_);
  xResolution = selectionResolution_.x;
  yResolution = selectionResolution_.y;
  const int32_t o = roam_ ? roam_->GetOrientation() : 0;
  if (o != 0) TransformSelectionList(SaveCode(o), list, true);
}
