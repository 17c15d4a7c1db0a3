#pragma once
// The rulers, the corner box and the position readout on the toolkit:
// CRulerView ('RULE', panes 220 and 230 of the main window) and CCornerView
// ('CORN', pane 210) draw CRulerBase's and CCornerBase's primitives in a
// pixel port and hand them the port's mouse events; CPositionView ('POSN',
// pane 430) is a static text.
//
// A ruler's image positions are its port's points plus its scroll position,
// which the roam pane keeps equal to its own, so that ruler and page line
// up. RegisterRulerPaneClasses registers the three classes.

#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/PixelPort.h"
#include "views/PositionBase.h"
#include "views/RulerBase.h"

namespace roamview {
inline constexpr kit::FourCharCode kRulerViewClass = kit::FourChar("RULE");
inline constexpr kit::FourCharCode kCornerViewClass = kit::FourChar("CORN");
inline constexpr kit::FourCharCode kPositionViewClass = kit::FourChar("POSN");
}  // namespace roamview

class CRulerView : public kit::PixelPort, public CRulerBase {
  Q_OBJECT
 public:
  // A ruler runs vertically when its frame is narrower than it is tall.
  CRulerView(QWidget* parent, kit::PaneIDT id, QSize frame);
  ~CRulerView() override;

  ImagePoint ScrollPosition() const { return scroll_; }
  RulerCursorKind CursorKind() const { return cursorKind_; }

  // ---- CRulerBase primitives ----
  void ScrollImageTo(int32_t x, int32_t y, bool refresh) override;
  ViewSize GetFrameSize() override;
  ImageRect GetRevealedRect() override;
  ViewSize GetImageSize() override { return image_; }
  void ResizeImage(int32_t width, int32_t height) override;
  void Refresh() override;
  bool IsVisible() override;
  bool IsActive() override;
  void EraseWhite(const ImageRect& rect) override;
  void FocusDrawing(bool on) override;
  void SetPenXor() override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void SetCursorKind(RulerCursorKind kind) override;
  void DrawText(const std::string& text) override;
  int32_t TextWidth(const std::string& text) override;
  int32_t FontAscent() override;
  int32_t FontDescent() override;

 protected:
  void DrawSelf(kit::PixelPortStore& port, const QRect& area) override;
  void ClickSelf(const kit::MouseEvent& event) override;
  void MouseUp(const kit::MouseEvent& event) override;
  void MouseWithin(const kit::MouseEvent& event) override;
  void AdjustCursor(const kit::MouseEvent& event) override;
  void MouseLeave() override;

 private:
  QPoint ToLocal(int32_t x, int32_t y) const;
  ImagePoint ToImage(QPoint local) const;
  // While a guide is pulled out, the pointer moves it in the roam pane,
  // up to where the button comes up.
  void MoveGuideInPane(const kit::MouseEvent& event);

  ViewSize image_;
  ImagePoint scroll_;
  QRect drawClip_;
  RulerCursorKind cursorKind_ = RulerCursorKind::kArrow;
};

class CCornerView : public kit::PixelPort, public CCornerBase {
  Q_OBJECT
 public:
  CCornerView(QWidget* parent, kit::PaneIDT id);
  ~CCornerView() override;

  // The length unit's name; empty shows none.
  void SetLabel(const std::string& text);
  const std::string& GetLabel() const { return label_; }
  RulerCursorKind CursorKind() const { return cursorKind_; }

  bool IsVisible() override;
  bool IsActive() override;
  void SetCursorKind(RulerCursorKind kind) override;

 protected:
  void DrawSelf(kit::PixelPortStore& port, const QRect& area) override;
  void ClickSelf(const kit::MouseEvent& event) override;
  void MouseUp(const kit::MouseEvent& event) override;
  void AdjustCursor(const kit::MouseEvent& event) override;

 private:
  std::string label_;
  RulerCursorKind cursorKind_ = RulerCursorKind::kArrow;
};

class CPositionView : public kit::StaticText, public CPositionBase {
 public:
  CPositionView(QWidget* parent, kit::PaneIDT id, const std::string& text = {});

  bool IsVisible() override;
  bool IsActive() override;
  void SetText(const std::string& text) override;
};

// The small font of the rulers and the corner box.
QFont RulerFont();

void RegisterRulerPaneClasses();
