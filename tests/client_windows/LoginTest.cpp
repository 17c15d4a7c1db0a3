// The log-in window against the stand-in server: auto-login after the
// splash, the progress bar and the main window, the saved preferences, a
// refused log-in's alert, log-out (which closes the session's other
// windows) and quitting (a name typed in the New Workflow sheet said lost
// first, in an alert or, at a quit signal, on standard error).

#include <unistd.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobsTree.h"
#include "Client/api/LoginRules.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/Timer.h"
#include "Client/viewer/JobFileViewer.h"
#include "Client/windows/AppController.h"
#include "Client/windows/JobInfo.h"
#include "Client/windows/QoFlowWindow.h"
#include "Client/windows/SplashView.h"
#include "platform/clock/Ticks.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/client_viewer/RecordingPeer.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/FastTicks.h"
#include "tests/support/StandinProcess.h"

namespace fs = std::filesystem;

namespace {

// Three jobs, so that the log-in announces three and the bar counts them.
constexpr const char* kFixture = R"({
  "users": [{"name": "demo", "password": "demo", "rights": 63, "options": 1},
            {"name": "long", "password": "01234567890123456789012345678901", "rights": 63,
             "options": 1}],
  "workflows": [{"id": 1, "name": "Plates", "steps": [{"name": "RIP", "handle": 1, "type": 20}]}],
  "jobs": [{"number": 1, "name": "One", "workflow": "Plates"},
           {"number": 2, "name": "Two", "workflow": "Plates"},
           {"number": 3, "name": "Three", "workflow": "Plates"}]
})";

}  // namespace

class LoginTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    ::setenv("XDG_CONFIG_HOME", config_.path().toUtf8().constData(), 1);
    fixturePath_ = config_.filePath("fixture.json").toStdString();
    std::ofstream(fixturePath_) << kFixture;
    QVLPreferenceController::RegisterStartupDefaults();
    AppController::initialize();
    InstallQoFlowWindow();
    ckit::SetLocalizedTexts(login::EnglishTexts());
  }

  void init() {
    server_ = std::make_unique<StandinProcess>(
        std::vector<std::string>{"--fixture", fixturePath_, "--port", "0", "--timeout", "60"});
    QVERIFY(server_->Started());
    port_ = server_->Port();
    QVERIFY(!port_.empty());
    platform::ResetMainQueue();
    prompter_ = std::make_unique<ckit::ScriptedPrompter>();
    prompter_->Install();
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    api.Restart();
    api.setServerPort(port_);
    QVLPreferenceController::SetPreferenceUserName("demo");
    QVLPreferenceController::SetPreferenceServerIP("127.0.0.1");
    QVLPreferenceController::SetPreferenceAutoLogin(false);
    QVLPreferenceController::SetPreferenceSavePassword(false);
    QVLPreferenceController::SetPreferencePassword("");
  }

  void cleanup() {
    if (controller_) {
      controller_->requestQuit();
      controller_->applicationWillTerminate();
      controller_.reset();
    }
    server_.reset();
  }

  void autoLoginCountsTheJobsAndOpensTheMainWindow() {
    DIZEzuAPI::sharedDIZEzuAPI().setUserPassword("demo");
    QVLPreferenceController::SetPreferenceAutoLogin(true);
    QVLPreferenceController::SetPreferenceSavePassword(true);
    platform::ManualTicks clock;
    Start();
    QVERIFY(controller_->splashScreen()->isVisible());
    QVERIFY(!controller_->usernameField()->isEnabled());
    // The splash lasts 0.5 seconds with auto-login.
    clock.Advance(29);
    QCOMPARE(ckit::RunDueTimers(), size_t(0));
    clock.Advance(2);
    QCOMPARE(ckit::RunDueTimers(), size_t(1));
    QCOMPARE(server_->LineStartingWith("LOGIN"), std::string("LOGIN 1 demo 0"));
    QVERIFY(controller_->savePasswordCheckbox()->isChecked());
    QVERIFY(!controller_->savePasswordCheckbox()->isEnabled());
    QCOMPARE(controller_->loginProgress()->maximum(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    QCOMPARE(controller_->jobsReceived(), 3u);
    QCOMPARE(controller_->loginProgress()->value(), 3);
    QVERIFY(controller_->mainWindow()->Window()->isVisible());
    QVERIFY(!controller_->loginWindow()->isVisible());
    QVERIFY(!controller_->isObservingClientMessages());
    QCOMPARE(QVLPreferenceController::PreferenceServerIP(), std::string("127.0.0.1"));
    QVERIFY(!QVLPreferenceController::PreferencePassword().empty());
    QCOMPARE(DIZEzuAPI::sharedDIZEzuAPI().userPassword(), std::string("demo"));
    // Log-out: the server hears it, the log-in window is back, auto-login off.
    controller_->logoutOfDIZEzuager();
    QCOMPARE(server_->LineStartingWith("LOGOUT"), std::string("LOGOUT 1"));
    QVERIFY(controller_->mainWindow() == nullptr);
    QVERIFY(controller_->loginWindow()->isVisible());
    QVERIFY(controller_->passwordField()->hasFocus() || !QApplication::focusWidget());
    QVERIFY(!QVLPreferenceController::PreferenceAutoLogin());
  }

  // The log-out closes the session's other windows as the quit does: a job's
  // information window holding a text the client encoding cannot hold sends
  // nothing and goes with one alert that names the text lost.
  void theLogOutClosesTheSessionsOtherWindows() {
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    controller_->passwordField()->setText("demo");
    QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    QCOMPARE(server_->LineStartingWith("LOGIN"), std::string("LOGIN 1 demo 0"));
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    const ClientTextEncoding previous = api.clientEncoding();
    QPointer<QVLJobInfoController> info = JobTwoNamedWhatLatin1CannotHold();
    QVERIFY(info);
    QVERIFY(info->isWindowModified());
    controller_->logoutOfDIZEzuager();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    api.setServerTextEncoding(previous);
    // Nothing for the job before the log-out.
    std::string line = server_->Line(5000);
    for (; !line.empty() && line.rfind("LOGOUT", 0) != 0; line = server_->Line(5000))
      QVERIFY2(line.rfind("JOB", 0) != 0, line.c_str());
    QCOMPARE(line, std::string("LOGOUT 1"));
    QVERIFY(!info);
    QCOMPARE(prompter_->AlertTitles().size(), size_t{1});
    QVERIFY2(
        prompter_->AlertTitles()[0].ends_with(" Job 2's changes are lost: name \"Two \u2603\"."),
        prompter_->AlertTitles()[0].c_str());
  }

  // The log-out and the quit end the session whose pages the Viewer shows:
  // its client input goes (DELT), where the Viewer kept showing them to the
  // next session, another user's or another server's.
  void theSessionsEndRemovesTheViewersClientInput_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("log-out") << false;
    QTest::newRow("quit") << true;
  }
  void theSessionsEndRemovesTheViewersClientInput() {
    QFETCH(bool, quit);
    const fs::path root = config_.path().toStdString() + "/viewer-session";
    fs::create_directories(root / "home" / "TWViewers");
    const fs::path program = root / "home" / "TWViewers" / "viewer";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    ::setenv("VIEWER_RC_SOCKET", (root / "rc" / "remote.sock").c_str(), 1);
    viewertest::RecordingPeer peer((root / "rc" / "remote.sock").string());
    QVERIFY(peer.Start());
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    CJobViewer& viewer = QVLJobFileViewer::SharedJobViewer();
    viewer.SetReplyDeadline(std::chrono::milliseconds(2000));
    DIZEzuAPI::sharedDIZEzuAPI().setUserPassword("demo");
    QVLPreferenceController::SetPreferenceAutoLogin(true);
    platform::ManualTicks clock;
    Start();
    clock.Advance(ckit::SecondsToTicks(0.5) + 1);
    ckit::RunDueTimers();
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    // The Viewer's program is looked for in the Client's resources.
    ::setenv("CLIENT_HOME", (root / "home").c_str(), 1);
    viewer.SetInputFolder("share:Jobs:J1:");
    viewer.OpenView(3);
    ::unsetenv("CLIENT_HOME");
    QVERIFY(viewer.IsReady());
    peer.Clear();
    if (!quit) {
      controller_->logoutOfDIZEzuager();
      QCOMPARE(peer.Commands(), std::vector<std::string>{"DELT"});
    }
    // A quit after the log-out has no client input left to remove.
    controller_->requestQuit();
    controller_->applicationWillTerminate();
    controller_.reset();
    QCOMPARE(peer.Commands(), std::vector<std::string>{"DELT"});
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    ::unsetenv("VIEWER_RC_SOCKET");
  }

  // The log-out's alert naming a job window's lost changes belongs to that
  // window, where it took the active window (the main window): a window
  // manager that keeps the focus where it is left the job's window behind
  // the main window while its alert named what it showed. With the alert
  // as its child, the window comes up with it.
  void theLogOutsAlertOnAJobWindowBelongsToThatWindow() {
    platform::ManualTicks clock;
    DIZEzuAPI::sharedDIZEzuAPI().setUserPassword("demo");
    QVLPreferenceController::SetPreferenceAutoLogin(true);
    Start();
    clock.Advance(ckit::SecondsToTicks(0.5) + 1);
    ckit::RunDueTimers();
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    const ClientTextEncoding previous = api.clientEncoding();
    QPointer<QVLJobInfoController> info = JobTwoNamedWhatLatin1CannotHold();
    QVERIFY(info);
    QApplication::setActiveWindow(controller_->mainWindow()->Window());
    ckit::QtPrompter real;
    real.Install();
    bool onTheJobsWindow = false;
    QString alertText;
    QObject timers;  // the timer goes with the test
    QTimer::singleShot(50, &timers, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        onTheJobsWindow = info && box->parentWidget() == info.data();
        alertText = box->text();
        box->accept();
      }
    });
    controller_->logoutOfDIZEzuager();
    prompter_->Install();
    api.setServerTextEncoding(previous);
    QVERIFY2(alertText.contains("Job 2's changes are lost"), qPrintable(alertText));
    QVERIFY(onTheJobsWindow);
  }

  // The main window opens where the operator left it in the last session,
  // log-out after log-out, as any window keeps its place (the first
  // session's window has the layout's size); the log-in window comes back
  // at the size of its fields.
  void theMainWindowKeepsItsSizeAndPlaceAcrossLogOuts() {
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    const QRect moved(QPoint(40, 50), QSize(760, 520));
    const QSize logInSize = controller_->loginWindow()->size();
    for (int session = 0; session < 3; ++session) {
      controller_->passwordField()->setText("demo");
      QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
      QWidget* window = controller_->mainWindow()->Window();
      QVERIFY(window->isVisible());
      if (session == 0) {
        QVERIFY(window->size() != moved.size());
        window->setGeometry(moved);
      } else {
        QCOMPARE(window->geometry(), moved);
      }
      controller_->logoutOfDIZEzuager();
      // The server numbers each connection: the last one may not be closed
      // yet when the next logs in.
      QVERIFY(server_->LineStartingWith("LOGOUT").starts_with("LOGOUT "));
      QVERIFY(controller_->loginWindow()->isVisible());
      // The log-in window is back at its size: the progress it showed left
      // no empty band.
      QCOMPARE(controller_->loginWindow()->size(), logInSize);
    }
  }

  // The server gone during the log-in's transfer (its log-in answered, the
  // connection then closed): Log In is off meanwhile, so no second session
  // lays its lists over the first's; when the closed connection drops the
  // client the alert says so in words and the log-in window is back with
  // its fields; the next log-in, with the server back, starts from nothing.
  void aServerLostDuringTheTransferGivesTheLogInBack() {
    platform::ManualTicks clock;
    StandinProcess lost("expect 1\nreply\nclose\n");
    QVERIFY(lost.Started());
    const std::string lostPort = lost.Port();
    QVERIFY(!lostPort.empty());
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    api.setServerPort(lostPort);
    Start();
    EndSplash(clock, 2.3);
    controller_->passwordField()->setText("demo");
    QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    QVERIFY(!controller_->usernameField()->isEnabled());
    QVERIFY(!controller_->loginButton()->isEnabled());
    controller_->loginToDIZEzuager();  // Return in a field: nothing
    QVERIFY(controller_->feedbackBox()->isVisible());
    for (int turn = 0; turn < 50 && prompter_->AlertTitles().empty(); ++turn) {
      clock.Advance(130 * 60);
      QTest::qWait(100);
    }
    QCOMPARE(prompter_->AlertTitles(),
             std::vector<std::string>{"The server has disconnected this client."});
    QCOMPARE(prompter_->Records().back().message, std::string("-25005"));
    QVERIFY(controller_->usernameField()->isEnabled());
    QVERIFY(controller_->loginButton()->isEnabled());
    QVERIFY(!controller_->feedbackBox()->isVisible());
    QVERIFY(controller_->mainWindow() == nullptr);

    api.setServerPort(port_);
    controller_->passwordField()->setText("demo");
    QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    QCOMPARE(server_->LineStartingWith("LOGIN"), std::string("LOGIN 1 demo 0"));
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    QCOMPARE(controller_->jobsReceived(), 3u);
  }

  // A hostile server's log-in: a reply cut short (its header and one byte
  // of the 552 of a log-in reply), or, during the log-in's transfer, a frame
  // whose length word no message can have or one the end of the stream cuts
  // short. The first is refused, where its missing fields were read as
  // zeros and the log-in went on; the others are said as what was wrong
  // with the stream, where they read as the server dropping the client
  // (-25005). The log-in window is back either way.
  void aHostileLogInReplyIsSaidAsWhatItIs() {
    const struct {
      const char* script;
      std::string title;
    } cases[] = {
        // The server keeps the connection open afterwards: what closes it
        // is the client's doing.
        {"expect 1\nreply len=29\nsleep 20000\n",
         "A message from the server was damaged. The log-in reply holds 29 bytes; a log-in "
         "reply holds 552."},
        {"expect 1\nreply\nrawlength 99999999\nsleep 20000\n",
         "A message from the server was damaged. Its length word gave 99999999 bytes, which no "
         "message can have (28 to 16777216); the client closed the connection."},
        {"expect 1\nreply\nrawlength 100\nclose\n",
         "A message from the server was damaged. The connection ended inside a message, after 28 "
         "of its 100 bytes."},
    };
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    for (const auto& c : cases) {
      StandinProcess hostile(c.script);
      QVERIFY(hostile.Started());
      const std::string port = hostile.Port();
      QVERIFY(!port.empty());
      api.setServerPort(port);
      const size_t alerts = prompter_->Records().size();
      controller_->passwordField()->setText("demo");
      QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
      // The transfer's passes run on the synchronisation thread's clock.
      for (int turn = 0; turn < 200 && prompter_->Records().size() == alerts; ++turn) {
        clock.Advance(60);
        QTest::qWait(50);
      }
      QVERIFY(prompter_->Records().size() > alerts);
      QCOMPARE(prompter_->AlertTitles().back(), c.title);
      QCOMPARE(prompter_->Records().back().message, std::string("-20007"));
      QVERIFY(controller_->usernameField()->isEnabled());
      QVERIFY(!controller_->feedbackBox()->isVisible());
      QVERIFY(controller_->mainWindow() == nullptr);
    }
  }

  void overLongPasswordLogsInWholeButIsNotSaved() {
    DIZEzuAPI::sharedDIZEzuAPI().setUserPassword("demo");  // an earlier one
    QVLPreferenceController::SetPreferenceSavePassword(true);
    QVLPreferenceController::SetPreferenceUserName("long");
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    QVERIFY(controller_->savePasswordCheckbox()->isChecked());
    // 130 characters: the saved form would keep 121; the log-in record
    // carries what its password field holds, as for any password.
    controller_->passwordField()->setText(
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567"
        "890123456789012345678901234567890123456789");
    QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    QCOMPARE(server_->LineStartingWith("LOGIN"), std::string("LOGIN 1 long 0"));
    QCOMPARE(prompter_->AlertTitles(), std::vector<std::string>{"Log In"});
    QVERIFY(prompter_->Records().back().message.find("too long to be saved") != std::string::npos);
    QCOMPARE(QVLPreferenceController::PreferencePassword(), std::string());
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
  }

  void savePasswordOffStoresAnEmptyPassword() {
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    QVERIFY(!controller_->savePasswordCheckbox()->isChecked());
    controller_->passwordField()->setText("demo");
    QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    QCOMPARE(server_->LineStartingWith("LOGIN"), std::string("LOGIN 1 demo 0"));
    QCOMPARE(QVLPreferenceController::PreferencePassword(), std::string());
    QCOMPARE(QVLPreferenceController::PreferenceUserName(), std::string("demo"));
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
  }

  // Return in a field logs in, as the Log In button does.
  void returnInAFieldLogsIn() {
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    controller_->passwordField()->setText("demo");
    controller_->loginWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(controller_->loginWindow()));
    QTest::keyClick(controller_->passwordField(), Qt::Key_Return);
    QCOMPARE(server_->LineStartingWith("LOGIN"), std::string("LOGIN 1 demo 0"));
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
  }

  // The log-in window keeps the size of what it shows, the splash and then
  // the form: a window of one size gets no resize handle from the window
  // manager below its buttons. It lies within the screen's room.
  void theLogInWindowIsOfOneSizeThatFitsTheScreen() {
    platform::ManualTicks clock;
    Start();
    QWidget* window = controller_->loginWindow();
    QCOMPARE(window->minimumSize(), window->maximumSize());
    EndSplash(clock, 2.3);
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->size(), window->sizeHint());
    const QRect area = window->screen()->availableGeometry();
    QVERIFY(window->width() <= area.width() && window->height() <= area.height());
    for (QWidget* control : {static_cast<QWidget*>(controller_->passwordField()),
                             static_cast<QWidget*>(controller_->loginButton())})
      QVERIFY(window->rect().contains(QRect(control->mapTo(window, QPoint()), control->size())));
  }

  // A log-in the server does not answer in time: the client closes its
  // connection, so the alert says that the log-in did not complete and the
  // connection was closed (before, that the server might still carry it
  // out). The log-in window is back.
  void aLogInNotAnsweredInTimeSaysTheConnectionWasClosed() {
    platform::ManualTicks clock;
    StandinProcess silent("expect 1\nsleep 20000\n");
    QVERIFY(silent.Started());
    const std::string silentPort = silent.Port();
    QVERIFY(!silentPort.empty());
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    api.setServerPort(silentPort);
    Start();
    EndSplash(clock, 2.3);
    controller_->passwordField()->setText("demo");
    {
      const FastTicks fast(50);
      QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    }
    FastTicks::Restore();
    QCOMPARE(prompter_->AlertTitles(),
             std::vector<std::string>{login::EnglishTexts().at("CLIENT_LOGIN_NOT_COMPLETED")});
    QCOMPARE(prompter_->Records().back().message, std::string("-30011"));
    QVERIFY(controller_->usernameField()->isEnabled());
    QVERIFY(!controller_->feedbackBox()->isVisible());
    QVERIFY(controller_->mainWindow() == nullptr);
  }

  // Job records cut on the way at log-in: the jobs are missing from the
  // list, which an alert says once the main window shows (how many, which
  // job numbers); the next record of such a job that can be read lists it.
  // Before, they were dropped without a word and never came back.
  void jobRecordsCutAtLogInAreSaidAndListedByTheirNextRecord() {
    server_->Control("job cut 1 2");
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    controller_->passwordField()->setText("demo");
    QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    QTRY_COMPARE(prompter_->AlertTitles(),
                 std::vector<std::string>{
                     "A message from the server was damaged. The server sent 2 job records that "
                     "could not be read (jobs 1, 2): those jobs are not listed, or not brought up "
                     "to date, until the server sends records of them that can be read."});
    QCOMPARE(prompter_->Records().back().message, std::string("-20007"));
    QoFlowWindowController* main = QoFlowWindowController::Shared();
    QVERIFY(main);
    QTRY_VERIFY2(main->dumpJobsOutline().find("Three") != std::string::npos,
                 main->dumpJobsOutline().c_str());
    QVERIFY2(main->dumpJobsOutline().find("One") == std::string::npos,
             main->dumpJobsOutline().c_str());
    server_->Control("job update 1");
    QTRY_VERIFY2(main->dumpJobsOutline().find("One") != std::string::npos,
                 main->dumpJobsOutline().c_str());
    QVERIFY2(main->dumpJobsOutline().find("Two") == std::string::npos,
             main->dumpJobsOutline().c_str());
  }

  void aRefusedLogInShowsItsCodeUnderItsKeysText() {
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    controller_->passwordField()->setText("wrong");
    QTest::mouseClick(controller_->loginButton(), Qt::LeftButton);
    QCOMPARE(server_->LineStartingWith("LOGIN"), std::string("LOGIN 1 demo -22002"));
    QCOMPARE(prompter_->AlertTitles(),
             std::vector<std::string>{login::EnglishTexts().at("LOC_QOSEC_Bad_Username_Password")});
    QCOMPARE(prompter_->Records().back().message, std::string("-22002"));
    QVERIFY(controller_->usernameField()->isEnabled());
    QVERIFY(!controller_->feedbackBox()->isVisible());
  }

  void quittingAtTheLogInWindowSendsNoLogOut() {
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 2.3);
    controller_->requestQuit();
    controller_->applicationWillTerminate();
    QVERIFY(!DIZEzuAPI::sharedDIZEzuAPI().isInitialized());
    QCOMPARE(server_->LineStartingWith("LOGOUT", 1000), std::string());
    controller_.reset();
  }

  // Quitting while the server pushes job changes: the log-out goes out and
  // the thread ends, though a pass may be waiting for the main thread.
  void quittingWhileTheServerPushesEndsCleanly() {
    DIZEzuAPI::sharedDIZEzuAPI().setUserPassword("demo");
    QVLPreferenceController::SetPreferenceAutoLogin(true);
    platform::ManualTicks clock;
    Start();
    EndSplash(clock, 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    for (int i = 0; i < 30; ++i) server_->Control("job state 1 " + std::to_string(i % 5));
    controller_->requestQuit();
    controller_->applicationWillTerminate();
    QCOMPARE(server_->LineStartingWith("LOGOUT"), std::string("LOGOUT 1"));
    QVERIFY(!DIZEzuAPI::sharedDIZEzuAPI().isInitialized());
    controller_.reset();
  }

  // The quit with a name typed in the New Workflow sheet names it while the
  // sheet still shows it, before the log-out goes (before, the alert came
  // after the application's quit had been asked for, which ends every event
  // loop: the program ended with the alert at most flashed). The lost
  // server's quit goes the same way.
  void quittingNamesTheNewWorkflowNotCreatedFirst() {
    const QString name = QString::fromUtf8("\xC3\x89preuves \xE6\x97\xA5\xE6\x9C\xAC");
    platform::ManualTicks clock;
    QPointer<QDialog> sheet = TypeNewWorkflowName(clock, name);
    QVERIFY(sheet);
    HookedPrompter prompter;
    prompter.Install();
    bool shown = false;
    std::string sentBefore;
    prompter.during = [&] {
      shown = sheet && sheet->isVisible();
      sentBefore = server_->LineStartingWith("LOGOUT", 300);
    };
    controller_->requestQuit();
    prompter_->Install();
    QCOMPARE(prompter.AlertTitles(), std::vector<std::string>{LostName(name)});
    QVERIFY(shown);
    QCOMPARE(sentBefore, std::string());
    QCOMPARE(server_->LineStartingWith("LOGOUT"), std::string("LOGOUT 1"));
    QVERIFY(!server_->LineStartingWith("WORKFLOW ", 300).size());
    controller_->applicationWillTerminate();
    controller_.reset();
  }

  // A quit signal has nobody to answer an alert, and the session that sent
  // it may end the program soon after: the lost name is written to standard
  // error and the log-out goes at once (an alert waiting for its OK held the
  // log-out, and a second signal did nothing).
  void aQuitSignalWritesTheLostNameAndLogsOutAtOnce() {
    const QString name = QString::fromUtf8(
        "Pr\xC3\xBC"
        "fdruck");
    platform::ManualTicks clock;
    QPointer<QDialog> sheet = TypeNewWorkflowName(clock, name);
    QVERIFY(sheet);
    const std::string written = StderrDuring([&] { controller_->requestQuit(false); });
    prompter_->Install();
    QCOMPARE(prompter_->AlertTitles(), std::vector<std::string>{});
    QCOMPARE(server_->LineStartingWith("LOGOUT"), std::string("LOGOUT 1"));
    QVERIFY2(written.find("orrindel-client: " + LostName(name)) != std::string::npos,
             "the lost name on standard error");
    controller_->applicationWillTerminate();
    controller_.reset();
  }

  // A quit signal while the operator's own quit waits on an alert (the name
  // typed in the New Workflow sheet is lost): the alert is written to
  // standard error and goes, and the quit logs out and ends. Before, the
  // signal did nothing more and the quit waited for the operator's OK.
  void aQuitSignalUnderTheOperatorsQuitAlertEndsIt() {
    const QString name = QString::fromUtf8("\xE6\xA0\xA1\xE6\xAD\xA3 \xC3\xA9t\xC3\xA9");
    platform::ManualTicks clock;
    QPointer<QDialog> sheet = TypeNewWorkflowName(clock, name);
    QVERIFY(sheet);
    ckit::QtPrompter real;
    real.Install();
    QObject timers;  // the timers go with the test
    bool boxSeen = false, answeredByTest = false;
    QuitSignalWhenAnAlertShows(timers, boxSeen, answeredByTest);
    const std::string written = StderrDuring([&] { controller_->requestQuit(); });
    prompter_->Install();
    QVERIFY(boxSeen);
    QVERIFY(!answeredByTest);
    QCOMPARE(server_->LineStartingWith("LOGOUT"), std::string("LOGOUT 1"));
    QVERIFY2(written.find("orrindel-client: " + LostName(name)) != std::string::npos,
             "the alert's text on standard error");
    controller_->applicationWillTerminate();
    controller_.reset();
  }

  // A quit signal while the log-out's alert names a job window's lost
  // changes: the quit ends the alert's loop and deletes the window that the
  // alert belongs to, and the alert's text is written to standard error.
  // Before, the text was lost, and the box freed with its window was read.
  void aQuitSignalUnderTheLogOutsAlertWritesItOut() {
    platform::ManualTicks clock;
    DIZEzuAPI::sharedDIZEzuAPI().setUserPassword("demo");
    QVLPreferenceController::SetPreferenceAutoLogin(true);
    Start();
    clock.Advance(ckit::SecondsToTicks(0.5) + 1);
    ckit::RunDueTimers();
    QTRY_VERIFY_WITH_TIMEOUT(controller_->mainWindow() != nullptr, 10000);
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    const ClientTextEncoding previous = api.clientEncoding();
    QPointer<QVLJobInfoController> info = JobTwoNamedWhatLatin1CannotHold();
    QVERIFY(info);
    ckit::QtPrompter real;
    real.Install();
    QObject timers;  // the timers go with the test
    bool boxSeen = false, answeredByTest = false;
    QuitSignalWhenAnAlertShows(timers, boxSeen, answeredByTest);
    const std::string written = StderrDuring([&] {
      controller_->logoutOfDIZEzuager();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    prompter_->Install();
    api.setServerTextEncoding(previous);
    QVERIFY(boxSeen);
    QVERIFY(!answeredByTest);
    QVERIFY(!info);
    QVERIFY2(written.find("orrindel-client: ") != std::string::npos &&
                 written.find("Job 2's changes are lost: name") != std::string::npos,
             written.c_str());
    controller_->applicationWillTerminate();
    controller_.reset();
  }

  // A quit signal while the Delete Workflow ask is open answers it as
  // Escape does: nothing is deleted. A closed box answered its default
  // button, Delete. The delete-adjustment and release-job asks are sheets of
  // the same two-button form on their windows.
  void aQuitSignalUnderTheDeleteWorkflowAskDeletesNothing() {
    platform::ManualTicks clock;
    QoFlowWindowController* main = LogIn(clock);
    QVERIFY(main != nullptr);
    QTableView* column = main->workflowsColumnView();
    const QModelIndexList found =
        column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, "Plates");
    QVERIFY(!found.isEmpty());
    column->selectionModel()->select(
        found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ckit::QtPrompter real;
    real.Install();
    QObject timers;  // the timers go with the test
    bool boxSeen = false, answeredByTest = false;
    QuitSignalWhenAnAlertShows(timers, boxSeen, answeredByTest);
    main->validateItems();
    main->menuItem(mainwin::Action::kDeleteWorkflow)->trigger();
    StderrDuring([&] { QTRY_VERIFY_WITH_TIMEOUT(boxSeen || answeredByTest, 6000); });
    prompter_->Install();
    QVERIFY(!answeredByTest);
    // What the server heard up to the log-out: no delete.
    for (std::string line = server_->Line(5000); line != "LOGOUT 1"; line = server_->Line(5000)) {
      QVERIFY2(!line.empty(), "no log-out");
      QVERIFY2(line.rfind("WORKFLOW ", 0) != 0, line.c_str());
    }
    controller_->applicationWillTerminate();
    controller_.reset();
  }

  // The same for any ask, application-modal or on a window: one with a
  // No or Cancel answers it, an OK-only alert answers OK.
  void aQuitSignalAnswersAnAskAsEscapeDoes_data() {
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("alternate");
    QTest::addColumn<int>("expected");
    QTest::newRow("yes or no") << false << "No" << int(ckit::kAlertAlternate);
    QTest::newRow("OK or cancel, on a window") << true << "Cancel" << int(ckit::kAlertAlternate);
    QTest::newRow("OK only") << false << "" << int(ckit::kAlertDefault);
    QTest::newRow("OK only, on a window") << true << "" << int(ckit::kAlertDefault);
  }
  void aQuitSignalAnswersAnAskAsEscapeDoes() {
    QFETCH(bool, sheet);
    QFETCH(QString, alternate);
    QFETCH(int, expected);
    platform::ManualTicks clock;
    QoFlowWindowController* main = LogIn(clock);
    QVERIFY(main != nullptr);
    ckit::QtPrompter real;
    real.Install();
    QObject timers;  // the timers go with the test
    bool boxSeen = false, answeredByTest = false;
    QuitSignalWhenAnAlertShows(timers, boxSeen, answeredByTest);
    const ckit::AlertRequest ask{.title = "Would you like to release the edited job?",
                                 .defaultButton = alternate.isEmpty() ? "OK" : "Yes",
                                 .alternateButton = alternate.toStdString()};
    int answer = -99;
    StderrDuring([&] {
      if (sheet) {
        real.BeginAlertSheet(main->Window(), ask, [&](int code, int64_t) { answer = code; });
        QTRY_VERIFY_WITH_TIMEOUT(answer != -99, 6000);
      } else {
        answer = real.RunAlert(ask);
      }
    });
    prompter_->Install();
    QVERIFY(boxSeen);
    QVERIFY(!answeredByTest);
    QCOMPARE(answer, expected);
    controller_->applicationWillTerminate();
    controller_.reset();
  }

 private:
  // What `run` writes to standard error.
  static std::string StderrDuring(const std::function<void()>& run) {
    QTemporaryFile errors;
    if (!errors.open()) return "(no file for standard error)";
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    ::dup2(errors.handle(), 2);
    run();
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    errors.seek(0);
    return errors.readAll().toStdString();
  }

  // A quit signal once an alert shows (`boxSeen` says whether one did);
  // should the signal not end it, the alert is answered after 5 s so that
  // the test ends (and fails). The timers go with `scope`.
  void QuitSignalWhenAnAlertShows(QObject& scope, bool& boxSeen, bool& answeredByTest) {
    QTimer::singleShot(50, &scope, [this, seen = &boxSeen] {
      *seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
      controller_->requestQuit(false);
    });
    QTimer::singleShot(5000, &scope, [answered = &answeredByTest] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *answered = true;
        box->accept();
      }
    });
  }

  // Job 2's information window, once the job is listed, holding a name the
  // client encoding (made Latin-1 here: the caller gives the encoding back)
  // cannot hold; null when the job or the window did not come.
  QPointer<QVLJobInfoController> JobTwoNamedWhatLatin1CannotHold() {
    JobsTree& tree = JobsTree::sharedJobsTree();
    if (!QTest::qWaitFor([&] { return tree.jobNodeFromJobNumber(2) != nullptr; }, 5000))
      return nullptr;
    DIZEzuAPI::sharedDIZEzuAPI().setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    QPointer<QVLJobInfoController> info =
        ShowJobInfo(*JobsTree::JobOf(tree.jobNodeFromJobNumber(2)));
    if (!info) return nullptr;
    info->jobNameEdit()->setText(QString::fromUtf8("Two \u2603"));
    info->updateInfoDataEdited();
    return info;
  }
  void Start() {
    controller_ = std::make_unique<AppController>();
    controller_->applicationDidFinishLaunching();
  }
  // Logged in (auto-login after the splash): the main window, or null when
  // it did not come.
  QoFlowWindowController* LogIn(platform::ManualTicks& clock) {
    DIZEzuAPI::sharedDIZEzuAPI().setUserPassword("demo");
    QVLPreferenceController::SetPreferenceAutoLogin(true);
    Start();
    clock.Advance(ckit::SecondsToTicks(0.5) + 1);
    ckit::RunDueTimers();
    if (!QTest::qWaitFor([] { return QoFlowWindowController::Shared() != nullptr; }, 10000))
      return nullptr;
    return QoFlowWindowController::Shared();
  }
  // Logged in, the New Workflow sheet showing `name`; null when it did not
  // come.
  QPointer<QDialog> TypeNewWorkflowName(platform::ManualTicks& clock, const QString& name) {
    QoFlowWindowController* main = LogIn(clock);
    if (main == nullptr) return nullptr;
    main->validateItems();
    main->menuItem(mainwin::Action::kNewWorkflow)->trigger();
    QPointer<QDialog> sheet = main->newWorkflowNamePanel();
    if (!sheet || !QTest::qWaitFor([&] { return sheet->isVisible(); }, 5000)) return nullptr;
    ckit::FindByTagAs<QLineEdit>(sheet, mainwin::kNewWorkflowNameTag)->setText(name);
    return sheet;
  }
  static std::string LostName(const QString& name) {
    return "The new workflow \"" + name.toStdString() + "\" was not created; its name is lost.";
  }
  void EndSplash(platform::ManualTicks& clock, double seconds) {
    clock.Advance(ckit::SecondsToTicks(seconds) + 1);
    QCOMPARE(ckit::RunDueTimers(), size_t(1));
    QVERIFY(controller_->loginWindow()->isVisible());
    QVERIFY(!controller_->splashScreen()->isVisible());
  }

  QTemporaryDir config_;
  std::string fixturePath_;
  std::string port_;
  std::unique_ptr<StandinProcess> server_;
  std::unique_ptr<ckit::ScriptedPrompter> prompter_;
  std::unique_ptr<AppController> controller_;
};

CLIENT_QTEST_MAIN(LoginTest)
#include "LoginTest.moc"
