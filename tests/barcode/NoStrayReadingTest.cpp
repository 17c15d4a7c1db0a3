// Readings where there is no such symbol, on symbols drawn by zint at build
// time (make_zint_fixtures.py): no pharmacode in the rows of a DataMatrix
// symbol, no GS1 data in a Code 128 symbol without FNC1 first; and the
// symbols that are there still read, pharmacodes with little paper around.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Readings.h"
#include "ResultText.h"
#include "StripRenderer.h"
#include "barcode/BarCodeReader.h"

#if __has_include("ZintFixtures.h")
#include "ZintFixtures.h"
#define HAVE_ZINT_FIXTURES 1
#endif

namespace {

struct Fixture {
  const char* options;
  const char* data;
};

// A symbol as zint draws it; the build writes its module rows.
constexpr Fixture Zint(const char* options, const char* data) {
  return {options, data};
}

#ifdef HAVE_ZINT_FIXTURES

std::string Describe(const Readings& readings) {
  std::string text;
  for (const auto& [kind, reading] : readings)
    text += std::string(BarCodeKindName(kind)) + " " + reading + "; ";
  return text.empty() ? "nothing" : text;
}

// The rows of a dump as '1' (ink) and '0' modules, cut to the symbol's width:
// the length of a linear row, the solid bottom row of a DataMatrix symbol.
ModuleMatrix RowsOf(const Fixture& f) {
  const auto found = ZintDumps().find({f.options, f.data});
  if (found == ZintDumps().end()) return {};
  ModuleMatrix rows;
  std::string line;
  for (size_t at = 0; at <= found->second.size(); ++at) {
    if (at < found->second.size() && found->second[at] != '\n') {
      line += found->second[at];
      continue;
    }
    std::string bits;
    for (char c : line) {
      const int v = c >= 'A' ? c - 'A' + 10 : c - '0';
      if (c == ' ') continue;
      for (int b = 3; b >= 0; --b) bits.push_back((v >> b) & 1 ? '1' : '0');
    }
    rows.push_back(bits);
    line.clear();
  }
  if (rows.size() == 1) return {ModulesFromDump(found->second)};
  const size_t width = rows.back().find('0');
  for (std::string& row : rows) row.resize(std::min(row.size(), width));
  return rows;
}

// `pixels` of paper added on every side.
Strip WithMargin(const Strip& s, int pixels) {
  Strip out;
  out.width = s.width + 2 * pixels;
  out.height = s.height + 2 * pixels;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 255);
  for (int y = 0; y < s.height; ++y)
    std::copy(s.Row(y), s.Row(y) + s.width,
              out.pixels.begin() + static_cast<size_t>(y + pixels) * out.width + pixels);
  return out;
}

#endif

}  // namespace

// Each symbol at 1, 2 and 3 pixels a module as zint draws it by default
// (linear symbols without a quiet zone, a DataMatrix symbol with its one
// module) and 10 pixels of paper around, as a rectangle marked loosely
// around it: exactly the readings listed, in the reader's order.
TEST(StrayReadings, ZintSymbolsGiveTheirReadingsAndNoOthers) {
#ifndef HAVE_ZINT_FIXTURES
  GTEST_SKIP() << "zint was not found when the tests were built";
#else
  constexpr double kAll = 0;  // every scale
  struct Case {
    Fixture symbol;
    double ppm;  // kAll, or the one scale at which the readings hold
    Readings readings;
  };
  // The rows of these DataMatrix symbols held runs of bars of a pharmacode's
  // form with white around them in the same rows.
  const Fixture matrices[] = {
      Zint("-b DATAMATRIX --square", "ltizeJFbBHyj4R81ryev B9up"),
      Zint("-b DATAMATRIX --square", "Dsphey"),
      Zint("-b DATAMATRIX --square", "tXb"),
      Zint("-b DATAMATRIX --square", "h0bhiKN"),
      Zint("-b DATAMATRIX --square", "r b5vHC1wSJX T0Bi7"),
      Zint("-b DATAMATRIX --square", "YxRyE7WBoLDrE0RpLQOC4uRK8vXPcY"),
  };
  std::vector<Case> cases = {
      // Code 128 in code sets C, B and A whose data spell application
      // identifiers, without FNC1: no GS1 data.
      {Zint("-b CODE128", "92398875"), kAll, {{kBarCodeCode128, "92398875"}}},
      {Zint("-b CODE128", "10ABC123"), kAll, {{kBarCodeCode128, "10ABC123"}}},
      {Zint("-b CODE128 --esc", "10\\x01AB"),
       kAll,
       {{kBarCodeCode128,
         "10\x01"
         "AB"}}},
      {Zint("-b CODE128", "0112345678901231"), kAll, {{kBarCodeCode128, "0112345678901231"}}},
      // GS1-128 and GS1 DataMatrix: FNC1 first.
      {Zint("-b GS1_128", "[10]ABC123[17]250101"),
       kAll,
       {{kBarCodeGS1, "(Batch Number)ABC123(Expiration Date)250101"},
        {kBarCodeCode128, "10ABC12317250101"}}},
      {Zint("-b DATAMATRIX --square --gs1", "[01]09501101530003[17]250101[10]ABC123"),
       2,
       {{kBarCodeGS1, "(SSCC-14)09501101530003(Expiration Date)250101(Batch Number)ABC123"},
        {kBarCodeDataMatrix,
         "010950110153000317250101"
         "10ABC123"}}},
      // Pharmacodes of 3 to 16 bars.
      {Zint("-b PHARMA", "8"), kAll, {{kBarCodePharmacode, "8"}}},
      {Zint("-b PHARMA", "1234"), kAll, {{kBarCodePharmacode, "1234"}}},
      {Zint("-b PHARMA", "100000"), kAll, {{kBarCodePharmacode, "100000"}}},
      {Zint("-b PHARMA", "131069"), kAll, {{kBarCodePharmacode, "131069"}}},
  };
  // DataMatrix symbols read at 2 and 3 pixels a module; at 1 their rows are
  // one pixel high and nothing reads.
  for (const Fixture& matrix : matrices) {
    cases.push_back({matrix, 1, {}});
    for (double ppm : {2.0, 3.0})
      cases.push_back({matrix, ppm, {{kBarCodeDataMatrix, matrix.data}}});
  }

  for (const Case& c : cases) {
    const ModuleMatrix rows = RowsOf(c.symbol);
    ASSERT_FALSE(rows.empty()) << c.symbol.options << " " << c.symbol.data;
    for (double ppm : {1.0, 2.0, 3.0}) {
      if (c.ppm != kAll && c.ppm != ppm) continue;
      const bool matrix = rows.size() > 1;
      const Strip drawn = matrix ? RenderMatrix(rows, {.pixelsPerModule = ppm, .quietModules = 1})
                                 : RenderStrip(rows[0], {.pixelsPerModule = ppm,
                                                         .quietModules = 0,
                                                         .rows = static_cast<int>(15 * ppm)});
      const Readings got = ReadingsOf(WithMargin(drawn, 10));
      EXPECT_EQ(got, c.readings) << c.symbol.options << " -d " << c.symbol.data << " at " << ppm
                                 << " px a module: " << Describe(got);
    }
  }
#endif
}

// Symbologies without a check to rely on (MSI, the pharmacode) read only
// bars that stand alone: other ink touching them above or below (the next
// rows of a matrix symbol, the strokes of text) makes them no symbol, a
// white row between them and it does not.
TEST(StrayReadings, OtherInkTouchingTheBars) {
  struct Symbol {
    const char* what;
    const char* dump;
    Readings readings;
  };
  const Symbol symbols[] = {
      // zint -b MSI_PLESSEY -d 1234, zint -b PHARMA -d 123
      {"MSI", "D2 4D 26 92 6D 34 92", {{kBarCodeMSI, "1234"}}},
      {"pharmacode", "E7 39 C9", {{kBarCodePharmacode, "123"}}},
  };
  const std::vector<uint8_t> other = {0, 0, 0, 255, 255, 255, 255};
  struct Around {
    const char* what;
    bool above;
    int whiteRows;
    bool reads;
  };
  const Around arounds[] = {
      {"touching above", true, 0, false},
      {"touching below", false, 0, false},
      {"a white row above", true, 1, true},
      {"a white row below", false, 1, true},
  };
  for (const Symbol& symbol : symbols)
    for (const Around& around : arounds) {
      Strip strip = RenderStrip(ModulesFromDump(symbol.dump), {.pixelsPerModule = 3, .rows = 6});
      AddRows(strip, around.whiteRows, {255}, around.above);
      AddRows(strip, 3, other, around.above);
      EXPECT_EQ(ReadingsOf(strip), around.reads ? symbol.readings : Readings{})
          << symbol.what << ", other ink " << around.what;
    }
}
