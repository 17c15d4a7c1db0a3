/*
 * Checks folder listing, volume queries, application folder paths and whole-folder copies against
 * real files on scratch volumes. The tests make files through disk paths and then name them to the
 * code by colon paths, so the translation between the two spellings is tested along the way.
 * Failures come from the platform's file hook, which answers an errno for a chosen operation. That
 * hook is shared by the whole process, so a test that sets it by hand must also clear it before a
 * step that is meant to succeed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "FileTestSupport.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "platform/core/Scripted.h"

namespace fs = std::filesystem;
using platform::FileOp;
using platform::ScratchVolume;

namespace {

// What one full listing gave. names and isFile run in parallel, so entry i of one belongs to entry
// i of the other; fatal and error hold what the iterator last reported.
struct Listed {
  std::vector<std::string> names;
  std::vector<bool> isFile;
  bool fatal = false;
  int32_t error = 0;
};

// Drains an iterator until Next answers false. It expects Open to succeed, so a test of a folder
// that must not open has to use SFolderIterator directly.
Listed ListAll(const char* folder, bool includeFolders) {
  Listed out;
  SFolderIterator it;
  // Starts at -1 so that the check for 0 shows Open wrote it.
  int32_t err = -1;
  EXPECT_TRUE(it.Open(folder, &err, includeFolders));
  EXPECT_EQ(err, 0);
  const char* name = nullptr;
  bool isFile = false, fatal = false;
  uint64_t date = 0;
  while (it.Next(&name, &isFile, &date, &fatal, &out.error)) {
    out.names.emplace_back(name);
    out.isFile.push_back(isFile);
    // The files were made a moment ago. A present-day date left in Unix seconds, about 1.7
    // billion, would fall below this bound and fail.
    EXPECT_GT(date, 3061152000ULL);  // after 2001
  }
  // Read only after the loop, because the call that ends the listing is the one that tells a plain
  // end from a failure.
  out.fatal = fatal;
  return out;
}

}  // namespace

TEST(FolderIterator, DeliversBatchesOfSixteen) {
  ScratchVolume vol("IVol");
  for (int i = 0; i < 20; ++i) WriteBytes(vol.Posix("Hot/f" + std::to_string(i)), "x");
  fs::create_directories(vol.Posix("Hot/Sub"));
  WriteBytes(vol.Posix("Hot/a:b"), "colon on disk");

  FileOpRecorder ops;
  Listed files = ListAll("IVol:Hot:", false);
  // The folder holds 22 entries: 20 numbered files, "a:b" and Sub. The second batch counts 6, so
  // Sub is read from disk and left out afterwards. The check comes before the later listings,
  // whose events would be added to the same recorder.
  EXPECT_EQ(ops.CountsOf(FileOp::ListFolder), (std::vector<int64_t>{16, 6}));
  EXPECT_EQ(files.names.size(), 21u);
  EXPECT_FALSE(files.fatal);
  EXPECT_TRUE(std::all_of(files.isFile.begin(), files.isFile.end(), [](bool f) { return f; }));
  EXPECT_EQ(std::count(files.names.begin(), files.names.end(), "Sub"), 0);
  EXPECT_EQ(std::count(files.names.begin(), files.names.end(), "a/b"), 1);  // HFS spelling

  // Every delivered name opens again, also one with a ":" on disk and one
  // that is not valid UTF-8.
  WriteBytes(vol.Posix("Odd/\xff\xfe.pgb"), "x");
  WriteBytes(vol.Posix("Odd/x:y"), "x");
  for (const auto& name : ListAll("IVol:Odd:", false).names)
    EXPECT_TRUE(FileExists(("IVol:Odd:" + name).c_str())) << name;

  // Another case and no closing ":" still find the folder; with folders included, Sub makes the 21
  // names 22.
  Listed all = ListAll("ivol:HOT", true);
  EXPECT_EQ(all.names.size(), 22u);
  const auto sub = std::find(all.names.begin(), all.names.end(), "Sub");
  ASSERT_NE(sub, all.names.end());
  EXPECT_FALSE(all.isFile[static_cast<size_t>(sub - all.names.begin())]);
}

TEST(FolderIterator, TwentyFilesComeAsSixteenThenFourInReverse) {
  ScratchVolume vol("IVol");
  for (int i = 0; i < 20; ++i) WriteBytes(vol.Posix("Hot/f" + std::to_string(i)), "x");
  // The platform's order of the entries, batch by batch.
  platform::FolderReader reader;
  int err = 0;
  ASSERT_TRUE(reader.Open(vol.Posix("Hot"), err));
  std::vector<platform::FolderEntry> raw;
  // ReadBatch adds to raw rather than replacing it, so the loop needs no body: 16 entries, then 4,
  // then nothing.
  while (reader.ReadBatch(raw, 16, err) > 0) {
  }
  ASSERT_EQ(raw.size(), 20u);
  std::vector<std::string> expected;
  // A directory's order is up to the file system, so the expected names come from a raw read of
  // the same folder. Each batch is turned round by itself: 15 down to 0, then 19 down to 16.
  for (int i = 15; i >= 0; --i) expected.push_back(raw[static_cast<size_t>(i)].name);
  for (int i = 19; i >= 16; --i) expected.push_back(raw[static_cast<size_t>(i)].name);
  EXPECT_EQ(ListAll("IVol:Hot:", false).names, expected);
}

TEST(FolderIterator, ErrorsAreFatalAndMissingFoldersDoNotOpen) {
  ScratchVolume vol("IVol");
  for (int i = 0; i < 20; ++i) WriteBytes(vol.Posix("Hot/f" + std::to_string(i)), "x");
  int calls = 0;
  // calls goes up only for ListFolder events, as the && stops early for others. Just the second
  // batch fails; later listings in this test count past 2 and go through.
  FileOpRecorder fail([&](const platform::FileEvent& e) {
    return e.op == FileOp::ListFolder && ++calls == 2 ? EIO : 0;
  });
  SFolderIterator it;
  int32_t err = 0;
  ASSERT_TRUE(it.Open("IVol:Hot:", &err, false));
  const char* name;
  bool isFile, fatal = false;
  uint64_t date;
  int delivered = 0;
  while (it.Next(&name, &isFile, &date, &fatal, &err)) ++delivered;
  EXPECT_EQ(delivered, 16);
  EXPECT_TRUE(fatal);
  EXPECT_EQ(err, EIO);
  EXPECT_FALSE(it.Next(&name, &isFile, &date, &fatal, &err));

  SFolderIterator missing;
  EXPECT_FALSE(missing.Open("IVol:Nowhere:", &err, false));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(missing.Open("IVol:Hot:f1", &err, false));  // a file
  EXPECT_FALSE(missing.Open("IVol", &err, false));
  EXPECT_FALSE(missing.Next(&name, &isFile, &date, &fatal, &err));
  // fatal was true after the failed batch, so false here needs Next to write it.
  EXPECT_FALSE(fatal);

  // Writing a file makes its parent folder; removing the file then leaves that folder empty.
  WriteBytes(vol.Posix("Empty/.keep"), "");
  fs::remove(vol.Posix("Empty/.keep"));
  EXPECT_TRUE(ListAll("IVol:Empty:", true).names.empty());
}

TEST(Volumes, FreeSpaceSameVolumeAndDuplicates) {
  ScratchVolume a("Data"), b("DATA"), c("Dáta");
  EXPECT_GT(GetVolumeFreeSpace("Data:anything"), 0u);
  EXPECT_EQ(GetVolumeFreeSpace("Data"), 0u);
  EXPECT_EQ(GetVolumeFreeSpace("Nowhere:x"), 0u);
  EXPECT_TRUE(IsSameVolume("Data:a", "data:b:c"));
  EXPECT_FALSE(IsSameVolume("Data:a", "Dáta:a"));
  EXPECT_FALSE(IsSameVolume("Data:a", "Nowhere:a"));
  // Equal strings are not enough: without a ":" neither is a path.
  EXPECT_FALSE(IsSameVolume("Data", "Data"));

  CScriptedCoreHelper core;
  CScriptedMessageBoxes boxes;
  CheckDuplicateVolumeNames();
  // "Data" and "DATA" clash because case is ignored, while the accent keeps "Dáta" apart.
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_EQ(boxes.warnings[0],
            "Duplicate Volume Name exists:\r  'Data'\rViewer will not be able to distinguish "
            "between them.");
  ScratchVolume d("data");  // three of one name: two warnings
  // Without this the first warning would be counted again. Two warnings for three volumes means
  // one for each extra name, not one for each of the three pairs.
  boxes.warnings.clear();
  CheckDuplicateVolumeNames();
  EXPECT_EQ(boxes.warnings.size(), 2u);
}

TEST(Volumes, ServerAddressOfLocalFolders) {
  ScratchVolume vol("Disk");
  char name[64], address[64];
  // A folder path gives its own last name, a file path the folder that holds it, and a file at the
  // top the volume's name.
  struct {
    const char* path;
    const char* name;
  } cases[] = {{"Disk:Jobs:Input:", "Input"}, {"Disk:Jobs:file", "Jobs"}, {"Disk:file", "Disk"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(GetVolumeServerAddress(c.path, 28008, name, sizeof name, address, sizeof address))
        << c.path;
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(address, "localhost");
  }
  EXPECT_FALSE(
      GetVolumeServerAddress("Nowhere:x", 28008, name, sizeof name, address, sizeof address));
  // "Input" needs 6 bytes with its terminator, so a buffer of 3 is refused.
  EXPECT_FALSE(GetVolumeServerAddress("Disk:Jobs:Input:", 28008, name, 3, address, sizeof address));

  // The mount type decides how the source is read: the host follows "//" for the cifs and smb3
  // shares and precedes ":" for nfs. Brackets keep the colons of an IPv6 address from ending the
  // host early, and an empty host means no server.
  struct {
    const char* type;
    const char* source;
    const char* host;
  } mounts[] = {{"cifs", "//fileserver/share", "fileserver"},
                {"smb3", "//10.1.2.3/jobs/in", "10.1.2.3"},
                {"nfs4", "ripserver:/export/pgb", "ripserver"},
                {"nfs", "[fe80::1]:/export", "fe80::1"},
                {"ext4", "/dev/sda1", ""},
                {"cifs", "fileserver/share", ""}};
  for (const auto& m : mounts) EXPECT_EQ(ServerOfMount(m.type, m.source), m.host) << m.source;
}

TEST(ApplicationFolder, KindsFollowTheMovedApplicationFolder) {
  ScratchVolume vol("Disk");
  {
    const MovedApplicationFolder moved(vol.Posix("Apps/Viewer"));
    EXPECT_STREQ(GetApplicationFolder(0), "Disk:Apps:Viewer:");
    EXPECT_STREQ(GetApplicationFolder(7), "Disk:Apps:Viewer:");
    EXPECT_STREQ(GetApplicationFolder(1), "Disk:Apps:");
    EXPECT_STREQ(GetApplicationFolder(2), "Disk:Apps:Viewer:Data:");
    EXPECT_STREQ(GetApplicationFolder(3), "Disk:Apps:Viewer:Frameworks:");
    EXPECT_STREQ(GetResourceFolder(), "Disk:Apps:Viewer:");
    // The test never made this folder, so asking for the paths did.
    EXPECT_TRUE(fs::is_directory(vol.Posix("Apps/Viewer")));
    EXPECT_STREQ(GetExtensionsFolderPath(), "Disk:Apps:Viewer:Extensions:");
    EXPECT_TRUE(fs::is_directory(vol.Posix("Apps/Viewer/Extensions")));
  }
  EXPECT_STREQ(GetSystemVolumePath(), "Root:");
  EXPECT_STREQ(GetSystemFolderPath(), "Root:");
  EXPECT_GT(GetSystemVolumeCreationDate(), 0u);
}

// A folder copied whole or not at all (the sample pages at the first
// start): a copy cut short, here by a file past the size limit set for the
// process, leaves no folder, and the next copy goes on with the files the
// first one made, dropping what a copy that was killed left of a file. The
// Viewer's first start cut short left its sample folder with a part of a
// file and no pages, and took it for installed at every start after.
TEST(CopyFolderWhole, ACopyCutShortLeavesNoFolderAndTheNextFinishesIt) {
  ScratchVolume vol("Disk");
  const std::map<std::string, size_t> files = {
      {"TIFF/Input/p1.tif", 30000}, {"TIFF/Input/p2.tif", 100}, {"PGB/x.pgb", 200}};
  for (const auto& [name, size] : files) {
    fs::create_directories(fs::path(vol.Posix("Res/Samples/" + name)).parent_path());
    std::ofstream(vol.Posix("Res/Samples/" + name)) << std::string(size, name[0]);
  }
  const std::string from = vol.Hfs("Res:Samples:");
  const std::string to = vol.Hfs("App:Samples:");
  // Matches part of the path, so a write to a temporary name such as ".p1.tif.Ab12Cd" fails as
  // well.
  platform::SetFileHook([](const platform::FileEvent& e) {
    return e.op == FileOp::Write && e.path.find("p1.tif") != std::string::npos ? EFBIG : 0;
  });
  EXPECT_FALSE(CopyFolderWhole(from.c_str(), to.c_str()));
  platform::SetFileHook({});
  EXPECT_FALSE(fs::exists(vol.Posix("App/Samples")));
  // What a copy killed while it wrote p1.tif leaves beside it.
  const std::string killed = vol.Posix("App/Samples.part/TIFF/Input/.p1.tif.Ab12Cd");
  fs::create_directories(fs::path(killed).parent_path());
  std::ofstream(killed) << std::string(20480, 'p');
  fs::last_write_time(killed, fs::file_time_type::clock::now() - std::chrono::hours(1));

  ASSERT_TRUE(CopyFolderWhole(from.c_str(), to.c_str()));
  std::map<std::string, size_t> copied;
  // Walks App rather than App/Samples, so a leftover Samples.part would show up as
  // "../Samples.part/..." and break the comparison. Only names and sizes are compared: p1.tif must
  // have its 30000 bytes, not the 20480 of the killed copy.
  for (const auto& entry : fs::recursive_directory_iterator(vol.Posix("App")))
    if (entry.is_regular_file())
      copied[fs::relative(entry.path(), vol.Posix("App/Samples")).string()] = entry.file_size();
  EXPECT_EQ(copied, files);
  // Installed, it is never copied over again.
  EXPECT_FALSE(CopyFolderWhole(from.c_str(), to.c_str()));
}
