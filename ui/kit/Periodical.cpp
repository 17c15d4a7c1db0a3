/*
 * Hands out time to hooks, idlers and repeaters in passes, which a QTimer or a direct call to
 * RunPass sets off. All of it rests on one shared state whose lists hold bare pointers, so the
 * destructor of Periodical takes the object out of both. Hooks and members may come and go during
 * a pass, because each round walks a copy and checks the live list before each call.
 */
#include "ui/kit/Periodical.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/clock/Ticks.h"
#include "ui/kit/ExceptionGuard.h"

namespace kit {
namespace {

struct PassState {
  std::vector<Periodical*> idlers;
  std::vector<Periodical*> repeaters;
  std::vector<std::pair<PassHookId, std::function<void()>>> hooks;
  PassHookId nextHook = 1;
  uint64_t sleepTicks = 6;
  uint64_t lastIdle = 0;
  bool idledOnce = false;
  std::unique_ptr<QTimer> timer;
};

PassState& State() {
  static PassState state;
  return state;
}

bool Contains(const std::vector<Periodical*>& list, const Periodical* p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

int SleepMilliseconds() {
  // A tick counts as a sixtieth of a second: the initial 6 ticks give 6 * 1000 / 60 = 100 ms. The
  // cap keeps the interval at one minute or less.
  return int(std::min<uint64_t>(State().sleepTicks * 1000 / 60, 60000));
}

// Runs each member of a copy that is still in the live list when its turn comes.
void RunList(const std::vector<Periodical*>& live, const char* where) {
  const std::vector<Periodical*> snapshot = live;
  for (Periodical* periodical : snapshot) {
    // Only the pointer is compared, so a member destroyed by an earlier call is never touched. One
    // added during the round waits for the next.
    if (Contains(live, periodical)) Guarded(where, [&] { periodical->SpendTime(); });
  }
}

}  // namespace

Periodical::~Periodical() {
  StopIdling();
  StopRepeating();
}

void Periodical::StartIdling() {
  // A second start adds nothing, so an idler gets one turn per round.
  if (!IsIdling()) State().idlers.push_back(this);
}
void Periodical::StopIdling() {
  std::erase(State().idlers, this);
}
bool Periodical::IsIdling() const {
  return Contains(State().idlers, this);
}
void Periodical::StartRepeating() {
  if (!IsRepeating()) State().repeaters.push_back(this);
}
void Periodical::StopRepeating() {
  std::erase(State().repeaters, this);
}
bool Periodical::IsRepeating() const {
  return Contains(State().repeaters, this);
}

void EventLoopPasses::SetSleepTime(uint64_t ticks) {
  State().sleepTicks = ticks;
  if (State().timer) State().timer->setInterval(SleepMilliseconds());
}

uint64_t EventLoopPasses::GetSleepTime() {
  return State().sleepTicks;
}

void EventLoopPasses::RunPass() {
  PassState& state = State();
  const auto hooks = state.hooks;
  for (const auto& [id, hook] : hooks) {
    const bool live = std::any_of(state.hooks.begin(), state.hooks.end(),
                                  [id = id](const auto& entry) { return entry.first == id; });
    if (live) Guarded("pass hook", hook);
  }
  const uint64_t now = platform::Ticks();
  // With a sleep time of 6 and the last turn at tick 100, a pass at 105 skips the idlers and one
  // at 106 runs them. The flag gives them the first pass whatever the clock reads.
  if (!state.idledOnce || now - state.lastIdle >= state.sleepTicks) {
    state.idledOnce = true;
    state.lastIdle = now;
    RunList(state.idlers, "idler");
  }
  RunList(state.repeaters, "repeater");
}

PassHookId EventLoopPasses::AddPassHook(std::function<void()> hook) {
  // Ids are not reused, so removing a hook twice cannot hit a later one.
  const PassHookId id = State().nextHook++;
  State().hooks.emplace_back(id, std::move(hook));
  return id;
}

void EventLoopPasses::RemovePassHook(PassHookId id) {
  std::erase_if(State().hooks, [id](const auto& entry) { return entry.first == id; });
}

void EventLoopPasses::StartTimer() {
  PassState& state = State();
  if (!state.timer) {
    state.timer = std::make_unique<QTimer>();
    state.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(state.timer.get(), &QTimer::timeout, [] { RunPass(); });
  }
  state.timer->start(SleepMilliseconds());
}

void EventLoopPasses::StopTimer() {
  // Destroys the timer but keeps lists and hooks, so StartTimer can resume with them.
  State().timer.reset();
}

}  // namespace kit
