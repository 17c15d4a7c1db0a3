// The Viewer's windows with the sample page open match reviewed golden
// images outside their text, at device pixel ratios 1 and 2 (the test runs
// at both): the main window at 1024 x 720 and at 1600 x 1000 (the roam pane
// fills the growth), the tools palette with a density reading and with the
// screen reading of a halftoned page (what the tools read is what
// Ghostscript drew), the dot-gain, tone-curve and duplex palettes (their
// content below the title strip) and the floating tool bars (pictures, no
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
#include <cstdlib>
#include <fstream>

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

// The halftoned page: Ghostscript's round dot screen at 141.42 lines per
// inch and 45 degrees (a cell of 12 by 12 device pixels turned by 45
// degrees, which its screen needs no rounding for) over a 30 % tint, one
// bit deep at 2400 dpi, as job "Tint" of the sample input.
constexpr double kTintRuling = 141.42;
constexpr double kTintAngle = 45;
constexpr double kTintArea = 30;
constexpr int kTintSide = 400;

int AddTintPage(const QString& input) {
  const std::string folder = input.toStdString();
  std::ofstream(folder + "/tint.ps")
      << kTintRuling << ' ' << kTintAngle << " {dup mul exch dup mul add 1 exch sub} setscreen\n"
      << (100 - kTintArea) / 100 << " setgray 0 0 1000 1000 rectfill showpage\n";
  const std::string tiff = "'" + folder + "/Tint.tif'";
  const std::string command =
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r2400 -g" + std::to_string(kTintSide) +
      "x" + std::to_string(kTintSide) + " -sOutputFile=" + tiff + " '" + folder +
      "/tint.ps' && tiffset -s 269 Tint " + tiff + " && rm '" + folder + "/tint.ps'";
  return std::system(command.c_str()) == 0 ? 1 : -1;
}

// Marks a rectangle with the shown tool as the user does: a click at one
// corner, a move to the other and a click there (image positions).
void MarkRectangle(CRoamView& view, QPoint from, QPoint to) {
  const QPoint scroll(view.ScrollPosition().x, view.ScrollPosition().y);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, from - scroll);
  QMouseEvent move(QEvent::MouseMove, QPointF(to - scroll), QPointF(view.mapToGlobal(to - scroll)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, to - scroll);
}

double Number(kit::PaletteWindow& palette, kit::PaneIDT id) {
  return std::atof(palette.FindPaneAs<kit::StaticText>(id).GetText().c_str());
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
    // The main window is fitted to its screen once, 200 ms after it is
    // shown: the sizes the tests give it come after that, else the fit
    // undid them (at a ratio of 2 the windows are larger than the screen).
    QTest::qWait(300);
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

  // The dot-gain editor shows over a 1-bit page (the halftoned one), the
  // tone-curve editor over a contone page (the sample).
  void DataSetPalettes() {
    const std::tuple<kit::PaneIDT, kit::CommandT, const char*, const char*> palettes[] = {
        {vl::kToneCurveWindow, 6600, "tone-curve", "Sample"},
        {vl::kDuplexWindow, 11329, "duplex", "Sample"},
        {vl::kDotGainWindow, 6000, "dot-gain", "Tint"},
    };
    for (const auto& [layout, toggle, name, job] : palettes) {
      if (std::string(job) != "Sample") {
        QVERIFY(ViewJobNamed(*gViewer, job));
        QVERIFY(gViewer->IsPageShown());
      }
      ShowPalette(layout, toggle);
      Compare(Palette(layout), name);
      HidePalette(layout, toggle);
    }
  }

  // The automatic screen tool over a marked square of the halftoned page
  // reads Ghostscript's ruling and angle (within a line per inch and a
  // degree and a half, the width of the transform's peak), and the density
  // tool over the same square reads the tint's dot area.
  void ToolsPaletteWithAScreenReading() {
    QVERIFY(ViewJobNamed(*gViewer, "Tint"));
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
    gViewer->ObeyCommand(11321, nullptr);  // actual pixels
    QVERIFY(WaitForShownLevel(*gViewer));
    CRoamView& view = gViewer->RoamView();
    view.ScrollPinnedImageTo(0, 0, true);
    const QPoint from(40, 40), to(40 + 255, 40 + 255);

    gViewer->ObeyCommand(18005, nullptr);  // automatic screen tool
    kit::PaletteWindow& tools = Palette(vl::kToolsPalette);
    QVERIFY(QTest::qWaitForWindowExposed(&tools));
    // The user's click brings the main window to the front.
    view.window()->activateWindow();
    QTRY_VERIFY(view.isActiveWindow());
    MarkRectangle(view, from, to);
    // The analysis runs in idle time until it is done.
    QTRY_VERIFY_WITH_TIMEOUT(!view.IsAnalysisRunning(), 120000);
    QCOMPARE(tools.FindPaneAs<kit::StaticText>(401).GetText(), std::string("Black"));
    const double ruling = Number(tools, 411), angle = Number(tools, 431);
    QVERIFY2(std::abs(ruling - kTintRuling) < 1 && std::abs(angle - kTintAngle) < 1.5,
             qPrintable(QString("%1 lpi at %2 degrees").arg(ruling).arg(angle)));
    Compare(tools, "tools-screen");

    gViewer->ObeyCommand(18007, nullptr);  // density tool
    MarkRectangle(view, from, to);
    const double area = Number(tools, 611);
    QVERIFY2(std::abs(area - kTintArea) <= 1, qPrintable(QString("%1 %").arg(area)));
    HidePalette(vl::kToolsPalette, 32515);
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
  UseLargeScreen();
  return RunOverSampleInput(
      argc, argv,
      [&](CVeltraneUI& app) {
        gViewer = &app;
        WindowsGoldenTest test;
        return QTest::qExec(&test, argc, argv);
      },
      AddTintPage);
}

#include "WindowsGoldenTest.moc"
