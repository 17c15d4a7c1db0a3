#pragma once
// AppController: the Client's application delegate. It registers the log-in
// defaults, takes the facade and starts its synchronisation thread, shows
// the splash inside the log-in window, runs the log-in (also automatically,
// with the saved password), follows the server's first lists with a
// progress bar and opens the main window when the server reports the
// initial transfer complete (client command 20). It handles log-out and the
// end of the program.
//
// Threads: client messages reach handleClientMessageDispatch on the thread
// that posted them (normally the synchronisation thread). Command 2 only
// counts there and hands the bar's update to the main thread; command 20
// hands completeLogin to the main thread and waits; command 38 sets the
// passive master job mode right there.
//
// Quitting: applicationShouldTerminate logs out (unless the server is gone)
// and marks the synchronisation thread; applicationWillTerminate releases
// every task waiting for the main thread, then the facade joins the thread
// and tears the client core down.

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>

#include "Client/windows/MainWindowFactory.h"
#include "platform/notify/NotificationCenter.h"

class DIZEzuAPI;
class QAction;
class QObject;
class QCheckBox;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QVLSplashView;

namespace ckit {
class Timer;
}

class AppController {
 public:
  // Registers the log-in and general defaults (nothing is written).
  static void initialize();

  // Takes the facade, starts its synchronisation thread and builds the
  // log-in window and the menus.
  AppController();
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  void applicationDidFinishLaunching();
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
  // Logs out when it may, marks the synchronisation thread; true.
  bool applicationShouldTerminate();
  void applicationWillTerminate();
  // Runs the two above once and ends the event loop (the menu, a quit
  // signal, the last window closing). A quit the operator did not ask for (a
  // quit signal) has nobody to answer an alert: what it loses is written to
  // standard error, and the log-out goes on.
  void requestQuit(bool operatorAsked = true);
  bool isQuitting() const { return quitting_; }

  // Actions.
  void loginToDIZEzuager();
  void logoutOfDIZEzuager();
  void discoverServers();
  void toggleAutoLogin();
  void toggleSavePassword();
  void closeLoginWindowToQuit();

  void setupTextEncoding();
  void setupSplashScreen();
  void endSplashScreenTimer();
  void setupLoginWindow();
  void adjustCheckboxStates();
  void updateLoginProgress();
  void completeLogin();
  void showQoFlowWindow();
  void handleClientMessageDispatch(const platform::Notification& notification);
  // The server shut down (code -25004) or dropped the client (-25005)
  // during the log-in's transfer: says so and gives the log-in back.
  void endInterruptedLogin(int32_t code);

  // What the tests look at.
  QWidget* loginWindow() const { return window_; }
  QLineEdit* usernameField() const { return usernameField_; }
  QLineEdit* passwordField() const { return passwordField_; }
  QLineEdit* serverField() const { return serverField_; }
  QCheckBox* autoLoginCheckbox() const { return autoLoginChbx_; }
  QCheckBox* savePasswordCheckbox() const { return savePasswordChbx_; }
  QPushButton* loginButton() const { return loginButton_; }
  QWidget* feedbackBox() const { return feedbackBox_; }
  QProgressBar* loginProgress() const { return loginProgress_; }
  QVLSplashView* splashScreen() const { return splashScreen_; }
  ClientMainWindow* mainWindow() const { return qoFlowWindowController_.get(); }
  uint32_t jobsReceived() const { return jobsReceived_.load(); }
  bool isObservingClientMessages() const { return observing_; }

 private:
  // The Viewer's client input of the session that ended goes.
  void EndViewerSession();
  void BuildLoginWindow();
  void BuildMenus();
  void StartObserving();
  void StopObserving();
  void SetFieldsEnabled(bool enabled);
  void HideClientWindows();
  // The user closing the log-in window or the main window (the last window
  // of the Client) ends the program.
  void WatchClose(QWidget* window);

  DIZEzuAPI& theDIZEzuAPI;
  QPointer<QWidget> window_;
  QLineEdit* usernameField_ = nullptr;
  QLineEdit* passwordField_ = nullptr;
  QLineEdit* serverField_ = nullptr;
  QCheckBox* autoLoginChbx_ = nullptr;
  QCheckBox* savePasswordChbx_ = nullptr;
  QWidget* feedbackBox_ = nullptr;
  QWidget* loginControls_ = nullptr;
  QProgressBar* loginProgress_ = nullptr;
  QPushButton* loginButton_ = nullptr;
  QPushButton* findServersButton_ = nullptr;
  QVLSplashView* splashScreen_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QAction* aboutMenu_ = nullptr;
  QAction* hideMenu_ = nullptr;
  QAction* quitMenu_ = nullptr;
  QAction* helpMenu_ = nullptr;
  std::unique_ptr<ckit::Timer> splashTimer_;
  std::unique_ptr<ClientMainWindow> qoFlowWindowController_;
  // The main window's size and place when the last session's window closed
  // (empty before the first): the next session's window opens there.
  QByteArray mainWindowGeometry_;
  std::atomic<uint32_t> jobsReceived_{0};
  platform::NotificationCenter::Token observer_ = 0;
  bool observing_ = false;
  bool quitting_ = false;
  bool terminated_ = false;
  bool closingMainWindow_ = false;
  std::unique_ptr<QObject> closeWatcher_;
};
