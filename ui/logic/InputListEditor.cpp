/*
 * Keeps one input's list open for editing and moves between inputs by saving, closing and opening.
 * Every rebuild goes through BuildGrid, whether ChooseInput or Refresh asks for it. Derived
 * classes supply the inputs and do the loading and saving.
 */
#include "ui/logic/InputListEditor.h"

#include "foundation/Connection.h"
#include "foundation/Translate.h"
#include "inputs/AccessManagers.h"
#include "inputs/ConnectionManagers.h"
#include "platform/core/MessageBoxes.h"

namespace viewer {

std::vector<std::string> CInputListEditor::InputNames() const {
  std::vector<std::string> names;
  for (int32_t i = 0; i < CountInputs(); ++i) names.push_back(InputAt(i)->name);
  return names;
}

int32_t CInputListEditor::InputCount() const {
  return CountInputs();
}

void CInputListEditor::Reset() {
  grid_.Clear();
  list_.reset();
  chosen_ = -1;
}

bool CInputListEditor::SaveList() {
  return list_ == nullptr || SaveOpenList(*list_);
}

bool CInputListEditor::BuildGrid(int32_t index) {
  if (!SaveList()) {
    ShowWarningText(TranslateText("Error saving information"));
    return false;
  }
  // The grid holds a plain pointer to the list, so it is cleared before the list is destroyed.
  grid_.Clear();
  list_.reset();
  CConnection* input = index >= 0 && index < CountInputs() ? InputAt(index) : nullptr;
  if (input != nullptr) {
    list_ = OpenList(*input);
    if (list_)
      grid_.Show(list_.get(), Kind(), dynamic_cast<CSTDAccessManager*>(list_.get()) != nullptr);
  }
  // Set even when no list could be opened, so choosing the same item again does not retry.
  chosen_ = index + 1;
  return true;
}

InputChoice CInputListEditor::ChooseInput(int32_t item) {
  if (item == chosen_ || item < 1 || item > CountInputs()) return InputChoice::kUnchanged;
  return BuildGrid(item - 1) ? InputChoice::kBuilt : InputChoice::kKept;
}

bool CInputListEditor::Refresh() {
  if (!list_ || !list_->Refresh()) return false;
  // BuildGrid saves the refreshed list before opening it anew.
  return BuildGrid(chosen_ - 1);
}

}  // namespace viewer
