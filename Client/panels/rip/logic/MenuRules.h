#pragma once
// How the RIP panels fill their pop-up menus from the step, free of Qt.
//
// Every choice a RIP step offers comes from its RIP action's parameter text
// for the step's page setup; a stored value that the lists no longer offer
// (a stale choice) is replaced by the first entry, which is stored at once
// and marks the editor changed. The output device menu has its own rule
// with a placeholder that is never shown. The functions that take a step
// expect the caller to hold the model lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Common/JobTicket/WorkflowStep.h"

namespace rippanel {

// The outcome of filling one menu: its titles, the entry to select (-1:
// none) and, for a stale or missing choice, the value that was stored.
// Only a stored value that differs from the step's marks the step changed:
// an empty menu stores the step's own value again, which changes nothing.
struct MenuFill {
  std::vector<std::string> titles;
  int selected = -1;
  std::optional<std::string> stored;
  bool changed = false;
  bool Modified() const { return changed; }
};

// What an empty menu does with a value it cannot show.
enum class EmptyMenu { kStoresCurrent, kStoresNothing };

// The menu filling rule: select the title equal to `current`; when there is
// none, the first title (or `current` for an empty menu, unless
// `EmptyMenu::kStoresNothing`) is selected and is the value to store.
MenuFill FillMenu(std::vector<std::string> titles, const std::string& current,
                  EmptyMenu empty = EmptyMenu::kStoresCurrent);
// The same for a value read back from the step's text `field`, which keeps
// only the beginning of a longer title: a title the field keeps as `current`
// is the stored choice too (see panelmenu::ChooseByTitle).
MenuFill FillMenu(std::vector<std::string> titles, const std::string& current,
                  const stepparams::Text& field, EmptyMenu empty = EmptyMenu::kStoresCurrent);

// The strings a first/next source yields, in order, until it yields none.
using StringSource = std::function<std::optional<std::string>()>;
std::vector<std::string> CollectStrings(const StringSource& first, const StringSource& next);

// The list marker of each setting menu of the RIP panels.
const char* ListMarker(CWorkflowStep::RipText setting);

// Fills the menu of a RIP text setting from its list and stores a stale or
// missing value with the setting's setter.
MenuFill FillRipTextMenu(CWorkflowStep& step, CWorkflowStep::RipText setting);

// A menu whose items the layout gives (the digital RIP panel's calibration,
// tone curve and page feature): the item the step's value names is
// selected (read back from the step's text `field`); a value no item names
// is added after them as an item of its own and selected; an empty value
// selects the first item. Nothing is stored.
inline constexpr int kHeldValueItemTag = -3;
MenuFill ShowHeldValue(std::vector<std::string> layoutTitles, const std::string& held,
                       const stepparams::Text& field);

// Two settings read and written through one text field: imposition and
// intended press (68), tone curve and actual press (276). Only one of the
// two menus is on: the one whose list holds the stored value, or, with
// nothing stored or a value neither list holds, the one the page setup
// offers a list for (the first setting when both or neither do). The other
// is off and shows its setting's value as its only item: the stored value,
// or with nothing stored its page setup's (each setting's own, as the RIP
// reads them). A value the on menu's list lacks is shown as an item of its
// own after the list. Nothing is stored: a stored value that one list lacks
// is the other's choice, and the first item of either list would overwrite
// it.
struct SharedFieldFill {
  MenuFill first, second;
  bool firstOn = true;
};
SharedFieldFill FillSharedFieldMenus(CWorkflowStep& step, CWorkflowStep::RipText first,
                                     CWorkflowStep::RipText second);

// Fills the page setup menu from record 1 of the step's RIP action and
// stores the first page setup when the step's is no longer offered (an
// empty list stores nothing).
MenuFill FillPageSetupMenu(CWorkflowStep& step);

// The plain RIP step (action type 2) keeps its page setup name in its own
// area and lists record 1 of its own action; an empty list stores nothing.
MenuFill FillPlainRipPageSetupMenu(CWorkflowStep& step);

// ---- The output device menu ----------------------------------------------------

inline constexpr int32_t kPlaceholderDeviceTag = -2;
inline constexpr int32_t kNoDeviceTag = -1;
inline constexpr const char* kPlaceholderTitle = "!!!";
inline constexpr const char* kNoDeviceTitle = "(none)";

struct DeviceItem {
  std::string title;
  int32_t tag = 0;
};

struct DeviceMenuFill {
  // "(none)" first, then the devices; the placeholder is already removed.
  std::vector<DeviceItem> items;
  int selected = 0;
  // The step's device is not among the items: -1 was stored.
  bool storedNone = false;
};

// The device menu rule: a placeholder tagged -2 and "(none)" tagged -1 come
// before the devices; the item tagged with the step's device id is
// selected, and when that is the placeholder (no such device) "(none)" is
// selected instead and -1 is stored. The placeholder is then removed.
DeviceMenuFill FillDeviceMenu(const std::vector<DeviceItem>& devices, int32_t stepDeviceId);
// The same for the step, storing -1 with its setter when asked.
DeviceMenuFill FillDeviceMenu(CWorkflowStep& step, const std::vector<DeviceItem>& devices);

}  // namespace rippanel
