// Job commands on the outline's selection, against the stand-in server and
// its job-commands fixture: which commands a selection enables, and what
// each command puts on the wire (the server's request lines).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobCommands.h"
#include "Client/api/JobsTree.h"
#include "Client/api/PreferenceController.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "tests/client_api/FacadeFixture.h"
#include "tests/support/StandinProcess.h"

namespace {

using JobPtr = std::shared_ptr<Job>;

// Drives the job commands with a selection the test fills by hand in place of the outline's own.
// The fixture logs in, waits until the pushed jobs are in the database and builds the shared tree
// from them; a test then picks nodes from that tree, selects them, calls a command and compares
// its result, the nodes and the lines the server printed. Those lines are used up as they are
// read, so they must be read in the order the commands were sent. A line left unread turns up in a
// later read, which is also how the tests show that a refused command sent nothing.
struct FixedSelection : JobSelection {
  std::vector<JobPtr> jobs;
  std::vector<JobPtr> selectedJobs() const override { return jobs; }
};

// Counts its refreshes, so a test can see that a command updated the window attached to a job
// node. A node is given a pointer to it, so it must be detached before it goes out of scope.
struct StubWindow : ClientWindowRef {
  void closeWindow() override {}
  void updateWindowData() override { ++updates; }
  int updates = 0;
};

// Each test gets its own log-in and a freshly built tree, but the tree and the facade are shared
// objects, so what a test changes in them has to be put back in TearDown.
class JobCommandsTest : public FacadeOnServer {
 protected:
  std::string FixtureFile() const override {
    return "tools/everore-standin/fixtures/job-commands.json";
  }
  void SetUp() override {
    FacadeOnServer::SetUp();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    api.clearJobsViewFilter();
    int32_t jobCount = 0;
    ASSERT_EQ(api.loginUser("operator", "secret", "127.0.0.1", jobCount), 0);
    // The log-in returns before all the jobs and their files are in. The count is tested first
    // because FindJob(3001) is dereferenced right after it, and the model lock keeps the
    // synchronisation thread from changing the records during the look.
    ASSERT_TRUE(WaitUntil([&] {
      CModelLock lock;
      return jobs().GetCount() == 4 && jobs().FindJob(3001)->GetStep(1) &&
             jobs().FindJob(3001)->FindStepFile(1, "p1b.pgb");
    }));
    // Must follow the wait: the nodes the tests look up come from the records present at this
    // moment.
    tree.rebuild();
    beeps = 0;
    // Replaces the sound with a counter, so that a refused opening can be checked.
    commands.setBeep([this] { ++beeps; });
  }
  void TearDown() override {
    // One test switches the shared facade to Shift JIS; the next one must not inherit that.
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    FacadeOnServer::TearDown();
    // Comes last because the tree outlives the fixture and would otherwise go on holding this
    // test's nodes.
    tree.rebuild();
  }

  // Goes past the facade to the records themselves, so a test can compare them with the outline's
  // nodes or change them behind the outline's back.
  CJobsDB_Batch& jobs() { return *api.impl()->jobs; }

  // Looks the node up anew on each call, which matters after a command has rebuilt part of the
  // tree. Null means the outline has no such job, and tests use that to show a node is gone.
  JobPtr JobNode(int32_t job) {
    JobsTree::Node* node = tree.jobNodeFromJobNumber(job);
    return node ? std::static_pointer_cast<Job>(node->SharedObject()) : nullptr;
  }
  JobPtr StepNode(int32_t job, uint32_t step) {
    JobsTree::Node* node = JobsTree::stepNodeFromStepID(step, tree.jobNodeFromJobNumber(job));
    return node ? std::static_pointer_cast<Job>(node->SharedObject()) : nullptr;
  }
  // Scans the step's children for the first one with this file name. A missing step ends the loop
  // at once, so a missing step and a missing file both give null.
  JobPtr FileNode(int32_t job, uint32_t step, const std::string& name) {
    JobsTree::Node* stepNode = JobsTree::stepNodeFromStepID(step, tree.jobNodeFromJobNumber(job));
    for (size_t i = 0; stepNode && i < stepNode->ChildCount(); ++i) {
      if (JobsTree::JobOf(stepNode->Child(i))->jobFileName() == name)
        return std::static_pointer_cast<Job>(stepNode->Child(i)->SharedObject());
    }
    return nullptr;
  }
  // A file node the tree does not hold (a name the server never listed).
  static JobPtr LooseFile(int32_t job, uint32_t step, const std::string& name) {
    auto file = std::make_shared<Job>();
    file->setJobItemType(Job::kFile);
    file->setJobNumber(job);
    file->setJobStepID(step);
    file->setJobFileName(name);
    // The same type that the opening test receives for the page-buffer job 3003, so a loose file
    // differs from a listed one by its name.
    file->setJobOutputFileType(16);
    return file;
  }
  // Returns void because ASSERT_TRUE needs that. A null node fails the test and leaves the earlier
  // selection in place, as the assertion returns from this method alone.
  void Select(std::vector<JobPtr> jobs) {
    for (const JobPtr& j : jobs) ASSERT_TRUE(j);
    selection.jobs = std::move(jobs);
  }

  // The server's lines up to the first that starts with `prefix` (that one
  // last); the lines read so far when none comes.
  std::vector<std::string> LinesThrough(const std::string& prefix) {
    std::vector<std::string> lines;
    for (;;) {
      // Waits up to five seconds for each line; an empty one means that none came.
      const std::string line = server_->Line(5000);
      if (line.empty()) return lines;
      // Keeps job and batch lines ("JOB" covers both JOBREQUEST and JOBCOMMAND) and drops the
      // rest. The line is stored before the prefix is tested, which is what puts the matching line
      // last.
      if (line.rfind("JOB", 0) == 0 || line.rfind("BATCH", 0) == 0) lines.push_back(line);
      if (line.rfind(prefix, 0) == 0) return lines;
    }
  }
  // A request line without its client number.
  static std::string Bare(const std::string& line) {
    // "JOBCOMMAND 1 3003 7" has its spaces at 10 and 12 and becomes "JOBCOMMAND 3003 7"; the
    // second space is kept as the separator. The line must hold two spaces, since substr throws
    // when the second is not found.
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    return line.substr(0, first) + line.substr(second);
  }
  // Stops at the first match, so two commands of the same kind need two calls, and each call goes
  // on where the last one stopped.
  std::vector<std::string> BareLinesThrough(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& l : LinesThrough(prefix)) lines.push_back(Bare(l));
    return lines;
  }

  JobsTree& tree = JobsTree::sharedJobsTree();
  FixedSelection selection;
  // Declared after the tree and the selection because members are initialised in this order and
  // the constructor is handed both.
  JobCommands commands{api, tree, selection};
  int beeps = 0;
};

using Strings = std::vector<std::string>;

TEST_F(JobCommandsTest, SelectionsEnableTheirCommands) {
  using Check = std::function<bool(JobCommands&)>;
  // Every check runs on every row, so a row also states what must be disabled. Cancel, send,
  // releasePage, remap and graphicMerge are in no row's set and must answer false throughout.
  const std::map<std::string, Check> checks = {
      {"delete", [](JobCommands& c) { return c.canDeleteJobSelection(); }},
      {"flag", [](JobCommands& c) { return c.canFlagJobSelection(); }},
      {"release", [](JobCommands& c) { return c.canReleaseJobSelection(); }},
      {"pause", [](JobCommands& c) { return c.canPauseJobSelection(); }},
      {"cancel", [](JobCommands& c) { return c.canCancelJobSelection(); }},
      {"priority", [](JobCommands& c) { return c.canChangePriorityJobSelection(); }},
      {"send", [](JobCommands& c) { return c.canSendFileSelection(); }},
      {"releasePage", [](JobCommands& c) { return c.canReleasePageSelection(); }},
      {"restart", [](JobCommands& c) { return c.canRestartJobSelection(); }},
      {"copy", [](JobCommands& c) { return c.canCopyJobSelection(); }},
      {"info", [](JobCommands& c) { return c.canJobInfoJobSelection(); }},
      {"edit", [](JobCommands& c) { return c.canEditJobSelection(); }},
      {"remap", [](JobCommands& c) { return c.canRemapInkJobSelection(); }},
      {"outputOptions", [](JobCommands& c) { return c.canOutputOptionsSelection(); }},
      {"open", [](JobCommands& c) { return c.canOpenFileSelection(nullptr); }},
      {"graphicMerge", [](JobCommands& c) { return c.canEditGraphicMergeJobSelection(); }},
  };
  const std::set<std::string> held = {"delete", "flag", "release", "priority",      "restart",
                                      "copy",   "info", "edit",    "outputOptions", "open"};
  StubWindow window;
  struct Row {
    std::string what;
    std::vector<JobPtr> nodes;
    std::set<std::string> enabled;
  };
  // A job together with its own step enables nothing. Against the held job, the flagged complete
  // one lacks delete, release and open, and adding an unflagged job to it does not bring them
  // back.
  const std::vector<Row> rows = {
      {"nothing selected", {}, {}},
      {"a held job", {JobNode(3001)}, held},
      {"a held job and one of its steps", {JobNode(3001), StepNode(3001, 1)}, {}},
      {"a flagged complete job",
       {JobNode(3002)},
       {"flag", "priority", "restart", "copy", "info", "edit", "outputOptions"}},
      {"a flagged and an unflagged job",
       {JobNode(3002), JobNode(3003)},
       {"flag", "priority", "restart", "copy", "info", "edit", "outputOptions"}},
      {"a running job", {JobNode(3004)}, {"pause", "priority", "info"}},
      {"a page buffer and a TIFF page",
       {FileNode(3001, 1, "p1a.pgb"), FileNode(3001, 2, "Held_C.tif")},
       {"delete", "copy", "open"}},
  };
  for (const Row& row : rows) {
    Select(row.nodes);
    for (const auto& [name, check] : checks)
      EXPECT_EQ(check(commands), row.enabled.count(name) == 1) << row.what << ": " << name;
  }

  // The job's output options window is open: its check passes whatever the
  // database says.
  Select({JobNode(3004)});
  // The table above has output options disabled for this running job, so the open window alone
  // turns the answer. It is detached again because the node is shared with the tree and the window
  // is a local.
  selection.jobs.front()->setOutputOptionsWindow(&window);
  EXPECT_TRUE(commands.canOutputOptionsSelection());
  selection.jobs.front()->removeOutputOptionsWindow();

  // The open type is the last node's: a page-buffer job, then a TIFF file.
  int32_t type = -1;
  Select({JobNode(3003), FileNode(3001, 2, "Held_C.tif")});
  EXPECT_TRUE(commands.canOpenFileSelection(&type));
  EXPECT_EQ(type, 4);
  // A step as the last node gives no type: the answer is false and the 4 left from the call before
  // is overwritten with 0.
  Select({JobNode(3003), StepNode(3001, 1)});
  EXPECT_FALSE(commands.canOpenFileSelection(&type));
  EXPECT_EQ(type, 0);

  // Dragged rows: the restart and copy checks by "jobid" and "jobtype".
  const auto dragged = DraggedJobsFromJSON(
      R"([{"jobid":3001,"jobtype":1,"jobstepid":0},{"jobid":3003,"jobtype":3,"jobstepid":1,"jobfilename":"d1.pgb"}])");
  ASSERT_TRUE(dragged);
  EXPECT_TRUE(commands.canCopyJobs(&*dragged));
  EXPECT_FALSE(commands.canRestartJobs(&*dragged));  // a file row is not restartable
  // An empty list and a null pointer are both answered with false.
  const std::vector<DraggedJob> none;
  EXPECT_FALSE(commands.canCopyJobs(&none));
  EXPECT_FALSE(commands.canCopyJobs(nullptr));
}

TEST_F(JobCommandsTest, SwatchAxisLettersFallBackPerAxis) {
  struct Case {
    int32_t code;
    char horizontal, vertical, third;
  };
  // Codes 1, 2 and 5 give the same letter on every axis. An unknown code such as 9 or -1 falls
  // back to C, M and S by axis; 0 does the same on the first two but gives no letter on the third.
  for (const Case& c : {Case{1, 'C', 'C', 'C'}, Case{2, 'M', 'M', 'M'}, Case{5, 'S', 'S', 'S'},
                        Case{0, 'C', 'M', 0}, Case{9, 'C', 'M', 'S'}, Case{-1, 'C', 'M', 'S'}}) {
    EXPECT_EQ(SwatchHorizontalLetter(c.code), c.horizontal) << c.code;
    EXPECT_EQ(SwatchVerticalLetter(c.code), c.vertical) << c.code;
    EXPECT_EQ(SwatchThirdAxisLetter(c.code), c.third) << c.code;
  }
  EXPECT_EQ(commands.printSwatchSheet({.jobNumber = 9999, .name = "x"}), -24003);
  // Horizontal 9 falls back to C, vertical 0 to M, and a third axis of 0 is printed as "-", hence
  // "axes CM-" below. The first SWATCH line is this one, so the unknown job before it sent none.
  EXPECT_EQ(commands.printSwatchSheet({.jobNumber = 3003,
                                       .name = "Sheet",
                                       .horizontalColor = 9,
                                       .verticalColor = 0,
                                       .zAxisColor = 0}),
            0);
  const std::string line = server_->LineStartingWith("SWATCH");
  EXPECT_TRUE(line.ends_with(
      " 3 Sheet job 3003 axes CM- values 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 layout 0"))
      << line;
}

TEST_F(JobCommandsTest, BatchCommandsSendOneRowOfTheSelectedNodesJobs) {
  // An empty selection counts as done: both calls answer 0 and send nothing, as the first BATCH
  // line read below belongs to the later release.
  Select({});
  EXPECT_EQ(commands.releaseBatchJobSelection(), 0);
  EXPECT_EQ(commands.deleteBatchJobSelection(), 0);

  // A step node adds its job: once per node.
  Select({JobNode(3001), StepNode(3001, 1), JobNode(3003)});
  EXPECT_EQ(commands.releaseBatchJobSelection(), 0);
  EXPECT_EQ(BareLinesThrough("BATCH").back(), "BATCH 1 -1 3001 3001 3003");
  // The number after BATCH is the command and the next one the workflow: restart sends 2 with
  // workflow 2, while release sent 1 with -1. Job 3001 again appears twice.
  EXPECT_EQ(commands.restartBatchJobSelectionToWorkflowID(2), 0);
  EXPECT_EQ(BareLinesThrough("BATCH").back(), "BATCH 2 2 3001 3001 3003");
  const auto dragged = DraggedJobsFromJSON(R"([{"jobid":3004,"jobtype":1}])");
  EXPECT_EQ(commands.doBatchJobArray(&*dragged, 8, -1), 0);
  EXPECT_EQ(BareLinesThrough("BATCH").back(), "BATCH 8 -1 3004");
  const std::vector<DraggedJob> none;
  // Unlike an empty selection, an empty or null list of dragged rows is an error.
  EXPECT_EQ(commands.restartJobs(&none, 1), -24003);
  EXPECT_EQ(commands.restartJobs(nullptr, 1), -24003);
}

TEST_F(JobCommandsTest, BatchDeleteSendsFilesOneByOneAndJobsAsOneBatch) {
  // Two files and a job: the files go first, each by itself.
  Select({FileNode(3001, 1, "p1a.pgb"), JobNode(3003), FileNode(3001, 1, "p1b.pgb")});
  EXPECT_EQ(commands.deleteBatchJobSelection(), 0);
  // Type 17 deletes one file. The type 22 request goes with the batch of jobs: the delete of files
  // alone further down sends neither.
  EXPECT_EQ(BareLinesThrough("BATCH"),
            (Strings{"JOBREQUEST type 17 3001 1 p1a.pgb", "JOBREQUEST type 17 3001 1 p1b.pgb",
                     "JOBREQUEST type 22", "BATCH 3 -1 3003"}));
  EXPECT_FALSE(FileNode(3001, 1, "p1a.pgb"));  // the step's node was rebuilt
  EXPECT_TRUE(FileNode(3001, 1, "p3a.pgb"));

  // Files only: their results, and no empty batch.
  Select({FileNode(3001, 1, "p3a.pgb"), FileNode(3001, 1, "p3b.pgb"),
          FileNode(3001, 2, "Held_C.tif")});
  EXPECT_EQ(commands.deleteBatchJobSelection(), 0);
  // Serves as an end mark. No batch is expected, so there is no line of its own to wait for;
  // reading up to this entry shows that nothing came between it and the file deletes.
  EXPECT_EQ(commands.createJobLogEntry(3001, 7, "after the files"), 0);
  EXPECT_EQ(
      BareLinesThrough("JOBREQUEST type 12"),
      (Strings{"JOBREQUEST type 17 3001 1 p3a.pgb", "JOBREQUEST type 17 3001 1 p3b.pgb",
               "JOBREQUEST type 17 3001 2 Held_C.tif", "JOBREQUEST type 12 3001 after the files"}));
}

TEST_F(JobCommandsTest, BatchDeleteAnswersTheFirstFileErrorAndStillSendsItsJobs) {
  server_->Control("job refuse 17");
  // The refusal must be in force before the delete is sent, so the server's confirmation is
  // awaited first.
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL job");
  Select({JobNode(3001), FileNode(3003, 1, "d1.pgb"), FileNode(3003, 1, "d2.pgb")});
  const int result = commands.deleteBatchJobSelection();
  EXPECT_NE(result, 0);
  EXPECT_NE(result, -24032);
  // The first refusal ends the file deletes: d1.pgb was asked for, d2.pgb never was and keeps its
  // node. The selected job still goes out, after the files although it was selected before them.
  EXPECT_EQ(BareLinesThrough("BATCH"),
            (Strings{"JOBREQUEST type 17 3003 1 d1.pgb", "JOBREQUEST type 22", "BATCH 3 -1 3001"}));
  EXPECT_TRUE(FileNode(3003, 1, "d2.pgb"));
}

TEST_F(JobCommandsTest, DeleteFlagAndPriorityChangeTheOutlineAtOnce) {
  // A flagged job is refused before anything is sent.
  EXPECT_EQ(commands.deleteJob(*JobNode(3002)), -24024);
  EXPECT_TRUE(JobNode(3002));

  // A job the list no longer holds still leaves the outline.
  {
    // Removes the record and leaves the outline alone, so the node for 3004 is now stale. The lock
    // is needed because the synchronisation thread works on the same list.
    CModelLock lock;
    ASSERT_EQ(jobs().RemoveJob(jobs().FindJob(3004)), 0);
  }
  EXPECT_EQ(commands.deleteJob(*JobNode(3004)), 0);
  EXPECT_FALSE(JobNode(3004));

  // Priority: job command 7, then the node shows it, and so does its open
  // information window.
  StubWindow info;
  JobNode(3003)->setJobInfoWindow(&info);
  Select({JobNode(3003)});
  EXPECT_EQ(commands.changePriorityJobSelection(5), 0);
  EXPECT_EQ(BareLinesThrough("JOBCOMMAND").back(), "JOBCOMMAND 3003 7");
  // The node has the new value as soon as the call returns; no rebuild of the tree comes in
  // between.
  EXPECT_EQ(JobNode(3003)->jobPriorityValue(), 5);
  EXPECT_EQ(info.updates, 1);

  // Flag: the opposite of the first job's flag, on every job.
  Select({JobNode(3002), JobNode(3003)});
  // Job 3002 is first and flagged, so the command clears the flag on both. With 3003 first it
  // would have set it on both.
  EXPECT_TRUE(commands.jobFlaggedState());
  EXPECT_EQ(commands.flagJobSelection(), 0);
  EXPECT_FALSE(jobs().IsJobFlagged(3002));
  EXPECT_FALSE(jobs().IsJobFlagged(3003));
  EXPECT_FALSE(JobNode(3002)->jobFlagged());
  EXPECT_EQ(BareLinesThrough("JOBCOMMAND"), (Strings{"JOBCOMMAND 3002 13"}));
  // Job 3003 had no flag to lose, yet its open window is refreshed along with the others, from 1
  // to 2.
  EXPECT_EQ(info.updates, 2);
  // The window is a local of this test, while the node stays in the shared tree.
  JobNode(3003)->removeInfoWindow();
}

TEST_F(JobCommandsTest, ListsLogEntriesAndCopiesNameWhatTheServerIsSent) {
  // Release pages: page 3 listed before page 1 sends page 3's files only.
  Select({FileNode(3001, 1, "p3a.pgb"), FileNode(3001, 1, "p1a.pgb")});
  // One selected file stands for its whole page: p3b.pgb was not selected but is sent with
  // p3a.pgb.
  EXPECT_EQ(commands.releasePageSelectionList(), 0);
  EXPECT_EQ(BareLinesThrough("JOBREQUEST").back(), "JOBREQUEST type 23 3001 1 p3a.pgb p3b.pgb");
  // The same selection sent as files gives exactly the two selected names in their order, with the
  // same request type.
  EXPECT_EQ(commands.sendFileSelectionList(), 0);
  EXPECT_EQ(BareLinesThrough("JOBREQUEST").back(), "JOBREQUEST type 23 3001 1 p3a.pgb p1a.pgb");

  EXPECT_EQ(commands.createJobLogEntry(3003, 2, "checked by hand"), 0);
  EXPECT_EQ(BareLinesThrough("JOBREQUEST").back(), "JOBREQUEST type 12 3003 checked by hand");
  EXPECT_EQ(commands.createJobLogEntry(9999, 2, "nobody"), -24003);

  // Copy with -1 takes the node's own workflow; a step node copies nothing.
  EXPECT_EQ(commands.copyJob(*FileNode(3001, 1, "p1b.pgb"), -1), 0);
  EXPECT_EQ(BareLinesThrough("JOBREQUEST").back(), "JOBREQUEST type 20 3001 1 p1b.pgb to 1");
  // Answers 0 without a request: the next JOBREQUEST read is already the one for the dragged file.
  EXPECT_EQ(commands.copyJob(*StepNode(3001, 1), 2), 0);
  const auto dragged = DraggedJobsFromJSON(
      R"([{"jobid":3001,"jobtype":3,"jobstepid":1,"jobfilename":"p1a.pgb"},{"jobid":3001,"jobtype":2}])");
  EXPECT_EQ(commands.copyJobs(&*dragged, -1), 0);  // dragged rows keep -1
  EXPECT_EQ(BareLinesThrough("JOBREQUEST").back(), "JOBREQUEST type 20 3001 1 p1a.pgb to -1");
  // A whole job is copied by job command 9, where a single file went out as request type 20.
  EXPECT_EQ(commands.copyJob(*JobNode(3003), -1), 0);
  EXPECT_EQ(BareLinesThrough("JOBCOMMAND").back(), "JOBCOMMAND 3003 9");
}

TEST_F(JobCommandsTest, NamesThatDoNotFitTheirFieldSendNothing) {
  api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
  // 130 kana are 260 bytes in Shift JIS: one more than the field holds.
  std::string tooLong;
  for (int i = 0; i < 130; ++i) tooLong += "\xE3\x81\x82";  // U+3042
  std::string fits;
  // The limit counts converted bytes: 129 kana are 387 bytes in UTF-8 but 258 in Shift JIS, and
  // they fit.
  for (int i = 0; i < 129; ++i) fits += "\xE3\x81\x82";
  const std::vector<JobPtr> unusable = {LooseFile(3001, 1, tooLong),
                                        LooseFile(3001, 1, "bad \xFF name")};
  for (const JobPtr& file : unusable) {
    EXPECT_EQ(commands.deleteJob(*file), JobCommands::kUnusableFileName);
    EXPECT_EQ(commands.sendFile(*file), JobCommands::kUnusableFileName);
    EXPECT_EQ(commands.copyJob(*file, 1), JobCommands::kUnusableFileName);
    // The good file comes first, to show that one unusable name refuses the whole list instead of
    // being left out of it.
    Select({FileNode(3001, 1, "p1a.pgb"), file});
    EXPECT_EQ(commands.sendFileSelectionList(), JobCommands::kUnusableFileName);
    EXPECT_FALSE(commands.canSendFileSelection());
  }
  EXPECT_EQ(commands.createJobLogEntry(3001, 1, std::string(128, 'n')),
            DIZEzuAPI::kTextTooLongForField);
  // A name that fits goes out (unknown to the step: the copy is the server's
  // business).
  EXPECT_EQ(commands.copyJobFileName(fits, 1, 3001, 1), 0);
  // Reads up to the first request since the log-in. Its being the copy, with no other job or batch
  // line before it, shows that none of the refused calls above reached the server.
  const Strings lines = LinesThrough("JOBREQUEST");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find(" type 20 3001 1 "), lines[0].find(" type "));
}

TEST_F(JobCommandsTest, OpeningHandsTheCopiedSelectionToTheViewerByType) {
  std::vector<std::pair<uint32_t, size_t>> opened;
  // Takes the viewer's place and records the type and the number of jobs in each call.
  commands.setOpener([&](uint32_t type, const std::vector<const Job*>& jobs) {
    opened.emplace_back(type, jobs.size());
    return 0;
  });
  Select({});
  EXPECT_EQ(commands.openFileSelection(), 0);
  Select({StepNode(3001, 1)});
  EXPECT_EQ(commands.openFileSelection(), 0);
  // Both the empty selection and the step answered 0, so the beep is the sign that there was
  // nothing to open.
  EXPECT_EQ(beeps, 2);
  Select({JobNode(3003)});
  EXPECT_EQ(commands.openFileSelection(), 0);
  Select({FileNode(3001, 2, "Held_C.tif")});
  EXPECT_EQ(commands.openFileSelection(), 0);
  EXPECT_EQ(opened, (std::vector<std::pair<uint32_t, size_t>>{{16, 1}, {4, 1}}));
  // A page-buffer job and TIFF pages, either way round, are said to be of
  // two kinds, and nothing is opened: the kind of the last one named the
  // view, which refused the other with words that did not fit (-20001,
  // -25002).
  for (const std::vector<JobPtr>& mixed :
       {std::vector<JobPtr>{JobNode(3003), FileNode(3001, 2, "Held_C.tif")},
        std::vector<JobPtr>{FileNode(3001, 2, "Held_C.tif"), JobNode(3003)}}) {
    Select(mixed);
    EXPECT_EQ(commands.openFileSelection(), JobCommands::kMixedFileKinds);
  }
  EXPECT_EQ(opened.size(), 2u);
  // Mixed kinds are reported by the result code and do not beep.
  EXPECT_EQ(beeps, 2);
}

TEST_F(JobCommandsTest, OutputOptionsHelpersReadTheTicket) {
  JobCommands::OutputSettings settings;
  // The later assertions rely on these values coming from the job's ticket, since the settings
  // object starts out fresh.
  EXPECT_EQ(commands.getOutputOptionsSettingsForJob(3003, settings), 0);
  EXPECT_EQ(settings.pageCount, 3u);
  EXPECT_EQ(settings.copyCount, 0u);
  EXPECT_EQ(settings.allPages, 1);
  EXPECT_EQ(settings.doCollate, 1);
  EXPECT_EQ(settings.doReversePages, 1);
  EXPECT_TRUE(commands.getJobReprocessDefaultSetting(3003));
  EXPECT_FALSE(commands.getJobReprocessDefaultSetting(3001));
  // An unknown job gives the plain defaults, false here and 0 pages below, and not an error code.
  EXPECT_FALSE(commands.getJobReprocessDefaultSetting(9999));
  EXPECT_EQ(commands.getTotalPagesInJob(9999), 0u);

  // Storing needs this client's lock.
  settings.copyCount = 2;
  EXPECT_EQ(commands.setOutputOptionsSettingsForJob(3003, settings), -24005);
  EXPECT_EQ(commands.lockJob(3003), 0);
  EXPECT_EQ(commands.setOutputOptionsSettingsForJob(3003, settings), 0);
  EXPECT_EQ(commands.unlockJob(3003), 0);
  Strings sent;
  // Each call takes one line, so the loop collects the three commands in order: lock (5), store
  // (11), unlock (6). Lock comes first, so the store refused with -24005 sent nothing.
  for (int i = 0; i < 3; ++i) sent.push_back(BareLinesThrough("JOBCOMMAND").back());
  EXPECT_EQ(sent, (Strings{"JOBCOMMAND 3003 5", "JOBCOMMAND 3003 11", "JOBCOMMAND 3003 6"}));
}

}  // namespace
