// The output options window against the stand-in server: it locks its job
// while open, opens with usable values, checks the page range as typed,
// stores and unlocks on OK, restarts the job on closing when asked, shows a
// job another client holds read-only and leaves that lock alone, and keeps
// itself open with the error when the server refuses the store. Its layout
// resizes with nothing cut and an icon on every button.

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/windows/OutputOptions.h"
#include "platform/alert/Alert.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/StandinProcess.h"

// The model's headers name a member "slots": Qt's keyword is spelt Q_SLOTS
// below.
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/SystemLists/SystemLists.h"

using Window = QVLOutputOptionsController;

class OutputOptionsTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::vector<std::string> alerts_;

  static std::shared_ptr<Job> JobNode(int32_t number) {
    auto job = std::make_shared<Job>();
    job->setJobItemType(Job::kJob);
    job->setJobNumber(number);
    return job;
  }
  // The job command lines the server printed, up to `count` of them, each
  // as "<job> <command>".
  std::vector<std::string> JobCommands(size_t count, int timeoutMs = 5000) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
      const std::string line = server_->LineStartingWith("JOBCOMMAND", timeoutMs);
      if (line.empty()) break;
      const size_t client = line.find(' ', sizeof "JOBCOMMAND");
      lines.push_back(line.substr(client + 1));
    }
    return lines;
  }
  bool Locked(int32_t number) {
    CModelLock lock;
    const CJobTicket* t = api.impl()->jobs->FindJob(number);
    return t && t->IsLocked();
  }
  uint32_t StoredCopies(int32_t number) {
    CModelLock lock;
    const CJobTicket* t = api.impl()->jobs->FindJob(number);
    return t ? t->workflow.outputOptions.copies : 9999;
  }

 private Q_SLOTS:
  void init() {
    server_ = LogInOnStandin(api, config_, "job-commands.json");
    QVERIFY(server_);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          return api.impl()->jobs->GetCount() == 4;
        }(),
        8000);
    alerts_.clear();
    platform::SetAlertHandler([this](const platform::AlertText& a) { alerts_.push_back(a.title); });
  }
  void cleanup() {
    EndStandinSession(api, server_);
    platform::SetAlertHandler(nullptr);
  }

  void opensLockedWithUsableValuesOncePerJob() {
    const std::shared_ptr<Job> job = JobNode(3003);
    Window* window = Window::OpenForJob(job);
    QCOMPARE(JobCommands(1), std::vector<std::string>{"3003 5"});
    QVERIFY(window->hasJobLock());
    QCOMPARE(window->windowTitle(), QString("Output Options - Job Number 3003"));
    QCOMPARE(window->copiesField()->text(), QString("1"));
    QCOMPARE(window->fromField()->text(), QString("1"));
    QCOMPARE(window->toField()->text(), QString("3"));
    QCOMPARE(window->pagesRadio()->SelectedTag(), Window::kAllPagesTag);
    QVERIFY(window->collateCheckbox()->isChecked() && window->reversePageCheckbox()->isChecked());
    QVERIFY(window->reprocessJob());  // the job is complete
    QVERIFY(window->outputFirstPage()->isVisibleTo(window));
    QVERIFY(job->outputOptionsWindow() != nullptr);
    // Asked again: the same window.
    QCOMPARE(Window::OpenForJob(job), window);
  }

  void theFirstPageButtonFollowsTheServersSwitch() {
    // Entry 5 of list 5: "0" hides the button, anything else shows it.
    for (const char* entry : {"0", "1"}) {
      {
        CModelLock lock;
        CSystemLists& lists = CSystemLists::Instance();
        lists.ClearList(5);
        for (const char* e : {"1", "1", "1", "1", entry, "1", "1"}) lists.AddString(e, 5);
      }
      QPointer<Window> window = Window::OpenForJob(JobNode(3003));
      QCOMPARE(window->outputFirstPage()->isVisibleTo(window), entry[0] != '0');
      window->close();
      QTRY_VERIFY(window.isNull());
    }
  }

  void checksTheRangeAsTyped() {
    Window* window = Window::OpenForJob(JobNode(3001));
    window->pagesRadio()->SelectTag(Window::kPageRangeTag);
    // Typing 0 into the first page disables OK; a usable first page enables it.
    window->fromField()->selectAll();
    QTest::keyClicks(window->fromField(), "0");
    QVERIFY(!window->okButton()->isEnabled());
    window->fromField()->selectAll();
    QTest::keyClicks(window->fromField(), "2");
    QVERIFY(window->okButton()->isEnabled());
    window->toField()->selectAll();
    QTest::keyClicks(window->toField(), "1");
    QVERIFY(!window->okButton()->isEnabled());

    // The range check: 0 to 7 becomes 1 to 7 with OK enabled and all pages
    // unchanged; 2 to 7 switches to the range.
    window->pagesRadio()->SelectTag(Window::kAllPagesTag);
    window->fromField()->setText("0");
    window->toField()->setText("7");
    window->performFromToPage();
    QCOMPARE(window->fromField()->text(), QString("1"));
    QCOMPARE(window->toField()->text(), QString("7"));
    QVERIFY(window->okButton()->isEnabled());
    QCOMPARE(window->pagesRadio()->SelectedTag(), Window::kAllPagesTag);
    window->fromField()->setText("2");
    window->performFromToPage();
    QCOMPARE(window->pagesRadio()->SelectedTag(), Window::kPageRangeTag);
  }

  void okStoresThenUnlocksAndClosingRestartsWhenAsked() {
    QPointer<Window> window = Window::OpenForJob(JobNode(3003));
    window->reprocessJobCheckbox()->setChecked(false);
    window->copiesField()->setText("2");
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    QCOMPARE(JobCommands(3), (std::vector<std::string>{"3003 5", "3003 11", "3003 6"}));
    QTRY_VERIFY(window.isNull());
    QCOMPARE(StoredCopies(3003), 2u);
    QVERIFY(!Locked(3003));

    // The close button with reprocess on: unlock, then the restart at the
    // first output options step; nothing stored.
    window = Window::OpenForJob(JobNode(3003));
    QVERIFY(window->reprocessJob());
    window->copiesField()->setText("5");
    window->close();
    QCOMPARE(JobCommands(3), (std::vector<std::string>{"3003 5", "3003 6", "3003 10"}));
    QCOMPARE(StoredCopies(3003), 2u);

    // Cancel never restarts.
    window = Window::OpenForJob(JobNode(3003));
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    const std::vector<std::string> cancelled = JobCommands(3, 1000);
    QCOMPARE(QString::fromStdString(cancelled.empty() ? "" : cancelled.back()), QString("3003 6"));
    QCOMPARE(cancelled, (std::vector<std::string>{"3003 5", "3003 6"}));
  }

  // Escape dismisses as Cancel does: the job is unlocked, never restarted,
  // though reprocess is on; Ctrl+W closes as the close box does and
  // restarts it. The next window's lock follows Escape's unlock directly.
  void escapeActsAsCancelAndCtrlWAsTheCloseBox() {
    const auto closeWith = [](const QKeySequence& keys) {
      QPointer<Window> window = Window::OpenForJob(JobNode(3003));
      QVERIFY(window->reprocessJob());  // the job is complete
      window->copiesField()->setText("4");
      window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window));
      QTest::keySequence(window->copiesField(), keys);
      QTRY_VERIFY(window.isNull());
    };
    closeWith(QKeySequence(Qt::Key_Escape));
    closeWith(QKeySequence(Qt::CTRL | Qt::Key_W));
    QCOMPARE(JobCommands(5),
             (std::vector<std::string>{"3003 5", "3003 6", "3003 5", "3003 6", "3003 10"}));
    QCOMPARE(StoredCopies(3003), 0u);
    QVERIFY(!Locked(3003));
  }

  // The log-out's close of a window holding options OK never stored names
  // them while the window still shows them; untouched, it closes without a
  // word. Nothing is stored either way.
  void theLogOutNamesTheOptionsNeverStored_data() {
    QTest::addColumn<QString>("copies");
    QTest::addColumn<bool>("range");
    QTest::addColumn<QString>("alert");
    QTest::newRow("untouched") << "1" << false << "";
    QTest::newRow("copies typed") << "3" << false
                                  << "Job 3003's output options are lost: copies \"3\".";
    QTest::newRow("copies and range")
        << "4" << true
        << "Job 3003's output options are lost: copies \"4\", pages \"2\" to \"3\", collate "
           "off.";
  }
  void theLogOutNamesTheOptionsNeverStored() {
    QFETCH(QString, copies);
    QFETCH(bool, range);
    QFETCH(QString, alert);
    QPointer<Window> window = Window::OpenForJob(JobNode(3003));
    QCOMPARE(JobCommands(1), std::vector<std::string>{"3003 5"});
    window->reprocessJobCheckbox()->setChecked(false);
    window->copiesField()->setText(copies);
    if (range) {
      window->pagesRadio()->SelectTag(Window::kPageRangeTag);
      window->fromField()->setText("2");
      window->collateCheckbox()->setChecked(false);
    }
    bool shownDuringAlert = false;
    platform::SetAlertHandler([&](const platform::AlertText& a) {
      shownDuringAlert = window && window->isVisible();
      alerts_.push_back(a.title);
    });
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    if (alert.isEmpty()) {
      QVERIFY(alerts_.empty());
    } else {
      QCOMPARE(alerts_.size(), 1u);
      QVERIFY(shownDuringAlert);
      QCOMPARE(QString::fromStdString(alerts_[0]), alert);
    }
    QCOMPARE(JobCommands(2, 1000), std::vector<std::string>{"3003 6"});
    QCOMPARE(StoredCopies(3003), 0u);
  }

  // A quit signal under the log-out's alert naming the options deletes the
  // window in that alert's loop: its close does not go on on the freed
  // window.
  void aQuitSignalUnderTheLogOutsAlertDeletesTheWindow() {
    QPointer<Window> window = Window::OpenForJob(JobNode(3003));
    QCOMPARE(JobCommands(1), std::vector<std::string>{"3003 5"});
    window->copiesField()->setText("4");
    platform::SetAlertHandler([&](const platform::AlertText& a) {
      alerts_.push_back(a.title);
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    QCOMPARE(alerts_.size(), 1u);
  }

  // A number beyond its field's range is refused at OK with a sentence,
  // never cut to fit: nothing is stored, the window stays with the text
  // selected. The largest number a field takes is stored as it is.
  void okRefusesANumberOutOfItsFieldsRange_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    const QString copies = "The number of copies must be a whole number from 1 to 2147483647.";
    QTest::newRow("ten-digit copies") << "copies"
                                      << "9999999999" << copies;
    QTest::newRow("copies one beyond") << "copies"
                                       << "2147483648" << copies;
    QTest::newRow("no copies") << "copies"
                               << "0" << copies;
    QTest::newRow("copies emptied") << "copies"
                                    << "" << copies;
    QTest::newRow("first page") << "from"
                                << "4000000000"
                                << "The first page of the range may be at most 2147483647.";
    QTest::newRow("last page") << "to"
                               << "2147483648"
                               << "The last page of the range may be at most 2147483647.";
  }
  void okRefusesANumberOutOfItsFieldsRange() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, why);
    QPointer<Window> window = Window::OpenForJob(JobNode(3003));
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(JobCommands(1), std::vector<std::string>{"3003 5"});
    QLineEdit* edit = field == "copies" ? window->copiesField()
                      : field == "from" ? window->fromField()
                                        : window->toField();
    // Typed, as the field takes it (with all pages on, OK stays enabled:
    // the range is stored all the same).
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    QCOMPARE(alerts_, std::vector<std::string>{why.toStdString()});
    QVERIFY(!window.isNull() && window->isVisible());
    QCOMPARE(edit->text(), typed);
    QCOMPARE(edit->selectedText(), typed);
    QCOMPARE(StoredCopies(3003), 0u);
    QVERIFY(JobCommands(1, 300).empty());
    // Mended, OK stores the largest number as it is.
    edit->setText("2147483647");
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    QCOMPARE(JobCommands(2), (std::vector<std::string>{"3003 11", "3003 6"}));
    QTRY_VERIFY(window.isNull());
    CModelLock lock;
    const CJobOutputOptions& o = api.impl()->jobs->FindJob(3003)->workflow.outputOptions;
    QCOMPARE(field == "copies" ? o.copies : field == "from" ? o.fromPage : o.toPage, 2147483647u);
  }

  void firstPageOnlyStoresPageOne() {
    Window::OpenForJob(JobNode(3003))->performOutputPageOne();
    QCOMPARE(JobCommands(3), (std::vector<std::string>{"3003 5", "3003 11", "3003 6"}));
    CModelLock lock;
    const CJobOutputOptions& o = api.impl()->jobs->FindJob(3003)->workflow.outputOptions;
    QCOMPARE(o.fromPage, 1u);
    QCOMPARE(o.toPage, 1u);
    QCOMPARE(o.allPages, 0);
  }

  void aJobAnotherClientHoldsIsReadOnlyAndKeepsItsLock() {
    server_->Control("job lock 3003 2");
    QTRY_VERIFY_WITH_TIMEOUT(Locked(3003), 5000);
    QPointer<Window> window = Window::OpenForJob(JobNode(3003));
    QVERIFY(!window->hasJobLock());
    QVERIFY(window->windowTitle().endsWith("(read only)"));
    QVERIFY(!window->okButton()->isEnabled() && !window->copiesField()->isEnabled());
    QVERIFY(window->cancelButton()->isEnabled());
    window->close();
    QVERIFY(JobCommands(1, 500).empty());
    QVERIFY(Locked(3003));
  }

  void aRefusedStoreKeepsTheWindowOpenWithTheError() {
    server_->Control("refuse 11 11");
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
    QPointer<Window> window = Window::OpenForJob(JobNode(3003));
    QVERIFY(window->hasJobLock());
    window->copiesField()->setText("3");
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    QCOMPARE(alerts_.size(), 1u);
    // The alert names what was not stored, not the code alone.
    QVERIFY2(alerts_[0].ends_with(" Job 3003's output options were not stored; OK sends them "
                                  "again."),
             alerts_[0].c_str());
    QVERIFY(!window.isNull() && window->isVisible());
    QCOMPARE(StoredCopies(3003), 0u);
    QVERIFY(Locked(3003));
  }

  void layoutResizesWithNothingCutAndIconsOnButtons() {
    Window* window = Window::OpenForJob(JobNode(3003));
    const auto nothingCut = [&] {
      for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window)) continue;
        const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().contains(inWindow)) return false;
        if (child->width() < child->minimumSizeHint().width()) return false;
      }
      return true;
    };
    window->resize(window->minimumSizeHint());
    QVERIFY(nothingCut());
    const int narrow = window->copiesField()->width();
    window->resize(window->width() + 200, window->height() + 100);
    QVERIFY(nothingCut());
    QVERIFY(window->copiesField()->width() > narrow);
    for (QPushButton* button : window->findChildren<QPushButton*>())
      QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(button->text()));
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      window->resize(window->sizeHint());
      window->grab().save(
          QString("%1/output-options-x%2.png").arg(shots).arg(window->devicePixelRatio()));
    }
  }
};

CLIENT_QTEST_MAIN(OutputOptionsTest)
#include "OutputOptionsTest.moc"
