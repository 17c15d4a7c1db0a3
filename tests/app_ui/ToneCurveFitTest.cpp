// The tone-curve editor on a screen of 1024 x 768 in the windows' own units
// (at the device pixel ratio the test runs at, 1 or 2): the palette shows
// its whole content inside the screen's available area, frame included,
// and the point rows, which scroll in a view of their own, come into sight
// as the keyboard reaches them.

#include <QFile>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "app/ui/VeltraneUI.h"
#include "colour/ToneCurves.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Windows.h"
#include "views/qt/TextFields.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace ds = viewer::dataset;
namespace vl = viewer::layout;

// Whether the pane shows whole inside the viewport of its scroll area.
bool InSight(QWidget* pane) {
  QScrollArea* scroller = ScrollerOf(pane);
  QWidget* viewport = scroller->viewport();
  return viewport->rect().contains(QRect(pane->mapTo(viewport, QPoint(0, 0)), pane->size()));
}

}  // namespace

class ToneCurveFitTest : public QObject {
  Q_OBJECT
 private slots:
  void ThePaletteShowsWholeInsideTheScreen() {
    QVERIFY(StartInFrontViewingJob(*gViewer, "Sample"));
    auto* palette = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(vl::kToneCurveWindow));
    QVERIFY(palette);
    if (!palette->isVisible()) gViewer->ProcessCommand(6600, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(palette));
    const QRect area = palette->screen()->availableGeometry();
    QCOMPARE(area.size(), QSize(1024, 768));
    QVERIFY2(palette->FullSize().height() <= area.height(),
             qPrintable(QString("full height %1").arg(palette->FullSize().height())));
    QCOMPARE(palette->size(), palette->FullSize());
    QVERIFY2(area.contains(palette->frameGeometry()),
             qPrintable(DescribeRect(palette->frameGeometry()) + " in " + DescribeRect(area)));
  }

  void TheKeyboardBringsEachPointRowIntoSight() {
    // A curve of 14 points, edited: rows 0 to 14 take the keyboard.
    constexpr int kPoints = 14;
    for (int point = 2; point < kPoints; ++point) {
      gViewer->SetToneCurvePoint(point, false, 100);
      gViewer->SetToneCurvePoint(point, true, 100);
    }
    QVERIFY(gViewer->IsToneCurveEditing());
    kit::WindowBase& window = *gViewer->FindWindow(vl::kToneCurveWindow);
    QApplication::setActiveWindow(window.Widget());
    auto& first = window.FindPaneAs<CEditText>(200);
    first.setFocus();
    QTRY_VERIFY(first.hasFocus());
    QVERIFY(InSight(&first));
    for (int row = 1; row <= kPoints; ++row) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      auto& value = window.FindPaneAs<CEditText>(200 + row);
      QVERIFY2(value.hasFocus(), qPrintable(QString("row %1").arg(row)));
      QVERIFY2(InSight(&value), qPrintable(QString("row %1").arg(row)));
    }
    QVERIFY(!InSight(&first));
    QVERIFY(gViewer->SetToneCurveEditMode(true));
  }
};

int main(int argc, char** argv) {
  // A screen of 1024 x 768 at the ratio the test runs at.
  const int ratio = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2 : 1;
  QTemporaryDir folder;
  const QString config = folder.path() + "/screen.json";
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(QString(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
      "screens": [{"name": "Laptop", "x": 0, "y": 0, "width": %1, "height": %2,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                 .arg(1024 * ratio)
                 .arg(768 * ratio)
                 .toUtf8());
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  return ExecOverSampleInput<ToneCurveFitTest>(argc, argv, gViewer);
}

#include "ToneCurveFitTest.moc"
