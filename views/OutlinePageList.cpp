/*
 * Turns the job list into one flat vector, a page row followed by its separation rows, and answers
 * queries, clicks, keys and drops on it. Callers use 1-based shown row numbers, which IndexOf maps
 * through the cached Shown() list to places in rows_. The selector works on the rows through the
 * ISelectionHost overrides, and SelectionChanged carries the result into the job list's marks and
 * on to the command sink. While suppress_ is set SelectionChanged does nothing, so several
 * selection steps can be reported as one. Once rows are added, removed, expanded or collapsed,
 * RowsEdited must run before row numbers are used again.
 */
#include "views/OutlinePageList.h"

#include <algorithm>
#include <cstring>

#include "foundation/JobRecords.h"
#include "inputs/JobManager.h"

namespace tables {

CListPageListTable::CListPageListTable() : selector_(*this, &suppress_) {}

bool CListPageListTable::Taken(const SPageEntry& page) const {
  return allPages_ || page.shown != 0;
}

// Only marks the cached numbering as stale; the next Shown() call rebuilds it. Without this call
// after a change, shown_ would hold indexes that no longer match rows_.
void CListPageListTable::RowsEdited() {
  shownStale_ = true;
}

// Separation rows follow the expansion of the last page row passed, while page rows are kept even
// when collapsed. With page A collapsed over two separations and page B expanded over one, rows_
// indexes 0 to 4 give {0, 3, 4}, so shown row 2 is index 3.
const std::vector<int32_t>& CListPageListTable::Shown() const {
  if (!shownStale_) return shown_;
  shown_.clear();
  bool pageExpanded = true;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (!row.cell.IsSeparation()) pageExpanded = row.expanded;
    if (row.cell.IsSeparation() && !pageExpanded) continue;
    shown_.push_back(int32_t(i));
  }
  shownStale_ = false;
  return shown_;
}

int32_t CListPageListTable::CountRows() const {
  return int32_t(Shown().size());
}

int32_t CListPageListTable::IndexOf(int32_t row) const {
  const std::vector<int32_t>& shown = Shown();
  if (row < 1 || row > int32_t(shown.size())) return -1;
  return shown[size_t(row - 1)];
}

// The inverse of IndexOf. Binary search works because Shown() collects indexes in ascending order.
// A hidden index gives 0, which IndexOf in turn rejects with -1.
int32_t CListPageListTable::ShownRowOf(int32_t index) const {
  const std::vector<int32_t>& shown = Shown();
  const auto at = std::lower_bound(shown.begin(), shown.end(), index);
  if (at == shown.end() || *at != index) return 0;
  return int32_t(at - shown.begin()) + 1;
}

PageListCell CListPageListTable::CellOfRow(int32_t row) const {
  const int32_t index = IndexOf(row);
  return index < 0 ? PageListCell{} : rows_[size_t(index)].cell;
}

int32_t CListPageListTable::NestingOf(int32_t row) const {
  return CellOfRow(row).IsSeparation() ? 1 : 0;
}

bool CListPageListTable::IsCollapsible(int32_t row) const {
  return CellOfRow(row).IsPage();
}

bool CListPageListTable::IsExpanded(int32_t row) const {
  const int32_t index = IndexOf(row);
  // The IsPage test matters because separation rows also carry expanded, which is true by default.
  return index >= 0 && rows_[size_t(index)].cell.IsPage() && rows_[size_t(index)].expanded;
}

bool CListPageListTable::IsCellSelected(const TableCell& cell) const {
  const int32_t index = IndexOf(cell.row);
  return index >= 0 && rows_[size_t(index)].selected;
}

// Changes only the row and reports whether anything changed; the job list's marks follow in
// SelectionChanged.
bool CListPageListTable::SetCellSelected(const TableCell& cell, bool selected) {
  const int32_t index = IndexOf(cell.row);
  if (index < 0 || rows_[size_t(index)].selected == selected) return false;
  rows_[size_t(index)].selected = selected;
  return true;
}

void CListPageListTable::Send(int32_t command, const PageListCell& cell) const {
  if (!sink_) return;
  // The message lives on the stack, so a sink that needs it after returning has to copy it.
  PageListMessage message{.outline = true, .allPages = allPages_, .cell = cell};
  sink_(command, &message);
}

// A null job list leaves the table empty. Rows of jobs that are not open, pages Taken() refuses
// and separations with the missing colorant name are left out, so row positions do not equal job
// list indexes; the cell holds the real ones.
void CListPageListTable::FillFromJobManager(CJobManager* jobs, bool allPages) {
  jobs_ = jobs;
  allPages_ = allPages;
  {
    FlagScope quiet(suppress_);
    rows_.clear();
    RowsEdited();
  }
  selector_.ResetAnchor();
  insertionRow_ = -1;
  if (jobs_ != nullptr) {
    for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
      SJobEntry& job = *jobs_->GetJob(j);
      if (job.open == 0) continue;
      for (int32_t p = 0; p < job.GetPageCount(); ++p) {
        SPageEntry& page = job.GetPage(p);
        if (!Taken(page)) continue;
        rows_.push_back({.cell = {j, p, -1}});
        // The new page row must enter the numbering before ShownRowOf looks it up, or the lookup
        // would give 0 and the collapse would be ignored.
        RowsEdited();
        const int32_t pageRow = ShownRowOf(int32_t(rows_.size()) - 1);
        // Runs before the page's separations are read: CollapseRow clears their selected marks in
        // the job list, so the rows added below start unselected. Only the list of all pages gets
        // here, as Taken() refuses such pages otherwise.
        if (page.shown == 0) CollapseRow(pageRow);
        rows_.back().selected = page.listMark != 0;
        for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
          const SSeparationEntry& separation = page.GetSeparation(s);
          if (std::strcmp(separation.colorantName, kMissingColorant) == 0) continue;
          rows_.push_back({.cell = {j, p, s}, .selected = separation.selected != 0});
        }
        RowsEdited();
      }
    }
  }
  if (pane_) {
    pane_->RowsChanged();
    pane_->RevealCell({1, 1});
  }
  SelectionChanged();
}

// Walks the job list and rows_ side by side, with at as the position in rows_. Page rows must
// match exactly and keep their selection and expansion; separation rows are overwritten in place,
// inserted or erased as needed. If a page had three separations and now has two, the first two
// rows are rewritten and the third is erased as a stray.
void CListPageListTable::UpdateRows() {
  if (jobs_ == nullptr) return;
  bool rebuild = false;
  {
    FlagScope quiet(suppress_);
    size_t at = 0;
    auto strayAt = [&] { return at < rows_.size() && rows_[at].cell.IsSeparation(); };
    for (int32_t j = 0; j < jobs_->GetJobCount() && !rebuild; ++j) {
      SJobEntry& job = *jobs_->GetJob(j);
      if (job.open == 0) continue;
      for (int32_t p = 0; p < job.GetPageCount() && !rebuild; ++p) {
        SPageEntry& page = job.GetPage(p);
        if (!Taken(page)) continue;
        while (strayAt()) rows_.erase(rows_.begin() + ptrdiff_t(at));
        // The size test comes first so that rows_[at] is not read past the end. A different page
        // here means pages were added, removed or moved, which patching separation rows cannot
        // express.
        if (at >= rows_.size() || rows_[at].cell != PageListCell{j, p, -1}) {
          rebuild = true;
          break;
        }
        ++at;
        for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
          const SSeparationEntry& separation = page.GetSeparation(s);
          if (std::strcmp(separation.colorantName, kMissingColorant) == 0) continue;
          // Reuses an existing separation row if one stands here. Otherwise it inserts one, which
          // pushes the next page row down instead of overwriting it.
          if (!strayAt()) rows_.insert(rows_.begin() + ptrdiff_t(at), Row{});
          rows_[at].cell = {j, p, s};
          rows_[at].selected = separation.selected != 0;
          ++at;
        }
      }
    }
    while (strayAt()) rows_.erase(rows_.begin() + ptrdiff_t(at));
    // Rows left over after the last page belong to pages that are gone, so they too call for a
    // rebuild.
    rebuild = rebuild || at != rows_.size();
    RowsEdited();
  }
  // The pages themselves changed: only a fill can follow.
  if (rebuild) return FillFromJobManager(jobs_, allPages_);
  if (pane_) pane_->RowsChanged();
}

void CListPageListTable::SelectionChanged() {
  if (suppress_ || jobs_ == nullptr) return;
  jobs_->ClearSelection(false);
  if (!sink_) return;
  // Only shown rows are walked, so a row hidden under a collapsed page sets no mark.
  for (int32_t index : Shown()) {
    const Row& row = rows_[size_t(index)];
    if (!row.selected) continue;
    SPageEntry& page = jobs_->GetJob(row.cell.job)->GetPage(row.cell.page);
    if (row.cell.IsPage())
      page.listMark = 1;
    else
      page.GetSeparation(row.cell.separation).selected = 1;
  }
  Send(command::kSelectionChanged, {});
}

void CListPageListTable::CollapseRow(int32_t row) {
  // The list of chosen pages keeps its pages expanded, so a collapse request there becomes an
  // expansion. Clearing the page's shown mark would drop it from that list at the next fill.
  if (!allPages_) return ExpandRow(row);
  const int32_t index = IndexOf(row);
  if (index < 0 || !rows_[size_t(index)].cell.IsPage()) return;
  rows_[size_t(index)].expanded = false;
  // Hidden rows leave the selection.
  for (size_t i = size_t(index) + 1; i < rows_.size() && rows_[i].cell.IsSeparation(); ++i)
    rows_[i].selected = false;
  RowsEdited();
  const PageListCell cell = rows_[size_t(index)].cell;
  if (jobs_ != nullptr) {
    SPageEntry& page = jobs_->GetJob(cell.job)->GetPage(cell.page);
    page.shown = 0;
    // The job list's marks are cleared along with the rows', since UpdateRows copies them back
    // into the rows and would otherwise select hidden ones.
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s) page.GetSeparation(s).selected = 0;
  }
  Send(command::kSelectionChanged, {});
  if (pane_) pane_->RowsChanged();
}

void CListPageListTable::ExpandRow(int32_t row) {
  const int32_t index = IndexOf(row);
  if (index < 0 || !rows_[size_t(index)].cell.IsPage()) return;
  rows_[size_t(index)].expanded = true;
  RowsEdited();
  const PageListCell cell = rows_[size_t(index)].cell;
  if (jobs_ != nullptr) jobs_->GetJob(cell.job)->GetPage(cell.page).shown = 1;
  if (pane_) pane_->RowsChanged();
}

// Stops at the first row that belongs to another page. A collapsed page has no separation rows
// shown, so it must be expanded first or nothing gets selected.
void CListPageListTable::SelectSeparationsOf(int32_t pageRow) {
  const PageListCell page = CellOfRow(pageRow);
  for (int32_t row = pageRow + 1; row <= CountRows(); ++row) {
    const PageListCell cell = CellOfRow(row);
    if (!cell.IsSeparation() || cell.job != page.job || cell.page != page.page) break;
    selector_.SelectCell({row, 1});
  }
}

// The order of tests matters: refused rows and disclosure clicks return before ClickSelect and
// leave the selection alone. Control clicks and multiple clicks select first and then open a menu
// or, on a page, select its separations; they start no drag.
PageListCell CListPageListTable::Click(const TableClick& click) {
  const int32_t row = click.cell.row;
  const PageListCell cell = CellOfRow(row);
  if (cell.job < 0 || jobs_ == nullptr) return {};
  const SJobEntry& job = *jobs_->GetJob(cell.job);
  if (cell.IsSeparation() && DiffersFromViewFormat(job, job.GetPage(cell.page))) return {};
  if (click.onDisclosure && IsCollapsible(row)) {
    if (!allPages_) return {};
    if (IsExpanded(row))
      CollapseRow(row);
    else
      ExpandRow(row);
    return {};
  }
  selector_.ClickSelect({row, 1}, click.keys);
  if (click.control || click.clickCount > 1) {
    if (cell.IsSeparation()) {
      Send(command::kSeparationMenu, cell);
    } else if (click.clickCount <= 1) {
      Send(command::kPageMenu, cell);
    } else {
      if (!IsExpanded(row)) ExpandRow(row);
      {
        // Swaps the page for its separations quietly, so that the one SelectionChanged call below
        // reports the finished selection and not each step.
        FlagScope quiet(suppress_);
        selector_.UnselectCell({row, 1});
        SelectSeparationsOf(row);
      }
      SelectionChanged();
      if (pane_) pane_->RowsChanged();
    }
    return {};
  }
  // Tested after ClickSelect, because the click may have deselected the row; only a separation
  // that is still selected can be dragged.
  if (cell.IsSeparation() && selector_.CellIsSelected({row, 1})) return cell;
  return {};
}

// True means the key is consumed, even where nothing happens, as with an empty selection or at
// either end of the list.
bool CListPageListTable::HandleKeyPress(uint8_t charCode, bool extend) {
  if (charCode < 28 || charCode > 31) return false;
  const TableCell first = selector_.GetFirstSelectedCell();
  if (!first.IsValid()) return true;
  const TableCell last = selector_.GetLastSelectedCell();
  auto selectAndReveal = [this](int32_t row) {
    selector_.SelectCell({row, 1});
    if (pane_) pane_->RevealCell({row, 1});
  };
  switch (charCode) {
    case 31:  // down
      if (last.row >= CountRows()) return true;
      if (!extend) {
        FlagScope quiet(suppress_);
        selector_.UnselectCell(first);
      }
      selectAndReveal(last.row + 1);
      break;
    case 30:  // up
      if (first.row <= 1) return true;
      if (!extend) {
        FlagScope quiet(suppress_);
        selector_.UnselectCell(last);
      }
      selectAndReveal(first.row - 1);
      break;
    case 28: {  // left
      const PageListCell cell = CellOfRow(first.row);
      if (cell.IsPage()) {
        CollapseRow(first.row);
      } else {
        // Walks up from the separation to its page row, which precedes it in the shown order.
        int32_t parent = first.row - 1;
        while (parent > 1 && !CellOfRow(parent).IsPage()) --parent;
        {
          FlagScope quiet(suppress_);
          selector_.UnselectAllCells();
        }
        selectAndReveal(parent);
      }
      break;
    }
    case 29:  // right
      if (!CellOfRow(first.row).IsPage()) break;
      if (IsExpanded(first.row)) {
        {
          FlagScope quiet(suppress_);
          selector_.UnselectAllCells();
          SelectSeparationsOf(first.row);
        }
        SelectionChanged();
      } else {
        ExpandRow(first.row);
      }
      break;
  }
  if (pane_) pane_->RowsChanged();
  return true;
}

// The line moves to the next row from 7 pixels into that row. With 15-pixel rows, y = 21 gives row
// 1 and y = 22 gives row 2; points above the first row or below the last are clamped to them.
int32_t CListPageListTable::DropRowAt(int32_t imageY) const {
  const int32_t count = CountRows();
  if (count == 0) return -1;
  int32_t row = (imageY - 1) / kRowHeight;
  if (imageY >= row * kRowHeight + 7) ++row;
  return std::clamp(row, 1, count);
}

// The item lands directly after the target. A page row has separation -1, so dropping on it means
// position 0. Dropping separation 2 under 2 or under 1 of the same page would change nothing and
// is skipped.
void CListPageListTable::ReceiveDragItem(const PageListCell& item) {
  const PageListCell target = CellOfRow(insertionRow_);
  if (jobs_ == nullptr || target.job < 0 || !item.IsSeparation()) return;
  const bool sameSpot =
      item.job == target.job && item.page == target.page &&
      (item.separation == target.separation || item.separation == target.separation + 1);
  if (!sameSpot && jobs_->MoveSeparation(item.job, item.page, item.separation, target.job,
                                         target.page, target.separation + 1)) {
    UpdateRows();
    Send(command::kSeparationsReordered, {});
  }
  if (pane_) pane_->RowsChanged();
}

// An invalid row or a missing job list returns the default look with valid false, so check that
// before using the other fields.
CListPageListTable::RowLook CListPageListTable::LookOfRow(int32_t row, bool active) const {
  RowLook look;
  const PageListCell cell = CellOfRow(row);
  if (cell.job < 0 || jobs_ == nullptr) return look;
  const SJobEntry& job = *jobs_->GetJob(cell.job);
  const SPageEntry& page = job.GetPage(cell.page);
  look.valid = true;
  if (cell.IsPage()) {
    look.iconId = StatusIconId(job.status, page.copiesSummary);
    jobs_->GetPageDescription(look.text, cell.job, cell.page);
    return look;
  }
  const SSeparationEntry& separation = page.GetSeparation(cell.separation);
  look.nesting = 1;
  look.swatch = true;
  look.swatchLook = SeparationSwatch(job, separation, active);
  look.iconId = look.swatchLook.iconId;
  look.opaqueMark = separation.separationMark != 0;
  look.lightenedText = DiffersFromViewFormat(job, page);
  jobs_->GetSeparationDescription(look.text, cell.job, cell.page, cell.separation, true);
  return look;
}

std::string CListPageListTable::HelpTagText(int32_t row) const {
  const PageListCell cell = CellOfRow(row);
  std::string text;
  if (cell.job < 0 || jobs_ == nullptr) return text;
  if (cell.IsPage())
    jobs_->GetPageDescription(text, cell.job, cell.page);
  else
    jobs_->GetSeparationDescription(text, cell.job, cell.page, cell.separation, true);
  return text;
}

}  // namespace tables
