// Palettes left open come back after a restart of the whole Viewer: the test
// runs itself twice over one application folder. The first run views the
// sample page, shows the tools palette (by its tool), the selection sets and
// the overview in its own window, puts them at known places and quits as a
// user does; the second run views the page again and finds each palette
// shown where it was left, its Window menu item ticked where it has a mark
// (Window > Selection Sets has none), also when the window system moved the
// hidden palette meanwhile (a window manager places a window mapped again as
// it would a new one).

#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Windows.h"

namespace {

CVeltraneUI* gViewer = nullptr;
bool gSecondRun = false;
namespace vl = viewer::layout;

constexpr kit::CommandT kDensityTool = 256;
constexpr kit::CommandT kOverviewWindow = 11318;
constexpr kit::CommandT kSelectionSetWindow = 6400;

struct Left {
  kit::PaneIDT layout;
  kit::CommandT menuItem;
  QPoint place;
};
const Left kLeft[] = {
    {vl::kToolsPalette, 0, QPoint(1300, 60)},
    {vl::kSelectionSetWindow, 0, QPoint(1300, 500)},  // its item has no mark
    {vl::kOverviewWindow, kOverviewWindow, QPoint(620, 300)},
};

QWidget& Window(kit::PaneIDT layout) {
  return *gViewer->FindWindow(layout)->Widget();
}

bool Ticked(kit::CommandT command) {
  return gViewer->GetMenuBar().FindAction(command)->isChecked();
}

}  // namespace

class PaletteRestartTest : public QObject {
  Q_OBJECT
 private slots:
  void ViewTheSamplePage() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 2);
    QVERIFY(gViewer->IsPageShown());
  }

  void LeaveThePalettesOrFindThemBack() {
    if (!gSecondRun) {
      gViewer->ObeyCommand(kDensityTool, nullptr);
      gViewer->ObeyCommand(kSelectionSetWindow, nullptr);
      gViewer->ObeyCommand(kOverviewWindow, nullptr);
      for (const Left& left : kLeft) {
        QVERIFY(Window(left.layout).isVisible());
        Window(left.layout).move(left.place);
        QTRY_COMPARE(Window(left.layout).pos(), left.place);
        if (left.menuItem) QVERIFY(Ticked(left.menuItem));
      }
      QVERIFY(!Ticked(kSelectionSetWindow));
      QVERIFY(gViewer->PrepareQuit());
      return;
    }
    for (const Left& left : kLeft) {
      QVERIFY(Window(left.layout).isVisible());
      QCOMPARE(Window(left.layout).pos(), left.place);
      if (left.menuItem) QVERIFY(Ticked(left.menuItem));
    }
    // Hidden with the page, moved by the window system, shown with the next
    // page: back where the user left them.
    gViewer->ClosePage();
    gViewer->RefreshAfterClose();
    for (const Left& left : kLeft)
      if (!Window(left.layout).isVisible()) Window(left.layout).move(20, 500);
    ViewSampleJob(*gViewer, 2);
    QVERIFY(gViewer->IsPageShown());
    for (const Left& left : kLeft) {
      QVERIFY(Window(left.layout).isVisible());
      QCOMPARE(Window(left.layout).pos(), left.place);
    }
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, with room beside the main window.
  UseLargeScreen();
  return ExecTwiceOverSampleInput<PaletteRestartTest>(argc, argv, gViewer, gSecondRun);
}

#include "PaletteRestartTest.moc"
