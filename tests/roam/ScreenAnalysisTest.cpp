// Halftone screen analysis on Ghostscript screens of known cells: ruling and
// angle within a lines per inch and a degree, slices that continue or start
// over from another corner, flat tints and small rectangles, separation files
// each with their own screen (through the roam manager and the command-line
// driver), the transform-cost table and the wisdom file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>

#include "GhostscriptPage.h"
#include "RoamTestSupport.h"
#include "foundation/Folders.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/files/Volumes.h"
#include "roam/ScreenAnalysis.h"

using namespace roamtest;

namespace {

struct ScreenPage : GhostscriptPage {
  ScreenPage(double frequency, double angle, double gray = 0.4, int32_t side = 512)
      : GhostscriptPage(ScreenedFill(frequency, angle, gray), side, side) {}
};

// Calls the analysis until it finishes; the number of calls.
int32_t Analyse(CRoamManager& roam, const TileRect& r, ScreenReadings& out) {
  ScreenStatus status = ScreenStatus::kNotFinished;
  int32_t calls = 0;
  while (status == ScreenStatus::kNotFinished && calls < 2000) {
    EXPECT_TRUE(roam.AnalyseScreenArea(r.left, r.top, r.right, r.bottom, out, status));
    ++calls;
  }
  EXPECT_EQ(status, ScreenStatus::kFinished);
  return calls;
}

}  // namespace

// Expectations from the screen cell (a, b) in device pixels at 2400 dpi:
// ruling 2400 / |(a, b)|, angle atan(b / a), read as (90 - angle) mod 90
// because the spectrum's rows count downwards.
TEST(RoamScreen, GhostscriptScreensReadTheirCells) {
  platform::ManualTicks clock;
  struct Case {
    double frequency, angle;  // asked of Ghostscript
    int32_t a, b;             // the cell it makes
  };
  for (const Case& c :
       {Case{150, 0, 16, 0}, Case{141.42, 45, 12, 12}, Case{329.67, 15.945, 7, 2}}) {
    ScreenPage page(c.frequency, c.angle);
    if (!page.made) GTEST_SKIP() << "Ghostscript missing";
    ASSERT_TRUE(page.shown);
    const double ruling = 2400 / std::hypot(c.a, c.b);
    const double angle = std::fmod(90 - std::atan2(c.b, c.a) * 180 / std::numbers::pi, 90);
    ScreenReadings out;
    Analyse(page.roam, {0, 0, 255, 255}, out);
    ASSERT_NE(out[0].name, nullptr);
    EXPECT_NEAR(out[0].ruling, ruling, 1) << c.frequency;
    EXPECT_NEAR(out[0].angle, angle, 1) << c.frequency;
    EXPECT_EQ(out[1].name, nullptr);
  }
}

TEST(RoamScreen, SlicesRestartFromAnotherCornerAndKeepTheFinishedResult) {
  // Every look at the clock advances it a tick: a pass ends after a few
  // block sizes.
  uint64_t now = 0;
  platform::SetTickSource([&] { return ++now; });
  struct RealClockAfter {
    ~RealClockAfter() { platform::SetTickSource({}); }
  } restore;
  ScreenPage page(150, 0);
  if (!page.made) GTEST_SKIP() << "Ghostscript missing";
  ASSERT_TRUE(page.shown);
  ScreenReadings out;
  ScreenStatus status = ScreenStatus::kNoResult;
  ASSERT_TRUE(page.roam.AnalyseScreenArea(10, 20, 265, 275, out, status));
  EXPECT_EQ(status, ScreenStatus::kNotFinished);
  const int32_t first = page.roam.GetScreenPositionsDone();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 256);
  const int32_t calls = Analyse(page.roam, {10, 20, 265, 275}, out);
  EXPECT_GT(calls, 2);
  EXPECT_EQ(page.roam.GetScreenPositionsDone(), 256);
  EXPECT_NEAR(out[0].ruling, 150, 1);

  // Finished: the stored result at once (no pass: at most the one look at
  // the clock that tells whether the shown files are looked for again).
  const uint64_t before = now;
  ScreenReadings again;
  ASSERT_TRUE(page.roam.AnalyseScreenArea(10, 20, 265, 275, again, status));
  EXPECT_EQ(status, ScreenStatus::kFinished);
  EXPECT_LE(now - before, 1u);
  EXPECT_EQ(again[0].ruling, out[0].ruling);
  EXPECT_EQ(again[0].angle, out[0].angle);

  // The same rectangle dragged from the opposite corner starts over.
  ASSERT_TRUE(page.roam.AnalyseScreenArea(265, 275, 10, 20, again, status));
  EXPECT_EQ(status, ScreenStatus::kNotFinished);
  EXPECT_LT(page.roam.GetScreenPositionsDone(), 256);
  Analyse(page.roam, {265, 275, 10, 20}, again);
  EXPECT_NEAR(again[0].ruling, 150, 1);
  EXPECT_NEAR(again[0].angle, 0, 1);
}

TEST(RoamScreen, FlatTintsSmallRectanglesAndPointsOffThePageGiveZero) {
  platform::ManualTicks clock;
  for (const double gray : {0.0, 1.0}) {
    ScreenPage page(150, 45, gray, 256);
    if (!page.made) GTEST_SKIP() << "Ghostscript missing";
    ASSERT_TRUE(page.shown);
    ScreenReadings out;
    Analyse(page.roam, {0, 0, 255, 255}, out);
    EXPECT_NE(out[0].name, nullptr);
    EXPECT_EQ(out[0].ruling, 0) << gray;
    EXPECT_EQ(out[0].angle, 0) << gray;
  }
  ScreenPage page(150, 45, 0.4, 256);
  ASSERT_TRUE(page.shown);
  ScreenReadings out;
  // Under 21 rendered pixels no block size can agree.
  Analyse(page.roam, {0, 0, 19, 100}, out);
  EXPECT_EQ(out[0].ruling, 0);
  ScreenStatus status = ScreenStatus::kFinished;
  out[0].ruling = 5;
  ASSERT_TRUE(page.roam.MeasureScreenAtPoint(-1, -1, out, status));
  EXPECT_EQ(status, ScreenStatus::kNoResult);
  EXPECT_NE(out[0].name, nullptr);
  EXPECT_EQ(out[0].ruling, 0);
}

TEST(RoamScreen, CostTableKeepsItsTunedValues) {
  EXPECT_EQ(kScreenTransformCost[512], 31);
  EXPECT_EQ(kScreenTransformCost[501], 594);
  EXPECT_EQ(kScreenTransformCost[1021], 1673);
  EXPECT_EQ(*std::max_element(kScreenTransformCost.begin(), kScreenTransformCost.end()), 2704);
  EXPECT_EQ(kScreenTransformCost[1002], 2704);
  EXPECT_EQ(std::count_if(kScreenTransformCost.begin(), kScreenTransformCost.end(),
                          [](int32_t c) { return c != 0; }),
            879);
  EXPECT_EQ(std::find_if(kScreenTransformCost.begin(), kScreenTransformCost.end(),
                         [](int32_t c) { return c != 0; }) -
                kScreenTransformCost.begin(),
            47);
}

// Ghostscript's separations of four screens in one page, each its own file:
// every separation reads its own screen, through the roam manager and
// through the command-line driver alike.
TEST(RoamScreen, SeparationFilesEachReadTheirOwnScreen) {
  platform::ManualTicks clock;
  CScriptedMessageBoxes boxes;
  Input input;
  std::ofstream(input.Posix("page.ps"))
      << "/dot {dup mul exch dup mul add 1 exch sub} def\n"
         "150 0 /dot load 141.42 45 /dot load 329.67 15.945 /dot load 120 0 /dot load "
         "setcolorscreen\n0.4 0.4 0.4 0 setcmykcolor 0 0 1000 1000 rectfill showpage\n";
  if (!Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep1 -r2400 -g512x512 -sOutputFile=" +
             input.Posix("sep.tif") + " " + input.Posix("page.ps")))
    GTEST_SKIP() << "Ghostscript missing";
  // The job list puts black first: the readings follow the files' order in
  // the roam manager, each with its own plane.
  CRoamJobs jobs;
  AddJob(jobs,
         {{"sep(Black).tif", 0, kBlack},
          {"sep(Cyan).tif", 0, kCyan},
          {"sep(Magenta).tif", 0, kMagenta},
          {"sep(Yellow).tif", 0, kYellow}},
         512, 512, 12, 2400);
  CTIFFRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  ScreenReadings out;
  Analyse(roam, {0, 0, 255, 255}, out);
  std::map<std::string, std::pair<float, float>> found;
  for (const ScreenReading& r : out)
    if (r.name) found[r.name] = {r.ruling, r.angle};
  const std::map<std::string, std::pair<float, float>> expected = {
      {"Black", {0, 0}},  // no black ink: a flat separation
      {"Cyan", {150, 0}},
      {"Magenta", {141.42f, 45}},
      {"Yellow", {329.67f, 74.05f}}};
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [name, screen] : expected) {
    EXPECT_NEAR(found[name].first, screen.first, 1) << name;
    EXPECT_NEAR(found[name].second, screen.second, 1) << name;
  }

  const std::string tool = std::string(PREPRESS_BINARY_DIR) + "/tools/screen-ruling/screen-ruling";
  std::string command = tool + " --zoom 100 --region 0,0,256,256";
  for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"})
    command += " '" + input.Posix(std::string("sep(") + ink + ").tif") + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  std::map<std::string, std::pair<float, float>> printed;
  while (std::fgets(line, sizeof line, pipe)) {
    char name[64] = {};
    float ruling = 0, angle = 0;
    if (std::sscanf(line, "%63s %f %f", name, &ruling, &angle) == 3)
      printed[name] = {ruling, angle};
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(printed, found);
}

namespace {

// The application folder of this test process: a temporary one (set before
// anything asks for it), so that "Wisdom.data" is looked for there.
struct ApplicationHome {
  ApplicationHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "viewer-screen-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    path = pattern;
    setenv("VIEWER_HOME", pattern.c_str(), 1);
  }
  ~ApplicationHome() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};
const ApplicationHome gHome;

bool WisdomHolds(const std::string& line) {
  char* text = fftw_export_wisdom_to_string();
  const bool found = text && std::strstr(text, line.c_str()) != nullptr;
  fftw_free(text);
  return found;
}

}  // namespace

TEST(RoamScreen, WisdomIsImportedOnceAndADamagedFileIsIgnored) {
  platform::ManualTicks clock;
  const std::string data = std::string(GetApplicationFolder(2));
  const auto folder = platform::HfsToPosix(data);
  ASSERT_TRUE(folder);
  std::filesystem::create_directories(*folder);
  const std::string wisdom = *folder + "/Wisdom.data";
  if (!Shell("fftw-wisdom -n -o " + wisdom + " rif64x64")) GTEST_SKIP() << "fftw-wisdom missing";
  std::string line;
  {
    std::ifstream in(wisdom);
    std::getline(in, line);
    std::getline(in, line);  // the first entry
  }
  ASSERT_FALSE(line.empty());
  std::string good;
  {
    std::ifstream in(wisdom);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }

  // Damaged: the analysis works without it and says nothing.
  std::ofstream(wisdom) << good.substr(0, good.size() / 2) << " #xdamaged (";
  fftw_forget_wisdom();
  {
    ScreenPage page(150, 0, 0.4, 256);
    if (!page.made) GTEST_SKIP() << "Ghostscript missing";
    ScreenReadings out;
    Analyse(page.roam, {0, 0, 255, 255}, out);
    EXPECT_NEAR(out[0].ruling, 150, 1);
    EXPECT_TRUE(page.boxes.warnings.empty());
    EXPECT_TRUE(page.boxes.alerts.empty());
    EXPECT_FALSE(WisdomHolds(line));
  }

  std::ofstream(wisdom) << good;
  fftw_forget_wisdom();
  ScreenPage page(150, 0, 0.4, 256);
  ScreenReadings out;
  Analyse(page.roam, {0, 0, 255, 255}, out);
  EXPECT_TRUE(WisdomHolds(line));
  // Looked for once: forgotten wisdom is not read again by this manager.
  fftw_forget_wisdom();
  Analyse(page.roam, {255, 255, 0, 0}, out);
  EXPECT_FALSE(WisdomHolds(line));
  EXPECT_NEAR(out[0].ruling, 150, 1);
}

// The duplex view lists the separations of both sides, the back side's file
// first here, but draws values of the front side only: the back side reads
// no screen instead of the front side's, and the front side its own.
TEST(RoamScreen, DuplexViewReadsTheFrontSidesScreenOnly) {
  platform::ManualTicks clock;
  CScriptedMessageBoxes boxes;
  Input input;
  struct Side {
    const char* name;
    double frequency, angle;
  };
  for (const Side& side : {Side{"Back", 141.42, 45}, Side{"Front", 150, 0}}) {
    const std::string name = side.name;
    std::ofstream(input.Posix("page.ps")) << ScreenedFill(side.frequency, side.angle, 0.4);
    if (!Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r2400 -g256x256 -sOutputFile=" +
               input.Posix(name + ".tif") + " " + input.Posix("page.ps")))
      GTEST_SKIP() << "Ghostscript missing";
  }
  CRoamJobs jobs;
  SJobEntry& job = AddJob(jobs, {{"Back.tif", 0, kMagenta}}, 256, 256, 12, 2400);
  job.GetPage(0).backSide = 1;
  SPageEntry front = job.GetPage(0);
  front.backSide = 0;
  front.pageNumber = 2;
  front.GetSeparation(0) = Separation({"Front.tif", 0, kCyan});
  ASSERT_TRUE(job.InsertPage(1, front));
  CTIFFRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  ASSERT_EQ(roam.GetFileCount(), 2);
  roam.SetDuplexView(true);
  ASSERT_TRUE(roam.IsDuplexView());
  ScreenReadings out;
  Analyse(roam, {0, 0, 255, 255}, out);
  ASSERT_STREQ(out[0].name, "Magenta");
  ASSERT_STREQ(out[1].name, "Cyan");
  EXPECT_EQ(out[0].ruling, 0);
  EXPECT_NEAR(out[1].ruling, 150, 1);
  EXPECT_NEAR(out[1].angle, 0, 1);
  // The values list the front side only.
  DensityReadings values;
  ASSERT_TRUE(roam.MeasureDensityInRect(0, 0, 255, 255, values));
  EXPECT_STREQ(values[0].name, "Cyan");
  EXPECT_NEAR(values[0].value, 60, 1);
  EXPECT_EQ(values[1].name, nullptr);
}

// The skip rule at 2400 dpi: a 150 lpi peak of a 256 block (bin 0, 16 after
// the row-zero turn) against windows it reaches at once, after nine sizes or
// never; then the cheapest transform size among the next sixteen, or the
// sizes left before 1024.
TEST(RoamScreen, SkippableBlockSizes) {
  struct Case {
    int32_t n;
    ScreenWindow window;
    int32_t skippable;
  };
  const ScreenWindow far{5000, 6000, 0, 90};
  for (const Case& c : {
           Case{256, {149, 151, -5, 5}, 0},
           Case{256, {140, 145, -5, 5}, 8},                       // 16 x 2400 / 265 = 144.91
           Case{256, {151, 149, -5, 5}, 0},                       // an empty window
           Case{1024, {140, 145, -5, 5}, 0}, Case{256, far, 52},  // 308 costs least of 304..319
           Case{440, far, 60},                                    // 500 of 488..503
           Case{441, far, 63},                                    // 504 of 489..504
           Case{980, far, 44},                                    // every size up to 1024 tried
       }) {
    SScreenResult last;
    last.blockColumns = last.blockRows = c.n;
    last.peakColumn = 0;
    last.peakRow = 16;
    EXPECT_EQ(CountSkippableScreenBlocks(last, c.window, 2400, 2400), c.skippable) << c.n;
  }
}
