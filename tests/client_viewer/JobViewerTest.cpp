// Page viewing against a recording stand-in of the Viewer: a fixture job's
// pages on a share, the Viewer's program a stub in a test "TWViewers"; the
// sequence sent, a second view on the running Viewer, several jobs in one
// input, the workspace folder, and what is refused before anything is sent.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobCommands.h"
#include "Client/api/JobsTree.h"
#include "Client/api/PreferenceController.h"
#include "Client/api/PreferenceStore.h"
#include "Client/viewer/JobFileViewer.h"
#include "Client/viewer/SelectionOpener.h"
#include "Client/viewer/TemporaryDirectory.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "RecordingPeer.h"
#include "platform/alert/Alert.h"
#include "platform/clock/Ticks.h"
#include "platform/files/ServerVolumes.h"
#include "platform/log/Log.h"
#include "tests/Common/ShiftJisNames.h"

namespace fs = std::filesystem;
using viewertest::FieldText;
using viewertest::RecordingPeer;

namespace {

constexpr uint32_t kMarked = 1u << 30;

struct FileSpec {
  std::string name;
  uint32_t page = 1;
  bool marked = false;
  uint32_t kind = 16;
};

class JobViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("job-viewer-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home" / "TWViewers");
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "config");
    const fs::path stub = root_ / "home" / "TWViewers" / "viewer";
    std::ofstream(stub) << "#!/bin/sh\ntouch '" << (root_ / "started").string() << "'\n";
    fs::permissions(stub, fs::perms::owner_all);
    setenv("CLIENT_HOME", (root_ / "home").c_str(), 1);
    setenv("VIEWER_RC_SOCKET", (root_ / "rc" / "remote.sock").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    client::PreferenceStore::ResetForTesting();
    QVLPreferenceController::RegisterStartupDefaults();
    QVLTemporaryDirectory::sharedQVLTemporaryDirectory().ForgetForTesting();
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    platform::SetServerVolumeSource([this] {
      return std::vector<platform::ServerVolume>{{"share", (root_ / "share").string(), "srv"},
                                                 {"other", (root_ / "other").string(), "srv"}};
    });
    platform::SetBeepHandler([this] { ++beeps_; });
    db_.SetServerPaths("D:\\Everore", "\\\\srv\\share");
    peer_ = std::make_unique<RecordingPeer>((root_ / "rc" / "remote.sock").string());
  }
  void TearDown() override {
    peer_.reset();
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    platform::SetServerVolumeSource({});
    platform::SetBeepHandler({});
    platform::SetServerMounter({});
    for (const char* v : {"CLIENT_HOME", "VIEWER_RC_SOCKET", "TMPDIR", "XDG_CONFIG_HOME"})
      unsetenv(v);
    fs::remove_all(root_);
  }

  // Job `number` with a RIP step (handle 1) holding the files, kept in
  // "<share>/Jobs/J<number>/" (server folder "D:\Everore\Jobs\J<number>\").
  void AddJob(int32_t number, const std::vector<FileSpec>& files,
              const std::string& serverFolder = {}, CJobsDB_Batch* into = nullptr) {
    const std::string folder = serverFolder.empty()
                                   ? "D:\\Everore\\Jobs\\J" + std::to_string(number) + "\\"
                                   : serverFolder;
    fs::create_directories(root_ / "share" / "Jobs" / ("J" + std::to_string(number)));
    auto ticket = std::make_unique<CJobTicket>(number, "Job", "", false);
    ticket->workflow.SetRoot(std::make_unique<CWorkflowStep>(
        "Hot folder", 0, 1, CWorkflowStep::kHotFolderId, &ticket->workflow));
    EXPECT_EQ(ticket->workflow.InsertReceivedStep(
                  {.handle = 1, .name = "RIP", .kind = 3, .stepId = 20u << 16 | 1}),
              0);
    CFileList list;
    for (const FileSpec& f : files) {
      auto file = std::make_unique<CFileObject>();
      file->name = f.name.c_str();
      file->path = folder.c_str();
      file->typeWord = f.kind | (f.marked ? kMarked : 0);
      file->pageNumber = f.page;
      list.AddTail(std::move(file));
    }
    EXPECT_EQ(ticket->workflow.AppendFilesToStep(1, list), 0);
    (into ? *into : db_).AddJob(std::move(ticket));
  }
  const Job& Item(int32_t number, int32_t type = Job::kJob, uint32_t page = 0, uint32_t step = 0) {
    items_.push_back(std::make_unique<Job>());
    Job& j = *items_.back();
    j.setJobNumber(number);
    j.setJobItemType(type);
    j.setJobOutputFilePageNo(page);
    j.setJobStepID(step);
    return j;
  }
  int OpenPGBs(std::vector<const Job*> selection) {
    QVLJobFileViewer viewer(&db_, std::move(selection));
    viewer.torvendaleProductType = 3;
    return viewer.openPGBs();
  }
  // The shared CJobViewer answers quickly and plays the Viewer coming up
  // once the stub has run.
  void PrepareViewer() {
    CJobViewer& v = QVLJobFileViewer::SharedJobViewer();
    v.SetReplyDeadline(std::chrono::milliseconds(2000));
    v.SetTickWait([this] {
      ticks_.Advance(1);
      if (fs::exists(root_ / "started") && !peer_->Running()) {
        ASSERT_TRUE(peer_->Start());
      }
      usleep(2000);
    });
  }
  std::vector<RecordingPeer::Entry> Of(const std::string& command) {
    std::vector<RecordingPeer::Entry> out;
    for (const auto& e : peer_->Transcript())
      if (e.command == command) out.push_back(e);
    return out;
  }
  // Each ADD1 sent: its first-page flag (0 or 1) and its path.
  std::vector<std::string> AddedPages() {
    std::vector<std::string> pages;
    for (const auto& e : Of("ADD1"))
      pages.push_back(e.record.substr(9, 1) + " " + FieldText(e.record, 5, 131));
    return pages;
  }

  fs::path root_;
  CJobsDB_Batch db_{std::make_shared<CSession>()};
  std::vector<std::unique_ptr<Job>> items_;
  std::unique_ptr<RecordingPeer> peer_;
  platform::ManualTicks ticks_;
  int beeps_ = 0;
};

}  // namespace

TEST_F(JobViewerTest, AFileItemStartsTheViewerAndSendsTheWholeSequence) {
  AddJob(17, {{"p1.pgb", 1}, {"p2.pgb", 2}, {"p3.pgb", 3}, {"done.pgb", 4, true}});
  PrepareViewer();
  EXPECT_EQ(OpenPGBs({&Item(17, Job::kFile, 2, 1)}), 0);
  EXPECT_TRUE(fs::exists(root_ / "started"));
  const std::vector<std::string> golden = {"ALIV", "VERS", "SCRT", "ALIV", "HIDE", "UNIT", "CREA",
                                           "OPTN", "OPTN", "OPTN", "OPTN", "RSET", "INIT", "ADD1",
                                           "ADD1", "ADD1", "CMMT", "VIEW", "SHOW"};
  ASSERT_EQ(peer_->Commands(), golden);
  const auto t = peer_->Transcript();
  EXPECT_EQ(t[2].record, "ff00000003000000a8d2143c0000000094e0b75103000000");
  EXPECT_EQ(t[5].record, "ff00000001010106");  // preferences 1, 1, 1: codes 1, 1, 1, 6
  const std::string crea = t[6].record;
  EXPECT_EQ(crea.substr(0, 20), "ff000000010100000000");  // temporary, page buffers only
  EXPECT_EQ(FieldText(crea, 74, 256), "share:Jobs:J17:");
  EXPECT_EQ(FieldText(crea, 586, 130), "");
  EXPECT_EQ(FieldText(t[7].record, 4, 16), "workspace");
  const std::vector<std::pair<std::string, std::string>> integers = {
      {"workspacesize", "00040000"}, {"downsample", "02000000"}, {"defaultview", "02000000"}};
  for (size_t i = 0; i < integers.size(); ++i) {
    EXPECT_EQ(FieldText(t[8 + i].record, 4, 16), integers[i].first);
    EXPECT_EQ(t[8 + i].record.substr(40, 16), "02000000" + integers[i].second);
  }
  // Every unmarked page; only page 2 carries the flag; the marked last file
  // is not added.
  const auto adds = Of("ADD1");
  ASSERT_EQ(adds.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(FieldText(adds[i].record, 5, 131), "p" + std::to_string(i + 1) + ".pgb");
    EXPECT_EQ(adds[i].record.substr(8, 2), i == 1 ? "01" : "00");
  }

  // A second view on the running Viewer: DELT, no second start.
  fs::remove(root_ / "started");
  peer_->Clear();
  EXPECT_EQ(OpenPGBs({&Item(17)}), 0);
  EXPECT_FALSE(fs::exists(root_ / "started"));
  const auto again = peer_->Commands();
  ASSERT_GE(again.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 3),
            (std::vector<std::string>{"ALIV", "DELT", "ALIV"}));
  // A job item: the page-1 file carries the flag.
  EXPECT_EQ(Of("ADD1")[0].record.substr(8, 2), "01");
}

TEST_F(JobViewerTest, ARunningViewerNeverHandshakenGetsTheHandshakeFirst) {
  AddJob(17, {{"p1.pgb"}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  EXPECT_EQ(OpenPGBs({&Item(17)}), 0);
  const auto c = peer_->Commands();
  ASSERT_GE(c.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 5),
            (std::vector<std::string>{"ALIV", "DELT", "VERS", "SCRT", "ALIV"}));
  EXPECT_FALSE(fs::exists(root_ / "started"));
}

TEST_F(JobViewerTest, AViewerStartedAgainMidSessionIsGreetedOnItsNewConnection) {
  AddJob(17, {{"p1.pgb"}});
  PrepareViewer();
  EXPECT_EQ(OpenPGBs({&Item(17)}), 0);
  // The first Viewer quits; another, gated like the real receiver, takes
  // the socket while the sender lives on.
  peer_->Stop();
  peer_ = std::make_unique<RecordingPeer>((root_ / "rc" / "remote.sock").string());
  peer_->Gate();
  ASSERT_TRUE(peer_->Start());
  fs::remove(root_ / "started");
  EXPECT_EQ(OpenPGBs({&Item(17)}), 0);
  EXPECT_FALSE(fs::exists(root_ / "started"));
  const auto c = peer_->Commands();
  ASSERT_GE(c.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 5),
            (std::vector<std::string>{"ALIV", "DELT", "VERS", "SCRT", "ALIV"}));
  EXPECT_EQ(Of("CREA").size(), 1u);
  EXPECT_EQ(Of("VIEW").size(), 1u);
}

TEST_F(JobViewerTest, SeveralJobsShareOneInputOnTheFolderTheyShare) {
  AddJob(17, {{"p1.pgb"}});
  AddJob(18, {{"p1.pgb"}, {"p2.pgb", 2}});
  AddJob(19, {{"p1.pgb"}}, "\\\\srv\\other\\J19\\");
  fs::create_directories(root_ / "other" / "J19");
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  // Job 17 twice (one view), job 19 on another share: left out with a beep.
  EXPECT_EQ(OpenPGBs({&Item(17), &Item(17, Job::kFile, 1, 1), &Item(19), &Item(18)}), 0);
  EXPECT_EQ(beeps_, 1);
  const auto crea = Of("CREA");
  ASSERT_EQ(crea.size(), 1u);
  EXPECT_EQ(FieldText(crea[0].record, 74, 256), "share:Jobs:");
  std::vector<std::string> pages;
  for (const auto& e : Of("ADD1")) pages.push_back(FieldText(e.record, 5, 131));
  EXPECT_EQ(pages, (std::vector<std::string>{"J17:p1.pgb", "J18:p1.pgb", "J18:p2.pgb"}));
}

// A restarted job rips its pages again, and the server announces each
// page file again: the step then lists page 1 twice. The Viewer is sent each
// file once, the wanted page's flag with it.
TEST_F(JobViewerTest, APageFileTheStepListsTwiceIsSentOnce) {
  AddJob(17, {{"p1.pgb", 1}, {"p2.pgb", 2}, {"P1.PGB", 1}, {"p2.pgb", 2}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  for (const uint32_t wanted : {1u, 2u}) {
    SCOPED_TRACE(wanted);
    peer_->Clear();
    EXPECT_EQ(OpenPGBs({&Item(17, Job::kFile, wanted, 1)}), 0);
    std::vector<std::string> sent;
    for (const auto& e : Of("ADD1"))
      sent.push_back(FieldText(e.record, 5, 131) + (e.record.substr(8, 2) == "01" ? "*" : ""));
    EXPECT_EQ(sent, (std::vector<std::string>{wanted == 1 ? "p1.pgb*" : "p1.pgb",
                                              wanted == 2 ? "p2.pgb*" : "p2.pgb"}));
  }
}

// What the walk cannot turn into the Viewer's form is refused before
// anything reaches the Viewer, as a path at fault (-25003): the Viewer's own
// refusal to show an input with no page in it (-25001) was said for a page
// whose path is longer than its record, though no page was sent.
TEST_F(JobViewerTest, APathTheViewerCannotTakeIsSaidToBeAtFaultBeforeAnythingIsSent) {
  platform::SetServerMounter([](const std::string&) { return false; });
  AddJob(17, {{std::string(200, 'n') + ".pgb"}});
  AddJob(18, {{std::string(140, 'n') + ".pgb"}, {std::string(131, 'm') + ".pgb", 2, true}});
  AddJob(20, {{"p1.pgb"}}, "E:\\Elsewhere\\J20\\");
  AddJob(21, {{"p1.pgb"}}, "\\\\srv\\gone\\J21\\");
  AddJob(22, {{"p1.pgb"}});
  fs::remove_all(root_ / "share" / "Jobs" / "J22");
  const std::string deep(250, 'd');
  fs::create_directories(root_ / "share" / "Jobs" / deep);
  AddJob(23, {{"p1.pgb"}}, "D:\\Everore\\Jobs\\" + deep + "\\");
  AddJob(24, {{std::string(131, 't') + ".tif", 1, false, 4}});
  ASSERT_TRUE(peer_->Start());
  // The Viewer refuses to commit an input that holds no page.
  peer_->Answer("CMMT", {6});
  PrepareViewer();
  struct Case {
    const char* what;
    int32_t job;
    uint32_t type;
    int expected;
  };
  const Case cases[] = {
      {"a page path longer than its record", 17, 16, CJobViewer::kPathUnusable},
      {"every page too long, the last one marked", 18, 16, CJobViewer::kPathUnusable},
      {"a folder outside the server's folders", 20, 16, CJobViewer::kPathUnusable},
      {"a share that cannot be mounted", 21, 16, CJobViewer::kPathUnusable},
      {"a folder gone from its share", 22, 16, CJobViewer::kPathUnusable},
      {"a folder longer than its record", 23, 16, CJobViewer::kPathUnusable},
      {"a TIFF page path longer than its record", 24, 4, CJobViewer::kPathUnusable},
      {"a job the client does not hold", 99, 16, QVLJobFileViewer::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer_->Clear();
    beeps_ = 0;
    QVLJobFileViewer viewer(&db_, {&Item(c.job)});
    viewer.torvendaleProductType = 3;
    EXPECT_EQ(c.type == 16 ? viewer.openPGBs() : viewer.openTIFFs(), c.expected);
    EXPECT_TRUE(peer_->Transcript().empty());
    EXPECT_GE(beeps_, 1);
  }
  EXPECT_EQ(QVLJobFileViewer().openPGBs(), CJobViewer::kNotReady);
}

TEST_F(JobViewerTest, TIFFViewsUseTheFilterAndChangingKindRemovesTheInput) {
  AddJob(17, {{"p1.tif"}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  QVLPreferenceController::SetPreferenceViewerPaginationFilter("");
  QVLJobFileViewer tiff(&db_, {&Item(17)});
  // The files are of kind 16; a TIFF view looks for kind 4 and finds none.
  EXPECT_EQ(tiff.openTIFFs(), QVLJobFileViewer::kNotFound);
  CJobViewer& v = QVLJobFileViewer::SharedJobViewer();
  v.SetViewerType(4);
  v.SetInputFolder("share:Jobs:J17:");
  v.SetPaginationFilter("");
  peer_->Clear();
  v.OpenView(3);
  ASSERT_TRUE(v.IsReady());
  const auto crea = Of("CREA");
  ASSERT_EQ(crea.size(), 1u);
  EXPECT_EQ(crea[0].record.substr(8, 12), "010001000000");  // temporary, TIFF only
  EXPECT_EQ(FieldText(crea[0].record, 586, 130), "%p. %j(%c).tif[f]");
  peer_->Clear();
  v.SetViewerType(16);
  EXPECT_EQ(peer_->Commands(), std::vector<std::string>{"DELT"});
}

TEST_F(JobViewerTest, UnitCodesFollowThePreferences) {
  struct Case {
    int32_t page, resolution, screen;
    std::array<uint8_t, 4> codes;
  };
  const Case cases[] = {{1, 1, 1, {1, 1, 1, 6}},
                        {4, 2, 2, {4, 3, 3, 6}},
                        {0, 3, 7, {5, 4, 4, 6}},
                        {5, 0, 1, {5, 4, 1, 6}}};
  CJobViewer v;
  for (const Case& c : cases) {
    v.SetPageDimensionUnit(c.page);
    v.SetImageResolutionUnit(c.resolution);
    v.SetScreenFrequencyUnit(c.screen);
    const viewerrecords::UnitCodes u = v.UnitCodes();
    EXPECT_EQ((std::array<uint8_t, 4>{u.length, u.resolution, u.screenRuling, u.fourth}), c.codes);
  }
}

TEST_F(JobViewerTest, TheWorkspaceFolderIsMadeOnceTakenAgainAndRemadeWhenGone) {
  ASSERT_TRUE(peer_->Start());
  CJobViewer& v = QVLJobFileViewer::SharedJobViewer();
  EXPECT_EQ(v.SendWorkspaceOption(), 0);
  const std::string first =
      QVLTemporaryDirectory::sharedQVLTemporaryDirectory().temporaryPathForViewer();
  ASSERT_EQ(fs::path(first).parent_path(), root_ / "tmp");
  EXPECT_EQ(fs::path(first).filename().string().rfind("com.quarvel.", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The colon path the Viewer reads, ending in ":".
  std::string colon = "Root" + first + ":";
  std::replace(colon.begin(), colon.end(), '/', ':');
  EXPECT_EQ(FieldText(Of("OPTN").at(0).record, 24, 256), colon);

  // Another Client process (the folder forgotten) takes the same folder.
  QVLTemporaryDirectory::sharedQVLTemporaryDirectory().ForgetForTesting();
  EXPECT_EQ(QVLTemporaryDirectory::sharedQVLTemporaryDirectory().temporaryPathForViewer(), first);
  // Not a folder this user may keep (open to others, or a link): a new one.
  chmod(first.c_str(), 0755);
  QVLTemporaryDirectory::sharedQVLTemporaryDirectory().ForgetForTesting();
  const std::string second =
      QVLTemporaryDirectory::sharedQVLTemporaryDirectory().temporaryPathForViewer();
  EXPECT_NE(second, first);
  fs::remove_all(first);
  fs::create_directory_symlink(second, root_ / "tmp" / "com.quarvel.LINKED");
  // Deleted: made anew with a new suffix on the next view.
  fs::remove_all(second);
  const std::string third =
      QVLTemporaryDirectory::sharedQVLTemporaryDirectory().temporaryPathForViewer();
  EXPECT_NE(third, second);
  EXPECT_NE(fs::path(third).filename(), "com.quarvel.LINKED");
  EXPECT_TRUE(QVLTemporaryDirectory::directoryExists(third));
  // A custom folder is sent as it is chosen.
  peer_->Clear();
  v.SetWorkspacePath((root_ / "custom").string());
  fs::create_directories(root_ / "custom");
  EXPECT_EQ(v.SendWorkspaceOption(), 0);
  std::string custom = "Root" + (root_ / "custom").string() + ":";
  std::replace(custom.begin(), custom.end(), '/', ':');
  EXPECT_EQ(FieldText(Of("OPTN").at(0).record, 24, 256), custom);
}

TEST_F(JobViewerTest, AViewerThatNeverAnswersEndsTheRequestWithTen) {
  AddJob(17, {{"p1.pgb"}});
  ASSERT_TRUE(peer_->Start());
  peer_->Hold("*");
  CJobViewer& v = QVLJobFileViewer::SharedJobViewer();
  v.SetReplyDeadline(std::chrono::milliseconds(30));
  v.SetTickWait([this] { ticks_.Advance(100); });
  EXPECT_EQ(OpenPGBs({&Item(17)}), CJobViewer::kViewerSilent);
  EXPECT_FALSE(v.IsReady());
  EXPECT_EQ(v.LastResult(), CViewerRPC::kNoReply);
  EXPECT_EQ(beeps_, 1);
  // One command waited; no second Viewer was started beside the silent one
  // (it would find the socket taken), nor anything else sent.
  EXPECT_EQ(peer_->Commands(), std::vector<std::string>{"ALIV"});
  EXPECT_FALSE(fs::exists(root_ / "started"));
}

// A dialog of the Viewer waits for the operator: the Viewer answers only
// that it is busy. The view stops at the first command still busy when its
// retries run out, says so, and sends nothing more: HIDE would take the
// Viewer's window, and the dialog, from the operator.
TEST_F(JobViewerTest, AViewerBusyWithItsOwnDialogIsLeftAloneAndSaidToBeBusy) {
  AddJob(17, {{"p1.pgb"}});
  AddJob(18, {{"p1.pgb"}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  ASSERT_EQ(OpenPGBs({&Item(17)}), 0);
  peer_->Clear();
  peer_->Answer("DELT", {8});
  QVLJobFileViewer::SharedJobViewer().SetBusyRetryTicks(60);
  const uint64_t start = platform::Ticks();
  EXPECT_EQ(OpenPGBs({&Item(18)}), CJobViewer::kViewerBusy);
  EXPECT_LE(platform::Ticks() - start, 62u);  // one command's retries, no more
  std::vector<std::string> commands = peer_->Commands();
  commands.erase(std::unique(commands.begin(), commands.end()), commands.end());
  EXPECT_EQ(commands, (std::vector<std::string>{"ALIV", "DELT"}));
  EXPECT_EQ(beeps_, 1);
}

// The Viewer refuses the input (CREA) but takes everything else: the view
// never opened is not shown, and the request says it is not ready (the
// show of nothing answered 0 and was taken for a view).
TEST_F(JobViewerTest, AViewWhoseInputWasRefusedIsNeitherShownNorSaidToBe) {
  AddJob(17, {{"p1.pgb"}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  peer_->Answer("CREA", {-43});
  EXPECT_EQ(OpenPGBs({&Item(17)}), CJobViewer::kNotReady);
  EXPECT_FALSE(QVLJobFileViewer::SharedJobViewer().IsReady());
  for (const char* never : {"ADD1", "CMMT", "VIEW"}) EXPECT_TRUE(Of(never).empty()) << never;
  EXPECT_EQ(beeps_, 1);
}

// HIDE comes before the client input is made: a view that fails after it
// showed the Viewer again only when it worked, so the Viewer stayed hidden
// until the next good view and the operator could not tell where it went.
// It is shown once, not retried, whatever stopped the view; a Viewer gone
// silent is not waited for again.
TEST_F(JobViewerTest, AViewThatFailsAfterHidingTheViewerShowsItAgain) {
  AddJob(17, {{"p1.pgb"}});
  struct Case {
    const char* name;
    const char* command;
    int32_t answer;  // 0: held, never answered
    int expected;
    bool shown;
  };
  const Case cases[] = {
      {"input refused", "CREA", -43, CJobViewer::kNotReady, true},
      {"nothing to view", "VIEW", 4, CJobViewer::kViewRefused, true},
      {"busy past its retries", "UNIT", 8, CJobViewer::kViewerBusy, true},
      {"silent", "UNIT", 0, CJobViewer::kViewerSilent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_ = std::make_unique<RecordingPeer>((root_ / "rc" / "remote.sock").string());
    ASSERT_TRUE(peer_->Start());
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    PrepareViewer();
    CJobViewer& v = QVLJobFileViewer::SharedJobViewer();
    v.SetBusyRetryTicks(3);
    v.SetReplyDeadline(std::chrono::milliseconds(200));
    if (c.answer != 0)
      peer_->Answer(c.command, {c.answer});
    else
      peer_->Hold(c.command);
    EXPECT_EQ(OpenPGBs({&Item(17)}), c.expected);
    const std::vector<std::string> sent = peer_->Commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "HIDE"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "SHOW"), c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_EQ(sent.back(), "SHOW");
    }
    EXPECT_FALSE(v.HidViewer());
  }
}

// A log-out, a quit or the server lost ends the session whose pages the
// Viewer shows: its client input goes, once, unretried, so that the next
// session (another user, another server) does not find them shown.
TEST_F(JobViewerTest, TheSessionsEndRemovesItsClientInputOnce) {
  AddJob(17, {{"p1.pgb"}});
  ASSERT_TRUE(peer_->Start());
  QVLJobFileViewer::EndViewerSession();  // no view yet: nothing made, nothing sent
  EXPECT_FALSE(QVLJobFileViewer::HasSharedJobViewer());
  PrepareViewer();
  ASSERT_EQ(OpenPGBs({&Item(17)}), 0);
  peer_->Clear();
  QVLJobFileViewer::EndViewerSession();
  QVLJobFileViewer::EndViewerSession();
  EXPECT_EQ(peer_->Commands(), std::vector<std::string>{"DELT"});
  EXPECT_FALSE(QVLJobFileViewer::SharedJobViewer().IsReady());

  // A Viewer busy with a dialog: one DELT, not retried for seconds.
  ASSERT_EQ(OpenPGBs({&Item(17)}), 0);
  peer_->Clear();
  peer_->Answer("DELT", {8});
  QVLJobFileViewer::SharedJobViewer().SetBusyRetryTicks(60);
  QVLJobFileViewer::EndViewerSession();
  EXPECT_EQ(peer_->Commands(), std::vector<std::string>{"DELT"});

  // A Viewer that went silent in the last view is not waited for again.
  peer_->Answer("DELT", {0});
  ASSERT_EQ(OpenPGBs({&Item(17)}), 0);
  peer_->Hold("ADD1");
  QVLJobFileViewer::SharedJobViewer().SetReplyDeadline(std::chrono::milliseconds(100));
  ASSERT_EQ(OpenPGBs({&Item(17)}), CJobViewer::kViewerSilent);
  peer_->Clear();
  QVLJobFileViewer::EndViewerSession();
  EXPECT_TRUE(peer_->Commands().empty());
}

// A job whose pages the client input holds is deleted: the input goes
// (DELT, once), also when the job was shown with others; the deletion of a
// job not shown, or shown in an earlier input, sends nothing. An input the
// Viewer was too busy to remove is removed at the session's end.
TEST_F(JobViewerTest, ADeletedJobsPagesLeaveTheViewer) {
  AddJob(17, {{"p1.pgb"}});
  AddJob(18, {{"p1.pgb"}});
  AddJob(20, {{"p1.pgb"}});
  ASSERT_TRUE(peer_->Start());
  QVLJobFileViewer::JobDeleted(17);  // nothing viewed yet
  EXPECT_FALSE(QVLJobFileViewer::HasSharedJobViewer());
  PrepareViewer();
  struct Case {
    const char* what;
    std::vector<int32_t> viewed;
    bool together;  // in one view, else one view after another
    int32_t deleted;
    std::vector<std::string> sent;
    std::vector<std::string> sentAtTheEnd;
    std::vector<int32_t> deleteAnswers = {0};  // in turn, the last one stays
  };
  const std::vector<Case> cases = {
      {"the job viewed", {17}, false, 17, {"DELT"}, {}},
      {"another job", {17}, false, 18, {}, {"DELT"}},
      {"one of two viewed together", {17, 18}, true, 18, {"DELT"}, {}},
      {"a job of an earlier view", {17, 20}, false, 17, {}, {"DELT"}},
      {"the Viewer busy", {17}, false, 17, {"DELT"}, {"DELT"}, {8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVLJobFileViewer::EndViewerSession();
    if (c.together) {
      ASSERT_EQ(OpenPGBs({&Item(c.viewed[0]), &Item(c.viewed[1])}), 0);
    } else {
      for (int32_t job : c.viewed) ASSERT_EQ(OpenPGBs({&Item(job)}), 0);
    }
    peer_->Answer("DELT", c.deleteAnswers);
    peer_->Clear();
    QVLJobFileViewer::JobDeleted(c.deleted);
    QVLJobFileViewer::JobDeleted(c.deleted);
    EXPECT_EQ(peer_->Commands(), c.sent);
    peer_->Clear();
    QVLJobFileViewer::EndViewerSession();
    EXPECT_EQ(peer_->Commands(), c.sentAtTheEnd);
    peer_->Answer("DELT", {0});
  }
  // After the session's end nothing is left to take away.
  QVLJobFileViewer::EndViewerSession();
  ASSERT_EQ(OpenPGBs({&Item(20)}), 0);
  QVLJobFileViewer::EndViewerSession();
  peer_->Clear();
  QVLJobFileViewer::JobDeleted(20);
  EXPECT_TRUE(peer_->Commands().empty());
}

// The Viewer the Client started stopped a view with a dialog of its own,
// closed since: the Client's close asks it once, and it is asked to quit (it
// was left running, as nothing is sent after a busy stop). While the dialog
// is still open, one ALIV answered busy leaves it to the operator.
TEST_F(JobViewerTest, AStartedViewerOnceBusyIsAskedToQuitAtTheCloseUnlessStillBusy) {
  AddJob(17, {{"p1.pgb"}});
  AddJob(18, {{"p1.pgb"}});
  for (const bool stillBusy : {false, true}) {
    SCOPED_TRACE(stillBusy ? "still busy" : "dialog closed");
    fs::remove(root_ / "started");
    peer_ = std::make_unique<RecordingPeer>((root_ / "rc" / "remote.sock").string());
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    PrepareViewer();
    ASSERT_EQ(OpenPGBs({&Item(17)}), 0);
    ASSERT_TRUE(fs::exists(root_ / "started"));
    peer_->Answer("DELT", {8});
    CJobViewer& v = QVLJobFileViewer::SharedJobViewer();
    v.SetBusyRetryTicks(3);
    ASSERT_EQ(OpenPGBs({&Item(18)}), CJobViewer::kViewerBusy);
    if (stillBusy) peer_->Answer("ALIV", {8});
    peer_->Clear();
    v.Close();
    // "quit" is posted, not answered: the peer records it a little later.
    for (int i = 0; i < (stillBusy ? 200 : 2000) && Of("quit").empty(); ++i) usleep(1000);
    const std::vector<std::string> sent = peer_->Commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "ALIV");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ALIV"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "quit"), stillBusy ? 0 : 1);
  }
}

// The Viewer ends in the middle of a view (killed while it adds the pages):
// the request says so, and the next view starts a Viewer again.
TEST_F(JobViewerTest, AViewerEndingInTheMiddleOfAViewIsSaidToHaveEnded) {
  AddJob(17, {{"p1.pgb"}, {"p2.pgb", 2}});
  ASSERT_TRUE(peer_->Start());
  peer_->Hold("ADD1");
  PrepareViewer();
  std::thread killer([this] {
    for (int i = 0; i < 2000 && Of("ADD1").empty(); ++i) usleep(1000);
    peer_->Stop();
  });
  EXPECT_EQ(OpenPGBs({&Item(17)}), CJobViewer::kViewerGone);
  killer.join();
  EXPECT_EQ(beeps_, 1);

  peer_ = std::make_unique<RecordingPeer>((root_ / "rc" / "remote.sock").string());
  EXPECT_EQ(OpenPGBs({&Item(17)}), 0);
  EXPECT_TRUE(fs::exists(root_ / "started"));
}

// The page the Viewer is to show first cannot be sent (its name is longer
// than the record's field): another page carries the flag, so that the view
// shows (VIEW of pages none of which is flagged shows nothing, and the
// Viewer stayed hidden), and the request says that a page's path was at
// fault.
TEST_F(JobViewerTest, AWantedPageThatCannotBeSentHandsTheFlagToAPageSent) {
  const std::string longName = std::string(140, 'p') + ".pgb";
  AddJob(17, {{longName, 1}, {"short.pgb", 2}});
  AddJob(18, {{"a.pgb", 2}, {longName, 1}, {"b.pgb", 3}});
  AddJob(19, {{longName, 1}});
  // The longest name that fits the record on its own.
  const std::string fitsAlone = std::string(123, 'e') + ".pgb";
  AddJob(20, {{fitsAlone, 1}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  struct Case {
    std::vector<const Job*> selection;
    std::vector<std::string> flags;  // ADD1 records' flag byte and path
  };
  const Case cases[] = {
      {{&Item(17)}, {"1 short.pgb"}},
      {{&Item(18)}, {"1 a.pgb", "0 b.pgb"}},
      // Two jobs: job 17's wanted page is gone, job 18's flag moves too.
      {{&Item(17), &Item(18)}, {"1 J17:short.pgb", "0 J18:a.pgb", "0 J18:b.pgb"}},
      // A job with no page to send is left out, and has no say in the
      // input's folder: the next is shown as alone, by bare names. Job 20's
      // page fits only so (before, its path was counted as "J20:" and the
      // name, too long, and nothing was shown).
      {{&Item(19), &Item(18)}, {"1 a.pgb", "0 b.pgb"}},
      {{&Item(19), &Item(20)}, {"1 " + fitsAlone}},
      // Job 20 beside another: its path from the folder they share does not
      // fit, and the other is shown as alone.
      {{&Item(20), &Item(18)}, {"1 a.pgb", "0 b.pgb"}},
  };
  for (const Case& c : cases) {
    peer_->Clear();
    EXPECT_EQ(OpenPGBs(c.selection), CJobViewer::kPathUnusable);
    EXPECT_EQ(AddedPages(), c.flags);
    EXPECT_FALSE(Of("SHOW").empty());
  }
}

// A page the Viewer refuses (a name its job list cannot keep) no longer
// takes the first-page flag with it, which left VIEW nothing to show: the
// next page sent carries the flag, until one is taken, and when none after
// it is, the job's last page taken is named again with it. The request says
// that a page was refused (-25000). A page the Viewer ends on, unanswered,
// is not one it refused: the flag stays where it was. One page of a view
// carries the flag, the first job's wanted page (the Viewer drew every
// flagged page as one picture): the other jobs' pages go unflagged, unless
// no page of the first job was taken. A first job whose wanted page was
// left out (-25003) has its first page sent stand in with the flag.
TEST_F(JobViewerTest, APageTheViewerRefusesHandsTheFlagToAPageItTakes) {
  AddJob(17, {{"p1.pgb", 1}, {"p2.pgb", 2}, {"p3.pgb", 3}});
  AddJob(18, {{"a.pgb", 1}});
  AddJob(19, {{std::string(140, 'w') + ".pgb", 1}, {"q2.pgb", 2}, {"q3.pgb", 3}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  struct Case {
    const char* what;
    std::vector<const Job*> selection;
    std::vector<int32_t> answers;    // ADD1's in turn, the last one staying
    bool viewerEnds;                 // the first ADD1 closes the connection
    std::vector<std::string> flags;  // ADD1 records' flag byte and path
    int result = CJobViewer::kPageRefused;
  };
  const Case cases[] = {
      {"the wanted page refused", {&Item(17)}, {4, 0}, false, {"1 p1.pgb", "1 p2.pgb", "0 p3.pgb"}},
      {"two refused in a row", {&Item(17)}, {4, 4, 0}, false, {"1 p1.pgb", "1 p2.pgb", "1 p3.pgb"}},
      {"every page refused", {&Item(17)}, {4}, false, {"1 p1.pgb", "1 p2.pgb", "1 p3.pgb"}},
      {"one flag a view: the first job's wanted page",
       {&Item(17, Job::kFile, 2, 1), &Item(18)},
       {0},
       false,
       {"0 J17:p1.pgb", "1 J17:p2.pgb", "0 J17:p3.pgb", "0 J18:a.pgb"},
       0},
      {"the refused page sent last",
       {&Item(17, Job::kFile, 3, 1)},
       {0, 0, 4, 0},
       false,
       {"0 p1.pgb", "0 p2.pgb", "1 p3.pgb", "1 p2.pgb"}},
      {"named again before the next job, which is unflagged",
       {&Item(17, Job::kFile, 3, 1), &Item(18)},
       {0, 0, 4, 0},
       false,
       {"0 J17:p1.pgb", "0 J17:p2.pgb", "1 J17:p3.pgb", "1 J17:p2.pgb", "0 J18:a.pgb"}},
      {"a later job's refused pages carry no flag",
       {&Item(18), &Item(17)},
       {0, 4},
       false,
       {"1 J18:a.pgb", "0 J17:p1.pgb", "0 J17:p2.pgb", "0 J17:p3.pgb"}},
      {"the Viewer ends on the wanted page",
       {&Item(17)},
       {0},
       true,
       {"1 p1.pgb", "0 p2.pgb", "0 p3.pgb"}},
      {"a job without its wanted page after a lost flag",
       {&Item(18), &Item(19)},
       {4, 0},
       false,
       {"1 J18:a.pgb", "1 J19:q2.pgb", "0 J19:q3.pgb"},
       CJobViewer::kPathUnusable},
      {"its stand-in refused too",
       {&Item(18), &Item(19)},
       {4, 4, 0},
       false,
       {"1 J18:a.pgb", "1 J19:q2.pgb", "1 J19:q3.pgb"},
       CJobViewer::kPathUnusable},
      {"a first job without its wanted page",
       {&Item(19), &Item(18)},
       {0, 0, 4, 0},
       false,
       {"1 J19:q2.pgb", "0 J19:q3.pgb", "0 J18:a.pgb"},
       CJobViewer::kPathUnusable},
      {"a flag taken leaves the stand-in unflagged",
       {&Item(18), &Item(19)},
       {0},
       false,
       {"1 J18:a.pgb", "0 J19:q2.pgb", "0 J19:q3.pgb"},
       CJobViewer::kPathUnusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer_->Answer("ADD1", c.answers);
    if (c.viewerEnds) peer_->DropNext("ADD1");
    peer_->Clear();
    EXPECT_EQ(OpenPGBs(c.selection), c.result);
    EXPECT_EQ(AddedPages(), c.flags);
    EXPECT_FALSE(Of("SHOW").empty());
  }
}

// The job commands' opening: a page-buffer job selected in the outline
// reaches the Viewer through the selection opener.
TEST_F(JobViewerTest, OpeningTheOutlineSelectionSendsItsPagesToTheViewer) {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  api.Restart();
  CJobsDB_Batch& jobs = *api.impl()->jobs;
  jobs.SetServerPaths("D:\\Everore", "\\\\srv\\share");
  AddJob(17, {{"p1.pgb", 1}, {"p2.pgb", 2}}, {}, &jobs);
  struct OneJob : JobSelection {
    std::shared_ptr<Job> job = std::make_shared<Job>();
    std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {job}; }
  } selection;
  selection.job->setJobNumber(17);
  selection.job->setJobItemType(Job::kJob);
  JobCommands commands(api, JobsTree::sharedJobsTree(), selection);
  commands.setOpener(ViewerSelectionOpener(&jobs, 3, nullptr));
  PrepareViewer();
  EXPECT_EQ(commands.openFileSelection(), 0);
  EXPECT_EQ(Of("ADD1").size(), 2u);
  EXPECT_EQ(Of("VIEW").size(), 1u);
  api.CleanUp();
}

TEST_F(JobViewerTest, ATIFFFilterLongerThanItsFieldOpensNothing) {
  AddJob(17, {{"p1.tif", 1, false, 4}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  QVLPreferenceController::SetPreferenceViewerPaginationFilter(std::string(130, 'f'));
  QVLJobFileViewer refused(&db_, {&Item(17)});
  EXPECT_EQ(refused.openTIFFs(), CJobViewer::kFilterTooLong);
  EXPECT_EQ(beeps_, 2);  // the refusal, and the request that failed
  EXPECT_TRUE(peer_->Transcript().empty());
  QVLJobFileViewer tiff(&db_, {&Item(17)});
  QVLPreferenceController::SetPreferenceViewerPaginationFilter(std::string(129, 'f'));
  EXPECT_EQ(tiff.addPagesToViewerOfType(4, Item(17), true), 0);
  EXPECT_EQ(FieldText(Of("CREA").at(0).record, 586, 130), std::string(129, 'f'));
}

// A Japanese server (texts in Shift JIS): its folder reaches the Viewer
// with its separators and its page names in UTF-8, one of them holding a
// character whose second byte is a backslash's.
TEST_F(JobViewerTest, PagesOfAShiftJISServerReachTheViewer) {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
  AddJob(17, {{"\x95\x5c\x8e\x86~1.pgb", 1}, {"\x92\x86\x90\x67.pgb", 2}});
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  EXPECT_EQ(OpenPGBs({&Item(17)}), 0);
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  const auto crea = Of("CREA");
  ASSERT_EQ(crea.size(), 1u);
  EXPECT_EQ(FieldText(crea[0].record, 74, 256), "share:Jobs:J17:");
  std::vector<std::string> pages;
  for (const auto& e : Of("ADD1")) pages.push_back(FieldText(e.record, 5, 131));
  EXPECT_EQ(pages, (std::vector<std::string>{"\u8868\u7d19~1.pgb", "\u4e2d\u8eab.pgb"}));
}

// A Shift JIS page name too long for the Viewer is decoded whole and said
// to be too long; it was cut to 255 bytes first, inside a character, and
// the cut name's raw bytes were what the client had to offer.
TEST_F(JobViewerTest, ALongShiftJISPageNameIsSaidWholeNotCut) {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
  std::string kana;
  for (int i = 0; i < 130; ++i) kana += "\u30bd";  // ソ, 83 5C: 260 bytes in Shift JIS
  AddJob(17, {{sjis::Sjis(kana) + ".pgb", 1}, {"p2.pgb", 2}});
  std::vector<std::string> log;
  platform::SetLogHandler([&log](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(peer_->Start());
  PrepareViewer();
  const int result = OpenPGBs({&Item(17)});
  platform::SetLogHandler({});
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  EXPECT_EQ(result, CJobViewer::kPathUnusable);
  EXPECT_GE(beeps_, 1);
  EXPECT_EQ(AddedPages(), (std::vector<std::string>{"1 p2.pgb"}));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
    return line.ends_with(": " + kana + ".pgb");
  }));
}
