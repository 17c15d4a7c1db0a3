// The worker's part of the page-setup refresh.

#include "Client/panels/rip/logic/PageSetupRefresh.h"

#include "Common/Actions/WFAction.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "platform/clock/Ticks.h"
#include "platform/process/Process.h"

namespace rippanel {
namespace {

// A refresh of this action is already pending, or its reply has not come.
constexpr int kRefreshPending = qoerr::kNoReplyYet;

// Runs `call` on the action found again under the model lock; false when it
// is gone.
template <class Call>
bool WithAction(uint32_t actionId, int& answer, Call call) {
  // The lock lasts to the end of the function, so the lookup and the call are both covered and the
  // action's pointer never outlives it. When the action is gone, `answer` is left as it was.
  CModelLock lock;
  CWFActionDB* catalogue = CDbPointers::Instance().GetWFActionDB();
  CWFAction* action = catalogue ? catalogue->GetAction(actionId) : nullptr;
  if (!action) return false;
  answer = call(*action);
  return true;
}

}  // namespace

RefreshOutcome RunPageSetupRefresh(uint32_t actionId, const std::function<bool()>& pause) {
  RefreshOutcome outcome;
  int answer = 0;
  if (!WithAction(actionId, answer, [](CWFAction& a) { return a.BeginRefreshPageSetups(); }))
    return {.end = RefreshEnd::kActionGone};
  // A refresh already pending is not a failure: the loop below then collects its reply. Another
  // non-zero answer ends here with no poll made.
  if (answer != 0 && answer != kRefreshPending)
    return {.end = RefreshEnd::kFailed, .status = answer};
  const uint64_t start = platform::Ticks();
  for (;;) {
    ++outcome.polls;
    if (!WithAction(actionId, answer, [](CWFAction& a) { return a.EndRefreshPageSetups(); })) {
      outcome.end = RefreshEnd::kActionGone;
      return outcome;
    }
    // A reply that carries an error also ends as kRefreshed, with the error in `status`.
    if (answer != kRefreshPending) {
      outcome.status = answer;
      return outcome;
    }
    // Tested after the poll, so a reply that came during the last pause still counts. With pauses
    // of 6 ticks, 7200 ticks allow about 1200 polls.
    if (platform::Ticks() - start >= kPageSetupRefreshLimitTicks) {
      outcome.end = RefreshEnd::kTimedOut;
      outcome.status = answer;
      return outcome;
    }
    if (!pause()) {
      outcome.end = RefreshEnd::kStopped;
      return outcome;
    }
  }
}

// A timed-out outcome holds the pending code as its status, so the timeout code is reported in its
// place.
int RefreshFailure(const RefreshOutcome& outcome) {
  switch (outcome.end) {
    case RefreshEnd::kRefreshed:
    case RefreshEnd::kFailed:
      return outcome.status;
    case RefreshEnd::kTimedOut:
      return qoerr::kReplyTimeout;
    case RefreshEnd::kActionGone:
    case RefreshEnd::kStopped:
      return 0;
  }
  return 0;
}

bool PausePageSetupPoll() {
  platform::SleepTicks(kPageSetupRefreshPollTicks);
  return true;
}

}  // namespace rippanel
