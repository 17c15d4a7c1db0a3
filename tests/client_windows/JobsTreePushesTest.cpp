// The main window's jobs outline through any order of the server's pushes:
// a log-in to a server whose step lists a file twice, restarts that rip the
// same page names again beside the old ones, a job record with its steps'
// files, log-out and log-in, status filters and search texts. The outline's
// model is checked at every signal (Qt's model tester, and a copy of what
// the views were told), and after the pushes it equals a tree built afresh
// from the same database.

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobsTree.h"
#include "Client/kit/Prompter.h"
#include "Client/windows/JobsOutline.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/QoFlowWindow.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/ModelDump.h"
#include "tests/support/ModelMirror.h"
#include "tests/support/StandinProcess.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"

namespace {

// "Brochure" lists its first page twice in its RIP step, as a server that
// re-ripped it beside the old pages does; "Leaflet" and "Poster" stand by.
constexpr const char* kFixture = R"({
  "server": {"name": "Pushes server"},
  "users": [{"name": "operator", "password": "secret", "rights": 63}],
  "workflows": [
    {"id": 1, "name": "Plates",
     "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20, "instance": 1, "kind": 3,
                "input": 1, "output": 2},
               {"name": "Output", "handle": 2, "depth": 2, "type": 21, "instance": 1, "kind": 2,
                "input": 2, "output": 0}]},
    {"id": 2, "name": "Proof",
     "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20, "instance": 1, "kind": 3,
                "input": 1, "output": 2}]}
  ],
  "jobs": [
    {"number": 3001, "name": "Brochure", "state": 6, "progress": 100, "step": 2,
     "workflow": "Plates",
     "files": [{"step": 1, "name": "page1.pgb", "type": 16, "page": 1},
               {"step": 1, "name": "page2.pgb", "type": 16, "page": 2},
               {"step": 1, "name": "page1.pgb", "type": 16, "page": 1, "flags": 2},
               {"step": 2, "name": "Brochure_C.tif", "type": 4, "colour": 1}]},
    {"number": 3002, "name": "Leaflet", "state": 6, "step": 1, "workflow": "Plates",
     "files": [{"step": 1, "name": "Leaflet.pgb", "type": 16, "page": 1, "flags": 2}]},
    {"number": 3003, "name": "Poster", "state": 7, "workflow": "Proof"}
  ]
})";

}  // namespace

class JobsTreePushesTest : public QObject, StandinFixture {
  Q_OBJECT

  std::string fixturePath_;
  std::string port_;
  std::unique_ptr<QoFlowWindowController> controller_;
  std::unique_ptr<ModelMirror> mirror_;
  std::unique_ptr<QAbstractItemModelTester> modelTester_;
  std::unique_ptr<QAbstractItemModelTester> proxyTester_;

  ckit::TreeModel& Model() { return controller_->jobsOutline().model(); }

  // Logs in to the running server (the server started when there is none)
  // and opens the main window, whose models are watched from its first
  // rebuild on.
  bool LogIn(size_t jobs = 3) {
    platform::ResetMainQueue();
    api.Restart();
    if (!server) {
      server = std::make_unique<StandinProcess>(std::vector<std::string>{
          "--fixture", fixturePath_, "--port", "0", "--timeout", "120", "--simulate", "30"});
      if (!server->Started()) return false;
      port_ = server->Port();
    }
    api.setServerPort(port_);
    api.createSyncThread(std::chrono::milliseconds(5));
    int32_t jobCount = 0;
    if (api.loginUser("operator", "secret", "127.0.0.1", jobCount) != 0) return false;
    if (server->LineStartingWith("LOGIN").empty()) return false;
    if (!QTest::qWaitFor([this, jobs] { return JobCount() == jobs; }, 8000)) return false;
    // The outline is watched before the window's first rebuild: the jobs
    // already in the tree (from the previous session) are what the views
    // start with.
    controller_ = std::make_unique<QoFlowWindowController>();
    Watch();
    controller_->resyncJobsTable();
    controller_->Window()->show();
    return true;
  }
  void Watch() {
    mirror_ = std::make_unique<ModelMirror>(Model());
    modelTester_ = std::make_unique<QAbstractItemModelTester>(
        &Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxyTester_ = std::make_unique<QAbstractItemModelTester>(
        controller_->jobsOutlineView()->model(),
        QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
  void LogOut() {
    proxyTester_.reset();
    modelTester_.reset();
    mirror_.reset();
    controller_->Window()->close();
    controller_.reset();
    api.logout();
    platform::BeginShutdown();
    api.CleanUp();
  }
  size_t JobCount() {
    CModelLock lock;
    return api.impl() && api.impl()->jobs ? api.impl()->jobs->GetCount() : 0;
  }
  int32_t JobState(int32_t number) {
    CModelLock lock;
    const CJobTicket* ticket = api.impl()->jobs->FindJob(number);
    return ticket ? ticket->GetState() : -1;
  }
  size_t LogLines(int32_t number) {
    CModelLock lock;
    const CJobTicket* ticket = api.impl()->jobs->FindJob(number);
    return ticket ? ticket->log.Entries().size() : 0;
  }
  // The rows of the step below "Brochure" named `step`.
  QStringList StepFiles(const QString& step) {
    ckit::TreeModel& model = Model();
    for (int row = 0; row < model.rowCount(); ++row) {
      const QModelIndex job = model.index(row, 0);
      if (!job.data().toString().startsWith("Brochure")) continue;
      for (int s = 0; s < model.rowCount(job); ++s) {
        const QModelIndex stepIndex = model.index(s, 0, job);
        if (stepIndex.data().toString() != step) continue;
        QStringList names;
        for (int f = 0; f < model.rowCount(stepIndex); ++f)
          names << model.index(f, 0, stepIndex).data().toString();
        names.sort();
        return names;
      }
    }
    return {};
  }
  void SelectBrochure() { SelectJobs({"Brochure"}); }
  // Selects the top-level rows whose names start with the given texts.
  void SelectJobs(const QStringList& names) {
    QAbstractItemModel* model = controller_->jobsOutlineView()->model();
    QItemSelectionModel* selection = controller_->jobsOutlineView()->selectionModel();
    selection->clearSelection();
    for (const QString& name : names) {
      const QModelIndexList found =
          model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchStartsWith);
      QVERIFY2(!found.isEmpty(), qPrintable(name));
      selection->select(found.first(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  QStringList JobNames() {
    QAbstractItemModel* shown = controller_->jobsOutlineView()->model();
    QStringList out;
    for (int row = 0; row < shown->rowCount(); ++row)
      out << shown->index(row, 0).data().toString().remove(QRegularExpression(" \\(\\d+\\)$"));
    return out;
  }
  // The views were told of every change, and the tree is the one a rebuild
  // from the same database gives.
  void ExpectConsistentAndEqualToARebuild(const char* after) {
    QVERIFY2(mirror_->Faults().isEmpty(),
             qPrintable(QString("%1: %2").arg(after, mirror_->Faults().join("; "))));
    QVERIFY2(mirror_->Compare().isEmpty(), qPrintable(after + (": " + mirror_->Compare())));
    const std::string patched = DumpModel(Model());
    const std::string shown = DumpModel(*controller_->jobsOutlineView()->model());
    controller_->resyncJobsTable();
    QCOMPARE(QString::fromStdString(DumpModel(Model())), QString::fromStdString(patched));
    QVERIFY2(shown == patched, after);
    QVERIFY(mirror_->Faults().isEmpty());
  }

 private Q_SLOTS:
  void initTestCase() {
    UseBuiltClient();
    fixturePath_ = config.filePath("pushes.json").toStdString();
    std::ofstream(fixturePath_) << kFixture;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QVLPreferenceController::RegisterLoginDefaults();
  }
  void cleanupTestCase() {
    if (controller_) LogOut();
    platform::ResetMainQueue();
    server.reset();
  }

  void aLogInToAServerListingAFileTwiceShowsItOnce() {
    QVERIFY(LogIn());
    QCOMPARE(StepFiles("RIP"), (QStringList{"page1.pgb", "page2.pgb"}));
    ExpectConsistentAndEqualToARebuild("log-in");
  }

  void restartsRipTheSameNamesAgainAndTheOutlineFollows() {
    // Each restart rips page1 to page4 again into the step beside the pages
    // it holds; the job ends complete.
    for (int restart = 0; restart < 2; ++restart) {
      const size_t logged = LogLines(3001);
      SelectBrochure();
      controller_->restartSelectedJobs(1);
      // A log line per ripped page; the outline hears of the end last.
      QTRY_VERIFY_WITH_TIMEOUT(LogLines(3001) == logged + 4 && JobState(3001) == 6, 10000);
      QTRY_VERIFY_WITH_TIMEOUT(DumpModel(Model()).starts_with("Brochure (4) | 3001 | Complete"),
                               5000);
      QTRY_COMPARE_WITH_TIMEOUT(StepFiles("RIP"),
                                (QStringList{"page1.pgb", "page2.pgb", "page3.pgb", "page4.pgb"}),
                                5000);
      ExpectConsistentAndEqualToARebuild("restart");
      if (QTest::currentTestFailed()) return;
    }
    // A job record followed by its steps' files, and a step's list replaced
    // by files partly new (the old ones go in the same pass).
    server->Control("job update 3001");
    server->Control("job files 3001 1 page4.pgb page5.pgb page5.pgb");
    QTRY_COMPARE_WITH_TIMEOUT(StepFiles("RIP"), (QStringList{"page4.pgb", "page5.pgb"}), 5000);
    ExpectConsistentAndEqualToARebuild("job files");
  }

  void aJobRenamedOnTheServerShowsAndSortsByItsNewName() {
    // Poster, last by name, is renamed on the server to a name that is not
    // ASCII (message 55, then its record): the row shows the new name at once
    // and moves to where it sorts now.
    QAbstractItemModel* shown = controller_->jobsOutlineView()->model();
    const auto names = [shown] {
      QStringList out;
      for (int row = 0; row < shown->rowCount(); ++row)
        out << shown->index(row, 0).data().toString().remove(QRegularExpression(" \\(\\d+\\)$"));
      return out;
    };
    QCOMPARE(names(), (QStringList{"Brochure", "Leaflet", "Poster"}));
    server->Control("job update 3003 Catalogue \u00e9t\u00e9");
    QTRY_COMPARE_WITH_TIMEOUT(
        names(), (QStringList{"Brochure", QString::fromUtf8("Catalogue \u00e9t\u00e9"), "Leaflet"}),
        5000);
    ExpectConsistentAndEqualToARebuild("renamed");
  }

  void filtersAndSearchesRebuildWhatIsShown() {
    QToolButton* complete = controller_->statusButton(DIZEzuAPI::kFilterComplete);
    QVERIFY(complete);
    QLineEdit* search = controller_->jobsSearchField();
    struct Step {
      const char* what;
      std::function<void()> act;
      int rows;
    };
    const Step steps[] = {
        {"Complete on", [&] { complete->click(); }, 2},
        {"search for a name", [&] { QTest::keyClicks(search, "broch"); }, 1},
        {"search with a blank at the end", [&] { QTest::keyClicks(search, " "); }, 1},
        {"search for nothing listed", [&] { QTest::keyClicks(search, "zzz"); }, 0},
        {"search cleared",
         [&] {
           search->selectAll();
           QTest::keyClick(search, Qt::Key_Backspace);
         },
         2},
        {"Complete off", [&] { complete->click(); }, 3},
    };
    for (const Step& step : steps) {
      step.act();
      QVERIFY2(controller_->jobsOutlineView()->model()->rowCount() == step.rows,
               qPrintable(QString("%1: %2 rows")
                              .arg(step.what)
                              .arg(controller_->jobsOutlineView()->model()->rowCount())));
      ExpectConsistentAndEqualToARebuild(step.what);
    }
  }

  void aLogInAgainShowsTheSameTree() {
    const std::string before = DumpModel(Model());
    LogOut();
    QVERIFY(LogIn());
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(DumpModel(Model())),
                              QString::fromStdString(before), 5000);
    ExpectConsistentAndEqualToARebuild("log-in again");
  }

  // The operator's day: a job deleted, two jobs restarted at once and the
  // log-out done while the restarts run, then the log-in, twice. The tree is
  // compared with a rebuild once the restarts have ended, as the database
  // runs ahead of the outline while pushes are still on their way.
  void restartsADeleteAndTwoLogInsKeepTheTree() {
    // Both jobs complete in the database, and the outline unchanged for
    // 300 ms: no push is on its way.
    const auto settled = [this] {
      return QTest::qWaitFor(
          [this] {
            const std::string before = DumpModel(Model());
            QTest::qWait(300);
            return JobState(3001) == 6 && JobState(3002) == 6 && DumpModel(Model()) == before;
          },
          15000);
    };
    SelectJobs({QString::fromUtf8("Catalogue \u00e9t\u00e9")});
    controller_->deleteSelectedJobs();
    QTRY_COMPARE_WITH_TIMEOUT(JobCount(), size_t{2}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(JobNames(), (QStringList{"Brochure", "Leaflet"}), 5000);
    for (int again = 0; again < 2; ++again) {
      SelectJobs({"Brochure", "Leaflet"});
      controller_->restartSelectedJobs(1);
      QTRY_VERIFY_WITH_TIMEOUT(JobState(3001) != 6 || JobState(3002) != 6, 5000);
      LogOut();
      QVERIFY(LogIn(2));
      QVERIFY(settled());
      QCOMPARE(JobNames(), (QStringList{"Brochure", "Leaflet"}));
      ExpectConsistentAndEqualToARebuild("log-in after restarts and a delete");
      if (QTest::currentTestFailed()) return;
    }
  }
};

CLIENT_QTEST_MAIN(JobsTreePushesTest)
#include "JobsTreePushesTest.moc"
