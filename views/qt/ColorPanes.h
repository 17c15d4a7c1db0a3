#pragma once
// Colour swatches: a pane ('COLP', CColorPane) and a view that may hold
// other panes ('COLV', CColorView), each painted in one colour and framed
// in black; red until a colour is set.

#include <QWidget>

#include "ui/kit/Application.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Pane.h"
#include "ui/kit/RGBColor.h"

namespace colorpane {
inline constexpr kit::RGBColor kInitialColor{65535, 0, 0};
inline constexpr kit::FourCharCode kColorPaneClass = kit::FourChar("COLP");
inline constexpr kit::FourCharCode kColorViewClass = kit::FourChar("COLV");
void RegisterColorPaneClasses();
}  // namespace colorpane

class CColorPane : public kit::GuardedWidget<QWidget>, public kit::Pane {
 public:
  CColorPane(QWidget* parent, kit::PaneIDT id);
  // Stores the colour and redraws.
  void SetColor(const kit::RGBColor& color);
  const kit::RGBColor& GetColor() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  kit::RGBColor color_ = colorpane::kInitialColor;
};

class CColorView : public CColorPane {
 public:
  using CColorPane::CColorPane;
};
