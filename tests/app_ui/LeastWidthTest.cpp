// The main window at the least size it allows keeps every tool-bar control
// inside it, at device pixel ratios 1 and 2 (the test runs at both): as a
// first start docks the bars, after the user moved a bar to the right end
// of a wide window, and after a bar docked again; a bar's recorded place
// outlives a start in a narrower window, and the user's narrowing of the
// window that takes such a bar in is recorded; a palette docked in the
// window takes no room from the bars.

#include <QtTest>

#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Windows.h"

namespace {

CVeltraneUI* gViewer = nullptr;

viewer::CDragToolBar& Bar(int bar) {
  return gViewer->Dock().FindPaneAs<viewer::CDragToolBar>(viewer::mainpane::kToolBars[bar]);
}

// The bar's entry in the window settings.
ToolBarPlacement Recorded(int bar) {
  ToolBarPlacement entry;
  gWindowSettings->GetToolBarPlacement(bar, &entry);
  return entry;
}

// The user drags a docked bar to the right end of the strip.
viewer::CDragToolBar& PlaceAtTheRightEnd(int number) {
  viewer::CDropToolBar& dock = gViewer->Dock();
  viewer::CDragToolBar& bar = Bar(number);
  dock.MoveDockedBar(bar, QPoint(dock.width(), bar.y()));
  return bar;
}

// Shrinks the window as far as it goes and names every control of a docked
// bar that does not lie wholly inside it.
QStringList ControlsCutAtTheLeastSize() {
  QWidget& window = gViewer->GetMainWindow();
  window.resize(1, 1);
  QCoreApplication::processEvents();
  QStringList cut;
  const QRect inside = window.rect();
  for (viewer::CDragToolBar* bar : gViewer->Dock().Bars()) {
    if (bar->isHidden()) continue;
    for (const QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A row's first bar starts at -1, its grip line one column under the
      // window's edge, as the dock packs it.
      if (control->isHidden() || dynamic_cast<const viewer::CSeparatorDrag*>(control)) continue;
      const QRect r(control->mapTo(&window, QPoint(0, 0)), control->size());
      if (!inside.contains(r))
        cut << QString("bar %1: %2 at %3..%4 in %5")
                   .arg(bar->BarNumber())
                   .arg(control->metaObject()->className())
                   .arg(r.left())
                   .arg(r.right())
                   .arg(inside.width());
    }
  }
  return cut;
}

}  // namespace

class LeastWidthTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    gViewer->GetMainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&gViewer->GetMainWindow()));
  }

  void init() {
    gViewer->GetMainWindow().resize(1024, 720);
    QCoreApplication::processEvents();
  }

  void NothingIsCutAsTheBarsStart() {
    const QStringList cut = ControlsCutAtTheLeastSize();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    // The window still fits a screen of 800 x 500 with its frame.
    QVERIFY(gViewer->GetMainWindow().width() <= 780);
  }

  void ABarPlacedAtTheRightComesIn() {
    viewer::CDropToolBar& dock = gViewer->Dock();
    viewer::CDragToolBar& bar = Bar(3);
    dock.MoveDockedBar(bar, QPoint(dock.width(), bar.y()));
    QCOMPARE(bar.geometry().right(), dock.width() - 2);
    const QStringList cut = ControlsCutAtTheLeastSize();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
  }

  void ABarDockedAgainFits() {
    viewer::CDragToolBar& bar = Bar(4);
    viewer::CDropToolBar& dock = gViewer->Dock();
    dock.FloatBar(bar, QPoint(100, 200));
    QVERIFY(bar.isHidden());
    QStringList cut = ControlsCutAtTheLeastSize();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    dock.DockBar(*bar.FloatingWindow(), QPoint(dock.width(), bar.y()));
    QVERIFY(!bar.isHidden());
    cut = ControlsCutAtTheLeastSize();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
  }

  // The places come back at a start (or the client's showing of the
  // windows) in a window too narrow for a bar's place: the bar is packed
  // in, and its place stays recorded for a wider window.
  // A palette docked beside the content takes its width from the window,
  // not from the tool-bar strip.
  void NothingIsCutWithAPaletteDocked() {
    auto* palette = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(6300));
    QVERIFY(palette);
    kit::MainWindow& main = gViewer->GetMainWindow();
    palette->setFloating(true);
    palette->show();
    main.addDockWidget(Qt::LeftDockWidgetArea, palette);
    palette->setFloating(false);
    QCoreApplication::processEvents();
    QVERIFY(palette->width() > 0 && !palette->isFloating());
    const QStringList cut = ControlsCutAtTheLeastSize();
    palette->setFloating(true);
    palette->hide();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
  }

  void ABarsPlaceSurvivesARestartInANarrowerWindow() {
    viewer::CDragToolBar& bar = PlaceAtTheRightEnd(3);
    const int placed = Recorded(3).dockedX;
    QCOMPARE(placed, bar.x());
    QVERIFY(ControlsCutAtTheLeastSize().isEmpty());
    QVERIFY(bar.x() < placed);
    gViewer->RestoreWindowPlacements();
    QCoreApplication::processEvents();
    QVERIFY(ControlsCutAtTheLeastSize().isEmpty());
    QCOMPARE(Recorded(3).dockedX, placed);
  }

  // The user moves the second row's right-hand bar to the right and then
  // narrows the window past it: the bar comes in and keeps its recorded
  // place, and the window's new size is the user's, recorded at once.
  void AWindowNarrowedPastAMovedBarKeepsItsNewSize() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.setGeometry(QRect(QPoint(700, 420), QSize(1150, 760)));
    const auto stored = [] {
      WindowPlacement placement;
      gWindowSettings->GetPlacement(kMainWindow, &placement);
      return placement;
    };
    QTRY_COMPARE(stored().width, 1150);
    viewer::CDragToolBar& bar = PlaceAtTheRightEnd(5);
    const int placed = Recorded(5).dockedX;
    QCOMPARE(placed, bar.x());
    main.resize(836, 760);
    QTRY_COMPARE(main.width(), 836);
    QVERIFY(bar.geometry().right() <= gViewer->Dock().width() - 2);
    QTRY_COMPARE(stored().width, 836);
    QCOMPARE(stored().height, 760);
    QCOMPARE(stored().left, 700);
    QCOMPARE(Recorded(5).dockedX, placed);
  }
};

int main(int argc, char** argv) {
  // A screen that holds the least width at both ratios: a smaller one caps
  // the window at its own width.
  qputenv("QT_QPA_PLATFORM",
          "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/wide-screen.json");
  return viewertest::RunViewerTest<LeastWidthTest>(argc, argv, gViewer);
}

#include "LeastWidthTest.moc"
