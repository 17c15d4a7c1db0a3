// The workspace options: defaults, "Confp.ini", older record versions, the
// per-field load checks, and Apply's checks before it moves anything.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/Options.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/WorkSpace.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"

using platform::ScratchVolume;

namespace {

// The tests pass this type to the store only for records in an older layout; current records go
// through WriteOptions, which is given no type.
constexpr RecordType kOptionsType = MakeRecordType("VTOP");

// A workspace manager that records what it is asked and answers as told.
class ScriptedWorkSpace : public CWorkSpaceManagerBase {
 public:
  // Logs the call before answering, so a call told to fail still shows in `calls`. The limit
  // arrives in KiB while the options hold MiB: a reserve of 2 is logged as "SetFolder Opt:New:
  // 2048".
  bool SetFolder(const char* folderPath, int64_t sizeLimitKiB) override {
    calls.push_back(std::string("SetFolder ") + folderPath + " " + std::to_string(sizeLimitKiB));
    return setFolderResult;
  }
  bool DeleteAll() override {
    calls.push_back("DeleteAll");
    return deleteAllResult;
  }
  // Both methods append to this one list, so a test can check the order of the calls as well as
  // their arguments.
  std::vector<std::string> calls;
  bool setFolderResult = true;
  bool deleteAllResult = true;
};

// The application folder moved to a scratch volume.
class OptionsTest : public ::testing::Test {
 protected:
  // Declared first because `app` takes its path from it. Members are built in this order and
  // destroyed in reverse, so the volume outlives the moved folder and the database.
  std::unique_ptr<ScratchVolume> vol = std::make_unique<ScratchVolume>("Opt");
  MovedApplicationFolder app{vol->Posix("App")};
  CDataBase db{"Opt:App:Data:"};

  void WriteIni(const std::string& text) { WriteBytes(vol->Posix("App/Confp.ini"), text); }

  // A 312-byte record of an older version, written by `fill`.
  template <typename Fill>
  bool WriteOld(bool shared, Fill fill) {
    // Starts out as zeros, so each field that `fill` doesn't write is stored as 0.
    std::array<uint8_t, kOptionsStoredSizeOld> bytes{};
    RecordWriter w(bytes);
    fill(w);
    return shared ? db.WriteSharedRecord("VTOptions.data", bytes.data(), 312, kOptionsType, 0)
                  : db.WriteUserRecord("VTOptions.data", bytes.data(), 312, kOptionsType, 0);
  }

  // Tells whether the store can hand back an options record. The tests of a refused Apply use it
  // to show that nothing reached the disk, which works because Attach alone doesn't store one.
  bool Saved() {
    std::array<uint8_t, kOptionsStoredSize> bytes{};
    return db.ReadOptions(bytes);
  }
};

// Attach has to create the default workspace folder as well as name it. Physical memory and free
// space depend on the machine, so they are only checked to be above zero.
TEST_F(OptionsTest, NothingStoredAndNoIniGiveTheDefaults) {
  COptionsRecord options;
  options.Attach(&db, nullptr);
  EXPECT_STREQ(options.workSpaceFolder, "Opt:App:WorkSpace:");
  EXPECT_TRUE(IsFolder("Opt:App:WorkSpace:"));
  EXPECT_EQ(options.reservedSpaceMiB, 10000);
  EXPECT_EQ(options.refreshInterval, 60);
  EXPECT_EQ(options.oldJobMinutes, 60);
  EXPECT_EQ(options.defaultView, 1);
  EXPECT_EQ(options.downSampleOption, 3);
  EXPECT_EQ(options.colorUnits, 5);
  EXPECT_GT(options.physicalMemoryKiB, 0);
  EXPECT_GT(options.freeSpaceMiB, 0);
}

// The down-sample number in the file isn't the number in the options: 4 becomes 1 and 1 becomes 4,
// while 5 is refused and leaves the default 3. A refused entry doesn't disturb the others.
TEST_F(OptionsTest, IniSuppliesDefaultsWhenNoRecordExists) {
  struct Case {
    const char* ini;
    int64_t reserved;
    int32_t downSample;
    int32_t view;
  } cases[] = {
      {"[downsample]\noption = 4\n", 10000, 1, 1},
      {"[downsample]\noption = 1\n", 10000, 4, 1},
      {"[downsample]\noption = 5\n", 10000, 3, 1},
      {"[workspace]\nallocated = 500\n[defaultview]\noption = 2\n", 500, 3, 2},
      {"[workspace]\nallocated = 2147483647\n", 10000, 3, 1},  // beyond the free space
      {"[workspace]\nallocated = -5\n", 10000, 3, 1},
      {"[defaultview]\noption = 3\n", 10000, 3, 1},
  };
  // Each pass attaches a new record to the same database. This works only while Attach stores
  // nothing, since a stored record would hide the files of the later cases.
  for (const auto& c : cases) {
    WriteIni(c.ini);
    COptionsRecord options;
    options.Attach(&db, nullptr);
    EXPECT_EQ(options.reservedSpaceMiB, c.reserved) << c.ini;
    EXPECT_EQ(options.downSampleOption, c.downSample) << c.ini;
    EXPECT_EQ(options.defaultView, c.view) << c.ini;
  }

  // Content beyond the first 8191 bytes is not read.
  WriteIni(std::string(8190, ' ') + "\n[downsample]\noption = 4\n");
  // The 8190 spaces and the newline fill the 8191 bytes exactly, so the section starts at the
  // first byte that isn't read. The result is the default 3, where a file read to its end would
  // give 1.
  COptionsRecord longIni;
  longIni.Attach(&db, nullptr);
  EXPECT_EQ(longIni.downSampleOption, 3);

  // Once a record is stored, the file no longer counts.
  WriteIni("[downsample]\noption = 4\n");
  // The file's option 4 would give 1, so reading back 2 shows that the record was used. The second
  // Save also shows that an existing record can be replaced.
  COptionsRecord stored;
  stored.Attach(&db, nullptr);
  ASSERT_TRUE(stored.Save());
  stored.downSampleOption = 2;
  ASSERT_TRUE(stored.Save());
  COptionsRecord again;
  again.Attach(&db, nullptr);
  EXPECT_EQ(again.downSampleOption, 2);
}

TEST_F(OptionsTest, OlderRecordsConvert) {
  CreateFolder("Opt:Elsewhere:");
  // Compared with the version 1 record below, the folder, reserve and down-sample fields lie 8
  // bytes later here, but the refresh flag and interval only 4 bytes later. The folder has to
  // exist, because loading replaces a missing one with the default.
  ASSERT_TRUE(WriteOld(false, [](RecordWriter& w) {
    w.U32(8, 0x4F4D0003);
    w.Text(24, 256, "Opt:Elsewhere:");
    w.I32(284, 777);
    w.I32(288, 2);
    w.I32(292, 2);
    w.U8(296, 1);
    w.I32(300, 30);
  }));
  COptionsRecord v3;
  v3.pageUnits = 2;  // a field version 3 lacks gets its default
  v3.Attach(&db, nullptr);
  EXPECT_STREQ(v3.workSpaceFolder, "Opt:Elsewhere:");
  EXPECT_EQ(v3.reservedSpaceMiB, 777);
  EXPECT_EQ(v3.downSampleOption, 2);
  EXPECT_EQ(v3.defaultView, 2);
  EXPECT_EQ(v3.autoRefresh, 1);
  EXPECT_EQ(v3.refreshInterval, 30);
  EXPECT_EQ(v3.pageUnits, 0);
  EXPECT_EQ(v3.oldJobMinutes, 60);

  // Version 1 lives in the data folder; its default view stays 1.
  ASSERT_TRUE(db.DeleteOptionsFile());
  // The version 3 record was deleted just before, so this one in the shared data folder is the
  // only record left to find.
  ASSERT_TRUE(WriteOld(true, [](RecordWriter& w) {
    w.U32(0, 0x4F4D0001);
    w.Text(16, 256, "Opt:Elsewhere:");
    w.I32(276, 555);
    w.I32(280, 6);
    w.I32(284, 2);  // would be a default view in version 3
    w.U8(292, 1);
    w.I32(296, 45);
  }));
  COptionsRecord v1;
  v1.Attach(&db, nullptr);
  EXPECT_STREQ(v1.workSpaceFolder, "Opt:Elsewhere:");
  EXPECT_EQ(v1.reservedSpaceMiB, 555);
  EXPECT_EQ(v1.downSampleOption, 6);
  // The 2 stored at offset 284 must not be taken for a view, so the default 1 stays.
  EXPECT_EQ(v1.defaultView, 1);
  EXPECT_EQ(v1.autoRefresh, 1);
  EXPECT_EQ(v1.refreshInterval, 45);
}

TEST_F(OptionsTest, StoredValuesFailingTheirChecksAreIgnoredFieldByField) {
  // Accepted and refused values are mixed in one record: colour mode 6 and page units 4 must
  // survive although the reserve, observer, down-sample option and folder beside them fall back to
  // their defaults.
  COptionsRecord written;
  written.reservedSpaceMiB = 0;
  written.colorMode = 6;
  written.observer = 2;
  written.downSampleOption = 5;
  written.pageUnits = 4;
  CopyTextBounded(written.workSpaceFolder, 256, "Opt:Missing:");
  std::array<uint8_t, kOptionsStoredSize> bytes{};
  written.ToRecord(bytes);
  std::fill(bytes.begin() + 350, bytes.begin() + 414, 'P');  // unterminated profile name
  ASSERT_TRUE(db.WriteOptions(bytes));

  COptionsRecord loaded;
  loaded.Attach(&db, nullptr);
  EXPECT_EQ(loaded.reservedSpaceMiB, 10000);
  EXPECT_EQ(loaded.colorMode, 6);
  EXPECT_EQ(loaded.observer, 0);
  EXPECT_EQ(loaded.downSampleOption, 3);
  EXPECT_EQ(loaded.pageUnits, 4);
  EXPECT_STREQ(loaded.workSpaceFolder, "Opt:App:WorkSpace:");
  // Bytes 350 to 413 are 64 'P's with no zero among them. Loading keeps 63 and uses the last place
  // of the field for the terminator.
  EXPECT_EQ(std::string(loaded.profileName), std::string(63, 'P'));

  // 6 was accepted above, so 7 tests the first value past the upper limit.
  written.colorMode = 7;
  written.ToRecord(bytes);
  ASSERT_TRUE(db.WriteOptions(bytes));
  COptionsRecord seven;
  seven.Attach(&db, nullptr);
  EXPECT_EQ(seven.colorMode, 0);
}

TEST_F(OptionsTest, ProfileNamesAndLargeReserves) {
  COptionsRecord options;
  // The setter stops at 62 characters, one fewer than a loaded name may have. A refused name
  // leaves the old one in place, here the empty one.
  EXPECT_FALSE(options.SetProfileName(std::string(63, 'a').c_str()));
  EXPECT_STREQ(options.profileName, "");
  EXPECT_TRUE(options.SetProfileName(std::string(62, 'b').c_str()));
  EXPECT_EQ(std::string(options.profileName), std::string(62, 'b'));
  // 2 TiB and more in KiB does not fit 32 bits.
  options.reservedSpaceMiB = 2100000;
  // 2100000 * 1024 is 2150400000, just above the largest signed 32-bit value, 2147483647, so the
  // multiplication has to be done in 64 bits.
  EXPECT_EQ(options.ReservedSpaceKiB(), 2150400000LL);
}

TEST_F(OptionsTest, ApplyRefusesWithOneWarningAndChangesNothing) {
  CreateFolder("Opt:New:");
  struct Case {
    const char* warning;
    void (*edit)(COptionsRecord&);
  } cases[] = {
      {"WorkSpace Folder doesn't exist: Opt:Nowhere:",
       [](COptionsRecord& o) { CopyTextBounded(o.workSpaceFolder, 256, "Opt:Nowhere:"); }},
      {"Invalid reserve disk space allocation", [](COptionsRecord& o) { o.reservedSpaceMiB = -1; }},
      {"There is not enough free disk space",
       [](COptionsRecord& o) { o.reservedSpaceMiB = int64_t{1} << 42; }},
      {"Invalid Page units", [](COptionsRecord& o) { o.pageUnits = 5; }},
      {"Invalid Resolution units", [](COptionsRecord& o) { o.resolutionUnits = 2; }},
      {"Invalid Screen Frequency units", [](COptionsRecord& o) { o.screenUnits = 4; }},
      {"Invalid Color/Density units", [](COptionsRecord& o) { o.colorUnits = 4; }},
      {"Invalid refresh scan interval", [](COptionsRecord& o) { o.refreshInterval = -1; }},
      {"Invalid old job alert interval", [](COptionsRecord& o) { o.oldJobMinutes = -1; }},
  };
  // Each case spoils one field of an otherwise acceptable copy. Colour units 4 are refused
  // although the default is 5, so the accepted values aren't one unbroken range. The huge reserve,
  // 2^42 MiB, is 2^62 bytes and still fits a signed 64-bit count.
  for (const auto& c : cases) {
    CScriptedMessageBoxes boxes;
    ScriptedWorkSpace workSpace;
    COptionsRecord current;
    current.Attach(&db, &workSpace);
    COptionsRecord next = current;
    // A new folder as well, so a premature move would show.
    CopyTextBounded(next.workSpaceFolder, 256, "Opt:New:");
    // A small reserve keeps the free-space check from answering first on a machine with less than
    // the default 10000 MiB free. The edit comes afterwards so that it can override both this and
    // the folder.
    next.reservedSpaceMiB = 1;
    c.edit(next);
    EXPECT_FALSE(COptionsRecord::Apply(next, current)) << c.warning;
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{c.warning});
    EXPECT_TRUE(workSpace.calls.empty()) << c.warning;
    // The database is shared by all cases, so a record saved by mistake in one would also show in
    // those after it.
    EXPECT_FALSE(Saved()) << c.warning;
  }
}

TEST_F(OptionsTest, ApplyRefusesAFolderItCannotWriteTo) {
  CreateFolder("Opt:Locked:");
  CScriptedMessageBoxes boxes;
  ScriptedWorkSpace space;
  COptionsRecord current;
  current.Attach(&db, &space);
  COptionsRecord next = current;
  CopyTextBounded(next.workSpaceFolder, 256, "Opt:Locked:");
  next.reservedSpaceMiB = 1;
  {
    // The handler's result is the error to raise, 0 meaning none. Only creating something inside
    // the folder fails; the folder itself exists, so the refusal must come from an attempt to
    // write there. The recorder lives in its own block, which lifts the failure before the checks
    // below.
    FileOpRecorder locked([](const platform::FileEvent& e) {
      return e.op == platform::FileOp::Create && e.path.find("/Locked/") != std::string::npos
                 ? EACCES
                 : 0;
    });
    EXPECT_FALSE(COptionsRecord::Apply(next, current));
  }
  EXPECT_EQ(boxes.warnings,
            std::vector<std::string>{"Invalid WorkSpace Folder. Access to this Folder is denied."});
  EXPECT_TRUE(space.calls.empty());
  EXPECT_FALSE(Saved());
}

TEST_F(OptionsTest, ApplyMovesTheWorkspaceThenSaves) {
  CreateFolder("Opt:New:");
  CScriptedMessageBoxes boxes;
  ScriptedWorkSpace space;
  COptionsRecord current;
  current.Attach(&db, &space);
  COptionsRecord next = current;  // the preferences' copy
  CopyTextBounded(next.workSpaceFolder, 256, "Opt:New:");
  next.reservedSpaceMiB = 2;
  EXPECT_TRUE(COptionsRecord::Apply(next, current));
  // The old workspace is emptied before the new folder is set; in the other order DeleteAll would
  // act on the new folder. The 2 MiB reserve arrives as 2048 KiB.
  EXPECT_EQ(space.calls, (std::vector<std::string>{"DeleteAll", "SetFolder Opt:New: 2048"}));
  EXPECT_TRUE(boxes.warnings.empty());
  COptionsRecord reloaded;
  reloaded.Attach(&db, nullptr);
  EXPECT_STREQ(reloaded.workSpaceFolder, "Opt:New:");
  EXPECT_EQ(reloaded.reservedSpaceMiB, 2);

  // The same folder: only the limit changes.
  current = next;
  // `current` was brought up to date by hand, so both copies now name the same folder. Apply must
  // then leave the data alone and only pass on the new limit, 3 * 1024 = 3072 KiB.
  next.reservedSpaceMiB = 3;
  space.calls.clear();
  EXPECT_TRUE(COptionsRecord::Apply(next, current));
  EXPECT_EQ(space.calls, std::vector<std::string>{"SetFolder Opt:New: 3072"});

  // A workspace that cannot be emptied or set stops before the save.
  current = next;
  CopyTextBounded(next.workSpaceFolder, 256, "Opt:App:WorkSpace:");
  next.reservedSpaceMiB = 4;
  space.calls.clear();
  // First DeleteAll fails, and SetFolder must not be called. Then DeleteAll succeeds and SetFolder
  // fails, which must still prevent the save.
  space.deleteAllResult = false;
  EXPECT_FALSE(COptionsRecord::Apply(next, current));
  EXPECT_EQ(space.calls, std::vector<std::string>{"DeleteAll"});
  space.deleteAllResult = true;
  space.setFolderResult = false;
  EXPECT_FALSE(COptionsRecord::Apply(next, current));
  // Reads the stored record afresh, since `next` already holds the refused folder and the reserve
  // of 4. The record must still have the values of the last successful Apply.
  COptionsRecord unchanged;
  unchanged.Attach(&db, nullptr);
  EXPECT_STREQ(unchanged.workSpaceFolder, "Opt:New:");
  EXPECT_EQ(unchanged.reservedSpaceMiB, 3);
}

TEST_F(OptionsTest, ApplyNamesASettingsFileItCannotSave) {
  ScriptedWorkSpace space;
  COptionsRecord current;
  current.Attach(&db, &space);
  // The user's settings file damaged: the store can neither read nor write it.
  const std::string hfs = db.MakeUserPath("VTOptions.data");
  // Turns the colon path into one relative to the volume's root: the volume name goes with the
  // first colon, and the other colons become slashes.
  std::string relative = hfs.substr(hfs.find(':') + 1);
  std::replace(relative.begin(), relative.end(), ':', '/');
  const std::string file = vol->Posix(relative);
  // `current` was attached before the file is damaged, so the damage can only affect the save. The
  // user's folder may not exist yet and is made here.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  const std::string damaged(3000, '\x5a');
  WriteBytes(file, damaged);
  CScriptedMessageBoxes boxes;
  CreateFolder("Opt:New:");
  COptionsRecord next = current;
  next.refreshInterval = 5;
  CopyTextBounded(next.workSpaceFolder, 256, "Opt:New:");
  EXPECT_FALSE(COptionsRecord::Apply(next, current));
  // One warning that says what failed and where, not a silent refusal
  // that leaves the dialog open without a reason.
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_EQ(boxes.warnings[0], "The Preferences could not be saved.\r   '" + hfs + "'");
  // A failed save must leave the file's bytes as they were, not replace or shorten them.
  EXPECT_EQ(ReadBytes(file), damaged);
  // The workspace is untouched: the old folder keeps its down-sampled data
  // and stays the session's, as the next start reads it.
  EXPECT_TRUE(space.calls.empty());
}

TEST_F(OptionsTest, DeletingDownSampledDataAsksFirst) {
  CScriptedMessageBoxes boxes;
  ScriptedWorkSpace workSpace;
  COptionsRecord options;
  options.Attach(&db, &workSpace);
  // Cancelling returns true although nothing was deleted: false is kept for a deletion that was
  // tried and failed, as in the second call.
  EXPECT_TRUE(options.DeleteDownSampledData());  // no answer queued: Cancel
  EXPECT_TRUE(workSpace.calls.empty());
  boxes.QueueAnswer(true);
  workSpace.deleteAllResult = false;
  EXPECT_FALSE(options.DeleteDownSampledData());
  EXPECT_EQ(workSpace.calls, std::vector<std::string>{"DeleteAll"});
  EXPECT_EQ(boxes.questions,
            (std::vector<std::string>{
                "All down sampled data will be deleted, do you wish to continue?",
                "All down sampled data will be deleted, do you wish to continue?"}));
}

}  // namespace
