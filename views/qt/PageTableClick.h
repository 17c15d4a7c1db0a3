#pragma once
// What a page table sends with its menu commands (the page-table menu and
// the separation colour menu): which table, the clicked cell and where.

#include <QPoint>
#include <cstdint>

namespace viewer {

struct SPageTableClick {
  // The outline list (true) or the icon table / separations table.
  bool outline = false;
  // A table of the main window (with `outline`) or of the separations
  // window.
  bool mainWindow = false;
  int32_t job = -1;
  int32_t page = -1;
  int32_t separation = -1;
  // On the screen.
  QPoint where;
};

}  // namespace viewer
