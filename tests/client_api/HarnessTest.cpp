// The Client's test harness against the stand-in server: started on port 0
// with a JSON fixture, its request log read from its output lines.

#include <gtest/gtest.h>

#include <chrono>

#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"
#include "tests/support/StandinProcess.h"

namespace {

class ClientHarness : public StandinFixtureTest {
 protected:
  const char* FixtureJson() const override {
    return R"({
      "server": {"name": "Press hall"},
      "users": [{"name": "operator", "password": "secret", "rights": 33}]
    })";
  }
};

TEST_F(ClientHarness, LogsInAtTheStandinsPortAndReadsItsRequestLog) {
  CUser user;
  CSyncLoop loop(user, std::chrono::milliseconds(1));
  ASSERT_EQ(user.Login("operator", "secret", "127.0.0.1", port_), 0);
  EXPECT_EQ(server_->LineStartingWith("LOGIN"), "LOGIN 1 operator 0");
  EXPECT_EQ(user.ServerName(), "Press hall");
}

}  // namespace
