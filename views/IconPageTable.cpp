/*
 * Keeps the cells, their selected flags and the page marks in the jobs in step. A fill stores the
 * job manager and both separations views, rebuilds the cells from the pages' marks and picks the
 * view to show. After that the flow runs the other way: clicks and arrow keys go through the
 * selector, and SelectionChanged writes the marks back into the jobs, picks the view again and
 * tells the command sink last. The suppress_ flag mutes that write-back while cells are being
 * rebuilt or a selection is halfway through a move.
 */
#include "views/IconPageTable.h"

#include "foundation/JobRecords.h"
#include "inputs/JobManager.h"
#include "views/OutlinePageList.h"
#include "views/SepsTable.h"

namespace tables {

// The selector gets the table as its host and the address of the flag that SelectionChanged tests.
CIconPageListTable::CIconPageListTable() : selector_(*this, &suppress_) {}

CIconPageListTable::Cell* CIconPageListTable::At(const TableCell& cell) {
  // Rows and columns count from 1. Row 2, column 1 gives index (2 - 1) * 2 + 1 - 1 = 2, the third
  // cell.
  if (cell.row < 1 || cell.row > CountRows() || cell.col < 1 || cell.col > 2) return nullptr;
  return &cells_[size_t((cell.row - 1) * 2 + cell.col - 1)];
}

const CIconPageListTable::Cell* CIconPageListTable::At(const TableCell& cell) const {
  // The cast is harmless because the other overload changes nothing; the result is const again.
  return const_cast<CIconPageListTable*>(this)->At(cell);
}

PageListCell CIconPageListTable::CellAt(const TableCell& cell) const {
  const Cell* entry = At(cell);
  return entry ? entry->cell : PageListCell{};
}

bool CIconPageListTable::IsCellSelected(const TableCell& cell) const {
  const Cell* entry = At(cell);
  return entry && entry->selected;
}

bool CIconPageListTable::SetCellSelected(const TableCell& cell, bool selected) {
  Cell* entry = At(cell);
  // The answer says whether the flag changed, so a cell outside the table and a repeated setting
  // both give false.
  if (!entry || entry->selected == selected) return false;
  entry->selected = selected;
  return true;
}

void CIconPageListTable::FillFromJobManager(CJobManager* jobs, CSepsView* separationsTable,
                                            CListPageListTable* separationsList) {
  jobs_ = jobs;
  separationsTable_ = separationsTable;
  separationsList_ = separationsList;
  {
    FlagScope quiet(suppress_);
    cells_.clear();
  }
  // An anchor kept from the earlier fill could name a cell that is gone or now holds another page.
  selector_.ResetAnchor();
  int32_t placed = 0;
  int32_t chosen = 0;
  if (jobs_ != nullptr) {
    FlagScope quiet(suppress_);
    for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
      const SJobEntry& job = *jobs_->GetJob(j);
      // Closed jobs are skipped but still counted by j, so a cell holds the job's index in the
      // manager, not its rank among the open ones.
      if (job.open == 0) continue;
      for (int32_t p = 0; p < job.GetPageCount(); ++p) {
        // Cells are added a row at a time: three pages give four cells, the last keeping its
        // default contents. The reference below is taken after the resize, which may move the
        // cells.
        if (placed % 2 == 0) cells_.resize(cells_.size() + 2);
        Cell& cell = cells_[size_t(placed)];
        cell.cell = {j, p, -1};
        if (job.GetPage(p).shown != 0) {
          ++chosen;
          cell.selected = true;
        }
        ++placed;
      }
    }
  }
  if (pane_) {
    pane_->RowsChanged();
    pane_->RevealCell({1, 1});
  }
  // Without a job manager the count stays 0, so the separations table is shown and handed the null
  // manager.
  SwitchSeparationsView(chosen, true);
}

void CIconPageListTable::SwitchSeparationsView(int32_t chosenPages, bool filling) {
  CJobManager* empty = &EmptyJobList();
  if (chosenPages < 2) {
    // One pane is hidden before the other is shown, so the two are not visible together.
    if (separationsList_ && separationsList_->Pane()) separationsList_->Pane()->ShowPane(false);
    if (separationsTable_) {
      if (separationsTable_->Pane()) separationsTable_->Pane()->ShowPane(true);
      separationsTable_->SetJobManager(jobs_);
    }
    if (separationsList_) {
      if (filling) {
        FlagScope quiet(separationsList_->SuppressFlag());
        separationsList_->FillFromJobManager(empty, false);
      } else {
        separationsList_->FillFromJobManager(empty, false);
      }
    }
    return;
  }
  if (separationsTable_ && separationsTable_->Pane()) separationsTable_->Pane()->ShowPane(false);
  if (separationsList_) {
    if (separationsList_->Pane()) separationsList_->Pane()->ShowPane(true);
    separationsList_->FillFromJobManager(jobs_, false);
  }
  if (separationsTable_) {
    if (filling) {
      FlagScope quiet(separationsTable_->SuppressFlag());
      separationsTable_->SetJobManager(empty);
    } else {
      separationsTable_->SetJobManager(empty);
    }
  }
}

void CIconPageListTable::SelectionChanged() {
  if (suppress_ || jobs_ == nullptr) return;
  // The marks are rebuilt from nothing, so pages that were deselected need no handling of their
  // own.
  jobs_->ClearSelection(true);
  if (!sink_) return;
  int32_t chosen = 0;
  for (const Cell& entry : cells_) {
    // The empty cell after an odd last page can be selected too, but it has no page to mark.
    if (!entry.selected || entry.cell.job < 0) continue;
    SPageEntry& page = jobs_->GetJob(entry.cell.job)->GetPage(entry.cell.page);
    page.shown = 1;
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s) page.GetSeparation(s).selected = 1;
    ++chosen;
  }
  // Runs after the loop, so the view filled from jobs_ finds the new marks.
  SwitchSeparationsView(chosen, false);
  sink_(command::kSelectionChanged, nullptr);
}

// Each path returns an empty cell; the outcome of a click travels through the selection and the
// sink.
PageListCell CIconPageListTable::Click(const TableClick& click) {
  const PageListCell cell = CellAt(click.cell);
  if (cell.job >= 0 && jobs_ != nullptr) {
    const SJobEntry& job = *jobs_->GetJob(cell.job);
    // A page that does not match the view's format ignores the click altogether, selection
    // included.
    if (DiffersFromViewFormat(job, job.GetPage(cell.page))) return {};
  }
  // Stops clicks outside the table; the empty cell of the last row passes and still reaches the
  // selector.
  if (!At(click.cell)) return {};
  selector_.ClickSelect(click.cell, click.keys);
  if (cell.job < 0 || !(click.control || click.clickCount > 1)) return {};
  // A double click is tested first, so it wins over a held control key.
  if (click.clickCount > 1) {
    if (sink_) sink_(command::kPageDoubleClicked, nullptr);
  } else if (sink_) {
    // The message lives on the stack and is valid during the sink call alone.
    PageListMessage message{.outline = false, .allPages = false, .cell = cell};
    sink_(command::kPageMenu, &message);
  }
  return {};
}

bool CIconPageListTable::HandleKeyPress(uint8_t charCode, bool extend) {
  // Other keys are left to the caller; arrows count as handled even when the selection cannot
  // move.
  if (charCode < 28 || charCode > 31) return false;
  const TableCell first = selector_.GetFirstSelectedCell();
  if (!first.IsValid()) return true;
  const TableCell last = selector_.GetLastSelectedCell();
  const int32_t rows = CountRows();
  TableCell next;
  TableCell dropped;  // unselected first unless extending
  switch (charCode) {
    case 31:  // down
      if (last.row >= rows) return true;
      next = {last.row + 1, last.col};
      dropped = first;
      break;
    case 30:  // up
      if (first.row <= 1) return true;
      next = {first.row - 1, first.col};
      dropped = last;
      break;
    case 29:  // right, in reading order
      if (last.row >= rows && last.col == 2) return true;
      // Wraps at the row's end: from (1, 2) the next cell is (2, 1).
      next = last.col == 1 ? TableCell{last.row, 2} : TableCell{last.row + 1, 1};
      dropped = first;
      break;
    default:  // left
      if (first.row == 1 && first.col == 1) return true;
      next = first.col == 2 ? TableCell{first.row, 1} : TableCell{first.row - 1, 2};
      dropped = last;
      break;
  }
  // One cell is dropped, so a larger selection slides: with first (1, 1) and last (1, 2), right
  // drops (1, 1) and adds (2, 1). The flag keeps the halfway selection from being written to the
  // jobs.
  if (!extend) {
    FlagScope quiet(suppress_);
    selector_.UnselectCell(dropped);
  }
  selector_.SelectCell(next);
  if (pane_) {
    pane_->RevealCell(next);
    pane_->RowsChanged();
  }
  return true;
}

CIconPageListTable::CellLook CIconPageListTable::LookOfCell(const TableCell& at) const {
  CellLook look;
  const PageListCell cell = CellAt(at);
  // An empty cell keeps the default look, with valid false and no text, so its help tag is empty
  // as well.
  if (cell.job < 0 || jobs_ == nullptr) return look;
  const SJobEntry& job = *jobs_->GetJob(cell.job);
  const SPageEntry& page = job.GetPage(cell.page);
  look.valid = true;
  look.iconId = StatusIconId(job.status, page.copiesSummary);
  look.lightenedText = DiffersFromViewFormat(job, page);
  jobs_->GetPageDescription(look.text, cell.job, cell.page);
  return look;
}

std::string CIconPageListTable::HelpTagText(const TableCell& at) const {
  return LookOfCell(at).text;
}

CIconPageListTable::Placement CIconPageListTable::ThumbnailPlacement(int32_t boxLeft,
                                                                     int32_t boxTop, int32_t width,
                                                                     int32_t height) {
  Placement place{boxLeft, boxTop, kThumbnailSide, kThumbnailSide};
  // A 40 pixel wide thumbnail starts (64 - 40) / 2 = 12 pixels in; a side of 64 or more fills the
  // box.
  if (width < kThumbnailSide) {
    place.left = boxLeft + (kThumbnailSide - width) / 2;
    place.width = width;
  }
  if (height < kThumbnailSide) {
    place.top = boxTop + (kThumbnailSide - height) / 2;
    place.height = height;
  }
  return place;
}

}  // namespace tables
