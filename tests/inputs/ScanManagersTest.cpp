#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FileUtils.h"
#include "foundation/SelectionSets.h"
#include "inputs/AccessManagers.h"
#include "inputs/Connections.h"
#include "inputs/ScanManagers.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "platform/log/Log.h"
#include "tests/inputs/InputFixtures.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

using platform::ScratchVolume;

TEST(ScanManagers, KindFilesByExtension) {
  CTIFFScanManager tiff;
  CPDIScanManager pdi;
  CRIPScanManager rip;
  CLENScanManager len;
  const struct {
    const CScanManager* manager;
    const char* name;
    const char* extra;
    bool expected;
  } cases[] = {
      {&tiff, "JOB.Tif", nullptr, true},      {&tiff, "job.TIFF", nullptr, true},
      {&tiff, "job.tif.bak", nullptr, false}, {&tiff, ".tif", nullptr, true},
      {&tiff, "a.tif", nullptr, true},        {&tiff, "job.tifx", "TIFX", true},
      {&tiff, "job.TiFx", "tifx", true},      {&tiff, "job.tifx", nullptr, false},
      {&tiff, "tifx", "TIFX", false},         {&pdi, "page.S07", nullptr, true},
      {&pdi, "page.CYN", nullptr, true},      {&pdi, "page.zzz", nullptr, true},
      {&pdi, "page.s7", nullptr, false},      {&pdi, "page.cy", nullptr, false},
      {&pdi, "S07", nullptr, false},          {&pdi, ".s07", nullptr, true},
      {&rip, "Job.pgb", nullptr, true},       {&rip, ".PGB", nullptr, false},
      {&len, "x.LEN", nullptr, true},         {&len, "x.lens", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.manager->IsKindFile(c.name, c.extra), c.expected) << c.name;
}

TEST(ScanManagers, DisplayNamesAndTemplateNames) {
  const std::pair<const char*, const char*> names[] = {
      {"12. Brochure (2)", "Brochure"},
      {"Leaflet(A)", "Leaflet"},
      {"(proof)", "(proof)"},
      {". Flyer", "Flyer"},
      {"12. ", "12. "},
      {"7.Card", "7.Card"},
      {"A (1) (2)", "A (1)"},
      {"", ""},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(MakeDisplayName(in), out) << in;

  std::string pattern = "..%j:%c.tif", name;
  BuildTemplateName("Disk:Jobs:Proofs:", "Sub:short.tif", "Long Name.tif", pattern, name);
  EXPECT_EQ(pattern, "%j:%c.tif");
  EXPECT_EQ(name, "Proofs:Sub:Long Name.tif");
  pattern = "%j.tif";
  BuildTemplateName("Disk:Jobs:", "a.tif", "", pattern, name);
  EXPECT_EQ(name, "a.tif");
}

// A TIFF hot folder with the separations Ghostscript writes for two CMYK
// pages of the job "Brochure".
struct TiffHotFolder {
  ScratchVolume vol{"ScanVol"};
  CTIFFConnection input;
  CFilterList filters;
  CTIFFScanManager scanner;
  std::string folder = "ScanVol:In:";

  TiffHotFolder() {
    std::filesystem::create_directories(vol.Posix("In"));
    EXPECT_TRUE(WriteBrochureSeparations(vol.Posix("In")));
    input.SetFolder(folder.c_str());
    SFilterRecord filter;
    filter.SetId(-1);
    filter.SetPattern("%j_p%p(%c).tif");
    EXPECT_TRUE(filters.InsertFilter(-1, filter));
    input.filter = kClientFilter;
    scanner.SetContext(nullptr, &filters, nullptr, &input);
  }

  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < scanner.GetEntryCount(); ++i) {
      const SScanEntry& e = scanner.GetEntry(i);
      std::string line = e.fileName;
      if (e.read)
        line += " " + e.displayName + " p" + std::to_string(e.pageNumber) + " " +
                (e.colorantNames.empty() ? "-" : e.colorantNames[0]);
      out.push_back(line);
    }
    return out;
  }
};

TEST(ScanManagers, TiffSeparationsByTemplateAndRescanOfAChangedFile) {
  TiffHotFolder hot;
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  EXPECT_TRUE(hot.scanner.HasAddedEntries());
  ASSERT_EQ(hot.scanner.GetEntryCount(), 8);
  std::atomic<int64_t> progress{0};
  ASSERT_TRUE(hot.scanner.ReadScanEntry(hot.folder.c_str(), "Back", progress));
  EXPECT_EQ(progress, 8);
  hot.scanner.SortEntries();
  const std::vector<std::string> expected = {
      "Brochure_p1(Black).tif Brochure p1 Black",     "Brochure_p1(Cyan).tif Brochure p1 Cyan",
      "Brochure_p1(Magenta).tif Brochure p1 Magenta", "Brochure_p1(Yellow).tif Brochure p1 Yellow",
      "Brochure_p2(Black).tif Brochure p2 Black",     "Brochure_p2(Cyan).tif Brochure p2 Cyan",
      "Brochure_p2(Magenta).tif Brochure p2 Magenta", "Brochure_p2(Yellow).tif Brochure p2 Yellow",
  };
  EXPECT_EQ(hot.Listed(), expected);
  const SScanEntry& first = hot.scanner.GetEntry(0);
  EXPECT_EQ(first.width, 72);
  EXPECT_EQ(first.rasterDepth, 1);
  EXPECT_EQ(first.separationsInFile, 1);
  EXPECT_DOUBLE_EQ(first.xResolution, 72.0);

  // Settings of the user survive a change of the file; only that file is
  // opened again.
  SScanEntry chosen = hot.scanner.GetEntry(1);
  chosen.thumbnailId = 17;
  chosen.selected.Set(0);
  chosen.pageChosen = 1;
  hot.scanner.SetEntry(1, chosen);
  const std::string touched = hot.folder + "Brochure_p1(Cyan).tif";
  ASSERT_TRUE(SetFileModDate(touched.c_str(), GetFileModDate(touched.c_str()) + 10));
  std::map<std::string, int> opens;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Open) ++opens[std::filesystem::path(e.path).filename()];
    return 0;
  });
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  progress = 0;
  ASSERT_TRUE(hot.scanner.ReadScanEntry(hot.folder.c_str(), "Back", progress));
  platform::SetFileHook({});
  EXPECT_EQ(hot.scanner.GetEntryCount(), 8);
  EXPECT_EQ(progress, 8);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens.begin()->first, "Brochure_p1(Cyan).tif");
  hot.scanner.SortEntries();
  EXPECT_EQ(hot.Listed(), expected);
  const SScanEntry& again = hot.scanner.GetEntry(1);
  EXPECT_EQ(again.thumbnailId, 17);
  EXPECT_TRUE(again.selected.Test(0));
  EXPECT_FALSE(again.selected.Test(1));
  EXPECT_EQ(again.pageChosen, 1);
  EXPECT_EQ(again.newMark, 1);

  // A folder that is gone empties the list.
  std::filesystem::remove_all(hot.vol.Posix("In"));
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  EXPECT_EQ(hot.scanner.GetEntryCount(), 0);
}

// An input that names the remote client's filter while none is set has no
// filter: its files are read with the values of their headers.
TEST(ScanManagers, WithoutTheClientFilterFilesKeepTheirHeadersValues) {
  TiffHotFolder hot;
  // The application core's list, whose fallback filter would take the job
  // name from the file name.
  CFilterList filters("%j.tif[f]");
  hot.scanner.SetContext(nullptr, &filters, nullptr, &hot.input);
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  std::atomic<int64_t> progress{0};
  ASSERT_TRUE(hot.scanner.ReadScanEntry(hot.folder.c_str(), "Back", progress));
  hot.scanner.SortEntries();
  const std::vector<std::string> expected = {
      "Brochure_p1(Black).tif noname p1 Black",   "Brochure_p1(Cyan).tif noname p1 Black",
      "Brochure_p1(Magenta).tif noname p1 Black", "Brochure_p1(Yellow).tif noname p1 Black",
      "Brochure_p2(Black).tif noname p2 Black",   "Brochure_p2(Cyan).tif noname p2 Black",
      "Brochure_p2(Magenta).tif noname p2 Black", "Brochure_p2(Yellow).tif noname p2 Black",
  };
  EXPECT_EQ(hot.Listed(), expected);
}

// Special files named like pages (a FIFO without a writer, links to endless
// devices) are skipped by the scan with a log line, at once; a folder named
// like a page is a sub-folder, as before. The real pages are listed.
TEST(ScanManagers, SpecialFilesAreSkippedWithALogLine) {
  TiffHotFolder hot;
  hot.input.scanSubFolders = 0;
  ASSERT_EQ(mkfifo(hot.vol.Posix("In/fifo(Cyan).tif").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", hot.vol.Posix("In/zero(Cyan).tif"));
  std::filesystem::create_symlink("/dev/urandom", hot.vol.Posix("In/urandom(Cyan).tif"));
  std::filesystem::create_directory(hot.vol.Posix("In/x.tif"));
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
  auto scanned = std::async(std::launch::async, [&] {
    std::atomic<int64_t> progress{0};
    return hot.scanner.ScanFolder(hot.folder.c_str(), true) &&
           hot.scanner.ReadScanEntry(hot.folder.c_str(), "Back", progress);
  });
  ASSERT_EQ(scanned.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  platform::SetLogHandler({});
  EXPECT_TRUE(scanned.get());
  EXPECT_EQ(hot.scanner.GetEntryCount(), 8);
  for (const char* name : {"fifo(Cyan).tif", "zero(Cyan).tif", "urandom(Cyan).tif"}) {
    const std::string line = hot.folder + name + ": not a regular file, skipped by the scan";
    EXPECT_EQ(std::count(logged.begin(), logged.end(), line), 1) << name;
  }
  EXPECT_EQ(logged.size(), 3u) << ::testing::PrintToString(logged);
}

TEST(ScanManagers, FilesYoungerThanTheStableTimeWait) {
  TiffHotFolder hot;
  hot.input.stableTime = 30;
  const std::string path = hot.folder + "Brochure_p1(Cyan).tif";
  const uint64_t made = GetFileModDate(path.c_str());
  uint64_t now = made + 10;
  platform::SetWallClockSource([&] { return now; });
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  EXPECT_EQ(hot.scanner.GetEntryCount(), 0);
  now = made + 31;
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  EXPECT_EQ(hot.scanner.GetEntryCount(), 8);
  // A changed file waits as well, and keeps its old entry meanwhile.
  ASSERT_TRUE(SetFileModDate(path.c_str(), now));
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  const int32_t i = hot.scanner.FindEntry("Brochure_p1(Cyan).tif");
  ASSERT_GE(i, 0);
  EXPECT_EQ(hot.scanner.GetEntry(i).modificationTime, made);
  now += 31;
  ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
  EXPECT_EQ(hot.scanner.GetEntry(hot.scanner.FindEntry("Brochure_p1(Cyan).tif")).modificationTime,
            now - 31);
  platform::SetWallClockSource({});
}

// A page copied into the hot folder is listed only once it is whole, even
// with no stable time: while its strips still run past the end of what has
// been written (the writer paused or stopped), and while its writer still
// holds it open, the scans pass it over; the scan after it is complete and
// closed lists it with the others. The page is Ghostscript's, whose
// directory comes before the strips.
TEST(ScanManagers, AFileStillBeingWrittenIsListedOnceWhole) {
  TiffHotFolder hot;
  ScratchVolume staging("Staging");
  std::ofstream(staging.Posix("page.ps")) << "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
                                             "0 1 0 0 setcmykcolor 10 10 50 50 rectfill showpage\n";
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiff32nc -r300 -sOutputFile='" +
      staging.Posix("page.tif") + "' '" + staging.Posix("page.ps") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bytes;
  {
    std::ifstream in(staging.Posix("page.tif"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 300u * 300u * 4u);
  const std::string name = "Brochure_p3(Cyan).tif";
  const std::string posix = hot.vol.Posix("In/" + name);
  const auto scan = [&] {
    std::atomic<int64_t> progress{0};
    EXPECT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
    EXPECT_TRUE(hot.scanner.ReadScanEntry(hot.folder.c_str(), "Back", progress));
    return hot.scanner.FindEntry(name.c_str()) >= 0;
  };
  const size_t cut = bytes.size() * 9 / 10;
  std::ofstream(posix, std::ios::binary) << bytes.substr(0, cut);
  EXPECT_FALSE(scan());
  EXPECT_EQ(hot.scanner.GetEntryCount(), 8);
  {
    std::ofstream writer(posix, std::ios::binary | std::ios::app);
    writer << bytes.substr(cut);
    writer.flush();
    EXPECT_FALSE(scan());
  }
  EXPECT_TRUE(scan());
  EXPECT_EQ(hot.scanner.GetEntryCount(), 9);
  EXPECT_EQ(hot.scanner.GetEntry(hot.scanner.FindEntry(name.c_str())).fileSize,
            static_cast<int64_t>(bytes.size()));
}

// A file is read again when its date or its size differs from the one it
// was read with: the rest of a copy written within the second the scan read
// its beginning (the same date, another size), and an older version moved
// in its place (made and dated before the one it replaces).
TEST(ScanManagers, AFileChangedSinceItWasReadIsReadAgain) {
  enum class Change { kWrittenOnWithinTheSecond, kOlderVersionMovedIn };
  for (const Change change : {Change::kWrittenOnWithinTheSecond, Change::kOlderVersionMovedIn}) {
    SCOPED_TRACE(static_cast<int>(change));
    const std::string name = "Brochure_p2(Magenta).tif";
    // The older version is made a second before the hot folder's files.
    ScratchVolume staging("Staging");
    if (change == Change::kOlderVersionMovedIn) {
      ASSERT_TRUE(WriteBrochureSeparations(staging.Posix("")));
      const std::string older = std::string("Staging:") + name;
      ASSERT_TRUE(SetFileModDate(older.c_str(), GetFileModDate(older.c_str()) - 3600));
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    TiffHotFolder hot;
    std::atomic<int64_t> progress{0};
    ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
    ASSERT_TRUE(hot.scanner.ReadScanEntry(hot.folder.c_str(), "Back", progress));
    const std::string path = hot.folder + name;
    const SScanEntry before = hot.scanner.GetEntry(hot.scanner.FindEntry(name.c_str()));
    ASSERT_EQ(before.fileSize, GetFileSize(path.c_str()));
    if (change == Change::kWrittenOnWithinTheSecond) {
      const uint64_t date = GetFileModDate(path.c_str());
      std::ofstream(hot.vol.Posix("In/" + name), std::ios::binary | std::ios::app)
          << std::string(4096, '\0');
      ASSERT_TRUE(SetFileModDate(path.c_str(), date));
    } else if (change == Change::kOlderVersionMovedIn) {
      std::filesystem::rename(staging.Posix(name), hot.vol.Posix("In/" + name));
    }
    std::map<std::string, int> opens;
    platform::SetFileHook([&](const platform::FileEvent& e) {
      if (e.op == platform::FileOp::Open) ++opens[std::filesystem::path(e.path).filename()];
      return 0;
    });
    ASSERT_TRUE(hot.scanner.ScanFolder(hot.folder.c_str(), true));
    ASSERT_TRUE(hot.scanner.ReadScanEntry(hot.folder.c_str(), "Back", progress));
    platform::SetFileHook({});
    EXPECT_EQ(opens.size(), 1u) << ::testing::PrintToString(opens);
    const int32_t i = hot.scanner.FindEntry(name.c_str());
    ASSERT_GE(i, 0);
    const SScanEntry& after = hot.scanner.GetEntry(i);
    EXPECT_EQ(after.fileSize, GetFileSize(path.c_str()));
    EXPECT_EQ(after.modificationTime < before.modificationTime,
              change == Change::kOlderVersionMovedIn);
    EXPECT_EQ(hot.scanner.GetEntryCount(), 8);
  }
}

TEST(ScanManagers, SubFoldersByAccessAndNeverDeeper) {
  ScratchVolume vol("SubVol");
  for (const char* f : {"In/Proofs/Deep", "In/Plates", "In/TVDApproved", "In/TVDRejected"})
    std::filesystem::create_directories(vol.Posix(f));
  for (const char* f : {"In/top.tif", "In/Proofs/a.tif", "In/Proofs/Deep/b.tif", "In/Plates/c.tif",
                        "In/TVDApproved/d.tif", "In/TVDRejected/e.tif", "In/Proofs/skip.txt"})
    std::ofstream(vol.Posix(f)) << "x";
  CTIFFConnection input;
  input.SetFolder("SubVol:In:");
  input.scanSubFolders = 1;
  CTIFFAccessManager access;
  ASSERT_TRUE(access.SetConnection(input));
  ASSERT_TRUE(access.InsertEntry(0, "Proofs", 1, 0));
  ASSERT_TRUE(access.InsertEntry(1, "Plates", 0, 0));
  CTIFFScanManager scanner;
  const auto names = [&] {
    std::vector<std::string> out;
    for (int32_t i = 0; i < scanner.GetEntryCount(); ++i)
      out.push_back(scanner.GetEntry(i).fileName);
    std::sort(out.begin(), out.end());
    return out;
  };
  scanner.SetContext(nullptr, nullptr, nullptr, &input);
  ASSERT_TRUE(scanner.ScanFolder("SubVol:In:", true));
  EXPECT_EQ(names(), (std::vector<std::string>{"Plates:c.tif", "Proofs:a.tif", "top.tif"}));
  ASSERT_TRUE(scanner.ScanFolder("SubVol:In:", false));
  EXPECT_EQ(names(), (std::vector<std::string>{"top.tif"}));
  access.allFlag = 0;
  access.topLevelFlag = 0;
  scanner.SetContext(nullptr, nullptr, &access, &input);
  ASSERT_TRUE(scanner.ScanFolder("SubVol:In:", true));
  EXPECT_EQ(names(), (std::vector<std::string>{"Proofs:a.tif"}));
}

// A folder the Viewer may not read (the refusal is injected: the tests may
// run with every permission) or cannot list ends the scan with a message
// that names the folder: the system's number alone did not say which of the
// input's folders, or of its sub-folders, was the one. The entries stay.
TEST(ScanManagers, AFolderThatCannotBeReadIsNamedInTheScansMessage) {
  ScratchVolume vol("DenyVol");
  std::filesystem::create_directories(vol.Posix("In/Proofs"));
  std::ofstream(vol.Posix("In/top.tif")) << "x";
  std::ofstream(vol.Posix("In/Proofs/a.tif")) << "x";
  CTIFFConnection input;
  input.SetFolder("DenyVol:In:");
  input.scanSubFolders = 1;
  CTIFFScanManager scanner;
  scanner.SetContext(nullptr, nullptr, nullptr, &input);
  ASSERT_TRUE(scanner.ScanFolder("DenyVol:In:", true));
  ASSERT_EQ(scanner.GetEntryCount(), 2);
  const struct {
    platform::FileOp op;
    int error;
    const char* folder;  // POSIX, as the hook sees it
    std::string text;
  } cases[] = {
      {platform::FileOp::OpenFolder, EACCES, "/In",
       "Directory scan initialisation error (13)\r  DenyVol:In:"},
      {platform::FileOp::OpenFolder, EACCES, "/In/Proofs",
       "Directory scan initialisation error (13)\r  DenyVol:In:Proofs:"},
      {platform::FileOp::ListFolder, EIO, "/In/Proofs",
       "Directory scan error (5)\r  DenyVol:In:Proofs:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CScriptedMessageBoxes boxes;
    platform::SetFileHook([&](const platform::FileEvent& e) {
      return e.op == c.op && e.path.ends_with(c.folder) ? c.error : 0;
    });
    EXPECT_FALSE(scanner.ScanFolder("DenyVol:In:", true));
    platform::SetFileHook({});
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{c.text});
    EXPECT_EQ(scanner.GetEntryCount(), 2);
  }
}

TEST(ScanManagers, EntriesOutOfRangeAndFileByFile) {
  ScratchVolume vol("AddVol");
  std::filesystem::create_directories(vol.Posix("In"));
  std::ofstream(vol.Posix("In/a.len")) << "x";
  CLENConnection input;
  CLENScanManager scanner;
  scanner.SetContext(nullptr, nullptr, nullptr, &input);
  EXPECT_EQ(scanner.AddScanFile("AddVol:Missing:", "a.len", false), AddedFile::kFailed);
  EXPECT_EQ(scanner.AddScanFile("AddVol:In:", "a.txt", false), AddedFile::kPassedOver);
  // A name that climbs out of the folder or names a folder is refused and
  // named in the log.
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
  EXPECT_EQ(scanner.AddScanFile("AddVol:In:", "..:a.len", false), AddedFile::kOutsideFolder);
  EXPECT_EQ(scanner.AddScanFile("AddVol:In:", "Sub:", false), AddedFile::kOutsideFolder);
  platform::SetLogHandler({});
  EXPECT_EQ(logged,
            (std::vector<std::string>{"AddVol:In:..:a.len: names no file inside the input folder",
                                      "AddVol:In:Sub:: names no file inside the input folder"}));
  EXPECT_EQ(scanner.GetEntryCount(), 0);
  ASSERT_EQ(scanner.AddScanFile("AddVol:In:", "a.len", true), AddedFile::kAdded);
  const SScanEntry& e = scanner.GetEntry(0);
  EXPECT_TRUE(e.selected.Test(40));
  EXPECT_EQ(e.jobOpen, 1);
  EXPECT_EQ(e.fileSize, 1);
  EXPECT_EQ(scanner.GetEntry(5).fileSize, -1);
  EXPECT_FALSE(scanner.InsertEntry(3, e));
  EXPECT_FALSE(scanner.RemoveEntry(1));
  // The unreadable file is dropped by the read.
  std::atomic<int64_t> progress{0};
  EXPECT_TRUE(scanner.ReadScanEntry("AddVol:In:", "Back", progress));
  EXPECT_EQ(scanner.GetEntryCount(), 0);
  EXPECT_EQ(progress, 1);
}

}  // namespace

namespace {

// A blank one-bit page of 64 x 16 pixels whose header names no page setup.
PgbLayout BlankPage() {
  PgbLayout layout;
  layout.width = 64;
  layout.height = 16;
  layout.bandHeight = 16;
  PgbChannel black;
  black.raster.assign(8 * 16, 0);
  layout.channels.push_back(black);
  return layout;
}

TEST(ScanManagers, RipFilesInAPageSetupFolderGetItInTheirHeaderOnlyWhenItFits) {
  ScratchVolume vol("RipScanVol");
  std::filesystem::create_directories(vol.Posix("PGB/Proofs"));
  std::string error;
  ASSERT_TRUE(WritePgbFile(BlankPage(), vol.Posix("PGB/Proofs/page.PGB"), &error)) << error;
  const auto bytes = [&] {
    std::ifstream in(vol.Posix("PGB/Proofs/page.PGB"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  CRIPConnection input;
  input.SetFolder("RipScanVol:PGB:");
  CRIPScanManager scanner;
  scanner.SetContext(nullptr, nullptr, nullptr, &input);
  input.scanSubFolders = 1;
  ASSERT_TRUE(scanner.ScanFolder("RipScanVol:PGB:", true));
  ASSERT_EQ(scanner.GetEntryCount(), 1);
  std::atomic<int64_t> progress{0};
  ASSERT_TRUE(scanner.ReadScanEntry("RipScanVol:PGB:", "Back", progress));
  ASSERT_EQ(scanner.GetEntryCount(), 1);
  const std::string after = bytes();
  ASSERT_EQ(after.size(), before.size());
  // The page setup went in; the header kept its length, and the reader
  // finds it.
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("/PageSetup (Proofs)"), std::string::npos);
  CRIPPageBuffer page;
  ASSERT_FALSE(page.TryOpen({.connection = nullptr,
                             .path = "RipScanVol:PGB:Proofs:page.PGB",
                             .flags = OpenFlags::kHeaderScan,
                             .depth = OpenDepth::kParsed}));
  EXPECT_EQ(page.pageSetup, "Proofs");
  // A name too long for the room the header has leaves the file as it was.
  EXPECT_FALSE(
      scanner.RewritePageSetup("RipScanVol:PGB:Proofs:page.PGB", std::string(100, 'x').c_str()));
  EXPECT_EQ(bytes(), after);
}

// Pages reached through links in the input folder that lead out of it (a
// page-setup folder that is a link to a folder elsewhere, a page that is a
// link to a file elsewhere, a page that is a second name of a file
// elsewhere): listed with the headers they have, and the files outside
// never written. They got the link's name as their page setup.
TEST(ScanManagers, PagesReachedThroughALinkOutOfTheInputAreListedButNeverWritten) {
  ScratchVolume vol("RipLinkVol");
  for (const char* folder : {"PGB/Real", "Elsewhere/Setup"})
    std::filesystem::create_directories(vol.Posix(folder));
  const char* outside[] = {"Elsewhere/Setup/page.PGB", "Elsewhere/file.PGB", "Elsewhere/named.PGB"};
  std::string error;
  for (const char* file : outside)
    ASSERT_TRUE(WritePgbFile(BlankPage(), vol.Posix(file), &error)) << error;
  std::filesystem::create_directory_symlink(vol.Posix("Elsewhere/Setup"), vol.Posix("PGB/Lnk"));
  std::filesystem::create_symlink(vol.Posix("Elsewhere/file.PGB"), vol.Posix("PGB/Real/page.PGB"));
  std::filesystem::create_hard_link(vol.Posix("Elsewhere/named.PGB"),
                                    vol.Posix("PGB/Real/hard.PGB"));
  const auto bytes = [&](const char* file) {
    std::ifstream in(vol.Posix(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before[] = {bytes(outside[0]), bytes(outside[1]), bytes(outside[2])};
  CRIPConnection input;
  input.SetFolder("RipLinkVol:PGB:");
  input.scanSubFolders = 1;
  CRIPScanManager scanner;
  scanner.SetContext(nullptr, nullptr, nullptr, &input);
  ASSERT_TRUE(scanner.ScanFolder("RipLinkVol:PGB:", true));
  std::atomic<int64_t> progress{0};
  ASSERT_TRUE(scanner.ReadScanEntry("RipLinkVol:PGB:", "Back", progress));
  std::vector<std::string> listed;
  for (int32_t i = 0; i < scanner.GetEntryCount(); ++i)
    listed.push_back(scanner.GetEntry(i).fileName);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Lnk:page.PGB", "Real:hard.PGB", "Real:page.PGB"}));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(bytes(outside[k]) == before[k]) << outside[k];
}

}  // namespace
