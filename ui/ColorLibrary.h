#pragma once
// The colour library window (layout 12000, modeless): the library's named
// colours as a table of name, alias, red, green, blue and a swatch. Mode 0
// edits the library (add, edit, delete, import, the two options); modes 1
// and 2 choose a colour that the core applies to the chosen separation or
// to its colorant. Closing buttons go up to the application as commands
// -12004, -12006 and -12007 with the window as their parameter; the core
// answers through `RunColorLibraryStage`. While the window is open the core
// helper's modal flag stays set, so idle work and remote commands wait.

#include <QWidget>
#include <string>
#include <vector>

#include "ui/kit/Periodical.h"
#include "ui/kit/Table.h"
#include "ui/kit/Windows.h"

class ColorLibrary;
struct NamedColor;

namespace viewer {

class RowSelector;

namespace layout {
inline constexpr kit::PaneIDT kColorLibrary = 12000;
inline constexpr kit::PaneIDT kColorName = 13000;
inline constexpr kit::PaneIDT kColorAlias = 16000;
}  // namespace layout

namespace colorpane {
inline constexpr kit::PaneIDT kTable = 9;
inline constexpr kit::PaneIDT kUseLibraryColors = 10;
inline constexpr kit::PaneIDT kAddNewColors = 11;
inline constexpr kit::PaneIDT kColumnHeader1 = 100;  // 100 to 105
inline constexpr kit::PaneIDT kStringField = 1;      // of layouts 13000 and 16000

inline constexpr kit::MessageT kAdd = 12001;
inline constexpr kit::MessageT kEdit = 12002;
inline constexpr kit::MessageT kDelete = 12003;
inline constexpr kit::MessageT kDone = -12004;
inline constexpr kit::MessageT kPick = 12005;
inline constexpr kit::MessageT kClose = -12006;
inline constexpr kit::MessageT kUse = -12007;
inline constexpr kit::MessageT kImport = 12012;
// Inside the dialog.
inline constexpr kit::CommandT kChooseByDoubleClick = 32505;
inline constexpr kit::CommandT kEditByDoubleClick = 32506;
inline constexpr kit::CommandT kSelectionChanged = 32507;
}  // namespace colorpane

// Registers layouts 12000, 13000, 16000 and the table class 'COLT'.
void RegisterColorLibraryLayouts();

// The table ('COLT'): draws the library's colours by row (row r is colour
// r - 1); it keeps no data of its own.
class ColorTable : public kit::TableView {
 public:
  ColorTable(QWidget* parent, kit::PaneIDT id);
  void SetLibrary(ColorLibrary* library, int32_t mode);
  // Multiple rows (mode 0) or one row at a time.
  void SetSingleSelection(bool single);
  std::vector<int32_t> SelectedRows() const;
  void SelectOnlyRow(int32_t row);
  int32_t Mode() const { return mode_; }
  // Draws one cell the way the table does.
  void DrawCell(QPainter& painter, const kit::TableCell& cell, const QRect& frame,
                bool selected) const;

 protected:
  bool event(QEvent* event) override;

 private:
  ColorLibrary* library_ = nullptr;
  int32_t mode_ = 0;
  RowSelector* rows_ = nullptr;  // owned by the view
};

// The window follows the library while it is open: a change made elsewhere
// (an import from the File menu, a folder scan adding its colorants) shows
// at the window's next idle time, the colours selected before still
// selected.
class ColorLibraryDialog : public kit::Dialog, public kit::Periodical {
 public:
  explicit ColorLibraryDialog(QWidget* parent = nullptr);
  ~ColorLibraryDialog() override;

  // Fills the table and the options for the library (not owned; it must
  // outlive the window) and the mode, then shows the window.
  void SetLibrary(ColorLibrary* library, int32_t mode);
  // Check box 10 and 11 into the library's options, then saves it.
  bool SaveOptions(ColorLibrary* library);
  void UpdateButtons(bool firstTime);
  // The system colour picker on the colour's components; false on cancel.
  bool ChooseColor(NamedColor& colour);
  // Hides the window and deletes it once the event in progress is done.
  void CloseLater();

  int32_t Mode() const { return mode_; }
  ColorTable& Table() const { return *table_; }

  void ListenToMessage(kit::MessageT message, void* param) override;
  bool ObeyCommand(kit::CommandT command, void* param) override;
  void FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) override;
  bool HandleKeyPress(const kit::KeyEvent& key) override;
  // Shows the library again when it changed since the rows were made.
  void SpendTime() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Name (13000) and alias (16000) of a colour; false when either is cancelled.
  bool AskNameAndAlias(NamedColor& colour);
  void AddOrEdit(bool add);
  void Pick();
  void DeleteSelected();
  void Import();
  // Appends the colour and selects its new row; false when the library refused it.
  bool Append(const NamedColor& colour);
  void RebuildRows();
  void SelectRow(int32_t row);
  void PassUp(kit::CommandT command);

  // The rows match the library as it was at this change count.
  void RowsMatchLibrary();

  ColorTable* table_;
  ColorLibrary* library_ = nullptr;
  int32_t mode_ = 0;
  bool listening_ = false;
  uint32_t shownChanges_ = 0;
  std::vector<int32_t> selectedIds_;  // of the colours selected in the rows shown
};

// The core's call-back: stage 1 opens the window on the library in the mode
// (a window already open takes the library and mode); stage 2 saves the
// options of the open window and closes it (false, the window staying open,
// when the library cannot be saved); stage 3 closes it (false). Other stages
// answer false. Stages 2 and 3 without an open window throw 'nilP'.
bool RunColorLibraryStage(ColorLibrary* library, int32_t stage, int32_t mode, QWidget* parent);
// The open window, or null.
ColorLibraryDialog* FindColorLibraryDialog();

}  // namespace viewer
