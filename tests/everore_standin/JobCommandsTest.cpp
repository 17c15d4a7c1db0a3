// The stand-in's job commands as a client is told of them: a cancelled job
// is left with no progress and no activity, a copy or a restart into
// another workflow lands in that workflow with the pages it holds, a job
// another client holds is changed by nobody else, a job's workflow one
// client saves reaches the others, and what a client saves comes back as it
// was sent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/StandinProcess.h"
#include "tests/support/StandinSocket.h"
#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/JobCodec.h"
#include "tools/everore-standin/WorkflowCodec.h"

namespace {

uint32_t WordAt(const std::vector<uint8_t>& m, size_t offset) {
  return m[offset] | m[offset + 1] << 8 | m[offset + 2] << 16 |
         static_cast<uint32_t>(m[offset + 3]) << 24;
}

constexpr const char* kFixture = R"json({
  "users": [{"name": "demo", "password": "demo", "rights": 63}],
  "workflows": [{"id": 1, "name": "Plates",
                 "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20},
                           {"name": "Output", "handle": 2, "depth": 2, "type": 21}]},
                {"id": 2, "name": "Proof",
                 "steps": [{"name": "Proof RIP", "handle": 1, "depth": 1, "type": 20}]}],
  "sets": [{"id": 21, "name": "Warm"}],
  "jobs": [{"number": 7, "name": "Poster", "state": 4, "progress": 50, "step": 1, "flags": 6,
            "workflow": "Plates",
            "files": [{"step": 0, "name": "poster.ps", "type": 1},
                      {"step": 1, "name": "page1.pgb", "page": 1}]}]})json";

// A client logged in to a stand-in serving kFixture, reading what it is
// told after the initial transfer, one line per push: "progress P ACTIVITY",
// "state S STEP", "job N NAME in WORKFLOW pages P flags F" (34 or 35),
// "files N STEP" (36).
class StandinJobCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "standin-job-commands-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path_) << kFixture;
    server_ = std::make_unique<StandinProcess>(
        std::vector<std::string>{"--fixture", path_, "--port", "0", "--timeout", "60"});
    port_ = server_->Port();
    ASSERT_FALSE(port_.empty());
    client_ = LoggedIn();
    ASSERT_TRUE(client_) << "no end of the initial transfer";
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Another client, read to the end of its initial transfer; null when it
  // did not get there.
  std::unique_ptr<StandinSocket> LoggedIn() {
    auto socket = std::make_unique<StandinSocket>(port_);
    if (!socket->Send(StandinLogInRequest("demo", "demo"))) return nullptr;
    std::vector<uint8_t> m;
    while (socket->NextMessage(m, Deadline())) {
      const standin::Header h = standin::ReadHeader(m.data());
      if (h.type == 50 && h.clientSlot == 0 && m.size() >= 32 && m[28] == 2) return socket;
    }
    return nullptr;
  }

  static StandinSocket::Clock::time_point Deadline() {
    return StandinSocket::Clock::now() + std::chrono::seconds(10);
  }

  // Job command `sub` with its value; true when answered with status 0.
  bool Command(int32_t job, uint8_t sub, int32_t value) {
    return CommandStatus(job, sub, value) == 0;
  }
  int32_t CommandStatus(int32_t job, uint8_t sub, int32_t value) {
    std::vector<uint8_t> m = Request(11, 56);
    standin::PutU32(m, 28, static_cast<uint32_t>(job));
    m[32] = sub;
    standin::PutU32(m, 36, static_cast<uint32_t>(value));
    return Status(m);
  }

  // A request of the next sequence number, its body zero.
  std::vector<uint8_t> Request(uint16_t type, size_t length) {
    return standin::MakeMessage(type, 1, ++sequence_, 0, length);
  }

  // Sends request `m` and gives its reply's status; 1 for no reply.
  int32_t Status(std::vector<uint8_t>& m) {
    const standin::Header sent = standin::ReadHeader(m.data());
    standin::StampChecksum(m.data());
    if (!client_->Send(m)) return 1;
    std::vector<uint8_t> r;
    while (client_->NextMessage(r, Deadline())) {
      const standin::Header h = standin::ReadHeader(r.data());
      if (h.type == sent.type && h.clientSlot == 1 && h.sequence == sent.sequence) return h.status;
    }
    return 1;
  }

  // The next push of `type` to `socket` (this client's by default), whole;
  // empty when none came.
  std::vector<uint8_t> NextOfType(uint16_t type, StandinSocket* socket = nullptr) {
    std::vector<uint8_t> m;
    while ((socket ? socket : client_.get())->NextMessage(m, Deadline())) {
      if (standin::ReadHeader(m.data()).type == type) return m;
    }
    return {};
  }

  // The next push told, as a line.
  std::string Next() {
    std::vector<uint8_t> m;
    while (client_->NextMessage(m, Deadline())) {
      const standin::Header h = standin::ReadHeader(m.data());
      switch (h.type) {
        case 39:
          return "progress " + std::to_string(static_cast<int8_t>(m[32])) + " " +
                 std::to_string(WordAt(m, 36));
        case 43:
          return "state " + std::to_string(WordAt(m, 32)) + " " + std::to_string(WordAt(m, 36));
        case 34:
        case 35:
          return "job " + std::to_string(WordAt(m, 40)) + " " + standin::ReadText(&m[56], 64) +
                 " in " + standin::ReadText(&m[standin::kJobRecordBytes + 4], 64) + " pages " +
                 std::to_string(WordAt(m, 412)) + " flags " + std::to_string(WordAt(m, 52));
        case 36:  // the step of its first file record
          return "files " + std::to_string(WordAt(m, 28)) + " " + std::to_string(WordAt(m, 40));
        default:
          break;
      }
    }
    return "nothing";
  }

  // The record of job `number` (message 34, its number at 40) or of
  // workflow `number` (message 38, its id at 28) in a new log-in's
  // transfer; empty when it has none.
  std::vector<uint8_t> TransferredJob(int32_t number) { return Transferred(34, 40, number); }
  std::vector<uint8_t> TransferredWorkflow(int32_t id) { return Transferred(38, 28, id); }
  std::vector<uint8_t> Transferred(uint16_t type, size_t at, int32_t number) {
    StandinSocket other(port_);
    if (!other.Send(StandinLogInRequest("demo", "demo"))) return {};
    std::vector<uint8_t> m;
    while (other.NextMessage(m, Deadline())) {
      const standin::Header h = standin::ReadHeader(m.data());
      if (h.type == type && static_cast<int32_t>(WordAt(m, at)) == number) return m;
      if (h.type == 50 && h.clientSlot == 0 && m.size() >= 32 && m[28] == 2) break;
    }
    return {};
  }

  std::string path_;
  std::string port_;
  std::unique_ptr<StandinProcess> server_;
  std::unique_ptr<StandinSocket> client_;
  uint32_t sequence_ = 0;
};

TEST_F(StandinJobCommands, ACancelledJobKeepsNoProgressNorActivity) {
  ASSERT_TRUE(Command(7, 17, 0));
  EXPECT_EQ(Next(), "progress 0 0");
  EXPECT_EQ(Next(), "state 8 1");
}

TEST_F(StandinJobCommands, CopiesAndRestartsLandInTheirTargetWorkflow) {
  // A copy into Proof: a new held job of the next number, with the
  // original's file of its hot-folder root only, and so none of its pages,
  // in that workflow as it is (not edited for this job).
  ASSERT_TRUE(Command(7, 9, 2));
  EXPECT_EQ(Next(), "job 8 Poster in Proof pages 0 flags 4");
  EXPECT_EQ(Next(), "files 8 0");
  // A copy into its own workflow keeps its files.
  ASSERT_TRUE(Command(7, 9, 1));
  EXPECT_EQ(Next(), "job 9 Poster in Plates pages 1 flags 6");
  EXPECT_EQ(Next(), "files 9 0");
  EXPECT_EQ(Next(), "files 9 1");
  // A restart into Proof moves the job there and schedules it at its start.
  ASSERT_TRUE(Command(7, 4, 2));
  EXPECT_EQ(Next(), "job 7 Poster in Proof pages 0 flags 4");
  EXPECT_EQ(Next(), "files 7 0");
  EXPECT_EQ(Next(), "state 1 0");
}

TEST_F(StandinJobCommands, AJobOrSetAnotherClientHoldsIsChangedByNobodyElse) {
  // An adjustment set is not saved over.
  server_->Control("setlock 21 1 5");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL setlock");
  std::vector<uint8_t> save = Request(26, 896);
  standin::PutU32(save, 604, 21);
  EXPECT_EQ(Status(save), -23005);

  server_->Control("job lock 7 5");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL job");
  // Delete, release, restart, priority, pause, restart at a step, output
  // options, flag, switch, cancel.
  for (const uint8_t sub : {3, 1, 4, 7, 8, 10, 11, 13, 15, 17})
    EXPECT_EQ(CommandStatus(7, sub, 2), -24004) << "job command " << int{sub};
  // A text field, a file deleted, a new name, the inks, a ticket text.
  for (const auto& [type, length] :
       {std::pair<uint16_t, size_t>{13, 100}, {17, 296}, {18, 96}, {24, 288}, {28, 1068}}) {
    std::vector<uint8_t> m = Request(type, length);
    standin::PutU32(m, 28, 7);
    standin::PutU32(m, 32, 1);
    EXPECT_EQ(Status(m), -24004) << "request " << type;
  }
  // A batch delete naming it is refused whole.
  std::vector<uint8_t> batch = Request(22, 60);  // one job, no target
  const uint32_t words[] = {1, 3, ~0u, ~0u, 1, 7, ~0u, ~0u};
  for (size_t i = 0; i < 8; ++i) standin::PutU32(batch, 28 + 4 * i, words[i]);
  EXPECT_EQ(Status(batch), -24004);
  // A copy only reads it; it is still there, and once given back anyone may
  // delete it.
  ASSERT_TRUE(Command(7, 9, 2));
  EXPECT_EQ(Next(), "job 8 Poster in Proof pages 0 flags 4");
  server_->Control("job unlock 7");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL job");
  EXPECT_TRUE(Command(7, 3, 0));
}

TEST_F(StandinJobCommands, ALockHeldIsInTheRecordsOfALaterLogIn) {
  server_->Control("job lock 7 5");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL job");
  server_->Control("workflow lock 2 5");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL workflow");
  std::vector<uint8_t> job = TransferredJob(7), workflow = TransferredWorkflow(2);
  ASSERT_FALSE(job.empty() || workflow.empty());
  EXPECT_EQ(WordAt(job, 48), 1u);
  EXPECT_NE(WordAt(workflow, 28 + 688), 0u);
  EXPECT_EQ(WordAt(TransferredWorkflow(1), 28 + 688), 0u);

  server_->Control("job unlock 7");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL job");
  server_->Control("workflow unlock 2");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL workflow");
  job = TransferredJob(7);
  workflow = TransferredWorkflow(2);
  ASSERT_FALSE(job.empty() || workflow.empty());
  EXPECT_EQ(WordAt(job, 48), 0u);
  EXPECT_EQ(WordAt(workflow, 28 + 688), 0u);
}

// A job's workflow saved by one client reaches every other client as the
// job's record with that workflow and the workflow's output options, then
// its files; the saving client, which edits its copy until it gives the job
// back, is not told. A later log-in's transfer carries the same.
TEST_F(StandinJobCommands, AJobsSavedWorkflowIsToldToTheOtherClients) {
  std::unique_ptr<StandinSocket> other = LoggedIn();
  ASSERT_TRUE(other);
  ASSERT_TRUE(Command(7, 5, 0));
  standin::Workflow workflow = standin::Workflow::WithRoot(1, "Plates");
  workflow.getAhead = 3;
  workflow.copies = 2;
  workflow.options[0] = 2;
  const std::vector<uint8_t> record = standin::WriteWorkflowRecord(workflow);
  std::vector<uint8_t> save = Request(16, 32 + record.size());
  standin::PutU32(save, 28, 7);
  std::copy(record.begin(), record.end(), save.begin() + 32);
  ASSERT_EQ(Status(save), 0);

  const std::vector<uint8_t> told = NextOfType(35, other.get());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(WordAt(told, 40), 7u);
  EXPECT_EQ(WordAt(told, standin::kJobRecordBytes + 612), 3u);
  EXPECT_EQ(WordAt(told, 1500), 2u);
  const std::vector<uint8_t> files = NextOfType(36, other.get());
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(WordAt(files, 28), 7u);

  // The unlock's answer comes after anything pushed to the saver before it.
  std::vector<uint8_t> unlock = Request(11, 56);
  standin::PutU32(unlock, 28, 7);
  unlock[32] = 6;
  standin::StampChecksum(unlock.data());
  ASSERT_TRUE(client_->Send(unlock));
  const standin::Header sent = standin::ReadHeader(unlock.data());
  bool answered = false;
  for (std::vector<uint8_t> m; !answered && client_->NextMessage(m, Deadline());) {
    const standin::Header h = standin::ReadHeader(m.data());
    EXPECT_NE(h.type, 35) << "the saving client was told its own save";
    answered = h.type == 11 && h.clientSlot == 1 && h.sequence == sent.sequence;
  }
  EXPECT_TRUE(answered);

  const std::vector<uint8_t> job = TransferredJob(7);
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(WordAt(job, standin::kJobRecordBytes + 612), 3u);
  EXPECT_EQ(WordAt(job, 1500), 2u);
}

TEST_F(StandinJobCommands, WhatAClientSavesComesBackAsItWasSent) {
  // A job's own workflow: its copies word apart from its output options.
  standin::Workflow workflow = standin::Workflow::WithRoot(1, "Plates");
  workflow.copies = 3;
  const std::vector<uint8_t> record = standin::WriteWorkflowRecord(workflow);
  std::vector<uint8_t> save = Request(16, 32 + record.size());
  standin::PutU32(save, 28, 7);
  std::copy(record.begin(), record.end(), save.begin() + 32);
  ASSERT_EQ(Status(save), 0);
  const std::vector<uint8_t> job = TransferredJob(7);
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(WordAt(job, standin::kJobRecordBytes + 76), 3u);
  EXPECT_EQ(WordAt(job, standin::kJobRecordBytes + 700), 0u);

  // The ink block's header, a job's (request 24, the block laid over the
  // message) and a set's (26, the block at 608): simple ink switch, step,
  // the set chosen and the display colour, then one ink.
  const uint32_t header[] = {1, 2, 21, 100, 200, 300, 400};
  const auto putBlock = [&](std::vector<uint8_t>& m, size_t block) {
    for (size_t i = 0; i < 7; ++i) standin::PutU32(m, block + 32 + 4 * i, header[i]);
    standin::PutU32(m, block + 60, 1);
    standin::PutU32(m, block + 64, 1);
    standin::PutText(m, block + 64 + 68, 63, "Orange");
  };
  const auto expectBlock = [&](const std::vector<uint8_t>& told, size_t block, const char* what) {
    ASSERT_FALSE(told.empty()) << what;
    for (size_t i = 0; i < 7; ++i)
      EXPECT_EQ(WordAt(told, block + 32 + 4 * i), header[i]) << what << " word " << i;
    EXPECT_EQ(standin::ReadText(&told[block + 64 + 68], 64), "Orange") << what;
  };
  std::vector<uint8_t> inks = Request(24, 288 + 224);
  putBlock(inks, 0);
  standin::PutU32(inks, 28, 7);
  ASSERT_EQ(Status(inks), 0);
  expectBlock(NextOfType(57), 0, "job");

  std::vector<uint8_t> set = Request(26, 896 + 224);
  standin::PutText(set, 28, 63, "Warm");
  standin::PutU32(set, 604, 21);
  putBlock(set, 608);
  ASSERT_EQ(Status(set), 0);
  expectBlock(NextOfType(59), 608, "set");
}

}  // namespace
