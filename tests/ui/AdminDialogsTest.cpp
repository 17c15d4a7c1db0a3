// The sites, users, page setups and log viewer dialogs on the toolkit: what
// each shows, what clicks and popups do, and which commands reach the
// window that opened them.

#include <QtTest>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/Connections.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/CommandRecorder.h"
#include "tests/ui_logic/FailingStore.h"
#include "ui/AdminDialogs.h"
#include "ui/AdminLayouts.h"
#include "ui/AdminTables.h"
#include "ui/AdminWindows.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace viewer;
namespace ad = viewer::admin;

namespace {

using uitest::Recorder;

// Users and sites with one TIFF input whose folder has two page setups.
struct Lists {
  // Members are built top down and destroyed bottom up, so the volume exists before the store
  // names a folder on it and outlasts the lists that hold the store's address.
  platform::ScratchVolume vol{"AdminVol"};
  FailingStore store{"AdminVol:Data:"};
  CUserList users;
  CSiteList sites;
  CMultiConnectionManager inputs;
  // Needs no set-up by the caller: after Init() on the empty store the user table and the site
  // table each show one row, which the tests use as their starting count.
  Lists() {
    SConnectionContext context;
    context.database = &store;
    inputs.SetManagers(context, MakeStoredInputManagers(), false);
    // The folders are made before the input is pointed at "In:". The two subfolders are what takes
    // the site grid from 2 rows to 4 when its refresh button is clicked.
    for (const char* folder : {"In:", "In:Proofs:", "In:Plates:"})
      CreateFolder(vol.Hfs(folder).c_str());
    CTIFFConnection input;
    input.SetName("Studio");
    input.SetFolder(vol.Hfs("In:").c_str());
    inputs.Insert(0, input, InputKind::kTIFF);
    users.Init(&store);
    sites.Init(&store);
  }
};

// Closed dialogs are deleted through posted DeferredDelete events, which Qt holds back until
// control returns to an event loop. Sending them here makes the deletion happen at once, so
// pointers to a closed dialog are dangling after this call.
void Flush() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Rows and columns count from 1. The click goes to the viewport, as that is the widget of a Qt
// scroll area that receives the mouse, and the cell frame is in its coordinates.
void ClickRow(kit::TableView& table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers,
                    table.GetCellFrame({row, 1}).center());
}

void DoubleClickRow(kit::TableView& table, int row) {
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier,
                     table.GetCellFrame({row, 1}).center());
}

// The reference points into the window, so it must not be used once Flush() has deleted that
// window.
template <class T>
T& Pane(kit::Pane& window, kit::PaneIDT id) {
  return window.FindPaneAs<T>(id);
}

// Qt's isEnabled() is the effective state: a pane inside a disabled parent counts as disabled too.
bool Enabled(kit::Pane& window, kit::PaneIDT id) {
  return window.FindPane(id).Widget()->isEnabled();
}

// The grid's boxes against a reviewed image; the texts of column 2 are
// masked, as font libraries draw them differently.
void GridMatchesItsGolden(CheckGridTable& grid, const char* stem) {
  grid.viewport()->repaint();
  // The fixed pixel format drops the alpha channel, so the comparison does not depend on the
  // format the platform grabs in.
  const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Cell frames are in logical pixels but the grabbed image is in device pixels, so the mask is
  // scaled: a left edge of 40 becomes 80 at ratio 2.
  const qreal ratio = grid.devicePixelRatioF();
  const QRect text = grid.GetCellFrame({1, 2});
  // One mask starts at the left edge of column 2 and is as large as the whole image. It covers
  // everything to the right in every row, so just column 1 is compared.
  const std::vector<QRect> masks = {
      QRect(int(text.left() * ratio), 0, image.width(), image.height())};
  QString report;
  // The ratio is rounded into the name, so "site-access-grid" at ratio 2 is looked up as
  // "site-access-grid-x2".
  const QString name = QString("%1-x%2").arg(stem).arg(int(std::round(ratio)));
  // A failing QVERIFY2 returns from this helper alone; the test that called it is marked as failed
  // but still runs on.
  QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/ui/golden", name, report),
           qPrintable(report));
}

}  // namespace

// Qt Test calls each private slot as a test, in the order declared. The class has no fields: each
// test builds its own lists, message boxes and windows, so no test depends on what another left
// behind.
class AdminDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the first test, so the pane classes and the layouts are
  // registered before a dialog is built from them.
  void initTestCase() {
    kit::Registrar::RegisterStandardClasses();
    RegisterAdminLayouts();
  }

  // The log holds one failed and one successful logon, so a filter on failures has something to
  // keep and something to drop.
  void TheLogViewerRebuildsOnlyOnANewChoice() {
    CLogEventList log;
    log.SetOperator("carol");
    log.RecordLogonFailed("North");
    log.RecordLogonSucceeded("North");
    // Declared before the dialog and so destroyed after it, as the dialog keeps its address as the
    // receiver of commands.
    Recorder owner;
    LogViewDialog dialog;
    dialog.SetSuperCommander(&owner);
    dialog.SetLog(&log);
    auto& filter = Pane<kit::PopupMenu>(dialog, ad::kLogFilter);
    auto& sort = Pane<kit::PopupMenu>(dialog, ad::kLogSort);
    QCOMPARE(filter.CountItems(), 13);
    QCOMPARE(filter.GetValue(), 1);
    QCOMPARE(sort.CountItems(), 4);
    QCOMPARE(sort.GetValue(), 0);
    auto& text = Pane<kit::TextView>(dialog, ad::kLogText);
    QVERIFY(text.isReadOnly());
    QCOMPARE(text.GetText(), dialog.View().Text());
    QVERIFY(text.GetText().find("Logon Succeeded") != std::string::npos);
    QVERIFY(filter.ChooseItem(6));  // "Failed Logons"
    QVERIFY(text.GetText().find("Logon Succeeded") == std::string::npos);
    QVERIFY(text.GetText().find("Logon Failed") != std::string::npos);
    // The counter alone could miss a rewrite of the text, so the text is also blanked by hand.
    // Choosing item 6 a second time must leave both the counter and the blank text as they are.
    const int32_t refills = dialog.View().Refills();
    text.SetText("");
    QVERIFY(filter.ChooseItem(6));
    QCOMPARE(dialog.View().Refills(), refills);
    QCOMPARE(text.GetText(), std::string());
    // The button does not close the window itself. It sends a command with the dialog as
    // parameter, and the owner decides what to do.
    Pane<kit::PushButton>(dialog, 4).SimulateClick();
    QCOMPARE(owner.commands, std::vector<kit::CommandT>{ad::kCloseLog});
    QCOMPARE(owner.params.front(), static_cast<void*>(&dialog));
  }

  // Follows one manager through both kinds of user: the built-in one, whose name, rights and site
  // are locked, and an added one, who can be deleted. The message boxes are scripted, so each
  // expected warning or question is read back from their record.
  void TheAdministratorKeepsNameRightsAndSite() {
    Lists lists;
    CScriptedMessageBoxes boxes;
    Recorder owner;
    // Declared after the lists, so the parent and the dialogs under it are destroyed while the
    // lists they point to still exist.
    QWidget parent;
    auto* manager = kit::MakeChild<UserManagerDialog>(&parent);
    manager->SetSuperCommander(&owner);
    manager->SetLists(&lists.users, &lists.sites, &lists.inputs);
    RecordTable& table = manager->Table();
    QCOMPARE(table.CountRows(), 1);
    // Disabled first because nothing is selected, and after the click because row 1 is the
    // built-in user.
    QVERIFY(!Enabled(*manager, ad::kDeleteButton));
    ClickRow(table, 1);
    QVERIFY(!Enabled(*manager, ad::kDeleteButton));
    // A double click edits, as the edit button does.
    DoubleClickRow(table, 1);
    UserDialog* user = manager->OpenChild();
    QVERIFY(user != nullptr);
    for (kit::PaneIDT id : {ad::kUserName, ad::kDeleteRight, ad::kOutputRight, ad::kAdminRight,
                            ad::kUserSite, ad::kSitesButton})
      QVERIFY2(!Enabled(*user, id), std::to_string(id).c_str());
    QVERIFY(Enabled(*user, ad::kPassword));
    QCOMPARE(Pane<kit::EditField>(*user, ad::kPassword).echoMode(), QLineEdit::Password);
    QCOMPARE(Pane<kit::PopupMenu>(*user, ad::kUserSite).GetValue(), 1);
    Pane<kit::PushButton>(*user, 9).SimulateClick();  // OK with the blank password
    // The closed dialog is deleted here, so the old pointer in user is dead until OpenChild() sets
    // it again below.
    Flush();
    QVERIFY(manager->OpenChild() == nullptr);
    QVERIFY(boxes.warnings.empty());

    // A new user: passwords that differ in the case of a to z pass; the
    // rights column names the rights.
    Pane<kit::PushButton>(*manager, 3).SimulateClick();
    user = manager->OpenChild();
    QVERIFY(user != nullptr);
    Pane<kit::EditField>(*user, ad::kUserName).SetText("ann");
    Pane<kit::EditField>(*user, ad::kPassword).SetText("Secret");
    Pane<kit::EditField>(*user, ad::kConfirmation).SetText("sECRET");
    Pane<kit::PushButton>(*user, 9).SimulateClick();
    // The site is the sole complaint, which shows that the passwords "Secret" and "sECRET" were
    // already accepted as equal.
    QCOMPARE(boxes.warnings, std::vector<std::string>{"Please select a Site."});
    QVERIFY(manager->OpenChild() == user);  // stays open
    Pane<kit::CheckBox>(*user, ad::kDeleteRight).SimulateClick();
    Pane<kit::CheckBox>(*user, ad::kAdminRight).SimulateClick();
    QVERIFY(Pane<kit::PopupMenu>(*user, ad::kUserSite).ChooseItem(1));
    Pane<kit::PushButton>(*user, 9).SimulateClick();
    Flush();
    QCOMPARE(table.CountRows(), 2);
    // The spelling of the password field is stored, not that of the confirmation. The list counts
    // from 0 and the table from 1, so user 1 here is row 2 below.
    QCOMPARE(lists.users.GetUser(1).password, std::string("Secret"));
    QCOMPARE(manager->Model().CellText(2, 3), std::string("Delete / Admin"));
    ClickRow(table, 2);
    QVERIFY(Enabled(*manager, ad::kDeleteButton));
    // The answer must be queued before the click, as the question is asked and answered while the
    // click is being handled.
    boxes.QueueAnswer(true);
    Pane<kit::PushButton>(*manager, ad::kDeleteButton).SimulateClick();
    QCOMPARE(boxes.okCancelQuestions,
             std::vector<std::string>{"Are you sure you want to delete these Users?"});
    QCOMPARE(table.CountRows(), 1);
    Pane<kit::PushButton>(*manager, 6).SimulateClick();
    // Comparing the whole list also shows that adding, editing and deleting users sent no command
    // to the owner.
    QCOMPARE(owner.commands, std::vector<kit::CommandT>{ad::kCloseUsers});
  }

  // The manager moves its selection by the arrow keys, and the Delete
  // button follows the selection: the keys typed in a child's field stay
  // with the field.
  void ArrowsInAChildsFieldLeaveTheManagersSelection() {
    Lists lists;
    CScriptedMessageBoxes boxes;
    QWidget parent;
    auto* manager = kit::MakeChild<UserManagerDialog>(&parent);
    manager->SetLists(&lists.users, &lists.sites, &lists.inputs);
    Pane<kit::PushButton>(*manager, 3).SimulateClick();
    UserDialog* user = manager->OpenChild();
    Pane<kit::EditField>(*user, ad::kUserName).SetText("ann");
    Pane<kit::EditField>(*user, ad::kPassword).SetText("pw");
    Pane<kit::EditField>(*user, ad::kConfirmation).SetText("pw");
    QVERIFY(Pane<kit::PopupMenu>(*user, ad::kUserSite).ChooseItem(1));
    Pane<kit::PushButton>(*user, 9).SimulateClick();
    Flush();
    // No warning means the new user was accepted, so the table has the second row that the arrow
    // keys need to move to.
    QCOMPARE(boxes.warnings, std::vector<std::string>{});
    RecordTable& table = manager->Table();
    QCOMPARE(table.CountRows(), 2);
    // Shows first that the arrows do move the selection when typed in the table. Without this, the
    // loop below could pass with arrow keys that never work.
    ClickRow(table, 1);
    QTest::keyClick(&table, Qt::Key_Down);  // the manager's own keys
    QCOMPARE(table.Selector().GetFirstSelectedCell().row, 2);
    Pane<kit::PushButton>(*manager, 3).SimulateClick();
    auto& field = Pane<kit::EditField>(*manager->OpenChild(), ad::kUserName);
    field.SetText("bob");
    // Each key is paired with the row from which it could move: Down from row 1 would reach row 2,
    // and Up from row 2 would reach row 1. Up from row 1 would stay put and prove nothing.
    for (const auto& [row, key] : {std::pair{1, Qt::Key_Down}, std::pair{2, Qt::Key_Up}}) {
      ClickRow(table, row);
      QTest::keyClick(&field, key);
      QCOMPARE(table.Selector().GetFirstSelectedCell().row, row);
    }
    QCOMPARE(field.GetText(), std::string("bob"));
  }

  // The user's record names a site that does not exist yet. The site is then added through the
  // nested dialogs, and the popup of the user dialog must pick it up after a successful save, not
  // after a failed one.
  void ClosingTheSiteManagerRefillsTheSitesOnlyWhenSaved() {
    Lists lists;
    CScriptedMessageBoxes boxes;
    SUserRecord record;
    record.SetUserName("ann");
    record.SetSiteName("Gone");
    QWidget parent;
    auto* user = kit::MakeChild<UserDialog>(&parent);
    user->SetUser(&record, &lists.users, &lists.sites, &lists.inputs);
    auto& sitePopup = Pane<kit::PopupMenu>(*user, ad::kUserSite);
    // Value 0 is the popup's state with no item chosen; the items themselves count from 1.
    QCOMPARE(sitePopup.GetValue(), 0);  // the user's site is gone
    QCOMPARE(sitePopup.CountItems(), 1);
    Pane<kit::PushButton>(*user, ad::kSitesButton).SimulateClick();
    SiteManagerDialog* sites = user->OpenSiteManager();
    QVERIFY(sites != nullptr);
    // Add a site through the site manager and its site dialog.
    Pane<kit::PushButton>(*sites, 3).SimulateClick();
    SiteDialog* site = sites->OpenChild();
    QVERIFY(site != nullptr);
    Pane<kit::EditField>(*site, ad::kSiteName).SetText("Gone");
    Pane<kit::PushButton>(*site, 8).SimulateClick();
    Flush();
    // The new site is already in the list in memory, while the popup behind still shows one item
    // until the site manager is closed and saved.
    QCOMPARE(sites->Table().CountRows(), 2);
    // The first save fails: the popup keeps its items.
    lists.store.failWrites = true;
    Pane<kit::PushButton>(*sites, 6).SimulateClick();
    Flush();
    QVERIFY(user->OpenSiteManager() == nullptr);
    QCOMPARE(boxes.warnings, std::vector<std::string>{"Error saving information"});
    QCOMPARE(sitePopup.CountItems(), 1);
    // The failed save left the new site in memory, so opening the site manager again and closing
    // it is enough to save it; nothing is typed twice.
    lists.store.failWrites = false;
    Pane<kit::PushButton>(*user, ad::kSitesButton).SimulateClick();
    Pane<kit::PushButton>(*user->OpenSiteManager(), 6).SimulateClick();
    Flush();
    QCOMPARE(sitePopup.CountItems(), 2);
    QCOMPARE(sitePopup.GetValue(), 2);  // the record's site exists again
  }

  // Takes one site from creation to editing: its access grid is filled and changed, the site is
  // named and saved, and a second dialog must show the same state again.
  void TheSiteDialogsGridAndButtons() {
    Lists lists;
    CScriptedMessageBoxes boxes;
    QWidget parent;
    auto* manager = kit::MakeChild<SiteManagerDialog>(&parent);
    manager->SetLists(&lists.users, &lists.sites, &lists.inputs);
    QCOMPARE(manager->Table().CountRows(), 1);
    ClickRow(manager->Table(), 1);
    QVERIFY(!Enabled(*manager, ad::kDeleteButton));
    Pane<kit::PushButton>(*manager, 3).SimulateClick();
    SiteDialog* site = manager->OpenChild();
    QVERIFY(site != nullptr);
    CheckGridTable& grid = site->Table();
    QCOMPARE(Pane<kit::PopupMenu>(*site, ad::kSiteInputs).GetValue(), 1);
    QVERIFY(Enabled(*site, ad::kAccessRefresh));
    QCOMPARE(grid.CountRows(), 2);
    Pane<kit::PushButton>(*site, ad::kAccessRefresh).SimulateClick();
    QCOMPARE(grid.CountRows(), 4);
    // A click on an entry while the all row is on does nothing; the all
    // row's click lets the entries be unchecked.
    ClickRow(grid, 3);
    // Row 2 is the all row. While it is on, the click on row 3 leaves that entry checked; after
    // row 2 is switched off, the same click unchecks it.
    QVERIFY(site->Editor().Grid().RowValue(3));
    ClickRow(grid, 2);
    ClickRow(grid, 3);
    QVERIFY(!site->Editor().Grid().RowValue(3));
    QCOMPARE(site->Editor().Site()->accessChanged, uint8_t(1));
    // The picture is taken with the all row off and row 3 unchecked, so the clicks above must come
    // first.
    GridMatchesItsGolden(grid, "site-access-grid");
    Pane<kit::PushButton>(*site, 8).SimulateClick();  // OK without a name
    QCOMPARE(boxes.warnings, std::vector<std::string>{"Please enter a Site Name."});
    // The refused OK left the dialog open, so the same pointer is still good here.
    Pane<kit::EditField>(*site, ad::kSiteName).SetText("North");
    Pane<kit::PushButton>(*site, 8).SimulateClick();
    Flush();
    QVERIFY(manager->OpenChild() == nullptr);
    QCOMPARE(manager->Table().CountRows(), 2);
    // One unchecked entry is enough for the site to be listed as restricted.
    QCOMPARE(manager->Model().CellText(2, 2), std::string("Restricted"));
    // Selecting rows 1 and 2, or the current site, keeps delete disabled.
    ClickRow(manager->Table(), 2);
    QVERIFY(Enabled(*manager, ad::kDeleteButton));
    ClickRow(manager->Table(), 1, Qt::ShiftModifier);
    QVERIFY(!Enabled(*manager, ad::kDeleteButton));
    // The current site counts from 0, so 1 is "North" in row 2. The click after it makes the
    // manager work out its buttons again.
    lists.sites.SetCurrent(1);
    ClickRow(manager->Table(), 2);
    QVERIFY(!Enabled(*manager, ad::kDeleteButton));
    // A double click edits the site.
    DoubleClickRow(manager->Table(), 2);
    site = manager->OpenChild();
    QVERIFY(site != nullptr);
    QCOMPARE(Pane<kit::EditField>(*site, ad::kSiteName).GetText(), std::string("North"));
    // All four rows are there without a new refresh, so the entries found earlier were kept with
    // the site.
    QCOMPARE(site->Table().CountRows(), 4);
    QVERIFY(!site->Editor().Grid().RowValue(3));
    Pane<kit::PushButton>(*site, 9).SimulateClick();
    Flush();
    QVERIFY(manager->OpenChild() == nullptr);
  }

  // Each kind of window exists once: opening it again returns the same object, and closing takes
  // effect when the command belongs to the window handed over.
  void TheApplicationsWindowsCloseAfterSaving() {
    Lists lists;
    CScriptedMessageBoxes boxes;
    QWidget parent;
    AdminWindows windows(&parent);
    SiteManagerDialog& sites = windows.OpenSites(&lists.users, &lists.sites, &lists.inputs);
    QCOMPARE(&windows.OpenSites(&lists.users, &lists.sites, &lists.inputs), &sites);
    QVERIFY(!windows.Close(ad::kCloseUsers, &sites));
    QVERIFY(windows.Close(ad::kCloseSites, &sites));
    Flush();
    QVERIFY(windows.Sites() == nullptr);
    // The file is expected although no site was changed: closing the window writes the list in any
    // case.
    QVERIFY(std::filesystem::exists(lists.vol.Posix("Data/VTSite.data")));
    PageSetupsDialog& setups = windows.OpenPageSetups(&lists.inputs);
    // No RIP input: an empty popup and grid, the refresh button as laid out.
    QCOMPARE(Pane<kit::PopupMenu>(setups, ad::kRipInputs).CountItems(), 0);
    QCOMPARE(setups.Table().CountRows(), 0);
    QVERIFY(Enabled(setups, ad::kHeldRefresh));
    QVERIFY(windows.Close(ad::kClosePageSetups, &setups));
    CLogEventList log;
    LogViewDialog& shown = windows.ShowLog(&log);
    QCOMPARE(&windows.ShowLog(&log), &shown);
    // The log is declared after the windows and so destroyed before them. Closing and flushing
    // here removes the dialog while the log it points to still exists.
    windows.CloseLog();
    Flush();
    QVERIFY(windows.Log() == nullptr);
    QVERIFY(boxes.warnings.empty());
  }
};

KIT_QTEST_MAIN(AdminDialogsTest)
#include "AdminDialogsTest.moc"
