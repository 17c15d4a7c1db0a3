#pragma once
// The busy state of a RIP panel's page-setup refresh on the main thread.
//
// While the worker polls the server the editor window refuses to close; the
// worker keeps only the action's id, and its hand-back to the main thread
// reaches the panel only while the run is alive: the panel may go with a
// rebuild of the editor's tabs, and then its run stops the polling and lets
// the window close again at once.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "Client/panels/rip/logic/PageSetupRefresh.h"

class QObject;
class QWidget;

namespace rippanel {

class PageSetupRefreshRun {
 public:
  // The standard RIP panels hand back without waiting, the plain RIP panel
  // waits until the main thread has filled it again.
  enum class HandBack { kWithoutWaiting, kWaiting };

  PageSetupRefreshRun() = default;
  PageSetupRefreshRun(const PageSetupRefreshRun&) = delete;
  PageSetupRefreshRun& operator=(const PageSetupRefreshRun&) = delete;
  ~PageSetupRefreshRun();

  // Starts the refresh of the action (main thread). `finished` runs on the
  // main thread when the worker ends, unless this run went first.
  void Start(QWidget* window, uint32_t actionId, HandBack handBack,
             std::function<void(const RefreshOutcome&)> finished);
  bool IsRunning() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace rippanel
