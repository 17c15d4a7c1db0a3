// Sites and users: defaults, ids, stored layout, folder clean-up on site
// changes, access rights; the activity log's text form, filter and sort.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "foundation/AccessManager.h"
#include "foundation/Connection.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "foundation/Sites.h"
#include "platform/files/ScratchVolume.h"

namespace fs = std::filesystem;
using platform::ScratchVolume;

namespace {

// Runs the site and user lists against a scratch volume on disk, then checks access rights and the
// activity log in memory. Lists are bound to the data folder with Init, edited in memory and
// written by Save. Folder clean-up after SetUser or SetSite waits for a Save that succeeds, while
// RemoveUser and RemoveSite delete folders at once. The later tests need no volume: stub inputs
// feed UpdateFullAccess, and a recording view collects the entry ids that a log hands to it.
class SitesTest : public ::testing::Test {
 protected:
  ScratchVolume vol{"Sites"};
  // The path begins with the name given to vol, and DataPosix reaches the same folder in POSIX
  // form. Members are destroyed in reverse order, so db goes before the volume it writes to.
  CDataBase db{"Sites:Viewer:Data:"};

  std::string DataPosix(const std::string& rest) { return vol.Posix("Viewer/Data/" + rest); }
  // A user's kind folder with one settings file in it.
  std::string MakeUserKindFolder(int32_t userId, const char* kind) {
    // Eight hex digits and the terminator. The cast gives %X the unsigned value it needs; id 3
    // becomes 00000003, the folder name that the clean-up tests spell out.
    char hex[9];
    snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(userId));
    std::string folder = DataPosix(std::string("VTUsers/") + hex + "/" + kind);
    WriteBytes(folder + "/jobs.data", "x");
    return folder;
  }
};

// The default id of -1 asks InsertUser to assign the next free id; a given id such as 4 is kept.
SUserRecord User(const char* name, const char* site, int32_t id = -1) {
  SUserRecord user;
  user.SetUserName(name);
  user.SetSiteName(site);
  user.SetId(id);
  return user;
}

TEST_F(SitesTest, EmptyDataFolderGivesTheDefaultSiteAndAdministrator) {
  CSiteList sites;
  CUserList users;
  users.Init(&db);
  sites.Init(&db);
  ASSERT_EQ(sites.GetCount(), 1);
  EXPECT_STREQ(sites.GetSite(0).name, "Local Installation");
  EXPECT_EQ(sites.GetSite(0).id, 0);
  EXPECT_EQ(sites.GetSite(0).fullAccess, 1);
  ASSERT_EQ(users.GetCount(), 1);
  const SUserRecord& admin = users.GetUser(0);
  EXPECT_STREQ(admin.userName, "Administrator");
  EXPECT_STREQ(admin.siteName, "Local Installation");
  EXPECT_STREQ(admin.password, "");
  EXPECT_EQ(admin.id, 0);
  EXPECT_EQ(admin.canDelete, 1);
  EXPECT_EQ(admin.canOutput, 1);
  EXPECT_EQ(admin.isAdmin, 1);
  EXPECT_EQ(admin.jobRight3, 1);
  EXPECT_EQ(admin.jobRight4, 1);

  // The defaults are not saved: a second list still starts from nothing.
  CUserList again;
  again.Init(&db);
  EXPECT_EQ(again.GetCount(), 1);
  // A saved administrator would also give a count of 1, so only the absence of stored entry 0
  // shows that nothing was written.
  std::array<uint8_t, kUserRecordSize> bytes{};
  EXPECT_FALSE(db.ReadUserEntry(bytes, 0));
}

TEST_F(SitesTest, IdsFollowTheHighestInsertedId) {
  CUserList users;
  users.Init(&db);  // the default administrator, id 0
  // Inserting 4 and then 2 shows that the next id comes from the highest id, 4 + 1 = 5, and not
  // from the last one inserted or from the count of 3.
  for (int32_t id : {4, 2}) ASSERT_TRUE(users.InsertUser(users.GetCount(), User("u", "s", id)));
  EXPECT_EQ(users.GetNextId(), 5);
  ASSERT_TRUE(users.InsertUser(0, User("new", "s")));
  EXPECT_EQ(users.GetUser(0).id, 5);
  EXPECT_EQ(users.GetNextId(), 6);
  // An explicit id above the current next id moves it on: 9 makes the next one 10.
  ASSERT_TRUE(users.InsertUser(0, User("nine", "s", 9)));
  EXPECT_EQ(users.GetNextId(), 10);
  EXPECT_FALSE(users.InsertUser(-1, User("x", "s")));
  // An index equal to the count appends, as the loop above does, so the first refused index is
  // count + 1.
  EXPECT_FALSE(users.InsertUser(users.GetCount() + 1, User("x", "s")));

  // Stored and loaded again, in list order, with the next id recomputed.
  ASSERT_TRUE(users.Save());
  CUserList loaded;
  loaded.Init(&db);
  // Each insert at index 0 pushed the others back, so the saved order of ids is 9, 5, 0, 4, 2.
  ASSERT_EQ(loaded.GetCount(), 5);
  EXPECT_EQ(loaded.GetUser(0).id, 9);
  EXPECT_EQ(loaded.GetUser(1).id, 5);
  EXPECT_EQ(loaded.GetNextId(), 10);
}

TEST_F(SitesTest, StoredRecordsHaveTheirLayout) {
  SSiteRecord site;
  site.SetName("North");
  site.SetFullAccess(0);
  site.SetOption1(1);
  site.SetOption2(1);
  site.accessChanged = 1;
  site.SetId(0);
  SUserRecord user = User("ann", "North", 7);
  user.SetPassword("pw");
  user.SetCanOutput(1);
  user.SetIsAdmin(1);

  // The name starts at byte 8 and the flags at byte 136, which leaves 128 bytes for the name: 127
  // characters and a terminator.
  std::array<uint8_t, kSiteRecordSize> s{};
  site.ToRecord(s);
  RecordReader rs(s);
  EXPECT_EQ(rs.U32(0), 0x53560001u);
  EXPECT_EQ(rs.I32(4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[8])), "North");
  EXPECT_EQ(rs.U8(136), 0);
  EXPECT_EQ(rs.U8(137), 1);
  EXPECT_EQ(rs.U8(138), 1);
  EXPECT_EQ(rs.U8(141), 1);

  // Three 128-byte texts follow the id, at 8, 136 and 264, and end at 392. Moving any of these
  // offsets would make files that are already stored unreadable.
  std::array<uint8_t, kUserRecordSize> u{};
  user.ToRecord(u);
  RecordReader ru(u);
  EXPECT_EQ(ru.U32(0), 0x55560001u);
  EXPECT_EQ(ru.I32(4), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[8])), "ann");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[136])), "pw");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[264])), "North");
  // Comparing the last eight bytes as one block pins the bytes that must be zero as well as the
  // rights that are set.
  EXPECT_EQ(std::vector<uint8_t>(u.begin() + 392, u.begin() + 400),
            (std::vector<uint8_t>{0, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(SitesTest, UnterminatedStoredNamesAreCutToTheirField) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  // A default record supplies a valid header, so the load gets as far as the texts. The fill then
  // covers bytes 8 to 391 and leaves no terminator in any text field.
  SUserRecord().ToRecord(bytes);
  std::fill(bytes.begin() + 8, bytes.begin() + 392, 'A');  // three full text fields
  ASSERT_TRUE(db.WriteUserEntry(bytes, 0));
  CUserList users;
  users.Init(&db);
  ASSERT_EQ(users.GetCount(), 1);
  // The 128-byte field keeps 127 characters and a terminator. Without the cut, the user name would
  // run on into the password and site name behind it.
  EXPECT_EQ(std::string(users.GetUser(0).userName), std::string(127, 'A'));
  EXPECT_EQ(std::string(users.GetUser(0).siteName), std::string(127, 'A'));
}

TEST_F(SitesTest, TextSettersRefuseTextsThatDoNotFit) {
  SUserRecord user;
  EXPECT_TRUE(user.SetPassword(std::string(127, 'p').c_str()));
  // With its terminator, a text of 128 characters needs 129 bytes. The setter refuses it instead
  // of shortening it, and the earlier password stays in place.
  EXPECT_FALSE(user.SetPassword(std::string(128, 'q').c_str()));
  EXPECT_EQ(std::string(user.password), std::string(127, 'p'));
  SSiteRecord site;
  EXPECT_FALSE(site.SetName(std::string(300, 'n').c_str()));
  EXPECT_STREQ(site.name, "");
}

TEST_F(SitesTest, TheFirstSiteAndUserCannotBeRemoved) {
  CSiteList sites;
  CUserList users;
  sites.Init(&db);
  users.Init(&db);
  EXPECT_FALSE(sites.RemoveSite(0));
  EXPECT_FALSE(users.RemoveUser(0));
  // Each list holds just its default entry, so index 1 is refused for being out of range, not for
  // being the protected first entry.
  EXPECT_FALSE(sites.RemoveSite(1));
  EXPECT_FALSE(users.RemoveUser(-1));
  ASSERT_TRUE(users.InsertUser(1, User("bob", "Local Installation")));
  std::string pgb = MakeUserKindFolder(users.GetUser(1).id, "VTPGB");
  EXPECT_TRUE(users.RemoveUser(1));
  EXPECT_EQ(users.GetCount(), 1);
  // The parent path is the folder named after the user's id, so everything kept for that user
  // goes, not just the one kind folder. No Save is needed for this.
  EXPECT_FALSE(fs::exists(fs::path(pgb).parent_path()));
}

TEST_F(SitesTest, ChangingAUsersSiteDropsTheCachedJobLists) {
  CUserList users;
  users.Init(&db);
  ASSERT_TRUE(users.InsertUser(1, User("bob", "North")));
  const int32_t id = users.GetUser(1).id;
  std::vector<std::string> kinds;
  // Taking the names from kInputKindFolders makes the test cover each kind in that table,
  // including kinds added to it later.
  for (const char* kind : kInputKindFolders) kinds.push_back(MakeUserKindFolder(id, kind));
  // A settings file of the user outside the kind folders stays.
  std::string own = fs::path(kinds[0]).parent_path().string() + "/VTStatus.data";
  WriteBytes(own, "s");

  // The stored id is passed along, because the folders are found by id and the edited record
  // replaces the old one.
  users.SetUser(1, User("bob renamed", "North", id));  // same site
  for (const auto& k : kinds) EXPECT_TRUE(fs::exists(k)) << k;
  EXPECT_STREQ(users.GetUser(1).userName, "bob renamed");

  users.SetUser(1, User("bob", "South", id));
  EXPECT_STREQ(users.GetUser(1).siteName, "South");
  // The folders go only once the list is saved: a save that fails (here the
  // list's file is a folder) keeps them.
  for (const auto& k : kinds) EXPECT_TRUE(fs::exists(k)) << k;
  fs::remove(DataPosix("VTUser.data"));
  // The child folder makes the blocking folder non-empty, so a save can't get past it with a plain
  // remove or a rename over it.
  fs::create_directories(DataPosix("VTUser.data/blocked"));
  EXPECT_FALSE(users.Save());
  for (const auto& k : kinds) EXPECT_TRUE(fs::exists(k)) << k;
  fs::remove_all(DataPosix("VTUser.data"));
  // The failed save must leave the clean-up pending. If it had dropped the request, this save
  // would succeed and the old job lists would stay behind.
  EXPECT_TRUE(users.Save());
  for (const auto& k : kinds) EXPECT_FALSE(fs::exists(k)) << k;
  EXPECT_TRUE(fs::exists(own));

  users.SetUser(5, User("nobody", "X"));  // out of range: nothing happens
  EXPECT_EQ(users.GetCount(), 2);
}

TEST_F(SitesTest, FoldersWithOtherFilesAreEmptiedOfSettingsButKept) {
  std::string folder = MakeUserKindFolder(3, "VTLEN");
  // The upper-case extension shows that the match ignores case. Once this file is gone, its folder
  // is empty and is removed too.
  WriteBytes(folder + "/sub/deeper/list.DATA", "x");
  WriteBytes(folder + "/sub/notes.txt", "keep");
  // Only the last extension counts, so a name that merely contains .data is kept.
  WriteBytes(folder + "/a.data.bak", "keep");
  WriteBytes(folder + "/empty/x.data", "x");
  // The result is false because two foreign files keep the folder from being removed, even though
  // the settings files in it were deleted.
  EXPECT_FALSE(DeleteDataFilesIn("Sites:Viewer:Data:VTUsers:00000003:VTLEN:"));
  EXPECT_FALSE(fs::exists(folder + "/jobs.data"));
  EXPECT_FALSE(fs::exists(folder + "/sub/deeper"));
  EXPECT_FALSE(fs::exists(folder + "/empty"));
  EXPECT_TRUE(fs::exists(folder + "/sub/notes.txt"));
  EXPECT_TRUE(fs::exists(folder + "/a.data.bak"));
}

TEST_F(SitesTest, LinkedFoldersAreNotFollowed) {
  // A link to a folder outside, and one back up the tree: the clean-up stays
  // inside the folder it was given and ends.
  std::string folder = MakeUserKindFolder(4, "VTPGB");
  std::string outside = DataPosix("Elsewhere");
  WriteBytes(outside + "/settings.data", "keep");
  fs::create_directory_symlink(outside, folder + "/linked");
  // This link leads back to a folder that contains VTPGB itself, so a walk that followed it would
  // come round to the same link again and again.
  fs::create_directory_symlink(DataPosix("VTUsers"), folder + "/up");
  EXPECT_FALSE(DeleteDataFilesIn("Sites:Viewer:Data:VTUsers:00000004:VTPGB:"));
  EXPECT_FALSE(fs::exists(folder + "/jobs.data"));
  EXPECT_TRUE(fs::exists(outside + "/settings.data"));
  EXPECT_TRUE(fs::exists(DataPosix("VTUsers")));
}

TEST_F(SitesTest, ChangedSiteAccessDropsTheJobListsOfItsUsersOnly) {
  CSiteList sites;
  CUserList users;
  sites.Init(&db);
  users.Init(&db);
  SSiteRecord north;
  north.SetName("North");
  ASSERT_TRUE(sites.InsertSite(1, north));
  ASSERT_TRUE(users.InsertUser(1, User("bob", "North")));
  ASSERT_TRUE(users.InsertUser(2, User("eve", "Local Installation")));
  std::string bobs = MakeUserKindFolder(users.GetUser(1).id, "VTTIFF");
  std::string eves = MakeUserKindFolder(users.GetUser(2).id, "VTTIFF");

  // Editing a copy of the stored record keeps the id that InsertSite gave it.
  SSiteRecord edited = sites.GetSite(1);
  edited.SetOption1(1);
  sites.SetSite(1, edited, &users);  // access unchanged
  EXPECT_TRUE(fs::exists(bobs));

  // The flag is a request to SetSite, not a lasting state: the list takes note of it and keeps the
  // record with the flag back at 0.
  edited.accessChanged = 1;
  sites.SetSite(1, edited, &users);
  EXPECT_EQ(sites.GetSite(1).accessChanged, 0);
  EXPECT_TRUE(fs::exists(bobs));  // until the sites are saved
  fs::remove(DataPosix("VTSite.data"));
  fs::create_directories(DataPosix("VTSite.data/blocked"));
  EXPECT_FALSE(sites.Save());
  EXPECT_TRUE(fs::exists(bobs));
  fs::remove_all(DataPosix("VTSite.data"));
  EXPECT_TRUE(sites.Save());
  // Bob is matched by his site name, North. Eve's folder is of the same kind but belongs to
  // another site, so it has to survive.
  EXPECT_FALSE(fs::exists(bobs));
  EXPECT_TRUE(fs::exists(eves));
  EXPECT_EQ(sites.GetSite(1).siteOption1, 1);
}

TEST_F(SitesTest, RemovingASiteDeletesItsAccessLists) {
  CSiteList sites;
  sites.Init(&db);
  SSiteRecord north;
  north.SetName("North");
  ASSERT_TRUE(sites.InsertSite(1, north));
  char hex[9];
  snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(sites.GetSite(1).id));
  std::string folder = DataPosix(std::string("VTPDI/VTSites/") + hex);
  WriteBytes(folder + "/access.data", "x");
  EXPECT_TRUE(sites.RemoveSite(1));
  // The access lists are found by the site's id in hex and go during RemoveSite itself, without a
  // Save.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(sites.GetCount(), 1);
}

// An input whose access list grants the permissions it was given.
class FakeAccess : public CAccessManager {
 public:
  // One flag answers both LoadSiteAccess and SelectSite, so an unreadable list fails whichever of
  // the two the caller uses.
  FakeAccess(bool loads, bool first, bool second) : loads_(loads), p_{first, second} {}
  bool LoadSiteAccess(int32_t) override { return loads_; }
  // The index is used unchecked and must be 0 or 1.
  bool HasListPermission(int which) const override { return p_[which]; }
  bool Refresh() override { return true; }
  bool SelectSite(CConnection&, int32_t) override { return loads_; }

 private:
  bool loads_;
  bool p_[2];
};

// Exists only to hand out a FakeAccess with the chosen answers; the other overrides return inert
// values so that the class can be instantiated.
class FakeInput : public CConnection {
 public:
  FakeInput(bool loads, bool first, bool second)
      : CConnection(0), loads_(loads), first_(first), second_(second) {}
  const char* GetKindName() const override { return "VTFAKE"; }
  InputKind GetKind() const override { return InputKind::kEmpty; }
  std::unique_ptr<CConnection> NewConnection() const override { return nullptr; }
  std::unique_ptr<CConnection> Clone() const override { return nullptr; }
  int32_t GetRecordSize() const override { return 0; }
  void GetStateFolder(int32_t, std::string&, bool&) const override {}
  // Each call makes a new object and keeps no pointer to it, so the caller has to take ownership.
  CAccessManager* NewAccessManager() override { return new FakeAccess(loads_, first_, second_); }

 private:
  bool loads_, first_, second_;
};

TEST(SiteAccess, FullAccessNeedsBothPermissionsOnEveryInput) {
  FakeInput full(true, true, true), half(true, true, false), unreadable(false, true, true);
  struct Case {
    std::vector<CConnection*> inputs;
    uint8_t expected;
  } cases[] = {
      {{&full, &full}, 1},
      {{&full, &half}, 0},
      {{&unreadable}, 0},
      {{}, 1},
  };
  // The data() of an empty vector may be null, and a null array is a separate case with a
  // different result. This array gives the empty case a real pointer with a count of 0.
  CConnection* none[1] = {};
  for (auto& c : cases) {
    SSiteRecord site;
    // Starting from the opposite value means that a call which changes nothing can't pass.
    site.fullAccess = 1 - c.expected;
    site.UpdateFullAccess(c.inputs.empty() ? none : c.inputs.data(),
                          static_cast<int32_t>(c.inputs.size()));
    EXPECT_EQ(site.fullAccess, c.expected);
  }
  SSiteRecord site;
  // A null array gives 0, whereas a real array with no inputs gives 1, since no input there lacks
  // a permission.
  site.UpdateFullAccess(nullptr, 0);
  EXPECT_EQ(site.fullAccess, 0);
}

// ---- The activity log ----

TEST(ActivityLog, TextFormNamesSingleKnownBitsOnly) {
  // Type 0 shares its name with bit 0x1. 0x3 fails because two bits are set, 0x1000 because that
  // single bit has no name, and -1 because all bits are set.
  struct Case {
    int32_t type;
    const char* name;
  } cases[] = {
      {0, "Added User"},      {0x1, "Added User"},     {0x10, "Logon Succeeded"},
      {0x20, "Logon Failed"}, {0x800, "Deleted Site"}, {0x3, "*Invalid*"},
      {0x1000, "*Invalid*"},  {-1, "*Invalid*"},
  };
  for (const auto& c : cases) EXPECT_STREQ(LogEventTypeName(c.type), c.name) << c.type;

  CLogEventList log;
  log.SetOperator("ann");
  ASSERT_TRUE(log.RecordUserEdited("North", "bob"));
  char text[4096];
  // The date and time in this entry are fixed words, so the whole text can be compared without
  // regard to the clock. Lines end in a carriage return alone.
  FormatLogEvent(*log.GetEntry(0), text, sizeof text);
  EXPECT_STREQ(text,
               "Event ID: 0\rEvent Type: Edited User\rDate: dummydate\rTime: dummytime\r"
               "Operator: ann\rSite: North\rDetails: Edited user - bob\r");
}

TEST(ActivityLog, LongTextsAreCutToTheirFields) {
  CLogEventList log;
  std::string longText(5000, 'x');
  log.SetOperator(longText.c_str());
  ASSERT_TRUE(log.AddEvent(kLogViewedJob, longText.c_str(), longText.c_str()));
  const SLogEvent* e = log.GetEntry(0);
  EXPECT_EQ(std::string(e->operatorName).size(), 127u);
  EXPECT_EQ(std::string(e->site).size(), 127u);
  EXPECT_EQ(std::string(e->details).size(), 2047u);
  char text[512];
  // The details alone hold 2047 characters, far more than this buffer. The returned length must
  // still stay below 512, which leaves room for the terminator.
  EXPECT_LT(FormatLogEvent(*e, text, sizeof text), sizeof text);
}

// The log dialog's list, recorded.
class RecordingLogView : public CLogViewBase {
 public:
  // Ids count up from 0 in log order, so the recorded ids show both which entries passed and in
  // what order.
  void AddEventRow(const SLogEvent& entry) override { rows.push_back(entry.id); }
  void ClearEventRows() override {
    rows.clear();
    ++clears;
  }
  std::vector<int32_t> rows;
  int clears = 0;
};

TEST(ActivityLog, FilterPopupItemsSelectTheEventsTheyName) {
  CLogEventList log;
  log.RecordLogonSucceeded("North");            // 0
  log.RecordLogonFailed("North");               // 1
  log.RecordSiteAdded("West");                  // 2
  log.RecordJobEvent(kLogOutputJob, "N", "j");  // 3
  // A type that is not a job event is refused. Had it been logged, it would appear as id 4 in the
  // unfiltered list below.
  EXPECT_FALSE(log.RecordJobEvent(kLogAddedSite, "N", "not a job event"));
  EXPECT_STREQ(LogEventTypeName(log.GetEntry(2)->type), "Added Site");
  EXPECT_STREQ(log.GetEntry(2)->site, "West");
  EXPECT_STREQ(log.GetEntry(2)->details, "Added site - West");

  RecordingLogView view;
  view.SetLog(&log);
  // Looks the mask up by its label, so the pairing in the filter table is tested too. An unknown
  // label sets no filter and returns the rows of the previous call.
  auto rowsFor = [&](const char* label) {
    for (const SLogFilterItem& item : kLogFilterItems)
      if (std::string(item.label) == label) view.SetFilter(item.mask);
    return view.rows;
  };
  EXPECT_EQ(rowsFor("Failed Logons"), std::vector<int32_t>{1});
  EXPECT_EQ(rowsFor("Successful Logons"), std::vector<int32_t>{0});
  EXPECT_EQ(rowsFor("Sites Added"), std::vector<int32_t>{2});
  EXPECT_EQ(rowsFor("All"), (std::vector<int32_t>{0, 1, 2, 3}));
  // A mask of 0 selects nothing; it is not a shorthand for all events.
  view.SetFilter(0);
  EXPECT_TRUE(view.rows.empty());
}

TEST(ActivityLog, SortingKeepsEqualEntriesInLogOrder) {
  CLogEventList log;
  const char* ops[] = {"b", "a", "b", "a", "c"};
  for (const char* op : ops) {
    log.SetOperator(op);
    log.AddEvent(op[0] == 'a' ? kLogViewedJob : kLogAddedUser, op, "");
  }
  RecordingLogView view;
  view.SetLog(&log);
  // The operators of ids 0 to 4 are b, a, b, a, c. Sorted, the two a entries come first as 1, 3,
  // then the b entries as 0, 2, then 4.
  view.SetSortKey(kLogSortOperator);
  EXPECT_EQ(view.rows, (std::vector<int32_t>{1, 3, 0, 2, 4}));
  view.SetSortKey(kLogSortType);
  EXPECT_EQ(view.rows, (std::vector<int32_t>{0, 2, 4, 1, 3}));
  // Log order can be restored because sorting affects only the view and not the entries in the
  // log.
  view.SetSortKey(kLogSortNone);
  EXPECT_EQ(view.rows, (std::vector<int32_t>{0, 1, 2, 3, 4}));

  log.Attach(nullptr);  // attaching empties the log
  view.Refill();
  EXPECT_TRUE(view.rows.empty());
}

}  // namespace
