// The overview pane: IdleStep per call over a whole run of the engine's
// background copies of a 16000 x 12000 page at 2400 dpi (one 1-bit
// separation), beside the engine's own steps (DownSampleIdle alone) over
// the same run, and IdleStep per call once the run has ended; and
// ScaleBitmap of a 2500 x 3500 overview to a 200 x 280 thumbnail beside a
// plain nearest-neighbour loop over the same pixels.
//
// Counters: us_per_call (ours), engine_us_per_call and vs_engine (our run
// over the engine's alone; above 1 is the pane's cost), calls; for the
// scaling, vs_loop (our time over the loop's).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/kit/OffscreenMain.h"
#include "bench/roam/BenchJobs.h"
#include "bench/roam/BenchPages.h"
#include "roam/RoamManager.h"
#include "roam/WorkSpaceManager.h"
#include "views/qt/NavgView.h"

using namespace benchroam;

namespace {

inline constexpr Page kOverviewPage{16000, 12000, "Overview"};

// A visible overview pane that keeps its notifications to itself.
class QuietOverview : public CNavgView {
 public:
  QuietOverview() : CNavgView(nullptr, 1, true) {
    resize(200, 200);
    show();
  }
  void NotifyStatusLamp() override {}
  void NotifyPagesChanged() override {}
  void RequestZoomLevel(int32_t) override {}
  void BeginProgress() override {}
  void SetProgress(int32_t, int32_t) override {}
  void EndProgress() override {}
};

// One run of the background copies, stepped by the pane (overview) or by
// the engine alone; answers the seconds and the calls.
bool Run(bool overview, double& seconds, int64_t& calls, double* idleSeconds = nullptr,
         int64_t* idleCalls = nullptr) {
  CWorkSpaceManager workSpace;
  workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 40);
  bool ok = true;
  {
    CRoamJobs jobs;
    AddPage(jobs, kOverviewPage, {{"Overview.pgb", "Black"}});
    CRIPRoamManager roam(&workSpace);
    ok = roam.Configure(Configuration(jobs)) && roam.SyncWithJobList() &&
         !roam.AreReducedCopiesReady();
    QuietOverview pane;
    if (overview && ok) {
      const ViewSize page = roam.GetPageSize({.magnify = true, .aspect = true});
      pane.SetGeometry({1024, 768, page.width, page.height},
                       {0, 0, 1024, 768, page.width - 1024, page.height - 768});
      pane.Attach(&roam, nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    int32_t level = -2;
    while (ok && (roam.IsDownSampling() || (overview && !pane.IsThumbnailReady()))) {
      if (overview)
        pane.IdleStep(true);
      else
        ok = roam.DownSampleIdle(level, true, false) != BackgroundState::kFailed;
      ++calls;
      if (calls > 10'000'000) ok = false;
    }
    seconds += SecondsSince(start);
    if (overview && idleSeconds && idleCalls) {
      const auto idle = std::chrono::steady_clock::now();
      for (int i = 0; i < 10000; ++i) pane.IdleStep(true);
      *idleSeconds += SecondsSince(idle);
      *idleCalls += 10000;
    }
    if (overview) pane.Detach();
  }
  workSpace.DeleteAll();
  return ok;
}

void BM_IdleStep(benchmark::State& state) {
  if (!WritePage(kOverviewPage)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  double ours = 0, engine = 0, idle = 0;
  int64_t ourCalls = 0, engineCalls = 0, idleCalls = 0;
  for (auto _ : state) {
    if (!Run(true, ours, ourCalls, &idle, &idleCalls) || !Run(false, engine, engineCalls))
      state.SkipWithError("the run failed");
  }
  if (ourCalls) state.counters["us_per_call"] = ours * 1e6 / static_cast<double>(ourCalls);
  if (engineCalls)
    state.counters["engine_us_per_call"] = engine * 1e6 / static_cast<double>(engineCalls);
  if (engine > 0) state.counters["vs_engine"] = ours / engine;
  if (idleCalls) state.counters["idle_us_per_call"] = idle * 1e6 / static_cast<double>(idleCalls);
  state.counters["calls"] = static_cast<double>(ourCalls);
}
BENCHMARK(BM_IdleStep)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void Fill(CBitmap& bitmap) {
  uint32_t v = 12345;
  for (int64_t i = 0; i < bitmap.PlaneBytes(); ++i) {
    v = v * 1103515245u + 12345u;
    bitmap.Pixels()[i] = (v >> 8) & 0x00FFFFFFu;
  }
}

void PlainLoop(const CBitmap& s, CBitmap& d) {
  for (int32_t y = 0; y < d.Height(); ++y) {
    const uint32_t* row = s.Pixels() + int64_t{y} * s.Height() / d.Height() * s.Width();
    uint32_t* out = d.Pixels() + int64_t{y} * d.Width();
    for (int32_t x = 0; x < d.Width(); ++x) out[x] = row[int64_t{x} * s.Width() / d.Width()];
  }
}

void BM_ScaleBitmap(benchmark::State& state) {
  CBitmap source(CBitmap::kPacked), ours(CBitmap::kPacked), peer(CBitmap::kPacked);
  if (!source.Allocate(2500, 3500, 4) || !ours.Allocate(200, 280, 4) ||
      !peer.Allocate(200, 280, 4)) {
    state.SkipWithError("no memory");
    return;
  }
  Fill(source);
  QuietOverview pane;
  double oursSeconds = 0, peerSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pane.ScaleBitmap(source, ours, {});
    oursSeconds += SecondsSince(start);
    start = std::chrono::steady_clock::now();
    PlainLoop(source, peer);
    peerSeconds += SecondsSince(start);
    benchmark::DoNotOptimize(ours.Pixels());
    benchmark::DoNotOptimize(peer.Pixels());
  }
  if (peerSeconds > 0) state.counters["vs_loop"] = oursSeconds / peerSeconds;
  state.counters["ours_ms"] =
      oursSeconds * 1e3 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ScaleBitmap)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunOffscreenBenchmarks(argc, argv);
}
