/*
 * Keeps which jobs are chosen and moves them between two row lists. SetJobManager takes the flags
 * from the jobs' open marks and Fill builds the lists from the same marks; Add and Remove then
 * change lists and flags together, and ReportSelection reads the flags alone. Call Fill before any
 * move, since it rebuilds the lists without touching the flags.
 */
#include "ui/logic/MultiSelectionLists.h"

#include <algorithm>
#include <cstring>

#include "foundation/CoreHelper.h"
#include "foundation/JobRecords.h"
#include "inputs/JobManager.h"

namespace viewer {

void CMultiSelectionBase::SetJobManager(CJobManager* jobs, int32_t current) {
  jobs_ = jobs;
  current_ = current;
  flags_.clear();
  if (jobs_ == nullptr) return;
  for (int32_t j = 0; j < jobs_->GetJobCount(); ++j)
    flags_.push_back(jobs_->GetJob(j)->open != 0 ? 1 : 0);
}

bool CMultiSelectionBase::IsChosen(int32_t job) const {
  return job >= 0 && job < int32_t(flags_.size()) && flags_[size_t(job)] != 0;
}

void CMultiSelectionBase::SetChosen(int32_t job, bool chosen) {
  if (job >= 0 && job < int32_t(flags_.size())) flags_[size_t(job)] = chosen ? 1 : 0;
}

void CMultiSelectionBase::ReportSelection(CCoreHelper& helper) const {
  int32_t last = -1;
  // The last chosen job is looked up first because its call must say that it is the last. Flags
  // {1, 0, 1} give SelectJob(0, false, false), then SelectJob(2, true, true); with none chosen
  // there is no call.
  for (int32_t j = 0; j < int32_t(flags_.size()); ++j)
    if (flags_[size_t(j)] != 0) last = j;
  bool first = true;
  for (int32_t j = 0; j <= last; ++j) {
    if (flags_[size_t(j)] == 0) continue;
    helper.SelectJob(j, !first, j == last);
    first = false;
  }
}

void CMultiSelectionLists::Fill() {
  available_.clear();
  chosen_.clear();
  if (jobs_ == nullptr || current_ < 0 || current_ >= jobs_->GetJobCount()) return;
  chosen_.push_back(current_);
  for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
    if (j == current_ || !jobs_->IsSameFormat(j, current_)) continue;
    (jobs_->GetJob(j)->open != 0 ? chosen_ : available_).push_back(j);
  }
}

std::string CMultiSelectionLists::JobName(int32_t job) const {
  if (jobs_ == nullptr || job < 0 || job >= jobs_->GetJobCount()) return {};
  const char* name = jobs_->GetJob(job)->displayName;
  // Reads no further than the field, so a name that fills it without a terminator ends there.
  return std::string(name, strnlen(name, sizeof jobs_->GetJob(job)->displayName));
}

std::vector<int32_t> CMultiSelectionLists::Move(std::vector<int32_t> rows,
                                                std::vector<int32_t>& from,
                                                std::vector<int32_t>& to, bool chosen,
                                                int32_t firstMovable) {
  // Adding rows {3, 1} of available {4, 5, 7} to chosen {2} gives chosen {2, 4, 7}, available {5}
  // and the new rows {2, 3}. Without the removal of duplicates a job could be moved twice.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<int32_t> taken;
  std::vector<int32_t> moved;
  for (int32_t row : rows) {
    if (row < firstMovable || row > int32_t(from.size())) continue;
    const int32_t job = from[size_t(row - 1)];
    SetChosen(job, chosen);
    to.push_back(job);
    taken.push_back(int32_t(to.size()));
    moved.push_back(row);
  }
  // Erased from the back, so that the positions still to be erased do not shift.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) from.erase(from.begin() + (*it - 1));
  return taken;
}

std::vector<int32_t> CMultiSelectionLists::Add(std::vector<int32_t> availableRows) {
  return Move(std::move(availableRows), available_, chosen_, true, 1);
}

std::vector<int32_t> CMultiSelectionLists::Remove(std::vector<int32_t> chosenRows) {
  return Move(std::move(chosenRows), chosen_, available_, false, 2);
}

}  // namespace viewer
