// CNavgView: CNavgBase's primitives in the pixel port's store, its idle-time
// slices, its events and the thumbnail as a PNG image.
#include "views/qt/NavgView.h"

#include <QBuffer>
#include <algorithm>

#include "platform/clock/Ticks.h"
#include "raster/PictureScale.h"
#include "ui/kit/Services.h"
#include "views/qt/PaneState.h"
#include "views/qt/PortFocus.h"

namespace {

// Starts at the widget itself and climbs. QWidget and Commander are unrelated types, so a
// dynamic_cast has to find the commander side of each widget. Null when nobody up the chain is
// one.
kit::Commander* NearestCommander(QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (auto* commander = dynamic_cast<kit::Commander*>(widget)) return commander;
  return nullptr;
}

// NavgRect's right and bottom lie one past the last pixel, so the size is a plain difference: {2,
// 3, 10, 8} becomes 8 by 5 at (2, 3). An inverted rectangle becomes an empty one instead of
// getting a negative size.
QRect ToQRect(const NavgRect& r) {
  return QRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

// The bitmap's pixels (0x00RRGGBB, packed) as an image without a copy.
QImage WrapBitmap(const CBitmap& bitmap) {
  // The image borrows the bitmap's memory, so it must not be used after the bitmap changes or goes
  // away.
  return kit::WrapTile({.pixels = bitmap.Pixels(),
                        .width = bitmap.Width(),
                        .height = bitmap.Height(),
                        .stridePixels = bitmap.Width()});
}

}  // namespace

CNavgView::CNavgView(QWidget* parent, kit::PaneIDT id, bool primary)
    : kit::PixelPort(parent, id), kit::Commander(NearestCommander(parent)), primary_(primary) {}

CNavgView::~CNavgView() = default;

// ---- The picture ----

QImage CNavgView::CreateImage() const {
  const CBitmap* thumbnail = GetThumbnail();
  if (!IsThumbnailReady() || !thumbnail || thumbnail->IsEmpty()) return {};
  // The deep copy cuts the tie to the thumbnail's memory, so the caller may keep the image while
  // the thumbnail is rebuilt.
  return WrapBitmap(*thumbnail).copy();
}

QByteArray CNavgView::CreatePicture() const {
  const QImage image = CreateImage();
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

bool CNavgView::CopyPictureToClipboard() {
  const QImage image = CreateImage();
  if (image.isNull()) return false;
  kit::CopyImageToClipboard(image);
  return true;
}

// ---- Geometry and the thumbnail ----

ViewSize CNavgView::GetFrameSize() {
  return {width(), height()};
}

NavgRect CNavgView::GetRevealedRect() {
  return {0, 0, width(), height()};
}

void CNavgView::ResizeImage(int32_t width, int32_t height) {
  image_ = {width, height};
}

void CNavgView::ScaleBitmap(const CBitmap& source, CBitmap& destination,
                            const PictureWeights& weights) {
  // Each thumbnail pixel is the mean of the page's area under it, as the
  // reduced levels and the page lists' thumbnails are: a line thinner than
  // a thumbnail pixel shows as a lighter line. Taking one source pixel per
  // thumbnail pixel dropped most thin lines of a page.
  ScalePicture(source, destination, weights);
}

// The flag also speaks to SpendTime, which ends its slice when a step has set it. DrawSelf clears
// it once the redraw arrives.
void CNavgView::InvalidateThumbnail() {
  invalidated_ = true;
  Refresh();
}

// ---- Drawing ----

void CNavgView::DrawSelf(kit::PixelPortStore&, const QRect& area) {
  invalidated_ = false;
  const QRect clip = area & Store().Bounds();
  if (clip.isEmpty()) return;
  // Held only while Draw runs, so that FocusDrawing calls made from inside it are limited to the
  // area being redrawn. At other times the clip handed over is an empty rectangle.
  drawClip_ = clip;
  // QRect's right() and bottom() name the last pixel inside, NavgRect's the first one outside,
  // hence the + 1: a clip 100 wide from 0 has right() 99 and is passed on as 100.
  CNavgBase::Draw({clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1});
  drawClip_ = QRect();
}

void CNavgView::FocusDrawing(bool on) {
  viewsqt::FocusPortDrawing(*this, {.on = on, .clip = drawClip_, .blackOnWhite = true});
}

// Copies pixels one to one, without scaling. The smaller of the two sizes wins: a source 200 wide
// and a destination 150 wide copy 150 columns.
void CNavgView::DrawThumbnail(const CBitmap& bitmap, const NavgRect& source,
                              const NavgRect& destination) {
  const NavgRect s = source.Intersect({0, 0, bitmap.Width(), bitmap.Height()});
  if (s.IsEmpty() || bitmap.IsEmpty()) return;
  const int32_t w = std::min(s.right - s.left, destination.right - destination.left);
  const int32_t h = std::min(s.bottom - s.top, destination.bottom - destination.top);
  if (w <= 0 || h <= 0) return;
  // The row offset is computed in 64 bits so that top times width cannot overflow an int. The
  // stride stays the full bitmap width although the tile may be narrower.
  Store().DrawTile({.pixels = bitmap.Pixels() + int64_t{s.top} * bitmap.Width() + s.left,
                    .width = w,
                    .height = h,
                    .stridePixels = bitmap.Width()},
                   QPoint(destination.left, destination.top), 1);
}

// Erasing works through the store's back colour, so the former one is saved and put back;
// otherwise a red erase would colour later ones.
void CNavgView::Erase(const NavgRect& rect, QRgb colour) {
  if (rect.IsEmpty()) return;
  kit::PixelPortStore& store = Store();
  const QRgb back = store.GetBackColor();
  store.SetBackColor(colour);
  // Cut to two pixels beyond the pane on each side, which bounds the coordinates. If nothing is
  // left, ToQRect turns the result into an empty rectangle.
  store.EraseRect(ToQRect(rect.Intersect({-2, -2, width() + 2, height() + 2})));
  store.SetBackColor(back);
}

void CNavgView::EraseWhite(const NavgRect& rect) {
  Erase(rect, 0xFFFFFF);
}

void CNavgView::EraseRed(const NavgRect& rect) {
  Erase(rect, 0xFF0000);
}

bool CNavgView::IsVisible() {
  return isVisible();
}

bool CNavgView::IsActive() {
  return IsPaneActive(this);
}

void CNavgView::SetPenCopy() {
  Store().SetPenMode(kit::PenMode::Copy);
}

void CNavgView::SetPenXor() {
  Store().SetPenMode(kit::PenMode::Xor);
}

void CNavgView::SetPenPattern(bool solid) {
  Store().SetPattern(solid ? kit::kBlackPattern : kit::kDashPattern, QPoint(0, 0));
}

void CNavgView::SetColorRed() {
  Store().SetForeColor(0xFF0000);
}
void CNavgView::SetColorGreen() {
  Store().SetForeColor(0x00FF00);
}
void CNavgView::SetColorBlue() {
  Store().SetForeColor(0x0000FF);
}
void CNavgView::SetColorBlack() {
  Store().SetForeColor(0x000000);
}
void CNavgView::SetColorWhite() {
  Store().SetForeColor(0xFFFFFF);
}

void CNavgView::MoveTo(int32_t x, int32_t y) {
  Store().MoveTo(x, y);
}

void CNavgView::LineTo(int32_t x, int32_t y) {
  Store().LineTo(x, y);
}

void CNavgView::SetCursorKind(NavgCursorKind kind) {
  cursorKind_ = kind;
  switch (kind) {
    case NavgCursorKind::kCross:
      kit::SetCursorById(this, kit::cursor::kCross);
      break;
    case NavgCursorKind::kOpenHand:
      kit::SetCursorById(this, kit::cursor::kOpenHand);
      break;
    case NavgCursorKind::kClosedHand:
      kit::SetCursorById(this, kit::cursor::kClosedHand);
      break;
    case NavgCursorKind::kArrow:
      kit::SetCursorById(this, kit::cursor::kArrow);
      break;
  }
}

// ---- Notifications ----

void CNavgView::NotifyStatusLamp() {
  ProcessCommand(navgview::kCmdStatusLamp);
}

void CNavgView::StartIdling() {
  // The qualified name matters: a plain StartIdling() would call this override again without end.
  // StopIdling below does the same.
  kit::Periodical::StartIdling();
}

void CNavgView::StopIdling(bool when) {
  // With false the call does nothing and idling goes on.
  if (when) kit::Periodical::StopIdling();
}

void CNavgView::NotifyPagesChanged() {
  ProcessCommand(navgview::kCmdPagesChanged);
}

void CNavgView::RequestZoomLevel(int32_t level) {
  // Points at the parameter, so a receiver must read the level before it returns. The same holds
  // for the array in SetProgress.
  ProcessCommand(navgview::kCmdZoomLevel, &level);
}

void CNavgView::BeginProgress() {
  ProcessCommand(navgview::kCmdBeginProgress);
}

void CNavgView::SetProgress(int32_t done, int32_t total) {
  int32_t values[2] = {done, total};
  ProcessCommand(navgview::kCmdProgress, values);
}

void CNavgView::EndProgress() {
  ProcessCommand(navgview::kCmdEndProgress);
}

// ---- Idle time ----

void CNavgView::SpendTime() {
  if (!isVisible()) {
    if (invalidated_)
      invalidated_ = false;
    else
      IdleStep(primary_);
    return;
  }
  const uint64_t start = platform::Ticks();
  while (IdleStep(primary_)) {
    // Ends the slice early so that control returns to the event loop and the new thumbnail can be
    // painted before more work is done.
    if (invalidated_) {
      invalidated_ = false;
      break;
    }
    // Checked after a step, so at least one runs in each slice and a long one can overrun it. With
    // start at 100, a step ending at tick 105 allows another and one ending at 106 does not.
    if (platform::Ticks() - start >= navgview::kSliceTicks) break;
  }
}

// ---- Events ----

void CNavgView::ClickSelf(const kit::MouseEvent& event) {
  CNavgBase::MouseDown(event.where.x(), event.where.y());
}

void CNavgView::MouseUp(const kit::MouseEvent& event) {
  CNavgBase::MouseUp(event.where.x(), event.where.y(), event.clickCount);
}

void CNavgView::MouseWithin(const kit::MouseEvent& event) {
  if (!IsActive()) return;
  CNavgBase::MouseMoved(event.where.x(), event.where.y());
  // Keyboard focus follows the pointer, but only within an active pane. MouseLeave gives it up
  // again.
  if (isVisible() && isEnabled() && !hasFocus()) setFocus(Qt::MouseFocusReason);
}

void CNavgView::AdjustCursor(const kit::MouseEvent& event) {
  CNavgBase::AdjustCursor(event.where.x(), event.where.y());
}

void CNavgView::MouseLeave() {
  // A point outside the pane stands for the pointer having left.
  CNavgBase::AdjustCursor(-1, -1);
  if (hasFocus()) clearFocus();
}

void CNavgView::ResizeFrame(QSize) {
  // The new size is not passed on, because GetFrameSize reads the widget's current one.
  CNavgBase::Relayout();
}

void CNavgView::showEvent(QShowEvent* event) {
  kit::PixelPort::showEvent(event);
  Refresh();
}

void navgview::RegisterNavgViewClass() {
  kit::Registrar::RegisterClass(
      kNavgViewClass, [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
        return kit::MakeChild<CNavgView>(parent, spec.id, (spec.flags & kPrimaryFlag) != 0);
      });
}
