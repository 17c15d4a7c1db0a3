// CRoamBase's marks: the line or rectangle a marking tool places, its
// integer form, the constraints on its moving end, its handles, its overlay
// (XOR, so that drawing it twice erases it) and the measurements and
// readouts it feeds to the tools palette.
#include <algorithm>
#include <cmath>

#include "views/RoamBase.h"

namespace {

// Out-of-range casts from double to int32 are undefined, so the value is clamped first. NaN would
// slip through std::clamp and is turned into 0.
int32_t ClampMark32(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

bool IsRectangleTool(RoamToolCode t) {
  return t == RoamToolCode::kSelection || t == RoamToolCode::kObjectRect ||
         (t >= RoamToolCode::kScreenAuto && t <= RoamToolCode::kBarcode);
}

// True inside a square of the given reach around (cx, cy), edges included. The differences are
// formed in 64 bits because two int32 positions can lie further apart than int32 holds.
bool Near(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t reach) {
  return std::abs(int64_t{x} - cx) <= reach && std::abs(int64_t{y} - cy) <= reach;
}

// The middle without overflow, rounded towards a: Mid(3, 8) is 5 but Mid(8, 3) is 6. Drawing and
// hit testing must therefore pass the ends in the same order.
int32_t Mid(int32_t a, int32_t b) {
  return static_cast<int32_t>(a + (int64_t{b} - a) / 2);
}

// Whole magnified pixels: a down to its pixel's first position, b up to its
// pixel's last.
void WidenToPixels(int32_t& a, int32_t& b, int32_t m) {
  if (m < 2) return;
  auto mod = [m](int32_t v) { return ((v % m) + m) % m; };
  a = static_cast<int32_t>(int64_t{a} - mod(a));
  b = ClampMark32(double(int64_t{b} + m - mod(b) - 1));
}

}  // namespace

bool CRoamBase::RectangleTool() const {
  return IsRectangleTool(selectedTool_);
}

// Forgets the mark without drawing anything. Use it where the view is redrawn anyway; otherwise
// the overlay stays on the screen, and EraseAndDropMark is the one to call.
void CRoamBase::DropMark() {
  if (mark_.shown || mark_.finished) SetMarchingAnts(false, false);
  mark_ = {};
  handle_ = 0;
  analysisRunning_ = false;
}

void CRoamBase::EraseAndDropMark() {
  // Drawing the XOR overlay a second time removes it. That has to happen while mark_, handle_ and
  // analysisRunning_ still have the values it was drawn with.
  if (mark_.shown) DrawToolOverlay();
  DropMark();
}

// The largest extent of a tool's mark in each direction, in page pixels: callers multiply it by
// the magnification. 0 stands for no limit.
int32_t CRoamBase::ToolLimit(RoamToolCode tool) {
  switch (tool) {
    case RoamToolCode::kScreenAuto:
      return 1023;
    case RoamToolCode::kColor:
    case RoamToolCode::kDensity:
      return 2815;
    case RoamToolCode::kBarcode:
      return 30975;
    default:
      return 0;
  }
}

// ---- The moving end ----

CRoamBase::PointD CRoamBase::ConstrainAngle(double dx, double dy, int32_t m) {
  const double length = std::hypot(dx, dy);
  const double angle = std::round(std::atan2(dy, dx) * -7.639443721173038) * -0.13089958333333335;
  const double step = std::max(1, m);
  return {std::round(length * std::cos(angle) / step) * step,
          std::round(length * std::sin(angle) / step) * step};
}

// Constraints apply while a shown mark is being dragged; otherwise the point is just snapped.
CRoamBase::PointD CRoamBase::ConstrainPoint(int32_t x, int32_t y, bool control, bool shift) const {
  PointD p{double(x), double(y)};
  if (mark_.rubberBand && mark_.shown) {
    const double sx = mark_.startX, sy = mark_.startY;
    // Both keys give a square for rectangle tools, sized by the longer offset with the directions
    // kept: (30, -10) becomes (30, -30). Other tools get a fixed angle instead.
    if (control && shift) {
      const double dx = p.x - sx, dy = p.y - sy;
      if (RectangleTool()) {
        const double d = std::max(std::abs(dx), std::abs(dy));
        p = {sx + std::copysign(d, dx), sy + std::copysign(d, dy)};
      } else {
        const PointD turned = ConstrainAngle(dx, dy, Magnification());
        p = {sx + turned.x, sy + turned.y};
      }
    } else if (control) {
      // One key alone freezes one coordinate at the end's present value, so the end moves along
      // the other axis.
      p.y = mark_.endY;
    } else if (shift) {
      p.x = mark_.endX;
    }
    // The limit comes last so that no constraint can carry the end past it. For kScreenAuto at
    // magnification 3 the end stays within 1023 * 3 = 3069 positions of the start.
    const double limit = double(ToolLimit(selectedTool_)) * Magnification();
    if (limit > 0) {
      p.x = std::clamp(p.x, sx - limit, sx + limit);
      p.y = std::clamp(p.y, sy - limit, sy + limit);
    }
  }
  return {Snap(p.x), Snap(p.y)};
}

// Moves the part of the mark that handle_ names: 0 the free end, 2 and 3 the start and end in x, 4
// and 5 the start and end in y. An edge is held within the tool's limit of the opposite edge; the
// free end is taken as given, ConstrainPoint being where its limit is applied.
void CRoamBase::FollowPointer(double x, double y) {
  const double limit = double(ToolLimit(selectedTool_)) * Magnification();
  auto within = [limit](double v, double other) {
    return limit > 0 ? std::clamp(v, other - limit, other + limit) : v;
  };
  switch (handle_) {
    case 0:
      mark_.endX = x;
      mark_.endY = y;
      break;
    case 2:
      mark_.startX = within(x, mark_.endX);
      break;
    case 3:
      mark_.endX = within(x, mark_.startX);
      break;
    case 4:
      mark_.startY = within(y, mark_.endY);
      break;
    case 5:
      mark_.endY = within(y, mark_.startY);
      break;
    default:
      break;
  }
}

// ---- Integer form and handles ----

ImageRect CRoamBase::MarkRectOf(const Mark& mark, RoamToolCode tool) const {
  ImageRect r{ClampMark32(std::floor(Snap(mark.startX))),
              ClampMark32(std::floor(Snap(mark.startY))), ClampMark32(std::ceil(Snap(mark.endX))),
              ClampMark32(std::ceil(Snap(mark.endY)))};
  if (!IsRectangleTool(tool)) return r;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const int32_t m = Magnification();
  WidenToPixels(r.left, r.right, m);
  WidenToPixels(r.top, r.bottom, m);
  return r;
}

ImageRect CRoamBase::GetMarkRect() const {
  return MarkRectOf(mark_, selectedTool_);
}

std::optional<CRoamBase::HandleHit> CRoamBase::HitMarkHandle(int32_t x, int32_t y) const {
  return HitHandleOf(mark_, selectedTool_, x, y);
}

// Finds the handle under a point and, for handle 0, the position that stays fixed. Later tests
// replace earlier hits: where handles of a small mark overlap, an edge wins over a corner and the
// centre over both. The reaches of 4 and 3 equal the radii the handles are drawn with.
std::optional<CRoamBase::HandleHit> CRoamBase::HitHandleOf(const Mark& mark, RoamToolCode tool,
                                                           int32_t x, int32_t y) const {
  const ImageRect r = MarkRectOf(mark, tool);
  const int32_t x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  std::optional<HandleHit> hit;
  // A corner fixes the opposite one, taken from the mark's own positions.
  if (IsRectangleTool(tool)) {
    const double lx = std::min(mark.startX, mark.endX), hx = std::max(mark.startX, mark.endX);
    const double ly = std::min(mark.startY, mark.endY), hy = std::max(mark.startY, mark.endY);
    if (Near(x, y, x0, y1, 4)) hit = HandleHit{0, hx, ly};
    if (Near(x, y, x1, y0, 4)) hit = HandleHit{0, lx, hy};
    if (Near(x, y, x0, y0, 4)) hit = HandleHit{0, hx, hy};
    if (Near(x, y, x1, y1, 4)) hit = HandleHit{0, lx, ly};
  } else {
    // A line has its two ends as handles, and grabbing one fixes the other.
    if (Near(x, y, x0, y0, 4)) hit = HandleHit{0, mark.endX, mark.endY};
    if (Near(x, y, x1, y1, 4)) hit = HandleHit{0, mark.startX, mark.startY};
  }
  // This tool has corner handles alone, in step with the circles DrawRectangleMark draws for it.
  if (tool == RoamToolCode::kScreenAuto) return hit;
  const int32_t mx = Mid(x0, x1), my = Mid(y0, y1);
  if (IsRectangleTool(tool)) {
    if (Near(x, y, x0, my, 3)) hit = HandleHit{2};
    if (Near(x, y, mx, y0, 3)) hit = HandleHit{4};
    if (Near(x, y, x1, my, 3)) hit = HandleHit{3};
    if (Near(x, y, mx, y1, 3)) hit = HandleHit{5};
  }
  if (Near(x, y, mx, my, 3)) hit = HandleHit{1};
  return hit;
}

void CRoamBase::StartAnts() {
  const ImageRect r = GetMarkRect();
  SetMarchingAnts(true, (int64_t{r.right} - r.left < 1) == (int64_t{r.bottom} - r.top < 0));
}

// ---- Overlay ----

void CRoamBase::DrawToolOverlay() {
  if (!roam_ || !mark_.shown || !IsMarkingTool(selectedTool_)) return;
  const ImageRect r = GetMarkRect();
  FocusDrawing(true);
  SetPenXor();
  SetColorBlack();
  SetPenPattern(true);
  if (RectangleTool())
    DrawRectangleMark(r);
  else
    DrawLineMark(r);
  FocusDrawing(false);
}

// Draws a cross at the analysis position, also in XOR. Pass focus as false when the caller has
// already set up the drawing, as DrawToolOverlay does for DrawRectangleMark.
void CRoamBase::DrawAnalysisMarker(bool focus) {
  if (!roam_ || !mark_.shown || selectedTool_ != RoamToolCode::kScreenAuto) return;
  const ImageRect r = GetMarkRect();
  // From the corner the mark was started at, towards the other one.
  const bool leftStart = mark_.startX <= mark_.endX, topStart = mark_.startY <= mark_.endY;
  const int32_t ax = leftStart ? r.left : r.right, bx = leftStart ? r.right : r.left;
  const int32_t ay = topStart ? r.top : r.bottom, by = topStart ? r.bottom : r.top;
  // The marker's distance is counted from the starting corner inwards. With the start on the right
  // at 500 and a distance of 40 the vertical line is at 460.
  const int32_t x = ClampMark32(double(ax) + (leftStart ? analysisMarker_ : -analysisMarker_));
  const int32_t y = ClampMark32(double(ay) + (topStart ? analysisMarker_ : -analysisMarker_));
  if (focus) {
    FocusDrawing(true);
    SetPenXor();
    SetColorBlack();
    SetPenPattern(true);
  }
  DrawLine(x, ay, x, by);
  DrawLine(ax, y, bx, y);
  if (focus) FocusDrawing(false);
}

void CRoamBase::DrawOutline(const ImageRect& r) {
  const int32_t x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  // On a mark one position wide or high, opposite sides would cover the same pixels and cancel
  // each other, so a single line is drawn.
  if (x0 == x1 || y0 == y1) {
    DrawLine(x0, y0, x1, y1);
    return;
  }
  // Each corner pixel once, so that XOR leaves no holes.
  DrawLine(x0, y0, x1 - 1, y0);
  DrawLine(x1, y0, x1, y1 - 1);
  DrawLine(x1, y1, x0 + 1, y1);
  DrawLine(x0, y1, x0, y0 + 1);
}

void CRoamBase::DrawRectangleMark(const ImageRect& r) {
  const RoamToolCode tool = selectedTool_;
  const int32_t x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  const int32_t mx = Mid(x0, x1), my = Mid(y0, y1);
  // While an analysis runs its marker belongs to the overlay, so erasing or redrawing the mark
  // takes the marker along.
  if (tool == RoamToolCode::kScreenAuto && analysisRunning_) DrawAnalysisMarker(false);
  // The sides the start and the end of the (sorted) mark lie on.
  const int32_t sx = mark_.startX <= mark_.endX ? x0 : x1, ex = sx == x0 ? x1 : x0;
  const int32_t sy = mark_.startY <= mark_.endY ? y0 : y1, ey = sy == y0 ? y1 : y0;
  if (mark_.rubberBand || !mark_.finished) {
    // The corners that stay where they are while the edit runs.
    switch (handle_) {
      case 0:
        FrameCircle(sx, sy, 4);
        break;
      case 2:
        FrameCircle(ex, y0, 4);
        FrameCircle(ex, y1, 4);
        break;
      case 3:
        FrameCircle(sx, y0, 4);
        FrameCircle(sx, y1, 4);
        break;
      case 4:
        FrameCircle(x0, ey, 4);
        FrameCircle(x1, ey, 4);
        break;
      case 5:
        FrameCircle(x0, sy, 4);
        FrameCircle(x1, sy, 4);
        break;
      default:
        break;
    }
  } else if (mark_.user) {
    const bool centres = tool != RoamToolCode::kScreenAuto;
    // On a flat mark the corners coincide in pairs, and circles drawn twice in XOR would vanish.
    // The two ends and the centre are drawn once each.
    if (x0 == x1 || y0 == y1) {
      FrameCircle(x0, y0, 4);
      FrameCircle(x1, y1, 4);
      if (centres) FrameCircle(mx, my, 3);
    } else {
      for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        FrameCircle(x, y, 4);
      if (centres)
        for (const auto& [x, y] : {std::pair{mx, y0}, {x1, my}, {mx, y1}, {x0, my}, {mx, my}})
          FrameCircle(x, y, 3);
    }
  }
  if (mark_.finished) SetAntsPattern(x0, y0);
  if (tool == RoamToolCode::kSelection) {
    DrawSelectionEdges(x0, y0, x1, y1, GetRevealedRect());
    return;
  }
  DrawOutline(r);
  // Two rows beside the middle. Marks of 5 or less are left without them, since on very low ones
  // the rows would fall on the outline and erase it; the rows also stop one position short of the
  // sides for that reason. At height 6 they lie at 2 and 4.
  if (tool == RoamToolCode::kBarcode && int64_t{y1} - y0 > 5)
    for (const int32_t row : {my - 1, my + 1}) DrawLine(x0 + 1, row, x1 - 1, row);
}

// The line counterpart of DrawRectangleMark: while it is being edited, handle 0 circles the fixed
// start; a finished line shows both ends and the middle.
void CRoamBase::DrawLineMark(const ImageRect& r) {
  const int32_t x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  if (mark_.rubberBand || !mark_.finished) {
    if (handle_ == 0) FrameCircle(x0, y0, 4);
  } else {
    FrameCircle(x0, y0, 4);
    FrameCircle(x1, y1, 4);
    FrameCircle(Mid(x0, x1), Mid(y0, y1), 3);
    // A line is not sorted, so the upper left corner of its extent is worked out here, to match
    // the x0, y0 a rectangle passes.
    SetAntsPattern(std::min(x0, x1), std::min(y0, y1));
  }
  DrawLine(x0, y0, x1, y1);
}

// Spans the anchor and the last pointer position, sorted because DrawOutline expects the smaller
// values first. The same two points must still be stored when it is called again to erase.
void CRoamBase::DrawZoomRubberBand() {
  const ImagePoint a = pointer_.anchor, b = pointer_.last;
  FocusDrawing(true);
  SetPenXor();
  SetColorBlack();
  SetPenPattern(false);
  DrawOutline({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  FocusDrawing(false);
}

// ---- Measurements and readouts ----

void CRoamBase::UpdateMeasurement() {
  if (!roam_) return;
  const ImageRect r = GetMarkRect();
  const RoamToolCode tool = selectedTool_;
  switch (tool) {
    case RoamToolCode::kObjectLine:
    case RoamToolCode::kObjectRect:
    case RoamToolCode::kScreenLine:
      if (tools_)
        tools_->SetMeasureLine({r.left, r.top, r.right, r.bottom}, tool, MeasureLineUpdate::kTrack);
      break;
    case RoamToolCode::kScreenAuto:
      ShowScreenMeasurement();
      break;
    case RoamToolCode::kColor: {
      ColorReading c;
      if (!roam_->MeasureColorInRect(r.left, r.top, r.right, r.bottom, c))
        ClearReadoutOfLostPage();
      else if (tools_)
        tools_->ShowColorResult(c, false);
      break;
    }
    case RoamToolCode::kDensity: {
      DensityReadings d{};
      if (!roam_->MeasureDensityInRect(r.left, r.top, r.right, r.bottom, d))
        ClearReadoutOfLostPage();
      else if (tools_)
        tools_->ShowDensityResult(d, false);
      break;
    }
    case RoamToolCode::kBarcode:
      // Unlike the cases above, the reader itself comes from the palette, so nothing can be read
      // without it.
      if (!tools_) break;
      if (roam_->ReadBarcodeRegion(r.left, r.top, r.right, r.bottom, tools_->GetBarCodeReader(),
                                   true))
        tools_->ShowBarCodeResult(false);
      else
        ClearReadoutOfLostPage();
      break;
    default:
      break;
  }
}

// Analyses the area in the direction it was drawn. An analysis may take several calls:
// kNotFinished keeps analysisRunning_ set, which also means that a marker is on the screen.
void CRoamBase::ShowScreenMeasurement() {
  const ImageRect r = GetMarkRect();
  // The analysis grows from the corner the mark was started at.
  const bool leftStart = mark_.startX <= mark_.endX, topStart = mark_.startY <= mark_.endY;
  ScreenReadings readings{};
  ScreenStatus status = ScreenStatus::kNoResult;
  const bool ok = roam_->AnalyseScreenArea(
      leftStart ? r.left : r.right, topStart ? r.top : r.bottom, leftStart ? r.right : r.left,
      topStart ? r.bottom : r.top, readings, status);
  if (ok && tools_) tools_->ShowScreenResults(readings, false);
  if (!ok) ClearReadoutOfLostPage();
  if (status == ScreenStatus::kNotFinished) {
    // The marker at the old distance is erased before analysisMarker_ changes; drawn afterwards,
    // the XOR would hit other pixels and leave the old cross behind.
    if (analysisRunning_) DrawAnalysisMarker();
    analysisRunning_ = true;
    analysisMarker_ = roam_->GetScreenPositionsDone() - 1;
    DrawAnalysisMarker();
  } else if (analysisRunning_) {
    // The analysis has ended, so this second drawing removes the last marker.
    DrawAnalysisMarker();
    analysisRunning_ = false;
  }
}

void CRoamBase::ClearReadoutOfLostPage() {
  // Other refusals (tiles not drawn yet, memory) keep the last reading: the
  // next move measures again.
  if (roam_ && roam_->HasLostFiles()) ResetToolReadout(2);
}

// Puts the current tool's readout back to its empty state, passing true where UpdateMeasurement
// passes false. Mode 2 is what ClearReadoutOfLostPage uses.
void CRoamBase::ResetToolReadout(int32_t mode) {
  if (!roam_ || !tools_ || !IsMeasuringTool(selectedTool_)) return;
  switch (selectedTool_) {
    case RoamToolCode::kScreenAuto: {
      ScreenReadings readings{};
      // In mode 2 the engine is not asked and the value-initialised readings are shown. Otherwise
      // the engine fills them for the point (-1, -1), which lies off the page. The density case
      // works the same way.
      if (mode != 2) {
        ScreenStatus status;
        roam_->MeasureScreenAtPoint(-1, -1, readings, status);
      }
      tools_->ShowScreenResults(readings, true);
      // Cleared without drawing, so a marker still on the screen has to go with a redraw of the
      // view.
      analysisRunning_ = false;
      break;
    }
    case RoamToolCode::kColor: {
      ColorReading c{100, 100, 100};
      tools_->ShowColorResult(c, true);
      break;
    }
    case RoamToolCode::kDensity: {
      DensityReadings d{};
      if (mode != 2) roam_->MeasureDensityAtPoint(-1, -1, d);
      tools_->ShowDensityResult(d, true);
      break;
    }
    case RoamToolCode::kBarcode:
      tools_->ShowBarCodeResult(true);
      break;
    default:
      // The line and rectangle measures have no reading to empty; they get an empty line, and the
      // mode is passed on as the kind of update.
      tools_->SetMeasureLine({}, selectedTool_, static_cast<MeasureLineUpdate>(mode));
      break;
  }
}
