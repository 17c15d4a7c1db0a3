/*
 * Edits one site's record together with its access list for the chosen input. SetSite binds the
 * record and the input set and shows the first input; ToggleRow changes the open grid and marks
 * the record. SaveSite validates the name, fills the record, saves the open list and then derives
 * the full-access flag from the lists of every input.
 */
#include "ui/logic/SiteEditor.h"

#include "foundation/AccessManager.h"
#include "foundation/Translate.h"
#include "inputs/AccessManagers.h"
#include "inputs/ConnectionManagers.h"
#include "platform/core/MessageBoxes.h"
#include "ui/logic/DialogText.h"

namespace viewer {
namespace {

// Null covers two cases: no access manager for this kind of input, or a site that could not be
// selected on it.
std::unique_ptr<CAccessManager> OpenAccess(CConnection& input, int32_t siteId,
                                           CDataBaseBase* database) {
  std::unique_ptr<CAccessManager> access = NewAccessManager(input.GetKind());
  if (!access) return nullptr;
  access->SetDatabase(database);
  if (!access->SelectSite(input, siteId)) return nullptr;
  return access;
}

}  // namespace

uint8_t ComputeFullAccess(int32_t siteId, CMultiConnectionManager& inputs) {
  for (int32_t i = 0; i < inputs.GetCount(InputKind::kEvery); ++i) {
    std::unique_ptr<CAccessManager> access =
        OpenAccess(inputs.GetConnection(i, InputKind::kEvery), siteId, inputs.GetDatabase());
    // A list that cannot be opened counts as not granted, so one unreadable input is enough for 0.
    if (!access || !access->HasListPermission(0) || !access->HasListPermission(1)) return 0;
  }
  return 1;
}

void CSiteEditor::SetSite(SSiteRecord* site, CMultiConnectionManager* inputs) {
  Reset();
  site_ = site;
  inputs_ = inputs;
  if (InputCount() > 0) ChooseInput(1);
}

int32_t CSiteEditor::CountInputs() const {
  return inputs_ == nullptr ? 0 : inputs_->GetCount(InputKind::kEvery);
}

// Needs an input set; CountInputs reports 0 without one, which leaves no valid index.
CConnection* CSiteEditor::InputAt(int32_t index) const {
  return &inputs_->GetConnection(index, InputKind::kEvery);
}

std::unique_ptr<CHeldAccessBase> CSiteEditor::OpenList(CConnection& input) {
  return OpenAccess(input, site_->id, inputs_->GetDatabase());
}

bool CSiteEditor::SaveOpenList(CHeldAccessBase& list) {
  // The cast relies on OpenList, which hands out CAccessManager objects only.
  return static_cast<CAccessManager&>(list).Save();
}

bool CSiteEditor::ToggleRow(int32_t row) {
  if (!Grid().Toggle(row)) return false;
  site_->accessChanged = 1;
  return true;
}

bool CSiteEditor::SaveSite(const std::string& name, bool option1, bool option2) {
  if (name.empty()) {
    ShowWarningText(TranslateText("Please enter a Site Name."));
    return false;
  }
  site_->SetName(FieldText(name, sizeof site_->name).c_str());
  site_->SetOption1(option1 ? 1 : 0);
  site_->SetOption2(option2 ? 1 : 0);
  if (!SaveList()) {
    ShowWarningText(TranslateText("Error saving information"));
    return false;
  }
  // Has to follow SaveList, because ComputeFullAccess opens each list anew instead of looking at
  // the grid.
  site_->SetFullAccess(inputs_ == nullptr ? 1 : ComputeFullAccess(site_->id, *inputs_));
  return true;
}

}  // namespace viewer
