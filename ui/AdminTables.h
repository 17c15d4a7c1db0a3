#pragma once
// The tables of the sites, users and page setups dialogs: the managers'
// record tables (rows selected by clicks, the current record in red, texts
// shortened to their cells) and the check-box grids, whose boxes are drawn
// from the grid's rows and toggled through it by row number.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/kit/Table.h"
#include "ui/logic/CheckGrid.h"

namespace viewer {

// The side of a grid row's check box, and the row's height.
inline constexpr int kGridBoxSize = 18;

// A click selects its row alone, Shift extends the selection from the last
// click, Command adds or removes the clicked row.
class RowSelector : public kit::TableSelector {
 public:
  bool CellIsSelected(const kit::TableCell& cell) const override;
  void ClickSelect(const kit::TableCell& cell, const kit::MouseEvent& event) override;
  void SelectCell(const kit::TableCell& cell) override;
  void UnselectAllCells() override;
  kit::TableCell GetFirstSelectedCell() const override;
  void RowsChanged(int row, int count) override;
  std::vector<int32_t> SelectedRows() const { return {rows_.begin(), rows_.end()}; }

 private:
  std::set<int32_t> rows_;
  int32_t anchor_ = 0;
};

class RecordTable : public kit::TableView {
 public:
  using TextOf = std::function<std::string(int32_t row, int32_t col)>;
  using IsCurrent = std::function<bool(int32_t row)>;

  RecordTable(QWidget* parent, kit::PaneIDT id, kit::MessageT selection, kit::MessageT doubleClick);
  // What the rows show; the table asks on every drawing.
  void Bind(TextOf text, IsCurrent current);
  RowSelector& Rows() { return *rows_; }
  std::vector<int32_t> SelectedRows() const { return rows_->SelectedRows(); }

 private:
  RowSelector* rows_;
  TextOf text_;
  IsCurrent current_;
};

class CheckGridTable : public kit::TableView {
 public:
  using RowClicked = std::function<void(int32_t row)>;

  CheckGridTable(QWidget* parent, kit::PaneIDT id);
  // The grid shown (not owned) and what a click on a row does; boxes are
  // centred in a first column of that width.
  void Bind(const CCheckGrid* grid, RowClicked clicked);
  // Takes the grid's row count and draws it afresh.
  void Rebuild();
  // The frame of a row's box, in viewport coordinates.
  QRect BoxFrame(int32_t row) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void DrawCell(QPainter& painter, const kit::TableCell& cell, const QRect& frame);

  const CCheckGrid* grid_ = nullptr;
  RowClicked clicked_;
};

}  // namespace viewer
