// The sender against a recording stand-in of the Viewer: what each operation
// sends, how answers and their absence are read, the connection's flags (the
// handshake's among them, cleared by a new connection), and starting a Viewer
// that does not answer yet.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "Client/viewer/ViewerRPC.h"
#include "RecordingPeer.h"
#include "platform/clock/Ticks.h"

namespace vr = viewerrecords;
using viewertest::RecordingPeer;

namespace {

class ViewerRPCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "viewer-rpc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    socket_ = folder_ + "/rc/remote.sock";
    setenv("VIEWER_RC_SOCKET", socket_.c_str(), 1);
    rpc_.SetReplyDeadline(std::chrono::milliseconds(2000));
  }
  void TearDown() override { unsetenv("VIEWER_RC_SOCKET"); }

  std::string folder_;
  std::string socket_;
  CViewerRPC rpc_;
};

const vr::HandshakeWords kWords{.protocolWord = 3,
                                .accessCode = 0x3c14d2a8,
                                .sessionWord = static_cast<int32_t>(0x51b7e094),
                                .clientRole = 3};

}  // namespace

TEST_F(ViewerRPCTest, EveryOperationSendsOneFrameAndReadsItsAnswer) {
  RecordingPeer peer(socket_);
  ASSERT_TRUE(peer.Start());
  struct Case {
    const char* command;
    std::function<bool(CViewerRPC&)> run;
    std::string record;  // hex; empty: the filler
  };
  const Case cases[] = {
      {"ALIV", [](CViewerRPC& r) { return r.IsAlive(); }, ""},
      {"SHOW", [](CViewerRPC& r) { return r.Show(); }, ""},
      {"HIDE", [](CViewerRPC& r) { return r.Hide(); }, ""},
      {"ALRT", [](CViewerRPC& r) { return r.Alert("Hi"); }, "486900"},
      {"LCOL", [](CViewerRPC& r) { return r.LoadColourList("a:b"); }, "613a6200"},
      {"VWST", [](CViewerRPC& r) { return r.ViewState(); }, ""},
      {"DELT", [](CViewerRPC& r) { return r.DeleteInput(); }, ""},
      {"INIT", [](CViewerRPC& r) { return r.InitInput(); }, ""},
      {"RSET", [](CViewerRPC& r) { return r.ResetInput(); }, ""},
      {"CMMT", [](CViewerRPC& r) { return r.Commit(); }, ""},
      {"VIEW", [](CViewerRPC& r) { return r.View(); }, ""},
      {"UNIT",
       [](CViewerRPC& r) {
         return r.SetUnits({5, 4, 1, 6});
       },
       "ff00000005040106"},
  };
  for (int32_t answer : {0, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " answered " + std::to_string(answer));
      peer.Clear();
      peer.Answer(c.command, {answer});
      EXPECT_EQ(c.run(rpc_), answer == 0);
      EXPECT_EQ(rpc_.LastResult(), answer);
      const auto transcript = peer.Transcript();
      ASSERT_EQ(transcript.size(), 1u);
      EXPECT_EQ(transcript[0].command, c.command);
      EXPECT_EQ(transcript[0].record, c.record.empty() ? "deadbeef" : c.record);
    }
  }
  // The caller's option record gets its marker.
  vr::OptionRecord option = *vr::IntegerOption("downsample", 1);
  option[0] = 0;
  peer.Clear();
  EXPECT_TRUE(rpc_.SetOption(option));
  EXPECT_EQ(peer.Transcript().at(0).record.substr(0, 8), "ff000000");
}

TEST_F(ViewerRPCTest, FlagsFollowTheCommandsThatSucceeded) {
  RecordingPeer peer(socket_);
  ASSERT_TRUE(peer.Start());
  rpc_.SetTarget({}, kWords);
  EXPECT_TRUE(rpc_.Handshake());
  EXPECT_TRUE(rpc_.HandshakeDone());
  EXPECT_EQ(peer.Transcript().at(1).record, "ff00000003000000a8d2143c0000000094e0b75103000000");
  EXPECT_TRUE(rpc_.CreateInput({.folder = "s:J:", .makePageBuffer = true}));
  EXPECT_TRUE(rpc_.ClientInputCreated());
  EXPECT_TRUE(rpc_.View());
  EXPECT_TRUE(rpc_.ViewShown());
  EXPECT_TRUE(rpc_.Commit());
  EXPECT_FALSE(rpc_.ViewShown());
  peer.Answer("ADD1", {4});
  EXPECT_FALSE(rpc_.AddPage("p1.pgb", true));
  EXPECT_FALSE(rpc_.AddPage(std::string(131, 'p'), false));  // refused, not sent
  EXPECT_EQ(rpc_.LastResult(), 12);
  EXPECT_EQ(rpc_.PagesAdded(), 2);
  EXPECT_TRUE(rpc_.InitInput());
  EXPECT_EQ(rpc_.PagesAdded(), 0);

  // Quiet: SHOW and HIDE are not sent.
  rpc_.SetQuiet(1);
  peer.Clear();
  EXPECT_TRUE(rpc_.Show());
  EXPECT_TRUE(rpc_.Hide());
  EXPECT_TRUE(peer.Transcript().empty());

  // Disconnect posts QUIT and does not wait for its answer.
  peer.Hold("QUIT");
  EXPECT_TRUE(rpc_.Disconnect());
  EXPECT_FALSE(rpc_.ClientInputCreated());
  EXPECT_FALSE(rpc_.HandshakeDone());
  for (int i = 0; i < 200 && peer.Commands().size() < 1; ++i) usleep(5000);
  EXPECT_EQ(peer.Commands(), std::vector<std::string>{"QUIT"});
}

TEST_F(ViewerRPCTest, TheHandshakeBelongsToTheConnection) {
  rpc_.SetTarget({}, kWords);
  {
    RecordingPeer first(socket_);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(rpc_.Handshake());
    EXPECT_TRUE(rpc_.IsAlive());
    EXPECT_TRUE(rpc_.HandshakeDone());
  }
  // Another Viewer on the same socket: reached anew, not greeted yet.
  RecordingPeer second(socket_);
  ASSERT_TRUE(second.Start());
  EXPECT_TRUE(rpc_.IsAlive());
  EXPECT_FALSE(rpc_.HandshakeDone());
  ASSERT_TRUE(rpc_.Handshake());
  EXPECT_TRUE(rpc_.HandshakeDone());
}

TEST_F(ViewerRPCTest, NoViewerGivesNineAndASilentOneTen) {
  EXPECT_FALSE(rpc_.IsAlive());
  EXPECT_EQ(rpc_.LastResult(), CViewerRPC::kNotSent);
  EXPECT_FALSE(rpc_.AddPage("p1.pgb", false));
  EXPECT_EQ(rpc_.LastResult(), CViewerRPC::kNotSent);
  EXPECT_EQ(rpc_.PagesAdded(), 1);

  RecordingPeer peer(socket_);
  ASSERT_TRUE(peer.Start());
  peer.Hold("VWST");
  rpc_.SetReplyDeadline(std::chrono::milliseconds(50));
  EXPECT_FALSE(rpc_.ViewState());
  EXPECT_EQ(rpc_.LastResult(), CViewerRPC::kNoReply);
  EXPECT_TRUE(rpc_.ViewerSilent());
  // Nothing more goes to a Viewer that did not answer, until the next view
  // begins: each command would wait its own deadline.
  EXPECT_FALSE(rpc_.IsAlive());
  EXPECT_EQ(rpc_.LastResult(), CViewerRPC::kNoReply);
  // The peer's thread records what it read in its own time (a loaded
  // machine can take longer than the short deadline).
  for (int i = 0; i < 200 && peer.Commands().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(peer.Commands(), std::vector<std::string>{"VWST"});
  // Then the next command goes out on a fresh connection and reads its own
  // answer, given time to come on a loaded machine.
  rpc_.SetReplyDeadline(std::chrono::seconds(5));
  rpc_.BeginRequest();
  peer.Answer("ALIV", {3});
  EXPECT_FALSE(rpc_.IsAlive());
  EXPECT_EQ(rpc_.LastResult(), 3);
}

TEST_F(ViewerRPCTest, HandshakeStopsAtARefusedVersion) {
  RecordingPeer peer(socket_);
  ASSERT_TRUE(peer.Start());
  peer.Answer("VERS", {2});
  EXPECT_FALSE(rpc_.Handshake());
  EXPECT_EQ(rpc_.LastResult(), 2);
  EXPECT_FALSE(rpc_.HandshakeDone());
  EXPECT_EQ(peer.Commands(), std::vector<std::string>{"VERS"});
}

TEST_F(ViewerRPCTest, BusyAnswersAreRetriedOnTheTickClockUpToTheLimit) {
  RecordingPeer peer(socket_);
  ASSERT_TRUE(peer.Start());
  platform::ManualTicks ticks;
  rpc_.SetTickWait([&] { ticks.Advance(1); });
  peer.Answer("UNIT", {8, 8, 0});
  EXPECT_FALSE(rpc_.SetUnits({}));  // no retries unless asked
  EXPECT_EQ(rpc_.LastResult(), 8);
  rpc_.SetBusyRetryTicks(30);
  EXPECT_TRUE(rpc_.SetUnits({}));
  EXPECT_EQ(peer.Commands().size(), 3u);
  peer.Answer("UNIT", {8});
  peer.Clear();
  EXPECT_FALSE(rpc_.SetUnits({}));
  EXPECT_EQ(rpc_.LastResult(), 8);
  EXPECT_EQ(peer.Commands().size(), 31u);
  // Busy to the end: the rest of the view is not sent (each command would
  // wait as long again), until the next view begins.
  EXPECT_TRUE(rpc_.ViewerBusy());
  EXPECT_FALSE(rpc_.Hide());
  EXPECT_EQ(rpc_.LastResult(), 8);
  EXPECT_EQ(peer.Commands().size(), 31u);
  rpc_.BeginRequest();
  EXPECT_TRUE(rpc_.Hide());
}

// A program that stands in for the Viewer: it only leaves a mark; the test's
// tick wait plays the Viewer coming up once the mark is there.
class ViewerLaunchTest : public ViewerRPCTest {
 protected:
  std::string WriteStub() {
    const std::string stub = folder_ + "/viewer";
    std::ofstream(stub) << "#!/bin/sh\ntouch '" << folder_ << "/started'\n";
    chmod(stub.c_str(), 0755);
    return stub;
  }
  bool Started() const { return access((folder_ + "/started").c_str(), F_OK) == 0; }
};

TEST_F(ViewerLaunchTest, AViewerThatDoesNotAnswerIsStartedPolledAndHandshaken) {
  const std::string stub = WriteStub();
  RecordingPeer peer(socket_);
  platform::ManualTicks ticks;
  int waits = 0;
  rpc_.SetTickWait([&] {
    ++waits;
    ticks.Advance(1);
    if (Started() && !peer.Running()) {
      ASSERT_TRUE(peer.Start());
    }
    usleep(2000);
  });
  rpc_.SetTarget({stub}, kWords);
  EXPECT_TRUE(rpc_.Connect());
  EXPECT_TRUE(rpc_.IsLaunched());
  EXPECT_TRUE(rpc_.HandshakeDone());
  EXPECT_GT(rpc_.ChildProcess(), 0);
  EXPECT_LT(waits, 300);
  EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"ALIV", "VERS", "SCRT"}));

  // The Viewer it started is asked to quit with the lowercase request.
  peer.Clear();
  EXPECT_TRUE(rpc_.QuitIfLaunched());
  EXPECT_FALSE(rpc_.IsLaunched());
  for (int i = 0; i < 200 && peer.Commands().empty(); ++i) usleep(5000);
  EXPECT_EQ(peer.Commands(), std::vector<std::string>{"quit"});
}

TEST_F(ViewerLaunchTest, PollingEndsAfterItsTicksAndTheHandshakeFails) {
  const std::string stub = WriteStub();
  platform::ManualTicks ticks;
  int waits = 0;
  rpc_.SetTickWait([&] {
    ++waits;
    ticks.Advance(1);
  });
  rpc_.SetTarget({stub}, kWords);
  EXPECT_FALSE(rpc_.Connect());
  EXPECT_EQ(waits, static_cast<int>(CViewerRPC::kLaunchTicks));
  EXPECT_EQ(rpc_.LastResult(), CViewerRPC::kNotSent);
  EXPECT_FALSE(rpc_.IsLaunched());  // the failed handshake quit what it started
}

TEST_F(ViewerLaunchTest, ARunningViewerIsNotStartedAgainNorQuit) {
  const std::string stub = WriteStub();
  RecordingPeer peer(socket_);
  ASSERT_TRUE(peer.Start());
  rpc_.SetTarget({stub}, kWords);
  EXPECT_TRUE(rpc_.Connect());
  EXPECT_FALSE(rpc_.IsLaunched());
  EXPECT_FALSE(Started());
  EXPECT_TRUE(rpc_.QuitIfLaunched());
  usleep(20000);
  EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"ALIV", "VERS", "SCRT"}));
}

TEST_F(ViewerLaunchTest, AViewerThatEndedIsReapedWhenTheNextIsStarted) {
  const std::string stub = WriteStub();
  RecordingPeer peer(socket_);
  platform::ManualTicks ticks;
  rpc_.SetTickWait([&] {
    ticks.Advance(1);
    if (Started() && !peer.Running()) {
      ASSERT_TRUE(peer.Start());
    }
    usleep(2000);
  });
  rpc_.SetTarget({stub}, kWords);
  ASSERT_TRUE(rpc_.Connect());
  const int first = rpc_.ChildProcess();
  ASSERT_GT(first, 0);

  // The Viewer quits on its own (the stub ends, unreaped: the test looks
  // without taking its status); opening a page again starts another.
  for (int i = 0; i < 2000; ++i) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == first)
      break;
    usleep(1000);
  }
  peer.Stop();
  unlink((folder_ + "/started").c_str());
  ASSERT_TRUE(rpc_.Connect());
  EXPECT_NE(rpc_.ChildProcess(), first);
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), -1);  // no zombie left to reap
  waitpid(rpc_.ChildProcess(), &status, 0);
}
