// Tiles drawn on the engine's worker pool equal the tiles drawn one by one on
// the calling thread: display and value tiles, over depths, files per page,
// zoom levels, orientations, colour modes and dot gain. Reduced copies
// written on copy workers, while tiles are drawn, equal those of the idle
// slices. Also built alone for the ThreadSanitizer run (test_roam_threads).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

#include "GhostscriptPage.h"
#include "RoamTestSupport.h"
#include "TilePoolTestSupport.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/PageRenderer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "roam/WorkSpaceManager.h"

using namespace roamtest;

namespace {

struct Case {
  const char* name;
  int32_t depth;        // 1 or 8
  bool separateFiles;   // one file per separation
  int32_t levelOffset;  // from 100 %: -1 magnifies, 1 and 2 reduce while drawing
  int32_t degrees;
  bool mirror;
  ColorMode mode;
  bool dotGain;
  bool values;  // value tiles too, as the measurements ask
};

Bytes Tints(int32_t width, int32_t height, int seed) {
  Bytes r(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      r[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x * (3 + seed) + y * 5) & 0xFF);
  return r;
}

// The case's page files, written once for both views.
struct Page {
  Input input;
  std::vector<Sep> seps;
  static constexpr int32_t kWidth = 1100, kHeight = 600;

  explicit Page(const Case& c) {
    auto raster = [&](int seed) {
      return c.depth == 1 ? Shapes(kWidth, kHeight, seed) : Tints(kWidth, kHeight, seed);
    };
    if (c.separateFiles) {
      const Ink inks[3] = {kCyan, kMagenta, kBlack};
      for (int i = 0; i < 3; ++i) {
        const std::string name = std::string("Sep") + inks[i].name + ".pgb";
        input.WritePgb(name, Layout(kWidth, kHeight, {Channel(inks[i], raster(i + 1))}, c.depth));
        seps.push_back({name, 0, inks[i]});
      }
    } else {
      input.WritePgb("Page.pgb", Layout(kWidth, kHeight,
                                        {Channel(kCyan, raster(1)), Channel(kMagenta, raster(2)),
                                         Channel(kYellow, raster(3))},
                                        c.depth));
      seps = {{"Page.pgb", 0, kCyan}, {"Page.pgb", 1, kMagenta}, {"Page.pgb", 2, kYellow}};
    }
  }
};

struct Shown {
  CScriptedMessageBoxes boxes;
  CRoamJobs jobs;
  CRIPRoamManager roam;
  bool ok = false;

  Shown(const Case& c, const Page& page, int32_t threads) {
    AddJob(jobs, page.seps, Page::kWidth, Page::kHeight);
    roam.SetTileThreads(threads);
    if (c.dotGain) {
      DotGainSet set;
      set.GetEntry(0).SetEnabled(true);
      set.GetEntry(0).laserDot = 2.2f;
      roam.SetDotGainSet(true, set);
    }
    if (!roam.Configure(Config(jobs, page.input, c.mode)) || !roam.SyncWithJobList()) return;
    roam.SetRotation(c.degrees, c.mirror);
    ok = roam.SelectZoomLevel(roam.GetActualPixelsLevel() + c.levelOffset);
  }
};

constexpr Case kCases[] = {
    {"one-bit", 1, false, 0, 0, false, ColorMode::kAsStored, false, true},
    {"one-bit-files-turned", 1, true, 0, 90, false, ColorMode::kAsStored, false, false},
    {"one-bit-half-mirrored", 1, false, 1, 0, true, ColorMode::kAsStored, false, true},
    {"one-bit-quarter-turned", 1, true, 2, 270, true, ColorMode::kBetter, false, false},
    {"one-bit-dot-gain", 1, false, 0, 180, false, ColorMode::kAsStored, true, true},
    {"one-bit-magnified", 1, false, -1, 0, false, ColorMode::kXYZ, false, false},
    {"eight-bit", 8, false, 0, 0, false, ColorMode::kAsStored, false, true},
    {"eight-bit-files-half-xyz", 8, true, 1, 90, true, ColorMode::kXYZ, false, true},
    {"one-bit-spectral-half", 1, false, 1, 0, false, ColorMode::kSpectral, false, false},
};

}  // namespace

TEST(RoamTilePool, TilesEqualThoseDrawnOneByOne) {
  for (const Case& c : kCases) {
    const Page page(c);
    Shown one(c, page, 1), pool(c, page, 4);
    ASSERT_TRUE(one.ok && pool.ok) << c.name;
    Drawn a, b;
    ASSERT_TRUE(DrawAll(one.roam, c.values, a)) << c.name;
    ASSERT_TRUE(DrawAll(pool.roam, c.values, b)) << c.name;
    EXPECT_GT(a.size(), 1u) << c.name;
    EXPECT_TRUE(a == b) << c.name;
    // Drawn again after the tiles were dropped, from the warm band cache.
    pool.roam.InvalidateTiles();
    Drawn again;
    ASSERT_TRUE(DrawAll(pool.roam, c.values, again)) << c.name;
    EXPECT_TRUE(a == again) << c.name << " again";
  }
}

namespace {

// Overwrites `count` bytes of the file from `at` with 0xFF (method-7 code
// ending early).
void Spoil(const std::string& path, int64_t at, int64_t count) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  const std::string bytes(static_cast<size_t>(count), '\xFF');
  f.write(bytes.data(), count);
}

}  // namespace

// The tiles of a view at a reduction, drawn band by band over all of them
// (each band's columns read once, the bands on the pool side by side), equal
// the tiles drawn a tile at a time, on the pool and on one thread: a plate of
// channels stored apart wider than the tiles asked for (columns of its bands,
// decoded into the renderers' scratch where the page holds no screen of
// decoded bands) and the whole view, separations in files of their own
// (drawn one page after another), turned views and tinted paper. A band
// whose code is spoilt fails the tiles that read it as before: the same
// answers and the same tiles handed out.
TEST(RoamTilePool, TilesDrawnBandByBandEqualThoseDrawnATileAtATime) {
  struct View {
    const char* name;
    bool separateFiles;
    int32_t levelOffset, degrees;
    bool tinted, spoilt;
  } const views[] = {{"quarter, tinted", false, 2, 0, true, false},
                     {"half, turned", false, 1, 90, false, false},
                     {"quarter, files, turned, tinted", true, 2, 270, true, false},
                     {"half, spoilt", false, 1, 0, false, true}};
  const Ink inks[3] = {kCyan, kMagenta, kBlack};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    // Three rows of tiles where a band is spoilt: those above it are drawn.
    const int32_t kWidth = 3000, kHeight = v.spoilt ? 1400 : 600;
    Input input;
    std::vector<Sep> seps;
    auto layout = [&](std::vector<PgbChannel> channels) {
      PgbLayout l = Layout(kWidth, kHeight, std::move(channels));
      l.style = 4;
      l.highByteFirst = false;
      return l;
    };
    if (v.separateFiles) {
      for (int i = 0; i < 3; ++i) {
        const std::string name = std::string("Sep") + inks[i].name + ".pgb";
        input.WritePgb(name, layout({Channel(inks[i], Shapes(kWidth, kHeight, i + 1))}));
        seps.push_back({name, 0, inks[i]});
      }
    } else {
      std::vector<PgbChannel> channels;
      for (int i = 0; i < 3; ++i)
        channels.push_back(Channel(inks[i], Shapes(kWidth, kHeight, i + 1)));
      input.WritePgb("Page.pgb", layout(std::move(channels)));
      for (int i = 0; i < 3; ++i) seps.push_back({"Page.pgb", i, inks[i]});
    }
    if (v.spoilt) {
      const std::string path = input.Posix("Page.pgb");
      Spoil(path, std::filesystem::file_size(path) * 3 / 5, 256);
    }
    NamedColor paper;
    paper.red = 0.95f;
    paper.green = 0.9f;
    paper.blue = 0.7f;
    std::map<std::pair<bool, int32_t>, std::pair<Answers, Answers>> drawn;
    // Band-by-band drawing on again for the tests after, whatever fails.
    struct BandByBandAfter {
      ~BandByBandAfter() { AllowBandByBand(true); }
    } after;
    for (const auto& [bandByBand, threads] :
         {std::pair{false, 1}, std::pair{true, 1}, std::pair{true, 4}}) {
      AllowBandByBand(bandByBand);
      CScriptedMessageBoxes boxes;
      CRoamJobs jobs;
      CRIPRoamManager roam;
      AddJob(jobs, seps, kWidth, kHeight);
      roam.SetTileThreads(threads);
      ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
      roam.SetRotation(v.degrees, false);
      if (v.tinted) roam.SetPaperColor(paper);
      ASSERT_TRUE(roam.SelectZoomLevel(roam.GetActualPixelsLevel() + v.levelOffset));
      // Budgets too small for a screen of decoded bands.
      for (int32_t i = 0; i < roam.GetFileCount(); ++i)
        roam.GetDisplayBuffer(i)->SetBandBudget(32 << 10);
      const ViewSize s = roam.GetPageSize({.magnify = true, .aspect = true, .selection = true});
      const bool upright = v.degrees % 180 == 0;
      const TileRect narrow = upright ? TileRect{s.width / 3, 0, s.width / 3 + 300, s.height - 1}
                                      : TileRect{0, s.height / 3, s.width - 1, s.height / 3 + 300};
      Answers part = DrawRect(roam, narrow);
      if (bandByBand && !v.spoilt) {
        for (int32_t i = 0; i < roam.GetFileCount(); ++i) {
          EXPECT_EQ(roam.GetDisplayBuffer(i)->GetDecodedColumnBytes(), 0) << threads;
        }
      }
      roam.InvalidateTiles();
      drawn[{bandByBand, threads}] = {std::move(part),
                                      DrawRect(roam, {0, 0, s.width - 1, s.height - 1})};
    }
    const auto& expected = drawn[{false, 1}];
    EXPECT_EQ(expected.first.results.back(),
              v.spoilt ? TileResult::kFailed : TileResult::kComplete);
    EXPECT_GT(expected.first.tiles.size(), v.spoilt ? 0u : 1u);
    for (const auto& [how, answers] : drawn) {
      EXPECT_TRUE(answers.first == expected.first) << how.first << " " << how.second;
      EXPECT_TRUE(answers.second == expected.second) << how.first << " " << how.second;
    }
  }
}

// A screen whose edges cut through tiles draws of its edge tiles only what
// it shows (fewer bands decoded than its tiles whole need), each pixel as the
// whole tile drawn at once has it. The tiles drawn in part are never handed
// out for more than their drawn part: a strip scrolled in beside the screen,
// a screen moved by less than a tile, and the whole view show every pixel as
// the tiles drawn whole at once, on one thread and on the pool, upright,
// turned and mirrored, magnified, and on the second copy of a page shown twice
// side by side or one above the other.
TEST(RoamTilePool, TilesDrawnInPartShowWhatTheWholeTilesShowAndAreCompleted) {
  const int32_t kWidth = 3000, kHeight = 1400;
  Input input;
  const std::vector<Sep> seps = WriteShapesPage(input, kWidth, kHeight, 4);
  struct View {
    const char* name;
    int32_t levelOffset, degrees;
    bool mirror;
    int32_t aspectMode;
  } const views[] = {{"quarter", 2, 0, false, 1},
                     {"half, turned, mirrored", 1, 90, true, 1},
                     {"quarter, upside down", 2, 180, false, 1},
                     {"half, turned back", 1, 270, false, 1},
                     {"double size", -1, 0, false, 1},
                     {"quarter, mirrored", 2, 0, true, 1},
                     {"half, upside down, mirrored", 1, 180, true, 1},
                     {"quarter, side by side", 2, 0, false, 2},
                     {"half, one above the other", 1, 0, false, 3}};
  for (const View& v : views) {
    for (const int32_t threads : {1, 4}) {
      SCOPED_TRACE(std::string(v.name) + ", threads " + std::to_string(threads));
      PlateView reference(input, seps, kWidth, kHeight, v.levelOffset, v.degrees, v.mirror, 1,
                          v.aspectMode);
      PlateView view(input, seps, kWidth, kHeight, v.levelOffset, v.degrees, v.mirror, threads,
                     v.aspectMode);
      ASSERT_TRUE(reference.ok && view.ok);
      Drawn whole;
      ASSERT_TRUE(DrawAll(reference.roam, false, whole));
      const ViewSize s =
          view.roam.GetPageSize({.magnify = true, .aspect = true, .selection = true});
      // A screen a little wider and higher than a tile, whose four tiles
      // are each drawn in part; on the page's second copy where it has one.
      const int32_t m = std::max(view.roam.GetMagnification(), 1);
      const int32_t dx = v.aspectMode == 2 ? s.width / 2 : 0;
      const int32_t dy = v.aspectMode == 3 ? s.height / 2 : 0;
      const TileRect screen{dx + 100 * m, dy + 60 * m, dx + 401 * m - 1, dy + 321 * m - 1};
      ASSERT_LT(screen.right, s.width);
      ASSERT_LT(screen.bottom, s.height);
      size_t tiles = 0;
      TileRect bounds;
      EXPECT_TRUE(ShowsAsWhole(view.roam, screen, whole, &tiles, &bounds));
      EXPECT_EQ(tiles, 4u);
      const int64_t screenDecodes = view.Decodes();
      // The same screen again draws nothing.
      EXPECT_TRUE(ShowsAsWhole(view.roam, screen, whole));
      EXPECT_EQ(view.Decodes(), screenDecodes);

      // The same tiles drawn whole decode as many bands or more: more where
      // the screen's foot on the page is above its tiles' (upright). Tiles
      // magnified, of the page's own pixels, are drawn whole.
      PlateView wholeTiles(input, seps, kWidth, kHeight, v.levelOffset, v.degrees, v.mirror,
                           threads, v.aspectMode);
      ASSERT_TRUE(wholeTiles.ok);
      EXPECT_TRUE(ShowsAsWhole(wholeTiles.roam, bounds, whole, &tiles));
      EXPECT_EQ(tiles, 4u);
      if (v.levelOffset < 0)
        EXPECT_EQ(screenDecodes, wholeTiles.Decodes());
      else if (v.degrees == 0)
        EXPECT_LT(screenDecodes, wholeTiles.Decodes());
      else
        EXPECT_LE(screenDecodes, wholeTiles.Decodes());

      // A strip scrolled in at the right, then the screen moved by less
      // than a tile each way, then everything.
      EXPECT_TRUE(ShowsAsWhole(
          view.roam, {screen.right + 1, screen.top, screen.right + 7 * m, screen.bottom}, whole));
      EXPECT_TRUE(ShowsAsWhole(view.roam,
                               {screen.left + 150 * m, screen.top + 90 * m, screen.right + 150 * m,
                                screen.bottom + 90 * m},
                               whole));
      EXPECT_TRUE(ShowsAsWhole(view.roam, {0, 0, s.width - 1, s.height - 1}, whole));
      Drawn completed;
      ASSERT_TRUE(DrawAll(view.roam, false, completed));
      EXPECT_TRUE(completed == whole);
    }
  }
}

// A tile drawn in part whose completion fails (a band of the rest is spoilt)
// may be spoilt whole, drawn again upright at the page's size of it: it is
// never handed out again, even for the part drawn before. Turned, so that the
// edge tiles are not square; on the pool two tiles fail together.
TEST(RoamTilePool, TilesDrawnInPartThatFailWhenCompletedAreNotHandedOutSpoilt) {
  const int32_t kWidth = 3000, kHeight = 1400;
  const Ink inks[3] = {kCyan, kMagenta, kBlack};
  Input input;
  std::vector<PgbChannel> channels;
  for (int i = 0; i < 3; ++i) channels.push_back(Channel(inks[i], Shapes(kWidth, kHeight, i + 1)));
  PgbLayout layout = Layout(kWidth, kHeight, std::move(channels));
  layout.style = 4;
  layout.highByteFirst = false;
  input.WritePgb("Page.pgb", layout);
  input.WritePgb("Spoilt.pgb", layout);
  // The page's bands from row 1152 on (576 at half) fail.
  const std::string path = input.Posix("Spoilt.pgb");
  Spoil(path, std::filesystem::file_size(path) * 3 / 5, 256);
  std::vector<Sep> seps, spoilt;
  for (int i = 0; i < 3; ++i) {
    seps.push_back({"Page.pgb", i, inks[i]});
    spoilt.push_back({"Spoilt.pgb", i, inks[i]});
  }
  for (const int32_t threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    PlateView reference(input, seps, kWidth, kHeight, 1, 90, false, 1);
    PlateView view(input, spoilt, kWidth, kHeight, 1, 90, false, threads);
    ASSERT_TRUE(reference.ok && view.ok);
    Drawn whole;
    ASSERT_TRUE(DrawAll(reference.roam, false, whole));
    // Turned a quarter, the page's row y is the view's column 699 - y: the
    // screen shows page rows 259 to 559 of two tiles of page columns, whose
    // edge tiles (page rows 512 to 699, 188 high) are drawn in part.
    const TileRect screen{140, 100, 440, 400};
    size_t tiles = 0;
    EXPECT_TRUE(ShowsAsWhole(view.roam, screen, whole, &tiles));
    EXPECT_EQ(tiles, 4u);
    // A strip scrolled in over the spoilt band: both edge tiles fail.
    EXPECT_EQ(DrawRect(view.roam, {100, screen.top, 139, screen.bottom}).results.back(),
              TileResult::kFailed);
    // Back inside the parts drawn before.
    EXPECT_TRUE(ShowsAsWhole(view.roam, screen, whole, &tiles));
    EXPECT_EQ(tiles, 4u);
    EXPECT_TRUE(ShowsAsWhole(view.roam, {150, 110, 430, 390}, whole));
  }
}

// A TIFF page learns whether a band is empty as it decodes the band, under
// its read lock, while the tile threads ask band sizes under the cache's
// lock: the answers stay whole and right meanwhile.
TEST(RoamTilePool, TiffBandSizesAskedWhileBandsAreDecoded) {
  // Ink over the left third: every band holds data.
  GhostscriptPage made(ScreenedFill(150, 45, 0.5, 300), 2000, 2000);
  if (!made.made) GTEST_SKIP() << "Ghostscript missing";
  // Bands of 64 rows.
  ASSERT_TRUE(Shell("tiffcp -c g4 -r 64 " + made.input.Posix("Page.tif") + " " +
                    made.input.Posix("Strips.tif")));
  CTIFFPageBuffer page;
  const std::string path = made.input.Folder() + "Strips.tif";
  ASSERT_TRUE(page.Open({.path = path.c_str()}));
  const int32_t bands = page.GetBandsPerChannel();
  ASSERT_GT(bands, 4);
  std::atomic<bool> decoded{false};
  std::atomic<int32_t> emptyAnswers{0};
  std::thread asker([&] {
    while (!decoded.load())
      for (int32_t s = 0; s < bands; ++s) emptyAnswers += page.GetBandSize(s) == 0;
  });
  for (int32_t b = 0; b < bands; ++b) EXPECT_TRUE(page.ViewBand(b, 0)) << b;
  decoded = true;
  asker.join();
  EXPECT_EQ(emptyAnswers.load(), 0);
}

namespace {

// The page whose copies are made: two files of one separation each, or one
// file of three separations in bands tall enough that its channels are
// resampled side by side on the copy workers.
enum class CopySource { kTwoFiles, kOneFileOfThree };

// What one production of the level of 12.5 % of the page gave: the states
// and levels the steps answered, the level's view once shown, and whether
// every other copy and the overview followed.
struct Produced {
  std::vector<BackgroundState> states;
  std::vector<int32_t> handed;
  int32_t level = -1;
  Image view;
  bool allCopies = false;
  int32_t waits = 0;  // steps that found every file writing on its worker
};

// The copies are made in the background while the full view is drawn
// again and again.
void Produce(int32_t copyThreads, Produced& out, bool drawWhileWriting = true,
             CopySource source = CopySource::kTwoFiles) {
  CScriptedMessageBoxes boxes;
  Input input;
  CWorkSpaceManager workSpace;
  CRoamJobs jobs;
  CRIPRoamManager roam(&workSpace);
  const int32_t w = 4000, h = 600;
  ASSERT_TRUE(Shell("mkdir -p " + input.Posix("WorkSpace")));
  ASSERT_TRUE(workSpace.SetFolder((input.Folder() + "WorkSpace:").c_str(), 1 << 20));
  if (source == CopySource::kTwoFiles) {
    input.WritePgb("Cyan.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
    input.WritePgb("Magenta.pgb", Layout(w, h, {Channel(kMagenta, Shapes(w, h, 2))}));
    AddJob(jobs, {{"Cyan.pgb", 0, kCyan}, {"Magenta.pgb", 0, kMagenta}}, w, h);
  } else {
    // Each channel's bands stored apart, 256 rows high: 128 KiB of each
    // channel, then a short last band.
    PgbLayout layout = Layout(w, h,
                              {Channel(kCyan, Shapes(w, h, 1)), Channel(kMagenta, Shapes(w, h, 2)),
                               Channel(kYellow, Shapes(w, h, 3))});
    layout.bandHeight = 256;
    layout.style = 4;
    input.WritePgb("Page.pgb", layout);
    AddJob(jobs, {{"Page.pgb", 0, kCyan}, {"Page.pgb", 1, kMagenta}, {"Page.pgb", 2, kYellow}}, w,
           h);
  }
  RoamConfiguration c = Config(jobs, input);
  c.workSpaceFolder = input.Folder() + "WorkSpace:";
  roam.SetCopyThreads(copyThreads);
  EXPECT_EQ(roam.GetCopyThreads(), copyThreads);
  roam.SetTileThreads(3);
  ASSERT_TRUE(roam.Configure(c) && roam.SyncWithJobList());
  out.level = roam.GetActualPixelsLevel() + 3;
  ASSERT_FALSE(roam.SelectZoomLevel(out.level));  // no copy yet
  // With workers, a step that finds every file still writing changes
  // nothing, and the caller sleeps until a run ends: the step after that
  // always has something to publish.
  bool runEnded = false;
  auto idle = [&](bool record, int call) {
    int32_t level = -2;
    const BackgroundState before = roam.GetSeparationsState();
    const BackgroundState s = roam.DownSampleIdle(level, true, call % 3 == 0);
    if (record) {
      out.states.push_back(s);
      out.handed.push_back(level);
    }
    if (roam.AreCopyWorkersWriting()) {
      EXPECT_GT(copyThreads, 0);
      EXPECT_FALSE(runEnded) << "call " << call;
      EXPECT_EQ(s, before);
      EXPECT_EQ(level, -2);
      ++out.waits;
      runEnded = roam.WaitForCopyWorkers(60'000);
      EXPECT_TRUE(runEnded);
    } else {
      runEnded = false;
    }
    return s;
  };
  for (int call = 0; call < 20000; ++call) {
    const BackgroundState s = idle(true, call);
    if (s == BackgroundState::kIdle || s == BackgroundState::kFailed) break;
    if (drawWhileWriting && call % 4 == 0) {
      roam.InvalidateTiles();
      Image full;
      ASSERT_TRUE(AssembleView(roam, full)) << "call " << call;
    }
  }
  EXPECT_EQ(roam.GetTileRequestState(), 2);
  ASSERT_TRUE(roam.SelectZoomLevel(out.level));
  EXPECT_NE(roam.GetDisplayBuffer(0), roam.GetFullBuffer(0));
  ASSERT_TRUE(AssembleView(roam, out.view));
  // Every other level, then the overview from the smallest copies.
  for (int round = 0; round < 3 && !roam.AreReducedCopiesReady(); ++round)
    for (int call = 0; call < 20000 && roam.IsDownSampling(); ++call)
      ASSERT_NE(idle(false, call), BackgroundState::kFailed);
  CBitmap overview;
  out.allCopies = roam.IsDownSamplingComplete() && roam.RenderOverview(overview);
}

}  // namespace

TEST(RoamCopyWorkers, LevelIsMadeOnWorkersAndEqualsTheIdleSlices) {
  for (const CopySource source : {CopySource::kTwoFiles, CopySource::kOneFileOfThree}) {
    SCOPED_TRACE(source == CopySource::kTwoFiles ? "two files" : "one file of three");
    Produced slices, workers;
    Produce(0, slices, true, source);
    Produce(2, workers, true, source);
    ASSERT_FALSE(workers.states.empty());
    EXPECT_EQ(workers.states.back(), BackgroundState::kIdle);
    // A file completes, and the level is handed out when all is done.
    int completed = 0;
    for (const BackgroundState s : workers.states) {
      EXPECT_NE(s, BackgroundState::kFailed);
      completed += s == BackgroundState::kCompleted;
    }
    EXPECT_GE(completed, 1);
    EXPECT_EQ(workers.handed.back(), workers.level);
    EXPECT_EQ(workers.view.width, 500);
    EXPECT_TRUE(workers.view.pixels == slices.view.pixels);
    EXPECT_TRUE(slices.allCopies);
    EXPECT_TRUE(workers.allCopies);
    EXPECT_EQ(slices.waits, 0);
  }
}

// Without drawing in between (drawing settles the runs), the steps find the
// files writing; each such step changes nothing, the caller sleeps until a
// run ends, and the copies equal those of the idle slices.
TEST(RoamCopyWorkers, StepsWhileEveryFileWritesChangeNothing) {
  Produced slices, workers;
  Produce(0, slices, false);
  Produce(2, workers, false);
  EXPECT_EQ(workers.handed.back(), workers.level);
  EXPECT_TRUE(workers.view.pixels == slices.view.pixels);
  EXPECT_TRUE(workers.allCopies);
  EXPECT_EQ(slices.waits, 0);
}
