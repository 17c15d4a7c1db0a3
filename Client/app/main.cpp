// The Orrindel Client's entry: the application object, the delegate and the
// event loop. Without a display it ends with status 2, as the Viewer does.
// SIGTERM and SIGINT end it the way the Quit command does (log-out, the
// synchronisation thread stopped, the client core torn down), with 0; what
// an alert would say then is written to standard error.
// CLIENT_SERVER_PORT names the server's port for the log-in.

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/LoginRules.h"
#include "Client/api/PreferenceController.h"
#include "Client/inks/InkWindows.h"
#include "Client/inks/RemapInkPanel.h"
#include "Client/kit/MainQueuePump.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/hotfolder/HotFolderPanel.h"
#include "Client/panels/rip/RipPanels.h"
#include "Client/panels/steps/StepPanels.h"
#include "Client/windows/AppController.h"
#include "Client/windows/QoFlowWindow.h"
#include "Client/windows/SleepWatcher.h"
#include "Client/windows/WindowHooks.h"
#include "Client/workflow/WorkflowEditor.h"
#include "platform/session/Session.h"

int main(int argc, char** argv) {
  if (!platform::HasGraphicalDisplay()) {
    std::fprintf(stderr, "orrindel-client: no display to open windows on (DISPLAY is not set)\n");
    return 2;
  }
  try {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(login::kProductName));
    QApplication::setQuitOnLastWindowClosed(false);
    ckit::InstallMainQueuePump();
    ckit::SetLocalizedTexts(login::EnglishTexts());
    ckit::CurrentPrompter().Install();

    QVLPreferenceController::RegisterStartupDefaults();
    AppController::initialize();
    RegisterHotFolderPanel();
    RegisterStepPanels();
    clientwin::SetWorkflowEditorOpener([](const clientwin::WorkflowEditorRequest& request) {
      QVLWorkflowEditorController::showWorkflowEditorWindow(request.workflowID, request.isJob,
                                                            request.newWorkflow);
    });
    clientwin::SetWorkflowEditorFinder([](int32_t workflowID, bool isJob) {
      return QVLWorkflowEditorController::find(workflowID, isJob) != nullptr;
    });
    clientwin::SetJobWindowOpener(clientwin::JobWindowKind::RemapInk, OpenRemapInkWindow);
    clientwin::SetJobWindowOpener(clientwin::JobWindowKind::AdjustSpotColors,
                                  OpenAdjustSpotColorsWindow);
    RegisterRipPanels();
    RegisterRemapInkPanel();
    if (const char* port = std::getenv("CLIENT_SERVER_PORT"); port && *port)
      DIZEzuAPI::sharedDIZEzuAPI().setServerPort(port);

    InstallQoFlowWindow();
    SleepWatcher sleepWatcher;
    AppController controller;
    const int quitSignals = platform::QuitSignalDescriptor();
    std::unique_ptr<QSocketNotifier> quitNotifier;
    if (quitSignals >= 0) {
      quitNotifier = std::make_unique<QSocketNotifier>(quitSignals, QSocketNotifier::Read);
      QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &application,
                       [&controller] {
                         platform::TakeQuitSignals();
                         controller.requestQuit(false);
                       });
    }
    controller.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    controller.applicationWillTerminate();
    return status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orrindel-client: %s\n", error.what());
  }
  return 1;
}
