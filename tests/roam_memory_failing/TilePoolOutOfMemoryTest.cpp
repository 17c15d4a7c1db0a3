// Tiles drawn in part whose completion runs out of memory, alone in a
// binary whose operator new fails on request (tests/support/FailingNew.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pagebuffer/render/PageRenderer.h"
#include "tests/roam/RoamTestSupport.h"
#include "tests/roam/TilePoolTestSupport.h"
#include "tests/support/FailingNew.h"

using namespace roamtest;

// Memory that runs out while tiles drawn in part are completed in place (a
// tile at a time, as where drawing band by band failed) ends the request:
// those tiles are then dropped and drawn anew, not handed out again as the
// part drawn before over a picture half made, nor kept of another size.
// The page's bands are decoded beforehand, so that only the drawing runs
// out of memory.
TEST(RoamTilePool, TilesDrawnInPartWhoseCompletionRunsOutOfMemoryAreDrawnAnew) {
  const int32_t kWidth = 3000, kHeight = 1400;
  Input input;
  const std::vector<Sep> seps = WriteShapesPage(input, kWidth, kHeight, 1);
  struct After {
    ~After() {
      StopFailingNew();
      AllowBandByBand(true);
    }
  } after;
  const TileRect screen{140, 100, 440, 400}, strip{100, screen.top, 139, screen.bottom};
  for (const int32_t threads : {1, 4}) {
    PlateView reference(input, seps, kWidth, kHeight, 1, 90, false, 1);
    ASSERT_TRUE(reference.ok);
    Drawn whole;
    ASSERT_TRUE(DrawAll(reference.roam, false, whole));
    // The answers over a rectangle and the tiles handed out, allocating
    // nothing meanwhile.
    struct Taken {
      TileResult result = TileResult::kMore;
      std::array<const CBitmap*, 16> tiles{};
      size_t count = 0;
    };
    const auto take = [](CRoamManager& roam, const TileRect& rect) {
      Taken t;
      int32_t skip = 0;
      for (int call = 0; call < 8 && t.result == TileResult::kMore; ++call) {
        CBitmap* tiles[kMaxTilesPerCall + 1] = {};
        t.result = roam.GetTiles(rect, tiles, nullptr, skip);
        for (int i = 0; i < kMaxTilesPerCall && tiles[i] && t.count < t.tiles.size(); ++i)
          t.tiles[t.count++] = tiles[i];
      }
      return t;
    };
    // The allocations the completion makes, then each of them failing in
    // turn.
    PlateView view(input, seps, kWidth, kHeight, 1, 90, false, threads);
    ASSERT_TRUE(view.ok);
    Drawn warm;
    ASSERT_TRUE(DrawAll(view.roam, false, warm));
    int64_t allocations = -1;
    for (int64_t failAt = -1; failAt < 0 || failAt < allocations; ++failAt) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", fails at " + std::to_string(failAt));
      view.roam.InvalidateTiles();
      ASSERT_TRUE(ShowsAsWhole(view.roam, screen, whole));
      const Taken shown = take(view.roam, screen);
      ASSERT_EQ(shown.result, TileResult::kComplete);
      AllowBandByBand(false);
      FailNewAfter(failAt < 0 ? INT64_MAX : failAt);
      const Taken completed = take(view.roam, strip);
      const TileResult r = completed.result;
      const int64_t calls = NewCalls();
      StopFailingNew();
      AllowBandByBand(true);
      if (failAt < 0) {
        // Every tile of the strip is one the screen showed, yet the strip
        // draws: the screen drew them in part, and the strip completes
        // them in place (the same tiles), the path whose allocations fail
        // below.
        ASSERT_EQ(r, TileResult::kComplete);
        ASSERT_GT(calls, 10);
        ASSERT_GT(completed.count, 0u);
        for (size_t i = 0; i < completed.count; ++i) {
          const auto* end = shown.tiles.begin() + shown.count;
          ASSERT_NE(std::find(shown.tiles.begin(), end, completed.tiles[i]), end)
              << "strip tile " << i << " drawn anew, not completed in place";
        }
        allocations = calls;
        continue;
      }
      EXPECT_TRUE(ShowsAsWhole(view.roam, screen, whole));
      if (r == TileResult::kComplete) {
        EXPECT_TRUE(ShowsAsWhole(view.roam, strip, whole));
      }
    }
    Drawn completed;
    ASSERT_TRUE(DrawAll(view.roam, false, completed));
    EXPECT_TRUE(completed == whole);
  }
}
