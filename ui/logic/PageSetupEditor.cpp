/*
 * Supplies the shared input list editor with the RIP inputs of a connection set, and opens and
 * saves a chosen input's held list through a held manager.
 */
#include "ui/logic/PageSetupEditor.h"

#include "inputs/AccessManagers.h"
#include "inputs/ConnectionManagers.h"

namespace viewer {

void CPageSetupEditor::SetInputs(CMultiConnectionManager* inputs) {
  Reset();
  inputs_ = inputs;
  if (InputCount() > 0) ChooseInput(1);
}

int32_t CPageSetupEditor::CountInputs() const {
  return inputs_ == nullptr ? 0 : inputs_->GetCount(InputKind::kRIP);
}

CConnection* CPageSetupEditor::InputAt(int32_t index) const {
  return &inputs_->GetConnection(index, InputKind::kRIP);
}

std::unique_ptr<CHeldAccessBase> CPageSetupEditor::OpenList(CConnection& input) {
  std::unique_ptr<CHeldManager> held = NewHeldManager(input.GetKind());
  if (!held) return nullptr;
  held->SetDatabase(inputs_->GetDatabase());
  if (!held->ApplyHoldList(input)) return nullptr;
  return held;
}

bool CPageSetupEditor::SaveOpenList(CHeldAccessBase& list) {
  // The cast relies on the list having come from OpenList, which returns only CHeldManager objects
  // or null.
  return static_cast<CHeldManager&>(list).Save();
}

}  // namespace viewer
