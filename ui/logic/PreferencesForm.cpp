/*
 * Turns the options record into values for the preferences controls and back again, with one
 * table, kControls, driving both directions. Show starts from the layout's values, picks the menus
 * for the stored steps flag, then sets the controls from their fields and remembers the fields
 * whose value no item or button stands for. Touch marks the fields the operator changed, and Read
 * writes the controls back but skips fields that are unmatched and untouched. Show has to run
 * before Touch and Read, because it resets the sets they share.
 */
#include "ui/logic/PreferencesForm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "colour/ColorTransform.h"
#include "foundation/LocalNumbers.h"
#include "foundation/Options.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"

namespace viewer::prefs {
namespace {

// Item indexes (0-based) of the other menu when the steps switch.
constexpr std::array<int32_t, 11> kZoomShortToLong = {0, 2, 4, 5, 6, 8, 12, 16, 20, 24, 28};
// A level missing from the short menu goes to the next smaller zoom: 75% is index 7 here, which
// gives index 5, the short menu's 50%.
constexpr std::array<int32_t, 29> kZoomLongToShort = {
    0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10};
constexpr std::array<int32_t, 5> kLevelShortToLong = {3, 7, 11, 15, 19};
// Levels round up to a multiple of four: level 5 is index 4, which gives index 1, the short menu's
// 8.
constexpr std::array<int32_t, 20> kLevelLongToShort = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                       2, 2, 3, 3, 3, 3, 4, 4, 4, 4};

// Field values of popup items and radio buttons.
constexpr int32_t kOffOn[] = {0, 1};
constexpr int32_t kColorMethods[] = {0, 1, 2, 3, 4, 5};
// Menu order differs from the stored codes, so position matters: item 2 stores 4, and a stored 3
// shows as item 4.
constexpr int32_t kPageUnits[] = {0, 4, 1, 3, 2};
// A stored 2 has no item here, so Show notes the field as unmatched and Read leaves it alone until
// its control is touched.
constexpr int32_t kResolutionUnits[] = {0, 1, 3};
constexpr int32_t kColorUnits[] = {5, 6};
constexpr int32_t kView1[] = {1}, kView2[] = {2}, kView3[] = {3};
constexpr int32_t kLevel1[] = {1}, kLevel2[] = {2}, kLevel3[] = {3}, kLevel4[] = {4},
                  kLevel6[] = {6};

// Offsets of the stored record.
constexpr size_t kReserve = 284, kPageUnit = 288, kResolutionUnit = 292, kScreenUnit = 296,
                 kColorUnit = 300, kAutoRefresh = 304, kRefreshInterval = 308, kNotice = 313,
                 kScanOption = 314, kTabLock = 315, kOldJobAlert = 316, kOldJobMinutes = 320,
                 kDefaultView = 324, kSteps = 328, kZoomLevel = 332, kLevel = 336,
                 kLevelIndex = 344, kIdleDownSample = 348, kLevelLimit = 349, kIntent = 416,
                 kColorMethod = 420, kObserver = 424;

using K = ControlKind;
// The offset is the identity of a field: radio buttons sharing one form a group, and the unmatched
// and touched sets hold offsets. A new field also needs a case in both GetField and SetField,
// otherwise it reads as 0 and is never written. Popups without values take their item count from
// the current zoom or level menu, which ItemCount knows only for panes 304 and 310.
constexpr SPreferenceControl kControls[] = {
    {.pane = 107, .kind = K::Number, .offset = kReserve, .panel = 1},
    {.pane = 201, .kind = K::CheckBox, .offset = kAutoRefresh, .panel = 2},
    {.pane = 202, .kind = K::Number, .offset = kRefreshInterval, .panel = 2, .enabledBy = 201},
    {.pane = 203, .kind = K::CheckBox, .offset = kNotice, .panel = 2},
    {.pane = 204, .kind = K::CheckBox, .offset = kScanOption, .panel = 2},
    {.pane = 205, .kind = K::CheckBox, .offset = kTabLock, .panel = 2},
    {.pane = 206, .kind = K::CheckBox, .offset = kOldJobAlert, .panel = 2},
    {.pane = 207, .kind = K::Number, .offset = kOldJobMinutes, .panel = 2, .enabledBy = 206},
    {.pane = 208, .kind = K::CheckBox, .offset = kIdleDownSample, .panel = 2},
    {.pane = 209,
     .kind = K::Popup,
     .offset = kLevelLimit,
     .panel = 2,
     .values = kOffOn,
     .enabledBy = 208},
    {.pane = 301, .kind = K::Radio, .offset = kDefaultView, .panel = 3, .values = kView1},
    {.pane = 302, .kind = K::Radio, .offset = kDefaultView, .panel = 3, .values = kView2},
    {.pane = 303, .kind = K::Radio, .offset = kDefaultView, .panel = 3, .values = kView3},
    {.pane = 304, .kind = K::Popup, .offset = kZoomLevel, .panel = 3, .enabledBy = 303},
    {.pane = 305, .kind = K::Radio, .offset = kLevel, .panel = 3, .values = kLevel4},
    {.pane = 306, .kind = K::Radio, .offset = kLevel, .panel = 3, .values = kLevel1},
    {.pane = 307, .kind = K::Radio, .offset = kLevel, .panel = 3, .values = kLevel2},
    {.pane = 308, .kind = K::Radio, .offset = kLevel, .panel = 3, .values = kLevel3},
    {.pane = 309, .kind = K::Radio, .offset = kLevel, .panel = 3, .values = kLevel6},
    {.pane = 310, .kind = K::Popup, .offset = kLevelIndex, .panel = 3, .enabledBy = 309},
    {.pane = 311, .kind = K::CheckBox, .offset = kSteps, .panel = 3},
    {.pane = 401, .kind = K::Popup, .offset = kColorMethod, .panel = 4, .values = kColorMethods},
    {.pane = 403, .kind = K::Popup, .offset = kIntent, .panel = 4, .values = kOffOn},
    {.pane = 404, .kind = K::Popup, .offset = kObserver, .panel = 4, .values = kOffOn},
    {.pane = 501, .kind = K::Popup, .offset = kPageUnit, .panel = 5, .values = kPageUnits},
    {.pane = 502,
     .kind = K::Popup,
     .offset = kResolutionUnit,
     .panel = 5,
     .values = kResolutionUnits},
    {.pane = 503, .kind = K::Popup, .offset = kScreenUnit, .panel = 5, .values = kResolutionUnits},
    {.pane = 504, .kind = K::Popup, .offset = kColorUnit, .panel = 5, .values = kColorUnits},
};

// Offsets are used as keys for named members, not as addresses. Some constants and members are
// named differently, such as kSteps with zoomOption and kLevelIndex with zoomValue, so the pairs
// here must stay the same as those in SetField.
int64_t GetField(const SOptionsFields& r, size_t offset) {
  switch (offset) {
    case kReserve:
      return r.reservedSpaceMiB;
    case kPageUnit:
      return r.pageUnits;
    case kResolutionUnit:
      return r.resolutionUnits;
    case kScreenUnit:
      return r.screenUnits;
    case kColorUnit:
      return r.colorUnits;
    case kAutoRefresh:
      return r.autoRefresh;
    case kRefreshInterval:
      return r.refreshInterval;
    case kNotice:
      return r.oldJobStyle;
    case kScanOption:
      return r.refreshOption;
    case kTabLock:
      return r.infoTabsDisabled;
    case kOldJobAlert:
      return r.oldJobAlert;
    case kOldJobMinutes:
      return r.oldJobMinutes;
    case kDefaultView:
      return r.defaultView;
    case kSteps:
      return r.zoomOption;
    case kZoomLevel:
      return r.zoomLevel;
    case kLevel:
      return r.downSampleOption;
    case kLevelIndex:
      return r.zoomValue;
    case kIdleDownSample:
      return r.idleDownSample;
    case kLevelLimit:
      return r.idleLimited;
    case kIntent:
      return r.renderingIntent;
    case kColorMethod:
      return r.colorMode;
    case kObserver:
      return r.observer;
    default:
      return 0;
  }
}

void SetField(SOptionsFields& r, size_t offset, int32_t value) {
  // On/off fields store exactly 0 or 1, whatever nonzero value comes in; the other fields take the
  // value unchanged.
  const auto flag = static_cast<uint8_t>(value != 0 ? 1 : 0);
  switch (offset) {
    case kReserve:
      r.reservedSpaceMiB = value;
      break;
    case kPageUnit:
      r.pageUnits = value;
      break;
    case kResolutionUnit:
      r.resolutionUnits = value;
      break;
    case kScreenUnit:
      r.screenUnits = value;
      break;
    case kColorUnit:
      r.colorUnits = value;
      break;
    case kAutoRefresh:
      r.autoRefresh = flag;
      break;
    case kRefreshInterval:
      r.refreshInterval = value;
      break;
    case kNotice:
      r.oldJobStyle = flag;
      break;
    case kScanOption:
      r.refreshOption = flag;
      break;
    case kTabLock:
      r.infoTabsDisabled = flag;
      break;
    case kOldJobAlert:
      r.oldJobAlert = flag;
      break;
    case kOldJobMinutes:
      r.oldJobMinutes = value;
      break;
    case kDefaultView:
      r.defaultView = value;
      break;
    case kSteps:
      r.zoomOption = flag;
      break;
    case kZoomLevel:
      r.zoomLevel = value;
      break;
    case kLevel:
      r.downSampleOption = value;
      break;
    case kLevelIndex:
      r.zoomValue = value;
      break;
    case kIdleDownSample:
      r.idleDownSample = flag;
      break;
    case kLevelLimit:
      r.idleLimited = flag;
      break;
    case kIntent:
      r.renderingIntent = value;
      break;
    case kColorMethod:
      r.colorMode = value;
      break;
    case kObserver:
      r.observer = value;
      break;
    default:
      break;
  }
}

// Saturates instead of wrapping, so a size of 3,000,000,000 shows as 2,147,483,647 and not as a
// negative number.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A pane without a value reads as 0, which means off for a check box or radio button and no item
// for a popup, whose items start at 1.
int32_t ValueOf(const SPreferenceControls& controls, PaneID pane) {
  const auto found = controls.values.find(pane);
  return found == controls.values.end() ? 0 : found->second;
}

// The number of items of the popup in its current menu.
int32_t ItemCount(const SPreferenceControl& control, const SZoomMenus& menus) {
  if (control.pane == pane::kZoomPopup) return int32_t(MenuItems(menus.zoomMenu).size());
  if (control.pane == pane::kLevelPopup) return int32_t(MenuItems(menus.levelMenu).size());
  return int32_t(control.values.size());
}

// The popup's field value of an item; false for an item outside the menu.
bool ItemValue(const SPreferenceControl& control, const SZoomMenus& menus, int32_t item,
               int32_t& value) {
  // The range check uses the menu in force, so zoom item 20 is accepted with the 29 long steps and
  // refused with the 11 short ones. On refusal the output is left untouched.
  if (item < 1 || item > ItemCount(control, menus)) return false;
  value = control.values.empty() ? item - 1 : control.values[size_t(item - 1)];
  return true;
}

// The popup's item of a field value; 0 when no item has it.
int32_t ItemOf(const SPreferenceControl& control, const SZoomMenus& menus, int64_t value) {
  // Without a value table the field holds the item's 0-based index: 6 is item 7. An index past the
  // end of the current menu has no item.
  if (control.values.empty())
    return value >= 0 && value < ItemCount(control, menus) ? int32_t(value) + 1 : 0;
  // Any nonzero byte counts as on, so a stored 7 shows item 2 instead of becoming unmatched; Read
  // then writes it back as 1.
  if (control.offset == kLevelLimit) return value != 0 ? 2 : 1;
  for (size_t i = 0; i < control.values.size(); ++i)
    if (control.values[i] == value) return int32_t(i) + 1;
  return 0;
}

// Items are 1-based while the tables are 0-based on both sides. Short zoom item 5 (100%) looks up
// index 4, finds 6 and returns item 7, which is 100% in the long menu. Item 0, meaning none, and
// items beyond the table come back unchanged.
template <size_t N>
int32_t Carry(const std::array<int32_t, N>& table, int32_t item) {
  if (item < 1 || item > int32_t(N)) return item;
  return table[size_t(item - 1)] + 1;
}

std::vector<std::string> Numbered(std::initializer_list<const char*> texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

// The order of the texts is bound to the Carry tables and to stored records, because a zoom or
// level field keeps the item's index. Inserting or moving an entry changes what saved values mean.
// The lists are static, so the returned references stay valid.
const std::vector<std::string>& MenuItems(int32_t menuId) {
  static const std::vector<std::string> zoomShort = Numbered(
      {"800%", "400%", "200%", "150%", "100%", "50%", "25%", "12.5%", "6.25%", "3.13%", "1.56%"});
  static const std::vector<std::string> zoomLong =
      Numbered({"800%",  "600%", "400%", "300%", "200%",  "150%", "100%",  "75%",   "50%",  "42%",
                "35%",   "30%",  "25%",  "21%",  "18%",   "15%",  "12.5%", "10.5%", "8.8%", "7.4%",
                "6.25%", "5.3%", "4.4%", "3.7%", "3.13%", "2.6%", "2.2%",  "1.9%",  "1.56%"});
  static const std::vector<std::string> levelShort = Numbered({"4", "8", "12", "16", "20"});
  static const std::vector<std::string> levelLong =
      Numbered({"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"});
  static const std::vector<std::string> none;
  switch (menuId) {
    case menu::kZoomShort:
      return zoomShort;
    case menu::kZoomLong:
      return zoomLong;
    case menu::kLevelShort:
      return levelShort;
    case menu::kLevelLong:
      return levelLong;
    default:
      return none;
  }
}

// Each menu is compared with its target separately, so a repeated call does not carry an item
// twice. Switching there and back can lose precision: long level 7 becomes short item 2, which is
// 8, and returns as long level 8.
SZoomMenus SwitchZoomMenus(bool steps, const SZoomMenus& current) {
  SZoomMenus next = current;
  if (steps) {
    if (current.zoomMenu != menu::kZoomLong)
      next.zoomItem = Carry(kZoomShortToLong, current.zoomItem);
    if (current.levelMenu != menu::kLevelLong)
      next.levelItem = Carry(kLevelShortToLong, current.levelItem);
    next.zoomMenu = menu::kZoomLong;
    next.levelMenu = menu::kLevelLong;
  } else {
    if (current.zoomMenu != menu::kZoomShort)
      next.zoomItem = Carry(kZoomLongToShort, current.zoomItem);
    if (current.levelMenu != menu::kLevelShort)
      next.levelItem = Carry(kLevelLongToShort, current.levelItem);
    next.zoomMenu = menu::kZoomShort;
    next.levelMenu = menu::kLevelShort;
  }
  return next;
}

std::span<const SPreferenceControl> PreferenceControls() {
  return kControls;
}

std::string FormatSize(int64_t number, const char* unit) {
  char text[kLocalNumberTextSize];
  // The number is clamped to 32 bits before formatting. The unit is translated together with its
  // leading space, so the space belongs to the lookup text.
  FormatInteger(text, Clamp32(number));
  return std::string(text) + TranslateText(unit);
}

PaneID CPreferencesForm::DependentOf(PaneID pane) {
  // Pane 0 has to be excluded because enabledBy 0 means no enabler; without the test it would
  // match the first control, 107. For radio groups only the enabling button answers: 303 gives
  // 304, while 301 and 302 give 0.
  for (const SPreferenceControl& control : kControls)
    if (control.enabledBy == pane && pane != 0) return control.pane;
  return 0;
}

void CPreferencesForm::Show(const SOptionsFields& record, bool withScanning,
                            std::vector<std::string> profiles, const SPreferenceControls& layout) {
  // Starting from the layout's values is what lets an unmatched field leave its control as the
  // layout made it. Clearing both sets keeps marks from an earlier record out of this one.
  shown_ = layout;
  withScanning_ = withScanning;
  unmatched_.clear();
  touched_.clear();

  shown_.texts[pane::kPhysicalMemory] = FormatSize(record.physicalMemoryKiB, " KB");
  shown_.texts[pane::kUsedMemory] = FormatSize(record.usedMemoryKiB, " KB");
  shown_.texts[pane::kFreeMemory] = FormatSize(record.freeMemoryKiB, " KB");
  shown_.texts[pane::kSystemUsedMemory] = FormatSize(record.systemUsedKiB, " KB");
  shown_.texts[pane::kSystemFreeMemory] = FormatSize(record.systemAvailableKiB, " KB");
  shown_.texts[pane::kFreeSpace] = FormatSize(record.freeSpaceMiB, " MB");
  shown_.folder = record.workSpaceFolder;
  // The menus must be settled before the loop below, since ItemOf checks a stored index against
  // the current menu's length. Index 20 has an item only when the steps flag has selected the long
  // zoom menu.
  shown_.menus = SwitchZoomMenus(record.zoomOption != 0, layout.menus);

  for (const SPreferenceControl& control : kControls) {
    if (control.panel == 2 && !withScanning) continue;
    const int64_t value = GetField(record, control.offset);
    switch (control.kind) {
      case ControlKind::Number:
        shown_.values[control.pane] = Clamp32(value);
        break;
      case ControlKind::CheckBox:
        shown_.values[control.pane] = value != 0 ? 1 : 0;
        break;
      case ControlKind::Popup:
        if (const int32_t item = ItemOf(control, shown_.menus, value); item > 0)
          shown_.values[control.pane] = item;
        else
          unmatched_.insert(control.offset);
        break;
      case ControlKind::Radio: {
        // The group is decided once, at its first button.
        if (control.pane != 301 && control.pane != 305) break;
        // The whole group is searched before a button is set, so a value without a button leaves
        // the layout's choice standing. A level field of 6 turns on 309 and turns off 305 to 308;
        // a 5 matches none and makes the field unmatched.
        bool matched = false;
        for (const SPreferenceControl& radio : kControls)
          if (radio.offset == control.offset && radio.values[0] == value) matched = true;
        if (!matched) {
          unmatched_.insert(control.offset);
          break;
        }
        for (const SPreferenceControl& radio : kControls)
          if (radio.offset == control.offset)
            shown_.values[radio.pane] = radio.values[0] == value ? 1 : 0;
        break;
      }
    }
  }
  // Enabling follows the values now shown, so it comes after they are all set. If a radio group
  // was unmatched, the layout's buttons decide whether 304 or 310 is enabled.
  for (const SPreferenceControl& control : kControls)
    if (control.enabledBy != 0 && (control.panel != 2 || withScanning))
      shown_.enabled[control.pane] = ValueOf(shown_, control.enabledBy) != 0;

  shown_.profiles = std::move(profiles);
  // No stored name: the profile in use, the built-in sRGB, shows as chosen.
  const std::string stored = EffectiveDisplayProfileName(
      std::string(record.profileName, ::strnlen(record.profileName, sizeof record.profileName))
          .c_str());
  // A name that is not among the offered profiles shows as empty, and Read then leaves the stored
  // name as it is. The stored name is read within the bounds of its array, so it needs no
  // terminator when it fills it.
  const auto match = std::find(shown_.profiles.begin(), shown_.profiles.end(), stored);
  shown_.profile = match != shown_.profiles.end() ? *match : std::string();
}

void CPreferencesForm::Touch(PaneID pane) {
  if (pane == pane::kProfile) return;  // a chosen profile is always written
  // Marking the offset and not the pane means that one touched button releases its whole radio
  // group for writing. A pane that is not in the table has no effect.
  for (const SPreferenceControl& control : kControls)
    if (control.pane == pane) touched_.insert(control.offset);
}

// Both conditions matter: a colour method of 6 has no item, so the popup shows something else and
// must not overwrite the 6 until the operator changes 401.
bool CPreferencesForm::Keeps(const SPreferenceControl& control) const {
  return unmatched_.contains(control.offset) && !touched_.contains(control.offset);
}

void CPreferencesForm::Read(const SPreferenceControls& now, COptionsRecord& record) const {
  // The folder is written on each call, with no touched or unmatched test, so the caller has to
  // pass the current folder text even if it did not change.
  CopyTextBounded(record.workSpaceFolder, sizeof(record.workSpaceFolder), now.folder.c_str());
  for (const SPreferenceControl& control : kControls) {
    // Without the scanning panel its controls do not exist and would read as 0, which would switch
    // off those check boxes in the record; skipping them keeps the stored settings.
    if ((control.panel == 2 && !withScanning_) || Keeps(control)) continue;
    const int32_t shown = ValueOf(now, control.pane);
    switch (control.kind) {
      case ControlKind::Number:
        // A field without a number keeps its value.
        if (now.values.contains(control.pane)) SetField(record, control.offset, shown);
        break;
      case ControlKind::CheckBox:
        // A check box missing from the given values is written as off, unlike a number field, so
        // the caller must supply every check box of the panels in use.
        SetField(record, control.offset, shown != 0 ? 1 : 0);
        break;
      case ControlKind::Popup:
        // The given menus must be the ones the items were chosen from, as they set the valid
        // range. The stored index also depends on the steps flag: item 5 stores 4 in either menu,
        // which is 100% in the short one and 200% in the long one. An item outside the menu leaves
        // the field unchanged.
        if (int32_t value = 0; ItemValue(control, now.menus, shown, value))
          SetField(record, control.offset, value);
        break;
      case ControlKind::Radio:
        // The button that is on sets the group's field; none on keeps it.
        if (shown != 0) SetField(record, control.offset, control.values[0]);
        break;
    }
  }
  if (!now.profile.empty()) record.SetProfileName(now.profile.c_str());
}

}  // namespace viewer::prefs
