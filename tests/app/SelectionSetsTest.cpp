// The core's selection sets over the sample page, each test in an emptied
// application folder: "<New...>" asked and cancelled, "Default" that never
// keeps rectangles, sets that follow the shown page's rectangles and load
// them scaled to the page's resolution, a set that survives a restart in a
// turned orientation, the crop list and the window switch.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/SelectionSets.h"
#include "foundation/StatusRecords.h"
#include "tests/app/ViewCommandsSupport.h"
#include "views/ViewSelectionStore.h"

using namespace viewcommands;

namespace {

class SelectionSetsTest : public SampleTest {
 protected:
  // The list is fetched from the core on each call, so a test that restarts the core does not go
  // on using the list of the old one.
  CSelectionList& Sets() { return *core->GetSelectionSets(); }
  // Chooses "<New...>" and names the set.
  void NewSet(const std::string& name) {
    // The answer and the name are queued first because the core asks for them inside
    // SelectSelectionSetIndex. The last entry of the list is "<New...>": with only "Default"
    // present the count is 2 and index 1 is chosen.
    core->answers.push_back(true);
    core->texts.push_back(name);
    core->SelectSelectionSetIndex(Sets().GetCount() - 1);
  }
  // Rectangles drawn in the pane, told as the pane tells the core.
  void Draw(std::initializer_list<SelectionRectList::Rect> rects, int32_t current = -1) {
    // Replaces what the pane held rather than adding to it. The closing StoreViewSelection passes
    // the rectangles on; without it the core would not learn of them until something else stores
    // them.
    SelectionRectList& s = pane->Selection();
    s.count = 0;
    for (const auto& r : rects) s.rects[s.count++] = r;
    s.current = current;
    StoreViewSelection();
  }
};

TEST_F(SelectionSetsTest, NewAskedAndCancelledChangesNothingAndANewSetIsEmpty) {
  ASSERT_EQ(Sets().GetCount(), 2);
  EXPECT_EQ(core->GetSelectedSelectionSet(), 0);
  core->calls.clear();
  core->answers.push_back(false);
  core->SelectSelectionSetIndex(1);
  // The order matters: the window is first put back on the current set, 0, and only then is the
  // name asked. A cancelled question therefore leaves nothing to undo.
  EXPECT_EQ(core->calls, (std::vector<std::string>{"SelectSelectionSet(0, false)",
                                                   "AskSelectionSetName(\"\")"}));
  EXPECT_EQ(Sets().GetCount(), 2);
  EXPECT_EQ(core->GetSelectedSelectionSet(), 0);

  ShowSample();
  NewSet("Plate A");
  Draw({{10, 20, 110, 70}, {30, 40, 60, 90}}, 0);
  ASSERT_EQ(Sets().GetCount(), 3);
  EXPECT_STREQ(Sets().GetSet(1).name, "Plate A");
  EXPECT_EQ(Sets().GetSet(1).selection.count, 2);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusSelectionSet), 1);
  EXPECT_EQ(core->Last("SelectSelectionSet"), "SelectSelectionSet(1, true)");

  // A further set goes after the current one, empty, and empties the page.
  core->calls.clear();
  // The name has 40 bytes and is cut to its first 31, which ends it just after the hyphen. The set
  // goes in at index 2, behind "Plate A" at 1, and pushes "<New...>" to index 3.
  NewSet("A name much longer than thirty-one bytes");
  ASSERT_EQ(Sets().GetCount(), 4);
  EXPECT_EQ(core->GetSelectedSelectionSet(), 2);
  EXPECT_STREQ(Sets().GetSet(2).name, "A name much longer than thirty-");
  EXPECT_EQ(Sets().GetSet(2).selection.count, 0);
  EXPECT_EQ(pane->GetSelection().count, 0);
  EXPECT_EQ(core->Last("FillSelectionSetMenu"), "FillSelectionSetMenu(ptr, 2)");
  // The rectangles of the first set were stored before the change.
  EXPECT_EQ(Sets().GetSet(1).selection.count, 2);

  // Back to the first set: its rectangles come back.
  core->SelectSelectionSetIndex(1);
  EXPECT_EQ(pane->GetSelection().count, 2);
  EXPECT_EQ(pane->GetSelection().rects[1].bottom, 90);
  EXPECT_EQ(pane->GetSelection().current, 0);
}

TEST_F(SelectionSetsTest, DefaultNeverKeepsRectanglesAndClearsThePage) {
  ShowSample();
  NewSet("Kept");
  Draw({{5, 5, 50, 50}});
  // Leaving "Kept" stores its one rectangle before the pane is emptied. The check on the stored
  // set 1 further down relies on that.
  core->SelectSelectionSetIndex(0);
  EXPECT_EQ(pane->GetSelection().count, 0);
  EXPECT_EQ(core->Last("SelectSelectionSet"), "SelectSelectionSet(0, false)");
  Draw({{1, 2, 3, 4}, {5, 6, 7, 8}});
  core->ClosePage();
  // A second list is read from the database, so the checks see what was really written and not
  // what the core still holds in memory. The count of 3 is "Default", "Kept" and "<New...>".
  CSelectionList stored;
  stored.Init(core->GetDataBase());
  ASSERT_EQ(stored.GetCount(), 3);
  EXPECT_EQ(stored.GetSet(0).selection.count, 0);
  EXPECT_EQ(stored.GetSet(1).selection.count, 1);
}

TEST_F(SelectionSetsTest, ASetDrawnAtTwiceTheResolutionLoadsAtHalf) {
  ShowSample();
  NewSet("Half");
  Draw({{100, 60, 300, 200}});
  // Moves off the set so that its rectangle is stored with the page's resolution, and so that
  // choosing set 1 later is a real change that loads it again.
  core->SelectSelectionSetIndex(0);
  SSelectionSet set = Sets().GetSet(1);
  // Doubling zero would change nothing, and the test would then prove nothing about scaling.
  ASSERT_GT(set.horizontalResolution, 0);
  set.horizontalResolution *= 2;
  set.verticalResolution *= 2;
  // The set above is a copy, so the doubled resolution has to be written back. Loading then scales
  // by page over set, here 1/2: left 100 becomes 50 and bottom 200 becomes 100.
  Sets().SetSet(1, set);
  core->SelectSelectionSetIndex(1);
  ASSERT_EQ(pane->GetSelection().count, 1);
  const auto& r = pane->GetSelection().rects[0];
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.bottom, 100);
}

TEST_F(SelectionSetsTest, LeavingTheSelectionToolStoresTheRectangles) {
  ShowSample();
  NewSet("Tool");
  core->SelectSelectionTool();
  // The storing under test happens on leaving this tool, so it must really be the active one
  // first.
  ASSERT_EQ(pane->GetSelectedTool(), RoamToolCode::kSelection);
  // Changed without telling the core; the tool change stores them.
  pane->Selection().count = 1;
  pane->Selection().rects[0] = {3, 4, 30, 40};
  core->SelectHandTool();
  EXPECT_EQ(Sets().GetSet(1).selection.count, 1);
  EXPECT_EQ(Sets().GetSet(1).selection.rects[0].right, 30);
}

TEST_F(SelectionSetsTest, ASetSavedInAQuarterTurnComesBackAfterARestart) {
  ShowSample();
  core->RotateRight();
  ASSERT_EQ(core->GetRoamManager()->GetOrientation(), 2);
  NewSet("Turned");
  Draw({{12, 34, 56, 78}, {0, 1, 2, 3}}, 1);
  // Taken by value, because the comparison is made after the restart, when the old pane's
  // selection can no longer be relied on.
  const SelectionRectList drawn = pane->GetSelection();
  Restart();
  ASSERT_EQ(core->GetSelectedSelectionSet(), 1);
  ShowSample();
  // The orientation must come back too, since the rectangles are compared as seen in the turned
  // view. They must match exactly, so turning them for storage and back may lose nothing.
  ASSERT_EQ(core->GetRoamManager()->GetOrientation(), 2);
  const SelectionRectList& shown = pane->GetSelection();
  ASSERT_EQ(shown.count, 2);
  EXPECT_EQ(shown.current, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shown.rects[i].left, drawn.rects[i].left) << i;
    EXPECT_EQ(shown.rects[i].top, drawn.rects[i].top) << i;
    EXPECT_EQ(shown.rects[i].right, drawn.rects[i].right) << i;
    EXPECT_EQ(shown.rects[i].bottom, drawn.rects[i].bottom) << i;
  }
}

TEST_F(SelectionSetsTest, CropListTakesEachSetsCurrentOrLastRectangleScaledAndClamped) {
  struct Stored {
    const char* name;
    double rx, ry;
    std::vector<SelectionRectList::Rect> rects;
    int32_t current;
  };
  // With a current index of -1 the last rectangle is taken. An empty set gives no entry, and a
  // resolution of 0 means no scaling.
  const std::vector<Stored> stored = {
      {"Current", 300, 300, {{10, 10, 20, 20}, {30, 45, 90, 105}}, 1},
      {"Last", 150, 300, {{10, 10, 20, 20}, {30.9, 45.5, 91, 106}}, -1},
      {"Empty", 300, 300, {}, -1},
      {"No resolution", 0, 0, {{7.9, 8.2, 17.5, 28.7}}, 0},
      {"Huge", 1e-300, 300, {{1, 1, 2, 2}}, 0},
  };
  for (const Stored& s : stored) {
    SSelectionSet set;
    ASSERT_TRUE(set.SetName(s.name));
    set.horizontalResolution = s.rx;
    set.verticalResolution = s.ry;
    for (const auto& r : s.rects) set.selection.rects[set.selection.count++] = r;
    set.selection.current = s.current;
    // Inserting before "<New...>" keeps that entry last and the sets in table order, which the
    // expected list follows.
    ASSERT_TRUE(Sets().InsertSet(Sets().GetCount() - 1, set));
  }
  CTVDArray<SSelectionRectEntry> list;
  core->CollectSelectionRects(list, 600, 600);
  struct Expected {
    const char* name;
    int32_t left, top, width, height;
  };
  // "Last" scales by 600/150 = 4 across: left 30.9 gives 123.6, cut to 123. Its width is scaled
  // from the difference, 60.1 * 4 = 240.4, cut to 240; subtracting the cut edges would give 364 -
  // 123 = 241. "Huge" overflows across and is clamped to INT32_MAX, while its height is scaled as
  // usual.
  const Expected expected[] = {
      {"Current", 60, 90, 120, 120},
      {"Last", 123, 91, 240, 121},
      {"No resolution", 7, 8, 9, 20},
      {"Huge", INT32_MAX, 2, INT32_MAX, 2},
  };
  ASSERT_EQ(list.GetCount(), int32_t(std::size(expected)));
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const SSelectionRectEntry& e = list[i];
    EXPECT_STREQ(e.name, expected[i].name);
    EXPECT_EQ(e.left, expected[i].left) << i;
    EXPECT_EQ(e.top, expected[i].top) << i;
    EXPECT_EQ(e.width, expected[i].width) << i;
    EXPECT_EQ(e.height, expected[i].height) << i;
  }
}

TEST_F(SelectionSetsTest, TheWindowSwitchFlipsAndIsStored) {
  // The starting value is read and not assumed, so the test holds whichever way the switch stands
  // at first. The call back must be told the new state, true when the stored value is 1.
  const int32_t before = core->GetStatus()->GetValue(kStatusSelectionWindow);
  core->ToggleSelectionSetWindow();
  const int32_t after = core->GetStatus()->GetValue(kStatusSelectionWindow);
  EXPECT_NE(after, before);
  EXPECT_EQ(core->Last("ShowSelectionSetWindow"),
            std::string("ShowSelectionSetWindow(") + (after == 1 ? "true" : "false") + ")");
  core->ToggleSelectionSetWindow();
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusSelectionWindow), before);
}

}  // namespace
