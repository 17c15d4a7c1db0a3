// Rulers, corner box and position readout without a window system: the
// labels and ticks a ruler draws per unit, its drag gestures against a roam
// pane, the corner box's clicks, the pointer tick and the readout's texts.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/LocalNumbers.h"
#include "platform/intl/Intl.h"
#include "tests/views/RulerSupport.h"

using namespace viewstest;

namespace {

// One row of the label table: what the ruler is set to and what a draw over pixels 0 to 399 must
// record. The texts are compared whole, while the pixel lists are compared only as far as they go,
// so a row may list fewer ticks than labels.
struct LabelCase {
  const char* name;
  LengthUnit unit;
  double resolution;
  // Pixel offset subtracted from a value's position: at -150 with one pixel per unit, value 0
  // lands at 0 + 150 - 1 = 149, and the row's first label, 200 left of zero, at -51.
  double origin;
  std::vector<std::string> texts;
  std::vector<int32_t> firstPixels;  // major ticks, from the first
  // The four minor ticks between the second and third major tick. For inches at 72 a fifth of the
  // step is 14.4 pixels, and each multiple is rounded on its own before 1 is taken off: 14.4,
  // 28.8, 43.2 and 57.6 give 13, 28, 42 and 57, so the gaps are not all equal.
  std::vector<int32_t> minorAfterSecond;
};

// Draws one ruler per row and compares the recorded operations. The step depends on both unit and
// resolution: half an inch at 300 is 150 pixels, 0.05 inch at 2400 is 120. The number of decimals
// follows the step, so zero reads "0", "0.0" or "0.00".
TEST(Ruler, LabelsAndTicksFollowTheUnitAndTheResolution) {
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  const std::vector<LabelCase> cases = {
      {"inch at 72",
       LengthUnit::kInch,
       72,
       0,
       {"1", "0", "1", "2", "3", "4", "5", "6"},
       {-73, -1, 71, 143, 215},
       {13, 28, 42, 57}},
      {"resolution 0 reads as 72",
       LengthUnit::kInch,
       0,
       0,
       {"1", "0", "1", "2", "3", "4", "5", "6"},
       {-73, -1, 71, 143, 215},
       {13, 28, 42, 57}},
      {"negative resolution reads as 72",
       LengthUnit::kInch,
       -300,
       0,
       {"1", "0", "1", "2", "3", "4", "5", "6"},
       {-73, -1, 71, 143, 215},
       {13, 28, 42, 57}},
      {"centimetres step 4",
       LengthUnit::kCentimetre,
       72,
       0,
       {"4", "0", "4", "8", "12", "16"},
       {-114, -1, 112, 226, 339},
       {22, 44, 67, 90}},
      {"pixels at 72",
       LengthUnit::kPixel,
       72,
       0,
       {"100", "0", "100", "200", "300", "400"},
       {-101, -1, 99, 199, 299},
       {19, 39, 59, 79}},
      {"pixels at 1200",
       LengthUnit::kPixel,
       1200,
       0,
       {"100", "0", "100", "200", "300", "400"},
       {-101, -1, 99, 199, 299},
       {19, 39, 59, 79}},
      {"negative values unsigned",
       LengthUnit::kPixel,
       72,
       -150,
       {"200", "100", "0", "100", "200", "300"},
       {-51, 49, 149, 249},
       {69, 89, 109, 129}},
      {"inch at 300, one decimal",
       LengthUnit::kInch,
       300,
       0,
       {"0.5", "0.0", "0.5", "1.0", "1.5"},
       {-151, -1, 149, 299, 449},
       {29, 59, 89, 119}},
      {"inch at 2400, two decimals",
       LengthUnit::kInch,
       2400,
       0,
       {"0.05", "0.00", "0.05", "0.10", "0.15", "0.20"},
       {-121, -1, 119, 239},
       {23, 47, 71, 95}},
      {"millimetres at 72 step 50",
       LengthUnit::kMillimetre,
       72,
       0,
       {"50", "0", "50", "100", "150"},
       {-143, -1, 141, 282},
       {27, 56, 84, 112}},
      {"points at 72 step 100",
       LengthUnit::kPoint,
       72,
       0,
       {"100", "0", "100", "200", "300", "400"},
       {-101, -1, 99, 199},
       {19, 39, 59, 79}},
  };
  // The number conventions are set before the formats are prepared, and that order is kept at each
  // change in this file. The expected texts need a fixed decimal mark, whatever the system running
  // the test uses.
  platform::SetIntlConventions(platform::IntlConventions{});
  PrepareNumberFormats();
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRuler ruler(false);
    ruler.Attach(&page.roam, nullptr);
    ruler.SetUnit(c.unit);
    ruler.SetResolution(c.resolution);
    ruler.SetOrigin(c.origin);
    // Drops whatever attaching and the setters may have recorded, so that the texts and ticks read
    // below come from the one Draw call.
    ruler.Clear();
    ruler.Draw(0, 0, 399, 15);
    EXPECT_EQ(ruler.Texts(), c.texts);
    const std::vector<int32_t> majors = ruler.TickPixels(6);
    // Must stop the test on failure: the next check copies a prefix of this length and would read
    // past the end of a shorter list.
    ASSERT_GE(majors.size(), c.firstPixels.size());
    EXPECT_EQ(std::vector<int32_t>(majors.begin(), majors.begin() + c.firstPixels.size()),
              c.firstPixels);
    const std::vector<int32_t> minors = ruler.TickPixels(4);
    // Four minor ticks belong to each major one, which is what lets the next line find those after
    // the second major tick at indices 4 to 7.
    ASSERT_EQ(minors.size(), 4 * majors.size());
    EXPECT_EQ(std::vector<int32_t>(minors.begin() + 4, minors.begin() + 8), c.minorAfterSecond);
    // Labels centred on their tick, above it.
    for (size_t i = 0; i < ruler.labels.size(); ++i) {
      const Label& l = ruler.labels[i];
      // The recording ruler's text counts 6 pixels per character. "0.05" is 24 wide and starts 12
      // left of its tick, at 119 - 12 = 107.
      EXPECT_EQ(l.x, majors[i] - int32_t(l.text.size()) * 6 / 2);
      // Bottom edge 15, less the major tick's length of 6, less a gap of 2: the label's y is 7.
      EXPECT_EQ(l.y, 15 - 6 - 2);
    }
  }
  // The conventions belong to no ruler and would outlast this test, so the override is taken back
  // and the formats are prepared again for the tests that follow.
  platform::SetIntlConventions(std::nullopt);
  PrepareNumberFormats();
}

// Each label names the value of its tick to the decimals it shows, on pages
// of several resolutions at several zooms (pixels per inch = dpi x zoom).
TEST(Ruler, EveryLabelIsItsTicksValue) {
  // Checks the labels by calculation as well as by text: each tick's pixel is turned back into a
  // value and compared with the number printed beside it, which catches a step that needs more
  // decimals than the label has.
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  struct Case {
    LengthUnit unit;
    double dpi, zoom, origin;
    // The first two labels are passed over because they are the step before zero and zero itself,
    // also in the row with origin 37, where zero lies at pixel -38, left of the drawn range.
    std::vector<std::string> firstTexts;  // from the third label on
  };
  const Case cases[] = {
      {LengthUnit::kInch, 1200, 1.0 / 3, 0, {"0.25", "0.50", "0.75", "1.00"}},
      {LengthUnit::kInch, 1200, 1.0 / 3, 37, {"0.25", "0.50", "0.75", "1.00"}},
      {LengthUnit::kInch, 600, 2.0 / 3, 0, {"0.25", "0.50", "0.75", "1.00"}},
      {LengthUnit::kInch, 1200, 0.25, 0, {"0.5", "1.0", "1.5"}},
      {LengthUnit::kInch, 2400, 0.3, 0, {"0.1", "0.2", "0.3", "0.4"}},
      {LengthUnit::kInch, 2400, 0.5, 0, {"0.05", "0.10", "0.15", "0.20"}},
      {LengthUnit::kInch, 72, 1, 0, {"1", "2", "3", "4"}},
      {LengthUnit::kCentimetre, 2540, 0.4, 0, {"0.25", "0.50", "0.75", "1.00"}},
      {LengthUnit::kMillimetre, 1200, 1, 0, {"2", "4", "6", "8"}},
      {LengthUnit::kPoint, 2400, 1, 0, {"4", "8", "12"}},
  };
  platform::SetIntlConventions(platform::IntlConventions{});
  PrepareNumberFormats();
  for (const Case& c : cases) {
    // The ruler is given the resolution of the zoomed image, not that of the page: 1200 dpi at a
    // third is 400 pixels per inch, so a step of 0.25 inch covers 100 pixels.
    const double perInch = c.dpi * c.zoom;
    SCOPED_TRACE(std::to_string(perInch) + " pixels per inch, unit " +
                 std::to_string(static_cast<int>(c.unit)));
    RecordingRuler ruler(false);
    ruler.Attach(&page.roam, nullptr);
    ruler.SetUnit(c.unit);
    ruler.SetResolution(perInch);
    ruler.SetOrigin(c.origin);
    ruler.Clear();
    ruler.Draw(0, 0, 399, 15);
    const std::vector<int32_t> majors = ruler.TickPixels(6);
    const std::vector<std::string> texts = ruler.Texts();
    ASSERT_EQ(texts.size(), majors.size());
    // Guards the iterator range below. The row for points needs exactly this many: at 2400 a point
    // is 33.33 pixels, so 12 falls at 400 - 1 = 399, the last pixel drawn.
    ASSERT_GE(texts.size(), 2 + c.firstTexts.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.begin() + 2 + c.firstTexts.size()),
              c.firstTexts);
    const double perUnit = PixelsPerUnit(perInch, c.unit);
    // The tick sits at the pixel before its value's rounded position, so
    // that the value is known to half a pixel; a label rounded to fewer
    // decimals than the step has ("0.3" at 0.25) lies further off.
    for (size_t i = 0; i < texts.size(); ++i) {
      // Undoes the drawing formula. At 400 pixels per inch and origin 37 the third tick is at 62,
      // and (62 + 1 + 37) / 400 gives 0.25. The absolute value is needed because labels left of
      // zero carry no minus sign.
      const double value = std::fabs((majors[i] + 1 + c.origin) / perUnit);
      // At 400 pixels per inch the tolerance is 0.00125 inch, so "0.3" printed at 0.25 would miss
      // by forty times as much. The 1e-9 leaves room for floating point error when a tick is
      // exactly half a pixel off.
      EXPECT_NEAR(std::stod(texts[i]), value, 0.5 / perUnit + 1e-9) << "label " << texts[i];
    }
  }
  platform::SetIntlConventions(std::nullopt);
  PrepareNumberFormats();
}

// On the vertical ruler the roles of x and y swap. With the image scrolled to 50 the ticks still
// count from the image's start, so labels 0 and 1 belong to pixels -73 and -1 above the visible
// part, and label 2 is the first one in view.
TEST(Ruler, VerticalRulerCentresItsLabelsBelowTheTickAndDetachedDrawsWhite) {
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  RecordingRuler ruler(true);
  ruler.Attach(&page.roam, nullptr);
  ruler.ScrollImageTo(0, 50, false);
  ruler.Draw(0, 50, 15, 349);
  ASSERT_GE(ruler.labels.size(), 3u);
  // Value 1 at pixel 71: "1" (6 wide) centred across 0..15, baseline 71 + 7.
  EXPECT_EQ(ruler.labels[2], (Label{"1", 4, 78}));
  // A major tick runs from 15 - 6 = 9 to the edge at 15. This one is a step before zero: -72 - 1 =
  // -73.
  EXPECT_EQ(ruler.lines[1], (Op{"tick6", 9, -73, 15, -73}));

  ruler.Detach();
  ruler.Clear();
  ruler.Draw(0, 50, 15, 349);
  EXPECT_EQ(ruler.lines, (std::vector<Op>{{"white", 0, 50, 15, 349}}));
  EXPECT_TRUE(ruler.labels.empty());
  // Without a roam manager a press is not taken, so no drag can start from it.
  ruler.MouseDown(5, 100);
  EXPECT_FALSE(ruler.IsPressed());
}

// The origin is kept in pixels, so a new resolution multiplies it by new / old to hold it at the
// same place on the page: -30 at 72 becomes -60 at 144.
TEST(Ruler, ResolutionChangesKeepTheOriginOnThePageAndNeverScaleFromZero) {
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  RecordingRuler ruler(false);
  ruler.Attach(&page.roam, nullptr);
  ruler.SetResolution(72);
  ruler.SetOrigin(-30);
  ruler.SetResolution(144);
  EXPECT_DOUBLE_EQ(ruler.GetOrigin(), -60);
  ruler.SetResolution(0);  // as 72
  EXPECT_DOUBLE_EQ(ruler.GetOrigin(), -30);
  // The replacement value 72 is stored, not the 0 that was passed. The next change divides by it:
  // 288 / 72 is 4, and -30 becomes -120, where a stored 0 would give no usable ratio.
  EXPECT_DOUBLE_EQ(ruler.GetResolution(), 72);
  ruler.SetResolution(288);
  EXPECT_DOUBLE_EQ(ruler.GetOrigin(), -120);
  // A tiny resolution draws a bounded number of steps.
  ruler.SetResolution(1e-12);
  ruler.Clear();
  ruler.Draw(0, 0, 399, 15);
  // The limit is one label for each of the 400 pixels plus a small allowance of 24. It guards
  // against a loop that would run on when a step is a tiny fraction of a pixel.
  EXPECT_LE(ruler.labels.size(), 16u + 400u + 8u);
}

// The tick is drawn in xor mode, so the same line drawn again restores what was beneath. Moving
// from 40 to 45 therefore records 40 twice before 45, and the second Hide records nothing, since
// an unpaired line would leave a stray tick.
TEST(Ruler, PointerTickErasesByDrawingTwice) {
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  RecordingRuler ruler(false);
  ruler.Attach(&page.roam, nullptr);
  ruler.ShowCursorTick(40);
  ruler.ShowCursorTick(45);
  ruler.HideCursorTick();
  ruler.HideCursorTick();
  EXPECT_EQ(ruler.lines, (std::vector<Op>{{"xor", 40, 9, 40, 5},
                                          {"xor", 40, 9, 40, 5},
                                          {"xor", 45, 9, 45, 5},
                                          {"xor", 45, 9, 45, 5}}));
  // Hidden or inactive: no tick; a redraw forgets the tick it covered.
  ruler.Clear();
  ruler.visible = false;
  ruler.ShowCursorTick(50);
  ruler.visible = true;
  ruler.active = false;
  ruler.ShowCursorTick(50);
  EXPECT_TRUE(ruler.lines.empty());
  ruler.active = true;
  ruler.ShowCursorTick(50);
  // A full draw paints over the tick, so the ruler has to forget it here. If the Hide below still
  // drew its xor line, it would put a tick on the fresh surface instead of removing one.
  ruler.Draw(0, 0, 399, 15);
  ruler.Clear();
  ruler.HideCursorTick();
  EXPECT_TRUE(ruler.lines.empty());
}

// What a press and one move turn into. kNone is a move too short or in the wrong direction, after
// which neither the ruler nor the pane has entered a mode.
enum class Gesture { kNone, kGuide, kOrigin };

struct RulerGesture {
  const char* name;
  bool verticalRuler;
  ImagePoint press, to;
  bool control, shift;
  Gesture expected;
  // Dragging by +9 gives -9, as the origin is subtracted from positions and zero must move with
  // the pointer. Control doubles the distance, Shift triples it, and with both held Shift decides:
  // 9 x 3 = 27.
  double originDelta;  // of the ruler's own origin
};

// The two directions have their own thresholds. Across the ruler 5 pixels towards the page start a
// guide and 4 do not; along the ruler 9 pixels move the origin and 8 do not. Moving across, away
// from the page, starts neither.
TEST(Ruler, DragsStartAGuideTowardsThePageOrMoveTheOriginAlongTheRuler) {
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  const std::vector<RulerGesture> cases = {
      {"vertical, right 5", true, {8, 100}, {13, 100}, false, false, Gesture::kGuide, 0},
      {"vertical, right 4", true, {8, 100}, {12, 100}, false, false, Gesture::kNone, 0},
      {"vertical, left 6", true, {8, 100}, {2, 100}, false, false, Gesture::kNone, 0},
      {"vertical, down 8", true, {8, 100}, {8, 108}, false, false, Gesture::kNone, 0},
      {"vertical, down 9", true, {8, 100}, {8, 109}, false, false, Gesture::kOrigin, -9},
      {"vertical, up 9 with control", true, {8, 100}, {8, 91}, true, false, Gesture::kOrigin, 18},
      {"horizontal, down 5", false, {100, 8}, {100, 13}, false, false, Gesture::kGuide, 0},
      {"horizontal, up 5", false, {100, 8}, {100, 3}, false, false, Gesture::kNone, 0},
      {"horizontal, right 9", false, {100, 8}, {109, 8}, false, false, Gesture::kOrigin, -9},
      {"horizontal, control", false, {100, 8}, {109, 8}, true, false, Gesture::kOrigin, -18},
      {"horizontal, shift", false, {100, 8}, {109, 8}, false, true, Gesture::kOrigin, -27},
      {"horizontal, both", false, {100, 8}, {109, 8}, true, true, Gesture::kOrigin, -27},
  };
  for (const RulerGesture& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so that an origin or mode left by one gesture cannot reach the
    // next; the page's roam manager is shared.
    PaneWithRulers p(page.roam);
    RecordingRuler& ruler = c.verticalRuler ? p.vertical : p.horizontal;
    ruler.MouseDown(c.press.x, c.press.y);
    ruler.AdjustCursor(c.press.x, c.press.y, false, false);
    EXPECT_EQ(ruler.cursors.back(), RulerCursorKind::kClosedHand);
    ruler.MouseMoved(c.to.x, c.to.y, c.control, c.shift);
    EXPECT_EQ(ruler.IsGuideDrag(), c.expected == Gesture::kGuide);
    EXPECT_EQ(p.pane.IsGuideMode(), c.expected == Gesture::kGuide);
    if (c.expected == Gesture::kGuide) {
      // A guide has the direction of the ruler it came from: the vertical ruler yields a vertical
      // guide.
      EXPECT_EQ(p.pane.IsDraggedGuideVertical(), c.verticalRuler);
    }
    EXPECT_EQ(ruler.IsOriginDrag(), c.expected == Gesture::kOrigin);
    EXPECT_EQ(p.pane.IsCrossHairMode(), c.expected == Gesture::kOrigin);
    EXPECT_DOUBLE_EQ(ruler.GetOrigin(), c.originDelta);
    // The release ends the origin drag and the cross-hair mode with it.
    ruler.MouseUp(c.to.x, c.to.y, false, false, 1);
    EXPECT_FALSE(ruler.IsOriginDrag());
    EXPECT_FALSE(p.pane.IsCrossHairMode());
    EXPECT_DOUBLE_EQ(ruler.GetOrigin(), c.originDelta);
    ruler.AdjustCursor(c.to.x, c.to.y, false, false);
    EXPECT_EQ(ruler.cursors.back(), RulerCursorKind::kOpenHand);
  }
}

// Copies the counted positions into a vector, so that a comparison covers both the number of
// guides and their values, in list order.
std::vector<double> Positions(const GuideList& list) {
  return {list.positions, list.positions + list.count};
}

// The view moves a guide pulled out of a ruler with the pointer in the pane
// (positions of the pane's image) and then hands the release to the ruler.
TEST(Ruler, ReleasingAGuideDragPlacesTheGuideAndTheNextDragPullsOutANewOne) {
  // Pulls three guides out of the two rulers, one after the other on the same pane, so a mode left
  // over from one drag would spoil the next.
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  PaneWithRulers p(page.roam);
  struct Drag {
    bool verticalRuler;
    ImagePoint press, out;  // on the ruler
    ImagePoint release;     // in the pane
    int clicks;
  };
  const Drag drags[] = {
      {false, {100, 8}, {100, 14}, {120, 57}, 1},
      {true, {8, 100}, {14, 100}, {230, 90}, 1},
      {false, {200, 8}, {200, 14}, {150, 211}, 2},  // the press was a double click
  };
  for (const Drag& d : drags) {
    RecordingRuler& ruler = d.verticalRuler ? p.vertical : p.horizontal;
    ruler.MouseDown(d.press.x, d.press.y);
    ruler.MouseMoved(d.out.x, d.out.y, false, false);
    ASSERT_TRUE(ruler.IsGuideDrag());
    ASSERT_TRUE(p.pane.IsGuideMode());
    // This move decides where the guide ends up. A horizontal guide takes the pointer's y (57,
    // then 211) and a vertical one its x (230); the ruler's own release point plays no part.
    p.pane.MouseMoved(d.release.x, d.release.y, false, false);
    ruler.MouseUp(d.out.x, d.out.y, false, false, d.clicks);
    EXPECT_FALSE(p.pane.IsGuideMode());
    EXPECT_FALSE(p.pane.IsDraggedGuideShown());
    EXPECT_FALSE(ruler.IsGuideDrag());
    // The third drag ends with a click count of 2, which keeps an origin drag alive but must not
    // do so for a guide.
    EXPECT_FALSE(ruler.IsSticky());
    // The pointer moving on without the button leaves the guides alone.
    p.pane.MouseMoved(d.release.x + 40, d.release.y + 30, false, false);
  }
  EXPECT_EQ(Positions(p.pane.GetHorizontalGuides()), (std::vector<double>{57, 211}));
  EXPECT_EQ(Positions(p.pane.GetVerticalGuides()), (std::vector<double>{230}));

  // Another tool keeps them.
  p.pane.SetTool(RoamToolCode::kZoomIn);
  EXPECT_EQ(p.pane.GetHorizontalGuides().count, 2);
  EXPECT_EQ(p.pane.GetVerticalGuides().count, 1);

  // Released off the page (back over the ruler), the guide is not placed.
  p.horizontal.MouseDown(300, 8);
  p.horizontal.MouseMoved(300, 14, false, false);
  p.pane.MouseMoved(300, 40, false, false);
  // Leaving the pane comes before the release and takes the guide off the page. Without it, the
  // guide moved to 40 by the line above would be placed there.
  p.pane.MouseLeft(true);
  p.horizontal.MouseUp(300, 10, false, false, 1);
  EXPECT_FALSE(p.pane.IsGuideMode());
  EXPECT_FALSE(p.pane.IsDraggedGuideShown());
  EXPECT_EQ(Positions(p.pane.GetHorizontalGuides()), (std::vector<double>{57, 211}));
}

// Runs the same sticky drag three times with a different ending: 0 is a single click, 1 a change
// of unit, 2 a call setting the resolution.
TEST(Ruler, ADoubleClickKeepsTheOriginDragUntilASingleClickOrAUnitOrZoomChange) {
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  for (int ending = 0; ending < 3; ++ending) {
    SCOPED_TRACE(ending);
    PaneWithRulers p(page.roam);
    RecordingRuler& ruler = p.horizontal;
    ruler.MouseDown(100, 8);
    ruler.MouseMoved(110, 8, false, false);
    ruler.MouseUp(110, 8, false, false, 2);
    EXPECT_TRUE(ruler.IsSticky());
    EXPECT_TRUE(p.pane.IsCrossHairMode());
    ruler.MouseMoved(120, 8, false, false);  // without the button
    // Measured from the press at 100 and not from the last move: 120 - 100 gives -20.
    EXPECT_DOUBLE_EQ(ruler.GetOrigin(), -20);
    if (ending == 0) {
      ruler.MouseDown(120, 8);
      ruler.MouseUp(120, 8, false, false, 1);
      EXPECT_FALSE(p.pane.IsCrossHairMode());
    } else if (ending == 1) {
      ruler.SetUnit(LengthUnit::kCentimetre);
    } else {
      // Setting the resolution ends the drag although the origin of -20 comes out unscaled.
      ruler.SetResolution(72);
    }
    EXPECT_FALSE(ruler.IsSticky());
    EXPECT_FALSE(ruler.IsOriginDrag());
    ruler.MouseMoved(130, 8, false, false);
    // Had the drag survived, the move to 130 would have made this -30.
    EXPECT_DOUBLE_EQ(ruler.GetOrigin(), -20);
  }
}

TEST(Corner, SingleClickArmsTheCrossHairAndADoubleClickResetsBothOrigins) {
  Page page(600, 400, 72);
  ASSERT_TRUE(page.configured);
  PaneWithRulers p(page.roam);
  p.corner.AdjustCursor();
  EXPECT_EQ(p.corner.cursors.back(), RulerCursorKind::kCornerHover);
  p.corner.MouseDown();
  p.corner.MouseUp(1);
  EXPECT_TRUE(p.corner.IsArmed());
  p.corner.AdjustCursor();
  EXPECT_EQ(p.corner.cursors.back(), RulerCursorKind::kCross);
  EXPECT_TRUE(p.pane.IsCrossHairMode());
  EXPECT_TRUE(p.pane.IsCrossHairShown());
  EXPECT_EQ(p.pane.GetCrossHair(), (ImagePoint{0, 0}));

  // The rulers follow the cross hair; a click in the pane sets the origin
  // there and ends the mode, which disarms the corner.
  p.pane.MouseMoved(120, 80, false, false);
  EXPECT_EQ(p.pane.GetCrossHair(), (ImagePoint{120, 80}));
  // One more than the cross hair's 120, because a tick is drawn one pixel before its value's
  // position: zero goes to 121 - 1 = 120, right on the cross hair.
  EXPECT_DOUBLE_EQ(p.horizontal.GetOrigin(), -121);
  EXPECT_DOUBLE_EQ(p.vertical.GetOrigin(), -81);
  EXPECT_EQ(p.position.text, "[ 0.00; 0.00 ] in");
  p.pane.MouseDown(120, 80, false, false);
  p.pane.MouseUp(120, 80, false, false, 1);
  EXPECT_FALSE(p.pane.IsCrossHairMode());
  EXPECT_FALSE(p.corner.IsArmed());
  EXPECT_DOUBLE_EQ(p.horizontal.GetOrigin(), -121);
  p.pane.MouseMoved(192, 116, false, false);
  // The readout counts from the cross hair's own point: (192 - 120) / 72 = 1.00 and (116 - 80) /
  // 72 = 0.50.
  EXPECT_EQ(p.position.text, "[ 1.00; 0.50 ] in");

  p.corner.MouseDown();
  p.corner.MouseUp(2);
  EXPECT_FALSE(p.corner.IsArmed());
  EXPECT_DOUBLE_EQ(p.horizontal.GetOrigin(), 0);
  EXPECT_DOUBLE_EQ(p.vertical.GetOrigin(), 0);

  // With the view selection on the rulers count from the page's corner.
  p.pane.Selection().count = 2;
  p.pane.Selection().rects[0] = {10, 10, 50, 50};
  p.pane.Selection().rects[1] = {40.6, 30.4, 200, 150};
  // Index 1 is the second rectangle. Its corner 40.6, 30.4 rounds to the expected origins 41 and
  // 30, while the first rectangle would give 10 for both.
  p.pane.Selection().current = 1;
  page.roam.SetViewSelection(true, {41, 30, 200, 150});
  p.corner.MouseDown();
  p.corner.MouseUp(2);
  EXPECT_DOUBLE_EQ(p.horizontal.GetOrigin(), 41);
  EXPECT_DOUBLE_EQ(p.vertical.GetOrigin(), 30);

  // Detached, nothing reacts.
  p.pane.DetachRoamManager();
  p.corner.MouseDown();
  p.corner.MouseUp(1);
  EXPECT_FALSE(p.corner.IsArmed());
  p.corner.AdjustCursor();
  EXPECT_EQ(p.corner.cursors.back(), RulerCursorKind::kArrow);
}

TEST(PositionReadout, TextsPerUnitWithTheSystemsGrouping) {
  platform::IntlConventions commas;
  commas.thousandsSeparator = ",";
  commas.decimalMark = ".";
  platform::SetIntlConventions(commas);
  PrepareNumberFormats();
  struct Case {
    int32_t x, y;
    LengthUnit unit;
    double resolution;
    const char* text;
  };
  // Positions are divided by the resolution, then converted: 144 / 72 = 2 inches, or 5.08 cm.
  // Pixels are shown raw and without decimals, even at resolution 0. An unknown unit is read in
  // inches with no name, which leaves the space after the bracket.
  const Case cases[] = {
      {90, 36, LengthUnit::kInch, 72, "[ 1.25; 0.50 ] in"},
      {1500, -20, LengthUnit::kPixel, 72, "[ 1,500; -20 ] px"},
      {1500, -20, LengthUnit::kPixel, 0, "[ 1,500; -20 ] px"},
      {144, 72, LengthUnit::kCentimetre, 72, "[ 5.08; 2.54 ] cm"},
      {144, 72, LengthUnit::kMillimetre, 72, "[ 50.80; 25.40 ] mm"},
      {144, 72, LengthUnit::kPoint, 72, "[ 144.00; 72.00 ] pt"},
      {90, 36, static_cast<LengthUnit>(9), 72, "[ 1.25; 0.50 ] "},
      {90, 36, LengthUnit::kInch, 0, "[ 1.25; 0.50 ] in"},
      {90000, 36, LengthUnit::kInch, -1, "[ 1,250.00; 0.50 ] in"},
  };
  for (const Case& c : cases) {
    RecordingPosition readout;
    readout.SetUnit(c.unit);
    readout.SetResolution(c.resolution, c.resolution);
    readout.SetPosition(c.x, c.y);
    EXPECT_EQ(readout.text, c.text) << c.x << " " << int(c.unit) << " " << c.resolution;
  }

  // Hidden or inactive: the text stays; Clear empties it anyway.
  RecordingPosition readout;
  readout.SetPosition(90, 36);
  readout.visible = false;
  readout.SetPosition(180, 36);
  EXPECT_EQ(readout.text, "[ 1.25; 0.50 ] in");
  readout.visible = true;
  readout.active = false;
  readout.SetPosition(180, 36);
  EXPECT_EQ(readout.text, "[ 1.25; 0.50 ] in");
  readout.Clear();
  EXPECT_EQ(readout.text, "");
  platform::SetIntlConventions(std::nullopt);
  PrepareNumberFormats();
}

}  // namespace
