#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "FileTestSupport.h"
#include "foundation/CoreHelper.h"
#include "foundation/FileUtils.h"
#include "platform/clock/Ticks.h"
#include "platform/core/Scripted.h"

namespace fs = std::filesystem;
using platform::FileOp;
using platform::ScratchVolume;

namespace {

class ProgressLog : public CCoreHelper {
 public:
  void SetProgress(bool indeterminate, int64_t current, int64_t total) override {
    EXPECT_FALSE(indeterminate);
    EXPECT_EQ(total, 100);
    percents.push_back(current);
  }
  std::vector<int64_t> percents;
};

// Names left in a folder (to catch stray temporary files).
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(FileUtils, QueriesTellFilesFromFolders) {
  ScratchVolume vol("QVol");
  fs::create_directories(vol.Posix("Folder"));
  WriteBytes(vol.Posix("empty"), "");
  WriteBytes(vol.Posix("ten"), "0123456789");

  EXPECT_FALSE(FileExists("QVol:Folder:"));
  EXPECT_TRUE(IsFolder("QVol:Folder:"));
  EXPECT_TRUE(IsFolder("qvol:folder"));
  EXPECT_TRUE(FileExists("QVol:ten"));
  EXPECT_FALSE(IsFolder("QVol:ten"));
  EXPECT_FALSE(FileExists("ten"));  // no ":", not a path
  EXPECT_FALSE(IsFolder("QVol"));
  EXPECT_FALSE(FileExists("QVol:missing"));

  EXPECT_EQ(GetFileSize("QVol:Folder:"), -1);
  EXPECT_EQ(GetFileSize("QVol:missing"), -1);
  EXPECT_EQ(GetFileSize("QVol:empty"), 0);
  EXPECT_EQ(GetFileSize("QVol:ten"), 10);
  EXPECT_GE(GetFileSize("QVol:ten", true), 4096);  // one allocated block

  char out[256];
  EXPECT_FALSE(GetFileSystemName("QVol:Folder:TEN", out, sizeof out));  // missing
  EXPECT_TRUE(GetFileSystemName("qvol:TEN", out, sizeof out));
  EXPECT_STREQ(out, "qvol:ten");
  EXPECT_FALSE(GetFileSystemName("qvol:TEN", out, 5));  // does not fit: refused, not cut
  EXPECT_TRUE(GetCatalogName("QVol:TEN", out, sizeof out));
  EXPECT_STREQ(out, "ten");
  EXPECT_FALSE(IsProtectedFolder("QVol:Folder:"));
}

TEST(FileUtils, DatesAreTheLaterOfCreationAndModification) {
  ScratchVolume vol("DVol");
  WriteBytes(vol.Posix("f"), "x");
  const uint64_t now = GetUTCSeconds();
  // 1 January 2001 00:00 UTC.
  ASSERT_TRUE(SetFileModDate("DVol:f", 3061152000ULL));
  const uint64_t date = GetFileModDate("DVol:f");
  // A file modified before it was created (a copy) shows its creation date
  // where the file system keeps one, else the modification date.
  EXPECT_TRUE(date == 3061152000ULL || (date + 5 >= now && date <= now + 5)) << date;
  ASSERT_TRUE(SetFileModDate("DVol:f", now + 3600));
  EXPECT_EQ(GetFileModDate("DVol:f"), now + 3600);
  EXPECT_FALSE(SetFileModDate("DVol:", now));
  EXPECT_EQ(GetFileModDate("DVol:"), 0u);
  EXPECT_EQ(GetFileModDate("DVol:missing"), 0u);
  EXPECT_TRUE(SetFileVisible("DVol:f", 1));
  EXPECT_FALSE(SetFileNameLocked("DVol:", true));
}

// A page reached through a link: the stamp is the file's, with its date
// from the same look; a link whose file went names nothing, so the file is
// missing (not another one under its name).
TEST(FileUtils, AStampIsTheLinkedFilesAndNoneOnceItIsGone) {
  ScratchVolume vol("SVol");
  WriteBytes(vol.Posix("page.tif"), "0123456789");
  fs::create_symlink(vol.Posix("page.tif"), vol.Posix("link.tif"));
  FileStamp direct, linked;
  uint64_t date = 0;
  ASSERT_TRUE(GetFileStamp("SVol:page.tif", direct));
  ASSERT_TRUE(GetFileStamp("SVol:link.tif", linked, &date));
  EXPECT_EQ(linked, direct);
  EXPECT_EQ(linked.size, 10);
  EXPECT_EQ(date, GetFileModDate("SVol:page.tif"));
  fs::remove(vol.Posix("page.tif"));
  FileStamp gone = direct;
  EXPECT_FALSE(GetFileStamp("SVol:link.tif", gone));
  EXPECT_EQ(gone, direct);
  EXPECT_FALSE(GetFileStamp("SVol:", gone));
}

TEST(FileUtils, CreateMakesTheMissingFolders) {
  ScratchVolume first("Other"), vol("TestVol");
  EXPECT_TRUE(CreateFile("TestVol:A:B:x"));
  EXPECT_TRUE(fs::is_directory(vol.Posix("A/B")));
  EXPECT_TRUE(fs::is_regular_file(vol.Posix("A/B/x")));
  EXPECT_TRUE(fs::is_empty(first.Dir()));
  // Outside the application's folder a new file has what the creation mask
  // leaves.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(vol.Posix("A/B/x")).permissions()), 0666 & ~mask);
  WriteBytes(vol.Posix("A/B/x"), "kept");
  EXPECT_TRUE(CreateFile("TestVol:a:b:X"));  // existing file, case ignored
  EXPECT_EQ(ReadBytes(vol.Posix("A/B/x")), "kept");
  EXPECT_FALSE(CreateFile("TestVol:A:"));       // a folder path
  EXPECT_FALSE(CreateFile("TestVol:A:B"));      // a folder is there
  EXPECT_FALSE(CreateFile("TestVol:A:B:x:y"));  // a file on the way

  EXPECT_TRUE(CreateFolder("TestVol:A:B:C:D:"));
  EXPECT_TRUE(CreateFolder("TestVol:A:B:C:D:"));  // again
  EXPECT_TRUE(CreateFolder("TestVol:A:E"));       // no trailing ":" still a folder
  EXPECT_TRUE(fs::is_directory(vol.Posix("A/B/C/D")));
  EXPECT_TRUE(fs::is_directory(vol.Posix("A/E")));
  EXPECT_FALSE(CreateFolder("TestVol:A:B:x:"));
  EXPECT_FALSE(CreateFolder("NoVolume:A:"));
  EXPECT_TRUE(CreateFolder("TestVol:"));
}

TEST(FileUtils, DeleteLeavesFoldersWithContents) {
  ScratchVolume vol("DelVol");
  WriteBytes(vol.Posix("Only/.DS_Store"), "finder");
  WriteBytes(vol.Posix("Full/.DS_Store"), "finder");
  WriteBytes(vol.Posix("Full/page"), "data");
  EXPECT_TRUE(DeleteFolder("DelVol:Only:"));
  EXPECT_FALSE(fs::exists(vol.Posix("Only")));
  EXPECT_FALSE(DeleteFolder("DelVol:Full:"));
  EXPECT_TRUE(fs::exists(vol.Posix("Full/page")));
  EXPECT_FALSE(fs::exists(vol.Posix("Full/.DS_Store")));
  EXPECT_FALSE(DeleteFile("DelVol:Full:"));
  EXPECT_TRUE(DeleteFile("DelVol:Full:page"));
  EXPECT_TRUE(DeleteFile("DelVol:Full:"));  // now empty
  EXPECT_FALSE(DeleteFile("DelVol:Full:"));
  EXPECT_FALSE(DeleteFile("DelVol:"));  // never the volume itself
}

TEST(FileUtils, WritabilityProbe) {
  ScratchVolume vol("WVol");
  fs::create_directories(vol.Posix("F"));
  WriteBytes(vol.Posix("F/testa.file"), "the operator's own file");
  EXPECT_TRUE(IsFolderWritable("WVol:F:"));
  EXPECT_EQ(ReadBytes(vol.Posix("F/testa.file")), "the operator's own file");
  EXPECT_EQ(Listing(vol.Posix("F")), std::vector<std::string>{"testa.file"});
  EXPECT_TRUE(IsFolderWritable("WVol:Missing:"));  // does not resolve
  for (int err : {EROFS, EACCES, EPERM}) {
    FileOpRecorder fail(
        [&](const platform::FileEvent& e) { return e.op == FileOp::MakeFolder ? err : 0; });
    EXPECT_FALSE(IsFolderWritable("WVol:F:")) << err;
  }
  FileOpRecorder full([](const platform::FileEvent& e) {
    return e.op == FileOp::Create || e.op == FileOp::MakeFolder ? ENOSPC : 0;
  });
  EXPECT_TRUE(IsFolderWritable("WVol:F:"));  // a full disk is not a lock
}

TEST(FileUtils, CopyReadsSixtyFourKilobyteBlocksUntilTheEnd) {
  ScratchVolume vol("CVol");
  const std::string data = Pattern(200000);
  WriteBytes(vol.Posix("src"), data);
  platform::ManualTicks clock;
  CScriptedCoreHelper core;
  ProgressLog progress;
  FileOpRecorder ops([&](const platform::FileEvent& e) {
    if (e.op == FileOp::Read) clock.Advance(20);  // each block takes a third of a second
    return 0;
  });
  ASSERT_TRUE(CopyFile("CVol:src", "CVol:Out:dst", &progress));
  EXPECT_EQ(ReadBytes(vol.Posix("Out/dst")), data);
  // Four blocks with data (65,536 x 3 and 3,392), then the read that meets the end.
  std::vector<int64_t> offsets;
  for (const auto& e : ops.Of(FileOp::Read)) {
    EXPECT_EQ(e.count, 65536);
    offsets.push_back(e.offset);
  }
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 65536, 131072, 196608, 200000}));
  EXPECT_EQ(progress.percents, (std::vector<int64_t>{32, 65, 98, 100}));
  EXPECT_EQ(core.eventYields, 4);
  EXPECT_EQ(Listing(vol.Posix("Out")), std::vector<std::string>{"dst"});

  // The longest names still get their temporary copy beside them.
  std::string longName;
  for (int i = 0; i < 125; ++i) longName += "\xc3\xa9";  // 250 bytes of "é"
  ASSERT_TRUE(CopyFile("CVol:src", ("CVol:" + longName).c_str(), nullptr));
  EXPECT_EQ(ReadBytes(vol.Posix(longName)), data);

  WriteBytes(vol.Posix("empty"), "");
  EXPECT_TRUE(CopyFile("CVol:empty", "CVol:Out:dst", nullptr));
  EXPECT_TRUE(fs::exists(vol.Posix("Out/dst")));
  EXPECT_EQ(fs::file_size(vol.Posix("Out/dst")), 0u);
}

TEST(FileUtils, FailedCopyLeavesSourceAndDestinationAsTheyWere) {
  ScratchVolume vol("CVol");
  const std::string data = Pattern(200000);
  WriteBytes(vol.Posix("src"), data);
  WriteBytes(vol.Posix("Out/dst"), "previous version");
  struct {
    const char* what;
    std::function<int(const platform::FileEvent&)> fail;
  } cases[] = {
      {"source cannot be opened",
       [](const platform::FileEvent& e) { return e.op == FileOp::Open ? EACCES : 0; }},
      {"read error mid-way",
       [](const platform::FileEvent& e) { return e.op == FileOp::Read && e.offset > 0 ? EIO : 0; }},
      {"disk full",
       [](const platform::FileEvent& e) {
         return e.op == FileOp::Write && e.offset > 0 ? ENOSPC : 0;
       }},
      {"flush fails", [](const platform::FileEvent& e) { return e.op == FileOp::Sync ? EIO : 0; }},
      {"no room for the copy",
       [](const platform::FileEvent& e) { return e.op == FileOp::Create ? ENOSPC : 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileOpRecorder fail(c.fail);
    EXPECT_FALSE(CopyFile("CVol:src", "CVol:Out:dst", nullptr));
    EXPECT_EQ(ReadBytes(vol.Posix("src")), data);
    EXPECT_EQ(ReadBytes(vol.Posix("Out/dst")), "previous version");
    EXPECT_EQ(Listing(vol.Posix("Out")), std::vector<std::string>{"dst"});
  }
  EXPECT_FALSE(CopyFile("CVol:missing", "CVol:Out:dst", nullptr));
  EXPECT_FALSE(CopyFile("CVol:Out:", "CVol:Out:dst", nullptr));  // a folder
  EXPECT_FALSE(CopyFile("src", "CVol:Out:dst", nullptr));
  EXPECT_EQ(ReadBytes(vol.Posix("Out/dst")), "previous version");
}

TEST(FileUtils, CopyDoesNotTrustTheReportedSize) {
  ScratchVolume vol("CVol");
  // Files under /proc report a size of 0 but have contents.
  ASSERT_TRUE(platform::RegisterVolume("ProcVol", "/proc/self"));
  EXPECT_TRUE(CopyFile("ProcVol:status", "CVol:status", nullptr));
  platform::UnregisterVolume("ProcVol");
  EXPECT_EQ(ReadBytes(vol.Posix("status")).rfind("Name:", 0), 0u);

  // A size that cannot be read at all.
  const std::string data = Pattern(70000);
  WriteBytes(vol.Posix("src"), data);
  FileOpRecorder fail(
      [](const platform::FileEvent& e) { return e.op == FileOp::GetSize ? EIO : 0; });
  EXPECT_TRUE(CopyFile("CVol:src", "CVol:dst", nullptr));
  EXPECT_EQ(ReadBytes(vol.Posix("dst")), data);
}

TEST(FileUtils, MoveAcrossVolumesCopiesThenDeletes) {
  ScratchVolume a("VolA"), b("VolB");
  const std::string data = Pattern(100000);
  WriteBytes(a.Posix("Jobs/page"), data);
  {
    FileOpRecorder ops;
    ASSERT_TRUE(MoveFile("VolA:Jobs:page", "VolB:Done:page", nullptr));
    EXPECT_EQ(ops.Of(FileOp::Rename).size(), 1u);  // the finished copy taking its name
    const auto removes = ops.Of(FileOp::Remove);
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0].path, a.Posix("Jobs/page"));
    EXPECT_FALSE(ops.Of(FileOp::Write).empty());
  }
  EXPECT_FALSE(fs::exists(a.Posix("Jobs/page")));
  EXPECT_EQ(ReadBytes(b.Posix("Done/page")), data);

  // The copy fails: the source stays, the destination is untouched.
  WriteBytes(a.Posix("second"), data);
  WriteBytes(b.Posix("second"), "older");
  FileOpRecorder fail([](const platform::FileEvent& e) { return e.op == FileOp::Read ? EIO : 0; });
  EXPECT_FALSE(MoveFile("VolA:second", "VolB:second", nullptr));
  EXPECT_EQ(ReadBytes(a.Posix("second")), data);
  EXPECT_EQ(ReadBytes(b.Posix("second")), "older");
}

TEST(FileUtils, MoveOnOneVolumeRenamesAndReplaces) {
  ScratchVolume vol("MVol");
  WriteBytes(vol.Posix("In/page"), "new");
  WriteBytes(vol.Posix("Out/page"), "old");
  {
    FileOpRecorder ops;
    EXPECT_TRUE(MoveFile("MVol:In:page", "MVol:Out:page", nullptr));
    EXPECT_TRUE(ops.Of(FileOp::Read).empty());
    EXPECT_TRUE(ops.Of(FileOp::Remove).empty());
  }
  EXPECT_EQ(ReadBytes(vol.Posix("Out/page")), "new");
  EXPECT_FALSE(fs::exists(vol.Posix("In/page")));

  // A rename that fails deletes nothing and creates nothing.
  WriteBytes(vol.Posix("In/other"), "source");
  {
    FileOpRecorder fail(
        [](const platform::FileEvent& e) { return e.op == FileOp::Rename ? EACCES : 0; });
    EXPECT_FALSE(MoveFile("MVol:In:other", "MVol:Out:page", nullptr));
    EXPECT_FALSE(MoveFile("MVol:In:other", "MVol:Out:fresh", nullptr));
  }
  EXPECT_EQ(ReadBytes(vol.Posix("In/other")), "source");
  EXPECT_EQ(ReadBytes(vol.Posix("Out/page")), "new");
  EXPECT_FALSE(fs::exists(vol.Posix("Out/fresh")));

  // A new spelling of the same name.
  EXPECT_TRUE(MoveFile("MVol:In:other", "MVol:In:OTHER", nullptr));
  EXPECT_EQ(Listing(vol.Posix("In")), std::vector<std::string>{"OTHER"});
  EXPECT_FALSE(MoveFile("MVol:In:missing", "MVol:Out:missing", nullptr));
  EXPECT_FALSE(fs::exists(vol.Posix("Out/missing")));
}

TEST(FileUtils, MoveBetweenTwoNamesOfOneFolderKeepsTheFile) {
  ScratchVolume a("VolA");
  ASSERT_TRUE(platform::RegisterVolume("Alias", a.Dir()));
  WriteBytes(a.Posix("page"), "only copy");
  EXPECT_TRUE(MoveFile("VolA:page", "Alias:page", nullptr));
  platform::UnregisterVolume("Alias");
  EXPECT_EQ(ReadBytes(a.Posix("page")), "only copy");
}

// A name joined to a folder names a file inside it, whether or not the
// folder's path was closed with its ":", or nothing at all: a name that
// climbs out, names a folder or is empty is refused. "Vol:rip" and
// "out:p.pgb" once made "Vol:ripout:p.pgb", a file of the sibling folder.
TEST(FileUtils, NamesJoinedToAFolderStayInsideIt) {
  const struct {
    const char* folder;
    const char* name;
    const char* path;  // "" refused
  } cases[] = {
      {"Vol:pages:rip", "out:p.pgb", "Vol:pages:rip:out:p.pgb"},
      {"Vol:pages:rip:", "out:p.pgb", "Vol:pages:rip:out:p.pgb"},
      {"Vol:", "p.pgb", "Vol:p.pgb"},
      {"Vol:in", "a/b.tif", "Vol:in:a/b.tif"},  // "/" is a ":" inside a name on disk
      {"Vol:in:", ":p.pgb", ""},
      {"Vol:in:", "a::p.pgb", ""},
      {"Vol:in:", "a:", ""},
      {"Vol:in:", "..:p.pgb", ""},
      {"Vol:in:", "a:.:p.pgb", ""},
      {"Vol:in:", "..", ""},
      {"Vol:in:", "", ""},
      {"no path", "p.pgb", ""},
      {"", "p.pgb", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathInFolder(c.folder, c.name), c.path) << c.folder << " + " << c.name;
  EXPECT_EQ(AsFolderPath("Vol:a"), "Vol:a:");
  EXPECT_EQ(AsFolderPath("Vol:a:"), "Vol:a:");
  EXPECT_EQ(AsFolderPath("Vol"), "Vol");  // no path: no folder made of it
  // A sub-folder, named with or without its ":".
  const struct {
    const char* folder;
    const char* name;
    const char* path;  // "" refused
  } folders[] = {
      {"Vol:in", "TVDHold:", "Vol:in:TVDHold:"},
      {"Vol:in:", "Setup", "Vol:in:Setup:"},
      {"Vol:in:", "..:", ""},
      {"Vol:in:", ":", ""},
      {"Vol:in:", "a::", ""},
      {"no path", "TVDHold:", ""},
  };
  for (const auto& c : folders)
    EXPECT_EQ(SubFolderPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

// A page reached through a link is inside a folder only when the link
// leads to a place inside it.
TEST(FileUtils, WhatLiesInsideAFolderOnDisk) {
  ScratchVolume vol("InVol");
  fs::create_directories(vol.Posix("In/Sub"));
  fs::create_directories(vol.Posix("Out"));
  for (const char* file : {"In/Sub/p.pgb", "Out/p.pgb"}) std::ofstream(vol.Posix(file)) << "x";
  fs::create_directory_symlink(vol.Posix("Out"), vol.Posix("In/Lnk"));
  fs::create_symlink(vol.Posix("In/Sub/p.pgb"), vol.Posix("In/Near.pgb"));
  fs::create_symlink(vol.Posix("Out/p.pgb"), vol.Posix("In/Far.pgb"));
  fs::create_directory_symlink(vol.Posix("In"), vol.Posix("Alias"));
  const std::pair<const char*, bool> cases[] = {
      {"InVol:In:Sub:p.pgb", true}, {"InVol:In:Near.pgb", true}, {"InVol:In:Lnk:p.pgb", false},
      {"InVol:In:Far.pgb", false},  {"InVol:Out:p.pgb", false},  {"InVol:In:missing.pgb", false},
      {"InVol:In:", false},
  };
  for (const auto& [path, inside] : cases) {
    EXPECT_EQ(LiesInsideFolder("InVol:In:", path), inside) << path;
    // The folder named through a link of its own is the same folder.
    EXPECT_EQ(LiesInsideFolder("InVol:Alias", path), inside) << path;
  }
}
