#pragma once
// The job list of an input as the idle-time copier (CDownSampleServer) and the
// thumbnails (CThumbnailManager) see it: the jobs, pages and separations, the
// reader and the down-sample manager of the input's kind, and where the
// input's files lie.
//
// The job managers live above the roam engine, so they reach it through
// CJobListOf, an adapter over any class with the job manager's operations.
// CInputJobs is a plain list of one input kind for drivers and tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Connection.h"
#include "foundation/JobRecords.h"
#include "roam/DownSampleKinds.h"
#include "roam/RoamJobList.h"

class CPageBuffer;
class CWorkSpaceManager;
struct DotGainSet;
class DotGainSetList;
struct ToneCurveSet;
class ToneCurveSetList;

// What the copier and the thumbnails need of an input.
struct InputDescription {
  int32_t connectionId = -1;  // negative: no input
  std::string kindName;       // "VTPGB", "VTTIFF" ...
  std::string folder;         // the input folder, HFS, ending in ":"
  std::string outputFolder;   // a hot folder's output folder, else empty
};

// The id, kind name and folder of an input; the output folder stays empty
// (the hot-folder kinds are above this layer: their callers fill it in).
InputDescription DescribeInput(const CConnection& input);

// The dot-gain set a job's pages are drawn and reduced with: the job's own
// set when its switch is on and the set exists, else the options' set when
// their dot gain is on; null for none (or without a list).
const DotGainSet* JobDotGainSet(const SJobEntry& job, const DotGainSetList* sets, bool optionOn,
                                int32_t optionIndex);
// The same for tone curves.
const ToneCurveSet* JobToneCurveSet(const SJobEntry& job, const ToneCurveSetList* sets,
                                    bool optionOn, int32_t optionIndex);

class IInputJobList : public IRoamJobList {
 public:
  virtual InputDescription GetInputDescription() const = 0;
  // A new, unopened reader of the input's page files; null for no input.
  virtual std::unique_ptr<CPageBuffer> NewPageBuffer() const = 0;
  // A new down-sample manager of the input's kind; null for no input.
  virtual std::unique_ptr<CDownSampleManager> NewDownSampleManager() const = 0;
  // Whether copy names keep the source's extension.
  virtual bool KeepsExtensionInTempName() const = 0;
};

// Adapter over a job manager: GetJobCount, GetJob (a pointer, never null),
// TakeCompositeId, GetInput (the input or null), NewPageBuffer,
// NewDownSampleManager and KeepsExtensionInTempName.
template <class JobManager>
class CJobListOf final : public IInputJobList {
 public:
  explicit CJobListOf(JobManager& jobs, std::string outputFolder = {})
      : jobs_(jobs), outputFolder_(std::move(outputFolder)) {}
  int32_t GetJobCount() const override { return jobs_.GetJobCount(); }
  SJobEntry& GetJob(int32_t index) override { return *jobs_.GetJob(index); }
  int32_t TakeCompositeId() override { return jobs_.TakeCompositeId(); }
  InputDescription GetInputDescription() const override {
    InputDescription d;
    if (const CConnection* input = jobs_.GetInput()) d = DescribeInput(*input);
    d.outputFolder = outputFolder_;
    return d;
  }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override { return jobs_.NewPageBuffer(); }
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override {
    return jobs_.NewDownSampleManager();
  }
  bool KeepsExtensionInTempName() const override { return jobs_.KeepsExtensionInTempName(); }

 private:
  JobManager& jobs_;
  std::string outputFolder_;
};

// A plain job list of one input kind.
class CInputJobs : public IInputJobList {
 public:
  CInputJobs(DownSampleKind kind, CWorkSpaceManager* workSpace, InputDescription input)
      : kind_(kind), workSpace_(workSpace), input_(std::move(input)) {}
  int32_t GetJobCount() const override { return static_cast<int32_t>(jobs_.size()); }
  SJobEntry& GetJob(int32_t index) override { return *jobs_[static_cast<size_t>(index)]; }
  int32_t TakeCompositeId() override { return nextCompositeId_++; }
  InputDescription GetInputDescription() const override { return input_; }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override;
  bool KeepsExtensionInTempName() const override;

  // Appends a job and answers it.
  SJobEntry& AddJob() { return *jobs_.emplace_back(std::make_unique<SJobEntry>()); }
  bool RemoveJob(int32_t index);

 private:
  DownSampleKind kind_;
  CWorkSpaceManager* workSpace_;
  InputDescription input_;
  std::vector<std::unique_ptr<SJobEntry>> jobs_;
  int32_t nextCompositeId_ = 1;
};
