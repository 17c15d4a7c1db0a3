// Restoring placements over an injected screen list: a position only on an
// active screen (edges included), the window kept inside that screen, a size only within the
// window's limits and where its mask allows, the zoomed state only for the main window; the
// settings pointer is cleared while the placement is applied.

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
};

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
         false},
        {"larger than its screen (stored at another pixel ratio)",
         kMainWindow,
         {0x12, kAll, 0, 100, 100, 1900, 1300},
         {0, 0},
         {1280, 1024},
         false},
        {"one past the edge is not",
         kMainWindow,
         {0x12, kAll, 0, 3200, 10, 500, 400},
         start,
         {500, 400},
         false},
        {"below the minimum: position only",
         kMainWindow,
         {0x12, kAll, 0, 300, 200, 150, 400},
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
      std::vector<bool> clearedWhenTold;
      window.SetPlacementHook([&](const QRect&) { clearedWhenTold.push_back(global == nullptr); });
      viewer::RestorePlacement(window, c.index, global, screens);
      QVERIFY2(global == &settings, c.what);
      const bool changed = c.maximised || c.expectedPos != start || c.expectedSize != size;
      QVERIFY2(clearedWhenTold.empty() != changed, c.what);
      QVERIFY2(
          std::all_of(clearedWhenTold.begin(), clearedWhenTold.end(), [](bool b) { return b; }),
          c.what);
      QVERIFY2(window.isMaximized() == c.maximised, c.what);
      if (!c.maximised) {
        QVERIFY2(window.geometry().topLeft() == c.expectedPos, c.what);
        QVERIFY2(window.geometry().size() == c.expectedSize, c.what);
      }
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
