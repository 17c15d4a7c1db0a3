// The ink windows' rules over a table bound to an adjustment set of a list
// that is never connected: the drop rules as one table, a drop with
// carry-along and a drop back onto the root, edits grouped for undo on an
// injected clock, the rows as the two windows fill them, the angle menu,
// the drag form and the spot mix colour.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Client/inks/logic/InkOutline.h"
#include "Client/inks/logic/InkRules.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Ink/InkData.h"
#include "Common/InkRemap/InkRemapper.h"
#include "platform/clock/Ticks.h"

namespace {

using namespace inkrules;

struct InkRow {
  std::string name;
  int32_t type = 0;
  int32_t remapTo = 0;
  int32_t useProcess = 0;
  std::string angle{};
  int adjusted = 0;
  float mix = 0;
};

class InkTable : public ::testing::Test {
 protected:
  // Rows: 1 Cyan (process), 2 Orange, 3 Green, 4 Violet -> 3, 5 Gold -> 2.
  void SetUp() override {
    CInkData set(1, "Table");
    sets.UpdateSet(set, true);
    Add({"Cyan", 1});
    Add({"Orange"});
    Add({"Green"});
    Add({"Violet", 0, 3, 1, "", 1, 0.4f});
    Add({"Gold", 0, 2});
  }
  void Add(const InkRow& row) {
    InkSpec spec;
    spec.name = row.name;
    spec.inkColorType = row.type;
    spec.remapToId = row.remapTo;
    spec.useProcessColor = row.useProcess;
    spec.angle = row.angle;
    spec.adjusted = row.adjusted;
    spec.originalColor[0] = 0.2f;
    spec.adjustedColor[1] = 0.6f;
    spec.adjustedSpotColorMix = row.mix;
    sets.FindSet(1)->AddInk(spec);
  }
  int32_t Target(const CInkManager& table, int n) {
    int32_t target = 0;
    table.GetRemapTarget(n, &target);
    return target;
  }

  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  CSpotColorAdjustmentDB sets{session};
  platform::ManualTicks clock{60 * 100};
};

TEST_F(InkTable, DropRules) {
  CInkRemapper table(sets, 1);
  struct Case {
    const char* what;
    bool offers;
    int32_t target;
    int childIndex;
    std::vector<DraggedInk> items;
    DropOperation expected;
  };
  const DropOperation none = DropOperation::kNone, generic = DropOperation::kGeneric;
  const Case cases[] = {
      {"spot onto spot", true, 3, -1, {{2, 0}}, generic},
      {"without ink data", false, 3, -1, {{2, 0}}, none},
      {"process ink", true, 3, -1, {{1, 1}}, none},
      {"onto itself", true, 2, -1, {{2, 0}}, none},
      {"between rows", true, 3, 0, {{2, 0}}, none},
      {"onto a remapped ink", true, 4, -1, {{2, 0}}, none},
      {"already going there", true, 3, -1, {{4, 0}}, none},
      {"a remapped ink elsewhere", true, 2, -1, {{4, 0}}, generic},
      {"one bad item of two", true, 3, -1, {{2, 0}, {1, 1}}, none},
      {"remapped onto the root", true, 0, 2, {{4, 0}, {5, 0}}, generic},
      {"not remapped onto the root", true, 0, -1, {{4, 0}, {2, 0}}, none},
  };
  for (const Case& c : cases) {
    const DropProposal proposal{.offersInkData = c.offers,
                                .targetId = c.target,
                                .childIndex = c.childIndex,
                                .items = c.items};
    EXPECT_EQ(ValidateInkDrop(proposal, table), c.expected) << c.what;
  }
}

// What a log-out says of changes never applied: every ink whose row
// changed, in row order, whatever field the change touched; none when an
// edit was undone.
TEST_F(InkTable, ChangedInksAreNamedForTheLossAtALogOut) {
  CInkRemapper table(sets, 1);
  const std::vector<CInkRemapRow> opened = InkRowsOf(table);
  ASSERT_EQ(opened.size(), 5u);
  EXPECT_TRUE(ChangedInkNames(opened, InkRowsOf(table)).empty());
  EXPECT_EQ(LostInkChangesText("7", {}), "");

  clock.Advance(60 * 10);
  ASSERT_EQ(table.SetAngle(3, "C"), 0);
  clock.Advance(60 * 10);
  ASSERT_EQ(table.SetUseProcess(2, 1), 0);
  clock.Advance(60 * 10);
  ASSERT_EQ(table.RemapInk(4, 0, false, false), 0);
  EXPECT_EQ(ChangedInkNames(opened, InkRowsOf(table)),
            (std::vector<std::string>{"Orange", "Green", "Violet"}));
  table.Undo();
  table.Undo();
  table.Undo();
  EXPECT_TRUE(ChangedInkNames(opened, InkRowsOf(table)).empty());

  EXPECT_EQ(LostInkChangesText("7", {"Orange", "Gr\xC3\xBCn"}),
            "Job 7's ink changes were not applied and are lost: Orange, Gr\xC3\xBCn.");
  const std::vector<std::string> many(12, "Ink");
  EXPECT_EQ(LostInkChangesText("7", many),
            "Job 7's ink changes were not applied and are lost: Ink, Ink, Ink, Ink, Ink, Ink, "
            "Ink, Ink, Ink, Ink and 2 more.");
}

// Revert clears an ink's adjustment and leaves its colour, in force nowhere:
// an ink adjusted then reverted where it was not adjusted is no loss at a
// log-out; a colour changed while adjusted, or an adjustment the ink was
// opened with and reverted, is.
TEST_F(InkTable, ARevertedAdjustmentIsALossOnlyOfAnAdjustedInk) {
  CInkRemapper table(sets, 1);
  ASSERT_EQ(table.SetUseProcess(2, 1), 0);  // adjusting prints from process colours
  const std::vector<CInkRemapRow> opened = InkRowsOf(table);
  const auto adjust = [&](int n, int32_t adjusted, float cyan) {
    CInkRemapRow row;
    ASSERT_EQ(table.GetInk(n, row), 0);
    row.adjusted = adjusted;
    row.adjustedColor[0] = cyan;
    ASSERT_EQ(table.SetInkAdjustment(row), 0);
  };
  using Names = std::vector<std::string>;
  const struct {
    int ink;  // 2 Orange opened unadjusted, 4 Violet adjusted
    int32_t adjusted;
    float cyan;
    Names named;
  } steps[] = {
      {2, 1, 0.5f, {"Orange"}}, {2, 0, 0.5f, {}},         {4, 1, 0.5f, {"Violet"}},
      {4, 1, 0.0f, {}},         {4, 0, 0.0f, {"Violet"}},
  };
  for (const auto& s : steps) {
    adjust(s.ink, s.adjusted, s.cyan);
    EXPECT_EQ(ChangedInkNames(opened, InkRowsOf(table)), s.named)
        << "ink " << s.ink << " adjusted " << s.adjusted << " cyan " << s.cyan;
  }
}

TEST_F(InkTable, OutlineAndDropsCarryInksAlong) {
  CInkRemapper table(sets, 1);
  InkOutline outline;
  outline.Load(table);
  EXPECT_EQ(outline.Nodes(), (std::vector<InkNode>{{1, {}}, {2, {5}}, {3, {4}}}));

  // Orange onto Green: Gold (remapped to Orange) goes along, both lose the
  // use-process flag and the whole adjustment.
  EXPECT_EQ(PerformInkDrop(table, outline, 3, {2}).missing, 0);
  EXPECT_EQ(outline.Nodes(), (std::vector<InkNode>{{1, {}}, {3, {2, 5, 4}}}));
  EXPECT_EQ(Target(table, 2), 3);
  EXPECT_EQ(Target(table, 5), 3);
  outline.Load(table);
  EXPECT_EQ(outline.Nodes(), (std::vector<InkNode>{{1, {}}, {3, {2, 4, 5}}}));

  // Violet already went to Green and was not carried: it keeps its
  // adjustment until it is dropped back onto the root.
  CInkRemapRow violet;
  ASSERT_EQ(table.GetInk(4, violet), 0);
  EXPECT_EQ(violet.adjusted, 1);
  EXPECT_EQ(PerformInkDrop(table, outline, 0, {4}).missing, 0);
  ASSERT_EQ(table.GetInk(4, violet), 0);
  EXPECT_EQ(violet.remapToId, 0);
  EXPECT_EQ(violet.useProcessColor, 0);
  EXPECT_EQ(violet.adjusted, 0);
  EXPECT_EQ(violet.adjustedSpotColorMix, 0.0f);
  EXPECT_EQ(violet.adjustedColor[1], 0.0f);
  EXPECT_EQ(outline.Nodes(), (std::vector<InkNode>{{1, {}}, {3, {2, 5}}, {4, {}}}));

  // An id the outline does not show is counted for the beep.
  EXPECT_EQ(PerformInkDrop(table, outline, 0, {9}).missing, 2);
}

TEST_F(InkTable, EditsOneSecondApartUndoTogetherFourSecondsApartDoNot) {
  for (const uint64_t apart : {1u, 4u}) {
    CInkRemapper table(sets, 1);
    clock.Advance(60 * 10);
    EXPECT_EQ(table.CanUndo(), 0);
    table.SetUseProcess(2, 1);
    clock.Advance(60 * apart);
    table.SetAngle(3, "K");
    table.Undo();
    CInkRemapRow orange;
    table.GetInk(2, orange);
    EXPECT_EQ(orange.useProcessColor, apart == 1 ? 0 : 1) << apart;
    EXPECT_EQ(table.CanUndo(), apart == 1 ? 0 : 1) << apart;
  }
}

TEST_F(InkTable, RowsAsTheWindowsFillThem) {
  Add({"Teal", 0, 0, 1, "45"});
  CInkRemapper table(sets, 1);
  const CMYKA spot{0, 1, 0, 0, 1};
  InkObj cyan, violet, teal, gold;
  ASSERT_TRUE(RefreshInkObject(cyan, table, 1, spot, InkWindow::kRemap));
  EXPECT_TRUE(cyan.showIcon && cyan.hideUseProcessCheckbox && cyan.hideAnglePopupMenu);
  EXPECT_EQ(cyan.inkIcon, 2200);
  ASSERT_TRUE(RefreshInkObject(violet, table, 4, spot, InkWindow::kRemap));
  EXPECT_TRUE(violet.hideUseProcessCheckbox && violet.showAdjustedColor && !violet.showIcon2);
  EXPECT_EQ(violet.adjustedColor, (CMYKA{0, 0.6f, 0, 0, 1}));
  EXPECT_NEAR(violet.displayColor.magenta, 0.6 + 0.4, 1e-6);
  // A spot ink printed with process colours and not adjusted: picture 2204;
  // a custom angle: item 7.
  ASSERT_TRUE(RefreshInkObject(teal, table, 6, spot, InkWindow::kRemap));
  EXPECT_TRUE(teal.showIcon2);
  EXPECT_EQ(teal.inkIcon2, 2204);
  EXPECT_EQ(teal.inkAngleSelection, 7);
  EXPECT_TRUE(teal.customAngleSelected && teal.hideAnglePopupMenu);
  // The adjust window: alpha 1 - 0.5 x mix and the mix kept.
  ASSERT_TRUE(RefreshInkObject(violet, table, 4, spot, InkWindow::kAdjust));
  EXPECT_NEAR(violet.adjustedColor.alpha, 0.8, 1e-6);
  EXPECT_NEAR(violet.adjustedSpotColorMix, 0.4, 1e-6);
  // A row the table does not hold leaves the object as it was.
  gold.inkName = "unchanged";
  EXPECT_FALSE(RefreshInkObject(gold, table, 7, spot, InkWindow::kRemap));
  EXPECT_EQ(gold.inkName, "unchanged");
  EXPECT_EQ(ProcessInkImage(4), 2203);
  EXPECT_EQ(ProcessInkImage(9), 2205);
}

TEST(InkRules, AngleMenu) {
  struct Case {
    const char* text;
    int selection;
    bool custom;
  } const cases[] = {{"", 1, false},  {"C", 2, false}, {"M", 3, false}, {"Y", 4, false},
                     {"K", 5, false}, {"45", 7, true}, {"k", 7, true}};
  for (const Case& c : cases) {
    const AngleChoice choice = AngleChoiceForText(c.text);
    EXPECT_EQ(choice.selection, c.selection) << c.text;
    EXPECT_EQ(choice.custom, c.custom) << c.text;
  }
  EXPECT_EQ(AngleTextForTag(5), "K");
  EXPECT_EQ(AngleTextForTag(1), "");
  EXPECT_FALSE(AngleTextForTag(7).has_value());
}

TEST(InkRules, DragFormRoundTrip) {
  InkObj a, b;
  a.inkID = 2;
  b.inkID = 1;
  b.inkColorType = 1;
  const std::string json = DragJsonFor({&a, &b});
  EXPECT_EQ(json, R"([{"inkid":2,"inktype":0},{"inkid":1,"inktype":1}])");
  const auto items = DraggedInksFromJson(json);
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[1].inkId, 1);
  EXPECT_EQ((*items)[1].inkType, 1);
  EXPECT_FALSE(DraggedInksFromJson("{\"inkid\":2}").has_value());
  EXPECT_FALSE(DraggedInksFromJson("[{\"inkid\":\"2\",\"inktype\":0}]").has_value());
}

TEST(InkRules, SpotMixColour) {
  const CMYKA spot{0, 1, 0, 0, 1};
  const CMYKA adjusted{0.1, 0.1, 0, 0, 0.5};
  const CMYKA mixed = SpotMixColor(spot, adjusted, 0.2);
  EXPECT_NEAR(mixed.cyan, 0.1, 1e-9);
  EXPECT_NEAR(mixed.magenta, 0.3, 1e-9);
  EXPECT_EQ(mixed.alpha, 1);
  // Exactly 0: the adjusted colour itself, alpha included.
  EXPECT_EQ(SpotMixColor(spot, adjusted, 0), adjusted);
  // Not limited; limited only for drawing.
  EXPECT_NEAR(SpotMixColor(spot, {0, 0.9, 0, 0, 1}, 0.5).magenta, 1.4, 1e-9);
  EXPECT_EQ(ClampedForDrawing({-0.5, 1.4, 0.5, 0, 1}), (CMYKA{0, 1, 0.5, 0, 1}));
}

}  // namespace
