// CRoamView: CRoamBase's primitives in the pixel port's store, the image and
// its scrolling, and the toolkit's events.
#include "views/qt/RoamView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWheelEvent>
#include <algorithm>

#include "platform/clock/Ticks.h"
#include "ui/kit/ExceptionGuard.h"
#include "ui/kit/Services.h"
#include "views/qt/PaneModifiers.h"
#include "views/qt/PaneState.h"
#include "views/qt/PortFocus.h"
#include "views/qt/ZoomCursors.h"

namespace {

// The search starts at the widget itself and climbs through its parents, so the nearest commander
// wins. With no commander on the way, or a null widget, the result is null and the view starts
// without a superior.
kit::Commander* RoamCommander(QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (auto* commander = dynamic_cast<kit::Commander*>(widget)) return commander;
  return nullptr;
}

// Coordinate sums are made in 64 bits and saturate here instead of wrapping: 2147483647 + 100
// gives 2147483647, not a negative position.
int32_t ToInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

constexpr kit::Pattern kAntsForward = {0xF8, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C};
constexpr kit::Pattern kAntsBackward = {0x1E, 0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x7C, 0x3C};

// A pattern origin that puts image position (0, 0) on the pattern's first
// bit whatever the scroll position.
QPoint ImageAnchor(ImagePoint scroll) {
  // Only the remainder by 8 matters, as a pattern repeats every 8 pixels. At scroll 13 the origin
  // is -5; image position 0 lies at local -13, exactly one repeat away, so both fall on the same
  // pattern bit.
  return {static_cast<int>(-(int64_t{scroll.x} % 8)), static_cast<int>(-(int64_t{scroll.y} % 8))};
}

}  // namespace

CRoamView::CRoamView(QWidget* parent, kit::PaneIDT id)
    : kit::PixelPort(parent, id), kit::Commander(RoamCommander(parent)) {
  // StrongFocus lets the pane take the keyboard by tabbing and clicking; TakeTarget also gives it
  // the focus when the pointer moves in.
  setFocusPolicy(Qt::StrongFocus);
}

CRoamView::~CRoamView() = default;

// ---- Coordinates ----

QPoint CRoamView::ToLocal(int32_t x, int32_t y) const {
  // At scroll 100, image x 130 is local x 30. ToImage is the inverse, apart from sums that
  // saturate.
  return {ToInt(int64_t{x} - scroll_.x), ToInt(int64_t{y} - scroll_.y)};
}

// The corners are inclusive on both sides, as the two-point QRect constructor also takes its
// second point as the last pixel inside. In a store 400 wide the clamp range is -2 to 401, so a
// right edge at 1000000 becomes 401 and still covers the last visible column, 399.
QRect CRoamView::ToLocal(const ImageRect& r) const {
  // Clamped a little outside the store, so that huge image positions stay
  // within int.
  const QRect bounds = Store().Bounds().adjusted(-2, -2, 2, 2);
  auto clampX = [&](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, bounds.left(), bounds.right()));
  };
  auto clampY = [&](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, bounds.top(), bounds.bottom()));
  };
  return QRect(QPoint(clampX(int64_t{r.left} - scroll_.x), clampY(int64_t{r.top} - scroll_.y)),
               QPoint(clampX(int64_t{r.right} - scroll_.x), clampY(int64_t{r.bottom} - scroll_.y)));
}

ImagePoint CRoamView::ToImage(QPoint local) const {
  return {ToInt(int64_t{local.x()} + scroll_.x), ToInt(int64_t{local.y()} + scroll_.y)};
}

// ---- Image and scrolling ----

void CRoamView::GeometryChanged() {
  // The listener is optional, and calling an empty std::function would throw.
  if (listener_) listener_();
}

void CRoamView::ResizeImage(int32_t width, int32_t height, bool refresh) {
  // The new size must be stored before PinnedScroll runs, since that works out its limits from
  // image_. With a frame 400 wide at scroll 600, shrinking the image from 1000 to 500 pulls the
  // scroll back to 100. CRoamBase hears of the resize only when the scroll position is valid
  // again.
  image_ = {std::max(0, width), std::max(0, height)};
  const bool scrolled = PinnedScroll(scroll_.x, scroll_.y, false);
  CRoamBase::ImageResized();
  // The rulers and overviews follow every scroll, also the image's own.
  if (scrolled) CRoamBase::ImageScrolled(false);
  GeometryChanged();
  if (refresh) Refresh();
}

void CRoamView::ResizeImageTo(int32_t width, int32_t height, bool refresh) {
  ResizeImage(width, height, refresh);
  // A zoom from the keyboard or the wheel.
  PointerStill();
}

void CRoamView::ResizeImageBy(int32_t dw, int32_t dh, bool refresh) {
  // A negative sum is raised to 0 in ResizeImage, so a large negative step leaves an empty image,
  // not a negative one.
  ResizeImageTo(ToInt(int64_t{image_.width} + dw), ToInt(int64_t{image_.height} + dh), refresh);
}

// Changes scroll_ and, with refresh, the pixels, but informs nobody. Callers must pass a true
// result on through CRoamBase::ImageScrolled, and call GeometryChanged so that the listener hears
// of it.
bool CRoamView::PinnedScroll(int32_t x, int32_t y, bool refresh) {
  // The largest scroll keeps the frame's last column on the image's last: image 1000 and frame 400
  // give 600. An image smaller than the frame gives 0, so it stays at the top-left.
  const int64_t maxX = std::max<int64_t>(0, int64_t{image_.width} - width());
  const int64_t maxY = std::max<int64_t>(0, int64_t{image_.height} - height());
  const ImagePoint target{ToInt(std::clamp<int64_t>(x, 0, maxX)),
                          ToInt(std::clamp<int64_t>(y, 0, maxY))};
  if (target == scroll_) return false;
  // Old minus new is the way the pixels travel: scrolling from 100 to 130 gives -30, a move to the
  // left.
  const int64_t dx = int64_t{scroll_.x} - target.x, dy = int64_t{scroll_.y} - target.y;
  if (!refresh) {
    scroll_ = target;
    return true;
  }
  // Draw what is pending at the old position first, then move the pixels
  // and draw the strips the move exposed.
  UpdatePort();
  scroll_ = target;
  kit::PixelPortStore& store = Store();
  // A move of a whole frame or more leaves no pixel to keep, so everything is drawn afresh. Past
  // this test both distances are smaller than the frame, which also makes the narrowing casts
  // below lossless.
  if (std::abs(dx) >= width() || std::abs(dy) >= height()) {
    DrawArea(store.Bounds());
    return true;
  }
  store.BeginDrawing();
  const std::vector<QRect> exposed =
      store.ScrollPixels(store.Bounds(), static_cast<int>(dx), static_cast<int>(dy));
  // scroll_ already holds the target here, so DrawArea turns each exposed strip into the image
  // area now lying under it.
  for (const QRect& strip : exposed) DrawArea(strip);
  update(store.EndDrawing());
  store.ClearClip();
  return true;
}

bool CRoamView::ScrollPinnedImageTo(int32_t x, int32_t y, bool refresh) {
  // When pinning leaves the position as it was, no one is told and nothing is drawn. After a real
  // move PointerStill comes last, because it reads the pointer's image position from the new
  // scroll.
  if (!PinnedScroll(x, y, refresh)) return false;
  CRoamBase::ImageScrolled(refresh);
  GeometryChanged();
  // A scroll by keys, bars or a zoom: the page moved under the pointer.
  PointerStill();
  return true;
}

bool CRoamView::ScrollPinnedImageBy(int32_t dx, int32_t dy, bool refresh) {
  return ScrollPinnedImageTo(ToInt(int64_t{scroll_.x} + dx), ToInt(int64_t{scroll_.y} + dy),
                             refresh);
}

bool CRoamView::ScrollToPanel(int32_t horizontal, int32_t vertical) {
  // The frame counts as at least 1 pixel each way, since it is a divisor below.
  const int32_t fw = std::max(1, width()), fh = std::max(1, height());
  // Rounded up, so a partly filled last panel counts: image 1000 over frame 300 gives (1000 + 299)
  // / 300 = 4 panels.
  const int64_t panelsX = (int64_t{image_.width} + fw - 1) / fw;
  const int64_t panelsY = (int64_t{image_.height} + fh - 1) / fh;
  if (horizontal < 1 || vertical < 1 || horizontal > panelsX || vertical > panelsY) return false;
  int64_t x = int64_t{fw} * (horizontal - 1), y = int64_t{fh} * (vertical - 1);
  CRoamManager* roam = GetRoamManager();
  if (roam && roam->IsPendingViewApplied() && roam->IsDuplexView()) {
    // Shares the unused width of the last panel between both sides. With image 1000 and frame 300
    // the four panels span 1200, so x moves back by (300 - 100) / 2 = 100. Panel 1 then starts at
    // -100, which is why the position is set directly and not through PinnedScroll, which would
    // raise it to 0.
    if (image_.width % fw != 0) x -= (fw - image_.width % fw) / 2;
    if (image_.height % fh != 0) y -= (fh - image_.height % fh) / 2;
  }
  scroll_ = {ToInt(x), ToInt(y)};
  CRoamBase::ImageScrolled(false);
  GeometryChanged();
  PointerStill();
  return true;
}

// ---- Drawing ----

void CRoamView::DrawArea(const QRect& clip) {
  const QRect area = clip & Store().Bounds();
  if (area.isEmpty()) return;
  // drawClip_ is how the area reaches FocusDrawing, which CRoamBase calls without a rectangle. The
  // former value is put back afterwards, so a draw begun within another does not lose the outer
  // one's clip.
  const QRect saved = drawClip_;
  drawClip_ = area;
  const ImagePoint topLeft = ToImage(area.topLeft());
  const ImagePoint bottomRight = ToImage(area.bottomRight());
  CRoamBase::Draw({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
  drawClip_ = saved;
}

void CRoamView::DrawSelf(kit::PixelPortStore&, const QRect& area) {
  DrawArea(area);
}

void CRoamView::FocusDrawing(bool begin) {
  // Outside DrawArea drawClip_ is a null rectangle, so drawing not started by an update passes no
  // area of its own.
  viewsqt::FocusPortDrawing(*this, {.on = begin, .clip = drawClip_, .font = &font()});
}

void CRoamView::Refresh() {
  kit::PixelPort::Refresh(QRect());
}

ViewSize CRoamView::GetFrameSize() {
  return {width(), height()};
}

ImageRect CRoamView::GetRevealedRect() {
  // Right and bottom are the last visible positions: scroll 100 and width 400 give 100 to 499. The
  // frame alone decides this, so with a smaller image the rectangle reaches past the image's edge.
  return {scroll_.x, scroll_.y, ToInt(int64_t{scroll_.x} + width() - 1),
          ToInt(int64_t{scroll_.y} + height() - 1)};
}

void CRoamView::ResizeImageAndScroll(int32_t width, int32_t height, int32_t x, int32_t y) {
  // The pointer is followed once the image has its new scroll position: a
  // zoom read at the old one showed the point of the old zoom's place.
  ResizeImage(width, height, false);
  // ScrollPinnedImageTo follows the pointer itself when it moves the image. The call here covers
  // the case where the position stayed but the size changed. Nothing is drawn by either step, so
  // the caller has to refresh.
  if (!ScrollPinnedImageTo(x, y, false)) PointerStill();
}

void CRoamView::ScrollImageTo(int32_t x, int32_t y, bool refresh) {
  ScrollPinnedImageTo(x, y, refresh);
}

void CRoamView::DrawTile(const CBitmap& tile, int32_t factor) {
  // Empty tiles and tiles in a layout other than packed are skipped silently. Of the rest only the
  // origin is translated to the port; the factor goes to the store unchanged.
  if (tile.IsEmpty() || tile.Layout() != CBitmap::kPacked) return;
  const kit::TileView view{tile.Pixels(), tile.Width(), tile.Height(), tile.Width()};
  Store().DrawTile(view, ToLocal(tile.X(), tile.Y()), factor);
}

void CRoamView::Erase(const ImageRect& rect, QRgb colour) {
  // Edges are inclusive, so left equal to right is still one pixel wide, and only a right edge
  // before the left one means empty. The test must come before ToLocal, whose clamping can pull
  // both edges of an inverted rectangle onto the same value.
  if (rect.left > rect.right || rect.top > rect.bottom) return;
  kit::PixelPortStore& store = Store();
  store.SetBackColor(colour);
  store.EraseRect(ToLocal(rect));
}

void CRoamView::EraseWhite(const ImageRect& rect) {
  Erase(rect, 0xFFFFFF);
}
void CRoamView::EraseRed(const ImageRect& rect) {
  Erase(rect, 0xFF0000);
}
void CRoamView::EraseOrange(const ImageRect& rect) {
  Erase(rect, 0xFF8000);
}

bool CRoamView::IsVisible() {
  return isVisible();
}

bool CRoamView::IsActive() {
  return IsPaneInFront(this);
}

void CRoamView::SetMarchingAnts(bool on, bool direction) {
  // Starting makes the first step due at once, so the next idle call with the pane visible and in
  // front takes it. Starting again while running also resets the pattern to its first phase.
  // Stopping keeps the last pattern.
  antsRunning_ = on;
  if (on) {
    antsPattern_ = direction ? kAntsForward : kAntsBackward;
    nextAntsStep_ = platform::Ticks();
    StartIdling();
  } else {
    StopIdling();
  }
}

void CRoamView::RotateAntsPattern() {
  // Rotating over reverse iterators moves the last row to the front: rows a to h become h, a, b up
  // to g. After eight steps the pattern is back where it began.
  std::rotate(antsPattern_.rbegin(), antsPattern_.rbegin() + 1, antsPattern_.rend());
}

void CRoamView::SetPenCopy() {
  Store().SetPenMode(kit::PenMode::Copy);
}
void CRoamView::SetPenXor() {
  Store().SetPenMode(kit::PenMode::Xor);
}

void CRoamView::SetPenPattern(bool solid) {
  // The anchor depends on the scroll position at the time of the call, so the pattern has to be
  // set again after a scroll before more lines are drawn.
  Store().SetPattern(solid ? kit::kBlackPattern : kit::kDashPattern, ImageAnchor(scroll_));
}

void CRoamView::SetAntsPattern(int32_t x, int32_t y) {
  // Here x and y go to the store as they are, not through ToLocal as in MoveTo and LineTo.
  Store().SetPattern(antsPattern_, {x, y});
}

void CRoamView::SetColorRed() {
  Store().SetForeColor(0xFF0000);
}
void CRoamView::SetColorBlue() {
  Store().SetForeColor(0x0000FF);
}
void CRoamView::SetColorGreen() {
  Store().SetForeColor(0x00FF00);
}
void CRoamView::SetColorBlack() {
  Store().SetForeColor(0x000000);
}
void CRoamView::SetColorWhite() {
  Store().SetForeColor(0xFFFFFF);
}
void CRoamView::SetColorGrey() {
  Store().SetForeColor(0xC0C0C0);
}
void CRoamView::SetColorLightGrey() {
  Store().SetForeColor(0xE0E0E0);
}

void CRoamView::MoveTo(int32_t x, int32_t y) {
  const QPoint p = ToLocal(x, y);
  Store().MoveTo(p.x(), p.y());
}

void CRoamView::LineTo(int32_t x, int32_t y) {
  const QPoint p = ToLocal(x, y);
  Store().LineTo(p.x(), p.y());
}

void CRoamView::FrameCircle(int32_t x, int32_t y, int32_t radius) {
  const QPoint c = ToLocal(x, y);
  // The extra pixel gives the circle a true centre: radius 3 about 10 covers 7 to 13, seven pixels
  // with 10 in the middle.
  Store().FrameOval(QRect(c.x() - radius, c.y() - radius, 2 * radius + 1, 2 * radius + 1));
}

void CRoamView::DrawText(const std::string& text) {
  Store().DrawString(text);
}

int32_t CRoamView::TextWidth(const std::string& text) {
  // Text may be measured outside a drawing pass, so the pane's font is set first; otherwise the
  // width would be that of whichever font the store last held. The ascent and descent below do the
  // same.
  Store().SetFont(font());
  return Store().StringWidth(text);
}

int32_t CRoamView::FontAscent() {
  Store().SetFont(font());
  return Store().GetFontInfo().ascent;
}

int32_t CRoamView::FontDescent() {
  Store().SetFont(font());
  return Store().GetFontInfo().descent;
}

void CRoamView::SetCursorKind(RoamCursorKind kind) {
  const auto k = static_cast<int32_t>(kind);
  // A value out of range leaves the present cursor and cursorKind_ untouched. A kind within range
  // but without a case of its own gets the cross.
  if (k < 0 || k > 21) return;
  cursorKind_ = kind;
  int shape = kit::cursor::kCross;
  switch (kind) {
    case RoamCursorKind::kArrow:
      shape = kit::cursor::kArrow;
      break;
    case RoamCursorKind::kBusy:
      shape = kit::cursor::kWatch;
      break;
    case RoamCursorKind::kClosedHand:
      shape = kit::cursor::kClosedHand;
      break;
    case RoamCursorKind::kOpenHand:
      shape = kit::cursor::kOpenHand;
      break;
    case RoamCursorKind::kZoomIn:
    case RoamCursorKind::kZoomOut:
    case RoamCursorKind::kZoomLimit:
      // Marks the three zoom kinds, whose cursors come from MakeZoomCursor and not from a toolkit
      // id.
      shape = -1;
      break;
    case RoamCursorKind::kPick:
      shape = kit::cursor::kPointingHand;
      break;
    case RoamCursorKind::kVerticalGuide:
      shape = kit::cursor::kResizeLeftRight;
      break;
    case RoamCursorKind::kHorizontalGuide:
      shape = kit::cursor::kResizeUpDown;
      break;
    case RoamCursorKind::kMove:
      shape = kit::cursor::kClosedHand;
      break;
    default:
      break;
  }
  if (shape >= 0)
    kit::SetCursorById(this, shape);
  else
    setCursor(MakeZoomCursor(kind == RoamCursorKind::kZoomIn    ? ZoomCursorKind::kIn
                             : kind == RoamCursorKind::kZoomOut ? ZoomCursorKind::kOut
                                                                : ZoomCursorKind::kLimit));
  // Repeating is wanted just for the busy cursor, so changing to another kind has to stop it.
  animatedCursor_ = kind == RoamCursorKind::kBusy;
  if (animatedCursor_)
    StartRepeating();
  else
    StopRepeating();
}

void CRoamView::RequestZoomLevel(int32_t level) {
  // The command carries the address of this call's own parameter, so a handler must read the level
  // during ProcessCommand and not keep the pointer.
  ProcessCommand(roamview::kCmdZoomLevel, &level);
}
void CRoamView::NotifySelectionChanged() {
  ProcessCommand(roamview::kCmdSelectionChanged);
}
void CRoamView::RequestZoomIn() {
  ProcessCommand(roamview::kCmdZoomIn);
}
void CRoamView::RequestZoomOut() {
  ProcessCommand(roamview::kCmdZoomOut);
}

// ---- Events ----

using roamview::ControlDown;
using roamview::ShiftDown;

void CRoamView::ClickSelf(const kit::MouseEvent& event) {
  // Must be declared first, so that it outlives the handling. If the click zooms, PointerStill
  // finds the count at 1 and only notes the request; the guard's destructor brings the count to 0
  // and follows the pointer then, once MouseDown has returned.
  const PointerEvent handling(*this);
  const ImagePoint p = ToImage(event.where);
  CRoamBase::MouseDown(p.x, p.y, ControlDown(event.modifiers), ShiftDown(event.modifiers));
}

void CRoamView::MouseUp(const kit::MouseEvent& event) {
  const PointerEvent handling(*this);
  const ImagePoint p = ToImage(event.where);
  CRoamBase::MouseUp(p.x, p.y, ControlDown(event.modifiers), ShiftDown(event.modifiers),
                     event.clickCount);
}

void CRoamView::TakeTarget() {
  // The hasFocus test matters because MouseWithin calls this on every move; the focus is requested
  // only when the pane lacks it.
  if (isVisible() && isEnabled() && !hasFocus()) setFocus(Qt::MouseFocusReason);
}

void CRoamView::MouseWithin(const kit::MouseEvent& event) {
  const PointerEvent handling(*this);
  const ImagePoint p = ToImage(event.where);
  CRoamBase::MouseMoved(p.x, p.y, ControlDown(event.modifiers), ShiftDown(event.modifiers));
  TakeTarget();
}

void CRoamView::MouseEnter(const kit::MouseEvent&) {
  TakeTarget();
}

void CRoamView::MouseLeave() {
  CRoamBase::MouseLeft(true);
  // The keyboard focus goes with the pointer: taken on entering or moving, given up here. Keys
  // then no longer reach the pane.
  if (isVisible() && isEnabled() && hasFocus()) clearFocus();
}

void CRoamView::AdjustCursor(const kit::MouseEvent& event) {
  const ImagePoint p = ToImage(event.where);
  CRoamBase::AdjustCursor(p.x, p.y, ControlDown(event.modifiers), ShiftDown(event.modifiers));
}

void CRoamView::ActivateSelf(bool active) {
  // Losing activation ends the pointer's presence as leaving does, but with the other flag and
  // without touching the keyboard focus.
  if (!active) CRoamBase::MouseLeft(false);
}

bool CRoamView::HandleKeyPress(const kit::KeyEvent& key) {
  if (key.charCode == kit::keys::kBackspace || key.charCode == kit::keys::kDelete) {
    CRoamBase::DeleteKey();
    return true;
  }
  // Key scrolling, as the toolkit's scroll areas do it: vertically, by a
  // frame less a little.
  const int32_t page = std::max(1, height() - 16);
  switch (key.charCode) {
    case kit::keys::kHome:
      ScrollPinnedImageTo(scroll_.x, 0, true);
      return true;
    case kit::keys::kEnd:
      // The image height lies past the last valid position on purpose, and pinning brings it back:
      // image 2000 and frame 600 end at 1400.
      ScrollPinnedImageTo(scroll_.x, image_.height, true);
      return true;
    case kit::keys::kPageUp:
      ScrollPinnedImageBy(0, -page, true);
      return true;
    case kit::keys::kPageDown:
      ScrollPinnedImageBy(0, page, true);
      return true;
    default:
      return kit::PixelPort::HandleKeyPress(key);
  }
}

void CRoamView::wheelEvent(QWheelEvent* event) {
  kit::Guarded("CRoamView wheel", [&] {
    if (ControlDown(kit::TranslateModifiers(event->modifiers(), event->buttons()))) {
      // Control and the wheel zoom, a level a notch, about the pointer.
      wheelZoom_ += event->angleDelta().y();
      for (; std::abs(wheelZoom_) >= 120; wheelZoom_ -= wheelZoom_ > 0 ? 120 : -120) {
        // Worked out anew on each pass, since the zoom before it may have changed the scroll
        // position under the same pointer.
        const ImagePoint p = ToImage(event->position().toPoint());
        CRoamBase::WheelZoom(p.x, p.y, wheelZoom_ > 0);
      }
    } else {
      QPoint delta = event->pixelDelta();
      // Used when the device reports no pixel distances. Multiplying before dividing keeps small
      // turns: 15 * 48 / 120 is 6 pixels, whereas 15 / 120 would first round to 0.
      if (delta.isNull()) delta = event->angleDelta() * 48 / 120;  // 48 pixels a notch
      if (event->inverted()) delta = -delta;
      // The signs flip because a positive delta moves the content down or right, which means a
      // smaller scroll position.
      ScrollPinnedImageBy(-delta.x(), -delta.y(), true);
    }
    PointerStill();
  });
  // Accepted even when the image could not move, so a parent widget does not scroll in its place.
  event->accept();
}

void CRoamView::PointerStill() {
  // The image moved under a pointer that did not: the readout, the rulers'
  // ticks and the magnifier follow as if it had.
  if (pointerEvents_ > 0) {
    pointerToFollow_ = true;
    return;
  }
  if (!isVisible()) return;
  const QPoint local = mapFromGlobal(QCursor::pos());
  // A pointer outside the frame has no image position to report, though adding the scroll would
  // produce one.
  if (!rect().contains(local)) return;
  const ImagePoint p = ToImage(local);
  // No event is at hand here, so the keys are asked for directly. The report goes to CRoamBase and
  // not through MouseWithin, so following the pointer does not take the keyboard focus.
  const kit::Modifiers keys = kit::TranslateModifiers(QGuiApplication::queryKeyboardModifiers(),
                                                      QGuiApplication::mouseButtons());
  CRoamBase::MouseMoved(p.x, p.y, ControlDown(keys), ShiftDown(keys));
}

void CRoamView::ResizeFrame(QSize) {
  // A larger frame lowers the scroll limit: with image 1000 at scroll 600, growing the frame from
  // 400 to 700 moves the scroll to 300. This comes first so that the steps below work with a valid
  // position.
  if (PinnedScroll(scroll_.x, scroll_.y, false)) CRoamBase::ImageScrolled(true);
  // A pane resized mostly moves on the screen too (the window going to full
  // screen and back, the tool bars shown or hidden): the page moved under
  // the pointer even where the scroll stayed.
  PointerStill();
  CRoamBase::FrameResized();
  if (GetSuperCommander()) ProcessCommand(roamview::kCmdFrameResized);
  GeometryChanged();
}

void CRoamView::SpendTime() {
  if (antsRunning_ && isVisible() && IsActive() && platform::Ticks() >= nextAntsStep_) {
    // While an update is pending the step is dropped, not saved up, for the time of the next one
    // is still set below.
    if (!HasPendingUpdate()) CRoamBase::StepMarchingAnts();
    // Counted from now and not from the time that was due, so a late idle call leads to one step
    // and not a burst catching up.
    nextAntsStep_ = platform::Ticks() + roamview::kAntsInterval;
  }
  CRoamBase::SpendTime();
}
