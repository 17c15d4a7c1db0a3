// Action parameter lists over a blob written by hand: two page setups (and a
// third with long scaling texts), every device block, several lists.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/ActionParamList/ActionParamList.h"
#include "Common/Errors/ErrorCodes.h"

using namespace params;

namespace {

// A blob whose text is `strings`, each NUL-terminated; "" ends a record.
std::vector<uint8_t> Blob(uint16_t kind, uint8_t layout, uint32_t records,
                          const std::vector<std::string>& strings) {
  // An empty string adds a lone NUL, which is what ends a record: {"abc", "", "def"} becomes nine
  // bytes of text in two records.
  std::string text;
  for (const std::string& s : strings) text += s + '\0';
  std::vector<uint8_t> blob(16, 0);
  // The header takes 16 bytes: kind at 2, layout at 5, text length at 8 and record count at 12,
  // low byte first. Bytes 0, 1, 4, 6 and 7 get values other than zero, so that the test of
  // BlobCopy can tell what was kept from what was cleared.
  blob[0] = 0x34;
  blob[1] = 0x12;
  blob[2] = static_cast<uint8_t>(kind);
  blob[3] = static_cast<uint8_t>(kind >> 8);
  blob[4] = 0x77;
  blob[5] = layout;
  blob[6] = blob[7] = 0xEE;  // reserved
  for (int i = 0; i < 4; ++i) {
    blob[8 + i] = static_cast<uint8_t>(text.size() >> (8 * i));
    // The record count is the caller's claim and is not checked here against the text; one test
    // passes 1 for a text of eight records.
    blob[12 + i] = static_cast<uint8_t>(records >> (8 * i));
  }
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// A page-setup block is the marker, the name and 21 values. The field indexes used below count
// from the first value, so for PS A "Separated" is pageSetup[1] and "90" is pageSetup[12].
// lastTail is value 21 of the last block, behind the last page-setup marker, as the comparison
// test needs. That test also overwrites strings[6], so a string inserted before "CMYK" would make
// it change the wrong one.
std::vector<std::string> ParamStrings(const std::string& lastTail = "false") {
  std::vector<std::string> s = {
      "Page setups", "PS A", "PS B", "",
      // Record 2: page setups, PS B first.
      kPageSetupMarker, "PS B", "CMYK", "(No Color Management)", "(None)", "(None)", "(None)",
      "1200", "100", "100", "false", "false", "Model B", "0", "x", "Feature", "false", "false",
      "Curve", "(None)", "(None)", "false", "false", kPageSetupMarker, "PS Long", "Sep L", "ICC L",
      "Trap L", "Cal L", "Imp L", "600", std::string(62, '7'), std::string(63, '8'), "true",
      "false", "Model L", "180", "x", "PF L", "true", "false", "Curve L", "P1", "P2", "false",
      "false", kPageSetupMarker, "PS A", "Separated", "ICC Coated", "Trap 1", "Cal 1", "2-up",
      "2400", "98.5", "101", "true", "true", "Model A", "90", "x", "PF 1", "true", "true", "Tone 1",
      "Press 1", "Press 2", "true", lastTail, "",
      // Record 3: device blocks.
      kOkiMarker, "Oki 1", "v1", "v2", "v3", "v4", "v5", "v6", "true", "v8", kMSeriesMarker, "MS",
      "2.5", "-1", "Best", "true", "Inches", kLayoutMarker, "LO", "A4", "8.5", "11", "10", "20",
      "5.5", "0", "true", "false", kHammerheadMarker, "HH", "1", "2", "true", "inches",
      kAspenMarker, "AS", "3", "4", "aspen3", "", kNxMMarker, "NM", "5", "6", "nxm3", "Inches",
      kAdharaMarker, "AD", "7", "8", "Inches", kOkiC941Marker, "C9", "size", "tray", "type",
      "weight", "spot", "usage", "order", "edge", "bin", "FALSE", "flip", "no", "False", "cons", "",
      // Records 5 to 8: lists (the Aspen block's empty unit
      // text ended record 3).
      kSeparationsList, "PS B", "B sep", "", kSeparationsList, "PS A", "Sep 1", "Sep 2", "",
      kIntendedPressList, "PS A", "Press 1", "Press 2", "", kActualPressList, "PS A", "Press 3",
      ""};
  return s;
}

std::vector<uint8_t> FixtureBlob(uint16_t kind = kRipKind) {
  // Eight matches the records in the text; the NxM, Adhara and C941 blocks make up record 4, as
  // the empty unit text cut them off from record 3.
  return Blob(kind, kMarkedLayout, 8, ParamStrings());
}

void Load(CActionParamList& list, const std::vector<uint8_t>& blob) {
  ASSERT_EQ(list.SetParamBlob(blob.data(), blob.size()), 0);
}

// Each case parses with a new list and looks at the fields afterwards, so values left from another
// case cannot make it pass. The cases that parse twice do so to show what the second parse leaves
// in place.
TEST(ActionParams, EveryParserOverOneBlob) {
  struct Case {
    const char* what;
    std::function<void(CActionParamList&)> parse;
    std::function<void(const ParsedFields&)> check;
  };
  const Case cases[] = {
      {"nothing parsed: defaults", [](CActionParamList&) {},
       [](const ParsedFields& f) {
         EXPECT_EQ(f.pageSetup[1], kNone);
         EXPECT_EQ(f.pageSetup[14], kDisabled);
         EXPECT_EQ(f.pageSetup[21], kNone);
         EXPECT_EQ(f.oki[8], kNone);
         EXPECT_FALSE(f.scaling || f.pageFeatureSwitch || f.printQuality || f.mediaSizeName);
       }},
      {"page setup A, found after another name",
       [](CActionParamList& l) { l.ParsePageSetup("PS A"); },
       [](const ParsedFields& f) {
         EXPECT_EQ(f.pageSetup[1], "Separated");
         EXPECT_EQ(f.pageSetup[6], "2400");
         EXPECT_EQ(*f.scaling, "98.5 % x 101 %");
         // For the switches "true" in the blob becomes "On" and "false" becomes "Off".
         EXPECT_EQ(f.pageSetup[9], "On");
         EXPECT_EQ(f.pageSetup[11], "Model A");
         EXPECT_EQ(f.pageSetup[14], "PF 1");
         EXPECT_EQ(*f.pageFeatureSwitch, "On");
         EXPECT_EQ(f.pageSetup[16], "On");
         EXPECT_EQ(f.pageSetup[19], "Press 2");
         EXPECT_EQ(f.pageSetup[20], "On");
         EXPECT_EQ(f.pageSetup[21], "Off");
       }},
      {"page setup B: feature not enabled", [](CActionParamList& l) { l.ParsePageSetup("PS B"); },
       [](const ParsedFields& f) {
         // The blob names "Feature" as value 14, but value 15, its switch, is "false", so the name
         // is replaced by kDisabled.
         EXPECT_EQ(f.pageSetup[14], kDisabled);
         EXPECT_EQ(*f.pageFeatureSwitch, "Off");
         EXPECT_EQ(f.pageSetup[9], "Off");
         EXPECT_EQ(*f.scaling, "100 % x 100 %");
       }},
      {"long scaling texts keep the scaling of the page setup before",
       [](CActionParamList& l) {
         // PS A is parsed first to give the scaling a known text. PS Long brings texts of 62 and
         // 63 characters, which are not taken, while its model does replace that of PS A.
         l.ParsePageSetup("PS A");
         l.ParsePageSetup("PS Long");
       },
       [](const ParsedFields& f) {
         EXPECT_EQ(f.pageSetup[11], "Model L");
         EXPECT_EQ(*f.scaling, "98.5 % x 101 %");
       }},
      {"unknown page setup changes nothing", [](CActionParamList& l) { l.ParsePageSetup("PS Z"); },
       [](const ParsedFields& f) { EXPECT_EQ(f.pageSetup[1], kNone); }},
      {"OKI", [](CActionParamList& l) { l.ParseOKIBlock("Oki 1"); },
       [](const ParsedFields& f) {
         EXPECT_EQ(f.oki[1], "v1");
         EXPECT_EQ(f.oki[7], "true");
         EXPECT_EQ(f.oki[8], "v8");
       }},
      {"M-Series in inches", [](CActionParamList& l) { l.ParseMSeriesBlock("MS"); },
       [](const ParsedFields& f) {
         // Offsets are kept in thousandths of a millimetre: 2.5 inches times 25400 is 63500, and
         // -1 inch is -25400.
         EXPECT_EQ(f.horizontalOffset, 63500);
         EXPECT_EQ(f.verticalOffset, -25400);
         EXPECT_EQ(*f.printQuality, "Best");
         EXPECT_EQ(*f.collate, "true");
       }},
      {"layout", [](CActionParamList& l) { l.ParseLayoutBlock("LO"); },
       [](const ParsedFields& f) {
         EXPECT_EQ(*f.mediaSizeName, "A4");
         // The two media sizes are read as inches and the margins as millimetres, with no unit
         // text in the block: 8.5 x 25400 = 215900, but 10 x 1000 = 10000.
         EXPECT_EQ(f.mediaWidth, 215900);
         EXPECT_EQ(f.mediaLength, 279400);
         EXPECT_EQ(f.topMargin, 10000);
         EXPECT_EQ(f.bottomMargin, 20000);
         EXPECT_EQ(f.leftMargin, 5500);
         EXPECT_EQ(f.rightMargin, 0);
         EXPECT_EQ(*f.centreOnMediaWidth, "true");
         EXPECT_EQ(*f.centreOnMediaLength, "false");
       }},
      {"Hammerhead: lower-case unit reads millimetres",
       [](CActionParamList& l) {
         // The OKI block comes first so that oki[8] holds "v8"; the Hammerhead parser then sets
         // that field to "0" and leaves oki[1] as it was.
         l.ParseOKIBlock("Oki 1");
         l.ParseHammerheadBlock("HH");
       },
       [](const ParsedFields& f) {
         // The unit has to be spelled "Inches"; "inches" counts as millimetres, so 1 becomes 1000
         // and not 25400.
         EXPECT_EQ(f.horizontalOffset, 1000);
         EXPECT_EQ(f.verticalOffset, 2000);
         EXPECT_EQ(*f.collate, "true");
         EXPECT_EQ(f.oki[8], "0");
         EXPECT_EQ(f.oki[1], "v1");
       }},
      {"Aspen: empty unit", [](CActionParamList& l) { l.ParseAspenBlock("AS"); },
       [](const ParsedFields& f) {
         // An empty unit also means millimetres, so 3 becomes 3000. The block's third value goes
         // into oki[8], a field the OKI parser fills too.
         EXPECT_EQ(f.horizontalOffset, 3000);
         EXPECT_EQ(f.verticalOffset, 4000);
         EXPECT_EQ(f.oki[8], "aspen3");
       }},
      {"NxM", [](CActionParamList& l) { l.ParseNxMBlock("NM"); },
       [](const ParsedFields& f) {
         EXPECT_EQ(f.horizontalOffset, 127000);
         EXPECT_EQ(f.verticalOffset, 152400);
         EXPECT_EQ(f.oki[8], "nxm3");
       }},
      {"Adhara", [](CActionParamList& l) { l.ParseAdharaBlock("AD"); },
       [](const ParsedFields& f) {
         EXPECT_EQ(f.horizontalOffset, 177800);
         EXPECT_EQ(f.verticalOffset, 203200);
         EXPECT_EQ(f.oki[8], "0");
       }},
      {"OKI C941 booleans", [](CActionParamList& l) { l.ParseOKIC941Block("C9"); },
       [](const ParsedFields& f) {
         EXPECT_EQ(*f.okiC941.mediaSize, "size");
         EXPECT_EQ(*f.okiC941.outputBin, "bin");
         // The word false gives false in both spellings used here, while "no" is another text and
         // gives true.
         EXPECT_FALSE(f.okiC941.duplex);  // "FALSE"
         EXPECT_EQ(*f.okiC941.flipEdge, "flip");
         EXPECT_TRUE(f.okiC941.collate);            // "no"
         EXPECT_FALSE(f.okiC941.enableMediaCheck);  // "False"
         EXPECT_EQ(*f.okiC941.constraints, "cons");
       }},
      {"a device name of another marker is not found",
       [](CActionParamList& l) { l.ParseAspenBlock("NM"); },
       [](const ParsedFields& f) { EXPECT_EQ(f.horizontalOffset, 0); }},
  };
  const std::vector<uint8_t> blob = FixtureBlob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CActionParamList list;
    Load(list, blob);
    c.parse(list);
    c.check(list.Fields());
  }
}

TEST(ActionParams, PageSetupTestsAndTheParsedName) {
  CActionParamList list;
  Load(list, FixtureBlob());
  list.ParsePageSetup("PS A");
  EXPECT_EQ(list.ParsedPageSetup(), "PS A");
  EXPECT_TRUE(list.HasTrapping());
  EXPECT_TRUE(list.IsRotated());
  EXPECT_TRUE(list.HasImposition());
  EXPECT_TRUE(list.HasCalibrationSet());
  EXPECT_TRUE(list.HasColorManagement());
  EXPECT_TRUE(list.IsNegativeOn());
  EXPECT_TRUE(list.IsControlStripOn());
  // An argument stands in for the parsed value: "45" does not count as rotated although PS A has
  // "90", and "270" below does although PS B has "0".
  EXPECT_FALSE(list.IsRotated("45"));
  EXPECT_FALSE(list.HasTrapping("(None)"));
  EXPECT_TRUE(list.IsRotated(""));  // empty: the parsed value
  list.ParsePageSetup("PS B");
  EXPECT_FALSE(list.HasColorManagement());
  EXPECT_FALSE(list.HasTrapping());
  EXPECT_FALSE(list.IsRotated());
  EXPECT_TRUE(list.IsRotated("270"));
  EXPECT_FALSE(list.IsOKIBlockValue7True());
  list.ParseOKIBlock("Oki 1");
  EXPECT_TRUE(list.IsOKIBlockValue7True());

  // A new blob resets the parsed fields and forgets the name, but not the
  // page-feature switch or the OKI C941 defaults.
  list.ParseOKIC941Block("C9");
  Load(list, FixtureBlob());
  EXPECT_EQ(list.ParsedPageSetup(), "");
  EXPECT_EQ(list.Fields().pageSetup[3], kNone);
  EXPECT_EQ(*list.Fields().pageFeatureSwitch, "Off");
  EXPECT_EQ(*list.Fields().okiC941.constraints, "cons");
}

// Blocks are found through offsets taken once per blob: a name given two
// blocks answers with the first, and a new blob's blocks replace the old
// ones whatever was looked up before.
TEST(ActionParams, BlocksFoundByNameAfterEveryBlob) {
  // Makes two page-setup blocks and a separations list. The first block has the name and rotation
  // given, the second is "PS A" at "180" each time. Value 12 is the rotation, and the list's item
  // repeats the given one, so that an expected text tells which blob and block it came from.
  const auto blob = [](const std::string& a, const std::string& rotation) {
    std::vector<std::string> s = {"Page setups", "PS A", "", kPageSetupMarker, a};
    for (int i = 1; i <= 21; ++i) s.push_back(i == 12 ? rotation : "v" + std::to_string(i));
    s.insert(s.end(), {kPageSetupMarker, "PS A"});
    for (int i = 1; i <= 21; ++i) s.push_back(i == 12 ? "180" : "w");
    s.insert(s.end(), {"", kSeparationsList, a, "Sep " + rotation, ""});
    return Blob(kRipKind, kMarkedLayout, 3, s);
  };
  CActionParamList list;
  Load(list, blob("PS A", "90"));
  // Both blocks are named "PS A" here, and the first one, with "90", answers.
  list.ParsePageSetup("PS A");
  EXPECT_EQ(list.Fields().pageSetup[12], "90");
  EXPECT_EQ(list.Fields().pageSetup[1], "v1");
  EXPECT_EQ(list.GetFirstListItem(kSeparationsList, "PS A"), "Sep 90");
  list.ParsePageSetup("PS Z");
  EXPECT_EQ(list.ParsedPageSetup(), "PS A");

  // "270" is a character longer than "90", so the second block and the list start one byte later
  // than before; offsets kept from the first blob would miss them.
  Load(list, blob("PS B", "270"));
  list.ParsePageSetup("PS B");
  EXPECT_EQ(list.Fields().pageSetup[12], "270");
  list.ParsePageSetup("PS A");  // now only the second block names it
  EXPECT_EQ(list.Fields().pageSetup[12], "180");
  EXPECT_EQ(list.GetFirstListItem(kSeparationsList, "PS A"), std::nullopt);
  EXPECT_EQ(list.GetFirstListItem(kSeparationsList, "PS B"), "Sep 270");
}

TEST(ActionParams, RecordsAndLists) {
  CActionParamList list;
  EXPECT_FALSE(list.GetFirstString(1));
  Load(list, FixtureBlob());
  EXPECT_EQ(list.GetRecordCount(), 8);
  EXPECT_EQ(*list.GetFirstString(1), "Page setups");
  EXPECT_EQ(*list.GetNextString(1), "PS A");
  // Asking for a record that is not open gives nothing and does not move the open one, which goes
  // on with "PS B".
  EXPECT_FALSE(list.GetNextString(2));
  EXPECT_EQ(*list.GetNextString(1), "PS B");
  EXPECT_FALSE(list.GetNextString(1));
  EXPECT_EQ(*list.GetFirstString(6), kSeparationsList);
  EXPECT_EQ(*list.GetNextString(6), "PS A");
  EXPECT_FALSE(list.GetNextString(1));  // the other record's iteration ended
  for (int n : {0, -1, 9}) EXPECT_FALSE(list.GetFirstString(n)) << n;

  // Lists: the marker followed by another name is skipped.
  EXPECT_EQ(*list.GetFirstListItem(kSeparationsList, "PS A"), "Sep 1");
  // The refused call leaves the open list where it is; "Sep 2" is still to come.
  EXPECT_FALSE(list.GetNextListItem(kActualPressList));  // not the open list
  EXPECT_EQ(*list.GetNextListItem(kSeparationsList), "Sep 2");
  EXPECT_FALSE(list.GetNextListItem(kSeparationsList));  // end: closed
  EXPECT_FALSE(list.GetNextListItem(kSeparationsList));
  EXPECT_EQ(*list.GetFirstListItem(kSeparationsList, "PS B"), "B sep");
  EXPECT_EQ(*list.GetFirstListItem(kIntendedPressList, "PS A"), "Press 1");
  EXPECT_EQ(*list.GetFirstListItem(kActualPressList, "PS A"), "Press 3");
  // "Press 2" was never read, but opening the actual-press list closed the intended-press one: one
  // list is open at a time.
  EXPECT_FALSE(list.GetNextListItem(kIntendedPressList));
  EXPECT_FALSE(list.GetFirstListItem(kToneCurveList, "PS A"));
  // The intended-press marker is exact: its "**--**" form is another marker.
  EXPECT_FALSE(list.GetFirstListItem("**++**INTENDEDPRESS**--**", "PS A"));
}

TEST(ActionParams, BlobsThatAreNotForParsing) {
  // Layout 3 with one record: nothing parses, but records read.
  CActionParamList one;
  // The text is the full one; the claimed count of 1 is what keeps the markers from being parsed.
  Load(one, Blob(kRipKind, kMarkedLayout, 1, ParamStrings()));
  one.ParsePageSetup("PS A");
  EXPECT_EQ(one.Fields().pageSetup[1], kNone);
  EXPECT_FALSE(one.GetFirstListItem(kSeparationsList, "PS A"));
  EXPECT_EQ(*one.GetFirstString(1), "Page setups");
  // Another layout: plain records only.
  CActionParamList plain;
  Load(plain, Blob(kRipKind, 1, 8, ParamStrings()));
  plain.ParseMSeriesBlock("MS");
  EXPECT_FALSE(plain.Fields().printQuality);

  // Null and empty blobs are ignored; one that claims more text than it has
  // is refused and the list keeps what it held.
  CActionParamList list;
  const std::vector<uint8_t> good = FixtureBlob();
  Load(list, good);
  EXPECT_EQ(list.SetParamBlob(nullptr, 100), 0);
  const std::vector<uint8_t> empty = Blob(kRipKind, kMarkedLayout, 0, {});
  EXPECT_EQ(list.SetParamBlob(empty.data(), empty.size()), 0);
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_EQ(list.SetParamBlob(cut.data(), cut.size()), qoerr::kInvalidArgument);
  EXPECT_EQ(list.GetRecordCount(), 8);

  // The copy: header kept, reserved bytes zero, text followed by NULs.
  const std::vector<uint8_t> copy = list.BlobCopy();
  ASSERT_GE(copy.size(), good.size() + 2);
  EXPECT_TRUE(std::equal(good.begin(), good.begin() + 6, copy.begin()));
  EXPECT_EQ(copy[6], 0);
  EXPECT_EQ(copy[7], 0);
  EXPECT_TRUE(std::equal(good.begin() + 8, good.end(), copy.begin() + 8));
  EXPECT_EQ(copy[good.size()], 0);
  EXPECT_EQ(copy[good.size() + 1], 0);

  // A text whose last string has no NUL is read within the text.
  std::vector<uint8_t> open = Blob(kRipKind, kMarkedLayout, 2, {"abc", "", "def"});
  // The header's length has to shrink with the text, from 9 to 8, or the blob would claim more
  // than it holds; the value fits one byte, so only byte 8 is written.
  open.pop_back();
  open[8] = static_cast<uint8_t>(open.size() - 16);
  CActionParamList tail;
  Load(tail, open);
  EXPECT_EQ(*tail.GetFirstString(2), "def");
}

TEST(ActionParams, CompareParams) {
  CActionParamList list;
  const std::vector<uint8_t> a = FixtureBlob();
  EXPECT_EQ(list.CompareParams(a.data(), a.size()), -1);  // no own blob
  Load(list, a);
  EXPECT_EQ(list.CompareParams(nullptr, 0), -1);
  EXPECT_EQ(list.CompareParams(a.data(), a.size()), 0);
  // Differing only after the last page-setup marker.
  const std::vector<uint8_t> b = Blob(kRipKind, kMarkedLayout, 8, ParamStrings("true"));
  // Only value 21 of PS A differs, which lies behind the last marker and does not affect the
  // result.
  EXPECT_EQ(list.CompareParams(b.data(), b.size()), 0);
  // Differing before it.
  std::vector<std::string> strings = ParamStrings();
  // Index 6 is "CMYK", value 1 of PS B. The new text has the same length, which the comparison by
  // length further down relies on.
  strings[6] = "CMYL";
  const std::vector<uint8_t> c = Blob(kRipKind, kMarkedLayout, 8, strings);
  EXPECT_EQ(list.CompareParams(c.data(), c.size()), 'K' - 'L');
  // No marker at all.
  const std::vector<uint8_t> none = Blob(kRipKind, kMarkedLayout, 2, {"a", "", "b"});
  EXPECT_EQ(list.CompareParams(none.data(), none.size()), -1);
  // Other kinds compare the text lengths.
  CActionParamList other;
  Load(other, FixtureBlob(21));
  // The text of b is one byte shorter, "true" for "false", so it differs; c has other text but the
  // same length and counts as equal. The list's own kind, 21, leads to this, though b and c are of
  // the RIP kind.
  EXPECT_EQ(other.CompareParams(b.data(), b.size()), -1);
  EXPECT_EQ(other.CompareParams(c.data(), c.size()), 0);
  // A blob claiming more than it holds is different.
  EXPECT_EQ(list.CompareParams(a.data(), a.size() - 1), -1);
}

}  // namespace
