// Production of every reduced copy of one 1-bit separation at 2400 dpi, of an
// A4 page (19,843 x 28,063) and of a B1 plate (97,323 x 74,646), plain and
// through the 5 x 5 dot-gain patterns, and of the composite of 4 and 8 such
// separations stored in one-row bands (a band call per row), against
// `vips shrink` of the same page by 8 (the first copy written; every pixel
// read once), once per separation, run side by side; and every copy of the
// Viewer's default linear zoom steps beside `vips shrink` by 2, 3, 5 and 7.
//
// The pages are written band by band (a clustered-dot screen whose tint
// ramps across the page), as PGB for us and as PBM for the peer, so that
// neither the fixture nor the production holds a whole page. Counters:
// vs_vips (our time over the peer's: above 1 is slower) and peak_rss_MiB,
// the peak resident size during production, which must not grow with the
// page.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/roam/BenchPages.h"
#include "foundation/FileUtils.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/files/Volumes.h"
#include "raster/RasterResampler.h"
#include "roam/DownSampleKinds.h"
#include "roam/WorkSpaceManager.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

using namespace benchroam;

// Processor seconds of the calling thread (production runs on it alone).
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// With linear zoom steps (the Viewer's default) the copies by 2, 3, 5 and 7
// are all made from the page, and the peer shrinks by each of them.
void Produce(benchmark::State& state, const Page& page, bool dotGain, bool linear = false) {
  if (!WritePage(page)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  double ours = 0, oursCpu = 0, peer = 0, peak = 0;
  for (auto _ : state) {
    CWorkSpaceManager workSpace;
    workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 30);
    {
      CRIPDownSampleManager m(&workSpace);
      if (dotGain) {
        DotGainSet set;
        set.GetEntry(0).SetEnabled(true);
        set.GetEntry(0).laserDot = 2.2f;  // wider than 3 pixels: 5 x 5 patterns
        m.SetDotGain(true, set);
      }
      FileSourceRequest r;
      r.folder = "BenchRoam:Jobs:";
      r.fileName = std::string(page.name) + ".pgb";
      r.option = DownSampleLevelOption::kAll;
      r.linearZoomSteps = linear;
      r.connectionId = 1;
      r.jobId = 1;
      r.workSpaceFolder = "BenchRoam:WS:";
      ResetPeakRss();
      const auto start = std::chrono::steady_clock::now();
      const double startCpu = ThreadSeconds();
      bool ok = m.StartForFile(r);
      while (ok && (m.GetState() == DownSampleState::kStarted ||
                    m.GetState() == DownSampleState::kProducing ||
                    m.GetState() == DownSampleState::kProducingFinalClosed))
        ok = m.ProcessSlice(true);
      ok = ok && m.FinishProduction();
      ours += SecondsSince(start);
      oursCpu += ThreadSeconds() - startCpu;
      peak = std::max(peak, PeakRssMiB());
      if (!ok) state.SkipWithError("production failed");
    }
    workSpace.DeleteAll();
    const auto start = std::chrono::steady_clock::now();
    for (const char* k :
         linear ? std::vector<const char*>{"2", "3", "5", "7"} : std::vector<const char*>{"8"}) {
      const std::string vips = "vips shrink " + Folder() + "/" + page.name + ".pbm " + Folder() +
                               "/peer.v " + k + " " + k + " >/dev/null 2>&1";
      if (std::system(vips.c_str()) != 0) state.SkipWithError("vips shrink failed");
    }
    peer += SecondsSince(start);
    std::remove((Folder() + "/peer.v").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (page.width / 8) *
                          page.height);
  state.counters["cpu_s"] = oursCpu / static_cast<double>(state.iterations());
  if (peer > 0) state.counters["vs_vips"] = ours / peer;
  state.counters["peak_rss_MiB"] = peak;
}

// The composite of `count` separations (the same page file opened once per
// separation), drawn band by band in the Better mode and reduced into every
// copy; the peer shrinks the page once per separation.
void Composite(benchmark::State& state, const Page& page, int32_t count) {
  if (!WritePage(page)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  const std::string hfs = std::string("BenchRoam:Jobs:") + page.name + ".pgb";
  std::vector<std::unique_ptr<CRIPPageBuffer>> separations;
  std::vector<CPageBuffer*> pointers;
  for (int32_t i = 0; i < count; ++i) {
    auto p = std::make_unique<CRIPPageBuffer>();
    if (!p->Open(OpenRequest{.path = hfs.c_str()})) {
      state.SkipWithError("cannot open the page");
      return;
    }
    p->ShowSeparation(0);
    pointers.push_back(p.get());
    separations.push_back(std::move(p));
  }
  double ours = 0, peer = 0, peak = 0;
  for (auto _ : state) {
    CWorkSpaceManager workSpace;
    workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 30);
    {
      CRIPDownSampleManager m(&workSpace);
      m.SetPageSelection(1, 0);
      CompositeSourceRequest r;
      r.separations = pointers;
      r.mode = CompositeMode::kBetter;
      r.option = DownSampleLevelOption::kAll;
      r.connectionId = 1;
      r.jobId = 1;
      r.workSpaceFolder = "BenchRoam:WS:";
      ResetPeakRss();
      const auto start = std::chrono::steady_clock::now();
      bool ok = m.StartForComposite(r);
      while (ok && (m.GetState() == DownSampleState::kStarted ||
                    m.GetState() == DownSampleState::kProducing ||
                    m.GetState() == DownSampleState::kProducingFinalClosed))
        ok = m.ProcessSlice(true);
      ok = ok && m.FinishProduction();
      ours += SecondsSince(start);
      peak = std::max(peak, PeakRssMiB());
      if (!ok) state.SkipWithError("production failed");
    }
    workSpace.DeleteAll();
    const std::string vips = "vips shrink " + Folder() + "/" + page.name + ".pbm " + Folder() +
                             "/peer.v 8 8 >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i)
      if (std::system(vips.c_str()) != 0) state.SkipWithError("vips shrink failed");
    peer += SecondsSince(start);
    std::remove((Folder() + "/peer.v").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * (page.width / 8) *
                          page.height);
  if (peer > 0) state.counters["vs_vips"] = ours / peer;
  state.counters["peak_rss_MiB"] = peak;
}

void BM_CompositeA4Rows4(benchmark::State& s) {
  Composite(s, kA4Rows, 4);
}
void BM_CompositeA4Rows8(benchmark::State& s) {
  Composite(s, kA4Rows, 8);
}
void BM_CompositeB1Rows4(benchmark::State& s) {
  Composite(s, kB1Rows, 4);
}
void BM_CompositeB1Rows8(benchmark::State& s) {
  Composite(s, kB1Rows, 8);
}

void BM_EveryCopyA4(benchmark::State& s) {
  Produce(s, kA4, false);
}
void BM_EveryCopyA4DotGain5x5(benchmark::State& s) {
  Produce(s, kA4, true);
}
// direct 0 reduces every block through the resampler's accumulators, as
// before whole blocks went straight to their output rows: the two routes
// side by side in one build (the copies are the same bytes).
void BM_EveryCopyA4Linear(benchmark::State& s) {
  AllowDirectBlocks(s.range(0) != 0);
  Produce(s, kA4, false, true);
  AllowDirectBlocks(true);
}
void BM_EveryCopyB1Linear(benchmark::State& s) {
  AllowDirectBlocks(s.range(0) != 0);
  Produce(s, kB1, false, true);
  AllowDirectBlocks(true);
}
void BM_EveryCopyB1(benchmark::State& s) {
  Produce(s, kB1, false);
}
void BM_EveryCopyB1DotGain5x5(benchmark::State& s) {
  Produce(s, kB1, true);
}

}  // namespace

BENCHMARK(BM_EveryCopyA4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EveryCopyA4DotGain5x5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EveryCopyB1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EveryCopyA4Linear)
    ->ArgName("direct")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_EveryCopyB1Linear)
    ->ArgName("direct")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_EveryCopyB1DotGain5x5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeA4Rows4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeA4Rows8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeB1Rows4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeB1Rows8)->Unit(benchmark::kMillisecond)->Iterations(1);
