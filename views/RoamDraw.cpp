// CRoamBase::Draw: the tiles of an update rectangle from the roam engine,
// the page edge and the duplex seam, then the overlays (grid, selection
// rectangles, guides, the guide being placed, the cross hair, the tool's
// mark).
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/LocalNumbers.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/core/MessageBoxes.h"
#include "views/RoamBase.h"

namespace {

// Turns the view state and the engine's tiles into calls on the view's drawing primitives, in
// whole image pixels whose computed values are clamped to the 32-bit range. Draw settles the base
// picture first and closes its own focus, and only then calls the overlay methods, which open and
// close a focus themselves. Selection rectangles use the copy pen and may be painted repeatedly,
// while guides and the cross hair use XOR and depend on how often they are drawn. The grid shares
// the rulers' origins, so it moves with the cross hair that sets them.
int32_t ToPosition(double v) {
  return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// A given spacing is kept unless its lines would fall closer than 2 pixels: 10 pixels per unit
// with spacing 0.1 gives 1 pixel, so minor becomes 0.2 and major 1. The caller must pass a
// positive ppu, because it is a divisor here.
GridSteps ComputeGridSteps(double ppu, float spacing) {
  if (spacing > 0) {
    GridSteps s{.minor = spacing};
    if (ppu * spacing < 2) s.minor = 2 / ppu;
    s.major = 5 * s.minor;
    return s;
  }
  struct Row {
    int64_t upTo;
    double minor, major;
  };
  static constexpr Row kTable[] = {
      {1, 20, 100},      {2, 10, 50},      {5, 5, 25},        {8, 4, 20},    {12, 2, 10},
      {25, 1, 5},        {35, 0.8, 4},     {50, 0.4, 2},      {125, 0.2, 1}, {300, 0.1, 0.5},
      {400, 0.05, 0.25}, {500, 0.04, 0.2}, {1000, 0.02, 0.1},
  };
  // The fraction is dropped before the lookup and the first row whose limit is not below the
  // result wins: 300.9 counts as 300 and gives steps 0.1 and 0.5, while 301 takes the next row.
  // Beyond 1000 the finest steps apply.
  const double whole = std::trunc(ppu);
  for (const Row& row : kTable)
    if (whole <= double(row.upTo)) return {row.minor, row.major};
  return {0.01, 0.05};
}

void CRoamBase::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveTo(x0, y0);
  LineTo(x1, y1);
}

void CRoamBase::ReportBandFaults() {
  constexpr size_t kRemembered = 64;
  for (int32_t i = 0; roam_ && i < roam_->GetFileCount(); ++i) {
    const CPageBuffer* page = roam_->GetDisplayBuffer(i);
    if (!page) continue;
    for (const PageError& error : page->Errors()) {
      const std::string text = error.Text();
      if (std::find(reportedFaults_.begin(), reportedFaults_.end(), text) != reportedFaults_.end())
        continue;
      // The oldest text makes room for the new one, so the list stays at 64 entries; a text pushed
      // out this way is shown again if its error is still recorded.
      if (reportedFaults_.size() >= kRemembered) reportedFaults_.erase(reportedFaults_.begin());
      reportedFaults_.push_back(text);
      DeferWarningText(text.c_str());
    }
  }
}

// Without an engine the area is erased white, and with a tile request state other than 2 it is
// erased red; both cases return before an overlay is drawn. The page itself covers columns 0 to w
// - 1 and rows 0 to h - 1.
void CRoamBase::Draw(const ImageRect& area) {
  if (!roam_) {
    FocusDrawing(true);
    EraseWhite(area);
    FocusDrawing(false);
    return;
  }
  if (roam_->GetTileRequestState() != 2) {
    FocusDrawing(true);
    EraseRed(area);
    FocusDrawing(false);
    return;
  }
  FocusDrawing(true);
  const ViewSize image = GetImageSize();
  const int32_t w = image.width, h = image.height;
  // Column w is left out of the erase because the edge line goes there: with w = 800 the page ends
  // at 799, the edge is at 800 and white starts at 801.
  if (w < area.right) EraseWhite({w + 1, area.top, area.right, area.bottom});
  if (h < area.bottom) EraseWhite({area.left, h + 1, area.right, area.bottom});
  if (!roam_->IsPendingViewApplied()) {
    // The edge shows when the frame reveals column W or row H.
    const ImageRect revealed = GetRevealedRect();
    if (w <= revealed.right || h <= revealed.bottom) {
      SetPenCopy();
      SetPenPattern(true);
      SetColorBlack();
      if (w <= revealed.right) DrawLine(w, 0, w, h);
      if (h <= revealed.bottom) DrawLine(0, h, w, h);
    }
  }
  // An area wholly beyond the page makes this rectangle inverted, which skips the tile loop and
  // leaves the result at kComplete, so the overlays still run.
  const ImageRect page{area.left, area.top, std::min(area.right, w - 1),
                       std::min(area.bottom, h - 1)};
  const int32_t m = Magnification();

  // The tiles, up to 121 a call; the engine advances the skip count while it
  // answers that more are to come. An engine that answers so without
  // advancing it would keep the loop going for ever: that counts as a
  // failure.
  TileResult result = TileResult::kComplete;
  if (page.left <= page.right && page.top <= page.bottom) {
    int32_t skip = 0;
    std::array<CBitmap*, kMaxTilesPerCall + 1> tiles{};
    for (;;) {
      // The drawing loop stops at the first null entry, so pointers left from the previous call
      // must be cleared or a shorter batch would draw old tiles again.
      tiles.fill(nullptr);
      const int32_t before = skip;
      result = roam_->GetTiles(page, tiles.data(), nullptr, skip);
      if (result != TileResult::kComplete && result != TileResult::kMore) break;
      for (int32_t i = 0; i < kMaxTilesPerCall && tiles[size_t(i)]; ++i)
        DrawTile(*tiles[size_t(i)], m);
      if (result == TileResult::kComplete) break;
      if (skip <= before) {
        result = TileResult::kFailed;
        break;
      }
    }
  }
  // Red marks a failure and orange a view with nothing shown. Both leave before the overlays, and
  // the faults are reported only after the focus has ended.
  if (result == TileResult::kFailed || result == TileResult::kNothingShown) {
    if (result == TileResult::kFailed)
      EraseRed(page);
    else
      EraseOrange(page);
    FocusDrawing(false);
    if (result == TileResult::kFailed) ReportBandFaults();
    return;
  }

  // On a doubled image the dashed red seam lies on the first column or row of the second side, at
  // side_.width or side_.height.
  if (roam_->GetAspectMode() != 1) {
    SetPenCopy();
    SetPenPattern(false);
    SetColorRed();
    if (w != side_.width && page.left <= side_.width && side_.width <= page.right)
      DrawLine(side_.width, Floor6(page.top), side_.width, page.bottom);
    if (h != side_.height && page.top <= side_.height && side_.height <= page.bottom)
      DrawLine(Floor6(page.left), side_.height, page.right, side_.height);
  }
  FocusDrawing(false);

  if (gridMode_ == GridMode::kLines) {
    DrawGridLines(area, true);
    DrawGridLines(area, false);
  }
  // While the view selection is on, no rectangle is drawn. Otherwise the Selection Tool shows the
  // whole list with handles, and other tools show just the current rectangle.
  if (!roam_->IsViewSelectionOn()) {
    if (selectedTool_ == RoamToolCode::kSelection)
      DrawSelectionRects(area);
    else if (HasCurrentSelection())
      DrawCurrentSelection(area);
  }
  DrawGuides(area);
  DrawDraggedGuide(true);
  DrawCrossHair();
  DrawToolOverlay();
}

// ---- Grid ----

void CRoamBase::DrawGridLines(const ImageRect& area, bool horizontal) {
  FocusDrawing(true);
  const double perInch = horizontal ? selectionResolution_.y : selectionResolution_.x;
  const double ppu = PixelsPerUnit(perInch, lengthUnit_);
  // A page without a resolution (a TIFF without its tags) has no grid.
  if (!(ppu > 0) || !std::isfinite(ppu)) {
    FocusDrawing(false);
    return;
  }
  // Horizontal lines are spaced along y, so they take the vertical ruler's origin and the y
  // resolution; vertical lines take the horizontal ruler's and x.
  CRulerBase* ruler = rulers_[horizontal ? 1 : 0];
  const double origin = ruler ? ruler->GetOrigin() : 0;
  const GridSteps steps = ComputeGridSteps(ppu, gridSpacing_);
  if (crossHairMode_)
    SetPenXor();
  else
    SetPenCopy();
  SetPenPattern(true);

  // The area is inclusive: lines run up to and including its last column
  // (or row).
  const int32_t from = horizontal ? area.top : area.left;
  const int32_t to = horizontal ? area.bottom : area.right;
  auto line = [&](int32_t v) {
    if (horizontal)
      DrawLine(area.left, v, area.right, v);
    else
      DrawLine(v, area.top, v, area.bottom);
  };
  const double a = from + origin, b = to + origin;
  const double perMajor = ppu * steps.major;
  // Starting one major step early brings in the minor lines that precede the first major line in
  // the area, and also corrects trunc rounding towards zero for negative positions. With 100
  // pixels per unit, major step 1, origin 0 and an area from 250 to 400, first is 1.
  const double first = std::trunc(a / perMajor) * steps.major - steps.major;
  const double last = std::trunc(b / perMajor) * steps.major + steps.major + steps.minor;
  for (int64_t k = 0;; ++k) {
    const double e = first + double(k) * steps.major;
    if (e > last) break;
    // The - 1 pairs with the origin -(cross + 1): a cross hair at 99 gives origin -100, and unit 0
    // lands on 100 - 1 = 99. Multiplying by k instead of adding steps keeps rounding errors from
    // building up.
    const int32_t v = ToPosition(std::llround(ppu * e - origin) - 1.0);
    if (v > to) break;
    SetColorGrey();
    line(v);
    SetColorLightGrey();
    for (int i = 1; i <= 4; ++i) {
      const int32_t u = ToPosition(std::llround(ppu * e - origin + i * ppu * steps.minor) - 1.0);
      // Positions only grow from here, so the first minor line past the area ends the whole grid,
      // and the focus must be closed before this return.
      if (u > to) {
        FocusDrawing(false);
        return;
      }
      line(u);
    }
  }
  FocusDrawing(false);
}

// The result is inclusive and comes back inverted (left > right or top > bottom) when nothing of
// the page is revealed; DrawGrid tests for that.
ImageRect CRoamBase::PageClippedRevealed() {
  ImageRect r = GetRevealedRect();
  const ViewSize image = GetImageSize();
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, image.width - 1);
  r.bottom = std::min(r.bottom, image.height - 1);
  return r;
}

void CRoamBase::DrawGrid() {
  if (!roam_ || gridMode_ != GridMode::kLines) return;
  const ImageRect r = PageClippedRevealed();
  if (r.left > r.right || r.top > r.bottom) return;
  DrawGridLines(r, true);
  DrawGridLines(r, false);
}

// ---- Guides ----

void CRoamBase::DrawGuides(const ImageRect& area) {
  if (verticalGuides_.count == 0 && horizontalGuides_.count == 0) return;
  FocusDrawing(true);
  SetPenXor();
  SetColorBlack();
  SetPenPattern(false);
  auto draw = [&](const GuideList& list, bool vertical) {
    int32_t previous = 0;
    for (int32_t i = 0; i < list.count; ++i) {
      const int32_t v = GuidePixel(list.positions[i]);
      // Two guides on the same pixel would cancel each other under XOR, so the second is skipped.
      // Comparing neighbours is enough because the list is ascending, and the i > 0 test keeps a
      // first guide on pixel 0 from being taken for a repeat.
      if (i > 0 && v == previous) continue;
      previous = v;
      DrawGuide(vertical, v, area);
    }
  };
  draw(verticalGuides_, true);
  draw(horizontalGuides_, false);
  FocusDrawing(false);
}

void CRoamBase::DrawGuide(bool vertical, int32_t v, const ImageRect& area) {
  auto one = [&](int32_t p) {
    if (vertical && area.left <= p && p <= area.right)
      DrawLine(p, Floor6(area.top), p, area.bottom);
    if (!vertical && area.top <= p && p <= area.bottom)
      DrawLine(Floor6(area.left), p, area.right, p);
  };
  one(v);
  const int32_t aspect = roam_ ? roam_->GetAspectMode() : 1;
  const int32_t sideLength = vertical ? side_.width : side_.height;
  // Mode 2 puts the sides next to each other and mode 3 one above the other, so only the guide
  // direction that the doubling repeats gets a second line: a vertical guide at 100 on a side 800
  // wide also appears at 900. The other direction already crosses both sides.
  if (aspect == (vertical ? 2 : 3) && v >= 0 && v < sideLength) one(v + sideLength);
}

// The line spans the revealed page rather than an update area. To erase it, a second call needs
// the same position, the same solid flag and an unchanged revealed rectangle.
void CRoamBase::DrawDraggedGuide(bool solid) {
  if (!draggedGuideShown_) return;
  const ImageRect r = PageClippedRevealed();
  FocusDrawing(true);
  SetPenXor();
  SetColorBlack();
  SetPenPattern(solid);
  const int32_t aspect = roam_ ? roam_->GetAspectMode() : 1;
  auto one = [&](int32_t p) {
    if (draggedGuideVertical_)
      DrawLine(p, solid ? r.top : Floor6(r.top), p, r.bottom);
    else
      DrawLine(solid ? r.left : Floor6(r.left), p, r.right, p);
  };
  const int32_t p = draggedGuideVertical_ ? draggedGuide_.x : draggedGuide_.y;
  const int32_t sideLength = draggedGuideVertical_ ? side_.width : side_.height;
  one(p);
  if (aspect == (draggedGuideVertical_ ? 2 : 3) && p >= 0 && p < sideLength) one(p + sideLength);
  FocusDrawing(false);
}

// ---- Selection rectangles ----

void CRoamBase::DrawSelectionEdges(int32_t l, int32_t t, int32_t r, int32_t b,
                                   const ImageRect& area) {
  // The edges run through the whole area rather than stopping at the corners, so a rectangle
  // appears as four crossing lines.
  for (const int32_t x : {l, r})
    if (area.left <= x && x <= area.right) DrawLine(x, Floor6(area.top), x, area.bottom);
  for (const int32_t y : {t, b})
    if (area.top <= y && y <= area.bottom) DrawLine(Floor6(area.left), y, area.right, y);
}

void CRoamBase::DrawSelectionRects(const ImageRect& area) {
  if (selection_.count <= 0) return;
  FocusDrawing(true);
  SetPenCopy();
  const int32_t count = std::min(selection_.count, SelectionRectList::kCapacity);
  for (int32_t i = 0; i < count; ++i) {
    const auto& rect = selection_.rects[i];
    const int32_t l = ToPosition(std::lround(rect.left)), t = ToPosition(std::lround(rect.top));
    const int32_t r = ToPosition(std::lround(rect.right)), b = ToPosition(std::lround(rect.bottom));
    SetColorBlue();
    // The current rectangle is solid and the others are dashed.
    SetPenPattern(i == selection_.current);
    DrawSelectionEdges(l, t, r, b, area);
    DrawSelectionLabel(i, l, t, r, b, true);
    SetColorBlue();
    SetPenPattern(true);
    const int32_t mx = l + (r - l) / 2, my = t + (b - t) / 2;
    // Handles that would coincide are not drawn separately: a point gets two concentric circles, a
    // line gets its two ends and its middle, and a full rectangle gets four corners of radius 4
    // plus edge middles and centre of radius 3.
    if (l == r && t == b) {
      FrameCircle(l, t, 4);
      FrameCircle(l, t, 3);
    } else if (l == r || t == b) {
      FrameCircle(l, t, 4);
      FrameCircle(r, b, 4);
      FrameCircle(mx, my, 3);
    } else {
      for (const auto& [x, y] : {std::pair{l, t}, {r, t}, {r, b}, {l, b}}) FrameCircle(x, y, 4);
      for (const auto& [x, y] : {std::pair{mx, t}, {r, my}, {mx, b}, {l, my}, {mx, my}})
        FrameCircle(x, y, 3);
    }
  }
  FocusDrawing(false);
}

void CRoamBase::DrawCurrentSelection(const ImageRect& area) {
  ImageRect c;
  if (!GetCurrentSelectionRect(c)) return;
  FocusDrawing(true);
  SetPenCopy();
  auto one = [&](int32_t dx, int32_t dy) {
    SetColorBlue();
    SetPenPattern(true);
    DrawSelectionEdges(c.left + dx, c.top + dy, c.right + dx, c.bottom + dy, area);
    DrawSelectionLabel(selection_.current, c.left + dx, c.top + dy, c.right + dx, c.bottom + dy,
                       false);
  };
  one(0, 0);
  if (roam_ && roam_->GetAspectMode() != 1) {
    const ViewSize image = GetImageSize();
    // The rectangle is repeated at the same place on the second side: with sides 800 wide, a left
    // edge at 100 is drawn again at 900.
    if (image.width > side_.width) one(side_.width, 0);
    if (image.height > side_.height) one(0, side_.height);
  }
  FocusDrawing(false);
}

void CRoamBase::DrawSelectionLabel(int32_t index, int32_t l, int32_t t, int32_t r, int32_t b,
                                   bool tall) {
  // A rectangle not more than 20 pixels in either direction gets no label, as the box is 21 pixels
  // wide.
  if (r - l <= 20 || b - t <= 20) return;
  const int32_t cx = l + (r - l) / 2, cy = t + (b - t) / 2;
  // The tall box reaches 10 rows higher, so the text sits above the centre handle that
  // DrawSelectionRects draws at cy.
  const int32_t y0 = tall ? cy - 20 : cy - 10;
  EraseWhite({cx - 11, y0 - 1, cx + 11, cy + 11});
  SetPenPattern(true);
  MoveTo(cx - 10, y0);
  LineTo(cx + 10, y0);
  LineTo(cx + 10, cy + 10);
  LineTo(cx - 10, cy + 10);
  LineTo(cx - 10, y0);
  char number[kLocalNumberTextSize];
  FormatInteger(number, index + 1);
  const std::string text = std::string("F") + number;
  const int32_t ascent = FontAscent(), descent = FontDescent();
  // Centres the text in a band of 21 rows that ends at cy when tall, else at cy + 10. With ascent
  // 11 and descent 3 the margin is 3, giving a baseline of cy - 6 or cy + 4.
  const int32_t baseline = cy + (tall ? 0 : 10) - (21 - ascent - descent) / 2 - descent;
  MoveTo(cx - TextWidth(text) / 2, baseline);
  DrawText(text);
}

// ---- Cross hair and the tool's mark ----

void CRoamBase::DrawCrossHair() {
  if (!crossHairShown_) return;
  const ImageRect r = PageClippedRevealed();
  FocusDrawing(true);
  SetPenXor();
  SetPenPattern(true);
  SetColorBlack();
  // Over the grid the cross hair is two lines each way, one pixel beside it.
  const bool doubleLines = gridMode_ == GridMode::kLines;
  // With the origin taken from the cross hair, a grid line runs on its own pixel, so a cross hair
  // at 99 is drawn at 98 and 100 to stay visible.
  const int32_t offsets[2] = {doubleLines ? -1 : 0, 1};
  for (int i = 0; i < (doubleLines ? 2 : 1); ++i) {
    const int32_t d = offsets[i];
    DrawLine(crossHair_.x + d, r.top, crossHair_.x + d, r.bottom);
    DrawLine(r.left, crossHair_.y + d, r.right, crossHair_.y + d);
  }
  FocusDrawing(false);
}

int32_t CRoamBase::GuidePixel(double position) const {
  // floor rather than a plain cast keeps negative positions rounding downwards. Snapping first
  // puts positions within one magnified pixel on the same line, which DrawGuides relies on to find
  // repeats.
  return ToPosition(std::floor(Snap(position)));
}
