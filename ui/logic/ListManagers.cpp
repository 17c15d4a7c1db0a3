/*
 * Turns site and user records into table texts, ends or undoes working copies, and checks what was
 * typed for one user. A manager model starts an add or edit on a copy of a record; the dialog
 * changes that copy through the pointer it gets, and the list keeps its old record until Commit.
 * CUserEditor works on a borrowed record in the same way: Fields fills the dialog and Validate
 * writes back. Rows and site items count from 1, list indexes from 0.
 */
#include "ui/logic/ListManagers.h"

#include <algorithm>

#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "ui/logic/DialogText.h"

namespace viewer {
namespace {

// Shows why the fields were refused; false.
bool Refuse(const char* text) {
  ShowWarningText(TranslateText(text));
  return false;
}

}  // namespace

bool CanDeleteRows(const std::vector<int32_t>& selectedRows, int32_t currentIndex) {
  if (selectedRows.empty()) return false;
  // Selected rows {3, 5} may go when the current index is 1 (row 2), but not when it is 4 (row 5).
  // The selection may come in any order, hence the search for its smallest row.
  const int32_t first = *std::min_element(selectedRows.begin(), selectedRows.end());
  return first > 1 && std::find(selectedRows.begin(), selectedRows.end(), currentIndex + 1) ==
                          selectedRows.end();
}

// ---- Sites ----

std::string CSiteManagerModel::CellText(int32_t row, int32_t col) const {
  if (row < 1 || row > RowCount()) return {};
  const SSiteRecord& site = At(row - 1);
  if (col == 1) return site.name;
  return TranslateText(site.fullAccess != 0 ? "All" : "Restricted");
}

SSiteRecord* CSiteManagerModel::BeginAdd() {
  SSiteRecord site;
  site.SetId(sites_->GetNextId());
  return Begin(EditAction::kAdd, -1, site);
}

void CSiteManagerModel::Cancel() {
  // The folders go before End(), which frees the working copy that names them. A cancelled edit
  // deletes nothing, as its site is still in the list.
  if (Action() == EditAction::kAdd && Working() != nullptr)
    for (const char* kind : kInputKindFolders) sites_->DeleteSiteFolder(*Working(), kind);
  End();
}

bool CSiteManagerModel::Save() {
  return sites_ == nullptr || sites_->Save();
}

// ---- Users ----

std::string CUserManagerModel::CellText(int32_t row, int32_t col) const {
  if (row < 1 || row > RowCount()) return {};
  const SUserRecord& user = At(row - 1);
  if (col == 1) return user.userName;
  if (col == 2) return user.siteName;
  std::string rights;
  const std::pair<uint8_t, const char*> words[] = {
      {user.canDelete, "Delete"}, {user.canOutput, "Output"}, {user.isAdmin, "Admin"}};
  for (const auto& [set, word] : words) {
    if (set == 0) continue;
    // With only canDelete and isAdmin set the cell reads "Delete / Admin"; with no right set it
    // stays empty.
    if (!rights.empty()) rights += " / ";
    rights += TranslateText(word);
  }
  return rights;
}

bool CUserManagerModel::Save() {
  // A failed write of the users stops here and leaves the sites unwritten. A list that is not set
  // counts as written.
  if (users_ != nullptr && !users_->Save()) return false;
  return sites_ == nullptr || sites_->Save();
}

// ---- One user ----

void CUserEditor::SetUser(SUserRecord* user, CSiteList* sites) {
  user_ = user;
  sites_ = sites;
}

bool CUserEditor::IsAdministrator() const {
  return user_ != nullptr &&
         CompareText(user_->userName, TranslateText("Administrator"), false) == 0;
}

std::vector<std::string> CUserEditor::SiteNames() const {
  std::vector<std::string> names;
  if (sites_ != nullptr)
    for (int32_t i = 0; i < sites_->GetCount(); ++i) names.emplace_back(sites_->GetSite(i).name);
  return names;
}

SUserFields CUserEditor::Fields() const {
  SUserFields fields;
  fields.name = user_->userName;
  fields.password = user_->password;
  // Prefilled, so that a password nobody touched passes the comparison in Validate.
  fields.confirmation = user_->password;
  fields.canDelete = user_->canDelete != 0;
  fields.canOutput = user_->canOutput != 0;
  fields.isAdmin = user_->isAdmin != 0;
  if (sites_ != nullptr)
    for (int32_t i = 0; i < sites_->GetCount(); ++i)
      if (CompareText(sites_->GetSite(i).name, user_->siteName, false) == 0)
        fields.siteItem = i + 1;
  return fields;
}

bool CUserEditor::Validate(const SUserFields& fields) {
  // Asked before SetUserName below, since the answer depends on the name stored in the record and
  // a rename would change it.
  const bool administrator = IsAdministrator();
  const std::string name = FieldText(fields.name, sizeof user_->userName);
  if (name.empty()) return Refuse("Please enter a User Name.");
  user_->SetUserName(name.c_str());
  const std::string password = FieldText(fields.password, sizeof user_->password);
  if (!administrator && password.empty()) return Refuse("Blank passwords are not allowed.");
  const std::string confirmation = FieldText(fields.confirmation, sizeof user_->password);
  if (CompareText(password.c_str(), confirmation.c_str(), true) != 0)
    return Refuse("Passwords do not match.");
  user_->SetPassword(password.c_str());
  user_->SetCanDelete(fields.canDelete ? 1 : 0);
  user_->SetCanOutput(fields.canOutput ? 1 : 0);
  user_->SetIsAdmin(fields.isAdmin ? 1 : 0);
  if (sites_ == nullptr || fields.siteItem < 1 || fields.siteItem > sites_->GetCount())
    return Refuse("Please select a Site.");
  user_->SetSiteName(sites_->GetSite(fields.siteItem - 1).name);
  return true;
}

}  // namespace viewer
