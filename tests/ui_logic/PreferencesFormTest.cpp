// The preferences form: what the controls show of the options record, what
// OK writes back (values without an item kept unless their control was
// changed), the four-panel layout, and the zoom menus' index tables.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "colour/ColorTransform.h"
#include "foundation/Options.h"
#include "foundation/Text.h"
#include "platform/files/ScratchVolume.h"
#include "platform/memory/MemoryFigures.h"
#include "ui/logic/PreferencesForm.h"

using namespace viewer::prefs;

namespace {

// The application folder (and the default workspace the record creates) on
// a scratch volume.
class PreferencesFormTest : public ::testing::Test {
 protected:
  static platform::ScratchVolume* MakeVolume() {
    auto* v = new platform::ScratchVolume("Pref");
    setenv("VIEWER_HOME", v->Posix("App").c_str(), 1);
    return v;
  }
  std::unique_ptr<platform::ScratchVolume> vol{MakeVolume()};
  void TearDown() override { unsetenv("VIEWER_HOME"); }

  // The controls as a fresh layout makes them: every popup at item 1, the
  // short menus, the first radio of each group on.
  static SPreferenceControls Layout() {
    SPreferenceControls layout;
    for (const SPreferenceControl& control : PreferenceControls())
      layout.values[control.pane] = control.kind == ControlKind::Popup ? 1 : 0;
    layout.values[301] = 1;
    layout.values[308] = 1;
    return layout;
  }

  static std::array<uint8_t, kOptionsStoredSize> Bytes(const SOptionsFields& record) {
    std::array<uint8_t, kOptionsStoredSize> bytes{};
    record.ToRecord(bytes);
    return bytes;
  }
};

TEST_F(PreferencesFormTest, OKWithoutChangesKeepsEveryStoredValue) {
  struct Case {
    const char* what;
    void (*edit)(SOptionsFields&);
  } cases[] = {
      {"ordinary values",
       [](SOptionsFields& r) {
         r.pageUnits = 3;
         r.colorUnits = 6;
         r.defaultView = 3;
         r.zoomLevel = 7;
         r.downSampleOption = 6;
         r.zoomValue = 2;
         r.zoomOption = 0;
         r.autoRefresh = 1;
         r.refreshInterval = 90;
         r.idleLimited = 1;
       }},
      {"values without an item",
       [](SOptionsFields& r) {
         r.colorMode = 6;  // set by remote control
         r.pageUnits = 9;
         r.resolutionUnits = 2;
         r.colorUnits = 0;
         r.defaultView = 0;
         r.downSampleOption = 5;
         r.zoomLevel = 40;  // beyond the long menu
         r.zoomValue = -1;
         r.renderingIntent = 3;
         r.observer = 7;
       }},
  };
  for (const Case& c : cases) {
    COptionsRecord record;
    record.physicalMemoryKiB = 8 << 20;
    CopyTextBounded(record.profileName, sizeof(record.profileName), "Studio Display");
    c.edit(record);
    const auto before = Bytes(record);
    CPreferencesForm form;
    form.Show(record, true, {"Other", "Studio Display"}, Layout());
    form.Read(form.Shown(), record);
    EXPECT_EQ(Bytes(record), before) << c.what;
  }
}

TEST_F(PreferencesFormTest, ShownValuesEnablingAndTexts) {
  COptionsRecord record;
  record.physicalMemoryKiB = 512;
  record.freeSpaceMiB = 12;
  record.autoRefresh = 0;
  record.oldJobAlert = 1;
  record.idleDownSample = 0;
  record.defaultView = 2;
  record.downSampleOption = 6;
  record.zoomValue = 3;
  record.zoomOption = 1;
  record.pageUnits = 2;  // pixels: the fifth item
  record.colorUnits = 6;
  CPreferencesForm form;
  form.Show(record, true, {}, Layout());
  const SPreferenceControls& shown = form.Shown();
  EXPECT_EQ(shown.texts.at(101), "512 KB");
  EXPECT_EQ(shown.texts.at(106), "12 MB");
  EXPECT_EQ(shown.values.at(501), 5);
  EXPECT_EQ(shown.values.at(504), 2);
  EXPECT_EQ(shown.values.at(302), 1);
  EXPECT_EQ(shown.values.at(301), 0);
  EXPECT_EQ(shown.values.at(309), 1);
  EXPECT_EQ(shown.values.at(308), 0);
  EXPECT_EQ(shown.values.at(310), 4);
  EXPECT_EQ(shown.menus.zoomMenu, menu::kZoomLong);
  EXPECT_EQ(shown.menus.levelMenu, menu::kLevelLong);
  const std::map<PaneID, bool> enabled = {
      {202, false}, {207, true}, {209, false}, {304, false}, {310, true}};
  EXPECT_EQ(shown.enabled, enabled);
}

// Beside the Viewer's budget the panel shows the system's own figures, as
// the platform reads them; a figure the system cannot give reads 0.
TEST_F(PreferencesFormTest, MemoryFiguresShowTheSystemsBesideTheBudget) {
  struct Case {
    uint64_t physical, available;
    const char *physicalText, *systemUsed, *systemFree;
  };
  const Case cases[] = {
      {900 * 1024, 300 * 1024, "900 KB", "600 KB", "300 KB"},
      {900 * 1024, 0, "900 KB", "0 KB", "0 KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemFree);
    platform::SetPhysicalMemorySource([&] { return c.physical; });
    platform::SetAvailableMemorySource([&] { return c.available; });
    COptionsRecord record;
    record.UpdateSystemFigures();
    CPreferencesForm form;
    form.Show(record, true, {}, Layout());
    const SPreferenceControls& shown = form.Shown();
    EXPECT_EQ(shown.texts.at(101), c.physicalText);
    EXPECT_EQ(shown.texts.at(108), c.systemUsed);
    EXPECT_EQ(shown.texts.at(109), c.systemFree);
  }
  platform::SetPhysicalMemorySource({});
  platform::SetAvailableMemorySource({});
}

TEST_F(PreferencesFormTest, ChangedControlsWriteTheirItemsEvenWithoutAStoredItem) {
  COptionsRecord record;
  record.colorMode = 6;
  record.pageUnits = 9;
  record.downSampleOption = 5;
  CopyTextBounded(record.profileName, sizeof(record.profileName), "Gone");
  CPreferencesForm form;
  form.Show(record, true, {"Proof", "Studio"}, Layout());
  EXPECT_TRUE(form.Shown().profile.empty());  // an unknown name selects none
  SPreferenceControls now = form.Shown();
  now.values[401] = 2;
  now.values[501] = 2;
  now.values[308] = 0;
  now.values[307] = 1;
  form.Touch(401);
  form.Touch(501);
  form.Touch(307);
  form.Read(now, record);
  EXPECT_EQ(record.colorMode, 1);
  EXPECT_EQ(record.pageUnits, 4);  // points
  EXPECT_EQ(record.downSampleOption, 2);
  EXPECT_STREQ(record.profileName, "Gone");

  // Choosing a profile writes its name.
  now.profile = "Studio";
  form.Read(now, record);
  EXPECT_STREQ(record.profileName, "Studio");
}

TEST_F(PreferencesFormTest, WithoutAStoredProfileTheBuiltInSRGBShowsAsChosen) {
  COptionsRecord record;
  record.profileName[0] = '\0';
  CPreferencesForm form;
  form.Show(record, true, {"Proof", kBuiltInDisplayProfileName}, Layout());
  EXPECT_EQ(form.Shown().profile, kBuiltInDisplayProfileName);
}

TEST_F(PreferencesFormTest, FourPanelsLeaveTheScanningFieldsAlone) {
  COptionsRecord record;
  record.autoRefresh = 1;
  record.refreshInterval = 45;
  record.oldJobMinutes = 30;
  record.idleLimited = 1;
  // The layout has no scanning controls.
  SPreferenceControls layout = Layout();
  for (PaneID pane = 201; pane <= 209; ++pane) layout.values.erase(pane);
  CPreferencesForm form;
  form.Show(record, false, {}, layout);
  for (PaneID pane = 201; pane <= 209; ++pane) {
    EXPECT_FALSE(form.Shown().values.contains(pane)) << pane;
    EXPECT_FALSE(form.Shown().enabled.contains(pane)) << pane;
  }
  SPreferenceControls now = form.Shown();
  for (PaneID pane = 201; pane <= 209; ++pane) {
    now.values[pane] = 0;
    form.Touch(pane);
  }
  form.Read(now, record);
  EXPECT_EQ(record.autoRefresh, 1);
  EXPECT_EQ(record.refreshInterval, 45);
  EXPECT_EQ(record.oldJobMinutes, 30);
  EXPECT_EQ(record.idleLimited, 1);
}

TEST_F(PreferencesFormTest, StepsCarryTheSelectionsThroughTheIndexTables) {
  struct Case {
    int32_t zoom, level;          // short menus' items
    int32_t longZoom, longLevel;  // after switching on
    int32_t backZoom, backLevel;  // after switching off again
  } cases[] = {
      {4, 3, 6, 12, 4, 3},
      {1, 1, 1, 4, 1, 1},
      {11, 5, 29, 20, 11, 5},
  };
  for (const Case& c : cases) {
    SZoomMenus menus{.zoomItem = c.zoom, .levelItem = c.level};
    const SZoomMenus on = SwitchZoomMenus(true, menus);
    EXPECT_EQ(on.zoomMenu, menu::kZoomLong);
    EXPECT_EQ(on.levelMenu, menu::kLevelLong);
    EXPECT_EQ(on.zoomItem, c.longZoom);
    EXPECT_EQ(on.levelItem, c.longLevel);
    // Switching on twice changes nothing.
    EXPECT_EQ(SwitchZoomMenus(true, on).zoomItem, c.longZoom);
    const SZoomMenus off = SwitchZoomMenus(false, on);
    EXPECT_EQ(off.zoomMenu, menu::kZoomShort);
    EXPECT_EQ(off.zoomItem, c.backZoom);
    EXPECT_EQ(off.levelItem, c.backLevel);
  }
  // The menus have the sizes the tables expect.
  EXPECT_EQ(MenuItems(menu::kZoomShort).size(), 11u);
  EXPECT_EQ(MenuItems(menu::kLevelShort).size(), 5u);
  EXPECT_EQ(MenuItems(menu::kZoomLong).size(), 29u);
  EXPECT_EQ(MenuItems(menu::kLevelLong).size(), 20u);
  // Item 0 (none) is carried as none.
  EXPECT_EQ(SwitchZoomMenus(true, SZoomMenus{.zoomItem = 0}).zoomItem, 0);
}

// A page opens at the zoom the menu item names: the core reads the stored
// item as the figure the menu shows.
TEST_F(PreferencesFormTest, EveryZoomItemIsTheZoomAPageOpensAt) {
  for (const bool steps : {false, true}) {
    const std::vector<std::string>& items = MenuItems(steps ? menu::kZoomLong : menu::kZoomShort);
    SOptionsFields options;
    options.zoomOption = steps ? 1 : 0;
    for (size_t i = 0; i < items.size(); ++i) {
      options.zoomLevel = static_cast<int32_t>(i);
      double shown = 0;
      std::from_chars(items[i].data(), items[i].data() + items[i].size(), shown);
      EXPECT_DOUBLE_EQ(DefaultZoomPercent(options), shown) << items[i];
    }
    options.zoomLevel = -1;
    EXPECT_DOUBLE_EQ(DefaultZoomPercent(options), 800);
    options.zoomLevel = static_cast<int32_t>(items.size());
    EXPECT_DOUBLE_EQ(DefaultZoomPercent(options), 1.56);
  }
}

}  // namespace
