// The remote-control interpreter of the core over the recording call-backs:
// the gate, the records as a sender writes them (either byte order), the
// answers of refused and malformed commands, and what the accepted ones
// change.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

#include "app/BackgroundTask.h"
#include "app/RemoteRecords.h"
#include "foundation/Connection.h"
#include "foundation/Options.h"
#include "foundation/RecordBytes.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"
#include "platform/remote/RemoteSocket.h"
#include "roam/DownSampleKinds.h"
#include "roam/DownSampleServer.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "roam/Thumbnails.h"
#include "tests/app/AppHome.h"
#include "tests/app/RecordingVeltrane.h"
#include "tests/roam/GhostscriptPage.h"
#include "tests/support/HostilePages.h"
#include "tests/support/RemoteRecordWriter.h"

namespace {

using platform::RemoteCommandCode;
using R = ViewerResultCode;
using Bytes = std::vector<uint8_t>;

using remotetest::kCreateLEN;
using remotetest::kCreateRAS;
using remotetest::kCreateTIFF;
using remotetest::Sender;

Bytes Text(const std::string& text) {
  return Bytes(text.c_str(), text.c_str() + text.size() + 1);
}

const Bytes kFiller = {0xDE, 0xAD, 0xBE, 0xEF};

class RemoteCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::EmptyAppHome();
    SCoreSetup setup;
    setup.messageBoxes = boxes.Boxes();
    core = std::make_unique<CTaskRunningVeltrane>(setup);
    ASSERT_TRUE(core->Initialise());
    // Every options change checks the reserve against the free space of the
    // workspace volume; the default reserve (10000 MiB) is more than a
    // build machine may have free.
    core->GetOptions()->reservedSpaceMiB = 1;
    platform::SetLogHandler([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
    platform::SetLogHandler({});
    CMacCoreHelper::SetModalState(false);
    BackgroundTask().End();
  }

  R Send(const char (&command)[5], const Bytes& record = kFiller) {
    return core->HandleRemoteCommand(RemoteCommandCode(command), record);
  }
  void Handshake() {
    ASSERT_EQ(Send("VERS", sender.Version()), R::kDone);
    ASSERT_EQ(Send("SCRT", sender.Handshake()), R::kDone);
  }
  // The workspace folder of the options, as a path the options accept.
  std::string WorkSpaceFolder() const { return core->GetOptions()->workSpaceFolder; }

  CScriptedMessageBoxes boxes;
  std::unique_ptr<CTaskRunningVeltrane> core;
  std::vector<std::string> logged;
  Sender sender;
};

}  // namespace

TEST_F(RemoteCommandsTest, GateWantsTheVersionThenTheHandshake) {
  Bytes shortVersion = sender.Version();
  shortVersion.pop_back();
  struct Step {
    const char* command;
    Bytes record;
    R answer;
  };
  const Step steps[] = {
      {"ALIV", {}, R::kDone},                                  // always
      {"SCRT", sender.Handshake(), R::kWrongVersion},          // no version yet
      {"VWST", kFiller, R::kWrongVersion},                     // version before handshake
      {"XXXX", kFiller, R::kWrongVersion},                     // even unknown ones
      {"VERS", shortVersion, R::kBadText},                     // 7 bytes: version stays unset
      {"SCRT", sender.Handshake(), R::kWrongVersion},          //
      {"VERS", sender.Version(0x56570005), R::kWrongVersion},  // stored, but wrong
      {"SCRT", sender.Handshake(), R::kWrongVersion},          //
      {"VERS", sender.Version(), R::kDone},                    //
      {"HIDE", kFiller, R::kNotAuthorised},                    // no handshake yet
      {"XXXX", kFiller, R::kNotAuthorised},                    // unknown: 1 without handshake
      {"SCRT", sender.Handshake(0x51b7e094, 0x3c14d2a9), R::kNotAuthorised},  // wrong code
      {"SCRT", sender.Handshake(), R::kDone},                                 //
      {"SCRT", sender.Handshake(0x1234), R::kNotAuthorised},                  // another session
      {"XXXX", kFiller, R::kUnknownCommand},                                  // still accepted: 5
      {"vers", sender.Version(), R::kUnknownCommand},         // commands are case-sensitive
      {"SCRT", sender.Handshake(), R::kDone},                 // the same session again
      {"QUIT", kFiller, R::kClientInputGone},                 // forgets version and handshake
      {"SCRT", sender.Handshake(), R::kWrongVersion},         //
      {"VERS", Sender{.swapped = true}.Version(), R::kDone},  // the other byte order
      {"SCRT", Sender{.swapped = true}.Handshake(0x1234), R::kDone},  // new session after QUIT
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(Send(reinterpret_cast<const char(&)[5]>(*step.command), step.record), step.answer);
  }
  EXPECT_EQ(core->GetSessionWord(), 0x1234u);
  EXPECT_EQ(logged.size(), 1u);  // the 7-byte VERS
}

TEST_F(RemoteCommandsTest, MalformedRecordsAnswerTwelveAndChangeNothing) {
  Handshake();
  Bytes noNul = Text("Printing job 12");
  noNul.back() = '!';
  Bytes nameWithoutNul = sender.Create(WorkSpaceFolder(), 6);
  std::memset(nameWithoutNul.data() + 10, 'N', 64);
  Bytes patternWithoutNul = sender.Create(WorkSpaceFolder(), 6);
  std::memset(patternWithoutNul.data() + 586, 'p', 130);
  Bytes longCreate = sender.Create(WorkSpaceFolder(), 6);
  longCreate.push_back(0);
  Bytes shortUnits = sender.Units(1, 0, 0, 0);
  shortUnits.pop_back();
  Bytes pathWithoutNul = sender.Record(136);
  std::memset(pathWithoutNul.data() + 5, 'a', 131);
  struct Case {
    const char* command;
    Bytes record;
  };
  const Case cases[] = {
      {"ALRT", noNul},          {"ALRT", {}},
      {"LCOL", noNul},          {"LCOL", {}},
      {"CREA", nameWithoutNul}, {"CREA", patternWithoutNul},
      {"CREA", longCreate},     {"UNIT", shortUnits},
      {"ADD1", pathWithoutNul}, {"OPTN", Bytes(279, 0)},
      {"SCRT", Bytes(23, 0)},
  };
  const COptionsRecord before = *core->GetOptions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Send(reinterpret_cast<const char(&)[5]>(*c.command), c.record), R::kBadText);
  }
  EXPECT_TRUE(boxes.alerts.empty());
  EXPECT_EQ(core->Count("SetNotification"), 0);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
  EXPECT_EQ(core->GetOptions()->pageUnits, before.pageUnits);
  EXPECT_EQ(logged.size(), std::size(cases));
  EXPECT_TRUE(core->IsHandshakeAccepted());
}

TEST_F(RemoteCommandsTest, AlertIsShownTranslatedBetweenNotifications) {
  Handshake();
  EXPECT_EQ(Send("ALRT", Text("Job 12 is ready")), R::kDone);
  EXPECT_EQ(boxes.alerts, std::vector<std::string>{"Job 12 is ready"});
  EXPECT_EQ(core->calls,
            (std::vector<std::string>{"SetNotification(true)", "SetNotification(false)"}));
  // Text after an inner NUL is not part of the message.
  Bytes inner = Text("first");
  inner.insert(inner.end(), {'s', 'e', 'c', 0});
  EXPECT_EQ(Send("ALRT", inner), R::kDone);
  EXPECT_EQ(boxes.alerts.back(), "first");
}

TEST_F(RemoteCommandsTest, OptionsAreCheckedByNameTypeAndValue) {
  Handshake();
  const Sender swapped{.swapped = true};
  struct Case {
    Bytes record;
    R answer;
  };
  Bytes nameWithoutNul = sender.Option("defaultview", 2, 1);
  std::memset(nameWithoutNul.data() + 4, 'd', 16);
  Bytes textWithoutNul = sender.Option("workspace", 4, 0, "x");
  std::memset(textWithoutNul.data() + 24, 'w', 256);
  const Case refused[] = {
      {sender.Option("workspace", 2, 5), R::kBadOption},               // wrong type
      {sender.Option("Workspace", 4, 0, "Root:tmp:"), R::kBadOption},  // names are case-sensitive
      {sender.Option("downsample", 2, 5), R::kBadOption},
      {sender.Option("downsample", 2, 0), R::kBadOption},
      {sender.Option("defaultview", 2, 3), R::kBadOption},
      {sender.Option("workspacesize", 2, 0), R::kBadOption},
      {sender.Option("idledownsample", 2, 4), R::kBadOption},
      {sender.Option("colormethod", 2, 8), R::kBadOption},
      {sender.Option("colorobserver", 2, 0), R::kBadOption},
      {sender.Option("colorprofile", 2, 1), R::kBadOption},
      {sender.Option("zoom", 2, 1), R::kBadOption},
      {nameWithoutNul, R::kBadOption},
      {textWithoutNul, R::kBadOption},
      // An int32 type in the other order does not read 2 here.
      {swapped.Option("defaultview", 2, 2), R::kBadOption},
      // A folder the options refuse (they say why themselves).
      {sender.Option("workspace", 4, 0, "Root:no such folder here:"), R::kBadOption},
  };
  const COptionsRecord before = *core->GetOptions();
  for (const Case& c : refused) EXPECT_EQ(Send("OPTN", c.record), c.answer);
  EXPECT_EQ(core->GetOptions()->defaultView, before.defaultView);
  EXPECT_EQ(std::string(core->GetOptions()->workSpaceFolder), before.workSpaceFolder);
  // The options' own warning does not wait for the operator: it is shown
  // from idle time.
  EXPECT_TRUE(boxes.warnings.empty());
  EXPECT_EQ(boxes.deferred.size(), 1u);

  const std::string longProfile(63, 'p');
  struct Accepted {
    Bytes record;
    std::function<bool(const COptionsRecord&)> holds;
  };
  const Accepted accepted[] = {
      {sender.Option("defaultview", 2, 2), [](auto& o) { return o.defaultView == 2; }},
      {sender.Option("downsample", 2, 1), [](auto& o) { return o.downSampleOption == 4; }},
      {sender.Option("downsample", 2, 4), [](auto& o) { return o.downSampleOption == 1; }},
      {sender.Option("colormethod", 2, 7), [](auto& o) { return o.colorMode == 6; }},
      {sender.Option("colorobserver", 2, 2), [](auto& o) { return o.observer == 1; }},
      {sender.Option("idledownsample", 2, 3),
       [](auto& o) { return o.idleDownSample == 1 && o.idleLimited == 1; }},
      {sender.Option("idledownsample", 2, 1), [](auto& o) { return o.idleDownSample == 0; }},
      {sender.Option("workspacesize", 2, 1), [](auto& o) { return o.reservedSpaceMiB == 1; }},
      {sender.Option("colorprofile", 4, 0, "Coated"),
       [](auto& o) { return std::string(o.profileName) == "Coated"; }},
      {sender.Option("colorprofile", 4, 0, longProfile.c_str()),
       [](auto& o) { return std::string(o.profileName) == "Coated"; }},
      {sender.Option("workspace", 4, 0, WorkSpaceFolder().c_str()),
       [](auto& o) { return o.reservedSpaceMiB == 1; }},
  };
  for (const Accepted& a : accepted) {
    EXPECT_EQ(Send("OPTN", a.record), R::kDone);
    EXPECT_TRUE(a.holds(*core->GetOptions()));
  }
  // Saved: a new core reads the changes back.
  core.reset();
  SCoreSetup setup;
  setup.messageBoxes = boxes.Boxes();
  core = std::make_unique<CTaskRunningVeltrane>(setup);
  ASSERT_TRUE(core->Initialise());
  EXPECT_EQ(core->GetOptions()->defaultView, 2);
  EXPECT_EQ(core->GetOptions()->colorMode, 6);
}

// A new workspace folder by OPTN, as by the Preferences: the idle copier
// stops and lets go of its job list, and the thumbnails and the idle copier
// work in the new folder from then on, not in the old one that the move
// emptied.
TEST_F(RemoteCommandsTest, ANewWorkSpaceReachesTheThumbnailsAndTheIdleCopier) {
  Handshake();
  const auto current = platform::HfsToPosix(WorkSpaceFolder());
  ASSERT_TRUE(current);
  const std::filesystem::path elsewhere = apptest::AppHome() / "Elsewhere";
  std::filesystem::create_directories(elsewhere);
  const auto folder = platform::PosixToHfs(elsewhere.string());
  ASSERT_TRUE(folder);
  ASSERT_NE(*folder, WorkSpaceFolder());
  CInputJobs list(DownSampleKind::kTIFF, nullptr, {});
  CDownSampleServer& server = *core->GetDownSampleServer();
  server.SetJobManager(&list);

  EXPECT_EQ(Send("OPTN", sender.Option("workspace", 4, 0, folder->c_str())), R::kDone);
  EXPECT_EQ(WorkSpaceFolder(), *folder);
  EXPECT_EQ(server.GetWorkSpacePath(), *folder);
  EXPECT_EQ(core->GetThumbnails()->GetWorkSpacePath(), *folder);
  EXPECT_EQ(server.GetJobManager(), nullptr);
}

TEST_F(RemoteCommandsTest, UnitsMapTheirCodesAndABadCodeChangesNothing) {
  Handshake();
  struct Case {
    std::array<uint8_t, 4> codes;
    R answer;
    std::array<int32_t, 4> units;  // page, resolution, screen, density after
  };
  const Case cases[] = {
      {{2, 3, 4, 7}, R::kDone, {4, 1, 3, 6}},
      {{0, 0, 0, 0}, R::kDone, {4, 1, 3, 6}},  // all kept
      {{6, 1, 1, 6}, R::kBadUnit, {4, 1, 3, 6}},
      {{1, 2, 0, 0}, R::kBadUnit, {4, 1, 3, 6}},  // resolution 2 is no unit
      {{0, 0, 5, 0}, R::kBadUnit, {4, 1, 3, 6}},
      {{0, 0, 0, 5}, R::kBadUnit, {4, 1, 3, 6}},
      {{3, 1, 1, 6}, R::kDone, {1, 0, 0, 5}},
      {{5, 0, 0, 0}, R::kDone, {2, 0, 0, 5}},
      {{4, 0, 0, 0}, R::kDone, {3, 0, 0, 5}},
      {{1, 0, 0, 0}, R::kDone, {0, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send("UNIT", sender.Units(c.codes[0], c.codes[1], c.codes[2], c.codes[3])), c.answer);
    const COptionsRecord& o = *core->GetOptions();
    EXPECT_EQ((std::array<int32_t, 4>{o.pageUnits, o.resolutionUnits, o.screenUnits, o.colorUnits}),
              c.units);
  }
}

TEST_F(RemoteCommandsTest, IdleCommandsWaitForAModalDialog) {
  Handshake();
  CMacCoreHelper::SetModalState(true);
  EXPECT_EQ(Send("INIT"), R::kBusy);
  EXPECT_EQ(Send("RSET"), R::kBusy);
  EXPECT_EQ(Send("VIEW"), R::kBusy);
  EXPECT_EQ(Send("OPTN", sender.Option("defaultview", 2, 2)), R::kBusy);
  EXPECT_EQ(Send("UNIT", sender.Units(2, 0, 0, 0)), R::kBusy);
  EXPECT_EQ(Send("CREA", sender.Create(WorkSpaceFolder(), 6)), R::kBusy);
  EXPECT_EQ(Send("DELT"), R::kBusy);
  // Those that need no idleness still answer.
  EXPECT_EQ(Send("ALIV"), R::kDone);
  EXPECT_EQ(Send("VWST"), R::kClientInputGone);
  CMacCoreHelper::SetModalState(false);
  EXPECT_EQ(core->GetOptions()->defaultView, 1);
}

TEST_F(RemoteCommandsTest, ClientInputCommandsWithoutOne) {
  Handshake();
  EXPECT_EQ(Send("VWST"), R::kClientInputGone);
  EXPECT_EQ(Send("INIT"), R::kClientInputGone);
  EXPECT_EQ(Send("ADD1", sender.Record(136)), R::kClientInputGone);
  EXPECT_EQ(Send("CMMT"), R::kClientInputGone);
  EXPECT_EQ(Send("DELT"), R::kClientInputGone);
  EXPECT_EQ(Send("SHOW"), R::kDone);
  EXPECT_EQ(Send("HIDE"), R::kDone);
  EXPECT_EQ(core->Last("HideApplication"), "HideApplication()");
  EXPECT_EQ(core->Count("RestoreWindowPlacements"), 1);
}

TEST_F(RemoteCommandsTest, CreatorRefusesAMissingFolderAndLeavesNoClientInputAfterARefusal) {
  Handshake();
  EXPECT_EQ(Send("CREA", sender.Create("Root:no such folder here:", 6)), R::kBadText);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
  // No flag set: nothing is created.
  Bytes none = sender.Create(WorkSpaceFolder(), 6);
  none[6] = 0;
  EXPECT_EQ(Send("CREA", none), R::kDone);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
}

namespace {

// A client's job folder of Ghostscript separations named "%j(%c).tif"
// ("Leaflet", one page of four), and the site's own stored input
// ("Proofs", an empty hot folder) current when the client comes.
class RemoteSessionTest : public RemoteCommandsTest {
 protected:
  void SetUp() override {
    RemoteCommandsTest::SetUp();
    const std::string job = volume.Posix("Job");
    std::filesystem::create_directories(job);
    std::filesystem::create_directories(volume.Posix("Own"));
    std::ofstream(volume.Posix("one.ps"))
        << "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
           "0 1 0 0 setcmykcolor 5 5 60 20 rectfill 1 0 0 0 setcmykcolor 20 30 30 30 rectfill "
           "showpage\n";
    const std::string command = "cd '" + job +
                                "' && gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiffsep -r72 "
                                "-sOutputFile=Leaflet.tif ../one.ps >/dev/null 2>&1 && "
                                "rm Leaflet.tif";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const auto& entry : std::filesystem::directory_iterator(job))
      pages.push_back(entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    ASSERT_EQ(pages.size(), 4u);

    CTIFFConnection own;
    own.SetName("Proofs");
    own.SetFolder(volume.Hfs("Own:").c_str());
    own.currentMark = 1;
    ASSERT_TRUE(core->GetStoredInputs()->Insert(0, own, InputKind::kTIFF));
    core->LoginAtStartUp();
    FinishScan();
    ASSERT_EQ(core->GetCurrentInputIndex(), 0);
    Handshake();
  }

  void FinishScan() {
    for (int pass = 0; pass < 100000 && core->GetPendingJobs(); ++pass) {
      BackgroundTask().GiveTime();
      core->IdleTask();
    }
    ASSERT_EQ(core->GetPendingJobs(), nullptr);
  }
  Bytes CreateTIFF(bool temporary = true, const std::string& name = "Job 12") const {
    return sender.Create(volume.Hfs("Job:"), kCreateTIFF, name, "%j(%c).tif", temporary);
  }
  // INIT, one ADD1 per page, CMMT.
  void SendPages() {
    ASSERT_EQ(Send("INIT"), R::kDone);
    for (const std::string& page : pages) ASSERT_EQ(Send("ADD1", sender.AddFile(page)), R::kDone);
    ASSERT_EQ(Send("CMMT"), R::kDone);
  }
  std::string CurrentName() const {
    return core->GetCurrentConnection() ? core->GetCurrentConnection()->name : "(none)";
  }
  bool StoredHasTemporary() const {
    return core->GetStoredInputs()->HasExtraConnection(InputKind::kEvery);
  }

  platform::ScratchVolume volume{"RemoteJobs"};
  std::vector<std::string> pages;
};

// A file last written a minute ago: one the commit meets damaged is damaged,
// not one still being written.
void Backdate(const std::string& posix) {
  std::filesystem::last_write_time(
      posix, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
}

}  // namespace

// The warnings a commit defers (a page gone, a page damaged) wait for the
// VIEW that follows it: a box up before VIEW kept the Viewer busy, and the
// client's view failed after its retries with the page unshown. Probes
// leave them waiting; a client that sends no VIEW holds them two seconds.
TEST_F(RemoteSessionTest, WarningsOfACommitWaitForItsView) {
  platform::ManualTicks clock;
  EXPECT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  EXPECT_FALSE(core->HoldsDeferredWarnings());
  SendPages();
  EXPECT_TRUE(core->HoldsDeferredWarnings());
  EXPECT_EQ(Send("VWST"), R::kDone);
  EXPECT_EQ(Send("ALIV"), R::kDone);
  EXPECT_TRUE(core->HoldsDeferredWarnings());
  clock.Advance(CVeltrane::kViewAwaitTicks);
  EXPECT_FALSE(core->HoldsDeferredWarnings());
  SendPages();
  EXPECT_TRUE(core->HoldsDeferredWarnings());
  core->SetViewSize(400, 300);
  EXPECT_EQ(Send("VIEW"), R::kDone);
  EXPECT_FALSE(core->HoldsDeferredWarnings());
}

TEST_F(RemoteSessionTest, ASessionShowsTheClientPagesAndDeleteBringsTheStoredInputBack) {
  EXPECT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kTIFF);
  EXPECT_TRUE(core->IsClientInput());
  EXPECT_EQ(core->GetCurrentInputIndex(), -1);
  EXPECT_EQ(CurrentName(), "Job 12");
  EXPECT_TRUE(StoredHasTemporary());
  EXPECT_EQ(core->Last("ShowInputTitle"), "ShowInputTitle(\"TIFF Input - Client\")");
  // Both sets' copies name the same job list and WorkSpace folder.
  EXPECT_EQ(core->GetSiteInputs()->GetConnection(-1, InputKind::kEvery).connectionId,
            core->GetStoredInputs()->GetConnection(-1, InputKind::kEvery).connectionId);

  // Pages go in only between INIT and CMMT.
  EXPECT_EQ(Send("ADD1", sender.AddFile(pages[0])), R::kNoJobList);
  SendPages();
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 1);
  const SJobEntry& job = *core->GetCurrentJobs()->GetJob(0);
  EXPECT_EQ(std::string(job.displayName), "Leaflet");
  ASSERT_EQ(job.GetPageCount(), 1);
  EXPECT_EQ(job.GetPage(0).GetSeparationCount(), 4);
  EXPECT_EQ(job.open, 1);

  core->SetViewSize(400, 300);
  EXPECT_EQ(Send("VIEW"), R::kDone);
  ASSERT_NE(core->GetRoamManager(), nullptr);
  EXPECT_TRUE(core->IsPageShown());
  EXPECT_EQ(core->GetRoamManager()->GetTileRequestState(), 2);
  EXPECT_EQ(Send("VIEW"), R::kDone);  // already shown
  // VWST answers as before and logs what the view is drawn from.
  EXPECT_EQ(Send("VWST"), R::kDone);
  ASSERT_FALSE(logged.empty());
  EXPECT_TRUE(logged.back().starts_with("view state: level ")) << logged.back();
  EXPECT_NE(logged.back().find(" drawn from "), std::string::npos) << logged.back();

  EXPECT_EQ(Send("DELT"), R::kDone);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
  EXPECT_FALSE(core->IsPageShown());
  FinishScan();  // the site's input is scanned again
  EXPECT_FALSE(StoredHasTemporary());
  EXPECT_FALSE(core->GetSiteInputs()->HasExtraConnection(InputKind::kEvery));
  EXPECT_EQ(core->GetCurrentInputIndex(), 0);
  EXPECT_EQ(CurrentName(), "Proofs");
  EXPECT_EQ(core->Last("ShowInputTitle"), "ShowInputTitle(\"TIFF Input\")");
  EXPECT_EQ(Send("VWST"), R::kClientInputGone);
  EXPECT_EQ(logged.back(), "view state: no page shown");
  EXPECT_EQ(Send("DELT"), R::kClientInputGone);
}

// The demonstration server's pages (built from demo-page.ps by Ghostscript),
// added by a RIP client as the Client adds a job's page files: four pages,
// each of the four process separations, named, and shown.
TEST_F(RemoteSessionTest, TheDemoServersPagesShowTheirFourProcessSeparations) {
  constexpr uint8_t kCreateRIP = 5;
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "page" + std::to_string(n) + ".pgb";
    std::filesystem::copy_file(std::string(DEMO_PAGE_DIR) + "/" + name,
                               volume.Posix("Job/" + name));
  }
  ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs("Job:"), kCreateRIP, "Brochure", "")), R::kDone);
  ASSERT_EQ(Send("INIT"), R::kDone);
  for (int n = 1; n <= 4; ++n)
    ASSERT_EQ(Send("ADD1", sender.AddFile("page" + std::to_string(n) + ".pgb")), R::kDone);
  ASSERT_EQ(Send("CMMT"), R::kDone);
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 1);
  const SJobEntry& job = *core->GetCurrentJobs()->GetJob(0);
  EXPECT_EQ(std::string(job.displayName), "Demo page");
  ASSERT_EQ(job.GetPageCount(), 4);
  for (int32_t p = 0; p < 4; ++p) {
    const SPageEntry& page = job.GetPage(p);
    std::vector<std::string> names;
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
      names.push_back(page.GetSeparation(s).colorantName);
    EXPECT_EQ(names, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"})) << p;
  }
  core->SetViewSize(400, 300);
  EXPECT_EQ(Send("VIEW"), R::kDone);
  EXPECT_TRUE(core->IsPageShown());
}

// Ghostscript's tiffsep1 separations of two pages, the first page's process
// inks and spot and the second page's spot, added in one session in the
// Spectral method and viewed together (two jobs by the pattern): the first
// cached level (20 %) and the overview show the page's mix as 100 % does,
// not the separations as stored (white paper, the inks' own colours).
TEST_F(RemoteSessionTest, SeparationsOfTwoPagesViewedTogetherShowTheirMixWhenReduced) {
  using roamtest::TwoPageSolids;
  const std::filesystem::path made = TwoPageSolids::Made();
  if (made.empty()) GTEST_SKIP() << "Ghostscript missing";
  std::filesystem::create_directories(volume.Posix("Two"));
  ASSERT_TRUE(testfiles::CopyFiles(made, volume.Posix("Two")));
  COptionsRecord& options = *core->GetOptions();
  options.colorMode = 3;
  options.profileName[0] = '\0';
  options.zoomOption = 1;  // linear zoom steps: 20 % is the first cached level
  ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs("Two:"), kCreateTIFF, "Two")), R::kDone);
  ASSERT_EQ(Send("INIT"), R::kDone);
  for (const char* file : {"p1(Cyan).tif", "p1(Magenta).tif", "p1(Yellow).tif", "p1(Black).tif",
                           "p1(SpotA).tif", "p2(SpotB).tif"})
    ASSERT_EQ(Send("ADD1", sender.AddFile(file)), R::kDone);
  ASSERT_EQ(Send("CMMT"), R::kDone);
  core->SetViewSize(400, 300);
  ASSERT_EQ(Send("VIEW"), R::kDone);
  CRoamManager& roam = *core->GetRoamManager();
  ASSERT_EQ(roam.GetFileCount(), 6);
  ASSERT_EQ(roam.GetColorMode(), ColorMode::kSpectral);

  const int32_t full = roam.GetActualPixelsLevel();
  ASSERT_TRUE(roam.SelectZoomLevel(full));
  roamtest::Image view;
  ASSERT_TRUE(roamtest::AssembleView(roam, view));
  const std::vector<uint32_t> mix = TwoPageSolids::Centres(view);
  const int32_t fifth = full + 4;
  ASSERT_EQ(roam.GetZoomPercent(fifth), 20.0);
  roam.SelectZoomLevel(fifth);
  ASSERT_TRUE(roamtest::RunIdleSteps(roam));
  ASSERT_EQ(roam.GetCurrentLevel(), fifth);
  ASSERT_TRUE(roamtest::AssembleView(roam, view));
  {
    SCOPED_TRACE("20 %");
    TwoPageSolids::ExpectSame(TwoPageSolids::Centres(view), mix);
  }
  CBitmap overview(CBitmap::kPacked);
  ASSERT_TRUE(roam.RenderOverview(overview));
  const roamtest::Image picture{
      overview.Width(), overview.Height(),
      std::vector<uint32_t>(overview.Pixels(), overview.Pixels() + overview.PlaneBytes())};
  SCOPED_TRACE("overview");
  TwoPageSolids::ExpectSame(TwoPageSolids::Centres(picture), mix);
}

// A damaged page met by VIEW: its reader's message would have waited for the
// operator in a modal box, and the sender for the answer, for ever. The
// command answers at once with its code; the message is shown from idle
// time and logged, and a question the command meets is answered No.
TEST_F(RemoteSessionTest, ADamagedPageAnswersViewAtOnceAndShowsItsMessageLater) {
  class NoOperator : public CScriptedMessageBoxes {
   public:
    bool ShowWarning(const char* text) override {
      ADD_FAILURE() << "a modal warning waited for the operator: " << text;
      return CScriptedMessageBoxes::ShowWarning(text);
    }
    bool AskYesNo(const char* question) override {
      ADD_FAILURE() << "a question waited for the operator: " << question;
      return true;
    }
  } unattended;  // installed while it lives
  EXPECT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  SendPages();
  for (const std::string& page : pages)
    std::filesystem::resize_file(volume.Posix("Job/" + page), 100);
  core->SetViewSize(400, 300);
  EXPECT_EQ(Send("VIEW"), R::kNoJobList);
  EXPECT_FALSE(core->IsPageShown());
  ASSERT_FALSE(unattended.deferred.empty());
  EXPECT_NE(unattended.deferred.back().find("RemoteJobs:Job:Leaflet("), std::string::npos)
      << unattended.deferred.back();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
    return line.starts_with("remote control: VIEW: message deferred: ");
  }));
  // Outside a remote command the boxes are the Viewer's own again.
  EXPECT_EQ(gWarningDialog, unattended.Boxes().warning);
  EXPECT_EQ(gYesNoDialog, unattended.Boxes().yesNo);
  EXPECT_EQ(Send("VWST"), R::kDone);
}

// A page whose JPEG data libjpeg finds corrupt is not shown as a mostly
// empty page with VIEW answering success: VIEW answers an error and the
// page is named with the library's words.
TEST_F(RemoteSessionTest, CorruptJpegPagesAnswerViewWithAnError) {
  CScriptedMessageBoxes unattended;  // installed while it lives
  EXPECT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  SendPages();
  const std::string made = volume.Posix("jpeg.tif");
  ASSERT_EQ(
      std::system(("pgmnoise -randomseed=7 128 64 2>/dev/null | pamtotiff > '" + made +
                   ".in' 2>/dev/null && tiffcp -c jpeg -r 32 '" + made + ".in' '" + made + "'")
                      .c_str()),
      0);
  std::string bytes;
  int err = 0;
  ASSERT_TRUE(platform::ReadWholeFile(made, 1 << 20, bytes, err));
  ASSERT_GT(bytes.size(), 2000u);
  // The first strip's data follows the 8-byte header: garbage in its middle.
  uint32_t seed = 7;
  for (size_t i = 600; i < 1200; ++i)
    bytes[i] = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  for (const std::string& page : pages)
    std::ofstream(volume.Posix("Job/" + page), std::ios::binary | std::ios::trunc) << bytes;
  core->SetViewSize(400, 300);
  EXPECT_EQ(Send("VIEW"), R::kNoJobList);
  EXPECT_FALSE(core->IsPageShown());
  ASSERT_FALSE(unattended.deferred.empty());
  EXPECT_NE(unattended.deferred.back().find("Corrupt Image (JPEGLib: "), std::string::npos)
      << unattended.deferred.back();
  EXPECT_NE(unattended.deferred.back().find("RemoteJobs:Job:Leaflet("), std::string::npos)
      << unattended.deferred.back();
}

// Pages the commit's reader refuses (a TIFF whose strip tables lie past its
// end, a truncated one) are left out of the job as before, but each is named
// to the operator with its reader's message, deferred and logged, instead of
// vanishing without a word.
TEST_F(RemoteSessionTest, PagesTheCommitCannotReadAreNamedWithTheirReadersMessage) {
  CScriptedMessageBoxes unattended;  // installed while it lives
  EXPECT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  const hostile::Bytes lying = hostile::TiffSquare(1 << 24);
  std::ofstream(volume.Posix("Job/" + pages[0]), std::ios::binary)
      .write(reinterpret_cast<const char*>(lying.data()),
             static_cast<std::streamsize>(lying.size()));
  std::filesystem::resize_file(volume.Posix("Job/" + pages[1]), 100);
  for (size_t i = 0; i < 2; ++i) Backdate(volume.Posix("Job/" + pages[i]));
  SendPages();
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 1);
  EXPECT_EQ(core->GetCurrentJobs()->GetJob(0)->GetPage(0).GetSeparationCount(), 2);
  EXPECT_TRUE(unattended.warnings.empty());
  ASSERT_EQ(unattended.deferred.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::string& text = unattended.deferred[i];
    EXPECT_TRUE(text.starts_with("Corrupt Image")) << text;
    EXPECT_TRUE(text.ends_with("\r  " + volume.Hfs("Job:" + pages[i]))) << text;
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& line) {
                              return line.starts_with("remote control: CMMT: message deferred: ") &&
                                     line.ends_with(volume.Hfs("Job:" + pages[i]));
                            }),
              1);
  }
}

// A page whose name the job list cannot keep (more than 126 bytes below the
// input folder, or more than 255 with it) is refused with 4 as it is added,
// while the pages added before and after it make the job that CMMT builds
// and VIEW shows. It was answered 0 and left out, so that the client never
// knew; a client showing that page alone met only VIEW's refusal.
TEST_F(RemoteSessionTest, PagesWhoseNamesTheJobListCannotKeepAreRefusedAndTheOthersShown) {
  const auto named = [](size_t bytes) { return std::string(bytes - 4, 'n') + ".tif"; };
  const std::string deep(200, 'f');
  std::filesystem::create_directories(volume.Posix("Deep/" + deep));
  const size_t deepBytes = volume.Hfs("Deep:" + deep + ":").size();
  ASSERT_LT(deepBytes + 4, 255u);
  const struct {
    std::string folder;  // below the volume, POSIX
    std::string fits;    // the longest name kept
    std::string over;    // one byte more
  } cases[] = {
      {"Job", named(126), named(127)},
      {"Deep/" + deep, named(255 - deepBytes), named(256 - deepBytes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.substr(0, 8));
    const std::string posix = volume.Posix(c.folder + "/");
    std::string hfs = c.folder + ":";
    std::replace(hfs.begin(), hfs.end(), '/', ':');
    if (c.folder != "Job")
      for (const std::string& page : pages)
        std::filesystem::copy_file(volume.Posix("Job/" + page), posix + page);
    for (const std::string& name : {c.fits, c.over})
      std::filesystem::copy_file(posix + pages[0], posix + name);
    ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs(hfs), kCreateTIFF)), R::kDone);
    ASSERT_EQ(Send("INIT"), R::kDone);
    // The pages before the refused one stay in the scan, as do those after.
    EXPECT_EQ(Send("ADD1", sender.AddFile(pages[0])), R::kDone);
    EXPECT_EQ(Send("ADD1", sender.AddFile(pages[1], 0)), R::kDone);
    EXPECT_EQ(Send("ADD1", sender.AddFile(c.fits, 0)), R::kDone);
    EXPECT_EQ(Send("ADD1", sender.AddFile(c.over, 0)), R::kNoJobList);
    EXPECT_EQ(Send("ADD1", sender.AddFile(pages[2], 0)), R::kDone);
    EXPECT_EQ(Send("ADD1", sender.AddFile(pages[3], 0)), R::kDone);
    ASSERT_EQ(Send("CMMT"), R::kDone);
    std::vector<std::string> listed;
    const CJobManager& jobs = *core->GetCurrentJobs();
    for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
      for (int32_t p = 0; p < jobs.GetJob(j)->GetPageCount(); ++p)
        for (int32_t s = 0; s < jobs.GetJob(j)->GetPage(p).GetSeparationCount(); ++s)
          listed.push_back(jobs.GetJob(j)->GetPage(p).GetSeparation(s).path);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> kept = pages;
    kept.push_back(c.fits);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listed, kept);
    core->SetViewSize(400, 300);
    EXPECT_EQ(Send("VIEW"), R::kDone);
    EXPECT_TRUE(core->IsPageShown());
    ASSERT_EQ(Send("DELT"), R::kDone);
    FinishScan();  // of the site's own input, current again
  }

  // The refused page alone: nothing to commit, and nothing to show.
  ASSERT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  ASSERT_EQ(Send("INIT"), R::kDone);
  EXPECT_EQ(Send("ADD1", sender.AddFile(named(127))), R::kNoJobList);
  EXPECT_EQ(Send("CMMT"), R::kDone);
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 0);
  EXPECT_EQ(Send("VIEW"), R::kNoJobList);
  EXPECT_FALSE(core->IsPageShown());
}

// An input folder sent without its closing ":" is a folder all the same:
// the pages in it are found, and a page name that, joined to the bare
// folder, names a file of a sibling folder ("rip" + "out:page1.pgb" is
// "ripout:page1.pgb") names a file inside the input folder, which is not
// there. That sibling's page was listed, shown, and rewritten to hold the
// page setup "out".
TEST_F(RemoteSessionTest, AnInputFolderSentWithoutItsColonKeepsThePagesInsideIt) {
  constexpr uint8_t kCreateRIP = 5;
  const auto bytes = [](const std::string& posix) {
    std::ifstream in(posix, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* folder : {"pages/rip", "pages/ripout", "pages/in", "pages/in2"})
    std::filesystem::create_directories(volume.Posix(folder));
  const std::string demo = std::string(DEMO_PAGE_DIR) + "/page1.pgb";
  std::filesystem::copy_file(demo, volume.Posix("pages/rip/page2.pgb"));
  std::filesystem::copy_file(demo, volume.Posix("pages/ripout/page1.pgb"));
  std::filesystem::copy_file(volume.Posix("Job/" + pages[0]), volume.Posix("pages/in/" + pages[0]));
  std::filesystem::copy_file(volume.Posix("Job/" + pages[1]),
                             volume.Posix("pages/in2/" + pages[1]));
  const struct {
    uint8_t kind;
    const char* folder;  // as sent, without its ":"
    std::string inside;  // a page in the folder
    std::string escape;  // joined to the bare folder: a page of the sibling
    std::string sibling;
  } cases[] = {
      {kCreateRIP, "pages:rip", "page2.pgb", "out:page1.pgb", "pages/ripout/page1.pgb"},
      {kCreateTIFF, "pages:in", pages[0], "2:" + pages[1], "pages/in2/" + pages[1]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string before = bytes(volume.Posix(c.sibling));
    ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs(c.folder), c.kind, "Escape", "%j(%c).tif")),
              R::kDone);
    EXPECT_EQ(core->GetCurrentConnection()->folder, volume.Hfs(c.folder) + ":");
    ASSERT_EQ(Send("INIT"), R::kDone);
    EXPECT_EQ(Send("ADD1", sender.AddFile(c.inside)), R::kDone);
    EXPECT_EQ(Send("ADD1", sender.AddFile(c.escape)), R::kDone);
    ASSERT_EQ(Send("CMMT"), R::kDone);
    std::set<std::string> listed;  // the files of the separations
    const CJobManager& jobs = *core->GetCurrentJobs();
    for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
      for (int32_t p = 0; p < jobs.GetJob(j)->GetPageCount(); ++p)
        for (int32_t s = 0; s < jobs.GetJob(j)->GetPage(p).GetSeparationCount(); ++s)
          listed.insert(jobs.GetJob(j)->GetPage(p).GetSeparation(s).path);
    EXPECT_EQ(listed, std::set<std::string>{c.inside});
    core->SetViewSize(400, 300);
    EXPECT_EQ(Send("VIEW"), R::kDone);
    EXPECT_TRUE(bytes(volume.Posix(c.sibling)) == before) << c.sibling << " was written";
    ASSERT_EQ(Send("DELT"), R::kDone);
    FinishScan();
  }
}

// Special files a client adds as pages (a FIFO without a writer, links to
// endless devices, a folder named like a page) never stop the Viewer: the
// commit answers at once, leaves them out and names each with its reader's
// message, while the real pages make the job. A FIFO made the commit wait
// in open for good.
TEST_F(RemoteSessionTest, SpecialFilesAddedAsPagesAreRefusedAtTheCommitWithoutWaiting) {
  CScriptedMessageBoxes unattended;  // installed while it lives
  EXPECT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  ASSERT_EQ(mkfifo(volume.Posix("Job/fifo.tif").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", volume.Posix("Job/zero.tif"));
  std::filesystem::create_symlink("/dev/urandom", volume.Posix("Job/urandom.tif"));
  std::filesystem::create_directory(volume.Posix("Job/x.tif"));
  const std::string special = "Image is not a regular file (a pipe, a device or a socket).";
  const struct {
    const char* name;
    std::string message;
  } refused[] = {{"fifo.tif", special},
                 {"zero.tif", special},
                 {"urandom.tif", special},
                 {"x.tif", "Image is a folder, not a file."}};
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Send("INIT"), R::kDone);
  for (const auto& r : refused) ASSERT_EQ(Send("ADD1", sender.AddFile(r.name)), R::kDone);
  for (const std::string& page : pages) ASSERT_EQ(Send("ADD1", sender.AddFile(page)), R::kDone);
  EXPECT_EQ(Send("CMMT"), R::kDone);
  EXPECT_EQ(Send("ALIV"), R::kDone);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_EQ(core->GetCurrentJobs()->GetJobCount(), 1);
  EXPECT_EQ(core->GetCurrentJobs()->GetJob(0)->GetPage(0).GetSeparationCount(), 4);
  for (const auto& r : refused) {
    const std::string text = r.message + "\r  " + volume.Hfs(std::string("Job:") + r.name);
    EXPECT_EQ(std::count(unattended.deferred.begin(), unattended.deferred.end(), text), 1)
        << r.name << ": " << ::testing::PrintToString(unattended.deferred);
  }
  EXPECT_TRUE(unattended.warnings.empty());
  ASSERT_EQ(Send("DELT"), R::kDone);
  FinishScan();
  for (const char* name : {"fifo.tif", "zero.tif", "urandom.tif", "x.tif"})
    std::filesystem::remove(volume.Posix(std::string("Job/") + name));
}

// PGB pages that a RIP client commits, whose headers read but whose files
// cannot hold the bands they claim, are named to the operator with their
// reader's message at CMMT, as the other readers' refusals are: they never
// reach the job list, so what the page lists let the operator select (no
// rows for channels without colorant names, as these have) cannot silence
// them, and VIEW finds nothing to show.
TEST_F(RemoteSessionTest, LyingPGBPagesAreNamedWithTheirReadersMessageAtTheCommit) {
  constexpr uint8_t kCreateRIP = 5;
  int cases = 0;
  for (const hostile::HostilePage& page : hostile::HostilePages()) {
    if (!std::string(page.fileName).ends_with(".pgb")) continue;
    ++cases;
    SCOPED_TRACE(page.label);
    CScriptedMessageBoxes unattended;  // installed while it lives
    logged.clear();
    ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs("Job:"), kCreateRIP, "Job 13", "")), R::kDone);
    std::ofstream(volume.Posix(std::string("Job/") + page.fileName), std::ios::binary)
        .write(reinterpret_cast<const char*>(page.file.data()),
               static_cast<std::streamsize>(page.file.size()));
    Backdate(volume.Posix(std::string("Job/") + page.fileName));
    ASSERT_EQ(Send("INIT"), R::kDone);
    ASSERT_EQ(Send("ADD1", sender.AddFile(page.fileName)), R::kDone);
    EXPECT_EQ(Send("CMMT"), R::kDone);
    EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 0);
    const std::string path = volume.Hfs(std::string("Job:") + page.fileName);
    EXPECT_EQ(std::count_if(unattended.deferred.begin(), unattended.deferred.end(),
                            [&](const std::string& text) {
                              return text.starts_with(page.message) &&
                                     text.ends_with("\r  " + path);
                            }),
              1)
        << ::testing::PrintToString(unattended.deferred);
    EXPECT_TRUE(std::all_of(unattended.deferred.begin(), unattended.deferred.end(),
                            [&](const std::string& text) { return text.ends_with(path); }));
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
      return line.starts_with("remote control: CMMT: message deferred: ") && line.ends_with(path);
    }));
    EXPECT_EQ(Send("VIEW"), R::kNoJobList);
    EXPECT_FALSE(core->IsPageShown());
    EXPECT_TRUE(unattended.warnings.empty());
    ASSERT_EQ(Send("DELT"), R::kDone);
    FinishScan();  // of the site's own input, current again
    std::filesystem::remove(volume.Posix(std::string("Job/") + page.fileName));
  }
  EXPECT_EQ(cases, 3);
}

// A session that commits the separations of two pages of other sizes
// (150 and 72 dpi, two jobs by the pattern) is refused by VIEW (4). The
// lists then show the job the popup names, as choosing it does, with its own
// figures: its page alone, the size of its own files and their date. Both
// jobs stayed open: the lists held two "Page 1" rows, the file size of all
// four files and no date, and the 72-dpi page's row the 150-dpi figures.
TEST_F(RemoteSessionTest, AViewRefusedForTwoSizesListsThePopupsJobWithItsOwnFigures) {
  const std::string folder = volume.Posix("Sizes");
  std::filesystem::create_directories(folder);
  for (const char* dpi : {"150", "72"}) {
    const std::string command =
        "cd '" + folder + "' && gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiffsep -r" + dpi +
        " -sOutputFile=p" + dpi + ".tif ../one.ps >/dev/null 2>&1 && rm p" + dpi + ".tif";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs("Sizes:"), kCreateTIFF, "Sizes", "%j(%c).tif")),
            R::kDone);
  ASSERT_EQ(Send("INIT"), R::kDone);
  const char* files[] = {"p150(Cyan).tif", "p150(Black).tif", "p72(Cyan).tif", "p72(Black).tif"};
  for (const char* file : files) ASSERT_EQ(Send("ADD1", sender.AddFile(file)), R::kDone);
  ASSERT_EQ(Send("CMMT"), R::kDone);
  CJobManager& jobs = *core->GetCurrentJobs();
  ASSERT_EQ(jobs.GetJobCount(), 2);
  core->SetViewSize(400, 300);
  EXPECT_EQ(Send("VIEW"), R::kNoJobList);
  EXPECT_FALSE(core->IsPageShown());

  const int32_t chosen = core->GetCurrentConnection()->currentJobIndex;
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(std::string(jobs.GetJob(chosen)->displayName), "p150");
  for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
    EXPECT_EQ(jobs.GetJob(j)->open, j == chosen ? 1 : 0) << jobs.GetJob(j)->displayName;
  EXPECT_EQ(core->Last("FillPageTables").find("FillPageTables("), 0u);
  int32_t compression = 0;
  const auto size = [&](const char* file) {
    return static_cast<int64_t>(std::filesystem::file_size(folder + "/" + file));
  };
  EXPECT_EQ(core->GetSelectedFileSize(compression), size(files[0]) + size(files[1]));
  EXPECT_NE(core->GetCommonFileDate(), 0u);
  EXPECT_EQ(jobs.GetJob(chosen)->GetPage(0).horizontalResolution, 150);
}

TEST_F(RemoteSessionTest, AVanishedClientIsForgottenAndRefusalsLeaveNoClientInput) {
  // TIFF and LEN in one CREA: the TIFF input is made, the LEN creator finds
  // it and answers 11.
  Bytes both = CreateTIFF();
  both[kCreateLEN] = 1;
  EXPECT_EQ(Send("CREA", both), R::kOtherKindExists);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kTIFF);
  EXPECT_EQ(Send("CREA", sender.Create(volume.Hfs("Job:"), kCreateLEN)), R::kOtherKindExists);

  // Nothing committed: no job list, and nothing to view.
  ASSERT_EQ(Send("INIT"), R::kDone);
  EXPECT_EQ(Send("CMMT"), R::kNoJobList);
  EXPECT_EQ(Send("VIEW"), R::kNoJobList);
  EXPECT_FALSE(core->IsPageShown());

  // A client that went away between INIT and CMMT: the next INIT starts
  // again instead of answering busy for ever, and so does DELT.
  ASSERT_EQ(Send("INIT"), R::kDone);
  ASSERT_EQ(Send("ADD1", sender.AddFile(pages[0])), R::kDone);
  EXPECT_EQ(Send("OPTN", sender.Option("defaultview", 2, 2)), R::kBusy);
  EXPECT_EQ(Send("INIT"), R::kDone);
  SendPages();
  EXPECT_EQ(core->GetCurrentJobs()->GetJob(0)->GetPage(0).GetSeparationCount(), 4);
  ASSERT_EQ(Send("INIT"), R::kDone);
  ASSERT_EQ(Send("ADD1", sender.AddFile(pages[1])), R::kDone);
  EXPECT_EQ(Send("DELT"), R::kDone);
  EXPECT_EQ(CurrentName(), "Proofs");
  FinishScan();

  // A folder that is not there: the refusal leaves no client input, so a
  // TIFF input can still be made, and the site's input stays current.
  EXPECT_EQ(Send("CREA", sender.Create("Root:no such folder here:", kCreateRAS)), R::kBadText);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
  EXPECT_FALSE(StoredHasTemporary());
  EXPECT_EQ(CurrentName(), "Proofs");
  EXPECT_EQ(Send("VWST"), R::kClientInputGone);
  EXPECT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  EXPECT_EQ(CurrentName(), "Job 12");
}

// RAS (EWF) pages are shown only through a client input: both input sets
// take it for a session, and a load never finds one (no list of RAS inputs
// is written). Every RAS input used to be refused with 3. A stored one is
// refused: it would be gone at the next start with its copies.
TEST_F(RemoteSessionTest, ARASClientInputIsMadeAndGivenBack) {
  ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs("Job:"), kCreateRAS, "Proof EWF", "", true)),
            R::kDone);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kRAS);
  EXPECT_EQ(CurrentName(), "Proof EWF");
  EXPECT_EQ(core->Last("ShowInputTitle"), "ShowInputTitle(\"EWF Input - Client\")");
  EXPECT_EQ(core->GetSiteInputs()->GetCount(InputKind::kRAS), 0);
  ASSERT_EQ(Send("INIT"), R::kDone);
  EXPECT_EQ(Send("DELT"), R::kDone);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
  EXPECT_EQ(CurrentName(), "Proofs");
  FinishScan();

  EXPECT_EQ(Send("CREA", sender.Create(volume.Hfs("Job:"), kCreateRAS, "Proof EWF", "", false)),
            R::kInputListFailed);
  EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
  EXPECT_EQ(core->GetStoredInputs()->GetCount(InputKind::kRAS), 0);
  EXPECT_EQ(core->GetSiteInputs()->GetCount(InputKind::kRAS), 0);
  EXPECT_EQ(CurrentName(), "Proofs");
}

TEST_F(RemoteSessionTest, ACreatedInputReplacesTheCurrentOneOfItsName) {
  // A second temporary input while the first one is current takes its
  // place: the new folder and pattern are used, and nothing keeps the old
  // entry.
  ASSERT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  SendPages();
  ASSERT_EQ(Send("VIEW"), R::kDone);
  ASSERT_EQ(Send("CREA", CreateTIFF(true, "Job 13")), R::kDone);
  EXPECT_EQ(CurrentName(), "Job 13");
  EXPECT_EQ(core->GetCurrentInputIndex(), -1);
  EXPECT_FALSE(core->IsPageShown());
  SendPages();
  EXPECT_EQ(core->GetCurrentJobs()->GetJobCount(), 1);
  EXPECT_EQ(Send("DELT"), R::kDone);
  FinishScan();

  // A stored client input is kept by name among the stored inputs and
  // found by its kind and id; made again under the same name it replaces
  // the entry in both sets.
  ASSERT_EQ(Send("CREA", CreateTIFF(false, "Press")), R::kDone);
  EXPECT_FALSE(core->IsClientInputTemporary());
  const int32_t id = core->GetClientInputId();
  EXPECT_GE(id, 0);
  EXPECT_EQ(core->GetStoredInputs()->GetCount(InputKind::kTIFF), 2);
  EXPECT_EQ(core->GetCurrentInputIndex(), 1);
  EXPECT_TRUE(core->IsClientInput());
  SendPages();
  ASSERT_EQ(Send("VIEW"), R::kDone);
  ASSERT_EQ(Send("CREA", CreateTIFF(false, "Press")), R::kDone);
  EXPECT_EQ(core->GetClientInputId(), id);
  EXPECT_EQ(core->GetStoredInputs()->GetCount(InputKind::kTIFF), 2);
  EXPECT_EQ(core->GetSiteInputs()->GetCount(InputKind::kTIFF), 2);
  EXPECT_EQ(core->GetCurrentInputIndex(), 1);
  SendPages();
  ASSERT_EQ(Send("VIEW"), R::kDone);
  EXPECT_EQ(Send("VWST"), R::kDone);

  EXPECT_EQ(Send("DELT"), R::kDone);
  EXPECT_EQ(core->GetStoredInputs()->GetCount(InputKind::kTIFF), 1);
  EXPECT_EQ(core->GetSiteInputs()->GetCount(InputKind::kTIFF), 1);
  EXPECT_EQ(CurrentName(), "Proofs");
  EXPECT_EQ(Send("VWST"), R::kClientInputGone);
}

TEST_F(RemoteSessionTest, QuittingRemovesTheTemporaryClientInput) {
  ASSERT_EQ(Send("CREA", CreateTIFF()), R::kDone);
  SendPages();
  EXPECT_TRUE(core->PrepareQuit());
  EXPECT_FALSE(StoredHasTemporary());
  EXPECT_EQ(Send("VWST"), R::kClientInputGone);
}

// A client that ends its session while an alert waits for the operator
// sends DELT (or QUIT) once and is told busy; nothing of that session stays
// once the alert is answered: the input goes at the next idle pass, or
// before the next session's first command when that comes first, and never
// takes the next session's input with it.
TEST_F(RemoteSessionTest, ASessionEndedUnderAnAlertIsRemovedOnceTheAlertIsAnswered) {
  struct Case {
    bool quit;
    bool nextSessionFirst;
  };
  const Bytes nextSession = sender.Create(volume.Hfs("Job:"), kCreateRAS, "Proof EWF", "");
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    const bool quit = c.quit;
    SCOPED_TRACE(std::string(quit ? "QUIT" : "DELT") +
                 (c.nextSessionFirst ? ", next session first" : ""));
    ASSERT_EQ(Send("CREA", CreateTIFF()), R::kDone);
    SendPages();
    core->SetViewSize(400, 300);
    ASSERT_EQ(Send("VIEW"), R::kDone);
    ASSERT_TRUE(core->IsPageShown());

    CMacCoreHelper::SetModalState(true);
    EXPECT_EQ(quit ? Send("QUIT") : Send("DELT"), R::kBusy);
    core->IdleTask();  // the alert's own loop: nothing goes yet
    EXPECT_TRUE(core->IsPageShown());
    EXPECT_EQ(core->GetClientInputKind(), InputKind::kTIFF);
    CMacCoreHelper::SetModalState(false);

    if (c.nextSessionFirst) {
      // The next session's first command finds the ended one gone (a RAS
      // input would be refused, 11, beside the TIFF one) and the Viewer
      // scanning its own input again.
      if (quit)
        Handshake();
      else
        EXPECT_EQ(Send("CREA", nextSession), R::kBusy);
    } else {
      core->IdleTask();
      ASSERT_FALSE(logged.empty());
      EXPECT_EQ(logged.back(),
                "remote control: the ended session's client input removed, answer 0");
    }
    EXPECT_FALSE(core->IsPageShown());
    EXPECT_EQ(core->GetClientInputKind(), InputKind::kEmpty);
    EXPECT_FALSE(StoredHasTemporary());
    FinishScan();
    EXPECT_EQ(CurrentName(), "Proofs");
    if (quit && !c.nextSessionFirst) Handshake();

    // The next session's input stays.
    ASSERT_EQ(Send("CREA", nextSession), R::kDone);
    core->IdleTask();
    EXPECT_EQ(core->GetClientInputKind(), InputKind::kRAS);
    ASSERT_EQ(Send("DELT"), R::kDone);
    FinishScan();
  }
}

namespace {

constexpr uint8_t kCreateRIP = 5;

// The demonstration server's RIP pages in the job folder, viewed as the
// Client views a job: DELT of the last input, CREA, RSET, INIT, one ADD1 per
// file it lists, CMMT, VIEW.
class RestartedJobTest : public RemoteSessionTest {
 protected:
  void SetUp() override {
    RemoteSessionTest::SetUp();
    for (int n = 1; n <= 2; ++n) PlaceDemoPage(n, "page" + std::to_string(n) + ".pgb");
  }
  void PlaceDemoPage(int n, const std::string& as) {
    std::filesystem::copy_file(std::string(DEMO_PAGE_DIR) + "/page" + std::to_string(n) + ".pgb",
                               volume.Posix("Job/" + as),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string PagePosix(const std::string& name) const { return volume.Posix("Job/" + name); }
  void View(const std::vector<std::string>& listed) {
    // The Viewer takes its own input back and scans it before the next CREA.
    if (Send("DELT") == R::kDone) FinishScan();
    ASSERT_EQ(Send("CREA", sender.Create(volume.Hfs("Job:"), kCreateRIP, "Demo", "")), R::kDone);
    ASSERT_EQ(Send("RSET"), R::kDone);
    ASSERT_EQ(Send("INIT"), R::kDone);
    for (const std::string& name : listed)
      ASSERT_EQ(Send("ADD1", sender.AddFile(name, name == listed.front() ? 1 : 0)), R::kDone);
    const auto committing = std::chrono::steady_clock::now();
    ASSERT_EQ(Send("CMMT"), R::kDone);
    commitTook = std::chrono::steady_clock::now() - committing;
    core->SetViewSize(400, 300);
    Send("VIEW");
  }
  std::chrono::steady_clock::duration commitTook{};
  // Each listed page as "p<number>: <separations> of <file>=<bytes>...".
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    const CJobManager* jobs = core->GetCurrentJobs();
    for (int32_t j = 0; jobs && j < jobs->GetJobCount(); ++j)
      for (int32_t p = 0; p < jobs->GetJob(j)->GetPageCount(); ++p) {
        const SPageEntry& page = jobs->GetJob(j)->GetPage(p);
        std::string line = "p" + std::to_string(page.pageNumber) + ": " +
                           std::to_string(page.GetSeparationCount()) + " of";
        std::string last;
        for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
          const SSeparationEntry& sep = page.GetSeparation(s);
          const std::string file = std::string(sep.path) + "=" + std::to_string(sep.fileSize);
          if (file != last) line += " " + file;
          last = file;
        }
        out.push_back(line);
      }
    return out;
  }
  std::string Sized(const std::string& name) const {
    return name + "=" + std::to_string(std::filesystem::file_size(PagePosix(name)));
  }
};

}  // namespace

// A restarted job rips its pages again under their names, and the Client's
// list of its files then names page 1 twice: the Viewer takes the file once,
// as it stands when it is read. A page file made anew between two views, in
// place, smaller or larger, is listed with its new size and shown.
TEST_F(RestartedJobTest, AJobViewedAgainListsEachPageFileOnceWithItsSize) {
  View({"page1.pgb", "page2.pgb"});
  EXPECT_TRUE(core->IsPageShown());
  const std::vector<std::string> once = {"p1: 4 of " + Sized("page1.pgb"),
                                         "p2: 4 of " + Sized("page2.pgb")};
  EXPECT_EQ(Listed(), once);

  View({"page1.pgb", "page2.pgb", "page1.pgb"});
  EXPECT_TRUE(core->IsPageShown());
  EXPECT_EQ(Listed(), once);

  const uintmax_t whole = std::filesystem::file_size(PagePosix("page1.pgb"));
  for (const uintmax_t size : {whole + 4096, whole}) {
    SCOPED_TRACE(size);
    // Rewritten where it stands, as a RIP writes a page: same file, new size.
    PlaceDemoPage(1, "page1.pgb");
    std::filesystem::resize_file(PagePosix("page1.pgb"), size);
    View({"page1.pgb", "page1.pgb", "page2.pgb"});
    EXPECT_TRUE(core->IsPageShown());
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"p1: 4 of page1.pgb=" + std::to_string(size), once[1]}));
  }
}

// The RIP writes a band of page 1 in place while the commit reads it,
// leaving the file's size as it was. The commit never lists a page read half
// old and half new, nor waits for it: a page changed during its read is read
// again at once (a scan's own header edits change it once) and listed whole
// when it stood still the second time; changed again, it is named as still
// being written, and the next view lists it.
TEST_F(RestartedJobTest, APageRewrittenWhileTheCommitReadsItIsReadAgainOnceThenRefused) {
  CScriptedMessageBoxes unattended;  // installed while it lives
  const std::string path = PagePosix("page1.pgb");
  const uintmax_t whole = std::filesystem::file_size(path);
  for (const int rewrites : {1, 2}) {
    SCOPED_TRACE(std::to_string(rewrites) + " rewrites");
    unattended.deferred.clear();
    int opens = 0;
    // Each read opens the file twice (the writer probe, then the reader).
    platform::SetFileHook([&](const platform::FileEvent& e) {
      if (e.op != platform::FileOp::Open || e.path != path) return 0;
      ++opens;
      if (opens != 2 && !(rewrites == 2 && opens == 4)) return 0;
      std::fstream band(path, std::ios::binary | std::ios::in | std::ios::out);
      band.seekp(static_cast<std::streamoff>(whole - 1024));
      band << std::string(1024, static_cast<char>(0xF0 + opens));
      return 0;
    });
    View({"page1.pgb", "page2.pgb"});
    platform::SetFileHook({});
    EXPECT_LT(commitTook, std::chrono::milliseconds(500));
    if (rewrites == 1) {
      EXPECT_EQ(Listed(), (std::vector<std::string>{"p1: 4 of " + Sized("page1.pgb"),
                                                    "p2: 4 of " + Sized("page2.pgb")}));
      EXPECT_TRUE(unattended.deferred.empty());
      continue;
    }
    EXPECT_EQ(Listed(), (std::vector<std::string>{"p2: 4 of " + Sized("page2.pgb")}));
    EXPECT_EQ(unattended.deferred,
              (std::vector<std::string>{
                  "Image is still being written. View the page again once it is complete.\r  " +
                  volume.Hfs("Job:page1.pgb")}));
    View({"page1.pgb", "page2.pgb"});
    EXPECT_EQ(Listed(), (std::vector<std::string>{"p1: 4 of " + Sized("page1.pgb"),
                                                  "p2: 4 of " + Sized("page2.pgb")}));
    EXPECT_TRUE(core->IsPageShown());
  }
}

// Pages their RIP keeps open for writing through the commit are not read
// half-written: they are left out and named with what is happening, the
// other pages are listed, and the next view, once the RIP is done, lists
// them. The commit answers at once, however many are being written: it runs
// on the window's thread, which waiting would freeze.
TEST_F(RestartedJobTest, PagesStillBeingWrittenAreRefusedAtOnceWithTheReasonAndTakenOnceDone) {
  CScriptedMessageBoxes unattended;  // installed while it lives
  PlaceDemoPage(3, "page3.pgb");
  const std::vector<std::string> all = {"page1.pgb", "page2.pgb", "page3.pgb"};
  {
    std::vector<std::ofstream> writers;
    std::vector<std::string> said;
    for (const char* name : {"page1.pgb", "page3.pgb"}) {
      const std::string path = PagePosix(name);
      writers.emplace_back(path, std::ios::binary | std::ios::in | std::ios::out);
      ASSERT_TRUE(writers.back().is_open());
      std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
      said.push_back("Image is still being written. View the page again once it is complete.\r  " +
                     volume.Hfs(std::string("Job:") + name));
    }
    View(all);
    EXPECT_LT(commitTook, std::chrono::milliseconds(500));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"p2: 4 of " + Sized("page2.pgb")}));
    EXPECT_EQ(unattended.deferred, said);
  }
  PlaceDemoPage(1, "page1.pgb");
  PlaceDemoPage(3, "page3.pgb");
  View(all);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"p1: 4 of " + Sized("page1.pgb"),
                                                "p2: 4 of " + Sized("page2.pgb"),
                                                "p3: 4 of " + Sized("page3.pgb")}));
  EXPECT_TRUE(core->IsPageShown());
}

// Where the lease cannot tell whether anyone writes a page (EACCES: the
// RIP's file belongs to another user; EINVAL: a network volume), a page
// written to a moment ago is still being written: its RIP may be between
// two bands of a rewrite in place, which leaves a whole-looking file. And a
// page cut short that was written to a moment ago is still being written,
// not damaged, lease or not. Pages last written a while ago are taken as
// they stand, or refused with their reader's message.
TEST_F(RestartedJobTest, APageWrittenToAMomentAgoIsStillBeingWrittenWhereNothingElseTells) {
  enum class Seen { kListed, kStillBeingWritten, kDamaged };
  const struct {
    int lease;  // the lease's errno, 0 when it can be had
    bool cutShort;
    bool recent;
    Seen seen;
  } cases[] = {
      {EACCES, false, true, Seen::kStillBeingWritten},
      {EINVAL, false, true, Seen::kStillBeingWritten},
      {EACCES, false, false, Seen::kListed},
      {0, false, true, Seen::kListed},
      {0, true, true, Seen::kStillBeingWritten},
      {EINVAL, true, false, Seen::kDamaged},
      {0, true, false, Seen::kDamaged},
  };
  const std::string path = PagePosix("page1.pgb");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lease " << c.lease << (c.cutShort ? ", cut short" : "")
                                      << (c.recent ? ", recent" : ", a minute old"));
    CScriptedMessageBoxes unattended;  // installed while it lives
    PlaceDemoPage(1, "page1.pgb");
    if (c.cutShort) std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    if (!c.recent) Backdate(path);
    platform::SetFileHook([&](const platform::FileEvent& e) {
      return e.op == platform::FileOp::Lease && e.path == path ? c.lease : 0;
    });
    View({"page1.pgb", "page2.pgb"});
    platform::SetFileHook({});
    const std::string still =
        "Image is still being written. View the page again once it is complete.\r  " +
        volume.Hfs("Job:page1.pgb");
    std::vector<std::string> listed = {"p2: 4 of " + Sized("page2.pgb")};
    if (c.seen == Seen::kListed) listed.insert(listed.begin(), "p1: 4 of " + Sized("page1.pgb"));
    EXPECT_EQ(Listed(), listed);
    switch (c.seen) {
      case Seen::kListed:
        EXPECT_TRUE(unattended.deferred.empty()) << ::testing::PrintToString(unattended.deferred);
        break;
      case Seen::kStillBeingWritten:
        EXPECT_EQ(unattended.deferred, std::vector<std::string>{still});
        break;
      case Seen::kDamaged:
        ASSERT_FALSE(unattended.deferred.empty());
        for (const std::string& text : unattended.deferred) {
          EXPECT_NE(text, still);
          EXPECT_TRUE(text.ends_with(volume.Hfs("Job:page1.pgb"))) << text;
        }
        break;
    }
  }
}
