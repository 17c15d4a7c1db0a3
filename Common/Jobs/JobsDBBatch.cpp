/*
 * Feeds sets of job numbers into batch requests to the server and answers for a master job and its
 * sub-jobs as for one job. A selecting call gathers numbers from the tickets, puts them in a row
 * of rows_ and returns the row's index, which the caller walks, sorts or sends. The numbers are
 * gathered under the model lock, and that scope ends before the row is made or a request goes out.
 * Group answers walk the master's group: Fold merges the states, and the All and Any rules repeat
 * a base class check for each sub-job. These calls nest, so the model lock has to be one that its
 * holder can take again.
 */
#include "Common/Jobs/JobsDBBatch.h"

#include <algorithm>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "platform/clock/Ticks.h"

namespace {

// Whether the combined state `so` far becomes a sub-job's state `s`.
bool Takes(int32_t so, int32_t s) {
  auto in = [s](std::initializer_list<int32_t> l) {
    return std::find(l.begin(), l.end(), s) != l.end();
  };
  // States 4, 9 and 11 to 17 reach the default, so once one of them is the combined state no later
  // sub-job replaces it. States 6 and 10 give way to nearly everything. List order counts: from 0,
  // sub-jobs in 1 then 7 end at 7, but 7 then 1 end at 1.
  switch (so) {
    case 0:
    case 2:
    case 3:
      return in({1, 4, 7, 10, 11, 12, 13, 14, 15, 16, 17});
    case 1:
    case 5:
      return in({4, 7, 10, 13, 14, 15, 16, 17});
    case 6:
    case 10:
      return s >= 0 && s <= 17 && s != 6;
    case 7:
      return in({1, 4});
    case 8:
      return in({1, 4, 5, 7, 13, 14, 15, 16, 17});
    default:
      return false;
  }
}

}  // namespace

CJobsDB_Batch::CJobsDB_Batch() : CJobsDB_Batch(CSession::Process()) {}

CJobsDB_Batch::CJobsDB_Batch(std::shared_ptr<CSession> session) : CJobsDB(std::move(session)) {
  CDbPointers::Instance().SetJobsDB(this);
}

CJobsDB_Batch::~CJobsDB_Batch() {
  CDbPointers& registry = CDbPointers::Instance();
  // Another list may have registered itself since; its entry must survive this one's end.
  if (registry.GetJobsDB() == this) registry.SetJobsDB(nullptr);
}

// ---- Batch selection rows ------------------------------------------------------------------

uint32_t CJobsDB_Batch::Now() const {
  return static_cast<uint32_t>(platform::Ticks() / 60);
}

// Runs only when a row is made or cleared, so an overdue row stays usable until then and a touch
// renews it. A row stamped 100 is kept at second 113 and emptied at 114. Only free rows at the end
// are removed; one in the middle stays as an empty place, because erasing it would shift the
// indices callers hold.
void CJobsDB_Batch::Purge() {
  const uint32_t now = Now();
  for (BatchSelectionRowT& r : rows_) {
    if (r.stamp != 0 && now - r.stamp > kRowLifeSeconds) r = {};
  }
  while (!rows_.empty() && rows_.back().stamp == 0) rows_.pop_back();
}

// The pointer goes into rows_, so it must not be kept across a call that can add or drop rows.
BatchSelectionRowT* CJobsDB_Batch::Row(int row) {
  return row >= 0 && row < RowCount() ? &rows_[static_cast<size_t>(row)] : nullptr;
}

const BatchSelectionRowT* CJobsDB_Batch::Row(int row) const {
  return row >= 0 && row < RowCount() ? &rows_[static_cast<size_t>(row)] : nullptr;
}

int CJobsDB_Batch::NewBatchSelection() {
  Purge();
  // The new row goes to the end even when a free one lies in the middle. The stamp is at least 1
  // because 0 would mark the row as free.
  rows_.push_back({.cursor = 0, .stamp = std::max<uint32_t>(Now(), 1), .jobs = {}});
  return RowCount() - 1;
}

int CJobsDB_Batch::NewRowWith(const std::vector<int32_t>& jobs) {
  const int row = NewBatchSelection();
  // Relies on NewBatchSelection appending, which makes back() the row just numbered.
  rows_.back().jobs = jobs;
  return row;
}

int CJobsDB_Batch::NewBatchSelectionFrom(const std::vector<int32_t>& jobs) {
  std::vector<int32_t> taken;
  for (int32_t j : jobs) {
    // A -1 ends the list early: 5, 9, -1, 12 gives a row of 5 and 9.
    if (j == -1) break;
    taken.push_back(j);
  }
  return NewRowWith(taken);
}

int CJobsDB_Batch::AddJobToBatchSelection(int32_t job, int row) {
  BatchSelectionRowT* r = Row(row);
  if (!r) return -1;
  // Nothing looks for duplicates, so a number added twice is walked and sent twice.
  r->jobs.push_back(job);
  TouchBatchSelection(row);
  return 0;
}

int32_t CJobsDB_Batch::FirstJobOfSelection(int row) {
  BatchSelectionRowT* r = Row(row);
  if (!r || r->jobs.empty()) return -1;
  TouchBatchSelection(row);
  // The cursor is the index of the job to give next, and job 0 is being returned now.
  r->cursor = 1;
  return r->jobs.front();
}

int32_t CJobsDB_Batch::NextJobOfSelection(int row) {
  BatchSelectionRowT* r = Row(row);
  // The end answers -1 and leaves the cursor there, so further calls give -1 until
  // FirstJobOfSelection starts again. On a new row the cursor is 0, and this call alone gives the
  // first job.
  if (!r || r->cursor >= r->jobs.size()) return -1;
  TouchBatchSelection(row);
  return r->jobs[r->cursor++];
}

CJobTicket* CJobsDB_Batch::FirstTicketOfSelection(int row) {
  const int32_t job = FirstJobOfSelection(row);
  // Null has two meanings: no job to give, or a number in the row whose ticket is no longer
  // listed.
  return job == -1 ? nullptr : FindJob(job);
}

CJobTicket* CJobsDB_Batch::NextTicketOfSelection(int row) {
  const int32_t job = NextJobOfSelection(row);
  return job == -1 ? nullptr : FindJob(job);
}

int CJobsDB_Batch::GetBatchSelectionCount(int row) const {
  const BatchSelectionRowT* r = Row(row);
  return r ? static_cast<int>(r->jobs.size()) : 0;
}

int CJobsDB_Batch::SortBatchSelection(int row, bool descending) {
  BatchSelectionRowT* r = Row(row);
  if (!r) return -1;
  std::sort(r->jobs.begin(), r->jobs.end());
  if (descending) std::reverse(r->jobs.begin(), r->jobs.end());
  TouchBatchSelection(row);
  return 0;
}

void CJobsDB_Batch::TouchBatchSelection(int row) {
  if (BatchSelectionRowT* r = Row(row)) r->stamp = std::max<uint32_t>(Now(), 1);
}

void CJobsDB_Batch::ClearBatchSelection(int row) {
  if (BatchSelectionRowT* r = Row(row)) *r = {};
  Purge();
}

std::vector<CJobInfo> CJobsDB_Batch::GetJobInfosOfSelection(int row) {
  std::vector<CJobInfo> infos;
  BatchSelectionRowT* r = Row(row);
  if (!r) return infos;
  TouchBatchSelection(row);
  CModelLock lock;
  for (int32_t j : r->jobs) {
    // Jobs that have left the list are skipped, so the result can be shorter than the row and its
    // positions need not match.
    if (const CJobTicket* t = FindJob(j)) infos.emplace_back(t->info);
  }
  return infos;
}

int CJobsDB_Batch::SelectAllJobs() {
  std::vector<int32_t> jobs;
  {
    CModelLock lock;
    for (const auto& t : tickets_) jobs.push_back(t->JobNumber());
  }
  return NewRowWith(jobs);
}

int CJobsDB_Batch::SelectActiveQueueJobs() {
  std::vector<JobsQueueItemT> items;
  {
    CModelLock lock;
    queue_.CopyActiveQueue(items);
  }
  std::vector<int32_t> jobs;
  for (const JobsQueueItemT& i : items) jobs.push_back(i.jobNumber);
  return NewRowWith(jobs);
}

int CJobsDB_Batch::SelectJobsOfWorkflow(int32_t workflowId) {
  std::vector<int32_t> jobs;
  {
    CModelLock lock;
    for (const auto& t : tickets_) {
      const int32_t job = t->JobNumber();
      // A sub-job is represented by its master, which is selected below if a sub-job is in the
      // workflow. A sub-job whose master is not listed is therefore not selected at all.
      if (IsSubJob(job, nullptr)) continue;
      bool belongs = t->workflow.id == workflowId;
      if (!belongs && IsMasterJob(job)) {
        ForEachSubJob(job, [&](const CJobTicket& s) {
          belongs = s.workflow.id == workflowId;
          // Returning false ends the walk at the first match; going on would let a later sub-job
          // overwrite the answer.
          return !belongs;
        });
      }
      if (belongs) jobs.push_back(job);
    }
  }
  return NewRowWith(jobs);
}

int CJobsDB_Batch::SelectJobsAtStep(const CWorkflowStep& step) {
  std::vector<int32_t> jobs;
  {
    CModelLock lock;
    // A step whose owner is not a workflow gives null here, and the row stays empty.
    const auto* workflow = dynamic_cast<const CWorkflow*>(step.GetOwner());
    for (const auto& t : tickets_) {
      if (workflow && t->workflow.id == workflow->id &&
          t->GetCurrentStepHandle() == step.GetHandle())
        jobs.push_back(t->JobNumber());
    }
  }
  return NewRowWith(jobs);
}

std::vector<int32_t> CJobsDB_Batch::SubJobsOf(int32_t master) const {
  CModelLock lock;
  std::vector<int32_t> subs;
  for (const CJobTicket* t : GroupOf(master)) {
    if (t->JobNumber() != master) subs.push_back(t->JobNumber());
  }
  return subs;
}

// The visitor runs under the model lock and must not add or remove tickets, since the loop walks
// the group's own vector.
template <typename Visit>
void CJobsDB_Batch::ForEachSubJob(int32_t master, Visit visit) const {
  CModelLock lock;
  for (const CJobTicket* t : GroupOf(master)) {
    if (t->JobNumber() == master) continue;
    // The ticket a look-up by the sub-job's number answers (the first
    // listed of a number announced twice).
    const CJobTicket* s = FindJob(t->JobNumber());
    if (s && !visit(*s)) return;
  }
}

int CJobsDB_Batch::SelectSubJobs(int32_t master) {
  return NewRowWith(SubJobsOf(master));
}

int CJobsDB_Batch::SendBatchCommand(int32_t operation, int row, int32_t target) {
  const BatchSelectionRowT* r = Row(row);
  if (!r || r->jobs.empty()) return qoerr::kEmptySelection;
  // A copy, so the numbers being sent do not depend on the row, which may be changed or purged.
  const std::vector<int32_t> jobs = r->jobs;
  TouchBatchSelection(row);
  return channel_.SendBatchJobCommand(operation, target, jobs);
}

int CJobsDB_Batch::SendBatchCommandForJob(int32_t operation, int32_t job, int32_t target) {
  // The row is not cleared after the send; a later purge takes it once its time is up.
  const int row = NewRowWith({job});
  return SendBatchCommand(operation, row, target);
}

// ---- Job groups ------------------------------------------------------------------------------

bool CJobsDB_Batch::IsMasterJob(int32_t job) const {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t && t->info.GetMasterJobNumber() == job;
}

bool CJobsDB_Batch::IsSubJob(int32_t job, int32_t* master) const {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  if (!t) return false;
  const int32_t m = t->info.GetMasterJobNumber();
  // With master number 10, job 12 is a sub-job and 10 is stored in `master`; job 10 itself is not,
  // nor is a job with -1. `master` is written only on true.
  if (m == -1 || m == job) return false;
  if (master) *master = m;
  return true;
}

bool CJobsDB_Batch::IsJobInWorkflow(int32_t job, int32_t workflowId, bool showAll) const {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  if (!t) return false;
  if (t->workflow.id == workflowId && (showAll || !IsSubJob(job, nullptr))) return true;
  // A sub-job that was refused above for want of `showAll` ends here, as it is no master.
  if (!IsMasterJob(job)) return false;
  bool found = false;
  ForEachSubJob(job, [&](const CJobTicket& s) {
    found = s.workflow.id == workflowId;
    return !found;
  });
  return found;
}

int CJobsDB_Batch::GetSubJobCount(int32_t master) {
  CModelLock lock;
  int count = 0;
  for (const CJobTicket* t : GroupOf(master)) count += t->JobNumber() != master ? 1 : 0;
  return count;
}

int CJobsDB_Batch::AllSubJobsFinished(int32_t job) {
  CModelLock lock;
  // An unknown job, flat mode and a job that is no master all count as finished. For a master only
  // the sub-jobs' states are read, not its own.
  if (!FindJob(job) || flatMode_ != 0 || !IsMasterJob(job)) return 1;
  bool finished = true;
  ForEachSubJob(job, [&](const CJobTicket& s) {
    finished = s.GetState() == 6 || s.GetState() == 7 || s.GetState() == 8;
    return finished;
  });
  return finished ? 1 : 0;
}

int CJobsDB_Batch::DeleteOrphanSubJobs() {
  if (flatMode_ != 0) return 0;
  std::vector<int32_t> orphans;
  {
    CModelLock lock;
    for (const auto& t : tickets_) {
      int32_t master = -1;
      // The master number must be fetched before the look-up, so IsSubJob stands first in the
      // condition.
      if (IsSubJob(t->JobNumber(), &master) && !FindJob(master)) orphans.push_back(t->JobNumber());
    }
  }
  if (orphans.empty()) return 0;
  const int row = NewRowWith(orphans);
  const int result = SendBatchCommand(kBatchDelete, row, -1);
  // The row has served its one request, so it is freed now rather than left to expire.
  ClearBatchSelection(row);
  return result;
}

// Starts from the master's own state and lets each sub-job in list order replace it where Takes
// agrees. With the master in 6 and sub-jobs in 8, 1 and 4, the result goes 6, 8, 1, 4, and the
// last sub-job is chosen. On an equal state that Takes refuses, a later sub-job is chosen only
// while the present choice has no status line, so that a text can be found.
int32_t CJobsDB_Batch::Fold(const CJobTicket& master, const CJobTicket** chosen) const {
  int32_t combined = master.GetState();
  if (chosen) *chosen = &master;
  ForEachSubJob(master.JobNumber(), [&](const CJobTicket& s) {
    const int32_t state = s.GetState();
    if (Takes(combined, state)) {
      combined = state;
      if (chosen) *chosen = &s;
    } else if (chosen && state == combined && !(*chosen)->GetLastStatusLogText()) {
      *chosen = &s;
    }
    return true;
  });
  return combined;
}

int32_t CJobsDB_Batch::GetJobState(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  if (!t) return jobstate::kInvalid;
  if (flatMode_ != 0 || !IsMasterJob(job)) return t->GetState();
  return Fold(*t, nullptr);
}

int8_t CJobsDB_Batch::GetJobProgress(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  if (!t) return 0;
  if (flatMode_ != 0 || !IsMasterJob(job)) return t->GetProgress();
  // The master counts in the average even at 0. With the master at 40, one sub-job at 60, one
  // complete at 0 and one waiting at 0, the sum is 200 over 3, giving 66; the waiting one is left
  // out.
  uint32_t sum = static_cast<uint32_t>(t->GetProgress());
  uint32_t reported = sum;
  uint32_t count = 1;
  ForEachSubJob(job, [&](const CJobTicket& s) {
    if (s.GetProgress() != 0) {
      sum += static_cast<uint32_t>(s.GetProgress());
      reported += static_cast<uint32_t>(s.GetProgress());
      ++count;
    } else if (s.GetState() == jobstate::kComplete || s.GetState() == jobstate::kPostProcessing) {
      sum += 100;
      ++count;
    }
    return true;
  });
  // Sub-jobs credited with 100 do not add to `reported`. A master at 0 with two complete sub-jobs
  // at 0 thus gives 0, not 200 / 3.
  return reported == 0 ? 0 : static_cast<int8_t>(sum / count);
}

std::string CJobsDB_Batch::GetJobStatusText(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  if (!t) return {};
  if (flatMode_ != 0 || !IsMasterJob(job)) return t->GetStatusText();
  const CJobTicket* chosen = t;
  Fold(*t, &chosen);
  const std::string* line = chosen->GetLastStatusLogText();
  // Without a usable line from the deciding job, the master's own last line is used, and an empty
  // text if it has none.
  if (line && !line->empty()) return *line;
  const std::string* own = t->GetLastStatusLogText();
  return own ? *own : std::string();
}

std::string CJobsDB_Batch::GetJobDisplayName(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  if (!t) return {};
  const std::string& name = t->info.GetJobName();
  if (IsMasterJob(job)) return name + " (*)";
  if (t->info.GetPageCount() != 0)
    return name + " (" + std::to_string(t->info.GetPageCount()) + ")";
  return name;
}

void CJobsDB_Batch::PostJobChanged(int32_t job, int32_t data) {
  int32_t master = -1;
  const bool sub = IsSubJob(job, &master);
  CDeferredMessages messages;
  messages.Post(kJobChangedMessage, job, data);
  if (sub) messages.Post(kJobChangedMessage, master, data);
}

// ---- Checks with the group rules ---------------------------------------------------------------

template <typename CheckFn>
int CJobsDB_Batch::AllRule(int32_t job, CheckFn own) {
  CModelLock lock;
  const int result = own(job);
  if (result != 0 || !IsMasterJob(job)) return result;
  // The first refusal ends the check and is the answer. The lock is held throughout, so the group
  // stays the same between the checks.
  for (int32_t sub : SubJobsOf(job)) {
    if (const int err = own(sub)) return err;
  }
  return 0;
}

template <typename CheckFn>
int CJobsDB_Batch::AnyRule(int32_t job, CheckFn own) {
  CModelLock lock;
  // The master passing is enough. If it and all its sub-jobs fail, the last sub-job's refusal is
  // returned; with no sub-jobs, the master's own.
  int result = own(job);
  if (result == 0 || !IsMasterJob(job)) return result;
  for (int32_t sub : SubJobsOf(job)) {
    result = own(sub);
    if (result == 0) return 0;
  }
  return result;
}

int CJobsDB_Batch::CanDeleteJob(int32_t job, bool checkFlag) {
  // The base class must be named: a plain call would be virtual, come back to this override and
  // never end. The same holds for the checks below.
  return AllRule(job, [&](int32_t j) { return CJobsDB::CanDeleteJob(j, checkFlag); });
}

int CJobsDB_Batch::CanPauseJob(int32_t job) {
  return AllRule(job, [&](int32_t j) { return CJobsDB::CanPauseJob(j); });
}

int CJobsDB_Batch::CanReleaseJob(int32_t job) {
  return AllRule(job, [&](int32_t j) { return CJobsDB::CanReleaseJob(j); });
}

int CJobsDB_Batch::CanRestartJob(int32_t job) {
  return AllRule(job, [&](int32_t j) { return CJobsDB::CanRestartJob(j); });
}

int CJobsDB_Batch::CanCancelJob(int32_t job) {
  return AnyRule(job, [&](int32_t j) { return CJobsDB::CanCancelJob(j); });
}

int CJobsDB_Batch::CanRestartAtOutputStep(int32_t job) {
  return AnyRule(job, [&](int32_t j) { return CJobsDB::CanRestartAtOutputStep(j); });
}

int CJobsDB_Batch::CanCopyJob(int32_t job) {
  // The base refusal comes first, so kMasterJob is returned only for a master that could otherwise
  // be copied.
  if (const int err = CJobsDB::CanCopyJob(job)) return err;
  return IsMasterJob(job) ? joberr::kMasterJob : 0;
}

int CJobsDB_Batch::CanSetOutputOptions(int32_t job) {
  // Here the master is refused first, so the base check never runs for one.
  if (IsMasterJob(job)) return joberr::kLockState;
  return CJobsDB::CanSetOutputOptions(job);
}
