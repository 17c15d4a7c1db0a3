#pragma once
// The sites, users, page setups and activity log dialogs: modeless windows
// over the Qt-free logic of ui/logic. A child dialog (a site dialog of the
// site manager, a user dialog of the user manager, a site manager of a user
// dialog) passes its closing messages up to the dialog that opened it, with
// itself as the parameter; the top dialogs pass theirs to the application.
// The close box of a dialog does what its close or cancel button does.

#include <QPointer>
#include <string>
#include <type_traits>
#include <utility>

#include "ui/kit/Windows.h"
#include "ui/logic/ListManagers.h"
#include "ui/logic/LogViewText.h"
#include "ui/logic/PageSetupEditor.h"
#include "ui/logic/SiteEditor.h"

class CMultiConnectionManager;

namespace kit {
class PopupMenu;
}

namespace viewer {

class CheckGridTable;
class RecordTable;

// A modeless dialog built from its layout, listening to its controls.
class ModelessDialog : public kit::Dialog {
 public:
  ModelessDialog(kit::PaneIDT layoutId, QWidget* parent, kit::MessageT closeMessage);
  // Hides the dialog and deletes it once the event in progress is done.
  void CloseLater();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Hands a message up the command chain as a command with this dialog as
  // its parameter.
  void PassUp(kit::CommandT command);

 private:
  kit::MessageT closeMessage_;
};

// Fills a popup without broadcasting: the items, the range, the value.
void FillPopup(kit::PopupMenu& popup, const std::vector<std::string>& items, int32_t value);

class LogViewDialog : public ModelessDialog {
 public:
  explicit LogViewDialog(QWidget* parent = nullptr);
  // Shows the log (not owned; it must outlive the dialog), every entry.
  void SetLog(CLogEventList* log);
  const CLogViewText& View() const { return view_; }
  void ListenToMessage(kit::MessageT message, void* param) override;

 private:
  void ShowText();
  CLogViewText view_;
};

class SiteDialog : public ModelessDialog {
 public:
  explicit SiteDialog(QWidget* parent = nullptr);
  void SetSite(SSiteRecord* site, CMultiConnectionManager* inputs);
  // OK: validates, saves the shown access list, computes the site's flag.
  bool SaveSite();
  CSiteEditor& Editor() { return editor_; }
  CheckGridTable& Table() const { return *table_; }

  void ListenToMessage(kit::MessageT message, void* param) override;
  bool ObeyCommand(kit::CommandT command, void* param) override;
  void FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) override;

 private:
  void ShowGrid();
  CSiteEditor editor_;
  CheckGridTable* table_;
};

// The site manager and the user manager: a table of records with add, edit
// and delete; one child dialog at a time edits the working copy of an add
// or an edit and sends its OK or Cancel up with itself as the parameter.
template <class ModelT, class ChildT>
class RecordManagerDialog : public ModelessDialog {
 public:
  using Record = std::remove_pointer_t<decltype(std::declval<ModelT&>().Working())>;
  struct Messages {
    kit::MessageT add, edit, remove, selection, doubleClick, close, childOK, childCancel;
    const char* deleteQuestion;
    int columns;
  };

  RecordManagerDialog(kit::PaneIDT layoutId, QWidget* parent, const Messages& messages);
  // Keeps the lists (not owned), fills the table and shows the window.
  void SetLists(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs);
  // Writes what the manager edits; true when it was written.
  bool Save() { return model_.Save(); }
  void UpdateButtons();
  RecordTable& Table() const { return *table_; }
  ChildT* OpenChild() const { return child_; }
  const ModelT& Model() const { return model_; }

  void ListenToMessage(kit::MessageT message, void* param) override;
  bool ObeyCommand(kit::CommandT command, void* param) override;
  bool HandleKeyPress(const kit::KeyEvent& key) override;

 protected:
  // Shows the record in a new child dialog.
  virtual void ShowInChild(ChildT& child, Record* record) = 0;
  // The child's OK: checks its fields into the working copy.
  virtual bool Accept(ChildT& child) = 0;
  ModelT model_;

 private:
  void OpenChildWith(Record* record);
  void EndChild();
  void DeleteSelected();
  Messages messages_;
  RecordTable* table_;
  QPointer<ChildT> child_;
};

class SiteManagerDialog : public RecordManagerDialog<CSiteManagerModel, SiteDialog> {
 public:
  explicit SiteManagerDialog(QWidget* parent = nullptr);

 protected:
  void ShowInChild(SiteDialog& child, SSiteRecord* site) override;
  bool Accept(SiteDialog& child) override { return child.SaveSite(); }
};

class UserDialog : public ModelessDialog {
 public:
  explicit UserDialog(QWidget* parent = nullptr);
  void SetUser(SUserRecord* user, CUserList* users, CSiteList* sites,
               CMultiConnectionManager* inputs);
  // OK: checks the fields and writes them into the user record.
  bool Validate();
  SiteManagerDialog* OpenSiteManager() const { return siteManager_; }

  void ListenToMessage(kit::MessageT message, void* param) override;
  bool ObeyCommand(kit::CommandT command, void* param) override;
  void FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) override;

 private:
  void FillSites();
  CUserEditor editor_;
  CUserList* users_ = nullptr;
  CSiteList* sites_ = nullptr;
  CMultiConnectionManager* inputs_ = nullptr;
  QPointer<SiteManagerDialog> siteManager_;
};

class UserManagerDialog : public RecordManagerDialog<CUserManagerModel, UserDialog> {
 public:
  explicit UserManagerDialog(QWidget* parent = nullptr);

 protected:
  void ShowInChild(UserDialog& child, SUserRecord* user) override;
  bool Accept(UserDialog& child) override { return child.Validate(); }
};

class PageSetupsDialog : public ModelessDialog {
 public:
  explicit PageSetupsDialog(QWidget* parent = nullptr);
  void SetInputs(CMultiConnectionManager* inputs);
  bool SaveHeldList() { return editor_.SaveList(); }
  CPageSetupEditor& Editor() { return editor_; }
  CheckGridTable& Table() const { return *table_; }
  void ListenToMessage(kit::MessageT message, void* param) override;

 private:
  void ShowGrid();
  CPageSetupEditor editor_;
  CheckGridTable* table_;
};

}  // namespace viewer
