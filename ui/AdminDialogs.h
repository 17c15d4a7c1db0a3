#pragma once
// The sites, users, page setups and activity log dialogs: modeless windows
// over the Qt-free logic of ui/logic. A child dialog (a site dialog of the
// site manager, a user dialog of the user manager, a site manager of a user
// dialog) passes its closing messages up to the dialog that opened it, with
// itself as the parameter; the top dialogs pass theirs to the application.
// The close box of a dialog does what its close or cancel button does.

#include <QPointer>
#include <string>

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

class SiteManagerDialog : public ModelessDialog {
 public:
  explicit SiteManagerDialog(QWidget* parent = nullptr);
  void SetSites(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs);
  bool SaveSites() { return model_.SaveSites(); }
  void UpdateButtons();
  RecordTable& Table() const { return *table_; }
  SiteDialog* OpenSiteDialog() const { return siteDialog_; }
  const CSiteManagerModel& Model() const { return model_; }

  void ListenToMessage(kit::MessageT message, void* param) override;
  bool ObeyCommand(kit::CommandT command, void* param) override;
  bool HandleKeyPress(const kit::KeyEvent& key) override;

 private:
  void OpenSite(SSiteRecord* site);
  void EndSiteDialog();
  void DeleteSelected();
  CSiteManagerModel model_;
  RecordTable* table_;
  QPointer<SiteDialog> siteDialog_;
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

class UserManagerDialog : public ModelessDialog {
 public:
  explicit UserManagerDialog(QWidget* parent = nullptr);
  void SetUsers(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs);
  bool SaveUsersAndSites() { return model_.SaveUsersAndSites(); }
  void UpdateButtons();
  RecordTable& Table() const { return *table_; }
  UserDialog* OpenUserDialog() const { return userDialog_; }
  const CUserManagerModel& Model() const { return model_; }

  void ListenToMessage(kit::MessageT message, void* param) override;
  bool ObeyCommand(kit::CommandT command, void* param) override;
  bool HandleKeyPress(const kit::KeyEvent& key) override;

 private:
  void OpenUser(SUserRecord* user);
  void EndUserDialog();
  void DeleteSelected();
  CUserManagerModel model_;
  RecordTable* table_;
  QPointer<UserDialog> userDialog_;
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
