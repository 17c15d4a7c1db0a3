// The page tables' logic without a window: selectors, the outline page
// list, the separations table and the page icon table over a job list as a
// tiffsep scan fills it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/views/JobListFixture.h"
#include "views/IconPageTable.h"
#include "views/OutlinePageList.h"
#include "views/SepsTable.h"
#include "views/TableSelectors.h"

namespace {

using namespace tables;
using namespace pagetablestest;

// ---- Selectors ----

// A plain table of rows x cols whose owner records each reported change
// with the state of its suppress flag.
class Grid : public ISelectionHost {
 public:
  // All cells start unselected. The vector is sized from the parameters, so it always matches the
  // row and column counts the selector is told.
  Grid(int32_t rows, int32_t cols) : rows_(rows), cols_(cols), marks_(size_t(rows * cols)) {}
  int32_t CountRows() const override { return rows_; }
  int32_t CountCols() const override { return cols_; }
  bool IsCellSelected(const TableCell& c) const override { return marks_[Index(c)]; }
  // Accepts each change and returns true, so these tests never meet a host that refuses a cell.
  bool SetCellSelected(const TableCell& c, bool on) override {
    marks_[Index(c)] = on;
    return true;
  }
  // Stores the flag's value at the moment of the call. A true entry is a change the selector
  // marked as intermediate, a false one is a change the owner should act on.
  void SelectionChanged() override { changes.push_back(suppress); }
  // Looks at column 1 only, which is enough for the one-column grids that use it.
  std::vector<int32_t> SelectedRows() const {
    std::vector<int32_t> rows;
    for (int32_t r = 1; r <= rows_; ++r)
      if (marks_[Index({r, 1})]) rows.push_back(r);
    return rows;
  }
  // Written by the selector through the pointer handed to its constructor and read back in
  // SelectionChanged, so the grid has to outlive the selector.
  bool suppress = false;
  std::vector<bool> changes;

 private:
  // Cells count from 1 and are stored row by row: with two columns, cell (3, 2) lands at (3 - 1) *
  // 2 + 2 - 1 = 5. A row or column of 0 has no slot, so callers must pass valid cells.
  size_t Index(const TableCell& c) const { return size_t((c.row - 1) * cols_ + c.col - 1); }
  int32_t rows_, cols_;
  std::vector<bool> marks_;
};

constexpr ClickKeys kPlain{};
constexpr ClickKeys kShift{.shift = true};
constexpr ClickKeys kCommand{.command = true};
constexpr ClickKeys kOption{.option = true};

// Lets a braced list appear inside EXPECT_EQ: the preprocessor splits macro arguments at commas
// unless parentheses enclose them, and the call supplies those. The extra parentheses around
// TableCell{...} in later expectations do the same job.
std::vector<int32_t> Rows(std::initializer_list<int32_t> rows) {
  return rows;
}

// Runs one selector through a chain of clicks. Each step depends on the anchor left by the steps
// before it, so the clicks cannot be reordered or split up without changing the expected rows.
TEST(TableSelectors, ShiftExtendsFromTheAnchorAndCommandRemovesAndResetsIt) {
  Grid grid(10, 1);
  CTableMultiRowSelector selector(grid, &grid.suppress);
  selector.ClickSelect({3, 1}, kPlain);
  selector.ClickSelect({7, 1}, kShift);
  EXPECT_EQ(grid.SelectedRows(), Rows({3, 4, 5, 6, 7}));
  // The range is rebuilt from the anchor at 3, not added to the old one, so rows 6 and 7 drop out.
  selector.ClickSelect({5, 1}, kShift);
  EXPECT_EQ(grid.SelectedRows(), Rows({3, 4, 5}));

  // Command removes a selected row and forgets the anchor: a Shift-click on
  // a selected row then keeps the selection, on another row selects it alone.
  selector.ClickSelect({4, 1}, kCommand);
  EXPECT_EQ(grid.SelectedRows(), Rows({3, 5}));
  EXPECT_FALSE(selector.Anchor().IsValid());
  selector.ClickSelect({5, 1}, kShift);
  EXPECT_EQ(grid.SelectedRows(), Rows({3, 5}));
  selector.ClickSelect({8, 1}, kShift);
  EXPECT_EQ(grid.SelectedRows(), Rows({8}));
  // The Shift-click that selected row 8 alone did not make it an anchor either; it takes a plain
  // click to set one again.
  EXPECT_FALSE(selector.Anchor().IsValid());

  // Command adds without moving the anchor; Option selects alone and keeps it.
  selector.ClickSelect({2, 1}, kPlain);
  selector.ClickSelect({6, 1}, kCommand);
  EXPECT_EQ(grid.SelectedRows(), Rows({2, 6}));
  selector.ClickSelect({9, 1}, kOption);
  EXPECT_EQ(grid.SelectedRows(), Rows({9}));
  // The anchor is still row 2, from the plain click before the Command and Option clicks, so the
  // range is 2 to 4 and row 9 is dropped.
  selector.ClickSelect({4, 1}, kShift);
  EXPECT_EQ(grid.SelectedRows(), Rows({2, 3, 4}));
}

// A plain click on a row that is already selected leaves the whole block in place, so a drag can
// start from several selected rows. Only the anchor moves.
TEST(TableSelectors, APlainClickKeepsASelectionAndTheOwnerSeesOneChange) {
  Grid grid(10, 1);
  CTableMultiRowSelector selector(grid, &grid.suppress);
  selector.ClickSelect({3, 1}, kPlain);
  selector.ClickSelect({6, 1}, kShift);
  // Forgets the changes made while building the block, so that the checks below see just the plain
  // clicks.
  grid.changes.clear();
  selector.ClickSelect({4, 1}, kPlain);
  EXPECT_EQ(grid.SelectedRows(), Rows({3, 4, 5, 6}));
  EXPECT_TRUE(grid.changes.empty());
  EXPECT_EQ(selector.Anchor(), (TableCell{4, 1}));

  // Row 9 lies outside the block 3 to 6, so this click replaces the selection instead of keeping
  // it.
  selector.ClickSelect({9, 1}, kPlain);
  EXPECT_EQ(grid.SelectedRows(), Rows({9}));
  // Cleared with the flag set, then one change the owner acts on.
  EXPECT_EQ(grid.changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(grid.suppress);
}

// Makes the same kind of click on two 4 x 2 grids to show where the selectors differ: one works on
// single cells, the other takes in the full width of a row.
TEST(TableSelectors, TheCellSelectorExtendsByRectangleAndTheRowSelectorByRows) {
  Grid cells(4, 2);
  CTableMultiSelector cellSelector(cells, &cells.suppress);
  cellSelector.ClickSelect({1, 2}, kPlain);
  // Both corners are in column 2, so the rectangle is one column wide and rows 1 to 3 of column 1
  // stay clear.
  cellSelector.ClickSelect({3, 2}, kShift);
  for (int32_t r = 1; r <= 4; ++r) {
    EXPECT_FALSE(cells.IsCellSelected({r, 1})) << r;
    EXPECT_EQ(cells.IsCellSelected({r, 2}), r <= 3) << r;
  }
  Grid rows(4, 2);
  CTableMultiRowSelector rowSelector(rows, &rows.suppress);
  // The click is in column 2, yet column 1 is selected too. First and last selected cell are
  // therefore the two ends of the same row.
  rowSelector.ClickSelect({2, 2}, kPlain);
  EXPECT_TRUE(rows.IsCellSelected({2, 1}));
  EXPECT_EQ(rowSelector.GetFirstSelectedCell(), (TableCell{2, 1}));
  EXPECT_EQ(rowSelector.GetLastSelectedCell(), (TableCell{2, 2}));
}

// ---- Commands the tables send ----

struct Sent {
  int32_t command = 0;
  PageListMessage message;
  // Tells a command sent without a message from one whose message happens to hold default values.
  bool hasMessage = false;
};

struct Recorder {
  std::vector<Sent> sent;
  // The returned function keeps a pointer to this recorder, so the recorder must stay at its
  // address for as long as a table may send through it.
  CommandSink Sink() {
    return [this](int32_t command, const PageListMessage* message) {
      // The message is copied because the pointer is only known to be good during the call; a null
      // pointer becomes a default message with hasMessage false.
      Sent s{command, message ? *message : PageListMessage{}, message != nullptr};
      sent.push_back(s);
    };
  }
  int Count(int32_t command) const {
    int n = 0;
    // Each comparison yields 0 or 1, so the sum is the number of matching commands.
    for (const Sent& s : sent) n += s.command == command;
    return n;
  }
};

// A pane that records what it is asked to show.
struct Pane : IPageTablePane {
  void RowsChanged() override { ++changes; }
  void RevealCell(const TableCell& cell) override { revealed = cell; }
  void ShowPane(bool on) override { shown = on; }
  int changes = 0;
  TableCell revealed;
  // Starts false, so a test that expects true proves that ShowPane(true) was really called.
  bool shown = false;
};

// Fields not named here, such as the click count, the Control key and the disclosure flag, keep
// their defaults; tests set them afterwards on the returned click.
TableClick ClickOn(int32_t row, int32_t col = 1, ClickKeys keys = {}) {
  return {.cell = {row, col}, .keys = keys};
}

// ---- Outline page list ----

std::vector<std::string> RowTexts(const CListPageListTable& list) {
  // Nested rows are indented by two spaces, so one comparison of the texts checks order, nesting
  // and help text together.
  std::vector<std::string> texts;
  for (int32_t r = 1; r <= list.CountRows(); ++r)
    texts.push_back((list.NestingOf(r) ? "  " : "") + list.HelpTagText(r));
  return texts;
}

// The second argument of the fill is true here, which lists the pages of all jobs, open or closed.
// Job, page and separation indices count from 0, while table rows count from 1.
TEST(OutlinePageList, FillingCollapsesClosedPagesAndListsNoMissingSeparations) {
  auto jobs = SampleJobList();
  PageOf(*jobs, 0, 0).shown = 1;
  PageOf(*jobs, 0, 0).GetSeparation(1).selected = 1;
  PageOf(*jobs, 1, 0).GetSeparation(2).selected = 1;  // hidden with its page
  Recorder recorder;
  CListPageListTable list;
  list.SetCommandSink(recorder.Sink());
  list.FillFromJobManager(jobs.get(), true);
  EXPECT_EQ(RowTexts(list),
            (std::vector<std::string>{"Page 1", "  Cyan - 11%", "  Magenta - 21%", "  Yellow - 31%",
                                      "  Black - 41%", "Page 2", "Page 1", "Page 1"}));
  // Three closed pages collapsed, each reported, then the fill's one change.
  EXPECT_EQ(recorder.Count(command::kSelectionChanged), 4);
  EXPECT_TRUE(list.IsExpanded(1));
  EXPECT_FALSE(list.IsExpanded(6));
  // Collapsing a page also clears the marks of its separations in the job list, so nothing stays
  // selected that the user cannot see.
  EXPECT_EQ(PageOf(*jobs, 1, 0).GetSeparation(2).selected, 0);
  // Row 3 is separation 1 of the first page: row 1 is the page itself and row 2 is separation 0.
  // The mark set before the fill survives because that page is open.
  EXPECT_TRUE(list.Selector().CellIsSelected({3, 1}));
  EXPECT_EQ(PageOf(*jobs, 0, 0).GetSeparation(1).selected, 1);

  // The page whose separations all lack files has no children even open.
  list.ExpandRow(8);
  EXPECT_EQ(list.CountRows(), 8);
  // Opening is recorded in the job list even though the row count stays at 8.
  EXPECT_EQ(PageOf(*jobs, 2, 0).shown, 1);
}

// With false as the second argument only pages marked as shown are listed: two pages with four
// separations each give 2 * (1 + 4) = 10 rows. None is collapsed while filling, so a single change
// is reported.
TEST(OutlinePageList, TheSeparationsWindowListStaysExpanded) {
  auto jobs = SampleJobList();
  PageOf(*jobs, 0, 1).shown = 1;
  PageOf(*jobs, 1, 0).shown = 1;
  CListPageListTable list;
  Recorder recorder;
  list.SetCommandSink(recorder.Sink());
  list.FillFromJobManager(jobs.get(), false);
  ASSERT_EQ(list.CountRows(), 10);
  EXPECT_EQ(recorder.Count(command::kSelectionChanged), 1);

  // Tries the two ways to collapse a page, its disclosure control and the left arrow. The arrow is
  // still reported as handled, but the row stays open and the page keeps its shown mark.
  TableClick disclosure = ClickOn(1);
  disclosure.onDisclosure = true;
  list.Click(disclosure);
  EXPECT_TRUE(list.IsExpanded(1));
  list.Click(ClickOn(1));
  EXPECT_TRUE(list.HandleKeyPress(28, false));
  EXPECT_TRUE(list.IsExpanded(1));
  EXPECT_EQ(list.CountRows(), 10);
  EXPECT_EQ(PageOf(*jobs, 0, 1).shown, 1);
}

// Key codes 28 to 31 are left, right, up and down; the second argument tells whether Shift extends
// the selection.
TEST(OutlinePageList, ArrowsMoveOrGrowTheSelectedBlock) {
  auto jobs = SampleJobList();
  PageOf(*jobs, 0, 0).shown = 1;
  CListPageListTable list;
  Recorder recorder;
  list.SetCommandSink(recorder.Sink());
  list.FillFromJobManager(jobs.get(), true);
  list.Click(ClickOn(2));
  // Selects rows 2 to 4, the separations 0 to 2 of the open page.
  list.Click(ClickOn(4, 1, kShift));
  // Without Shift the block keeps its length and moves down: row 5 joins and row 2 leaves, which
  // the marks of separations 3 and 0 confirm in the job list.
  EXPECT_TRUE(list.HandleKeyPress(31, false));
  EXPECT_EQ(list.Selector().GetFirstSelectedCell().row, 3);
  EXPECT_EQ(list.Selector().GetLastSelectedCell().row, 5);
  EXPECT_EQ(PageOf(*jobs, 0, 0).GetSeparation(0).selected, 0);
  EXPECT_EQ(PageOf(*jobs, 0, 0).GetSeparation(3).selected, 1);
  // With Shift a row is added at the top and none is taken off the bottom, so rows 3 to 5 become 2
  // to 5.
  EXPECT_TRUE(list.HandleKeyPress(30, true));
  EXPECT_EQ(list.Selector().GetFirstSelectedCell().row, 2);
  EXPECT_EQ(list.Selector().GetLastSelectedCell().row, 5);
  // Left on a separation selects its page; right on an expanded page its
  // separations; other keys are not the list's.
  EXPECT_TRUE(list.HandleKeyPress(28, false));
  EXPECT_EQ(list.Selector().GetFirstSelectedCell().row, 1);
  EXPECT_EQ(list.Selector().GetLastSelectedCell().row, 1);
  EXPECT_TRUE(list.HandleKeyPress(29, false));
  EXPECT_EQ(list.Selector().GetFirstSelectedCell().row, 2);
  EXPECT_EQ(list.Selector().GetLastSelectedCell().row, 5);
  EXPECT_FALSE(list.HandleKeyPress('a', false));
}

// Starts with each page closed, so the four rows are all page rows. The double-click then opens
// the first page and shifts the rows below it.
TEST(OutlinePageList, ControlAndDoubleClicksOpenMenusOrChooseAPagesSeparations) {
  auto jobs = SampleJobList();
  CListPageListTable list;
  Recorder recorder;
  list.SetCommandSink(recorder.Sink());
  list.FillFromJobManager(jobs.get(), true);
  recorder.sent.clear();
  TableClick control = ClickOn(2);
  control.control = true;
  list.Click(control);
  ASSERT_EQ(recorder.sent.size(), 2u);  // the selection, then the menu
  EXPECT_EQ(recorder.sent[1].command, command::kPageMenu);
  // The message tells the receiver which table asked: the outline list sets both flags here,
  // whereas the separations table sends its menu command with both false.
  EXPECT_TRUE(recorder.sent[1].message.outline);
  EXPECT_TRUE(recorder.sent[1].message.allPages);
  // A separation index of -1 marks the cell as a page. Row 2 is the second page of the first job,
  // since no separations are listed between them.
  EXPECT_EQ(recorder.sent[1].message.cell, (PageListCell{0, 1, -1}));

  TableClick twice = ClickOn(1);
  twice.clickCount = 2;
  recorder.sent.clear();
  list.Click(twice);
  EXPECT_TRUE(list.IsExpanded(1));
  // The choice passes from the page to its separations: the page's own row ends up unselected and
  // its four separations are marked.
  EXPECT_FALSE(list.Selector().CellIsSelected({1, 1}));
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(PageOf(*jobs, 0, 0).GetSeparation(s).selected, 1);
  EXPECT_EQ(recorder.Count(command::kSelectionChanged), 2);  // the click and the choice

  // Row 3 is now a separation, because the double-click opened the first page; the same
  // control-click therefore asks for the other menu.
  control = ClickOn(3);
  control.control = true;
  recorder.sent.clear();
  list.Click(control);
  ASSERT_FALSE(recorder.sent.empty());
  EXPECT_EQ(recorder.sent.back().command, command::kSeparationMenu);
  EXPECT_EQ(recorder.sent.back().message.cell, (PageListCell{0, 0, 1}));
}

// An insertion row of n puts the line under row n. The drops run in sequence on one list, so the
// later ones rely on the order the earlier ones left behind.
TEST(OutlinePageList, DropsMoveSeparationsUnderTheLine) {
  auto jobs = SampleJobList();
  PageOf(*jobs, 0, 0).shown = 1;
  PageOf(*jobs, 1, 0).shown = 1;
  CListPageListTable list;
  Recorder recorder;
  list.SetCommandSink(recorder.Sink());
  list.FillFromJobManager(jobs.get(), true);
  // Rows: 1 page 1, 2-5 its CMYK, 6 page 2 (closed), 7 Leaflet page 1,
  // 8-11 its CMYK, 12 Proof.
  ASSERT_EQ(list.CountRows(), 12);
  const PageListCell magenta{0, 0, 1};
  // Click returns the cell of the clicked row, the same value that the drops below pass in as the
  // dragged item.
  EXPECT_EQ(list.Click(ClickOn(3)), magenta);
  recorder.sent.clear();
  for (int32_t row : {2, 3}) {  // under the row above, under itself
    // Either line would leave Magenta where it is, between Cyan and Yellow, so no reorder is
    // reported.
    list.SetInsertionRow(row);
    list.ReceiveDragItem(magenta);
  }
  EXPECT_EQ(Order(*jobs, 0, 0), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
  EXPECT_TRUE(recorder.sent.empty());

  // Under the Leaflet's page row: that page's first separation.
  list.SetInsertionRow(7);
  list.ReceiveDragItem(magenta);
  EXPECT_EQ(Order(*jobs, 0, 0), (std::vector<std::string>{"Cyan", "Yellow", "Black"}));
  EXPECT_EQ(Order(*jobs, 1, 0),
            (std::vector<std::string>{"Magenta", "Cyan", "Magenta", "Yellow", "Black"}));
  ASSERT_EQ(recorder.sent.size(), 1u);
  EXPECT_EQ(recorder.sent[0].command, command::kSeparationsReordered);
  // The total is unchanged but its parts are not: 1 + 3 rows for page 1, 1 for page 2, 1 + 5 for
  // the Leaflet and 1 for Proof make 12.
  EXPECT_EQ(list.CountRows(), 12);
  EXPECT_EQ(list.CellOfRow(7), (PageListCell{1, 0, 0}));
  EXPECT_FALSE(list.IsExpanded(5));  // page 2 kept its state: row 5 is now page 2
  EXPECT_TRUE(list.CellOfRow(5).IsPage());

  // Another status refuses the move: nothing changes, nothing is sent.
  jobs->GetJob(1)->status = kJobHeld;
  recorder.sent.clear();
  // Row 6 is the Leaflet's page row after the first move, so only the changed status stands in the
  // way of this drop. The dragged cell is a position, now the Brochure's Cyan.
  list.SetInsertionRow(6);
  list.ReceiveDragItem({0, 0, 0});
  EXPECT_EQ(Order(*jobs, 0, 0), (std::vector<std::string>{"Cyan", "Yellow", "Black"}));
  EXPECT_TRUE(recorder.sent.empty());
}

// The result stays between 1 and the row count: -5 gives 1 and 200 gives 4. There is no row 0,
// since nothing may be dropped above the first page row. The switch from row 1 to row 2 comes
// after 16 and no later than 22.
TEST(OutlinePageList, TheDropLineFollowsTheHalfRowRule) {
  auto jobs = SampleJobList();
  CListPageListTable list;
  list.FillFromJobManager(jobs.get(), true);
  ASSERT_EQ(list.CountRows(), 4);
  const std::map<int32_t, int32_t> expected = {{-5, 1}, {0, 1},  {6, 1},  {7, 1},
                                               {16, 1}, {22, 2}, {23, 2}, {200, 4}};
  for (const auto& [y, row] : expected) EXPECT_EQ(list.DropRowAt(y), row) << y;
  list.SetInsertionRow(2);
  EXPECT_EQ(list.InsertionLineY(), 29);
}

// Both pages are measured against the job's reference format. Page 1 still fits it, while the
// turned page 2 does not, so the same list holds rows that react and rows that do not.
TEST(OutlinePageList, SeparationsOfAnotherFormatAreLightenedAndIgnoreClicks) {
  auto jobs = SampleJobList();
  SJobEntry& brochure = *jobs->GetJob(0);
  PageOf(*jobs, 0, 0).shown = 1;
  PageOf(*jobs, 0, 1).shown = 1;
  PageOf(*jobs, 0, 1).rotation = 90;
  brochure.referenceGeometrySet = 1;
  brochure.referenceWidth = brochure.referenceHeight = 72;
  CListPageListTable list;
  Recorder recorder;
  list.SetCommandSink(recorder.Sink());
  list.FillFromJobManager(jobs.get(), true);
  // Row 7 is page 2's first separation: page 1 takes rows 1 to 5 and page 2's own row is 6.
  ASSERT_TRUE(list.CellOfRow(7).IsSeparation());
  EXPECT_TRUE(list.LookOfRow(7, true).lightenedText);
  EXPECT_FALSE(list.LookOfRow(2, true).lightenedText);
  recorder.sent.clear();
  TableClick control = ClickOn(7);
  control.control = true;
  list.Click(control);
  list.Click(ClickOn(7));
  EXPECT_FALSE(list.Selector().AnySelected());
  EXPECT_TRUE(recorder.sent.empty());
  // A separation of the fitting page is still selectable, so the refusal belongs to the page and
  // not to the whole list.
  list.Click(ClickOn(2));
  EXPECT_TRUE(list.Selector().CellIsSelected({2, 1}));
}

// ---- Looks and help tags ----

TEST(PageTableLooks, SwatchGroundsIconsAndInactiveColours) {
  SJobEntry job;
  job.status = kJobActiveInRIP;
  SSeparationEntry yellow = Separation({"Yellow", 255, 255, 0}, 5);
  SSeparationEntry navy = Separation({"Navy", 0, 0, 128}, 5);
  yellow.copiesFlag = kCopiesAll;
  EXPECT_EQ(SeparationSwatch(job, yellow, true).ground, kBlack16);
  EXPECT_EQ(SeparationSwatch(job, navy, true).ground, kWhite16);
  EXPECT_EQ(SeparationSwatch(job, yellow, true).iconId, 11000);
  EXPECT_EQ(SeparationSwatch(job, navy, true).iconId, 11003);
  const SwatchLook inactive = SeparationSwatch(job, navy, false);
  // Inactive colours are averaged with white in 16 bits. Navy's blue 128 becomes 128 * 257 =
  // 32896, and (32896 + 65535) / 2 gives 49215; a component of 0 gives 32767, which is also the
  // frame's value.
  EXPECT_EQ(inactive.colour, (RGB16{32767, 32767, 49215}));
  EXPECT_EQ(inactive.frame, (RGB16{32767, 32767, 32767}));
  // Maps job status to icon with the copies flag held fixed. Statuses 4 and 9 share one icon.
  const std::map<int32_t, int32_t> icons = {{1, 12000}, {2, 11004}, {3, 11002}, {4, 11003},
                                            {5, 12001}, {6, 13000}, {7, 13001}, {9, 11003}};
  for (const auto& [status, icon] : icons) EXPECT_EQ(StatusIconId(status, kCopiesAll), icon);
  // For a job active in the RIP the copies flag matters too: all copies gave 11000 above, mixed
  // copies give 11001.
  EXPECT_EQ(StatusIconId(kJobActiveInRIP, kCopiesMixed), 11001);
}

// Update compares the new text with the last one it was given, so the calls depend on their order.
TEST(PageTableLooks, AnUnchangedHelpTagIsNotShownAgain) {
  HelpTagState tag;
  using A = HelpTagState::Action;
  EXPECT_EQ(tag.Update("Cyan - 11%"), A::kShow);
  EXPECT_EQ(tag.Update("Cyan - 11%"), A::kKeep);
  EXPECT_EQ(tag.Update("Magenta - 21%"), A::kShow);
  EXPECT_EQ(tag.Update(""), A::kHide);
  EXPECT_EQ(tag.Update(""), A::kKeep);
  // Shown again although it was the last visible text, because the empty text in between replaced
  // it.
  EXPECT_EQ(tag.Update("Magenta - 21%"), A::kShow);
}

// The encoded item carries the sender's process number, 4242 here, and decoding yields no cell
// unless that number, the length and the indices all hold up.
TEST(PageTableLooks, DraggedRowsOfAnotherProcessAreRefused) {
  const std::string bytes = EncodeDragItem({2, 3, 4}, 4242);
  EXPECT_EQ(DecodeDragItem(bytes, 4242), (PageListCell{2, 3, 4}));
  EXPECT_FALSE(DecodeDragItem(bytes, 4243));
  EXPECT_FALSE(DecodeDragItem(bytes.substr(1), 4242));
  // The process matches this time; the negative job index alone is enough for a refusal.
  EXPECT_FALSE(DecodeDragItem(EncodeDragItem({-1, 0, 0}, 4242), 4242));
}

// ---- Separations table ----

TEST(SepsTable, RowsOfTheChosenPagesAndTheirCheckBoxes) {
  // Two pages are chosen but only four rows appear, since the Proof page has no separation with a
  // file. Marks and selection set before the table gets its job list are taken over into the rows.
  auto jobs = SampleJobList();
  PageOf(*jobs, 0, 1).shown = 1;
  PageOf(*jobs, 2, 0).shown = 1;  // its separations all lack files
  PageOf(*jobs, 0, 1).GetSeparation(2).separationMark = 1;
  PageOf(*jobs, 0, 1).GetSeparation(3).selected = 1;
  CSepsView table;
  Recorder recorder;
  table.SetCommandSink(recorder.Sink());
  table.SetColumnAreas(24, 24);
  table.SetJobManager(jobs.get());
  ASSERT_EQ(table.CountRows(), 4);
  EXPECT_TRUE(table.IsChecked(3));
  EXPECT_TRUE(table.Selector().CellIsSelected({4, 1}));
  EXPECT_EQ(recorder.Count(command::kSelectionChanged), 1);

  // Row 3's box: 18 x 16 at 24 + (24 - 18) / 2 = 27, 32 pixels down.
  EXPECT_EQ(table.CheckBoxAt(27, 32), 3);
  // The box covers x 27 to 44 and y 32 to 47, both ends included. One pixel to the left or right
  // gives 0, which means no box.
  EXPECT_EQ(table.CheckBoxAt(44, 47), 3);
  EXPECT_EQ(table.CheckBoxAt(26, 40), 0);
  EXPECT_EQ(table.CheckBoxAt(45, 40), 0);
  recorder.sent.clear();
  table.CheckBoxClicked(table.CheckBoxAt(30, 40));
  ASSERT_EQ(recorder.sent.size(), 1u);
  EXPECT_EQ(recorder.sent[0].command, command::kToggleOpaque);
  EXPECT_EQ(recorder.sent[0].message.cell, (PageListCell{0, 1, 2}));
  // The table flips its own box at once, while the mark in the job list is still 1; changing that
  // mark is left to whoever receives the command.
  EXPECT_FALSE(table.IsChecked(3));

  // The application flips the mark; the rows follow without a rebuild.
  PageOf(*jobs, 0, 1).GetSeparation(2).separationMark = 0;
  PageOf(*jobs, 0, 1).GetSeparation(0).separationMark = 1;
  table.UpdateRows();
  EXPECT_TRUE(table.IsChecked(1));
  EXPECT_FALSE(table.IsChecked(3));
  // Row 5 lies past the last of the four rows, so the click is dropped and the count of sent
  // commands stays at one.
  table.CheckBoxClicked(5);
  EXPECT_EQ(recorder.sent.size(), 1u);
}

// Up and down at the ends of the table count as handled but send nothing, so the key does not go
// on to another handler and no false change is reported.
TEST(SepsTable, KeysClicksAndTheSelectionMarks) {
  auto jobs = SampleJobList();
  PageOf(*jobs, 1, 0).shown = 1;
  CSepsView table;
  Recorder recorder;
  table.SetCommandSink(recorder.Sink());
  table.SetJobManager(jobs.get());
  table.Click(ClickOn(1));
  recorder.sent.clear();
  EXPECT_TRUE(table.HandleKeyPress(30, false));  // up on the first row
  EXPECT_TRUE(recorder.sent.empty());
  EXPECT_TRUE(table.HandleKeyPress(31, true));
  EXPECT_EQ(table.Selector().GetLastSelectedCell().row, 2);
  EXPECT_EQ(PageOf(*jobs, 1, 0).GetSeparation(1).selected, 1);
  table.Click(ClickOn(4));
  recorder.sent.clear();
  EXPECT_TRUE(table.HandleKeyPress(31, false));  // down on the last row
  EXPECT_TRUE(recorder.sent.empty());
  // Left is refused here, unlike in the outline list: these rows have no pages to climb to or
  // collapse.
  EXPECT_FALSE(table.HandleKeyPress(28, false));

  TableClick twice = ClickOn(2);
  twice.clickCount = 2;
  table.Click(twice);
  ASSERT_FALSE(recorder.sent.empty());
  EXPECT_EQ(recorder.sent.back().command, command::kSeparationMenu);
  EXPECT_FALSE(recorder.sent.back().message.outline);
  EXPECT_FALSE(recorder.sent.back().message.allPages);
  EXPECT_EQ(recorder.sent.back().message.cell, (PageListCell{1, 0, 1}));
}

// Boundaries run from 0, above the first row, to 4, below the last. Rows are 16 pixels high and
// half a row is added before dividing: 23 gives 31 / 16 = 1, 24 gives 32 / 16 = 2. Results outside
// the range are clamped, as for -20 and 100.
TEST(SepsTable, TheDropLineSnapsToTheNearerBoundary) {
  auto jobs = SampleJobList();
  PageOf(*jobs, 1, 0).shown = 1;
  CSepsView table;
  table.SetJobManager(jobs.get());
  const std::map<int32_t, int32_t> expected = {{-20, 0}, {0, 0},  {1, 0},  {8, 1},  {9, 1},
                                               {16, 1},  {23, 1}, {24, 2}, {40, 3}, {100, 4}};
  for (const auto& [y, boundary] : expected) EXPECT_EQ(table.DropRowAt(y), boundary) << y;
  table.SetInsertionRow(2);
  // The line is drawn on the last pixel row above the boundary: 2 * 16 - 1 = 31.
  EXPECT_EQ(table.InsertionLineY(), 31);
}

// This table has no page rows, so a boundary alone does not say which page is meant; the dragged
// separation's own page decides.
TEST(SepsTable, DropsReorderOnlyWithinTheDraggedSeparationsPage) {
  auto jobs = SampleJobList();
  PageOf(*jobs, 0, 1).shown = 1;
  PageOf(*jobs, 1, 0).shown = 1;
  CSepsView table;
  Recorder recorder;
  table.SetCommandSink(recorder.Sink());
  table.SetJobManager(jobs.get());
  ASSERT_EQ(table.CountRows(), 8);  // Brochure page 2, then the Leaflet's page
  recorder.sent.clear();

  // The Leaflet's Magenta (row 6) onto its own boundaries: nothing.
  const PageListCell magenta = table.CellOfRow(6);
  // Boundary 5 is directly above row 6 and boundary 6 directly below it, so both leave the order
  // as it was.
  for (int32_t boundary : {5, 6}) {
    table.SetInsertionRow(boundary);
    table.ReceiveDragItem(magenta);
  }
  EXPECT_TRUE(recorder.sent.empty());
  // Among the Brochure's rows: refused, that is another page.
  table.SetInsertionRow(2);
  table.ReceiveDragItem(magenta);
  EXPECT_TRUE(recorder.sent.empty());
  // Below the last row: after the Leaflet's Black.
  table.SetInsertionRow(8);
  table.ReceiveDragItem(magenta);
  EXPECT_EQ(Order(*jobs, 1, 0), (std::vector<std::string>{"Cyan", "Yellow", "Black", "Magenta"}));
  EXPECT_EQ(recorder.Count(command::kSeparationsReordered), 1);
  // The rows were rebuilt after the move: row 8 is now the moved Magenta at index 3, which is why
  // the next drop fetches its cell afresh.
  EXPECT_EQ(table.CellOfRow(8), (PageListCell{1, 0, 3}));
  // Boundary 4 lies between the two pages: first of the Leaflet's page.
  table.SetInsertionRow(4);
  table.ReceiveDragItem(table.CellOfRow(8));
  EXPECT_EQ(Order(*jobs, 1, 0), (std::vector<std::string>{"Magenta", "Cyan", "Yellow", "Black"}));
  EXPECT_EQ(Order(*jobs, 0, 1), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
}

// ---- Page icon table ----

struct IconTables {
  // Connects the three tables as a window would. The icon table reports to its own recorder, so
  // its counts are not mixed with commands from the two views it fills. Sinks and panes point into
  // this object, so it must not be copied or moved.
  IconTables() {
    icons.SetCommandSink(recorder.Sink());
    separations.SetPane(&separationsPane);
    list.SetPane(&listPane);
    list.SetCommandSink(windowRecorder.Sink());
    separations.SetCommandSink(windowRecorder.Sink());
  }
  CIconPageListTable icons;
  CSepsView separations;
  CListPageListTable list;
  Pane separationsPane, listPane;
  Recorder recorder, windowRecorder;
};

// One chosen page is shown in the separations view, several in the outline list, and with none the
// separations view comes back empty.
TEST(IconPageTable, SelectingPagesChoosesThemAndSwitchesTheSeparationsView) {
  auto jobs = SampleJobList();
  jobs->GetJob(2)->open = 0;
  IconTables t;
  t.icons.FillFromJobManager(jobs.get(), &t.separations, &t.list);
  // The closed third job is left out, so three pages remain in two columns: two rows, the last
  // cell of which is empty and answers with job -1.
  ASSERT_EQ(t.icons.CountRows(), 2);
  EXPECT_EQ(t.icons.CellAt({2, 1}), (PageListCell{1, 0, -1}));
  EXPECT_EQ(t.icons.CellAt({2, 2}).job, -1);
  EXPECT_TRUE(t.separationsPane.shown);
  EXPECT_FALSE(t.listPane.shown);

  t.icons.Click(ClickOn(1, 1));
  EXPECT_EQ(PageOf(*jobs, 0, 0).shown, 1);
  EXPECT_EQ(t.separations.CountRows(), 4);
  EXPECT_TRUE(t.separationsPane.shown);
  EXPECT_EQ(t.recorder.Count(command::kSelectionChanged), 1);

  // Extends from (1, 1) to (2, 1) as a rectangle, so the page in cell (1, 2) is not included. Two
  // pages of five rows each give the 10 rows of the list.
  t.icons.Click(ClickOn(2, 1, kShift));
  EXPECT_FALSE(t.separationsPane.shown);
  EXPECT_TRUE(t.listPane.shown);
  EXPECT_EQ(t.list.CountRows(), 10);
  EXPECT_TRUE(t.list.IsExpanded(1) && t.list.IsExpanded(6));
  EXPECT_EQ(t.separations.CountRows(), 0);
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(PageOf(*jobs, 1, 0).GetSeparation(s).selected, 1);

  // Clearing closes every page and still reports.
  t.recorder.sent.clear();
  // Goes through the selector directly instead of a click, so the pages are closed by the table's
  // reaction to the change and not by its click handling.
  t.icons.Selector().UnselectAllCells();
  EXPECT_EQ(PageOf(*jobs, 0, 0).shown, 0);
  EXPECT_EQ(PageOf(*jobs, 1, 0).shown, 0);
  EXPECT_EQ(t.recorder.Count(command::kSelectionChanged), 1);
  EXPECT_TRUE(t.separationsPane.shown);
  EXPECT_EQ(t.list.CountRows(), 0);
}

TEST(IconPageTable, TheEmptyCellOpensNothingAndArrowsGoInReadingOrder) {
  auto jobs = SampleJobList();
  jobs->GetJob(2)->open = 0;
  IconTables t;
  t.icons.FillFromJobManager(jobs.get(), &t.separations, &t.list);
  t.icons.Click(ClickOn(1, 2));
  EXPECT_TRUE(t.icons.HandleKeyPress(29, false));  // right: row 2, column 1
  EXPECT_EQ(t.icons.Selector().GetFirstSelectedCell(), (TableCell{2, 1}));
  EXPECT_TRUE(t.icons.HandleKeyPress(29, false));  // the empty cell
  EXPECT_EQ(t.icons.Selector().GetFirstSelectedCell(), (TableCell{2, 2}));
  // Moving on to the empty cell has closed the page chosen by the first click and opened no other.
  for (int32_t j = 0; j < 2; ++j)
    for (int32_t p = 0; p < jobs->GetJob(j)->GetPageCount(); ++p)
      EXPECT_EQ(PageOf(*jobs, j, p).shown, 0) << j << p;
  EXPECT_FALSE(t.icons.LookOfCell({2, 2}).valid);
  EXPECT_TRUE(t.icons.HandleKeyPress(29, false));  // the last cell: nothing
  EXPECT_EQ(t.icons.Selector().GetFirstSelectedCell(), (TableCell{2, 2}));
  EXPECT_TRUE(t.icons.HandleKeyPress(30, true));  // up, extending
  EXPECT_EQ(t.icons.Selector().GetFirstSelectedCell(), (TableCell{1, 2}));
  // Moves the block as in the outline list: the cell before the first, (1, 1), joins and the last
  // one leaves, so (1, 2) stays selected.
  EXPECT_TRUE(t.icons.HandleKeyPress(28, false));  // left of (1, 2), dropping (2, 2)
  EXPECT_EQ(t.icons.Selector().GetFirstSelectedCell(), (TableCell{1, 1}));
  EXPECT_EQ(t.icons.Selector().GetLastSelectedCell(), (TableCell{1, 2}));
}

TEST(IconPageTable, APageOfAnotherFormatIgnoresEveryClick) {
  auto jobs = SampleJobList();
  jobs->GetJob(2)->open = 0;
  SJobEntry& brochure = *jobs->GetJob(0);
  brochure.referenceGeometrySet = 1;
  brochure.referenceWidth = brochure.referenceHeight = 72;
  // Twice the reference width of 72 puts the second page outside the format; the first page keeps
  // its size and serves as the comparison.
  PageOf(*jobs, 0, 1).width = 144;
  IconTables t;
  t.icons.FillFromJobManager(jobs.get(), &t.separations, &t.list);
  EXPECT_TRUE(t.icons.LookOfCell({1, 2}).lightenedText);
  EXPECT_FALSE(t.icons.LookOfCell({1, 1}).lightenedText);
  TableClick control = ClickOn(1, 2);
  control.control = true;
  TableClick twice = ClickOn(1, 2);
  twice.clickCount = 2;
  for (const TableClick& click : {ClickOn(1, 2), control, twice}) t.icons.Click(click);
  EXPECT_FALSE(t.icons.Selector().AnySelected());
  EXPECT_TRUE(t.recorder.sent.empty());

  control.cell = {1, 1};
  t.icons.Click(control);
  // The selection change comes first, then the menu command, so the receiver already sees the page
  // as chosen when the menu opens.
  ASSERT_EQ(t.recorder.sent.size(), 2u);
  EXPECT_EQ(t.recorder.sent[1].command, command::kPageMenu);
  EXPECT_EQ(t.recorder.sent[1].message.cell, (PageListCell{0, 0, -1}));
  twice.cell = {1, 1};
  t.icons.Click(twice);
  EXPECT_EQ(t.recorder.sent.back().command, command::kPageDoubleClicked);
}

// The box is 64 pixels square with its corner at left 10, top 20. A 64 x 40 image moves down by
// (64 - 40) / 2 = 12 to 32; a 30 x 64 image moves right by (64 - 30) / 2 = 17 to 27.
TEST(IconPageTable, ThumbnailsAreCentredInTheirBox) {
  const auto wide = CIconPageListTable::ThumbnailPlacement(10, 20, 64, 40);
  EXPECT_EQ(wide.top, 32);
  EXPECT_EQ(wide.left, 10);
  EXPECT_EQ(wide.height, 40);
  const auto tall = CIconPageListTable::ThumbnailPlacement(10, 20, 30, 64);
  EXPECT_EQ(tall.left, 27);
  EXPECT_EQ(tall.width, 30);
}

}  // namespace
