// The RIP panels' rules that need no server: menu filling, the output device
// menu, the colour adjustment hand-over, the printer settings sheet, the
// enable-all box and the digital direct-output groups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Client/panels/rip/logic/ColorAdjustments.h"
#include "Client/panels/rip/logic/DigitalOutput.h"
#include "Client/panels/rip/logic/MenuRules.h"
#include "Client/panels/rip/logic/OkiSettings.h"
#include "Client/panels/rip/logic/RipPlatforms.h"
#include "Common/ActionParamList/ActionParamList.h"
#include "tests/Common/WorkflowFixtures.h"

namespace rippanel {
namespace {

using Titles = std::vector<std::string>;

TEST(RipMenuRules, StaleAndMissingChoices) {
  const struct {
    Titles titles;
    const char* current;
    EmptyMenu empty;
    int selected;
    std::optional<std::string> stored;
    bool modified;
  } cases[] = {
      {{"Composite", "CMYK"}, "CMYK", EmptyMenu::kStoresCurrent, 1, std::nullopt, false},
      {{"Composite", "CMYK"}, "Gone", EmptyMenu::kStoresCurrent, 0, "Composite", true},
      {{"Composite", "CMYK"}, "", EmptyMenu::kStoresCurrent, 0, "Composite", true},
      // An empty menu stores the step's own value again: nothing changed.
      {{}, "Kept", EmptyMenu::kStoresCurrent, -1, "Kept", false},
      // The page setup menus: an empty list stores nothing.
      {{}, "Kept", EmptyMenu::kStoresNothing, -1, std::nullopt, false},
      {{"A", "B"}, "Gone", EmptyMenu::kStoresNothing, 0, "A", true},
  };
  for (const auto& c : cases) {
    const MenuFill fill = FillMenu(c.titles, c.current, c.empty);
    EXPECT_EQ(fill.titles, c.titles);
    EXPECT_EQ(fill.selected, c.selected) << c.current;
    EXPECT_EQ(fill.stored, c.stored) << c.current;
    EXPECT_EQ(fill.Modified(), c.modified) << c.current;
  }
}

// A set name longer than the step's field comes back cut short; the menu
// still selects it and stores nothing (it stored the first set).
TEST(RipMenuRules, NameCutByTheStepsFieldIsNoStaleChoice) {
  const Titles sets = {"Linear", "Coated 2400 dpi thermal plate calibration",
                       "Coated 1200 dpi thermal plate calibration"};
  for (const auto setting :
       {CWorkflowStep::RipText::kCalibrationSet, CWorkflowStep::RipText::kToneCurve,
        CWorkflowStep::RipText::kSeparations}) {
    const stepparams::Text field = CWorkflowStep::RipTextFieldOf(setting);
    for (int chosen = 0; chosen < 3; ++chosen) {
      stepparams::Area area{};
      CStepParams(area).Set(field, sets[static_cast<size_t>(chosen)].c_str());
      const MenuFill fill = FillMenu(sets, CStepParams(area).Get(field), field);
      EXPECT_EQ(fill.selected, chosen) << sets[static_cast<size_t>(chosen)];
      EXPECT_EQ(fill.stored, std::nullopt) << sets[static_cast<size_t>(chosen)];
    }
  }
}

// The digital RIP panel's calibration, tone curve and page feature menus
// keep the layout's items and show the step's value among them, an item of
// its own where none names it; nothing is ever stored (they showed the
// layout's first item whatever the step held).
TEST(RipMenuRules, LayoutMenuShowsTheHeldValue) {
  const Titles layout = {"Default", "Linear", "Gamma 1.8"};
  const std::string longName = "Coated 2400 dpi thermal plate calibration";
  const stepparams::Text field =
      CWorkflowStep::RipTextFieldOf(CWorkflowStep::RipText::kCalibrationSet);
  stepparams::Area area{};
  CStepParams(area).Set(field, longName.c_str());
  const std::string cut = CStepParams(area).Get(field);
  const struct {
    Titles layout;
    std::string held;
    Titles titles;
    int selected;
  } cases[] = {
      {layout, "Linear", layout, 1},
      {layout, "", layout, 0},
      {layout, "(None)", {"Default", "Linear", "Gamma 1.8", "(None)"}, 3},
      // A long name the step keeps cut short is the layout's item.
      {{"Default", longName}, cut, {"Default", longName}, 1},
      {{}, "", {}, -1},
      {{}, "Curve", {"Curve"}, 0},
  };
  for (const auto& c : cases) {
    const MenuFill fill = ShowHeldValue(c.layout, c.held, field);
    EXPECT_EQ(fill.titles, c.titles) << c.held;
    EXPECT_EQ(fill.selected, c.selected) << c.held;
    EXPECT_EQ(fill.stored, std::nullopt) << c.held;
    EXPECT_FALSE(fill.Modified()) << c.held;
  }
}

// Imposition and intended press are read and written through one field,
// as are tone curve and actual press. Only the menu whose list holds the
// stored value is on (with nothing stored or a value neither list holds,
// the one the page setup offers a list for); the other shows that value
// alone, or with nothing stored its own page-setup value, which the RIP
// uses; a value neither list holds is shown after the on menu's list.
// Filling stores nothing: the first item of either list would overwrite
// the other's choice.
TEST(RipMenuRules, MenusOfOneFieldShowOneValueAndStoreNothing) {
  using T = CWorkflowStep::RipText;
  std::vector<std::string> defaults(21);
  for (size_t i = 0; i < defaults.size(); ++i) defaults[i] = "p" + std::to_string(i + 1);
  defaults[4] = "Imp";
  defaults[16] = "Curve";
  defaults[17] = "Press";
  defaults[18] = "Actual";
  // A list ends at an empty item.
  const std::vector<wftest::Block> blocks = {
      {params::kPageSetupMarker, "Both", defaults},
      {"**++**SIMP_STRINGSPEC**--**", "Both", {"Imp", "2-up", ""}},
      {"**++**INTENDEDPRESS**++**", "Both", {"Press", "Sheet-fed", ""}},
      {"**++**TONE_CURVE**--**", "Both", {"Curve", "Linear", ""}},
      {"**++**ACTUALPRESS**++**", "Both", {"Actual", "Web press", ""}},
      {params::kPageSetupMarker, "Presses", defaults},
      {"**++**INTENDEDPRESS**++**", "Presses", {"Press", "Sheet-fed", ""}},
      {"**++**ACTUALPRESS**++**", "Presses", {"Actual", "Web press", ""}},
  };
  CWFActionDB catalogue;
  CWFAction* rip = wftest::AddAction(catalogue, 20, 1, "RIP");
  const std::vector<uint8_t> blob = wftest::BlobOf({"Both", "Presses"}, blocks);
  rip->Params().SetParamBlob(blob.data(), blob.size());
  CWorkflow workflow{"Shared", 1, 0, false, 0, 0};
  CWorkflowStep& step =
      *workflow.StepFromHandle(wftest::AddStep(workflow, catalogue, wftest::Id(20, 1), 0));

  const struct {
    const char* pageSetup;
    T first, second;
    const char* stored;
    bool firstOn;
    Titles firstTitles;
    int firstSelected;
    Titles secondTitles;
    int secondSelected;
  } cases[] = {
      {"Both", T::kImposition, T::kIntendedPress, "", true, {"Imp", "2-up"}, 0, {"Press"}, 0},
      {"Both", T::kToneCurve, T::kActualPress, "", true, {"Curve", "Linear"}, 0, {"Actual"}, 0},
      {"Both", T::kImposition, T::kIntendedPress, "2-up", true, {"Imp", "2-up"}, 1, {"2-up"}, 0},
      {"Both",
       T::kImposition,
       T::kIntendedPress,
       "Sheet-fed",
       false,
       {"Sheet-fed"},
       0,
       {"Press", "Sheet-fed"},
       1},
      {"Both",
       T::kImposition,
       T::kIntendedPress,
       "Gone",
       true,
       {"Imp", "2-up", "Gone"},
       2,
       {"Gone"},
       0},
      {"Both",
       T::kToneCurve,
       T::kActualPress,
       "Linear",
       true,
       {"Curve", "Linear"},
       1,
       {"Linear"},
       0},
      {"Both",
       T::kToneCurve,
       T::kActualPress,
       "Web press",
       false,
       {"Web press"},
       0,
       {"Actual", "Web press"},
       1},
      // The page setup offers only the presses: nothing stored shows each
      // setting's default, and a value neither list holds keeps the presses
      // within reach.
      {"Presses",
       T::kImposition,
       T::kIntendedPress,
       "",
       false,
       {"Imp"},
       0,
       {"Press", "Sheet-fed"},
       0},
      {"Presses",
       T::kImposition,
       T::kIntendedPress,
       "Gone",
       false,
       {"Gone"},
       0,
       {"Press", "Sheet-fed", "Gone"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pageSetup) + " " + c.stored);
    ASSERT_EQ(step.SetPageSetup(c.pageSetup), 0);
    CStepParams(step.Area()).Set(CWorkflowStep::RipTextFieldOf(c.first), c.stored);
    const stepparams::Area before = step.Area();
    const SharedFieldFill fill = FillSharedFieldMenus(step, c.first, c.second);
    EXPECT_EQ(fill.firstOn, c.firstOn);
    EXPECT_EQ(fill.first.titles, c.firstTitles);
    EXPECT_EQ(fill.first.selected, c.firstSelected);
    EXPECT_EQ(fill.second.titles, c.secondTitles);
    EXPECT_EQ(fill.second.selected, c.secondSelected);
    EXPECT_FALSE(fill.first.Modified() || fill.second.Modified());
    EXPECT_EQ(step.Area(), before);
  }
}

TEST(RipMenuRules, DeviceMenuNeverShowsThePlaceholder) {
  const std::vector<DeviceItem> devices{{"Proofer", 7}, {"Plate", 9}};
  const struct {
    int32_t stepDevice;
    int selected;
    bool storedNone;
  } cases[] = {{9, 2, false}, {7, 1, false}, {-1, 0, false}, {42, 0, true}, {-2, 0, true}};
  for (const auto& c : cases) {
    const DeviceMenuFill fill = FillDeviceMenu(devices, c.stepDevice);
    ASSERT_EQ(fill.items.size(), 3u);
    EXPECT_EQ(fill.items[0].title, "(none)");
    EXPECT_EQ(fill.items[0].tag, -1);
    for (const DeviceItem& item : fill.items) EXPECT_NE(item.title, "!!!");
    EXPECT_EQ(fill.selected, c.selected) << c.stepDevice;
    EXPECT_EQ(fill.storedNone, c.storedNone) << c.stepDevice;
  }
}

TEST(ColorAdjustmentHandOver, SheetValuesAndWhatOkGivesBack) {
  const struct {
    ColorArray given;
    bool mono;
    int32_t all;
    ColorArray afterOk;
  } cases[] = {
      // The standard panel: five values, never mono.
      {{2, 3, 4, 5, 6}, false, 2, {2, 3, 4, 5, 6, 0}},
      // A mono device: black stands for all channels and comes back twice.
      {{4, 3, 5, 2, 6, 1}, true, 6, {6, 3, 5, 2, 6, 1}},
      {{4, 3, 5, 2, 6, 7}, true, 6, {6, 3, 5, 2, 6, 1}},
      // Entries beyond the sixth are not read; missing ones are 0.
      {{1, 2, 3, 4, 5, 0, 8, 8}, false, 1, {1, 2, 3, 4, 5, 0}},
      {{1}, false, 1, {1, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ColorArray array = c.given;
    const ColorAdjustmentSheetValues sheet = ColorAdjustmentSheetValues::TakeFrom(array);
    EXPECT_TRUE(array.empty()) << "the list is empty while the sheet is open (and after Cancel)";
    EXPECT_EQ(sheet.IsMono(), c.mono);
    EXPECT_EQ(sheet.Value(Channel::kAll), c.all);
    sheet.PutOk(array);
    EXPECT_EQ(array, c.afterOk);
  }
}

// The printer settings sheet over lists in which "Gone" is never offered.
class OkiSheet : public ::testing::Test {
 protected:
  static std::array<std::vector<std::string>, kOkiMenuCount> Lists() {
    std::array<std::vector<std::string>, kOkiMenuCount> lists;
    for (auto& list : lists) list = {"One", "Two"};
    lists[kOkiSpotColorMenu] = {"White", "Clear"};
    lists[kOkiSuperpositionMenu] = {"First", kTonerOnColor};
    lists[9] = {};  // constraints: nothing offered
    return lists;
  }
  static const char* Key(int setting) { return OkiSettings()[setting].key; }
};

TEST_F(OkiSheet, FillingKeepsOnlyWhatCouldNotBeShown) {
  OkiDictionary dictionary{{"mediaSize", std::string("Two")},
                           {"mediaTray", std::string("Gone")},
                           {"spotColor", std::string("White")},
                           {"constraints", std::string("Old")},
                           {"duplex", true},
                           {"collate", false}};
  const OkiSheetState sheet(Lists(), dictionary);
  EXPECT_EQ(sheet.Selected(0), 1);
  EXPECT_EQ(sheet.Selected(1), 0);
  EXPECT_EQ(sheet.Selected(2), 0) << "a menu without a value selects its first item";
  const OkiDictionary expected{{"mediaTray", std::string("One")},
                               {"mediaType", std::string("One")},
                               {"mediaWeight", std::string("One")},
                               {"usageMethods", std::string("One")},
                               {"superpositionOrder", std::string("First")},
                               {"feedEdge", std::string("One")},
                               {"outputBin", std::string("One")},
                               {"constraints", std::string("Old")},
                               {"duplexEdge", std::string("One")},
                               {"duplex", true},
                               {"collate", false}};
  EXPECT_EQ(dictionary, expected);
  EXPECT_TRUE(sheet.Switch(0));
  EXPECT_FALSE(sheet.Switch(2)) << "a missing switch is off";
  EXPECT_TRUE(sheet.MenuEnabled(kOkiDuplexEdgeMenu));
}

TEST_F(OkiSheet, ClearForcesTheSuperpositionAndDuplexLocksItsEdge) {
  OkiDictionary dictionary{{"spotColor", std::string("White")},
                           {"superpositionOrder", std::string("First")},
                           {"duplex", true}};
  OkiSheetState sheet(Lists(), dictionary);
  EXPECT_EQ(dictionary.count(Key(kOkiSuperpositionMenu)), 0u);
  sheet.Choose(kOkiSpotColorMenu, 1);
  EXPECT_EQ(dictionary.at(Key(kOkiSpotColorMenu)), OkiValue(std::string("Clear")));
  EXPECT_EQ(dictionary.at(Key(kOkiSuperpositionMenu)), OkiValue(std::string(kTonerOnColor)));
  EXPECT_EQ(sheet.Selected(kOkiSuperpositionMenu), 1);
  EXPECT_FALSE(sheet.MenuEnabled(kOkiSuperpositionMenu));
  sheet.Choose(kOkiSpotColorMenu, 0);
  EXPECT_TRUE(sheet.MenuEnabled(kOkiSuperpositionMenu));

  sheet.Choose(kOkiDuplexEdgeMenu, 1);
  sheet.SetSwitch(kOkiDuplexSwitch, false);
  EXPECT_FALSE(sheet.MenuEnabled(kOkiDuplexEdgeMenu));
  EXPECT_EQ(dictionary.at("duplex"), OkiValue(false));
  EXPECT_EQ(dictionary.count("duplexEdge"), 1u) << "a chosen edge stays in the result";

  sheet.Cancel();
  EXPECT_TRUE(dictionary.empty());
}

TEST(SelectRips, EnableAllBox) {
  std::vector<RIP_Platforms> list(3);
  EXPECT_TRUE(AllPlatformsEnabled({})) << "an empty list counts as all enabled";
  EXPECT_FALSE(AllPlatformsEnabled(list));
  EnableAllPlatforms(list, true);
  EXPECT_TRUE(AllPlatformsEnabled(list));
  list[1].enabledInWorkflow = false;
  EXPECT_FALSE(AllPlatformsEnabled(list));
  EnableAllPlatforms(list, false);
  for (const RIP_Platforms& entry : list) EXPECT_FALSE(entry.enabledInWorkflow);
}

TEST(DigitalDirectOutput, GroupsByFamilyAndLimits) {
  const std::optional<bool> kept;
  const struct {
    int32_t family;
    bool limitsZero;
    std::optional<bool> output, position, quality, destination;
  } cases[] = {
      {48, false, true, true, true, false},
      {51, false, true, true, true, false},
      {53, false, true, true, true, false},
      {50, true, true, false, false, true},
      {52, false, true, false, false, false},
      {32, false, false, kept, kept, kept},
      // Limits of 0 to 0 would store every typed offset as 0.
      {56, true, false, false, kept, kept},
      {1, true, false, false, kept, kept},
  };
  for (const auto& c : cases) {
    const DigitalOutputGroups groups = GroupsForFamily(c.family, c.limitsZero);
    EXPECT_EQ(groups.outputOptions, c.output) << c.family;
    EXPECT_EQ(groups.positionAdjustment, c.position) << c.family;
    EXPECT_EQ(groups.printQuality, c.quality) << c.family;
    EXPECT_EQ(groups.destinationWorkflow, c.destination) << c.family;
  }
}

}  // namespace
}  // namespace rippanel
