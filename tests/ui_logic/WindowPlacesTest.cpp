// What a move, resize or zoom writes into a window's placement record, per
// layout index: the position always, the size only where the window keeps
// it, the main window's zoomed word back to 0, and nothing without settings.

#include <gtest/gtest.h>

#include "ui/logic/WindowPlaces.h"

using namespace viewer::places;

TEST(WindowPlaces, MovesWriteWhatEachWindowKeeps) {
  struct Case {
    int32_t index;
    WindowPlacement stored;
    WindowPlacement expected;
  };
  const UserBounds moved{40, 60, 500, 300};
  const Case cases[] = {
      // Never written: position and size, zoomed stays out of the record.
      {kMainWindow, {0x12, 0, 0, 0, 0, 0, 0}, {0x12, 3, 0, 40, 60, 500, 300}},
      // After a stored zoom the zoomed word goes back to 0 with its bit.
      {kMainWindow, {0x12, 7, 1, 1, 2, 3, 4}, {0x12, 7, 0, 40, 60, 500, 300}},
      {kNavigatorWindow, {0x2, 0, 0, 0, 0, 0, 0}, {0x2, 3, 0, 40, 60, 500, 300}},
      {kToolsWindow, {0x1, 0, 0, 0, 0, 0, 0}, {0x1, 3, 0, 40, 60, 500, 300}},
      {kDuplexWindow, {0x1, 0, 0, 0, 0, 0, 0}, {0x1, 3, 0, 40, 60, 500, 300}},
      {kSeparationsWindow, {0x2, 1, 0, 9, 9, 0, 0}, {0x2, 3, 0, 40, 60, 500, 300}},
      // Position only; an old size stays as it was.
      {kMagnifierWindow, {0x1, 2, 0, 0, 0, 77, 88}, {0x1, 3, 0, 40, 60, 77, 88}},
      {kLightSourceWindow, {0x1, 0, 0, 0, 0, 0, 0}, {0x1, 1, 0, 40, 60, 0, 0}},
  };
  for (const Case& c : cases) {
    const WindowPlacement got = PlacementAfterMove(c.stored, c.index, moved);
    EXPECT_EQ(got.mask, c.expected.mask) << c.index;
    EXPECT_EQ(got.storedParts, c.expected.storedParts) << c.index;
    EXPECT_EQ(got.zoomState, c.expected.zoomState) << c.index;
    EXPECT_EQ(got.left, c.expected.left) << c.index;
    EXPECT_EQ(got.top, c.expected.top) << c.index;
    EXPECT_EQ(got.width, c.expected.width) << c.index;
    EXPECT_EQ(got.height, c.expected.height) << c.index;
  }
}

TEST(WindowPlaces, ZoomSurvivesOnlyUntilTheNextMove) {
  CWindowSettings settings;
  EXPECT_FALSE(RecordMove(nullptr, kMainWindow, {1, 2, 3, 4}));
  EXPECT_FALSE(RecordZoom(nullptr, true));
  ASSERT_TRUE(RecordZoom(&settings, true));
  WindowPlacement stored;
  settings.GetPlacement(kMainWindow, &stored);
  EXPECT_EQ(stored.zoomState, 1);
  EXPECT_EQ(stored.storedParts, kPlacedZoom);
  ASSERT_TRUE(RecordMove(&settings, kMainWindow, {10, 20, 800, 600}));
  settings.GetPlacement(kMainWindow, &stored);
  EXPECT_EQ(stored.zoomState, 0);
  EXPECT_EQ(stored.storedParts, kPlacedZoom | kPlacedPosition | kPlacedSize);
  EXPECT_FALSE(RecordMove(&settings, kWindowCount, {10, 20, 800, 600}));
}
