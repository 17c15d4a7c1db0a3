// Geometry updates as tables: a zoom doubles every stored position and
// snaps the pointer into its magnified pixel, rotations and mirrors undone
// restore every mark, guide and rectangle, the aimed point or the centre
// stays in view within the scroll range, a crop clamps to the first pixel;
// and the magnifier's source near the page edge.
#include <gtest/gtest.h>

#include "MagnTestSupport.h"
#include "ViewsTestSupport.h"

using namespace viewstest;

namespace {

// Everything the pane carries through a geometry change.
struct Marks {
  // These are copies, so a snapshot taken before a geometry change keeps its values while the pane
  // rewrites its own lists.
  std::vector<double> vertical, horizontal;
  std::vector<SelectionRectList::Rect> rects;
  CRoamBase::PointerState pointer;
  CRoamBase::Mark mark;
};

// Only the first count entries of each fixed array are copied, so the vector sizes compared later
// stand for the pane's counts. The index of the current rectangle is not captured.
Marks MarksOf(const CRoamBase& pane) {
  Marks m;
  const GuideList& v = pane.GetVerticalGuides();
  const GuideList& h = pane.GetHorizontalGuides();
  m.vertical.assign(v.positions, v.positions + v.count);
  m.horizontal.assign(h.positions, h.positions + h.count);
  const SelectionRectList& s = pane.GetSelection();
  m.rects.assign(s.rects, s.rects + s.count);
  m.pointer = pane.GetPointer();
  m.mark = pane.GetMark();
  return m;
}

void ExpectSameMarks(const Marks& a, const Marks& b) {
  EXPECT_EQ(a.vertical, b.vertical);
  EXPECT_EQ(a.horizontal, b.horizontal);
  // The sizes must agree before the loop indexes both vectors. A failure here leaves this helper
  // alone; the calling test runs on.
  ASSERT_EQ(a.rects.size(), b.rects.size());
  for (size_t i = 0; i < a.rects.size(); ++i) {
    EXPECT_EQ(a.rects[i].left, b.rects[i].left) << i;
    EXPECT_EQ(a.rects[i].top, b.rects[i].top) << i;
    EXPECT_EQ(a.rects[i].right, b.rects[i].right) << i;
    EXPECT_EQ(a.rects[i].bottom, b.rects[i].bottom) << i;
  }
  EXPECT_EQ(a.pointer.press, b.pointer.press);
  EXPECT_EQ(a.pointer.anchor, b.pointer.anchor);
  EXPECT_EQ(a.pointer.last, b.pointer.last);
  EXPECT_EQ(a.pointer.x, b.pointer.x);
  EXPECT_EQ(a.pointer.y, b.pointer.y);
  EXPECT_EQ(a.mark.shown, b.mark.shown);
  EXPECT_EQ(a.mark.startX, b.mark.startX);
  EXPECT_EQ(a.mark.startY, b.mark.startY);
  EXPECT_EQ(a.mark.endX, b.mark.endX);
  EXPECT_EQ(a.mark.endY, b.mark.endY);
}

// Every position lies inside a 300 x 200 page, so a turn or mirror of that page needs no clamping.
// The two rectangles and the pointer's three points all differ, so a swapped or skipped one shows
// up in a comparison. The first argument of AddGuide is true for a vertical guide.
void PlaceMarks(RecordingPane& pane) {
  pane.AddGuide(true, 10);
  pane.AddGuide(true, 101);
  pane.AddGuide(false, 20);
  SelectionRectList& s = pane.Selection();
  s.count = 2;
  s.rects[0] = {10, 20, 30, 40};
  s.rects[1] = {200, 5, 290, 150};
  s.current = 1;
  CRoamBase::PointerState p;
  p.press = {51, 33};
  p.anchor = {52, 34};
  p.last = {53, 35};
  p.x = 51;
  p.y = 33;
  p.inside = true;
  pane.SetPointer(p);
  CRoamBase::Mark m;
  m.shown = m.finished = m.user = true;
  m.startX = 5;
  m.startY = 6;
  m.endX = 50;
  m.endY = 60;
  pane.SetMark(m);
}

}  // namespace

TEST(RoamGeometry, ZoomTo200PercentDoublesMarksAndSnapsThePointer) {
  Page page(300, 200);
  ASSERT_TRUE(page.configured);
  RecordingPane pane({400, 300});
  Attach(pane, page.roam);
  PlaceMarks(pane);
  const double resolution = pane.GetSelectionResolution().x;
  EXPECT_EQ(resolution, 300);

  // One level below actual pixels is the next magnification up; the assertion that follows pins it
  // to 200 %, on which all the doubled numbers below depend.
  const int32_t level = page.roam.GetActualPixelsLevel() - 1;
  ASSERT_EQ(page.roam.GetZoomPercent(level), 200);
  ASSERT_TRUE(page.roam.SelectZoomLevel(level));
  // The engine's zoom level is changed first, and the pane is then told which kind of change to
  // carry its marks through.
  pane.UpdatePageGeometry(GeometryChange::kZoom);

  EXPECT_EQ(pane.GetImageSize().width, 600);
  EXPECT_EQ(pane.GetSelectionResolution().x, 600);
  const Marks m = MarksOf(pane);
  EXPECT_EQ(m.vertical, (std::vector<double>{20, 202}));
  EXPECT_EQ(m.horizontal, (std::vector<double>{40}));
  EXPECT_EQ(m.rects[0].left, 20);
  EXPECT_EQ(m.rects[0].bottom, 80);
  EXPECT_EQ(m.rects[1].right, 580);
  // The pointer goes to the centre of its 2 x 2 pixel; points are doubled.
  EXPECT_EQ(m.pointer.x, 103);
  // 33 becomes 2 * 33 + 1 = 67, the second of the two rows the old pixel now covers, while the
  // press point below is plainly doubled to 66.
  EXPECT_EQ(m.pointer.y, 67);
  EXPECT_EQ(m.pointer.press, (ImagePoint{102, 66}));
  // The mark's end takes the far pixel of its doubled pair, 2 * 50 + 1 = 101, unlike a rectangle's
  // right edge, which goes from 290 to 580.
  EXPECT_EQ(m.mark.endX, 101);
}

TEST(RoamGeometry, RotationsAndMirrorsUndoneRestoreEveryMark) {
  struct Case {
    const char* name;
    // Entry i of degrees goes to the engine and entry i of changes to the pane, so the two must
    // describe the same turn.
    int32_t degrees[2];
    bool mirror;
    GeometryChange changes[2];
  };
  const Case cases[] = {
      {"right, left",
       {90, -90},
       false,
       {GeometryChange::kRotateRight, GeometryChange::kRotateLeft}},
      {"left, right",
       {-90, 90},
       false,
       {GeometryChange::kRotateLeft, GeometryChange::kRotateRight}},
      {"mirror twice", {0, 0}, true, {GeometryChange::kMirror, GeometryChange::kMirror}},
  };
  // The page is shared by all cases, which works because each pair of changes brings it back to
  // orientation 0; the pane is made anew each time.
  Page page(300, 200);
  ASSERT_TRUE(page.configured);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPane pane({400, 300});
    Attach(pane, page.roam);
    PlaceMarks(pane);
    const Marks before = MarksOf(pane);
    for (int i = 0; i < 2; ++i) {
      page.roam.SetRotation(c.degrees[i], c.mirror);
      pane.UpdatePageGeometry(c.changes[i]);
    }
    EXPECT_EQ(page.roam.GetOrientation(), 0);
    ExpectSameMarks(MarksOf(pane), before);
  }
}

TEST(RoamGeometry, RotatingRightTurnsGuidesAndRectanglesOntoTheNewPage) {
  Page page(300, 200);
  ASSERT_TRUE(page.configured);
  RecordingPane pane({400, 300});
  Attach(pane, page.roam);
  PlaceMarks(pane);
  page.roam.SetRotation(90, false);
  pane.UpdatePageGeometry(GeometryChange::kRotateRight);
  EXPECT_EQ(pane.GetImageSize().width, 200);
  const Marks m = MarksOf(pane);
  EXPECT_EQ(m.vertical, (std::vector<double>{179}));  // 200 - 1 - 20
  // A right turn takes (x, y) to (200 - 1 - y, x), where 200 is the old height. Vertical guides
  // therefore become horizontal ones at unchanged positions, and only the old horizontal guide
  // needs the subtraction.
  EXPECT_EQ(m.horizontal, (std::vector<double>{10, 101}));
  EXPECT_EQ(m.rects[0].left, 159);  // (200 - 1 - 40, 10, 200 - 1 - 20, 30)
  EXPECT_EQ(m.rects[0].top, 10);
  EXPECT_EQ(m.rects[0].right, 179);
  EXPECT_EQ(m.rects[0].bottom, 30);
  EXPECT_EQ(m.pointer.press, (ImagePoint{200 - 1 - 33, 51}));
}

TEST(RoamGeometry, TheAimedPointOrTheCentreStaysInViewWithinTheScrollRange) {
  struct Case {
    const char* name;
    bool pending;
    ImagePoint point;   // the pending zoom point, or the scroll position
    ImagePoint scroll;  // after zooming to 200 %
  };
  // At 200 % the image is 4000 x 3000 in a 400 x 300 frame, so the scroll ends at (3600, 2700). An
  // aimed point is doubled and centred: (1000, 700) gives (2000 - 200, 1400 - 150) = (1800, 1250).
  // For (1990, 1490) the result (3780, 2830) is cut to the end, and (30, 10) would go negative and
  // stops at 0. Without an aimed point, scroll (100, 50) has its centre at (300, 200), which
  // doubles to (600, 400) and gives (400, 250).
  const Case cases[] = {
      {"aimed point at the frame centre", true, {1000, 700}, {1800, 1250}},
      {"aimed point near the end", true, {1990, 1490}, {3600, 2700}},
      {"aimed point near the start", true, {30, 10}, {0, 0}},
      {"centre of the visible part", false, {100, 50}, {400, 250}},
  };
  Page page(2000, 1500);
  ASSERT_TRUE(page.configured);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left the shared page at 200 %, so it is put back before a new pane attaches;
    // otherwise the next zoom would not be a doubling.
    ASSERT_TRUE(page.roam.SelectZoomLevel(page.roam.GetActualPixelsLevel()));
    RecordingPane pane({400, 300});
    Attach(pane, page.roam);
    if (c.pending)
      pane.SetPendingZoomPoint(c.point.x, c.point.y);
    else
      pane.ScrollImageTo(c.point.x, c.point.y, false);
    ASSERT_TRUE(page.roam.SelectZoomLevel(page.roam.GetActualPixelsLevel() - 1));
    pane.UpdatePageGeometry(GeometryChange::kZoom);
    EXPECT_EQ(pane.GetScrollPosition(), c.scroll);
  }
}

TEST(RoamGeometry, AZoomFromAnEmptyImageKeepsThePointAtZero) {
  Page page(2000, 1500);
  ASSERT_TRUE(page.configured);
  RecordingPane pane({400, 300});
  Attach(pane, page.roam);
  // With an old size of 0 x 0 there is no ratio of new to old by which the aimed point could be
  // scaled.
  pane.ResizeImageAndScroll(0, 0, 0, 0);
  pane.SetPendingZoomPoint(100, 100);
  pane.UpdatePageGeometry(GeometryChange::kZoom);
  EXPECT_EQ(pane.GetImageSize().width, 2000);
  EXPECT_EQ(pane.GetScrollPosition(), (ImagePoint{0, 0}));
}

TEST(RoamGeometry, ACropBeyondTheKeptPointClampsToTheFirstPixel) {
  Page page(2000, 1500);
  ASSERT_TRUE(page.configured);
  RecordingPane pane({400, 300});
  Attach(pane, page.roam);
  PlaceMarks(pane);
  pane.ScrollImageTo(1000, 800, false);  // keeps (1200, 950)
  // The page itself keeps its size here; only the shift is passed. Across, the kept point 1200 -
  // 1500 is negative and clamps to 0, so the scroll is 0 as well. Down, 950 - 100 = 850 stays
  // valid and is centred by taking off half the frame height.
  pane.UpdatePageGeometry(GeometryChange::kCropShift, 1500, 100);
  EXPECT_EQ(pane.GetScrollPosition(), (ImagePoint{0, 850 - 150}));
  const Marks m = MarksOf(pane);
  EXPECT_EQ(m.pointer.press, (ImagePoint{0, 0}));
  // Guides are shifted without clamping and may end up at negative positions, whereas the press
  // point above stops at (0, 0).
  EXPECT_EQ(m.vertical, (std::vector<double>{10 - 1500, 101 - 1500}));
  EXPECT_EQ(m.horizontal, (std::vector<double>{20 - 100}));
}

namespace {

using RecordingMagnifier = RecordingMagnBase;

}  // namespace

TEST(RoamMagnifier, SourceIsZeroOutsideThePageAndThePageInside) {
  Page page(300, 200);
  ASSERT_TRUE(page.configured);
  Image view;
  // The assembled view is the reference picture from which the magnifier's expected pixels are
  // read.
  ASSERT_TRUE(AssembleView(page.roam, view));
  struct Case {
    ImagePoint pointer;
  };
  // The 33 x 33 source reaches 16 pixels to each side of the pointer: the first point runs over
  // the left and top edges, the second over the right and bottom, and the third lies wholly
  // inside.
  for (const ImagePoint at : {ImagePoint{3, 4}, ImagePoint{290, 195}, ImagePoint{150, 100}}) {
    SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
    RecordingPane pane({400, 300});
    RecordingMagnifier magnifier;
    Attach(pane, page.roam, {.magnifier = &magnifier});
    CRoamBase::PointerState p;
    p.x = at.x;
    p.y = at.y;
    p.inside = true;
    pane.SetPointer(p);
    pane.UpdateMagnifier(true);
    // The count starts with the new magnifier, so a value of 1 also shows that attaching and
    // setting the pointer caused no update.
    ASSERT_EQ(magnifier.updates, 1);
    for (int32_t y = 0; y < 33; ++y)
      for (int32_t x = 0; x < 33; ++x) {
        // Index 16 is the pointer's own pixel. For a pointer at x = 3, columns 0 to 12 fall left
        // of the page and must be 0, and column 13 is page column 0.
        const int32_t px = at.x - 16 + x, py = at.y - 16 + y;
        const bool inside = px >= 0 && py >= 0 && px < 300 && py < 200;
        ASSERT_EQ(magnifier.pixels[size_t(y * 33 + x)], inside ? view.At(px, py) : 0u)
            << x << "," << y;
      }
    // Unforced, an unmoved pointer copies nothing.
    pane.UpdateMagnifier(false);
    EXPECT_EQ(magnifier.updates, 1);
    // The page closed: its picture goes with it, not left for the next
    // page to show until the pointer moves.
    const int erased = magnifier.erased;
    pane.DetachRoamManager();
    EXPECT_GT(magnifier.erased, erased);
  }
}
