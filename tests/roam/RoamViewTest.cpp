// Zoom levels, view geometry and tiles: the tile request contract, the grid
// under the orientations and the aspect mode, the window sized by free
// memory, drawable reductions checked against netpbm, and the readers that
// serve cached levels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <map>

#include "RoamTestSupport.h"
#include "foundation/Memory.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/files/FileIO.h"
#include "platform/memory/MemoryFigures.h"
#include "roam/DownSampleKinds.h"
#include "roam/WorkSpaceManager.h"
#include "tests/support/CommandOutput.h"

using namespace roamtest;

namespace {

// A page of two separations in one PGB file, shown through a roam manager.
struct View {
  explicit View(int32_t width, int32_t height, bool linear = false,
                ColorMode mode = ColorMode::kAsStored) {
    input.WritePgb("Page.pgb", Layout(width, height,
                                      {Channel(kCyan, Shapes(width, height, 1)),
                                       Channel(kMagenta, Shapes(width, height, 2))}));
    AddJob(jobs, {{"Page.pgb", 0, kCyan}, {"Page.pgb", 1, kMagenta}}, width, height);
    RoamConfiguration c = Config(jobs, input, mode);
    c.linearZoomSteps = linear;
    configured = roam.Configure(c) && roam.SyncWithJobList();
  }
  CScriptedMessageBoxes boxes;
  Input input;
  CRoamJobs jobs;
  CRIPRoamManager roam;
  bool configured = false;
};

std::string Text(CRoamManager& roam, int32_t level) {
  return roam.FormatZoomText(level).text;
}

// One turn (and mirror) reaches any code from any other.
void TurnTo(CRoamManager& roam, OrientationCode target) {
  for (int32_t degrees = 0; degrees < 360; degrees += 90)
    for (bool mirror : {false, true}) {
      OrientationCode c = roam.GetOrientation();
      RotateOrientationCode(c, degrees, mirror);
      if (c == target) return roam.SetRotation(degrees, mirror);
    }
}

}  // namespace

TEST(RoamTiles, RequestLimitsAndResults) {
  View v(12 * 256, 12 * 256);
  ASSERT_TRUE(v.configured);
  CBitmap* tiles[kMaxTilesPerCall] = {};
  const TileRect all{0, 0, 12 * 256 - 1, 12 * 256 - 1};
  int32_t skip = 0;
  EXPECT_EQ(v.roam.GetTiles(all, tiles, nullptr, skip), TileResult::kMore);
  EXPECT_EQ(skip, 121);
  EXPECT_EQ(tiles[120]->X(), 0);  // row order: the 121st is row 10, column 0
  EXPECT_EQ(tiles[120]->Y(), 10 * 256);
  EXPECT_EQ(v.roam.GetTiles(all, tiles, nullptr, skip), TileResult::kComplete);
  EXPECT_EQ(skip, 144);
  EXPECT_NE(tiles[22], nullptr);
  EXPECT_EQ(tiles[23], nullptr);

  // A rectangle whose tiles are cached returns 2 at once and advances skip.
  skip = 0;
  const TileRect corner{12 * 256 - 300, 12 * 256 - 300, 12 * 256 - 1, 12 * 256 - 1};
  EXPECT_EQ(v.roam.GetTiles(corner, tiles, nullptr, skip), TileResult::kComplete);
  EXPECT_EQ(skip, 4);
  // Far to the right of the page: the last column.
  skip = 0;
  EXPECT_EQ(v.roam.GetTiles({90000, 0, 90010, 10}, tiles, nullptr, skip), TileResult::kComplete);
  EXPECT_EQ(tiles[0]->X(), 11 * 256);

  // The print's temporary mode: five calls of 32, 32, 32, 32 and 16 tiles.
  ASSERT_TRUE(v.roam.SetDisplayResolution(0, 0));
  bool changed = true;
  ASSERT_TRUE(v.roam.ApplyPendingView(changed));
  EXPECT_FALSE(changed);
  skip = 0;
  std::vector<int32_t> counts;
  for (TileResult r = TileResult::kMore; r == TileResult::kMore;) {
    const int32_t before = skip;
    r = v.roam.GetTiles(all, tiles, nullptr, skip);
    counts.push_back(skip - before);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{32, 32, 32, 32, 16}));
  v.roam.SwapInPendingBuffers(changed);
}

TEST(RoamTiles, MirroredAndDoubledGrids) {
  View v(300, 200);
  ASSERT_TRUE(v.configured);
  int32_t column = -1, row = -1;
  v.roam.SetRotation(0, true);
  EXPECT_EQ(v.roam.GetOrientation(), 1);
  v.roam.PixelToTile(43, 0, column, row);
  EXPECT_EQ(column, 0);
  v.roam.PixelToTile(44, 0, column, row);
  EXPECT_EQ(column, 1);
  v.roam.PixelToTile(299, 0, column, row);
  EXPECT_EQ(column, 1);
  CBitmap* tiles[kMaxTilesPerCall] = {};
  int32_t skip = 0;
  ASSERT_EQ(v.roam.GetTiles({44, 0, 50, 10}, tiles, nullptr, skip), TileResult::kComplete);
  EXPECT_EQ(tiles[0]->X(), 44);
  EXPECT_EQ(tiles[0]->Width(), 256);

  v.roam.SetRotation(0, true);  // back to 0
  v.roam.SetAspectMode(2);
  EXPECT_EQ(v.roam.GetGridColumns(), 4);
  v.roam.PixelToTile(300, 0, column, row);
  EXPECT_EQ(column, 2);
  skip = 0;
  ASSERT_EQ(v.roam.GetTiles({300, 0, 310, 10}, tiles, nullptr, skip), TileResult::kComplete);
  EXPECT_EQ(tiles[0]->X(), 300);
}

TEST(RoamTiles, RotationFollowsTheQuarterTurnArithmetic) {
  View v(64, 32);
  ASSERT_TRUE(v.configured);
  const struct {
    int32_t degrees;
    bool mirror;
    OrientationCode from, to;
  } cases[] = {{45, false, 0, 0}, {-90, false, 0, 6}, {0, true, 0, 1},
               {0, true, 2, 7},   {90, false, 0, 2},  {360, false, 0, 0}};
  for (const auto& c : cases) {
    TurnTo(v.roam, c.from);
    v.roam.SetRotation(c.degrees, c.mirror);
    EXPECT_EQ(v.roam.GetOrientation(), c.to) << c.degrees << " " << c.mirror << " " << c.from;
  }
}

TEST(RoamTiles, EveryOrientationEqualsPamflipOfTheUpright) {
  View v(600, 300);
  ASSERT_TRUE(v.configured);
  Image upright;
  ASSERT_TRUE(AssembleView(v.roam, upright));
  const std::string source = v.input.Posix("upright.pam");
  ASSERT_TRUE(WritePam(source, upright));
  const char* transforms[8] = {"",
                               "leftright",
                               "transpose,leftright",
                               "transpose,leftright,topbottom",
                               "leftright,topbottom",
                               "topbottom",
                               "transpose,topbottom",
                               "transpose"};
  for (OrientationCode code = 1; code < 8; ++code) {
    const std::string expected = v.input.Posix("flip" + std::to_string(code) + ".pam");
    if (!Shell(std::string("pamflip -xform=") + transforms[code] + " " + source + " > " + expected))
      GTEST_SKIP() << "netpbm missing";
    Image peer, ours;
    ASSERT_TRUE(ReadImage(expected, peer));
    TurnTo(v.roam, code);
    ASSERT_EQ(v.roam.GetOrientation(), code);
    ASSERT_TRUE(AssembleView(v.roam, ours)) << code;
    ASSERT_EQ(ours.width, peer.width) << code;
    ASSERT_EQ(ours.height, peer.height) << code;
    EXPECT_TRUE(ours.pixels == peer.pixels) << "orientation " << code;
  }
}

TEST(RoamTiles, DrawableQuarterMatchesPamscaleAndOpensNoFile) {
  View v(1100, 700);
  ASSERT_TRUE(v.configured);
  // One ink: the mean of the coverage and the mean of the colours agree
  // (where inks overlap, reducing before compositing is not linear).
  v.jobs.GetJob(0).GetPage(0).GetSeparation(1).selected = 0;
  ASSERT_TRUE(v.roam.SyncWithJobList());
  Image full;
  ASSERT_TRUE(AssembleView(v.roam, full));
  const std::string source = v.input.Posix("full.pam");
  ASSERT_TRUE(WritePam(source, full));
  const std::string expected = v.input.Posix("quarter.pam");
  // The box filter: the area mean of each 4 x 4 block.
  if (!Shell("pamscale -reduce 4 -filter=box " + source + " > " + expected))
    GTEST_SKIP() << "netpbm missing";
  Image peer;
  ASSERT_TRUE(ReadImage(expected, peer));

  std::map<std::string, int> opened;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Open) ++opened[e.path];
    return 0;
  });
  const int32_t m = v.roam.GetActualPixelsLevel();
  ASSERT_TRUE(v.roam.SelectZoomLevel(m + 1));
  EXPECT_EQ(v.roam.GetPageSize({}).width, 550);
  ASSERT_TRUE(v.roam.SelectZoomLevel(m + 2));
  Image quarter;
  const bool assembled = AssembleView(v.roam, quarter);
  platform::SetFileHook({});
  EXPECT_TRUE(opened.empty());
  ASSERT_TRUE(assembled);
  ASSERT_EQ(quarter.width, peer.width);
  ASSERT_EQ(quarter.height, peer.height);
  int worst = 0;
  for (size_t i = 0; i < peer.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((quarter.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((peer.pixels[i] >> shift) & 0xFF)));
  EXPECT_LE(worst, 1);
  EXPECT_EQ(v.roam.GetDisplayBuffer(0), v.roam.GetFullBuffer(0));
}

// Spectral mixing at a drawable level mixes the full-size planes, then
// shrinks: the area mean of the mixed 100 % view.
TEST(RoamTiles, SpectralQuarterIsTheMeanOfTheMixedFullView) {
  View v(1024, 512, false, ColorMode::kSpectral);
  ASSERT_TRUE(v.configured);
  ASSERT_EQ(v.roam.GetColorMode(), ColorMode::kSpectral);
  Image full;
  ASSERT_TRUE(AssembleView(v.roam, full));
  EXPECT_NE(full.At(1023, 0), full.At(300, 200));  // paper and ink differ
  const std::string source = v.input.Posix("mixed.pam");
  ASSERT_TRUE(WritePam(source, full));
  const std::string expected = v.input.Posix("mixed4.pam");
  if (!Shell("pamscale -reduce 4 -filter=box " + source + " > " + expected))
    GTEST_SKIP() << "netpbm missing";
  Image peer, quarter;
  ASSERT_TRUE(ReadImage(expected, peer));
  ASSERT_TRUE(v.roam.SelectZoomLevel(v.roam.GetActualPixelsLevel() + 2));
  ASSERT_TRUE(AssembleView(v.roam, quarter));
  ASSERT_EQ(quarter.width, 256);
  ASSERT_EQ(quarter.pixels.size(), peer.pixels.size());
  int worst = 0;
  for (size_t i = 0; i < peer.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((quarter.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((peer.pixels[i] >> shift) & 0xFF)));
  EXPECT_LE(worst, 1);
}

TEST(RoamLevels, LevelTablesAndZoomTexts) {
  View v(4100, 100);
  ASSERT_TRUE(v.configured);
  const int32_t m = v.roam.GetActualPixelsLevel();
  ASSERT_EQ(m, 3);
  // Factors 1, 2, 4, 8, 16: the 16 copy (257 x 7) is the smallest.
  EXPECT_EQ(v.roam.GetZoomLevelCount(), m + 5);
  EXPECT_EQ(Text(v.roam, 0), "800%");
  EXPECT_EQ(Text(v.roam, m), "100%");
  EXPECT_EQ(Text(v.roam, m + 3), "12.5%");
  EXPECT_EQ(Text(v.roam, m + 4), "6.25%");
  EXPECT_TRUE(v.roam.FormatZoomText(m + 2).available);
  EXPECT_FALSE(v.roam.FormatZoomText(m + 3).available);
  // A cached level without its copies is not selected.
  EXPECT_FALSE(v.roam.SelectZoomLevel(m + 3));
  EXPECT_EQ(v.roam.GetCurrentLevel(), m);

  View linear(4100, 100, true);
  ASSERT_TRUE(linear.configured);
  EXPECT_EQ(linear.roam.GetActualPixelsLevel(), 5);
  std::vector<std::string> texts;
  for (int32_t level = 0; level <= 5; ++level) texts.push_back(Text(linear.roam, level));
  EXPECT_EQ(texts, (std::vector<std::string>{"800%", "600%", "400%", "300%", "200%", "100%"}));

  ASSERT_TRUE(v.roam.SelectZoomLevel(1));
  EXPECT_EQ(v.roam.GetMagnification(), 4);
  EXPECT_EQ(v.roam.GetPageSize({.magnify = true}).width, 4100 * 4);
}

TEST(RoamLevels, SquarePixelsNeedAnIntegerRatio) {
  CScriptedMessageBoxes boxes;
  Input input;
  const struct {
    int32_t x, y;
    bool integer;
  } cases[] = {{300, 300, false}, {300, 600, true}, {300, 390, true}};
  for (const auto& c : cases) {
    PgbLayout l = Layout(64, 64, {Channel(kBlack, Shapes(64, 64, 1))});
    l.xResolution = c.x;
    l.yResolution = c.y;
    input.WritePgb("R.pgb", l);
    CRoamJobs jobs;
    AddJob(jobs, {{"R.pgb", 0, kBlack}}, 64, 64);
    CRIPRoamManager roam;
    ASSERT_TRUE(roam.Configure(Config(jobs, input)));
    ASSERT_TRUE(roam.SyncWithJobList());
    EXPECT_EQ(roam.IsIntegerResolutionRatio(), c.integer) << c.x << " x " << c.y;
  }
  // 300 x 600: square pixels halve the rows.
  PgbLayout l = Layout(64, 64, {Channel(kBlack, Shapes(64, 64, 1))});
  l.xResolution = 300;
  l.yResolution = 600;
  input.WritePgb("S.pgb", l);
  CRoamJobs jobs;
  AddJob(jobs, {{"S.pgb", 0, kBlack}}, 64, 64);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  roam.SetSquarePixels(true);
  const ViewSize s = roam.GetPageSize({});
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.height, 32);
  Image view;
  ASSERT_TRUE(AssembleView(roam, view));
  EXPECT_EQ(view.height, 32);
}

namespace {

// Reduced copies whose factor-8 copy lies ready in the input folder.
class ReadyCopies : public CWorkSpaceCopies {
 public:
  explicit ReadyCopies(std::string path)
      : CWorkSpaceCopies(std::make_unique<CRIPDownSampleManager>(nullptr)),
        path_(std::move(path)) {}
  bool IsLevelCached(int32_t index) override { return GetFactor(index) == 8; }
  bool IsLevelReady(int32_t index) const override {
    return GetFactor(index) <= 4 || GetFactor(index) == 8;
  }
  CopyLevelState GetLevelState(int32_t index) override {
    return GetFactor(index) == 8 ? CopyLevelState::kReady : CopyLevelState::kNone;
  }
  std::string GetLevelPath(int32_t) override { return path_; }

 private:
  std::string path_;
};

class CachedRoam : public CRIPRoamManager {
 public:
  explicit CachedRoam(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<IReducedCopies> CreateDownSampleManager() override {
    return std::make_unique<ReadyCopies>(path_);
  }

 private:
  std::string path_;
};

}  // namespace

TEST(RoamLevels, ReadyCachedLevelSwapsInCopyReaders) {
  CScriptedMessageBoxes boxes;
  Input input;
  input.WritePgb("Big.pgb", Layout(4100, 64, {Channel(kBlack, Shapes(4100, 64, 1))}));
  PgbLayout copy = Layout(513, 8, {Channel(kBlack, Bytes(static_cast<size_t>(8) * 513, 0x80))}, 8);
  input.WritePgb("Big8.pgb", copy);
  CRoamJobs jobs;
  AddJob(jobs, {{"Big.pgb", 0, kBlack}}, 4100, 64);
  CachedRoam roam(input.Folder() + "Big8.pgb");
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  const int32_t m = roam.GetActualPixelsLevel();
  ASSERT_TRUE(roam.FormatZoomText(m + 3).available);
  ASSERT_TRUE(roam.SelectZoomLevel(m + 3));
  CPageBuffer* shown = roam.GetDisplayBuffer(0);
  EXPECT_NE(shown, roam.GetFullBuffer(0));
  EXPECT_NE(dynamic_cast<CRIPPageBuffer*>(shown), nullptr);
  EXPECT_TRUE(shown->IsSeparationShown(0));
  EXPECT_EQ(roam.GetPageSize({}).width, 513);
  Image view;
  ASSERT_TRUE(AssembleView(roam, view));
  EXPECT_EQ(view.width, 513);
  EXPECT_EQ(view.At(5, 5), 0x007F7F7Fu);  // the copy's half tone, not the page's shapes

  ASSERT_TRUE(roam.SelectZoomLevel(m));
  EXPECT_EQ(roam.GetDisplayBuffer(0), roam.GetFullBuffer(0));
  EXPECT_EQ(roam.GetPageSize({}).width, 4100);
}

// The bands read from the page for a screen at actual pixels go once the
// view is drawn from a copy; they are read again when the view comes back.
TEST(RoamLevels, PageDrawnFromACopyHoldsNoBandsOfThePage) {
  CScriptedMessageBoxes boxes;
  Input input;
  input.WritePgb("Big.pgb", Layout(4100, 512, {Channel(kBlack, Shapes(4100, 512, 1))}));
  PgbLayout copy = Layout(513, 64, {Channel(kBlack, Bytes(size_t{64} * 513, 0x80))}, 8);
  input.WritePgb("Big8.pgb", copy);
  CRoamJobs jobs;
  AddJob(jobs, {{"Big.pgb", 0, kBlack}}, 4100, 512);
  CachedRoam roam(input.Folder() + "Big8.pgb");
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  const int32_t m = roam.GetActualPixelsLevel();
  Image page;
  ASSERT_TRUE(AssembleView(roam, page));
  CPageBuffer& full = *roam.GetFullBuffer(0);
  const int64_t band = full.BandGeometry(0).decodedSize;
  ASSERT_GT(full.GetCachedBandBytes(), 2 * band);

  ASSERT_TRUE(roam.SelectZoomLevel(m + 3));
  Image reduced;
  ASSERT_TRUE(AssembleView(roam, reduced));
  // The current band may stay (the purge spares it too), nothing more.
  EXPECT_LE(full.GetCachedBandBytes(), 2 * band);

  ASSERT_TRUE(roam.SelectZoomLevel(m));
  Image again;
  ASSERT_TRUE(AssembleView(roam, again));
  EXPECT_EQ(again.pixels, page.pixels);
}

TEST(RoamTiles, NothingShownAnswersOne) {
  View v(300, 200);
  ASSERT_TRUE(v.configured);
  for (int32_t s = 0; s < 2; ++s) v.jobs.GetJob(0).GetPage(0).GetSeparation(s).selected = 0;
  ASSERT_TRUE(v.roam.SyncWithJobList());
  CBitmap* tiles[kMaxTilesPerCall] = {};
  int32_t skip = 0;
  EXPECT_EQ(v.roam.GetTiles({0, 0, 299, 199}, tiles, nullptr, skip), TileResult::kNothingShown);
  EXPECT_EQ(tiles[0], nullptr);
  EXPECT_EQ(skip, 0);
}

TEST(RoamTiles, WindowSizeFollowsTheMemoryFigures) {
  EXPECT_EQ(CRoamManager::WindowSizeFor(24LL << 30), 31);
  EXPECT_EQ(CRoamManager::WindowSizeFor(1024LL << 20), 31);
  EXPECT_EQ(CRoamManager::WindowSizeFor((1024LL << 20) - 1), 29);
  EXPECT_EQ(CRoamManager::WindowSizeFor(32LL << 20), 5);
  EXPECT_EQ(CRoamManager::WindowSizeFor(1 << 20), 3);

  View v(600, 300);
  ASSERT_TRUE(v.configured);
  const int32_t initial = v.roam.GetInitialWindowSize();
  platform::SetPhysicalMemorySource([] { return uint64_t{1} << 20; });
  platform::SetAvailableMemorySource([] { return uint64_t{512} << 10; });
  ResetMemoryBudget();
  for (int i = 0; i < 40; ++i) {
    CBitmap* tiles[kMaxTilesPerCall] = {};
    int32_t skip = 0;
    v.roam.InvalidateTiles();
    v.roam.GetTiles({0, 0, 10, 10}, tiles, nullptr, skip);
  }
  const int32_t settled = v.roam.GetWindowSize();
  platform::SetPhysicalMemorySource({});
  platform::SetAvailableMemorySource({});
  ResetMemoryBudget();
  EXPECT_EQ(settled, std::min(10, initial));
}

// A row of tiles whose page rows meet the bands' edges decodes those bands
// only, on the tile pool as one by one: without dot gain nothing reads the
// rows beyond (the bands of the rows above and below were decoded ahead).
TEST(RoamTiles, RowOfTilesDecodesTheBandsOfItsRowsOnly) {
  for (const int32_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    View v(1024, 1024);
    ASSERT_TRUE(v.configured);
    v.roam.SetTileThreads(threads);
    const CPageBuffer& page = *v.roam.GetDisplayBuffer(0);
    ASSERT_EQ(page.bandHeight, 64);
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    int32_t skip = 0;
    // Rows 256 to 511: bands 4 to 7.
    ASSERT_EQ(v.roam.GetTiles({0, 256, 1023, 511}, tiles, nullptr, skip), TileResult::kComplete);
    EXPECT_EQ(skip, 4);
    EXPECT_EQ(page.GetDecodeCount(), 4);
  }
}

TEST(RoamTiles, DragHoldsAFewScreensOfTilesAndOneScreenOfBands) {
  // A page of 12 x 8 tiles, a window that would hold all of them, and a pane
  // of 512 x 384 dragged right and back and down, as the roam pane asks for
  // its view: every tile handed out is compared with the page drawn whole
  // by another engine.
  constexpr int32_t kWidth = 3072, kHeight = 2048, kPaneWidth = 512, kPaneHeight = 384;
  Image whole;
  {
    View reference(kWidth, kHeight);
    ASSERT_TRUE(reference.configured);
    ASSERT_TRUE(AssembleView(reference.roam, whole));
  }
  for (const int32_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    View v(kWidth, kHeight);
    ASSERT_TRUE(v.configured);
    v.roam.SetTileThreads(threads);
    ASSERT_GE(v.roam.GetWindowSize(), 12);
    RoamConfiguration c = Config(v.jobs, v.input);
    c.viewWidth = kPaneWidth;
    c.viewHeight = kPaneHeight;
    ASSERT_TRUE(v.roam.Configure(c) && v.roam.SyncWithJobList());
    const CPageBuffer& page = *v.roam.GetDisplayBuffer(0);
    auto request = [&](int32_t x, int32_t y, std::vector<CBitmap*>& handed) {
      CBitmap* tiles[kMaxTilesPerCall + 1] = {};
      int32_t skip = 0;
      const TileRect r{x, y, x + kPaneWidth - 1, y + kPaneHeight - 1};
      ASSERT_EQ(v.roam.GetTiles(r, tiles, nullptr, skip), TileResult::kComplete);
      handed.clear();
      for (int i = 0; tiles[i]; ++i) {
        const CBitmap& t = *tiles[i];
        handed.push_back(tiles[i]);
        int64_t differing = 0;
        for (int32_t ty = 0; ty < t.Height(); ++ty)
          for (int32_t tx = 0; tx < t.Width(); ++tx)
            differing += t.Pixels()[static_cast<size_t>(ty) * t.Width() + tx] !=
                         whole.At(t.X() + tx, t.Y() + ty);
        EXPECT_EQ(differing, 0) << "tile at " << t.X() << ", " << t.Y();
      }
      // A screen of tiles and two more beside it (at most 3 x 3 tiles a
      // screen), however large the window.
      EXPECT_LE(v.roam.GetCachedTileCount(), 3u * 9);
    };
    std::vector<CBitmap*> handed, before, again;
    int32_t x = 0, y = 0;
    request(x, y, handed);
    // Tiles and bands after the first screen: the bands held stay those of
    // one screen's rows as the rows change, and the blocks beside the band
    // cache's grow to a screen and two more of tiles at most (and the
    // renderers' scratch, far less than a tile).
    const int64_t keptDecoded = page.GetKeptDecodedBytes();
    EXPECT_GT(keptDecoded, 0);
    const int64_t firstScreen = GetAllocatedTotal() - page.GetCachedBandBytes();
    const int64_t firstTiles = static_cast<int64_t>(v.roam.GetCachedTileCount());
    const int64_t tileBytes = static_cast<int64_t>(AccountedBlockSize(256 * 256 * 4));
    for (int32_t step = 0; step < 40; ++step) {
      before = handed;
      const int32_t bx = x, by = y;
      x += step % 28 < 14 ? 160 : -160;
      y += 24;
      request(x, y, handed);
      EXPECT_EQ(page.GetKeptDecodedBytes(), keptDecoded) << "step " << step;
      EXPECT_LE(GetAllocatedTotal() - page.GetCachedBandBytes() - firstScreen,
                (3 * 9 - firstTiles + 1) * tileBytes)
          << "step " << step;
      if (step == 14) {
        // The screen just left comes back as it was kept, not drawn again.
        request(bx, by, again);
        EXPECT_EQ(again, before);
        request(x, y, handed);
      }
    }
  }
}

namespace {

// A blank 1-bit TIFF of the B1 plate at 2400 dpi (97,323 x 74,646 pixels),
// a few KiB with Group 4 coding.
bool WriteB1Plate(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  const uint32_t width = 97323, height = 74646;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 256);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 2400.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 2400.0);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> row((width + 7) / 8, 0);
  bool ok = true;
  for (uint32_t y = 0; y < height && ok; ++y) ok = TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
  TIFFClose(tiff);
  return ok;
}

}  // namespace

TEST(RoamLevels, OverviewOfAPlateWithoutCopiesDrawsNothingAndAsksForThem) {
  CScriptedMessageBoxes boxes;
  Input input;
  ASSERT_TRUE(WriteB1Plate(input.Posix("Plate.tif")));
  CRoamJobs jobs;
  AddJob(jobs, {{"Plate.tif", 0, kBlack}}, 97323, 74646, 12, 2400);
  CWorkSpaceManager workSpace;
  CTIFFRoamManager roam(&workSpace);
  RoamConfiguration c = Config(jobs, input);
  ASSERT_TRUE(UseWorkSpace(input, workSpace, c));
  ASSERT_TRUE(roam.Configure(c));
  ASSERT_TRUE(roam.SyncWithJobList());
  const int32_t m = roam.GetActualPixelsLevel();
  EXPECT_FALSE(roam.IsDownSamplingComplete());
  const int64_t before = GetAllocatedTotal();
  roam.SetProgressInterval(700);  // as a slow overview left it
  CBitmap overview;
  EXPECT_FALSE(roam.RenderOverview(overview));
  EXPECT_TRUE(overview.IsEmpty());
  // Nothing of the page is drawn: what is allocated are the buffers of the
  // copies the refusal asked for (12 MB), where the plate read at its
  // smallest scale would take gigabytes.
  EXPECT_TRUE(roam.IsDownSampling());
  EXPECT_LE(GetAllocatedTotal() - before, int64_t{32} << 20);
  // Refused, the overview shows the copies' progress at the shortest interval.
  EXPECT_EQ(roam.GetProgressInterval(), 60u);
  // The view is untouched and still serves tiles at 100 %.
  EXPECT_EQ(roam.GetCurrentLevel(), m);
  EXPECT_EQ(roam.GetPageSize({}).width, 97323);
  CBitmap* tiles[kMaxTilesPerCall] = {};
  int32_t skip = 0;
  EXPECT_EQ(roam.GetTiles({50000, 40000, 50100, 40100}, tiles, nullptr, skip),
            TileResult::kComplete);
  ASSERT_NE(tiles[0], nullptr);
  EXPECT_EQ(tiles[0]->Pixels()[0], 0x00FFFFFFu);
}

TEST(RoamLevels, OverviewOfASmallPageIsTheWholePage) {
  View v(700, 300);
  ASSERT_TRUE(v.configured);
  ASSERT_TRUE(v.roam.IsDownSamplingComplete());
  CBitmap overview;
  ASSERT_TRUE(v.roam.RenderOverview(overview));
  // Factors 1 and 2: the smallest level is the half-size one.
  EXPECT_EQ(overview.Width(), 350);
  EXPECT_EQ(overview.Height(), 150);
  EXPECT_EQ(v.roam.GetCurrentLevel(), v.roam.GetActualPixelsLevel());
  EXPECT_EQ(v.roam.GetDisplayBuffer(0), v.roam.GetFullBuffer(0));
}

// The overview of a small page of high resolution: a 60 % black halftone
// (120 lpi at 15 degrees) of 2400 x 2400 pixels that Ghostscript screens at
// 2400 dpi has no copy below the 192 dpi of the Viewer's default level
// option (its smallest copy, by 8, is of 300 dpi), and its overview stayed
// blank in every colour method while the same pixels at 1200 dpi were grey.
// The overview refused for want of its copies asks for them, as a zoom level
// does, without zooming the view to its level: once the steps have made
// them it shows the grey of the page as its quarter does.
TEST(RoamLevels, OverviewOfASmallPlateOfHighResolutionIsItsGrey) {
  const std::string screen =
      "%!PS\n120 15 {dup mul exch dup mul add 1 exch sub} setscreen\n"
      "0.4 setgray 0 0 1000 1000 rectfill showpage\n";
  for (const auto& [dpi, mode] : {std::pair{2400, ColorMode::kAsStored},
                                  {2400, ColorMode::kSpectral},
                                  {1200, ColorMode::kAsStored}}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi, colour mode " +
                 std::to_string(static_cast<int>(mode)));
    CScriptedMessageBoxes boxes;
    Input input;
    std::ofstream(input.Posix("screen.ps")) << screen;
    if (!Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r" + std::to_string(dpi) +
               " -g2400x2400 -sOutputFile=" + input.Posix("Plate.tif") + " " +
               input.Posix("screen.ps")))
      GTEST_SKIP() << "Ghostscript missing";
    CRoamJobs jobs;
    AddJob(jobs, {{"Plate.tif", 0, kBlack}}, 2400, 2400, 12, dpi);
    CWorkSpaceManager workSpace;
    CTIFFRoamManager roam(&workSpace);
    RoamConfiguration c = Config(jobs, input, mode);
    ASSERT_TRUE(UseWorkSpace(input, workSpace, c));
    c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kResolution);
    c.linearZoomSteps = true;
    ASSERT_TRUE(roam.Configure(c));
    ASSERT_TRUE(roam.SyncWithJobList());
    ASSERT_TRUE(RunIdleSteps(roam));
    // The level option writes the copy by 8 of 150 dpi, not of 300 dpi.
    EXPECT_EQ(roam.IsDownSamplingComplete(), dpi == 1200);
    // Asked for again after the steps until it is drawn from the copies of
    // the colour method (the composite copy's once the files' are made).
    CBitmap overview(CBitmap::kPacked);
    bool drawn = false;
    for (int round = 0; round < 4 && !drawn; ++round) {
      drawn = roam.RenderOverview(overview) && !roam.IsDownSampling();
      if (!drawn) ASSERT_TRUE(RunIdleSteps(roam));
    }
    ASSERT_TRUE(drawn);
    EXPECT_EQ(roam.GetCurrentLevel(), roam.GetActualPixelsLevel());
    ASSERT_EQ(overview.Width(), 300);
    // 100, 50, 33.3 and 25 % are drawn from the page.
    ASSERT_TRUE(roam.SelectZoomLevel(roam.GetActualPixelsLevel() + 3));
    Image quarter;
    ASSERT_TRUE(AssembleView(roam, quarter));
    ASSERT_EQ(quarter.width, 600);
    const auto mean = [](const uint32_t* pixels, size_t n, int shift) {
      double sum = 0;
      for (size_t i = 0; i < n; ++i) sum += (pixels[i] >> shift) & 0xFF;
      return sum / static_cast<double>(n);
    };
    for (int shift : {0, 8, 16}) {
      const double page = mean(quarter.pixels.data(), quarter.pixels.size(), shift);
      EXPECT_GT(page, 60);
      EXPECT_LT(page, 180);
      EXPECT_NEAR(mean(overview.Pixels(), static_cast<size_t>(overview.PlaneBytes()), shift), page,
                  3);
    }
  }
}

// A flat 20 % cyan ground of odd size stays flat to its right edge and foot
// in every colour method: in the overview and at every reduced zoom level,
// drawn from the page or from its copies (whose last blocks hold fewer
// pixels of the page than whole ones, and count nothing beyond it).
TEST(RoamLevels, AFlatGroundStaysFlatToItsEdgesInEveryColourMethod) {
  const int32_t w = 1239, h = 877;
  for (const ColorMode mode : {ColorMode::kAsStored, ColorMode::kBetter, ColorMode::kXYZ,
                               ColorMode::kSpectral, ColorMode::kCIEXYZ, ColorMode::kCIELab}) {
    SCOPED_TRACE("colour mode " + std::to_string(static_cast<int>(mode)));
    CScriptedMessageBoxes boxes;
    Input input;
    input.WritePgb("Ground.pgb",
                   Layout(w, h, {Channel(kCyan, Bytes(static_cast<size_t>(w) * h, 51))}, 8));
    CRoamJobs jobs;
    AddJob(jobs, {{"Ground.pgb", 0, kCyan}}, w, h);
    CWorkSpaceManager workSpace;
    CRIPRoamManager roam(&workSpace);
    RoamConfiguration c = Config(jobs, input, mode);
    ASSERT_TRUE(UseWorkSpace(input, workSpace, c));
    ASSERT_TRUE(roam.Configure(c));
    ASSERT_TRUE(roam.SyncWithJobList());
    ASSERT_TRUE(RunIdleSteps(roam));
    CBitmap overview(CBitmap::kPacked);
    ASSERT_TRUE(roam.RenderOverview(overview));
    const uint32_t ground = overview.Pixels()[overview.PlaneBytes() / 2 + overview.Width() / 2];
    if (mode == ColorMode::kAsStored) EXPECT_EQ(ground, 0x00CCFFFFu);
    for (int64_t i = 0; i < overview.PlaneBytes(); ++i)
      ASSERT_EQ(overview.Pixels()[i], ground)
          << "overview at " << i % overview.Width() << "," << i / overview.Width();
    for (int32_t level = roam.GetActualPixelsLevel() + 1; level < roam.GetZoomLevelCount();
         ++level) {
      if (!roam.SelectZoomLevel(level)) {
        ASSERT_TRUE(RunIdleSteps(roam));
        ASSERT_TRUE(roam.SelectZoomLevel(level)) << level;
      }
      Image view;
      ASSERT_TRUE(AssembleView(roam, view));
      for (int32_t y = 0; y < view.height; ++y)
        for (int32_t x = 0; x < view.width; ++x)
          ASSERT_EQ(view.At(x, y), ground) << "level " << level << " at " << x << "," << y;
    }
  }
}

// The overview shows the page as the view does: for every orientation it is
// the upright overview turned the same way, and so are the page pixels its
// columns and rows stand for (the last column and row of 701 x 301 pixels
// reduced by two hold one), by which it is scaled into its pane.
TEST(RoamLevels, OverviewFollowsTheOrientation) {
  View v(701, 301);
  ASSERT_TRUE(v.configured);
  auto pixels = [](const CBitmap& b) {
    return std::vector<uint32_t>(b.Pixels(), b.Pixels() + b.PlaneBytes());
  };
  CBitmap upright(CBitmap::kPacked);
  ASSERT_TRUE(v.roam.RenderOverview(upright));
  const PictureWeights uprightWeights = v.roam.GetOverviewWeights();
  ASSERT_EQ(uprightWeights.columns.size(), static_cast<size_t>(upright.Width()));
  ASSERT_EQ(uprightWeights.rows.size(), static_cast<size_t>(upright.Height()));
  EXPECT_EQ(uprightWeights.columns.front(), 2);
  EXPECT_EQ(uprightWeights.columns.back(), 1);
  EXPECT_EQ(uprightWeights.rows.back(), 1);
  for (int32_t code = 1; code < 8; ++code) {
    SCOPED_TRACE(code);
    TurnTo(v.roam, static_cast<OrientationCode>(code));
    ASSERT_EQ(static_cast<int32_t>(v.roam.GetOrientation()), code);
    CBitmap turned(CBitmap::kPacked), expected(CBitmap::kPacked);
    ASSERT_TRUE(v.roam.RenderOverview(turned));
    ASSERT_TRUE(expected.Assign(upright));
    ASSERT_TRUE(expected.Orient(code));
    ASSERT_EQ(turned.Width(), expected.Width());
    ASSERT_EQ(turned.Height(), expected.Height());
    EXPECT_EQ(pixels(turned), pixels(expected));
    const ViewSize shown = v.roam.GetPageSize({.magnify = false, .aspect = false});
    EXPECT_EQ(turned.Width() > turned.Height(), shown.width > shown.height);
    PictureWeights expectedWeights = uprightWeights;
    expectedWeights.Orient(code);
    EXPECT_EQ(v.roam.GetOverviewWeights().columns, expectedWeights.columns);
    EXPECT_EQ(v.roam.GetOverviewWeights().rows, expectedWeights.rows);
  }
}

// The overview's drawing time sets how often the copies' progress is shown:
// ten times as long, never under 60 ticks. Asked for again with nothing
// changed, the overview is the picture drawn last, and the interval stays
// that drawing's.
TEST(RoamLevels, OverviewTimeSetsTheProgressInterval) {
  View v(700, 300);
  ASSERT_TRUE(v.configured);
  uint64_t now = 1000, step = 0;
  platform::SetTickSource([&] { return now += step; });
  CBitmap overview(CBitmap::kPacked);
  ASSERT_TRUE(v.roam.RenderOverview(overview));
  EXPECT_EQ(v.roam.GetProgressInterval(), 60u);
  step = 50;
  v.roam.SetNegative(true);  // drawn again
  ASSERT_TRUE(v.roam.RenderOverview(overview));
  EXPECT_GE(v.roam.GetProgressInterval(), 500u);
  EXPECT_EQ(v.roam.GetProgressInterval() % 50, 0u);
  const uint64_t interval = v.roam.GetProgressInterval();
  step = 1;
  CBitmap again(CBitmap::kPacked);
  ASSERT_TRUE(v.roam.RenderOverview(again));
  EXPECT_EQ(v.roam.GetOverviewDraws(), 2);
  EXPECT_EQ(v.roam.GetProgressInterval(), interval);
  ASSERT_EQ(again.ByteCount(), overview.ByteCount());
  EXPECT_EQ(std::memcmp(again.Bytes(), overview.Bytes(), static_cast<size_t>(again.ByteCount())),
            0);
  platform::SetTickSource({});
}

// The driver shows a page file as render-page draws it.
TEST(RoamViewTool, WritesWhatRenderPageDraws) {
  Input input;
  input.WritePgb("Page.pgb", Layout(600, 300,
                                    {Channel(kCyan, Shapes(600, 300, 1)),
                                     Channel(kMagenta, Shapes(600, 300, 2))}));
  const std::string tools = std::string(PREPRESS_BINARY_DIR) + "/tools/";
  const std::string page = input.Posix("Page.pgb");
  ASSERT_TRUE(Shell(tools + "roam-view/roam-view -o " + input.Posix("roam.pam") + " " + page));
  ASSERT_TRUE(
      Shell(tools + "render-page/render-page -o " + input.Posix("render.pam") + " " + page));
  ASSERT_TRUE(Shell(tools + "roam-view/roam-view --zoom 50 --orientation 6 -o " +
                    input.Posix("turned.pam") + " " + page));
  Image roam, render, turned;
  ASSERT_TRUE(ReadImage(input.Posix("roam.pam"), roam));
  ASSERT_TRUE(ReadImage(input.Posix("render.pam"), render));
  ASSERT_TRUE(ReadImage(input.Posix("turned.pam"), turned));
  EXPECT_EQ(roam.width, 600);
  EXPECT_TRUE(roam.pixels == render.pixels);
  EXPECT_EQ(turned.width, 150);
  EXPECT_EQ(turned.height, 300);
  EXPECT_FALSE(
      Shell(tools + "roam-view/roam-view --zoom 25 -o " + input.Posix("x.pam") + " " + page));
}

// The driver's refusals name the file and the fault: separation files of
// two sizes (the engine refuses such a page without a word), and the
// overview of a small Deflate page whose strip is damaged, drawn from the
// page itself: the fault its own reader met is said, not "the overview
// needs the reduced copies".
TEST(RoamViewTool, RefusalsNameTheFileAndTheFault) {
  Input input;
  if (!Shell("pgmnoise -randomseed=3 600 400 2>/dev/null | pamtotiff 2>/dev/null > " +
             input.Posix("noise.tif") + " && pgmnoise -randomseed=4 300 200 2>/dev/null | " +
             "pamtotiff 2>/dev/null > " + input.Posix("small.tif") + " && tiffcp -c zip -r 400 " +
             input.Posix("noise.tif") + " " + input.Posix("zip.tif")))
    GTEST_SKIP() << "netpbm or libtiff-tools missing";
  uint64_t offset = 0;
  {
    TIFF* tiff = TIFFOpen(input.Posix("zip.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint64_t* offsets = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_EQ(TIFFNumberOfStrips(tiff), 1u);
    offset = offsets[0];
    TIFFClose(tiff);
  }
  {
    std::fstream file(input.Posix("zip.tif"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset + 2));
    for (int i = 0; i < 38; ++i) file.put(static_cast<char>(0x5A + 7 * i));
  }
  struct Case {
    const char* name;
    std::string arguments;
    std::string said;
  };
  const Case cases[] = {
      {"files of two sizes", input.Posix("noise.tif") + " " + input.Posix("small.tif"),
       input.Posix("small.tif") +
           ": 300 x 200 pixels, where the page's first file, noise.tif, has 600 x 400\n"},
      {"the full view of the damaged page", input.Posix("zip.tif"),
       input.Posix("zip.tif") + ": Corrupt Image (ZIPDecode: Decoding error at scanline 0).\n"},
      {"its overview", "--overview " + input.Posix("zip.tif"),
       input.Posix("zip.tif") + ": Corrupt Image (ZIPDecode: Decoding error at scanline 0).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    const std::string said =
        RunCommand(std::string(PREPRESS_BINARY_DIR) + "/tools/roam-view/roam-view -o " +
                       input.Posix("out.png") + " " + c.arguments + " 2>&1",
                   &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(said.starts_with(c.said)) << said;
    // The last words say what could not be done.
    EXPECT_EQ(said.find("reduced copies"), std::string::npos) << said;
  }
}

// The driver's background steps and thumbnail: the 12.5 % level made in
// idle steps equals the one made directly, and the TMB file holds the
// picture the image shows.
TEST(RoamViewTool, IdleStepsAndThumbnail) {
  Input input;
  input.WritePgb("Big.pgb", Layout(4000, 600, {Channel(kCyan, Shapes(4000, 600, 1))}));
  const std::string tool = std::string(PREPRESS_BINARY_DIR) + "/tools/roam-view/roam-view ";
  const std::string page = input.Posix("Big.pgb");
  ASSERT_TRUE(Shell(tool + "--idle --zoom 12.5 -o " + input.Posix("idle.pam") + " " + page));
  ASSERT_TRUE(Shell(tool + "--zoom 12.5 -o " + input.Posix("direct.pam") + " " + page));
  ASSERT_TRUE(Shell(tool + "--thumbnail " + input.Posix("t.TMB") + " -o " + input.Posix("t.pam") +
                    " " + page));
  Image idle, direct, picture;
  ASSERT_TRUE(ReadImage(input.Posix("idle.pam"), idle));
  ASSERT_TRUE(ReadImage(input.Posix("direct.pam"), direct));
  ASSERT_TRUE(ReadImage(input.Posix("t.pam"), picture));
  EXPECT_EQ(idle.width, 500);
  EXPECT_TRUE(idle.pixels == direct.pixels);
  ASSERT_EQ(picture.width, 64);
  ASSERT_EQ(picture.height, 10);
  std::ifstream tmb(input.Posix("t.TMB"), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(tmb)), {});
  ASSERT_EQ(bytes.size(), 32u + 64 * 10 * 4);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint8_t* p = &bytes[32 + i * 4];
    EXPECT_EQ((uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]), picture.pixels[i] & 0xFFFFFF);
  }
}

// In the colour modes the driver shows a cached level and the overview
// from the composite copy it makes, as the Viewer does: the flat patches
// of a 600-dpi contone page keep their 100 % colours (they came out unmixed
// on white, and the composite copy drew its planes in the separations'
// inks).
TEST(RoamViewTool, CachedLevelsShowTheColoursOfTheFullSizeView) {
  Input input;
  // Cyan, magenta, yellow and black 40 % and a rich brown, an inch each.
  std::ofstream(input.Posix("patches.ps"))
      << "%!PS\n.4 0 0 0 setcmykcolor 0 0 72 72 rectfill\n"
         "0 .4 0 0 setcmykcolor 72 0 72 72 rectfill\n"
         "0 0 .4 0 setcmykcolor 144 0 72 72 rectfill\n"
         "0 0 0 .4 setcmykcolor 216 0 72 72 rectfill\n"
         ".1 .25 .5 .75 setcmykcolor 288 0 72 72 rectfill showpage\n";
  if (!Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff32nc -r600 -g3600x600 -sOutputFile=" +
             input.Posix("Patches.tif") + " " + input.Posix("patches.ps")))
    GTEST_SKIP() << "Ghostscript missing";
  const std::string tool = std::string(PREPRESS_BINARY_DIR) + "/tools/roam-view/roam-view ";
  const std::string page = input.Posix("Patches.tif");
  // The level made directly, or in the view's idle steps.
  for (const auto& [mode, idle] : {std::pair{1, ""}, std::pair{3, "--idle "}}) {
    SCOPED_TRACE("colour mode " + std::to_string(mode) + " " + idle);
    const std::string m = "--colour-mode " + std::to_string(mode) + " ";
    ASSERT_TRUE(Shell(tool + m + "-o " + input.Posix("full.pam") + " " + page));
    ASSERT_TRUE(
        Shell(tool + m + idle + "--zoom 12.5 -o " + input.Posix("eighth.pam") + " " + page));
    ASSERT_TRUE(Shell(tool + m + "--overview -o " + input.Posix("overview.pam") + " " + page));
    Image full, eighth, overview;
    ASSERT_TRUE(ReadImage(input.Posix("full.pam"), full));
    ASSERT_TRUE(ReadImage(input.Posix("eighth.pam"), eighth));
    ASSERT_TRUE(ReadImage(input.Posix("overview.pam"), overview));
    ASSERT_EQ(eighth.width, 450);
    ASSERT_EQ(overview.width, 450);
    for (int32_t patch = 0; patch < 6; ++patch) {
      const uint32_t expected = full.At(patch * 600 + 300, 300);
      for (const Image* reduced : {&eighth, &overview}) {
        const uint32_t seen = reduced->At(patch * 75 + 37, 37);
        for (int shift : {0, 8, 16})
          EXPECT_NEAR(static_cast<int>((seen >> shift) & 0xFF),
                      static_cast<int>((expected >> shift) & 0xFF), 2)
              << "patch " << patch << std::hex << ": " << seen << " for " << expected;
      }
    }
  }
}

// A cached level through the WorkSpace cache: refused while its copies are
// missing (their production starts), shown from the copies once written,
// and close to the area mean of the full view.
TEST(RoamLevels, CachedLevelFromTheWorkSpaceMatchesPamscale) {
  CScriptedMessageBoxes boxes;
  Input input;
  const int32_t w = 4200, h = 600;
  input.WritePgb("Page.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
  ASSERT_EQ(std::system(("mkdir -p " + input.Posix("WorkSpace")).c_str()), 0);
  CWorkSpaceManager workSpace;
  ASSERT_TRUE(workSpace.SetFolder((input.Folder() + "WorkSpace:").c_str(), 1 << 20));
  CRoamJobs jobs;
  AddJob(jobs, {{"Page.pgb", 0, kCyan}}, w, h);
  CRIPRoamManager roam(&workSpace);
  RoamConfiguration c = Config(jobs, input);
  c.workSpaceFolder = input.Folder() + "WorkSpace:";
  ASSERT_TRUE(roam.Configure(c));
  ASSERT_TRUE(roam.SyncWithJobList());
  Image full;
  ASSERT_TRUE(AssembleView(roam, full));
  ASSERT_TRUE(WritePam(input.Posix("full.pam"), full));
  if (!Shell("pamscale -reduce 8 -filter=box " + input.Posix("full.pam") + " > " +
             input.Posix("eighth.pam")))
    GTEST_SKIP() << "netpbm missing";

  const int32_t level = roam.GetActualPixelsLevel() + 3;
  ASSERT_EQ(roam.GetZoomPercent(level), 12.5);
  EXPECT_FALSE(roam.SelectZoomLevel(level));
  EXPECT_EQ(roam.GetCurrentLevel(), roam.GetActualPixelsLevel());
  IReducedCopies& copies = *roam.GetDownSampleManager(0);
  for (int slices = 0; copies.ProcessSlice(); ++slices) ASSERT_LT(slices, 100000);
  ASSERT_TRUE(roam.FormatZoomText(level).available);
  ASSERT_TRUE(roam.SelectZoomLevel(level));
  EXPECT_NE(roam.GetDisplayBuffer(0), roam.GetFullBuffer(0));
  Image eighth, peer;
  ASSERT_TRUE(AssembleView(roam, eighth));
  ASSERT_TRUE(ReadImage(input.Posix("eighth.pam"), peer));
  ASSERT_EQ(eighth.width, peer.width);
  ASSERT_EQ(eighth.height, peer.height);
  int worst = 0;
  for (size_t i = 0; i < peer.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((eighth.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((peer.pixels[i] >> shift) & 0xFF)));
  EXPECT_LE(worst, 2);
}

// A file whose separations are all hidden is drawn no more: the band
// indexes of the screen it was last drawn for keep to the page's limit
// (36 bands of 300 KB of index points a file, a screen's more than it).
TEST(RoamTiles, AFileWhollyHiddenKeepsItsIndexesToTheLimit) {
  constexpr int32_t kWidth = 800000, kHeight = 36 * 256;
  auto dots = [](const Ink& ink) {
    PgbChannel c = Channel(ink, Bytes(8 * 64, 0));
    c.tileWidth = c.tileHeight = 64;
    for (int32_t y = 0; y < 64; ++y) c.raster[static_cast<size_t>(y) * 8] = 0x80;
    return c;
  };
  CScriptedMessageBoxes boxes;
  Input input;
  for (const auto& [name, ink] : {std::pair{"Black.pgb", kBlack}, std::pair{"Cyan.pgb", kCyan}}) {
    PgbLayout layout = Layout(kWidth, kHeight, {dots(ink)});
    layout.bandHeight = 256;
    input.WritePgb(name, layout);
  }
  CRoamJobs jobs;
  AddJob(jobs, {{"Black.pgb", 0, kBlack}, {"Cyan.pgb", 0, kCyan}}, kWidth, kHeight);
  CRIPRoamManager roam;
  RoamConfiguration c = Config(jobs, input);
  c.viewWidth = 256;
  c.viewHeight = kHeight;
  ASSERT_TRUE(roam.Configure(c) && roam.SyncWithJobList());
  ASSERT_TRUE(roam.SelectZoomLevel(roam.GetActualPixelsLevel()));
  ASSERT_EQ(roam.GetFileCount(), 2);
  CPageBuffer& page = *roam.GetDisplayBuffer(0);
  auto request = [&](const TileRect& r) {
    int32_t skip = 0;
    for (;;) {
      CBitmap* tiles[kMaxTilesPerCall + 1] = {};
      const TileResult result = roam.GetTiles(r, tiles, nullptr, skip);
      if (result != TileResult::kMore) return result;
    }
  };
  // A column of tiles down the whole page: its screen's indexes all stay.
  ASSERT_EQ(request({400000, 0, 400255, kHeight - 1}), TileResult::kComplete);
  EXPECT_GT(page.GetBandIndexBytes(), CPageBuffer::kMaxBandIndexBytes);
  page.HideSeparation(0);
  ASSERT_EQ(request({0, 0, 255, 255}), TileResult::kComplete);
  EXPECT_LE(page.GetBandIndexBytes(), CPageBuffer::kMaxBandIndexBytes);
  EXPECT_TRUE(boxes.warnings.empty());
}
