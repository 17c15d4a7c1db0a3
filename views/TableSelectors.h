#pragma once
// The selectors of the page tables: which cells of a table are selected and
// how a click changes that. They keep an anchor cell for Shift-extension and
// set their owner's suppress flag while a click clears the old selection, so
// that the owner sees one selection change instead of an empty selection
// followed by the new one. The table keeps the selected marks (its rows may
// be hidden or reordered); a selector reads and writes them through
// `ISelectionHost`.

#include <cstdint>

namespace tables {

// Cells are numbered from 1; (0, 0) is no cell.
struct TableCell {
  int32_t row = 0;
  int32_t col = 0;
  bool operator==(const TableCell&) const = default;
  bool IsValid() const { return row > 0 && col > 0; }
};

// The modifier keys of a click, as the selectors weigh them.
struct ClickKeys {
  bool command = false;  // adds or removes one cell
  bool shift = false;    // extends from the anchor
  bool option = false;   // selects the cell alone, keeping the anchor
};

class ISelectionHost {
 public:
  virtual ~ISelectionHost() = default;
  virtual int32_t CountRows() const = 0;
  virtual int32_t CountCols() const = 0;
  virtual bool IsCellSelected(const TableCell& cell) const = 0;
  // Answers whether the mark changed.
  virtual bool SetCellSelected(const TableCell& cell, bool selected) = 0;
  // Once after every selector operation that changed a mark.
  virtual void SelectionChanged() = 0;
};

class CTableSelector {
 public:
  // The host and the flag belong to the table that owns the selector.
  CTableSelector(ISelectionHost& host, bool* suppressFlag) : host_(host), suppress_(suppressFlag) {}
  virtual ~CTableSelector() = default;
  CTableSelector(const CTableSelector&) = delete;
  CTableSelector& operator=(const CTableSelector&) = delete;

  bool CellIsSelected(const TableCell& cell) const;
  void SelectCell(const TableCell& cell);
  void UnselectCell(const TableCell& cell);
  void UnselectAllCells();
  // The block between two cells (inclusive) becomes selected as well.
  virtual void SelectCellBlock(const TableCell& from, const TableCell& to) = 0;
  // In reading order; (0, 0) when nothing is selected.
  TableCell GetFirstSelectedCell() const;
  TableCell GetLastSelectedCell() const;
  bool AnySelected() const { return GetFirstSelectedCell().IsValid(); }

  // A click in a cell: Command, then Shift, then Option, then none decide.
  void ClickSelect(const TableCell& cell, const ClickKeys& keys);

  TableCell Anchor() const { return anchor_; }
  void ResetAnchor() { anchor_ = {}; }

 protected:
  // Marks the cells of the selector's unit (one cell or a whole row);
  // answers whether any mark changed.
  virtual bool Mark(const TableCell& cell, bool selected) = 0;
  ISelectionHost& Host() const { return host_; }
  bool MarkBlock(const TableCell& from, const TableCell& to, bool wholeRows);

 private:
  // Unselects everything with the owner's flag set, then selects the cell.
  void ClearAndSelect(const TableCell& cell);
  bool InTable(const TableCell& cell) const;

  ISelectionHost& host_;
  bool* suppress_;
  TableCell anchor_;
};

// Any cells, several at a time; a block is the rectangle of cells.
class CTableMultiSelector : public CTableSelector {
 public:
  using CTableSelector::CTableSelector;
  void SelectCellBlock(const TableCell& from, const TableCell& to) override;

 protected:
  bool Mark(const TableCell& cell, bool selected) override;
};

// Whole rows, several at a time; a block is the run of rows.
class CTableMultiRowSelector : public CTableSelector {
 public:
  using CTableSelector::CTableSelector;
  void SelectCellBlock(const TableCell& from, const TableCell& to) override;

 protected:
  bool Mark(const TableCell& cell, bool selected) override;
};

}  // namespace tables
