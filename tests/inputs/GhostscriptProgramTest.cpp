// The programs as the RIP receives them (captured by the stand-in RIP) run
// offline in Ghostscript after a small prolog that stands in for the RIP's
// resources and logs what they are asked to do.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/RIPChannel.h"
#include "inputs/RIPPrograms.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tests/inputs/GhostscriptSupport.h"
#include "tools/rip-standin/Server.h"

namespace {

// What the stand-in receives on its program port for one delivery.
std::string Captured(const std::string& program) {
  CTickingCoreHelper helper(1);
  ripstandin::Server rip({});
  if (!rip.Start()) return "<no stand-in>";
  SRIPSession main;
  if (!ConnectToRIP(main, "127.0.0.2", rip.Port())) return "<no connection>";
  if (!DeliverJobProgram(main, "127.0.0.2", rip.Port(), program).Succeeded()) return "<failed>";
  if (!rip.WaitForCaptures(1, 1, 5000)) return "<nothing captured>";
  return rip.ProgramPort()[0].bytes;
}

TEST(GhostscriptPrograms, OutputAddsOnlyNewNames) {
  // The stub has D current, A and B held, C active.
  std::string program;
  ASSERT_TRUE(
      MakeJobProgram(JobProgramKind::kOutput, {"A.PGB", "E.PGB", "D.PGB", "F (1).PGB"}, program));
  const std::string captured = Captured(program);
  ASSERT_EQ(captured, program);
  EXPECT_EQ(RunInGhostscript(captured),
            "pgbenable false\n"
            "pgbaddtoactivequeue E.PGB\n"
            "pgbaddtoactivequeue F (1).PGB\n"
            "pgbenable true\n");
}

TEST(GhostscriptPrograms, DeleteRemovesOnlyHeldOrActiveNames) {
  std::string program;
  ASSERT_TRUE(
      MakeJobProgram(JobProgramKind::kDelete, {"A.PGB", "C.PGB", "D.PGB", "Z.PGB"}, program));
  const std::string captured = Captured(program);
  ASSERT_EQ(captured, program);
  EXPECT_EQ(RunInGhostscript(captured),
            "pgbenable false\n"
            "pgbdelete A.PGB\n"
            "pgbdelete C.PGB\n"
            "pgbenable true\n");
}

TEST(GhostscriptPrograms, QueryAnswersAsTheStandInDoes) {
  // The query with its terminating zero, then what gs writes for the stub's
  // setups: the form the stand-in RIP answers in.
  std::string query(kPageSetupQuery);
  query.push_back('\0');
  std::string answer = RunInGhostscript(query);
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(answer, "2\n<50726f6f66204134><506c617465>");

  CTickingCoreHelper helper(1);
  ripstandin::Options options;
  options.pageSetups = {"Proof A4", "Plate"};
  ripstandin::Server rip(options);
  ASSERT_TRUE(rip.Start());
  SRIPSession link;
  ASSERT_TRUE(ConnectToRIP(link, "127.0.0.2", rip.Port() + 1));
  ASSERT_TRUE(SendToRIP(link, query.data(), static_cast<int32_t>(query.size())));
  std::string fromStandIn;
  char buffer[256];
  for (int32_t n; (n = ReadFromRIP(link, buffer, sizeof buffer)) > 0;)
    fromStandIn.append(buffer, n);
  EXPECT_EQ(fromStandIn, answer);
  EXPECT_TRUE(CloseRIPSession(link, false, false));
}

TEST(GhostscriptPrograms, WaitProgramEndsWithAnEmptyStack) {
  EXPECT_EQ(RunInGhostscript(std::string(kWaitProgram) + " count =="), "0\n");
}

}  // namespace
