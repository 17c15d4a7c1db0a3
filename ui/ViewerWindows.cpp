/*
 * Connects the Viewer's windows to the records of where they stand. Hooks report each move of a
 * window, and the main window's zoom, to the window settings, while docking is kept apart in the
 * data base as an area and an order per palette index. RecordDocking derives that pair from the
 * live layout and RestoreDocking rebuilds the layout from it, so both must be given the same index
 * for the same palette.
 */
#include "ui/ViewerWindows.h"

#include <algorithm>

#include "ui/kit/Drags.h"
#include "ui/logic/DockedPalettes.h"
#include "ui/logic/WindowPlaces.h"

namespace viewer {
namespace {

places::UserBounds ToBounds(const QRect& frame) {
  return {frame.left(), frame.top(), frame.width(), frame.height()};
}

}  // namespace

// The hooks hold a reference to the caller's pointer, not a copy, so they follow it when it is
// changed; the pointer variable itself must outlive them.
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
    // The data is empty: a drop target can recognise this drag only by its format.
    data->setData(kOverviewWindowMime, QByteArray());
    const QRect outline = overview.frameGeometry().translated(0, -15);
    kit::RunDrag(&overview, std::move(data), outline, pressGlobal);
  };
}

namespace {

// Floating is tested first because Qt can still name a dock area for a palette that floats.
places::DockArea AreaOf(const kit::MainWindow& main, kit::PaletteWindow& palette) {
  if (palette.isFloating()) return places::DockArea::None;
  switch (main.dockWidgetArea(&palette)) {
    case Qt::LeftDockWidgetArea:
      return places::DockArea::Left;
    case Qt::RightDockWidgetArea:
      return places::DockArea::Right;
    default:
      return places::DockArea::None;
  }
}

}  // namespace

void RecordDocking(kit::MainWindow& main, const std::vector<PaletteIndex>& palettes,
                   CDataBase& store) {
  for (const PaletteIndex& entry : palettes) {
    places::DockedPalette record{.index = entry.index, .area = AreaOf(main, *entry.palette)};
    // The order is the number of palettes higher up in the same area: tops at 0, 200 and 500 give
    // 0, 1 and 2. Equal tops share an order.
    for (const PaletteIndex& other : palettes)
      if (other.palette != entry.palette && record.area != places::DockArea::None &&
          AreaOf(main, *other.palette) == record.area && other.palette->y() < entry.palette->y())
        ++record.order;
    const std::optional<places::DockedPalette> stored =
        places::ReadDockedPalette(store, entry.index);
    // A palette that never docked needs no record.
    if (!stored && record.area == places::DockArea::None) continue;
    // An unchanged record is not written again; a palette that has since been undocked is stored
    // with area None.
    if (stored && stored->area == record.area && stored->order == record.order) continue;
    places::WriteDockedPalette(store, record);
  }
}

void RestoreDocking(kit::MainWindow& main, const std::vector<PaletteIndex>& palettes,
                    CDataBase& store) {
  std::vector<std::pair<places::DockedPalette, kit::PaletteWindow*>> docked;
  for (const PaletteIndex& entry : palettes)
    if (const auto record = places::ReadDockedPalette(store, entry.index);
        record && record->area != places::DockArea::None)
      docked.emplace_back(*record, entry.palette);
  // Palettes are added from the top down; equal orders keep the sequence of the list.
  std::stable_sort(docked.begin(), docked.end(),
                   [](const auto& a, const auto& b) { return a.first.order < b.first.order; });
  for (const auto& [record, palette] : docked) {
    // Visibility is read before docking and put back afterwards, so a hidden palette stays hidden.
    const bool shown = palette->isVisible();
    main.addDockWidget(
        record.area == places::DockArea::Left ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea,
        palette, Qt::Vertical);
    palette->setFloating(false);
    palette->setVisible(shown);
  }
}

}  // namespace viewer
