// The main window against the stand-in server: its outline, workflow column
// and Devices submenu follow the server's pushes (golden dumps), a job
// update followed by its step files rebuilds the steps once, the menus'
// titles and enabled states follow the selection, every window so far opens
// from the menus, a right-click selects as the outline's rule says, and the
// server dropping the client or shutting down shows one alert and closes
// every window, and so does a server killed mid-session, at once. A command
// a stopped server answers too late is said as one it may still carry out,
// and its row then follows the server. A job dragged onto a workflow is
// restarted there, or copied with Ctrl held. Its layout resizes with nothing
// cut. A burst of job messages asks the tool bar's rules once a pass, and a
// page no web browser can show is said with its address.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobsTree.h"
#include "Client/api/LoginRules.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/SystemServices.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/windows/DeviceMonitor.h"
#include "Client/windows/JobInfo.h"
#include "Client/windows/JobSubmission.h"
#include "Client/windows/JobsOutline.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/OutputOptions.h"
#include "Client/windows/QoFlowWindow.h"
#include "Client/windows/ViewerProperties.h"
#include "Client/workflow/WorkflowViewController.h"
#include "platform/clock/Ticks.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/FastTicks.h"
#include "tests/support/StandinProcess.h"
#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/JobCodec.h"
#include "tools/everore-standin/WorkflowCodec.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"

using mainwin::Action;

namespace {

std::string ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

QString GoldenPath(const std::string& name) {
  return QString(PREPRESS_SOURCE_DIR "/tests/client_windows/data/") + QString::fromStdString(name);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::unique_ptr<ckit::ScriptedPrompter> prompter_;
  std::unique_ptr<QoFlowWindowController> controller_;

  size_t JobCount() {
    CModelLock lock;
    return api.impl()->jobs->GetCount();
  }
  size_t DeviceCount() { return api.getDeviceArray().size(); }
  std::string Dump() {
    return "== outline\n" + controller_->dumpJobsOutline() + "== workflows\n" +
           controller_->dumpWorkflowColumn() + "== devices\n" + controller_->dumpDeviceMenu();
  }
  bool MatchesGolden(const std::string& name) { return Dump() == ReadFile(GoldenPath(name)); }
  // Waits until the dump equals the golden file (with
  // MAIN_WINDOW_WRITE_GOLDEN set: waits a while and writes it).
  void ExpectGolden(const std::string& name, const std::string& after) {
    if (qEnvironmentVariableIsSet("MAIN_WINDOW_WRITE_GOLDEN")) {
      QTest::qWait(1500);
      QDir().mkpath(QFileInfo(GoldenPath(name)).path());
      QFile file(GoldenPath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray::fromStdString(Dump()));
      return;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(MatchesGolden(name), (after + "\n" + Dump()).c_str(), 5000);
  }
  // The next line the server printed that starts with `prefix` and holds
  // `part`, or empty.
  std::string LineWith(const std::string& prefix, const std::string& part) {
    for (;;) {
      const std::string line = server_->LineStartingWith(prefix);
      if (line.empty() || line.find(part) != std::string::npos) return line;
    }
  }
  // The proxy index of the first outline row whose first column starts with
  // `name`.
  QModelIndex Row(const QString& name) {
    QAbstractItemModel* model = controller_->jobsOutlineView()->model();
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                               Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
  }
  void Select(const std::vector<QString>& names) {
    QItemSelectionModel* selection = controller_->jobsOutlineView()->selectionModel();
    selection->clearSelection();
    for (const QString& name : names)
      selection->select(Row(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void SelectWorkflow(const QString& name) {
    QTableView* column = controller_->workflowsColumnView();
    const QModelIndexList found =
        column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, name);
    QVERIFY(!found.isEmpty());
    column->selectionModel()->select(
        found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Drags the outline's row onto the column's workflow with `keys` held and
  // answers the action the drop was accepted with. The drag starts as the
  // user's does (pressed, moved aside) and carries what the outline offers;
  // the offscreen platform ends a drag at once, so it is let go here as a
  // platform's drag does: entering, moving over and dropped on the main
  // window at the workflow's row, where the window hands it to the widget
  // under the point.
  Qt::DropAction DragRowOntoWorkflow(const QModelIndex& row, const QString& workflow,
                                     Qt::KeyboardModifiers keys) {
    JobsTableOutlineView* outline = controller_->jobsOutlineView();
    QWidget* from = outline->viewport();
    outline->scrollTo(row);
    const QPoint start = outline->visualRect(row).center();
    // The drag is made a child of the outline (not yet a QDrag when told).
    struct Children : QObject {
      std::vector<QPointer<QObject>> added;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded)
          added.emplace_back(static_cast<QChildEvent*>(event)->child());
        return false;
      }
    } children;
    outline->installEventFilter(&children);
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, start);
    // The first motion readies the drag, the second (aside, as a drag of a
    // row starts) begins it.
    const QPoint aside = start + QPoint(QApplication::startDragDistance() + 8, 0);
    QTest::mouseMove(from, start + QPoint(2, 0));
    QTest::mouseMove(from, aside);
    QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, aside);
    outline->removeEventFilter(&children);
    QDrag* drag = nullptr;
    for (const QPointer<QObject>& child : children.added)
      if (auto* made = qobject_cast<QDrag*>(child.data())) drag = made;
    if (!drag || !drag->mimeData()) return Qt::IgnoreAction;

    QTableView* column = controller_->workflowsColumnView();
    const QModelIndexList target =
        column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, workflow);
    if (target.isEmpty()) return Qt::IgnoreAction;
    QWindow* window = controller_->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(
        column->viewport()->mapToGlobal(column->visualRect(target.first()).center()));
    const Qt::DropActions offered = drag->supportedActions();
    QDragEnterEvent enter(at, offered, drag->mimeData(), Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, drag->mimeData(), Qt::LeftButton, keys);
    if (enter.isAccepted() && (offered & enter.dropAction())) {
      move.setDropAction(enter.dropAction());
      move.accept();
    }
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(at, offered, drag->mimeData(), Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }
  // The restart and copy requests the server printed, without the client's
  // number, up to a control line sent now (the drop's requests were
  // answered before it ended, so they come first).
  std::vector<std::string> JobRequestsUpToAFence() {
    server_->Control("refuse 0");
    std::vector<std::string> seen;
    for (std::string line = server_->Line(); !line.empty() && !line.starts_with("CONTROL");
         line = server_->Line()) {
      if (!line.starts_with("BATCH ") && !line.starts_with("JOBCOMMAND ")) continue;
      const size_t client = line.find(' ');
      const size_t rest = line.find(' ', client + 1);
      seen.push_back(line.substr(0, client) + line.substr(rest));
    }
    return seen;
  }
  // Opens the menu as the user does (its rules are asked) and answers the
  // item.
  QAction* MenuItem(Action action) {
    QAction* item = controller_->menuItem(action);
    controller_->validateItems();
    return item;
  }

 private Q_SLOTS:
  void initTestCase() {
    ckit::SetLocalizedTexts(login::EnglishTexts());
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
  }

  void init() {
    prompter_ = std::make_unique<ckit::ScriptedPrompter>();
    prompter_->Install();
    server_ = LogInOnStandin(api, config_, "jobs-tree.json");
    QVERIFY(server_);
    QTRY_VERIFY_WITH_TIMEOUT(JobCount() == 6 && DeviceCount() == 3, 8000);
    // The initial transfer is complete when the server says so.
    QVERIFY(!server_->LineStartingWith("LOGIN").empty());
    controller_ = std::make_unique<QoFlowWindowController>();
    controller_->Window()->show();
  }

  void cleanup() {
    controller_.reset();
    // The next log-in needs the synchronisation passes again.
    api.setAppDisconnectedQuitting(false);
    EndStandinSession(api, server_);
    prompter_.reset();
  }

  void pushesKeepTheOutlineColumnAndDevicesEqualToTheirGoldenDumps() {
    ExpectGolden("main-window-start.txt", "log-in");
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"job update 2004", "main-window-after-35.txt"},
        // The step's list replaced: the file that went leaves the outline.
        {"job files 2004 2 Brochure_C.tif Brochure_X.tif", "main-window-after-36.txt"},
        {"job file 2001 1 Catalogue.pgb 3", "main-window-after-63.txt"},
        {"job unfile 2005 1 Leaflet.pgb", "main-window-after-53.txt"},
        {"workflow delete 2", "main-window-after-42.txt"},
        {"job delete 2006", "main-window-after-45.txt"},
        {"device 7 2 subtype=1 Slitter", "main-window-after-62-added.txt"},
        {"device 3 3", "main-window-after-62-removed.txt"},
    };
    for (const auto& [line, golden] : steps) {
      server_->Control(line);
      ExpectGolden(golden, line);
    }
    // The deleted workflow left the workflow menus too.
    QCOMPARE(controller_->menuWithTag(mainwin::kRestartItemTag)->actions().size(), 1);
  }

  // The rebuild of every step after a job update is counted in the
  // dispatch's own tests; here the outline stays whole through it.
  void aJobUpdateThenItsStepFilesKeepTheOutlineWhole() {
    const std::string before = controller_->dumpJobsOutline();
    server_->Control("job update 2004");
    server_->Control("job progress 2004 41");
    QTRY_VERIFY_WITH_TIMEOUT(Row("Brochure (").siblingAtColumn(2).data().toString().contains("41"),
                             5000);
    std::string after = controller_->dumpJobsOutline();
    after.replace(after.find("41%"), 3, "40%");
    QCOMPARE(after, before);
  }

  void titlesAndEnabledStatesFollowTheSelection() {
    // Nothing selected: All Jobs checked, New Job and Enable Workflow off.
    QVERIFY(MenuItem(Action::kViewAllJobs)->isChecked());
    QVERIFY(!MenuItem(Action::kNewJob)->isEnabled());
    QVERIFY(!MenuItem(Action::kToggleWorkflow)->isEnabled());
    QVERIFY(controller_->toolbarItem(Action::kViewAllJobs)->isChecked());
    QCOMPARE(controller_->workflowJobsSplitView()->sizes().first(), 0);

    struct Case {
      std::vector<QString> rows;
      QString openTitle;
      bool open;
    };
    const Case cases[] = {
        {{"Brochure.pgb"}, "View PGBs", true},
        {{"Brochure_C.tif"}, "View TIFFs", true},
        {{"Catalogue inside"}, "Open File", false},
    };
    for (const Case& c : cases) {
      Select(c.rows);
      QAction* open = MenuItem(Action::kOpenFiles);
      QCOMPARE(open->text(), c.openTitle);
      QCOMPARE(open->isEnabled(), c.open);
    }
    Select({"Leaflet ("});
    QCOMPARE(MenuItem(Action::kFlagJobs)->text(), QString("Flag"));
    MenuItem(Action::kFlagJobs)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(MenuItem(Action::kFlagJobs)->text(), QString("Unflag"), 5000);
    QVERIFY(MenuItem(Action::kOutputOptions)->isEnabled());

    SelectWorkflow("Plates");
    QCOMPARE(controller_->getSelectedWorkflowID(), 1);
    QVERIFY(!MenuItem(Action::kViewAllJobs)->isChecked());
    QVERIFY(MenuItem(Action::kNewJob)->isEnabled());
    QVERIFY(MenuItem(Action::kToggleWorkflow)->isEnabled());
    const QString toggle = MenuItem(Action::kToggleWorkflow)->text();
    QVERIFY(toggle == "Enable Workflow" || toggle == "Disable Workflow");
    QVERIFY(!controller_->toolbarItem(Action::kViewAllJobs)->isChecked());
    // The outline shows the workflow's jobs only, the view its steps.
    QVERIFY(Row("Brochure (").isValid() && Row("Leaflet (").isValid());
    QVERIFY(!Row("Catalogue").isValid());
    QCOMPARE(controller_->theWorkflowName(), std::string("Plates"));
    QVERIFY(controller_->workflowJobsSplitView()->sizes().first() > 0);
    // All Jobs again.
    MenuItem(Action::kViewAllJobs)->trigger();
    QCOMPARE(controller_->getSelectedWorkflowID(), -1);
    QCOMPARE(controller_->jobsOutlineView()->model()->rowCount(), 6);
  }

  void theWorkflowMenusListTheColumnInNameOrder() {
    for (int32_t tag : {mainwin::kRestartItemTag, mainwin::kCopyItemTag}) {
      QMenu* menu = controller_->menuWithTag(tag);
      QVERIFY(menu);
      QCOMPARE(menu->actions().size(), 2);
      QCOMPARE(menu->actions()[0]->text(), QString("Plates"));
      QCOMPARE(menu->actions()[1]->text(), QString("Proof"));
      QCOMPARE(ckit::TagOf(menu->actions()[1]), 2);
    }
    QCOMPARE(controller_->restartToolbarMenu()->actions().size(), 2);
    // A restart with the item's own tag restarts in each job's workflow;
    // the server hears a batch with workflow -1.
    Select({"Catalogue inside"});
    controller_->restartSelectedJobs(mainwin::kRestartItemTag);
    QVERIFY(server_->LineStartingWith("BATCH").find(" -1 ") != std::string::npos);
    // Copy with its own tag and priority with its own tag do nothing.
    controller_->copySelectedJobs(mainwin::kCopyItemTag);
    controller_->prioritySelectedJobs(mainwin::kPriorityItemTag);
    QVERIFY(prompter_->AlertTitles().empty());
  }

  void everyWindowSoFarOpensFromTheMenus() {
    Select({"Leaflet ("});
    MenuItem(Action::kOutputOptions)->trigger();
    QVERIFY(ckit::WindowRegistry::Find(QVLOutputOptionsController::kClassName, 2005));
    // Job information: from the menu, and by a double-click on a job row.
    QVERIFY(MenuItem(Action::kJobInfo)->isEnabled());
    MenuItem(Action::kJobInfo)->trigger();
    QVERIFY(ckit::WindowRegistry::Find(QVLJobInfoController::kClassName, 2005));
    MenuItem(Action::kViewerOptions)->trigger();
    QVERIFY(ckit::WindowRegistry::Find(QVLViewerPropertiesController::kClassName));
    // The Devices submenu: the cutter opens its monitor, the type-5 device
    // is toggled and opens nothing.
    QMenu* devices = controller_->menuWithTag(mainwin::kDevicesItemTag);
    QCOMPARE(devices->actions().size(), 3);
    QVERIFY(controller_->menuItem(Action::kOpenDevice)->isEnabled());
    devices->actions()[0]->trigger();
    QVERIFY(ckit::WindowRegistry::Find(QVLDeviceMonitor::kWindowClass, 1));
    devices->actions()[1]->trigger();
    QVERIFY(!LineWith("DEVICE", " 2 command").empty());
    QVERIFY(!ckit::WindowRegistry::Find(QVLDeviceMonitor::kWindowClass, 2));
    // The graphic merge page opens in the browser for exactly one row.
    ckit::RecordingSystemServices services;
    ckit::SystemServices::Install(&services);
    Select({"Brochure ("});
    controller_->editSelectedJobsGraphicMerge();
    ckit::SystemServices::Install(nullptr);
    QCOMPARE(services.opened.size(), size_t(1));
    QVERIFY(services.opened[0].starts_with("url:"));
  }

  // A burst of job messages with every row selected: each message asked
  // the tool bar's rules over every selected job, and each selected row the
  // server removed asked every item's, so that with 1,000 rows selected the
  // window fell a minute behind the server. A synchronize pass's messages
  // ask once, at its end (no more often than passes ran), and the tool bar
  // still follows: the rows deleted are gone, and the one left, held now,
  // can be released.
  void aBurstOfJobMessagesIsValidatedOncePerPass() {
    controller_->jobsOutlineView()->selectAll();
    QVERIFY(!controller_->toolbarItem(Action::kReleaseJobs)->isEnabled());
    const uint64_t validations = controller_->toolbarValidations();
    const uint64_t passes = api.syncPasses();
    for (int progress = 1; progress <= 100; ++progress)
      server_->Control("job progress 2004 " + std::to_string(progress));
    for (const char* job : {"2001", "2002", "2003", "2005", "2006"})
      server_->Control(std::string("job delete ") + job);
    server_->Control("job state 2004 2");
    QTRY_VERIFY_WITH_TIMEOUT(controller_->jobsOutlineView()->model()->rowCount() == 1 &&
                                 controller_->toolbarItem(Action::kReleaseJobs)->isEnabled(),
                             10000);
    // The pass that carried the last message has ended.
    const uint64_t seen = api.syncPasses();
    QTRY_VERIFY_WITH_TIMEOUT(api.syncPasses() > seen, 5000);
    const uint64_t asked = controller_->toolbarValidations() - validations;
    QVERIFY2(asked <= api.syncPasses() - passes,
             qPrintable(
                 QString("%1 validations in %2 passes").arg(asked).arg(api.syncPasses() - passes)));
  }

  // Help (the server's tool bar link) and a job's graphic merge page where
  // no web browser can be started: the desktop refused them and nothing was
  // said. An alert names the page and its address.
  void aPageNoBrowserCanShowIsSaidWithItsAddress() {
    server_->Control("list 4 Help /web/help.html");
    QTRY_VERIFY_WITH_TIMEOUT(api.getToolbarButtonArray().has_value(), 5000);
    // The link is read as the window is made.
    controller_.reset();
    controller_ = std::make_unique<QoFlowWindowController>();
    controller_->Window()->show();
    ckit::RecordingSystemServices services;
    services.refuse = true;
    ckit::SystemServices::Install(&services);
    QAction* help = controller_->toolbarItem(Action::kToolbarLink);
    QCOMPARE(help->text(), QString("Help"));
    QVERIFY(help->isEnabled());
    prompter_->ClearRecords();
    help->trigger();
    Select({"Brochure ("});
    controller_->editSelectedJobsGraphicMerge();
    ckit::SystemServices::Install(nullptr);
    QCOMPARE(services.opened.size(), size_t(2));
    QCOMPARE(services.opened[0], std::string("url:http://127.0.0.1/web/help.html"));
    const std::vector<ckit::ScriptedPrompter::Record>& said = prompter_->Records();
    QCOMPARE(said.size(), size_t(2));
    QCOMPARE(said[0].title, std::string("\u201cHelp\u201d could not be opened."));
    QCOMPARE(said[1].title, std::string("The graphic merge layout could not be opened."));
    for (size_t i = 0; i < 2; ++i)
      QVERIFY2(said[i].message.find(services.opened[i].substr(4)) != std::string::npos,
               said[i].message.c_str());
  }

  // Every window the menus open lies, frame and all, inside the screen's
  // available area (run also on a screen of 800 x 500 units, a laptop at a
  // device pixel ratio of 2): the viewer options, as tall as that screen,
  // were centred without their title bar, which went above the screen.
  void theWindowsFromTheMenusLieInsideTheScreen() {
    // The job information window needs 423 units of height: no laptop's
    // screen has less room than 500.
    if (controller_->Window()->screen()->availableGeometry().height() < 500)
      QSKIP("a screen shorter than a laptop's");
    controller_->Window()->resize(controller_->Window()->screen()->availableGeometry().size());
    Select({"Leaflet ("});
    for (Action action : {Action::kOutputOptions, Action::kJobInfo, Action::kViewerOptions})
      MenuItem(action)->trigger();
    controller_->menuWithTag(mainwin::kDevicesItemTag)->actions()[0]->trigger();
    const std::vector<QWidget*> windows = ckit::WindowRegistry::All();
    QVERIFY(windows.size() >= 4);
    for (QWidget* window : windows) QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(400);  // the refit once a window is framed
    for (QWidget* window : windows) {
      const QRect area = window->screen()->availableGeometry();
      const QRect frame = window->frameGeometry();
      QVERIFY2(area.contains(frame),
               qPrintable(QString("%1 at %2,%3 %4x%5 in %6x%7")
                              .arg(QString::fromStdString(ckit::WindowRegistry::ClassOf(window)))
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(area.width())
                              .arg(area.height())));
    }
  }

  // The viewer options first show already placed inside the room of the
  // main window's screen, not on another screen, and stay inside it, title
  // bar and all, once framed (run also with two screens of 800 x 500 units,
  // the main window on the second).
  void theViewerOptionsFirstShowPlacedOnTheMainWindowsScreen() {
    QWidget* main = controller_->Window();
    QScreen* screen = QGuiApplication::screens().back();
    // The window needs 485 units of height (see above).
    if (screen->availableGeometry().height() < 500) QSKIP("a screen shorter than a laptop's");
    main->windowHandle()->setScreen(screen);
    main->move(screen->availableGeometry().topLeft() + QPoint(10, 30));
    QTRY_COMPARE(main->screen(), screen);
    struct FirstShow : QObject {
      QRect geometry;
      QScreen* screen = nullptr;
      bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = dynamic_cast<QVLViewerPropertiesController*>(watched);
        if (window && event->type() == QEvent::Show && !geometry.isValid()) {
          geometry = window->geometry();
          screen = window->screen();
        }
        return false;
      }
    } shown;
    qApp->installEventFilter(&shown);
    MenuItem(Action::kViewerOptions)->trigger();
    qApp->removeEventFilter(&shown);
    QVERIFY(shown.geometry.isValid());
    QCOMPARE(shown.screen, screen);
    const QRect area = screen->availableGeometry();
    QVERIFY2(area.contains(shown.geometry), qPrintable(QString("%1,%2 %3x%4 in %5,%6 %7x%8")
                                                           .arg(shown.geometry.x())
                                                           .arg(shown.geometry.y())
                                                           .arg(shown.geometry.width())
                                                           .arg(shown.geometry.height())
                                                           .arg(area.x())
                                                           .arg(area.y())
                                                           .arg(area.width())
                                                           .arg(area.height())));
    // And stays inside once framed, whatever size its layout gave it.
    QWidget* window = ckit::WindowRegistry::Find(QVLViewerPropertiesController::kClassName);
    QTRY_VERIFY(window && area.contains(window->frameGeometry()));
  }

  // Escape and Ctrl+W close the job information, viewer options and cutter
  // windows, as their close boxes do.
  void escapeAndCtrlWCloseTheWindowsOpenedFromTheMenus() {
    struct Case {
      const char* className;
      int64_t key;
      std::function<void()> open;
    };
    const Case cases[] = {
        {QVLJobInfoController::kClassName, 2005,
         [this] {
           Select({"Leaflet ("});
           MenuItem(Action::kJobInfo)->trigger();
         }},
        {QVLViewerPropertiesController::kClassName, 0,
         [this] { MenuItem(Action::kViewerOptions)->trigger(); }},
        {QVLDeviceMonitor::kWindowClass, 1,
         [this] { controller_->menuWithTag(mainwin::kDevicesItemTag)->actions()[0]->trigger(); }},
    };
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
      for (const Case& c : cases) {
        c.open();
        QPointer<QWidget> window = ckit::WindowRegistry::Find(c.className, c.key);
        QVERIFY2(window, c.className);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, keys);
        QTRY_VERIFY2(!window || !window->isVisible(), c.className);
      }
    }
    QVERIFY(prompter_->AlertTitles().empty());
  }

  // The session's one menu bar is the main window's: Ctrl+Q quits from every
  // window of the session, as from the main window (before, a job's or the
  // viewer options' window in front took it as nothing).
  void ctrlQQuitsFromEveryWindowOfTheSession() {
    int quits = 0;
    controller_.reset();
    controller_ =
        std::make_unique<QoFlowWindowController>(MainWindowDelegate{.quit = [&quits] { ++quits; }});
    controller_->Window()->show();
    Select({"Leaflet ("});
    MenuItem(Action::kJobInfo)->trigger();
    MenuItem(Action::kViewerOptions)->trigger();
    const std::vector<QWidget*> windows = {
        ckit::WindowRegistry::Find(QVLJobInfoController::kClassName, 2005),
        ckit::WindowRegistry::Find(QVLViewerPropertiesController::kClassName, 0),
        controller_->Window()};
    for (QWidget* window : windows) {
      QVERIFY(window);
      const int before = quits;
      window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window));
      QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Q));
      QTRY_COMPARE(quits, before + 1);
      // A second quit queued by the same keys would come after the first.
      QTest::qWait(100);
      QCOMPARE(quits, before + 1);
    }
    ckit::WindowRegistry::CloseAll();
  }

  void aRightClickSelectsAnUnselectedRowAlone() {
    JobsTableOutlineView* view = controller_->jobsOutlineView();
    Select({"Brochure (", "Leaflet ("});
    view->scrollTo(Row("Leaflet ("));
    // Inside the selection: it stays.
    QVERIFY(view->menuForEvent(view->visualRect(Row("Leaflet (")).center()));
    QCOMPARE(view->selectionModel()->selectedRows().size(), 2);
    // Outside: that row alone.
    view->scrollTo(Row("Poster"));
    view->menuForEvent(view->visualRect(Row("Poster")).center());
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].data().toString(), QString("Poster"));
    // Its context menu carries the Restart and Copy workflow lists.
    QCOMPARE(ckit::FindByTag(view->contextMenu(), mainwin::kRestartItemTag) != nullptr, true);
  }

  // "Leaflet" is Complete, its last step a RIP step: the Jobs menu's and
  // the context menu's Cancel are off for it, and the tool bar's Cancel,
  // always on, beeps and sends nothing. "Brochure", Running at its RIP
  // step, is cancelled from each: the next batch the server sees is its.
  void cancelLeavesAFinishedJobAlone() {
    JobsTableOutlineView* view = controller_->jobsOutlineView();
    auto* toolbar = controller_->Window()->findChild<QToolBar*>("windowToolbar");
    QVERIFY(toolbar);
    QWidget* toolButton = toolbar->widgetForAction(controller_->toolbarItem(Action::kCancelJobs));
    QVERIFY(toolButton);
    // The context menu as a right-click on the row opens it.
    const auto contextCancel = [&](const QString& row) -> QAction* {
      view->scrollTo(Row(row));
      QMenu* menu = view->menuForEvent(view->visualRect(Row(row)).center());
      for (QAction* item : menu ? menu->actions() : QList<QAction*>())
        if (item->text() == "Cancel") return item;
      return nullptr;
    };
    const auto state = [this](int32_t job) {
      CModelLock lock;
      return api.impl()->jobs->GetJobState(job);
    };
    const auto nextBatch = [this] { return NextStandinLine(*server_, "BATCH"); };
    for (const QString path : {"menu", "context menu", "tool bar"}) {
      Select({"Leaflet ("});
      if (path == "menu") {
        QVERIFY(!MenuItem(Action::kCancelJobs)->isEnabled());
      } else if (path == "context menu") {
        QAction* cancel = contextCancel("Leaflet (");
        QVERIFY(cancel && !cancel->isEnabled());
      } else {
        const int beeps = prompter_->BeepCount();
        QVERIFY(toolButton->isEnabled());
        QTest::mouseClick(toolButton, Qt::LeftButton);
        QCOMPARE(prompter_->BeepCount(), beeps + 1);
      }

      Select({"Brochure ("});
      if (path == "menu") {
        QVERIFY(MenuItem(Action::kCancelJobs)->isEnabled());
        MenuItem(Action::kCancelJobs)->trigger();
      } else if (path == "context menu") {
        QAction* cancel = contextCancel("Brochure (");
        QVERIFY(cancel && cancel->isEnabled());
        cancel->trigger();
      } else {
        QTest::mouseClick(toolButton, Qt::LeftButton);
      }
      QCOMPARE(nextBatch(), QString("17 -1 2004"));
      QTRY_COMPARE_WITH_TIMEOUT(state(2004), jobstate::kCanceled, 5000);
      // Running again at its RIP step for the next path.
      server_->Control("job state 2004 4 1");
      QTRY_COMPARE_WITH_TIMEOUT(state(2004), jobstate::kRunning, 5000);
    }
    QCOMPARE(state(2005), jobstate::kComplete);
    QVERIFY(prompter_->AlertTitles().empty());
  }

  void aRightClickOnTheWorkflowColumnSelectsTheRowAndShowsTheWorkflowMenu() {
    auto* column = dynamic_cast<WorkflowColumnTableView*>(controller_->workflowsColumnView());
    QVERIFY(column);
    SelectWorkflow("Plates");
    const QModelIndexList proof =
        column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, "Proof");
    QVERIFY(!proof.isEmpty());
    const QPoint at = column->visualRect(proof.first()).center();
    QMenu* menu = column->menuForEvent(at);
    QVERIFY(menu);
    QVERIFY(menu->actions().contains(controller_->menuItem(Action::kEditWorkflow)));
    const QModelIndexList rows = column->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].row(), proof.first().row());
    // The right-click itself opens it.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, column->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(column->viewport(), &click);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
  }

  // A job dragged out of the outline onto a workflow of the column, through
  // Qt's own drag with what the outline offers: a plain drop restarts it in
  // that workflow, a drop with Ctrl held copies it, and its row stays
  // (before, the outline offered only a copy, so both copied).
  void aJobDraggedOntoAWorkflowIsRestartedThereOrWithCtrlCopied() {
    const struct {
      Qt::KeyboardModifiers keys;
      Qt::DropAction action;
      std::vector<std::string> sent;
    } drops[] = {
        // Copied into Plates (workflow 1): the job itself stays as it was.
        {Qt::ControlModifier, Qt::CopyAction, {"JOBCOMMAND 2006 9"}},
        // Restarted in it.
        {Qt::NoModifier, Qt::MoveAction, {"BATCH 2 1 2006"}},
    };
    for (const auto& drop : drops) {
      QVERIFY(Row("Poster").isValid());
      QCOMPARE(DragRowOntoWorkflow(Row("Poster"), "Plates", drop.keys), drop.action);
      QCOMPARE(JobRequestsUpToAFence(), drop.sent);
      QVERIFY(Row("Poster").isValid());
    }
  }

  // A workflow and a job another client holds when this one logs in come
  // with their lock in their records (the workflow's edit word, the job's
  // lock state): Edit and Delete are off for them as for a lock taken while
  // this client is logged in, and on again once the server says the lock
  // was given back.
  void aLockHeldAtTheLogInShowsAsOneTakenAfterIt() {
    const auto push = [this](const std::vector<uint8_t>& m) {
      api.impl()->handlers.Handle(m[8] | m[9] << 8, m.data(), m.size());
    };
    const auto workflowLock = [](int32_t id, bool locked) {
      std::vector<uint8_t> m = standin::MakeMessage(33, 0, 0, 0, 36);
      standin::PutU32(m, 28, static_cast<uint32_t>(id));
      standin::PutU32(m, 32, locked ? 1 : 0);
      return m;
    };
    // Taken after the log-in: "Plates" and job 2005 "Leaflet".
    server_->Control("workflow lock 1 9");
    server_->Control("job lock 2005 9");
    // Held at the log-in: the records as the transfer brings them.
    standin::Workflow held = standin::Workflow::WithRoot(7, "Held");
    held.editing = 1;
    const std::vector<uint8_t> record = standin::WriteWorkflowRecord(held);
    std::vector<uint8_t> created = standin::MakeMessage(38, 0, 0, 0, 28 + record.size());
    std::copy(record.begin(), record.end(), created.begin() + 28);
    push(created);
    standin::Job flyer;
    flyer.number = 2100;
    flyer.name = "Held flyer";
    flyer.state = 6;
    flyer.lockState = 1;
    flyer.workflow = standin::Workflow::WithRoot(1, "Plates");
    push(standin::JobRecordMessage(34, flyer));
    const auto leafletLocked = [this] {
      CModelLock lock;
      const CJobTicket* leaflet = api.impl()->jobs->FindJob(2005);
      return leaflet && leaflet->IsLocked();
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        !api.canEditWorkflow(1) && leafletLocked() && Row("Held flyer").isValid(), 5000);

    const auto expect = [this](bool enabled) {
      for (const QString job : {"Leaflet (", "Held flyer"}) {
        Select({job});
        QVERIFY2(MenuItem(Action::kDeleteJobs)->isEnabled() == enabled, qPrintable(job));
        QVERIFY2(MenuItem(Action::kPriority)->isEnabled() == enabled, qPrintable(job));
      }
      for (const QString workflow : {"Plates", "Held"}) {
        SelectWorkflow(workflow);
        // Edit Workflow's menu item also needs the editor, which this
        // program leaves out: its rule is asked.
        QVERIFY2(controller_->canEditSelectedWorkflow() == enabled, qPrintable(workflow));
        QVERIFY2(MenuItem(Action::kDeleteWorkflow)->isEnabled() == enabled, qPrintable(workflow));
        QVERIFY2(MenuItem(Action::kDuplicateWorkflow)->isEnabled() == enabled,
                 qPrintable(workflow));
      }
      MenuItem(Action::kViewAllJobs)->trigger();
    };
    expect(false);

    server_->Control("workflow unlock 1");
    server_->Control("job unlock 2005");
    push(workflowLock(7, false));
    std::vector<uint8_t> unlocked = standin::MakeMessage(45, 0, 0, 0, 56);
    standin::PutU32(unlocked, 28, 2100);
    unlocked[32] = 6;
    push(unlocked);
    QTRY_VERIFY_WITH_TIMEOUT(api.canEditWorkflow(1) && !leafletLocked(), 5000);
    expect(true);
    // Taken again by the server's message, the record's workflow is held
    // as before.
    push(workflowLock(7, true));
    QVERIFY(!api.canEditWorkflow(7) && !api.canDeleteWorkflowID(7));
  }

  void theServerDroppingTheClientShowsOneAlertAndClosesEveryWindow() {
    Select({"Leaflet ("});
    MenuItem(Action::kOutputOptions)->trigger();
    QVERIFY(ckit::WindowRegistry::Find(QVLOutputOptionsController::kClassName, 2005));
    server_->Control("status 4");
    server_->Control("status 4");
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->Window()->isVisible(), 5000);
    QTest::qWait(200);
    QCOMPARE(prompter_->AlertTitles(),
             std::vector<std::string>{"The server has disconnected this client."});
    QCOMPARE(prompter_->Records().back().message, std::string("-25005"));
    QVERIFY(api.appDisconnectedQuitting());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ckit::WindowRegistry::Find(QVLOutputOptionsController::kClassName, 2005));
    // The session ends without a log-out: the server has dropped the client.
    controller_.reset();
    platform::BeginShutdown();
    api.CleanUp();
    QCOMPARE(server_->LineStartingWith("LOGOUT", 1000), std::string());
  }

  void theServerShuttingDownShowsItsAlert() {
    server_->Control("status 1");
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->Window()->isVisible(), 5000);
    QCOMPARE(prompter_->AlertTitles(), std::vector<std::string>{"The server has shut down."});
    QCOMPARE(prompter_->Records().back().message, std::string("-25004"));
  }

  void sleepIsHandledAsTheServerDroppingTheClient() {
    ckit::SystemServices::Current().PostWillSleep();
    QVERIFY(!controller_->Window()->isVisible());
    QCOMPARE(prompter_->AlertTitles(),
             std::vector<std::string>{"The server has disconnected this client."});
  }

  // A search that hides a job keeps its information window open with what
  // is being typed in it; the job comes back with the same window.
  void aFilterKeepsOpenJobInformationWindows() {
    Select({"Brochure ("});
    MenuItem(Action::kJobInfo)->trigger();
    QPointer<QVLJobInfoController> info = dynamic_cast<QVLJobInfoController*>(
        ckit::WindowRegistry::Find(QVLJobInfoController::kClassName, 2004));
    QVERIFY(info && info->isVisible());
    info->jobNameEdit()->end(false);
    QTest::keyClicks(info->jobNameEdit(), " typed");
    const QString typed = info->jobNameEdit()->text();
    QVERIFY(typed.endsWith(" typed"));

    QLineEdit* search = controller_->jobsSearchField();
    QTest::keyClicks(search, "Leaf");
    QVERIFY(Row("Leaflet (").isValid());
    QVERIFY(!Row("Brochure (").isValid());
    QVERIFY(info && info->isVisible());
    QCOMPARE(info->jobNameEdit()->text(), typed);

    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    QVERIFY(Row("Brochure (").isValid());
    Select({"Brochure ("});
    MenuItem(Action::kJobInfo)->trigger();
    QCOMPARE(ckit::WindowRegistry::Find(QVLJobInfoController::kClassName, 2004),
             static_cast<QWidget*>(info.data()));
    QCOMPARE(info->jobNameEdit()->text(), typed);
  }

  // A search that hides the selected rows leaves nothing for the commands:
  // Delete, Job Info and Open neither act nor stay enabled, from the menus,
  // the tool bar or their keys.
  void commandsNeverActOnRowsTheSearchHides() {
    const std::pair<QString, Action> rows[] = {{"Leaflet (", Action::kDelete},
                                               {"Leaflet (", Action::kJobInfo},
                                               {"Brochure.pgb", Action::kOpenFiles}};
    QLineEdit* search = controller_->jobsSearchField();
    for (const auto& [row, action] : rows) {
      search->clear();
      controller_->filterJobsTableBySearchString();
      Select({row});
      QVERIFY2(MenuItem(action)->isEnabled(), qPrintable(row));
      QTest::keyClicks(search, "zzz");
      QCOMPARE(controller_->jobsOutlineView()->model()->rowCount(), 0);
      QVERIFY(controller_->jobsOutlineView()->selectionModel()->selectedRows().isEmpty());
      // Without a menu opened first: the enabled states followed the search.
      QVERIFY(!controller_->menuItem(action)->isEnabled());
      if (QAction* tool = controller_->toolbarItem(action)) QVERIFY(!tool->isEnabled());
      controller_->menuItem(action)->trigger();
      controller_->deleteSelectedJobs();
      controller_->jobInfoSelectedJobs();
      controller_->openSelectedFiles();
    }
    QCOMPARE(server_->LineStartingWith("BATCH", 500), std::string());
    QVERIFY(!ckit::WindowRegistry::Find(QVLJobInfoController::kClassName, 2005));
    QVERIFY(prompter_->AlertTitles().empty());
  }

  // The window after a log-out shows the workflow the previous one showed
  // last as soon as it is selected again.
  void aNewWindowDrawsTheWorkflowThePreviousOneShowed() {
    for (int window = 0; window < 2; ++window) {
      if (window == 1) {
        controller_ = std::make_unique<QoFlowWindowController>();
        controller_->Window()->show();
      }
      SelectWorkflow("Plates");
      QCoreApplication::processEvents();
      QVERIFY2(controller_->workflowViewController()->heightOfView() > 0,
               qPrintable(QString("window %1").arg(window)));
      QVERIFY(controller_->workflowJobsSplitView()->sizes().at(0) > 0);
    }
  }

  void theLayoutResizesWithNothingCut() {
    QMainWindow* window = controller_->window();
    SelectWorkflow("Plates");
    for (const QSize size : {QSize(900, 600), QSize(1400, 900)}) {
      window->resize(size);
      QCoreApplication::processEvents();
      QVERIFY(controller_->jobsOutlineView()->height() > 100);
      QVERIFY(controller_->workflowsColumnView()->width() >= 150);
      QVERIFY(controller_->jobsSearchField()->width() >= 150);
    }
    // All Jobs adds the workflow and field columns: the names stay readable
    // when the columns need more room than the outline has.
    if (!MenuItem(Action::kViewAllJobs)->isChecked()) MenuItem(Action::kViewAllJobs)->trigger();
    window->resize(600, 480);
    QCoreApplication::processEvents();
    QTreeView* outline = controller_->jobsOutlineView();
    const int nameRoom = outline->fontMetrics().horizontalAdvance("Catalogue cover") + 40;
    QVERIFY2(outline->header()->sectionSize(0) >= nameRoom,
             qPrintable(QString("name column %1").arg(outline->header()->sectionSize(0))));
    const int statusRoom = outline->fontMetrics().horizontalAdvance("Running (100%) - Output");
    QVERIFY2(outline->header()->sectionSize(2) >= statusRoom,
             qPrintable(QString("status column %1").arg(outline->header()->sectionSize(2))));
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
      if (!button->isVisible() || button->text().isEmpty()) continue;
      QVERIFY2(!button->icon().isNull(), button->text().toUtf8().constData());
    }
    const QByteArray shots = qgetenv("MAIN_WINDOW_SHOTS");
    if (!shots.isEmpty()) {
      window->resize(1200, 800);
      QCoreApplication::processEvents();
      const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
      window->grab().save(QString::fromUtf8(shots) + "/main-window-x" + scale + ".png");
      // And with every job opened down to its files.
      outline->expandAll();
      QCoreApplication::processEvents();
      window->grab().save(QString::fromUtf8(shots) + "/main-window-expanded-x" + scale + ".png");
      outline->collapseAll();
    }
  }

  // A killed server closes its connection: the session ends at the next
  // pass as when the server drops the client, with one alert in words,
  // not after the keep-alive's two minutes.
  void aKilledServerEndsTheSessionAtOnceInWords() {
    QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->Window()->isVisible(), 5000);
    QVERIFY(api.appDisconnectedQuitting());
    QCOMPARE(prompter_->AlertTitles(),
             std::vector<std::string>{"The server has disconnected this client."});
    QCOMPARE(prompter_->Records().back().message, std::string("-25005"));
  }

  // After the log-in, a connection the client closes itself because of what
  // the server sent (a length word that no message can have, a message the
  // end of the stream cut short) is said as that fault in words, as at the
  // log-in, where it read as the server dropping the client (-25005). A
  // server that closes between messages still drops the client, also after
  // a message whose damaged header was dropped while the stream went on.
  // The server's cue is the keep-alive, sent once the main window is up.
  void aConnectionTheClientClosesIsSaidAsWhatItIs() {
    controller_.reset();
    EndStandinSession(api, server_);
    const struct {
      const char* fault;  // the script's steps after the keep-alive
      std::string title;
      std::string code;
    } cases[] = {
        {"rawlength 99999999\nsleep 20000\n",
         "A message from the server was damaged. Its length word gave 99999999 bytes, which no "
         "message can have (28 to 16777216); the client closed the connection.",
         "-20007"},
        {"rawlength 100\nclose\n",
         "A message from the server was damaged. The connection ended inside a message, after 28 "
         "of its 100 bytes.",
         "-20007"},
        {"close\n", "The server has disconnected this client.", "-25005"},
        {"push 33 badsum\nclose\n", "The server has disconnected this client.", "-25005"},
    };
    for (const auto& c : cases) {
      platform::ManualTicks clock;
      server_ = LogInOn(
          api, config_,
          std::make_unique<StandinProcess>(std::string("expect 1\nreply\nexpect 15\n") + c.fault));
      QVERIFY(server_);
      controller_ = std::make_unique<QoFlowWindowController>();
      controller_->Window()->show();
      prompter_->ClearRecords();
      clock.Advance(31 * 60);
      QTRY_VERIFY_WITH_TIMEOUT(!controller_->Window()->isVisible(), 10000);
      QCOMPARE(prompter_->Records().size(), size_t(1));
      QCOMPARE(QString::fromStdString(prompter_->AlertTitles().front()),
               QString::fromStdString(c.title));
      QCOMPARE(prompter_->Records().back().message, c.code);
      controller_.reset();
      api.setAppDisconnectedQuitting(false);
      EndStandinSession(api, server_);
    }
  }

  // A command the stopped server leaves unanswered is said as one that may
  // still be carried out; once the server goes on it is, and the row
  // follows the server's pushes (the state, the job gone) with no second
  // command sent: the late reply is taken for nobody else's.
  void aCommandAnsweredTooLateIsFollowedByTheServersPushes() {
    struct Continue {
      pid_t pid;
      ~Continue() { ::kill(pid, SIGCONT); }
    } continued{server_->Pid()};
    const struct {
      Action action;
      QString row;
      std::string batch;  // the server's line: operation, target, job
      QString status;     // the row's status once followed; empty: gone
    } cases[] = {
        {Action::kReleaseJobs, "Catalogue cover", "1 -1 2002", "Scheduled"},
        {Action::kCancelJobs, "Brochure (", "17 -1 2004", "Canceled"},
        {Action::kDeleteJobs, "Catalogue inside", "3 -1 2003", QString()},
    };
    for (const auto& c : cases) {
      Select({c.row});
      QVERIFY2(MenuItem(c.action)->isEnabled(), qPrintable(c.row));
      prompter_->ClearRecords();
      QVERIFY(::kill(server_->Pid(), SIGSTOP) == 0);
      {
        // The client's 8 seconds' wait for the reply, passed quickly.
        const FastTicks fast(50);
        MenuItem(c.action)->trigger();
      }
      QCOMPARE(prompter_->AlertTitles(),
               std::vector<std::string>{
                   "The server did not answer in time; it may still carry out the request."});
      QCOMPARE(prompter_->Records().back().message, std::string("-30011"));
      QVERIFY(::kill(server_->Pid(), SIGCONT) == 0);
      // Each command once: the next batch line is this command's.
      QCOMPARE(NextStandinLine(*server_, "BATCH"), QString::fromStdString(c.batch));
      if (c.status.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!Row(c.row).isValid(), 5000);
      else
        QTRY_VERIFY_WITH_TIMEOUT(
            Row(c.row).siblingAtColumn(2).data().toString().startsWith(c.status), 5000);
    }
    // No alert more: the late replies were taken for no later request.
    QCOMPARE(prompter_->AlertTitles().size(), size_t{1});
  }

  // A restart or a copy the stopped server leaves unanswered names the
  // command, the job and the workflow (the bare time-out named none); the
  // server carries it out once it goes on.
  void aRestartOrCopyAnsweredTooLateNamesItsJobAndWorkflow() {
    struct Continue {
      pid_t pid;
      ~Continue() { ::kill(pid, SIGCONT); }
    } continued{server_->Pid()};
    const struct {
      void (QoFlowWindowController::*command)(int32_t);
      int32_t tag;
      std::string line;  // the server's line's prefix and its end
      QString sent;
      std::string named;
    } cases[] = {
        {&QoFlowWindowController::restartSelectedJobs, 2, "BATCH", "2 2 2002",
         "Restart of job 2002 in \"Proof\""},
        {&QoFlowWindowController::restartSelectedJobs, mainwin::kRestartItemTag, "BATCH",
         "2 -1 2002", "Restart of job 2002"},
        {&QoFlowWindowController::copySelectedJobs, 1, "JOBCOMMAND", "2002 9",
         "Copy of job 2002 to \"Plates\""},
    };
    for (const auto& c : cases) {
      Select({"Catalogue cover"});
      prompter_->ClearRecords();
      QVERIFY(::kill(server_->Pid(), SIGSTOP) == 0);
      {
        const FastTicks fast(50);
        ((*controller_).*c.command)(c.tag);
      }
      QCOMPARE(
          prompter_->AlertTitles(),
          std::vector<std::string>{
              "The server did not answer in time; it may still carry out the request. " + c.named +
              ": whether it was carried out is not known. The jobs list shows what the "
              "server did."});
      QVERIFY(::kill(server_->Pid(), SIGCONT) == 0);
      QVERIFY(NextStandinLine(*server_, c.line).endsWith(c.sent));
    }
  }
};

CLIENT_QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
