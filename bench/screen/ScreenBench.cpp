// The halftone screen analysis of a page of four Ghostscript separations at
// 2400 dpi (150, 141.42, 329.67 and 120 lpi): the time to "finished" for
// squares of 256, 512 and 1024 pixels at 100 %, and the cost of one block of
// each size (one separation: filling, windowing, the transform and the peak
// search) against a bare FFTW transform of the same size (plan kept, buffer
// filled, executed), run side by side. Counters: vs_fftw (our time over the
// bare transform's), positions (block sizes analysed), calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "roam/RoamJobList.h"
#include "roam/RoamManager.h"
#include "roam/ScreenAnalysis.h"

namespace {

constexpr int32_t kSide = 1100;
const char* const kInks[] = {"Cyan", "Magenta", "Yellow", "Black"};

// The page of four separations, written once.
struct Page {
  Page() : volume("BenchScreen") {
    std::ofstream(volume.Posix("page.ps"))
        << "/dot {dup mul exch dup mul add 1 exch sub} def\n"
           "150 0 /dot load 141.42 45 /dot load 329.67 15.945 /dot load 120 0 /dot load "
           "setcolorscreen\n0.4 0.4 0.4 0.4 setcmykcolor 0 0 1000 1000 rectfill showpage\n";
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep1 -r2400 -g" +
                                std::to_string(kSide) + "x" + std::to_string(kSide) +
                                " -sOutputFile=" + volume.Posix("sep.tif") + " " +
                                volume.Posix("page.ps") + " 2>/dev/null";
    made = std::system(command.c_str()) == 0;
  }
  platform::ScratchVolume volume;
  bool made = false;
};

const Page& ThePage() {
  static const Page page;
  return page;
}

// The job list outlives the roam manager, which clears its marks in it.
struct PageJobs {
  CRoamJobs pageJobs;
};

// A roam manager showing the page, with the block analysis open to the
// benchmark.
class ScreenRoam : private PageJobs, public CTIFFRoamManager {
 public:
  ScreenRoam() {
    SJobEntry& job = pageJobs.AddJob();
    job.open = 1;
    job.status = kJobInInputFolder;
    job.jobNumber = 12;
    SPageEntry page;
    page.shown = 1;
    page.pageNumber = 1;
    page.width = page.height = kSide;
    page.horizontalResolution = page.verticalResolution = 2400;
    for (int32_t i = 0; i < 4; ++i) {
      SSeparationEntry s;
      std::snprintf(s.path, sizeof s.path, "sep(%s).tif", kInks[i]);
      std::snprintf(s.colorantName, sizeof s.colorantName, "%s", kInks[i]);
      s.selected = 1;
      page.InsertSeparation(i, s);
    }
    job.InsertPage(0, page);
    RoamConfiguration c;
    c.jobs = &pageJobs;
    c.inputFolder = ThePage().volume.Hfs();
    c.viewWidth = 800;
    c.viewHeight = 600;
    shown = Configure(c) && SyncWithJobList();
  }
  // One block of side n of the first separation at the top left.
  bool Block(int32_t n, double* buffer) {
    MeasureArea area;
    if (PrepareMeasureArea(0, 0, n - 1, n - 1, true, area) != AreaPreparation::kReady) return false;
    if (!screen_) screen_ = std::make_unique<CScreenAnalysis>();
    SScreenResult slots[kMaxReadings] = {};
    slots[0].name = "Cyan";
    slots[0].active = true;
    std::vector<int32_t> planes(kMaxReadings, -1);
    planes[0] = 0;
    return AnalyseScreenBlock(0, 0, n - 1, n - 1, slots, area, planes, buffer);
  }
  bool shown = false;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void TimeToFinished(benchmark::State& state) {
  if (!ThePage().made) return state.SkipWithError("Ghostscript missing");
  CScriptedMessageBoxes boxes;
  const int32_t side = static_cast<int32_t>(state.range(0));
  int64_t calls = 0, positions = 0;
  for (auto _ : state) {
    ScreenRoam roam;
    if (!roam.shown) return state.SkipWithError("the page cannot be shown");
    ScreenReadings out;
    ScreenStatus status = ScreenStatus::kNotFinished;
    while (status == ScreenStatus::kNotFinished) {
      if (!roam.AnalyseScreenArea(0, 0, side - 1, side - 1, out, status))
        return state.SkipWithError("analysis failed");
      ++calls;
    }
    positions = roam.GetScreenPositionsDone();
  }
  state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["positions"] = static_cast<double>(positions);
}
BENCHMARK(TimeToFinished)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BlockAgainstBareTransform(benchmark::State& state) {
  if (!ThePage().made) return state.SkipWithError("Ghostscript missing");
  CScriptedMessageBoxes boxes;
  const int32_t n = static_cast<int32_t>(state.range(0));
  ScreenRoam roam;
  if (!roam.shown) return state.SkipWithError("the page cannot be shown");
  const size_t doubles = static_cast<size_t>(n) * (2 * (n / 2) + 2);
  double* buffer = fftw_alloc_real(doubles);
  double* bare = fftw_alloc_real(doubles);
  fftw_plan plan =
      fftw_plan_dft_r2c_2d(n, n, bare, reinterpret_cast<fftw_complex*>(bare), FFTW_ESTIMATE);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!roam.Block(n, buffer)) {
      state.SkipWithError("block failed");
      break;
    }
    ours += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < doubles; ++i) bare[i] = static_cast<double>(i % 7);
    fftw_execute_dft_r2c(plan, bare, reinterpret_cast<fftw_complex*>(bare));
    benchmark::DoNotOptimize(bare[1]);
    peer += Seconds(start);
  }
  state.counters["vs_fftw"] = peer > 0 ? ours / peer : 0;
  fftw_destroy_plan(plan);
  fftw_free(bare);
  fftw_free(buffer);
}
BENCHMARK(BlockAgainstBareTransform)
    ->Arg(64)
    ->Arg(256)
    ->Arg(500)
    ->Arg(501)
    ->Arg(512)
    ->Arg(1000)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

}  // namespace
