// Reduced copies of the open page: the roam manager drives the down-sample
// managers of its files and of the composite in idle time, one slice of one
// manager per step, finishes the copies, and swaps a file's display buffer
// (or the composite buffer) for a reader on the copy of the current level as
// soon as it is ready. Buffers are swapped only inside tile request state 1.
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/memory/MemoryFigures.h"
#include "roam/DownSampleManager.h"
#include "roam/RoamManager.h"

namespace {

bool IsProducing(DownSampleState s) {
  return s == DownSampleState::kStarted || s == DownSampleState::kProducing ||
         s == DownSampleState::kProducingFinalClosed;
}

constexpr uint64_t kProgressTicks = 60;
// A run on a copy worker lasts this many ticks at most, so that the idle
// steps publish what it made at about the pace they did with one slice.
constexpr uint64_t kRunTicks = 6;

}  // namespace

CRoamManager::CopyRun& CRoamManager::CopyRun::operator=(CopyRun&& other) noexcept {
  if (this != &other) {
    try {
      Settle();
    } catch (...) {
      // What escaped a run of a file being replaced has no one to tell.
    }
    job_ = std::move(other.job_);
    shared_ = std::move(other.shared_);
    running_ = std::exchange(other.running_, false);
    failed_ = other.failed_;
  }
  return *this;
}

CRoamManager::CopyRun::~CopyRun() {
  try {
    Settle();
  } catch (...) {
    // As above: the file goes.
  }
}

void CRoamManager::CopyRun::Settle() {
  if (!running_) return;
  running_ = false;
  shared_->yield.store(true);
  job_.Wait();
  failed_ = shared_->failed;
}

void CRoamManager::CopyRun::Start(platform::WorkerPool& pool, platform::WorkerPool& writes,
                                  CDownSampleManager& manager, uint64_t ticks, bool flush) {
  Settle();
  shared_ = std::make_shared<Shared>();
  running_ = true;
  failed_ = false;
  job_ = pool.Start([&pool, &writes, &manager, ticks, flush, shared = shared_] {
    // The file's channels are resampled on the same pool, and its bands
    // written on the write pool, while the run lasts; the manager forgets
    // both before the run ends.
    struct Pools {
      CDownSampleManager& manager;
      ~Pools() {
        manager.SetChannelPool(nullptr);
        manager.SetWritePool(nullptr);
      }
    } pools{manager};
    manager.SetChannelPool(&pool);
    manager.SetWritePool(&writes);
    const uint64_t start = platform::Ticks();
    for (;;) {
      const bool last = shared->yield.load() || platform::Ticks() - start + 1 >= ticks;
      if (!manager.ProcessSlice(flush && last)) {
        shared->failed = true;
        return;
      }
      if (last || !IsProducing(manager.GetState())) return;
    }
  });
}

void CRoamManager::SetCopyThreads(int32_t threads) {
  if (threads == kEveryCore) threads = platform::WorkerPool::HardwareThreads();
  threads = std::max(threads, 0);
  if (threads == copyThreads_) return;
  for (PageFile& f : files_) f.run.Settle();
  workersWriting_ = false;
  ReleaseHeldRuns();
  copyPool_.reset();
  copyWritePool_.reset();
  copyThreads_ = threads;
  if (threads > 0) {
    platform::ReuseLargeBlocks();
    copyWritePool_ = std::make_unique<platform::WorkerPool>(threads);
    copyPool_ = std::make_unique<platform::WorkerPool>(threads);
  }
}

bool CRoamManager::WaitForCopyWorkers(int64_t milliseconds) {
  if (!workersWriting_ || !copyPool_) return true;
  return copyPool_->WaitForJobEnd(copyRunsEnded_,
                                  std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0)));
}

void CRoamManager::MarkStarted(BackgroundState& state) {
  state = BackgroundState::kStarted;
  phase_ = BackgroundState::kProducing;
  nextProgressTick_ = platform::Ticks() + kProgressTicks;
  progressInterval_ = kProgressTicks;
  // New work goes on at once, on every file.
  ReleaseHeldRuns();
}

void CRoamManager::ReleaseHeldRuns() {
  holdingRuns_ = false;
  for (PageFile& f : files_) f.held = false;
}

void CRoamManager::CountStateChange(BackgroundState before, BackgroundState after) {
  if (before == BackgroundState::kStarted && after != BackgroundState::kStarted) ++finishedSteps_;
  if (after == BackgroundState::kIdle && before != BackgroundState::kIdle) ++idleCounter_;
  if (after == BackgroundState::kCompleted && requestedLevel_ == -2) ++idleCounter_;
}

bool CRoamManager::FlushDecision(bool flushAllowed, bool flushNow) {
  if (!flushAllowed) return false;
  const uint64_t now = platform::Ticks();
  if (flushNow || now >= nextProgressTick_) {
    nextProgressTick_ = now + progressInterval_;
    return true;
  }
  return false;
}

void CRoamManager::GetProgress(int32_t& rowsDone, int32_t& totalRows) const {
  rowsDone = progressRows_;
  totalRows = progressTotal_;
}

bool CRoamManager::IsDownSampling() const {
  auto busy = [](BackgroundState s) {
    return s != BackgroundState::kNothing && s != BackgroundState::kIdle;
  };
  return busy(separationsState_) || busy(compositeState_);
}

bool CRoamManager::IsCurrentLevelAvailable() const {
  return level_ <= magnificationLevels_ + drawableReductions_ || display_.composite != nullptr;
}

// A reader on the file's copy of the current level takes the place of its
// display buffer, with the display settings and separations of the old one.
bool CRoamManager::SwapInCopyReader(int32_t file, int32_t index) {
  IReducedCopies& copies = files_[static_cast<size_t>(file)].Copies();
  auto page = std::make_unique<CRIPPageBuffer>();
  const std::string path = copies.GetLevelPath(index);
  if (path.empty() ||
      !page->Open({.path = path.c_str(), .flags = OpenFlags::kRoamView, .said = &saidErrors_}))
    return false;
  CPageBuffer& old = *GetDisplayBuffer(file);
  page->ComputeStretch(squarePixels_);
  page->SetDisplayNegative(negative_);
  page->SetHalfBlack(halfBlack_);
  page->SetHalfStrength(halfSeparations_);
  page->SetGreyDisplay(greySeparations_);
  page->SetDotGainSet(dotGainOn_, DrawnDotGainSet());
  page->SetToneCurveSet(toneCurvesOn_, DrawnToneCurveSet());
  page->backSide = old.backSide;
  page->SetImageNegate(old.imageNegate);
  for (int32_t c = 0; c < old.ColorantCount() && c < page->ColorantCount(); ++c) {
    if (old.IsSeparationShown(c))
      page->ShowSeparation(c);
    else
      page->HideSeparation(c);
    const uint8_t* display = old.GetSeparationColor(c, false);
    const uint8_t* alternate = old.GetSeparationColor(c, true);
    if (display) page->SetSeparationColor(c, {display[0], display[1], display[2], 0}, false);
    if (alternate) page->SetSeparationColor(c, {alternate[0], alternate[1], alternate[2], 0}, true);
    if (const char* name = old.GetColorantName(c)) page->SetColorantName(c, name);
    page->SetSeparationMark(c, old.GetSeparationMark(c));
    page->SetSeparationGroup(c, old.GetSeparationGroup(c));
  }
  copies.SetTwinPageBuffer(page.get());
  if (display_.own.size() < files_.size()) display_.own.resize(files_.size());
  // The old reader goes unless it is the file's own.
  display_.own[static_cast<size_t>(file)] = std::move(page);
  Invalidate();
  return true;
}

void CRoamManager::PassCopyFaults(int32_t file) {
  CPageBuffer* shown = GetDisplayBuffer(file);
  const CDownSampleManager& manager = files_[static_cast<size_t>(file)].Copies().Manager();
  if (!shown || manager.GetState() != DownSampleState::kFailed) return;
  std::vector<PageError> faults = manager.SourceErrors();
  // A copy that could not be written, or not made where it is named, names
  // the copy, in the WorkSpace, before the page: the disk that is full is
  // the WorkSpace's.
  for (PageError& error : faults)
    if (error.code == PageErrorCode::kWrite || error.code == PageErrorCode::kCreate)
      error.message = error.Text();
  RecordNewErrors(*shown, faults);
}

void CRoamManager::RecordNewErrors(CPageBuffer& page, const std::vector<PageError>& errors) {
  std::vector<PageError> known = page.Errors();
  for (const PageError& error : errors) {
    if (std::any_of(known.begin(), known.end(), [&](const PageError& k) {
          return k.code == error.code && k.message == error.message;
        }))
      continue;
    page.RecordBandError(error.code, error.message);
    known.push_back(error);
  }
}

BackgroundState CRoamManager::StepDownSampling(int32_t& out, bool flushAllowed, bool flushNow) {
  out = -2;
  if (files_.empty() || separationsState_ == BackgroundState::kNothing ||
      separationsState_ == BackgroundState::kIdle)
    return separationsState_;
  tileRequestState_ = 1;
  const bool workers = copyPool_ != nullptr;
  // With copy workers, a progress tick holds the runs back until every
  // file has closed its copy: the overview reads the files only when no
  // run writes any of them.
  const bool flush = (workers && holdingRuns_) || FlushDecision(flushAllowed, flushNow);
  if (workers && flush) holdingRuns_ = true;
  const BackgroundState before = separationsState_;
  const int32_t m = magnificationLevels_;
  bool error = false, stepped = false, completed = false, flushed = false, started = false;
  int32_t counted = 0, idle = 0;
  // With copy workers every producing file runs at once; the step visits
  // them all. The runs ended so far are counted before any is looked at, so
  // that a run ending during the step wakes a caller waiting afterwards.
  if (workers) copyRunsEnded_ = copyPool_->EndedJobs();
  int32_t writing = 0, runsStarted = 0;
  bool acted = false;
  for (int32_t i = 0; i < GetFileCount() && (workers || !stepped); ++i) {
    if (!ShowsAny(*GetDisplayBuffer(i))) continue;
    ++counted;
    PageFile& file = files_[static_cast<size_t>(i)];
    if (!file.run.IsDone()) {
      stepped = true;  // still writing on its worker
      ++writing;
      continue;
    }
    const bool ran = file.run.IsRunning();
    IReducedCopies& copies = file.Copies();
    CDownSampleManager& manager = copies.Manager();
    const DownSampleState state = manager.GetState();
    acted = acted || ran || (state != DownSampleState::kIdle && !(holdingRuns_ && file.held));
    if (workers && (IsProducing(state) || ran)) {
      // The run that ended is published; a file still producing goes on.
      if (file.run.Failed() || state == DownSampleState::kFailed) {
        error = true;
        continue;
      }
      if (ran) {
        manager.GetProgress(&progressRows_, &progressTotal_);
        if (progressRows_ == 0) progressTotal_ = 100;
        completed = completed || state == DownSampleState::kComplete;
      }
      const bool closed =
          state == DownSampleState::kProducingFinalClosed || !manager.IsProducingFinalLevel();
      if (holdingRuns_ && ran && closed) file.held = true;
      if (IsProducing(state) && !(holdingRuns_ && file.held)) {
        // A run that began before the tick closes the copy after one slice.
        const uint64_t ticks = holdingRuns_ && ran ? 1 : kRunTicks;
        file.run.Start(*copyPool_, *copyWritePool_, manager, ticks, holdingRuns_);
        ++runsStarted;
      }
      stepped = true;
    } else if (IsProducing(state)) {
      if (!manager.ProcessSlice(flush)) error = true;
      const DownSampleState now = manager.GetState();
      flushed = now == DownSampleState::kProducingFinalClosed || !manager.IsProducingFinalLevel();
      manager.GetProgress(&progressRows_, &progressTotal_);
      if (progressRows_ == 0) progressTotal_ = 100;
      stepped = true;
      completed = now == DownSampleState::kComplete;
    } else if (state == DownSampleState::kComplete) {
      // A copy that could not be finished (the WorkSpace's disk full)
      // fails the file; no other level is started from it.
      if (!manager.FinishProduction()) {
        error = true;
        continue;
      }
      bool startedHere = false;
      if (IsCachedLevel(level_)) {
        const int32_t k = level_ - m;
        if (copies.IsLevelCached(k)) {
          if (!SwapInCopyReader(i, k)) error = true;
        } else if (copies.StartLevel(k)) {
          started = startedHere = true;
        } else {
          error = true;
        }
      }
      // The copies put off for the level shown go on now that it is ready.
      if (file.putOff && !startedHere && !error) {
        file.putOff = false;
        if (!manager.Restart()) {
          error = true;
        } else if (manager.GetState() != DownSampleState::kIdle) {
          started = true;
        }
      }
      coverageRefreshWanted_ = true;
      ++idle;
    } else if (state == DownSampleState::kIdle) {
      ++idle;
    } else {
      error = true;
    }
  }

  // Every file's copy is closed and no run writes: the rows written so far
  // can be shown, and the runs go on from the next step. A step that
  // completes a file says so first; the hold then ends at the next.
  // The progress shown is then the rows every file has written.
  if (holdingRuns_ && writing == 0 && runsStarted == 0 && !completed) {
    flushed = stepped;
    bool first = true;
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      CDownSampleManager& manager = files_[static_cast<size_t>(i)].Copies().Manager();
      if (!files_[static_cast<size_t>(i)].held || !manager.IsProducingFinalLevel()) continue;
      int32_t rows = 0, total = 0;
      manager.GetProgress(&rows, &total);
      if (first || rows < progressRows_) {
        progressRows_ = rows;
        progressTotal_ = rows == 0 ? 100 : total;
      }
      first = false;
    }
    ReleaseHeldRuns();
  }

  BackgroundState next = separationsState_;
  if (error) {
    next = BackgroundState::kFailed;
    for (int32_t i = 0; i < GetFileCount(); ++i)
      if (files_[static_cast<size_t>(i)].run.IsDone()) PassCopyFaults(i);
  } else if (!stepped) {
    if (idle == counted) next = BackgroundState::kIdle;
  } else if (completed) {
    next = BackgroundState::kCompleted;
  } else if (flushed) {
    next = BackgroundState::kShowable;
    phase_ = BackgroundState::kProducingLater;
  } else {
    next = phase_;
  }
  separationsState_ = next;
  CountStateChange(before, next);
  if (started) MarkStarted(separationsState_);
  workersWriting_ = writing > 0 && !acted && separationsState_ == before;

  if (requestedLevel_ == -2) {
    if (separationsState_ == BackgroundState::kCompleted) {
      if (waitingLevel_ != -2) {
        out = waitingLevel_;
      } else if (secondWaitingLevel_ != -2) {
        const int32_t k = secondWaitingLevel_ - m;
        bool anyReady = false;
        for (PageFile& f : files_)
          anyReady = anyReady || f.Copies().GetLevelState(k) == CopyLevelState::kReady;
        if (anyReady) {
          waitingLevel_ = secondWaitingLevel_;
          out = waitingLevel_;
        }
      }
    } else if (separationsState_ == BackgroundState::kIdle) {
      out = secondWaitingLevel_ != -2 ? secondWaitingLevel_ : waitingLevel_;
      waitingLevel_ = -2;
    }
  }
  tileRequestState_ = 2;
  return separationsState_;
}

BackgroundState CRoamManager::StepCompositeDownSampling(int32_t& out, bool flushAllowed,
                                                        bool flushNow) {
  out = -2;
  if (!composite_ || compositeState_ == BackgroundState::kNothing ||
      compositeState_ == BackgroundState::kIdle)
    return compositeState_;
  tileRequestState_ = 1;
  const bool flush = FlushDecision(flushAllowed, flushNow);
  const BackgroundState before = compositeState_;
  CDownSampleManager& manager = composite_->Manager();
  bool error = false, started = false;
  BackgroundState next = compositeState_;
  const DownSampleState state = manager.GetState();
  if (IsProducing(state)) {
    if (!manager.ProcessSlice(flush)) error = true;
    const bool flushed = manager.GetState() == DownSampleState::kProducingFinalClosed ||
                         !manager.IsProducingFinalLevel();
    manager.GetProgress(&progressRows_, &progressTotal_);
    if (progressRows_ == 0) progressTotal_ = 100;
    if (flushed) {
      next = BackgroundState::kShowable;
      phase_ = BackgroundState::kProducingLater;
    } else {
      next = phase_;
    }
  } else if (state == DownSampleState::kComplete) {
    if (!manager.FinishProduction()) error = true;
    // A page whose composite copy is complete carries a positive id, so it
    // is found again when the page is shown again.
    if (compositeCacheId_ < 0) {
      compositeCacheId_ = -compositeCacheId_;
      manager.SetPageSelection(compositeCacheId_, compositeMask_);
      if (jobs_) SetPageCompositeId(compositeCacheId_);
    }
    if (!error && IsCachedLevel(level_)) {
      const int32_t k = level_ - magnificationLevels_;
      if (composite_->IsLevelCached(k)) {
        if (!OpenCompositeLevel(level_, true, true)) error = true;
      } else if (composite_->StartLevel(k)) {
        started = true;
      } else {
        error = true;
      }
    }
    next = BackgroundState::kIdle;
  } else if (state == DownSampleState::kIdle) {
    next = BackgroundState::kIdle;
  } else {
    error = true;
  }
  if (error) next = BackgroundState::kFailed;
  compositeState_ = next;
  CountStateChange(before, next);
  if (started && !error) MarkStarted(compositeState_);
  tileRequestState_ = 2;
  return compositeState_;
}

BackgroundState CRoamManager::DownSampleIdle(int32_t& level, bool flushAllowed, bool flushNow) {
  workersWriting_ = false;
  return GuardMemory(BackgroundState::kFailed,
                     [&] { return StepIdle(level, flushAllowed, flushNow); });
}

BackgroundState CRoamManager::StepIdle(int32_t& level, bool flushAllowed, bool flushNow) {
  const BackgroundState before = separationsState_;
  // A level shown from the stand-in picture takes the rows of the smallest
  // copies at the progress ticks, as the overview does.
  const bool standingIn = IsStandingIn() && standInSource_ == -2;
  const BackgroundState after = StepDownSampling(level, flushAllowed || standingIn, flushNow);
  if (standingIn && (after == BackgroundState::kShowable || after == BackgroundState::kCompleted))
    RefreshStandIn();
  if (before == BackgroundState::kIdle && after == BackgroundState::kIdle) {
    if (compositeState_ != BackgroundState::kNothing && compositeState_ != BackgroundState::kIdle)
      return StepCompositeDownSampling(level, flushAllowed, flushNow);
    return BackgroundState::kIdle;
  }
  return after;
}

bool CRoamManager::OpenCompositeLevel(int32_t level, bool invalidate, bool reallocate) {
  if (!composite_) return true;
  display_.composite.reset();
  if (compositeCacheId_ == 0) return true;
  CDownSampleManager& manager = composite_->Manager();
  const int32_t k = level - magnificationLevels_;
  bool usable = false;
  std::string path;
  if (level == -1) {
    usable = manager.IsResolutionCopyValid(requestedX_, requestedY_);
    path = manager.GetResolutionCopyPath(requestedX_, requestedY_);
  } else if (IsCachedLevel(level)) {
    if (composite_->IsLevelCached(k)) {
      usable = manager.GetState() == DownSampleState::kIdle ||
               composite_->GetLevelState(k) == CopyLevelState::kReady;
    } else if (manager.GetState() == DownSampleState::kIdle) {
      if (!composite_->StartLevel(k)) return false;
      if (manager.GetState() != DownSampleState::kIdle) MarkStarted(compositeState_);
    }
    path = composite_->GetLevelPath(k);
  }
  if (colorMode_ == ColorMode::kAsStored) return true;
  if (usable) {
    auto page = std::make_unique<CRIPPageBuffer>();
    if (path.empty() ||
        !page->Open({.path = path.c_str(), .flags = OpenFlags::kRoamView, .said = &saidErrors_}))
      return false;
    TakePageGeometry(*page);
    page->ComputeStretch(squarePixels_);
    page->SetGreyDisplay(greySeparations_);
    for (int32_t c = 0; c < page->ColorantCount(); ++c) page->ShowSeparation(c);
    display_.composite = std::move(page);
  }
  RebuildTileGrid(invalidate, reallocate);
  return true;
}

bool CRoamManager::RestartDownSampling(bool compositeOnly) {
  if (!compositeOnly) {
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      CDownSampleManager& manager = files_[static_cast<size_t>(i)].Copies().Manager();
      manager.Restart();
      if (!ShowsAny(*GetDisplayBuffer(i))) continue;
      if (manager.GetState() == DownSampleState::kIdle) {
        ++idleCounter_;
        if (separationsState_ == BackgroundState::kNothing)
          separationsState_ = BackgroundState::kIdle;
      } else {
        MarkStarted(separationsState_);
      }
    }
    coverageRefreshWanted_ = true;
  }
  if (composite_) {
    CDownSampleManager& manager = composite_->Manager();
    manager.Restart();
    if (manager.GetState() == DownSampleState::kIdle) {
      ++idleCounter_;
      if (compositeState_ == BackgroundState::kNothing) compositeState_ = BackgroundState::kIdle;
    } else {
      MarkStarted(compositeState_);
    }
  }
  return true;
}

bool CRoamManager::AreReducedCopiesReady() {
  if (files_.empty()) return true;
  bool anyShown = false, started = false, busy = false;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    if (!ShowsAny(*GetDisplayBuffer(i))) continue;
    anyShown = true;
    CDownSampleManager& manager = files_[static_cast<size_t>(i)].Copies().Manager();
    if (manager.GetState() != DownSampleState::kIdle) {
      busy = true;
      continue;
    }
    if (!manager.StartAllLevels()) return false;
    if (manager.GetState() != DownSampleState::kIdle) started = true;
  }
  if (!anyShown) return true;
  if (started) {
    MarkStarted(separationsState_);
    return false;
  }
  return !busy;
}
