#pragma once
// CRoamView: the roam pane on the toolkit's pixel port. It implements the
// drawing primitives of CRoamBase in the port's store (image positions are
// the port's points plus the scroll position), keeps the image size and the
// scroll position, turns the toolkit's mouse, key, wheel, resize and idle
// events into CRoamBase's operations and its requests into commands up the
// commander chain.
//
// Patterns are anchored to the image, so that the pixels a scroll moves and
// the strips it exposes, drawn afresh, agree.

#include <QRect>
#include <functional>
#include <utility>

#include "ui/kit/Commander.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/PixelPort.h"
#include "views/RoamBase.h"

namespace roamview {
inline constexpr kit::PaneIDT kRoamViewPane = 241;
inline constexpr kit::PaneIDT kRoamScrollerPane = 240;
// Commands the pane sends up the chain.
inline constexpr kit::CommandT kCmdFrameResized = 32503;
inline constexpr kit::CommandT kCmdZoomIn = 32510;
inline constexpr kit::CommandT kCmdZoomOut = 32511;
inline constexpr kit::CommandT kCmdZoomLevel = 32513;  // parameter: int32_t* level
inline constexpr kit::CommandT kCmdSelectionChanged = 32514;
// Ticks between two steps of the marching ants.
inline constexpr uint64_t kAntsInterval = 4;
}  // namespace roamview

class CRoamView : public kit::PixelPort,
                  public CRoamBase,
                  public kit::Commander,
                  public kit::Periodical {
  Q_OBJECT
 public:
  explicit CRoamView(QWidget* parent = nullptr, kit::PaneIDT id = roamview::kRoamViewPane);
  ~CRoamView() override;

  // LView-like image: its size and the image position at the frame's
  // top-left. The pinned forms keep the frame inside the image (at 0 when
  // the image is smaller) and answer whether the image moved; with refresh
  // the moved pixels are kept and only the exposed strips are drawn.
  void ResizeImageTo(int32_t width, int32_t height, bool refresh);
  void ResizeImageBy(int32_t dw, int32_t dh, bool refresh);
  bool ScrollPinnedImageTo(int32_t x, int32_t y, bool refresh);
  bool ScrollPinnedImageBy(int32_t dx, int32_t dy, bool refresh);
  ImagePoint ScrollPosition() const { return scroll_; }
  ViewSize ImageSize() const { return image_; }
  // The origin of printed panel (h, v), both from 1; false beyond the
  // panels. Scrolls without pinning and without drawing.
  bool ScrollToPanel(int32_t horizontal, int32_t vertical);

  // Told after every change of image size, scroll position or frame (the
  // scroller's bars follow it).
  void SetGeometryListener(std::function<void()> listener) { listener_ = std::move(listener); }

  bool AntsRunning() const { return antsRunning_; }
  const kit::Pattern& AntsPattern() const { return antsPattern_; }
  RoamCursorKind CursorKind() const { return cursorKind_; }

  // ---- CRoamBase primitives ----
  void Refresh() override;
  ViewSize GetFrameSize() override;
  ImageRect GetRevealedRect() override;
  ViewSize GetImageSize() override { return image_; }
  void ResizeImageAndScroll(int32_t width, int32_t height, int32_t x, int32_t y) override;
  ImagePoint GetScrollPosition() override { return scroll_; }
  void ScrollImageTo(int32_t x, int32_t y, bool refresh) override;
  void DrawTile(const CBitmap& tile, int32_t factor) override;
  void EraseWhite(const ImageRect& rect) override;
  void EraseRed(const ImageRect& rect) override;
  void EraseOrange(const ImageRect& rect) override;
  void EmptyHook() override {}
  bool IsVisible() override;
  bool IsActive() override;
  void SetMarchingAnts(bool on, bool direction) override;
  void RotateAntsPattern() override;
  void FocusDrawing(bool begin) override;
  void SetPenCopy() override;
  void SetPenXor() override;
  void SetPenPattern(bool solid) override;
  void SetAntsPattern(int32_t x, int32_t y) override;
  void SetColorRed() override;
  void SetColorBlue() override;
  void SetColorGreen() override;
  void SetColorBlack() override;
  void SetColorWhite() override;
  void SetColorGrey() override;
  void SetColorLightGrey() override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void FrameCircle(int32_t x, int32_t y, int32_t radius) override;
  void DrawText(const std::string& text) override;
  int32_t TextWidth(const std::string& text) override;
  int32_t FontAscent() override;
  int32_t FontDescent() override;
  void SetCursorKind(RoamCursorKind kind) override;
  void RequestZoomLevel(int32_t level) override;
  void NotifySelectionChanged() override;
  void RequestZoomIn() override;
  void RequestZoomOut() override;

  // ---- Periodical and commander ----
  void SpendTime() override;
  bool HandleKeyPress(const kit::KeyEvent& key) override;

 protected:
  void DrawSelf(kit::PixelPortStore& port, const QRect& area) override;
  void ClickSelf(const kit::MouseEvent& event) override;
  void MouseUp(const kit::MouseEvent& event) override;
  void MouseWithin(const kit::MouseEvent& event) override;
  void MouseEnter(const kit::MouseEvent& event) override;
  void MouseLeave() override;
  void AdjustCursor(const kit::MouseEvent& event) override;
  void ActivateSelf(bool active) override;
  void ResizeFrame(QSize size) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QRect ToLocal(const ImageRect& rect) const;
  QPoint ToLocal(int32_t x, int32_t y) const;
  ImagePoint ToImage(QPoint local) const;
  void Erase(const ImageRect& rect, QRgb colour);
  // Draws image rectangle area, clipped to the port's local area clip.
  void DrawArea(const QRect& clip);
  bool PinnedScroll(int32_t x, int32_t y, bool refresh);
  // The image's new size, the pointer not followed yet.
  void ResizeImage(int32_t width, int32_t height, bool refresh);
  void TakeTarget();
  void GeometryChanged();
  // Tells the pane where the pointer now lies on the image, which moved.
  void PointerStill();
  // Wheel turns towards the next zoom level, in eighths of a degree.
  int wheelZoom_ = 0;
  // The pointer's own events being handled: the image moved by one (a
  // click's zoom) is followed once it is done, not from within it.
  int pointerEvents_ = 0;
  bool pointerToFollow_ = false;
  struct PointerEvent {
    explicit PointerEvent(CRoamView& view) : view_(view) { ++view_.pointerEvents_; }
    ~PointerEvent() {
      if (--view_.pointerEvents_ == 0 && std::exchange(view_.pointerToFollow_, false))
        view_.PointerStill();
    }
    PointerEvent(const PointerEvent&) = delete;
    PointerEvent& operator=(const PointerEvent&) = delete;
    CRoamView& view_;
  };

  ViewSize image_;
  ImagePoint scroll_;
  QRect drawClip_;  // while drawing an update: its local area
  bool antsRunning_ = false;
  uint64_t nextAntsStep_ = 0;
  kit::Pattern antsPattern_{};
  bool animatedCursor_ = false;
  RoamCursorKind cursorKind_ = RoamCursorKind::kArrow;
  std::function<void()> listener_;
};
