#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/SelectionSets.h"
#include "foundation/Text.h"
#include "inputs/BackgroundTask.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/JobScan.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "platform/log/Log.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tests/inputs/InputFixtures.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

using platform::ScratchVolume;

// A job list of a TIFF input, sorted by job number, with the input's
// filters (none: the headers' values).
std::unique_ptr<CJobManager> NewTiffJobs(CTIFFConnection& input, CFilterList* filters) {
  std::unique_ptr<CJobManager> jobs = NewJobManager(InputKind::kTIFF, nullptr);
  jobs->SetContext({.store = nullptr,
                    .input = &input,
                    .colours = nullptr,
                    .filters = filters,
                    .access = nullptr,
                    .sortOrder = JobSortOrder::kJobNumber});
  return jobs;
}

// Two CMYK pages of "Brochure" as Ghostscript separates them, in a TIFF hot
// folder whose client filter names job, page and colour.
struct TiffInput {
  ScratchVolume vol{"JobScanVol"};
  CTIFFConnection input;
  CFilterList filters;

  TiffInput() {
    std::filesystem::create_directories(vol.Posix("In"));
    EXPECT_TRUE(WriteBrochureSeparations(vol.Posix("In")));
    input.SetFolder("JobScanVol:In:");
    SFilterRecord filter;
    filter.SetPattern("%j_p%p(%c).tif");
    EXPECT_TRUE(filters.InsertFilter(-1, filter));
    input.filter = kClientFilter;
  }
  std::unique_ptr<CJobManager> NewJobs() { return NewTiffJobs(input, &filters); }
};

std::vector<std::string> Describe(const CJobManager& jobs) {
  std::vector<std::string> out;
  for (int32_t j = 0; j < jobs.GetJobCount(); ++j) {
    const SJobEntry& job = *jobs.GetJob(j);
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      std::string line =
          std::string(job.displayName) + " p" + std::to_string(page.pageNumber) + ":";
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
        line += std::string(" ") + page.GetSeparation(s).colorantName +
                (page.GetSeparation(s).selected ? "*" : "");
      out.push_back(line);
    }
  }
  return out;
}

TEST(JobScan, AFullScanOfGhostscriptSeparationsBuildsOneJobOfTwoPages) {
  TiffInput tiff;
  std::unique_ptr<CJobManager> jobs = tiff.NewJobs();
  CJobScan scan(*jobs);
  CInlineTaskRunner runner;
  bool ok = false;
  ASSERT_TRUE(runner.Start([&] { ok = scan.ScanInput(nullptr, false); }));
  ASSERT_TRUE(ok);
  EXPECT_EQ(scan.GetState(), ScanState::kDone);
  EXPECT_EQ(scan.GetTotal(), 8);
  EXPECT_EQ(scan.GetProgress(), 8);
  EXPECT_TRUE(scan.FolderChanged());
  ASSERT_EQ(jobs->GetJobCount(), 1);
  // A first scan chooses the first page of each job and selects its
  // separations.
  EXPECT_EQ(Describe(*jobs), (std::vector<std::string>{"Brochure p1: Black* Cyan* Magenta* Yellow*",
                                                       "Brochure p2: Black Cyan Magenta Yellow"}));
  EXPECT_EQ(jobs->GetJob(0)->GetPage(0).shown, 1);
  EXPECT_EQ(jobs->GetJob(0)->status, kJobInInputFolder);

  // A rescan with the previous list keeps its settings and opens no file.
  jobs->GetJob(0)->GetPage(1).GetSeparation(2).selected = 1;
  std::unique_ptr<CJobManager> again = tiff.NewJobs();
  CJobScan rescan(*again);
  int opens = 0;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Open) ++opens;
    return 0;
  });
  ok = rescan.ScanInput(jobs.get(), false);
  platform::SetFileHook({});
  ASSERT_TRUE(ok);
  EXPECT_EQ(opens, 0);
  EXPECT_FALSE(rescan.FolderChanged());
  EXPECT_EQ(Describe(*again),
            (std::vector<std::string>{"Brochure p1: Black* Cyan* Magenta* Yellow*",
                                      "Brochure p2: Black Cyan Magenta* Yellow"}));
}

// Files that cannot be read as pages (not a TIFF, cut short before its
// directory) are dropped by every scan and entered again by the next: they
// are no new jobs, or every refresh would announce some. A readable file
// added beside them is.
TEST(JobScan, FilesThatCannotBeReadAreNoNewJobs) {
  TiffInput tiff;
  std::unique_ptr<CJobManager> jobs = tiff.NewJobs();
  CJobScan scan(*jobs);
  ASSERT_TRUE(scan.ScanInput(nullptr, false));
  const std::string in = tiff.vol.Posix("In");
  std::ofstream(in + "/Notes_p1(Cyan).tif") << "not a page";
  {
    std::ifstream whole(in + "/Brochure_p1(Cyan).tif", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    ASSERT_GT(bytes.size(), 16u);
    std::ofstream(in + "/Cut_p1(Cyan).tif", std::ios::binary) << bytes.substr(0, 8);
  }
  for (int pass = 0; pass < 2; ++pass) {
    std::unique_ptr<CJobManager> again = tiff.NewJobs();
    CJobScan rescan(*again);
    ASSERT_TRUE(rescan.ScanInput(jobs.get(), false));
    EXPECT_FALSE(rescan.FolderChanged()) << "pass " << pass;
    EXPECT_EQ(Describe(*again), Describe(*jobs));
    jobs = std::move(again);
  }
  std::filesystem::copy_file(in + "/Brochure_p1(Cyan).tif", in + "/Leaflet_p1(Cyan).tif");
  std::unique_ptr<CJobManager> again = tiff.NewJobs();
  CJobScan rescan(*again);
  ASSERT_TRUE(rescan.ScanInput(jobs.get(), false));
  EXPECT_TRUE(rescan.FolderChanged());
  EXPECT_EQ(again->GetJobCount(), 2);
}

TEST(JobScan, FileByFileScanUsesTheBackLabelBack) {
  TiffInput tiff;
  std::unique_ptr<CJobManager> jobs = tiff.NewJobs();
  tiff.input.SetBackSideLabel("Verso");
  CJobScan scan(*jobs);
  EXPECT_FALSE(scan.FinishScan());
  ASSERT_EQ(scan.AddScanFile("Brochure_p2(Cyan).tif", true), AddedFile::kAdded);
  ASSERT_EQ(scan.AddScanFile("Brochure_p1(Cyan).tif", false), AddedFile::kAdded);
  ASSERT_TRUE(scan.FinishScan());
  EXPECT_EQ(Describe(*jobs), (std::vector<std::string>{"Brochure p1: Cyan", "Brochure p2: Cyan*"}));
  EXPECT_EQ(jobs->GetJob(0)->open, 1);
  EXPECT_EQ(scan.GetState(), ScanState::kDone);
}

// A page the client chose that cannot be read at the commit (its file gone
// since it was named) was dropped with its choice, and nothing was shown:
// the choice goes to the page named after it, else to the one named last
// before it. Each case names the files in turn, "=" before the chosen one.
TEST(JobScan, AChosenPageThatCannotBeReadHandsItsChoiceOn) {
  TiffInput tiff;
  struct Case {
    std::vector<std::string> named;
    std::vector<std::string> pages;
  } cases[] = {
      {{"=Brochure_p1(Gone).tif", "Brochure_p1(Cyan).tif", "Brochure_p2(Cyan).tif"},
       {"Brochure p1: Cyan*", "Brochure p2: Cyan"}},
      {{"Brochure_p1(Cyan).tif", "Brochure_p2(Cyan).tif", "=Brochure_p3(Gone).tif"},
       {"Brochure p1: Cyan", "Brochure p2: Cyan*"}},
      // A chosen page that is read keeps the choice to itself.
      {{"=Brochure_p1(Cyan).tif", "Brochure_p2(Gone).tif", "Brochure_p2(Cyan).tif"},
       {"Brochure p1: Cyan*", "Brochure p2: Cyan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named.front());
    CScriptedMessageBoxes boxes;
    std::unique_ptr<CJobManager> jobs = tiff.NewJobs();
    CJobScan scan(*jobs);
    for (const std::string& name : c.named) {
      const bool chosen = name.front() == '=';
      ASSERT_EQ(scan.AddScanFile(name.substr(chosen ? 1 : 0).c_str(), chosen), AddedFile::kAdded);
    }
    ASSERT_TRUE(scan.FinishScan());
    EXPECT_EQ(Describe(*jobs), c.pages);
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_TRUE(boxes.warnings[0].starts_with("Image doesn't exist!")) << boxes.warnings[0];
  }
}

SJobEntry JobOf(int32_t number, int32_t status, const char* name = "J") {
  SJobEntry job;
  job.jobNumber = number;
  job.status = status;
  EXPECT_TRUE(job.SetDisplayName(name));
  return job;
}

TEST(JobScan, SortOrders) {
  std::unique_ptr<CJobManager> jobs = NewJobManager(InputKind::kRIP, nullptr);
  const SJobEntry list[] = {JobOf(5, kJobHeld, "b"), JobOf(7, kJobApproved, "a"),
                            JobOf(12, kJobHeld, "c"), JobOf(7, kJobHeld, "d")};
  for (const SJobEntry& job : list) ASSERT_TRUE(jobs->InsertJob(jobs->GetJobCount(), job));
  CJobScan scan(*jobs);
  const auto names = [&] {
    std::string out;
    for (int32_t j = 0; j < jobs->GetJobCount(); ++j) out += jobs->GetJob(j)->displayName;
    return out;
  };
  scan.SortJobs(JobSortOrder::kScanOrder);
  EXPECT_EQ(names(), "bacd");
  scan.SortJobs(JobSortOrder::kJobNumber);
  EXPECT_EQ(names(), "cdab");
  scan.SortJobs(JobSortOrder::kName);
  EXPECT_EQ(names(), "abcd");
  scan.SortJobs(JobSortOrder::kStatus);
  EXPECT_EQ(names(), "cdba");
}

// A job of one-separation pages in a RIP input's hold folder.
struct PatternJob {
  ScratchVolume vol{"PatternVol"};
  CRIPConnection input;
  std::unique_ptr<CJobManager> jobs = NewJobManager(InputKind::kRIP, nullptr);

  explicit PatternJob(const std::vector<std::string>& colours) {
    std::filesystem::create_directories(vol.Posix("PGB/TVDHold"));
    input.SetFolder("PatternVol:PGB:");
    input.currentJobIndex = 0;
    jobs->SetContext({.store = nullptr,
                      .input = &input,
                      .colours = nullptr,
                      .filters = nullptr,
                      .access = nullptr,
                      .sortOrder = JobSortOrder::kScanOrder});
    SJobEntry job = JobOf(33, kJobHeld);
    for (size_t i = 0; i < colours.size(); ++i) {
      SPageEntry page;
      page.pageNumber = static_cast<int32_t>(i) + 1;
      SSeparationEntry sep;
      CopyTextBounded(sep.colorantName, sizeof sep.colorantName, colours[i].c_str());
      const std::string file = "f" + std::to_string(i) + ".PGB";
      CopyTextBounded(sep.path, sizeof sep.path, file.c_str());
      // The page numbers are written into the page buffers.
      PgbLayout layout;
      layout.width = 32, layout.height = 8, layout.pageNumber = page.pageNumber;
      layout.channels = {PgbChannel{.name = colours[i], .raster = std::vector<uint8_t>(32, 0)}};
      EXPECT_TRUE(WritePgbFile(layout, vol.Posix("PGB/TVDHold/" + file), nullptr));
      sep.indexInFile = 0;
      EXPECT_TRUE(page.InsertSeparation(0, sep));
      EXPECT_TRUE(job.InsertPage(job.GetPageCount(), page));
    }
    EXPECT_TRUE(jobs->InsertJob(0, job));
  }
  std::vector<std::string> Pages() const {
    std::vector<std::string> out;
    const SJobEntry& job = *jobs->GetJob(0);
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      std::string line = std::to_string(job.GetPage(p).pageNumber) + ":";
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s)
        line += job.GetPage(p).GetSeparation(s).colorantName;
      out.push_back(line);
    }
    return out;
  }
};

TEST(JobScan, ColourPatternsMakePages) {
  {
    PatternJob job({"C", "M", "Y", "K", "C", "M", "Y", "K"});
    CJobScan scan(*job.jobs);
    bool changed = false;
    ASSERT_TRUE(scan.BuildPagesFromColourPattern(changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(job.Pages(), (std::vector<std::string>{"1:CMYK", "2:CMYK"}));
    CRIPPageBuffer fifth;
    ASSERT_EQ(fifth
                  .TryOpen({.path = "PatternVol:PGB:TVDHold:f4.PGB",
                            .flags = OpenFlags::kHeaderScan,
                            .depth = OpenDepth::kParsed})
                  .code,
              PageErrorCode::kNone);
    EXPECT_EQ(fifth.pageNumber, 2);
    // The notes file the lock made is gone again.
    EXPECT_FALSE(std::filesystem::exists(job.vol.Posix("PGB/TVDHold/00000021.txt")));
  }
  {
    PatternJob job({"C", "M", "C"});
    CJobScan scan(*job.jobs);
    bool changed = false;
    ASSERT_TRUE(scan.BuildPagesFromColourPattern(changed));
    EXPECT_EQ(job.Pages(), (std::vector<std::string>{"1:CM", "2:C"}));
  }
  for (bool yes : {true, false}) {
    PatternJob job({"C", "M", "Y", "K", "C", "M", "S", "Y", "K"});
    CScriptedMessageBoxes boxes;
    boxes.QueueAnswer(yes);
    CJobScan scan(*job.jobs);
    bool changed = false;
    ASSERT_TRUE(scan.BuildPagesFromColourPattern(changed));
    EXPECT_EQ(boxes.questions,
              (std::vector<std::string>{"Would you like to add the new color to the page "
                                        "pattern?\r  S"}));
    if (yes)
      EXPECT_EQ(job.Pages(), (std::vector<std::string>{"1:CMYK", "2:CMSYK"}));
    else
      EXPECT_EQ(job.Pages(), (std::vector<std::string>{"1:CMYK", "2:CM", "3:S", "4:YK"}));
  }
}

TEST(JobScan, ColourPatternWaitsForNotesHeldElsewhere) {
  PatternJob job({"C", "M", "C", "M"});
  const std::string notes = "PatternVol:PGB:TVDHold:00000021.txt";
  ASSERT_TRUE(CreateFile(notes.c_str()));
  auto other = std::make_unique<HeldElsewhere>(notes);
  ASSERT_TRUE(other->Held());
  {
    CTickingCoreHelper core(50);
    CScriptedMessageBoxes boxes;  // No: give up
    CJobScan scan(*job.jobs);
    bool changed = true;
    const uint64_t start = core.Now();
    EXPECT_FALSE(scan.BuildPagesFromColourPattern(changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(boxes.questions.size(), 1u);
    EXPECT_GT(core.Now() - start, 600u);
    EXPECT_EQ(job.Pages(), (std::vector<std::string>{"1:C", "2:M", "3:C", "4:M"}));
  }
  other.reset();
  // The notes file was there before: it stays.
  EXPECT_TRUE(FileExists(notes.c_str()));
}

}  // namespace

// Names as the folder holds them: a ':' in a file's name is a '/' in its
// HFS path, and the page is listed and opens under it. A name longer than
// a separation's path keeps (126 bytes) is left out, never listed under a
// path cut to nothing (which opened the folder), and the folder's other
// pages are listed all the same (one name of 200 bytes failed the scan).
// The log names each file left out once a run, not again at every scan.
// The remote control's files follow the same rules, and each such file is
// refused as it is added while the scan goes on with the job's other files.
TEST(JobScan, NamesWithColonsOpenAndNamesTooLongAreLeftOut) {
  ScratchVolume vol{"NamesVol"};
  std::filesystem::create_directories(vol.Posix("In"));
  ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r72 -g200x100 "
                         "-sOutputFile='" +
                         vol.Posix("In/plate:1.tif") + "' -c '0 0 100 50 rectfill showpage'")
                            .c_str()),
            0);
  const std::string in = vol.Posix("In/");
  auto named = [](size_t bytes) { return std::string(bytes - 4, 'n') + ".tif"; };
  for (const size_t bytes : {126, 127, 200})
    std::filesystem::copy_file(in + "plate:1.tif", in + named(bytes));
  CTIFFConnection input;
  input.SetFolder("NamesVol:In:");
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
  const auto linesNaming = [&logged](const std::string& name) {
    return std::count_if(logged.begin(), logged.end(), [&](const std::string& line) {
      return line.rfind("NamesVol:In:" + name + ": ", 0) == 0;
    });
  };
  std::unique_ptr<CJobManager> jobs = NewTiffJobs(input, nullptr);
  CScriptedMessageBoxes boxes;
  CJobScan scan(*jobs);
  ASSERT_TRUE(scan.ScanInput(nullptr, false));
  EXPECT_EQ(logged.size(), 2u) << ::testing::PrintToString(logged);
  EXPECT_EQ(linesNaming(named(127)), 1);
  EXPECT_EQ(linesNaming(named(200)), 1);
  std::unique_ptr<CJobManager> refreshed = NewTiffJobs(input, nullptr);
  CJobScan again(*refreshed);
  ASSERT_TRUE(again.ScanInput(nullptr, false));
  EXPECT_EQ(logged.size(), 2u) << ::testing::PrintToString(logged);
  std::vector<std::string> paths;
  for (int32_t j = 0; j < jobs->GetJobCount(); ++j)
    for (int32_t p = 0; p < jobs->GetJob(j)->GetPageCount(); ++p)
      for (int32_t s = 0; s < jobs->GetJob(j)->GetPage(p).GetSeparationCount(); ++s)
        paths.push_back(jobs->GetJob(j)->GetPage(p).GetSeparation(s).path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{named(126), "plate/1.tif"}));
  for (const std::string& path : paths) {
    CTIFFPageBuffer page;
    const PageError error = page.TryOpen({.path = ("NamesVol:In:" + path).c_str()});
    EXPECT_FALSE(error) << path << ": " << error.message;
  }
  EXPECT_TRUE(boxes.warnings.empty());

  std::unique_ptr<CJobManager> added = NewTiffJobs(input, nullptr);
  CJobScan remote(*added);
  EXPECT_EQ(remote.AddScanFile(named(127).c_str(), true), AddedFile::kNameTooLong);
  EXPECT_EQ(remote.AddScanFile(named(140).c_str(), true), AddedFile::kNameTooLong);
  EXPECT_EQ(remote.GetState(), ScanState::kScanning);
  EXPECT_EQ(remote.AddScanFile("plate/1.tif", true), AddedFile::kAdded);
  ASSERT_TRUE(remote.FinishScan());
  platform::SetLogHandler({});
  EXPECT_EQ(linesNaming(named(127)), 1);
  EXPECT_EQ(linesNaming(named(140)), 1);
  EXPECT_EQ(logged.size(), 3u) << ::testing::PrintToString(logged);
  ASSERT_EQ(added->GetJobCount(), 1);
  ASSERT_EQ(added->GetJob(0)->GetPageCount(), 1);
  ASSERT_EQ(added->GetJob(0)->GetPage(0).GetSeparationCount(), 1);
  EXPECT_STREQ(added->GetJob(0)->GetPage(0).GetSeparation(0).path, "plate/1.tif");
}

// The same for a name that fits in a folder so deep that the page's HFS
// path holds more than 255 bytes: listed at 255 and opened, left out at 256
// and named in the log with the path's length.
TEST(JobScan, PathsLongerThanTheListKeepsAreLeftOut) {
  ScratchVolume vol{"PathsVol"};
  const std::string deep(140, 'f');
  const std::string folder = "PathsVol:" + deep + ":";
  const std::string fits = std::string(255 - folder.size() - 4, 'n') + ".tif";
  const std::string over = std::string(256 - folder.size() - 4, 'o') + ".tif";
  std::filesystem::create_directories(vol.Posix(deep));
  const std::string posix = vol.Posix(deep + "/");
  ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r72 -g200x100 "
                         "-sOutputFile='" +
                         posix + fits + "' -c '0 0 100 50 rectfill showpage'")
                            .c_str()),
            0);
  std::filesystem::copy_file(posix + fits, posix + over);
  CTIFFConnection input;
  input.SetFolder(folder.c_str());
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
  std::unique_ptr<CJobManager> jobs = NewTiffJobs(input, nullptr);
  CScriptedMessageBoxes boxes;
  CJobScan scan(*jobs);
  const bool scanned = scan.ScanInput(nullptr, false);
  platform::SetLogHandler({});
  ASSERT_TRUE(scanned);
  EXPECT_EQ(logged, (std::vector<std::string>{folder + over +
                                              ": path of 256 bytes, longer than a job list keeps "
                                              "(255), left out of the scan"}));
  ASSERT_EQ(jobs->GetJobCount(), 1);
  ASSERT_EQ(jobs->GetJob(0)->GetPageCount(), 1);
  ASSERT_EQ(jobs->GetJob(0)->GetPage(0).GetSeparationCount(), 1);
  EXPECT_EQ(jobs->GetJob(0)->GetPage(0).GetSeparation(0).path, fits);
  CTIFFPageBuffer page;
  const PageError error = page.TryOpen({.path = (folder + fits).c_str()});
  EXPECT_FALSE(error) << error.message;
  EXPECT_TRUE(boxes.warnings.empty());
}

// Names a page's header gives that are longer than its job list keeps (a
// colorant 62 bytes, a device or job name 126, a side 14) are cut at a
// character boundary, and the page is listed beside the folder's other
// pages: one such name failed the whole scan, so no page of the folder was
// listed, and a colorant of 63 bytes was listed empty.
TEST(JobScan, NamesLongerThanTheListKeepsAreCutAndThePagesListed) {
  ScratchVolume vol{"LongNamesVol"};
  std::filesystem::create_directories(vol.Posix("In"));
  const std::string in = vol.Posix("In/");
  ASSERT_EQ(
      std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r72 -g200x100 "
                   "-sOutputFile='" +
                   in + "Good.tif' -c '0 0 100 50 rectfill showpage' && tiffset -s 269 Good '" +
                   in + "Good.tif'")
                      .c_str()),
      0);
  const std::string e = "\xC3\xA9";  // a character of two bytes
  // A separation of one named ink: the tags that make the page's only
  // channel an ink of its own; its name follows.
  const std::vector<std::string> ink = {"262 5", "332 2", "334 1", "333"};
  struct Case {
    const char* file;
    std::vector<std::string> tags;  // tiffset's "-s" arguments; the last takes the text
    std::string text;
    std::string device, job, colorant, side;
  };
  const std::string dev126 = std::string(125, 'd') + e;  // the reader keeps 127 bytes
  const Case cases[] = {
      {"Ink62.tif", ink, std::string(62, 'i'), "", "", std::string(62, 'i'), ""},
      {"Ink63.tif", ink, std::string(63, 'i'), "", "", std::string(62, 'i'), ""},
      {"Ink64.tif", ink, std::string(61, 'i') + e + "i", "", "", std::string(61, 'i'), ""},
      {"Ink200.tif", ink, std::string(200, 'i'), "", "", std::string(62, 'i'), ""},
      {"Job.tif", {"269"}, std::string(200, 'j'), "", std::string(126, 'j'), "", ""},
      {"Device.tif", {"305"}, dev126 + "dd", std::string(125, 'd'), "", "", ""},
      {"side_ABCDEFGHIJKLMNO.tif", {"269"}, "Side", "", "Side", "", "ABCDEFGHIJKLMN"},
  };
  for (const Case& c : cases) {
    const std::string file = in + c.file;
    std::filesystem::copy_file(in + "Good.tif", file);
    std::string command = "true";
    for (size_t t = 0; t < c.tags.size(); ++t)
      command += " && tiffset -s " + c.tags[t] +
                 (t + 1 == c.tags.size() ? " '" + c.text + "'" : std::string()) + " '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.file;
  }
  CTIFFConnection input;
  input.SetFolder("LongNamesVol:In:");
  CFilterList filters;
  SFilterRecord filter;
  filter.SetPattern("side_%s.tif");
  ASSERT_TRUE(filters.InsertFilter(-1, filter));
  input.filter = kClientFilter;
  std::unique_ptr<CJobManager> jobs = NewTiffJobs(input, &filters);
  CScriptedMessageBoxes boxes;
  CJobScan scan(*jobs);
  ASSERT_TRUE(scan.ScanInput(nullptr, false));
  EXPECT_TRUE(boxes.warnings.empty());
  std::map<std::string, std::vector<std::string>> listed;
  for (int32_t j = 0; j < jobs->GetJobCount(); ++j) {
    const SJobEntry& job = *jobs->GetJob(j);
    for (int32_t p = 0; p < job.GetPageCount(); ++p)
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s) {
        const SSeparationEntry& sep = job.GetPage(p).GetSeparation(s);
        listed[sep.path] = {job.deviceName, job.displayName, sep.colorantName,
                            job.GetPage(p).sideLabel};
      }
  }
  ASSERT_EQ(listed.size(), std::size(cases) + 1);
  EXPECT_EQ(listed["Good.tif"][1], "Good");
  for (const Case& c : cases) {
    const std::vector<std::string>& names = listed[c.file];
    ASSERT_EQ(names.size(), 4u) << c.file;
    if (!c.device.empty()) EXPECT_EQ(names[0], c.device) << c.file;
    if (!c.job.empty()) EXPECT_EQ(names[1], c.job) << c.file;
    if (!c.colorant.empty()) EXPECT_EQ(names[2], c.colorant) << c.file;
    if (!c.side.empty()) EXPECT_EQ(names[3], c.side) << c.file;
  }
}
