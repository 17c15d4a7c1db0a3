// User preferences: registered defaults, a key read before its group was
// registered, values read back by a new process, a file that holds only the
// written keys, a failed replace that keeps the old file, and unreadable or
// mistyped values falling back to the defaults. The split view limits.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Client/api/PreferenceController.h"
#include "Client/api/PreferenceStore.h"
#include "Client/kit/logic/SplitViewLimits.h"
#include "platform/files/FileIO.h"
#include "platform/log/Log.h"

namespace {

using P = QVLPreferenceController;

// Gives each test a configuration home of its own, named after the process id and the test, so
// that no test reads the user's real preferences or another test's file. SetUp points
// XDG_CONFIG_HOME there before it resets the store, and TearDown resets the store again before the
// old environment comes back, so no value loaded from one folder is carried into the next test.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = ::testing::TempDir() + "prefs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A folder left by an earlier process with the same id is removed first. The single quotes
    // keep spaces in the temporary path from splitting the shell's arguments.
    std::system(("rm -rf '" + home_ + "' && mkdir -p '" + home_ + "'").c_str());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the later setenv may invalidate the pointer from getenv.
    // hadConfig_ keeps "unset" apart from "set to an empty string", which oldConfig_ alone can't
    // tell, so TearDown knows whether to set or unset.
    oldConfig_ = old ? old : "";
    hadConfig_ = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    client::PreferenceStore::ResetForTesting();
    // The handler captures this fixture, so it has to be taken out before the fixture is
    // destroyed, which TearDown does first.
    platform::SetLogHandler([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    platform::SetLogHandler({});
    // Clears the hook here as well, so that a test which ends early can't leave file operations
    // failing for the tests after it.
    platform::SetFileHook({});
    client::PreferenceStore::ResetForTesting();
    if (hadConfig_)
      ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + home_ + "'").c_str());
  }

  // A missing file gives an empty string, the same as an empty one.
  std::string FileText() {
    std::ifstream in(client::PreferenceStore::FilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Makes the folder itself, since a test may call it before the store has written anything. The
  // unnamed stream closes at the end of its statement, so the text is in the file before the store
  // reads it.
  void WriteFile(const std::string& text) {
    std::system(("mkdir -p '" + home_ + "/orrindel-client'").c_str());
    std::ofstream(client::PreferenceStore::FilePath()) << text;
  }
  // The keys of the file, parsed by cJSON.
  std::set<std::string> FileKeys() {
    // Text that doesn't parse gives a null root, over which the loop runs zero times and which
    // cJSON_Delete accepts, so the result is an empty set. The keys are copied into the set before
    // the tree that owns them is freed.
    const std::string text = FileText();
    cJSON* root = cJSON_Parse(text.c_str());
    std::set<std::string> keys;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, root) keys.insert(item->string);
    cJSON_Delete(root);
    return keys;
  }

  std::string home_;
  std::string oldConfig_;
  bool hadConfig_ = false;
  std::vector<std::string> log_;
};

TEST_F(PreferencesTest, RegisteredDefaultsOfAllThreeGroups) {
  P::RegisterStartupDefaults();
  EXPECT_EQ(P::PreferenceUserName(), "User");
  EXPECT_EQ(P::PreferencePassword(), "");
  EXPECT_EQ(P::PreferenceServerName(), "DIR Everore");
  EXPECT_EQ(P::PreferenceServerIP(), "");
  EXPECT_FALSE(P::PreferenceAutoLogin());
  EXPECT_FALSE(P::PreferenceSavePassword());
  EXPECT_EQ(P::PreferenceGeneralLastWorkflowView(), -1);
  EXPECT_FALSE(P::PreferenceViewerUseCustomPath());
  EXPECT_EQ(P::PreferenceViewerWorkspacePath(), "");
  EXPECT_EQ(P::PreferenceViewerDiskSpaceLimit(), 1024);
  EXPECT_EQ(P::PreferenceViewerDownsample(), 2);
  EXPECT_EQ(P::PreferenceViewerDefaultView(), 2);
  EXPECT_EQ(P::PreferenceViewerPageDimension(), 1);
  EXPECT_EQ(P::PreferenceViewerImageResolution(), 1);
  EXPECT_EQ(P::PreferenceViewerScreenFrequency(), 1);
  EXPECT_EQ(P::PreferenceViewerPaginationFilter(), "%p. %j(%c).tif[f]");
  const std::vector<std::string> list = P::PreferenceViewerPaginationFilterList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], "Default");
  EXPECT_EQ(list[1], P::PreferenceViewerPaginationFilter());
  EXPECT_TRUE(P::PreferenceShowZAxis());
  EXPECT_EQ(P::PreferenceZAxisColor(), 5);
  EXPECT_EQ(P::PreferenceVerticalAxisColor(), 1);
  EXPECT_EQ(P::PreferenceHorizontalAxisColor(), 2);
  EXPECT_EQ(P::PreferenceVerticalStep(), 5);
  EXPECT_EQ(P::PreferenceHorizontalStep(), 5);
  EXPECT_EQ(P::PreferenceSpotStep(), 5);
  EXPECT_EQ(P::PreferencePageLayout(), 1);
  // Registering writes nothing.
  int err = 0;
  // SetUp emptied the folder, so a file found here could come only from the registering or the
  // reads above.
  platform::FileInfo info;
  EXPECT_FALSE(platform::StatPath(client::PreferenceStore::FilePath(), info, err));
}

// With the login group alone registered, viewer keys have neither a stored value nor a default and
// read as 0, empty or false. The same Downsample key reads 2 once its group is registered.
TEST_F(PreferencesTest, AKeyOfAnUnregisteredGroupReadsEmpty) {
  P::RegisterLoginDefaults();
  EXPECT_EQ(P::PreferenceUserName(), "User");
  EXPECT_EQ(P::PreferenceViewerDownsample(), 0);
  EXPECT_EQ(P::PreferenceViewerDefaultView(), 0);
  EXPECT_EQ(P::PreferenceViewerPaginationFilter(), "");
  EXPECT_TRUE(P::PreferenceViewerPaginationFilterList().empty());
  EXPECT_FALSE(P::PreferenceShowZAxis());
}

TEST_F(PreferencesTest, WrittenValuesAreReadBackByANewProcessAndTheFileHoldsOnlyThem) {
  // The parent hasn't loaded any preference at this point, so what it reads later must have come
  // through the file and not from memory shared with the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    P::RegisterStartupDefaults();
    // The && chain stops at the first setter that fails, and the exit status carries that to the
    // parent. The child leaves by _exit, because a normal return would run TearDown and delete the
    // folder the parent is about to read.
    const bool ok =
        P::SetPreferenceUserName("operator") && P::SetPreferenceAutoLogin(true) &&
        P::SetPreferenceViewerDownsample(4) && P::SetPreferenceGeneralLastWorkflowView(-7) &&
        P::SetPreferenceViewerPaginationFilterList({"Default", "%j", "\xC3\xA9t\xC3\xA9"});
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child first makes sure that all five writes are finished before the file is
  // looked at.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Five setters ran, so five keys are expected, although the child had registered every default.
  // A set is compared, so the order in the file doesn't matter.
  EXPECT_EQ(FileKeys(), (std::set<std::string>{"RMLogin_UserName", "RMLogin_AutoLogin",
                                               "RMViewer_Downsample", "RMGeneral_LastWorkflowView",
                                               "RMViewer_PaginationFilterListKey"}));
  P::RegisterStartupDefaults();
  EXPECT_EQ(P::PreferenceUserName(), "operator");
  EXPECT_TRUE(P::PreferenceAutoLogin());
  EXPECT_EQ(P::PreferenceViewerDownsample(), 4);
  EXPECT_EQ(P::PreferenceGeneralLastWorkflowView(), -7);
  EXPECT_EQ(P::PreferenceViewerPaginationFilterList(),
            (std::vector<std::string>{"Default", "%j", "\xC3\xA9t\xC3\xA9"}));
  // This key isn't in the file, so its value comes from the registered default.
  EXPECT_EQ(P::PreferenceViewerDefaultView(), 2);
  EXPECT_TRUE(log_.empty());
}

TEST_F(PreferencesTest, AFailedRenameKeepsTheOldFile) {
  P::RegisterStartupDefaults();
  ASSERT_TRUE(P::SetPreferenceServerIP("10.0.0.1"));
  const std::string before = FileText();
  // The hook answers the error an operation is to fail with, or 0 to let it go on. Only the rename
  // fails, so the new contents are prepared as usual and the last step, replacing the old file, is
  // what goes wrong.
  platform::SetFileHook(
      [](const platform::FileEvent& e) { return e.op == platform::FileOp::Rename ? EIO : 0; });
  EXPECT_FALSE(P::SetPreferenceServerIP("10.0.0.2"));
  platform::SetFileHook({});
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(log_.size(), 1u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::system(("test $(ls -A '" + home_ + "/orrindel-client' | wc -l) -eq 1").c_str()),
            0);
  // Without the reset the read could be answered from memory; after it, the address has to come
  // from the kept file.
  client::PreferenceStore::ResetForTesting();
  EXPECT_EQ(P::PreferenceServerIP(), "10.0.0.1");
}

// Text that isn't a JSON object costs one log line for the whole file, and that includes an empty
// file and a valid array. Inside an object each mistyped value costs its own line: "four" and 12
// make two.
TEST_F(PreferencesTest, UnreadableFilesAndMistypedValuesGiveTheDefaults) {
  const struct {
    const char* file;
    size_t logLines;
  } cases[] = {
      {"not json at all", 1},
      {"[1, 2]", 1},
      {R"({"RMViewer_Downsample": "four", "RMLogin_UserName": 12})", 2},
      {R"({"RMViewer_Downsample": 2.5, "RMViewer_PaginationFilterListKey": ["a", 3]})", 2},
      {"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each round drops what the previous one loaded and logged, so the new text is read and only
    // its own lines are counted.
    client::PreferenceStore::ResetForTesting();
    log_.clear();
    WriteFile(c.file);
    P::RegisterStartupDefaults();
    EXPECT_EQ(P::PreferenceViewerDownsample(), 2);
    EXPECT_EQ(P::PreferenceUserName(), "User");
    EXPECT_EQ(P::PreferenceViewerPaginationFilterList().size(), 2u);
    EXPECT_EQ(log_.size(), c.logLines);
  }
}

// Side by side, the minimum moves in by 150 and the maximum by 500: 210 to 1210 becomes 360 to
// 710. Stacked, the margins are 30 and 300. In the last case the space is too small for both, and
// 45 to 345 gives 75 and 45, a maximum below the minimum, which is passed on uncorrected.
TEST(SplitViewLimits, MarginsPerOrientation) {
  const struct {
    client::SplitOrientation orientation;
    double min, max, wantMin, wantMax;
  } cases[] = {
      {client::SplitOrientation::kSideBySide, 0, 1000, 150, 500},
      {client::SplitOrientation::kSideBySide, 210, 1210, 360, 710},
      {client::SplitOrientation::kStacked, 0, 800, 30, 500},
      {client::SplitOrientation::kStacked, 45, 345, 75, 45},
  };
  for (const auto& c : cases) {
    const client::SplitLimits limits = client::ConstrainSplit(c.orientation, c.min, c.max);
    EXPECT_EQ(limits.minimum, c.wantMin);
    EXPECT_EQ(limits.maximum, c.wantMax);
  }
  EXPECT_TRUE(client::CanCollapsePane(0));
  EXPECT_FALSE(client::CanCollapsePane(1));
  EXPECT_FALSE(client::CanCollapsePane(2));
}

}  // namespace

namespace {

// Uses lstat, so a symbolic link would be reported itself and not its target. A path that can't be
// read gives 01000, which equals none of the modes the tests expect.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 01000;
}

}  // namespace

TEST_F(PreferencesTest, FolderAndFileAreTheUsersAloneWhateverTheMask) {
  // With a mask of 0 the system takes no bits away, so the modes below must come from the store's
  // own calls.
  const mode_t saved = ::umask(0);
  // A configuration folder that does not exist yet, two levels deep.
  const std::string config = home_ + "/config/deeper";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // The folder was changed after SetUp, so the store has to start again from the new path.
  client::PreferenceStore::ResetForTesting();
  EXPECT_TRUE(P::SetPreferenceServerIP("10.0.0.7"));
  EXPECT_EQ(ModeOf(config + "/orrindel-client"), 0700u);
  EXPECT_EQ(ModeOf(config), 0700u);
  EXPECT_EQ(ModeOf(client::PreferenceStore::FilePath()), 0600u);

  // Left open by an earlier run: closed when the file is next read.
  ::chmod((config + "/orrindel-client").c_str(), 0777);
  ::chmod(client::PreferenceStore::FilePath().c_str(), 0666);
  client::PreferenceStore::ResetForTesting();
  // The loosened modes don't cost the stored value: it is still read, and the same read brings
  // folder and file back to 0700 and 0600.
  EXPECT_EQ(P::PreferenceServerIP(), "10.0.0.7");
  EXPECT_EQ(ModeOf(config + "/orrindel-client"), 0700u);
  EXPECT_EQ(ModeOf(client::PreferenceStore::FilePath()), 0600u);
  ::umask(saved);

  // A file another user put there is not read.
  if (::geteuid() == 0) {
    // Giving a file to another user needs root, hence the check around this block.
    ASSERT_EQ(::chown(client::PreferenceStore::FilePath().c_str(), 65534, 65534), 0);
    client::PreferenceStore::ResetForTesting();
    P::RegisterLoginDefaults();
    // Cleared after registering, so the one line counted below comes from the read that refuses
    // the file.
    log_.clear();
    EXPECT_EQ(P::PreferenceServerIP(), "");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("another user"), std::string::npos) << log_[0];
  }
}
