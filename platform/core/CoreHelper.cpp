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

namespace {

// Warnings posted before the first of them is shown go into one box, a blank
// line between them, each text once; beyond what a box shows the rest is
// left out.
constexpr size_t kDeferredTextLimit = 4096;
constexpr char kDeferredSeparator[] = "\r\r";

bool HoldsWarning(const std::string& pending, const std::string& text) {
  const std::string separator = kDeferredSeparator;
  return pending == text || pending.starts_with(text + separator) ||
         pending.ends_with(separator + text) ||
         pending.find(separator + text + separator) != std::string::npos;
}

}  // namespace

void CMacCoreHelper::SetDeferredWarning(const char* text) {
  const std::string posted = text ? text : "";
  std::lock_guard lock(gDeferredMutex);
  if (!gDeferredPending) {
    gDeferredPending = true;
    gDeferredText = posted;
    return;
  }
  if (HoldsWarning(gDeferredText, posted) || gDeferredText.size() >= kDeferredTextLimit) return;
  gDeferredText += kDeferredSeparator + posted;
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
