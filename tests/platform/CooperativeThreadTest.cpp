/*
 * Checks the hand-over of control between an owner and a CooperativeThread's task. Resume runs the
 * task until its next Yield, returning true, or until its end, returning false. The tests record
 * what each side does in captured locals and compare the order, then cover exceptions, early
 * destruction and nested use.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/thread/CooperativeThread.h"

using platform::CooperativeThread;

// Both sides write the same unguarded log; the baton alone orders them, so
// the interleaving is exact and ThreadSanitizer sees no race.
TEST(CooperativeThread, ControlPassesOnlyAtYield) {
  std::vector<std::string> log;
  // One entry per hand-over: false as the task takes control, true as the owner gets it back.
  std::vector<bool> switches;
  bool inTaskSeen = false;
  CooperativeThread thread(
      [&] {
        inTaskSeen = CooperativeThread::InTask();
        for (int chunk = 1; chunk <= 3; ++chunk) {
          log.push_back("task " + std::to_string(chunk) + "a");
          log.push_back("task " + std::to_string(chunk) + "b");
          CooperativeThread::Yield();
        }
      },
      [&](bool mainRunning) { switches.push_back(mainRunning); });
  EXPECT_TRUE(log.empty());  // created suspended
  EXPECT_FALSE(CooperativeThread::InTask());
  CooperativeThread::Yield();  // on the owner: nothing
  // The third Yield still returns true, so "main 3" is logged; the fourth Resume only leaves the
  // task's loop and ends it, so there is no "main 4".
  int passes = 0;
  while (thread.Resume()) log.push_back("main " + std::to_string(++passes));
  EXPECT_TRUE(thread.Finished());
  EXPECT_FALSE(thread.Resume());
  EXPECT_TRUE(inTaskSeen);
  EXPECT_EQ(log, (std::vector<std::string>{"task 1a", "task 1b", "main 1", "task 2a", "task 2b",
                                           "main 2", "task 3a", "task 3b", "main 3"}));
  // Four hand-overs each way: three yields and the end.
  EXPECT_EQ(switches, (std::vector<bool>{false, true, false, true, false, true, false, true}));
}

TEST(CooperativeThread, ExceptionReachesTheOwnerWhenTheTaskEnds) {
  CooperativeThread thread([] {
    CooperativeThread::Yield();
    throw std::runtime_error("scan failed");
  });
  EXPECT_TRUE(thread.Resume());
  // The throw lies behind the Yield, so it surfaces in this second call, not the first.
  EXPECT_THROW(thread.Resume(), std::runtime_error);
  EXPECT_TRUE(thread.Finished());
  EXPECT_FALSE(thread.Resume());  // reported once
}

TEST(CooperativeThread, DestroyingStopsAYieldingTaskAndSkipsAnUnstartedOne) {
  int chunks = 0;
  bool cleanedUp = false;
  {
    CooperativeThread thread([&] {
      struct Cleanup {
        bool& done;
        ~Cleanup() { done = true; }
      } cleanup{cleanedUp};
      // The suspended task leaves through this test when its thread is destroyed, which unwinds
      // its stack and runs cleanup.
      while (!CooperativeThread::StopRequested()) {
        ++chunks;
        CooperativeThread::Yield();
      }
    });
    EXPECT_TRUE(thread.Resume());
    EXPECT_TRUE(thread.Resume());
    EXPECT_FALSE(CooperativeThread::StopRequested());
  }
  // One chunk per Resume; the destructor adds none.
  EXPECT_EQ(chunks, 2);
  EXPECT_TRUE(cleanedUp);

  bool ran = false;
  {
    CooperativeThread never([&] { ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST(CooperativeThread, ResumeFromInsideATaskDoesNothing) {
  std::vector<int> order;
  CooperativeThread inner([&] { order.push_back(2); });
  CooperativeThread outer([&] {
    order.push_back(1);
    EXPECT_FALSE(inner.Resume());
    order.push_back(3);
  });
  EXPECT_FALSE(outer.Resume());
  EXPECT_FALSE(inner.Finished());
  // False here means that inner ran to its end, as the 2 after 1 and 3 shows; the false inside
  // outer meant that it was refused.
  EXPECT_FALSE(inner.Resume());
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
}
