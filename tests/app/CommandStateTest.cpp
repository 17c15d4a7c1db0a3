// The command state as pure data: crafted snapshots of the core's state and
// the bytes the menus and tool bars would read.

#include <gtest/gtest.h>

#include "app/CommandState.h"
#include "app/StatusNames.h"

namespace {

// A page shown on an ordinary RIP input, everything possible.
SCommandStateFacts PageShown(const CStatusRecord& status) {
  SCommandStateFacts f;
  // Only the address is kept: the status record must outlive these facts, and a later change to it
  // shows in the next Compute.
  f.status = &status;
  f.ready = true;
  f.pageShown = true;
  f.currentLevelReady = true;
  f.integerResolutionRatio = true;
  f.aspectMode = 2;
  f.orientation = 5;
  // Zoom 3 lies strictly between 0 and lastZoomLevel 6 and equals neither actualPixelsLevel 2 nor
  // bestFitLevel 4, so a test reaches each zoom condition by changing one or two fields.
  f.zoom = 3;
  f.lastZoomLevel = 6;
  f.actualPixelsLevel = 2;
  f.bestFitLevel = 4;
  f.depth1 = true;
  f.ordinaryInput = true;
  f.storedInputCurrent = true;
  f.siteInputsNotEmpty = true;
  f.colourMethod = 4;
  f.colourDisplay = true;
  f.userCanEdit = true;
  return f;
}

CommandState Compute(const SCommandStateFacts& facts) {
  CommandState state;
  ComputeCommandState(facts, state);
  return state;
}

bool AnyEnableByte(const CommandState& state) {
  // Looks at bytes 0 to 50 and 63 to 84 only; a set byte in 51 to 62 or above 84 does not count as
  // an enable.
  for (int i = 0; i <= 84; ++i)
    if ((i < 51 || i > 62) && state.flags[static_cast<size_t>(i)]) return true;
  return false;
}

TEST(CommandState, RecordIsOneHundredTwentyEightBytesAndTwoNumbers) {
  // 128 one-byte flags plus two four-byte numbers give 128 + 8 = 136, which leaves no room for
  // padding.
  EXPECT_EQ(sizeof(CommandState), 136u);
}

TEST(CommandState, NotReadyOrScanningEnablesNothingEvenWithAPageShown) {
  CStatusRecord status;
  SCommandStateFacts withoutInput;
  withoutInput.status = &status;
  SCommandStateFacts scanning = PageShown(status);
  // Everything else stays as for a shown page, so the empty result must come from ready alone.
  scanning.ready = false;  // a pending job list
  for (const SCommandStateFacts& facts : {withoutInput, scanning}) {
    const CommandState state = Compute(facts);
    EXPECT_FALSE(AnyEnableByte(state));
    EXPECT_EQ(state.mode, 0);
    EXPECT_EQ(state.setting, -1);
  }
  // Ready without a page: the page's numbers stay unset.
  withoutInput.ready = true;
  // Being ready turns byte 0 on by itself, while mode 0 and setting -1 remain the values for no
  // page.
  const CommandState idle = Compute(withoutInput);
  EXPECT_TRUE(idle.flags[0]);
  EXPECT_FALSE(idle.flags[4]);
  EXPECT_EQ(idle.mode, 0);
  EXPECT_EQ(idle.setting, -1);
}

TEST(CommandState, PageBytesFollowZoomDepthAndTool) {
  CStatusRecord status;
  status.SetValue(kStatusViewMode, 2);
  status.SetValue(kStatusGridMode, 2);
  const SCommandStateFacts shown = PageShown(status);
  const CommandState state = Compute(shown);
  EXPECT_EQ(state.mode, 2);
  EXPECT_EQ(state.setting, 5);
  struct Case {
    int byte;
    bool on;
  };
  // At level 3 of 0 to 6 there is a level on either side, so 25 and 26 are both on. Higher levels
  // are smaller views: 3 lies past the 100 % level 2, hence 69 is off.
  for (const Case& c : std::initializer_list<Case>{{1, true},
                                                   {9, true},
                                                   {10, false},
                                                   {11, false},
                                                   {25, true},
                                                   {26, true},
                                                   {69, false},  // zoomed out below 100 %
                                                   {79, true},
                                                   {96, false},
                                                   {97, true},  // the roam speed, not a view mode
                                                   {98, false},
                                                   {102, true},  // the grid setting
                                                   {104, false},
                                                   {105, false},
                                                   {109, true},  // hand tool
                                                   {111, false}})
    EXPECT_EQ(state.flags[static_cast<size_t>(c.byte)], c.on) << "byte " << c.byte;

  SCommandStateFacts first = shown;
  // Level 0 has none before it, which turns 25 off. With bestFitLevel also 0 the two match and 105
  // comes on, and 0 is not past level 2, so 69 comes on.
  first.zoom = 0;
  first.bestFitLevel = 0;
  EXPECT_FALSE(Compute(first).flags[25]);
  EXPECT_TRUE(Compute(first).flags[105]);
  EXPECT_TRUE(Compute(first).flags[69]);
  SCommandStateFacts last = shown;
  // Equal to lastZoomLevel, so there is no further level and 26 goes off.
  last.zoom = 6;
  EXPECT_FALSE(Compute(last).flags[26]);
  SCommandStateFacts measuring = shown;
  // Two facts change together: tool 18 moves the tool mark from 109 to 111, and zoom 2 equals
  // actualPixelsLevel, which turns 104 on.
  measuring.tool = 18;
  measuring.zoom = 2;
  const CommandState m = Compute(measuring);
  EXPECT_TRUE(m.flags[104]);
  EXPECT_TRUE(m.flags[111]);
  EXPECT_TRUE(m.flags[115]);
  EXPECT_FALSE(m.flags[109]);
}

TEST(CommandState, ColourDisplayAndHalfBlackExcludeEachOther) {
  CStatusRecord status;
  status.SetValue(kStatusTrapBlack, 2);
  status.SetValue(kStatusDuplexView, 1);
  SCommandStateFacts facts = PageShown(status);
  const CommandState colour = Compute(facts);
  EXPECT_TRUE(colour.flags[122]);
  for (int byte : {5, 6, 13, 86, 87, 94}) EXPECT_FALSE(colour.flags[byte]) << byte;

  // The status values stay as they were, so the bytes that differ from the first half, 122 going
  // off and 86 and 94 coming on, depend on colourDisplay.
  facts.colourDisplay = false;
  const CommandState plain = Compute(facts);
  EXPECT_TRUE(plain.flags[86]);
  EXPECT_TRUE(plain.flags[94]);
  EXPECT_FALSE(plain.flags[78]);
  EXPECT_FALSE(plain.flags[122]);
}

// Window > Overview and Window > Magnifier are ticked while their windows
// show; the overview's shows when the side panel has no overview tab. The
// bytes without a meaning stay 0 whatever shows, the selection-set window
// included (Window > Selection Sets has no mark).
TEST(CommandState, PaletteItemsAreTickedWhileTheirWindowsShow) {
  struct Case {
    int32_t infoTabs, magnifier;
    bool overviewTick, magnifierTick;
  };
  // The two settings count in opposite senses: the overview is ticked at infoTabs 2, the magnifier
  // at 1. Each case therefore ticks just one of them, and a mix-up of bytes 99 and 100 would fail.
  for (const Case& c : {Case{1, 1, false, true}, Case{2, 2, true, false}}) {
    CStatusRecord status;
    status.SetValue(kStatusInfoTabs, c.infoTabs);
    status.SetValue(kStatusMagnifierWindow, c.magnifier);
    status.SetValue(kStatusSelectionWindow, 1);
    const CommandState state = Compute(PageShown(status));
    EXPECT_EQ(state.flags[99] != 0, c.overviewTick) << c.infoTabs;
    EXPECT_EQ(state.flags[100] != 0, c.magnifierTick) << c.magnifier;
    EXPECT_TRUE(state.flags[2]);  // a palette shows
    for (int byte : {27, 51, 52, 53, 54, 126, 127}) EXPECT_FALSE(state.flags[byte]) << byte;
  }
}

TEST(CommandState, EditRightAndHoldMode) {
  CStatusRecord status;
  status.SetValue(kStatusHoldMode, 2);
  SCommandStateFacts facts = PageShown(status);
  const CommandState editor = Compute(facts);
  for (int byte : {32, 33, 40, 41, 42, 47, 48, 49, 50}) EXPECT_TRUE(editor.flags[byte]) << byte;
  EXPECT_FALSE(editor.flags[107]);
  EXPECT_TRUE(editor.flags[108]);

  // Only the edit right changes: the nine bytes checked above go off, while 43, 45 and 46 stay on
  // for a user who may not edit.
  facts.userCanEdit = false;
  const CommandState viewer = Compute(facts);
  for (int byte : {32, 33, 40, 41, 42, 47, 48, 49, 50}) EXPECT_FALSE(viewer.flags[byte]) << byte;
  EXPECT_TRUE(viewer.flags[43]);
  EXPECT_TRUE(viewer.flags[45]);
  EXPECT_TRUE(viewer.flags[46]);

  // A hot-folder input has no hold mode.
  status.SetValue(kStatusHoldMode, 0);
  // The edit right has to come back first, since without it byte 40 is off anyway and the check
  // would say nothing about the hold mode. The facts need no rebuilding because they point at the
  // status just changed.
  facts.userCanEdit = true;
  EXPECT_FALSE(Compute(facts).flags[40]);
}

}  // namespace
