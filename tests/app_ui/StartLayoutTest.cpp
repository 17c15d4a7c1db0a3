// What the user left in the main window comes back as it was at the next
// start, whose window has its size only once it shows: the test starts the
// Viewer three times over one application folder. The first start turns
// the side panel off in a window 1,600 wide and moves the second row's
// right-hand bar to x 1,133. The second finds the page area as turning the
// panel off makes it, every part of a page reachable, and the bar at its
// place; the user narrows the window (the bar comes in, its place stays
// recorded) and maximises it (the bar goes back). The third starts
// maximised: the bar at its place and the panel's layout again, and packed
// in once the window is back at its narrow normal size.

#include <QScrollBar>
#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/MainWindowLayout.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Windows.h"
#include "views/qt/RoamScroller.h"
#include "views/qt/RoamView.h"

namespace {

namespace mp = viewer::mainpane;

CVeltraneUI* gViewer = nullptr;
int gStart = 1;

constexpr kit::CommandT kSidePanel = 113112;
constexpr kit::CommandT kActualPixels = 11321;
constexpr kit::CommandT kZoomIn = 11323;
const QRect kUsersWindow(100, 60, 1600, 900);
constexpr int kNarrowWidth = 1024;
constexpr int kMovedBar = 5;  // the second row's right-hand bar
constexpr int kBarsPlace = 1133;

QWidget& Pane(kit::PaneIDT id) {
  return *gViewer->GetMainWindow().FindPane(id).Widget();
}

CRoamScroller& Scroller() {
  return gViewer->GetMainWindow().FindPaneAs<CRoamScroller>(mp::kScroller);
}

viewer::CDragToolBar& Bar(int bar) {
  return gViewer->Dock().FindPaneAs<viewer::CDragToolBar>(mp::kToolBars[bar]);
}

ToolBarPlacement Recorded(int bar) {
  ToolBarPlacement entry;
  gWindowSettings->GetToolBarPlacement(bar, &entry);
  return entry;
}

// A pane's frame in the page area's coordinates.
QRect InArea(QWidget& pane) {
  return {pane.mapTo(&Pane(mp::kRoamArea), QPoint(0, 0)), pane.size()};
}

struct PageArea {
  QRect area;  // in the window's content
  QRect view, horizontal, vertical;
  bool operator==(const PageArea&) const = default;
};

PageArea PageAreaNow() {
  QWidget& area = Pane(mp::kRoamArea);
  return {QRect(area.mapTo(gViewer->GetMainWindow().Content(), QPoint(0, 0)), area.size()),
          InArea(Scroller().View()), InArea(Scroller().HorizontalBar()),
          InArea(Scroller().VerticalBar())};
}

QString Describe(const PageArea& a) {
  return QString("area %1, view %2, bars %3 and %4")
      .arg(DescribeRect(a.area), DescribeRect(a.view), DescribeRect(a.horizontal),
           DescribeRect(a.vertical));
}

// With the side panel off the page area reaches the window's right edge,
// and the page and both scroll bars lie wholly inside it, where they can
// be seen and reached, as turning the panel on and off again leaves them.
void CheckThePageAreaWithoutThePanel() {
  QVERIFY(Pane(mp::kSwitchPanel).isHidden());
  QWidget& content = *gViewer->GetMainWindow().Content();
  const PageArea atStart = PageAreaNow();
  QCOMPARE(atStart.area.right(), content.width() - 1);
  const QRect inside(QPoint(0, 0), atStart.area.size());
  for (const QRect& part : {atStart.view, atStart.horizontal, atStart.vertical})
    QVERIFY2(inside.contains(part), qPrintable(Describe(atStart)));
  QVERIFY(Scroller().VerticalBar().isVisible() && Scroller().HorizontalBar().isVisible());
  // Scrolled to its end, the page's far corner is in sight.
  CRoamView& view = Scroller().View();
  QScrollBar& across = Scroller().HorizontalBar();
  QScrollBar& down = Scroller().VerticalBar();
  QTRY_VERIFY(across.maximum() > 0 && down.maximum() > 0);
  across.setValue(across.maximum());
  down.setValue(down.maximum());
  QCOMPARE(across.maximum() + view.width(), view.ImageSize().width);
  QCOMPARE(down.maximum() + view.height(), view.ImageSize().height);
  gViewer->ObeyCommand(kSidePanel, nullptr);
  QVERIFY(!Pane(mp::kSwitchPanel).isHidden());
  gViewer->ObeyCommand(kSidePanel, nullptr);
  QVERIFY(Pane(mp::kSwitchPanel).isHidden());
  QVERIFY2(PageAreaNow() == atStart,
           qPrintable(Describe(PageAreaNow()) + " after the panel on and off; at the start " +
                      Describe(atStart)));
}

// The bar lies at its place when the strip is wide enough for it, and is
// packed in at the strip's right end otherwise; its place stays recorded.
bool BarAtItsPlace() {
  return Bar(kMovedBar).x() == kBarsPlace;
}
bool BarPackedIn() {
  return Bar(kMovedBar).geometry().right() == gViewer->Dock().width() - 2;
}

}  // namespace

class StartLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void Start() { QVERIFY(StartInFrontWithSampleJobs(*gViewer)); }

  void FirstTheUserLeavesTheWindow() {
    if (gStart != 1) return;
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.setGeometry(kUsersWindow);
    QTRY_COMPARE(gViewer->Dock().width(), kUsersWindow.width());
    gViewer->ObeyCommand(kSidePanel, nullptr);
    QVERIFY(Pane(mp::kSwitchPanel).isHidden());
    viewer::CDragToolBar& bar = Bar(kMovedBar);
    gViewer->Dock().MoveDockedBar(bar, QPoint(kBarsPlace, bar.y()));
    QVERIFY(BarAtItsPlace());
    QCOMPARE(Recorded(kMovedBar).dockedX, kBarsPlace);
    QVERIFY(gViewer->PrepareQuit());
  }

  void TheWindowComesBackAsTheUserLeftIt() {
    if (gStart == 1) return;
    kit::MainWindow& main = gViewer->GetMainWindow();
    if (gStart == 2) {
      QCOMPARE(main.geometry(), kUsersWindow);
    } else {
      QTRY_VERIFY(main.isMaximized());
      QTRY_VERIFY(gViewer->Dock().width() > kBarsPlace + Bar(kMovedBar).width());
    }
    QCOMPARE(Recorded(kMovedBar).dockedX, kBarsPlace);
    QTRY_VERIFY2(BarAtItsPlace(), qPrintable(DescribeRect(Bar(kMovedBar).geometry())));
  }

  void ThePageAreaIsAsTurningThePanelOffMakesIt() {
    if (gStart == 1) return;
    ViewSampleJob(*gViewer, 1);
    QTRY_VERIFY(gViewer->IsPageShown());
    // At 200 %, larger than the page area both ways.
    gViewer->ObeyCommand(kActualPixels, nullptr);
    gViewer->ObeyCommand(kZoomIn, nullptr);
    CheckThePageAreaWithoutThePanel();
  }

  // Narrowed by the user, the window takes the bar in; maximised, it gives
  // the bar its place back.
  void SecondTheUserNarrowsAndMaximisesTheWindow() {
    if (gStart != 2) return;
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.resize(kNarrowWidth, kUsersWindow.height());
    QTRY_COMPARE(gViewer->Dock().width(), kNarrowWidth);
    QVERIFY(BarPackedIn());
    QCOMPARE(Recorded(kMovedBar).dockedX, kBarsPlace);
    main.showMaximized();
    QTRY_VERIFY(gViewer->Dock().width() > kBarsPlace + Bar(kMovedBar).width());
    QTRY_VERIFY(BarAtItsPlace());
    QCOMPARE(Recorded(kMovedBar).dockedX, kBarsPlace);
    QVERIFY(gViewer->PrepareQuit());
  }

  void ThirdBackAtItsNormalSizeTheWindowTakesTheBarIn() {
    if (gStart != 3) return;
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.showNormal();
    QTRY_COMPARE(gViewer->Dock().width(), kNarrowWidth);
    QVERIFY(BarPackedIn());
    QCOMPARE(Recorded(kMovedBar).dockedX, kBarsPlace);
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, which holds the user's window.
  UseLargeScreen();
  return RunStartsOverSampleInput(argc, argv, 3, [&](CVeltraneUI& app, int start) {
    gViewer = &app;
    gStart = start;
    StartLayoutTest test;
    return QTest::qExec(&test, 1, argv);
  });
}

#include "StartLayoutTest.moc"
