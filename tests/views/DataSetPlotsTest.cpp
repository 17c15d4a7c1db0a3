// The tone-curve, spectral and dot-gain plots over a recording pane: the
// lines each draws, and which screen threshold files the dot-gain plot
// takes.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/ScratchVolume.h"
#include "views/CurveBase.h"
#include "views/GainBase.h"
#include "views/LightSpectrumPlot.h"

namespace {

// The defaulted comparison lets whole vectors of lines be checked at once, covering colour,
// direction and drawing order.
struct Line {
  std::string colour;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Line&) const = default;
};

// GoogleTest uses this to print readable lines when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Line& l) {
  return out << l.colour << "(" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ")";
}

// Stands in for the screen by overriding the plot's drawing calls. Colour calls and MoveTo only
// change the pen; LineTo turns the pen's state into a recorded line, so a curve appears as a chain
// of segments.
template <class Plot>
class Recording : public Plot {
 public:
  std::vector<Line> lines;
  // Depth rises on each begin and falls on each end of drawing, so it must be back at 0 once Draw
  // returns.
  int32_t refreshes = 0, depth = 0, erases = 0;

  // Keeps the drawing order within the colour, which the checks on the first and last segment rely
  // on.
  std::vector<Line> Of(const std::string& colour) const {
    std::vector<Line> out;
    for (const Line& l : lines)
      if (l.colour == colour) out.push_back(l);
    return out;
  }

  void Refresh() override { ++refreshes; }
  void FocusDrawing(bool begin) override {
    depth += begin ? 1 : -1;
    // A new drawing starts in black, so lines drawn before any colour call are recorded as black.
    if (begin) colour_ = "black";
  }
  void SetColorRed() override { colour_ = "red"; }
  void SetColorGreen() override { colour_ = "green"; }
  void SetColorBlue() override { colour_ = "blue"; }
  void SetColorBlack() override { colour_ = "black"; }
  // Only counts the call. Recorded lines stay, so a second Draw on the same plot would append to
  // them.
  void EraseWhite(int32_t, int32_t, int32_t, int32_t) override { ++erases; }
  void MoveTo(int32_t x, int32_t y) override { x_ = x, y_ = y; }
  void LineTo(int32_t x, int32_t y) override {
    // The line must be stored before the pen moves, because its start is the old pen position.
    lines.push_back({colour_, x_, y_, x, y});
    MoveTo(x, y);
  }

 private:
  // Marks a line drawn before any begin or colour call, which then matches no expected colour.
  std::string colour_ = "none";
  int32_t x_ = 0, y_ = 0;
};

// Axes for a frame from (0, 0) to (199, 199): down the left edge, then right along the bottom.
// Screen y grows downward, so 199 is the zero line.
const std::vector<Line> kSquareAxes = {{"black", 0, 0, 0, 199}, {"black", 0, 199, 199, 199}};

std::vector<Line> Joined(std::vector<Line> a, const std::vector<Line>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A threshold file of an N x N cell turned on row by row; `bad` puts N at
// one position of the file's values instead.
std::string ScreenFile(int32_t n, std::optional<size_t> bad = std::nullopt) {
  // All columns come first, then all rows. For N = 2 the values are 0 1 0 1, then 0 0 1 1. At two
  // bytes each, a file takes 4 * N * N bytes, so N = 16 gives 1024.
  std::vector<uint16_t> values;
  for (int32_t i = 0; i < n * n; ++i) values.push_back(static_cast<uint16_t>(i % n));
  for (int32_t i = 0; i < n * n; ++i) values.push_back(static_cast<uint16_t>(i / n));
  // Valid columns and rows run from 0 to N - 1, so N is the smallest value out of range.
  if (bad) values[*bad] = static_cast<uint16_t>(n);
  std::string bytes;
  // Low byte first, written byte by byte so the file is the same on any host.
  for (uint16_t v : values) bytes += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  return bytes;
}

TEST(DataSetPlots, DotGainPlotOfScreenFiles) {
  platform::ScratchVolume volume("GainPlots");
  struct Case {
    const char* name;
    std::optional<std::string> am, fm;  // file contents; none: no file
    bool enabled;
    int32_t amSize, fmSize;      // N, 0 when not loaded
    size_t blueLines, redLines;  // drawn after the axes and diagonal
  };
  // N * N cells give N * N + 1 levels, counting the empty one: 16 gives 257, all drawn, while 20
  // gives 401 and is sampled at 200 columns. 1000 bytes hold 250 column and row pairs, which is no
  // square. Positions 5 and 511 fall in the column half and the row half of 512 values.
  const Case cases[] = {
      {"1024 bytes: N = 16, all 257 levels drawn", ScreenFile(16), std::nullopt, true, 16, 0, 257,
       0},
      {"400 levels: 200 samples", std::nullopt, ScreenFile(20), true, 0, 20, 0, 200},
      {"both screens", ScreenFile(16), ScreenFile(20), true, 16, 20, 257, 200},
      {"1000 bytes", std::string(1000, '\0'), std::nullopt, true, 0, 0, 0, 0},
      {"column equal to N", ScreenFile(16, 5), std::nullopt, true, 0, 0, 0, 0},
      {"last row equal to N", ScreenFile(16, 511), std::nullopt, true, 0, 0, 0, 0},
      {"0 bytes", std::string(), std::string(), true, 0, 0, 0, 0},
      {"one-cell screen", ScreenFile(1), std::nullopt, true, 1, 0, 2, 0},
      {"disabled entry: axes and diagonal only", ScreenFile(16), ScreenFile(20), false, 16, 20, 0,
       0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case keeps one case's screen files from being found by the next.
    const std::string folder = "case" + std::to_string(index++);
    std::filesystem::create_directory(volume.Posix(folder));
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    if (c.am) std::ofstream(volume.Posix(folder + "/AM.scn"), std::ios::binary) << *c.am;
    if (c.fm) std::ofstream(volume.Posix(folder + "/FM.scn"), std::ios::binary) << *c.fm;

    Recording<CGainBase> plot;
    plot.LoadScreenFiles(volume.Hfs(folder + ":"));
    EXPECT_EQ(plot.CellSize(GainScreen::kAM), c.amSize);
    EXPECT_EQ(plot.CellSize(GainScreen::kFM), c.fmSize);

    DotGainSet set;
    set.GetEntry(0).SetEnabled(c.enabled);
    set.SetActiveColor(0);
    plot.SetDotGainSet(set);
    // Selecting entry 0 is not enough: while it is disabled the plot has no active index, though
    // the screens stay loaded.
    EXPECT_EQ(plot.ActiveIndex(), c.enabled ? 0 : -1);
    EXPECT_EQ(plot.refreshes, 1);
    plot.Draw(0, 0, 199, 199);
    EXPECT_EQ(plot.depth, 0);
    EXPECT_EQ(plot.erases, 1);
    EXPECT_EQ(plot.Of("black"), Joined(kSquareAxes, {{"black", 0, 199, 199, 0}}));
    // FM first, then AM; each from (0, 199), none inked, to (199, 0), all inked.
    for (auto [colour, count] : {std::pair{"red", c.redLines}, std::pair{"blue", c.blueLines}}) {
      const std::vector<Line> curve = plot.Of(colour);
      ASSERT_EQ(curve.size(), count) << colour;
      // Must come before front() and back(), which are undefined on an empty vector.
      if (count == 0) continue;
      // The curve begins with a zero-length line at its own start, so the number of lines equals
      // the number of points.
      EXPECT_EQ(curve.front(), (Line{colour, 0, 199, 0, 199}));
      EXPECT_EQ(curve.back().x1, 199);
      EXPECT_EQ(curve.back().y1, 0);
      for (size_t i = 1; i < curve.size(); ++i) {
        EXPECT_GE(curve[i].x1, curve[i].x0) << colour << " " << i;
        // A darker tone lies higher in the frame, so y may only stay or decrease.
        EXPECT_LE(curve[i].y1, curve[i].y0) << colour << " " << i;  // the tone never falls
      }
      if (count == 200) {  // sampled: one point per column
        for (size_t i = 0; i < curve.size(); ++i) EXPECT_EQ(curve[i].x1, int32_t(i));
      }
    }
    if (c.redLines && c.blueLines) {
      EXPECT_EQ(plot.lines[3].colour, "red");
    }
  }
}

TEST(DataSetPlots, ScreensLoadOnceAndCurvesFollowTheActiveEntry) {
  platform::ScratchVolume volume("GainOnce");
  std::ofstream(volume.Posix("AM.scn"), std::ios::binary) << ScreenFile(4);
  Recording<CGainBase> plot;
  plot.LoadScreenFiles(volume.Hfs());
  // A later, broken file does not replace the loaded screen.
  std::ofstream(volume.Posix("AM.scn"), std::ios::binary | std::ios::trunc) << ScreenFile(4, 0);
  plot.LoadScreenFiles(volume.Hfs());
  ASSERT_EQ(plot.CellSize(GainScreen::kAM), 4);

  DotGainSet set;
  set.GetEntry(0).SetEnabled(true);
  set.SetActiveColor(0);
  plot.SetDotGainSet(set);
  // Copied by value, so it still holds the old curve after the set is replaced.
  const std::vector<float> before = plot.Curve(GainScreen::kAM).Table();
  ASSERT_EQ(before.size(), 17u);
  // A larger dot prints more of every partly covered cell.
  set.GetEntry(0).laserDot = 1.5f;
  // The changed entry is handed over again before the new table is read.
  plot.SetDotGainSet(set);
  const std::vector<float> after = plot.Curve(GainScreen::kAM).Table();
  ASSERT_EQ(after.size(), 17u);
  // Level 4 of 0 to 16 is a quarter of the cell, which leaves room for the larger dot to add tone.
  EXPECT_GT(after[4], before[4]);
  // No active entry: nothing but the axes and the diagonal.
  set.SetActiveColor(-1);
  plot.SetDotGainSet(set);
  plot.Draw(0, 0, 199, 199);
  EXPECT_EQ(plot.lines.size(), 3u);
}

TEST(DataSetPlots, ToneCurvePlot) {
  struct Case {
    const char* name;
    int32_t range;
    bool decreasing, inverse;
    std::vector<std::pair<float, float>> points;
    std::vector<Line> blue;
  };
  // A value maps to value / range * 199. In the inverted case the output runs along x: (0, 20)
  // gives x = 39.8, rounded to 40, at y = 199, and (100, 100) gives (199, 0).
  const Case cases[] = {
      {"8-bit range, (0, 0) to (255, 255) over the reference line",
       255,
       false,
       false,
       {{0, 0}, {255, 255}},
       {{"blue", 0, 199, 199, 0}}},
      {"percent, inverted and decreasing; negative points skipped",
       100,
       true,
       true,
       {{-1, 50}, {0, 20}, {50, -1}, {100, 100}},
       {{"blue", 40, 199, 199, 0}}},
      {"no points", 100, false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToneCurve curve;
    curve.SetRange(c.range);
    curve.SetDecreasing(c.decreasing);
    curve.SetInverse(c.inverse ? 1 : 0);
    // Inserting at the current count appends. Negative points are accepted here and left out only
    // when the curve is drawn.
    for (auto [in, out] : c.points) ASSERT_TRUE(curve.InsertPoint(curve.GetPointCount(), in, out));
    Recording<CCurveBase> plot;
    plot.SetCurve(curve);
    EXPECT_EQ(plot.refreshes, 1);
    plot.Draw(0, 0, 199, 199);
    EXPECT_EQ(plot.depth, 0);
    // The decreasing flag turns the reference line to fall from the top left; the expected curve
    // is not mirrored.
    const Line reference =
        c.decreasing ? Line{"black", 0, 0, 199, 199} : Line{"black", 0, 199, 199, 0};
    EXPECT_EQ(plot.lines, Joined(Joined(kSquareAxes, {reference}), c.blue));
  }
}

TEST(DataSetPlots, SpectralPlot) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, double>> bands;  // the others stay unset
    double others;
    int32_t scale;
    std::vector<Line> blue;
  };
  std::vector<Line> flat;
  // The 35 steps between 36 bands share 70 pixels, so each is 2 wide; value 0 lies on the bottom
  // axis at y = 100.
  for (int32_t i = 1; i < 36; ++i) flat.push_back({"blue", 2 * i - 2, 100, 2 * i, 100});
  // The scale is the largest value rounded up, and 1 when nothing is above 0. For 1.25 it is 2:
  // 0.5 lands at 100 - 25 = 75, and 1.25 at 37.5, rounded to 38. Bands 0 and 35 are joined
  // directly across the unset ones.
  const Case cases[] = {
      {"all unset: scale 1, axes only", {}, -1.0, 1, {}},
      {"all 0: scale 1, a flat line", {}, 0.0, 1, flat},
      {"unset bands skipped, scale from the largest",
       {{0, 0.5}, {35, 1.25}},
       -1.0,
       2,
       {{"blue", 0, 75, 70, 38}}},
      {"an emissive sample's scale", {{10, 150.5}}, -1.0, 151, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectralSample sample;
    // Fill every band first, then overwrite the listed ones; the other order would erase them.
    for (int32_t i = 0; i < kSpectralBands; ++i) sample.SetValue(i, c.others);
    for (auto [band, value] : c.bands) sample.SetValue(band, value);
    Recording<CSpectralCurveBase> plot;
    EXPECT_EQ(plot.SetSpectrum(sample), c.scale);
    EXPECT_EQ(plot.refreshes, 1);
    plot.Draw(0, 0, 71, 101);  // a frame of 72 x 102: axes 70 wide and 100 high
    EXPECT_EQ(plot.depth, 0);
    const std::vector<Line> axes = {{"black", 0, 0, 0, 100}, {"black", 0, 100, 70, 100}};
    if (c.bands.size() == 1) {
      EXPECT_EQ(plot.Of("black"), axes);  // a single point draws no line
      continue;
    }
    EXPECT_EQ(plot.lines, Joined(axes, c.blue));
  }
}

}  // namespace
