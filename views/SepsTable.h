#pragma once
// CSepsView: the separations table's logic. One row per separation of the
// chosen pages of the open jobs, in the order the roam engine lays them
// down, each with a colour swatch, an opaque check box and the separation's
// name with its ink coverage. Selecting rows marks the separations
// selected; a row's check box asks the application to flip its opaque mark;
// dragging a row to another place among its own page's rows changes the
// page's laydown order.
//
// Rows hold indexes into the job list; a row's check box is found by its
// row, so nothing in a row refers to memory that may go.

#include <cstdint>
#include <string>
#include <vector>

#include "views/PageTables.h"
#include "views/TableSelectors.h"

namespace tables {

class CSepsView : public ISelectionHost {
 public:
  static constexpr int32_t kRowHeight = 16;
  static constexpr int32_t kCheckBoxWidth = 18;
  static constexpr int32_t kCheckBoxHeight = 16;

  CSepsView();
  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
  void SetPane(IPageTablePane* pane) { pane_ = pane; }
  IPageTablePane* Pane() const { return pane_; }
  // The widths of the swatch area and the check box area, left to right.
  void SetColumnAreas(int32_t swatchWidth, int32_t checkBoxAreaWidth);

  // Rebuilds every row from the job list.
  void SetJobManager(CJobManager* jobs);
  // Check boxes and selection in line with the job list, rows kept.
  void UpdateRows();

  CJobManager* Jobs() const { return jobs_; }
  bool& SuppressFlag() { return filling_; }
  CTableMultiRowSelector& Selector() { return selector_; }

  int32_t CountRows() const override { return int32_t(rows_.size()); }
  int32_t CountCols() const override { return 1; }
  PageListCell CellOfRow(int32_t row) const;
  bool IsChecked(int32_t row) const;

  // ---- Check boxes ----
  // The check box of a row in the table's image (x, y, width, height).
  struct Box {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool Contains(int32_t x, int32_t y) const {
      return x >= left && x < left + width && y >= top && y < top + height;
    }
  };
  Box CheckBoxOf(int32_t row) const;
  // The row whose check box holds the point of the image; 0 for none.
  int32_t CheckBoxAt(int32_t imageX, int32_t imageY) const;
  // The check box of a row was clicked: it flips and the application is
  // asked to flip the separation's opaque mark.
  void CheckBoxClicked(int32_t row);

  // ---- Events ----
  // A mouse-down in a row; answers the cell a drag would carry.
  PageListCell Click(const TableClick& click);
  bool HandleKeyPress(uint8_t charCode, bool extend);
  // The nearest row boundary for a point of the image (0 above the first
  // row, n below row n).
  int32_t DropRowAt(int32_t imageY) const;
  void SetInsertionRow(int32_t boundary) { insertionRow_ = boundary; }
  int32_t InsertionRow() const { return insertionRow_; }
  int32_t InsertionLineY() const { return kRowHeight * insertionRow_ - 1; }
  void ReceiveDragItem(const PageListCell& item);

  // ---- Drawing ----
  struct RowLook {
    bool valid = false;
    SwatchLook swatch;
    bool checked = false;
    std::string text;
  };
  RowLook LookOfRow(int32_t row, bool active) const;
  int32_t SwatchAreaWidth() const { return swatchWidth_; }
  int32_t TextLeft() const { return swatchWidth_ + checkAreaWidth_ + 4; }
  std::string HelpTagText(int32_t row) const;
  HelpTagState& HelpTag() { return helpTag_; }

 private:
  struct Row {
    PageListCell cell;
    bool selected = false;
    bool checked = false;
  };
  bool IsCellSelected(const TableCell& cell) const override;
  bool SetCellSelected(const TableCell& cell, bool selected) override;
  void SelectionChanged() override;
  // The listed separations in order.
  std::vector<PageListCell> ListedSeparations() const;
  void Send(int32_t command, const PageListCell& cell) const;

  CJobManager* jobs_ = nullptr;
  int32_t insertionRow_ = -1;
  bool filling_ = false;
  int32_t swatchWidth_ = 24;
  int32_t checkAreaWidth_ = 24;
  std::vector<Row> rows_;
  CTableMultiRowSelector selector_;
  CommandSink sink_;
  IPageTablePane* pane_ = nullptr;
  HelpTagState helpTag_;
};

}  // namespace tables
