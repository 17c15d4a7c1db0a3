#pragma once
// The Viewer's core helper. Yields go through the baton of the background
// task: off the main thread a yield hands the baton back to the main thread;
// on the main thread a yield to events lets the toolkit repaint and
// activate windows (no input, no sockets: no command or remote request runs
// nested inside a long file operation). The main-thread flag follows the
// baton. A warning posted off the main thread waits in the core helper's
// deferred warning until the main thread's idle time shows it.

#include <atomic>
#include <thread>

#include "platform/core/CoreHelper.h"

class CVTMacCoreHelper : public CMacCoreHelperImp {
 public:
  // The constructing thread is the main thread.
  CVTMacCoreHelper();

  void YieldToEvents() override;
  void Yield() override;
  bool IsMainThread() override;
  bool PostDeferredWarning(const char* text) override;
  void SetModalState(bool modal) override;

  // Told by the baton at every change of control.
  void SetMainThreadRunning(bool running) { mainRunning_ = running; }

 private:
  std::thread::id mainThread_;
  std::atomic<bool> mainRunning_{true};
};
