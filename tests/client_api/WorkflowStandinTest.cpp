// The facade's workflow commands against the stand-in server: duplicating
// a workflow, and adding steps while it is locked for editing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/client_api/FacadeFixture.h"
#include "tests/support/ClientMessageLog.h"

namespace {

constexpr uint32_t kRip = 20u << 16 | 1;
constexpr uint32_t kOutput = 21u << 16 | 1;
constexpr uint32_t kExport = 13u << 16 | 1;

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
  EXPECT_EQ(api.addAction(kOutput, 1, 1, false, &handle, false), 1);
  EXPECT_EQ(api.addAction(kExport, 1, 2, false, &handle, false), 2);
  int steps = 0;
  {
    CModelLock lock;
    steps = api.impl()->workflows->GetWorkflow(1)->GetStepCount();
  }
  for (; steps < 50; ++steps) ASSERT_EQ(api.addAction(kRip, 1, 0, false, nullptr, false), 0);
  EXPECT_EQ(api.addAction(kExport, 1, 2, false, nullptr, false), -23014);
  EXPECT_EQ(api.unlockAndSaveWorkflow(1, false, false), 0);
  EXPECT_EQ(server_->LineStartingWith("SAVED"), "SAVED " + client_ + " 1 50");
  EXPECT_EQ(server_->LineStartingWith("WORKFLOWLOCK"), "WORKFLOWLOCK " + client_ + " 1 0");
}
