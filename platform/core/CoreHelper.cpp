#include "platform/core/CoreHelper.h"

#include <atomic>

#include "platform/thread/CooperativeThread.h"

namespace {

CMacCoreHelperImp gDefaultHelper;
std::atomic<CMacCoreHelperImp*> gHelper{nullptr};
std::atomic<bool> gModal{false};

CMacCoreHelperImp& Current() {
  CMacCoreHelperImp* imp = gHelper.load(std::memory_order_acquire);
  return imp ? *imp : gDefaultHelper;
}

}  // namespace

void CMacCoreHelperImp::Yield() {
  platform::CooperativeThread::Yield();
}

void CMacCoreHelper::Yield() {
  Current().Yield();
}

void CMacCoreHelper::YieldToEvents() {
  Current().YieldToEvents();
}

void CMacCoreHelper::SetModalState(bool modal) {
  gModal.store(modal);
  Current().ModalStateChanged(modal);
}

bool CMacCoreHelper::IsModal() {
  return gModal.load();
}

void CMacCoreHelper::PostDeferredWarning(const char* text) {
  if (text) Current().PostDeferredWarning(text);
}

CMacCoreHelperImp* CMacCoreHelper::Install(CMacCoreHelperImp* imp) {
  return gHelper.exchange(imp, std::memory_order_acq_rel);
}
