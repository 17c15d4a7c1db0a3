/*
 * Builds a container widget that fills its own background, registers it for layouts, and tells
 * which system versions and clips call for buffered drawing.
 */
#include "views/qt/OffscreenView.h"

COffscreenView::COffscreenView(QWidget* parent, kit::PaneIDT id)
    : kit::GuardedWidget<QWidget>(parent), kit::Pane(id) {
  setAutoFillBackground(true);  // the frame is erased before the panes draw
}

bool COffscreenView::DrawsThroughBuffer(uint32_t systemVersion, bool clipIsRectangle) {
  // 0x0FFF with a rectangular clip gives true, 0x1000 gives false.
  return systemVersion < 0x1000 && clipIsRectangle;
}

namespace offscreen {

void RegisterOffscreenViewClass() {
  kit::Registrar::RegisterClass(kOffscreenViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<COffscreenView>(p, s.id);
  });
}

}  // namespace offscreen
