// The stand-in's simulated production: a scheduled job is carried through
// every step of its workflow to complete, as the server's pushes tell it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/StandinProcess.h"
#include "tests/support/StandinSocket.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& m, size_t offset) {
  return m[offset] | m[offset + 1] << 8 | m[offset + 2] << 16 |
         static_cast<uint32_t>(m[offset + 3]) << 24;
}

// What a logged-in client is told of job 7 once it is scheduled, one line
// per push: "progress P ACTIVITY", "state S STEP", "file" (a page file
// added), "log" (a log line); up to its state 6 (complete).
std::string JobSevenUntilComplete(const std::string& fixture) {
  const std::string path =
      ::testing::TempDir() + "standin-simulation-" + std::to_string(::getpid()) + ".json";
  std::ofstream(path) << fixture;
  StandinProcess server({"--fixture", path, "--port", "0", "--simulate", "20", "--timeout", "60"});
  std::string told;
  const auto tell = [&](const std::string& what) { told += (told.empty() ? "" : "; ") + what; };
  const std::string port = server.Port();
  StandinSocket client(port.empty() ? "0" : port);
  if (port.empty() || client.Fd() < 0 || !client.Send(StandinLogInRequest("demo", "demo"))) {
    ADD_FAILURE() << "no stand-in to log in to";
    return told;
  }
  const auto deadline = StandinSocket::Clock::now() + std::chrono::seconds(30);
  std::vector<uint8_t> m;
  while (client.NextMessage(m, deadline)) {
    const standin::Header h = standin::ReadHeader(m.data());
    if (h.type == 50 && h.clientSlot == 0 && m.size() >= 32 && m[28] == 2) break;
  }
  server.Control("job state 7 1");
  while (client.NextMessage(m, deadline)) {
    const standin::Header h = standin::ReadHeader(m.data());
    if (h.type == 39 && Word(m, 28) == 7) {
      tell("progress " + std::to_string(static_cast<int8_t>(m[32])) + " " +
           std::to_string(Word(m, 36)));
    } else if (h.type == 43 && Word(m, 28) == 7) {
      tell("state " + std::to_string(Word(m, 32)) + " " + std::to_string(Word(m, 36)));
      if (Word(m, 32) == 6) break;
    } else if (h.type == 63 && Word(m, 28) == 7) {
      tell("file");
    } else if (h.type == 46 && Word(m, 32) == 7) {
      tell("log");
    }
  }
  std::remove(path.c_str());
  return told;
}

// A RIP step rips four pages with the ripping activity; the output step runs
// in two halves with none; the job ends complete at 100% with no activity.
TEST(StandinSimulation, AScheduledJobRunsThroughEveryStepToComplete) {
  const std::string told = JobSevenUntilComplete(R"json({
    "users": [{"name": "demo", "password": "demo", "rights": 63}],
    "workflows": [{"id": 1, "name": "Plates",
                   "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20},
                             {"name": "Output", "handle": 2, "depth": 2, "type": 21}]}],
    "jobs": [{"number": 7, "name": "Poster", "state": 0, "workflow": "Plates"}]})json");
  EXPECT_EQ(told,
            "state 1 0; "                                               // scheduled
            "progress 0 0; state 4 1; "                                 // RIP starts
            "progress 25 1; log; file; progress 50 1; log; file; "      // a page a tick
            "progress 75 1; log; file; progress 100 1; log; file; "     //
            "progress 0 0; state 4 2; progress 50 0; progress 100 0; "  // Output
            "progress 100 0; state 6 2");                               // complete
}

// A job whose workflow has only its hot-folder root is complete at once.
TEST(StandinSimulation, AJobWithNoStepsIsCompleteAtOnce) {
  const std::string told = JobSevenUntilComplete(R"json({
    "users": [{"name": "demo", "password": "demo", "rights": 63}],
    "workflows": [{"id": 1, "name": "Empty", "steps": []}],
    "jobs": [{"number": 7, "name": "Poster", "state": 0, "workflow": "Empty"}]})json");
  EXPECT_EQ(told, "state 1 0; progress 100 0; state 6 0");
}

}  // namespace
