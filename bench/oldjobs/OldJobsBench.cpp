// The core's old-job check over a job list of 5,000 jobs of 10 pages of 6
// separations, against its peer run side by side: a bare loop over the same
// records doing the same date arithmetic. The ratio of the two is what to
// watch. A third case is the idle pass when nothing is about to become old:
// it must not walk the list at all (its "walks" counter stays 0).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "platform/core/Scripted.h"
#include "tests/app/RecordingVeltrane.h"

namespace {

constexpr int kJobs = 5000;
constexpr int kPages = 10;
constexpr int kSeparations = 6;
constexpr int64_t kInterval = 3600;

// A core with a job list of its own on an ordinary input, whose old-job
// check the benchmark drives.
class CBenchCore : public CRecordingVeltrane {
 public:
  explicit CBenchCore(const SCoreSetup& setup) : CRecordingVeltrane(setup) {
    input_.connectionId = 1;
    currentInput_ = 0;
    currentConnection_ = &input_;
    currentJobs_ = NewJobManager(InputKind::kTIFF, nullptr);
    const int64_t now = static_cast<int64_t>(GetUTCSeconds());
    SJobEntry job;
    for (int p = 0; p < kPages; ++p) {
      SPageEntry page;
      for (int s = 0; s < kSeparations; ++s) page.InsertSeparation(s, SSeparationEntry());
      job.InsertPage(p, page);
    }
    for (int j = 0; j < kJobs; ++j) {
      // Every other job is old; the others become old within the interval.
      for (int p = 0; p < kPages; ++p)
        for (int s = 0; s < kSeparations; ++s)
          job.GetPage(p).GetSeparation(s).fileDate =
              static_cast<uint64_t>(now - (j % 2 ? 2 * kInterval : 60 + j % 600));
      currentJobs_->InsertJob(j, job);
    }
    options_->oldJobAlert = 1;
    options_->oldJobMinutes = static_cast<int32_t>(kInterval / 60);
  }
  void ForceCheck() { nextOldJobCheck_ = 0; }
  int64_t NextCheck() const { return nextOldJobCheck_; }
  CJobManager& Jobs() { return *currentJobs_; }

 private:
  CTIFFConnection input_;
};

CBenchCore& Core() {
  static CScriptedMessageBoxes boxes;
  static std::unique_ptr<CBenchCore> core = [] {
    char folder[] = "/tmp/bench-oldjobs-XXXXXX";
    if (mkdtemp(folder)) setenv("VIEWER_HOME", folder, 1);
    SCoreSetup setup;
    setup.messageBoxes = boxes.Boxes();
    return std::make_unique<CBenchCore>(setup);
  }();
  return *core;
}

void BM_CheckOldJobs(benchmark::State& state) {
  CBenchCore& core = Core();
  for (auto _ : state) {
    core.ForceCheck();
    core.CheckOldJobs();
  }
  state.counters["separations"] = kJobs * kPages * kSeparations;
}
BENCHMARK(BM_CheckOldJobs)->Unit(benchmark::kMillisecond);

void BM_PeerWalkOfTheSameRecords(benchmark::State& state) {
  CJobManager& jobs = Core().Jobs();
  for (auto _ : state) {
    const int64_t now = static_cast<int64_t>(GetUTCSeconds());
    int64_t soonest = std::numeric_limits<int64_t>::max();
    int old = 0;
    for (int32_t j = 0; j < jobs.GetJobCount(); ++j) {
      const SJobEntry& job = *jobs.GetJob(j);
      bool isOld = false;
      for (int32_t p = 0; p < job.GetPageCount(); ++p) {
        const SPageEntry& page = job.GetPage(p);
        for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
          const int64_t t = static_cast<int64_t>(page.GetSeparation(s).fileDate);
          if (now - t >= kInterval)
            isOld = true;
          else if (t < now)
            soonest = std::min(soonest, t + kInterval - now);
        }
      }
      old += isOld;
    }
    benchmark::DoNotOptimize(old);
    benchmark::DoNotOptimize(soonest);
  }
}
BENCHMARK(BM_PeerWalkOfTheSameRecords)->Unit(benchmark::kMillisecond);

void BM_IdlePassWithNothingPending(benchmark::State& state) {
  CBenchCore& core = Core();
  // Every job old: no separation will become old.
  CJobManager& jobs = core.Jobs();
  const uint64_t old = GetUTCSeconds() - 2 * kInterval;
  for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
    for (int32_t p = 0; p < jobs.GetJob(j)->GetPageCount(); ++p)
      for (int32_t s = 0; s < jobs.GetJob(j)->GetPage(p).GetSeparationCount(); ++s)
        jobs.GetJob(j)->GetPage(p).GetSeparation(s).fileDate = old;
  core.ForceCheck();
  core.CheckOldJobs();
  // A walk would mark the first job old again.
  uint8_t& mark = jobs.GetJob(0)->oldMark;
  mark = 0;
  int64_t walks = 0;
  for (auto _ : state) {
    core.CheckOldJobs();
    walks += mark != 0;
    mark = 0;
  }
  state.counters["walks"] = static_cast<double>(walks);
}
BENCHMARK(BM_IdlePassWithNothingPending);

}  // namespace
