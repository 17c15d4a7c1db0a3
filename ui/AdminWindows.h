#pragma once
// The sites, users, page setups and activity log windows of the
// application: at most one of each, opened by their commands, and closed
// (after saving what they edited) by the closing commands that reach the
// application. A failed save is reported and the window closes; the lists
// in memory keep the edits.

#include <QPointer>

#include "ui/AdminDialogs.h"
#include "ui/kit/Commander.h"

namespace viewer {

class AdminWindows {
 public:
  // The windows are children of `parent`, which must outlive this object's
  // windows.
  explicit AdminWindows(QWidget* parent) : parent_(parent) {}

  SiteManagerDialog& OpenSites(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs);
  UserManagerDialog& OpenUsers(CUserList* users, CSiteList* sites, CMultiConnectionManager* inputs);
  PageSetupsDialog& OpenPageSetups(CMultiConnectionManager* inputs);
  LogViewDialog& ShowLog(CLogEventList* log);
  void CloseLog();
  // A closing command with its window as the parameter: saves what the
  // window edited and closes it. False when the parameter is none of ours.
  bool Close(kit::CommandT command, void* param);

  SiteManagerDialog* Sites() const { return sites_; }
  UserManagerDialog* Users() const { return users_; }
  PageSetupsDialog* PageSetups() const { return pageSetups_; }
  LogViewDialog* Log() const { return log_; }

 private:
  QWidget* parent_;
  QPointer<SiteManagerDialog> sites_;
  QPointer<UserManagerDialog> users_;
  QPointer<PageSetupsDialog> pageSetups_;
  QPointer<LogViewDialog> log_;
};

}  // namespace viewer
