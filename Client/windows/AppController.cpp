#include "Client/windows/AppController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/LoginRules.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/Timer.h"
#include "Client/kit/WaitCursor.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/viewer/JobFileViewer.h"
#include "Client/windows/SplashView.h"
#include "Client/windows/logic/MainWindowRules.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/alert/Alert.h"
#include "platform/mainqueue/MainQueue.h"
#include "platform/session/Session.h"

namespace {

// Calls `closed` when the user closes a watched window.
class CloseWatcher : public QObject {
 public:
  explicit CloseWatcher(std::function<void(QObject*)> closed) : closed_(std::move(closed)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) closed_(watched);
    return false;
  }

 private:
  std::function<void(QObject*)> closed_;
};

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

QString AppText(const std::string& key, const std::string& english) {
  return ckit::Localized(key, english);
}

}  // namespace

void AppController::initialize() {
  QVLPreferenceController::RegisterLoginDefaults();
}

AppController::AppController() : theDIZEzuAPI(DIZEzuAPI::sharedDIZEzuAPI()) {
  // The log-in reply is read by the synchronisation pass: the thread runs
  // before any log-in.
  theDIZEzuAPI.createSyncThread();
  jobsReceived_ = 0;
  closeWatcher_ = std::make_unique<CloseWatcher>([this](QObject* window) {
    if (quitting_ || closingMainWindow_) return;
    // The log-in window closes to quit only while it is the Client's window.
    if (window == window_.data() && qoFlowWindowController_) return;
    if (applicationShouldTerminateAfterLastWindowClosed()) requestQuit();
  });
  BuildLoginWindow();
  BuildMenus();
  WatchClose(window_);
}

void AppController::WatchClose(QWidget* window) {
  window->installEventFilter(closeWatcher_.get());
}

AppController::~AppController() {
  StopObserving();
  if (window_) {
    window_->removeEventFilter(closeWatcher_.get());
    delete window_.data();
  }
}

void AppController::BuildLoginWindow() {
  auto* window = new QWidget(nullptr, Qt::Window);
  window_ = window;
  window->setAttribute(Qt::WA_QuitOnClose, false);
  window->setWindowTitle(AppText("CLIENT_DIALOG_LOGIN", "Log In"));
  auto* layout = new QVBoxLayout(window);
  // The window is as large as what it shows (the splash, the form, the
  // progress): a form that gains nothing from more room, so the window
  // manager draws no resize handle, which showed as a stray line under the
  // buttons.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  splashScreen_ = new QVLSplashView(window);
  splashScreen_->hide();
  layout->addWidget(splashScreen_, 0, Qt::AlignCenter);

  loginControls_ = new QWidget(window);
  auto* controls = new QVBoxLayout(loginControls_);
  controls->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout();
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  usernameField_ = new QLineEdit(loginControls_);
  passwordField_ = new QLineEdit(loginControls_);
  passwordField_->setEchoMode(QLineEdit::Password);
  serverField_ = new QLineEdit(loginControls_);
  for (QLineEdit* field : {usernameField_, passwordField_, serverField_})
    field->setMinimumWidth(220);
  form->addRow(QObject::tr("User Name:"), usernameField_);
  form->addRow(QObject::tr("Password:"), passwordField_);
  form->addRow(QObject::tr("Server:"), serverField_);
  controls->addLayout(form);

  auto* boxes = new QHBoxLayout();
  autoLoginChbx_ = new QCheckBox(QObject::tr("Auto Login"), loginControls_);
  savePasswordChbx_ = new QCheckBox(QObject::tr("Save Password"), loginControls_);
  boxes->addWidget(autoLoginChbx_);
  boxes->addWidget(savePasswordChbx_);
  boxes->addStretch(1);
  controls->addLayout(boxes);

  auto* buttons = new QHBoxLayout();
  findServersButton_ = new QPushButton(ThemeIcon("system-search", QStyle::SP_BrowserReload),
                                       QObject::tr("Find Servers"), loginControls_);
  loginButton_ = new QPushButton(ThemeIcon("network-connect", QStyle::SP_DialogOkButton),
                                 AppText("CLIENT_DIALOG_LOGIN", "Log In"), loginControls_);
  // Return logs in from any field of the window.
  ckit::MakeDefaultButton(loginButton_);
  loginButton_->setAutoDefault(true);
  buttons->addWidget(findServersButton_);
  buttons->addStretch(1);
  buttons->addWidget(loginButton_);
  controls->addLayout(buttons);
  layout->addWidget(loginControls_);

  auto* feedback = new QGroupBox(window);
  feedbackBox_ = feedback;
  auto* feedbackLayout = new QVBoxLayout(feedback);
  feedbackLayout->addWidget(new QLabel(QObject::tr("Receiving jobs from the server"), feedback));
  loginProgress_ = new QProgressBar(feedback);
  loginProgress_->setTextVisible(false);
  feedbackLayout->addWidget(loginProgress_);
  feedback->hide();
  layout->addWidget(feedback);

  QObject::connect(loginButton_, &QPushButton::clicked, window, [this] { loginToDIZEzuager(); });
  QObject::connect(findServersButton_, &QPushButton::clicked, window,
                   [this] { discoverServers(); });
  QObject::connect(autoLoginChbx_, &QCheckBox::clicked, window, [this] { toggleAutoLogin(); });
  QObject::connect(savePasswordChbx_, &QCheckBox::clicked, window,
                   [this] { toggleSavePassword(); });
  // The controls wait for the splash.
  autoLoginChbx_->hide();
  savePasswordChbx_->hide();
  SetFieldsEnabled(false);
}

void AppController::BuildMenus() {
  menuBar_ = new QMenuBar(window_);
  window_->layout()->setMenuBar(menuBar_);
  const login::MenuTitles titles = login::ApplicationMenuTitles();
  QMenu* app = menuBar_->addMenu(QString::fromUtf8(login::kProductName));
  aboutMenu_ = app->addAction(ThemeIcon("help-about", QStyle::SP_MessageBoxInformation),
                              QString::fromStdString(titles.about));
  app->addSeparator();
  hideMenu_ = app->addAction(ThemeIcon("window-minimize", QStyle::SP_TitleBarMinButton),
                             QString::fromStdString(titles.hide));
  hideMenu_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  app->addSeparator();
  quitMenu_ = app->addAction(ThemeIcon("application-exit", QStyle::SP_DialogCloseButton),
                             QString::fromStdString(titles.quit));
  quitMenu_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quitMenu_->setShortcutContext(Qt::ApplicationShortcut);
  QMenu* help = menuBar_->addMenu(QObject::tr("Help"));
  helpMenu_ = help->addAction(ThemeIcon("help-contents", QStyle::SP_DialogHelpButton),
                              QString::fromStdString(titles.help));
  // No help book is installed with the Client.
  helpMenu_->setEnabled(false);

  QObject::connect(aboutMenu_, &QAction::triggered, window_, [] {
    ckit::AlertRequest about;
    about.title = login::ApplicationMenuTitles().about;
    about.message = std::string(login::kProductName) + ", the job client of DIR Everore.";
    about.style = ckit::AlertStyle::kInformational;
    ckit::CurrentPrompter().RunAlert(about);
  });
  QObject::connect(hideMenu_, &QAction::triggered, window_, [this] { HideClientWindows(); });
  QObject::connect(quitMenu_, &QAction::triggered, window_, [this] { requestQuit(); });
}

void AppController::HideClientWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isWindow()) w->showMinimized();
  }
}

void AppController::SetFieldsEnabled(bool enabled) {
  usernameField_->setEnabled(enabled);
  passwordField_->setEnabled(enabled);
  serverField_->setEnabled(enabled);
  loginButton_->setEnabled(enabled);
}

// ---- Start-up --------------------------------------------------------------------------

void AppController::applicationDidFinishLaunching() {
  setupTextEncoding();
  setupSplashScreen();
}

void AppController::setupTextEncoding() {
  theDIZEzuAPI.setServerTextEncoding(login::EncodingForLocale(platform::MessagesLocaleName()));
}

void AppController::setupSplashScreen() {
  SetFieldsEnabled(false);
  loginControls_->hide();
  feedbackBox_->hide();
  menuBar_->hide();
  // Borderless while the picture shows.
  window_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  window_->layout()->setContentsMargins(0, 0, 0, 0);
  splashScreen_->show();
  window_->adjustSize();
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window_->move(area.center() - window_->rect().center());
  }
  window_->show();
  window_->raise();
  splashTimer_ = std::make_unique<ckit::Timer>();
  splashTimer_->StartOnce(login::SplashSeconds(QVLPreferenceController::PreferenceAutoLogin()),
                          [this] { endSplashScreenTimer(); });
}

void AppController::endSplashScreenTimer() {
  if (splashTimer_) splashTimer_->Stop();
  window_->hide();
  window_->setWindowFlags(Qt::Window);
  window_->setWindowTitle(AppText("CLIENT_DIALOG_LOGIN", "Log In"));
  window_->layout()->setContentsMargins(11, 11, 11, 11);
  splashScreen_->hide();
  menuBar_->show();
  loginControls_->show();
  window_->adjustSize();
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window_->move(area.center() - window_->rect().center());
  }
  setupLoginWindow();
}

void AppController::setupLoginWindow() {
  SetFieldsEnabled(true);
  usernameField_->setText(QString::fromStdString(QVLPreferenceController::PreferenceUserName()));
  passwordField_->setText(QString::fromStdString(theDIZEzuAPI.userPassword()));
  serverField_->setText(QString::fromStdString(QVLPreferenceController::PreferenceServerIP()));
  autoLoginChbx_->show();
  savePasswordChbx_->show();
  autoLoginChbx_->setChecked(QVLPreferenceController::PreferenceAutoLogin());
  savePasswordChbx_->setChecked(QVLPreferenceController::PreferenceSavePassword());
  adjustCheckboxStates();
  StartObserving();
  window_->show();
  // Back to the size of the fields alone: the progress shown at the last
  // log-in grew the window, which kept an empty band where it was.
  window_->layout()->activate();
  window_->adjustSize();
  window_->raise();
  window_->activateWindow();
  if (usernameField_->text().isEmpty())
    usernameField_->setFocus();
  else
    passwordField_->setFocus();
  if (QVLPreferenceController::PreferenceAutoLogin()) loginToDIZEzuager();
}

void AppController::adjustCheckboxStates() {
  const login::CheckboxStates states =
      login::AdjustCheckboxStates(autoLoginChbx_->isChecked(), savePasswordChbx_->isChecked());
  savePasswordChbx_->setChecked(states.savePasswordChecked);
  savePasswordChbx_->setEnabled(states.savePasswordEnabled);
}

void AppController::toggleAutoLogin() {
  adjustCheckboxStates();
}

void AppController::toggleSavePassword() {
  adjustCheckboxStates();
}

void AppController::discoverServers() {
  theDIZEzuAPI.discoverServers();
}

// ---- Log-in ------------------------------------------------------------------------------

void AppController::loginToDIZEzuager() {
  // A log-in is under way (its fields are disabled): a second one would
  // lay another session's lists over the first's.
  if (!usernameField_->isEnabled()) return;
  jobsReceived_ = 0;
  const std::string user = usernameField_->text().toStdString();
  const std::string password = passwordField_->text().toStdString();
  const std::string server = serverField_->text().toStdString();
  int32_t jobCount = 0;
  const int result = theDIZEzuAPI.loginUser(user, password, server, jobCount);
  if (result != 0) {
    // The log-in's connection is closed once its wait has passed: the server
    // carries out nothing more of it, whatever a time-out says elsewhere.
    if (result == qoerr::kReplyTimeout) {
      theDIZEzuAPI.handleErrorInWords(
          result, AppText("CLIENT_LOGIN_NOT_COMPLETED",
                          "The log-in did not complete: the server did not answer in time, and "
                          "the connection was closed.")
                      .toStdString());
      return;
    }
    // A reply the client refused says what was wrong with it.
    std::string reason;
    const int32_t fault = theDIZEzuAPI.connectionFault(reason);
    theDIZEzuAPI.handleError(login::ShownLoginError(result), 0,
                             fault == result ? reason : std::string());
    return;
  }
  SetFieldsEnabled(false);
  feedbackBox_->show();
  loginProgress_->show();
  if (jobCount > 0) {
    loginProgress_->setRange(0, jobCount);
    loginProgress_->setValue(0);
  } else {
    // A busy bar until the server reports the transfer complete.
    loginProgress_->setRange(0, 0);
  }
  QVLPreferenceController::SetPreferenceUserName(user);
  // With Save password off the saved password is emptied rather than kept.
  if (!theDIZEzuAPI.setUserPassword(savePasswordChbx_->isChecked() ? password : std::string())) {
    ckit::AlertRequest tooLong;
    tooLong.title = AppText("CLIENT_DIALOG_LOGIN", "Log In").toStdString();
    tooLong.message = AppText("CLIENT_PASSWORD_NOT_SAVED",
                              "The password is too long to be saved (at most 121 characters); "
                              "it was not saved. Type it again at the next log-in.")
                          .toStdString();
    tooLong.style = ckit::AlertStyle::kInformational;
    ckit::CurrentPrompter().RunAlert(tooLong);
  }
  QVLPreferenceController::SetPreferenceServerIP(server);
  QVLPreferenceController::SetPreferenceAutoLogin(autoLoginChbx_->isChecked());
  QVLPreferenceController::SetPreferenceSavePassword(savePasswordChbx_->isChecked());
}

void AppController::StartObserving() {
  if (observing_) return;
  observer_ = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName,
      [this](const platform::Notification& n) { handleClientMessageDispatch(n); });
  observing_ = true;
}

void AppController::StopObserving() {
  if (!observing_) return;
  platform::NotificationCenter::Local().RemoveObserver(observer_);
  observing_ = false;
}

void AppController::handleClientMessageDispatch(const platform::Notification& notification) {
  const auto value = [&](const char* key) {
    const auto it = notification.userInfo.find(key);
    return it == notification.userInfo.end() ? 0 : it->second;
  };
  switch (DIZEzuAPI::cmdMessageFromMsgID(value(kClientMessageIdKey))) {
    case 2:
      jobsReceived_.fetch_add(1);
      platform::RunOnMain([this] { updateLoginProgress(); }, false);
      break;
    case 20:
      platform::RunOnMain([this] { completeLogin(); }, true);
      break;
    case 18:
    case 22: {
      // The server shut down or dropped this client before the transfer
      // was complete (a server whose connection closed, or that went silent
      // past the keep-alive's rule, counts as dropping it): the log-in ends
      // and can be made again.
      const int32_t code = DIZEzuAPI::cmdMessageFromMsgID(value(kClientMessageIdKey)) == 18
                               ? mainwin::kServerShutdown
                               : mainwin::kServerDisconnectClient;
      platform::RunOnMain([this, code] { endInterruptedLogin(code); }, false);
      break;
    }
    case 38:
      theDIZEzuAPI.setPassiveMasterJobMode(value(kClientMessageObjectKey) != 0);
      break;
    default:
      break;
  }
}

void AppController::endInterruptedLogin(int32_t code) {
  // Only while logging in; a drop told twice is said once.
  if (quitting_ || !observing_ || usernameField_->isEnabled()) return;
  SetFieldsEnabled(true);
  feedbackBox_->hide();
  loginProgress_->hide();
  // The lists the server sent so far go with the session: a new log-in
  // starts from nothing.
  theDIZEzuAPI.logout();
  window_->adjustSize();
  // A connection the client closed itself (the server sent what cannot be
  // a message) is said as that, not as a server that dropped the client.
  if (code == mainwin::kServerDisconnectClient)
    theDIZEzuAPI.handleDroppedConnection(code);
  else
    theDIZEzuAPI.handleError(code, 0);
  if (usernameField_->text().isEmpty())
    usernameField_->setFocus();
  else
    passwordField_->setFocus();
}

void AppController::updateLoginProgress() {
  if (!observing_ || loginProgress_->maximum() == 0) return;
  loginProgress_->setValue(static_cast<int>(
      std::min<uint32_t>(jobsReceived_.load(), static_cast<uint32_t>(loginProgress_->maximum()))));
}

void AppController::completeLogin() {
  if (quitting_) return;
  showQoFlowWindow();
  if (qoFlowWindowController_) {
    StopObserving();
    window_->hide();
    feedbackBox_->hide();
    loginProgress_->hide();
    qoFlowWindowController_->selectWorkflowByID(
        static_cast<int32_t>(QVLPreferenceController::PreferenceGeneralLastWorkflowView()));
    // Jobs whose records could not be read are missing from the list: said
    // once the window shows, after this call has let the transfer's pass go
    // on (an alert here would hold it while it is up).
    QTimer::singleShot(0, qoFlowWindowController_->Window(), [this] {
      const std::string unread = theDIZEzuAPI.takeUnreadJobRecords();
      if (!unread.empty() && !quitting_) theDIZEzuAPI.handleError(qoerr::kBadChecksum, 0, unread);
    });
  }
  // A busy bar stops; a counting bar keeps its count.
  if (loginProgress_->maximum() == 0) loginProgress_->setRange(0, 1);
}

void AppController::showQoFlowWindow() {
  if (!qoFlowWindowController_) {
    qoFlowWindowController_ = MakeMainWindow(
        {.logOut = [this] { logoutOfDIZEzuager(); }, .quit = [this] { requestQuit(); }});
    if (qoFlowWindowController_) {
      WatchClose(qoFlowWindowController_->Window());
      // Where the operator left the last session's window, kept on the
      // screen should that have changed meanwhile.
      if (!mainWindowGeometry_.isEmpty())
        qoFlowWindowController_->Window()->restoreGeometry(mainWindowGeometry_);
    }
  }
  if (qoFlowWindowController_) {
    QWidget* w = qoFlowWindowController_->Window();
    w->show();
    w->raise();
    w->activateWindow();
  }
}

void AppController::logoutOfDIZEzuager() {
  QVLPreferenceController::SetPreferenceAutoLogin(false);
  theDIZEzuAPI.beginSessionEnd();
  if (qoFlowWindowController_) {
    // The session's other windows go with it, as at the quit: a job's window
    // left open would show a job the next session may not have.
    qoFlowWindowController_->closeAllOtherVisibleWindows();
    mainWindowGeometry_ = qoFlowWindowController_->Window()->saveGeometry();
    closingMainWindow_ = true;
    qoFlowWindowController_->Window()->close();
    qoFlowWindowController_.reset();
    closingMainWindow_ = false;
  }
  feedbackBox_->hide();
  setupLoginWindow();
  theDIZEzuAPI.logout();
  EndViewerSession();
}

void AppController::EndViewerSession() {
  // The Viewer would keep showing the ended session's pages, which the next
  // session (another user, another server) could take for its own.
  const ckit::WaitCursor wait;
  QVLJobFileViewer::EndViewerSession();
}

// ---- The end -------------------------------------------------------------------------

void AppController::closeLoginWindowToQuit() {
  window_->close();
  requestQuit();
}

bool AppController::applicationShouldTerminate() {
  if (!theDIZEzuAPI.appDisconnectedQuitting() && qoFlowWindowController_ &&
      qoFlowWindowController_->closeAllOtherVisibleWindows()) {
    theDIZEzuAPI.logout();
  }
  theDIZEzuAPI.cancelSyncThread();
  EndViewerSession();
  return true;
}

void AppController::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  StopObserving();
  // A pass waiting for the main thread is released before the facade joins
  // its thread; then the core goes.
  platform::BeginShutdown();
  theDIZEzuAPI.CleanUp();
}

namespace {

void WriteAlertToStandardError(const std::string& title, const std::string& message) {
  std::fprintf(stderr, "orrindel-client: %s%s%s\n", title.c_str(), message.empty() ? "" : " ",
               message.c_str());
}

// A quit signal has nobody to answer an alert: they go to standard error.
void AnswerNoMoreAlerts() {
  platform::SetAlertHandler(
      [](const platform::AlertText& text) { WriteAlertToStandardError(text.title, text.message); });
  platform::SetBeepHandler({});
}

// The alerts already open when a quit signal comes: the quit ends their
// loops, so what each says is written out before it goes.
void WriteOutOpenAlerts() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box == nullptr || !box->isVisible() || !box->isModal()) continue;
    WriteAlertToStandardError(box->text().toStdString(), box->informativeText().toStdString());
    // The answer Escape gives (No, Cancel): a rejected box answers its
    // default button, which in some asks deletes or releases.
    if (QAbstractButton* escape = box->escapeButton())
      escape->click();
    else
      box->reject();
  }
}

}  // namespace

void AppController::requestQuit(bool operatorAsked) {
  // A modal alert would hold the log-out until answered, and the session
  // that sent the signal ends the program before anyone does: what an open
  // alert says (the operator's quit waiting on a name or changes it loses,
  // a log-out's lost changes) is written out and the alert goes.
  if (!operatorAsked) {
    AnswerNoMoreAlerts();
    WriteOutOpenAlerts();
  }
  if (quitting_) return;
  quitting_ = true;
  theDIZEzuAPI.beginSessionEnd();
  // What the main window's close loses is said while it still shows it.
  if (qoFlowWindowController_) qoFlowWindowController_->windowClosing();
  applicationShouldTerminate();
  // A window still open closes as the program's close: the application's
  // quit would close it as if the operator had, and a window that stays open
  // for what was typed in it would stop the quit.
  ckit::WindowRegistry::CloseAll();
  QCoreApplication::quit();
}
