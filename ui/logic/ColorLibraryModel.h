#pragma once
// What the colour library dialog shows, free of the toolkit: the texts of a
// colour's cells and how a name too wide for its cell is shortened, which
// buttons each mode shows and which the selection enables, where the arrow
// keys move the selection, and the name and alias as the colour's fields
// hold them.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/logic/DialogText.h"

struct NamedColor;

namespace viewer::colorlib {

// The dialog's modes: 0 edits the library; 1 and 2 choose a colour for the
// chosen separation or for every separation of its colorant.
inline constexpr int32_t kEditMode = 0;

// Buttons (pane ids) and their messages.
namespace button {
inline constexpr int32_t kAdd = 1;
inline constexpr int32_t kEdit = 2;
inline constexpr int32_t kDelete = 3;
inline constexpr int32_t kDone = 4;
inline constexpr int32_t kPick = 5;
inline constexpr int32_t kCancel = 6;
inline constexpr int32_t kUse = 7;
inline constexpr int32_t kImport = 12;
}  // namespace button

// Columns of the table.
inline constexpr int kNameColumn = 1;
inline constexpr int kAliasColumn = 2;
inline constexpr int kSwatchColumn = 6;
inline constexpr int kColumns = 6;

// The buttons a mode shows and hides, and its default and cancel buttons.
struct SModeButtons {
  std::vector<int32_t> shown;
  std::vector<int32_t> hidden;
  int32_t defaultButton = 0;
  int32_t cancelButton = 0;
  bool showsOptions = true;  // check boxes 10 and 11
  bool singleSelection = false;
};
SModeButtons ModeButtons(int32_t mode);

// What the selection enables, and the library's current-colour index.
struct SSelectionButtons {
  bool add = true;
  bool edit = false;          // exactly one row
  bool remove = false;        // any row
  bool use = false;           // any row
  int32_t currentIndex = -1;  // first selected row - 1
};
// Rows are 1-based, in ascending order.
SSelectionButtons SelectionButtons(const std::vector<int32_t>& selectedRows);

// The row an arrow key (character codes 28 to 31) moves a selection to; 0
// when the selection stays (left, right, no selection, the first row going
// up, the last going down).
int32_t ArrowTarget(int32_t charCode, int32_t selectedRow, int32_t rowCount);

// A component 0..1 as the integer 0..255 the table shows.
int32_t ComponentByte(float component);
// The text of a cell of columns 1 to 5; empty for the swatch column.
std::string CellText(const NamedColor& colour, int column);

// A text that does not fit its cell (margin + width not below the cell
// width): in the name column "Pantone " or "PANTONE " becomes "P… ", then
// the text ends in an ellipsis and loses characters before it until it
// fits or one character is left.
std::string FitCellText(const std::string& text, int column, int cellWidth, const TextWidth& width);
inline constexpr int kTextMargin = 2;

// The typed name and alias as NamedColor's fields keep them (63 and 15
// bytes, cut at a UTF-8 character boundary).
std::string NameFieldText(const std::string& typed);
std::string AliasFieldText(const std::string& typed);

}  // namespace viewer::colorlib
