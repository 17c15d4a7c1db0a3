// The menu filling rules of the RIP panels.

#include "Client/panels/rip/logic/MenuRules.h"

#include <algorithm>
#include <utility>

#include "Client/panels/common/logic/PanelMenus.h"
#include "Common/StepParams/StepParams.h"

namespace rippanel {

namespace {

// The rules here turn lists read from a step, and the value it holds, into titles and a selected
// entry. Strings are collected from the step, matched against the held value, and the result says
// what to select and what to store. The functions for single RIP settings, page setups and devices
// write a replacement for a stale value back to the step, while those for held values and shared
// fields only show what is there. The titles are matched before they are moved into the result, so
// that order must stay.
panelmenu::MenuItems ItemsOf(const std::vector<std::string>& titles) {
  panelmenu::MenuItems items;
  items.reserve(titles.size());
  for (const std::string& title : titles) items.push_back({.title = title});
  return items;
}

MenuFill Filled(std::vector<std::string> titles, const std::string& current, EmptyMenu empty,
                const panelmenu::StoredChoice& choice) {
  MenuFill fill;
  fill.titles = std::move(titles);
  fill.selected = choice.index;
  // A choice with storeFirst set must come with at least one title, since the front one is taken.
  // For titles "A" and "B" and a current "C", "A" is stored and changed is true; an empty menu
  // that stores its current value leaves changed false.
  if (choice.storeFirst)
    fill.stored = fill.titles.front();
  else if (choice.index < 0 && empty == EmptyMenu::kStoresCurrent)
    fill.stored = current;
  fill.changed = fill.stored && *fill.stored != current;
  return fill;
}

}  // namespace

MenuFill FillMenu(std::vector<std::string> titles, const std::string& current, EmptyMenu empty) {
  const panelmenu::StoredChoice choice = panelmenu::ChooseByTitle(ItemsOf(titles), current);
  return Filled(std::move(titles), current, empty, choice);
}

MenuFill FillMenu(std::vector<std::string> titles, const std::string& current,
                  const stepparams::Text& field, EmptyMenu empty) {
  const panelmenu::StoredChoice choice = panelmenu::ChooseByTitle(ItemsOf(titles), current, field);
  return Filled(std::move(titles), current, empty, choice);
}

std::vector<std::string> CollectStrings(const StringSource& first, const StringSource& next) {
  std::vector<std::string> strings;
  // Only a missing string ends the loop; an empty one is kept as an entry. The first source is
  // called once, and next continues from where it stands.
  for (std::optional<std::string> s = first(); s; s = next()) strings.push_back(std::move(*s));
  return strings;
}

const char* ListMarker(CWorkflowStep::RipText setting) {
  using T = CWorkflowStep::RipText;
  switch (setting) {
    case T::kSeparations:
      return "**++**CSS_STRINGSPEC**--**";
    case T::kColorManagement:
      return "**++**COLOR_CURVE**--**";
    case T::kTrapping:
      return "**++**TRAPSET_STRINGSPEC**--**";
    case T::kCalibrationSet:
      return "**++**CALIBRATION_SET**--**";
    case T::kToneCurve:
      return "**++**TONE_CURVE**--**";
    case T::kImposition:
      return "**++**SIMP_STRINGSPEC**--**";
    case T::kPageFeature:
      return "**++**PF_SS**--**";
    case T::kRotation:
      return "**++**ROTATE_STRINGSPEC**--**";
    case T::kIntendedPress:
      // This marker and the next end in ++ where those above end in --. The text is used as it
      // stands to find the list, so the endings must not be made alike.
      return "**++**INTENDEDPRESS**++**";
    case T::kActualPress:
      return "**++**ACTUALPRESS**++**";
    case T::kPrintQuality:
      break;
  }
  return "";
}

namespace {

// The entries of the setting's list for the step's page setup.
std::vector<std::string> ListOf(CWorkflowStep& step, CWorkflowStep::RipText setting) {
  // Both lambdas refer to this one string, so the first and the next call ask for the same list.
  const std::string marker = ListMarker(setting);
  return CollectStrings([&] { return step.GetFirstListItem(marker); },
                        [&] { return step.GetNextListItem(marker); });
}

// The title that is `value` or that the field keeps as `value`; -1 when
// none is.
int IndexHolding(const std::vector<std::string>& titles, const std::string& value,
                 const stepparams::Text& field) {
  const panelmenu::StoredChoice choice = panelmenu::ChooseByTitle(ItemsOf(titles), value, field);
  // With storeFirst set, the index is only the fallback to the first title and not a match, so it
  // is reported as -1.
  return choice.storeFirst ? -1 : choice.index;
}

bool Holds(const std::vector<std::string>& titles, const std::string& value,
           const stepparams::Text& field) {
  return !value.empty() && IndexHolding(titles, value, field) >= 0;
}

// The on menu: its list, the value selected (added after the list when the
// list lacks it).
MenuFill OnMenu(std::vector<std::string> titles, const std::string& value,
                const stepparams::Text& field) {
  MenuFill fill;
  fill.titles = std::move(titles);
  // For titles "A" and "B" and the value "C", the menu becomes "A", "B", "C" with index 2
  // selected. The added title is only shown and does not reach the step.
  fill.selected = IndexHolding(fill.titles, value, field);
  if (fill.selected < 0 && !value.empty()) {
    fill.titles.push_back(value);
    fill.selected = static_cast<int>(fill.titles.size()) - 1;
  }
  return fill;
}

// The off menu: the value alone.
MenuFill OffMenu(const std::string& value) {
  MenuFill fill;
  // An empty value gives a menu without items and leaves the selection at -1.
  if (!value.empty()) {
    fill.titles = {value};
    fill.selected = 0;
  }
  return fill;
}

}  // namespace

MenuFill ShowHeldValue(std::vector<std::string> layoutTitles, const std::string& held,
                       const stepparams::Text& field) {
  if (!held.empty()) return OnMenu(std::move(layoutTitles), held, field);
  MenuFill fill;
  fill.titles = std::move(layoutTitles);
  fill.selected = fill.titles.empty() ? -1 : 0;
  return fill;
}

MenuFill FillRipTextMenu(CWorkflowStep& step, CWorkflowStep::RipText setting) {
  MenuFill fill = FillMenu(ListOf(step, setting), step.GetRipText(setting),
                           CWorkflowStep::RipTextFieldOf(setting));
  // With an empty list the step's own value is written back here, and the fill still does not
  // count as modified.
  if (fill.stored) step.SetRipText(setting, *fill.stored);
  return fill;
}

SharedFieldFill FillSharedFieldMenus(CWorkflowStep& step, CWorkflowStep::RipText first,
                                     CWorkflowStep::RipText second) {
  // Both settings must use the same text field, so the field of the first serves for matching in
  // either list.
  const stepparams::Text field = CWorkflowStep::RipTextFieldOf(first);
  std::vector<std::string> firstTitles = ListOf(step, first);
  std::vector<std::string> secondTitles = ListOf(step, second);
  // The field is read directly because GetRipText can answer with the page setup's value, which
  // would hide that nothing is stored.
  const std::string stored = CStepParams(step.Area()).Get(field);
  // The first list is tested first, so it wins when both hold the value. If only the second holds
  // "X", the first menu shows "X" alone and the second shows its full list with "X" selected.
  SharedFieldFill fill;
  // The menu whose list holds the stored value, else (nothing stored, or a
  // value neither list holds) the one the page setup offers a list for, so
  // that its list stays within reach.
  if (Holds(firstTitles, stored, field))
    fill.firstOn = true;
  else if (Holds(secondTitles, stored, field))
    fill.firstOn = false;
  else
    fill.firstOn = !firstTitles.empty() || secondTitles.empty();
  // Nothing stored: each setting is its page setup's value, which the RIP
  // uses; a stored value is both settings'.
  const std::string firstValue = stored.empty() ? step.GetRipText(first) : stored;
  const std::string secondValue = stored.empty() ? step.GetRipText(second) : stored;
  if (fill.firstOn) {
    fill.first = OnMenu(std::move(firstTitles), firstValue, field);
    fill.second = OffMenu(secondValue);
  } else {
    fill.first = OffMenu(firstValue);
    fill.second = OnMenu(std::move(secondTitles), secondValue, field);
  }
  return fill;
}

namespace {

std::vector<std::string> PageSetupNames(CWorkflowStep& step) {
  return CollectStrings([&] { return step.GetFirstActionString(1); },
                        [&] { return step.GetNextActionString(1); });
}

}  // namespace

MenuFill FillPageSetupMenu(CWorkflowStep& step) {
  MenuFill fill =
      FillMenu(PageSetupNames(step), step.GetPageSetupName(), EmptyMenu::kStoresNothing);
  // The name goes through the step's own setter here, while the plain RIP variant below writes it
  // to the step's parameter area.
  if (fill.stored) step.SetPageSetup(*fill.stored);
  return fill;
}

MenuFill FillPlainRipPageSetupMenu(CWorkflowStep& step) {
  CRIPStepParams area(step.Area());
  MenuFill fill =
      FillMenu(PageSetupNames(step), area.GetPageSetupName(), EmptyMenu::kStoresNothing);
  if (fill.stored) area.SetPageSetupName(*fill.stored);
  return fill;
}

DeviceMenuFill FillDeviceMenu(const std::vector<DeviceItem>& devices, int32_t stepDeviceId) {
  std::vector<DeviceItem> items{{kPlaceholderTitle, kPlaceholderDeviceTag},
                                {kNoDeviceTitle, kNoDeviceTag}};
  items.insert(items.end(), devices.begin(), devices.end());
  const auto found = std::find_if(items.begin(), items.end(),
                                  [&](const DeviceItem& item) { return item.tag == stepDeviceId; });
  // Index 0 means that no device was found, either because the search failed or because the id is
  // -2 and matched the placeholder itself. An id of -1 finds "(none)" at index 1 and so stores
  // nothing.
  int selected = found == items.end() ? 0 : static_cast<int>(found - items.begin());
  DeviceMenuFill fill;
  if (selected == 0) {
    fill.storedNone = true;
    selected = 1;
  }
  items.erase(items.begin());
  fill.items = std::move(items);
  // Removing the placeholder moves each item down by one. With devices 5 and 7, id 7 is found at
  // index 3 and ends at 2; id 9 goes from 0 to 1 and ends at 0, which is "(none)".
  fill.selected = selected - 1;
  return fill;
}

DeviceMenuFill FillDeviceMenu(CWorkflowStep& step, const std::vector<DeviceItem>& devices) {
  DeviceMenuFill fill = FillDeviceMenu(devices, step.GetSystemDeviceId());
  // The step is written only when its device was not found, so a fill that finds the device leaves
  // it untouched.
  if (fill.storedNone) step.SetSystemDeviceId(kNoDeviceTag);
  return fill;
}

}  // namespace rippanel
