#include "platform/thread/CooperativeThread.h"

#include <exception>
#include <semaphore>
#include <thread>
#include <utility>

namespace platform {

// Everything below is written by one side while it holds the baton and read
// by the other after taking it; the semaphores order those accesses.
struct CooperativeThread::Baton {
  Task task;
  SwitchHook hook;
  std::binary_semaphore toTask{0};
  std::binary_semaphore toMain{0};
  bool ended = false;
  bool stop = false;
  std::exception_ptr error;
  std::thread thread;

  void Body();
  void TellSwitch(bool mainRunning) {
    if (hook) hook(mainRunning);
  }
  // Owner side: hands the baton over and waits for it to come back.
  void HandOver() {
    toTask.release();
    toMain.acquire();
    TellSwitch(true);
  }
};

thread_local CooperativeThread::Baton* CooperativeThread::current_ = nullptr;

void CooperativeThread::Baton::Body() {
  toTask.acquire();
  current_ = this;
  if (!stop) {
    TellSwitch(false);
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
  }
  task = nullptr;  // the task's captures end on the task's own thread
  ended = true;
  toMain.release();
}

CooperativeThread::CooperativeThread(Task task, SwitchHook hook)
    : baton_(std::make_unique<Baton>()) {
  baton_->task = std::move(task);
  baton_->hook = std::move(hook);
  Baton* baton = baton_.get();
  baton_->thread = std::thread([baton] { baton->Body(); });
}

CooperativeThread::~CooperativeThread() {
  baton_->stop = true;
  while (!baton_->ended) baton_->HandOver();
  baton_->thread.join();
}

bool CooperativeThread::Resume() {
  if (current_ || baton_->ended) return false;
  baton_->HandOver();
  if (baton_->ended && baton_->error) std::rethrow_exception(std::exchange(baton_->error, nullptr));
  return !baton_->ended;
}

bool CooperativeThread::Finished() const {
  return baton_->ended;
}

void CooperativeThread::Yield() {
  Baton* baton = current_;
  if (!baton) return;
  baton->toMain.release();
  baton->toTask.acquire();
  baton->TellSwitch(false);
}

bool CooperativeThread::InTask() {
  return current_ != nullptr;
}

bool CooperativeThread::StopRequested() {
  return current_ && current_->stop;
}

}  // namespace platform
