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

// The delete button's rule: enabled when the first selected row is above 1
// and the current record's row (current index + 1) is not selected.
bool CanDeleteRows(const std::vector<int32_t>& selectedRows, int32_t currentIndex);

// What both managers share over their record type; the list's own
// operations are the derived class's.
template <class Record>
class CRecordManager {
 public:
  virtual ~CRecordManager() = default;

  // The lists (not owned) and the input set passed on to the child dialogs.
  void Set(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs) {
    End();
    users_ = users;
    sites_ = sites;
    inputs_ = inputs;
  }
  CUserList* Users() const { return users_; }
  CSiteList* Sites() const { return sites_; }
  CMultiConnectionManager* Inputs() const { return inputs_; }

  int32_t RowCount() const { return HasList() ? Count() : 0; }
  bool IsCurrentRow(int32_t row) const { return HasList() && row == Current() + 1; }
  bool CanDelete(const std::vector<int32_t>& selectedRows) const {
    return HasList() && CanDeleteRows(selectedRows, Current());
  }
  // Column texts of a row (empty outside the list).
  virtual std::string CellText(int32_t row, int32_t col) const = 0;

  Record* Working() const { return working_.get(); }
  EditAction Action() const { return action_; }
  int32_t EditedIndex() const { return index_; }
  // A new record, or a copy of the record of that row (null: no such row).
  virtual Record* BeginAdd() = 0;
  Record* BeginEdit(int32_t row) {
    if (row < 1 || row > RowCount()) return nullptr;
    return Begin(EditAction::kEdit, row - 1, At(row - 1));
  }
  // The child dialog accepted the working copy: it goes into the list. The
  // added row, or nothing for an edit or a refused insertion.
  std::optional<int32_t> Commit() {
    std::optional<int32_t> added;
    if (working_ == nullptr) return added;
    if (action_ == EditAction::kAdd) {
      if (Insert(*working_)) added = Count();
    } else {
      Replace(index_, *working_);
    }
    End();
    return added;
  }
  // Cancel: the working copy goes.
  virtual void Cancel() { End(); }
  // Deletes the record of a row; false for the first one (or no such row).
  bool DeleteRow(int32_t row) { return HasList() && Remove(row - 1); }
  // Writes what the manager edits; true when it was written.
  virtual bool Save() = 0;

 protected:
  virtual bool HasList() const = 0;
  virtual int32_t Count() const = 0;
  virtual int32_t Current() const = 0;
  virtual const Record& At(int32_t index) const = 0;
  virtual bool Insert(const Record& record) = 0;
  virtual void Replace(int32_t index, const Record& record) = 0;
  virtual bool Remove(int32_t index) = 0;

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

  CUserList* users_ = nullptr;
  CSiteList* sites_ = nullptr;
  CMultiConnectionManager* inputs_ = nullptr;

 private:
  std::unique_ptr<Record> working_;
  EditAction action_ = EditAction::kNone;
  int32_t index_ = -1;
};

class CSiteManagerModel : public CRecordManager<SSiteRecord> {
 public:
  // Column 1 the name, column 2 "All" or "Restricted" (translated).
  std::string CellText(int32_t row, int32_t col) const override;
  // A new site has the next id already, so that the access lists its
  // dialog saves belong to it.
  SSiteRecord* BeginAdd() override;
  // A cancelled add takes the access lists its dialog saved along.
  void Cancel() override;
  // The sites.
  bool Save() override;

 protected:
  bool HasList() const override { return sites_ != nullptr; }
  int32_t Count() const override { return sites_->GetCount(); }
  int32_t Current() const override { return sites_->GetCurrent(); }
  const SSiteRecord& At(int32_t index) const override { return sites_->GetSite(index); }
  bool Insert(const SSiteRecord& site) override { return sites_->InsertSite(Count(), site); }
  void Replace(int32_t index, const SSiteRecord& site) override {
    sites_->SetSite(index, site, users_);
  }
  bool Remove(int32_t index) override { return sites_->RemoveSite(index); }
};

class CUserManagerModel : public CRecordManager<SUserRecord> {
 public:
  // Column 1 the name, 2 the site, 3 the rights ("Delete / Output / Admin",
  // the set ones, translated).
  std::string CellText(int32_t row, int32_t col) const override;
  SUserRecord* BeginAdd() override { return Begin(EditAction::kAdd, -1, SUserRecord{}); }
  // The users, then the sites; true when both were written.
  bool Save() override;

 protected:
  bool HasList() const override { return users_ != nullptr; }
  int32_t Count() const override { return users_->GetCount(); }
  int32_t Current() const override { return users_->GetCurrent(); }
  const SUserRecord& At(int32_t index) const override { return users_->GetUser(index); }
  bool Insert(const SUserRecord& user) override { return users_->InsertUser(Count(), user); }
  void Replace(int32_t index, const SUserRecord& user) override { users_->SetUser(index, user); }
  bool Remove(int32_t index) override { return users_->RemoveUser(index); }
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
