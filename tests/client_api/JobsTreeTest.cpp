// The jobs tree: built from the jobs database, patched node by node (never
// rebuilt) as the database changes, filtered, and written back to the
// server. Most cases build tickets in the process; the outline dump runs
// against the stand-in server with its jobs-tree fixture.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobsTree.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/PreferenceController.h"
#include "Client/workflow/logic/ImageTable.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobFiles/FileObject.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/support/StandinProcess.h"

namespace {

using Node = ckit::ObjectNode;

// Counts what the tree asked of its outline.
struct CountingEditor : JobsTreeEditor {
  ckit::ObjectNode* InsertNode(ckit::ObjectNode* parent, std::shared_ptr<Job> job,
                               size_t index) override {
    ++inserts;
    return JobsTreeEditor::InsertNode(parent, std::move(job), index);
  }
  void RemoveNode(ckit::ObjectNode* node) override {
    ++removals;
    JobsTreeEditor::RemoveNode(node);
  }
  void NodeChanged(const ckit::ObjectNode* node) override {
    if (const Job* job = JobsTree::JobOf(node); job && job->jobItemType() == Job::kFile)
      ++fileRowsChanged;
    else if (job && job->jobItemType() == Job::kJob)
      ++jobRowsChanged;
  }
  void RearrangeObjects() override { ++rearranges; }
  void ReplaceTree(const std::function<void()>& replace) override {
    ++rebuilds;
    replace();
  }
  int inserts = 0, removals = 0, rearranges = 0, rebuilds = 0, fileRowsChanged = 0,
      jobRowsChanged = 0;
};

struct LoggingWindow : ClientWindowRef {
  LoggingWindow(std::vector<std::string>& log, std::string name)
      : log_(log), name_(std::move(name)) {}
  void closeWindow() override { log_.push_back(name_); }
  std::vector<std::string>& log_;
  std::string name_;
};

// One line per node: depth, name, status, icon file.
std::string DumpTree(const Node& root) {
  std::ostringstream out;
  const auto visit = [&out](const auto& self, const Node& node, int depth) -> void {
    // Siblings by name, as the outline sorts them.
    std::vector<const Node*> children;
    for (size_t i = 0; i < node.ChildCount(); ++i) children.push_back(node.Child(i));
    std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
      return JobsTree::JobOf(a)->jobName() < JobsTree::JobOf(b)->jobName();
    });
    for (const Node* child : children) {
      const Job& job = *JobsTree::JobOf(child);
      out << std::string(2 * depth, ' ') << job.jobName() << " | " << job.jobStatus() << " | "
          << workflow::ImageFileName(job.jobIcon()) << "\n";
      self(self, *child, depth + 1);
    }
  };
  visit(visit, root, 0);
  return out.str();
}

class JobsTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::filesystem::path(::testing::TempDir()) /
              ("jobs-tree-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    QVLPreferenceController::RegisterLoginDefaults();
    api.Restart();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    api.clearJobsViewFilter();
    tree.setEditor(&editor);
    tree.rebuild();
    editor = {};
  }
  void TearDown() override {
    tree.setEditor(nullptr);
    tree.setDelayedCall(nullptr);
    api.clearJobsViewFilter();
    api.CleanUp();
    tree.rebuild();
    std::filesystem::remove_all(config_);
  }

  CJobsDB_Batch& jobs() { return *api.impl()->jobs; }

  // A job of a workflow with a RIP step (1) and an output step (2) below it.
  CJobTicket& AddJob(int32_t number, const std::string& name, int32_t state) {
    auto ticket = std::make_unique<CJobTicket>(number, name, "", false);
    ticket->workflow = CWorkflow("Plates", 1, 3, false, 0, 0);
    ticket->workflow.InsertReceivedStep({.handle = 1, .name = "RIP", .kind = 3, .parentHandle = 0});
    ticket->workflow.InsertReceivedStep(
        {.handle = 2, .name = "Output", .kind = 2, .parentHandle = 1});
    ticket->SetState(state);
    CJobTicket& added = *ticket;
    CModelLock lock;
    jobs().AddJob(std::move(ticket));
    return added;
  }
  void AddFile(int32_t job, uint32_t step, const std::string& name, uint32_t typeWord = 16,
               uint32_t colour = 0) {
    auto file = std::make_unique<CFileObject>();
    file->name = name;
    file->typeWord = typeWord;
    file->colour = colour;
    CModelLock lock;
    ASSERT_EQ(jobs().FindJob(job)->GetStep(step)->Files().AddTail(std::move(file)) != nullptr,
              true);
  }
  void RemoveFile(int32_t job, uint32_t step, const std::string& name) {
    CModelLock lock;
    ASSERT_EQ(jobs().FindJob(job)->RemoveStepFile(step, name), 0);
  }

  // The names of a node's children.
  static std::vector<std::string> Names(const Node* node) {
    std::vector<std::string> names;
    for (size_t i = 0; node && i < node->ChildCount(); ++i)
      names.push_back(JobsTree::JobOf(node->Child(i))->jobName());
    return names;
  }
  using Names_t = std::vector<std::string>;

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  JobsTree& tree = JobsTree::sharedJobsTree();
  CountingEditor editor;
  std::filesystem::path config_;
};

}  // namespace

TEST_F(JobsTreeTest, StepsAndFilesFollowTheTickets) {
  AddJob(7, "Brochure", 4);
  AddFile(7, 1, "a.pgb");
  AddFile(7, 1, "a.pgb");                        // one display name, one node
  AddFile(7, 1, "hidden.pgb", 16 | (1u << 30));  // never shown
  AddFile(7, 2, "b.tif", 4, 2);
  tree.rebuild();
  EXPECT_EQ(editor.rebuilds, 1);
  Node* job = tree.jobNodeFromJobNumber(7);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(Names(job), (Names_t{"RIP", "Output"}));
  Node* rip = JobsTree::stepNodeFromStepID(1, job);
  EXPECT_EQ(Names(rip), (Names_t{"a.pgb"}));
  const Job& file = *JobsTree::JobOf(JobsTree::stepNodeFromStepID(2, job)->Child(0));
  EXPECT_EQ(file.jobItemType(), Job::kFile);
  EXPECT_EQ(file.jobIcon(), 2009 + 2 * 2);
  EXPECT_EQ(file.jobStepID(), 2u);
  EXPECT_EQ(file.jobFileName(), "b.tif");

  // Two files go and one comes in one change: one step update takes out
  // every stale node and adds the new one.
  AddFile(7, 1, "c.pgb");
  AddFile(7, 1, "d.pgb");
  EXPECT_EQ(tree.addOrUpdateStepID(1, 7), 0);
  EXPECT_EQ(Names(rip), (Names_t{"a.pgb", "c.pgb", "d.pgb"}));
  RemoveFile(7, 1, "a.pgb");
  RemoveFile(7, 1, "a.pgb");
  RemoveFile(7, 1, "c.pgb");
  AddFile(7, 1, "a2.pgb");
  EXPECT_EQ(tree.addOrUpdateStepID(1, 7), 0);
  EXPECT_EQ(Names(rip), (Names_t{"d.pgb", "a2.pgb"}));
  EXPECT_EQ(tree.addOrUpdateStepID(1, 7), 0);
  EXPECT_EQ(Names(rip), (Names_t{"d.pgb", "a2.pgb"}));
  RemoveFile(7, 1, "a2.pgb");

  // A step whose files are gone loses its node; one that gains files gets
  // one, with its file nodes.
  RemoveFile(7, 2, "b.tif");
  EXPECT_EQ(tree.addOrUpdateStepID(2, 7), 0);
  EXPECT_EQ(Names(job), (Names_t{"RIP"}));
  AddFile(7, 2, "e.tif", 4, 1);
  EXPECT_EQ(tree.addOrUpdateFilesOnStepID(2, 7), 0);
  EXPECT_EQ(Names(JobsTree::stepNodeFromStepID(2, job)), (Names_t{"e.tif"}));
  EXPECT_EQ(tree.addOrUpdateFilesOnStepID(2, 99), -24003);
  EXPECT_EQ(tree.addOrUpdateStepID(5, 7), -23010);
  EXPECT_EQ(tree.removeFilesOnStepID(1, 99), -24003);

  // Refreshing every step of the job (after a job record) sorts the outline
  // once, not once per step: each sort goes over every row.
  RemoveFile(7, 2, "e.tif");
  AddFile(7, 2, "f.tif", 4, 1);
  AddFile(7, 1, "g.pgb");
  const int sortsBefore = editor.rearranges;
  EXPECT_EQ(tree.refreshAllStepsFromJobNumber(7), 0);
  EXPECT_EQ(editor.rearranges, sortsBefore + 1);
  EXPECT_EQ(Names(rip), (Names_t{"d.pgb", "g.pgb"}));
  EXPECT_EQ(Names(JobsTree::stepNodeFromStepID(2, job)), (Names_t{"f.tif"}));
  // Patches never rebuild.
  EXPECT_EQ(editor.rebuilds, 1);
  EXPECT_GT(editor.inserts, 0);
  EXPECT_GT(editor.removals, 0);
}

// The size columns read in every client encoding: the multiplication and
// micro signs are the client encoding's own (Latin 1's 0xD7 read "ﾗ" under
// Shift JIS, and was no UTF-8 at all), also after a change back to Latin 1
// (its signs were then made in the encoding used before).
TEST_F(JobsTreeTest, TheSizeColumnsReadInEveryClientEncoding) {
  const int clientIndex = GetClientEncodingIndex(), serverIndex = GetServerEncodingIndex();
  AddJob(7, "Brochure", 4);
  auto file = std::make_unique<CFileObject>();
  file->name = "p1.pgb";
  file->typeWord = 16;
  file->pageWidth = 2000;
  file->pageHeight = 3000;
  file->mediaWidth = 2200;
  file->mediaHeight = 3400;
  file->horizontalResolution = file->verticalResolution = 200;
  {
    CModelLock lock;
    jobs().FindJob(7)->GetStep(1)->Files().AddTail(std::move(file));
  }
  for (const ClientTextEncoding encoding :
       {ClientTextEncoding::kISOLatin1, ClientTextEncoding::kShiftJIS, ClientTextEncoding::kUTF8,
        ClientTextEncoding::kISOLatin1}) {
    api.setServerTextEncoding(encoding);
    tree.rebuild();
    Node* rip = JobsTree::stepNodeFromStepID(1, tree.jobNodeFromJobNumber(7));
    ASSERT_NE(rip, nullptr);
    const Job& row = *JobsTree::JobOf(rip->Child(0));
    EXPECT_EQ(row.jobJobSize(), "10.0\u00d715.0in") << static_cast<int>(encoding);
    EXPECT_EQ(row.jobMediaSize(), "11.0\u00d717.0in") << static_cast<int>(encoding);
  }
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  SetClientEncodingIndex(clientIndex, false);
  SetServerEncodingIndex(serverIndex);
}

// A burst of step updates touches only the rows whose file changed, and
// leaves the tree a fresh rebuild would make, whatever order the files
// come back in.
TEST_F(JobsTreeTest, StepUpdatesRedrawOnlyChangedRowsAndEqualARebuild) {
  AddJob(7, "Brochure", 4);
  AddJob(8, "Leaflet", 4);
  for (const char* name : {"p1.pgb", "p2.pgb", "p3.pgb", "p4.pgb"}) AddFile(7, 1, name);
  AddFile(8, 2, "out.tif", 4, 1);
  tree.rebuild();
  const auto rebuilt = [this] {
    JobsTree fresh(api);
    fresh.rebuild();
    return DumpTree(fresh.jobsRoot());
  };
  const auto counts = [this] {
    return std::vector<int>{editor.inserts, editor.removals, editor.fileRowsChanged};
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<int> told;  // inserts, removals, file rows changed
  };
  const Step steps[] = {
      {"nothing changed", [] {}, {0, 0, 0}},
      {"one file's colour",
       [this] {
         CModelLock lock;
         jobs().FindJob(7)->GetStep(1)->Files().GetAt(2)->colour = 3;
       },
       {0, 0, 1}},
      {"the first file listed again last",
       [this] {
         RemoveFile(7, 1, "p1.pgb");
         AddFile(7, 1, "p1.pgb");
       },
       {0, 0, 0}},
      {"a file twice and a new one",
       [this] {
         AddFile(7, 1, "p2.pgb");
         AddFile(7, 1, "p5.pgb");
       },
       {1, 0, 0}},
      {"two files gone",
       [this] {
         RemoveFile(7, 1, "p3.pgb");
         RemoveFile(7, 1, "p5.pgb");
       },
       {0, 2, 0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const std::vector<int> before = counts();
    for (int repeat = 0; repeat < 2; ++repeat) {
      EXPECT_EQ(tree.addOrUpdateStepID(1, 7), 0);
      EXPECT_EQ(tree.refreshAllStepsFromJobNumber(8), 0);
    }
    const std::vector<int> after = counts();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i] - before[i], step.told[i]) << i;
    EXPECT_EQ(DumpTree(tree.jobsRoot()), rebuilt());
  }
}

// A step whose files come again as its rows were made from them is passed
// over without reading its rows; rows removed or made again in between are
// not taken for those files.
TEST_F(JobsTreeTest, RowsChangedBetweenUpdatesAreMadeAgainForTheSameFiles) {
  AddJob(7, "Brochure", 3);
  for (const char* name : {"p1.pgb", "p2.pgb", "p3.pgb"}) AddFile(7, 1, name);
  tree.rebuild();
  const auto rebuilt = [this] {
    JobsTree fresh(api);
    fresh.rebuild();
    return DumpTree(fresh.jobsRoot());
  };
  const auto step = [this] { return tree.stepNodeFromStepID(1, tree.jobNodeFromJobNumber(7)); };
  struct Case {
    const char* what;
    std::function<void()> between;  // after the rows were made from the files
  };
  const Case cases[] = {
      {"a file removed with its row, then sent again",
       [&] {
         RemoveFile(7, 1, "p3.pgb");
         EXPECT_EQ(tree.removeFilesOnStepID(1, 7), 0);
         EXPECT_EQ(Names(step()), (Names_t{"p1.pgb", "p2.pgb"}));
         AddFile(7, 1, "p3.pgb");
       }},
      {"the rows made again", [&] { EXPECT_EQ(tree.refreshFilesOnStepNode(step()), 0); }},
      {"the step's row removed", [&] { EXPECT_EQ(tree.removeAllStepsFromJobNumber(7), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tree.addOrUpdateStepID(1, 7), 0);
    c.between();
    EXPECT_EQ(tree.addOrUpdateStepID(1, 7), 0);
    EXPECT_EQ(Names(step()), (Names_t{"p1.pgb", "p2.pgb", "p3.pgb"}));
    EXPECT_EQ(tree.removeFilesOnStepID(1, 7), 0);
    EXPECT_EQ(tree.addOrUpdateFilesOnStepID(1, 7), 0);
    EXPECT_EQ(DumpTree(tree.jobsRoot()), rebuilt());
  }
}

TEST_F(JobsTreeTest, TheRootStepAnswersNoSuchStepOnlyWithANode) {
  AddJob(8, "Flyer", 1);
  AddFile(8, 0, "in.pdf", 1);
  tree.rebuild();
  Node* job = tree.jobNodeFromJobNumber(8);
  EXPECT_EQ(Names(job), (Names_t{"HotFolder"}));
  RemoveFile(8, 0, "in.pdf");
  CModelLock lock;
  CWorkflowStep* root = jobs().FindJob(8)->workflow.GetRoot();
  EXPECT_EQ(tree.addOrUpdateStep(root, job), -23010);
  EXPECT_EQ(Names(job), (Names_t{"HotFolder"}));
  tree.rebuild();
  job = tree.jobNodeFromJobNumber(8);
  EXPECT_EQ(tree.addOrUpdateStep(root, job), 0);
  EXPECT_EQ(tree.recursivelyAddStepsToJobNode(job, nullptr), -20001);
  EXPECT_EQ(tree.addOrUpdateStep(nullptr, job), -23010);
}

TEST_F(JobsTreeTest, UpdateAddsRefreshesAndRemovesByTheFilter) {
  AddJob(1, "Brochure", 4);
  AddJob(2, "Leaflet", 6);
  AddJob(3, "Caf\xE9", 6);  // in the client's encoding (Latin-1)
  tree.rebuild();
  EXPECT_EQ(Names(&tree.jobsRoot()), (Names_t{"Brochure", "Leaflet", "Caf\u00e9"}));
  tree.removeJobNumber(3);

  // A job whose node is missing comes back with its steps.
  AddFile(2, 1, "p.pgb");
  tree.removeJobNumber(2);
  EXPECT_EQ(tree.updateJobNumber(2), 0);
  EXPECT_EQ(Names(tree.jobNodeFromJobNumber(2)), (Names_t{"RIP"}));

  // A refresh that fails the search words removes the node.
  api.setJobsViewFilter(true);
  api.setJobsViewFilterForSearchString("broch");
  EXPECT_EQ(tree.updateJobNumber(2), 0);
  EXPECT_EQ(Names(&tree.jobsRoot()), (Names_t{"Brochure"}));
  {
    CModelLock lock;
    jobs().FindJob(1)->info.SetJobName("Renamed");
  }
  EXPECT_EQ(tree.updateJobNumber(1), 0);
  EXPECT_TRUE(tree.jobsRoot().ChildCount() == 0);

  // A change told for a job the database no longer holds (a window closing
  // on a job another client deleted) adds no row: an empty one stayed.
  api.clearJobsViewFilter();
  const size_t listed = tree.jobsRoot().ChildCount();
  EXPECT_EQ(tree.updateJobNumber(55), 0);
  EXPECT_EQ(tree.jobNodeFromJobNumber(55), nullptr);
  EXPECT_EQ(tree.jobsRoot().ChildCount(), listed);

  // An unknown job added: its refresh fails, and the empty job passes no
  // words.
  EXPECT_EQ(tree.addJobNumber(55), -24003);
  ASSERT_NE(tree.jobNodeFromJobNumber(55), nullptr);
  EXPECT_EQ(JobsTree::JobOf(tree.jobNodeFromJobNumber(55))->jobName(), "");

  // Two nodes of one job: neither update nor removal touches them.
  tree.addJobNumberToArray(55, tree.jobsRoot());
  const size_t count = tree.jobsRoot().ChildCount();
  EXPECT_EQ(tree.updateJobNumber(55), 0);
  EXPECT_EQ(tree.removeJobNumber(55), 0);
  EXPECT_EQ(tree.jobsRoot().ChildCount(), count);
}

// An add message for a job the tree already lists (built from a database
// that held it before the message arrived) refreshes its node: one row.
TEST_F(JobsTreeTest, AnAddForAListedJobRefreshesItsNode) {
  AddJob(1, "Brochure", 4);
  tree.rebuild();
  {
    CModelLock lock;
    jobs().FindJob(1)->info.SetJobName("Renamed");
  }
  EXPECT_EQ(tree.addJobNumber(1), 0);
  EXPECT_EQ(Names(&tree.jobsRoot()), (Names_t{"Renamed"}));
}

// A filter change rebuilds the tree; a job keeps its object, so its open
// windows stay open while the filter hides it and it comes back with them.
// Only its removal closes them.
TEST_F(JobsTreeTest, JobsKeepTheirWindowsWhileTheFilterHidesThem) {
  AddJob(1, "Brochure", 4);
  AddJob(2, "Leaflet", 6);
  tree.rebuild();
  std::vector<std::string> closed;
  LoggingWindow info(closed, "info");
  Job* brochure = JobsTree::JobOf(tree.jobNodeFromJobNumber(1));
  brochure->setJobInfoWindow(&info);
  tree.rebuild();
  EXPECT_EQ(JobsTree::JobOf(tree.jobNodeFromJobNumber(1)), brochure);

  // Hidden by a rebuild under a search text, refreshed while hidden.
  api.setJobsViewFilter(true);
  api.setJobsViewFilterForSearchString("leaf");
  tree.rebuild();
  EXPECT_EQ(Names(&tree.jobsRoot()), (Names_t{"Leaflet"}));
  EXPECT_EQ(tree.hiddenJob(1), brochure);
  EXPECT_EQ(tree.hiddenJob(2), nullptr);
  {
    CModelLock lock;
    jobs().FindJob(1)->info.SetJobName("Brochure 2");
  }
  EXPECT_EQ(tree.updateJobNumber(1), 0);
  EXPECT_EQ(brochure->jobName(), "Brochure 2");
  EXPECT_EQ(tree.jobNodeFromJobNumber(1), nullptr);

  // Shown again: the same object, its window still open.
  api.clearJobsViewFilter();
  tree.rebuild();
  EXPECT_EQ(JobsTree::JobOf(tree.jobNodeFromJobNumber(1)), brochure);
  EXPECT_EQ(tree.hiddenJob(1), nullptr);

  // Hidden by a refresh that fails the filter, then deleted on the server.
  api.setJobsViewFilter(true);
  api.setJobsViewFilterForSearchString("leaf");
  EXPECT_EQ(tree.updateJobNumber(1), 0);
  EXPECT_EQ(tree.hiddenJob(1), brochure);
  EXPECT_TRUE(closed.empty());
  tree.removeJobNumber(1);
  EXPECT_EQ(closed, (std::vector<std::string>{"info"}));
  EXPECT_EQ(tree.hiddenJob(1), nullptr);
}

TEST_F(JobsTreeTest, RemovalClosesWindowsOnceAndResortsOnceAfterTheDelay) {
  AddJob(1, "A", 1);
  AddJob(2, "B", 1);
  AddJob(3, "C", 1);
  tree.rebuild();
  std::vector<std::string> closed;
  LoggingWindow info(closed, "info"), remap(closed, "remap"), output(closed, "output");
  Job& a = *JobsTree::JobOf(tree.jobNodeFromJobNumber(1));
  a.setJobInfoWindow(&info);
  a.setRemapInkWindow(&remap);
  a.setOutputOptionsWindow(&output);
  a.removeInfoWindow();  // the information window closed by itself

  std::vector<std::function<void()>> timers;
  tree.setDelayedCall([&](double seconds, std::function<void()> fire) {
    EXPECT_EQ(seconds, 0.5);
    timers.push_back(std::move(fire));
  });
  const int before = editor.rearranges;
  tree.removeJobNumberWithDelayedRefresh(1);
  tree.removeJobNumberWithDelayedRefresh(2);
  EXPECT_EQ(closed, (std::vector<std::string>{"remap", "output"}));
  EXPECT_EQ(Names(&tree.jobsRoot()), (Names_t{"C"}));
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(editor.rearranges, before);
  EXPECT_TRUE(api.delayRearrangeObjects());
  timers.front()();
  EXPECT_EQ(editor.rearranges, before + 1);
  EXPECT_FALSE(api.delayRearrangeObjects());
}

TEST_F(JobsTreeTest, JobLogItemsNameTheirStepOrDashes) {
  CJobTicket& ticket = AddJob(4, "Poster", 6);
  {
    CModelLock lock;
    ticket.log.AddEntry(1, 0, 1, "ripped", 1000);
    ticket.log.AddEntry(2, 0, 9, "gone step", 2000);
    ticket.log.AddEntry(3, 0, 0, "kept", 3000);
  }
  Job job;
  job.setJobNumber(4);
  std::vector<JobLogItem> items;
  EXPECT_EQ(tree.jobLogToMutableArray(items, job), 0);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].jobLogStep, "RIP");
  EXPECT_EQ(items[0].jobLogIcon, 2101);
  EXPECT_EQ(items[0].jobLogDate, 1000);
  EXPECT_EQ(items[1].jobLogStep, "---");
  EXPECT_EQ(items[1].jobLogIcon, 2102);
  EXPECT_EQ(items[2].jobLogStep, "HotFolder");
  EXPECT_EQ(items[2].jobLogIcon, 2100);
  EXPECT_EQ(items[2].jobLogMessage, "kept");
  job.setJobNumber(99);
  EXPECT_EQ(tree.jobLogToMutableArray(items, job), 0);
  EXPECT_EQ(items.size(), 3u);
}

// ---- Against the stand-in ---------------------------------------------------------------

namespace {

// Client messages posted on the synchronisation thread, handed to the main
// thread's loop below.
class Inbox {
 public:
  struct Message {
    int32_t id, object, data1;
  };
  Inbox() {
    token_ = platform::NotificationCenter::Local().AddObserver(
        kClientMessageName, [this](const platform::Notification& n) {
          std::lock_guard lock(mutex_);
          messages_.push_back({n.userInfo.at(kClientMessageIdKey),
                               n.userInfo.at(kClientMessageObjectKey),
                               n.userInfo.at(kClientMessageData1Key)});
        });
  }
  ~Inbox() { platform::NotificationCenter::Local().RemoveObserver(token_); }
  // Waits until `count` messages of `id` came (up to 10 s); every message
  // up to the last of them taken.
  std::vector<Message> TakeThrough(int32_t id, int count = 1) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(mutex_);
        int seen = 0;
        for (size_t k = 0; k < messages_.size(); ++k) {
          if (messages_[k].id == id && ++seen == count) {
            std::vector<Message> taken(messages_.begin(), messages_.begin() + long(k) + 1);
            messages_.erase(messages_.begin(), messages_.begin() + long(k) + 1);
            return taken;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no client message " << id;
    return {};
  }

 private:
  std::mutex mutex_;
  std::vector<Message> messages_;
  platform::NotificationCenter::Token token_;
};

class JobsTreeServerTest : public JobsTreeTest {
 protected:
  void SetUp() override {
    JobsTreeTest::SetUp();
    server_ = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", PREPRESS_SOURCE_DIR "/tools/everore-standin/fixtures/jobs-tree.json", "--port",
        "0", "--timeout", "60"});
    ASSERT_TRUE(server_->Started());
    api.setServerPort(server_->Port());
    api.createSyncThread(std::chrono::milliseconds(5));
    int32_t jobCount = 0;
    ASSERT_EQ(api.loginUser("operator", "secret", "127.0.0.1", jobCount), 0);
    inbox_.TakeThrough(18);  // the initial transfer is done
  }
  void TearDown() override {
    api.CleanUp();
    server_.reset();
    JobsTreeTest::TearDown();
  }

  // What the main window runs for each command, in arrival order.
  void Apply(const std::vector<Inbox::Message>& messages) {
    for (const Inbox::Message& m : messages) {
      switch (DIZEzuAPI::cmdMessageFromMsgID(m.id)) {
        case 2:
          tree.addJobNumber(m.object);
          break;
        case 3:
        case 14:
        case 16:
        case 17:
          tree.updateJobNumber(m.object);
          refreshSteps_.push_back(m.object);
          break;
        case 13:
          tree.removeJobNumberWithDelayedRefresh(m.object);
          break;
        case 6:
          tree.removeFilesOnStepID(static_cast<uint32_t>(m.data1), m.object);
          [[fallthrough]];
        case 4:
        case 5:
          if (std::erase(refreshSteps_, m.object) > 0)
            tree.refreshAllStepsFromJobNumber(m.object);
          else
            tree.addOrUpdateFilesOnStepID(static_cast<uint32_t>(m.data1), m.object);
          break;
        default:
          break;
      }
    }
  }

  std::string RebuiltDump() {
    JobsTree fresh(api);
    fresh.rebuild();
    return DumpTree(fresh.jobsRoot());
  }

  std::unique_ptr<StandinProcess> server_;
  Inbox inbox_;
  std::vector<int32_t> refreshSteps_;
};

}  // namespace

TEST_F(JobsTreeServerTest, OutlineMatchesItsGoldenDumpAndPushesKeepItEqualToARebuild) {
  tree.rebuild();
  const std::string golden = PREPRESS_SOURCE_DIR "/tests/client_api/data/jobs-tree-outline.txt";
  const std::string dump = DumpTree(tree.jobsRoot());
  if (std::getenv("PREPRESS_UPDATE_GOLDENS")) std::ofstream(golden) << dump;
  std::ifstream in(golden);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str());

  // Rows dragged out: the raw name as text, the step and file in the data.
  const Job& master = *JobsTree::JobOf(tree.jobNodeFromJobNumber(2001));
  EXPECT_EQ(master.jobName(), "Catalogue (*)");
  EXPECT_EQ(master.pasteboardPropertyListForType(kPlainTextPasteboardType), "Catalogue");
  EXPECT_EQ(master.pasteboardPropertyListForType(kJobPasteboardType),
            R"({"jobid":2001,"jobtype":1,"jobstepid":0})");
  Node* rip = JobsTree::stepNodeFromStepID(1, tree.jobNodeFromJobNumber(2004));
  ASSERT_NE(rip, nullptr);
  EXPECT_EQ(JobsTree::JobOf(rip)->pasteboardPropertyListForType(kJobPasteboardType),
            R"({"jobid":2004,"jobtype":2,"jobstepid":1})");
  EXPECT_EQ(JobsTree::JobOf(rip->Child(0))->pasteboardPropertyListForType(kJobPasteboardType),
            R"({"jobid":2004,"jobtype":3,"jobstepid":1,"jobfilename":"Brochure.pgb"})");

  // Pushes that add or refresh files, and removals of files.
  struct Push {
    const char* line;
    int32_t lastMessage;  // the client message that ends its handling
    int count;
  };
  const Push pushes[] = {
      {"job file 2005 2 Leaflet_out.pgb 1", clientmsg::kFileAdded, 1},
      {"job file 2005 1 Leaflet-2.pgb 1", clientmsg::kFileAdded, 1},
      {"job file 2005 1 Leaflet-3.pgb 1", clientmsg::kFileAdded, 1},
      {"job unfile 2005 1 Leaflet-2.pgb", clientmsg::kFileDeleted, 1},
      {"job files 2004 2 Brochure_C.tif Brochure_K.tif Brochure_X.tif Brochure_Y.tif",
       clientmsg::kStepFilesReplaced, 1},
      {"job unfile 2005 1 Leaflet-3.pgb", clientmsg::kFileDeleted, 1},
      {"job update 2004 Booklet", clientmsg::kStepFilesReplaced, 2},
  };
  for (const Push& push : pushes) {
    SCOPED_TRACE(push.line);
    server_->Control(push.line);
    Apply(inbox_.TakeThrough(push.lastMessage, push.count));
    EXPECT_EQ(DumpTree(tree.jobsRoot()), RebuiltDump());
  }
  EXPECT_EQ(editor.rebuilds, 1);
}

TEST_F(JobsTreeServerTest, EditsGoBackToTheServerAndTheFirstFailureIsReturned) {
  tree.rebuild();
  const auto ends = [](const std::string& line, const std::string& tail) {
    return line.size() >= tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Locked for the name and the field, then unlocked.
  Job& leaflet = *JobsTree::JobOf(tree.jobNodeFromJobNumber(2005));
  leaflet.setJobNameRaw("Flyer");
  leaflet.setJobField2("Order 9");
  EXPECT_EQ(tree.updateServerFromJob(leaflet), 0);
  EXPECT_TRUE(ends(server_->LineStartingWith("JOBCOMMAND"), " 2005 5"));
  EXPECT_TRUE(ends(server_->LineStartingWith("JOBREQUEST"), " type 18"));
  EXPECT_TRUE(ends(server_->LineStartingWith("JOBREQUEST"), " type 13"));
  EXPECT_TRUE(ends(server_->LineStartingWith("JOBCOMMAND"), " 2005 6"));
  EXPECT_EQ(leaflet.jobName(), "Flyer (1)");

  // A refused rename comes back; the job is unlocked all the same.
  server_->Control("job refuse 18");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL job");
  leaflet.setJobNameRaw("Flyer 2");
  EXPECT_EQ(tree.updateServerFromJob(leaflet), -21002);
  EXPECT_TRUE(ends(server_->LineStartingWith("JOBCOMMAND"), " 2005 5"));
  EXPECT_TRUE(ends(server_->LineStartingWith("JOBCOMMAND"), " 2005 6"));

  // A running job may not be locked: the priority is sent, the lock's
  // refusal comes back and nothing else is sent. The job (and its row) shows
  // the server's name and fields again, with the priority the server took.
  Job& brochure = *JobsTree::JobOf(tree.jobNodeFromJobNumber(2004));
  brochure.setJobPriorityValue(5);
  brochure.setJobNameRaw("Renamed");
  brochure.setJobField1("NEW customer");
  brochure.setJobField4("rush");
  const int rowsChanged = editor.jobRowsChanged;
  EXPECT_EQ(tree.updateServerFromJob(brochure), -24030);
  EXPECT_EQ(brochure.jobPriorityValue(), 5);
  EXPECT_EQ(brochure.jobPriority(), "High");
  EXPECT_EQ(brochure.jobNameRaw(), "Brochure");
  EXPECT_EQ(brochure.jobField1(), "ACME");
  EXPECT_EQ(brochure.jobField4(), "");
  EXPECT_EQ(editor.jobRowsChanged, rowsChanged + 1);
  EXPECT_TRUE(ends(server_->LineStartingWith("JOBCOMMAND"), " 2004 7"));
  EXPECT_EQ(server_->LineStartingWith("JOBREQUEST", 300), "");

  // A priority the server refuses goes back with the rest.
  server_->Control("refuse 11 7");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL refuse");
  brochure.setJobPriorityValue(1);
  brochure.setJobField2("9999");
  EXPECT_EQ(tree.updateServerFromJob(brochure), -21002);
  EXPECT_EQ(brochure.jobPriorityValue(), 5);
  EXPECT_EQ(brochure.jobPriority(), "High");
  EXPECT_EQ(brochure.jobField2(), "4711");
}

// A change the server refuses once the job is locked for it (a custom field,
// the rename, the priority) is not kept in the job: the job holds the
// server's values again and its row is redrawn, so that a later save of
// another field, the refusal lifted, sends that field alone and the server
// never takes the refused value unasked.
TEST_F(JobsTreeServerTest, AChangeTheServerRefusesIsNotKeptNorSentLater) {
  tree.rebuild();
  // The job requests of one save of job 2005, through its unlock (sub 6),
  // without the client's number: "COMMAND 5" (lock), "REQUEST type 13".
  const auto requestsOfSave = [this] {
    std::vector<std::string> said;
    for (std::string line; !(line = server_->LineStartingWith("JOB")).empty();) {
      const size_t client = line.find(' ');
      const size_t rest = line.find(' ', client + 1);
      said.push_back(line.substr(3, client - 3) + line.substr(rest));
      if (line.starts_with("JOBCOMMAND") && line.ends_with(" 2005 6")) break;
    }
    return said;
  };
  using Said = std::vector<std::string>;
  struct Case {
    const char* refuse;  // the stand-in's control line
    const char* lift;
    std::function<void(Job&)> edit;
    Said refused;  // what the refused save sends (a command refused by type prints apart)
  };
  const Case cases[] = {
      {"job refuse 13", "job refuse 0", [](Job& j) { j.setJobField1("NEW customer"); },
       Said{"COMMAND 2005 5", "REQUEST type 13", "COMMAND 2005 6"}},
      {"job refuse 18", "job refuse 0", [](Job& j) { j.setJobNameRaw("Flyer"); },
       Said{"COMMAND 2005 5", "REQUEST type 18", "COMMAND 2005 6"}},
      {"refuse 11 7", "refuse 0", [](Job& j) { j.setJobPriorityValue(5); },
       Said{"COMMAND 2005 5", "COMMAND 2005 6"}},
  };
  Job& leaflet = *JobsTree::JobOf(tree.jobNodeFromJobNumber(2005));
  int order = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    const std::string name = leaflet.jobNameRaw(), customer = leaflet.jobField1();
    const int32_t priority = leaflet.jobPriorityValue();
    const std::string priorityText = leaflet.jobPriority();
    const auto holdsTheServersValues = [&] {
      EXPECT_EQ(leaflet.jobNameRaw(), name);
      EXPECT_EQ(leaflet.jobField1(), customer);
      EXPECT_EQ(leaflet.jobPriorityValue(), priority);
      EXPECT_EQ(leaflet.jobPriority(), priorityText);
    };
    server_->Control(c.refuse);
    ASSERT_NE(server_->LineStartingWith("CONTROL"), "");
    c.edit(leaflet);
    const int rowsChanged = editor.jobRowsChanged;
    EXPECT_EQ(tree.updateServerFromJob(leaflet), -21002);
    EXPECT_EQ(requestsOfSave(), c.refused);
    holdsTheServersValues();
    EXPECT_EQ(editor.jobRowsChanged, rowsChanged + 1);

    server_->Control(c.lift);
    ASSERT_NE(server_->LineStartingWith("CONTROL"), "");
    const std::string orderText = "Order " + std::to_string(++order);
    leaflet.setJobField2(orderText);
    EXPECT_EQ(tree.updateServerFromJob(leaflet), 0);
    EXPECT_EQ(requestsOfSave(), (Said{"COMMAND 2005 5", "REQUEST type 13", "COMMAND 2005 6"}));
    holdsTheServersValues();
    EXPECT_EQ(leaflet.jobField2(), orderText);
  }
}
