// The page-setup refresh's worker thread and its hand-back.

#include "Client/panels/rip/PageSetupRefreshRun.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/mainqueue/MainQueue.h"
#include "platform/process/Process.h"

namespace rippanel {
namespace {

// Refuses the window's close while installed.
class CloseGuard : public QObject {
 public:
  // The window owns the guard and is also what it filters. Deleting the guard removes the filter,
  // so the window can close again.
  explicit CloseGuard(QWidget* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    return true;
  }
};

}  // namespace

struct PageSetupRefreshRun::Shared {
  std::atomic<bool> stop{false};
  // Main thread only.
  bool running = false;
  // Turns null if the window is destroyed first and takes the guard along; EndBusy then deletes a
  // null pointer, which does nothing.
  QPointer<QObject> guard;
  std::function<void(const RefreshOutcome&)> finished;

  void EndBusy() {
    running = false;
    delete guard.data();
  }
};

// Runs on the main thread, like the hand-back, so the two cannot overlap. Dropping the callback
// also releases whatever it captured.
PageSetupRefreshRun::~PageSetupRefreshRun() {
  if (!shared_) return;
  shared_->stop = true;
  shared_->EndBusy();
  shared_->finished = nullptr;
}

bool PageSetupRefreshRun::IsRunning() const {
  return shared_ && shared_->running;
}

void PageSetupRefreshRun::Start(QWidget* window, uint32_t actionId, HandBack handBack,
                                std::function<void(const RefreshOutcome&)> finished) {
  if (IsRunning()) return;
  shared_ = std::make_shared<Shared>();
  shared_->running = true;
  shared_->finished = std::move(finished);
  if (window) shared_->guard = new CloseGuard(window);
  const bool wait = handBack == HandBack::kWaiting;
  // The thread holds the shared state, not this object, and so may outlive the run. A stop is
  // noticed before or after the current sleep.
  std::thread([shared = shared_, actionId, wait] {
    const RefreshOutcome outcome = RunPageSetupRefresh(actionId, [&] {
      if (shared->stop) return false;
      platform::SleepTicks(kPageSetupRefreshPollTicks);
      return !shared->stop;
    });
    if (shared->stop) return;
    platform::RunOnMain(
        [shared, outcome] {
          // The run went meanwhile: its destructor already ended the busy state.
          if (shared->stop || !shared->running) return;
          // Ends the busy state first, so that the callback finds the run idle and may start
          // another.
          shared->EndBusy();
          if (shared->finished) shared->finished(outcome);
        },
        wait);
  }).detach();
}

}  // namespace rippanel
