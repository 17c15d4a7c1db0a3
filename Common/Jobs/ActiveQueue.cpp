/*
 * Keeps the jobs in one ordered vector and finds a job by scanning it from the front, so each edit
 * by job number costs a walk over the list. A move is a removal followed by an insertion, which is
 * why positions count places in the list without the moved job. No method here locks or sends
 * anything.
 */
#include "Common/Jobs/ActiveQueue.h"

#include "Common/Errors/ErrorCodes.h"

int CJobsDB_ActiveQueue::IndexOf(int32_t job) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].jobNumber == job) return static_cast<int>(i);
  }
  return -1;
}

JobsQueueItemT CJobsDB_ActiveQueue::GetQueueItem(int32_t job) const {
  const int i = IndexOf(job);
  return i < 0 ? JobsQueueItemT{} : items_[static_cast<size_t>(i)];
}

JobsQueueItemT CJobsDB_ActiveQueue::FindQueueItem(int32_t job, int* position) const {
  const int i = IndexOf(job);
  if (i < 0 || !position) return {};
  *position = i;
  return items_[static_cast<size_t>(i)];
}

JobsQueueItemT CJobsDB_ActiveQueue::RemoveQueueItem(int32_t job) {
  const int i = IndexOf(job);
  if (i < 0) return {};
  const JobsQueueItemT item = items_[static_cast<size_t>(i)];
  items_.erase(items_.begin() + i);
  return item;
}

int32_t CJobsDB_ActiveQueue::RemoveQueueItemAt(int position) {
  if (position < 0 || position >= GetQueueCount()) return -1;
  const int32_t job = items_[static_cast<size_t>(position)].jobNumber;
  items_.erase(items_.begin() + position);
  return job;
}

// A job already queued keeps its place and its value2; setting value1 to 1 undoes
// MarkQueueItemInactive.
int32_t CJobsDB_ActiveQueue::QueueJob(int32_t job) {
  const int i = IndexOf(job);
  if (i >= 0)
    items_[static_cast<size_t>(i)].value1 = 1;
  else
    items_.push_back({job, 1, 1});
  return job;
}

void CJobsDB_ActiveQueue::RequeueJob(int32_t job) {
  RemoveQueueItem(job);
  items_.push_back({job, 1, 1});
}

int32_t CJobsDB_ActiveQueue::MarkQueueItemInactive(int32_t job) {
  const int i = IndexOf(job);
  if (i < 0) return -1;
  items_[static_cast<size_t>(i)].value1 = 0;
  return job;
}

void CJobsDB_ActiveQueue::InsertQueueItem(int32_t job, int32_t value1, int32_t value2,
                                          int position) {
  // Removing the old entry first keeps the job from being queued twice. The position is then
  // checked against the shortened list: in a queue of 3, moving a queued job to position 2 finds 2
  // entries left and appends.
  RemoveQueueItem(job);
  const JobsQueueItemT item{job, value1, value2};
  if (position < 0 || position >= GetQueueCount())
    items_.push_back(item);
  else
    items_.insert(items_.begin() + position, item);
}

int CJobsDB_ActiveQueue::MoveQueueItem(int32_t job, int position, bool create) {
  JobsQueueItemT item = RemoveQueueItem(job);
  // A default item carries -1, so this tells an absent job from a removed one.
  if (item.jobNumber == -1) {
    if (!create) return qoerr::kNoSuchJob;
    item = {job, 1, 1};
  }
  InsertQueueItem(item.jobNumber, item.value1, item.value2, position);
  return 0;
}
