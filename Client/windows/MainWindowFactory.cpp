/*
 * Keeps one process-wide function that builds the main window, and answers null while none has
 * been installed.
 */
#include "Client/windows/MainWindowFactory.h"

namespace {

MainWindowFactory& Factory() {
  static MainWindowFactory factory;
  return factory;
}

}  // namespace

void SetMainWindowFactory(MainWindowFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<ClientMainWindow> MakeMainWindow(const MainWindowDelegate& delegate) {
  if (Factory()) return Factory()(delegate);
  return nullptr;
}
