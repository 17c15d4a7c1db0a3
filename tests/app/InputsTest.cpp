// The core's current input and its job list over a TIFF hot folder of
// Ghostscript separations: the scan on the background task and the adopted
// list, choosing compatible jobs, the old-job check, showing a page with its
// zoom levels, and quitting while a scan runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/BackgroundTask.h"
#include "app/StatusNames.h"
#include "app/UICoreHelper.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "foundation/AccessManager.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/SelectionSets.h"
#include "foundation/Sites.h"
#include "inputs/AccessManagers.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "platform/files/Volumes.h"
#include "platform/thread/CooperativeThread.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "roam/Thumbnails.h"
#include "tests/app/AppHome.h"
#include "tests/app/RecordingVeltrane.h"
#include "tests/support/FilesMadeOnce.h"
#include "tests/views/ViewsTestSupport.h"

namespace {

// A core whose background task really runs and that can make a stored
// input current as selecting it would.
class CInputCore : public CTaskRunningVeltrane {
 public:
  using CTaskRunningVeltrane::CTaskRunningVeltrane;
  // With withPane the shown page is attached to a pane, as the main window
  // attaches it.
  bool withPane = false;
  viewstest::RecordingPane pane;
  CRoamBase* GetRoamView() override {
    CRecordingVeltrane::GetRoamView();
    return withPane ? &pane : nullptr;
  }
  void AttachRoamView(CRoamManager* roam, const SRoamViewSettings& settings) override {
    CRecordingVeltrane::AttachRoamView(roam, settings);
    if (withPane) pane.AttachRoamManager({.roam = roam});
  }
  DotGainSetList& DotGainSets() { return *dotGainSets_; }
  CSpectralDataManager& InkSets() { return *inkSets_; }
  int32_t SelectedDotGainSet() const { return selectedDotGainSet_; }
  void UseInput(CConnection& input) {
    currentInput_ = 0;
    currentConnection_ = &input;
    RefreshAccessManager();
    OpenInput();
  }
  CFilterList& Filters() { return *filters_; }
  int64_t NextOldJobCheck() const { return nextOldJobCheck_; }
};

// The task hands the baton back at every yield of the core helper.
class CYieldingHelper : public CScriptedCoreHelper {
 public:
  void Yield() override {
    ++yields;
    platform::CooperativeThread::Yield();
  }
  // What the main thread's event handling does meanwhile (none: nothing).
  std::function<void()> events;
  void YieldToEvents() override {
    if (events) events();
  }
};

// A hot folder that notes a probe of its folders made on the main thread:
// on a dead network mount (or a RIP's host) a probe can wait for seconds.
class CProbedTIFF : public CTIFFConnection {
 public:
  bool IsAvailable() override { return Probed(CTIFFConnection::IsAvailable()); }
  bool IsUsable(std::string& why) override { return Probed(CTIFFConnection::IsUsable(why)); }
  bool probedOnMainThread = false;

 private:
  bool Probed(bool answer) {
    if (!platform::CooperativeThread::InTask()) probedOnMainThread = true;
    return answer;
  }
};

// Ghostscript's separations of a page description, run in a folder that
// holds both: <job>_p<page>(<ink>).tif.
std::string GhostscriptCommand(const char* device, int dpi, const std::string& job,
                               const std::string& ps) {
  return "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=" + std::string(device) + " -r" +
         std::to_string(dpi) + " -sOutputFile='" + job + "_p%d.tif' '" + ps +
         "' >/dev/null 2>&1 && rm -f '" + job + "'_p[0-9].tif";
}

// Two CMYK jobs at 72 dpi ("Brochure" of two pages, "Leaflet" of one) and a
// one-bit job at 144 dpi ("Poster").
class InputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::EmptyAppHome();
    const std::string in = volume.Posix("In");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(volume.Posix("Out"));
    const std::string page =
        "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
        "0 0 1 0 setcmykcolor 10 10 20 20 rectfill\n"
        "0.5 0 0 0.2 setcmykcolor 40 30 20 30 rectfill showpage\n"
        "1 0 0 0 setcmykcolor 30 30 20 20 rectfill showpage\n";
    const std::string one =
        "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
        "0 1 0 0 setcmykcolor 5 5 60 20 rectfill showpage\n";
    std::ofstream(volume.Posix("page.ps")) << page;
    std::ofstream(volume.Posix("one.ps")) << one;
    // The separations, made by Ghostscript once for the build folder.
    const std::string commands = GhostscriptCommand("tiffsep", 72, "Brochure", "page.ps") + " && " +
                                 GhostscriptCommand("tiffsep", 72, "Leaflet", "one.ps") + " && " +
                                 GhostscriptCommand("tiffsep1", 144, "Poster", "one.ps") +
                                 " && rm page.ps one.ps";
    const std::filesystem::path made =
        testfiles::MadeOnce(page + '\0' + one + '\0' + commands, [&](const std::string& folder) {
          std::ofstream(folder + "/page.ps") << page;
          std::ofstream(folder + "/one.ps") << one;
          return std::system(("cd '" + folder + "' && " + commands).c_str()) == 0;
        });
    ASSERT_FALSE(made.empty());
    ASSERT_TRUE(testfiles::CopyFiles(made, in));

    SCoreSetup setup;
    setup.messageBoxes = boxes.Boxes();
    core = std::make_unique<CInputCore>(setup);
    ASSERT_TRUE(core->Initialise());
    SFilterRecord filter;
    filter.SetPattern("%j_p%p(%c).tif");
    ASSERT_TRUE(core->Filters().InsertFilter(-1, filter));
    tiff.SetFolder(volume.Hfs("In:").c_str());
    tiff.SetOutputFolder(volume.Hfs("Out:").c_str());
    tiff.SetName("Proofs");
    tiff.connectionId = 7;
    tiff.filter = kClientFilter;
  }
  void TearDown() override {
    BackgroundTask().End();
    platform::SetWallClockSource({});
  }

  // Idle passes until the refresh ended.
  void FinishScan() {
    for (int pass = 0; pass < 100000 && core->GetPendingJobs(); ++pass) {
      BackgroundTask().GiveTime();
      core->IdleTask();
    }
    ASSERT_EQ(core->GetPendingJobs(), nullptr);
  }

  int32_t JobNamed(const char* name) {
    CJobManager& jobs = *core->GetCurrentJobs();
    for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
      if (std::string(jobs.GetJob(j)->displayName) == name) return j;
    ADD_FAILURE() << "no job " << name;
    return -1;
  }

  std::vector<std::string> OpenJobs() {
    std::vector<std::string> open;
    CJobManager& jobs = *core->GetCurrentJobs();
    for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
      if (jobs.GetJob(j)->open) open.push_back(jobs.GetJob(j)->displayName);
    std::sort(open.begin(), open.end());
    return open;
  }

  platform::ScratchVolume volume{"CoreInputs"};
  CYieldingHelper helper;
  CScriptedMessageBoxes boxes;
  CProbedTIFF tiff;
  std::unique_ptr<CInputCore> core;
};

TEST_F(InputsTest, AnEmptyListIsScannedOnTheTaskAndAdopted) {
  core->UseInput(tiff);
  ASSERT_EQ(core->Count("StartBackgroundTask"), 1);
  EXPECT_EQ(core->Count("BeginBusy"), 1);
  EXPECT_NE(core->GetPendingJobs(), nullptr);
  FinishScan();
  EXPECT_GT(helper.yields, 0);
  EXPECT_EQ(core->Count("EndBackgroundTask"), 1);
  EXPECT_GE(core->Count("ShowProgress"), 1);
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  EXPECT_EQ(core->Count("FillJobPopup"), 1);
  EXPECT_EQ(OpenJobs().size(), 1u);  // the first job was opened
  EXPECT_EQ(core->GetCurrentJobs()->GetJob(tiff.currentJobIndex)->open, 1);
  EXPECT_EQ(tiff.available, 1);  // scanned
  EXPECT_EQ(core->Last("ShowInputAvailability"), "ShowInputAvailability(0, true)");
}

TEST_F(InputsTest, JobsOfAnotherResolutionAreNotAddedToTheSelection) {
  core->UseInput(tiff);
  FinishScan();
  const int32_t brochure = JobNamed("Brochure");
  const int32_t leaflet = JobNamed("Leaflet");
  const int32_t poster = JobNamed("Poster");
  core->SelectJob(brochure, false, true);
  EXPECT_EQ(OpenJobs(), std::vector<std::string>{"Brochure"});

  core->SelectJob(poster, true, true);
  EXPECT_EQ(boxes.warnings,
            std::vector<std::string>{"Can not select two jobs with different Image Resolutions."});
  EXPECT_EQ(OpenJobs(), std::vector<std::string>{"Brochure"});
  EXPECT_EQ(core->Last("SelectJobInPopup"), "SelectJobInPopup(" + std::to_string(brochure) + ")");
  EXPECT_EQ(tiff.currentJobIndex, brochure);

  core->SelectJob(leaflet, true, true);
  EXPECT_EQ(OpenJobs(), (std::vector<std::string>{"Brochure", "Leaflet"}));
  EXPECT_EQ(tiff.currentJobIndex, leaflet);

  // Without the control key the job is chosen alone.
  core->SelectJob(poster, false, true);
  EXPECT_EQ(OpenJobs(), std::vector<std::string>{"Poster"});
  EXPECT_EQ(boxes.warnings.size(), 1u);
}

TEST_F(InputsTest, TheDialogHelperChoosesJobsAsThePopupDoes) {
  core->UseInput(tiff);
  FinishScan();
  const int32_t brochure = JobNamed("Brochure");
  const int32_t leaflet = JobNamed("Leaflet");
  CUICoreHelper dialogHelper(*core);
  CCoreHelper& report = dialogHelper;
  // As the multi-selection dialog reports its choice: the first job alone,
  // the others added, the page tables refreshed after the last.
  const int tables = core->Count("FillPageTables");
  report.SelectJob(leaflet, false, false);
  EXPECT_EQ(core->Count("FillPageTables"), tables);
  report.SelectJob(brochure, true, true);
  EXPECT_EQ(OpenJobs(), (std::vector<std::string>{"Brochure", "Leaflet"}));
  EXPECT_EQ(tiff.currentJobIndex, brochure);
  EXPECT_EQ(core->Count("FillPageTables"), tables + 1);
  EXPECT_TRUE(boxes.warnings.empty());
}

TEST_F(InputsTest, OldJobsAreMarkedAndTheNextCheckWaits) {
  core->UseInput(tiff);
  FinishScan();
  COptionsRecord& options = *core->GetOptions();
  options.oldJobAlert = 1;
  constexpr int64_t kNow = 4'000'000'000;  // past 2^31: the sums stay 64-bit
  int64_t now = kNow;
  platform::SetWallClockSource([&now] { return static_cast<uint64_t>(now); });
  auto age = [&](const char* job, int64_t seconds) {
    SJobEntry& entry = *core->GetCurrentJobs()->GetJob(JobNamed(job));
    for (int32_t p = 0; p < entry.GetPageCount(); ++p)
      for (int32_t s = 0; s < entry.GetPage(p).GetSeparationCount(); ++s)
        entry.GetPage(p).GetSeparation(s).fileDate = static_cast<uint64_t>(kNow - seconds);
  };
  auto oldJobs = [&] {
    std::vector<std::string> old;
    CJobManager& jobs = *core->GetCurrentJobs();
    for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
      if (jobs.GetJob(j)->oldMark) old.push_back(jobs.GetJob(j)->displayName);
    std::sort(old.begin(), old.end());
    return old;
  };

  // One hour: the two-hour-old job is old, the others become old when the
  // first of them reaches the hour.
  options.oldJobMinutes = 60;
  age("Brochure", 7200);
  age("Leaflet", 600);
  age("Poster", 1200);
  core->CheckOldJobs();
  EXPECT_EQ(oldJobs(), std::vector<std::string>{"Brochure"});
  EXPECT_EQ(core->NextOldJobCheck(), kNow + 2400);
  EXPECT_EQ(boxes.alerts, std::vector<std::string>{"Some jobs have now become old."});

  // Before that time an idle pass does nothing.
  now = kNow + 2399;
  age("Poster", 7200);
  core->CheckOldJobs();
  EXPECT_EQ(oldJobs(), std::vector<std::string>{"Brochure"});

  // An interval of 0 makes every job with a past separation old at once;
  // with nothing left to become old the check waits, and a pass meanwhile
  // walks no job.
  options.oldJobMinutes = 0;
  now = kNow + 2401;
  core->CheckOldJobs();
  EXPECT_EQ(oldJobs(), (std::vector<std::string>{"Brochure", "Leaflet", "Poster"}));
  const int64_t next = core->NextOldJobCheck();
  EXPECT_GT(next, now);
  const int styles = core->Count("SetJobStyle");
  now += 1;
  age("Leaflet", -100000);  // a date in the future would clear the mark on a walk
  core->CheckOldJobs();
  EXPECT_EQ(core->NextOldJobCheck(), next);
  EXPECT_EQ(core->Count("SetJobStyle"), styles);
  EXPECT_EQ(boxes.alerts.size(), 2u);
}

TEST_F(InputsTest, QuitDuringAScanWaitsForItAndSavesTheList) {
  core->UseInput(tiff);
  ASSERT_TRUE(BackgroundTask().Exists());
  ASSERT_FALSE(BackgroundTask().Finished());
  EXPECT_TRUE(core->PrepareQuit());
  EXPECT_FALSE(BackgroundTask().Exists());
  EXPECT_EQ(core->GetPendingJobs(), nullptr);
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  EXPECT_EQ(core->Count("EndBackgroundTask"), 1);

  // The saved list is what the input opens with next time, at once; the
  // scan that follows keeps it.
  core.reset();
  SCoreSetup setup;
  setup.messageBoxes = boxes.Boxes();
  core = std::make_unique<CInputCore>(setup);
  ASSERT_TRUE(core->Initialise());
  core->UseInput(tiff);
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  EXPECT_EQ(core->Count("StartBackgroundTask"), 1);
  FinishScan();
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
}

std::vector<uint32_t> WholeView(CRoamManager& roam, ViewSize& size);

// A quit while the scan runs waits for it; when the events handled meanwhile
// run the idle task, which finishes the refresh, the wait ends with it.
TEST_F(InputsTest, AQuitWhoseEventsFinishTheScanEnds) {
  core->UseInput(tiff);
  ASSERT_TRUE(BackgroundTask().Exists());
  helper.events = [this] { core->IdleTask(); };
  EXPECT_TRUE(core->PrepareQuit());
  helper.events = nullptr;
  EXPECT_FALSE(BackgroundTask().Exists());
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  EXPECT_EQ(core->Count("EndBackgroundTask"), 1);
}

// Leaflet's separations once more, as the new job "Flyer".
void AddFlyer(const platform::ScratchVolume& volume) {
  for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"})
    std::filesystem::copy_file(volume.Posix("In/Leaflet_p1(" + std::string(ink) + ").tif"),
                               volume.Posix("In/Flyer_p1(" + std::string(ink) + ").tif"));
}

TEST_F(InputsTest, AStoredListShowsAtOnceAndTheFollowingScanAddsWhatCameWhileClosed) {
  core->UseInput(tiff);
  FinishScan();
  // A thumbnail and a WorkSpace copy of the jobs there already.
  CJobManager& first = *core->GetCurrentJobs();
  SJobEntry& brochure = *first.GetJob(JobNamed("Brochure"));
  CJobListOf<CJobManager> view(first);
  ASSERT_NE(core->GetThumbnails()->GetThumbnail(view, brochure, brochure.GetPage(0)), nullptr);
  const int32_t thumbnailId = brochure.GetPage(0).thumbnailId;
  const auto thumbnail = platform::HfsToPosix(core->GetThumbnails()->ThumbnailPath(thumbnailId));
  ASSERT_TRUE(thumbnail && std::filesystem::exists(*thumbnail));
  const auto workSpace = platform::HfsToPosix(core->GetOptions()->workSpaceFolder);
  ASSERT_TRUE(workSpace);
  const std::filesystem::path copy = *workSpace + "/VTTIFF/CID00007/JID00001/8/x.PGB";
  std::filesystem::create_directories(copy.parent_path());
  std::ofstream(copy) << "copy";
  ASSERT_TRUE(core->PrepareQuit());
  core.reset();

  AddFlyer(volume);
  SCoreSetup setup;
  setup.messageBoxes = boxes.Boxes();
  core = std::make_unique<CInputCore>(setup);
  ASSERT_TRUE(core->Initialise());
  SFilterRecord filter;
  filter.SetPattern("%j_p%p(%c).tif");
  ASSERT_TRUE(core->Filters().InsertFilter(-1, filter));
  core->GetOptions()->oldJobStyle = 1;  // the new-jobs notice
  core->UseInput(tiff);
  // The stored list at once, the scan on the task.
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  EXPECT_EQ(core->Count("FillJobPopup"), 1);
  EXPECT_EQ(core->Count("StartBackgroundTask"), 1);
  FinishScan();
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 4);
  JobNamed("Flyer");
  EXPECT_EQ(core->Count("FillJobPopup"), 2);
  EXPECT_EQ(boxes.alerts, std::vector<std::string>{"Scanned new jobs on Refresh."});
  // What was made for the old jobs is kept.
  EXPECT_EQ(core->GetCurrentJobs()->GetJob(JobNamed("Brochure"))->GetPage(0).thumbnailId,
            thumbnailId);
  EXPECT_TRUE(std::filesystem::exists(*thumbnail));
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_TRUE(boxes.warnings.empty());
}

TEST_F(InputsTest, TheRefreshTimerScansAtItsIntervalAndTheShownPageStays) {
  core->UseInput(tiff);
  FinishScan();
  core->SelectJob(JobNamed("Brochure"), false, true);
  core->SetViewSize(400, 300);
  core->OpenSelectedJobs();
  CRoamManager* roam = core->GetRoamManager();
  ASSERT_NE(roam, nullptr);
  ViewSize size;
  const std::vector<uint32_t> before = WholeView(*roam, size);
  ASSERT_FALSE(before.empty());

  COptionsRecord& options = *core->GetOptions();
  options.autoRefresh = 1;
  options.refreshInterval = 1;
  options.ready = 1;
  options.oldJobStyle = 1;
  int64_t now = 4'000'000'000;
  platform::SetWallClockSource([&now] { return static_cast<uint64_t>(now); });
  const int scans = core->Count("StartBackgroundTask");
  // The first idle pass with the timer on scans: the last refresh was long ago.
  core->IdleTask();
  EXPECT_EQ(core->Count("StartBackgroundTask"), scans + 1);
  FinishScan();
  // Within the interval nothing is scanned.
  core->IdleTask();
  EXPECT_EQ(core->Count("StartBackgroundTask"), scans + 1);
  EXPECT_TRUE(boxes.alerts.empty());

  // A file added while running appears a second later; the page stays.
  AddFlyer(volume);
  now += 1;
  core->IdleTask();
  EXPECT_EQ(core->Count("StartBackgroundTask"), scans + 2);
  FinishScan();
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 4);
  JobNamed("Flyer");
  EXPECT_EQ(boxes.alerts, std::vector<std::string>{"Scanned new jobs on Refresh."});
  EXPECT_TRUE(core->IsPageShown());
  ASSERT_EQ(core->GetRoamManager(), roam);
  EXPECT_EQ(OpenJobs(), std::vector<std::string>{"Brochure"});
  EXPECT_EQ(core->Count("DetachRoamView"), 0);
  EXPECT_EQ(WholeView(*roam, size), before);
  // The engine reads the new list: choosing the page again changes nothing.
  EXPECT_TRUE(roam->SyncWithJobList());
  EXPECT_EQ(WholeView(*roam, size), before);

  // The shown page's files gone: the page closes with the list it was in.
  for (const auto& file : std::filesystem::directory_iterator(volume.Posix("In")))
    if (file.path().filename().string().starts_with("Brochure")) std::filesystem::remove(file);
  now += 1;
  core->IdleTask();
  FinishScan();
  EXPECT_FALSE(core->IsPageShown());
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  EXPECT_EQ(core->Count("DetachRoamView"), 1);
}

TEST_F(InputsTest, AHotFolderGoneWarnsOnceAndComesBackOnTheTimer) {
  core->UseInput(tiff);
  FinishScan();
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  COptionsRecord& options = *core->GetOptions();
  options.autoRefresh = 1;
  options.refreshInterval = 1;
  options.ready = 1;
  int64_t now = 4'000'000'000;
  platform::SetWallClockSource([&now] { return static_cast<uint64_t>(now); });
  const auto tick = [&] {
    now += 1;
    core->IdleTask();
    FinishScan();
  };
  const std::string in = volume.Posix("In");
  const std::string gone = volume.Posix("In.gone");
  const std::vector<std::string> missing{"Can't use Input - Input Folder doesn't exist."};
  // Gone, back, gone again, back again; the second time with a backup
  // folder that is missing, which a scan does not read: the input is back
  // all the same.
  for (int round = 1; round <= 2; ++round) {
    tiff.probedOnMainThread = false;
    std::filesystem::rename(in, gone);
    if (round == 2) {
      tiff.backupOn = 1;
      tiff.SetBackupFolder(volume.Hfs("Backup:").c_str());
    }
    for (int pass = 0; pass < 5; ++pass) tick();
    // One box while it stays away, not one at every interval; the list
    // the input had stays.
    EXPECT_EQ(boxes.warnings.size(), static_cast<size_t>(round)) << round;
    EXPECT_EQ(boxes.warnings.back(), missing.front());
    EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
    std::filesystem::rename(gone, in);
    tick();
    tick();
    EXPECT_EQ(tiff.available, 1) << round;
    EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
    // The folders are probed by the scan's task, never by the window's.
    EXPECT_FALSE(tiff.probedOnMainThread) << round;
  }
  EXPECT_EQ(boxes.warnings.size(), 2u);
}

// The whole view at magnification 1 from the roam manager's tiles.
std::vector<uint32_t> WholeView(CRoamManager& roam, ViewSize& size) {
  size = roam.GetPageSize({.magnify = false, .aspect = true, .selection = true});
  std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height, 0xFFFFFFFFu);
  int32_t skip = 0;
  for (int round = 0; round < 1000; ++round) {
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    const TileResult r =
        roam.GetTiles({0, 0, size.width - 1, size.height - 1}, tiles, nullptr, skip);
    if (r != TileResult::kComplete && r != TileResult::kMore) return {};
    for (int i = 0; i < kMaxTilesPerCall && tiles[i]; ++i) {
      const CBitmap& t = *tiles[i];
      for (int32_t y = 0; y < t.Height(); ++y)
        for (int32_t x = 0; x < t.Width(); ++x)
          pixels[static_cast<size_t>(t.Y() + y) * size.width + t.X() + x] =
              t.Pixels()[static_cast<size_t>(y) * t.Width() + x];
    }
    if (r == TileResult::kComplete) break;
  }
  return pixels;
}

TEST_F(InputsTest, ViewPageShowsTheJobAsTheRoamEngineDrawsItAndZooms) {
  core->UseInput(tiff);
  FinishScan();
  const int32_t brochure = JobNamed("Brochure");
  core->SelectJob(brochure, false, true);
  core->SetViewSize(400, 300);
  core->OpenSelectedJobs();
  CRoamManager* roam = core->GetRoamManager();
  ASSERT_NE(roam, nullptr);
  EXPECT_NE(dynamic_cast<CTIFFRoamManager*>(roam), nullptr);
  EXPECT_TRUE(core->IsPageShown());
  EXPECT_EQ(roam->GetTileRequestState(), 2);
  EXPECT_EQ(core->Count("AttachRoamView"), 1);
  core->ZoomActualPixels();
  ASSERT_EQ(core->GetZoomLevel(), roam->GetActualPixelsLevel());

  // The same separations shown by a roam manager of their own.
  CRoamJobs jobs;
  SJobEntry& copy = jobs.AddJob();
  copy = *core->GetCurrentJobs()->GetJob(brochure);
  for (int32_t p = 0; p < copy.GetPageCount(); ++p)
    for (int32_t s = 0; s < copy.GetPage(p).GetSeparationCount(); ++s)
      copy.GetPage(p).GetSeparation(s).loaded = 0;
  CTIFFRoamManager direct(core->GetWorkSpace());
  RoamConfiguration configuration;
  configuration.jobs = &jobs;
  configuration.inputFolder = tiff.folder;
  configuration.downSampleOption = core->GetOptions()->downSampleOption;
  configuration.viewWidth = 400;
  configuration.viewHeight = 300;
  configuration.connectionId = 99;
  configuration.orientation = roam->GetOrientation();
  ASSERT_TRUE(direct.Configure(configuration));
  ASSERT_TRUE(direct.SyncWithJobList());
  if (direct.GetCurrentLevel() != direct.GetActualPixelsLevel()) {
    ASSERT_TRUE(direct.SelectZoomLevel(direct.GetActualPixelsLevel(), false, false, true, true));
  }
  ViewSize shownSize, directSize;
  const std::vector<uint32_t> shown = WholeView(*roam, shownSize);
  const std::vector<uint32_t> expected = WholeView(direct, directSize);
  EXPECT_EQ(shownSize.width, 72);
  EXPECT_EQ(shownSize.height, 72);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown, expected);
  EXPECT_NE(std::count(shown.begin(), shown.end(), 0x00FFFFFFu),
            static_cast<std::ptrdiff_t>(shown.size()));  // not blank

  // Best fit over pane sizes: the largest level whose page fits, the last
  // level when none does.
  const int32_t actual = roam->GetActualPixelsLevel();
  const int32_t last = roam->GetZoomLevelCount() - 1;
  ASSERT_GT(actual, 0);
  ASSERT_GT(last, actual);
  struct Pane {
    int32_t width, height, level;
  };
  for (const Pane& pane :
       {Pane{72, 72, actual}, Pane{200, 71, actual + 1}, Pane{5000, 5000, 0}, Pane{0, 0, last}}) {
    core->SetViewSize(pane.width, pane.height);
    EXPECT_EQ(core->BestFitZoomLevel(), pane.level) << pane.width << " x " << pane.height;
  }

  // A resize that keeps the best-fit level leaves the tool bars alone.
  core->SetViewSize(72, 72);
  const int toolBars = core->Count("UpdateToolBars");
  core->SetViewSize(80, 75);
  EXPECT_EQ(core->Count("UpdateToolBars"), toolBars);
  core->SetViewSize(60, 75);
  EXPECT_EQ(core->Count("UpdateToolBars"), toolBars + 1);

  // Zooming stops at the first level.
  core->SetZoomLevel(0);
  core->ZoomIn();
  EXPECT_EQ(core->GetZoomLevel(), 0);
  core->ZoomOut();
  EXPECT_EQ(core->GetZoomLevel(), 1);

  EXPECT_TRUE(core->ClosePage());
  EXPECT_EQ(core->GetRoamManager(), nullptr);
  EXPECT_FALSE(core->IsPageShown());
  EXPECT_EQ(core->Count("DetachRoamView"), 1);
}

TEST_F(InputsTest, DefaultZoomBeyondThePageShowsTheLastLevelAndAMediaSavingJobNothing) {
  core->UseInput(tiff);
  FinishScan();
  core->GetOptions()->defaultView = 3;
  core->GetOptions()->zoomLevel = 40;
  core->SelectJob(JobNamed("Leaflet"), false, true);
  core->OpenSelectedJobs();
  ASSERT_NE(core->GetRoamManager(), nullptr);
  EXPECT_EQ(core->GetZoomLevel(), core->GetRoamManager()->GetZoomLevelCount() - 1);
  core->ZoomOut();
  EXPECT_EQ(core->GetZoomLevel(), core->GetRoamManager()->GetZoomLevelCount() - 1);

  // A job of the media-saving folder has no page to show.
  core->ClosePage();
  const int32_t poster = JobNamed("Poster");
  core->SelectJob(poster, false, true);
  core->GetCurrentJobs()->GetJob(poster)->status = kJobMediaSaving;
  const int attached = core->Count("AttachRoamView");
  core->OpenSelectedJobs();
  EXPECT_EQ(core->GetRoamManager(), nullptr);
  EXPECT_FALSE(core->IsPageShown());
  EXPECT_EQ(core->Count("AttachRoamView"), attached);
}

TEST_F(InputsTest, TurningThePageTurnsTheOpenJobsAndThePane) {
  core->UseInput(tiff);
  FinishScan();
  const int32_t brochure = JobNamed("Brochure");
  core->SelectJob(brochure, false, true);
  core->withPane = true;
  core->OpenSelectedJobs();
  CRoamManager* roam = core->GetRoamManager();
  ASSERT_NE(roam, nullptr);
  ASSERT_TRUE(core->pane.IsAttached());
  SJobEntry& job = *core->GetCurrentJobs()->GetJob(brochure);
  ASSERT_EQ(job.orientation, 0);
  ASSERT_TRUE(core->pane.AddGuide(true, 10.0));

  // Right and left undo each other, so does mirroring twice; the mirror
  // images are 0-1, 2-7, 4-5 and 6-3.
  struct Step {
    GeometryChange change;
    int32_t code;
  };
  const Step steps[] = {
      {GeometryChange::kRotateRight, 2}, {GeometryChange::kRotateRight, 4},
      {GeometryChange::kRotateLeft, 2},  {GeometryChange::kMirror, 7},
      {GeometryChange::kMirror, 2},      {GeometryChange::kRotateLeft, 0},
      {GeometryChange::kMirror, 1},      {GeometryChange::kMirror, 0},
      {GeometryChange::kRotateLeft, 6},  {GeometryChange::kMirror, 3},
      {GeometryChange::kMirror, 6},      {GeometryChange::kRotateRight, 0},
  };
  int step = 0;
  for (const Step& s : steps) {
    job.GetPage(1).thumbnailId = 5;
    job.GetPage(1).compositeId = 9;
    const int tables = core->Count("RefreshPageTables");
    core->Rotate(s.change);
    EXPECT_EQ(roam->GetOrientation(), s.code) << step;
    EXPECT_EQ(core->GetStatus()->GetValue(kStatusPaperMode), s.code) << step;
    EXPECT_EQ(job.orientation, s.code) << step;
    EXPECT_EQ(job.GetPage(1).thumbnailId, -5) << step;  // drawn again
    EXPECT_EQ(job.GetPage(1).compositeId, 9) << step;   // reduced copies stay
    EXPECT_EQ(core->Count("RefreshPageTables"), tables + 1) << step;
    ++step;
  }
  // The pane turned its guides with the page: one quarter turn net to the
  // right after the first step moved the vertical guide across.
  core->Rotate(GeometryChange::kRotateRight);
  EXPECT_TRUE(core->pane.GetVerticalGuides().count == 0);
  EXPECT_EQ(core->pane.GetHorizontalGuides().count, 1);

  // Without a page the setting and the jobs still turn; the page shown next
  // takes it.
  core->ClosePage();
  core->Rotate(GeometryChange::kRotateRight);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusPaperMode), 4);
  EXPECT_EQ(job.orientation, 4);
  core->OpenSelectedJobs();
  ASSERT_NE(core->GetRoamManager(), nullptr);
  EXPECT_EQ(core->GetRoamManager()->GetOrientation(), 4);
}

TEST_F(InputsTest, DataSetsAndPaperColourGoToTheOpenJobsOfTheirDepth) {
  core->StartSession(true);  // the data-set lists
  core->UseInput(tiff);
  FinishScan();
  CJobManager& jobs = *core->GetCurrentJobs();
  SJobEntry& brochure = *jobs.GetJob(JobNamed("Brochure"));  // 8-bit pages
  SJobEntry& poster = *jobs.GetJob(JobNamed("Poster"));      // 1-bit pages
  SJobEntry& leaflet = *jobs.GetJob(JobNamed("Leaflet"));
  brochure.open = poster.open = 1;
  leaflet.open = 0;
  ASSERT_EQ(brochure.GetPage(0).rasterDepth, 8);
  ASSERT_EQ(poster.GetPage(0).rasterDepth, 1);
  auto stamp = [&] {
    for (SJobEntry* job : {&brochure, &poster, &leaflet}) {
      job->GetPage(0).thumbnailId = 3;
      job->GetPage(0).compositeId = 4;
    }
  };
  auto stale = [](const SJobEntry& job) { return job.GetPage(0).thumbnailId < 0; };

  stamp();
  core->ApplyDotGainSet();
  EXPECT_TRUE(stale(poster));
  EXPECT_FALSE(stale(brochure));
  EXPECT_FALSE(stale(leaflet));  // not open
  EXPECT_EQ(poster.dotGainSetId, core->DotGainSets().GetSet(0).id);
  EXPECT_EQ(poster.dotGainState, core->GetStatus()->GetValue(kStatusDotGainApplied));
  EXPECT_EQ(leaflet.dotGainSetId, -1);

  stamp();
  core->ApplyToneCurveSet();
  EXPECT_TRUE(stale(brochure));
  EXPECT_FALSE(stale(poster));
  EXPECT_EQ(brochure.toneCurveState, core->GetStatus()->GetValue(kStatusToneCurvesApplied));

  core->GetOptions()->colorMode = 4;
  core->ApplyInkSet();
  core->ApplyLightSourceSet();
  for (const SJobEntry* job : {&brochure, &poster}) {
    EXPECT_EQ(job->inkSetState, 4);
    EXPECT_EQ(job->inkSetId, core->InkSets().GetSet(0).id);
    EXPECT_NE(job->inkSetId, -1);
    EXPECT_NE(job->lightSourceId, -1);
  }
  EXPECT_EQ(leaflet.inkSetId, -1);

  // A paper colour without id takes the library colour of the same red,
  // green and blue, unless that is the library's first colour.
  ColorLibrary& library = *core->GetColorLibrary();
  ASSERT_GE(library.GetCount(), 3);
  struct Case {
    int32_t libraryIndex;
    bool taken;
  };
  for (const Case c : {Case{2, true}, Case{0, false}}) {
    const NamedColor& source = library.GetColor(c.libraryIndex);
    ASSERT_EQ(library.FindByRGB(source), c.libraryIndex);
    NamedColor plain;
    plain.red = source.red;
    plain.green = source.green;
    plain.blue = source.blue;
    SStatusColor stored;
    plain.Store(stored.bytes);
    core->GetStatus()->SetColor(kStatusPaperColor, stored);
    brochure.paperColorId = 77;
    stamp();
    core->ApplyPaperColor();
    const int32_t id = c.taken ? source.id : -1;
    EXPECT_EQ(core->GetPaperColor().id, id) << c.libraryIndex;
    EXPECT_EQ(brochure.paperColorId, id);
    EXPECT_TRUE(stale(brochure));  // the thumbnail and the reduced copy
    EXPECT_EQ(brochure.GetPage(0).compositeId, 0);
    EXPECT_FALSE(stale(leaflet));
  }
  // A job already showing the colour keeps its pictures.
  stamp();
  core->ApplyPaperColor();
  EXPECT_FALSE(stale(brochure));
}

TEST_F(InputsTest, AJobIsShownWithTheDataSetsItRemembers) {
  core->StartSession(true);  // the data-set lists
  core->UseInput(tiff);
  FinishScan();
  DotGainSetList& sets = core->DotGainSets();
  DotGainSet extra;
  extra.SetName("Press");
  ASSERT_TRUE(sets.AddSet(1, extra));
  const int32_t pressId = sets.GetSet(1).id;
  const int32_t poster = JobNamed("Poster");
  core->SelectJob(poster, false, true);
  SJobEntry& job = *core->GetCurrentJobs()->GetJob(poster);
  job.dotGainState = 1;
  job.dotGainSetId = pressId;
  core->OpenSelectedJobs();
  ASSERT_NE(core->GetRoamManager(), nullptr);
  EXPECT_EQ(core->SelectedDotGainSet(), 1);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusDotGainSet), 1);
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusDotGainApplied), 1);
  EXPECT_EQ(core->Last("FillDotGainSetMenu"), "FillDotGainSetMenu(ptr, 1)");

  // A set that is gone: the job takes the selected one.
  core->ClosePage();
  job.dotGainSetId = 999;
  core->OpenSelectedJobs();
  EXPECT_EQ(job.dotGainSetId, pressId);
  EXPECT_EQ(job.dotGainState, 1);
}

TEST_F(InputsTest, AJobWithoutPolarityTakesTheFirstItsPagesShow) {
  core->UseInput(tiff);
  FinishScan();
  const int32_t brochure = JobNamed("Brochure");
  core->SelectJob(brochure, false, true);
  SJobEntry& job = *core->GetCurrentJobs()->GetJob(brochure);
  CStatusRecord& status = *core->GetStatus();
  ASSERT_EQ(job.polarity, 0);

  // Pages without measured coverages tell nothing: the last polarity used
  // stays.
  status.SetValue(kStatusNegative, 2);
  core->OpenSelectedJobs();
  ASSERT_TRUE(core->IsPageShown());
  EXPECT_EQ(job.polarity, 0);
  EXPECT_EQ(status.GetValue(kStatusNegative), 2);
  core->ClosePage();

  // The first page is not measured, the second is mostly inked: negative.
  status.SetValue(kStatusNegative, 1);
  SPageEntry& second = job.GetPage(1);
  for (int32_t s = 0; s < second.GetSeparationCount(); ++s) second.GetSeparation(s).coverage = 80;
  core->OpenSelectedJobs();
  EXPECT_EQ(job.polarity, 2);
  EXPECT_EQ(status.GetValue(kStatusNegative), 2);
}

TEST_F(InputsTest, TheJobIconFollowsTheCurrentJob) {
  core->UseInput(tiff);
  FinishScan();
  CJobManager& jobs = *core->GetCurrentJobs();
  const int32_t current = tiff.currentJobIndex;
  EXPECT_EQ(core->Last("SetJobIcon"),
            "SetJobIcon(" + std::to_string(current) + ", " + std::to_string(kJobInInputFolder) +
                ", " + std::to_string(jobs.GetJob(current)->copiesSummary) + ")");
  const int32_t poster = JobNamed("Poster");
  jobs.GetJob(poster)->status = kJobApproved;
  jobs.GetJob(poster)->copiesSummary = 2;
  core->SelectJob(poster, false, true);
  EXPECT_EQ(core->Last("SetJobIcon"),
            "SetJobIcon(" + std::to_string(poster) + ", " + std::to_string(kJobApproved) + ", 2)");
  // A job active in the RIP: its copies summary is the state word that
  // picks its icon.
  const struct {
    int32_t summary;
    int32_t icon;
  } active[] = {{0, 8}, {1, 5}, {2, 6}};
  for (const auto& [summary, icon] : active) {
    jobs.GetJob(poster)->status = kJobActiveInRIP;
    jobs.GetJob(poster)->copiesSummary = summary;
    core->SelectJob(current, false, true);
    core->SelectJob(poster, false, true);
    EXPECT_EQ(core->Last("SetJobIcon"), "SetJobIcon(" + std::to_string(poster) + ", " +
                                            std::to_string(kJobActiveInRIP) + ", " +
                                            std::to_string(summary) + ")");
    EXPECT_EQ(JobIcon(kJobActiveInRIP, summary), icon);
  }
  core->DeselectInput();
  EXPECT_EQ(core->Last("SetJobIcon"), "SetJobIcon(-1, 4, 3)");
}

TEST_F(InputsTest, StartUpOpensTheRememberedStoredInputOfTheSite) {
  tiff.currentMark = 1;
  ASSERT_TRUE(core->GetStoredInputs()->Insert(0, tiff, InputKind::kTIFF));
  EXPECT_TRUE(core->LoginAtStartUp());
  EXPECT_EQ(core->Count("StartBackgroundTask"), 1);
  FinishScan();
  EXPECT_EQ(core->GetUsers()->GetCurrent(), 0);
  EXPECT_NE(std::string(core->GetDataBase()->GetUserFolder()).find("VTUsers:00000000:"),
            std::string::npos);
  EXPECT_EQ(core->GetCurrentInputIndex(), 0);
  ASSERT_NE(core->GetCurrentConnection(), nullptr);
  EXPECT_EQ(core->GetCurrentConnection()->name, "Proofs");
  EXPECT_EQ(core->Last("ShowInputTitle"), "ShowInputTitle(\"TIFF Input\")");
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  EXPECT_EQ(core->GetCurrentJobs()->GetJob(0)->open, 1);
  EXPECT_EQ(core->GetCurrentConnection()->currentJobIndex, 0);
  EXPECT_EQ(core->Count("FillJobPopup"), 2);  // no input, then the scanned list
  EXPECT_TRUE(core->IsReady());
  EXPECT_EQ(core->GetStoredInputs()->GetConnection(0, InputKind::kEvery).currentMark, 1);

  // Selecting the current input again changes nothing.
  const size_t calls = core->calls.size();
  core->SelectInput(0);
  EXPECT_EQ(core->calls.size(), calls);
}

TEST_F(InputsTest, ASiteAllowedNoInputEndsWithNoInput) {
  ASSERT_TRUE(core->GetStoredInputs()->Insert(0, tiff, InputKind::kTIFF));
  SSiteRecord annex;
  annex.SetName("Annex");
  annex.SetFullAccess(0);
  CSiteList& sites = *core->GetSites();
  ASSERT_TRUE(sites.InsertSite(sites.GetCount(), annex));
  const int32_t annexId = sites.GetSite(sites.GetCount() - 1).id;
  std::unique_ptr<CAccessManager> access = NewAccessManager(InputKind::kTIFF);
  access->SetDatabase(core->GetDataBase());
  ASSERT_TRUE(
      access->SelectSite(core->GetStoredInputs()->GetConnection(0, InputKind::kEvery), annexId));
  access->allFlag = 0;
  access->topLevelFlag = 0;
  ASSERT_TRUE(access->Save());
  SUserRecord guest;
  guest.SetUserName("guest");
  guest.SetSiteName("Annex");
  ASSERT_TRUE(core->GetUsers()->InsertUser(core->GetUsers()->GetCount(), guest));

  core->LoginAtStartUp();
  FinishScan();
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 3);
  core->loginChoices = {0};
  core->texts = {"GUEST", ""};
  core->answers = {true};
  core->Logout();
  EXPECT_TRUE(boxes.warnings.empty());
  EXPECT_EQ(core->GetSites()->GetCurrentSite().id, annexId);
  EXPECT_EQ(core->GetSiteInputs()->GetCount(InputKind::kEvery), 0);
  EXPECT_EQ(core->GetCurrentInputIndex(), -2);
  EXPECT_EQ(core->Last("ShowInputTitle"), "ShowInputTitle(\"No Input\")");
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 0);
}

TEST_F(InputsTest, QuitRemovesATemporaryInputBeforeTheInputsAreSaved) {
  ASSERT_TRUE(core->GetStoredInputs()->Insert(0, tiff, InputKind::kTIFF));
  CTIFFConnection client = tiff;
  client.SetName("Client");
  client.connectionId = -1;
  ASSERT_TRUE(core->GetStoredInputs()->Insert(-1, client, InputKind::kTIFF));
  core->LoginAtStartUp();
  FinishScan();
  ASSERT_TRUE(core->GetSiteInputs()->HasExtraConnection(InputKind::kEvery));
  // Without a remembered input the temporary one comes first; it is never
  // scanned.
  EXPECT_EQ(core->GetCurrentInputIndex(), -1);
  EXPECT_TRUE(core->IsClientInput());
  EXPECT_EQ(core->Count("StartBackgroundTask"), 0);
  EXPECT_EQ(core->Last("ShowInputTitle"), "ShowInputTitle(\"TIFF Input - Client\")");
  EXPECT_TRUE(core->PrepareQuit());
  EXPECT_FALSE(core->GetStoredInputs()->HasExtraConnection(InputKind::kEvery));
  EXPECT_EQ(core->GetCurrentInputIndex(), -2);

  core.reset();
  SCoreSetup setup;
  setup.messageBoxes = boxes.Boxes();
  core = std::make_unique<CInputCore>(setup);
  ASSERT_TRUE(core->Initialise());
  EXPECT_EQ(core->GetStoredInputs()->GetCount(InputKind::kEvery), 1);
  EXPECT_FALSE(core->GetStoredInputs()->HasExtraConnection(InputKind::kEvery));
}

TEST(SampleInputs, TheSampleTIFFsOpenAtTheFirstStart) {
  ASSERT_TRUE(apptest::WriteSamples());
  CYieldingHelper helper;
  CScriptedMessageBoxes boxes;
  SCoreSetup setup;
  setup.messageBoxes = boxes.Boxes();
  CInputCore core(setup);
  ASSERT_TRUE(core.Initialise());
  core.LoginAtStartUp();
  for (int pass = 0; pass < 100000 && core.GetPendingJobs(); ++pass) {
    BackgroundTask().GiveTime();
    core.IdleTask();
  }
  ASSERT_NE(core.GetCurrentConnection(), nullptr);
  EXPECT_EQ(core.GetCurrentConnection()->name, "Sample TIFFs");
  EXPECT_EQ(core.Last("ShowInputTitle"), "ShowInputTitle(\"TIFF Input\")");
  CJobManager& jobs = *core.GetCurrentJobs();
  std::vector<std::string> names;
  for (int32_t j = 0; j < jobs.GetJobCount(); ++j) {
    const SJobEntry& job = *jobs.GetJob(j);
    std::string line = std::string(job.displayName) + ":";
    for (int32_t p = 0; p < job.GetPageCount(); ++p)
      line += " " + std::to_string(job.GetPage(p).GetSeparationCount());
    names.push_back(line);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Fine: 4", "Sample: 4 4"}));
  EXPECT_TRUE(boxes.warnings.empty());
}

}  // namespace
