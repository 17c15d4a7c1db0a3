// The colour library dialog's logic: buttons by mode and selection, arrow
// keys at both ends, cell texts, names shortened to their cells, and typed
// names and aliases cut to the colour's fields.

#include <gtest/gtest.h>

#include <string>

#include "colour/ColorLibrary.h"
#include "ui/logic/ColorLibraryModel.h"

using namespace viewer::colorlib;

namespace {

// Six pixels per character, counting UTF-8 sequences as one.
int Width(const std::string& text) {
  int characters = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped. The three-byte ellipsis therefore
  // counts once and measures 6 pixels.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  return 6 * characters;
}

// Rows count from 1 but the current index from 0, so row 3 gives 2, and rows 2 and 5 give 1, from
// the first of them. Editing needs exactly one row, removing and using at least one. With no row
// the index is -1.
TEST(ColorLibraryModel, TheSelectionEnablesTheButtons) {
  struct Case {
    std::vector<int32_t> rows;
    bool edit, remove, use;
    int32_t current;
  } cases[] = {
      {{}, false, false, false, -1},
      {{3}, true, true, true, 2},
      {{2, 5}, false, true, true, 1},
  };
  for (const Case& c : cases) {
    const SSelectionButtons buttons = SelectionButtons(c.rows);
    EXPECT_TRUE(buttons.add);
    EXPECT_EQ(buttons.edit, c.edit) << c.rows.size();
    EXPECT_EQ(buttons.remove, c.remove) << c.rows.size();
    EXPECT_EQ(buttons.use, c.use) << c.rows.size();
    EXPECT_EQ(buttons.currentIndex, c.current) << c.rows.size();
  }
}

// In mode 0 button 4 answers both Return and Escape roles, being default and cancel at once. Modes
// 1 and 2 share one set, where these are separate buttons and only one row may be selected.
TEST(ColorLibraryModel, ModesShowTheirButtons) {
  const SModeButtons edit = ModeButtons(0);
  EXPECT_EQ(edit.shown, (std::vector<int32_t>{1, 2, 3, 4, 12}));
  EXPECT_EQ(edit.hidden, (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(edit.defaultButton, 4);
  EXPECT_EQ(edit.cancelButton, 4);
  EXPECT_TRUE(edit.showsOptions);
  EXPECT_FALSE(edit.singleSelection);
  for (int32_t mode : {1, 2}) {
    const SModeButtons choose = ModeButtons(mode);
    EXPECT_EQ(choose.shown, (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(choose.defaultButton, 7);
    EXPECT_EQ(choose.cancelButton, 6);
    EXPECT_FALSE(choose.showsOptions);
    EXPECT_TRUE(choose.singleSelection);
  }
}

// Key 30 goes one row up and 31 one row down. A target of 0 means no move: at either end, with no
// row selected, in a list of one row, or for the keys 28 and 29.
TEST(ColorLibraryModel, ArrowsStopAtBothEnds) {
  struct Case {
    int32_t key, row, count, target;
  } cases[] = {
      {30, 1, 3, 0}, {31, 3, 3, 0}, {30, 2, 3, 1}, {31, 2, 3, 3},
      {28, 2, 3, 0}, {29, 2, 3, 0}, {31, 0, 3, 0}, {31, 1, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArrowTarget(c.key, c.row, c.count), c.target) << c.key << " " << c.row;
}

// Columns 3 to 5 show the components scaled to 255 and rounded: 0.0019 gives 0.48, hence 0. A
// column past the last yields an empty text.
TEST(ColorLibraryModel, CellTexts) {
  NamedColor colour;
  colour.SetName("Warm Red");
  colour.SetAlias("WR");
  colour.red = 1.0f;
  colour.green = 0.5f;  // 127.5 rounds up
  colour.blue = 0.0019f;
  EXPECT_EQ(CellText(colour, 1), "Warm Red");
  EXPECT_EQ(CellText(colour, 2), "WR");
  EXPECT_EQ(CellText(colour, 3), "255");
  EXPECT_EQ(CellText(colour, 4), "128");
  EXPECT_EQ(CellText(colour, 5), "0");
  EXPECT_EQ(CellText(colour, 6), "");
}

TEST(ColorLibraryModel, NamesAreShortenedToTheirCells) {
  struct Case {
    const char* text;
    int column, cellWidth;
    const char* shown;
  } cases[] = {
      {"PANTONE 123 C", 1, 81, "PANTONE 123 C"},  // 2 + 78 is below 81
      {"PANTONE 123 C", 1, 80, "P\xE2\x80\xA6 123 C"},
      {"PANTONE 123 C", 1, 60, "P\xE2\x80\xA6 123 C"},
      {"Pantone 123 C", 1, 40, "P\xE2\x80\xA6 12\xE2\x80\xA6"},
      {"PANTONE 123 C", 2, 60, "PANTONE \xE2\x80\xA6"},  // aliases keep their prefix
      {"Ab", 1, 5, "A\xE2\x80\xA6"},                     // one character is left
  };
  // The text plus a margin of 2 must stay below the cell width. Thirteen characters need 80, so a
  // cell of 80 is already too narrow. In column 1 the prefix shrinks first: the eight characters
  // left need 50. At 40 the end is cut as well, leaving six characters, 38 wide. In column 2 nine
  // characters need 56 of the 60.
  for (const Case& c : cases)
    EXPECT_EQ(FitCellText(c.text, c.column, c.cellWidth, Width), c.shown)
        << c.text << " in " << c.cellWidth;
}

TEST(ColorLibraryModel, TypedNamesFitTheColourFields) {
  const std::string longName(70, 'n');
  EXPECT_EQ(NameFieldText(longName).size(), 63u);
  EXPECT_EQ(AliasFieldText(longName).size(), 15u);
  // Fourteen bytes, then a two-byte character that would cross the limit.
  const std::string alias = std::string(14, 'a') + "\xC3\xA9" + "b";
  // The accented letter would fill bytes 15 and 16 of a field holding 15, so it is dropped whole,
  // and the b after it is not moved up.
  EXPECT_EQ(AliasFieldText(alias), std::string(14, 'a'));
  NamedColor colour;
  colour.SetAlias(AliasFieldText(alias).c_str());
  EXPECT_TRUE(colour.IsValid());
}

}  // namespace
