// Page operations: the operation dialog's refusals, the run over the open
// jobs (dialog, final question, "to all", refused separations, commit and
// save), and the crop engine against netpbm's pamcut.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "inputs/Connections.h"
#include "inputs/Crop.h"
#include "inputs/JobManager.h"
#include "inputs/PageOperation.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/inputs/PageRows.h"
#include "tests/support/CommandOutput.h"
#include "tools/pgb-make/PgbWriter.h"

namespace fs = std::filesystem;

namespace {

// Three layers are tested here, from single entries up to finished image files. The dialog checks
// work on plain detail records. The runs use a fixture whose scratch volume, scripted dialog and
// scripted message boxes replace the user, so a test queues its answers first, calls
// RunPageOperation, and then compares the files on disk with the job list. Most runs use an engine
// that only copies bytes, which keeps naming, questions and refusals apart from image work. The
// crop tests drive the real engine and compare its rows, read back through the page buffer, with
// an independently cut picture.
std::string FileContents(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OperateDialog, RefusesNamesAndRectanglesOutsideTheImage) {
  SOperationDetails crop;
  crop.kind = OperationKind::kCrop;
  crop.fileName = "C.tif";
  crop.imageWidth = 100;
  crop.imageHeight = 50;
  // The table sits on both sides of each limit of the 100 x 50 image. For example, {99, 49, 1, 1}
  // ends exactly at 100 and 50 and passes, while {50, 0, 51, 10} ends at 101 and is refused.
  const struct {
    int32_t left, top, width, height;
    const char* refusal;
  } rectangles[] = {
      {0, 0, 100, 50, ""},
      {99, 49, 1, 1, ""},
      {0, 0, 0, 10, "Please enter a valid (positive) value for Width."},
      {-1, 0, 10, 10, "Please enter a valid (positive) Left coordinate."},
      {0, -1, 10, 10, "Please enter a valid (positive) Top coordinate."},
      {0, 0, 10, 0, "Please enter a valid (positive) value for Height."},
      {100, 0, 1, 1, "Left and Top coordinates must be within the image boundaries."},
      {0, 50, 1, 1, "Left and Top coordinates must be within the image boundaries."},
      {50, 0, 51, 10, "Crop area extends beyond image boundaries."},
      {0, 10, 10, 41, "Crop area extends beyond image boundaries."},
  };
  // Each rectangle goes into a fresh copy, so no value carries over from the row before.
  for (const auto& r : rectangles) {
    SOperationDetails d = crop;
    d.cropLeft = r.left, d.cropTop = r.top, d.cropWidth = r.width, d.cropHeight = r.height;
    EXPECT_EQ(CheckOperationEntries(d), r.refusal) << r.left << "," << r.top;
  }
  SOperationDetails modify;
  modify.kind = OperationKind::kModify;
  // The entries are checked one after another, and the first missing one gives the message:
  // colour, then file, then job. The crop record above passes with its colour and job names unset,
  // so these two are demanded for a modify but not for a crop.
  EXPECT_EQ(CheckOperationEntries(modify), "Please enter a Color Name.");
  modify.colorantName = "Cyan";
  EXPECT_EQ(CheckOperationEntries(modify), "Please enter a File Name.");
  modify.fileName = "C.tif";
  EXPECT_EQ(CheckOperationEntries(modify), "Please enter a Job Name.");
  modify.jobName = "Job";
  EXPECT_EQ(CheckOperationEntries(modify), "");

  // Lengths in the input's unit at 300 dpi.
  EXPECT_EQ(LengthToPixels(1.0, 0, 300), 300);
  // Each of these lengths is one inch, so each gives 300 pixels at 300 dpi: unit 1 counts
  // centimetres, unit 3 millimetres and unit 4 points of 1/72 inch. Unit 2 is already in pixels,
  // so 17 stays 17 whatever the resolution.
  EXPECT_EQ(LengthToPixels(2.54, 1, 300), 300);
  EXPECT_EQ(LengthToPixels(25.4, 3, 300), 300);
  EXPECT_EQ(LengthToPixels(72.0, 4, 300), 300);
  EXPECT_EQ(LengthToPixels(17.0, 2, 300), 17);

  // A refused entry keeps the dialog open for the next step.
  CScriptedOperateDialog dialog;
  // The first step answers OK with a width of 0 and is refused; the second corrects the width to
  // 30. The record starts at 10, so finding 30 afterwards shows that the second step's edit was
  // the one kept.
  dialog.steps.push_back({[](SOperationDetails& d) { d.cropWidth = 0; }, OperateAnswer::kOK});
  dialog.steps.push_back({[](SOperationDetails& d) { d.cropWidth = 30; }, OperateAnswer::kToAll});
  SOperationDetails d = crop;
  d.cropWidth = 10, d.cropHeight = 10;
  ASSERT_TRUE(RunOperateDialog(dialog, d));
  EXPECT_EQ(d.cropWidth, 30);
  // "To all" counts as acceptance, like OK; the difference reaches the caller only through this
  // field.
  EXPECT_EQ(d.applyToAll, 1);
  EXPECT_EQ(dialog.refusals,
            std::vector<std::string>{"Please enter a valid (positive) value for Width."});
  EXPECT_FALSE(RunOperateDialog(dialog, d));  // an empty script cancels
}

// An engine that writes each source's bytes and "+" as its result.
class CopyEngine : public COperationManager {
 public:
  void InitDetails(SOperationDetails& d) override { d.kind = OperationKind::kClean; }
  // Accepts without opening anything, so the sources can be short text files instead of real page
  // images.
  bool OpenPageBuffer(CPageBuffer&, const SOperationDetails&) override { return true; }
  // The run asks this before anything else; the later question for each job has a wording of its
  // own.
  std::string GetConfirmText() const override { return "Clean?"; }
  // Becomes the head of the warning when a separation is refused, followed by a colon and the path
  // of the file.
  std::string GetErrorText() const override { return "Error Cleaning"; }
  std::string GetCommandName() const override { return ""; }
  std::string GetProgressText() const override { return ""; }
  std::string GetDoneText() const override { return ""; }
  // Reads each source and writes only to its temporary path. Giving the result its final name and
  // entering it in the job is left to the run, so a test that finds "A.tif+" under the new name
  // has also seen that step work.
  bool Execute(CCoreHelper*) override {
    for (int32_t i = 0; i < GetCount(); ++i) {
      const SOperationDetails& d = GetDetails(i);
      std::string posix;
      // The details hold colon-separated paths, which must be converted before a standard stream
      // can open them. WriteFileReplacing takes the colon form directly.
      if (!PathToFileRef(d.sourcePath.c_str(), &posix)) return false;
      const std::string bytes = FileContents(posix) + "+";
      if (!WriteFileReplacing(d.temporaryPath.c_str(), bytes.data(),
                              static_cast<int64_t>(bytes.size())))
        return false;
    }
    return true;
  }
};

// One input folder and one store on a scratch volume, new for each test. A test adds jobs, fills
// the dialog steps and the box answers, and then starts the run.
class PageOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(vol.Posix("In"));
    fs::create_directories(vol.Posix("Data"));
    input.SetName("Hot");
    input.SetFolder(vol.Hfs("In:").c_str());
    input.connectionId = 1;
    // The manager gets only pointers to the store and the input, so both must live as long as it
    // is used; as fixture members they do.
    jobs.SetContext({.store = &store, .input = &input});
  }
  // Appends an open job of one page with a selected separation for each file name. A name given
  // twice makes two separations over one file, which the test of shared files relies on.
  void AddJob(int32_t number, const std::vector<std::string>& files) {
    SJobEntry job;
    job.jobNumber = number;
    job.status = kJobInInputFolder;
    job.open = 1;
    job.SetDisplayName(("Job " + std::to_string(number)).c_str());
    SPageEntry page;
    page.pageNumber = 1;
    page.channelsInFile = 1;
    for (size_t i = 0; i < files.size(); ++i) {
      // Each file contains its own name, so the content of a result tells which source it came
      // from. The stream is a temporary that closes at the end of the statement, so the bytes are
      // on disk before the run reads them.
      std::ofstream(vol.Posix("In/" + files[i])) << files[i];
      SSeparationEntry s;
      SetTextField(s.path, files[i].c_str());
      SetTextField(s.colorantName, "Cyan");
      s.indexInFile = 0;
      s.selected = 1;
      page.InsertSeparation(static_cast<int32_t>(i), s);
    }
    job.InsertPage(0, page);
    // A failure here leaves only this helper, not the test that called it. Inserting at the
    // current count keeps the jobs in the order they were added.
    ASSERT_TRUE(jobs.InsertJob(jobs.GetJobCount(), job));
  }
  // Returns the stored names in list order, so a comparison checks the position of a result as
  // well as its name.
  std::vector<std::string> Paths(int32_t job) {
    std::vector<std::string> paths;
    const SPageEntry& page = jobs.GetJob(job)->GetPage(0);
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
      paths.push_back(page.GetSeparation(s).path);
    return paths;
  }
  // Looks for text files directly in the input folder; subfolders are not searched.
  bool AnyNotesFile() {
    for (const auto& e : fs::directory_iterator(vol.Posix("In")))
      if (e.path().extension() == ".txt") return true;
    return false;
  }
  // Builds a dialog step that changes the file name and nothing else. The pointer is captured, not
  // the text, so the name must outlive the step, as a string literal does.
  static CScriptedOperateDialog::Step Name(const char* file, OperateAnswer answer) {
    return {[file](SOperationDetails& d) { d.fileName = file; }, answer};
  }

  // Members are destroyed in reverse order, so the volume comes first to outlast the store that
  // lies on it, and the dialog comes before the helper that holds its address.
  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
  CDataBase store{"Disk:Data:"};
  CTIFFConnection input;
  CTIFFJobManager jobs{nullptr};
  CScriptedOperateDialog dialog;
  COperateCoreHelper helper{&dialog};
};

TEST_F(PageOperations, TheFinalQuestionComesOncePerJobAfterItsLastSeparation) {
  AddJob(1, {"A.tif", "B.tif"});
  AddJob(2, {"C.tif"});
  // The first name is the source's own: the dialog comes back with a warning.
  dialog.steps = {Name("A.tif", OperateAnswer::kOK), Name("A2.tif", OperateAnswer::kOK),
                  Name("B2.tif", OperateAnswer::kOK), Name("C2.tif", OperateAnswer::kOK)};
  // Three answers: one for the engine's opening question and one final confirmation for each of
  // the two jobs.
  for (int i = 0; i < 3; ++i) boxes.QueueAnswer(true);
  CopyEngine engine;
  ASSERT_TRUE(jobs.RunPageOperation(engine, &helper));
  EXPECT_TRUE(engine.done);
  // Only the first step causes a warning, because it would give the result the name of its own
  // source. The next step answers for the same separation, so four steps serve three separations.
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Please enter a new File Name."});
  EXPECT_EQ(
      boxes.okCancelQuestions,
      (std::vector<std::string>{"Clean?", "Please Confirm that you want to Clean these Separations",
                                "Please Confirm that you want to Clean these Separations"}));
  // Results beside their sources, selected in their place.
  EXPECT_EQ(Paths(0), (std::vector<std::string>{"A2.tif", "A.tif", "B2.tif", "B.tif"}));
  EXPECT_EQ(Paths(1), (std::vector<std::string>{"C2.tif", "C.tif"}));
  // The "+" comes from the engine, and the source keeps its content without it.
  EXPECT_EQ(FileContents(vol.Posix("In/B2.tif")), "B.tif+");
  EXPECT_EQ(FileContents(vol.Posix("In/A.tif")), "A.tif");
  EXPECT_FALSE(AnyNotesFile());
  // A second manager reads the jobs back from the store, which shows that the run saved them and
  // did not only change the list in memory. The 4 separations are two sources and two results.
  CTIFFJobManager reloaded(nullptr);
  reloaded.SetContext({.store = &store, .input = &input});
  ASSERT_TRUE(reloaded.LoadJobs());
  EXPECT_EQ(reloaded.GetJob(0)->GetPage(0).GetSeparationCount(), 4);
}

TEST_F(PageOperations, ToAllGivesLaterResultsNamesOfTheirOwn) {
  AddJob(1, {"A.tif", "B.tif"});
  AddJob(2, {"C.tif"});
  // Occupies the first numbered name for C.tif, so the run has to move on to "C (2).tif".
  std::ofstream(vol.Posix("In/C (1).tif")) << "taken";
  // A single step is enough: the run must not open the dialog again for B.tif and C.tif.
  dialog.steps = {Name("A new.tif", OperateAnswer::kToAll)};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  CopyEngine engine;
  ASSERT_TRUE(jobs.RunPageOperation(engine, &helper));
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_EQ(boxes.okCancelQuestions.size(), 2u);  // asked at once, then never again
  // The typed name goes to the first result only. A later one takes its own source's name with a
  // number, so B.tif gives "B (1).tif".
  EXPECT_EQ(Paths(0), (std::vector<std::string>{"A new.tif", "A.tif", "B (1).tif", "B.tif"}));
  EXPECT_EQ(Paths(1), (std::vector<std::string>{"C (2).tif", "C.tif"}));
  // The sources are untouched.
  for (const char* f : {"A.tif", "B.tif", "C.tif"})
    EXPECT_EQ(FileContents(vol.Posix(std::string("In/") + f)), f);
  EXPECT_EQ(FileContents(vol.Posix("In/C (2).tif")), "C.tif+");
  EXPECT_EQ(FileContents(vol.Posix("In/C (1).tif")), "taken");
}

TEST_F(PageOperations, ASeparationSharingItsFileIsRefusedBeforeAnythingIsWritten) {
  AddJob(1, {"A.tif"});
  AddJob(2, {"Composite.tif", "Composite.tif"});
  // Turns the two entries into channels 0 and 1 of one two-channel file, so neither has the file
  // to itself.
  SPageEntry& shared = jobs.GetJob(1)->GetPage(0);
  shared.channelsInFile = 2;
  shared.GetSeparation(1).indexInFile = 1;
  dialog.steps = {Name("A2.tif", OperateAnswer::kOK)};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  CopyEngine engine;
  // The run is all or nothing. Job 1 was answered completely and could have been written, but the
  // refusal in job 2 leaves it with no result, no temporary file and an unchanged list.
  EXPECT_FALSE(jobs.RunPageOperation(engine, &helper));
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_EQ(boxes.warnings[0], "Error Cleaning:\r  Disk:In:Composite.tif");
  EXPECT_FALSE(fs::exists(vol.Posix("In/A2.tif")));
  EXPECT_FALSE(fs::exists(vol.Posix("In/A.tmp")));
  EXPECT_FALSE(AnyNotesFile());
  EXPECT_EQ(Paths(0), std::vector<std::string>{"A.tif"});
}

// A result's name that would lie outside the job's folder (a leading ":"
// climbs out of it) is asked for again, and a stored name that would is
// refused before anything is read or written: ":Outside.tif" wrote the
// result above the input folder, ":Victim.tif" read and replaced the file
// there.
TEST_F(PageOperations, NamesThatWouldLieOutsideTheJobsFolderAreRefused) {
  AddJob(1, {"A.tif"});
  dialog.steps = {Name(":Outside.tif", OperateAnswer::kOK), Name("A2.tif", OperateAnswer::kOK)};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  CopyEngine engine;
  ASSERT_TRUE(jobs.RunPageOperation(engine, &helper));
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Please enter a new File Name."});
  // The refused name would resolve to the volume's root, one level above the input folder, so that
  // is where the test looks for it.
  EXPECT_FALSE(fs::exists(vol.Posix("Outside.tif")));
  EXPECT_EQ(FileContents(vol.Posix("In/A2.tif")), "A.tif+");
  EXPECT_EQ(Paths(0), (std::vector<std::string>{"A2.tif", "A.tif"}));

  std::ofstream(vol.Posix("Victim.tif")) << "VICTIM";
  AddJob(2, {"B.tif"});
  // The name is set in the entry after the job exists, because AddJob would otherwise create a
  // file under it.
  SetTextField(jobs.GetJob(1)->GetPage(0).GetSeparation(0).path, ":Victim.tif");
  // Job 1 now holds a result and its source. Both are deselected so that the second run meets only
  // the separation of job 2.
  for (int32_t s = 0; s < 2; ++s) jobs.GetJob(0)->GetPage(0).GetSeparation(s).selected = 0;
  boxes.warnings.clear();
  dialog.steps = {Name("B2.tif", OperateAnswer::kOK)};
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  CopyEngine refused;
  EXPECT_FALSE(jobs.RunPageOperation(refused, &helper));
  // The double colon comes from joining the folder "Disk:In:" with the stored ":Victim.tif"; the
  // second colon steps up one folder.
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Error Cleaning:\r  Disk:In::Victim.tif"});
  EXPECT_EQ(FileContents(vol.Posix("Victim.tif")), "VICTIM");
  EXPECT_FALSE(fs::exists(vol.Posix("Victim.tmp")));
  EXPECT_FALSE(fs::exists(vol.Posix("In/B2.tif")));
}

// ---- Crop ----

// A Ghostscript page as PBM (netpbm's tifftopnm of a tiffg4 file).
struct CropSource {
  // Path of the picture file that pamcut cuts. The raster below holds the same pixels, from which
  // the page file is made, so both sides of the comparison start from one image.
  std::string pbm;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> raster;
};

// Draws a page with Ghostscript, converts it to PBM and reads it into memory. Both programs must
// be installed for the tests that use it.
CropSource MakeSource(const platform::ScratchVolume& vol) {
  CropSource s;
  s.pbm = vol.Posix("page.pbm");
  const std::string tif = vol.Posix("page.tif");
  bool ok = false;
  // The width of 203 is 25 bytes and 3 bits, so each row ends in a partly used byte. The diagonal
  // line and the text differ from row to row and column to column, which makes a cut that is off
  // by one pixel visible.
  RunCommand("gs -q -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r72 -g203x150 -o '" + tif +
                 "' -c '3 setlinewidth 0 0 moveto 203 150 lineto stroke "
                 "/Helvetica findfont 47 scalefont setfont 7 40 moveto (Crop8) show "
                 "20 120 moveto (ab) show showpage' >/dev/null 2>&1 && tifftopnm '" +
                 tif + "' > '" + s.pbm + "' 2>/dev/null",
             &ok);
  // These checks do not stop the function, because a fatal assertion can only be used where
  // nothing is returned.
  EXPECT_TRUE(ok);
  int32_t depth = 0;
  std::string error;
  EXPECT_TRUE(ReadNetpbm(s.pbm, &s.width, &s.height, &depth, &s.raster, &error)) << error;
  return s;
}

TEST(Crop, ShiftedRowsReadNothingPastTheSourceRow) {
  // A row of exactly 4 bytes on the heap: a read of a fifth byte is caught.
  const auto source = std::make_unique<uint8_t[]>(4);
  const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
  std::copy(bytes, bytes + 4, source.get());
  uint8_t out[4] = {};
  // Takes 29 pixels from pixel 3 of a 32-pixel row, which uses the source to its last bit. The
  // fourth output byte has only 5 bits left to take, and the rest must be filled with zeros
  // instead of bits from a next byte.
  CropBitRow(source.get(), 4, 3, 32, 29, out, 4);
  // Shifting the row as one number gives 0x91A2B3C0, so the expected bytes are 91, A2, B3 and C0.
  const uint32_t whole = 0x12345678u << 3;
  EXPECT_EQ(out[0], uint8_t(whole >> 24));
  EXPECT_EQ(out[1], uint8_t(whole >> 16));
  EXPECT_EQ(out[2], uint8_t(whole >> 8));
  EXPECT_EQ(out[3], uint8_t(whole));
}

TEST(Crop, EveryLeftModulo8InBothByteOrdersEqualsPamcut) {
  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
  const CropSource source = MakeSource(vol);
  ASSERT_EQ(source.width, 203);
  for (bool highByteFirst : {true, false}) {
    PgbLayout layout;
    layout.width = source.width;
    layout.height = source.height;
    // With 150 rows, bands of 16 leave a last band of only 6 rows.
    layout.bandHeight = 16;
    layout.version = 14;  // a header with the colour name the copies rewrite
    layout.highByteFirst = highByteFirst;
    layout.channels.push_back({.name = "Black", .raster = source.raster});
    std::string error;
    ASSERT_TRUE(WritePgbFile(layout, vol.Posix("page.pgb"), &error)) << error;
    struct Rect {
      int32_t left, top, width, height;
    };
    std::vector<Rect> rects;
    // Lefts 0 to 15 meet every bit shift twice, in the first and in the second byte. The width
    // shrinks as the left grows, so the right edge stays at 90, while the tops run from 3 to 18
    // and cross from the first band into the second.
    for (int32_t left = 0; left < 16; ++left) rects.push_back({left, 3 + left, 90 - left, 40});
    rects.push_back({source.width - 61, 150 - 37, 61, 37});  // at the right and bottom edges
    rects.push_back({0, 0, source.width, source.height});    // the whole page
    // Rows 16 to 47 fill bands 1 and 2 exactly; the extra row added by the engine then opens band
    // 3.
    rects.push_back({13, 16, 77, 32});                       // whole bands
    for (const Rect& r : rects) {
      SCOPED_TRACE(std::to_string(highByteFirst) + " " + std::to_string(r.left) + "," +
                   std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height));
      CRIPConnection rip;
      // A new engine for each rectangle, so index 0 below is the separation just added.
      CCropManager crop;
      crop.SetConnection(&rip);
      SOperationDetails d;
      crop.InitDetails(d);
      d.sourcePath = vol.Hfs("page.pgb");
      // No job manager commits the result here, so the finished crop stays in the temporary file
      // and is read from there.
      d.temporaryPath = vol.Hfs("page.tmp");
      d.colorantName = "Black";
      d.cropLeft = r.left, d.cropTop = r.top, d.cropWidth = r.width, d.cropHeight = r.height;
      ASSERT_TRUE(crop.AddSeparation(CRIPJobManager(nullptr).NewPageBuffer(), d));
      ASSERT_TRUE(crop.RunOperation(nullptr));
      // One more column and row except at the page's edges.
      const int32_t w = r.width + (r.left + r.width < source.width ? 1 : 0);
      const int32_t h = r.height + (r.top + r.height < source.height ? 1 : 0);
      // The engine writes the widened size back into the details, where later steps can read the
      // true size of the result.
      EXPECT_EQ(crop.GetDetails(0).cropWidth, w);
      EXPECT_EQ(crop.GetDetails(0).cropHeight, h);

      const std::string cut = vol.Posix("cut.pbm");
      bool ok = false;
      RunCommand("pamcut -left " + std::to_string(r.left) + " -top " + std::to_string(r.top) +
                     " -width " + std::to_string(w) + " -height " + std::to_string(h) + " '" +
                     source.pbm + "' > '" + cut + "'",
                 &ok);
      ASSERT_TRUE(ok);
      int32_t cw = 0, ch = 0, depth = 0;
      std::vector<uint8_t> expected;
      ASSERT_TRUE(ReadNetpbm(cut, &cw, &ch, &depth, &expected, &error)) << error;
      // ReadRows puts the bytes of low-byte-first files back in order and clears the bits past the
      // last pixel, so one expected picture serves both byte orders.
      EXPECT_EQ(ReadRows(vol.Hfs("page.tmp"), w, h), expected);
    }
  }
}

TEST_F(PageOperations, CropsOfOneSizeShareACroppedCopyOfThePage) {
  PgbLayout layout;
  layout.width = 64;
  layout.height = 40;
  layout.bandHeight = 16;
  layout.version = 14;
  layout.highByteFirst = true;
  // The job below is held, and its pages are looked for in this subfolder although the entries
  // store bare file names.
  fs::create_directories(vol.Posix("In/TVDHold"));
  for (const char* name : {"Cyan", "Magenta", "Yellow"}) {
    // 64 pixels at one bit each are 8 bytes a row, so the raster is 8 x 40 = 320 bytes.
    layout.channels = {{.name = name, .raster = std::vector<uint8_t>(8 * 40, 0x5A)}};
    std::string error;
    ASSERT_TRUE(WritePgbFile(layout, vol.Posix(std::string("In/TVDHold/") + name + ".pgb"), &error))
        << error;
  }
  CRIPConnection rip;
  rip.SetName("RIP");
  rip.SetFolder(vol.Hfs("In:").c_str());
  rip.connectionId = 2;
  CRIPJobManager rips(nullptr);
  rip.currentJobIndex = 0;
  rips.SetContext({.store = &store, .input = &rip});
  SJobEntry job;
  job.jobNumber = 5;
  job.status = kJobHeld;
  job.open = 1;
  SPageEntry page;
  page.pageNumber = 1;
  page.width = 64;
  page.height = 40;
  page.channelsInFile = 1;
  page.separationsInHeader = 1;
  for (const char* name : {"Cyan", "Magenta", "Yellow"}) {
    SSeparationEntry s;
    SetTextField(s.path, (std::string(name) + ".pgb").c_str());
    SetTextField(s.colorantName, name);
    s.indexInFile = 0;
    s.selected = 1;
    page.InsertSeparation(page.GetSeparationCount(), s);
  }
  job.InsertPage(0, page);
  ASSERT_TRUE(rips.InsertJob(0, job));

  // Cyan and Magenta to 20 x 10 (21 x 11 once widened), Yellow to 30 x 10;
  // each keeps its own name by overwriting in place.
  dialog.steps = {{[](SOperationDetails& d) { d.cropWidth = 20, d.cropHeight = 10; }},
                  {[](SOperationDetails& d) { d.cropWidth = 20, d.cropHeight = 10; }},
                  {[](SOperationDetails& d) { d.cropWidth = 30, d.cropHeight = 10; }}};
  // One answer for the engine's opening question and one for the single job's final confirmation.
  for (int i = 0; i < 2; ++i) boxes.QueueAnswer(true);
  CCropManager crop;
  crop.SetCropSize(64, 40, 300, 300, 0);
  ASSERT_TRUE(rips.RunPageOperation(crop, &helper));
  const SJobEntry& result = *rips.GetJob(0);
  ASSERT_EQ(result.GetPageCount(), 2);  // the source page went: all its separations moved
  EXPECT_TRUE(crop.pageRemoved);
  // Separations are grouped by their widened size: 20 x 10 becomes 21 x 11 for Cyan and Magenta,
  // and 30 x 10 becomes 31 x 11 for Yellow, which gets a page of its own.
  const struct {
    int32_t width, height;
    std::vector<std::string> paths;
  } copies[] = {{21, 11, {"Cyan.pgb", "Magenta.pgb"}}, {31, 11, {"Yellow.pgb"}}};
  for (int32_t p = 0; p < 2; ++p) {
    const SPageEntry& copy = result.GetPage(p);
    EXPECT_EQ(copy.derived, 1);
    EXPECT_EQ(copy.derivationKind, 2);
    // Chosen for viewing with its separations, not selected whole.
    EXPECT_EQ(copy.shown, 1);
    EXPECT_EQ(copy.listMark, 0);
    EXPECT_EQ(copy.width, copies[p].width);
    EXPECT_EQ(copy.height, copies[p].height);
    std::vector<std::string> paths;
    for (int32_t s = 0; s < copy.GetSeparationCount(); ++s)
      paths.push_back(copy.GetSeparation(s).path);
    EXPECT_EQ(paths, copies[p].paths);
  }
  // A row of 31 pixels takes 4 bytes, so 11 rows give 44. ReadRows also checks the width and
  // height stored in the file that was overwritten.
  EXPECT_EQ(ReadRows(vol.Hfs("In:TVDHold:Yellow.pgb"), 31, 11).size(), 4u * 11);
  EXPECT_EQ(boxes.okCancelQuestions.back(),
            "Please confirm that you want to Crop these Separations");

  // A separation of a copy can be viewed, and Delete Pages takes the
  // selected separation alone: the copy keeps the others.
  SJobEntry& cropped = *rips.GetJob(0);
  // Deselects Magenta and Yellow, which leaves Cyan as the only separation to delete.
  cropped.GetPage(0).GetSeparation(1).selected = 0;
  cropped.GetPage(1).GetSeparation(0).selected = 0;
  EXPECT_TRUE(rips.GetSelectionStatus()[0]);
  boxes.QueueAnswer(true);
  bool jobRemoved = false, pageRemoved = false, listChanged = false;
  ASSERT_TRUE(rips.DeletePages(jobRemoved, pageRemoved, listChanged));
  // The page stays because Magenta is still on it.
  ASSERT_FALSE(jobRemoved || pageRemoved);
  const SPageEntry& kept = rips.GetJob(0)->GetPage(0);
  EXPECT_EQ(rips.GetJob(0)->GetPageCount(), 2);
  ASSERT_EQ(kept.GetSeparationCount(), 1);
  EXPECT_STREQ(kept.GetSeparation(0).path, "Magenta.pgb");
  // Deleting the separation removes its file too, while the files of the two that were not
  // selected remain.
  EXPECT_FALSE(fs::exists(vol.Posix("In/TVDHold/Cyan.pgb")));
  EXPECT_TRUE(fs::exists(vol.Posix("In/TVDHold/Magenta.pgb")));
  EXPECT_TRUE(fs::exists(vol.Posix("In/TVDHold/Yellow.pgb")));
}

}  // namespace
