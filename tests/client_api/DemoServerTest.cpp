// The demonstration server (the stand-in with tools/everore-standin/demo.json)
// as the Client sees it through its facade: the tool-bar link, the lists the
// RIP step's menus are filled from, the values of the demo's ink, and texts
// that are not ASCII travelling in the client encoding both ways.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobCommands.h"
#include "Client/api/JobsTree.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/WorkflowRules.h"
#include "Common/ActionParamList/ActionParamList.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/client_api/FacadeFixture.h"
#include "tests/support/StandinProcess.h"

namespace {

namespace fs = std::filesystem;

// The facade logged in to the demonstration server, whose share is a folder
// of the test's own; the server's text encoding is given per test.
class DemoServer : public Facade {
 protected:
  void Start(const std::string& encoding, ClientTextEncoding clientEncoding) {
    share_ = fs::path(::testing::TempDir()) / ("demo-server-" + std::to_string(::getpid()));
    fs::remove_all(share_);
    fs::create_directories(share_);
    server_ = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", std::string(PREPRESS_SOURCE_DIR) + "/tools/everore-standin/demo.json",
        "--port", "0", "--timeout", "60", "--encoding", encoding, "--share",
        "out=" + share_.string()});
    ASSERT_TRUE(server_->Started());
    const std::string port = server_->Port();
    ASSERT_FALSE(port.empty());
    api.setServerPort(port);
    api.setServerTextEncoding(clientEncoding);
    api.clearJobsViewFilter();
    api.createSyncThread(std::chrono::milliseconds(5));
    int32_t jobCount = 0;
    ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
    const std::string login = server_->LineStartingWith("LOGIN");
    client_ = login.substr(6, login.find(' ', 6) - 6);
    ASSERT_TRUE(WaitUntil([&] {
      CModelLock lock;
      return jobs().FindJob(1005) != nullptr;
    }));
  }
  void SetUp() override {
    Facade::SetUp();
    Start("latin1", ClientTextEncoding::kISOLatin1);
  }
  void TearDown() override {
    // The message layer's indices are process-wide: the next test finds them
    // as they were.
    SetClientEncodingIndex(clientIndex_, false);
    SetServerEncodingIndex(serverIndex_);
    api.CleanUp();
    server_.reset();
    fs::remove_all(share_);
    Facade::TearDown();
  }

  CJobsDB_Batch& jobs() { return *api.impl()->jobs; }

  // A file put into the Plates workflow's hot folder, as a submission leaves
  // it; the number of the job the server made of it (0 when it made none).
  int32_t Submit(const std::string& name) {
    const fs::path plates = share_ / "Hot" / "Plates";
    if (!WaitUntil([&] { return fs::is_directory(plates); })) return 0;
    std::ofstream(plates / name) << "%!PS\nshowpage\n";
    const std::string line = server_->LineStartingWith("HOTFOLDER", 10000);
    const std::string told = "HOTFOLDER 1 " + name + " ";
    if (line.rfind(told, 0) != 0) {
      ADD_FAILURE() << line;
      return 0;
    }
    return std::stoi(line.substr(told.size()));
  }

  fs::path share_;
  std::unique_ptr<StandinProcess> server_;
  std::string client_;
  const int clientIndex_ = GetClientEncodingIndex();
  const int serverIndex_ = GetServerEncodingIndex();
};

// The link text carries its "/", so the address joins the server's with it.
TEST_F(DemoServer, ToolbarLinkIsTheServersHelpPage) {
  const auto button = api.getToolbarButtonArray();
  ASSERT_TRUE(button);
  EXPECT_EQ((*button)[0], "Help");
  EXPECT_EQ((*button)[1], "http://127.0.0.1/web/help.html");
}

// Each menu of the RIP step panel lists choices for the step's page setup,
// and the step's own value is among them.
TEST_F(DemoServer, RipStepMenusListTheStepsValues) {
  using T = CWorkflowStep::RipText;
  const struct {
    const char* marker;
    T setting;
  } menus[] = {
      {params::kSeparationsList, T::kSeparations},
      {params::kColorManagementList, T::kColorManagement},
      {params::kTrappingList, T::kTrapping},
      {params::kImpositionList, T::kImposition},
      {params::kToneCurveList, T::kToneCurve},
      {params::kCalibrationList, T::kCalibrationSet},
      {params::kIntendedPressList, T::kIntendedPress},
      {params::kActualPressList, T::kActualPress},
      {params::kRotationList, T::kRotation},
      {params::kPageFeatureList, T::kPageFeature},
  };
  for (const int32_t workflowId : {1, 2}) {
    CWorkflowStep* rip = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      CModelLock lock;
      CWorkflow* w = api.impl()->workflows->GetWorkflow(workflowId);
      rip = w ? w->StepFromHandle(1) : nullptr;
      return rip && rip->GetRIPAction();
    }));
    rip->LoadPageSetupParams();
    for (const auto& menu : menus) {
      SCOPED_TRACE(std::string(menu.marker) + " of workflow " + std::to_string(workflowId));
      std::vector<std::string> items;
      for (auto item = rip->GetFirstListItem(menu.marker); item;
           item = rip->GetNextListItem(menu.marker))
        items.push_back(*item);
      EXPECT_GE(items.size(), 2u);
      const std::string value = rip->GetRipText(menu.setting);
      EXPECT_NE(std::find(items.begin(), items.end(), value), items.end()) << value;
    }
  }
}

// The demo's spot ink "Orange" carries its colour, in the job's inks and in
// the adjustment set "Warm".
TEST_F(DemoServer, TheDemoInkHasItsValues) {
  const auto expectOrange = [](const CInkData& inks, float (CInkEntry::*colour)(int) const) {
    ASSERT_GE(inks.GetCount(), 1);
    const CInkEntry& orange = *inks.GetEntry(0);
    EXPECT_STREQ(orange.inkName, "Orange");
    EXPECT_EQ(orange.inkColorType, 0);
    const float cmyk[4] = {0, 0.55f, 0.95f, 0};
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ((orange.*colour)(c), cmyk[c]) << c;
  };
  ASSERT_TRUE(WaitUntil([&] {
    CModelLock lock;
    return jobs().FindJob(1001)->inkData.GetCount() == 1 && api.impl()->sets->FindSet(21);
  }));
  CModelLock lock;
  expectOrange(jobs().FindJob(1001)->inkData, &CInkEntry::GetOriginalColor);
  const CInkData& warm = *api.impl()->sets->FindSet(21);
  expectOrange(warm, &CInkEntry::GetAdjustedColor);
  EXPECT_EQ(warm.GetEntry(0)->adjusted, 1);
}

// Every demo job has a priority the operator can read, and so has a job
// submitted through a workflow's hot folder: a workflow without one gave
// its jobs priority 0, which Job Information and the search show as nothing.
TEST_F(DemoServer, DemoJobsHaveAPriority) {
  const int32_t submitted = Submit("Flyer.ps");
  ASSERT_GT(submitted, 0);
  JobsTree tree(api);
  ASSERT_TRUE(WaitUntil([&] {
    tree.rebuild();
    return tree.jobNodeFromJobNumber(submitted) != nullptr;
  }));
  for (const int32_t number : {1001, 1002, 1003, 1004, 1005, submitted}) {
    SCOPED_TRACE(number);
    const auto* node = tree.jobNodeFromJobNumber(number);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(JobsTree::JobOf(node)->jobPriorityValue(), 3);
    EXPECT_EQ(JobsTree::JobOf(node)->jobPriority(), "Normal");
  }
}

// A file submitted under a name that is not ASCII becomes a job of that
// name in the jobs tree, and a new name given by the operator reaches the
// server and comes back unchanged; a name the encoding cannot carry is
// refused by the server, not sent garbled.
TEST_F(DemoServer, NamesTravelInTheClientEncoding) {
  const struct {
    const char* encoding;
    ClientTextEncoding client;
    const char* submitted;
    const char* renamed;
    const char* refused;  // no form in the encoding
    const char* renamedOnServer;
  } cases[] = {
      {"latin1", ClientTextEncoding::kISOLatin1, "Caf\u00e9 menu.ps", "Cr\u00e8me br\u00fbl\u00e9e",
       "\u65e5\u672c.ps", "Cr\u00eape \u00e0 l'orange"},
      {"shift-jis", ClientTextEncoding::kShiftJIS, "\u30e1\u30cb\u30e5\u30fc.ps",
       "\u65e5\u672c\u8a9e\u306e\u8868\u7d19", "\u00e9t\u00e9.ps",
       "\u5e74\u8cc0\u72b6 \u7b2c2\u7248"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    TearDown();
    Facade::SetUp();
    Start(c.encoding, c.client);
    const int32_t number = Submit(c.submitted);
    ASSERT_GT(number, 0);
    JobsTree tree(api);
    ASSERT_TRUE(WaitUntil([&] {
      tree.rebuild();
      return tree.jobNodeFromJobNumber(number) != nullptr;
    }));
    const Job& job = *JobsTree::JobOf(tree.jobNodeFromJobNumber(number));
    EXPECT_EQ(job.jobName(), c.submitted);

    // A job is renamed while this client holds its lock, which a paused job
    // can take.
    ASSERT_EQ(jobs().PauseJob(number, false), 0);
    ASSERT_TRUE(WaitUntil([&] {
      CModelLock lock;
      return jobs().FindJob(number)->GetState() == 2;
    }));
    ASSERT_EQ(jobs().LockJob(number, false, CJobsDB::kThisClient), 0);
    ASSERT_EQ(jobs().RenameJob(number, api.ToClient(c.renamed), false), 0);
    ASSERT_EQ(jobs().UnlockJob(number, false), 0);
    EXPECT_EQ(server_->LineStartingWith("JOBREQUEST " + client_ + " type 18"),
              "JOBREQUEST " + client_ + " type 18");
    EXPECT_TRUE(WaitUntil([&] {
      tree.rebuild();
      const JobsTree::Node* node = tree.jobNodeFromJobNumber(number);
      return node && JobsTree::JobOf(node)->jobName() == c.renamed;
    }));
    // Renamed on the server, which sends the new name (message 55) and then
    // the job's record: the job's node takes the new name when it is
    // refreshed.
    server_->Control("job update " + std::to_string(number) + " " + c.renamedOnServer);
    EXPECT_TRUE(WaitUntil([&] {
      tree.updateJobNumber(number);
      const JobsTree::Node* node = tree.jobNodeFromJobNumber(number);
      return node && JobsTree::JobOf(node)->jobName() == c.renamedOnServer;
    }));

    const fs::path refused = share_ / "Hot" / "Plates" / c.refused;
    std::ofstream(refused) << "%!PS\nshowpage\n";
    EXPECT_EQ(server_->LineStartingWith("REFUSED", 10000),
              std::string("REFUSED hot file ") + c.refused + ": no form in " +
                  (c.client == ClientTextEncoding::kShiftJIS ? "Shift JIS" : "ISO Latin 1"));
    EXPECT_TRUE(fs::exists(refused));
  }
}

// Texts typed by the operator: a log note the client encoding holds reaches
// the server and shows unchanged after a log-out and a log-in; a note, a job
// name or a user name it cannot hold, and a user name longer than its field,
// are refused before anything is sent (never sent in another encoding).
TEST_F(DemoServer, TypedTextsTravelInTheClientEncodingOrAreRefused) {
  const struct {
    const char* encoding;
    ClientTextEncoding client;
    const char* held;
    const char* refused;
    const char* longUser;  // 33 bytes in the encoding
  } cases[] = {
      {"latin1", ClientTextEncoding::kISOLatin1,
       "Cr\u00e8me br\u00fbl\u00e9e \u00e0 l'\u00e9t\u00e9", "\u65e5\u672c\u8a9e",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
      {"shift-jis", ClientTextEncoding::kShiftJIS, "\u65e5\u672c\u8a9e\u306e\u30e1\u30e2",
       "\u00e9t\u00e9",
       "\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5"
       "\u672c\u8a9e\u65e5a"},
  };
  struct NoSelection : JobSelection {
    std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {}; }
  } none;
  constexpr int32_t kJob = 1005;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    TearDown();
    Facade::SetUp();
    Start(c.encoding, c.client);
    ASSERT_EQ(api.ToClient(c.longUser).size(), 33u);
    JobsTree tree(api);
    JobCommands commands(api, tree, none);
    ASSERT_EQ(commands.createJobLogEntry(kJob, 0, c.held), 0);
    EXPECT_EQ(commands.createJobLogEntry(kJob, 0, c.refused), DIZEzuAPI::kTextNotInClientEncoding);

    tree.rebuild();
    ASSERT_NE(tree.jobNodeFromJobNumber(kJob), nullptr);
    Job& job = *JobsTree::JobOf(tree.jobNodeFromJobNumber(kJob));
    const std::string name = job.jobNameRaw();
    const int32_t priority = job.jobPriorityValue();
    job.setJobNameRaw(c.refused);
    job.setJobField1(c.held);
    job.setJobPriorityValue(priority == 5 ? 1 : 5);
    EXPECT_EQ(tree.updateServerFromJob(job), DIZEzuAPI::kTextNotInClientEncoding);
    EXPECT_EQ(job.jobNameRaw(), name);
    EXPECT_EQ(job.jobField1(), "");
    // Nothing was sent: the priority shown is the server's too.
    EXPECT_EQ(job.jobPriorityValue(), priority);

    ASSERT_EQ(api.logout(), 0);
    int32_t jobCount = 0;
    EXPECT_EQ(api.loginUser(c.refused, "demo", "127.0.0.1", jobCount),
              DIZEzuAPI::kTextNotInClientEncoding);
    EXPECT_EQ(api.loginUser("demo", c.refused, "127.0.0.1", jobCount),
              DIZEzuAPI::kTextNotInClientEncoding);
    EXPECT_EQ(api.loginUser(c.longUser, "demo", "127.0.0.1", jobCount),
              DIZEzuAPI::kTextTooLongForField);
    // Refused before the log-in was sent: the server saw none of them.
    EXPECT_EQ(server_->LineStartingWith("LOGIN", 300), std::string());
    // A user name the encoding holds travels: the server finds no such user.
    EXPECT_EQ(api.loginUser(c.held, "demo", "127.0.0.1", jobCount), -22003);
    EXPECT_EQ(server_->LineStartingWith("LOGIN"), "LOGIN " + client_ + " " + c.held + " -22003");

    ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
    std::vector<JobLogItem> log;
    EXPECT_TRUE(WaitUntil([&] {
      tree.rebuild();
      const JobsTree::Node* node = tree.jobNodeFromJobNumber(kJob);
      log.clear();
      if (node) tree.jobLogToMutableArray(log, *JobsTree::JobOf(node));
      return std::any_of(log.begin(), log.end(),
                         [&](const JobLogItem& item) { return item.jobLogMessage == c.held; });
    }));
  }
}

// Under Shift JIS a kana takes two bytes of the server's 64-byte name
// fields. A workflow name longer than 63 bytes is refused in words before
// anything is sent (it was sent cut, created, and then reported as not
// created); a duplicate's name is cut at whole characters to fit, and the
// copy gets its source's steps; a spot colour set's name is cut at whole
// characters.
TEST_F(DemoServer, NamesFitTheServersFieldsInWholeCharacters) {
  TearDown();
  Facade::SetUp();
  Start("shift-jis", ClientTextEncoding::kShiftJIS);
  std::string kana;
  for (int i = 0; i < 34; ++i) kana += "\u3042";
  const auto kanaOf = [&](size_t n) { return kana.substr(0, 3 * n); };
  CSpotColorAdjustmentDB& sets = *api.impl()->sets;
  const int set = sets.CreateSet(api.ToClient(kanaOf(34)), "");
  ASSERT_GE(set, 0);
  {
    CModelLock lock;
    EXPECT_EQ(api.FromClient(sets.FindSet(set)->GetName()), kanaOf(31));
  }
  for (const size_t n : {32u, 34u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(api.workflowNameRefusal(kanaOf(n), -1),
              "A workflow name takes at most 63 bytes in the client's text encoding; this one "
              "takes " +
                  std::to_string(2 * n) + ".");
  }
  EXPECT_EQ(api.workflowNameRefusal(kanaOf(31), -1), "");
  EXPECT_EQ(api.workflowNameRefusal(kanaOf(31) + "a", -1), "");
  // Asked anyway, the model sends nothing.
  EXPECT_EQ(api.createNewWorkflow(kanaOf(33)), CWorkflowDB::kInvalidName);
  EXPECT_EQ(server_->LineStartingWith("WORKFLOW", 300), "");

  // Plates renamed to 31 kana (62 bytes), then duplicated.
  ASSERT_EQ(api.lockWorkflowForEdit(1, false), 0);
  ASSERT_EQ(api.processGeneralTab(1, {.workflowName = kanaOf(31)}, false), 1);
  ASSERT_EQ(api.unlockAndSaveWorkflow(1, false, false), 0);
  ASSERT_EQ(server_->LineStartingWith("SAVED"), "SAVED " + client_ + " 1 3");
  EXPECT_EQ(api.duplicateNameForWorkflowID(1), kanaOf(28) + " copy 1");
  ASSERT_EQ(api.duplicateWorkflowID(1), 0);
  const std::string created = server_->LineStartingWith("WORKFLOW ");
  ASSERT_EQ(created.rfind("WORKFLOW " + client_ + " created ", 0), 0u) << created;
  const std::string id = created.substr(created.rfind(' ') + 1);
  EXPECT_EQ(server_->LineStartingWith("SAVED"), "SAVED " + client_ + " " + id + " 3");
  EXPECT_EQ(api.workflowNameForID(std::stoi(id)), kanaOf(28) + " copy 1");
}

// The send-to choice of an open editor follows its workflow: renamed by
// another client meanwhile, the save names it as the server calls it now
// (it sent the old name, which the next editor took for a workflow gone and
// switched off); deleted meanwhile, the save is refused in words and
// nothing is sent.
TEST_F(DemoServer, TheSendToChoiceIsSavedUnderItsWorkflowsCurrentName) {
  constexpr int32_t kPlates = 1, kProof = 2;
  const auto chooseSendTo = [&](int32_t target) {
    ASSERT_EQ(api.lockWorkflowForEdit(kProof, false), 0);
    wfrules::GeneralTabControls shown;
    shown.sendToWorkflow = wfrules::CheckBox{};
    shown.workflowList = wfrules::PopUp{};
    ASSERT_EQ(api.configureGeneralTab(kProof, shown, false), 0);
    ASSERT_EQ(api.processGeneralTab(kProof, {.sendToWorkflow = wfrules::CheckBox{true}}, false), 1);
    ASSERT_EQ(api.configureGeneralTab(kProof, shown, false), 0);
    ASSERT_TRUE(shown.workflowList->SelectTag(target));
    ASSERT_EQ(api.processGeneralTab(kProof, {.workflowList = shown.workflowList}, false), 1);
  };
  chooseSendTo(kPlates);
  server_->Control("workflow save 1 Plates-Z");
  ASSERT_TRUE(WaitUntil([&] { return api.workflowNameForID(kPlates) == "Plates-Z"; }));
  EXPECT_EQ(api.sendToRefusal(kProof, false), "");
  ASSERT_EQ(api.unlockAndSaveWorkflow(kProof, false, false), 0);
  ASSERT_EQ(server_->LineStartingWith("SAVED"), "SAVED " + client_ + " 2 2");
  // What the server holds, as a client logging in afresh reads it.
  ASSERT_EQ(api.logout(), 0);
  int32_t jobCount = 0;
  ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
  ASSERT_TRUE(WaitUntil([&] {
    CModelLock lock;
    const CWorkflow* proof = api.impl()->workflows->GetWorkflow(kProof);
    return proof && proof->sendTo && proof->sendToWorkflow == "Plates-Z";
  }));
  wfrules::GeneralTabControls shown;
  shown.sendToWorkflow = wfrules::CheckBox{};
  shown.workflowList = wfrules::PopUp{};
  ASSERT_EQ(api.configureGeneralTab(kProof, shown, false), 0);
  EXPECT_TRUE(shown.sendToWorkflow->on);
  EXPECT_EQ(shown.workflowList->SelectedTitle(), "Plates-Z");

  // Deleted while the editor holds the choice.
  ASSERT_EQ(api.lockWorkflowForEdit(kProof, false), 0);
  ASSERT_EQ(api.configureGeneralTab(kProof, shown, false), 0);
  ASSERT_EQ(api.processGeneralTab(kProof, {.getAhead = "4"}, false), 1);
  server_->Control("workflow delete 1");
  ASSERT_TRUE(WaitUntil([&] { return !api.workflowNameForID(kPlates); }));
  EXPECT_EQ(api.sendToRefusal(kProof, false),
            "The workflow \"Plates-Z\" that finished jobs are sent to was deleted while this "
            "workflow was edited. Choose another in the General tab, or send finished jobs to "
            "none.");
  EXPECT_EQ(api.unlockAndSaveWorkflow(kProof, false, false), DIZEzuAPI::kSendToWorkflowGone);
  EXPECT_EQ(server_->LineStartingWith("SAVED", 300), "");
  EXPECT_EQ(api.unlockWorkflow(kProof, false, false), 0);
}

}  // namespace
