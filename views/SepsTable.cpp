/*
 * Lists the separations of the open jobs' shown pages as table rows and turns clicks, keys and
 * drops on them into changes of the job records and commands to a sink. SetJobManager fills the
 * rows and UpdateRows rebuilds them from the records; a row keeps the indices of its separation
 * and copies of its selected and checked flags. Selection changes are made on the rows first, and
 * SelectionChanged then writes them back to the records. While filling_ is set, SelectionChanged
 * does nothing. Row numbers start at 1, so row r is rows_[r - 1].
 */
#include "views/SepsTable.h"

#include <algorithm>
#include <cstring>

#include "foundation/JobRecords.h"
#include "inputs/JobManager.h"

namespace tables {

// The selector works on this table and shares filling_ by address, so it sees the same flag that
// FlagScope sets here.
CSepsView::CSepsView() : selector_(*this, &filling_) {}

void CSepsView::SetColumnAreas(int32_t swatchWidth, int32_t checkBoxAreaWidth) {
  swatchWidth_ = std::max(0, swatchWidth);
  checkAreaWidth_ = std::max(0, checkBoxAreaWidth);
}

// Cells come in job, page, separation order and keep the record indices: if separation 1 of four
// has the missing colorant, the page gives 0, 2 and 3. Row numbers therefore can't serve as
// separation indices.
std::vector<PageListCell> CSepsView::ListedSeparations() const {
  std::vector<PageListCell> cells;
  if (jobs_ == nullptr) return cells;
  for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
    const SJobEntry& job = *jobs_->GetJob(j);
    if (job.open == 0) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      if (page.shown == 0) continue;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
        if (std::strcmp(page.GetSeparation(s).colorantName, kMissingColorant) != 0)
          cells.push_back({j, p, s});
    }
  }
  return cells;
}

void CSepsView::SetJobManager(CJobManager* jobs) {
  {
    FlagScope quiet(filling_);
    rows_.clear();
  }
  // The old rows are gone before the manager changes, as their indices belong to the previous one.
  // With a null manager the list below is empty and jobs_ is not dereferenced.
  jobs_ = jobs;
  // The anchor and the insertion row refer to rows of the old list.
  selector_.ResetAnchor();
  insertionRow_ = -1;
  for (const PageListCell& cell : ListedSeparations()) {
    const SSeparationEntry& separation =
        jobs_->GetJob(cell.job)->GetPage(cell.page).GetSeparation(cell.separation);
    rows_.push_back({.cell = cell,
                     .selected = separation.selected != 0,
                     .checked = separation.separationMark != 0});
  }
  if (pane_) {
    pane_->RowsChanged();
    pane_->RevealCell({1, 1});
  }
  // Rewrites the record selection from the rows, so what stays selected is what the table lists.
  SelectionChanged();
}

// Needed after separations are added, removed or moved, since stored indices would then be stale.
// Unlike SetJobManager it keeps the selector's anchor and sends no command.
void CSepsView::UpdateRows() {
  const std::vector<PageListCell> cells = ListedSeparations();
  {
    FlagScope quiet(filling_);
    rows_.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      const SSeparationEntry& separation =
          jobs_->GetJob(cells[i].job)->GetPage(cells[i].page).GetSeparation(cells[i].separation);
      rows_[i] = {.cell = cells[i],
                  .selected = separation.selected != 0,
                  .checked = separation.separationMark != 0};
    }
  }
  if (pane_) pane_->RowsChanged();
}

// A row outside the table gives a default cell, which callers recognise by a job index below 0.
PageListCell CSepsView::CellOfRow(int32_t row) const {
  if (row < 1 || row > CountRows()) return {};
  return rows_[size_t(row - 1)].cell;
}

bool CSepsView::IsChecked(int32_t row) const {
  return row >= 1 && row <= CountRows() && rows_[size_t(row - 1)].checked;
}

bool CSepsView::IsCellSelected(const TableCell& cell) const {
  return cell.row >= 1 && cell.row <= CountRows() && rows_[size_t(cell.row - 1)].selected;
}

// Returns true only if the flag really changed; a missing row or an equal value gives false.
// Neither the records nor the sink are touched here.
bool CSepsView::SetCellSelected(const TableCell& cell, bool selected) {
  if (cell.row < 1 || cell.row > CountRows()) return false;
  Row& row = rows_[size_t(cell.row - 1)];
  if (row.selected == selected) return false;
  row.selected = selected;
  return true;
}

void CSepsView::Send(int32_t command, const PageListCell& cell) const {
  if (!sink_) return;
  // The message lives on the stack, so the sink must not keep the pointer after it returns.
  PageListMessage message{.outline = false, .allPages = false, .cell = cell};
  sink_(command, &message);
}

void CSepsView::SelectionChanged() {
  if (filling_ || jobs_ == nullptr) return;
  // Cleared first, then set row by row, so that rows no longer selected lose their flag in the
  // records.
  jobs_->ClearSelection(false);
  for (const Row& row : rows_)
    if (row.selected)
      jobs_->GetJob(row.cell.job)
          ->GetPage(row.cell.page)
          .GetSeparation(row.cell.separation)
          .selected = 1;
  Send(command::kSelectionChanged, {});
}

// The box is centred in the area right of the swatch and sits at the top of its row: row 1 starts
// at 0, row 3 at twice kRowHeight.
CSepsView::Box CSepsView::CheckBoxOf(int32_t row) const {
  return {.left = swatchWidth_ + (checkAreaWidth_ - kCheckBoxWidth) / 2,
          .top = kRowHeight * (row - 1),
          .width = kCheckBoxWidth,
          .height = kCheckBoxHeight};
}

int32_t CSepsView::CheckBoxAt(int32_t imageX, int32_t imageY) const {
  // Division truncates towards zero, so a small negative position would otherwise count as row 1.
  // The result 0 means no check box.
  if (imageY < 0) return 0;
  const int32_t row = imageY / kRowHeight + 1;
  if (row > CountRows() || !CheckBoxOf(row).Contains(imageX, imageY)) return 0;
  return row;
}

void CSepsView::CheckBoxClicked(int32_t row) {
  if (row < 1 || row > CountRows()) return;
  Row& entry = rows_[size_t(row - 1)];
  // Flips the row's copy only; the record's mark is not written here, and the next UpdateRows
  // replaces the copy with that mark.
  entry.checked = !entry.checked;
  Send(command::kToggleOpaque, entry.cell);
  if (pane_) pane_->RowsChanged();
}

PageListCell CSepsView::Click(const TableClick& click) {
  const PageListCell cell = CellOfRow(click.cell.row);
  if (cell.job < 0) return {};
  // The row is selected before the menu command goes out, so the menu acts on the new selection.
  // The clicked column is ignored.
  selector_.ClickSelect({click.cell.row, 1}, click.keys);
  if (click.control || click.clickCount > 1) {
    Send(command::kSeparationMenu, cell);
    // The cell is returned for a plain single click alone; a menu click gives an empty one.
    return {};
  }
  return cell;
}

bool CSepsView::HandleKeyPress(uint8_t charCode, bool extend) {
  if (charCode != 30 && charCode != 31) return false;
  const TableCell first = selector_.GetFirstSelectedCell();
  if (!first.IsValid()) return true;
  const TableCell last = selector_.GetLastSelectedCell();
  // Code 31 goes below the last selected row, 30 above the first: with rows 3 to 5 selected they
  // lead to 6 and 2. At the table's ends the key counts as handled but changes nothing.
  const int32_t row = charCode == 31 ? last.row + 1 : first.row - 1;
  if (row < 1 || row > CountRows()) return true;
  if (!extend) {
    // Muted so that the empty selection in between is neither written nor sent. The scope must end
    // before SelectCell, whose change has to count.
    FlagScope quiet(filling_);
    selector_.UnselectAllCells();
  }
  selector_.SelectCell({row, 1});
  if (pane_) {
    pane_->RevealCell({row, 1});
    pane_->RowsChanged();
  }
  return true;
}

// Returns the boundary between rows nearest to the position: 0 is above row 1, n is below row n.
// If rows were 20 high, 9 would give 0, 15 would give 1 and 35 would give 2.
int32_t CSepsView::DropRowAt(int32_t imageY) const {
  const int32_t offset = imageY - 1;
  // Rounds down for negative offsets too, where plain division would round towards zero.
  const int32_t r = offset >= 0 ? offset / kRowHeight : -((-offset + kRowHeight - 1) / kRowHeight);
  const int32_t boundary = imageY >= kRowHeight * r + kRowHeight / 2 ? r + 1 : r;
  return std::clamp(boundary, 0, CountRows());
}

void CSepsView::ReceiveDragItem(const PageListCell& item) {
  if (jobs_ == nullptr || !item.IsSeparation() || insertionRow_ < 0) return;
  // The boundary becomes a position within the dragged separation's page:
  // before the separation below it, or after the one above it, whichever
  // belongs to that page. A boundary between rows of other pages is no place
  // for it.
  auto samePage = [&](const PageListCell& cell) {
    return cell.job == item.job && cell.page == item.page;
  };
  const PageListCell below = CellOfRow(insertionRow_ + 1);
  const PageListCell above = CellOfRow(insertionRow_);
  int32_t position = -1;
  if (samePage(below))
    position = below.separation;
  else if (samePage(above))
    position = above.separation + 1;
  // Positions count the page as it stands before the move, so for separation 2 both 2 and 3 mean
  // its present place and are skipped.
  if (position >= 0 && position != item.separation && position != item.separation + 1 &&
      jobs_->MoveSeparation(item.job, item.page, item.separation, item.job, item.page, position)) {
    // The rows are rebuilt before the command is sent, so the receiver finds the new order in the
    // table.
    UpdateRows();
    Send(command::kSeparationsReordered, {});
  }
  if (pane_) pane_->RowsChanged();
}

CSepsView::RowLook CSepsView::LookOfRow(int32_t row, bool active) const {
  RowLook look;
  const PageListCell cell = CellOfRow(row);
  if (cell.job < 0 || jobs_ == nullptr) return look;
  const SJobEntry& job = *jobs_->GetJob(cell.job);
  look.valid = true;
  look.swatch =
      SeparationSwatch(job, job.GetPage(cell.page).GetSeparation(cell.separation), active);
  // Taken from the row's copy, so a click on the check box shows even before the record changes.
  look.checked = IsChecked(row);
  jobs_->GetSeparationDescription(look.text, cell.job, cell.page, cell.separation, true);
  return look;
}

// Uses the same description as LookOfRow; a row outside the table gives an empty text.
std::string CSepsView::HelpTagText(int32_t row) const {
  const PageListCell cell = CellOfRow(row);
  std::string text;
  if (cell.job >= 0 && jobs_ != nullptr)
    jobs_->GetSeparationDescription(text, cell.job, cell.page, cell.separation, true);
  return text;
}

}  // namespace tables
