// CRoamBase after a change of zoom, orientation, duplex layout or crop
// origin: the point of the page the operator looks at stays in view and
// every stored position (pointer, press, anchor and last points, the mark,
// the guides, the selection rectangles) is carried into the new geometry.
// Also the magnifier's feed: the page pixels around the pointer.
//
// Image positions exceed 16 bits and their products 32 bits (a large plate
// at 2400 dpi magnified 5 times): positions stay int32, scalings are done in
// double and products in 64 bits.
#include <algorithm>
#include <cmath>

#include "views/RoamBase.h"

namespace {

// Turns a double into an int32 without the undefined behaviour of an out-of-range cast: 3e9
// becomes 2147483647. NaN is the one value unequal to itself and std::clamp would pass it through,
// so it is caught first and becomes 0.
int32_t ClampDouble32(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Division rounded down, where plain / rounds towards zero. For a = -7 and b = 3 the second branch
// gives -((7 + 2) / 3) = -3, and for a = -6 it gives -2. Negating in 64 bits keeps INT32_MIN from
// overflowing. b must be positive.
int32_t FloorDiv32(int32_t a, int32_t b) {
  return static_cast<int32_t>(a >= 0 ? a / b : -((-int64_t{a} + b - 1) / b));
}

// Mapping a guide as size - 1 - position reverses the order of the list, so the functions that do
// this sort afterwards. The count is clamped to the array's capacity before it is used as an end
// pointer.
void SortGuides(GuideList& list) {
  std::sort(list.positions, list.positions + std::clamp(list.count, 0, GuideList::kCapacity));
}

}  // namespace

// Prefers the engine's page size, because TransformPoints calls this before ResizeImageAndScroll,
// at a time when GetImageSize still gives the previous size.
void CRoamBase::SetRulerLengths() {
  const ViewSize image = roam_ ? EnginePageSize(true) : GetImageSize();
  if (rulers_[0]) rulers_[0]->SetLength(image.width);
  if (rulers_[1]) rulers_[1]->SetLength(image.height);
}

// Hands the resolution to the rulers, the position display and the tools, and records it in
// selectionResolution_. That field is the resolution the stored positions are held at, so call
// this only once the positions have been brought to r: ImageResized derives its next scale factors
// from it.
void CRoamBase::TellResolution(const ViewResolution& r) {
  if (rulers_[0]) rulers_[0]->SetResolution(r.x);
  if (rulers_[1]) rulers_[1]->SetResolution(r.y);
  if (position_) position_->SetResolution(r.x, r.y);
  if (tools_) tools_->SetResolution(r.x, r.y, Magnification());
  selectionResolution_ = r;
}

// Scales the stored positions by the ratio of the new resolution to the one they are held at. From
// 300 to 600 the ratio is 2, so a press at x = 10 moves to 20. With an unchanged resolution
// nothing is scaled, so a second call does no harm.
void CRoamBase::ImageResized() {
  const ViewSize image = GetImageSize();
  if (rulers_[0]) rulers_[0]->SetLength(image.width);
  if (rulers_[1]) rulers_[1]->SetLength(image.height);
  if (!roam_) return;
  const ViewResolution r = roam_->GetResolution(true);
  if (r.x == selectionResolution_.x && r.y == selectionResolution_.y) return;
  // A page without a resolution would scale every position by 0: the
  // positions and the resolution they are held at stay as they are.
  if (!(r.x > 0) || !(r.y > 0)) return;
  const ViewResolution old = selectionResolution_;
  // Without a valid earlier resolution there is no ratio to form. The positions then keep their
  // values and are taken to be at the new resolution from here on.
  if (old.x > 0 && old.y > 0) {
    const double rx = r.x / old.x, ry = r.y / old.y;
    for (ImagePoint* p : {&pointer_.press, &pointer_.anchor, &pointer_.last}) {
      p->x = ClampDouble32(std::trunc(p->x * rx));
      p->y = ClampDouble32(std::trunc(p->y * ry));
    }
    pointer_.x = Snap(pointer_.x * rx);
    pointer_.y = Snap(pointer_.y * ry);
    mark_.startX = Snap(mark_.startX * rx);
    mark_.startY = Snap(mark_.startY * ry);
    // The end of a rubber band whose pointer is outside the view is not scaled. UpdatePageGeometry
    // moves it by the change of scroll position instead, which keeps it at the same place in the
    // frame. TransformPoints makes the same exception.
    if (!(mark_.rubberBand && !pointer_.inside)) {
      mark_.endX = Snap(mark_.endX * rx);
      mark_.endY = Snap(mark_.endY * ry);
    }
    for (int32_t i = 0; i < verticalGuides_.count; ++i) verticalGuides_.positions[i] *= rx;
    for (int32_t i = 0; i < horizontalGuides_.count; ++i) horizontalGuides_.positions[i] *= ry;
    const int32_t count = std::clamp(selection_.count, 0, SelectionRectList::kCapacity);
    for (int32_t i = 0; i < count; ++i) {
      auto& s = selection_.rects[i];
      s.left *= rx;
      s.right *= rx;
      s.top *= ry;
      s.bottom *= ry;
    }
  }
  // This must come after the scaling, since it overwrites selectionResolution_, from which the
  // ratios were taken.
  TellResolution(r);
}

// ---- Geometry update ----

CRoamBase::SideMap CRoamBase::CurrentSideMap() {
  const int32_t aspect = roam_ ? roam_->GetAspectMode() : 1;
  return {.oldSide = previousSide_,
          .oldImage = GetImageSize(),
          .newSide = side_,
          .doubledX = aspect == 2,
          .doubledY = aspect == 3};
}

template <class Transform>
void CRoamBase::MapPoint(const SideMap& map, double& x, double& y, Transform t) {
  const bool secondX =
      map.oldImage.width > map.oldSide.width && map.oldSide.width > 0 && x >= map.oldSide.width;
  const bool secondY =
      map.oldImage.height > map.oldSide.height && map.oldSide.height > 0 && y >= map.oldSide.height;
  double lx = x - (secondX ? map.oldSide.width : 0);
  double ly = y - (secondY ? map.oldSide.height : 0);
  t(lx, ly);
  // Which side the point lay on is carried over separately from the direction of the doubling, so
  // sides that lay next to each other can end up one above the other.
  const bool second = secondX || secondY;
  x = lx + (second && map.doubledX ? map.newSide.width : 0);
  y = ly + (second && map.doubledY ? map.newSide.height : 0);
}

template <class Transform>
void CRoamBase::TransformPoints(const SideMap& map, Transform t) {
  SetRulerLengths();
  for (ImagePoint* p : {&pointer_.press, &pointer_.anchor, &pointer_.last}) {
    double x = p->x, y = p->y;
    MapPoint(map, x, y, t);
    p->x = ClampDouble32(x);
    p->y = ClampDouble32(y);
  }
  MapPoint(map, pointer_.x, pointer_.y, t);
  pointer_.x = Snap(pointer_.x);
  pointer_.y = Snap(pointer_.y);
  MapPoint(map, mark_.startX, mark_.startY, t);
  mark_.startX = Snap(mark_.startX);
  mark_.startY = Snap(mark_.startY);
  if (!(mark_.rubberBand && !pointer_.inside)) {
    MapPoint(map, mark_.endX, mark_.endY, t);
    mark_.endX = Snap(mark_.endX);
    mark_.endY = Snap(mark_.endY);
  }
  // Both ends may lie on different sides after the mapping, and such a mark no longer describes
  // one area of a page, so it is dropped. No erasing is needed here, as UpdatePageGeometry
  // refreshes the view afterwards. With no doubling both tests are false and the mark stays.
  if (mark_.shown) {
    auto secondSide = [&](double x, double y) {
      return (map.doubledX && x >= map.newSide.width) || (map.doubledY && y >= map.newSide.height);
    };
    if (secondSide(mark_.startX, mark_.startY) != secondSide(mark_.endX, mark_.endY)) {
      DropMark();
      ResetToolReadout(0);
    }
  }
}

// Records a changed resolution without touching the positions, which the caller has already
// carried over. If a quarter turn swaps 600 x 300 to 300 x 600, leaving the old pair in place
// would make the next ImageResized scale x by 0.5 and y by 2.
void CRoamBase::TakeResolutionUnscaled() {
  if (!roam_) return;
  const ViewResolution r = roam_->GetResolution(true);
  if (r.x != selectionResolution_.x || r.y != selectionResolution_.y) TellResolution(r);
}

// The size the selection rectangles are reflected in. It is asked for with magnification but
// without the aspect and selection options, unlike the guides, which are reflected in side_.
ViewSize CRoamBase::PageSizeAfterChange() const {
  if (!roam_) return {};
  return roam_->GetPageSize({.magnify = true, .aspect = false, .selection = false});
}

// A quarter turn to the right takes (x, y) to (h - 1 - y, x), h being the old side's height. With
// h = 100 the point (10, 20) lands on (79, 10).
void CRoamBase::RotateRightPoints(const SideMap& map) {
  const int32_t sh0 = map.oldSide.height;
  TransformPoints(map, [sh0](double& x, double& y) {
    // The new x is kept aside because y is overwritten before x is set.
    const double nx = sh0 - 1 - y;
    y = x;
    x = nx;
  });
  // Horizontal guides become vertical ones and the reverse. Both results are built in copies,
  // since each list is the source of the other and must be read before it is replaced. side_
  // already holds the new side here.
  GuideList vertical = verticalGuides_, horizontal = horizontalGuides_;
  vertical.count = horizontalGuides_.count;
  for (int32_t i = 0; i < vertical.count; ++i)
    vertical.positions[i] = side_.width - 1 - horizontalGuides_.positions[i];
  horizontal.count = verticalGuides_.count;
  for (int32_t i = 0; i < horizontal.count; ++i)
    horizontal.positions[i] = verticalGuides_.positions[i];
  vertical.vertical = true;
  horizontal.vertical = false;
  verticalGuides_ = vertical;
  horizontalGuides_ = horizontal;
  SortGuides(verticalGuides_);
  SortGuides(horizontalGuides_);
  const double p = PageSizeAfterChange().width;
  const int32_t count = std::clamp(selection_.count, 0, SelectionRectList::kCapacity);
  for (int32_t i = 0; i < count; ++i) {
    auto& s = selection_.rects[i];
    // The old bottom becomes the new left and the old top the new right, so a rectangle with left
    // <= right and top <= bottom stays that way. The braces are evaluated in full before the
    // assignment, so s can be read while it is being replaced.
    s = {p - 1 - s.bottom, s.left, p - 1 - s.top, s.right};
  }
  TakeResolutionUnscaled();
}

// The counterpart of RotateRightPoints: (x, y) goes to (y, w - 1 - x), w being the old side's
// width. With w = 100 the point (10, 20) lands on (20, 89). This time the former vertical guides
// are the ones reflected.
void CRoamBase::RotateLeftPoints(const SideMap& map) {
  const int32_t sw0 = map.oldSide.width;
  TransformPoints(map, [sw0](double& x, double& y) {
    const double nx = y;
    y = sw0 - 1 - x;
    x = nx;
  });
  GuideList vertical = verticalGuides_, horizontal = horizontalGuides_;
  vertical.count = horizontalGuides_.count;
  for (int32_t i = 0; i < vertical.count; ++i)
    vertical.positions[i] = horizontalGuides_.positions[i];
  horizontal.count = verticalGuides_.count;
  for (int32_t i = 0; i < horizontal.count; ++i)
    horizontal.positions[i] = side_.height - 1 - verticalGuides_.positions[i];
  vertical.vertical = true;
  horizontal.vertical = false;
  verticalGuides_ = vertical;
  horizontalGuides_ = horizontal;
  SortGuides(verticalGuides_);
  SortGuides(horizontalGuides_);
  const double q = PageSizeAfterChange().height;
  const int32_t count = std::clamp(selection_.count, 0, SelectionRectList::kCapacity);
  for (int32_t i = 0; i < count; ++i) {
    auto& s = selection_.rects[i];
    s = {s.top, q - 1 - s.right, s.bottom, q - 1 - s.left};
  }
  TakeResolutionUnscaled();
}

// Reflects x within each side, so a point stays on the side it was on as long as the layout stays
// doubled. Horizontal guides keep their positions. Left and right of a selection rectangle change
// places to keep them in order.
void CRoamBase::MirrorPoints(const SideMap& map) {
  const int32_t sw0 = map.oldSide.width;
  TransformPoints(map, [sw0](double& x, double&) { x = sw0 - 1 - x; });
  for (int32_t i = 0; i < verticalGuides_.count; ++i)
    verticalGuides_.positions[i] = side_.width - 1 - verticalGuides_.positions[i];
  SortGuides(verticalGuides_);
  const double p = PageSizeAfterChange().width;
  const int32_t count = std::clamp(selection_.count, 0, SelectionRectList::kCapacity);
  for (int32_t i = 0; i < count; ++i) {
    auto& s = selection_.rects[i];
    s = {p - 1 - s.right, s.top, p - 1 - s.left, s.bottom};
  }
  TakeResolutionUnscaled();
}

// Clearing both doubling flags makes MapPoint drop the second side's offset without adding a new
// one. A point at x = 1200 with sides 1000 wide ends at 200 on the remaining side.
void CRoamBase::LeaveDuplexPoints(const SideMap& map) {
  SideMap single = map;
  single.doubledX = single.doubledY = false;
  TransformPoints(single, [](double&, double&) {});
}

// Moves the points by the change of the crop origin and holds them on the new side. Guides are
// shifted too but not clamped, so a guide may lie outside the cropped page and come back with a
// later shift.
void CRoamBase::ShiftPoints(const SideMap& map, int32_t dx, int32_t dy) {
  const ViewSize side = side_;
  TransformPoints(map, [dx, dy, side](double& x, double& y) {
    // The inner maximum keeps the upper bound from falling below 0 on an empty side, where
    // std::clamp would be undefined.
    x = std::clamp(x - dx, 0.0, std::max(0.0, side.width - 1.0));
    y = std::clamp(y - dy, 0.0, std::max(0.0, side.height - 1.0));
  });
  for (int32_t i = 0; i < verticalGuides_.count; ++i) verticalGuides_.positions[i] -= dx;
  for (int32_t i = 0; i < horizontalGuides_.count; ++i) horizontalGuides_.positions[i] -= dy;
}

void CRoamBase::UpdatePageGeometry(GeometryChange changes, int32_t dx, int32_t dy) {
  if (!roam_) return;
  // The order matters: the side in use until now is saved before the engine's new one replaces it,
  // and CurrentSideMap reads both.
  previousSide_ = side_;
  side_ = EnginePageSize(false);
  magnifierRefresh_ = true;
  const ViewSize next = EnginePageSize(true);
  // The image has not been resized yet, so this is still the size the scroll position and the
  // stored points belong to.
  const ViewSize old = GetImageSize();

  // Nothing has moved, so the positions stay and the displays are brought up to date.
  if (changes == GeometryChange::kNone) {
    SyncOverviewGeometry();
    if (mark_.shown)
      UpdateMeasurement();
    else
      ResetToolReadout(0);
    crossHairMode_ = false;
    Refresh();
    SyncOverviewView();
    return;
  }

  const bool zoom = Has(changes, GeometryChange::kZoom);
  const bool dropsMark =
      selectedTool_ == RoamToolCode::kSelection ||
      (selectedTool_ >= RoamToolCode::kScreenAuto && selectedTool_ <= RoamToolCode::kDensity);
  if (zoom) {
    if (dropsMark && mark_.shown) DropMark();
    crossHairMode_ = false;
    if (dropsMark) ResetToolReadout(0);
  }

  // The point to keep in view.
  const ViewSize frame = GetFrameSize();
  const ImagePoint scroll = GetScrollPosition();
  double px, py;
  // A zoom started at a point keeps that point in view, once: the flag is cleared so that the next
  // change uses the centre again. The press position is read before ImageResized scales it,
  // because the zoom step below scales px and py itself.
  if (zoomPointPending_) {
    px = pointer_.press.x;
    py = pointer_.press.y;
    zoomPointPending_ = false;
  } else {
    // The centre of the visible part. An image 1000 wide in a frame of 600 scrolled to 200 gives
    // 300 + 200 = 500.
    px = std::min(old.width, frame.width) * 0.5 + scroll.x;
    py = std::min(old.height, frame.height) * 0.5 + scroll.y;
  }
  if (zoom) {
    // From an empty image there is nothing to scale: the point stays at 0.
    px = old.width > 0 ? px * next.width / old.width : 0;
    py = old.height > 0 ? py * next.height / old.height : 0;
  }
  // Taken before the resize, as the map needs the old image size. The point to keep in view then
  // goes through the same mappings as the stored points further down; a change to one has to be
  // made to the other.
  const SideMap map = CurrentSideMap();
  if (Has(changes, GeometryChange::kRotateRight))
    MapPoint(map, px, py, [&](double& x, double& y) {
      const double nx = map.oldSide.height - 1 - y;
      y = x;
      x = nx;
    });
  if (Has(changes, GeometryChange::kRotateLeft))
    MapPoint(map, px, py, [&](double& x, double& y) {
      const double nx = y;
      y = map.oldSide.width - 1 - x;
      x = nx;
    });
  if (Has(changes, GeometryChange::kMirror))
    MapPoint(map, px, py, [&](double& x, double&) { x = map.oldSide.width - 1 - x; });
  if (Has(changes, GeometryChange::kLeaveDuplex)) {
    SideMap single = map;
    single.doubledX = single.doubledY = false;
    MapPoint(single, px, py, [](double&, double&) {});
  }
  if (Has(changes, GeometryChange::kCropShift))
    MapPoint(map, px, py, [&](double& x, double& y) {
      x = std::clamp(x - dx, 0.0, std::max(0.0, side_.width - 1.0));
      y = std::clamp(y - dy, 0.0, std::max(0.0, side_.height - 1.0));
    });

  // The new scroll position, pinned to the new image.
  auto pinned = [](double keep, int32_t image, int32_t frameSide) {
    double v = keep - std::min(image, frameSide) / 2;
    v = std::min(v, double(image) - frameSide);
    return ClampDouble32(std::max(v, 0.0));
  };
  const int32_t sx = pinned(px, next.width, frame.width);
  const int32_t sy = pinned(py, next.height, frame.height);
  // With the pointer outside the view the rubber band's end belongs to a place in the frame, so it
  // follows the scroll position rather than the page.
  if (mark_.rubberBand && !pointer_.inside) {
    mark_.endX += sx - scroll.x;
    mark_.endY += sy - scroll.y;
  }

  if (zoom) ImageResized();
  if (Has(changes, GeometryChange::kRotateRight)) RotateRightPoints(map);
  if (Has(changes, GeometryChange::kRotateLeft)) RotateLeftPoints(map);
  if (Has(changes, GeometryChange::kMirror)) MirrorPoints(map);
  if (Has(changes, GeometryChange::kLeaveDuplex)) LeaveDuplexPoints(map);
  if (Has(changes, GeometryChange::kCropShift)) ShiftPoints(map, dx, dy);
  if (next.width != old.width || next.height != old.height)
    ResizeImageAndScroll(next.width, next.height, sx, sy);
  else
    ScrollImageTo(sx, sy, false);
  // The ruler origins grow by what ShiftPoints takes off the guides, so origin plus position stays
  // the same: a guide at 150 shifted by 50 is at 100 with an origin 50 higher.
  if (Has(changes, GeometryChange::kCropShift)) {
    if (rulers_[0]) rulers_[0]->SetOrigin(rulers_[0]->GetOrigin() + dx);
    if (rulers_[1]) rulers_[1]->SetOrigin(rulers_[1]->GetOrigin() + dy);
  }
  if (mark_.shown) UpdateMeasurement();
  Refresh();
  // The overviews frame the image as it is now: told before the resize, an
  // overview of a hidden tab kept the old size and drew that frame once shown.
  SyncOverviewGeometry();
  SyncOverviewView();
}

// ---- Magnifier feed ----

void CRoamBase::UpdateMagnifier(bool force) {
  // A requested refresh is remembered in the flag. While the magnifier is hidden or the pointer
  // outside, the return below leaves it set, so it takes effect at the next call that gets past
  // those checks.
  if (force) magnifierRefresh_ = true;
  if (!magnifier_ || !magnifier_->IsVisible() || !roam_ || roam_->GetTileRequestState() != 2 ||
      !pointer_.inside)
    return;
  if (!magnifierRefresh_ && pointer_.x == magnifierCentre_[0] && pointer_.y == magnifierCentre_[1])
    return;
  magnifierCentre_[0] = pointer_.x;
  magnifierCentre_[1] = pointer_.y;
  magnifierRefresh_ = false;

  constexpr int32_t kSide = kMagnifierSide, kHalf = kMagnifierSide / 2;
  if (magnifierSource_.Width() != kSide || magnifierSource_.Height() != kSide ||
      magnifierSource_.IsEmpty())
    if (!magnifierSource_.Allocate(kSide, kSide, 4)) return;
  const int32_t cx = ClampDouble32(std::floor(Snap(pointer_.x)));
  const int32_t cy = ClampDouble32(std::floor(Snap(pointer_.y)));
  const ViewSize image = GetImageSize();
  const ImageRect area{cx - kHalf, cy - kHalf, cx + kHalf, cy + kHalf};
  // Pixels beyond the page's edge get nothing from a tile and would show what an earlier position
  // left there, so the bitmap is cleared first. Fully inside the image this is not needed.
  if (area.left < 0 || area.top < 0 || area.right >= image.width || area.bottom >= image.height)
    std::fill_n(magnifierSource_.Pixels(), size_t{kSide} * kSide, 0u);

  const ImageRect request{std::max(area.left, 0), std::max(area.top, 0),
                          std::min(area.right, image.width - 1),
                          std::min(area.bottom, image.height - 1)};
  if (request.left > request.right || request.top > request.bottom) return;
  // The extra entry stays null, so the list is terminated even when it is full.
  CBitmap* tiles[kMaxTilesPerCall + 1] = {};
  int32_t skip = 0;
  if (roam_->GetTiles(request, tiles, nullptr, skip) != TileResult::kComplete) return;

  // Page pixels of the area; each tile's pixels inside it are copied,
  // clipped to both the tile and the 33 x 33 bitmap.
  const int32_t m = Magnification();
  // The area is in magnified positions, the bitmap in page pixels. At magnification 2 an area from
  // 84 to 116 covers the page pixels 42 to 58. Rounding down keeps negative positions on the
  // proper pixel.
  const int32_t px0 = FloorDiv32(area.left, m), py0 = FloorDiv32(area.top, m);
  const int32_t px1 = FloorDiv32(area.right, m), py1 = FloorDiv32(area.bottom, m);
  uint32_t* out = magnifierSource_.Pixels();
  for (int32_t i = 0; i < kMaxTilesPerCall && tiles[i]; ++i) {
    const CBitmap& tile = *tiles[i];
    if (tile.IsEmpty() || tile.Layout() != CBitmap::kPacked) continue;
    const int32_t tx = FloorDiv32(tile.X(), m), ty = FloorDiv32(tile.Y(), m);
    // The overlap of area, tile and bitmap with inclusive ends; an empty overlap gives x0 > x1 and
    // the loops do nothing. With px0 = 84 and a tile starting at 90, copying begins in column 6 of
    // the bitmap and column 0 of the tile. The sums are 64-bit, so a tile near the int32 limit
    // cannot overflow them.
    const int64_t x0 = std::max<int64_t>({px0, tx, int64_t{px0}});
    const int64_t x1 =
        std::min<int64_t>({px1, int64_t{tx} + tile.Width() - 1, int64_t{px0} + kSide - 1});
    const int64_t y0 = std::max<int64_t>(py0, ty);
    const int64_t y1 =
        std::min<int64_t>({py1, int64_t{ty} + tile.Height() - 1, int64_t{py0} + kSide - 1});
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x)
        out[(y - py0) * kSide + (x - px0)] = tile.Pixels()[(y - ty) * tile.Width() + (x - tx)];
  }

  // The feed refers to this object's bitmap, guides and selection by pointer, while the mark is
  // passed as a value in integer form.
  MagnifierFeed feed;
  feed.source = &magnifierSource_;
  feed.magnification = m;
  feed.centreX = cx;
  feed.centreY = cy;
  if (mark_.shown) {
    const bool rectangle =
        selectedTool_ == RoamToolCode::kSelection || selectedTool_ == RoamToolCode::kObjectRect ||
        (selectedTool_ >= RoamToolCode::kScreenAuto && selectedTool_ <= RoamToolCode::kBarcode);
    feed.mark = MagnifierMark{.rect = {ClampDouble32(std::floor(Snap(mark_.startX))),
                                       ClampDouble32(std::floor(Snap(mark_.startY))),
                                       ClampDouble32(std::ceil(Snap(mark_.endX))),
                                       ClampDouble32(std::ceil(Snap(mark_.endY)))},
                              .handles = !mark_.rubberBand || handle_ != 0,
                              .rectangle = rectangle,
                              .selection = selectedTool_ == RoamToolCode::kSelection};
  }
  feed.verticalGuides = &verticalGuides_;
  feed.horizontalGuides = &horizontalGuides_;
  if (draggedGuideShown_) {
    if (draggedGuideVertical_)
      feed.draggedX = draggedGuide_.x;
    else
      feed.draggedY = draggedGuide_.y;
  }
  // Comes after the dragged guide on purpose of order: when both are shown, the cross hair's
  // position replaces the guide's.
  if (crossHairShown_) {
    feed.draggedX = crossHair_.x;
    feed.draggedY = crossHair_.y;
  }
  feed.selection = &selection_;
  // When the engine does not show the selection itself, the selection tool gets every rectangle
  // drawn, and other tools the current one, if there is one.
  if (!roam_->IsViewSelectionOn()) {
    if (selectedTool_ == RoamToolCode::kSelection) {
      feed.showSelection = true;
    } else if (HasCurrentSelection()) {
      feed.showSelection = true;
      feed.currentSelectionOnly = true;
    }
  }
  // Where the second side begins in a doubled image, or 0 when the image is no larger than one
  // side in that direction.
  feed.duplexOffsetX = image.width > side_.width ? side_.width : 0;
  feed.duplexOffsetY = image.height > side_.height ? side_.height : 0;
  magnifier_->Update(feed);
}
