#include "app/ui/Placement.h"

#include <QStyle>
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
    // A width stored before the window's least width grew is widened to it
    // rather than losing the height with it.
    const int width = std::max(placement.width, min.width());
    if (width <= max.width() && placement.height >= min.height() &&
        placement.height <= max.height())
      widget->resize(width, placement.height);
  }
  KeepOnItsScreen(*widget, screens);
  if ((placement.mask & kPlacementZoomAllowed) && (placement.storedParts & kPlacedZoom) &&
      placement.zoomState != 0)
    widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
}

// One not framed yet gets room for a title bar and borders, so that it does
// not open with its title above the screen.
QMargins FrameMargins(const QWidget& widget) {
  const QRect inner = widget.geometry();
  const QRect outer = widget.frameGeometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  if (!frame.isNull() || widget.testAttribute(Qt::WA_WState_Created)) return frame;
  const int border = widget.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const int title = widget.style()->pixelMetric(QStyle::PM_TitleBarHeight);
  return {border, title + border, border, border};
}

void KeepOnItsScreen(QWidget& widget, const kit::ScreenList& screens) {
  // A place stored at another pixel ratio (or on a larger screen) may be
  // larger than the screen the window now lies on, or run past its edges;
  // the frame counts, and the desktop's panels are no room.
  const QRect content = widget.geometry();
  const QMargins frame = FrameMargins(widget);
  const std::vector<QRect> all = screens.Screens();
  const std::vector<QRect> areas = screens.AvailableAreas();
  for (size_t i = 0; i < all.size(); ++i) {
    if (!all[i].contains(content.topLeft())) continue;
    const QRect area = i < areas.size() && areas[i].isValid() ? areas[i] : all[i];
    // A screen too small for the window's minimum caps it: what does not
    // fit is then the screen's limit, not a part placed off the screen
    // where it cannot be reached nor shrunk.
    const QSize room = area.size().shrunkBy(frame);
    const QSize least = widget.minimumSize();
    if (least.width() > room.width() || least.height() > room.height())
      widget.setMinimumSize(least.boundedTo(room).expandedTo(QSize(0, 0)));
    const QSize size = content.size().boundedTo(room).expandedTo(widget.minimumSize());
    const QSize outer = size.grownBy(frame);
    const int x = std::clamp(content.left() - frame.left(), area.left(),
                             std::max(area.left(), area.right() - outer.width() + 1));
    const int y = std::clamp(content.top() - frame.top(), area.top(),
                             std::max(area.top(), area.bottom() - outer.height() + 1));
    const QRect kept(QPoint(x + frame.left(), y + frame.top()), size);
    if (kept != content) widget.setGeometry(kept);
    return;
  }
}

void RestorePlacement(kit::WindowBase& window, int32_t index, CWindowSettings*& settings,
                      const kit::ScreenList& screens) {
  if (!settings || index < 0 || index >= kWindowCount) return;
  WindowPlacement placement;
  if (!settings->GetPlacement(index, &placement)) return;
  const NothingRecorded quiet(settings);
  ApplyPlacement(window, placement, screens);
}

}  // namespace viewer
