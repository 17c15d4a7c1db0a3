#pragma once
// The main window as the application delegate sees it, and the factory that
// makes it. The main window's own code installs its factory; until one is
// installed a plain window titled with the server's name stands in.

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
};

using MainWindowFactory = std::function<std::unique_ptr<ClientMainWindow>()>;

void SetMainWindowFactory(MainWindowFactory factory);
std::unique_ptr<ClientMainWindow> MakeMainWindow();
