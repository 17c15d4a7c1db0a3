// The logged-in user against the stand-in server on 127.0.0.1, with a
// synchronisation loop reading the network for the log-in wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"
#include "platform/clock/Ticks.h"
#include "platform/net/Protocol.h"
#include "tests/Common/LoopbackPeer.h"
#include "tests/support/StandinProcess.h"

using namespace rpc;

namespace {

// Every pushed message the passes take, in order: its type and first word.
class PushRecorder {
 public:
  explicit PushRecorder(CSession& session = *CSession::Process()) : session_(session) {
    for (int type = 33; type <= 64; ++type) {
      session_.SetPushHandler(type, [this, type](CSync& c) {
        uint8_t buffer[kHandOverBufferSize];
        Put32(buffer, 0);
        const int err = c.Rpc().Dequeue(0, type, buffer, 0);
        if (err) return err;
        uint8_t* m = HandedOverMessage(buffer);
        std::lock_guard lock(mutex_);
        seen_.push_back({type, static_cast<int32_t>(Get32(m + 28)), Get16(m + kPeerOffset)});
        FreeMessage(m);
        return 0;
      });
    }
  }
  ~PushRecorder() { session_.ClearPushHandlers(); }

  struct Push {
    int type;
    int32_t word;
    int peer = 0;
    bool operator==(const Push&) const = default;
  };
  std::vector<Push> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Waits (bounded) for a push of `type` whose first word is `word`.
  bool WaitFor(int type, int32_t word) {
    for (int i = 0; i < 5000; ++i) {
      for (const Push& p : Seen()) {
        if (p.type == type && p.word == word) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  CSession& session_;
  std::mutex mutex_;
  std::vector<Push> seen_;
};

class UserSession : public StandinFixtureTest {
 protected:
  const char* FixtureJson() const override {
    return R"({
      "server": {"name": "Press hall", "texts": {"version": "8.1"}},
      "users": [{"name": "operator", "password": "secret", "rights": 33,
                 "productType": 2, "options": 1, "webPort": 8080}],
      "fieldLabels": ["Customer", "", "Order", ""],
      "lists": [["a"], [], [], ["Help", "web/help.html"], [], [], []],
      "logs": [{"log": 3, "text": "Server started"}]
    })";
  }
};

TEST_F(UserSession, LogInRightsPushesAndLogOut) {
  PushRecorder pushes;
  CUser user;
  CSyncLoop loop(user, std::chrono::milliseconds(1));

  EXPECT_EQ(user.Login("operator", "wrong", "127.0.0.1", port_), qoerr::kBadUserName);
  EXPECT_FALSE(user.IsLoggedIn());
  EXPECT_EQ(server_->LineStartingWith("LOGIN"), "LOGIN 1 operator -22002");

  ASSERT_EQ(user.Login("operator", "secret", "127.0.0.1", port_), 0);
  EXPECT_TRUE(user.IsLoggedIn());
  EXPECT_EQ(user.ServerName(), "Press hall");
  EXPECT_EQ(user.WebPort(), 8080);
  EXPECT_EQ(CUser::ProductTypeForViewer(user.ProductType()), 4);
  EXPECT_TRUE(user.CanDeleteJobs());
  EXPECT_TRUE(user.CanModifyAndDeleteWorkflows());
  EXPECT_FALSE(user.CanReleaseJobs());
  EXPECT_FALSE(user.CanEditJobs());
  EXPECT_TRUE(user.CanUseSwatchSheet());

  // What follows the log-in, in the stand-in's order, up to status 2.
  ASSERT_TRUE(pushes.WaitFor(50, 2));
  using P = PushRecorder::Push;
  EXPECT_EQ(pushes.Seen(), (std::vector<P>{{47, 0x74737543},  // "Cust"
                                           {52, 0},
                                           {58, 1},
                                           {58, 2},
                                           {58, 3},
                                           {58, 4},
                                           {58, 5},
                                           {58, 6},
                                           {58, 7},
                                           {56, 3},
                                           {64, 0},
                                           {50, 2}}));

  // Requests of the logged-in user, and the server acting on its own.
  std::string answer;
  EXPECT_EQ(user.QueryServerText("version", answer), 0);
  EXPECT_EQ(answer, "8.1");
  EXPECT_EQ(user.ReleaseJob(1001), -24003);  // no such job in the fixture
  server_->Control("status 4");
  EXPECT_TRUE(pushes.WaitFor(50, 4));
  server_->Control("list 4 Help web/help.html");
  EXPECT_TRUE(pushes.WaitFor(58, 4));
  server_->Control("push 60 peer=2 0 0 21 1");  // another client locked set 21
  ASSERT_TRUE(pushes.WaitFor(60, 0));
  EXPECT_EQ(pushes.Seen().back(), (PushRecorder::Push{60, 0, 2}));
  int32_t value = -1;
  EXPECT_EQ(user.ChangePassword("secret", "better", value), 0);
  EXPECT_EQ(value, 0);

  EXPECT_EQ(user.Logout(), 0);
  EXPECT_EQ(user.ServerName(), "");
  EXPECT_FALSE(user.IsLoggedIn());
  EXPECT_FALSE(user.IsConnected());
  EXPECT_EQ(user.UserName(), "operator");
  EXPECT_EQ(user.Login("operator", "better", "127.0.0.1", port_), 0);
  EXPECT_EQ(user.Logout(), 0);
}

TEST_F(UserSession, VersionMismatchAndNoUserName) {
  CSync channel;
  CSyncLoop loop(channel, std::chrono::milliseconds(1));
  LoginResult result;
  EXPECT_EQ(channel.Login({.user = "operator",
                           .password = "secret",
                           .host = "127.0.0.1",
                           .port = port_,
                           .clientVersion = 2400},
                          result),
            qoerr::kVersionMismatch);
  EXPECT_EQ(result.serverName, "");
  channel.Disconnect();

  CUser nobody;
  EXPECT_EQ(nobody.LoginStored(), qoerr::kNoUserName);
  EXPECT_EQ(nobody.Logout(), qoerr::kNoUserName);
}

// Two clients in one process, each with its own session and loop: each logs
// in on slot 1, receives the whole transfer in its own queue 0, and sees the
// other's log-out only as the server reports it.
TEST_F(UserSession, TwoClientsInOneProcessEachHaveTheirOwnSession) {
  auto firstSession = std::make_shared<CSession>();
  auto secondSession = std::make_shared<CSession>();
  PushRecorder firstPushes(*firstSession), secondPushes(*secondSession);
  CUser first(firstSession), second(secondSession);
  EXPECT_EQ(first.ClientSlot(), 1);
  EXPECT_EQ(second.ClientSlot(), 1);
  CSyncLoop firstLoop(first, std::chrono::milliseconds(1));
  CSyncLoop secondLoop(second, std::chrono::milliseconds(1));
  ASSERT_EQ(first.Login("operator", "secret", "127.0.0.1", port_), 0);
  ASSERT_EQ(second.Login("operator", "secret", "127.0.0.1", port_), 0);
  ASSERT_TRUE(firstPushes.WaitFor(50, 2));
  ASSERT_TRUE(secondPushes.WaitFor(50, 2));
  // The same transfer, once to each.
  EXPECT_EQ(firstPushes.Seen(), secondPushes.Seen());
  EXPECT_EQ(firstPushes.Seen().size(), 12u);

  server_->Control("status 4");
  EXPECT_TRUE(firstPushes.WaitFor(50, 4));
  EXPECT_TRUE(secondPushes.WaitFor(50, 4));
  EXPECT_EQ(first.Logout(), 0);
  EXPECT_FALSE(first.IsConnected());
  EXPECT_TRUE(second.IsConnected());
  std::string answer;
  EXPECT_EQ(second.QueryServerText("version", answer), 0);
  EXPECT_EQ(answer, "8.1");
  EXPECT_EQ(second.Logout(), 0);
}

// A log-in given fewer texts keeps the stored ones it is not given: the
// server's host and port stay those stored before, and each log-in below
// joins the stand-in through them.
TEST_F(UserSession, ALogInKeepsTheStoredHostAndPortItIsNotGiven) {
  CUser user("", "", "127.0.0.1", port_);
  CSyncLoop loop(user, std::chrono::milliseconds(1));
  EXPECT_EQ(user.Login("operator", "wrong"), qoerr::kBadUserName);
  EXPECT_EQ(user.Host(), "127.0.0.1");
  EXPECT_EQ(user.Port(), port_);
  EXPECT_EQ(user.Logout(), 0);
  EXPECT_FALSE(user.IsConnected());
  ASSERT_EQ(user.Login("operator", "secret", "127.0.0.1"), 0);
  EXPECT_EQ(user.Port(), port_);
  EXPECT_EQ(user.Password(), "secret");
  EXPECT_EQ(user.Logout(), 0);
}

TEST(StandinServer, GeneratedFixtureDiscoveryAndTooManyClients) {
  StandinProcess server(std::vector<std::string>{"--generate", "jobs=3,devices=2,workflows=2",
                                                 "--max-clients", "1", "--timeout", "60"});
  ASSERT_TRUE(server.Started());
  const std::string port = server.Port();
  ASSERT_FALSE(port.empty());

  // The discovery query of the network layer finds it.
  {
    platform::net::SetDiscoveryAddress("127.0.0.1");
    CTransport t;
    t.SetPortText(port.c_str());
    const QoHostResult* hosts = nullptr;
    int found = -1;
    for (int pass = 0; pass < 200 && found < 0; ++pass) {
      t.EnumerateServers(&hosts, 0);
      for (int i = 0; hosts && i < kQoMaxHosts; ++i) {
        if (hosts[i].hostIndex >= 0) found = i;
      }
    }
    ASSERT_GE(found, 0);
    EXPECT_STREQ(hosts[found].name, "DIR Everore stand-in");
    EXPECT_STREQ(hosts[found].address, "127.0.0.1");
  }

  // The generated workflows (by id) and jobs (by state) come before the end
  // of the transfer.
  PushRecorder pushes;
  CUser user;
  CSyncLoop loop(user, std::chrono::milliseconds(1));
  ASSERT_EQ(user.Login("operator", "secret", "127.0.0.1", port), 0);
  EXPECT_EQ(user.JobCount(), 3);
  ASSERT_TRUE(pushes.WaitFor(50, 2));
  std::vector<PushRecorder::Push> records;
  for (const PushRecorder::Push& p : pushes.Seen()) {
    if (p.type == 34 || p.type == 38) records.push_back(p);
  }
  using P = PushRecorder::Push;
  EXPECT_EQ(records, (std::vector<P>{{38, 1}, {38, 2}, {34, 1}, {34, 2}, {34, 3}}));

  // A second client is one too many.
  StandinProcess probe(std::vector<std::string>{"--probe", port, "--timeout", "20"});
  EXPECT_EQ(probe.Line(), "PROBE login -22001");
  EXPECT_EQ(probe.Wait(), 1);
  EXPECT_EQ(user.Logout(), 0);
}

TEST(UserSilentServer, TheLogInWaitEndsAfterEightSeconds) {
  LoopbackPeer peer;  // accepts and never answers
  uint64_t now = 60 * 1000;
  std::mutex clockMutex;
  // Every reading of the clock is a quarter of a second later.
  platform::SetTickSource([&] {
    std::lock_guard lock(clockMutex);
    return now += 15;
  });
  {
    CUser user;
    CSyncLoop loop(user, std::chrono::milliseconds(1));
    EXPECT_EQ(user.Login("operator", "secret", "127.0.0.1", peer.Port()), qoerr::kReplyTimeout);
    EXPECT_FALSE(user.IsLoggedIn());
    EXPECT_TRUE(user.IsConnected());  // a failed log-in stays joined
    EXPECT_EQ(user.Logout(), 0);
    EXPECT_FALSE(user.IsConnected());
  }
  platform::SetTickSource({});
}

TEST(UserPassword, ScramblingIsReversibleThroughTheSavedForm) {
  EXPECT_EQ(CSecurity::TransformPassword("", true), "");
  const std::string one = CSecurity::TransformPassword("x", true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(CSecurity::TransformPassword(one, false), "x");
  const std::string longer(130, 'p');
  EXPECT_EQ(CUser::GetSavedPassword(CUser::SetSavedPassword(longer)), longer.substr(0, 121));

  // Every byte at every key position: bytes that scramble to 0 (the key byte
  // XOR 0xDF, the lead bytes of many UTF-8 characters) come back whole.
  for (int position = 0; position < 121; ++position) {
    for (int byte = 1; byte < 256; ++byte) {
      std::string password(static_cast<size_t>(position), 'a');
      password += static_cast<char>(byte);
      password += "z";
      const std::string saved = CUser::SetSavedPassword(password);
      ASSERT_EQ(saved.find_first_not_of("0123456789abcdef"), std::string::npos);
      ASSERT_EQ(CUser::GetSavedPassword(saved), password.substr(0, 121))
          << "byte " << byte << " at " << position;
    }
  }
  const std::string hangul = "\xED\x95\x9C\xEA\xB8\x80";  // two Hangul syllables
  EXPECT_EQ(CUser::GetSavedPassword(CUser::SetSavedPassword(hangul)), hangul);
  EXPECT_EQ(CUser::GetSavedPassword("zz"), "");
  EXPECT_EQ(CUser::GetSavedPassword("abc"), "");
}

}  // namespace
