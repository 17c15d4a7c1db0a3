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
#include "tools/rip-standin/Server.h"

namespace {

const std::string kStub = std::string(PREPRESS_SOURCE_DIR) + "/tests/inputs/data/rip-stub.ps";

// Ghostscript's output for the prolog followed by the program. gs buffers
// its output on pipes, so it writes to a file and is read when it has ended.
std::string RunInGhostscript(const std::string& program) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("rip-gs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "-" + std::to_string(reinterpret_cast<uintptr_t>(&program)));
  std::filesystem::create_directories(dir);
  const auto programFile = dir / "program.ps", logFile = dir / "log.txt";
  std::ofstream(programFile, std::ios::binary) << program;
  const std::string command = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + kStub + " " +
                              programFile.string() + " > " + logFile.string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream log;
  log << std::ifstream(logFile).rdbuf();
  std::filesystem::remove_all(dir);
  return status == 0 ? log.str() : "gs failed: " + log.str();
}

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
