// The tool-bar area after the dock packed its bars: bar 2 dropped over bar
// 1 and bar 5 dropped left of the strip are pushed apart, neighbours share
// a pixel column, the first bar of a row starts at -1. Checked against a
// reviewed golden image outside the text, at device pixel ratios 1 and 2.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <cmath>

#include "tests/support/GoldenImage.h"
#include "ui/MainWindowLayout.h"
#include "ui/ToolBarDock.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"

class ToolBarGoldenTest : public QObject {
  Q_OBJECT
 private slots:
  void PackedBarsMatchTheirGolden() {
    kit::Registrar::RegisterStandardClasses();
    viewer::RegisterMainWindowLayouts();
    kit::MainWindow window(viewer::layout::kMainWindow, "Viewer");
    kit::BuildLayout(viewer::layout::kMainWindow, window.Content(), nullptr);
    window.resize(window.Content()->size());
    auto& dock = window.FindPaneAs<viewer::CDropToolBar>(viewer::mainpane::kDockStrip);
    auto bar = [&](int n) -> viewer::CDragToolBar& {
      return dock.FindPaneAs<viewer::CDragToolBar>(viewer::mainpane::kToolBars[n]);
    };
    dock.MoveDockedBar(bar(2), QPoint(bar(1).x() + 20, 0));
    dock.MoveDockedBar(bar(5), QPoint(-30, 0));
    QCOMPARE(bar(5).x(), -1);
    QCOMPARE(bar(4).x(), bar(5).geometry().right());
    QCOMPARE(bar(2).x(), bar(1).geometry().right());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);
    QWidget* area = window.FindPane(viewer::mainpane::kToolBarArea).Widget();
    const QImage image = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = area->devicePixelRatioF();
    auto scaled = [ratio](const QRect& r) {
      return QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
                   int(std::ceil(r.height() * ratio)));
    };
    std::vector<QRect> masks;
    for (QWidget* child : area->findChildren<QWidget*>()) {
      const bool text = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child);
      if (!text || !child->isVisibleTo(area)) continue;
      const QRect frame(child->mapTo(area, QPoint(0, 0)), child->size());
      masks.push_back(scaled(frame.adjusted(3, 3, -3, -3)));
    }
    QString report;
    const QString name = QString("tool-bars-x%1").arg(int(std::round(ratio)));
    QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/ui/golden", name, report),
             qPrintable(report));
    if (!report.isEmpty()) qInfo("%s", qPrintable(report));
  }
};

KIT_QTEST_MAIN(ToolBarGoldenTest)
#include "ToolBarGoldenTest.moc"
