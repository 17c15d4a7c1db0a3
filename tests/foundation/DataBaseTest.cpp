// The settings record store: open/close and the container, record sizes,
// lists saved whole or not at all, paths, and the stored job list.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileTestSupport.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "platform/files/ScratchVolume.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LockAttempts.h"
#include "tests/support/LockedBySqlite.h"

namespace fs = std::filesystem;
using platform::ScratchVolume;

namespace {

constexpr RecordType kTest = MakeRecordType("TEST");

class DataBaseTest : public ::testing::Test {
 protected:
  ScratchVolume vol{"Settings"};
  CDataBase db{"Settings:Viewer:Data:"};

  std::string DataPosix(const std::string& rest) { return vol.Posix("Viewer/Data/" + rest); }

  // A user record whose first word is its list position and second a tag.
  static bool FillUser(int32_t index, std::span<uint8_t> bytes, int32_t tag) {
    RecordWriter w(bytes);
    w.I32(0, index);
    w.I32(4, tag);
    w.Text(8, 32, ("user " + std::to_string(index)).c_str());
    return true;
  }

  bool SaveUsers(int32_t count, int32_t tag, int32_t failAt = -1) {
    return db.SaveUserList(
        count, [&](int32_t i, std::span<uint8_t> b) { return i != failAt && FillUser(i, b, tag); });
  }

  // Loads the user list the way its owner does: ids 0, 1, 2 ... until a
  // read fails. Returns the tags read.
  std::vector<int32_t> LoadUserTags() {
    std::vector<int32_t> tags;
    std::array<uint8_t, kUserRecordSize> rec;
    for (int32_t id = 0; db.ReadUserEntry(rec, id); ++id) {
      EXPECT_EQ(RecordReader(rec).I32(0), id);
      tags.push_back(RecordReader(rec).I32(4));
    }
    return tags;
  }
};

}  // namespace

TEST_F(DataBaseTest, FoldersBeforeAndAfterLogin) {
  EXPECT_STREQ(db.GetDataFolder(), "Settings:Viewer:Data:");
  EXPECT_STREQ(db.GetUserFolder(), "Settings:Viewer:Data:VTUsers:FFFFFFFF:");
  EXPECT_TRUE(fs::is_directory(DataPosix("VTUsers/FFFFFFFF")));
  db.SetUserFolder(0x2A);
  EXPECT_STREQ(db.GetUserFolder(), "Settings:Viewer:Data:VTUsers:0000002A:");
  EXPECT_FALSE(fs::exists(DataPosix("VTUsers/0000002A")));  // created with its first file
  EXPECT_STREQ(db.MakeUserPath("VTStatus.data"),
               "Settings:Viewer:Data:VTUsers:0000002A:VTStatus.data");
  EXPECT_STREQ(db.GetCurrentPath(), "Settings:Viewer:Data:VTUsers:0000002A:VTStatus.data");
  EXPECT_STREQ(db.MakeDataPath(""), "Settings:Viewer:Data:");
  EXPECT_STREQ(db.MakeDataPath(std::string(300, 'x').c_str()), "");  // too long: no path
}

TEST_F(DataBaseTest, ReadingAnAbsentFileLeavesAnEmptySettingsFile) {
  std::array<uint8_t, kStatusRecordSize> status;
  status.fill(0x5A);
  EXPECT_FALSE(db.ReadStatus(status));
  EXPECT_EQ(status[0], 0x5A);
  std::string file = DataPosix("VTUsers/FFFFFFFF/VTStatus.data");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(RunCommand("sqlite3 '" + file + "' 'SELECT count(*) FROM records'"), "0\n");
}

TEST_F(DataBaseTest, RecordSizesAreExact) {
  ASSERT_TRUE(db.Open(db.MakeDataPath("Sizes.data")));
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(db.WriteRecord(eight, 8, kTest, 0));
  EXPECT_EQ(db.GetRecordSize(kTest, 0), 8);
  EXPECT_EQ(db.GetRecordSize(kTest, 1), 0);

  uint8_t four[4] = {9, 9, 9, 9};
  EXPECT_FALSE(db.ReadRecord(four, 4, kTest, 0));  // another size: not read
  EXPECT_EQ(four[0], 9);
  EXPECT_FALSE(db.ReadRecord(four, -1, kTest, 0));  // unknown capacity: refused

  std::vector<uint8_t> any;
  ASSERT_TRUE(db.ReadRecord(any, kTest, 0));
  EXPECT_EQ(any, std::vector<uint8_t>(eight, eight + 8));

  // Rewriting with another size resizes the record.
  const uint8_t twelve[12] = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  ASSERT_TRUE(db.WriteRecord(twelve, 12, kTest, 0));
  uint8_t back[12] = {};
  ASSERT_TRUE(db.ReadRecord(back, 12, kTest, 0));
  EXPECT_EQ(back[0], 12);
  EXPECT_EQ(back[11], 1);

  // An empty record is a record.
  ASSERT_TRUE(db.WriteRecord(nullptr, 0, kTest, 5));
  EXPECT_TRUE(db.ReadRecord(nullptr, 0, kTest, 5));

  // Ids are 16-bit.
  EXPECT_FALSE(db.WriteRecord(eight, 8, kTest, 32768));
  EXPECT_FALSE(db.WriteRecord(eight, -1, kTest, 1));
  EXPECT_TRUE(db.WriteRecord(eight, 8, kTest, -32768));
  EXPECT_TRUE(db.Close(false));

  EXPECT_FALSE(db.WriteRecord(eight, 8, kTest, 0));  // nothing open
}

TEST_F(DataBaseTest, CloseCommitsAndCloseWithDeleteRemovesTheFile) {
  const char* path = "Settings:Viewer:Data:Group.data";
  ASSERT_TRUE(db.Open(path));
  const uint8_t rec[4] = {1, 0, 0, 0};
  ASSERT_TRUE(db.WriteRecord(rec, 4, kTest, 0));
  EXPECT_TRUE(db.Close(false));
  EXPECT_FALSE(db.IsOpen());

  ASSERT_TRUE(db.Open(path));
  uint8_t back[4] = {};
  EXPECT_TRUE(db.ReadRecord(back, 4, kTest, 0));
  EXPECT_FALSE(db.Close(true));  // false even though everything worked
  EXPECT_FALSE(fs::exists(DataPosix("Group.data")));
  EXPECT_FALSE(fs::exists(DataPosix("Group.data-journal")));

  // Deleting an absent file succeeds; a present one goes.
  EXPECT_TRUE(db.DeleteSharedFile("Group.data"));
  std::array<uint8_t, kFilterRecordSize> filter{};
  ASSERT_TRUE(db.WriteFilter(filter, 0));
  EXPECT_TRUE(fs::exists(DataPosix("VTFilters.data")));
  EXPECT_TRUE(db.DeleteFilterFile());
  EXPECT_FALSE(fs::exists(DataPosix("VTFilters.data")));
}

TEST_F(DataBaseTest, ListsAreSavedWholeAndLoadedUpToTheFirstGap) {
  ASSERT_TRUE(SaveUsers(5, 1));
  EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(5, 1));
  ASSERT_TRUE(SaveUsers(3, 2));
  EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(3, 2));  // exactly three

  // The record-by-record way: delete the file, then write each record.
  ASSERT_TRUE(db.DeleteUserListFile());
  std::array<uint8_t, kUserRecordSize> rec;
  for (int32_t id : {0, 1, 3}) {  // a gap at 2
    FillUser(id, rec, 3);
    ASSERT_TRUE(db.WriteUserEntry(rec, id));
  }
  EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(2, 3));  // id 3 is never loaded

  // An empty list leaves an empty file.
  ASSERT_TRUE(SaveUsers(0, 4));
  EXPECT_TRUE(LoadUserTags().empty());
}

TEST_F(DataBaseTest, AFailedListSaveKeepsThePreviousList) {
  ASSERT_TRUE(SaveUsers(5, 1));
  EXPECT_FALSE(SaveUsers(3, 2, /*failAt=*/1));
  EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(5, 1));

  // A group file opened to replace its records: a failed write followed by
  // the owner's close with delete keeps the old content.
  ASSERT_TRUE(db.OpenListFile("TVDHold", 7));
  std::array<uint8_t, kListRecordSize> entry{};
  for (int32_t id = -2; id < 4; ++id) ASSERT_TRUE(db.WriteListRecord(entry, id));
  ASSERT_TRUE(db.CloseListFile(false));
  ASSERT_TRUE(fs::exists(DataPosix("TVDHold/00000007.data")));

  ASSERT_TRUE(db.OpenListFile("TVDHold", 7, /*replace=*/true));
  EXPECT_TRUE(db.WriteListRecord(entry, 0));
  EXPECT_FALSE(db.WriteListRecord(entry, 40000));  // fails
  EXPECT_FALSE(db.CloseListFile(true));
  ASSERT_TRUE(db.OpenListFile("TVDHold", 7));
  for (int32_t id = -2; id < 4; ++id) EXPECT_TRUE(db.ReadListRecord(entry, id)) << id;
  EXPECT_TRUE(db.CloseListFile(false));

  // Even when the owner forgets the delete flag after a failed write.
  ASSERT_TRUE(db.OpenListFile("TVDHold", 7, /*replace=*/true));
  EXPECT_FALSE(db.WriteListRecord(entry, -40000));
  EXPECT_FALSE(db.CloseListFile(false));
  ASSERT_TRUE(db.OpenListFile("TVDHold", 7));
  EXPECT_TRUE(db.ReadListRecord(entry, 3));
  EXPECT_TRUE(db.CloseListFile(false));

  // A replace that succeeds leaves only the new records.
  ASSERT_TRUE(db.OpenListFile("TVDHold", 7, /*replace=*/true));
  EXPECT_TRUE(db.WriteListRecord(entry, 0));
  EXPECT_TRUE(db.CloseListFile(false));
  ASSERT_TRUE(db.OpenListFile("TVDHold", 7));
  EXPECT_TRUE(db.ReadListRecord(entry, 0));
  for (int32_t id : {-2, -1, 1, 3}) EXPECT_FALSE(db.ReadListRecord(entry, id)) << id;
  EXPECT_TRUE(db.CloseListFile(false));
}

TEST_F(DataBaseTest, ACrashDuringAListSaveKeepsThePreviousList) {
  // Three light-source sets, then a save of many more that dies half-way:
  // the new records are large enough to reach the file before the crash.
  auto fill = [](int32_t tag) {
    return [tag](int32_t i, std::span<uint8_t> b) {
      RecordWriter w(b);
      w.I32(0, i);
      w.I32(4, tag);
      if (tag == 2 && i == 299) _exit(0);  // the crash
      return true;
    };
  };
  ASSERT_TRUE(db.SaveLightSourceList(3, fill(1)));

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CDataBase other("Settings:Viewer:Data:");
    other.SaveLightSourceList(400, fill(2));
    _exit(1);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  std::array<uint8_t, kLightSourceSetSize> set;
  for (int32_t id = 0; id < 3; ++id) {
    ASSERT_TRUE(db.ReadLightSourceSet(set, id)) << id;
    EXPECT_EQ(RecordReader(set).I32(4), 1);
  }
  EXPECT_FALSE(db.ReadLightSourceSet(set, 3));
}

TEST_F(DataBaseTest, UnsyncedSavesStillCommitWholeListsOrNone) {
  // For throw-away folders: no journal file beside the settings file, and a
  // list save that fails still keeps the previous list.
  struct Unsynced {
    Unsynced() { SetSettingsSaves(SettingsSaves::kUnsynced); }
    ~Unsynced() { SetSettingsSaves(SettingsSaves::kSynced); }
  } unsynced;
  ASSERT_TRUE(SaveUsers(4, 1));
  EXPECT_FALSE(SaveUsers(6, 2, /*failAt=*/3));
  EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(4, 1));

  ASSERT_TRUE(db.Open("Settings:Viewer:Data:Group.data"));
  const uint8_t rec[4] = {7, 0, 0, 0};
  ASSERT_TRUE(db.WriteRecord(rec, 4, kTest, 0));
  EXPECT_FALSE(fs::exists(DataPosix("Group.data-journal")));
  EXPECT_TRUE(db.Close(false));
  ASSERT_TRUE(db.Open("Settings:Viewer:Data:Group.data"));
  uint8_t back[4] = {};
  EXPECT_TRUE(db.ReadRecord(back, 4, kTest, 0));
  EXPECT_EQ(back[0], 7);
  db.CloseKeepingPrevious();
}

TEST_F(DataBaseTest, KeptOpenFilesFollowTheirFilesOnDisk) {
  // For a throw-away folder one process uses: a closed file's connection is
  // kept for its next open, and each open still sees the file at its path.
  struct KeptOpen {
    KeptOpen() { SetSettingsSaves(SettingsSaves::kUnsyncedKeptOpen); }
    ~KeptOpen() {
      CloseKeptSettingsFiles();
      SetSettingsSaves(SettingsSaves::kSynced);
    }
  } keptOpen;
  auto write = [&](const char* name, uint8_t value) {
    const uint8_t rec[4] = {value, 0, 0, 0};
    return db.WriteRecordAtPath((std::string("Settings:Viewer:Data:") + name).c_str(), rec, 4,
                                kTest, 0);
  };
  auto read = [&](const char* name) {
    uint8_t back[4] = {};
    return db.ReadRecordAtPath((std::string("Settings:Viewer:Data:") + name).c_str(), back, 4,
                               kTest, 0)
               ? int{back[0]}
               : -1;
  };

  // Lists are still saved whole or not at all.
  ASSERT_TRUE(SaveUsers(4, 1));
  EXPECT_FALSE(SaveUsers(6, 2, /*failAt=*/3));
  EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(4, 1));

  ASSERT_TRUE(write("Kept.data", 7));
  EXPECT_EQ(read("Kept.data"), 7);
  EXPECT_FALSE(fs::exists(DataPosix("Kept.data-journal")));

  // Deleted through the store: the next open finds an empty file.
  ASSERT_TRUE(db.DeleteUserListFile());
  EXPECT_FALSE(fs::exists(DataPosix("VTUser.data")));
  EXPECT_TRUE(LoadUserTags().empty());

  // Replaced behind the store's back by another settings file, or removed:
  // the open reads what is at the path now.
  ASSERT_TRUE(write("Other.data", 9));
  fs::rename(DataPosix("Other.data"), DataPosix("Kept.data"));
  EXPECT_EQ(read("Kept.data"), 9);
  fs::remove(DataPosix("Kept.data"));
  EXPECT_EQ(read("Kept.data"), -1);
  ASSERT_TRUE(write("Kept.data", 3));
  EXPECT_EQ(read("Kept.data"), 3);

  // Two stores on one file at once: each sees the other's committed records.
  CDataBase other("Settings:Viewer:Data:");
  ASSERT_TRUE(db.Open("Settings:Viewer:Data:Kept.data"));
  const uint8_t rec[4] = {5, 0, 0, 0};
  ASSERT_TRUE(other.WriteRecordAtPath("Settings:Viewer:Data:Kept.data", rec, 4, kTest, 1));
  uint8_t back[4] = {};
  EXPECT_TRUE(db.ReadRecord(back, 4, kTest, 1));
  EXPECT_EQ(back[0], 5);
  EXPECT_TRUE(db.Close(false));
  EXPECT_GE(CloseKeptSettingsFiles(), 2u);
}

TEST_F(DataBaseTest, PathsThatCannotBeOpened) {
  for (const char* path : {"no colon here.data", "Unmounted:Data:x.data", ""}) {
    EXPECT_FALSE(db.Open(path)) << path;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.LastOpenFailure(), SettingsOpenFailure::kNoPlace) << path;
  }
  uint8_t rec[4];
  EXPECT_FALSE(db.ReadRecordAtPath("Unmounted:x.data", rec, 4, kTest, 0));
  EXPECT_FALSE(db.WriteRecordAtPathTemp("Unmounted:x.data", rec, 4, kTest, 0));

  // A file that is not a settings file is left alone.
  fs::create_directories(DataPosix(""));
  std::ofstream(DataPosix("Damaged.data")) << std::string(2048, 'z');
  EXPECT_FALSE(db.Open("Settings:Viewer:Data:Damaged.data"));
  EXPECT_EQ(db.LastOpenFailure(), SettingsOpenFailure::kUnusable);
  EXPECT_EQ(fs::file_size(DataPosix("Damaged.data")), 2048u);
}

TEST_F(DataBaseTest, AFileAnotherProcessHoldsIsNotWaitedFor) {
  // Held for good (EXCLUSIVE), nothing of the file can be used; held for
  // writing (IMMEDIATE), it reads but every save fails. Either way the store
  // meets the lock and fails at once instead of waiting for it, every save
  // says it failed, and the file stays as it was.
  struct Case {
    const char* begin;
    bool opens;
  } const cases[] = {{"EXCLUSIVE", false}, {"IMMEDIATE", true}};
  const std::string file = DataPosix("VTUser.data");
  for (const Case& c : cases) {
    ASSERT_TRUE(SaveUsers(3, 1));
    std::array<uint8_t, kStatusRecordSize> status{};
    status[0] = 7;
    ASSERT_TRUE(db.WriteStatus(status));
    const std::string before = ReadBytes(file);
    {
      LockedBySqlite holder(file, c.begin);
      ASSERT_TRUE(holder.Held()) << c.begin;
      // Each failing call meets the lock and gives up without a wait.
      LockAttempts locks;
      const auto expectGivenUpAtOnce = [&locks](const char* call) {
        EXPECT_GT(locks.Refused(), 0) << call;
        EXPECT_EQ(locks.Sleeps(), 0) << call;
        locks.Clear();
      };
      EXPECT_EQ(db.Open("Settings:Viewer:Data:VTUser.data"), c.opens) << c.begin;
      if (!c.opens) {
        EXPECT_EQ(db.LastOpenFailure(), SettingsOpenFailure::kHeldElsewhere);
        expectGivenUpAtOnce("open");
        EXPECT_TRUE(LoadUserTags().empty());  // its owner keeps its defaults
      } else {
        db.Close(false);
        EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(3, 1));
      }
      locks.Clear();
      EXPECT_FALSE(SaveUsers(2, 2)) << c.begin;
      EXPECT_EQ(db.LastOpenFailure(), SettingsOpenFailure::kHeldElsewhere);
      expectGivenUpAtOnce("list save");
      std::array<uint8_t, kUserRecordSize> user{};
      EXPECT_FALSE(db.WriteUserEntry(user, 5)) << c.begin;
      expectGivenUpAtOnce("one record's write");
      // Another file of the same folder is not held.
      std::array<uint8_t, kStatusRecordSize> back{};
      EXPECT_TRUE(db.ReadStatus(back));
      EXPECT_EQ(back[0], 7);
    }
    EXPECT_EQ(ReadBytes(file), before) << c.begin;
    EXPECT_FALSE(fs::exists(file + "-journal"));
    EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(3, 1));
  }
}

TEST_F(DataBaseTest, ASaveWaitsBrieflyForAReaderOfTheFileAtItsCommit) {
  // Another process reading the file (a second Viewer, a listing) keeps a
  // save from committing while it reads. A reader that lets go while the
  // commit waits costs nothing: the save is kept. One that stays on past the
  // wait fails the save, which says so, and the file keeps its records. The
  // reader lets go as the store's first request is refused, before the store
  // decides what to do, so that no timing decides the outcome. A list too
  // large for the store's page cache meets the reader at its writes already:
  // they go on without waiting, and only the commit waits.
  struct Case {
    int32_t count;
    bool readerLetsGo;
  } const cases[] = {{2, true}, {2, false}, {8000, false}};
  const std::string file = DataPosix("VTUser.data");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) +
                 (c.readerLetsGo ? " records, the reader lets go" : " records, the reader stays"));
    ASSERT_TRUE(SaveUsers(3, 1));
    const std::string before = ReadBytes(file);
    LockedBySqlite reader(file, "DEFERRED");
    ASSERT_TRUE(reader.Held());
    {
      LockAttempts locks([&](int level) {
        if (c.readerLetsGo && level == SQLITE_LOCK_EXCLUSIVE) reader.Release();
      });
      int sleepsBeforeTheLastWrite = -1;
      const bool saved = db.SaveUserList(c.count, [&](int32_t i, std::span<uint8_t> bytes) {
        if (i == c.count - 1) sleepsBeforeTheLastWrite = locks.Sleeps();
        return FillUser(i, bytes, 2);
      });
      EXPECT_EQ(saved, c.readerLetsGo);
      EXPECT_EQ(sleepsBeforeTheLastWrite, 0);
      EXPECT_GT(locks.Refused(SQLITE_LOCK_EXCLUSIVE), 0);
      EXPECT_GT(locks.Sleeps(), 0);  // the commit waited
    }
    reader.Release();
    EXPECT_FALSE(fs::exists(file + "-journal"));
    if (c.readerLetsGo) {
      EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(static_cast<size_t>(c.count), 2));
    } else {
      EXPECT_EQ(ReadBytes(file), before);
      EXPECT_EQ(LoadUserTags(), std::vector<int32_t>(3, 1));
    }
  }
}

TEST_F(DataBaseTest, TheSqliteToolListsTheRecords) {
  std::array<uint8_t, kWindowPlacementSize> window{};
  std::array<uint8_t, kToolBarPlacementSize> toolBar{};
  ASSERT_TRUE(db.WriteWindowPlacement(window, 10));
  ASSERT_TRUE(db.WriteToolBarPlacement(toolBar, 5));
  ASSERT_TRUE(db.WriteWindowPlacement(window, 0));
  std::string file = DataPosix("VTUsers/FFFFFFFF/VTWindows.data");
  EXPECT_EQ(RunCommand("sqlite3 '" + file +
                       "' 'SELECT type, id, length(bytes) FROM records ORDER BY type, id'"),
            "VTTP|5|20\nVTWP|0|28\nVTWP|10|28\n");

  ASSERT_TRUE(db.ReadRecordAtPathTemp(("Settings:Viewer:Data:VTUsers:FFFFFFFF:VTWindows.data"),
                                      window.data(), kWindowPlacementSize, MakeRecordType("VTWP"),
                                      10));
}

TEST_F(DataBaseTest, StoredJobListRoundTrip) {
  SJobEntry job;
  job.id = 1;
  job.SetDisplayName("Catalogue");
  job.jobNumber = 12;
  SPageEntry page;
  page.id = 1;
  page.pageNumber = 3;
  page.SetSideLabel("Front");
  SSeparationEntry sep;
  sep.id = 1;
  std::strcpy(sep.colorantName, "Magenta");
  sep.coverage = 12.5;
  page.InsertSeparation(0, sep);
  job.InsertPage(0, page);

  ASSERT_TRUE(db.OpenConnectionData("VTPGB", 0x1A2B));
  EXPECT_STREQ(db.GetCurrentPath(),
               "Settings:Viewer:Data:VTUsers:FFFFFFFF:VTPGB:VTConnections:00001A2B.data");
  ASSERT_TRUE(db.WritePGIDRecord(41));
  ASSERT_TRUE(db.WriteJobRecord(job, 1));
  ASSERT_TRUE(db.WritePageRecord(job.GetPage(0), 1));
  ASSERT_TRUE(db.WriteSeparationRecord(job.GetPage(0).GetSeparation(0), 1));
  // An older page record as an earlier version wrote it.
  std::array<uint8_t, kOldPageRecordSize> old{};
  RecordWriter ow(old);
  ow.I32(0, 2);
  ow.I32(24, 4);
  ow.U8(112, 1);
  ASSERT_TRUE(db.WriteRecord(old.data(), kOldPageRecordSize, MakeRecordType("RIPP"), 2));
  ASSERT_TRUE(db.CloseConnectionData(false));
  EXPECT_TRUE(fs::exists(DataPosix("VTUsers/FFFFFFFF/VTPGB/VTConnections/00001A2B.data")));

  ASSERT_TRUE(db.OpenConnectionData("VTPGB", 0x1A2B));
  int32_t pgid = 0, pages = -1, seps = -1;
  EXPECT_TRUE(db.ReadPGIDRecord(pgid));
  EXPECT_EQ(pgid, 41);
  SJobEntry j;
  ASSERT_TRUE(db.ReadJobRecord(j, 1, pages));
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(j.GetPageCount(), 0);
  EXPECT_STREQ(j.displayName, "Catalogue");
  SPageEntry p;
  ASSERT_TRUE(db.ReadPageRecord(p, 1, seps));
  EXPECT_EQ(seps, 1);
  EXPECT_STREQ(p.sideLabel, "Front");
  SSeparationEntry s;
  ASSERT_TRUE(db.ReadSeparationRecord(s, 1));
  EXPECT_STREQ(s.colorantName, "Magenta");
  EXPECT_EQ(s.coverage, 12.5);

  SPageEntry q;
  EXPECT_FALSE(db.ReadPageRecord(q, 2, seps));  // 116 bytes: not a current record
  ASSERT_TRUE(db.ReadPageRecordV1(q, 2, seps));
  EXPECT_EQ(q.pageNumber, 4);
  EXPECT_EQ(q.listMark, 1);
  EXPECT_TRUE(db.CloseConnectionData(false));

  EXPECT_TRUE(db.DeleteConnectionData("VTPGB", 0x1A2B));
  EXPECT_FALSE(fs::exists(DataPosix("VTUsers/FFFFFFFF/VTPGB/VTConnections/00001A2B.data")));
}

TEST_F(DataBaseTest, CatalogueFilesAndTypes) {
  // Each accessor lands in its own file with its own type and size.
  std::array<uint8_t, kSiteRecordSize> site{};
  std::array<uint8_t, kSelectionSetSize> selection{};
  std::array<uint8_t, kOptionsRecordSize> options{};
  std::array<uint8_t, kDownSampleFlagSize> flag{};
  std::array<uint8_t, kDotGainSetSize> dotGain{};
  std::array<uint8_t, 40> connection{};
  ASSERT_TRUE(db.WriteSiteEntry(site, 0));
  ASSERT_TRUE(db.WriteSelectionSet(selection, 0));
  ASSERT_TRUE(db.WriteOptions(options));
  ASSERT_TRUE(db.WriteDownSampleFlag(flag));
  ASSERT_TRUE(db.WriteDotGainSet(dotGain, 2));
  ASSERT_TRUE(db.WriteConnection("VTTIFF", connection, 3));
  ASSERT_TRUE(db.OpenColorFile());
  std::array<uint8_t, kNamedColorSize> color{};
  std::array<uint8_t, kRecentColorSize> recent{};
  ASSERT_TRUE(db.WriteNamedColor(color, 0));
  ASSERT_TRUE(db.WriteRecentColor(recent, 7));
  ASSERT_TRUE(db.CloseColorFile(false));

  struct Case {
    std::string file;
    std::string rows;
  } cases[] = {
      {"VTSite.data", "VTSS|0|144\n"},
      {"VTUsers/FFFFFFFF/VTSelections.data", "VTSS|0|1980\n"},
      {"VTUsers/FFFFFFFF/VTOptions.data", "VTDS|0|4\nVTOP|0|432\n"},
      {"VTUsers/FFFFFFFF/VTDotGain.data", "VTDG|2|1588\n"},
      {"VTTIFF/VTConnection.data", "VTCN|3|40\n"},
      {"VTUsers/FFFFFFFF/VTColor.data", "VTCL|0|100\nVTRC|7|4\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCommand("sqlite3 '" + DataPosix(c.file) +
                         "' 'SELECT type, id, length(bytes) FROM records ORDER BY type, id'"),
              c.rows)
        << c.file;
  }

  // Older sizes are read only by their own accessors.
  std::array<uint8_t, kOptionsRecordSizeV3> optionsV3;
  EXPECT_FALSE(db.ReadOptionsV3(optionsV3));
  EXPECT_TRUE(db.ReadOptions(options));
  std::array<uint8_t, 40> connectionBack;
  EXPECT_TRUE(db.ReadConnection("VTTIFF", connectionBack, 3));
  std::array<uint8_t, 44> wrongSize;
  EXPECT_FALSE(db.ReadConnection("VTTIFF", wrongSize, 3));
}
