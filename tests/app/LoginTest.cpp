// Log-in and log-out through the recording core: the attempts per log-in
// choice and their messages, user names that differ in letter case, users
// whose site is missing, and the start-up log-in of user 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "colour/InkSpectraManager.h"
#include "foundation/DataBase.h"
#include "foundation/Sites.h"
#include "foundation/StatusRecords.h"
#include "platform/core/Scripted.h"
#include "tests/app/AppHome.h"
#include "tests/app/RecordingVeltrane.h"

namespace {

// The first two failures under one log-in choice show kRetry. The third shows kLast, which has no
// invitation to try again because the choice itself is asked next.
constexpr const char* kRetry = "User not found, or password is incorrect.\nPlease try again";
constexpr const char* kLast = "User not found, or password is incorrect.";
constexpr const char* kNoSite =
    "User's site not found; not logging in.\rPlease login as Administrator to fix.";

class LoginTest : public ::testing::Test {
 protected:
  // The home is emptied before the core is made, so no users or sites of an earlier test are read
  // in. The core gets its message boxes through the setup, which is how its warnings end up in
  // boxes.
  void SetUp() override {
    apptest::EmptyAppHome();
    SCoreSetup setup;
    setup.messageBoxes = boxes.Boxes();
    core = std::make_unique<CRecordingVeltrane>(setup);
    ASSERT_TRUE(core->Initialise());
    AddUser("admin", "Secret", "Local Installation");
    AddUser("lost", "pw", "Nowhere");
  }

  void AddUser(const char* name, const char* password, const char* site) {
    SUserRecord user;
    user.SetUserName(name);
    user.SetPassword(password);
    user.SetSiteName(site);
    CUserList& users = *core->GetUsers();
    // Inserting at GetCount() appends, so users already in the list keep their indexes and user 0
    // stays the list's own first entry.
    ASSERT_TRUE(users.InsertUser(users.GetCount(), user));
  }

  // Scripts one attempt: the typed name and password, OK.
  void Attempt(const char* name, const char* password) {
    // Attempts queue up, so several calls script consecutive dialogs. Within one attempt the name
    // must come before the password.
    core->texts.push_back(name);
    core->texts.push_back(password);
    core->answers.push_back(true);
  }

  std::string CurrentUserName() {
    CUserList& users = *core->GetUsers();
    // A negative current index means that nobody is logged in; GetCurrentUser is not asked then.
    return users.GetCurrent() >= 0 ? users.GetCurrentUser().userName : "";
  }

  // Declared before core, so it is destroyed after it: the core holds boxes made from this object
  // until its own end.
  CScriptedMessageBoxes boxes;
  std::unique_ptr<CRecordingVeltrane> core;
};

TEST_F(LoginTest, TwoWrongPasswordsThenTheRightOneInOtherLetterCase) {
  core->loginChoices = {0};
  Attempt("admin", "wrong");
  // This fails for the extra character, not for the letter case: "sEcReT" below does match the
  // stored "Secret".
  Attempt("Admin", "secret!");
  Attempt("ADMIN", "sEcReT");
  // Logging out leads straight to the next log-in, so the choice and all three attempts have to be
  // queued before this call.
  core->Logout();
  EXPECT_EQ(boxes.warnings, (std::vector<std::string>{kRetry, kRetry}));
  EXPECT_EQ(CurrentUserName(), "admin");
  EXPECT_EQ(core->Count("QuitApplication"), 0);
  const int32_t id = core->GetUsers()->GetCurrentUser().id;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(id));
  // The user folder is named by the id as eight upper-case hexadecimal digits, so id 26 gives
  // "0000001A:".
  EXPECT_NE(std::string(core->GetDataBase()->GetUserFolder()).find(std::string(hex) + ":"),
            std::string::npos);
  // The session started: the site has no inputs, so none is current.
  EXPECT_EQ(core->Last("ShowInputTitle"), "ShowInputTitle(\"No Input\")");
  EXPECT_EQ(core->GetCurrentInputIndex(), -2);
}

TEST_F(LoginTest, ThreeFailuresAskTheChoiceAgainAndQuitEnds) {
  // Choice 0 opens the name and password dialog and choice 1 quits. Three failures use up the 0,
  // and the core then asks again and takes the 1.
  core->loginChoices = {0, 1};
  Attempt("nobody", "x");
  Attempt("nobody", "y");
  Attempt("admin", "");
  EXPECT_FALSE(core->Login());
  EXPECT_EQ(boxes.warnings, (std::vector<std::string>{kRetry, kRetry, kLast}));
  EXPECT_EQ(core->Count("AskLoginChoice"), 2);
  EXPECT_EQ(core->Count("QuitApplication"), 1);
}

TEST_F(LoginTest, AUserWhoseSiteIsMissingGetsOnlyTheSiteMessage) {
  core->loginChoices = {0, 1};
  // Name and password match in another letter case, so neither password message may appear.
  Attempt("LOST", "PW");
  EXPECT_FALSE(core->Login());  // Cancel, then Quit
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{kNoSite});
}

TEST_F(LoginTest, EmptyNameLogsUserZeroInEvenWithoutItsSite) {
  SUserRecord first = core->GetUsers()->GetUser(0);
  first.SetSiteName("Gone");
  core->GetUsers()->SetUser(0, first);
  // Another user is made current first, so the 0 expected below can only come from the log-in.
  core->GetUsers()->SetCurrent(2);
  core->loginChoices = {0};
  Attempt("", "");
  EXPECT_TRUE(core->Login());
  EXPECT_TRUE(boxes.warnings.empty());
  EXPECT_EQ(core->GetUsers()->GetCurrent(), 0);
  EXPECT_EQ(core->GetSites()->GetCurrent(), 0);
}

TEST_F(LoginTest, StartUpLogsUserZeroInWithoutADialog) {
  EXPECT_TRUE(core->LoginAtStartUp());
  EXPECT_EQ(core->Count("AskLoginChoice"), 0);
  EXPECT_EQ(core->Count("AskUserAndPassword"), 0);
  EXPECT_EQ(core->GetUsers()->GetCurrent(), 0);
  EXPECT_NE(std::string(core->GetDataBase()->GetUserFolder()).find("VTUsers:00000000:"),
            std::string::npos);
  EXPECT_EQ(core->Count("RemoveUnsupportedCommands"), 1);
  EXPECT_EQ(core->Last("ShowStatusText"), "ShowStatusText(true, \"Ready...\")");
  EXPECT_TRUE(core->IsReady());
}

}  // namespace

TEST_F(LoginTest, StoredSetIndexesOutsideTheirListsFallBackToTheFirstSet) {
  CLightSourceManager lights;
  ASSERT_TRUE(lights.Load(core->GetDataBase()));
  const int32_t count = lights.GetCount();
  // With three entries or more, count - 2 is at least 1, which keeps a kept index distinguishable
  // from the fallback to 0.
  ASSERT_GE(count, 3);
  // The last entry is "<New...>", never selected; 0 stays 0.
  struct Case {
    int32_t stored;
    int32_t selected;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{count - 2, count - 2}, Case{count - 1, 0},
                       Case{count, 0}, Case{-1, 0}}) {
    core->GetStatus()->SetValue(kStatusLightSourceSet, c.stored);
    core->StartSession(true);
    EXPECT_EQ(core->Last("FillLightSourceMenu"),
              "FillLightSourceMenu(ptr, " + std::to_string(c.selected) + ")")
        << c.stored;
    // The corrected index is also written back: a stored count - 1 reads 0 after the session has
    // started.
    EXPECT_EQ(core->GetStatus()->GetValue(kStatusLightSourceSet), c.selected) << c.stored;
  }
}
