// Symbols that used to give a wrong text as a normal reading: each now reads
// right, reads nothing, or shows its failed check.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Readings.h"
#include "ResultText.h"
#include "StripRenderer.h"
#include "barcode/BarCodeCodabar.h"
#include "barcode/BarCodeReader.h"
#include "barcode/BarCodeTextPanels.h"
#include "barcode/BarCodeView.h"

namespace {

Readings ReadModules(const std::string& modules, double ppm = 2) {
  return ReadingsOf(RenderStrip(modules, {.pixelsPerModule = ppm, .quietModules = 12, .rows = 4}));
}

// Modules of `count` modules at `a` and at `b` exchanged.
std::string Swapped(std::string modules, size_t a, size_t b, size_t count) {
  const std::string first = modules.substr(a, count);
  modules.replace(a, count, modules.substr(b, count));
  modules.replace(b, count, first);
  return modules;
}

}  // namespace

// Plain Code 39 data holding "/", "+", "%" or "$" before a letter reads as
// written; its full ASCII reading, when every shift character starts a pair,
// is a reading of its own kind.
TEST(WrongReads, Code39ShiftCharactersReadAsWritten) {
  struct Case {
    const char* dump;  // zint -b CODE39 -d <data> --dump
    Readings readings;
  };
  const Case cases[] = {
      {"96 D5 A9 B5 65 B2 A9 29 5A 6A 96 D6 5A 96 D",
       {{kBarCodeCode39, "LR3/I79"}, {kBarCodeCode39FullASCII, "LR3)79"}}},
      {"96 D6 55 A9 AD AB 2D 65 59 AA 4A 56 CA 9B 56 9A B5 A5 65 AB 69 4B 68",
       {{kBarCodeCode39, "U4RE6/FZ5O9P"}, {kBarCodeCode39FullASCII, "U4RE6&Z5O9P"}}},
  };
  for (const Case& c : cases)
    for (double ppm : {2.0, 31.0}) EXPECT_EQ(ReadModules(ModulesFromDump(c.dump), ppm), c.readings);
}

// A HIBC Code 39 symbol gives its HIBC fields and its plain Code 39 text,
// never a lower-case full ASCII reading; a full ASCII symbol that starts with
// "+" and a letter is no HIBC data.
TEST(WrongReads, HIBCAndFullAsciiKeepApart) {
  // zint -b HIBC_39 -d A123BJC5D6E7: "+A123BJC5D6E7" and the check
  // character "1".
  const Readings hibc = ReadModules(ModulesFromDump(
      "8B BA 8A 22 EA 2E E8 AE B8 AE EE 2A BA 2E AE 3A EE 8A E8 EA AE 2E B8 EA EB 8A A2 EE BB 8A "
      "8B BA"));
  EXPECT_EQ(hibc, (Readings{{kBarCodeHIBCPrimary,
                             "(Labeler ID Code)A123(Product/Catalog Number)BJC5D6E(Unit of "
                             "Measure)7"},
                            {kBarCodeCode39, "+A123BJC5D6E7"}}));
  // zint -b EXCODE39 -d 'eF{6z': "+EF%P6+Z".
  const Readings ascii =
      ReadModules(ModulesFromDump("96 D4 A4 B5 95 6C AA 49 5B 4A CD 52 92 9B 54 B6 8"));
  EXPECT_EQ(ascii, (Readings{{kBarCodeCode39, "+EF%P6+Z"}, {kBarCodeCode39FullASCII, "eF{6z"}}));
}

// Symbols below the shortest of their kind read nothing: an Interleaved 2 of
// 5 of two digits, a Codabar of start and stop alone.
TEST(WrongReads, SymbolsBelowTheirShortestAreRefused) {
  // zint -b C25INTER -d 07.
  EXPECT_EQ(ReadModules(ModulesFromDump("AA EE 23 A")), Readings{});
  auto codabar = [](char c) {
    const int bits =
        CBarCodeCodabar::CharacterPattern(std::string("0123456789-$:/.+ABCD").find(c), 2);
    std::string modules;
    for (int bit = 31; bit >= 0; --bit)
      if (!modules.empty() || (bits >> bit) & 1) modules.push_back((bits >> bit) & 1 ? '1' : '0');
    return modules;
  };
  EXPECT_EQ(ReadModules(codabar('B') + "0" + codabar('B')), Readings{});
  EXPECT_EQ(ReadModules(codabar('B') + "0" + codabar('7') + "0" + codabar('B')),
            (Readings{{kBarCodeCodabar, "B7B"}}));
}

// A symbol whose check character does not match its data (zint's modules
// with two data characters exchanged) is shown with its failed check.
TEST(WrongReads, FailedCheckIsShownInThePanel) {
  struct Case {
    const char* what;
    std::string modules;
    int32_t kind;
    int32_t panel;
  };
  // zint -b EANX -d 400638133393: the right-hand digits 3 and 9 exchanged.
  const std::string ean = ModulesFromDump("A3 53 AF 7A 25 9A A1 42 85 D2 16 6A");
  // zint -b CODE128 -d AB12: "A" and "B" exchanged.
  const std::string code128 = ModulesFromDump("D2 14 62 2C 4E 6C E5 97 31 D6");
  const Case cases[] = {
      {"EAN-13", Swapped(ean, 50 + 2 * 7, 50 + 3 * 7, 7), kBarCodeEAN13, 1},
      {"Code 128", Swapped(code128, 11, 22, 11), kBarCodeCode128, 5},
  };
  for (const Case& c : cases) {
    const Strip strip = RenderStrip(c.modules, {.pixelsPerModule = 3, .quietModules = 12});
    CBarCodeReader reader;
    CBarCodeTextMultiPanel multi;
    CBarCodeViews views;
    views.BindAll(&multi);
    ASSERT_TRUE(views.RegisterWith(reader));
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 300);
    ASSERT_TRUE(reader.PublishResults(false)) << c.what;
    const CBarCodeInformation* read = nullptr;
    for (const CBarCodeInformation* r : reader.Published())
      if (r->kind == c.kind) read = r;
    ASSERT_NE(read, nullptr) << c.what;
    EXPECT_TRUE(read->CheckFailed()) << c.what;
    CBarCodeTextPane* note = multi.GetPanel(c.panel)->Find(kPaneCheckFailed);
    reader.ShowEntry(0, true);
    EXPECT_EQ(note->shown, "Check failed") << c.what;
    EXPECT_TRUE(note->visible) << c.what;
    // Without results, the entry of the kind clears its panel.
    reader.ClearResults();
    for (int i = 0; i < reader.GetEntryCount(); ++i)
      if (std::string(reader.GetEntryName(i)) == BarCodeKindName(c.kind)) reader.ShowEntry(i, true);
    EXPECT_FALSE(note->visible) << c.what;
  }

  // The symbol as zint wrote it shows no failed check.
  const Strip strip = RenderStrip(ean, {.pixelsPerModule = 3, .quietModules = 12});
  CBarCodeReader reader;
  CBarCodeTextMultiPanel multi;
  CBarCodeViews views;
  views.BindAll(&multi);
  ASSERT_TRUE(views.RegisterWith(reader));
  reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 300);
  ASSERT_TRUE(reader.PublishResults(false));
  reader.ShowEntry(0, true);
  EXPECT_FALSE(multi.GetPanel(1)->Find(kPaneCheckFailed)->visible);
}
