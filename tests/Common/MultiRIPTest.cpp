// The table of RIP platforms and instances built from the step names of the
// catalogue's RIP and direct-output actions, and the rebuilding of a group
// of sibling steps from the instances the user selects, in a stored workflow
// and in a job's own copy.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/JobTicket/JobTicket.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Workflows/MultiRIPActionManager.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace wftest;

namespace {

using Manager = CMultiRIPActionManager;

// Platform by platform, the instance numbers that have a RIP action.
std::vector<std::vector<int>> Table(const Manager& m) {
  // The row index is platform minus 1. A platform without RIP actions still gets an empty row, so
  // "RIP_21" alone yields {{}, {1}} and not {{1}}.
  std::vector<std::vector<int>> table;
  for (int p = 1; p <= m.GetPlatformCount(); ++p) {
    std::vector<int> instances;
    // An instance is the single last digit of a step name, so 1 to 9 covers the whole range.
    for (int i = 1; i <= 9; ++i) {
      if (m.GetInstance(p, i).ripActionId != 0) instances.push_back(i);
    }
    table.push_back(instances);
  }
  return table;
}

// The last digit of a name is the instance and the digits before it are the platform. "RIP_10"
// would be instance 0 and "RIP_301" platform 30; neither gives a record, and the expected table
// for that case has no platforms at all.
TEST(MultiRIP, TableFromTheStepNames) {
  const struct {
    std::vector<const char*> names;
    std::vector<std::vector<int>> table;
  } cases[] = {
      {{"RIP_11", "RIP_12", "RIP_21"}, {{1, 2}, {1}}},
      {{"RIP_21"}, {{}, {1}}},
      {{"RIP_11", "Other_12", "RIP_12"}, {{1, 2}}},  // another prefix is left out
      {{"RIP_13"}, {{3}}},
      {{"RIP_1", "RIP", "RIP_1a", "RIP_10", "RIP_301"}, {}},
      {{"RIP_11", "RIP_123"}, std::vector<std::vector<int>>(12)},
  };
  for (const auto& c : cases) {
    CWFActionDB catalogue;
    // Numbering the actions from 1 gives the names of one case different ids under type 20.
    uint16_t instance = 1;
    for (const char* name : c.names) AddAction(catalogue, 20, instance++, name);
    // The manager is handed no catalogue: it reads the one in force, which therefore has to be
    // filled before this line.
    Manager m;
    std::vector<std::vector<int>> expected = c.table;
    // The size of 12 marks the "RIP_123" case, whose real table is put in here: platform 1 has
    // instance 1, platform 12 has instance 3, and the ten platforms between them are empty.
    if (expected.size() == 12) expected = {{1}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {3}};
    EXPECT_EQ(Table(m), expected) << c.names.front();
  }
  // "RIP_13" alone: records 1 and 2 are there, empty.
  CWFActionDB catalogue;
  AddAction(catalogue, 20, 4, "RIP_13");
  Manager m;
  EXPECT_EQ(m.GetInstance(1, 2).number, 2);
  EXPECT_EQ(m.GetInstance(1, 3).ripActionId, Id(20, 4));
  // Past the highest instance found, and for platform 0, the answer is a record numbered 0. That
  // differs from the empty record 2, which has its number but no action.
  EXPECT_EQ(m.GetInstance(1, 4).number, 0);
  EXPECT_EQ(m.GetInstance(0, 1).number, 0);
}

// RIP and direct-output actions are paired by the digits of their names: "RIP_11" with
// "Direct_11", "RIP_12" with "Direct_12".
TEST(MultiRIP, NamesPairsAndCompleteness) {
  CWFActionDB catalogue;
  AddAction(catalogue, 20, 1, "RIP_11");
  AddAction(catalogue, 20, 2, "RIP_12");
  AddAction(catalogue, 29, 1, "Direct_11");
  AddAction(catalogue, 29, 3, "Direct_31");  // no such platform: not paired
  Manager m;
  ASSERT_EQ(m.GetPlatformCount(), 1);
  // The display name is the direct-output prefix; the number follows the
  // prefix once.
  EXPECT_EQ(m.GetPlatformName(1, false), "Direct_1");
  EXPECT_EQ(m.GetPlatformName(1, true), "Direct_");
  EXPECT_EQ(m.GetPlatformName(2, false), "");
  EXPECT_EQ(m.GetInstance(1, 1).directStepName, "Direct_11");
  EXPECT_EQ(m.PlatformOfAction(Id(29, 1)), 1);
  // Platform 0 stands for "none", both for an action left unpaired and for the id 0.
  EXPECT_EQ(m.PlatformOfAction(Id(29, 3)), 0);
  EXPECT_EQ(m.PlatformOfAction(0), 0);
  EXPECT_FALSE(m.IsComplete(0, 0));  // instance 2 has no direct output
  AddAction(catalogue, 29, 2, "Direct_12");
  // The table was built before "Direct_12" was added, so it has to be read again before the pair
  // counts.
  m.Refresh();
  EXPECT_TRUE(m.IsComplete(0, 0));
  // Two instances on one platform are there. Asking for a third instance, or for a second
  // platform, fails.
  EXPECT_TRUE(m.IsComplete(2, 1));
  EXPECT_FALSE(m.IsComplete(3, 1));
  EXPECT_FALSE(m.IsComplete(1, 2));
  EXPECT_EQ(m.SetEnabled(1, 3, true), Manager::kNoSuchInstance);
  // "RIP_1" has a platform digit but no instance, so it selects nothing. A direct-output name such
  // as "Direct_12" selects the same instance as its RIP name.
  EXPECT_EQ(m.SetEnabledByName("RIP_1", true), Manager::kNoSuchInstance);
  EXPECT_EQ(m.SetEnabledByName("Direct_12", true), 0);
  EXPECT_TRUE(m.GetInstance(1, 2).enabled);

  // Without direct-output actions the base name answers.
  CWFActionDB ripsOnly;
  // The first catalogue is still alive here, yet the new manager sees this one: the catalogue
  // created last is in force.
  AddAction(ripsOnly, 20, 1, "RIP_11");
  Manager bare;
  EXPECT_EQ(bare.GetPlatformName(1, false), "RIP_1");
  EXPECT_EQ(bare.GetPlatformName(1, true), "RIP_");
}

// Offers instances 1 and 2 of platform 1 and instance 1 of platform 2, each as a RIP and a
// direct-output action. Stored workflow 5 starts with RIP_11 and RIP_12 as siblings under the
// root.
class MultiRIPApply : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> blob = RipBlob({{"Proof", "PlateWriter"}});
    for (uint16_t i : {1, 2, 3}) {
      // Numbers 1, 2 and 3 become the suffixes "11", "12" and "21", so Id(20, 3) is "RIP_21".
      const std::string suffix = i == 3 ? "21" : "1" + std::to_string(i);
      AddAction(catalogue_, 20, i, "RIP_" + suffix)
          ->Params()
          .SetParamBlob(blob.data(), blob.size());
      AddAction(catalogue_, 29, i, "Direct_" + suffix);
    }
    auto w = std::make_unique<CWorkflow>("Plates", 5, 0, false, 0, 0);
    target_ = AddStep(*w, catalogue_, Id(20, 1), 0);
    sibling_ = AddStep(*w, catalogue_, Id(20, 2), 0);
    // The sibling gets neither page setup nor device, so where a rebuilt step shows "Proof" and 6,
    // they were taken from the target.
    CWorkflowStep* t = w->StepFromHandle(target_);
    t->SetPageSetup("Proof");
    t->SetSystemDeviceId(6);
    // The pointer is taken before the move and stays valid, because moving the unique_ptr does not
    // move the workflow it owns.
    workflow_ = w.get();
    ASSERT_EQ(db_.AddWorkflow(std::move(w)), 0);
  }

  std::vector<std::string> RootStepNames() const {
    std::vector<std::string> names;
    for (const auto& s : workflow_->GetRoot()->GetSubSteps()) names.push_back(s->GetName());
    return names;
  }

  CWFActionDB catalogue_;
  CWorkflowDB db_;
  // Owned by db_; valid as long as the workflow stays in that list.
  CWorkflow* workflow_ = nullptr;
  uint32_t target_ = 0, sibling_ = 0;
};

TEST_F(MultiRIPApply, OnlyWhileEditing) {
  Manager m(5, target_);
  EXPECT_TRUE(m.HasInstanceInUse(1));  // both siblings
  EXPECT_FALSE(m.HasInstanceInUse(2));
  EXPECT_TRUE(m.GetInstance(1, 2).inUse);
  // Something is selected, so the refusal that follows is due to the missing edit and not to an
  // empty selection.
  m.SetEnabled(2, 1, true);
  EXPECT_FALSE(m.CanApply());
  EXPECT_EQ(m.ApplySelection(true), Manager::kCannotApply);
  EXPECT_EQ(RootStepNames(), (std::vector<std::string>{"RIP_11", "RIP_12"}));
  // A manager built without a workflow and a step has nothing to rebuild.
  EXPECT_EQ(Manager().ApplySelection(true), Manager::kCannotApply);
  // A sibling with a sub-step cannot be replaced.
  ASSERT_EQ(workflow_->BeginEdit(-1), 0);
  EXPECT_TRUE(m.CanApply());
  // The sub-step goes under the sibling, not the target: one step with sub-steps anywhere in the
  // group blocks the rebuild.
  AddStep(*workflow_, catalogue_, Id(29, 1), sibling_);
  EXPECT_FALSE(m.CanApply());
}

TEST_F(MultiRIPApply, SelectedInstancesBecomeSynchronisedSiblings) {
  ASSERT_EQ(workflow_->BeginEdit(-1), 0);
  Manager m(5, target_);
  m.SetEnabled(1, 2, true);
  m.SetEnabled(2, 1, true);
  ASSERT_EQ(m.ApplySelection(true), 0);
  // RIP_11, the target itself, was not selected and is gone. The new siblings follow the order of
  // platform and instance.
  EXPECT_EQ(RootStepNames(), (std::vector<std::string>{"RIP_12", "RIP_21"}));
  for (const auto& s : workflow_->GetRoot()->GetSubSteps()) {
    EXPECT_TRUE(s->IsSynchronized()) << s->GetName();
    EXPECT_EQ(s->GetPageSetupName(), "Proof") << s->GetName();
    EXPECT_EQ(s->GetSystemDeviceId(), 6) << s->GetName();
  }
  // The step the manager was opened on no longer exists, so it moves to the first new sibling.
  // Without that the second ApplySelection below would have no step to work on.
  EXPECT_EQ(m.GetStepHandle(), workflow_->GetRoot()->GetSubSteps().front()->GetHandle());
  EXPECT_FALSE(m.GetInstance(1, 1).inUse);
  EXPECT_TRUE(m.GetInstance(1, 2).inUse);
  EXPECT_TRUE(m.HasInstanceInUse(2));

  // Direct output: each step runs the RIP action of its own instance.
  m.SetEnabled(1, 1, true);
  m.SetEnabled(2, 1, true);
  ASSERT_EQ(m.ApplySelection(false), 0);
  EXPECT_EQ(RootStepNames(), (std::vector<std::string>{"Direct_11", "Direct_21"}));
  const auto& steps = workflow_->GetRoot()->GetSubSteps();
  EXPECT_EQ(steps[0]->GetTargetRIPActionId(), Id(20, 1));
  EXPECT_EQ(steps[1]->GetTargetRIPActionId(), Id(20, 3));
  EXPECT_EQ(steps[1]->GetPageSetupName(), "Proof");
  EXPECT_EQ(steps[1]->GetSystemDeviceId(), 6);

  // Nothing enabled: the siblings go and the manager has no step.
  ASSERT_EQ(m.ApplySelection(true), 0);
  EXPECT_TRUE(RootStepNames().empty());
  EXPECT_EQ(m.GetStepHandle(), 0u);
}

// The third constructor argument decides where the workflow number is looked up: among the stored
// workflows or among the jobs.
TEST_F(MultiRIPApply, AJobsOwnCopyIsFoundAndTreatedAlike) {
  // Job 9001's workflow copies "Plates"; its number is no stored workflow.
  CJobsDB_Batch jobs{std::make_shared<CSession>()};
  auto ticket = std::make_unique<CJobTicket>(9001, "Job", "", false);
  ticket->workflow = *workflow_;
  // The reference outlives the move below, since the ticket object itself stays where it is. The
  // copied steps keep their handles, so target_ is valid in both workflows.
  CWorkflow& copy = ticket->workflow;
  jobs.AddJob(std::move(ticket));
  // Without the job flag 9001 is looked up as a stored workflow, is not found, and no instance is
  // in use.
  EXPECT_FALSE(Manager(9001, target_).HasInstanceInUse(1));
  Manager m(9001, target_, true);
  const Manager stored(5, target_);
  for (int p = 1; p <= 2; ++p)
    for (int i = 1; i <= 2; ++i)
      EXPECT_EQ(m.GetInstance(p, i).inUse, stored.GetInstance(p, i).inUse) << p << "." << i;
  EXPECT_TRUE(m.GetInstance(1, 2).inUse);
  m.SetEnabled(2, 1, true);
  EXPECT_EQ(m.ApplySelection(true), Manager::kCannotApply);
  // The edit has to be open on the job's copy; the apply before it was refused although an
  // instance was selected.
  ASSERT_EQ(copy.BeginEdit(-1), 0);
  ASSERT_EQ(m.ApplySelection(true), 0);
  std::vector<std::string> names;
  for (const auto& s : copy.GetRoot()->GetSubSteps()) names.push_back(s->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"RIP_21"}));
  // The stored workflow still has its two siblings: the rebuild touched the job's copy alone.
  EXPECT_EQ(RootStepNames(), (std::vector<std::string>{"RIP_11", "RIP_12"}));
}

}  // namespace
