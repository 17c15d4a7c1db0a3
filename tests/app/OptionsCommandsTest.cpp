// The options, colour library, workspace, colorant and file-information
// commands of the core over the sample input: what each changes, what it
// refreshes, and that the modal flag never outlives its dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "app/CommandTable.h"
#include "app/FileInformation.h"
#include "app/RemoteRecords.h"
#include "colour/ColorLibrary.h"
#include "foundation/Options.h"
#include "foundation/RecordBytes.h"
#include "inputs/JobManager.h"
#include "platform/core/CoreHelper.h"
#include "platform/files/Volumes.h"
#include "platform/remote/RemoteSocket.h"
#include "roam/DownSampleServer.h"
#include "tests/app/ViewCommandsSupport.h"

namespace {

using viewcommands::CQuietPane;
using viewcommands::CViewCore;

// The sample core whose dialogs answer as a test scripts them.
class COptionsCore : public CViewCore {
 public:
  using CViewCore::CViewCore;

  // Changes the options dialog makes before it answers OK.
  std::function<void(COptionsRecord&)> editOptions;
  // The colour library dialog's choice (the library's current colour).
  int32_t chosenColour = -1;
  // Makes both dialogs throw after they have noted the modal flag and before they take a scripted
  // answer.
  bool throwInDialog = false;
  // The modal flag as each dialog found it.
  std::vector<bool> modalInDialog;
  SFileInfo fileInfo;

  // The base class supplies the scripted answer. The edit is applied to the caller's record only
  // after an OK, so a cancelled dialog leaves that record as it was.
  bool RunConfigureDialog(COptionsRecord& options) override {
    modalInDialog.push_back(CMacCoreHelper::IsModal());
    if (throwInDialog) throw std::runtime_error("dialog");
    const bool ok = CViewCore::RunConfigureDialog(options);
    if (ok && editOptions) editOptions(options);
    return ok;
  }
  bool RunColorDialog(ColorLibrary* library, NamedColor* colour, int32_t mode) override {
    modalInDialog.push_back(CMacCoreHelper::IsModal());
    if (throwInDialog) throw std::runtime_error("dialog");
    // The choice is set before the answer is known, so a refused dialog also leaves the library's
    // current index at chosenColour.
    library->SetCurrentIndex(chosenColour);
    return CViewCore::RunColorDialog(library, colour, mode);
  }
  void ShowFileInfo(const SFileInfo& info) override {
    CViewCore::ShowFileInfo(info);
    // The call log kept by the base class is enough for counting; this copy lets a test compare
    // the fields of the last information shown.
    fileInfo = info;
  }
};

class OptionsCommandsTest : public viewcommands::SampleTest {
 protected:
  // Ownership goes to the caller. The raw pointer kept in options refers to the same object under
  // its derived type, which gives the tests access to the scripting members.
  std::unique_ptr<CViewCore> NewCore(const SCoreSetup& setup) override {
    auto own = std::make_unique<COptionsCore>(setup, pane.get());
    options = own.get();
    return own;
  }
  void SetUp() override {
    SampleTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would use a core that may not exist.
    if (HasFatalFailure()) return;
    // Every options change checks the reserve against the free space of the
    // workspace volume.
    core->GetOptions()->reservedSpaceMiB = 1;
    // Drops the calls made while starting, so the tests count from zero.
    core->calls.clear();
  }
  void TearDown() override {
    // The modal flag is static and outlives the core; a test that failed with it raised would
    // otherwise hand it on to the next test.
    CMacCoreHelper::SetModalState(false);
    SampleTest::TearDown();
  }

  // Chooses exactly the separations of page 0 (marks on the page).
  SPageEntry& ChooseFirstPageOnly() {
    SJobEntry& job = SampleJob();
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      job.GetPage(p).listMark = 0;
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s)
        job.GetPage(p).GetSeparation(s).selected = 0;
    }
    // The marks of all pages are cleared before this call and page 0 is marked after it, so the
    // result does not rest on marks left by an earlier selection.
    core->SelectJob(SampleIndex(), false, true);
    SPageEntry& page = job.GetPage(0);
    page.listMark = 1;
    // With one channel per file each separation counts with its full size, and the marked page
    // also yields a common date. With 4 the sizes would be divided by four and the date would stay
    // empty.
    page.channelsInFile = 1;
    return page;
  }

  // The down-sampled copies in the workspace folder.
  size_t CachedFiles() const {
    const auto folder = platform::HfsToPosix(core->GetOptions()->workSpaceFolder);
    if (!folder || !std::filesystem::is_directory(*folder)) return 0;
    size_t count = 0;
    // Only regular files count, so empty folders that remain after clearing do not disturb a
    // result of 0.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*folder))
      count += entry.is_regular_file() ? 1 : 0;
    return count;
  }

  // The remote gate opened as a client opens it.
  ViewerResultCode SendRemote(const char (&command)[5], std::vector<uint8_t> record) {
    // The array reference of five characters accepts only a literal of four letters and its
    // terminator, such as "VERS".
    return core->HandleRemoteCommand(platform::RemoteCommandCode(command), record);
  }
  // The version is sent before the handshake, and each must be answered with kDone. Both records
  // are zeroed first, so bytes 12 to 15 of the handshake, which no line sets, go out as zero. A
  // failed assertion here returns only from this helper.
  void OpenRemoteGate() {
    std::vector<uint8_t> version(8, 0);
    WriteU32(version, 0, 255);
    WriteU32(version, 4, kRemoteProtocolVersion);
    ASSERT_EQ(SendRemote("VERS", version), ViewerResultCode::kDone);
    std::vector<uint8_t> handshake(24, 0);
    WriteU32(handshake, 0, 255);
    WriteU32(handshake, 4, 3);
    WriteU32(handshake, 8, 0x3c14d2a8);
    WriteU32(handshake, 16, 0x51b7e094);
    WriteU32(handshake, 20, 3);
    ASSERT_EQ(SendRemote("SCRT", handshake), ViewerResultCode::kDone);
  }
  // Writes the lowest byte first: 0x3c14d2a8 at offset 8 becomes a8 d2 14 3c in bytes 8 to 11. The
  // vector must already hold at least at + 4 bytes, since nothing is appended.
  static void WriteU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  // Not owned: it points to the core made by NewCore and is valid only while that core lives.
  COptionsCore* options = nullptr;
};

}  // namespace

TEST(FileInformationTest, SizesAndCompressionNames) {
  struct Case {
    int64_t bytes;
    int32_t compression;
    const char* text;
  };
  // Sizes round to the nearest KiB: 511 bytes give 0 and 512 give 1. 1023488 / 1024 is 999.5,
  // which rounds to 1000 and so moves to MB, where 0.976 shows as 1.0. Code 1 adds no compression
  // name. The last case is 5 * 4096 MiB plus 0.3 MiB, thus 20480.3.
  const Case cases[] = {
      {0, 1, "0 KB"},
      {511, 1, "0 KB"},
      {512, 1, "1 KB"},
      {1023487, 1, "999 KB"},                                    // the last size shown in KiB
      {1023488, 1, "1.0 MB"},                                    // rounds to 1000 KiB
      {1023488, 2, "1.0 MB, Mixed"},                             //
      {5000, 8, "5 KB, LZW"},                                    //
      {5000, 27, "5 KB, PDI"},                                   // the last named code
      {5000, 28, "5 KB, Unknown"},                               //
      {5000, 0, "5 KB, Unknown"},                                //
      {5000, -3, "5 KB, Unknown"},                               //
      {(int64_t{5} << 32) + 3 * 1048576 / 10, 1, "20480.3 MB"},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatFileSize(c.bytes, c.compression), c.text);
  }
  // Code 2 is named "Mixed", so the range without gaps starts there and not at the first real
  // compression.
  for (int32_t code = 2; code <= 27; ++code) EXPECT_NE(CompressionName(code), "Unknown") << code;

  // A size of -1 and a date of 0 stand for "none": labels and values all stay empty, while the tab
  // flag is still passed through.
  const SFileInfo none = FormatFileInformation(-1, 0, 0, true);
  EXPECT_TRUE(none.infoTabs);
  EXPECT_EQ(none.sizeLabel + none.sizeValue + none.dateLabel + none.dateValue, "");
  // 3,000,000,000 is above the largest signed 32-bit value, 2,147,483,647, so the date has to stay
  // unsigned all the way.
  const SFileInfo dated = FormatFileInformation(2048, 1, 3'000'000'000u, false);
  EXPECT_EQ(dated.sizeLabel, "File Size");
  EXPECT_EQ(dated.sizeValue, "2 KB");
  EXPECT_EQ(dated.dateLabel, "File Date");
  EXPECT_FALSE(dated.dateValue.empty());
}

TEST_F(OptionsCommandsTest, FileInformationOfTheChosenSeparations) {
  SPageEntry& page = ChooseFirstPageOnly();
  for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
    page.GetSeparation(s).fileSize = 1023487 / page.GetSeparationCount();
    page.GetSeparation(s).compression = 8;
    page.GetSeparation(s).fileDate = 3'000'000'000u;
  }
  // The division drops a remainder, which is added to the first separation so that the sum is
  // exactly 1023487. With four separations that is 255871 each and 3 more here.
  page.GetSeparation(0).fileSize += 1023487 % page.GetSeparationCount();
  core->ShowFileInformation();
  EXPECT_EQ(options->fileInfo.sizeLabel, "File Size");
  EXPECT_EQ(options->fileInfo.sizeValue, "999 KB, LZW");
  EXPECT_EQ(options->fileInfo.dateLabel, "File Date");

  // One byte more makes the sum 1023488, the first size shown in MB. The sizes are added before
  // rounding, since rounding each separation would hide this byte.
  page.GetSeparation(0).fileSize += 1;
  page.GetSeparation(1).compression = 1;
  page.GetSeparation(1).fileDate = 1;
  core->ShowFileInformation();
  EXPECT_EQ(options->fileInfo.sizeValue, "1.0 MB, Mixed");
  EXPECT_EQ(options->fileInfo.dateLabel, "");  // the dates differ

  // Nothing chosen: both rows empty, through the dispatcher too.
  page.listMark = 0;
  SCommandCall call;
  call.operation = CoreOperation::ShowFileInformation;
  ASSERT_TRUE(core->RunCommandOperation(call));
  // Two direct calls and the dispatched one: an empty choice still reaches the window, which
  // clears the rows shown before.
  EXPECT_EQ(core->Count("ShowFileInfo"), 3);
  EXPECT_EQ(options->fileInfo.sizeLabel + options->fileInfo.sizeValue, "");
  EXPECT_EQ(options->fileInfo.dateLabel + options->fileInfo.dateValue, "");
}

TEST_F(OptionsCommandsTest, ClearWorkSpaceAsksAndEmptiesOnlyOnOK) {
  // A reduced copy where the cache keeps them.
  const auto folder = platform::HfsToPosix(core->GetOptions()->workSpaceFolder);
  ASSERT_TRUE(folder);
  // The file is put there by hand, so the folder is not empty even if showing the sample creates
  // no reduced copy.
  const std::filesystem::path copy = *folder + "/VTTIFF/CID00001/JID00001/8/x.PGB";
  std::filesystem::create_directories(copy.parent_path());
  std::ofstream(copy) << "reduced copy";
  ShowSample();
  const size_t cached = CachedFiles();
  ASSERT_GT(cached, 0u);
  // Taken away so that the comparison after the Cancel proves that ClearWorkSpace itself gave the
  // list back.
  core->GetDownSampleServer()->SetJobManager(nullptr);

  boxes.QueueAnswer(false);  // Cancel
  core->ClearWorkSpace();
  // The page is closed even though the question was answered with Cancel; only the deletion
  // depends on the answer.
  EXPECT_FALSE(core->IsPageShown());
  ASSERT_EQ(boxes.okCancelQuestions.size(), 1u);
  EXPECT_EQ(boxes.okCancelQuestions[0],
            "All down sampled data will be deleted, do you wish to continue?");
  EXPECT_EQ(CachedFiles(), cached);
  // Idle down-sampling starts again either way.
  EXPECT_EQ(core->GetDownSampleServer()->GetJobManager(), core->GetJobListView());

  boxes.QueueAnswer(true);  // OK
  core->ClearWorkSpace();
  EXPECT_EQ(CachedFiles(), 0u);
  EXPECT_TRUE(boxes.warnings.empty());
}

TEST_F(OptionsCommandsTest, ClearingTheWorkSpaceMakesTheServerForgetTheJobList) {
  // Without idle down-sampling nothing gives the list back: the reset alone
  // decides whether the server still holds it.
  ShowSample();
  ASSERT_NE(core->GetJobListView(), nullptr);
  core->GetOptions()->idleDownSample = 0;
  CDownSampleServer& server = *core->GetDownSampleServer();
  // The list is handed over explicitly, so the null expected at the end can only come from the
  // reset. The Cancel queued next shows that the reset does not depend on the answer.
  server.SetJobManager(core->GetJobListView());
  boxes.QueueAnswer(false);
  core->ClearWorkSpace();
  EXPECT_EQ(server.GetJobManager(), nullptr);
}

TEST_F(OptionsCommandsTest, ConfigureOptionsRefreshesWhatTheChangesNeed) {
  COptionsRecord& current = *core->GetOptions();
  CDownSampleServer& server = *core->GetDownSampleServer();
  // One row is one run of the dialog: its answer, the edit made in it and the refreshes expected
  // afterwards.
  struct Case {
    const char* name;
    bool ok;
    std::function<void(COptionsRecord&)> edit;
    int enableTabs;      // EnableInfoTabs calls
    int fillJobPopup;    // the job list adopted again
    bool serverRestart;  // idle down-sampling gets the job list again
  };
  // The options persist from one row to the next, so the edits toggle or add to the current value
  // instead of setting a fixed one, which might already be there and change nothing. The second
  // row has an empty function, which both the dialog and the checks below skip.
  const Case cases[] = {
      {"cancelled", false, [](COptionsRecord& o) { o.infoTabsDisabled = 0; }, 0, 0, true},
      {"nothing changed", true, {}, 0, 0, true},
      {"tab lock only", true,
       [](COptionsRecord& o) { o.infoTabsDisabled = o.infoTabsDisabled ? 0 : 1; }, 1, 0, true},
      {"old-job alert", true, [](COptionsRecord& o) { o.oldJobAlert = o.oldJobAlert ? 0 : 1; }, 0,
       1, false},
      {"old-job interval", true, [](COptionsRecord& o) { o.oldJobMinutes += 5; }, 0, 1, false},
      {"new-jobs notice", true, [](COptionsRecord& o) { o.oldJobStyle = o.oldJobStyle ? 0 : 1; }, 0,
       1, false},
      {"scan option", true,
       [](COptionsRecord& o) {
         o.refreshOption = o.refreshOption ? 0 : 1;
         // The interval changes as well, which alone would adopt the job list again. The expected
         // 0 shows that a changed scan option takes precedence over that.
         o.oldJobMinutes += 5;
       },
       0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowSample();
    // Cleared for each row, so a list found afterwards was set during this run of
    // ConfigureOptions.
    server.SetJobManager(nullptr);
    // A copy, unlike current, which refers to the live record and changes with the dialog.
    const COptionsRecord before = current;
    core->calls.clear();
    options->modalInDialog.clear();
    options->answers = {c.ok};
    options->editOptions = c.edit;
    core->ConfigureOptions();

    EXPECT_FALSE(core->IsPageShown());
    // One entry means that the dialog ran once, and true that the flag was already up when it
    // opened.
    EXPECT_EQ(options->modalInDialog, std::vector<bool>{true});
    EXPECT_FALSE(CMacCoreHelper::IsModal());
    EXPECT_EQ(core->Count("BeforeOptionsDialog"), 1);
    EXPECT_EQ(core->Count("EnableInfoTabs"), c.enableTabs);
    EXPECT_EQ(core->Count("FillJobPopup"), c.fillJobPopup);
    EXPECT_EQ(server.GetJobManager() != nullptr, c.serverRestart);
    if (!c.ok) {
      EXPECT_EQ(current.infoTabsDisabled, before.infoTabsDisabled);
    } else if (c.edit) {
      COptionsRecord expected = before;
      // Replays the same edit on the copy to get the expected values. This works because the edits
      // depend only on the record: an interval of 10 becomes 15 in both.
      c.edit(expected);
      EXPECT_EQ(current.infoTabsDisabled, expected.infoTabsDisabled);
      EXPECT_EQ(current.oldJobMinutes, expected.oldJobMinutes);
      EXPECT_EQ(current.refreshOption, expected.refreshOption);
    }
  }
}

// The flag has to come down on the exception path too, as a flag left up would keep the core busy
// for later commands.
TEST_F(OptionsCommandsTest, ModalFlagIsClearedWhenADialogThrows) {
  options->throwInDialog = true;
  EXPECT_THROW(core->ConfigureOptions(), std::runtime_error);
  EXPECT_FALSE(CMacCoreHelper::IsModal());
  for (int32_t stage = 0; stage <= 3; ++stage) {
    // Stages 2 and 3 work on a window that stage 1 left open, so they start with the flag raised.
    // Stages 0 and 1 start without it and must not leave it behind.
    CMacCoreHelper::SetModalState(stage >= 2);  // the window of stage 1 is open
    EXPECT_THROW(core->RunColorLibrary({.stage = stage}), std::runtime_error) << stage;
    EXPECT_FALSE(CMacCoreHelper::IsModal()) << stage;
  }
}

TEST_F(OptionsCommandsTest, ColourLibraryWindowHoldsTheModalFlagWhileOpen) {
  // The gate must be open before INIT is sent, so that the kBusy below is the answer to the modal
  // flag and not to an unopened connection.
  OpenRemoteGate();
  // Stage 1 opens the window: remote commands that need idleness wait.
  options->answers = {true};
  core->RunColorLibrary(
      {.action = 1, .stage = 1, .job = SampleIndex(), .page = 0, .separation = 0});
  EXPECT_EQ(options->modalInDialog, std::vector<bool>{true});
  EXPECT_TRUE(CMacCoreHelper::IsModal());
  EXPECT_EQ(SendRemote("INIT", {0xDE, 0xAD, 0xBE, 0xEF}), ViewerResultCode::kBusy);

  // A refused apply keeps the window open, and the flag with it.
  options->answers = {false};
  // The refused dialog already makes colour 3 the library's current one, but the separation and
  // the menus must not change until an apply is accepted.
  options->chosenColour = 3;
  core->RunColorLibrary(
      {.action = 1, .stage = 2, .job = SampleIndex(), .page = 0, .separation = 0});
  EXPECT_TRUE(CMacCoreHelper::IsModal());
  EXPECT_EQ(core->Count("FillPaperColorMenus"), 0);

  // Applying sets the separation's colour from the chosen library colour.
  options->answers = {true};
  core->RunColorLibrary(
      {.action = 1, .stage = 2, .job = SampleIndex(), .page = 0, .separation = 0});
  EXPECT_FALSE(CMacCoreHelper::IsModal());
  const NamedColor& chosen = core->GetColorLibrary()->GetColor(3);
  const uint8_t* shown = SampleJob().GetPage(0).GetSeparation(0).displayColor;
  // Library components run from 0 to 1 and shown ones from 0 to 255. The tolerance of 1 accepts
  // rounding as well as truncation: 0.5 gives 127.5, and both 127 and 128 pass.
  EXPECT_NEAR(shown[0], chosen.red * 255.0, 1.0);
  EXPECT_NEAR(shown[1], chosen.green * 255.0, 1.0);
  EXPECT_NEAR(shown[2], chosen.blue * 255.0, 1.0);
  EXPECT_EQ(SampleJob().GetPage(0).GetSeparation(0).colorChanged, 1);
  EXPECT_EQ(core->Count("FillPaperColorMenus"), 1);
  EXPECT_EQ(core->Count("FillColorLibraryMenus"), 1);

  // Closing (stage 3) clears the flag without applying; a window that did
  // not open leaves nothing to wait for.
  options->answers = {true};
  core->RunColorLibrary({.stage = 1});
  core->RunColorLibrary({.action = 3, .stage = 3});
  EXPECT_FALSE(CMacCoreHelper::IsModal());
  options->answers = {false};
  core->RunColorLibrary({.stage = 1});
  EXPECT_FALSE(CMacCoreHelper::IsModal());
  // Still the one refill from the accepted apply, so closing through stage 3 applied nothing.
  EXPECT_EQ(core->Count("FillPaperColorMenus"), 1);
  // One for each of the three stage 1 calls; applying and closing do not prepare for a dialog
  // again.
  EXPECT_EQ(core->Count("BeforeOptionsDialog"), 3);
}

TEST_F(OptionsCommandsTest, ClearingColorantsRefillsTheTablesAndRedraws) {
  ShowSample();
  SJobEntry& job = SampleJob();
  core->calls.clear();
  // Earlier drawing has already counted here, so the check below compares with this value and not
  // with zero.
  const int32_t refreshes = pane->refreshes;
  core->ClearColorant(SampleIndex(), 0, 1);
  EXPECT_STRNE(job.GetPage(0).GetSeparation(1).colorantName, "Magenta");
  EXPECT_STREQ(job.GetPage(0).GetSeparation(0).colorantName, "Cyan");
  EXPECT_EQ(core->Count("FillPageTables"), 1);
  EXPECT_EQ(core->Count("ShowImageInfo"), 1);
  EXPECT_GT(pane->refreshes, refreshes);

  // The page is marked, but one selected separation narrows the choice to itself: separation 2
  // loses its name while separation 3 keeps "Black".
  ChooseFirstPageOnly().GetSeparation(2).selected = 1;
  core->ClearSelectedColorants();
  // Separation 1 was cleared by the direct call above, so equal names show that both ways of
  // clearing leave the same text.
  EXPECT_STREQ(job.GetPage(0).GetSeparation(2).colorantName,
               job.GetPage(0).GetSeparation(1).colorantName);
  EXPECT_STREQ(job.GetPage(0).GetSeparation(3).colorantName, "Black");
  EXPECT_EQ(core->Count("FillPageTables"), 2);
}

TEST_F(OptionsCommandsTest, RemappingKeepsTheViewLockedMeanwhile) {
  ShowSample();
  core->RemapPages();
  // The page that was shown before is closed by the remapping and is not opened again afterwards.
  EXPECT_FALSE(core->IsPageShown());
  EXPECT_EQ(core->Count("BeginBusy"), 1);
  // EndBusy has to carry the same arguments as BeginBusy, so that the pair ends what it began.
  EXPECT_EQ(core->Last("BeginBusy"), "BeginBusy(true, false)");
  EXPECT_EQ(core->Last("EndBusy"), "EndBusy(true, false)");
  // Idle work resumes: the remapping flag is down again.
  EXPECT_FALSE(CMacCoreHelper::IsModal());
}
