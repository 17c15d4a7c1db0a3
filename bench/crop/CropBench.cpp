// The crop of one 1-bit separation of a B1 plate at 2400 dpi (97,323 x
// 74,646): an A4 rectangle (19,843 x 28,063) from a left pixel that is not
// on a byte boundary, written as a new page file, against netpbm's `pamcut`
// of the same rectangle from the same raster as PBM, run side by side.
//
// The plate (a clustered-dot screen whose tint ramps across the page) is
// written once per process.
// Counter: vs_pamcut (our time over the peer's: above 1 is slower).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/plates/OneBitPlate.h"
#include "inputs/Connections.h"
#include "inputs/Crop.h"
#include "inputs/JobManager.h"
#include "pagebuffer/PageBuffer.h"

namespace {

using bench::kB1Width;
using bench::SecondsSince;

constexpr int32_t kLeft = 10003;
constexpr int32_t kTop = 20001;
constexpr int32_t kCropWidth = 19843;
constexpr int32_t kCropHeight = 28063;

const std::string& Folder() {
  return bench::ScratchFolder("BenchCrop");
}

bool WritePlate() {
  return bench::WriteOneBitPlate({.pgb = Folder() + "/plate.pgb", .pbm = Folder() + "/plate.pbm"},
                                 bench::ScreenCell(kB1Width, 40), bench::kScreenCell);
}

void CropPlate(benchmark::State& state) {
  if (!WritePlate()) {
    state.SkipWithError("cannot write the plate");
    return;
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    {
      CRIPConnection rip;
      CCropManager crop;
      crop.SetConnection(&rip);
      SOperationDetails d;
      crop.InitDetails(d);
      d.sourcePath = "BenchCrop:plate.pgb";
      d.temporaryPath = "BenchCrop:crop.tmp";
      d.colorantName = "Black";
      d.cropLeft = kLeft, d.cropTop = kTop, d.cropWidth = kCropWidth, d.cropHeight = kCropHeight;
      const auto start = std::chrono::steady_clock::now();
      const bool ok = crop.AddSeparation(CRIPJobManager(nullptr).NewPageBuffer(), d) &&
                      crop.RunOperation(nullptr);
      ours += SecondsSince(start);
      if (!ok) state.SkipWithError("crop failed");
    }
    // The same widened rectangle as the crop writes.
    const std::string pamcut = "pamcut -left " + std::to_string(kLeft) + " -top " +
                               std::to_string(kTop) + " -width " + std::to_string(kCropWidth + 1) +
                               " -height " + std::to_string(kCropHeight + 1) + " " + Folder() +
                               "/plate.pbm > " + Folder() + "/peer.pbm";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(pamcut.c_str()) != 0) state.SkipWithError("pamcut failed");
    peer += SecondsSince(start);
    std::remove((Folder() + "/peer.pbm").c_str());
    std::remove((Folder() + "/crop.tmp").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kCropWidth / 8) *
                          kCropHeight);
  if (peer > 0) state.counters["vs_pamcut"] = ours / peer;
}

BENCHMARK(CropPlate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
