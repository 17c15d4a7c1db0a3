// The colour library window: buttons by mode and selection, deleting
// several rows after one question, double clicks, arrow keys, adding,
// editing, picking and importing colours, the stages the core drives, the
// modal flag while the window is open, and the table against golden images
// at ratios 1 and 2 (texts masked).

#include <QBackingStore>
#include <QWindow>
#include <QtTest>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "colour/ColorLibrary.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/CommandRecorder.h"
#include "tests/ui_logic/FailingStore.h"
#include "ui/ColorLibrary.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/testing/QtTestMain.h"
#include "ui/logic/ColorLibraryModel.h"

using namespace viewer;
namespace cp = viewer::colorpane;

namespace {

using uitest::Recorder;

// Channels run from 0 to 1. The id is left as the library handles it, which is why the editing
// test reads it from the library.
NamedColor Colour(const char* name, const char* alias, float r, float g, float b) {
  NamedColor colour;
  colour.SetName(name);
  colour.SetAlias(alias);
  colour.red = r;
  colour.green = g;
  colour.blue = b;
  return colour;
}

// Appends at the end and starts from the first sample on each call: a count of 3 adds Warm Red,
// PANTONE 123 C and Reflex Blue, and a count of 7 would begin again with Warm Red as the sixth.
void Fill(ColorLibrary& library, int count) {
  static const NamedColor colours[] = {
      Colour("Warm Red", "WR", 0.96f, 0.2f, 0.1f),
      Colour("PANTONE 123 C", "P123C", 1.0f, 0.76f, 0.14f),
      Colour("Reflex Blue", "RB", 0.0f, 0.1f, 0.55f),
      Colour("Process Green", "PG", 0.0f, 0.62f, 0.43f),
      Colour("Pale Grey", "", 0.85f, 0.85f, 0.85f),
  };
  for (int i = 0; i < count; ++i) library.InsertColor(library.GetCount(), colours[i % 5]);
}

bool Enabled(kit::Pane& window, kit::PaneIDT id) {
  return window.FindPane(id).Widget()->isEnabled();
}

// Asks for isHidden() instead of isVisible(), as the latter is also false for a pane whose window
// is not on the screen. This way the answer reflects what the mode did to the pane itself.
bool Shown(kit::Pane& window, kit::PaneIDT id) {
  return !window.FindPane(id).Widget()->isHidden();
}

void ClickRow(kit::TableView& table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers,
                    table.GetCellFrame({row, 1}).center());
}

void Flush() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers a one-string dialog: the text typed over the prefilled one, or
// cancel.
kit::ModalStep Answer(const std::string& text) {
  // The text is captured by value because the step runs later, when the dialog opens, and the
  // caller's string may be gone by then. Pane 2 confirms the dialog.
  return kit::script::Do([text](kit::Dialog& dialog) {
    dialog.FindPaneAs<kit::EditField>(cp::kStringField).SetText(text);
    dialog.FindPaneAs<kit::Control>(2).SimulateClick();
  });
}
// Pane 3 is the button that dismisses the same dialogs without taking the text.
kit::ModalStep Cancel() {
  return kit::script::Press(3);
}

}  // namespace

// Drives the window through the stage function the core uses: stage 1 opens it, 2 applies and
// saves, 3 closes it. Commands from the window end up in one recorder set as the application's
// commander, and the system dialogs are replaced by scripted ones. init() and cleanup() surround
// each test, so leftovers of one do not reach the next.
class ColorLibraryDialogTest : public QObject {
  Q_OBJECT

  Recorder app_;
  // Made anew for each test, so that colours and paths queued but not used are dropped with the
  // old object.
  std::unique_ptr<kit::ScriptedStandardDialogs> standard_;

  // Each QVERIFY sits in a lambda because the macro returns without a value on failure, which a
  // function returning a reference does not allow. The reference stays good until the window is
  // closed and flushed.
  ColorLibraryDialog& Open(ColorLibrary& library, int32_t mode) {
    [&] { QVERIFY(RunColorLibraryStage(&library, 1, mode, nullptr)); }();
    ColorLibraryDialog* dialog = FindColorLibraryDialog();
    [&] { QVERIFY(dialog != nullptr); }();
    return *dialog;
  }

  void Close() {
    // Stage 3 throws when no window is open, so the window is looked up first; cleanup() calls
    // this after tests that have already closed theirs.
    if (FindColorLibraryDialog() != nullptr) RunColorLibraryStage(nullptr, 3, 0, nullptr);
    Flush();
    // Clears the flag by hand as well, so a test that ended early cannot leave the next one in the
    // modal state.
    CMacCoreHelper::SetModalState(false);
  }

 private slots:
  void initTestCase() {
    kit::Registrar::RegisterStandardClasses();
    RegisterColorLibraryLayouts();
    // The recorder is a field of the test object, so it lives as long as the tests that reach it
    // through this pointer.
    kit::Commander::SetApplicationCommander(&app_);
  }
  void init() {
    // The recorder is shared by all tests, and they compare its whole list or its length, so it
    // has to start empty.
    app_.commands.clear();
    app_.params.clear();
    standard_ = std::make_unique<kit::ScriptedStandardDialogs>();
  }
  // Runs after failed tests too. The window goes first, while the scripted dialogs still exist;
  // then scripts that no dialog consumed are dropped, as they would otherwise answer a dialog of
  // the next test.
  void cleanup() {
    Close();
    kit::ClearModalScripts();
    standard_.reset();
  }

  void AnEmptyLibraryEnablesOnlyAdd() {
    ColorLibrary library;
    auto& dialog = Open(library, 0);
    QCOMPARE(dialog.Table().CountRows(), 0);
    QVERIFY(Enabled(dialog, 1));
    for (kit::PaneIDT id : {2, 3, 7}) QVERIFY(!Enabled(dialog, id));
    for (kit::PaneIDT id : {1, 2, 3, 4, 12, 10, 11}) QVERIFY(Shown(dialog, id));
    // Mode 0 shows the panes for maintaining the library and hides those for applying a colour.
    // The mode 1 test expects the same two groups the other way round.
    for (kit::PaneIDT id : {5, 6, 7}) QVERIFY(!Shown(dialog, id));
    // An index of -1 stands for no current colour; otherwise the index is the table row less 1.
    QCOMPARE(library.GetCurrentIndex(), -1);
    // The window holds the modal flag while it is open.
    QVERIFY(CMacCoreHelper::IsModal());
    // Stage 3 returns false although it closes the window, so its result must not be read as a
    // failure.
    QVERIFY(!RunColorLibraryStage(&library, 3, 0, nullptr));
    QVERIFY(!CMacCoreHelper::IsModal());
    Flush();
    QVERIFY(FindColorLibraryDialog() == nullptr);
    // With the window gone, closing again throws, while an unknown stage just returns false.
    QVERIFY_THROWS_EXCEPTION(kit::KitError, RunColorLibraryStage(&library, 3, 0, nullptr));
    QVERIFY(!RunColorLibraryStage(&library, 7, 0, nullptr));
  }

  void TwoSelectedRowsAreDeletedAfterOneQuestion() {
    CScriptedMessageBoxes boxes;
    ColorLibrary library;
    Fill(library, 3);
    auto& dialog = Open(library, 0);
    auto& table = dialog.Table();
    ClickRow(table, 1);
    QVERIFY(Enabled(dialog, 2));
    ClickRow(table, 3, Qt::ControlModifier);
    // Editing needs exactly one selected row, deleting at least one. With rows 1 and 3 selected,
    // the library's current colour is that of the first, index 0.
    QVERIFY(!Enabled(dialog, 2));
    QVERIFY(Enabled(dialog, 3));
    QCOMPARE(library.GetCurrentIndex(), 0);
    boxes.QueueAnswer(true);
    dialog.FindPaneAs<kit::PushButton>(3).SimulateClick();
    QCOMPARE(boxes.yesNoQuestions,
             std::vector<std::string>{"Are you sure you want to delete these Colors?"});
    // Rows 1 and 3 are indexes 0 and 2. Once index 0 is removed, the third colour moves to index
    // 1, so a plain upward pass would miss it; the one left must be the middle colour.
    QCOMPARE(library.GetCount(), 1);
    QCOMPARE(std::string(library.GetColor(0).name), std::string("PANTONE 123 C"));
    QCOMPARE(table.CountRows(), 1);
    QVERIFY(!Enabled(dialog, 2));
    QVERIFY(!Enabled(dialog, 3));
    QCOMPARE(library.GetCurrentIndex(), -1);

    // Colours removed behind the window's back: the delete that fails still
    // shows what the library holds and updates the buttons.
    ClickRow(table, 1);
    // The table still lists and selects a row whose colour no longer exists, so the click below
    // deletes an index outside the library.
    library.RemoveColor(0);
    boxes.QueueAnswer(true);
    dialog.FindPaneAs<kit::PushButton>(3).SimulateClick();
    QCOMPARE(table.CountRows(), 0);
    QVERIFY(!Enabled(dialog, 3));
    QCOMPARE(library.GetCurrentIndex(), -1);

    // No: nothing goes.
    Fill(library, 2);
    // Stage 1 is run with the window still open. The new colours must be listed afterwards, as the
    // next line clicks row 2.
    auto& again = Open(library, 0);
    ClickRow(again.Table(), 2);
    boxes.QueueAnswer(false);
    again.FindPaneAs<kit::PushButton>(3).SimulateClick();
    QCOMPARE(library.GetCount(), 2);
  }

  void ADoubleClickInModeOneAppliesLikeTheUseButton() {
    ColorLibrary library;
    Fill(library, 3);
    auto& dialog = Open(library, 1);
    for (kit::PaneIDT id : {5, 6, 7}) QVERIFY(Shown(dialog, id));
    for (kit::PaneIDT id : {1, 2, 3, 4, 12, 10, 11}) QVERIFY(!Shown(dialog, id));
    QVERIFY(!Enabled(dialog, 7));
    auto& table = dialog.Table();
    ClickRow(table, 2);
    // The Control click, which adds a row to the selection in mode 0, replaces the selection here.
    ClickRow(table, 3, Qt::ControlModifier);  // one row at a time
    QCOMPARE(table.SelectedRows(), std::vector<int32_t>{3});
    QCOMPARE(library.GetCurrentIndex(), 2);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier,
                       table.GetCellFrame({3, 2}).center());
    dialog.FindPaneAs<kit::PushButton>(7).SimulateClick();
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments. Two
    // equal commands show that the double click and the button have the same effect, and that the
    // window stays open after the first.
    QCOMPARE(app_.commands, (std::vector<kit::CommandT>{cp::kUse, cp::kUse}));
    QCOMPARE(app_.params[0], static_cast<void*>(&dialog));
    QCOMPARE(app_.params[1], static_cast<void*>(&dialog));
    // The close box cancels.
    dialog.close();
    // The command of the close box depends on the mode: kClose here, kDone in mode 0 below.
    QCOMPARE(app_.commands.back(), cp::kClose);

    // In mode 0 a double click edits: cancelled at the name.
    Close();
    auto& editing = Open(library, 0);
    ClickRow(editing.Table(), 1);
    // The script is queued before the double click, because the name dialog opens and ends within
    // it.
    kit::QueueModalScript({Cancel()});
    QTest::mouseDClick(editing.Table().viewport(), Qt::LeftButton, Qt::NoModifier,
                       editing.Table().GetCellFrame({1, 1}).center());
    // Still the two kUse and one kClose from before: the double click in mode 0 sent nothing to
    // the application.
    QCOMPARE(app_.commands.size(), size_t(3));
    editing.close();
    QCOMPARE(app_.commands.back(), cp::kDone);
  }

  void ArrowsStopAtBothEnds() {
    ColorLibrary library;
    Fill(library, 3);
    auto& dialog = Open(library, 0);
    auto& table = dialog.Table();
    table.setFocus();
    // Nothing selected: the arrows change nothing.
    QTest::keyClick(&table, Qt::Key_Down);
    QVERIFY(table.SelectedRows().empty());
    ClickRow(table, 1);
    // Up on the first row keeps it selected instead of wrapping round or clearing the selection.
    QTest::keyClick(&table, Qt::Key_Up);
    QCOMPARE(table.SelectedRows(), std::vector<int32_t>{1});
    QTest::keyClick(&table, Qt::Key_Down);
    QCOMPARE(table.SelectedRows(), std::vector<int32_t>{2});
    QCOMPARE(library.GetCurrentIndex(), 1);
    // Two presses from row 2: the first reaches row 3, the second has nowhere to go.
    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_Down);
    QCOMPARE(table.SelectedRows(), std::vector<int32_t>{3});
    QTest::keyClick(&table, Qt::Key_Left);
    QCOMPARE(table.SelectedRows(), std::vector<int32_t>{3});
  }

  void AddAndEditAskNameAliasAndColour() {
    ColorLibrary library;
    Fill(library, 1);
    auto& dialog = Open(library, 0);
    // Sixty-two bytes, then a two-byte character over the 63-byte field.
    const std::string name = std::string(62, 'n') + "\xC3\xA9";
    // Each queued script serves one dialog, in the order they open: name first, then alias. The
    // colour is taken from the standard dialogs' own queue.
    kit::QueueModalScript({Answer(name)});
    kit::QueueModalScript({Answer("Alias that is far too long")});
    standard_->colors.push_back(kit::RGBColor{65535, 0, 32768});
    dialog.FindPaneAs<kit::PushButton>(1).SimulateClick();
    QCOMPARE(library.GetCount(), 2);
    const NamedColor& added = library.GetColor(1);
    QCOMPARE(std::string(added.name), std::string(62, 'n'));
    // The alias is cut to its first 15 bytes.
    QCOMPARE(std::string(added.alias), std::string("Alias that is f"));
    QCOMPARE(added.red, 1.0f);
    QCOMPARE(added.green, 0.0f);
    // The picker's channels run to 65535, and 32768 / 65535 is slightly more than 0.5, hence the
    // tolerance.
    QVERIFY(std::fabs(added.blue - 0.5f) < 0.001f);
    QCOMPARE(dialog.Table().SelectedRows(), std::vector<int32_t>{2});
    QCOMPARE(standard_->prompts.back(), std::string("Choose a color:"));
    // The nested dialogs gave the window's modal flag back.
    QVERIFY(CMacCoreHelper::IsModal());

    // Cancelling the alias or the colour adds nothing.
    kit::QueueModalScript({Answer("One")});
    // The first attempt stops at the alias. The second answers both texts and stops at the colour,
    // so both late exits are covered with the name already entered.
    kit::QueueModalScript({Cancel()});
    dialog.FindPaneAs<kit::PushButton>(1).SimulateClick();
    kit::QueueModalScript({Answer("One")});
    kit::QueueModalScript({Answer("O")});
    dialog.FindPaneAs<kit::PushButton>(1).SimulateClick();  // no colour queued: cancelled
    QCOMPARE(library.GetCount(), 2);

    // Edit replaces the selected colour, keeping its id.
    ClickRow(dialog.Table(), 1);
    // Read before the edit, as the entry at this index is replaced as a whole.
    const int32_t id = library.GetColor(0).id;
    kit::QueueModalScript({Answer("Warmer Red")});
    kit::QueueModalScript({Answer("WR2")});
    standard_->colors.push_back(kit::RGBColor{65535, 0, 0});
    dialog.FindPaneAs<kit::PushButton>(2).SimulateClick();
    QCOMPARE(std::string(library.GetColor(0).name), std::string("Warmer Red"));
    QCOMPARE(library.GetColor(0).id, id);
    QCOMPARE(library.GetCount(), 2);
  }

  void APickedColourAnsweredNoIsAppliedAsTheDefault() {
    CScriptedMessageBoxes boxes;
    ColorLibrary library;
    Fill(library, 2);
    auto& dialog = Open(library, 2);
    standard_->colors.push_back(kit::RGBColor{0, 65535, 0});
    boxes.QueueAnswer(false);
    dialog.FindPaneAs<kit::PushButton>(5).SimulateClick();
    QCOMPARE(boxes.yesNoQuestions,
             std::vector<std::string>{"Would you like to add this color to the color library?"});
    QCOMPARE(library.GetDefaultColor().green, 1.0f);
    QCOMPARE(library.GetDefaultColor().red, 0.0f);
    // The library holds two colours, at 0 and 1. Index 2, one past the last, stands for the
    // default colour, and GetColor() returns that colour for it.
    QCOMPARE(library.GetCurrentIndex(), 2);
    QCOMPARE(library.GetColor(library.GetCurrentIndex()).green, 1.0f);
    QCOMPARE(app_.commands, std::vector<kit::CommandT>{cp::kUse});
    QCOMPARE(library.GetCount(), 2);

    // Yes: named and added, selected for the operator to confirm.
    standard_->colors.push_back(kit::RGBColor{0, 0, 65535});
    boxes.QueueAnswer(true);
    kit::QueueModalScript({Answer("Deep Blue")});
    kit::QueueModalScript({Answer("DB")});
    dialog.FindPaneAs<kit::PushButton>(5).SimulateClick();
    // The same index 2 now means a real third entry, shown in row 3, not the default colour.
    QCOMPARE(library.GetCount(), 3);
    QCOMPARE(std::string(library.GetColor(2).name), std::string("Deep Blue"));
    QCOMPARE(dialog.Table().SelectedRows(), std::vector<int32_t>{3});
    QCOMPARE(library.GetCurrentIndex(), 2);
    // Still the one kUse from the first pick: a colour added to the library is selected but not
    // applied until the operator says so.
    QCOMPARE(app_.commands.size(), size_t(1));
  }

  void ImportReadsATextFile() {
    platform::ScratchVolume vol("ColImport");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the import opens it. Channels in the file run from 0 to 255.
    std::ofstream(vol.Posix("colours.txt")) << "Warm Red\t255 0 0\nPantone 300 C\t0 94 184\n";
    ColorLibrary library;
    auto& dialog = Open(library, 0);
    standard_->paths.push_back(vol.Posix("colours.txt"));
    dialog.FindPaneAs<kit::PushButton>(12).SimulateClick();
    QCOMPARE(library.GetCount(), 2);
    QCOMPARE(dialog.Table().CountRows(), 2);
    // The file gives no alias; the import makes one from the name, here "P300C" from "Pantone 300
    // C".
    QCOMPARE(std::string(library.GetColor(1).alias), std::string("P300C"));
    // Cancelled: nothing changes.
    dialog.FindPaneAs<kit::PushButton>(12).SimulateClick();
    QCOMPARE(library.GetCount(), 2);
    // A faulty line: the colours before it are added and shown, and the
    // operator is told.
    CScriptedMessageBoxes boxes;
    std::ofstream(vol.Posix("faulty.txt")) << "Deep Green\t0 128 0\nBroken\tnot a colour\n";
    standard_->paths.push_back(vol.Posix("faulty.txt"));
    dialog.FindPaneAs<kit::PushButton>(12).SimulateClick();
    // Deep Green joins the two from the first file, and the line after it is refused.
    QCOMPARE(library.GetCount(), 3);
    QCOMPARE(dialog.Table().CountRows(), 3);
    QCOMPARE(boxes.warnings.size(), size_t(1));
  }

  // The library changed elsewhere while the window is open (an import from
  // the File menu, a folder scan adding its colorants): at the window's
  // next idle time it lists the colour added and draws the one changed,
  // and the colour selected before is still selected.
  void ChangesMadeElsewhereShowInTheOpenWindow() {
    // Puts the clock under the test's control, so the window's idle work comes due when Advance()
    // is called and not by real time.
    platform::ManualTicks ticks;
    ColorLibrary library;
    library.InsertColor(0, Colour("Black", "K", 0, 0, 0));
    library.InsertColor(1, Colour("Test Orange", "", 1, 0.5f, 0));
    auto& dialog = Open(library, 0);
    // Swatches are drawn lighter while the window is not in front, so it must be active before its
    // colours are compared.
    QApplication::setActiveWindow(&dialog);
    QTRY_VERIFY(dialog.isActiveWindow());
    auto& table = dialog.Table();
    ClickRow(table, 2);
    // The swatches as the window's backing store holds them, row by row.
    const auto shown = [&] {
      // Reads the pixels already drawn. Grabbing the widget would paint it anew and hide a missing
      // repaint. If the store is not an image, the text returned makes the comparison fail with a
      // readable reason.
      const auto* stored = dynamic_cast<const QImage*>(dialog.backingStore()->paintDevice());
      if (!stored) return QString("no stored picture");
      QStringList colours;
      for (int row = 1; row <= table.CountRows(); ++row) {
        const QPoint at = table.viewport()->mapTo(
            &dialog, table.GetCellFrame({row, colorlib::kSwatchColumn}).center());
        // The point is in logical pixels and the stored image in device pixels, so it is
        // multiplied by the ratio first.
        const QColor c = stored->pixelColor((QPointF(at) * stored->devicePixelRatio()).toPoint());
        colours << QString("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
      }
      return colours.join(' ');
    };
    // A channel of 0.5 is 127.5 of 255 and shows as 127. The comparison is retried because
    // painting happens in the event loop.
    QTRY_COMPARE(shown(), QString("0,0,0 255,127,0"));
    QVERIFY(library.ImportText("Test Violet\t128 0 255\n"));
    // Works on a copy, so the open window learns of the new colour through ReplaceColor() and not
    // before.
    NamedColor blue = library.GetColor(1);
    blue.red = blue.green = 0;
    blue.blue = 1;
    library.ReplaceColor(1, blue);
    ticks.Advance(60);
    kit::EventLoopPasses::RunPass();
    // Checked without waiting: the single pass must have refilled the table. The swatches below
    // may need further passes to be painted.
    QCOMPARE(table.CountRows(), 3);
    QTRY_COMPARE(shown(), QString("0,0,0 0,0,255 128,0,255"));
    QCOMPARE(table.SelectedRows(), std::vector<int32_t>{2});
    // Closes here and leaves nothing to cleanup(), because the library and the clock are locals
    // and are destroyed before cleanup() runs.
    Close();
  }

  void ApplyingSavesTheOptionsAndARefusedSaveKeepsTheWindow() {
    platform::ScratchVolume vol("ColSave");
    FailingStore store(vol.Hfs("Data:").c_str());
    ColorLibrary library;
    library.Load(&store);
    // The options start as on and off, so one click on each box turns both round: off and on is
    // what must be found after reloading.
    library.SetUseLibraryColors(true);
    library.SetAddNewColors(false);
    auto& dialog = Open(library, 0);
    dialog.FindPaneAs<kit::CheckBox>(cp::kUseLibraryColors).SimulateClick();
    dialog.FindPaneAs<kit::CheckBox>(cp::kAddNewColors).SimulateClick();
    store.failWrites = true;
    // A refused save returns false and leaves the very same window open, so the operator's choices
    // are still there for the second attempt.
    QVERIFY(!RunColorLibraryStage(&library, 2, 0, nullptr));
    QVERIFY(FindColorLibraryDialog() == &dialog);
    store.failWrites = false;
    QVERIFY(RunColorLibraryStage(&library, 2, 0, nullptr));
    QVERIFY(FindColorLibraryDialog() == nullptr);
    // A fresh library can know the options just from the store, so this proves that they were
    // written and not merely kept in memory.
    ColorLibrary reloaded;
    reloaded.Load(&store);
    QVERIFY(!reloaded.GetUseLibraryColors());
    QVERIFY(reloaded.GetAddNewColors());
  }

  void SwatchesShowTheirOwnColoursWhileTheWindowIsActive() {
    ColorLibrary library;
    library.InsertColor(0, Colour("Black", "K", 0, 0, 0));
    library.InsertColor(1, Colour("Red", "R", 1, 0, 0));
    // A second window that can take the front away from the dialog; without it the dialog would
    // stay the active one.
    QWidget other;
    other.show();
    auto& dialog = Open(library, 0);
    QTRY_VERIFY(dialog.isActiveWindow());
    const auto& table = dialog.Table();
    // The colours as the window shows them on the screen, without drawing
    // them anew: "r,g,b r,g,b".
    const auto shown = [&] {
      // What the window's backing store holds, as the screen shows it.
      const auto* stored = dynamic_cast<const QImage*>(dialog.backingStore()->paintDevice());
      if (!stored) return QString("no stored picture");
      const QImage& window = *stored;
      const qreal ratio = window.devicePixelRatio();
      QStringList colours;
      for (int row = 1; row <= 2; ++row) {
        const QPoint at = table.viewport()->mapTo(
            &dialog, table.GetCellFrame({row, colorlib::kSwatchColumn}).center());
        const QColor c = window.pixelColor((QPointF(at) * ratio).toPoint());
        colours << QString("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
      }
      return colours.join(' ');
    };
    const QString own("0,0,0 255,0,0");
    // Halfway to white is the mean with 255, rounded down: 0 becomes 127 and 255 stays, so red
    // 255,0,0 turns into 255,127,127.
    const QString lightened("127,127,127 255,127,127");
    // Drawn while another window has the front, as a window is first drawn
    // before the window system gives it the front, the swatches are
    // lightened halfway to white.
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!dialog.isActiveWindow());
    // Asks for one drawing in the inactive state. The later switches have no such call: there the
    // change of the active window must itself cause the repaint.
    table.viewport()->update();
    QTRY_COMPARE(shown(), lightened);
    // In front they show their own colours, and lightened again behind.
    QApplication::setActiveWindow(&dialog);
    QTRY_VERIFY(dialog.isActiveWindow());
    QTRY_COMPARE(shown(), own);
    QApplication::setActiveWindow(&other);
    QTRY_COMPARE(shown(), lightened);
  }

  void TheTableMatchesItsGolden() {
    ColorLibrary library;
    Fill(library, 5);
    // A sixth row whose name is much longer than the others, so the picture includes a text that
    // may not fit its column.
    library.InsertColor(library.GetCount(),
                        Colour("PANTONE 7621 Coated Extra Long Name", "P7621C", 0.7f, 0.1f, 0.1f));
    auto& dialog = Open(library, 0);
    auto& table = dialog.Table();
    // The selection and the active state both affect how the table is drawn, so they are fixed
    // before the picture is taken.
    ClickRow(table, 2);
    QApplication::setActiveWindow(&dialog);
    table.viewport()->repaint();
    const QImage image = table.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = table.devicePixelRatioF();
    // The texts of columns 1 to 5, as font libraries draw them differently.
    std::vector<QRect> masks;
    for (int row = 1; row <= table.CountRows(); ++row)
      for (int col = 1; col <= 5; ++col) {
        // The mask is slightly smaller than the cell, so the edges around the text are still
        // compared. A cell of 100 by 20 gives a mask of 96 by 17, and 192 by 34 at ratio 2.
        const QRect text = table.GetCellFrame({row, col}).adjusted(3, 2, -1, -1);
        // The size is rounded up, so that a fractional ratio does not leave a strip of text at the
        // right or lower edge to the comparison because of the size.
        masks.push_back(QRect(int(text.left() * ratio), int(text.top() * ratio),
                              int(std::ceil(text.width() * ratio)),
                              int(std::ceil(text.height() * ratio))));
      }
    QString report;
    const QString name = QString("cold-table-x%1").arg(int(std::round(ratio)));
    QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/ui/golden", name, report),
             qPrintable(report));
    // An optional picture of the whole window for people to look at. It is written when the
    // variable names a folder, and just after a match, as a failed QVERIFY2 has already returned.
    if (qEnvironmentVariableIsSet("PREPRESS_SHOTS_DIR"))
      dialog.grab().save(QString::fromLocal8Bit(qgetenv("PREPRESS_SHOTS_DIR")) +
                         QString("/colour-library-x%1.png").arg(int(std::round(ratio))));
  }
};

KIT_QTEST_MAIN(ColorLibraryDialogTest)
#include "ColorLibraryDialogTest.moc"
