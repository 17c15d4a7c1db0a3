// The job information window against the stand-in server: one window per
// job with the server's labels, the job's values and its log; nothing is
// sent while it is open and closing an edited window sends the changes
// (lock, requests, unlock), a refusal reported with what it loses and not
// kept for a later save; the edit of a running job (which cannot be locked)
// is named lost and not kept; a text the client encoding cannot hold keeps
// the operator's close from closing and is dropped at the program's,
// without a word; a refresh while the operator types keeps what is typed;
// the priority pop-up marks the window edited; the fields take as many
// bytes of the client encoding as the server keeps;
// a locked job is shown read-only; log lines are copied as one text; the
// new-entry sheet adds an entry and reports a refusal, and ends on an entry
// not answered in time; the session's end under an alert leaves the deleted
// window alone; Escape on an open pop-up closes the pop-up, not the window
// or its sheet; each log line shows the picture of its kind. Its layout
// resizes with nothing cut and an icon on every button.

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobCommands.h"
#include "Client/api/JobsTree.h"
#include "Client/api/ModelObjects.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/windows/JobInfo.h"
#include "Client/workflow/ImageManager.h"
#include "platform/alert/Alert.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/FastTicks.h"
#include "tests/support/PopUpKeys.h"
#include "tests/support/StandinProcess.h"

// The model's headers name a member "slots": Qt's keyword is spelt Q_SLOTS
// below.
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"

using Window = QVLJobInfoController;

class JobInfoTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  JobsTree& tree = JobsTree::sharedJobsTree();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::vector<std::string> alerts_;
  ckit::ScriptedPrompter prompter_;

  Job& JobRow(int32_t number) { return *JobsTree::JobOf(tree.jobNodeFromJobNumber(number)); }
  // The job command and job request lines the server printed, up to `count`
  // of them, each without its client number: "COMMAND <job> <command>" or
  // "REQUEST type <type>...".
  std::vector<std::string> Sent(size_t count, int timeoutMs = 5000) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
      const std::string line = server_->LineStartingWith("JOB", timeoutMs);
      if (line.empty()) break;
      const size_t space = line.find(' ');
      const size_t client = line.find(' ', space + 1);
      lines.push_back(line.substr(3, space - 3) + line.substr(client));
    }
    return lines;
  }
  std::string StoredName(int32_t number) {
    CModelLock lock;
    const CJobTicket* t = api.impl()->jobs->FindJob(number);
    return t ? t->info.GetJobName() : "";
  }
  // Waits until the client holds the server's change, then refreshes the
  // job's row as the main window does for each job message.
  void RowRefreshedWhen(int32_t number, const std::function<bool(const CJobTicket&)>& arrived) {
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          const CJobTicket* t = api.impl()->jobs->FindJob(number);
          return t && arrived(*t);
        }(),
        5000);
    tree.updateJobNumber(number);
  }
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, text);
  }
  // Types a snowman, which no single-byte client encoding holds.
  static void TypeSnowman(QLineEdit* field) {
    Type(field, " ");
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(QChar(0x2603)),
                        Qt::NoModifier);
  }

 private Q_SLOTS:
  // The pictures drawn into the build's resources.
  void initTestCase() { qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app"); }
  void init() {
    server_ = LogInOnStandin(api, config_, "job-info.json");
    QVERIFY(server_);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          return api.impl()->jobs->GetCount() == 2;
        }(),
        8000);
    api.refreshCustomFieldLabels();
    tree.rebuild();
    QVERIFY(tree.jobNodeFromJobNumber(17));
    alerts_.clear();
    prompter_.Install();
    platform::SetAlertHandler([this](const platform::AlertText& a) { alerts_.push_back(a.title); });
  }
  void cleanup() {
    EndStandinSession(api, server_);
    platform::SetAlertHandler(nullptr);
    FastTicks::Restore();
  }

  void opensOncePerJobWithLabelsValuesAndLog() {
    Job& job = JobRow(17);
    Window* window = ShowJobInfo(job);
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QString("Job Info - 17[*]"));
    QVERIFY(job.jobInfoWindow() != nullptr);
    QCOMPARE(ShowJobInfo(job), window);
    QCOMPARE(window->jobNameEdit()->text(), QString("Leaflet"));
    QCOMPARE(window->jobWorkflowLabel()->text(), QString::fromStdString(job.jobWorkflowName()));
    QCOMPARE(window->jobStatusLabel()->text(), QString::fromStdString(job.jobStatus()));
    const char* labels[] = {"Customer:", "Order:", "Proof to:", "Remarks:"};
    const char* fields[] = {"ACME", "4711", "", ""};
    for (int n = 1; n <= 4; ++n) {
      QCOMPARE(window->jobFieldLabel(n)->text(), QString(labels[n - 1]));
      QCOMPARE(window->jobFieldEdit(n)->text(), QString(fields[n - 1]));
      QVERIFY(!window->jobFieldEdit(n)->isReadOnly());
    }
    const int limits[] = {63, 31, 31, 63, 63};
    for (int i = 0; i < 5; ++i) QCOMPARE(window->formatter(i)->maxLength(), limits[i]);
    QCOMPARE(window->jobPriorityButton()->SelectedTag(), 3);
    QVERIFY(window->jobPriorityButton()->isEnabled());
    QVERIFY(!window->isWindowModified());
    // The log in its order; a step the workflow lost reads "---".
    QCOMPARE(window->jobLogTable()->rowCount(), 3);
    QCOMPARE(window->jobLogTable()->item(0, 1)->text(), QString("2023-11-14 22:13:20 +0000"));
    QCOMPARE(window->jobLogTable()->item(1, 2)->text(), QString("Output"));
    QCOMPARE(window->jobLogTable()->item(2, 2)->text(), QString("---"));
    QCOMPARE(window->jobLogTable()->item(2, 3)->text(), QString("step removed since"));

    // Another job has its own window; a step row opens none.
    Window* other = ShowJobInfo(JobRow(18));
    QVERIFY(other && other != window);
    QCOMPARE(other->windowTitle(), QString("Job Info - 18[*]"));
    Job step = Job::initStep();
    step.setJobNumber(17);
    QVERIFY(ShowJobInfo(step) == nullptr);

    // Removing the job from the tree closes its window.
    QPointer<Window> closing = window;
    tree.removeJobNumber(17);
    QTRY_VERIFY(closing.isNull());
  }

  void openWindowsTakeNewLabels() {
    Window* window = ShowJobInfo(JobRow(17));
    window->setFieldLabel(2, "Old");
    window->updateJobData();
    QCOMPARE(window->jobFieldLabel(2)->text(), QString("Old:"));
    UpdateJobInfoFieldLabels();
    QCOMPARE(window->fieldLabel(2), std::string("Order"));
    QCOMPARE(window->jobFieldLabel(2)->text(), QString("Order:"));
  }

  void aRenameIsSentOnlyAtClosingAndTypingBackSendsNothing() {
    Job& job = JobRow(17);
    QPointer<Window> window = ShowJobInfo(job);
    // Typing away and back: the mark follows; closing sends nothing.
    Type(window->jobNameEdit(), "x");
    QVERIFY(window->isWindowModified());
    QTest::keyClick(window->jobNameEdit(), Qt::Key_Backspace);
    QVERIFY(!window->isWindowModified());
    window->close();
    QTRY_VERIFY(window.isNull());
    QVERIFY(Sent(1, 500).empty());
    QVERIFY(job.jobInfoWindow() == nullptr);

    window = ShowJobInfo(job);
    Type(window->jobNameEdit(), " 2");
    QVERIFY(window->isWindowModified());
    QVERIFY(Sent(1, 500).empty());
    window->close();
    QCOMPARE(Sent(3),
             (std::vector<std::string>{"COMMAND 17 5", "REQUEST type 18", "COMMAND 17 6"}));
    QCOMPARE(StoredName(17), std::string("Leaflet 2"));
    QVERIFY(alerts_.empty());
  }

  void thePriorityPopUpMarksTheWindowAndIsSent() {
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    ckit::PopUpButton* priority = window->jobPriorityButton();
    const int high = priority->IndexOfItemWithTag(5);
    priority->setCurrentIndex(high);
    emit priority->activated(high);
    QVERIFY(window->isWindowModified());
    window->close();
    QCOMPARE(Sent(3), (std::vector<std::string>{"COMMAND 17 7", "COMMAND 17 5", "COMMAND 17 6"}));
  }

  // Escape on the open priority pop-up closes the pop-up alone: the window
  // stays edited with what was typed and sends nothing (it closed and sent
  // the job's changes); the next Escape closes it and sends them.
  void escapeOnTheOpenPriorityPopUpClosesThePopUpAlone() {
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    QVERIFY(QTest::qWaitForWindowActive(window));
    Type(window->jobFieldEdit(3), "ACME");
    QVERIFY(popupkeys::EscapeInOpenPopUp(window->jobPriorityButton()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window && window->isVisible());
    QVERIFY(window->isWindowModified());
    QCOMPARE(window->jobFieldEdit(3)->text(), QString("ACME"));
    QCOMPARE(window->jobPriorityButton()->SelectedTag(), 3);
    QCOMPARE(Sent(1, 300), std::vector<std::string>{});

    QVERIFY(popupkeys::EscapeInWindow(window));
    QCOMPARE(Sent(3),
             (std::vector<std::string>{"COMMAND 17 5", "REQUEST type 13", "COMMAND 17 6"}));
    QTRY_VERIFY(window.isNull());
  }

  // Escape on the open category pop-up of the new-entry sheet closes the
  // pop-up alone: the sheet keeps the note (the dialog was handed the key
  // and ended the sheet, the entry lost); the next Escape ends the sheet
  // without adding it, and the window stays.
  void escapeOnTheSheetsOpenCategoryPopUpClosesThePopUpAlone() {
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
    QDialog* sheet = window->newJobLogEntryPanel();
    QTRY_VERIFY(sheet->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    Type(window->notesJobLogEntry(), "plates checked");
    QVERIFY(popupkeys::EscapeInOpenPopUp(window->categoryJobLogEntry()));
    QVERIFY(sheet->isVisible());
    QCOMPARE(window->notesJobLogEntry()->text(), QString("plates checked"));

    QVERIFY(popupkeys::EscapeInWindow(sheet));
    QTRY_VERIFY(!sheet->isVisible());
    QVERIFY(prompter_.OpenSheets().empty());
    QVERIFY(window && window->isVisible());
    QCOMPARE(Sent(1, 300), std::vector<std::string>{});
  }

  // A priority none of the pop-up's items has (a job of a workflow made
  // without one holds 0) shows as its number rather than as nothing; chosen
  // again it leaves the window unedited, and another choice drops it.
  void aPriorityWithoutAnItemShowsAsItsNumber() {
    Job& job = JobRow(18);
    job.setJobPriorityValue(0);
    QPointer<Window> window = ShowJobInfo(job);
    ckit::PopUpButton* priority = window->jobPriorityButton();
    QCOMPARE(priority->currentText(), QString("0"));
    QCOMPARE(priority->count(), 4);
    const auto choose = [priority](int tag) {
      const int index = priority->IndexOfItemWithTag(tag);
      priority->setCurrentIndex(index);
      emit priority->activated(index);
    };
    choose(5);
    QVERIFY(window->isWindowModified());
    choose(0);
    QVERIFY(!window->isWindowModified());
    job.setJobPriorityValue(3);
    window->updateJobData();
    QCOMPARE(priority->count(), 3);
    QCOMPARE(priority->SelectedTag(), 3);
    window->close();
    QCOMPARE(Sent(1, 300), std::vector<std::string>{});
  }

  void followsAPriorityChangedFromTheOutlineAtOnce() {
    Job& job = JobRow(17);
    QPointer<Window> window = ShowJobInfo(job);
    QVERIFY(window->jobPriorityButton()->SelectedTag() != 5);
    struct NoSelection : JobSelection {
      std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {}; }
    } none;
    JobCommands commands(api, tree, none);
    // No main window refreshes the row: the command's own refresh shows it.
    QCOMPARE(commands.changePriorityJob(job, 5), 0);
    QCOMPARE(window->jobPriorityButton()->SelectedTag(), 5);
    QVERIFY(!window->isWindowModified());
    window->close();
  }

  void aRefreshWhileTypingKeepsWhatIsTyped() {
    Job& job = JobRow(17);
    QPointer<Window> window = ShowJobInfo(job);
    QLineEdit* customer = window->jobFieldEdit(1);
    Type(customer, " Corp");
    const int cursor = customer->cursorPosition();
    // Another client changes both customer and order; the job's progress
    // moves on.
    server_->Control("job field 17 1 Globex");
    RowRefreshedWhen(17, [](const CJobTicket& t) { return t.info.GetJobField(1) == "Globex"; });
    server_->Control("job field 17 2 4712");
    RowRefreshedWhen(17, [](const CJobTicket& t) { return t.info.GetJobField(2) == "4712"; });
    QCOMPARE(customer->text(), QString("ACME Corp"));
    QCOMPARE(customer->cursorPosition(), cursor);
    QCOMPARE(window->jobFieldEdit(2)->text(), QString("4712"));
    QVERIFY(window->isWindowModified());
    server_->Control("job progress 17 50");
    RowRefreshedWhen(17, [&](const CJobTicket&) { return true; });
    QCOMPARE(customer->text(), QString("ACME Corp"));

    // Closing sends the typed field only.
    window->close();
    QCOMPARE(Sent(3),
             (std::vector<std::string>{"COMMAND 17 5", "REQUEST type 13", "COMMAND 17 6"}));
    QVERIFY(Sent(1, 300).empty());

    // An unedited window takes every change.
    window = ShowJobInfo(job);
    server_->Control("job field 17 4 proof");
    RowRefreshedWhen(17, [](const CJobTicket& t) { return t.info.GetJobField(4) == "proof"; });
    QCOMPARE(window->jobFieldEdit(4)->text(), QString("proof"));
    QVERIFY(!window->isWindowModified());
  }

  // A change the server refuses once the job is locked for it (the rename,
  // a custom field, the priority) is reported at closing, the alert naming
  // what is lost, and is not kept: the window opened again shows the
  // server's values, unedited, and a later save of another field, the
  // refusal lifted, sends that field alone.
  void aRefusedSaveIsReportedAtClosing_data() {
    QTest::addColumn<QString>("refuse");  // the stand-in's control line
    QTest::addColumn<QString>("lift");
    QTest::addColumn<int>("change");        // 0 the name, 1 the customer, 5 the priority High
    QTest::addColumn<QStringList>("sent");  // a command refused by type prints apart
    QTest::addColumn<QString>("lost");
    QTest::newRow("rename") << "job refuse 18"
                            << "job refuse 0" << 0
                            << QStringList{"COMMAND 17 5", "REQUEST type 18", "COMMAND 17 6"}
                            << "name \"Leaflet 3\"";
    QTest::newRow("custom field") << "job refuse 13"
                                  << "job refuse 0" << 1
                                  << QStringList{"COMMAND 17 5", "REQUEST type 13", "COMMAND 17 6"}
                                  << "Customer \"NEW customer\"";
    QTest::newRow("priority") << "refuse 11 7"
                              << "refuse 0" << 5 << QStringList{"COMMAND 17 5", "COMMAND 17 6"}
                              << "priority High";
  }
  void aRefusedSaveIsReportedAtClosing() {
    QFETCH(QString, refuse);
    QFETCH(QString, lift);
    QFETCH(int, change);
    QFETCH(QStringList, sent);
    QFETCH(QString, lost);
    const auto lines = [](const QStringList& texts) {
      std::vector<std::string> out;
      for (const QString& t : texts) out.push_back(t.toStdString());
      return out;
    };
    server_->Control(refuse.toStdString());
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    if (change == 0) {
      Type(window->jobNameEdit(), " 3");
    } else if (change == 1) {
      window->jobFieldEdit(1)->clear();
      Type(window->jobFieldEdit(1), "NEW customer");
    } else {
      window->jobPriorityButton()->SelectItemWithTag(change);
      window->updateInfoDataEdited();
    }
    QVERIFY(window->isWindowModified());
    QVERIFY(alerts_.empty());
    window->close();
    QCOMPARE(Sent(static_cast<size_t>(sent.size())), lines(sent));
    QCOMPARE(alerts_.size(), 1u);
    const std::string named = " Job 17's changes are lost: " + lost.toStdString() + ".";
    QVERIFY2(alerts_[0].ends_with(named), alerts_[0].c_str());
    QCOMPARE(StoredName(17), std::string("Leaflet"));

    window = ShowJobInfo(JobRow(17));
    QCOMPARE(window->jobNameEdit()->text(), QString("Leaflet"));
    QCOMPARE(window->jobFieldEdit(1)->text(), QString("ACME"));
    QCOMPARE(window->jobPriorityButton()->SelectedTag(), 3);
    QVERIFY(!window->isWindowModified());
    server_->Control(lift.toStdString());
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
    Type(window->jobFieldEdit(2), "-2");
    window->close();
    QCOMPARE(Sent(3),
             (std::vector<std::string>{"COMMAND 17 5", "REQUEST type 13", "COMMAND 17 6"}));
    QVERIFY(Sent(1, 300).empty());
    QCOMPARE(alerts_.size(), 1u);
    QCOMPARE(StoredName(17), std::string("Leaflet"));
    QCOMPARE(JobRow(17).jobPriorityValue(), 3);
    QCOMPARE(JobRow(17).jobField2(), std::string("4711-2"));
  }

  // A running job cannot be locked for its name and fields: the close says
  // so (-24030) and names the typed texts it loses, and the job (the jobs
  // list's row) keeps the server's texts, with the priority the server took
  // before the lock. The session's end after the server's loss names them
  // the same way (the lock is refused without asking the server).
  void aRunningJobsRefusedEditIsNamedAndNotKept_data() {
    QTest::addColumn<bool>("serverKilled");
    QTest::newRow("operator's close") << false;
    QTest::newRow("server killed, the session's end") << true;
  }
  void aRunningJobsRefusedEditIsNamedAndNotKept() {
    QFETCH(bool, serverKilled);
    server_->Control("job state 17 4");
    RowRefreshedWhen(17, [](const CJobTicket& t) { return t.GetState() == 4; });
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    window->jobFieldEdit(1)->clear();
    Type(window->jobFieldEdit(1), "NEW customer");
    Type(window->jobFieldEdit(4), "rush");
    if (!serverKilled) {
      window->jobPriorityButton()->SelectItemWithTag(5);
      window->updateInfoDataEdited();
    }
    QVERIFY(window->isWindowModified());
    if (serverKilled) {
      QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
      ckit::WindowRegistry::CloseAll();
    } else {
      window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    QCOMPARE(alerts_.size(), 1u);
    QVERIFY2(alerts_[0].starts_with("The job's state does not allow a lock"), alerts_[0].c_str());
    QVERIFY2(alerts_[0].ends_with(" Job 17's changes are lost: Customer \"NEW customer\", "
                                  "Remarks \"rush\"."),
             alerts_[0].c_str());
    const Job& job = JobRow(17);
    QCOMPARE(job.jobField1(), std::string("ACME"));
    QCOMPARE(job.jobField4(), std::string());
    if (!serverKilled) {
      QCOMPARE(Sent(2, 300), std::vector<std::string>{"COMMAND 17 7"});
      QCOMPARE(job.jobPriorityValue(), 5);
      QCOMPARE(job.jobPriority(), std::string("High"));
    }
  }

  // The server gone: the operator's close of an edited window keeps it open
  // with what was typed (the change never reached the server) and leaves the
  // job's own values alone; the session's end, which follows the server's
  // loss at once, says the server went (not this close too) and closes it
  // naming what it drops.
  void anOperatorsCloseKeepsAChangeTheServerNeverGot() {
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    Type(window->jobNameEdit(), " 3");
    const QString field4 = window->jobFieldEdit(4)->text();
    Type(window->jobFieldEdit(4), "s");
    QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window && window->isVisible());
    QCOMPARE(alerts_.size(), 0u);
    QCOMPARE(window->jobNameEdit()->text(), QString("Leaflet 3"));
    QCOMPARE(window->jobFieldEdit(4)->text(), field4 + "s");
    QVERIFY(window->isWindowModified());
    QCOMPARE(JobRow(17).jobNameRaw(), std::string("Leaflet"));
    QCOMPARE(QString::fromStdString(JobRow(17).jobField4()), field4);
    // Closed again, it tries again and stays again.
    window->close();
    QVERIFY(window && window->isVisible());
    QCOMPARE(alerts_.size(), 0u);
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
  }

  // The operator's close of a window holding a text the client encoding
  // cannot hold: the alert, and the window stays with the text selected;
  // nothing is sent until the text is mended.
  void anOperatorsCloseKeepsATextTheEncodingCannotHold_data() {
    QTest::addColumn<int>("field");  // 0 the name, 1 to 4 the custom fields
    QTest::addColumn<QString>("how");
    QTest::newRow("name, title bar") << 0 << "title bar";
    QTest::newRow("name, Escape") << 0 << "Escape";
    QTest::newRow("field 3, Ctrl+W") << 3 << "Ctrl+W";
  }
  void anOperatorsCloseKeepsATextTheEncodingCannotHold() {
    QFETCH(int, field);
    QFETCH(QString, how);
    const ClientTextEncoding previous = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    QVERIFY(QTest::qWaitForWindowActive(window));
    QLineEdit* edit = field == 0 ? window->jobNameEdit() : window->jobFieldEdit(field);
    TypeSnowman(edit);
    const QString typed = edit->text();
    const auto close = [&] {
      if (how == "title bar")
        window->windowHandle()->close();
      else if (how == "Escape")
        QTest::keyClick(window, Qt::Key_Escape);
      else
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    };
    window->jobPriorityButton()->setFocus();
    close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    api.setServerTextEncoding(previous);
    QVERIFY(window && window->isVisible());
    QCOMPARE(alerts_.size(), 1u);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(edit->selectedText(), typed);
    QCOMPARE(QApplication::focusWidget(), edit);
    QVERIFY(window->isWindowModified());
    QCOMPARE(Sent(1, 300), std::vector<std::string>{});
    // Mended, it goes at the next close.
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    edit->setText(typed.chopped(1) + QChar(0xE9));
    window->updateInfoDataEdited();
    window->close();
    api.setServerTextEncoding(previous);
    QVERIFY(!window || !window->isVisible());
    QCOMPARE(alerts_.size(), 1u);
    QCOMPARE(Sent(3), (std::vector<std::string>{"COMMAND 17 5",
                                                field == 0 ? "REQUEST type 18" : "REQUEST type 13",
                                                "COMMAND 17 6"}));
  }

  // The log-out with an edited window and the server gone: the alert comes
  // while the window still shows what was typed, and names each change that
  // is lost (before, it came after the window had gone and said only that
  // the server could not be reached). The job keeps its own values.
  void theLogOutNamesTheChangesTheServerNeverGot() {
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    Type(window->jobNameEdit(), " 3");
    Type(window->jobFieldEdit(2), "Hall");
    window->jobPriorityButton()->SelectItemWithTag(5);
    window->updateInfoDataEdited();
    QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    bool shownDuringAlert = false;
    platform::SetAlertHandler([&](const platform::AlertText& a) {
      shownDuringAlert = window && window->isVisible();
      alerts_.push_back(a.title);
    });
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    QCOMPARE(alerts_.size(), 1u);
    QVERIFY(shownDuringAlert);
    QVERIFY2(alerts_[0].starts_with("The server cannot be reached"), alerts_[0].c_str());
    QVERIFY2(alerts_[0].ends_with(" Job 17's changes are lost: name \"Leaflet 3\", Order "
                                  "\"4711Hall\", priority High."),
             alerts_[0].c_str());
    QCOMPARE(JobRow(17).jobNameRaw(), std::string("Leaflet"));
  }

  // The log-out's close of a window whose log entry sheet holds a note names
  // the note while the sheet still shows it, beside the changes the server
  // never got; a sheet with nothing typed closes without a word. Nothing is
  // sent: the note was never confirmed.
  void theLogOutNamesTheLogEntryNotYetAdded_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("serverGone");
    QTest::addColumn<QString>("alert");
    QTest::newRow("note") << "plate bent" << false << "Job 17's log entry is lost: \"plate bent\".";
    QTest::newRow("spaces only") << "  " << false << "";
    QTest::newRow("note and changes, server gone")
        << "plate bent" << true
        << " Job 17's changes are lost: name \"Leaflet 3\". Job 17's log entry is lost: \"plate "
           "bent\".";
  }
  void theLogOutNamesTheLogEntryNotYetAdded() {
    QFETCH(QString, note);
    QFETCH(bool, serverGone);
    QFETCH(QString, alert);
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    if (serverGone) {
      Type(window->jobNameEdit(), " 3");
      window->updateInfoDataEdited();
    }
    QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
    QTRY_VERIFY(window->newJobLogEntryPanel()->isVisible());
    window->notesJobLogEntry()->setText(note);
    if (serverGone) {
      QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    }
    bool sheetShownDuringAlert = false;
    platform::SetAlertHandler([&](const platform::AlertText& a) {
      sheetShownDuringAlert = window && window->newJobLogEntryPanel()->isVisible();
      alerts_.push_back(a.title);
    });
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    if (alert.isEmpty()) {
      QVERIFY(alerts_.empty());
    } else {
      QCOMPARE(alerts_.size(), 1u);
      QVERIFY(sheetShownDuringAlert);
      QVERIFY2(QString::fromStdString(alerts_[0]).endsWith(alert), alerts_[0].c_str());
    }
    if (!serverGone) {
      QVERIFY(Sent(1, 300).empty());
    }
  }

  // The program's close of such a window sends nothing. The log-out and the
  // quit say which typed text is lost; the job removed closes its own window
  // without a word. The job keeps the server's texts.
  void theProgramsCloseDropsATextTheEncodingCannotHold_data() {
    QTest::addColumn<bool>("jobRemoved");
    QTest::newRow("log-out or quit") << false;
    QTest::newRow("job removed") << true;
  }
  void theProgramsCloseDropsATextTheEncodingCannotHold() {
    QFETCH(bool, jobRemoved);
    const ClientTextEncoding previous = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    TypeSnowman(window->jobNameEdit());
    if (jobRemoved)
      tree.removeJobNumber(17);
    else
      ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    api.setServerTextEncoding(previous);
    QVERIFY(!window);
    if (jobRemoved) {
      QVERIFY(alerts_.empty());
    } else {
      QCOMPARE(alerts_.size(), 1u);
      QVERIFY2(QString::fromStdString(alerts_[0])
                   .endsWith(QString(" Job 17's changes are lost: name \"Leaflet ") +
                             QChar(0x2603) + "\"."),
               alerts_[0].c_str());
    }
    QCOMPARE(Sent(1, 300), std::vector<std::string>{});
    if (!jobRemoved) QCOMPARE(JobRow(17).jobNameRaw(), std::string("Leaflet"));
  }

  void aLockedJobIsReadOnlyWithTheLockedPicture() {
    server_->Control("job lock 17 2");
    RowRefreshedWhen(17, [](const CJobTicket& t) { return t.IsLocked(); });
    Window* window = ShowJobInfo(JobRow(17));
    QVERIFY(window->jobNameEdit()->isReadOnly());
    for (int n = 1; n <= 4; ++n) QVERIFY(window->jobFieldEdit(n)->isReadOnly());
    QVERIFY(!window->jobPriorityButton()->isEnabled());
    const QImage locked =
        QVLImageManager::SharedQVLImageManager().ImageFromID(2050).pixmap(32, 32).toImage();
    QCOMPARE(window->windowIcon().pixmap(32, 32).toImage(), locked);
    // Unlocked by its holder: editable again.
    server_->Control("job unlock 17");
    RowRefreshedWhen(17, [](const CJobTicket& t) { return !t.IsLocked(); });
    QVERIFY(!window->jobNameEdit()->isReadOnly());
    QVERIFY(window->jobPriorityButton()->isEnabled());
  }

  void fieldsTakeTheBytesTheServerKeepsInTheClientEncoding_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("field");  // 0 the name, 1 to 4 the custom fields
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    const QString kana15 = QString(15, QChar(0x3042));  // 30 bytes in Shift JIS
    const int sjis = int(ClientTextEncoding::kShiftJIS);
    const int latin = int(ClientTextEncoding::kISOLatin1);
    QTest::newRow("name: 63rd byte") << latin << 0 << QString(62, 'n') << "x" << true;
    QTest::newRow("name: 64th byte") << latin << 0 << QString(63, 'n') << "x" << false;
    QTest::newRow("field 1: 31st byte") << latin << 1 << QString(30, 'a') << "b" << true;
    QTest::newRow("field 2: 32nd byte") << latin << 2 << QString(31, 'a') << "b" << false;
    QTest::newRow("field 3: 64th byte") << latin << 3 << QString(63, 'a') << "b" << false;
    QTest::newRow("field 4: 63rd byte") << latin << 4 << QString(62, 'a') << "b" << true;
    QTest::newRow("Latin-1: one byte each")
        << latin << 1 << QString(30, QChar(0xE9)) << "\u00e9" << true;
    QTest::newRow("Shift JIS: kana to 31") << sjis << 1 << kana15 << "b" << true;
    QTest::newRow("Shift JIS: no half kana") << sjis << 1 << kana15 << "\u3042" << false;
    QTest::newRow("Shift JIS: paste too long")
        << sjis << 3 << QString() << QString(32, QChar(0x3042)) << false;
  }
  void fieldsTakeTheBytesTheServerKeepsInTheClientEncoding() {
    QFETCH(int, encoding);
    QFETCH(int, field);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    const ClientTextEncoding previous = api.clientEncoding();
    api.setServerTextEncoding(static_cast<ClientTextEncoding>(encoding));
    Window* window = ShowJobInfo(JobRow(17));
    QLineEdit* edit = field == 0 ? window->jobNameEdit() : window->jobFieldEdit(field);
    edit->setText(before);
    edit->end(false);
    const int beeps = prompter_.BeepCount();
    edit->insert(typed);  // as typed or pasted
    api.setServerTextEncoding(previous);
    QCOMPARE(edit->text(), taken ? before + typed : before);
    QCOMPARE(prompter_.BeepCount(), beeps + (taken ? 0 : 1));
  }

  void copyPutsTheSelectedLinesOnTheClipboardAsOneText() {
    Window* window = ShowJobInfo(JobRow(17));
    QVERIFY(!window->canCopy());
    QVERIFY(!window->copyAction()->isEnabled());
    QTableWidget* log = window->jobLogTable();
    log->selectionModel()->select(log->model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    log->selectionModel()->select(log->model()->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(window->copyAction()->isEnabled());
    const QString expected(
        "2023-11-14 22:13:20 +0000\t\tRIP\t\t\tripped\n"
        "2023-11-14 23:13:20 +0000\t\t---\t\t\tstep removed since");
    QGuiApplication::clipboard()->clear();
    window->copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    // The copy key in the log does the same.
    QGuiApplication::clipboard()->clear();
    window->activateWindow();
    log->setFocus();
    QTest::keySequence(log, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
  }

  void theSheetAddsAnEntryAndReportsARefusal() {
    Window* window = ShowJobInfo(JobRow(17));
    for (const bool refused : {false, true}) {
      if (refused) {
        server_->Control("job refuse 12");
        QVERIFY(!server_->LineStartingWith("CONTROL").empty());
      }
      QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
      QDialog* sheet = window->newJobLogEntryPanel();
      QTRY_VERIFY(sheet->isVisible());
      QCOMPARE(prompter_.OpenSheets().size(), 1u);
      window->categoryJobLogEntry()->SelectItemWithTag(2);
      window->notesJobLogEntry()->setText("checked");
      QTest::mouseClick(ckit::FindByTagAs<QPushButton>(sheet, Window::kOKTag), Qt::LeftButton);
      QCOMPARE(Sent(1), std::vector<std::string>{"REQUEST type 12 17 checked"});
      QVERIFY(!sheet->isVisible());
      QVERIFY(prompter_.OpenSheets().empty());
      QCOMPARE(alerts_.size(), refused ? 1u : 0u);
    }
    // Cancel sends nothing.
    QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
    QTest::mouseClick(window->newJobLogEntryPanel()->findChild<QPushButton*>("cancelJobLogEntry"),
                      Qt::LeftButton);
    QVERIFY(!window->newJobLogEntryPanel()->isVisible());
    QVERIFY(Sent(1, 500).empty());

    // The server gone: the entry stays in its sheet, said not added (before,
    // the sheet closed and the note was lost).
    QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
    window->notesJobLogEntry()->setText("plate bent again");
    QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    alerts_.clear();
    QTest::mouseClick(ckit::FindByTagAs<QPushButton>(window->newJobLogEntryPanel(), Window::kOKTag),
                      Qt::LeftButton);
    QCOMPARE(alerts_.size(), 1u);
    QVERIFY2(alerts_[0].ends_with(" The entry was not added; it stays in its sheet."),
             alerts_[0].c_str());
    QVERIFY(window->newJobLogEntryPanel()->isVisible());
    QCOMPARE(window->notesJobLogEntry()->text(), QString("plate bent again"));
    QCOMPARE(prompter_.OpenSheets().size(), 1u);
  }

  // The session's end while the refused entry's alert is up (the lost
  // server's close of every window runs in the alert's event loop) deletes
  // the window: its sheet is not ended on the deleted window afterwards.
  void theSessionsEndUnderTheEntrysAlertDeletesTheWindow() {
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    server_->Control("job refuse 12");
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
    QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
    QTRY_VERIFY(window->newJobLogEntryPanel()->isVisible());
    window->notesJobLogEntry()->setText("checked");
    bool ended = false;
    platform::SetAlertHandler([this, &ended](const platform::AlertText& a) {
      alerts_.push_back(a.title);
      if (std::exchange(ended, true)) return;
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QMetaObject::invokeMethod(
        ckit::FindByTagAs<QPushButton>(window->newJobLogEntryPanel(), Window::kOKTag), "click",
        Qt::QueuedConnection);
    QTRY_VERIFY(!alerts_.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
  }

  // The operator's close whose alert (a text the encoding cannot hold, or
  // the server gone) has the session end in its event loop: what the window
  // drops is named, and the window the session's end closed and deleted is
  // not touched afterwards.
  // A quit signal under the alert naming what the session's end drops
  // deletes the window in that alert's loop, inside the window's own event
  // and the registry's close of it: neither touches it afterwards.
  void theSessionsEndUnderTheClosesAlertDeletesTheWindow_data() {
    QTest::addColumn<bool>("serverGone");
    QTest::addColumn<bool>("quitUnderTheLostChanges");
    QTest::newRow("text the encoding cannot hold") << false << false;
    QTest::newRow("server gone") << true << false;
    QTest::newRow("quit signal under the lost changes") << false << true;
  }
  void theSessionsEndUnderTheClosesAlertDeletesTheWindow() {
    QFETCH(bool, serverGone);
    QFETCH(bool, quitUnderTheLostChanges);
    const ClientTextEncoding previous = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    QPointer<Window> window = ShowJobInfo(JobRow(17));
    if (serverGone) {
      Type(window->jobNameEdit(), " 3");
      QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    } else {
      TypeSnowman(window->jobNameEdit());
    }
    // With the server gone the close says nothing (the session's end says
    // the server went): the session's end comes after it.
    const size_t endingAlerts = serverGone ? 0 : quitUnderTheLostChanges ? 2 : 1;
    platform::SetAlertHandler([this, endingAlerts](const platform::AlertText& a) {
      alerts_.push_back(a.title);
      if (alerts_.size() > endingAlerts) return;
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (serverGone) {
      QVERIFY(window && alerts_.empty());
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      api.setServerTextEncoding(previous);
      QVERIFY(!window);
      QCOMPARE(alerts_.size(), 1u);
      QVERIFY2(alerts_[0].find("Job 17's changes are lost: name") != std::string::npos,
               alerts_[0].c_str());
      return;
    }
    api.setServerTextEncoding(previous);
    QVERIFY(!window);
    // The session's close under the alert names what the window drops (it
    // went unsaid: the window's own close was under way).
    QCOMPARE(alerts_.size(), 2u);
    QVERIFY2(alerts_[1].starts_with("Job 17's changes are lost: name"), alerts_[1].c_str());
  }

  // An entry sent but not answered in time may have been added: the sheet
  // ends (OK again could add it twice) and the alert says to look for it in
  // the job's log, where the server's echo shows it.
  void anEntryNotAnsweredInTimeEndsItsSheet() {
    Window* window = ShowJobInfo(JobRow(17));
    server_->Control("hold 12");
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
    QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
    QDialog* sheet = window->newJobLogEntryPanel();
    QTRY_VERIFY(sheet->isVisible());
    window->notesJobLogEntry()->setText("plates checked");
    {
      // The client's 8 seconds' wait for the reply, passed quickly.
      const FastTicks fast(50);
      QTest::mouseClick(ckit::FindByTagAs<QPushButton>(sheet, Window::kOKTag), Qt::LeftButton);
    }
    QCOMPARE(alerts_.size(), 1u);
    QVERIFY2(alerts_[0].ends_with(" The entry may have been added: look for it in the job's log."),
             alerts_[0].c_str());
    QVERIFY(!sheet->isVisible());
    QVERIFY(prompter_.OpenSheets().empty());
    QCOMPARE(Sent(1), std::vector<std::string>{"REQUEST type 12 17 plates checked"});
    RowRefreshedWhen(17, [](const CJobTicket& t) { return t.log.GetCount() == 4; });
    QCOMPARE(window->jobLogTable()->item(3, 3)->text(), QString("plates checked"));
  }

  // Return in the sheet is its OK; the entry shows in the open window as
  // soon as the server has echoed it, and the lines selected stay selected.
  void anEntryAddedWithReturnShowsAtOnce() {
    Window* window = ShowJobInfo(JobRow(17));
    QTableWidget* log = window->jobLogTable();
    QCOMPARE(log->rowCount(), 3);
    log->selectionModel()->select(log->model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(window->addJobLogEntryButton(), Qt::LeftButton);
    QDialog* sheet = window->newJobLogEntryPanel();
    QTRY_VERIFY(sheet->isVisible());
    window->notesJobLogEntry()->setFocus();
    QTest::keyClicks(window->notesJobLogEntry(), "plates checked");
    QTest::keyClick(window->notesJobLogEntry(), Qt::Key_Return);
    QCOMPARE(Sent(1), std::vector<std::string>{"REQUEST type 12 17 plates checked"});
    QVERIFY(!sheet->isVisible());
    RowRefreshedWhen(17, [](const CJobTicket& t) { return t.log.GetCount() == 4; });
    QCOMPARE(log->rowCount(), 4);
    QCOMPARE(log->item(3, 3)->text(), QString("plates checked"));
    QCOMPARE(log->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(log->selectionModel()->selectedRows().front().row(), 1);
  }

  // Each log line's picture follows its kind: information (0 and 3),
  // warning (1), error (2). The pages a running job rips are information.
  void logLinesShowThePictureOfTheirKind() {
    EndStandinSession(api, server_);
    server_ = LogInOnStandin(api, config_, "job-info.json", {"--simulate", "20"});
    QVERIFY(server_);
    server_->Control("job state 18 1");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          const CJobTicket* t = api.impl()->jobs->FindJob(18);
          return t && t->log.Entries().size() >= 4;
        }(),
        8000);
    tree.rebuild();
    QVLImageManager& images = QVLImageManager::SharedQVLImageManager();
    const auto picture = [&](Window* window, int row) {
      return window->jobLogTable()->item(row, 0)->icon().pixmap(16, 16).toImage();
    };
    Window* leaflet = ShowJobInfo(JobRow(17));
    const int32_t kinds[] = {2100, 2101, 2102};  // the fixture's lines of kinds 0, 1, 2
    QCOMPARE(int(leaflet->jobLogItems().size()), 3);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(leaflet->jobLogItems()[size_t(row)].jobLogIcon, kinds[row]);
      QCOMPARE(picture(leaflet, row), images.ImageFromID(kinds[row]).pixmap(16, 16).toImage());
    }
    Window* poster = ShowJobInfo(JobRow(18));
    QVERIFY(poster->jobLogItems().size() >= 4);
    for (size_t row = 0; row < 4; ++row) {
      const JobLogItem& line = poster->jobLogItems()[row];
      QCOMPARE(line.jobLogMessage, "ripped page " + std::to_string(row + 1));
      QCOMPARE(line.jobLogIcon, 2100);
    }
  }

  void layoutResizesWithNothingCutAndIconsOnButtons() {
    Window* window = ShowJobInfo(JobRow(17));
    const auto nothingCut = [&](QWidget* top) {
      for (QWidget* child : top->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(top) || child->window() != top) continue;
        const QRect inWindow(child->mapTo(top, QPoint(0, 0)), child->size());
        if (!top->rect().contains(inWindow)) return false;
        if (child->width() < child->minimumSizeHint().width()) return false;
      }
      return true;
    };
    window->resize(window->minimumSizeHint());
    QVERIFY(nothingCut(window));
    const int narrow = window->jobNameEdit()->width();
    const int low = window->jobLogTable()->height();
    window->resize(window->width() + 200, window->height() + 150);
    QVERIFY(nothingCut(window));
    QVERIFY(window->jobNameEdit()->width() > narrow);
    QVERIFY(window->jobLogTable()->height() > low);
    QDialog* sheet = window->newJobLogEntryPanel();
    sheet->adjustSize();
    QVERIFY(nothingCut(sheet));
    for (QWidget* top : {static_cast<QWidget*>(window), static_cast<QWidget*>(sheet)}) {
      for (QPushButton* button : top->findChildren<QPushButton*>())
        QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(button->text()));
    }
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      window->resize(window->sizeHint());
      window->grab().save(
          QString("%1/job-info-x%2.png").arg(shots).arg(window->devicePixelRatio()));
      sheet->grab().save(
          QString("%1/job-info-sheet-x%2.png").arg(shots).arg(window->devicePixelRatio()));
    }
  }
};

CLIENT_QTEST_MAIN(JobInfoTest)
#include "JobInfoTest.moc"
