// The job list against the stand-in server on 127.0.0.1 with the sync loop
// and the whole table of pushed-message handlers: the log-in builds jobs,
// workflows, devices, lists, logs and sets from a fixture; job commands come
// back as the server's pushes; another client's lock and a refused rename.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Handlers/PushHandlers.h"
#include "Common/InkRemap/InkRemapper.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLogs/SystemLogs.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/clock/Ticks.h"
#include "tests/Common/PushedLists.h"
#include "tests/Common/StandinClient.h"
#include "tests/support/ClientMessageLog.h"
#include "tests/support/StandinProcess.h"

namespace {

constexpr int kJobServerError = -21002;

class JobsClient : public StandinClient, public PushedLists {
 public:
  explicit JobsClient(const std::string& port) : PushedLists(session_) {
    handlers.Install(*session_);
    LogIn(port);
  }
  ~JobsClient() { Stop(); }
};

class StandinJobs : public StandinFixtureTest {
 protected:
  const char* FixtureJson() const override {
    return R"json({
      "fieldLabels": ["Customer", "Order", "", ""],
      "lists": [["grouping 1"], [], [], ["Help", "web/help.html"], ["1", "0"], [], []],
      "logs": [{"log": 0, "text": "Started"}],
      "devices": [{"id": 1, "type": 0, "name": "Plate setter"}],
      "sets": [{"id": 21, "name": "Warm", "inks": ["Orange"]}],
      "workflows": [
        {"id": 2, "name": "Plates",
         "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20},
                   {"name": "Output", "handle": 2, "depth": 2, "type": 21, "kind": 2}]}
      ],
      "jobs": [
        {"number": 1001, "name": "Brochure", "state": 3, "workflow": "Plates",
         "fields": ["ACME", "77"],
         "files": [{"step": 1, "name": "p1.pgb", "page": 1}, {"step": 1, "name": "p2.pgb", "page": 2}],
         "log": [{"category": 2, "step": 1, "text": "waiting for approval"}],
         "inks": ["Orange", "Green"], "inkStep": 2},
        {"number": 1100, "name": "Catalogue", "state": 3, "master": 1100, "workflow": "Plates"},
        {"number": 1101, "name": "Catalogue part", "state": 3, "master": 1100, "workflow": "Plates"},
        {"number": 1200, "name": "Poster", "state": 4, "workflow": "Plates", "step": 1}
      ]
    })json";
  }

  void LogIn(JobsClient& client) {
    ASSERT_EQ(client.loginResult, 0);
    ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
  }
};

TEST_F(StandinJobs, LogInBuildsTheModel) {
  JobsClient client(port_);
  LogIn(client);
  CModelLock lock;
  // The log-in reply's job count is the number of jobs that followed.
  EXPECT_EQ(client.user.JobCount(), 4);
  EXPECT_EQ(client.jobs.GetCount(), 4);
  const CJobTicket* brochure = client.jobs.FindJob(1001);
  ASSERT_NE(brochure, nullptr);
  EXPECT_EQ(brochure->GetState(), jobstate::kHeld);
  EXPECT_EQ(brochure->workflow.GetStepCount(), 3);
  EXPECT_EQ(brochure->workflow.id, 2);
  EXPECT_EQ(brochure->info.GetJobField(1), "ACME");
  EXPECT_EQ(brochure->info.GetPageCount(), 2u);
  EXPECT_EQ(const_cast<CJobTicket*>(brochure)->GetStep(1)->Files().GetCount(), 2);
  EXPECT_EQ(brochure->GetStatusText(), "waiting for approval");
  EXPECT_EQ(brochure->inkData.GetCount(), 2);
  EXPECT_EQ(client.jobs.GetJobDisplayName(1100), "Catalogue (*)");
  EXPECT_EQ(client.jobs.GetJobDisplayName(1001), "Brochure (2)");
  EXPECT_EQ(client.jobs.ActiveQueue().GetQueueCount(), 1);
  EXPECT_EQ(std::string(client.jobs.GetCustomFieldLabel(1)), "Customer");
  EXPECT_EQ(client.workflows.GetCount(), 1);
  EXPECT_EQ(client.devices.GetDeviceCount(), 1);
  EXPECT_EQ(client.sets.GetCount(), 1);
  EXPECT_EQ(client.lists.GetString(4, 2).value_or(""), "web/help.html");
  EXPECT_EQ(client.logs.GetDefaultLog().Count(), 1);
}

TEST_F(StandinJobs, ReleasingASubJobTellsItAndItsMaster) {
  JobsClient client(port_);
  LogIn(client);
  MessageLog log;
  EXPECT_EQ(client.jobs.CanReleaseJob(1101), 0);
  EXPECT_EQ(client.jobs.ReleaseJob(1101, false), 0);
  ASSERT_TRUE(WaitUntil([&] { return client.jobs.FindJob(1101)->GetState() == 1; }));
  // Other messages of the log-in's pushes may still come in between, job
  // messages (12) of other jobs among them: only the job messages of the
  // sub job and its master count.
  auto jobMessages = [&] {
    const auto seen = log.SeenWithObjects();
    return std::count_if(seen.begin(), seen.end(), [](const auto& m) {
      return m.first == 12 && (m.second == 1100 || m.second == 1101);
    });
  };
  ASSERT_TRUE(WaitUntil([&] { return jobMessages() >= 2; }));
  std::lock_guard<std::recursive_mutex> hold(ModelMutex());
  EXPECT_EQ(jobMessages(), 2);
}

TEST_F(StandinJobs, AnotherClientsLockAndARefusedRename) {
  JobsClient client(port_);
  LogIn(client);
  server_->Control("job lock 1001 9");
  ASSERT_TRUE(WaitUntil([&] { return client.jobs.FindJob(1001)->IsLocked(); }));
  EXPECT_EQ(client.jobs.CanReleaseJob(1001), joberr::kLocked);
  server_->Control("job unlock 1001");
  ASSERT_TRUE(WaitUntil([&] { return !client.jobs.FindJob(1001)->IsLocked(); }));

  ASSERT_EQ(client.jobs.LockJob(1001, false, -1), 0);
  EXPECT_FALSE(server_->LineStartingWith("JOBCOMMAND").empty());
  server_->Control("job refuse 18");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL job").empty());
  EXPECT_EQ(client.jobs.RenameJob(1001, "Leaflet", false), kJobServerError);
  EXPECT_EQ(client.jobs.FindJob(1001)->info.GetJobName(), "Brochure");
  server_->Control("job refuse 0");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL job").empty());
  EXPECT_EQ(client.jobs.RenameJob(1001, "Leaflet", false), 0);
  EXPECT_EQ(client.jobs.UnlockJob(1001, false), 0);

  // Another client deletes a job, and a master job whose sub-job is then
  // deleted as an orphan in one batch.
  server_->Control("job delete 1200");
  ASSERT_TRUE(WaitUntil([&] { return client.jobs.FindJob(1200) == nullptr; }));
  server_->Control("job delete 1100");
  ASSERT_TRUE(WaitUntil([&] { return client.jobs.FindJob(1100) == nullptr; }));
  EXPECT_EQ(client.jobs.DeleteOrphanSubJobs(), 0);
  EXPECT_FALSE(server_->LineStartingWith("BATCH 1 3 -1 1101").empty());
  ASSERT_TRUE(WaitUntil([&] { return client.jobs.FindJob(1101) == nullptr; }));
}

// A job lock the server does not answer in time may have been granted: it
// is given back, whoever asked for it, so that no client finds the job
// locked by nobody.
TEST_F(StandinJobs, ALockNotAnsweredInTimeIsGivenBack) {
  JobsClient client(port_);
  LogIn(client);
  server_->Control("hold 11");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL").empty());
  // Ticks that run fast: each 8-second wait lasts 100 ms.
  const auto start = std::chrono::steady_clock::now();
  platform::SetTickSource([start] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    return static_cast<uint64_t>(1000 + ms * 48 / 10);
  });
  const int locked = client.jobs.LockJob(1001, false, -1);
  platform::SetTickSource({});
  EXPECT_EQ(locked, qoerr::kReplyTimeout);
  const std::string lock = server_->LineStartingWith("JOBCOMMAND");
  EXPECT_TRUE(lock.ends_with(" 1001 5")) << lock;
  const std::string unlock = server_->LineStartingWith("JOBCOMMAND");
  EXPECT_TRUE(unlock.ends_with(" 1001 6")) << unlock;
  ASSERT_TRUE(WaitUntil([&] {
    CModelLock hold;
    return !client.jobs.FindJob(1001)->IsLocked();
  }));
}

// A remapper locks its job, sends the inks it applies and unlocks; when
// another client deletes the job meanwhile, it answers -24003 and sends
// nothing more.
TEST_F(StandinJobs, RemapperAndAJobDeletedUnderIt) {
  JobsClient client(port_);
  LogIn(client);
  {
    CInkRemapper r(client.jobs, 1001);
    ASSERT_EQ(r.GetInkCount(), 2);
    EXPECT_FALSE(server_->LineStartingWith("JOBCOMMAND 1 1001 5").empty());
    ASSERT_EQ(r.MoveInk(2, 1, false, true), 0);
    EXPECT_EQ(r.ApplyChanges(true, false), 0);
    EXPECT_FALSE(server_->LineStartingWith("JOBREQUEST 1 type 24").empty());
  }
  EXPECT_FALSE(server_->LineStartingWith("JOBCOMMAND 1 1001 6").empty());
  ASSERT_TRUE(
      WaitUntil([&] { return client.jobs.FindJob(1001)->inkData.GetEntry(1)->remapToId == 1; }));

  {
    CInkRemapper r(client.jobs, 1001);
    EXPECT_FALSE(server_->LineStartingWith("JOBCOMMAND 1 1001 5").empty());
    ASSERT_EQ(r.SetAngleCyan(1), 0);
    server_->Control("job delete 1001");
    ASSERT_TRUE(WaitUntil([&] { return client.jobs.FindJob(1001) == nullptr; }));
    EXPECT_EQ(r.SetAngleMagenta(1), joberr::kNoSuchJob);
    EXPECT_EQ(r.ApplyChanges(true, false), joberr::kNoSuchJob);
    EXPECT_EQ(r.GetDisplayColor(0), 0);
  }
  // Nothing reached the server for the job after its deletion.
  server_->Control("status 4");
  for (std::string line = server_->Line(); !line.empty() && line != "CONTROL status";
       line = server_->Line())
    EXPECT_EQ(line.rfind("JOB", 0), std::string::npos) << line;
}

// Applied inks reach the job's ticket only once the server takes them: a
// refused request 24 leaves the ticket as the server has it and the edits in
// the table (closing then has no remap file sent), and the same Apply sends
// them again.
TEST_F(StandinJobs, AppliedInksReachTheTicketOnlyOnceTheServerTakesThem) {
  JobsClient client(port_);
  LogIn(client);
  // The server's lines, kept as they are read.
  std::vector<std::string> seen;
  const auto until = [&](const std::string& prefix) {
    for (std::string line = server_->Line(); !line.empty(); line = server_->Line()) {
      seen.push_back(line);
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  const auto refuse = [&](int type) {
    server_->Control("refuse " + std::to_string(type));
    return until("CONTROL refuse");
  };
  const auto ticketTarget = [&] {
    CModelLock lock;
    return client.jobs.FindJob(1001)->inkData.GetEntry(1)->remapToId;
  };
  ASSERT_TRUE(refuse(24));
  {
    CInkRemapper r(client.jobs, 1001);
    ASSERT_EQ(r.MoveInk(2, 1, false, true), 0);
    EXPECT_EQ(r.ApplyChanges(true, false), kJobServerError);
    EXPECT_EQ(ticketTarget(), 0);
    CInkRemapRow row;
    r.GetInk(2, row);
    EXPECT_EQ(row.remapToId, 1);
  }
  ASSERT_TRUE(until("JOBCOMMAND 1 1001 6"));
  ASSERT_TRUE(refuse(0));
  {
    CInkRemapper r(client.jobs, 1001);
    ASSERT_EQ(r.MoveInk(2, 1, false, true), 0);
    ASSERT_TRUE(refuse(24));
    EXPECT_EQ(r.ApplyChanges(true, false), kJobServerError);
    ASSERT_TRUE(refuse(0));
    EXPECT_EQ(r.ApplyChanges(true, false), 0);
    EXPECT_EQ(ticketTarget(), 1);
  }
  ASSERT_TRUE(until("JOBCOMMAND 1 1001 10"));
  ASSERT_TRUE(refuse(0));
  // Only the Apply the server took had the remap file sent.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "JOBCOMMAND 1 1001 10"), 1);
}

// With --simulate a scheduled job runs to complete: its state, progress,
// log lines (information, one per page) and page files arrive as the
// server's pushes, and the ripping activity ends with the job (the job list
// shows "Complete", not "Ripping").
TEST(StandinSimulation, AScheduledJobRunsToComplete) {
  const std::string path =
      ::testing::TempDir() + "standin-simulate-" + std::to_string(::getpid()) + ".json";
  std::ofstream(path) << R"json({
    "workflows": [{"id": 1, "name": "Plates",
                   "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20}]}],
    "jobs": [{"number": 7, "name": "Poster", "state": 1, "workflow": "Plates"}]})json";
  StandinProcess server({"--fixture", path, "--simulate", "20", "--timeout", "60"});
  const std::string port = server.Port();
  ASSERT_FALSE(port.empty());
  {
    JobsClient client(port);
    ASSERT_EQ(client.loginResult, 0);
    ASSERT_TRUE(WaitUntil([&] {
      const CJobTicket* t = client.jobs.FindJob(7);
      return t && t->GetState() == jobstate::kComplete;
    }));
    CModelLock lock;
    CJobTicket* t = client.jobs.FindJob(7);
    EXPECT_EQ(t->GetProgress(), 100);
    EXPECT_EQ(t->GetActivity(), 0);
    EXPECT_EQ(t->GetStep(1)->Files().GetCount(), 4);
    EXPECT_EQ(t->info.GetPageCount(), 4u);
    // A page line is information: it is neither a problem nor the status.
    ASSERT_FALSE(t->log.Entries().empty());
    EXPECT_EQ(t->log.Entries().back().text, "ripped page 4");
    EXPECT_EQ(t->log.Entries().back().category, 0);
    EXPECT_EQ(t->GetStatusText(), "");
  }
  std::remove(path.c_str());
}

// A log-in to a server of 50,000 jobs, some 200 MB of pushes behind its
// answer, is answered within the client's wait for the answer: making the
// transfer takes the server longer than that, so the answer goes first.
TEST(StandinLogIn, FiftyThousandJobsAreAnsweredBeforeTheirTransfer) {
  StandinProcess server(
      {"--generate", "jobs=50000,devices=50,workflows=200,actions=100", "--timeout", "300"});
  const std::string line = server.Line(120000);
  ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
  JobsClient client(line.substr(5));
  EXPECT_EQ(client.loginResult, 0);
  EXPECT_EQ(client.user.JobCount(), 50000);
}

}  // namespace
