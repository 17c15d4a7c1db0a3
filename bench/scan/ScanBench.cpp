// The folder scanner against `find -printf '%T@ %s %p\n'` over the same hot
// folder of 5,000 page files, run side by side: a first scan (every file is
// new and gets the ready test, an exclusive open) and a rescan of the
// unchanged folder (nothing is opened). The counters give our time over
// find's for each.
//
// The file-name matcher's worst case: a 255-character name against patterns
// that backtrack without end, each stopped by the step budget; the counters
// give the steps taken and the time per step.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "inputs/Connections.h"
#include "inputs/FileTemplate.h"
#include "inputs/ScanManagers.h"
#include "platform/files/ScratchVolume.h"

namespace {

constexpr int kFiles = 5000;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct HotFolder {
  platform::ScratchVolume vol{"ScanBenchVol"};
  CTIFFConnection input;
  HotFolder() {
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(vol.Posix("job_" + std::to_string(i) + "_p1(Cyan).tif")) << "II*";
    input.SetFolder(vol.Hfs().c_str());
  }
  double Find() const {
    const std::string command = "find '" + vol.Dir() + "' -printf '%T@ %s %p\\n' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return Seconds(std::chrono::steady_clock::now() - start);
  }
};

void BM_ScanAgainstFind(benchmark::State& state) {
  HotFolder hot;
  const std::string folder = hot.vol.Hfs();
  double full = 0, rescan = 0, find = 0;
  for (auto _ : state) {
    CTIFFScanManager scanner;
    scanner.SetContext(nullptr, nullptr, nullptr, &hot.input);
    auto start = std::chrono::steady_clock::now();
    scanner.ScanFolder(folder.c_str(), true);
    full += Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    scanner.ScanFolder(folder.c_str(), true);
    rescan += Seconds(std::chrono::steady_clock::now() - start);
    find += hot.Find();
    if (scanner.GetEntryCount() != kFiles) state.SkipWithError("files missing from the scan");
  }
  state.counters["full_over_find"] = full / find;
  state.counters["rescan_over_find"] = rescan / find;
  state.counters["full_ms"] = 1000 * full / static_cast<double>(state.iterations());
  state.counters["rescan_ms"] = 1000 * rescan / static_cast<double>(state.iterations());
  state.counters["find_ms"] = 1000 * find / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScanAgainstFind)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TemplateWorstCase(benchmark::State& state) {
  static const char* const patterns[] = {"*a*a*a*a*b", "%j%j%j%j%j%jb",
                                         "[a][a][a][a][a][a][a][a]*b"};
  const char* pattern = patterns[state.range(0)];
  const std::string name = std::string(254, 'a') + "c";
  STemplateMatchStats stats;
  for (auto _ : state) {
    STemplateFields fields;
    benchmark::DoNotOptimize(MatchFileTemplate(fields, name.c_str(), pattern, &stats));
  }
  state.counters["steps"] = static_cast<double>(stats.steps);
  state.counters["ns_per_step"] =
      benchmark::Counter(static_cast<double>(stats.steps) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(pattern);
}
BENCHMARK(BM_TemplateWorstCase)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
