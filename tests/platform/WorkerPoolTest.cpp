/*
 * Exercises the two ways of handing work to a pool. RunBatch calls a function once per index, with
 * the calling thread able to take items itself, and returns when the items have ended; Start
 * returns a Job handle to poll or wait on. An exception from either reaches the thread that waits.
 * EndedJobs and WaitForJobEnd work as a pair: a caller notes the count, then sleeps until it has
 * moved on.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/thread/WorkerPool.h"

namespace {

using platform::WorkerPool;

TEST(WorkerPool, BatchRunsEveryItemOnceOnSeveralThreads) {
  for (const int32_t threads : {1, 3}) {
    WorkerPool pool(threads);
    for (const int32_t count : {0, 1, 2, 57}) {
      std::vector<std::atomic<int32_t>> runs(static_cast<size_t>(count));
      std::mutex lock;
      std::set<std::thread::id> seen;
      pool.RunBatch(count, [&](int32_t i) {
        ++runs[static_cast<size_t>(i)];
        // The pause keeps one thread from draining the batch before others join in.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::lock_guard hold(lock);
        seen.insert(std::this_thread::get_id());
      });
      for (const auto& r : runs) {
        EXPECT_EQ(r.load(), 1) << threads << " threads, " << count;
      }
      // Short batches may end on one thread, so only 57 items on three threads must spread.
      if (count > 8 && threads > 1) {
        EXPECT_GT(seen.size(), 1u);
      }
    }
  }
}

// A thread held to fewer processors than the machine has (as under a CPU
// set) counts those, not the machine's.
TEST(WorkerPool, HardwareThreadsFollowTheProcessorAffinity) {
  // Pid 0 means the calling thread, so the narrowed affinity ends with this temporary thread and
  // leaves later tests alone.
  std::thread([] {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(WorkerPool::HardwareThreads(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(WorkerPool::HardwareThreads(), 1);
  }).join();
}

TEST(WorkerPool, BatchRethrowsAfterEveryItemEnded) {
  WorkerPool pool(2);
  std::atomic<int32_t> ended{0};
  EXPECT_THROW(pool.RunBatch(20,
                             [&](int32_t i) {
                               if (i == 3) throw std::runtime_error("item");
                               ++ended;
                             }),
               std::runtime_error);
  // Item 3 throws before counting itself; the other 19 of 20 still run.
  EXPECT_EQ(ended.load(), 19);
}

TEST(WorkerPool, BatchFinishesWhileEveryWorkerIsBusyWithAJob) {
  WorkerPool pool(1);
  std::atomic<bool> release{false};
  WorkerPool::Job job = pool.Start([&] {
    while (!release) std::this_thread::yield();
  });
  int32_t sum = 0;
  // The plain int needs no lock because the only worker spins in the job until release is set.
  pool.RunBatch(10, [&](int32_t i) { sum += i; });  // the caller runs them all
  EXPECT_EQ(sum, 45);
  EXPECT_FALSE(job.IsDone());
  release = true;
  job.Wait();
  EXPECT_TRUE(job.IsDone());
}

TEST(WorkerPool, JobRunsBesideTheCallerAndRethrowsWhenWaitedFor) {
  WorkerPool pool(2);
  std::atomic<int32_t> value{0};
  WorkerPool::Job ok = pool.Start([&] { value = 7; });
  WorkerPool::Job bad = pool.Start([] { throw std::runtime_error("job"); });
  ok.Wait();
  EXPECT_EQ(value.load(), 7);
  EXPECT_THROW(bad.Wait(), std::runtime_error);
  EXPECT_NO_THROW(bad.Wait());  // rethrown once
  WorkerPool::Job none;
  EXPECT_TRUE(none.IsDone());
}

// A caller sleeping until a job ends wakes when it ends, with the job's
// handle done by then, and at once for an end it has not seen yet; without
// an end it wakes after its timeout.
TEST(WorkerPool, WaitForJobEndWakesWhenAJobEnds) {
  using std::chrono::milliseconds;
  WorkerPool pool(2);
  std::atomic<bool> release{false};
  // Read before Start, so that the job's end cannot slip in ahead of the count.
  const uint64_t before = pool.EndedJobs();
  WorkerPool::Job job = pool.Start([&] {
    while (!release) std::this_thread::sleep_for(milliseconds(1));
  });
  // The job cannot end before release is set, so this wait has to time out.
  EXPECT_FALSE(pool.WaitForJobEnd(before, milliseconds(5)));
  EXPECT_EQ(pool.EndedJobs(), before);
  release = true;
  EXPECT_TRUE(pool.WaitForJobEnd(before, milliseconds(60000)));
  EXPECT_TRUE(job.IsDone());
  EXPECT_EQ(pool.EndedJobs(), before + 1);
  WorkerPool::Job thrown = pool.Start([] { throw std::runtime_error("job"); });
  // The first job brought the count to before + 1, so only the throwing job's end can satisfy this
  // wait.
  EXPECT_TRUE(pool.WaitForJobEnd(before + 1, milliseconds(60000)));
  // The count is already past before, so even a zero timeout reports an end.
  EXPECT_TRUE(pool.WaitForJobEnd(before, milliseconds(0)));
  EXPECT_THROW(thrown.Wait(), std::runtime_error);
}

}  // namespace
