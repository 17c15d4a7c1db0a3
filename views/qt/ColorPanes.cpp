/*
 * Paints a widget as a framed rectangle of one stored colour and registers makers for the two
 * swatch classes.
 */
#include "views/qt/ColorPanes.h"

#include <QPainter>

CColorPane::CColorPane(QWidget* parent, kit::PaneIDT id)
    : kit::GuardedWidget<QWidget>(parent), kit::Pane(id) {}

void CColorPane::SetColor(const kit::RGBColor& color) {
  color_ = color;
  update();
}

void CColorPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kit::ToQColor(color_));
  painter.setPen(Qt::black);
  // The outline drawn by a one-pixel pen reaches one pixel past the rectangle's size; shrinking by
  // one keeps the right and bottom edges inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace colorpane {

void RegisterColorPaneClasses() {
  kit::Registrar::RegisterClass(kColorPaneClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CColorPane>(p, s.id);
  });
  kit::Registrar::RegisterClass(kColorViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CColorView>(p, s.id);
  });
}

}  // namespace colorpane
