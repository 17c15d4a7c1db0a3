#include <gtest/gtest.h>

#include <memory>

#include "ResultText.h"
#include "StripRenderer.h"
#include "barcode/BarCode128.h"
#include "barcode/BarCode39.h"
#include "barcode/BarCodeReader.h"

namespace {

// Kinds that other readings (GS1, HIBC, DataMatrix) add; left out here.
bool Interpreted(int32_t kind) {
  return kind == kBarCodeGS1 || kind == kBarCodeHIBC || kind == kBarCodeHIBCPrimary ||
         kind == kBarCodeHIBCSecondary || kind == kBarCodeDataMatrix;
}

using Results = std::vector<std::unique_ptr<CBarCodeInformation>>;

Results Read(const Strip& s, double dpi = 300) {
  CBarCodeReader reader;
  reader.ReadStrip(s.pixels.data(), s.width, s.height, s.height / 2, dpi);
  Results out;
  for (const CBarCodeInformation* r : reader.Pending()) {
    if (Interpreted(r->kind)) continue;
    EXPECT_TRUE(out.emplace_back(std::make_unique<CBarCodeInformation>())->CopyForStorage(*r));
  }
  return out;
}

std::string Describe(const Results& results) {
  std::string text;
  for (const auto& r : results)
    text += std::string(BarCodeKindName(r->kind)) + " '" + ResultText(*r) + "' " +
            std::to_string(r->checkRead) + "/" + std::to_string(r->checkComputed) + " " +
            std::to_string(r->checkRead2) + "/" + std::to_string(r->checkComputed2) + "; ";
  return text;
}

struct Expected {
  int32_t kind;
  std::string text;  // as barcode-read prints it, unescaped
  int32_t checkRead = -1, checkComputed = -1, checkRead2 = -1, checkComputed2 = -1;
};

// Module rows written by `zint -b <type> -d <data> --dump` and what they
// read as, in the reader's order.
struct LinearSymbol {
  const char* command;
  const char* dump;
  std::vector<Expected> readings;
};

const std::vector<LinearSymbol>& LinearSymbols() {
  static const std::vector<LinearSymbol> symbols = {
      // Code 39 is read with its full ASCII pairs; plain text without pairs
      // reads as written, a shift character at the end included.
      {"CODE39 'ABC-123 ./+%$'",
       "96 D6 A5 AD 2D B4 A9 5B 69 5A CA DB 2A 9A D6 56 A4 A5 29 2A 49 49 2A 5B 4",
       {{kBarCodeCode39, "ABC-123 ./+%$"}}},
      {"CODE39 A", "96 D6 A5 A5 B4", {{kBarCodeCode39, "A"}}},
      {"CODE39 12", "96 D6 95 AC AD 2D A", {{kBarCodeCode39, "12"}}},
      {"CODE39 10%", "96 D6 95 A9 B5 49 29 6D", {{kBarCodeCode39, "10%"}}},
      {"CODE39 --vers=1 ABC123 (check character W)",
       "96 D6 A5 AD 2D B4 AD 2B 59 5B 65 52 4A 96 D",
       {{kBarCodeCode39, "ABC123", 39, 39}}},
      {"EXCODE39 'hello, World! ~{}_@'",
       "96 D4 A4 B5 35 29 2D 65 4A 4A D4 D2 92 B5 34 A4 B5 A5 25 2B 53 4D 6B 35 52 92 D6 94 A4 "
       "B5 65 29 2B 53 4A 4A B2 D2 52 D4 B4 D6 A9 25 6B 2A 49 5B 4A 92 5A B2 A4 96 B4 A9 25 35 "
       "69 6D",
       {{kBarCodeCode39, "hello, World! ~{}_@"}}},
      // Pairs of full ASCII, "+H" among them; a shift character that starts
      // no pair is data.
      {"CODE39 +A/D%U+H",
       "96 D4 A4 B5 2D 25 2A CB 52 4B 2A D2 92 D4 D4 B6 8",
       {{kBarCodeCode39, "a$*h"}}},
      {"CODE39 $2%", "96 D4 92 AC AD 49 29 6D", {{kBarCodeCode39, "$2%"}}},
      // The check character I would pair with the "+" before it.
      {"CODE39 --vers=1 K+", "96 D6 A9 A5 25 69 A9 6D", {{kBarCodeCode39, "K+", 18, 18}}},
      // PZN8 weights its seven digits 1 to 7; PZN7 (written here as plain
      // Code 39) its six 2 to 7.
      {"PZN 1234567",
       "96 D4 AD B4 AD 65 6D 95 53 5B 4D 56 6A A5 B6 96 A5 B4",
       {{kBarCodePZN, "PZN-1234567", 8, 8}, {kBarCodeCode39, "-12345678"}}},
      {"PZN 0012345",
       "96 D4 AD A9 B5 4D AD 2B 59 5B 65 54 D6 D3 56 96 A5 B4",
       {{kBarCodePZN, "PZN-0012345", 8, 8}, {kBarCodeCode39, "-0012345", 8, 8}}},
      {"CODE39 -1234562",
       "96 D4 AD B4 AD 65 6D 95 53 5B 4D 56 6A B2 B4 B6 8",
       {{kBarCodePZN, "PZN-123456", 2, 2}, {kBarCodeCode39, "-1234562"}}},
      {"CODE32 12345678",
       "96 D6 CA AD A5 AB 2D A9 69 6A B4 D2 DA",
       {{kBarCodeCode32, "A12345678", 8, 8}, {kBarCodeCode39, "3PRM8N"}}},
      // A PZN whose check sum leaves 10; a Code 32 with a letter outside its
      // alphabet.
      {"CODE39 -00002000",
       "96 D4 AD A9 B5 4D AA 6D 53 6A CA D4 DA A6 D5 36 A5 B4",
       {{kBarCodeCode39, "-00002000"}}},
      {"CODE39 1A2345", "96 D6 95 B5 2D 65 6D 95 53 5B 4D 52 DA", {{kBarCodeCode39, "1A2345"}}},
      // Six base-32 digits beyond 999999999 are no Code 32.
      {"CODE39 ZZZZZZ", "96 D4 DA A6 D5 36 A9 B5 4D AA 6D 52 DA", {{kBarCodeCode39, "ZZZZZZ"}}},
      {"CODE128 'Code 128 test' (set B)",
       "D2 11 1A 3D 42 6B 21 B3 27 36 72 E9 9B 32 7A 59 0B C9 3D 2C 76 3A C",
       {{kBarCodeCode128, "Code 128 test", 43, 43}}},
      {"CODE128 12345678901234 (set C)",
       "D3 96 72 2C 71 6C 29 BD AC E4 58 F4 98 EB",
       {{kBarCodeCode128, "12345678901234", 86, 86}}},
      {"CODE128 --esc '\\x01AB\\x02c\\x03' (set A with SHIFT)",
       "D0 92 C2 8C 45 89 0D E8 A1 64 2C 91 98 EB",
       {{kBarCodeCode128,
         "\x01"
         "AB\x02"
         "c\x03",
         4, 4}}},
      {"CODE128 1234A (set C, CODE B)",
       "D3 96 72 2C 5E EA 31 EB B1 D6",
       {{kBarCodeCode128, "1234A", 102, 102}}},
      {"CODE128 ISO 8859-1 \xC4\xD6\xFC (FNC4)",
       "D2 17 BA F7 58 8E B1 5E 3A 36 3A C",
       {{kBarCodeCode128, "\xC4\xD6\xFC", 55, 55}}},
      {"GS1_128 [01]12345678901231",
       "D3 9E BB 36 59 C8 B1 C5 B0 A6 F6 B3 9B 1A 19 63 AC",
       {{kBarCodeCode128, "0112345678901231", 74, 74}}},
  };
  return symbols;
}

}  // namespace

// Every symbol at 1.5 to 5 pixels per module, with its edges inside pixels
// and with bars 20% of a module thinner or thicker, reads as zint wrote it
// with the check characters expected.
TEST(LinearSymbols, ZintSymbolsAtManySizesAndGains) {
  for (const LinearSymbol& symbol : LinearSymbols()) {
    const std::string modules = ModulesFromDump(symbol.dump);
    for (double ppm : {1.5, 2.0, 3.0, 5.0})
      for (double offset : {0.0, 0.35, 0.8})
        for (double barGain : {-0.2, 0.0, 0.2}) {
          const auto results = Read(RenderStrip(modules, {ppm, offset, barGain, 12, 3}));
          const std::string where = std::string(symbol.command) + " at " + std::to_string(ppm) +
                                    " px offset " + std::to_string(offset) + " gain " +
                                    std::to_string(barGain) + ": " + Describe(results);
          ASSERT_EQ(results.size(), symbol.readings.size()) << where;
          for (size_t i = 0; i < results.size(); ++i) {
            const CBarCodeInformation& r = *results[i];
            const Expected& e = symbol.readings[i];
            EXPECT_TRUE(r.success) << where;
            EXPECT_EQ(r.kind, e.kind) << where;
            EXPECT_EQ(ResultText(r), e.text) << where;
            EXPECT_EQ(r.checkRead, e.checkRead) << where;
            EXPECT_EQ(r.checkComputed, e.checkComputed) << where;
            EXPECT_EQ(r.checkRead2, e.checkRead2) << where;
            EXPECT_EQ(r.checkComputed2, e.checkComputed2) << where;
            EXPECT_NEAR(r.averageModuleWidth, ppm, 0.15 * ppm) << where;
          }
        }
  }
}

// The pattern values of the character tables as the pattern reader forms
// them (first element's modules as 1s), written out from the standards'
// element widths.
TEST(LinearSymbols, CharacterPatternValues) {
  EXPECT_EQ(CBarCodeCD39::CharacterPattern(0), 0b1010011011010);  // "0": nnnwwnwnn + gap
  EXPECT_EQ(CBarCodeCD39::CharacterPattern(0), 5338);
  EXPECT_EQ(CBarCodeCD39::CharacterPattern(43), -1);
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(103), 1668);         // 211412
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(104), 1680);         // 211214
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(105), 1692);         // 211232
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(0), 0b11011001100);  // 212222
  // The start character with its gap and the stop character of Code 39.
  const std::string start = "1001011011010", stop = "100101101101";
  const std::string symbol = start + "1010011011010" + stop;  // *0*
  const auto results = Read(RenderStrip(symbol, {3.0, 0.2, 0.1, 12, 3}));
  ASSERT_EQ(results.size(), 1u) << Describe(results);
  EXPECT_EQ(ResultText(*results[0]), "0");
  EXPECT_EQ(results[0]->checkRead, -1);  // a lone character is data
}

namespace {

// Code 128 rows put together from pieces of zint's GS1-128 row: start C,
// FNC1, the digit pair 12 (also taken as the check character, which is not
// compared) and the stop.
std::string Code128Row(int leadingFnc1, int pairs, int trailingFnc1) {
  const std::string gs1 = ModulesFromDump("D3 9E BB 36 59 C8 B1 C5 B0 A6 F6 B3 9B 1A 19 63 AC");
  const std::string startC = gs1.substr(0, 11), fnc1 = gs1.substr(11, 11);
  const std::string pair12 = "10110011100";  // 112232, value 12
  const std::string stop = gs1.substr(gs1.size() - 13);
  std::string row = startC;
  for (int k = 0; k < leadingFnc1; ++k) row += fnc1;
  for (int k = 0; k < pairs; ++k) row += pair12;
  for (int k = 0; k < trailingFnc1; ++k) row += fnc1;
  return row + pair12 + stop;
}

}  // namespace

// The symbol values count the FNC1 separators; past 252 values the text is
// cut with "...", and a symbol whose values would not fit the result's 256
// is refused.
TEST(LinearSymbols, Code128SymbolValuesAreBounded) {
  struct Case {
    int leading, pairs, trailing;
    int32_t values;  // stored count; -1 when refused
    size_t textSize;
  } cases[] = {
      {1, 10, 0, 21, 20},    {0, 120, 10, 250, 240},
      {0, 126, 4, 252, 252}, {4, 126, 0, -1, 0},  // data values past 252
      {0, 126, 5, -1, 0},                         // separators past 256
      {0, 126, 124, -1, 0},
  };
  for (const Case& c : cases) {
    const auto results =
        Read(RenderStrip(Code128Row(c.leading, c.pairs, c.trailing), {2.0, 0.3, 0.1, 12, 2}));
    const std::string what = std::to_string(c.leading) + " FNC1, " + std::to_string(c.pairs) +
                             " pairs, " + std::to_string(c.trailing) + " FNC1";
    if (c.values < 0) {
      EXPECT_TRUE(results.empty()) << what << ": " << Describe(results);
      continue;
    }
    ASSERT_EQ(results.size(), 1u) << what;
    EXPECT_EQ(results[0]->DetailInteger(0), c.values) << what;
    const std::string text = ResultText(*results[0]);
    EXPECT_EQ(text.size(), c.textSize) << what;
    if (c.values == 252 && c.leading + c.pairs * 2 + c.trailing > 252)
      EXPECT_EQ(text.substr(text.size() - 3), "...") << what;
    else
      EXPECT_EQ(text.find_first_not_of("12"), std::string::npos) << what;
  }

  // The values themselves, before a result is stored.
  SBarCodeScanLines lines;
  const Strip strip = RenderStrip(Code128Row(1, 2, 0), {3.0, 0, 0, 12, 2});
  ASSERT_TRUE(ExtractScanLines(lines, strip.pixels.data(), strip.width, strip.height, 0));
  CBarCodeCD128 decoder(&lines);
  CBarCodeInformation result;
  ASSERT_TRUE(decoder.Decode(300, result));
  ASSERT_EQ(result.symbolCount, 5);
  EXPECT_EQ(std::vector<int32_t>(result.symbols, result.symbols + 5),
            (std::vector<int32_t>{-1, '1', '2', '1', '2'}));
}
