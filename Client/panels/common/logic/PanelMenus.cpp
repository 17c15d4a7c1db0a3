/*
 * Builds menu items from an action's parameter list or from the workflow list, and turns a stored
 * title or tag into the item to select. The ChooseBy functions search for a position and hand it
 * to Choice, which alone decides between the match, the first item and no selection.
 */
#include "Client/panels/common/logic/PanelMenus.h"

#include "Common/ActionParamList/ActionParamList.h"
#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/Workflows/WorkflowDB.h"

namespace panelmenu {

MenuItems ItemsFromStringRecord(CActionParamList& params, int record) {
  MenuItems items;
  for (std::optional<std::string> name = params.GetFirstString(record); name && !name->empty();
       name = params.GetNextString(record))
    items.push_back({*name, 0});
  return items;
}

MenuItems OtherWorkflowItems(const CWorkflowDB& workflows, const std::string& editedName) {
  MenuItems items;
  for (const auto& workflow : workflows.GetWorkflowList())
    if (workflow && workflow->name != editedName) items.push_back({workflow->name, workflow->id});
  return items;
}

int IndexOfTitle(const MenuItems& items, const std::string& title) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].title == title) return static_cast<int>(i);
  return -1;
}

int IndexOfTag(const MenuItems& items, int32_t tag) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].tag == tag) return static_cast<int>(i);
  return -1;
}

namespace {
// With three items, a found position of 2 gives {2, false} and -1 gives {0, true}; an empty menu
// gives {-1, false} whatever was found.
StoredChoice Choice(const MenuItems& items, int found) {
  if (items.empty()) return {};
  if (found >= 0) return {found, false};
  return {0, true};
}
}  // namespace

StoredChoice ChooseByTitle(const MenuItems& items, const std::string& stored) {
  return Choice(items, IndexOfTitle(items, stored));
}

StoredChoice ChooseByTitle(const MenuItems& items, const std::string& stored,
                           const stepparams::Text& field) {
  int found = IndexOfTitle(items, stored);
  // Runs only when the exact search found nothing, so a full title wins over one that merely
  // shortens to the stored text.
  for (size_t i = 0; found < 0 && i < items.size(); ++i)
    if (stepparams::Kept(field, items[i].title) == stored) found = static_cast<int>(i);
  return Choice(items, found);
}

StoredChoice ChooseByTag(const MenuItems& items, int32_t stored) {
  return Choice(items, IndexOfTag(items, stored));
}

int AskForCurrentParameters(CWFActionDB& catalogue, uint32_t actionId) {
  return catalogue.RequestActionParameters(actionId, 1);
}

}  // namespace panelmenu
