// The simulated print out of the box: a page of patches that Ghostscript
// separates (tiffsep) shown in the spectral colour method with the shipped
// paper, process inks and light. The paper's and the solids' colours are
// checked against the printing standard they were made from and against
// python3-colormath computing from the same spectra; the overprints must
// look like overprints; and the rendered tiles must be the mixer's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GhostscriptPage.h"
#include "RoamTestSupport.h"
#include "colour/CIE.h"
#include "colour/InkMixer.h"

using namespace roamtest;

namespace {

struct Patch {
  const char* name;
  double cmyk[4];
};
// Cells of 45 pt on a 180 pt page, row by row from the top left.
const Patch kPatches[] = {
    {"paper", {0, 0, 0, 0}},    {"C20", {0.2, 0, 0, 0}},    {"M40", {0, 0.4, 0, 0}},
    {"Y60", {0, 0, 0.6, 0}},    {"K80", {0, 0, 0, 0.8}},    {"C100M100", {1, 1, 0, 0}},
    {"C100Y100", {1, 0, 1, 0}}, {"M100Y100", {0, 1, 1, 0}}, {"CMY100", {1, 1, 1, 0}},
    {"C100", {1, 0, 0, 0}},     {"M100", {0, 1, 0, 0}},     {"Y100", {0, 0, 1, 0}},
    {"K100", {0, 0, 0, 1}},
};
constexpr int kCell = 45;
constexpr int kPage = 4 * kCell;

std::string PatchPage() {
  std::ostringstream ps;
  ps << "%!PS\n";
  for (size_t i = 0; i < std::size(kPatches); ++i) {
    const Patch& p = kPatches[i];
    const int x = static_cast<int>(i % 4) * kCell;
    const int y = kPage - (static_cast<int>(i / 4) + 1) * kCell;
    ps << p.cmyk[0] << " " << p.cmyk[1] << " " << p.cmyk[2] << " " << p.cmyk[3] << " setcmykcolor "
       << x << " " << y << " " << kCell << " " << kCell << " rectfill\n";
  }
  ps << "showpage\n";
  return ps.str();
}

double DeltaE(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// CIELAB under colormath's own D50 and 2-degree observer of each spectrum
// (the bands beyond 380..730 nm take the nearest band's value); empty when
// python3-colormath is missing.
std::vector<std::array<double, 3>> ColormathLab(const Input& input,
                                                const std::vector<const SpectralSample*>& samples) {
  {
    std::ofstream spectra(input.Posix("spectra.txt"));
    for (const SpectralSample* s : samples) {
      for (double v : s->values) spectra << v << " ";
      spectra << "\n";
    }
    std::ofstream(input.Posix("lab.py"))
        << "import sys\n"
           "from colormath.color_objects import SpectralColor, LabColor\n"
           "from colormath.color_conversions import convert_color\n"
           "for line in open(sys.argv[1]):\n"
           "    v = [float(x) for x in line.split()]\n"
           "    kw = {'spec_%dnm' % nm: v[min(max((nm - 380) // 10, 0), 35)]\n"
           "          for nm in range(340, 840, 10)}\n"
           "    lab = convert_color(SpectralColor(observer='2', illuminant='d50', **kw),\n"
           "                        LabColor, target_illuminant='d50')\n"
           "    print(lab.lab_l, lab.lab_a, lab.lab_b)\n";
  }
  std::vector<std::array<double, 3>> labs;
  if (!Shell("/usr/bin/python3 " + input.Posix("lab.py") + " " + input.Posix("spectra.txt") +
             " > " + input.Posix("lab.txt")))
    return labs;
  std::ifstream in(input.Posix("lab.txt"));
  std::array<double, 3> lab{};
  while (in >> lab[0] >> lab[1] >> lab[2]) labs.push_back(lab);
  return labs;
}

// A mixer bound as the roam engine binds the page: the shipped inks, D50,
// the paper and the four process inks in slot order.
void BindShipped(CInkMixer& mixer, int32_t mode) {
  SpectralDataSet inks;
  inks.SetDefaultInks();
  ASSERT_TRUE(mixer.Setup(mode, 0, "", 0));
  mixer.SetInkSet(inks);
  mixer.SetLightSourceSet(BuiltInLightSourceSet(kBuiltInD50));
  ASSERT_TRUE(mixer.SetInkCount(4));
  ASSERT_TRUE(mixer.SetInk(-1, "Paper", false));
  int32_t slot = 0;
  for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"})
    ASSERT_TRUE(mixer.SetInk(slot++, name, false));
  mixer.ComputeXYZ();
}

uint32_t Word(const Patch& p) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i)
    word |= static_cast<uint32_t>(std::lround(p.cmyk[i] * 255)) << (8 * i);
  return word;
}

}  // namespace

TEST(SimulatedPrint, ShippedInksPrintTheStandardColoursOnAGhostscriptPage) {
  CScriptedMessageBoxes boxes;
  Input input;
  std::ofstream(input.Posix("patches.ps")) << PatchPage();
  if (!Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r72 -g" + std::to_string(kPage) +
             "x" + std::to_string(kPage) + " -sOutputFile=" + input.Posix("p.tif") + " " +
             input.Posix("patches.ps")))
    GTEST_SKIP() << "Ghostscript missing";

  // The page in the spectral method with nothing but the defaults.
  CRoamJobs jobs;
  AddJob(jobs,
         {{"p(Cyan).tif", 0, kCyan},
          {"p(Magenta).tif", 0, kMagenta},
          {"p(Yellow).tif", 0, kYellow},
          {"p(Black).tif", 0, kBlack}},
         kPage, kPage, 12, 72);
  CTIFFRoamManager roam;
  RoamConfiguration config = Config(jobs, input, ColorMode::kSpectral);
  config.profileName = "";  // none chosen: the built-in sRGB
  ASSERT_TRUE(roam.Configure(config));
  ASSERT_TRUE(roam.SyncWithJobList());
  ASSERT_EQ(roam.GetColorMode(), ColorMode::kSpectral);
  Image view;
  ASSERT_TRUE(AssembleView(roam, view));
  ASSERT_EQ(view.width, kPage);

  // Every patch shows the mixer's colour of its ink values.
  auto display = std::make_unique<CInkMixer>();  // 5 MB of cache: not on the stack
  BindShipped(*display, 3);
  for (size_t i = 0; i < std::size(kPatches); ++i) {
    const int x = static_cast<int>(i % 4) * kCell + kCell / 2;
    const int y = static_cast<int>(i / 4) * kCell + kCell / 2;
    const uint32_t expected = display->MixPixel(Word(kPatches[i]), 0);
    const uint32_t shown = view.At(x, y) & 0xFFFFFF;
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF),
                  static_cast<int>((expected >> shift) & 0xFF), 1)
          << kPatches[i].name << " shift " << shift;
  }
  // The paper is a coated white, not black.
  const uint32_t paper = view.At(kCell / 2, kCell / 2);
  for (int shift : {0, 8, 16}) EXPECT_GE(static_cast<int>((paper >> shift) & 0xFF), 230);

  // Paper and solids: the engine's XYZ against the standard and against
  // colormath from the same spectra.
  auto lab = std::make_unique<CInkMixer>();
  BindShipped(*lab, 5);
  SpectralDataSet shipped;
  shipped.SetDefaultInks();
  std::vector<const SpectralSample*> samples{&shipped.GetSample(0)};
  for (int32_t i = 2; i < 6; ++i) samples.push_back(&shipped.GetSample(i));
  const auto independent = ColormathLab(input, samples);
  for (int32_t k = 0; k < 5; ++k) {
    const double* xyz = k == 0 ? lab->GetPaperXYZ() : lab->GetInkXYZ(k - 1);
    double engine[3];
    XYZToLab(xyz, kD50White, engine);
    EXPECT_LT(DeltaE(engine, kShippedProcessColours[k].lab), 2.0) << kShippedProcessColours[k].name;
    if (independent.size() == 5) {
      EXPECT_LT(DeltaE(engine, independent[static_cast<size_t>(k)].data()), 1.0)
          << kShippedProcessColours[k].name;
    }
  }
  if (independent.size() != 5) GTEST_SKIP() << "python3-colormath missing";

  // Overprints: a violet blue, a green, a red, and three inks darker than
  // any two.
  auto labOf = [&](const char* name) {
    std::array<double, 3> out{};
    for (const Patch& p : kPatches)
      if (std::string(p.name) == name) {
        double xyz[3];
        lab->MixXYZ(Word(p), 0, xyz);
        XYZToLab(xyz, kD50White, out.data());
      }
    return out;
  };
  const auto blue = labOf("C100M100"), green = labOf("C100Y100"), red = labOf("M100Y100"),
             three = labOf("CMY100");
  EXPECT_LT(blue[0], 35);
  EXPECT_GT(blue[1], 10);
  EXPECT_LT(blue[2], -30);
  EXPECT_LT(green[1], -30);
  EXPECT_GT(green[2], 10);
  EXPECT_GT(red[1], 30);
  EXPECT_GT(red[2], 20);
  EXPECT_LT(three[0], std::min({blue[0], green[0], red[0]}));
}

namespace {

// A strip of flat patches, one inch each, as Ghostscript's contone CMYK
// device writes it at 600 dpi (one file of four channels): its 12.5 % and
// 6.25 % levels are cached, the second made from the copy of the first.
constexpr int kStripInch = 600;
const Patch kStrip[] = {
    {"paper", {0, 0, 0, 0}},      {"C40", {0.4, 0, 0, 0}}, {"M40", {0, 0.4, 0, 0}},
    {"Y40", {0, 0, 0.4, 0}},      {"K40", {0, 0, 0, 0.4}}, {"C10M25Y50K75", {0.1, 0.25, 0.5, 0.75}},
    {"C60M60", {0.6, 0.6, 0, 0}}, {"K100", {0, 0, 0, 1}},
};

std::string StripPage() {
  std::ostringstream ps;
  ps << "%!PS\n";
  for (size_t i = 0; i < std::size(kStrip); ++i) {
    const Patch& p = kStrip[i];
    ps << p.cmyk[0] << " " << p.cmyk[1] << " " << p.cmyk[2] << " " << p.cmyk[3] << " setcmykcolor "
       << i * 72 << " 0 72 72 rectfill\n";
  }
  ps << "showpage\n";
  return ps.str();
}

// The patch centres of a picture of the strip reduced by `factor`.
std::vector<uint32_t> StripCentres(const Image& picture, int32_t factor) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < std::size(kStrip); ++i)
    out.push_back(picture.At(static_cast<int32_t>((2 * i + 1) * kStripInch / (2 * factor)),
                             kStripInch / (2 * factor)) &
                  0xFFFFFF);
  return out;
}

// Each patch within 2 levels of red, green and blue of the mix.
void ExpectSameMix(const std::vector<uint32_t>& seen, const std::vector<uint32_t>& mix) {
  for (size_t i = 0; i < mix.size(); ++i)
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((seen[i] >> shift) & 0xFF),
                  static_cast<int>((mix[i] >> shift) & 0xFF), 2)
          << kStrip[i].name << std::hex << " shows " << seen[i] << " for " << mix[i];
}

// Writes the strip as Ghostscript's contone CMYK TIFF; false without
// Ghostscript.
bool WriteStrip(const Input& input) {
  const int32_t w = static_cast<int32_t>(std::size(kStrip)) * kStripInch, h = kStripInch;
  std::ofstream(input.Posix("strip.ps")) << StripPage();
  return Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff32nc -sCompression=lzw -r600 -g" +
               std::to_string(w) + "x" + std::to_string(h) +
               " -sOutputFile=" + input.Posix("strip.tif") + " " + input.Posix("strip.ps"));
}

// The strip's page: one job of the file's four channels.
void AddStripJob(CRoamJobs& jobs) {
  AddJob(jobs,
         {{"strip.tif", 0, kCyan},
          {"strip.tif", 1, kMagenta},
          {"strip.tif", 2, kYellow},
          {"strip.tif", 3, kBlack}},
         static_cast<int32_t>(std::size(kStrip)) * kStripInch, kStripInch, 12, 600);
}

// The strip shown in a colour method, with a WorkSpace in its input's
// folder for the cached levels.
struct StripView {
  CRoamJobs jobs;
  CWorkSpaceManager workSpace;
  CTIFFRoamManager roam{&workSpace};
  bool Open(const Input& input, ColorMode mode) {
    AddStripJob(jobs);
    RoamConfiguration config = Config(jobs, input, mode);
    config.profileName = "";
    return UseWorkSpace(input, workSpace, config) && roam.Configure(config) &&
           roam.SyncWithJobList() && roam.GetColorMode() == mode;
  }
};

// A set whose curve (0, 0) (50, 80) (100, 100) is the ink's: its 40 %
// (102) becomes 163.
ToneCurveSet CurveSetFor(const char* ink) {
  ToneCurveSet set;
  ToneCurve curve = set.GetCurve(0);
  curve.SetName(ink);
  curve.SetEnabled(true);
  curve.InsertPoint(1, 50, 80);
  set.InsertCurve(1, curve);
  return set;
}

// Shows `level`, making its copies (and the composite copy) in idle steps
// as the overview pane does; a level past the two reductions drawn from the
// page must be drawn from the composite copy.
bool ShowLevel(CRoamManager& roam, int32_t level) {
  // A level whose copies are missing starts them and is handed out when
  // they are ready.
  roam.SelectZoomLevel(level);
  if (!RunIdleSteps(roam) || roam.GetCurrentLevel() != level) return false;
  return level - roam.GetActualPixelsLevel() <= 2 || roam.GetCompositeBuffer();
}

}  // namespace

// Ink mixing is not linear, so a reduced level must be mixed from the
// separations' values and then reduced, never mixed from reduced values or
// drawn from a copy as anything but the colours it holds: on flat patches
// every level, drawn or cached, and the overview show the full-size mix.
TEST(SimulatedPrint, EveryLevelShowsTheFullSizeMixOfFlatPatches) {
  CScriptedMessageBoxes boxes;
  Input input;
  const int32_t w = static_cast<int32_t>(std::size(kStrip)) * kStripInch;
  if (!WriteStrip(input)) GTEST_SKIP() << "Ghostscript missing";

  CRoamJobs jobs;
  AddStripJob(jobs);
  CWorkSpaceManager workSpace;
  CTIFFRoamManager roam(&workSpace);
  RoamConfiguration config = Config(jobs, input, ColorMode::kSpectral);
  config.profileName = "";  // none chosen: the built-in sRGB, for the copies too
  ASSERT_TRUE(UseWorkSpace(input, workSpace, config));
  ASSERT_TRUE(roam.Configure(config));
  ASSERT_TRUE(roam.SyncWithJobList());
  ASSERT_EQ(roam.GetColorMode(), ColorMode::kSpectral);
  const int32_t full = roam.GetActualPixelsLevel();
  const int32_t last = roam.GetZoomLevelCount() - 1;
  ASSERT_EQ(last - full, 4) << "levels down to 6.25 %";

  Image view;
  ASSERT_TRUE(AssembleView(roam, view));
  const std::vector<uint32_t> mix = StripCentres(view, 1);
  EXPECT_NE(mix[0], mix[1]) << "the patches are drawn";
  for (int32_t level = full + 1; level <= last; ++level) {
    const int32_t factor = 1 << (level - full);
    SCOPED_TRACE("1/" + std::to_string(factor));
    ASSERT_TRUE(ShowLevel(roam, level));
    ASSERT_TRUE(AssembleView(roam, view));
    ASSERT_EQ(view.width, w / factor);
    ExpectSameMix(StripCentres(view, factor), mix);
  }
  SCOPED_TRACE("overview");
  ASSERT_TRUE(ShowLevel(roam, full));
  CBitmap overview(CBitmap::kPacked);
  ASSERT_TRUE(roam.RenderOverview(overview));
  Image picture{
      overview.Width(), overview.Height(),
      std::vector<uint32_t>(overview.Pixels(), overview.Pixels() + overview.PlaneBytes())};
  ASSERT_EQ(picture.width, w / 16);
  ExpectSameMix(StripCentres(picture, 16), mix);
  EXPECT_TRUE(boxes.alerts.empty()) << ::testing::PrintToString(boxes.alerts);
}

// A tone curve shapes the simulated print in every colour method that
// composites or mixes the inks, at every level: the levels drawn from the
// page and the cached ones, whose composite copy, made before the curve
// was chosen, is made again with it (and found again without it). The
// cyan patch of 40 % (102) through the curve (0, 0) (50, 80) (100, 100) is
// a cyan of 163, mixed as the inks of that value are.
TEST(SimulatedPrint, ToneCurvesShapeEveryLevelOfEveryMethod) {
  CScriptedMessageBoxes boxes;
  Input input;
  if (!WriteStrip(input)) GTEST_SKIP() << "Ghostscript missing";
  const ToneCurveSet curves = CurveSetFor("Cyan");
  ASSERT_EQ(curves.GetCurveCount(), 3);
  ASSERT_EQ(curves.GetCurve(1).Evaluate(102), 163);
  constexpr size_t kC40 = 1;
  constexpr ColorMode kModes[] = {ColorMode::kBetter, ColorMode::kXYZ, ColorMode::kSpectral,
                                  ColorMode::kCIEXYZ, ColorMode::kCIELab};
  for (const ColorMode mode : kModes) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
    StripView strip;
    ASSERT_TRUE(strip.Open(input, mode));
    CRoamManager& roam = strip.roam;
    const int32_t full = roam.GetActualPixelsLevel();
    const int32_t last = roam.GetZoomLevelCount() - 1;
    Image view;
    ASSERT_TRUE(AssembleView(roam, view));
    const std::vector<uint32_t> plain = StripCentres(view, 1);
    for (int32_t level = full + 1; level <= last; ++level) ASSERT_TRUE(ShowLevel(roam, level));

    roam.SetToneCurveSet(true, curves);
    ASSERT_TRUE(ShowLevel(roam, full));
    ASSERT_TRUE(AssembleView(roam, view));
    const std::vector<uint32_t> toned = StripCentres(view, 1);
    for (size_t i = 0; i < std::size(kStrip); ++i)
      if (kStrip[i].cmyk[0] == 0) EXPECT_EQ(toned[i], plain[i]) << kStrip[i].name;
    EXPECT_NE(toned[kC40], plain[kC40]);
    if (mode == ColorMode::kSpectral) {
      auto mixer = std::make_unique<CInkMixer>();
      BindShipped(*mixer, 3);
      ExpectSameMix({toned[kC40]}, {mixer->MixPixel(163, 0)});
    }
    for (int32_t level = full + 1; level <= last; ++level) {
      SCOPED_TRACE("level " + std::to_string(level - full) + " below actual pixels");
      ASSERT_TRUE(ShowLevel(roam, level));
      ASSERT_TRUE(AssembleView(roam, view));
      ExpectSameMix(StripCentres(view, 1 << (level - full)), toned);
    }

    SCOPED_TRACE("curves off");
    roam.SetToneCurveSet(false, curves);
    ASSERT_TRUE(ShowLevel(roam, last));
    ASSERT_TRUE(AssembleView(roam, view));
    ExpectSameMix(StripCentres(view, 1 << (last - full)), plain);
  }
  EXPECT_TRUE(boxes.alerts.empty()) << ::testing::PrintToString(boxes.alerts);
}

// Two tone-curve sets whose curves are alike but for the ink they name are
// two sets to draw with: switching from the cyan curve to the same curve for
// magenta tones the magenta patch and no longer the cyan one, at every
// level (the cached ones from the composite copy), and an edit that only
// moves the curve back to cyan does the same once it is closed. The view
// kept the old ink's curve while the thumbnails showed the new one.
TEST(SimulatedPrint, CurveSetsThatDifferOnlyInTheirInksToneTheirOwnInks) {
  CScriptedMessageBoxes boxes;
  Input input;
  if (!WriteStrip(input)) GTEST_SKIP() << "Ghostscript missing";
  const ToneCurveSet cyan = CurveSetFor("Cyan"), magenta = CurveSetFor("Magenta");
  ASSERT_TRUE(magenta.Equals(cyan));
  constexpr size_t kC40 = 1, kM40 = 2;
  for (const ColorMode mode : {ColorMode::kBetter, ColorMode::kSpectral}) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
    StripView strip;
    ASSERT_TRUE(strip.Open(input, mode));
    CRoamManager& roam = strip.roam;
    const int32_t full = roam.GetActualPixelsLevel();
    const int32_t last = roam.GetZoomLevelCount() - 1;
    Image view;
    ASSERT_TRUE(AssembleView(roam, view));
    const std::vector<uint32_t> plain = StripCentres(view, 1);
    // Which of the two patches the view shows toned, at every level.
    const auto expectToned = [&](bool cyanToned, bool magentaToned) {
      for (int32_t level = full; level <= last; ++level) {
        SCOPED_TRACE("level " + std::to_string(level - full) + " below actual pixels");
        ASSERT_TRUE(ShowLevel(roam, level));
        ASSERT_TRUE(AssembleView(roam, view));
        const std::vector<uint32_t> seen = StripCentres(view, 1 << (level - full));
        EXPECT_EQ(seen[kC40] != plain[kC40], cyanToned) << std::hex << seen[kC40];
        EXPECT_EQ(seen[kM40] != plain[kM40], magentaToned) << std::hex << seen[kM40];
      }
    };
    roam.SetToneCurveSet(true, cyan);
    expectToned(true, false);
    roam.SetToneCurveSet(true, magenta);
    expectToned(false, true);
    SCOPED_TRACE("the curve's ink renamed in an edit");
    roam.CommitToneCurveSets(false);
    roam.SetToneCurveSet(true, cyan);
    roam.CommitToneCurveSets(true);
    expectToned(true, false);
  }
  EXPECT_TRUE(boxes.alerts.empty()) << ::testing::PrintToString(boxes.alerts);
}

// Separations chosen from two pages, of one job or of two, are shown
// together on one page. Their cached levels and the overview are drawn from
// one composite copy of the lot, mixed as the levels drawn from the page
// are, not from the separations' copies as stored (white paper, the inks'
// own colours).
TEST(SimulatedPrint, SeparationsOfTwoPagesShowTheFullSizeMixAtEveryLevel) {
  using Solids = TwoPageSolids;
  const std::filesystem::path made = Solids::Made();
  if (made.empty()) GTEST_SKIP() << "Ghostscript missing";
  constexpr int32_t w = Solids::kWidth, h = Solids::kHeight;
  constexpr Ink kSpotA{"SpotA", 255, 128, 0}, kSpotB{"SpotB", 0, 160, 80};
  const std::vector<Sep> first = {{"p1(Cyan).tif", 0, kCyan},
                                  {"p1(Magenta).tif", 0, kMagenta},
                                  {"p1(Yellow).tif", 0, kYellow},
                                  {"p1(Black).tif", 0, kBlack},
                                  {"p1(SpotA).tif", 0, kSpotA}};
  const Sep second{"p2(SpotB).tif", 0, kSpotB};
  for (const bool twoJobs : {false, true}) {
    SCOPED_TRACE(twoJobs ? "pages of two jobs" : "two pages of one job");
    CScriptedMessageBoxes boxes;
    Input input;
    ASSERT_TRUE(testfiles::CopyFiles(made, input.Posix("")));
    CRoamJobs jobs;
    SJobEntry& job = AddJob(jobs, first, w, h, 12, 1200);
    if (twoJobs) {
      AddJob(jobs, {second}, w, h, 13, 1200);
    } else {
      SPageEntry page = job.GetPage(0);
      while (page.GetSeparationCount() > 0) ASSERT_TRUE(page.RemoveSeparation(0));
      page.pageNumber = 2;
      ASSERT_TRUE(page.InsertSeparation(0, Separation(second)));
      ASSERT_TRUE(job.InsertPage(1, page));
    }
    CWorkSpaceManager workSpace;
    CTIFFRoamManager roam(&workSpace);
    RoamConfiguration config = Config(jobs, input, ColorMode::kSpectral);
    config.profileName = "";
    config.linearZoomSteps = true;  // 20 %, 16.7 % and 14.3 % besides the halvings
    ASSERT_TRUE(UseWorkSpace(input, workSpace, config));
    ASSERT_TRUE(roam.Configure(config));
    ASSERT_TRUE(roam.SyncWithJobList());
    ASSERT_EQ(roam.GetFileCount(), 6);
    ASSERT_EQ(roam.GetColorMode(), ColorMode::kSpectral);

    Image view;
    ASSERT_TRUE(AssembleView(roam, view));
    const std::vector<uint32_t> mix = Solids::Centres(view);
    EXPECT_NE(mix[5], mix[0]) << "the first page's spot is drawn";
    EXPECT_NE(mix[6], mix[0]) << "the second page's spot is drawn";
    EXPECT_NE(mix[7], mix[1]) << "the second page's spot is drawn over the first's cyan";
    const int32_t full = roam.GetActualPixelsLevel();
    const int32_t last = roam.GetZoomLevelCount() - 1;
    ASSERT_EQ(roam.GetZoomPercent(last), 100.0 / 16);
    for (int32_t level = full + 1; level <= last; ++level) {
      std::ostringstream percent;
      percent << std::setprecision(3) << roam.GetZoomPercent(level) << " %";
      SCOPED_TRACE(percent.str());
      // A level whose copies are missing starts them; the idle steps make
      // them and hand the level out.
      roam.SelectZoomLevel(level);
      ASSERT_TRUE(RunIdleSteps(roam));
      ASSERT_EQ(roam.GetCurrentLevel(), level);
      ASSERT_TRUE(AssembleView(roam, view));
      Solids::ExpectSame(Solids::Centres(view), mix);
    }
    SCOPED_TRACE("overview");
    ASSERT_TRUE(roam.SelectZoomLevel(full));
    CBitmap overview(CBitmap::kPacked);
    ASSERT_TRUE(roam.RenderOverview(overview));
    const Image picture{
        overview.Width(), overview.Height(),
        std::vector<uint32_t>(overview.Pixels(), overview.Pixels() + overview.PlaneBytes())};
    ASSERT_EQ(picture.width, w / 16);
    Solids::ExpectSame(Solids::Centres(picture), mix);
    EXPECT_TRUE(boxes.alerts.empty()) << ::testing::PrintToString(boxes.alerts);
  }
}
