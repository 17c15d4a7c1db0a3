#include "app/BackgroundTask.h"

#include "platform/clock/Ticks.h"

CBackgroundTask& BackgroundTask() {
  static CBackgroundTask task;
  return task;
}

CBackgroundTask::~CBackgroundTask() {
  try {
    End();
  } catch (...) {
    // The program is ending; the task's own failure has nobody to go to.
  }
}

bool CBackgroundTask::Start(BackgroundTaskRecord& record) {
  if (thread_ || !record.function) return false;
  thread_ =
      std::make_unique<platform::CooperativeThread>([&record] { record.function(record); }, hook_);
  nextYield_ = 0;
  thread_->Resume();
  return true;
}

void CBackgroundTask::End() {
  // The task is forgotten whatever happens; an exception it ends with comes
  // out here, after its thread was joined.
  const std::unique_ptr<platform::CooperativeThread> thread = std::move(thread_);
  if (!thread) return;
  while (thread->Resume()) {
  }
}

bool CBackgroundTask::Finished() const {
  return thread_ && thread_->Finished();
}

void CBackgroundTask::GiveTime() {
  if (!thread_ || thread_->Finished()) return;
  thread_->Resume();
  while (!thread_->Finished() && platform::Ticks() < nextYield_) thread_->Resume();
  nextYield_ = platform::Ticks() + kQuantumTicks;
}
