// The sites, users, page setups and activity log windows through the whole
// program: a restricted site that may see one sub-folder of one hot folder
// and a user at it are made with the dialogs, the user logs in and sees
// that input alone with the jobs of that sub-folder alone, and the lists are
// found in the settings store afterwards.

#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <string>

#include "app/ui/VeltraneUI.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/Sites.h"
#include "inputs/AccessManagers.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "platform/files/Volumes.h"
#include "ui/AdminDialogs.h"
#include "ui/AdminLayouts.h"
#include "ui/AdminTables.h"
#include "ui/ViewerDialogs.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"

namespace {

// Null until main sets it, just before the tests run; the helpers and tests below reach the whole
// program through it.
CVeltraneUI* gViewer = nullptr;
std::string gHot;  // the hot folders' parent, HFS
namespace ad = viewer::admin;
namespace vd = viewer::dialog;

// Finds the open window of a class below the main window, or gives null when there is none. A
// closed window waiting for its deferred delete would still be found as a child, so those deletes
// are carried out first. The checks that a window has gone rest on this.
template <class Window>
Window* Open() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return gViewer->GetMainWindow().findChild<Window*>();
}

template <class T>
T& Pane(kit::Pane& window, kit::PaneIDT id) {
  return window.FindPaneAs<T>(id);
}

void Click(kit::Pane& window, kit::PaneIDT id) {
  Pane<kit::Control>(window, id).SimulateClick();
}

void ClickRow(kit::TableView& table, int row) {
  QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier,
                    table.GetCellFrame({row, 1}).center());
}

// Adds a TIFF input at the end: the count before the insert is the new index, so Hot gets 0 and
// Closed gets 1. Sub-folder scanning is on because the job the user may see lies one level below
// its hot folder.
void AddInput(const char* name, const char* folder) {
  CTIFFConnection input;
  input.SetName(name);
  input.SetFolder((gHot + folder).c_str());
  input.scanSubFolders = 1;
  CMultiConnectionManager& stored = *gViewer->GetStoredInputs();
  QVERIFY(stored.Insert(stored.GetCount(InputKind::kTIFF), input, InputKind::kTIFF));
}

}  // namespace

// Qt Test runs the slots in the order declared, all on one running program, so the second test
// still has the user whom the first one logged in.
class AdminWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    AddInput("Hot", "Hot:");
    AddInput("Closed", "Closed:");
  }

  void ARestrictedSitesUserSeesTheAllowedSubFolderAlone() {
    // The site: Hot's root and "Denied" closed, "Allowed" open; Closed shut.
    QVERIFY(gViewer->ObeyCommand(viewer::layout::kSiteManager, nullptr));
    auto* sites = Open<viewer::SiteManagerDialog>();
    QVERIFY(sites);
    Click(*sites, 3);
    viewer::SiteDialog* site = sites->OpenChild();
    QVERIFY(site);
    Pane<kit::EditField>(*site, ad::kSiteName).SetText("Annex");
    QCOMPARE(Pane<kit::PopupMenu>(*site, ad::kSiteInputs).GetItemText(1), std::string("Hot"));
    Click(*site, ad::kAccessRefresh);
    // Two rows that Closed has as well, plus one for each sub-folder of Hot, Allowed and Denied: 2
    // + 2 = 4.
    QCOMPARE(site->Table().CountRows(), 4);
    QCOMPARE(site->Editor().Grid().RowText(4), std::string("Denied"));
    // Clicks close rows 1, 2 and 4 and leave row 3 as it was, the only open one. The access list
    // read after the log-in must then allow "Allowed" and refuse "Denied".
    for (int row : {1, 2, 4}) ClickRow(site->Table(), row);
    QVERIFY(Pane<kit::PopupMenu>(*site, ad::kSiteInputs).ChooseItem(2));
    QCOMPARE(site->Table().CountRows(), 2);
    // Closed has no sub-folders, so its table ends after two rows; with both closed, nothing of
    // this input is left to the site.
    for (int row : {1, 2}) ClickRow(site->Table(), row);
    Click(*site, 8);
    // The site that was there from the start and Annex.
    QCOMPARE(sites->Table().CountRows(), 2);
    Click(*sites, 6);
    QVERIFY(!Open<viewer::SiteManagerDialog>());

    // The user.
    QVERIFY(gViewer->ObeyCommand(viewer::layout::kUserManager, nullptr));
    auto* users = Open<viewer::UserManagerDialog>();
    QVERIFY(users);
    Click(*users, 3);
    viewer::UserDialog* user = users->OpenChild();
    QVERIFY(user);
    Pane<kit::EditField>(*user, ad::kUserName).SetText("ann");
    Pane<kit::EditField>(*user, ad::kPassword).SetText("pw");
    // The confirmation differs from the password in case alone and is still accepted. The log-in
    // below uses the upper-case form too, while the stored password keeps the case typed in the
    // password field, "pw".
    Pane<kit::EditField>(*user, ad::kConfirmation).SetText("PW");
    // Popup items count from 1, so item 2 is Annex, the same site that the lists below give at
    // index 1.
    QVERIFY(Pane<kit::PopupMenu>(*user, ad::kUserSite).ChooseItem(2));
    Click(*user, 9);
    QCOMPARE(users->Table().CountRows(), 2);
    Click(*users, 6);
    QVERIFY(!Open<viewer::UserManagerDialog>());

    // Log in as that user.
    kit::QueueModalScript({kit::script::Press(2)});
    // The log-in command brings up two dialogs in turn, so both scripts are queued before it is
    // sent: the first only presses a button, this one fills in the name and password.
    kit::QueueModalScript({kit::script::Do([](kit::Dialog& dialog) {
                             dialog.FindPaneAs<kit::EditField>(vd::kUserField).SetText("ann");
                             dialog.FindPaneAs<kit::EditField>(vd::kPasswordField).SetText("PW");
                           }),
                           kit::script::Press(3)});
    QVERIFY(gViewer->ObeyCommand(11293, nullptr));
    // Drops any script that no dialog has used, so that it can't answer a later one.
    kit::ClearModalScripts();
    QCOMPARE(std::string(gViewer->GetUsers()->GetCurrentUser().userName), std::string("ann"));
    CMultiConnectionManager& seen = *gViewer->GetSiteInputs();
    // Two inputs are stored, but Closed is wholly shut to the site, which leaves Hot at index 0.
    QCOMPARE(seen.GetCount(InputKind::kEvery), 1);
    QCOMPARE(seen.GetConnection(0, InputKind::kEvery).name, std::string("Hot"));
    // The site's list of Hot: the root and "Denied" closed.
    CTIFFAccessManager access;
    access.SetDatabase(gViewer->GetDataBase());
    // A fresh access manager reads the list by input and site id from the database, so the checks
    // are on what the dialog stored and not on what it showed.
    QVERIFY(access.SelectSite(seen.GetConnection(0, InputKind::kEvery),
                              gViewer->GetSites()->GetCurrentSite().id));
    QCOMPARE(access.topLevelFlag, uint8_t(0));
    QCOMPARE(access.allFlag, uint8_t(0));
    QVERIFY(access.IsAccessible("Allowed"));
    QVERIFY(!access.IsAccessible("Denied"));
    // The scan of Hot shows the allowed sub-folder's job alone.
    QVERIFY2(QTest::qWaitFor(
                 [] {
                   // Waiting for a first job alone could end with others still pending, and the
                   // exact count below would then prove little. The pointers are tested before
                   // they are used, as the connection and its job list may not be there yet.
                   return gViewer->GetCurrentConnection() && !gViewer->GetPendingJobs() &&
                          gViewer->GetCurrentJobs() && gViewer->GetCurrentJobs()->GetJobCount() > 0;
                 },
                 60000),
             "no jobs");
    CJobManager& jobs = *gViewer->GetCurrentJobs();
    // Hot holds three files. Top lies in the closed root and Denied in the closed sub-folder, so
    // one job remains.
    QCOMPARE(jobs.GetJobCount(), 1);
    QCOMPARE(std::string(jobs.GetJob(0)->displayName), std::string("Allowed"));

    // The lists as a new start reads them.
    CUserList storedUsers;
    CSiteList storedSites;
    // Separate lists filled from the database, so a change kept only in the running program's own
    // lists would fail here.
    storedUsers.Init(gViewer->GetDataBase());
    storedSites.Init(gViewer->GetDataBase());
    QCOMPARE(storedSites.GetCount(), 2);
    QCOMPARE(std::string(storedSites.GetSite(1).name), std::string("Annex"));
    QCOMPARE(storedSites.GetSite(1).fullAccess, uint8_t(0));
    QCOMPARE(storedUsers.GetCount(), 2);
    QCOMPARE(std::string(storedUsers.GetUser(1).siteName), std::string("Annex"));
    QCOMPARE(std::string(storedUsers.GetUser(1).password), std::string("pw"));
  }

  void PageSetupsAndTheLogOpenAndClose() {
    QVERIFY(gViewer->ObeyCommand(viewer::layout::kPageSetups, nullptr));
    auto* setups = Open<viewer::PageSetupsDialog>();
    QVERIFY(setups);
    // Both stored inputs are TIFF inputs, and this popup offers neither of them.
    QCOMPARE(Pane<kit::PopupMenu>(*setups, ad::kRipInputs).CountItems(), 0);
    Click(*setups, 5);
    QVERIFY(!Open<viewer::PageSetupsDialog>());
    QVERIFY(gViewer->ObeyCommand(29600, nullptr));
    auto* log = Open<viewer::LogViewDialog>();
    QVERIFY(log);
    QVERIFY(log->isVisible());
    QCOMPARE(Pane<kit::PopupMenu>(*log, ad::kLogFilter).CountItems(), 13);
    QCOMPARE(Pane<kit::TextView>(*log, ad::kLogText).GetText(),
             std::string(gViewer->GetActivityLog()->GetCount() == 0 ? "" : "?"));
    Click(*log, 4);
    QVERIFY(!Open<viewer::LogViewDialog>());
  }
};

int main(int argc, char** argv) {
  QTemporaryDir home;
  // Has to be set before the program object is made, so that it works in the temporary folder.
  // That folder is declared first and is therefore removed last, after the program has been
  // destroyed.
  qputenv("VIEWER_HOME", home.path().toUtf8());
  const std::string hot = home.path().toStdString() + "/Inputs";
  // One CMYK page per file, as the TIFF inputs take them, named by its tags.
  std::string command =
      "mkdir -p '" + hot + "/Hot/Allowed' '" + hot + "/Hot/Denied' '" + hot + "/Closed'";
  // The part after the last slash becomes the value of tag 269: "Hot/Allowed/Allowed" gives
  // "Allowed", the job name the test expects.
  for (const char* job : {"Hot/Allowed/Allowed", "Hot/Denied/Denied", "Closed/Closed", "Hot/Top"}) {
    const std::string file = hot + "/" + job + ".tif";
    command +=
        " && gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiff32nc -r72 "
        "-dDEVICEWIDTHPOINTS=72 -dDEVICEHEIGHTPOINTS=72 -sOutputFile='" +
        file + "' -c showpage && tiffset -s 269 " +
        std::string(job).substr(std::string(job).rfind('/') + 1) + " '" + file +
        "' && tiffset -s 297 1 0 '" + file + "'";
  }
  // The steps are joined by &&, so the first that fails, a missing gs or tiffset included, ends
  // the run before any test.
  if (std::system(command.c_str()) != 0) return 1;
  // AddInput appends "Hot:" directly to this path, so the folder is converted with its trailing
  // slash.
  gHot = platform::PosixToHfs(hot + "/").value_or("");
  CVeltraneUI app(argc, argv);
  // Two different methods in spite of the spelling: Initialise can fail and ends the run if it
  // does, and Initialize is called only after it has succeeded.
  if (!app.Initialise()) return 1;
  app.Initialize();
  kit::EventLoopPasses::StartTimer();
  gViewer = &app;
  AdminWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AdminWindowsTest.moc"
