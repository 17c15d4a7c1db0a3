// The clean of one 1-bit separation and the merge of four, on B1 plates at
// 2400 dpi (97,323 x 74,646), against netpbm's `pamarith` on the same
// rasters as PBM, run side by side: `pamarith -or` of the plate with itself
// for the clean (one pass over the same page, read and written), and
// `pamarith -or` of the four plates for the merge.
//
// The plates are clustered-dot screens at four phases whose tints ramp across
// the page, with isolated dots sprinkled in, written once per process. Both sides stream: the
// clean keeps three rows and one band, the merge one band per plate.
// Counters: vs_pamarith (our time over the peer's: above 1 is slower) and
// peak_rss_mb (the process's peak resident memory after the run).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/plates/OneBitPlate.h"
#include "inputs/CleanMerge.h"
#include "inputs/Connections.h"

namespace {

using bench::kB1Height;
using bench::kB1Width;
using bench::SecondsSince;

constexpr int32_t kCell = 12;
constexpr int32_t kPlates = 4;

const std::string& Folder() {
  return bench::ScratchFolder("BenchCleanMerge");
}

std::string Plate(int32_t i, const char* extension) {
  return Folder() + "/plate" + std::to_string(i) + extension;
}

// Rows of plate i in byte order, kCell rows repeating; a stray dot every
// 997 pixels on rows 5 and 11 of the cell.
std::vector<uint8_t> ScreenRows(int32_t plate) {
  const int64_t rowBytes = bench::OneBitRowBytes(kB1Width);
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * kCell, 0);
  for (int32_t y = 0; y < kCell; ++y)
    for (int32_t x = 0; x < kB1Width; ++x) {
      const int32_t cx = (x + plate * 3) % kCell - kCell / 2;
      const int32_t cy = (y + plate * 5) % kCell - kCell / 2;
      const int64_t tint = int64_t{x} * 30 / kB1Width;
      const bool stray = (y == 5 || y == 11) && x % 997 == plate * 7;
      if (cx * cx + cy * cy < tint || stray)
        rows[static_cast<size_t>(y * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  return rows;
}

bool WritePlate(int32_t i) {
  return bench::WriteOneBitPlate({.pgb = Plate(i, ".pgb"), .pbm = Plate(i, ".pbm")}, ScreenRows(i),
                                 kCell);
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times the peer command; false when it failed.
bool RunPeer(const std::string& command, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = std::system(command.c_str()) == 0;
  seconds += SecondsSince(start);
  return ok;
}

void CleanPlate(benchmark::State& state) {
  if (!WritePlate(0)) {
    state.SkipWithError("cannot write the plate");
    return;
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    {
      CRIPConnection rip;
      CRIPCleanManager clean(nullptr);
      clean.SetOutput(&rip, "BenchCleanMerge:clean.tmp", "Black");
      const auto start = std::chrono::steady_clock::now();
      const bool ok = clean.AddSeparation("BenchCleanMerge:plate0.pgb") &&
                      clean.CleanSeparations(1, 1, nullptr);
      ours += SecondsSince(start);
      if (!ok) state.SkipWithError("clean failed");
    }
    if (!RunPeer("pamarith -or " + Plate(0, ".pbm") + " " + Plate(0, ".pbm") + " > " + Folder() +
                     "/peer.pbm",
                 peer))
      state.SkipWithError("pamarith failed");
    std::remove((Folder() + "/peer.pbm").c_str());
    std::remove((Folder() + "/clean.tmp").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kB1Width / 8) * kB1Height);
  if (peer > 0) state.counters["vs_pamarith"] = ours / peer;
  state.counters["peak_rss_mb"] = PeakRssMb();
}

void MergeFourPlates(benchmark::State& state) {
  for (int32_t i = 0; i < kPlates; ++i)
    if (!WritePlate(i)) {
      state.SkipWithError("cannot write the plates");
      return;
    }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    {
      CRIPConnection rip;
      CRIPMergeManager merge(nullptr);
      merge.SetOutput(&rip, "BenchCleanMerge:merge.tmp", "Black");
      const auto start = std::chrono::steady_clock::now();
      bool ok = true;
      for (int32_t i = 0; ok && i < kPlates; ++i)
        ok = merge.AddSeparation("BenchCleanMerge:plate" + std::to_string(i) + ".pgb");
      ok = ok && merge.MergeSeparations(1, nullptr);
      ours += SecondsSince(start);
      if (!ok) state.SkipWithError("merge failed");
    }
    std::string command = "pamarith -or";
    for (int32_t i = 0; i < kPlates; ++i) command += " " + Plate(i, ".pbm");
    if (!RunPeer(command + " > " + Folder() + "/peer.pbm", peer))
      state.SkipWithError("pamarith failed");
    std::remove((Folder() + "/peer.pbm").c_str());
    std::remove((Folder() + "/merge.tmp").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlates * (kB1Width / 8) *
                          kB1Height);
  if (peer > 0) state.counters["vs_pamarith"] = ours / peer;
  state.counters["peak_rss_mb"] = PeakRssMb();
}

BENCHMARK(CleanPlate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MergeFourPlates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
