#pragma once
// The data-set editors' plots on the toolkit: CCurveView ('TONE', the tone
// curve), CSpectralView ('SPEC', ink and light-source spectra) and
// CGainView ('GAIN', dot gain), each pane 81 of its editor window. They
// draw their base class's primitives in a pixel port whose points are the
// plot's image points, and always the whole frame: the plots are small and
// the spectral plot scales to the frame it is given.
// RegisterPlotViewClasses registers the three classes.

#include "ui/kit/Layout.h"
#include "ui/kit/PixelPort.h"
#include "views/CurveBase.h"
#include "views/GainBase.h"
#include "views/LightSpectrumPlot.h"

namespace plotview {
inline constexpr kit::FourCharCode kCurveViewClass = kit::FourChar("TONE");
inline constexpr kit::FourCharCode kSpectralViewClass = kit::FourChar("SPEC");
inline constexpr kit::FourCharCode kGainViewClass = kit::FourChar("GAIN");
inline constexpr kit::PaneIDT kPlotPane = 81;
void RegisterPlotViewClasses();
}  // namespace plotview

// The primitives of a plot in a pixel port.
template <class Plot>
class CPlotView : public kit::PixelPort, public Plot {
 public:
  CPlotView(QWidget* parent, kit::PaneIDT id) : kit::PixelPort(parent, id) {}

  void Refresh() override { kit::PixelPort::Refresh(QRect()); }
  void FocusDrawing(bool begin) override {
    kit::PixelPortStore& store = Store();
    if (begin) {
      store.BeginDrawing();
      store.PenNormal();
      store.SetForeColor(0x000000);
      store.SetBackColor(0xFFFFFF);
      return;
    }
    const QRect changed = store.EndDrawing();
    if (!store.IsDrawing() && !changed.isEmpty()) update(changed);
  }
  void SetColorRed() override { Store().SetForeColor(0xFF0000); }
  void SetColorGreen() override { Store().SetForeColor(0x00FF00); }
  void SetColorBlue() override { Store().SetForeColor(0x0000FF); }
  void SetColorBlack() override { Store().SetForeColor(0x000000); }
  void EraseWhite(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    if (left > right || top > bottom) return;
    Store().SetBackColor(0xFFFFFF);
    Store().EraseRect(QRect(QPoint(left, top), QPoint(right, bottom)));
  }
  void MoveTo(int32_t x, int32_t y) override { Store().MoveTo(x, y); }
  void LineTo(int32_t x, int32_t y) override { Store().LineTo(x, y); }

 protected:
  void DrawSelf(kit::PixelPortStore&, const QRect&) override {
    Plot::Draw(0, 0, width() - 1, height() - 1);
  }
};

class CCurveView : public CPlotView<CCurveBase> {
 public:
  using CPlotView::CPlotView;
};

class CSpectralView : public CPlotView<CSpectralCurveBase> {
 public:
  using CPlotView::CPlotView;
};

// Loads the screen files when it is made, as the dot-gain window is set up.
class CGainView : public CPlotView<CGainBase> {
 public:
  CGainView(QWidget* parent, kit::PaneIDT id);
};
