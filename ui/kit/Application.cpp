/*
 * Ties Qt's event loop to the commander chain and the periodical passes, from construction to the
 * end of Run.
 */
#include "ui/kit/Application.h"

#include "ui/kit/ButtonPictures.h"
#include "ui/kit/Periodical.h"

namespace kit {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  Commander::SetApplicationCommander(this);
  InstallDialogButtonPictures(*this);
}

Application::~Application() {
  EventLoopPasses::StopTimer();
  if (Commander::GetApplicationCommander() == this) Commander::SetApplicationCommander(nullptr);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool result = true;
  if (!Guarded("event loop", [&] { result = QApplication::notify(receiver, event); })) return true;
  return result;
}

int Application::Run() {
  // Runs before the timer starts, so an exception from StartUp leaves no passes running behind it.
  StartUp();
  EventLoopPasses::StartTimer();
  const int code = exec();
  EventLoopPasses::StopTimer();
  return code;
}

}  // namespace kit
