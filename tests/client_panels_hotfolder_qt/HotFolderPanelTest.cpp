// The hot folder panel in the workflow editor against the stand-in server:
// a typed path applied only after the server accepted it, refused and
// over-long paths said in words and left typed, a chosen folder turned into the
// server's path, the name parts and their sample, the grouping and script
// menus from the server's lists, the thumbnail and group id switches, the
// panel of a job's workflow and of a workflow without a hot folder, and the
// save carrying the changes.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/panels/hotfolder/HotFolderPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "platform/files/ServerVolumes.h"
#include "tests/Common/ShiftJisNames.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/StandinProcess.h"

// The model's headers name a member "slots": Qt's keyword is spelt Q_SLOTS
// below.
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/Workflows/WorkflowDB.h"

using Editor = QVLWorkflowEditorController;
using Panel = QVL_HotFolderEditorPanelController;

namespace {

constexpr int32_t kProofs = 2;
constexpr int32_t kUnplaced = 3;
constexpr int32_t kJob = 4001;
const QString kStoredPath = "\\\\srv\\hot\\Proofs";

// The root step's hot folder settings of a STEPAREA line's hex.
struct RootArea {
  explicit RootArea(const std::string& hex) {
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < area.size(); i += 2)
      area[i / 2] = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  stepparams::Area area{};
};

void SetUIElements(const std::vector<const char*>& entries) {
  CModelLock lock;
  CSystemLists& lists = CSystemLists::Instance();
  lists.ClearList(5);
  for (const char* e : entries) lists.AddString(e, 5);
}

}  // namespace

class HotFolderPanelTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  QTemporaryDir share_;
  std::unique_ptr<StandinProcess> server_;
  ckit::ScriptedPrompter prompter_;

  QString Next(const std::string& prefix) { return NextStandinLine(*server_, prefix); }
  Panel* Open(int32_t id, bool job, Editor** editor = nullptr) {
    Editor* window = Editor::showWorkflowEditorWindow(id, job, false);
    if (editor) *editor = window;
    return dynamic_cast<Panel*>(window->panelForStep(0));
  }
  // The codes of the alerts that said a path was refused since the last
  // call; the records are cleared.
  std::vector<std::string> RefusalAlerts() {
    std::vector<std::string> codes;
    for (const auto& r : prompter_.Records())
      if (r.kind == ckit::ScriptedPrompter::Record::Kind::kAlert &&
          r.title.ends_with(" The hot folder was not changed."))
        codes.push_back(r.message);
    prompter_.ClearRecords();
    return codes;
  }
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

 private Q_SLOTS:
  void initTestCase() {
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
    prompter_.Install();
    RegisterHotFolderPanel();
    const QString root = share_.path();
    platform::SetServerVolumeSource([root] {
      return std::vector<platform::ServerVolume>{{"hot", root.toStdString(), "srv"}};
    });
    QDir(root).mkpath("Incoming");
  }
  void cleanupTestCase() { platform::SetServerVolumeSource(nullptr); }
  void init() {
    server_ = LogInOnStandin(api, config_, "workflow-editor.json");
    QVERIFY(server_);
    QTRY_VERIFY_WITH_TIMEOUT(
        api.workflowNameForID(kUnplaced).has_value() &&
            [this] {
              CModelLock lock;
              return api.impl()->jobs->FindJob(kJob) != nullptr;
            }(),
        8000);
    prompter_.ClearRecords();
  }
  void cleanup() { EndStandinSession(api, server_); }

  void aTypedPathIsAppliedOnlyWhenTheServerAcceptsIt() {
    Editor* editor = nullptr;
    Panel* panel = Open(kProofs, false, &editor);
    QVERIFY(panel);
    QCOMPARE(panel->inputPathField()->text(), kStoredPath);
    QCOMPARE(panel->browseButton()->text(), QString("Browse..."));
    QVERIFY(!panel->defaultButton()->isEnabled());
    // Opening stored the list's first grouping name in place of the empty
    // one: the window is marked at once.
    QVERIFY(editor->isWindowModified());
    editor->setWindowModified(false);

    // Typing enters the apply state and marks nothing.
    Type(panel->inputPathField(), "\\\\elsewhere\\in");
    QVERIFY(panel->isHotFolderApply());
    QCOMPARE(panel->browseButton()->text(), QString("Apply"));
    QVERIFY(panel->defaultButton()->isEnabled());
    QVERIFY(!editor->isWindowModified());

    // Refused by the server: the alert says so (before, a beep alone), the
    // typed text stays.
    int beeps = prompter_.BeepCount();
    panel->browseButton()->click();
    QCOMPARE(Next("VALIDATE"), QString("\\\\elsewhere\\in -23016"));
    QCOMPARE(prompter_.BeepCount(), beeps + 1);
    QCOMPARE(RefusalAlerts(), std::vector<std::string>{"-23016"});
    QVERIFY(panel->isHotFolderApply());
    QCOMPARE(panel->inputPathField()->text(), QString("\\\\elsewhere\\in"));
    QVERIFY(!editor->isWindowModified());

    // 260 characters do not fit the server's field, nor Japanese the Latin 1
    // client encoding: said in words, nothing asked.
    const QString tooLong = "\\\\srv\\hot\\" + QString(250, 'a');
    QCOMPARE(tooLong.size(), 260);
    Type(panel->inputPathField(), tooLong);
    beeps = prompter_.BeepCount();
    panel->browseButton()->click();
    QCOMPARE(prompter_.BeepCount(), beeps + 1);
    QCOMPARE(RefusalAlerts(), std::vector<std::string>{"-25007"});
    QVERIFY(panel->isHotFolderApply());
    const ClientTextEncoding encoding = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    panel->inputPathField()->setText("\\\\srv\\hot\\" +
                                     QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
    panel->browseButton()->click();
    api.setServerTextEncoding(encoding);
    QCOMPARE(RefusalAlerts(), std::vector<std::string>{"-25006"});
    QVERIFY(panel->isHotFolderApply());
    // Default drops the typed path.
    panel->defaultButton()->click();
    QVERIFY(!panel->isHotFolderApply());
    QCOMPARE(panel->inputPathField()->text(), kStoredPath);
    QCOMPARE(panel->browseButton()->text(), QString("Browse..."));
    QVERIFY(!editor->isWindowModified());

    // Accepted: stored, the window marked, browsing again. Default, which
    // only drops a typed path, is off with none typed (it stayed on after a
    // path change, and pressing it left the path as it was).
    Type(panel->inputPathField(), "\\\\srv\\hot\\Proofs2");
    panel->browseButton()->click();
    QCOMPARE(Next("VALIDATE"), QString("\\\\srv\\hot\\Proofs2 0"));
    QCOMPARE(panel->inputPathField()->text(), QString("\\\\srv\\hot\\Proofs2"));
    QVERIFY(!panel->isHotFolderApply());
    QVERIFY(editor->isWindowModified());
    QVERIFY(!panel->defaultButton()->isEnabled());
    // Filled again (another change asks for it), it stays off; typing turns
    // it on to drop what was typed.
    panel->prefixJobName()->ButtonWithTag(4)->click();
    QVERIFY(!panel->defaultButton()->isEnabled());
    Type(panel->inputPathField(), "\\\\srv\\hot\\Other");
    QVERIFY(panel->defaultButton()->isEnabled());
    panel->defaultButton()->click();
    QCOMPARE(panel->inputPathField()->text(), QString("\\\\srv\\hot\\Proofs2"));
    QVERIFY(!panel->defaultButton()->isEnabled());

    // Both changes reach the server with the save.
    panel->groupingCheckbox()->click();
    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 4"));
    QCOMPARE(Next("HOTFOLDER"), QString("2 \\\\srv\\hot\\Proofs2"));
    const std::string root = server_->LineStartingWith("STEPAREA 0 ");
    RootArea area(root.substr(root.rfind(' ') + 1));
    const CHotFolderParams saved(area.area);
    QVERIFY(saved.IsGroupingOn());
    QCOMPARE(saved.GetGroupingName(), std::string("Group by name"));
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 0"));
  }

  void aChosenFolderIsTakenAsTheServerNamesIt() {
    Panel* panel = Open(kProofs, false);
    prompter_.QueueChoice({(share_.path() + "/Incoming").toStdString()});
    panel->browseButton()->click();
    QCOMPARE(Next("VALIDATE"), QString("\\\\srv\\hot\\Incoming 0"));
    QCOMPARE(panel->inputPathField()->text(), QString("\\\\srv\\hot\\Incoming"));
    QCOMPARE(prompter_.Records().front().title, std::string("Select Input Hot Folder"));
    // A folder on no server's share is refused in words.
    const int beeps = prompter_.BeepCount();
    prompter_.QueueChoice({config_.path().toStdString()});
    prompter_.ClearRecords();
    panel->browseButton()->click();
    QCOMPARE(prompter_.BeepCount(), beeps + 1);
    QCOMPARE(RefusalAlerts(), std::vector<std::string>{"-25003"});
    QCOMPARE(panel->inputPathField()->text(), QString("\\\\srv\\hot\\Incoming"));
    // A folder past the server's path field ("\\srv\hot\" is 10 bytes; 260
    // in Latin 1, 291 in Shift JIS for 151 characters) is said to be too
    // long, the server not asked (it was said to be on no server volume).
    const QString kanji(70, QChar(0x65e5));
    const ClientTextEncoding encoding = api.clientEncoding();
    struct Long {
      QString name;
      ClientTextEncoding encoding;
    };
    for (const Long& folder : {Long{QString(250, 'a'), ClientTextEncoding::kISOLatin1},
                               Long{kanji + "/" + kanji, ClientTextEncoding::kShiftJIS}}) {
      QVERIFY(QDir(share_.path()).mkpath(folder.name));
      api.setServerTextEncoding(folder.encoding);
      prompter_.QueueChoice({(share_.path() + "/" + folder.name).toStdString()});
      panel->browseButton()->click();
      QCOMPARE(RefusalAlerts(), std::vector<std::string>{"-23020"});
      QCOMPARE(panel->inputPathField()->text(), QString("\\\\srv\\hot\\Incoming"));
    }
    api.setServerTextEncoding(encoding);
    prompter_.QueueChoice({(share_.path() + "/Incoming").toStdString()});
    panel->browseButton()->click();
    QCOMPARE(Next("VALIDATE"), QString("\\\\srv\\hot\\Incoming 0"));
  }

  void theNamePartsAndTheirSample() {
    Panel* panel = Open(kProofs, false);
    // The fixture's hot folder holds kind 0 in every part.
    QCOMPARE(panel->sampleJobNameField()->text(),
             QString("My Sample Job-My Sample Job-My Sample Job"));
    panel->prefixJobName()->ButtonWithTag(4)->click();
    panel->suffixJobName()->ButtonWithTag(3)->click();
    QCOMPARE(panel->sampleJobNameField()->text(), QString("1464-My Sample Job-21-01-23 - 19:42"));
    // The custom cell with an empty field stores nothing (kind 6).
    panel->prefixJobName()->ButtonWithTag(5)->click();
    QCOMPARE(panel->sampleJobNameField()->text(), QString("My Sample Job-21-01-23 - 19:42"));
    // Typing into the field selects the custom cell and, at its end,
    // stores the text: at most 15 characters.
    panel->prefixJobName()->ButtonWithTag(0)->click();
    Type(panel->prefixCustomField(), "ABCDEFGHIJKLMNOPQRST");
    QCOMPARE(panel->prefixJobName()->SelectedTag(), 5);
    QTest::keyClick(panel->prefixCustomField(), Qt::Key_Return);
    QCOMPARE(panel->sampleJobNameField()->text(),
             QString("ABCDEFGHIJKLMNO-My Sample Job-21-01-23 - 19:42"));
    QCOMPARE(panel->prefixCustomField()->text(), QString("ABCDEFGHIJKLMNO"));

    // A text the client encoding cannot hold is refused in words and the
    // stored one stays (it was stored empty).
    const ClientTextEncoding encoding = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    panel->prefixCustomField()->setFocus();
    panel->prefixCustomField()->selectAll();
    panel->prefixCustomField()->insert(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
    QTest::keyClick(panel->prefixCustomField(), Qt::Key_Return);
    api.setServerTextEncoding(encoding);
    QCOMPARE(prompter_.AlertTitles().size(), size_t{1});
    QVERIFY2(prompter_.AlertTitles().back().find("encoding cannot hold") != std::string::npos,
             prompter_.AlertTitles().back().c_str());
    QTRY_COMPARE(panel->prefixCustomField()->text(), QString("ABCDEFGHIJKLMNO"));
    QCOMPARE(panel->sampleJobNameField()->text(),
             QString("ABCDEFGHIJKLMNO-My Sample Job-21-01-23 - 19:42"));
  }

  // Under Shift JIS eight kana typed keep seven: the field's 15 bytes end on
  // a whole character (they ended on the first byte of ク). A stored text
  // that does not decode, as the other client then read it, shows its
  // characters and one U+FFFD, and never holds the window: ending the field's
  // editing, choosing the job-name cell and closing store nothing of it and
  // say nothing (each said -25006, and only the title bar's close left).
  void aShiftJisCustomTextIsKeptWholeAndADamagedOneHoldsNothing() {
    const int clientIndex = GetClientEncodingIndex(), serverIndex = GetServerEncodingIndex();
    struct Restore {
      DIZEzuAPI& api;
      int client, server;
      ~Restore() {
        api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
        SetClientEncodingIndex(client, false);
        SetServerEncodingIndex(server);
      }
    } restore{api, clientIndex, serverIndex};
    api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
    // The server gave the lock back (its lines of the lock taken skipped).
    const auto unlocked = [this] {
      for (QString line = Next("WORKFLOWLOCK"); line != "(none)"; line = Next("WORKFLOWLOCK"))
        if (line == "2 0") return true;
      return false;
    };
    const auto storedPrefix = [this] {
      const std::string root = server_->LineStartingWith("STEPAREA 0 ");
      RootArea area(root.substr(root.rfind(' ') + 1));
      return CHotFolderParams(area.area).GetPrefixText();
    };

    Editor* editor = nullptr;
    Panel* panel = Open(kProofs, false, &editor);
    panel->prefixCustomField()->setFocus();
    panel->prefixCustomField()->selectAll();
    panel->prefixCustomField()->insert(QString::fromUtf8("アイウエオカキク"));
    QTest::keyClick(panel->prefixCustomField(), Qt::Key_Return);
    QTRY_COMPARE(panel->prefixCustomField()->text(), QString::fromUtf8("アイウエオカキ"));
    QVERIFY(prompter_.AlertTitles().empty());
    const auto listed = [this] {
      CModelLock lock;
      return api.impl()->workflows->GetWorkflow(kProofs);
    };
    const CWorkflow* before = listed();
    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 "));
    QCOMPARE(storedPrefix(), sjis::Sjis("アイウエオカキ"));
    QVERIFY(unlocked());
    // The server's announcement of the save has replaced the listed copy.
    QTRY_VERIFY(listed() != before);

    const std::string damaged = sjis::Sjis("アイウエオカキ") + "\x83";
    {
      CModelLock lock;
      CHotFolderParams hot(api.impl()->workflows->GetWorkflow(kProofs)->GetRoot()->Area());
      hot.SetPrefixKind(5);
      hot.SetPrefixText(damaged.c_str());
    }
    QPointer<Editor> second;
    panel = Open(kProofs, false, &editor);
    second = editor;
    QCOMPARE(panel->prefixCustomField()->text(), QString::fromUtf8("アイウエオカキ\uFFFD"));
    panel->prefixCustomField()->setFocus();
    QTest::keyClick(panel->prefixCustomField(), Qt::Key_Return);
    editor->setWindowModified(false);
    editor->close();
    QTRY_VERIFY(!second);
    QVERIFY(unlocked());
    QVERIFY(prompter_.AlertTitles().empty());

    panel = Open(kProofs, false, &editor);
    second = editor;
    panel->prefixCustomField()->setFocus();
    panel->prefixJobName()->ButtonWithTag(0)->click();
    QCOMPARE(panel->prefixJobName()->SelectedTag(), 0);
    editor->close();
    QTRY_VERIFY(!second);
    QVERIFY(Next("SAVED").startsWith("2 "));
    QCOMPARE(storedPrefix(), damaged);
    QVERIFY(prompter_.AlertTitles().empty());
  }

  void theServersListsAndSwitches() {
    Panel* panel = Open(kProofs, false);
    QCOMPARE(panel->groupingMenu()->count(), 2);
    QCOMPARE(panel->groupingMenu()->SelectedTitle(), QString("Group by name"));
    QVERIFY(!panel->groupingMenu()->isEnabled());
    panel->groupingCheckbox()->click();
    QVERIFY(panel->groupingMenu()->isEnabled());
    QCOMPARE(panel->scriptingMenu()->count(), 1);
    QVERIFY(panel->thumbnailCheckbox()->isVisibleTo(panel));
    QVERIFY(panel->addGroupIDCheckbox()->isVisibleTo(panel));
    panel->thumbnailCheckbox()->click();

    // Entry 7 other than "1" hides the thumbnails and stores them off;
    // entry 3 "0" hides the group id.
    SetUIElements({"1", "1", "0", "1", "1", "1", "0"});
    panel->configureTab();
    QVERIFY(!panel->thumbnailCheckbox()->isVisibleTo(panel));
    QVERIFY(!panel->thumbnailCheckbox()->isChecked());
    QVERIFY(!panel->addGroupIDCheckbox()->isVisibleTo(panel));
    SetUIElements({"1", "1", "1", "1", "1", "1", "1"});
    panel->configureTab();
    QVERIFY(panel->thumbnailCheckbox()->isVisibleTo(panel) &&
            !panel->thumbnailCheckbox()->isChecked());

    // A grouping name longer than the step keeps (97 characters) is found
    // again cut short; the list's first name took its place.
    const std::string longName = "Group by customer, then by " + std::string(90, 'x');
    {
      CModelLock lock;
      CSystemLists::Instance().AddString(longName.c_str(), 1);
    }
    panel->configureTab();
    panel->groupingMenu()->setCurrentIndex(2);
    emit panel->groupingMenu()->Chosen(2);
    panel->configureTab();
    QCOMPARE(panel->groupingMenu()->SelectedTitle(), QString::fromStdString(longName));

    // Empty lists: the menus and their boxes off.
    {
      CModelLock lock;
      CSystemLists::Instance().ClearList(1);
    }
    panel->configureTab();
    QVERIFY(!panel->groupingMenu()->isEnabled() && !panel->groupingCheckbox()->isEnabled());
    QVERIFY(!panel->groupingCheckbox()->isChecked());
  }

  // With CLIENT_SHOTS set, the editor on its hot folder tab and on its
  // general tab is saved there (to look at, not compared).
  // The session's end while a refused path's alert is up (the lost server's
  // close of every window runs in the alert's event loop) deletes the panel
  // with its editor: the panel is not touched once the alert returns.
  void theSessionsEndUnderTheRefusalDeletesThePanel() {
    HookedPrompter hooked;
    hooked.Install();
    struct Restore {
      ckit::ScriptedPrompter& p;
      ~Restore() { p.Install(); }
    } restore{prompter_};
    QPointer<Panel> panel = Open(kProofs, false);
    QVERIFY(panel);
    Type(panel->inputPathField(), "\\\\srv\\hot\\" + QString(250, 'a'));
    hooked.during = [] {
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QMetaObject::invokeMethod(panel->browseButton(), "click", Qt::QueuedConnection);
    QTRY_VERIFY(!hooked.AlertTitles().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!panel);
    QVERIFY2(hooked.AlertTitles()[0].ends_with(" The hot folder was not changed."),
             hooked.AlertTitles()[0].c_str());
  }

  void pictures() {
    const QByteArray folder = qgetenv("CLIENT_SHOTS");
    if (folder.isEmpty()) QSKIP("CLIENT_SHOTS is not set");
    Editor* editor = nullptr;
    Open(kProofs, false, &editor);
    editor->resize(760, 640);
    editor->show();
    const int ratio = qRound(editor->devicePixelRatioF());
    for (int tab : {1, 0}) {
      editor->tabView()->setCurrentIndex(tab);
      QCoreApplication::processEvents();
      const QString name = QString("%1/editor-%2-x%3.png")
                               .arg(QString(folder), tab == 1 ? "hotfolder" : "general")
                               .arg(ratio);
      QVERIFY(editor->grab().save(name));
    }
  }

  void aJobWorkflowOrNoHotFolderDisablesEveryControl() {
    for (Panel* panel : {Open(kJob, true), Open(kUnplaced, false)}) {
      QVERIFY(panel);
      for (QWidget* control : std::initializer_list<QWidget*>{
               panel->browseButton(), panel->defaultButton(), panel->inputPathField(),
               panel->groupingCheckbox(), panel->prefixJobName(), panel->suffixCustomField(),
               panel->sampleJobNameField(), panel->thumbnailCheckbox()})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
  }
};

CLIENT_QTEST_MAIN(HotFolderPanelTest)
#include "HotFolderPanelTest.moc"
