// Job submission against the stand-in server and its hot folders on a
// share: files dropped on a row of the workflow column land unchanged in
// that workflow's hot folder and become its jobs; a drop between two rows is
// refused; jobs dragged onto a workflow are restarted there (a move) or
// copied (Ctrl); the sheet stays up until the copy has completed; a write
// failing midway leaves nothing in the hot folder, ends the sheet with one
// report and drops the files still queued; New Job without a hot folder
// reports -25003, three chosen files go one after another; a file whose
// name the client encoding cannot hold is refused before anything is copied,
// by New Job or a drop, with the alert of such texts; a right click on
// the column selects its row first; a drop on the workflow view goes to the
// selected workflow and shows on its hot folder item. The progress sheet resizes with nothing
// cut.

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobCommands.h"
#include "Client/api/JobsTree.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/DragData.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/Timer.h"
#include "Client/windows/JobSubmission.h"
#include "Client/workflow/WorkflowViewController.h"
#include "platform/clock/Ticks.h"
#include "platform/files/FileIO.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/StandinProcess.h"

namespace fs = std::filesystem;

namespace {

struct NoSelection : JobSelection {
  std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {}; }
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Holds the copy's worker at one file operation until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false, open = false;
  void Arrive() {
    std::unique_lock lock(mutex);
    reached = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  bool Reached() {
    std::lock_guard lock(mutex);
    return reached;
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// Counts the times a widget is shown.
struct ShowCounter : QObject {
  ShowCounter(QWidget* widget, int& count) : count_(count) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++count_;
    return false;
  }
  int& count_;
};

}  // namespace

class JobSubmissionTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  QTemporaryDir work_;
  fs::path share_;
  std::unique_ptr<StandinProcess> server_;
  ckit::ScriptedPrompter prompter_;
  NoSelection selection_;
  std::unique_ptr<JobsTree> tree_;
  std::unique_ptr<JobCommands> commands_;
  std::unique_ptr<QWidget> window_;
  JobSubmission* submission_ = nullptr;
  WorkflowColumnTableView* column_ = nullptr;
  QStandardItemModel* workflows_ = nullptr;
  std::unique_ptr<platform::ManualTicks> clock_;

  std::string Source(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + name.size()) % 251);
    const fs::path path = fs::path(work_.path().toStdString()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // Every name in a hot folder, hidden ones too.
  std::vector<std::string> HotFolder(const std::string& workflow) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(share_ / "Hot" / workflow))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Half a second on the tick clock, the timers due, the posted statuses.
  void Tick() {
    clock_->Advance(30);
    ckit::RunDueTimers();
    QCoreApplication::processEvents();
  }
  bool Idle() const {
    return !submission_->newJobSubmitter() && submission_->filesToSubmit().empty() &&
           prompter_.OpenSheets().empty();
  }
  bool TickUntilIdle() {
    for (int i = 0; i < 2000 && !Idle(); ++i) {
      Tick();
      QTest::qWait(2);
    }
    return Idle();
  }
  // A drag entering `target` at `pos`, then moving there, as the drag
  // manager delivers them; answers whether the move was accepted.
  static bool DragOver(QWidget* target, QMimeData* data, QPoint pos, Qt::DropActions actions,
                       Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &move);
    return move.isAccepted();
  }
  // The same, then the drop there; answers whether the drop was accepted.
  static bool DropOn(QWidget* target, QMimeData* data, QPoint pos, Qt::DropActions actions,
                     Qt::KeyboardModifiers keys = Qt::NoModifier) {
    DragOver(target, data, pos, actions, keys);
    QDropEvent drop(pos, actions, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  bool DropOnColumn(QMimeData* data, QPoint pos, Qt::DropActions actions,
                    Qt::KeyboardModifiers keys = Qt::NoModifier) {
    return DropOn(column_->viewport(), data, pos, actions, keys);
  }
  bool DragOverColumn(QMimeData* data, QPoint pos, Qt::DropActions actions) {
    return DragOver(column_->viewport(), data, pos, actions);
  }
  // The next hot folder line without its job number.
  std::string NextHotFolderJob() {
    const std::string line = server_->LineStartingWith("HOTFOLDER", 10000);
    return line.substr(0, line.find_last_of(' '));
  }
  QPoint RowCentre(int row) const {
    return column_->visualRect(workflows_->index(row, 0)).center();
  }
  static std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    return data;
  }
  static std::unique_ptr<QMimeData> Jobs(int32_t job) {
    return ckit::MakeDragData(
        ckit::kJobDataType,
        "[{\"jobid\": " + std::to_string(job) + ", \"jobtype\": 1, \"jobstepid\": 0}]", "job");
  }

 private Q_SLOTS:
  void initTestCase() {
    prompter_.Install();
    share_ = fs::path(work_.path().toStdString()) / "share";
    fs::create_directories(share_);
    qputenv("CLIENT_SHARES", QByteArray("\\\\demo\\out=") + QByteArray(share_.c_str()));
    platform::ResetMainQueue();
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QVLPreferenceController::RegisterLoginDefaults();
    api.Restart();
    server_ = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", PREPRESS_SOURCE_DIR "/tools/everore-standin/demo.json", "--port", "0",
        "--timeout", "90", "--share", "out=" + share_.string()});
    QVERIFY(server_->Started());
    api.setServerPort(server_->Port());
    api.createSyncThread(std::chrono::milliseconds(5));
    int32_t jobCount = 0;
    QCOMPARE(api.loginUser("operator", "secret", "127.0.0.1", jobCount), 0);
    // The stand-in makes the hot folders at its first scan.
    QTRY_VERIFY_WITH_TIMEOUT(fs::is_directory(share_ / "Hot" / "Proof"), 10000);

    tree_ = std::make_unique<JobsTree>(api);
    commands_ = std::make_unique<JobCommands>(api, *tree_, selection_);
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    column_ = new WorkflowColumnTableView(window_.get());
    workflows_ = new QStandardItemModel(0, 1, column_);
    for (const char* name : {"Plates", "Proof"}) workflows_->appendRow(new QStandardItem(name));
    column_->setModel(workflows_);
    layout->addWidget(column_);
    submission_ = new JobSubmission(api, *commands_, window_.get());
    // Rows in the order above: Plates is workflow 1, Proof 2.
    column_->setDropTarget(submission_, [](int row) { return row + 1; });
    window_->resize(320, 240);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void init() {
    clock_ = std::make_unique<platform::ManualTicks>();
    prompter_.ClearRecords();
  }
  void cleanup() {
    platform::SetFileHook({});
    clock_.reset();
  }

  void cleanupTestCase() {
    window_.reset();
    EndStandinSession(api, server_);
  }

  void twoFilesDroppedOnARowBecomeJobsOfItsWorkflow() {
    const std::string a = Source("a.pdf", 3000);
    const std::string b = Source("b page.pdf", 700000);
    auto data = Files({a, b});
    QVERIFY(DragOverColumn(data.get(), RowCentre(1), Qt::CopyAction));
    QCOMPARE(column_->dropRow(), 1);
    QVERIFY(DropOnColumn(data.get(), RowCentre(1), Qt::CopyAction));
    QCOMPARE(column_->dropRow(), -1);
    // The first file starts half a second after the drop; the second waits.
    QCOMPARE(submission_->filesToSubmit().size(), size_t(1));
    QVERIFY(prompter_.OpenSheets().empty());
    Tick();
    QCOMPARE(prompter_.OpenSheets(), std::vector<QDialog*>{submission_->progressPanel()});
    QVERIFY(TickUntilIdle());

    QCOMPARE(server_->LineStartingWith("HOTFOLDER", 10000), std::string("HOTFOLDER 2 a.pdf 1006"));
    QCOMPARE(server_->LineStartingWith("HOTFOLDER", 10000),
             std::string("HOTFOLDER 2 b page.pdf 1007"));
    QVERIFY(Read(share_ / "Jobs" / "J1006" / "a.pdf") == Read(a));
    QVERIFY(Read(share_ / "Jobs" / "J1007" / "b page.pdf") == Read(b));
    QVERIFY(HotFolder("Proof").empty());
    QVERIFY(prompter_.Records().empty());
    // Both are jobs of Proof in the outline's tree, their file in the root step.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          tree_->rebuild();
          return tree_->jobNodeFromJobNumber(1006) && tree_->jobNodeFromJobNumber(1007);
        }(),
        10000);
    QCOMPARE(JobsTree::JobOf(tree_->jobNodeFromJobNumber(1007))->jobWorkflowName(),
             std::string("Proof"));
  }

  void aDropBetweenRowsOrOfNothingUsableIsRefused() {
    const std::string a = Source("between.pdf", 100);
    auto data = Files({a});
    const QRect first = column_->visualRect(workflows_->index(0, 0));
    const QPoint between(first.center().x(), first.bottom());
    QVERIFY(!DragOverColumn(data.get(), between, Qt::CopyAction));
    QCOMPARE(column_->dropRow(), -1);
    QVERIFY(!DropOnColumn(data.get(), between, Qt::CopyAction));
    // Below the last row.
    QVERIFY(
        !DropOnColumn(data.get(), QPoint(5, column_->viewport()->height() - 2), Qt::CopyAction));
    QMimeData text;
    text.setText("not a file");
    QVERIFY(!DropOnColumn(&text, RowCentre(0), Qt::CopyAction));
    QVERIFY(Idle());
    QVERIFY(!submission_->newJobSubmitter());
  }

  void aRightClickSelectsTheRowUnderThePointerFirst() {
    QMenu menu;
    menu.addAction("Edit");
    column_->setContextMenu(&menu);
    column_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column_->selectRow(0);
    QContextMenuEvent onOther(QContextMenuEvent::Mouse, RowCentre(1),
                              column_->viewport()->mapToGlobal(RowCentre(1)));
    QCoreApplication::sendEvent(column_->viewport(), &onOther);
    QTRY_VERIFY(menu.isVisible());
    menu.close();
    QCOMPARE(column_->selectionModel()->selectedRows().size(), qsizetype(1));
    QVERIFY(column_->selectionModel()->isRowSelected(1, QModelIndex()));
    // A row already among the selected ones leaves the selection alone.
    column_->selectAll();
    QContextMenuEvent onSelected(QContextMenuEvent::Mouse, RowCentre(0),
                                 column_->viewport()->mapToGlobal(RowCentre(0)));
    QCoreApplication::sendEvent(column_->viewport(), &onSelected);
    QTRY_VERIFY(menu.isVisible());
    menu.close();
    QCOMPARE(column_->selectionModel()->selectedRows().size(), qsizetype(2));
    column_->setContextMenu(nullptr);
    column_->clearSelection();
  }

  void draggedJobsAreRestartedOrCopiedIntoTheWorkflow() {
    // Complete job 1005: Ctrl copies it, a move restarts it.
    auto data = Jobs(1005);
    QVERIFY(DropOnColumn(data.get(), RowCentre(0), Qt::MoveAction | Qt::CopyAction,
                         Qt::ControlModifier));
    QCOMPARE(server_->LineStartingWith("JOBCOMMAND", 10000), std::string("JOBCOMMAND 1 1005 9"));
    QVERIFY(DropOnColumn(data.get(), RowCentre(0), Qt::MoveAction | Qt::CopyAction));
    QCOMPARE(server_->LineStartingWith("BATCH", 10000), std::string("BATCH 1 2 1 1005"));
    // A source that only moves, with Ctrl held: nothing is offered.
    QVERIFY(!DropOnColumn(data.get(), RowCentre(0), Qt::MoveAction, Qt::ControlModifier));
    QVERIFY(!submission_->newJobSubmitter());
  }

  void theSheetStaysUpUntilTheCopyHasCompleted() {
    const std::string source = Source("whole.pdf", 10000);
    Gate gate;
    // The worker waits before the finished copy takes its own name.
    platform::SetFileHook([&](const platform::FileEvent& e) {
      if (e.op == platform::FileOp::Rename) gate.Arrive();
      return 0;
    });
    auto data = Files({source});
    QVERIFY(DropOnColumn(data.get(), RowCentre(0), Qt::CopyAction));
    Tick();
    QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 10000);
    for (int i = 0; i < 5; ++i) Tick();
    // Every byte is written and counted, and still the copy is not done.
    QCOMPARE(submission_->newJobSubmitter()->status().bytesCompleted, int64_t(10000));
    QVERIFY(!submission_->newJobSubmitter()->isJobSubmitted());
    QCOMPARE(prompter_.OpenSheets().size(), size_t(1));
    QCOMPARE(submission_->progressIndicator()->value(),
             submission_->progressIndicator()->maximum());
    gate.Open();
    QVERIFY(TickUntilIdle());
    QCOMPARE(NextHotFolderJob(), std::string("HOTFOLDER 1 whole.pdf"));
  }

  void aWriteFailingMidwayLeavesNothingAndIsReportedOnce() {
    const std::string big = Source("broken.pdf", 700000);
    const std::string next = Source("queued.pdf", 100);
    platform::SetFileHook([](const platform::FileEvent& e) {
      return e.op == platform::FileOp::Write && e.offset > 0 ? ENOSPC : 0;
    });
    auto data = Files({big, next});
    QVERIFY(DropOnColumn(data.get(), RowCentre(1), Qt::CopyAction));
    QVERIFY(TickUntilIdle());
    for (int i = 0; i < 5; ++i) Tick();
    QVERIFY(HotFolder("Proof").empty());
    QCOMPARE(prompter_.Records().size(), size_t(1));
    QCOMPARE(prompter_.Records().front().kind, ckit::ScriptedPrompter::Record::Kind::kAlertSheet);
    QVERIFY(prompter_.Records().front().title.find("broken.pdf") != std::string::npos);
    QVERIFY(submission_->filesToSubmit().empty());
    // Nothing reached the server: the next job line is the next test's.
    platform::SetFileHook({});
  }

  void newJobChoosesFilesOrReportsAMissingHotFolder() {
    // Workflow 77 does not exist.
    submission_->fileNewJob(77);
    QCOMPARE(prompter_.Records().size(), size_t(1));
    QCOMPARE(prompter_.Records().back().message, std::string("-25003"));
    prompter_.ClearRecords();
    // Three chosen files go to the hot folder one after another, the sheet
    // closing and opening again between them.
    const std::vector<std::string> chosen = {
        Source("chosen 1.pdf", 5000), Source("chosen 2.pdf", 300000), Source("chosen 3.pdf", 1)};
    prompter_.QueueChoice(chosen);
    int sheetsShown = 0;
    ShowCounter counter(submission_->progressPanel(), sheetsShown);
    submission_->fileNewJob(1);
    QCOMPARE(prompter_.Records().front().kind, ckit::ScriptedPrompter::Record::Kind::kChooser);
    QCOMPARE(prompter_.Records().front().title, std::string("Select a File to Submit"));
    QCOMPARE(submission_->filesToSubmit().size(), size_t(2));
    QVERIFY(TickUntilIdle());
    QCOMPARE(sheetsShown, 3);
    for (int i = 1; i <= 3; ++i)
      QCOMPARE(NextHotFolderJob(), "HOTFOLDER 1 chosen " + std::to_string(i) + ".pdf");
    // Cancelled: nothing happens.
    prompter_.QueueChoice({});
    submission_->fileNewJob(1);
    QVERIFY(!submission_->newJobSubmitter());
  }

  void aNameTheClientEncodingCannotHoldIsRefusedBeforeAnyCopy() {
    // The dash has no form in ISO Latin 1; the accented letters have.
    const std::string unsendable = Source("Caf\u00e9 menu \u2014 \u00e9t\u00e9.ps", 2000);
    const std::string fits = Source("Caf\u00e9 menu \u00e9t\u00e9.ps", 2000);
    const std::string other = Source("other.ps", 2000);
    using Kind = ckit::ScriptedPrompter::Record::Kind;
    const auto alerts = [&] {
      std::vector<ckit::ScriptedPrompter::Record> shown;
      for (const auto& record : prompter_.Records())
        if (record.kind != Kind::kChooser) shown.push_back(record);
      return shown;
    };
    const auto refusedAlone = [&] {
      QCOMPARE(alerts().size(), size_t(1));
      QCOMPARE(alerts().front().message, std::string("-25006"));
      QVERIFY(alerts().front().title.find("menu \u2014 \u00e9t\u00e9.ps") != std::string::npos);
      for (int i = 0; i < 5; ++i) Tick();
      QVERIFY(Idle());
      QVERIFY(HotFolder("Plates").empty());
      prompter_.ClearRecords();
    };
    // New Job: the choice is refused whole, the file that fits included.
    prompter_.QueueChoice({fits, unsendable});
    submission_->fileNewJob(1);
    refusedAlone();
    // A drop is refused, and said once it has ended.
    auto data = Files({other, unsendable});
    QVERIFY(!DropOnColumn(data.get(), RowCentre(0), Qt::CopyAction));
    QVERIFY(alerts().empty());
    Tick();
    refusedAlone();
    // Without the dash the name becomes a job's.
    prompter_.QueueChoice({fits});
    submission_->fileNewJob(1);
    QVERIFY(TickUntilIdle());
    QCOMPARE(NextHotFolderJob(), std::string("HOTFOLDER 1 Caf\u00e9 menu \u00e9t\u00e9.ps"));
    QVERIFY(alerts().empty());
  }

  void aDropOnTheWorkflowViewGoesToTheSelectedWorkflow() {
    WorkflowViewController view;
    int32_t selected = -1;
    submission_->attachToWorkflowView(view, [&] { return selected; });
    view.refreshWithWorkflowID(2);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget* items = view.findChild<QWidget*>("workflowCollectionView");
    QVERIFY(items);
    const std::string source = Source("on view.pdf", 2000);
    auto data = Files({source});
    // Over the last item; shown on the hot folder item.
    const QPoint far(items->width() - 5, 40);
    QVERIFY(!DragOver(items, data.get(), far, Qt::CopyAction));  // no workflow selected
    QVERIFY(!DropOn(items, data.get(), far, Qt::CopyAction));
    selected = 2;
    QVERIFY(DragOver(items, data.get(), far, Qt::CopyAction));
    QCOMPARE(view.dropTargetIndex(), workflow::IndexOfStepWithID(view.workflowSteps(), 0u));
    QVERIFY(DropOn(items, data.get(), far, Qt::CopyAction));
    QCOMPARE(view.dropTargetIndex(), -1);
    QVERIFY(TickUntilIdle());
    QCOMPARE(NextHotFolderJob(), std::string("HOTFOLDER 2 on view.pdf"));
  }

  void theProgressSheetResizesWithNothingCut() {
    const std::string source = Source("a rather long file name for the sheet.pdf", 10000);
    Gate gate;
    platform::SetFileHook([&](const platform::FileEvent& e) {
      if (e.op == platform::FileOp::Rename) gate.Arrive();
      return 0;
    });
    auto data = Files({source});
    QVERIFY(DropOnColumn(data.get(), RowCentre(0), Qt::CopyAction));
    Tick();
    QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 10000);
    Tick();
    QDialog* sheet = submission_->progressPanel();
    QVERIFY(sheet->isVisible());
    auto nothingCut = [&] {
      for (QWidget* child : sheet->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(sheet)) continue;
        const QRect inSheet(child->mapTo(sheet, QPoint(0, 0)), child->size());
        if (!sheet->rect().contains(inSheet)) return false;
        if (child->width() < child->minimumSizeHint().width()) return false;
      }
      return true;
    };
    sheet->resize(sheet->minimumSizeHint());
    QVERIFY(nothingCut());
    const int narrow = submission_->progressIndicator()->width();
    sheet->resize(sheet->width() + 200, sheet->height() + 40);
    QVERIFY(nothingCut());
    QVERIFY(submission_->progressIndicator()->width() > narrow);
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      sheet->resize(sheet->sizeHint());
      sheet->grab().save(
          QString("%1/job-submission-x%2.png").arg(shots).arg(sheet->devicePixelRatio()));
    }
    gate.Open();
    QVERIFY(TickUntilIdle());
    QCOMPARE(NextHotFolderJob(),
             std::string("HOTFOLDER 1 a rather long file name for the sheet.pdf"));
  }
};

CLIENT_QTEST_MAIN(JobSubmissionTest)
#include "JobSubmissionTest.moc"
