// Background production of the open page's copies: the states a missing
// cached level goes through, the waiting level handed out, the copy shown
// against netpbm, two files stepped one after the other, the composite copy
// completed and found again when the page is shown again, and all remaining
// levels started at once.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"
#include "roam/DownSampleManager.h"
#include "roam/WorkSpaceManager.h"
#include "roam/WorkSpacePaths.h"
#include "tests/roam/RoamTestSupport.h"
#include "tests/support/CommandOutput.h"

using namespace roamtest;

namespace {

struct Fixture {
  Fixture() {
    EXPECT_TRUE(Shell("mkdir -p " + input.Posix("WorkSpace")));
    EXPECT_TRUE(workSpace.SetFolder((input.Folder() + "WorkSpace:").c_str(), 1 << 20));
  }
  RoamConfiguration Configuration(ColorMode mode = ColorMode::kAsStored) {
    RoamConfiguration c = Config(jobs, input, mode);
    c.workSpaceFolder = input.Folder() + "WorkSpace:";
    return c;
  }
  CScriptedMessageBoxes boxes;
  Input input;
  CWorkSpaceManager workSpace;
  CRoamJobs jobs;
};

// A page of w x h pixels in one file of one separation, Cyan.
void AddCyanFile(Fixture& f, const char* name, int32_t w, int32_t h) {
  f.input.WritePgb(name, Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
  AddJob(f.jobs, {{name, 0, kCyan}}, w, h);
}

// A page of w x h pixels in two files of one separation each, Cyan and
// Magenta.
void AddCyanAndMagentaFiles(Fixture& f, int32_t w, int32_t h) {
  f.input.WritePgb("Cyan.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
  f.input.WritePgb("Magenta.pgb", Layout(w, h, {Channel(kMagenta, Shapes(w, h, 2))}));
  AddJob(f.jobs, {{"Cyan.pgb", 0, kCyan}, {"Magenta.pgb", 0, kMagenta}}, w, h);
}

// Steps the page's copies until they fail or nothing is left to make; the
// last state.
BackgroundState StepCopiesUntilFailed(CRoamManager& roam) {
  int32_t out = -2;
  BackgroundState s = BackgroundState::kIdle;
  for (int call = 0; call < 100000 && roam.IsDownSampling(); ++call) {
    s = roam.DownSampleIdle(out, true, false);
    if (s == BackgroundState::kFailed) break;
    roam.WaitForCopyWorkers(16);
  }
  return s;
}

// Shows a page of two files (4200 x 600) in colour mode Better, every level
// of its copies asked for.
void ShowInBetterWithEveryCopy(Fixture& f, CRIPRoamManager& roam) {
  AddCyanAndMagentaFiles(f, 4200, 600);
  RoamConfiguration c = f.Configuration(ColorMode::kBetter);
  c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
  ASSERT_TRUE(roam.Configure(c));
  ASSERT_TRUE(roam.SyncWithJobList());
}

// Shows the job of the fixture with the copies the view asks for (those up
// to the view's size), levels without them stood in for: the set-up of the
// cases on a level asked for.
void ShowWithViewCopies(Fixture& f, CRIPRoamManager& roam) {
  roam.SetStandIns(true);
  RoamConfiguration configuration = f.Configuration();
  configuration.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kViewLimit);
  ASSERT_TRUE(roam.Configure(configuration));
  ASSERT_TRUE(roam.SyncWithJobList());
}

// Steps the page's copies in idle slices until none is left to make (or
// one fails); answers the last state.
BackgroundState Settle(CRoamManager& roam) {
  BackgroundState s = BackgroundState::kStarted;
  for (int call = 0; call < 20000 && s != BackgroundState::kIdle && s != BackgroundState::kFailed;
       ++call) {
    int32_t out = -2;
    s = roam.DownSampleIdle(out, false, false);
  }
  return s;
}

int Worst(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
  return worst;
}

}  // namespace

TEST(RoamBackground, MissingLevelIsMadeStepByStepAndHandedOut) {
  Fixture f;
  // Factor 8 (500 x 75) is the final level, whose file is closed between
  // slices when flushing is asked for.
  const int32_t w = 4000, h = 600;
  AddCyanAndMagentaFiles(f, w, h);
  CRIPRoamManager roam(&f.workSpace);
  ASSERT_TRUE(roam.Configure(f.Configuration()));
  ASSERT_TRUE(roam.SyncWithJobList());
  EXPECT_EQ(roam.GetSeparationsState(), BackgroundState::kIdle);
  Image full;
  ASSERT_TRUE(AssembleView(roam, full));
  ASSERT_TRUE(WritePam(f.input.Posix("full.pam"), full));
  ASSERT_TRUE(Shell("pamscale -reduce 8 -filter=box " + f.input.Posix("full.pam") + " > " +
                    f.input.Posix("eighth.pam") + " 2>/dev/null"));

  SteppingClock clock;
  const int32_t level = roam.GetActualPixelsLevel() + 3;
  ASSERT_EQ(roam.GetZoomPercent(level), 12.5);
  EXPECT_FALSE(roam.SelectZoomLevel(level));
  EXPECT_EQ(roam.GetSeparationsState(), BackgroundState::kStarted);
  EXPECT_TRUE(roam.IsDownSampling());
  EXPECT_FALSE(roam.IsCurrentLevelAvailable() && roam.GetCurrentLevel() == level);

  // Flushing is asked for on the third call only.
  std::vector<BackgroundState> states;
  std::vector<int32_t> handed;
  int fileTwoSteppedEarly = 0;
  for (int call = 0; call < 2000; ++call) {
    const DownSampleState first = roam.GetDownSampleManager(0)->Manager().GetState();
    const bool firstProducing = first == DownSampleState::kStarted ||
                                first == DownSampleState::kProducing ||
                                first == DownSampleState::kProducingFinalClosed;
    const DownSampleState second = roam.GetDownSampleManager(1)->Manager().GetState();
    int32_t out = -2;
    const BackgroundState s = roam.DownSampleIdle(out, true, call == 2);
    if (firstProducing && s != BackgroundState::kCompleted &&
        roam.GetDownSampleManager(1)->Manager().GetState() != second &&
        second != DownSampleState::kIdle)
      ++fileTwoSteppedEarly;
    EXPECT_EQ(roam.GetTileRequestState(), 2);
    states.push_back(s);
    handed.push_back(out);
    if (s == BackgroundState::kIdle || s == BackgroundState::kFailed) break;
  }
  ASSERT_EQ(states.back(), BackgroundState::kIdle);
  EXPECT_EQ(fileTwoSteppedEarly, 0) << "one producing file per step";
  EXPECT_EQ(states[0], BackgroundState::kProducing);
  EXPECT_EQ(states[2], BackgroundState::kShowable);
  EXPECT_EQ(states[3], BackgroundState::kProducingLater);
  // Each file completes once; the level is handed out when the second does
  // (the first is ready by then) and again when all is idle.
  std::vector<size_t> completed;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i] == BackgroundState::kCompleted) completed.push_back(i);
  ASSERT_EQ(completed.size(), 2u);
  EXPECT_EQ(handed[completed[0]], -2);
  EXPECT_EQ(handed[completed[1]], level);
  EXPECT_EQ(handed.back(), level);
  for (size_t i = 0; i + 1 < handed.size(); ++i) {
    if (i != completed[1]) {
      EXPECT_EQ(handed[i], -2) << i;
    }
  }
  EXPECT_GE(roam.GetIdleCounter(), 3);
  EXPECT_TRUE(roam.IsCoverageRefreshWanted());

  ASSERT_TRUE(roam.SelectZoomLevel(level));
  EXPECT_NE(roam.GetDisplayBuffer(0), roam.GetFullBuffer(0));
  Image eighth, peer;
  ASSERT_TRUE(AssembleView(roam, eighth));
  ASSERT_TRUE(ReadImage(f.input.Posix("eighth.pam"), peer));
  ASSERT_EQ(eighth.width, peer.width);
  ASSERT_EQ(eighth.height, peer.height);
  EXPECT_LE(Worst(eighth, peer), 1);

  // Everything made: asking for every level starts only what is missing.
  int32_t out = -2;
  const bool ready = roam.AreReducedCopiesReady();
  if (!ready) {
    EXPECT_EQ(roam.GetSeparationsState(), BackgroundState::kStarted);
    BackgroundState s = BackgroundState::kStarted;
    for (int call = 0; call < 5000 && s != BackgroundState::kIdle; ++call)
      s = roam.DownSampleIdle(out, false, false);
    EXPECT_EQ(s, BackgroundState::kIdle);
  }
  EXPECT_TRUE(roam.AreReducedCopiesReady());

  // The overview reads the copies' ink coverages into the job list, once;
  // the page tables are to be redrawn until whoever shows them says so.
  const SSeparationEntry& cyan = f.jobs.GetJob(0).GetPage(0).GetSeparation(0);
  ASSERT_LT(cyan.coverage, 0);
  CBitmap overview;
  ASSERT_TRUE(roam.RenderOverview(overview));
  EXPECT_GT(cyan.coverage, 0);
  EXPECT_TRUE(roam.ArePageTablesChanged());
  roam.ClearPageTablesChanged();
  ASSERT_TRUE(roam.RenderOverview(overview));
  EXPECT_FALSE(roam.ArePageTablesChanged());
}

// The overview and the measurements read from the readers too, the
// overview straight from its level's, the measurements from tiles drawn
// before: a file deleted since is neither drawn in the overview nor
// measured, without a zoom step in between, and both come back with it.
TEST(RoamBackground, AFileGoneIsNeitherMeasuredNorDrawnInTheOverview) {
  Fixture f;
  AddCyanAndMagentaFiles(f, 4000, 600);
  CRIPRoamManager roam(&f.workSpace);
  ASSERT_TRUE(roam.Configure(f.Configuration()) && roam.SyncWithJobList());
  SteppingClock clock;
  roam.SelectZoomLevel(roam.GetZoomLevelCount() - 1);
  BackgroundState s = BackgroundState::kStarted;
  int32_t out = -2;
  for (int call = 0; call < 5000 && s != BackgroundState::kIdle; ++call)
    s = roam.DownSampleIdle(out, false, false);
  ASSERT_TRUE(roam.IsDownSamplingComplete());
  roam.SelectZoomLevel(roam.GetActualPixelsLevel());
  auto measured = [&] {
    DensityReadings readings{};
    return roam.MeasureDensityInRect(0, 0, 200, 200, readings);
  };
  auto overview = [&] {
    CBitmap bitmap(CBitmap::kPacked);
    return roam.RenderOverview(bitmap);
  };
  ASSERT_TRUE(measured());
  ASSERT_TRUE(overview());

  const std::string magenta = f.input.Posix("Magenta.pgb"), kept = f.input.Posix("M.kept");
  std::filesystem::rename(magenta, kept);
  // The measurements look for the files at most once a second.
  clock.Advance(60);
  EXPECT_FALSE(measured());
  EXPECT_FALSE(overview());
  EXPECT_FALSE(measured());
  ASSERT_EQ(f.boxes.warnings.size(), 1u);
  EXPECT_TRUE(f.boxes.warnings[0].ends_with("Magenta.pgb")) << f.boxes.warnings[0];

  std::filesystem::rename(kept, magenta);
  EXPECT_TRUE(measured());
  EXPECT_TRUE(overview());
  EXPECT_EQ(f.boxes.warnings.size(), 1u);
}

// The overview reads the smallest level whole: a copy of it still being
// written must not count as complete, and is read only while its file is
// closed between slices.
TEST(RoamBackground, SmallestCopyBeingWrittenIsNotComplete) {
  Fixture f;
  const int32_t w = 4000, h = 600;
  AddCyanFile(f, "Cyan.pgb", w, h);
  CRIPRoamManager roam(&f.workSpace);
  ASSERT_TRUE(roam.Configure(f.Configuration()));
  ASSERT_TRUE(roam.SyncWithJobList());
  const int32_t k = roam.GetZoomLevelCount() - 1 - roam.GetActualPixelsLevel();
  ASSERT_GT(k, 0);
  EXPECT_FALSE(roam.IsDownSamplingComplete());

  SteppingClock clock;
  ASSERT_FALSE(roam.AreReducedCopiesReady());
  IReducedCopies& copies = *roam.GetDownSampleManager(0);
  int writingSteps = 0;
  BackgroundState s = BackgroundState::kStarted;
  for (int call = 0; call < 5000 && s != BackgroundState::kIdle && s != BackgroundState::kFailed;
       ++call) {
    int32_t out = -2;
    s = roam.DownSampleIdle(out, true, false);
    if (copies.GetLevelState(k) == CopyLevelState::kWriting) {
      ++writingSteps;
      EXPECT_FALSE(roam.IsDownSamplingComplete()) << "step " << call;
      const bool closed = copies.Manager().GetState() == DownSampleState::kProducingFinalClosed;
      CBitmap overview;
      EXPECT_EQ(roam.RenderOverview(overview), closed) << "step " << call;
    }
  }
  ASSERT_EQ(s, BackgroundState::kIdle);
  EXPECT_GT(writingSteps, 0) << "the smallest copy was never seen while written";
  EXPECT_EQ(copies.GetLevelState(k), CopyLevelState::kReady);
  EXPECT_TRUE(roam.IsDownSamplingComplete());
  CBitmap overview;
  ASSERT_TRUE(roam.RenderOverview(overview));
  EXPECT_EQ(overview.Width(), 500);
  EXPECT_EQ(overview.Height(), 75);
}

// While the smallest copies are written, the overview shows the rows
// written so far and paper below them, in slices on the main thread and in
// runs on copy workers alike; once complete it is the whole page. With
// several files on copy workers, a step that says rows can be shown finds
// every file's copy readable (none is being written), and the progress is
// the rows every file has written.
TEST(RoamBackground, OverviewFillsInWhileTheSmallestCopyIsWritten) {
  struct Partial {
    int32_t rows = 0;     // written in every file
    int32_t anyRows = 0;  // written in some file
    std::vector<uint32_t> pixels;
  };
  struct Case {
    const char* name;
    int32_t threads;
    int32_t files;        // one file of two channels, or one file per ink
    bool flushEveryStep;  // else at the progress ticks only
  };
  const Case cases[] = {{"idle slices", 0, 1, true},
                        {"copy workers", 2, 1, true},
                        {"copy workers, three files", 2, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppingClock clock;
    Fixture f;
    const int32_t w = 4000, h = 600;
    if (c.files == 1) {
      f.input.WritePgb(
          "Page.pgb",
          Layout(w, h, {Channel(kCyan, Shapes(w, h, 1)), Channel(kMagenta, Shapes(w, h, 2))}));
      AddJob(f.jobs, {{"Page.pgb", 0, kCyan}, {"Page.pgb", 1, kMagenta}}, w, h);
    } else {
      f.input.WritePgb("Cyan.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
      f.input.WritePgb("Magenta.pgb", Layout(w, h, {Channel(kMagenta, Shapes(w, h, 2))}));
      f.input.WritePgb("Yellow.pgb", Layout(w, h, {Channel(kYellow, Shapes(w, h, 3))}));
      AddJob(f.jobs,
             {{"Cyan.pgb", 0, kCyan}, {"Magenta.pgb", 0, kMagenta}, {"Yellow.pgb", 0, kYellow}}, w,
             h);
    }
    CRIPRoamManager roam(&f.workSpace);
    roam.SetCopyThreads(c.threads);
    ASSERT_TRUE(roam.Configure(f.Configuration()));
    ASSERT_TRUE(roam.SyncWithJobList());
    ASSERT_EQ(roam.GetFileCount(), c.files);
    ASSERT_FALSE(roam.AreReducedCopiesReady());
    std::vector<Partial> partials;
    BackgroundState s = BackgroundState::kStarted;
    for (int call = 0; call < 20000 && s != BackgroundState::kIdle && s != BackgroundState::kFailed;
         ++call) {
      int32_t out = -2;
      s = roam.DownSampleIdle(out, true, c.flushEveryStep);
      if (roam.AreCopyWorkersWriting()) {
        ASSERT_TRUE(roam.WaitForCopyWorkers(60'000));
      }
      if (s != BackgroundState::kShowable) continue;
      // Asked first, as the overview pane asks: what the test looks at
      // next ends the runs.
      CBitmap overview;
      ASSERT_TRUE(roam.RenderOverview(overview)) << "call " << call;
      if (roam.IsDownSamplingComplete()) continue;
      int32_t done = 0, total = 0;
      roam.GetProgress(done, total);
      const CopyRows rows = SmallestCopyRows(roam, 75);
      Partial part{.rows = rows.every, .anyRows = rows.some, .pixels = {}};
      EXPECT_EQ(done, part.rows) << "call " << call;
      EXPECT_EQ(total, done == 0 ? 100 : 75) << "call " << call;
      ASSERT_EQ(overview.Width(), 500);
      ASSERT_EQ(overview.Height(), 75);
      const uint32_t* p = overview.Pixels();
      part.pixels.assign(p, p + 500 * 75);
      partials.push_back(std::move(part));
    }
    ASSERT_EQ(s, BackgroundState::kIdle);
    ASSERT_TRUE(roam.IsDownSamplingComplete());
    CBitmap whole;
    ASSERT_TRUE(roam.RenderOverview(whole));
    ASSERT_EQ(whole.Width(), 500);
    ASSERT_EQ(whole.Height(), 75);
    const uint32_t* final = whole.Pixels();

    int filled = 0;
    for (const Partial& part : partials) {
      SCOPED_TRACE("rows written " + std::to_string(part.rows) + " to " +
                   std::to_string(part.anyRows));
      ASSERT_LT(part.rows, 75);
      int ink = 0, wrong = 0, notPaper = 0;
      for (int32_t y = 0; y < 75; ++y)
        for (int32_t x = 0; x < 500; ++x) {
          const size_t i = static_cast<size_t>(y) * 500 + x;
          const uint32_t v = part.pixels[i] & 0xFFFFFF;
          if (y < part.rows) {
            wrong += v != (final[i] & 0xFFFFFF);
            ink += v != 0xFFFFFF;
          } else if (y >= part.anyRows) {
            notPaper += v != 0xFFFFFF;
          }
        }
      EXPECT_EQ(wrong, 0) << "written rows differ from the complete overview";
      EXPECT_EQ(notPaper, 0) << "rows not yet written are not paper";
      if (part.rows > 0 && ink > 0) ++filled;
    }
    EXPECT_GT(filled, 0) << "the overview never showed ink before the copies were complete";
  }
}

// A level asked for while its copies are being made is shown at once, at
// its own size, never from the page itself, and made first, alone: the run
// that was making the smallest copies gives way, so that the level is paper
// until its copy is whole and then whole at once (not filled in as the
// others are made); the copies put off follow. Once its copy is ready the
// level shows what it shows when chosen afterwards.
TEST(RoamBackground, LevelAskedForWhileItsCopiesAreMadeIsShownAtOnce) {
  struct Case {
    const char* name;
    int32_t threads;
  };
  for (const Case& c : {Case{"idle slices", 0}, Case{"copy workers", 2}}) {
    SCOPED_TRACE(c.name);
    SteppingClock clock;
    Fixture f;
    const int32_t w = 8000, h = 1200;
    f.input.WritePgb(
        "Page.pgb",
        Layout(w, h, {Channel(kCyan, Shapes(w, h, 1)), Channel(kMagenta, Shapes(w, h, 2))}));
    AddJob(f.jobs, {{"Page.pgb", 0, kCyan}, {"Page.pgb", 1, kMagenta}}, w, h);
    CRIPRoamManager roam(&f.workSpace);
    roam.SetCopyThreads(c.threads);
    ASSERT_NO_FATAL_FAILURE(ShowWithViewCopies(f, roam));
    const int32_t m = roam.GetActualPixelsLevel();
    IReducedCopies& copies = *roam.GetDownSampleManager(0);
    // The first copies make the smallest level (factor 16, 500 x 75);
    // factor 8 (1000 x 150, wider than the view) is made once asked for,
    // before them.
    const int32_t level = m + 3;
    ASSERT_EQ(roam.GetZoomLevelCount() - 1, level + 1);
    const int32_t factor = copies.GetFactor(level - m);
    ASSERT_EQ(factor, 8);
    ASSERT_TRUE(copies.IsLevelCached(level + 1 - m));
    ASSERT_FALSE(copies.IsLevelCached(level - m));

    ASSERT_TRUE(roam.SelectZoomLevel(level));
    EXPECT_EQ(roam.GetCurrentLevel(), level);
    EXPECT_TRUE(roam.IsStandingIn());
    const ViewSize size = roam.GetPageSize({});
    EXPECT_EQ(size.width, (w + factor - 1) / factor);
    EXPECT_EQ(size.height, (h + factor - 1) / factor);
    auto inked = [](const Image& image) {
      return std::count_if(image.pixels.begin(), image.pixels.end(),
                           [](uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; });
    };
    Image first;
    ASSERT_TRUE(AssembleView(roam, first));
    EXPECT_EQ(inked(first), 0) << "paper before the smallest copy can be read";

    EXPECT_STREQ(roam.GetDrawnPicture().source, "waiting");
    EXPECT_EQ(roam.GetDrawnPicture().rows, 0);

    CPageBuffer& page = *roam.GetFullBuffer(0);
    int partial = 0, whole = 0;
    bool levelReady = false;
    int64_t pageBytes = page.GetCachedBandBytes();
    BackgroundState s = BackgroundState::kStarted;
    for (int call = 0; call < 20000 && s != BackgroundState::kIdle && s != BackgroundState::kFailed;
         ++call) {
      int32_t out = -2;
      s = roam.DownSampleIdle(out, false, false);
      if (roam.AreCopyWorkersWriting()) {
        ASSERT_TRUE(roam.WaitForCopyWorkers(60'000));
      }
      if (!levelReady && copies.IsLevelReady(level - m)) {
        levelReady = true;
        EXPECT_FALSE(copies.IsLevelReady(level + 1 - m)) << "the smallest copy was made first";
      }
      const CRoamManager::DrawnPicture drawn = roam.GetDrawnPicture();
      EXPECT_EQ(drawn.level, level);
      EXPECT_EQ(drawn.totalRows, size.height);
      Image shown;
      ASSERT_TRUE(AssembleView(roam, shown)) << "call " << call;
      ASSERT_EQ(shown.width, size.width);
      ASSERT_EQ(shown.height, size.height);
      if (roam.IsStandingIn()) {
        partial += inked(shown) > 0;
        EXPECT_EQ(drawn.rows, 0) << drawn.source;
      } else {
        ++whole;
        EXPECT_STREQ(drawn.source, "page or copies");
        EXPECT_EQ(drawn.rows, size.height);
      }
      pageBytes = std::max(pageBytes, page.GetCachedBandBytes());
    }
    ASSERT_EQ(s, BackgroundState::kIdle);
    EXPECT_TRUE(levelReady);
    EXPECT_EQ(partial, 0) << "the level was shown in part";
    EXPECT_GT(whole, 0);
    EXPECT_TRUE(copies.IsLevelReady(level + 1 - m)) << "the copies put off were not made";
    EXPECT_EQ(pageBytes, 0) << "the page was read for the level";

    EXPECT_FALSE(roam.IsStandingIn());
    EXPECT_EQ(roam.GetCurrentLevel(), level);
    EXPECT_NE(roam.GetDisplayBuffer(0), roam.GetFullBuffer(0));
    const ViewResolution resolution = roam.GetResolution(false);
    Image made;
    ASSERT_TRUE(AssembleView(roam, made));
    EXPECT_GT(inked(made), 0);
    ASSERT_TRUE(roam.SelectZoomLevel(m));
    ASSERT_TRUE(roam.SelectZoomLevel(level));
    Image chosen;
    ASSERT_TRUE(AssembleView(roam, chosen));
    EXPECT_EQ(made.width, chosen.width);
    EXPECT_EQ(made.height, chosen.height);
    EXPECT_EQ(made.pixels, chosen.pixels);
    EXPECT_EQ(resolution.x, roam.GetResolution(false).x);
    EXPECT_EQ(resolution.y, roam.GetResolution(false).y);
  }
}

// A run past half way when a level is asked for goes on: the level is made
// after it, as before, rather than the work of most of the page thrown away.
TEST(RoamBackground, RunPastHalfWayIsNotPutOffForALevelAskedFor) {
  SteppingClock clock;
  Fixture f;
  const int32_t w = 8000, h = 1200;
  AddCyanFile(f, "Page.pgb", w, h);
  CRIPRoamManager roam(&f.workSpace);
  ASSERT_NO_FATAL_FAILURE(ShowWithViewCopies(f, roam));
  const int32_t m = roam.GetActualPixelsLevel();
  IReducedCopies& copies = *roam.GetDownSampleManager(0);
  const int32_t level = m + 3;  // factor 8, not among the first copies
  ASSERT_EQ(copies.GetFactor(level - m), 8);
  int32_t rows = 0, total = 0;
  for (int call = 0; call < 20000 && (total == 0 || rows * 2 < total); ++call) {
    int32_t out = -2;
    ASSERT_NE(roam.DownSampleIdle(out, false, false), BackgroundState::kFailed);
    copies.Manager().GetProgress(&rows, &total);
  }
  ASSERT_GT(total, 0);
  ASSERT_LT(rows, total) << "the first copies ended before half way was seen";
  ASSERT_FALSE(copies.IsIdle());

  ASSERT_TRUE(roam.SelectZoomLevel(level));
  EXPECT_TRUE(roam.IsStandingIn());
  BackgroundState s = BackgroundState::kStarted;
  bool smallestFirst = false;
  for (int call = 0; call < 20000 && s != BackgroundState::kIdle && s != BackgroundState::kFailed;
       ++call) {
    int32_t out = -2;
    s = roam.DownSampleIdle(out, false, false);
    if (copies.IsLevelReady(level + 1 - m) && !copies.IsLevelReady(level - m)) smallestFirst = true;
  }
  ASSERT_EQ(s, BackgroundState::kIdle);
  EXPECT_TRUE(smallestFirst) << "the run past half way was put off";
  EXPECT_TRUE(copies.IsLevelReady(level - m));
  EXPECT_FALSE(roam.IsStandingIn());
  EXPECT_STREQ(roam.GetDrawnPicture().source, "page or copies");
}

// A level asked for while the copies of a coarser one are ready is shown
// from those enlarged (each pixel the coarser pixel that covers it), never
// from the page, until its own are.
TEST(RoamBackground, LevelIsShownFromTheNearestCoarserCopyMeanwhile) {
  Fixture f;
  const int32_t w = 16000, h = 2400;
  AddCyanFile(f, "Cyan.pgb", w, h);
  CRIPRoamManager roam(&f.workSpace);
  ASSERT_NO_FATAL_FAILURE(ShowWithViewCopies(f, roam));
  const int32_t m = roam.GetActualPixelsLevel();
  const int32_t eighth = m + 3, sixteenth = m + 4;
  ASSERT_EQ(roam.GetDownSampleManager(0)->GetFactor(sixteenth - m), 16);
  ASSERT_TRUE(roam.SelectZoomLevel(sixteenth));
  ASSERT_EQ(Settle(roam), BackgroundState::kIdle);
  ASSERT_FALSE(roam.IsStandingIn());
  Image coarse;
  ASSERT_TRUE(AssembleView(roam, coarse));
  ASSERT_EQ(coarse.width, 1000);

  ASSERT_TRUE(roam.SelectZoomLevel(eighth));
  EXPECT_TRUE(roam.IsStandingIn());
  Image shown;
  ASSERT_TRUE(AssembleView(roam, shown));
  ASSERT_EQ(shown.width, 2000);
  ASSERT_EQ(shown.height, 300);
  int64_t differing = 0;
  for (int32_t y = 0; y < shown.height; ++y)
    for (int32_t x = 0; x < shown.width; ++x)
      differing += shown.At(x, y) != coarse.At(x / 2, y / 2);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(roam.GetFullBuffer(0)->GetCachedBandBytes(), 0);

  ASSERT_EQ(Settle(roam), BackgroundState::kIdle);
  EXPECT_FALSE(roam.IsStandingIn());
  EXPECT_EQ(roam.GetCurrentLevel(), eighth);
  Image made;
  ASSERT_TRUE(AssembleView(roam, made));
  EXPECT_NE(made.pixels, shown.pixels);
}

// While the page's copies are being made (their workers hold bands of
// their own), a screen keeps no more decoded bands than the band budget;
// once they are made, as many as its rows need, up to six budgets.
TEST(RoamBackground, ScreenKeepsItsDecodedBandsOnceTheCopiesAreMade) {
  Fixture f;
  const int32_t w = 4000, h = 600;
  AddCyanFile(f, "Cyan.pgb", w, h);
  CRIPRoamManager roam(&f.workSpace);
  RoamConfiguration configuration = f.Configuration();
  configuration.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kViewLimit);
  ASSERT_TRUE(roam.Configure(configuration));
  ASSERT_TRUE(roam.SyncWithJobList());
  CPageBuffer& page = *roam.GetDisplayBuffer(0);
  // The screen's 600 rows of 500 bytes are more than a budget, less than six.
  page.SetBandBudget(128 << 10);
  ASSERT_TRUE(roam.IsDownSampling());
  Image during;
  ASSERT_TRUE(AssembleView(roam, during));
  EXPECT_EQ(page.GetKeptDecodedBytes(), 0);

  BackgroundState s = BackgroundState::kStarted;
  for (int call = 0; call < 5000 && s != BackgroundState::kIdle && s != BackgroundState::kFailed;
       ++call) {
    int32_t out = -2;
    s = roam.DownSampleIdle(out, false, false);
  }
  ASSERT_EQ(s, BackgroundState::kIdle);
  ASSERT_FALSE(roam.IsDownSampling());
  // A display setting drops the tiles; the screen is drawn again.
  roam.SetNegative(true);
  roam.SetNegative(false);
  Image after;
  ASSERT_TRUE(AssembleView(roam, after));
  // Every band of the page, each block charged with its cost.
  EXPECT_EQ(page.GetKeptDecodedBytes(),
            int64_t{h} * (w / 8) + page.GetBandsPerChannel() * CPageBuffer::kBandBlockCost);
  EXPECT_EQ(after.pixels, during.pixels);
}

// A file of the page replaced under its name while the page is shown, the
// view zoomed about meanwhile: no copy is made from the new file while the
// old one is lost (it would record the old file's identity), and the old
// file put back is drawn at its reduced level from its own pixels.
TEST(RoamBackground, AReplacedFileLendsNoCopiesToTheOneItReplaced) {
  Fixture f;
  const int32_t w = 2400, h = 1600;
  AddCyanAndMagentaFiles(f, w, h);
  CRIPRoamManager roam(&f.workSpace);
  ASSERT_TRUE(roam.Configure(f.Configuration()) && roam.SyncWithJobList());
  const auto idle = [&] {
    int32_t level = -2;
    for (int call = 0; call < 50; ++call) roam.DownSampleIdle(level, false, false);
  };
  const int32_t last = roam.GetZoomLevelCount() - 1;
  const int32_t k = last - roam.GetActualPixelsLevel();
  // The level once both files' copies of it are ready (a file without its
  // copy is drawn from its page meanwhile).
  const auto show = [&](Image& image) {
    roam.SelectZoomLevel(last);
    for (int tries = 0; tries < 20; ++tries, idle())
      if (roam.GetDownSampleManager(0)->GetLevelState(k) == CopyLevelState::kReady &&
          roam.GetDownSampleManager(1)->GetLevelState(k) == CopyLevelState::kReady)
        break;
    roam.SelectZoomLevel(roam.GetActualPixelsLevel());
    return roam.SelectZoomLevel(last) && AssembleView(roam, image);
  };
  Image before;
  ASSERT_TRUE(show(before));
  IReducedCopies& magenta = *roam.GetDownSampleManager(1);
  ASSERT_EQ(magenta.GetSourceFileName(), "Magenta.pgb");
  ASSERT_EQ(magenta.GetLevelState(k), CopyLevelState::kReady);

  const std::string file = f.input.Posix("Magenta.pgb"), kept = f.input.Posix("Magenta.kept");
  ASSERT_TRUE(Shell("mv " + file + " " + kept));
  f.input.WritePgb("Magenta.pgb", Layout(w, h, {Channel(kMagenta, Shapes(w, h, 3))}));
  EXPECT_FALSE(roam.LookForLostFiles());
  for (int32_t level = roam.GetActualPixelsLevel(); level <= last; ++level) {
    roam.SelectZoomLevel(level);
    idle();
  }
  EXPECT_FALSE(magenta.IsLevelCached(k));

  ASSERT_TRUE(Shell("mv " + kept + " " + file));
  Image after;
  ASSERT_TRUE(show(after));
  EXPECT_EQ(WorstChannelDifference(before, after), 0);
  EXPECT_EQ(f.boxes.warnings.size(), 1u);
}

TEST(RoamBackground, CompletedCompositeIsFoundAgainWhenThePageIsShownAgain) {
  Fixture f;
  const int32_t w = 4200, h = 600;
  AddCyanAndMagentaFiles(f, w, h);
  RoamConfiguration c = f.Configuration(ColorMode::kBetter);
  c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
  int32_t cacheId = 0;
  {
    CRIPRoamManager roam(&f.workSpace);
    ASSERT_TRUE(roam.Configure(c));
    ASSERT_TRUE(roam.SyncWithJobList());
    cacheId = f.jobs.GetJob(0).GetPage(0).compositeId;
    EXPECT_LT(cacheId, 0) << "a new composite is marked unfinished";
    ASSERT_NE(roam.GetCompositeManager(), nullptr);
    EXPECT_EQ(roam.GetCompositeState(), BackgroundState::kStarted);
    int32_t out = -2;
    for (int call = 0; call < 100000; ++call) {
      roam.DownSampleIdle(out, false, false);
      if (roam.GetSeparationsState() == BackgroundState::kIdle &&
          (roam.GetCompositeState() == BackgroundState::kIdle ||
           roam.GetCompositeState() == BackgroundState::kFailed))
        break;
    }
    EXPECT_EQ(roam.GetCompositeState(), BackgroundState::kIdle);
    EXPECT_EQ(f.jobs.GetJob(0).GetPage(0).compositeId, -cacheId);
    EXPECT_EQ(roam.GetCompositeCacheId(), -cacheId);
  }
  for (int32_t s = 0; s < 2; ++s) f.jobs.GetJob(0).GetPage(0).GetSeparation(s).loaded = 0;

  // Shown again: nothing is written.
  int writes = 0;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if ((e.op == platform::FileOp::Write || e.op == platform::FileOp::Create) &&
        e.path.find("/WorkSpace/") != std::string::npos)
      ++writes;
    return 0;
  });
  CRIPRoamManager again(&f.workSpace);
  ASSERT_TRUE(again.Configure(c));
  ASSERT_TRUE(again.SyncWithJobList());
  EXPECT_EQ(again.GetCompositeCacheId(), -cacheId);
  EXPECT_EQ(again.GetCompositeState(), BackgroundState::kIdle);
  int32_t out = -2;
  for (int call = 0; call < 20; ++call) again.DownSampleIdle(out, false, false);
  platform::SetFileHook({});
  EXPECT_EQ(writes, 0);
  // The composite copy serves a cached level at once.
  const int32_t level = again.GetActualPixelsLevel() + 3;
  ASSERT_TRUE(again.SelectZoomLevel(level));
  EXPECT_NE(again.GetCompositeBuffer(), nullptr);
}

// The WorkSpace clean-up while the second file's copies are being made:
// every manager of the page stops, and the copies made so far are no longer
// held for it, so that the cache may trim them.
TEST(RoamBackground, DeleteReducedCopiesStopsEveryManagerAndLetsGoOfItsCopies) {
  Fixture f;
  CRIPRoamManager roam(&f.workSpace);
  ShowInBetterWithEveryCopy(f, roam);
  ASSERT_NE(roam.GetCompositeManager(), nullptr);
  auto held = [&] {
    return std::count_if(f.workSpace.Files().begin(), f.workSpace.Files().end(),
                         [](const CWorkSpaceManager::Entry& e) { return e.inUse; });
  };
  auto writing = [&] {
    return roam.GetDownSampleManager(1)->Manager().GetState() != DownSampleState::kIdle;
  };
  int32_t out = -2;
  for (int call = 0; call < 100000 && !(held() > 0 && writing()); ++call)
    roam.DownSampleIdle(out, false, false);
  ASSERT_GT(held(), 0);
  ASSERT_TRUE(writing());

  roam.DeleteReducedCopies();
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    EXPECT_EQ(roam.GetDownSampleManager(i)->Manager().GetState(), DownSampleState::kIdle) << i;
  EXPECT_EQ(roam.GetCompositeManager()->Manager().GetState(), DownSampleState::kIdle);
  EXPECT_EQ(held(), 0);
  ASSERT_TRUE(f.workSpace.SetFolder(f.workSpace.GetFolder().c_str(), 0));
  EXPECT_TRUE(f.workSpace.Trim());
  EXPECT_TRUE(f.workSpace.Files().empty());
}

// A composite copy damaged after it was made (its header still names the
// page, its bands are cut off), or one whose channels keep the names of the
// separations' inks (such copies were drawn in the inks' colours), is
// deleted with a log line when the level is asked for and made again; the
// page keeps its colour mode. A damaged one used to be opened, refused, and
// the page fell back to being shown as stored, and so on every later open.
TEST(RoamBackground, DamagedCompositeCopyIsMadeAgainAndThePageKeepsItsColourMode) {
  const auto cutShort = [](const std::string& copy) {
    std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 2);
  };
  const auto inkNames = [](const std::string& copy) {
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(8192, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    const size_t at = head.find("/ColorantName (Red)");
    ASSERT_NE(at, std::string::npos);
    file.clear();
    file.seekp(static_cast<std::streamoff>(at));
    file << "/ColorantName (Cyn)";
  };
  for (const auto& [name, damage] :
       {std::pair<const char*, std::function<void(const std::string&)>>{"cut short", cutShort},
        {"ink names", inkNames}}) {
    SCOPED_TRACE(name);
    Fixture f;
    int32_t out = -2, level = 0;
    std::string path;
    {
      CRIPRoamManager first(&f.workSpace);
      ShowInBetterWithEveryCopy(f, first);
      for (int call = 0; call < 100000 && first.IsDownSampling(); ++call)
        first.DownSampleIdle(out, false, false);
      ASSERT_EQ(first.GetCompositeState(), BackgroundState::kIdle);
      level = first.GetActualPixelsLevel() + 3;
      path = first.GetCompositeManager()->GetLevelPath(level - first.GetActualPixelsLevel());
    }
    const auto copy = platform::HfsToPosix(path);
    ASSERT_TRUE(copy);
    damage(*copy);
    std::vector<std::string> logged;
    platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
    // The page shown again finds the copy.
    for (int32_t sep = 0; sep < 2; ++sep) f.jobs.GetJob(0).GetPage(0).GetSeparation(sep).loaded = 0;
    CRIPRoamManager roam(&f.workSpace);
    RoamConfiguration c = f.Configuration(ColorMode::kBetter);
    c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
    ASSERT_TRUE(roam.Configure(c));
    ASSERT_TRUE(roam.SyncWithJobList());

    EXPECT_TRUE(roam.SelectZoomLevel(level));
    for (int call = 0; call < 100000 && roam.IsDownSampling(); ++call)
      roam.DownSampleIdle(out, false, false);
    platform::SetLogHandler({});
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& line) {
                              return line.starts_with(*copy + ": reduced copy cannot be read (");
                            }),
              1)
        << ::testing::PrintToString(logged);
    EXPECT_EQ(roam.GetColorMode(), ColorMode::kBetter);
    EXPECT_TRUE(f.boxes.alerts.empty()) << ::testing::PrintToString(f.boxes.alerts);
    ASSERT_TRUE(roam.SelectZoomLevel(level));
    EXPECT_EQ(roam.GetCurrentLevel(), level);
    ASSERT_NE(roam.GetCompositeBuffer(), nullptr);
    EXPECT_STREQ(roam.GetCompositeBuffer()->GetColorantName(0), "Red");
    CRIPPageBuffer remade;
    EXPECT_FALSE(remade.TryOpen({.path = path.c_str()}));
  }
}

namespace {

// A two-file page in colour mode Better whose copies are all made and whose
// 12.5 % level (cached) is shown.
struct CachedPage : Fixture {
  CachedPage() {
    const int32_t w = 4000, h = 600;
    input.WritePgb("Cyan.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
    input.WritePgb("Magenta.pgb", Layout(w, h, {Channel(kMagenta, Shapes(w, h, 2))}));
    AddJob(jobs, {{"Cyan.pgb", 0, kCyan}, {"Magenta.pgb", 0, kMagenta}}, w, h);
    RoamConfiguration c = Configuration(ColorMode::kBetter);
    c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
    EXPECT_TRUE(roam.Configure(c));
    EXPECT_TRUE(roam.SyncWithJobList());
    RunOut();
    level = roam.GetActualPixelsLevel() + 3;
    EXPECT_TRUE(roam.SelectZoomLevel(level));
  }
  void RunOut() {
    int32_t out = -2;
    for (int call = 0; call < 100000; ++call) {
      roam.DownSampleIdle(out, false, false);
      if (!roam.IsDownSampling()) break;
    }
  }
  CRIPRoamManager roam{&workSpace};
  int32_t level = 0;
};

DiscardCounts Minus(const DiscardCounts& a, const DiscardCounts& b) {
  return {a.tileInvalidations - b.tileInvalidations, a.compositeRestarts - b.compositeRestarts,
          a.levelReselections - b.levelReselections};
}

}  // namespace

// Each setter discards exactly what its row says; the same value again
// discards nothing.
TEST(RoamSettings, EachSetterDiscardsWhatItsRowSays) {
  CachedPage p;
  ASSERT_EQ(p.roam.GetCurrentLevel(), p.level);
  ASSERT_NE(p.roam.GetCompositeManager(), nullptr);
  ToneCurveSet curves;
  curves.GetCurve(0).SetEnabled(true);
  DotGainSet dotGain;
  dotGain.GetEntry(0).exposure = 1.5f;
  dotGain.GetEntry(0).SetEnabled(true);
  SpectralDataSet inks;
  inks.SetDefaultInks();
  inks.GetSample(0).values[10] = 0.25;
  SpectralDataSet light;
  light.SetDefaultLightSample();
  light.GetSample(0).values[3] = 0.25;
  NamedColor cream;
  cream.blue = 0.8f;
  InkLimitSettings limits;
  limits.on = true;
  limits.maximum = 250;

  struct Row {
    const char* name;
    std::function<void(CRoamManager&)> set;
    DiscardCounts expected;
  };
  const Row rows[] = {
      {"half black", [](CRoamManager& r) { r.SetHalfBlack(true); }, {1, 0, 0}},
      {"half separations", [](CRoamManager& r) { r.SetHalfSeparations(true); }, {1, 0, 0}},
      {"grey", [](CRoamManager& r) { r.SetGreySeparations(true); }, {1, 0, 0}},
      {"duplex", [](CRoamManager& r) { r.SetDuplexView(true); }, {1, 0, 0}},
      {"paper flip", [](CRoamManager& r) { r.SetPaperFlip(5); }, {1, 0, 0}},
      {"show-through", [](CRoamManager& r) { r.SetDensityScale(0.5f); }, {1, 0, 0}},
      {"compare", [](CRoamManager& r) { r.SetCompareSeparations(true); }, {1, 0, 0}},
      {"gamut", [](CRoamManager& r) { r.SetGamutCheck(true); }, {1, 0, 0}},
      {"ink limits", [&](CRoamManager& r) { r.SetInkLimits(limits); }, {1, 0, 0}},
      {"tone curves", [&](CRoamManager& r) { r.SetToneCurveSet(true, curves); }, {1, 0, 0}},
      {"negative", [](CRoamManager& r) { r.SetNegative(true); }, {1, 1, 1}},
      {"ink set", [&](CRoamManager& r) { r.SetInkSet(inks); }, {1, 1, 1}},
      {"light source", [&](CRoamManager& r) { r.SetLightSourceSet(light); }, {1, 1, 1}},
      {"paper", [&](CRoamManager& r) { r.SetPaperColor(cream); }, {1, 1, 1}},
      {"dot gain", [&](CRoamManager& r) { r.SetDotGainSet(true, dotGain); }, {1, 1, 1}},
      {"colour mode 0", [](CRoamManager& r) { r.SetColorMode(ColorMode::kAsStored); }, {1, 0, 1}},
  };
  for (const Row& row : rows) {
    for (int time = 0; time < 2; ++time) {
      const DiscardCounts before = p.roam.GetDiscardCounts();
      row.set(p.roam);
      const DiscardCounts d = Minus(p.roam.GetDiscardCounts(), before);
      const DiscardCounts want = time == 0 ? row.expected : DiscardCounts{};
      EXPECT_EQ(d.tileInvalidations, want.tileInvalidations) << row.name << " " << time;
      EXPECT_EQ(d.compositeRestarts, want.compositeRestarts) << row.name << " " << time;
      EXPECT_EQ(d.levelReselections, want.levelReselections) << row.name << " " << time;
    }
  }
  EXPECT_EQ(p.roam.GetCompositeBuffer(), nullptr) << "mode 0 draws no composite";

  // With the ink limits off, other limit values change nothing.
  limits.on = false;
  p.roam.SetInkLimits(limits);
  const DiscardCounts before = p.roam.GetDiscardCounts();
  limits.maximum = 200;
  p.roam.SetInkLimits(limits);
  EXPECT_EQ(p.roam.GetDiscardCounts().tileInvalidations, before.tileInvalidations);
}

TEST(RoamSettings, EditedSetsDrawAtOnceAndCopiesWaitForTheCommit) {
  CachedPage p;
  DotGainSet edited;
  edited.GetEntry(0).exposure = 2.0f;
  edited.GetEntry(0).SetEnabled(true);
  // An edit draws at once and keeps every copy.
  p.roam.CommitDotGainSets(false);
  DiscardCounts before = p.roam.GetDiscardCounts();
  p.roam.SetDotGainSet(true, edited);
  DiscardCounts d = Minus(p.roam.GetDiscardCounts(), before);
  EXPECT_EQ(d.tileInvalidations, 1);
  EXPECT_EQ(d.compositeRestarts, 0);
  EXPECT_FALSE(p.roam.IsDownSampling());
  // Closing with a changed set makes the copies again.
  p.roam.CommitDotGainSets(true);
  EXPECT_TRUE(p.roam.IsDownSampling());
  EXPECT_EQ(p.roam.GetSeparationsState(), BackgroundState::kStarted);
  p.RunOut();
  EXPECT_EQ(p.roam.GetSeparationsState(), BackgroundState::kIdle);
  EXPECT_EQ(p.roam.GetCompositeState(), BackgroundState::kIdle) << "made with the dot gain";
  // Opening and closing without a change keeps them.
  p.roam.CommitDotGainSets(false);
  p.roam.SetDotGainSet(true, edited);
  p.roam.CommitDotGainSets(true);
  EXPECT_FALSE(p.roam.IsDownSampling());
}

TEST(RoamSettings, ChangedSeparationColoursAndDuplexSides) {
  CachedPage p;
  SPageEntry& page = p.jobs.GetJob(0).GetPage(0);
  // Nothing marked changed: nothing to do.
  EXPECT_FALSE(p.roam.ApplySeparationColors());
  // A changed colour recolours the buffers and makes the composite copy
  // again: modes 1 and 2 at cached levels draw from it.
  page.GetSeparation(1).displayColor[0] = 10;
  page.GetSeparation(1).colorChanged = 1;
  const DiscardCounts before = p.roam.GetDiscardCounts();
  EXPECT_TRUE(p.roam.ApplySeparationColors());
  EXPECT_EQ(page.GetSeparation(1).colorChanged, 0);
  const DiscardCounts d = Minus(p.roam.GetDiscardCounts(), before);
  EXPECT_EQ(d.tileInvalidations, 1);
  EXPECT_EQ(d.compositeRestarts, 1);
  EXPECT_EQ(p.roam.GetCompositeState(), BackgroundState::kStarted) << "a new copy is made";
  EXPECT_LT(page.compositeId, 0);
  EXPECT_NE(page.compositeId, -p.roam.GetCompositeCacheId());
  EXPECT_EQ(p.roam.GetFullBuffer(1)->GetSeparationColor(0, false)[0], 10);

  // Back-side flags reach the buffers; with the duplex view off the tiles
  // stay and the answer is false.
  page.backSide = 1;
  const int64_t tiles = p.roam.GetDiscardCounts().tileInvalidations;
  EXPECT_FALSE(p.roam.ApplyDuplexSides());
  EXPECT_TRUE(p.roam.GetFullBuffer(0)->backSide);
  EXPECT_EQ(p.roam.GetDiscardCounts().tileInvalidations, tiles);
  p.roam.SetDuplexView(true);
  EXPECT_TRUE(p.roam.ApplyDuplexSides());
}

// A print at a resolution that is no zoom level: its copies are made in the
// background, then the temporary level shows them at that resolution.
TEST(RoamBackground, ExactResolutionCopiesServeThePrintLevel) {
  Fixture f;
  const int32_t w = 4000, h = 600;
  f.input.WritePgb("Cyan.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
  AddJob(f.jobs, {{"Cyan.pgb", 0, kCyan}}, w, h, 12, 2400);
  CRIPRoamManager roam(&f.workSpace);
  ASSERT_TRUE(roam.Configure(f.Configuration()));
  ASSERT_TRUE(roam.SyncWithJobList());
  Image full;
  ASSERT_TRUE(AssembleView(roam, full));
  ASSERT_TRUE(WritePam(f.input.Posix("full.pam"), full));

  EXPECT_FALSE(roam.SetDisplayResolution(720, 720)) << "its copy is started";
  EXPECT_EQ(roam.GetSeparationsState(), BackgroundState::kStarted);
  int32_t out = -2;
  for (int call = 0; call < 10000 && roam.IsDownSampling(); ++call)
    roam.DownSampleIdle(out, false, false);
  ASSERT_EQ(roam.GetSeparationsState(), BackgroundState::kIdle);
  EXPECT_TRUE(roam.SetDisplayResolution(720, 720));
  bool changed = false;
  ASSERT_TRUE(roam.ApplyPendingView(changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(roam.GetCurrentLevel(), -1);
  Image print, peer;
  ASSERT_TRUE(AssembleView(roam, print));
  EXPECT_EQ(print.width, 1200);
  EXPECT_EQ(print.height, 180);
  ASSERT_TRUE(Shell("pamscale -xsize 1200 -ysize 180 -filter=box " + f.input.Posix("full.pam") +
                    " > " + f.input.Posix("print.pam")));
  ASSERT_TRUE(ReadImage(f.input.Posix("print.pam"), peer));
  ASSERT_EQ(peer.pixels.size(), print.pixels.size());
  EXPECT_LE(Worst(print, peer), 1);
  roam.SwapInPendingBuffers(changed);
  EXPECT_EQ(roam.GetCurrentLevel(), roam.GetActualPixelsLevel());
}

// A JPEG page whose first strips are sound opens; a later strip whose
// entropy data is garbage is met only while the copies are made. The
// copies fail and the page shown then holds the reader's error, with
// libjpeg's words, where the panes report a failed drawing's causes: on
// the main thread and on the copy workers alike.
TEST(RoamBackground, CopiesFailingOnACorruptLaterStripLeaveTheLibrarysWordsWithThePage) {
  Input input;
  ASSERT_TRUE(Shell("pgmnoise -randomseed=7 4000 640 2>/dev/null | pamtotiff 2>/dev/null > " +
                    input.Posix("noise.tif") + " && tiffcp -c jpeg -r 32 " +
                    input.Posix("noise.tif") + " " + input.Posix("page.tif")));
  uint64_t offset = 0, count = 0;
  {
    TIFF* tiff = TIFFOpen(input.Posix("page.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
                TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts));
    ASSERT_EQ(TIFFNumberOfStrips(tiff), 20u);
    offset = offsets[15];
    count = counts[15];
    TIFFClose(tiff);
  }
  {
    std::fstream file(input.Posix("page.tif"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset + count / 2));
    uint32_t seed = 7;
    for (uint64_t i = offset + count / 2; i < offset + count - 2; ++i)
      file.put(static_cast<char>((seed = seed * 1103515245 + 12345) >> 16));
  }
  for (const int32_t threads : {0, 2}) {
    SCOPED_TRACE(threads);
    Fixture f;
    std::filesystem::copy_file(input.Posix("page.tif"), f.input.Posix("page.tif"));
    AddJob(f.jobs, {{"page.tif"}}, 4000, 640);
    RoamConfiguration c = f.Configuration();
    c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
    CTIFFRoamManager roam(&f.workSpace);
    roam.SetCopyThreads(threads);
    ASSERT_TRUE(roam.Configure(c));
    ASSERT_TRUE(roam.SyncWithJobList());
    ASSERT_TRUE(roam.GetDisplayBuffer(0)->Errors().empty());
    ASSERT_EQ(StepCopiesUntilFailed(roam), BackgroundState::kFailed);
    const std::vector<PageError> errors = roam.GetDisplayBuffer(0)->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].message.starts_with("Corrupt Image (JPEGLib: Corrupt JPEG data"))
        << errors[0].message;
    EXPECT_TRUE(errors[0].Text().ends_with("page.tif")) << errors[0].Text();
  }
  // roam-view's overview, made from the smallest copy, says the same.
  bool ok = true;
  const std::string said =
      RunCommand("cd " + input.Posix("") + " && " + PREPRESS_BINARY_DIR +
                     "/tools/roam-view/roam-view --overview -o o.png page.tif 2>&1",
                 &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(
      said.starts_with(input.Posix("page.tif") + ": Corrupt Image (JPEGLib: Corrupt JPEG data"))
      << said;
  // Its last words: a sanitizer's report after them fails the tool too.
  EXPECT_TRUE(said.ends_with("roam-view: the overview needs the reduced copies of the page\n"))
      << said;
}

// The WorkSpace's disk full while the copies are written: the copies fail,
// and the page keeps the words that say why (the copy's path, the disk
// full), which the pane reports; without them the view waited for a level
// that never came, without a word.
TEST(RoamBackground, CopiesOnAFullDiskSayTheDiskIsFull) {
  for (const int32_t threads : {0, 2}) {
    SCOPED_TRACE(threads);
    Fixture f;
    AddCyanFile(f, "Cyan.pgb", 4200, 600);
    RoamConfiguration c = f.Configuration();
    c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
    CRIPRoamManager roam(&f.workSpace);
    roam.SetCopyThreads(threads);
    roam.SetStandIns(true);
    ASSERT_TRUE(roam.Configure(c));
    ASSERT_TRUE(roam.SyncWithJobList());
    platform::SetFileHook([](const platform::FileEvent& e) {
      return e.op == platform::FileOp::Write && e.path.find("/WorkSpace/") != std::string::npos
                 ? ENOSPC
                 : 0;
    });
    struct Unhook {
      ~Unhook() { platform::SetFileHook({}); }
    } unhook;
    // Copies begun on the full disk: their band tables cannot be written.
    roam.RestartDownSampling(false);
    ASSERT_EQ(StepCopiesUntilFailed(roam), BackgroundState::kFailed);
    int32_t out = -2, standIns = 0;
    // No copy begun is left: it would pass for a level being made.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(f.input.Posix("WorkSpace")))
      EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    const std::vector<PageError> errors = roam.GetDisplayBuffer(0)->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Text().starts_with("File write error (disk full).\r  "))
        << errors[0].Text();
    EXPECT_NE(errors[0].Text().find(":WorkSpace:"), std::string::npos) << errors[0].Text();
    EXPECT_TRUE(errors[0].Text().ends_with("\r  " + f.input.Folder() + "Cyan.pgb"))
        << errors[0].Text();
    // The reduced steps, drawn meanwhile from the picture of copies that
    // never come, draw the failure while the disk stays full.
    for (int32_t level = roam.GetActualPixelsLevel() + 1; level < roam.GetZoomLevelCount();
         ++level) {
      if (!roam.SelectZoomLevel(level) || !roam.IsStandingIn()) continue;
      for (int call = 0; call < 100000 && roam.IsDownSampling(); ++call) {
        if (roam.DownSampleIdle(out, true, false) == BackgroundState::kFailed) break;
        roam.WaitForCopyWorkers(16);
      }
      int32_t skip = 0;
      CBitmap* drawn[kMaxTilesPerCall + 1] = {};
      EXPECT_EQ(roam.GetTiles({0, 0, 100, 100}, drawn, nullptr, skip), TileResult::kFailed)
          << "level " << level;
      ++standIns;
    }
    EXPECT_GT(standIns, 0);

    // Space given back, the next step asked for makes its copies and draws.
    platform::SetFileHook({});
    const int32_t last = roam.GetZoomLevelCount() - 1;
    roam.SelectZoomLevel(roam.GetActualPixelsLevel());
    roam.SelectZoomLevel(last);
    for (int call = 0; call < 100000 && roam.IsDownSampling(); ++call) {
      roam.DownSampleIdle(out, true, false);
      roam.WaitForCopyWorkers(16);
    }
    Image image;
    EXPECT_TRUE(AssembleView(roam, image));
    EXPECT_EQ(roam.GetCurrentLevel(), last);
    EXPECT_FALSE(roam.IsStandingIn());
  }
}

// Copies that cannot be written where the WorkSpace names them (a folder of
// the copy's name in its place, as another page's copies in a folder named
// like this page's copy; the other order, another page's copy where this
// copy's folder must be; a path longer than a path may be): the page is
// shown, the runs that want the copies fail and the page keeps the words
// that name the path in the way, which the pane reports. The page could not
// be opened at all, without a word or with a bare "File open error".
TEST(RoamBackground, CopiesThatCannotBeWrittenLeaveThePageShownAndSayWhy) {
  // A page name of 120 bytes in a WorkSpace 110 bytes deeper.
  const std::string longName = std::string(116, 'n') + ".pgb";
  const std::string deep = std::string(110, 'w');
  enum class Plant { kFolderInCopysPlace, kFileInFoldersPlace, kNothing };
  const struct {
    const char* label;
    std::string file;
    bool deepWorkSpace;
    Plant plant;
    std::string words;
  } cases[] = {
      {"a folder in the copy's place", "Cyan.pgb", false, Plant::kFolderInCopysPlace,
       "Reduced copy not made: a folder of the copy's name is in its place in the WorkSpace."},
      {"a file in a folder's place", "Cyan.pgb", false, Plant::kFileInFoldersPlace,
       "Reduced copy not made: a file is in the place of one of its folders in the WorkSpace."},
      {"a path too long", longName, true, Plant::kNothing,
       "Reduced copy not made: its path in the WorkSpace would be longer than the 255 "
       "characters a path may have."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    Fixture f;
    AddCyanFile(f, k.file.c_str(), 4200, 600);
    RoamConfiguration c = f.Configuration();
    c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
    if (k.deepWorkSpace) {
      c.workSpaceFolder = f.input.Folder() + deep + ":";
      ASSERT_TRUE(CreateFolder(c.workSpaceFolder.c_str()));
      ASSERT_TRUE(f.workSpace.SetFolder(c.workSpaceFolder.c_str(), 1 << 20));
    }
    // Where the cache names the factor-8 copy.
    const std::string copy = c.workSpaceFolder + "VTPGB:CID" + Hex5(c.connectionId) +
                             ":JID0000C:8:" + k.file.substr(0, k.file.size() - 4) + ".PGB";
    // The path the words name.
    std::string named = copy;
    if (k.plant == Plant::kFolderInCopysPlace) {
      ASSERT_TRUE(CreateFolder((copy + ":Other:").c_str()));
    } else if (k.plant == Plant::kFileInFoldersPlace) {
      named = copy.substr(0, copy.rfind(':'));
      ASSERT_TRUE(CreateFile(named.c_str()));
    } else {
      ASSERT_GT(copy.size(), 255u);
    }
    CRIPRoamManager roam(&f.workSpace);
    roam.SetStandIns(true);
    ASSERT_TRUE(roam.Configure(c));
    ASSERT_TRUE(roam.SyncWithJobList());
    EXPECT_EQ(roam.GetFileCount(), 1);
    roam.RestartDownSampling(false);
    ASSERT_EQ(StepCopiesUntilFailed(roam), BackgroundState::kFailed);
    const std::vector<PageError> errors = roam.GetDisplayBuffer(0)->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Text().starts_with(k.words + "\r  " + named + "\r  "))
        << errors[0].Text();
  }
}

// A file replaced under its name while its page is shown, and the page
// viewed again: its copies are made from the new file, and none of the old
// file's copies is shown for it, whether the new file has the old one's
// size or not.
TEST(RoamBackground, APageViewedAgainAfterItsFileWasReplacedHasTheNewFilesCopies) {
  for (const bool sameSize : {true, false}) {
    SCOPED_TRACE(sameSize ? "same size" : "another size");
    Fixture f;
    const int32_t w = 4000, h = 600;
    // Stored plain, so that a page of other pixels has the same size.
    auto page = [&](Bytes raster) {
      PgbLayout layout = Layout(w, h, {Channel(kCyan, std::move(raster))});
      layout.compress = false;
      return layout;
    };
    f.input.WritePgb("Cyan.pgb", page(Shapes(w, h, 1)));
    AddJob(f.jobs, {{"Cyan.pgb", 0, kCyan}}, w, h);
    const std::string cyan = f.input.Posix("Cyan.pgb");
    auto smallest = [&](CRoamManager& roam, Image& image) {
      roam.SelectZoomLevel(roam.GetZoomLevelCount() - 1);
      return AssembleView(roam, image);
    };
    Image before;
    {
      CRIPRoamManager roam(&f.workSpace);
      ASSERT_TRUE(roam.Configure(f.Configuration()) && roam.SyncWithJobList());
      roam.SelectZoomLevel(roam.GetZoomLevelCount() - 1);
      ASSERT_EQ(Settle(roam), BackgroundState::kIdle);
      ASSERT_TRUE(roam.IsDownSamplingComplete());
      ASSERT_TRUE(smallest(roam, before));
      ASSERT_NE(roam.GetDisplayBuffer(0), roam.GetFullBuffer(0));

      // The RIP writes the page again: a new file renamed over the old one.
      Bytes raster = Shapes(w, h, 1);
      for (uint8_t& byte : raster) byte = static_cast<uint8_t>(~byte);
      PgbLayout layout = page(std::move(raster));
      // Bands of another height: a band table of another length.
      if (!sameSize) layout.bandHeight = 32;
      f.input.WritePgb("Cyan.new", layout);
      ASSERT_EQ(
          std::filesystem::file_size(f.input.Posix("Cyan.new")) == std::filesystem::file_size(cyan),
          sameSize);
      std::filesystem::rename(f.input.Posix("Cyan.new"), cyan);
      EXPECT_FALSE(roam.LookForLostFiles());
    }
    ASSERT_EQ(f.boxes.warnings.size(), 1u);
    Image fresh;
    {
      // The new file's copies made in a WorkSpace of their own.
      ASSERT_TRUE(Shell("mkdir -p " + f.input.Posix("Fresh")));
      CWorkSpaceManager own;
      ASSERT_TRUE(own.SetFolder((f.input.Folder() + "Fresh:").c_str(), 1 << 20));
      CScriptedMessageBoxes boxes;
      CRoamJobs jobs;
      AddJob(jobs, {{"Cyan.pgb", 0, kCyan}}, w, h);
      CRIPRoamManager plain(&own);
      RoamConfiguration c = Config(jobs, f.input);
      c.workSpaceFolder = f.input.Folder() + "Fresh:";
      ASSERT_TRUE(plain.Configure(c) && plain.SyncWithJobList());
      plain.SelectZoomLevel(plain.GetZoomLevelCount() - 1);
      ASSERT_EQ(Settle(plain), BackgroundState::kIdle);
      ASSERT_TRUE(smallest(plain, fresh));
    }
    ASSERT_NE(fresh.pixels, before.pixels);

    // Viewed again.
    CRIPRoamManager again(&f.workSpace);
    ASSERT_TRUE(again.Configure(f.Configuration()) && again.SyncWithJobList());
    again.SelectZoomLevel(again.GetZoomLevelCount() - 1);
    EXPECT_EQ(Settle(again), BackgroundState::kIdle);
    EXPECT_TRUE(again.IsDownSamplingComplete());
    Image after;
    ASSERT_TRUE(smallest(again, after));
    EXPECT_NE(again.GetDisplayBuffer(0), again.GetFullBuffer(0)) << "drawn from a copy";
    EXPECT_LE(Worst(after, fresh), 1);
    EXPECT_NE(after.pixels, before.pixels) << "the old file's copies";
  }
}

// The page's composite copy is found again by its page id alone: a file of
// the page replaced while it is shown gives the page a new id, and the page
// viewed again makes its composite from the new file.
TEST(RoamBackground, AReplacedFileTakesThePagesCompositeWithIt) {
  Fixture f;
  const int32_t w = 4200, h = 600;
  AddCyanAndMagentaFiles(f, w, h);
  RoamConfiguration c = f.Configuration(ColorMode::kBetter);
  c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
  SPageEntry& page = f.jobs.GetJob(0).GetPage(0);
  int32_t made = 0;
  {
    CRIPRoamManager roam(&f.workSpace);
    ASSERT_TRUE(roam.Configure(c) && roam.SyncWithJobList());
    int32_t out = -2;
    for (int call = 0; call < 100000 && roam.GetCompositeState() != BackgroundState::kIdle; ++call)
      roam.DownSampleIdle(out, false, false);
    made = page.compositeId;
    ASSERT_GT(made, 0) << "completed";
    f.input.WritePgb("Magenta.new", Layout(w, h, {Channel(kMagenta, Shapes(w, h, 3))}));
    std::filesystem::rename(f.input.Posix("Magenta.new"), f.input.Posix("Magenta.pgb"));
    EXPECT_FALSE(roam.LookForLostFiles());
    EXPECT_NE(page.compositeId, made);
    EXPECT_NE(page.compositeId, -made);
  }
  CRIPRoamManager again(&f.workSpace);
  ASSERT_TRUE(again.Configure(c) && again.SyncWithJobList());
  EXPECT_NE(again.GetCompositeState(), BackgroundState::kIdle) << "made again";
}

namespace {

// Pages of one page number whose composite is drawn at the level three
// below actual pixels, in colour mode Better with every copy made.
struct CompositePages : Fixture {
  static constexpr int32_t kWidth = 4200, kHeight = 600;
  // A front and a back page of one job (or the back as page 1 of job 13),
  // both chosen with every separation; each page is one file of its inks,
  // each ink with shapes of its own.
  explicit CompositePages(const std::vector<const Ink*>& inks, bool twoJobs = false) {
    int seed = 1;
    for (const char* name : {"Front.pgb", "Back.pgb"}) {
      if (jobs.GetJobCount() == 0 || twoJobs) {
        SJobEntry& job = jobs.AddJob();
        job.open = 1;
        job.status = kJobInInputFolder;
        job.jobNumber = 12 + jobs.GetJobCount() - 1;
      }
      SJobEntry& job = jobs.GetJob(jobs.GetJobCount() - 1);
      SPageEntry page;
      page.shown = 1;
      page.pageNumber = 1;
      page.backSide = seed > 1 ? 1 : 0;
      page.width = kWidth;
      page.height = kHeight;
      page.horizontalResolution = page.verticalResolution = 300;
      std::vector<PgbChannel> channels;
      for (const Ink* ink : inks) {
        EXPECT_TRUE(
            page.InsertSeparation(page.GetSeparationCount(),
                                  Separation({name, static_cast<int32_t>(channels.size()), *ink})));
        channels.push_back(Channel(*ink, Shapes(kWidth, kHeight, seed++)));
      }
      input.WritePgb(name, Layout(kWidth, kHeight, std::move(channels)));
      EXPECT_TRUE(job.InsertPage(job.GetPageCount(), page));
    }
  }
  SPageEntry& Page(int32_t p) {
    return jobs.GetJobCount() > 1 ? jobs.GetJob(p).GetPage(0) : jobs.GetJob(0).GetPage(p);
  }
  // The page chosen with the separations whose bits are set, or not chosen.
  void Choose(int32_t p, uint32_t separations) {
    Page(p).shown = separations != 0 ? 1 : 0;
    for (int32_t s = 0; s < Page(p).GetSeparationCount(); ++s)
      Page(p).GetSeparation(s).selected = (separations >> s) & 1;
  }
  std::unique_ptr<CRIPRoamManager> View() {
    auto roam = std::make_unique<CRIPRoamManager>(&workSpace);
    RoamConfiguration c = Configuration(ColorMode::kBetter);
    c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kAll);
    EXPECT_TRUE(roam->Configure(c));
    EXPECT_TRUE(roam->SyncWithJobList());
    return roam;
  }
  static Image Composite(CRoamManager& roam) {
    int32_t out = -2;
    for (int call = 0; call < 100000 && roam.IsDownSampling(); ++call)
      roam.DownSampleIdle(out, false, false);
    EXPECT_TRUE(roam.SelectZoomLevel(roam.GetActualPixelsLevel() + 3));
    for (int call = 0; call < 100000 && roam.IsDownSampling(); ++call)
      roam.DownSampleIdle(out, false, false);
    EXPECT_NE(roam.GetCompositeBuffer(), nullptr);
    Image image;
    EXPECT_TRUE(AssembleView(roam, image));
    return image;
  }
  Image Resync(CRoamManager& roam) {
    EXPECT_TRUE(roam.SyncWithJobList());
    return Composite(roam);
  }
};

// The composite of the pages chosen so (front's separations, back's), drawn
// in a WorkSpace and job list of its own.
Image FirstComposite(const std::vector<const Ink*>& inks, uint32_t front, uint32_t back) {
  CompositePages pages(inks);
  pages.Choose(0, front);
  pages.Choose(1, back);
  return CompositePages::Composite(*pages.View());
}

}  // namespace

// Front and back shown together share a composite copy, which shows the two
// and serves neither alone. The front left alone, in the same view or a
// later one, used to keep the id the two share and be drawn from their
// copy, the back's inks with its own. The back's file stays open, its
// separation hidden, until the view closes.
TEST(RoamBackground, AFrontShownWithoutItsBackIsDrawnFromACompositeOfItsOwn) {
  const std::vector<const Ink*> inks{&kCyan};
  const Image front = FirstComposite(inks, 1, 0);
  CompositePages pages(inks);
  Image both;
  {
    const auto roam = pages.View();
    both = CompositePages::Composite(*roam);
    ASSERT_GT(Worst(both, front), 100) << "the back is drawn";
    ASSERT_EQ(pages.Page(1).compositeId, pages.Page(0).compositeId);
    pages.Choose(1, 0);
    EXPECT_EQ(Worst(pages.Resync(*roam), front), 0) << "the back left in the same view";
    EXPECT_EQ(roam->GetFileCount(), 2);
    EXPECT_EQ(pages.Page(1).compositeId, 0);
  }
  pages.Choose(1, 1);
  EXPECT_EQ(Worst(CompositePages::Composite(*pages.View()), both), 0) << "chosen again";
  const int32_t shared = pages.Page(0).compositeId;
  EXPECT_EQ(pages.Page(1).compositeId, shared);
  pages.Choose(1, 0);
  EXPECT_EQ(Worst(CompositePages::Composite(*pages.View()), front), 0) << "left in a later view";
  EXPECT_NE(pages.Page(0).compositeId, shared);
  EXPECT_EQ(pages.Page(1).compositeId, 0);
}

// Pages of two jobs shown together share a composite copy too. The first
// shown alone in a later view, the other's job closed, keeps the id the two
// share (no open page carries it): it is drawn from a copy of its own all
// the same, since the copy of the two records both pages' files.
TEST(RoamBackground, APageOfTwoJobsShownAloneLaterIsDrawnFromACompositeOfItsOwn) {
  const std::vector<const Ink*> inks{&kCyan};
  const Image front = FirstComposite(inks, 1, 0);
  CompositePages pages(inks, true);
  const Image both = CompositePages::Composite(*pages.View());
  ASSERT_GT(Worst(both, front), 100) << "the second job's page is drawn";
  const int32_t shared = pages.Page(0).compositeId;
  ASSERT_EQ(pages.Page(1).compositeId, shared);
  pages.jobs.GetJob(1).open = 0;
  EXPECT_EQ(Worst(CompositePages::Composite(*pages.View()), front), 0);
  EXPECT_EQ(pages.Page(0).compositeId, shared);
}

// The mask of two pages' separations tells their places in their pages, not
// which page they are of: Cyan of both pages and all of the front with the
// back's Cyan have the same, and the files read are the same. The copy of
// the one was shown for the other, in the same view as in a later one.
TEST(RoamBackground, TwoPagesCompositeFollowsEveryChangeOfTheirSeparations) {
  const std::vector<const Ink*> inks{&kCyan, &kMagenta};
  const Image cyanOfBoth = FirstComposite(inks, 1, 1);
  const Image frontAndBackCyan = FirstComposite(inks, 3, 1);
  ASSERT_GT(Worst(cyanOfBoth, frontAndBackCyan), 100);

  CompositePages pages(inks);
  pages.Choose(0, 1);
  pages.Choose(1, 1);
  {
    const auto roam = pages.View();
    EXPECT_EQ(Worst(CompositePages::Composite(*roam), cyanOfBoth), 0);
    pages.Choose(0, 3);
    EXPECT_EQ(Worst(pages.Resync(*roam), frontAndBackCyan), 0) << "in the same view";
  }
  pages.Choose(0, 1);
  EXPECT_EQ(Worst(CompositePages::Composite(*pages.View()), cyanOfBoth), 0) << "a later view";
  pages.Choose(0, 3);
  EXPECT_EQ(Worst(CompositePages::Composite(*pages.View()), frontAndBackCyan), 0) << "and another";
}

// The composite rebuilt when a separation's mark changes keeps the page's
// mask: the first of a page's two separations alone used to be taken for
// all of them, and its copy was then shown for the two.
TEST(RoamBackground, ACompositeRebuiltForTheFirstSeparationIsNotTakenForAll) {
  const std::vector<const Ink*> inks{&kCyan, &kMagenta};
  const Image all = FirstComposite(inks, 3, 0);
  CompositePages pages(inks);
  pages.Choose(0, 1);
  pages.Choose(1, 0);
  const auto roam = pages.View();
  pages.Page(0).GetSeparation(0).separationMark = 1;
  roam->RefreshSeparationGroups();
  const Image cyan = CompositePages::Composite(*roam);
  ASSERT_GT(Worst(cyan, all), 100);
  pages.Choose(0, 3);
  EXPECT_EQ(Worst(pages.Resync(*roam), all), 0);
}
