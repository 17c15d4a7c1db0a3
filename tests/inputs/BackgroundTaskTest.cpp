// The background task runs in slices between the main thread's steps, and
// the progress it shares is read between them.

#include <gtest/gtest.h>

#include <vector>

#include "inputs/BackgroundTask.h"
#include "platform/core/CoreHelper.h"

namespace {

// A scan-like task: three files, a yield after each.
CBackgroundTaskRunner::Task CountingTask(SBackgroundProgress& shared) {
  return [&shared] {
    shared.state = 2;
    shared.total = 3;
    for (int i = 1; i <= 3; ++i) {
      shared.progress = i;
      CMacCoreHelper::Yield();
    }
    shared.state = 5;
  };
}

TEST(BackgroundTask, CooperativeRunnerStepsFromYieldToYield) {
  SBackgroundProgress shared;
  CCooperativeTaskRunner runner;
  ASSERT_TRUE(runner.Start(CountingTask(shared)));
  EXPECT_FALSE(runner.Start([] {}));  // one task at a time
  EXPECT_EQ(shared.progress, 0);      // nothing runs before the first step
  std::vector<int64_t> seen;
  while (runner.Step()) seen.push_back(shared.progress);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(shared.state, 5);
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_TRUE(runner.Start([] {}));  // free again
}

TEST(BackgroundTask, InlineRunnerRunsToTheEnd) {
  SBackgroundProgress shared;
  CInlineTaskRunner runner;
  ASSERT_TRUE(runner.Start(CountingTask(shared)));
  EXPECT_EQ(shared.progress, 3);
  EXPECT_EQ(shared.state, 5);
  EXPECT_FALSE(runner.Step());
}

}  // namespace
