// The main window as start-up builds it: every pane the program looks up is
// there (in the main window and, for tool-bar controls, in the floating
// tool-bar windows), every command sits on a menu item, and the call-backs
// that hide tool bars and areas move the other panes as they should.

#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/ui/VeltraneUI.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/MainWindowLayout.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/HelpTags.h"
#include "ui/kit/Panels.h"
#include "ui/kit/ToolBars.h"
#include "views/qt/HelpControls.h"

namespace {

// Compares the live windows with the layout tables, and with frames read just before a change. All
// slots work on the one viewer that main hands to the runner, and Qt Test runs them in the order
// they are declared, so a slot sees what earlier ones left behind. The area toggles are undone at
// the end of their slot, but the button hidden before them is not put back.
CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;

// The geometry is relative to the parent widget, so compare a frame only with one of the same pane
// or of a pane with the same parent.
QRect FrameOf(kit::PaneIDT id) {
  return gViewer->GetMainWindow().FindPane(id).Widget()->geometry();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryPaneIsFound() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    const kit::PaneIDT panes[] = {100, 190, 191, 192, 193, 194, 195, 196, 101, 102, 104, 141,  105,
                                  106, 142, 110, 112, 108, 109, 111, 113, 132, 114, 115, 116,  139,
                                  135, 117, 118, 119, 140, 130, 120, 123, 147, 124, 125, 126,  136,
                                  128, 138, 133, 143, 144, 145, 122, 200, 210, 220, 230, 240,  241,
                                  250, 251, 260, 300, 314, 321, 322, 325, 326, 328, 329, 3210, 3211,
                                  331, 332, 333, 334, 340, 342, 129, 400, 410, 420, 430, 440,  450};
    for (kit::PaneIDT id : panes)
      QVERIFY2(main.FindPaneOrNull(id) != nullptr, qPrintable(QString::number(id)));
    kit::Pane& info = main.FindPane(340);
    // Label n pairs with value 100 + n, so the last turn looks up 11 and 111. FindPaneAs gives a
    // reference, not a pointer, so the call itself is the check.
    for (kit::PaneIDT id = 1; id <= 11; ++id) {
      info.FindPaneAs<kit::StaticText>(id);
      info.FindPaneAs<kit::StaticText>(100 + id);
    }
    // The information panel's value 111 and the zoom popup share an id:
    // the popup is looked up inside its bar.
    QVERIFY(dynamic_cast<kit::PopupMenu*>(main.FindPane(193).FindPaneOrNull(111)));
    main.FindPaneAs<kit::MultiPanelView>(300);
    main.FindPaneAs<kit::MultiPanelView>(340);
    main.FindPaneAs<kit::ProgressBar>(440);
    main.FindPaneAs<kit::ChasingArrows>(450);
    main.FindPaneAs<kit::PopupMenu>(314);
  }

  void FloatingToolBarsHoldTheDockedBarsControls() {
    for (int bar = 0; bar < 6; ++bar) {
      kit::WindowBase* window = gViewer->FindWindow(viewer::layout::kToolBarWindows[bar]);
      QVERIFY(window);
      // The docked bar's specs are the reference: the floating window of the same index must hold
      // each id with the same help text.
      for (const kit::PaneSpec& control : viewer::ToolBarPanes(bar)) {
        kit::Pane* copy = window->FindPaneOrNull(control.id);
        QVERIFY2(copy, qPrintable(QString::number(control.id)));
        QCOMPARE(copy->Widget()->toolTip().toStdString(), control.helpTag);
      }
    }
    // These ids are written out, so a control that vanished from both the specs and the windows
    // would still be noticed.
    QVERIFY(gViewer->FindWindow(2200)->FindPaneOrNull(111));
    QVERIFY(gViewer->FindWindow(2500)->FindPaneOrNull(126));
    QVERIFY(gViewer->FindWindow(2300)->FindPaneOrNull(116));
  }

  void InkLimitSwatchesNameTheirFeatureInAHelpTag() {
    // Records the tag texts while it is alive. The destructor sets the display to null, not to the
    // one before, so two of these must not overlap.
    struct Tags : kit::HelpTagDisplay {
      std::vector<std::string> shown;
      Tags() { kit::SetHelpTagDisplay(this); }
      ~Tags() override { kit::SetHelpTagDisplay(nullptr); }
      void Display(QWidget*, const std::string& text, const QRect&) override {
        shown.push_back(text);
      }
      void Hide() override {}
    };
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.show();
    main.activateWindow();
    // activateWindow only asks the window system for activation, so the test waits until it has
    // happened.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    const std::pair<kit::PaneIDT, const char*> swatches[] = {{128, "Max Ink Limit Color"},
                                                             {138, "Min Ink Limit Color"}};
    for (const auto& [id, name] : swatches) {
      kit::Pane& pane = main.FindPane(mp::kToolBars[5]).FindPane(id);
      auto* tagged = dynamic_cast<helptag::HelpTagged*>(&pane);
      QVERIFY2(tagged, name);
      // The swatch is enabled just for the mouse entry. Its state is put back before the
      // comparison, because a failing QCOMPARE leaves the slot at once.
      const bool enabled = pane.Widget()->isEnabled();
      pane.Widget()->setEnabled(true);
      // A fresh recorder for each swatch, so exactly one text is expected every time.
      Tags tags;
      tagged->MouseEnter();
      pane.Widget()->setEnabled(enabled);
      QCOMPARE(tags.shown, std::vector<std::string>{name});
    }
  }

  void ShortcutsAreOnTheirItems() {
    const std::pair<kit::CommandT, const char*> shortcuts[] = {
        {10, "Ctrl+Q"},    {13, "Ctrl+C"},    {11291, "Ctrl+W"}, {11323, "Ctrl++"},
        {11324, "Ctrl+-"}, {11321, "Ctrl+0"}, {113115, "F11"}};
    for (const auto& [command, keys] : shortcuts) {
      QAction* action = gViewer->GetMenuBar().FindAction(command);
      QVERIFY2(action, keys);
      QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(keys)));
    }
  }

  void UnsupportedCommandsLeaveTheMenusAndBarZeroItsRow() {
    // The start-up log-in took them out; once more changes nothing.
    for (int pass = 0; pass < 2; ++pass) {
      for (kit::CommandT command : viewer::kUnsupportedCommands)
        QVERIFY2(!gViewer->GetMenuBar().FindAction(command), qPrintable(QString::number(command)));
      QVERIFY(gViewer->GetMenuBar().FindAction(192));
      QVERIFY(gViewer->GetMainWindow().FindPane(191).Widget()->isHidden());
      // The bars after bar 0 moved left by its width; the second row stayed.
      const kit::Layout layout = viewer::MainWindowLayout();
      // The strip refers into the layout, which therefore has to stay a named local. Its child n
      // describes bar 191 + n, at the place it has while bar 0 still takes up room.
      const kit::PaneSpec& strip = layout.panes[0].children[0];
      // If bar 0 were 30 wide and bar 1 were laid out at 35, bar 192 would have to stand at 5.
      QCOMPARE(FrameOf(192).left(),
               strip.children[1].frame.left() - strip.children[0].frame.width());
      QCOMPARE(FrameOf(195), strip.children[4].frame);
      // Called after the checks, so the first pass sees the start-up state and the second sees the
      // effect of a repeat. Moving the row a second time would fail there.
      gViewer->RemoveUnsupportedCommands();
    }
  }

  void HidingAButtonClosesItsGapInBothCopies() {
    // Positions and widths are read before the button is hidden, since the checks below are
    // differences from them.
    const QRect swatch = FrameOf(128);
    const QRect field = FrameOf(136);
    const QRect bar = FrameOf(196);
    QWidget* floating = gViewer->FindWindow(2500)->Widget();
    const int floatingWidth = floating->width();
    const int floatingField = gViewer->FindWindow(2500)->FindPane(136).Widget()->x();
    gViewer->HideToolBarButton(126);
    // The room that goes with button 126: a swatch that stood at 300 has to end at 260, and both
    // the docked bar and the floating window become 40 narrower.
    const int gap = 40;
    QCOMPARE(FrameOf(128).left(), swatch.left() - gap);
    QCOMPARE(FrameOf(136).left(), field.left() - gap);
    QCOMPARE(FrameOf(196).width(), bar.width() - gap);
    QCOMPARE(floating->width(), floatingWidth - gap);
    QCOMPARE(gViewer->FindWindow(2500)->FindPane(136).Widget()->x(), floatingField - gap);
  }

  void AreasGiveTheirRoomToTheRoamAreaAndSidePanel() {
    // These two frames serve twice: as the base for the expected sizes and as the state to which
    // the last toggles must return exactly.
    const QRect roam = FrameOf(200);
    const QRect side = FrameOf(300);
    const int toolHeight = FrameOf(100).height();
    const int statusHeight = FrameOf(400).height();
    gViewer->ToggleToolBarArea();
    // Only the top edge moves, so the pane grows instead of sliding: with a tool area 60 high, a
    // top of 60 becomes 0 and the bottom stays.
    QCOMPARE(FrameOf(200), roam.adjusted(0, -toolHeight, 0, 0));
    QCOMPARE(FrameOf(300), side.adjusted(0, -toolHeight, 0, 0));
    gViewer->ToggleStatusArea();
    // The tool-bar area is still hidden here, so the roam area has gained both heights, one at
    // each end.
    QCOMPARE(FrameOf(200), roam.adjusted(0, -toolHeight, 0, statusHeight));
    gViewer->ToggleStatusArea();
    gViewer->ToggleToolBarArea();
    QCOMPARE(FrameOf(200), roam);
    QCOMPARE(FrameOf(300), side);
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<MainWindowTest>(argc, argv, gViewer);
}

#include "MainWindowTest.moc"
