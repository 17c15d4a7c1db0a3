// The tools palette's logic over a recording view: unit conversion, number
// formats, the two measuring rows, change detection and rounding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/views/UsNumbers.h"
#include "views/ToolsBase.h"

namespace {

// One recorded call of a distance, size or ruling row, with op telling which. The fields a and b
// hold the two texts in the order they were passed, for example length and angle or width and
// height.
struct Shown {
  std::string op, a, b, unit;
  MeasureLineUpdate kind = MeasureLineUpdate::kReset;
  // Stays -1 for rulings, whose call passes no unit index.
  int32_t unitIndex = -1;
};

// Stands in for the palette's view. The base class does the converting, rounding and change
// detection and calls these overrides with finished values, so a test drives the public methods
// and then reads what arrived here.
class LoggingTools : public CToolsBase {
 public:
  // Answered by IsVisible and IsActive below, so a test can hide or deactivate the palette between
  // two calls.
  bool visible = true;
  bool active = true;
  std::vector<Shown> shown;
  ColorReading color{};
  std::array<uint8_t, 3> swatch{};
  bool byteMode = false;
  int colorCalls = 0, densityCalls = 0, screenCalls = 0, barCodeCalls = 0;
  // Shared by the screen, colour and density calls, so it holds the unit of whichever came last.
  std::string lastUnit;

 protected:
  bool IsVisible() override { return visible; }
  bool IsActive() override { return active; }
  void ShowDistance(const std::string& d, const std::string& a, const std::string& unit,
                    MeasureLineUpdate kind, int32_t unitIndex) override {
    shown.push_back({"distance", d, a, unit, kind, unitIndex});
  }
  void ShowSize(const std::string& w, const std::string& h, const std::string& unit,
                MeasureLineUpdate kind, int32_t unitIndex) override {
    shown.push_back({"size", w, h, unit, kind, unitIndex});
  }
  void ShowRuling(const std::string& r, const std::string& a, const std::string& unit,
                  MeasureLineUpdate kind) override {
    shown.push_back({"ruling", r, a, unit, kind, -1});
  }
  // The readings themselves are not kept. Rounding and conversion happen in place, so the tests
  // look at the table they passed in.
  void ShowScreenAnalysis(const ScreenReadings&, const std::string& unit) override {
    ++screenCalls;
    lastUnit = unit;
  }
  void ShowColor(const ColorReading& v, const std::array<uint8_t, 3>& s, const std::string& unit,
                 bool bytes) override {
    ++colorCalls;
    color = v;
    swatch = s;
    lastUnit = unit;
    byteMode = bytes;
  }
  void ShowDensity(const DensityReadings&, const std::string& unit, bool bytes) override {
    ++densityCalls;
    lastUnit = unit;
    byteMode = bytes;
  }
  void ShowBarCodes(bool) override { ++barCodeCalls; }
};

// Each test gets a fresh pair. The number formats are declared ahead of the tools, so they are
// constructed first and destroyed last.
class ToolsBaseTest : public ::testing::Test {
 protected:
  viewstest::UsNumbers us;
  LoggingTools tools;
};

constexpr auto kLine = RoamToolCode::kObjectLine;
constexpr auto kRect = RoamToolCode::kObjectRect;
constexpr auto kScreen = RoamToolCode::kScreenLine;

// Lines give a length and an angle, rectangles a width and a height, ruling lines a frequency and
// an angle. Y grows downwards, so a line going down has a negative angle. Rectangle sides are
// absolute: from 10 to -190 at 254 dpi is 200 pixels, or 2 cm.
TEST_F(ToolsBaseTest, LinesReadInEveryUnit) {
  struct Case {
    const char* what;
    RoamToolCode tool;
    int32_t lengthUnit, rulingUnit;
    double dpi;
    MeasureLine line;
    const char *a, *b, *unit;
  };
  // A ruling is the inverse of the line's length: 2 pixels at 300 dpi are 1/150 inch, hence 150
  // lpi, and 150 / 2.54 = 59.06 per centimetre. A line of zero length has no inverse and reads
  // 0.00.
  const Case cases[] = {
      {"zero ruling line", kScreen, 0, 0, 300, {5, 5, 5, 5}, "0.00", "0.00", "lpi"},
      // Straight up: -180 / 3.14159 makes a little more than 90 degrees.
      {"straight up", kLine, 0, 0, 72, {0, 72, 0, 0}, "1.0000", "90.0001", "in"},
      {"down and right", kLine, 0, 0, 100, {0, 0, 100, 100}, "1.4142", "-45.0000", "in"},
      {"pixels are raw", kLine, 2, 0, 300, {0, 0, 30, 40}, "50.0000", "-53.1301", "px"},
      {"points are dpi / 72", kLine, 4, 0, 144, {0, 0, 20, 0}, "10.0000", "0.0000", "pt"},
      {"centimetres", kRect, 1, 0, 254, {10, 10, 110, -190}, "1.0000", "2.0000", "cm"},
      {"millimetres", kRect, 3, 0, 254, {0, 0, 20, 30}, "2.0000", "3.0000", "mm"},
      {"other length unit: inches, no name",
       kRect,
       9,
       0,
       100,
       {0, 0, 50, 25},
       "0.5000",
       "0.2500",
       ""},
      // 150 lpi: a line of 2 pixels at 300 dpi is 1/150 inch.
      {"ruling", kScreen, 0, 0, 300, {0, 0, 2, 0}, "150.00", "0.00", "lpi"},
      {"ruling per cm", kScreen, 0, 1, 300, {0, 0, 2, 0}, "59.06", "0.00", "lpcm"},
      {"ruling in pixels has no unit name", kScreen, 0, 2, 300, {0, 0, 4, 0}, "0.25", "0.00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools.shown.clear();
    tools.SetUnits(static_cast<LengthUnit>(c.lengthUnit), c.rulingUnit, kReadoutPercent);
    tools.SetResolution(c.dpi, c.dpi, 1);
    tools.SetMeasureLine(c.line, c.tool, MeasureLineUpdate::kReset);
    // Exactly one entry also shows that setting units and resolution draws nothing by itself, even
    // with the previous row's line still held.
    ASSERT_EQ(tools.shown.size(), 1u);
    EXPECT_EQ(tools.shown[0].a, c.a);
    EXPECT_EQ(tools.shown[0].b, c.b);
    EXPECT_EQ(tools.shown[0].unit, c.unit);
  }
}

TEST_F(ToolsBaseTest, ResolutionOrMagnificationNotAboveZeroCountAs72And1) {
  tools.SetUnits(LengthUnit::kInch, 0, kReadoutPercent);
  // Each argument is replaced on its own: with 72 for both resolutions and 1 for the
  // magnification, 72 by 144 pixels read as 1 by 2 inches.
  tools.SetResolution(0, -5, 0);
  tools.SetMeasureLine({0, 0, 72, 144}, kRect, MeasureLineUpdate::kReset);
  ASSERT_EQ(tools.shown.size(), 1u);
  EXPECT_EQ(tools.shown[0].a, "1.0000");
  EXPECT_EQ(tools.shown[0].b, "2.0000");
  // The bar code reader gets finite pixels per unit: a read of a strip
  // measures module widths with it (here through a cleared reader).
  CBarCodeReader& reader = tools.GetBarCodeReader();
  // Both calls must give the same object, since a reader made anew at each call would lose its
  // results in between.
  EXPECT_EQ(&reader, &tools.GetBarCodeReader());
}

// Follows two stored lines through every switch of the live row. At 72 dpi the lines a, b and c
// are 1, 2 and 3 inches long, so the text shown tells which line was drawn.
TEST_F(ToolsBaseTest, TwoRowsFollowTheLiveRow) {
  tools.SetResolution(72, 72, 1);
  const MeasureLine a{0, 0, 72, 0}, b{0, 0, 144, 0}, c{0, 0, 216, 0};
  tools.SetMeasureLine(a, kLine, MeasureLineUpdate::kReset);
  EXPECT_EQ(tools.FirstRowLine(), a);
  EXPECT_EQ(tools.SecondRowLine(), a);
  // A reset writes both rows whichever is live, while Track and Begin write the live one.
  EXPECT_EQ(tools.RowsFor(MeasureLineUpdate::kReset, false), (MeasureRows{true, true}));

  // The second row becomes live as a copy of the first; Track changes only it.
  tools.shown.clear();
  tools.SelectLiveRow(false);
  ASSERT_EQ(tools.shown.size(), 1u);
  EXPECT_EQ(tools.shown[0].kind, MeasureLineUpdate::kBoth);
  tools.shown.clear();
  tools.SetMeasureLine(b, kLine, MeasureLineUpdate::kTrack);
  EXPECT_EQ(tools.FirstRowLine(), a);
  EXPECT_EQ(tools.SecondRowLine(), b);
  EXPECT_EQ(tools.RowsFor(MeasureLineUpdate::kTrack, false), (MeasureRows{false, true}));
  ASSERT_EQ(tools.shown.size(), 1u);
  EXPECT_EQ(tools.shown[0].a, "2.0000");
  // Begin while the second row is live touches only that row too.
  tools.SetMeasureLine(c, kLine, MeasureLineUpdate::kBegin);
  EXPECT_EQ(tools.FirstRowLine(), a);
  EXPECT_EQ(tools.SecondRowLine(), c);

  // Back to the first row: both rows show zeros, then the first row takes
  // the second row's line.
  tools.shown.clear();
  tools.SelectLiveRow(true);
  // The order matters: zeros for both rows first, then the second row's 3 inches as a Track into
  // the first. The other way round, the zeros would wipe out the line just carried over.
  ASSERT_EQ(tools.shown.size(), 2u);
  EXPECT_EQ(tools.shown[0].kind, MeasureLineUpdate::kBoth);
  EXPECT_EQ(tools.shown[0].a, "0.0000");
  EXPECT_EQ(tools.shown[1].kind, MeasureLineUpdate::kTrack);
  EXPECT_EQ(tools.shown[1].a, "3.0000");
  EXPECT_EQ(tools.FirstRowLine(), c);
  EXPECT_EQ(tools.SecondRowLine(), MeasureLine{});
  EXPECT_EQ(tools.RowsFor(MeasureLineUpdate::kTrack, false), (MeasureRows{true, false}));

  // Track is not shown while the palette is hidden, but the row follows.
  tools.visible = false;
  tools.shown.clear();
  tools.SetMeasureLine(b, kLine, MeasureLineUpdate::kTrack);
  EXPECT_TRUE(tools.shown.empty());
  // The stored line is updated even though nothing was drawn, so the hidden palette does not fall
  // behind the pointer.
  EXPECT_EQ(tools.FirstRowLine(), b);
}

// The rows hold lines in pixels, not texts, so a new unit can be worked out for each: at 254 dpi,
// 254 pixels are 25.4 mm and 508 are 50.8. Converting the live line alone would put the same
// number in both rows.
TEST_F(ToolsBaseTest, UnitChangeRedrawsEachRowFromItsOwnLine) {
  tools.SetResolution(254, 254, 1);
  tools.SetMeasureLine({0, 0, 254, 0}, kLine, MeasureLineUpdate::kReset);
  tools.SelectLiveRow(false);
  tools.SetMeasureLine({0, 0, 508, 0}, kLine, MeasureLineUpdate::kTrack);
  tools.shown.clear();
  // Unlike SetUnits in the tests above, this call redraws at once, first row first, and takes the
  // unit as a plain index.
  tools.SetLengthUnit(3);
  ASSERT_EQ(tools.shown.size(), 2u);
  EXPECT_EQ(tools.shown[0].kind, MeasureLineUpdate::kShowFirst);
  EXPECT_EQ(tools.shown[0].a, "25.4000");
  EXPECT_EQ(tools.shown[0].unitIndex, 3);
  EXPECT_EQ(tools.shown[1].kind, MeasureLineUpdate::kShowSecond);
  EXPECT_EQ(tools.shown[1].a, "50.8000");
  EXPECT_EQ(tools.shown[1].unit, "mm");
  EXPECT_EQ(tools.RowsFor(MeasureLineUpdate::kShowFirst, false), (MeasureRows{true, false}));
  EXPECT_EQ(tools.RowsFor(MeasureLineUpdate::kShowSecond, false), (MeasureRows{false, true}));
  // Rulings write the live row for both.
  EXPECT_EQ(tools.RowsFor(MeasureLineUpdate::kShowFirst, true), (MeasureRows{false, true}));
}

// Percent mode rounds to one decimal, byte mode scales by 255 / 100 (37.46 gives 95.5, shown as
// 96), and an unknown mode such as 7 leaves the values alone and names no unit. The swatch is in
// bytes in each mode.
TEST_F(ToolsBaseTest, ColourRoundsPerModeAndSwatchClamps) {
  struct Case {
    int32_t mode;
    ColorReading in;
    ColorReading out;
    std::array<uint8_t, 3> swatch;
    const char* unit;
  };
  const Case cases[] = {
      {kReadoutPercent, {37.46f, 0.04f, 100}, {37.5f, 0, 100}, {96, 0, 255}, "%"},
      {kReadoutByte, {37.46f, 0.04f, 100}, {96, 0, 255}, {96, 0, 255}, ""},
      {7, {37.46f, 0.04f, 100}, {37.46f, 0.04f, 100}, {96, 0, 255}, ""},
      // Above 100 % and below 0 the swatch byte stays within 0 to 255.
      {kReadoutPercent, {120, -5, 100.2f}, {120, -5, 100.2f}, {255, 0, 255}, "%"},
  };
  for (const Case& c : cases) {
    // A new palette for each row keeps the call count at 1 and the last shown colour empty.
    LoggingTools t;
    t.SetUnits(LengthUnit::kInch, 0, c.mode);
    ColorReading values = c.in;
    t.ShowColorResult(values, true);
    ASSERT_EQ(t.colorCalls, 1);
    EXPECT_FLOAT_EQ(t.color.red, c.out.red);
    EXPECT_FLOAT_EQ(t.color.green, c.out.green);
    EXPECT_FLOAT_EQ(t.color.blue, c.out.blue);
    EXPECT_FLOAT_EQ(values.red, c.out.red);  // rounded in place
    EXPECT_EQ(t.swatch, c.swatch);
    EXPECT_EQ(t.lastUnit, c.unit);
    EXPECT_EQ(t.byteMode, c.mode == kReadoutByte);
  }
}

TEST_F(ToolsBaseTest, EqualResultsDrawOnceUnlessForced) {
  ColorReading colour{10, 20, 30};
  tools.ShowColorResult(colour, false);
  // Filled in again because the call rounds its argument in place; the comparison should start
  // from the same input each time.
  colour = {10, 20, 30};
  tools.ShowColorResult(colour, false);
  EXPECT_EQ(tools.colorCalls, 1);
  colour = {10, 20, 30};
  tools.ShowColorResult(colour, true);
  EXPECT_EQ(tools.colorCalls, 2);
  // Inactive, even a changed colour is not drawn, so the count stays at 2.
  tools.active = false;
  colour = {11, 20, 30};
  tools.ShowColorResult(colour, false);
  EXPECT_EQ(tools.colorCalls, 2);
  tools.active = true;

  DensityReadings density{};
  density[0] = {"Cyan", 40};
  density[1] = {"Magenta", 50};
  tools.ShowDensityResult(density, false);
  tools.ShowDensityResult(density, false);
  EXPECT_EQ(tools.densityCalls, 1);
  density[1].value = 51;
  tools.ShowDensityResult(density, false);
  EXPECT_EQ(tools.densityCalls, 2);
  // The same values under another separation's name are a change.
  std::string other = "Black";
  // The value stays 51, so the name alone makes this table differ. The string has to outlive the
  // calls that use the pointer taken from it.
  density[1].name = other.c_str();
  tools.ShowDensityResult(density, false);
  EXPECT_EQ(tools.densityCalls, 3);
  // An empty table is shown once too.
  DensityReadings empty{};
  tools.ShowDensityResult(empty, false);
  tools.ShowDensityResult(empty, false);
  EXPECT_EQ(tools.densityCalls, 4);

  ScreenReadings screen{};
  screen[0] = {"Cyan", 150, 15};
  tools.ShowScreenResults(screen, false);
  screen[0] = {"Cyan", 150, 15};
  tools.ShowScreenResults(screen, false);
  EXPECT_EQ(tools.screenCalls, 1);
  EXPECT_EQ(tools.lastUnit, "lpi");
  screen[0] = {"Cyan", 150, 15};
  tools.ShowScreenResults(screen, true);
  EXPECT_EQ(tools.screenCalls, 2);
}

// Ruling unit 3 is lines per millimetre: 254 lpi / 25.4 = 10. The caller's table is changed by the
// call, so passing the same table a second time would convert it twice.
TEST_F(ToolsBaseTest, ScreenRulingsAreConvertedAndValuesRoundedInPlace) {
  tools.SetUnits(LengthUnit::kInch, 3, kReadoutByte);
  ScreenReadings screen{};
  screen[0] = {"Cyan", 254, 45};
  tools.ShowScreenResults(screen, true);
  EXPECT_NEAR(screen[0].ruling, 10.0, 1e-4);
  EXPECT_EQ(tools.lastUnit, "lpmm");

  DensityReadings density{};
  density[0] = {"K", 37.46f};
  tools.ShowDensityResult(density, true);
  EXPECT_FLOAT_EQ(density[0].value, 96);
  EXPECT_TRUE(tools.byteMode);
  EXPECT_EQ(tools.lastUnit, "");
}

// A hidden palette skips ordinary results but still passes on a clearing, so that old bar codes
// are not there when it is shown again.
TEST_F(ToolsBaseTest, BarCodeResultsShowWhenClearedOrVisible) {
  tools.visible = false;
  tools.ShowBarCodeResult(false);
  EXPECT_EQ(tools.barCodeCalls, 0);
  tools.ShowBarCodeResult(true);
  EXPECT_EQ(tools.barCodeCalls, 1);
  EXPECT_TRUE(tools.GetBarCodeReader().ResultsChanged());
}

}  // namespace
