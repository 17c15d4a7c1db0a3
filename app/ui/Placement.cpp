#include "app/ui/Placement.h"

#include <QWidget>
#include <algorithm>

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
  KeepOnItsScreen(*widget, screens);
  if ((placement.mask & kPlacementZoomAllowed) && (placement.storedParts & kPlacedZoom) &&
      placement.zoomState != 0)
    widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
}

void KeepOnItsScreen(QWidget& widget, const kit::ScreenList& screens) {
  // A place stored at another pixel ratio (or on a larger screen) may be
  // larger than the screen the window now lies on, or run past its edges.
  const QRect frame = widget.geometry();
  for (const QRect& screen : screens.Screens()) {
    if (!screen.contains(frame.topLeft())) continue;
    const QSize size = frame.size().boundedTo(screen.size()).expandedTo(widget.minimumSize());
    const int x = std::clamp(frame.left(), screen.left(),
                             std::max(screen.left(), screen.right() - size.width() + 1));
    const int y = std::clamp(frame.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() - size.height() + 1));
    const QRect kept(QPoint(x, y), size);
    if (kept != frame) widget.setGeometry(kept);
    return;
  }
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
