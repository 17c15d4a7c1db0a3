// The core object: what construction, Initialise and destruction leave
// behind in the application folder, the globals it sets and puts back, and
// its small operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/UICoreHelper.h"
#include "colour/ColorLibrary.h"
#include "foundation/AccessManager.h"
#include "foundation/Options.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "inputs/AccessManagers.h"
#include "inputs/Connections.h"
#include "platform/core/Scripted.h"
#include "platform/memory/MemoryFigures.h"
#include "roam/WorkSpaceManager.h"
#include "tests/app/AppHome.h"
#include "tests/app/RecordingVeltrane.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LockedBySqlite.h"

namespace {

// What the sqlite3 program prints for a query on a settings file.
std::string Sqlite3(const std::string& file, const std::string& query) {
  // Error output is thrown away, so a query that fails gives an empty string. File and query stand
  // in single quotes for the shell and must not contain one themselves.
  return RunCommand("sqlite3 -batch '" + file + "' '" + query + "' 2>/dev/null");
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { apptest::EmptyAppHome(); }
  // Takes away the memory source a test may have installed, which would otherwise stay in force
  // for the tests that follow.
  void TearDown() override { platform::SetAvailableMemorySource({}); }

  std::unique_ptr<CRecordingVeltrane> MakeCore(SCoreSetup setup = {}) {
    // The fixture's boxes are filled in whenever the setup has no warning box. A test that wants a
    // core without boxes therefore has to build it directly.
    if (!setup.messageBoxes.warning) setup.messageBoxes = boxes.Boxes();
    return std::make_unique<CRecordingVeltrane>(setup);
  }

  CScriptedMessageBoxes boxes;
};

TEST_F(CoreTest, ConstructionAndDestructionAloneWriteNoSettingsFile) {
  { auto core = MakeCore(); }
  // The core is already destroyed here, so writes made by its destructor would show up as well.
  EXPECT_EQ(apptest::SettingsFiles(), std::vector<std::string>{});
}

TEST_F(CoreTest, InitialiseLoadsTheSettingsAndTheCoreGoesCleanly) {
  auto core = MakeCore();
  ASSERT_TRUE(core->Initialise());
  // The window settings store was attached: a placement is recorded.
  ASSERT_NE(gWindowSettings, nullptr);
  WindowPlacement placement;
  ASSERT_TRUE(gWindowSettings->GetPlacement(kMainWindow, &placement));
  placement.storedParts = kPlacedPosition;
  placement.left = 40;
  EXPECT_TRUE(gWindowSettings->SetPlacement(kMainWindow, placement));
  EXPECT_TRUE(core->GetStatus()->SetValue(kStatusRulers, 1));
  EXPECT_GE(core->GetUsers()->GetCount(), 1);
  EXPECT_GE(core->GetSites()->GetCount(), 1);
  // The user's settings files are there, and sqlite3 reads the placement
  // that was just recorded.
  const std::vector<std::string> files = apptest::SettingsFiles();
  for (const char* name :
       {"Data/VTUser.data", "Data/VTSite.data", "Data/VTOptions.data",
        "Data/VTUsers/FFFFFFFF/VTStatus.data", "Data/VTUsers/FFFFFFFF/VTWindows.data"})
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
  // The query runs while the core is still alive, so the placement must have reached the file when
  // it was set and not first at shutdown.
  const std::string records =
      Sqlite3((apptest::AppHome() / "Data/VTUsers/FFFFFFFF/VTWindows.data").string(),
              "SELECT count(*) FROM records");
  // An empty string means that sqlite3 could not answer at all; "0\n" means that the table is
  // there but holds no record.
  EXPECT_NE(records, "");
  EXPECT_NE(records, "0\n");
  core.reset();  // under the address sanitizer: no use after free
  EXPECT_TRUE(boxes.warnings.empty());
}

TEST_F(CoreTest, SettingsFilesHeldByAnotherProcessGiveTheDefaultsAndStayAsTheyAre) {
  {
    // A first run stores values that differ from the defaults, such as a refresh interval of 5
    // against 60, so that the later runs show which of the two they got.
    auto core = MakeCore();
    ASSERT_TRUE(core->Initialise());
    ASSERT_TRUE(core->GetStatus()->SetValue(kStatusRulers, 1));
    core->GetOptions()->refreshInterval = 5;
    ASSERT_TRUE(core->GetOptions()->Save());
  }
  const std::filesystem::path user = apptest::AppHome() / "Data/VTUsers/FFFFFFFF";
  const std::string files[] = {(user / "VTStatus.data").string(),
                               (user / "VTOptions.data").string()};
  const auto bytesOf = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before[] = {bytesOf(files[0]), bytesOf(files[1])};
  {
    // The locks are declared before the core in this block, so the core is destroyed while both
    // files are still held. Its shutdown is thereby tested against locked files too.
    LockedBySqlite status(files[0]);
    LockedBySqlite options(files[1]);
    ASSERT_TRUE(status.Held() && options.Held());
    // The start does not wait for the files: it runs on the defaults.
    auto core = MakeCore();
    ASSERT_TRUE(core->Initialise());
    // Compared with a freshly made record, so this check follows the default if it is ever
    // changed.
    EXPECT_EQ(core->GetStatus()->GetValue(kStatusRulers), CStatusRecord().GetValue(kStatusRulers));
    EXPECT_EQ(core->GetOptions()->refreshInterval, 60);
    // A change cannot be kept, and says so.
    EXPECT_FALSE(core->GetStatus()->SetValue(kStatusRulers, 2));
    EXPECT_TRUE(boxes.warnings.empty());
  }
  // Byte for byte the same: the defaults the core ran on were not written over the user's
  // settings, neither during the run nor at its end.
  EXPECT_EQ(bytesOf(files[0]), before[0]);
  EXPECT_EQ(bytesOf(files[1]), before[1]);
  auto core = MakeCore();
  ASSERT_TRUE(core->Initialise());
  // With the locks gone, a new start reads the first run's values again, so the refused change to
  // 2 left no trace.
  EXPECT_EQ(core->GetStatus()->GetValue(kStatusRulers), 1);
  EXPECT_EQ(core->GetOptions()->refreshInterval, 5);
}

TEST_F(CoreTest, WorkSpaceTakesTheOptionsFolderAndAnExactLimitPastTwoTebibytes) {
  // 3 << 20 is 3,145,728 MiB, and times 1024 that is 3,221,225,472 KiB, more than a signed 32-bit
  // number holds. The 64-bit type keeps the multiplication in the check below exact.
  constexpr int64_t kThreeTiBInMiB = int64_t{3} << 20;
  {
    auto core = MakeCore();
    ASSERT_TRUE(core->Initialise());
    EXPECT_EQ(core->GetWorkSpace()->GetFolder(), core->GetOptions()->workSpaceFolder);
    EXPECT_EQ(core->GetWorkSpace()->GetLimitKiB(), core->GetOptions()->reservedSpaceMiB * 1024);
    core->GetOptions()->reservedSpaceMiB = kThreeTiBInMiB;
    ASSERT_TRUE(core->GetOptions()->Save());
  }
  // The changed option is checked on a second core, because the work space takes its limit from
  // the saved options at start.
  auto core = MakeCore();
  ASSERT_TRUE(core->Initialise());
  EXPECT_EQ(core->GetWorkSpace()->GetLimitKiB(), kThreeTiBInMiB * 1024);
}

TEST_F(CoreTest, GlobalsPointAtTheCoreAndAreGivenBack) {
  // Made after the fixture's boxes, so these are the ones installed when the core starts. The core
  // is given the fixture's boxes instead, which makes taking over and giving back distinguishable.
  CScriptedMessageBoxes outer;  // what was installed before the core
  ASSERT_EQ(gVeltrane, nullptr);
  {
    SCoreSetup setup;
    setup.messageBoxes = boxes.Boxes();
    CRecordingVeltrane core(setup);
    EXPECT_EQ(gVeltrane, &core);
    EXPECT_NE(gWindowSettings, nullptr);
    EXPECT_EQ(gWarningDialog, boxes.Boxes().warning);
    EXPECT_EQ(gOKCancelDialog, boxes.Boxes().okCancel);
    EXPECT_FALSE(CMacCoreHelper::IsModal());
    // Goes through the global dialogs and not through the core, which shows that they really lead
    // to the boxes of the setup.
    ShowAlertText("to the core's boxes");
  }
  EXPECT_EQ(gVeltrane, nullptr);
  EXPECT_EQ(gWindowSettings, nullptr);
  EXPECT_EQ(gWarningDialog, outer.Boxes().warning);
  EXPECT_EQ(boxes.alerts, std::vector<std::string>{"to the core's boxes"});
  EXPECT_TRUE(outer.alerts.empty());
}

TEST_F(CoreTest, OlderSystemNeedsThirtyMegabytesFree) {
  const char* kText = "Viewer will not run unless you give it at least 32M of memory";
  struct Case {
    int32_t systemVersion;
    uint64_t freeBytes;
    bool withWarningBox;
    bool started;
    bool warned;
  };
  // The first and third rows stand on either side of the limit: 30 MiB is 0x1E00000 bytes, and one
  // byte less is refused. The last row passes with only 1024 bytes free, since its system version
  // skips the check.
  const Case cases[] = {
      {0x0922, 0x1DFFFFF, true, false, true},    // 30 MiB - 1: refused, told
      {0x0922, 0x1DFFFFF, false, false, false},  // no box: refused silently
      {0x0922, 0x1E00000, true, true, false},    // 30 MiB: enough
      {0x1000, 1024, true, true, false},         // modern system: no check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.systemVersion << " " << c.freeBytes);
    // SetUp runs once for the whole test, so each case has to empty the folder itself.
    apptest::EmptyAppHome();
    const uint64_t freeBytes = c.freeBytes;
    platform::SetAvailableMemorySource([freeBytes] { return freeBytes; });
    CScriptedMessageBoxes local;
    SCoreSetup setup;
    setup.systemVersion = c.systemVersion;
    if (c.withWarningBox) setup.messageBoxes = local.Boxes();
    // Built without MakeCore, which would supply the fixture's boxes and so spoil the case that
    // has no warning box.
    CRecordingVeltrane core(setup);
    EXPECT_EQ(core.Initialise(), c.started);
    EXPECT_EQ(local.warnings,
              c.warned ? std::vector<std::string>{kText} : std::vector<std::string>{});
  }
}

TEST_F(CoreTest, ShowUnitsNamesEachLengthUnit) {
  auto core = MakeCore();
  // Codes 0 to 4 have a name; 5 and -1 lie just outside on both sides and give an empty text. The
  // inner quotes belong to the way the recording core writes down strings.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "\"in\""}, {1, "\"cm\""}, {2, "\"px\""}, {3, "\"mm\""},
      {4, "\"pt\""}, {5, "\"\""},   {-1, "\"\""},
  };
  for (const auto& [code, shown] : cases) {
    core->ShowUnits(code);
    EXPECT_EQ(core->Last("ShowUnitsText"), std::string("ShowUnitsText(") + shown + ")") << code;
  }
}

TEST_F(CoreTest, AccessManagerOfTheCurrentInput) {
  auto core = MakeCore();
  ASSERT_TRUE(core->Initialise());
  // An input that gives no access manager: the warning, and none is kept.
  core->SetCurrentConnection(nullptr);
  core->RefreshAccessManager();
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Memory exhaustion error"});
  EXPECT_EQ(core->GetAccessManager(), nullptr);

  // A hot folder's list for the current site.
  CTIFFConnection tiff;
  core->SetCurrentConnection(&tiff);
  core->RefreshAccessManager();
  // Still the one warning from before, so this refresh succeeded without a message.
  EXPECT_EQ(boxes.warnings.size(), 1u);
  auto* access = dynamic_cast<CTIFFAccessManager*>(core->GetAccessManager());
  ASSERT_NE(access, nullptr);
  // The earlier pointer must not be used from here on, as the refresh replaces the manager. Only
  // non-null is checked: a new object may happen to get the old address, so comparing pointers
  // would prove nothing.
  core->RefreshAccessManager();  // a new one each time
  EXPECT_NE(core->GetAccessManager(), nullptr);
}

TEST_F(CoreTest, ColourNamesForThePaperColourMenus) {
  auto core = MakeCore();
  ASSERT_TRUE(core->Initialise());
  std::string name = "untouched";
  // The count serves as the first index past the end, which must be refused just as -1 is.
  const int32_t count = core->GetColorLibrary()->GetCount();
  ASSERT_GT(count, 0);
  EXPECT_TRUE(core->GetLibraryColorName(0, name));
  EXPECT_EQ(name, core->GetColorLibrary()->GetColor(0).name);
  name = "untouched";
  EXPECT_FALSE(core->GetLibraryColorName(count, name));
  EXPECT_FALSE(core->GetLibraryColorName(-1, name));
  EXPECT_FALSE(core->GetRecentColorName(0, name));  // no recent colour yet
  // The name was reset before the three failing lookups, so this one check shows that none of them
  // wrote to it.
  EXPECT_EQ(name, "untouched");
  // The colour added last is found at recent index 0, although it has index 1 in the library.
  ASSERT_TRUE(core->GetColorLibrary()->AddRecent(core->GetColorLibrary()->GetColor(1)));
  EXPECT_TRUE(core->GetRecentColorName(0, name));
  EXPECT_EQ(name, core->GetColorLibrary()->GetColor(1).name);
}

TEST_F(CoreTest, SmallCommandsReachTheirCallBacks) {
  // Initialise is not called: these commands have to work on a core that is only constructed.
  auto core = MakeCore();
  core->ShowAbout();
  core->ShowLogWindow(2);
  core->RunMultiSelection();  // no input chosen: no job list
  EXPECT_EQ(core->calls, (std::vector<std::string>{"ShowAboutBox({})", "ShowLogWindow(ptr, 2)",
                                                   "RunMultiSelectionDialog(null)"}));
  EXPECT_STREQ(CVeltrane::GetProgramName(), "Viewer");
}

}  // namespace

namespace {

TEST(UICoreHelper, ForwardsProgressAndBusyToTheCallBacks) {
  apptest::EmptyAppHome();
  CRecordingVeltrane core(SCoreSetup{});
  // This answer is used up by RunOperationDialog, whose result the helper must hand back.
  core.answers = {true};
  CUICoreHelper helper(core);
  // Calls go through the base class, the way code that knows only CCoreHelper makes them.
  CCoreHelper& progress = helper;
  progress.BeginBusy();
  progress.SetProgress(false, 3, 10);
  progress.SetProgress(true, 0, 0);
  // The details pass through untouched; the recording core never reads them.
  alignas(16) unsigned char details[256] = {};
  EXPECT_TRUE(progress.RunOperationDialog(*reinterpret_cast<SOperationDetails*>(details)));
  progress.EndBusy();
  // The whole list is compared, so order counts and an extra call would fail. BeginBusy and
  // EndBusy take no arguments here; the helper itself adds the (true, false) that the core
  // receives.
  EXPECT_EQ(core.calls, (std::vector<std::string>{
                            "BeginBusy(true, false)",
                            "ShowProgress(false, 3, 10)",
                            "ShowProgress(true, 0, 0)",
                            "RunOperationDialog({})",
                            "EndBusy(true, false)",
                        }));
}

}  // namespace
