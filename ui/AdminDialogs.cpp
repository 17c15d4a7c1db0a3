/*
 * Runs the administration windows: the log viewer, the editors for one site and one user, the
 * managers that list them, and the page setups. Each dialog moves values between its panes and an
 * editor, view or model object that does the work. A control's message arrives in ListenToMessage;
 * OK, Cancel and close messages go by PassUp to the super commander, and a parent dialog here then
 * saves or cancels and calls CloseLater on its child. A child therefore needs SetSuperCommander,
 * followed by the Set call that fills and shows it.
 */
#include "ui/AdminDialogs.h"

#include <QCloseEvent>

#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "ui/AdminLayouts.h"
#include "ui/AdminTables.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"

namespace viewer {
namespace {

namespace ad = admin;

// Column col takes the width of header pane kColumnHeader1 + col - 1, so the header panes need
// consecutive ids: three columns read kColumnHeader1 to kColumnHeader1 + 2.
void SetColumnWidths(kit::TableView& table, kit::Pane& window, int columns) {
  for (int col = 1; col <= columns; ++col)
    table.SetColWidth(col, window.FindPane(ad::kColumnHeader1 + col - 1).Widget()->width());
}

// Up and down move a single selection by one row; answers whether the key
// was an arrow key.
bool MoveSelectionByKey(RecordTable& table, const kit::KeyEvent& key) {
  // The range test relies on the four arrow codes being adjacent, with left the lowest and down
  // the highest.
  if (key.charCode < kit::keys::kLeftArrow || key.charCode > kit::keys::kDownArrow) return false;
  const int rows = table.CountRows();
  // Left and right, and any arrow in an empty table, are taken without effect. The test for no
  // rows also protects the clamp below, which needs an upper bound of at least 1.
  if (rows == 0 || (key.charCode != kit::keys::kUpArrow && key.charCode != kit::keys::kDownArrow))
    return true;
  const int selected = table.Selector().GetFirstSelectedCell().row;
  // Rows count from 1, and a row of 0 means nothing is selected: up then goes to the last row and
  // down to the first. With five rows, up from row 1 gives 0, clamped to 1, and down from row 5
  // gives 6, clamped to 5.
  int row =
      key.charCode == kit::keys::kUpArrow ? (selected > 0 ? selected - 1 : rows) : selected + 1;
  row = std::clamp(row, 1, rows);
  // Clearing first reduces a selection of several rows to the one new row.
  table.Selector().UnselectAllCells();
  table.Selector().SelectCell({row, 1});
  table.ScrollCellIntoView({row, 1});
  table.viewport()->update();
  return true;
}

int32_t FirstSelectedRow(RecordTable& table) {
  return table.Selector().GetFirstSelectedCell().row;
}

}  // namespace

// ---- The shared part ----

ModelessDialog::ModelessDialog(kit::PaneIDT layoutId, QWidget* parent, kit::MessageT closeMessage)
    : kit::Dialog(layoutId, "", parent), closeMessage_(closeMessage) {
  // With no end messages the dialog does not end on its own buttons; its commander decides, and
  // may keep it open when the input is not accepted.
  SetEndMessages({});
  setModal(false);
  kit::BuildLayout(layoutId, this, this);
  const kit::Layout layout = kit::Registrar::GetLayout(layoutId);
  setWindowTitle(QString::fromUtf8(TranslateText(layout.title.c_str())));
}

// The deletion waits for the event loop because the dialog's own handler is usually still running:
// its ListenToMessage called PassUp, which reached the parent that calls this. Deleting at once
// would destroy the object under that handler.
void ModelessDialog::CloseLater() {
  hide();
  deleteLater();
}

// The window's close box acts like the close message given to the constructor: Cancel for a site
// or user, the close command for a manager. The event is ignored so that the window stays until
// its commander closes it.
void ModelessDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  ListenToMessage(closeMessage_, this);
}

// The qualified call skips the dialog's own ObeyCommand, which for some of these dialogs would
// swallow the command. The dialog goes along as the parameter, so that the parent can tell which
// child is speaking.
void ModelessDialog::PassUp(kit::CommandT command) {
  kit::Commander::ObeyCommand(command, this);
}

void FillPopup(kit::PopupMenu& popup, const std::vector<std::string>& items, int32_t value) {
  popup.SetNames(items);
  popup.SetMinValue(0);
  popup.SetMaxValue(static_cast<int32_t>(items.size()));
  // Set silently, so that filling a popup does not act like a choice by the user.
  popup.SetValueSilently(value);
}

// ---- The log viewer ----

LogViewDialog::LogViewDialog(QWidget* parent)
    : ModelessDialog(layout::kLogViewer, parent, ad::kCloseLog) {
  FindPaneAs<kit::TextView>(ad::kLogText);
}

void LogViewDialog::SetLog(CLogEventList* log) {
  FillPopup(FindPaneAs<kit::PopupMenu>(ad::kLogFilter), CLogViewText::FilterItems(), 1);
  FillPopup(FindPaneAs<kit::PopupMenu>(ad::kLogSort), CLogViewText::SortItems(), 0);
  view_.Show(log);
  ShowText();
  show();
}

void LogViewDialog::ShowText() {
  FindPaneAs<kit::TextView>(ad::kLogText, kit::kErrAssert).SetText(view_.Text());
}

void LogViewDialog::ListenToMessage(kit::MessageT message, void* param) {
  switch (message) {
    case ad::kLogFilterChosen:
      if (view_.ChooseFilterItem(FindPaneAs<kit::PopupMenu>(ad::kLogFilter).GetValue())) ShowText();
      return;
    case ad::kLogSortChosen:
      if (view_.ChooseSortItem(FindPaneAs<kit::PopupMenu>(ad::kLogSort).GetValue())) ShowText();
      return;
    case ad::kCloseLog:
      PassUp(message);
      return;
    default:
      ModelessDialog::ListenToMessage(message, param);
  }
}

// ---- One site ----

SiteDialog::SiteDialog(QWidget* parent)
    : ModelessDialog(layout::kSiteDialog, parent, ad::kSiteCancel),
      table_(&FindPaneAs<CheckGridTable>(ad::kAccessTable)) {
  FindPaneAs<kit::EditField>(ad::kSiteName, kit::kErrAssert)
      .SetMaxBytes(sizeof SSiteRecord::name - 1);
  SetColumnWidths(*table_, *this, 2);
  SetDefaultButton(8);
  SetCancelButton(9);
  // The grid is bound once by address; a change of input is shown by Rebuild in ShowGrid, not by a
  // new binding. A click repaints only if the editor answers that the row was toggled.
  table_->Bind(&editor_.Grid(), [this](int32_t row) {
    if (editor_.ToggleRow(row)) table_->viewport()->update();
  });
}

void SiteDialog::SetSite(SSiteRecord* site, CMultiConnectionManager* inputs) {
  FindPaneAs<kit::EditField>(ad::kSiteName, kit::kErrAssert).SetText(site->name);
  FindPaneAs<kit::CheckBox>(ad::kSiteOption1, kit::kErrAssert)
      .SetValueSilently(site->siteOption1 ? 1 : 0);
  FindPaneAs<kit::CheckBox>(ad::kSiteOption2, kit::kErrAssert)
      .SetValueSilently(site->siteOption2 ? 1 : 0);
  editor_.SetSite(site, inputs);
  FillPopup(FindPaneAs<kit::PopupMenu>(ad::kSiteInputs), editor_.InputNames(), 0);
  // Without inputs there is no chosen one to show. Otherwise ShowGrid replaces the popup's
  // starting 0 with the editor's chosen input.
  if (editor_.InputCount() > 0) ShowGrid();
  show();
}

void SiteDialog::ShowGrid() {
  // The popup follows the editor, not the reverse: after a refused choice this puts the earlier
  // input back.
  FindPaneAs<kit::PopupMenu>(ad::kSiteInputs).SetValueSilently(editor_.ChosenInput());
  FindPane(ad::kAccessRefresh).Widget()->setEnabled(editor_.HasList());
  table_->Rebuild();
}

// The name and options stay in their panes until this call reads them. The access grid needs no
// reading, since its toggles go straight to the editor.
bool SiteDialog::SaveSite() {
  return editor_.SaveSite(
      FindPaneAs<kit::EditField>(ad::kSiteName, kit::kErrAssert).GetText(),
      FindPaneAs<kit::CheckBox>(ad::kSiteOption1, kit::kErrAssert).GetValue() == 1,
      FindPaneAs<kit::CheckBox>(ad::kSiteOption2, kit::kErrAssert).GetValue() == 1);
}

void SiteDialog::ListenToMessage(kit::MessageT message, void* param) {
  switch (message) {
    case ad::kSiteInputChosen:
      // A list that could not be saved keeps its input chosen.
      if (editor_.ChooseInput(FindPaneAs<kit::PopupMenu>(ad::kSiteInputs).GetValue()) !=
          InputChoice::kUnchanged)
        ShowGrid();
      return;
    case ad::kAccessRefreshed:
      if (editor_.Refresh()) ShowGrid();
      return;
    case ad::kSiteOK:
    case ad::kSiteCancel:
      // OK saves nothing here: the manager's ObeyCommand receives it and runs Accept, so a refused
      // site can stay open.
      PassUp(message);
      return;
    default:
      ModelessDialog::ListenToMessage(message, param);
  }
}

bool SiteDialog::ObeyCommand(kit::CommandT command, void* param) {
  // Answered here so that it does not travel on to the site manager and the user dialog above it.
  if (command == ad::kCloseSites) return true;
  return ModelessDialog::ObeyCommand(command, param);
}

void SiteDialog::FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) {
  // The base is not asked, so every command except About is reported as disabled.
  status.enabled = command == kit::kCmdAbout;
}

// ---- One user ----

UserDialog::UserDialog(QWidget* parent)
    : ModelessDialog(layout::kUserDialog, parent, ad::kUserCancel) {
  SetDefaultButton(9);
  SetCancelButton(10);
  for (kit::PaneIDT id : {ad::kPassword, ad::kConfirmation})
    FindPaneAs<kit::EditField>(id, kit::kErrAssert).setEchoMode(QLineEdit::Password);
  // One limit, the size of the user name field less its end byte, holds for all three fields.
  for (kit::PaneIDT id : {ad::kUserName, ad::kPassword, ad::kConfirmation})
    FindPaneAs<kit::EditField>(id, kit::kErrAssert).SetMaxBytes(sizeof SUserRecord::userName - 1);
}

void UserDialog::SetUser(SUserRecord* user, CUserList* users, CSiteList* sites,
                         CMultiConnectionManager* inputs) {
  // Kept only for the site manager that kOpenSites may open later.
  users_ = users;
  sites_ = sites;
  inputs_ = inputs;
  editor_.SetUser(user, sites);
  const SUserFields fields = editor_.Fields();
  FindPaneAs<kit::EditField>(ad::kUserName, kit::kErrAssert).SetText(fields.name);
  FindPaneAs<kit::EditField>(ad::kPassword, kit::kErrAssert).SetText(fields.password);
  FindPaneAs<kit::EditField>(ad::kConfirmation, kit::kErrAssert).SetText(fields.confirmation);
  FindPaneAs<kit::CheckBox>(ad::kDeleteRight, kit::kErrAssert).SetValueSilently(fields.canDelete);
  FindPaneAs<kit::CheckBox>(ad::kOutputRight, kit::kErrAssert).SetValueSilently(fields.canOutput);
  FindPaneAs<kit::CheckBox>(ad::kAdminRight, kit::kErrAssert).SetValueSilently(fields.isAdmin);
  // The Administrator keeps its name, rights and site.
  const bool open = !editor_.IsAdministrator();
  // The password fields are not in this list, so they stay open for the Administrator too. Setting
  // the state both ways also enables the panes again if the dialog is given another user.
  for (kit::PaneIDT id : {ad::kUserName, ad::kDeleteRight, ad::kOutputRight, ad::kAdminRight,
                          ad::kUserSite, ad::kSitesButton})
    FindPane(id).Widget()->setEnabled(open);
  FillSites();
  show();
}

// Runs again after the site manager has saved, because the list of sites may have changed by then.
void UserDialog::FillSites() {
  FillPopup(FindPaneAs<kit::PopupMenu>(ad::kUserSite), editor_.SiteNames(),
            editor_.Fields().siteItem);
}

// Gathers the panes into one set of fields and leaves the verdict to the editor; a check box
// counts as set only at value 1.
bool UserDialog::Validate() {
  SUserFields fields;
  fields.name = FindPaneAs<kit::EditField>(ad::kUserName, kit::kErrAssert).GetText();
  fields.password = FindPaneAs<kit::EditField>(ad::kPassword, kit::kErrAssert).GetText();
  fields.confirmation = FindPaneAs<kit::EditField>(ad::kConfirmation, kit::kErrAssert).GetText();
  fields.canDelete = FindPaneAs<kit::CheckBox>(ad::kDeleteRight, kit::kErrAssert).GetValue() == 1;
  fields.canOutput = FindPaneAs<kit::CheckBox>(ad::kOutputRight, kit::kErrAssert).GetValue() == 1;
  fields.isAdmin = FindPaneAs<kit::CheckBox>(ad::kAdminRight, kit::kErrAssert).GetValue() == 1;
  fields.siteItem = FindPaneAs<kit::PopupMenu>(ad::kUserSite).GetValue();
  return editor_.Validate(fields);
}

void UserDialog::ListenToMessage(kit::MessageT message, void* param) {
  switch (message) {
    case ad::kOpenSites:
      // One site manager at a time: a second press brings the open one to the front.
      if (siteManager_) {
        siteManager_->raise();
        return;
      }
      siteManager_ = kit::MakeChild<SiteManagerDialog>(this);  // deleted by CloseLater or with this
      // Without this the manager's kCloseSites would not come back to ObeyCommand below, which
      // saves and closes it.
      siteManager_->SetSuperCommander(this);
      siteManager_->SetLists(users_, sites_, inputs_);
      return;
    case ad::kUserOK:
    case ad::kUserCancel:
      PassUp(message);
      return;
    default:
      ModelessDialog::ListenToMessage(message, param);
  }
}

bool UserDialog::ObeyCommand(kit::CommandT command, void* param) {
  switch (command) {
    case ad::kCloseUsers:
      return true;
    case ad::kCloseSites:
      // Only the manager now open may close itself; a command from any other sender is answered
      // but changes nothing.
      if (siteManager_ == nullptr || param != siteManager_.data()) return true;
      // Saving comes before closing, while the manager is still held. A failed save brings a
      // warning and leaves the popup as it was; the manager closes either way.
      if (siteManager_->Save())
        FillSites();
      else
        ShowWarningText(TranslateText("Error saving information"));
      siteManager_->CloseLater();
      // The object lives on until the event loop deletes it, so the pointer is cleared now;
      // otherwise the next kOpenSites would raise the hidden window instead of making a new one.
      siteManager_ = nullptr;
      return true;
    default:
      return ModelessDialog::ObeyCommand(command, param);
  }
}

void UserDialog::FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) {
  status.enabled = command == kit::kCmdAbout;
}

// ---- The record managers ----

template <class ModelT, class ChildT>
RecordManagerDialog<ModelT, ChildT>::RecordManagerDialog(kit::PaneIDT layoutId, QWidget* parent,
                                                         const Messages& messages)
    : ModelessDialog(layoutId, parent, messages.close),
      messages_(messages),
      table_(&FindPaneAs<RecordTable>(ad::kTable)) {
  SetColumnWidths(*table_, *this, messages_.columns);
  // The table asks the model for each cell's text, so a changed record needs only a repaint, while
  // added or deleted records also need InsertRows or RemoveRows to keep the row counts equal.
  table_->Bind([this](int32_t row, int32_t col) { return model_.CellText(row, col); },
               [this](int32_t row) { return model_.IsCurrentRow(row); });
}

template <class ModelT, class ChildT>
void RecordManagerDialog<ModelT, ChildT>::SetLists(CUserList* users, CSiteList* sites,
                                                   CMultiConnectionManager* inputs) {
  // The model comes first, since the table size is read from it.
  model_.Set(users, sites, inputs);
  table_->SetTableSize(model_.RowCount(), messages_.columns);
  UpdateButtons();
  show();
}

template <class ModelT, class ChildT>
void RecordManagerDialog<ModelT, ChildT>::UpdateButtons() {
  FindPane(ad::kDeleteButton).Widget()->setEnabled(model_.CanDelete(table_->SelectedRows()));
}

// Shows the record in a new child, replacing any open one. A null record, when the model has
// nothing to add or edit, opens nothing and leaves the present child alone.
template <class ModelT, class ChildT>
void RecordManagerDialog<ModelT, ChildT>::OpenChildWith(Record* record) {
  if (record == nullptr) return;
  // BeginAdd or BeginEdit has already run as the argument of this call, so the model is on the new
  // record; the old child goes without a cancel command.
  if (child_) child_->CloseLater();
  child_ = kit::MakeChild<ChildT>(this);  // deleted by CloseLater or with this dialog
  child_->SetSuperCommander(this);
  ShowInChild(*child_, record);
}

template <class ModelT, class ChildT>
void RecordManagerDialog<ModelT, ChildT>::EndChild() {
  if (child_) child_->CloseLater();
  child_ = nullptr;
  UpdateButtons();
}

template <class ModelT, class ChildT>
void RecordManagerDialog<ModelT, ChildT>::DeleteSelected() {
  if (!AskOKCancelQuestion(TranslateText(messages_.deleteQuestion))) return;
  // The first selected row is looked up afresh on each turn because removing a row moves the later
  // ones up: with rows 2 and 4 selected, row 2 goes and the old row 4 is then found as row 3.
  for (int32_t row = FirstSelectedRow(*table_); row > 0; row = FirstSelectedRow(*table_)) {
    // A refusal ends the run; the same row would otherwise be found again forever. Rows deleted
    // before it stay deleted.
    if (!model_.DeleteRow(row)) return;
    table_->RemoveRows(1, row);
  }
  UpdateButtons();
}

template <class ModelT, class ChildT>
void RecordManagerDialog<ModelT, ChildT>::ListenToMessage(kit::MessageT message, void* param) {
  // The messages are values held in messages_, not constants, so a switch cannot be used.
  if (message == messages_.add) {
    OpenChildWith(model_.BeginAdd());
  } else if (message == messages_.edit) {
    OpenChildWith(model_.BeginEdit(FirstSelectedRow(*table_)));
  } else if (message == messages_.remove) {
    DeleteSelected();
  } else if (message == messages_.selection) {
    UpdateButtons();
  } else if (message == messages_.doubleClick) {
    // ObeyCommand turns a double click into the edit message and calls back here, so both ways of
    // editing share one path.
    ObeyCommand(message, param);
  } else if (message == messages_.close) {
    PassUp(message);
  } else {
    ModelessDialog::ListenToMessage(message, param);
  }
}

template <class ModelT, class ChildT>
bool RecordManagerDialog<ModelT, ChildT>::ObeyCommand(kit::CommandT command, void* param) {
  if (command == messages_.doubleClick) {
    ListenToMessage(messages_.edit, nullptr);
  } else if (command == messages_.childOK || command == messages_.childCancel) {
    // The parameter is the sender from PassUp; a child that has already been replaced must not
    // commit or cancel the present child's record. The addresses match as long as ModelessDialog
    // is the first base of the child's class.
    if (child_ == nullptr || param != child_.data()) return true;
    if (command == messages_.childOK) {
      // A child that is not accepted stays open with its input, yet the command still counts as
      // handled.
      if (!Accept(*child_)) {
        UpdateButtons();
        return true;
      }
      // Commit answers a row only for a new record; an edit answers nothing and just gets the
      // repaint. InsertRows takes the row to insert after, so a record added as row 4 is inserted
      // after row 3.
      if (std::optional<int32_t> added = model_.Commit()) table_->InsertRows(1, *added - 1);
      table_->viewport()->update();
    } else {
      model_.Cancel();
    }
    // Comes after Commit or Cancel, so that the buttons are updated from the model's final state.
    EndChild();
  } else if (command == messages_.selection) {
    UpdateButtons();
  } else {
    return ModelessDialog::ObeyCommand(command, param);
  }
  return true;
}

template <class ModelT, class ChildT>
bool RecordManagerDialog<ModelT, ChildT>::HandleKeyPress(const kit::KeyEvent& key) {
  // Arrow keys stop here, even those that move nothing; other keys go to the base.
  if (MoveSelectionByKey(*table_, key)) {
    UpdateButtons();
    return true;
  }
  return ModelessDialog::HandleKeyPress(key);
}

// The member templates are defined in this file, so other files can link only to the managers
// instantiated here; a further kind of manager needs its own line.
template class RecordManagerDialog<CSiteManagerModel, SiteDialog>;
template class RecordManagerDialog<CUserManagerModel, UserDialog>;

// The childOK and childCancel entries must be the messages SiteDialog passes up, or its buttons
// would do nothing here. The entries keep the order of the fields in Messages, as designated
// initializers require.
SiteManagerDialog::SiteManagerDialog(QWidget* parent)
    : RecordManagerDialog(layout::kSiteManager, parent,
                          {.add = ad::kAddSite,
                           .edit = ad::kEditSite,
                           .remove = ad::kDeleteSites,
                           .selection = ad::kSiteSelection,
                           .doubleClick = ad::kSiteDoubleClick,
                           .close = ad::kCloseSites,
                           .childOK = ad::kSiteOK,
                           .childCancel = ad::kSiteCancel,
                           .deleteQuestion = "Are you sure you want to delete these Sites?",
                           .columns = 2}) {}

void SiteManagerDialog::ShowInChild(SiteDialog& child, SSiteRecord* site) {
  child.SetSite(site, model_.Inputs());
}

UserManagerDialog::UserManagerDialog(QWidget* parent)
    : RecordManagerDialog(layout::kUserManager, parent,
                          {.add = ad::kAddUser,
                           .edit = ad::kEditUser,
                           .remove = ad::kDeleteUsers,
                           .selection = ad::kUserSelection,
                           .doubleClick = ad::kUserDoubleClick,
                           .close = ad::kCloseUsers,
                           .childOK = ad::kUserOK,
                           .childCancel = ad::kUserCancel,
                           .deleteQuestion = "Are you sure you want to delete these Users?",
                           .columns = 3}) {}

// The user dialog gets the site list and inputs as well, because it can open a site manager of its
// own on them.
void UserManagerDialog::ShowInChild(UserDialog& child, SUserRecord* user) {
  child.SetUser(user, model_.Users(), model_.Sites(), model_.Inputs());
}

// ---- Page setups ----

PageSetupsDialog::PageSetupsDialog(QWidget* parent)
    : ModelessDialog(layout::kPageSetups, parent, ad::kClosePageSetups),
      table_(&FindPaneAs<CheckGridTable>(ad::kHeldTable)) {
  SetColumnWidths(*table_, *this, 2);
  table_->Bind(&editor_.Grid(), [this](int32_t row) {
    // Toggles the grid directly, where SiteDialog goes through its editor's ToggleRow.
    if (editor_.Grid().Toggle(row)) table_->viewport()->update();
  });
}

void PageSetupsDialog::SetInputs(CMultiConnectionManager* inputs) {
  editor_.SetInputs(inputs);
  FillPopup(FindPaneAs<kit::PopupMenu>(ad::kRipInputs), editor_.InputNames(), 0);
  // As in SiteDialog, the grid is shown only if there is an input to choose.
  if (editor_.InputCount() > 0) ShowGrid();
  show();
}

void PageSetupsDialog::ShowGrid() {
  // Restores the editor's input in the popup, which matters when ChooseInput did not take the new
  // one.
  FindPaneAs<kit::PopupMenu>(ad::kRipInputs).SetValueSilently(editor_.ChosenInput());
  FindPane(ad::kHeldRefresh).Widget()->setEnabled(editor_.HasList());
  table_->Rebuild();
}

void PageSetupsDialog::ListenToMessage(kit::MessageT message, void* param) {
  switch (message) {
    case ad::kRipInputChosen:
      if (editor_.ChooseInput(FindPaneAs<kit::PopupMenu>(ad::kRipInputs).GetValue()) !=
          InputChoice::kUnchanged)
        ShowGrid();
      return;
    case ad::kHeldRefreshed:
      if (editor_.Refresh()) ShowGrid();
      return;
    case ad::kClosePageSetups:
      // The dialog neither saves nor hides itself here; the commander gets it as the parameter.
      PassUp(message);
      return;
    default:
      ModelessDialog::ListenToMessage(message, param);
  }
}

}  // namespace viewer
