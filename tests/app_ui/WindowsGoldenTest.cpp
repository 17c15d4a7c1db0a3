// The Viewer's windows with the sample page open match reviewed golden
// images outside their text, at device pixel ratios 1 and 2 (the test runs
// at both): the main window at 1024 x 720 and at 1600 x 1000 (the roam pane
// fills the growth), the tools palette with a density reading, the dot-gain, tone-curve and duplex
// palettes (their content below the title strip) and the floating tool bars (pictures, no
// abbreviations).

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>
#include <cmath>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "tests/support/GoldenImage.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Windows.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;
namespace vl = viewer::layout;

QRect Scaled(const QRect& r, qreal ratio) {
  return QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
               int(std::ceil(r.height() * ratio)));
}

// Widgets that show text, which font libraries render differently: their
// insides are masked. Buttons that show a picture are compared whole.
bool ShowsText(QWidget* widget) {
  if (auto* tool = qobject_cast<QToolButton*>(widget))
    return tool->icon().isNull() || tool->toolButtonStyle() != Qt::ToolButtonIconOnly;
  return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget) ||
         qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
         qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QTabBar*>(widget) ||
         qobject_cast<QMenuBar*>(widget);
}

// Compares the window's grab with its golden; `textPanes` are panes that
// draw text themselves (rulers, tables, readouts) and are masked whole.
void Compare(QWidget& window, const QString& state, std::vector<kit::PaneIDT> textPanes = {}) {
  QCoreApplication::processEvents();
  const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = window.devicePixelRatioF();
  std::vector<QRect> masks;
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (!ShowsText(child) || !child->isVisibleTo(&window)) continue;
    const QRect frame(child->mapTo(&window, QPoint(0, 0)), child->size());
    masks.push_back(Scaled(frame.adjusted(2, 2, -2, -2), ratio));
  }
  if (auto* pane = dynamic_cast<kit::Pane*>(&window))
    for (kit::PaneIDT id : textPanes)
      if (kit::Pane* found = pane->FindPaneOrNull(id); found && found->Widget()->isVisible()) {
        QWidget* w = found->Widget();
        masks.push_back(Scaled(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()), ratio));
      }
  const QString name = QString("%1-x%2").arg(state).arg(int(std::round(ratio)));
  QString report;
  QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/app_ui/golden", name, report),
           qPrintable(report));
}

kit::PaletteWindow& Palette(kit::PaneIDT layout) {
  auto* palette = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(layout));
  if (!palette) throw std::runtime_error("no palette");
  return *palette;
}

void ShowPalette(kit::PaneIDT layout, kit::CommandT toggle) {
  kit::PaletteWindow& palette = Palette(layout);
  if (!palette.isVisible()) gViewer->ObeyCommand(toggle, nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(&palette));
}

void HidePalette(kit::PaneIDT layout, kit::CommandT toggle) {
  if (Palette(layout).isVisible()) gViewer->ObeyCommand(toggle, nullptr);
}

void ResizeContent(QSize content) {
  kit::MainWindow& main = gViewer->GetMainWindow();
  main.resize(content.width(), content.height() + main.menuBar()->height());
  QTRY_COMPARE(main.Content()->size(), content);
}

const std::vector<kit::PaneIDT> kMainTextPanes = {mp::kHorizontalRuler, mp::kVerticalRuler,
                                                  mp::kCornerView,      mp::kPageTableScroller,
                                                  mp::kPositionReadout, mp::kInfoPanel};

}  // namespace

class WindowsGoldenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 2);
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
    gViewer->ObeyCommand(11321, nullptr);  // actual pixels
    QVERIFY(WaitForShownLevel(*gViewer));
  }

  void MainWindowAtTwoSizes() {
    ResizeContent(QSize(1024, 720));
    gViewer->RoamView().ScrollPinnedImageTo(0, 0, true);
    Compare(gViewer->GetMainWindow(), "main-window-1024", kMainTextPanes);
    ResizeContent(QSize(1600, 1000));
    gViewer->RoamView().ScrollPinnedImageTo(0, 0, true);
    Compare(gViewer->GetMainWindow(), "main-window-1600", kMainTextPanes);
    ResizeContent(QSize(1024, 720));
  }

  void ToolsPaletteWithADensityReading() {
    CRoamView& view = gViewer->RoamView();
    const QPoint at(view.width() / 3, view.height() / 3);
    gViewer->ObeyCommand(18007, nullptr);  // density tool: the palette shows
    QVERIFY(QTest::qWaitForWindowExposed(&Palette(vl::kToolsPalette)));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    Compare(Palette(vl::kToolsPalette), "tools-density");
    HidePalette(vl::kToolsPalette, 32515);
  }

  void DataSetPalettes() {
    const std::tuple<kit::PaneIDT, kit::CommandT, const char*> palettes[] = {
        {vl::kDotGainWindow, 6000, "dot-gain"},
        {vl::kToneCurveWindow, 6600, "tone-curve"},
        {vl::kDuplexWindow, 11329, "duplex"},
    };
    for (const auto& [layout, toggle, name] : palettes) {
      ShowPalette(layout, toggle);
      Compare(Palette(layout), name);
      HidePalette(layout, toggle);
    }
  }

  void FloatingToolBars() {
    for (int bar = 1; bar < 6; ++bar) {
      kit::WindowBase* window = gViewer->FindWindow(vl::kToolBarWindows[bar]);
      QVERIFY(window);
      QWidget* widget = window->Widget();
      widget->show();
      QVERIFY(QTest::qWaitForWindowExposed(widget));
      Compare(*widget, QString("floating-bar-%1").arg(bar));
      widget->hide();
    }
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, so that the windows have room.
  qputenv("QT_QPA_PLATFORM",
          "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/large-screen.json");
  return RunOverSampleInput(argc, argv, [&](CVeltraneUI& app) {
    gViewer = &app;
    WindowsGoldenTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "WindowsGoldenTest.moc"
