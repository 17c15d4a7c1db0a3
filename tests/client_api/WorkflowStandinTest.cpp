// The facade's workflow commands against the stand-in server: duplicating
// a workflow, and adding steps while it is locked for editing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/WorkflowRenderEngine.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/client_api/FacadeFixture.h"
#include "tests/support/ClientMessageLog.h"

namespace {

constexpr uint32_t kStandinRip = 20u << 16 | 1;
constexpr uint32_t kStandinOutput = 21u << 16 | 1;
constexpr uint32_t kStandinExport = 13u << 16 | 1;

class WorkflowsOnServer : public FacadeOnServer {
 protected:
  std::string FixtureFile() const override {
    return "tests/client_api/data/workflows-standin.json";
  }
  void SetUp() override {
    FacadeOnServer::SetUp();
    MessageLog messages;
    ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1"), 0);
    const std::string login = server_->LineStartingWith("LOGIN");
    ASSERT_TRUE(login.ends_with(" demo 0")) << login;
    client_ = login.substr(6, login.find(' ', 6) - 6);
    ASSERT_TRUE(WaitUntil([&] {
      const auto seen = messages.Seen();
      return std::count(seen.begin(), seen.end(), clientmsg::kInitialTransferDone) > 0;
    }));
  }

  // The next save or lock line of the server, other lines skipped.
  std::string NextEditLine() {
    for (;;) {
      const std::string line = server_->Line();
      if (line.empty() || line.starts_with("SAVED") || line.starts_with("WORKFLOWLOCK"))
        return line;
    }
  }

  std::string client_;
};

}  // namespace

TEST_F(WorkflowsOnServer, DuplicateCreatesLocksSavesAndUnlocksTheCopy) {
  ASSERT_TRUE(api.canDuplicateWorkflowID(1));
  ASSERT_EQ(api.duplicateWorkflowID(1), 0);
  const std::string created = server_->LineStartingWith("WORKFLOW ");
  ASSERT_EQ(created.rfind("WORKFLOW " + client_ + " created ", 0), 0u) << created;
  const std::string id = created.substr(created.rfind(' ') + 1);
  EXPECT_EQ(server_->LineStartingWith("WORKFLOWLOCK"), "WORKFLOWLOCK " + client_ + " " + id + " 1");
  // The copy carries the source's hot folder and two steps.
  EXPECT_EQ(server_->LineStartingWith("SAVED"), "SAVED " + client_ + " " + id + " 3");
  EXPECT_EQ(server_->LineStartingWith("WORKFLOWLOCK"), "WORKFLOWLOCK " + client_ + " " + id + " 0");
  EXPECT_EQ(api.workflowNameForID(std::stoi(id)), "Proofs copy 1");
  // The next duplicate passes over the taken name.
  EXPECT_EQ(api.duplicateNameForWorkflowID(1), "Proofs copy 2");
}

TEST_F(WorkflowsOnServer, AddingStepsWhileEditing) {
  ASSERT_EQ(api.lockWorkflowForEdit(1, false), 0);
  EXPECT_EQ(server_->LineStartingWith("WORKFLOWLOCK"), "WORKFLOWLOCK " + client_ + " 1 1");
  uint32_t handle = 0;
  EXPECT_EQ(api.addAction(kStandinOutput, 1, 1, false, &handle, false), 1);
  EXPECT_EQ(api.addAction(kStandinExport, 1, 2, false, &handle, false), 2);
  int steps = 0;
  {
    CModelLock lock;
    steps = api.impl()->workflows->GetWorkflow(1)->GetStepCount();
  }
  for (; steps < 50; ++steps) ASSERT_EQ(api.addAction(kStandinRip, 1, 0, false, nullptr, false), 0);
  EXPECT_EQ(api.addAction(kStandinExport, 1, 2, false, nullptr, false), -23014);
  EXPECT_EQ(api.unlockAndSaveWorkflow(1, false, false), 0);
  EXPECT_EQ(server_->LineStartingWith("SAVED"), "SAVED " + client_ + " 1 50");
  EXPECT_EQ(server_->LineStartingWith("WORKFLOWLOCK"), "WORKFLOWLOCK " + client_ + " 1 0");
}

TEST_F(WorkflowsOnServer, EndingAnEditSavesOnlyAChangedOrNewWorkflow) {
  // Locked workflows cannot be duplicated, deleted or edited.
  EXPECT_TRUE(api.canEditWorkflow(1) && api.canDeleteWorkflowID(1));
  EXPECT_FALSE(api.canEnableWorkflowID(1));
  ASSERT_EQ(api.lockWorkflowForEdit(1, false), 0);
  EXPECT_EQ(NextEditLine(), "WORKFLOWLOCK " + client_ + " 1 1");
  EXPECT_FALSE(api.canEditWorkflow(1) || api.canDeleteWorkflowID(1) ||
               api.canDuplicateWorkflowID(1));
  // Nothing changed: no save, only the unlock.
  EXPECT_EQ(api.unlockAndSaveWorkflow(1, false, false), 0);
  EXPECT_EQ(NextEditLine(), "WORKFLOWLOCK " + client_ + " 1 0");
  // A step added and then given up: reverted, not saved.
  ASSERT_EQ(api.lockWorkflowForEdit(1, false), 0);
  ASSERT_EQ(api.addAction(kStandinExport, 1, 2, false, nullptr, false), 2);
  EXPECT_EQ(api.unlockWorkflow(1, false, false), 0);
  EXPECT_EQ(NextEditLine(), "WORKFLOWLOCK " + client_ + " 1 1");
  EXPECT_EQ(NextEditLine(), "WORKFLOWLOCK " + client_ + " 1 0");
  {
    CModelLock lock;
    EXPECT_EQ(api.impl()->workflows->GetWorkflow(1)->GetStepCount(), 3);
  }
  // A new workflow is saved unchanged.
  ASSERT_EQ(api.lockWorkflowForEdit(1, false), 0);
  EXPECT_EQ(api.unlockAndSaveWorkflow(1, false, true), 0);
  EXPECT_EQ(NextEditLine(), "WORKFLOWLOCK " + client_ + " 1 1");
  EXPECT_EQ(NextEditLine(), "SAVED " + client_ + " 1 3");
  // Reverting needs an edit; a missing workflow at the end of an edit.
  EXPECT_EQ(api.revertWorkflowToSaved(1, false), -23002);
  EXPECT_EQ(api.unlockWorkflow(77, false, false), -23030);
  EXPECT_EQ(api.createNewWorkflow("proofs"), -23017);
  const int created = api.createNewWorkflow("Plates");
  EXPECT_GT(created, 1);
  EXPECT_EQ(api.workflowNameForID(created), "Plates");
}

TEST_F(WorkflowsOnServer, AJobsOwnWorkflowIsEditedAndLaidOut) {
  workflow::CWorkflowRenderEngine engine(1002, true);
  ASSERT_EQ(engine.Render(), 0);
  EXPECT_EQ(engine.GetCell(0, 2)->kind, workflow::CellKind::kStep);
  ASSERT_EQ(api.lockWorkflowForEdit(1002, true), 0);
  uint32_t handle = 0;
  EXPECT_EQ(api.addAction(kStandinOutput, 1002, 1, false, &handle, true), 1);
  EXPECT_TRUE(api.canRemoveStep(handle, 1002, true));
  EXPECT_EQ(api.tabDataForWorkflow(1002, handle, true).parentHandle, 1u);
  EXPECT_EQ(api.unlockAndSaveWorkflow(1002, true, false), 0);
  EXPECT_EQ(server_->LineStartingWith("JOBWORKFLOW"), "JOBWORKFLOW " + client_ + " 1002 4");
  EXPECT_EQ(api.lockWorkflowForEdit(77, true), -24003);
  EXPECT_EQ(api.revertWorkflowToSaved(77, true), -24003);
}

// A workflow not created says why, for the New Workflow sheet and the
// duplicate alike: the code the server refused the create with, or that the
// server could not be reached (before, every failure was -23017, "creation
// failed", whatever the cause). A name known here is never sent.
TEST_F(WorkflowsOnServer, AWorkflowNotCreatedSaysWhy) {
  EXPECT_EQ(api.createNewWorkflow("proofs"), -23017);
  server_->Control("refuse 4");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL").empty());
  EXPECT_EQ(api.createNewWorkflow("Plates"), -21002);
  EXPECT_EQ(api.duplicateWorkflowID(1), -21002);
  CWorkflow* made = nullptr;
  EXPECT_EQ(api.impl()->workflows->CreateWorkflow("bad:name", made), CWorkflowDB::kInvalidName);
  EXPECT_EQ(made, nullptr);
  server_.reset();
  for (const int result : {api.createNewWorkflow("Plates"), api.duplicateWorkflowID(1)})
    EXPECT_TRUE(DIZEzuAPI::neverReachedServer(result)) << result;
  EXPECT_FALSE(api.workflowNameForID(3).has_value());
}

// While the editor holds the lock, every view but its own shows the
// workflow the server holds: the list's name and the main window's layout.
// A save the server never confirmed publishes nothing and keeps the edits;
// a confirmed one publishes them.
TEST_F(WorkflowsOnServer, EditsAreShownElsewhereOnlyOnceTheServerConfirmsTheSave) {
  const auto renameAndAddAStep = [&](const std::string& name) {
    ASSERT_EQ(api.lockWorkflowForEdit(1, false), 0);
    ASSERT_EQ(api.addAction(kStandinExport, 1, 2, false, nullptr, false), 2);
    CModelLock lock;
    api.impl()->workflows->GetWorkflow(1)->name = name;
  };
  const auto expectShown = [&](const std::string& elsewhere, int stepsElsewhere,
                               const std::string& edited, int stepsEdited) {
    WorkflowObj object;
    ASSERT_EQ(api.refreshWorkflowObject(object, 1), 0);
    EXPECT_EQ(object.workflowName, elsewhere);
    EXPECT_EQ(api.workflowNameForID(1), elsewhere);
    EXPECT_EQ(api.impl()->workflows->NameOfWorkflow(1), elsewhere);
    EXPECT_EQ(api.editedWorkflowName(1), edited);
    workflow::CWorkflowRenderEngine mainView(1, false);
    workflow::CWorkflowRenderEngine editorView(1, false);
    editorView.SetEditorMode(true);
    ASSERT_EQ(mainView.Render(), 0);
    ASSERT_EQ(editorView.Render(), 0);
    CModelLock lock;
    EXPECT_EQ(mainView.GetWorkflow()->GetStepCount(), stepsElsewhere);
    EXPECT_EQ(editorView.GetWorkflow()->GetStepCount(), stepsEdited);
  };
  renameAndAddAStep("Press proofs");
  expectShown("Proofs", 3, "Press proofs", 4);
  EXPECT_EQ(api.unlockAndSaveWorkflow(1, false, false), 0);
  expectShown("Press proofs", 4, "Press proofs", 4);

  // A job's own workflow likewise.
  const auto jobSteps = [&](bool editor) {
    workflow::CWorkflowRenderEngine view(1002, true);
    view.SetEditorMode(editor);
    EXPECT_EQ(view.Render(), 0);
    CModelLock lock;
    return view.GetWorkflow() ? view.GetWorkflow()->GetStepCount() : -1;
  };
  const int jobStored = jobSteps(false);
  ASSERT_EQ(api.lockWorkflowForEdit(1002, true), 0);
  ASSERT_EQ(api.addAction(kStandinOutput, 1002, 1, false, nullptr, true), 1);
  EXPECT_EQ(jobSteps(false), jobStored);
  EXPECT_EQ(jobSteps(true), jobStored + 1);

  renameAndAddAStep("Wall proofs");
  server_.reset();
  EXPECT_TRUE(DIZEzuAPI::neverReachedServer(api.unlockAndSaveWorkflow(1, false, false)));
  expectShown("Press proofs", 4, "Wall proofs", 5);
  EXPECT_TRUE(DIZEzuAPI::neverReachedServer(api.unlockAndSaveWorkflow(1002, true, false)));
  EXPECT_EQ(jobSteps(false), jobStored);
  EXPECT_EQ(jobSteps(true), jobStored + 1);
}
