#pragma once
// The page-setup refresh of the RIP panels, the part that runs on the
// worker thread, free of Qt.
//
// The server is asked to re-read a RIP action's page setups; the worker then
// collects the reply without waiting, pausing a tenth of a second between
// polls. It keeps only the action's id and finds the action again, under the
// model lock, at every poll: the catalogue may drop the action meanwhile
// (message 44). The polling ends when the reply has come, when the request
// fails, when the action is gone, or once `kPageSetupRefreshLimitTicks` have
// passed on the tick clock, so the busy state of the panel always ends.

#include <cstdint>
#include <functional>

namespace rippanel {

// Two minutes of the tick clock (60 ticks a second).
inline constexpr uint64_t kPageSetupRefreshLimitTicks = 120 * 60;
// The pause between two polls: a tenth of a second.
inline constexpr uint64_t kPageSetupRefreshPollTicks = 6;

enum class RefreshEnd {
  kRefreshed,   // the reply came (its status in `status`)
  kFailed,      // the first request failed
  kActionGone,  // the action left the catalogue
  kTimedOut,    // no reply within the limit
  kStopped,     // the pause said to stop (the panel went)
};

struct RefreshOutcome {
  RefreshEnd end = RefreshEnd::kRefreshed;
  int status = 0;
  int polls = 0;
};

// Runs the refresh of the catalogue's action `actionId`; `pause` waits
// between polls (the real one sleeps kPageSetupRefreshPollTicks) and
// answers false to stop polling.
RefreshOutcome RunPageSetupRefresh(uint32_t actionId, const std::function<bool()>& pause);

// The code to report for a refresh that did not read the page setups (the
// first request refused, the reply's error, no reply within the limit); 0
// for one that did, or that ended because the action or the panel went.
int RefreshFailure(const RefreshOutcome& outcome);

// The real pause: true.
bool PausePageSetupPoll();

}  // namespace rippanel
