// A page stays usable however the Viewer comes back to the front: after a
// message box the operator dismissed and another program's window, a click
// on the Tools palette offers the tools, the zoom buttons and the Tools
// menu again, as a click on the main window does. A box the operator
// answers leaves the Viewer in front with them, whichever program had the
// front when the box came up. While another window has the front they are
// off, as they were. Full screen and back keeps them, and the palettes with
// them. File > Close chosen with the pointer closes the palette that was in
// front when the menu opened, and nothing with the main window in front.

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/ui/VeltraneUI.h"
#include "app/ui/ViewerLayouts.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "tests/app_ui/SampleViewer.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Windows.h"

namespace {

CVeltraneUI* gViewer = nullptr;

constexpr kit::CommandT kDensityTool = 256;  // the palette's panes 2 to 8: commands 251 to 257
constexpr kit::PaneIDT kZoomButtons[] = {108, 109};  // actual pixels and fit, bar 2

kit::PaletteWindow& ToolsPalette() {
  auto* palette =
      dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(viewer::layout::kToolsPalette));
  if (!palette) qFatal("no tools palette");
  return *palette;
}

// What the operator reaches of the shown page's tools, "" when all of it.
QString ToolsMissing() {
  QString missing;
  for (kit::PaneIDT pane = 2; pane <= 8; ++pane) {
    if (pane == 4 || pane == 5) continue;  // the screen tools want a 1-bit page
    if (!ToolsPalette().FindPane(pane).Widget()->isEnabled())
      missing += QString(" palette button %1").arg(pane);
    if (!gViewer->GetMenuBar().FindAction(249 + pane)->isEnabled())
      missing += QString(" menu item %1").arg(249 + pane);
  }
  if (ToolsPalette().FindPane(1).Widget()->isHidden()) missing += " readings";
  kit::Pane& bar = gViewer->GetMainWindow().FindPane(viewer::mainpane::kToolBars[2]);
  for (kit::PaneIDT pane : kZoomButtons)
    if (!bar.FindPane(pane).Widget()->isEnabled()) missing += QString(" zoom button %1").arg(pane);
  return missing;
}

// Counts the times the window hides or loses the front while the answer
// lives.
QObject* WatchLosses(QWidget& window, int& losses) {
  class Watch : public QObject {
   public:
    Watch(QWidget& window, int& losses) : window_(window), losses_(losses) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Hide ||
          (event->type() == QEvent::ActivationChange && !window_.isActiveWindow()))
        ++losses_;
      return false;
    }

   private:
    QWidget& window_;
    int& losses_;
  };
  auto* watch = new Watch(window, losses);
  window.installEventFilter(watch);
  return watch;
}

// Opens the menu of the main window's menu bar that holds the command and
// chooses it with the pointer, as the operator does: the pointer comes to
// the menu's title, and the press there makes the main window active
// before the window has the press, as a window system activates a window
// clicked anywhere.
void ChooseFromTheMenuBar(kit::CommandT command) {
  kit::MainWindow& main = gViewer->GetMainWindow();
  QAction* item = gViewer->GetMenuBar().FindAction(command);
  QMenu* menu = nullptr;
  QAction* title = nullptr;
  for (QAction* action : main.menuBar()->actions())
    if (action->menu() && action->menu()->actions().contains(item)) {
      title = action;
      menu = action->menu();
    }
  QVERIFY(menu);
  const QPoint at = main.menuBar()->mapTo(&main, main.menuBar()->actionGeometry(title).center());
  QTest::mouseMove(main.windowHandle(), at);
  QApplication::setActiveWindow(&main);
  QTRY_COMPARE(QApplication::activeWindow(), &main);
  QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, at);
  QTRY_VERIFY(menu->isVisible());
  QVERIFY(item->isEnabled());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  QTRY_VERIFY(!menu->isVisible());
}

}  // namespace

class ToolsInFrontTest : public QObject {
  Q_OBJECT
 private slots:
  void MeasureOnAShownPage() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 1);
    QVERIFY(gViewer->IsPageShown());
    gViewer->ObeyCommand(kDensityTool, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&ToolsPalette()));
    QCOMPARE(ToolsMissing(), QString());
  }

  void TheToolsPaletteBringsTheViewerBack() {
    // From the main window in front: a warning deferred to idle time,
    // dismissed; the front then goes to another program.
    QApplication::setActiveWindow(&gViewer->GetMainWindow());
    QTRY_VERIFY(gViewer->GetMainWindow().isActiveWindow());
    CMacCoreHelper::SetDeferredWarning("No spectral data for Ink01: shown as black.");
    kit::QueueModalScript({kit::script::Press(2)});
    gViewer->ObeyCommand(kit::kCmdNothing, nullptr);
    QVERIFY(!CMacCoreHelper::HasDeferredWarning());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!ToolsMissing().isEmpty());
    QVERIFY(gViewer->IsPageShown());

    // The operator clicks the Tools palette, then uses a tool (a command
    // recomputes the state).
    QApplication::setActiveWindow(&ToolsPalette());
    QTRY_COMPARE(QApplication::activeWindow(), &ToolsPalette());
    QCOMPARE(ToolsMissing(), QString());
    gViewer->ObeyCommand(kDensityTool, nullptr);
    QCOMPARE(ToolsMissing(), QString());
  }

  void AnsweredBoxesLeaveTheViewerInFront() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    struct Box {
      const char* what;
      std::function<void()> show;
    };
    const Box boxes[] = {
        {"the warning deferred to idle time",
         [] {
           CMacCoreHelper::SetDeferredWarning("No spectral data for Ink01: shown as black.");
           gViewer->ObeyCommand(kit::kCmdNothing, nullptr);
         }},
        {"a warning", [] { ShowWarningText("Image doesn't exist!"); }},
        {"the new-jobs notice", [] { ShowAlertText("Scanned new jobs on Refresh."); }},
        {"a yes/no question", [] { AskYesNoQuestion("Delete the selection set?"); }},
        {"an OK/Cancel question", [] { AskOKCancelQuestion("Delete the site?"); }},
    };
    // The operator answers the box in front of the other windows.
    const kit::ModalStep inFront = kit::script::Do([](kit::Dialog& box) {
      (void)QTest::qWaitFor([&] { return box.isActiveWindow(); }, 2000);
    });
    const kit::ModalStep goElsewhere =
        kit::script::Do([](kit::Dialog&) { QApplication::setActiveWindow(nullptr); });
    struct Case {
      const char* before;
      QWidget* front;  // null: another program's window
      std::vector<kit::ModalStep> steps;
      QWidget* after;
    };
    const Case cases[] = {
        {"over the main window", &main, {inFront, kit::script::Press(2)}, &main},
        {"over another program", nullptr, {inFront, kit::script::Press(2)}, &main},
        {"ended while another program has the front",
         &main,
         {inFront, goElsewhere, kit::script::Press(2)},
         nullptr},
    };
    for (const Box& box : boxes) {
      for (const Case& c : cases) {
        const QString what = QString("%1 %2").arg(box.what, c.before);
        QApplication::setActiveWindow(c.front);
        QTRY_COMPARE(QApplication::activeWindow(), c.front);
        kit::QueueModalScript(c.steps);
        box.show();
        // The front the box's end asks for comes back through the window
        // system's queue, and with it the command state: once the queue is
        // empty the front is where it stays.
        QCoreApplication::processEvents();
        QTRY_VERIFY2(QApplication::activeWindow() == c.after, qPrintable(what + ": the front"));
        QVERIFY(gViewer->IsPageShown());
        QTRY_VERIFY2(ToolsMissing().isEmpty() == (c.after != nullptr),
                     qPrintable(what + ": missing" + ToolsMissing()));
      }
    }
  }

  void FullScreenKeepsTheToolsAndThePalettes() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    QApplication::setActiveWindow(&main);
    QTRY_VERIFY(main.isActiveWindow());
    gViewer->ObeyCommand(kDensityTool, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&ToolsPalette()));
    QCOMPARE(ToolsMissing(), QString());
    // Neither hidden nor sent behind: a window the window system unmaps
    // loses the palettes that float above it, and the front with them.
    int losses = 0;
    const std::unique_ptr<QObject> watch(WatchLosses(main, losses));
    kit::MenuBar& menus = gViewer->GetMenuBar();
    struct Step {
      const char* what;
      std::function<void()> act;
      bool fullScreen;
    };
    const Step steps[] = {
        {"View > Full Screen", [&] { QVERIFY(menus.Choose(113115)); }, true},
        {"F11 again", [&] { QVERIFY(menus.Choose(113115)); }, false},
        {"F11", [&] { QVERIFY(menus.Choose(113115)); }, true},
        {"Escape", [&] { QTest::keyClick(&main, Qt::Key_Escape); }, false},
    };
    for (const Step& step : steps) {
      step.act();
      QTRY_VERIFY2(main.isFullScreen() == step.fullScreen, step.what);
      QVERIFY2(gViewer->IsFullScreen() == step.fullScreen, step.what);
      QTRY_VERIFY2(main.isActiveWindow(), step.what);
      QTRY_VERIFY2(ToolsMissing().isEmpty(),
                   qPrintable(step.what + (": missing" + ToolsMissing())));
      QVERIFY2(ToolsPalette().isVisible(), step.what);
      QVERIFY2(losses == 0, step.what);
      // Ctrl+plus zooms in, then Ctrl+minus back out.
      const int32_t level = gViewer->GetZoomLevel();
      QVERIFY2(menus.Choose(11323), step.what);
      QCOMPARE(gViewer->GetZoomLevel(), level - 1);
      QVERIFY2(menus.Choose(11324), step.what);
      QCOMPARE(gViewer->GetZoomLevel(), level);
    }
  }

  void FileCloseClosesThePaletteInFrontWhenTheMenuOpened() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    QVERIFY(gViewer->IsPageShown());
    const auto show = [](kit::CommandT command, kit::PaneIDT layout) -> QWidget* {
      kit::WindowBase* palette = gViewer->FindWindow(layout);
      if (!palette || !palette->Widget()->isVisible()) gViewer->ObeyCommand(command, nullptr);
      palette = gViewer->FindWindow(layout);
      return palette && QTest::qWaitForWindowExposed(palette->Widget()) ? palette->Widget()
                                                                        : nullptr;
    };
    struct Case {
      const char* what;
      kit::CommandT command;  // Window menu
      kit::PaneIDT layout;
    };
    const Case cases[] = {
        {"Magnifier", 11319, viewer::layout::kMagnifierWindow},
        {"Tone Curve", 6600, viewer::layout::kToneCurveWindow},
    };
    for (const Case& c : cases) {
      QWidget* palette = show(c.command, c.layout);
      QVERIFY2(palette, c.what);
      // The operator clicks the palette, then chooses File > Close.
      QApplication::setActiveWindow(palette);
      QTRY_COMPARE(QApplication::activeWindow(), palette);
      ChooseFromTheMenuBar(11291);
      if (QTest::currentTestFailed()) return;
      QTRY_VERIFY2(!palette->isVisible(), c.what);
    }

    // With the main window in front (a click on the page) Close closes
    // nothing, whichever palette was in front before.
    QWidget* magnifier = show(11319, viewer::layout::kMagnifierWindow);
    QVERIFY(magnifier);
    QApplication::setActiveWindow(magnifier);
    QTRY_COMPARE(QApplication::activeWindow(), magnifier);
    QApplication::setActiveWindow(&main);
    QTRY_COMPARE(QApplication::activeWindow(), &main);
    const QWidget* status = main.FindPane(viewer::mainpane::kStatusArea).Widget();
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {},
                      status->mapTo(&main, status->rect().center()));
    ChooseFromTheMenuBar(11291);
    if (QTest::currentTestFailed()) return;
    QVERIFY(magnifier->isVisible());
    gViewer->ObeyCommand(11319, nullptr);
    QTRY_VERIFY(!magnifier->isVisible());
  }
};

int main(int argc, char** argv) {
  return ExecOverSampleInput<ToolsInFrontTest>(argc, argv, gViewer);
}

#include "ToolsInFrontTest.moc"
