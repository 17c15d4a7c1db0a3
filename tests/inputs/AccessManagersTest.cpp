#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "inputs/AccessManagers.h"
#include "inputs/Connections.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tests/inputs/GhostscriptSupport.h"
#include "tools/rip-standin/Server.h"

namespace {

using platform::ScratchVolume;

// Renders each entry as name=flag in list order, so that one comparison covers names, flags, count
// and order. An entry Plates with flag 1 becomes "Plates=1".
std::vector<std::string> Names(const CHeldAccessBase& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetEntryCount(); ++i)
    out.push_back(std::string(list.GetEntryName(i)) + "=" + std::to_string(list.GetEntryFlag(i)));
  return out;
}

// A store whose writes fail once armed.
class FailingAccessStore : public CDataBase {
 public:
  using CDataBase::CDataBase;
  // The flag is tested before the base call, so an armed store reports failure without handing the
  // record on.
  bool WriteRecord(const void* source, int32_t size, RecordType type, int32_t id) override {
    if (failWrites) return false;
    return CDataBase::WriteRecord(source, size, type, id);
  }
  bool failWrites = false;
};

// Member order matters: the volume is built first because the store's path lies on it, and it is
// destroyed last.
struct HotFolder {
  ScratchVolume vol{"AccessVol"};
  FailingAccessStore store{"AccessVol:Data:"};
  CTIFFConnection input;
  HotFolder() {
    input.SetFolder("AccessVol:In:");
    input.connectionId = 5;
    // The tests expect just Plates and Proofs in the lists, so the two TVD folders and the loose
    // file created below must be skipped by a refresh.
    for (const char* f : {"In:Proofs:", "In:Plates:", "In:TVDApproved:", "In:TVDRejected:"})
      EXPECT_TRUE(CreateFolder(vol.Hfs(f).c_str()));
    EXPECT_TRUE(CreateFile(vol.Hfs("In:loose.tif").c_str()));
  }
};

TEST(AccessLists, ANewSiteSeesEveryPageSetupAndRefreshKeepsKnownFlags) {
  HotFolder hot;
  {
    CTIFFAccessManager access;
    access.SetDatabase(&hot.store);
    ASSERT_TRUE(access.SelectSite(hot.input, 42));
    EXPECT_TRUE(Names(access).empty());  // nothing refreshed yet
    ASSERT_TRUE(access.Refresh());
    EXPECT_EQ(Names(access.Setups()), (std::vector<std::string>{"Plates=0", "Proofs=0"}));
    // The site's list takes the all flag (1) for every page setup.
    EXPECT_EQ(Names(access), (std::vector<std::string>{"Plates=1", "Proofs=1"}));
    // Entry 0 is Plates, as the comparison above shows. Clearing its flag and saving gives the
    // next manager a stored value that differs from the default.
    access.SetEntryFlag(0, 0);
    ASSERT_TRUE(access.Save());
  }
  // The site number becomes an eight-digit hexadecimal folder, 42 being 0000002A, and connection
  // id 5 names the file. The page-setup list has no site in its path, so the sites of one input
  // share it.
  EXPECT_TRUE(std::filesystem::exists(hot.vol.Posix("Data/VTTIFF/VTSites/0000002A/00000005.data")));
  EXPECT_TRUE(std::filesystem::exists(hot.vol.Posix("Data/VTTIFF/VTPageSetups/00000005.data")));
  {
    CTIFFAccessManager access;
    access.SetDatabase(&hot.store);
    ASSERT_TRUE(access.SelectSite(hot.input, 42));
    // No Refresh has run on this manager, so the cleared Plates flag must come from the store.
    EXPECT_EQ(Names(access), (std::vector<std::string>{"Plates=0", "Proofs=1"}));
    EXPECT_EQ(access.allFlag, 0);  // one entry is not allowed
    EXPECT_TRUE(access.IsAccessible("Proofs"));
    // Names are matched with regard to case.
    EXPECT_FALSE(access.IsAccessible("proofs"));
    EXPECT_FALSE(access.IsAccessible("Plates"));
    // A page setup renamed: the old name goes, the new one takes the all
    // flag, the others keep theirs.
    std::filesystem::rename(hot.vol.Posix("In/Plates"), hot.vol.Posix("In/Films"));
    // The loaded all flag is 0, as checked above. It is raised first so that the new folder is
    // admitted by the refresh.
    access.allFlag = 1;
    ASSERT_TRUE(access.Refresh());
    // Known entries keep their place and new ones are appended: Plates drops out, Proofs moves up,
    // and Films follows although it sorts earlier.
    EXPECT_EQ(Names(access), (std::vector<std::string>{"Proofs=1", "Films=1"}));
  }
  // Another site of the same input starts from the page-setup list.
  CTIFFAccessManager other;
  other.SetDatabase(&hot.store);
  ASSERT_TRUE(other.SelectSite(hot.input, 7));
  // Site 7 does not inherit the 0 that site 42 saved for Plates. The refresh that found Films was
  // not followed by a Save, and the list still shows Plates.
  EXPECT_EQ(Names(other), (std::vector<std::string>{"Plates=1", "Proofs=1"}));
}

TEST(AccessLists, AFailedSaveKeepsTheStoredList) {
  HotFolder hot;
  CLENAccessManager access;
  CLENConnection len;
  len.SetFolder("AccessVol:In:");
  len.connectionId = 5;
  access.SetDatabase(&hot.store);
  ASSERT_TRUE(access.SelectSite(len, 1));
  ASSERT_TRUE(access.Refresh());
  ASSERT_EQ(access.GetEntryCount(), 2);
  hot.store.failWrites = true;
  access.RemoveEntry(0);
  EXPECT_FALSE(access.Save());
  hot.store.failWrites = false;
  // A fresh manager is needed here, since the first one has already dropped entry 0 from its own
  // memory.
  CLENAccessManager reread;
  reread.SetDatabase(&hot.store);
  ASSERT_TRUE(reread.SelectSite(len, 1));
  EXPECT_EQ(Names(reread), (std::vector<std::string>{"Plates=1", "Proofs=1"}));
}

TEST(AccessLists, WrongKindsAndAMissingFolder) {
  HotFolder hot;
  CRIPConnection rip;
  CTIFFAccessManager access;
  // SelectSite checks the kind of connection: a TIFF manager turns down a RIP input, and below a
  // PGB manager turns down a TIFF one.
  EXPECT_FALSE(access.SelectSite(rip, 1));
  CPGBAccessManager pgb;
  EXPECT_FALSE(pgb.SelectSite(hot.input, 1));

  // Collects the warning that the failed refresh raises, so its text can be compared; the lines in
  // it are parted by carriage returns.
  CScriptedMessageBoxes boxes;
  hot.input.SetFolder("AccessVol:Gone:");
  ASSERT_TRUE(access.SelectSite(hot.input, 1));  // no store: nothing to load
  EXPECT_FALSE(access.Refresh());
  EXPECT_EQ(boxes.warnings, (std::vector<std::string>{"Error in Refreshing Folders.\rInput Folder "
                                                      "does not exist:\r  'AccessVol:Gone:'"}));

  // The null manager needs neither store nor folder. It accepts the empty connection and allows
  // whatever name or permission is asked for here.
  CNULLAccessManager none;
  CNULLConnection empty;
  EXPECT_TRUE(none.SelectSite(empty, 1));
  EXPECT_TRUE(none.IsAccessible("anything"));
  EXPECT_TRUE(none.HasListPermission(0) && none.HasListPermission(1));
}

// The name field starts at offset 4 and is 128 bytes long, which leaves 127 characters and a
// closing zero. Reading a field without a zero stops at 127, and writing a 200-character name cuts
// it to fit. The zero therefore lands at 4 + 127 = 131 and the flag at 132.
TEST(AccessLists, StoredNamesAreReadWithinTheirField) {
  std::array<uint8_t, kAccessEntrySize> bytes;
  bytes.fill('x');
  SAccessEntry entry;
  entry.FromRecord(bytes);
  EXPECT_EQ(entry.name, std::string(127, 'x'));
  entry.name = std::string(200, 'n');
  entry.flag = 1;
  entry.ToRecord(bytes);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[3], 0x46);
  EXPECT_EQ(bytes[4 + 127], 0);
  EXPECT_EQ(bytes[132], 1);
}

struct RipInput {
  ScratchVolume vol{"HeldVol"};
  CDataBase store{"HeldVol:Data:"};
  CRIPConnection input;
  CTickingCoreHelper core{1};
  ripstandin::Server rip;
  // The server must be started before its port is read, because the connection is pointed at the
  // port it reports.
  explicit RipInput(std::vector<std::string> setups)
      : rip(ripstandin::Options{.pageSetups = setups}) {
    EXPECT_TRUE(rip.Start());
    input.SetFolder("HeldVol:PGB:");
    input.SetHost("127.0.0.2");
    input.port = rip.Port();
    input.connectionId = 3;
    EXPECT_TRUE(CreateFolder("HeldVol:PGB:"));
  }
  // Binary mode keeps line ends as written. A missing file yields an empty string.
  std::string HoldList() const {
    std::ifstream in(vol.Posix("PGB/TVDHoldList.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(HeldLists, WithoutAHoldListEverySetupIsHeldAndGhostscriptReadsTheWrittenOne) {
  // The names hold characters that are special inside a PostScript string, such as an unbalanced
  // parenthesis and a backslash, so the written list parses only if they are escaped.
  const std::vector<std::string> setups = {"Proof (A4)", "Back\\slash", "Tab\there", "Open(",
                                           "Plain"};
  RipInput ripInput(setups);
  CPGBHeldManager held;
  held.SetDatabase(&ripInput.store);
  ASSERT_TRUE(held.ApplyHoldList(ripInput.input));
  ASSERT_TRUE(held.Refresh());
  EXPECT_EQ(held.GetEntryCount(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(held.GetEntryFlag(i), 1) << i;
  EXPECT_EQ(held.allFlag, 1);
  // Hold four of the five, by name.
  held.allFlag = 0;
  // Entry 4 is Plain, the last of the setups.
  held.SetEntryFlag(4, 0);
  ASSERT_TRUE(held.Save());
  // No temporary file may remain once the save has succeeded.
  EXPECT_FALSE(std::filesystem::exists(ripInput.vol.Posix("PGB/TVDHoldList.tmp")));
  const std::string list = ripInput.HoldList();
  EXPECT_EQ(list.substr(0, 3), "<<\n");
  EXPECT_EQ(list.substr(list.size() - 3), ">>\n");
  // Running the list leaves its dictionary on the stack. The loop drops each value and gathers the
  // keys in an array, which is then printed one key to a line.
  const std::string shown = RunInGhostscript(
      "(TVDHoldList.txt) run [ exch { pop } forall ] { = } forall", ripInput.vol.Posix("PGB"));
  std::vector<std::string> keys;
  for (size_t at = 0, end; (end = shown.find('\n', at)) != std::string::npos; at = end + 1)
    keys.push_back(shown.substr(at, end - at));
  // A PostScript dictionary has no promised order, so both sides are sorted before they are
  // compared.
  std::sort(keys.begin(), keys.end());
  // Leaves out the last setup, Plain: a setup that is not held must not appear in the file at all.
  std::vector<std::string> expected(setups.begin(), setups.end() - 1);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected) << shown;

  // Read back into a fresh manager: the four held, Plain not.
  CPGBHeldManager again;
  again.SetDatabase(&ripInput.store);
  ASSERT_TRUE(again.ApplyHoldList(ripInput.input));
  EXPECT_EQ(Names(again), (std::vector<std::string>{"Proof (A4)=1", "Back\\slash=1", "Tab\there=1",
                                                    "Open(=1", "Plain=0"}));
  EXPECT_EQ(again.allFlag, 0);
}

TEST(HeldLists, HoldListTexts) {
  // Names and all flag are compared just for texts that parse. In the second case (All) true
  // outweighs (B) false, so B still ends up as 1.
  const struct {
    const char* text;
    bool ok;
    std::vector<std::string> names;
    uint8_t all;
  } cases[] = {
      {"<<\n  (A) true\n>>\n", true, {"A=1", "B=0"}, 0},
      {"<< (A) true (All) true (B) false >>", true, {"A=1", "B=1"}, 1},
      {"%comment\n<<(B)false\n>>", true, {"A=0", "B=1"}, 0},
      {"<< >>", true, {"A=0", "B=0"}, 0},
      {"<< (New) true >>", true, {"A=0", "B=0", "New=0"}, 0},
      {"(A) true >>", false, {}, 0},
      {"<< (A) true", false, {}, 0},
      {"<< (A) maybe >>", false, {}, 0},
      {"", false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RipInput ripInput({"A", "B"});
    CPGBHeldManager held;
    held.SetDatabase(&ripInput.store);
    ASSERT_TRUE(held.ApplyHoldList(ripInput.input));
    ASSERT_TRUE(held.Refresh());
    // Saving first puts the two setups in place. The hold list is then replaced by the case's
    // text, so that Load has to work from that.
    ASSERT_TRUE(held.Save());
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // Load reads it.
    std::ofstream(ripInput.vol.Posix("PGB/TVDHoldList.txt"), std::ios::binary) << c.text;
    ASSERT_EQ(held.Load(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(Names(held), c.names);
    EXPECT_EQ(held.allFlag, c.all);
  }
}

TEST(HeldLists, AFailedQueryLeavesTheListsAlone) {
  RipInput ripInput({"A", "B"});
  CPGBAccessManager access;
  access.SetDatabase(&ripInput.store);
  ASSERT_TRUE(access.SelectSite(ripInput.input, 9));
  ASSERT_TRUE(access.Refresh());
  EXPECT_EQ(Names(access), (std::vector<std::string>{"A=1", "B=1"}));
  // From here on the query has no server to answer it. The refresh must fail and leave both the
  // site's list and the page-setup list with their two entries.
  ripInput.rip.Stop();
  CScriptedMessageBoxes boxes;  // No to the manual list
  EXPECT_FALSE(access.Refresh());
  EXPECT_EQ(Names(access), (std::vector<std::string>{"A=1", "B=1"}));
  EXPECT_EQ(access.Setups().GetEntryCount(), 2);
}

}  // namespace

TEST(AccessLists, EachInputKindGetsItsOwnLists) {
  struct Case {
    InputKind kind;
    const char* hotFolderKind;  // null: not a hot-folder list
    bool rip;
  };
  const Case cases[] = {
      {InputKind::kTIFF, "VTTIFF", false}, {InputKind::kLEN, "VTLEN", false},
      {InputKind::kPDI, "VTPDI", false},   {InputKind::kRAS, "VTRAS", false},
      {InputKind::kRIP, nullptr, true},    {InputKind::kEmpty, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The factory returns a base pointer, so the casts below tell which class was made. An empty
    // input gets a null manager object, not a null pointer.
    std::unique_ptr<CAccessManager> access = NewAccessManager(c.kind);
    ASSERT_NE(access, nullptr);
    auto* hotFolder = dynamic_cast<CSTDAccessManager*>(access.get());
    EXPECT_EQ(hotFolder != nullptr, c.hotFolderKind != nullptr);
    if (hotFolder) {
      EXPECT_STREQ(hotFolder->GetKindName(), c.hotFolderKind);
    }
    EXPECT_EQ(dynamic_cast<CPGBAccessManager*>(access.get()) != nullptr, c.rip);
    EXPECT_EQ(dynamic_cast<CNULLAccessManager*>(access.get()) != nullptr,
              c.kind == InputKind::kEmpty);
    // Only a RIP input holds page setups.
    std::unique_ptr<CHeldManager> held = NewHeldManager(c.kind);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(dynamic_cast<CPGBHeldManager*>(held.get()) != nullptr, c.rip);
    EXPECT_EQ(dynamic_cast<CNULLHeldManager*>(held.get()) != nullptr, !c.rip);
  }
  // kEvery is no single input kind, and both factories answer it with a null pointer that a caller
  // has to expect.
  EXPECT_EQ(NewAccessManager(InputKind::kEvery), nullptr);
  EXPECT_EQ(NewHeldManager(InputKind::kEvery), nullptr);
}
