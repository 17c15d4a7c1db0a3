/*
 * Produces reduced copies of job pages in small steps, one separation file at a time. Idle drives
 * it: it settles an ended worker run, lets FindNextSeparation choose a file when no manager is
 * working, has BeginSeparation start one, and calls Step until the time is up. The chosen job,
 * page and separation point into the job list, so they are forgotten when that list goes, while
 * the manager can work on without them. During a worker run the manager belongs to the worker, so
 * SettleRun must come before the main thread uses or destroys it.
 */
#include "roam/DownSampleServer.h"

#include "colour/DotGainSets.h"
#include "foundation/FileUtils.h"
#include "roam/DownSampleManager.h"
#include "roam/InputJobList.h"

namespace {

bool WorkedOnStatus(int32_t status) {
  return status == kJobInInputFolder || status == kJobHeld || status == kJobApproved ||
         status == kJobRejected;
}

// The separation that stands for its file in the page: the one at index 0
// in the file, else the lowest index, else the first listed.
bool RepresentsFile(const SPageEntry& page, int32_t s) {
  const SSeparationEntry& sep = page.GetSeparation(s);
  for (int32_t i = 0; i < page.GetSeparationCount(); ++i) {
    if (i == s) continue;
    const SSeparationEntry& other = page.GetSeparation(i);
    if (std::string_view(other.path) != std::string_view(sep.path)) continue;
    if (other.indexInFile < sep.indexInFile || (other.indexInFile == sep.indexInFile && i < s))
      return false;
  }
  return true;
}

// Sets or clears the done mark of every separation of the page in the same
// file as `separation`.
void MarkFile(SPageEntry& page, const SSeparationEntry& separation, bool done) {
  const std::string path = separation.path;
  for (int32_t i = 0; i < page.GetSeparationCount(); ++i) {
    SSeparationEntry& s = page.GetSeparation(i);
    if (path == s.path) s.reducedCopies = done ? 1 : 0;
  }
}

}  // namespace

DownSampleLevelOption ServerLevelOption(bool idleDownSampling, int32_t optionLevel) {
  // The range check guards the cast: with idle down-sampling on, 3 passes through, while 1 or 5
  // gives kServer.
  if (idleDownSampling && optionLevel >= 2 && optionLevel <= 4)
    return static_cast<DownSampleLevelOption>(optionLevel);
  return DownSampleLevelOption::kServer;
}

CDownSampleServer::CDownSampleServer() = default;

CDownSampleServer::~CDownSampleServer() {
  try {
    // The worker holds a raw pointer to the manager, so its run must end before the members are
    // destroyed.
    SettleRun();
  } catch (...) {
    // What escaped the last run has no one to tell at the end.
  }
}

void CDownSampleServer::UseWorker(bool on) {
  if (on == (pool_ != nullptr)) return;
  // The manager survives the switch, and later Idle calls continue it in the new mode. A failure
  // found here stays in runFailed_ for the next Idle.
  SettleRun();
  pool_ = on ? std::make_unique<platform::WorkerPool>(1) : nullptr;
}

void CDownSampleServer::SettleRun() {
  if (!running_) return;
  running_ = false;
  // The run looks at this flag after each slice, so the wait lasts for the slice in progress at
  // most.
  runShared_->yield.store(true);
  try {
    run_.Wait();
    // The failed flag is not atomic; it may be read only after Wait has returned.
    runFailed_ = runShared_->failed;
  } catch (...) {
    runFailed_ = true;
  }
}

void CDownSampleServer::DropManager() {
  SettleRun();
  manager_.reset();
}

void CDownSampleServer::UnmarkChosenWhileWorking() {
  // Idle sets the mark before production starts, so abandoned work must clear it or the file would
  // pass as done. This needs the choice, hence it runs before ForgetChoice.
  if (manager_ && page_ && separation_) MarkFile(*page_, *separation_, false);
}

void CDownSampleServer::ForgetChoice() {
  job_ = nullptr;
  page_ = nullptr;
  separation_ = nullptr;
}

void CDownSampleServer::SetJobManager(IInputJobList* jobs) {
  if (jobs == jobs_) return;
  // The chosen records belong to the list that goes: a manager already
  // working finishes its separation without them.
  UnmarkChosenWhileWorking();
  ForgetChoice();
  jobs_ = jobs;
}

void CDownSampleServer::ResetProgress(bool job, bool page) {
  if (!job && !page) {
    UnmarkChosenWhileWorking();
    jobs_ = nullptr;
    ForgetChoice();
    DropManager();
    return;
  }
  if (!jobs_ || !job_) {
    DropManager();
    return;
  }
  if (job) {
    if (!job_->open) return;
    // Clears the marks of the whole job, finished pages included, so that all of it is produced
    // again.
    if (manager_) {
      for (int32_t p = 0; p < job_->GetPageCount(); ++p) {
        SPageEntry& each = job_->GetPage(p);
        for (int32_t s = 0; s < each.GetSeparationCount(); ++s)
          each.GetSeparation(s).reducedCopies = 0;
      }
    }
    DropManager();
    return;
  }
  if (!manager_ || !page_ || !separation_) return;
  bool selected = false;
  // With one channel per file only the chosen separation's selection counts; otherwise the file is
  // shared, and any selected separation of the page restarts it.
  if (page_->channelsInFile == 1) {
    selected = separation_->selected != 0;
  } else {
    for (int32_t s = 0; s < page_->GetSeparationCount(); ++s)
      selected = selected || page_->GetSeparation(s).selected != 0;
  }
  if (!selected) return;
  MarkFile(*page_, *separation_, false);
  DropManager();
}

CDownSampleServer::Choice CDownSampleServer::FindNextSeparation() {
  Choice choice;
  SJobEntry* bestJob = nullptr;
  SPageEntry* bestPage = nullptr;
  SSeparationEntry* best = nullptr;
  for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
    SJobEntry& job = jobs_->GetJob(j);
    if (!WorkedOnStatus(job.status)) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      SPageEntry& page = job.GetPage(p);
      // One loaded separation of a multi-channel page holds back all the others on that page.
      bool blocked = false;
      if (page.channelsInFile > 1)
        for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
          blocked = blocked || page.GetSeparation(s).loaded != 0;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        SSeparationEntry& sep = page.GetSeparation(s);
        if (sep.reducedCopies) continue;
        if (sep.loaded || blocked || !RepresentsFile(page, s)) {
          // Not done, but not available now either; pending makes Idle keep the list and look
          // again later.
          choice.pending = true;
          continue;
        }
        // The strict comparison keeps the first listed on equal dates: 30, 10, 10 picks the
        // second.
        if (!best || sep.fileDate < best->fileDate) {
          bestJob = &job;
          bestPage = &page;
          best = &sep;
        }
      }
    }
  }
  if (best) {
    job_ = bestJob;
    page_ = bestPage;
    separation_ = best;
    choice.found = true;
  }
  return choice;
}

// The manager stays local until it has started. Each early return leaves manager_ null and the
// file marked done, so Idle moves on to another file.
void CDownSampleServer::BeginSeparation() {
  std::unique_ptr<CDownSampleManager> manager = jobs_->NewDownSampleManager();
  if (!manager) return;
  // Copies of a page nobody shows: the WorkSpace may let them go.
  manager->KeepCopiesInUse(false);
  if (page_->rasterDepth == 1)
    if (const DotGainSet* set = JobDotGainSet(*job_, dotGainSets_, dotGainOn_, dotGainIndex_))
      manager->SetDotGain(true, *set);
  const InputDescription input = jobs_->GetInputDescription();
  std::string folder;
  if (!JobFolderForKind(job_->status, input.folder.c_str(), folder)) return;
  const std::string file = PathInFolder(folder, separation_->path);
  if (file.empty() || !FileExists(file.c_str())) return;
  const FileSourceRequest request{.folder = folder,
                                  .fileName = separation_->path,
                                  .date = GetFileModDate(file.c_str()),
                                  .option = levelOption_,
                                  .optionParameter = 0,
                                  .linearZoomSteps = linearZoomSteps_,
                                  .viewWidth = 0,
                                  .viewHeight = 0,
                                  .connectionId = input.connectionId,
                                  .jobId = job_->jobNumber,
                                  .workSpaceFolder = workSpaceFolder_};
  if (manager->StartForFile(request) && manager->GetState() == DownSampleState::kStarted)
    manager_ = std::move(manager);
}

// Needs a manager. Only kSliceDone leaves it in place; the other results have already destroyed
// it.
CDownSampleServer::StepResult CDownSampleServer::Step() {
  switch (manager_->GetState()) {
    case DownSampleState::kStarted:
    case DownSampleState::kProducing:
    case DownSampleState::kProducingFinalClosed:
      if (pool_) {
        // Slices on the worker until the copies leave production or the
        // run is settled.
        runShared_ = std::make_shared<RunShared>();
        runFailed_ = false;
        running_ = true;
        // Captures the manager and the shared flags but not the server, whose own fields stay with
        // the main thread.
        run_ = pool_->Start([manager = manager_.get(), shared = runShared_] {
          for (;;) {
            if (!manager->ProcessSlice(false)) {
              shared->failed = true;
              return;
            }
            const DownSampleState now = manager->GetState();
            if (shared->yield.load() ||
                (now != DownSampleState::kStarted && now != DownSampleState::kProducing &&
                 now != DownSampleState::kProducingFinalClosed))
              return;
          }
        });
        // Nothing may be finished yet; running_ is what ends the loop in Idle.
        return StepResult::kSliceDone;
      }
      if (manager_->ProcessSlice(false)) return StepResult::kSliceDone;
      manager_.reset();
      return StepResult::kFailed;
    case DownSampleState::kComplete: {
      const bool finished = manager_->FinishProduction();
      manager_.reset();
      return finished ? StepResult::kFinished : StepResult::kFailed;
    }
    case DownSampleState::kIdle:
      manager_.reset();
      return StepResult::kIdle;
    case DownSampleState::kFailed:
      break;
  }
  manager_.reset();
  return StepResult::kFailed;
}

bool CDownSampleServer::Idle(bool oneStepOnly) {
  if (busy_) return false;
  separationFinished_ = false;
  busy_ = true;
  struct BusyGuard {
    bool& busy;
    ~BusyGuard() { busy = false; }
  } guard{busy_};

  // A run on the worker: nothing to do until it ends; then what it made is
  // the main thread's again, and a failed slice drops the separation.
  if (IsWriting()) return false;
  SettleRun();
  if (runFailed_) {
    runFailed_ = false;
    manager_.reset();
    return false;
  }
  if (!jobs_ && !manager_) return false;
  if (jobs_ && !manager_) {
    const Choice choice = FindNextSeparation();
    if (choice.found) {
      // Marked before the start, so a file that cannot be opened or fails later is not chosen
      // again and again.
      MarkFile(*page_, *separation_, true);
      BeginSeparation();
    } else if (!choice.pending) {
      // Nothing is left to do or wait for, so the list is released; SetJobManager accepts the same
      // list again afterwards.
      jobs_ = nullptr;
      ForgetChoice();
    }
    if (!manager_) return false;
  }

  const uint64_t start = GetTicks();
  StepResult result;
  // At least one step runs, and a slow one may overrun. From tick 100, a step ending at 105 is
  // followed by another, one ending at 106 is not.
  do {
    result = Step();
  } while (result == StepResult::kSliceDone && !running_ && !oneStepOnly &&
           GetTicks() < start + kIdleTicks);

  if (result != StepResult::kFinished) return false;
  separationFinished_ = true;
  // The list was replaced during the work, so there is no record to update.
  if (!page_) return true;
  // Only a positive id is negated, 12 to -12; zero and negative ids stay as they are.
  if (page_->thumbnailId > 0) page_->thumbnailId = -page_->thumbnailId;
  return job_ && job_->open != 0;
}
