// The job operation commands on a RIP input's held jobs: clean and merge in
// place, their refusals, modify's file name with overwrite, and approve.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "inputs/CleanMerge.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/PageOperation.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/inputs/PageRows.h"
#include "tools/pgb-make/PgbWriter.h"

namespace fs = std::filesystem;

namespace {

// Gives the file's bytes as a string, and an empty one when the file cannot be opened.
std::string Contents(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 64 x 8 pages, one set pixel at (x, 3) and, when `pair`, its right
// neighbour too.
std::vector<uint8_t> PageBytes(int32_t x, bool pair) {
  // Eight rows of 8 bytes, the leftmost pixel in the highest bit. For x = 10 this is byte 3 * 8 +
  // 1 = 25 with mask 0x20. The neighbour's byte is worked out separately, so a pair may cross a
  // byte boundary; with `pair`, x must stay below 63.
  std::vector<uint8_t> raster(8 * 8, 0);
  raster[static_cast<size_t>(3 * 8 + x / 8)] |= uint8_t(0x80 >> (x % 8));
  if (pair) raster[static_cast<size_t>(3 * 8 + (x + 1) / 8)] |= uint8_t(0x80 >> ((x + 1) % 8));
  return raster;
}

// Holds one RIP input whose held jobs lie in RIP/TVDHold. Message boxes and the operate dialog are
// scripted: a test queues the answers and dialog steps first, runs one command, then checks the
// files, the list in memory and often the list as reloaded from the store.
class JobCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(vol.Posix("RIP/TVDHold"));
    fs::create_directories(vol.Posix("Data"));
    rip.SetName("RIP");
    rip.SetFolder(vol.Hfs("RIP:").c_str());
    rip.connectionId = 2;
    jobs.SetContext({.store = &store, .input = &rip});
  }
  // The raster must fill the layout: 8 bytes a row at depth 1, 64 at depth 8, times the height. It
  // returns void because ASSERT_TRUE can leave only such a function.
  void WritePage(const std::string& file, const std::vector<uint8_t>& raster, int32_t height = 8,
                 int32_t depth = 1) {
    PgbLayout layout;
    layout.width = 64;
    layout.height = height;
    // With bands of 4 rows the pixels in row 3 stand at the end of the first band, so the
    // neighbours below them belong to the second.
    layout.bandHeight = 4;
    layout.depth = depth;
    if (depth == 8) layout.packingUnit = 4;
    layout.jobName = "Brochure (C)";
    layout.channels = {{.name = "Cyan", .raster = raster}};
    std::string error;
    ASSERT_TRUE(WritePgbFile(layout, vol.Posix("RIP/TVDHold/" + file), &error)) << error;
  }
  // One held job; each page a list of (file, selected).
  void AddJob(int32_t number, const std::vector<std::vector<std::pair<std::string, bool>>>& pages) {
    SJobEntry job;
    job.jobNumber = number;
    job.status = kJobHeld;
    job.open = 1;
    job.SetDisplayName("Brochure");
    for (size_t p = 0; p < pages.size(); ++p) {
      SPageEntry page;
      page.pageNumber = static_cast<int32_t>(p + 1);
      page.width = 64;
      page.height = 8;
      // Each separation is the only channel of a file of its own, hence index 0 below.
      page.channelsInFile = 1;
      page.separationsInHeader = static_cast<int32_t>(pages[p].size());
      for (const auto& [file, selected] : pages[p]) {
        SSeparationEntry s;
        SetTextField(s.path, file.c_str());
        SetTextField(s.colorantName, "Cyan");
        s.indexInFile = 0;
        s.selected = selected ? 1 : 0;
        page.InsertSeparation(page.GetSeparationCount(), s);
      }
      job.InsertPage(static_cast<int32_t>(p), page);
    }
    // Appends the job, so the first one added is at index 0 whatever its job number.
    ASSERT_TRUE(jobs.InsertJob(jobs.GetJobCount(), job));
  }
  // Lists the whole hold folder, so a temporary or lock file left behind shows up as an extra
  // name.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(vol.Posix("RIP/TVDHold")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Compares pictures and not files: a page that was written anew may differ in its bytes and
  // still hold the same rows.
  std::vector<uint8_t> Rows(const std::string& file) {
    return ReadRows(vol.Hfs("RIP:TVDHold:" + file), 64, 8);
  }

  // The volume comes before the store that lies on it, and the dialog before the helper that is
  // given its address.
  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
  CDataBase store{"Disk:Data:"};
  CRIPConnection rip;
  CRIPJobManager jobs{nullptr};
  CScriptedOperateDialog dialog;
  COperateCoreHelper helper{&dialog};
};

TEST_F(JobCommands, CleanReplacesEachFileByItsCleanedVersionAndSavesTheList) {
  WritePage("A.pgb", PageBytes(10, false));
  WritePage("B.pgb", PageBytes(20, true));
  AddJob(7, {{{"A.pgb", true}, {"B.pgb", true}}});
  // One step for each run of the dialog. A null function leaves the details as they were offered.
  dialog.steps = {{nullptr, OperateAnswer::kOK}, {nullptr, OperateAnswer::kOK}};
  for (int i = 0; i < 3; ++i) boxes.QueueAnswer(true);
  bool done = false;
  // These are variables because the command takes them by reference.
  uint8_t polarity = 1;  // the set pixels
  int32_t neighbourhood = 2;
  ASSERT_TRUE(jobs.CleanSelected(done, polarity, neighbourhood, &helper))
      << (boxes.warnings.empty() ? "" : boxes.warnings[0]) << dialog.runs;
  EXPECT_TRUE(done);
  EXPECT_EQ(dialog.runs, 2);
  // With a neighbourhood of 2 the lone pixel at 10 is removed, while the pair at 20 and 21 stays.
  EXPECT_EQ(Rows("A.pgb"), std::vector<uint8_t>(64, 0));
  EXPECT_EQ(Rows("B.pgb"), PageBytes(20, true));
  EXPECT_EQ(Files(), (std::vector<std::string>{"A.pgb", "B.pgb"}));  // no temporary left
  // A fresh manager reads the list from disk, which shows that the command saved it with both
  // separations still in place.
  CRIPJobManager reloaded(nullptr);
  reloaded.SetContext({.store = &store, .input = &rip});
  ASSERT_TRUE(reloaded.LoadJobs());
  EXPECT_EQ(reloaded.GetJob(0)->GetPage(0).GetSeparationCount(), 2);
}

TEST_F(JobCommands, NoEngineRunsWithoutASourceAndAnEightBitCleanLeavesTheFile) {
  WritePage("A.pgb", PageBytes(10, false));
  AddJob(7, {{{"A.pgb", false}}});
  boxes.QueueAnswer(true);
  // The flags start as true so that the check below proves the commands reset them, even when they
  // end without doing anything.
  bool done = true, jobRemoved = true, pageRemoved = true;
  uint8_t polarity = 1;
  int32_t neighbourhood = 1;
  EXPECT_FALSE(jobs.CleanSelected(done, polarity, neighbourhood, &helper));
  boxes.QueueAnswer(true);
  EXPECT_FALSE(jobs.MergeSelected(jobRemoved, pageRemoved, done, polarity, &helper));
  EXPECT_FALSE(done || jobRemoved || pageRemoved);
  EXPECT_EQ(dialog.runs, 0);

  // At depth 8 a pixel takes a whole byte, hence 64 * 8 bytes for the page.
  WritePage("G.pgb", std::vector<uint8_t>(64 * 8, 77), 8, 8);
  AddJob(8, {{{"G.pgb", true}}});
  jobs.GetJob(0)->open = 0;
  // The comparison is of raw bytes here, because the file must not even be written anew.
  const std::string before = Contents(vol.Posix("RIP/TVDHold/G.pgb"));
  dialog.steps = {{nullptr, OperateAnswer::kOK}};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  EXPECT_FALSE(jobs.CleanSelected(done, polarity, neighbourhood, &helper));
  EXPECT_EQ(Contents(vol.Posix("RIP/TVDHold/G.pgb")), before);
  EXPECT_EQ(Files(), (std::vector<std::string>{"A.pgb", "G.pgb"}));
}

TEST_F(JobCommands, MergeOfThreeKeepsTheFirstAndRemovesTheOthersAndAnEmptiedPage) {
  WritePage("C1.pgb", PageBytes(10, false));
  WritePage("C2.pgb", PageBytes(30, false));
  WritePage("C3.pgb", PageBytes(50, false));
  // C3 is alone on the second page, so merging it into C1 leaves that page without separations and
  // the page has to go.
  AddJob(7, {{{"C1.pgb", true}, {"C2.pgb", true}}, {{"C3.pgb", true}}});
  // Three separations need a single dialog run, since they are merged in one operation; a clean
  // runs once for each.
  dialog.steps = {{nullptr, OperateAnswer::kOK}};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  bool jobRemoved = false, pageRemoved = false, done = false;
  uint8_t polarity = 1;  // no /ImageNegate: OR
  ASSERT_TRUE(jobs.MergeSelected(jobRemoved, pageRemoved, done, polarity, &helper));
  EXPECT_TRUE(done && pageRemoved && !jobRemoved);
  const SJobEntry& job = *jobs.GetJob(0);
  ASSERT_EQ(job.GetPageCount(), 1);
  ASSERT_EQ(job.GetPage(0).GetSeparationCount(), 1);
  EXPECT_STREQ(job.GetPage(0).GetSeparation(0).path, "C1.pgb");
  std::vector<uint8_t> merged = PageBytes(10, false);
  // The expected page is the OR of the three: pixel 30 is byte 27 with mask 0x02, pixel 50 is byte
  // 30 with mask 0x20, and both join pixel 10 in byte 25.
  merged[3 * 8 + 30 / 8] |= uint8_t(0x80 >> (30 % 8));
  merged[3 * 8 + 50 / 8] |= uint8_t(0x80 >> (50 % 8));
  EXPECT_EQ(Rows("C1.pgb"), merged);
  // The others' files stay on disk.
  EXPECT_EQ(Files(), (std::vector<std::string>{"C1.pgb", "C2.pgb", "C3.pgb"}));
  EXPECT_EQ(Rows("C2.pgb"), PageBytes(30, false));
}

TEST_F(JobCommands, AMergeOverSeparationsOfAnotherSizeIsRefusedAndNothingChanges) {
  WritePage("C1.pgb", PageBytes(10, false));
  // This file has 9 rows, but AddJob enters every page with a height of 8. The difference can only
  // be found in the file itself, not in the job list.
  WritePage("C2.pgb", std::vector<uint8_t>(8 * 9, 0), 9);
  AddJob(7, {{{"C1.pgb", true}, {"C2.pgb", true}}});
  const std::string before = Contents(vol.Posix("RIP/TVDHold/C1.pgb"));
  dialog.steps = {{nullptr, OperateAnswer::kOK}};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  bool jobRemoved = false, pageRemoved = false, done = false;
  uint8_t polarity = 1;
  EXPECT_FALSE(jobs.MergeSelected(jobRemoved, pageRemoved, done, polarity, &helper));
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_EQ(boxes.warnings[0], "Error in Merging Separation:\r  Disk:RIP:TVDHold:C2.pgb");
  EXPECT_EQ(Files(), (std::vector<std::string>{"C1.pgb", "C2.pgb"}));
  // The target of the merge must be untouched to the byte, since it would have been the file
  // replaced.
  EXPECT_EQ(Contents(vol.Posix("RIP/TVDHold/C1.pgb")), before);
  EXPECT_EQ(jobs.GetJob(0)->GetPage(0).GetSeparationCount(), 2);
}

TEST_F(JobCommands, ModifyWithOverwriteKeepsTheFileName) {
  WritePage("A.pgb", PageBytes(10, false));
  AddJob(7, {{{"A.pgb", true}}});
  // Each step edits the details as a user would and presses OK. The new name in the first is
  // refused with the warning, the dialog comes up again, and the second step keeps the old name
  // and is accepted.
  dialog.steps = {{[](SOperationDetails& d) { d.fileName = "B.pgb"; }, OperateAnswer::kOK},
                  {[](SOperationDetails& d) { d.fileName = "A.pgb"; }, OperateAnswer::kOK}};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  bool jobNameChanged = false, second = false, done = false;
  ASSERT_TRUE(jobs.ModifySelected(jobNameChanged, second, done, &helper));
  EXPECT_EQ(dialog.runs, 2);
  EXPECT_EQ(boxes.warnings,
            std::vector<std::string>{"Please keep the File Name when overwriting the Separation."});
  EXPECT_STREQ(jobs.GetJob(0)->GetPage(0).GetSeparation(0).path, "A.pgb");
  EXPECT_EQ(Files(), std::vector<std::string>{"A.pgb"});
}

TEST_F(JobCommands, ApproveMovesFilesAndNotesAndSavesWhatWasDoneWhenStopped) {
  WritePage("A.pgb", PageBytes(10, false));
  WritePage("B.pgb", PageBytes(20, false));
  AddJob(7, {{{"A.pgb", false}}});
  AddJob(8, {{{"B.pgb", false}}});
  std::string notes;
  // The notes path follows the job's status, so it has to be asked for while the job is still
  // held. After the approval the same call gives the path in the approved folder.
  ASSERT_TRUE(jobs.GetJobNotesPath(*jobs.GetJob(0), notes));
  ASSERT_TRUE(WriteFileReplacing(notes.c_str(), "note", 4));
  // The second job's file is already in the approved folder.
  fs::create_directories(vol.Posix("RIP/TVDApproved"));
  // An older file under the same name makes the second job run into a conflict, which brings up
  // the question answered with no.
  std::ofstream(vol.Posix("RIP/TVDApproved/B.pgb")) << "older";
  boxes.QueueAnswer(true);   // approve?
  boxes.QueueAnswer(false);  // B.pgb exists: continue? no
  bool listChanged = false;
  // False tells that the command was stopped, not that nothing happened: the first job is approved
  // and stays so.
  EXPECT_FALSE(jobs.ApproveJobs(listChanged));
  EXPECT_EQ(jobs.GetJob(0)->status, kJobApproved);
  EXPECT_TRUE(fs::exists(vol.Posix("RIP/TVDApproved/A.pgb")));
  EXPECT_FALSE(fs::exists(vol.Posix("RIP/TVDHold/A.pgb")));
  std::string moved;
  ASSERT_TRUE(jobs.GetJobNotesPath(*jobs.GetJob(0), moved));
  // Takes what follows the last colon of the notes path, which is the bare file name, to find the
  // file under its POSIX folder.
  EXPECT_EQ(Contents(vol.Posix("RIP/TVDApproved/" + moved.substr(moved.rfind(':') + 1))), "note");
  EXPECT_FALSE(FileExists(notes.c_str()));
  EXPECT_EQ(jobs.GetJob(1)->status, kJobHeld);
  EXPECT_EQ(Files(), std::vector<std::string>{"B.pgb"});  // no lock file left behind
  // The list on disk agrees with the folders.
  CRIPJobManager reloaded(nullptr);
  // Had the list not been saved when the command stopped, the first job would load as held
  // although its file has moved.
  reloaded.SetContext({.store = &store, .input = &rip});
  ASSERT_TRUE(reloaded.LoadJobs());
  EXPECT_EQ(reloaded.GetJob(0)->status, kJobApproved);
  EXPECT_EQ(reloaded.GetJob(1)->status, kJobHeld);
}

}  // namespace
