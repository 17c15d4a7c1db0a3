// The zoom menu, the core's side of printing, and the texts of the chosen
// job and page, over the sample TIFF page.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CommandTable.h"
#include "app/ImageInformation.h"
#include "foundation/LocalNumbers.h"
#include "foundation/Options.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "tests/app/AppHome.h"
#include "tests/app/ViewCommandsSupport.h"

namespace {

using viewcommands::SampleTest;

std::string Integer(int32_t value) {
  char text[kLocalNumberTextSize];
  FormatInteger(text, value);
  return text;
}

TEST(ImageInformation, RowsInEachLengthUnit) {
  SImageFacts facts;
  facts.device = "Proofer";
  facts.xResolution = facts.yResolution = 300;
  facts.width = 2400;
  facts.height = 3000;
  facts.rasterDepth = 8;
  facts.interleaving = 4;
  facts.rowsPerStrip = 3000;
  facts.channels = 4;
  const struct {
    int32_t lengthUnit;
    int32_t resolutionUnit;
    double resolution;
    std::string values[9];
  } cases[] = {
      {0,
       0,
       300,
       {"Proofer", "300 dpi", "300 dpi", "8.00 inches", "10.00 inches", "80 inches^2", "8 bit",
        "Frame (Single Strip)", "4"}},
      {1,
       0,
       300,
       {"Proofer", "300 dpi", "300 dpi", "20.32 cm", "25.40 cm", "516.13 cm^2", "8 bit",
        "Frame (Single Strip)", "4"}},
      {2,
       1,
       300,
       {"Proofer", "118.11 dpcm", "118.11 dpcm", Integer(2400) + " pixels",
        Integer(3000) + " pixels", "", "8 bit", "Frame (Single Strip)", "4"}},
      // A page without a resolution reads as 72 dpi.
      {3,
       3,
       0,
       {"Proofer", "2.83 dpmm", "2.83 dpmm", "846.67 mm", "", "", "8 bit", "Frame (Single Strip)",
        "4"}},
      {9,
       7,
       300,
       {"Proofer", "300", "300", "8.00", "10.00", "80", "8 bit", "Frame (Single Strip)", "4"}},
  };
  for (const auto& c : cases) {
    facts.lengthUnit = c.lengthUnit;
    facts.resolutionUnit = c.resolutionUnit;
    facts.xResolution = facts.yResolution = c.resolution;
    const SImageInfo info = FormatImageInformation(facts);
    EXPECT_EQ(info.labels[0], "Device");
    EXPECT_EQ(info.labels[8], "Channels");
    for (int i = 0; i < kImageInfoRows; ++i) {
      if (c.values[i].empty()) continue;
      EXPECT_EQ(info.values[i], c.values[i]) << c.lengthUnit << " row " << i;
    }
  }
  // The area in pixels is the product of the two integers.
  facts.lengthUnit = 2;
  char area[kLocalNumberTextSize];
  FormatRealShort(area, 2400.0 * 3000.0);
  EXPECT_EQ(FormatImageInformation(facts).values[5], std::string(area) + " pixels^2");
  facts.interleaving = 9;
  facts.rowsPerStrip = 16;
  EXPECT_EQ(FormatImageInformation(facts).values[7], "");
}

class PrintingTest : public SampleTest {};

TEST_F(PrintingTest, TheImageInformationOfTheChosenJobAndOfNone) {
  // The adopted job list and every job chosen show their first page.
  EXPECT_EQ(core->imageInfo.values[6], "8 bit");
  core->SelectJob(SampleIndex("Fine"), false, true);
  EXPECT_EQ(core->imageInfo.values[1], "150 dpi");
  core->SelectJob(SampleIndex(), false, false);
  EXPECT_EQ(core->imageInfo.values[1], "150 dpi");  // the tables were not refreshed
  core->SelectJob(SampleIndex("Fine"), false, true);
  ShowSample();
  EXPECT_EQ(core->imageInfo.values[1], "72 dpi");
  EXPECT_EQ(core->imageInfo.values[3], "8.26 inches");  // 595 pixels at 72 dpi
  EXPECT_EQ(core->imageInfo.values[6], "8 bit");

  core->ClosePage();
  core->DeselectInput();
  core->calls.clear();
  core->ShowImageInformation();
  for (int i = 0; i < kImageInfoRows; ++i) {
    EXPECT_EQ(core->imageInfo.labels[i], "");
    EXPECT_EQ(core->imageInfo.values[i], "");
  }
  EXPECT_EQ(core->Last("ShowInfoNote"), "ShowInfoNote(true, \"\")");
}

// The sample's first page file replaced under its name (by the 150 dpi
// page) while it is shown, and the page viewed again without a scan: the
// information describes the file shown, not the one the list was made of.
TEST_F(PrintingTest, TheImageInformationOfAPageViewedAgainIsItsNewFiles) {
  ShowSample();
  EXPECT_EQ(core->imageInfo.values[1], "72 dpi");
  const std::filesystem::path input = apptest::AppHome() / "Samples/TIFF/Input";
  std::filesystem::copy_file(input / "Fine_p1.tif", input / "Sample_p1.new");
  std::filesystem::rename(input / "Sample_p1.new", input / "Sample_p1.tif");
  EXPECT_FALSE(core->GetRoamManager()->LookForLostFiles());
  core->ClosePage();
  ShowSample();
  EXPECT_EQ(core->imageInfo.values[1], "150 dpi");
  EXPECT_EQ(core->imageInfo.values[2], "150 dpi");
}

// The same page file written again a minute after the scan with its sizes
// in pixels, depth and bands unchanged and another resolution, then viewed
// again without a scan: the information is the new file's, not the list's.
TEST_F(PrintingTest, TheImageInformationOfAFileWrittenAgainWithTheSameSizes) {
  ShowSample();
  EXPECT_EQ(core->imageInfo.values[1], "72 dpi");
  const std::filesystem::path input = apptest::AppHome() / "Samples/TIFF/Input";
  const std::filesystem::path file = input / "Sample_p1.tif", next = input / "Sample_p1.new";
  std::filesystem::copy_file(file, next);
  if (std::system(("tiffset -s 282 150 '" + next.string() + "' && tiffset -s 283 150 '" +
                   next.string() + "'")
                      .c_str()) != 0)
    GTEST_SKIP() << "tiffset missing";
  std::filesystem::last_write_time(
      next, std::filesystem::last_write_time(file) + std::chrono::minutes(1));
  std::filesystem::rename(next, file);
  EXPECT_FALSE(core->GetRoamManager()->LookForLostFiles());
  core->ClosePage();
  ShowSample();
  EXPECT_EQ(core->imageInfo.values[1], "150 dpi");
  EXPECT_EQ(core->imageInfo.values[2], "150 dpi");
}

// Pages stored in one strip beside a striped one, in the sample input: a
// small fax page, a plate whose strip is served in parts of the band
// budget, an uncompressed page libtiff chops into short strips, and the
// small page again in strips of 16 rows.
class StripsTest : public SampleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::WriteSamples());
    const std::string input = (apptest::AppHome() / "Samples/TIFF/Input").string();
    // Each page is named before it is copied: tiffset writes an uncompressed
    // one-strip page back in chopped strips.
    const std::string gs = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r72 ";
    const std::string ink = " -c '0 0 100 50 rectfill showpage'";
    ASSERT_EQ(std::system(
                  ("cd '" + input + "' && " + gs + "-g2000x1000 -sOutputFile=page.g4" + ink +
                   " && " + gs + "-g24000x12000 -sOutputFile=Plate_p1.tif" + ink +
                   " && tiffset -s 269 Plate Plate_p1.tif"
                   " && for p in 'G4 g4 1000' 'Chopped none 1000' 'Striped lzw 16'; do"
                   " set -- $p; cp page.g4 $1.g4 && tiffset -s 269 $1 $1.g4 &&"
                   " tiffcp -c $2 -r $3 $1.g4 $1_p1.tif && rm $1.g4 || exit 1; done && rm page.g4")
                      .c_str()),
              0);
    Start();
  }
};

TEST_F(StripsTest, APageStoredInOneStripIsASingleStripHoweverItIsServed) {
  const struct {
    const char* job;
    const char* interleaving;
  } cases[] = {{"G4", "None (Single Strip)"},
               {"Plate", "None (Single Strip)"},
               {"Chopped", "None (Single Strip)"},
               {"Striped", "None"}};
  for (const auto& c : cases) {
    ASSERT_GE(SampleIndex(c.job), 0) << c.job;
    core->SelectJob(SampleIndex(c.job), false, true);
    EXPECT_EQ(core->imageInfo.values[7], c.interleaving) << c.job;
  }
  // The striped page's file replaced by the chopped one and viewed again
  // without a scan: the file shown is described.
  ShowSample("Striped");
  EXPECT_EQ(core->imageInfo.values[7], "None");
  const std::filesystem::path input = apptest::AppHome() / "Samples/TIFF/Input";
  const std::filesystem::path file = input / "Striped_p1.tif", next = input / "Striped_p1.new";
  std::filesystem::copy_file(input / "Chopped_p1.tif", next);
  std::filesystem::last_write_time(
      next, std::filesystem::last_write_time(file) + std::chrono::minutes(1));
  std::filesystem::rename(next, file);
  EXPECT_FALSE(core->GetRoamManager()->LookForLostFiles());
  core->ClosePage();
  ShowSample("Striped");
  EXPECT_EQ(core->imageInfo.values[7], "None (Single Strip)");
}

TEST_F(PrintingTest, TheZoomMenuFollowsThePageAndItsCopies) {
  ShowSample("Fine");
  const int32_t levels = core->GetRoamManager()->GetZoomLevelCount();
  ASSERT_GT(levels, core->GetRoamManager()->GetActualPixelsLevel() + 2);
  EXPECT_TRUE(core->AreAllZoomLevelsAvailable());

  SCommandCall call;
  call.operation = FindCommandAction(1113)->operation;
  core->calls.clear();
  core->RunCommandOperation(call);
  EXPECT_EQ(core->Count("FillZoomMenu"), 1);
  EXPECT_TRUE(core->AreAllZoomLevelsAvailable());

  // No page: no entries.
  core->ClosePage();
  EXPECT_EQ(core->Last("FillZoomMenu"), "FillZoomMenu({}, 0)");
  EXPECT_TRUE(core->AreAllZoomLevelsAvailable());
}

TEST_F(PrintingTest, APrintAtThePagesResolutionRunsAtOnce) {
  ShowSample();
  core->calls.clear();
  core->PrintAtResolution(72, 72);
  const std::vector<std::string> expected = {"OpenPrintStatus()", "BeginBusy(true, false)",
                                             "EndBusy(true, false)", "ClosePrintStatus()"};
  std::vector<std::string> printing;
  for (const std::string& c : core->calls)
    if (c.rfind("FillZoomMenu", 0) != 0 && c.rfind("UpdatePageGeometry", 0) != 0)
      printing.push_back(c);
  ASSERT_GE(printing.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(printing.begin(), printing.begin() + 4), expected);
  EXPECT_EQ(printing[4].rfind("SetMainWindowTitle(\"Sample - ", 0), 0u) << printing[4];
  EXPECT_EQ(core->Last("PrintRoamView"), "PrintRoamView(72.000000, 72.000000)");
  EXPECT_FALSE(core->IsPrintPending());
  EXPECT_FALSE(core->IsPrinting());
}

TEST_F(PrintingTest, APrintDuringDownSamplingWaitsForTheZoomMenu) {
  ShowSample();
  core->calls.clear();
  core->PrintAtResolution(50, 50);
  EXPECT_TRUE(core->IsPrintPending());
  EXPECT_TRUE(core->GetRoamManager()->IsDownSampling());
  EXPECT_EQ(core->Count("PrintRoamView"), 0);
  FinishDownSampling();
  core->DownsampleAllRemaining();  // any refresh of the zoom menu
  EXPECT_EQ(core->Count("PrintRoamView"), 1);
  EXPECT_EQ(core->Last("PrintRoamView"), "PrintRoamView(50.000000, 50.000000)");
  EXPECT_FALSE(core->IsPrintPending());
  EXPECT_EQ(core->Count("EndBusy"), 1);
}

TEST_F(PrintingTest, ClosingThePageEndsAWaitingPrint) {
  ShowSample();
  core->PrintAtResolution(50, 50);
  ASSERT_TRUE(core->IsPrintPending());
  core->calls.clear();
  core->ClosePage();
  EXPECT_FALSE(core->IsPrintPending());
  EXPECT_EQ(core->Count("EndBusy"), 1);
  EXPECT_EQ(core->Count("ClosePrintStatus"), 1);
  core->calls.clear();
  core->DownsampleAllRemaining();
  EXPECT_EQ(core->Count("PrintRoamView"), 0);
}

TEST_F(PrintingTest, FittingScalesTheResolutionAndAPageWithoutSizePrintsNothing) {
  ShowSample();
  core->ZoomActualPixels();
  core->PrintFitted(595.0 / 2, 842.0);
  EXPECT_EQ(core->Last("PrintRoamView"), "PrintRoamView(36.000000, 36.000000)");
  core->ClosePage();

  core->ReplaceRoamManager(std::make_unique<CTIFFRoamManager>());
  core->calls.clear();
  core->PrintFitted(100, 100);
  EXPECT_TRUE(core->calls.empty());
  core->ReplaceRoamManager(nullptr);
}

TEST_F(PrintingTest, ThePrintTitleAndItsLimit) {
  ShowSample();
  SJobEntry& job = SampleJob();
  core->UpdatePrintTitle(true);
  EXPECT_EQ(core->Count("SetMainWindowTitle"), 0);
  core->UpdatePrintTitle(false);
  EXPECT_EQ(core->Last("SetMainWindowTitle"), "SetMainWindowTitle(\"Sample - Page 1 [CMYK]\")");

  // Letters are whole characters.
  SSeparationEntry& cyan = job.GetPage(0).GetSeparation(0);
  std::strcpy(cyan.colorantName, "\xC3\x96lfarbe");
  core->UpdatePrintTitle(false);
  EXPECT_EQ(core->Last("SetMainWindowTitle"),
            "SetMainWindowTitle(\"Sample - Page 1 [\xC3\x96MYK]\")");

  // Beyond 255 characters the title stays as it was.
  ASSERT_TRUE(job.SetDisplayName(std::string(126, 'N').c_str()));
  SSeparationEntry extra;
  std::strcpy(extra.colorantName, "Spot");
  extra.loaded = 1;
  for (int i = 0; i < 110; ++i) job.GetPage(1).InsertSeparation(0, extra);
  core->calls.clear();
  core->UpdatePrintTitle(false);
  EXPECT_EQ(core->Count("SetMainWindowTitle"), 0);
}

TEST_F(PrintingTest, FileSizeAndDateOfTheChosenSeparations) {
  ShowSample();
  SJobEntry& job = SampleJob();
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    job.GetPage(p).listMark = 0;
    for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s)
      job.GetPage(p).GetSeparation(s).selected = 0;
  }
  int32_t compression = -1;
  EXPECT_EQ(core->GetSelectedFileSize(compression), -1);
  EXPECT_EQ(compression, 0);
  EXPECT_EQ(core->GetCommonFileDate(), 0u);

  SPageEntry& page = job.GetPage(0);
  page.listMark = 1;
  page.channelsInFile = 0;  // image type not known yet: counted as one channel
  int64_t total = 0;
  for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
    page.GetSeparation(s).fileSize = 1000 + s;
    page.GetSeparation(s).compression = 5;
    page.GetSeparation(s).fileDate = 777;
    total += 1000 + s;
  }
  EXPECT_EQ(core->GetSelectedFileSize(compression), total);
  EXPECT_EQ(compression, 5);
  page.channelsInFile = 4;
  int64_t divided = 0;  // each separation's size divided on its own
  for (int32_t s = 0; s < page.GetSeparationCount(); ++s) divided += (1000 + s) / 4;
  EXPECT_EQ(core->GetSelectedFileSize(compression), divided);
  // A page of several channels counts as a whole for the size only.
  EXPECT_EQ(core->GetCommonFileDate(), 0u);
  page.GetSeparation(1).selected = 1;
  page.GetSeparation(2).selected = 1;
  EXPECT_EQ(core->GetCommonFileDate(), 777u);
  page.GetSeparation(2).fileDate = 778;
  page.GetSeparation(2).compression = 1;
  EXPECT_EQ(core->GetCommonFileDate(), 0u);
  core->GetSelectedFileSize(compression);
  EXPECT_EQ(compression, 2);
}

}  // namespace
