// The main-thread queue: inline on the main thread, a blocked caller released
// once its task ran, tasks in order, and shutdown releasing the blocked
// callers without running their tasks. Built into the ThreadSanitizer run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/mainqueue/MainQueue.h"

namespace {

class MainQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClaimMainThread();
    platform::ResetMainQueue();
    platform::SetMainQueueWaker({});
  }
  void TearDown() override {
    platform::DrainMainQueue();
    platform::ResetMainQueue();
    platform::SetMainQueueWaker({});
  }

  // Drains (or only waits, when `drain` is false) until `done` holds, with a
  // deadline (a failure, not a hang).
  template <class Done>
  bool DrainUntil(Done done, bool drain = true) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (drain) platform::DrainMainQueue();
      std::this_thread::yield();
    }
    return true;
  }
};

TEST_F(MainQueueTest, RunsInlineOnTheMainThread) {
  int ran = 0;
  EXPECT_TRUE(platform::IsMainThread());
  EXPECT_EQ(platform::RunOnMain([&] { ++ran; }, true), platform::MainRun::kRan);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(platform::PendingMainTasks(), 0u);
}

TEST_F(MainQueueTest, WaitingCallerReturnsOnlyAfterTheMainThreadRanItsTask) {
  // Plain int: ThreadSanitizer checks that the hand-over orders the write
  // on the main thread before the worker's read.
  int value = 0;
  std::atomic<bool> returned{false};
  std::atomic<int> wakes{0};
  platform::SetMainQueueWaker([&] { ++wakes; });
  platform::MainRun result = platform::MainRun::kNotRun;
  std::thread worker([&] {
    EXPECT_FALSE(platform::IsMainThread());
    result = platform::RunOnMain([&] { value = 42; }, true);
    EXPECT_EQ(value, 42);
    returned = true;
  });
  // Nothing is drained until the task is queued: the caller must still be
  // blocked then, however long it waits.
  ASSERT_TRUE(DrainUntil([&] { return platform::PendingMainTasks() > 0 || returned; }, false));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  ASSERT_TRUE(DrainUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(result, platform::MainRun::kRan);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(wakes.load(), 1);
}

TEST_F(MainQueueTest, QueuedTasksRunInOrderAndAThrowingTaskIsDropped) {
  std::vector<int> order;
  std::thread worker([&] {
    EXPECT_EQ(platform::RunOnMain([&] { order.push_back(1); }, false), platform::MainRun::kQueued);
    platform::RunOnMain([] { throw std::runtime_error("task fails"); }, false);
    EXPECT_EQ(platform::RunOnMain([&] { order.push_back(3); }, true), platform::MainRun::kRan);
  });
  ASSERT_TRUE(DrainUntil([&] { return order.size() == 2; }));
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST_F(MainQueueTest, ShutdownReleasesBlockedCallersWithoutRunningTheirTasks) {
  std::atomic<int> ran{0};
  std::vector<platform::MainRun> results(3, platform::MainRun::kRan);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < results.size(); ++i)
    workers.emplace_back([&, i] { results[i] = platform::RunOnMain([&] { ++ran; }, true); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (platform::PendingMainTasks() < results.size() && std::chrono::steady_clock::now() < end)
    std::this_thread::yield();
  ASSERT_EQ(platform::PendingMainTasks(), results.size());
  platform::BeginShutdown();
  for (std::thread& t : workers) t.join();
  for (platform::MainRun r : results) EXPECT_EQ(r, platform::MainRun::kNotRun);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(platform::PendingMainTasks(), 0u);

  // After shutdown another thread's task is refused at once; the main
  // thread's still run inline.
  platform::MainRun late = platform::MainRun::kRan;
  std::thread([&] { late = platform::RunOnMain([&] { ++ran; }, true); }).join();
  EXPECT_EQ(late, platform::MainRun::kNotRun);
  EXPECT_EQ(platform::RunOnMain([&] { ++ran; }, true), platform::MainRun::kRan);
  EXPECT_EQ(ran.load(), 1);
}

// The program leaving from inside a task (exit() under an open alert, when
// the display is lost): the caller waiting for that very task is released,
// for the main thread never comes back to it.
TEST_F(MainQueueTest, AbandoningTheMainThreadReleasesTheCallerOfARunningTask) {
  std::atomic<bool> returned{false};
  bool releasedWhileRunning = false;
  platform::MainRun result = platform::MainRun::kRan;
  std::thread worker([&] {
    result = platform::RunOnMain(
        [&] {
          // The task stands for the alert's loop that the program leaves from.
          platform::AbandonMainThread();
          releasedWhileRunning = DrainUntil([&] { return returned.load(); }, false);
        },
        true);
    returned = true;
  });
  ASSERT_TRUE(DrainUntil([&] { return platform::PendingMainTasks() == 1; }, false));
  EXPECT_EQ(platform::DrainMainQueue(), 1u);
  worker.join();
  EXPECT_TRUE(releasedWhileRunning);
  EXPECT_EQ(result, platform::MainRun::kNotRun);
  EXPECT_TRUE(platform::ShutdownBegun());
}

}  // namespace
