// The crop of one 1-bit separation of a B1 plate at 2400 dpi (97,323 x
// 74,646): an A4 rectangle (19,843 x 28,063) from a left pixel that is not
// on a byte boundary, written as a new page file, against netpbm's `pamcut`
// of the same rectangle from the same raster as PBM, run side by side.
//
// The plate is written band by band (a clustered-dot screen whose tint ramps
// across the page) as PGB for us and as PBM for the peer, once per process.
// Counter: vs_pamcut (our time over the peer's: above 1 is slower).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inputs/Connections.h"
#include "inputs/Crop.h"
#include "inputs/JobManager.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/files/Volumes.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

constexpr int32_t kWidth = 97323;
constexpr int32_t kHeight = 74646;
constexpr int32_t kBandHeight = 256;
constexpr int32_t kCell = 12;
constexpr int32_t kLeft = 10003;
constexpr int32_t kTop = 20001;
constexpr int32_t kCropWidth = 19843;
constexpr int32_t kCropHeight = 28063;

struct FixtureFolder {
  std::string dir = "/tmp/bench-crop-" + std::to_string(getpid());
  FixtureFolder() {
    std::filesystem::create_directories(dir);
    platform::RegisterVolume("BenchCrop", dir);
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

std::vector<uint32_t> ScreenRows() {
  const int32_t words = (kWidth + 31) / 32;
  std::vector<uint32_t> rows(static_cast<size_t>(words) * kCell, 0);
  for (int32_t y = 0; y < kCell; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t cx = x % kCell - kCell / 2, cy = y - kCell / 2;
      const int64_t tint = int64_t{x} * 40 / kWidth;
      if (cx * cx + cy * cy < tint)
        rows[static_cast<size_t>(y) * words + x / 32] |= 0x80000000u >> (x % 32);
    }
  return rows;
}

// The plate as PGB (high byte first, bands coded as they come) and as PBM.
bool WritePlate() {
  const std::string pgb = Folder() + "/plate.pgb";
  const std::string pbm = Folder() + "/plate.pbm";
  if (std::filesystem::exists(pgb) && std::filesystem::exists(pbm)) return true;
  PgbLayout tiny;
  tiny.width = 32;
  tiny.height = 1;
  tiny.bandHeight = 1;
  tiny.version = 14;  // a header with the colour name that copies rewrite
  tiny.highByteFirst = true;
  tiny.channels.push_back(PgbChannel{});
  tiny.channels.back().raster.assign(4, 0);
  const std::vector<uint8_t> file = BuildPgbFile(tiny, nullptr);
  const std::string all(file.begin(), file.end());
  const size_t end = all.find("pgbimage\n");
  if (end == std::string::npos) return false;
  const std::string header = all.substr(0, end + 9);

  const int32_t words = (kWidth + 31) / 32;
  const int64_t rowBytes = int64_t{words} * 4;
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
  const std::vector<uint32_t> screen = ScreenRows();
  std::vector<uint8_t> band(static_cast<size_t>(rowBytes) * kBandHeight);
  std::vector<uint8_t> pbmRow(static_cast<size_t>((kWidth + 7) / 8));
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t rows = std::min(kBandHeight, kHeight - b * kBandHeight);
    for (int32_t r = 0; r < rows; ++r) {
      const uint32_t* row = &screen[static_cast<size_t>((b * kBandHeight + r) % kCell) * words];
      uint8_t* out = &band[static_cast<size_t>(r) * rowBytes];
      for (int64_t i = 0; i < rowBytes; ++i)
        out[i] = static_cast<uint8_t>(row[i / 4] >> (24 - 8 * (i % 4)));
      std::memcpy(pbmRow.data(), out, pbmRow.size());
      peer.write(reinterpret_cast<const char*>(pbmRow.data()),
                 static_cast<std::streamsize>(pbmRow.size()));
    }
    if (!writer.WriteBand(b, band.data(), rowBytes * 8, rows)) return false;
  }
  return writer.Close() && static_cast<bool>(peer);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
      ours += Seconds(start);
      if (!ok) state.SkipWithError("crop failed");
    }
    // The same widened rectangle as the crop writes.
    const std::string pamcut = "pamcut -left " + std::to_string(kLeft) + " -top " +
                               std::to_string(kTop) + " -width " + std::to_string(kCropWidth + 1) +
                               " -height " + std::to_string(kCropHeight + 1) + " " + Folder() +
                               "/plate.pbm > " + Folder() + "/peer.pbm";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(pamcut.c_str()) != 0) state.SkipWithError("pamcut failed");
    peer += Seconds(start);
    std::remove((Folder() + "/peer.pbm").c_str());
    std::remove((Folder() + "/crop.tmp").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kCropWidth / 8) *
                          kCropHeight);
  if (peer > 0) state.counters["vs_pamcut"] = ours / peer;
}

BENCHMARK(CropPlate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
