/*
 * Draws lines, shapes, text and tiles into an in-memory 32-bit image and lets a widget copy that
 * image to the screen. Lines, frames and filled shapes first build a clipped coverage mask, and
 * ApplyCoverage then lets pen mode and pattern decide each pixel; erasing, inverting, scrolling,
 * tiles and text write the image directly. Both routes add to one changed rectangle, which the
 * outermost EndDrawing hands back. In the widget, Refresh gathers the invalid area and queues one
 * UpdatePort, which has DrawSelf redraw it and then schedules the repaint. Qt's input events are
 * translated and passed to virtual hooks.
 */
#include "ui/kit/PixelPort.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/clock/Ticks.h"
#include "ui/kit/Commander.h"
#include "ui/kit/ExceptionGuard.h"

namespace kit {

// Rotates the rows of the dash upwards. The double modulo keeps the shift in 0 to 7 for negative
// phases too: phase -1 gives -1 + 8 = 7, so row 0 takes dash row 7.
Pattern AntsPattern(int phase) {
  Pattern result;
  const int shift = ((phase % 8) + 8) % 8;
  for (int row = 0; row < 8; ++row) result[size_t(row)] = kDashPattern[size_t((row + shift) % 8)];
  return result;
}

// The stride is converted from pixels to the bytes QImage expects, so 256 pixels become 1024.
// Passing const data makes Qt copy the pixels before any write through the image, so the tile
// itself stays unchanged.
QImage WrapTile(const TileView& tile) {
  return QImage(reinterpret_cast<const uchar*>(tile.pixels), tile.width, tile.height,
                qsizetype(tile.stridePixels) * 4, QImage::Format_RGB32);
}

// ---- PixelPortStore ----

PixelPortStore::PixelPortStore(QSize size, QRgb background) {
  // Must be set before Resize, which fills the new image with it.
  back_ = background | 0xFF000000u;
  Resize(size);
}

// Negative sizes become 0. The early return needs a non-null image as well as an equal size, since
// a null image also reports 0 x 0.
void PixelPortStore::Resize(QSize size) {
  size = size.expandedTo(QSize(0, 0));
  if (size == image_.size() && !image_.isNull()) return;
  QImage next(size, QImage::Format_RGB32);
  next.fill(back_);
  if (!image_.isNull()) {
    const int rows = std::min(size.height(), image_.height());
    // Both images have 4 bytes per pixel, and only the shared top left part is copied, row by row
    // because the widths may differ.
    const int bytes = std::min(size.width(), image_.width()) * 4;
    for (int y = 0; y < rows; ++y)
      std::memcpy(next.scanLine(y), image_.constScanLine(y), size_t(bytes));
  }
  image_ = std::move(next);
  // Drawing relies on the clip lying inside the image, so a smaller image must trim it. A larger
  // image does not widen it again.
  if (hasClip_) clip_ &= image_.rect();
}

// Only the outermost call empties the changed area; nested calls keep adding to it.
void PixelPortStore::BeginDrawing() {
  if (drawingDepth_++ == 0) changed_ = QRect();
}

// A nested call answers an empty rectangle, so the change is reported once, at the outermost end.
QRect PixelPortStore::EndDrawing() {
  ThrowIfNot(drawingDepth_ > 0, kErrAssert, "EndDrawing without BeginDrawing");
  return --drawingDepth_ == 0 ? changed_ : QRect();
}

// Negative sizes become 0, and a pen with a zero side makes Line return without drawing.
void PixelPortStore::SetPenSize(int width, int height) {
  penSize_ = QSize(std::max(width, 0), std::max(height, 0));
}

// Leaves the pen position, the font and the clip as they are. The background also returns to
// white, which is what a later Resize uses for new area.
void PixelPortStore::PenNormal() {
  mode_ = PenMode::Copy;
  pattern_ = kBlackPattern;
  patternOrigin_ = {};
  penSize_ = {1, 1};
  fore_ = 0xFF000000u;
  back_ = 0xFFFFFFFFu;
}

// Replaces the former clip instead of narrowing it. A rectangle wholly outside the image leaves an
// empty clip, and then nothing is drawn.
void PixelPortStore::SetClip(const QRect& clip) {
  clip_ = clip & image_.rect();
  hasClip_ = true;
}

void PixelPortStore::ClearClip() {
  hasClip_ = false;
  clip_ = QRect();
}

// The flag tells an empty clip, which drops all drawing, from no clip, which allows the whole
// image.
QRect PixelPortStore::Clip() const {
  return hasClip_ ? clip_ : image_.rect();
}

// Keeps one bounding rectangle, so two distant changes also report the area between them. Empty
// rectangles add nothing.
void PixelPortStore::Touch(const QRect& r) {
  changed_ |= r;
}

// The leftmost pixel of a row is its highest bit. Masking with 7 repeats the pattern in both
// directions from the origin, also at negative offsets: one pixel left of the origin, -1 & 7 = 7,
// so the shift is 0 and the lowest bit is read.
bool PixelPortStore::PatternBit(int x, int y) const {
  const uint8_t row = pattern_[size_t((y - patternOrigin_.y()) & 7)];
  return (row >> (7 - ((x - patternOrigin_.x()) & 7))) & 1;
}

// Outside the image the answer is 0, which differs from any pen colour because those carry an
// alpha byte of 0xFF.
uint32_t PixelPortStore::PixelAt(int x, int y) const {
  if (!image_.rect().contains(x, y)) return 0;
  return reinterpret_cast<const uint32_t*>(image_.constScanLine(y))[x];
}

// The rectangle must lie inside the image and the mask must hold width x height bytes, row after
// row; neither is checked here. Callers meet this by intersecting with Clip() and using Coverage.
void PixelPortStore::ApplyCoverage(const QRect& rect, const std::vector<uint8_t>& mask) {
  ThrowIfNot(IsDrawing(), kErrAssert, "drawing outside BeginDrawing/EndDrawing");
  if (rect.isEmpty()) return;
  const int w = rect.width();
  QRect touched;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
    const uint8_t* cover = &mask[size_t(y - rect.top()) * size_t(w)];
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (!cover[x - rect.left()]) continue;
      const bool bit = PatternBit(x, y);
      uint32_t& pixel = row[x];
      switch (mode_) {
        case PenMode::Copy:
          pixel = bit ? fore_ : back_;
          break;
        case PenMode::Or:
          if (bit) pixel = fore_;
          break;
        case PenMode::Xor:
          if (bit) pixel = (pixel ^ 0x00FFFFFFu) | 0xFF000000u;
          break;
      }
      // Covered pixels count as touched even where a clear pattern bit left them alone in Or or
      // Xor mode.
      touched |= QRect(x, y, 1, 1);
    }
  }
  Touch(touched);
}

namespace {

// A coverage map over a rectangle.
struct Coverage {
  QRect rect;
  std::vector<uint8_t> mask;

  explicit Coverage(const QRect& r)
      : rect(r), mask(size_t(std::max(0, r.width() * r.height())), 0) {}
  // Points outside the rectangle are ignored, so callers need not clip them.
  void Set(int x, int y) {
    if (rect.contains(x, y))
      mask[size_t(y - rect.top()) * size_t(rect.width()) + size_t(x - rect.left())] = 1;
  }
  // Marks only the part inside the map. With no overlap the intersection has its bottom above its
  // top, so the loop does not run and no index is formed.
  void SetRect(const QRect& r) {
    const QRect part = r & rect;
    for (int y = part.top(); y <= part.bottom(); ++y)
      std::memset(
          &mask[size_t(y - rect.top()) * size_t(rect.width()) + size_t(part.left() - rect.left())],
          1, size_t(part.width()));
  }
};

// Tests the pixel's centre against the ellipse that fills the rectangle. In a 4 x 4 rectangle at
// the origin, pixel (0, 0) gives 0.75² + 0.75² = 1.125 and is outside, while (1, 0) gives 0.0625 +
// 0.5625 = 0.625 and is inside. The empty check also avoids dividing by zero.
bool InsideOval(const QRect& r, int x, int y) {
  if (r.isEmpty()) return false;
  const double a = r.width() / 2.0, b = r.height() / 2.0;
  const double dx = (x + 0.5 - (r.left() + a)) / a, dy = (y + 0.5 - (r.top() + b)) / b;
  return dx * dx + dy * dy <= 1.0;
}

}  // namespace

// The pen moves to the end even if clipping or an empty pen leaves nothing drawn; Line by itself
// does not move it.
void PixelPortStore::LineTo(int x, int y) {
  Line(pen_, {x, y});
  pen_ = {x, y};
}

void PixelPortStore::Line(QPoint from, QPoint to) {
  if (penSize_.isEmpty()) return;
  // From the corners' extremes: QRect(from, to) is empty, and stays so when
  // normalised, for a line one pixel up or to the left.
  const QRect span = QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                           QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())))
                         .adjusted(0, 0, penSize_.width() - 1, penSize_.height() - 1);
  // Pen footprints along the path overlap, so they are gathered in a mask first. Applied one by
  // one in Xor mode, they would invert shared pixels several times.
  Coverage cover(span & Clip());
  if (!cover.rect.isEmpty()) {
    int x0 = from.x(), y0 = from.y();
    const int x1 = to.x(), y1 = to.y();
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Bresenham's algorithm with dy held negative, so err balances both axes. From (0, 0) to (3,
    // 1), dx = 3, dy = -1 and err starts at 2; the path visits (0, 0), (1, 0), (2, 1) and (3, 1).
    int err = dx + dy;
    for (;;) {
      cover.SetRect(QRect(x0, y0, penSize_.width(), penSize_.height()));
      if (x0 == x1 && y0 == y1) break;
      // Both tests use the error from before this step, so one pass may move in x and y together,
      // as a diagonal needs.
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  ApplyCoverage(cover.rect, cover.mask);
}

// Covers what lies in the frame but not in the rectangle left after taking the pen size off each
// side. A frame 10 wide with a pen 3 wide leaves 4 in the middle; a pen too big for any interior
// fills the whole frame.
void PixelPortStore::FrameRect(const QRect& r) {
  const QRect frame = r.normalized();
  Coverage cover(frame & Clip());
  const QRect inner =
      frame.adjusted(penSize_.width(), penSize_.height(), -penSize_.width(), -penSize_.height());
  // The emptiness test comes first because an inverted QRect can still claim to contain points.
  for (int y = cover.rect.top(); y <= cover.rect.bottom(); ++y)
    for (int x = cover.rect.left(); x <= cover.rect.right(); ++x)
      if (inner.isEmpty() || !inner.contains(x, y)) cover.Set(x, y);
  ApplyCoverage(cover.rect, cover.mask);
}

// Being already clipped, the map is covered completely, and pen mode and pattern then apply as for
// other shapes.
void PixelPortStore::PaintRect(const QRect& r) {
  Coverage cover(r.normalized() & Clip());
  cover.SetRect(cover.rect);
  ApplyCoverage(cover.rect, cover.mask);
}

// Skips ApplyCoverage, so mode and pattern play no part.
void PixelPortStore::EraseRect(const QRect& r) {
  ThrowIfNot(IsDrawing(), kErrAssert, "drawing outside BeginDrawing/EndDrawing");
  const QRect area = r.normalized() & Clip();
  if (area.isEmpty()) return;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
    std::fill(row + area.left(), row + area.left() + area.width(), back_);
  }
  Touch(area);
}

void PixelPortStore::InvertRect(const QRect& r) {
  ThrowIfNot(IsDrawing(), kErrAssert, "drawing outside BeginDrawing/EndDrawing");
  const QRect area = r.normalized() & Clip();
  if (area.isEmpty()) return;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
    // Flips the three colour bytes and keeps alpha at 0xFF, so a second call over the same area
    // restores it.
    for (int x = area.left(); x <= area.right(); ++x) row[x] = (row[x] ^ 0x00FFFFFFu) | 0xFF000000u;
  }
  Touch(area);
}

// The ring is what lies inside the outer ellipse but outside the inner one. If the pen leaves no
// interior, InsideOval answers false for the empty inner rectangle and the oval is filled.
void PixelPortStore::FrameOval(const QRect& r) {
  const QRect outer = r.normalized();
  const QRect inner =
      outer.adjusted(penSize_.width(), penSize_.height(), -penSize_.width(), -penSize_.height());
  Coverage cover(outer & Clip());
  for (int y = cover.rect.top(); y <= cover.rect.bottom(); ++y)
    for (int x = cover.rect.left(); x <= cover.rect.right(); ++x)
      if (InsideOval(outer, x, y) && !InsideOval(inner, x, y)) cover.Set(x, y);
  ApplyCoverage(cover.rect, cover.mask);
}

void PixelPortStore::PaintOval(const QRect& r) {
  const QRect outer = r.normalized();
  Coverage cover(outer & Clip());
  for (int y = cover.rect.top(); y <= cover.rect.bottom(); ++y)
    for (int x = cover.rect.left(); x <= cover.rect.right(); ++x)
      if (InsideOval(outer, x, y)) cover.Set(x, y);
  ApplyCoverage(cover.rect, cover.mask);
}

void PixelPortStore::SetFont(const QFont& font) {
  font_ = font;
}

void PixelPortStore::DrawString(const std::string& text) {
  // This method does not pass through ApplyCoverage, so it makes the drawing check itself.
  ThrowIfNot(IsDrawing(), kErrAssert, "drawing outside BeginDrawing/EndDrawing");
  const QString qtext = QString::fromStdString(text);
  const QFontMetrics metrics(font_);
  const int width = metrics.horizontalAdvance(qtext);
  {
    // The painter lives in its own block so that it has finished with the image before the method
    // goes on.
    QPainter painter(&image_);
    painter.setClipRect(Clip());
    painter.setFont(font_);
    painter.setPen(QColor::fromRgb(fore_));
    painter.drawText(pen_, qtext);
  }
  // The pen is on the baseline, so the reported box starts one ascent above it.
  Touch(QRect(pen_.x(), pen_.y() - metrics.ascent(), width, metrics.height()) & Clip());
  // The next string continues where this one ends.
  pen_.rx() += width;
}

int PixelPortStore::StringWidth(const std::string& text) const {
  return QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text));
}

FontMetricsInfo PixelPortStore::GetFontInfo() const {
  const QFontMetrics metrics(font_);
  return {metrics.ascent(), metrics.descent(), metrics.leading()};
}

namespace {

// Writes tile pixels x0..x1 (in enlarged coordinates) of one source row,
// each source pixel factor times, with the alpha byte set. KFactor is the
// factor when known at compile time, else 0.
template <int Kfactor>
void ExpandRow(const uint32_t* in, uint32_t* out, int x0, int x1, int runtimeFactor) {
  // A factor fixed at compile time lets the compiler unroll the copying for that size; 0 falls
  // back to the runtime value.
  const int factor = Kfactor ? Kfactor : runtimeFactor;
  if (factor == 1) {
    for (int x = x0; x < x1; ++x) *out++ = in[x] | 0xFF000000u;
    return;
  }
  // Example with factor 3, x0 = 1 and x1 = 7: the first run writes in[0] twice, the whole run
  // writes in[1] three times and the tail writes in[2] once, six pixels in all.
  int sx = x0 / factor;
  int x = x0;
  // A partial first run where the clip cuts into an enlarged pixel.
  for (const int end = std::min(x1, (sx + 1) * factor); x < end; ++x) *out++ = in[sx] | 0xFF000000u;
  if (x > x0) ++sx;
  // Only runs that fit completely before x1 are taken here; the loop below writes the cut one.
  for (; x + factor <= x1; x += factor, ++sx) {
    const uint32_t value = in[sx] | 0xFF000000u;
    for (int k = 0; k < factor; ++k) *out++ = value;
  }
  for (; x < x1; ++x) *out++ = in[sx] | 0xFF000000u;
}

}  // namespace

// Pen mode and pattern are ignored. A missing or empty tile draws nothing.
void PixelPortStore::DrawTile(const TileView& tile, QPoint dest, int factor) {
  ThrowIfNot(IsDrawing(), kErrAssert, "drawing outside BeginDrawing/EndDrawing");
  if (!tile.pixels || tile.width <= 0 || tile.height <= 0) return;
  factor = std::max(factor, 1);
  const QRect target = QRect(dest, QSize(tile.width * factor, tile.height * factor)) & Clip();
  if (target.isEmpty()) return;
  // The clipped range relative to the tile's enlarged left edge, end excluded. With dest.x() = -5
  // and the clip starting at 0, x0 is 5; at factor 2 that is the second half of source pixel 2.
  const int x0 = target.left() - dest.x(), x1 = target.right() + 1 - dest.x();
  // No source row is -1, so the first row is always expanded and previous is set before it is
  // read.
  int previousSourceRow = -1;
  uint32_t* previous = nullptr;
  for (int y = target.top(); y <= target.bottom(); ++y) {
    auto* out = reinterpret_cast<uint32_t*>(image_.scanLine(y)) + target.left();
    const int sourceRow = (y - dest.y()) / factor;
    // Enlarged rows of the same source row are identical, so the finished one is copied instead of
    // expanded again.
    if (sourceRow == previousSourceRow) {
      std::memcpy(out, previous, size_t(target.width()) * 4);
      continue;
    }
    const uint32_t* in = tile.pixels + size_t(sourceRow) * size_t(tile.stridePixels);
    switch (factor) {
      case 1:
        ExpandRow<1>(in, out, x0, x1, 1);
        break;
      case 2:
        ExpandRow<2>(in, out, x0, x1, 2);
        break;
      default:
        ExpandRow<0>(in, out, x0, x1, factor);
        break;
    }
    previousSourceRow = sourceRow;
    previous = reinterpret_cast<uint32_t*>(image_.scanLine(y)) + target.left();
  }
  Touch(target);
}

// Works within the image bounds and pays no heed to the clip.
std::vector<QRect> PixelPortStore::ScrollPixels(const QRect& area, int dx, int dy) {
  ThrowIfNot(IsDrawing(), kErrAssert, "drawing outside BeginDrawing/EndDrawing");
  const QRect r = area.normalized() & image_.rect();
  if (r.isEmpty() || (dx == 0 && dy == 0)) return {};
  // Nothing would survive such a move, so no pixel is touched and the whole area is handed back
  // for redrawing.
  if (std::abs(dx) >= r.width() || std::abs(dy) >= r.height()) return {r};
  // For a 10 x 10 area at the origin moved by (3, -2), 7 pixels of 8 rows survive: they are read
  // from x = 0, y = 2 on and written from x = 3, y = 0 on.
  const int w = r.width() - std::abs(dx);
  const int srcX = dx >= 0 ? r.left() : r.left() - dx;
  const int dstX = dx >= 0 ? r.left() + dx : r.left();
  const int rows = r.height() - std::abs(dy);
  for (int i = 0; i < rows; ++i) {
    // Copy rows in the order that never overwrites a row still to be read.
    const int k = dy > 0 ? rows - 1 - i : i;
    const int srcY = (dy >= 0 ? r.top() : r.top() - dy) + k;
    const int dstY = srcY + dy;
    // In a purely horizontal move source and destination share a row and overlap, hence memmove.
    std::memmove(reinterpret_cast<uint32_t*>(image_.scanLine(dstY)) + dstX,
                 reinterpret_cast<const uint32_t*>(image_.constScanLine(srcY)) + srcX,
                 size_t(w) * 4);
  }
  Touch(r);
  std::vector<QRect> exposed;
  // The horizontal strip leaves out what the vertical one covers, so they never overlap. In the
  // (3, -2) example they are x 0 to 2 over the full height, and x 3 to 9 in rows 8 and 9.
  QRect remaining = r;
  if (dx > 0) {
    exposed.push_back(QRect(r.left(), r.top(), dx, r.height()));
    remaining.setLeft(r.left() + dx);
  } else if (dx < 0) {
    exposed.push_back(QRect(r.right() + 1 + dx, r.top(), -dx, r.height()));
    remaining.setRight(r.right() + dx);
  }
  if (dy > 0)
    exposed.push_back(QRect(remaining.left(), r.top(), remaining.width(), dy));
  else if (dy < 0)
    exposed.push_back(QRect(remaining.left(), r.bottom() + 1 + dy, remaining.width(), -dy));
  return exposed;
}

// ---- PixelPort ----

PixelPort::PixelPort(QWidget* parent, PaneIDT id) : QWidget(parent), Pane(id) {
  // With tracking on, moves arrive without a pressed button, which MouseWithin and AdjustCursor
  // depend on.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // Tells Qt not to clear the background first, since paintEvent copies opaque pixels over it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  store_.Resize(size());
}

// Calls made before the queued update runs only enlarge the invalid area. Qt drops the queued call
// if the pane is destroyed first.
void PixelPort::Refresh(const QRect& area) {
  invalid_ |= area.isEmpty() ? rect() : (area & rect());
  if (updatePosted_) return;
  updatePosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { Guarded("PixelPort update", [this] { UpdatePort(); }); },
      Qt::QueuedConnection);
}

void PixelPort::UpdatePort() {
  // Flag and area are cleared before drawing, so a Refresh made inside DrawSelf queues another
  // update. After a direct call, an update still in the queue finds nothing invalid and returns.
  updatePosted_ = false;
  const QRect area = invalid_ & store_.Bounds();
  invalid_ = QRect();
  if (area.isEmpty()) return;
  store_.BeginDrawing();
  try {
    store_.PenNormal();
    store_.SetClip(area);
    DrawSelf(store_, area);
  } catch (...) {
    // Ends the drawing so that the nesting count stays balanced, and shows what was drawn before
    // the exception. The area is no longer marked invalid, so it is not tried again by itself.
    store_.ClearClip();
    ShowChange(store_.EndDrawing());
    throw;
  }
  store_.ClearClip();
  store_.EndDrawing();
  // Repaints the whole area asked for, whatever the store reports as changed.
  update(area);
}

void PixelPort::ShowChange(const QRect& changed) {
  if (!changed.isEmpty()) update(changed);
}

// Fills with the background colour, which UpdatePort has just set to white.
void PixelPort::DrawSelf(PixelPortStore& port, const QRect& area) {
  port.EraseRect(area);
}

void PixelPort::ClickSelf(const MouseEvent&) {}
void PixelPort::MouseUp(const MouseEvent&) {}
void PixelPort::MouseWithin(const MouseEvent&) {}
void PixelPort::MouseEnter(const MouseEvent&) {}
void PixelPort::MouseLeave() {}
void PixelPort::AdjustCursor(const MouseEvent&) {}
void PixelPort::ActivateSelf(bool) {}
void PixelPort::ResizeFrame(QSize) {}

// Asks the nearest Commander among the parents and takes its answer as final, even when it refuses
// the key.
bool PixelPort::HandleKeyPress(const KeyEvent& key) {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* commander = dynamic_cast<Commander*>(w)) return commander->HandleKeyPress(key);
  }
  return false;
}

void PixelPort::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect area = event->rect() & store_.Bounds();
  // Source and target are the same rectangle, so the copy is not scaled in pane coordinates.
  painter.drawImage(area, store_.Image(), area);
}

void PixelPort::resizeEvent(QResizeEvent*) {
  // The store takes its new size first, so ResizeFrame already sees the new bounds.
  store_.Resize(size());
  ResizeFrame(size());
  Refresh();
}

// Counts clicks itself, so a third quick press gives 3 where Qt reports only single and double.
// Time and distance are measured from the previous press, not the first of the series.
void PixelPort::PressAt(QMouseEvent* event, int) {
  const uint64_t now = platform::Ticks();
  // Converts milliseconds at 60 ticks a second: 500 ms becomes 30 ticks.
  const uint64_t doubleTicks = uint64_t(QApplication::doubleClickInterval()) * 60 / 1000;
  const QPoint where = event->position().toPoint();
  // The distance adds both axes, so 3 across and 1 down still belongs to the series, but 3 and 2
  // starts a new one.
  const bool again = clickCount_ > 0 && now - lastClickTicks_ <= doubleTicks &&
                     (where - lastClickWhere_).manhattanLength() <= 4;
  clickCount_ = again ? clickCount_ + 1 : 1;
  lastClickTicks_ = now;
  lastClickWhere_ = where;
  ClickSelf(TranslateMouse(*event, clickCount_));
}

void PixelPort::mousePressEvent(QMouseEvent* event) {
  PressAt(event, 1);
}

// Qt sends this event in place of the second press, so it must feed the same count.
void PixelPort::mouseDoubleClickEvent(QMouseEvent* event) {
  PressAt(event, 2);
}

void PixelPort::mouseReleaseEvent(QMouseEvent* event) {
  // Carries the count of the press that it ends.
  MouseUp(TranslateMouse(*event, clickCount_));
}

void PixelPort::mouseMoveEvent(QMouseEvent* event) {
  const MouseEvent mouse = TranslateMouse(*event, 0);
  AdjustCursor(mouse);
  MouseWithin(mouse);
}

// The event is filled in by hand because QEnterEvent is not a QMouseEvent.
void PixelPort::enterEvent(QEnterEvent* event) {
  MouseEvent mouse;
  mouse.where = event->position().toPoint();
  mouse.globalWhere = event->globalPosition().toPoint();
  mouse.clickCount = 0;
  mouse.modifiers = TranslateModifiers(event->modifiers());
  mouse.when = platform::Ticks();
  MouseEnter(mouse);
  AdjustCursor(mouse);
}

void PixelPort::leaveEvent(QEvent*) {
  MouseLeave();
}

// An ignored key is offered by Qt to the parent widget.
void PixelPort::keyPressEvent(QKeyEvent* event) {
  KeyEvent key;
  if (TranslateKey(*event, key) && HandleKeyPress(key))
    event->accept();
  else
    event->ignore();
}

void PixelPort::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) ActivateSelf(isActiveWindow());
  QWidget::changeEvent(event);
}

// QWidget::event calls the handlers above, so this one guard covers them all. If Guarded answers
// false, the event counts as handled and Qt does not pass it on.
bool PixelPort::event(QEvent* event) {
  bool result = true;
  if (!Guarded("PixelPort event", [&] { result = QWidget::event(event); })) return true;
  return result;
}

}  // namespace kit
