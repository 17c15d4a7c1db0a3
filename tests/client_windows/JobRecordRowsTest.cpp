// A job record and the files that follow it, handled as the program handles
// the server's pushes (the handlers file each message into the jobs
// database and the main window patches its outline): the record replaces
// the job's workflow copy with steps that hold no files, and each step's
// files come in a message of their own. The rows those files list again are
// neither removed nor inserted; a row goes or comes only where a file did,
// and a step the record's files leave empty (or its workflow no longer
// holds) goes once the messages at hand are handled. Afterwards the outline
// is the one a rebuild gives, and the views were told of every change.

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobsTree.h"
#include "Client/api/PreferenceController.h"
#include "Client/windows/JobsOutline.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/QoFlowWindow.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/ModelDump.h"
#include "tests/support/ModelMirror.h"
#include "tools/everore-standin/JobCodec.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"

namespace {

// A job of three steps: RIP with three pages, Proof with two, Output with
// one plate.
standin::Job MakeJob(int32_t number, const std::string& name) {
  standin::Job job;
  job.number = number;
  job.name = name;
  job.state = 6;
  job.workflow = standin::Workflow::WithRoot(1, "Plates");
  const char* steps[] = {"RIP", "Proof", "Output"};
  for (uint32_t s = 1; s <= 3; ++s)
    job.workflow.steps.push_back({.name = steps[s - 1], .handle = s, .type = 20});
  job.workflow.nextHandle = 4;
  for (uint32_t page = 1; page <= 3; ++page)
    job.files.push_back({.step = 1, .name = "page" + std::to_string(page) + ".pgb", .page = page});
  job.files.push_back({.step = 2, .name = "proof1.pgb", .page = 1});
  job.files.push_back({.step = 2, .name = "proof2.pgb", .page = 2});
  job.files.push_back({.step = 3, .name = "plate_C.tif", .type = 4, .colour = 1});
  return job;
}

std::vector<standin::JobFile> StepFiles(const standin::Job& job, uint32_t step) {
  std::vector<standin::JobFile> files;
  for (const standin::JobFile& file : job.files)
    if (file.step == step) files.push_back(file);
  return files;
}

standin::JobFile& FileNamed(standin::Job& job, const std::string& name) {
  return *std::find_if(job.files.begin(), job.files.end(),
                       [&](const standin::JobFile& file) { return file.name == name; });
}

}  // namespace

class JobRecordRowsTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<QoFlowWindowController> window_;
  std::unique_ptr<ModelMirror> mirror_;
  std::unique_ptr<QAbstractItemModelTester> modelTester_;
  std::unique_ptr<QAbstractItemModelTester> proxyTester_;
  int inserted_ = 0;
  int removed_ = 0;
  int changedFileRows_ = 0;

  ckit::TreeModel& Model() { return window_->jobsOutline().model(); }
  // Each step row of the job with its file rows in the tree's own order
  // ("RIP: page1.pgb page3.pgb"), the steps by name.
  static QStringList RowOrder(int32_t job) {
    QStringList steps;
    const ckit::ObjectNode* jobNode = JobsTree::sharedJobsTree().jobNodeFromJobNumber(job);
    for (size_t s = 0; jobNode && s < jobNode->ChildCount(); ++s) {
      const ckit::ObjectNode* step = jobNode->Child(s);
      QString line = QString::fromStdString(JobsTree::JobOf(step)->jobName()) + ":";
      for (size_t f = 0; f < step->ChildCount(); ++f)
        line += " " + QString::fromStdString(JobsTree::JobOf(step->Child(f))->jobName());
      steps << line;
    }
    steps.sort();
    return steps;
  }

  void Push(const std::vector<uint8_t>& message) {
    api.impl()->handlers.Handle(message[8] | message[9] << 8, message.data(), message.size());
  }
  // The job's record, then the files of each step that holds any, as the
  // server sends them after a change of the job.
  void PushRecordAndFiles(const standin::Job& job, const std::vector<uint32_t>& steps) {
    Push(standin::JobRecordMessage(35, job));
    for (uint32_t step : steps) {
      const std::vector<standin::JobFile> files = StepFiles(job, step);
      if (!files.empty()) Push(standin::StepFilesMessage(job.number, files));
    }
  }

 private Q_SLOTS:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QVLPreferenceController::RegisterLoginDefaults();
    api.Restart();
    for (const standin::Job& job : {MakeJob(3001, "Brochure"), MakeJob(3002, "Leaflet")}) {
      Push(standin::JobRecordMessage(34, job));
      for (uint32_t step = 1; step <= 3; ++step)
        Push(standin::StepFilesMessage(job.number, StepFiles(job, step)));
    }
    window_ = std::make_unique<QoFlowWindowController>();
    window_->Window()->show();
    QApplication::processEvents();
    mirror_ = std::make_unique<ModelMirror>(Model());
    modelTester_ = std::make_unique<QAbstractItemModelTester>(
        &Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxyTester_ = std::make_unique<QAbstractItemModelTester>(
        window_->jobsOutlineView()->model(),
        QAbstractItemModelTester::FailureReportingMode::QtTest);
    connect(&Model(), &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { inserted_ += last - first + 1; });
    connect(&Model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { removed_ += last - first + 1; });
    connect(&Model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
              // The sort proxy's own notes of a row to move name the sort role.
              if (roles.isEmpty() && from.parent().parent().isValid())
                changedFileRows_ += to.row() - from.row() + 1;
            });
  }
  void cleanupTestCase() {
    proxyTester_.reset();
    modelTester_.reset();
    mirror_.reset();
    window_->Window()->close();
    window_.reset();
    api.CleanUp();
  }

  void recordsAndTheirFilesChangeOnlyTheRowsThatChanged() {
    standin::Job job = MakeJob(3001, "Brochure");
    struct Case {
      const char* what;
      std::function<void()> change;  // of `job`, before its record is pushed
      std::vector<uint32_t> steps;   // whose files follow the record
      int inserted, removed;
      int stepRows;             // below the job, once the messages are handled
      int changedFileRows = 0;  // redrawn
    };
    const Case cases[] = {
        {"nothing changed", [] {}, {1, 2, 3}, 0, 0, 3},
        {"renamed, files unchanged",
         [&] { job.name = "Brochure, second print"; },
         {1, 2, 3},
         0,
         0,
         3},
        {"a page added to the proof",
         [&] { job.files.push_back({.step = 2, .name = "proof3.pgb", .page = 3}); },
         {1, 2, 3},
         1,
         0,
         3},
        {"a page ripped under a new name",
         [&] {
           std::erase_if(job.files, [](const auto& f) { return f.name == "page2.pgb"; });
           job.files.push_back({.step = 1, .name = "page2-again.pgb", .page = 2});
         },
         {1, 2, 3},
         1,
         1,
         3},
        // The proof's files do not follow: the proof row goes with its three
        // pages, once the messages at hand are handled.
        {"the proof emptied",
         [&] { std::erase_if(job.files, [](const auto& f) { return f.step == 2; }); },
         {1, 3},
         0,
         1,
         2},
        {"the proof ripped again",
         [&] { job.files.push_back({.step = 2, .name = "proof1.pgb", .page = 1}); },
         {1, 2, 3},
         2,
         0,
         3},
        // Files sent again under the same names but changed: their rows
        // show the change, and only theirs.
        {"a page output", [&] { FileNamed(job, "page1.pgb").flags = 2; }, {1, 2, 3}, 0, 0, 3, 1},
        {"a page's size known",
         [&] {
           standin::JobFile& page = FileNamed(job, "page3.pgb");
           page.resolution = 2400;
           page.width = 19843;
           page.height = 28063;
         },
         {1, 2, 3},
         0,
         0,
         3,
         1},
        // A workflow without the output step: its row goes although no
        // message names it.
        {"the output step taken out of the workflow",
         [&] {
           std::erase_if(job.workflow.steps, [](const auto& s) { return s.handle == 3; });
           std::erase_if(job.files, [](const auto& f) { return f.step == 3; });
         },
         {1, 2},
         0,
         1,
         2},
    };
    for (const Case& c : cases) {
      c.change();
      inserted_ = removed_ = changedFileRows_ = 0;
      PushRecordAndFiles(job, c.steps);
      // The steps left empty go once the main thread is free.
      JobsTree& tree = JobsTree::sharedJobsTree();
      QTRY_VERIFY_WITH_TIMEOUT(tree.jobNodeFromJobNumber(3001) &&
                                   int(tree.jobNodeFromJobNumber(3001)->ChildCount()) == c.stepRows,
                               5000);
      QTest::qWait(20);
      QVERIFY2(
          inserted_ == c.inserted && removed_ == c.removed && changedFileRows_ == c.changedFileRows,
          qPrintable(QString("%1: %2 rows inserted, %3 removed, %4 file rows redrawn")
                         .arg(c.what)
                         .arg(inserted_)
                         .arg(removed_)
                         .arg(changedFileRows_)));
      QVERIFY2(mirror_->Faults().isEmpty(), qPrintable(mirror_->Faults().join("; ")));
      QVERIFY2(mirror_->Compare().isEmpty(), qPrintable(mirror_->Compare()));
      const std::string patched = DumpModel(Model());
      const QStringList patchedOrder = RowOrder(3001);
      window_->resyncJobsTable();
      QCOMPARE(QString::fromStdString(DumpModel(Model())), QString::fromStdString(patched));
      // The rows stay in the order of their step's files, as a rebuild
      // makes them (a file is filed by its key, not always at the end).
      QCOMPARE(patchedOrder, RowOrder(3001));
      QVERIFY(mirror_->Faults().isEmpty());
      if (QTest::currentTestFailed()) return;
    }
  }
};

CLIENT_QTEST_MAIN(JobRecordRowsTest)
#include "JobRecordRowsTest.moc"
