/*
 * Exercises the spectral sets of inks and light sources at three levels: a set in memory, its
 * fixed-size binary record, and the managed lists that load from and save to a database and travel
 * through XML. Expected values are mostly literal indices and counts, so they depend on the
 * default lists: two ink sets and eleven light sources, each ending in a "<New...>" entry. Tests
 * that reload need Save or a successful import first, because a second manager sees only what
 * reached the shared database. Managers loaded with a null database start from the same defaults
 * and serve the tests that need no storage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "colour/InkSpectraManager.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "foundation/Xml.h"
#include "platform/files/ScratchVolume.h"

namespace {

// Every band gets a different value, so a band that is shifted or swapped on the way through
// storage or XML breaks equality. With value 0.3, band 0 holds 0.3 and band 35 holds 0.335.
SpectralSample Sample(const char* name, double value) {
  SpectralSample s;
  s.SetName(name);
  s.SetEnabled(true);
  for (int b = 0; b < kSpectralBands; ++b) s.SetValue(b, value + b * 0.001);
  return s;
}

// Each test gets its own volume and database. The volume is declared first because members are
// built in order and destroyed in reverse: it exists before the database names a path on it and
// outlives the database.
class SpectralListTest : public testing::Test {
 protected:
  platform::ScratchVolume vol{"SpecVol"};
  CDataBase db{"SpecVol:Data:"};
};

}  // namespace

TEST(SpectralSet, SamplesSelectionAndCompleteness) {
  SpectralDataSet set;
  EXPECT_EQ(set.GetSampleCount(), 1);
  EXPECT_STREQ(set.GetSample(0).name, "<New...>");
  EXPECT_TRUE(set.IsValid());
  // The six named samples take indices 0 to 5 and are enabled; the closing "<New...>" entry at
  // index 6 is disabled.
  set.SetDefaultInks();
  ASSERT_EQ(set.GetSampleCount(), 7);
  EXPECT_STREQ(set.GetSample(3).name, "Magenta");
  EXPECT_EQ(set.GetSample(1).GetValue(0), 0.0);
  for (int32_t i : {0, 1, 2, 3, 4, 5}) EXPECT_TRUE(set.GetSample(i).enabled) << i;
  for (int32_t i : {0, 2, 3, 4, 5}) EXPECT_TRUE(set.GetSample(i).IsComplete()) << i;
  EXPECT_FALSE(set.GetSample(6).enabled);

  // Selection ignores letter case, unlike the equality checked in the next test.
  set.SelectSampleByName("MAGENTA");
  EXPECT_EQ(set.activeSample, 3);
  set.SelectSampleByName("Orange");
  EXPECT_EQ(set.activeSample, 1);  // the "Default" ink
  // The fallback must itself be enabled. With "Default" switched off, an unknown name selects
  // nothing and gives -1.
  set.GetSample(1).SetEnabled(false);
  set.SelectSampleByName("Orange");
  EXPECT_EQ(set.activeSample, -1);
  // An exact name match does not help a disabled sample: it is passed over, and since "Default" is
  // still off the result is -1.
  set.GetSample(3).SetEnabled(false);
  set.SelectSampleByName("Magenta");
  EXPECT_EQ(set.activeSample, -1);

  // The bands run from 0.5 to 0.535, inside the range 0 to 1. One band just outside it at either
  // end is enough to make the sample incomplete.
  SpectralSample s = Sample("Ink", 0.5);
  EXPECT_TRUE(s.IsComplete());
  s.SetValue(7, -1.0);
  EXPECT_FALSE(s.IsComplete());
  s.SetValue(7, 1.0001);
  EXPECT_FALSE(s.IsComplete());

  // 31 characters fit a name; longer ones are cut.
  s.SetName("An ink name that is far too long for its field");
  EXPECT_EQ(std::strlen(s.name), 31u);

  // Inserting keeps the count within 32.
  SpectralDataSet full;
  // The loop starts at 1 because a new set already holds "<New...>": 31 insertions bring it to 32.
  // Inserting at 0 pushes that entry along until it sits at index 31.
  for (int i = 1; i < kMaxSpectralSamples; ++i) ASSERT_TRUE(full.InsertSample(0, Sample("x", 0.1)));
  EXPECT_FALSE(full.InsertSample(0, Sample("y", 0.1)));
  EXPECT_EQ(full.GetSampleCount(), kMaxSpectralSamples);
  EXPECT_STREQ(full.GetSample(31).name, "<New...>");
  // One removal leaves 31 samples, so the last valid index is 30 and index 31 is refused.
  ASSERT_TRUE(full.RemoveSample(0));
  EXPECT_FALSE(full.RemoveSample(31));
}

// A false result from Equals is what makes a list give a set a new change number, so this test
// fixes which edits count as changes. Identity, the active selection and the emissive flag do not.
TEST(SpectralSet, EqualityIgnoresEmissiveAndIdentity) {
  SpectralDataSet a;
  a.SetDefaultInks();
  a.SetName("Coated");
  SpectralDataSet b = a;
  b.id = 7;
  b.changeNumber = 9;
  b.activeSample = 4;
  b.GetSample(2).SetEmissive(true);
  EXPECT_TRUE(a.Equals(b));
  struct Change {
    const char* what;
    void (*apply)(SpectralDataSet&);
  } const changes[] = {
      {"value", [](SpectralDataSet& s) { s.GetSample(0).SetValue(20, 0.99); }},
      {"trap", [](SpectralDataSet& s) { s.GetSample(4).trapAdjust = 0.1; }},
      {"sample name case", [](SpectralDataSet& s) { s.GetSample(5).SetName("BLACK"); }},
      {"enabled", [](SpectralDataSet& s) { s.GetSample(5).SetEnabled(false); }},
      {"set name", [](SpectralDataSet& s) { s.SetName("coated"); }},
      {"count", [](SpectralDataSet& s) { s.RemoveSample(5); }},
  };
  // Each edit is applied to a new copy of the original, so a mismatch can come only from that one
  // edit. The name cases differ in letter case alone, which shows that equality is case-sensitive.
  for (const Change& c : changes) {
    SpectralDataSet changed = a;
    c.apply(changed);
    EXPECT_FALSE(a.Equals(changed)) << c.what;
  }
}

// Pins the byte offsets of the stored record, since a moved field would make existing records
// unreadable. A 56-byte header holds the signature at 0, id at 4, change number at 8, name at 12
// and sample count at 52; the samples follow at 348 bytes each.
TEST(SpectralRecord, LayoutAndDamagedRecords) {
  SpectralDataSet set;
  set.SetDefaultInks();
  set.SetName("Uncoated");
  set.id = 3;
  set.changeNumber = 12;
  set.GetSample(1).trapAdjust = 0.25;
  set.GetSample(1).SetValue(35, 0.125);
  std::vector<uint8_t> bytes(kSpectralSetSize);
  const std::span<uint8_t, kSpectralSetSize> record(bytes.data(), kSpectralSetSize);
  StoreSpectralSet(set, record);
  RecordReader r(record);
  EXPECT_EQ(r.U32(0), 0x53440002u);
  EXPECT_EQ(r.I32(4), 3);
  EXPECT_EQ(r.I32(8), 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 12), "Uncoated");
  EXPECT_EQ(r.I32(52), 7);
  // Within a sample the enabled flag is at 0, the name at 2, the trap factor at 52 and the 36
  // doubles at 60, which ends at 60 + 36 * 8 = 348. Sample 1 therefore starts at 404 and its band
  // 35 at 404 + 60 + 280 = 744.
  const size_t sample1 = 56 + 348;
  EXPECT_EQ(r.U8(sample1), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + sample1 + 2), "Default");
  EXPECT_EQ(r.F64(sample1 + 52), 0.25);
  EXPECT_EQ(r.F64(sample1 + 60 + 35 * 8), 0.125);

  SpectralDataSet back;
  ASSERT_TRUE(RestoreSpectralSet(record, back));
  EXPECT_TRUE(back.Equals(set));
  EXPECT_EQ(back.id, 3);
  EXPECT_EQ(back.changeNumber, 12);

  struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;
  } const damages[] = {
      {"signature", 0, 0x53440001}, {"count 33", 52, 33}, {"negative count", 52, 0xFFFFFFFF}};
  // Each case overwrites four bytes in a fresh copy of the good record. The counts lie just
  // outside the range: 33 is one above the limit of 32, and 0xFFFFFFFF reads as -1 when signed.
  for (const Damage& d : damages) {
    std::vector<uint8_t> copy = bytes;
    RecordWriter(std::span<uint8_t>(copy.data() + d.offset, 4)).U32(0, d.value);
    EXPECT_FALSE(RestoreSpectralSet(
        std::span<const uint8_t, kSpectralSetSize>(copy.data(), kSpectralSetSize), back))
        << d.what;
  }
  // Filling bytes 12 to 43 leaves the name without a terminator, and the restore has to refuse it
  // instead of reading on into the following fields.
  std::vector<uint8_t> unterminated = bytes;
  std::memset(unterminated.data() + 12, 'A', 32);
  EXPECT_FALSE(RestoreSpectralSet(
      std::span<const uint8_t, kSpectralSetSize>(unterminated.data(), kSpectralSetSize), back));
}

// With nothing stored yet, Load supplies the two default sets, numbered 0 and 1.
TEST_F(SpectralListTest, DefaultInkSetsAndSaveLoad) {
  CSpectralDataManager inks;
  ASSERT_TRUE(inks.Load(&db));
  ASSERT_EQ(inks.GetCount(), 2);
  EXPECT_STREQ(inks.GetSet(0).name, "Default");
  EXPECT_STREQ(inks.GetSet(1).name, "<New...>");
  EXPECT_EQ(inks.GetSet(1).GetSampleCount(), 7);
  EXPECT_EQ(inks.GetSet(0).id, 0);
  EXPECT_EQ(inks.GetSet(1).id, 1);

  SpectralDataSet coated = inks.GetSet(0);
  coated.SetName("Coated");
  // An id of -1 asks the list to assign the next free one. Ids 0 and 1 are taken, so the set gets
  // 2, which the lookup after reloading confirms, and the next id becomes 3.
  coated.id = -1;
  coated.changeNumber = -1;
  coated.GetSample(2) = Sample("Cyan", 0.3);
  ASSERT_TRUE(inks.InsertSet(1, coated));
  ASSERT_TRUE(inks.Save());

  CSpectralDataManager again;
  ASSERT_TRUE(again.Load(&db));
  ASSERT_EQ(again.GetCount(), 3);
  EXPECT_STREQ(again.GetSet(1).name, "Coated");
  EXPECT_TRUE(again.GetSet(1).Equals(inks.GetSet(1)));
  EXPECT_EQ(again.FindSetById(2), 1);
  EXPECT_EQ(again.GetNextId(), 3);
  EXPECT_EQ(again.FindSetPtrById(99), nullptr);

  // A damaged record in the middle is skipped.
  ASSERT_TRUE(db.SaveSpectralList(3, [&](int32_t index, std::span<uint8_t> bytes) {
    StoreSpectralSet(again.GetSet(index), bytes.first<kSpectralSetSize>());
    if (index == 1) RecordWriter(bytes.subspan(52, 4)).I32(0, 40);
    return true;
  }));
  CSpectralDataManager damaged;
  ASSERT_TRUE(damaged.Load(&db));
  ASSERT_EQ(damaged.GetCount(), 2);
  EXPECT_STREQ(damaged.GetSet(1).name, "<New...>");
}

// Ids and change numbers that come with a set are kept, and the list's counters move past them: 10
// and 20 make the next ones 11 and 21.
TEST_F(SpectralListTest, IdsAndChangeNumbers) {
  CSpectralDataManager inks;
  ASSERT_TRUE(inks.Load(&db));
  SpectralDataSet given = inks.GetSet(0);
  given.SetName("Given");
  given.id = 10;
  given.changeNumber = 20;
  ASSERT_TRUE(inks.InsertSet(2, given));
  EXPECT_EQ(inks.GetNextId(), 11);
  EXPECT_EQ(inks.GetNextChangeNumber(), 21);
  // Three sets are in the list, so positions 0 to 3 are valid for inserting, 3 meaning at the end.
  // Position 4 is refused.
  EXPECT_FALSE(inks.InsertSet(4, given));
  EXPECT_FALSE(inks.InsertSet(-1, given));

  SpectralDataSet same = inks.GetSet(2);
  same.GetSample(0).SetEmissive(true);
  inks.ReplaceSet(2, same);
  EXPECT_EQ(inks.GetSet(2).changeNumber, 20);  // only the emissive flag changed
  SpectralDataSet changed = inks.GetSet(2);
  changed.GetSample(0).SetValue(3, 0.5);
  // The copy still carries change number 20; the list compares it with the stored set, finds band
  // 3 different and assigns 21. The renamed sample below takes 22 in the same way.
  inks.ReplaceSet(2, changed);
  EXPECT_EQ(inks.GetSet(2).changeNumber, 21);
  SpectralDataSet renamed = inks.GetSet(2);
  renamed.GetSample(1).SetName("Default ink");
  inks.ReplaceSet(2, renamed);
  EXPECT_EQ(inks.GetSet(2).changeNumber, 22);
  // Removing index 2 leaves two sets, so the same index is out of range the second time.
  EXPECT_TRUE(inks.RemoveSet(2));
  EXPECT_FALSE(inks.RemoveSet(2));
}

TEST_F(SpectralListTest, BuiltInLightSources) {
  CLightSourceManager lights;
  ASSERT_TRUE(lights.Load(&db));
  // The eleven names include the closing "<New...>" entry, which is flagged built-in like the
  // others. Only the first set's sample is emissive.
  ASSERT_EQ(lights.GetCount(), 11);
  for (int32_t i = 0; i < 11; ++i) {
    const SpectralDataSet& set = lights.GetSet(i);
    EXPECT_STREQ(set.name, GetBuiltInLightSourceName(i));
    EXPECT_EQ(set.builtIn, 1);
    EXPECT_EQ(set.GetSampleCount(), 1);
    EXPECT_EQ(set.GetSample(0).emissive, i == 0 ? 1 : 0);
    // The comparison is exact and loaded bands carry float precision, so the table value is
    // narrowed to float before it is compared.
    for (int b = 0; b < kSpectralBands; ++b)
      ASSERT_EQ(set.GetSample(0).GetValue(b),
                static_cast<double>(static_cast<float>(GetBuiltInLightSourceSpectrum(i)[b])));
  }
  // A stored list without D65 gets it back at its table position; one with
  // every built-in name loads as it is.
  SpectralDataSet own;
  own.SetDefaultLightSample();
  own.SetName("Booth");
  // Index 11 is the end of the list. Removing D65 then moves "Booth" to 10, and the next load puts
  // D65 back at 5 and so returns "Booth" to 11. The third load shows that the restored list gains
  // no duplicates.
  ASSERT_TRUE(lights.InsertSet(11, own));
  ASSERT_TRUE(lights.RemoveSet(5));
  ASSERT_TRUE(lights.Save());
  CLightSourceManager again;
  ASSERT_TRUE(again.Load(&db));
  ASSERT_EQ(again.GetCount(), 12);
  EXPECT_STREQ(again.GetSet(5).name, "D65");
  EXPECT_STREQ(again.GetSet(11).name, "Booth");
  ASSERT_TRUE(again.Save());
  CLightSourceManager third;
  ASSERT_TRUE(third.Load(&db));
  EXPECT_EQ(third.GetCount(), 12);
  // The ink sets live in a file of their own.
  CSpectralDataManager inks;
  ASSERT_TRUE(inks.Load(&db));
  EXPECT_EQ(inks.GetCount(), 2);
}

TEST_F(SpectralListTest, XmlExportAndImport) {
  CLightSourceManager lights;
  ASSERT_TRUE(lights.Load(&db));
  SpectralDataSet booth;
  booth.SetDefaultLightSample();
  booth.SetName("Booth");
  booth.GetSample(0) = Sample("Lamp", 50.0);
  booth.GetSample(0).SetEmissive(true);
  ASSERT_TRUE(lights.InsertSet(10, booth));

  CSpectralDataManager inks;
  ASSERT_TRUE(inks.Load(nullptr));
  SpectralDataSet coated = inks.GetSet(0);
  coated.SetName("Coated \"A\" & <B>");
  // 0.1 / 3.0 has no short decimal form, so the later equality holds only if the export writes
  // enough digits to read back the identical double.
  coated.GetSample(2) = Sample("Cyan", 0.1 / 3.0);
  coated.GetSample(2).trapAdjust = 0.7;
  coated.id = coated.changeNumber = -1;
  ASSERT_TRUE(inks.InsertSet(1, coated));

  CXMLTagList document;
  CXMLTag* root = document.AddTag("Root", 0);
  ASSERT_TRUE(lights.ExportXML(*root, "LightSource"));
  ASSERT_TRUE(inks.ExportXML(*root, "SpectralData"));
  std::string text;
  ASSERT_TRUE(document.WriteText(text));
  // Built-in lights and "<New...>" sets and samples stay out.
  EXPECT_EQ(text.find("D65"), std::string::npos);
  // Looks for the escaped form, because a "<" in a name is written as "&lt;" and a search for the
  // plain name would find nothing even if the set were exported.
  EXPECT_EQ(text.find("&lt;New"), std::string::npos);
  EXPECT_NE(text.find("<LightSource Name=\"Booth\">"), std::string::npos);
  // Band names give the wavelength, 380 + 10 * b, so l730 is band 35, the last one.
  EXPECT_NE(text.find("l730="), std::string::npos);

  CXMLTagList read;
  ASSERT_TRUE(read.ParseText(text.c_str()));
  CXMLTag* after = nullptr;
  CXMLTag* readRoot = read.FindTag(after, "Root");
  ASSERT_NE(readRoot, nullptr);

  CLightSourceManager otherLights;
  // Nothing has been saved by this test, so both lists start from the defaults.
  ASSERT_TRUE(otherLights.Load(&db));
  CSpectralDataManager otherInks;
  ASSERT_TRUE(otherInks.Load(&db));
  ASSERT_TRUE(otherLights.ImportXML(*readRoot, "LightSource"));
  ASSERT_TRUE(otherInks.ImportXML(*readRoot, "SpectralData"));
  ASSERT_EQ(otherLights.GetCount(), 12);
  EXPECT_STREQ(otherLights.GetSet(10).name, "Booth");  // before "<New...>"
  EXPECT_EQ(otherLights.GetSet(10).GetSample(0).emissive, 1);
  // The file holds "Default" and "Coated". The first replaces the set of that name and only the
  // second is added, giving 2 + 1 = 3.
  ASSERT_EQ(otherInks.GetCount(), 3);
  const SpectralDataSet& imported = otherInks.GetSet(1);
  EXPECT_TRUE(imported.Equals(inks.GetSet(1)));  // values read back exactly
  // The export leaves this sample out, so the import has to append it again after the colours it
  // reads.
  EXPECT_STREQ(imported.GetSample(6).name, "<New...>");
  EXPECT_GE(imported.id, 0);

  // Importing again replaces by name, keeps the id, and keeps the change
  // number when nothing differs; the list was saved.
  const int32_t id = imported.id;
  const int32_t change = imported.changeNumber;
  ASSERT_TRUE(otherInks.ImportXML(*readRoot, "SpectralData"));
  EXPECT_EQ(otherInks.GetCount(), 3);
  EXPECT_EQ(otherInks.GetSet(1).id, id);
  EXPECT_EQ(otherInks.GetSet(1).changeNumber, change);
  CSpectralDataManager stored;
  ASSERT_TRUE(stored.Load(&db));
  EXPECT_EQ(stored.GetCount(), 3);
}

// A gain, trap or band value that is not a finite number fails the import
// as a missing band does: the set is not stored.
TEST_F(SpectralListTest, XmlValuesThatAreNotNumbersAreRefused) {
  CSpectralDataManager inks;
  ASSERT_TRUE(inks.Load(nullptr));
  SpectralDataSet press = inks.GetSet(0);
  press.SetName("Press");
  press.id = press.changeNumber = -1;
  ASSERT_TRUE(inks.InsertSet(1, press));
  struct Case {
    const char* attribute;
    const char* value;
    bool ok;
  };
  // The first row is the control: the same edit with a proper number must import. The others cover
  // text, an empty value, trailing characters, written-out nan and inf, and numbers such as 1e999
  // that overflow a double.
  const Case cases[] = {
      {"l380", "0.25", true},       {"GainLabel", "abc", false}, {"GainValue", "1e999", false},
      {"TrapAdjust", "nan", false}, {"l380", "", false},         {"l730", "-1e400", false},
      {"l550", "0.5x", false},      {"GainValue", "inf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    CXMLTagList document;
    CXMLTag* root = document.AddTag("Root", 0);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(inks.ExportXML(*root, "SpectralData"));
    // The set "Press" is exported second, after "Default".
    ASSERT_EQ(root->Children().GetCount(), 2);
    CXMLTag* set = root->Children()[1];
    CParamValuePair* after = nullptr;
    ASSERT_NE(set->FindAttribute(after, "Name", "Press"), nullptr);
    // Reset so that this search starts from the beginning and not from where the name lookup left
    // off.
    after = nullptr;
    CParamValuePair* pair = set->FindAttribute(after, c.attribute);
    ASSERT_NE(pair, nullptr);
    ASSERT_TRUE(pair->SetValue(c.value));

    CSpectralDataManager fresh;
    ASSERT_TRUE(fresh.Load(nullptr));
    const int32_t before = fresh.GetCount();
    EXPECT_EQ(fresh.ImportXML(*root, "SpectralData"), c.ok);
    // "Default" only replaces its namesake, so the count follows "Press" alone: 3 when it is
    // accepted, still 2 when it is refused.
    EXPECT_EQ(fresh.GetCount(), before + (c.ok ? 1 : 0));
  }

  // A damaged stored value that is not finite is exported as 0, the value
  // such a file always imported as, so the list's own export imports.
  SpectralDataSet damaged = inks.GetSet(1);
  damaged.GetSample(1).trapAdjust = std::numeric_limits<double>::infinity();
  damaged.GetSample(1).values[3] = std::nan("");
  inks.ReplaceSet(1, damaged);
  CXMLTagList document;
  CXMLTag* root = document.AddTag("Root", 0);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(inks.ExportXML(*root, "SpectralData"));
  CSpectralDataManager fresh;
  ASSERT_TRUE(fresh.Load(nullptr));
  ASSERT_TRUE(fresh.ImportXML(*root, "SpectralData"));
  ASSERT_EQ(fresh.GetCount(), 3);
  EXPECT_EQ(fresh.GetSet(1).GetSample(1).trapAdjust, 0.0);
  EXPECT_EQ(fresh.GetSet(1).GetSample(1).values[3], 0.0);
  EXPECT_EQ(fresh.GetSet(1).GetSample(1).values[4], inks.GetSet(1).GetSample(1).values[4]);
}

// Sets of one name are matched one to one, in order: the list's own export
// of two "Default" ink sets (the second with an ink "Gold") and of an
// operator's "D50" beside the built-in one comes back as it was, every set
// in its place, and the built-in D50 stays built-in.
TEST_F(SpectralListTest, XmlSetsOfOneNameMatchOneToOne) {
  CSpectralDataManager inks;
  ASSERT_TRUE(inks.Load(&db));
  SpectralDataSet gold = inks.GetSet(0);
  gold.id = gold.changeNumber = -1;
  // Index 6 is where "<New...>" stood, so "Gold" goes in front of it and that entry stays last.
  ASSERT_TRUE(gold.InsertSample(6, Sample("Gold", 0.3)));
  ASSERT_TRUE(inks.InsertSet(1, gold));
  CLightSourceManager lights;
  ASSERT_TRUE(lights.Load(&db));
  SpectralDataSet ownD50;
  ownD50.SetDefaultLightSample();
  ownD50.SetName("D50");
  ownD50.GetSample(0) = Sample("Lamp", 40.0);
  // The built-in D50 sits at index 3, ahead of this one at 10. Built-in sets are not exported, so
  // the single D50 in the text must match index 10 even though index 3 has the same name.
  ASSERT_TRUE(lights.InsertSet(10, ownD50));
  ASSERT_STREQ(lights.GetSet(3).name, "D50");
  ASSERT_EQ(lights.GetSet(3).builtIn, 1);

  // The text is returned through a reference because the ASSERT macros need a function returning
  // void. A failed one leaves only this lambda, not the whole test.
  const auto exportBoth = [&](std::string& text) {
    CXMLTagList document;
    CXMLTag* root = document.AddTag("Root", 0);
    ASSERT_TRUE(lights.ExportXML(*root, "LightSource"));
    ASSERT_TRUE(inks.ExportXML(*root, "SpectralData"));
    ASSERT_TRUE(document.WriteText(text));
  };
  std::string text;
  exportBoth(text);
  // Copies the sets by value, so the import into the same lists cannot alter what they are
  // compared with.
  const auto copies = [](const CSpectralDataManager& list) {
    std::vector<SpectralDataSet> sets;
    for (int32_t i = 0; i < list.GetCount(); ++i) sets.push_back(list.GetSet(i));
    return sets;
  };
  const std::vector<SpectralDataSet> inksBefore = copies(inks), lightsBefore = copies(lights);

  CXMLTagList read;
  ASSERT_TRUE(read.ParseText(text.c_str()));
  CXMLTag* after = nullptr;
  CXMLTag* root = read.FindTag(after, "Root");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(lights.ImportXML(*root, "LightSource"));
  ASSERT_TRUE(inks.ImportXML(*root, "SpectralData"));
  const std::pair<const CSpectralDataManager*, const std::vector<SpectralDataSet>*> lists[] = {
      {&inks, &inksBefore}, {&lights, &lightsBefore}};
  for (const auto& [list, before] : lists) {
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(before->size()));
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      SCOPED_TRACE(list->GetSet(i).name);
      EXPECT_TRUE(list->GetSet(i).Equals((*before)[i]));
      EXPECT_EQ(list->GetSet(i).id, (*before)[i].id);
      EXPECT_EQ(list->GetSet(i).changeNumber, (*before)[i].changeNumber);
      EXPECT_EQ(list->GetSet(i).builtIn, (*before)[i].builtIn);
    }
  }
  EXPECT_STREQ(inks.GetSet(1).GetSample(6).name, "Gold");
  std::string again;
  // Exporting once more must give identical text, which also covers the order of the sets and
  // anything Equals ignores but the file records.
  exportBoth(again);
  EXPECT_EQ(again, text);
}

TEST_F(SpectralListTest, XmlImportRefusesIncompleteOrOversizedSets) {
  // Builds one colour tag without the band skipBand; -1 matches no band and writes all 36, while
  // 17 drops l550 because 380 + 170 = 550. Gain and trap attributes are absent, so the import must
  // treat them as optional. The flags are in mixed letter case on purpose of the check below,
  // which expects them read as 1 and 0.
  auto colour = [](int skipBand) {
    std::string c = "<Color ColorName=\"Ink\" Emissive=\"FALSE\" Enable=\"True\"";
    for (int b = 0; b < 36; ++b)
      if (b != skipBand) c += " l" + std::to_string(380 + 10 * b) + "=\"0.5\"";
    return c + "/>";
  };
  struct Case {
    const char* what;
    std::string body;
    bool ok;
    // Starting from the two defaults, a count of 3 means one set was added. In the last case "C",
    // which has no colours, is stored before "D" fails for want of l380: the import returns false
    // but does not undo the sets already accepted.
    int32_t count;
  } const cases[] = {
      {"complete", "<SpectralData Name=\"A\">" + colour(-1) + "</SpectralData>", true, 3},
      {"no l550", "<SpectralData Name=\"B\">" + colour(17) + "</SpectralData>", false, 2},
      {"no name", "<SpectralData>" + colour(-1) + "</SpectralData>", false, 2},
      {"first kept",
       "<SpectralData Name=\"C\"/><SpectralData Name=\"D\">" + colour(0) + "</SpectralData>", false,
       3},
  };
  for (const Case& c : cases) {
    CSpectralDataManager inks;
    ASSERT_TRUE(inks.Load(nullptr));
    CXMLTagList doc;
    ASSERT_TRUE(doc.ParseText(("<?xml version='1.0'?><Root>" + c.body + "</Root>").c_str()))
        << c.what;
    CXMLTag* after = nullptr;
    EXPECT_EQ(inks.ImportXML(*doc.FindTag(after, "Root"), "SpectralData"), c.ok) << c.what;
    EXPECT_EQ(inks.GetCount(), c.count) << c.what;
    if (c.ok) {
      EXPECT_EQ(inks.GetSet(1).GetSample(0).enabled, 1);
      EXPECT_EQ(inks.GetSet(1).GetSample(0).emissive, 0);
    }
  }
  // 31 colours fit beside "<New...>"; 32 do not.
  for (int n : {31, 32}) {
    std::string body = "<?xml version='1.0'?><Root><SpectralData Name=\"Many\">";
    for (int i = 0; i < n; ++i) body += colour(-1);
    body += "</SpectralData></Root>";
    CSpectralDataManager inks;
    ASSERT_TRUE(inks.Load(nullptr));
    CXMLTagList doc;
    ASSERT_TRUE(doc.ParseText(body.c_str()));
    CXMLTag* after = nullptr;
    EXPECT_EQ(inks.ImportXML(*doc.FindTag(after, "Root"), "SpectralData"), n == 31) << n;
    if (n == 31) {
      EXPECT_EQ(inks.GetSet(1).GetSampleCount(), 32);
    }
  }
}
