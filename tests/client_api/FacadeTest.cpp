// The Client's facade: its fixed tables, the jobs view filter, the link and
// URL rules, the saved password and the encodings without a server; the
// log-in, log-out, adjustment sets and quitting against the stand-in
// server (its request log is its stdout).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/LoginRules.h"
#include "Client/api/PreferenceController.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Jobs/JobsDB.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Sync/Sync.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/User/User.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/Common/ShiftJisNames.h"
#include "tests/client_api/FacadeFixture.h"
#include "tests/support/ClientMessageLog.h"
#include "tests/support/StandinProcess.h"

TEST_F(Facade, IsOneObjectWithSevenDatabasesOnSevenSlots) {
  EXPECT_EQ(&DIZEzuAPI::sharedDIZEzuAPI(), &api);
  EXPECT_TRUE(api.isInitialized());
  CDbPointers& registry = CDbPointers::Instance();
  EXPECT_NE(registry.GetJobsDB(), nullptr);
  EXPECT_NE(registry.GetWorkflowDB(), nullptr);
  EXPECT_NE(registry.GetWFActionDB(), nullptr);
  EXPECT_NE(registry.GetRegisteredSpotColorAdjustmentDB(), nullptr);
  EXPECT_NE(registry.GetRegisteredSystemDeviceDB(), nullptr);
  EXPECT_NE(CSystemLists::Existing(), nullptr);
  // Seven of the eight client slots are taken: one more channel gets the
  // last, the next none.
  CSync eighth(CSession::Process());
  EXPECT_EQ(eighth.ClientSlot(), 8);
  CSync ninth(CSession::Process());
  EXPECT_EQ(ninth.ClientSlot(), 0);
  EXPECT_EQ(api.jobsViewFilter().workflowID, -1);
  api.CleanUp();
  EXPECT_FALSE(api.isInitialized());
  EXPECT_EQ(registry.GetJobsDB(), nullptr);
  EXPECT_EQ(registry.GetRegisteredSpotColorAdjustmentDB(), nullptr);
}

TEST_F(Facade, MessageTablesBothWays) {
  const struct {
    int32_t id, command;
  } forward[] = {{0, 0},   {1, 1},   {4, 4},   {5, 7},   {8, 10}, {9, 11},
                 {18, 20}, {20, 22}, {30, 32}, {31, 5},  {32, 6}, {33, 33},
                 {35, 35}, {36, 0},  {37, 0},  {38, 38}, {39, 0}, {-1, 0}};
  for (const auto& c : forward) EXPECT_EQ(DIZEzuAPI::cmdMessageFromMsgID(c.id), c.command) << c.id;
  // Every command a window can post maps back to the id that gives it;
  // command 10 (message 8) has none.
  for (int32_t id = 1; id <= 32; ++id) {
    const int32_t command = DIZEzuAPI::cmdMessageFromMsgID(id);
    if (command >= 1 && command <= 32 && command != 10) {
      EXPECT_EQ(DIZEzuAPI::msgIDFromCmdMessage(command), id);
    }
  }
  MessageLog messages;
  for (int32_t command : {10, 22, 14, 33, 7, 5})
    api.sendClientMessageNotification(command, 9, 1, 2);
  EXPECT_EQ(messages.ids, (std::vector<int32_t>{0, 20, 12, 0, 5, 31}));
  EXPECT_EQ(messages.objects, (std::vector<int32_t>(6, 9)));
}

TEST_F(Facade, JobsViewFilter) {
  api.setJobsViewFilterForStatus(DIZEzuAPI::kFilterRunning, true);
  api.setJobsViewFilter(true);
  EXPECT_TRUE(api.jobsViewFilter().filterEnabled);
  EXPECT_TRUE(api.jobsViewFilter().isRunning);
  api.setJobsViewFilterForStatus(DIZEzuAPI::kFilterRunning, false);
  EXPECT_FALSE(api.jobsViewFilter().filterEnabled);
  api.setJobsViewFilterForStatus(-3999, true);  // not a tag: nothing set
  EXPECT_FALSE(api.jobsViewFilter().filterEnabled);
  // A search of blanks is not empty; an equal text is kept.
  api.setJobsViewFilterForSearchString("  ");
  EXPECT_TRUE(api.jobsViewFilter().filterEnabled);
  api.setJobsViewFilterForSearchString("  ");
  EXPECT_EQ(api.jobsViewFilter().searchFilter.value_or("-"), "  ");
  api.setJobsViewFilterForSearchString("");
  EXPECT_FALSE(api.jobsViewFilter().filterEnabled);
  api.setJobsViewFilterForWorkflowID(4);
  api.setJobsViewFilterForStatus(DIZEzuAPI::kFilterPaused, true);
  api.setJobsViewFilter(false);
  EXPECT_FALSE(api.jobsViewFilter().filterEnabled);
  EXPECT_FALSE(api.jobsViewFilter().isPausedJobs);
  EXPECT_FALSE(api.jobsViewFilter().searchFilter);
  EXPECT_EQ(api.jobsViewFilter().workflowID, 4);
}

TEST_F(Facade, LinkAndLayoutAddresses) {
  // An empty user name is refused before anything is sent; the server text
  // is kept as the address.
  EXPECT_EQ(api.loginUser("", "pw", "10.1.2.3"), -20000);
  EXPECT_EQ(api.serverIPAddress(), "10.1.2.3");
  EXPECT_EQ(api.graphicMergeLayoutURLForJob(17).substr(0, 17), "http://10.1.2.3:0");
  EXPECT_TRUE(
      api.graphicMergeLayoutURLForJob(17).ends_with("/GMA/GMAlayout.html?jobName=Job00017"));

  CSystemLists& lists = CSystemLists::Instance();
  EXPECT_FALSE(api.getToolbarButtonArray());
  lists.AddString("Help", 4);
  EXPECT_FALSE(api.getToolbarButtonArray());  // no link entry
  const struct {
    const char* link;
    const char* url;
  } cases[] = {
      {"Docs@https://example.org/x", "https://example.org/x"},
      {"@file.html", "file.html"},
      {"/web/help.html", "http://10.1.2.3/web/help.html"},
      {"a@b@c", "http://10.1.2.3a@b@c"},
      // Latin-1 texts, with "@" and without it: both converted.
      {"@/hj\xE6lp.html", "/hj\xC3\xA6lp.html"},
      {"/hj\xE6lp.html", "http://10.1.2.3/hj\xC3\xA6lp.html"},
  };
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  for (const auto& c : cases) {
    lists.ClearList(4);
    lists.AddString("Help", 4);
    lists.AddString(c.link, 4);
    const auto button = api.getToolbarButtonArray();
    ASSERT_TRUE(button) << c.link;
    EXPECT_EQ((*button)[0], "Help");
    EXPECT_EQ((*button)[1], c.url) << c.link;
  }
  // Under Shift JIS the second byte of ァ and ① is the byte of "@": the link
  // is read as characters ("/ァ.html" holds no "@").
  const int clientIndex = GetClientEncodingIndex(), serverIndex = GetServerEncodingIndex();
  api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
  for (const auto& [link, url] :
       {std::pair{sjis::Sjis("/ァ.html"), std::string("http://10.1.2.3/ァ.html")},
        std::pair{sjis::Sjis("ァ@/ァ①.html"), std::string("/ァ①.html")}}) {
    lists.ClearList(4);
    lists.AddString("Help", 4);
    lists.AddString(link.c_str(), 4);
    const auto button = api.getToolbarButtonArray();
    ASSERT_TRUE(button);
    EXPECT_EQ((*button)[1], url);
  }
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  SetClientEncodingIndex(clientIndex, false);
  SetServerEncodingIndex(serverIndex);
}

TEST_F(Facade, SavedPasswordAndEncodings) {
  EXPECT_EQ(api.userPassword(), "");
  api.setUserPassword("s\xC3\xA9same");  // converted to Latin-1, then scrambled
  const std::string saved = QVLPreferenceController::PreferencePassword();
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(saved.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
  EXPECT_EQ(api.userPassword(), "s\xC3\xA9same");
  api.setUserPassword("");
  EXPECT_EQ(QVLPreferenceController::PreferencePassword(), "");
  // The saved form that scripts/run.sh and the smoke test write for "demo".
  EXPECT_EQ(CUser::SetSavedPassword("demo"), "7e787f7c");

  // The saved form keeps 121 bytes in the client encoding; a longer password
  // is not saved at all (nor is an earlier one kept), rather than cut.
  const struct {
    std::string password;
    bool saved;
  } lengths[] = {
      {std::string(120, 'p'), true},
      {std::string(121, 'p'), true},
      {std::string(122, 'p'), false},
      {std::string(400, 'p'), false},
      {[] {  // 121 characters of two UTF-8 bytes each, one Latin-1 byte each
         std::string text;
         for (int i = 0; i < 121; ++i) text += "\xC3\xA9";
         return text;
       }(),
       true},
  };
  for (const auto& c : lengths) {
    SCOPED_TRACE(c.password.size());
    EXPECT_TRUE(api.setUserPassword("earlier"));
    EXPECT_EQ(api.setUserPassword(c.password), c.saved);
    EXPECT_EQ(api.userPassword(), c.saved ? c.password : std::string());
  }

  // Latin-1 leaves the message layer's indices; Shift JIS sets both to 9.
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  EXPECT_EQ(GetClientEncodingIndex(), 2);
  EXPECT_EQ(GetServerEncodingIndex(), 2);
  api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
  EXPECT_EQ(GetClientEncodingIndex(), 9);
  EXPECT_EQ(GetServerEncodingIndex(), 9);
  EXPECT_FALSE(SkipsSevenBitTexts());
  EXPECT_EQ(login::EncodingForLocale("ja_JP.UTF-8"), ClientTextEncoding::kShiftJIS);
  EXPECT_EQ(login::EncodingForLocale("jam"), ClientTextEncoding::kISOLatin1);
  EXPECT_EQ(login::EncodingForLocale(""), ClientTextEncoding::kISOLatin1);
}

// The words of the job records that could not be read: how many, the job
// numbers they held (the first 20 named), and those too short to hold one.
TEST_F(Facade, UnreadJobRecordsInWords) {
  CJobsDB* jobs = CDbPointers::Instance().GetJobsDB();
  ASSERT_NE(jobs, nullptr);
  std::vector<std::optional<int32_t>> many;
  for (int32_t n = 1; n <= 22; ++n) many.push_back(n);
  const struct {
    std::vector<std::optional<int32_t>> records;
    std::string words;
  } cases[] = {
      {{}, ""},
      {{1001},
       "The server sent 1 job record that could not be read (job 1001): that job is not listed, "
       "or not brought up to date, until the server sends a record of it that can be read."},
      {{1001, 1001, std::nullopt},
       "The server sent 3 job records that could not be read (job 1001, and 1 whose job number "
       "could not be read): those jobs are not listed, or not brought up to date, until the "
       "server sends records of them that can be read."},
      {many,
       "The server sent 22 job records that could not be read (jobs 1, 2, 3, 4, 5, 6, 7, 8, 9, "
       "10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, and 2 more): those jobs are not listed, or "
       "not brought up to date, until the server sends records of them that can be read."},
  };
  for (const auto& c : cases) {
    for (const std::optional<int32_t>& job : c.records) jobs->NoteUnreadRecord(true, job, "test");
    EXPECT_EQ(api.takeUnreadJobRecords(), c.words);
  }
}

TEST(LoginRules, ShownErrorsSplashAndCheckboxes) {
  const struct {
    int32_t result, shown;
  } cases[] = {{-30011, -30011}, {-22002, -22002}, {-19999, -19999}, {-32767, -32767},
               {-19998, -22000}, {-32768, -22000}, {-40000, -22000}, {5, -22000}};
  for (const auto& c : cases) EXPECT_EQ(login::ShownLoginError(c.result), c.shown) << c.result;
  EXPECT_DOUBLE_EQ(login::SplashSeconds(false), 2.3);
  EXPECT_DOUBLE_EQ(login::SplashSeconds(true), 0.5);
  EXPECT_TRUE(login::AdjustCheckboxStates(true, false).savePasswordChecked);
  EXPECT_FALSE(login::AdjustCheckboxStates(true, false).savePasswordEnabled);
  EXPECT_TRUE(login::AdjustCheckboxStates(false, true).savePasswordChecked);
  EXPECT_TRUE(login::AdjustCheckboxStates(false, true).savePasswordEnabled);
  EXPECT_EQ(login::ApplicationMenuTitles().quit, "Quit Orrindel Client");
  EXPECT_EQ(login::ApplicationMenuTitles().help, "Orrindel Client Help");
}

// ---- Against the stand-in ------------------------------------------------------------------

TEST_F(FacadeOnServer, LogsInReceivesTheJobsAndLogsOut) {
  MessageLog messages;
  int32_t jobCount = -1;
  EXPECT_EQ(api.loginUser("demo", "wrong", "127.0.0.1", jobCount), -22002);
  EXPECT_EQ(jobCount, -1);
  EXPECT_EQ(server_->LineStartingWith("LOGIN"), "LOGIN 1 demo -22002");
  // The failed log-in closed its connection; the next one joins afresh (its
  // number depends on when the server saw the first one go).
  ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
  const std::string login = server_->LineStartingWith("LOGIN");
  EXPECT_TRUE(login.ends_with(" demo 0")) << login;
  const std::string client = login.substr(6, login.find(' ', 6) - 6);
  EXPECT_EQ(jobCount, 5);
  EXPECT_TRUE(api.canUserDeleteJobs() && api.canUserModifyAndDeleteWorkflows());
  EXPECT_TRUE(api.enableSwatchSheet());
  // The pass applies the pushed jobs and reports the end of the transfer.
  ASSERT_TRUE(WaitUntil([&] {
    const auto seen = messages.Seen();
    return std::count(seen.begin(), seen.end(), clientmsg::kInitialTransferDone) > 0;
  }));
  const auto seen = messages.Seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), clientmsg::kJobAdded), 5);
  api.refreshCustomFieldLabels();
  EXPECT_EQ(api.customFieldLabel(1), "Customer");
  EXPECT_EQ(api.customFieldLabel(5), "");
  EXPECT_EQ(api.logout(), 0);
  EXPECT_EQ(server_->LineStartingWith("LOGOUT"), "LOGOUT " + client);
}

// An observer on the synchronisation thread hands a message to the main
// thread, which logs out from it; and an observer may wait for the main
// thread while the main thread logs out: the pass posts its messages after
// the connection lock is released.
TEST_F(FacadeOnServer, LogsOutFromADispatchedMessage) {
  platform::ResetMainQueue();
  platform::ClaimMainThread();
  std::atomic<int> result{1};
  std::atomic<bool> waiting{false};
  const auto token = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [&](const platform::Notification& n) {
        if (n.userInfo.at(kClientMessageIdKey) != clientmsg::kInitialTransferDone) return;
        platform::RunOnMain([&] { result = api.logout(); }, false);
      });
  int32_t jobCount = 0;
  ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
  EXPECT_TRUE(WaitUntil([&] {
    platform::DrainMainQueue();
    return result == 0;
  }));
  EXPECT_EQ(server_->LineStartingWith("LOGOUT", 8000), "LOGOUT 1");
  platform::NotificationCenter::Local().RemoveObserver(token);

  // Now the observer waits for the main thread, which logs out meanwhile.
  const auto waiter = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [&](const platform::Notification& n) {
        if (n.userInfo.at(kClientMessageIdKey) != clientmsg::kInitialTransferDone) return;
        waiting = true;
        platform::RunOnMain([] {}, true);
      });
  ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
  // The server numbers the connection 1 or 2, as it saw the first go.
  const std::string login = server_->LineStartingWith("LOGIN");
  ASSERT_TRUE(login.ends_with(" demo 0")) << login;
  ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
  EXPECT_EQ(api.logout(), 0);
  EXPECT_EQ(server_->LineStartingWith("LOGOUT"), "LOGOUT " + login.substr(6, 1));
  EXPECT_TRUE(WaitUntil([&] { return platform::DrainMainQueue() > 0; }));
  platform::NotificationCenter::Local().RemoveObserver(waiter);
}

TEST_F(FacadeOnServer, AdjustmentSetsLocksAndDeletes) {
  int32_t jobCount = 0;
  ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
  CSpotColorAdjustmentDB& sets = *CDbPointers::Instance().GetRegisteredSpotColorAdjustmentDB();
  ASSERT_TRUE(WaitUntil([&] { return sets.FindSet(21) != nullptr; }));
  MessageLog messages;
  // A refused lock leaves the set unlocked, so it can be chosen again.
  server_->Control("refuse 27");
  EXPECT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL refuse");
  EXPECT_EQ(sets.LockSet(21), -21002);
  EXPECT_FALSE(sets.IsSetLocked(21));
  server_->Control("refuse 0");
  EXPECT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL refuse");
  // Deleting a set not locked here: -23005 and nothing sent.
  EXPECT_EQ(sets.DeleteSet(21, false), -23005);
  EXPECT_EQ(sets.LockSet(21), 0);
  EXPECT_EQ(server_->LineStartingWith("SETLOCK"), "SETLOCK 1 21 1");
  EXPECT_EQ(sets.DeleteSet(21, false), 0);
  EXPECT_EQ(server_->LineStartingWith("SET "), "SET 1 deleted 21");
  // The echo of our own delete finds no set: no message 29.
  server_->Control("push 45 peer=1 21 16 0 0 0 0 0");
  EXPECT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL push");
  server_->Control("status 6");
  ASSERT_TRUE(WaitUntil([&] {
    const auto seen = messages.Seen();
    return std::find(seen.begin(), seen.end(), clientmsg::kServerStatus6) != seen.end();
  }));
  const auto seen = messages.Seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), clientmsg::kSetDeleted), 0);
}

// Quitting while the server pushes job changes and an observer hands each
// message to the main thread and waits: the thread is marked, the main
// queue shut (releasing the waiting pass), the thread joined, then the core
// goes.
TEST_F(FacadeOnServer, QuitsCleanlyWhileTheServerPushes) {
  platform::ResetMainQueue();
  platform::ClaimMainThread();
  std::atomic<int> handed{0};
  const auto token = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [&](const platform::Notification& n) {
        if (n.userInfo.at(kClientMessageIdKey) == 0) return;
        ++handed;
        platform::RunOnMain([] {}, true);
      });
  int32_t jobCount = 0;
  ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);
  for (int i = 0; i < 40; ++i) server_->Control("job state 1001 " + std::to_string(i % 5));
  ASSERT_TRUE(WaitUntil([&] { return handed > 0; }));
  api.cancelSyncThread();
  platform::BeginShutdown();
  api.CleanUp();
  platform::NotificationCenter::Local().RemoveObserver(token);
  EXPECT_FALSE(api.isInitialized());
  platform::ResetMainQueue();
}
