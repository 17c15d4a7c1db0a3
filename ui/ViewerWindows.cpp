#include "ui/ViewerWindows.h"

#include "ui/kit/Drags.h"
#include "ui/logic/WindowPlaces.h"

namespace viewer {
namespace {

places::UserBounds ToBounds(const QRect& frame) {
  return {frame.left(), frame.top(), frame.width(), frame.height()};
}

}  // namespace

void KeepMainWindowPlace(kit::MainWindow& window, CWindowSettings* const& settings) {
  window.SetActivationCommands(places::kCmdMainActivated, places::kCmdMainDeactivated);
  window.SetPlacementHook([&settings](const QRect& frame) {
    places::RecordMove(settings, kMainWindow, ToBounds(frame));
  });
  window.SetZoomHook([&settings](bool zoomed) { places::RecordZoom(settings, zoomed); });
}

void KeepPalettePlace(kit::WindowBase& window, int32_t index, CWindowSettings* const& settings) {
  window.SetPlacementHook([&settings, index](const QRect& frame) {
    places::RecordMove(settings, index, ToBounds(frame));
  });
}

void LetOverviewWindowBeDragged(kit::PaletteWindow& overview) {
  overview.Strip().onControlDrag = [&overview](QPoint pressGlobal) {
    auto data = std::make_unique<QMimeData>();
    data->setData(kOverviewWindowMime, QByteArray());
    const QRect outline = overview.frameGeometry().translated(0, -15);
    kit::RunDrag(&overview, std::move(data), outline, pressGlobal);
  };
}

}  // namespace viewer
