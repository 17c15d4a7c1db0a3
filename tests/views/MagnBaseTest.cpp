// The magnifier's logic without a window system: where cells, the centre
// frame and the picture land for pane sizes and magnifications (a pane
// smaller than the source included), and which lines Update draws with
// which pen: guides that snap to one column once, a line on the second side
// of a duplex page on both sides, selections by their flags, marks, and a
// mark far off the pane clipped to it.
#include <gtest/gtest.h>

#include <algorithm>

#include "MagnTestSupport.h"

using namespace viewstest;

namespace {

using viewstest::Feed;
using viewstest::Guides;

struct Source {
  Source() {
    bitmap.Allocate(33, 33, 4);
    std::fill_n(bitmap.Pixels(), 33 * 33, 0x808080u);
  }
  CBitmap bitmap{CBitmap::kPacked};
};

std::vector<int32_t> Columns(const std::vector<MagnSegment>& segments) {
  std::vector<int32_t> out;
  for (const MagnSegment& s : segments)
    if (s.Vertical()) out.push_back(s.x0);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(MagnGeometry, CellsCentreFrameAndPictureByPaneSizeAndMagnification) {
  struct Case {
    int32_t side, t, centre;
    int32_t cell;         // one roam-image pixel
    MagnCell centreCell;  // the tile pixel under the pointer
    int32_t pictureLeft;  // where source pixel 0 starts
  };
  const Case cases[] = {
      // Whole cells: 165 = 33 x 5; the frame spans the odd cell whole.
      {165, 1, 100, 5, {80, 80, 85, 85}, 0},
      // A tile pixel is 10 x 10; the source's pixel 8 is under the pointer.
      {165, 2, 101, 5, {77, 77, 87, 87}, 77 - 8 * 10},
      {198, 1, 50, 6, {96, 96, 102, 102}, 0},
      {198, 3, 100, 6, {90, 90, 108, 108}, 90 - 5 * 18},
      // 200 is no multiple of 33: cells truncate, the picture follows them.
      {200, 1, 7, 6, {97, 97, 103, 103}, 97 - 16 * 6},
      // Narrower than the source: cells of one pixel, never zero.
      {20, 1, 40, 1, {10, 10, 11, 11}, 10 - 16},
      {20, 2, 41, 1, {9, 9, 11, 11}, 9 - 8 * 2},
      {0, 1, 0, 1, {0, 0, 1, 1}, -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " x" << c.t);
    const MagnifierGeometry g({c.side, c.side}, {33, 33}, c.t, c.centre, c.centre);
    EXPECT_EQ(g.CellWidth(), c.cell);
    EXPECT_EQ(g.CellHeight(), c.cell);
    EXPECT_EQ(g.CentreCell(), c.centreCell);
    CBitmap source;
    const MagnifiedPicture p = g.Picture(source);
    EXPECT_EQ(p.left, c.pictureLeft);
    EXPECT_EQ(p.top, c.pictureLeft);
    EXPECT_EQ(p.cellWidth, c.t * c.cell);
    // The cell of the next tile pixel starts where the centre cell ends.
    EXPECT_EQ(g.CellOf(c.centre + c.t, c.centre).left, c.centreCell.right);
  }
  // A pane wider than tall has cells of its own width and height.
  const MagnifierGeometry wide({330, 99}, {33, 33}, 1, 0, 0);
  EXPECT_EQ(wide.CellWidth(), 10);
  EXPECT_EQ(wide.CellHeight(), 3);
}

TEST(MagnUpdate, CentreFrameInRedAndNothingElseOnAPlainPage) {
  for (const ViewSize frame : {ViewSize{165, 165}, ViewSize{20, 20}, ViewSize{1, 1}}) {
    Source source;
    RecordingMagnBase magn(frame);
    magn.Update(Feed(source.bitmap, 1, 50, 50));
    EXPECT_EQ(magn.updates, 1);
    EXPECT_FALSE(magn.focused);
    // The centre cell framed: four sides in red, solid.
    const auto red = magn.With(MagnColour::kRed, false);
    ASSERT_EQ(red.size(), 4u);
    EXPECT_TRUE(std::all_of(red.begin(), red.end(), [](auto& s) { return s.solid; }));
    EXPECT_EQ(magn.segments.size(), 4u);
  }
}

TEST(MagnUpdate, GuidesThatSnapToOneColumnAreDrawnOnce) {
  Source source;
  RecordingMagnBase magn;
  MagnifierFeed feed = Feed(source.bitmap, 2, 21, 21);
  // At magnification 2, 20.2, 21.7 and 21 snap to column 21; 25 to 25.
  const GuideList vertical = Guides(true, {20.2, 25, 21.7, 21});
  const GuideList horizontal = Guides(false, {30.5, 31});
  feed.verticalGuides = &vertical;
  feed.horizontalGuides = &horizontal;
  magn.Update(feed);
  const auto guides = magn.With(MagnColour::kBlack, true);
  for (const MagnSegment& s : guides) EXPECT_FALSE(s.solid);
  // Columns W / 2 + 5 x (g - 21).
  EXPECT_EQ(Columns(guides), (std::vector<int32_t>{82, 102}));
  EXPECT_EQ(guides.size(), 3u);  // and one row, at 82 + 5 x 10
  EXPECT_EQ(guides.back().y0, 132);
}

TEST(MagnUpdate, ALineDraggedOnTheSecondSideIsDrawnOnBothSides) {
  // Sides 20 pixels wide; the pointer at 30 on the second side.
  for (const int32_t dragged : {35, 15}) {
    SCOPED_TRACE(dragged);
    Source source;
    RecordingMagnBase magn;
    MagnifierFeed feed = Feed(source.bitmap, 1, 30, 10);
    feed.duplexOffsetX = 20;
    feed.draggedX = dragged;
    magn.Update(feed);
    // Column 15 on the first side and 35 on the second: 82 + 5 x (p - 30).
    const auto xorLines = magn.With(MagnColour::kBlack, true);
    EXPECT_EQ(Columns(xorLines), (std::vector<int32_t>{7, 107}));
    for (const MagnSegment& s : xorLines) EXPECT_TRUE(s.solid);
    // The seam, red and dotted, at 82 + 5 x (20 - 30).
    const auto seam = magn.With(MagnColour::kRed, false);
    ASSERT_FALSE(seam.empty());
    EXPECT_EQ(seam.front().x0, 32);
    EXPECT_FALSE(seam.front().solid);
  }
}

TEST(MagnUpdate, SelectionsByTheirFlags) {
  SelectionRectList list;
  list.count = 3;
  list.current = 1;
  // Around the pointer at (50, 50), each rectangle on its own columns.
  list.rects[0] = {40, 40, 45, 45};
  list.rects[1] = {47.4, 47.6, 55, 56};
  list.rects[2] = {58, 58, 60, 60};
  struct Case {
    const char* name;
    bool show, currentOnly;
    std::vector<int32_t> solidColumns, dottedColumns;
  };
  // Columns 82 + 5 x (x - 50): 40 -> 32, 45 -> 57, 47 -> 67, 55 -> 107,
  // 58 -> 122, 60 -> 132.
  const Case cases[] = {
      {"off", false, false, {}, {}},
      {"current only", true, true, {67, 107}, {}},
      {"all", true, false, {67, 107}, {32, 57, 122, 132}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    RecordingMagnBase magn;
    MagnifierFeed feed = Feed(source.bitmap, 1, 50, 50);
    feed.selection = &list;
    feed.showSelection = c.show;
    feed.currentSelectionOnly = c.currentOnly;
    magn.Update(feed);
    std::vector<MagnSegment> solidLines, dottedLines;
    for (const MagnSegment& s : magn.With(MagnColour::kBlue, false)) {
      // Full-height lines only; the corner cells are short.
      if (!s.Vertical() || s.y0 != 0 || s.y1 != 165) continue;
      (s.solid ? solidLines : dottedLines).push_back(s);
    }
    EXPECT_EQ(Columns(solidLines), c.solidColumns);
    EXPECT_EQ(Columns(dottedLines), c.dottedColumns);
    EXPECT_EQ(magn.With(MagnColour::kBlue, false).empty(), !c.show);
  }
  // A single rectangle shows in current-only mode.
  list.count = 1;
  list.current = 0;
  Source source;
  RecordingMagnBase magn;
  MagnifierFeed feed = Feed(source.bitmap, 1, 50, 50);
  feed.selection = &list;
  feed.showSelection = feed.currentSelectionOnly = true;
  magn.Update(feed);
  EXPECT_FALSE(magn.With(MagnColour::kBlue, false).empty());
}

TEST(MagnUpdate, MarksByTool) {
  struct Case {
    const char* name;
    MagnifierMark mark;
    size_t cellSides;  // four per framed cell
    size_t lines;
  };
  const ImageRect rect{45, 46, 52, 55};
  const Case cases[] = {
      {"line", {.rect = rect, .handles = false}, 4, 1},
      {"line with its end", {.rect = rect, .handles = true}, 8, 1},
      {"rectangle", {.rect = rect, .handles = true, .rectangle = true}, 16, 4},
      {"selection", {.rect = rect, .handles = true, .rectangle = true, .selection = true}, 16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    RecordingMagnBase magn;
    MagnifierFeed feed = Feed(source.bitmap, 1, 50, 50);
    feed.mark = c.mark;
    magn.Update(feed);
    const auto blue = magn.With(MagnColour::kBlue, false);
    ASSERT_EQ(blue.size(), c.cellSides + c.lines);
    const MagnSegment& first = blue[c.cellSides];
    // From the middle of the start cell: 82 + 5 x (45 - 50), 82 + 5 x (46 - 50).
    if (c.mark.selection) {
      EXPECT_EQ(first.x0, 57);
      EXPECT_EQ(first.y0, 0);
      EXPECT_EQ(first.y1, 165);
    } else {
      EXPECT_EQ(first.x0, 57);
      EXPECT_EQ(first.y0, 62);
    }
  }
}

TEST(MagnUpdate, AMarkFarOffThePaneIsClippedToIt) {
  Source source;
  RecordingMagnBase magn;
  MagnifierFeed feed = Feed(source.bitmap, 5, 1'000'002, 1'000'002);
  feed.mark = MagnifierMark{.rect = {0, 0, 2'000'000, 2'000'000}};
  magn.Update(feed);
  const auto blue = magn.With(MagnColour::kBlue, false);
  ASSERT_EQ(blue.size(), 1u);
  // The diagonal through the pane, within a pixel of it.
  for (int32_t v : {blue[0].x0, blue[0].y0, blue[0].x1, blue[0].y1}) {
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 166);
  }
  EXPECT_EQ(blue[0].x1 - blue[0].x0, blue[0].y1 - blue[0].y0);
}
