// The stand-in's job commands as a client is told of them: a cancelled job
// is left with no progress and no activity, and a copy or a restart into
// another workflow lands in that workflow.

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
  "jobs": [{"number": 7, "name": "Poster", "state": 4, "progress": 50, "step": 1,
            "workflow": "Plates",
            "files": [{"step": 0, "name": "poster.ps", "type": 1},
                      {"step": 1, "name": "page1.pgb", "page": 1}]}]})json";

// A client logged in to a stand-in serving kFixture, reading what it is
// told after the initial transfer, one line per push: "progress P ACTIVITY",
// "state S STEP", "job N NAME in WORKFLOW" (34 or 35), "files N STEP" (36).
class StandinJobCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "standin-job-commands-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path_) << kFixture;
    server_ = std::make_unique<StandinProcess>(
        std::vector<std::string>{"--fixture", path_, "--port", "0", "--timeout", "60"});
    const std::string port = server_->Port();
    ASSERT_FALSE(port.empty());
    client_ = std::make_unique<StandinSocket>(port);
    ASSERT_TRUE(client_->Send(StandinLogInRequest("demo", "demo")));
    std::vector<uint8_t> m;
    while (client_->NextMessage(m, Deadline())) {
      const standin::Header h = standin::ReadHeader(m.data());
      if (h.type == 50 && h.clientSlot == 0 && m.size() >= 32 && m[28] == 2) return;
    }
    FAIL() << "no end of the initial transfer";
  }
  void TearDown() override { std::remove(path_.c_str()); }

  static StandinSocket::Clock::time_point Deadline() {
    return StandinSocket::Clock::now() + std::chrono::seconds(10);
  }

  // Job command `sub` with its value; true when answered with status 0.
  bool Command(int32_t job, uint8_t sub, int32_t value) {
    std::vector<uint8_t> m = standin::MakeMessage(11, 1, ++sequence_, 0, 56);
    standin::PutU32(m, 28, static_cast<uint32_t>(job));
    m[32] = sub;
    standin::PutU32(m, 36, static_cast<uint32_t>(value));
    standin::StampChecksum(m.data());
    return client_->Send(m) && Next(true) == "reply 0";
  }

  // The next push told (or, with `reply`, the reply), as a line.
  std::string Next(bool reply = false) {
    std::vector<uint8_t> m;
    while (client_->NextMessage(m, Deadline())) {
      const standin::Header h = standin::ReadHeader(m.data());
      if (reply) {
        if (h.type == 11 && h.clientSlot == 1) return "reply " + std::to_string(h.status);
        continue;
      }
      switch (h.type) {
        case 39:
          return "progress " + std::to_string(static_cast<int8_t>(m[32])) + " " +
                 std::to_string(WordAt(m, 36));
        case 43:
          return "state " + std::to_string(WordAt(m, 32)) + " " + std::to_string(WordAt(m, 36));
        case 34:
        case 35:
          return "job " + std::to_string(WordAt(m, 40)) + " " + standin::ReadText(&m[56], 64) +
                 " in " + standin::ReadText(&m[standin::kJobRecordBytes + 4], 64);
        case 36:  // the step of its first file record
          return "files " + std::to_string(WordAt(m, 28)) + " " + std::to_string(WordAt(m, 40));
        default:
          break;
      }
    }
    return "nothing";
  }

  std::string path_;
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
  // original's file of its hot-folder root only.
  ASSERT_TRUE(Command(7, 9, 2));
  EXPECT_EQ(Next(), "job 8 Poster in Proof");
  EXPECT_EQ(Next(), "files 8 0");
  // A copy into its own workflow keeps its files.
  ASSERT_TRUE(Command(7, 9, 1));
  EXPECT_EQ(Next(), "job 9 Poster in Plates");
  EXPECT_EQ(Next(), "files 9 0");
  EXPECT_EQ(Next(), "files 9 1");
  // A restart into Proof moves the job there and schedules it at its start.
  ASSERT_TRUE(Command(7, 4, 2));
  EXPECT_EQ(Next(), "job 7 Poster in Proof");
  EXPECT_EQ(Next(), "files 7 0");
  EXPECT_EQ(Next(), "state 1 0");
}

}  // namespace
