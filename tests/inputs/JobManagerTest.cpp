// The job list: saving and loading the job-list file (whole or not at all),
// damaged and older records, descriptions, the selection status, separations
// moved between pages, turned copies and the values of the input kinds.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colour/ColorLibrary.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/files/ScratchVolume.h"
#include "roam/DownSampleManager.h"
#include "tests/support/CommandOutput.h"

namespace fs = std::filesystem;
using platform::ScratchVolume;

namespace {

// Checks the job managers against real SQLite files on a scratch volume, which stands in for the
// folders of an installation. Small builders make separations, pages and jobs in memory, and the
// fixture's managers share one store and one input, so what one manager saves another can load and
// compare. Saving is tested by cutting the writes short at a chosen record, in this process or in
// a forked child, and then loading again. Other tests put raw records into the file by hand, or
// work on the list in memory with tables of expected values. The last test needs no store and
// compares the constants and factories of the input kinds.
constexpr RecordType kRIPJ = MakeRecordType("RIPJ");
constexpr RecordType kRIPP = MakeRecordType("RIPP");
constexpr RecordType kRIPS = MakeRecordType("RIPS");
// Appears as eight hex digits in the file name 0000002A.data that the fixture expects, so the two
// must change together.
constexpr int32_t kConnectionId = 0x2A;

// The path is the colorant name plus ".tif", and later tests expect exactly such names. The
// default coverage of -1 stands for an unknown value: descriptions then show the name without a
// percentage.
SSeparationEntry SeparationOf(const char* colorant, double coverage = -1.0) {
  SSeparationEntry s;
  SetTextField(s.colorantName, colorant);
  SetTextField(s.path, (std::string(colorant) + ".tif").c_str());
  s.indexInFile = 0;
  s.coverage = coverage;
  return s;
}

// The header's separation count is not set here, so a test that looks at it must fill it in. The
// helpers check with EXPECT because ASSERT cannot be used in a function that returns a value.
SPageEntry PageOf(int32_t number, std::vector<SSeparationEntry> separations = {}) {
  SPageEntry p;
  p.pageNumber = number;
  p.width = 800;
  p.height = 600;
  // Both directions are equal on purpose: the selection test changes only the vertical value and
  // expects flag 5 to go out.
  p.horizontalResolution = p.verticalResolution = 300.0;
  p.rasterDepth = 1;
  p.channelsInFile = 1;
  for (size_t i = 0; i < separations.size(); ++i)
    EXPECT_TRUE(p.InsertSeparation(static_cast<int32_t>(i), separations[i]));
  return p;
}

// Builds the job in memory only. It has no record in the file until a manager holding it has
// saved.
SJobEntry JobEntryOf(int32_t number, int32_t status, std::vector<SPageEntry> pages,
                     bool open = true) {
  SJobEntry j;
  j.jobNumber = number;
  j.status = status;
  j.open = open ? 1 : 0;
  EXPECT_TRUE(j.SetDisplayName(("Job " + std::to_string(number)).c_str()));
  EXPECT_TRUE(j.SetDeviceName("Imagesetter"));
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_TRUE(j.InsertPage(static_cast<int32_t>(i), pages[i]));
  return j;
}

// The stored form of a whole job, pages and separations included, with
// record ids left out: equal lists give equal texts.
std::vector<uint8_t> Stored(const SJobEntry& job) {
  std::vector<uint8_t> all;
  auto add = [&all](std::span<const uint8_t> bytes) {
    // The id fills the first four bytes of all three record kinds. Skipping it lets a job that was
    // renumbered by a save still compare equal to its earlier copy.
    all.insert(all.end(), bytes.begin() + 4, bytes.end());
  };
  // The array is not cleared, so the comparison relies on ToRecord filling the bytes after the id.
  std::array<uint8_t, kJobRecordSize> j;
  job.ToRecord(j);
  add(j);
  // Each page is followed directly by its own separations, so a separation that ends up under
  // another page changes the result even if the records themselves are equal.
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    std::array<uint8_t, kPageRecordSize> pr;
    job.GetPage(p).ToRecord(pr);
    add(pr);
    for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s) {
      std::array<uint8_t, kSeparationRecordSize> sr;
      job.GetPage(p).GetSeparation(s).ToRecord(sr);
      add(sr);
    }
  }
  return all;
}

// A store whose writes fail from a chosen one on (0: the first), or whose
// process dies there.
class FailingJobStore : public CDataBase {
 public:
  using CDataBase::CDataBase;
  // A negative value switches the failures off, and writes are then not counted either.
  int32_t failFrom = -1;
  // Counts only while failFrom is 0 or more and is never reset here. A test that arms the store a
  // second time must set it back to 0 first.
  int32_t writes = 0;
  bool crash = false;
  bool WriteRecord(const void* source, int32_t size, RecordType type, int32_t id) override {
    // The count is compared before it goes up: with failFrom at 4, writes 0 to 3 pass and the
    // fifth fails, as do those after it.
    if (failFrom >= 0 && writes++ >= failFrom) {
      // _exit runs no destructors and flushes nothing, so the open database is left as a killed
      // process would leave it. Code 0 tells the parent that the chosen write was reached.
      if (crash) _exit(0);
      return false;
    }
    return CDataBase::WriteRecord(source, size, type, id);
  }
};

// Records the header rewrites a job manager asks for.
class RecordingJobManager : public CTIFFJobManager {
 public:
  using CTIFFJobManager::CTIFFJobManager;
  // Path and count in the order of the calls, because the order of the rewrites is tested too.
  std::vector<std::pair<std::string, int32_t>> counts;
  // Reports success without opening a file, so separations can be moved although their .tif files
  // do not exist.
  bool SetNumSeparations(CConnection*, const std::string& path, int32_t count) override {
    counts.emplace_back(path, count);
    return true;
  }
};

// The order of the members matters: vol comes first because filePosix is built from it, and it is
// destroyed last, after the store that works on the volume.
class JobManagerTest : public ::testing::Test {
 protected:
  ScratchVolume vol{"Jobs"};
  FailingJobStore db{"Jobs:Viewer:Data:"};
  CTIFFConnection input;
  std::string fileHfs = "Jobs:Viewer:Data:VTUsers:FFFFFFFF:VTTIFF:VTConnections:0000002A.data";
  std::string filePosix =
      vol.Posix("Viewer/Data/VTUsers/FFFFFFFF/VTTIFF/VTConnections/0000002A.data");

  JobManagerTest() {
    input.connectionId = kConnectionId;
    // The folder the separation paths are relative to. Expected full paths such as In:Yellow.tif
    // start here.
    input.SetFolder(vol.Hfs("In:").c_str());
    // Shown as "[Back]" for a back-side page without a label of its own; a label such as "Verso"
    // takes its place.
    input.SetBackSideLabel("Back");
  }

  // Returns a manager with an empty list over the fixture's store and input. Since the store is
  // shared, a second manager that calls LoadJobs shows what is in the file and not what the first
  // one holds in memory. The context keeps plain pointers, so a manager must not outlive the
  // fixture.
  template <class Manager = CTIFFJobManager>
  std::unique_ptr<Manager> Manage() {
    auto m = std::make_unique<Manager>(nullptr);
    JobManagerContext context;
    context.store = &db;
    context.input = &input;
    m->SetContext(context);
    return m;
  }

  // Three jobs: 2 pages of 2 separations, 1 page of 1, 1 page of 3.
  std::unique_ptr<CTIFFJobManager> ThreeJobs() {
    auto m = Manage();
    SJobEntry a = JobEntryOf(101, kJobInInputFolder,
                             {PageOf(1, {SeparationOf("Cyan", 12.5), SeparationOf("Black", 80.0)}),
                              PageOf(2, {SeparationOf("Cyan"), SeparationOf("Black")})});
    // These values, and those of the next job, give the comparison after a load something to find
    // in fields that the builders leave alone.
    a.GetPage(1).SetSideLabel("Front");
    a.GetPage(1).backSide = 1;
    a.polarity = 2;
    a.inkSetId = 7;
    SJobEntry b = JobEntryOf(102, kJobApproved, {PageOf(1, {SeparationOf("Spot Red", 3.0)})});
    // A mirrored copy turned by 90. The crop test relies on it to see 800 x 600 become 600 x 800.
    b.GetPage(0).derived = 1;
    b.GetPage(0).derivationKind = 1;
    b.GetPage(0).rotation = 90;
    b.GetPage(0).mirrored = 1;
    b.GetPage(0).GetSeparation(0).displayColor[0] = 200;
    SJobEntry c = JobEntryOf(
        103, kJobRejected,
        {PageOf(5, {SeparationOf("Cyan"), SeparationOf("Magenta"), SeparationOf("Yellow")})});
    // Three channels with indexes 0 to 2 describe separations that share a file, unlike the
    // one-channel pages of job 0. IsSameFormat is expected to tell the two apart.
    c.GetPage(0).channelsInFile = 3;
    for (int32_t s = 0; s < 3; ++s) c.GetPage(0).GetSeparation(s).indexInFile = s;
    EXPECT_TRUE(m->InsertJob(0, a));
    EXPECT_TRUE(m->InsertJob(1, b));
    EXPECT_TRUE(m->InsertJob(2, c));
    m->SetCompositeIdCounter(17);
    return m;
  }

  // Reads the file with the sqlite3 command-line tool, so the check does not depend on the store's
  // own reading code. The result has one line per record with type, id and size in bytes. The tool
  // must be on the search path.
  std::string SqlRecords() {
    return RunCommand("sqlite3 '" + filePosix +
                      "' \"SELECT type || ' ' || id || ' ' || length(bytes) FROM records ORDER BY "
                      "type, id\"");
  }
};

TEST_F(JobManagerTest, SavedListLoadsFieldByFieldAndIdsAreRenumbered) {
  auto saved = ThreeJobs();
  saved->GetJob(1)->GetPage(0).GetSeparation(0).colorChanged = 1;  // a session flag
  ASSERT_TRUE(saved->SaveJobs());
  // Ids run through the whole file for each record type and do not start again under each parent:
  // four pages and eight separations for three jobs. The four-byte PGID record holds the composite
  // id counter.
  EXPECT_EQ(SqlRecords(),
            "PGID 0 4\nRIPJ 1 344\nRIPJ 2 344\nRIPJ 3 344\nRIPP 1 124\nRIPP 2 124\nRIPP 3 124\n"
            "RIPP 4 124\nRIPS 1 244\nRIPS 2 244\nRIPS 3 244\nRIPS 4 244\nRIPS 5 244\nRIPS 6 244\n"
            "RIPS 7 244\nRIPS 8 244\n");

  auto loaded = Manage();
  ASSERT_TRUE(loaded->LoadJobs());
  ASSERT_EQ(loaded->GetJobCount(), 3);
  EXPECT_EQ(loaded->GetCompositeIdCounter(), 17);
  saved->GetJob(1)->GetPage(0).GetSeparation(0).colorChanged = 0;  // cleared on reading
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(Stored(*loaded->GetJob(j)), Stored(*saved->GetJob(j))) << j;
    EXPECT_EQ(loaded->GetJob(j)->id, j + 1);
  }
  // The last separation of the list: four in the first job, one in the second and three in the
  // third make 8.
  EXPECT_EQ(loaded->GetJob(2)->GetPage(0).GetSeparation(2).id, 8);

  // Without the first job, everything is numbered from 1 again.
  ASSERT_TRUE(loaded->RemoveJob(0));
  ASSERT_TRUE(loaded->SaveJobs());
  EXPECT_EQ(SqlRecords(),
            "PGID 0 4\nRIPJ 1 344\nRIPJ 2 344\nRIPP 1 124\nRIPP 2 124\nRIPS 1 244\nRIPS 2 244\n"
            "RIPS 3 244\nRIPS 4 244\n");
  // Saving also renumbers the entries in memory. Job 102 had id 2 and now has 1; it takes page 1
  // and separation 1, so the next job starts at page 2 and separation 2.
  EXPECT_EQ(loaded->GetJob(0)->id, 1);
  EXPECT_EQ(loaded->GetJob(1)->GetPage(0).id, 2);
  EXPECT_EQ(loaded->GetJob(1)->GetPage(0).GetSeparation(0).id, 2);
  auto again = Manage();
  ASSERT_TRUE(again->LoadJobs());
  ASSERT_EQ(again->GetJobCount(), 2);
  // The saved list still holds all three jobs, so its index 2 is the job now found at index 1.
  EXPECT_EQ(Stored(*again->GetJob(1)), Stored(*saved->GetJob(2)));

  // An empty list keeps only the counter.
  auto empty = Manage();
  empty->SetCompositeIdCounter(99);
  ASSERT_TRUE(empty->SaveJobs());
  EXPECT_EQ(SqlRecords(), "PGID 0 4\n");
  auto none = Manage();
  ASSERT_TRUE(none->LoadJobs());
  EXPECT_EQ(none->GetJobCount(), 0);
  EXPECT_EQ(none->GetCompositeIdCounter(), 99);
}

TEST_F(JobManagerTest, AFailedSaveKeepsThePreviousListAndIds) {
  auto first = ThreeJobs();
  ASSERT_TRUE(first->SaveJobs());
  // Only the list in memory gets shorter; the file still holds three jobs until a save succeeds.
  ASSERT_TRUE(first->RemoveJob(0));
  // Every write from the fifth on fails: PGID, RIPJ 1, RIPP 1, RIPS 1, then
  // nothing more.
  db.failFrom = 4;
  EXPECT_FALSE(first->SaveJobs());
  // The ids still name the records of the file.
  EXPECT_EQ(first->GetJob(0)->id, 2);
  // The page was third in the file, after the two of job 101. Had the failed save left its new
  // numbers behind, the job and its page would both read 1.
  EXPECT_EQ(first->GetJob(0)->GetPage(0).id, 3);
  db.failFrom = -1;
  ASSERT_TRUE(fs::exists(filePosix));
  auto loaded = Manage();
  ASSERT_TRUE(loaded->LoadJobs());
  ASSERT_EQ(loaded->GetJobCount(), 3);
  EXPECT_EQ(loaded->GetJob(0)->jobNumber, 101);

  // A process that dies in the middle of a save leaves the previous list.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The failed save above left its count behind, so it starts again here. The child changes its
    // own copy of the store; in the parent failFrom stays -1 and the loads below are not
    // disturbed.
    db.writes = 0;
    db.failFrom = 6;  // dies after the first job and the second job with its page
    db.crash = true;
    first->SaveJobs();
    // Leaves the child without running the rest of the test, and with a code that makes the
    // parent's check fail if the save came back instead of dying.
    _exit(1);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Code 0 comes only from the store's crash branch, so this proves that the save really was cut
  // off in the middle.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto afterCrash = Manage();
  ASSERT_TRUE(afterCrash->LoadJobs());
  ASSERT_EQ(afterCrash->GetJobCount(), 3);
  EXPECT_EQ(afterCrash->GetJob(2)->GetPage(0).GetSeparationCount(), 3);

  // A single record that cannot be stored leaves the file as it was.
  db.failFrom = 0;
  db.writes = 0;
  EXPECT_FALSE(loaded->ToggleBackSide(0, 0));
  db.failFrom = -1;
  ASSERT_TRUE(fs::exists(filePosix));
  auto check = Manage();
  ASSERT_TRUE(check->LoadJobs());
  EXPECT_EQ(check->GetJobCount(), 3);
  // Read by a new manager, so this is the stored value and not the copy that the failed call
  // worked on.
  EXPECT_EQ(check->GetJob(0)->GetPage(0).backSide, 0);
  // And one that can is found by the next load.
  EXPECT_TRUE(check->ToggleBackSide(0, 0));
  // Index 3 is one past the last of the three jobs and is refused.
  EXPECT_FALSE(check->ToggleBackSide(3, 0));
  auto toggled = Manage();
  ASSERT_TRUE(toggled->LoadJobs());
  EXPECT_EQ(toggled->GetJob(0)->GetPage(0).backSide, 1);
}

// Hand-made job-list files: gaps, older and damaged records.
TEST_F(JobManagerTest, StoredFilesWithGapsOlderAndDamagedRecords) {
  // A failed ASSERT leaves only this lambda, not the test, so the steps after the call still run.
  auto write = [this](RecordType type, int32_t id, std::span<const uint8_t> bytes) {
    ASSERT_TRUE(db.WriteRecord(bytes.data(), static_cast<int32_t>(bytes.size()), type, id));
  };
  // The smallest job record the loader takes: status at byte 4, job number at 328, page count at
  // 332 and zeros elsewhere, which read as empty texts.
  auto job = [](int32_t number, int32_t pages) {
    std::array<uint8_t, kJobRecordSize> r{};
    RecordWriter w(r);
    w.I32(4, kJobInInputFolder);
    w.I32(328, number);
    w.I32(332, pages);
    return r;
  };

  // RIPJ 2 missing: job 1 only, successfully, though RIPJ 3 exists.
  ASSERT_TRUE(db.OpenConnectionData("VTTIFF", kConnectionId));
  write(kRIPJ, 1, job(1, 0));
  write(kRIPJ, 3, job(3, 0));
  ASSERT_TRUE(db.CloseConnectionData(false));
  auto gap = Manage();
  // A missing job id simply ends the list and the load succeeds. A missing separation of a page,
  // tested further down, fails it.
  ASSERT_TRUE(gap->LoadJobs());
  ASSERT_EQ(gap->GetJobCount(), 1);
  EXPECT_EQ(gap->GetJob(0)->jobNumber, 1);

  // A 116-byte page of an earlier version converts. Texts that fill their
  // fields without a terminator are read up to the field's end; names and
  // paths longer than the list allows are then not taken.
  ASSERT_TRUE(db.OpenConnectionData("VTTIFF", kConnectionId, true));
  auto unterminated = job(7, 1);
  // Fills the whole 128-byte device name, so no terminator is left and the text is too long to be
  // taken. The display name that follows at byte 200 is properly ended and must survive.
  std::memset(unterminated.data() + 72, 'D', 128);
  RecordWriter(std::span(unterminated).subspan(200, 128)).Text(0, 128, "Proof");
  write(kRIPJ, 1, unterminated);
  std::array<uint8_t, kOldPageRecordSize> old{};
  RecordWriter ow(old);
  ow.I32(24, 9);   // page number
  ow.I32(104, 1);  // one separation
  ow.U8(112, 1);   // selected in the page list
  // All 16 bytes of the side label are filled. The result below has 15 letters: the label is cut
  // to fit, while the overlong device name and path come out empty.
  std::memset(old.data() + 28, 'S', 16);
  write(kRIPP, 1, old);
  std::array<uint8_t, kSeparationRecordSize> sep{};
  std::memset(sep.data() + 20, 'p', 128);
  std::memset(sep.data() + 161, 'c', 64);
  // Keeps the overlong path but gets a readable colorant name, so one record shows that a rejected
  // text does not spoil its neighbour.
  std::array<uint8_t, kSeparationRecordSize> cyan = sep;
  RecordWriter(std::span(cyan).subspan(161, 64)).Text(0, 64, "Cyan");
  write(kRIPS, 1, cyan);
  ASSERT_TRUE(db.CloseConnectionData(false));
  auto older = Manage();
  ASSERT_TRUE(older->LoadJobs());
  const SJobEntry& j = *older->GetJob(0);
  EXPECT_STREQ(j.deviceName, "");
  EXPECT_STREQ(j.displayName, "Proof");
  EXPECT_EQ(j.jobNumber, 7);
  ASSERT_EQ(j.GetPageCount(), 1);
  EXPECT_EQ(j.GetPage(0).pageNumber, 9);
  EXPECT_EQ(j.GetPage(0).listMark, 1);
  EXPECT_EQ(std::string(j.GetPage(0).sideLabel), std::string(15, 'S'));
  ASSERT_EQ(j.GetPage(0).GetSeparationCount(), 1);
  EXPECT_STREQ(j.GetPage(0).GetSeparation(0).path, "");
  EXPECT_STREQ(j.GetPage(0).GetSeparation(0).colorantName, "Cyan");

  // A page of any other size, a missing separation or an absurd page count
  // fail the load, and the file is deleted so that the input is scanned.
  const struct {
    const char* what;
    // Size of the stored page. The loader accepts 116 bytes, the older form, and 124, the present
    // one; 120 is neither.
    size_t pageSize;
    // Written into the page's separation count at byte 104. Only RIPS 1 is ever stored, so a count
    // of 2 asks for a record that is not there.
    int32_t separations;
    // Written into the job record, although a single page is stored in each case.
    int32_t pages;
  } damaged[] = {
      {"120-byte page", 120, 0, 1},
      {"missing separation", kPageRecordSize, 2, 1},
      {"page count beyond the ids", kPageRecordSize, 0, 40000},
  };
  for (const auto& d : damaged) {
    ASSERT_TRUE(db.OpenConnectionData("VTTIFF", kConnectionId, true));
    write(kRIPJ, 1, job(1, d.pages));
    std::vector<uint8_t> page(d.pageSize, 0);
    // The count takes bytes 104 to 107, so a page must have at least 108 bytes to hold it.
    if (d.pageSize >= 108) RecordWriter(page).I32(104, d.separations);
    write(kRIPP, 1, page);
    write(kRIPS, 1, sep);
    ASSERT_TRUE(db.CloseConnectionData(false));
    auto m = Manage();
    EXPECT_FALSE(m->LoadJobs()) << d.what;
    EXPECT_FALSE(fs::exists(filePosix)) << d.what;
  }
}

TEST_F(JobManagerTest, PageAndSeparationDescriptions) {
  auto m = Manage();
  SJobEntry positive = JobEntryOf(1, kJobInInputFolder, {});
  SJobEntry negative = JobEntryOf(2, kJobInInputFolder, {});
  // Polarity 2 makes the job negative: its descriptions show 100 minus the coverage, so 30 is
  // given as 70%.
  negative.polarity = 2;
  ASSERT_TRUE(m->InsertJob(0, positive));
  ASSERT_TRUE(m->InsertJob(1, negative));
  // The separation cases below describe page 0 of both jobs. Job 0 gets its pages from the first
  // loop, job 1 only this one.
  ASSERT_TRUE(m->GetJob(1)->InsertPage(0, PageOf(1)));

  struct PageCase {
    int32_t number;
    int32_t kind;  // derivation kind, 0 an original page
    int32_t rotation;
    bool mirrored;
    bool back;
    const char* side;
    const char* expected;
  };
  // Kind 1 adds the angle, with an M if mirrored, and kind 2 adds (C). A back side puts the label
  // in square brackets.
  const PageCase pages[] = {
      {3, 0, 0, false, false, "", "Page 3"},
      {3, 1, 90, true, false, "", "Page 3 (90\u02DAM)"},
      {3, 1, 180, false, false, "", "Page 3 (180\u02DA)"},
      {3, 2, 0, false, true, "", "Page 3 (C), [Back]"},
      {4, 0, 0, false, false, "Front", "Page 4, Front"},
      {5, 0, 0, false, true, "Verso", "Page 5, [Verso]"},
  };
  for (size_t i = 0; i < std::size(pages); ++i) {
    const PageCase& c = pages[i];
    SPageEntry p = PageOf(c.number);
    p.derived = c.kind != 0;
    p.derivationKind = c.kind;
    p.rotation = c.rotation;
    p.mirrored = c.mirrored;
    p.backSide = c.back;
    ASSERT_TRUE(p.SetSideLabel(c.side));
    ASSERT_TRUE(m->GetJob(0)->InsertPage(static_cast<int32_t>(i), p));
    std::string text;
    m->GetPageDescription(text, 0, static_cast<int32_t>(i));
    EXPECT_EQ(text, c.expected);
  }

  struct SeparationCase {
    int32_t job;
    const char* name;
    double coverage;
    bool withCoverage;
    const char* expected;
  };
  // Values are rounded, 44.5 up to 45, but a trace of ink never reads as 0% nor a nearly full
  // plate as 100%: 0.3 gives ">0%" and 99.6 gives "<100%". For the negative job the value is
  // turned round first, so 99.8 leaves 0.2 and gives ">0%".
  const SeparationCase separations[] = {
      {0, "Cyan", 45.2, true, "Cyan - 45%"},
      {0, "Cyan", 44.5, true, "Cyan - 45%"},
      {0, "Black", 0.3, true, "Black - >0%"},
      {0, "Black", 0.0, true, "Black - 0%"},
      {0, "Yellow", 99.6, true, "Yellow - <100%"},
      {0, "Spot", 100.0, true, "Spot - 100%"},
      {0, "Spot", -1.0, true, "Spot"},
      {0, "Spot", 45.0, false, "Spot"},
      {0, "", 100.0, true, " - 100%"},
      {1, "Cyan", 30.0, true, "Cyan - 70%"},
      {1, "Cyan", 99.8, true, "Cyan - >0%"},
  };
  for (const SeparationCase& c : separations) {
    SPageEntry& target = m->GetJob(c.job)->GetPage(0);
    // Inserting at 0 pushes the earlier separations back, so index 0 is the one of the present
    // case.
    ASSERT_TRUE(target.InsertSeparation(0, SeparationOf(c.name, c.coverage)));
    std::string text;
    m->GetSeparationDescription(text, c.job, 0, 0, c.withCoverage);
    EXPECT_EQ(text, c.expected) << c.name << " " << c.coverage;
  }
}

TEST_F(JobManagerTest, SelectionStatus) {
  // kPageSel marks the page in the list, kSepSel the separation itself; the two lead to different
  // flags.
  enum Sel { kNone, kPageSel, kSepSel };
  struct SepSpec {
    int32_t job;  // 0 or 1
    Sel sel;
    int32_t rotation = 0;
    int32_t depth = 1;
    int32_t channels = 1;
    int32_t indexInFile = 0;
    double yRes = 300.0;
  };
  struct Case {
    const char* what;
    int32_t statuses[2];
    std::vector<SepSpec> seps;  // one page each
    const char* flags;          // flags 0 to 7
  };
  // Two plain separations of one status set all eight flags, and other cases change one thing to
  // show what it costs: a single separation loses flags 2 and 6, a turned copy 0, 2 and 6, 8-bit
  // data 4 and unequal resolutions 5.
  const Case cases[] = {
      {"nothing selected", {1, 1}, {{0, kNone}}, "00000000"},
      {"one separation", {1, 1}, {{0, kSepSel}}, "11011101"},
      {"two separations", {1, 1}, {{0, kSepSel}, {0, kSepSel}}, "11111111"},
      {"a whole page", {1, 1}, {{0, kPageSel}, {0, kSepSel}}, "01000000"},
      {"media saving", {2, 2}, {{0, kSepSel}, {0, kSepSel}}, "00000000"},
      {"active and held mixed", {0, 3}, {{0, kSepSel}, {1, kSepSel}}, "10000000"},
      {"active only", {0, 0}, {{0, kSepSel}, {1, kSepSel}}, "11000000"},
      {"turned copy", {1, 1}, {{0, kSepSel}, {0, kSepSel, 180}}, "01011101"},
      {"8-bit", {1, 1}, {{0, kSepSel, 0, 8}, {0, kSepSel, 0, 8}}, "11110111"},
      {"composite file", {1, 1}, {{0, kSepSel, 0, 1, 4}, {0, kSepSel}}, "11000000"},
      {"second in its file", {1, 1}, {{0, kSepSel, 0, 1, 1, 1}, {0, kSepSel}}, "11000000"},
      {"unequal resolutions", {1, 1}, {{0, kSepSel, 0, 1, 1, 0, 600.0}, {0, kSepSel}}, "11111011"},
  };
  for (const Case& c : cases) {
    auto m = Manage();
    for (int32_t j = 0; j < 2; ++j)
      ASSERT_TRUE(m->InsertJob(j, JobEntryOf(j + 1, c.statuses[j], {})));
    for (const SepSpec& s : c.seps) {
      SPageEntry p = PageOf(1, {SeparationOf("Cyan")});
      // A rotation in the table also makes the page a derived one of kind 1, as a turned copy is.
      p.derived = s.rotation != 0;
      p.derivationKind = s.rotation != 0 ? 1 : 0;
      p.rotation = s.rotation;
      p.rasterDepth = s.depth;
      p.channelsInFile = s.channels;
      p.verticalResolution = s.yRes;
      p.listMark = s.sel == kPageSel;
      p.GetSeparation(0).selected = s.sel == kSepSel;
      p.GetSeparation(0).indexInFile = s.indexInFile;
      SJobEntry& job = *m->GetJob(s.job);
      ASSERT_TRUE(job.InsertPage(job.GetPageCount(), p));
    }
    SelectionStatus flags = m->GetSelectionStatus();
    std::string text;
    // Flag 0 becomes the leftmost character, as in the expected texts.
    for (bool f : flags) text += f ? '1' : '0';
    EXPECT_EQ(text, c.flags) << c.what;
  }
}

TEST_F(JobManagerTest, MovingSeparations) {
  auto m = Manage<RecordingJobManager>();
  SJobEntry a = JobEntryOf(
      1, kJobInInputFolder,
      {PageOf(1, {SeparationOf("Cyan"), SeparationOf("Magenta"), SeparationOf("Yellow")}),
       PageOf(2, {SeparationOf("Black")})});
  // PageOf leaves the header counts unset, so they are given here to match the separations.
  a.GetPage(0).separationsInHeader = 3;
  a.GetPage(1).separationsInHeader = 1;
  // The two ids show what a move does to stored previews: the thumbnail id is negated and the
  // composite id becomes 0.
  a.GetPage(0).thumbnailId = 5;
  a.GetPage(1).compositeId = 9;
  SJobEntry held = JobEntryOf(2, kJobHeld, {PageOf(1, {SeparationOf("Red")})});
  ASSERT_TRUE(m->InsertJob(0, a));
  ASSERT_TRUE(m->InsertJob(1, held));
  SPageEntry turned = PageOf(3, {SeparationOf("Green")});
  turned.rotation = 90;
  ASSERT_TRUE(m->GetJob(0)->InsertPage(2, turned));

  // Joins the first letters of the colorants, so "CMY" shows the order of a page at a glance.
  auto names = [&m](int32_t page) {
    std::string out;
    const SPageEntry& p = m->GetJob(0)->GetPage(page);
    for (int32_t s = 0; s < p.GetSeparationCount(); ++s) out += p.GetSeparation(s).colorantName[0];
    return out;
  };

  // Refused: other status, other rotation, indexes outside the list.
  EXPECT_FALSE(m->MoveSeparation(0, 0, 0, 1, 0, 0));
  // The first three arguments name the source job, page and separation, the last three the target
  // job, page and position. Here the target is the page turned by 90 while the source is not
  // turned.
  EXPECT_FALSE(m->MoveSeparation(0, 0, 0, 0, 2, 0));
  EXPECT_FALSE(m->MoveSeparation(0, 0, 5, 0, 1, 0));
  EXPECT_FALSE(m->MoveSeparation(0, 0, 0, 0, 7, 0));
  EXPECT_EQ(names(0), "CMY");
  // A refused move leaves the thumbnail id alone as well as the order.
  EXPECT_EQ(m->GetJob(0)->GetPage(0).thumbnailId, 5);

  // Within one page, forwards and backwards.
  EXPECT_TRUE(m->MoveSeparation(0, 0, 2, 0, 0, 0));
  EXPECT_EQ(names(0), "YCM");
  // The target position is counted with the moved separation still in its place, so 3 means behind
  // the last of three and YCM becomes CMY.
  EXPECT_TRUE(m->MoveSeparation(0, 0, 0, 0, 0, 3));
  EXPECT_EQ(names(0), "CMY");
  // Two moves have been made by now, and the second did not turn the sign back.
  EXPECT_EQ(m->GetJob(0)->GetPage(0).thumbnailId, -5);
  // The number of separations stays the same within a page, so no file header needs rewriting.
  EXPECT_TRUE(m->counts.empty());

  // To another page: both header counts follow and are written into each
  // file of the page, the last first.
  EXPECT_TRUE(m->MoveSeparation(0, 0, 1, 0, 1, 1));
  EXPECT_EQ(names(0), "CY");
  EXPECT_EQ(names(1), "BM");
  EXPECT_EQ(m->GetJob(0)->GetPage(0).separationsInHeader, 2);
  EXPECT_EQ(m->GetJob(0)->GetPage(1).separationsInHeader, 2);
  EXPECT_EQ(m->GetJob(0)->GetPage(1).compositeId, 0);
  const std::string in = vol.Hfs("In:");
  // The files of the page that lost a separation come first, then those of the page that gained
  // it.
  EXPECT_EQ(m->counts, (std::vector<std::pair<std::string, int32_t>>{{in + "Yellow.tif", 2},
                                                                     {in + "Cyan.tif", 2},
                                                                     {in + "Magenta.tif", 2},
                                                                     {in + "Black.tif", 2}}));
}

TEST_F(JobManagerTest, TurnedCopiesFollowTheirPageInOrder) {
  auto m = Manage();
  auto copy = [](int32_t rotation, bool mirrored) {
    SPageEntry p = PageOf(1);
    p.derived = 1;
    p.derivationKind = 1;
    p.rotation = rotation;
    p.mirrored = mirrored;
    return p;
  };
  // Page 1, its copies at 90 and 180 mirrored, then page 2.
  ASSERT_TRUE(m->InsertJob(
      0,
      JobEntryOf(1, kJobInInputFolder, {PageOf(1), copy(90, false), copy(180, true), PageOf(2)})));
  const struct {
    // Index in the job's list, not the page number: 1 is the copy at 90, 2 the mirrored one at 180
    // and 3 is page 2.
    int32_t page;
    RotationRequest request;
    // The expected return value. True means that a copy has to be inserted at the position; false
    // means that the position names a page already in the list.
    bool isNew;
    // The angle is measured from the original page, not from the one the request starts at: 90
    // more on the copy at 90 gives 180, and 270 more comes back to 0, the page itself.
    int32_t position, angle;
    bool mirrored;
  } cases[] = {
      {0, {90, false}, false, 1, 90, false},   // exists
      {0, {45, false}, false, 1, 90, false},   // a started quarter turns fully
      {0, {0, true}, true, 1, 0, true},        // before every turned copy
      {0, {90, true}, true, 2, 90, true},      // unmirrored first
      {0, {180, false}, true, 2, 180, false},  //
      {0, {270, false}, true, 3, 270, false},  // after the last copy
      {1, {90, false}, true, 2, 180, false},   // turning a copy turns further
      {1, {270, false}, false, 0, 0, false},   // back to the page itself
      {2, {0, true}, true, 2, 180, false},     // mirror of a mirrored copy
      {3, {90, false}, true, 4, 90, false},    // page 2 has no copies yet
  };
  for (const auto& c : cases) {
    // Only looks up the place. The cases share one list and count on it staying unchanged.
    RotatedCopyPlace place;
    EXPECT_EQ(m->FindRotatedCopyPosition(0, c.page, c.request, place), c.isNew)
        << c.page << " " << c.request.degrees;
    EXPECT_EQ(place.position, c.position) << c.page << " " << c.request.degrees;
    EXPECT_EQ(place.angle, c.angle) << c.page << " " << c.request.degrees;
    EXPECT_EQ(place.mirrored, c.mirrored) << c.page << " " << c.request.degrees;
  }
}

TEST_F(JobManagerTest, ColoursMarksAndQueries) {
  auto m = ThreeJobs();
  // The separations need records in the file first. The colour calls then store their changes
  // themselves: the load below finds them without another SaveJobs.
  ASSERT_TRUE(m->SaveJobs());
  ColorLibrary library;
  NamedColor red;
  red.red = 1.0f;
  red.green = 0.5f;
  red.blue = 0.0f;
  ASSERT_TRUE(library.InsertColor(0, red));
  NamedColor fallback;
  // 0.2 of 255 is 51, the value expected below. The 0.5 of the red gives 127.5 and is stored as
  // 127.
  fallback.red = fallback.green = fallback.blue = 0.2f;
  library.SetDefaultColor(fallback);

  // Index == count: the library's default colour, on every open Cyan.
  m->GetJob(2)->open = 0;
  // The three indexes only pick the colorant, Cyan in this case, so the Cyan of the job's second
  // page changes too.
  ASSERT_TRUE(m->SetColorantColour(0, 0, 0, library, library.GetCount()));
  ASSERT_TRUE(m->SetSeparationColour(1, 0, 0, library, 0));
  auto loaded = Manage();
  ASSERT_TRUE(loaded->LoadJobs());
  auto rgb = [&loaded](int32_t j, int32_t p, int32_t s) {
    const uint8_t* c = loaded->GetJob(j)->GetPage(p).GetSeparation(s).displayColor;
    return std::array<int, 4>{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(rgb(0, 0, 0), (std::array<int, 4>{51, 51, 51, 0}));
  EXPECT_EQ(rgb(0, 1, 0), (std::array<int, 4>{51, 51, 51, 0}));
  EXPECT_EQ(rgb(0, 0, 1), (std::array<int, 4>{0, 0, 0, 0}));      // Black
  EXPECT_EQ(rgb(2, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));      // closed job
  EXPECT_EQ(rgb(1, 0, 0), (std::array<int, 4>{255, 127, 0, 0}));  // truncated
  EXPECT_EQ(loaded->GetJob(1)->GetPage(0).GetSeparation(0).colorChanged, 0);
  // The flag is set in the list that made the change but is 0 after loading, so it lasts only for
  // the session.
  EXPECT_EQ(m->GetJob(1)->GetPage(0).GetSeparation(0).colorChanged, 1);
  EXPECT_FALSE(m->SetSeparationColour(9, 0, 0, library, 0));

  // Selection, operation marks and the paths of a separation.
  m->GetJob(2)->open = 1;
  m->GetJob(2)->GetPage(0).GetSeparation(1).selected = 1;
  // Starts at a value that no count can have, so the check shows that the call has set it.
  int32_t count = -1;
  EXPECT_FALSE(m->MarkSelectedForOperation(2, count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(m->GetJob(2)->GetPage(0).GetSeparation(1).operationMark, 1);
  std::optional<CropDefaults> crop = m->InitCropFromSelection();
  ASSERT_TRUE(crop.has_value());
  EXPECT_EQ(crop->width, 800);
  EXPECT_TRUE(m->ClearSelectedColorants());
  // The name is replaced by a fixed text and not emptied. The path keeps its old name, as the next
  // checks show.
  EXPECT_STREQ(m->GetJob(2)->GetPage(0).GetSeparation(1).colorantName, "(missing colorant)");
  OperationPaths paths = m->FillOperationPaths(2, 0, 1);
  EXPECT_EQ(paths.relativePath, "Magenta.tif");
  // The full path goes through the folder of the job's status, here the one for rejected jobs,
  // while the relative path leaves it out.
  EXPECT_EQ(paths.fullPath, vol.Hfs("In:TVDRejected:Magenta.tif"));
  EXPECT_TRUE(m->ClearSelection(true));
  EXPECT_FALSE(m->InitCropFromSelection().has_value());
  m->GetJob(1)->GetPage(0).GetSeparation(0).selected = 1;
  crop = m->InitCropFromSelection();
  ASSERT_TRUE(crop.has_value());
  EXPECT_EQ(crop->width, 600);  // a copy turned by 90
  EXPECT_EQ(crop->height, 800);

  // Files of a job, each counted once.
  fs::create_directories(vol.Posix("In/TVDRejected"));
  // Only one of the job's three files exists; the two missing ones add nothing to the size.
  std::ofstream(vol.Posix("In/TVDRejected/Cyan.tif")) << std::string(1000, 'x');
  EXPECT_EQ(m->GetJobFileSize(2), 1000);

  EXPECT_TRUE(m->IsSameFormat(0, 1));   // a turned copy has the same format
  EXPECT_FALSE(m->IsSameFormat(0, 2));  // one file for all separations
  m->GetJob(1)->GetPage(0).bandHeight = 64;
  EXPECT_FALSE(m->IsSameFormat(0, 1));
  EXPECT_FALSE(m->IsSameFormat(0, 9));

  // Pages from colours: the current job alone open, one separation per page
  // in separated files, not exactly one page.
  input.currentJobIndex = 0;
  // Closing the other jobs leaves the number of separations per page as the reason for the refusal
  // that follows.
  for (int32_t j = 1; j < 3; ++j) m->GetJob(j)->open = 0;
  EXPECT_FALSE(m->CanBuildPagesFromColours());  // two separations a page
  auto colours = Manage();
  ASSERT_TRUE(colours->InsertJob(
      0, JobEntryOf(1, kJobInInputFolder,
                    {PageOf(1, {SeparationOf("Cyan")}), PageOf(2, {SeparationOf("K")})})));
  EXPECT_TRUE(colours->CanBuildPagesFromColours());
  // This job has no pages at all, yet being open is enough to refuse.
  ASSERT_TRUE(colours->InsertJob(1, JobEntryOf(2, kJobInInputFolder, {})));
  EXPECT_FALSE(colours->CanBuildPagesFromColours());  // another job open
  colours->GetJob(1)->open = 0;
  ASSERT_TRUE(colours->GetJob(0)->RemovePage(1));
  EXPECT_FALSE(colours->CanBuildPagesFromColours());  // exactly one page
}

TEST(JobManagerKinds, ValuesOfEachKind) {
  CTIFFConnection tiff;
  CRIPConnection rip;
  struct Kind {
    InputKind kind;
    const char* name;
    CConnection* input;
    bool outputOn;
    // Folders to scan for the long and the short form of the list. In this table the short form
    // has one fewer, except for the empty kind, which has none.
    int32_t folders, shortFolders;
    int32_t newStatus;
    // The loops below read exactly six entries here and eight in the next list, so a new row must
    // fill both.
    std::vector<int32_t> statusOfFolder;  // folders 0 to 5
    std::vector<int32_t> folderOfStatus;  // statuses 0 to 7
    bool keepsExtension;
    bool pageBuffer;
  };
  // Shared by four kinds. Folders 0 to 3 and statuses 1, 6, 7 and 5 map to each other both ways;
  // the remaining statuses fall back to folder 3 and the remaining folders to status 5.
  const std::vector<int32_t> hotStatus{1, 6, 7, 5, 5, 5}, hotFolder{3, 0, 3, 3, 3, 3, 1, 2};
  // clang-format off
  const Kind kinds[] = {
      {InputKind::kTIFF, "VTTIFF", &tiff, false, 3, 2, 1, hotStatus, hotFolder, false, true},
      {InputKind::kTIFF, "VTTIFF", &tiff, true, 4, 3, 1, hotStatus, hotFolder, false, true},
      {InputKind::kLEN, "VTLEN", nullptr, false, 3, 2, 1, hotStatus, hotFolder, false, true},
      {InputKind::kPDI, "VTPDI", nullptr, false, 3, 2, 1, hotStatus, hotFolder, true, true},
      {InputKind::kRAS, "VTRAS", nullptr, false, 3, 2, 1, hotStatus, hotFolder, false, true},
      {InputKind::kRIP, "VTPGB", &rip, false, 5, 4, 0, {3, 6, 7, 2, 0, 0},
       {4, 4, 3, 0, 4, 4, 1, 2}, false, true},
      {InputKind::kEmpty, "VTUNKNOWN", nullptr, false, 0, 0, 4, {4, 4, 4, 4, 4, 4},
       {-1, -1, -1, -1, -1, -1, -1, -1}, false, false},
  };
  // clang-format on
  for (const Kind& k : kinds) {
    std::unique_ptr<CJobManager> m = NewJobManager(k.kind, nullptr);
    // Both TIFF rows use the same connection, so the switch is set again for each row. Turning
    // output on adds one folder to both counts.
    tiff.outputOn = k.outputOn;
    JobManagerContext context;
    context.input = k.input;
    m->SetContext(context);
    EXPECT_STREQ(m->GetKindName(), k.name);
    EXPECT_EQ(m->GetInputKind(), k.kind);
    EXPECT_EQ(m->GetScanFolderCount(false), k.folders) << k.name;
    EXPECT_EQ(m->GetScanFolderCount(true), k.shortFolders) << k.name;
    EXPECT_EQ(m->GetNewJobStatus(), k.newStatus) << k.name;
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_EQ(m->FolderToStatus(i), k.statusOfFolder[static_cast<size_t>(i)]) << k.name << i;
    for (int32_t s = 0; s < 8; ++s)
      EXPECT_EQ(m->StatusToFolder(s), k.folderOfStatus[static_cast<size_t>(s)]) << k.name << s;
    EXPECT_EQ(m->KeepsExtensionInTempName(), k.keepsExtension) << k.name;
    EXPECT_EQ(m->NewPageBuffer() != nullptr, k.pageBuffer) << k.name;
    std::unique_ptr<CDownSampleManager> copies = m->NewDownSampleManager();
    if (k.pageBuffer) {
      ASSERT_NE(copies, nullptr) << k.name;
      // Reduced copies are kept under the same name as the kind itself, so the two must stay
      // equal.
      EXPECT_STREQ(copies->KindFolderName(), k.name);
    } else {
      EXPECT_EQ(copies, nullptr);
    }
    bool rewrites = k.kind != InputKind::kEmpty;
    // Page buffers carry their separation count: a missing file cannot take it.
    EXPECT_EQ(m->SetNumSeparations(k.input, "Vol:x", 2), rewrites && k.kind != InputKind::kRIP)
        << k.name;
    // TIFF, RAS and PGB files carry these values.
    bool carried =
        k.kind == InputKind::kTIFF || k.kind == InputKind::kRAS || k.kind == InputKind::kRIP;
    // The file does not exist, so kinds that must write the value into it fail. Kinds whose files
    // do not carry it have nothing to do and report success; the empty kind refuses.
    EXPECT_EQ(m->SetPageNumber(k.input, "Vol:x", 2), rewrites && !carried) << k.name;
    EXPECT_EQ(m->SetSeparationName(k.input, "Vol:x", "job", "Cyan"), rewrites && !carried)
        << k.name;
  }
  // A kind that stands for all inputs has no manager of its own and gets one with the name of the
  // empty kind.
  EXPECT_STREQ(NewJobManager(InputKind::kEvery, nullptr)->GetKindName(), "VTUNKNOWN");
}

}  // namespace
