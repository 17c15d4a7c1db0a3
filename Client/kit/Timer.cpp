/*
 * Runs call-backs once their tick on the platform clock has come. Starting a timer enters it in a
 * shared list and wakes one Qt timer, which calls RunDueTimers about every 16 ms until the list is
 * empty. Stopping or destroying a timer takes it out again, so the list's raw pointers stay valid.
 * Nothing here is locked.
 */
#include "Client/kit/Timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/clock/Ticks.h"
#include "platform/log/ExceptionGuard.h"

namespace ckit {
namespace {

std::vector<Timer*>& ActiveList() {
  static std::vector<Timer*> timers;
  return timers;
}

// The Qt timer that runs the due timers while any is active. It belongs to
// the application object, so it goes with it.
QPointer<QTimer> gPump;

void WakePump() {
  if (QCoreApplication::instance() == nullptr) return;
  if (gPump.isNull()) {
    gPump = new QTimer(QCoreApplication::instance());
    gPump->setInterval(16);
    QObject::connect(gPump.data(), &QTimer::timeout, [] {
      RunDueTimers();
      if (ActiveList().empty()) gPump->stop();
    });
  }
  if (!gPump->isActive()) gPump->start();
}

void Remove(Timer* timer) {
  auto& timers = ActiveList();
  timers.erase(std::remove(timers.begin(), timers.end(), timer), timers.end());
}

}  // namespace

uint64_t SecondsToTicks(double seconds) {
  const double ticks = std::llround(seconds * 60.0);
  // 0.5 seconds gives 30 ticks; 0.001 rounds to 0 and is raised to 1, so a repeating timer's due
  // tick moves forward.
  return ticks < 1 ? 1 : uint64_t(ticks);
}

Timer::~Timer() {
  Stop();
}

void Timer::StartOnce(double seconds, std::function<void()> fire) {
  Start(seconds, false, std::move(fire));
}

void Timer::StartRepeating(double seconds, std::function<void()> fire) {
  Start(seconds, true, std::move(fire));
}

void Timer::Start(double seconds, bool repeats, std::function<void()> fire) {
  // Leaving the list first keeps a restarted timer from being entered twice.
  Stop();
  fire_ = std::move(fire);
  interval_ = SecondsToTicks(seconds);
  due_ = platform::Ticks() + interval_;
  repeats_ = repeats;
  active_ = true;
  ActiveList().push_back(this);
  WakePump();
}

void Timer::Stop() {
  if (!active_) return;
  active_ = false;
  Remove(this);
}

size_t RunDueTimers() {
  const uint64_t now = platform::Ticks();
  // Call-backs may change the active list, so the pass walks its own copy.
  std::vector<Timer*> due;
  for (Timer* timer : ActiveList())
    if (timer->due_ <= now) due.push_back(timer);
  std::stable_sort(due.begin(), due.end(),
                   [](const Timer* a, const Timer* b) { return a->due_ < b->due_; });
  size_t fired = 0;
  for (Timer* timer : due) {
    // An earlier call-back may have stopped or destroyed it.
    auto& active = ActiveList();
    if (std::find(active.begin(), active.end(), timer) == active.end()) continue;
    if (timer->repeats_) {
      timer->due_ += timer->interval_;
      // Missed periods shrink to one firing: due 100, interval 10 and now 135 give 110, already
      // past, so the next is 145.
      if (timer->due_ <= now) timer->due_ = now + timer->interval_;
    } else {
      // Stopped before the call-back runs, so a restart made inside it is kept.
      timer->Stop();
    }
    // A copy: the call-back may restart or destroy its timer.
    const std::function<void()> fire = timer->fire_;
    ++fired;
    if (fire) platform::Guarded("timer", fire);
  }
  return fired;
}

size_t ActiveTimers() {
  return ActiveList().size();
}

}  // namespace ckit
