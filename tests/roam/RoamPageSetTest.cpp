// The page set: one reader per page file whatever the number of its shown
// separations, hiding and showing through the job list, files of another
// pixel size refused and said, separation groups and the composite
// selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "RoamTestSupport.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/files/FileIO.h"

using namespace roamtest;

namespace {

const char kSeparationsPage[] = R"(%!PS
<< /PageSize [72 54] >> setpagedevice
1 0 0 0 setcmykcolor 4 4 40 30 rectfill
0 1 0 0 setcmykcolor 20 16 44 30 rectfill
showpage
)";

// Ghostscript's 1-bit separations of kPage, read back through netpbm; empty
// when a tool is missing.
std::vector<PgbChannel> GhostscriptSeparations(const Input& input, int dpi, int32_t& width,
                                               int32_t& height) {
  std::ofstream(input.Posix("page.ps")) << kSeparationsPage;
  if (!Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep1 -r" + std::to_string(dpi) +
             " -sOutputFile=" + input.Posix("sep.tif") + " " + input.Posix("page.ps")))
    return {};
  std::vector<PgbChannel> channels;
  for (const Ink& ink : {kCyan, kMagenta}) {
    const std::string pbm = input.Posix(std::string(ink.name) + ".pbm");
    if (!Shell("tifftopnm '" + input.Posix("sep(" + std::string(ink.name) + ").tif") + "' > " +
               pbm))
      return {};
    Bytes raster;
    int32_t depth = 0;
    std::string error;
    if (!ReadNetpbm(pbm, &width, &height, &depth, &raster, &error) || depth != 1) return {};
    channels.push_back(Channel(ink, std::move(raster)));
  }
  return channels;
}

bool IsShown(CRoamManager& roam, int32_t file, int32_t separation) {
  return roam.GetDisplayBuffer(file)->IsSeparationShown(separation);
}

}  // namespace

TEST(RoamPageSet, TwoSeparationsOfOneFileOpenItOnceAndHideApart) {
  CScriptedMessageBoxes boxes;
  Input input;
  int32_t w = 0, h = 0;
  auto channels = GhostscriptSeparations(input, 300, w, h);
  if (channels.empty()) GTEST_SKIP() << "Ghostscript or netpbm missing";
  input.WritePgb("Job12.pgb", Layout(w, h, channels));

  CRoamJobs jobs;
  SJobEntry& job = AddJob(jobs, {{"Job12.pgb", 0, kCyan}, {"Job12.pgb", 1, kMagenta}}, w, h);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  EXPECT_EQ(roam.GetFileCount(), 1);
  EXPECT_TRUE(IsShown(roam, 0, 0));
  EXPECT_TRUE(IsShown(roam, 0, 1));
  EXPECT_EQ(roam.GetGroupCount(), 2);
  SSeparationEntry& cyan = job.GetPage(0).GetSeparation(0);
  EXPECT_EQ(cyan.loaded, 1);
  EXPECT_EQ(job.referenceGeometrySet, 1);
  EXPECT_EQ(job.referenceWidth, w);
  // Every separation of the page shown: the composite covers the whole page
  // (mask 0) and received a cache id of its own.
  EXPECT_LT(job.GetPage(0).compositeId, 0);

  cyan.selected = 0;
  ASSERT_TRUE(roam.SyncWithJobList());
  EXPECT_EQ(roam.GetFileCount(), 1);
  EXPECT_FALSE(IsShown(roam, 0, 0));
  EXPECT_TRUE(IsShown(roam, 0, 1));
  EXPECT_EQ(cyan.loaded, 0);
  EXPECT_EQ(roam.GetGroupCount(), 1);

  cyan.selected = 1;
  ASSERT_TRUE(roam.SyncWithJobList());
  EXPECT_EQ(roam.GetFileCount(), 1);
  EXPECT_TRUE(IsShown(roam, 0, 0));

  // The view draws the separations of the one file.
  Image view;
  ASSERT_TRUE(AssembleView(roam, view));
  EXPECT_EQ(view.width, w);
  EXPECT_EQ(view.At(w / 10, h - 1 - h / 10), 0x0000FFFFu);  // cyan alone
  EXPECT_EQ(view.At(w * 3 / 4, h / 4), 0x00FF00FFu);        // magenta alone
  // Ghostscript knocks the cyan out under the magenta.
  EXPECT_EQ(view.At(w * 45 / 100, h * 45 / 100), 0x00FF00FFu);
}

TEST(RoamPageSet, SeparationFilesOfOneTiffEachShowTogether) {
  CScriptedMessageBoxes boxes;
  Input input;
  int32_t w = 0, h = 0;
  if (GhostscriptSeparations(input, 150, w, h).empty())
    GTEST_SKIP() << "Ghostscript or netpbm missing";
  CRoamJobs jobs;
  AddJob(jobs, {{"sep(Cyan).tif", 0, kCyan}, {"sep(Magenta).tif", 0, kMagenta}}, w, h);
  CTIFFRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  EXPECT_EQ(roam.GetFileCount(), 2);
  // The files share the page's band cache budget.
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(roam.GetFullBuffer(i)->GetBandBudget(), CPageBuffer::kDefaultBandBudget / 2);
  Image view;
  ASSERT_TRUE(AssembleView(roam, view));
  EXPECT_EQ(view.At(w / 10, h - 1 - h / 10), 0x0000FFFFu);
  EXPECT_EQ(view.At(w * 45 / 100, h * 45 / 100), 0x00FF00FFu);
}

// A file of another pixel size than the page shown (a page of another job
// chosen beside it in the lists) is not drawn with it: it is said in words
// each time it is chosen, once for its page however many of its files are
// chosen, and it is no longer chosen, so that the syncs after it neither
// open it nor start its copies again; the page shown stays, where the sync
// failed and the view was closed without a word. Chosen again, it is opened
// and said again.
TEST(RoamPageSet, FileOfAnotherSizeIsSaidAtEachChoiceAndLeftUnchosen) {
  CScriptedMessageBoxes boxes;
  Input input;
  input.WritePgb("C.pgb", Layout(300, 200, {Channel(kCyan, Shapes(300, 200, 1))}));
  input.WritePgb("M.pgb", Layout(301, 200, {Channel(kMagenta, Shapes(301, 200, 2))}));
  input.WritePgb("Y.pgb", Layout(301, 200, {Channel(kYellow, Shapes(301, 200, 3))}));
  CRoamJobs jobs;
  SJobEntry& job = AddJob(jobs, {{"C.pgb", 0, kCyan}}, 300, 200);
  SJobEntry& other = AddJob(jobs, {{"M.pgb", 0, kMagenta}, {"Y.pgb", 0, kYellow}}, 301, 200, 13);
  SPageEntry& odd = other.GetPage(0);
  odd.GetSeparation(0).selected = odd.GetSeparation(1).selected = 0;
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  int opens = 0;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Open && e.path == input.Posix("M.pgb")) ++opens;
    return 0;
  });
  for (int choice = 1; choice <= 2; ++choice) {
    SCOPED_TRACE(choice);
    odd.GetSeparation(0).selected = odd.GetSeparation(1).selected = 1;
    for (int sync = 0; sync < 3; ++sync) {
      EXPECT_TRUE(roam.SyncWithJobList()) << sync;
      EXPECT_EQ(roam.GetFileCount(), 1) << sync;
      EXPECT_TRUE(IsShown(roam, 0, 0));
      EXPECT_EQ(roam.GetTileRequestState(), 2);
      for (int32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(odd.GetSeparation(s).selected, 0) << sync;
        EXPECT_EQ(odd.GetSeparation(s).loaded, 0) << sync;
      }
    }
    EXPECT_EQ(opens, choice);
    ASSERT_EQ(boxes.warnings.size(), static_cast<size_t>(choice));
    const std::string& said = boxes.warnings.back();
    EXPECT_TRUE(said.starts_with("The page is not of the size of the page shown")) << said;
    EXPECT_TRUE(said.ends_with("M.pgb")) << said;
  }
  platform::SetFileHook({});
  EXPECT_EQ(job.GetPage(0).GetSeparation(0).loaded, 1);
  // Nothing shown to stand beside (the page left): the sync fails as ever.
  job.GetPage(0).GetSeparation(0).selected = 0;
  odd.GetSeparation(0).selected = 1;
  EXPECT_FALSE(roam.SyncWithJobList());
  EXPECT_EQ(odd.GetSeparation(0).loaded, 0);
}

// The pages of an input stored without its folder's closing ":" are read
// inside that folder, and a stored name that would climb out of its job's
// folder names no page: "Roam19:In" and "TVDApproved:" named the sibling
// "Roam19:InTVDApproved:", whose page was shown, and ":Outside.pgb" the page
// above the input folder.
TEST(RoamPageSet, PagesAreReadOnlyInsideTheirJobsFolder) {
  CScriptedMessageBoxes boxes;
  Input input;
  for (const char* f : {"In/TVDApproved", "InTVDApproved"})
    std::filesystem::create_directories(input.Posix(f));
  const PgbLayout page = Layout(64, 32, {Channel(kCyan, Shapes(64, 32, 1))});
  for (const char* f : {"In/TVDApproved/Page.pgb", "InTVDApproved/Page.pgb", "Outside.pgb"})
    input.WritePgb(f, page);
  const struct {
    const char* folder;
    int32_t status;
    const char* name;
    bool shown;
  } cases[] = {
      {"In", kJobApproved, "Page.pgb", true},
      {"In:", kJobInInputFolder, ":Outside.pgb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opened;
    platform::SetFileHook([&](const platform::FileEvent& e) {
      if (e.op == platform::FileOp::Open && e.path.starts_with(input.Posix("")))
        opened.push_back(e.path);
      return 0;
    });
    CRoamJobs jobs;
    AddJob(jobs, {{c.name, 0, kCyan}}, 64, 32).status = c.status;
    RoamConfiguration config = Config(jobs, input);
    config.inputFolder = input.Folder() + c.folder;
    {
      CRIPRoamManager roam;
      ASSERT_TRUE(roam.Configure(config));
      EXPECT_EQ(roam.SyncWithJobList(), c.shown);
      EXPECT_EQ(roam.GetFileCount(), c.shown ? 1 : 0);
    }
    platform::SetFileHook({});
    EXPECT_EQ(opened.empty(), !c.shown);
    for (const std::string& path : opened)
      EXPECT_TRUE(path.starts_with(input.Posix("In/"))) << path;
  }
}

TEST(RoamPageSet, MarkedSeparationsGroupTheView) {
  CScriptedMessageBoxes boxes;
  Input input;
  input.WritePgb(
      "CM.pgb",
      Layout(64, 32, {Channel(kCyan, Shapes(64, 32, 1)), Channel(kMagenta, Shapes(64, 32, 2))}));
  CRoamJobs jobs;
  AddJob(jobs, {{"CM.pgb", 0, kCyan, true, 1}, {"CM.pgb", 1, kMagenta}}, 64, 32);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  EXPECT_TRUE(roam.IsGrouping());
  EXPECT_EQ(roam.GetGroupCount(), 2);
  CPageBuffer& page = *roam.GetDisplayBuffer(0);
  EXPECT_EQ(page.GetSeparationGroup(0), 0);
  EXPECT_EQ(page.GetSeparationGroup(1), 1);
  EXPECT_TRUE(roam.IsBufferRendered(0, 1, true));
  EXPECT_FALSE(roam.IsBufferRendered(0, 2, true));
}

// Separations of two jobs shown together are one picture: both pages
// carry the new id of its composite copy.
TEST(RoamPageSet, SeparationsOfTwoJobsShareOneCompositeId) {
  CScriptedMessageBoxes boxes;
  Input input;
  input.WritePgb("A.pgb", Layout(64, 32, {Channel(kCyan, Shapes(64, 32, 1))}));
  input.WritePgb("B.pgb", Layout(64, 32, {Channel(kMagenta, Shapes(64, 32, 2))}));
  CRoamJobs jobs;
  SJobEntry& a = AddJob(jobs, {{"A.pgb", 0, kCyan}}, 64, 32, 12);
  SJobEntry& b = AddJob(jobs, {{"B.pgb", 0, kMagenta}}, 64, 32, 13);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)));
  ASSERT_TRUE(roam.SyncWithJobList());
  EXPECT_EQ(roam.GetFileCount(), 2);
  EXPECT_LT(a.GetPage(0).compositeId, 0) << "a new copy, unfinished";
  EXPECT_EQ(b.GetPage(0).compositeId, a.GetPage(0).compositeId);
  EXPECT_EQ(roam.GetCompositeCacheId(), a.GetPage(0).compositeId);
}

// A page without an id chosen beside one with an id, whichever of the two
// comes first: the copy kept under the id was made for its page alone, so
// the two take a new id together, which the rebuild after a separation's
// mark changed keeps.
TEST(RoamPageSet, AChosenPageWithoutACompositeIdBesideOneWithAnIdTakeANewIdTogether) {
  for (const bool withoutIdFirst : {false, true}) {
    SCOPED_TRACE(withoutIdFirst ? "the page without an id first" : "the page with an id first");
    CScriptedMessageBoxes boxes;
    Input input;
    input.WritePgb("A.pgb", Layout(64, 32, {Channel(kCyan, Shapes(64, 32, 1))}));
    input.WritePgb("B.pgb", Layout(64, 32, {Channel(kMagenta, Shapes(64, 32, 2))}));
    CRoamJobs jobs;
    SJobEntry& job = AddJob(jobs, {{"A.pgb", 0, kCyan}}, 64, 32);
    constexpr int32_t kMadeBefore = ~41;
    job.GetPage(0).compositeId = kMadeBefore;
    SPageEntry withoutId = job.GetPage(0);
    ASSERT_TRUE(withoutId.RemoveSeparation(0));
    ASSERT_TRUE(withoutId.InsertSeparation(0, Separation({"B.pgb", 0, kMagenta})));
    withoutId.compositeId = 0;
    withoutId.shown = 0;
    const int32_t at = withoutIdFirst ? 0 : 1;
    ASSERT_TRUE(job.InsertPage(at, withoutId));

    CRIPRoamManager roam;
    ASSERT_TRUE(roam.Configure(Config(jobs, input, ColorMode::kBetter)));
    ASSERT_TRUE(roam.SyncWithJobList());
    ASSERT_NE(roam.GetCompositeManager(), nullptr);
    EXPECT_EQ(roam.GetCompositeCacheId(), kMadeBefore);

    job.GetPage(at).shown = 1;
    ASSERT_TRUE(roam.SyncWithJobList());
    EXPECT_EQ(roam.GetFileCount(), 2);
    const int32_t taken = roam.GetCompositeCacheId();
    EXPECT_LT(taken, 0) << "a new copy, unfinished";
    EXPECT_NE(taken, kMadeBefore);
    EXPECT_EQ(job.GetPage(0).compositeId, taken);
    EXPECT_EQ(job.GetPage(1).compositeId, taken);
    const int64_t restarts = roam.GetDiscardCounts().compositeRestarts;
    job.GetPage(at).GetSeparation(0).separationMark = 1;
    EXPECT_TRUE(roam.RefreshSeparationGroups());
    EXPECT_EQ(roam.GetDiscardCounts().compositeRestarts, restarts + 1);
    EXPECT_EQ(roam.GetCompositeCacheId(), taken);
    EXPECT_TRUE(boxes.alerts.empty());
  }
}

// A place past the 32nd shares its bit of the mask with the place 32
// before it: the 33rd separation alone was given the id and mask of the
// first alone, and shown from the first's copy. It is shown without a
// composite copy, and the first alone keeps its own.
TEST(RoamPageSet, ASeparationPastThe32ndTakesNoOtherSeparationsComposite) {
  CScriptedMessageBoxes boxes;
  Input input;
  std::vector<PgbChannel> channels;
  std::vector<Sep> seps;
  for (int32_t i = 0; i < 33; ++i) {
    channels.push_back(Channel(i == 32 ? kMagenta : kCyan, Shapes(8, 8, i + 1)));
    seps.push_back({"Many.pgb", i, i == 32 ? kMagenta : kCyan, i == 0});
  }
  input.WritePgb("Many.pgb", Layout(8, 8, std::move(channels)));
  CRoamJobs jobs;
  SPageEntry& page = AddJob(jobs, seps, 8, 8).GetPage(0);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input, ColorMode::kBetter)));
  ASSERT_TRUE(roam.SyncWithJobList());
  const int32_t first = roam.GetCompositeCacheId();
  ASSERT_LT(first, 0);
  const auto choose = [&](int32_t shown) {
    page.GetSeparation(0).selected = shown == 0;
    page.GetSeparation(32).selected = shown == 32;
    ASSERT_TRUE(roam.SyncWithJobList());
  };
  choose(32);
  EXPECT_EQ(roam.GetCompositeCacheId(), 0);
  EXPECT_EQ(page.compositeId, first);
  choose(0);
  EXPECT_EQ(roam.GetCompositeCacheId(), first);
  EXPECT_TRUE(boxes.alerts.empty());
}

TEST(RoamPageSet, DestructionClearsTheLoadedMarks) {
  CScriptedMessageBoxes boxes;
  Input input;
  input.WritePgb("A.pgb", Layout(64, 32, {Channel(kCyan, Shapes(64, 32, 1))}));
  CRoamJobs jobs;
  SJobEntry& job = AddJob(jobs, {{"A.pgb", 0, kCyan}}, 64, 32);
  {
    CRIPRoamManager roam;
    ASSERT_TRUE(roam.Configure(Config(jobs, input)));
    ASSERT_TRUE(roam.SyncWithJobList());
    EXPECT_EQ(job.GetPage(0).GetSeparation(0).loaded, 1);
  }
  EXPECT_EQ(job.GetPage(0).GetSeparation(0).loaded, 0);
  EXPECT_EQ(job.referenceGeometrySet, 0);
}

// A file of the page deleted while the page is shown: every step of the
// view (a zoom that opens the files again, the copies made again after it)
// fails on it, but the operator is told once while it stays gone, the first
// time naming it; a file that comes back and goes again is told again.
TEST(RoamPageSet, AFileGoneIsSaidOnceWhileItStaysGone) {
  CScriptedMessageBoxes boxes;
  Input input;
  constexpr int32_t kWidth = 2400, kHeight = 1600;
  input.WritePgb("C.pgb", Layout(kWidth, kHeight, {Channel(kCyan, Shapes(kWidth, kHeight, 1))}));
  input.WritePgb("M.pgb", Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 2))}));
  CRoamJobs jobs;
  AddJob(jobs, {{"C.pgb", 0, kCyan}, {"M.pgb", 0, kMagenta}}, kWidth, kHeight);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  ASSERT_EQ(roam.GetFileCount(), 2);
  const std::string magenta = input.Posix("M.pgb");
  const std::string kept = input.Posix("M.kept");
  auto step = [&] {
    roam.RestartDownSampling(false);
    int32_t level = -2;
    for (int call = 0; call < 50; ++call) roam.DownSampleIdle(level, false, false);
    const int32_t last = roam.GetZoomLevelCount() - 1;
    roam.SelectZoomLevel(last);
    roam.SelectZoomLevel(last - 1);
  };
  std::filesystem::rename(magenta, kept);
  for (int i = 0; i < 3; ++i) step();
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_TRUE(boxes.warnings[0].starts_with("Image doesn't exist!\r  ")) << boxes.warnings[0];
  EXPECT_TRUE(boxes.warnings[0].ends_with("M.pgb")) << boxes.warnings[0];

  // Back: the view opens it again, and the next loss is told again.
  std::filesystem::rename(kept, magenta);
  step();
  std::filesystem::rename(magenta, kept);
  step();
  step();
  EXPECT_EQ(boxes.warnings.size(), 2u);
}

// A file of the page deleted while the page is shown, met at each zoom step
// in turn: the magnified and drawn steps keep the readers opened before the
// deletion, which the system still lets read, but no step draws from them.
// Each fails its tiles (the pane draws the failure) and the loss is said
// once while it lasts; back, the page draws again at once, and a second loss
// is said again. A file whose separations are hidden is not looked for.
TEST(RoamPageSet, AFileGoneIsDrawnByNoStep) {
  CScriptedMessageBoxes boxes;
  Input input;
  constexpr int32_t kWidth = 2400, kHeight = 1600;
  input.WritePgb("C.pgb", Layout(kWidth, kHeight, {Channel(kCyan, Shapes(kWidth, kHeight, 1))}));
  input.WritePgb("M.pgb", Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 2))}));
  CRoamJobs jobs;
  SJobEntry& job = AddJob(jobs, {{"C.pgb", 0, kCyan}, {"M.pgb", 0, kMagenta}}, kWidth, kHeight);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  roam.RestartDownSampling(false);
  int32_t idle = -2;
  for (int call = 0; call < 50; ++call) roam.DownSampleIdle(idle, false, false);
  auto tiles = [&] {
    int32_t skip = 0;
    CBitmap* drawn[kMaxTilesPerCall + 1] = {};
    return roam.GetTiles({0, 0, 300, 200}, drawn, nullptr, skip);
  };
  const int32_t count = roam.GetZoomLevelCount();
  const int32_t actual = roam.GetActualPixelsLevel();
  ASSERT_GE(actual, 2);
  for (int32_t level = 0; level < count; ++level) {
    roam.SelectZoomLevel(level);
    EXPECT_NE(tiles(), TileResult::kFailed) << "level " << level;
  }
  roam.SelectZoomLevel(actual);

  const std::string magenta = input.Posix("M.pgb"), kept = input.Posix("M.kept");
  std::filesystem::rename(magenta, kept);
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t level = 0; level < count; ++level) {
      roam.SelectZoomLevel(level);
      EXPECT_EQ(tiles(), TileResult::kFailed) << "level " << level;
    }
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_TRUE(boxes.warnings[0].starts_with("Image doesn't exist!\r  ")) << boxes.warnings[0];
  EXPECT_TRUE(boxes.warnings[0].ends_with("M.pgb")) << boxes.warnings[0];

  // Put back, it draws at the next tile request, without a zoom step.
  std::filesystem::rename(kept, magenta);
  EXPECT_NE(tiles(), TileResult::kFailed);
  roam.SelectZoomLevel(0);
  EXPECT_EQ(tiles(), TileResult::kComplete);
  std::filesystem::rename(magenta, kept);
  roam.SelectZoomLevel(1);
  EXPECT_EQ(tiles(), TileResult::kFailed);
  EXPECT_EQ(boxes.warnings.size(), 2u);

  // Magenta hidden: the page is drawn from cyan alone, without a word.
  job.GetPage(0).GetSeparation(1).selected = 0;
  ASSERT_TRUE(roam.SyncWithJobList());
  roam.SelectZoomLevel(0);
  EXPECT_EQ(tiles(), TileResult::kComplete);
  EXPECT_EQ(boxes.warnings.size(), 2u);
}

// A file of the page replaced under its name while the page is shown: the
// RIP writes it again (a new file renamed over it), or an operator copies a
// corrected file over it (the same file written again in place, its size
// unchanged). The view's readers, copies and geometry are the old file's:
// no step draws from them nor from the new file, the change is said once
// while it lasts (also where the reduced steps, their copies not made yet,
// read the file itself), and the old file put back draws again.
TEST(RoamPageSet, AFileReplacedUnderItsNameIsDrawnByNoStep) {
  constexpr int32_t kWidth = 2400, kHeight = 1600;
  enum class Replace { kRenamedOver, kWrittenInPlace };
  for (const auto& [replace, copiesMade] :
       {std::pair{Replace::kRenamedOver, true}, std::pair{Replace::kWrittenInPlace, true},
        std::pair{Replace::kRenamedOver, false}, std::pair{Replace::kWrittenInPlace, false}}) {
    SCOPED_TRACE(replace == Replace::kRenamedOver ? "renamed over" : "written in place");
    SCOPED_TRACE(copiesMade ? "copies made" : "no copy made");
    CScriptedMessageBoxes boxes;
    Input input;
    input.WritePgb("C.pgb", Layout(kWidth, kHeight, {Channel(kCyan, Shapes(kWidth, kHeight, 1))}));
    input.WritePgb("M.pgb",
                   Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 2))}));
    CRoamJobs jobs;
    AddJob(jobs, {{"C.pgb", 0, kCyan}, {"M.pgb", 0, kMagenta}}, kWidth, kHeight);
    CRIPRoamManager roam;
    ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
    if (copiesMade) {
      roam.RestartDownSampling(false);
      int32_t idle = -2;
      for (int call = 0; call < 50; ++call) roam.DownSampleIdle(idle, false, false);
    }
    auto tiles = [&] {
      int32_t skip = 0;
      CBitmap* drawn[kMaxTilesPerCall + 1] = {};
      return roam.GetTiles({0, 0, 300, 200}, drawn, nullptr, skip);
    };
    const int32_t count = roam.GetZoomLevelCount();
    const int32_t actual = roam.GetActualPixelsLevel();
    roam.SelectZoomLevel(actual);
    ASSERT_NE(tiles(), TileResult::kFailed);

    const std::string magenta = input.Posix("M.pgb"), kept = input.Posix("M.kept");
    if (replace == Replace::kRenamedOver) {
      std::filesystem::rename(magenta, kept);
      input.WritePgb("M.pgb",
                     Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 3))}));
    } else {
      const auto size = std::filesystem::file_size(magenta);
      const auto written = std::filesystem::last_write_time(magenta);
      {
        std::fstream rewrite(magenta, std::ios::in | std::ios::out | std::ios::binary);
        rewrite.seekp(static_cast<std::streamoff>(size / 2));
        rewrite.put('\x5a');
      }
      // Within the same second as the old file, which its date alone would
      // not tell apart.
      std::filesystem::last_write_time(magenta, written + std::chrono::milliseconds(1));
    }
    // The sync looks too, and the tiles of the level shown fail at once.
    ASSERT_TRUE(roam.SyncWithJobList());
    EXPECT_EQ(tiles(), TileResult::kFailed);
    for (int pass = 0; pass < 2; ++pass)
      for (int32_t level = 0; level < count; ++level) {
        roam.SelectZoomLevel(level);
        EXPECT_EQ(tiles(), TileResult::kFailed) << "level " << level;
      }
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_TRUE(boxes.warnings[0].starts_with("Image has changed since the page was opened"))
        << boxes.warnings[0];
    EXPECT_TRUE(boxes.warnings[0].ends_with("M.pgb")) << boxes.warnings[0];
    if (replace == Replace::kWrittenInPlace) continue;

    // The old file put back is the one opened: it draws again at once.
    std::filesystem::rename(kept, magenta);
    EXPECT_NE(tiles(), TileResult::kFailed);
    roam.SelectZoomLevel(0);
    EXPECT_EQ(tiles(), TileResult::kComplete);
    EXPECT_EQ(boxes.warnings.size(), 1u);
  }
}

// A page left and chosen again whose file another one replaced under its
// name, the change seen while the page was shown or made while it was not:
// the new file is opened, drawn at every step and at the magnified one
// from its own copies, with no new warning, where the old entry was shown
// again, lost, for as long as the view lived.
TEST(RoamPageSet, AReplacedFileChosenAgainOpensTheNewFile) {
  constexpr int32_t kWidth = 2400, kHeight = 1600;
  for (const bool seenWhileShown : {true, false}) {
    SCOPED_TRACE(seenWhileShown ? "change seen while shown" : "changed while hidden");
    CScriptedMessageBoxes boxes;
    Input input;
    input.WritePgb("C.pgb", Layout(kWidth, kHeight, {Channel(kCyan, Shapes(kWidth, kHeight, 1))}));
    input.WritePgb("M.pgb",
                   Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 2))}));
    CRoamJobs jobs;
    SJobEntry& job = AddJob(jobs, {{"C.pgb", 0, kCyan}, {"M.pgb", 0, kMagenta}}, kWidth, kHeight);
    SSeparationEntry& magenta = job.GetPage(0).GetSeparation(1);
    CRIPRoamManager roam;
    ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
    auto makeCopies = [&] {
      roam.RestartDownSampling(false);
      int32_t idle = -2;
      for (int call = 0; call < 50; ++call) roam.DownSampleIdle(idle, false, false);
    };
    auto tiles = [&] {
      int32_t skip = 0;
      CBitmap* drawn[kMaxTilesPerCall + 1] = {};
      return roam.GetTiles({0, 0, 300, 200}, drawn, nullptr, skip);
    };
    makeCopies();
    Image before;
    roam.SelectZoomLevel(0);
    ASSERT_TRUE(AssembleView(roam, before));

    auto replace = [&] {
      std::filesystem::rename(input.Posix("M.pgb"), input.Posix("M.old"));
      input.WritePgb("M.pgb",
                     Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 3))}));
    };
    if (seenWhileShown) {
      replace();
      ASSERT_TRUE(roam.SyncWithJobList());
      EXPECT_EQ(tiles(), TileResult::kFailed);
      ASSERT_EQ(boxes.warnings.size(), 1u);
    }
    magenta.selected = 0;  // another page's separations chosen
    ASSERT_TRUE(roam.SyncWithJobList());
    if (!seenWhileShown) replace();
    magenta.selected = 1;  // this page's again
    ASSERT_TRUE(roam.SyncWithJobList());
    EXPECT_EQ(roam.GetFileCount(), 2);
    EXPECT_FALSE(roam.HasLostFiles());
    EXPECT_TRUE(roam.LookForLostFiles());
    EXPECT_EQ(boxes.warnings.size(), seenWhileShown ? 1u : 0u);
    for (int32_t level = 0; level < roam.GetZoomLevelCount(); ++level) {
      roam.SelectZoomLevel(level);
      EXPECT_NE(tiles(), TileResult::kFailed) << "level " << level;
    }
    makeCopies();
    roam.SelectZoomLevel(0);
    Image after;
    ASSERT_TRUE(AssembleView(roam, after));
    EXPECT_NE(after.pixels, before.pixels);  // the new file's magenta
    // Written again later, it is said again.
    std::filesystem::remove(input.Posix("M.pgb"));
    input.WritePgb("M.pgb",
                   Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 4))}));
    EXPECT_FALSE(roam.LookForLostFiles());
    EXPECT_EQ(boxes.warnings.size(), seenWhileShown ? 2u : 1u);
  }
}

// The warning that a file of the page is gone or changed is modal, and its
// loop paints, measures and may close the page. A look made from it finds
// the loss said (no second box over the first) and the file lost, and a view
// closed under it is not touched once the box is up.
TEST(RoamPageSet, TheWarningOfALostFileOutlivesWhatItsLoopDoes) {
  constexpr int32_t kWidth = 640, kHeight = 480;
  struct Boxes : CScriptedMessageBoxes {
    std::function<void()> during;
    bool ShowWarning(const char* text) override {
      const bool shown = CScriptedMessageBoxes::ShowWarning(text);
      if (const std::function<void()> run = std::exchange(during, {})) run();
      return shown;
    }
  };
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    Boxes boxes;
    Input input;
    input.WritePgb("C.pgb", Layout(kWidth, kHeight, {Channel(kCyan, Shapes(kWidth, kHeight, 1))}));
    input.WritePgb("M.pgb",
                   Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 2))}));
    CRoamJobs jobs;
    AddJob(jobs, {{"C.pgb", 0, kCyan}, {"M.pgb", 0, kMagenta}}, kWidth, kHeight);
    auto roam = std::make_unique<CRIPRoamManager>();
    ASSERT_TRUE(roam->Configure(Config(jobs, input)) && roam->SyncWithJobList());
    std::filesystem::rename(input.Posix("M.pgb"), input.Posix("M.kept"));
    if (replaced)
      input.WritePgb("M.pgb",
                     Layout(kWidth, kHeight, {Channel(kMagenta, Shapes(kWidth, kHeight, 3))}));
    bool foundFromTheBox = true, lostFromTheBox = false;
    boxes.during = [&] {
      foundFromTheBox = roam->LookForLostFiles();
      lostFromTheBox = roam->HasLostFiles();
      EXPECT_EQ(boxes.warnings.size(), 1u);
      roam.reset();
    };
    CRoamManager* const view = roam.get();
    EXPECT_FALSE(view->LookForLostFiles());
    EXPECT_EQ(roam, nullptr);
    EXPECT_FALSE(foundFromTheBox);
    EXPECT_TRUE(lostFromTheBox);
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_TRUE(
        boxes.warnings[0].starts_with(replaced ? "Image has changed" : "Image doesn't exist"))
        << boxes.warnings[0];
  }
}
