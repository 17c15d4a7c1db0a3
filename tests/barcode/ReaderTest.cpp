/*
 * Drives CBarCodeReader with strips drawn in memory and fake panels that record what they are
 * told. The fixture registers three symbologies; a test then reads strips into the pending list,
 * publishes it and looks at the entries, the selection and the panels. Results leave Pending for
 * Published in PublishResults, so the order of these calls matters. The last two tests use no
 * fixture: one compares result records, the other passes strips without pixels.
 */
#include <gtest/gtest.h>

#include "StripRenderer.h"
#include "Symbols.h"
#include "barcode/BarCodeReader.h"

namespace {

// Keeps the bare pointers it is given. Clear counts but leaves shown alone, so a non-null shown
// may stem from an earlier Show.
struct FakePanel : CBarCodeDisplay {
  const CBarCodeInformation* shown = nullptr;
  const char* unit = nullptr;
  int clears = 0;
  void Show(const CBarCodeInformation* result, const char* unitName) override {
    shown = result;
    unit = unitName;
  }
  void Clear() override { ++clears; }
  void HidePanel() override {}
  void ShowPanel() override {}
};

Strip SymbolStrip(const char* dump, double ppm = 3) {
  return RenderStrip(ModulesFromDump(dump), {ppm, 0.3, 0.1, 10, 6});
}

// The counts in the tests rest on what these symbols yield: kUPCA gives UPCA and EAN-13, kISBN
// gives ISBN and EAN-13, kEAN979 gives EAN-13 alone.
const char* const kUPCA = "A3 4C 93 7A 8D 8A A8 44 91 D3 94 EA";
const char* const kISBN = "AE C4 A1 32 14 CA AE 48 B9 9B 97 2A";
const char* const kEAN979 = "AE CB B3 26 85 1A A7 50 89 23 A5 0A";

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    reader.SetUnits("px", 1.0);
    ASSERT_TRUE(reader.RegisterSymbology(&upcaPanel, kBarCodeUPCA, "UPCA"));
    ASSERT_TRUE(reader.RegisterSymbology(&eanPanel, kBarCodeEAN13, "EAN-13"));
    ASSERT_TRUE(reader.RegisterSymbology(&isbnPanel, kBarCodeISBN, "ISBN"));
  }
  void Read(const Strip& s) {
    reader.ReadStrip(s.pixels.data(), s.width, s.height, s.height / 2, 300);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < reader.GetEntryCount(); ++i) names.push_back(reader.GetEntryName(i));
    return names;
  }

  CBarCodeReader reader;
  FakePanel upcaPanel, eanPanel, isbnPanel;
};

}  // namespace

TEST_F(Reader, EntriesInNameOrderAndReplacedInPlace) {
  EXPECT_EQ(Names(), (std::vector<std::string>{"EAN-13", "ISBN", "UPCA"}));
  FakePanel other;
  // The kind is the key: registering UPCA again swaps panel and name but keeps index 2, although
  // the new name would sort before EAN-13.
  EXPECT_TRUE(reader.RegisterSymbology(&other, kBarCodeUPCA, "A first name"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"EAN-13", "ISBN", "A first name"}));
  EXPECT_EQ(reader.ShowEntry(2, true), &other);
  EXPECT_EQ(other.clears, 1);
  EXPECT_EQ(reader.SelectedKind(), kBarCodeUPCA);
  EXPECT_EQ(reader.GetEntryName(3), nullptr);
  EXPECT_EQ(reader.ShowEntry(-1, true), nullptr);
}

TEST_F(Reader, PublishShowsEachKindOnceAndOnlyOnChange) {
  EXPECT_FALSE(reader.PublishResults(false));  // nothing read, nothing shown
  Read(SymbolStrip(kUPCA));
  Read(SymbolStrip(kUPCA));  // the same symbol in a second separation
  // Two reads with two results apiece leave 2 pending, not 4, because repeats are dropped.
  ASSERT_EQ(reader.Pending().GetCount(), 2);
  EXPECT_TRUE(reader.PublishResults(false));
  EXPECT_TRUE(reader.ResultsChanged());
  // With results present the list holds just the kinds that were read, in reading order, so UPCA
  // comes first and ISBN is gone.
  EXPECT_EQ(Names(), (std::vector<std::string>{"UPCA", "EAN-13"}));
  EXPECT_EQ(reader.SelectedKind(), kBarCodeUPCA);

  EXPECT_EQ(reader.ShowEntry(1, true), &eanPanel);
  ASSERT_NE(eanPanel.shown, nullptr);
  EXPECT_EQ(eanPanel.shown->kind, kBarCodeEAN13);
  EXPECT_STREQ(eanPanel.unit, "px");
  EXPECT_EQ(reader.SelectedKind(), kBarCodeEAN13);

  // Reading the same rectangle again changes nothing and selects the first.
  Read(SymbolStrip(kUPCA));
  // The pending results equal the published ones, so no change is reported, yet the call still
  // empties Pending and moves the selection from EAN-13 back to the first entry.
  EXPECT_FALSE(reader.PublishResults(false));
  EXPECT_FALSE(reader.ResultsChanged());
  EXPECT_EQ(reader.SelectedKind(), kBarCodeUPCA);
  EXPECT_EQ(reader.Published().GetCount(), 2);
  EXPECT_TRUE(reader.Pending().GetCount() == 0);

  reader.ClearResults();
  EXPECT_TRUE(reader.Published().GetCount() == 0);
  EXPECT_EQ(Names().size(), 3u);
  // The list is back to the three registered names in name order. The selection stays with its
  // kind, so UPCA moves from index 0 to 2.
  EXPECT_EQ(reader.SelectedIndex(), 2);  // the UPCA entry
}

TEST_F(Reader, TwoSymbolsOfOneKindAreBothPublished) {
  Read(SymbolStrip(kEAN979));
  Read(SymbolStrip(kISBN));
  EXPECT_TRUE(reader.PublishResults(false));
  ASSERT_EQ(reader.Published().GetCount(), 3);  // EAN-13, ISBN, EAN-13
  // Entries go by kind, so three results make two entries; entry 0 then shows the first EAN-13
  // read, the 979 one.
  EXPECT_EQ(Names(), (std::vector<std::string>{"EAN-13", "ISBN"}));
  reader.ShowEntry(0, false);
  EXPECT_EQ(ReadingText(*eanPanel.shown), "9791234567896");
}

TEST_F(Reader, StripWithoutSymbolLeavesPendingAsItWas) {
  Read(SymbolStrip(kUPCA));
  Strip blank = SymbolStrip(kUPCA);
  std::fill(blank.pixels.begin(), blank.pixels.end(), 255);
  Read(blank);
  EXPECT_EQ(reader.Pending().GetCount(), 2);
}

// Rows above the bars (a rule line, a white margin, rows that cannot be
// extracted) form groups of their own; the symbol below still reads.
TEST_F(Reader, RowsAboveTheSymbolDoNotStopReading) {
  Strip s = SymbolStrip(kUPCA);
  AddRows(s, 3, {255}, true);
  AddRows(s, 2, {0}, true);
  AddRows(s, 2, {255, 128, 100, 255, 255, 0}, true);  // edges it cannot place
  AddRows(s, 3, {255}, true);
  // From the top the strip now has 3 white, 2 patterned, 2 black, 3 white and 6 symbol rows, 16 in
  // total. The middle row handed over is row 8, a white one, so the results must come from the
  // group of symbol rows.
  Read(s);
  EXPECT_EQ(reader.Pending().GetCount(), 2);
}

TEST_F(Reader, WidthsInTheUsersUnit) {
  reader.SetUnits("mm", 300 / 25.4);
  Read(SymbolStrip(kUPCA, 5));
  ASSERT_FALSE(reader.Pending().GetCount() == 0);
  const CBarCodeInformation& r = *reader.Pending()[0];
  // Five pixels at 300 / 25.4 = 11.81 pixels per mm are 0.423 mm. The magnification does not
  // depend on the unit: 5 / 300 = 0.01667 inch, over 0.013, gives 128.2 percent.
  EXPECT_NEAR(r.averageModuleWidth, 5 * 25.4 / 300, 0.05);
  EXPECT_NEAR(r.magnification, 5 / 300.0 / 0.013 * 100, 2);
}

TEST(BarCodeInformation, SameAsComparesEveryStoredField) {
  CBarCodeInformation a;
  a.kind = kBarCodeCode128;
  a.SetDetailInteger(3, 7);
  CBarCodeNVPair pair;
  pair.Set("(01) GTIN", "09501101530003");
  ASSERT_TRUE(a.pairs.Add(pair));
  a.symbolCount = 3;
  CBarCodeInformation b;
  ASSERT_TRUE(b.CopyForStorage(a));
  // symbolCount is neither copied nor compared: a holds 3, b holds 0, and the two still count as
  // the same.
  EXPECT_EQ(b.symbolCount, 0);
  EXPECT_TRUE(a.SameAs(b));
  const auto differs = [&](auto change) {
    CBarCodeInformation c;
    EXPECT_TRUE(c.CopyForStorage(a));
    change(c);
    return !a.SameAs(c);
  };
  EXPECT_TRUE(differs([](CBarCodeInformation& c) { c.detail[255] = 1; }));
  EXPECT_TRUE(differs([](CBarCodeInformation& c) { c.pairs[0].Set("(01) GTIN", "x"); }));
  EXPECT_TRUE(differs([](CBarCodeInformation& c) { c.pairs.Add(CBarCodeNVPair()); }));
  EXPECT_TRUE(differs([](CBarCodeInformation& c) { c.gain = 1e-9; }));
  EXPECT_TRUE(differs([](CBarCodeInformation& c) { c.checkRead2 = 4; }));
  EXPECT_FALSE(differs([](CBarCodeInformation& c) { c.symbols[0] = 5; }));

  CBarCodeNVPair longPair;
  longPair.Set(std::string(300, 'n').c_str(), "v");
  EXPECT_EQ(std::string(longPair.name).size(), 127u);
}

// An empty strip is refused before any rows are compared, so no comparison
// of zero bytes ever decides whether two rows are equal.
TEST(ReaderStrips, EmptyStripsReadNothing) {
  CBarCodeReader reader;
  const uint8_t pixel = 255;
  reader.ReadStrip(&pixel, 0, 4, 0, 300);
  reader.ReadStrip(&pixel, 1, 0, 0, 300);
  reader.ReadStrip(nullptr, 10, 10, 5, 300);
  EXPECT_EQ(reader.Pending().GetCount(), 0);
}
