#pragma once
// CJobsDB_ActiveQueue: the server's order of the jobs it is working on,
// replaced as a whole by every pushed message 64. Each item carries the job
// number and two values as the server sends them (both 1 for a job the
// client queues on its own).

#include <cstddef>
#include <cstdint>
#include <vector>

struct JobsQueueItemT {
  int32_t jobNumber = -1;
  int32_t value1 = 0;
  int32_t value2 = 0;
  bool operator==(const JobsQueueItemT&) const = default;
};

class CJobsDB_ActiveQueue {
 public:
  CJobsDB_ActiveQueue() { items_.reserve(100); }

  void RebuildActiveQueue(const std::vector<JobsQueueItemT>& items) { items_ = items; }
  void CopyActiveQueue(std::vector<JobsQueueItemT>& out) const { out = items_; }
  // Job number -1 when absent.
  JobsQueueItemT GetQueueItem(int32_t job) const;
  // Job number -1 when absent or when no position is asked for.
  JobsQueueItemT FindQueueItem(int32_t job, int* position) const;
  JobsQueueItemT RemoveQueueItem(int32_t job);
  // The removed job number, -1 when there is none.
  int32_t RemoveQueueItemAt(int position);
  int32_t PopQueueFront() { return RemoveQueueItemAt(0); }
  // Value 1 set to 1 when present, else {job, 1, 1} appended.
  int32_t QueueJob(int32_t job);
  void RequeueJob(int32_t job);
  // -1 when absent.
  int32_t MarkQueueItemInactive(int32_t job);
  // Position -1 (or beyond the end) appends.
  void InsertQueueItem(int32_t job, int32_t value1, int32_t value2, int position);
  void PushQueueFront(int32_t job, int32_t value1, int32_t value2) {
    InsertQueueItem(job, value1, value2, 0);
  }
  void PushQueueBack(int32_t job, int32_t value1, int32_t value2) {
    InsertQueueItem(job, value1, value2, -1);
  }
  // -24003 for an absent job unless `create`, which queues {job, 1, 1}.
  int MoveQueueItem(int32_t job, int position, bool create);
  int GetQueueCount() const { return static_cast<int>(items_.size()); }
  bool IsQueueEmpty() const { return items_.empty(); }
  void ClearQueue() { items_.clear(); }

 private:
  int IndexOf(int32_t job) const;

  std::vector<JobsQueueItemT> items_;
};
