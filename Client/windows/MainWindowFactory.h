#pragma once
// The main window as the application delegate sees it, and the factory that
// makes it. The main window's own code installs its factory
// (InstallQoFlowWindow); without one no main window opens.

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

class ClientMainWindow {
 public:
  virtual ~ClientMainWindow() = default;
  virtual QWidget* Window() = 0;
  virtual void selectWorkflowByID(int32_t workflowId) = 0;
  // Closes every other visible window of the Client; false when one refuses.
  virtual bool closeAllOtherVisibleWindows() = 0;
  // Says what the window's close loses while it still shows it, and marks
  // it closing; the quit calls it before it closes anything or logs out (the
  // application's quit ends every event loop, an alert's too).
  virtual void windowClosing() = 0;
};

// What the main window's File menu asks of the application delegate.
struct MainWindowDelegate {
  std::function<void()> logOut{};
  std::function<void()> quit{};
};

using MainWindowFactory =
    std::function<std::unique_ptr<ClientMainWindow>(const MainWindowDelegate& delegate)>;

void SetMainWindowFactory(MainWindowFactory factory);
// The installed factory's window, or null without one.
std::unique_ptr<ClientMainWindow> MakeMainWindow(const MainWindowDelegate& delegate = {});
