#include <gtest/gtest.h>

#include <memory>

#include "ResultText.h"
#include "StripRenderer.h"
#include "barcode/BarCode128.h"
#include "barcode/BarCode25.h"
#include "barcode/BarCode39.h"
#include "barcode/BarCodeCodabar.h"
#include "barcode/BarCodeReader.h"

namespace {

// Kinds that other readings (GS1, HIBC, DataMatrix) add; left out here.
bool Interpreted(int32_t kind) {
  return kind == kBarCodeGS1 || kind == kBarCodeHIBC || kind == kBarCodeHIBCPrimary ||
         kind == kBarCodeHIBCSecondary || kind == kBarCodeDataMatrix;
}

using Results = std::vector<std::unique_ptr<CBarCodeInformation>>;

Results ReadLinear(const Strip& s, double dpi = 300) {
  CBarCodeReader reader;
  reader.ReadStrip(s.pixels.data(), s.width, s.height, s.height / 2, dpi);
  Results out;
  for (const CBarCodeInformation* r : reader.Pending()) {
    if (Interpreted(r->kind)) continue;
    EXPECT_TRUE(out.emplace_back(std::make_unique<CBarCodeInformation>())->CopyForStorage(*r));
  }
  return out;
}

std::string DescribeLinear(const Results& results) {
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
      // Code 39 reads as written; its full ASCII reading follows when every
      // shift character of the data starts a pair. A shift character at the
      // end starts none.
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
       {{kBarCodeCode39, "+H+E+L+L+O/L W+O+R+L+D/A %S%P%R%O%V"},
        {kBarCodeCode39FullASCII, "hello, World! ~{}_@"}}},
      // Pairs of full ASCII, "+H" among them; a shift character that starts
      // no pair leaves the symbol without a full ASCII reading.
      {"CODE39 +A/D%U+H",
       "96 D4 A4 B5 2D 25 2A CB 52 4B 2A D2 92 D4 D4 B6 8",
       {{kBarCodeCode39, "+A/D%U+H"}, {kBarCodeCode39FullASCII, "a$*h"}}},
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
      // zint draws Interleaved 2 of 5 with wide elements of 3 modules; the
      // last digit is a check digit when it is one.
      {"C25INTER 123456", "AE 8A E3 BA 28 E8 E2 BA", {{kBarCodeInterleaved2of5, "123456"}}},
      {"C25INTER --vers=1 1234567",
       "AE 8A E3 BA 28 E8 E2 AA 38 EE 8",
       {{kBarCodeInterleaved2of5, "1234567", 0, 0}}},
      {"ITF14 1234567890123",
       "AE 8A E3 BA 28 E8 E2 A2 B8 EB A3 8B A2 B8 E3 AA 3A",
       {{kBarCodeITF14, "12345678901231", 1, 1}, {kBarCodeInterleaved2of5, "1234567890123", 1, 1}}},
      {"C25INTER 12345678901234 (ITF-14 with a wrong check digit)",
       "AE 8A E3 BA 28 E8 E2 A2 B8 EB A3 8B A2 B8 EE 8A 3A",
       {{kBarCodeITF14, "12345678901234", 4, 1}, {kBarCodeInterleaved2of5, "12345678901234"}}},
      {"C25INTER --vers=1 123456789012345 (ITF-16)",
       "AE 8A E3 BA 28 E8 E2 A2 B8 EB A3 8B A2 B8 EE 8A 3A 3A 8E 8",
       {{kBarCodeITF16, "1234567890123452", 2, 2},
        {kBarCodeInterleaved2of5, "123456789012345", 2, 2}}},
      // Standard 2 of 5 has wide bars of 3 modules in its guards too; a last
      // digit that is no check digit is data. (Two digits would also read as
      // a pharmacode: 31 elements of bars 1 and 3 modules wide.)
      {"C25IND 123456",
       "EE BA AE BA BB BA AA EB BA EA BB AB AE",
       {{kBarCodeStandard2of5, "123456"}}},
      {"C25IND --vers=1 1234 (check digit 8, weights from the right)",
       "EE BA AE BA BB BA AA EB BA BA EB 8",
       {{kBarCodeStandard2of5, "1234", 8, 8}}},
      {"C25IND --vers=1 123",
       "EE BA AE BA BB BA AB BA BA E",
       {{kBarCodeStandard2of5, "123", 6, 6}}},
      {"CODABAR A0123456789-$:/.+B",
       "B2 55 35 65 4B 65 56 96 A5 2B 4B 53 56 95 4D 59 5A DB 6B 6D AB 6D 25 8",
       {{kBarCodeCodabar, "A0123456789-$:/.+B"}}},
      {"CODABAR A1234B", "B2 55 95 2D 95 5A 52 58", {{kBarCodeCodabar, "A1234B"}}},
      {"CODABAR C1234D", "A4 D5 95 2D 95 5A 54 C8", {{kBarCodeCodabar, "C1234D"}}},
      {"CODABAR B-$:D", "92 D4 D5 95 AD A9 90", {{kBarCodeCodabar, "B-$:D"}}},
      // MSI with each of zint's check options: none, 10, 10 + 10, 11 (IBM),
      // 11 + 10, 11 (NCR), 11 (NCR) + 10; a check digit 0 is recognised.
      {"MSI_PLESSEY 1234", "D2 4D 26 92 6D 34 92", {{kBarCodeMSI, "1234"}}},
      {"MSI_PLESSEY 7", "D3 6D 2", {{kBarCodeMSI, "7"}}},
      {"MSI_PLESSEY --vers=1 0", "D2 49 24 92", {{kBarCodeMSI, "0", 0, 0}}},
      {"MSI_PLESSEY --vers=1 1234", "D2 4D 26 92 6D 34 93 49 2", {{kBarCodeMSI, "1234", 4, 4}}},
      {"MSI_PLESSEY --vers=2 1234",
       "D2 4D 26 92 6D 34 93 49 A4 92",
       {{kBarCodeMSI, "1234", 8, 8, 4, 4}}},
      {"MSI_PLESSEY --vers=3 1234", "D2 4D 26 92 6D 34 92 6D 2", {{kBarCodeMSI, "1234", 3, 3}}},
      {"MSI_PLESSEY --vers=4 1234",
       "D2 4D 26 92 6D 34 92 6D 24 92",
       {{kBarCodeMSI, "1234", 0, 0, 3, 3}}},
      {"PHARMA 123", "E7 39 C9", {{kBarCodePharmacode, "123"}}},
      {"PHARMA 8 (narrow, narrow, wide)", "93 8", {{kBarCodePharmacode, "8"}}},
      // Bars all of one width fail the ratio test.
      {"PHARMA 131070", "E7 39 CE 73 9C E7 39 CE 73 9C", {}},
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
          const auto results = ReadLinear(RenderStrip(modules, {ppm, offset, barGain, 12, 3}));
          const std::string where = std::string(symbol.command) + " at " + std::to_string(ppm) +
                                    " px offset " + std::to_string(offset) + " gain " +
                                    std::to_string(barGain) + ": " + DescribeLinear(results);
          EXPECT_EQ(results.size(), symbol.readings.size()) << where;
          if (results.size() != symbol.readings.size()) continue;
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
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(103), 1668);              // 211412
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(104), 1680);              // 211214
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(105), 1692);              // 211232
  EXPECT_EQ(CBarCodeCD128::CharacterPattern(0), 0b11011001100);       // 212222
  EXPECT_EQ(CBarCodeInterleaved::DigitPattern(0, 2), 89);             // nnwwn: 1011001
  EXPECT_EQ(CBarCodeInterleaved::DigitPattern(0, 3), 369);            // nnwwn: 101110001
  EXPECT_EQ(CBarCodeCodabar::CharacterPattern(15, 2), 0b1011011011);  // "+": nnwnwnw
  // The start character with its gap and the stop character of Code 39.
  const std::string start = "1001011011010", stop = "100101101101";
  const std::string symbol = start + "1010011011010" + stop;  // *0*
  const auto results = ReadLinear(RenderStrip(symbol, {3.0, 0.2, 0.1, 12, 3}));
  ASSERT_EQ(results.size(), 1u) << DescribeLinear(results);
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
        ReadLinear(RenderStrip(Code128Row(c.leading, c.pairs, c.trailing), {2.0, 0.3, 0.1, 12, 2}));
    const std::string what = std::to_string(c.leading) + " FNC1, " + std::to_string(c.pairs) +
                             " pairs, " + std::to_string(c.trailing) + " FNC1";
    if (c.values < 0) {
      EXPECT_TRUE(results.empty()) << what << ": " << DescribeLinear(results);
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

namespace {

// The same row with every run of `from` modules made `to` modules long.
std::string Widened(const std::string& modules, size_t from, size_t to) {
  std::string out;
  for (size_t i = 0; i < modules.size();) {
    size_t j = i;
    while (j < modules.size() && modules[j] == modules[i]) ++j;
    out.append(j - i == from ? to : j - i, modules[i]);
    i = j;
  }
  return out;
}

}  // namespace

// Codabar and Interleaved 2 of 5 read with wide elements of 2 and of 3
// modules; the pharmacode gives both of its values.
TEST(LinearSymbols, WideElementsAndPharmacodeValues) {
  const std::string codabar =
      ModulesFromDump("B2 55 35 65 4B 65 56 96 A5 2B 4B 53 56 95 4D 59 5A DB 6B 6D AB 6D 25 8");
  const std::string itf = ModulesFromDump("AE 8A E3 BA 28 E8 E2 AA 38 EE 8");
  struct Case {
    const char* what;
    std::string modules;
    int32_t kind;
    std::string text;
  } cases[] = {
      {"Codabar, wide 3", Widened(codabar, 2, 3), kBarCodeCodabar, "A0123456789-$:/.+B"},
      {"Interleaved 2 of 5, wide 2", Widened(itf, 3, 2), kBarCodeInterleaved2of5, "1234567"},
  };
  for (const Case& c : cases)
    for (double barGain : {-0.2, 0.0, 0.2}) {
      const auto results = ReadLinear(RenderStrip(c.modules, {2.5, 0.3, barGain, 12, 2}));
      ASSERT_EQ(results.size(), 1u) << c.what << ": " << DescribeLinear(results);
      EXPECT_EQ(results[0]->kind, c.kind) << c.what;
      EXPECT_EQ(ResultText(*results[0]), c.text) << c.what;
      EXPECT_NEAR(results[0]->averageModuleWidth, 2.5, 0.3) << c.what;
    }

  const auto pharmacode = ReadLinear(RenderStrip(ModulesFromDump("93 8"), {3.0, 0.3, 0.1, 12, 2}));
  ASSERT_EQ(pharmacode.size(), 1u);
  EXPECT_EQ(pharmacode[0]->DetailInteger(0), 8);   // narrow, narrow, wide from the left
  EXPECT_EQ(pharmacode[0]->DetailInteger(1), 11);  // and from the right
}
