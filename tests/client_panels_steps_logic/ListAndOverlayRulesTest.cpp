// The overlay panel's edge and offsets, the copy target, the page filter's
// range, the print job's configuration record, the ink-key switch and the
// export folder stored as a server path.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Client/panels/steps/logic/ListPanelRules.h"
#include "Client/panels/steps/logic/OverlayRules.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/files/ServerVolumes.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace wftest;

namespace {

class StepRules : public ::testing::Test {
 protected:
  CWorkflowStep& Step(uint16_t type) {
    if (!catalogue_.GetAction(Id(type, 1))) AddAction(catalogue_, type, 1, "Step");
    return *workflow_.StepFromHandle(AddStep(workflow_, catalogue_, Id(type, 1), 0));
  }
  CWFActionDB catalogue_;
  CWorkflow workflow_{"Steps", 1, 0, false, 0, 0};
};

TEST_F(StepRules, OverlayOffsetsAndEdge) {
  using overlay::Axis;
  CWorkflowStep& step = Step(11);
  struct Case {
    Axis axis;
    double typed;
    bool inches;
    int32_t stored;
  };
  const Case cases[] = {{Axis::kHorizontal, 2, true, 50800},
                        {Axis::kVertical, 12.5, false, 12500},
                        {Axis::kHorizontal, 101, true, 2540000},
                        {Axis::kVertical, -3, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(overlay::StoreTypedOffset(step, c.axis, c.typed, c.inches), c.stored) << c.typed;
    EXPECT_EQ(c.axis == Axis::kHorizontal ? step.GetHorizontalOffset() : step.GetVerticalOffset(),
              c.stored);
  }
  EXPECT_EQ(overlay::StoreStepperOffset(step, Axis::kHorizontal, 2540001), 2540000);
  EXPECT_DOUBLE_EQ(overlay::ShownOffset(step, Axis::kHorizontal, true), 100);
  EXPECT_DOUBLE_EQ(overlay::ShownOffset(step, Axis::kHorizontal, false), 2540);
  // A new step (position 0) gets the top edge stored.
  ASSERT_EQ(step.GetOverlayPosition(), 0);
  EXPECT_EQ(overlay::SettlePosition(step), 2);
  EXPECT_EQ(step.GetOverlayPosition(), 2);
  // Each edge shows its picture and hides its own button only.
  for (int32_t p = 1; p <= 4; ++p) {
    const overlay::EdgeView view = overlay::EdgeViewFor(p);
    for (int32_t e = 1; e <= 4; ++e) {
      EXPECT_EQ(view.pictureShown[static_cast<size_t>(e)], e == p) << p << " " << e;
      EXPECT_EQ(view.buttonShown[static_cast<size_t>(e)], e != p) << p << " " << e;
    }
  }
  const overlay::EdgeView none = overlay::EdgeViewFor(0);
  EXPECT_EQ(none.pictureShown, (std::array<bool, 5>{}));
  EXPECT_TRUE(none.buttonShown[1] && none.buttonShown[2] && none.buttonShown[3] &&
              none.buttonShown[4]);
  EXPECT_FALSE(overlay::EdgeViewFor(5).applies);
  EXPECT_EQ(overlay::PositionOfButton(-385), 2);
  EXPECT_EQ(overlay::PositionOfButton(-386), 3);
  EXPECT_EQ(overlay::PositionOfButton(-387), 1);
  EXPECT_EQ(overlay::PositionOfButton(-388), 4);
  EXPECT_EQ(overlay::PositionOfButton(-389), 0);
}

TEST_F(StepRules, CopyTargetByIdThenByName) {
  CWorkflowDB db;
  db.AddWorkflow(std::make_unique<CWorkflow>("Archive", 7, 0, false, 0, 0));
  db.AddWorkflow(std::make_unique<CWorkflow>("Renamed", 9, 0, false, 0, 0));
  CWorkflowStep& step = Step(19);
  // A new step: neither id nor name.
  EXPECT_EQ(copystep::TargetTitle(step, db), "");
  // A target whose name changed is found by its id.
  step.SetCopyTargetWorkflowName("Old name");
  step.SetCopyTargetWorkflowId(9);
  EXPECT_EQ(copystep::TargetTitle(step, db), "Renamed");
  // A stale id falls back to the stored name.
  step.SetCopyTargetWorkflowName("Archive");
  step.SetCopyTargetWorkflowId(42);
  EXPECT_EQ(copystep::TargetTitle(step, db), "Archive");
}

TEST_F(StepRules, PageFilterRangeKeepsTheLastPageAfterTheFirst) {
  CWorkflowStep& step = Step(14);
  step.SetPageFilterRangeStart(1);
  step.SetPageFilterRangeEnd(4);
  // First page 7 while the last is 4: both 7.
  EXPECT_EQ(pagefilter::StoreFirstPage(step, 7), 7);
  EXPECT_EQ(step.GetPageFilterRangeStart(), 7);
  EXPECT_EQ(step.GetPageFilterRangeEnd(), 7);
  // First page 3 keeps the last.
  EXPECT_EQ(pagefilter::StoreFirstPage(step, 3), 7);
  // Last page 2 while the first is 5: 5.
  step.SetPageFilterRangeStart(5);
  EXPECT_EQ(pagefilter::StoreLastPage(step, 5, 2), 5);
  EXPECT_EQ(step.GetPageFilterRangeEnd(), 5);
  EXPECT_EQ(pagefilter::StoreLastPage(step, 5, 9), 9);
}

TEST(ActionListRules, RecordsAndSwitches) {
  struct Case {
    int printer;
    int records;
    int record;
  };
  // Printers A and B: record 2 for A, 3 for B; B without record 3 is
  // refused; no printer: the last record.
  const Case cases[] = {
      {0, 3, 2}, {1, 3, 3}, {1, 2, printjob::kMissingConfigRecord}, {-1, 4, 4}, {-1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(printjob::ConfigRecord(c.printer, c.records), c.record) << c.printer << c.records;
  EXPECT_EQ(pdfchecker::ProfileRecord(3), 3);
  EXPECT_FALSE(inkkey::ShowsStoreInkDuct(0));
  EXPECT_FALSE(inkkey::ShowsStoreInkDuct(1u << 17 | 1u << 20));
  EXPECT_TRUE(inkkey::ShowsStoreInkDuct(1u << 18));
  EXPECT_TRUE(inkkey::ShowsStoreInkDuct(1u << 19));
  EXPECT_TRUE(exportstep::DefaultRecordsAreSound(1));
  EXPECT_FALSE(exportstep::DefaultRecordsAreSound(2));
  EXPECT_FALSE(exportstep::DefaultRecordsAreSound(0));
}

TEST(ExportFolder, ServerPathOnlyInsideAMountedShare) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / ("export-" + std::to_string(::getpid()));
  fs::create_directories(root / "share" / "dir");
  fs::create_directories(root / "local");
  platform::SetServerVolumeSource([root] {
    return std::vector<platform::ServerVolume>{{"/", "/", ""},
                                               {"share", (root / "share").string(), "host"},
                                               {"local", (root / "local").string(), ""}};
  });
  EXPECT_EQ(exportstep::ServerPathOfFolder((root / "share" / "dir").string()),
            std::optional<std::string>("\\\\host\\share\\dir"));
  EXPECT_EQ(exportstep::ServerPathOfFolder((root / "local").string()), std::nullopt);
  platform::SetServerVolumeSource({});
  fs::remove_all(root);
}

}  // namespace
