/*
 * Sets up the main queue pump and icon theme once QApplication exists, and reports an event whose
 * handler threw as not handled.
 */
#include "Client/kit/Application.h"

#include "Client/kit/Icons.h"
#include "Client/kit/MainQueuePump.h"
#include "platform/log/ExceptionGuard.h"

namespace ckit {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  InstallMainQueuePump();
  InstallIconTheme();
}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  platform::Guarded("event", [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace ckit
