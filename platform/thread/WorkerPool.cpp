#include "platform/thread/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace platform {

struct WorkerPool::Job::State {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr error;
};

bool WorkerPool::Job::IsDone() const {
  if (!state_) return true;
  const std::lock_guard hold(state_->lock);
  return state_->finished;
}

void WorkerPool::Job::Wait() {
  if (!state_) return;
  std::exception_ptr error;
  {
    std::unique_lock hold(state_->lock);
    state_->done.wait(hold, [this] { return state_->finished; });
    std::swap(error, state_->error);
  }
  if (error) std::rethrow_exception(error);
}

int32_t WorkerPool::HardwareThreads() {
  // The processors this process may run on, which a container or a CPU
  // set may hold below the machine's: more workers than those only take
  // turns on them, each evicting the others' data from the caches.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return CPU_COUNT(&allowed);
  return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int32_t threads) {
  if (threads <= 0) threads = std::max(1, HardwareThreads() - 1);
  threads_.reserve(static_cast<size_t>(threads));
  for (int32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::WorkerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

WorkerPool::Job WorkerPool::Start(std::function<void()> job) {
  Job handle;
  handle.state_ = std::make_shared<Job::State>();
  auto state = handle.state_;
  {
    const std::lock_guard hold(lock_);
    queue_.emplace_back([this, state, work = std::move(job)] {
      std::exception_ptr error;
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      // The job is done and counted as one step, so that whoever took the
      // count before asking IsDone sees the count move only for a job it
      // found running.
      const std::lock_guard hold(lock_);
      const std::lock_guard done(state->lock);
      state->error = error;
      state->finished = true;
      ++endedJobs_;
      state->done.notify_all();
      jobEnded_.notify_all();
    });
  }
  wake_.notify_one();
  return handle;
}

uint64_t WorkerPool::EndedJobs() const {
  const std::lock_guard hold(lock_);
  return endedJobs_;
}

bool WorkerPool::WaitForJobEnd(uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock hold(lock_);
  return jobEnded_.wait_for(hold, timeout, [&] { return endedJobs_ != seen; });
}

void WorkerPool::RunBatch(int32_t count, const std::function<void(int32_t)>& item) {
  if (count <= 0) return;
  // Items are handed out by one counter; every helper (the workers asked to
  // join and the caller) takes the next until none is left. The caller
  // waits only for the helpers that actually began, so items never wait for
  // a worker busy with a long job.
  struct Batch {
    std::atomic<int32_t> next{0};
    std::mutex lock;
    std::condition_variable idle;
    int32_t running = 0;
    bool closed = false;  // no helper may begin any more
    std::exception_ptr error;
  };
  auto batch = std::make_shared<Batch>();
  auto drain = [batch, count, &item] {
    for (int32_t i; (i = batch->next.fetch_add(1)) < count;) {
      try {
        item(i);
      } catch (...) {
        const std::lock_guard hold(batch->lock);
        if (!batch->error) batch->error = std::current_exception();
      }
    }
  };
  const int32_t helpers = std::min(ThreadCount(), count - 1);
  {
    const std::lock_guard hold(lock_);
    try {
      for (int32_t h = 0; h < helpers; ++h)
        queue_.emplace_back([batch, drain] {
          {
            const std::lock_guard hold(batch->lock);
            if (batch->closed) return;
            ++batch->running;
          }
          drain();
          const std::lock_guard hold(batch->lock);
          if (--batch->running == 0) batch->idle.notify_all();
        });
    } catch (...) {
      // No helper has begun (the queue's lock is still held): the ones
      // queued must not begin later, once `item` and the caller's frame are
      // gone.
      const std::lock_guard closing(batch->lock);
      batch->closed = true;
      throw;
    }
  }
  if (helpers == 1)
    wake_.notify_one();
  else if (helpers > 1)
    wake_.notify_all();
  drain();
  std::exception_ptr error;
  {
    std::unique_lock hold(batch->lock);
    batch->closed = true;
    batch->idle.wait(hold, [&] { return batch->running == 0; });
    error = batch->error;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace platform
