/*
 * Runs a background task either whole inside Start or in slices, one Step at a time.
 */
#include "inputs/BackgroundTask.h"

bool CInlineTaskRunner::Start(Task task) {
  if (!task) return false;
  task();
  ++tasksRun;
  return true;
}

bool CCooperativeTaskRunner::Start(Task task) {
  if (!task || IsRunning()) return false;
  thread_ = std::make_unique<platform::CooperativeThread>(std::move(task));
  return true;
}

bool CCooperativeTaskRunner::Step() {
  if (!thread_) return false;
  if (thread_->Resume()) return true;
  // The ended thread is dropped here, so later steps answer false at once.
  thread_.reset();
  return false;
}

bool CCooperativeTaskRunner::IsRunning() const {
  return thread_ && !thread_->Finished();
}
