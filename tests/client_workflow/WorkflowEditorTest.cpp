// The workflow editor window against the stand-in server: the lock taken on
// opening and given back with the save on closing, the tabs that follow the
// steps, the palette's choices, Delete and Revert to Saved, a job's own
// workflow with the release question, a workflow another client holds,
// which opens read-only, follows that client's save and unlock, offers the
// lock once free and sends nothing when closed, a job's workflow another
// client saved, a lock not answered in time, given back and said, and Escape
// on an open pop-up, which closes the pop-up and leaves the editor open.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/workflow/ActionViewController.h"
#include "Client/workflow/EditorPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Client/workflow/WorkflowViewController.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/FastTicks.h"
#include "tests/support/PopUpKeys.h"
#include "tests/support/StandinPeerClient.h"
#include "tests/support/StandinProcess.h"
#include "tools/everore-standin/JobCodec.h"
#include "tools/everore-standin/WorkflowCodec.h"

// The model's headers name a member "slots": Qt's keyword is spelt Q_SLOTS
// below.
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"

using Editor = QVLWorkflowEditorController;

namespace {

constexpr int32_t kProofs = 2;
constexpr int32_t kJob = 4001;
constexpr uint32_t kRipStep = 1;
constexpr uint32_t kOutputStep = 2;
constexpr uint32_t kPauseStep = 3;
constexpr uint32_t kOutputAction = 21u << 16 | 1;
constexpr uint32_t kPauseAction = 3u << 16 | 1;
constexpr uint32_t kDirectAction = 29u << 16 | 1;

// The client messages posted while it lives: command number, object, data1.
// The synchronize pass posts them from its own thread while the test reads.
class Posted {
 public:
  Posted() {
    token_ = platform::NotificationCenter::Local().AddObserver(
        kClientMessageName, [this](const platform::Notification& n) {
          const int32_t command =
              DIZEzuAPI::cmdMessageFromMsgID(n.userInfo.at(kClientMessageIdKey));
          const auto data1 = n.userInfo.find(kClientMessageData1Key);
          const std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back({command, n.userInfo.at(kClientMessageObjectKey),
                           data1 == n.userInfo.end() ? 0 : data1->second});
        });
  }
  ~Posted() { platform::NotificationCenter::Local().RemoveObserver(token_); }
  struct Message {
    int32_t command, object, data1;
  };
  bool Has(int32_t command, int32_t object, int32_t data1) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Message& m : seen_)
      if (m.command == command && m.object == object && m.data1 == data1) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Message> seen_;
  platform::NotificationCenter::Token token_;
};

void PostPalette(int32_t wfid, uint32_t action, uint32_t step, bool insert) {
  platform::Notification n;
  n.name = kActionMenuSelectionName;
  n.userInfo = {{"wfid", wfid},
                {"tag", static_cast<int32_t>(action)},
                {"steipid", static_cast<int32_t>(step)},
                {"insert", insert ? 1 : 0}};
  platform::NotificationCenter::Local().Post(n);
}

// Another client's requests, sent as the server takes them: a workflow's
// lock (8) and a job command (11), answered 0 when granted.
int32_t SetWorkflowLock(StandinPeerClient& other, int32_t id, bool on) {
  return other.Request(8, 36, [&](std::vector<uint8_t>& m) {
    standin::PutU32(m, 28, static_cast<uint32_t>(id));
    standin::PutU32(m, 32, on ? 1 : 0);
  });
}
int32_t JobCommand(StandinPeerClient& other, int32_t job, uint8_t sub) {
  return other.Request(11, 56, [&](std::vector<uint8_t>& m) {
    standin::PutU32(m, 28, static_cast<uint32_t>(job));
    m[32] = sub;
  });
}
// Another client's save of a workflow (7, the record at 28) or of a job's
// (16: the job number at 28, the record at 32).
int32_t SaveWorkflow(StandinPeerClient& other, const standin::Workflow& workflow, int32_t job = 0) {
  const std::vector<uint8_t> record = standin::WriteWorkflowRecord(workflow);
  const size_t at = job ? 32 : 28;
  return other.Request(job ? 16 : 7, at + record.size(), [&](std::vector<uint8_t>& m) {
    if (job) standin::PutU32(m, 28, static_cast<uint32_t>(job));
    std::copy(record.begin(), record.end(), m.begin() + static_cast<std::ptrdiff_t>(at));
  });
}
// The workflow of that name as the server holds it (request 6).
std::optional<standin::Workflow> FetchWorkflow(StandinPeerClient& other, const std::string& name) {
  std::vector<uint8_t> reply;
  if (other.Request(
          6, 28 + 64, [&](std::vector<uint8_t>& m) { standin::PutText(m, 28, 63, name); },
          &reply) != 0)
    return std::nullopt;
  standin::Workflow workflow;
  if (!standin::ReadWorkflowRecord(reply.data() + 28, reply.size() - 28, workflow))
    return std::nullopt;
  return workflow;
}

QString FieldText(const Editor& editor, const char* name) {
  return editor.findChild<QLineEdit*>(name)->text();
}

QStringList TabLabels(const Editor& editor) {
  QStringList labels;
  for (int i = 0; i < editor.tabView()->count(); ++i) labels << editor.tabView()->tabText(i);
  return labels;
}

// The step's item in the view shows the pause-after mark.
bool ViewShowsPause(const Editor& editor, uint32_t step) {
  for (const auto& item : editor.workflowViewController()->workflowSteps().items)
    if (item.stepId && *item.stepId == step) return item.output == workflow::kPauseAfterImage;
  return false;
}

}  // namespace

class WorkflowEditorTest : public QObject, StandinFixture {
  Q_OBJECT

  std::vector<std::string> alerts_;

  // The words after the client number of the next line with that prefix.
  QString Next(const std::string& prefix) { return NextStandinLine(*server, prefix); }
  // The next lock or save line: another request proves the editor sent
  // none before it.
  QString NextLockOrSave() {
    for (;;) {
      const std::string line = server->Line(5000);
      if (line.empty()) return "(none)";
      if (line.rfind("WORKFLOWLOCK", 0) == 0 || line.rfind("SAVED", 0) == 0 ||
          line.rfind("JOBWORKFLOW", 0) == 0)
        return QString::fromStdString(line.substr(0, line.find(' ')) +
                                      line.substr(line.find(' ', line.find(' ') + 1)));
    }
  }

 private Q_SLOTS:
  void initTestCase() { UseBuiltClient(); }
  void init() {
    server = LogInOnStandin(api, config, "workflow-editor.json");
    QVERIFY(server);
    QTRY_VERIFY_WITH_TIMEOUT(
        api.workflowNameForID(kProofs).has_value() &&
            [this] {
              CModelLock lock;
              return api.impl()->jobs->FindJob(kJob) != nullptr;
            }(),
        8000);
    prompter.ClearRecords();
  }
  void cleanup() {
    EndStandinSession(api, server);
    FastTicks::Restore();
  }

  void editsAStoredWorkflowAndSavesItOnClosing() {
    Posted posted;
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 1"));
    QVERIFY(editor->isWorkflowLocked() && !editor->isReadOnly());
    QCOMPARE(editor->windowTitle(), QString("Edit Workflow:  Proofs[*]"));
    // General tab first; each step after its parent and its parent's
    // earlier children.
    QCOMPARE(TabLabels(*editor), QStringList({"General", "HotFolder", "RIP", "Output", "Pause"}));
    // Asked again: the same window.
    QCOMPARE(Editor::showWorkflowEditorWindow(kProofs, false, false), editor.data());

    QVL_EditorPanelController* pause = editor->panelForStep(kPauseStep);
    QVERIFY(pause && !pause->pauseAfter()->isHidden());
    QVERIFY(!editor->isWindowModified() && !ViewShowsPause(*editor, kPauseStep));
    pause->pauseAfter()->click();
    QVERIFY(editor->isWindowModified());
    QVERIFY(ViewShowsPause(*editor, kPauseStep));

    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 4"));
    QCOMPARE(Next("PAUSEAFTER"), QString("2 3"));
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 0"));
    QVERIFY(posted.Has(Editor::kWorkflowChangedCommand, kProofs, 1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
  }

  // The editor opens inside the screen's available area at every device
  // pixel ratio: its first size at a ratio of 2 is larger than a small
  // screen, and it lay centred, its title bar above the screen's top.
  void opensInsideTheScreen() {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kJob, true, false);
    QVERIFY(editor);
    const QRect area = editor->screen()->availableGeometry();
    QVERIFY2(editor->geometry().top() >= area.top() && editor->geometry().left() >= area.left(),
             qPrintable(QStringLiteral("%1,%2 in %3x%4")
                            .arg(editor->geometry().left())
                            .arg(editor->geometry().top())
                            .arg(area.width())
                            .arg(area.height())));
    const QSize least = editor->minimumSizeHint().expandedTo(editor->minimumSize());
    QVERIFY(editor->width() <= std::max(area.width(), least.width()));
    QVERIFY(editor->height() <= std::max(area.height(), least.height()));
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      QTest::qWait(500);  // the window manager's frame, and the refit after it
      editor->screen()->grabWindow(0).save(
          QString("%1/workflow-editor-placed-x%2.png").arg(shots).arg(editor->devicePixelRatio()));
    }
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The grey band of the "+" buttons under the steps spans the window's
  // width, also after the window grows.
  void theRowsBandSpansTheWindow() {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QVERIFY(editor);
    WorkflowViewController* controller = editor->workflowViewController();
    QVERIFY(controller->workflowSteps().rows >= 2);
    auto* view = controller->findChild<QWidget*>("workflowCollectionView");
    QVERIFY(view);
    const QColor band(0xE8, 0xE8, 0xE8);
    for (int grown : {0, 300}) {
      editor->resize(editor->width() + grown, editor->height());
      QCoreApplication::processEvents();
      const QWidget* shown = view->parentWidget();  // the scroll area's viewport
      QVERIFY2(view->width() >= shown->width(),
               qPrintable(QString("%1 of %2").arg(view->width()).arg(shown->width())));
      const QImage picture = view->grab().toImage();
      const int y = int((WorkflowViewController::kItemHeight + 4) * picture.devicePixelRatio());
      QCOMPARE(QColor(picture.pixel(picture.width() - 2, y)), band);
    }
    editor->close();
    prompter.ClearRecords();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void aNameAnotherWorkflowHasKeepsTheWindowOpen() {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    auto* name = editor->findChild<QLineEdit*>("generalWorkflowName");
    name->setText("Plates");
    emit name->editingFinished();
    QCOMPARE(editor->theWorkflowName(), std::string("Plates"));
    QVERIFY(editor->isWindowModified());
    // The title follows at the next refresh of the view.
    QCOMPARE(editor->windowTitle(), QString("Edit Workflow:  Proofs[*]"));
    editor->refreshWorkflowView();
    QCOMPARE(editor->windowTitle(), QString("Edit Workflow:  Plates[*]"));
    prompter.ClearRecords();
    editor->close();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
    QVERIFY(prompter.AlertTitles().front().ends_with(" A workflow of that name exists."));
    QCOMPARE(prompter.Records().back().message, std::string("-23029"));
    name->setText("Proofs 2");
    emit name->editingFinished();
    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 4"));
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 0"));
  }

  // Every name the editor refuses at closing is refused in the words the New
  // Workflow sheet shows for it, after the code's own; the window stays.
  void aRefusedNameIsSaidInTheSheetsWords_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << ""
                           << "A workflow needs a name.";
    QTest::newRow("64 characters")
        << QString(64, 'n') << "A workflow name has at most 63 characters.";
    const QString characters =
        "A workflow name may not end in a blank, nor hold any of : * / \\ < > ? \" |.";
    QTest::newRow("colon") << "Pro:ofs" << characters;
    QTest::newRow("ends in a blank") << "Proofs " << characters;
    QTest::newRow("beyond Latin 1") << QString("Snow ") + QChar(0x2603)
                                    << "The name holds characters that the client's text encoding "
                                       "cannot hold.";
  }
  void aRefusedNameIsSaidInTheSheetsWords() {
    QFETCH(QString, typed);
    QFETCH(QString, why);
    const ClientTextEncoding previous = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    auto* name = editor->findChild<QLineEdit*>("generalWorkflowName");
    name->setText(typed);
    emit name->editingFinished();
    prompter.ClearRecords();
    editor->close();
    api.setServerTextEncoding(previous);
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
    const QString title = QString::fromStdString(prompter.AlertTitles().front());
    // After the code's own words (their key in a test, which has no texts).
    QVERIFY2(title.endsWith(" " + why), qPrintable(title));
    QCOMPARE(prompter.Records().back().message, std::string("-23029"));
    name->setText("Proofs");
    emit name->editingFinished();
    editor->close();
    QTRY_VERIFY(!editor || !editor->isVisible());
  }

  // The program's close (the log-out, the session's end) closes an editor
  // whose name is refused: the workflow is unlocked unsaved, and the alert
  // says why it was not saved.
  void theProgramsCloseClosesAnEditorWithARefusedName() {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 1"));
    auto* name = editor->findChild<QLineEdit*>("generalWorkflowName");
    name->setText("Plates");
    emit name->editingFinished();
    prompter.ClearRecords();
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
    QVERIFY(prompter.AlertTitles().front().ends_with(" A workflow of that name exists."));
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 0"));
  }

  // The general tab's copies and get-ahead take whole numbers within their
  // fields: any other text is refused with a sentence and the field shows
  // the workflow's value again (before, 99999999999 was stored wrapped to
  // 1215752191 and a word as 0). The largest number is stored as it is.
  void generalNumbersOutOfRangeAreRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("eleven-digit copies") << "generalCopyCount"
                                         << "99999999999";
    QTest::newRow("copies one beyond") << "generalCopyCount"
                                       << "2147483648";
    QTest::newRow("negative copies") << "generalCopyCount"
                                     << "-1";
    QTest::newRow("a word for copies") << "generalCopyCount"
                                       << "two";
    QTest::newRow("get-ahead beyond") << "generalGetAhead"
                                      << "99999999999";
  }
  void generalNumbersOutOfRangeAreRefused() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    auto* edit = editor->findChild<QLineEdit*>(field);
    const QString stored = edit->text();
    edit->setText(typed);
    prompter.ClearRecords();
    emit edit->editingFinished();
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
    QVERIFY2(QString::fromStdString(prompter.AlertTitles().front())
                 .startsWith(field == "generalCopyCount" ? "The number of copies must be"
                                                         : "The get-ahead count must be"),
             prompter.AlertTitles().front().c_str());
    QCOMPARE(edit->text(), stored);
    QVERIFY(!editor->isWindowModified());
    edit->setText("2147483647");
    emit edit->editingFinished();
    QVERIFY(editor->isWindowModified());
    editor->configureGeneralTab();
    QCOMPARE(edit->text(), QString("2147483647"));
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
  }

  // The stand-in's "Proofs" was made without a priority (0), which none of
  // the pop-up's items has: the pop-up shows the number rather than nothing,
  // saving other changes keeps it, and another choice leaves the layout's
  // items alone.
  void aPriorityWithoutAnItemShowsAndIsKept() {
    const auto stored = [this] {
      CModelLock lock;
      return api.impl()->workflows->GetWorkflow(kProofs)->priority;
    };
    QCOMPARE(stored(), 0);
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    auto* priority = editor->findChild<ckit::PopUpButton*>("generalPriority");
    QCOMPARE(priority->currentText(), QString("0"));
    QCOMPARE(priority->count(), 4);
    auto* copies = editor->findChild<QLineEdit*>("generalCopyCount");
    copies->setText("4");
    emit copies->editingFinished();
    QVERIFY(editor->isWindowModified());
    QCOMPARE(priority->currentText(), QString("0"));
    QCOMPARE(stored(), 0);
    priority->SelectItemWithTag(5);
    emit priority->Chosen(priority->currentIndex());
    QCOMPARE(stored(), 5);
    editor->configureGeneralTab();
    QCOMPARE(priority->count(), 3);
    QCOMPARE(priority->SelectedTag(), 5);
    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 4"));
  }

  // The server gone while the editor is open: the operator's close keeps the
  // window, still edited and locked, and says nothing (before, it said that
  // the window stays open with the changes, and the session's end, which
  // follows the server's loss at once, then closed it); the session's end
  // says that the server went and closes it, saying that the changes are
  // lost.
  void aSaveThatNeverReachedTheServerKeepsTheWindow() {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 1"));
    auto* copies = editor->findChild<QLineEdit*>("generalCopyCount");
    copies->setText("4");
    emit copies->editingFinished();
    QVERIFY(editor->isWindowModified());
    QVERIFY(::kill(server->Pid(), SIGKILL) == 0);
    prompter.ClearRecords();
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor && editor->isVisible());
    QVERIFY(editor->isWindowModified() && editor->isWorkflowLocked());
    QCOMPARE(copies->text(), QString("4"));
    QCOMPARE(prompter.AlertTitles().size(), size_t{0});
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
    QVERIFY2(prompter.AlertTitles()[0].ends_with(" The server did not confirm the save and unlock "
                                                 "of the workflow \"Proofs\". Its changes "
                                                 "may be lost."),
             prompter.AlertTitles()[0].c_str());
  }

  // The same for a job's workflow: the edit and the job's lock stay with
  // the window, so that each close sends the changes again (before, the
  // first close ended the edit: the second sent nothing and closed, the
  // changes lost without a word); the session's end then says they are
  // lost.
  void aJobWorkflowNeverSavedStaysEditedForTheNextClose() {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kJob, true, false);
    QCOMPARE(Next("JOBCOMMAND"), QString("4001 5"));
    QCheckBox* pause = editor->panelForStep(kPauseStep)->pauseAfter();
    pause->click();
    const bool paused = pause->isChecked();
    QVERIFY(::kill(server->Pid(), SIGKILL) == 0);
    prompter.ClearRecords();
    for (int close = 1; close <= 2; ++close) {
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(editor && editor->isVisible());
      QVERIFY(editor->isWindowModified() && editor->isWorkflowLocked());
      QCOMPARE(pause->isChecked(), paused);
      QCOMPARE(prompter.AlertTitles().size(), size_t{0});
    }
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
    QVERIFY2(prompter.AlertTitles()[0].ends_with("The server did not confirm the save and unlock "
                                                 "of the workflow of job 4001. Its changes "
                                                 "may be lost."),
             prompter.AlertTitles()[0].c_str());
  }

  // A save not answered in time keeps the window and says so; the session's
  // end inside that alert's event loop (the server gone meanwhile) closes
  // the editor as the program's close does, which says the changes may be
  // lost (before, the window went with the session and its changes, the
  // only words said being that it stays open with them). Nothing of the
  // deleted editor is touched once the alert returns (the address
  // sanitiser finds a use after delete).
  void theSessionsEndUnderTheCloseAlertSaysWhatTheEditorDrops() {
    QFETCH(bool, job);
    HookedPrompter hooked;
    hooked.Install();
    struct Restore {
      ckit::ScriptedPrompter& p;
      ~Restore() { p.Install(); }
    } restore{prompter};
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(job ? kJob : kProofs, job, false);
    QCOMPARE(Next(job ? "JOBCOMMAND" : "WORKFLOWLOCK"), QString(job ? "4001 5" : "2 1"));
    if (job) {
      editor->panelForStep(kPauseStep)->pauseAfter()->click();
    } else {
      auto* copies = editor->findChild<QLineEdit*>("generalCopyCount");
      copies->setText("4");
      emit copies->editingFinished();
    }
    // The save: the workflow (7) or the job's workflow (16).
    server->Control(job ? "hold 16" : "hold 7");
    QVERIFY(!server->LineStartingWith("CONTROL").empty());
    StandinProcess* standin = server.get();
    hooked.during = [standin] {
      ::kill(standin->Pid(), SIGKILL);
      standin->Wait();
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    {
      // The client's 8 seconds' wait for the reply, passed quickly.
      const FastTicks fast(50);
      editor->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    const std::string name = job ? "of job 4001" : "\"Proofs\"";
    const std::vector<std::string> said = hooked.AlertTitles();
    QCOMPARE(said.size(), size_t{2});
    QVERIFY2(said[0].ends_with("The server did not confirm the save and unlock of the workflow " +
                               name + ". The window stays open with the changes."),
             said[0].c_str());
    QVERIFY2(said[1].ends_with("The server did not confirm the save and unlock of the workflow " +
                               name + ". Its changes may be lost."),
             said[1].c_str());
  }
  void theSessionsEndUnderTheCloseAlertSaysWhatTheEditorDrops_data() {
    QTest::addColumn<bool>("job");
    QTest::newRow("stored workflow") << false;
    QTest::newRow("job workflow") << true;
  }

  // A lock the server granted but did not answer in time is given back,
  // and said as a time-out naming the workflow or the job; no editor opens
  // (before, a read-only editor said another client was editing it, and
  // closing it sent nothing: the lock stayed for every client). The next
  // Edit opens the editor as ever.
  void aLockNotAnsweredInTimeIsGivenBackAndSaid() {
    QFETCH(bool, job);
    const int32_t number = job ? kJob : kProofs;
    const std::string locks = job ? "JOBCOMMAND" : "WORKFLOWLOCK";
    server->Control(job ? "hold 11" : "hold 8");
    QVERIFY(!server->LineStartingWith("CONTROL").empty());
    QPointer<Editor> editor;
    {
      // The client's 8 seconds' wait for the reply, passed quickly.
      const FastTicks fast(50);
      editor = Editor::showWorkflowEditorWindow(number, job, false);
    }
    QVERIFY(!editor);
    QVERIFY(ckit::WindowRegistry::FindAll(Editor::kClassName).empty());
    QCOMPARE(Next(locks), QString(job ? "4001 5" : "2 1"));
    QCOMPARE(Next(locks), QString(job ? "4001 6" : "2 0"));
    const std::vector<std::string> said = prompter.AlertTitles();
    QCOMPARE(said.size(), size_t{1});
    const std::string what = job ? "Edit Job Workflow of job 4001" : "Edit Workflow \"Proofs\"";
    QVERIFY2(said[0] == CErrorMessage::TextForCode(-30011) + " " + what +
                            ": the editor did not open, and the lock the server may have given "
                            "was given back. Try again.",
             said[0].c_str());
    editor = Editor::showWorkflowEditorWindow(number, job, false);
    QVERIFY(editor && editor->isWorkflowLocked() && !editor->isReadOnly());
    QCOMPARE(Next(locks), QString(job ? "4001 5" : "2 1"));
  }
  void aLockNotAnsweredInTimeIsGivenBackAndSaid_data() {
    QTest::addColumn<bool>("job");
    QTest::newRow("stored workflow") << false;
    QTest::newRow("job workflow") << true;
  }

  void theTabsAndTheViewSelectEachOther() {
    Editor* editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    WorkflowViewController* view = editor->workflowViewController();
    view->selectStepWithID(kOutputStep);
    QCOMPARE(editor->tabView()->currentIndex(), 3);
    editor->tabView()->setCurrentIndex(2);
    QCOMPARE(view->selectedStepID().value_or(999u), kRipStep);
    editor->tabView()->setCurrentIndex(0);
    QVERIFY(!view->selectedStepID().has_value());
  }

  void paletteChoicesDeleteAndRevert() {
    Editor* editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    // Another workflow's choice changes nothing here.
    PostPalette(1, kPauseAction, kRipStep, false);
    QCOMPARE(editor->tabView()->count(), 5);
    QVERIFY(!editor->isWindowModified());
    // A step added (0): its tab after its parent's.
    PostPalette(kProofs, kPauseAction, kOutputStep, false);
    QCOMPARE(editor->tabView()->count(), 6);
    QCOMPARE(TabLabels(*editor).at(4), QString("Pause"));
    QVERIFY(editor->isWindowModified());
    // An output step (1): everything rebuilt.
    PostPalette(kProofs, kOutputAction, kRipStep, false);
    QCOMPARE(editor->tabView()->count(), 7);
    // Below a direct-output step (2): the new tab, every panel filled again.
    PostPalette(kProofs, kDirectAction, 0, false);
    QCOMPARE(editor->tabView()->count(), 8);
    const uint32_t direct = editor->panelViewControllers().back()->theStepID();
    PostPalette(kProofs, kPauseAction, direct, false);
    QCOMPARE(editor->tabView()->count(), 9);
    QCOMPARE(TabLabels(*editor).last(), QString("Pause"));
    // An unknown action: the error is shown, nothing added.
    prompter.ClearRecords();
    PostPalette(kProofs, 77u << 16 | 1, kRipStep, false);
    QCOMPARE(editor->tabView()->count(), 9);
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});

    // Delete removes the selected step and its tab.
    editor->workflowViewController()->selectStepWithID(kPauseStep);
    QVERIFY(editor->canDeleteSelectedStep());
    editor->deleteSelectedStep();
    QCOMPARE(editor->tabView()->count(), 8);
    QVERIFY(!editor->panelForStep(kPauseStep));

    // Reverting brings the saved steps back and clears the mark.
    QVERIFY(editor->canRevertToSaved());
    editor->revertToSaved();
    QVERIFY(!editor->isWindowModified());
    QVERIFY(!editor->canRevertToSaved());
    QCOMPARE(TabLabels(*editor), QStringList({"General", "HotFolder", "RIP", "Output", "Pause"}));
  }

  void aPanelThatRebuildsEverythingOutlivesItsOwnAction() {
    // A RIP panel whose every action rebuilds all tabs (AddressSanitizer
    // finds a panel destroyed under its own processTab()).
    struct Rebuilder : QVL_EditorPanelController {
      Rebuilder() : QVL_EditorPanelController("EditorPanelRebuilder") {
        if (!ckit::LayoutRegistry::Has("EditorPanelRebuilder"))
          ckit::LayoutRegistry::Register("EditorPanelRebuilder", [](QWidget* owner) {
            auto* field = new QLineEdit(owner);
            ckit::SetTag(field, -5);
          });
      }
      void processTab(QWidget* sender) override {
        setIsModified(true);
        setNeedsRefreshAllTabs(true);
        QVL_EditorPanelController::processTab(sender);
        // Still here after the rebuild.
        setDoFullRefresh(doFullRefresh());
      }
    };
    QVL_EditorPanelController::registerPanelClass("QVL_VARORIPEditorPanelController",
                                                  [] { return std::make_unique<Rebuilder>(); });
    Editor* editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QPointer<QVL_EditorPanelController> rip = editor->panelForStep(kRipStep);
    QVERIFY(dynamic_cast<Rebuilder*>(rip.data()));
    auto* field = ckit::FindByTagAs<QLineEdit>(rip, -5);
    field->setText("x");
    emit field->editingFinished();
    QVERIFY(editor->isWindowModified());
    QVERIFY(rip && rip->isDetached());
    QVERIFY(editor->panelForStep(kRipStep) != rip.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rip);
    QVL_EditorPanelController::registerPanelClass("QVL_VARORIPEditorPanelController", nullptr);
  }

  void aJobWorkflowAsksToReleaseTheEditedJob() {
    struct Case {
      bool edit;
      int answer;  // the release question's, when asked
      bool released;
    };
    // Released last: a released job is running, and cannot be edited.
    for (const Case& c : {Case{true, ckit::kAlertAlternate, false}, Case{false, 0, false},
                          Case{true, ckit::kAlertDefault, true}}) {
      Posted posted;
      prompter.ClearRecords();
      QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kJob, true, false);
      QCOMPARE(Next("JOBCOMMAND"), QString("4001 5"));
      QCOMPARE(editor->windowTitle(), QString("Edit Job Workflow:  4001[*]"));
      QVERIFY(!editor->findChild<QLineEdit*>("generalWorkflowName")->isEnabled());
      QCheckBox* pause = editor->panelForStep(kPauseStep)->pauseAfter();
      if (c.edit) pause->click();
      const QString pauses = pause->isChecked() ? "4001 3" : "4001";
      if (c.edit) prompter.QueueAlertAnswer(c.answer);
      editor->close();
      QTRY_VERIFY(!editor || !editor->isVisible());
      QCOMPARE(prompter.AlertTitles().size(), size_t{c.edit ? 1u : 0u});
      if (c.edit) QVERIFY(Next("JOBWORKFLOW").startsWith("4001 "));
      if (c.edit) QCOMPARE(Next("PAUSEAFTER"), pauses);
      QVERIFY(posted.Has(Editor::kJobChangedCommand, kJob, 0));
      // The job's unlock, then the release when asked for.
      QCOMPARE(Next("JOBCOMMAND"), QString("4001 6"));
      if (c.released) QCOMPARE(Next("JOBCOMMAND"), QString("4001 1"));
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // Escape on an open pop-up of the editor closes the pop-up alone: the
  // editor stays edited and locked (it closed, saved and unlocked the
  // workflow); the next Escape ends the edit as before.
  void escapeOnAnOpenPopUpClosesThePopUpAlone() {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 1"));
    QVERIFY(QTest::qWaitForWindowActive(editor));
    editor->panelForStep(kPauseStep)->pauseAfter()->click();
    editor->tabView()->setCurrentIndex(0);
    auto* priority = editor->findChild<ckit::PopUpButton*>("generalPriority");
    const QString shown = priority->currentText();
    QVERIFY(popupkeys::EscapeInOpenPopUp(priority));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor && editor->isVisible());
    QVERIFY(editor->isWindowModified() && editor->isWorkflowLocked());
    QCOMPARE(priority->currentText(), shown);

    QVERIFY(popupkeys::EscapeInWindow(editor));
    QVERIFY(Next("SAVED").startsWith("2 "));
    QCOMPARE(Next("WORKFLOWLOCK"), QString("2 0"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
  }

  void aWorkflowAnotherClientHoldsOpensReadOnly() {
    server->Control("workflow lock 2 7");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          std::vector<std::shared_ptr<WorkflowObj>> objects;
          api.workflowsAllToMutableArray(objects);
          for (const auto& o : objects)
            if (o->workflowID == kProofs) return o->locked;
          return false;
        }(),
        5000);
    const int beeps = prompter.BeepCount();
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QCOMPARE(prompter.BeepCount(), beeps + 1);
    QVERIFY(editor->isReadOnly() && !editor->isWorkflowLocked());
    QVERIFY(editor->windowTitle().contains("read only"));
    QVERIFY(!editor->generalTab()->isEnabled());
    QVERIFY(!editor->panelForStep(kPauseStep)->isEnabled());
    QVERIFY(!editor->canDeleteSelectedStep());
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    // Nothing was saved or unlocked: the next such line is this lock.
    QCOMPARE(api.lockWorkflowForEdit(1, false), 0);
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 1 1"));
  }

  // The read-only editor of a workflow another client edits shows what that
  // client saves, and once it gives the lock back offers it: the window's
  // Edit, or Edit Workflow again, asks for the lock, and the window edits
  // the workflow as the server holds it, the other client's save included.
  // Before, the window kept the copy of its opening and its read-only title,
  // and Edit Workflow only brought it forward, sending no lock request.
  void aReadOnlyEditorFollowsTheOtherClientsSaveAndUnlock_data() {
    QTest::addColumn<bool>("byEditWorkflow");
    QTest::newRow("the window's Edit") << false;
    QTest::newRow("Edit Workflow") << true;
  }
  void aReadOnlyEditorFollowsTheOtherClientsSaveAndUnlock() {
    QFETCH(bool, byEditWorkflow);
    StandinPeerClient other(server->Port(), "operator", "secret");
    QVERIFY(other.LoggedIn());
    QCOMPARE(SetWorkflowLock(other, kProofs, true), 0);
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 1"));
    QTRY_VERIFY_WITH_TIMEOUT(!api.canLockWorkflowForEdit(kProofs, false), 5000);
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QVERIFY(editor->isReadOnly());
    QCOMPARE(FieldText(*editor, "generalGetAhead"), QString("0"));
    QVERIFY(editor->lockOfferBar()->isVisibleTo(editor));
    QVERIFY(!editor->lockOfferButton()->isEnabled());

    std::optional<standin::Workflow> proofs = FetchWorkflow(other, "Proofs");
    QVERIFY(proofs);
    proofs->getAhead = 2;
    proofs->disableOnError = 1;
    QCOMPARE(SaveWorkflow(other, *proofs), 0);
    QVERIFY(NextLockOrSave().startsWith("SAVED 2 "));
    QTRY_COMPARE_WITH_TIMEOUT(FieldText(*editor, "generalGetAhead"), QString("2"), 5000);
    QVERIFY(editor->findChild<QCheckBox*>("generalDisableOnJobError")->isChecked());
    QVERIFY(editor->isReadOnly());
    QVERIFY(editor->windowTitle().contains("another client is editing"));
    QVERIFY(!editor->lockOfferButton()->isEnabled());

    QCOMPARE(SetWorkflowLock(other, kProofs, false), 0);
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 0"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->lockOfferButton()->isEnabled(), 5000);
    QVERIFY(editor->windowTitle().contains("read only"));
    QVERIFY(!editor->windowTitle().contains("another client"));
    if (byEditWorkflow)
      QCOMPARE(Editor::showWorkflowEditorWindow(kProofs, false, false), editor.data());
    else
      QTest::mouseClick(editor->lockOfferButton(), Qt::LeftButton);
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 1"));
    QVERIFY(!editor->isReadOnly() && editor->isWorkflowLocked());
    QVERIFY(!editor->lockOfferBar()->isVisibleTo(editor));
    QVERIFY(!editor->windowTitle().contains("read only"));
    QVERIFY(editor->generalTab()->isEnabled());
    QVERIFY(editor->findChild<ckit::PopUpButton*>("generalPriority")->isEnabled());
    QVERIFY(editor->panelForStep(kPauseStep)->isEnabled());

    auto* copies = editor->findChild<QLineEdit*>("generalCopyCount");
    copies->setText("4");
    emit copies->editingFinished();
    editor->close();
    QVERIFY(NextLockOrSave().startsWith("SAVED 2 "));
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 0"));
    proofs = FetchWorkflow(other, "Proofs");
    QVERIFY(proofs);
    QCOMPARE(proofs->getAhead, 2);
    QCOMPARE(proofs->disableOnError, 1);
    QCOMPARE(proofs->options[0], 4);
  }

  // A read-only editor's Edit (or Edit Workflow again) whose lock is not
  // answered in time stays read-only, says so, and gives the lock back.
  // Before, the window lost its read-only state and acted as the editor of
  // the live workflow though it held no lock.
  void aReadOnlyEditorsLockNotAnsweredInTimeStaysReadOnly_data() {
    QTest::addColumn<bool>("byEditWorkflow");
    QTest::newRow("the window's Edit") << false;
    QTest::newRow("Edit Workflow") << true;
  }
  void aReadOnlyEditorsLockNotAnsweredInTimeStaysReadOnly() {
    QFETCH(bool, byEditWorkflow);
    StandinPeerClient other(server->Port(), "operator", "secret");
    QVERIFY(other.LoggedIn());
    QCOMPARE(SetWorkflowLock(other, kProofs, true), 0);
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 1"));
    QTRY_VERIFY_WITH_TIMEOUT(!api.canLockWorkflowForEdit(kProofs, false), 5000);
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QVERIFY(editor && editor->isReadOnly());
    QCOMPARE(SetWorkflowLock(other, kProofs, false), 0);
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 0"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->lockOfferButton()->isEnabled(), 5000);
    prompter.ClearRecords();

    server->Control("hold 8");
    QVERIFY(!server->LineStartingWith("CONTROL").empty());
    {
      // The client's 8 seconds' wait for the reply, passed quickly.
      const FastTicks fast(50);
      if (byEditWorkflow)
        QCOMPARE(Editor::showWorkflowEditorWindow(kProofs, false, false), editor.data());
      else
        QTest::mouseClick(editor->lockOfferButton(), Qt::LeftButton);
    }
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 1"));
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 0"));
    QVERIFY(editor);
    QVERIFY(editor->isReadOnly() && !editor->isWorkflowLocked());
    QVERIFY(!editor->generalTab()->isEnabled());
    QVERIFY(editor->lockOfferBar()->isVisibleTo(editor));
    QVERIFY(editor->windowTitle().contains("read only"));
    const std::vector<std::string> said = prompter.AlertTitles();
    QCOMPARE(said.size(), size_t{1});
    QVERIFY2(said[0] == CErrorMessage::TextForCode(-30011) +
                            " Edit Workflow \"Proofs\": the window stays read only, and the "
                            "lock the server may have given was given back. Try again.",
             said[0].c_str());
    // Closing it saves and unlocks nothing: the lock is not its own.
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QCOMPARE(SetWorkflowLock(other, kProofs, true), 0);
    QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 1"));
  }

  // A job's workflow another client saved shows in this client's editor,
  // opened before (read-only, while the other client holds the job: it
  // follows the save and offers the lock once the job is given back) or
  // after the save. Before, the editor showed the workflow as it was, and
  // closing it after a change saved that over the other client's.
  void aJobsWorkflowAnotherClientSavedShowsHere_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::newRow("opened before the save") << true;
    QTest::newRow("opened after the save") << false;
  }
  void aJobsWorkflowAnotherClientSavedShowsHere() {
    QFETCH(bool, openBefore);
    StandinPeerClient other(server->Port(), "operator", "secret");
    QVERIFY(other.LoggedIn());
    const std::vector<uint8_t> record = other.Transferred(34, 40, kJob);
    standin::Workflow workflow;
    QVERIFY(standin::ReadWorkflowRecord(record.data() + standin::kJobRecordBytes,
                                        record.size() - standin::kJobRecordBytes, workflow));
    QCOMPARE(JobCommand(other, kJob, 5), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!api.canLockWorkflowForEdit(kJob, true), 5000);
    QPointer<Editor> editor;
    if (openBefore) {
      editor = Editor::showWorkflowEditorWindow(kJob, true, false);
      QVERIFY(editor->isReadOnly());
      QCOMPARE(FieldText(*editor, "generalGetAhead"), QString("0"));
    }
    workflow.getAhead = 3;
    workflow.options[0] = 2;
    QCOMPARE(SaveWorkflow(other, workflow, kJob), 0);
    QVERIFY(NextLockOrSave().startsWith("JOBWORKFLOW 4001 "));
    if (openBefore) {
      QTRY_COMPARE_WITH_TIMEOUT(FieldText(*editor, "generalGetAhead"), QString("3"), 5000);
      QVERIFY(!editor->lockOfferButton()->isEnabled());
    }
    QCOMPARE(JobCommand(other, kJob, 6), 0);
    QTRY_VERIFY_WITH_TIMEOUT(api.canLockWorkflowForEdit(kJob, true), 5000);
    if (openBefore) {
      QTRY_VERIFY_WITH_TIMEOUT(editor->lockOfferButton()->isEnabled(), 5000);
      QTest::mouseClick(editor->lockOfferButton(), Qt::LeftButton);
    } else {
      editor = Editor::showWorkflowEditorWindow(kJob, true, false);
    }
    QVERIFY(!editor->isReadOnly() && editor->isWorkflowLocked());
    QCOMPARE(FieldText(*editor, "generalGetAhead"), QString("3"));
    QCOMPARE(FieldText(*editor, "generalCopyCount"), QString("2"));
    editor->close();
  }

  // A save the server refuses keeps the window open with its edits and the
  // lock (before, the window closed, the edits were dropped and the server
  // kept the lock: the workflow could only be opened read only until the
  // log-out); the refusal is said, and closing without saving gives the
  // workflow back as the server holds it, so that another client can edit
  // it.
  void aRefusedSaveKeepsTheWindowUntilClosedWithoutSaving_data() {
    QTest::addColumn<bool>("job");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("code");
    QTest::newRow("hot folder in use") << false << "folder" << -23024;
    QTest::newRow("any refusal") << false << "workflow refusesaves 1" << -21002;
    QTest::newRow("job workflow") << true << "refuse 16" << -21002;
  }
  void aRefusedSaveKeepsTheWindowUntilClosedWithoutSaving() {
    QFETCH(bool, job);
    QFETCH(QString, refusal);
    QFETCH(int, code);
    const int32_t number = job ? kJob : kProofs;
    const std::string locks = job ? "JOBCOMMAND" : "WORKFLOWLOCK";
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(number, job, false);
    QCOMPARE(Next(locks), QString(job ? "4001 5" : "2 1"));
    auto* copies = editor->findChild<QLineEdit*>("generalCopyCount");
    copies->setText("4");
    emit copies->editingFinished();
    if (refusal == "folder") {
      // Plates' folder, as a second editor applied it after the first.
      CModelLock lock;
      QCOMPARE(
          api.impl()->workflows->GetWorkflow(kProofs)->SetHotFolderPath("\\\\srv\\hot\\Plates"), 0);
    } else {
      server->Control(refusal.toStdString());
      QVERIFY(!server->LineStartingWith("CONTROL").empty());
    }
    prompter.ClearRecords();
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor && editor->isVisible());
    QVERIFY(editor->isWindowModified() && editor->isWorkflowLocked());
    QCOMPARE(copies->text(), QString("4"));
    QCOMPARE(prompter.Records().size(), size_t{1});
    const std::string said = prompter.Records()[0].title;
    QVERIFY2(said.find(job ? "The server refused to save the workflow of job 4001. The window "
                             "stays open with the changes"
                           : "The server refused to save the workflow \"Proofs\". The window "
                             "stays open with the changes") != std::string::npos,
             said.c_str());
    QCOMPARE(prompter.Records()[0].message, std::to_string(code));
    // The lock is still this client's.
    StandinPeerClient other(server->Port(), "operator", "secret");
    QVERIFY(other.LoggedIn());
    if (!job) QVERIFY(SetWorkflowLock(other, kProofs, true) != 0);

    // Closed without saving: given back as the server holds it.
    prompter.QueueAlertAnswer(ckit::kAlertAlternate);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    if (job) {
      QCOMPARE(Next("JOBCOMMAND"), QString("4001 6"));
      QCOMPARE(server->LineStartingWith("JOBWORKFLOW", 300), std::string());
    } else {
      QCOMPARE(NextLockOrSave(), QString("WORKFLOWLOCK 2 0"));
    }
    server->Control(job ? "refuse 0" : "workflow refusesaves 0");
    QCOMPARE(job ? JobCommand(other, kJob, 5) : SetWorkflowLock(other, kProofs, true), 0);
    CModelLock lock;
    const CWorkflow* w = job ? &api.impl()->jobs->FindJob(kJob)->workflow
                             : api.impl()->workflows->GetWorkflow(kProofs);
    QVERIFY(!w->IsEditing());
    QVERIFY(w->outputOptions.copies != 4);
    if (!job) QCOMPARE(w->GetHotFolderPath(), std::string("\\\\srv\\hot\\Proofs"));
  }

  // The send-to workflow renamed or deleted by another client, with the
  // editor open or not: the open editor's list follows (renamed: the new
  // name, saved; deleted: the first name, sending off), and an editor
  // opened after it says what became of the choice; every change of the
  // choice is said in words naming the workflow and marks the window, so
  // that nothing is saved unasked (before, sending was switched off without
  // a word and the untouched window saved it).
  void theSendToChoiceFollowsAndSaysARenameOrADelete() {
    StandinPeerClient other(server->Port(), "operator", "secret");
    QVERIFY(other.LoggedIn());
    const auto sendTo = [&other]() -> std::string {
      const std::optional<standin::Workflow> plates = FetchWorkflow(other, "Plates");
      if (!plates) return "(no Plates)";
      return plates->sendTo ? plates->sendToName : "(off)";
    };
    const auto notice = [](const Editor& editor) {
      const auto* text = editor.findChild<QLabel*>("choiceNoticeText");
      return text && text->isVisibleTo(&editor) ? text->text() : QString();
    };
    const auto list = [](const Editor& editor) {
      return editor.findChild<ckit::PopUpButton*>("generalWorkflowList");
    };
    const auto box = [](const Editor& editor) {
      return editor.findChild<QCheckBox*>("generalSendToWorkflow");
    };
    // Plates sends to Proofs.
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(1, false, false);
    box(*editor)->click();
    list(*editor)->SelectItemWithTitle("Proofs");
    emit list(*editor)->Chosen(list(*editor)->currentIndex());
    editor->close();
    QVERIFY(Next("SAVED").startsWith("1 "));
    QCOMPARE(sendTo(), std::string("Proofs"));

    // Renamed while the editor is open: the list follows, the window is
    // marked and says so, and the close saves the new name.
    editor = Editor::showWorkflowEditorWindow(1, false, false);
    QVERIFY(!editor->isWindowModified() && notice(*editor).isEmpty());
    server->Control("workflow save 2 Proofs-X");
    QTRY_COMPARE_WITH_TIMEOUT(list(*editor)->currentText(), QString("Proofs-X"), 5000);
    QVERIFY(box(*editor)->isChecked());
    QVERIFY(editor->isWindowModified());
    QCOMPARE(notice(*editor), QString("Send finished jobs to workflow: the workflow \"Proofs\" "
                                      "is now called \"Proofs-X\"; the new name is saved with "
                                      "this workflow."));
    editor->close();
    QVERIFY(Next("SAVED").startsWith("1 "));
    QCOMPARE(sendTo(), std::string("Proofs-X"));

    // Renamed while no editor is open: the next one says that the choice
    // is gone and switches sending off, marked; only then is it saved.
    server->Control("workflow save 2 Proofs-Y");
    QTRY_VERIFY_WITH_TIMEOUT(api.workflowNameForID(2) == std::optional<std::string>("Proofs-Y"),
                             5000);
    editor = Editor::showWorkflowEditorWindow(1, false, false);
    QVERIFY(!box(*editor)->isChecked());
    QVERIFY(editor->isWindowModified());
    QCOMPARE(notice(*editor),
             QString("Send finished jobs to workflow: the workflow \"Proofs-X\" is no longer on "
                     "the server (another client renamed or deleted it); sending is switched off. "
                     "Choose another workflow, or leave sending off."));
    // A refill of the tabs says nothing more and switches nothing.
    editor->refreshEverything();
    QCOMPARE(notice(*editor).count('\n'), 0);
    // Sending to Unplaced, deleted with the editor open.
    box(*editor)->click();
    list(*editor)->SelectItemWithTitle("Unplaced");
    emit list(*editor)->Chosen(list(*editor)->currentIndex());
    QVERIFY(box(*editor)->isChecked());
    server->Control("workflow delete 3");
    QTRY_VERIFY_WITH_TIMEOUT(!box(*editor)->isChecked(), 5000);
    QVERIFY(list(*editor)->findText("Unplaced") < 0);
    QVERIFY2(notice(*editor).endsWith("\nSend finished jobs to workflow: the workflow "
                                      "\"Unplaced\" is no longer on the server (another client "
                                      "renamed or deleted it); sending is switched off. Choose "
                                      "another workflow, or leave sending off."),
             qPrintable(notice(*editor)));
    editor->close();
    QVERIFY(Next("SAVED").startsWith("1 "));
    QCOMPARE(sendTo(), std::string("(off)"));
  }

  // A read-only editor says why: another client edits the workflow, the
  // job's state allows no editing, the user may not change workflows, the
  // server refused for a reason of its own; and it follows the job's state
  // (before, each said that another client was editing it).
  void aReadOnlyEditorSaysWhyTheLockWasRefused_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("cause");
    QTest::newRow("another client") << "workflow lock 2 7"
                                    << "another client is editing it";
    QTest::newRow("a running job") << "job state 4001 4"
                                   << "job 4001 is Running, a state that allows no editing";
    QTest::newRow("no right") << "refuse 8"
                              << "this user may not change workflows";
    // The code's words without their full stop (their key in a test).
    QString words = QString::fromStdString(CErrorMessage::TextForCode(-21002));
    if (words.endsWith('.')) words.chop(1);
    QTest::newRow("the server's own") << "refuse 11 5"
                                      << "the server refused the lock (" + words + ")";
  }
  void aReadOnlyEditorSaysWhyTheLockWasRefused() {
    QFETCH(QString, refusal);
    QFETCH(QString, cause);
    const bool job = refusal.startsWith("job") || refusal == "refuse 11 5";
    if (refusal == "refuse 8") {
      // A user without the workflow rights, whose lock the server refuses.
      QCOMPARE(api.logout(), 0);
      int32_t jobCount = 0;
      QCOMPARE(api.loginUser("viewer", "secret", "127.0.0.1", jobCount), 0);
      QTRY_VERIFY_WITH_TIMEOUT(api.workflowNameForID(kProofs).has_value(), 8000);
    }
    server->Control(refusal.toStdString());
    QVERIFY(!server->LineStartingWith("CONTROL").empty());
    if (!refusal.startsWith("refuse"))
      QTRY_VERIFY_WITH_TIMEOUT(!api.canLockWorkflowForEdit(job ? kJob : kProofs, job), 5000);
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(job ? kJob : kProofs, job, false);
    QVERIFY(editor && editor->isReadOnly());
    QVERIFY2(editor->windowTitle().endsWith(" (read only: " + cause + ")[*]"),
             qPrintable(editor->windowTitle()));
    const QString bar = editor->findChild<QLabel*>("lockOfferText")->text();
    QVERIFY2(bar.contains(cause), qPrintable(bar));
    if (refusal == "refuse 11 5") {
      // The job runs meanwhile: the window says so.
      server->Control("job state 4001 4");
      QTRY_VERIFY_WITH_TIMEOUT(
          editor->windowTitle().endsWith(
              " (read only: job 4001 is Running, a state that allows no editing)[*]"),
          5000);
    }
    editor->close();
    server->Control("refuse 0");
  }

  // The synchronisation thread waits for the main thread only for the
  // client messages the window handles (before, for every message whose
  // object number was the workflow's id, a job's or a device's as well).
  void theSynchronisationThreadWaitsOnlyForMessagesTheEditorHandles_data() {
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("object");
    QTest::addColumn<bool>("waits");
    QTest::newRow("a job numbered as the workflow") << clientmsg::kJobUpdated << kProofs << false;
    QTest::newRow("a device numbered as the workflow")
        << clientmsg::kDeviceEvent << kProofs << false;
    QTest::newRow("its own workflow, locked here")
        << clientmsg::kWorkflowChanged << kProofs << false;
    QTest::newRow("another workflow added") << clientmsg::kWorkflowAdded << 1 << true;
  }
  void theSynchronisationThreadWaitsOnlyForMessagesTheEditorHandles() {
    QFETCH(int, message);
    QFETCH(int, object);
    QFETCH(bool, waits);
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(kProofs, false, false);
    QVERIFY(editor && !editor->isReadOnly());
    std::atomic<bool> posted{false};
    std::thread poster([&] {
      platform::Notification n;
      n.name = kClientMessageName;
      n.userInfo = {{kClientMessageIdKey, message}, {kClientMessageObjectKey, object}};
      platform::NotificationCenter::Local().Post(n);
      posted = true;
    });
    // The main thread runs nothing meanwhile: a poster that waits for it
    // stays blocked until the events are processed below.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waits ? 200 : 5000);
    while (!posted && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool postedAlone = posted;
    QTRY_VERIFY(posted.load());
    poster.join();
    QCOMPARE(postedAlone, !waits);
    editor->close();
  }
};

CLIENT_QTEST_MAIN(WorkflowEditorTest)
#include "WorkflowEditorTest.moc"
