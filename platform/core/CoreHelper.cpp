#include "platform/core/CoreHelper.h"

#include <atomic>
#include <mutex>

#include "platform/thread/CooperativeThread.h"

namespace {

CMacCoreHelperImp gDefaultHelper;
std::atomic<CMacCoreHelperImp*> gHelper{nullptr};
std::atomic<bool> gModal{false};

// Written by the task thread, read by the main thread; the baton already
// orders them, the lock keeps that true for any other caller.
std::mutex gDeferredMutex;
bool gDeferredPending = false;
std::string gDeferredText;

CMacCoreHelperImp& Current() {
  CMacCoreHelperImp* imp = gHelper.load(std::memory_order_acquire);
  return imp ? *imp : gDefaultHelper;
}

}  // namespace

void CMacCoreHelperImp::Yield() {
  platform::CooperativeThread::Yield();
}

void CMacCoreHelper::YieldToEvents() {
  Current().YieldToEvents();
}

void CMacCoreHelper::Yield() {
  Current().Yield();
}

bool CMacCoreHelper::IsMainThread() {
  return Current().IsMainThread();
}

bool CMacCoreHelper::PostDeferredWarning(const char* text) {
  return text ? Current().PostDeferredWarning(text) : false;
}

void CMacCoreHelper::SetModalState(bool modal) {
  gModal.store(modal);
  Current().SetModalState(modal);
}

bool CMacCoreHelper::IsModal() {
  return gModal.load();
}

void CMacCoreHelper::SetDeferredWarning(const char* text) {
  std::lock_guard lock(gDeferredMutex);
  gDeferredPending = true;
  gDeferredText = text ? text : "";
}

bool CMacCoreHelper::HasDeferredWarning() {
  std::lock_guard lock(gDeferredMutex);
  return gDeferredPending;
}

bool CMacCoreHelper::TakeDeferredWarning(std::string& text) {
  std::lock_guard lock(gDeferredMutex);
  if (!gDeferredPending) return false;
  gDeferredPending = false;
  text = std::move(gDeferredText);
  gDeferredText.clear();
  return true;
}

CMacCoreHelperImp* CMacCoreHelper::Install(CMacCoreHelperImp* imp) {
  return gHelper.exchange(imp, std::memory_order_acq_rel);
}
