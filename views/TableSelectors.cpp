/*
 * Turns clicks and direct requests into selection marks that the host keeps. ClickSelect weighs
 * the modifier keys and moves the anchor, while the subclasses' Mark and SelectCellBlock decide
 * whether a cell or its whole row is the unit. The marks themselves are not stored here, so each
 * question about the selection goes back to the host. A request that alters no mark, judged by the
 * host's answers, sends no SelectionChanged.
 */
#include "views/TableSelectors.h"

#include <algorithm>

namespace tables {

bool CTableSelector::InTable(const TableCell& cell) const {
  return cell.IsValid() && cell.row <= host_.CountRows() && cell.col <= host_.CountCols();
}

bool CTableSelector::CellIsSelected(const TableCell& cell) const {
  return InTable(cell) && host_.IsCellSelected(cell);
}

void CTableSelector::SelectCell(const TableCell& cell) {
  if (InTable(cell) && Mark(cell, true)) host_.SelectionChanged();
}

void CTableSelector::UnselectCell(const TableCell& cell) {
  if (InTable(cell) && Mark(cell, false)) host_.SelectionChanged();
}

void CTableSelector::UnselectAllCells() {
  bool changed = false;
  const int32_t rows = host_.CountRows();
  const int32_t cols = host_.CountCols();
  for (int32_t row = 1; row <= rows; ++row)
    for (int32_t col = 1; col <= cols; ++col)
      if (host_.IsCellSelected({row, col})) changed |= host_.SetCellSelected({row, col}, false);
  if (changed) host_.SelectionChanged();
}

TableCell CTableSelector::GetFirstSelectedCell() const {
  const int32_t rows = host_.CountRows();
  const int32_t cols = host_.CountCols();
  for (int32_t row = 1; row <= rows; ++row)
    for (int32_t col = 1; col <= cols; ++col)
      if (host_.IsCellSelected({row, col})) return {row, col};
  return {};
}

TableCell CTableSelector::GetLastSelectedCell() const {
  const int32_t cols = host_.CountCols();
  for (int32_t row = host_.CountRows(); row >= 1; --row)
    for (int32_t col = cols; col >= 1; --col)
      if (host_.IsCellSelected({row, col})) return {row, col};
  return {};
}

// The two cells may come in either order and may lie outside the table: the bounds are sorted,
// then cut to it. With 4 rows, a block from row 6 to row 2 marks rows 2 to 4.
bool CTableSelector::MarkBlock(const TableCell& from, const TableCell& to, bool wholeRows) {
  const int32_t top = std::max(1, std::min(from.row, to.row));
  const int32_t bottom = std::min(host_.CountRows(), std::max(from.row, to.row));
  const int32_t left = wholeRows ? 1 : std::max(1, std::min(from.col, to.col));
  const int32_t right =
      wholeRows ? host_.CountCols() : std::min(host_.CountCols(), std::max(from.col, to.col));
  bool changed = false;
  for (int32_t row = top; row <= bottom; ++row)
    for (int32_t col = left; col <= right; ++col)
      if (!host_.IsCellSelected({row, col})) changed |= host_.SetCellSelected({row, col}, true);
  return changed;
}

void CTableSelector::ClearAndSelect(const TableCell& cell) {
  *suppress_ = true;
  // This still calls SelectionChanged, but with the owner's flag set; the flag must drop before
  // SelectCell, whose call is the one the owner should act on.
  UnselectAllCells();
  *suppress_ = false;
  SelectCell(cell);
}

void CTableSelector::ClickSelect(const TableCell& cell, const ClickKeys& keys) {
  if (!InTable(cell)) return;
  if (keys.command) {
    if (CellIsSelected(cell)) {
      UnselectCell(cell);
      // Without an anchor, the next Shift-click on an unselected cell selects that cell alone
      // instead of extending.
      anchor_ = {};
    } else {
      SelectCell(cell);
    }
  } else if (keys.shift) {
    if (!anchor_.IsValid()) {
      if (!CellIsSelected(cell)) ClearAndSelect(cell);
    } else {
      *suppress_ = true;
      // Clearing first lets a block shrink: with the anchor in row 2, Shift-clicks in row 6 and
      // then row 4 leave rows 2 to 4 selected.
      UnselectAllCells();
      *suppress_ = false;
      SelectCellBlock(anchor_, cell);
    }
  } else if (keys.option) {
    ClearAndSelect(cell);
  } else {
    // A plain click in a selected cell moves the anchor but keeps the selection, so several rows
    // survive the mouse-down that may start a drag.
    anchor_ = cell;
    if (!CellIsSelected(cell)) ClearAndSelect(cell);
  }
}

void CTableMultiSelector::SelectCellBlock(const TableCell& from, const TableCell& to) {
  if (MarkBlock(from, to, false)) Host().SelectionChanged();
}

bool CTableMultiSelector::Mark(const TableCell& cell, bool selected) {
  return Host().IsCellSelected(cell) != selected && Host().SetCellSelected(cell, selected);
}

void CTableMultiRowSelector::SelectCellBlock(const TableCell& from, const TableCell& to) {
  if (MarkBlock(from, to, true)) Host().SelectionChanged();
}

bool CTableMultiRowSelector::Mark(const TableCell& cell, bool selected) {
  bool changed = false;
  for (int32_t col = 1; col <= Host().CountCols(); ++col)
    if (Host().IsCellSelected({cell.row, col}) != selected)
      changed |= Host().SetCellSelected({cell.row, col}, selected);
  return changed;
}

}  // namespace tables
