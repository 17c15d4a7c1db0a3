// Places the program chose for palettes come back after a restart of the
// whole Viewer, as places the user gave them do: the test runs itself twice
// over one application folder with fresh settings. The first run views a
// page and shows the tone-curve editor and then the selection sets from the
// Window menu, which the program puts beside the main window, one below the
// other, and quits; the second run views the page again and finds both at
// those places, neither under the other. The selection sets came back over
// the tone curve's place, under it: their place had not been stored.

#include <QtTest>

#include "SampleViewer.h"
#include "app/Veltrane.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Windows.h"

namespace {

CVeltraneUI* gViewer = nullptr;
bool gSecondRun = false;
namespace vl = viewer::layout;

constexpr kit::CommandT kToneCurveEditor = 6600;
constexpr kit::CommandT kSelectionSets = 6400;

struct Chosen {
  kit::PaneIDT layout;
  int32_t index;  // in the window settings
  kit::CommandT command;
};
// In the order the user shows them.
const Chosen kChosen[] = {
    {vl::kToneCurveWindow, kToneCurveWindow, kToneCurveEditor},
    {vl::kSelectionSetWindow, kSelectionWindow, kSelectionSets},
};

QWidget& Window(kit::PaneIDT layout) {
  return *gViewer->FindWindow(layout)->Widget();
}

// The stored place, or (-1, -1) where none is stored.
QPoint StoredPlace(int32_t index) {
  WindowPlacement placement;
  if (!gWindowSettings || !gWindowSettings->GetPlacement(index, &placement) ||
      !(placement.storedParts & kPlacedPosition))
    return {-1, -1};
  return {placement.left, placement.top};
}

}  // namespace

class ChosenPlacesRestartTest : public QObject {
  Q_OBJECT
 private slots:
  void ViewAPage() { QVERIFY(StartInFrontViewingJob(*gViewer, "Fine")); }

  void TheChosenPlacesComeBack() {
    if (!gSecondRun) {
      for (const Chosen& chosen : kChosen) {
        QVERIFY(!Window(chosen.layout).isVisible());
        QCOMPARE(StoredPlace(chosen.index), QPoint(-1, -1));
        gViewer->ObeyCommand(chosen.command, nullptr);
        QTRY_VERIFY(Window(chosen.layout).isVisible());
        QTRY_COMPARE(StoredPlace(chosen.index), Window(chosen.layout).pos());
      }
      QVERIFY(gViewer->PrepareQuit());
      return;
    }
    for (const Chosen& chosen : kChosen) {
      QTRY_VERIFY(Window(chosen.layout).isVisible());
      QCOMPARE(Window(chosen.layout).pos(), StoredPlace(chosen.index));
    }
    const QRect sets = Window(vl::kSelectionSetWindow).frameGeometry();
    const QRect curves = Window(vl::kToneCurveWindow).frameGeometry();
    QVERIFY2(!sets.intersects(curves),
             qPrintable(DescribeRect(sets) + " under " + DescribeRect(curves)));
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, with room beside the main window.
  UseLargeScreen();
  return ExecTwiceOverSampleInput<ChosenPlacesRestartTest>(argc, argv, gViewer, gSecondRun);
}

#include "ChosenPlacesRestartTest.moc"
