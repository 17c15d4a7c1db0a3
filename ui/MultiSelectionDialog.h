#pragma once
// The multi-selection dialog (layout 28000): the jobs of the current
// input that can be viewed with the current job (table 8) and the jobs
// chosen (table 9), with "add" (28004) and "remove" (28005) between them;
// only one list has a selection at a time (28010 from either table). The
// application runs it modally until 28002 (Cancel) or 28003 (OK) and then
// reports the chosen jobs.

#include "ui/kit/Windows.h"
#include "ui/logic/MultiSelectionLists.h"

namespace viewer {

class RecordTable;

namespace multiselection {
inline constexpr kit::PaneIDT kLayout = 28000;
inline constexpr kit::PaneIDT kAddButton = 4;
inline constexpr kit::PaneIDT kRemoveButton = 5;
inline constexpr kit::PaneIDT kAvailableTable = 8;
inline constexpr kit::PaneIDT kChosenTable = 9;
inline constexpr kit::PaneIDT kAvailableHeader = 100;
inline constexpr kit::PaneIDT kChosenHeader = 200;
inline constexpr kit::MessageT kCancel = 28002;
inline constexpr kit::MessageT kOK = 28003;
inline constexpr kit::MessageT kAdd = 28004;
inline constexpr kit::MessageT kRemove = 28005;
inline constexpr kit::MessageT kSelectionChanged = 28010;
}  // namespace multiselection

// Registers the layout and the tables' class 'MSTV'.
void RegisterMultiSelectionLayout();

class MultiSelectionDialog : public kit::Dialog, public CMultiSelectionLists {
 public:
  explicit MultiSelectionDialog(QWidget* parent = nullptr);

  // Fills both tables from the job list and shows the dialog.
  void SetJobList();

  void ListenToMessage(kit::MessageT message, void* param) override;

  RecordTable& AvailableTable() const { return *available_; }
  RecordTable& ChosenTable() const { return *chosen_; }

 private:
  void ShowRows();
  void UpdateButtons();
  // Selects the rows in a table, clearing its other rows.
  static void SelectRows(RecordTable& table, const std::vector<int32_t>& rows);

  RecordTable* available_;
  RecordTable* chosen_;
};

}  // namespace viewer
