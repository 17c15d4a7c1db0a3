// CRulerView, CCornerView and CPositionView: the primitives of the rulers
// and the corner box in a pixel port, their mouse events, and the position
// readout's text.
#include "views/qt/RulerView.h"

#include <algorithm>

#include "ui/kit/Services.h"
#include "views/RoamBase.h"
#include "views/qt/PaneModifiers.h"
#include "views/qt/PaneState.h"
#include "views/qt/PortFocus.h"

namespace {

// Saturates at the 32-bit limits, so that positions near them do not wrap to the opposite sign
// when the scroll is added or taken away.
int32_t RulerInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

using roamview::ControlDown;
using roamview::ShiftDown;

void SetRulerCursor(QWidget* widget, RulerCursorKind kind) {
  switch (kind) {
    case RulerCursorKind::kClosedHand:
      kit::SetCursorById(widget, kit::cursor::kClosedHand);
      break;
    case RulerCursorKind::kOpenHand:
      kit::SetCursorById(widget, kit::cursor::kOpenHand);
      break;
    case RulerCursorKind::kCornerHover:
      // This kind uses one of Qt's own cursors; the others are set through toolkit ids.
      widget->setCursor(Qt::DragCopyCursor);
      break;
    case RulerCursorKind::kCross:
      kit::SetCursorById(widget, kit::cursor::kCross);
      break;
    case RulerCursorKind::kArrow:
      kit::SetCursorById(widget, kit::cursor::kArrow);
      break;
  }
}

}  // namespace

QFont RulerFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  // A size in pixels, unlike one in points, does not change with the screen's resolution, so the
  // labels keep their height in a ruler of fixed thickness.
  font.setPixelSize(9);
  return font;
}

// ---- CRulerView ----

CRulerView::CRulerView(QWidget* parent, kit::PaneIDT id, QSize frame) : kit::PixelPort(parent, id) {
  // The frame's shape decides the direction: 20 by 400 is vertical, 400 by 20 horizontal, and a
  // square counts as horizontal. Later resizes do not decide it again here.
  SetVertical(frame.width() < frame.height());
  setFont(RulerFont());
  resize(frame);
  // Until ResizeImage is called, the ruler's image is as large as its first frame.
  image_ = {frame.width(), frame.height()};
}

CRulerView::~CRulerView() = default;

QPoint CRulerView::ToLocal(int32_t x, int32_t y) const {
  return {RulerInt(int64_t{x} - scroll_.x), RulerInt(int64_t{y} - scroll_.y)};
}

ImagePoint CRulerView::ToImage(QPoint local) const {
  return {RulerInt(int64_t{local.x()} + scroll_.x), RulerInt(int64_t{local.y()} + scroll_.y)};
}

void CRulerView::ScrollImageTo(int32_t x, int32_t y, bool refresh) {
  // The position is taken as given, without pinning to the image. A change with refresh redraws
  // the whole ruler, whereas the roam view shifts its pixels; without refresh the caller must see
  // to the redraw.
  if (scroll_ == ImagePoint{x, y}) return;
  scroll_ = {x, y};
  if (refresh) Refresh();
}

ViewSize CRulerView::GetFrameSize() {
  return {width(), height()};
}

ImageRect CRulerView::GetRevealedRect() {
  // Inclusive edges: a ruler 400 wide at scroll 100 reveals 100 to 499.
  return {scroll_.x, scroll_.y, RulerInt(int64_t{scroll_.x} + width() - 1),
          RulerInt(int64_t{scroll_.y} + height() - 1)};
}

void CRulerView::ResizeImage(int32_t width, int32_t height) {
  image_ = {std::max(0, width), std::max(0, height)};
  Refresh();
}

void CRulerView::Refresh() {
  kit::PixelPort::Refresh(QRect());
}

bool CRulerView::IsVisible() {
  return isVisible();
}

bool CRulerView::IsActive() {
  return IsPaneInFront(this);
}

void CRulerView::DrawSelf(kit::PixelPortStore&, const QRect& area) {
  const QRect clip = area & Store().Bounds();
  if (clip.isEmpty()) return;
  // CRulerBase::Draw gets image positions, while FocusDrawing needs the local area, which it reads
  // from this member. It is cleared afterwards, so that later drawing outside an update is not
  // held to an old area.
  drawClip_ = clip;
  const ImagePoint topLeft = ToImage(clip.topLeft());
  const ImagePoint bottomRight = ToImage(clip.bottomRight());
  CRulerBase::Draw(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  drawClip_ = QRect();
}

void CRulerView::FocusDrawing(bool on) {
  viewsqt::FocusPortDrawing(*this,
                            {.on = on, .clip = drawClip_, .font = &font(), .blackOnWhite = true});
}

void CRulerView::EraseWhite(const ImageRect& rect) {
  // Left equal to right still means one pixel, as the edges are inclusive. Inverted rectangles
  // must be dropped before the clamping below, which could make both edges equal and so erase a
  // pixel.
  if (rect.left > rect.right || rect.top > rect.bottom) return;
  kit::PixelPortStore& store = Store();
  store.SetBackColor(0xFFFFFF);
  // Two pixels of margin let an edge outside the ruler stay outside after clamping: in a store 400
  // wide, 5000 becomes 401, past the last column at 399.
  const QRect bounds = store.Bounds().adjusted(-2, -2, 2, 2);
  const QPoint a = ToLocal(rect.left, rect.top), b = ToLocal(rect.right, rect.bottom);
  store.EraseRect(QRect(QPoint(std::clamp(a.x(), bounds.left(), bounds.right()),
                               std::clamp(a.y(), bounds.top(), bounds.bottom())),
                        QPoint(std::clamp(b.x(), bounds.left(), bounds.right()),
                               std::clamp(b.y(), bounds.top(), bounds.bottom()))));
}

void CRulerView::SetPenXor() {
  // With an exclusive-or pen, drawing the same line a second time brings back the pixels beneath
  // it.
  Store().SetPenMode(kit::PenMode::Xor);
}

void CRulerView::MoveTo(int32_t x, int32_t y) {
  const QPoint p = ToLocal(x, y);
  Store().MoveTo(p.x(), p.y());
}

void CRulerView::LineTo(int32_t x, int32_t y) {
  const QPoint p = ToLocal(x, y);
  Store().LineTo(p.x(), p.y());
}

void CRulerView::SetCursorKind(RulerCursorKind kind) {
  cursorKind_ = kind;
  SetRulerCursor(this, kind);
}

void CRulerView::DrawText(const std::string& text) {
  Store().DrawString(text);
}

int32_t CRulerView::TextWidth(const std::string& text) {
  // Sets the ruler's font before measuring, as the store may still hold another; the ascent and
  // descent below do likewise.
  Store().SetFont(font());
  return Store().StringWidth(text);
}

int32_t CRulerView::FontAscent() {
  Store().SetFont(font());
  return Store().GetFontInfo().ascent;
}

int32_t CRulerView::FontDescent() {
  Store().SetFont(font());
  return Store().GetFontInfo().descent;
}

void CRulerView::ClickSelf(const kit::MouseEvent& event) {
  const ImagePoint p = ToImage(event.where);
  CRulerBase::MouseDown(p.x, p.y);
}

void CRulerView::MouseUp(const kit::MouseEvent& event) {
  // A guide pulled out goes where the button came up.
  if (IsPressed() && IsGuideDrag()) MoveGuideInPane(event);
  const ImagePoint p = ToImage(event.where);
  CRulerBase::MouseUp(p.x, p.y, ControlDown(event.modifiers), ShiftDown(event.modifiers),
                      event.clickCount);
}

void CRulerView::MoveGuideInPane(const kit::MouseEvent& event) {
  // The pane is known to the ruler by its drawing interface, so a cross-cast finds the widget
  // behind it. Without a pane, or with one that is no widget, the guide does not move.
  auto* pane = dynamic_cast<CRoamBase*>(GetPane());
  auto* paneWidget = dynamic_cast<QWidget*>(pane);
  if (!pane || !paneWidget) return;
  // Ruler and pane are separate widgets, each with its own origin, so the point goes by way of
  // screen coordinates.
  const QPoint local = paneWidget->mapFromGlobal(mapToGlobal(event.where));
  // Over the ruler or beside the pane the pointer is off the page, even
  // where the scrolled image runs on under it.
  if (!paneWidget->rect().contains(local)) {
    pane->MouseLeft(true);
    return;
  }
  // The pane's scroll, not the ruler's, turns the point into an image position: local 30 at scroll
  // 200 is 230.
  const ImagePoint scroll = pane->GetScrollPosition();
  pane->MouseMoved(RulerInt(int64_t{local.x()} + scroll.x), RulerInt(int64_t{local.y()} + scroll.y),
                   ControlDown(event.modifiers), ShiftDown(event.modifiers));
}

void CRulerView::MouseWithin(const kit::MouseEvent& event) {
  // A ruler that is not in front ignores pointer moves, so neither its own tracking nor a guide
  // follows them.
  if (!IsActive()) return;
  const ImagePoint p = ToImage(event.where);
  // The base handles the move first, so the test below sees any change it makes to the press or
  // the guide drag.
  CRulerBase::MouseMoved(p.x, p.y, ControlDown(event.modifiers), ShiftDown(event.modifiers));
  // The pressed ruler keeps the pointer; a guide it pulled out follows it
  // over the page.
  if (IsPressed() && IsGuideDrag()) MoveGuideInPane(event);
}

void CRulerView::AdjustCursor(const kit::MouseEvent& event) {
  const ImagePoint p = ToImage(event.where);
  CRulerBase::AdjustCursor(p.x, p.y, ControlDown(event.modifiers), ShiftDown(event.modifiers));
}

void CRulerView::MouseLeave() {
  CRulerBase::MouseLeave();
}

// ---- CCornerView ----

CCornerView::CCornerView(QWidget* parent, kit::PaneIDT id) : kit::PixelPort(parent, id) {
  setFont(RulerFont());
}

CCornerView::~CCornerView() = default;

void CCornerView::SetLabel(const std::string& text) {
  label_ = text;
  kit::PixelPort::Refresh(QRect());
}

bool CCornerView::IsVisible() {
  return isVisible();
}

bool CCornerView::IsActive() {
  return IsPaneInFront(this);
}

void CCornerView::SetCursorKind(RulerCursorKind kind) {
  cursorKind_ = kind;
  SetRulerCursor(this, kind);
}

void CCornerView::DrawSelf(kit::PixelPortStore& port, const QRect&) {
  // Pen, font and colours are all set here, as the store may hold values from earlier drawing. The
  // whole box is redrawn whichever area was asked for.
  port.BeginDrawing();
  port.PenNormal();
  port.SetFont(font());
  port.SetForeColor(0x000000);
  port.SetBackColor(0xFFFFFF);
  const QRect frame = port.Bounds();
  // Right and bottom are exclusive, as the edges are drawn inside them.
  const int l = frame.left(), t = frame.top(), r = frame.right() + 1, b = frame.bottom() + 1;
  port.EraseRect(frame);
  // One pen path down the right edge and back along the bottom; the top and left edges stay bare.
  port.MoveTo(r - 1, t);
  port.LineTo(r - 1, b - 1);
  port.LineTo(l, b - 1);
  if (!label_.empty()) {
    const int width = port.StringWidth(label_);
    // Centres the label across and places its baseline by the ascent alone. In a box of 20 by 20
    // with a label 8 wide and an ascent of 9, the pen goes to x = (0 + 20 - 8) / 2 = 6 and y = (9
    // + 0 + 20) / 2 = 14.
    port.MoveTo((l + r - width) / 2, (port.GetFontInfo().ascent + t + b) / 2);
    port.DrawString(label_);
  }
  update(port.EndDrawing());
}

void CCornerView::ClickSelf(const kit::MouseEvent&) {
  // The whole box acts as one button, so the position of the click is not passed on; the release
  // below passes just the click count.
  CCornerBase::MouseDown();
}

void CCornerView::MouseUp(const kit::MouseEvent& event) {
  CCornerBase::MouseUp(event.clickCount);
}

void CCornerView::AdjustCursor(const kit::MouseEvent&) {
  CCornerBase::AdjustCursor();
}

// ---- CPositionView ----

CPositionView::CPositionView(QWidget* parent, kit::PaneIDT id, const std::string& text)
    : kit::StaticText(parent, id, text) {}

bool CPositionView::IsVisible() {
  return isVisible();
}

bool CPositionView::IsActive() {
  return IsPaneInFront(this);
}

void CPositionView::SetText(const std::string& text) {
  kit::StaticText::SetText(text);
}

void RegisterRulerPaneClasses() {
  // Each creator takes from the spec only what its constructor needs. For the ruler that includes
  // the frame size, which settles whether it is horizontal or vertical.
  kit::Registrar::RegisterClass(
      roamview::kRulerViewClass, [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
        return kit::MakeChild<CRulerView>(parent, spec.id, spec.frame.size());
      });
  kit::Registrar::RegisterClass(roamview::kCornerViewClass,
                                [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
                                  return kit::MakeChild<CCornerView>(parent, spec.id);
                                });
  kit::Registrar::RegisterClass(roamview::kPositionViewClass,
                                [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
                                  return kit::MakeChild<CPositionView>(parent, spec.id, spec.text);
                                });
}
