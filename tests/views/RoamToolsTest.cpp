// The roam pane's tools and gestures over a recording pane and a recording
// tools palette, with a real engine on a Ghostscript separations page and a
// manual tick clock: marks made by click, move, click and their readouts,
// the drag threshold, roaming speeds, zoom clicks and the area zoom, the
// tools' size limits, handles, selection rectangles, guides picked and
// dropped by clicks, the hover aperture and the cursor.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/clock/Ticks.h"
#include "platform/files/FileIO.h"
#include "tests/views/RulerSupport.h"
#include "views/ViewSelectionStore.h"

using namespace viewstest;

namespace {

using K = RoamCursorKind;
using Box = std::array<int32_t, 4>;

Box Corners(const ImageRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}
using T = RoamToolCode;

// A Ghostscript page of width x height pixels at 72 dpi as 8-bit separation
// TIFFs: a cyan patch (10, 10) to (90, 60) from the bottom left, and a black
// rule across the middle.
struct SepPage {
  SepPage(int32_t width, int32_t height) {
    std::ostringstream ps;
    ps << "%!PS\n<< /PageSize [" << width << " " << height << "] >> setpagedevice\n"
       << "1 0 0 0 setcmykcolor 10 10 80 50 rectfill\n"
       << "0 0 0 1 setcmykcolor 0 " << height / 2 << " moveto " << width
       << " 0 rlineto 3 setlinewidth stroke\nshowpage\n";
    std::ofstream(input.Posix("page.ps")) << ps.str();
    made = Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r72 -sOutputFile=" +
                 input.Posix("page.tif") + " " + input.Posix("page.ps"));
    if (!made) return;
    AddJob(jobs, {{"page(Cyan).tif", 0, kCyan}, {"page(Black).tif", 0, kBlack}}, width, height, 12,
           72);
    made = roam.Configure(Config(jobs, input)) && roam.SyncWithJobList();
  }
  CScriptedMessageBoxes boxes;
  Input input;
  CRoamJobs jobs;
  CTIFFRoamManager roam;
  bool made = false;
};

class RecordingTools : public CToolsBase {
 public:
  int32_t colours = 0, densities = 0, screens = 0, barCodes = 0;
  ColorReading colour{};
  DensityReadings density{};
  int32_t sizes = 0;
  std::string lastWidth;
  std::string lastLength;

 protected:
  bool IsVisible() override { return true; }
  bool IsActive() override { return true; }
  void ShowDistance(const std::string& length, const std::string&, const std::string&,
                    MeasureLineUpdate, int32_t) override {
    lastLength = length;
  }
  void ShowSize(const std::string& w, const std::string&, const std::string&, MeasureLineUpdate,
                int32_t) override {
    ++sizes;
    lastWidth = w;
  }
  void ShowRuling(const std::string&, const std::string&, const std::string&,
                  MeasureLineUpdate) override {}
  void ShowScreenAnalysis(const ScreenReadings&, const std::string&) override { ++screens; }
  void ShowColor(const ColorReading& v, const std::array<uint8_t, 3>&, const std::string&,
                 bool) override {
    ++colours;
    colour = v;
  }
  void ShowDensity(const DensityReadings& v, const std::string&, bool) override {
    ++densities;
    density = v;
  }
  void ShowBarCodes(bool) override { ++barCodes; }
};

class CountingStore : public IViewSelectionStore {
 public:
  CountingStore() : previous_(InstallViewSelectionStore(this)) {}
  ~CountingStore() override { InstallViewSelectionStore(previous_); }
  void StoreViewSelection() override { ++stores; }
  int32_t stores = 0;

 private:
  IViewSelectionStore* previous_;
};

// The pane on a page at 100 % in a frame, with the rulers, the readout and
// the tools palette, and a manual clock.
struct Fixture {
  explicit Fixture(SepPage& page, ViewSize frame = {120, 90}) : p(page.roam, Attachment()) {
    p.pane.SetFrameSize(frame);
    ShowLevel(page.roam.GetActualPixelsLevel());
  }
  RoamAttachment Attachment() {
    RoamAttachment a;
    a.tools = &tools;
    return a;
  }
  void ShowLevel(int32_t level) {
    EXPECT_TRUE(p.pane.GetRoamManager()->SelectZoomLevel(level));
    p.pane.UpdatePageGeometry(GeometryChange::kZoom);
  }
  void Click(int32_t x, int32_t y, bool control = false, bool shift = false, int32_t clicks = 1) {
    p.pane.MouseDown(x, y, control, shift);
    p.pane.MouseUp(x, y, control, shift, clicks);
  }
  void Move(int32_t x, int32_t y, bool control = false, bool shift = false) {
    p.pane.MouseMoved(x, y, control, shift);
  }
  RoamCursorKind Cursor(int32_t x, int32_t y, bool control = false) {
    p.pane.AdjustCursor(x, y, control, false);
    return p.pane.cursors.back();
  }
  CRoamBase::Mark Mark() const { return p.pane.GetMark(); }
  RecordingTools tools;
  platform::ManualTicks ticks;
  PaneWithRulers p;
  RecordingPane& pane = p.pane;
};

#define NEED_PAGE(page)                    \
  if (!(page).made) {                      \
    GTEST_SKIP() << "Ghostscript missing"; \
  }

}  // namespace

TEST(RoamTools, ClickMoveClickMakesAMarkWhoseReadoutFollows) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  f.pane.SetTool(T::kObjectLine);
  f.Click(50, 40);
  // Both ends at the click, a zero readout.
  EXPECT_TRUE(f.Mark().rubberBand && f.Mark().shown && f.Mark().user);
  EXPECT_EQ(f.Mark().startX, 50);
  EXPECT_EQ(f.Mark().endX, 50);
  EXPECT_EQ(f.tools.FirstRowLine(), (MeasureLine{50, 40, 50, 40}));
  EXPECT_FALSE(f.pane.OpsOf("circle").empty());  // the start's circle

  f.Move(80, 44);
  EXPECT_EQ(f.tools.FirstRowLine(), (MeasureLine{50, 40, 80, 44}));
  f.pane.ops.clear();
  f.Click(80, 44);
  EXPECT_TRUE(f.Mark().finished);
  EXPECT_FALSE(f.Mark().rubberBand);
  EXPECT_TRUE(f.pane.antsRunning);
  // Erased as the band (circle at the start, the segment), drawn finished:
  // circles at both ends and the middle.
  const std::vector<Op> circles = f.pane.OpsOf("circle");
  EXPECT_EQ(circles, (std::vector<Op>{{"circle", 50, 40, 4},
                                      {"circle", 50, 40, 4},
                                      {"circle", 80, 44, 4},
                                      {"circle", 65, 42, 3}}));
  const std::vector<Op> lines = f.pane.OpsOf("line:black:xor");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], lines[1]);

  // The rectangle tool reads the zero size of a click too.
  f.pane.SetTool(T::kObjectRect);
  f.Click(30, 30);
  EXPECT_EQ(f.tools.FirstRowLine(), (MeasureLine{30, 30, 30, 30}));
  EXPECT_EQ(f.tools.lastWidth.substr(0, 1), "0");
}

// Whatever the gestures that made it, the palette reads the mark the pane
// draws: its ends, and its length in inches at the level it was made at.
TEST(RoamTools, ThePaletteReadsTheMarkAsDrawn) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  enum class Act { kClick, kMove, kPress, kRelease, kZoomOut };
  struct Step {
    Act act;
    int32_t x = 0, y = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    MeasureLine mark;
  };
  const Case cases[] = {
      {"click, move, click",
       {{Act::kClick, 50, 40}, {Act::kMove, 80, 44}, {Act::kClick, 80, 44}},
       {50, 40, 80, 44}},
      // The second press drags on before it is let go: the mark ends at the
      // press.
      {"second click dragged",
       {{Act::kClick, 30, 70},
        {Act::kMove, 70, 30},
        {Act::kPress, 70, 30},
        {Act::kMove, 90, 30},
        {Act::kRelease, 90, 30}},
       {30, 70, 70, 30}},
      {"a second mark",
       {{Act::kClick, 50, 40},
        {Act::kMove, 80, 44},
        {Act::kClick, 80, 44},
        {Act::kClick, 20, 20},
        {Act::kMove, 60, 50},
        {Act::kClick, 60, 50}},
       {20, 20, 60, 50}},
      {"a mark after a zoom",
       {{Act::kZoomOut},
        {Act::kClick, 10, 12},
        {Act::kMove, 40, 52},
        {Act::kPress, 40, 52},
        {Act::kMove, 60, 20},
        {Act::kRelease, 60, 20}},
       {10, 12, 40, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(page);
    f.pane.SetTool(T::kObjectLine);
    for (const Step& step : c.steps) {
      switch (step.act) {
        case Act::kClick:
          f.Click(step.x, step.y);
          break;
        case Act::kMove:
          f.ticks.Advance(40);  // past the drag delay
          f.Move(step.x, step.y);
          break;
        case Act::kPress:
          f.pane.MouseDown(step.x, step.y, false, false);
          break;
        case Act::kRelease:
          f.pane.MouseUp(step.x, step.y, false, false, 1);
          break;
        case Act::kZoomOut:
          f.ShowLevel(page.roam.GetActualPixelsLevel() + 1);
          break;
      }
      const CRoamBase::Mark m = f.Mark();
      if (!m.shown) continue;
      const MeasureLine drawn{static_cast<int32_t>(m.startX), static_cast<int32_t>(m.startY),
                              static_cast<int32_t>(m.endX), static_cast<int32_t>(m.endY)};
      EXPECT_EQ(f.tools.FirstRowLine(), drawn);
    }
    EXPECT_TRUE(f.Mark().finished);
    EXPECT_EQ(f.tools.FirstRowLine(), c.mark);
    const double perInch = 72.0 * page.roam.GetZoomPercent(page.roam.GetCurrentLevel()) / 100.0;
    const double inches = std::hypot(c.mark.x2 - c.mark.x1, c.mark.y2 - c.mark.y1) / perInch;
    EXPECT_NEAR(std::stod(f.tools.lastLength), inches, 0.0001);
  }
}

TEST(RoamTools, ADragStartsPastOnePixelAfterHalfASecondOrPastSevenAtOnce) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  struct Case {
    uint64_t ticks;
    int32_t dx, dy;
    bool drags;
  };
  const Case cases[] = {{0, 2, 0, false}, {31, 2, 0, true}, {30, 2, 2, false}, {31, 1, 1, false},
                        {0, 7, 7, false}, {0, 8, 0, true},  {0, 0, -8, true}};
  for (const Case& c : cases) {
    Fixture f(page);
    f.pane.MouseDown(60, 60, false, false);
    f.ticks.Advance(c.ticks);
    f.Move(60 + c.dx, 60 + c.dy);
    EXPECT_EQ(f.pane.IsDragging(), c.drags) << c.ticks << " " << c.dx << "," << c.dy;
  }
}

TEST(RoamTools, DragRoamingSpeedIsThreeWithShiftElseTwoWithControlElseTheSetting) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  struct Case {
    int32_t speed;
    bool control, shift;
    int32_t scrolled;
  };
  const Case cases[] = {{1, false, false, 10}, {2, false, false, 20}, {3, false, false, 30},
                        {1, true, false, 20},  {1, false, true, 30},  {2, false, true, 30},
                        {3, true, false, 20},  {1, true, true, 30}};
  for (const T tool : {T::kHand, T::kObjectLine}) {
    for (const Case& c : cases) {
      Fixture f(page, {60, 50});
      f.pane.SetTool(tool);
      f.pane.SetRoamSpeed(c.speed);
      f.pane.MouseDown(100, 100, c.control, c.shift);
      f.Move(90, 100, c.control, c.shift);
      EXPECT_EQ(f.pane.GetScrollPosition(), (ImagePoint{c.scrolled, 0}))
          << c.speed << c.control << c.shift;
      EXPECT_EQ(f.pane.GetActiveTool(), T::kRoaming);
      // The pointer is where the page moved it to; the horizontal ruler's
      // scroll followed.
      EXPECT_EQ(f.pane.GetPointer().last.x, 90 + c.scrolled);
      EXPECT_EQ(f.p.horizontal.Scroll().x, c.scrolled);
      f.pane.MouseUp(90 + c.scrolled, 100, false, false, 1);
      EXPECT_EQ(f.pane.GetActiveTool(), tool);
    }
  }
}

TEST(RoamTools, ZoomClicksAndCursorsByToolControlAndLevel) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  const int32_t actual = page.roam.GetActualPixelsLevel();
  const int32_t last = page.roam.GetZoomLevelCount() - 1;
  ASSERT_GT(actual, 0);
  ASSERT_GT(last, actual);
  struct Case {
    T tool;
    int32_t level;
    bool control;
    const char* request;  // "" none
    K cursor;
  };
  const Case cases[] = {
      {T::kZoomIn, actual, false, "in", K::kZoomIn},
      {T::kZoomIn, actual, true, "out", K::kZoomOut},
      {T::kZoomIn, 0, false, "", K::kZoomLimit},
      {T::kZoomIn, last, true, "", K::kZoomLimit},
      {T::kZoomOut, actual, false, "out", K::kZoomOut},
      {T::kZoomOut, last, false, "", K::kZoomLimit},
      {T::kZoomOut, actual, true, "in", K::kZoomIn},
      {T::kZoomOut, 0, true, "", K::kZoomLimit},
      {T::kZoomArea, actual, false, "in", K::kZoomArea},
      {T::kZoomArea, actual, true, "out", K::kZoomOut},
  };
  for (const Case& c : cases) {
    f.ShowLevel(c.level);
    f.pane.SetTool(c.tool);
    f.pane.requests.clear();
    EXPECT_EQ(f.Cursor(5, 5, c.control), c.cursor) << int(c.tool) << " " << c.level;
    f.Click(5, 5, c.control);
    const std::vector<std::string> expected =
        *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{};
    EXPECT_EQ(f.pane.requests, expected) << int(c.tool) << " " << c.level << " " << c.control;
  }
  // A double click with the Hand Tool roams freely until the next click.
  f.ShowLevel(actual);
  f.pane.SetTool(T::kHand);
  f.Click(5, 5, false, false, 2);
  EXPECT_TRUE(f.pane.IsFreeRoam());
  EXPECT_EQ(f.Cursor(5, 5), K::kClosedHand);
  f.Click(5, 5);
  EXPECT_FALSE(f.pane.IsFreeRoam());
  EXPECT_EQ(f.Cursor(5, 5), K::kOpenHand);
}

TEST(RoamTools, AreaZoomScrollsWhenTheRectangleFitsElseAsksForTheLevelThatFits) {
  SepPage page(400, 300);
  NEED_PAGE(page);
  Fixture f(page, {120, 90});
  const int32_t actual = page.roam.GetActualPixelsLevel();
  auto drag = [&](ImagePoint a, ImagePoint b) {
    f.pane.requests.clear();
    f.pane.MouseDown(a.x, a.y, false, false);
    f.Move(b.x, b.y);
    f.pane.MouseUp(b.x, b.y, false, false, 1);
  };
  f.pane.SetTool(T::kZoomArea);

  // 80 x 60 fits at 100 % but not at the next finer level: scrolled so that
  // its centre (150, 130) is the frame's.
  drag({110, 100}, {190, 160});
  EXPECT_TRUE(f.pane.requests.empty());
  EXPECT_EQ(f.pane.GetScrollPosition(), (ImagePoint{90, 85}));
  EXPECT_FALSE(f.Mark().shown);
  // The rectangle was drawn and erased in XOR.
  EXPECT_EQ(f.pane.OpsOf("line:black:xor:dash").size() % 2, 0u);

  // Larger than the frame: a coarser level where it fits, or the coarsest;
  // the press point its centre.
  drag({100, 90}, {300, 280});
  ASSERT_EQ(f.pane.requests.size(), 1u);
  const int32_t coarser = std::stoi(f.pane.requests[0].substr(6));
  EXPECT_GT(coarser, actual);
  const double ratio = page.roam.GetZoomPercent(coarser) / page.roam.GetZoomPercent(actual);
  EXPECT_TRUE((200 * ratio <= 120 && 190 * ratio <= 90) ||
              coarser == page.roam.GetZoomLevelCount() - 1);
  EXPECT_EQ(f.pane.GetPointer().press, (ImagePoint{200, 185}));

  // A small one: the finest level it fits at.
  drag({100, 100}, {112, 109});
  ASSERT_EQ(f.pane.requests.size(), 1u);
  const int32_t finer = std::stoi(f.pane.requests[0].substr(6));
  EXPECT_LT(finer, actual);
  const double scale = page.roam.GetZoomPercent(finer) / page.roam.GetZoomPercent(actual);
  EXPECT_LE(12 * scale, 120);
  if (finer > 0) {
    const double next = page.roam.GetZoomPercent(finer - 1) / page.roam.GetZoomPercent(actual);
    EXPECT_TRUE(12 * next > 120 || 9 * next > 90);
  }

  // Control before the rectangle shows roams instead.
  f.pane.requests.clear();
  const ImagePoint before = f.pane.GetScrollPosition();
  f.pane.MouseDown(150, 150, true, false);
  f.Move(140, 150, true);
  EXPECT_EQ(f.pane.GetScrollPosition().x, before.x + 20);
  EXPECT_FALSE(f.Mark().shown);
}

TEST(RoamTools, LimitedToolsKeepTheirExtentEdgeHandlesToo) {
  SepPage page(3000, 60);
  NEED_PAGE(page);
  Fixture f(page, {3000, 60});
  for (const T tool : {T::kScreenAuto, T::kColor, T::kDensity}) {
    const int32_t limit = CRoamBase::ToolLimit(tool);
    f.pane.SetTool(tool);
    f.Click(10, 10);
    f.Move(2990, 50);
    EXPECT_EQ(f.Mark().endX, 10 + limit) << int(tool);
    EXPECT_EQ(f.Mark().endY, 50);
    f.Click(2990, 50);
    EXPECT_EQ(f.Mark().endX, 10 + limit) << int(tool);
    if (tool == T::kScreenAuto) {
      // No edge handles on the automatic screen tool.
      f.Click(10 + limit, 30);
      EXPECT_TRUE(f.Mark().rubberBand);
      f.Click(20, 20);
      continue;
    }
    // The right edge's handle, pulled beyond the limit.
    f.Click(10 + limit, 30);
    EXPECT_EQ(f.pane.GetHandle(), 3);
    EXPECT_EQ(f.Cursor(10 + limit, 30), K::kVerticalGuide);
    f.ticks.Advance(31);
    f.Move(2995, 30);
    EXPECT_EQ(f.Mark().endX, 10 + limit);
    f.Move(1000, 30);
    EXPECT_EQ(f.Mark().endX, 1000);
    // The left edge the other way.
    f.Click(1000, 30);
    EXPECT_TRUE(f.Mark().finished);
    f.Click(10, 30);
    EXPECT_EQ(f.pane.GetHandle(), 2);
    f.ticks.Advance(31);
    f.Move(5, 30);
    EXPECT_EQ(f.Mark().startX, 5);
    f.Click(5, 30);
  }
  // The bar code tool's limit is beyond any page here: the constraint alone.
  f.pane.SetTool(T::kBarcode);
  f.Click(10, 10);
  const CRoamBase::PointD far = f.pane.ConstrainPoint(INT32_MAX / 2, 20, false, false);
  EXPECT_EQ(far.x, 10 + 30975);
}

// Above 100 % a tool's limit counts page pixels: it grows with the
// magnification.
TEST(RoamTools, ToolLimitsGrowWithTheMagnification) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  struct Case {
    T tool;
    int32_t limit;
  };
  const Case cases[] = {
      {T::kScreenAuto, 1023}, {T::kColor, 2815}, {T::kDensity, 2815}, {T::kBarcode, 30975}};
  int32_t largest = 0;
  for (int32_t level = page.roam.GetActualPixelsLevel(); level >= 0; --level) {
    f.ShowLevel(level);
    const int32_t m = page.roam.GetMagnification();
    largest = std::max(largest, m);
    for (const Case& c : cases) {
      f.pane.SetTool(c.tool);
      f.Click(41 * m, 31 * m);
      ASSERT_TRUE(f.Mark().rubberBand);
      const CRoamBase::PointD far =
          f.pane.ConstrainPoint(INT32_MAX / 2, INT32_MAX / 2, false, false);
      EXPECT_EQ(far.x - f.Mark().startX, double(c.limit) * m) << int(c.tool) << " x" << m;
      EXPECT_EQ(far.y - f.Mark().startY, double(c.limit) * m) << int(c.tool) << " x" << m;
    }
  }
  EXPECT_GE(largest, 2);
}

TEST(RoamTools, ConstrainedEndsSquareSnapAndKeepAnAxis) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  struct AngleCase {
    double dx, dy;
    int32_t m;
    CRoamBase::PointD end;
  };
  const AngleCase angles[] = {
      {30, 1, 1, {30, 0}},     {30, 2, 1, {30, 4}},   {10, 10, 1, {10, 10}},  {10, 3, 1, {10, 3}},
      {100, 10, 2, {100, 14}}, {-5, 40, 1, {-5, 40}}, {-30, -1, 1, {-30, 0}}, {0, 0, 1, {0, 0}}};
  for (const AngleCase& c : angles)
    EXPECT_EQ(CRoamBase::ConstrainAngle(c.dx, c.dy, c.m), c.end) << c.dx << "," << c.dy;

  f.pane.SetTool(T::kObjectRect);
  f.Click(50, 50);
  f.Move(70, 60);
  EXPECT_EQ(f.pane.ConstrainPoint(70, 58, true, true), (CRoamBase::PointD{70, 70}));
  EXPECT_EQ(f.pane.ConstrainPoint(30, 58, true, true), (CRoamBase::PointD{30, 70}));
  EXPECT_EQ(f.pane.ConstrainPoint(75, 80, true, false), (CRoamBase::PointD{75, 60}));
  EXPECT_EQ(f.pane.ConstrainPoint(75, 80, false, true), (CRoamBase::PointD{70, 80}));
  f.pane.SetTool(T::kObjectLine);
  f.Click(50, 50);
  f.Move(60, 52);
  EXPECT_EQ(f.pane.ConstrainPoint(90, 52, true, true), (CRoamBase::PointD{90, 50}));
  EXPECT_EQ(f.pane.ConstrainPoint(90, 53, true, true), (CRoamBase::PointD{90, 55}));
  // Released with control and shift: the finished end is constrained.
  f.Click(90, 88, true, true);
  EXPECT_EQ(f.Mark().endX, 89);
  EXPECT_EQ(f.Mark().endY, 89);
}

TEST(RoamTools, HandlesByKindWithTheCentreWinning) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  struct Case {
    T tool;
    ImagePoint at;
    int32_t kind;  // -1 none
  };
  const Case cases[] = {
      {T::kObjectRect, {40, 40}, 0},  {T::kObjectRect, {44, 44}, 0},
      {T::kObjectRect, {45, 40}, -1}, {T::kObjectRect, {80, 70}, 0},
      {T::kObjectRect, {36, 74}, 0},  {T::kObjectRect, {40, 55}, 2},
      {T::kObjectRect, {43, 58}, 2},  {T::kObjectRect, {44, 55}, -1},
      {T::kObjectRect, {80, 55}, 3},  {T::kObjectRect, {60, 40}, 4},
      {T::kObjectRect, {60, 73}, 5},  {T::kObjectRect, {60, 55}, 1},
      {T::kObjectRect, {57, 52}, 1},  {T::kObjectRect, {56, 55}, -1},
      {T::kScreenAuto, {40, 55}, -1}, {T::kScreenAuto, {60, 55}, -1},
      {T::kScreenAuto, {80, 70}, 0},  {T::kObjectLine, {40, 40}, 0},
      {T::kObjectLine, {60, 55}, 1},  {T::kObjectLine, {40, 55}, -1},
      {T::kBarcode, {60, 40}, 4},
  };
  for (const Case& c : cases) {
    f.pane.SetTool(c.tool);
    f.Click(40, 40);
    f.Click(80, 70);
    ASSERT_TRUE(f.Mark().finished);
    const auto hit = f.pane.HitMarkHandle(c.at.x, c.at.y);
    EXPECT_EQ(hit ? hit->kind : -1, c.kind) << int(c.tool) << " " << c.at.x << "," << c.at.y;
    EXPECT_EQ(f.Cursor(c.at.x, c.at.y) == K::kPick, c.kind >= 0);
  }
  // A small mark: the centre wins over the corners it overlaps.
  f.pane.SetTool(T::kObjectRect);
  f.Click(10, 10);
  f.Click(14, 14);
  EXPECT_EQ(f.pane.HitMarkHandle(12, 12)->kind, 1);
  EXPECT_EQ(f.pane.HitMarkHandle(7, 7)->kind, 0);

  // A corner grabbed keeps the opposite corner, whichever way the mark was
  // drawn.
  f.Click(80, 70);
  f.Click(40, 40);
  f.Click(40, 40);
  EXPECT_EQ(f.pane.GetHandle(), 0);
  EXPECT_EQ(f.Mark().startX, 80);
  EXPECT_EQ(f.Mark().startY, 70);
  f.Move(30, 20);
  f.Click(30, 20);
  EXPECT_EQ(Corners(f.pane.GetMarkRect()), (Box{30, 20, 80, 70}));
  // The centre moves the whole mark.
  f.Click(55, 45);
  EXPECT_EQ(f.pane.GetHandle(), 1);
  EXPECT_EQ(f.Cursor(55, 45), K::kMove);
  f.ticks.Advance(31);
  f.Move(65, 47);
  f.Click(65, 47);
  EXPECT_EQ(Corners(f.pane.GetMarkRect()), (Box{40, 22, 90, 72}));
}

TEST(RoamTools, SelectionToolAddsUpTo59RectanglesAndDeleteRemovesTheCurrent) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  CountingStore store;
  f.pane.SetTool(T::kSelection);
  f.Click(20, 20);
  f.Move(60, 50);
  f.Click(60, 50);
  const SelectionRectList& s = f.pane.GetSelection();
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.current, 0);
  EXPECT_EQ(s.rects[0].left, 20);
  EXPECT_EQ(s.rects[0].bottom, 50);
  EXPECT_EQ(store.stores, 1);
  EXPECT_FALSE(f.Mark().shown);
  EXPECT_EQ(f.Cursor(150, 120), K::kPick);  // a click anywhere deselects

  // A click elsewhere deselects; a click near a rectangle selects it.
  f.Click(150, 120);
  EXPECT_EQ(s.current, -1);
  EXPECT_EQ(f.Cursor(150, 120), K::kSelection);
  f.Click(30, 30);
  EXPECT_EQ(s.current, 0);
  // Its corner handle takes it out of the list for editing.
  f.Click(150, 120);
  f.Click(60, 50);
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(f.Mark().rubberBand);
  EXPECT_EQ(f.Mark().startX, 20);
  EXPECT_EQ(store.stores, 2);
  f.Move(70, 55);
  f.Click(70, 55);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.rects[0].right, 70);

  // Delete removes the current one and the core stores the set.
  f.pane.DeleteKey();
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(store.stores, 4);

  // With 59 a further one disappears on the second click.
  SelectionRectList& list = f.pane.Selection();
  list.count = 59;
  for (int32_t i = 0; i < 59; ++i) list.rects[i] = {200.0 + i, 0, 201.0 + i, 1};
  list.current = -1;
  f.Click(20, 100);
  f.Move(30, 110);
  f.Click(30, 110);
  EXPECT_EQ(s.count, 59);
  EXPECT_FALSE(f.Mark().shown);
  list.count = 58;
  f.Click(20, 100);
  f.Click(30, 110);
  EXPECT_EQ(s.count, 59);
  EXPECT_EQ(s.current, 58);
}

TEST(RoamTools, AGuideIsPickedByAClickAndDroppedWithinItsSide) {
  SepPage page(160, 120);
  NEED_PAGE(page);
  page.roam.SetAspectMode(2);
  Fixture f(page, {400, 150});
  const int32_t side = f.pane.GetSideSize().width;
  ASSERT_GT(f.pane.GetImageSize().width, side);
  ASSERT_TRUE(f.pane.InsertGuide(30, true));
  EXPECT_EQ(f.Cursor(side + 31, 60), K::kPick);

  // Picked on the second side, moved, dropped there: stored within it.
  f.pane.ops.clear();
  f.Click(side + 31, 60);
  EXPECT_TRUE(f.pane.IsGuideMode());
  EXPECT_EQ(f.pane.GetVerticalGuides().count, 0);
  EXPECT_EQ(f.pane.GetDraggedGuide().x, side + 30);
  EXPECT_EQ(f.Cursor(side + 31, 60), K::kVerticalGuide);
  f.Move(side + 70, 60);
  f.Click(side + 70, 60);
  EXPECT_FALSE(f.pane.IsGuideMode());
  ASSERT_EQ(f.pane.GetVerticalGuides().count, 1);
  EXPECT_EQ(f.pane.GetVerticalGuides().positions[0], 70);

  // A guide is not picked with the Zoom Area Tool.
  f.pane.SetTool(T::kZoomArea);
  f.Click(70, 60);
  EXPECT_FALSE(f.pane.IsGuideMode());
}

TEST(RoamTools, HoverApertureFollowsThePointerAndMeasures) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  page.roam.SetAperture(5);
  f.pane.SetTool(T::kColor);
  const int32_t before = f.tools.colours;
  // Over the cyan patch (y from the top: 150 - 60 to 150 - 10).
  f.Move(40, 110);
  EXPECT_TRUE(f.Mark().shown && f.Mark().finished);
  EXPECT_FALSE(f.Mark().user);
  EXPECT_EQ(Corners(f.pane.GetMarkRect()), (Box{38, 108, 42, 112}));
  EXPECT_TRUE(f.pane.antsRunning);
  EXPECT_EQ(f.tools.colours, before + 1);
  ColorReading expected;
  ASSERT_TRUE(page.roam.MeasureColorAtPoint(40, 110, expected));
  EXPECT_NEAR(f.tools.colour.red, std::round(expected.red), 1);
  EXPECT_LT(f.tools.colour.red, 10);
  EXPECT_EQ(f.Cursor(40, 110), K::kColor);
  // Control holds the square; tracking off drops it and shows the cross.
  f.Move(60, 110, true);
  EXPECT_EQ(f.pane.GetMarkRect().left, 38);
  f.pane.ToggleApertureTracking();
  EXPECT_FALSE(f.Mark().shown);
  EXPECT_FALSE(f.pane.antsRunning);
  EXPECT_EQ(f.Cursor(40, 110), K::kCross);

  // Deactivation drops a user mark and resets the readout.
  f.pane.SetTool(T::kDensity);
  f.Click(30, 100);
  f.Click(50, 120);
  EXPECT_GT(f.tools.densities, 0);
  f.pane.MouseLeft(false);
  EXPECT_FALSE(f.Mark().shown);
}

// A file of the page deleted while the pointer measures it: the readout
// does not go on showing the figures of what is gone, and the loss is said
// once; put back, the page is measured again. The pointer measures at every
// move, and a look for the files is a stat of each, perhaps on a network
// share: the moves of a second look once.
TEST(RoamTools, AMeasurementOfADeletedFileClearsTheReadout) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  page.roam.SetAperture(5);
  f.pane.SetTool(T::kDensity);
  f.Move(40, 110);
  ASSERT_NE(f.tools.density[0].name, nullptr);
  EXPECT_GT(f.tools.density[0].value, 90);
  const std::string cyan = page.input.Posix("page(Cyan).tif"), kept = page.input.Posix("C.kept");
  int looks = 0;
  platform::SetFileHook([&](const platform::FileEvent& event) {
    if (event.op == platform::FileOp::Stat && event.path == cyan) ++looks;
    return 0;
  });
  for (int32_t x = 41; x < 61; ++x) f.Move(x, 110);
  platform::SetFileHook({});
  EXPECT_LE(looks, 1);
  EXPECT_NE(f.tools.density[0].name, nullptr);

  std::rename(cyan.c_str(), kept.c_str());
  f.ticks.Advance(60);
  f.Move(42, 110);
  EXPECT_EQ(f.tools.density[0].name, nullptr);
  EXPECT_EQ(f.tools.density[0].value, 0);
  ASSERT_EQ(page.boxes.warnings.size(), 1u);
  EXPECT_TRUE(page.boxes.warnings[0].ends_with("page(Cyan).tif")) << page.boxes.warnings[0];

  std::rename(kept.c_str(), cyan.c_str());
  f.Move(40, 110);
  ASSERT_NE(f.tools.density[0].name, nullptr);
  EXPECT_GT(f.tools.density[0].value, 90);
  EXPECT_EQ(page.boxes.warnings.size(), 1u);
}

TEST(RoamTools, AZoomToolInterruptingARubberBandGivesItBack) {
  SepPage page(200, 150);
  NEED_PAGE(page);
  Fixture f(page);
  f.pane.SetTool(T::kObjectLine);
  f.Click(20, 20);
  f.Move(60, 40);
  f.pane.SetTool(T::kZoomIn);
  EXPECT_FALSE(f.Mark().shown);
  f.pane.SetTool(T::kLastMeasuring);
  EXPECT_EQ(f.pane.GetSelectedTool(), T::kObjectLine);
  EXPECT_TRUE(f.Mark().shown && f.Mark().rubberBand);
  EXPECT_EQ(f.Mark().endX, 60);
  // Any other tool drops it.
  f.pane.SetTool(T::kHand);
  f.pane.SetTool(T::kObjectLine);
  EXPECT_FALSE(f.Mark().shown || f.Mark().rubberBand);
  EXPECT_EQ(f.tools.FirstRowLine(), (MeasureLine{}));
}
