/*
 * Lets the user move jobs between two lists; the tables only show them, while the lists themselves
 * belong to the CMultiSelectionLists base. RegisterMultiSelectionLayout has to run before a dialog
 * is constructed, because the constructor builds the registered layout and looks its tables up.
 * SetJobList then fills the lists and shows the window. From there on, button and table messages
 * reach ListenToMessage, which changes the lists first, then resizes the tables and works out
 * which buttons are enabled.
 */
#include "ui/MultiSelectionDialog.h"

#include "ui/AdminTables.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;
namespace ms = multiselection;

inline constexpr kit::FourCharCode kJobTable = kit::FourChar("MSTV");

PaneSpec SelectionButton(kit::PaneIDT id, QRect frame, const char* title, kit::MessageT message) {
  return {.classId = cls::kPushButton, .id = id, .frame = frame, .text = title, .message = message};
}

kit::Layout MultiSelectionLayout() {
  kit::Layout layout;
  layout.layoutId = ms::kLayout;
  layout.title = "Select Jobs";
  layout.size = QSize(552, 320);
  // The tables leave 94 pixels between x 228 and 322; the 80-pixel buttons start at 235, so 7
  // pixels stay free on each side. The right table and OK both end at 536 (322 + 214 and 448 +
  // 88), 16 short of the width of 552.
  layout.panes = {
      {.classId = cls::kStaticText,
       .id = ms::kAvailableHeader,
       .frame = QRect(16, 12, 200, 18),
       .text = "Available Jobs"},
      {.classId = cls::kStaticText,
       .id = ms::kChosenHeader,
       .frame = QRect(322, 12, 200, 18),
       .text = "Selected Jobs"},
      {.classId = kJobTable, .id = ms::kAvailableTable, .frame = QRect(16, 32, 212, 230)},
      {.classId = kJobTable, .id = ms::kChosenTable, .frame = QRect(322, 32, 214, 230)},
      SelectionButton(ms::kAddButton, QRect(235, 110, 80, 26), "Add", ms::kAdd),
      SelectionButton(ms::kRemoveButton, QRect(235, 146, 80, 26), "Remove", ms::kRemove),
      SelectionButton(2, QRect(352, 278, 88, 26), "Cancel", ms::kCancel),
      SelectionButton(3, QRect(448, 278, 88, 26), "OK", ms::kOK)};
  layout.listenTo = {
      ms::kAvailableTable, ms::kChosenTable, ms::kAddButton, ms::kRemoveButton, 2, 3};
  return layout;
}

}  // namespace

void RegisterMultiSelectionLayout() {
  // Both tables share this class and its message, so a listener has to tell them apart by the
  // message's param.
  kit::Registrar::RegisterClass(kJobTable, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<RecordTable>(p, s.id, ms::kSelectionChanged, 0);
  });
  kit::Registrar::RegisterLayout(ms::kLayout, MultiSelectionLayout);
}

MultiSelectionDialog::MultiSelectionDialog(QWidget* parent) : kit::Dialog(ms::kLayout, "", parent) {
  kit::BuildLayout(ms::kLayout, this, this);
  setWindowTitle(QString::fromStdString(kit::Registrar::GetLayout(ms::kLayout).title));
  SetEndMessages({ms::kCancel, ms::kOK, kit::kMsgCancel});
  SetDefaultButton(3);
  SetCancelButton(2);
  available_ = &FindPaneAs<RecordTable>(ms::kAvailableTable);
  chosen_ = &FindPaneAs<RecordTable>(ms::kChosenTable);
  // One column as wide as the list's header.
  const std::pair<RecordTable*, kit::PaneIDT> tables[] = {{available_, ms::kAvailableHeader},
                                                          {chosen_, ms::kChosenHeader}};
  for (const auto& [table, header] : tables) {
    table->SetTableSize(0, 1);
    table->SetColWidth(1, FindPane(header).Widget()->width());
  }
  // Table rows count from 1 and the vector from 0, so row 1 shows Available()[0]. The row count
  // must therefore match the list's size, which ShowRows sees to.
  available_->Bind([this](int32_t row, int32_t) { return JobName(Available()[size_t(row - 1)]); },
                   {});
  chosen_->Bind([this](int32_t row, int32_t) { return JobName(Chosen()[size_t(row - 1)]); }, {});
}

void MultiSelectionDialog::SetJobList() {
  // No row is selected in a freshly filled dialog, so both buttons stay off until a selection
  // message arrives.
  FindPane(ms::kAddButton).Widget()->setEnabled(false);
  FindPane(ms::kRemoveButton).Widget()->setEnabled(false);
  Fill();
  available_->Selector().UnselectAllCells();
  chosen_->Selector().UnselectAllCells();
  ShowRows();
  show();
}

void MultiSelectionDialog::ShowRows() {
  available_->SetTableSize(int(Available().size()), 1);
  chosen_->SetTableSize(int(Chosen().size()), 1);
  available_->viewport()->update();
  chosen_->viewport()->update();
}

void MultiSelectionDialog::SelectRows(RecordTable& table, const std::vector<int32_t>& rows) {
  table.Selector().UnselectAllCells();
  for (int32_t row : rows) table.Selector().SelectCell({row, 1});
  // The last row given is brought into view; with no rows there is no back() to ask for.
  if (!rows.empty()) table.ScrollCellIntoView({rows.back(), 1});
}

void MultiSelectionDialog::UpdateButtons() {
  FindPane(ms::kAddButton)
      .Widget()
      ->setEnabled(CanAdd(available_->Selector().GetFirstSelectedCell().row));
  FindPane(ms::kRemoveButton)
      .Widget()
      ->setEnabled(CanRemove(chosen_->Selector().GetFirstSelectedCell().row));
}

void MultiSelectionDialog::ListenToMessage(kit::MessageT message, void* param) {
  switch (message) {
    case ms::kAdd:
    case ms::kRemove: {
      const bool add = message == ms::kAdd;
      RecordTable& from = add ? *available_ : *chosen_;
      RecordTable& to = add ? *chosen_ : *available_;
      // Read before the lists change, because the rows are positions in the lists as they are
      // still shown.
      const std::vector<int32_t> rows = from.SelectedRows();
      const std::vector<int32_t> taken = add ? Add(rows) : Remove(rows);
      from.Selector().UnselectAllCells();
      // The receiving table needs its new row count before SelectRows can mark the rows that were
      // moved into it.
      ShowRows();
      SelectRows(to, taken);
      UpdateButtons();
      return;
    }
    case ms::kSelectionChanged: {
      // Only one list has a selection at a time.
      const bool fromAvailable = param == static_cast<kit::TableView*>(available_);
      RecordTable& other = fromAvailable ? *chosen_ : *available_;
      other.Selector().UnselectAllCells();
      other.viewport()->update();
      UpdateButtons();
      return;
    }
    default:
      kit::Dialog::ListenToMessage(message, param);
  }
}

}  // namespace viewer
