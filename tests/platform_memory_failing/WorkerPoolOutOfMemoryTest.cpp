// A batch whose helpers cannot all be queued, memory having run out, fails
// whole and leaves nothing queued that would run later over the caller's
// frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <string>

#include "platform/thread/WorkerPool.h"
#include "tests/support/FailingNew.h"

namespace {

using platform::WorkerPool;

// The items and their counts live in this frame only, so that a helper left
// behind after it returns touches a frame gone (which ASan reports).
bool RunFailingAt(WorkerPool& pool, int64_t failAt) {
  std::array<int32_t, 16> runs{};
  roamtest::FailNewAfter(failAt);
  bool ran = true;
  try {
    pool.RunBatch(static_cast<int32_t>(runs.size()),
                  [&runs](int32_t i) { ++runs[static_cast<size_t>(i)]; });
  } catch (const std::bad_alloc&) {
    ran = false;
  }
  roamtest::StopFailingNew();
  if (ran) {
    for (const int32_t r : runs) EXPECT_EQ(r, 1);
  }
  return ran;
}

TEST(WorkerPoolOutOfMemory, BatchWhoseHelpersCannotAllBeQueuedLeavesNoneBehind) {
  for (const int32_t threads : {2, 4}) {
    WorkerPool pool(threads);
    bool ran = false;
    for (int64_t failAt = 0; !ran && failAt < 64; ++failAt) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", fails at " + std::to_string(failAt));
      ran = RunFailingAt(pool, failAt);
      // The next batch runs clean, on the workers too.
      EXPECT_TRUE(RunFailingAt(pool, -1));
    }
    EXPECT_TRUE(ran);
  }
}

}  // namespace
