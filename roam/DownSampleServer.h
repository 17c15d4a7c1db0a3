#pragma once
// CDownSampleServer: writes the reduced copies of the current input's pages
// while the Viewer is idle. It walks the job list one separation file at a
// time, oldest file first, makes a down-sample manager of the input's kind
// for it and drives its production in slices of at most 6 ticks per idle
// call. Separations the roam engine has open are left alone (pending); a
// separation whose copies were made (or whose file is gone) is marked done
// in the job list.
//
// Driven from the main thread; a nested Idle returns false at once. With a
// worker (UseWorker), the production slices of the current separation run
// on that thread: Idle starts a run and later publishes what it made, and
// while a run goes on the current down-sample manager belongs to it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/JobRecords.h"
#include "platform/thread/WorkerPool.h"
#include "roam/DownSampleLevels.h"

class CDownSampleManager;
class DotGainSetList;
class IInputJobList;

// The level option the core gives the server: the options' level when idle
// down-sampling is on and that level is 2, 3 or 4, else every level (7).
DownSampleLevelOption ServerLevelOption(bool idleDownSampling, int32_t optionLevel);

class CDownSampleServer : public CScanPaths {
 public:
  // Ticks one Idle call may work.
  static constexpr uint64_t kIdleTicks = 6;

  CDownSampleServer();
  ~CDownSampleServer() override;
  CDownSampleServer(const CDownSampleServer&) = delete;
  CDownSampleServer& operator=(const CDownSampleServer&) = delete;

  void SetDotGainSetList(const DotGainSetList* list) { dotGainSets_ = list; }
  void SetDotGainEnabled(bool on) { dotGainOn_ = on; }
  void SetDotGainSetIndex(int32_t index) { dotGainIndex_ = index; }
  void SetWorkSpacePath(const std::string& folder) { workSpaceFolder_ = folder; }
  const std::string& GetWorkSpacePath() const { return workSpaceFolder_; }
  void SetLevelOption(DownSampleLevelOption option, bool linearZoomSteps) {
    levelOption_ = option;
    linearZoomSteps_ = linearZoomSteps;
  }
  DownSampleLevelOption GetLevelOption() const { return levelOption_; }
  // Whether production slices run on a worker thread of the server's own
  // (off: in the Idle calls, at most kIdleTicks each, the default).
  void UseWorker(bool on);
  bool UsesWorker() const { return pool_ != nullptr; }
  // Whether a run of slices is on the worker now.
  bool IsWriting() const { return running_ && !run_.IsDone(); }

  // The job list to work on (not owned), or null when it goes away.
  void SetJobManager(IInputJobList* jobs);
  void ResetProgress(bool job, bool page);
  // One idle step; true when a separation of an open job was just finished.
  bool Idle(bool oneStepOnly = false);

  bool IsWorking() const { return manager_ != nullptr; }
  bool HasFinishedSeparation() const { return separationFinished_; }
  IInputJobList* GetJobManager() const { return jobs_; }

 private:
  // What Step reports.
  enum class StepResult { kSliceDone, kFinished, kIdle, kFailed };
  struct Choice {
    bool found = false;
    bool pending = false;
  };

  Choice FindNextSeparation();
  void BeginSeparation();
  StepResult Step();
  void ForgetChoice();
  void UnmarkChosenWhileWorking();
  // Asks a run on the worker to end after its slice and waits for it; the
  // manager is the main thread's again afterwards.
  void SettleRun();
  void DropManager();

  bool busy_ = false;
  bool separationFinished_ = false;
  std::unique_ptr<CDownSampleManager> manager_;
  IInputJobList* jobs_ = nullptr;
  SJobEntry* job_ = nullptr;
  SPageEntry* page_ = nullptr;
  SSeparationEntry* separation_ = nullptr;
  bool dotGainOn_ = false;
  int32_t dotGainIndex_ = 0;
  const DotGainSetList* dotGainSets_ = nullptr;
  DownSampleLevelOption levelOption_ = DownSampleLevelOption::kNone;
  bool linearZoomSteps_ = false;
  std::string workSpaceFolder_;
  struct RunShared {
    std::atomic<bool> yield{false};
    bool failed = false;  // written by the run before it ends
  };
  std::unique_ptr<platform::WorkerPool> pool_;
  platform::WorkerPool::Job run_;
  std::shared_ptr<RunShared> runShared_;
  bool running_ = false;
  bool runFailed_ = false;
};
