// The jobs outline over the jobs tree: patches arrive as row inserts and
// removals (never a reset), so the selection and the expanded rows stay;
// re-sorting waits for the half-second timer after removals and moves only
// the rows patched, to where a full sort puts them; dragged rows carry their
// job data and raw names.

// The model's headers before Qt's, whose keywords they use as names.
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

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

// Drives the shared jobs tree and checks what the outline's model, its sort proxy and an attached
// view make of each change. A change takes two steps: the job database is edited under the model
// lock, then a call on the tree turns that edit into row changes, which pass from the model
// through the proxy to the view. The API and the tree are shared by the tests, so init restarts
// the one and rebuilds the other before each test, and cleanup does the like after it.
class JobsOutlineTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  JobsTree& tree = JobsTree::sharedJobsTree();
  QTemporaryDir config_;

  // The database behind the API. Each use below holds a CModelLock while it works on the returned
  // reference.
  CJobsDB_Batch& jobs() { return *api.impl()->jobs; }

  // The outline of the jobs added so far, in a view sorted by name.
  struct ShownByName {
    // The view must be attached before it is told to sort, since sorting acts on the model the
    // view has. The rebuild comes last and lists the jobs already in the database.
    explicit ShownByName(JobsTree& tree) : outline(tree) {
      outline.attach(view);
      view.sortByColumn(0, Qt::AscendingOrder);
      tree.rebuild();
    }
    // Declared before the view, so that it is built first and destroyed after the view that shows
    // its rows.
    JobsOutline outline;
    QTreeView view;
  };

  // Changes the database only: the row appears once the tree is rebuilt or told through
  // addJobNumber.
  void AddJob(int32_t number, const std::string& name, uint32_t pages = 0) {
    auto ticket = std::make_unique<CJobTicket>(number, name, "", false);
    ticket->workflow = CWorkflow("Plates", 1, 3, false, 0, 0);
    ticket->workflow.InsertReceivedStep({.handle = 1, .name = "RIP", .kind = 3, .parentHandle = 0});
    // Output names RIP as its parent, yet the tree lists both steps directly below the job.
    ticket->workflow.InsertReceivedStep(
        {.handle = 2, .name = "Output", .kind = 2, .parentHandle = 1});
    ticket->info.SetPageCount(pages);
    CModelLock lock;
    jobs().AddJob(std::move(ticket));
  }
  // The job and the step must exist already, as neither lookup is checked. As with AddJob, the
  // tree has to be told afterwards.
  void AddFile(int32_t job, const std::string& name, uint32_t step = 1) {
    auto file = std::make_unique<CFileObject>();
    file->name = name;
    file->typeWord = 16;
    CModelLock lock;
    jobs().FindJob(job)->GetStep(step)->Files().AddTail(std::move(file));
  }
  // A pushed job record: the ticket changes, the tree refreshes the job's
  // row and sorts (as the step files following each record make it).
  void ChangeJob(int32_t job, const std::function<void(CJobTicket&)>& change) {
    {
      CModelLock lock;
      change(*jobs().FindJob(job));
    }
    // The lock ends with the block above, before the tree is told. A failed QCOMPARE here returns
    // from this helper only: the re-sort is skipped and the calling test runs on.
    QCOMPARE(tree.updateJobNumber(job), 0);
    tree.rearrangeObjects();
  }
  // Column 1 holds the job number, which still tells rows apart when names are equal.
  static QStringList TopNumbers(const QAbstractItemModel& model) {
    QStringList numbers;
    for (int row = 0; row < model.rowCount(); ++row)
      numbers << model.index(row, 1).data().toString();
    return numbers;
  }
  // The source rows a sort proxy shows, depth first.
  static void Walk(const QAbstractProxyModel& proxy, const QModelIndex& parent,
                   std::vector<const void*>& order) {
    for (int row = 0; row < proxy.rowCount(parent); ++row) {
      const QModelIndex index = proxy.index(row, 0, parent);
      // The source index's internal pointer identifies the row itself, so two proxies over one
      // source model can be compared even where rows show the same text.
      order.push_back(proxy.mapToSource(index).internalPointer());
      Walk(proxy, index, order);
    }
  }
  static std::vector<const void*> Walk(const QAbstractProxyModel& proxy) {
    std::vector<const void*> order;
    Walk(proxy, {}, order);
    return order;
  }
  static QStringList Column0(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
      names << model.index(row, 0, parent).data().toString();
    return names;
  }

 private Q_SLOTS:
  // The configuration path is set before the preference defaults are registered.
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
    ShownByName shown(tree);
    JobsOutline& outline = shown.outline;
    QTreeView& view = shown.view;
    QSignalSpy resets(&outline.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&outline.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&outline.model(), &QAbstractItemModel::rowsRemoved);

    auto& proxy = outline.proxy();
    const QModelIndex brochure = proxy.index(0, 0);
    QCOMPARE(brochure.data().toString(), QString("Brochure"));
    view.expand(brochure);
    const QModelIndex rip = proxy.index(0, 0, brochure);
    view.expand(rip);
    // Row 1 of the step is b.pgb. When a.pgb goes, b.pgb moves up to row 0, so the selection has
    // to follow the row and not its position.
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
    // The two inserts are c.pgb and job 3; the two removals are a.pgb and job 2.
    QCOMPARE(inserts.count(), 2);
    QCOMPARE(removals.count(), 2);
    QVERIFY(view.isExpanded(proxy.index(0, 0)));
    QVERIFY(view.isExpanded(proxy.index(0, 0, proxy.index(0, 0))));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(outline.jobAt(selected.front())->jobName(), std::string("b.pgb"));

    // After 29 ticks the re-sort is not yet due and Aardvark still stands last; the 30th tick
    // brings it.
    clock.Advance(29);
    ckit::RunDueTimers();
    QCOMPARE(Column0(proxy), (QStringList{"Brochure", "Aardvark"}));
    clock.Advance(1);
    ckit::RunDueTimers();
    QCOMPARE(Column0(proxy), (QStringList{"Aardvark", "Brochure"}));
    // The pending mark is gone once the delayed re-sort has run.
    QVERIFY(!api.delayRearrangeObjects());
    QCOMPARE(outline.jobAt(view.selectionModel()->selectedRows().front())->jobName(),
             std::string("b.pgb"));
    QVERIFY(view.isExpanded(proxy.index(1, 0)));
  }

  void eachUpdateLeavesTheOrderAFullSortGives() {
    const char* names[] = {"Brochure", "Leaflet", "Catalogue", "poster", "Annual report"};
    for (int32_t n = 1; n <= 5; ++n) {
      AddJob(n, names[n - 1]);
      AddFile(n, "page.pgb");
    }
    ShownByName shown(tree);
    JobsOutline& outline = shown.outline;
    QTreeView& view = shown.view;
    auto& proxy = outline.proxy();
    // What a full sort of the same rows shows.
    ckit::SortProxy full;
    full.setSourceModel(&outline.model());
    QCOMPARE(TopNumbers(proxy), (QStringList{"5", "1", "3", "2", "4"}));
    // Job 2 is at row 3 of 5, 1, 3, 2, 4. This plain index is used only before the rows change;
    // the end of the test fetches the row anew.
    const QModelIndex leaflet = proxy.index(3, 0);
    view.expand(leaflet);
    view.selectionModel()->select(leaflet,
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    const auto rename = [this](int32_t job, const char* name) {
      ChangeJob(job, [name](CJobTicket& ticket) { ticket.info.SetJobName(name); });
    };
    const auto setState = [this](int32_t job, int32_t state) {
      ChangeJob(job, [state](CJobTicket& ticket) { ticket.SetState(state); });
    };
    // The cases build on one another: each starts from the names, states and sort order the
    // earlier ones left, so moving one changes the numbers expected after it. Equal rows keep
    // their listed order in descending sorts too, which is why 1, 2, 3 never turns into 3, 2, 1.
    // By status, completed comes before failed, and both before the jobs left alone.
    struct Case {
      const char* what;
      std::function<void()> update;
      QStringList numbers;
    };
    const Case cases[] = {
        {"renamed, moves up", [&] { rename(4, "Atlas"); }, {"5", "4", "1", "3", "2"}},
        {"renamed, moves down", [&] { rename(5, "Zine"); }, {"4", "1", "3", "2", "5"}},
        // Equal names (case aside) keep the order the jobs were listed in.
        {"renamed equal to a later job", [&] { rename(1, "leaflet"); }, {"4", "3", "1", "2", "5"}},
        {"renamed equal to earlier jobs", [&] { rename(3, "LEAFLET"); }, {"4", "1", "2", "3", "5"}},
        {"a new step below a job",
         [&] {
           // Step 2 gets its row only now that it holds a file. Job 2 is at row 2 here, and its
           // steps sort by name like the jobs.
           AddFile(2, "plate.pgb", 2);
           QCOMPARE(tree.addOrUpdateStepID(2, 2), 0);
           QCOMPARE(Column0(proxy, proxy.index(2, 0)), (QStringList{"Output", "RIP"}));
         },
         {"4", "1", "2", "3", "5"}},
        {"sorted the other way",
         [&] { view.sortByColumn(0, Qt::DescendingOrder); },
         {"5", "1", "2", "3", "4"}},
        {"renamed, moves down the other way",
         [&] { rename(5, "Kite"); },
         {"1", "2", "3", "5", "4"}},
        {"sorted by status",
         [&] { view.sortByColumn(2, Qt::AscendingOrder); },
         {"1", "2", "3", "4", "5"}},
        {"completed", [&] { setState(4, 6); }, {"4", "1", "2", "3", "5"}},
        {"failed", [&] { setState(3, 7); }, {"4", "3", "1", "2", "5"}},
        {"a removed job", [&] { QCOMPARE(tree.removeJobNumber(1), 0); }, {"4", "3", "2", "5"}},
    };
    for (const Case& c : cases) {
      c.update();
      const QStringList numbers = TopNumbers(proxy);
      QVERIFY2(numbers == c.numbers, qPrintable(QString("%1: %2").arg(c.what, numbers.join(' '))));
      // Column and order are read from the proxy because some cases change them. The walk then
      // compares the rows at every depth, where the numbers cover the jobs alone.
      full.sort(proxy.sortColumn(), proxy.sortOrder());
      QVERIFY2(Walk(proxy) == Walk(full), c.what);
    }
    // The steps below the job (of equal status) are in the order they were
    // added; its row stayed expanded and selected through every move.
    const QModelIndex job2 = proxy.index(2, 0);
    QCOMPARE(Column0(proxy, job2), (QStringList{"RIP", "Output"}));
    QVERIFY(view.isExpanded(job2));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(outline.jobAt(selected.front())->jobNumber(), 2);
  }

  void anUpdateMovesItsRowWithoutSortingTheOthers() {
    constexpr int32_t kJobs = 200;
    for (int32_t n = 1; n <= kJobs; ++n) AddJob(n, "Job " + std::to_string(n));
    constexpr int kPages = 300;
    for (int page = 0; page < kPages; ++page) AddFile(1, "page" + std::to_string(page) + ".pgb");
    ShownByName shown(tree);
    auto& proxy = shown.outline.proxy();
    QCOMPARE(proxy.index(0, 1).data().toString(), QString("1"));
    // Persistent, so that it stays on job 1's step while the rows below are refreshed.
    const QPersistentModelIndex pages = proxy.index(0, 0, proxy.index(0, 0));
    QCOMPARE(proxy.rowCount(pages), kPages);
    int wholeSorts = 0;
    // An empty parent list means that the layout of the whole model changed; a change limited to
    // some branches names their parents.
    QObject::connect(&proxy, &QAbstractItemModel::layoutChanged,
                     [&wholeSorts](const QList<QPersistentModelIndex>& parents) {
                       if (parents.isEmpty()) ++wholeSorts;
                     });

    // Every page of the job refreshed (a step's files pushed), none moved.
    QCOMPARE(tree.refreshAllStepsFromJobNumber(1), 0);
    // Digits sort by value: as plain text, page99.pgb would come last.
    QCOMPARE(proxy.index(kPages - 1, 0, pages).data().toString(), QString("page299.pgb"));
    QCOMPARE(wholeSorts, 0);

    // The counter runs on from the first sort, so only the difference counts. One binary search
    // among 200 rows takes about 8 comparisons and two about 16, under the limit of 32, while a
    // full sort needs at least 199.
    const size_t before = proxy.Comparisons();
    ChangeJob(150, [](CJobTicket& ticket) { ticket.info.SetJobName("Job 0"); });
    QCOMPARE(proxy.index(0, 1).data().toString(), QString("150"));
    // Job 150 now leads, jobs 1 to 149 fill rows 1 to 149, and job 151 keeps row 150.
    QCOMPARE(proxy.index(150, 1).data().toString(), QString("151"));
    // Sorting all rows again compares each at least once; placing one row
    // is a binary search (twice: at the change and at the re-sort).
    QVERIFY2(proxy.Comparisons() - before < 32,
             qPrintable(QString::number(proxy.Comparisons() - before)));
    QCOMPARE(wholeSorts, 0);
  }

  void draggedRowsCarryTheirDataAndRawNames() {
    AddJob(5, "Poster", 2);
    AddFile(5, "p.pgb");
    JobsOutline outline(tree);
    tree.rebuild();
    auto& model = outline.model();
    const QModelIndex job = model.index(0, 0);
    // The shown name has the page count appended; the dragged text below must not.
    QCOMPARE(job.data().toString(), QString("Poster (2)"));
    const QModelIndex step = model.index(0, 0, job);
    const QModelIndex file = model.index(0, 0, step);
    QVERIFY(model.flags(file).testFlag(Qt::ItemIsDragEnabled));
    // The job's row is passed twice, by its columns 0 and 1, but must give one entry. The caller
    // owns the returned data, hence the unique_ptr.
    const std::unique_ptr<QMimeData> data(
        model.mimeData({job, model.index(0, 1, job), step, file}));
    QVERIFY(data);
    QCOMPARE(ckit::DragDataJson(data.get(), ckit::kJobDataType).value_or(""),
             std::string(R"([{"jobid":5,"jobtype":1,"jobstepid":0},)"
                         R"({"jobid":5,"jobtype":2,"jobstepid":1},)"
                         R"({"jobid":5,"jobtype":3,"jobstepid":1,"jobfilename":"p.pgb"}])"));
    // Only the job's name becomes text, though a step and a file are dragged along.
    QCOMPARE(data->text(), QString("Poster"));
  }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included here,
// after the class.
CLIENT_QTEST_MAIN(JobsOutlineTest)
#include "JobsOutlineTest.moc"
