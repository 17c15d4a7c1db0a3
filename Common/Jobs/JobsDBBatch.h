#pragma once
// CJobsDB_Batch: the job list the client makes (one per process, registered
// as the jobs database). It adds short-lived batch selection rows that carry
// a set of job numbers into one batch request, job groups (a master job and
// its sub-jobs, shown as one line with a combined state, progress and status
// text) and the display names of the job list. The check operations apply
// the group rules to master jobs whatever the flat mode.
//
// A row is stamped with the current second at each use and emptied by the
// next purge once 13 seconds have passed since; the rows' indices do not
// change while rows are in use.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Jobs/JobsDB.h"

struct BatchSelectionRowT {
  uint32_t cursor = 0;
  uint32_t stamp = 0;  // whole seconds; 0 marks a free row
  std::vector<int32_t> jobs;
};

class CJobsDB_Batch : public CJobsDB {
 public:
  static constexpr uint32_t kRowLifeSeconds = 13;
  // Batch operations.
  static constexpr int32_t kBatchRelease = 1;
  static constexpr int32_t kBatchRestart = 2;
  static constexpr int32_t kBatchDelete = 3;
  static constexpr int32_t kBatchPause = 8;
  static constexpr int32_t kBatchCancel = 17;

  // A list whose channel belongs to the process session; registers itself.
  CJobsDB_Batch();
  explicit CJobsDB_Batch(std::shared_ptr<CSession> session);
  ~CJobsDB_Batch() override;

  // Server status 11 sets it on the synchronisation thread; the jobs tree
  // reads it on the main thread. While set, master jobs show their own
  // state and the workflow filter shows sub jobs.
  void SetPassiveMasterJobMode(bool on) { passiveMasterJobMode_.store(on ? 1 : 0); }
  bool IsPassiveMasterJobMode() const { return passiveMasterJobMode_.load() != 0; }

  // ---- Batch selection rows ----------------------------------------------------------------
  int NewBatchSelection();
  int NewBatchSelectionFrom(const std::vector<int32_t>& jobs);
  int AddJobToBatchSelection(int32_t job, int row);
  int32_t FirstJobOfSelection(int row);
  int32_t NextJobOfSelection(int row);
  CJobTicket* FirstTicketOfSelection(int row);
  CJobTicket* NextTicketOfSelection(int row);
  int GetBatchSelectionCount(int row) const;
  int SortBatchSelection(int row, bool descending);
  void TouchBatchSelection(int row);
  void ClearBatchSelection(int row);
  std::vector<CJobInfo> GetJobInfosOfSelection(int row);
  int SelectAllJobs();
  int SelectActiveQueueJobs();
  int SelectJobsOfWorkflow(int32_t workflowId);
  int SelectJobsAtStep(const CWorkflowStep& step);
  int SelectSubJobs(int32_t master);
  // -24032 for an empty row; the request's result.
  int SendBatchCommand(int32_t operation, int row, int32_t target);
  int SendBatchCommandForJob(int32_t operation, int32_t job, int32_t target);
  int RowCount() const { return static_cast<int>(rows_.size()); }

  // ---- Job groups ----------------------------------------------------------------------------
  bool IsMasterJob(int32_t job) const;
  bool IsSubJob(int32_t job, int32_t* master) const;
  int GetSubJobCount(int32_t master);
  // The job's own workflow is `workflowId` and it is not a sub-job (any job
  // with `showAll`); or it is a master job with a sub-job in that workflow.
  // False for a job not in the list.
  bool IsJobInWorkflow(int32_t job, int32_t workflowId, bool showAll) const;
  int AllSubJobsFinished(int32_t job);
  int DeleteOrphanSubJobs();
  int32_t GetJobState(int32_t job) override;
  int8_t GetJobProgress(int32_t job);
  // Computed, never stored: the job's own status text, or for a master job
  // the status line of the sub-job that decides the combined state.
  std::string GetJobStatusText(int32_t job);
  std::string GetJobDisplayName(int32_t job);
  // Client message 12 for the job, and for its master job when it has one.
  void PostJobChanged(int32_t job, int32_t data);
  int32_t GetFlatMode() const { return flatMode_; }
  void SetFlatMode(int32_t on) { flatMode_ = on; }

  // ---- Checks with the group rules ------------------------------------------------------------
  int CanDeleteJob(int32_t job, bool checkFlag) override;
  int CanCancelJob(int32_t job) override;
  int CanRestartAtOutputStep(int32_t job) override;
  int CanPauseJob(int32_t job) override;
  int CanReleaseJob(int32_t job) override;
  int CanRestartJob(int32_t job) override;
  int CanCopyJob(int32_t job) override;
  int CanSetOutputOptions(int32_t job) override;

 private:
  std::atomic<int32_t> passiveMasterJobMode_{0};
  uint32_t Now() const;
  void Purge();
  BatchSelectionRowT* Row(int row);
  const BatchSelectionRowT* Row(int row) const;
  int NewRowWith(const std::vector<int32_t>& jobs);
  std::vector<int32_t> SubJobsOf(int32_t master) const;
  // Calls `visit` (const CJobTicket&, true to go on) for each sub-job of
  // the master in list order, with no copy of the group.
  template <typename Visit>
  void ForEachSubJob(int32_t master, Visit visit) const;
  // Master jobs pass only when they and every sub-job pass.
  template <typename CheckFn>
  int AllRule(int32_t job, CheckFn own);
  // A failing master passes when one sub-job passes.
  template <typename CheckFn>
  int AnyRule(int32_t job, CheckFn own);
  // The combined state of a master job and the sub-job that decided it.
  int32_t Fold(const CJobTicket& master, const CJobTicket** chosen) const;

  std::vector<BatchSelectionRowT> rows_;
  int32_t flatMode_ = 0;
};
