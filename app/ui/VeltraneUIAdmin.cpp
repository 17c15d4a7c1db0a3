// The sites, users, page setups and activity log windows: their menu
// commands open them over the core's lists, and their closing commands
// (when a window was opened here rather than by another dialog) save what
// they edited and close them.

#include "app/ui/VeltraneUI.h"
#include "ui/AdminLayouts.h"
#include "ui/AdminWindows.h"

bool CVeltraneUI::ObeyAdminCommand(kit::CommandT command, void* param) {
  switch (command) {
    case viewer::layout::kSiteManager:
      adminWindows_->OpenSites(GetUsers(), GetSites(), GetStoredInputs());
      return true;
    case viewer::layout::kUserManager:
      adminWindows_->OpenUsers(GetUsers(), GetSites(), GetStoredInputs());
      return true;
    case viewer::layout::kPageSetups:
      adminWindows_->OpenPageSetups(GetStoredInputs());
      return true;
    case viewer::admin::kCloseSites:
    case viewer::admin::kCloseUsers:
    case viewer::admin::kClosePageSetups:
      return adminWindows_->Close(command, param);
    default:
      return false;
  }
}

void CVeltraneUI::ShowLogWindow(CLogEventList* log, int32_t mode) {
  if (mode == 1)
    adminWindows_->ShowLog(log);
  else if (mode == 2)
    adminWindows_->CloseLog();
}
