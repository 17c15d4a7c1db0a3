// The command tables as data: menu status from crafted command states, the
// tool-bar graphics, the job popup's icons and styles.

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "app/CommandState.h"
#include "app/CommandTable.h"
#include "app/StatusNames.h"
#include "foundation/JobRecords.h"

namespace {

using Flags = std::array<uint8_t, 128>;

// Returns the status by value so that a table row can be checked in one line. A command for which
// ComputeMenuStatus returns false is recorded as a failure but does not stop the test, since an
// ASSERT cannot be used in a function that returns a value.
MenuItemStatus StatusOf(int32_t command, const Flags& flags, int32_t mode = 0, bool modern = true) {
  MenuItemStatus status;
  EXPECT_TRUE(ComputeMenuStatus(command, flags, mode, modern, status)) << command;
  return status;
}

// Builds a command state from the numbers of the bytes that are on; With({}) is all zeros because
// the array is value-initialised. The index is not checked, so each number must lie in 0 to 127.
Flags With(std::initializer_list<int> bytes) {
  Flags flags{};
  for (int b : bytes) flags[b] = 1;
  return flags;
}

TEST(CommandTable, EachCommandHasOneRow) {
  std::set<int32_t> seen;
  for (const CommandAction& action : CommandActions())
    EXPECT_TRUE(seen.insert(action.command).second) << action.command;
  for (int32_t command : {66100, 66123, 66200, 66223, 90200, 90235, 94200, 94235, 90063})
    EXPECT_NE(FindFieldRange(command), nullptr) << command;
  for (int32_t command : {66124, 66199, 90236, 94199, 90062})
    EXPECT_EQ(FindFieldRange(command), nullptr) << command;
  EXPECT_EQ(FindCommandAction(0), nullptr);
}

TEST(CommandTable, MenuStatusFollowsTheCommandState) {
  struct Case {
    int32_t command;
    Flags flags;
    // Commands 231 to 233 take their status from this number here: with all flags zero, mode 2
    // enables 231 and 232 and puts the diamond on 232, while mode 0 leaves 233 disabled.
    int32_t mode;
    bool modern;
    bool enabled;
    // Separate from the mark itself, since an item that can carry a mark may have none now: 202
    // with bytes 16 and 97 on shows the diamond, with byte 16 alone it stays enabled with usesMark
    // true and mark None.
    bool usesMark;
    StatusMark mark;
  };
  const Case cases[] = {
      {3, With({0}), 0, true, true, false, StatusMark::None},
      {3, With({0}), 0, false, false, false, StatusMark::None},
      {9, With({1}), 0, true, true, false, StatusMark::None},
      {11295, With({}), 0, true, false, false, StatusMark::None},
      {202, With({16, 97}), 0, true, true, true, StatusMark::Diamond},
      {202, With({16}), 0, true, true, true, StatusMark::None},
      {221, With({35}), 0, true, true, false, StatusMark::None},
      {222, With({35}), 0, true, false, false, StatusMark::None},
      {223, With({36, 106}), 0, true, true, true, StatusMark::Check},
      {232, With({}), 2, true, true, true, StatusMark::Diamond},
      {231, With({}), 2, true, true, true, StatusMark::None},
      {233, With({}), 0, true, false, true, StatusMark::None},
      {242, With({64, 110}), 0, true, true, true, StatusMark::Diamond},
      {243, With({65}), 0, true, true, false, StatusMark::None},
      {9000, With({}), 0, true, true, true, StatusMark::None},
      {113115, With({}), 0, true, true, false, StatusMark::None},
      {257, With({72, 118}), 0, true, true, true, StatusMark::Diamond},
      {251, With({72, 118}), 0, true, false, true, StatusMark::None},
      {5000, With({32}), 0, true, true, false, StatusMark::None},
      {11313, With({7, 88}), 0, true, true, true, StatusMark::Check},
      {11316, With({11, 92}), 0, true, true, true, StatusMark::Check},
      {11316, With({10, 91}), 0, true, false, true, StatusMark::None},
      {11348, With({62}), 0, true, true, false, StatusMark::None},
      {113112, With({22, 103}), 0, true, true, true, StatusMark::Check},
      {113118, With({79, 123}), 0, true, true, true, StatusMark::Check},
      {113211, With({14}), 0, true, true, true, StatusMark::None},
      // Items that share one enable byte, each with its own mark.
      {161, With({83}), 0, true, true, false, StatusMark::None},
      {162, With({83}), 0, true, true, false, StatusMark::None},
      {163, With({83}), 0, true, true, false, StatusMark::None},
      {162, With({84}), 0, true, false, false, StatusMark::None},
      {163, With({85}), 0, true, false, false, StatusMark::None},
      {171, With({84}), 0, true, true, false, StatusMark::None},
      {172, With({84}), 0, true, true, false, StatusMark::None},
      {173, With({84}), 0, true, true, false, StatusMark::None},
      {172, With({85}), 0, true, false, false, StatusMark::None},
      {173, With({86}), 0, true, false, false, StatusMark::None},
      {245, With({75, 119}), 0, true, true, true, StatusMark::Diamond},
      {246, With({75, 120}), 0, true, true, true, StatusMark::Diamond},
      {247, With({75, 121}), 0, true, true, true, StatusMark::Diamond},
      {247, With({75, 119}), 0, true, true, true, StatusMark::None},
      {246, With({76}), 0, true, false, true, StatusMark::None},
      {247, With({77}), 0, true, false, true, StatusMark::None},
  };
  for (const Case& c : cases) {
    const MenuItemStatus status = StatusOf(c.command, c.flags, c.mode, c.modern);
    EXPECT_EQ(status.enabled, c.enabled) << c.command;
    EXPECT_EQ(status.usesMark, c.usesMark) << c.command;
    EXPECT_EQ(status.mark, c.mark) << c.command;
  }
  MenuItemStatus status;
  EXPECT_FALSE(ComputeMenuStatus(10, Flags{}, 0, true, status));
  EXPECT_FALSE(ComputeMenuStatus(1325, Flags{}, 0, true, status));
}

// The menus as a user meets them: from the core's own state, the import and
// export items are on from the start whatever the view shows, and the zoom
// tools are off until a page is shown.
TEST(CommandTable, ImportExportAndZoomToolItemsFollowTheirOwnState) {
  CStatusRecord status;
  SCommandStateFacts facts;
  facts.status = &status;
  facts.ready = true;
  facts.ordinaryInput = true;
  facts.storedInputCurrent = true;
  facts.siteInputsNotEmpty = true;
  // Starts from a new CommandState at each call, so no byte set for one step can carry over into
  // the next.
  const auto flagsOf = [](const SCommandStateFacts& f) {
    CommandState state;
    ComputeCommandState(f, state);
    return state.flags;
  };
  const Flags fresh = flagsOf(facts);
  for (int32_t command : {161, 162, 163, 171, 172, 173})
    EXPECT_TRUE(StatusOf(command, fresh).enabled) << command;
  for (int32_t command : {245, 246, 247}) EXPECT_FALSE(StatusOf(command, fresh).enabled) << command;

  // A page shown as a negative with Trap Black on.
  facts.pageShown = true;
  status.SetValue(kStatusNegative, 2);
  status.SetValue(kStatusTrapBlack, 2);
  const Flags shown = flagsOf(facts);
  // Stops here unless bytes 85 and 86 are on, so the loop below really runs with them set. In the
  // table above, byte 85 alone leaves 163 disabled and byte 86 alone leaves 173 disabled.
  ASSERT_TRUE(shown[85] && shown[86]);
  for (int32_t command : {161, 162, 163, 171, 172, 173, 245, 246, 247})
    EXPECT_TRUE(StatusOf(command, shown).enabled) << command;
  facts.ready = false;  // a scan
  // The page is still shown and only ready has changed, so the nine items go off because of ready
  // alone.
  const Flags scanning = flagsOf(facts);
  for (int32_t command : {161, 162, 163, 171, 172, 173, 245, 246, 247})
    EXPECT_FALSE(StatusOf(command, scanning).enabled) << command;
}

TEST(CommandTable, ToolBarGraphicsByEnableAndValue) {
  // The thousands tell the state and the rest is the button's number: for 133, enabled gives 4133
  // and 5133 when pressed, enabled and on gives 7133 and 8133, disabled gives 6133, or 9133 when
  // on.
  EXPECT_EQ(ToggleGraphics(133, true, false).normal, 4133);
  EXPECT_EQ(ToggleGraphics(133, true, false).pressed, 5133);
  EXPECT_EQ(ToggleGraphics(133, true, true).normal, 7133);
  EXPECT_EQ(ToggleGraphics(133, true, true).pressed, 8133);
  EXPECT_EQ(ToggleGraphics(133, false, false).normal, 6133);
  EXPECT_EQ(ToggleGraphics(133, false, true).normal, 9133);
  EXPECT_EQ(IconGraphics(117, true).normal, 1117);
  EXPECT_EQ(IconGraphics(117, false).normal, 3117);
  EXPECT_EQ(IconGraphics(117, true).pressed, 2117);
  // Byte 120 wins over 121: both on give 4107, 121 alone gives 4110. With neither on, the icon
  // passed in keeps its last digits and goes to the 7000s, so 4107 becomes 7107 and 7110 stays.
  EXPECT_EQ(ZoomToolIcon(With({120, 121}), 4106), 4107);
  EXPECT_EQ(ZoomToolIcon(With({121}), 7106), 4110);
  EXPECT_EQ(ZoomToolIcon(With({}), 4107), 7107);
  EXPECT_EQ(ZoomToolIcon(With({}), 7110), 7110);
  EXPECT_EQ(AspectIcon(0), 23101);
  EXPECT_EQ(AspectIcon(2), 21102);
  std::set<int32_t> panes;
  for (const ToolButtonRule& rule : ToolButtonRules()) {
    EXPECT_TRUE(panes.insert(rule.pane).second) << rule.pane;
    EXPECT_TRUE(rule.bar >= 0 && rule.bar < 6);
  }
  // No pane repeats, so this is also the number of rows; it must be changed together with the rule
  // table.
  EXPECT_EQ(panes.size(), 37u);
}

TEST(CommandTable, JobIconsAndStyles) {
  // Each row is kind, state, icon. The state is varied for kind 0 only; icon 0 is the result for
  // kind 0 in state 3 and for kinds 4 and 8.
  const int32_t icons[][3] = {{0, 1, 5}, {0, 2, 6}, {0, 0, 8},  {0, 3, 0},  {1, 0, 10}, {2, 0, 9},
                              {3, 0, 7}, {4, 0, 0}, {5, 0, 11}, {6, 0, 12}, {7, 0, 13}, {8, 0, 0}};
  for (const auto& [kind, state, icon] : icons) EXPECT_EQ(JobIcon(kind, state), icon) << kind;
  // A job of the list: its copies summary is the state.
  const int32_t listed[][3] = {{0, 0, 8}, {0, 1, 5}, {0, 2, 6}, {0, 3, 0}, {1, 2, 10}};
  for (const auto& [kind, summary, icon] : listed) {
    SJobEntry job;
    job.status = kind;
    job.copiesSummary = summary;
    EXPECT_EQ(JobIcon(job), icon) << kind << " " << summary;
  }
  using S = ItemStyle;
  EXPECT_EQ(JobItemStyle(true, true, false, true), S::Bold | S::Underline);
  EXPECT_EQ(JobItemStyle(true, true, true, true), S::Bold | S::Italic | S::Underline);
  EXPECT_EQ(JobItemStyle(false, true, true, true), S::Italic | S::Underline);
  // Bold and italic are both asked for by the first and third arguments, but with the second and
  // fourth false the item stays plain.
  EXPECT_EQ(JobItemStyle(true, false, true, false), S::Plain);
}

}  // namespace

namespace {

TEST(CommandTable, SeparationColorMenuKeepsItsLimits) {
  const std::vector<std::string> fixed(6, "Fixed item");
  struct Case {
    int32_t colours;
    size_t nameLength;
    int32_t added;
  };
  // 6 fixed items of 10 bytes take 84 bytes; each name takes its length + 4.
  const Case cases[] = {
      {1025, 10, 1025},  // 1,031 items exactly
      {1100, 10, 1025},  // the item limit
      {0, 10, 0},
      {2000, 60, (0x7C00 - 84) / 64},  // the byte limit
  };
  // The last row by numbers: 0x7C00 is 31,744, less 84 leaves 31,660, and at 64 bytes a name 494
  // fit (31,700 bytes in all); a 495th would reach 31,764. The rows with 1,025 names use only
  // 14,434 bytes, so there the item limit stops the list first.
  for (const Case& c : cases) {
    std::vector<std::string> items = fixed;
    const std::vector<int32_t> indices =
        AppendColorMenuNames(items, kSeparationMenuLimits, [&](int32_t i, MenuColour& colour) {
          if (i >= c.colours) return false;
          // The names are all alike here, so red carries the index: colours equal in name and
          // components would be listed once only.
          colour = {.name = std::string(c.nameLength, 'a'), .red = float(i)};
          return true;
        });
    const auto added = int32_t(indices.size());
    EXPECT_EQ(added, c.added) << c.colours;
    EXPECT_EQ(items.size(), fixed.size() + size_t(c.added));
    int64_t bytes = 0;
    for (const std::string& item : items) bytes += int64_t(item.size()) + 4;
    EXPECT_LE(bytes, kMaxColorMenuBytes);
  }
}

// The default library holds each process colour twice (one per alias): the
// menus list each name once and remember which library colour an item is.
// A colour of the same name but other components is listed; the paper menu
// looks at the first 1,024 colours only.
TEST(CommandTable, ColorMenusListEachColourOnce) {
  const std::vector<MenuColour> library = {
      {"Cyan", 0, 1, 1}, {"Cyan", 0, 1, 1},    {"Magenta", 1, 0, 1}, {"Magenta", 1, 0, 1},
      {"Red", 1, 0, 0},  {"Cyan", 0, 0.5f, 1}, {"Gray", 0, 0, 0},    {"Black", 0, 0, 0}};
  const auto colourOf = [&](int32_t i, MenuColour& colour) {
    if (i >= int32_t(library.size())) return false;
    colour = library[size_t(i)];
    return true;
  };
  std::vector<std::string> items = {"Choose..."};
  // Indices 1 and 3 repeat the colour before them and are left out; 5 is the second Cyan with
  // green 0.5 and stays. The menu item of the entry at position k is k + 1, because "Choose..."
  // stands in front.
  EXPECT_EQ(AppendColorMenuNames(items, kSeparationMenuLimits, colourOf),
            (std::vector<int32_t>{0, 2, 4, 5, 6, 7}));
  EXPECT_EQ(items, (std::vector<std::string>{"Choose...", "Cyan", "Magenta", "Red", "Cyan", "Gray",
                                             "Black"}));

  // The red values 0 to 1,999 make all the colours differ, so none is dropped as a repeat and the
  // 1,024 comes from the paper menu's limit.
  const auto many = [](int32_t i, MenuColour& colour) {
    colour = {.name = "Spot", .red = float(i % 2000)};
    return i < 2000;
  };
  items.clear();
  EXPECT_EQ(AppendColorMenuNames(items, kPaperMenuLimits, many).size(), 1024u);
}

}  // namespace
