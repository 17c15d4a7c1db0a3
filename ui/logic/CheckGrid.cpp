/*
 * Translates 1-based grid rows into one list's flags and entries. Rows up to ListWideRows() stand
 * for flags of the whole list, and later rows for its entries. Reads and writes both go directly
 * to the list given to Show, so a change appears at the next read.
 */
#include "ui/logic/CheckGrid.h"

#include "foundation/HeldAccessBase.h"
#include "foundation/Translate.h"

namespace viewer {

void CCheckGrid::Show(CHeldAccessBase* list, GridKind kind, bool folderInput) {
  list_ = list;
  kind_ = kind;
  folderInput_ = folderInput;
}

int32_t CCheckGrid::RowCount() const {
  return list_ == nullptr ? 0 : ListWideRows() + list_->GetEntryCount();
}

std::string CCheckGrid::RowText(int32_t row) const {
  if (!IsRow(row)) return {};
  // With two list-wide rows, row 3 is entry 0.
  if (row > ListWideRows()) return list_->GetEntryName(row - ListWideRows() - 1);
  if (kind_ == GridKind::kSiteAccess && row == 1) return TranslateText("Allow Root Access");
  return TranslateText(kind_ == GridKind::kSiteAccess && folderInput_ ? "All Sub-Folders"
                                                                      : "All Page Setups");
}

bool CCheckGrid::RowValue(int32_t row) const {
  if (!IsRow(row)) return false;
  if (row > ListWideRows()) return list_->GetEntryFlag(row - ListWideRows() - 1) != 0;
  // In a held grid row 1 is the all row, so the top-level flag below is reached only for row 1 of
  // a site access grid.
  if (row == AllRow()) return list_->allFlag != 0;
  return list_->topLevelFlag != 0;
}

bool CCheckGrid::RowEnabled(int32_t row) const {
  if (!IsRow(row)) return false;
  return row <= ListWideRows() || list_->allFlag == 0;
}

bool CCheckGrid::SetRow(int32_t row, bool on) {
  if (!IsRow(row)) return false;
  const uint8_t flag = on ? 1 : 0;
  if (row > ListWideRows()) {
    list_->SetEntryFlag(row - ListWideRows() - 1, flag);
  } else if (row == AllRow()) {
    list_->allFlag = flag;
    if (on)
      for (int32_t i = 0; i < list_->GetEntryCount(); ++i) list_->SetEntryFlag(i, 1);
  } else {
    list_->topLevelFlag = flag;
  }
  return true;
}

bool CCheckGrid::Toggle(int32_t row) {
  // SetRow does not check the enabled state; only this path keeps a disabled entry from changing.
  return RowEnabled(row) && SetRow(row, !RowValue(row));
}

}  // namespace viewer
