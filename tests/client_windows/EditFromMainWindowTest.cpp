// The workflow editor opened from the main window against the stand-in
// server, with the opener the program installs: Workflow > Edit Workflow on
// "Proofs" locks it and opens its editor; closing saves it, gives the lock
// back, and the main window hears of the change (command 1, data1 1). The
// New Workflow sheet says why a name is refused and takes Return for OK,
// keeps a name the server did not take and says why, and its name is said
// lost at the window's close. A new workflow is listed, locked, while its
// editor is open. New, Duplicate and Delete Workflow not answered in time
// say so, naming the workflow, give back the lock the server may have
// granted, and end as the server did.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/windows/QoFlowWindow.h"
#include "Client/windows/WindowHooks.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/alert/Alert.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/FastTicks.h"
#include "tests/support/StandinProcess.h"

// The model's headers name a member "slots": Qt's keyword is spelt Q_SLOTS
// below.
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"

using Editor = QVLWorkflowEditorController;

class EditFromMainWindowTest : public QObject, StandinFixture {
  Q_OBJECT

  QString Next(const std::string& prefix) { return NextStandinLine(*server, prefix); }

  // The main window shown, logged in on the editor's fixture once its
  // workflows are known; null when the server did not start, refused the
  // log-in or the workflows did not come.
  std::unique_ptr<QoFlowWindowController> ShowMainWindow() {
    server = LogInOnStandin(api, config, "workflow-editor.json");
    if (!server || !QTest::qWaitFor([this] { return api.workflowNameForID(2).has_value(); }, 8000))
      return nullptr;
    auto controller = std::make_unique<QoFlowWindowController>();
    controller->Window()->show();
    return controller;
  }

  // Selects the workflow's row in the column; false when it is not listed.
  static bool SelectWorkflow(QoFlowWindowController& controller, const QString& name) {
    QTableView* column = controller.workflowsColumnView();
    const auto found = [column, &name] {
      return column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, name);
    };
    if (!QTest::qWaitFor([&] { return !found().isEmpty(); }, 5000)) return false;
    column->selectionModel()->select(
        found().first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
  }
  // The column's line of the workflow (its dump), empty when not listed.
  static std::string ColumnLine(const QoFlowWindowController& controller, const std::string& name) {
    const std::string column = "\n" + controller.dumpWorkflowColumn();
    const size_t at = column.find("\n" + name + " | ");
    if (at == std::string::npos) return {};
    return column.substr(at + 1, column.find('\n', at + 1) - at - 1);
  }
  // The main window with "Proofs" selected, the server holding back its
  // reply to the next request of type `held`; null when any of it failed.
  std::unique_ptr<QoFlowWindowController> ProofsSelectedWithReplyHeld(const QString& held) {
    return ProofsSelectedAfter("hold " + held.toStdString());
  }
  // The same, after the server has taken a control line.
  std::unique_ptr<QoFlowWindowController> ProofsSelectedAfter(const std::string& control) {
    auto controller = ShowMainWindow();
    if (!controller || !SelectWorkflow(*controller, "Proofs")) return nullptr;
    server->Control(control);
    if (server->LineStartingWith("CONTROL").empty()) return nullptr;
    return controller;
  }
  // The titles of the alerts shown from now on.
  std::shared_ptr<std::vector<std::string>> RecordAlerts() {
    auto titles = std::make_shared<std::vector<std::string>>();
    platform::SetAlertHandler(
        [titles](const platform::AlertText& a) { titles->push_back(a.title); });
    return titles;
  }
  // Triggers the menu item while the client's waits for replies pass fast.
  static void TriggerFast(QoFlowWindowController& controller, mainwin::Action action) {
    controller.validateItems();
    QAction* item = controller.menuItem(action);
    QVERIFY(item->isEnabled());
    const FastTicks fast(50);
    item->trigger();
  }

  // Workflow > New Workflow: its name sheet once it shows; null when the
  // item is off or the sheet does not show.
  static QDialog* OpenNewWorkflowSheet(QoFlowWindowController& controller) {
    QAction* create = controller.menuItem(mainwin::Action::kNewWorkflow);
    controller.validateItems();
    if (!create->isEnabled()) return nullptr;
    create->trigger();
    QDialog* sheet = controller.newWorkflowNamePanel();
    return QTest::qWaitFor([sheet] { return sheet->isVisible(); }) ? sheet : nullptr;
  }

 private Q_SLOTS:
  void initTestCase() {
    UseBuiltClient();
    // As the program does at start-up.
    clientwin::SetWorkflowEditorOpener([](const clientwin::WorkflowEditorRequest& request) {
      Editor::showWorkflowEditorWindow(request.workflowID, request.isJob, request.newWorkflow);
    });
    clientwin::SetWorkflowEditorFinder(
        [](int32_t workflowID, bool isJob) { return Editor::find(workflowID, isJob) != nullptr; });
  }
  void cleanupTestCase() {
    clientwin::SetWorkflowEditorOpener(nullptr);
    clientwin::SetWorkflowEditorFinder(nullptr);
  }
  void cleanup() {
    platform::SetAlertHandler(nullptr);
    // A test that failed half-way leaves its session: the next starts anew.
    if (server) EndStandinSession(api, server);
    FastTicks::Restore();
  }

  void editWorkflowOpensTheEditorAndClosingSavesIt() {
    auto controller = ShowMainWindow();
    QVERIFY(controller);
    QTableView* column = controller->workflowsColumnView();
    QTRY_VERIFY(
        !column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, "Proofs").isEmpty());
    const QModelIndex proofs =
        column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, "Proofs").first();
    column->selectionModel()->select(
        proofs, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(controller->getSelectedWorkflowID(), 2);

    std::vector<std::pair<int32_t, int32_t>> posted;  // command, data1
    const auto token = platform::NotificationCenter::Local().AddObserver(
        kClientMessageName, [&posted](const platform::Notification& n) {
          const auto data1 = n.userInfo.find(kClientMessageData1Key);
          posted.emplace_back(DIZEzuAPI::cmdMessageFromMsgID(n.userInfo.at(kClientMessageIdKey)),
                              data1 == n.userInfo.end() ? 0 : data1->second);
        });
    QAction* edit = controller->menuItem(mainwin::Action::kEditWorkflow);
    controller->validateItems();
    QVERIFY(edit->isEnabled());
    edit->trigger();
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 1"));
    QPointer<Editor> editor = Editor::find(2, false);
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->windowTitle(), QString("Edit Workflow:  Proofs[*]"));
    // The editor holds the workflow's lock; Edit Workflow stays on and
    // brings the same editor to the front.
    QVERIFY(!api.canEditWorkflow(2));
    controller->validateItems();
    QVERIFY(edit->isEnabled());
    edit->trigger();
    QCOMPARE(ckit::WindowRegistry::FindAll(Editor::kClassName).size(), size_t(1));
    QVERIFY(Editor::find(2, false) == editor);
    editor->panelForStep(3)->pauseAfter()->click();
    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 4"));
    QCOMPARE(Next("PAUSEAFTER"), QString("2 3"));
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 0"));
    platform::NotificationCenter::Local().RemoveObserver(token);
    QVERIFY(std::find(posted.begin(), posted.end(), std::make_pair(1, 1)) != posted.end());

    controller.reset();
    EndStandinSession(api, server);
  }

  // A rename that moves the selected workflow in the column's name order
  // keeps it selected, its jobs listed: the column re-sorts under the
  // selected row, and reading the selection after the re-sort selected the
  // workflow now on that row while the jobs stayed the renamed one's.
  void aRenamedWorkflowStaysSelectedWhereverItSorts() {
    auto controller = ShowMainWindow();
    QVERIFY(controller);
    QTableView* column = controller->workflowsColumnView();
    const auto rowOf = [column](const QString& name) {
      const QModelIndexList found =
          column->model()->match(column->model()->index(0, 0), Qt::DisplayRole, name);
      return found.isEmpty() ? -1 : found.first().row();
    };
    QTRY_COMPARE(rowOf("Proofs"), 1);
    column->selectionModel()->select(
        column->model()->index(1, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(controller->getSelectedWorkflowID(), 2);
    controller->validateItems();
    controller->menuItem(mainwin::Action::kEditWorkflow)->trigger();
    QPointer<Editor> editor = Editor::find(2, false);
    QVERIFY(editor);
    auto* name = editor->findChild<QLineEdit*>("generalWorkflowName");
    QVERIFY(name);
    const QString renamed = QString::fromUtf8("\xC3\x85rhus pl\xC3\xA4tes");
    name->setText("Aardvark " + renamed);
    emit name->editingFinished();
    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 "));
    QTRY_COMPARE(rowOf("Aardvark " + renamed), 0);
    QCOMPARE(controller->getSelectedWorkflowID(), 2);
    QCOMPARE(column->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(column->selectionModel()->selectedRows().first().row(), 0);
    QCOMPARE(api.jobsViewFilter().workflowID, 2);

    controller.reset();
    EndStandinSession(api, server);
  }

  // The New Workflow sheet: a refused name says why OK stays disabled, the
  // whole sentence shown, and Return is OK: the workflow is created and its editor opens.
  void theNewWorkflowSheetSaysWhyAndTakesReturn() {
    auto controller = ShowMainWindow();
    QVERIFY(controller);
    QDialog* sheet = OpenNewWorkflowSheet(*controller);
    QVERIFY(sheet);
    auto* field = ckit::FindByTagAs<QLineEdit>(sheet, mainwin::kNewWorkflowNameTag);
    auto* ok = ckit::FindByTagAs<QPushButton>(sheet, mainwin::kNewWorkflowOKTag);
    auto* why = sheet->findChild<QLabel*>("nameRefusal");
    QVERIFY(field && ok && why);
    const struct {
      QString name;
      const char* reason;  // empty: accepted
    } cases[] = {
        {"", ""},
        {QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), "text encoding cannot hold"},
        {QString::fromUtf8("Caf\xC3\xA9"), ""},
        {"Proofs", "exists"},
        {"Pro:ofs", "may not"},
        {QString(64, 'n'), "at most 63"},
        {"Made with Return", ""},
    };
    for (const auto& c : cases) {
      field->setText(c.name);
      QCOMPARE(ok->isEnabled(), !c.name.isEmpty() && *c.reason == 0);
      QCOMPARE(why->isVisibleTo(sheet), *c.reason != 0);
      QVERIFY2(why->text().contains(c.reason), qPrintable(c.name + ": " + why->text()));
      // The reason shows whole: the sheet grew to its wrapped lines.
      if (*c.reason != 0) {
        QCoreApplication::processEvents();
        QVERIFY2(why->height() >= why->heightForWidth(why->width()),
                 qPrintable(QString("%1: %2 of %3 pixels shown")
                                .arg(c.name)
                                .arg(why->height())
                                .arg(why->heightForWidth(why->width()))));
      }
    }
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!sheet->isVisible());
    QTRY_COMPARE(ckit::WindowRegistry::FindAll(Editor::kClassName).size(), size_t(1));
    QVERIFY(ckit::WindowRegistry::FindAll(Editor::kClassName)
                .front()
                ->windowTitle()
                .contains("Made with Return"));

    controller.reset();
    EndStandinSession(api, server);
  }

  // A new workflow is listed in the column of the Client that made it, and
  // in its Restart and Copy submenus, locked while its editor is open, as
  // the server's announcements show it to every other client (before, it
  // came only when the editor closed).
  void aNewWorkflowIsListedLockedWhileItsEditorIsOpen() {
    auto controller = ShowMainWindow();
    QVERIFY(controller);
    QDialog* sheet = OpenNewWorkflowSheet(*controller);
    QVERIFY(sheet);
    ckit::FindByTagAs<QLineEdit>(sheet, mainwin::kNewWorkflowNameTag)->setText("Night");
    QTest::mouseClick(ckit::FindByTagAs<QPushButton>(sheet, mainwin::kNewWorkflowOKTag),
                      Qt::LeftButton);
    const QString created = Next("WORKFLOW");
    QVERIFY2(created.startsWith("created "), qPrintable(created));
    const int32_t id = created.mid(8).toInt();
    QCOMPARE(Next("WORKFLOWLOCK"), QString("%1 1").arg(id));
    QPointer<Editor> editor = Editor::find(id, false);
    QVERIFY(editor && editor->isVisible());
    const std::string listed = "Night | " + std::to_string(id) + " | enabled=";
    QTRY_VERIFY2(controller->dumpWorkflowColumn().find(listed) != std::string::npos,
                 controller->dumpWorkflowColumn().c_str());
    const std::string column = controller->dumpWorkflowColumn();
    const std::string row = column.substr(column.find(listed));
    QVERIFY2(row.substr(0, row.find('\n')).find("locked=1") != std::string::npos, row.c_str());
    const auto titles = [](const QMenu* menu) {
      QStringList texts;
      for (const QAction* item : menu->actions()) texts << item->text();
      return texts;
    };
    for (const QMenu* menu :
         {controller->menuWithTag(mainwin::kRestartItemTag),
          controller->menuWithTag(mainwin::kCopyItemTag), controller->restartToolbarMenu(),
          controller->copyToolbarMenu(),
          ckit::FindByTagAs<QMenu>(controller->jobsTableContextMenu(), mainwin::kRestartItemTag),
          ckit::FindByTagAs<QMenu>(controller->jobsTableContextMenu(), mainwin::kCopyItemTag)})
      QVERIFY2(titles(menu).contains("Night"), qPrintable(titles(menu).join(", ")));
    QVERIFY(editor && editor->isVisible());

    editor->close();
    QCOMPARE(Next("WORKFLOWLOCK"), QString("%1 0").arg(id));
    QTRY_VERIFY2(controller->dumpWorkflowColumn().find(listed) != std::string::npos &&
                     controller->dumpWorkflowColumn().find("locked=1") == std::string::npos,
                 controller->dumpWorkflowColumn().c_str());
    controller.reset();
    EndStandinSession(api, server);
  }

  // OK sends the create while the sheet still shows: a name the server
  // refuses, or one lost to a server that cannot be reached, stays typed in
  // the sheet after the alert, and no editor opens. The alert says which of
  // the two it was, in words (before, both said the creation failed).
  void theNewWorkflowSheetKeepsANameTheServerDidNotTake() {
    auto controller = ShowMainWindow();
    QVERIFY(controller);
    std::vector<std::string> alerts;
    platform::SetAlertHandler([&](const platform::AlertText& a) { alerts.push_back(a.title); });
    QDialog* sheet = OpenNewWorkflowSheet(*controller);
    QVERIFY(sheet);
    auto* field = ckit::FindByTagAs<QLineEdit>(sheet, mainwin::kNewWorkflowNameTag);
    auto* ok = ckit::FindByTagAs<QPushButton>(sheet, mainwin::kNewWorkflowOKTag);
    field->setText("Plates Monday");
    server->Control("refuse 4");
    QVERIFY(!server->LineStartingWith("CONTROL").empty());
    for (const bool serverGone : {false, true}) {
      if (serverGone) {
        QVERIFY(::kill(server->Pid(), SIGKILL) == 0);
      }
      alerts.clear();
      QTest::mouseClick(ok, Qt::LeftButton);
      QCOMPARE(alerts.size(), size_t(1));
      QVERIFY2(alerts[0].ends_with(" The workflow was not created; its name stays in its sheet."),
               alerts[0].c_str());
      const std::string why =
          serverGone ? "The server cannot be reached" : CErrorMessage::TextForCode(-21002);
      QVERIFY2(!why.empty() && alerts[0].starts_with(why), alerts[0].c_str());
      QVERIFY(sheet->isVisible());
      QCOMPARE(field->text(), QString("Plates Monday"));
      QCOMPARE(ckit::CurrentPrompter().OpenSheets().size(), size_t(1));
      QVERIFY(ckit::WindowRegistry::FindAll(Editor::kClassName).empty());
    }
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QVERIFY(ckit::WindowRegistry::FindAll(Editor::kClassName).empty());

    platform::SetAlertHandler(nullptr);
    controller.reset();
    EndStandinSession(api, server);
  }

  // New Workflow not answered in time: found since (the server announced
  // it, or answers its fetch), the sheet ends and the editor opens as for
  // any new workflow; not found (the server stopped meanwhile), the sheet
  // ends, so that the name is not sent twice, the alert says the outcome is
  // not known, and the workflow is listed once the server has made it
  // (before, both said it was not created and kept the sheet, whose OK then
  // failed with no reason). Made, but not read back (its fetch's record and
  // its announcement damaged), the sheet ends and the alert says the server
  // created it (before: "not created", the name kept to be sent again); the
  // server's next record of it (another client's save) lists it.
  void aNewWorkflowNotAnsweredInTimeShowsWhatTheServerDid() {
    QFETCH(QString, how);
    auto controller = ShowMainWindow();
    QVERIFY(controller);
    QDialog* sheet = OpenNewWorkflowSheet(*controller);
    QVERIFY(sheet);
    ckit::FindByTagAs<QLineEdit>(sheet, mainwin::kNewWorkflowNameTag)->setText("Slow");
    struct Continue {
      pid_t pid = 0;
      ~Continue() {
        if (pid > 0) ::kill(pid, SIGCONT);
      }
    } continued;
    const bool stopped = how == "server stopped";
    if (stopped) {
      continued.pid = server->Pid();
      QVERIFY(::kill(server->Pid(), SIGSTOP) == 0);
    } else {
      server->Control(how == "announced" ? "hold 4" : "workflow damagefetch 2");
      QVERIFY(!server->LineStartingWith("CONTROL").empty());
    }
    const auto alerts = RecordAlerts();
    {
      const FastTicks fast(50);
      QTest::mouseClick(ckit::FindByTagAs<QPushButton>(sheet, mainwin::kNewWorkflowOKTag),
                        Qt::LeftButton);
    }
    QVERIFY(!sheet->isVisible());
    if (stopped) {
      QCOMPARE(*alerts,
               std::vector<std::string>{
                   CErrorMessage::TextForCode(-30011) +
                   " New Workflow \"Slow\": whether it was created is not known. The workflow "
                   "list shows it once the server has made it."});
      QVERIFY(ckit::WindowRegistry::FindAll(Editor::kClassName).empty());
      QVERIFY(::kill(server->Pid(), SIGCONT) == 0);
    }
    const QString created = Next("WORKFLOW ");
    QVERIFY2(created.startsWith("created "), qPrintable(created));
    if (how == "not read back") {
      QCOMPARE(*alerts, std::vector<std::string>{
                            CErrorMessage::TextForCode(-20007) +
                            " New Workflow \"Slow\": the server created it, but the client could "
                            "not read it back. The workflow list shows it once the server "
                            "announces it."});
      QVERIFY(ckit::WindowRegistry::FindAll(Editor::kClassName).empty());
      QVERIFY(ColumnLine(*controller, "Slow").empty());
      QVERIFY(!api.workflowNameForID(created.mid(8).toInt()));
      // The server's next word of it (its save by another client) lists it.
      server->Control("workflow save " + created.mid(8).toStdString());
      QTRY_COMPARE(api.workflowNameForID(created.mid(8).toInt()).value_or(""), std::string("Slow"));
    } else {
      QTRY_VERIFY2(!ColumnLine(*controller, "Slow").empty(),
                   controller->dumpWorkflowColumn().c_str());
    }
    if (how == "announced") {
      QVERIFY(alerts->empty());
      QTRY_VERIFY(Editor::find(created.mid(8).toInt(), false));
    }
    // Created once: the only create the server had.
    QVERIFY(server->LineStartingWith("WORKFLOW ", 300).empty());
    controller.reset();
    EndStandinSession(api, server);
  }
  void aNewWorkflowNotAnsweredInTimeShowsWhatTheServerDid_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("announced") << "announced";
    QTest::newRow("server stopped") << "server stopped";
    QTest::newRow("not read back") << "not read back";
  }

  // Duplicate Workflow behind a slow or damaging link: a copy whose create
  // was not answered in time, found since, is made whole; a copy whose
  // lock or save was not confirmed is given its lock back and named in the
  // alert, as one that may hold only its hot folder step; one the server
  // made but the client could not read back is named as one that holds
  // only that step; a whole copy whose lock's give-back was not answered is
  // named as such. Before, the copy stayed bare and locked, and the alert
  // named nothing: a failed give-back was a bare time-out, and a copy not
  // read back was said as not created.
  void aDuplicateNotAnsweredInTimeEndsWholeOrNamesItsCopy() {
    QFETCH(QString, control);
    QFETCH(bool, locked);
    QFETCH(bool, saved);
    QFETCH(int, code);
    QFETCH(QString, alert);
    QFETCH(int, steps);
    auto controller = ProofsSelectedAfter(control.toStdString());
    QVERIFY(controller);
    const auto alerts = RecordAlerts();
    TriggerFast(*controller, mainwin::Action::kDuplicateWorkflow);
    const QString created = Next("WORKFLOW ");
    QVERIFY2(created.startsWith("created "), qPrintable(created));
    const QString id = created.mid(8);
    if (locked) {
      QCOMPARE(Next("WORKFLOWLOCK"), id + " 1");
      if (saved) QCOMPARE(Next("SAVED"), id + " 4");
      QCOMPARE(Next("WORKFLOWLOCK"), id + " 0");
    }
    if (alert.isEmpty()) {
      QVERIFY(alerts->empty());
    } else {
      QCOMPARE(*alerts, std::vector<std::string>{
                            CErrorMessage::TextForCode(code) +
                            " Duplicate Workflow of \"Proofs\": " + alert.toStdString()});
    }
    if (steps < 0) {
      // Not read back, and its announcement was cut short too: not listed,
      // and nothing more was asked of it.
      QVERIFY(server->LineStartingWith("WORKFLOWLOCK", 300).empty());
      QVERIFY(ColumnLine(*controller, "Proofs copy 1").empty());
    } else {
      // Listed as the server holds it, unlocked: with its steps once saved.
      QTRY_VERIFY2(ColumnLine(*controller, "Proofs copy 1").find("locked=0") != std::string::npos,
                   controller->dumpWorkflowColumn().c_str());
      QTRY_COMPARE(
          [&] {
            CModelLock lock;
            const CWorkflow* copy = api.impl()->workflows->GetWorkflow(id.toInt());
            return copy ? copy->GetStepCount() : -1;
          }(),
          steps);
    }
    controller.reset();
    EndStandinSession(api, server);
  }
  void aDuplicateNotAnsweredInTimeEndsWholeOrNamesItsCopy_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<int>("steps");
    const QString check = " Check it, or delete it, before it takes jobs.";
    const QString mayBeBare =
        "the copy \"Proofs copy 1\" may hold only its hot folder step, without the settings "
        "and steps of \"Proofs\"." +
        check;
    QTest::newRow("create") << "hold 4" << true << true << 0 << "" << 4;
    QTest::newRow("lock") << "hold 8" << true << false << -30011 << mayBeBare << 1;
    QTest::newRow("save") << "hold 7" << true << true << -30011 << mayBeBare << 4;
    QTest::newRow("lock given back")
        << "hold 8 after=1" << true << true << -30011
        << "the copy \"Proofs copy 1\" holds the settings and steps of \"Proofs\", but the "
           "server did not confirm that its lock was given back: other clients may find it "
           "locked."
        << 4;
    QTest::newRow("not read back")
        << "workflow damagefetch 2" << false << false << -20007
        << "the server made the copy \"Proofs copy 1\", but the client could not read it back: "
           "the copy holds only its hot folder step, without the settings and steps of "
           "\"Proofs\"." +
               check
        << -1;
  }

  // Delete Workflow whose lock or delete is not answered in time: the lock
  // is given back and the alert names the workflow; a lock not answered
  // sent no delete and says the workflow was not deleted, a delete not
  // answered says its outcome is not known and the column shows what the
  // server did (before, a lock not answered in time stayed with the server
  // and the bare time-out named nothing).
  void aDeleteNotAnsweredInTimeGivesTheLockBackAndSaysSo() {
    QFETCH(QString, held);
    QFETCH(bool, deleted);
    QFETCH(QString, alert);
    auto controller = ProofsSelectedWithReplyHeld(held);
    QVERIFY(controller);
    const auto alerts = RecordAlerts();
    prompter.QueueAlertAnswer(ckit::kAlertDefault);
    TriggerFast(*controller, mainwin::Action::kDeleteWorkflow);
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 1"));
    if (deleted) {
      QCOMPARE(Next("WORKFLOW "), QString("deleted 2"));
      QTRY_VERIFY(ColumnLine(*controller, "Proofs").empty());
    } else {
      QCOMPARE(Next("WORKFLOWLOCK"), QString("2 0"));
      QVERIFY(ColumnLine(*controller, "Proofs").find("locked=0") != std::string::npos);
      QVERIFY(api.canEditWorkflow(2));
    }
    QCOMPARE(*alerts, std::vector<std::string>{CErrorMessage::TextForCode(-30011) +
                                               " Delete Workflow "
                                               "\"Proofs\": " +
                                               alert.toStdString()});
    controller.reset();
    EndStandinSession(api, server);
  }
  void aDeleteNotAnsweredInTimeGivesTheLockBackAndSaysSo_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("alert");
    QTest::newRow("lock") << "8" << false
                          << "the lock was not answered in time, so the workflow was not "
                             "deleted; the lock the server may have given was given back.";
    QTest::newRow("delete") << "10" << true
                            << "whether it was deleted is not known; the lock the server may "
                               "have given was given back. The workflow list shows what the "
                               "server holds.";
  }

  // The log-out's, the quit's or the lost server's close of the main window
  // with a name typed in the New Workflow sheet says the name is lost while
  // the sheet still shows it (before, it went without a word); blanks go
  // without one. Nothing is sent.
  void theWindowsCloseNamesTheNewWorkflowNotCreated_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("alert");
    const QString accented = QString::fromUtf8("Plaques \xC3\xA9t\xC3\xA9");
    QTest::newRow("accented") << accented
                              << "The new workflow \"" + accented +
                                     "\" was not created; its name is lost.";
    QTest::newRow("blanks") << "   "
                            << "";
  }
  void theWindowsCloseNamesTheNewWorkflowNotCreated() {
    QFETCH(QString, name);
    QFETCH(QString, alert);
    auto controller = ShowMainWindow();
    QVERIFY(controller);
    QPointer<QDialog> sheet = OpenNewWorkflowSheet(*controller);
    QVERIFY(sheet);
    ckit::FindByTagAs<QLineEdit>(sheet, mainwin::kNewWorkflowNameTag)->setText(name);
    std::vector<QString> alerts;
    bool shownDuringAlert = false;
    platform::SetAlertHandler([&](const platform::AlertText& a) {
      shownDuringAlert = sheet && sheet->isVisible();
      alerts.push_back(QString::fromStdString(a.title));
    });
    // As the log-out closes it.
    controller->Window()->close();
    platform::SetAlertHandler(nullptr);
    if (alert.isEmpty()) {
      QVERIFY(alerts.empty());
    } else {
      QCOMPARE(alerts, std::vector<QString>{alert});
      QVERIFY(shownDuringAlert);
    }
    controller.reset();
    QVERIFY(server->LineStartingWith("WORKFLOW ", 300).empty());
    EndStandinSession(api, server);
  }
};

CLIENT_QTEST_MAIN(EditFromMainWindowTest)
#include "EditFromMainWindowTest.moc"
