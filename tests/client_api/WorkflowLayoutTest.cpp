// The workflow layout engine over small workflows: each layout is dumped as
// text (one line per cell that holds something: kind, handle, badges, the
// number of attach actions and the insert flag) and compared with its
// golden file in tests/client_api/data/workflow-layout. PREPRESS_UPDATE_GOLDENS=1
// rewrites the golden files for review.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Client/api/WorkflowRenderEngine.h"
#include "Client/workflow/logic/WorkflowItems.h"
#include "Common/Devices/SystemDevice.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace wftest;
using workflow::CellKind;
using workflow::CWorkflowRenderEngine;
using workflow::WorkflowCell;

namespace {

// A step id holds the action's type in the upper 16 bits and its number in the lower 16, so type
// 20, number 1 is 20 * 65536 + 1 = 1310721. The same pairs are put into the catalogue by SetUp.
constexpr uint32_t kLayoutRip = 20u << 16 | 1;
constexpr uint32_t kLayoutOutput = 21u << 16 | 1;

// Walks the grid row by row, both last indexes included, so equal layouts give equal text. An
// empty cell is left out unless it has a menu, in which case it is printed as "attach". A null
// cell inside the grid makes the whole answer "no cell", which then fails the comparison.
std::string DumpLayout(CWorkflowRenderEngine& engine) {
  std::ostringstream out;
  out << "last row " << engine.GetLastRow() << ", last column " << engine.GetLastColumn() << "\n";
  for (int row = 0; row <= engine.GetLastRow(); ++row) {
    for (int column = 0; column <= engine.GetLastColumn(); ++column) {
      const WorkflowCell* cell = engine.GetCell(row, column);
      if (!cell) return "no cell";
      if (cell->kind == CellKind::kEmpty && !cell->hasMenu) continue;
      const char* kind = cell->kind == CellKind::kStep        ? "step"
                         : cell->kind == CellKind::kConnector ? "line"
                                                              : "attach";
      char badges[8];
      std::snprintf(badges, sizeof badges, "0x%02x", cell->badges);
      out << row << "," << column << " " << kind << " handle " << cell->handle << " badges "
          << badges << " actions " << cell->ActionCount() << (cell->insert ? " insert" : "")
          << "\n";
    }
  }
  return out.str();
}

// With the variable set, to whatever value, the dump is written and nothing is compared, so the
// test passes. Otherwise the whole text must match. ASSERT_TRUE returns from this helper only, so
// a missing golden file fails the test but lets its later checks run.
void ExpectGolden(const std::string& name, const std::string& dump) {
  const std::filesystem::path path = std::filesystem::path(PREPRESS_SOURCE_DIR) /
                                     "tests/client_api/data/workflow-layout" / (name + ".txt");
  if (std::getenv("PREPRESS_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << dump;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "no golden file " << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(dump, golden.str()) << name;
}

// Holds the action catalogue and the workflow database that the layouts are built from. An engine
// is given just a workflow's id, so the workflow must be in db_ before Render is called.
class WorkflowLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    AddAction(catalogue_, 20, 1, "RIP");
    AddAction(catalogue_, 21, 1, "Output", 2);
    AddAction(catalogue_, 13, 1, "Export");
    AddAction(catalogue_, 3, 1, "Pause");
  }

  CWorkflow& NewWorkflow(int32_t id) {
    auto w = std::make_unique<CWorkflow>("Layout " + std::to_string(id), id, 0, false, 0, 0);
    // The reference is taken before the pointer is moved into the database. The workflow itself
    // stays where it is on the heap, so the reference holds for as long as the database keeps the
    // workflow.
    CWorkflow& added = *w;
    EXPECT_EQ(db_.AddWorkflow(std::move(w)), 0);
    return added;
  }

  // Every call uses a new engine with the mode set before Render, so a viewer layout can't inherit
  // cells from an editor one.
  std::string Layout(int32_t id, bool editor) {
    CWorkflowRenderEngine engine(id);
    engine.SetEditorMode(editor);
    EXPECT_EQ(engine.Render(), 0);
    return DumpLayout(engine);
  }

  CWFActionDB catalogue_;
  CWorkflowDB db_;
};

TEST_F(WorkflowLayout, OneHotFolderStep) {
  // A new workflow already contains its root, the hot folder with handle 0, so there is a step to
  // draw without adding one.
  NewWorkflow(1);
  ExpectGolden("hot-folder", Layout(1, true));
  ExpectGolden("hot-folder-viewer", Layout(1, false));
}

TEST_F(WorkflowLayout, ThreeAndTwoSubSteps) {
  CWorkflow& three = NewWorkflow(1);
  // The last argument is the parent's handle, and 0 hangs the step on the hot folder. Three
  // children have a middle one, while the two below don't, so both ways of placing a parent beside
  // its children are covered.
  for (int i = 0; i < 3; ++i) AddStep(three, catalogue_, kLayoutRip, 0);
  ExpectGolden("three-sub-steps", Layout(1, true));
  CWorkflow& two = NewWorkflow(2);
  const uint32_t rip = AddStep(two, catalogue_, kLayoutRip, 0);
  AddStep(two, catalogue_, kLayoutOutput, rip);
  AddStep(two, catalogue_, kLayoutOutput, rip);
  ExpectGolden("two-sub-steps", Layout(2, true));
}

TEST_F(WorkflowLayout, SynchronisedSiblingsShowAsTheFirst) {
  CWorkflow& w = NewWorkflow(1);
  const uint32_t first = AddStep(w, catalogue_, kLayoutRip, 0);
  AddStep(w, catalogue_, kLayoutRip, 0);
  AddStep(w, catalogue_, kLayoutRip, 0);
  // Only the first of the three is changed here, while the dump lists the cells of all of them, so
  // what its siblings show is part of the compared text.
  w.StepFromHandle(first)->SetSynchronized(true, true);
  ExpectGolden("synchronised-siblings", Layout(1, true));
}

TEST_F(WorkflowLayout, BadgesOfStepsAndTheirConnectors) {
  CSystemDeviceDB devices;
  ASSERT_EQ(devices.AddDevice(CSystemDeviceDB::CreateDevice(6, 0), false), 0);
  devices.FindDevice(6)->SetOnlineFlag(false);
  CWorkflow& w = NewWorkflow(1);
  // The parameter object works on the root step's own memory, so its setters change the workflow
  // directly and nothing has to be written back.
  CHotFolderParams hot(w.GetRoot()->Area());
  hot.SetGroupingOn(1);
  hot.SetScriptingOn(1);
  const uint32_t rip = AddStep(w, catalogue_, kLayoutRip, 0);
  ASSERT_EQ(w.StepFromHandle(rip)->SetTIFFMode(true), 0);
  ASSERT_EQ(w.StepFromHandle(rip)->SetSystemDeviceId(6), 0);
  AddStep(w, catalogue_, kLayoutOutput, rip);
  // An output whose action has a state of its own (disabled).
  ASSERT_EQ(catalogue_.SetActionState(kLayoutOutput, 2), 0);
  ExpectGolden("tiff-offline", Layout(1, false));
}

// Four outputs take rows 0, 1, 3 and 4, which leaves row 2 for their RIP step. Row 5 stays free,
// and the second RIP step shares row 6 with its single output. The hot folder sits at 3, the
// middle of rows 0 to 6, and not at 4, the middle between its two children.
TEST_F(WorkflowLayout, SubTreesKeepTheirOwnRows) {
  CWorkflow& w = NewWorkflow(1);
  const uint32_t first = AddStep(w, catalogue_, kLayoutRip, 0);
  const uint32_t second = AddStep(w, catalogue_, kLayoutRip, 0);
  for (int i = 0; i < 4; ++i) AddStep(w, catalogue_, kLayoutOutput, first);
  AddStep(w, catalogue_, kLayoutOutput, second);
  CWorkflowRenderEngine engine(1);
  ASSERT_EQ(engine.Render(), 0);
  // Looks down one column for a step. The kind is checked too, because the hot folder's handle is
  // 0 and a cell that isn't a step could carry the same number. The answer -1 matches no expected
  // row.
  auto rowOf = [&](uint32_t handle, int column) {
    for (int row = 0; row <= engine.GetLastRow(); ++row) {
      const WorkflowCell* cell = engine.GetCell(row, column);
      if (cell->kind == CellKind::kStep && cell->handle == handle) return row;
    }
    return -1;
  };
  // Outputs 3 to 6 of the first RIP step, the output 7 of the second.
  EXPECT_EQ(rowOf(3, 4), 0);
  EXPECT_EQ(rowOf(4, 4), 1);
  EXPECT_EQ(rowOf(5, 4), 3);
  EXPECT_EQ(rowOf(6, 4), 4);
  EXPECT_EQ(rowOf(first, 2), 2);
  EXPECT_EQ(rowOf(second, 2), 6);
  EXPECT_EQ(rowOf(7, 4), 6);
  EXPECT_EQ(rowOf(0, 0), 3);
  ExpectGolden("sub-trees", DumpLayout(engine));
  ExpectGolden("sub-trees-editor", Layout(1, true));
}

TEST_F(WorkflowLayout, FiftyStepsStayInsideAndOfferNoMenu) {
  CWorkflow& w = NewWorkflow(1);
  // Each round adds one RIP step and six outputs: 7 * 7 = 49, and with the hot folder 50, the
  // model's limit.
  for (int r = 0; r < 7; ++r) {
    const uint32_t rip = AddStep(w, catalogue_, kLayoutRip, 0);
    for (int o = 0; o < 6; ++o) AddStep(w, catalogue_, kLayoutOutput, rip);
  }
  ASSERT_EQ(w.GetStepCount(), 50);
  ExpectGolden("fifty-steps", Layout(1, true));
  // A chain of fifty reaches the last column with its attach cell.
  CWorkflow& chain = NewWorkflow(2);
  uint32_t last = 0;
  // Steps stand in the even columns with their lines between, so the 49th step after the hot
  // folder is in column 2 * 49 = 98 and its attach cell in 99. At the limit that cell has no menu.
  for (int i = 1; i < 50; ++i) last = AddStep(chain, catalogue_, kLayoutRip, last);
  CWorkflowRenderEngine engine(2);
  engine.SetEditorMode(true);
  ASSERT_EQ(engine.Render(), 0);
  EXPECT_EQ(engine.GetLastColumn(), 99);
  EXPECT_EQ(engine.GetCell(0, 98)->handle, last);
  EXPECT_FALSE(engine.GetCell(0, 99)->hasMenu);
}

TEST_F(WorkflowLayout, UnknownWorkflowsAndOversizedTreesGiveNoCells) {
  // No workflow has the id 77. The failed Render leaves the engine stale, and GetCell answers null
  // instead of an empty cell, so callers have to check for it.
  CWorkflowRenderEngine unknown(77);
  EXPECT_EQ(unknown.Render(), CWorkflowRenderEngine::kUnknownWorkflow);
  EXPECT_TRUE(unknown.IsStale());
  EXPECT_EQ(unknown.GetCell(0, 0), nullptr);

  // Beyond the model's limit of fifty steps (as a received workflow may be):
  // a chain of sixty would run past the last column.
  CWorkflow& chain = NewWorkflow(3);
  uint32_t last = 0;
  // Received steps bring their own handles, and this way in accepts more than fifty. The 59 steps
  // hang one below the other, so the last would need column 2 * 59 = 118, beyond the last column,
  // 99.
  for (uint32_t handle = 1; handle < 60; ++handle) {
    CWorkflow::ReceivedStep step{
        .handle = handle, .name = "RIP", .kind = 3, .stepId = kLayoutRip, .parentHandle = last};
    ASSERT_EQ(chain.InsertReceivedStep(step, 100), 0);
    last = handle;
  }
  CWorkflowRenderEngine tooWide(3);
  // A tree too wide for the grid gives the same code as an unknown id, so a caller can't tell the
  // two apart by the result.
  EXPECT_EQ(tooWide.Render(), CWorkflowRenderEngine::kUnknownWorkflow);
  EXPECT_EQ(tooWide.GetCell(0, 0), nullptr);

  // A default engine shows an empty grid; setting an id makes it stale.
  NewWorkflow(4);
  CWorkflowRenderEngine engine;
  EXPECT_FALSE(engine.IsStale());
  EXPECT_EQ(engine.GetCell(0, 0)->kind, CellKind::kEmpty);
  engine.SetWorkflowID(4);
  EXPECT_TRUE(engine.IsStale());
  // No Render call is needed here: asking a stale engine for a cell lays the workflow out first,
  // after which it is no longer stale.
  EXPECT_EQ(engine.GetCell(0, 0)->kind, CellKind::kStep);
  EXPECT_FALSE(engine.IsStale());
}

}  // namespace

// ---- The view's item records ------------------------------------------------------------

namespace {

using workflow::BuildWorkflowItems;
using workflow::WorkflowItems;

// Stands in for the text function that BuildWorkflowItems takes and returns its input unchanged,
// so titles can be compared as the builder passes them.
std::string Same(const std::string& text) {
  return text;
}

TEST(WorkflowItemPictures, StepsAndBadges) {
  // A device icon other than 0 replaces the picture of types 3, 21 and 29, but not of type 20,
  // which keeps 3006 even with 5003. Type 0 and the types without a picture of their own get 3050.
  const struct {
    uint16_t type;
    int32_t deviceIcon;
    int32_t image;
  } steps[] = {
      {1, 0, 3000},     {2, 0, 3006},     {20, 0, 3006}, {3, 0, 3008},     {3, 5007, 5007},
      {21, 0, 3008},    {21, 5012, 5012}, {29, 0, 3009}, {29, 5001, 5001}, {7, 0, 3013},
      {9, 0, 3008},     {11, 0, 3029},    {12, 0, 3027}, {13, 0, 3010},    {14, 0, 3026},
      {15, 0, 3015},    {16, 0, 3014},    {17, 0, 3016}, {18, 0, 3017},    {19, 0, 3012},
      {23, 0, 3018},    {24, 0, 3019},    {25, 0, 3020}, {26, 0, 3021},    {27, 0, 3022},
      {28, 0, 3023},    {30, 0, 3024},    {31, 0, 3025}, {4, 0, 3050},     {5, 0, 3050},
      {6, 0, 3050},     {8, 0, 3050},     {10, 0, 3050}, {22, 0, 3050},    {32, 0, 3050},
      {20, 5003, 3006}, {0, 0, 3050},
  };
  for (const auto& s : steps)
    EXPECT_EQ(workflow::ImageForWorkflowStep(s.type, s.deviceIcon), s.image) << s.type;
  // The left badge depends on bit 0x02 alone. The right one shows a single picture, chosen in the
  // order 0x10, 0x08, 0x01, 0x04: 0x05 has the last two bits set and gives 3500, the picture of
  // 0x01, and 0x1F gives 3502, that of 0x10.
  const struct {
    uint32_t badges;
    int32_t left;
    int32_t right;
  } badges[] = {
      {0x00, 0, 0},    {0x02, 3503, 0}, {0x06, 3503, 3504}, {0x11, 0, 3502},
      {0x09, 0, 3501}, {0x01, 0, 3500}, {0x05, 0, 3500},    {0x1F, 3503, 3502},
  };
  for (const auto& b : badges) {
    EXPECT_EQ(workflow::ImageForLeftBadge(b.badges), b.left) << b.badges;
    EXPECT_EQ(workflow::ImageForRightBadge(b.badges), b.right) << b.badges;
  }
}

TEST_F(WorkflowLayout, ItemsOfAWorkflow) {
  CWorkflow& w = NewWorkflow(1);
  CHotFolderParams(w.GetRoot()->Area()).SetGroupingOn(true);
  const uint32_t rip = AddStep(w, catalogue_, kLayoutRip, 0);
  const uint32_t out = AddStep(w, catalogue_, kLayoutOutput, rip);
  w.StepFromHandle(rip)->pauseAfter = true;
  // The output step shows the device icon chosen for it.
  w.StepFromHandle(out)->SetIconIndex(12);
  const WorkflowItems items = BuildWorkflowItems(1, false, false, Same);
  // The row and column counts are asserted before the items are indexed. With one row an item's
  // index is its column: hot folder 0, RIP 2, output 4, lines at 1 and 3.
  ASSERT_EQ(items.rows, 1);
  ASSERT_EQ(items.columns, 5);
  const auto& hot = items.items[0];
  EXPECT_EQ(hot.stepId, 0u);
  EXPECT_EQ(hot.icon, 3000);
  // Comes from the grouping switched on above.
  EXPECT_EQ(hot.leftBadge, 3503);
  EXPECT_EQ(hot.input, 0);
  EXPECT_EQ(hot.output, workflow::kLineImage);
  EXPECT_EQ(hot.title, "HotFolder");
  EXPECT_EQ(items.items[1].connector, workflow::kLineImage);
  // A line has no step id at all, which is different from the id 0 of the hot folder.
  EXPECT_FALSE(items.items[1].stepId.has_value());
  // The step that pauses after shows the mark in place of its line.
  EXPECT_EQ(items.items[2].output, workflow::kPauseAfterImage);
  EXPECT_EQ(items.items[2].input, workflow::kLineImage);
  EXPECT_EQ(items.items[4].stepId, out);
  // The icon index 12 set on the step becomes picture 5000 + 12.
  EXPECT_EQ(items.items[4].icon, 5012);
  EXPECT_EQ(workflow::IndexOfStepWithID(items, 0u), 0);
  EXPECT_EQ(workflow::IndexOfStepWithID(items, out), 4);
  // An id that isn't there gives the number of items, 5, one past the last index, so the result
  // must be checked before it is used. No id at all gives the first item.
  EXPECT_EQ(workflow::IndexOfStepWithID(items, 99u), 5);
  EXPECT_EQ(workflow::IndexOfStepWithID(items, std::nullopt), 0);
  // In the editor the attach cells carry their actions.
  const WorkflowItems edited = BuildWorkflowItems(1, false, true, Same);
  // The editor adds a column for the attach cell after the last step, and the place of the line
  // after the hot folder becomes a cell for inserting behind step 0.
  ASSERT_EQ(edited.columns, 6);
  const auto& insertAfterHot = edited.items[1];
  EXPECT_TRUE(insertAfterHot.attachInsert);
  EXPECT_EQ(insertAfterHot.attachStepId, 0u);
  EXPECT_FALSE(insertAfterHot.attachActions.empty());
  // Neither a negative id nor one without a workflow is an error here: both give an empty list.
  EXPECT_TRUE(BuildWorkflowItems(-1, false, true, Same).items.empty());
  EXPECT_TRUE(BuildWorkflowItems(55, false, true, Same).items.empty());
  EXPECT_EQ(workflow::HeightOfView(2 * 84, 84), 336);
}

}  // namespace
