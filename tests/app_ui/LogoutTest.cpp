// The Logout command through the whole program: the dispatcher runs the
// core's log-out, whose log-in dialogs and warnings are the program's own.
// Two wrong passwords give the retry warning each; the right one logs in.

#include <QTemporaryDir>
#include <QtTest>

#include "app/ui/VeltraneUI.h"
#include "foundation/Sites.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/ViewerDialogs.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"

namespace {

// Stores one user record, queues an answer for each modal dialog in the order they should open,
// then sends command 11293 and checks what was collected. The answers must be queued first,
// because the dialogs run inside ObeyCommand. gViewer starts null and main hands it to the runner;
// the slot uses it without a check.
CVeltraneUI* gViewer = nullptr;
namespace vd = viewer::dialog;

// The step keeps the bare pointers and reads them only when its dialog runs, so the texts must
// live that long; string literals do.
kit::ModalStep TypeLogin(const char* user, const char* password) {
  return kit::script::Do([user, password](kit::Dialog& dialog) {
    dialog.FindPaneAs<kit::EditField>(vd::kUserField).SetText(user);
    dialog.FindPaneAs<kit::EditField>(vd::kPasswordField).SetText(password);
  });
}

}  // namespace

class LogoutTest : public QObject {
  Q_OBJECT
 private slots:
  void WrongPasswordsAreRetriedThenTheUserLogsIn() {
    SUserRecord admin;
    admin.SetUserName("admin");
    admin.SetPassword("Secret");
    admin.SetSiteName("Local Installation");
    CUserList& users = *gViewer->GetUsers();
    QVERIFY(users.InsertUser(users.GetCount(), admin));

    std::vector<std::string> warnings;
    const auto takeWarning = kit::script::Do([&warnings](kit::Dialog& box) {
      warnings.push_back(box.FindPaneAs<kit::StaticText>(1).GetText());
      box.FindPaneAs<kit::Control>(2).SimulateClick();
    });
    kit::QueueModalScript({kit::script::Press(2)});  // log in, not quit
    kit::QueueModalScript({TypeLogin("admin", "wrong"), kit::script::Press(3)});
    kit::QueueModalScript({takeWarning});
    kit::QueueModalScript({TypeLogin("Admin", "secret!"), kit::script::Press(3)});
    kit::QueueModalScript({takeWarning});
    // Neither spelling matches the stored "admin" and "Secret", so this logs in only if case is
    // ignored in both. The last check expects the stored name, not the typed one.
    kit::QueueModalScript({TypeLogin("ADMIN", "sEcReT"), kit::script::Press(3)});
    QVERIFY(gViewer->ObeyCommand(11293, nullptr));
    kit::ClearModalScripts();
    const std::string retry = "User not found, or password is incorrect.\nPlease try again";
    QCOMPARE(warnings, (std::vector<std::string>{retry, retry}));
    QCOMPARE(std::string(users.GetCurrentUser().userName), std::string("admin"));
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<LogoutTest>(argc, argv, gViewer);
}

#include "LogoutTest.moc"
