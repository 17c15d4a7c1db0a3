#pragma once
// The menu rules the step panels share, free of Qt: a menu made of the
// names of one string record of an action's parameter list; a menu of the
// client's other workflows, tagged with their ids; a stored choice kept, or
// replaced by the first item when the menu no longer offers it; and the
// request that fetches an action's current lists before a panel fills its
// menus ("ask first").

#include <cstdint>
#include <string>
#include <vector>

#include "Common/StepParams/StepParams.h"

class CActionParamList;
class CWFActionDB;
class CWorkflowDB;

namespace panelmenu {

struct MenuItem {
  std::string title;
  int32_t tag = 0;
};
using MenuItems = std::vector<MenuItem>;

// The names of string record `record` (from 1), in record order, up to the
// first empty name or the end of the record; tags 0. Empty without a blob
// or for a record out of range.
MenuItems ItemsFromStringRecord(CActionParamList& params, int record);

// Every workflow of the list, in the list's order, whose name differs from
// `editedName` (exact comparison), titled with its name and tagged with its
// id. The caller holds the model lock.
MenuItems OtherWorkflowItems(const CWorkflowDB& workflows, const std::string& editedName);

// The position of the first item with that title or tag; -1 when none.
int IndexOfTitle(const MenuItems& items, const std::string& title);
int IndexOfTag(const MenuItems& items, int32_t tag);

// What a panel selects for a stored choice: the item that matches, or,
// when none does, the first item, which the panel then stores (and marks
// the step changed). An empty menu selects nothing and stores nothing.
struct StoredChoice {
  int index = -1;
  bool storeFirst = false;
};
StoredChoice ChooseByTitle(const MenuItems& items, const std::string& stored);
// The same for a choice read back from a step's text field, which keeps only
// the beginning of a longer title: the item with the stored title, else the
// first item whose title the field keeps as the stored text. A name chosen
// from the menu is found again however long it is.
StoredChoice ChooseByTitle(const MenuItems& items, const std::string& stored,
                           const stepparams::Text& field);
StoredChoice ChooseByTag(const MenuItems& items, int32_t stored);

// Asks the server for the action's current parameters (flag 1), so that a
// panel shows the lists the server offers now. The caller must not hold the
// model lock. A failed request leaves the previous lists in place; its
// error is answered.
int AskForCurrentParameters(CWFActionDB& catalogue, uint32_t actionId);

}  // namespace panelmenu
