// The server lost and found again, through the facade as the log-in window
// and the main window use it: the pass says at once that the server dropped
// the client, while the server is gone a request fails at once with the
// closed connection (not after the reply's wait), a log-in fails without
// hanging, and once the server is back on its port a log-in after the
// operator's log-out (the same user or another, who restarts a job), or by a
// client core made anew (a restarted program, as after the lost server ended
// the session), fills the jobs tree as a fresh log-in does.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobsTree.h"
#include "Client/api/ModelObjects.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/ModelLock.h"
#include "platform/alert/Alert.h"
#include "tests/client_api/FacadeFixture.h"
#include "tests/support/ClientMessageLog.h"
#include "tests/support/StandinProcess.h"

namespace {

using TreeNode = JobsTree::Node;

// The server that comes back holds other jobs than the one that went: two,
// one of them with the number of a job the first held.
constexpr const char* kOtherServer = R"({
  "users": [{"name": "demo", "password": "demo", "rights": 63, "options": 1},
            {"name": "night", "password": "shift", "rights": 63, "options": 1}],
  "workflows": [{"id": 1, "name": "Plates", "steps": [{"name": "RIP", "handle": 1, "type": 20}]}],
  "jobs": [{"number": 1005, "name": "Poster again", "workflow": "Plates"},
           {"number": 1010, "name": "Flyer", "workflow": "Plates", "state": 6}]
})";

// Each node's name and status, siblings in name order.
std::string DumpNamesAndStates(const TreeNode& root) {
  std::ostringstream out;
  const auto visit = [&out](const auto& self, const TreeNode& node, int depth) -> void {
    std::vector<const TreeNode*> children;
    for (size_t i = 0; i < node.ChildCount(); ++i) children.push_back(node.Child(i));
    std::stable_sort(children.begin(), children.end(), [](const TreeNode* a, const TreeNode* b) {
      return JobsTree::JobOf(a)->jobName() < JobsTree::JobOf(b)->jobName();
    });
    for (const TreeNode* child : children) {
      const Job& job = *JobsTree::JobOf(child);
      out << std::string(2 * depth, ' ') << job.jobName() << " | " << job.jobStatus() << "\n";
      self(self, *child, depth + 1);
    }
  };
  visit(visit, root, 0);
  return out.str();
}

class ServerLoss : public Facade {
 protected:
  void TearDown() override {
    api.CleanUp();
    server_.reset();
    Facade::TearDown();
  }

  // The demonstration server, or the other one, on `port` ("0": any free
  // port).
  void StartServer(const std::string& port, bool other = false) {
    std::string fixture = std::string(PREPRESS_SOURCE_DIR) + "/tools/everore-standin/demo.json";
    if (other) {
      fixture = (config_ / "other-server.json").string();
      std::ofstream(fixture) << kOtherServer;
    }
    server_ = std::make_unique<StandinProcess>(
        std::vector<std::string>{"--fixture", fixture, "--port", port, "--timeout", "60"});
    ASSERT_TRUE(server_->Started());
    port_ = server_->Port();
    ASSERT_FALSE(port_.empty());
  }
  void KillServer() {
    ::kill(server_->Pid(), SIGKILL);
    server_->Wait();
    server_.reset();
  }

  // Logs in and answers the tree once the job `last` has come.
  std::string LogInAndDump(int32_t last = 1005, const char* user = "demo",
                           const char* password = "demo") {
    int32_t jobCount = 0;
    const int result = api.loginUser(user, password, "127.0.0.1", jobCount);
    EXPECT_EQ(result, 0);
    if (result != 0) return {};
    EXPECT_TRUE(WaitUntil([&] {
      CModelLock lock;
      return api.impl()->jobs->FindJob(last) != nullptr;
    }));
    JobsTree tree(api);
    tree.rebuild();
    return DumpNamesAndStates(tree.jobsRoot());
  }

  std::unique_ptr<StandinProcess> server_;
  std::string port_;
};

TEST_F(ServerLoss, ALogInAfterTheServerCameBackFillsTheTreeAsAFreshOne) {
  StartServer("0");
  api.setServerPort(port_);
  api.createSyncThread(std::chrono::milliseconds(5));
  const std::string fresh = LogInAndDump();
  ASSERT_NE(fresh.find("Brochure"), std::string::npos) << fresh;

  MessageLog messages;
  KillServer();
  // The pass finds the connection closed and says the client was dropped,
  // once, without waiting for the keep-alive; a request then fails at once
  // with the closed connection rather than after the reply's wait.
  const auto drops = [&messages] {
    const std::vector<int32_t> seen = messages.Seen();
    return std::count(seen.begin(), seen.end(), clientmsg::kServerDropped);
  };
  EXPECT_TRUE(WaitUntil([&] { return drops() > 0; }));
  const int paused = api.impl()->jobs->PauseJob(1005, false);
  EXPECT_TRUE(paused == qoerr::kNoData || paused == qoerr::kNotConnected ||
              paused == qoerr::kUnknownEndpoint)
      << paused;

  // The operator logs out; a log-in while the server is down says that the
  // server cannot be reached.
  api.logout();
  int32_t jobCount = 0;
  EXPECT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), qoerr::kNotConnected);

  // The server back on its port, holding other jobs: the log-in fills the
  // tree with its jobs alone, as a client core made anew does.
  const std::string port = port_;
  StartServer(port, true);
  ASSERT_EQ(port_, port);
  const std::string again = LogInAndDump(1010);
  EXPECT_EQ(again.find("Brochure"), std::string::npos) << again;
  EXPECT_EQ(drops(), 1);

  // Another user on the same server: the same tree, and the finished job
  // restarts.
  api.logout();
  EXPECT_EQ(LogInAndDump(1010, "night", "shift"), again);
  EXPECT_EQ(api.impl()->jobs->RestartJob(1010, nullptr), 0);
  EXPECT_NE(server_->LineStartingWith("JOBCOMMAND").find(" 1010 "), std::string::npos);

  // Lost again, and the program started anew (the closed connection ended
  // the session, and the Client quit): a new core logs in to the same tree.
  KillServer();
  api.CleanUp();
  StartServer(port, true);
  api.Restart();
  api.setServerPort(port_);
  api.createSyncThread(std::chrono::milliseconds(5));
  EXPECT_EQ(LogInAndDump(1010), again);
  EXPECT_NE(again.find("Poster again"), std::string::npos) << again;
}

// A request of the session that fails because the server's connection
// closed (a job command waiting for its reply when the server was killed) is
// not said on its own: the main window's end of the session says the server
// went, once, unless the log-out or the quit has begun without it. What
// else fails (a server that did not answer in time) and a log-in that cannot
// reach the server are still said.
TEST_F(ServerLoss, ARequestLostWithTheServerLeavesTheTellingToTheSessionsEnd) {
  std::vector<std::string> alerts;
  platform::SetAlertHandler(
      [&alerts](const platform::AlertText& text) { alerts.push_back(text.title); });
  StartServer("0");
  api.setServerPort(port_);
  api.createSyncThread(std::chrono::milliseconds(5));
  ASSERT_FALSE(LogInAndDump().empty());
  api.handleError(qoerr::kNoData, 0);
  EXPECT_EQ(alerts.size(), 1u) << "a closed connection of a live server is said";

  MessageLog messages;
  KillServer();
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<int32_t> seen = messages.Seen();
    return std::count(seen.begin(), seen.end(), clientmsg::kServerDropped) > 0;
  }));
  const int paused = api.impl()->jobs->PauseJob(1005, false);
  ASSERT_NE(paused, 0);
  EXPECT_TRUE(api.serverLossSaysIt(paused)) << paused;
  api.handleError(paused, 0);
  for (const int32_t code : {qoerr::kNoData, qoerr::kNotConnected, qoerr::kUnknownEndpoint})
    api.handleError(code, 0);
  EXPECT_EQ(alerts.size(), 1u);
  api.handleError(qoerr::kReplyTimeout, 0);
  EXPECT_EQ(alerts.size(), 2u);
  // A reason names what the failure lost: it is said.
  api.handleError(qoerr::kNoData, 0, "Its changes may be lost.");
  EXPECT_EQ(alerts.size(), 3u);

  // The log-out or the quit begun before the main window took the loss's
  // message (a window's save as it closes): the main window goes without
  // saying it, so the failure is said; once the loss was told, it is not.
  api.beginSessionEnd();
  api.handleError(paused, 0);
  EXPECT_EQ(alerts.size(), 4u);
  api.setAppDisconnectedQuitting(true);
  api.handleError(paused, 0);
  EXPECT_EQ(alerts.size(), 4u);
  api.setAppDisconnectedQuitting(false);

  api.logout();
  int32_t jobCount = 0;
  const int login = api.loginUser("demo", "demo", "127.0.0.1", jobCount);
  EXPECT_FALSE(api.serverLossSaysIt(login)) << login;
  api.handleError(login, 0);
  EXPECT_EQ(alerts.size(), 5u);
  platform::SetAlertHandler({});
}

}  // namespace
