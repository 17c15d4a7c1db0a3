#pragma once
// What the preferences dialog shows of the options record and what it writes
// back, free of the toolkit. Each control stands for one field of the stored
// 432-byte options record, named by its offset there; popups and radio
// groups translate between their items and the field's values. A field whose
// value has no item (a colour method of 6 set by remote control, a unit
// outside the menus) is shown as the layout made it and keeps its value on
// OK unless the operator changed that control.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

class COptionsRecord;
struct SOptionsFields;

namespace viewer::prefs {

using PaneID = int32_t;

// The message of every control is 4000 + its pane id (4105 chooses the folder,
// 4201 switches the refresh interval, ...).
inline constexpr int32_t kMessageBase = 4000;
inline constexpr PaneID PaneOfMessage(int32_t message) {
  return message - kMessageBase;
}

// Panes the form reads or sets by id.
namespace pane {
inline constexpr PaneID kPhysicalMemory = 101;
inline constexpr PaneID kUsedMemory = 102;
inline constexpr PaneID kFreeMemory = 103;
inline constexpr PaneID kFolder = 104;
inline constexpr PaneID kChooseFolder = 105;
inline constexpr PaneID kFreeSpace = 106;
inline constexpr PaneID kReserve = 107;
inline constexpr PaneID kSystemUsedMemory = 108;
inline constexpr PaneID kSystemFreeMemory = 109;
inline constexpr PaneID kAutoRefresh = 201;
inline constexpr PaneID kRefreshInterval = 202;
inline constexpr PaneID kOldJobAlert = 206;
inline constexpr PaneID kOldJobMinutes = 207;
inline constexpr PaneID kIdleDownSample = 208;
inline constexpr PaneID kLevelLimit = 209;
inline constexpr PaneID kZoomView = 303;
inline constexpr PaneID kZoomPopup = 304;
inline constexpr PaneID kChosenLevel = 309;
inline constexpr PaneID kLevelPopup = 310;
inline constexpr PaneID kSteps = 311;
inline constexpr PaneID kColorMethod = 401;
inline constexpr PaneID kProfile = 402;
}  // namespace pane

// The zoom and down-sample menus (menu ids) and how items carry over when
// the magnification steps switch.
namespace menu {
inline constexpr int32_t kZoomShort = 304;   // 11 levels
inline constexpr int32_t kLevelShort = 305;  // 5 levels
inline constexpr int32_t kZoomLong = 306;    // 29 levels
inline constexpr int32_t kLevelLong = 307;   // 20 levels
}  // namespace menu

// The items of a zoom or down-sample menu; empty for another id.
const std::vector<std::string>& MenuItems(int32_t menuId);

struct SZoomMenus {
  int32_t zoomMenu = menu::kZoomShort;
  int32_t levelMenu = menu::kLevelShort;
  int32_t zoomItem = 1;  // 1-based; 0 none
  int32_t levelItem = 1;
};

// The menus for the steps flag with the selections carried over through the
// index tables. Menus already in that state keep their items; an item that
// is not in its menu stays as it is.
SZoomMenus SwitchZoomMenus(bool steps, const SZoomMenus& current);

enum class ControlKind { Number, CheckBox, Popup, Radio };

// One control and the record field it shows and writes.
struct SPreferenceControl {
  PaneID pane = 0;
  ControlKind kind = ControlKind::Number;
  size_t offset = 0;  // of the field in the stored record
  int panel = 1;      // 1 to 5
  // Popups: the field's value of item i at [i - 1] (the zoom popups take the
  // menu's item count with value = item - 1). Radios: the value this button
  // stands for at [0].
  std::span<const int32_t> values{};
  // The check box, or the radio button, that enables this control (0: none).
  PaneID enabledBy = 0;
};

// Every control of the dialog that writes a field, in pane order.
std::span<const SPreferenceControl> PreferenceControls();

// The dialog's controls, toolkit-free: values by pane (checks and radios 0
// or 1, popups their 1-based item, number fields their number).
struct SPreferenceControls {
  std::map<PaneID, int32_t> values;
  std::map<PaneID, bool> enabled;
  std::map<PaneID, std::string> texts;  // 101 to 103 and 106
  std::string folder;                   // 104
  std::vector<std::string> profiles;    // the items of 402
  std::string profile;                  // the text of 402's item; empty for none
  SZoomMenus menus;
};

// The localised integer followed by the translated unit.
std::string FormatSize(int64_t number, const char* unit);

class CPreferencesForm {
 public:
  // What the controls show for the record. `layout` holds the values the
  // layout gave the controls (and the menus they start with); a field
  // without an item leaves its control at that value. `withScanning`: the
  // optional second panel (201 to 209) exists.
  void Show(const SOptionsFields& record, bool withScanning, std::vector<std::string> profiles,
            const SPreferenceControls& layout);
  const SPreferenceControls& Shown() const { return shown_; }

  // The operator changed the control (also a radio of a group).
  void Touch(PaneID pane);
  // The control enabled by `pane`'s value (202 by 201, 304 by 303 ...), or 0.
  static PaneID DependentOf(PaneID pane);

  // Writes the controls into the record: every field shown with an item, and
  // every field whose control the operator changed. Memory and free-space
  // figures are never written; the profile name only when one is chosen.
  void Read(const SPreferenceControls& now, COptionsRecord& record) const;

 private:
  bool Keeps(const SPreferenceControl& control) const;

  SPreferenceControls shown_;
  bool withScanning_ = true;
  // Fields shown without an item, by offset.
  std::set<size_t> unmatched_;
  std::set<size_t> touched_;
};

}  // namespace viewer::prefs
