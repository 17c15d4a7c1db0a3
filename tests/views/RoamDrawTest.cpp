// Drawing an update rectangle: white beyond the page with the page edge on
// column W and row H, tiles requested only inside the page and each drawn
// once however many calls it takes, the engine's failures painted red or
// orange without overlays, and the grid by its table.
#include <gtest/gtest.h>

#include <set>

#include "ViewsTestSupport.h"
#include "pagebuffer/PageBuffer.h"

using namespace viewstest;

TEST(RoamDraw, DetachedPaintsWhiteAndAnEngineNotReadyRed) {
  RecordingPane pane;
  pane.Draw({0, 0, 9, 9});
  EXPECT_EQ(pane.ops, std::vector<Op>({{"white", 0, 0, 9, 9}}));

  Page page(300, 200);
  ASSERT_TRUE(page.configured);
  Attach(pane, page.roam);
  page.roam.SetReady(false);
  pane.ops.clear();
  pane.Draw({5, 6, 7, 8});
  EXPECT_EQ(pane.ops, std::vector<Op>({{"red", 5, 6, 7, 8}}));
  EXPECT_EQ(pane.drawingDepth, 0);
}

TEST(RoamDraw, BeyondThePageIsWhiteWithTheEdgeOnColumnWAndRowH) {
  Page page(300, 200);
  ASSERT_TRUE(page.configured);
  RecordingPane pane({400, 300});
  Attach(pane, page.roam);
  pane.Draw({0, 0, 399, 299});
  EXPECT_EQ(pane.OpsOf("white"),
            std::vector<Op>({{"white", 301, 0, 399, 299}, {"white", 0, 201, 399, 299}}));
  EXPECT_EQ(pane.OpsOf("line:black"),
            std::vector<Op>({{"line:black", 300, 0, 300, 200}, {"line:black", 0, 200, 300, 200}}));
  ASSERT_EQ(page.roam.requests.size(), 1u);
  const TileRect asked = page.roam.requests[0];
  EXPECT_EQ(asked.right, 299);
  EXPECT_EQ(asked.bottom, 199);
  EXPECT_EQ(pane.OpsOf("tile"), std::vector<Op>({{"tile", 0, 0, 256, 1}, {"tile", 256, 0, 44, 1}}));
  EXPECT_EQ(pane.drawingDepth, 0);

  // An update inside the page erases nothing and asks for its own part.
  pane.ops.clear();
  page.roam.requests.clear();
  pane.Draw({10, 20, 30, 40});
  EXPECT_TRUE(pane.OpsOf("white").empty());
  ASSERT_EQ(page.roam.requests.size(), 1u);
  EXPECT_EQ(page.roam.requests[0].left, 10);
  EXPECT_EQ(page.roam.requests[0].bottom, 40);
}

TEST(RoamDraw, EngineFailuresPaintTheRequestWithoutOverlays) {
  struct Case {
    const char* name;
    TileResult second;  // the answer after one call that delivered a tile
    bool advances;      // whether that first call advanced the skip count
    const char* erase;
  };
  const Case cases[] = {
      {"failed", TileResult::kFailed, true, "red"},
      {"nothing shown", TileResult::kNothingShown, true, "orange"},
      {"more without progress", TileResult::kMore, false, "red"},
  };
  Page page(600, 500);
  ASSERT_TRUE(page.configured);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPane pane({600, 500});
    Attach(pane, page.roam, {.gridMode = GridMode::kLines});
    int calls = 0;
    page.roam.script = [&](ScriptedRoam& roam, const TileRect& rect, CBitmap** tiles,
                           int32_t& skip) {
      ++calls;
      if (calls == 1) {
        int32_t one = 0;
        CBitmap* all[kMaxTilesPerCall + 1] = {};
        roam.RealTiles(rect, all, one);
        tiles[0] = all[0];
        tiles[1] = nullptr;
        if (c.advances) skip += 1;
        return TileResult::kMore;
      }
      if (calls > 5) return TileResult::kComplete;  // the loop should have stopped
      return c.second;
    };
    pane.Draw({0, 0, 599, 499});
    EXPECT_LE(calls, c.advances ? 2 : 1);
    ASSERT_FALSE(pane.ops.empty());
    // The tile drawn first stays under the erase of the whole request.
    EXPECT_EQ(pane.ops.front(), (Op{"tile", 0, 0, 256, 1}));
    EXPECT_EQ(pane.ops.back(), (Op{c.erase, 0, 0, 599, 499}));
    EXPECT_TRUE(pane.OpsOf("line:grey").empty());
    EXPECT_EQ(pane.drawingDepth, 0);
  }
  page.roam.script = nullptr;
}

TEST(RoamDraw, MoreThan121TilesTakeSeveralCallsAndEachTileIsDrawnOnce) {
  Page page(13 * 256 + 10, 12 * 256);  // 14 x 12 = 168 tiles
  ASSERT_TRUE(page.configured);
  RecordingPane pane({13 * 256 + 10, 12 * 256});
  Attach(pane, page.roam);
  pane.Draw({0, 0, 13 * 256 + 9, 12 * 256 - 1});
  EXPECT_GE(page.roam.requests.size(), 2u);
  for (const TileRect& r : page.roam.requests) {
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 13 * 256 + 9);
  }
  std::set<std::pair<int32_t, int32_t>> origins;
  for (const Op& op : pane.OpsOf("tile")) EXPECT_TRUE(origins.insert({op.a, op.b}).second);
  EXPECT_EQ(origins.size(), 14u * 12u);
}

TEST(RoamGrid, StepsFollowTheSpacingOrTheTable) {
  struct Case {
    double ppu;
    float spacing;
    double minor, major;
  };
  const double cm72 = 72 * 0.39370078740157477;  // 28.35 pixels a centimetre
  const Case cases[] = {
      {cm72, 0.1f, 0.1, 0.5},              // 2.8 pixels: kept
      {cm72, 0.05f, 2 / cm72, 10 / cm72},  // 1.4 pixels: raised to 2
      {0.5, 0, 20, 100},
      {1.99, 0, 20, 100},
      {2, 0, 10, 50},
      {5.9, 0, 5, 25},
      {8, 0, 4, 20},
      {12, 0, 2, 10},
      {25, 0, 1, 5},
      {cm72, 0, 0.8, 4},
      {50, 0, 0.4, 2},
      {125, 0, 0.2, 1},
      {300, 0, 0.1, 0.5},
      {400, 0, 0.05, 0.25},
      {500, 0, 0.04, 0.2},
      {1000, 0, 0.02, 0.1},
      {1001, 0, 0.01, 0.05},
  };
  for (const Case& c : cases) {
    const GridSteps s = ComputeGridSteps(c.ppu, c.spacing);
    EXPECT_NEAR(s.minor, c.minor, 1e-6) << c.ppu << " " << c.spacing;
    EXPECT_NEAR(s.major, c.major, 1e-6) << c.ppu << " " << c.spacing;
  }
}

namespace {

// The x of the vertical grid lines drawn over an update of a 72 dpi page
// shown in centimetres.
std::vector<int32_t> VerticalGridLines(float spacing, int32_t dpi = 72) {
  Page page(400, 300, dpi);
  if (!page.configured) return {-1};
  RecordingPane pane({400, 300});
  Attach(pane, page.roam,
         {.gridMode = GridMode::kLines,
          .gridSpacing = spacing,
          .lengthUnit = LengthUnit::kCentimetre});
  pane.Draw({0, 0, 399, 299});
  std::vector<int32_t> xs;
  for (const Op& op : pane.ops)
    if ((op.kind == "line:grey" || op.kind == "line:lightgrey") && op.a == op.c && op.b == 0)
      xs.push_back(op.a);
  return xs;
}

}  // namespace

TEST(RoamGrid, MinorStepsOfAFineSpacingAreNeverBelowTwoPixels) {
  const std::vector<int32_t> kept = VerticalGridLines(0.1f);
  ASSERT_GT(kept.size(), 100u);
  for (size_t i = 1; i < kept.size(); ++i) {
    const int32_t step = kept[i] - kept[i - 1];
    EXPECT_TRUE(step == 2 || step == 3) << i << ": " << step;  // 2.835 pixels
  }
  EXPECT_LE(kept.back(), 399);

  const std::vector<int32_t> raised = VerticalGridLines(0.05f);
  ASSERT_GT(raised.size(), 150u);
  for (size_t i = 1; i < raised.size(); ++i) EXPECT_EQ(raised[i] - raised[i - 1], 2) << i;
}

TEST(RoamGrid, APageWithoutResolutionHasNoGrid) {
  EXPECT_TRUE(VerticalGridLines(0, 0).empty());
}

TEST(RoamDraw, SelectionRectanglesWithLabelsAndHandles) {
  Page page(300, 200);
  ASSERT_TRUE(page.configured);
  RecordingPane pane({300, 200});
  Attach(pane, page.roam);
  SelectionRectList& s = pane.Selection();
  s.count = 2;
  s.rects[0] = {10, 10, 60, 70};
  s.rects[1] = {100, 100, 120, 150};  // 20 pixels wide: no label
  s.current = 0;

  // Other tools draw only the current rectangle, with the short label box.
  pane.Draw({0, 0, 299, 199});
  EXPECT_EQ(pane.texts, std::vector<std::string>({"F1"}));
  EXPECT_TRUE(pane.OpsOf("circle").empty());
  EXPECT_EQ(pane.OpsOf("white"), std::vector<Op>({{"white", 24, 29, 46, 51}}));

  // The Selection Tool draws every rectangle, the others dashed, with
  // handles and the tall label box.
  pane.SetTool(RoamToolCode::kSelection);
  pane.ops.clear();
  pane.texts.clear();
  pane.Draw({0, 0, 299, 199});
  EXPECT_EQ(pane.texts, std::vector<std::string>({"F1"}));
  EXPECT_EQ(pane.OpsOf("circle").size(), 18u);
  EXPECT_EQ(pane.OpsOf("line:blue:dash").size(), 4u);
  EXPECT_EQ(pane.OpsOf("white"), std::vector<Op>({{"white", 24, 19, 46, 51}}));
}

// A drawing that fails because a band cannot be decoded names the page with
// the reader's words, deferred and once, instead of a red area alone; a
// drawing that fails again for the same reason says nothing more.
TEST(RoamDraw, AFailedDrawingNamesTheBandFaultOnce) {
  Page page(600, 500);
  ASSERT_TRUE(page.configured);
  const CScriptedMessageBoxes& boxes = page.boxes;
  RecordingPane pane({600, 500});
  Attach(pane, page.roam);
  page.roam.GetDisplayBuffer(0)->RecordBandError(PageErrorCode::kCorrupt,
                                                 "Corrupt Image (JPEGLib: Corrupt JPEG data).");
  page.roam.script = [](ScriptedRoam&, const TileRect&, CBitmap**, int32_t&) {
    return TileResult::kFailed;
  };
  pane.Draw({0, 0, 599, 499});
  pane.Draw({0, 0, 599, 499});
  page.roam.script = nullptr;
  EXPECT_TRUE(boxes.warnings.empty());
  ASSERT_EQ(boxes.deferred.size(), 1u);
  EXPECT_TRUE(boxes.deferred[0].starts_with("Corrupt Image (JPEGLib: Corrupt JPEG data).\r  "))
      << boxes.deferred[0];
  EXPECT_EQ(pane.OpsOf("red").size(), 2u);
}
