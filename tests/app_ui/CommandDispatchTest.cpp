// Command dispatch against a core that records the operations it is asked
// to run: every simple command of the table, the commands that read their
// controls, keys, menu status from crafted command states.

#include <QTemporaryDir>
#include <QtTest>
#include <sstream>

#include "RecordingViewer.h"
#include "app/ui/VeltraneUI.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/MainWindowLayout.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"

namespace {

// One recording viewer serves all the tests of this file, so what a test leaves behind (popup
// values, filled menus, command flags) is still there for the next. A check therefore empties the
// record, sends one command or key, and then reads what was recorded.
RecordingViewer* gViewer = nullptr;
using Op = CoreOperation;

// Runs the command with the value as its parameter; the operations it ran.
std::vector<Call> Obey(kit::CommandT command, int32_t value,
                       kit::Modifiers held = kit::Modifiers::None) {
  // Emptied first, so that the list returned holds this command's operations alone and not those
  // of an earlier one.
  gViewer->calls.clear();
  gViewer->modifiers = held;
  // The command gets a pointer to an int32_t. Commands whose parameter is a field, a cell or a
  // click can't go through here, and the tests pass those to ObeyCommand themselves.
  gViewer->ObeyCommand(command, &value);
  // Let go of the keys again, or every later command sent to the shared viewer would run as if
  // they were still held.
  gViewer->modifiers = kit::Modifiers::None;
  return gViewer->Operations();
}

// The zoom popup is pane 111 inside pane 193 of the main window. Command 1111 reads its level from
// this control and not from its parameter, so the tests set the control first.
kit::Control& ZoomPopup() {
  return gViewer->GetMainWindow().FindPane(193).FindPaneAs<kit::Control>(111);
}

}  // namespace

class CommandDispatchTest : public QObject {
  Q_OBJECT
 private slots:
  // Walks the program's own table, so a row added there is tested without a change here. Each row
  // must be handled, run at most one operation and end in exactly one refresh.
  void EverySimpleCommandRunsItsOperationThenRefreshes() {
    for (const CommandAction& action : CommandActions()) {
      const int32_t value = 5;
      gViewer->calls.clear();
      // A copy goes to the command, so the expected argument below is still worked out from 5
      // whatever happens to the parameter.
      int32_t parameter = value;
      QVERIFY(gViewer->ObeyCommand(action.command, &parameter));
      // Operations() leaves the refresh out: a row with no operation gives an empty list here
      // although calls ends with RefreshInfo.
      const std::vector<Call> ops = gViewer->Operations();
      const QString where = QString::number(action.command);
      QVERIFY2(gViewer->Refreshes() == 1, qPrintable(where));
      QVERIFY2(gViewer->calls.back().operation == Op::RefreshInfo, qPrintable(where));
      if (action.operation == Op::None) {
        QVERIFY2(ops.empty(), qPrintable(where));
        continue;
      }
      QVERIFY2(ops.size() == 1 && ops[0].operation == action.operation, qPrintable(where));
      // With the value 5, a Value row must pass 5 and a ValueMinusOne row 4; any other row passes
      // the fixed argument from the table, whatever the value.
      const int32_t expected = action.source == ArgumentSource::Value           ? value
                               : action.source == ArgumentSource::ValueMinusOne ? value - 1
                                                                                : action.argument;
      QVERIFY2(ops[0].value == expected, qPrintable(where));
    }
  }

  void CommandsThatReadTheirControls() {
    struct Case {
      kit::CommandT command;
      int32_t value;
      kit::Modifiers held;
      Op operation;  // None: nothing runs
      // Compared with the call's value, except for RunColorLibrary, where it is compared with the
      // call's kind.
      int32_t argument;
      bool modifier;
    };
    const kit::Modifiers ctrl = kit::Modifiers::Command;
    const kit::Modifiers none = kit::Modifiers::None;
    // Items count from 1 and arguments often from 0: item 3 of 1314 selects job 2, and item 0 runs
    // nothing. Holding Command or Control turns 1106 from choosing a zoom tool into zooming at
    // once. For 1322 the colours start at item 7, so item 9 gives 2 and item 6 gives -1; this
    // holds before the menu has been filled from the library, which a later test does.
    const Case cases[] = {
        {1106, 1, none, Op::SelectZoomInTool, 0, false},
        {1106, 2, none, Op::SelectZoomOutTool, 0, false},
        {1106, 3, none, Op::SelectZoomAreaTool, 0, false},
        {1106, 0, ctrl, Op::None, 0, false},
        {1106, 1, ctrl, Op::ZoomIn, 0, false},
        {1106, 2, ctrl, Op::ZoomOut, 0, false},
        {1106, 2, kit::Modifiers::Control, Op::ZoomOut, 0, false},
        {1314, 0, none, Op::None, 0, false},
        {1314, 3, none, Op::SelectJob, 2, false},
        {1314, 1, ctrl, Op::SelectJob, 0, true},
        {1140, 0, none, Op::None, 0, false},
        {1140, 2, none, Op::SetAspectMode, 2, false},
        {1140, 4, none, Op::None, 0, false},
        {1322, 1, none, Op::RunColorLibrary, 1, false},
        {1322, 3, none, Op::ToggleSeparation, 0, false},
        {1322, 4, none, Op::ClearColorant, 0, false},
        {1322, 5, none, Op::ClearSelectedColorants, 0, false},
        {1322, 6, none, Op::ChooseSeparationColor, -1, false},
        {1322, 9, none, Op::ChooseSeparationColor, 2, false},
        {1326, 1, none, Op::ToggleBackSide, 0, false},
        {1326, 2, none, Op::None, 0, false},
        {1326, 3, none, Op::ToggleBackSideByParity, 1, false},
        {1326, 4, none, Op::ToggleBackSideByParity, 0, false},
        {6063, 1, none, Op::SetDotGainEditMode, 0, false},
        {6064, 2, none, Op::SetDotGainDotSense, 0, false},
        {6303, 1, none, Op::SetPaperFlip, 1, false},
        {6303, 2, none, Op::SetPaperFlip, 5, false},
        {6661, 1, none, Op::SetToneCurveRange, 100, false},
        {6661, 2, none, Op::SetToneCurveRange, 255, false},
        {6663, 0, none, Op::SetToneCurveEditMode, 1, false},
        {6664, 1, none, Op::SetToneCurveInverse, 0, false},
        {9062, 0, ctrl, Op::MeasureInk, 0, false},
        {9062, 0, ctrl | kit::Modifiers::Shift, Op::MeasureInk, 0, true},
        {9069, 1, none, Op::SetSpectralEditMode, 0, false},
        {9463, 0, none, Op::SetLightSourceEditMode, 1, false},
        {32502, 0, none, Op::UpdateInputTitle, 0, false},
        {32501, 0, none, Op::UpdateInputTitle, 0, true},
    };
    for (const Case& c : cases) {
      const std::vector<Call> ops = Obey(c.command, c.value, c.held);
      const QString where = QString("%1 value %2").arg(c.command).arg(c.value);
      if (c.operation == Op::None) {
        QVERIFY2(ops.empty(), qPrintable(where));
        continue;
      }
      QVERIFY2(ops.size() == 1, qPrintable(where));
      QVERIFY2(ops[0].operation == c.operation, qPrintable(where));
      QVERIFY2(ops[0].modifier == c.modifier, qPrintable(where));
      // A library run carries two numbers: the kind from the table and a value that must be 1.
      if (c.operation == Op::RunColorLibrary)
        QVERIFY2(ops[0].kind == c.argument && ops[0].value == 1, qPrintable(where));
      else
        QVERIFY2(ops[0].value == c.argument, qPrintable(where));
    }
  }

  // Item 1 is level 0, a real choice that must not be taken for "nothing chosen"; item 4 is level
  // 3.
  void ZoomPopupChoosesEveryLevelIncludingTheFirst() {
    for (const auto& [item, level] : {std::pair{1, 0}, std::pair{4, 3}}) {
      // The range is widened first so that both items lie within it.
      ZoomPopup().SetMaxValue(10);
      ZoomPopup().SetValueSilently(item);
      // The parameter is 0 both times, so the differing levels can come only from the popup.
      const std::vector<Call> ops = Obey(1111, 0);
      QCOMPARE(ops.size(), size_t(1));
      QCOMPARE(ops[0].operation, Op::SetZoomLevel);
      QCOMPARE(ops[0].value, level);
    }
    // Item 0 is no choice: it must run nothing, not send level -1.
    ZoomPopup().SetValueSilently(0);
    QVERIFY(Obey(1111, 0).empty());
  }

  void FieldsSendTheirNumberAndTheOtherCopyFollows() {
    // The same field, 126, stands in the main window's pane 196 and in window 2500. The edit goes
    // from the main window to the floating copy here, and the other way round for field 116 below.
    auto& mainField = gViewer->GetMainWindow().FindPane(196).FindPaneAs<kit::EditField>(126);
    auto& floatingField = gViewer->FindWindow(2500)->FindPaneAs<kit::EditField>(126);
    mainField.SetText("250");
    gViewer->calls.clear();
    // The parameter is the field itself: the command reads the number from its text and brings the
    // other copy into line.
    gViewer->ObeyCommand(1126, &mainField);
    std::vector<Call> ops = gViewer->Operations();
    QCOMPARE(ops.size(), size_t(1));
    QCOMPARE(ops[0].operation, Op::SetMaxInkLimit);
    QCOMPARE(ops[0].number, 250.0);
    QCOMPARE(floatingField.GetText(), std::string("250"));
    // A text that is no number runs nothing; the other copy still shows it.
    auto& grid = gViewer->FindWindow(2300)->FindPaneAs<kit::EditField>(116);
    grid.SetText("abc");
    gViewer->calls.clear();
    gViewer->ObeyCommand(1116, &grid);
    QVERIFY(gViewer->Operations().empty());
    QCOMPARE(gViewer->GetMainWindow().FindPane(194).FindPaneAs<kit::EditField>(116).GetText(),
             std::string("abc"));
    // A point field of the tone-curve editor.
    auto& point = gViewer->FindWindow(6600)->FindPaneAs<kit::EditField>(105);
    point.SetText("12.5");
    gViewer->calls.clear();
    // Field 105 sends command 66105, and the operation carries the point's index, 5, beside the
    // typed number.
    gViewer->ObeyCommand(66105, &point);
    ops = gViewer->Operations();
    QCOMPARE(ops.size(), size_t(1));
    QCOMPARE(ops[0].operation, Op::SetToneCurvePointInput);
    QCOMPARE(ops[0].value, 5);
    QCOMPARE(ops[0].number, 12.5);
  }

  void SpecialNumbers() {
    // Command 0 with nothing pending: not handled, the state refreshed.
    gViewer->calls.clear();
    QVERIFY(!gViewer->ObeyCommand(0, nullptr));
    QCOMPARE(gViewer->Refreshes(), 1);
    // Progress returns at once, without a refresh.
    gViewer->calls.clear();
    int32_t progress[2] = {3, 10};
    QVERIFY(gViewer->ObeyCommand(32527, progress));
    QCOMPARE(gViewer->Refreshes(), 0);
    // 11291 with the main window in front does nothing.
    gViewer->GetMainWindow().activateWindow();
    QVERIFY(Obey(11291, 0).empty());
    // The separations table's toggle carries its cell.
    gViewer->calls.clear();
    // The order is job, page, separation; three different numbers show up any swap.
    int32_t cell[3] = {1, 2, 3};
    gViewer->ObeyCommand(32524, cell);
    const std::vector<Call> ops = gViewer->Operations();
    QCOMPARE(ops.size(), size_t(1));
    QCOMPARE(ops[0].job, 1);
    QCOMPARE(ops[0].page, 2);
    QCOMPARE(ops[0].separation, 3);
  }

  void PageTableMenusSetTheClickedCell() {
    viewer::SPageTableClick click{.outline = true,
                                  .mainWindow = true,
                                  .job = 2,
                                  .page = 1,
                                  .separation = 0,
                                  .where = QPoint()};
    // The recorder answers a menu with this item in place of a user, so it must be set before the
    // command that opens the menu.
    gViewer->menuChoice = 1;
    gViewer->calls.clear();
    gViewer->ObeyCommand(32518, &click);
    std::vector<Call> ops = gViewer->Operations();
    QCOMPARE(ops.size(), size_t(1));
    QCOMPARE(ops[0].operation, Op::ToggleBackSide);
    QCOMPARE(ops[0].job, 2);
    QCOMPARE(ops[0].page, 1);
    // The separation colour menu: six fixed items (the sixth the separator
    // before the colours, which stays one however often the menu is filled)
    // and the library's names; item 6 asks for the default colour.
    gViewer->menuChoice = 6;
    gViewer->calls.clear();
    gViewer->ObeyCommand(32504, &click);
    auto& separationMenu =
        gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(viewer::mainpane::kSeparationPopup);
    // Actions count from 0, so the sixth item is at 5. Choosing this separator in the menu runs
    // nothing, while command 1322 sent directly with item 6 does ask for the default colour.
    QVERIFY(separationMenu.menu()->actions().at(5)->isSeparator());
    QVERIFY(gViewer->Operations().empty());
    int32_t item = 6;
    gViewer->ObeyCommand(1322, &item);
    ops = gViewer->Operations();
    QCOMPARE(ops.size(), size_t(1));
    QCOMPARE(ops[0].operation, Op::ChooseSeparationColor);
    QCOMPARE(ops[0].value, -1);
    QVERIFY(gViewer->menuItemsShown >= 6);
    QVERIFY(gViewer->menuItemsShown <= kMaxColorMenuItems);
    // The default library holds Cyan, Magenta and Yellow twice (one per
    // alias); the menu lists each once, so its third colour (item 9) is
    // Yellow, library colour 4.
    gViewer->menuChoice = 9;
    gViewer->calls.clear();
    gViewer->ObeyCommand(32504, &click);
    ops = gViewer->Operations();
    QCOMPARE(ops.size(), size_t(1));
    QCOMPARE(ops[0].operation, Op::ChooseSeparationColor);
    // Counting straight through the library, item 9 would be colour 2. The menu skips repeated
    // names, so its item must be led back to the library's own index.
    QCOMPARE(ops[0].value, 4);
    // The exact count after a second filling also shows that the menu is filled anew and not added
    // to.
    QCOMPARE(gViewer->menuItemsShown, 6 + 9);  // the 13 defaults, 4 of them repeated
    // Back to no choice, so that a menu opened later on the shared viewer picks nothing.
    gViewer->menuChoice = 0;
  }

  void KeysSelectRectanglesAndTools() {
    struct Case {
      int key;
      kit::Modifiers held;
      Op operation;
      int32_t value;
    };
    using M = kit::Modifiers;
    // Shift adds 15 to the key's number, Command 30 and both 45: key 15 with Shift gives 30, key 3
    // with Command 33, key 5 with both 50. The last row, 15 + 45 = 60, is the highest rectangle
    // tried.
    const Case cases[] = {
        {1, M::None, Op::SelectSelectionRect, 1},
        {15, M::Shift, Op::SelectSelectionRect, 30},
        {3, M::Command, Op::SelectSelectionRect, 33},
        {5, M::Shift | M::Command, Op::SelectSelectionRect, 50},
        {15, M::Shift | M::Command, Op::SelectSelectionRect, 60},
    };
    for (const Case& c : cases) {
      gViewer->calls.clear();
      QVERIFY(gViewer->HandleKeyPress(kit::MakeFunctionKey(c.key, c.held)));
      const std::vector<Call> ops = gViewer->Operations();
      QVERIFY2(ops.size() == 1 && ops[0].operation == c.operation && ops[0].value == c.value,
               qPrintable(QString::number(c.value)));
      // The refresh of command 32514 follows every key.
      QCOMPARE(gViewer->calls.back().operation, Op::RefreshInfo);
    }
    gViewer->calls.clear();
    gViewer->HandleKeyPress(kit::MakeKey(kit::keys::kSpace));
    QCOMPARE(gViewer->Operations().at(0).operation, Op::SelectHandTool);
    gViewer->calls.clear();
    gViewer->HandleKeyPress(kit::MakeKey(kit::keys::kReturn));
    QCOMPARE(gViewer->Operations().at(0).operation, Op::TakeDensityReading);
  }

  void MenusFollowTheCommandState() {
    // All flags start at 0, so an item without a flag set below, such as 11311 or 202, must come
    // out disabled.
    std::array<uint8_t, 128> flags{};
    flags[7] = flags[88] = 1;   // View Black enabled and on
    flags[15] = flags[96] = 1;  // roam speed 1 enabled, chosen
    gViewer->SetCommandFlags(flags, 2, -1);
    kit::MenuBar& menus = gViewer->GetMenuBar();
    // The flags reach the menu items through this call, so it comes after each SetCommandFlags and
    // before the checks.
    menus.UpdateMenus();
    QVERIFY(menus.FindAction(11313)->isEnabled());
    QVERIFY(menus.FindAction(11313)->isChecked());
    QVERIFY(!menus.FindAction(11311)->isEnabled());
    QVERIFY(menus.FindAction(201)->isChecked());
    QVERIFY(!menus.FindAction(202)->isEnabled());
    QVERIFY(menus.FindAction(232)->isChecked());
    QVERIFY(!menus.FindAction(231)->isChecked());
    QVERIFY(menus.FindAction(113113)->isChecked());  // the tool-bar area shows
    QVERIFY(menus.FindAction(10)->isEnabled());
    // An empty state must also take back what the first one enabled; items that could only be
    // switched on would pass the checks above and fail here.
    gViewer->SetCommandFlags(std::array<uint8_t, 128>{}, 0, -1);
    menus.UpdateMenus();
    QVERIFY(!menus.FindAction(11313)->isEnabled());
    QVERIFY(!menus.FindAction(232)->isEnabled());
  }
};

// gViewer is null until RunViewerTest has the viewer ready, so the helpers above may be called
// only from within the tests.
int main(int argc, char** argv) {
  return viewertest::RunViewerTest<CommandDispatchTest>(argc, argv, gViewer);
}

#include "CommandDispatchTest.moc"
