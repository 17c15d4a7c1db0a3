// The idle-time copier over hand-made job lists: oldest file first, the job
// statuses it never touches, a file of four separations done once, a removed
// file, the level option that writes nothing, the nested call and the tick
// budget of one call.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FileUtils.h"
#include "platform/clock/Ticks.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "roam/DownSampleServer.h"
#include "roam/InputJobList.h"
#include "roam/WorkSpaceManager.h"
#include "tests/roam/RoamTestSupport.h"

namespace fs = std::filesystem;
using namespace roamtest;

namespace {

class DownSampleServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"In", "In/TVDApproved", "In/MediaSavingDir", "WS"})
      fs::create_directories(volume.Posix(f));
    ASSERT_TRUE(workSpace.SetFolder("Srv:WS:", 1 << 22));
    server.SetWorkSpacePath("Srv:WS:");
    server.SetLevelOption(ServerLevelOption(false, 4), false);
  }

  // A page of 2400 x 1800 pixels: its factor-8 copy is written.
  void WriteFile(const std::string& name, int32_t channels = 1) {
    std::vector<PgbChannel> list;
    const Ink inks[4] = {kCyan, kMagenta, kYellow, kBlack};
    for (int32_t c = 0; c < channels; ++c) list.push_back(Channel(inks[c], Shapes(2400, 1800, c)));
    std::string error;
    ASSERT_TRUE(WritePgbFile(Layout(2400, 1800, list), volume.Posix("In/" + name), &error))
        << error;
  }

  SPageEntry& AddPage(SJobEntry& job, const std::string& file, uint64_t date, int32_t count = 1) {
    SPageEntry page;
    page.width = 2400;
    page.height = 1800;
    page.rasterDepth = 1;
    page.channelsInFile = count;
    page.thumbnailId = 7;
    const Ink inks[4] = {kCyan, kMagenta, kYellow, kBlack};
    for (int32_t s = 0; s < count; ++s) {
      SSeparationEntry sep = Separation({.file = file, .index = s, .ink = inks[s]});
      sep.fileDate = date;
      page.InsertSeparation(s, sep);
    }
    job.InsertPage(job.GetPageCount(), page);
    return job.GetPage(job.GetPageCount() - 1);
  }

  SJobEntry& AddJob(int32_t status, int32_t number) {
    SJobEntry& job = jobs.AddJob();
    job.status = status;
    job.jobNumber = number;
    job.open = 1;
    return job;
  }

  std::string CopyPath(int32_t job, const std::string& file) const {
    return volume.Posix("WS/VTPGB/CID00005/JID" + Hex(job) + "/8/" + file);
  }
  static std::string Hex(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%05X", v);
    return b;
  }

  // Idle calls until the server has forgotten its list.
  int RunOut() {
    int calls = 0;
    while (server.GetJobManager() || server.IsWorking()) {
      server.Idle();
      if (++calls > 10000) break;
    }
    return calls;
  }

  platform::ScratchVolume volume{"Srv"};
  CScriptedMessageBoxes boxes;
  CWorkSpaceManager workSpace;
  CInputJobs jobs{DownSampleKind::kRIP, &workSpace, {5, "VTPGB", "Srv:In:", ""}};
  CDownSampleServer server;
};

TEST_F(DownSampleServerTest, OldestFileFirstAndUntouchedStatuses) {
  WriteFile("new.pgb");
  WriteFile("old.pgb");
  fs::copy_file(volume.Posix("In/old.pgb"), volume.Posix("In/TVDApproved/mid.pgb"));
  WriteFile("media.pgb");
  SPageEntry& fresh = AddPage(AddJob(kJobInInputFolder, 1), "new.pgb", 300);
  SPageEntry& oldest = AddPage(AddJob(kJobInInputFolder, 2), "old.pgb", 100);
  SPageEntry& middle = AddPage(AddJob(kJobApproved, 3), "mid.pgb", 200);
  SPageEntry& media = AddPage(AddJob(kJobMediaSaving, 4), "media.pgb", 50);
  SPageEntry& output = AddPage(AddJob(kJobOutput, 5), "media.pgb", 10);
  server.SetJobManager(&jobs);

  // The first call picks the oldest file of a worked-on status.
  server.Idle(true);
  EXPECT_EQ(oldest.GetSeparation(0).reducedCopies, 1);
  EXPECT_EQ(middle.GetSeparation(0).reducedCopies, 0);
  EXPECT_EQ(fresh.GetSeparation(0).reducedCopies, 0);
  EXPECT_TRUE(server.IsWorking());

  bool finishedOne = false;
  int order = 0, oldestAt = -1, middleAt = -1, freshAt = -1;
  while (server.GetJobManager() || server.IsWorking()) {
    if (server.Idle()) {
      finishedOne = true;
      if (oldestAt < 0 && fs::exists(CopyPath(2, "old.PGB"))) oldestAt = order++;
      if (middleAt < 0 && fs::exists(CopyPath(3, "mid.PGB"))) middleAt = order++;
      if (freshAt < 0 && fs::exists(CopyPath(1, "new.PGB"))) freshAt = order++;
    }
    ASSERT_LT(order, 10);
  }
  EXPECT_TRUE(finishedOne);
  EXPECT_EQ(oldestAt, 0);
  EXPECT_EQ(middleAt, 1);
  EXPECT_EQ(freshAt, 2);
  for (SPageEntry* p : {&fresh, &oldest, &middle}) {
    EXPECT_EQ(p->GetSeparation(0).reducedCopies, 1);
    EXPECT_EQ(p->thumbnailId, -7) << "new copies make the thumbnail stale";
  }
  for (SPageEntry* p : {&media, &output}) {
    EXPECT_EQ(p->GetSeparation(0).reducedCopies, 0);
    EXPECT_EQ(p->thumbnailId, 7);
  }
  EXPECT_FALSE(fs::exists(volume.Posix("WS/VTPGB/CID00005/JID00004")));
  EXPECT_FALSE(fs::exists(volume.Posix("WS/VTPGB/CID00005/JID00005")));
  EXPECT_TRUE(boxes.warnings.empty() && boxes.alerts.empty());
}

// The copier's copies are of pages nobody shows: each was listed in use
// and never let go, and nothing trimmed the WorkSpace until a page was
// shown, so a job of many pages held all its copies past any limit for as
// long as a page stayed shown. The WorkSpace keeps its limit as copies are
// made (the oldest go, the copies of the page shown stay), also on disk.
TEST_F(DownSampleServerTest, TheWorkSpaceKeepsItsLimitWhileTheCopierWorks) {
  const std::string shown = volume.Hfs("WS:VTPGB:CID00005:JID00009:8:shown.PGB");
  fs::create_directories(volume.Posix("WS/VTPGB/CID00005/JID00009/8"));
  std::ofstream(volume.Posix("WS/VTPGB/CID00005/JID00009/8/shown.PGB")) << std::string(3000, 's');
  ASSERT_TRUE(workSpace.AddFile(shown.c_str(), 1));
  workSpace.MarkInUse(shown.c_str());
  SJobEntry& job = AddJob(kJobInInputFolder, 1);
  for (int n = 1; n <= 8; ++n) {
    WriteFile("p" + std::to_string(n) + ".pgb");
    AddPage(job, "p" + std::to_string(n) + ".pgb", 100 + n);
  }
  server.SetJobManager(&jobs);
  RunOut();
  ASSERT_TRUE(fs::exists(CopyPath(1, "p1.PGB")) || fs::exists(CopyPath(1, "p8.PGB")));
  const int64_t copyKiB = (fs::file_size(CopyPath(1, "p8.PGB")) + 1023) / 1024;
  // Room for the page shown and about two copies.
  ASSERT_TRUE(workSpace.SetFolder("Srv:WS:", 3 + 2 * copyKiB + copyKiB / 2));
  for (int n = 1; n <= 8; ++n) AddPage(job, "q" + std::to_string(n) + ".pgb", 200 + n);
  for (int n = 1; n <= 8; ++n)
    fs::copy_file(volume.Posix("In/p1.pgb"), volume.Posix("In/q" + std::to_string(n) + ".pgb"));
  server.SetJobManager(&jobs);
  RunOut();
  EXPECT_LE(workSpace.GetTotalKiB(), workSpace.GetLimitKiB());
  int64_t onDisk = 0;
  for (const auto& e : fs::recursive_directory_iterator(volume.Posix("WS")))
    if (e.is_regular_file()) onDisk += static_cast<int64_t>(e.file_size());
  EXPECT_LE(onDisk, workSpace.GetLimitKiB() * 1024);
  EXPECT_TRUE(fs::exists(volume.Posix("WS/VTPGB/CID00005/JID00009/8/shown.PGB")));
  EXPECT_TRUE(fs::exists(CopyPath(1, "q8.PGB")));  // the newest stays
  EXPECT_FALSE(fs::exists(CopyPath(1, "p1.PGB")));
  // Room for the page shown alone: the copier's copies go as they are made,
  // and nothing is said (the copies of the page shown fit).
  ASSERT_TRUE(workSpace.SetFolder("Srv:WS:", 3 + copyKiB / 2));
  for (int n = 1; n <= 3; ++n) {
    AddPage(job, "r" + std::to_string(n) + ".pgb", 300 + n);
    fs::copy_file(volume.Posix("In/p1.pgb"), volume.Posix("In/r" + std::to_string(n) + ".pgb"));
  }
  server.SetJobManager(&jobs);
  RunOut();
  EXPECT_LE(workSpace.GetTotalKiB(), workSpace.GetLimitKiB());
  EXPECT_TRUE(fs::exists(volume.Posix("WS/VTPGB/CID00005/JID00009/8/shown.PGB")));
  EXPECT_FALSE(fs::exists(CopyPath(1, "r3.PGB")));
  EXPECT_TRUE(boxes.alerts.empty() && boxes.deferred.empty());
}

TEST_F(DownSampleServerTest, FourSeparationFileIsDoneOnceAndTheListForgotten) {
  WriteFile("cmyk.pgb", 4);
  SPageEntry& page = AddPage(AddJob(kJobHeld, 9), "cmyk.pgb", 100, 4);
  fs::create_directories(volume.Posix("In/TVDHold"));
  fs::rename(volume.Posix("In/cmyk.pgb"), volume.Posix("In/TVDHold/cmyk.pgb"));
  server.SetJobManager(&jobs);
  int opens = 0;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Open && e.path.ends_with("TVDHold/cmyk.pgb")) ++opens;
    return 0;
  });
  RunOut();
  platform::SetFileHook({});
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(page.GetSeparation(s).reducedCopies, 1) << s;
  EXPECT_EQ(server.GetJobManager(), nullptr) << "nothing pending: the list is forgotten";
  EXPECT_TRUE(fs::exists(CopyPath(9, "cmyk.PGB")));
  const int afterFirst = opens;
  // Given the list again, nothing is left to do.
  server.SetJobManager(&jobs);
  EXPECT_FALSE(server.Idle());
  EXPECT_EQ(server.GetJobManager(), nullptr);
  EXPECT_EQ(opens, afterFirst);
}

TEST_F(DownSampleServerTest, OpenSeparationsStayPendingAndKeepTheList) {
  WriteFile("a.pgb", 2);
  SPageEntry& page = AddPage(AddJob(kJobInInputFolder, 1), "a.pgb", 100, 2);
  page.GetSeparation(1).loaded = 1;  // shown by the roam engine: the page is blocked
  server.SetJobManager(&jobs);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(server.Idle());
  EXPECT_FALSE(server.IsWorking());
  EXPECT_EQ(server.GetJobManager(), &jobs) << "pending work keeps the list";
  page.GetSeparation(1).loaded = 0;
  RunOut();
  EXPECT_EQ(page.GetSeparation(0).reducedCopies, 1);
  EXPECT_EQ(page.GetSeparation(1).reducedCopies, 1);
}

TEST_F(DownSampleServerTest, RemovedFileAndViewLimitOptionAreMarkedDoneWithoutCopies) {
  WriteFile("kept.pgb");
  SPageEntry& gone = AddPage(AddJob(kJobInInputFolder, 1), "gone.pgb", 10);
  SPageEntry& kept = AddPage(AddJob(kJobInInputFolder, 2), "kept.pgb", 20);
  // The core's policy: level 2 with idle down-sampling on passes a view of
  // 0 x 0, so no copy passes.
  server.SetLevelOption(ServerLevelOption(true, 2), false);
  EXPECT_EQ(server.GetLevelOption(), DownSampleLevelOption::kViewLimit);
  server.SetJobManager(&jobs);
  RunOut();
  EXPECT_EQ(gone.GetSeparation(0).reducedCopies, 1);
  EXPECT_EQ(kept.GetSeparation(0).reducedCopies, 1);
  EXPECT_FALSE(fs::exists(volume.Posix("WS/VTPGB")));
  EXPECT_TRUE(boxes.warnings.empty() && boxes.alerts.empty());
  // The option table: every other setting makes every level.
  EXPECT_EQ(ServerLevelOption(true, 3), DownSampleLevelOption::kResolution);
  EXPECT_EQ(ServerLevelOption(true, 4), DownSampleLevelOption::kAll);
  EXPECT_EQ(ServerLevelOption(true, 1), DownSampleLevelOption::kServer);
  EXPECT_EQ(ServerLevelOption(false, 3), DownSampleLevelOption::kServer);
}

TEST_F(DownSampleServerTest, NestedCallReturnsAtOnceAndOneCallKeepsItsTicks) {
  WriteFile("a.pgb");
  AddPage(AddJob(kJobInInputFolder, 1), "a.pgb", 10);
  server.SetJobManager(&jobs);
  // Every tick read moves the clock: a slice is one band.
  uint64_t now = 1000;
  platform::SetTickSource([&] { return now++; });
  int nested = 0, nestedTrue = 0;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Read && e.path.ends_with("In/a.pgb")) {
      ++nested;
      if (server.Idle()) ++nestedTrue;
    }
    return 0;
  });
  const uint64_t before = now;
  server.Idle();
  const uint64_t used = now - before;
  platform::SetFileHook({});
  EXPECT_GT(nested, 0);
  EXPECT_EQ(nestedTrue, 0);
  EXPECT_TRUE(server.IsWorking()) << "29 bands do not fit into one call";
  EXPECT_LE(used, CDownSampleServer::kIdleTicks + 6);
  RunOut();
  platform::SetTickSource({});
  EXPECT_TRUE(fs::exists(CopyPath(1, "a.PGB")));
}

TEST_F(DownSampleServerTest, ResetProgressUnmarksTheSeparationBeingWorkedOn) {
  WriteFile("a.pgb");
  SPageEntry& page = AddPage(AddJob(kJobInInputFolder, 1), "a.pgb", 10);
  page.GetSeparation(0).selected = 1;
  uint64_t now = 1000;
  platform::SetTickSource([&] { return now++; });
  server.SetJobManager(&jobs);
  server.Idle(true);
  ASSERT_TRUE(server.IsWorking());
  ASSERT_EQ(page.GetSeparation(0).reducedCopies, 1);
  // Before the roam engine opens the page: the work on it is dropped.
  server.ResetProgress(false, true);
  EXPECT_FALSE(server.IsWorking());
  EXPECT_EQ(page.GetSeparation(0).reducedCopies, 0);
  // Options changed: everything forgotten.
  server.Idle(true);
  ASSERT_TRUE(server.IsWorking());
  server.ResetProgress(false, false);
  EXPECT_FALSE(server.IsWorking());
  EXPECT_EQ(server.GetJobManager(), nullptr);
  EXPECT_EQ(page.GetSeparation(0).reducedCopies, 0);
  platform::SetTickSource({});
}

// With its worker the server writes the same copies in the same order,
// marks the same separations and stales the same thumbnails, while each Idle
// call only starts or collects a run; dropping the work or the server while
// a run writes waits for it.
TEST_F(DownSampleServerTest, WorkerWritesTheSameCopiesInTheSameOrder) {
  WriteFile("old.pgb");
  WriteFile("new.pgb", 2);
  struct Pass {
    Pass(CWorkSpaceManager* w, int32_t connection)
        : list(DownSampleKind::kRIP, w, {connection, "VTPGB", "Srv:In:", ""}) {}
    CInputJobs list;
    std::vector<SPageEntry*> pages;
    std::vector<std::string> finished;  // copies present at each true answer
  };
  auto run = [&](Pass& pass, int32_t connection, bool worker) {
    for (int32_t j : {1, 2}) {
      SJobEntry& job = pass.list.AddJob();
      job.status = kJobInInputFolder;
      job.jobNumber = j;
      job.open = 1;
      pass.pages.push_back(
          &AddPage(job, j == 1 ? "new.pgb" : "old.pgb", j == 1 ? 300 : 100, j == 1 ? 2 : 1));
    }
    CDownSampleServer each;
    each.SetWorkSpacePath("Srv:WS:");
    each.SetLevelOption(ServerLevelOption(false, 4), false);
    each.UseWorker(worker);
    EXPECT_EQ(each.UsesWorker(), worker);
    each.SetJobManager(&pass.list);
    const std::string root = volume.Posix("WS/VTPGB/CID0000" + std::to_string(connection));
    for (int calls = 0; (each.GetJobManager() || each.IsWorking()) && calls < 200000; ++calls) {
      if (each.Idle()) {
        std::string present;
        for (const char* f : {"/JID00001/8/new.PGB", "/JID00002/8/old.PGB"})
          present += fs::exists(root + f) ? "1" : "0";
        pass.finished.push_back(present);
      }
      if (each.IsWriting()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  Pass slices(&workSpace, 5), worker(&workSpace, 6);
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  run(slices, 5, false);
  run(worker, 6, true);
  EXPECT_EQ(slices.finished, (std::vector<std::string>{"01", "11"}));
  EXPECT_EQ(worker.finished, slices.finished);
  // The copies differ only in the connection their header names.
  for (const char* f : {"/JID00001/8/new.PGB", "/JID00002/8/old.PGB"}) {
    const std::string a = bytes(volume.Posix("WS/VTPGB/CID00005") + f);
    std::string b = bytes(volume.Posix("WS/VTPGB/CID00006") + f);
    const size_t at = b.find("(CID 6 ");
    ASSERT_NE(at, std::string::npos) << f;
    b[at + 5] = '5';
    EXPECT_TRUE(a == b) << f;
  }
  for (SPageEntry* p : worker.pages) {
    for (int32_t s = 0; s < p->GetSeparationCount(); ++s)
      EXPECT_EQ(p->GetSeparation(s).reducedCopies, 1);
    EXPECT_EQ(p->thumbnailId, -7);
  }

  // Work dropped while a run writes: the run is waited for, the mark cleared.
  WriteFile("a.pgb");
  SPageEntry& page = AddPage(AddJob(kJobInInputFolder, 3), "a.pgb", 10);
  page.GetSeparation(0).selected = 1;
  server.UseWorker(true);
  server.SetJobManager(&jobs);
  server.Idle(true);
  ASSERT_TRUE(server.IsWorking());
  server.ResetProgress(false, true);
  EXPECT_FALSE(server.IsWorking());
  EXPECT_FALSE(server.IsWriting());
  EXPECT_EQ(page.GetSeparation(0).reducedCopies, 0);
  // And the server goes while its run writes.
  server.Idle(true);
  EXPECT_TRUE(server.IsWorking());
  EXPECT_TRUE(boxes.warnings.empty() && boxes.alerts.empty());
}

}  // namespace
