// The main window as its layout builds it, with its menu bar, matches a
// reviewed golden image outside the text, at device pixel ratios 1 and 2
// (the test runs at both). The roam view is its stand-in.

#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>
#include <cmath>

#include "tests/support/GoldenImage.h"
#include "ui/MainWindowLayout.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Panels.h"
#include "ui/kit/Windows.h"

class MainWindowGoldenTest : public QObject {
  Q_OBJECT
 private slots:
  void MainWindowMatchesItsGolden() {
    kit::Registrar::RegisterStandardClasses();
    viewer::RegisterMainWindowLayouts();
    kit::MainWindow window(viewer::layout::kMainWindow, "Viewer");
    kit::BuildLayout(viewer::layout::kMainWindow, window.Content(), nullptr);
    kit::MenuBar menus(window.menuBar());
    menus.Build(viewer::ViewerMenus());
    window.resize(window.Content()->size().width(),
                  window.Content()->size().height() + window.menuBar()->sizeHint().height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = window.devicePixelRatioF();
    auto scaled = [ratio](const QRect& r) {
      return QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
                   int(std::ceil(r.height() * ratio)));
    };
    // Text may render differently from one font library to the next: the
    // menu bar, the labels of the buttons and popups and the tabs are masked.
    std::vector<QRect> masks = {scaled(window.menuBar()->geometry())};
    for (QWidget* child : window.Content()->findChildren<QWidget*>()) {
      const bool text = qobject_cast<QAbstractButton*>(child) || qobject_cast<QTabBar*>(child) ||
                        qobject_cast<QLabel*>(child);
      if (!text || !child->isVisibleTo(&window)) continue;
      const QRect frame(child->mapTo(&window, QPoint(0, 0)), child->size());
      masks.push_back(scaled(frame.adjusted(3, 3, -3, -3)));
    }
    QString report;
    const QString name = QString("main-window-x%1").arg(int(std::round(ratio)));
    QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/ui/golden", name, report),
             qPrintable(report));
    if (!report.isEmpty()) qInfo("%s", qPrintable(report));
  }
};

int main(int argc, char** argv) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  kit::Application app(argc, argv);
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont("DejaVu Sans", 9));
  MainWindowGoldenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainWindowGoldenTest.moc"
