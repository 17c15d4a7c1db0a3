// Job actions of a RIP input against the stand-in RIP: output into fresh
// page-buffer names, delete, the manual routes through the program files
// (run in Ghostscript after the stub prolog), the failures part-way, and the
// header rewrites of page buffers in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/RIPPrograms.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tests/inputs/GhostscriptSupport.h"
#include "tests/inputs/JobEntries.h"
#include "tools/pgb-make/PgbWriter.h"
#include "tools/rip-standin/Server.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that line ends and page-buffer bytes arrive unchanged. A file that cannot be
// opened gives an empty string, so a comparison with non-empty text then fails instead of
// throwing.
std::string ReadPgbFile(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using fixtures::Job;
using fixtures::Page;
using fixtures::Separation;

// The refused names each miss the form in one way: too few digits, a letter beyond F, a longer or
// shorter extension, or an underscore for the dot. "+000002A" has the right length, and a parser
// built on strtoul would take the sign, so the digits have to be checked as characters.
TEST(PageBufferNames, OnlyEightHexDigitsAndPGBCount) {
  const struct {
    const char* name;
    bool counts;
    uint32_t number;
  } cases[] = {
      {"0000002A.PGB", true, 0x2A}, {"0000002A.pgb", true, 0x2A}, {"0000002a.PgB", true, 0x2A},
      {"FFFFFFFF.PGB", true, ~0u},  {"2A.PGB", false, 0},         {"0000002G.PGB", false, 0},
      {"0000002A.PGBX", false, 0},  {"0000002A_PGB", false, 0},   {"0000002A.TIF", false, 0},
      {"+000002A.PGB", false, 0},   {"0000002A.PG", false, 0},    {"", false, 0},
  };
  for (const auto& c : cases) {
    uint32_t number = 0;
    EXPECT_EQ(CRIPJobManager::ParsePageBufferName(c.name, number), c.counts) << c.name;
    // The number is compared just for accepted names; what a refused name leaves in it is not part
    // of the contract checked here.
    if (c.counts) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
  EXPECT_EQ(CRIPJobManager::PageBufferName(2), "00000002.PGB");
  EXPECT_EQ(CRIPJobManager::PageBufferName(0x2C), "0000002C.PGB");
  // The number is wider than 32 bits here: 0x100000000 comes out with nine digits instead of
  // wrapping to 00000000. The refusal messages further down rely on this to show the name that did
  // not fit.
  EXPECT_EQ(CRIPJobManager::PageBufferName(0x100000000ull), "100000000.PGB");
}

class RIPJobActions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"PGB/TVDHold", "PGB/TVDApproved", "PGB/TVDRejected", "PGB/MediaSavingDir", "Data"})
      fs::create_directories(vol.Posix(f));
    ripstandin::Options options;
    options.behaviour = Behaviour();
    rip = std::make_unique<ripstandin::Server>(options);
    ASSERT_TRUE(rip->Start());
    input.SetName("RIP");
    input.SetFolder(vol.Hfs("PGB:").c_str());
    input.SetHost("127.0.0.2");
    input.port = rip->Port();
    input.connectionId = 1;
    // The manager gets pointers to fixture members. As jobs is declared last it is destroyed
    // first, while the store and the input still exist.
    jobs.SetContext({.store = &store, .input = &input});
  }
  // The hook is set through a free function and not held by the fixture, so a test that stops
  // early on a failed assertion would otherwise pass its injected errors on to the next one.
  void TearDown() override { platform::SetFileHook({}); }
  virtual ripstandin::Behaviour Behaviour() const { return ripstandin::Behaviour::kNormal; }

  // A file of the page buffer folder (or one of its state folders).
  void File(const std::string& rel) { std::ofstream(vol.Posix("PGB/" + rel)) << rel; }
  // Lists one level, with folders among the names: the state folders appear in the set for "PGB",
  // but their contents do not. Being a set, it compares without regard to the order of the
  // directory scan.
  std::set<std::string> Entries(const std::string& rel = "PGB") {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(vol.Posix(rel)))
      names.insert(e.path().filename().string());
    return names;
  }
  // The stored list, read back.
  std::unique_ptr<CRIPJobManager> Stored() {
    // A second manager on the same store and input sees what was saved, so a change made just in
    // the memory of `jobs` does not show up here.
    auto reloaded = std::make_unique<CRIPJobManager>(nullptr);
    reloaded->SetContext({.store = &store, .input = &input});
    reloaded->LoadJobs();
    return reloaded;
  }
  // Every separation of the stored list names a file in its job's folder.
  bool StoredListMatchesFolders() {
    // The check runs from the list to the disk: a stored separation without its file fails, while
    // a file that no separation names goes unnoticed. Tests that care about leftovers compare
    // Entries as well.
    const auto stored = Stored();
    for (int32_t j = 0; j < stored->GetJobCount(); ++j) {
      const SJobEntry& job = *stored->GetJob(j);
      std::string folder;
      // The folder follows from the stored status, so a job whose status was saved without its
      // files being moved, or the other way round, is caught here. A status that has no folder
      // counts as a mismatch.
      if (!JobFolderForKind(job.status, input.folder.c_str(), folder)) return false;
      for (int32_t p = 0; p < job.GetPageCount(); ++p)
        for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s)
          if (!FileExists((folder + job.GetPage(p).GetSeparation(s).path).c_str())) return false;
    }
    return true;
  }
  // The programs the stand-in received on its program port, waiting up to
  // five seconds for `expected` of them. Links an action opened and then
  // aborted without sending anything are left out.
  std::vector<std::string> Received(size_t expected) {
    std::vector<std::string> programs;
    // 500 rounds of 10 ms make up the five seconds. The list is rebuilt in each round, as a
    // capture may still have been empty in the round before.
    for (int round = 0; round < 500; ++round) {
      programs.clear();
      for (const auto& capture : rip->ProgramPort())
        if (!capture.bytes.empty()) programs.push_back(capture.bytes);
      // Waiting for the next port too lets a caller read NextPort straight afterwards. With
      // `expected` 0 the condition holds in the first round, so the call returns at once with what
      // has arrived so far; more programs than expected are returned as well.
      if (programs.size() >= expected && rip->NextPort().size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return programs;
  }
  // Expected programs come from the same generator the actions are compared against, so the byte
  // comparison pins the names and their order. What such a program does is checked separately by
  // running it in Ghostscript.
  static std::string OutputProgram(const std::vector<std::string>& names) {
    std::string program;
    EXPECT_TRUE(MakeJobProgram(JobProgramKind::kOutput, names, program));
    return program;
  }

  // Declared before the store, whose path lies on this volume, so the volume is constructed first
  // and destroyed after it.
  platform::ScratchVolume vol{"RIPVol"};
  CTickingCoreHelper ticks{1};
  CScriptedMessageBoxes boxes;
  std::unique_ptr<ripstandin::Server> rip;
  CDataBase store{"RIPVol:Data:"};
  CRIPConnection input;
  CRIPJobManager jobs{nullptr};
};

TEST_F(RIPJobActions, OutputMovesHeldAndApprovedFilesToFreshNamesAndTheRIPQueuesThem) {
  File("TVDHold/Shared.PGB");  // one file of two separations
  File("TVDHold/Page2.PGB");
  File("TVDApproved/Approved.PGB");
  File("TVDRejected/Rejected.PGB");
  File("TVDHold/Closed.PGB");
  // Both separations of the first page name one file. The output therefore has to move it once and
  // give both separations the same new name; a second move would find no source.
  ASSERT_TRUE(
      jobs.InsertJob(0, Job(1, kJobHeld,
                            {Page({Separation("Shared.PGB", 0), Separation("Shared.PGB", 1)}, 2),
                             Page({Separation("Page2.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(1, Job(2, kJobRejected, {Page({Separation("Rejected.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(2, Job(3, kJobApproved, {Page({Separation("Approved.PGB")})})));
  // Held like the first job, but built with a final false argument: the output passes over it, and
  // its file and status stay as they are.
  ASSERT_TRUE(jobs.InsertJob(3, Job(4, kJobHeld, {Page({Separation("Closed.PGB")})}, false)));
  // Answers are queued ahead of the call, in the order in which the questions will come up.
  boxes.QueueAnswer(true);
  bool changed = false;
  ASSERT_TRUE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(boxes.warnings.empty());

  // File() writes a file's original relative path into it, so the content tells where a renamed
  // page buffer came from. Numbers are given in list order: the shared file takes 2, Page2 takes
  // 3, and the approved job, third in the list, takes 4.
  EXPECT_EQ(ReadPgbFile(vol.Posix("PGB/00000002.PGB")), "TVDHold/Shared.PGB");
  EXPECT_EQ(ReadPgbFile(vol.Posix("PGB/00000003.PGB")), "TVDHold/Page2.PGB");
  EXPECT_EQ(ReadPgbFile(vol.Posix("PGB/00000004.PGB")), "TVDApproved/Approved.PGB");
  EXPECT_EQ(Entries("PGB/TVDHold"), std::set<std::string>{"Closed.PGB"});
  const SJobEntry& held = *jobs.GetJob(0);
  EXPECT_EQ(held.status, kJobActiveInRIP);
  EXPECT_STREQ(held.GetPage(0).GetSeparation(0).path, "00000002.PGB");
  EXPECT_STREQ(held.GetPage(0).GetSeparation(1).path, "00000002.PGB");
  EXPECT_STREQ(held.GetPage(1).GetSeparation(0).path, "00000003.PGB");
  EXPECT_EQ(jobs.GetJob(1)->status, kJobRejected);
  EXPECT_EQ(jobs.GetJob(2)->status, kJobActiveInRIP);
  EXPECT_EQ(jobs.GetJob(3)->status, kJobHeld);
  EXPECT_TRUE(StoredListMatchesFolders());
  EXPECT_EQ(Stored()->GetJob(2)->status, kJobActiveInRIP);

  // The RIP got the program byte for byte; run by the RIP each new name is
  // queued once.
  const auto programs = Received(1);
  // A fatal check, since the next lines index into the list.
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0], OutputProgram({"00000002.PGB", "00000003.PGB", "00000004.PGB"}));
  // The queue is switched off before the names are added and on again after the last, so the run
  // shows both the bracket and the order. The shared file appears once although two separations
  // use it.
  EXPECT_EQ(RunInGhostscript(programs[0]),
            "pgbenable false\n"
            "pgbaddtoactivequeue 00000002.PGB\n"
            "pgbaddtoactivequeue 00000003.PGB\n"
            "pgbaddtoactivequeue 00000004.PGB\n"
            "pgbenable true\n");
  // One output leads to one wait program on the next port, whatever the number of page buffers.
  ASSERT_EQ(rip->NextPort().size(), 1u);
  EXPECT_EQ(rip->NextPort()[0].bytes, std::string(kWaitProgram));
}

// The first fresh name is the highest valid number plus 2: an empty folder gives 0 + 2 = 2, and
// 0x2A gives 0x2C, with 2A.PGB and 0000002G.PGB ignored. 0x7FFFFFFF + 2 = 0x80000001 would go
// wrong in signed 32-bit arithmetic, and 0xFFFFFFFD + 2 = 0xFFFFFFFF is the last number that fits.
TEST_F(RIPJobActions, FreshNamesFollowTheHighestNumberInTheFolder) {
  const struct {
    std::vector<std::string> present;
    const char* first;
  } cases[] = {
      {{}, "00000002.PGB"},
      {{"0000002a.pgb", "2A.PGB", "0000002G.PGB", "TVDHold.lck"}, "0000002C.PGB"},
      {{"7FFFFFFF.PGB", "0000002A.PGB"}, "80000001.PGB"},
      {{"FFFFFFFD.PGB"}, "FFFFFFFF.PGB"},
  };
  int32_t number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // The folder is emptied in each round, because the file put out in the round before would
    // count towards the highest number.
    fs::remove_all(vol.Posix("PGB"));
    fs::create_directories(vol.Posix("PGB/TVDHold"));
    for (const std::string& name : c.present) File(name);
    File("TVDHold/Job.PGB");
    while (jobs.GetJobCount() > 0) jobs.RemoveJob(0);
    ASSERT_TRUE(jobs.InsertJob(0, Job(number++, kJobHeld, {Page({Separation("Job.PGB")})})));
    boxes.QueueAnswer(true);
    bool changed = false;
    ASSERT_TRUE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
    EXPECT_EQ(ReadPgbFile(vol.Posix(std::string("PGB/") + c.first)), "TVDHold/Job.PGB");
    EXPECT_STREQ(jobs.GetJob(0)->GetPage(0).GetSeparation(0).path, c.first);
  }
  // Nothing to output: nothing reserved, and the RIP still gets head and tail.
  boxes.QueueAnswer(true);
  // The one job left is already active in the RIP. FFFFFFFF.PGB is still in the folder, so a
  // further name would not fit in 32 bits; the output succeeds because it needs none.
  bool changed = false;
  ASSERT_TRUE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
  const auto programs = Received(5);
  ASSERT_EQ(programs.size(), 5u);
  EXPECT_EQ(programs[4], OutputProgram({}));
}

// Two held files need two names in a row, so a case can fail on the first or on the second.
// FFFFFFFD gives FFFFFFFF and then 100000000, which is refused. In the last case the highest file
// is 1, so the names are 3 and 4; the folder called 00000004.PGB does not raise the highest
// number, it just blocks the name.
TEST_F(RIPJobActions, NamesThatWouldWrapOrCollideAreRefusedAndNothingIsLeftReserved) {
  File("TVDHold/A.PGB");
  File("TVDHold/B.PGB");
  ASSERT_TRUE(jobs.InsertJob(0, Job(1, kJobHeld, {Page({Separation("A.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(1, Job(2, kJobHeld, {Page({Separation("B.PGB")})})));
  const struct {
    std::vector<std::string> files, folders;
    const char* refused;
  } cases[] = {
      // FFFFFFFF + 2 lies beyond 32 bits: no name wraps to 00000001.
      {{"FFFFFFFF.PGB", "00000001.PGB"}, {}, "100000001.PGB"},
      {{"FFFFFFFD.PGB"}, {}, "100000000.PGB"},  // the first fits, the second does not
      // A folder under the second name cannot be reserved; the first name goes again.
      {{"00000001.PGB"}, {"00000004.PGB"}, "00000004.PGB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    // Entries returns a copy of the names, so removing the files inside the loop does not disturb
    // a running directory scan. This also clears the lock file of the round before, which keeps it
    // out of `before`.
    for (const auto& e : Entries()) fs::remove_all(vol.Posix("PGB/" + e));
    fs::create_directories(vol.Posix("PGB/TVDHold"));
    File("TVDHold/A.PGB");
    File("TVDHold/B.PGB");
    for (const std::string& name : c.files) File(name);
    for (const std::string& name : c.folders) fs::create_directories(vol.Posix("PGB/" + name));
    // Taken after the case's files and folders are in place and before the output runs, so a
    // reserved name left behind would show up as a difference.
    const auto before = Entries();
    boxes.warnings.clear();
    boxes.QueueAnswer(true);
    bool changed = false;
    EXPECT_FALSE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
    EXPECT_FALSE(changed);
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_EQ(boxes.warnings[0], std::string("Error in Outputting Job.\rCould not create Page "
                                             "Buffer:\r  '") +
                                     c.refused + "'");
    std::set<std::string> after = Entries();
    // The output may leave its lock file in the folder. That is not a reserved name, and erasing
    // it does nothing if it is absent.
    after.erase("TVDHold.lck");
    EXPECT_EQ(after, before);
    EXPECT_EQ(Entries("PGB/TVDHold"), (std::set<std::string>{"A.PGB", "B.PGB"}));
    EXPECT_EQ(jobs.GetJob(0)->status, kJobHeld);
  }
  // Checked after the loop, so it covers the three refusals together: a refused output sends no
  // program.
  EXPECT_TRUE(Received(0).empty());
}

// The fresh numbers depend on a complete listing of the folder, so failing to open it and failing
// while reading it both have to stop the output. The number in brackets is the errno value: 13 for
// EACCES, 5 for EIO.
TEST_F(RIPJobActions, AnUnreadablePageBufferFolderStopsTheOutputBeforeAnythingMoves) {
  File("TVDHold/A.PGB");
  ASSERT_TRUE(jobs.InsertJob(0, Job(1, kJobHeld, {Page({Separation("A.PGB")})})));
  const struct {
    platform::FileOp op;
    int error;
    const char* reason;
  } cases[] = {
      {platform::FileOp::OpenFolder, EACCES, "Directory scan initialisation error (13)"},
      {platform::FileOp::ListFolder, EIO, "Directory scan error (5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    platform::SetFileHook([&](const platform::FileEvent& e) {
      // A value other than 0 makes the operation fail with that error. Matching the end of the
      // path limits the failure to the page buffer folder itself and leaves its state folders
      // readable.
      return e.op == c.op && e.path.ends_with("/PGB") ? c.error : 0;
    });
    boxes.warnings.clear();
    boxes.QueueAnswer(true);
    bool changed = false;
    EXPECT_FALSE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
    // Cleared within the round, as the hook refers to `c`, which ends with it.
    platform::SetFileHook({});
    EXPECT_EQ(boxes.warnings,
              std::vector<std::string>{"Error in Outputting Job.\rCan't read Output Folder:\r  "
                                       "'RIPVol:PGB:'\r" +
                                       std::string(c.reason)});
    EXPECT_EQ(Entries("PGB/TVDHold"), std::set<std::string>{"A.PGB"});
    EXPECT_EQ(jobs.GetJob(0)->status, kJobHeld);
  }
}

// Jobs go out one after another, and a job counts as a whole. Done.PGB leaves as 2; First.PGB is
// moved, then Stuck.PGB fails, so First.PGB has to return under its old name. Later.PGB is not
// tried after that.
TEST_F(RIPJobActions, AFailedMoveLeavesNoReservedFileAndASavedListThatMatchesTheFolders) {
  File("TVDHold/Done.PGB");
  File("TVDHold/First.PGB");
  File("TVDHold/Stuck.PGB");
  File("TVDHold/Later.PGB");
  ASSERT_TRUE(jobs.InsertJob(0, Job(1, kJobHeld, {Page({Separation("Done.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(
      1, Job(2, kJobHeld, {Page({Separation("First.PGB")}), Page({Separation("Stuck.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(2, Job(3, kJobHeld, {Page({Separation("Later.PGB")})})));
  // A notes file that job 2 had keeps its place while the job stays held.
  std::ofstream(vol.Posix("PGB/TVDHold/00000002.txt")) << "note\r";
  platform::SetFileHook([&](const platform::FileEvent& e) {
    // Matches on the source path in the hold folder, so the moves of Done.PGB and First.PGB, and
    // the way back for First.PGB, go through.
    return e.op == platform::FileOp::Rename && e.path.ends_with("/TVDHold/Stuck.PGB") ? EIO : 0;
  });
  boxes.QueueAnswer(true);
  bool changed = false;
  EXPECT_FALSE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
  platform::SetFileHook({});
  // The output reports failure and a change at the same time, because the first job did go out. A
  // caller has to look at `changed` even when the result is false.
  EXPECT_TRUE(changed);
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_TRUE(boxes.warnings[0].starts_with(
      "Error in Outputting Page/Separation.\rCould not move file:\r  'Page 1"))
      << boxes.warnings[0];
  EXPECT_TRUE(boxes.warnings[0].ends_with("PGB:TVDHold:Stuck.PGB'")) << boxes.warnings[0];

  // Job 1 went out; job 2 is back whole in the hold folder, job 3 untouched;
  // not one empty reserved name is left.
  std::set<std::string> pgb = Entries();
  pgb.erase("TVDHold.lck");
  // The one new file is the page buffer of the job that went out; the names meant for the other
  // three files are gone again.
  EXPECT_EQ(pgb, (std::set<std::string>{"00000002.PGB", "TVDHold", "TVDApproved", "TVDRejected",
                                        "MediaSavingDir"}));
  EXPECT_EQ(Entries("PGB/TVDHold"),
            (std::set<std::string>{"First.PGB", "Stuck.PGB", "Later.PGB", "00000002.txt"}));
  EXPECT_EQ(ReadPgbFile(vol.Posix("PGB/TVDHold/00000002.txt")), "note\r");
  const auto stored = Stored();
  ASSERT_EQ(stored->GetJobCount(), 3);
  EXPECT_EQ(stored->GetJob(0)->status, kJobActiveInRIP);
  EXPECT_EQ(stored->GetJob(1)->status, kJobHeld);
  // The old path is back in the stored list too, not just on disk; otherwise the held job would
  // point to a page buffer name that no longer exists.
  EXPECT_STREQ(stored->GetJob(1)->GetPage(0).GetSeparation(0).path, "First.PGB");
  EXPECT_EQ(stored->GetJob(2)->status, kJobHeld);
  EXPECT_TRUE(StoredListMatchesFolders());
  // The RIP is told of the job that went out.
  const auto programs = Received(1);
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0], OutputProgram({"00000002.PGB"}));

  // The lock of the RIP was released: the next output takes it and goes on.
  boxes.QueueAnswer(true);
  ASSERT_TRUE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
  // Empty means that the notes file has left the hold folder as well, now that its job is no
  // longer held.
  EXPECT_TRUE(Entries("PGB/TVDHold").empty());
  EXPECT_TRUE(StoredListMatchesFolders());
}

// A RIP that refuses every connection: the manual routes.
class RIPJobActionsManually : public RIPJobActions {
 protected:
  ripstandin::Behaviour Behaviour() const override { return ripstandin::Behaviour::kNoListener; }
};

TEST_F(RIPJobActionsManually, OutputStoresTheProgramWhichTheRIPRunsAndThenDeletes) {
  File("TVDHold/Job.PGB");
  File("TVDApproved/Other.PGB");
  ASSERT_TRUE(jobs.InsertJob(0, Job(1, kJobHeld, {Page({Separation("Job.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(1, Job(2, kJobApproved, {Page({Separation("Other.PGB")})})));

  // Declining the manual route changes nothing.
  boxes.QueueAnswer(true);
  // The first answer lets the output start; this one declines the manual route offered once the
  // RIP cannot be reached.
  boxes.QueueAnswer(false);
  bool changed = false;
  EXPECT_FALSE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
  ASSERT_EQ(boxes.yesNoQuestions.size(), 1u);
  EXPECT_EQ(boxes.yesNoQuestions[0],
            "Error in Outputting Job.\rRIP can't be found on the network:\r  '127.0.0.2'\rDo you "
            "want to Output the Job manually?");
  EXPECT_EQ(Entries("PGB/TVDHold"), std::set<std::string>{"Job.PGB"});

  boxes.QueueAnswer(true);
  boxes.QueueAnswer(true);
  ASSERT_TRUE(jobs.Output(OutputLayout::kAsInputSays, "", changed, nullptr));
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_EQ(boxes.warnings[0],
            "Either 'Re-Boot' your RIP, or go 'Print File...' on 'TVDOutput.ps' (in the RIP's Page "
            "buffer folder) to add your Job to the RIP's Output Controller.");
  // The names still start at 2 after the declined attempt, so that attempt left nothing reserved.
  // The trailer follows the program, and the run below shows the stored file removing itself.
  EXPECT_EQ(ReadPgbFile(vol.Posix("PGB/TVDOutput.ps")),
            OutputProgram({"00000002.PGB", "00000003.PGB"}) + std::string(kStoredProgramTrailer));
  EXPECT_EQ(ReadPgbFile(vol.Posix("PGB/00000003.PGB")), "TVDApproved/Other.PGB");
  EXPECT_TRUE(StoredListMatchesFolders());

  // The operator prints the file at the RIP: each name is queued once and
  // the file deletes itself.
  EXPECT_EQ(RunFileInGhostscript(vol.Posix("PGB"), "TVDOutput.ps"),
            "pgbenable false\n"
            "pgbaddtoactivequeue 00000002.PGB\n"
            "pgbaddtoactivequeue 00000003.PGB\n"
            "pgbenable true\n");
  EXPECT_FALSE(fs::exists(vol.Posix("PGB/TVDOutput.ps")));
}

TEST_F(RIPJobActionsManually, TwoDeletesLeaveOneFileWithTwoPrograms) {
  // Two separations in files of their own; the RIP holds A.PGB (see the stub).
  File("A.PGB");
  File("Z.PGB");
  ASSERT_TRUE(jobs.InsertJob(
      0, Job(1, kJobActiveInRIP, {Page({Separation("Z.PGB"), Separation("A.PGB")})})));
  input.currentJobIndex = 0;
  jobs.GetJob(0)->GetPage(0).GetSeparation(0).selected = 1;
  // Two deletes with two questions each use up the four answers.
  for (int i = 0; i < 4; ++i) boxes.QueueAnswer(true);
  bool jobRemoved = false, pageRemoved = false, listChanged = false;
  ASSERT_TRUE(jobs.DeletePages(jobRemoved, pageRemoved, listChanged));
  // One separation is left, so the page and the job stay, and the change is reported through
  // listChanged alone.
  EXPECT_FALSE(jobRemoved || pageRemoved);
  EXPECT_TRUE(listChanged);
  ASSERT_EQ(jobs.GetJob(0)->GetPage(0).GetSeparationCount(), 1);
  EXPECT_EQ(jobs.GetJob(0)->GetPage(0).separationsInHeader, 1);
  // With Z.PGB gone, A.PGB has moved up to index 0. Deleting the last separation takes its page
  // and its job along.
  jobs.GetJob(0)->GetPage(0).GetSeparation(0).selected = 1;
  ASSERT_TRUE(jobs.DeletePages(jobRemoved, pageRemoved, listChanged));
  EXPECT_TRUE(jobRemoved && pageRemoved);
  EXPECT_EQ(jobs.GetJobCount(), 0);
  EXPECT_EQ(Stored()->GetJobCount(), 0);
  const std::string stored =
      "Go 'Print File...' on 'TVDDelete.ps' (in the RIP's Page buffer folder) to delete your "
      "Pages/Separations from the RIP's Output Controller.";
  EXPECT_EQ(boxes.warnings, (std::vector<std::string>{stored, stored}));
  std::string first, second;
  ASSERT_TRUE(MakeJobProgram(JobProgramKind::kDelete, {"Z.PGB"}, first));
  ASSERT_TRUE(MakeJobProgram(JobProgramKind::kDelete, {"A.PGB"}, second));
  const std::string trailer(kStoredProgramTrailer);
  // The second delete adds to the stored file instead of replacing it, so a program the operator
  // has not run yet is not lost.
  EXPECT_EQ(ReadPgbFile(vol.Posix("PGB/TVDDelete.ps")), first + trailer + second + trailer);
  // The page buffers stay for the RIP, which deletes only the one it holds.
  EXPECT_TRUE(fs::exists(vol.Posix("PGB/A.PGB")) && fs::exists(vol.Posix("PGB/Z.PGB")));
  // The first program has no pgbdelete line, because the stub RIP does not hold Z.PGB. The second
  // still runs although the first trailer has come before it.
  EXPECT_EQ(RunFileInGhostscript(vol.Posix("PGB"), "TVDDelete.ps"),
            "pgbenable false\npgbenable true\npgbenable false\npgbdelete A.PGB\npgbenable true\n");
  EXPECT_FALSE(fs::exists(vol.Posix("PGB/TVDDelete.ps")));
}

TEST_F(RIPJobActions, DeleteNamesThePageBuffersAndTheRIPDeletesOnlyThoseItHolds) {
  File("A.PGB");
  File("Z.PGB");
  File("TVDHold/Held.PGB");
  ASSERT_TRUE(jobs.InsertJob(0, Job(1, kJobActiveInRIP, {Page({Separation("A.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(1, Job(2, kJobActiveInRIP, {Page({Separation("Z.PGB")})})));
  ASSERT_TRUE(jobs.InsertJob(2, Job(3, kJobHeld, {Page({Separation("Held.PGB")})})));
  input.currentJobIndex = 1;
  boxes.QueueAnswer(true);
  bool jobRemoved = false;
  ASSERT_TRUE(jobs.DeleteJob(jobRemoved));
  EXPECT_TRUE(jobRemoved);
  EXPECT_EQ(boxes.okCancelQuestions,
            std::vector<std::string>{"Are you sure you want to Delete this Job?"});
  // One question covers both jobs that are active in the RIP, though just the second is current.
  // The held job stays, and moves up to index 0.
  ASSERT_EQ(jobs.GetJobCount(), 1);
  EXPECT_EQ(jobs.GetJob(0)->status, kJobHeld);
  EXPECT_EQ(Stored()->GetJobCount(), 1);
  EXPECT_TRUE(fs::exists(vol.Posix("PGB/A.PGB")) && fs::exists(vol.Posix("PGB/Z.PGB")));
  const auto programs = Received(1);
  ASSERT_EQ(programs.size(), 1u);
  std::string expected;
  // The names run from the later job to the earlier one, Z.PGB before A.PGB, and the comparison
  // depends on that order.
  ASSERT_TRUE(MakeJobProgram(JobProgramKind::kDelete, {"Z.PGB", "A.PGB"}, expected));
  EXPECT_EQ(programs[0], expected);
  EXPECT_EQ(RunInGhostscript(programs[0]), "pgbenable false\npgbdelete A.PGB\npgbenable true\n");

  // A held current job is deleted the hot-folder way: its file goes.
  input.currentJobIndex = 0;
  boxes.QueueAnswer(true);
  ASSERT_TRUE(jobs.DeleteJob(jobRemoved));
  EXPECT_EQ(jobs.GetJobCount(), 0);
  EXPECT_FALSE(fs::exists(vol.Posix("PGB/TVDHold/Held.PGB")));
  // The count is still the one program from the first delete: removing a held job does not involve
  // the RIP.
  EXPECT_EQ(Received(1).size(), 1u);
  // Without a current job nothing is asked.
  input.currentJobIndex = 0;
  // The list is empty, so index 0 no longer names a job. The count of two questions comes from the
  // two deletes before.
  EXPECT_FALSE(jobs.DeleteJob(jobRemoved));
  EXPECT_EQ(boxes.okCancelQuestions.size(), 2u);
}

TEST_F(RIPJobActions, OneSeparationOfACompositeFileIsRefusedBeforeAnythingChanges) {
  File("Four.PGB");
  SPageEntry composite = Page({Separation("Four.PGB", 0), Separation("Four.PGB", 1)}, 2);
  // Just one of the two separations is selected. Both live in Four.PGB, so deleting that file
  // would take the unselected one as well.
  composite.GetSeparation(1).selected = 1;
  ASSERT_TRUE(jobs.InsertJob(0, Job(1, kJobActiveInRIP, {composite})));
  input.currentJobIndex = 0;
  boxes.QueueAnswer(true);
  bool jobRemoved = false, pageRemoved = false, listChanged = false;
  EXPECT_FALSE(jobs.DeletePages(jobRemoved, pageRemoved, listChanged));
  EXPECT_EQ(boxes.warnings,
            std::vector<std::string>{"Can not delete Separation from Composite Image"});
  EXPECT_FALSE(listChanged);
  EXPECT_EQ(jobs.GetJob(0)->GetPage(0).GetSeparationCount(), 2);
  EXPECT_TRUE(Received(0).empty());

  // The page chosen as a whole goes, its file named once.
  jobs.GetJob(0)->GetPage(0).listMark = 1;
  boxes.QueueAnswer(true);
  ASSERT_TRUE(jobs.DeletePages(jobRemoved, pageRemoved, listChanged));
  EXPECT_TRUE(jobRemoved && pageRemoved);
  const auto programs = Received(1);
  ASSERT_EQ(programs.size(), 1u);
  std::string expected;
  ASSERT_TRUE(MakeJobProgram(JobProgramKind::kDelete, {"Four.PGB"}, expected));
  EXPECT_EQ(programs[0], expected);
}

// Page buffers from the independent writer, with the header's job name and
// page number.
class PageBufferHeaders : public ::testing::Test {
 protected:
  std::string Make(const char* name, const char* jobName, bool trailingBlanks) {
    PgbLayout layout;
    layout.width = 64;
    layout.height = 40;
    layout.bandHeight = 16;
    layout.pageNumber = 9;
    layout.jobName = jobName;
    PgbChannel cyan;
    cyan.name = "Cyan";
    cyan.areaCoverage = 12.5;
    // One bit per pixel: 64 pixels make 8 bytes a row, times 40 rows.
    cyan.raster.assign(8 * 40, 0x5A);
    layout.channels = {cyan};
    std::string error;
    std::vector<uint8_t> bytes = BuildPgbFile(layout, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    if (!trailingBlanks) {
      // The blank line before the end marker becomes line ends, which the
      // header's length does not count: its text then ends in ">>".
      std::string text(bytes.begin(), bytes.end());
      // The search includes the line end and the marker, so it finds the 32 blanks directly before
      // the marker and not an earlier run of blanks.
      const size_t blanks = text.find(std::string(32, ' ') + "\n%%PGBEndHeader");
      EXPECT_NE(blanks, std::string::npos);
      // Overwriting in place keeps the file's length, so what follows the header stays at its
      // offset.
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(blanks), 32, '\n');
    }
    std::ofstream(vol.Posix(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return vol.Hfs(name);
  }
  // The header as the reader parses it: job name, UTF-8 job name, page
  // number and the header text.
  struct Header {
    bool opened = false;
    std::string jobName, jobNameUTF8, text;
    int32_t pageNumber = 0;
  };
  static Header Read(const std::string& path) {
    CRIPPageBuffer page;
    Header h;
    // Error boxes are off, so a file the reader refuses comes back as `opened` false and the test
    // can report it itself.
    h.opened = page.TryOpen({.path = path.c_str(),
                             .flags = OpenFlags::kHeaderScan,
                             .depth = OpenDepth::kBandTable,
                             .showErrors = false})
                   .code == PageErrorCode::kNone;
    h.jobName = page.jobName;
    h.jobNameUTF8 = page.jobNameUTF8.value_or("");
    h.pageNumber = page.pageNumber;
    // Cut to the length the reader reports, so a value found in this text is known to lie within
    // the header proper.
    h.text = page.headerText.substr(0, static_cast<size_t>(page.headerLength));
    return h;
  }
  // What follows the header: the end marker, the band table and the bands.
  std::string Rest(const char* name) {
    const std::string bytes = ReadPgbFile(vol.Posix(name));
    // Without the marker, find gives npos and substr throws, so a damaged file fails the test
    // instead of comparing as empty.
    return bytes.substr(bytes.find("%%PGBEndHeader"));
  }

  platform::ScratchVolume vol{"HeaderVol"};
  CScriptedMessageBoxes boxes;
  CRIPJobManager jobs{nullptr};
};

TEST_F(PageBufferHeaders, ValuesAreRewrittenInPlaceWithinTheBlanksThatEndTheHeader) {
  const std::string path = Make("page.PGB", "9. Brochure (C)", true);
  const auto size = fs::file_size(vol.Posix("page.PGB"));
  const std::string rest = Rest("page.PGB");

  // Going from 9 to 10 lengthens the page number and the prefix of both job names by one byte
  // each. The blanks before the end marker give up that space, so the file does not grow.
  ASSERT_TRUE(jobs.SetPageNumber(nullptr, path, 10));
  Header h = Read(path);
  ASSERT_TRUE(h.opened);
  EXPECT_EQ(h.pageNumber, 10);
  EXPECT_EQ(h.jobName, "10. Brochure (C)");
  EXPECT_EQ(h.jobNameUTF8, "10. Brochure (C)");

  // A version-19 header names its colorant only in "/Colorants".
  ASSERT_TRUE(jobs.SetSeparationName(nullptr, path, "Flyer", "Magenta"));
  ASSERT_TRUE(jobs.SetNumSeparations(nullptr, path, 3));
  h = Read(path);
  ASSERT_TRUE(h.opened);
  EXPECT_EQ(h.jobName, "10. Flyer (M)");
  EXPECT_EQ(h.jobNameUTF8, "10. Flyer (M)");
  for (const char* value : {"/ColorantName (Magenta)", "/AreaCoverage -1.0", "/NumSeparations 3"})
    EXPECT_NE(h.text.find(value), std::string::npos) << value << "\n" << h.text;
  EXPECT_EQ(fs::file_size(vol.Posix("page.PGB")), size);
  // The band table and the bands must stay where they were, byte for byte, as just the header was
  // rewritten.
  EXPECT_EQ(Rest("page.PGB"), rest);

  // A file that is not there is refused.
  EXPECT_FALSE(jobs.SetPageNumber(nullptr, vol.Hfs("missing.PGB"), 3));
}

TEST_F(PageBufferHeaders, ALongerValueWithoutTrailingBlanksLeavesTheFileByteForByte) {
  const std::string path = Make("tight.PGB", "9. Brochure", false);
  const std::string kept = vol.Posix("kept.PGB");
  fs::copy_file(vol.Posix("tight.PGB"), kept);
  // cmp -s prints nothing and returns 0 if the files are identical, so a result of 0 means that
  // the refused change wrote nothing.
  const std::string cmp = "cmp -s '" + vol.Posix("tight.PGB") + "' '" + kept + "'";
  // "10" needs one byte more than "9" and there is no blank to take it from. The call must find
  // that out before it writes, or the header would be left half changed.
  EXPECT_FALSE(jobs.SetPageNumber(nullptr, path, 10));
  EXPECT_EQ(std::system(cmp.c_str()), 0);
  EXPECT_FALSE(jobs.SetSeparationName(nullptr, path, "Longer name", "Cyan"));
  EXPECT_EQ(std::system(cmp.c_str()), 0);
  // Of the same length it fits.
  ASSERT_TRUE(jobs.SetPageNumber(nullptr, path, 8));
  EXPECT_EQ(Read(path).jobName, "8. Brochure");
  // A result other than 0 also shows that the comparison used above does notice a change.
  EXPECT_NE(std::system(cmp.c_str()), 0);
}

}  // namespace
