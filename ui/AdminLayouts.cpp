/*
 * Describes the six admin dialogs as data and registers them with the kit. Small helpers turn a
 * few arguments into pane specs, and one builder per dialog gathers the specs into a layout with
 * the window's size and the ids of the panes it listens to. RegisterAdminLayouts ties each builder
 * to its layout id and each table class code to a factory that makes the widget. Pane ids are
 * reused from one dialog to the next, so an id has a meaning only inside its own window.
 */
#include "ui/AdminLayouts.h"

#include "ui/AdminTables.h"
#include "ui/kit/Layout.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;
namespace ad = admin;

inline constexpr kit::FourCharCode kSiteTable = kit::FourChar("SMTV");
inline constexpr kit::FourCharCode kUserTable = kit::FourChar("UMTV");
inline constexpr kit::FourCharCode kAccessGrid = kit::FourChar("SITV");
inline constexpr kit::FourCharCode kHeldGrid = kit::FourChar("PMTV");

// Each button in these layouts also has its id in the window's listenTo list; a new button needs
// both entries to reach its dialog.
PaneSpec AdminButton(kit::PaneIDT id, QRect frame, const char* title, kit::MessageT message) {
  return {.classId = cls::kPushButton, .id = id, .frame = frame, .text = title, .message = message};
}

// Plain captions share id 0, so they can't be told apart by id. Column headings get ids of their
// own because their widths are looked up.
PaneSpec AdminLabel(kit::PaneIDT id, QRect frame, const char* text) {
  return {.classId = cls::kStaticText, .id = id, .frame = frame, .text = text};
}

PaneSpec AdminField(kit::PaneIDT id, QRect frame) {
  return {.classId = cls::kEditField, .id = id, .frame = frame};
}

PaneSpec Box(kit::PaneIDT id, QRect frame, const char* title) {
  return {.classId = cls::kCheckBox, .id = id, .frame = frame, .text = title};
}

// Sets no items, as these are filled in at run time; message 0 goes with a popup the dialog
// doesn't listen to.
PaneSpec Popup(kit::PaneIDT id, QRect frame, kit::MessageT message) {
  return {.classId = cls::kPopup, .id = id, .frame = frame, .message = message};
}

// The column count reaches the table's factory as s.cols; the number of rows is not part of the
// layout.
PaneSpec Table(kit::FourCharCode classId, kit::PaneIDT id, QRect frame, int cols) {
  return {.classId = classId, .id = id, .frame = frame, .cols = cols};
}

kit::Layout Window(kit::PaneIDT id, const char* title, QSize size, std::vector<PaneSpec> panes,
                   std::vector<kit::PaneIDT> listenTo) {
  kit::Layout layout;
  layout.layoutId = id;
  layout.title = title;
  layout.size = size;
  layout.panes = std::move(panes);
  layout.listenTo = std::move(listenTo);
  return layout;
}

// The headings must line up with the table: 200 + 128 gives its width of 328, and the second
// heading starts at 16 + 200 = 216. The table is listened to as well, for its selection and
// double-click messages.
kit::Layout SiteManager() {
  return Window(
      layout::kSiteManager, "Sites", QSize(360, 300),
      {AdminLabel(ad::kColumnHeader1, QRect(16, 12, 200, 18), "Site"),
       AdminLabel(ad::kColumnHeader2, QRect(216, 12, 128, 18), "Access"),
       Table(kSiteTable, ad::kTable, QRect(16, 32, 328, 212), 2),
       AdminButton(3, QRect(16, 258, 72, 26), "Add", ad::kAddSite),
       AdminButton(4, QRect(96, 258, 72, 26), "Edit", ad::kEditSite),
       AdminButton(ad::kDeleteButton, QRect(176, 258, 72, 26), "Delete", ad::kDeleteSites),
       AdminButton(6, QRect(272, 258, 72, 26), "Close", ad::kCloseSites)},
      {ad::kTable, 3, 4, ad::kDeleteButton, 6});
}

// Keeps the site manager's table, button and heading ids, so one manager template can serve both
// dialogs. The headings again fill the table: 140 + 120 + 148 = 408.
kit::Layout UserManager() {
  return Window(
      layout::kUserManager, "Users", QSize(440, 300),
      {AdminLabel(ad::kColumnHeader1, QRect(16, 12, 140, 18), "User"),
       AdminLabel(ad::kColumnHeader2, QRect(156, 12, 120, 18), "Site"),
       AdminLabel(ad::kColumnHeader3, QRect(276, 12, 148, 18), "Rights"),
       Table(kUserTable, ad::kTable, QRect(16, 32, 408, 212), 3),
       AdminButton(3, QRect(16, 258, 72, 26), "Add", ad::kAddUser),
       AdminButton(4, QRect(96, 258, 72, 26), "Edit", ad::kEditUser),
       AdminButton(ad::kDeleteButton, QRect(176, 258, 72, 26), "Delete", ad::kDeleteUsers),
       AdminButton(6, QRect(352, 258, 72, 26), "Close", ad::kCloseUsers)},
      {ad::kTable, 3, 4, ad::kDeleteButton, 6});
}

// The access table is left out of the listen list because its clicks go to the callback bound with
// the grid, not out as messages. The headings' 60 + 288 match the table's 348.
kit::Layout SiteDialogLayout() {
  return Window(
      layout::kSiteDialog, "Site", QSize(380, 380),
      {AdminLabel(0, QRect(16, 18, 60, 20), "Name:"),
       AdminField(ad::kSiteName, QRect(80, 16, 284, 24)),
       Box(ad::kSiteOption1, QRect(80, 48, 140, 22), "Option 1"),
       Box(ad::kSiteOption2, QRect(224, 48, 140, 22), "Option 2"),
       AdminLabel(0, QRect(16, 84, 60, 20), "Input:"),
       Popup(ad::kSiteInputs, QRect(80, 80, 200, 26), ad::kSiteInputChosen),
       AdminButton(ad::kAccessRefresh, QRect(288, 80, 76, 26), "Refresh", ad::kAccessRefreshed),
       AdminLabel(ad::kColumnHeader1, QRect(16, 116, 60, 18), "Access"),
       AdminLabel(ad::kColumnHeader2, QRect(76, 116, 288, 18), "Page Setup"),
       Table(kAccessGrid, ad::kAccessTable, QRect(16, 136, 348, 190), 2),
       AdminButton(9, QRect(196, 340, 80, 26), "Cancel", ad::kSiteCancel),
       AdminButton(8, QRect(284, 340, 80, 26), "OK", ad::kSiteOK)},
      {ad::kSiteInputs, ad::kAccessRefresh, 8, 9});
}

// The site popup has message 0 and isn't listened to, so choosing a site sends the dialog nothing,
// unlike the Sites button beside it.
kit::Layout UserDialogLayout() {
  return Window(layout::kUserDialog, "User", QSize(360, 260),
                {AdminLabel(0, QRect(16, 18, 90, 20), "Name:"),
                 AdminField(ad::kUserName, QRect(110, 16, 234, 24)),
                 AdminLabel(0, QRect(16, 50, 90, 20), "Password:"),
                 AdminField(ad::kPassword, QRect(110, 48, 234, 24)),
                 AdminLabel(0, QRect(16, 82, 90, 20), "Confirm:"),
                 AdminField(ad::kConfirmation, QRect(110, 80, 234, 24)),
                 AdminLabel(0, QRect(16, 116, 90, 20), "Site:"),
                 Popup(ad::kUserSite, QRect(110, 112, 150, 26), 0),
                 AdminButton(ad::kSitesButton, QRect(268, 112, 76, 26), "Sites...", ad::kOpenSites),
                 Box(ad::kDeleteRight, QRect(110, 148, 80, 22), "Delete"),
                 Box(ad::kOutputRight, QRect(190, 148, 80, 22), "Output"),
                 Box(ad::kAdminRight, QRect(270, 148, 80, 22), "Admin"),
                 AdminButton(10, QRect(176, 216, 80, 26), "Cancel", ad::kUserCancel),
                 AdminButton(9, QRect(264, 216, 80, 26), "OK", ad::kUserOK)},
                {ad::kSitesButton, 9, 10});
}

// The headings' 50 + 278 match the table's 328; the grid is again not listened to.
kit::Layout PageSetups() {
  return Window(
      layout::kPageSetups, "Page Setups", QSize(360, 330),
      {AdminLabel(0, QRect(16, 18, 50, 20), "Input:"),
       Popup(ad::kRipInputs, QRect(70, 14, 190, 26), ad::kRipInputChosen),
       AdminButton(ad::kHeldRefresh, QRect(268, 14, 76, 26), "Refresh", ad::kHeldRefreshed),
       AdminLabel(ad::kColumnHeader1, QRect(16, 50, 50, 18), "Hold"),
       AdminLabel(ad::kColumnHeader2, QRect(66, 50, 278, 18), "Page Setup"),
       Table(kHeldGrid, ad::kHeldTable, QRect(16, 70, 328, 206), 2),
       AdminButton(5, QRect(264, 290, 80, 26), "Close", ad::kClosePageSetups)},
      {ad::kRipInputs, ad::kHeldRefresh, 5});
}

// The text view's spec is written out because no helper above makes that class; it has no message
// and isn't listened to.
kit::Layout LogViewer() {
  return Window(layout::kLogViewer, "Activity Log", QSize(460, 420),
                {AdminLabel(0, QRect(16, 18, 40, 20), "Show:"),
                 Popup(ad::kLogFilter, QRect(60, 14, 170, 26), ad::kLogFilterChosen),
                 AdminLabel(0, QRect(244, 18, 56, 20), "Sort by:"),
                 Popup(ad::kLogSort, QRect(304, 14, 140, 26), ad::kLogSortChosen),
                 {.classId = cls::kTextView, .id = ad::kLogText, .frame = QRect(16, 50, 428, 316)},
                 AdminButton(4, QRect(364, 380, 80, 26), "Close", ad::kCloseLog)},
                {ad::kLogFilter, ad::kLogSort, 4});
}

}  // namespace

void RegisterAdminLayouts() {
  using kit::Registrar;
  Registrar::RegisterClass(kSiteTable, [](const PaneSpec& s, QWidget* p) {
    auto* table = kit::MakeChild<RecordTable>(p, s.id, ad::kSiteSelection, ad::kSiteDoubleClick);
    table->SetTableSize(0, s.cols);
    // Overrides the 18 pixels set by the RecordTable constructor, which the user table keeps.
    table->SetRowHeight(20);
    return table;
  });
  Registrar::RegisterClass(kUserTable, [](const PaneSpec& s, QWidget* p) {
    auto* table = kit::MakeChild<RecordTable>(p, s.id, ad::kUserSelection, ad::kUserDoubleClick);
    table->SetTableSize(0, s.cols);
    return table;
  });
  // One factory serves both grids. It captures nothing, since the id and the columns come from the
  // spec.
  for (kit::FourCharCode grid : {kAccessGrid, kHeldGrid})
    Registrar::RegisterClass(grid, [](const PaneSpec& s, QWidget* p) {
      auto* table = kit::MakeChild<CheckGridTable>(p, s.id);
      table->SetTableSize(0, s.cols);
      return table;
    });
  // The list's type is spelled out because a range-for can't deduce one from nested braces. The
  // builders go in as function pointers, so no layout is built here.
  for (const auto& [id, builder] :
       std::initializer_list<std::pair<kit::PaneIDT, kit::Layout (*)()>>{
           {layout::kSiteManager, SiteManager},
           {layout::kUserManager, UserManager},
           {layout::kSiteDialog, SiteDialogLayout},
           {layout::kUserDialog, UserDialogLayout},
           {layout::kPageSetups, PageSetups},
           {layout::kLogViewer, LogViewer}})
    Registrar::RegisterLayout(id, builder);
}

}  // namespace viewer
