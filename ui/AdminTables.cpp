/*
 * Selects rows and draws the record tables and check-box grids. The tables hold no records: a
 * RecordTable asks its bound callbacks and a CheckGridTable its bound grid at each drawing, so
 * changed data shows at the next repaint. A grid takes its row count from the bound grid in
 * Rebuild, which must run again when that count changes. RowSelector keeps the selected row
 * numbers and an anchor for Shift clicks, and row insertions and removals must reach it to keep
 * those numbers right.
 */
#include "ui/AdminTables.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

#include "ui/logic/DialogText.h"

namespace viewer {
namespace {

constexpr QColor kCurrentRecord(255, 0, 0);

std::string Shortened(const QFontMetrics& metrics, const std::string& text, int margin,
                      int cellWidth) {
  return ShortenToCell(text, margin, cellWidth, [&](const std::string& shown) {
    return metrics.horizontalAdvance(QString::fromStdString(shown));
  });
}

}  // namespace

// ---- Row selection ----

bool RowSelector::CellIsSelected(const kit::TableCell& cell) const {
  return rows_.count(cell.row) != 0;
}

// An anchor of 0 means none, and Shift is then ignored. A Shift click leaves the anchor alone:
// with the anchor at 3, Shift on row 6 selects 3 to 6, and Shift on row 1 after that selects 1 to
// 3.
void RowSelector::ClickSelect(const kit::TableCell& cell, const kit::MouseEvent& event) {
  if (kit::Has(event.modifiers, kit::Modifiers::Shift) && anchor_ > 0) {
    rows_.clear();
    for (int32_t row = std::min(anchor_, cell.row); row <= std::max(anchor_, cell.row); ++row)
      rows_.insert(row);
    return;
  }
  if (kit::Has(event.modifiers, kit::Modifiers::Command)) {
    // erase returns 0 when the row wasn't selected, which makes this a toggle.
    if (!rows_.erase(cell.row)) rows_.insert(cell.row);
  } else {
    rows_ = {cell.row};
  }
  anchor_ = cell.row;
}

// Adds to the selection; to select one row alone, unselect the others first.
void RowSelector::SelectCell(const kit::TableCell& cell) {
  rows_.insert(cell.row);
  anchor_ = cell.row;
}

void RowSelector::UnselectAllCells() {
  rows_.clear();
  anchor_ = 0;
}

// The set is sorted, so this is the topmost row, whatever the order of the clicks.
kit::TableCell RowSelector::GetFirstSelectedCell() const {
  if (rows_.empty()) return {};
  return {*rows_.begin(), 1};
}

// A positive count means rows inserted at row, a negative one rows removed from there on. With row
// 3 and count -2, selected rows 3 and 4 drop out and 5 becomes 3; with count 2, row 3 becomes 5.
void RowSelector::RowsChanged(int row, int count) {
  std::set<int32_t> moved;
  for (int32_t selected : rows_) {
    if (selected < row)
      moved.insert(selected);
    else if (count > 0 || selected >= row - count)
      moved.insert(selected + count);
  }
  rows_ = std::move(moved);
  anchor_ = 0;
}

// ---- Record tables ----

RecordTable::RecordTable(QWidget* parent, kit::PaneIDT id, kit::MessageT selection,
                         kit::MessageT doubleClick)
    : kit::TableView(parent, id, selection, doubleClick) {
  // The base class takes ownership, and rows_ only points into it, so this selector must stay in
  // place as long as the table.
  auto rows = std::make_unique<RowSelector>();
  rows_ = rows.get();
  SetSelector(std::move(rows));
  SetRowHeight(18);
}

void RecordTable::Bind(TextOf text, IsCurrent current) {
  text_ = std::move(text);
  current_ = std::move(current);
  SetCellDrawer([this](QPainter& painter, const kit::TableCell& cell, const QRect& frame,
                       bool selected) {
    if (selected) painter.fillRect(frame, palette().color(QPalette::Highlight));
    // Red wins over the highlight colour, so the current record stays marked when selected.
    painter.setPen(current_ && current_(cell.row) ? kCurrentRecord
                   : selected                     ? palette().color(QPalette::HighlightedText)
                                                  : palette().color(QPalette::Text));
    const std::string shown =
        Shortened(painter.fontMetrics(), text_ ? text_(cell.row, cell.col) : "", 2, frame.width());
    painter.drawText(frame.left() + 4, frame.top() + 14, QString::fromStdString(shown));
  });
}

// ---- Check-box grids ----

CheckGridTable::CheckGridTable(QWidget* parent, kit::PaneIDT id) : kit::TableView(parent, id) {
  SetRowHeight(kGridBoxSize);
  SetCellDrawer([this](QPainter& painter, const kit::TableCell& cell, const QRect& frame, bool) {
    DrawCell(painter, cell, frame);
  });
}

void CheckGridTable::Bind(const CCheckGrid* grid, RowClicked clicked) {
  grid_ = grid;
  clicked_ = std::move(clicked);
  Rebuild();
}

void CheckGridTable::Rebuild() {
  const int rows = grid_ ? grid_->RowCount() : 0;
  if (CountRows() > 0) RemoveRows(CountRows(), 1);
  if (rows > 0) InsertRows(rows, 0);
  viewport()->update();
}

// In a column 50 wide a plain box starts at (50 - 18) / 2 = 16, an indented one at 34. The latter
// ends at 52, past the column's edge.
QRect CheckGridTable::BoxFrame(int32_t row) const {
  const QRect cell = GetCellFrame({row, 1});
  const int indent = grid_ && grid_->RowIndented(row) ? kGridBoxSize : 0;
  return QRect(cell.left() + (cell.width() - kGridBoxSize) / 2 + indent, cell.top(), kGridBoxSize,
               kGridBoxSize);
}

void CheckGridTable::DrawCell(QPainter& painter, const kit::TableCell& cell, const QRect& frame) {
  if (!grid_ || !grid_->IsRow(cell.row)) return;
  const bool indented = grid_->RowIndented(cell.row);
  if (cell.col == 1) {
    QStyleOptionButton box;
    box.rect = BoxFrame(cell.row).adjusted(2, 2, -2, -2);
    box.state = (grid_->RowValue(cell.row) ? QStyle::State_On : QStyle::State_Off) |
                (grid_->RowEnabled(cell.row) ? QStyle::State_Enabled : QStyle::State_None);
    painter.save();
    // Lets an indented box draw beyond its cell; restore brings the clipping back.
    painter.setClipping(false);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
    painter.restore();
    return;
  }
  const int indent = indented ? kGridBoxSize : 0;
  // The margin of 20 is the indent of 18 plus the usual 2.
  const std::string shown =
      Shortened(painter.fontMetrics(), grid_->RowText(cell.row), indented ? 20 : 2, frame.width());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(frame.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(shown));
}

// A click in either column counts for the row. The base handler isn't called, so no selection
// takes place.
void CheckGridTable::mousePressEvent(QMouseEvent* event) {
  const kit::TableCell cell = CellAt(event->position().toPoint());
  if (cell.IsValid() && clicked_) clicked_(cell.row);
}

}  // namespace viewer
