// Point and area measurements on what the view draws: the mean value of a
// Ghostscript tint, the colour of the drawn tiles, rectangles partly off the
// page and given from any corner, readings that find their own separation's
// plane whatever the drawing order, at most 32 readings, and the bar-code
// hand-off of one strip per shown separation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "GhostscriptPage.h"
#include "RoamTestSupport.h"
#include "barcode/BarCodeInformation.h"
#include "barcode/BarCodeReader.h"
#include "pagebuffer/PageBuffer.h"

using namespace roamtest;

namespace {

// 0.6 setgray through a 150 lpi screen over the left half of a 720 x 720
// page: a 40 % ink tint there, nothing on the right.
const std::string kHalfTint = ScreenedFill(150, 45, 0.6, 360 / 2400.0 * 72);

// An 8-bit raster of one value.
Bytes Flat(int32_t width, int32_t height, uint8_t value) {
  return Bytes(static_cast<size_t>(width) * height, value);
}

// A roam manager whose tiles are given: one display tile and one value tile
// of any number of planes, plane i holding the value 8 x i everywhere.
class GivenTiles : public CRIPRoamManager {
 public:
  explicit GivenTiles(int32_t planes) : value_(CBitmap::kPlanes) {
    EXPECT_TRUE(display_.Allocate(16, 16, 4));
    display_.Fill({255, 255, 255});
    EXPECT_TRUE(value_.Allocate(16, 16, planes));
    for (int32_t i = 0; i < planes; ++i)
      std::fill_n(value_.Plane(i), 256, static_cast<uint8_t>(8 * i));
  }
  TileResult GetTiles(const TileRect&, CBitmap** tiles, CBitmap** values, int32_t& skip) override {
    tiles[0] = &display_;
    tiles[1] = nullptr;
    if (values) {
      values[0] = &value_;
      values[1] = nullptr;
    }
    skip += 1;
    return TileResult::kComplete;
  }

 private:
  CBitmap display_;
  CBitmap value_;
};

}  // namespace

TEST(RoamMeasure, GhostscriptTintReadsItsInkInAnyCornerOrder) {
  GhostscriptPage page(kHalfTint, 720, 720);
  if (!page.made) GTEST_SKIP() << "Ghostscript missing";
  ASSERT_TRUE(page.shown);
  CRoamManager& roam = page.roam;
  DensityReadings readings;
  for (const TileRect& r : {TileRect{40, 100, 295, 355}, TileRect{295, 355, 40, 100},
                            TileRect{40, 355, 295, 100}, TileRect{295, 100, 40, 355}}) {
    readings.fill({"stale", -1});
    ASSERT_TRUE(roam.MeasureDensityInRect(r.left, r.top, r.right, r.bottom, readings));
    ASSERT_NE(readings[0].name, nullptr);
    EXPECT_NEAR(readings[0].value, 40, 1) << r.left << "," << r.top;
    EXPECT_EQ(readings[1].name, nullptr);
    EXPECT_EQ(readings[1].value, 0);
  }
  // The display shows the tint as 60 % grey; blank paper is white.
  ColorReading colour;
  ASSERT_TRUE(roam.MeasureColorInRect(40, 100, 295, 355, colour));
  EXPECT_NEAR(colour.red, 60, 1);
  EXPECT_NEAR(colour.green, 60, 1);
  EXPECT_NEAR(colour.blue, 60, 1);
  ASSERT_TRUE(roam.MeasureColorAtPoint(600, 600, colour));
  EXPECT_EQ(colour.red, 100);
  EXPECT_EQ(colour.blue, 100);

  // Partly off the page: the mean is over the part on the page, 60 tinted
  // columns of 420.
  ASSERT_TRUE(roam.MeasureDensityInRect(300, 0, 1000, 719, readings));
  EXPECT_NEAR(readings[0].value, 40.0 * 60 / 420, 0.5);

  // Off the page: the names with zero values, and white.
  readings.fill({"stale", -1});
  ASSERT_TRUE(roam.MeasureDensityAtPoint(-1, -1, readings));
  EXPECT_STREQ(readings[0].name, page.roam.GetDisplayBuffer(0)->GetColorantName(0));
  EXPECT_EQ(readings[0].value, 0);
  EXPECT_EQ(readings[1].name, nullptr);
  ASSERT_TRUE(roam.MeasureDensityInRect(800, 800, 900, 900, readings));
  EXPECT_EQ(readings[0].value, 0);
  colour = {};
  ASSERT_TRUE(roam.MeasureColorAtPoint(-1, 5, colour));
  EXPECT_EQ(colour.red, 100);
  EXPECT_EQ(colour.green, 100);
  EXPECT_EQ(colour.blue, 100);
  ASSERT_TRUE(roam.MeasureColorInRect(-50, -50, -2, -2, colour));
  EXPECT_EQ(colour.green, 100);
}

// A plate as Ghostscript's fax device writes it, the whole page in one
// strip (an A4 page at 2,400 dpi, 69.6 MB of rows, which no band holds):
// it opens, and its tint reads 40 at the foot of the page and again at the
// top (its strip decoded again from its first row), blank paper 0.
TEST(RoamMeasure, AOneStripPlateReadsItsTintAtTheFootAndTheTop) {
  GhostscriptPage page(ScreenedFill(150, 45, 0.6, 300), 19833, 28067);
  if (!page.made) GTEST_SKIP() << "Ghostscript missing";
  ASSERT_TRUE(page.shown) << (page.boxes.warnings.empty() ? "" : page.boxes.warnings.back());
  DensityReadings readings;
  for (const TileRect& r : {TileRect{200, 27500, 9000, 28000}, TileRect{200, 100, 9000, 600},
                            TileRect{200, 14000, 9000, 14500}}) {
    ASSERT_TRUE(page.roam.MeasureDensityInRect(r.left, r.top, r.right, r.bottom, readings));
    EXPECT_NEAR(readings[0].value, 40, 1) << r.top;
  }
  ASSERT_TRUE(page.roam.MeasureDensityInRect(12000, 20000, 18000, 20500, readings));
  EXPECT_EQ(readings[0].value, 0);
}

TEST(RoamMeasure, AperturePointAtMagnificationFour) {
  CScriptedMessageBoxes boxes;
  Input input;
  // An 8-bit page whose pixel (x, y) holds 10 x (x + 4 y).
  Bytes raster(16 * 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) raster[static_cast<size_t>(y * 16 + x)] = 10 * (x + 4 * y);
  input.WritePgb("Page.pgb", Layout(16, 16, {Channel(kBlack, raster)}, 8));
  CRoamJobs jobs;
  AddJob(jobs, {{"Page.pgb", 0, kBlack}}, 16, 16);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  ASSERT_TRUE(roam.SelectZoomLevel(roam.GetActualPixelsLevel() - 2));
  ASSERT_EQ(roam.GetMagnification(), 4);
  roam.SetAperture(2);
  // Pane (8, 8) with aperture 2: pane 4..8, rendered pixels 1..2 each way.
  DensityReadings readings;
  ASSERT_TRUE(roam.MeasureDensityAtPoint(8, 8, readings));
  const double mean = 10.0 * ((1 + 4) + (2 + 4) + (1 + 8) + (2 + 8)) / 4;
  EXPECT_NEAR(readings[0].value, mean * 100 / 255, 0.01);
}

TEST(RoamMeasure, EachReadingReadsItsOwnSeparationsPlane) {
  // Separations grouped in job-list order (magenta before cyan) are drawn
  // into the planes in that order, while the readings list them in file
  // order (cyan, magenta); a second file follows.
  CScriptedMessageBoxes boxes;
  Input input;
  input.WritePgb(
      "CM.pgb",
      Layout(64, 64, {Channel(kCyan, Flat(64, 64, 51)), Channel(kMagenta, Flat(64, 64, 178))}, 8));
  input.WritePgb("Y.pgb", Layout(64, 64, {Channel(kYellow, Flat(64, 64, 102))}, 8));
  CRoamJobs jobs;
  AddJob(jobs, {{"Y.pgb", 0, kYellow}, {"CM.pgb", 1, kMagenta, true, 1}, {"CM.pgb", 0, kCyan}}, 64,
         64);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  ASSERT_TRUE(roam.IsGrouping());
  DensityReadings readings;
  ASSERT_TRUE(roam.MeasureDensityInRect(0, 0, 63, 63, readings));
  std::map<std::string, float> byName;
  for (const DensityReading& r : readings)
    if (r.name) byName[r.name] = r.value;
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_NEAR(byName["Cyan"], 20, 0.01);
  EXPECT_NEAR(byName["Magenta"], 178 * 100.0 / 255, 0.01);
  EXPECT_NEAR(byName["Yellow"], 40, 0.01);
}

TEST(RoamMeasure, MoreThan32ShownSeparationsFill32Readings) {
  CScriptedMessageBoxes boxes;
  Input input;
  std::vector<PgbChannel> channels;
  std::vector<Sep> seps;
  std::vector<std::string> names;
  for (int32_t i = 0; i < 33; ++i) names.push_back("Ink " + std::to_string(i));
  for (int32_t i = 0; i < 33; ++i) {
    PgbChannel c = Channel(kBlack, Flat(8, 8, static_cast<uint8_t>(i)));
    c.name = names[static_cast<size_t>(i)];
    channels.push_back(std::move(c));
    seps.push_back({"Many.pgb", i, {names[static_cast<size_t>(i)].c_str(), 0, 0, 0}});
  }
  input.WritePgb("Many.pgb", Layout(8, 8, std::move(channels), 8));
  CRoamJobs jobs;
  AddJob(jobs, seps, 8, 8);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  ASSERT_EQ(roam.GetGroupCount(), 33);

  // Readings followed by a guard that must stay untouched.
  struct Guarded {
    DensityReadings readings;
    DensityReading guard{"guard", 7};
  } out;
  ASSERT_TRUE(roam.MeasureDensityAtPoint(-1, -1, out.readings));
  EXPECT_STREQ(out.readings[31].name, "Ink 31");
  EXPECT_STREQ(out.guard.name, "guard");
  ScreenReadings screen;
  roam.ClearScreenResults(screen);
  EXPECT_STREQ(screen[31].name, "Ink 31");

  // The page is drawn (it failed to show: its tiles asked the page buffers
  // for 33 planes), and each reading reads its own plane of the tiles; in
  // the spectral method too, and through the command-line driver as
  // render-page draws it.
  Image view;
  ASSERT_TRUE(AssembleView(roam, view));
  ASSERT_TRUE(roam.MeasureDensityInRect(0, 0, 7, 7, out.readings));
  EXPECT_STREQ(out.guard.name, "guard");
  EXPECT_NEAR(out.readings[31].value, 31 * 100.0 / 255, 0.01);
  EXPECT_NEAR(out.readings[1].value, 100.0 / 255, 0.01);
  CRoamJobs spectralJobs;
  AddJob(spectralJobs, seps, 8, 8);
  CRIPRoamManager spectral;
  ASSERT_TRUE(spectral.Configure(Config(spectralJobs, input, ColorMode::kSpectral)) &&
              spectral.SyncWithJobList());
  ASSERT_EQ(spectral.GetColorMode(), ColorMode::kSpectral);
  ASSERT_TRUE(AssembleView(spectral, view));
  const std::string tools = std::string(PREPRESS_BINARY_DIR) + "/tools/";
  const std::string page = input.Posix("Many.pgb");
  ASSERT_TRUE(Shell(tools + "roam-view/roam-view -o " + input.Posix("roam.pam") + " " + page));
  ASSERT_TRUE(
      Shell(tools + "render-page/render-page -o " + input.Posix("render.pam") + " " + page));
  Image roamView, rendered;
  ASSERT_TRUE(ReadImage(input.Posix("roam.pam"), roamView));
  ASSERT_TRUE(ReadImage(input.Posix("render.pam"), rendered));
  EXPECT_EQ(roamView.width, 8);
  EXPECT_TRUE(roamView.pixels == rendered.pixels);

  // The same with value tiles of 33 planes delivered: 32 readings, each of
  // its own plane.
  CRoamJobs givenJobs;
  AddJob(givenJobs, seps, 8, 8);
  GivenTiles given(33);
  ASSERT_TRUE(given.Configure(Config(givenJobs, input)) && given.SyncWithJobList());
  ASSERT_TRUE(given.MeasureDensityInRect(0, 0, 7, 7, out.readings));
  EXPECT_STREQ(out.guard.name, "guard");
  EXPECT_EQ(out.guard.value, 7);
  EXPECT_STREQ(out.readings[31].name, "Ink 31");
  EXPECT_NEAR(out.readings[31].value, 8.0 * 31 * 100 / 255, 0.01);
  EXPECT_NEAR(out.readings[1].value, 8.0 * 100 / 255, 0.01);
}

TEST(RoamMeasure, BarCodeOfEachSeparationReachesTheReader) {
  CScriptedMessageBoxes boxes;
  Input input;
  // Two EAN-13 symbols made by zint, one per separation of a 1-bit page.
  int32_t width = 0, height = 0;
  std::vector<PgbChannel> channels;
  for (const auto& [ink, data] : {std::pair{kCyan, "590123412345"}, {kBlack, "400638133393"}}) {
    const std::string png = input.Posix(std::string(ink.name) + ".png");
    const std::string pbm = input.Posix(std::string(ink.name) + ".pbm");
    if (!Shell("zint -b 13 --scale 2 --notext -d " + std::string(data) + " -o " + png) ||
        !Shell("pngtopnm " + png + " | ppmtopgm | pamthreshold -simple | pamtopnm > " + pbm))
      GTEST_SKIP() << "zint or netpbm missing";
    Bytes raster;
    int32_t depth = 0;
    std::string error;
    ASSERT_TRUE(ReadNetpbm(pbm, &width, &height, &depth, &raster, &error)) << error;
    channels.push_back(Channel(ink, std::move(raster)));
  }
  PgbLayout layout = Layout(width, height, std::move(channels));
  layout.xResolution = layout.yResolution = 300;
  input.WritePgb("Codes.pgb", layout);
  CRoamJobs jobs;
  AddJob(jobs, {{"Codes.pgb", 0, kCyan}, {"Codes.pgb", 1, kBlack}}, width, height);
  CRIPRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());

  CBarCodeReader reader;
  // Off the page nothing is read.
  EXPECT_FALSE(roam.ReadBarcodeRegion(width + 5, 0, width + 50, 10, reader, false));
  EXPECT_TRUE(roam.ReadBarcodeRegion(width - 1, height - 1, 0, 0, reader, false));
  std::set<int32_t> checks;
  for (const CBarCodeInformation* r : reader.Published()) checks.insert(r->checkRead);
  EXPECT_EQ(checks, (std::set<int32_t>{7, 1}));
  // The same rectangle again: the reader's answer, nothing changed.
  EXPECT_FALSE(roam.ReadBarcodeRegion(0, 0, width - 1, height - 1, reader, true));
  EXPECT_EQ(reader.Published().GetCount(), 2);
}

// A bar code Ghostscript draws in RGB black on a CMYK page lies on every
// plate as a rich black, 72 % cyan to 89 % black, and no plate holds full
// ink: nothing was read. The darkest ink of the marked rectangle now counts
// as full ink, so each plate reads the symbol.
TEST(RoamMeasure, BarCodeOfAContonePageReachesTheReader) {
  CScriptedMessageBoxes boxes;
  Input input;
  const std::string folder = input.Posix("");
  if (!Shell("cd '" + folder + "' && zint -b 20 -d ABC-12345 -o code.eps && " +
             "printf '%%!PS\\n<< /PageSize [90 40] >> setpagedevice 5 5 translate 0.25 0.2 "
             "scale (code.eps) run showpage\\n' > page.ps && gs -q -dNOPAUSE -dBATCH -dNOSAFER "
             "-sDEVICE=tiff32nc -r600 -sOutputFile=Page.tif page.ps"))
    GTEST_SKIP() << "zint or Ghostscript missing";
  const int32_t width = 750, height = 333;
  CRoamJobs jobs;
  AddJob(jobs,
         {{"Page.tif", 0, kCyan},
          {"Page.tif", 1, kMagenta},
          {"Page.tif", 2, kYellow},
          {"Page.tif", 3, kBlack}},
         width, height, 12, 600);
  CTIFFRoamManager roam;
  ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
  // Not one plate holds full ink under the bars.
  DensityReadings bar;
  ASSERT_TRUE(roam.MeasureDensityInRect(45, 100, 45, 100, bar));
  for (int32_t plate = 0; plate < 4; ++plate) {
    EXPECT_GT(bar[plate].value, 50) << plate;
    EXPECT_LT(bar[plate].value, 99) << plate;
  }
  CBarCodeReader reader;
  EXPECT_TRUE(roam.ReadBarcodeRegion(0, 0, width - 1, height - 1, reader, false));
  ASSERT_GE(reader.Published().GetCount(), 1);
  for (const CBarCodeInformation* r : reader.Published()) {
    EXPECT_EQ(r->kind, kBarCodeCode128);
    EXPECT_EQ(r->checkRead, r->checkComputed);
  }
}

// The bar-code tool reads the marked rectangle as the page holds it, turned
// or mirrored as it may be shown: Code 128, Code 39 and DataMatrix symbols
// of a page of 300 x 600 dpi read at every orientation as they read upright,
// with the page's resolution along its rows (a quarter turn took its
// vertical one, and magnification and gain with it). Turned a quarter, the
// rectangle lay across horizontal bars and nothing was read.
TEST(RoamMeasure, BarCodesReadAtEveryTurnAndMirrorAsUpright) {
  const struct Symbol {
    const char* name;
    int zint;
    const char* data;
    int32_t kind;
  } symbols[] = {{"Code 128", 20, "NEWCOMER42", kBarCodeCode128},
                 {"Code 39", 8, "ABC123", kBarCodeCode39},
                 {"DataMatrix", 71, "HELLO42", kBarCodeDataMatrix}};
  for (const Symbol& symbol : symbols) {
    SCOPED_TRACE(symbol.name);
    CScriptedMessageBoxes boxes;
    Input input;
    const std::string png = input.Posix("code.png"), pbm = input.Posix("code.pbm");
    if (!Shell("zint -b " + std::to_string(symbol.zint) +
               " --scale 2 --notext --whitesp 10 --vwhitesp 6 -d " + symbol.data + " -o " + png) ||
        !Shell("pngtopnm " + png + " | ppmtopgm | pamthreshold -simple | pamtopnm > " + pbm))
      GTEST_SKIP() << "zint or netpbm missing";
    int32_t width = 0, height = 0, depth = 0;
    Bytes raster;
    std::string error;
    ASSERT_TRUE(ReadNetpbm(pbm, &width, &height, &depth, &raster, &error)) << error;
    PgbLayout layout = Layout(width, height, {Channel(kBlack, std::move(raster))});
    layout.xResolution = 300;
    layout.yResolution = 600;
    input.WritePgb("Code.pgb", layout);
    CRoamJobs jobs;
    AddJob(jobs, {{"Code.pgb", 0, kBlack}}, width, height);
    CRIPRoamManager roam;
    ASSERT_TRUE(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());

    struct Reading {
      int32_t checkRead, checkComputed, magnification;
      double gain;
      std::string text;
      bool operator==(const Reading&) const = default;
    };
    const auto read = [&]() -> std::optional<Reading> {
      CBarCodeReader reader;
      const ViewSize shown = roam.GetPageSize({.magnify = false, .aspect = true});
      roam.ReadBarcodeRegion(0, 0, shown.width - 1, shown.height - 1, reader, false);
      for (const CBarCodeInformation* r : reader.Published())
        if (r->kind == symbol.kind)
          return Reading{r->checkRead, r->checkComputed, r->magnification, r->gain,
                         r->DetailText(0)};
      return std::nullopt;
    };
    const std::optional<Reading> upright = read();
    ASSERT_TRUE(upright.has_value());
    EXPECT_EQ(upright->checkRead, upright->checkComputed);
    EXPECT_GT(upright->magnification, 0);
    for (int32_t code = 1; code < 8; ++code) {
      SCOPED_TRACE(code);
      for (int32_t degrees = 0; degrees < 360 && roam.GetOrientation() != code; degrees += 90)
        for (const bool mirror : {false, true}) {
          OrientationCode c = roam.GetOrientation();
          RotateOrientationCode(c, degrees, mirror);
          if (c == code) {
            roam.SetRotation(degrees, mirror);
            break;
          }
        }
      ASSERT_EQ(roam.GetOrientation(), code);
      const std::optional<Reading> turned = read();
      ASSERT_TRUE(turned.has_value());
      EXPECT_EQ(turned->checkRead, upright->checkRead);
      EXPECT_EQ(turned->magnification, upright->magnification);
      EXPECT_TRUE(*turned == *upright) << turned->text << " " << turned->gain;
    }
  }
}
