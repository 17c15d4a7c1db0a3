// The separator's neighbours and steps, the window's minimum height after a
// drag (kept between 0 and the largest screen), and the tab group's ring of
// linked fields.

#include <gtest/gtest.h>

#include <vector>

#include "ui/logic/SplitLogic.h"

using namespace viewer::split;

TEST(SplitLogic, NeighboursAndSteps) {
  // Separator at 100, 4 high.
  const std::vector<StackedPane> stack = {
      {0, 100, true}, {104, 96, true}, {0, 100, false}, {50, 50, true}};
  const auto around = ViewsAround(stack, 100, 4);
  ASSERT_TRUE(around);
  EXPECT_EQ(around->first, 3u);  // the last view that ends at 100
  EXPECT_EQ(around->second, 1u);
  EXPECT_FALSE(ViewsAround(stack, 300, 4));                                     // nothing above
  EXPECT_FALSE(ViewsAround(std::vector<StackedPane>{{0, 100, true}}, 100, 4));  // nothing below
  EXPECT_FALSE(ViewsAround(std::vector<StackedPane>{{0, 100, true}, {104, 50, false}}, 100, 4));

  struct Case {
    int32_t delta;
    ViewHeights above;
    ViewHeights below;
    int32_t expected;
  };
  const Case cases[] = {
      {-30, {100, 60}, {100, 20}, -30},
      {-50, {100, 60}, {100, 20}, -40},  // stops at the upper image height
      {50, {100, 60}, {100, 20}, 50},
      {90, {100, 60}, {100, 20}, 80},  // stops at the lower image height
      {-5, {60, 60}, {100, 20}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LimitStep(c.delta, c.above, c.below), c.expected) << c.delta;
}

TEST(SplitLogic, MinimumHeightStaysWithinZeroAndTheLargestScreen) {
  EXPECT_EQ(RaisedMinimumHeight(300, 40, 1200), 340);
  EXPECT_EQ(RaisedMinimumHeight(300, -40, 1200), 260);
  EXPECT_EQ(RaisedMinimumHeight(30, -40, 1200), 0);
  EXPECT_EQ(RaisedMinimumHeight(1190, 40, 1200), 1200);
  // Sums a 16-bit height would have wrapped.
  EXPECT_EQ(RaisedMinimumHeight(32760, 40, 1200), 1200);
  EXPECT_EQ(RaisedMinimumHeight(INT32_MAX, INT32_MAX, 1200), 1200);
  EXPECT_EQ(RaisedMinimumHeight(100, 40, 0), 0);
}

TEST(SplitLogic, LinkedFieldsFormTheirOwnRing) {
  // plain 0, linked 1, plain 2, linked 3, plain 4
  const std::vector<bool> linked = {false, true, false, true, false};
  const size_t n = linked.size();
  const BaseStep next = [n](std::optional<size_t> i) -> std::optional<size_t> {
    return i ? (*i + 1) % n : 0;
  };
  const BaseStep previous = [n](std::optional<size_t> i) -> std::optional<size_t> {
    return i ? (*i + n - 1) % n : n - 1;
  };
  EXPECT_EQ(TabStep(linked, 0, next), 2u);
  EXPECT_EQ(TabStep(linked, 2, next), 4u);
  EXPECT_EQ(TabStep(linked, 4, next), 0u);
  EXPECT_EQ(TabStep(linked, 1, next), 3u);
  EXPECT_EQ(TabStep(linked, 3, next), 1u);
  EXPECT_EQ(TabStep(linked, 1, previous), 3u);
  EXPECT_EQ(TabStep(linked, 2, previous), 0u);
  EXPECT_EQ(TabStep(linked, std::nullopt, next), 0u);
  // One linked field alone stays where it is; only linked fields: nothing
  // for a plain start.
  const std::vector<bool> one = {false, true, false};
  EXPECT_EQ(TabStep(one, 1,
                    [](std::optional<size_t> i) -> std::optional<size_t> {
                      return i ? (*i + 1) % 3 : 0;
                    }),
            1u);
  const std::vector<bool> all = {true, true};
  EXPECT_EQ(TabStep(all, std::nullopt,
                    [](std::optional<size_t> i) -> std::optional<size_t> {
                      return i ? (*i + 1) % 2 : 0;
                    }),
            std::nullopt);
}
