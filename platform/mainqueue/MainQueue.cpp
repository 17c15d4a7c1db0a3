#include "platform/mainqueue/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/log/ExceptionGuard.h"

namespace platform {
namespace {

enum class TaskState { kWaiting, kRan, kDropped };

struct Task {
  std::function<void()> work;
  std::shared_ptr<TaskState> state;  // shared with a waiting caller; null when nobody waits
};

struct Queue {
  std::mutex mutex;
  std::condition_variable done;
  std::deque<Task> tasks;
  // The waiting callers' states of the tasks the main thread is running
  // (more than one when a task runs a nested event loop that drains).
  std::vector<std::shared_ptr<TaskState>> running;
  std::function<void()> waker;
  std::thread::id mainThread = std::this_thread::get_id();
  bool shutdown = false;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Loaded with the program, so the main thread is the one that runs static
// initialisation unless a caller claims it.
[[maybe_unused]] const bool gInitialised = (TheQueue(), true);

}  // namespace

void ClaimMainThread() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.mainThread = std::this_thread::get_id();
}

bool IsMainThread() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.mainThread == std::this_thread::get_id();
}

MainRun RunOnMain(std::function<void()> task, bool wait) {
  if (!task) return MainRun::kRan;
  if (IsMainThread()) {
    Guarded("main-thread task", task);
    return MainRun::kRan;
  }
  Queue& q = TheQueue();
  std::shared_ptr<TaskState> state;
  std::function<void()> waker;
  {
    std::lock_guard lock(q.mutex);
    if (q.shutdown) return MainRun::kNotRun;
    if (wait) state = std::make_shared<TaskState>(TaskState::kWaiting);
    q.tasks.push_back(Task{std::move(task), state});
    waker = q.waker;
  }
  if (waker) waker();
  if (!wait) return MainRun::kQueued;
  std::unique_lock lock(q.mutex);
  q.done.wait(lock, [&] { return *state != TaskState::kWaiting; });
  return *state == TaskState::kRan ? MainRun::kRan : MainRun::kNotRun;
}

size_t DrainMainQueue() {
  Queue& q = TheQueue();
  size_t ran = 0;
  // Only the tasks queued when the drain began: one that queues another does
  // not keep the drain going.
  size_t count;
  {
    std::lock_guard lock(q.mutex);
    count = q.tasks.size();
  }
  for (; count > 0; --count) {
    Task task;
    {
      std::lock_guard lock(q.mutex);
      if (q.tasks.empty()) break;
      task = std::move(q.tasks.front());
      q.tasks.pop_front();
      if (task.state) q.running.push_back(task.state);
    }
    Guarded("main-thread task", task.work);
    ++ran;
    if (task.state) {
      std::lock_guard lock(q.mutex);
      std::erase(q.running, task.state);
      if (*task.state == TaskState::kWaiting) *task.state = TaskState::kRan;
      q.done.notify_all();
    }
  }
  return ran;
}

size_t PendingMainTasks() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.tasks.size();
}

void SetMainQueueWaker(std::function<void()> waker) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.waker = std::move(waker);
}

void BeginShutdown() {
  Queue& q = TheQueue();
  std::deque<Task> dropped;
  {
    std::lock_guard lock(q.mutex);
    q.shutdown = true;
    dropped.swap(q.tasks);
    for (Task& task : dropped)
      if (task.state) *task.state = TaskState::kDropped;
    q.done.notify_all();
  }
  // The dropped work is destroyed outside the lock: what it captured may
  // queue or log on its way out.
}

void AbandonMainThread() {
  BeginShutdown();
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  for (const std::shared_ptr<TaskState>& state : q.running) *state = TaskState::kDropped;
  q.running.clear();
  q.done.notify_all();
}

bool ShutdownBegun() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.shutdown;
}

void ResetMainQueue() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.shutdown = false;
}

}  // namespace platform
