#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "StripRenderer.h"
#include "Symbols.h"
#include "barcode/BarCodeEAN.h"
#include "barcode/BarCodeReader.h"

namespace {

using Results = std::vector<std::unique_ptr<CBarCodeInformation>>;

Results DecodeStrip(const Strip& s, double dpi = 300) {
  CBarCodeReader reader;
  reader.ReadStrip(s.pixels.data(), s.width, s.height, s.height / 2, dpi);
  Results out;
  for (const CBarCodeInformation* r : reader.Pending())
    EXPECT_TRUE(out.emplace_back(std::make_unique<CBarCodeInformation>())->CopyForStorage(*r));
  return out;
}

std::string DescribeResults(const Results& results) {
  std::string text;
  for (const auto& r : results)
    text += std::string(BarCodeKindName(r->kind)) + " " + ReadingText(*r) + "; ";
  return text;
}

const std::string kEAN13 = ModulesFromDump("AE C4 A1 32 14 CA AE 48 B9 9B 97 2A");

// Reads the bits of whatever elements it is given.
class PatternProbe : public CBarCodeEAN13 {
 public:
  using CBarCodeEAN13::CBarCodeEAN13;
  int Pattern(int count) {
    expectedElements = count + 2;
    moduleWidth = 255;
    return ReadPattern(1, 1, count, 4, 4);
  }
};

}  // namespace

// Every symbol at 2, 3 and 5 pixels per module, with its edges inside
// pixels and with bars 20% of a module thinner or thicker, reads as zint
// wrote it, with the check digit computed equal to the one read.
TEST(EANUPC, ZintSymbolsAtManySizesAndGains) {
  for (const ZintSymbol& symbol : ZintSymbols()) {
    const std::string modules = ModulesFromDump(symbol.dump);
    for (double ppm : {2.0, 3.0, 5.0})
      for (double offset : {0.0, 0.35, 0.8})
        for (double barGain : {-0.2, 0.0, 0.2}) {
          const auto results = DecodeStrip(RenderStrip(modules, {ppm, offset, barGain, 9, 3}));
          const std::string where = std::string(symbol.command) + " at " + std::to_string(ppm) +
                                    " px offset " + std::to_string(offset) + " gain " +
                                    std::to_string(barGain) + ": " + DescribeResults(results);
          ASSERT_EQ(results.size(), symbol.readings.size()) << where;
          for (size_t i = 0; i < results.size(); ++i) {
            const CBarCodeInformation& r = *results[i];
            EXPECT_TRUE(r.success) << where;
            EXPECT_EQ(r.kind, symbol.readings[i].kind) << where;
            EXPECT_EQ(ReadingText(r), symbol.readings[i].text) << where;
            EXPECT_EQ(r.checkComputed, r.checkRead) << where;
            EXPECT_EQ(r.checkRead2, -1) << where;
            // Thicker bars are corrected by a negative amount.
            EXPECT_NEAR(r.gain, -barGain * ppm, 0.1 * ppm) << where;
            EXPECT_NEAR(r.averageModuleWidth, ppm, 0.12 * ppm) << where;
            EXPECT_LE(r.minModuleWidth, r.averageModuleWidth) << where;
            EXPECT_GE(r.maxModuleWidth, r.averageModuleWidth) << where;
          }
        }
  }
}

TEST(EANUPC, UPCEDigitsAndNumberSystem) {
  const auto results = DecodeStrip(RenderStrip(ModulesFromDump("A6 4D A1 46 C5 CA A"), {}));
  ASSERT_EQ(results.size(), 1u);
  const CBarCodeInformation& r = *results[0];
  // 1 123455 (5): number system 1, manufacturer 1 2 3 4 5, product 5.
  const std::vector<int32_t> detail{5, 1, 5, 1, 2, 3, 4, 5, 1, 5, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.DetailInteger(i), detail[i]) << i;
  EXPECT_EQ(r.checkRead, 5);
  EXPECT_EQ(r.checkComputed, 5);
}

TEST(EANUPC, WrongCheckDigitIsStillRead) {
  std::string modules = kEAN13;
  modules.replace(85, 7, "1000100");  // check character 7 in place of 0
  const auto results = DecodeStrip(RenderStrip(modules, {}));
  ASSERT_EQ(results.size(), 2u) << DescribeResults(results);
  EXPECT_EQ(results[1]->kind, kBarCodeEAN13);
  EXPECT_EQ(results[1]->checkRead, 7);
  EXPECT_EQ(results[1]->checkComputed, 0);
}

TEST(EANUPC, FirstCharacterOfSetBRejects) {
  std::string modules = kEAN13;
  modules.replace(3, 7, "0010001");  // digit 7 of set B
  EXPECT_TRUE(DecodeStrip(RenderStrip(modules, {})).empty());
}

TEST(LinearDecoder, PatternBitsStartWithOnes) {
  SBarCodeScanLines lines;
  lines.forward.push_back({{255, 510, 255, 255, 255}, 2, 5, 255});
  lines.backward = lines.forward;
  lines.groupCount = 1;
  PatternProbe probe(&lines);
  EXPECT_EQ(probe.Pattern(3), 13);  // 2, 1 and 1 modules: 1101
}

TEST(LinearDecoder, ReadsBackwardsAndPastStrayElements) {
  const auto reversed = [](const char* dump) {
    std::string modules = ModulesFromDump(dump);
    std::reverse(modules.begin(), modules.end());
    return modules;
  };
  const std::string stray = "1000000";
  struct Case {
    const char* what;
    std::string modules;
    std::string text;  // of the last result; empty when nothing reads
  } cases[] = {
      {"EAN-13 right to left", reversed("AE C4 A1 32 14 CA AE 48 B9 9B 97 2A"), "9783161484100"},
      {"EAN-8 right to left", reversed("A6 49 BD 46 A9 D4 22 72 A"), "12345670"},
      {"UPC-E right to left", reversed("A6 4D A1 46 C5 CA A"), "11234555"},
      {"stray bar before", stray + kEAN13, "9783161484100"},
      {"stray bar on each side", stray + kEAN13 + "0000001", "9783161484100"},
      {"two stray bars before", stray + stray + kEAN13, ""},
      {"three stray bars", stray + stray + kEAN13 + "0000001", ""},
  };
  for (const Case& c : cases) {
    const auto results = DecodeStrip(RenderStrip(c.modules, {3.0, 0.4, 0.1, 11, 2}));
    if (c.text.empty()) {
      EXPECT_TRUE(results.empty()) << c.what << ": " << DescribeResults(results);
      continue;
    }
    ASSERT_FALSE(results.empty()) << c.what;
    EXPECT_EQ(ReadingText(*results.back()), c.text) << c.what;
  }
}

TEST(LinearDecoder, MagnificationOfA13MilModule) {
  // 5 pixels per module at 5 / 0.013 pixels per inch.
  const auto results = DecodeStrip(RenderStrip(kEAN13, {5.0, 0, 0, 11, 2}), 5 / 0.013);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0]->magnification, 100);
  EXPECT_DOUBLE_EQ(results[0]->averageModuleWidth, 5.0);
  EXPECT_DOUBLE_EQ(results[0]->gain, 0.0);
  EXPECT_EQ(DecodeStrip(RenderStrip(kEAN13, {2.5, 0, 0, 11, 2}), 5 / 0.013)[0]->magnification, 50);
}

// Cut, noisy and random strips stay inside their buffers (the sanitizers
// watch every decoder's element look-ups), and a cut symbol is never read
// with other digits.
TEST(LinearDecoder, DamagedStripsAreSafe) {
  const Strip whole = RenderStrip(kEAN13, {2.0, 0.5, 0.2, 3, 2});
  for (int width = 1; width < whole.width; width += 7) {
    Strip cut;
    cut.width = width;
    cut.height = 2;
    for (int y = 0; y < 2; ++y)
      cut.pixels.insert(cut.pixels.end(), whole.Row(y), whole.Row(y) + width);
    for (const auto& r : DecodeStrip(cut)) EXPECT_EQ(ReadingText(*r), "9783161484100") << width;
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int k = 0; k < 300; ++k) {
    Strip s;
    s.width = 1 + next() % 200;
    s.height = 2 + next() % 3;
    std::vector<uint8_t> row(s.width);
    for (auto& p : row) {
      const uint32_t v = next() >> 24;
      p = v < 110 ? 0 : v < 220 ? 255 : static_cast<uint8_t>(v);
    }
    for (int y = 0; y < s.height; ++y) s.pixels.insert(s.pixels.end(), row.begin(), row.end());
    DecodeStrip(s);
  }
}

namespace {

// A strip of columns [from, to) of another.
Strip Crop(const Strip& whole, int from, int to) {
  Strip cut;
  cut.width = to - from;
  cut.height = whole.height;
  for (int y = 0; y < whole.height; ++y)
    cut.pixels.insert(cut.pixels.end(), whole.Row(y) + from, whole.Row(y) + to);
  return cut;
}

}  // namespace

// A rectangle that cuts a symbol anywhere reads nothing or what the whole
// symbol reads; never a shorter symbol of other digits (the left half of an
// EAN-13 symbol cut after the first bars of its right half has the form of
// a UPC-E or EAN-8 symbol followed by more bars). A rectangle marked tight
// against the bars still reads.
TEST(EANUPC, CutSymbolsReadNothingWrong) {
  for (const ZintSymbol& symbol : ZintSymbols()) {
    std::vector<std::string> texts;
    for (const SymbolReading& reading : symbol.readings) texts.push_back(reading.text);
    for (double ppm : {2.0, 3.0}) {
      const Strip whole = RenderStrip(ModulesFromDump(symbol.dump), {ppm, 0.5, 0.2, 12, 2});
      for (int cut = 1; cut < whole.width; ++cut)
        for (const Strip& part : {Crop(whole, 0, cut), Crop(whole, cut, whole.width)})
          for (const auto& r : DecodeStrip(part))
            EXPECT_NE(std::find(texts.begin(), texts.end(), ReadingText(*r)), texts.end())
                << symbol.command << " at " << ppm << " px cut at " << cut << ": "
                << DescribeResults(DecodeStrip(part));

      // Two pixels of paper on each side of the bars.
      const Strip aligned = RenderStrip(ModulesFromDump(symbol.dump), {ppm, 0, 0.2, 12, 2});
      const int margin = static_cast<int>(12 * ppm) - 2;
      const auto results = DecodeStrip(Crop(aligned, margin, aligned.width - margin));
      EXPECT_EQ(results.size(), symbol.readings.size())
          << symbol.command << " marked tight: " << DescribeResults(results);
    }
  }
}
