// The jobs outline over the jobs tree: patches arrive as row inserts and
// removals (never a reset), so the selection and the expanded rows stay;
// re-sorting waits for the half-second timer after removals; dragged rows
// carry their job data and raw names.

// The model's headers before Qt's, whose keywords they use as names.
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobsTree.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/DragData.h"
#include "Client/windows/JobsOutline.h"
#include "platform/clock/Ticks.h"
#include "tests/support/ClientQtTestMain.h"

// The model's headers name a member "slots": Qt's keyword is spelt Q_SLOTS
// below.
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/JobFiles/FileObject.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"

class JobsOutlineTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  JobsTree& tree = JobsTree::sharedJobsTree();
  QTemporaryDir config_;

  CJobsDB_Batch& jobs() { return *api.impl()->jobs; }

  void AddJob(int32_t number, const std::string& name, uint32_t pages = 0) {
    auto ticket = std::make_unique<CJobTicket>(number, name, "", false);
    ticket->workflow = CWorkflow("Plates", 1, 3, false, 0, 0);
    ticket->workflow.InsertReceivedStep({.handle = 1, .name = "RIP", .kind = 3, .parentHandle = 0});
    ticket->info.SetPageCount(pages);
    CModelLock lock;
    jobs().AddJob(std::move(ticket));
  }
  void AddFile(int32_t job, const std::string& name) {
    auto file = std::make_unique<CFileObject>();
    file->name = name;
    file->typeWord = 16;
    CModelLock lock;
    jobs().FindJob(job)->GetStep(1)->Files().AddTail(std::move(file));
  }
  static QStringList Column0(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
      names << model.index(row, 0, parent).data().toString();
    return names;
  }

 private Q_SLOTS:
  void init() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QVLPreferenceController::RegisterLoginDefaults();
    api.Restart();
    api.clearJobsViewFilter();
    tree.rebuild();
  }
  void cleanup() {
    api.CleanUp();
    tree.rebuild();
  }

  void patchesKeepSelectionAndExpansionAndResortAfterTheDelay() {
    platform::ManualTicks clock;
    AddJob(1, "Brochure");
    AddJob(2, "Leaflet");
    AddFile(1, "a.pgb");
    AddFile(1, "b.pgb");
    JobsOutline outline(tree);
    QTreeView view;
    outline.attach(view);
    view.sortByColumn(0, Qt::AscendingOrder);
    tree.rebuild();
    QSignalSpy resets(&outline.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&outline.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&outline.model(), &QAbstractItemModel::rowsRemoved);

    auto& proxy = outline.proxy();
    const QModelIndex brochure = proxy.index(0, 0);
    QCOMPARE(brochure.data().toString(), QString("Brochure"));
    view.expand(brochure);
    const QModelIndex rip = proxy.index(0, 0, brochure);
    view.expand(rip);
    view.selectionModel()->select(proxy.index(1, 0, rip),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    AddFile(1, "c.pgb");
    QCOMPARE(tree.addOrUpdateFilesOnStepID(1, 1), 0);
    {
      CModelLock lock;
      jobs().FindJob(1)->RemoveStepFile(1, "a.pgb");
    }
    QCOMPARE(tree.addOrUpdateStepID(1, 1), 0);
    AddJob(3, "Aardvark");
    QCOMPARE(tree.addJobNumber(3), 0);
    // A new row waits at the end until the next re-sort.
    QCOMPARE(Column0(proxy), (QStringList{"Brochure", "Leaflet", "Aardvark"}));
    QCOMPARE(tree.removeJobNumberWithDelayedRefresh(2), 0);
    QCOMPARE(Column0(proxy), (QStringList{"Brochure", "Aardvark"}));

    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), 2);
    QCOMPARE(removals.count(), 2);
    QVERIFY(view.isExpanded(proxy.index(0, 0)));
    QVERIFY(view.isExpanded(proxy.index(0, 0, proxy.index(0, 0))));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(outline.jobAt(selected.front())->jobName(), std::string("b.pgb"));

    clock.Advance(29);
    ckit::RunDueTimers();
    QCOMPARE(Column0(proxy), (QStringList{"Brochure", "Aardvark"}));
    clock.Advance(1);
    ckit::RunDueTimers();
    QCOMPARE(Column0(proxy), (QStringList{"Aardvark", "Brochure"}));
    QVERIFY(!api.delayRearrangeObjects());
    QCOMPARE(outline.jobAt(view.selectionModel()->selectedRows().front())->jobName(),
             std::string("b.pgb"));
    QVERIFY(view.isExpanded(proxy.index(1, 0)));
  }

  void draggedRowsCarryTheirDataAndRawNames() {
    AddJob(5, "Poster", 2);
    AddFile(5, "p.pgb");
    JobsOutline outline(tree);
    tree.rebuild();
    auto& model = outline.model();
    const QModelIndex job = model.index(0, 0);
    QCOMPARE(job.data().toString(), QString("Poster (2)"));
    const QModelIndex step = model.index(0, 0, job);
    const QModelIndex file = model.index(0, 0, step);
    QVERIFY(model.flags(file).testFlag(Qt::ItemIsDragEnabled));
    const std::unique_ptr<QMimeData> data(
        model.mimeData({job, model.index(0, 1, job), step, file}));
    QVERIFY(data);
    QCOMPARE(ckit::DragDataJson(data.get(), ckit::kJobDataType).value_or(""),
             std::string(R"([{"jobid":5,"jobtype":1,"jobstepid":0},)"
                         R"({"jobid":5,"jobtype":2,"jobstepid":1},)"
                         R"({"jobid":5,"jobtype":3,"jobstepid":1,"jobfilename":"p.pgb"}])"));
    QCOMPARE(data->text(), QString("Poster"));
  }
};

CLIENT_QTEST_MAIN(JobsOutlineTest)
#include "JobsOutlineTest.moc"
