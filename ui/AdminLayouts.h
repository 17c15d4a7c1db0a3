#pragma once
// Layouts, pane ids and messages of the sites, users, page setups and
// activity log dialogs.

#include "ui/kit/Commander.h"
#include "ui/kit/Pane.h"

namespace viewer {

namespace layout {
inline constexpr kit::PaneIDT kSiteManager = 29100;
inline constexpr kit::PaneIDT kUserManager = 29200;
inline constexpr kit::PaneIDT kSiteDialog = 29300;
inline constexpr kit::PaneIDT kUserDialog = 29400;
inline constexpr kit::PaneIDT kPageSetups = 29500;
inline constexpr kit::PaneIDT kLogViewer = 29600;
}  // namespace layout

namespace admin {
// The managers (sites and users): the table, the delete button.
inline constexpr kit::PaneIDT kTable = 2;
inline constexpr kit::PaneIDT kDeleteButton = 5;
// Static texts whose widths give the columns' widths.
inline constexpr kit::PaneIDT kColumnHeader1 = 100;
inline constexpr kit::PaneIDT kColumnHeader2 = 101;
inline constexpr kit::PaneIDT kColumnHeader3 = 102;

inline constexpr kit::MessageT kAddSite = 29103;
inline constexpr kit::MessageT kEditSite = 29104;
inline constexpr kit::MessageT kDeleteSites = 29105;
inline constexpr kit::MessageT kCloseSites = -29106;
inline constexpr kit::MessageT kSiteSelection = 9400;
inline constexpr kit::MessageT kSiteDoubleClick = 9500;

inline constexpr kit::MessageT kAddUser = 29203;
inline constexpr kit::MessageT kEditUser = 29204;
inline constexpr kit::MessageT kDeleteUsers = 29205;
inline constexpr kit::MessageT kCloseUsers = -29206;
inline constexpr kit::MessageT kUserSelection = 9200;
inline constexpr kit::MessageT kUserDoubleClick = 9300;

// The site dialog.
inline constexpr kit::PaneIDT kSiteName = 1;
inline constexpr kit::PaneIDT kSiteOption1 = 2;
inline constexpr kit::PaneIDT kSiteOption2 = 3;
inline constexpr kit::PaneIDT kSiteInputs = 4;
inline constexpr kit::PaneIDT kAccessTable = 6;
inline constexpr kit::PaneIDT kAccessRefresh = 7;
inline constexpr kit::MessageT kSiteInputChosen = 29304;
inline constexpr kit::MessageT kAccessRefreshed = 29307;
inline constexpr kit::MessageT kSiteOK = 29308;
inline constexpr kit::MessageT kSiteCancel = 29309;

// The user dialog.
inline constexpr kit::PaneIDT kUserName = 1;
inline constexpr kit::PaneIDT kPassword = 2;
inline constexpr kit::PaneIDT kConfirmation = 3;
inline constexpr kit::PaneIDT kUserSite = 4;
inline constexpr kit::PaneIDT kSitesButton = 5;
inline constexpr kit::PaneIDT kDeleteRight = 6;
inline constexpr kit::PaneIDT kOutputRight = 7;
inline constexpr kit::PaneIDT kAdminRight = 8;
inline constexpr kit::MessageT kOpenSites = 29405;
inline constexpr kit::MessageT kUserOK = 29409;
inline constexpr kit::MessageT kUserCancel = 29410;

// The page setups dialog.
inline constexpr kit::PaneIDT kHeldTable = 2;
inline constexpr kit::PaneIDT kRipInputs = 3;
inline constexpr kit::PaneIDT kHeldRefresh = 4;
inline constexpr kit::MessageT kRipInputChosen = 29503;
inline constexpr kit::MessageT kHeldRefreshed = 29504;
inline constexpr kit::MessageT kClosePageSetups = -29505;

// The log viewer.
inline constexpr kit::PaneIDT kLogFilter = 1;
inline constexpr kit::PaneIDT kLogSort = 2;
inline constexpr kit::PaneIDT kLogText = 3;
inline constexpr kit::MessageT kLogFilterChosen = 29601;
inline constexpr kit::MessageT kLogSortChosen = 29602;
inline constexpr kit::MessageT kCloseLog = 29604;
}  // namespace admin

// Registers the six layouts and the tables' classes ('SMTV', 'UMTV',
// 'SITV', 'PMTV').
void RegisterAdminLayouts();

}  // namespace viewer
