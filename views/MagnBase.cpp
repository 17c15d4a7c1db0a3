// The magnifier's geometry and drawing order. Positions are computed in 64
// bits: a guide or a mark may lie far from the pointer on a large page at a
// high zoom, and only what reaches the pane is drawn.
#include "views/MagnBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t kDefaultSourceSide = 33;
// Lines whose ends lie within this distance of the pane are drawn as given;
// longer ones are clipped first, so that the pen never walks far outside.
constexpr int64_t kDirectLineLimit = 1 << 14;

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The middle of the magnified pixel that holds v (t >= 2), else v, floored.
int64_t SnapGuide(double v, int32_t t) {
  if (t >= 2) v = v - std::fmod(v, t) + t / 2;
  return static_cast<int64_t>(std::floor(std::clamp(v, -1e15, 1e15)));
}

int64_t SnapLine(int64_t v, int32_t t) {
  return t >= 2 ? v - v % t + t / 2 : v;
}

}  // namespace

// ---- MagnifierGeometry ----

MagnifierGeometry::MagnifierGeometry(ViewSize frame, ViewSize source, int32_t magnification,
                                     int32_t centreX, int32_t centreY)
    : frame_{std::max(frame.width, 0), std::max(frame.height, 0)},
      source_{source.width > 0 ? source.width : kDefaultSourceSide,
              source.height > 0 ? source.height : kDefaultSourceSide},
      t_(std::max(magnification, 1)),
      cx_(centreX),
      cy_(centreY) {
  // A pane smaller than the source still gives cells of one pixel.
  cw_ = std::max(frame_.width / source_.width, 1);
  ch_ = std::max(frame_.height / source_.height, 1);
  const int64_t left = frame_.width / 2 - int64_t{t_} * cw_ / 2;
  const int64_t top = frame_.height / 2 - int64_t{t_} * ch_ / 2;
  // The frame spans the whole tile pixel, odd cell sizes included.
  centre_ = {Clamp32(left), Clamp32(top), Clamp32(left + int64_t{t_} * cw_),
             Clamp32(top + int64_t{t_} * ch_)};
}

MagnCell MagnifierGeometry::CellOf(int32_t x, int32_t y) const {
  const int64_t dx = int64_t{cw_} * (int64_t{x} - cx_);
  const int64_t dy = int64_t{ch_} * (int64_t{y} - cy_);
  return {Clamp32(centre_.left + dx), Clamp32(centre_.top + dy), Clamp32(centre_.right + dx),
          Clamp32(centre_.bottom + dy)};
}

int64_t MagnifierGeometry::ColumnOf(int64_t x) const {
  return frame_.width / 2 + int64_t{cw_} * (x - cx_);
}

int64_t MagnifierGeometry::RowOf(int64_t y) const {
  return frame_.height / 2 + int64_t{ch_} * (y - cy_);
}

MagnifiedPicture MagnifierGeometry::Picture(const CBitmap& source) const {
  // The source starts at roam-image point centre - half a side, so the tile
  // pixel under the pointer is its pixel (floor(c / t) - floor((c - half) / t)).
  const int64_t indexX = FloorDiv(cx_, t_) - FloorDiv(int64_t{cx_} - source_.width / 2, t_);
  const int64_t indexY = FloorDiv(cy_, t_) - FloorDiv(int64_t{cy_} - source_.height / 2, t_);
  const int32_t cellW = t_ * cw_, cellH = t_ * ch_;
  return {.source = &source,
          .left = Clamp32(centre_.left - indexX * cellW),
          .top = Clamp32(centre_.top - indexY * cellH),
          .cellWidth = cellW,
          .cellHeight = cellH};
}

// ---- CMagnBase ----

struct CMagnBase::Drawing {
  MagnifierGeometry geometry;
  ViewSize frame;
  int32_t magnification;
};

void CMagnBase::Clear() {
  FocusDrawing(true);
  EraseWhite();
  FocusDrawing(false);
}

void CMagnBase::Update(const MagnifierFeed& feed) {
  const ViewSize frame = GetFrameSize();
  const bool hasSource = feed.source && !feed.source->IsEmpty();
  const ViewSize source =
      hasSource ? ViewSize{feed.source->Width(), feed.source->Height()} : ViewSize{};
  const int32_t t = std::max(feed.magnification, 1);
  const Drawing d{MagnifierGeometry(frame, source, t, feed.centreX, feed.centreY),
                  {std::max(frame.width, 0), std::max(frame.height, 0)},
                  t};
  const int32_t dw = feed.duplexOffsetX, dh = feed.duplexOffsetY;

  FocusDrawing(true);
  if (hasSource)
    DrawMagnified(d.geometry.Picture(*feed.source));
  else
    EraseWhite();

  if (feed.mark) {
    SetColorBlue();
    SetPenPattern(true);
    DrawMark(d, *feed.mark);
  }

  // The seams between the two sides.
  if (dw > 0 || dh > 0) {
    SetColorRed();
    SetPenPattern(false);
    if (dw > 0) {
      const int64_t x = d.geometry.ColumnOf(dw);
      if (x >= 0 && x <= d.frame.width) Line(d, x, 0, x, d.frame.height);
    }
    if (dh > 0) {
      const int64_t y = d.geometry.RowOf(dh);
      if (y >= 0 && y <= d.frame.height) Line(d, 0, y, d.frame.width, y);
    }
  }

  DrawSelections(d, feed);

  SetColorRed();
  SetPenPattern(true);
  FrameCell(d, d.geometry.CentreCell());

  // Moving lines are XOR, so that the roam pane's next update erases them.
  SetPenXor();
  SetColorBlack();
  if (feed.draggedX >= 0) {
    // A line on the second side is shown where it falls on the first.
    const int64_t x = feed.draggedX >= dw ? int64_t{feed.draggedX} - dw : feed.draggedX;
    DrawVerticalLine(d, SnapLine(x, t), dw);
  }
  if (feed.draggedY >= 0) {
    const int64_t y = feed.draggedY >= dh ? int64_t{feed.draggedY} - dh : feed.draggedY;
    DrawHorizontalLine(d, SnapLine(y, t), dh);
  }
  SetPenPattern(false);
  DrawGuides(d, feed.verticalGuides, true, dw);
  DrawGuides(d, feed.horizontalGuides, false, dh);
  FocusDrawing(false);
}

void CMagnBase::FrameCell(const Drawing& d, const MagnCell& cell) {
  if (cell.right <= 0 || cell.bottom <= 0 || cell.left >= d.frame.width ||
      cell.top >= d.frame.height)
    return;
  MoveTo(cell.left, cell.top);
  LineTo(cell.right - 1, cell.top);
  LineTo(cell.right - 1, cell.bottom - 1);
  LineTo(cell.left, cell.bottom - 1);
  LineTo(cell.left, cell.top);
}

void CMagnBase::Line(const Drawing& d, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t w = d.frame.width, h = d.frame.height;
  auto near = [&](int64_t v, int64_t size) {
    return v >= -kDirectLineLimit && v <= size + kDirectLineLimit;
  };
  if (near(x0, w) && near(x1, w) && near(y0, h) && near(y1, h)) {
    MoveTo(Clamp32(x0), Clamp32(y0));
    LineTo(Clamp32(x1), Clamp32(y1));
    return;
  }
  // Clip to the pane with a pixel to spare on each side.
  double ax = double(x0), ay = double(y0);
  const double ddx = double(x1 - x0), ddy = double(y1 - y0);
  double lo = 0, hi = 1;
  const double p[4] = {-ddx, ddx, -ddy, ddy};
  const double q[4] = {ax + 1, double(w + 1) - ax, ay + 1, double(h + 1) - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0)
      lo = std::max(lo, r);
    else
      hi = std::min(hi, r);
    if (lo > hi) return;
  }
  MoveTo(Clamp32(std::llround(ax + lo * ddx)), Clamp32(std::llround(ay + lo * ddy)));
  LineTo(Clamp32(std::llround(ax + hi * ddx)), Clamp32(std::llround(ay + hi * ddy)));
}

void CMagnBase::DrawVerticalLine(const Drawing& d, int64_t p, int32_t duplexWidth) {
  auto at = [&](int64_t column) {
    const int64_t x = d.geometry.ColumnOf(column);
    if (x >= 0 && x <= d.frame.width) Line(d, x, 0, x, d.frame.height);
  };
  if (duplexWidth > 0) {
    if (p < 0 || p >= duplexWidth) return;
    at(p);
    at(p + duplexWidth);
    return;
  }
  at(p);
}

void CMagnBase::DrawHorizontalLine(const Drawing& d, int64_t p, int32_t duplexHeight) {
  auto at = [&](int64_t row) {
    const int64_t y = d.geometry.RowOf(row);
    if (y >= 0 && y <= d.frame.height) Line(d, 0, y, d.frame.width, y);
  };
  if (duplexHeight > 0) {
    if (p < 0 || p >= duplexHeight) return;
    at(p);
    at(p + duplexHeight);
    return;
  }
  at(p);
}

void CMagnBase::DrawMark(const Drawing& d, const MagnifierMark& mark) {
  const ImageRect& r = mark.rect;
  const MagnifierGeometry& g = d.geometry;
  FrameCell(d, g.CellOf(r.left, r.top));
  if (mark.handles) FrameCell(d, g.CellOf(r.right, r.bottom));
  const int64_t p = g.ColumnOf(r.left), q = g.RowOf(r.top);
  const int64_t rx = g.ColumnOf(r.right), s = g.RowOf(r.bottom);
  if (!mark.rectangle) {
    Line(d, p, q, rx, s);
    return;
  }
  FrameCell(d, g.CellOf(r.left, r.bottom));
  FrameCell(d, g.CellOf(r.right, r.top));
  if (mark.selection) {
    for (const int64_t x : {p, rx})
      if (x >= 0 && x <= d.frame.width) Line(d, x, 0, x, d.frame.height);
    for (const int64_t y : {q, s})
      if (y >= 0 && y <= d.frame.height) Line(d, 0, y, d.frame.width, y);
    return;
  }
  Line(d, p, q, rx, q);
  Line(d, rx, q, rx, s);
  Line(d, rx, s, p, s);
  Line(d, p, s, p, q);
}

void CMagnBase::DrawSelections(const Drawing& d, const MagnifierFeed& feed) {
  const SelectionRectList* list = feed.selection;
  if (!feed.showSelection || !list || list->count <= 0) return;
  const int32_t count = std::min(list->count, SelectionRectList::kCapacity);
  const bool currentOnly = feed.currentSelectionOnly && count > 1;
  SetColorBlue();
  for (int32_t i = 0; i < count; ++i) {
    if (currentOnly && i != list->current) continue;
    const SelectionRectList::Rect& rect = list->rects[i];
    auto round = [](double v) { return std::llround(std::clamp(v, -1e15, 1e15)); };
    const int64_t l = round(rect.left), t = round(rect.top);
    const int64_t r = round(rect.right), b = round(rect.bottom);
    SetPenPattern(i == list->current || feed.currentSelectionOnly);
    DrawVerticalLine(d, l, feed.duplexOffsetX);
    DrawVerticalLine(d, r, feed.duplexOffsetX);
    DrawHorizontalLine(d, t, feed.duplexOffsetY);
    DrawHorizontalLine(d, b, feed.duplexOffsetY);
    SetPenPattern(true);
    for (const int64_t y : {t, b})
      for (const int64_t x : {l, r}) FrameCell(d, d.geometry.CellOf(Clamp32(x), Clamp32(y)));
  }
}

void CMagnBase::DrawGuides(const Drawing& d, const GuideList* guides, bool vertical,
                           int32_t duplex) {
  if (!guides) return;
  // Guides that land on one line are drawn once: XOR would erase the line
  // the second time.
  int64_t drawn[GuideList::kCapacity];
  int32_t drawnCount = 0;
  const int32_t count = std::clamp(guides->count, 0, GuideList::kCapacity);
  for (int32_t i = 0; i < count; ++i) {
    const int64_t p = SnapGuide(guides->positions[i], d.magnification);
    if (std::find(drawn, drawn + drawnCount, p) != drawn + drawnCount) continue;
    drawn[drawnCount++] = p;
    if (vertical)
      DrawVerticalLine(d, p, duplex);
    else
      DrawHorizontalLine(d, p, duplex);
  }
}
