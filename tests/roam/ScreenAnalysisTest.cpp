// Halftone screen analysis on Ghostscript screens of known cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "RoamTestSupport.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"
#include "roam/ScreenAnalysis.h"

using namespace roamtest;

namespace {

struct ScreenPage {
  ScreenPage(double frequency, double angle, double gray = 0.4, int32_t side = 512) {
    std::ofstream(input.Posix("page.ps"))
        << frequency << " " << angle << " {dup mul exch dup mul add 1 exch sub} setscreen\n"
        << gray << " setgray 0 0 1000 1000 rectfill showpage\n";
    made = Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r2400 -g" +
                 std::to_string(side) + "x" + std::to_string(side) +
                 " -sOutputFile=" + input.Posix("Page.tif") + " " + input.Posix("page.ps"));
    if (!made) return;
    AddJob(jobs, {{"Page.tif", 0, kBlack}}, side, side, 12, 2400);
    shown = roam.Configure(Config(jobs, input)) && roam.SyncWithJobList();
  }
  CScriptedMessageBoxes boxes;
  Input input;
  CRoamJobs jobs;
  CTIFFRoamManager roam;
  bool made = false;
  bool shown = false;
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
  ScreenPage page(150, 0);
  if (!page.made) {
    platform::SetTickSource({});
    GTEST_SKIP() << "Ghostscript missing";
  }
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

  // Finished: the stored result at once.
  const uint64_t before = now;
  ScreenReadings again;
  ASSERT_TRUE(page.roam.AnalyseScreenArea(10, 20, 265, 275, again, status));
  EXPECT_EQ(status, ScreenStatus::kFinished);
  EXPECT_EQ(now, before);
  EXPECT_EQ(again[0].ruling, out[0].ruling);
  EXPECT_EQ(again[0].angle, out[0].angle);

  // The same rectangle dragged from the opposite corner starts over.
  ASSERT_TRUE(page.roam.AnalyseScreenArea(265, 275, 10, 20, again, status));
  EXPECT_EQ(status, ScreenStatus::kNotFinished);
  EXPECT_LT(page.roam.GetScreenPositionsDone(), 256);
  Analyse(page.roam, {265, 275, 10, 20}, again);
  EXPECT_NEAR(again[0].ruling, 150, 1);
  EXPECT_NEAR(again[0].angle, 0, 1);
  platform::SetTickSource({});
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
