#include "platform/core/CoreHelper.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

#include "platform/thread/CooperativeThread.h"

namespace {

CMacCoreHelperImp gDefaultHelper;
std::atomic<CMacCoreHelperImp*> gHelper{nullptr};
std::atomic<bool> gModal{false};

// Written by the task thread, read by the main thread; the baton already
// orders them, the lock keeps that true for any other caller.
std::mutex gDeferredMutex;
bool gDeferredPending = false;
std::vector<std::string> gDeferredTexts;
size_t gDeferredBytes = 0;
std::vector<CMacCoreHelper::LeftOut> gDeferredLeftOut;
std::unordered_set<std::string> gDeferredLeftOutTexts;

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

// Warnings posted before the first of them is shown go into one box, each
// text once; a text that would take the box past the limit is counted under
// its first line instead.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

void LeaveOut(const std::string& text) {
  if (!gDeferredLeftOutTexts.insert(text).second) return;
  const std::string title = FirstLine(text);
  const auto group =
      std::find_if(gDeferredLeftOut.begin(), gDeferredLeftOut.end(),
                   [&](const CMacCoreHelper::LeftOut& l) { return l.title == title; });
  if (group != gDeferredLeftOut.end())
    ++group->count;
  else
    gDeferredLeftOut.push_back({.title = title, .count = 1});
}

}  // namespace

void CMacCoreHelper::SetDeferredWarning(const char* text) {
  std::string posted = text ? text : "";
  std::lock_guard lock(gDeferredMutex);
  if (gDeferredPending &&
      std::find(gDeferredTexts.begin(), gDeferredTexts.end(), posted) != gDeferredTexts.end())
    return;
  // Once one is left out, the later ones are too: the box keeps the order
  // in which they came.
  if (gDeferredPending &&
      (!gDeferredLeftOut.empty() || gDeferredBytes + posted.size() > kDeferredTextLimit)) {
    LeaveOut(posted);
    return;
  }
  gDeferredPending = true;
  gDeferredBytes += posted.size();
  gDeferredTexts.push_back(std::move(posted));
}

bool CMacCoreHelper::HasDeferredWarning() {
  std::lock_guard lock(gDeferredMutex);
  return gDeferredPending;
}

bool CMacCoreHelper::TakeDeferredWarning(std::vector<std::string>& texts,
                                         std::vector<LeftOut>& leftOut) {
  std::lock_guard lock(gDeferredMutex);
  if (!gDeferredPending) return false;
  gDeferredPending = false;
  texts = std::move(gDeferredTexts);
  gDeferredTexts.clear();
  gDeferredBytes = 0;
  leftOut = std::move(gDeferredLeftOut);
  gDeferredLeftOut.clear();
  gDeferredLeftOutTexts.clear();
  return true;
}

CMacCoreHelperImp* CMacCoreHelper::Install(CMacCoreHelperImp* imp) {
  return gHelper.exchange(imp, std::memory_order_acq_rel);
}
