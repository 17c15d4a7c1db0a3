// A scripted session of the client's message layer against the stand-in
// server, run as its own process on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/Rpc.h"
#include "platform/clock/Ticks.h"
#include "tests/support/StandinProcess.h"

using namespace rpc;

namespace {

// The synchronisation thread's part: reading the network while the main
// thread waits (the log-in wait does not read it itself).
class PumpThread {
 public:
  // The thread starts inside the initialiser list, so everything it reads must already be built by
  // then. It pumps about once a millisecond until the destructor sets the flag.
  explicit PumpThread(CRpc& rpc)
      : thread_([this, &rpc] {
          while (!stop_) {
            rpc.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  // The flag must be set before the join, or the join would never return. Once this has run
  // nothing pumps the connection, and the CRpc must outlive this object because the thread holds a
  // reference to it.
  ~PumpThread() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before the thread on purpose: members are built in this order, and the new thread
  // reads the flag at once.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A client slot held for the length of a test, as a channel holds one.
class HeldSlot {
 public:
  // The object's own address is the key for both taking and releasing the slot, so it must not be
  // copied or moved while it holds one.
  explicit HeldSlot(CRpc& rpc) : rpc_(rpc), slot_(rpc.RegisterClientSlot(this)) {}
  ~HeldSlot() { rpc_.ReleaseClientSlot(this); }
  uint16_t Slot() const { return static_cast<uint16_t>(slot_); }

 private:
  CRpc& rpc_;
  int slot_;
};

// Takes the port as the text after "PORT "; std::stoi throws if that is not a number. Returns -1
// when the connection fails.
int ConnectToStandin(const std::string& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? fd : -1;
}

}  // namespace

TEST(StandinSession, LogInPushesFragmentsDelaysAndBadChecksums) {
  // The script runs in step with the calls below, which must send types 1, 2, 11, 13, 15 and 4 in
  // that order. Adding or moving a request means changing the script too.
  StandinProcess server(
      "expect 1\n"
      "reply frag=1                # the log-in reply, one byte at a time\n"
      "push 50 len=40 frag=7\n"
      "push 99 len=36              # a type the client does not know\n"
      "expect 2\n"
      "reply stale len=32 glue     # a stale reply glued to the right one\n"
      "reply\n"
      "expect 11\n"
      "reply badsum\n"
      "reply status=-24003\n"
      "expect 13\n"
      "reply delay=300             # late: the client's clock has run past 8 seconds\n"
      "expect 15\n"
      "expect 4\n"
      "reply\n"
      "close\n");
  ASSERT_TRUE(server.Started());
  const std::string portLine = server.Line();
  ASSERT_EQ(portLine.rfind("PORT ", 0), 0u) << portLine;
  const std::string port = portLine.substr(5);

  CRpc rpc;
  ASSERT_EQ(rpc.JoinServer("127.0.0.1", port.c_str()), 0);
  {
    // The pump is declared before the slot, so at the end of the block the slot is released first
    // and the thread is joined next, both before Disconnect.
    PumpThread pump(rpc);
    HeldSlot held(rpc);
    const uint16_t slot = held.Slot();
    ASSERT_NE(slot, 0);

    std::vector<uint8_t> login(552);
    uint32_t seq = rpc.NextSequenceNumber();
    ASSERT_EQ(rpc.SendLogin(slot, seq, "operator", "secret"), 0);
    ASSERT_EQ(rpc.WaitLogin(slot, seq, login.data()), 0);
    EXPECT_EQ(Get32(login.data() + kStatusOffset), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(login.data() + 295), "DIR Everore stand-in");

    uint8_t reply[32];
    seq = rpc.NextSequenceNumber();
    ASSERT_EQ(rpc.SendLogout(slot, seq), 0);
    ASSERT_EQ(rpc.WaitLogout(slot, seq, reply), 0);
    // The script sends a stale reply ahead of this one; the matching sequence number shows that
    // the wait passed over it.
    EXPECT_EQ(Get32(reply + kSequenceOffset), seq);

    // Both pushes arrived in queue 0 before the log-out reply.
    uint32_t length = 0;
    int type = 0;
    ASSERT_TRUE(rpc.PeekNext(0, length, type));
    EXPECT_EQ(type, 50);
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(rpc.Dequeue(0, 50, nullptr, 0), 0);
    ASSERT_TRUE(rpc.PeekNext(0, length, type));
    EXPECT_EQ(type, 99);
    EXPECT_EQ(rpc.Dequeue(0, 0, nullptr, 0), 0);

    seq = rpc.NextSequenceNumber();
    ASSERT_EQ(rpc.SendJobCommand(slot, seq, 5001, uint8_t{1}), 0);
    ASSERT_EQ(rpc.WaitJobCommand(slot, seq, reply), 0);  // the damaged copy was dropped
    EXPECT_EQ(static_cast<int32_t>(Get32(reply + kStatusOffset)), -24003);

    seq = rpc.NextSequenceNumber();
    // Kept because seq is reused by the requests that follow, while the late reply is checked only
    // at the end.
    const uint32_t lateSeq = seq;
    ASSERT_EQ(rpc.SendSetJobText(slot, seq, 5001, 1, "rush"), 0);
    {
      // Each reading of the clock moves it on by 3, from 600000 to 600003 and so on, so 8000 ticks
      // pass in about 2667 readings and the wait gives up without eight real seconds going by.
      std::atomic<uint64_t> now{600000};
      platform::SetTickSource([&] { return now.fetch_add(3); });
      EXPECT_EQ(rpc.WaitSetJobText(slot, seq, reply), qoerr::kReplyTimeout);
      // The source refers to the local counter, so it has to be removed before this block ends.
      platform::SetTickSource({});
    }

    ASSERT_EQ(rpc.SendKeepAlive(slot, rpc.NextSequenceNumber()), 0);
    seq = rpc.NextSequenceNumber();
    ASSERT_EQ(rpc.SendCreateWorkflow(slot, seq, "Plates"), 0);
    ASSERT_EQ(rpc.WaitCreateWorkflow(slot, seq, reply), 0);

    // The late reply is still queued, waiting to be dropped as stale.
    for (int i = 0; i < 2000 && !rpc.QueueHasMessage(slot); ++i) {
      // Gives the pump thread two seconds or more to queue the reply that the script holds back
      // for 300 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(rpc.PeekNext(slot, length, type));
    EXPECT_EQ(type, 13);
    uint8_t late[32];
    // The buffer's first word carries its size, 32 bytes, into the call.
    Put32(late, 32);
    EXPECT_EQ(rpc.Dequeue(slot, 13, late, 0), 0);
    EXPECT_EQ(Get32(late + kSequenceOffset), lateSeq);
  }
  std::string line;
  // Skips other output until the DONE line, for ten lines at most; if none comes, the comparison
  // fails on the last line read.
  for (int i = 0; i < 10 && line.rfind("DONE", 0) != 0; ++i) line = server.Line();
  EXPECT_EQ(line, "DONE 0");
  EXPECT_EQ(server.Wait(), 0);
  rpc.Disconnect();
}

// No pump thread runs here, so these waits have to read the network themselves. No log-in is sent
// first either.
TEST(StandinSession, ServesEveryRequestWithoutAScript) {
  StandinProcess server("serve\n");
  ASSERT_TRUE(server.Started());
  const std::string portLine = server.Line();
  ASSERT_EQ(portLine.rfind("PORT ", 0), 0u) << portLine;
  CRpc rpc;
  ASSERT_EQ(rpc.JoinServer("127.0.0.1", portLine.substr(5).c_str()), 0);
  HeldSlot held(rpc);
  const uint16_t slot = held.Slot();
  ASSERT_NE(slot, 0);
  std::vector<uint8_t> buffer(1340);
  uint32_t seq = rpc.NextSequenceNumber();
  ASSERT_EQ(rpc.SendReadAction(slot, seq, 0), 0);
  ASSERT_EQ(rpc.WaitReadAction(slot, seq, buffer.data()), 0);
  EXPECT_EQ(Get32(buffer.data() + 28), 1u);  // the catalogue has ended
  seq = rpc.NextSequenceNumber();
  ASSERT_EQ(rpc.SendServerQuery(slot, seq, 1, 0, 0, 0, 0, "/", 0, nullptr, 0), 0);
  ASSERT_EQ(rpc.WaitServerQuery(slot, seq, buffer.data()), 0);
  EXPECT_EQ(Get32(buffer.data()), 1340u);
  // The client must close before the wait: without a script, it is the closed connection that ends
  // the server.
  rpc.Disconnect();
  EXPECT_EQ(server.Wait(), 0);
}

// The stand-in tells a client that closes inside a length word (an error)
// from one that closes between messages (a clean end).
TEST(StandinSession, AClientClosingInsideALengthWordIsAnError) {
  // With no bytes sent the server ends with 0; with three of the length word's four bytes it ends
  // with 2, both in its DONE line and as its exit status.
  for (size_t bytes : {size_t{0}, size_t{3}}) {
    StandinProcess server("serve\n");
    ASSERT_TRUE(server.Started());
    const std::string portLine = server.Line();
    ASSERT_EQ(portLine.rfind("PORT ", 0), 0u) << portLine;
    const int fd = ConnectToStandin(portLine.substr(5));
    ASSERT_GE(fd, 0);
    const uint8_t word[3] = {64, 0, 0};
    if (bytes) ::send(fd, word, bytes, MSG_NOSIGNAL);
    ::close(fd);
    std::string line;
    for (int i = 0; i < 10 && line.rfind("DONE", 0) != 0; ++i) line = server.Line();
    EXPECT_EQ(line, bytes ? "DONE 2" : "DONE 0") << bytes;
    EXPECT_EQ(server.Wait(), bytes ? 2 : 0) << bytes;
  }
}
