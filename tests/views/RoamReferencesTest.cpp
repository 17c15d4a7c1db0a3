// The roam pane's references: guides taken into their lists and drawn once
// per integer position (on both sides of a doubled image), guides dropped by
// the pane's own release, rectangles selected by number, and selection sets
// loaded and saved in every orientation and at other resolutions.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Orientation.h"
#include "tests/views/RulerSupport.h"

using namespace viewstest;

namespace {

// Vertical XOR guide lines of a recording, by column.
std::vector<int32_t> GuideColumns(const RecordingPane& pane) {
  std::vector<int32_t> out;
  for (const Op& op : pane.OpsOf("line:black:xor:dash"))
    if (op.a == op.c) out.push_back(op.a);
  return out;
}

void SetOrientation(CRoamManager& roam, OrientationCode o) {
  for (const int32_t degrees : {0, 90, 180, 270})
    for (const bool mirror : {false, true}) {
      OrientationCode c = roam.GetOrientation();
      RotateOrientationCode(c, degrees, mirror);
      if (c == o) {
        if (degrees != 0 || mirror) roam.SetRotation(degrees, mirror);
        return;
      }
    }
  FAIL() << "no way to orientation " << o;
}

TEST(RoamReferences, GuidesAreTakenUpTo31AndDrawnOncePerIntegerPosition) {
  Page page(300, 200, 72);
  ASSERT_TRUE(page.configured);
  RecordingPane pane;
  Attach(pane, page.roam);
  for (int32_t i = 0; i < 31; ++i) EXPECT_TRUE(pane.InsertGuide(5.0 * i, true));
  EXPECT_FALSE(pane.InsertGuide(2.5, true));
  EXPECT_EQ(pane.GetVerticalGuides().count, 31);
  EXPECT_EQ(pane.GetVerticalGuides().positions[1], 5.0);

  // A guide at the integer position of a neighbour is kept but not drawn
  // (drawing it would erase the neighbour's XOR line).
  pane.ops.clear();
  EXPECT_TRUE(pane.InsertGuide(40.6, false));
  EXPECT_EQ(pane.OpsOf("line:black:xor:dash").size(), 1u);
  pane.ops.clear();
  EXPECT_TRUE(pane.InsertGuide(40.2, false));
  EXPECT_TRUE(pane.InsertGuide(40.6, false));
  EXPECT_TRUE(pane.OpsOf("line:black:xor:dash").empty());
  const GuideList& h = pane.GetHorizontalGuides();
  ASSERT_EQ(h.count, 3);
  EXPECT_EQ(h.positions[0], 40.2);
  EXPECT_EQ(h.positions[2], 40.6);
  pane.ops.clear();
  pane.Draw(pane.GetRevealedRect());
  int rows40 = 0;
  for (const Op& op : pane.OpsOf("line:black:xor:dash")) rows40 += op.b == 40 && op.d == 40;
  EXPECT_EQ(rows40, 1);
}

TEST(RoamReferences, AGuideDroppedOnTheSecondSideIsStoredWithinItAndDrawnOnBoth) {
  Page page(160, 120, 72);
  ASSERT_TRUE(page.configured);
  page.roam.SetAspectMode(2);
  PaneWithRulers p(page.roam);
  const int32_t side = p.pane.GetSideSize().width;
  ASSERT_GT(p.pane.GetImageSize().width, side);

  // Pulled out of the vertical ruler, moved over the second side, placed
  // where the button comes up.
  p.vertical.MouseDown(8, 50);
  p.vertical.MouseMoved(20, 50, false, false);
  ASSERT_TRUE(p.pane.IsGuideMode());
  p.pane.MouseMoved(side + 47, 60, false, false);
  EXPECT_EQ(p.pane.GetDraggedGuide().x, side + 47);
  p.pane.ops.clear();
  p.vertical.MouseUp(20, 50, false, false, 1);
  EXPECT_FALSE(p.pane.IsGuideMode());
  EXPECT_FALSE(p.vertical.IsGuideDrag());
  ASSERT_EQ(p.pane.GetVerticalGuides().count, 1);
  EXPECT_EQ(p.pane.GetVerticalGuides().positions[0], 47);
  // The dragged guide erased (solid), the new one drawn on both sides.
  EXPECT_EQ(GuideColumns(p.pane), (std::vector<int32_t>{47, side + 47}));
  EXPECT_EQ(p.pane.FindGuideAt(side + 48, 10)->vertical, true);
  EXPECT_FALSE(p.pane.FindGuideAt(side + 50, 10));

  // Picked up by a click on the second side and dropped there by the next.
  for (const int32_t x : {side + 47, side + 30}) {
    p.pane.MouseDown(x, 60, false, false);
    p.pane.MouseUp(x, 60, false, false, 1);
    if (x == side + 47) {
      ASSERT_TRUE(p.pane.IsGuideMode());
      p.pane.MouseMoved(side + 30, 60, false, false);
    }
  }
  EXPECT_FALSE(p.pane.IsGuideMode());
  ASSERT_EQ(p.pane.GetVerticalGuides().count, 1);
  EXPECT_EQ(p.pane.GetVerticalGuides().positions[0], 30);
}

TEST(RoamReferences, SelectingByNumberTogglesAndIsRefusedWhileAReferenceIsPlaced) {
  Page page(300, 200, 72);
  ASSERT_TRUE(page.configured);
  PaneWithRulers p(page.roam);
  SelectionRectList& s = p.pane.Selection();
  s.count = 3;
  for (int i = 0; i < 3; ++i) s.rects[i] = {10.0 * i, 5, 10.0 * i + 8, 40};
  EXPECT_FALSE(p.pane.SelectSelection(0));
  EXPECT_FALSE(p.pane.SelectSelection(4));
  EXPECT_TRUE(p.pane.SelectSelection(2));
  EXPECT_EQ(p.pane.GetCurrentSelectionNumber(), 2);
  EXPECT_FALSE(p.pane.SelectSelection(2));
  EXPECT_EQ(p.pane.GetCurrentSelectionNumber(), 0);
  double l, t, r, b;
  ASSERT_TRUE(p.pane.GetCurrentSelectionRect(l, t, r, b));
  EXPECT_EQ(l, 0);  // the first when none is current
  p.corner.MouseDown();
  p.corner.MouseUp(1);
  EXPECT_FALSE(p.pane.SelectSelection(3));
  EXPECT_EQ(p.pane.GetCurrentSelectionNumber(), 0);
}

TEST(RoamReferences, SelectionSetsComeBackExactlyInEveryOrientationAndAgreeWithThePage) {
  Page page(120, 80, 72);
  ASSERT_TRUE(page.configured);
  RecordingPane pane;
  Attach(pane, page.roam);
  const ViewSize upright =
      page.roam.GetPageSize({.magnify = true, .aspect = false, .selection = false});
  SelectionRectList stored;
  stored.count = 3;
  stored.current = 1;
  stored.rects[0] = {10, 5, 30, 60};
  stored.rects[1] = {0, 0, double(upright.width - 1), 7};
  stored.rects[2] = {50, 20, 50, 20};
  for (OrientationCode o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    SetOrientation(page.roam, o);
    ASSERT_EQ(page.roam.GetOrientation(), o);
    pane.LoadSelectionSet(&stored, 0, 0);
    const SelectionRectList& shown = pane.GetSelection();
    ASSERT_EQ(shown.count, 3);
    EXPECT_EQ(shown.current, 1);
    // Where the page's own pixels go: the corners of each stored rectangle
    // marked on an upright bitmap turned by the page's orientation code.
    for (int32_t i = 0; i < stored.count; ++i) {
      const auto& r = stored.rects[i];
      CBitmap marks;
      ASSERT_TRUE(marks.Allocate(upright.width, upright.height, 4));
      std::fill_n(marks.Pixels(), size_t(upright.width) * upright.height, 0u);
      marks.Pixels()[int(r.top) * upright.width + int(r.left)] |= 1;
      marks.Pixels()[int(r.bottom) * upright.width + int(r.right)] |= 2;
      ASSERT_TRUE(marks.Orient(o));
      std::vector<ImagePoint> corners;
      for (int32_t y = 0; y < marks.Height(); ++y)
        for (int32_t x = 0; x < marks.Width(); ++x)
          if (marks.Pixels()[y * marks.Width() + x]) corners.push_back({x, y});
      ASSERT_FALSE(corners.empty());
      const auto& front = corners.front();
      const auto& back = corners.back();
      const auto& got = shown.rects[i];
      EXPECT_EQ(got.left, std::min(front.x, back.x));
      EXPECT_EQ(got.right, std::max(front.x, back.x));
      EXPECT_EQ(got.top, std::min(front.y, back.y));
      EXPECT_EQ(got.bottom, std::max(front.y, back.y));
    }
    SelectionRectList saved;
    double rx = 0, ry = 0;
    pane.SaveSelectionSet(saved, rx, ry);
    EXPECT_EQ(saved.count, 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(saved.rects[i].left, stored.rects[i].left) << i;
      EXPECT_EQ(saved.rects[i].top, stored.rects[i].top) << i;
      EXPECT_EQ(saved.rects[i].right, stored.rects[i].right) << i;
      EXPECT_EQ(saved.rects[i].bottom, stored.rects[i].bottom) << i;
    }
  }
}

TEST(RoamReferences, SelectionSetsScaleBetweenResolutionsAndAStoredSetOf60LoadsWhole) {
  Page page(300, 200, 72);
  ASSERT_TRUE(page.configured);
  RecordingPane pane;
  Attach(pane, page.roam);
  const ViewResolution now = page.roam.GetResolution(true);
  ASSERT_GT(now.x, 0);
  SelectionRectList stored;
  stored.count = 1;
  stored.rects[0] = {40, 20, 100, 60};

  pane.LoadSelectionSet(&stored, now.x * 2, now.y * 2);
  EXPECT_EQ(pane.GetSelection().rects[0].left, 20);
  EXPECT_EQ(pane.GetSelection().rects[0].bottom, 30);
  // A set without a resolution is taken as it is; none empties the list.
  pane.LoadSelectionSet(&stored, 0, now.y);
  EXPECT_EQ(pane.GetSelection().rects[0].right, 100);
  pane.LoadSelectionSet(nullptr, 0, 0);
  EXPECT_EQ(pane.GetSelection().count, 0);
  EXPECT_EQ(pane.GetSelection().current, -1);

  SelectionRectList full;
  full.count = 60;
  full.current = 59;
  for (int i = 0; i < 60; ++i)
    full.rects[i] = {double(i), double(i), double(i + 30), double(i + 30)};
  pane.LoadSelectionSet(&full, now.x, now.y);
  EXPECT_EQ(pane.GetSelection().count, 60);
  EXPECT_EQ(pane.GetCurrentSelectionNumber(), 60);
  pane.SetTool(RoamToolCode::kSelection);
  pane.ops.clear();
  pane.Draw(pane.GetRevealedRect());
  // Every rectangle has its four radius-4 corner circles.
  int corners = 0;
  for (const Op& op : pane.OpsOf("circle")) corners += op.c == 4;
  EXPECT_EQ(corners, 240);

  // Counts and indexes out of their range are brought into it.
  SelectionRectList lying = full;
  lying.count = 1000;
  lying.current = 700;
  pane.LoadSelectionSet(&lying, now.x, now.y);
  EXPECT_EQ(pane.GetSelection().count, 60);
  EXPECT_EQ(pane.GetSelection().current, -1);
}

}  // namespace
