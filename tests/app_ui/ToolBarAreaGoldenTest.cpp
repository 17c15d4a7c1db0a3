// The tool-bar area of the real Viewer after its bars are arranged matches
// reviewed golden images outside the text, at device pixel ratios 1 and 2
// (the test runs at both): the bars as a first start packs them, and after
// bars were moved onto one another, past the right end and hidden.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "RecordingViewer.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "tests/support/GoldenImage.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerPanes.h"

namespace {

CommandRecordingViewer* gViewer = nullptr;

viewer::CDropToolBar& Dock() {
  return gViewer->Dock();
}

viewer::CDragToolBar& Bar(int bar) {
  return Dock().FindPaneAs<viewer::CDragToolBar>(viewer::mainpane::kToolBars[bar]);
}

QRect Scaled(const QRect& r, qreal ratio) {
  return QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
               int(std::ceil(r.height() * ratio)));
}

// The dock as the screen shows it, compared outside the controls' text
// (font libraries render text differently): the insides of the controls
// that show text are masked, their frames are compared.
bool MatchesGolden(const QString& state, QString& report) {
  viewer::CDropToolBar& dock = Dock();
  const QImage image = dock.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = dock.devicePixelRatioF();
  std::vector<QRect> masks;
  for (QWidget* child : dock.findChildren<QWidget*>()) {
    const bool text = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child) ||
                      qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
                      qobject_cast<QAbstractSpinBox*>(child);
    if (!text || !child->isVisibleTo(&dock)) continue;
    const QRect frame(child->mapTo(&dock, QPoint(0, 0)), child->size());
    masks.push_back(Scaled(frame.adjusted(1, 1, -1, -1), ratio));
  }
  const QString name = QString("tool-bar-area-%1-x%2").arg(state).arg(int(std::round(ratio)));
  return kit::testing::MatchesGolden(image, masks, "tests/app_ui/golden", name, report);
}

}  // namespace

class ToolBarAreaGoldenTest : public QObject {
  Q_OBJECT
 private slots:
  void ArrangedBarsMatchTheirGoldens() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    QTest::qWait(300);  // after the start's fit to the screen
    main.resize(1000, 700);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString report;

    Dock().ArrangeBars();
    QTest::qWait(20);
    QVERIFY2(MatchesGolden("start", report), qPrintable(report));

    // Bars 2 and 3 moved onto one column, bar 5 past the right end, bar 1
    // hidden by its menu command: packed again, the hidden bar keeps its
    // place and the others close up.
    Bar(2).MoveBy(420 - Bar(2).x());
    Bar(3).MoveBy(420 - Bar(3).x());
    Bar(5).MoveBy(Dock().width() + 40 - Bar(5).x());
    QVERIFY(gViewer->ObeyCommand(192, nullptr));
    QVERIFY(Bar(1).isHidden());
    Dock().ArrangeBars();
    QTest::qWait(20);
    QVERIFY2(MatchesGolden("packed", report), qPrintable(report));
    if (!report.isEmpty()) qInfo("%s", qPrintable(report));
  }
};

int main(int argc, char** argv) {
  // A screen wide enough at both ratios for the main window at its layout's width.
  qputenv("QT_QPA_PLATFORM",
          "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/wide-screen.json");
  return viewertest::RunViewerTest<ToolBarAreaGoldenTest>(argc, argv, gViewer);
}

#include "ToolBarAreaGoldenTest.moc"
