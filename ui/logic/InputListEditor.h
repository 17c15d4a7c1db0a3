#pragma once
// What the site dialog and the page setups dialog share: a popup of inputs
// and, for the chosen input, its list (a site's access list or a RIP's held
// list) shown as a check-box grid. The list lives while its input is chosen;
// choosing another input or refreshing the list first saves it. A save that
// fails is reported ("Error saving information") and keeps the input, the
// list and the grid as they were, so no edit is lost unseen.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/HeldAccessBase.h"
#include "ui/logic/CheckGrid.h"

class CConnection;
class CMultiConnectionManager;

namespace viewer {

enum class InputChoice {
  kUnchanged,  // the input already chosen, or no such input: nothing rebuilt
  kBuilt,      // the grid shows the chosen input (empty when its list failed)
  kKept,       // the current list could not be saved: nothing changed
};

class CInputListEditor {
 public:
  virtual ~CInputListEditor() = default;

  // The inputs of the popup, by name; items are numbered from 1.
  std::vector<std::string> InputNames() const;
  int32_t InputCount() const;
  // The chosen input as a popup item, -1 before any.
  int32_t ChosenInput() const { return chosen_; }
  // Builds the grid of popup item `item` (1 .. InputCount()).
  InputChoice ChooseInput(int32_t item);
  // Rebuilds the list from its input and the grid from the refreshed list;
  // false (nothing changed) without a list or when the refresh failed.
  bool Refresh();
  // Whether the last build made a grid (the refresh button's state).
  bool HasList() const { return list_ != nullptr; }
  // Saves the shown list; true without one.
  bool SaveList();

  CCheckGrid& Grid() { return grid_; }
  const CCheckGrid& Grid() const { return grid_; }

 protected:
  // The inputs the popup offers.
  virtual int32_t CountInputs() const = 0;
  virtual CConnection* InputAt(int32_t index) const = 0;
  // The list of an input, loaded; null when it cannot be had.
  virtual std::unique_ptr<CHeldAccessBase> OpenList(CConnection& input) = 0;
  virtual bool SaveOpenList(CHeldAccessBase& list) = 0;
  virtual GridKind Kind() const = 0;

  void Reset();
  CMultiConnectionManager* inputs_ = nullptr;

 private:
  // Builds the grid of input `index` (0-based); false when the current list
  // could not be saved (reported).
  bool BuildGrid(int32_t index);

  std::unique_ptr<CHeldAccessBase> list_;
  CCheckGrid grid_;
  int32_t chosen_ = -1;
};

}  // namespace viewer
