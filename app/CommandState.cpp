/*
 * Turns a snapshot of the program's state into the bytes that enable and mark commands.
 * ComputeCommandState resets the record, fills the enable bytes if the core is ready, derives the
 * mark bytes and finally settles conflicts and editing rights. The order matters: most marks read
 * the enable byte of their own command, and the last steps overwrite results of the earlier ones.
 * The byte numbers are shared with the rules in CommandTable.cpp, which step through neighbouring
 * bytes, so an entry can't be moved on its own.
 */
#include "app/CommandState.h"

#include "app/StatusNames.h"

namespace {

bool IsOn(const CStatusRecord& status, StatusField field, int32_t value) {
  return status.GetValue(field) == value;
}

// A palette window is shown, so that the command that hides palettes is
// useful.
bool AnyPaletteShown(const SCommandStateFacts& f) {
  // A tool from 15 to 21 counts as a shown palette too. The separations window counts just while
  // the page-list field is 2.
  const CStatusRecord& s = *f.status;
  return IsOn(s, kStatusInfoTabs, 2) || IsOn(s, kStatusDotGainWindow, 1) ||
         IsOn(s, kStatusToneCurveWindow, 1) || IsOn(s, kStatusDuplexWindow, 1) ||
         (f.tool >= 15 && f.tool <= 21) || IsOn(s, kStatusMagnifierWindow, 1) ||
         IsOn(s, kStatusSelectionWindow, 1) ||
         (IsOn(s, kStatusPageList, 2) && IsOn(s, kStatusSeparationsWindow, 1));
}

void ComputeEnableBytes(const SCommandStateFacts& f, std::array<uint8_t, 128>& b) {
  const bool p = f.pageShown;
  // Both ends are included: set(4, 8, p) writes five bytes.
  auto set = [&b](int first, int last, bool value) {
    for (int i = first; i <= last; ++i) b[static_cast<size_t>(i)] = value;
  };
  b[0] = true;
  b[1] = p && !f.downSampling;
  b[2] = AnyPaletteShown(f);
  b[3] = true;
  set(4, 8, p);
  b[9] = p && f.depth1;
  b[10] = p && f.depth8;
  b[11] = p && f.twoSeparations;
  // Level 0 is the most magnified one. Byte 25 enables zooming in and byte 26 zooming out, so each
  // goes off at its own end of the levels.
  b[12] = p && f.hasSelectionRect;
  b[13] = p;
  b[14] = p && f.integerResolutionRatio;
  set(15, 18, true);
  b[19] = p;
  b[20] = true;
  b[21] = p;
  b[22] = true;
  set(23, 24, p);
  b[25] = p && f.zoom != 0;
  b[26] = p && f.zoom != f.lastZoomLevel;
  b[28] = p && f.someLevelNotReady && !f.downSampling;
  set(29, 31, p);
  set(32, 33, true);
  set(34, 35, f.ordinaryInput);
  // Reads b[34], so it must come after the line that sets 34 and 35.
  b[36] = b[34] && f.refreshTimer;
  b[37] = f.siteInputsNotEmpty;
  b[38] = f.canBuildPagesFromColours;
  b[39] = p;
  const int32_t holdMode = f.status->GetValue(kStatusHoldMode);
  set(40, 41, f.storedInputCurrent && holdMode != 0);
  b[42] = true;
  b[43] = p && f.depth1;
  b[44] = p && f.depth8;
  set(45, 50, true);
  set(55, 62, false);
  set(63, 67, p);
  // Bytes 68 and 69 use the public test, so that the menu and other callers of it agree.
  b[68] = MeasuringToolOffered(f, RoamToolCode::kScreenLine);
  b[69] = MeasuringToolOffered(f, RoamToolCode::kScreenAuto);
  set(70, 72, p);
  b[73] = p && f.apertureTracking && (f.tool == 19 || f.tool == 20);
  b[74] = p && (f.tool == 19 || f.tool == 20);
  set(75, 76, p);
  b[77] = f.siteInputsNotEmpty;
  b[78] = p && f.colourMethod != 0;
  b[79] =
      p && f.currentLevelReady && f.colourDisplay && (f.colourMethod >= 4 && f.colourMethod <= 6);
  b[80] = p;
  b[81] = false;
  b[82] = f.canHaveNotes && !f.tabLock;
  set(83, 84, true);
}

void ComputeMarkBytes(const SCommandStateFacts& f, std::array<uint8_t, 128>& b) {
  const CStatusRecord& s = *f.status;
  const bool p = f.pageShown;
  const int32_t t = f.tool;
  const int32_t holdMode = s.GetValue(kStatusHoldMode);
  b[85] = b[4] && IsOn(s, kStatusNegative, 2);
  b[86] = b[5] && IsOn(s, kStatusTrapBlack, 2);
  b[87] = b[6] && IsOn(s, kStatusTrapColor, 3);
  b[88] = b[7] && IsOn(s, kStatusViewBlack, 2);
  b[89] = b[8] && IsOn(s, kStatusInkLimitOverlay, 2);
  b[90] = b[9] && IsOn(s, kStatusDotGainApplied, 1);
  b[91] = b[10] && IsOn(s, kStatusToneCurvesApplied, 1);
  b[92] = b[11] && IsOn(s, kStatusSeparationCompare, 1);
  b[93] = b[12] && f.viewSelectionOn;
  b[94] = b[13] && IsOn(s, kStatusDuplexView, 1);
  b[95] = b[14] && IsOn(s, kStatusSquarePixels, 1);
  // View modes 1 to 3 mark bytes 96 to 98, each behind its own enable byte 15 to 17.
  for (int i = 0; i < 3; ++i)
    b[static_cast<size_t>(96 + i)] =
        b[static_cast<size_t>(15 + i)] && IsOn(s, kStatusViewMode, i + 1);
  // Window > Overview is ticked while the overview's own window shows (the
  // side panel then has no overview tab), as the other palettes' items are.
  b[99] = b[18] && IsOn(s, kStatusInfoTabs, 2);
  b[100] = b[19] && IsOn(s, kStatusMagnifierWindow, 1);
  b[101] = b[20] && IsOn(s, kStatusRulers, 2);
  b[102] = b[21] && IsOn(s, kStatusGridMode, 2);
  b[103] = b[22] && IsOn(s, kStatusSidePanel, 1);
  // This mark and the next depend on the page alone, so they can be set even while the core isn't
  // ready and the enable bytes are 0.
  b[104] = p && f.zoom == f.actualPixelsLevel;
  b[105] = p && f.zoom == f.bestFitLevel;
  b[106] = b[36] && f.refreshArmed;
  b[107] = b[40] && holdMode == 1;
  b[108] = b[41] && holdMode == 2;
  b[109] = b[63] && t == 3;
  b[110] = b[64] && t == 4;
  // Set for the whole group of measuring tools, with no enable byte asked.
  b[111] = t >= 15 && t <= 21;
  b[112] = b[65] && t == 15;
  b[113] = b[65] && t == 16;
  b[114] = b[68] && t == 17;
  b[115] = b[69] && t == 18;
  for (int i = 0; i < 3; ++i) b[static_cast<size_t>(116 + i)] = b[65] && t == 19 + i;
  // Tools 5 to 7 mark bytes 119 to 121 and share the enable byte 75.
  for (int i = 0; i < 3; ++i) b[static_cast<size_t>(119 + i)] = b[75] && t == 5 + i;
  b[122] = b[78] && f.colourDisplay;
  b[123] = b[79] && f.colourDisplay && IsOn(s, kStatusGamutWarning, 1);
  b[124] = b[80] && f.comparing;
  b[125] = false;
}

}  // namespace

bool MeasuringToolOffered(const SCommandStateFacts& f, RoamToolCode tool) {
  if (!f.pageShown || !IsMeasuringTool(tool)) return false;
  if (tool == RoamToolCode::kScreenLine) return f.depth1;
  // Smaller levels are larger views: with actual pixels at level 2, levels 0 to 2 pass and level 3
  // doesn't.
  if (tool == RoamToolCode::kScreenAuto) return f.depth1 && f.zoom <= f.actualPixelsLevel;
  return true;
}

void ComputeCommandState(const SCommandStateFacts& facts, CommandState& state) {
  // The caller's record may hold an earlier state; without the reset its bytes would survive when
  // the core isn't ready.
  state = CommandState{};
  std::array<uint8_t, 128>& b = state.flags;
  if (facts.ready) {
    ComputeEnableBytes(facts, b);
    state.mode = facts.pageShown ? facts.aspectMode : 0;
    state.setting = facts.pageShown ? facts.orientation : -1;
  }
  ComputeMarkBytes(facts, b);

  // Half black, half separations and the duplex view cannot be shown in
  // the colour-managed display.
  if (b[122]) {
    // With colour management on, the three rival commands lose both their enable bytes and their
    // marks. Otherwise a rival that is on blocks colour management instead.
    for (int i : {5, 6, 13, 86, 87, 94}) b[static_cast<size_t>(i)] = 0;
  } else if (b[86] || b[87] || b[94]) {
    b[78] = 0;
    b[122] = 0;
  }
  // Runs after the marks, so clearing 40 and 41 disables the hold commands but leaves their marks
  // 107 and 108 showing the current mode.
  if (!facts.userCanEdit)
    for (int i : {32, 33, 40, 41, 42, 47, 48, 49, 50}) b[static_cast<size_t>(i)] = 0;
}
