// The ink remapping table over adjustment sets of a list whose channel is
// never connected: numbering, moving inks with carry-along, the process
// switch, undo grouped on an injected clock, taking a set's adjustments by
// name, and a set deleted under its remapper.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Ink/InkData.h"
#include "Common/InkRemap/InkRemapper.h"
#include "platform/clock/Ticks.h"

namespace {

class Remapper : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t id : {1, 2}) {
      CInkData set(id, "Set " + std::to_string(id));
      sets.UpdateSet(set, true);
    }
  }
  void AddInk(int32_t set, const std::string& name, int32_t remapTo = 0, int adjusted = 0) {
    InkSpec spec;
    spec.name = name;
    spec.remapToId = remapTo;
    spec.adjusted = adjusted;
    spec.adjustedColorType = 3;
    spec.adjustedColor[0] = 0.25f;
    spec.adjustedSpotColorMix = 0.5f;
    sets.FindSet(set)->AddInk(spec);
  }

  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  CSpotColorAdjustmentDB sets{session};
  platform::ManualTicks clock{60 * 100};
};

TEST_F(Remapper, RowsNumbersAndMoves) {
  AddInk(1, "Orange");
  AddInk(1, "Green", 0, 1);
  AddInk(1, "Violet", 2, 1);
  CInkRemapper r(sets, 1);
  ASSERT_EQ(r.GetInkCount(), 3);
  EXPECT_EQ(r.ApplyChanges(true, false), 0);  // nothing changed: nothing sent
  EXPECT_EQ(r.CanUndo(), 0);

  EXPECT_EQ(r.MoveInk(2, 4, true, true), -1);
  EXPECT_EQ(r.CanUndo(), 0);
  ASSERT_EQ(r.MoveInk(2, 1, true, true), 0);
  for (int n : {2, 3}) {
    CInkRemapRow row;
    ASSERT_EQ(r.GetInk(n, row), 0);
    EXPECT_EQ(row.remapToId, 1) << n;
    EXPECT_EQ(row.useProcessColor, 0);
    EXPECT_EQ(row.adjusted, 0);
    EXPECT_EQ(row.adjustedSpotColorMix, 0.0f);
    EXPECT_EQ(row.adjustedColorType, 0);
  }
  EXPECT_EQ(r.IsRemapTarget(1), 1);

  // The process switch off clears the adjustment's use, not its colour.
  CInkRemapper other(sets, 1);
  ASSERT_EQ(other.SetUseProcess(3, 0), 0);
  CInkRemapRow violet;
  other.GetInk(3, violet);
  EXPECT_EQ(violet.adjusted, 0);
  EXPECT_EQ(violet.adjustedSpotColorMix, 0.0f);
  EXPECT_FLOAT_EQ(violet.adjustedColor[0], 0.25f);

  // Added rows: one above the last number; a name taken is refused.
  CInkRemapRow row;
  row.SetName("Orange");
  EXPECT_EQ(other.AddRow(row, false), -1);
  row.SetName("Blue");
  EXPECT_EQ(other.AddRow(row, false), 0);
  other.GetInk(4, row);
  EXPECT_EQ(row.inkId, 4);
  EXPECT_EQ(other.AddProcessColor(1), 0);
  EXPECT_EQ(other.AddProcessColor(1), -1);
  EXPECT_EQ(std::string(other.GetInkName(5)), "(C) Cyan");
  EXPECT_EQ(other.GetUseProcessColor(5), 1);
}

TEST_F(Remapper, EditsWithinTwoSecondsUndoTogether) {
  AddInk(1, "Orange");
  AddInk(1, "Green");
  CInkRemapper r(sets, 1);
  r.SetAngleCyan(1);
  clock.Advance(2 * 60);
  r.SetAngleMagenta(2);  // 2 s later: the same snapshot
  clock.Advance(3 * 60);
  r.SetAngleYellow(1);  // 3 s later: a new one
  CInkRemapRow row;
  r.Undo();
  r.GetInk(1, row);
  EXPECT_STREQ(row.inkAngle, "C");
  r.Undo();
  r.GetInk(1, row);
  EXPECT_STREQ(row.inkAngle, "");
  r.GetInk(2, row);
  EXPECT_STREQ(row.inkAngle, "");
  EXPECT_EQ(r.CanUndo(), 0);
  r.Undo();  // nothing left: nothing changes
  EXPECT_EQ(r.GetInkCount(), 2);
}

TEST_F(Remapper, SetAdjustmentsTakenByNameForInksNotRemapped) {
  const std::string longName = std::string(63, 'S');
  AddInk(1, longName + "-job");
  AddInk(1, "Green");
  AddInk(1, "Violet", 2);
  AddInk(2, longName + "-set", 0, 1);
  AddInk(2, "Violet", 0, 1);
  CInkRemapper job(sets, 1);
  CInkRemapper set(sets, 2);
  EXPECT_EQ(job.SelectAdjustmentSet(&set), 1);
  EXPECT_EQ(job.IsAdjusted(1), 1);  // the names agree in their first 63 characters
  EXPECT_EQ(job.IsAdjusted(2), 0);
  EXPECT_EQ(job.IsAdjusted(3), 0);  // remapped
  EXPECT_EQ(job.GetSelectedInkSet(), 2);

  // The set goes while a remapper holds it.
  ASSERT_EQ(sets.DeleteSet(2, true), 0);
  EXPECT_EQ(set.HasInkData(), 0);
  EXPECT_EQ(set.SetAngleBlack(1), -23008);
  EXPECT_EQ(set.Save(false), -23008);
  EXPECT_EQ(set.GetDisplayColor(0), 0);
}

}  // namespace
