/*
 * Checks dot gain sets at three levels: one set in memory, its fixed-size binary record, and the
 * list that keeps sets in a database and exchanges them as XML. The single-set tests store a set
 * to bytes, damage chosen fields and restore it. The list tests run on a scratch volume, and most
 * open a list on a database there, change or import sets, then compare ids, change numbers and
 * entries, some through a second list opened on the same database. Two tests write raw records
 * first, so that loading meets data the list did not produce.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "colour/DotGainSets.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "platform/files/ScratchVolume.h"

namespace {

// Tests that write records straight into the database use this type; it has to be the one the list
// reads with, or Open would not find them.
constexpr RecordType kType = MakeRecordType("VTDG");

// Sets every field that SameEntries may compare, so a test entry never depends on the defaults of
// a new DotGainEntry.
DotGainEntry Entry(const char* name, bool enable, float laserDot, float exposure, uint8_t sense) {
  DotGainEntry e;
  e.SetName(name);
  e.SetEnabled(enable);
  e.laserDot = laserDot;
  e.exposure = exposure;
  e.dotSense = sense;
  return e;
}

TEST(DotGainSet, NewSetLayoutAndChecks) {
  DotGainSet set;
  EXPECT_EQ(set.GetEntryCount(), 2);
  EXPECT_STREQ(set.GetEntry(0).name, "Default");
  EXPECT_STREQ(set.GetEntry(1).name, "<New...>");
  // The default is 2/sqrt(pi) - 1. With a dot radius of 0.5 + 0.5 * laserDot this gives 0.5641896
  // = 1/sqrt(pi), a dot with the area of exactly one pixel.
  EXPECT_FLOAT_EQ(set.GetEntry(0).laserDot, 0.12837917f);
  set.id = 4;
  set.changeNumber = 11;
  set.SetName("Coated");
  // Inserting at 1 pushes "<New...>" to index 2, so the record below must hold three entries with
  // "Cyan" in the middle.
  ASSERT_TRUE(set.InsertEntry(1, Entry("Cyan", true, 0.5f, 0.25f, 0)));

  std::vector<uint8_t> bytes(DotGainSet::kRecordSize);
  // A span of fixed extent requires the size to match exactly; the vector was created with
  // kRecordSize bytes for that reason.
  auto record = std::span<uint8_t, DotGainSet::kRecordSize>(bytes.data(), bytes.size());
  set.Store(record);
  // The signature 0x44470002 in little-endian order; its low half is the version, 2 here and 1 in
  // the older records converted further down.
  const uint8_t head[] = {0x02, 0x00, 0x47, 0x44};
  EXPECT_EQ(std::memcmp(bytes.data(), head, 4), 0);
  RecordReader r(bytes);
  EXPECT_EQ(r.I32(4), 4);
  EXPECT_EQ(r.I32(8), 11);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[12]), "Coated");
  // The header takes 52 bytes: signature at 0, id at 4, change number at 8, a 32-byte name at 12
  // and the entry count at 48. Entries follow 48 bytes apart, so "Cyan" at index 1 starts at 52 +
  // 48 = 100 and its laser dot lies at 100 + 36 = 136.
  EXPECT_EQ(r.I32(44), 0);
  EXPECT_EQ(r.I32(48), 3);
  EXPECT_EQ(r.U32(52 + 36), 0x3E0375D4u);  // entry 0: default laser dot
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[52 + 48]), "Cyan");
  EXPECT_EQ(r.U8(52 + 48 + 32), 1);
  EXPECT_EQ(r.F32(52 + 48 + 36), 0.5f);
  EXPECT_EQ(r.F32(52 + 48 + 40), 0.25f);
  EXPECT_EQ(r.U8(52 + 48 + 44), 0);

  DotGainSet back;
  ASSERT_TRUE(back.Restore(record));
  EXPECT_TRUE(back.SameEntries(set));
  EXPECT_EQ(back.changeNumber, 11);

  // Three header faults, one at a time: an unknown version, a count of 33 where a record holds at
  // most 32 entries, and a count of -1, which catches a check for the upper bound alone.
  for (auto [offset, value] :
       {std::pair<size_t, uint32_t>{0, 0x44470003}, {48, 33}, {48, 0xFFFFFFFF}}) {
    std::vector<uint8_t> bad = bytes;
    RecordWriter(std::span<uint8_t>(bad.data() + offset, 4)).U32(0, value);
    DotGainSet target;
    EXPECT_FALSE(
        target.Restore(std::span<const uint8_t, DotGainSet::kRecordSize>(bad.data(), bad.size())))
        << offset;
    // A refused restore leaves the target as it was, here the two entries of a new set.
    EXPECT_EQ(target.GetEntryCount(), 2);
  }
  std::vector<uint8_t> bad = bytes;
  // Fills all 32 bytes of the set name so that no terminator is left. Unlike an entry name, this
  // makes the whole record invalid.
  std::memset(&bad[12], 'x', 32);
  DotGainSet target;
  EXPECT_FALSE(
      target.Restore(std::span<const uint8_t, DotGainSet::kRecordSize>(bad.data(), bad.size())));
  // An entry name without terminator is cut, not trusted.
  bad = bytes;
  std::memset(&bad[52 + 48], 'y', 32);
  ASSERT_TRUE(
      target.Restore(std::span<const uint8_t, DotGainSet::kRecordSize>(bad.data(), bad.size())));
  EXPECT_EQ(std::strlen(target.GetEntry(1).name), 31u);
}

TEST(DotGainSet, SelectionAndComparison) {
  DotGainSet set;
  set.InsertEntry(1, Entry("Cyan", true, 0.3f, 0, 1));
  set.InsertEntry(2, Entry("Magenta", false, 0.3f, 0, 1));
  // Names match without regard to case: "cyan" finds the entry "Cyan".
  set.SelectEntryByName("cyan");
  EXPECT_EQ(set.activeColor, 1);
  // "Magenta" exists but is disabled, and entry 0 is not enabled either, so nothing can be
  // selected. The index becomes -1 and ActiveEntry gives null, which callers have to expect.
  set.SelectEntryByName("magenta");
  EXPECT_EQ(set.activeColor, -1);
  EXPECT_EQ(set.ActiveEntry(), nullptr);
  // Once entry 0 is enabled it serves as the fallback for a name that cannot be selected.
  set.GetEntry(0).SetEnabled(true);
  set.SelectEntryByName("magenta");
  EXPECT_EQ(set.activeColor, 0);
  set.SelectEntryByName(nullptr);
  EXPECT_EQ(set.activeColor, 0);

  // Comparison looks at the entries' values and not at their names; ReplaceSet depends on this
  // when it decides whether a set needs a new change number.
  DotGainSet renamed = set;
  renamed.GetEntry(1).SetName("Something else");
  EXPECT_TRUE(set.SameEntries(renamed));
  renamed.GetEntry(1).exposure = 0.01f;
  EXPECT_TRUE(set.EntriesDiffer(renamed));
  ASSERT_TRUE(renamed.RemoveEntry(1));
  EXPECT_EQ(renamed.GetEntryCount(), 3);
  EXPECT_STREQ(renamed.GetEntry(1).name, "Magenta");
}

class DotGainListTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the volume exists before the
  // database opens a folder on it and outlives the database.
  platform::ScratchVolume vol{"DotVol"};
  CDataBase db{"DotVol:Data:"};

  std::string ReadFile(const std::string& hfs) {
    std::ifstream in(vol.Posix(hfs));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(DotGainListTest, IdsChangeNumbersAndReplace) {
  DotGainSetList list;
  ASSERT_TRUE(list.Open(&db));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.GetSet(1).name, "<New...>");
  // An index outside the list, below or above, gives a set named "Default" instead of failing.
  EXPECT_STREQ(list.GetSet(-1).name, "Default");
  EXPECT_STREQ(list.GetSet(2).name, "Default");

  DotGainSet given;
  given.SetName("Given");
  given.id = 10;
  given.changeNumber = 20;
  ASSERT_TRUE(list.AddSet(1, given));
  // A set that brings its own numbers keeps them, and the counters move just past them: id 10
  // makes the next id 11, change number 20 makes the counter 21.
  EXPECT_EQ(list.GetNextId(), 11);
  EXPECT_EQ(list.GetChangeCounter(), 21);
  EXPECT_EQ(given.id, 10);  // the given set is not changed
  EXPECT_FALSE(list.AddSet(-1, given));
  // The list holds three sets now, so 3 is the position after the last one and 4 lies beyond it.
  EXPECT_FALSE(list.AddSet(4, given));

  DotGainSet edit = list.GetSet(1);
  edit.SetName("Renamed");
  list.ReplaceSet(1, edit);
  EXPECT_EQ(list.GetSet(1).changeNumber, 20);  // same entries: same change number
  edit.GetEntry(0).exposure = 0.5f;
  list.ReplaceSet(1, edit);
  // Changed entries take the counter's value, 21, and ReplaceSet writes it back into the caller's
  // set as well, so the caller's copy stays in step with the list.
  EXPECT_EQ(edit.changeNumber, 21);
  EXPECT_EQ(list.GetSet(1).changeNumber, 21);
  EXPECT_EQ(list.GetSetById(10)->changeNumber, 21);
  EXPECT_EQ(list.FindSetById(99), -1);

  ASSERT_TRUE(list.Save());
  DotGainSetList again;
  ASSERT_TRUE(again.Open(&db));
  ASSERT_EQ(again.GetCount(), 3);
  EXPECT_STREQ(again.GetSet(1).name, "Renamed");
  // The reopened list has counters one past the highest stored numbers: id 10 gives 11, change
  // number 21 gives 22.
  EXPECT_EQ(again.GetNextId(), 11);
  EXPECT_EQ(again.GetChangeCounter(), 22);
}

TEST_F(DotGainListTest, StoredNumbersNeverWrapTheCounters) {
  // A damaged record carrying the largest id and change number: taking them
  // as they are would push the counters past the 32-bit range.
  DotGainSet damaged;
  damaged.SetName("Damaged");
  damaged.id = INT32_MAX;
  damaged.changeNumber = INT32_MAX;
  std::vector<uint8_t> bytes(DotGainSet::kRecordSize);
  damaged.Store(std::span<uint8_t, DotGainSet::kRecordSize>(bytes.data(), bytes.size()));
  // Goes around the list and writes record 0 directly. Because the file is not empty, Open adds no
  // standard sets and the count below is 1.
  ASSERT_TRUE(db.WriteUserRecord("VTDotGain.data", bytes.data(), bytes.size(), kType, 0));

  DotGainSetList list;
  ASSERT_TRUE(list.Open(&db));
  ASSERT_EQ(list.GetCount(), 1);  // kept, renumbered
  EXPECT_STREQ(list.GetSet(0).name, "Damaged");
  EXPECT_EQ(list.GetSet(0).id, 0);
  EXPECT_EQ(list.GetSet(0).changeNumber, 0);
  EXPECT_EQ(list.GetNextId(), 1);
  EXPECT_EQ(list.GetChangeCounter(), 1);

  // A counter with no number left refuses the set, and nothing moves.
  DotGainSet last;
  // The largest id that still leaves room for a successor: 2147483646 moves the counter to
  // 2147483647.
  last.id = INT32_MAX - 1;
  ASSERT_TRUE(list.AddSet(1, last));
  EXPECT_EQ(list.GetNextId(), INT32_MAX);
  const int32_t changes = list.GetChangeCounter();
  // Index 0 is valid, so the refusal is due to the counter: giving out 2147483647 would move it to
  // 2147483648, which int32_t cannot hold.
  EXPECT_FALSE(list.AddSet(0, DotGainSet()));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetNextId(), INT32_MAX);
  EXPECT_EQ(list.GetChangeCounter(), changes);
}

TEST_F(DotGainListTest, VersionOneRecordsConvert) {
  for (int i = 0; i < 2; ++i) {
    // A version 1 record is 48 bytes and describes a single dot gain: signature at 0, name at 4,
    // laser dot at 36, exposure at 40 and dot sense at 44.
    uint8_t bytes[48] = {};
    RecordWriter w(bytes);
    w.U32(0, i == 0 ? 0x44470001u : 0u);  // only the first signature is tested
    w.Text(4, 32, i == 0 ? "Old A" : "Old B");
    w.F32(36, 0.4f);
    w.F32(40, 0.1f);
    w.U8(44, 0);
    ASSERT_TRUE(db.WriteUserRecord("VTDotGain.data", bytes, 48, kType, i));
  }
  DotGainSetList list;
  ASSERT_TRUE(list.Open(&db));
  ASSERT_EQ(list.GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const DotGainSet& s = list.GetSet(i);
    // The old layout has no id or change number, so both come from the record's position. Its name
    // becomes the set's name, while its values go into an enabled entry 0 called "Default".
    EXPECT_EQ(s.id, i);
    EXPECT_EQ(s.changeNumber, i);
    ASSERT_EQ(s.GetEntryCount(), 3);
    EXPECT_STREQ(s.GetEntry(0).name, "Default");
    EXPECT_TRUE(s.GetEntry(0).enable);
    EXPECT_EQ(s.GetEntry(0).laserDot, 0.4f);
    EXPECT_EQ(s.GetEntry(0).dotSense, 0);
    EXPECT_FALSE(s.GetEntry(1).enable);
    EXPECT_STREQ(s.GetEntry(2).name, "<New...>");
  }
  EXPECT_STREQ(list.GetSet(1).name, "Old B");
}

// The export writes every value so that the import gives it back exactly:
// importing it again changes no set (ids and change numbers kept), and the
// next export is the same file, byte for byte.
TEST_F(DotGainListTest, XmlRoundTrip) {
  DotGainSetList list;
  ASSERT_TRUE(list.Open(&db));
  DotGainSet special;
  special.SetName("Quote \" & <angle>");
  special.InsertEntry(1, Entry("Spot \"1\" & <2>", true, 0.25f, 0.002f, 0));
  // The float just below 4. Seven significant digits would print it as 4.000000 and read back a
  // different value, so this checks that the export writes enough digits.
  special.GetEntry(0).laserDot = 3.9999998f;
  ASSERT_TRUE(list.AddSet(1, special));
  std::vector<DotGainSet> before;
  for (int32_t i = 0; i < list.GetCount(); ++i) before.push_back(list.GetSet(i));

  const std::string path = vol.Hfs("sets.xml");
  ASSERT_TRUE(list.ExportXML(path.c_str()));
  const std::string text = ReadFile("sets.xml");
  EXPECT_EQ(text.find("<New...>"), std::string::npos);  // neither the set nor the entries
  EXPECT_NE(text.find("LaserDot=\"0.12837917\""), std::string::npos);
  // Digits are not padded either: with nine significant digits this float would read
  // 0.00200000009.
  EXPECT_NE(text.find("Exposure=\"0.002\""), std::string::npos);
  const std::string lint = "xmllint --noout '" + vol.Posix("sets.xml") + "'";
  // Needs xmllint on the machine's path; it exits with 0 when the file is well-formed, which tests
  // the escaping of quotes, ampersands and angle brackets.
  EXPECT_EQ(std::system(lint.c_str()), 0);

  ASSERT_TRUE(list.ImportXML(path.c_str()));
  ASSERT_EQ(list.GetCount(), 3);  // replaced in place
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const DotGainSet& set = list.GetSet(i);
    EXPECT_EQ(set.id, before[i].id) << i;
    EXPECT_EQ(set.changeNumber, before[i].changeNumber) << i;
    EXPECT_TRUE(set.SameEntries(before[i])) << i;
    EXPECT_STREQ(set.name, before[i].name);
  }
  EXPECT_STREQ(list.GetSet(1).GetEntry(1).name, "Spot \"1\" & <2>");
  EXPECT_EQ(list.GetSet(1).GetEntry(1).exposure, 0.002f);
  EXPECT_EQ(list.GetSet(1).GetEntry(0).laserDot, 3.9999998f);
  ASSERT_TRUE(list.ExportXML(path.c_str()));
  EXPECT_EQ(ReadFile("sets.xml"), text);

  // The list was saved after each set.
  DotGainSetList stored;
  ASSERT_TRUE(stored.Open(&db));
  ASSERT_EQ(stored.GetCount(), 3);
  EXPECT_STREQ(stored.GetSet(1).name, "Quote \" & <angle>");
}

// Sets of one name (and entries of one name) are matched one to one, in
// order: a list holding two "Default" sets takes its own export back
// unchanged, where the second set's values went over the first; a file
// with more sets of the name than the list adds the others.
TEST_F(DotGainListTest, XmlSetsOfOneNameMatchOneToOne) {
  DotGainSetList list;
  ASSERT_TRUE(list.Open(&db));
  DotGainSet second;
  second.SetName("Default");
  second.GetEntry(0).exposure = 0.5f;
  ASSERT_TRUE(list.AddSet(1, second));
  DotGainSet first = list.GetSet(0);
  // Two entries of one name with different values, so matching both to the first "Cyan" would show
  // up as a changed entry.
  first.InsertEntry(1, Entry("Cyan", true, 0.02f, 0, 1));
  first.InsertEntry(2, Entry("Cyan", false, 1.5f, 0.25f, 0));
  list.ReplaceSet(0, first);
  std::vector<DotGainSet> before;
  for (int32_t i = 0; i < list.GetCount(); ++i) before.push_back(list.GetSet(i));

  const std::string path = vol.Hfs("twins.xml");
  ASSERT_TRUE(list.ExportXML(path.c_str()));
  const std::string text = ReadFile("twins.xml");
  ASSERT_TRUE(list.ImportXML(path.c_str()));
  ASSERT_EQ(list.GetCount(), 3);
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    SCOPED_TRACE(i);
    const DotGainSet& set = list.GetSet(i);
    EXPECT_EQ(set.id, before[i].id);
    EXPECT_EQ(set.changeNumber, before[i].changeNumber);
    ASSERT_EQ(set.GetEntryCount(), before[i].GetEntryCount());
    for (int32_t e = 0; e < set.GetEntryCount(); ++e) {
      EXPECT_STREQ(set.GetEntry(e).name, before[i].GetEntry(e).name);
      EXPECT_TRUE(set.GetEntry(e).Equals(before[i].GetEntry(e))) << e;
    }
  }
  ASSERT_TRUE(list.ExportXML(path.c_str()));
  EXPECT_EQ(ReadFile("twins.xml"), text);

  // Three "Default" elements (the first one twice): the second goes over
  // the list's second set, the third is added before "<New...>".
  std::string three = text;
  // The search includes the line break and tab before the element, so the copied piece brings its
  // own separator and depends on the export's exact formatting.
  const size_t at = three.find("\r\n\t<DotGain Name=\"Default\"");
  ASSERT_NE(at, std::string::npos);
  const size_t end = three.find("</DotGain>", at) + std::strlen("</DotGain>");
  // With the first set as A and the second as B, the file now reads A, A, B: the list's second set
  // takes A's four entries, and B arrives as a new set with exposure 0.5 and its own id.
  three.insert(end, three.substr(at, end - at));
  std::ofstream(vol.Posix("three.xml"), std::ios::binary) << three;
  ASSERT_TRUE(list.ImportXML(vol.Hfs("three.xml").c_str()));
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetSet(1).GetEntryCount(), 4);  // the first set's entries
  EXPECT_STREQ(list.GetSet(2).name, "Default");
  EXPECT_EQ(list.GetSet(2).GetEntry(0).exposure, 0.5f);
  EXPECT_NE(list.GetSet(2).id, list.GetSet(1).id);
  EXPECT_STREQ(list.GetSet(3).name, "<New...>");
}

// A laser dot or exposure that is not a number of the editor's range (laser
// dot 0 to 4, exposure 0 to 1) fails the import as a missing attribute
// does: nothing of its set is stored.
TEST_F(DotGainListTest, XmlValuesOutsideTheirRangeAreRefused) {
  // Values are kept as text, since some cases, such as "abc" and the empty string, are no numbers
  // at all.
  struct Case {
    const char* laserDot;
    const char* exposure;
    bool ok;
  };
  // 1e300 and -5e200 fit a double but not a float, 1e400 overflows even a double, and 3e38 fits a
  // float and fails on the range alone. The limits themselves, 0 with 0 and 4 with 1, are
  // accepted.
  const Case cases[] = {
      {"0", "0", true},      {"4", "1", true},         {"0.12837917", "0.002", true},
      {"1e300", "0", false}, {"0.5", "-5e200", false}, {"4.001", "0", false},
      {"-0.01", "0", false}, {"0.5", "1.01", false},   {"0.5", "1e400", false},
      {"abc", "0", false},   {"0.5", "", false},       {"3e38", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.laserDot) + " " + c.exposure);
    DotGainSetList list;
    // Without a database the list still starts with its two standard sets and takes imports. A new
    // list per case keeps the expected counts at 3 or 2.
    ASSERT_TRUE(list.Open(nullptr));
    std::ofstream(vol.Posix("values.xml"))
        << "<?xml version='1.0'?>\n<Root><DotGain Name=\"Press\" ActiveColor=\"0\">"
           "<Color ColorName=\"Default\" LaserDot=\""
        << c.laserDot << "\" Enable=\"true\" Exposure=\"" << c.exposure
        << "\" DotSense=\"true\"/></DotGain></Root>";
    EXPECT_EQ(list.ImportXML(vol.Hfs("values.xml").c_str()), c.ok);
    EXPECT_EQ(list.GetCount(), c.ok ? 3 : 2);
  }
}

TEST_F(DotGainListTest, XmlImportAddsAndRefuses) {
  DotGainSetList list;
  ASSERT_TRUE(list.Open(&db));
  auto write = [&](const char* name, const char* xml) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the import reads it.
    std::ofstream(vol.Posix(name)) << xml;
    return vol.Hfs(name);
  };
  const std::string added =
      write("added.xml",
            "<?xml version='1.0'?>\n<Root><DotGain Name=\"Newsprint\" ActiveColor=\"1\">"
            "<Color ColorName=\"Default\" LaserDot=\"0.5\" Enable=\"true\" Exposure=\"0\" "
            "DotSense=\"true\"/>"
            "<Color ColorName=\"Black\" LaserDot=\"0.8\" Enable=\"true\" Exposure=\"0.2\" "
            "DotSense=\"false\"/>"
            "</DotGain></Root>");
  ASSERT_TRUE(list.ImportXML(added.c_str()));
  ASSERT_EQ(list.GetCount(), 3);
  const DotGainSet& s = list.GetSet(1);  // before "<New...>"
  EXPECT_STREQ(s.name, "Newsprint");
  // The file carries no id, so the set gets the list's next one, 2 after the two standard sets.
  EXPECT_EQ(s.id, 2);
  ASSERT_EQ(s.GetEntryCount(), 3);  // "Default" replaced, not added
  EXPECT_EQ(s.GetEntry(0).laserDot, 0.5f);
  EXPECT_STREQ(s.GetEntry(1).name, "Black");
  EXPECT_EQ(s.GetEntry(1).dotSense, 0);
  EXPECT_EQ(s.activeColor, 1);
  EXPECT_STREQ(list.GetSet(2).name, "<New...>");

  // The only colour lacks DotSense, which fails the import before the set "X" reaches the list.
  const std::string missing =
      write("missing.xml",
            "<?xml version='1.0'?>\n<Root><DotGain Name=\"X\" ActiveColor=\"0\">"
            "<Color ColorName=\"K\" LaserDot=\"0.5\" Enable=\"true\" Exposure=\"0\"/>"
            "</DotGain></Root>");
  EXPECT_FALSE(list.ImportXML(missing.c_str()));
  EXPECT_EQ(list.GetCount(), 3);
  // Well-formed XML without a Root element counts as success with nothing to import, whereas a
  // file that does not exist is a failure.
  const std::string noRoot = write("noroot.xml", "<?xml version='1.0'?>\n<Other/>");
  EXPECT_TRUE(list.ImportXML(noRoot.c_str()));
  EXPECT_FALSE(list.ImportXML(vol.Hfs("absent.xml").c_str()));
}

// Names longer than the record's fields are cut, colours beyond 32 entries
// are left out and an active colour outside the entries becomes entry 0.
TEST_F(DotGainListTest, XmlImportKeepsWithinTheRecord) {
  DotGainSetList list;
  ASSERT_TRUE(list.Open(&db));
  std::string xml = "<?xml version='1.0'?>\n<Root><DotGain Name=\"" + std::string(40, 'N') +
                    "\" ActiveColor=\"99\">";
  for (int i = 0; i < 40; ++i)
    xml += "<Color ColorName=\"" + std::to_string(i) + std::string(35, 'x') +
           "\" LaserDot=\"0.5\" Enable=\"true\" Exposure=\"0\" DotSense=\"true\"/>";
  xml += "</DotGain></Root>";
  std::ofstream(vol.Posix("big.xml")) << xml;
  ASSERT_TRUE(list.ImportXML(vol.Hfs("big.xml").c_str()));
  ASSERT_EQ(list.GetCount(), 3);
  const DotGainSet& s = list.GetSet(1);
  EXPECT_EQ(std::strlen(s.name), 31u);
  // "Default" and "<New...>" keep their places, so 30 of the 40 colours fit: 1 + 30 + 1 = 32.
  EXPECT_EQ(s.GetEntryCount(), 32);
  EXPECT_EQ(std::strlen(s.GetEntry(1).name), 31u);
  EXPECT_STREQ(s.GetEntry(31).name, "<New...>");
  EXPECT_EQ(s.activeColor, 0);
}

}  // namespace
