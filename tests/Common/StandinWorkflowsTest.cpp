// The workflow list against the stand-in server on 127.0.0.1: the workflows
// pushed after log-in, create and fetch, locks held by another client, saves
// the server refuses, enabling every workflow, deletes, the server's own
// changes applied through the server-change forms, and what a refreshed
// layout output step sends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/clock/Ticks.h"
#include "tests/Common/PushedMessages.h"
#include "tests/support/StandinProcess.h"

using namespace rpc;

namespace {

constexpr int kWorkflowServerError = -21002;
constexpr int kLockedByAnother = -23005;
constexpr int kFolderInUse = -23024;

// A logged-in client whose handlers apply the pushed actions and workflow
// messages (the workflow locks only when asked).
class WorkflowsClient {
 public:
  WorkflowsClient(const std::string& port, bool applyLocks) {
    auto handle = [this](int type, auto apply, auto& db) {
      session_->SetPushHandler(type, [&db, type, apply](CSync& c) {
        return TakePushed(c, type,
                          [&](const uint8_t* m, uint32_t length) { (db.*apply)(m, length); });
      });
    };
    handle(37, &CWFActionDB::ApplyActionAdded, actions);
    if (applyLocks) handle(33, &CWorkflowDB::ApplyWorkflowLock, workflows);
    handle(38, &CWorkflowDB::ApplyWorkflowCreated, workflows);
    handle(40, &CWorkflowDB::ApplyWorkflowSaved, workflows);
    handle(41, &CWorkflowDB::ApplyWorkflowEnabled, workflows);
    handle(42, &CWorkflowDB::ApplyWorkflowDeleted, workflows);
    session_->SetPushHandler(50, [this](CSync& c) {
      return TakePushed(c, 50, [this](const uint8_t* m, uint32_t) {
        if (Get32(m + 28) == 2) complete = true;
      });
    });
    loop_ = std::make_unique<CSyncLoop>(user, std::chrono::milliseconds(1));
    loginResult = user.Login("operator", "secret", "127.0.0.1", port);
  }
  ~WorkflowsClient() {
    user.Logout();
    loop_.reset();
    session_->ClearPushHandlers();
  }

  // The names in list order.
  std::vector<std::string> Names() {
    CModelLock lock;
    std::vector<std::string> names;
    for (const auto& w : workflows.GetWorkflowList()) names.push_back(w->name);
    return names;
  }

  std::shared_ptr<CSession> session_ = std::make_shared<CSession>();
  CWFActionDB actions{session_};
  CWorkflowDB workflows{session_};
  CUser user{session_};
  std::atomic<bool> complete{false};
  int loginResult = -1;

 private:
  std::unique_ptr<CSyncLoop> loop_;
};

class StandinWorkflows : public StandinFixtureTest {
 protected:
  const char* FixtureJson() const override {
    return R"json({
      "actions": [
        {"name": "RIP one", "step": "RIP", "kind": 3, "type": 20, "instance": 1,
         "records": [["Page setups", "Plates"]],
         "blocks": [{"marker": "**++**SRA_PSU_PARAMS**--**", "name": "Plates",
                     "values": ["Black", "(None)", "(None)", "(None)", "(None)", "2400",
                                "100", "100", "false", "false", "PlateWriter", "0", "x",
                                "(None)", "false", "false", "(None)", "(None)", "(None)",
                                "false", "false"]}]},
        {"name": "Plate output", "step": "Output", "kind": 2, "type": 21, "instance": 1}
      ],
      "workflows": [
        {"id": 1, "name": "beta", "hotFolder": "\\\\srv\\hot\\beta"},
        {"id": 2, "name": "Alpha",
         "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20, "pageSetup": "Plates"},
                   {"name": "Output", "handle": 2, "depth": 2, "type": 21, "kind": 2,
                    "settings": {"OkiMediaSize": "B1"}}]},
        {"id": 3, "name": "gamma", "hotFolder": "\\\\srv\\hot\\gamma"}
      ]
    })json";
  }

  void LogIn(WorkflowsClient& client) {
    ASSERT_EQ(client.loginResult, 0);
    ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
  }
};

TEST_F(StandinWorkflows, PushedCreatedAndFetchedInNameOrder) {
  WorkflowsClient client(port_, true);
  LogIn(client);
  EXPECT_EQ(client.Names(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  {
    CModelLock lock;
    CWorkflow* alpha = client.workflows.GetWorkflow(2);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetStepCount(), 3);
    EXPECT_EQ(alpha->StepFromHandle(2)->DeviceSettings().Get(CParamBlock::kMediaSize), "B1");
    EXPECT_EQ(client.workflows.GetWorkflow(1)->GetHotFolderPath(), "\\\\srv\\hot\\beta");
  }
  CWorkflow* created = client.workflows.CreateWorkflow("Delta");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->id, 4);
  EXPECT_EQ(client.workflows.CreateWorkflow("delta"), nullptr);  // the name is taken
  EXPECT_EQ(client.workflows.CreateWorkflow("bad:name"), nullptr);
  EXPECT_EQ(client.Names(), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));

  // A fetch answered with a record the client cannot read is said as a
  // damaged reply, not as a workflow the server did not make, and the
  // server is known to hold it (its announcement cut short too, so that
  // nothing lists it meanwhile).
  server_->Control("workflow damagefetch 2");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL workflow").empty());
  bool made = false;
  EXPECT_EQ(client.workflows.CreateWorkflow("Epsilon", created, &made), qoerr::kBadChecksum);
  EXPECT_TRUE(made);
  EXPECT_EQ(created, nullptr);
}

// Another client deletes the source while the copy's create waits for the
// server: the copy is made whole all the same, from the source as it was
// chosen (before, a copy of only its hot folder step was saved, and the
// duplicate answered 0). A fresh client reads it from the server.
TEST_F(StandinWorkflows, ASourceDeletedDuringTheCreateIsCopiedWhole) {
  WorkflowsClient client(port_, true);
  LogIn(client);
  server_->Control("hold 4");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL").empty());
  // The create's wait passes (its ticks run fast) only once the delete has
  // reached this client's list.
  std::atomic<bool> deleted{false};
  std::atomic<bool> deletes{true};
  const auto start = std::chrono::steady_clock::now();
  platform::SetTickSource([&] {
    if (!deleted) return uint64_t{1000};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    return static_cast<uint64_t>(1000 + ms * 48 / 10);
  });
  std::thread other([&] {
    deletes = !server_->LineStartingWith("HOLD").empty();
    server_->Control("workflow delete 2");
    deletes = deletes && WaitUntil([&] { return client.workflows.GetWorkflow(2) == nullptr; });
    deleted = true;
  });
  CWorkflowDB::CopyHeld held = CWorkflowDB::CopyHeld::kMaybeBare;
  const int result = client.workflows.DuplicateWorkflow(2, "Alpha copy 1", held);
  other.join();
  platform::SetTickSource({});
  ASSERT_TRUE(deletes.load());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(held, CWorkflowDB::CopyHeld::kAsSaid);

  WorkflowsClient fresh(port_, true);
  LogIn(fresh);
  CModelLock lock;
  EXPECT_EQ(fresh.workflows.FindWorkflowByName("Alpha"), nullptr);
  CWorkflow* copy = fresh.workflows.FindWorkflowByName("Alpha copy 1");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetStepCount(), 3);
  EXPECT_EQ(copy->StepFromHandle(2)->DeviceSettings().Get(CParamBlock::kMediaSize), "B1");
}

TEST_F(StandinWorkflows, LocksSavesAndDeletes) {
  WorkflowsClient client(port_, false);
  LogIn(client);
  CWorkflowDB& db = client.workflows;

  // Another client holds the lock: no edit begins here.
  server_->Control("workflow lock 1 9");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL workflow").empty());
  EXPECT_EQ(db.LockForEdit(1, -1), kLockedByAnother);
  EXPECT_FALSE(db.GetWorkflow(1)->IsEditing());
  EXPECT_EQ(db.DeleteWorkflow(1, false), kLockedByAnother);
  EXPECT_EQ(db.GetCount(), 3);

  // A save refused without the unlock keeps the edits, the edit and the
  // server's lock; with the unlock, the lock is given back and the
  // workflow shows what the server holds (before, the lock stayed with an
  // edit nobody could end, and the workflow was locked for every client).
  ASSERT_EQ(db.LockForEdit(3, -1), 0);
  EXPECT_FALSE(server_->LineStartingWith("WORKFLOWLOCK 1 3 1").empty());
  server_->Control("workflow refusesaves 1");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL workflow").empty());
  const int32_t priority = db.GetWorkflow(3)->priority;
  {
    CModelLock lock;
    db.GetWorkflow(3)->priority = 7;
  }
  EXPECT_EQ(db.UnlockWorkflow(3, true, false, -1), kWorkflowServerError);
  EXPECT_TRUE(db.GetWorkflow(3)->IsEditing());
  EXPECT_EQ(db.GetWorkflow(3)->priority, 7);
  EXPECT_EQ(db.UnlockWorkflow(3, true, true, -1), kWorkflowServerError);
  EXPECT_FALSE(server_->LineStartingWith("WORKFLOWLOCK 1 3 0").empty());
  EXPECT_FALSE(db.GetWorkflow(3)->IsEditing());
  EXPECT_EQ(db.GetWorkflow(3)->priority, priority);
  server_->Control("workflow refusesaves 0");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL workflow").empty());
  ASSERT_EQ(db.LockForEdit(3, -1), 0);
  {
    CModelLock lock;
    db.GetWorkflow(3)->priority = 7;
  }
  EXPECT_EQ(db.UnlockWorkflow(3, true, true, -1), 0);
  EXPECT_FALSE(server_->LineStartingWith("SAVED 1 3 1").empty());
  EXPECT_FALSE(server_->LineStartingWith("WORKFLOWLOCK 1 3 0").empty());
  EXPECT_FALSE(db.GetWorkflow(3)->IsEditing());

  // A refused delete ends the edit and gives the lock back.
  server_->Control("workflow refusedeletes 1");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL workflow").empty());
  EXPECT_EQ(db.DeleteWorkflow(3, false), kWorkflowServerError);
  EXPECT_FALSE(db.GetWorkflow(3)->IsEditing());
  EXPECT_FALSE(server_->LineStartingWith("WORKFLOWLOCK 1 3 0").empty());
  server_->Control("workflow refusedeletes 0");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL workflow").empty());
  EXPECT_EQ(db.DeleteWorkflow(3, false), 0);
  EXPECT_EQ(db.GetWorkflow(3), nullptr);

  // Every enable request is sent, even after the first fails.
  server_->Control("workflow failenable 2");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL workflow").empty());
  EXPECT_EQ(db.SetAllEnabled(0), 0);
  EXPECT_FALSE(server_->LineStartingWith("ENABLE 1 2").empty());
  EXPECT_FALSE(server_->LineStartingWith("ENABLE 1 1").empty());
  EXPECT_TRUE(db.GetWorkflow(2)->IsEnabled());
  EXPECT_TRUE(WaitUntil([&] { return !db.GetWorkflow(1)->IsEnabled(); }));
}

// A renamed workflow's hot folder follows its name, but never onto the
// folder another workflow takes its files from: there it stays where it
// was. A folder put there by hand is refused by the server: the lock is
// given back, the workflow as the server holds it.
TEST_F(StandinWorkflows, TwoWorkflowsNeverShareAHotFolder) {
  WorkflowsClient client(port_, true);
  LogIn(client);
  CWorkflowDB& db = client.workflows;
  const auto save = [&](int32_t id, const std::function<void(CWorkflow&)>& edit) {
    EXPECT_EQ(db.LockForEdit(id, -1), 0);
    {
      CModelLock lock;
      edit(*db.GetWorkflow(id));
    }
    return db.UnlockWorkflow(id, true, true, -1);
  };
  const auto folderOf = [&](int32_t id) {
    CModelLock lock;
    return db.GetWorkflow(id)->GetHotFolderPath();
  };

  ASSERT_EQ(save(1, [](CWorkflow& w) { w.SetHotFolderPath("\\\\srv\\hot\\Plates"); }), 0);
  EXPECT_FALSE(server_->LineStartingWith("HOTFOLDER 1 1 \\\\srv\\hot\\Plates").empty());
  ASSERT_EQ(save(3, [](CWorkflow& w) { w.name = "Gloss"; }), 0);
  EXPECT_FALSE(server_->LineStartingWith("HOTFOLDER 1 3 \\\\srv\\hot\\Gloss").empty());
  // beta's folder is "Plates": renamed so, gamma keeps "Gloss".
  ASSERT_EQ(save(3, [](CWorkflow& w) { w.name = "Plates"; }), 0);
  EXPECT_FALSE(server_->LineStartingWith("HOTFOLDER 1 3 \\\\srv\\hot\\Gloss").empty());
  EXPECT_EQ(folderOf(3), "\\\\srv\\hot\\Gloss");

  EXPECT_EQ(save(3, [](CWorkflow& w) { w.SetHotFolderPath("\\\\SRV\\hot\\plates\\"); }),
            kFolderInUse);
  EXPECT_FALSE(db.GetWorkflow(3)->IsEditing());
  EXPECT_EQ(folderOf(3), "\\\\srv\\hot\\Gloss");
}

// This client's own delete takes the workflow of its id: "alpha" beside
// "Alpha" goes, on the server and here, and "Alpha" stays. A workflow this
// client edits is refused with its server lock kept: another client still
// cannot take it.
TEST_F(StandinWorkflows, AnOwnDeleteTakesItsIdAndLeavesAnEditsLock) {
  WorkflowsClient client(port_, true);
  WorkflowsClient other(port_, false);
  LogIn(client);
  LogIn(other);
  CWorkflowDB& db = client.workflows;
  server_->Control("workflow save 3 alpha");
  ASSERT_TRUE(WaitUntil([&] {
    CModelLock lock;
    const CWorkflow* w = db.GetWorkflow(3);
    return w && w->name == "alpha";
  }));
  EXPECT_EQ(client.Names(), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  EXPECT_EQ(db.DeleteWorkflow(3, false), 0);
  const std::string deleted = server_->LineStartingWith("WORKFLOW ");
  EXPECT_EQ(deleted.substr(deleted.rfind(' ') + 1), "3") << deleted;
  EXPECT_EQ(client.Names(), (std::vector<std::string>{"Alpha", "beta"}));
  EXPECT_NE(db.GetWorkflow(2), nullptr);

  ASSERT_EQ(db.LockForEdit(2, -1), 0);
  EXPECT_EQ(db.DeleteWorkflow(2, false), CWorkflow::kAlreadyEditing);
  EXPECT_TRUE(db.GetWorkflow(2)->IsEditing());
  EXPECT_EQ(other.workflows.LockForEdit(2, -1), kLockedByAnother);
  EXPECT_EQ(db.UnlockWorkflow(2, false, true, -1), 0);
  EXPECT_EQ(other.workflows.LockForEdit(2, -1), 0);
}

TEST_F(StandinWorkflows, ServerChangesLeaveTheListAsTheServerHasIt) {
  WorkflowsClient client(port_, true);
  WorkflowsClient other(port_, true);
  LogIn(client);
  LogIn(other);
  // Another client creates one (38), the server renames one (40) and
  // deletes one (42).
  ASSERT_NE(other.workflows.CreateWorkflow("Epsilon"), nullptr);
  server_->Control("workflow save 1 Zeta");
  server_->Control("workflow delete 3");
  ASSERT_TRUE(WaitUntil([&] {
    return client.workflows.GetCount() == 3 && client.workflows.FindWorkflowByName("Zeta") &&
           client.workflows.FindWorkflowByName("Epsilon");
  }));
  EXPECT_EQ(client.Names(), (std::vector<std::string>{"Alpha", "Epsilon", "Zeta"}));
  // Each equals the server's record of it.
  for (const std::string& name : client.Names()) {
    std::unique_ptr<CWorkflow> fetched;
    ASSERT_EQ(client.workflows.Channel().FetchWorkflow(name.c_str(),
                                                       [&](const uint8_t* reply, uint32_t length) {
                                                         fetched = workflowrecord::BuildWorkflow(
                                                             reply + 28, length - 28);
                                                       }),
              0);
    ASSERT_NE(fetched, nullptr) << name;
    CModelLock lock;
    EXPECT_TRUE(client.workflows.FindWorkflowByName(name)->IsEqual(*fetched)) << name;
  }
  // Another client's lock begins and ends the edit here (33).
  server_->Control("workflow lock 2 9");
  EXPECT_TRUE(WaitUntil([&] { return client.workflows.GetWorkflow(2)->IsEditing(); }));
  server_->Control("workflow unlock 2");
  EXPECT_TRUE(WaitUntil([&] { return !client.workflows.GetWorkflow(2)->IsEditing(); }));
}

TEST_F(StandinWorkflows, ARefreshedLayoutOutputStepSendsItsOwnBytes) {
  WorkflowsClient client(port_, false);
  LogIn(client);
  CWorkflowDB& db = client.workflows;
  ASSERT_EQ(db.LockForEdit(2, -1), 0);
  {
    CModelLock lock;
    CWorkflow* w = db.GetWorkflow(2);
    CWorkflowStep* rip = w->StepFromHandle(1);
    CWorkflowStep* output = w->StepFromHandle(2);
    ASSERT_EQ(rip->GetDeviceFamily(), 49);
    rip->UpdateDeviceParams(true);
    CLayoutOutputParams layout(output->Area());
    layout.Set(CLayoutOutputParams::kMediaSizeName, "A very long plate media size name");
    layout.Set(CLayoutOutputParams::kTopMargin, 12000);
    rip->UpdateDeviceParams(true);  // a second refresh keeps them
  }
  ASSERT_EQ(db.UnlockWorkflow(2, true, true, -1), 0);
  const std::string line = server_->LineStartingWith("STEPAREA 2 ");
  ASSERT_FALSE(line.empty());
  const std::string hex = line.substr(11);
  ASSERT_EQ(hex.size(), 2 * 328u);
  auto text = [&](size_t offset, size_t size) {
    std::string t;
    for (size_t i = 0; i < size; ++i) {
      const char c = static_cast<char>(std::stoi(hex.substr(2 * (offset + i), 2), nullptr, 16));
      if (c == 0) break;
      t += c;
    }
    return t;
  };
  EXPECT_EQ(text(5, 3), "49");
  // The media size name runs from 176 into 196 and on: not the page setup
  // name "Plates".
  EXPECT_EQ(text(176, 32), "A very long plate media size na");
  EXPECT_NE(text(196, 64).rfind("Plates", 0), 0u);
  EXPECT_EQ(hex.substr(2 * 256, 2), "10");  // the top margin's override bit
}

}  // namespace
