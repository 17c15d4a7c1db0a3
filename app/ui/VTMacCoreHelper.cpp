/*
 * Chooses what a yield does from the calling thread and the flag that follows the baton, and
 * passes warnings on to the core helper's deferred store.
 */
#include "app/ui/VTMacCoreHelper.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "platform/thread/CooperativeThread.h"

CVTMacCoreHelper::CVTMacCoreHelper() : mainThread_(std::this_thread::get_id()) {}

void CVTMacCoreHelper::YieldToEvents() {
  if (IsMainThread() && QCoreApplication::instance()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
    return;
  }
  Yield();
}

void CVTMacCoreHelper::Yield() {
  // On the main thread there is nobody to hand the baton to.
  platform::CooperativeThread::Yield();
}

bool CVTMacCoreHelper::IsMainThread() {
  // Both must hold: while the background task has control, even the constructing thread gets
  // false.
  return mainRunning_ && std::this_thread::get_id() == mainThread_;
}

bool CVTMacCoreHelper::PostDeferredWarning(const char* text) {
  CMacCoreHelper::SetDeferredWarning(text);
  return false;
}

void CVTMacCoreHelper::SetModalState(bool) {}
