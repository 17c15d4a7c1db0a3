// The ink remap window against the stand-in server, opened through the
// main window's Jobs menu and its opener: it locks the job, posts the
// job-changed message at load and close, remaps by drops (carry-along, back
// to the root) and sends the result on Apply, unlocks and has the job run
// again on closing, after which the job's row and Job Info show it unlocked
// (as after the Adjust Spot Colors window the menu opens for a job with the
// simple ink interface), shows and stores angles, takes Return as Apply,
// groups edits for undo on the tick clock, and its layout resizes with an
// icon on every button.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobDisplay.h"
#include "Client/api/JobsTree.h"
#include "Client/api/ModelObjects.h"
#include "Client/inks/AdjustSpotColors.h"
#include "Client/inks/InkWindows.h"
#include "Client/inks/RemapInk.h"
#include "Client/kit/Controls.h"
#include "Client/windows/JobInfo.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/QoFlowWindow.h"
#include "Client/windows/WindowHooks.h"
#include "Common/Encoding/ClientEncoding.h"
#include "platform/alert/Alert.h"
#include "platform/clock/Ticks.h"
#include "tests/client_inks_qt/UnlockableJob.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/FastTicks.h"
#include "tests/support/StandinProcess.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/notify/NotificationCenter.h"

using Window = QVLRemapInkController;
using clientwin::JobWindowKind;

namespace {
// Rows of job 4001 as the stand-in sends them.
enum Row { kCyan = 1, kBlack, kOrange, kGreen, kViolet, kGold };
// The jobs of the job-changed messages posted.
class JobChanges {
 public:
  JobChanges() {
    token_ = platform::NotificationCenter::Local().AddObserver(
        kClientMessageName, [this](const platform::Notification& n) {
          if (n.userInfo.at(kClientMessageIdKey) != DIZEzuAPI::msgIDFromCmdMessage(14)) return;
          std::lock_guard lock(mutex_);
          jobs_.push_back(n.userInfo.at(kClientMessageObjectKey));
        });
  }
  ~JobChanges() { platform::NotificationCenter::Local().RemoveObserver(token_); }
  bool Posted(int32_t job) {
    std::lock_guard lock(mutex_);
    return std::find(jobs_.begin(), jobs_.end(), job) != jobs_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> jobs_;
  platform::NotificationCenter::Token token_;
};

}  // namespace

class RemapInkTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::shared_ptr<Job> job_;

  static std::shared_ptr<Job> JobNode(int32_t number) {
    auto job = std::make_shared<Job>();
    job->setJobItemType(Job::kJob);
    job->setJobNumber(number);
    job->setJobNumberString(std::to_string(number));
    return job;
  }
  Window* Open(int32_t number) {
    job_ = JobNode(number);
    if (!clientwin::OpenJobWindow(JobWindowKind::RemapInk, *job_, nullptr)) return nullptr;
    return dynamic_cast<Window*>(ckit::WindowRegistry::Find(Window::kClassName, number));
  }
  std::string Next(const std::string& prefix) {
    const std::string line = server_->LineStartingWith(prefix, 5000);
    const size_t client = line.find(' ', prefix.size() + 1);
    return client == std::string::npos ? line : line.substr(client + 1);
  }
  static QModelIndex FirstRowNamed(QAbstractItemModel* model, const QString& name) {
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                               Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
  }
  static std::unique_ptr<QMimeData> Drag(Window* window, std::vector<int32_t> ids) {
    return window->dragDataForInks(ids);
  }

 private Q_SLOTS:
  void initTestCase() {
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
    clientwin::SetJobWindowOpener(JobWindowKind::RemapInk, OpenRemapInkWindow);
    clientwin::SetJobWindowOpener(JobWindowKind::AdjustSpotColors, OpenAdjustSpotColorsWindow);
  }
  void init() {
    server_ = LogInOnStandin(api, config_, "inks.json");
    QVERIFY(server_);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          const CJobTicket* t = api.impl()->jobs->FindJob(4001);
          return t && t->inkData.GetCount() == 6 && api.impl()->jobs->FindJob(4002);
        }(),
        8000);
  }
  void cleanup() {
    EndStandinSession(api, server_);
    job_.reset();
  }

  // Jobs > Remap Ink in the main window: the remap window for a job, the
  // adjust window for a job with the simple ink interface.
  void theJobsMenuOpensTheWindowOfEachJob() {
    auto controller = std::make_unique<QoFlowWindowController>();
    controller->Window()->show();
    QAbstractItemModel* model = controller->jobsOutlineView()->model();
    const auto row = [model](const QString& name) {
      const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                                 Qt::MatchStartsWith | Qt::MatchRecursive);
      return found.isEmpty() ? QModelIndex() : found.first();
    };
    QTRY_VERIFY2(row("Labels").isValid() && row("Simple").isValid(),
                 controller->dumpJobsOutline().c_str());
    QItemSelectionModel* selection = controller->jobsOutlineView()->selectionModel();
    for (const QString name : {"Labels", "Simple"})
      selection->select(row(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QAction* remapInk = controller->menuItem(mainwin::Action::kRemapInk);
    controller->validateItems();
    QVERIFY(remapInk->isEnabled());
    remapInk->trigger();
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
    QVERIFY(ckit::WindowRegistry::Find(Window::kClassName, 4001));
    QVERIFY(!ckit::WindowRegistry::Find(Window::kClassName, 4002));
    QVERIFY(ckit::WindowRegistry::Find(QVLAdjustSpotColorsController::kClassName, 4002));
    QVERIFY(!ckit::WindowRegistry::Find(QVLAdjustSpotColorsController::kClassName, 4001));
    ckit::WindowRegistry::CloseAll();
    controller.reset();
  }

  // Cancel and Apply (OK), clicked in a window opened from the main
  // window's Jobs menu: the Edit Spot Colors window of a job, the Adjust
  // Spot Colors window of a job with the simple ink interface. While the
  // window is open the job's row shows the lock its ink table took; once the
  // window is closed it shows the job unlocked, as the server holds it, and
  // so does its Job Info, open to edits, and a name typed there is saved.
  // Edit Spot Colors drew the row again before the ink table unlocked the
  // job, and it kept the lock (Job Info read-only) until the list was
  // rebuilt; Adjust Spot Colors drew it neither way, and its row showed no
  // lock while it was open.
  void closingShowsTheJobUnlockedInEveryWindow_data() {
    QTest::addColumn<QString>("job");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("apply");
    QTest::newRow("Edit Spot Colors, Cancel") << "Labels" << 4001 << false;
    QTest::newRow("Edit Spot Colors, Apply") << "Labels" << 4001 << true;
    QTest::newRow("Adjust Spot Colors, Cancel") << "Simple" << 4002 << false;
    QTest::newRow("Adjust Spot Colors, OK") << "Simple" << 4002 << true;
  }
  void closingShowsTheJobUnlockedInEveryWindow() {
    QFETCH(QString, job);
    QFETCH(int, number);
    QFETCH(bool, apply);
    const bool adjust = number == 4002;
    auto controller = std::make_unique<QoFlowWindowController>();
    controller->Window()->show();
    QAbstractItemModel* model = controller->jobsOutlineView()->model();
    QModelIndex found;
    QTRY_VERIFY2((found = FirstRowNamed(model, job)).isValid(),
                 controller->dumpJobsOutline().c_str());
    controller->jobsOutlineView()->selectionModel()->select(
        found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    controller->validateItems();
    controller->menuItem(mainwin::Action::kRemapInk)->trigger();
    QCOMPARE(Next("JOBCOMMAND"), std::to_string(number) + " 5");
    QWidget* window = ckit::WindowRegistry::Find(
        adjust ? QVLAdjustSpotColorsController::kClassName : Window::kClassName, number);
    QVERIFY(window);
    const Job& row = *JobsTree::JobOf(JobsTree::sharedJobsTree().jobNodeFromJobNumber(number));
    QTRY_VERIFY(row.jobLocked());
    QCOMPARE(row.jobIcon(), jobdisplay::kLockedJobImage);

    QVERIFY(QTest::qWaitForWindowExposed(window));
    QPushButton* close = nullptr;
    if (auto* remap = dynamic_cast<Window*>(window)) {
      if (apply) {
        QCheckBox* useProcess = nullptr;
        for (QCheckBox* box : remap->findChildren<QCheckBox*>("useProcessCheckbox"))
          if (!useProcess && box->isVisibleTo(remap)) useProcess = box;
        QVERIFY(useProcess);
        // The box has no label: a click at its middle would miss the box.
        QTest::keyClick(useProcess, Qt::Key_Space);
        QVERIFY(remap->undoAction()->isEnabled());
      }
      close = apply ? remap->applyButton() : remap->cancelButton();
    } else {
      auto* adjustWindow = dynamic_cast<QVLAdjustSpotColorsController*>(window);
      if (apply) {
        QVERIFY(adjustWindow->selectInk(0));
        adjustWindow->slider(0)->setValue(500);
      }
      close = apply ? adjustWindow->applyOKButton() : adjustWindow->cancelButton();
    }
    QTest::mouseClick(close, Qt::LeftButton);
    const std::string unlock = std::to_string(number) + " 6";
    if (apply) QVERIFY(Next("JOBREQUEST").starts_with("type 24 " + std::to_string(number) + " "));
    QCOMPARE(Next("JOBCOMMAND"), unlock);
    // Only Labels' inks name a step to run again at.
    if (apply && !adjust) QCOMPARE(Next("JOBCOMMAND"), std::to_string(number) + " 10");
    {
      CModelLock lock;
      QVERIFY(!api.impl()->jobs->FindJob(number)->IsLocked());
    }
    QVERIFY(!row.jobLocked());
    QVERIFY(row.jobIcon() != jobdisplay::kLockedJobImage);

    controller->validateItems();
    controller->menuItem(mainwin::Action::kJobInfo)->trigger();
    auto* info = dynamic_cast<QVLJobInfoController*>(
        ckit::WindowRegistry::Find(QVLJobInfoController::kClassName, number));
    QVERIFY(info);
    QVERIFY(!info->jobNameEdit()->isReadOnly());
    QVERIFY(info->jobPriorityButton()->isEnabled());
    info->jobNameEdit()->setFocus();
    info->jobNameEdit()->end(false);
    QTest::keyClicks(info->jobNameEdit(), " 2");
    info->close();
    QCOMPARE(Next("JOBCOMMAND"), std::to_string(number) + " 5");
    QVERIFY(Next("JOBREQUEST").starts_with("type 18"));
    QCOMPARE(Next("JOBCOMMAND"), unlock);
    ckit::WindowRegistry::CloseAll();
    controller.reset();
  }

  // The window is no dialog: Return presses Apply, its default button, with
  // the focus in an empty part of the outline as in an angle field, whose
  // text is taken first. Before, Apply was drawn as the default button and
  // Return sent nothing.
  void returnPressesApply_data() {
    QTest::addColumn<bool>("inField");
    QTest::newRow("in the outline") << false;
    QTest::newRow("in an angle field") << true;
  }
  void returnPressesApply() {
    QFETCH(bool, inField);
    QPointer<Window> window = Open(4001);
    QVERIFY(window);
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget* focus = window->inkTable()->viewport();
    if (inField) {
      window->performChooseAngle(kOrange, inkrules::kAngleCustomTag);
      auto* field =
          ckit::FindByTagAs<QLineEdit>(window->rowControls(kOrange), inkrules::kAngleFieldViewTag);
      QTRY_VERIFY(field->hasFocus());
      QTest::keyClicks(field, "15");
      focus = field;
    } else {
      window->performChooseAngle(kViolet, 5);
      QTest::mouseClick(focus, Qt::LeftButton, {}, QPoint(8, focus->height() - 4));
      QTRY_VERIFY(window->inkTable()->hasFocus());
    }
    QTest::keyClick(focus, Qt::Key_Return);
    QVERIFY(Next("JOBREQUEST").starts_with("type 24 4001 "));
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
    QTRY_VERIFY(!window || !window->isVisible());
    CModelLock lock;
    const CInkData& inks = api.impl()->jobs->FindJob(4001)->inkData;
    const int row = inField ? kOrange : kViolet;
    QCOMPARE(std::string(inks.GetEntry(row - 1)->inkAngle), std::string(inField ? "15" : "K"));
  }

  void opensLockedAndAppliesADropWithCarryAlong() {
    auto messages = std::make_unique<JobChanges>();
    Window* window = Open(4001);
    QVERIFY(messages->Posted(4001));
    QVERIFY(window);
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
    QCOMPARE(window->windowTitle(), QString("Edit Spot Colors - Job 4001"));
    QVERIFY(job_->remapInkWindow() != nullptr);
    // A second request shows the same window.
    QVERIFY(clientwin::OpenJobWindow(JobWindowKind::RemapInk, *job_, nullptr));
    QCOMPARE(ckit::WindowRegistry::FindAll(Window::kClassName).size(), size_t{1});

    // Gold onto Orange, then Orange onto Green carries Gold along.
    QVERIFY(!window->undoAction()->isEnabled());
    QCOMPARE(window->validateDrop(Drag(window, {kGold}).get(), kOrange, -1),
             inkrules::DropOperation::kGeneric);
    QVERIFY(window->acceptDrop(Drag(window, {kGold}).get(), kOrange));
    QVERIFY(window->undoAction()->isEnabled());
    QCOMPARE(window->validateDrop(Drag(window, {kGold}).get(), kOrange, -1),
             inkrules::DropOperation::kNone);  // already there
    QCOMPARE(window->validateDrop(Drag(window, {kCyan}).get(), kOrange, -1),
             inkrules::DropOperation::kNone);  // a process ink
    QVERIFY(window->acceptDrop(Drag(window, {kOrange}).get(), kGreen));
    const std::vector<inkrules::InkNode> expected = {
        {kCyan, {}}, {kBlack, {}}, {kGreen, {kOrange, kGold}}, {kViolet, {}}};
    QCOMPARE(window->outline().Nodes(), expected);
    QCOMPARE(window->inkTable()->topLevelItemCount(), 4);
    QCOMPARE(window->inkTable()->topLevelItem(2)->childCount(), 2);

    messages = std::make_unique<JobChanges>();
    window->applyButton()->click();
    QVERIFY(messages->Posted(4001));
    QCOMPARE(Next("JOBREQUEST"),
             std::string("type 24 4001 (C) Cyan (K) Black Orange>4 Green Violet Gold>4"));
    // Closing: the job-changed message, the unlock, and the job sent again
    // from the parent of the step its ink data names.
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 10"));
    QVERIFY(job_->remapInkWindow() == nullptr);
  }

  // A job whose lock is refused (another client holds it) or not answered
  // in time opens read only, saying so, with the inks this client knows
  // (Orange among them); nothing can be changed, and closing sends nothing.
  // Before, the window opened on an empty outline without a word, and Apply
  // sent nothing.
  void aJobThatCannotBeLockedOpensReadOnlyWithItsInks_data() { AddUnlockableJobRows(); }
  void aJobThatCannotBeLockedOpensReadOnlyWithItsInks() {
    QFETCH(QString, control);
    QFETCH(QString, why);
    const bool held = control.startsWith("hold");
    server_->Control(control.toStdString());
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
    if (!held) {
      QTRY_VERIFY([&] {
        CModelLock lock;
        return api.impl()->jobs->FindJob(4001)->IsLocked();
      }());
    }
    Window* window = nullptr;
    {
      const FastTicks fast(50);
      window = Open(4001);
    }
    FastTicks::Restore();
    QVERIFY(window);
    if (held) {
      // Asked, not answered, and given back.
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
    }
    QVERIFY(window->readOnly());
    QCOMPARE(window->windowTitle(), QString("Edit Spot Colors - Job 4001 (read only)"));
    QVERIFY(window->lockNote()->isVisibleTo(window));
    QCOMPARE(window->lockNote()->text(),
             "The job could not be locked " + why +
                 " Its inks are shown as this client knows them; nothing can be changed here.");
    const inkrules::InkObj* orange = window->inkObject(kOrange);
    QVERIFY(orange);
    QCOMPARE(orange->inkName, std::string("Orange"));
    QCOMPARE(window->inkTable()->topLevelItemCount(), int(window->outline().Nodes().size()));
    QVERIFY(window->inkTable()->topLevelItemCount() >= 5);
    QVERIFY(!window->applyButton()->isEnabled());
    QVERIFY(!window->adjustButton()->isEnabled());
    QVERIFY(!window->rowControls(kOrange)->isEnabled());
    QCOMPARE(window->validateDrop(Drag(window, {kGold}).get(), kOrange, -1),
             inkrules::DropOperation::kNone);
    window->performUseProcess(kOrange, true);
    QVERIFY(!window->undoAction()->isEnabled());
    window->cancelButton()->click();
    QVERIFY(server_->LineStartingWith("JOBCOMMAND", 500).empty());
    QVERIFY(server_->LineStartingWith("JOBREQUEST", 100).empty());
  }

  // Apply with the server gone: the changes were not sent, which is said,
  // and the window stays with them (before, it closed as if applied); the
  // job's ticket keeps the inks the server has.
  void changesNotSentStayToApplyAgain() {
    const auto greenUsesProcess = [&] {
      CModelLock lock;
      return api.impl()->jobs->FindJob(4001)->inkData.GetEntry(kGreen - 1)->useProcessColor;
    };
    const int32_t before = greenUsesProcess();
    Window* window = Open(4001);
    QVERIFY(window);
    window->show();
    window->performUseProcess(kGreen, !before);
    QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    std::vector<std::string> alerts;
    platform::SetAlertHandler([&](const platform::AlertText& a) { alerts.push_back(a.title); });
    window->applyButton()->click();
    platform::SetAlertHandler(nullptr);
    QCOMPARE(alerts.size(), size_t(1));
    QVERIFY2(alerts[0].ends_with(" The ink changes were not applied; Apply sends them again."),
             alerts[0].c_str());
    QVERIFY(window->isVisible());
    QVERIFY(job_->remapInkWindow() != nullptr);
    QCOMPARE(window->inkObject(kGreen)->useProcessColor, !before);
    QCOMPARE(greenUsesProcess(), before);
    window->close();
  }

  // A log-out or a quit closes the window as Cancel would: changes never
  // applied are said, ink by ink, an angle still being typed in its field
  // among them, and nothing is sent; a window without changes closes
  // unsaid.
  void aLogOutSaysTheInkChangesItDrops() {
    enum class Edit { kNone, kMenus, kTypedAngle };
    const struct {
      Edit edit;
      const char* said;  // null: nothing
    } cases[] = {
        {Edit::kNone, nullptr},
        {Edit::kMenus, "Job 4001's ink changes were not applied and are lost: Orange, Green."},
        {Edit::kTypedAngle, "Job 4001's ink changes were not applied and are lost: Orange."},
    };
    for (const auto& c : cases) {
      Window* window = Open(4001);
      QVERIFY(window);
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
      if (c.edit == Edit::kMenus) {
        window->performUseProcess(kGreen, !window->inkObject(kGreen)->useProcessColor);
        window->performChooseAngle(kOrange, 3);
      } else if (c.edit == Edit::kTypedAngle) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->performChooseAngle(kOrange, inkrules::kAngleCustomTag);
        auto* field = ckit::FindByTagAs<QLineEdit>(window->rowControls(kOrange),
                                                   inkrules::kAngleFieldViewTag);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QTest::keyClicks(field, "15");
      }
      std::vector<std::string> alerts;
      platform::SetAlertHandler([&](const platform::AlertText& a) { alerts.push_back(a.title); });
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      platform::SetAlertHandler(nullptr);
      QCOMPARE(alerts, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
      QVERIFY(server_->LineStartingWith("JOBREQUEST", 300).empty());
    }
  }

  void rootDropCancelAndAProcessInkRow() {
    Window* window = Open(4001);
    QVERIFY(window);
    QVERIFY(window->acceptDrop(Drag(window, {kGold}).get(), kOrange));
    QCOMPARE(window->validateDrop(Drag(window, {kOrange}).get(), 0, -1),
             inkrules::DropOperation::kNone);  // not remapped
    QCOMPARE(window->validateDrop(Drag(window, {kGold}).get(), kOrange, 0),
             inkrules::DropOperation::kNone);  // between rows
    QVERIFY(window->acceptDrop(Drag(window, {kGold}).get(), 0));
    QCOMPARE(window->outline().Nodes().back(), (inkrules::InkNode{kGold, {}}));
    const inkrules::InkObj* cyan = window->inkObject(kCyan);
    QVERIFY(cyan && cyan->showIcon && cyan->inkIcon == 2200);
    QWidget* cyanRow = window->rowControls(kCyan);
    QVERIFY(!ckit::FindByTag(cyanRow, inkrules::kAngleMenuViewTag)->isVisibleTo(window));

    // Cancel sends nothing and unlocks without running the job again.
    window->cancelButton()->click();
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
    QVERIFY(server_->LineStartingWith("JOBCOMMAND", 500).empty());
    QVERIFY(server_->LineStartingWith("JOBREQUEST", 100).empty());
  }

  void anglesAndUseProcess() {
    Window* window = Open(4001);
    QVERIFY(window);
    const inkrules::InkObj* violet = window->inkObject(kViolet);
    QCOMPARE(violet->inkAngleSelection, inkrules::kAngleCustomTag);
    QVERIFY(violet->customAngleSelected);
    auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(window->rowControls(kViolet),
                                                      inkrules::kAngleMenuViewTag);
    QCOMPARE(menu->SelectedTag(), inkrules::kAngleCustomTag);
    window->performChooseAngle(kViolet, 5);
    CInkRemapRow row;
    QCOMPARE(window->table()->GetInk(kViolet, row), 0);
    QCOMPARE(std::string(row.inkAngle), std::string("K"));
    QVERIFY(!window->inkObject(kViolet)->customAngleSelected);

    // The custom item shows the field; its text is stored as the angle.
    window->performChooseAngle(kOrange, inkrules::kAngleCustomTag);
    auto* field =
        ckit::FindByTagAs<QLineEdit>(window->rowControls(kOrange), inkrules::kAngleFieldViewTag);
    QVERIFY(field->isVisibleTo(window));
    field->setText("15");
    window->performEditAngle(kOrange, field->text());
    QVERIFY(!field->isVisibleTo(window));
    window->table()->GetInk(kOrange, row);
    QCOMPARE(std::string(row.inkAngle), std::string("15"));

    // An angle the client encoding cannot hold is refused in words, and one
    // longer than the row keeps in its bytes with a beep: neither is stored
    // (before, as UTF-8 bytes or cut inside a character) and the field stays
    // open with the typed text.
    const int clientIndex = GetClientEncodingIndex();
    const int serverIndex = GetServerEncodingIndex();
    const bool skipSevenBit = SkipsSevenBitTexts();
    const ClientTextEncoding encoding = api.clientEncoding();
    struct Case {
      ClientTextEncoding encoding;
      const char* text;
      size_t alerts;
    } const cases[] = {{ClientTextEncoding::kISOLatin1, "15\xE6\x97\xA5", 1},
                       {ClientTextEncoding::kUTF8, "\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", 0}};
    for (const Case& c : cases) {
      std::vector<std::string> alerts;
      platform::SetAlertHandler([&](const platform::AlertText& a) { alerts.push_back(a.title); });
      api.setServerTextEncoding(c.encoding);
      window->performChooseAngle(kOrange, inkrules::kAngleCustomTag);
      field->setText(QString::fromUtf8(c.text));
      window->performEditAngle(kOrange, field->text());
      api.setServerTextEncoding(encoding);
      platform::SetAlertHandler(nullptr);
      QCOMPARE(alerts.size(), c.alerts);
      if (c.alerts)
        QVERIFY2(alerts.back().find("encoding cannot hold") != std::string::npos,
                 alerts.back().c_str());
      QVERIFY(field->isVisibleTo(window));
      QCOMPARE(field->text(), QString::fromUtf8(c.text));
      window->table()->GetInk(kOrange, row);
      QCOMPARE(std::string(row.inkAngle), std::string("15"));
    }
    SetClientEncodingIndex(clientIndex, skipSevenBit);
    SetServerEncodingIndex(serverIndex);

    // Printing with process colours hides the angle menu of the row.
    window->performUseProcess(kGreen, true);
    QVERIFY(window->inkObject(kGreen)->useProcessColor);
    QVERIFY(!ckit::FindByTag(window->rowControls(kGreen), inkrules::kAngleMenuViewTag)
                 ->isVisibleTo(window));
  }

  void editsOneSecondApartUndoTogether() {
    platform::ManualTicks clock(60 * 1000);
    Window* window = Open(4001);
    QVERIFY(window);
    for (const uint64_t apart : {1u, 4u}) {
      clock.Advance(60 * 10);
      window->performUseProcess(kOrange, true);
      clock.Advance(60 * apart);
      window->performChooseAngle(kGreen, 2);
      window->undoAction()->trigger();
      CInkRemapRow orange;
      window->table()->GetInk(kOrange, orange);
      QCOMPARE(orange.useProcessColor, apart == 1 ? 0 : 1);
      while (window->undoAction()->isEnabled()) window->undoAction()->trigger();
    }
  }

  void layoutResizesWithNothingCutAndIconsOnButtons() {
    Window* window = Open(4001);
    QVERIFY(window);
    QVERIFY(window->acceptDrop(Drag(window, {kGold}).get(), kOrange));
    window->performUseProcess(kGreen, true);
    const auto nothingCut = [&] {
      for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->parentWidget() != window) continue;
        const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().contains(inWindow)) return false;
        if (child->width() < child->minimumSizeHint().width()) return false;
      }
      return true;
    };
    window->resize(window->minimumSizeHint());
    QVERIFY(nothingCut());
    const int narrow = window->inkTable()->width();
    window->resize(window->width() + 200, window->height() + 100);
    QVERIFY(nothingCut());
    QVERIFY(window->inkTable()->width() > narrow);
    for (QPushButton* button : window->findChildren<QPushButton*>())
      QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(button->text()));
    QVERIFY(!window->undoAction()->icon().isNull());
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      window->resize(640, 360);
      window->grab().save(
          QString("%1/remap-ink-x%2.png").arg(shots).arg(window->devicePixelRatio()));
    }
  }
};

CLIENT_QTEST_MAIN(RemapInkTest)
#include "RemapInkTest.moc"
