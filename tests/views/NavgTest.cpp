// The overview pane over a recording roam pane and a real engine on a PGB
// page, with a manual tick clock: the frame's geometry against the page and
// the view, the handle drag, clicks that recentre, the zoom rectangle and
// the zoom level it chooses, the duplex seam with the selection on both
// sides, a pane too small for its border, the background step's progress
// (a total of 0 included), and the roam pane drawn again when a step puts a
// level's copy in place of what it showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"
#include "tests/views/NavgSupport.h"

using namespace viewstest;

namespace {

struct Scene {
  Scene(ViewSize pageSize, ViewSize view, ViewSize overviewSize, int32_t aspect = 1)
      : page(pageSize.width, pageSize.height), pane(view), overview(overviewSize) {
    if (aspect != 1) page.roam.SetAspectMode(aspect);
    RoamAttachment a;
    a.overview1 = &overview;
    Attach(pane, page.roam, a);
  }
  ImagePoint Scrolled() const {
    return pane.scrolls.empty() ? ImagePoint{-9, -9} : pane.scrolls.back();
  }
  platform::ManualTicks ticks;
  Page page;
  ScrollRecordingPane pane;
  RecordingOverview overview;
};

struct GestureCase {
  const char* name;
  ViewSize page;
  ViewSize view;
  ViewSize overview;
  int32_t aspect;
  std::function<void(Scene&)> run;
};

NavgRect HandleOf(const NavgRect& f) {
  const int32_t cx = (f.left + f.right) / 2, cy = (f.top + f.bottom) / 2;
  return {cx - 5, cy - 5, cx + 5, cy + 5};
}

const GestureCase kGestures[] = {
    {"page as wide as the view: the frame spans the thumbnail, the handle scrolls vertically",
     {800, 1200},
     {800, 300},
     {200, 200},
     1,
     [](Scene& s) {
       ASSERT_EQ(s.pane.GetImageSize().width, 800);
       const NavgRect f = s.overview.GetFrame();
       EXPECT_EQ(f.left, 0);
       EXPECT_EQ(f.right, s.overview.GetThumbnailWidth());
       const NavgRect h = HandleOf(f);
       s.overview.MouseDown(h.left + 5, h.top + 5);
       EXPECT_TRUE(s.overview.IsHandleDrag());
       s.overview.MouseMoved(h.left + 30, h.top + 60);
       s.overview.MouseUp(h.left + 30, h.top + 60, 1);
       EXPECT_EQ(s.Scrolled().x, 0);
       EXPECT_GT(s.Scrolled().y, 0);
       // The frame followed the roam pane's scroll.
       EXPECT_GT(s.overview.GetFrame().top, 0);
     }},
    {"view larger than the page: the frame is the thumbnail, a click scrolls to 0, 0",
     {300, 200},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       EXPECT_EQ(s.overview.GetFrame(),
                 (NavgRect{0, 0, s.overview.GetThumbnailWidth(), s.overview.GetThumbnailHeight()}));
       s.overview.MouseDown(150, 20);
       s.overview.MouseUp(150, 20, 1);
       ASSERT_EQ(s.pane.scrolls.size(), 1u);
       EXPECT_EQ(s.Scrolled(), (ImagePoint{0, 0}));
     }},
    {"a frame under 6 pixels is drawn 6 wide",
     {3000, 3000},
     {100, 100},
     {60, 60},
     1,
     [](Scene& s) {
       EXPECT_EQ(s.overview.GetFrame(), (NavgRect{0, 0, 6, 6}));
       s.overview.ops.clear();
       s.overview.Draw({0, 0, 60, 60});
       const auto green = s.overview.OpsOf("line:green");
       ASSERT_EQ(green.size(), 4u);
       EXPECT_EQ(green[0], (Op{"line:green", 0, 0, 5, 0}));
       EXPECT_EQ(green[1], (Op{"line:green", 5, 0, 5, 5}));
     }},
    {"a release within 7 pixels recentres on the press, one 8 away does nothing",
     {2000, 2000},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       ASSERT_EQ(s.overview.GetThumbnailWidth(), 200);
       s.overview.MouseDown(100, 100);
       s.overview.MouseUp(107, 93, 1);
       ASSERT_EQ(s.pane.scrolls.size(), 1u);
       EXPECT_EQ(s.Scrolled(), (ImagePoint{800, 850}));
       s.overview.MouseDown(40, 150);
       s.overview.MouseUp(48, 150, 1);
       EXPECT_EQ(s.pane.scrolls.size(), 1u);
     }},
    {"a slow press moving 2 pixels starts a zoom rectangle, a quick one does not",
     {2000, 2000},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       s.overview.MouseDown(100, 100);
       s.ticks.Advance(10);
       s.overview.MouseMoved(102, 100);
       EXPECT_FALSE(s.overview.IsZoomRectShown());
       s.ticks.Advance(21);
       s.overview.MouseMoved(102, 101);
       EXPECT_TRUE(s.overview.IsZoomRectShown());
       // Drawn in XOR from the press to the pointer.
       const auto band = s.overview.OpsOf("line:black:xor");
       ASSERT_EQ(band.size(), 4u);
       EXPECT_EQ(band[0], (Op{"line:black:xor", 100, 100, 100, 101}));
     }},
    {"a large rectangle zooms out as many levels as needed",
     {2000, 2000},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       CRoamManager& roam = s.page.roam;
       const int32_t start = roam.GetCurrentLevel();
       ASSERT_EQ(roam.GetZoomPercent(start), 100);
       // Four times the frame (40 x 30) needs 25 %.
       s.overview.MouseDown(30, 50);
       s.overview.MouseMoved(190, 170);
       s.overview.MouseUp(190, 170, 1);
       ASSERT_EQ(s.overview.levels.size(), 1u);
       EXPECT_EQ(roam.GetZoomPercent(s.overview.levels[0]), 25);
       EXPECT_FALSE(s.overview.IsZoomRectShown());
       EXPECT_TRUE(s.pane.scrolls.empty());
     }},
    {"a small rectangle zooms in as far as it fits",
     {2000, 2000},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       CRoamManager& roam = s.page.roam;
       s.overview.MouseDown(100, 100);
       s.overview.MouseMoved(110, 107);
       s.overview.MouseUp(110, 107, 1);
       ASSERT_EQ(s.overview.levels.size(), 1u);
       const int32_t level = s.overview.levels[0];
       // 10 x 7 within 40 x 30: at most 4 times, and the next finer level
       // would not fit.
       EXPECT_GT(roam.GetZoomPercent(level), 100);
       EXPECT_LE(roam.GetZoomPercent(level), 400);
       if (level > 0) {
         EXPECT_GT(roam.GetZoomPercent(level - 1), 400);
       }
     }},
    {"a rectangle that fits the current level only scrolls to its centre; a double click on the "
     "handle keeps dragging without the button until a single click",
     {2000, 2000},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       s.overview.MouseDown(81, 86);
       s.overview.MouseMoved(119, 114);
       s.overview.MouseUp(119, 114, 1);
       EXPECT_TRUE(s.overview.levels.empty());
       ASSERT_EQ(s.pane.scrolls.size(), 1u);
       EXPECT_EQ(s.Scrolled(), (ImagePoint{800, 850}));
       const NavgRect h = HandleOf(s.overview.GetFrame());
       s.overview.MouseDown(h.left + 5, h.top + 5);
       s.overview.MouseUp(h.left + 5, h.top + 5, 2);
       s.overview.MouseMoved(h.left + 5, h.top + 25);
       ASSERT_EQ(s.pane.scrolls.size(), 2u);
       EXPECT_GT(s.Scrolled().y, 850);
       EXPECT_EQ(s.Scrolled().x, 800);
       s.overview.MouseDown(h.left + 5, h.top + 25);
       s.overview.MouseUp(h.left + 5, h.top + 25, 1);
       s.overview.MouseMoved(h.left + 5, h.top + 45);
       EXPECT_EQ(s.pane.scrolls.size(), 2u);
     }},
    {"the cursor: open hand over the handle, cross in the thumbnail, arrow outside; closed hand "
     "while the handle is dragged",
     {2000, 2000},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       using K = NavgCursorKind;
       const NavgRect h = HandleOf(s.overview.GetFrame());
       s.overview.AdjustCursor(h.left + 5, h.top + 5);
       s.overview.AdjustCursor(100, 150);
       s.overview.AdjustCursor(100, 250);
       s.overview.AdjustCursor(-1, -1);
       s.overview.MouseDown(h.left + 5, h.top + 5);
       s.overview.AdjustCursor(h.left + 6, h.top + 5);
       EXPECT_EQ(s.overview.cursors,
                 (std::vector<K>{K::kOpenHand, K::kCross, K::kArrow, K::kArrow, K::kClosedHand}));
     }},
    {"with the view selection the thumbnail sits 10 pixels in, in a blue border, and clicks "
     "are taken 10 pixels back",
     {2000, 2000},
     {400, 300},
     {200, 200},
     1,
     [](Scene& s) {
       s.page.roam.SetViewSelection(true, {0, 0, 999, 999});
       s.overview.Relayout();
       ASSERT_EQ(s.overview.Border(), 10);
       ASSERT_EQ(s.overview.GetThumbnailWidth(), 180);
       s.overview.ops.clear();
       s.overview.Draw({0, 0, 200, 200});
       EXPECT_EQ(s.overview.OpsOf("line:blue"), (std::vector<Op>{{"line:blue", 0, 9, 200, 9},
                                                                 {"line:blue", 0, 190, 200, 190},
                                                                 {"line:blue", 9, 0, 9, 200},
                                                                 {"line:blue", 190, 0, 190, 200}}));
       const NavgRect f = s.overview.GetFrame();
       EXPECT_EQ(s.overview.OpsOf("line:green").front(),
                 (Op{"line:green", f.left + 10, f.top + 10, f.right - 1 + 10, f.top + 10}));
       s.overview.MouseDown(100, 100);
       s.overview.MouseUp(100, 100, 1);
       ASSERT_EQ(s.pane.scrolls.size(), 1u);
       EXPECT_EQ(s.Scrolled(), (ImagePoint{800, 850}));
     }},
    {"a duplex view side by side: seam at W / 2 and the selection on both sides",
     {800, 600},
     {400, 300},
     {200, 200},
     2,
     [](Scene& s) {
       const int32_t w = s.overview.GetThumbnailWidth(), h = s.overview.GetThumbnailHeight();
       ASSERT_EQ(s.pane.GetImageSize().width, 1600);
       SelectionRectList& list = s.pane.Selection();
       list.count = 1;
       list.current = 0;
       list.rects[0] = {.left = 80, .top = 40, .right = 240, .bottom = 200};
       for (int i = 0; i < 50 && !s.overview.IsThumbnailReady(); ++i) s.overview.IdleStep(true);
       ASSERT_TRUE(s.overview.IsThumbnailReady());
       s.overview.ops.clear();
       s.overview.Draw({0, 0, 200, 200});
       EXPECT_EQ(s.overview.OpsOf("line:red:dot"),
                 (std::vector<Op>{{"line:red:dot", w / 2, 0, w / 2, h}}));
       std::vector<int32_t> columns;
       for (const Op& op : s.overview.OpsOf("line:blue"))
         if (op.a == op.c) columns.push_back(op.a);
       const double k = s.overview.GetScale();
       const int32_t l = static_cast<int32_t>(std::lround(80 * k));
       const int32_t r = static_cast<int32_t>(std::lround(240 * k));
       EXPECT_EQ(columns, (std::vector<int32_t>{l, r, l + w / 2, r + w / 2}));
     }},
};

}  // namespace

TEST(NavgGestures, Table) {
  for (const GestureCase& c : kGestures) {
    SCOPED_TRACE(c.name);
    Scene s(c.page, c.view, c.overview, c.aspect);
    ASSERT_TRUE(s.page.configured);
    c.run(s);
    EXPECT_EQ(s.overview.focusDepth, 0);
  }
}

TEST(NavgFaults, PaneNoLargerThanItsBorderKeepsTheLastGeometry) {
  Scene s({2000, 2000}, {400, 300}, {200, 200});
  ASSERT_TRUE(s.page.configured);
  const NavgRect frame = s.overview.GetFrame();
  const double scale = s.overview.GetScale();
  // No room at all, then a pane of 20 x 20 within the view selection's
  // 10-pixel border.
  s.overview.SetFrame({0, 150});
  s.overview.Relayout();
  s.page.roam.SetViewSelection(true, {0, 0, 999, 999});
  ASSERT_EQ(s.overview.Border(), 10);
  s.overview.SetFrame({20, 20});
  s.overview.Relayout();
  EXPECT_EQ(s.overview.GetThumbnailWidth(), 200);
  EXPECT_EQ(s.overview.GetThumbnailHeight(), 200);
  EXPECT_EQ(s.overview.GetScale(), scale);
  EXPECT_EQ(s.overview.GetFrame(), frame);
  s.overview.Draw({0, 0, 20, 20});
}

// The progress line follows done / total of the scripted step over the
// thumbnail's rows; a total of 0 is no progress, and large counts do not
// overflow.
TEST(NavgFaults, ProgressTotalOfZeroIsNoProgress) {
  Scene s({2000, 2000}, {400, 300}, {200, 200});
  ASSERT_TRUE(s.page.configured);
  NavgStepStatus status = NavgStepStatus::kRunning;
  int32_t done = 0, total = 0;
  s.overview.step = [&](int32_t&) { return status; };
  s.overview.counters = [&](int32_t& first, int32_t& d, int32_t& t) {
    first = d = done;
    t = total;
  };
  struct Step {
    int32_t done, total;
    int32_t row;
    bool line;
  };
  const Step steps[] = {
      {0, 0, 0, false},       {7, 0, 0, false},
      {50, 100, 99, true},    {2'000'000'000, 2'100'000'000, 189, true},
      {100, 100, 199, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.done);
    done = st.done;
    total = st.total;
    s.overview.ops.clear();
    EXPECT_TRUE(s.overview.IdleStep(true));
    EXPECT_EQ(s.overview.GetProgressRow(), st.row);
    EXPECT_EQ(s.overview.IsProgressLineDrawn(), st.line);
    if (st.line) {
      EXPECT_EQ(s.overview.OpsOf("line:red").back(), (Op{"line:red", 0, st.row, 199, st.row}));
    }
  }
  // Progress was begun while the row was 0 and reported only with a total.
  EXPECT_EQ(s.overview.commands.front(), 32526);
  EXPECT_EQ(s.overview.progress.size(), 3u);
  status = NavgStepStatus::kRunEnded;
  EXPECT_FALSE(s.overview.IdleStep(true));
  const auto& c = s.overview.commands;
  const auto lastProgress = std::find(c.rbegin(), c.rend(), 32527);
  EXPECT_NE(std::find(c.rbegin(), lastProgress, 32528), lastProgress)
      << "ended after the last progress";
  EXPECT_EQ(s.overview.GetProgressRow(), 0);
  EXPECT_FALSE(s.overview.IsProgressLineDrawn());
}

// A step that slept while the copy workers wrote ends the overview's slice
// with nothing drawn or told; the run goes on at the next slice.
TEST(NavgFaults, StepThatWaitedForTheCopyWorkersEndsTheSlice) {
  Scene s({2000, 2000}, {400, 300}, {200, 200});
  ASSERT_TRUE(s.page.configured);
  NavgStepStatus status = NavgStepStatus::kRunStarted;
  s.overview.step = [&](int32_t&) { return status; };
  s.overview.counters = [&](int32_t& first, int32_t& d, int32_t& t) {
    first = d = 10;
    t = 100;
  };
  s.overview.IdleStep(true);
  status = NavgStepStatus::kRunning;
  EXPECT_TRUE(s.overview.IdleStep(true));
  const size_t ops = s.overview.ops.size(), commands = s.overview.commands.size();
  const int32_t row = s.overview.GetProgressRow();
  status = NavgStepStatus::kWaiting;
  EXPECT_FALSE(s.overview.IdleStep(true));
  EXPECT_EQ(s.overview.ops.size(), ops);
  EXPECT_EQ(s.overview.commands.size(), commands);
  EXPECT_EQ(s.overview.GetProgressRow(), row);
  EXPECT_TRUE(s.overview.IsProgressLineDrawn());
}

// Copies that failed on a band that cannot be decoded leave the reader's
// error with the page: the overview, which can show only red, has the roam
// pane report it (the page and the library's words), once however many
// steps fail after.
TEST(NavgFaults, FailedCopiesReportThePagesFaultOnce) {
  Scene s({2000, 2000}, {400, 300}, {200, 200});
  ASSERT_TRUE(s.page.configured);
  s.overview.step = [](int32_t&) { return NavgStepStatus::kFailed; };
  EXPECT_FALSE(s.overview.IdleStep(true));
  EXPECT_TRUE(s.page.boxes.deferred.empty()) << "nothing recorded, nothing said";
  s.page.roam.GetDisplayBuffer(0)->RecordBandError(
      PageErrorCode::kCorrupt, "Corrupt Image (JPEGLib: Corrupt JPEG data: bad Huffman code).");
  EXPECT_FALSE(s.overview.IdleStep(true));
  EXPECT_FALSE(s.overview.IdleStep(true));
  EXPECT_TRUE(s.page.boxes.warnings.empty());
  ASSERT_EQ(s.page.boxes.deferred.size(), 1u);
  EXPECT_TRUE(s.page.boxes.deferred[0].starts_with(
      "Corrupt Image (JPEGLib: Corrupt JPEG data: bad Huffman code).\r  "))
      << s.page.boxes.deferred[0];
  EXPECT_TRUE(s.page.boxes.deferred[0].ends_with("Page.pgb")) << s.page.boxes.deferred[0];
}

// A run of copies that fails ends the progress it showed, once however many
// steps fail after; the next run that fails ends its own.
TEST(NavgFaults, FailedCopiesEndTheirProgress) {
  Scene s({2000, 2000}, {400, 300}, {200, 200});
  ASSERT_TRUE(s.page.configured);
  NavgStepStatus status = NavgStepStatus::kRunStarted;
  s.overview.step = [&](int32_t&) { return status; };
  const auto ends = [&] {
    return std::count(s.overview.commands.begin(), s.overview.commands.end(), 32528);
  };
  for (int run = 1; run <= 2; ++run) {
    status = NavgStepStatus::kRunStarted;
    s.overview.IdleStep(true);
    const auto before = ends();
    status = NavgStepStatus::kFailed;
    for (int step = 0; step < 3; ++step) s.overview.IdleStep(true);
    EXPECT_EQ(ends(), before + 1) << "run " << run;
    EXPECT_EQ(s.overview.commands.back(), 32528) << "run " << run;
  }
}

// A zoom tells the overview the image size it zooms to: the overview of a
// hidden tab, shown afterwards (laid out again at its new size), and a
// visible one both frame the view as a resize of the roam pane does.
TEST(NavgFaults, ZoomGivesTheOverviewTheNewImageSize) {
  struct Case {
    const char* name;
    int32_t levelStep;  // from the actual pixels level: -1 is 200 %
    bool shownAfter;
  };
  const Case cases[] = {{"zoom in, tab hidden", -1, true},
                        {"zoom in, tab visible", -1, false},
                        {"zoom in and back out, tab hidden", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s({300, 200}, {400, 300}, {200, 200});
    ASSERT_TRUE(s.page.configured);
    if (c.shownAfter) {
      s.overview.visible = false;
      s.overview.SetFrame({0, 0});
    }
    const int32_t actual = s.page.roam.GetActualPixelsLevel();
    ASSERT_TRUE(s.page.roam.SelectZoomLevel(actual - 1));
    s.pane.UpdatePageGeometry(GeometryChange::kZoom);
    if (c.levelStep == 0) {
      ASSERT_TRUE(s.page.roam.SelectZoomLevel(actual));
      s.pane.UpdatePageGeometry(GeometryChange::kZoom);
    }
    if (c.shownAfter) {
      s.overview.visible = true;
      s.overview.SetFrame({200, 200});
      s.overview.Relayout();
    }
    const NavgRect shown = s.overview.GetFrame();
    const int32_t thumbWidth = s.overview.GetThumbnailWidth();
    s.pane.FrameResized();
    EXPECT_EQ(s.overview.GetThumbnailWidth(), thumbWidth);
    EXPECT_EQ(shown, s.overview.GetFrame());
    // At 200 % the 400-pixel view shows two thirds of the 600-pixel image.
    if (c.levelStep == -1) {
      EXPECT_EQ(shown.right - shown.left, 134);
    }
  }
}

// A page whose level option writes no copy of its smallest level (2400 x
// 2400 pixels at 2400 dpi: the copy by 8 is of 300 dpi, the option writes
// those below 192 dpi) is idle and not complete once opened. The pane's
// idle steps still ask the engine for the overview, whose refusal asks for
// the copy it lacks; the steps make it, and the thumbnail is drawn from it
// without the view being zoomed to its level. That copy deleted under the
// shown page (another Viewer's WorkSpace trim) is made again the same way.
TEST(NavgFaults, OverviewOfAPageWhoseOptionWritesNoSmallestCopyIsDrawn) {
  constexpr int32_t kSide = 2400;
  platform::ManualTicks ticks;
  CScriptedMessageBoxes boxes;
  Input input;
  PgbLayout layout = Layout(kSide, kSide, {Channel(kBlack, Shapes(kSide, kSide, 1))});
  layout.xResolution = layout.yResolution = 2400;
  input.WritePgb("Page.pgb", layout);
  CRoamJobs jobs;
  AddJob(jobs, {{"Page.pgb", 0, kBlack}}, kSide, kSide, 12, 2400);
  CWorkSpaceManager workSpace;
  CRIPRoamManager roam(&workSpace);
  RoamConfiguration c = Config(jobs, input);
  ASSERT_TRUE(UseWorkSpace(input, workSpace, c));
  c.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kResolution);
  ASSERT_TRUE(roam.Configure(c));
  ASSERT_TRUE(roam.SyncWithJobList());
  ASSERT_FALSE(roam.IsDownSampling());
  ASSERT_FALSE(roam.IsDownSamplingComplete());
  ScrollRecordingPane pane({400, 300});
  RecordingOverview overview({200, 200});
  RoamAttachment a;
  a.overview1 = &overview;
  Attach(pane, roam, a);
  for (int step = 0; step < 10000 && (roam.IsDownSampling() || !overview.IsThumbnailReady());
       ++step)
    overview.IdleStep(true);
  EXPECT_TRUE(roam.IsDownSamplingComplete());
  ASSERT_TRUE(overview.IsThumbnailReady());
  EXPECT_TRUE(overview.levels.empty()) << "the overview's level was handed to the view";
  EXPECT_EQ(roam.GetCurrentLevel(), roam.GetActualPixelsLevel());
  // The thumbnail is the page's, not paper: the shapes leave some pixels
  // dark.
  const auto darkPixels = [&overview] {
    const CBitmap& t = *overview.GetThumbnail();
    int64_t dark = 0;
    for (int64_t i = 0; i < int64_t{t.Width()} * t.Height(); ++i)
      dark += (t.Pixels()[i] & 0xFF) < 128;
    return dark;
  };
  EXPECT_GT(darkPixels(), 0);

  const int32_t k = roam.GetZoomLevelCount() - 1 - roam.GetActualPixelsLevel();
  const std::string copy = roam.GetDownSampleManager(0)->GetLevelPath(k);
  ASSERT_TRUE(DeleteFile(copy.c_str())) << copy;
  CBitmap refused(CBitmap::kPacked);
  EXPECT_FALSE(roam.RenderOverview(refused));
  const int64_t draws = roam.GetOverviewDraws();
  for (int step = 0; step < 200; ++step) overview.IdleStep(true);
  EXPECT_TRUE(roam.GetDownSampleManager(0)->IsLevelCached(k));
  EXPECT_FALSE(roam.IsDownSampling());
  EXPECT_TRUE(overview.IsThumbnailReady());
  EXPECT_LE(roam.GetOverviewDraws() - draws, 2) << "the refused overview was asked for again";
  EXPECT_GT(darkPixels(), 0);
}

namespace {

// A roam pane that keeps what it drew last, as a window keeps its pixels
// until the next update: the tiles and erases of its frame, drawn again
// only when it was refreshed since (the window system's update).
class ScreenPane : public RecordingPane {
 public:
  explicit ScreenPane(ViewSize frame)
      : RecordingPane(frame),
        screen(static_cast<size_t>(frame.width) * frame.height, kPaper),
        frame_(frame) {}

  static constexpr uint32_t kPaper = 0xFFFFFF;
  std::vector<uint32_t> screen;

  void Update() {
    if (refreshes == updated_) return;
    updated_ = refreshes;
    Draw(GetRevealedRect());
  }
  // What the frame shows of `image` (the whole view at magnification 1).
  std::vector<uint32_t> Crop(const Image& image) const {
    std::vector<uint32_t> out(screen.size(), kPaper);
    for (int32_t y = 0; y < std::min(frame_.height, image.height); ++y)
      for (int32_t x = 0; x < std::min(frame_.width, image.width); ++x)
        out[static_cast<size_t>(y) * frame_.width + x] = image.At(x, y) & 0xFFFFFF;
    return out;
  }
  void DrawTile(const CBitmap& tile, int32_t factor) override {
    RecordingPane::DrawTile(tile, factor);
    for (int32_t y = 0; y < tile.Height(); ++y)
      for (int32_t x = 0; x < tile.Width(); ++x)
        Put(tile.X() + x, tile.Y() + y, tile.Pixels()[int64_t{y} * tile.Width() + x] & 0xFFFFFF);
  }
  void EraseWhite(const ImageRect& r) override { Fill(r, kPaper); }
  void EraseRed(const ImageRect& r) override { Fill(r, 0xFF0000); }
  void EraseOrange(const ImageRect& r) override { Fill(r, 0xFF8000); }

 private:
  void Put(int32_t x, int32_t y, uint32_t pixel) {
    const ImagePoint scroll = GetScrollPosition();
    x -= scroll.x;
    y -= scroll.y;
    if (x >= 0 && y >= 0 && x < frame_.width && y < frame_.height)
      screen[static_cast<size_t>(y) * frame_.width + x] = pixel;
  }
  void Fill(const ImageRect& r, uint32_t pixel) {
    for (int32_t y = r.top; y <= r.bottom; ++y)
      for (int32_t x = r.left; x <= r.right; ++x) Put(x, y, pixel);
  }
  ViewSize frame_;
  int32_t updated_ = 0;
};

}  // namespace

// A level asked for while its copies are being made is shown from a stand-in
// (paper here) and, once its copy is ready, from the copy, while the copies
// put off for it are made after. The step that puts the copy in its place
// drops the tiles the roam pane drew from the stand-in: the pane is told to
// draw again whatever that step answers (the put-off copies starting, a
// copy worker's run collected by a drawing before the step), so that after
// every step the pane shows what the engine draws, not paper while the
// engine says the level is drawn.
TEST(NavgCopies, LevelWhoseCopyBecomesReadyIsDrawnAgain) {
  struct Case {
    const char* name;
    int32_t threads;
  };
  for (const Case& c : {Case{"idle slices", 0}, Case{"copy workers", 2}}) {
    SCOPED_TRACE(c.name);
    SteppingClock clock;
    CScriptedMessageBoxes boxes;
    Input input;
    const int32_t w = 8000, h = 1200;
    input.WritePgb("Page.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
    CRoamJobs jobs;
    AddJob(jobs, {{"Page.pgb", 0, kCyan}}, w, h);
    CWorkSpaceManager workSpace;
    CRIPRoamManager roam(&workSpace);
    roam.SetStandIns(true);
    roam.SetCopyThreads(c.threads);
    RoamConfiguration configuration = Config(jobs, input);
    ASSERT_TRUE(UseWorkSpace(input, workSpace, configuration));
    configuration.downSampleOption = static_cast<int32_t>(DownSampleLevelOption::kViewLimit);
    ASSERT_TRUE(roam.Configure(configuration));
    ASSERT_TRUE(roam.SyncWithJobList());
    ScreenPane pane({400, 300});
    RecordingOverview overview({200, 200});
    overview.visible = false;
    RoamAttachment a;
    a.overview1 = &overview;
    Attach(pane, roam, a);

    // Factor 8 (1000 x 150, wider than the 800-pixel view) is no copy the
    // page makes by itself; it is made first once asked for, the smallest
    // copies put off.
    const int32_t m = roam.GetActualPixelsLevel();
    const int32_t level = m + 3;
    ASSERT_EQ(roam.GetDownSampleManager(0)->GetFactor(level - m), 8);
    ASSERT_FALSE(roam.GetDownSampleManager(0)->IsLevelCached(level - m));
    ASSERT_TRUE(roam.SelectZoomLevel(level));
    ASSERT_TRUE(roam.IsStandingIn());
    pane.UpdatePageGeometry(GeometryChange::kZoom);
    pane.Refresh();
    pane.Update();

    bool shownFromCopy = false, copiesAfter = false;
    for (int step = 0; step < 20000 && !(shownFromCopy && !roam.IsDownSampling()); ++step) {
      overview.IdleStep(true);
      pane.Update();
      Image now;
      ASSERT_TRUE(AssembleView(roam, now));
      ASSERT_EQ(now.width, 1000);
      const bool stale = pane.screen != pane.Crop(now);
      const bool fromCopy = !roam.IsStandingIn();
      if (fromCopy && !shownFromCopy) {
        copiesAfter = roam.IsDownSampling();
        EXPECT_STREQ(roam.GetDrawnPicture().source, "page or copies");
        EXPECT_NE(std::count(pane.screen.begin(), pane.screen.end(), ScreenPane::kPaper),
                  static_cast<ptrdiff_t>(pane.screen.size()))
            << "the level's copy was ready and the pane showed paper";
      }
      shownFromCopy = shownFromCopy || fromCopy;
      ASSERT_FALSE(stale) << "step " << step << ": the pane shows what the engine no longer draws";
    }
    EXPECT_TRUE(shownFromCopy);
    EXPECT_TRUE(copiesAfter) << "no copy was left to make once the level's was ready";
    EXPECT_FALSE(roam.IsDownSampling());
  }
}
