// Abusive peers against the stand-in server serving several clients: silent
// connections, connections that stop half-way, floods of large requests and
// keep-alives, a peer that never reads. A well-behaved client must still be
// served and the server's memory must stay bounded. Every wait is bounded;
// the time-outs are shortened by options, never waited out by sleeping.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StandinProcess.h"
#include "tests/support/StandinSocket.h"
#include "tools/everore-standin/Codec.h"

namespace {

using Clock = std::chrono::steady_clock;

using Socket = StandinSocket;

std::vector<uint8_t> PeerRequest(uint16_t type, size_t length, uint32_t sequence = 1) {
  std::vector<uint8_t> m = standin::MakeMessage(type, 1, sequence, 0, length);
  standin::StampChecksum(m.data());
  return m;
}

std::vector<uint8_t> LogInRequest() {
  return StandinLogInRequest("operator", "secret");
}

// A client that logs in and reads its messages up to "initial transfer
// complete" within 20 seconds.
bool LogInIsServed(const std::string& port) {
  Socket s(port);
  if (s.Fd() < 0 || !s.Send(LogInRequest())) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (std::vector<uint8_t> m; s.NextMessage(m, deadline);) {
    const standin::Header h = standin::ReadHeader(m.data());
    if (h.type == 1 && h.status != 0) return false;
    if (h.type == 50 && h.clientSlot == 0 && m.size() >= 32 && m[28] == 2) return true;
  }
  return false;
}

// The peak resident size of a process, in MiB.
long PeakMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  }
  return -1;
}

// A stand-in with the default fixture and these options. Its time-out only
// keeps a hung test from leaving the process behind: pushing tens of MiB
// through it takes over a minute on a loaded machine, and a stand-in gone
// at its time-out makes the test's next write to it end the test program.
std::unique_ptr<StandinProcess> Serve(std::vector<std::string> options) {
  options.insert(options.end(), {"--timeout", "300"});
  auto server = std::make_unique<StandinProcess>(options);
  return server;
}

}  // namespace

// Connections that send nothing, stop inside a message, or fall silent after
// their log-in are closed when their time-out passes.
TEST(StandinPeers, IdleConnectionsAreClosed) {
  auto server = Serve({"--login-ms", "150", "--idle-ms", "300"});
  ASSERT_TRUE(server->Started());
  const std::string port = server->Port();
  ASSERT_FALSE(port.empty());
  const std::vector<uint8_t> logIn = LogInRequest();
  const std::vector<uint8_t> half(logIn.begin(), logIn.begin() + 40);
  const struct {
    const char* name;
    std::vector<uint8_t> sent;
  } cases[] = {
      {"silent", {}},
      {"half a log-in", half},
      {"a length word cut short", {96, 0}},
      {"logged in, then silent", logIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Socket s(port);
    ASSERT_GE(s.Fd(), 0);
    ASSERT_TRUE(s.Send(c.sent));
    EXPECT_TRUE(s.ClosedByServer());
    EXPECT_EQ(server->LineStartingWith("IDLE "), "IDLE 1");
    EXPECT_EQ(server->LineStartingWith("CLOSED "), "CLOSED 1");
  }
}

// Fifteen connections that never log in hold every client number; a client
// that logs in is still served, in the place of the oldest of them.
TEST(StandinPeers, SilentConnectionsMakeRoomForALogIn) {
  auto server = Serve({});
  ASSERT_TRUE(server->Started());
  const std::string port = server->Port();
  ASSERT_FALSE(port.empty());
  std::vector<std::unique_ptr<Socket>> silent;
  for (int i = 0; i < 15; ++i) silent.push_back(std::make_unique<Socket>(port));
  ASSERT_EQ(server->LineStartingWith("CONNECT 15"), "CONNECT 15");
  EXPECT_TRUE(LogInIsServed(port));
  EXPECT_EQ(server->LineStartingWith("EVICTED "), "EVICTED 1");
  EXPECT_TRUE(silent[0]->ClosedByServer());
  EXPECT_EQ(server->LineStartingWith("LOGIN "), "LOGIN 1 operator 0");
}

// One peer floods requests of the longest size taken, another floods
// keep-alives and a third sends one request longer than that: a client
// logging in meanwhile is served, the server's memory stays bounded and
// the keep-alives fill no more than a line a second.
TEST(StandinPeers, FloodsLeaveALogInServedAndMemoryBounded) {
  // The sanitiser's quarantine of freed blocks would count as the server's.
  const char* previous = std::getenv("ASAN_OPTIONS");
  const std::string asan = std::string(previous ? previous : "") + ":quarantine_size_mb=1";
  ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  auto server = Serve({});
  if (previous)
    ::setenv("ASAN_OPTIONS", previous, 1);
  else
    ::unsetenv("ASAN_OPTIONS");
  ASSERT_TRUE(server->Started());
  const std::string port = server->Port();
  ASSERT_FALSE(port.empty());
  const auto start = Clock::now();

  std::atomic<bool> stop{false};
  std::atomic<long> frames{0}, keepAlives{0};
  std::thread large([&] {
    Socket s(port);
    const std::vector<uint8_t> frame = PeerRequest(99, 1u << 20);
    while (!stop && s.Send(frame)) ++frames;
  });
  std::thread alive([&] {
    Socket s(port);
    std::vector<uint8_t> batch;
    for (int i = 0; i < 1000; ++i) {
      const std::vector<uint8_t> k =
          PeerRequest(15, standin::kHeaderBytes, static_cast<uint32_t>(i + 1));
      batch.insert(batch.end(), k.begin(), k.end());
    }
    while (!stop && s.Send(batch)) keepAlives += 1000;
  });
  Socket tooLong(port);
  const std::vector<uint8_t> header = PeerRequest(99, (1u << 20) + 1);
  ASSERT_TRUE(tooLong.Send({header.begin(), header.begin() + standin::kHeaderBytes}));
  EXPECT_TRUE(tooLong.ClosedByServer());

  const auto floodDeadline = Clock::now() + std::chrono::seconds(20);
  while ((frames < 64 || keepAlives < 100000) && Clock::now() < floodDeadline)
    std::this_thread::yield();
  EXPECT_GE(frames, 64);
  EXPECT_GE(keepAlives, 100000);
  EXPECT_TRUE(LogInIsServed(port));
  stop = true;
  large.join();
  alive.join();
  const long peak = PeakMiB(server->Pid());

  // The keep-alives still queued are logged as the server reaches them.
  std::vector<std::string> lines;
  for (std::string line; !(line = server->Line(1000)).empty();) lines.push_back(line);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
  long keepAliveLines = 0;
  bool tooLongRefused = false;
  for (const std::string& line : lines) {
    keepAliveLines += line.rfind("KEEPALIVE ", 0) == 0;
    tooLongRefused |= line.find(" length 1048577") != std::string::npos;
  }
  EXPECT_TRUE(tooLongRefused);
  EXPECT_GE(keepAliveLines, 1);
  EXPECT_LE(keepAliveLines, seconds.count() + 2);
  // Per peer: a request of 1 MiB and a read of 64 KiB; the rest is the
  // program itself.
  EXPECT_LE(peak, 64) << "MiB at the peak, after " << frames << " frames of 1 MiB";
}

// A logged-in peer that reads nothing while the server pushes to it is
// dropped once it leaves 32 MiB unread; the server's log, unread by us all
// along, loses lines (counted) instead of holding the server up.
TEST(StandinPeers, APeerThatNeverReadsIsDropped) {
  auto server = Serve({});
  ASSERT_TRUE(server->Started());
  const std::string port = server->Port();
  ASSERT_FALSE(port.empty());
  Socket deaf(port);
  ASSERT_TRUE(deaf.Send(LogInRequest()));
  ASSERT_EQ(server->LineStartingWith("LOGIN "), "LOGIN 1 operator 0");
  // 304-byte log entries pushed to every client: 58 MiB of them.
  const std::string lines = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "log 0 " + std::string(200, 'x') + "\n";
    return text;
  }();
  std::thread control([&] {
    for (int i = 0; i < 200; ++i) server->Control(lines.substr(0, lines.size() - 1));
  });
  control.join();
  EXPECT_TRUE(deaf.ClosedByServer());
  EXPECT_TRUE(LogInIsServed(port));
  EXPECT_NE(server->LineStartingWith("LOST ", 20000), "");
}
