#pragma once
// CListPageListTable: the outline page list's logic. One row per page of the
// open jobs, each followed by one child row per separation; the user selects
// pages and separations (written straight into the job list's selection
// marks), collapses and expands pages (the page's chosen mark), reorders
// separations by dropping them under another row and opens the page and
// separation menus. The main window's list shows every page; the
// separations window's list shows the chosen pages only, always expanded.
//
// Rows are numbered as shown (collapsed pages hide their separation rows);
// the list keeps every row, shown or not, so that refreshing the
// separations keeps each page's expansion.

#include <cstdint>
#include <string>
#include <vector>

#include "views/PageTables.h"
#include "views/TableSelectors.h"

namespace tables {

class CListPageListTable : public ISelectionHost {
 public:
  static constexpr int32_t kRowHeight = 15;
  static constexpr int32_t kIndent = 16;

  CListPageListTable();
  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
  void SetPane(IPageTablePane* pane) { pane_ = pane; }
  IPageTablePane* Pane() const { return pane_; }

  // Rebuilds every row.
  void FillFromJobManager(CJobManager* jobs, bool allPages);
  // Brings the separation rows and their selection in line with the job
  // list without rebuilding.
  void UpdateRows();

  CJobManager* Jobs() const { return jobs_; }
  bool AllPages() const { return allPages_; }
  bool& SuppressFlag() { return suppress_; }
  CTableMultiRowSelector& Selector() { return selector_; }

  // ---- Shown rows (1-based) ----
  int32_t CountRows() const override;
  int32_t CountCols() const override { return 1; }
  // Invalid (job -1) outside the rows.
  PageListCell CellOfRow(int32_t row) const;
  int32_t NestingOf(int32_t row) const;
  bool IsCollapsible(int32_t row) const;
  bool IsExpanded(int32_t row) const;
  void CollapseRow(int32_t row);
  void ExpandRow(int32_t row);

  // ---- Events ----
  // A mouse-down; answers the cell a drag of the clicked row would carry
  // (job -1 when no drag may start).
  PageListCell Click(const TableClick& click);
  // Arrow keys; false for the keys the list does not take.
  bool HandleKeyPress(uint8_t charCode, bool extend);
  // Drops: the row under whose bottom edge the line goes for a point of the
  // list's image (y down from the top of the first row); -1 for none.
  int32_t DropRowAt(int32_t imageY) const;
  void SetInsertionRow(int32_t row) { insertionRow_ = row; }
  int32_t InsertionRow() const { return insertionRow_; }
  // The line's top edge in the image; 2 pixels high.
  int32_t InsertionLineY() const { return insertionRow_ * kRowHeight - 1; }
  void ReceiveDragItem(const PageListCell& item);

  // ---- Drawing ----
  struct RowLook {
    bool valid = false;
    int32_t nesting = 0;
    int32_t iconId = 0;  // page rows
    bool swatch = false;
    SwatchLook swatchLook;  // separation rows
    bool opaqueMark = false;
    bool lightenedText = false;
    std::string text;
  };
  RowLook LookOfRow(int32_t row, bool active) const;
  std::string HelpTagText(int32_t row) const;
  HelpTagState& HelpTag() { return helpTag_; }

 private:
  struct Row {
    PageListCell cell;
    bool selected = false;
    bool expanded = true;  // page rows
  };
  bool IsCellSelected(const TableCell& cell) const override;
  bool SetCellSelected(const TableCell& cell, bool selected) override;
  void SelectionChanged() override;

  const std::vector<int32_t>& Shown() const;
  // The index in rows_ of a shown row; -1 outside.
  int32_t IndexOf(int32_t row) const;
  int32_t ShownRowOf(int32_t index) const;
  void RowsEdited();
  void Send(int32_t command, const PageListCell& cell) const;
  void SelectSeparationsOf(int32_t pageRow);
  bool Taken(const SPageEntry& page) const;

  CJobManager* jobs_ = nullptr;
  bool allPages_ = true;
  bool suppress_ = false;
  int32_t insertionRow_ = -1;
  std::vector<Row> rows_;
  mutable std::vector<int32_t> shown_;
  mutable bool shownStale_ = true;
  CTableMultiRowSelector selector_;
  CommandSink sink_;
  IPageTablePane* pane_ = nullptr;
  HelpTagState helpTag_;
};

}  // namespace tables
