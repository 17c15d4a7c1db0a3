#pragma once
// The job list as the roam engine sees it: the open jobs with their pages and
// separations (foundation/JobRecords.h) and the counter that numbers the
// composite copies. The job manager implements it; CRoamJobs is a plain list
// for drivers and tests that show page files without an input.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/JobRecords.h"

class IRoamJobList {
 public:
  virtual ~IRoamJobList() = default;
  virtual int32_t GetJobCount() const = 0;
  // The job at 0 <= index < GetJobCount().
  virtual SJobEntry& GetJob(int32_t index) = 0;
  // The next number of the composite id counter (the counter then grows).
  virtual int32_t TakeCompositeId() = 0;
};

class CRoamJobs : public IRoamJobList {
 public:
  int32_t GetJobCount() const override { return static_cast<int32_t>(jobs_.size()); }
  SJobEntry& GetJob(int32_t index) override { return *jobs_[static_cast<size_t>(index)]; }
  int32_t TakeCompositeId() override { return nextCompositeId_++; }
  // Appends a job and answers it.
  SJobEntry& AddJob() { return *jobs_.emplace_back(std::make_unique<SJobEntry>()); }

 private:
  std::vector<std::unique_ptr<SJobEntry>> jobs_;
  int32_t nextCompositeId_ = 1;
};
