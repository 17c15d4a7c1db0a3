// The RIP command channel against the stand-in RIP on 127.0.0.2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/HostReachable.h"
#include "foundation/RIPChannel.h"
#include "inputs/RIPPrograms.h"
#include "platform/socket/Socket.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tools/rip-standin/Server.h"

namespace {

// Each test starts its own server, opens a session to it and checks both what the session
// functions return and what the server received. A session is connected, used for sending or
// reading, and then closed in order or aborted; either way its handle ends up empty. The server
// takes programs on one port and listens on the next port too, and its captures are compared only
// after WaitForCaptures, since they arrive independently of the calls. Waiting is measured in
// ticks through a helper created before the session is used.
constexpr const char* kHost = "127.0.0.2";

ripstandin::Options Standin(ripstandin::Behaviour behaviour = ripstandin::Behaviour::kNormal) {
  ripstandin::Options options;
  options.behaviour = behaviour;
  return options;
}

// Reads until the RIP ends the connection; -1 on a failed read.
std::string ReadAll(SRIPSession& link, int32_t chunk) {
  std::string all;
  std::vector<char> buffer(static_cast<size_t>(chunk));
  for (;;) {
    // The chunk size is the caller's choice, so a small one makes the answer arrive in many pieces
    // that have to be joined.
    const int32_t n = ReadFromRIP(link, buffer.data(), chunk);
    // A failed read drops what was collected and returns a text that cannot equal an expected
    // answer, since those begin with a digit.
    if (n < 0) return "<failed>";
    if (n == 0) return all;
    all.append(buffer.data(), static_cast<size_t>(n));
  }
}

TEST(RIPChannel, ProgramsAreTheirExactTexts) {
  // The lengths leave out a terminating zero; the query is sent with one, which makes 152 bytes on
  // the wire.
  EXPECT_EQ(kWaitProgram.size(), 49u);
  EXPECT_EQ(kPageSetupQuery.size(), 151u);
  for (std::string_view text : {kDeleteProgramHead, kOutputProgramHead})
    EXPECT_TRUE(text.starts_with("save /HqnThroughputControl /ProcSet findresource begin"));
  EXPECT_NE(kOutputProgramHead.find("{null def}pgbcurrentforall"), std::string_view::npos);
  std::string program;
  ASSERT_TRUE(MakeJobProgram(JobProgramKind::kDelete, {"A.PGB", "B (2).PGB"}, program));
  EXPECT_EQ(program, std::string(kDeleteProgramHead) + "(A.PGB)(B (2).PGB)" +
                         std::string(kDeleteProgramTail));
  // A stray parenthesis cannot close the string early.
  ASSERT_TRUE(MakeJobProgram(JobProgramKind::kOutput, {"odd).PGB"}, program));
  EXPECT_NE(program.find("(odd\\).PGB)"), std::string::npos);
  // Too long for one program: refused, the output untouched.
  const std::vector<std::string> many(2000, std::string(20, 'x'));
  // 2000 names of 20 characters are 40,000 characters before any parentheses are added.
  EXPECT_FALSE(MakeJobProgram(JobProgramKind::kOutput, many, program));
  EXPECT_NE(program.find("(odd\\).PGB)"), std::string::npos);
}

TEST(RIPChannel, DeliversAJobProgramAndTheWaitProgram) {
  CTickingCoreHelper helper(1);
  ripstandin::Server rip(Standin());
  ASSERT_TRUE(rip.Start());
  std::string program;
  ASSERT_TRUE(MakeJobProgram(JobProgramKind::kOutput, {"J1.PGB", "J2.PGB"}, program));

  SRIPSession main;
  ASSERT_TRUE(ConnectToRIP(main, kHost, rip.Port()));
  EXPECT_FALSE(main.local);
  // The session passed in carries the job program, while the wait program goes to the next port.
  // The session is used up by this: its link is closed and its handle empty afterwards.
  const SJobProgramDelivery delivery = DeliverJobProgram(main, kHost, rip.Port(), program);
  EXPECT_TRUE(delivery.programSent);
  EXPECT_TRUE(delivery.waitSent);
  EXPECT_TRUE(delivery.closed);
  EXPECT_FALSE(main.HasLink());
  AbortRIPSession(main);

  // One capture is awaited on each port before the lists are read.
  ASSERT_TRUE(rip.WaitForCaptures(1, 1, 5000));
  const auto onPort = rip.ProgramPort();
  const auto onNext = rip.NextPort();
  ASSERT_EQ(onPort.size(), 1u);
  EXPECT_EQ(onPort[0].bytes, program);
  // Job programs go out without a terminating zero, unlike the page setup query.
  EXPECT_EQ(onPort[0].bytes.find('\0'), std::string::npos);
  EXPECT_TRUE(onPort[0].sawEnd);
  ASSERT_EQ(onNext.size(), 1u);
  EXPECT_EQ(onNext[0].bytes, kWaitProgram);
}

TEST(RIPChannel, PageSetupQueryAndItsAnswer) {
  struct Case {
    std::vector<std::string> setups;
    int announced;
    bool bytewise;
  } cases[] = {
      {{"Proof A4", "Plate"}, -1, false},
      {{std::string(200, 'L'), "x"}, -1, true},  // long names, a byte per segment
      {{"Only"}, 3, false},                      // a count that disagrees with the names
      {{}, -1, false},
  };
  for (const Case& c : cases) {
    CTickingCoreHelper helper(1);
    ripstandin::Options options = Standin();
    options.pageSetups = c.setups;
    // With -1 the expected count is the real number of names; another value is announced even if
    // it disagrees.
    options.announcedCount = c.announced;
    options.oneByteSegments = c.bytewise;
    ripstandin::Server rip(options);
    ASSERT_TRUE(rip.Start());

    SRIPSession link;
    // The query is answered on the port after the program port.
    ASSERT_TRUE(ConnectToRIP(link, kHost, rip.Port() + 1));
    // The query goes out with its terminating zero.
    ASSERT_TRUE(SendToRIP(link, kPageSetupQuery.data(), kPageSetupQuery.size() + 1));
    // The answer is a count, a line end, and each name as hexadecimal digits in angle brackets.
    // "Only" with an announced count of 3 gives "3", a line end and "<4f6e6c79>"; no names at all
    // give "0" and the line end.
    std::string expected = std::to_string(c.announced >= 0 ? c.announced : c.setups.size()) + "\n";
    for (const std::string& s : c.setups) {
      expected += "<";
      // The character is unsigned so that a value above 127 could not turn into a negative index
      // after the shift.
      for (unsigned char ch : s) {
        static const char digits[] = "0123456789abcdef";
        expected += digits[ch >> 4];
        expected += digits[ch & 15];
      }
      expected += ">";
    }
    // Chunks of 7 bytes split the 400 digits of the long name at odd places, so joining must not
    // depend on where a read ends.
    EXPECT_EQ(ReadAll(link, c.bytewise ? 7 : 4096), expected);
    // The RIP has closed: another read answers 0, not -1.
    char more[16];
    EXPECT_EQ(ReadFromRIP(link, more, sizeof more), 0);
    EXPECT_TRUE(CloseRIPSession(link, false, false));

    ASSERT_TRUE(rip.WaitForCaptures(0, 1, 5000));
    const std::string query = rip.NextPort()[0].bytes;
    ASSERT_EQ(query.size(), 152u);
    EXPECT_EQ(query.back(), '\0');
    EXPECT_EQ(query.substr(0, 151), kPageSetupQuery);
  }
}

TEST(RIPChannel, TickLimitsOfSilentAndUnclosedLinks) {
  {
    // Nothing arrives: -1 once 180 ticks have passed, within the grace.
    CTickingCoreHelper helper(5);
    ripstandin::Server rip(Standin(ripstandin::Behaviour::kSilent));
    ASSERT_TRUE(rip.Start());
    SRIPSession link;
    ASSERT_TRUE(ConnectToRIP(link, kHost, rip.Port()));
    char buffer[64];
    // The count starts after the connection is made, so only the read's own waiting is measured.
    const uint64_t start = helper.Now();
    EXPECT_EQ(ReadFromRIP(link, buffer, sizeof buffer), -1);
    const uint64_t waited = helper.Now() - start;
    // The lower limit shows that the read does not give up early, the upper one that it does not
    // wait on without end.
    EXPECT_GE(waited, kRIPStepTicks);
    EXPECT_LE(waited, kRIPStepTicks + kRIPGraceTicks);
    // A link whose read was cancelled does not close in order; the handle
    // is emptied all the same.
    EXPECT_FALSE(CloseRIPSession(link, false, false));
    EXPECT_FALSE(link.HasLink());
  }
  {
    // The RIP reads everything but never closes: a long-wait close waits 1800.
    CTickingCoreHelper helper(20);
    ripstandin::Server rip(Standin(ripstandin::Behaviour::kNeverClose));
    ASSERT_TRUE(rip.Start());
    SRIPSession link;
    ASSERT_TRUE(ConnectToRIP(link, kHost, rip.Port()));
    ASSERT_TRUE(SendToRIP(link, kWaitProgram.data(), kWaitProgram.size()));
    const uint64_t start = helper.Now();
    // The last argument asks for the long wait. The close still answers false, because the other
    // side never ended the connection.
    EXPECT_FALSE(CloseRIPSession(link, false, true));
    const uint64_t waited = helper.Now() - start;
    EXPECT_GE(waited, kRIPLongCloseTicks);
    EXPECT_LE(waited, kRIPLongCloseTicks + kRIPGraceTicks);
    // The failed close does not affect what was sent: the program arrived whole.
    ASSERT_TRUE(rip.WaitForCaptures(1, 0, 5000));
    EXPECT_EQ(rip.ProgramPort()[0].bytes, kWaitProgram);
  }
}

TEST(RIPChannel, FailuresAnswerFalse) {
  CTickingCoreHelper helper(2);
  // Start succeeds and supplies a port number, but nothing accepts connections there.
  ripstandin::Server refusing(Standin(ripstandin::Behaviour::kNoListener));
  ASSERT_TRUE(refusing.Start());
  SRIPSession link;
  EXPECT_FALSE(ConnectToRIP(link, kHost, refusing.Port()));
  // After a failed connection the session has no link, so sending and reading must fail at once
  // instead of using a stale handle.
  EXPECT_FALSE(SendToRIP(link, "x", 1));
  char buffer[8];
  EXPECT_EQ(ReadFromRIP(link, buffer, sizeof buffer), -1);
  AbortRIPSession(link);
  EXPECT_FALSE(link.HasLink());

  // Ports that do not fit, the wrap of 65535 + 1 included.
  for (int32_t port : {0, -1, 65536, 65535 + 1})
    EXPECT_FALSE(ConnectToRIP(link, kHost, port)) << port;
  // The ending .invalid is reserved and never resolves, so this fails at the name lookup.
  EXPECT_FALSE(ConnectToRIP(link, "no-such-host.invalid", 28008));
  AbortRIPSession(link);

  // An empty handle: nothing to do.
  SRIPSession empty;
  EXPECT_FALSE(CloseRIPSession(empty, false, false));
  AbortRIPSession(empty);
  EXPECT_FALSE(SendToRIP(empty, "x", 1));

  // A RIP that resets the link: the read ends with 0 bytes, not an error.
  ripstandin::Server resetting(Standin(ripstandin::Behaviour::kReset));
  ASSERT_TRUE(resetting.Start());
  SRIPSession reset;
  ASSERT_TRUE(ConnectToRIP(reset, kHost, resetting.Port()));
  // Waiting for the capture lets the server deal with the connection before the read begins.
  ASSERT_TRUE(resetting.WaitForCaptures(1, 0, 5000));
  EXPECT_EQ(ReadFromRIP(reset, buffer, sizeof buffer), 0);
  // The read treats the reset as an end, but the close still reports that the link did not end in
  // order.
  EXPECT_FALSE(CloseRIPSession(reset, false, false));
}

TEST(RIPChannel, LocalHostGoesThroughTheInterfaceAddresses) {
  CTickingCoreHelper helper(2);
  ripstandin::Server rip(Standin());
  ASSERT_TRUE(rip.Start());
  std::vector<uint32_t> interfaces = {0, 0x7F000003u /* refuses */, 0x7F000002u};
  int walks = 0;
  // The function refers to the two local variables, so changing the list later changes what the
  // next connection finds.
  platform::SetInterfaceEnumerator([&] {
    ++walks;
    return interfaces;
  });
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SRIPSession link;
    ASSERT_TRUE(ConnectToRIP(link, host, rip.Port())) << host;
    EXPECT_TRUE(link.local);
    EXPECT_EQ(link.address, "127.0.0.2");
    EXPECT_TRUE(SendToRIP(link, "x", 1));
    EXPECT_TRUE(CloseRIPSession(link, false, false));
  }
  // One walk over the interfaces for each of the two connections.
  EXPECT_EQ(walks, 2);

  // The same names in capitals are ordinary host names, not the local machine.
  SRIPSession byName;
  // The result is ignored because it depends on how the system resolves the name; only the local
  // flag and the number of walks matter.
  ConnectToRIP(byName, "LOCALHOST", rip.Port());
  EXPECT_FALSE(byName.local);
  EXPECT_EQ(walks, 2);

  // No interface address: no attempt at all.
  interfaces.clear();
  SRIPSession none;
  // An unchanged number of turns shows that the call returned without waiting for anything.
  const int turns = helper.turns;
  EXPECT_FALSE(ConnectToRIP(none, "localhost", rip.Port()));
  EXPECT_EQ(helper.turns, turns);
  EXPECT_FALSE(none.HasLink());
  // Takes the replacement out again, since it refers to variables that end with this test.
  platform::SetInterfaceEnumerator({});
}

}  // namespace
