// Repainting the roam pane on a full screen (1920 x 1200) over a B1 plate at
// 2400 dpi (97,323 x 74,646) of 4 and of 8 separations, at 100 % and 25 %:
// cold (every tile rendered by the engine) and warm (tiles cached: blits and
// overlays); scrolls of 1 to 50 pixels that draw only the exposed strips;
// and the overlays (31 + 31 guides, 59 selection rectangles, the grid)
// drawn again as they are on every pointer move of a drag. Figures are
// frames per second (items_per_second) with the peer run side by side: Qt's
// own painter blitting the same tiles of the screen (QPainter::drawImage,
// nearest neighbour) into an image of the same format.
//
// The plates are PGB files made by the fixture writer from a Ghostscript
// halftone tile per separation (pbmraw, 240 x 240 pixels at 2400 dpi, a tint
// and a screen angle of its own), repeated over the page; equal bands are
// stored once, so each plate is a few megabytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/kit/OffscreenMain.h"
#include "bench/roam_view/BandCounts.h"
#include "foundation/Memory.h"
#include "platform/core/Scripted.h"
#include "platform/files/Volumes.h"
#include "roam/RoamJobList.h"
#include "roam/RoamManager.h"
#include "tools/pgb-make/PgbWriter.h"
#include "views/qt/RoamView.h"

namespace {

constexpr int32_t kWidth = 97323, kHeight = 74646, kDpi = 2400, kTile = 240;
constexpr int kScreenWidth = 1920, kScreenHeight = 1200;

struct Ink {
  const char* name;
  double rgb[3];
  double tint;
  int angle;
};
constexpr Ink kInks[8] = {
    {"Cyan", {0, 1, 1}, 0.35, 15},    {"Magenta", {1, 0, 1}, 0.5, 75},
    {"Yellow", {1, 1, 0}, 0.25, 0},   {"Black", {0, 0, 0}, 0.6, 45},
    {"Orange", {1, 0.5, 0}, 0.3, 30}, {"Green", {0, 0.6, 0.2}, 0.4, 60},
    {"Violet", {0.5, 0, 1}, 0.2, 90}, {"Spot", {0.8, 0.1, 0.1}, 0.45, 105},
};

struct Fixture {
  std::string dir = "/tmp/bench-roam-view-" + std::to_string(getpid());
  Fixture() {
    std::filesystem::create_directories(dir);
    platform::RegisterVolume("BenchRoamView", dir);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Fixture& Folder() {
  static const Fixture fixture;
  return fixture;
}

// One separation's halftone tile from Ghostscript; empty when it fails.
std::vector<uint8_t> HalftoneTile(const Ink& ink) {
  const std::string base = Folder().dir + "/" + ink.name;
  const double side = kTile * 72.0 / kDpi;
  std::ofstream(base + ".ps") << "%!PS\n<< /PageSize [" << side << " " << side
                              << "] >> setpagedevice\n150 " << ink.angle
                              << " {180 mul cos exch 180 mul cos add 2 div} setscreen\n"
                              << 1 - ink.tint << " setgray 0 0 " << side << " " << side
                              << " rectfill showpage\n";
  const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r" +
                              std::to_string(kDpi) + " -g" + std::to_string(kTile) + "x" +
                              std::to_string(kTile) + " -sOutputFile=" + base + ".pbm " + base +
                              ".ps 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<uint8_t> raster;
  int32_t w = 0, h = 0, d = 0;
  std::string error;
  if (!ReadNetpbm(base + ".pbm", &w, &h, &d, &raster, &error) || w != kTile || h != kTile || d != 1)
    return {};
  return raster;
}

// The halftone tiles of the plates, by separation, once made.
std::map<int, std::vector<uint8_t>>& Tiles() {
  static std::map<int, std::vector<uint8_t>> tiles;
  return tiles;
}

// The plate of n separations; its file name, empty when it cannot be made.
std::string Plate(int n) {
  static std::map<int, std::string> made;
  if (made.count(n)) return made[n];
  PgbLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.bandHeight = kTile;
  layout.style = 4;
  layout.xResolution = layout.yResolution = kDpi;
  for (int i = 0; i < n; ++i) {
    PgbChannel c;
    c.name = kInks[i].name;
    for (int k = 0; k < 3; ++k) c.rgb[k] = kInks[i].rgb[k];
    c.raster = HalftoneTile(kInks[i]);
    if (c.raster.empty()) return made[n] = "";
    Tiles()[i] = c.raster;
    c.tileWidth = c.tileHeight = kTile;
    layout.channels.push_back(std::move(c));
  }
  const std::string name = "B1x" + std::to_string(n) + ".pgb";
  std::string error;
  if (!WritePgbFile(layout, Folder().dir + "/" + name, &error)) return made[n] = "";
  return made[n] = name;
}

// A shown plate: its job list, engine and a full-screen roam pane.
struct Shown {
  CScriptedMessageBoxes boxes;
  CRoamJobs jobs;
  CRIPRoamManager roam;
  std::unique_ptr<CRoamView> view;
  bool ok = false;

  Shown(int separations, int percent, int threads = 0, bool dotGain = false) {
    roam.SetTileThreads(threads);
    if (dotGain) {
      // The set's default entry, enabled: every separation spreads its dots
      // as the default laser dot does (3 x 3 patterns).
      DotGainSet set;
      set.GetEntry(0).SetEnabled(true);
      roam.SetDotGainSet(true, set);
    }
    const std::string file = Plate(separations);
    if (file.empty()) return;
    SJobEntry& job = jobs.AddJob();
    job.open = 1;
    job.status = kJobInInputFolder;
    job.jobNumber = 12;
    SPageEntry page;
    page.shown = 1;
    page.pageNumber = 1;
    page.width = kWidth;
    page.height = kHeight;
    page.horizontalResolution = page.verticalResolution = kDpi;
    for (int i = 0; i < separations; ++i) {
      SSeparationEntry e;
      std::snprintf(e.path, sizeof e.path, "%s", file.c_str());
      e.indexInFile = i;
      std::snprintf(e.colorantName, sizeof e.colorantName, "%s", kInks[i].name);
      for (int k = 0; k < 3; ++k) e.displayColor[k] = uint8_t(kInks[i].rgb[k] * 255);
      e.selected = 1;
      page.InsertSeparation(i, e);
    }
    job.InsertPage(0, page);
    RoamConfiguration c;
    c.jobs = &jobs;
    c.inputFolder = "BenchRoamView:";
    c.profileName = "sRGB";
    c.viewWidth = kScreenWidth;
    c.viewHeight = kScreenHeight;
    if (!roam.Configure(c) || !roam.SyncWithJobList()) return;
    int32_t level = roam.GetActualPixelsLevel();
    while (level + 1 < roam.GetZoomLevelCount() && roam.GetZoomPercent(level) > percent) ++level;
    if (roam.GetZoomPercent(level) != percent || !roam.SelectZoomLevel(level)) return;
    view = std::make_unique<CRoamView>();
    view->resize(kScreenWidth, kScreenHeight);
    view->show();
    QApplication::processEvents();
    view->AttachRoamManager({.roam = &roam});
    view->ScrollPinnedImageTo(view->ImageSize().width / 3, view->ImageSize().height / 3, false);
    Repaint();
    // The engine must have drawn the page, not its failure colours.
    const QRgb centre = view->Store().PixelAt(kScreenWidth / 2, kScreenHeight / 2) & 0xFFFFFF;
    ok = centre != 0xFF0000 && centre != 0xFF8000;
  }
  int64_t Decodes() const { return BandsDecoded(roam); }
  int64_t CachedBandBytes() const { return ::CachedBandBytes(roam); }
  void Repaint() {
    view->kit::PixelPort::Refresh(QRect());
    view->UpdatePort();
  }
  // 31 + 31 guides, 59 rectangles (all drawn under the Selection Tool), the
  // grid.
  void AddOverlays() {
    const ImagePoint s = view->ScrollPosition();
    for (int i = 0; i < 31; ++i) {
      view->AddGuide(true, s.x + 30 + i * 60);
      view->AddGuide(false, s.y + 20 + i * 38);
    }
    SelectionRectList& list = view->Selection();
    list.count = 59;
    for (int i = 0; i < 59; ++i) {
      const double x = s.x + 20 + (i % 10) * 185, y = s.y + 20 + (i / 10) * 190;
      list.rects[i] = {x, y, x + 150, y + 140};
    }
    list.current = 3;
    view->SetTool(RoamToolCode::kSelection);
    view->SetGridMode(GridMode::kLines, 0);
  }
};

void Counters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());  // frames
}

// The processor time of every thread of the process so far (user and
// system), in milliseconds, and its page faults: a pool's frame may take
// less wall time and more processor time than one thread's.
struct ProcessUse {
  double cpuMs = 0;
  double faults = 0;
  static ProcessUse Now() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {ms(use.ru_utime) + ms(use.ru_stime), static_cast<double>(use.ru_minflt)};
  }
  // process_cpu_ms and page_faults per frame since this.
  void Count(benchmark::State& state) const {
    const ProcessUse now = Now();
    const double frames = double(std::max<int64_t>(1, state.iterations()));
    state.counters["process_cpu_ms"] = (now.cpuMs - cpuMs) / frames;
    state.counters["page_faults"] = (now.faults - faults) / frames;
  }
};

void Repaint(benchmark::State& state) {
  const int separations = int(state.range(0)), percent = int(state.range(1));
  const bool cold = state.range(2) != 0;
  const int threads = int(state.range(3));
  Shown shown(separations, percent, threads);
  if (!shown.ok) return state.SkipWithError("fixture");
  const int64_t decodesBefore = shown.Decodes();
  const ProcessUse before = ProcessUse::Now();
  for (auto _ : state) {
    if (cold) shown.roam.InvalidateTiles();
    shown.Repaint();
  }
  Counters(state);
  before.Count(state);
  // Bands decoded per frame, and the band cache's bytes at the end.
  state.counters["decodes"] = benchmark::Counter(double(shown.Decodes() - decodesBefore) /
                                                 double(std::max<int64_t>(1, state.iterations())));
  state.counters["cacheMiB"] = double(shown.CachedBandBytes()) / (1 << 20);
  state.counters["tile_threads"] = shown.roam.GetTileThreads();
}

// Cold repaints whose bands were never decoded: every frame drops the
// tiles and every band the pages hold (stored and decoded, whole or by
// columns; the indexes of the bands' code stay), as a screen of rows not
// drawn before. Every other frame stands more than a tile to the right, so
// that no frame decodes the columns the one before it did (a repaint where
// the view stands starts each row where its last decoding began). Beside
// the counters of Repaint: shown_decode_ms, the processor time of decoding
// the columns the screen shows at the band decoder's rate (the whole
// decoder timed on each separation's band, scaled to the screen's rows and
// columns), and cpu_vs_shown_decode, a frame's processor time over it.
void RepaintColdBands(benchmark::State& state) {
  const int separations = int(state.range(0)), percent = int(state.range(1));
  const int threads = int(state.range(2));
  Shown shown(separations, percent, threads);
  if (!shown.ok) return state.SkipWithError("fixture");
  const ImagePoint home = shown.view->ScrollPosition();
  int64_t frame = 0;
  const int64_t decodesBefore = shown.Decodes();
  const ProcessUse before = ProcessUse::Now();
  for (auto _ : state) {
    const int32_t shift = frame++ % 2 == 0 ? 0 : kTileSide + kTileSide / 4;
    shown.view->ScrollPinnedImageTo(home.x + shift, home.y, false);
    shown.roam.InvalidateTiles();
    ReleaseBands(shown.roam);
    shown.Repaint();
  }
  Counters(state);
  before.Count(state);
  const double frames = double(std::max<int64_t>(1, state.iterations()));
  state.counters["decodes"] = double(shown.Decodes() - decodesBefore) / frames;
  state.counters["columnsMiB"] = double(DecodedColumnBytes(shown.roam)) / (1 << 20);
  state.counters["tile_threads"] = shown.roam.GetTileThreads();
  std::vector<std::vector<uint8_t>> tiles;
  for (int i = 0; i < separations; ++i) tiles.push_back(Tiles()[i]);
  const int factor = 100 / percent;
  const double shownMs = ShownColumnsDecodeMs(tiles, kTile, kWidth, int64_t{kScreenHeight} * factor,
                                              int64_t{kScreenWidth} * factor);
  if (shownMs <= 0) return;
  state.counters["shown_decode_ms"] = shownMs;
  state.counters["cpu_vs_shown_decode"] = state.counters["process_cpu_ms"] / shownMs;
}

// The peer of a cold repaint: vips reads the same area of each separation
// (a PBM as wide and high as the screen shows of the page at the zoom),
// joins the separations and, below 100 %, shrinks them to the screen. The
// least of three runs, whole and without the start of its processes (vips
// --version, timed beside it), in milliseconds.
struct PeerTimes {
  double wholeMs = 0;
  double workMs = 0;
};

double CommandMs(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

PeerTimes VipsPeer(int separations, int percent) {
  const int factor = 100 / percent;
  const int32_t w = kScreenWidth * factor, h = kScreenHeight * factor;
  std::string inputs;
  for (int i = 0; i < separations; ++i) {
    const std::vector<uint8_t>& tile = Tiles()[i];
    const size_t tileRow = (kTile + 7) / 8;
    if (tile.size() < tileRow * kTile) return {};
    const std::string name = Folder().dir + "/peer-" + std::to_string(i) + ".pbm";
    std::ofstream out(name, std::ios::binary);
    out << "P4\n" << w << " " << h << "\n";
    std::vector<char> row(static_cast<size_t>(w + 7) / 8);
    for (int32_t y = 0; y < h; ++y) {
      for (size_t k = 0; k < row.size(); ++k)
        row[k] = static_cast<char>(tile[static_cast<size_t>(y % kTile) * tileRow + k % tileRow]);
      out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    inputs += (i ? " " : "") + name;
  }
  const std::string joined = Folder().dir + "/peer-joined.v", shrunk = Folder().dir + "/peer.v";
  std::string command = "vips bandjoin \"" + inputs + "\" " + joined;
  int starts = 1;
  if (factor > 1) {
    command += " && vips shrink " + joined + " " + shrunk + " " + std::to_string(factor) + " " +
               std::to_string(factor);
    starts = 2;
  }
  PeerTimes best{1e30, 1e30};
  for (int run = 0; run < 3; ++run) {
    const double whole = CommandMs(command), start = CommandMs("vips --version");
    if (whole < 0 || start < 0) return {};
    best.wholeMs = std::min(best.wholeMs, whole);
    best.workMs = std::min(best.workMs, whole - starts * start);
  }
  return best;
}

// Cold repaints of the 8-separation plate with dot gain (every separation
// through the 3 x 3 patterns of the default laser dot), beside vips (above).
// Counters: ms (our time for a frame), vips_ms and vips_work_ms (the peer
// whole and without its starts), vs_vips (ms over vips_work_ms; below 1 is
// faster), decodes (bands decoded per frame), process_cpu_ms and
// page_faults (the processor time of all the process's threads and their
// page faults, for a frame).
void RepaintDotGain(benchmark::State& state) {
  const int percent = int(state.range(0)), threads = int(state.range(1));
  Shown shown(8, percent, threads, true);
  if (!shown.ok) return state.SkipWithError("fixture");
  const int64_t decodesBefore = shown.Decodes();
  double seconds = 0;
  const ProcessUse before = ProcessUse::Now();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    shown.roam.InvalidateTiles();
    shown.Repaint();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Counters(state);
  const double frames = double(std::max<int64_t>(1, state.iterations()));
  const double ms = 1000 * seconds / frames;
  state.counters["ms"] = ms;
  before.Count(state);
  state.counters["decodes"] = double(shown.Decodes() - decodesBefore) / frames;
  state.counters["tile_threads"] = shown.roam.GetTileThreads();
  // The peer once per zoom and process: it does not change with our threads.
  static std::map<int, PeerTimes> peers;
  if (!peers.count(percent)) peers[percent] = VipsPeer(8, percent);
  const PeerTimes peer = peers[percent];
  if (peer.workMs <= 0) return;
  state.counters["vips_ms"] = peer.wholeMs;
  state.counters["vips_work_ms"] = peer.workMs;
  state.counters["vs_vips"] = ms / peer.workMs;
}

// The resident size of the process (VmRSS), in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

// Dragging across the plate at 100 %: 50 screens, each scrolled in by a
// third of the screen at a time and drawn. Counters: the resident size
// after the first screen and its most growth after it (rss_growth_MiB,
// within 32 MiB: the tiles beyond the view are held to a few screens and
// the bands to the screen's rows); the growth over the last 25 screens
// alone (rss_growth_late_MiB); the same for the bytes the engine's blocks
// account for (accounted_first_screen_MiB, accounted_growth_MiB: tiles and
// bands without what the allocator keeps); the band cache's bytes after the
// first screen and at the end (cache_first_screen_MiB, cacheMiB); the most
// tiles held and their bytes (window_tiles_peak, window_peak_MiB), and the
// window's size limit in tiles a side (window_side, which follows the free
// memory).
void Drag(benchmark::State& state) {
  const int separations = int(state.range(0)), threads = int(state.range(1));
  Shown shown(separations, 100, threads);
  if (!shown.ok) return state.SkipWithError("fixture");
  constexpr int kScreens = 50;
  constexpr double kMiB = 1 << 20;
  double first = 0, middle = 0, growth = 0, lateGrowth = 0;
  double accountedFirst = 0, accountedGrowth = 0, cacheFirst = 0;
  size_t peakTiles = 0;
  for (auto _ : state) {
    shown.view->ScrollPinnedImageTo(0, shown.view->ImageSize().height / 3, false);
    shown.Repaint();
    for (int screen = 0; screen < kScreens; ++screen) {
      for (int step = 0; step < 3; ++step) {
        const int dx = screen % 20 < 10 ? kScreenWidth / 3 : -kScreenWidth / 3;
        shown.view->ScrollPinnedImageBy(dx, kScreenHeight / 12, true);
        peakTiles = std::max(peakTiles, shown.roam.GetCachedTileCount());
      }
      const double resident = ResidentMiB(), accounted = double(GetAllocatedTotal()) / kMiB;
      if (screen == 0) {
        first = resident;
        accountedFirst = accounted;
        cacheFirst = double(shown.CachedBandBytes()) / kMiB;
      }
      if (screen == kScreens / 2 - 1) middle = resident;
      growth = std::max(growth, resident - first);
      accountedGrowth = std::max(accountedGrowth, accounted - accountedFirst);
    }
    lateGrowth = std::max(lateGrowth, ResidentMiB() - middle);
  }
  state.SetItemsProcessed(state.iterations() * kScreens * 3);  // scrolled frames
  state.counters["rss_first_screen_MiB"] = first;
  state.counters["rss_growth_MiB"] = growth;
  state.counters["rss_growth_late_MiB"] = lateGrowth;
  state.counters["accounted_first_screen_MiB"] = accountedFirst;
  state.counters["accounted_growth_MiB"] = accountedGrowth;
  state.counters["cache_first_screen_MiB"] = cacheFirst;
  state.counters["window_tiles_peak"] = double(peakTiles);
  state.counters["window_peak_MiB"] = double(peakTiles) * kTileSide * kTileSide * 4 / (1 << 20);
  state.counters["window_side"] = shown.roam.GetWindowSize();
  state.counters["cached_tiles"] = double(shown.roam.GetCachedTileCount());
  state.counters["cacheMiB"] = double(shown.CachedBandBytes()) / (1 << 20);
}

void Overlays(benchmark::State& state) {
  Shown shown(4, 100);
  if (!shown.ok) return state.SkipWithError("fixture");
  shown.AddOverlays();
  shown.Repaint();
  for (auto _ : state) shown.Repaint();
  Counters(state);
}

void Scroll(benchmark::State& state) {
  const int step = int(state.range(0));
  Shown shown(4, 100);
  if (!shown.ok) return state.SkipWithError("fixture");
  int direction = 1, moved = 0;
  for (auto _ : state) {
    shown.view->ScrollPinnedImageBy(step * direction, step * direction, true);
    if (++moved == 40) {
      moved = 0;
      direction = -direction;
    }
  }
  Counters(state);
}

// The peer: Qt's painter blits the screen's tiles, as cached by the
// engine, into an image of the screen's size.
void QtPainterBlit(benchmark::State& state) {
  Shown shown(int(state.range(0)), 100);
  if (!shown.ok) return state.SkipWithError("fixture");
  const ImageRect r = shown.view->GetRevealedRect();
  std::vector<CBitmap*> tiles;
  int32_t skip = 0;
  CBitmap* batch[kMaxTilesPerCall + 1] = {};
  for (;;) {
    const TileResult result = shown.roam.GetTiles(r, batch, nullptr, skip);
    for (int i = 0; i < kMaxTilesPerCall && batch[i]; ++i) tiles.push_back(batch[i]);
    if (result != TileResult::kMore) break;
  }
  QImage target(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const CBitmap* t : tiles) {
      const QImage tile = kit::WrapTile({t->Pixels(), t->Width(), t->Height(), t->Width()});
      painter.drawImage(QPoint(t->X() - r.left, t->Y() - r.top), tile);
    }
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  Counters(state);
}

}  // namespace

// threads 1: the tiles drawn one by one on the main thread; 0: on the
// engine's pool, one thread per core.
BENCHMARK(Repaint)
    ->ArgNames({"separations", "percent", "cold", "threads"})
    ->ArgsProduct({{4, 8}, {100, 25}, {0, 1}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintColdBands)
    ->ArgNames({"separations", "percent", "threads"})
    ->ArgsProduct({{8}, {100, 25}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintDotGain)
    ->ArgNames({"percent", "threads"})
    ->ArgsProduct({{100, 25}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Drag)
    ->ArgNames({"separations", "threads"})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(QtPainterBlit)
    ->ArgName("separations")
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Scroll)->ArgName("pixels")->Arg(1)->Arg(7)->Arg(20)->Arg(50)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(Overlays)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::RunOffscreenBenchmarks(argc, argv);
}
