// The view, display and tool commands over the sample TIFF page shown in a
// temporary application folder: every switch through the command table,
// kept across a restart; turns and mirrors; the grid, ink-limit,
// page-table and device rules; the tools; the page-table edits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "app/CommandState.h"
#include "app/CommandTable.h"
#include "app/StatusNames.h"
#include "colour/ColorLibrary.h"
#include "colour/Scanner.h"
#include "foundation/Bitmap.h"
#include "foundation/Options.h"
#include "foundation/StatusRecords.h"
#include "inputs/JobManager.h"
#include "roam/DownSampleServer.h"
#include "roam/RoamManager.h"
#include "roam/WorkSpaceManager.h"
#include "tests/app/ViewCommandsSupport.h"
#include "tests/roam/RoamTestSupport.h"
#include "tests/views/NavgSupport.h"

namespace {

using viewcommands::CViewCore;
using viewcommands::SampleTest;

// Runs a command number the way the application object does for simple
// commands.
void Command(CViewCore& core, int32_t command, int32_t value = 0) {
  const CommandAction* action = FindCommandAction(command);
  ASSERT_NE(action, nullptr) << command;
  SCommandCall call;
  call.operation = action->operation;
  call.value = action->source == ArgumentSource::Fixed ? action->argument : value;
  ASSERT_TRUE(core.RunCommandOperation(call)) << command;
}

class ViewCommandsTest : public SampleTest {};

struct SwitchCase {
  int32_t command;
  StatusField field;
  int32_t first;         // the stored default
  int32_t second;        // after one command
  const char* callback;  // the call-back the change shows through ("" none)
  bool engine;           // the shown page is drawn anew
  int32_t back = 0;      // the command that goes back (0: the same)
};

TEST_F(ViewCommandsTest, EverySwitchFlipsIsStoredAtOnceAndHoldsAfterARestart) {
  const SwitchCase cases[] = {
      {1120, kStatusNegative, 1, 2, "", true},
      {1123, kStatusTrapBlack, 1, 2, "", true},
      {1147, kStatusTrapColor, 1, 3, "", true},
      {1124, kStatusViewBlack, 1, 2, "", true},
      {1125, kStatusInkLimitOverlay, 1, 2, "", true},
      {1145, kStatusGamutWarning, 2, 1, "", false},
      {1139, kStatusDuplexView, 2, 1, "ShowDuplexWindow(true, 1)", true},
      {1114, kStatusRulers, 2, 1, "ShowRulers(false)", false},
      {1115, kStatusGridMode, 1, 2, "", false},
      {1129, kStatusSidePanel, 1, 2, "CollapseSidePanel(true)", false},
      {11318, kStatusInfoTabs, 1, 2, "ShowInfoTabs(false)", false},
      {1132, kStatusMagnifierWindow, 2, 1, "ShowMagnifierWindow(true)", false},
      {4210, kStatusPageList, 1, 2, "ShowListPageTable(false)", false},
      {32523, kStatusSeparationsWindow, 2, 1, "ShowSeparationsWindow(true)", false},
      {202, kStatusViewMode, 1, 2, "", false, 201},
      {232, kStatusAspectMode, 1, 2, "", false, 231},
  };
  ShowSample();
  CRoamManager& roam = *core->GetRoamManager();
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(core->GetStatus()->GetValue(c.field), c.first);
    const int64_t before = roam.GetDiscardCounts().tileInvalidations;
    core->calls.clear();
    Command(*core, c.command);
    EXPECT_EQ(core->GetStatus()->GetValue(c.field), c.second);
    if (*c.callback) {
      EXPECT_EQ(std::count(core->calls.begin(), core->calls.end(), c.callback), 1);
    }
    if (c.engine) {
      EXPECT_GT(roam.GetDiscardCounts().tileInvalidations, before);
    }
  }
  // The engine and the pane follow.
  EXPECT_TRUE(roam.IsDuplexView());
  EXPECT_EQ(roam.GetAspectMode(), 2);
  EXPECT_EQ(pane->GetRoamSpeed(), 2);
  EXPECT_EQ(pane->GetGridMode(), GridMode::kLines);

  // Saved at once: a new core of the same user reads them back.
  Restart();
  for (const SwitchCase& c : cases)
    EXPECT_EQ(core->GetStatus()->GetValue(c.field), c.second) << c.command;

  // The next page viewed takes them, and the second command goes back.
  ShowSample();
  EXPECT_TRUE(core->GetRoamManager()->IsDuplexView());
  EXPECT_EQ(core->GetRoamManager()->GetAspectMode(), 2);
  for (const SwitchCase& c : cases) {
    Command(*core, c.back ? c.back : c.command);
    EXPECT_EQ(core->GetStatus()->GetValue(c.field), c.first) << c.command;
  }
}

TEST_F(ViewCommandsTest, NegativeGoesIntoTheOpenJobsAndMakesTheirThumbnailsStale) {
  ShowSample();
  SJobEntry& job = SampleJob();
  for (int32_t p = 0; p < job.GetPageCount(); ++p) job.GetPage(p).thumbnailId = 10 + p;
  Command(*core, 1120);
  EXPECT_EQ(job.polarity, 2);
  for (int32_t p = 0; p < job.GetPageCount(); ++p) EXPECT_EQ(job.GetPage(p).thumbnailId, -10 - p);
  EXPECT_EQ(core->Last("RefreshPageTables"), "RefreshPageTables(false)");
  Command(*core, 11311);
  EXPECT_EQ(job.polarity, 1);
}

TEST_F(ViewCommandsTest, TurnsAndMirrorsComeBackAndPairTheCodes) {
  ShowSample();
  CRoamManager& roam = *core->GetRoamManager();
  SJobEntry& job = SampleJob();
  job.GetPage(0).thumbnailId = 5;
  job.GetPage(0).compositeId = 9;
  const OrientationCode start = roam.GetOrientation();

  Command(*core, 1118);  // right
  EXPECT_EQ(roam.GetOrientation(), (start + 2) % 8);
  EXPECT_EQ(job.orientation, (start + 2) % 8);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusPaperMode), (start + 2) % 8);
  EXPECT_EQ(job.GetPage(0).thumbnailId, -5);
  EXPECT_EQ(job.GetPage(0).compositeId, 9);  // the thumbnail only
  Command(*core, 1117);                      // left
  EXPECT_EQ(roam.GetOrientation(), start);
  Command(*core, 1119);
  Command(*core, 11327);
  EXPECT_EQ(roam.GetOrientation(), start);

  // Mirroring pairs 0 with 1, 2 with 7, 4 with 5, 6 with 3.
  const int32_t pairs[][2] = {{0, 1}, {2, 7}, {4, 5}, {6, 3}};
  for (const auto& pair : pairs) {
    while (roam.GetOrientation() != pair[0]) Command(*core, 1118);
    Command(*core, 1119);
    EXPECT_EQ(roam.GetOrientation(), pair[1]);
    EXPECT_EQ(job.orientation, pair[1]);
    Command(*core, 1119);
  }
}

TEST_F(ViewCommandsTest, GridSpacingRoundsByMagnitudeAndClamps) {
  ShowSample();
  Command(*core, 1115);  // grid lines on
  const struct {
    double typed;
    float stored;
  } cases[] = {{123.456, 123.0f}, {12.345, 12.3f}, {1.234, 1.23f}, {-1, 0.0f}, {5000, 999.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(core->SetGridSpacing(c.typed), c.stored) << c.typed;
    EXPECT_FLOAT_EQ(core->GetGridSpacing(), c.stored);
    EXPECT_FLOAT_EQ(pane->GetGridSpacing(), c.stored);
  }
}

TEST_F(ViewCommandsTest, AnInkLimitEqualToTheStoredOneSendsNothing) {
  ShowSample();
  CRoamManager& roam = *core->GetRoamManager();
  Command(*core, 1125);  // ink limits on
  const int64_t before = roam.GetDiscardCounts().tileInvalidations;
  core->SetMaxInkLimit(core->GetMaxInkLimit());
  core->SetMinInkLimit(core->GetMinInkLimit());
  core->SetMaxInkLimitColor(core->GetMaxInkLimitColor());
  EXPECT_EQ(roam.GetDiscardCounts().tileInvalidations, before);

  core->SetMaxInkLimit(250);
  EXPECT_EQ(core->GetMaxInkLimit(), 250);
  EXPECT_GT(roam.GetDiscardCounts().tileInvalidations, before);
  core->SetMinInkLimitColor(RGBNamedColor(0, 0, 1));
  EXPECT_FLOAT_EQ(core->GetMinInkLimitColor().blue, 1.0f);
  EXPECT_FLOAT_EQ(core->GetMinInkLimitColor().green, 0.0f);
  // Stored within what the status record loads again.
  core->SetMinInkLimit(150);
  EXPECT_EQ(core->GetMinInkLimit(), 99);
}

// A page opens with the ink limits as the operator left them, their warning
// colours included: the overlay drew the engine's own minimum colour (blue)
// where the tool bar showed the stored one (green).
TEST_F(ViewCommandsTest, APageOpensWithTheStoredInkLimitColours) {
  ShowSample();
  Command(*core, 1125);  // ink limits on
  core->SetMinInkLimit(99);
  core->ClosePage();
  ShowSample();
  CRoamManager& roam = *core->GetRoamManager();
  const NamedColor stored = core->GetMinInkLimitColor();
  ASSERT_FALSE(stored.Differs(RGBNamedColor(0, 1, 0)));
  int32_t skip = 0;
  CBitmap* tiles[kMaxTilesPerCall + 1] = {};
  ASSERT_NE(roam.GetTiles({0, 0, 255, 255}, tiles, nullptr, skip), TileResult::kFailed);
  int64_t green = 0, blue = 0;
  for (int32_t t = 0; t < kMaxTilesPerCall && tiles[t]; ++t) {
    const uint32_t* pixels = tiles[t]->Pixels();
    for (int64_t i = 0; i < int64_t{tiles[t]->Width()} * tiles[t]->Height(); ++i) {
      green += (pixels[i] & 0xFFFFFFu) == 0x00FF00u;
      blue += (pixels[i] & 0xFFFFFFu) == 0x0000FFu;
    }
  }
  EXPECT_GT(green, 0);
  EXPECT_EQ(blue, 0);
}

// A page measures with the stored aperture, the one the tools palette
// shows, whether it was set before the page opened or while it is shown.
TEST_F(ViewCommandsTest, APageMeasuresWithTheStoredAperture) {
  core->SetAperture(9);
  ShowSample();
  const auto side = [&] {
    TileRect r;
    EXPECT_TRUE(core->GetRoamManager()->GetSampleRect(100, 100, r));
    return r.right - r.left + 1;
  };
  EXPECT_EQ(side(), 9);
  core->SetAperture(4);
  EXPECT_EQ(side(), 4);
  core->ClosePage();
  ShowSample();
  EXPECT_EQ(side(), 4);
}

// A typed aperture is taken only where the stored record keeps it (1 to 99);
// anything else, not a number included, leaves the one in use.
TEST_F(ViewCommandsTest, ATypedApertureOutsideWhatIsStoredIsRefused) {
  const struct {
    double typed;
    int32_t inUse;
  } cases[] = {{std::nan(""), 5},
               {std::numeric_limits<double>::infinity(), 5},
               {-std::numeric_limits<double>::infinity(), 5},
               {-3, 5},
               {0, 5},
               {100, 5},
               {5000, 5},
               {1e30, 5},
               {1, 1},
               {99, 99},
               {12.7, 12}};
  ShowSample();
  for (const auto& c : cases) {
    core->SetAperture(5);
    SCommandCall call;
    call.operation = CoreOperation::SetAperture;
    call.number = c.typed;
    ASSERT_TRUE(core->RunCommandOperation(call));
    EXPECT_EQ(core->GetAperture(), c.inUse) << c.typed;
    TileRect r;
    ASSERT_TRUE(core->GetRoamManager()->GetSampleRect(100, 100, r));
    EXPECT_EQ(r.right - r.left + 1, c.inUse) << c.typed;
  }
}

TEST_F(ViewCommandsTest, TheListPageTableHidesTheSeparationsWindowWhateverItsSetting) {
  ShowSample();
  Command(*core, 32523);  // separations window shown
  core->calls.clear();
  Command(*core, 4210);  // icons
  EXPECT_EQ(core->Last("ShowSeparationsWindow"), "ShowSeparationsWindow(true)");
  Command(*core, 4210);  // list
  EXPECT_EQ(core->Last("ShowSeparationsWindow"), "ShowSeparationsWindow(false)");
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusSeparationsWindow), 1);
  Command(*core, 32523);  // hidden
  core->calls.clear();
  Command(*core, 4210);  // icons: the hidden window stays hidden
  EXPECT_EQ(core->Count("ShowSeparationsWindow"), 0);
  EXPECT_EQ(core->Count("FillPageTables"), 1);
}

// An instrument whose connection can be made to fail.
class CTestDevice : public CScanner {
 public:
  CTestDevice(bool connects, int* disconnects)
      : CScanner("Test"), connects_(connects), disconnects_(disconnects) {}
  bool Connect() override { return connects_; }
  bool Disconnect() override {
    ++*disconnects_;
    return true;
  }

 private:
  bool connects_;
  int* disconnects_;
};

TEST_F(ViewCommandsTest, ALightSourceDeviceBecomesCurrentOnlyWhenItConnects) {
  int disconnects = 0;
  ScannerList& devices = core->Devices();
  const int32_t failing = devices.GetCount();
  ASSERT_TRUE(devices.InsertScanner(failing, new CTestDevice(false, &disconnects)));
  ASSERT_TRUE(devices.InsertScanner(failing + 1, new CTestDevice(true, &disconnects)));

  core->SelectLightSourceDevice(core->GetLightSourceDevice());
  EXPECT_EQ(core->Count("ShowLightSourceEditor"), 0);
  core->SelectLightSourceDevice(failing);
  EXPECT_EQ(core->GetLightSourceDevice(), 0);
  EXPECT_EQ(core->Count("ShowLightSourceEditor"), 0);
  core->SelectLightSourceDevice(failing + 1);
  EXPECT_EQ(core->GetLightSourceDevice(), failing + 1);
  EXPECT_EQ(core->Count("ShowLightSourceEditor"), 1);
  core->SelectLightSourceDevice(0);
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(core->GetLightSourceDevice(), 0);
}

TEST_F(ViewCommandsTest, ToolsAndTheirPaletteAndTheAspectOfTheSelectionTool) {
  ShowSample();
  struct {
    int32_t command;
    RoamToolCode tool;
    bool palette;
  } cases[] = {
      {242, RoamToolCode::kSelection, false},   {241, RoamToolCode::kHand, false},
      {245, RoamToolCode::kZoomIn, false},      {246, RoamToolCode::kZoomOut, false},
      {247, RoamToolCode::kZoomArea, false},    {251, RoamToolCode::kObjectLine, true},
      {18003, RoamToolCode::kObjectRect, true}, {253, RoamToolCode::kScreenLine, true},
      {254, RoamToolCode::kScreenAuto, true},   {255, RoamToolCode::kColor, true},
      {256, RoamToolCode::kDensity, true},      {18008, RoamToolCode::kBarcode, true},
      {243, RoamToolCode::kBarcode, true},  // the last measuring tool
      {32515, RoamToolCode::kHand, false},  // palette hidden
  };
  for (const auto& c : cases) {
    core->calls.clear();
    Command(*core, c.command);
    EXPECT_EQ(pane->GetSelectedTool(), c.tool) << c.command;
    if (c.palette) {
      EXPECT_EQ(core->Last("ShowToolsWindow"), "ShowToolsWindow(true)") << c.command;
      EXPECT_EQ(core->GetStatus()->GetValue(kStatusToolsWindow), 1);
    }
  }
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusToolsWindow), 2);

  // Another aspect leaves the Selection Tool for the Hand Tool; the
  // Selection Tool sets the engine's aspect to 1 and keeps the stored one.
  Command(*core, 242);
  Command(*core, 233);
  EXPECT_EQ(pane->GetSelectedTool(), RoamToolCode::kHand);
  EXPECT_EQ(core->GetRoamManager()->GetAspectMode(), 3);
  Command(*core, 1141);
  EXPECT_EQ(pane->GetSelectedTool(), RoamToolCode::kSelection);
  EXPECT_EQ(core->GetRoamManager()->GetAspectMode(), 1);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusAspectMode), 3);
}

TEST_F(ViewCommandsTest, TheLastMeasuringToolOutlivesThePage) {
  ShowSample();
  Command(*core, 243);
  EXPECT_EQ(pane->GetSelectedTool(), RoamToolCode::kObjectLine);  // none used yet
  Command(*core, 256);
  Command(*core, 242);
  core->ClosePage();
  ShowSample("Fine");
  EXPECT_EQ(pane->GetSelectedTool(), RoamToolCode::kHand);
  Command(*core, 243);
  EXPECT_EQ(pane->GetSelectedTool(), RoamToolCode::kDensity);
}

// Over the sample input with the one-bit job "Plates" beside the 8-bit ones.
class OneBitViewTest : public SampleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::WriteSamples());
    AddOneBitPlates();
    Start();
  }
  // A level at 50 %, below actual pixels.
  int32_t HalfLevel() {
    CRoamManager& roam = *core->GetRoamManager();
    for (int32_t level = 0; level < roam.GetZoomLevelCount(); ++level)
      if (std::abs(roam.GetZoomPercent(level) - 50) < 0.01) return level;
    return -1;
  }
};

// Measurement Tools (243) takes the last measuring tool where it can
// measure the page shown, else the hand screen tool where that can, else
// the line tool: the automatic screen tool is offered only on one-bit pages
// at actual pixels or larger, the hand one only on one-bit pages.
TEST_F(OneBitViewTest, MeasurementToolsChoosesAToolThatMeasuresThePageShown) {
  struct Case {
    const char* what;
    int32_t tool;  // the command that chose the last measuring tool
    const char* job;
    bool half;  // the page at 50 %
    RoamToolCode expected;
  };
  const Case cases[] = {
      {"automatic, one-bit at actual pixels", 254, "Plates", false, RoamToolCode::kScreenAuto},
      {"automatic, one-bit at 50 %", 254, "Plates", true, RoamToolCode::kScreenLine},
      {"automatic, 8-bit", 254, "Fine", false, RoamToolCode::kObjectLine},
      {"hand screen, 8-bit", 253, "Fine", false, RoamToolCode::kObjectLine},
      {"hand screen, one-bit at 50 %", 253, "Plates", true, RoamToolCode::kScreenLine},
      {"density, 8-bit", 256, "Fine", false, RoamToolCode::kDensity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowSample("Plates");
    core->ZoomActualPixels();
    Command(*core, c.tool);
    Command(*core, 241);  // the hand tool; the measuring tool stays the last one
    core->ClosePage();
    ShowSample(c.job);
    core->ZoomActualPixels();
    if (c.half) {
      ASSERT_GE(HalfLevel(), 0);
      core->SetZoomLevel(HalfLevel());
      ASSERT_EQ(core->GetZoomLevel(), HalfLevel());
    }
    Command(*core, 243);
    EXPECT_EQ(pane->GetSelectedTool(), c.expected);
    // The tool is offered: the menu and the palette mark it.
    CommandState state;
    core->ComputeCommandState(state);
    const int mark = 112 + static_cast<int>(c.expected) - 15;
    EXPECT_TRUE(state.flags[static_cast<size_t>(mark)]);
    core->ClosePage();
  }
}

// The overview reads the ink coverages of the page's reduced copies into the
// job list; the next idle pass redraws the page tables, once. The sample
// TIFF pages carry no coverage: the page shown is one of a RIP.
TEST_F(ViewCommandsTest, CoveragesReadFromTheCopiesRedrawThePageTablesOnce) {
  using namespace roamtest;
  Input input;
  ASSERT_TRUE(Shell("mkdir -p " + input.Posix("WorkSpace")));
  CWorkSpaceManager workSpace;
  ASSERT_TRUE(workSpace.SetFolder((input.Folder() + "WorkSpace:").c_str(), 1 << 20));
  const int32_t w = 4000, h = 600;
  input.WritePgb("Cyan.pgb", Layout(w, h, {Channel(kCyan, Shapes(w, h, 1))}));
  CRoamJobs jobs;
  const SSeparationEntry& cyan =
      AddJob(jobs, {{"Cyan.pgb", 0, kCyan}}, w, h).GetPage(0).GetSeparation(0);
  auto roam = std::make_unique<CRIPRoamManager>(&workSpace);
  RoamConfiguration configuration = Config(jobs, input);
  configuration.workSpaceFolder = input.Folder() + "WorkSpace:";
  ASSERT_TRUE(roam->Configure(configuration));
  ASSERT_TRUE(roam->SyncWithJobList());
  CRoamManager& engine = *roam;
  core->ReplaceRoamManager(std::move(roam));
  // The engine goes before the job list and the folders it reads.
  struct Release {
    CViewCore& core;
    ~Release() { core.ReplaceRoamManager(nullptr); }
  } release{*core};

  // Asking for every copy starts them; idle time makes them.
  ASSERT_FALSE(engine.AreReducedCopiesReady());
  BackgroundState state = BackgroundState::kStarted;
  for (int call = 0;
       call < 5000 && state != BackgroundState::kIdle && state != BackgroundState::kFailed;
       ++call) {
    int32_t level = -2;
    state = engine.DownSampleIdle(level, true, false);
  }
  ASSERT_TRUE(engine.IsDownSamplingComplete());
  ASSERT_LT(cyan.coverage, 0);
  CBitmap overview;
  ASSERT_TRUE(engine.RenderOverview(overview));
  EXPECT_GT(cyan.coverage, 0);
  core->calls.clear();
  core->IdleTask();
  EXPECT_EQ(core->Count("RefreshPageTables"), 1);
  EXPECT_FALSE(engine.ArePageTablesChanged());
  core->calls.clear();
  core->IdleTask();
  EXPECT_EQ(core->Count("RefreshPageTables"), 0);
}

TEST_F(ViewCommandsTest, PageTableEditsReachTheRecordsAndTheShownPage) {
  ShowSample();
  CRoamManager& roam = *core->GetRoamManager();
  const int32_t job = SampleIndex();
  SPageEntry& page = SampleJob().GetPage(0);
  ColorLibrary& library = *core->GetColorLibrary();
  NamedColor green = RGBNamedColor(0, 1, 0);
  green.SetName("Green");
  ASSERT_TRUE(library.InsertColor(0, green));

  SCommandCall call;
  call.job = job;
  call.page = 0;
  call.separation = 1;
  call.operation = CoreOperation::ChooseSeparationColor;
  call.value = 0;
  int64_t before = roam.GetDiscardCounts().tileInvalidations;
  core->calls.clear();
  ASSERT_TRUE(core->RunCommandOperation(call));
  EXPECT_EQ(page.GetSeparation(1).displayColor[0], 0);
  EXPECT_EQ(page.GetSeparation(1).displayColor[1], 255);
  EXPECT_EQ(core->Last("RefreshPageTables"), "RefreshPageTables(false)");
  EXPECT_GT(roam.GetDiscardCounts().tileInvalidations, before);

  call.operation = CoreOperation::ToggleSeparation;
  const uint8_t mark = page.GetSeparation(1).separationMark;
  ASSERT_TRUE(core->RunCommandOperation(call));
  EXPECT_NE(page.GetSeparation(1).separationMark, mark);
  EXPECT_TRUE(roam.IsGrouping());

  call.operation = CoreOperation::ToggleBackSide;
  const uint8_t side = page.backSide;
  ASSERT_TRUE(core->RunCommandOperation(call));
  EXPECT_NE(page.backSide, side);
}

// The digit keys choose a selection rectangle. While the page is cropped to
// the current one (the view selection), another number moves the crop to
// that rectangle, one the pane cannot select leaves the page whole, and the
// current one's number changes nothing.
TEST_F(ViewCommandsTest, SelectionNumbersMoveTheViewSelection) {
  ShowSample();
  CRoamManager& roam = *core->GetRoamManager();
  auto shownSize = [&] {
    const ViewSize s = roam.GetPageSize({.magnify = false, .aspect = true, .selection = true});
    return std::pair(s.width, s.height);
  };
  const auto whole = shownSize();
  ASSERT_GT(whole.first, 110);
  ASSERT_GT(whole.second, 90);
  SelectionRectList& rects = pane->Selection();
  rects.count = 2;
  rects.rects[0] = {10, 20, 109, 69};
  rects.rects[1] = {30, 40, 59, 89};
  rects.current = -1;
  core->SelectSelectionRect(1);
  EXPECT_EQ(pane->GetCurrentSelectionNumber(), 1);
  EXPECT_FALSE(roam.IsViewSelectionOn());
  Command(*core, 1142);
  ASSERT_TRUE(roam.IsViewSelectionOn());
  EXPECT_EQ(shownSize(), std::pair(100, 50));

  const struct {
    int32_t number;
    int32_t current;
    bool cropped;
    std::pair<int32_t, int32_t> size;
  } steps[] = {
      {1, 1, true, {100, 50}},  // the current one: nothing changes
      {2, 2, true, {30, 50}},   // the crop moves
      {3, 2, false, whole},     // none to select: the page is shown whole
  };
  for (const auto& step : steps) {
    core->SelectSelectionRect(step.number);
    EXPECT_EQ(pane->GetCurrentSelectionNumber(), step.current) << step.number;
    EXPECT_EQ(roam.IsViewSelectionOn(), step.cropped) << step.number;
    EXPECT_EQ(shownSize(), step.size) << step.number;
  }
}

// While the shown page's own copies are being made, idle time leaves the
// idle copier of the other pages alone; once they are made it goes on.
TEST_F(ViewCommandsTest, IdleCopiesWaitWhileTheShownPagesCopiesAreMade) {
  ShowSample();
  roamtest::SteppingClock clock;  // a slice of copies is one band
  CRoamManager& roam = *core->GetRoamManager();
  ASSERT_EQ(core->GetDownSampleServer()->GetJobManager(), core->GetJobListView());
  EXPECT_FALSE(roam.SetDisplayResolution(50, 50)) << "its copies are started";
  ASSERT_TRUE(roam.IsDownSampling());
  auto busyCalls = [&] { return core->Count("BeginBusy") + core->Count("EndBusy"); };
  core->calls.clear();
  EXPECT_FALSE(core->IdleTask());
  EXPECT_EQ(busyCalls(), 0);
  FinishDownSampling();
  core->IdleTask();
  EXPECT_EQ(busyCalls(), 1);
}

// A page chosen while the idle copier works on its file: the refresh that
// shows it takes the file from the copier first, which would otherwise go
// on writing copies of a file that the view opens and copies itself. The
// sample's pages are too small for copies of their own: job "Large" is the
// sample at 300 dpi.
TEST_F(ViewCommandsTest, APageChosenWhileTheIdleCopierWorksOnItIsTakenFromIt) {
  const std::string input = (apptest::AppHome() / "Samples" / "TIFF" / "Input").string();
  const std::string page = std::string(PREPRESS_SOURCE_DIR) + "/scripts/samples/sample-page.ps";
  ASSERT_EQ(std::system(("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiff32nc -sCompression=lzw "
                         "-r300 -sOutputFile='" +
                         input + "/Large_p%d.tif' '" + page +
                         "' >/dev/null && for p in 1 2; do tiffset -s 269 Large '" + input +
                         "/Large_p'$p.tif && tiffset -s 297 $((p - 1)) 0 '" + input +
                         "/Large_p'$p.tif; done")
                            .c_str()),
            0);
  Restart();
  ShowSample("Large");
  ASSERT_GE(SampleIndex("Large"), 0);
  SJobEntry& large = *core->GetCurrentJobs()->GetJob(SampleIndex("Large"));
  ASSERT_EQ(large.GetPageCount(), 2);
  SPageEntry& second = large.GetPage(1);
  // The copier drops what it was doing (and unmarks it); the second page is
  // then the only one left for it.
  CDownSampleServer& server = *core->GetDownSampleServer();
  server.ResetProgress(false, false);
  CJobManager& jobs = *core->GetCurrentJobs();
  for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
    for (int32_t p = 0; p < jobs.GetJob(j)->GetPageCount(); ++p) {
      SPageEntry& each = jobs.GetJob(j)->GetPage(p);
      for (int32_t s = 0; s < each.GetSeparationCount(); ++s)
        each.GetSeparation(s).reducedCopies = &each == &second ? 0 : 1;
    }
  server.SetJobManager(core->GetJobListView());
  {
    roamtest::SteppingClock clock;  // a slice of copies is one band
    server.Idle(true);
  }
  ASSERT_TRUE(server.IsWorking());

  second.shown = 1;
  for (int32_t s = 0; s < second.GetSeparationCount(); ++s) second.GetSeparation(s).selected = 1;
  core->RefreshAfterClose();
  ASSERT_TRUE(core->IsPageShown());
  EXPECT_EQ(second.GetSeparation(0).loaded, 1);
  EXPECT_FALSE(server.IsWorking());
}

// The refresh timer's scans over a page of more than 32 separations, which
// has no composite copy and draws its overview from every separation: each
// scan refills the page list, whose selection syncs the page and sets the
// overview's geometry, which asks the engine for the overview again. While
// nothing it shows changes it is drawn once; a display setting, a turn and
// a separation left out draw it again.
TEST_F(ViewCommandsTest, ScansOfAnUnchangedPageDrawItsOverviewOnce) {
  const std::string input = (apptest::AppHome() / "Samples" / "TIFF" / "Input").string();
  // Nine files of one job and page number are one page of 36 separations.
  ASSERT_EQ(std::system(("cd '" + input +
                         "' && for n in 1 2 3 4 5 6 7 8 9; do cp Sample_p1.tif Many_$n.tif && "
                         "tiffset -s 269 Many Many_$n.tif || exit 1; done")
                            .c_str()),
            0);
  viewstest::RecordingOverview overview({200, 200});
  // The page closes, and detaches the overview, before the overview goes.
  struct ClosePageFirst {
    std::unique_ptr<CViewCore>& core;
    ~ClosePageFirst() {
      if (core && core->IsPageShown()) core->ClosePage();
    }
  } closing{core};
  Restart();
  core->overview = &overview;
  const int32_t index = SampleIndex("Many");
  ASSERT_GE(index, 0);
  core->SelectJob(index, false, true);
  SPageEntry& page = core->GetCurrentJobs()->GetJob(index)->GetPage(0);
  ASSERT_EQ(page.GetSeparationCount(), 36);
  page.shown = 1;
  for (int32_t s = 0; s < page.GetSeparationCount(); ++s) page.GetSeparation(s).selected = 1;
  core->SetViewSize(400, 300);
  core->OpenSelectedJobs();
  ASSERT_TRUE(core->IsPageShown());
  FinishDownSampling();
  CRoamManager& roam = *core->GetRoamManager();
  const auto scan = [&] {
    core->RefreshInput(true);
    for (int pass = 0; pass < 100000 && core->GetPendingJobs(); ++pass) {
      BackgroundTask().GiveTime();
      core->IdleTask();
    }
    // The Viewer's page list, filled anew, tells its selection: the page
    // is synced with the new list and the overview given its geometry.
    Command(*core, 32500);
    ASSERT_EQ(core->GetRoamManager(), &roam) << "the page stays shown";
  };
  scan();
  ASSERT_TRUE(overview.IsThumbnailReady());
  const int64_t drawn = roam.GetOverviewDraws();
  for (int tick = 0; tick < 3; ++tick) scan();
  EXPECT_EQ(roam.GetOverviewDraws(), drawn);
  EXPECT_TRUE(overview.IsThumbnailReady());
  // What changes the picture draws it again, once.
  Command(*core, 1120);  // Show Negative
  EXPECT_EQ(roam.GetOverviewDraws(), drawn + 1);
  core->RotateRight();
  EXPECT_EQ(roam.GetOverviewDraws(), drawn + 2);
  // The scans replaced the job list.
  core->GetCurrentJobs()->GetJob(index)->GetPage(0).GetSeparation(35).selected = 0;
  scan();
  EXPECT_EQ(roam.GetOverviewDraws(), drawn + 3);
  EXPECT_TRUE(overview.IsThumbnailReady());
}

// The default zoom of the preferences is an item of their zoom menu: the
// long menu (29 levels) with the magnification steps, the short one (11)
// without. "Fine" offers 800, 600, 400, 300, 200, 100, 50, 33.3 and 25 %
// with the steps, 800, 400, 200, 100, 50 and 25 % without.
TEST_F(ViewCommandsTest, APageOpensAtTheDefaultZoomOrTheNextLevelBelowIt) {
  struct Case {
    bool steps;
    int32_t item;
    double percent;  // the zoom the page opens at
  };
  const Case cases[] = {
      {true, 6, 100},    // 100 %
      {true, 7, 50},     // 75 %
      {true, 5, 100},    // 150 %
      {true, 8, 50},     // 50 %
      {true, 3, 300},    // 300 %
      {true, 0, 800},    // 800 %
      {true, 10, 33.3},  // 35 %
      {true, 11, 25},    // 30 %
      {true, 28, 25},    // 1.56 %: below every level
      {true, 40, 25},    // beyond the menu
      {false, 4, 100},   // 100 %
      {false, 3, 100},   // 150 %
      {false, 1, 400},   // 400 %
      {false, 5, 50},    // 50 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.steps ? "long" : "short") << " menu, item " << c.item);
    COptionsRecord& options = *core->GetOptions();
    options.defaultView = 3;
    options.zoomOption = c.steps ? 1 : 0;
    options.zoomLevel = c.item;
    ShowSample("Fine");
    const CRoamManager& roam = *core->GetRoamManager();
    EXPECT_NEAR(roam.GetZoomPercent(core->GetZoomLevel()), c.percent, 0.05);
    core->ClosePage();
  }
}

TEST_F(ViewCommandsTest, WithoutAPageTheSettingsAreStoredAndTheEngineIsLeftAlone) {
  ASSERT_EQ(core->GetRoamManager(), nullptr);
  Command(*core, 1123);
  Command(*core, 1118);
  Command(*core, 232);
  Command(*core, 242);
  Command(*core, 1142);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusTrapBlack), 2);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusPaperMode), 2);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusAspectMode), 2);
}

}  // namespace

// A page whose file is of another pixel size than the page shown (written
// anew after its scan, so that the job list still gives it the size of the
// page shown) is said each time it is chosen beside the page and left
// unchosen: the lists show it unticked, the page shown stays, and nothing
// opens the file again until it is chosen again.
TEST_F(ViewCommandsTest, APageOfAnotherSizeIsSaidAtEachChoiceAndLeftUnchosen) {
  ShowSample();
  SJobEntry& job = SampleJob();
  ASSERT_EQ(job.GetPageCount(), 2);
  SPageEntry& second = job.GetPage(1);
  for (int32_t s = 0; s < second.GetSeparationCount(); ++s)
    ASSERT_EQ(second.GetSeparation(s).selected, 0);
  const std::string input = apptest::AppHome().string() + "/Samples/TIFF/Input/";
  std::filesystem::copy_file(input + "Fine_p1.tif", input + "Sample_p2.tif",
                             std::filesystem::copy_options::overwrite_existing);
  for (int choice = 1; choice <= 2; ++choice) {
    SCOPED_TRACE(choice);
    second.shown = 1;
    for (int32_t s = 0; s < second.GetSeparationCount(); ++s) second.GetSeparation(s).selected = 1;
    core->calls.clear();
    boxes.warnings.clear();
    core->ShowFileInformation();
    ASSERT_TRUE(core->IsPageShown());
    ASSERT_EQ(boxes.warnings.size(), 1u) << ::testing::PrintToString(boxes.warnings);
    EXPECT_TRUE(boxes.warnings[0].starts_with("The page is not of the size of the page shown"))
        << boxes.warnings[0];
    for (int32_t s = 0; s < second.GetSeparationCount(); ++s)
      EXPECT_EQ(second.GetSeparation(s).selected, 0) << s;
    EXPECT_EQ(core->Last("RefreshPageTables"), "RefreshPageTables(true)");
    // Synced again without a choice, it is neither opened nor said.
    core->ShowFileInformation();
    EXPECT_EQ(boxes.warnings.size(), 1u);
  }
}
