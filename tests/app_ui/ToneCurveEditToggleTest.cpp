// The tone-curve editor's edit-mode toggle over a shown contone page: drawn
// and enabled as the editor's state says, off while the page shows no tone
// curves and on once View > Tone Curve is on. Over a 1-bit page the editor
// stays shown, as the status record shows it, while its menu items are
// dimmed. A refused store keeps the toggle on, so that its next press tries
// again.

#include <QtTest>
#include <string>
#include <vector>

#include "SampleViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Modal.h"
#include "views/qt/HelpControls.h"
#include "views/qt/TextFields.h"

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
    QVERIFY(StartInFrontViewingJob(*gViewer, "Sample"));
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

  // A refused store keeps the edit, and the toggle shows it: on, so that the
  // next press tries the store again (it showed off, and the next press
  // turned it on and stored nothing). Labels typed 0, 100, 50 are refused
  // twice; mended to 0, 100, 100 they are stored.
  void ARefusedStoreLeavesTheToggleOnAndTheNextPressTriesAgain() {
    if (gViewer->GetStatus()->GetValue(kStatusToneCurvesApplied) != 1)
      gViewer->ProcessCommand(kToneCurveDisplay, nullptr);
    QWidget* window = gViewer->FindWindow(vl::kToneCurveWindow)->Widget();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    const auto stored = [] { return gViewer->GetToneCurveSets()->GetSet(0).GetCurve(0); };
    QCOMPARE(stored().GetPointCount(), 2);
    QCOMPARE(Toggle().GetValue(), 0);
    QTest::mouseClick(&Toggle(), Qt::LeftButton);
    QTRY_VERIFY(gViewer->IsToneCurveEditing());
    QCOMPARE(Toggle().GetValue(), 1);

    // Types into a row's field, as the pointer and the keys do: a set label
    // comes out from behind its static text under the pointer.
    const auto type = [&](kit::PaneIDT id, const char* text) {
      auto& field = gViewer->FindWindow(vl::kToneCurveWindow)->FindPaneAs<CEditText>(id);
      if (CStaticText* stand = field.LinkedText(); stand && stand->isVisible())
        stand->MouseWithin();
      QTRY_VERIFY(field.isVisible() && field.isEnabled());
      QTest::mouseClick(&field, Qt::LeftButton);
      QTRY_VERIFY(field.hasFocus());
      QTest::keyClick(&field, Qt::Key_Home);
      QTest::keyClick(&field, Qt::Key_End, Qt::ShiftModifier);
      QTest::keyClicks(&field, text);
      QTest::keyClick(&field, Qt::Key_Tab);
      QTRY_VERIFY(!field.hasFocus());
    };
    type(200 + 2, "100");
    type(ds::kFirstLabelField + 2, "50");
    if (QTest::currentTestFailed()) return;

    std::vector<std::string> warnings;
    const auto answer = [&] {
      kit::QueueModalScript({kit::script::Do([&](kit::Dialog& box) {
                               warnings.push_back(box.FindPaneAs<kit::StaticText>(1).GetText());
                             }),
                             kit::script::Press(2)});
    };
    for (size_t press = 1; press <= 2; ++press) {
      answer();
      QTest::mouseClick(&Toggle(), Qt::LeftButton);
      QTRY_COMPARE(warnings.size(), press);
      QCOMPARE(warnings.back(), std::string("Tone Curve Labels must be monotonically increasing."));
      QVERIFY(gViewer->IsToneCurveEditing());
      QCOMPARE(Toggle().GetValue(), 1);
      QCOMPARE(stored().GetPointCount(), 2);
    }

    // The pointer brings a field out only in the active window.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    type(ds::kFirstLabelField + 2, "100");
    if (QTest::currentTestFailed()) return;
    QTest::mouseClick(&Toggle(), Qt::LeftButton);
    QTRY_VERIFY(!gViewer->IsToneCurveEditing());
    QCOMPARE(warnings.size(), size_t{2});
    QCOMPARE(Toggle().GetValue(), 0);
    QCOMPARE(stored().GetPointCount(), 3);
    QCOMPARE(stored().input[2], 100.0f);
    QCOMPARE(stored().output[2], 100.0f);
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
