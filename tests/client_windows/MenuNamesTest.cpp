// Workflows and devices named by the server show in the main window's menus
// as they are named (tools/everore-standin/fixtures/menu-names.json): an "&"
// is no shortcut mark ("P&L Proof" showed as "PL Proof"), and choosing an
// item acts on the workflow it names.

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QtTest>
#include <memory>
#include <string>

#include "Client/kit/Controls.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/QoFlowWindow.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"

namespace {

// The names of the fixture's workflows (ids 1 to 5) and devices (ids 1 to
// 3).
const QString kWorkflows[] = {"-", "&amp;", "P&L Proof", "R&D", "a&&b"};
const QString kDevices[] = {"R&D", "-", "P&L Proof"};

// What the screen shows on a menu's item: its text, shortcut marks taken out.
QString Shown(QMenu& menu, int index) {
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&menu);
  QAccessibleInterface* item = shown ? shown->child(index) : nullptr;
  return item ? item->text(QAccessible::Name) : QString();
}

}  // namespace

class MenuNamesTest : public QObject, StandinFixture {
  Q_OBJECT

 private Q_SLOTS:
  void workflowAndDeviceNamesShowAsTheyAre() {
    UseBuiltClient();
    server = LogInOnStandin(api, config, "menu-names.json");
    QVERIFY(server);
    QTRY_VERIFY_WITH_TIMEOUT(
        api.getDeviceArray().size() == 3 && api.workflowNameForID(5).has_value(), 8000);
    auto controller = std::make_unique<QoFlowWindowController>();
    controller->Window()->show();

    struct Menu {
      const char* what;
      QMenu* menu;
      const QString* names;
      int count;
    };
    const Menu menus[] = {
        {"Restart", controller->menuWithTag(mainwin::kRestartItemTag), kWorkflows, 5},
        {"Copy", controller->menuWithTag(mainwin::kCopyItemTag), kWorkflows, 5},
        {"tool bar's Restart", controller->restartToolbarMenu(), kWorkflows, 5},
        {"tool bar's Copy", controller->copyToolbarMenu(), kWorkflows, 5},
        {"context Restart",
         ckit::FindByTagAs<QMenu>(controller->jobsTableContextMenu(), mainwin::kRestartItemTag),
         kWorkflows, 5},
        {"context Copy",
         ckit::FindByTagAs<QMenu>(controller->jobsTableContextMenu(), mainwin::kCopyItemTag),
         kWorkflows, 5},
        {"Devices", controller->menuWithTag(mainwin::kDevicesItemTag), kDevices, 3},
    };
    for (const Menu& m : menus) {
      QVERIFY2(m.menu, m.what);
      QTRY_COMPARE(m.menu->actions().size(), qsizetype(m.count));
      for (int i = 0; i < m.count; ++i) {
        // Each item carries its workflow's or device's id.
        QAction* item = m.menu->actions().at(i);
        const int id = ckit::TagOf(item);
        QVERIFY2(id >= 1 && id <= m.count, m.what);
        const QString what = QString("%1: %2").arg(m.what, m.names[id - 1]);
        QVERIFY2(!item->isSeparator(), qPrintable(what));
        QVERIFY2(Shown(*m.menu, i) == m.names[id - 1],
                 qPrintable(what + " shows " + Shown(*m.menu, i)));
        QVERIFY2(QKeySequence::mnemonic(item->text()).isEmpty(), qPrintable(what));
      }
    }

    // Chosen, "P&L Proof" restarts the job in the workflow of that name
    // (operation 2, workflow 3).
    QAbstractItemModel* jobs = controller->jobsOutlineView()->model();
    QTRY_VERIFY(jobs->rowCount() > 0);
    controller->jobsOutlineView()->selectionModel()->select(
        jobs->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    controller->validateItems();
    for (QAction* item : controller->menuWithTag(mainwin::kRestartItemTag)->actions())
      if (ckit::TagOf(item) == 3) item->trigger();
    const std::string batch = server->LineStartingWith("BATCH");
    QVERIFY2(batch.ends_with(" 2 3 3001"), batch.c_str());

    controller.reset();
    EndStandinSession(api, server);
  }
};

CLIENT_QTEST_MAIN(MenuNamesTest)
#include "MenuNamesTest.moc"
