#pragma once
// The multi-selection dialog's two lists without Qt: the jobs of the
// current input that can be viewed together with the current job (same
// page format, not open) and the jobs chosen (the current job first, then
// the open jobs of its format), one chosen flag per job, and the report of
// the chosen jobs to the core when the dialog ends with OK.

#include <cstdint>
#include <string>
#include <vector>

class CCoreHelper;
class CJobManager;

namespace viewer {

class CMultiSelectionBase {
 public:
  virtual ~CMultiSelectionBase() = default;

  // Keeps the job list (not owned) and the current job; a job is chosen
  // where its open mark is set.
  void SetJobManager(CJobManager* jobs, int32_t current);
  // Calls the helper's job selection for each chosen job in job order with
  // (job, not the first call, the last chosen job).
  void ReportSelection(CCoreHelper& helper) const;
  bool IsChosen(int32_t job) const;

 protected:
  void SetChosen(int32_t job, bool chosen);
  CJobManager* jobs_ = nullptr;
  int32_t current_ = -1;

 private:
  std::vector<uint8_t> flags_;  // per job: 1 chosen
};

class CMultiSelectionLists : public CMultiSelectionBase {
 public:
  // The chosen list: the current job, then every other open job of its
  // format; the available list: the others of its format, in job order.
  void Fill();
  // Job indexes by row (row 1 first).
  const std::vector<int32_t>& Available() const { return available_; }
  const std::vector<int32_t>& Chosen() const { return chosen_; }
  std::string JobName(int32_t job) const;

  // Moves the jobs of these rows (1-based) of one list to the end of the
  // other, in the rows' order, and answers the rows they take there. The
  // first chosen row (the current job) is never removed.
  std::vector<int32_t> Add(std::vector<int32_t> availableRows);
  std::vector<int32_t> Remove(std::vector<int32_t> chosenRows);

  // The add button wants a selected available row; the remove button a
  // first selected chosen row after the current job's.
  static bool CanAdd(int32_t firstSelectedAvailableRow) { return firstSelectedAvailableRow > 0; }
  static bool CanRemove(int32_t firstSelectedChosenRow) { return firstSelectedChosenRow > 1; }

 private:
  std::vector<int32_t> Move(std::vector<int32_t> rows, std::vector<int32_t>& from,
                            std::vector<int32_t>& to, bool chosen, int32_t firstMovable);
  std::vector<int32_t> available_;
  std::vector<int32_t> chosen_;
};

}  // namespace viewer
