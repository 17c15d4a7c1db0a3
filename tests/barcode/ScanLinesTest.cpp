/*
 * Checks how pixel rows become lists of element widths. Widths are counted in 255ths of a pixel,
 * so a grey pixel can be split between its neighbours without loss and an extracted row adds up to
 * 255 times its pixel count. The first tests extract single rows; the later ones pass a small
 * strip, in which runs of identical rows are gathered into groups and kept both forwards and
 * backwards.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "StripRenderer.h"
#include "barcode/BarCodeScanLines.h"

namespace {

// An empty result means that the row was refused.
std::vector<int32_t> Widths(std::vector<uint8_t> row) {
  SBarCodeRowWidths out;
  if (!ExtractRowWidths(row.data(), static_cast<int>(row.size()), out)) return {};
  return out.widths;
}

// Two copies of each row, so that every row forms a group.
std::vector<uint8_t> Doubled(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> pixels;
  for (const auto& row : rows)
    for (int k = 0; k < 2; ++k) pixels.insert(pixels.end(), row.begin(), row.end());
  return pixels;
}

}  // namespace

TEST(ScanLines, EdgePixelsSplitBetweenNeighbours) {
  // The grey 100 gives 255 - 100 = 155 to the black before it, 510 + 155 = 665, and leaves 100 as
  // a white element; the sum is 5 * 255 = 1275.
  EXPECT_EQ(Widths({0, 0, 100, 0, 0}), (std::vector<int32_t>{665, 100, 510}));
  // Two greys between blacks make one white element, 100 + 50; the last black gets 205 + 255 =
  // 460.
  EXPECT_EQ(Widths({0, 0, 100, 50, 0}), (std::vector<int32_t>{665, 150, 460}));
  EXPECT_EQ(Widths({0, 128, 255, 255}), (std::vector<int32_t>{382, 638}));
  EXPECT_EQ(Widths({255, 255, 0, 0, 255}), (std::vector<int32_t>{510, 510, 255}));
  EXPECT_EQ(Widths({255, 255, 255}), (std::vector<int32_t>{765}));
}

TEST(ScanLines, RowsThatCannotBePlaced) {
  EXPECT_TRUE(Widths({128, 0, 0}).empty());            // starts in between
  EXPECT_TRUE(Widths({0, 0, 100, 200, 255}).empty());  // edge blurred over two pixels
  EXPECT_TRUE(Widths({0, 0, 0, 100}).empty());         // edge in the last pixel
}

TEST(ScanLines, RenderedRowsAddUpToTheRowWidth) {
  const std::string modules = ModulesFromDump("AE C4 A1 32 14 CA AE 48 B9 9B 97 2A");
  for (double offset : {0.0, 0.3, 0.77})
    for (double gain : {-0.2, 0.2}) {
      const Strip s = RenderStrip(modules, {2.0, offset, gain, 9, 2});
      SBarCodeRowWidths row;
      ASSERT_TRUE(ExtractRowWidths(s.Row(0), s.width, row)) << offset << " " << gain;
      EXPECT_EQ(std::accumulate(row.widths.begin(), row.widths.end(), int64_t{0}),
                int64_t{255} * s.width);
      // The symbol has 30 bars and 29 spaces, and the quiet zones add one element at either end.
      EXPECT_EQ(row.elementCount, 61);
      EXPECT_EQ(row.smallestWidth, *std::min_element(row.widths.begin(), row.widths.end()));
    }
}

TEST(ScanLines, GroupsOfIdenticalRows) {
  const std::vector<uint8_t> white(6, 255), bars{255, 0, 0, 255, 0, 255};
  std::vector<uint8_t> pixels = Doubled({white, bars});
  pixels.insert(pixels.end(), bars.begin(), bars.end());  // third identical row
  SBarCodeScanLines lines;
  ASSERT_TRUE(ExtractScanLines(lines, pixels.data(), 6, 5, 2));
  ASSERT_EQ(lines.groupCount, 2);
  EXPECT_EQ(lines.forward[0].elementCount, 1);
  EXPECT_EQ(lines.forward[1].rowCount, 3);
  EXPECT_EQ(lines.forward[1].widths, (std::vector<int32_t>{255, 510, 255, 255, 255}));
  EXPECT_EQ(lines.backward[1].widths, (std::vector<int32_t>{255, 255, 255, 510, 255}));
  EXPECT_EQ(lines.backward[1].smallestWidth, 255);
}

TEST(ScanLines, NoTwoEqualRowsGivesNothing) {
  const std::vector<uint8_t> pixels{255, 0, 255, 0, 0, 255, 255, 255, 0};
  SBarCodeScanLines lines;
  // The middle row 0, 0, 255 could be read, but the fallback to it needs a group of equal rows
  // that failed, and here no group exists.
  EXPECT_FALSE(ExtractScanLines(lines, pixels.data(), 3, 3, 1));
  EXPECT_EQ(lines.groupCount, 0);
  EXPECT_FALSE(ExtractScanLines(lines, pixels.data(), 0, 3, 1));
  EXPECT_FALSE(ExtractScanLines(lines, nullptr, 3, 3, 1));
}

// A group whose row cannot be extracted is skipped; the others are kept.
TEST(ScanLines, UnreadableGroupIsSkipped) {
  const std::vector<uint8_t> grey{128, 128, 128, 128}, bars{255, 0, 255, 255};
  const std::vector<uint8_t> pixels = Doubled({grey, bars});
  SBarCodeScanLines lines;
  // The middle row passed is a grey one, so the widths must come from the second group and not
  // from the fallback.
  ASSERT_TRUE(ExtractScanLines(lines, pixels.data(), 4, 4, 0));
  ASSERT_EQ(lines.groupCount, 1);
  EXPECT_EQ(lines.forward[0].widths, (std::vector<int32_t>{255, 255, 510}));
}

// When no group can be extracted the middle row is read alone.
TEST(ScanLines, MiddleRowFallback) {
  const std::vector<uint8_t> pixels{128, 128, 128, 128, 128, 128, 0, 0, 255};
  SBarCodeScanLines lines;
  // The two grey rows form a group that cannot be extracted, which leads to row 2 alone: 0, 0, 255
  // gives 510 and 255.
  ASSERT_TRUE(ExtractScanLines(lines, pixels.data(), 3, 3, 2));
  ASSERT_EQ(lines.groupCount, 1);
  EXPECT_EQ(lines.forward[0].rowCount, 1);
  EXPECT_EQ(lines.forward[0].widths, (std::vector<int32_t>{510, 255}));
  EXPECT_FALSE(ExtractScanLines(lines, pixels.data(), 3, 3, 0));  // middle row unreadable
  EXPECT_FALSE(ExtractScanLines(lines, pixels.data(), 3, 3, 7));  // out of the strip
}
