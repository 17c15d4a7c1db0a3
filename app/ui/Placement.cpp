#include "app/ui/Placement.h"

#include <QWidget>

#include "ui/kit/Windows.h"

namespace viewer {

void ApplyPlacement(kit::WindowBase& window, const WindowPlacement& placement,
                    const kit::ScreenList& screens) {
  QWidget* widget = window.Widget();
  if (!widget) return;
  if (placement.storedParts & kPlacedPosition)
    window.RestorePosition(QPoint(placement.left, placement.top), screens);
  if ((placement.mask & kPlacementSizeAllowed) && (placement.storedParts & kPlacedSize)) {
    const QSize min = widget->minimumSize();
    const QSize max = widget->maximumSize();
    if (placement.width >= min.width() && placement.width <= max.width() &&
        placement.height >= min.height() && placement.height <= max.height())
      widget->resize(placement.width, placement.height);
  }
  if ((placement.mask & kPlacementZoomAllowed) && (placement.storedParts & kPlacedZoom) &&
      placement.zoomState != 0)
    widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
}

void RestorePlacement(kit::WindowBase& window, int32_t index, CWindowSettings*& settings,
                      const kit::ScreenList& screens) {
  if (!settings || index < 0 || index >= kWindowCount) return;
  WindowPlacement placement;
  if (!settings->GetPlacement(index, &placement)) return;
  struct PutBack {
    CWindowSettings*& pointer;
    CWindowSettings* kept;
    ~PutBack() { pointer = kept; }
  } putBack{settings, settings};
  settings = nullptr;
  ApplyPlacement(window, placement, screens);
}

}  // namespace viewer
