// The dock's decisions without widgets: packing (shared pixel columns, the
// first bar at -1, bars pushed in from width - 2, hidden bars untouched),
// where a dropped bar goes, what a bar drag carries and what is refused,
// and a bar's state and default position from its entry.

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/logic/DockLogic.h"

using namespace viewer::dock;

namespace {

// Collects the left edges in the vector's own order, so each expected value belongs to the bar at
// the same index, even where the bars are given out of order.
std::vector<int32_t> Lefts(const std::vector<DockedBar>& bars) {
  std::vector<int32_t> lefts;
  for (const DockedBar& bar : bars) lefts.push_back(bar.left);
  return lefts;
}

}  // namespace

// Each bar is given as left and width, with an optional false for hidden. Neighbours share one
// pixel column, so a bar packed against one at -1 of width 50 starts at -1 + 50 - 1 = 48. A bar's
// last column may be at most the dock width less 2: with 300 and a bar of 40, that is 298, so the
// bar starts at 259.
TEST(DockLogic, ArrangeBarsPacksAsTheDockWants) {
  struct Case {
    const char* what;
    int32_t dockWidth;
    std::vector<DockedBar> bars;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"two bars at one left: the earlier first, sharing a column",
       500,
       {{10, 50}, {10, 40}},
       {-1, 48}},
      {"gaps stay when all fits", 500, {{0, 50}, {100, 40}}, {0, 100}},
      {"a bar past the right edge comes in to width - 2", 300, {{0, 50}, {280, 40}}, {0, 259}},
      {"pushed in from the right only as far as needed", 200, {{-1, 100}, {150, 100}}, {-1, 99}},
      {"wider than the dock: the last stick out on the right",
       120,
       {{-1, 100}, {50, 100}},
       {-1, 98}},
      {"a hidden bar keeps its place and takes no room",
       500,
       {{-1, 50}, {20, 60, false}, {30, 40}},
       {-1, 20, 48}},
      {"left of -1 comes back to -1", 500, {{-30, 50}}, {-1}},
      {"three bars out of order", 1000, {{300, 100}, {-1, 100}, {50, 100}}, {300, -1, 98}},
  };
  for (const Case& c : cases) {
    // ArrangeBars moves the bars in place, so it gets a copy and the case stays as written.
    std::vector<DockedBar> bars = c.bars;
    ArrangeBars(bars, c.dockWidth);
    EXPECT_EQ(Lefts(bars), c.expected) << c.what;
  }
  // A dropped bar's left is limited only at the lower end, to -1, the same place where packing
  // starts.
  EXPECT_EQ(DroppedLeft(-30), -1);
  EXPECT_EQ(DroppedLeft(-1), -1);
  EXPECT_EQ(DroppedLeft(12), 12);
}

// Two bars of 100 sharing a column run from -1 to 197, and the dock's limit of width less 2 makes
// that 199. The given positions do not matter here, only the widths of the bars not hidden.
TEST(DockLogic, PackedWidthHoldsEveryConsideredBar) {
  struct Case {
    const char* what;
    std::vector<DockedBar> bars;
    int32_t expected;
  };
  const Case cases[] = {
      {"two bars sharing a column", {{-1, 100}, {50, 100}}, 199},
      {"gaps and order do not count", {{300, 100}, {-1, 100}, {50, 100}}, 298},
      {"a hidden bar takes no room", {{-1, 50}, {20, 60, false}, {30, 40}}, 89},
  };
  for (const Case& c : cases) {
    const int32_t width = PackedWidth(c.bars);
    EXPECT_EQ(width, c.expected) << c.what;
    // At that width every bar ends inside; one pixel less, one sticks out.
    for (const int32_t dock : {width, width - 1}) {
      std::vector<DockedBar> bars = c.bars;
      ArrangeBars(bars, dock);
      int32_t right = -1;
      for (const DockedBar& bar : bars)
        if (bar.considered) right = std::max(right, bar.Right());
      // Both sides are booleans: at the packed width the bars must fit, and at one pixel less they
      // must not. For 199 the limit is 197, exactly the last column; for 198 it is 196 and the
      // last bar sticks out. This proves the width is the smallest that works.
      EXPECT_EQ(right <= dock - 2, dock == width) << c.what << " at " << dock;
    }
  }
}

// Rectangles are left, top, right, bottom. The outline from 40 to 80 has its centre at y = 60,
// inside the dock's 64, while 60 to 100 has it at 80, outside. A docked bar dropped outside
// floats; a floating one has nothing to change.
TEST(DockLogic, DropsDecideByTheOutlinesCentre) {
  const Rect dock{0, 0, 1000, 64};
  struct Case {
    BarDrag kind;
    Rect item;
    DropAction expected;
  };
  const Case cases[] = {
      {BarDrag::Docked, {100, 2, 200, 32}, DropAction::MoveDocked},
      // Mostly outside, centre inside: still a move.
      {BarDrag::Docked, {100, 40, 200, 80}, DropAction::MoveDocked},
      {BarDrag::Docked, {100, 60, 200, 100}, DropAction::Float},
      {BarDrag::Docked, {-300, 2, -100, 32}, DropAction::Float},
      {BarDrag::Floating, {100, 2, 200, 32}, DropAction::Dock},
      {BarDrag::Floating, {100, 200, 200, 232}, DropAction::Nothing},
      // The frame's right and bottom edges are outside.
      {BarDrag::Floating, {950, 2, 1050, 32}, DropAction::Nothing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideBarDrop(c.kind, c.item, dock), c.expected) << c.item.left << "," << c.item.top;
}

TEST(DockLogic, BarDragsCarryTheBarAndOurProcessOnly) {
  const auto ours = EncodeBarDrag(3, 4242);
  EXPECT_EQ(DecodeBarDrag(ours, 4242), 3);
  EXPECT_EQ(DecodeBarDrag(ours, 4243), std::nullopt);  // another process's item
  // Encoding takes any bar number, so decoding is where the range is checked. Both 6 and -1 come
  // back as no bar, though the process matches.
  const auto outOfRange = EncodeBarDrag(6, 4242);
  EXPECT_EQ(DecodeBarDrag(outOfRange, 4242), std::nullopt);
  const auto negative = EncodeBarDrag(-1, 4242);
  EXPECT_EQ(DecodeBarDrag(negative, 4242), std::nullopt);
  // A pointer-sized item as older senders made it is refused.
  const uint8_t pointer[4] = {1, 2, 3, 4};
  EXPECT_EQ(DecodeBarDrag(pointer, 4242), std::nullopt);
  EXPECT_EQ(DecodeBarDrag({}, 4242), std::nullopt);
}

TEST(DockLogic, StatesAndTheDefaultPosition) {
  ToolBarPlacement entry = FirstEntry(30, 40, 200);
  EXPECT_EQ(StateOf(entry), BarState::Docked);
  EXPECT_EQ(entry.autoDock, 1);
  entry.floating = 1;
  EXPECT_EQ(StateOf(entry), BarState::Floating);
  // The floating flag is still set here, so this shows that hidden takes precedence over floating.
  entry.hidden = 1;
  EXPECT_EQ(StateOf(entry), BarState::Hidden);

  CWindowSettings settings;
  EXPECT_TRUE(IsAtDefaultPosition(&settings, 2));  // no entry yet
  // Without settings there is no stored position to differ from, so a null pointer counts as the
  // default, just like a missing entry.
  EXPECT_TRUE(IsAtDefaultPosition(nullptr, 2));
  settings.MergeToolBarPlacement(2, FirstEntry(30, 40, 200));
  EXPECT_TRUE(IsAtDefaultPosition(&settings, 2));
  // This entry differs from the default one in its last position value and in autoDock, and
  // merging it under the same bar number replaces the earlier entry.
  ToolBarPlacement moved = FirstEntry(30, 40, 260);
  moved.autoDock = 0;
  settings.MergeToolBarPlacement(2, moved);
  EXPECT_FALSE(IsAtDefaultPosition(&settings, 2));
}
