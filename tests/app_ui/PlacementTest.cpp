// Restoring placements over an injected screen list: a position only on an
// active screen (edges included), the window kept inside that screen (a screen too small
// for the window's minimum caps it), a size only within the window's limits (a width below
// the minimum widened to it) and where its mask allows, the zoomed state only for the main window;
// the settings pointer is cleared while the placement is applied, and the window tells its
// placement hook nothing of it.

#include <QtTest>

#include "app/ui/Placement.h"
#include "foundation/StatusRecords.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"

namespace {

struct Case {
  const char* what;
  int32_t index;
  WindowPlacement stored;
  QPoint expectedPos;
  QSize expectedSize;
  bool maximised;
  // The window's frame keeps inside the screen too: a window moved inside
  // has its frame's bottom-right corner where the expected content's would
  // be; one that fills the screen has its frame there.
  enum class Edge { kNone, kMovedInside, kFillsScreen } edge = Edge::kNone;
};

// "what: x,y wxh" for a failed check's message.
QString Described(const QString& what, const QRect& r) {
  return QString("%1: %2,%3 %4x%5")
      .arg(what)
      .arg(r.left())
      .arg(r.top())
      .arg(r.width())
      .arg(r.height());
}

}  // namespace

class PlacementTest : public QObject {
  Q_OBJECT
 private slots:
  void PlacementsFollowScreensLimitsAndMasks() {
    const kit::FixedScreenList screens({QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)});
    const QPoint start(100, 100);
    const QSize size(400, 300);
    constexpr int32_t kAll = kPlacedPosition | kPlacedSize | kPlacedZoom;
    const Case cases[] = {
        {"moved and sized",
         kMainWindow,
         {0x12, kAll, 0, 300, 200, 500, 400},
         {300, 200},
         {500, 400},
         false},
        {"second screen",
         kMainWindow,
         {0x12, kAll, 0, 1500, 50, 500, 400},
         {1500, 50},
         {500, 400},
         false},
        {"off every screen: size still applies",
         kMainWindow,
         {0x12, kAll, 0, -3000, 50, 500, 400},
         start,
         {500, 400},
         false},
        {"bottom-right edge is on the screen: the window moves inside it",
         kMainWindow,
         {0x12, kAll, 0, 3199, 1079, 500, 400},
         {2700, 680},
         {500, 400},
         false,
         Case::Edge::kMovedInside},
        {"larger than its screen (stored at another pixel ratio)",
         kMainWindow,
         {0x12, kAll, 0, 100, 100, 1900, 1300},
         {0, 0},
         {1280, 1024},
         false,
         Case::Edge::kFillsScreen},
        {"one past the edge is not",
         kMainWindow,
         {0x12, kAll, 0, 3200, 10, 500, 400},
         start,
         {500, 400},
         false},
        {"narrower than the minimum (stored before it grew): widened to it",
         kMainWindow,
         {0x12, kAll, 0, 300, 200, 150, 400},
         {300, 200},
         {200, 400},
         false},
        {"below the minimum height: position only",
         kMainWindow,
         {0x12, kAll, 0, 300, 200, 500, 100},
         {300, 200},
         size,
         false},
        {"above the maximum",
         kMainWindow,
         {0x12, kAll, 0, 300, 200, 500, 5000},
         {300, 200},
         size,
         false},
        {"minimum itself applies",
         kMainWindow,
         {0x12, kAll, 0, 300, 200, 200, 150},
         {300, 200},
         {200, 150},
         false},
        {"nothing stored", kMainWindow, {0x12, 0, 1, 300, 200, 500, 400}, start, size, false},
        {"main window zooms",
         kMainWindow,
         {0x12, kAll, 1, 300, 200, 500, 400},
         {300, 200},
         {500, 400},
         true},
        {"zoom flag clear",
         kMainWindow,
         {0x12, kPlacedPosition | kPlacedZoom, 0, 300, 200, 0, 0},
         {300, 200},
         size,
         false},
        {"a palette never zooms nor sizes",
         kToolsWindow,
         {0x1, kAll, 1, 300, 200, 500, 400},
         {300, 200},
         size,
         false},
        {"overview sizes",
         kNavigatorWindow,
         {0x2, kAll, 1, 300, 200, 500, 400},
         {300, 200},
         {500, 400},
         false},
    };
    for (const Case& c : cases) {
      kit::MainWindow window(1000);
      window.setMinimumSize(200, 150);
      window.setMaximumSize(2000, 1500);
      window.setGeometry(QRect(start, size));
      window.show();
      CWindowSettings settings;
      QVERIFY2(settings.MergePlacement(c.index, c.stored) || c.stored.storedParts == 0, c.what);
      CWindowSettings* global = &settings;
      int told = 0;
      bool clearedMeanwhile = false;
      window.SetPlacementHook([&](const QRect&) { ++told; });
      window.SetZoomHook([&](bool) { clearedMeanwhile = global == nullptr; });
      viewer::RestorePlacement(window, c.index, global, screens);
      QVERIFY2(global == &settings, c.what);
      // The restore is the program's move: the window tells nothing of it,
      // and a zoom finds the pointer cleared.
      QVERIFY2(told == 0, c.what);
      QVERIFY2(clearedMeanwhile == c.maximised, c.what);
      QVERIFY2(window.isMaximized() == c.maximised, c.what);
      if (!c.maximised) {
        QRect expected(c.expectedPos, c.expectedSize);
        const QRect inner = window.geometry(), outer = window.frameGeometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        if (c.edge == Case::Edge::kMovedInside)
          expected.translate(-frame.right(), -frame.bottom());
        else if (c.edge == Case::Edge::kFillsScreen)
          expected = expected.marginsRemoved(frame);
        QVERIFY2(window.geometry() == expected, qPrintable(Described(c.what, window.geometry())));
      }
    }
  }

  // The desktop's panel is no room: a window stored under it, or taller than
  // what the panel leaves, comes back below it, its frame included.
  void APlaceUnderThePanelMovesBelowIt() {
    const kit::FixedScreenList screens({QRect(0, 0, 800, 500)}, {QRect(0, 30, 800, 470)});
    kit::MainWindow window(1000);
    window.setMinimumSize(200, 150);
    window.setGeometry(QRect(100, 100, 400, 300));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CWindowSettings settings;
    QVERIFY(settings.MergePlacement(kMainWindow,
                                    {0x12, kPlacedPosition | kPlacedSize, 0, 100, 5, 600, 560}));
    CWindowSettings* global = &settings;
    viewer::RestorePlacement(window, kMainWindow, global, screens);
    QVERIFY2(QRect(0, 30, 800, 470).contains(window.frameGeometry()),
             qPrintable(Described("frame", window.frameGeometry())));
    QCOMPARE(window.frameGeometry().height(), 470);
    QCOMPARE(window.geometry().left(), 100);
  }

  // A screen narrower or shorter than the window's minimum (1280 x 800 or
  // 800 x 500 pixels at ratio 2) caps the window at its available area,
  // frame included, instead of leaving its right or lower part off it; a
  // screen that holds the minimum keeps it.
  void AScreenSmallerThanTheMinimumHoldsTheWindow() {
    const QSize least(700, 450);
    const struct {
      QRect screen, area;
    } cases[] = {
        {{0, 0, 640, 400}, {0, 0, 640, 400}},    // 1280 x 800 at ratio 2
        {{0, 0, 400, 250}, {0, 0, 400, 250}},    // 800 x 500 at ratio 2
        {{0, 0, 800, 500}, {0, 30, 800, 470}},   // under a panel: too short only
        {{0, 0, 1280, 800}, {0, 0, 1280, 800}},  // 1280 x 800 at ratio 1
        {{0, 0, 1600, 1000}, {0, 0, 1600, 1000}},
    };
    for (const auto& c : cases) {
      const QString what = QString("%1x%2").arg(c.area.width()).arg(c.area.height());
      kit::MainWindow window(1000);
      window.setMinimumSize(least);
      window.setGeometry(QRect(QPoint(100, 100), least));
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      CWindowSettings settings;
      QVERIFY(settings.MergePlacement(kMainWindow,
                                      {0x12, kPlacedPosition | kPlacedSize, 0, 60, 60, 900, 600}));
      CWindowSettings* global = &settings;
      viewer::RestorePlacement(window, kMainWindow, global,
                               kit::FixedScreenList({c.screen}, {c.area}));
      const QRect outer = window.frameGeometry();
      QVERIFY2(c.area.contains(outer), qPrintable(Described(what, outer)));
      const QSize frame = outer.size() - window.size();
      const QSize room = c.area.size() - frame;
      QVERIFY2(window.minimumSize() == least.boundedTo(room), qPrintable(what));
      if (c.area.width() >= 900 + frame.width())
        QVERIFY2(window.size() == QSize(900, 600), qPrintable(what));
    }
  }

  void WithoutSettingsOrForAnUnknownIndexNothingMoves() {
    const kit::FixedScreenList screens({QRect(0, 0, 1280, 1024)});
    kit::MainWindow window(1000);
    window.setGeometry(QRect(100, 100, 400, 300));
    CWindowSettings* none = nullptr;
    viewer::RestorePlacement(window, 0, none, screens);
    CWindowSettings settings;
    settings.MergePlacement(0, {0x12, kPlacedPosition, 0, 300, 200, 0, 0});
    CWindowSettings* global = &settings;
    viewer::RestorePlacement(window, 11, global, screens);
    viewer::RestorePlacement(window, -1, global, screens);
    QCOMPARE(window.geometry(), QRect(100, 100, 400, 300));
  }
};

KIT_QTEST_MAIN(PlacementTest)
#include "PlacementTest.moc"
