/*
 * Shows a colour library as a table in a modeless window, where it is edited or one colour is
 * chosen. RunColorLibraryStage opens, saves and closes the window, and SetLibrary fills it.
 * Messages from the buttons and the table reach ListenToMessage, which starts an edit or passes a
 * closing command up to the application. The library's change count ties the rows to the library:
 * the window's own edits note it through RowsMatchLibrary, and SpendTime rebuilds the rows when it
 * has moved on. UpdateButtons turns the selection into enabled buttons and the library's current
 * index.
 */
#include "ui/ColorLibrary.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <algorithm>
#include <memory>

#include "colour/ColorLibrary.h"
#include "foundation/Translate.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/Volumes.h"
#include "ui/AdminTables.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/logic/ColorLibraryModel.h"

namespace viewer {
namespace {

namespace cp = colorpane;
namespace cl = colorlib;

// One row at a time, whatever the modifiers.
class SingleRowSelector : public RowSelector {
 public:
  void ClickSelect(const kit::TableCell& cell, const kit::MouseEvent&) override {
    UnselectAllCells();
    SelectCell(cell);
  }
};

// The narrower text of cells whose text does not fit.
QFont NarrowFont(const QFont& font) {
  // A font above 2 points loses 1.5, so 12 becomes 10.5; a smaller one keeps its size, since the
  // subtraction could bring it to zero or below.
  QFont narrow = font;
  narrow.setPointSizeF(font.pointSizeF() > 2 ? font.pointSizeF() - 1.5 : font.pointSizeF());
  return narrow;
}

// Clamps first, because converting an out-of-range float to an integer is undefined. The fraction
// is cut, not rounded: 0.5 gives 32767.5 and so 32767, while 1.0 and above give 65535.
uint16_t Component16(float component) {
  return static_cast<uint16_t>(std::clamp(component, 0.0f, 1.0f) * 65535.0f);
}

// Asks for one string in the dialog of that layout; the text comes back cut
// to fieldSize - 1 bytes.
bool AskOneString(kit::PaneIDT layoutId, std::string& text, bool name) {
  // The layout must be registered by now. Buttons 2 and 3 are its OK and Cancel, and `text` is
  // written only after OK, so a cancelled dialog leaves the caller's string as it was.
  kit::Dialog dialog(layoutId);
  kit::BuildLayout(layoutId, &dialog, &dialog);
  dialog.setWindowTitle(
      QString::fromUtf8(TranslateText(kit::Registrar::GetLayout(layoutId).title.c_str())));
  dialog.SetDefaultButton(2);
  dialog.SetCancelButton(3);
  auto& field = dialog.FindPaneAs<kit::EditField>(cp::kStringField, kit::kErrAssert);
  // One byte of the colour's fixed-size field is kept for the terminating null.
  field.SetMaxBytes((name ? NamedColor::kNameSize : NamedColor::kAliasSize) - 1);
  field.SetText(text);
  field.selectAll();
  field.setFocus();
  if (kit::RunModal(dialog) != kit::kMsgOK) return false;
  text = name ? cl::NameFieldText(field.GetText()) : cl::AliasFieldText(field.GetText());
  return true;
}

}  // namespace

// ---- The table ----

ColorTable::ColorTable(QWidget* parent, kit::PaneIDT id)
    : kit::TableView(parent, id, cp::kSelectionChanged, cp::kEditByDoubleClick) {
  SetTableSize(0, cl::kColumns);
  SetRowHeight(18);
  for (int col = 1; col <= cl::kColumns; ++col) SetColWidth(col, 50);
  // Also gives rows_ its first selector, without which SelectedRows would follow a null pointer.
  SetSingleSelection(false);
  SetCellDrawer([this](QPainter& painter, const kit::TableCell& cell, const QRect& frame,
                       bool selected) { DrawCell(painter, cell, frame, selected); });
}

void ColorTable::SetLibrary(ColorLibrary* library, int32_t mode) {
  library_ = library;
  mode_ = mode;
}

void ColorTable::SetSingleSelection(bool single) {
  std::unique_ptr<RowSelector> rows =
      single ? std::make_unique<SingleRowSelector>() : std::make_unique<RowSelector>();
  // The plain pointer is taken before the move empties `rows`. It has to be renewed with each new
  // selector, as SelectedRows reads the selection through it.
  rows_ = rows.get();
  SetSelector(std::move(rows));
}

std::vector<int32_t> ColorTable::SelectedRows() const {
  return rows_->SelectedRows();
}

void ColorTable::SelectOnlyRow(int32_t row) {
  Selector().UnselectAllCells();
  // A row outside 1 to the row count leaves nothing selected; row 0 therefore simply clears the
  // selection.
  if (row >= 1 && row <= CountRows()) {
    Selector().SelectCell({row, 1});
    ScrollCellIntoView({row, 1});
  }
  viewport()->update();
}

void ColorTable::DrawCell(QPainter& painter, const kit::TableCell& cell, const QRect& frame,
                          bool selected) const {
  if (selected) painter.fillRect(frame, palette().color(QPalette::Highlight));
  // Rows count from 1 and colours from 0. The row check matters while the library has shrunk and
  // SpendTime has not yet rebuilt the rows.
  if (library_ == nullptr || cell.row > library_->GetCount()) return;
  const NamedColor& colour = library_->GetColor(cell.row - 1);
  if (cell.col == cl::kSwatchColumn) {
    const bool lit = isEnabled() && isActiveWindow();
    auto shade = [lit](float c) {
      const uint32_t value = Component16(c);
      // In an inactive or disabled window each component moves halfway to white: 0 becomes 32767
      // and 65535 stays. The sum needs 32 bits, as it can reach 131070.
      return lit ? value : (value + 65535u) / 2;
    };
    const QColor fill = kit::ToQColor(
        {uint16_t(shade(colour.red)), uint16_t(shade(colour.green)), uint16_t(shade(colour.blue))});
    const QRect swatch = frame.adjusted(10, 3, -10, -3);
    painter.fillRect(swatch, fill);
    painter.setPen(Qt::black);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's right and
    // bottom, so it is shrunk to stay on the swatch. A cell of 64 by 18 has a swatch of 44 by 12.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    return;
  }
  std::string text = cl::CellText(colour, cell.col);
  QFont font = this->font();
  // Only names and aliases are fitted. Text that with its margin reaches the cell's width is set
  // in the smaller font, then FitCellText fits it by measuring candidates in that same font.
  if (cell.col == cl::kNameColumn || cell.col == cl::kAliasColumn) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(QString::fromStdString(text)) + cl::kTextMargin >=
        frame.width()) {
      font = NarrowFont(font);
      const QFontMetrics narrow(font);
      text = cl::FitCellText(text, cell.col, frame.width(), [&](const std::string& shown) {
        return narrow.horizontalAdvance(QString::fromStdString(shown));
      });
    }
  }
  painter.setFont(font);
  painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
  // The point is the text's baseline, not its top: 14 pixels down suits the row height of 18 set
  // in the constructor.
  painter.drawText(frame.topLeft() + QPoint(4, 14), QString::fromStdString(text));
}

bool ColorTable::event(QEvent* event) {
  // The swatches are lightened while the window is not active: they are
  // drawn anew as it comes to the front and as it leaves it, which nothing
  // else asks for where the style draws both states alike. A window comes
  // to the front after it shows, so the first drawing is the inactive one.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
    viewport()->update();
  return kit::TableView::event(event);
}

// ---- The dialog ----

ColorLibraryDialog::ColorLibraryDialog(QWidget* parent)
    : kit::Dialog(layout::kColorLibrary, "", parent) {
  SetEndMessages({});
  setModal(false);
  kit::BuildLayout(layout::kColorLibrary, this, nullptr);
  setWindowTitle(QString::fromUtf8(
      TranslateText(kit::Registrar::GetLayout(layout::kColorLibrary).title.c_str())));
  table_ = &FindPaneAs<ColorTable>(cp::kTable);
  // Column 1 takes its width from header pane 100 and column 6 from pane 105, so the headers stay
  // above their columns.
  for (int col = 1; col <= cl::kColumns; ++col)
    table_->SetColWidth(col, FindPane(cp::kColumnHeader1 + col - 1).Widget()->width());
  table_->SetKeyHandler([this](const kit::KeyEvent& key) { return HandleKeyPress(key); });
  // A listed pane that is no Broadcaster makes the reference cast throw std::bad_cast here, rather
  // than stay silent later.
  for (kit::PaneIDT id : kit::Registrar::GetLayout(layout::kColorLibrary).listenTo)
    dynamic_cast<kit::Broadcaster&>(FindPane(id)).AddListener(this);
}

ColorLibraryDialog::~ColorLibraryDialog() = default;

// Works for a new window and for one already open. The library must not be null, as it is used
// without a check.
void ColorLibraryDialog::SetLibrary(ColorLibrary* library, int32_t mode) {
  library_ = library;
  mode_ = mode;
  table_->SetLibrary(library, mode);
  library_->SetCurrentIndex(-1);
  // Messages sent while the rows and selector are replaced are ignored; UpdateButtons brings the
  // buttons up to date before listening starts again.
  listening_ = false;
  table_->SetSingleSelection(mode != cl::kEditMode);
  RebuildRows();
  FindPaneAs<kit::CheckBox>(cp::kUseLibraryColors)
      .SetValueSilently(library_->GetUseLibraryColors() ? 1 : 0);
  FindPaneAs<kit::CheckBox>(cp::kAddNewColors)
      .SetValueSilently(library_->GetAddNewColors() ? 1 : 0);
  UpdateButtons(true);
  listening_ = true;
  const bool options = cl::ModeButtons(mode).showsOptions;
  FindPane(cp::kUseLibraryColors).Widget()->setVisible(options);
  FindPane(cp::kAddNewColors).Widget()->setVisible(options);
  // Idle work and remote commands wait while the window is open.
  CMacCoreHelper::SetModalState(true);
  StartIdling();
  show();
}

// The options are set before the save, so they stay changed in memory even when Save fails and the
// window remains open.
bool ColorLibraryDialog::SaveOptions(ColorLibrary* library) {
  library->SetUseLibraryColors(FindPaneAs<kit::CheckBox>(cp::kUseLibraryColors).GetValue() != 0);
  library->SetAddNewColors(FindPaneAs<kit::CheckBox>(cp::kAddNewColors).GetValue() != 0);
  return library->Save();
}

void ColorLibraryDialog::UpdateButtons(bool firstTime) {
  const std::vector<int32_t> rows = table_->SelectedRows();
  // Row numbers name the right colours only while the rows match the library. After a change made
  // elsewhere the earlier ids are kept, so that SpendTime can find those colours again.
  if (library_ != nullptr && shownChanges_ == library_->GetChangeCount()) {
    selectedIds_.clear();
    for (int32_t row : rows)
      if (row >= 1 && row <= library_->GetCount())
        selectedIds_.push_back(library_->GetColor(row - 1).id);
  }
  const cl::SSelectionButtons buttons = cl::SelectionButtons(rows);
  if (library_ != nullptr) library_->SetCurrentIndex(buttons.currentIndex);
  FindPane(cl::button::kAdd).Widget()->setEnabled(buttons.add);
  FindPane(cl::button::kEdit).Widget()->setEnabled(buttons.edit);
  FindPane(cl::button::kDelete).Widget()->setEnabled(buttons.remove);
  FindPane(cl::button::kUse).Widget()->setEnabled(buttons.use);
  // The set of buttons depends on the mode alone, so it is arranged once per SetLibrary; later
  // calls only enable and disable.
  if (!firstTime) return;
  const cl::SModeButtons mode = cl::ModeButtons(mode_);
  for (int32_t id : mode.shown) FindPane(id).Widget()->show();
  for (int32_t id : mode.hidden) FindPane(id).Widget()->hide();
  SetDefaultButton(mode.defaultButton);
  SetCancelButton(mode.cancelButton);
  if (auto* button = dynamic_cast<QPushButton*>(FindPane(mode.defaultButton).Widget()))
    button->setDefault(true);
}

bool ColorLibraryDialog::ChooseColor(NamedColor& colour) {
  const kit::RGBColor start{Component16(colour.red), Component16(colour.green),
                            Component16(colour.blue)};
  kit::RGBColor chosen;
  if (!kit::GetStandardDialogs().PickColor(TranslateText("Choose a color:"), start, chosen))
    return false;
  // Reached only after a confirmed choice; on cancel the colour keeps its components. Dividing by
  // 65535 maps the picker's range back to 0 to 1.
  colour.red = float(chosen.red) / 65535.0f;
  colour.green = float(chosen.green) / 65535.0f;
  colour.blue = float(chosen.blue) / 65535.0f;
  return true;
}

// Undoes what SetLibrary began: idling and the modal flag. Hiding comes before the deferred
// deletion so that FindColorLibraryDialog no longer finds this window. Deletion has to wait
// because the call can come from within the window's own message handling.
void ColorLibraryDialog::CloseLater() {
  StopIdling();
  listening_ = false;
  CMacCoreHelper::SetModalState(false);
  hide();
  deleteLater();
}

void ColorLibraryDialog::closeEvent(QCloseEvent* event) {
  // Qt must not close the window itself: the command goes up, and the core's stage 2 or 3 closes
  // it through CloseLater.
  event->ignore();
  // The close box does what the mode's cancel button does.
  PassUp(mode_ == cl::kEditMode ? cp::kDone : cp::kClose);
}

void ColorLibraryDialog::PassUp(kit::CommandT command) {
  // The qualified call skips this class's own ObeyCommand. The window travels as a void pointer,
  // so the receiver has to cast it back to ColorLibraryDialog.
  kit::Commander::ObeyCommand(command, this);
}

void ColorLibraryDialog::RebuildRows() {
  table_->Selector().UnselectAllCells();
  table_->SetTableSize(library_ != nullptr ? library_->GetCount() : 0, cl::kColumns);
  table_->viewport()->update();
  RowsMatchLibrary();
}

// Call it after a change to the library has been carried over to the table as well. Called too
// early, it would hide a difference from SpendTime; left out, it costs a needless rebuild.
void ColorLibraryDialog::RowsMatchLibrary() {
  if (library_ != nullptr) shownChanges_ = library_->GetChangeCount();
}

void ColorLibraryDialog::SpendTime() {
  if (library_ == nullptr || library_->GetChangeCount() == shownChanges_) return;
  // A copy, because a selection message during the loop below would have UpdateButtons rewrite
  // selectedIds_. Ids survive a shift of rows; colours no longer in the library are just not
  // selected again.
  const std::vector<int32_t> ids = selectedIds_;
  RebuildRows();
  for (int32_t index = 0; index < library_->GetCount(); ++index)
    if (std::find(ids.begin(), ids.end(), library_->GetColor(index).id) != ids.end())
      table_->Selector().SelectCell({index + 1, 1});
  UpdateButtons(false);
}

void ColorLibraryDialog::SelectRow(int32_t row) {
  table_->SelectOnlyRow(row);
  UpdateButtons(false);
}

bool ColorLibraryDialog::AskNameAndAlias(NamedColor& colour) {
  std::string name = colour.name;
  if (!AskOneString(layout::kColorName, name, true)) return false;
  std::string alias = colour.alias;
  if (!AskOneString(layout::kColorAlias, alias, false)) return false;
  // Both strings are asked for before either is stored, so cancelling the alias also drops the new
  // name.
  colour.SetName(name.c_str());
  colour.SetAlias(alias.c_str());
  return true;
}

bool ColorLibraryDialog::Append(const NamedColor& colour) {
  const int32_t count = library_->GetCount();
  if (!library_->InsertColor(count, colour)) return false;
  // With 5 colours the new one gets index 5 and row 6. The change count is noted before the row is
  // selected, so that UpdateButtons records the new colour's id.
  table_->InsertRows(1, count);
  RowsMatchLibrary();
  SelectRow(count + 1);
  return true;
}

void ColorLibraryDialog::AddOrEdit(bool add) {
  const int32_t row = table_->Selector().GetFirstSelectedCell().row;
  if (!add && (row < 1 || row > library_->GetCount())) return;
  // Works on a copy: the library changes only after name, alias and colour have all been
  // confirmed.
  NamedColor colour = add ? NamedColor() : library_->GetColor(row - 1);
  if (!AskNameAndAlias(colour) || !ChooseColor(colour)) return;
  if (add) {
    Append(colour);
    return;
  }
  library_->ReplaceColor(row - 1, colour);
  RowsMatchLibrary();
  SelectRow(row);
}

void ColorLibraryDialog::Pick() {
  NamedColor colour;
  if (!ChooseColor(colour)) return;
  if (AskYesNoQuestion(TranslateText("Would you like to add this color to the color library?"))) {
    // The new row stays selected for the operator to confirm.
    if (AskNameAndAlias(colour)) Append(colour);
    return;
  }
  // One past the last colour: the library answers with its default colour.
  library_->SetDefaultColor(colour);
  // Set directly before the command goes up, since UpdateButtons would put the index back to the
  // selected row.
  library_->SetCurrentIndex(library_->GetCount());
  PassUp(cp::kUse);
}

void ColorLibraryDialog::DeleteSelected() {
  if (!AskYesNoQuestion(TranslateText("Are you sure you want to delete these Colors?"))) return;
  for (;;) {
    // The first selected row is asked for anew each time, because removal moves later rows up:
    // with rows 2 and 4 selected, removing row 2 makes the other one row 3. The loop counts on
    // RemoveRows to carry the selection along.
    const int32_t row = table_->Selector().GetFirstSelectedCell().row;
    if (row < 1) break;
    if (!library_->RemoveColor(row - 1)) {
      // The table no longer matches the library: show what the library holds.
      RebuildRows();
      break;
    }
    table_->RemoveRows(1, row);
    RowsMatchLibrary();
  }
  table_->viewport()->update();
  UpdateButtons(false);
}

void ColorLibraryDialog::Import() {
  std::string chosen;
  if (!kit::GetStandardDialogs().ChooseFile(TranslateText("Import Colors"), chosen)) return;
  const std::optional<std::string> hfs = platform::PosixToHfs(chosen);
  // Colours read before a faulty line stay, so the table shows the library
  // either way; the operator is told that the file was not read whole.
  const bool imported =
      hfs && hfs->size() <= platform::kMaxHfsPath && library_->ImportTextFile(hfs->c_str());
  RebuildRows();
  UpdateButtons(false);
  if (!imported)
    ShowWarningText(TranslateText(
        "The colours could not all be imported: the file is missing, too large or has a "
        "line that is not a colour."));
}

void ColorLibraryDialog::ListenToMessage(kit::MessageT message, void* param) {
  // Listening is off while SetLibrary fills the window and after CloseLater, when a late message
  // must not touch the library.
  if (!listening_ || library_ == nullptr) return;
  switch (message) {
    case cp::kAdd:
      AddOrEdit(true);
      return;
    case cp::kEdit:
      AddOrEdit(false);
      return;
    case cp::kPick:
      Pick();
      return;
    case cp::kDelete:
      DeleteSelected();
      return;
    case cp::kImport:
      Import();
      return;
    case cp::kSelectionChanged:
      ObeyCommand(cp::kSelectionChanged, param);
      return;
    case cp::kEditByDoubleClick:
      // The table sends one double-click message; the mode decides.
      ObeyCommand(mode_ == cl::kEditMode ? cp::kEditByDoubleClick : cp::kChooseByDoubleClick,
                  param);
      return;
    case cp::kDone:
    case cp::kClose:
    case cp::kUse:
      // The closing messages have the same numbers as the commands, so they go up unchanged.
      PassUp(message);
      return;
    default:
      kit::Dialog::ListenToMessage(message, param);
  }
}

bool ColorLibraryDialog::ObeyCommand(kit::CommandT command, void* param) {
  switch (command) {
    case cp::kChooseByDoubleClick:
      // A double click with no row selected is taken as handled but chooses nothing.
      if (!table_->SelectedRows().empty()) PassUp(cp::kUse);
      return true;
    case cp::kEditByDoubleClick:
      ListenToMessage(cp::kEdit, nullptr);
      return true;
    case cp::kSelectionChanged:
      UpdateButtons(false);
      return true;
    default:
      return kit::Dialog::ObeyCommand(command, param);
  }
}

void ColorLibraryDialog::FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) {
  // With this window as the target, About is the one command it reports as enabled.
  status.enabled = command == kit::kCmdAbout;
}

bool ColorLibraryDialog::HandleKeyPress(const kit::KeyEvent& key) {
  // The test relies on the four arrow codes being consecutive from left to down. Arrow keys are
  // used up even when ArrowTarget gives no row to move to.
  if (key.charCode < kit::keys::kLeftArrow || key.charCode > kit::keys::kDownArrow)
    return kit::Dialog::HandleKeyPress(key);
  const int32_t selected = table_->Selector().GetFirstSelectedCell().row;
  if (const int32_t row = cl::ArrowTarget(key.charCode, selected, table_->CountRows()); row > 0)
    SelectRow(row);
  return true;
}

// ---- The call-back ----

ColorLibraryDialog* FindColorLibraryDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = dynamic_cast<ColorLibraryDialog*>(widget))
      if (!dialog->isHidden()) return dialog;
  return nullptr;
}

bool RunColorLibraryStage(ColorLibrary* library, int32_t stage, int32_t mode, QWidget* parent) {
  if (stage == 1) {
    if (library == nullptr) return false;
    ColorLibraryDialog* dialog = FindColorLibraryDialog();
    if (dialog == nullptr)
      dialog = kit::MakeChild<ColorLibraryDialog>(parent);  // deleted by CloseLater
    dialog->SetLibrary(library, mode);
    return true;
  }
  if (stage != 2 && stage != 3) return false;
  ColorLibraryDialog* dialog = FindColorLibraryDialog();
  kit::ThrowIfNot(dialog != nullptr, kit::kErrNilPointer, "colour library window not open");
  // A null library at stage 2 skips the save, and the window closes with the answer true.
  if (stage == 2 && library != nullptr && !dialog->SaveOptions(library)) return false;
  dialog->CloseLater();
  return stage == 2;
}

}  // namespace viewer
