#pragma once
// The device settings of OKI C941 printers edited in the printer settings
// sheet of the digital RIP panel, free of Qt.
//
// The panel hands the sheet eleven lists of choices and a dictionary of the
// step's current values; the sheet takes out every value it can show and
// puts back what the operator touches, the values it had to replace and the
// three switches, so that after OK the dictionary holds what the step is to
// change and after Cancel nothing. The panel stores exactly the keys it
// finds.

#include <array>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "Common/StepParams/ParamBlock.h"

class CWorkflowStep;

namespace rippanel {

// A text (the title of a choice) or a switch.
using OkiValue = std::variant<std::string, bool>;
using OkiDictionary = std::map<std::string, OkiValue>;

inline constexpr int kOkiMenuCount = 11;
inline constexpr int kOkiSwitchCount = 3;

struct OkiSetting {
  const char* key;         // the dictionary key
  const char* listMarker;  // the list of choices; empty for a switch
  CParamBlock::Field field;
};

// The eleven menus in order (media size, tray, type, weight, spot colour,
// usage methods, superposition order, feed edge, output bin, constraints,
// duplex edge), then the three switches (duplex, collate, media check).
const std::array<OkiSetting, kOkiMenuCount + kOkiSwitchCount>& OkiSettings();

inline constexpr int kOkiSpotColorMenu = 4;
inline constexpr int kOkiSuperpositionMenu = 6;
inline constexpr int kOkiDuplexEdgeMenu = 10;
inline constexpr int kOkiDuplexSwitch = 0;
inline constexpr const char* kClearSpotColor = "Clear";
inline constexpr const char* kTonerOnColor = "Printing toner on the color";

// What the panel hands the sheet: the lists of the step's page setup and
// its current values (texts, and the switches as booleans).
struct OkiSheetInput {
  std::array<std::vector<std::string>, kOkiMenuCount> lists;
  OkiDictionary dictionary;
};
OkiSheetInput OkiSheetInputFromStep(CWorkflowStep& step);

// Stores every key of the dictionary with its setter (texts stored as
// they are, switches as "true" or "false"); false when it held none of
// the fourteen keys.
bool StoreOkiDictionary(CWorkflowStep& step, const OkiDictionary& dictionary);

// The sheet's controls and the dictionary they edit.
class OkiSheetState {
 public:
  // Fills the menus and the switches from the lists and the dictionary.
  OkiSheetState(std::array<std::vector<std::string>, kOkiMenuCount> lists,
                OkiDictionary& dictionary);

  const std::vector<std::string>& Titles(int menu) const { return lists_[menu]; }
  int Selected(int menu) const { return selected_[menu]; }
  bool MenuEnabled(int menu) const { return enabled_[menu]; }
  bool Switch(int index) const { return switches_[index]; }

  // The operator chose an item or set a switch: its key takes the value;
  // the dependencies follow (not after the media size).
  void Choose(int menu, int index);
  void SetSwitch(int index, bool on);
  // Cancel empties the dictionary; OK keeps it.
  void Cancel();

 private:
  void AdjustControls();

  std::array<std::vector<std::string>, kOkiMenuCount> lists_;
  std::array<int, kOkiMenuCount> selected_{};
  std::array<bool, kOkiMenuCount> enabled_{};
  std::array<bool, kOkiSwitchCount> switches_{};
  OkiDictionary& dictionary_;
};

}  // namespace rippanel
