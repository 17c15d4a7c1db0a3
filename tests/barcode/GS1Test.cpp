/*
 * Checks how GS1 data become name and value pairs, first in the interpreter alone and then through
 * the whole reader. The table tests turn short texts into symbol values and pass them to the
 * interpreter through a helper that hands back the pairs. The later tests render complete symbols
 * to pixels, read them, and check the pending results for order, pairs and measurements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "DataMatrixSymbols.h"
#include "StripRenderer.h"
#include "barcode/BarCodeGS1.h"
#include "barcode/BarCodeReader.h"

namespace {

constexpr int32_t F = -1;  // FNC1

// Symbol values from texts and FNC1 separators.
struct Values {
  std::vector<int32_t> v;
  // A null pointer stands for one FNC1 and a text gives one value per character, so {nullptr,
  // "10"} becomes -1, 49, 48.
  Values(std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
      if (part == nullptr) {
        v.push_back(F);
        continue;
      }
      // The cast keeps bytes above 127 positive; where char is signed, 0xFF would otherwise become
      // -1 and pass for FNC1.
      for (const char* c = part; *c; ++c) v.push_back(static_cast<unsigned char>(*c));
    }
  }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Clears the pairs before interpreting, so a refused input leaves none from an earlier call. The
// copy into the source checks no bounds, so a case must fit the symbol array.
bool Interpret(const Values& values, Pairs& pairs) {
  CBarCodeInformation source, target;
  source.symbolCount = static_cast<int32_t>(values.v.size());
  std::copy(values.v.begin(), values.v.end(), source.symbols);
  pairs.clear();
  if (!CBarCodeGS1Interpreter().Interpret(source, target)) return false;
  EXPECT_EQ(target.kind, kBarCodeGS1);
  EXPECT_TRUE(target.success);
  for (const CBarCodeNVPair& p : target.pairs) pairs.emplace_back(p.name, p.value);
  return true;
}

}  // namespace

// A fixed field ends by its length, so 17 can follow the 14 digits of 01 directly, while a
// variable field runs to an FNC1 or the end of the data. In 3103 the last digit is the extra one:
// it appears in neither the name nor the value, which stays 001234 with no decimal point.
TEST(GS1, ApplicationIdentifiers) {
  struct Case {
    const char* what;
    Values values;
    Pairs pairs;
  };
  const Case cases[] = {
      {"leading FNC1, fixed fields",
       {nullptr, "01", "12345678901231", "17", "250101"},
       {{"SSCC-14", "12345678901231"}, {"Expiration Date", "250101"}}},
      {"extra digit not shown",
       {nullptr, "3103", "001234"},
       {{"Product Net Weight (Kg)", "001234"}}},
      {"single-byte superscript in a name",
       {nullptr, "3142", "000150"},
       {{"Product Area (m\xB2)", "000150"}}},
      {"variable field ended by FNC1, then the last one by the data",
       {nullptr, "10", "LOT99", nullptr, "21", "SER"},
       {{"Batch Number", "LOT99"}, {"Serial Number", "SER"}}},
      {"variable field at its maximum, followed by FNC1",
       {nullptr, "21", "12345678901234567890", nullptr, "20", "07"},
       {{"Serial Number", "12345678901234567890"}, {"Product Variant", "07"}}},
      {"FNC1 after a fixed field is skipped",
       {nullptr, "11", "240101", nullptr, "30", "12"},
       {{"Production Date", "240101"}, {"Quantity Each", "12"}}},
      {"four-digit identifier and variable with extra digit",
       {nullptr, "7030", "ABC", nullptr, "3922", "1234"},
       {{"Processor Approval", "ABC"},
        {"Amount Payable Per Single Item (local currency)", "1234"}}},
  };
  for (const Case& c : cases) {
    Pairs pairs;
    ASSERT_TRUE(Interpret(c.values, pairs)) << c.what;
    EXPECT_EQ(pairs, c.pairs) << c.what;
  }
}

// One bad field refuses the whole input, even after a good one: the 20 letters under 10 fill that
// field, but 21 follows without the FNC1 that must end it.
TEST(GS1, NotGS1Data) {
  struct Case {
    const char* what;
    Values values;
  };
  const Case cases[] = {
      {"no values", {}},
      {"FNC1 alone", {nullptr}},
      {"no leading FNC1", {"00", "123456789012345675"}},
      {"FNC1 after the first value", {"0", nullptr, "0", "123456789012345675"}},
      {"unknown identifier", {nullptr, "04", "123"}},
      {"fixed field cut short", {nullptr, "01", "1234"}},
      {"identifier without its extra digit", {nullptr, "310"}},
      {"variable field shorter than its minimum", {nullptr, "253", "123"}},
      {"variable field at its maximum not followed by FNC1",
       {nullptr, "10", "ABCDEFGHIJKLMNOPQRST", "21", "X"}},
      {"FNC1 inside a fixed field", {nullptr, "01", "1234567", nullptr, "890123"}},
  };
  for (const Case& c : cases) {
    Pairs pairs;
    EXPECT_FALSE(Interpret(c.values, pairs)) << c.what;
  }
}

// A GS1 DataMatrix symbol gives the GS1 result first and then its own; a
// symbol whose data are no GS1 data gives only its own.
TEST(GS1, ReaderListsTheGS1ResultFirst) {
  // Finds a symbol by its exact command text and returns the kind and pairs of each pending
  // result, copied so that they outlive the local reader.
  auto read = [](const char* command) {
    for (const DataMatrixSymbol& symbol : DataMatrixSymbols()) {
      if (std::string(symbol.command) != command) continue;
      const Strip s = RenderMatrix(MatrixFromHex(symbol.rows, symbol.columns), {});
      CBarCodeReader reader;
      reader.ReadStrip(s.pixels.data(), s.width, s.height, s.height / 2, 300);
      std::vector<std::pair<int32_t, Pairs>> results;
      for (const CBarCodeInformation* r : reader.Pending()) {
        Pairs pairs;
        for (const CBarCodeNVPair& p : r->pairs) pairs.emplace_back(p.name, p.value);
        results.emplace_back(r->kind, pairs);
        EXPECT_EQ(r->symbolCount, 0);  // stored results do not keep the values
      }
      return results;
    }
    // ASSERT macros return void and cannot be used in a lambda that returns a value. The empty
    // list returned here then fails the caller's size check before anything is indexed.
    ADD_FAILURE() << command;
    return std::vector<std::pair<int32_t, Pairs>>{};
  };
  const auto gs1 = read("zint --gs1 [01]09501101530003[3103]001234[21]SER1");
  ASSERT_EQ(gs1.size(), 2u);
  EXPECT_EQ(gs1[0].first, kBarCodeGS1);
  EXPECT_EQ(gs1[0].second, (Pairs{{"SSCC-14", "09501101530003"},
                                  {"Product Net Weight (Kg)", "001234"},
                                  {"Serial Number", "SER1"}}));
  EXPECT_EQ(gs1[1].first, kBarCodeDataMatrix);

  // Field 21 holds its maximum of 20 characters and ends with the data, so it needs no FNC1 after
  // it.
  const auto lot = read("zint --gs1 [10]LOT99[21]12345678901234567890");
  ASSERT_EQ(lot.size(), 2u);
  EXPECT_EQ(lot[0].second,
            (Pairs{{"Batch Number", "LOT99"}, {"Serial Number", "12345678901234567890"}}));

  const auto plain = read("dmtxwrite -e a Hello, World! 0123");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].first, kBarCodeDataMatrix);
}

// The GS1 reading of a GS1-128 symbol carries the measurements of the
// symbol it was read from, in the user's unit once (a magnification of 0
// and a gain of 0 were shown); a symbol with thick bars shows its gain in
// both readings.
TEST(GS1, TheGS1ReadingCarriesItsSymbolsMeasurements) {
  // zint -b GS1_128 [01]12345678901231
  const std::string modules = ModulesFromDump("D3 9E BB 36 59 C8 B1 C5 B0 A6 F6 B3 9B 1A 19 63 AC");
  // The gain is in modules, so 2.0 / 6 at 6 pixels per module thickens bars by 2 pixels. This pass
  // matters because a gain that was never copied would still match at 0.
  for (double barGain : {0.0, 2.0 / 6}) {
    SCOPED_TRACE(barGain);
    const Strip s = RenderStrip(modules, {.pixelsPerModule = 6, .barGain = barGain});
    CBarCodeReader reader;
    // The resolution here matches the one given to ReadStrip, so 6 pixels come out as 6 / 1200 =
    // 0.005 in.
    reader.SetUnits("in", 1200);
    reader.ReadStrip(s.pixels.data(), s.width, s.height, s.height / 2, 1200);
    const CBarCodeInformation* gs1 = nullptr;
    const CBarCodeInformation* code128 = nullptr;
    // Picks the readings by kind, so this test does not depend on their order.
    for (const CBarCodeInformation* r : reader.Pending()) {
      if (r->kind == kBarCodeGS1) gs1 = r;
      if (r->kind == kBarCodeCode128) code128 = r;
    }
    ASSERT_NE(gs1, nullptr);
    ASSERT_NE(code128, nullptr);
    if (barGain == 0) {
      // 6 px at 1200 dpi is 0.005 in, 38 % of a 0.013 in module.
      EXPECT_NEAR(code128->averageModuleWidth, 6.0 / 1200, 0.0002);
      EXPECT_NEAR(code128->magnification, 38, 1);
    } else {
      // The sign is dropped because thicker bars give a negative gain; the limit is one pixel in
      // inches, half of the 2 pixels added.
      EXPECT_GT(std::abs(code128->gain), 1.0 / 1200);
    }
    // Exact equality is intended: both readings must hold the same numbers, and converting only
    // one of them to inches a second time would make them differ.
    EXPECT_EQ(gs1->magnification, code128->magnification);
    EXPECT_EQ(gs1->gain, code128->gain);
    EXPECT_EQ(gs1->minModuleWidth, code128->minModuleWidth);
    EXPECT_EQ(gs1->maxModuleWidth, code128->maxModuleWidth);
    EXPECT_EQ(gs1->averageModuleWidth, code128->averageModuleWidth);
  }
}
