#pragma once
// The logic of the site manager and the user manager: a table of the list's
// records (rows from 1), the working copy that the child dialog edits for an
// add or an edit, and deleting the selected rows. The first record (the
// default site, the Administrator) and the current one cannot be deleted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Sites.h"

class CMultiConnectionManager;

namespace viewer {

enum class EditAction { kNone, kAdd, kEdit };

// What both managers share over their record type and list.
template <class Record>
class CRecordEdit {
 public:
  Record* Working() const { return working_.get(); }
  EditAction Action() const { return action_; }
  int32_t EditedIndex() const { return index_; }

 protected:
  Record* Begin(EditAction action, int32_t index, const Record& from) {
    working_ = std::make_unique<Record>(from);
    action_ = action;
    index_ = index;
    return working_.get();
  }
  void End() {
    working_.reset();
    action_ = EditAction::kNone;
    index_ = -1;
  }

 private:
  std::unique_ptr<Record> working_;
  EditAction action_ = EditAction::kNone;
  int32_t index_ = -1;
};

// The delete button's rule: enabled when the first selected row is above 1
// and the current record's row (current index + 1) is not selected.
bool CanDeleteRows(const std::vector<int32_t>& selectedRows, int32_t currentIndex);

class CSiteManagerModel : public CRecordEdit<SSiteRecord> {
 public:
  void SetSites(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs);
  CSiteList* Sites() const { return sites_; }
  CMultiConnectionManager* Inputs() const { return inputs_; }

  int32_t RowCount() const;
  // Column 1 the name, column 2 "All" or "Restricted" (translated).
  std::string CellText(int32_t row, int32_t col) const;
  bool IsCurrentRow(int32_t row) const;
  bool CanDelete(const std::vector<int32_t>& selectedRows) const;

  // A new site (with the next id, so that the access lists its dialog saves
  // belong to it), or a copy of the site of that row (null: no such row).
  SSiteRecord* BeginAdd();
  SSiteRecord* BeginEdit(int32_t row);
  // The child dialog saved the working copy: it goes into the list. The
  // added row, or nothing for an edit or a refused insertion.
  std::optional<int32_t> Commit();
  // Cancel: the working copy goes; an added site's saved access lists too.
  void Cancel();
  // Deletes the site of a row; false for the first site (or no such row).
  bool DeleteRow(int32_t row);
  bool SaveSites();

 private:
  CUserList* users_ = nullptr;
  CSiteList* sites_ = nullptr;
  CMultiConnectionManager* inputs_ = nullptr;
};

class CUserManagerModel : public CRecordEdit<SUserRecord> {
 public:
  void SetUsers(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs);
  CUserList* Users() const { return users_; }
  CSiteList* Sites() const { return sites_; }
  CMultiConnectionManager* Inputs() const { return inputs_; }

  int32_t RowCount() const;
  // Column 1 the name, 2 the site, 3 the rights ("Delete / Output / Admin",
  // the set ones, translated).
  std::string CellText(int32_t row, int32_t col) const;
  bool IsCurrentRow(int32_t row) const;
  bool CanDelete(const std::vector<int32_t>& selectedRows) const;

  SUserRecord* BeginAdd();
  SUserRecord* BeginEdit(int32_t row);
  std::optional<int32_t> Commit();
  void Cancel() { End(); }
  bool DeleteRow(int32_t row);
  // The users, then the sites; true when both were written.
  bool SaveUsersAndSites();

 private:
  CUserList* users_ = nullptr;
  CSiteList* sites_ = nullptr;
  CMultiConnectionManager* inputs_ = nullptr;
};

// What the user dialog shows and the operator typed.
struct SUserFields {
  std::string name;
  std::string password;
  std::string confirmation;
  bool canDelete = false;
  bool canOutput = false;
  bool isAdmin = false;
  int32_t siteItem = 0;  // 1-based item of the site popup, 0 none
};

// The user dialog's logic.
class CUserEditor {
 public:
  void SetUser(SUserRecord* user, CSiteList* sites);
  SUserRecord* User() const { return user_; }
  // The Administrator keeps its name, rights and site; its password may be
  // blank.
  bool IsAdministrator() const;
  // The record's fields, the site as the last site of that name.
  SUserFields Fields() const;
  std::vector<std::string> SiteNames() const;
  // Checks the fields in order and writes each into the record as it
  // passes: name ("Please enter a User Name."), password unless the
  // Administrator ("Blank passwords are not allowed."), confirmation equal
  // but for the case of a to z ("Passwords do not match."), the rights, the
  // site ("Please select a Site."). Texts are cut to their fields.
  bool Validate(const SUserFields& fields);

 private:
  SUserRecord* user_ = nullptr;
  CSiteList* sites_ = nullptr;
};

}  // namespace viewer
