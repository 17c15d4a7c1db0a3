// The open page's copies made in background steps (DownSampleIdle until every
// level is ready) for 4 and 8 separations of a B1 plate at 2400 dpi
// (97,323 x 74,646), beside `vips shrink` by 8 of the same separations run
// one after the other; how far a step runs past its tick, plain and through
// the 5 x 5 dot-gain patterns; a thumbnail rendered from the factor-8
// copies of a 4000 x 3000 page beside `vips thumbnail` of the page; and the
// page opened as the Viewer opens it (ViewerOpen, below).
//
// Counters: vs_vips (our time over the peer's; above 1 is slower),
// peak_rss_MiB (ours, VmHWM during the work) and vips_peak_rss_MiB (the
// largest peer run), step_ticks_mean and step_ticks_max (length of a
// producing step in ticks of 1/60 s; a slice stops once the tick moved, so
// anything above 1 is overshoot).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/roam/BenchJobs.h"
#include "bench/roam/BenchPages.h"
#include "foundation/DataBase.h"
#include "platform/thread/WorkerPool.h"
#include "raster/RasterResampler.h"
#include "roam/DownSampleKinds.h"
#include "roam/DownSampleManager.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "roam/Thumbnails.h"
#include "roam/WorkSpaceManager.h"
#include "tools/pgb-make/PgbWriter.h"

using namespace benchroam;

namespace {

inline constexpr Page kThumbPage{4000, 3000, "Thumb"};

// Runs a command under /usr/bin/time; adds its seconds and keeps the largest
// resident size (MiB).
bool RunPeer(const std::string& command, double& seconds, double& peakMiB) {
  const std::string sizes = Folder() + "/peer-rss.txt";
  const auto start = std::chrono::steady_clock::now();
  const int rc =
      std::system(("/usr/bin/time -f %M -o " + sizes + " " + command + " >/dev/null 2>&1").c_str());
  seconds += SecondsSince(start);
  std::ifstream in(sizes);
  double kib = 0;
  in >> kib;
  peakMiB = std::max(peakMiB, kib / 1024.0);
  return rc == 0;
}

// The process's processor seconds (user and system) so far.
double ProcessorSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The written levels of the open page (factors above those drawn from the
// page itself), each with the factor it is made from: half its own when that
// level is written too, else the page (1).
std::vector<std::pair<int32_t, int32_t>> PeerLevels(const CRoamManager& roam) {
  std::vector<int32_t> factors;
  for (int32_t l = roam.GetActualPixelsLevel() + 1; l < roam.GetZoomLevelCount(); ++l) {
    const int32_t f = static_cast<int32_t>(std::lround(100.0 / roam.GetZoomPercent(l)));
    if (f > CDownSampleManager::kDrawnFactorLimit) factors.push_back(f);
  }
  std::sort(factors.begin(), factors.end());
  std::vector<std::pair<int32_t, int32_t>> levels;
  for (const int32_t f : factors) {
    const bool halved =
        f % 2 == 0 && std::find(factors.begin(), factors.end(), f / 2) != factors.end();
    levels.emplace_back(f, halved ? f / 2 : 1);
  }
  return levels;
}

// Every level of one separation by `vips shrink`, in ascending factors so
// that each level's parent exists; the levels' files are removed after.
bool ShrinkEveryLevel(const std::string& page,
                      const std::vector<std::pair<int32_t, int32_t>>& levels, double& seconds,
                      double& peakMiB) {
  const auto level = [](int32_t f) { return Folder() + "/peer-" + std::to_string(f) + ".v"; };
  bool ok = true;
  for (const auto& [factor, parent] : levels) {
    const std::string k = std::to_string(factor / parent);
    ok = ok && RunPeer("vips shrink " + (parent == 1 ? page : level(parent)) + " " + level(factor) +
                           " " + k + " " + k,
                       seconds, peakMiB);
  }
  for (const auto& entry : levels) std::remove(level(entry.first).c_str());
  return ok;
}

// Separations of the same page file, one name per separation (hard links:
// the roam engine opens one reader per file name), inks Ink0, Ink1, ...
std::vector<Separation> SeparationFiles(const Page& page, int32_t count) {
  std::vector<Separation> names;
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = std::string(page.name) + "_" + std::to_string(i) + ".pgb";
    const std::string link = Folder() + "/Jobs/" + name;
    std::error_code ec;
    if (!std::filesystem::exists(link))
      std::filesystem::create_hard_link(Folder() + "/Jobs/" + page.name + ".pgb", link, ec);
    names.push_back({name, "Ink" + std::to_string(i)});
  }
  return names;
}

// The page as one file of `count` channels (channel i: the page's screen
// moved down i rows), bands of 240 rows stored once per distinct band, as
// a RIP writes a plate of several inks into one file; Ink0, Ink1, ...
std::vector<Separation> OneFileOfChannels(const Page& page, int32_t count) {
  const std::string name = std::string(page.name) + "x" + std::to_string(count) + ".pgb";
  std::vector<Separation> names;
  for (int32_t i = 0; i < count; ++i) names.push_back({name, "Ink" + std::to_string(i), i});
  const std::string path = Folder() + "/Jobs/" + name;
  if (std::filesystem::exists(path)) return names;
  const std::vector<uint8_t> cell = bench::ScreenCell(page.width, 40);
  const size_t padded = static_cast<size_t>(bench::OneBitRowBytes(page.width));
  const size_t packed = static_cast<size_t>((page.width + 7) / 8);
  PgbLayout layout;
  layout.width = page.width;
  layout.height = page.height;
  layout.bandHeight = 240;
  layout.style = 4;
  for (int32_t i = 0; i < count; ++i) {
    PgbChannel c;
    c.name = names[static_cast<size_t>(i)].colorant;
    c.tileWidth = page.width;
    c.tileHeight = bench::kScreenCell;
    for (int32_t y = 0; y < bench::kScreenCell; ++y) {
      const auto row =
          cell.begin() +
          static_cast<std::ptrdiff_t>(padded * static_cast<size_t>((y + i) % bench::kScreenCell));
      c.raster.insert(c.raster.end(), row, row + static_cast<std::ptrdiff_t>(packed));
    }
    layout.channels.push_back(std::move(c));
  }
  std::string error;
  if (!WritePgbFile(layout, path, &error)) return {};
  return names;
}

// Background steps until every level of every separation is ready.
void IdleSeparations(benchmark::State& state, const Page& page, int32_t count) {
  if (!WritePage(page)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  const std::vector<Separation> files = SeparationFiles(page, count);
  double ours = 0, peer = 0, peak = 0, peerPeak = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    CWorkSpaceManager workSpace;
    workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 40);
    {
      CRoamJobs jobs;
      AddPage(jobs, page, files);
      CRIPRoamManager roam(&workSpace);
      ResetPeakRss();
      const auto start = std::chrono::steady_clock::now();
      bool ok = roam.Configure(Configuration(jobs)) && roam.SyncWithJobList();
      ok = ok && !roam.AreReducedCopiesReady();
      int32_t out = -2;
      while (ok && roam.IsDownSampling()) {
        ok = roam.DownSampleIdle(out, true, false) != BackgroundState::kFailed;
        ++steps;
      }
      ok = ok && roam.AreReducedCopiesReady();
      ours += SecondsSince(start);
      peak = std::max(peak, PeakRssMiB());
      if (!ok) state.SkipWithError("production failed");
    }
    workSpace.DeleteAll();
    for (int32_t i = 0; i < count; ++i)
      if (!RunPeer("vips shrink " + Folder() + "/" + page.name + ".pbm " + Folder() + "/peer.v 8 8",
                   peer, peerPeak))
        state.SkipWithError("vips shrink failed");
    std::remove((Folder() + "/peer.v").c_str());
  }
  if (peer > 0) state.counters["vs_vips"] = ours / peer;
  state.counters["peak_rss_MiB"] = peak;
  state.counters["vips_peak_rss_MiB"] = peerPeak;
  state.counters["steps"] = static_cast<double>(steps);
}

// The length of each producing step, in ticks.
void StepTicks(benchmark::State& state, const Page& page, bool dotGain) {
  if (!WritePage(page)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  const std::vector<Separation> files = SeparationFiles(page, 1);
  double total = 0, longest = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    CWorkSpaceManager workSpace;
    workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 40);
    {
      CRoamJobs jobs;
      AddPage(jobs, page, files);
      CRIPRoamManager roam(&workSpace);
      if (dotGain) {
        DotGainSet set;
        set.GetEntry(0).SetEnabled(true);
        set.GetEntry(0).laserDot = 2.2f;  // wider than 3 pixels: 5 x 5 patterns
        roam.SetDotGainSet(true, set);
      }
      bool ok = roam.Configure(Configuration(jobs)) && roam.SyncWithJobList();
      ok = ok && !roam.AreReducedCopiesReady();
      int32_t out = -2;
      while (ok && roam.IsDownSampling()) {
        const auto start = std::chrono::steady_clock::now();
        const BackgroundState s = roam.DownSampleIdle(out, true, false);
        const double ticks = SecondsSince(start) * 60.0;
        ok = s != BackgroundState::kFailed;
        if (s == BackgroundState::kProducing || s == BackgroundState::kShowable ||
            s == BackgroundState::kProducingLater || s == BackgroundState::kCompleted) {
          total += ticks;
          longest = std::max(longest, ticks);
          ++steps;
        }
      }
      if (!ok) state.SkipWithError("production failed");
    }
    workSpace.DeleteAll();
  }
  state.counters["step_ticks_mean"] = steps ? total / static_cast<double>(steps) : 0;
  state.counters["step_ticks_max"] = longest;
  state.counters["steps"] = static_cast<double>(steps);
}

// A thumbnail rendered from the factor-8 copies, beside vips thumbnail of
// the page.
void BM_ThumbnailFromCopies(benchmark::State& state) {
  if (!WritePage(kThumbPage)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  CWorkSpaceManager workSpace;
  workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 40);
  std::filesystem::create_directories(Folder() + "/Data");
  CDataBase store("BenchRoam:Data:");
  store.SetUserFolder(0);
  const InputDescription input{1, "VTPGB", "BenchRoam:Jobs:", ""};
  CInputJobs jobs(DownSampleKind::kRIP, &workSpace, input);
  SJobEntry& job = jobs.AddJob();
  job.status = kJobInInputFolder;
  job.jobNumber = 1;
  job.polarity = 1;
  SPageEntry page;
  page.width = kThumbPage.width;
  page.height = kThumbPage.height;
  page.rasterDepth = 1;
  page.channelsInFile = 1;
  SSeparationEntry sep;
  std::snprintf(sep.path, sizeof sep.path, "%s.pgb", kThumbPage.name);
  sep.indexInFile = 0;
  std::snprintf(sep.colorantName, sizeof sep.colorantName, "Black");
  page.InsertSeparation(0, sep);
  job.InsertPage(0, page);
  {
    const auto m = jobs.NewDownSampleManager();
    FileSourceRequest r;
    r.folder = "BenchRoam:Jobs:";
    r.fileName = sep.path;
    r.option = DownSampleLevelOption::kAll;
    r.connectionId = 1;
    r.jobId = 1;
    r.workSpaceFolder = "BenchRoam:WS:";
    bool ok = m->StartForFile(r);
    while (ok && m->GetState() != DownSampleState::kComplete &&
           m->GetState() != DownSampleState::kIdle)
      ok = m->ProcessSlice(true);
    if (!ok || (m->GetState() == DownSampleState::kComplete && !m->FinishProduction())) {
      state.SkipWithError("copies failed");
      return;
    }
  }
  double ours = 0, peer = 0, peak = 0, peerPeak = 0;
  for (auto _ : state) {
    CThumbnailManager thumbnails;
    thumbnails.Initialise(&store, nullptr, nullptr, nullptr);
    thumbnails.SetWorkSpacePath("BenchRoam:WS:");
    thumbnails.OpenConnection(input);
    job.GetPage(0).thumbnailId = 0;
    ResetPeakRss();
    const auto start = std::chrono::steady_clock::now();
    if (!thumbnails.GetThumbnail(jobs, job, job.GetPage(0))) state.SkipWithError("no thumbnail");
    ours += SecondsSince(start);
    peak = std::max(peak, PeakRssMiB());
    if (!RunPeer("vips thumbnail " + Folder() + "/" + kThumbPage.name + ".pbm " + Folder() +
                     "/peer.v 64",
                 peer, peerPeak))
      state.SkipWithError("vips thumbnail failed");
  }
  if (peer > 0) state.counters["vs_vips"] = ours / peer;
  state.counters["peak_rss_MiB"] = peak;
  state.counters["vips_peak_rss_MiB"] = peerPeak;
}

// The page opened the way the Viewer opens it, with its default linear zoom
// steps, in a 1920 x 1200 pane: configured and synced, the fit level asked
// for, background steps run until that level can be selected and its view
// is drawn (first_picture_s, and the process's processor seconds until
// then, first_picture_cpu_s: below the cores' count times the wall time
// when workers idle), and on until every copy is ready (all_s). The peer
// makes every written level of each separation as the engine does: the
// levels read straight from the page (5, 6, 7 and 8 with linear steps)
// shrunk from the page, every further one from the level of half its
// factor (PeerLevels); vs_vips compares all_s with it, peer_levels counts
// its levels per separation; every_level_ready tells whether the engine
// counted every level ready when the steps ended. copy_threads 0
// writes the copies in the idle steps' slices on the main thread, as
// before; the Viewer writes them on copy workers, one per core, while the
// idle steps (called every half millisecond here) start and publish them.
// peer 0 leaves the peer out (it takes some twenty minutes on B1). The
// page of one file of channels is shrunk by the peer as separations of the
// page (the channels differ by a shift of rows only).
// FirstPicture* stop at the first picture (no peer), for runs of main and
// a change side by side.
void ViewerOpen(benchmark::State& state, const Page& page, int32_t count, int32_t copyThreads,
                bool withPeer, bool oneFile = false, bool everyCopy = true) {
  if (!WritePage(page)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  const std::vector<Separation> files =
      oneFile ? OneFileOfChannels(page, count) : SeparationFiles(page, count);
  if (files.empty()) {
    state.SkipWithError("cannot write the page's file");
    return;
  }
  double first = 0, firstCpu = 0, all = 0, allCpu = 0, peer = 0, peak = 0, peerPeak = 0;
  bool ready = false;
  std::vector<std::pair<int32_t, int32_t>> levels;
  for (auto _ : state) {
    CWorkSpaceManager workSpace;
    workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 40);
    {
      CRoamJobs jobs;
      AddPage(jobs, page, files);
      CRIPRoamManager roam(&workSpace);
      roam.SetCopyThreads(copyThreads);
      RoamConfiguration c = Configuration(jobs);
      c.linearZoomSteps = true;
      c.viewWidth = 1920;
      c.viewHeight = 1200;
      ResetPeakRss();
      const auto start = std::chrono::steady_clock::now();
      const double startCpu = ProcessorSeconds();
      bool ok = roam.Configure(c) && roam.SyncWithJobList();
      if (ok && levels.empty()) levels = PeerLevels(roam);
      int32_t fit = roam.GetZoomLevelCount() - 1;
      for (int32_t l = roam.GetActualPixelsLevel(); ok && l < roam.GetZoomLevelCount(); ++l) {
        const double f = roam.GetZoomPercent(l) / 100.0;
        if (page.width * f <= c.viewWidth && page.height * f <= c.viewHeight) {
          fit = l;
          break;
        }
      }
      bool shown = ok && roam.SelectZoomLevel(fit);
      const char* failure = ok ? nullptr : "the page did not open";
      auto draw = [&] {
        const ViewSize size = roam.GetPageSize({.magnify = true});
        const TileRect view{0, 0, std::min(c.viewWidth, size.width) - 1,
                            std::min(c.viewHeight, size.height) - 1};
        CBitmap* tiles[kMaxTilesPerCall + 1] = {};
        int32_t skip = 0;
        TileResult r = TileResult::kMore;
        for (int guard = 0; r == TileResult::kMore && guard < 1000; ++guard)
          r = roam.GetTiles(view, tiles, nullptr, skip);
        if (r != TileResult::kComplete) failure = "the fit level was not drawn";
        return r == TileResult::kComplete;
      };
      if (shown) {
        ok = draw();
        first += SecondsSince(start);
        firstCpu += ProcessorSeconds() - startCpu;
      }
      // The levels the first run leaves out are started once it ends, as
      // the overview pane asks for them.
      int32_t out = -2;
      for (int round = 0;
           ok && round < 4 && (everyCopy || !shown) && !(ready = roam.AreReducedCopiesReady());
           ++round)
        while (ok && roam.IsDownSampling() && (everyCopy || !shown)) {
          ok = roam.DownSampleIdle(out, true, false) != BackgroundState::kFailed;
          if (!ok) failure = "a background step failed";
          if (copyThreads != 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
          if (ok && !shown && out >= 0 && roam.SelectZoomLevel(out) && out == fit) {
            shown = true;
            ok = draw();
            first += SecondsSince(start);
            firstCpu += ProcessorSeconds() - startCpu;
          }
        }
      if (ok && !shown) failure = "the fit level was never ready";
      all += SecondsSince(start);
      allCpu += ProcessorSeconds() - startCpu;
      peak = std::max(peak, PeakRssMiB());
      if (failure) state.SkipWithError(failure);
    }
    workSpace.DeleteAll();
    for (int32_t i = 0; i < count && withPeer; ++i)
      if (!ShrinkEveryLevel(Folder() + "/" + page.name + ".pbm", levels, peer, peerPeak))
        state.SkipWithError("vips shrink failed");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_picture_s"] = first / n;
  state.counters["first_picture_cpu_s"] = firstCpu / n;
  state.counters["peer_levels"] = static_cast<double>(levels.size());
  state.counters["all_s"] = all / n;
  state.counters["all_cpu_s"] = allCpu / n;
  if (peer > 0) state.counters["vs_vips"] = all / peer;
  state.counters["peak_rss_MiB"] = peak;
  state.counters["vips_peak_rss_MiB"] = peerPeak;
  state.counters["every_level_ready"] = ready ? 1 : 0;
  state.counters["copy_threads"] = copyThreads;
}

void BM_ViewerOpenB1Separations8(benchmark::State& s) {
  ViewerOpen(s, kB1, 8, static_cast<int32_t>(s.range(0)), s.range(1) != 0);
}
// The same page as one file of 8 channels: its copies are written by one
// down-sample manager, its channels resampled side by side.
// direct 0: every block through the resampler's accumulators, as before
// whole blocks went straight to their output rows (the same copies).
void BM_ViewerOpenB1OneFile8(benchmark::State& s) {
  AllowDirectBlocks(s.range(2) != 0);
  ViewerOpen(s, kB1, 8, static_cast<int32_t>(s.range(0)), s.range(1) != 0, true);
  AllowDirectBlocks(true);
}
void BM_FirstPictureB1Separations8(benchmark::State& s) {
  ViewerOpen(s, kB1, 8, CRoamManager::kEveryCore, false, false, false);
}
void BM_FirstPictureB1OneFile8(benchmark::State& s) {
  ViewerOpen(s, kB1, 8, CRoamManager::kEveryCore, false, true, false);
}
void BM_ViewerOpenA4Separations4(benchmark::State& s) {
  ViewerOpen(s, kA4, 4, static_cast<int32_t>(s.range(0)), s.range(1) != 0);
}

// The fit level of the B1 plate of one file of 8 (or 2) channels alone (factor 80:
// the page by 5, then by 16), as the Viewer makes the level shown first,
// with copy pools of `threads` threads (0: none, band by band on the
// calling thread). Counters: the wall time, the process's processor time
// and their ratio (the cores the production kept busy), the peak resident
// size.
void FitLevel(benchmark::State& state, const Page& page, int32_t threads, int32_t count) {
  if (!WritePage(page)) {
    state.SkipWithError("cannot write the page");
    return;
  }
  const std::vector<Separation> files = OneFileOfChannels(page, count);
  if (files.empty()) {
    state.SkipWithError("cannot write the page's file");
    return;
  }
  double wall = 0, cpu = 0, peak = 0;
  for (auto _ : state) {
    CWorkSpaceManager workSpace;
    workSpace.SetFolder("BenchRoam:WS:", int64_t{1} << 40);
    {
      std::unique_ptr<platform::WorkerPool> channels, writes;
      if (threads > 0) {
        channels = std::make_unique<platform::WorkerPool>(threads);
        writes = std::make_unique<platform::WorkerPool>(threads);
      }
      CRIPDownSampleManager m(&workSpace);
      FileSourceRequest r;
      r.folder = "BenchRoam:Jobs:";
      r.fileName = files[0].file;
      r.option = DownSampleLevelOption::kViewLimit;
      r.linearZoomSteps = true;
      r.viewWidth = 1920;
      r.viewHeight = 1200;
      r.connectionId = 1;
      r.jobId = 1;
      r.workSpaceFolder = "BenchRoam:WS:";
      bool ok = m.StartForFile(r);
      int32_t index = -1;
      for (int32_t i = 0; ok && i < m.GetFactorCount(); ++i)
        if (m.GetFactor(i) == 80) index = i;
      ok = ok && index >= 0 && m.StartLevel(index);
      m.SetChannelPool(channels.get());
      m.SetWritePool(writes.get());
      ResetPeakRss();
      const auto start = std::chrono::steady_clock::now();
      const double startCpu = ProcessorSeconds();
      while (ok && (m.GetState() == DownSampleState::kStarted ||
                    m.GetState() == DownSampleState::kProducing ||
                    m.GetState() == DownSampleState::kProducingFinalClosed))
        ok = m.ProcessSlice(false);
      ok = ok && m.FinishProduction() && m.IsLevelReady(index);
      wall += SecondsSince(start);
      cpu += ProcessorSeconds() - startCpu;
      peak = std::max(peak, PeakRssMiB());
      if (!ok) state.SkipWithError("the fit level was not made");
    }
    workSpace.DeleteAll();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wall_s"] = wall / n;
  state.counters["cpu_s"] = cpu / n;
  state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
  state.counters["peak_rss_MiB"] = peak;
}
void BM_FitLevelB1OneFile(benchmark::State& s) {
  FitLevel(s, kB1, static_cast<int32_t>(s.range(0)), static_cast<int32_t>(s.range(1)));
}

void BM_IdleB1Separations4(benchmark::State& s) {
  IdleSeparations(s, kB1, 4);
}
void BM_IdleB1Separations8(benchmark::State& s) {
  IdleSeparations(s, kB1, 8);
}
void BM_StepTicksB1Plain(benchmark::State& s) {
  StepTicks(s, kB1, false);
}
void BM_StepTicksB1DotGain5x5(benchmark::State& s) {
  StepTicks(s, kB1, true);
}

}  // namespace

BENCHMARK(BM_ThumbnailFromCopies)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StepTicksB1Plain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StepTicksB1DotGain5x5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleB1Separations4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleB1Separations8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerOpenA4Separations4)
    ->ArgNames({"copy_threads", "peer"})
    ->ArgsProduct({{0, CRoamManager::kEveryCore}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ViewerOpenB1Separations8)
    ->ArgNames({"copy_threads", "peer"})
    ->ArgsProduct({{0, 2, 4, CRoamManager::kEveryCore}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FirstPictureB1Separations8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPictureB1OneFile8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FitLevelB1OneFile)
    ->ArgNames({"threads", "channels"})
    ->ArgsProduct({{0, 1, 2, 4, 8}, {8, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ViewerOpenB1OneFile8)
    ->ArgNames({"copy_threads", "peer", "direct"})
    ->ArgsProduct({{CRoamManager::kEveryCore}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
