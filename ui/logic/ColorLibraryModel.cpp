/*
 * Computes what the colour library dialog shows from plain values: a mode, the selected rows, a
 * key code or a colour. The functions share no state and can be called in any order. Cell texts
 * come from CellText and are then fitted to a width by FitCellText, which leaves the cutting to
 * ShortenToCell.
 */
#include "ui/logic/ColorLibraryModel.h"

#include <cmath>

#include "colour/ColorLibrary.h"
#include "foundation/LocalNumbers.h"

namespace viewer::colorlib {
namespace {

constexpr int32_t kLeftArrow = 28;
constexpr int32_t kDownArrow = 31;
constexpr int32_t kUpArrow = 30;

}  // namespace

SModeButtons ModeButtons(int32_t mode) {
  using namespace button;
  // Edit mode leaves showsOptions and singleSelection at their defaults, true and false. Done is
  // both the default and the cancel button here.
  if (mode == kEditMode)
    return {.shown = {kAdd, kEdit, kDelete, kDone, kImport},
            .hidden = {kPick, kCancel, kUse},
            .defaultButton = kDone,
            .cancelButton = kDone};
  return {.shown = {kPick, kCancel, kUse},
          .hidden = {kAdd, kEdit, kDelete, kDone, kImport},
          .defaultButton = kUse,
          .cancelButton = kCancel,
          .showsOptions = false,
          .singleSelection = true};
}

SSelectionButtons SelectionButtons(const std::vector<int32_t>& selectedRows) {
  SSelectionButtons buttons;
  const bool any = !selectedRows.empty();
  buttons.edit = selectedRows.size() == 1;
  buttons.remove = any;
  buttons.use = any;
  // Rows count from 1 and the index from 0, so a first selected row of 4 gives 3.
  buttons.currentIndex = any ? selectedRows.front() - 1 : -1;
  return buttons;
}

int32_t ArrowTarget(int32_t charCode, int32_t selectedRow, int32_t rowCount) {
  if (charCode < kLeftArrow || charCode > kDownArrow || selectedRow < 1) return 0;
  if (charCode == kUpArrow) return selectedRow > 1 ? selectedRow - 1 : 0;
  if (charCode == kDownArrow) return selectedRow < rowCount ? selectedRow + 1 : 0;
  return 0;
}

int32_t ComponentByte(float component) {
  // Adding a half before the floor rounds to the nearest integer: 0.5 gives 127.5, then 128.
  // Nothing is clamped, so the result stays within 0 to 255 only for components within 0 to 1.
  return static_cast<int32_t>(std::floor(double(component) * 255.0 + 0.5));
}

std::string CellText(const NamedColor& colour, int column) {
  switch (column) {
    case kNameColumn:
      return colour.name;
    case kAliasColumn:
      return colour.alias;
    case 3:
    case 4:
    case 5: {
      const float component = column == 3 ? colour.red : column == 4 ? colour.green : colour.blue;
      char text[kLocalNumberTextSize];
      FormatInteger(text, ComponentByte(component));
      return text;
    }
    default:
      return {};
  }
}

std::string FitCellText(const std::string& text, int column, int cellWidth,
                        const TextWidth& width) {
  // Tested before the prefix is replaced, so that a name that fits keeps its full prefix.
  if (kTextMargin + width(text) < cellWidth) return text;
  std::string shown = text;
  if (column == kNameColumn && (shown.rfind("Pantone ", 0) == 0 || shown.rfind("PANTONE ", 0) == 0))
    shown = "P\xE2\x80\xA6 " + shown.substr(8);
  // If the shorter prefix was enough, the text comes back from here without further cutting.
  return ShortenToCell(shown, kTextMargin, cellWidth, width);
}

std::string NameFieldText(const std::string& typed) {
  return FieldText(typed, NamedColor::kNameSize);
}

std::string AliasFieldText(const std::string& typed) {
  return FieldText(typed, NamedColor::kAliasSize);
}

}  // namespace viewer::colorlib
