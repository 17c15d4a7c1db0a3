#pragma once
// CIconPageListTable: the page icon table's logic. The pages of the open
// jobs as thumbnails, two to a row, in job and page order. Selecting pages
// chooses them: the selected pages get their chosen mark and all their
// separations are selected. The table also decides what the separations
// window shows: its separations table while fewer than two pages are
// chosen, its outline list (chosen pages only) otherwise; the one not shown
// is handed the empty job list.

#include <cstdint>
#include <string>
#include <vector>

#include "views/PageTables.h"
#include "views/TableSelectors.h"

namespace tables {

class CListPageListTable;
class CSepsView;

class CIconPageListTable : public ISelectionHost {
 public:
  static constexpr int32_t kRowHeight = 83;
  static constexpr int32_t kThumbnailSide = 64;

  CIconPageListTable();
  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
  void SetPane(IPageTablePane* pane) { pane_ = pane; }
  IPageTablePane* Pane() const { return pane_; }

  // Rebuilds the cells and switches the separations window's view. The
  // separations window's table and list may be null (no window).
  void FillFromJobManager(CJobManager* jobs, CSepsView* separationsTable,
                          CListPageListTable* separationsList);

  CJobManager* Jobs() const { return jobs_; }
  bool& SuppressFlag() { return suppress_; }
  CTableMultiSelector& Selector() { return selector_; }

  int32_t CountRows() const override { return int32_t(cells_.size() / 2); }
  int32_t CountCols() const override { return 2; }
  // Job -1 for an empty cell or outside the table.
  PageListCell CellAt(const TableCell& cell) const;

  PageListCell Click(const TableClick& click);
  bool HandleKeyPress(uint8_t charCode, bool extend);

  struct CellLook {
    bool valid = false;
    int32_t iconId = 0;
    bool lightenedText = false;
    std::string text;
  };
  CellLook LookOfCell(const TableCell& cell) const;
  std::string HelpTagText(const TableCell& cell) const;
  HelpTagState& HelpTag() { return helpTag_; }

  // Where a thumbnail of w x h lies in the 64 x 64 box at (left, top):
  // centred along a shorter side.
  struct Placement {
    int32_t left = 0, top = 0, width = 0, height = 0;
  };
  static Placement ThumbnailPlacement(int32_t boxLeft, int32_t boxTop, int32_t width,
                                      int32_t height);

 private:
  struct Cell {
    PageListCell cell;
    bool selected = false;
  };
  bool IsCellSelected(const TableCell& cell) const override;
  bool SetCellSelected(const TableCell& cell, bool selected) override;
  void SelectionChanged() override;
  Cell* At(const TableCell& cell);
  const Cell* At(const TableCell& cell) const;
  // Fewer than two chosen pages: the table, else the list. While filling,
  // the one given the empty job list is kept silent.
  void SwitchSeparationsView(int32_t chosenPages, bool filling);

  CJobManager* jobs_ = nullptr;
  CSepsView* separationsTable_ = nullptr;
  CListPageListTable* separationsList_ = nullptr;
  bool suppress_ = false;
  std::vector<Cell> cells_;  // row by row, two per row
  CTableMultiSelector selector_;
  CommandSink sink_;
  IPageTablePane* pane_ = nullptr;
  HelpTagState helpTag_;
};

}  // namespace tables
