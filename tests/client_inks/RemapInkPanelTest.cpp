// The ink remap step panel's rules: the step's set found by exact name, a
// vanished set reset to "(none)", the description, and the magic release box
// following pause after.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Client/inks/logic/RemapInkPanel.h"

namespace {

using namespace inkrules;

TEST(RemapInkPanel, TheStepsSetAndTheMagicReleaseBox) {
  const std::vector<AdjustmentSetEntry> sets = {{22, "Alpha", "uncoated"}, {21, "Warm", "coated"}};
  struct Case {
    const char* what;
    std::string stepName;
    int32_t pauseAfter, magicRelease;
    int selected;
    bool description, reset, enabled, checked;
  } const cases[] = {
      {"names (none)", "(none)", 1, 1, 0, false, false, true, true},
      {"names a set", "Warm", 1, 0, 2, true, false, true, false},
      {"a deleted set", "Cool", 0, 1, 0, false, true, false, false},
      {"letter case counts", "alpha", 1, 1, 0, false, true, true, true},
      {"pause after off keeps the value", "Alpha", 0, 1, 1, true, false, false, false},
  };
  for (const Case& c : cases) {
    const RemapInkPanelState state =
        ConfigureRemapInkPanel(c.stepName, sets, c.pauseAfter, c.magicRelease);
    EXPECT_EQ(state.menu, (std::vector<SetMenuItem>{{"(none)", -1}, {"Alpha", 22}, {"Warm", 21}}))
        << c.what;
    EXPECT_EQ(state.selectedIndex, c.selected) << c.what;
    EXPECT_EQ(state.descriptionShown, c.description) << c.what;
    EXPECT_EQ(state.resetStepToNone, c.reset) << c.what;
    EXPECT_EQ(state.magicReleaseEnabled, c.enabled) << c.what;
    EXPECT_EQ(state.magicReleaseChecked, c.checked) << c.what;
  }
  EXPECT_EQ(ConfigureRemapInkPanel("Warm", sets, 1, 0).description, "coated");

  // Pause after switched off: unchecked and disabled at once; back on:
  // enabled, unchecked.
  const MagicReleaseBox off = MagicReleaseAfterPauseChange(false, true);
  EXPECT_FALSE(off.enabled || off.checked);
  const MagicReleaseBox on = MagicReleaseAfterPauseChange(true, off.checked);
  EXPECT_TRUE(on.enabled);
  EXPECT_FALSE(on.checked);
}

}  // namespace
