// Job actions of the hot folders: their texts and temporary names, delete,
// output and backup on disk, and the header rewrites of TIFF and RAS files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "tests/inputs/JobEntries.h"
#include "tests/support/CommandOutput.h"

namespace fs = std::filesystem;

namespace {

using fixtures::Job;
using fixtures::Page;
using fixtures::Separation;

// Reads the file raw into memory. A file that cannot be opened gives an empty vector and no error,
// so a comparison means something only when the expected bytes are known or the command before it
// is known to have succeeded.
std::vector<uint8_t> Bytes(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JobActionTexts, SpaceNamesAndHeaderTexts) {
  // The units are binary: 1572864 is 1.5 x 1048576 and 524288 is 512 x 1024. One byte short of a
  // megabyte, 1048575, prints as 1023Kb, so kilobytes are cut off rather than rounded, while 0 and
  // 700 are both raised to 1Kb.
  EXPECT_EQ(CJobManager::FormatSpaceNeeded(1572864, 700), "1.5Mb required, 1Kb available");
  EXPECT_EQ(CJobManager::FormatSpaceNeeded(3145728, 524288), "3Mb required, 512Kb available");
  EXPECT_EQ(CJobManager::FormatSpaceNeeded(0, 1048575), "1Kb required, 1023Kb available");

  CTIFFJobManager tiff(nullptr);
  CPDIJobManager pdi(nullptr);
  // The TIFF manager replaces the extension by "tmp". The PDI manager first folds the extension
  // into the name, so files that differ just in their extension, as "Page1.cyn" and "Page1.mag"
  // would, keep different temporary names.
  EXPECT_EQ(tiff.TemporaryName("F:SetupA:Job_C.tif"), "F:SetupA:Job_C.tmp");
  EXPECT_EQ(pdi.TemporaryName("F:Page1.cyn"), "F:Page1cyn.tmp");
  EXPECT_EQ(tiff.TemporaryName("F:NoDot"), "F:NoDot.tmp");

  // The number is what stands before the first dot. An empty one (". Brochure") is filled in, but
  // "A1" is not a number and a text without a dot has none, so both are left alone. A text that
  // already says 5 reports no change.
  const struct {
    const char* text;
    bool changed;
    const char* out;
  } numbers[] = {
      {"12. Brochure (C)", true, "5. Brochure (C)"},
      {"5. Brochure (C)", false, "5. Brochure (C)"},
      {". Brochure", true, "5. Brochure"},
      {"Brochure (C)", false, ""},
      {"A1. Brochure", false, ""},
  };
  for (const auto& c : numbers) {
    std::string out;
    EXPECT_EQ(CJobManager::RewritePageNumberText(c.text, 5, out), c.changed) << c.text;
    // The out column counts only for rows that report a change; for the others it is not compared.
    if (c.changed) {
      EXPECT_EQ(out, c.out) << c.text;
    }
  }
  // A numeric page prefix is kept and the job name replaced. The text in brackets becomes the
  // letter of a process colour (K for Black) or the full name of another colorant such as Gold.
  // Without brackets none are added. A prefix that is not a number ("X3.") is dropped, and the
  // unbalanced "(a(b)" goes with the old name.
  const struct {
    const char* text;
    const char* colorant;
    const char* out;
  } names[] = {
      {"3. Brochure (C)", "Magenta", "3. Flyer (M)"}, {"3. Brochure (C)", "Black", "3. Flyer (K)"},
      {"Brochure (Gold)", "Gold", "Flyer (Gold)"},    {"3. Brochure", "Cyan", "3. Flyer"},
      {"X3. Brochure (C)", "Yellow", "Flyer (Y)"},    {"Brochure (a(b)", "Cyan", "Flyer"},
  };
  for (const auto& c : names) {
    std::string out;
    EXPECT_TRUE(CJobManager::RewriteJobNameText(c.text, "Flyer", c.colorant, out)) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
  }
  // The text already carries this name and colorant, so the result is false and there is nothing
  // to write back.
  std::string same;
  EXPECT_FALSE(CJobManager::RewriteJobNameText("3. Flyer (C)", "Flyer", "Cyan", same));
}

// Sets up one hot folder on a scratch volume, with a job store on that same volume. The job
// managers are given colon paths from vol.Hfs, while the checks look at the same files through
// vol.Posix, so the results on disk are judged without the code under test.
class JobActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The approved and rejected folders lie inside the input folder, so a recursive walk of "In"
    // covers them too.
    for (const char* f : {"In/TVDApproved", "In/TVDRejected", "Out", "Backup", "Data"})
      fs::create_directories(vol.Posix(f));
    input.SetName("Hot");
    input.SetFolder(vol.Hfs("In:").c_str());
    input.SetOutputFolder(vol.Hfs("Out:").c_str());
    input.SetBackupFolder(vol.Hfs("Backup:").c_str());
    input.connectionId = 1;
    // The manager gets pointers to the store and the input. A test that later changes a folder of
    // `input` therefore changes what `jobs` works with, without setting the context again.
    jobs.SetContext({.store = &store, .input = &input});
  }
  // The hook outlives a test body unless it is removed, and the hooks set here capture locals of
  // the test by reference. Clearing it keeps later file operations from calling into variables
  // that are gone.
  void TearDown() override { platform::SetFileHook({}); }

  // A file below the input folder with a few bytes of its own.
  void File(const std::string& rel) {
    // Makes the parent folders first, because opening a stream for writing does not create them;
    // "SetupA/Job_C.tif" needs this.
    fs::create_directories(fs::path(vol.Posix("In/" + rel)).parent_path());
    std::ofstream(vol.Posix("In/" + rel)) << rel;
  }
  // Counts the jobs as a second manager reads them from the store. It thereby shows what was
  // saved, which may differ from the list `jobs` holds in memory.
  int32_t StoredJobCount() {
    CTIFFJobManager reloaded(nullptr);
    reloaded.SetContext({.store = &store, .input = &input});
    reloaded.LoadJobs();
    return reloaded.GetJobCount();
  }
  // Looks for ".txt" files at every depth below the input folder, since a job's notes or lock file
  // lies in the folder that matches its status.
  bool AnyNotesFile() {
    for (const auto& e : fs::recursive_directory_iterator(vol.Posix("In")))
      if (e.path().extension() == ".txt") return true;
    return false;
  }

  // The order of the members matters: the store's path lies on the volume, so the volume is made
  // before the store and destroyed after it.
  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
  CDataBase store{"Disk:Data:"};
  CTIFFConnection input;
  CTIFFJobManager jobs{nullptr};
};

TEST_F(JobActions, DeleteKeepsWhatWasDoneWhenAJobRefuses) {
  // Job 0 keeps four separations in one file: one of them cannot go alone.
  File("Composite.tif");
  File("Single.tif");
  // Four separation entries share one path and differ in their index within the file. Deleting the
  // file for one of them would take the other three along.
  SPageEntry composite = Page({Separation("Composite.tif", 0), Separation("Composite.tif", 1),
                               Separation("Composite.tif", 2), Separation("Composite.tif", 3)},
                              4);
  composite.GetSeparation(1).selected = 1;
  SPageEntry single = Page({Separation("Single.tif")});
  single.GetSeparation(0).selected = 1;
  ASSERT_TRUE(jobs.InsertJob(0, Job(1, kJobInInputFolder, {composite})));
  // The job at index 1 has to be handled before the refusal at index 0 for the results below to
  // hold, so the list is worked through from its end.
  ASSERT_TRUE(jobs.InsertJob(1, Job(2, kJobInInputFolder, {single})));

  // One answer is enough for both jobs: the question is asked once for the whole selection.
  boxes.QueueAnswer(true);
  bool jobRemoved = false, pageRemoved = false, listChanged = false;
  // The result is false because the command did not finish, yet the flags still report what was
  // done before it stopped. A caller has to look at them on failure as well.
  EXPECT_FALSE(jobs.DeletePages(jobRemoved, pageRemoved, listChanged));
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_EQ(boxes.warnings[0], "Can not delete Separation from Composite Image");
  EXPECT_EQ(boxes.okCancelQuestions,
            std::vector<std::string>{"Are you sure you want to Delete these Pages/Separations?"});
  // The single-separation job went before the refusal, and that is saved.
  EXPECT_TRUE(jobRemoved);
  EXPECT_FALSE(fs::exists(vol.Posix("In/Single.tif")));
  EXPECT_TRUE(fs::exists(vol.Posix("In/Composite.tif")));
  ASSERT_EQ(jobs.GetJobCount(), 1);
  EXPECT_EQ(jobs.GetJob(0)->GetPage(0).GetSeparationCount(), 4);
  // The stored list has to match the one in memory even after a failure; otherwise the next load
  // would bring back a job whose file is gone.
  EXPECT_EQ(StoredJobCount(), 1);
  EXPECT_FALSE(AnyNotesFile());  // every lock released, none left behind

  // Cancel changes nothing.
  bool removed = false;
  // No answer is queued for this question, and the scripted box then counts as cancelled.
  EXPECT_FALSE(jobs.DeleteJob(removed));
  EXPECT_EQ(jobs.GetJobCount(), 1);
}

TEST_F(JobActions, DeletingTheLastFileOfASubFolderRemovesTheEmptiedFolders) {
  // With this setting the delete also clears away folders that the removed file leaves empty. That
  // covers the set-up folder itself and the folder of the same name below TVDApproved and
  // TVDRejected.
  input.removeEmptiedSubFolders = 1;
  File("SetupA/Job_C.tif");
  fs::create_directories(vol.Posix("In/TVDApproved/SetupA"));
  fs::create_directories(vol.Posix("In/TVDRejected/SetupA"));
  // One file in the rejected counterpart makes the difference: this folder is not empty, so it has
  // to stay while the approved one goes.
  std::ofstream(vol.Posix("In/TVDRejected/SetupA/Other.tif")) << "x";
  ASSERT_TRUE(
      jobs.InsertJob(0, Job(7, kJobInInputFolder, {Page({Separation("SetupA:Job_C.tif")})})));
  boxes.QueueAnswer(true);
  bool removed = false;
  ASSERT_TRUE(jobs.DeleteJob(removed));
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(vol.Posix("In/SetupA")));
  EXPECT_FALSE(fs::exists(vol.Posix("In/TVDApproved/SetupA")));
  EXPECT_TRUE(fs::exists(vol.Posix("In/TVDRejected/SetupA/Other.tif")));
  EXPECT_EQ(StoredJobCount(), 0);
}

TEST_F(JobActions, OutputMovesThroughTheTemporaryName) {
  File("TVDApproved/SetupA/Job_C.tif");
  ASSERT_TRUE(jobs.InsertJob(0, Job(3, kJobApproved, {Page({Separation("SetupA:Job_C.tif")})})));
  std::vector<std::string> renamed;
  // The hook sees each file operation before its result is settled. Returning 0 lets it go ahead,
  // and another value is the error it fails with. This one only notes the names that files are
  // renamed from.
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Rename) renamed.push_back(fs::path(e.path).filename());
    return 0;
  });
  boxes.QueueAnswer(true);
  bool changed = false;
  ASSERT_TRUE(jobs.Output(OutputLayout::kWithoutSetupFolder, "", changed, nullptr));
  EXPECT_TRUE(changed);
  // The names are those before each rename: Job_C.tif first becomes Job_C.tmp, and Job_C.tmp then
  // gets its final name back. Whoever watches the output folder for ".tif" files does not meet one
  // that is still on its way.
  EXPECT_EQ(renamed, (std::vector<std::string>{"Job_C.tif", "Job_C.tmp"}));
  // The file came from SetupA but lands directly in the output folder, because the layout leaves
  // the set-up folder out.
  EXPECT_TRUE(fs::exists(vol.Posix("Out/Job_C.tif")));
  EXPECT_FALSE(fs::exists(vol.Posix("In/TVDApproved/SetupA/Job_C.tif")));
  EXPECT_EQ(jobs.GetJob(0)->status, kJobOutput);
  EXPECT_FALSE(AnyNotesFile());

  // Without the output folder: the warning names it and nothing moves.
  input.SetOutputFolder(vol.Hfs("Nowhere:").c_str());
  boxes.QueueAnswer(true);
  EXPECT_FALSE(jobs.Output(OutputLayout::kWithoutSetupFolder, "", changed, nullptr));
  ASSERT_FALSE(boxes.warnings.empty());
  EXPECT_EQ(boxes.warnings.back(),
            "Error in Outputting Job.\rOutput Folder does not exist:\r  'Disk:Nowhere:'");
}

TEST_F(JobActions, ABackupThatFailsRemovesTheCopiesItMadeOfThatJob) {
  for (const char* f : {"P1.tif", "P2.tif", "P3.tif"}) File(f);
  ASSERT_TRUE(jobs.InsertJob(0, Job(4, kJobInInputFolder,
                                    {Page({Separation("P1.tif")}), Page({Separation("P2.tif")}),
                                     Page({Separation("P3.tif")})})));
  // Fails the opening of the third page's source file. The match includes "/In/", so a file of the
  // same name in the backup folder would not set it off.
  platform::SetFileHook([&](const platform::FileEvent& e) {
    return e.op == platform::FileOp::Open && e.path.ends_with("/In/P3.tif") ? EIO : 0;
  });
  EXPECT_FALSE(jobs.Backup(nullptr));
  // The fault has to be lifted here, as the second backup below runs over the same files and must
  // succeed.
  platform::SetFileHook({});
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_TRUE(boxes.warnings[0].starts_with(
      "Error in Backing up Page/Separation.\rCould not Copy File:\r  'Page 1"))
      << boxes.warnings[0];
  EXPECT_TRUE(boxes.warnings[0].ends_with("In:P3.tif'")) << boxes.warnings[0];
  // P1 and P2 were copied before P3 failed, and an incomplete backup of a job must not stay
  // behind, so the folder has to be empty again.
  EXPECT_TRUE(fs::is_empty(vol.Posix("Backup")));

  ASSERT_TRUE(jobs.Backup(nullptr));
  for (const char* f : {"P1.tif", "P2.tif", "P3.tif"})
    EXPECT_EQ(Bytes(vol.Posix(std::string("Backup/") + f)),
              Bytes(vol.Posix(std::string("In/") + f)));
}

// An input stored with folders that lack their closing ":" keeps every file
// it handles inside them, and a stored name that climbs out of its job's
// folder (a leading ":") names no file of the job. "Disk:In" and
// "TVDApproved:" named the sibling "Disk:InTVDApproved:", "Disk:Out" and
// "Page.tif" the file "Disk:OutPage.tif" beside the output folder, and
// "Disk:In:" and ":Victim.tif" the file "Disk:Victim.tif" above the input.
TEST_F(JobActions, FoldersStoredWithoutTheirColonAndNamesThatClimbOutKeepFilesInside) {
  enum class Act { kDelete, kApprove, kOutput, kBackup };
  // Each row runs one command with its own folder spellings. A row with both file and landing
  // empty has no page on disk; it only shows that the command leaves the files outside the job
  // alone.
  const struct {
    const char* what;
    Act act;
    const char* folder;  // the input, output and backup folders below the volume
    const char* output;
    const char* backup;
    int32_t status;
    const char* name;
    const char* file;     // the page's file below the volume, made first ("" none)
    const char* landing;  // where it is afterwards ("" gone)
  } cases[] = {
      {"delete an approved job", Act::kDelete, "In", "Out:", "Backup:", kJobApproved, "Page.tif",
       "In/TVDApproved/Page.tif", ""},
      {"delete a name above the input", Act::kDelete, "In:", "Out:", "Backup:", kJobInInputFolder,
       ":Victim.tif", "", ""},
      {"approve", Act::kApprove, "In", "Out:", "Backup:", kJobInInputFolder, "Page.tif",
       "In/Page.tif", "In/TVDApproved/Page.tif"},
      {"output", Act::kOutput, "In:", "Out", "Backup:", kJobInInputFolder, "Page.tif",
       "In/Page.tif", "Out/Page.tif"},
      {"back up", Act::kBackup, "In:", "Out:", "Backup", kJobInInputFolder, "Page.tif",
       "In/Page.tif", "Backup/Page.tif"},
      {"back up a name above the input", Act::kBackup, "In:", "Out:", "Backup:", kJobInInputFolder,
       ":Victim.tif", "", ""},
  };
  // This is the sibling that results from joining "In" and "TVDApproved" without a colon. It has
  // to exist, or a wrongly joined path would fail for lack of a folder and the mistake would not
  // show.
  fs::create_directories(vol.Posix("InTVDApproved"));
  // Lists the names directly below the volume. They are sorted because a directory iterator gives
  // them in no particular order, and the lists before and after are compared as they stand.
  const auto topLevel = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(vol.Posix("")))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both victims are written anew for each case, so damage from one case cannot fail the next.
    for (const char* victim : {"Victim.tif", "InTVDApproved/Page.tif"})
      std::ofstream(vol.Posix(victim)) << "VICTIM";
    if (*c.file != '\0') std::ofstream(vol.Posix(c.file)) << "PAGE";
    // Taken after the victims are written, so that they are part of the list the command has to
    // leave unchanged.
    const std::vector<std::string> before = topLevel();
    input.SetFolder(vol.Hfs(c.folder).c_str());
    input.SetOutputFolder(vol.Hfs(c.output).c_str());
    input.SetBackupFolder(vol.Hfs(c.backup).c_str());
    // A new manager that does not load the stored list starts empty, so the job of this case is
    // the only one and sits at index 0.
    CTIFFJobManager list(nullptr);
    list.SetContext({.store = &store, .input = &input});
    ASSERT_TRUE(list.InsertJob(0, Job(1, c.status, {Page({Separation(c.name)})})));
    // Neither this flag nor the commands' results are checked, because some cases may well be
    // refused. What counts is the state of the disk afterwards.
    bool done = false;
    switch (c.act) {
      case Act::kDelete:
        boxes.QueueAnswer(true);
        list.DeleteJob(done);
        break;
      case Act::kApprove:
        boxes.QueueAnswer(true);
        list.ApproveJobs(done);
        break;
      case Act::kOutput:
        boxes.QueueAnswer(true);
        list.Output(OutputLayout::kWithoutSetupFolder, "", done, nullptr);
        break;
      case Act::kBackup:
        list.Backup(nullptr);
        break;
    }
    for (const char* victim : {"Victim.tif", "InTVDApproved/Page.tif"})
      EXPECT_EQ(Bytes(vol.Posix(victim)), std::vector<uint8_t>({'V', 'I', 'C', 'T', 'I', 'M'}))
          << victim;
    EXPECT_EQ(topLevel(), before);  // nothing made or removed beside the folders
    // Three outcomes are possible. With a landing, the page's bytes must be there. With a file but
    // no landing, the file must be gone. With neither, the checks of the victims above are all
    // there is.
    if (*c.landing != '\0') {
      EXPECT_EQ(Bytes(vol.Posix(c.landing)), std::vector<uint8_t>({'P', 'A', 'G', 'E'}));
    } else if (*c.file != '\0') {
      EXPECT_FALSE(fs::exists(vol.Posix(c.file)));
    }
    // Clears the page away for the next case. Removing a file that has already moved is no error
    // for fs::remove; it just returns false.
    for (const char* made : {c.file, c.landing})
      if (*made != '\0') fs::remove(vol.Posix(made));
  }
}

// A 1-bit page from Ghostscript with the header texts of a RIP's TIFF.
class TIFFRewrites : public JobActions {
 protected:
  std::string Make(const char* name, bool withJobNameTag) {
    const std::string posix = vol.Posix(name);
    // Tag 269 is the TIFF DocumentName and 270 the ImageDescription, the two texts the tests below
    // read back through tiffinfo.
    const std::string make =
        "gs -q -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r72 -g64x32 -o '" + posix +
        "' -c 'showpage' >/dev/null 2>&1 && tiffset -s 269 '12. Brochure (C)' '" + posix +
        "' && tiffset -s 270 'Description' '" + posix + "'";
    bool ok = false;
    RunCommand(make, &ok);
    EXPECT_TRUE(ok);
    if (withJobNameTag) {
      // libtiff refuses to set a tag it does not know, so the extender that registers the job name
      // tag has to be installed before the file is opened.
      InstallTIFFTagExtender(0);
      TIFF* tiff = OpenTIFFFile(posix.c_str(), "r+", true);
      EXPECT_NE(tiff, nullptr);
      TIFFSetField(tiff, kTIFFTagJobName, "3. Brochure (C)");
      // The changed tag goes to disk as a new copy of the directory that replaces the old one, so
      // the file still has a single page.
      TIFFRewriteDirectory(tiff);
      TIFFClose(tiff);
    }
    // The job managers take the colon path; the command line tools above needed the POSIX one.
    return vol.Hfs(name);
  }
  static std::string Info(const std::string& posix) {
    return RunCommand("tiffinfo '" + posix + "' 2>&1");
  }
  // Counts the directory headings in tiffdump's output. One directory after a rewrite shows that
  // the old one was replaced; a second would be an extra page.
  static int Directories(const std::string& posix) {
    const std::string dump = RunCommand("tiffdump '" + posix + "' 2>&1");
    int n = 0;
    for (size_t at = dump.find("Directory "); at != std::string::npos;
         at = dump.find("Directory ", at + 1))
      ++n;
    return n;
  }
};

TEST_F(TIFFRewrites, PageNumberAndNamesAreRewrittenInPlace) {
  const std::string page = Make("page.tif", false);
  ASSERT_TRUE(jobs.SetPageNumber(&input, page, 5));
  std::string info = Info(vol.Posix("page.tif"));
  EXPECT_NE(info.find("DocumentName: 5. Brochure (C)"), std::string::npos) << info;
  // The tag counts from 0: page 5 is written as 4 and read back as 5.
  EXPECT_NE(info.find("Page Number: 4-0"), std::string::npos) << info;
  EXPECT_EQ(Directories(vol.Posix("page.tif")), 1);
  {
    // Reads the file back through the page buffer, which adds the 1 again, so writing and reading
    // are shown to agree.
    CTIFFPageBuffer reread;
    ASSERT_TRUE(reread.Open({.path = page.c_str()}));
    EXPECT_EQ(reread.pageNumber, 5);
  }

  // Without tag 32781 or 34756 the description is not the colorant's.
  ASSERT_TRUE(jobs.SetSeparationName(&input, page, "Flyer", "Magenta"));
  info = Info(vol.Posix("page.tif"));
  EXPECT_NE(info.find("DocumentName: 5. Flyer (M)"), std::string::npos) << info;
  EXPECT_NE(info.find("ImageDescription: Description"), std::string::npos) << info;

  // This file has a job name tag besides DocumentName. The new name then goes into the job name
  // tag, DocumentName keeps "12. Brochure (C)", and the description takes the colorant.
  const std::string named = Make("named.tif", true);
  // The second round works on a file that was already rewritten and replaces a longer colorant by
  // a shorter one. The first letter serves as the expected short form, which holds for these two
  // but would not for Black.
  for (const char* colorant : {"Magenta", "Cyan"}) {
    SCOPED_TRACE(colorant);
    ASSERT_TRUE(jobs.SetSeparationName(&input, named, "Flyer", colorant));
    info = Info(vol.Posix("named.tif"));
    EXPECT_NE(info.find(std::string("ImageDescription: ") + colorant), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("3. Flyer (") + colorant[0] + ")"), std::string::npos) << info;
    EXPECT_NE(info.find("DocumentName: 12. Brochure (C)"), std::string::npos) << info;
    EXPECT_EQ(Directories(vol.Posix("named.tif")), 1);
  }
  EXPECT_FALSE(jobs.SetPageNumber(&input, vol.Hfs("missing.tif"), 5));
}

// A RAS file: the "COMPOSE03" header, a 116-byte block at 600 and a name
// record at 800.
std::vector<uint8_t> RASFile() {
  std::vector<uint8_t> b(900, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  // The 10 bytes are the nine characters and their closing zero.
  std::memcpy(&b[0], "COMPOSE03", 10);
  put(80, 12);
  std::memcpy(&b[84], "12. Brochure (C)", 17);
  put(340, 6);
  std::memcpy(&b[344], "Cyan", 5);
  // The colorant text starts at 344, so this field begins 34 bytes later; a rewrite that clears
  // more than that would wipe it.
  put(378, 0x7788);  // the field after the colorant stays
  // The offsets form a chain: the number at 460 leads to the block at 600, and the number 8 bytes
  // into that block, at 608, leads to the record at 800. Each link has to be checked before it is
  // followed.
  put(460, 600);
  put(608, 800);
  std::memcpy(&b[800], "Cyan", 5);
  // Lies 64 bytes into the record, just past the room for the name.
  put(864, 3);  // the record's channel index stays
  return b;
}

TEST_F(JobActions, RASHeadersAreRewrittenOnlyWhereTheyPointInsideTheFile) {
  CRASJobManager ras(nullptr);
  const std::string posix = vol.Posix("page.ras");
  auto write = [&](const std::vector<uint8_t>& b) {
    std::ofstream(posix, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write(RASFile());
  ASSERT_TRUE(ras.SetSeparationName(nullptr, vol.Hfs("page.ras"), "Flyer", "Magenta"));
  ASSERT_TRUE(ras.SetPageNumber(nullptr, vol.Hfs("page.ras"), 5));
  std::vector<uint8_t> expected = RASFile();
  // The job text has 256 bytes, from 84 up to the number at 340. All of them are expected to be
  // cleared, so nothing of the longer old text remains after "5. Flyer (M)".
  std::memset(&expected[84], 0, 256);
  std::memcpy(&expected[84], "5. Flyer (M)", 12);
  std::memcpy(&expected[344], "Magenta", 8);
  std::memcpy(&expected[800], "Magenta", 8);
  // Only the lowest byte of the 32-bit page number changes, from 12 to 5. The number is stored as
  // it is, not counted from 0 as in the TIFF tag.
  expected[80] = 5;
  EXPECT_EQ(Bytes(posix), expected);

  // Gives an intact file with a single number replaced, so that a refusal can be put down to that
  // number alone.
  auto forged = [](size_t at, int32_t v) {
    std::vector<uint8_t> b = RASFile();
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  std::vector<uint8_t> noText = RASFile();
  std::memset(&noText[84], 'x', 256);
  std::vector<uint8_t> cut = RASFile();
  cut.resize(400);
  std::vector<uint8_t> otherKind = RASFile();
  otherKind[8] = '4';
  // In a file of 900 bytes a 116-byte block at 850 would end at 966, and a record at 890 starts
  // inside but does not fit. At 0x7FFFFFF0 adding the record's size would overflow 32 bits, so the
  // check has to be made without such a sum. The file cut to 400 bytes ends before the offset at
  // 460.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"block past the end", forged(460, 850)},
      {"negative block", forged(460, -4)},
      {"record past the end", forged(608, 890)},
      {"record far away", forged(608, 0x7FFFFFF0)},
      {"job text without its end", noText},
      {"another header", otherKind},
      {"header cut short", cut},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    write(c.bytes);
    const std::string kept = vol.Posix("kept.ras");
    // The copy is taken before the call, because a refusal must leave the file byte for byte as it
    // was, without a half-done change to the texts that were still in order.
    fs::copy_file(posix, kept, fs::copy_options::overwrite_existing);
    EXPECT_FALSE(ras.SetSeparationName(nullptr, vol.Hfs("page.ras"), "Flyer", "Magenta"));
    bool same = false;
    RunCommand("cmp -s '" + posix + "' '" + kept + "'", &same);
    EXPECT_TRUE(same);
  }
}

}  // namespace
