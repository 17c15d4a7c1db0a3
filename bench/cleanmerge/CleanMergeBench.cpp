// The clean of one 1-bit separation and the merge of four, on B1 plates at
// 2400 dpi (97,323 x 74,646), against netpbm's `pamarith` on the same
// rasters as PBM, run side by side: `pamarith -or` of the plate with itself
// for the clean (one pass over the same page, read and written), and
// `pamarith -or` of the four plates for the merge.
//
// The plates are written band by band (clustered-dot screens at four phases
// whose tints ramp across the page, with isolated dots sprinkled in) as PGB
// for us and as PBM for the peer, once per process. Both sides stream: the
// clean keeps three rows and one band, the merge one band per plate.
// Counters: vs_pamarith (our time over the peer's: above 1 is slower) and
// peak_rss_mb (the process's peak resident memory after the run).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inputs/CleanMerge.h"
#include "inputs/Connections.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/files/Volumes.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

constexpr int32_t kWidth = 97323;
constexpr int32_t kHeight = 74646;
constexpr int32_t kBandHeight = 256;
constexpr int32_t kCell = 12;
constexpr int32_t kPlates = 4;

struct FixtureFolder {
  std::string dir = "/tmp/bench-cleanmerge-" + std::to_string(getpid());
  FixtureFolder() {
    std::filesystem::create_directories(dir);
    platform::RegisterVolume("BenchCleanMerge", dir);
  }
  ~FixtureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::string& Folder() {
  static const FixtureFolder folder;
  return folder.dir;
}

std::string Plate(int32_t i, const char* extension) {
  return Folder() + "/plate" + std::to_string(i) + extension;
}

// Rows of plate i in byte order, kCell rows repeating; a stray dot every
// 997 pixels on rows 5 and 11 of the cell.
std::vector<uint8_t> ScreenRows(int32_t plate, int64_t rowBytes) {
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * kCell, 0);
  for (int32_t y = 0; y < kCell; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t cx = (x + plate * 3) % kCell - kCell / 2;
      const int32_t cy = (y + plate * 5) % kCell - kCell / 2;
      const int64_t tint = int64_t{x} * 30 / kWidth;
      const bool stray = (y == 5 || y == 11) && x % 997 == plate * 7;
      if (cx * cx + cy * cy < tint || stray)
        rows[static_cast<size_t>(y * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  return rows;
}

// Plate i as PGB (high byte first, version 14 header) and as PBM.
bool WritePlate(int32_t i) {
  const std::string pgb = Plate(i, ".pgb");
  const std::string pbm = Plate(i, ".pbm");
  if (std::filesystem::exists(pgb) && std::filesystem::exists(pbm)) return true;
  PgbLayout tiny;
  tiny.width = 32;
  tiny.height = 1;
  tiny.bandHeight = 1;
  tiny.version = 14;
  tiny.highByteFirst = true;
  tiny.channels.push_back(PgbChannel{});
  tiny.channels.back().raster.assign(4, 0);
  const std::vector<uint8_t> file = BuildPgbFile(tiny, nullptr);
  const std::string all(file.begin(), file.end());
  const size_t end = all.find("pgbimage\n");
  if (end == std::string::npos) return false;
  const std::string header = all.substr(0, end + 9);

  const int64_t rowBytes = int64_t{(kWidth + 31) / 32} * 4;
  const int32_t bands = (kHeight + kBandHeight - 1) / kBandHeight;
  CPGBFileWriter writer;
  const std::string hfs = *platform::PosixToHfs(pgb);
  if (!writer.Open(hfs.c_str(), bands, 14, true, false, 1, 32,
                   static_cast<int32_t>(rowBytes * kBandHeight)))
    return false;
  SHeaderEditList edits;
  const auto put = [&](const char* key, int64_t v) {
    return edits.Add(SHeaderEdit::kInteger, key, std::to_string(v).c_str());
  };
  if (!put("/ImageWidth", kWidth) || !put("/ImageHeight", kHeight) || !put("/MediaWidth", kWidth) ||
      !put("/MediaHeight", kHeight) || !put("/BandHeight", kBandHeight) ||
      !put("/BytesInLine", rowBytes) || !put("/DataWidth", rowBytes) ||
      !put("/BytesInBand", rowBytes * kBandHeight) || !put("/TrimEnd", bands - 1) ||
      !put("/MaxBand", bands) ||
      !writer.WriteHeader(&edits, header.c_str(), 0, nullptr, nullptr, 0, nullptr) ||
      !writer.WriteBandTable(false))
    return false;

  std::ofstream peer(pbm, std::ios::binary);
  peer << "P4\n" << kWidth << " " << kHeight << "\n";
  const std::vector<uint8_t> screen = ScreenRows(i, rowBytes);
  const size_t pbmBytes = static_cast<size_t>((kWidth + 7) / 8);
  std::vector<uint8_t> band(static_cast<size_t>(rowBytes) * kBandHeight);
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t rows = std::min(kBandHeight, kHeight - b * kBandHeight);
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* row = &screen[static_cast<size_t>((b * kBandHeight + r) % kCell * rowBytes)];
      std::memcpy(&band[static_cast<size_t>(r * rowBytes)], row, static_cast<size_t>(rowBytes));
      peer.write(reinterpret_cast<const char*>(row), static_cast<std::streamsize>(pbmBytes));
    }
    if (!writer.WriteBand(b, band.data(), rowBytes * 8, rows)) return false;
  }
  return writer.Close() && static_cast<bool>(peer);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
  seconds += Seconds(start);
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
      ours += Seconds(start);
      if (!ok) state.SkipWithError("clean failed");
    }
    if (!RunPeer("pamarith -or " + Plate(0, ".pbm") + " " + Plate(0, ".pbm") + " > " + Folder() +
                     "/peer.pbm",
                 peer))
      state.SkipWithError("pamarith failed");
    std::remove((Folder() + "/peer.pbm").c_str());
    std::remove((Folder() + "/clean.tmp").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kWidth / 8) * kHeight);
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
      ours += Seconds(start);
      if (!ok) state.SkipWithError("merge failed");
    }
    std::string command = "pamarith -or";
    for (int32_t i = 0; i < kPlates; ++i) command += " " + Plate(i, ".pbm");
    if (!RunPeer(command + " > " + Folder() + "/peer.pbm", peer))
      state.SkipWithError("pamarith failed");
    std::remove((Folder() + "/peer.pbm").c_str());
    std::remove((Folder() + "/merge.tmp").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlates * (kWidth / 8) *
                          kHeight);
  if (peer > 0) state.counters["vs_pamarith"] = ours / peer;
  state.counters["peak_rss_mb"] = PeakRssMb();
}

BENCHMARK(CleanPlate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MergeFourPlates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
