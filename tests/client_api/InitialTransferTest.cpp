// The log-in's initial transfer from a generated server, through the facade
// with the program's threads: whatever the synchronisation thread's
// interval, the transfer is read as it arrives, and the client messages of
// its passes reach the main thread while it goes on, between the main
// thread's own events; afterwards the thread keeps its interval again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/mainqueue/MainQueue.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/client_api/FacadeFixture.h"
#include "tests/support/StandinProcess.h"

namespace {

class InitialTransfer : public Facade {
 protected:
  void TearDown() override {
    api.CleanUp();
    platform::ResetMainQueue();
    Facade::TearDown();
  }
};

TEST_F(InitialTransfer, ArrivesWhateverTheIntervalAndReachesTheMainThreadAsItGoes) {
  constexpr int kJobs = 400;
  StandinProcess server(std::vector<std::string>{
      "--generate", "jobs=" + std::to_string(kJobs) + ",devices=2,workflows=4,actions=2", "--port",
      "0", "--timeout", "60"});
  ASSERT_TRUE(server.Started());
  const std::string port = server.Port();
  ASSERT_FALSE(port.empty());
  api.setServerPort(port);
  platform::ResetMainQueue();
  platform::ClaimMainThread();
  // As a window does: each message is handed to the main thread, and the
  // pass waits until it has been handled there.
  int shown = 0;
  bool complete = false;
  const auto token = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [&](const platform::Notification& n) {
        const int32_t id = n.userInfo.at(kClientMessageIdKey);
        if (id == clientmsg::kJobAdded) platform::RunOnMain([&] { ++shown; }, true);
        if (id == clientmsg::kInitialTransferDone)
          platform::RunOnMain([&] { complete = true; }, true);
      });
  const std::chrono::milliseconds hour = std::chrono::hours(1);
  api.createSyncThread(hour);
  int32_t jobCount = 0;
  ASSERT_EQ(api.loginUser("operator", "secret", "127.0.0.1", jobCount), 0);
  EXPECT_EQ(jobCount, kJobs);
  // The main thread's loop: its own event, then what was handed to it.
  int ownEventsWhileArriving = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!complete && std::chrono::steady_clock::now() < end) {
    if (shown > 0) ++ownEventsWhileArriving;
    platform::DrainMainQueue();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  platform::NotificationCenter::Local().RemoveObserver(token);
  EXPECT_TRUE(complete);
  EXPECT_EQ(shown, kJobs);
  EXPECT_GT(ownEventsWhileArriving, 1);
  EXPECT_EQ(api.syncDelay(hour), hour);
  EXPECT_EQ(api.logout(), 0);
}

}  // namespace
