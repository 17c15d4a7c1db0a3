// "View PGBs" through the main window: logged in to a stand-in whose job
// pages lie on a share, a page buffer row selected, the Open item reads
// "View PGBs" and clicking it sends the page to a recording Viewer that
// already runs; the job's deletion takes its pages away again.

#include <unistd.h>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/LoginRules.h"
#include "Client/kit/Prompter.h"
#include "Client/viewer/JobFileViewer.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/QoFlowWindow.h"
#include "tests/client_viewer/RecordingPeer.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/StandinProcess.h"

namespace fs = std::filesystem;

class ViewPagesFromMainWindowTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir root_;

 private Q_SLOTS:
  void viewPGBsSendsTheSelectedPageToTheViewer() {
    ckit::SetLocalizedTexts(login::EnglishTexts());
    const fs::path root = root_.path().toStdString();
    // Not the remote-control folder: the listener makes it, private.
    for (const char* folder : {"out", "home/TWViewers", "tmp", "config"})
      fs::create_directories(root / folder);
    std::ofstream(root / "template.pgb") << "page template";
    // The Client looks for the Viewer's program even when the Viewer runs.
    const fs::path program = root / "home" / "TWViewers" / "viewer";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(root / "fixture.json") << R"({
      "users": [{"name": "operator", "password": "secret", "rights": 63}],
      "workflows": [{"id": 1, "name": "Plates",
                     "steps": [{"name": "RIP", "handle": 1, "type": 20}]}],
      "jobs": [{"number": 7, "name": "Done", "state": 6, "workflow": "Plates",
                "files": [{"step": 1, "name": "page1.pgb", "page": 1}]}]
    })";
    qputenv("CLIENT_HOME", QByteArray::fromStdString((root / "home").string()));
    qputenv("VIEWER_RC_SOCKET", QByteArray::fromStdString((root / "rc" / "remote.sock").string()));
    qputenv("TMPDIR", QByteArray::fromStdString((root / "tmp").string()));
    qputenv("CLIENT_SHARES", QByteArray::fromStdString("\\\\demo\\out=" + (root / "out").string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
    // The Viewer runs already; the shared sender gives up on a silent peer
    // after two seconds.
    viewertest::RecordingPeer peer((root / "rc" / "remote.sock").string());
    QVERIFY(peer.Start());
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    CJobViewer& sender = QVLJobFileViewer::SharedJobViewer();
    sender.SetReplyDeadline(std::chrono::milliseconds(2000));
    // The Viewer answers the first DELT busy (its rescan): the retry's wait
    // runs on the main thread and sees what the operator sees.
    peer.Answer("DELT", {8, 0});
    std::vector<Qt::CursorShape> cursorsWhileWaiting;
    sender.SetTickWait([&cursorsWhileWaiting] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      cursorsWhileWaiting.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
      usleep(2000);
    });

    platform::ResetMainQueue();
    QVLPreferenceController::RegisterLoginDefaults();
    api.Restart();
    auto server = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", (root / "fixture.json").string(), "--port", "0", "--timeout", "60", "--share",
        "out=" + (root / "out").string(), "--page", (root / "template.pgb").string()});
    QVERIFY(server->Started());
    api.setServerPort(server->Port());
    api.createSyncThread(std::chrono::milliseconds(5));
    int32_t jobCount = 0;
    QCOMPARE(api.loginUser("operator", "secret", "127.0.0.1", jobCount), 0);
    QVERIFY(!server->LineStartingWith("LOGIN").empty());
    QVERIFY(fs::exists(root / "out" / "Jobs" / "J7" / "page1.pgb"));

    auto controller = std::make_unique<QoFlowWindowController>();
    controller->Window()->show();
    QAbstractItemModel* model = controller->jobsOutlineView()->model();
    QModelIndexList page;
    QTRY_VERIFY_WITH_TIMEOUT(!(page = model->match(model->index(0, 0), Qt::DisplayRole, "page1", 1,
                                                   Qt::MatchStartsWith | Qt::MatchRecursive))
                                  .isEmpty(),
                             8000);
    controller->jobsOutlineView()->selectionModel()->select(
        page.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QAction* open = controller->menuItem(mainwin::Action::kOpenFiles);
    controller->validateItems();
    QCOMPARE(open->text(), QString("View PGBs"));
    QVERIFY(open->isEnabled());
    open->trigger();

    std::vector<std::string> added;
    for (const auto& entry : peer.Transcript())
      if (entry.command == "ADD1") added.push_back(viewertest::FieldText(entry.record, 5, 131));
    QCOMPARE(added, std::vector<std::string>{"page1.pgb"});
    const std::vector<std::string> commands = peer.Commands();
    QVERIFY(std::find(commands.begin(), commands.end(), "SHOW") != commands.end());
    // The window blocked by the remote control shows the wait, and only then.
    QVERIFY(!cursorsWhileWaiting.empty());
    for (const Qt::CursorShape shape : cursorsWhileWaiting) QCOMPARE(shape, Qt::WaitCursor);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // The job deleted (here by another client): its pages leave the Viewer.
    peer.Clear();
    server->Control("job delete 7");
    QTRY_COMPARE_WITH_TIMEOUT(peer.Commands(), std::vector<std::string>{"DELT"}, 8000);

    controller.reset();
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    EndStandinSession(api, server);
    for (const char* v : {"CLIENT_HOME", "VIEWER_RC_SOCKET", "TMPDIR", "CLIENT_SHARES"})
      qunsetenv(v);
  }
};

CLIENT_QTEST_MAIN(ViewPagesFromMainWindowTest)
#include "ViewPagesFromMainWindowTest.moc"
