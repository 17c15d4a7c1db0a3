// The colour methods over the sample page as a new user meets them: the
// spectral methods work with the shipped sets and the built-in sRGB; a
// method whose display profile cannot be used shows the page as stored and
// says why; an unmeasured light is not used; inks without spectral data are
// named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/CommandState.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "foundation/Options.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "tests/app/ViewCommandsSupport.h"
#include "tests/roam/RoamTestSupport.h"

namespace {

using viewcommands::SampleTest;

class ColourMethodsTest : public SampleTest {
 protected:
  void Show(int32_t method, const char* profile) {
    COptionsRecord& options = *core->GetOptions();
    options.colorMode = method;
    std::snprintf(options.profileName, sizeof options.profileName, "%s", profile);
    boxes.warnings.clear();
    ShowSample();
  }
  CommandState State() {
    CommandState state;
    core->ComputeCommandState(state);
    return state;
  }
  bool Warned(const std::string& part) const {
    for (const std::string& w : boxes.warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
  // Every tile of the view draws.
  bool Draws() {
    CRoamManager& roam = *core->GetRoamManager();
    const ViewSize s = roam.GetPageSize({.magnify = false, .aspect = true, .selection = true});
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    int32_t skip = 0;
    for (;;) {
      const TileResult r = roam.GetTiles({0, 0, s.width - 1, s.height - 1}, tiles, nullptr, skip);
      if (r == TileResult::kComplete) return true;
      if (r != TileResult::kMore) return false;
    }
  }
};

TEST_F(ColourMethodsTest, SpectralMethodsDrawOutOfTheBoxAndFallBackWithANoticeWithoutAProfile) {
  for (int32_t method : {3, 4, 5}) {
    SCOPED_TRACE(method);
    // No profile chosen: the built-in sRGB serves.
    Show(method, "");
    EXPECT_EQ(static_cast<int32_t>(core->GetRoamManager()->GetColorMode()), method);
    EXPECT_EQ(core->ColourMethodInUse(), method);
    EXPECT_TRUE(Draws());
    EXPECT_FALSE(Warned("display profile"));
    EXPECT_EQ(State().flags[78], 1);  // CM
    core->ClosePage();

    // A chosen profile that is gone: as stored, said once, and the CM and
    // gamut buttons follow the mode in use.
    Show(method, "No such display");
    EXPECT_EQ(core->GetRoamManager()->GetColorMode(), ColorMode::kAsStored);
    EXPECT_EQ(core->ColourMethodInUse(), 0);
    EXPECT_TRUE(Draws());
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_TRUE(Warned("needs a display profile")) << boxes.warnings[0];
    EXPECT_TRUE(Warned("'No such display'"));
    const CommandState state = State();
    EXPECT_EQ(state.flags[78], 0);
    EXPECT_EQ(state.flags[79], 0);
    // Switching colour management on again cannot bring the mode back.
    core->ToggleColorManage();
    core->ToggleColorManage();
    EXPECT_EQ(core->GetRoamManager()->GetColorMode(), ColorMode::kAsStored);
    EXPECT_TRUE(Draws());
    core->ClosePage();
  }
}

TEST_F(ColourMethodsTest, AnUnmeasuredLightIsReplacedByD50AndAnEmptyOneIsRefused) {
  // The first light source, the display's white, is unmeasured: D50 lights
  // the print and the light-source editor says so, without a message.
  Show(3, "");
  const SpectralDataSet& used = core->GetRoamManager()->GetLightSourceSet();
  EXPECT_STREQ(used.name, "D50");
  EXPECT_TRUE(used.GetSample(0).GivesLight());
  EXPECT_TRUE(boxes.warnings.empty());
  core->ShowLightSourceEditorState();
  EXPECT_NE(core->lightSourceView.note.find("D50"), std::string::npos);
  core->ClosePage();

  // A light source of the operator's whose values are all 0 or not a number
  // is refused with a message naming it.
  CLightSourceManager& lights = *core->GetLightSources();
  for (double bad : {0.0, std::nan("")}) {
    SpectralDataSet dark = BuiltInLightSourceSet(3);
    dark.builtIn = 0;
    dark.SetName(bad == 0.0 ? "Dark" : "Broken");
    for (double& v : dark.GetSample(0).values) v = bad == 0.0 ? 0.0 : v;
    dark.GetSample(0).values[7] = bad;
    ASSERT_TRUE(lights.InsertSet(1, dark));
    core->SelectLightSourceIndex(1);
    Show(3, "");
    EXPECT_STREQ(core->GetRoamManager()->GetLightSourceSet().name, "D50");
    EXPECT_TRUE(Warned("no usable spectrum")) << dark.name;
    EXPECT_TRUE(Warned(std::string("'") + dark.name + "'"));
    core->ShowLightSourceEditorState();
    EXPECT_FALSE(core->lightSourceView.note.empty());
    core->ClosePage();
  }
}

TEST_F(ColourMethodsTest, InksWithoutSpectraTakeTheirLibraryColourOrAreNamed) {
  // The sample's black separation renamed: a library colour gets a
  // reflectance of its own, a name the library lacks is reported.
  SPageEntry& page = SampleJob().GetPage(0);
  ASSERT_EQ(page.GetSeparationCount(), 4);
  auto rename = [&](const char* name) {
    for (int32_t p = 0; p < SampleJob().GetPageCount(); ++p)
      std::snprintf(SampleJob().GetPage(p).GetSeparation(3).colorantName,
                    sizeof page.GetSeparation(3).colorantName, "%s", name);
  };
  rename("Red");
  Show(3, "");
  EXPECT_TRUE(boxes.warnings.empty());
  const SpectralDataSet& inks = core->GetRoamManager()->GetInkSet();
  SpectralDataSet copy = inks;
  copy.SelectSampleByName("Red");
  ASSERT_GE(copy.activeSample, 2);
  EXPECT_TRUE(copy.GetSample(copy.activeSample).IsComplete());
  // Its reflectance reflects red light more than green or blue.
  const double* r = copy.GetSample(copy.activeSample).values;
  EXPECT_GT(r[30], r[15]);
  EXPECT_GT(r[30], r[8]);
  // The stored set is not changed.
  EXPECT_EQ(core->GetInkSets()->GetSet(0).GetSampleCount(), 7);
  core->ClosePage();

  rename("Gold");
  Show(3, "");
  ASSERT_EQ(boxes.warnings.size(), 1u);
  EXPECT_EQ(boxes.warnings[0], "No spectral data for Gold: shown as black.");
  EXPECT_TRUE(Draws());
  core->ClosePage();
  // As stored, the missing spectrum does not matter.
  Show(0, "");
  EXPECT_TRUE(boxes.warnings.empty());
}

// The sample page at 100 % in the spectral method with nothing chosen, as
// reviewed: a print on a coated white. PREPRESS_UPDATE_GOLDENS=1 writes it
// anew for review.
TEST_F(ColourMethodsTest, SamplePageInTheSpectralMethodLooksAsReviewed) {
  Show(3, "");
  CRoamManager& roam = *core->GetRoamManager();
  ASSERT_TRUE(roam.SelectZoomLevel(roam.GetActualPixelsLevel()));
  roamtest::Image view;
  ASSERT_TRUE(roamtest::AssembleView(roam, view));
  const std::string golden =
      std::string(PREPRESS_SOURCE_DIR) + "/tests/app/golden/sample-spectral-x1.png";
  const std::string pam = (apptest::AppHome() / "sample-spectral.pam").string();
  if (const char* update = std::getenv("PREPRESS_UPDATE_GOLDENS"); update && *update == '1') {
    ASSERT_TRUE(roamtest::WritePam(pam, view));
    ASSERT_TRUE(roamtest::Shell("pamtopng " + pam + " > '" + golden + "'"));
  }
  if (!roamtest::Shell("command -v pngtopam")) GTEST_SKIP() << "netpbm missing";
  ASSERT_TRUE(roamtest::Shell("pngtopam '" + golden + "' > " + pam)) << golden;
  roamtest::Image reviewed;
  ASSERT_TRUE(roamtest::ReadImage(pam, reviewed));
  ASSERT_EQ(reviewed.width, view.width);
  ASSERT_EQ(reviewed.height, view.height);
  EXPECT_LE(roamtest::WorstChannelDifference(view, reviewed), 2);
  // Paper, not black: the corner of the page is a light white.
  const uint32_t corner = view.At(5, 5);
  for (int shift : {0, 8, 16}) EXPECT_GE(static_cast<int>((corner >> shift) & 0xFF), 230);
}

}  // namespace
