// Production of every reduced copy of one 1-bit separation at 2400 dpi, of an
// A4 page (19,843 x 28,063) and of a B1 plate (97,323 x 74,646), plain and
// through the 5 x 5 dot-gain patterns, and of the composite of 4 and 8 such
// separations stored in one-row bands (a band call per row), against
// `vips shrink` of the same page by 8 (the first copy written; every pixel
// read once), once per separation, run side by side.
//
// The pages are written band by band (a clustered-dot screen whose tint
// ramps across the page), as PGB for us and as PBM for the peer, so that
// neither the fixture nor the production holds a whole page. Counters:
// vs_vips (our time over the peer's: above 1 is slower) and peak_rss_MiB,
// the peak resident size during production, which must not grow with the
// page.
#include <benchmark/benchmark.h>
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

#include "foundation/FileUtils.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/files/Volumes.h"
#include "roam/DownSampleKinds.h"
#include "roam/WorkSpaceManager.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

constexpr int32_t kBandHeight = 256;
constexpr int32_t kCell = 12;

struct Page {
  int32_t width, height;
  const char* name;
  int32_t bandHeight = kBandHeight;
};
constexpr Page kA4{19843, 28063, "A4"};
constexpr Page kB1{97323, 74646, "B1"};
// Separations of one-row bands, as some RIPs write them: a composite band
// call per row.
constexpr Page kA4Rows{19843, 28063, "A4rows", 1};
constexpr Page kB1Rows{97323, 74646, "B1rows", 1};

// The fixtures' folder, removed with the process.
struct FixtureFolder {
  std::string dir = "/tmp/bench-roam-" + std::to_string(getpid());
  FixtureFolder() {
    std::filesystem::create_directories(dir + "/Jobs");
    std::filesystem::create_directories(dir + "/WS");
    platform::RegisterVolume("BenchRoam", dir);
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

// The cell rows of the screen: kCell rows of 32-bit words, the leftmost
// pixel in the most significant bit, the tint growing from left to right.
std::vector<uint32_t> ScreenRows(int32_t width) {
  const int32_t words = (width + 31) / 32;
  std::vector<uint32_t> rows(static_cast<size_t>(words) * kCell, 0);
  for (int32_t y = 0; y < kCell; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cx = x % kCell - kCell / 2, cy = y - kCell / 2;
      const int64_t tint = int64_t{x} * 40 / width;
      if (cx * cx + cy * cy < tint)
        rows[static_cast<size_t>(y) * words + x / 32] |= 0x80000000u >> (x % 32);
    }
  return rows;
}

// Writes the page as PGB (our writer, bands coded as they come) and as PBM.
bool WritePage(const Page& page) {
  const std::string pgb = Folder() + "/Jobs/" + page.name + ".pgb";
  const std::string pbm = Folder() + "/" + page.name + ".pbm";
  if (std::filesystem::exists(pgb) && std::filesystem::exists(pbm)) return true;
  PgbLayout tiny;
  tiny.width = 32;
  tiny.height = 1;
  tiny.bandHeight = 1;
  PgbChannel channel;
  channel.raster.assign(4, 0);
  tiny.channels.push_back(channel);
  const std::vector<uint8_t> file = BuildPgbFile(tiny, nullptr);
  const std::string all(file.begin(), file.end());
  const size_t end = all.find("pgbimage\n");
  if (end == std::string::npos) return false;
  const std::string header = all.substr(0, end + 9);

  const int32_t words = (page.width + 31) / 32;
  const int64_t rowBytes = int64_t{words} * 4;
  const int32_t bandHeight = page.bandHeight;
  const int32_t bands = (page.height + bandHeight - 1) / bandHeight;
  CPGBFileWriter writer;
  std::string hfs = *platform::PosixToHfs(pgb);
  if (!writer.Open(hfs.c_str(), bands, 19, false, false, 1, 32,
                   static_cast<int32_t>(rowBytes * bandHeight)))
    return false;
  SHeaderEditList edits;
  const auto put = [&](const char* key, int64_t v) {
    return edits.Add(SHeaderEdit::kInteger, key, std::to_string(v).c_str());
  };
  if (!put("/ImageWidth", page.width) || !put("/ImageHeight", page.height) ||
      !put("/MediaWidth", page.width) || !put("/MediaHeight", page.height) ||
      !put("/BandHeight", bandHeight) || !put("/BytesInLine", rowBytes) ||
      !put("/DataWidth", rowBytes) || !put("/BytesInBand", rowBytes * bandHeight) ||
      !put("/TrimEnd", bands - 1) || !put("/MaxBand", bands) ||
      !writer.WriteHeader(&edits, header.c_str(), 0, nullptr, nullptr, 0, nullptr) ||
      !writer.WriteBandTable(false))
    return false;

  std::ofstream peer(pbm, std::ios::binary);
  peer << "P4\n" << page.width << " " << page.height << "\n";
  const std::vector<uint32_t> screen = ScreenRows(page.width);
  std::vector<uint32_t> band(static_cast<size_t>(words) * bandHeight);
  std::vector<uint8_t> pbmRow(static_cast<size_t>((page.width + 7) / 8));
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t rows = std::min(bandHeight, page.height - b * bandHeight);
    for (int32_t r = 0; r < rows; ++r) {
      const uint32_t* row = &screen[static_cast<size_t>((b * bandHeight + r) % kCell) * words];
      std::memcpy(&band[static_cast<size_t>(r) * words], row, static_cast<size_t>(rowBytes));
      for (size_t i = 0; i < pbmRow.size(); ++i)
        pbmRow[i] = static_cast<uint8_t>(row[i / 4] >> (24 - 8 * (i % 4)));
      peer.write(reinterpret_cast<const char*>(pbmRow.data()),
                 static_cast<std::streamsize>(pbmRow.size()));
    }
    if (!writer.WriteBand(b, reinterpret_cast<const uint8_t*>(band.data()), rowBytes * 8, rows))
      return false;
  }
  return writer.Close() && static_cast<bool>(peer);
}

// The peak resident size since the last reset: Linux keeps it in VmHWM and
// resets it when 5 is written to clear_refs.
void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Produce(benchmark::State& state, const Page& page, bool dotGain) {
  if (!WritePage(page)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  double ours = 0, peer = 0, peak = 0;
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
      r.connectionId = 1;
      r.jobId = 1;
      r.workSpaceFolder = "BenchRoam:WS:";
      ResetPeakRss();
      const auto start = std::chrono::steady_clock::now();
      bool ok = m.StartForFile(r);
      while (ok && (m.GetState() == DownSampleState::kStarted ||
                    m.GetState() == DownSampleState::kProducing ||
                    m.GetState() == DownSampleState::kProducingFinalClosed))
        ok = m.ProcessSlice(true);
      ok = ok && m.FinishProduction();
      ours += Seconds(start);
      peak = std::max(peak, PeakRssMiB());
      if (!ok) state.SkipWithError("production failed");
    }
    workSpace.DeleteAll();
    const std::string vips = "vips shrink " + Folder() + "/" + page.name + ".pbm " + Folder() +
                             "/peer.v 8 8 >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(vips.c_str()) != 0) state.SkipWithError("vips shrink failed");
    peer += Seconds(start);
    std::remove((Folder() + "/peer.v").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (page.width / 8) *
                          page.height);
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
      ours += Seconds(start);
      peak = std::max(peak, PeakRssMiB());
      if (!ok) state.SkipWithError("production failed");
    }
    workSpace.DeleteAll();
    const std::string vips = "vips shrink " + Folder() + "/" + page.name + ".pbm " + Folder() +
                             "/peer.v 8 8 >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i)
      if (std::system(vips.c_str()) != 0) state.SkipWithError("vips shrink failed");
    peer += Seconds(start);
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
BENCHMARK(BM_EveryCopyB1DotGain5x5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeA4Rows4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeA4Rows8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeB1Rows4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompositeB1Rows8)->Unit(benchmark::kMillisecond)->Iterations(1);
