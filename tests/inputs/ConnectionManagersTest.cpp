// Input managers: ids, insert/replace/delete with an input's files, loading
// the current and older layouts, saving, samples, the local RIP, and the
// multi manager's routing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/Folders.h"
#include "foundation/RecordBytes.h"
#include "foundation/Sites.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/Connections.h"
#include "platform/files/ScratchVolume.h"
#include "platform/files/Volumes.h"
#include "roam/WorkSpaceManager.h"

namespace fs = std::filesystem;

namespace {

// The application folder of these tests: "<temp>/Viewer", set before the
// first question for it and removed when the process ends. The folder
// above it is where a RIP installed beside the Viewer keeps "SW:".
struct AppHome {
  fs::path base;
  fs::path app;
  AppHome() {
    // mkdtemp writes the real name over the X's in pattern itself, so base may be set only after
    // the call. Without a folder of its own the process aborts rather than run the tests
    // elsewhere.
    std::string pattern = (fs::temp_directory_path() / "viewer-inputs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    base = pattern;
    app = base / "Viewer";
    fs::create_directories(app);
    // The last argument 1 replaces a VIEWER_HOME the process inherited from its environment.
    setenv("VIEWER_HOME", app.c_str(), 1);
  }
  ~AppHome() {
    // The overload taking an error code does not throw for a file that cannot be removed; an
    // exception leaving a destructor would end the process.
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

const AppHome& Home() {
  // Built by the first call and destroyed at process exit, so all tests of one run share the same
  // folder; SetUp therefore has to empty it.
  static const AppHome home;
  return home;
}

std::string HfsOf(const fs::path& dir) {
  // The slash added here makes the result end in a colon, so a test can append "SW:PageBuffers:"
  // to it directly. A path that cannot be converted gives an empty string.
  return platform::PosixToHfs(dir.string() + "/").value_or("");
}

// A store whose writes of one record id fail.
class FailingConnectionStore : public CDataBase {
 public:
  using CDataBase::CDataBase;
  bool WriteRecord(const void* source, int32_t size, RecordType type, int32_t id) override {
    // The id is compared first, so the refused record never reaches the base class; other ids are
    // written as usual.
    return id != failId && CDataBase::WriteRecord(source, size, type, id);
  }
  // List positions count from 0, so this default matches none of them and the store fails nothing
  // until a test sets the id.
  int32_t failId = -100;
};

// Each test gets a new volume, store, user list and site list, while the application folder is
// shared by the whole process. Helpers build inputs and the files an input leaves behind; the
// tests compare what the managers report with what is on the disk.
class Managers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Home() sets the folder before the first question for it (the order in
    // which a call's arguments are evaluated is the compiler's choice).
    const fs::path app = Home().app;
    // A failed assertion here also skips the test body, so no test runs against an application
    // folder other than the temporary one.
    ASSERT_EQ(std::string(GetApplicationFolder(0)), HfsOf(app));
    // A "SW" or "Samples" folder left by an earlier test would make the next load add a local RIP
    // or sample inputs and upset the counts. The application folder itself stays; the next loop
    // empties it.
    for (const auto& entry : fs::directory_iterator(Home().base))
      if (entry.path() != Home().app) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(Home().app)) fs::remove_all(entry.path());
    for (const char* f : {"In", "Other", "Out", "PGB"}) fs::create_directories(vol.Posix(f));
    // The store has to exist before both lists, which are initialised from its pointer.
    db = std::make_unique<CDataBase>(vol.Hfs("Data:").c_str());
    users.Init(db.get());
    sites.Init(db.get());
    SUserRecord second;
    // The ids of this user and of the site below appear in the paths InputFiles builds: 10 becomes
    // "0000000A" and 4 becomes "00000004".
    second.id = 10;
    users.InsertUser(users.GetCount(), second);
    SSiteRecord site;
    site.id = 4;
    sites.InsertSite(sites.GetCount(), site);
    // The context holds plain pointers to fixture members, so managers using it must not outlive
    // the test. Its workSpace is not set here; the one test that needs it works on a copy.
    context = {.database = db.get(), .users = &users, .sites = &sites};
  }

  CTIFFConnection Tiff(const char* name, const char* folder = "In:") {
    CTIFFConnection input;
    input.SetName(name);
    input.SetFolder(vol.Hfs(folder).c_str());
    input.SetOutputFolder(vol.Hfs("Out:").c_str());
    // Set explicitly so that the later change to 1 in the replace test is a real change, whatever
    // the constructor chose.
    input.filter = 0;
    return input;
  }
  CRIPConnection Rip(const char* name) {
    CRIPConnection input;
    input.SetName(name);
    input.SetFolder(vol.Hfs("PGB:").c_str());
    input.SetHost("localhost");
    return input;
  }
  // The files an input of `kind` with id 3 leaves in the data folder.
  std::vector<std::string> InputFiles(const std::string& kind) {
    std::vector<std::string> files;
    // Two files for each of the two users and two shared ones make six paths. The first user is
    // already in the list after Init; the second is the one SetUp adds.
    for (int32_t user : {users.GetUser(0).id, 10}) {
      // Eight hex digits and the terminating zero.
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(user));
      files.push_back(std::string("VTUsers/") + hex + "/" + kind + "/VTConnections/00000003.data");
      files.push_back(std::string("VTUsers/") + hex + "/" + kind +
                      "/VTThumbnails/CID00003/TID00001.TMB");
    }
    files.push_back(kind + "/VTPageSetups/00000003.data");
    files.push_back(kind + "/VTSites/00000004/00000003.data");
    return files;
  }
  void MakeFiles(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      // The parent folders have to be made first, as opening a stream creates the file but no
      // folders.
      fs::create_directories(fs::path(vol.Posix("Data/" + f)).parent_path());
      std::ofstream(vol.Posix("Data/" + f)) << "x";
    }
  }
  // Returns a count rather than yes or no, so a caller can tell that all files went or all stayed,
  // and a partial deletion fails either check.
  int Existing(const std::vector<std::string>& files) {
    int n = 0;
    for (const std::string& f : files) n += fs::exists(vol.Posix("Data/" + f)) ? 1 : 0;
    return n;
  }

  // Members are destroyed in reverse order, so the volume, declared first, outlives the store that
  // lies on it and the lists that use that store.
  platform::ScratchVolume vol{"Disk"};
  std::unique_ptr<CDataBase> db;
  CUserList users;
  CSiteList sites;
  SConnectionContext context;
};

TEST_F(Managers, InsertGivesIdsAndRefusesWhatDoesNotFit) {
  CTIFFConnectionManager tiffs;
  tiffs.Initialise(context, false);
  EXPECT_TRUE(tiffs.Insert(0, Tiff("A"), InputKind::kTIFF));
  EXPECT_TRUE(tiffs.Insert(1, Tiff("B"), InputKind::kTIFF));   // count appends
  EXPECT_FALSE(tiffs.Insert(3, Tiff("C"), InputKind::kTIFF));  // count + 1; its id 2 is used up
  // A manager of one kind refuses another, whether the input itself is of the other kind, as here,
  // or only the kind argument is, as on the next line.
  EXPECT_FALSE(tiffs.Insert(0, Rip("R"), InputKind::kRIP));
  EXPECT_FALSE(tiffs.Insert(0, Tiff("D"), InputKind::kLEN));
  CTIFFConnection kept = Tiff("E");
  // An input that brings an id keeps it, and numbering goes on above it: the next new input, "F",
  // gets 41 and not 2 or 3.
  kept.connectionId = 40;
  EXPECT_TRUE(tiffs.Insert(0, kept, InputKind::kTIFF));
  // After "E" went in at the front the count is 3, so index 3, refused earlier, now appends.
  EXPECT_TRUE(tiffs.Insert(3, Tiff("F"), InputKind::kTIFF));
  ASSERT_EQ(tiffs.GetCount(InputKind::kTIFF), 4);
  std::vector<std::pair<std::string, int32_t>> got;
  for (int32_t i = 0; i < 4; ++i)
    got.emplace_back(tiffs.GetConnection(i, InputKind::kTIFF).name,
                     tiffs.GetConnection(i, InputKind::kTIFF).connectionId);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{
                     {"E", 40}, {"A", 0}, {"B", 1}, {"F", 41}}));
  // Outside the list the template answers; no extra input yet.
  EXPECT_EQ(tiffs.GetConnection(4, InputKind::kTIFF).name, "");
  EXPECT_FALSE(tiffs.HasExtraConnection(InputKind::kTIFF));
  // Index -1 means the extra input, which is not set yet, and 4 equals the count; neither names
  // anything to delete.
  EXPECT_FALSE(tiffs.Delete(-1, InputKind::kTIFF));
  EXPECT_FALSE(tiffs.Delete(4, InputKind::kTIFF));
}

TEST_F(Managers, LoadsValidRecordsUntilTheFirstGapAndSavesInOneStep) {
  // Writes one record straight to the store, past any manager, so that the test can lay down
  // invalid records and gaps. The assertion inside leaves only the lambda, which must return void
  // for it to compile.
  auto store = [&](int32_t recordId, CTIFFConnection input) {
    std::vector<uint8_t> bytes(CTIFFConnection::kRecordSize);
    input.ToRecord(bytes);
    ASSERT_TRUE(db->WriteConnection("VTTIFF", bytes, recordId));
  };
  auto withId = [&](const char* name, int32_t id) {
    CTIFFConnection t = Tiff(name);
    t.connectionId = id;
    return t;
  };
  store(0, withId("Three", 3));
  CTIFFConnection invalid = withId("Bad", 9);
  // The negative stable time is what makes this record invalid. Unlike a missing record, it does
  // not end the load.
  invalid.stableTime = -1;
  store(1, invalid);  // skipped
  store(2, withId("Seven", 7));
  store(3, withId("Five", 5));
  store(5, withId("AfterGap", 20));  // record 4 is missing
  CTIFFConnectionManager tiffs;
  tiffs.Initialise(context, true);
  // Records 0, 2 and 3 remain. Positions close up over the skipped record, so "Seven" from record
  // 2 is at index 1.
  ASSERT_EQ(tiffs.GetCount(InputKind::kTIFF), 3);
  EXPECT_EQ(tiffs.GetConnection(1, InputKind::kTIFF).name, "Seven");
  EXPECT_EQ(tiffs.GetConnection(0, InputKind::kTIFF).available, 1);
  ASSERT_TRUE(tiffs.Insert(3, Tiff("New"), InputKind::kTIFF));
  // One above the highest loaded id, 7, though "Five" was loaded last. The ids 9 of the skipped
  // record and 20 behind the gap do not count.
  EXPECT_EQ(tiffs.GetConnection(3, InputKind::kTIFF).connectionId, 8);

  ASSERT_TRUE(tiffs.SaveAll());
  CTIFFConnectionManager again;
  again.Initialise(context, true);
  ASSERT_EQ(again.GetCount(InputKind::kTIFF), 4);
  EXPECT_EQ(again.GetConnection(3, InputKind::kTIFF).connectionId, 8);

  // A save whose third record cannot be written keeps the previous file
  // whole: no input is lost.
  FailingConnectionStore failing(vol.Hfs("Data:").c_str());
  // After the deletion three inputs are left for records 0, 1 and 2, so the failure comes at the
  // last one, when the two before it have already been accepted.
  failing.failId = 2;
  CTIFFConnectionManager third;
  // Only the store is given; the other context members keep their defaults, and the load and the
  // deletion must work without users and sites.
  third.Initialise({.database = &failing}, true);
  ASSERT_EQ(third.GetCount(InputKind::kTIFF), 4);
  ASSERT_TRUE(third.Delete(0, InputKind::kTIFF));
  EXPECT_FALSE(third.SaveAll());
  // Read through the ordinary store: four inputs again, so even the one deleted in memory is still
  // in the file.
  CTIFFConnectionManager fourth;
  fourth.Initialise(context, true);
  EXPECT_EQ(fourth.GetCount(InputKind::kTIFF), 4);
}

TEST_F(Managers, OldLayoutsConvertAndTheFirstLayoutIsRetiredOnceSaved) {
  // Two records of the first RIP layout in the data folder's own file.
  for (int32_t id : {0, 1}) {
    // The fields adjoin: id at 12, name from 16 to 47, folder from 48 to 303, host from 304 to
    // 335. The last eight bytes stay zero.
    std::vector<uint8_t> b(344, 0);
    RecordWriter w(b);
    w.I32(12, 50 + id);  // an id of its own, never taken
    w.Text(16, 32, id == 0 ? "First" : "Second");
    w.Text(48, 256, vol.Hfs("PGB:").c_str());
    w.Text(304, 32, "localhost");
    ASSERT_TRUE(
        db->WriteSharedRecord("VTConnection.data", b.data(), 344, MakeRecordType("VTCN"), id));
  }
  // A TIFF kind file of the 888-byte layout whose tag says version 3.
  {
    CTIFFConnection t = Tiff("Swapped");
    // The current record is eight bytes longer. Its first 888 bytes serve as the old one, after
    // which the tag and the two fields at 876 and 880 are overwritten.
    std::vector<uint8_t> full(896), b(888);
    t.ToRecord(full);
    std::copy_n(full.begin(), 888, b.begin());
    RecordWriter(std::span<uint8_t>(b).first(4)).U32(0, MakeRecordTag('T', 'C', 3));
    RecordWriter tail(std::span<uint8_t>(b).subspan(876));
    // The two values differ, so a reader taking these fields in the wrong order would report
    // filter 12 and stable time 2 and fail the checks below.
    tail.I32(0, 2);   // filter first in this layout
    tail.I32(4, 12);  // stable time
    ASSERT_TRUE(db->WriteConnection("VTTIFF", b, 0));
  }
  {
    CMultiConnectionManager all;
    all.SetManagers(context, MakeStoredInputManagers(), true);
    // SetUp left neither samples nor a RIP configuration, so the two converted records are the
    // only RIP inputs. They are numbered 0 and 1, not 50 and 51 as stored.
    ASSERT_EQ(all.GetCount(InputKind::kRIP), 2);
    EXPECT_EQ(all.GetConnection(0, InputKind::kRIP).name, "First");
    EXPECT_EQ(all.GetConnection(0, InputKind::kRIP).connectionId, 0);
    EXPECT_EQ(all.GetConnection(1, InputKind::kRIP).connectionId, 1);
    ASSERT_EQ(all.GetCount(InputKind::kTIFF), 1);
    // The cast is not checked at run time; it rests on the kind asked for. The fields compared
    // here are not reached through the common base.
    const auto& t = static_cast<const CTIFFConnection&>(all.GetConnection(0, InputKind::kTIFF));
    EXPECT_EQ(t.stableTime, 12);
    EXPECT_EQ(t.name, "Swapped");
    EXPECT_EQ(t.filter, 2);
    ASSERT_TRUE(all.SaveAll());
    EXPECT_FALSE(fs::exists(vol.Posix("Data/VTConnection.data")));
    EXPECT_TRUE(fs::exists(vol.Posix("Data/VTConnection.old")));
  }
  {
    // This load has only the files just saved to go by, since the first-layout file now bears
    // another name.
    CMultiConnectionManager all;
    all.SetManagers(context, MakeStoredInputManagers(), true);
    ASSERT_EQ(all.GetCount(InputKind::kRIP), 2);
    EXPECT_EQ(all.GetConnection(1, InputKind::kRIP).name, "Second");
    EXPECT_EQ(all.GetConnection(0, InputKind::kTIFF).name, "Swapped");
    while (all.GetCount(InputKind::kRIP) > 0) ASSERT_TRUE(all.Delete(0, InputKind::kRIP));
    ASSERT_TRUE(all.SaveAll());
  }
  CMultiConnectionManager all;
  all.SetManagers(context, MakeStoredInputManagers(), true);
  // An empty saved list stays empty. If the first-layout file were still converted, its two inputs
  // would come back here.
  EXPECT_EQ(all.GetCount(InputKind::kRIP), 0);
}

TEST_F(Managers, ReplaceAndDeleteTakeTheInputsFilesWithThem) {
  CTIFFConnectionManager tiffs;
  tiffs.Initialise(context, false);
  CTIFFConnection t = Tiff("T");
  // Must be the id in the paths of InputFiles, or the deletions below would look at another
  // input's files.
  t.connectionId = 3;
  ASSERT_TRUE(tiffs.Insert(0, t, InputKind::kTIFF));
  const std::vector<std::string> files = InputFiles("VTTIFF");
  MakeFiles(files);
  const int all = static_cast<int>(files.size());

  struct Case {
    const char* what;
    // std::function lets lambdas that capture the fixture and lambdas that capture nothing share
    // one table.
    std::function<void(CTIFFConnection&)> edit;
    bool deletes;
  };
  const Case cases[] = {
      {"same folders, new name", [](CTIFFConnection& c) { c.SetName("Renamed"); }, false},
      {"other input folder", [&](CTIFFConnection& c) { c.SetFolder(vol.Hfs("Other:").c_str()); },
       true},
      {"scan sub-folders",
       [](CTIFFConnection& c) { c.scanSubFolders = c.scanSubFolders != 0 ? 0 : 1; }, true},
      {"other output folder",
       [&](CTIFFConnection& c) { c.SetOutputFolder(vol.Hfs("Other:").c_str()); }, true},
      {"other filter", [](CTIFFConnection& c) { c.filter = 1; }, true},
      {"a remote client's filter", [](CTIFFConnection& c) { c.filter = kClientFilter; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, because the case before may have deleted them.
    MakeFiles(files);
    // A copy of the current input, so edits add up from case to case: the filter goes from 0 to 1
    // and then to kClientFilter, each time a change from the value before.
    CTIFFConnection edited =
        static_cast<const CTIFFConnection&>(tiffs.GetConnection(0, InputKind::kTIFF));
    c.edit(edited);
    // Replace must ignore the id the new input brings. The place in the list keeps id 3, to which
    // the files belong.
    edited.connectionId = 77;
    tiffs.Replace(0, edited, InputKind::kTIFF);
    EXPECT_EQ(Existing(files), c.deletes ? 0 : all);
    EXPECT_EQ(tiffs.GetConnection(0, InputKind::kTIFF).connectionId, 3);
    if (!c.deletes) {
      EXPECT_EQ(tiffs.GetConnection(0, InputKind::kTIFF).name, "Renamed");
    }
  }
  // The thumbnail folders themselves go too.
  EXPECT_FALSE(fs::exists(vol.Posix("Data/VTUsers/0000000A/VTTIFF/VTThumbnails/CID00003")));

  MakeFiles(files);
  ASSERT_TRUE(tiffs.Delete(0, InputKind::kTIFF));
  EXPECT_EQ(Existing(files), 0);
  EXPECT_EQ(tiffs.GetCount(InputKind::kTIFF), 0);

  // The extra input: Delete(-1) clears the flag but keeps the object.
  CTIFFConnection client = Tiff("Client");
  // The same id as the input deleted above, so the same list of files shows that deleting the
  // extra input removes its files too.
  client.connectionId = 3;
  ASSERT_TRUE(tiffs.Insert(-1, client, InputKind::kTIFF));
  EXPECT_TRUE(tiffs.HasExtraConnection(InputKind::kTIFF));
  EXPECT_EQ(tiffs.GetCount(InputKind::kTIFF), 0);
  MakeFiles(files);
  ASSERT_TRUE(tiffs.Delete(-1, InputKind::kTIFF));
  EXPECT_EQ(Existing(files), 0);
  EXPECT_FALSE(tiffs.HasExtraConnection(InputKind::kTIFF));
  EXPECT_EQ(tiffs.GetConnection(-1, InputKind::kTIFF).name, "Client");
  ASSERT_TRUE(tiffs.SaveAll());
  CTIFFConnectionManager again;
  again.Initialise(context, true);
  EXPECT_EQ(again.GetCount(InputKind::kTIFF), 0);  // the extra input is never saved
}

// A temporary input is never saved: when its session ends without giving
// it back (the Viewer killed), its job list, thumbnails and copies stayed
// for good. The next load takes what belongs to no stored input and keeps
// the stored inputs' own and whatever the copies' folders do not make.
TEST_F(Managers, ALoadDeletesWhatInputsNoLongerStoredLeft) {
  fs::create_directories(vol.Posix("WorkSpace"));
  CWorkSpaceManager workSpace;
  ASSERT_TRUE(workSpace.SetFolder(vol.Hfs("WorkSpace:").c_str(), int64_t{1} << 30));
  // A copy of the fixture's context that also names the work space, which is declared before the
  // managers and so outlives them.
  SConnectionContext withCopies = context;
  withCopies.workSpace = &workSpace;
  CTIFFConnectionManager tiffs;
  tiffs.Initialise(withCopies, false);
  CTIFFConnection stored = Tiff("Stored");
  // Differs from the 3 in InputFiles, so the stored input and the leftovers can be told apart.
  stored.connectionId = 1;
  ASSERT_TRUE(tiffs.Insert(0, stored, InputKind::kTIFF));
  ASSERT_TRUE(tiffs.SaveAll());
  const std::vector<std::string> left = InputFiles("VTTIFF");  // of input 3
  MakeFiles(left);
  // The path of one page copy: id 3 gives "WorkSpace/VTTIFF/CID00003/JID00000/5/Page.PGB".
  const auto copy = [&](int32_t id) {
    char name[64];
    std::snprintf(name, sizeof name, "WorkSpace/VTTIFF/CID%05X/JID00000/5/Page.PGB", id);
    return vol.Posix(name);
  };
  for (int32_t id : {1, 3}) {
    fs::create_directories(fs::path(copy(id)).parent_path());
    std::ofstream(copy(id)) << "copy";
  }
  // Lies among the copies' folders but is not named like one, so the load must leave it alone.
  fs::create_directories(vol.Posix("WorkSpace/VTTIFF/Other"));

  CTIFFConnectionManager again;
  // The load itself does the cleaning. Ids it finds stored keep their copies; those of id 3 go,
  // together with its files in the data folder.
  again.Initialise(withCopies, true);
  ASSERT_EQ(again.GetCount(InputKind::kTIFF), 1);
  EXPECT_EQ(Existing(left), 0);
  EXPECT_FALSE(fs::exists(vol.Posix("WorkSpace/VTTIFF/CID00003")));
  EXPECT_TRUE(fs::exists(copy(1)));
  EXPECT_TRUE(fs::exists(vol.Posix("WorkSpace/VTTIFF/Other")));

  // With no input stored (the sample input is made at each start and never
  // saved) a temporary input's leftovers go as well.
  ASSERT_TRUE(again.DeleteFile());
  MakeFiles(left);
  fs::create_directories(fs::path(copy(3)).parent_path());
  std::ofstream(copy(3)) << "copy";
  CTIFFConnectionManager none;
  none.Initialise(withCopies, true);
  EXPECT_EQ(Existing(left), 0);
  EXPECT_FALSE(fs::exists(vol.Posix("WorkSpace/VTTIFF/CID00003")));
}

TEST_F(Managers, MultiManagerRoutesByKindAndByIndexAcrossKinds) {
  CMultiConnectionManager all;
  all.SetManagers(context, MakeStoredInputManagers(), false);
  // Takes the input by value and returns the same type, so one helper serves the PDI and RAS
  // inputs.
  auto hot = [&](auto input, const char* name) {
    input.SetName(name);
    input.SetFolder(vol.Hfs("In:").c_str());
    return input;
  };
  ASSERT_TRUE(all.Insert(0, Rip("R1"), InputKind::kRIP));
  ASSERT_TRUE(all.Insert(1, Rip("R2"), InputKind::kRIP));
  ASSERT_TRUE(all.Insert(0, Tiff("T1"), InputKind::kTIFF));
  for (const char* name : {"P1", "P2", "P3"})
    ASSERT_TRUE(
        all.Insert(all.GetCount(InputKind::kPDI), hot(CPDIConnection(), name), InputKind::kPDI));
  // kEvery names no single manager that could take a new input, so it is refused, though it works
  // for reading, replacing and deleting.
  EXPECT_FALSE(all.Insert(0, Tiff("X"), InputKind::kEvery));

  // Two RIP, one TIFF and three PDI inputs.
  EXPECT_EQ(all.GetCount(InputKind::kEvery), 6);
  EXPECT_EQ(all.GetCount(InputKind::kLEN), 0);
  // An index across kinds runs through RIP, then TIFF, then PDI. Index 4 passes the two RIPs and
  // the one TIFF, which leaves 1 within PDI: "P2". Index 6 is past the end and gives an empty
  // input.
  const std::pair<int32_t, const char*> routes[] = {{0, "R1"}, {2, "T1"}, {3, "P1"},
                                                    {4, "P2"}, {5, "P3"}, {6, ""}};
  for (auto [index, name] : routes)
    EXPECT_EQ(all.GetConnection(index, InputKind::kEvery).name, name) << index;
  EXPECT_EQ(all.GetConnection(6, InputKind::kEvery).GetKind(), InputKind::kEmpty);
  EXPECT_EQ(all.GetConnection(1, InputKind::kPDI).name, "P2");
  EXPECT_EQ(all.GetTemplate(InputKind::kEvery).GetKind(), InputKind::kEmpty);
  // A kind without inputs still has a template of its own kind, unlike kEvery, which answers with
  // the empty one.
  EXPECT_EQ(all.GetTemplate(InputKind::kLEN).GetKind(), InputKind::kLEN);

  // A RAS input (only ever the remote control's) comes last and is never
  // written: a load of the saved set finds the others and no RAS input.
  ASSERT_TRUE(all.Insert(0, hot(CRASConnection(), "Ras"), InputKind::kRAS));
  EXPECT_EQ(all.GetConnection(6, InputKind::kEvery).name, "Ras");
  ASSERT_TRUE(all.SaveAll());
  CMultiConnectionManager loaded;
  loaded.SetManagers(context, MakeStoredInputManagers(), true);
  EXPECT_EQ(loaded.GetCount(InputKind::kPDI), 3);
  EXPECT_EQ(loaded.GetCount(InputKind::kRAS), 0);
  // Brings the total back to six for the index checks that follow.
  ASSERT_TRUE(all.Delete(0, InputKind::kRAS));

  // Index -1 goes to the first manager whose extra input is set.
  EXPECT_FALSE(all.HasExtraConnection(InputKind::kEvery));
  EXPECT_EQ(all.GetConnection(-1, InputKind::kEvery).GetKind(), InputKind::kEmpty);
  EXPECT_FALSE(all.Delete(-1, InputKind::kEvery));
  ASSERT_TRUE(all.Insert(-1, hot(CPDIConnection(), "Client"), InputKind::kPDI));
  EXPECT_TRUE(all.HasExtraConnection(InputKind::kEvery));
  EXPECT_TRUE(all.HasExtraConnection(InputKind::kPDI));
  EXPECT_FALSE(all.HasExtraConnection(InputKind::kTIFF));
  EXPECT_EQ(all.GetConnection(-1, InputKind::kEvery).name, "Client");
  all.Replace(-1, hot(CPDIConnection(), "Client 2"), InputKind::kPDI);
  EXPECT_EQ(all.GetConnection(-1, InputKind::kEvery).name, "Client 2");
  // The extra input is set but not counted, and it does not shift the other indexes.
  EXPECT_EQ(all.GetCount(InputKind::kEvery), 6);

  // Replace and delete by an index across kinds.
  all.Replace(2, Tiff("T1 renamed"), InputKind::kEvery);
  EXPECT_EQ(all.GetConnection(0, InputKind::kTIFF).name, "T1 renamed");
  // Takes out "P2"; "P3" moves from 5 to 4, and 5 now equals the count, so deleting there is
  // refused.
  ASSERT_TRUE(all.Delete(4, InputKind::kEvery));
  EXPECT_EQ(all.GetConnection(4, InputKind::kEvery).name, "P3");
  EXPECT_FALSE(all.Delete(5, InputKind::kEvery));
  ASSERT_TRUE(all.Delete(-1, InputKind::kEvery));
  EXPECT_FALSE(all.HasExtraConnection(InputKind::kEvery));
  EXPECT_FALSE(all.Delete(-1, InputKind::kEvery));  // no manager has one set now

  ASSERT_TRUE(all.Save(InputKind::kEvery));
  CMultiConnectionManager again;
  again.SetManagers(context, MakeStoredInputManagers(), true);
  // R1, R2, the renamed T1, P1 and P3: the save has replaced the earlier one of six inputs, and
  // the extra input is not among them.
  EXPECT_EQ(again.GetCount(InputKind::kEvery), 5);
  EXPECT_EQ(again.GetDatabase(), db.get());
}

TEST_F(Managers, SamplesAreMadeOnceAndAgainWhenTheKindHasNoInputLeft) {
  const fs::path samples = Home().app / "Samples";
  for (const char* f : {"PGB", "TIFF/Input", "TIFF/Output", "LEN/Input"})
    fs::create_directories(samples / f);  // LEN lacks its output folder
  {
    CMultiConnectionManager all;
    all.SetManagers(context, MakeStoredInputManagers(), true);
    // One RIP and one TIFF sample. LEN gives none because its output folder is missing.
    ASSERT_EQ(all.GetCount(InputKind::kEvery), 2);
    const auto& rip = static_cast<const CRIPConnection&>(all.GetConnection(0, InputKind::kRIP));
    EXPECT_EQ(rip.name, "Sample PGBs");
    EXPECT_EQ(rip.folder, HfsOf(samples / "PGB"));
    EXPECT_EQ(rip.host, "localhost");
    // A sample is not the local RIP, although its host is also "localhost".
    EXPECT_EQ(rip.localRIP, 0);
    EXPECT_EQ(rip.currentMark, 1);
    const auto& tiff = static_cast<const CSTDConnection&>(all.GetConnection(0, InputKind::kTIFF));
    EXPECT_EQ(tiff.name, "Sample TIFFs");
    EXPECT_EQ(tiff.folder, HfsOf(samples / "TIFF/Input"));
    EXPECT_EQ(tiff.outputFolder, HfsOf(samples / "TIFF/Output"));
    EXPECT_EQ(tiff.outputOn, 0);
    EXPECT_EQ(tiff.available, 1);
    ASSERT_TRUE(all.SaveAll());
  }
  std::array<uint8_t, kDownSampleFlagSize> flags{};
  ASSERT_TRUE(db->ReadDownSampleFlag(flags));
  // The comparison compiles only while kDownSampleFlagSize is 4.
  EXPECT_EQ(flags, (std::array<uint8_t, 4>{1, 1, 1, 1}));
  {
    CMultiConnectionManager all;
    all.SetManagers(context, MakeStoredInputManagers(), true);
    EXPECT_EQ(all.GetCount(InputKind::kEvery), 2);  // not made a second time
    ASSERT_TRUE(all.Delete(0, InputKind::kTIFF));
    ASSERT_TRUE(all.SaveAll());
  }
  CMultiConnectionManager all;
  all.SetManagers(context, MakeStoredInputManagers(), true);
  // The flags alone do not hold a sample back: the TIFF list was saved empty, so its sample
  // returns, while the RIP kind still has its input and gets no second one.
  EXPECT_EQ(all.GetCount(InputKind::kTIFF), 1);
  EXPECT_EQ(all.GetCount(InputKind::kRIP), 1);
}

TEST(RIPPrefix, BecomesAnHfsFolderPath) {
  // A leading name between percent signs is the volume, and the slash after it may be left out.
  // Without one the path continues from "App:SW:". A percent sign elsewhere belongs to the name,
  // "\/" puts a slash into a name, and a final backslash with nothing after it is refused.
  const struct {
    const char* value;
    bool ok;
    const char* path;
  } cases[] = {
      {"%Disk%/RIP/PGB/", true, "Disk:RIP:PGB:"},
      {"%Disk%RIP/PGB/", true, "Disk:RIP:PGB:"},
      {"PageBuffers/", true, "App:SW:PageBuffers:"},
      {"Page%Buffers/", true, "App:SW:Page%Buffers:"},
      {"%Disk%/A%B/", true, "Disk:A%B:"},
      {"%Disk%/a\\/b/", true, "Disk:a/b:"},
      {"%Disk%/a\\", false, ""},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(RIPPrefixToPath(c.value, "App:SW:", path), c.ok) << c.value;
    // After a refusal the contents of path are not checked, so callers should go by the return
    // value.
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.value;
    }
  }
}

TEST_F(Managers, LocalRIPFollowsTheConfigurationBesideTheApplication) {
  auto configure = [&](const fs::path& folder, const std::string& value) {
    fs::create_directories(folder / "SW/Config");
    // Opening the stream empties an existing file, so a second call for the same folder replaces
    // the value. The temporary stream closes at the end of the statement, before any load reads
    // the file.
    std::ofstream(folder / "SW/Config/ConfigureRIP")
        << "% RIP set-up\n/Other (x)\n/PGBPrefix (" << value << ") def\n";
  };
  auto load = [&](CMultiConnectionManager& all) {
    all.SetManagers(context, MakeStoredInputManagers(), true);
  };
  // Found in the folder above the application, naming a volume.
  fs::create_directories(vol.Posix("RIP/PGB"));
  configure(Home().base, "%Disk%/RIP/PGB/");
  {
    CMultiConnectionManager all;
    load(all);
    ASSERT_EQ(all.GetCount(InputKind::kRIP), 1);
    const auto& local = static_cast<const CRIPConnection&>(all.GetConnection(0, InputKind::kRIP));
    EXPECT_EQ(local.name, "Local");
    EXPECT_EQ(local.folder, "Disk:RIP:PGB:");
    EXPECT_EQ(local.host, "localhost");
    EXPECT_EQ(local.localRIP, 1);
    ASSERT_TRUE(all.SaveAll());
  }
  // Beside the application, relative to its "SW" folder: the same input
  // moves to the new folder and keeps its id.
  fs::create_directories(Home().app / "SW/PageBuffers");
  // The configuration in the folder above is still there, so this also shows that the one beside
  // the application goes first.
  configure(Home().app, "PageBuffers/");
  {
    CMultiConnectionManager all;
    load(all);
    ASSERT_EQ(all.GetCount(InputKind::kRIP), 1);
    EXPECT_EQ(all.GetConnection(0, InputKind::kRIP).folder, HfsOf(Home().app) + "SW:PageBuffers:");
    EXPECT_EQ(all.GetConnection(0, InputKind::kRIP).connectionId, 0);
    ASSERT_TRUE(all.SaveAll());
  }
  // A folder that does not exist, or a path too long for the input, leaves
  // the inputs as they are.
  const std::string deep = std::string(100, 'x') + "/" + std::string(120, 'y') + "/";
  fs::create_directories(Home().app / "SW" / deep);
  for (const std::string& value : {std::string("Missing/"), deep}) {
    // The length tells the cases apart in a failure message: 8 for "Missing/" and 222 for the deep
    // path.
    SCOPED_TRACE(value.size());
    configure(Home().app, value);
    CMultiConnectionManager all;
    load(all);
    ASSERT_EQ(all.GetCount(InputKind::kRIP), 1);
    // Still the folder saved in the step before; neither case saves, so both start from the same
    // stored input.
    EXPECT_EQ(all.GetConnection(0, InputKind::kRIP).folder, HfsOf(Home().app) + "SW:PageBuffers:");
  }
}

}  // namespace
