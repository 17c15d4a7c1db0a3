// The tone-curve editor's edit-mode toggle over a shown contone page: drawn
// and enabled as the editor's state says, off while the page shows no tone
// curves and on once View > Tone Curve is on. Over a 1-bit page the editor
// stays shown, as the status record shows it, while its menu items are
// dimmed.

#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/ViewerPanes.h"
#include "views/qt/HelpControls.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace ds = viewer::dataset;
namespace vl = viewer::layout;

constexpr kit::PaneIDT kEditToggle = 63;
constexpr kit::CommandT kToneCurveEditor = 6600;
constexpr kit::CommandT kToneCurveDisplay = 113116;

CHelpToggleButton& Toggle() {
  return gViewer->FindWindow(vl::kToneCurveWindow)->FindPaneAs<CHelpToggleButton>(kEditToggle);
}

// The toggle's picture while off: the dimmed one goes with a disabled toggle.
bool DrawnDimmed() {
  return Toggle().Graphics()[2] == ds::kEditPictures + 2;
}

}  // namespace

class ToneCurveEditToggleTest : public QObject {
  Q_OBJECT
 private slots:
  void TheToggleFollowsTheToneCurveDisplay() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    QVERIFY(ViewJobNamed(*gViewer, "Sample"));
    QVERIFY(gViewer->IsPageShown());
    QCOMPARE(gViewer->GetStatus()->GetValue(kStatusToneCurvesApplied), 2);
    gViewer->ProcessCommand(kToneCurveEditor, nullptr);
    QVERIFY(gViewer->FindWindow(vl::kToneCurveWindow)->Widget()->isVisible());
    QVERIFY(!Toggle().isEnabled());
    QVERIFY(DrawnDimmed());

    gViewer->ProcessCommand(kToneCurveDisplay, nullptr);
    QCOMPARE(gViewer->GetStatus()->GetValue(kStatusToneCurvesApplied), 1);
    QVERIFY(Toggle().isEnabled());
    QVERIFY(!DrawnDimmed());
    gViewer->ProcessCommand(kToneCurveDisplay, nullptr);
    QVERIFY(!Toggle().isEnabled());
    QVERIFY(DrawnDimmed());
  }

  void TheEditorStaysShownOverA1BitPage() {
    QWidget* window = gViewer->FindWindow(vl::kToneCurveWindow)->Widget();
    gViewer->ProcessCommand(kToneCurveDisplay, nullptr);
    QVERIFY(window->isVisible());
    const auto enabled = [](kit::CommandT command) {
      gViewer->UpdateCommandState();
      kit::CommandStatus status;
      gViewer->FindCommandStatus(command, status);
      return status.enabled;
    };
    QVERIFY(enabled(kToneCurveEditor) && enabled(kToneCurveDisplay));
    QVERIFY(ViewJobNamed(*gViewer, "Solid"));
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(window->isVisible());
    QVERIFY(!enabled(kToneCurveEditor) && !enabled(kToneCurveDisplay));
    QVERIFY(ViewJobNamed(*gViewer, "Sample"));
    QVERIFY(window->isVisible());
    QVERIFY(enabled(kToneCurveEditor));
    QVERIFY(Toggle().isEnabled());
  }
};

int main(int argc, char** argv) {
  return RunOverSampleInput(
      argc, argv,
      [&](CVeltraneUI& app) {
        gViewer = &app;
        ToneCurveEditToggleTest test;
        return QTest::qExec(&test, argc, argv);
      },
      AddOneBitPage);
}

#include "ToneCurveEditToggleTest.moc"
