// The OKI C941 device settings between the digital RIP panel, its sheet and
// the step.

#include "Client/panels/rip/logic/OkiSettings.h"

#include <algorithm>
#include <utility>

#include "Client/panels/rip/logic/MenuRules.h"
#include "Common/JobTicket/WorkflowStep.h"

namespace rippanel {

// The position in this table is what the other code relies on: entries 0 to 10 are the menus and
// 11 to 13 the switches. The constants for single menus (4, 6 and 10) and for the duplex switch
// (0, which is entry 11) point into this order, so a row that moves takes its constant with it.
const std::array<OkiSetting, kOkiMenuCount + kOkiSwitchCount>& OkiSettings() {
  static const std::array<OkiSetting, kOkiMenuCount + kOkiSwitchCount> settings{{
      {"mediaSize", "**++**SS_OKIC941MediaSize**--**", CParamBlock::kMediaSize},
      {"mediaTray", "**++**SS_OKIC941PaperFeed**--**", CParamBlock::kMediaTray},
      {"mediaType", "**++**SS_OKIC941MediaType**--**", CParamBlock::kMediaType},
      {"mediaWeight", "**++**SS_OKIC941MediaWeight**--**", CParamBlock::kMediaWeight},
      {"spotColor", "**++**SS_OKIC941SpotColor**--**", CParamBlock::kSpotColor},
      {"usageMethods", "**++**SS_OKIC941SpotColorUsage**--**", CParamBlock::kUsageMethods},
      {"superpositionOrder", "**++**SS_OKIC941SpotColorPosition**--**",
       CParamBlock::kOrderOfSuperposition},
      {"feedEdge", "**++**SS_OKIC941FeedEdge**--**", CParamBlock::kFeedEdge},
      {"outputBin", "**++**SS_OKIC941OutputBin**--**", CParamBlock::kOutputBin},
      {"constraints", "**++**SS_OKIC941Constraints**--**", CParamBlock::kConstraints},
      {"duplexEdge", "**++**SS_OKIC941DuplexEdge**--**", CParamBlock::kFlipEdge},
      {"duplex", "", CParamBlock::kDuplex},
      {"collate", "", CParamBlock::kCollate},
      {"mediaCheck", "", CParamBlock::kEnableMediaCheck},
  }};
  return settings;
}

// Every key of the table gets an entry, even a menu whose stored text is empty. A dictionary made
// here therefore tells the sheet that each menu had a value.
OkiSheetInput OkiSheetInputFromStep(CWorkflowStep& step) {
  OkiSheetInput input;
  const auto& settings = OkiSettings();
  for (int i = 0; i < kOkiMenuCount; ++i) {
    const std::string marker = settings[i].listMarker;
    input.lists[i] = CollectStrings([&] { return step.GetFirstListItem(marker); },
                                    [&] { return step.GetNextListItem(marker); });
    input.dictionary[settings[i].key] = step.GetOkiC941Text(settings[i].field);
  }
  for (int i = kOkiMenuCount; i < kOkiMenuCount + kOkiSwitchCount; ++i)
    input.dictionary[settings[i].key] = step.GetOkiC941Switch(settings[i].field);
  return input;
}

// Walks the table and not the dictionary: a key the table does not know is passed over, and a
// setting whose key is absent keeps its value in the step.
bool StoreOkiDictionary(CWorkflowStep& step, const OkiDictionary& dictionary) {
  bool any = false;
  for (const OkiSetting& setting : OkiSettings()) {
    const auto found = dictionary.find(setting.key);
    if (found == dictionary.end()) continue;
    any = true;
    // The type held by the value picks the setter, not the row of the table. The variant has just
    // two alternatives, so what is not a text can be read as a switch.
    if (const auto* text = std::get_if<std::string>(&found->second))
      step.SetOkiC941Text(setting.field, *text);
    else
      step.SetOkiC941Switch(setting.field, std::get<bool>(found->second));
  }
  return any;
}

// Takes each menu's key out of the dictionary and puts back only what the fill says to store. The
// dictionary is held by reference and must outlive this object. The lists have been moved into the
// member by the time the body runs, so the body reads lists_.
OkiSheetState::OkiSheetState(std::array<std::vector<std::string>, kOkiMenuCount> lists,
                             OkiDictionary& dictionary)
    : lists_(std::move(lists)), dictionary_(dictionary) {
  const auto& settings = OkiSettings();
  for (int i = 0; i < kOkiMenuCount; ++i) {
    std::string given;
    bool hadValue = false;
    if (const auto found = dictionary_.find(settings[i].key); found != dictionary_.end()) {
      // A switch found under a menu's key still counts as a value, but reads as an empty text.
      if (const auto* text = std::get_if<std::string>(&found->second)) given = *text;
      hadValue = true;
      dictionary_.erase(found);
    }
    // An empty menu gives back the value it was given, and nothing when
    // there was none.
    const MenuFill fill = FillMenu(
        lists_[i], given, hadValue ? EmptyMenu::kStoresCurrent : EmptyMenu::kStoresNothing);
    selected_[i] = fill.selected;
    enabled_[i] = true;
    if (fill.stored) dictionary_[settings[i].key] = *fill.stored;
  }
  // A missing key or a text reads as off. Unlike the menus' keys, the switches' keys stay in the
  // dictionary, so OK stores them even when untouched.
  for (int i = 0; i < kOkiSwitchCount; ++i) {
    const auto found = dictionary_.find(settings[kOkiMenuCount + i].key);
    const bool* on = found == dictionary_.end() ? nullptr : std::get_if<bool>(&found->second);
    switches_[i] = on && *on;
  }
  // Comes last because it reads the selected spot colour and the duplex switch set above.
  AdjustControls();
}

void OkiSheetState::Choose(int menu, int index) {
  // With an empty list this turns down every index, so lists_ is never read out of range.
  if (menu < 0 || menu >= kOkiMenuCount || index < 0 ||
      index >= static_cast<int>(lists_[menu].size()))
    return;
  selected_[menu] = index;
  dictionary_[OkiSettings()[menu].key] = lists_[menu][index];
  if (menu != 0) AdjustControls();
}

void OkiSheetState::SetSwitch(int index, bool on) {
  if (index < 0 || index >= kOkiSwitchCount) return;
  switches_[index] = on;
  dictionary_[OkiSettings()[kOkiMenuCount + index].key] = on;
  AdjustControls();
}

void OkiSheetState::Cancel() {
  dictionary_.clear();
}

// Brings the dependent menus in line with the spot colour and the duplex switch. If the
// toner-on-colour title is item 1 while item 0 is selected, choosing "Clear" selects item 1 and
// writes its key. Choosing another spot colour later enables the menu again but does not bring
// back the earlier order.
void OkiSheetState::AdjustControls() {
  const int spot = selected_[kOkiSpotColorMenu];
  const bool clear = spot >= 0 && lists_[kOkiSpotColorMenu][spot] == kClearSpotColor;
  enabled_[kOkiSuperpositionMenu] = !clear;
  if (clear) {
    const auto& titles = lists_[kOkiSuperpositionMenu];
    const auto forced = std::find(titles.begin(), titles.end(), kTonerOnColor);
    const int index = static_cast<int>(forced - titles.begin());
    // The key is written just when the selection moves. When the list lacks the title, the menu is
    // disabled with its selection as it was.
    if (forced != titles.end() && selected_[kOkiSuperpositionMenu] != index) {
      selected_[kOkiSuperpositionMenu] = index;
      dictionary_[OkiSettings()[kOkiSuperpositionMenu].key] = *forced;
    }
  }
  enabled_[kOkiDuplexEdgeMenu] = switches_[kOkiDuplexSwitch];
}

}  // namespace rippanel
