#pragma once
// What the ink remap step panel shows for a step: the set menu ("(none)"
// tagged -1, then the sets in the database's name order tagged with their
// ids), the chosen item found by exact name (letter case included), the
// description, the reset of a step naming a set that is gone, and the magic
// release box, which follows the pause-after switch.

#include <cstdint>
#include <string>
#include <vector>

namespace inkrules {

inline constexpr const char* kNoSetTitle = "(none)";
inline constexpr int32_t kNoSetTag = -1;

struct AdjustmentSetEntry {
  int32_t id = 0;
  std::string name;
  std::string description;
};

struct SetMenuItem {
  std::string title;
  int32_t tag = 0;
  bool operator==(const SetMenuItem&) const = default;
};

struct RemapInkPanelState {
  std::vector<SetMenuItem> menu;
  int selectedIndex = 0;
  bool descriptionShown = false;
  std::string description;
  // The step named a set the database does not hold: its name becomes
  // "(none)" and the panel and the editor are marked modified.
  bool resetStepToNone = false;
  bool magicReleaseEnabled = false;
  bool magicReleaseChecked = false;
};

RemapInkPanelState ConfigureRemapInkPanel(const std::string& stepSetName,
                                          const std::vector<AdjustmentSetEntry>& setsInNameOrder,
                                          int32_t pauseAfter, int32_t magicRelease);

// The magic release box when the pause-after box changes (or after its own
// change): unchecked and disabled without pause after, else enabled as it
// is. The step's stored switch is not changed by this.
struct MagicReleaseBox {
  bool enabled = false;
  bool checked = false;
};
MagicReleaseBox MagicReleaseAfterPauseChange(bool pauseAfterChecked, bool magicReleaseChecked);

}  // namespace inkrules
