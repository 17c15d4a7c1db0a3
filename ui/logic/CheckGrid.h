#pragma once
// The check-box grid of one input's list (a site's access list or a RIP's
// held list): list-wide rows first, then one row per page setup. The grid
// keeps no check boxes of its own: each row's value and state are read from
// the list by row number, and a change of a row goes straight into the list.
//
// A site's access grid has two list-wide rows: 1 "Allow Root Access" (the
// top-level flag) and 2 "All Sub-Folders" for a hot folder, else "All Page
// Setups" (the all flag). A held grid has one: 1 "All Page Setups". Entry
// rows are disabled while the all flag is on.

#include <cstdint>
#include <string>

class CHeldAccessBase;

namespace viewer {

enum class GridKind { kSiteAccess, kHeld };

class CCheckGrid {
 public:
  // Shows the list (not owned; null: no rows).
  void Show(CHeldAccessBase* list, GridKind kind, bool folderInput);
  void Clear() { list_ = nullptr; }
  CHeldAccessBase* List() const { return list_; }

  // Rows are numbered from 1.
  int32_t RowCount() const;
  int32_t ListWideRows() const { return kind_ == GridKind::kSiteAccess ? 2 : 1; }
  bool IsRow(int32_t row) const { return row >= 1 && row <= RowCount(); }
  // The row's text, translated; entry rows are indented.
  std::string RowText(int32_t row) const;
  bool RowIndented(int32_t row) const { return row > ListWideRows(); }
  bool RowValue(int32_t row) const;
  bool RowEnabled(int32_t row) const;

  // Sets a row's flag; turning the all row on sets every entry flag too
  // (turning it off leaves them). False when there is no such row.
  bool SetRow(int32_t row, bool on);
  // A click on the row: its box is toggled when enabled; false otherwise.
  bool Toggle(int32_t row);

 private:
  int32_t AllRow() const { return ListWideRows(); }

  CHeldAccessBase* list_ = nullptr;
  GridKind kind_ = GridKind::kSiteAccess;
  bool folderInput_ = false;
};

}  // namespace viewer
