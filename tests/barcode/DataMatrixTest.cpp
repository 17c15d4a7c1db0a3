#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "DataMatrixSymbols.h"
#include "StripRenderer.h"
#include "barcode/BarCodeDataMatrix.h"
#include "barcode/BarCodeReader.h"
#include "barcode/BarCodeReedSolomon.h"
#include "barcode/BarCodeScanLines.h"

namespace {

struct Reading {
  bool read = false;
  std::string text;
  std::vector<int> codewords;
  std::vector<int32_t> symbols;
  int corrected = 0;
  int rows = 0, columns = 0;
  double module = 0;
};

Reading ReadMatrix(const Strip& s) {
  Reading out;
  SBarCodeScanLines lines;
  if (!ExtractScanLines(lines, s.pixels.data(), s.width, s.height, s.height / 2)) return out;
  CBarCodeDataMatrix decoder(&lines);
  CBarCodeInformation result;
  out.read = decoder.Decode(300, result);
  if (!out.read) return out;
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.kind, kBarCodeDataMatrix);
  out.text = result.DetailText(0);
  out.codewords.assign(decoder.DataCodewords().begin(), decoder.DataCodewords().end());
  out.symbols.assign(result.symbols, result.symbols + result.symbolCount);
  out.corrected = decoder.CorrectedCodewords();
  out.rows = decoder.MappingRows();
  out.columns = decoder.MappingColumns();
  out.module = result.averageModuleWidth;
  return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

// Two C40/Text/X12 codewords for three values.
std::vector<uint8_t> Triple(int a, int b, int c) {
  const int v = 1600 * a + 40 * b + c + 1;
  return {static_cast<uint8_t>(v / 256), static_cast<uint8_t>(v % 256)};
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A Base 256 byte at position p (from 1) of the data codewords.
uint8_t Randomised(int value, int p) {
  const int v = value + (149 * p) % 255 + 1;
  return static_cast<uint8_t>(v <= 255 ? v : v - 256);
}

}  // namespace

// Every symbol of dmtxwrite and zint at 2 to 5 pixels per module, with its
// edges inside pixels (also vertically from 3 px on) and ink spread or
// shrunk by a fifth of a module, reads as written: the encoder's data
// codewords, its data, nothing corrected. Ink spread blurs the top and
// bottom pixel row of every module row, so it needs module rows that keep
// two clean pixel rows.
TEST(DataMatrix, EncodedSymbolsAtManySizesOffsetsAndGains) {
  struct Placement {
    double ppm, dx, dy;
    std::vector<double> gains;
  };
  const Placement placements[] = {{2, 0, 0, {0}},
                                  {2, 0.5, 0, {0}},
                                  {3, 0, 0, {0}},
                                  {3, 0.4, 0.6, {-0.2, 0, 0.2}},
                                  {5, 0.25, 0.75, {-0.2, 0.2}},
                                  {4.5, 0.1, 0.3, {-0.2, 0.2}}};
  for (const DataMatrixSymbol& symbol : DataMatrixSymbols()) {
    const ModuleMatrix modules = MatrixFromHex(symbol.rows, symbol.columns);
    for (const Placement& p : placements)
      for (double gain : p.gains) {
        const Reading r = ReadMatrix(RenderMatrix(modules, {p.ppm, p.dx, p.dy, gain, 3}));
        const std::string where = std::string(symbol.command) + " at " + std::to_string(p.ppm) +
                                  " px, offset " + std::to_string(p.dx) + "," +
                                  std::to_string(p.dy) + ", gain " + std::to_string(gain);
        ASSERT_TRUE(r.read) << where;
        EXPECT_EQ(r.text, symbol.text) << where;
        if (!symbol.codewords.empty()) {
          EXPECT_EQ(r.codewords, symbol.codewords) << where;
        }
        EXPECT_EQ(r.corrected, 0) << where;
        EXPECT_EQ(r.rows, static_cast<int>(modules.size()) - 2) << where;
        EXPECT_EQ(r.columns, symbol.columns - 2) << where;
        EXPECT_NEAR(r.module, p.ppm, 0.1 * p.ppm) << where;
      }
  }
}

TEST(DataMatrix, SymbolsOfSeveralRegionsReadNothing) {
  for (const DataMatrixSymbol& symbol : LargeDataMatrixSymbols())
    for (double ppm : {2.0, 3.0})
      EXPECT_FALSE(
          ReadMatrix(RenderMatrix(MatrixFromHex(symbol.rows, symbol.columns), {ppm, 0, 0, 0, 3}))
              .read)
          << symbol.command;
}

// The digits 123456 as three digit-pair codewords; the symbol values are the
// six characters.
TEST(DataMatrix, DigitPairsOfA10x10Symbol) {
  const DataMatrixSymbol& symbol = DataMatrixSymbols().front();
  ASSERT_EQ(symbol.text, "123456");
  const Reading r = ReadMatrix(RenderMatrix(MatrixFromHex(symbol.rows, symbol.columns), {}));
  ASSERT_TRUE(r.read);
  EXPECT_EQ(r.codewords, (std::vector<int>{142, 164, 186}));
  EXPECT_EQ(r.symbols, (std::vector<int32_t>{'1', '2', '3', '4', '5', '6'}));
}

// Rows of one pixel per module make no groups of identical rows; a symbol
// with no blank row above it or no quiet zone below cannot be located.
TEST(DataMatrix, SymbolsThatCannotBeLocated) {
  const DataMatrixSymbol& symbol = DataMatrixSymbols()[1];
  const ModuleMatrix modules = MatrixFromHex(symbol.rows, symbol.columns);
  EXPECT_FALSE(ReadMatrix(RenderMatrix(modules, {1, 0, 0, 0, 3})).read);
  EXPECT_FALSE(ReadMatrix(RenderMatrix(modules, {2, 0, 0.5, 0, 3})).read);

  Strip cut = RenderMatrix(modules, {3, 0, 0, 0, 3});
  cut.pixels.resize(static_cast<size_t>(cut.width) * (cut.height - 9));
  cut.height -= 9;
  EXPECT_FALSE(ReadMatrix(cut).read);
  Strip top = RenderMatrix(modules, {3, 0, 0, 0, 3});
  top.pixels.erase(top.pixels.begin(), top.pixels.begin() + 9 * top.width);
  top.height -= 9;
  EXPECT_FALSE(ReadMatrix(top).read);
}

// Any one module of the mapping matrix printed wrong is corrected; with
// more wrong modules than the code can mend the symbol is refused, never
// read as other data.
TEST(DataMatrix, WrongModulesAreCorrectedOrRefused) {
  for (int index : {0, 1, 3, 14}) {
    const DataMatrixSymbol& symbol = DataMatrixSymbols()[index];
    const ModuleMatrix clean = MatrixFromHex(symbol.rows, symbol.columns);
    const int rows = static_cast<int>(clean.size());
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < symbol.columns - 1; ++c) {
        ModuleMatrix flipped = clean;
        flipped[r][c] = flipped[r][c] == '1' ? '0' : '1';
        const Reading read = ReadMatrix(RenderMatrix(flipped, {2, 0, 0, 0, 3}));
        const std::string where =
            std::string(symbol.command) + " module " + std::to_string(r) + "," + std::to_string(c);
        ASSERT_TRUE(read.read) << where;
        EXPECT_EQ(read.text, symbol.text) << where;
        EXPECT_LE(read.corrected, 1) << where;
      }
    std::mt19937 random(index);
    int refused = 0;
    for (int trial = 0; trial < 200; ++trial) {
      ModuleMatrix damaged = clean;
      for (int k = 0; k < 12; ++k) {
        const int r = 1 + static_cast<int>(random() % (rows - 2));
        const int c = 1 + static_cast<int>(random() % (symbol.columns - 2));
        damaged[r][c] = damaged[r][c] == '1' ? '0' : '1';
      }
      const Reading read = ReadMatrix(RenderMatrix(damaged, {2, 0, 0, 0, 3}));
      if (read.read) {
        EXPECT_EQ(read.text, symbol.text) << symbol.command << " trial " << trial;
      } else {
        ++refused;
      }
    }
    EXPECT_GT(refused, 0) << symbol.command;
  }
}

// Reed-Solomon blocks from dmtxwrite's listing of "AB\x01\xffCD" (8 data and
// 10 error correction codewords): up to five wrong codewords anywhere are
// mended, six are refused and leave the block as it was.
TEST(ReedSolomon, CorrectsUpToHalfTheCheckCodewords) {
  const std::vector<uint8_t> good =
      Bytes({231, 50, 2, 153, 237, 129, 91, 241, 213, 244, 73, 120, 96, 87, 184, 179, 250, 118});
  std::vector<uint8_t> block = good;
  EXPECT_EQ(CorrectReedSolomonBlock(block.data(), 18, 10), 0);
  std::mt19937 random(7);
  for (int errors = 1; errors <= 5; ++errors)
    for (int trial = 0; trial < 50; ++trial) {
      block = good;
      std::vector<int> positions(18);
      for (int i = 0; i < 18; ++i) positions[i] = i;
      std::shuffle(positions.begin(), positions.end(), random);
      for (int e = 0; e < errors; ++e)
        block[positions[e]] ^= static_cast<uint8_t>(1 + random() % 255);
      ASSERT_EQ(CorrectReedSolomonBlock(block.data(), 18, 10), errors) << errors;
      EXPECT_EQ(block, good);
    }
  int refused = 0;
  for (int trial = 0; trial < 50; ++trial) {
    block = good;
    for (int e = 0; e < 6; ++e) block[e * 3] ^= static_cast<uint8_t>(1 + random() % 255);
    const std::vector<uint8_t> damaged = block;
    const int fixed = CorrectReedSolomonBlock(block.data(), 18, 10);
    if (fixed < 0) {
      ++refused;
      EXPECT_EQ(block, damaged);
    }
  }
  EXPECT_GT(refused, 40);
}

// The encodation modes on hand-made codewords: what encoders rarely write
// and what the standard's rules settle.
TEST(DataMatrix, EncodationModes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> codewords;
    std::vector<int32_t> symbols;
  };
  const int kFNC1 = -1;
  const Case cases[] = {
      {"pad ends the data", Bytes({66, 129, 67, 68}), {'A'}},
      {"upper shift", Bytes({235, 66, 67}), {'A' + 128, 'B'}},
      {"FNC1 in ASCII", Bytes({232, 131, 132}), {kFNC1, '0', '1', '0', '2'}},
      {"C40 triple ending in Z", Join({Bytes({230}), Triple(14, 15, 39)}), {'A', 'B', 'Z'}},
      {"C40 shift 1 control character",
       Join({Bytes({230}), Triple(0, 29, 14), Bytes({254})}),
       {29, 'A'}},
      {"C40 shift 2 FNC1 ends a field",
       Join({Bytes({230}), Triple(5, 1, 27), Triple(6, 7, 3)}),
       {'1', kFNC1, '2', '3', ' '}},
      {"C40 shift 2 upper shift",
       Join({Bytes({230}), Triple(1, 30, 14), Bytes({254})}),
       {'A' + 128}},
      {"C40 shift 3 DEL", Join({Bytes({230}), Triple(2, 31, 14)}), {127, 'A'}},
      {"Text basic set and shift 3",
       Join({Bytes({239}), Triple(14, 2, 1), Triple(2, 27, 3)}),
       {'a', 'A', '{', ' '}},
      {"X12",
       Join({Bytes({238}), Triple(0, 1, 2), Triple(3, 4, 39)}),
       {'\r', '*', '>', ' ', '0', 'Z'}},
      {"single codeword after C40 is ASCII",
       Join({Bytes({230}), Triple(14, 15, 16), Bytes({50})}),
       {'A', 'B', 'C', '1'}},
      {"EDIFACT unlatch after two values",
       // values 1 ('A'), 31 (unlatch): 000001 011111 0000 -> 0x05, 0xF0; then ASCII 'B'
       Bytes({240, 0x05, 0xF0, 67}),
       {'A', 'B'}},
      {"EDIFACT four values then two ASCII codewords",
       // 'A','B','C','D' = 1,2,3,4: 000001 000010 000011 000100
       Bytes({240, 0x04, 0x20, 0xC4, 66, 67}),
       {'A', 'B', 'C', 'D', 'A', 'B'}},
      {"Base 256 returns to ASCII",
       Bytes({231, Randomised(2, 2), Randomised(0xFF, 3), Randomised(0x00, 4), 66}),
       {0xFF, 0x00, 'A'}},
      {"Base 256 to the end",
       Bytes({231, Randomised(0, 2), Randomised(7, 3), Randomised(8, 4)}),
       {7, 8}},
      {"ECI designator of one codeword", Bytes({241, 27, 66}), {'A'}},
      {"ECI designator of two codewords", Bytes({241, 130, 5, 66}), {'A'}},
      {"ECI designator of three codewords", Bytes({241, 200, 5, 6, 66}), {'A'}},
      {"structured append", Bytes({233, 0x12, 10, 20, 66}), {'A'}},
  };
  for (const Case& c : cases) {
    CBarCodeInformation result;
    ASSERT_TRUE(
        DecodeDataMatrixCodewords(c.codewords.data(), static_cast<int>(c.codewords.size()), result))
        << c.what;
    EXPECT_EQ(std::vector<int32_t>(result.symbols, result.symbols + result.symbolCount), c.symbols)
        << c.what;
    std::string text;
    for (int32_t v : c.symbols)
      if (v >= 0) text.push_back(static_cast<char>(v));
    EXPECT_EQ(result.DetailText(0), text) << c.what;
  }
}

TEST(DataMatrix, InvalidCodewordsFail) {
  const std::vector<uint8_t> cases[] = {
      Bytes({0}),                                        // not an ASCII value
      Bytes({66, 242}),                                  // above the last latch
      Join({Bytes({230}), Triple(1, 28, 14)}),           // shift 2 has no value 28
      Bytes({230, 255, 255}),                            // a first value of 40
      Bytes({241}),                                      // ECI without its designator
      Bytes({233, 1, 2}),                                // structured append cut short
      Bytes({231, Randomised(5, 2), Randomised(1, 3)}),  // Base 256 longer than the data
  };
  for (const auto& codewords : cases) {
    CBarCodeInformation result;
    EXPECT_FALSE(
        DecodeDataMatrixCodewords(codewords.data(), static_cast<int>(codewords.size()), result));
  }
  // More values than a result holds.
  std::vector<uint8_t> digits(150, 130 + 12);
  CBarCodeInformation result;
  EXPECT_FALSE(DecodeDataMatrixCodewords(digits.data(), static_cast<int>(digits.size()), result));
  digits.resize(126);
  EXPECT_TRUE(DecodeDataMatrixCodewords(digits.data(), static_cast<int>(digits.size()), result));
  EXPECT_EQ(result.DetailText(0).size(), 252u);
}

// The reader finds every symbol turned by 180 degrees (its strip read from
// the last pixel back); a symbol mirrored top to bottom is no symbol.
TEST(DataMatrixReader, SymbolsTurnedHalfWayRead) {
  for (const DataMatrixSymbol& symbol : DataMatrixSymbols()) {
    Strip strip = RenderMatrix(MatrixFromHex(symbol.rows, symbol.columns), {3, 0.3, 0, 0, 3});
    std::reverse(strip.pixels.begin(), strip.pixels.end());
    CBarCodeReader reader;
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 300);
    bool found = false;
    for (const CBarCodeInformation* r : reader.Pending())
      found = found || (r->kind == kBarCodeDataMatrix && r->DetailText(0) == symbol.text);
    EXPECT_TRUE(found) << symbol.command;

    Strip mirrored = strip;
    for (int y = 0; y < strip.height; ++y)
      std::memcpy(mirrored.pixels.data() + static_cast<size_t>(y) * strip.width,
                  strip.Row(strip.height - 1 - y), strip.width);
    CBarCodeReader other;
    other.ReadStrip(mirrored.pixels.data(), mirrored.width, mirrored.height, mirrored.height / 2,
                    300);
    for (const CBarCodeInformation* r : other.Pending())
      EXPECT_NE(r->kind, kBarCodeDataMatrix) << symbol.command;
  }
}
