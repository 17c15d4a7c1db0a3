// The swatch sheet's grid: the grid of cyan 50 %, magenta 20 % with steps of
// 5 dumped as text against a golden file, clamping at the edges, a chosen
// cell as the new centre, the axis fallbacks, the spot share, the z axis
// rules and the axis buttons.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Client/inks/logic/SwatchGrid.h"

namespace {

using namespace inkrules;

std::string Dump(const SwatchGrid& grid) {
  std::ostringstream out;
  char line[256];
  for (const SwatchItem& item : grid.items) {
    std::snprintf(line, sizeof line,
                  "%s | %s | %s | %s | cmyk %.3f %.3f %.3f %.3f | shown %.3f %.3f %.3f %.3f | "
                  "spot %.3f%s\n",
                  item.swatchIndexId.c_str(), item.vPercent.c_str(), item.hPercent.c_str(),
                  item.zPercent.c_str(), item.cmykColor.cyan, item.cmykColor.magenta,
                  item.cmykColor.yellow, item.cmykColor.black, item.swatchColor.cyan,
                  item.swatchColor.magenta, item.swatchColor.yellow, item.swatchColor.black,
                  item.swatchSpotValue, item.swatchSelected ? " | selected" : "");
    out << line;
    std::string tip = item.swatchTip;
    for (char& c : tip)
      if (c == '\n') c = '/';
    out << "  tip " << tip << "\n";
  }
  out << "z " << grid.zAxisPercentLabel << "\n";
  return out.str();
}

SwatchGridRequest C50M20() {
  SwatchGridRequest r;
  r.color = {0.5, 0.2, 0, 0.1, 1};
  r.selectedSpotValue = 0.3;
  r.spotColor = {0, 0, 1, 0, 1};
  r.verticalAxisType = kAxisCyan;
  r.horizontalAxisType = kAxisMagenta;
  r.zAxisType = kAxisSpot;
  r.showZLabel = true;
  return r;
}

TEST(SwatchGrid, CyanFiftyMagentaTwentyMatchesTheGoldenDump) {
  const std::string dump = Dump(BuildSwatchGrid(C50M20()));
  const std::string path = INKS_GOLDEN_DIR "/swatch-grid-c50-m20.txt";
  if (std::getenv("INKS_WRITE_GOLDEN")) std::ofstream(path) << dump;
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(dump, golden.str());
}

TEST(SwatchGrid, RowsAndColumnsStepAroundTheCentre) {
  const SwatchGrid grid = BuildSwatchGrid(C50M20());
  ASSERT_EQ(grid.items.size(), 25u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(grid.items[static_cast<size_t>(i * 5)].cmykColor.cyan, 0.40 + 0.05 * i, 1e-9);
    EXPECT_NEAR(grid.items[static_cast<size_t>(i)].cmykColor.magenta, 0.10 + 0.05 * i, 1e-9);
  }
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(grid.items[i].swatchSelected, i == 12) << i;
  EXPECT_EQ(grid.items[12].vPercent, "C: 50.0%");
  EXPECT_EQ(grid.items[12].hPercent, "M: 20.0%");
  // The shown colour carries the spot share; the CMYK colour does not.
  EXPECT_NEAR(grid.items[12].swatchColor.yellow, 0.3, 1e-9);
  EXPECT_EQ(grid.items[12].cmykColor.yellow, 0);

  // Cell 7 becomes the new centre.
  SwatchGridRequest again = C50M20();
  again.color = grid.items[7].cmykColor;
  again.selectedSpotValue = grid.items[7].swatchSpotValue;
  const SwatchGrid moved = BuildSwatchGrid(again);
  EXPECT_EQ(moved.items[12].cmykColor, grid.items[7].cmykColor);
  EXPECT_NEAR(moved.items[0].cmykColor.cyan, 0.35, 1e-9);
}

TEST(SwatchGrid, EdgesClampAndFallbacks) {
  SwatchGridRequest r = C50M20();
  r.color.magenta = 0.03;
  const SwatchGrid grid = BuildSwatchGrid(r);
  const double expected[] = {0, 0, 3, 8, 13};
  for (size_t q = 0; q < 5; ++q)
    EXPECT_NEAR(grid.items[q].cmykColor.magenta * 100, expected[q], 1e-9) << q;

  // Types outside the range: vertical cyan, horizontal black, z spot; z 0
  // stays none with an empty value.
  r.verticalAxisType = 9;
  r.horizontalAxisType = -1;
  r.zAxisType = 6;
  const SwatchGrid fallback = BuildSwatchGrid(r);
  EXPECT_EQ(fallback.verticalAxisType, kAxisCyan);
  EXPECT_EQ(fallback.horizontalAxisType, kAxisBlack);
  EXPECT_EQ(fallback.zAxisType, kAxisSpot);
  EXPECT_EQ(fallback.zAxisPercentLabel, "S: 30.0%");
  r.zAxisType = kAxisNone;
  r.showZLabel = false;
  const SwatchGrid noZ = BuildSwatchGrid(r);
  EXPECT_EQ(noZ.zAxisPercentLabel, "-: 0.0%");
  EXPECT_EQ(noZ.items[3].zPercent, "");

  // A share of 0 shows the CMYK colour itself; 0.5 adds half the spot.
  EXPECT_EQ(SpotWeightedColor({0.1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, 0), (CMYKA{0.1, 0, 0, 0, 1}));
  EXPECT_EQ(SpotWeightedColor({0.1, 0, 0, 0, 1}, {0, 1, 0.5, 0, 1}, 0.5),
            (CMYKA{0.1, 0.5, 0.25, 0, 1}));
}

TEST(SwatchGrid, ZAxisRulesAndButtons) {
  struct Check {
    bool on;
    int v, h, z;
  } const checks[] = {{true, kAxisCyan, kAxisMagenta, kAxisSpot},
                      {true, kAxisSpot, kAxisBlack, kAxisYellow},
                      {true, kAxisCyan, kAxisSpot, kAxisBlack},
                      {false, kAxisCyan, kAxisMagenta, kAxisNone}};
  for (const Check& c : checks) EXPECT_EQ(ZAxisTypeForCheck(c.on, c.v, c.h), c.z);

  // Decrease (tag 41) at spot 2 % with step 5: 0 %; black steps up to 100.
  const ZStep down = StepZAxis({0.5, 0, 0, 0, 1}, 0.02, kAxisSpot, 5, kZDecreaseTag);
  EXPECT_EQ(down.spotValue, 0);
  const ZStep up = StepZAxis({0.5, 0, 0, 0.97, 0.3}, 0.02, kAxisBlack, 5, 42);
  EXPECT_EQ(up.color, (CMYKA{0.5, 0, 0, 1, 1}));
  EXPECT_EQ(up.spotValue, 0.02);
  EXPECT_EQ(StepZAxis({0.5, 0, 0, 0, 0.3}, 0.02, kAxisNone, 5, 42).color,
            (CMYKA{0.5, 0, 0, 0, 0.3}));

  // Black on the vertical axis disables black on the others.
  const AxisButtons b = AxisButtonStates(kAxisBlack, kAxisMagenta, kAxisSpot);
  EXPECT_TRUE(b.on[0][3] && !b.on[0][0]);
  EXPECT_FALSE(b.enabled[1][3]);
  EXPECT_FALSE(b.enabled[2][3]);
  EXPECT_TRUE(b.enabled[0][3]);
  EXPECT_FALSE(b.enabled[0][4]);  // spot is the z axis's
  EXPECT_EQ(SavedStep(2.5), 2);
}

}  // namespace
