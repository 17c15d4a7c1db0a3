/*
 * Works out what the panel of an ink remap step displays from plain values, without a window or a
 * database call. The set menu is built first and then searched for the step's set name. Menu
 * position 0 holds the fixed entry, so position i belongs to sets[i - 1].
 */
#include "Client/inks/logic/RemapInkPanel.h"

namespace inkrules {

RemapInkPanelState ConfigureRemapInkPanel(const std::string& stepSetName,
                                          const std::vector<AdjustmentSetEntry>& sets,
                                          int32_t pauseAfter, int32_t magicRelease) {
  RemapInkPanelState state;
  state.menu.push_back({kNoSetTitle, kNoSetTag});
  for (const AdjustmentSetEntry& set : sets) state.menu.push_back({set.name, set.id});
  int found = -1;
  for (size_t i = 0; i < state.menu.size() && found < 0; ++i) {
    // The first match wins, so a step named "(none)" settles on position 0 without being reset.
    if (state.menu[i].title == stepSetName) found = static_cast<int>(i);
  }
  if (found < 0) {
    state.resetStepToNone = true;
    state.selectedIndex = 0;
  } else {
    state.selectedIndex = found;
    if (found > 0) {
      state.descriptionShown = true;
      state.description = sets[static_cast<size_t>(found - 1)].description;
    }
  }
  state.magicReleaseEnabled = pauseAfter == 1;
  // A stored switch of 1 with pauseAfter 0 shows as unchecked.
  state.magicReleaseChecked = pauseAfter == 1 && magicRelease != 0;
  return state;
}

MagicReleaseBox MagicReleaseAfterPauseChange(bool pauseAfterChecked, bool magicReleaseChecked) {
  if (!pauseAfterChecked) return {false, false};
  return {true, magicReleaseChecked};
}

}  // namespace inkrules
