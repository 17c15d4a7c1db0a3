#pragma once
// The magnifier on the toolkit: CMagnView ('MAGN', pane 1 of the magnifier
// window) draws CMagnBase's primitives in a pixel port. It keeps nothing of
// what it was last given: when the window is redrawn the pane turns white
// until the roam pane's next update.

#include "ui/kit/Layout.h"
#include "ui/kit/PixelPort.h"
#include "views/MagnBase.h"

namespace magnview {
inline constexpr kit::FourCharCode kMagnViewClass = kit::FourChar("MAGN");
void RegisterMagnViewClass();
}  // namespace magnview

class CMagnView : public kit::PixelPort, public CMagnBase {
  Q_OBJECT
 public:
  CMagnView(QWidget* parent, kit::PaneIDT id);
  ~CMagnView() override;

  bool IsVisible() override;

 protected:
  void DrawSelf(kit::PixelPortStore& port, const QRect& area) override;

  void DrawMagnified(const MagnifiedPicture& picture) override;
  void EraseWhite() override;
  void FocusDrawing(bool on) override;
  ViewSize GetFrameSize() override;
  void SetColorRed() override;
  void SetColorBlue() override;
  void SetColorBlack() override;
  void SetPenXor() override;
  void SetPenPattern(bool solid) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;

 private:
  // The enlarged picture, one row of the pane at a time.
  std::vector<uint32_t> row_;
};
