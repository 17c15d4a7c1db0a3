#pragma once
// The page setups dialog's logic: for each RIP input of the input set, the
// page setups the RIP holds, as a check-box grid.

#include "ui/logic/InputListEditor.h"

namespace viewer {

class CPageSetupEditor : public CInputListEditor {
 public:
  // The RIP inputs of the set (not owned): the grid of the first, if any.
  void SetInputs(CMultiConnectionManager* inputs);

 protected:
  int32_t CountInputs() const override;
  CConnection* InputAt(int32_t index) const override;
  std::unique_ptr<CHeldAccessBase> OpenList(CConnection& input) override;
  bool SaveOpenList(CHeldAccessBase& list) override;
  GridKind Kind() const override { return GridKind::kHeld; }
};

}  // namespace viewer
