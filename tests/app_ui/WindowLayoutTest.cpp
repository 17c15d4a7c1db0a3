// The Viewer's windows follow their size with a page open: the roam area
// takes the main window's growth while the side panel keeps its width at the
// right edge and the status area stays at the bottom, and the core learns
// the roam view's new size (its best fit follows). The rulers scroll with
// the page through zooms and page changes. Palettes show their whole
// content below their title strip, open beside the main window within the
// screen, and leave the main window in front.

#include <QMenuBar>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Windows.h"
#include "views/qt/RoamView.h"
#include "views/qt/RulerView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;
namespace vl = viewer::layout;

QRect FrameOf(kit::PaneIDT id) {
  return gViewer->GetMainWindow().FindPane(id).Widget()->geometry();
}

// Resizes the main window so that its content has the size, and lets the
// resize reach every pane.
void ResizeContent(QSize content) {
  kit::MainWindow& main = gViewer->GetMainWindow();
  main.resize(content.width(), content.height() + main.menuBar()->height());
  QTRY_COMPARE(main.Content()->size(), content);
  QCoreApplication::processEvents();
}

// The largest zoom level at which the page fits the roam view as it is now.
int32_t FittingLevel(CRoamManager& roam, const CRoamView& view) {
  const ViewSize size = roam.GetPageSize({.magnify = true});
  const double scale = roam.GetZoomPercent(roam.GetCurrentLevel());
  int32_t best = roam.GetZoomLevelCount() - 1;
  for (int32_t level = best; level >= 0; --level) {
    const double factor = roam.GetZoomPercent(level) / scale;
    if (size.width * factor > view.width() || size.height * factor > view.height()) break;
    best = level;
  }
  return best;
}

CRulerView& Ruler(kit::PaneIDT id) {
  return gViewer->GetMainWindow().FindPaneAs<CRulerView>(id);
}

// A pointer movement as the window system delivers it (the test library's
// own moves the cursor, which offscreen delivers nothing).
void MoveMouse(QWidget& widget, QPoint local) {
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(widget.mapToGlobal(local)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

// The ruler's value in inches at one of its image positions: a value v is
// marked at position round(ppu x v - origin) - 1.
double RulerValueAt(const CRulerView& ruler, int32_t position) {
  return (position + 1 + ruler.GetOrigin()) / PixelsPerUnit(ruler.GetResolution(), ruler.GetUnit());
}

// Whether the ruler's labels stay whole within it: a label too wide for the
// vertical ruler (labels are centred across it) or too tall for the
// horizontal one (they sit above the ticks) inks the ruler's first column
// or row.
bool LabelsWithin(CRulerView& ruler) {
  ruler.UpdatePort();  // what the event loop draws soon
  const QImage image = ruler.grab().toImage();
  const int edge = int(std::ceil(ruler.devicePixelRatioF()));
  const bool vertical = ruler.IsVertical();
  const int along = vertical ? image.height() : image.width();
  for (int i = 0; i < edge; ++i)
    for (int j = 0; j < along; ++j)
      if (qGray(vertical ? image.pixel(i, j) : image.pixel(j, i)) < 160) return false;
  return true;
}

// The two numbers of the position readout, "[ x; y ] in".
bool ReadPosition(const std::string& text, double& x, double& y) {
  return std::sscanf(text.c_str(), "[ %lf; %lf ] in", &x, &y) == 2;
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 2);
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
  }

  void TheRoamAreaTakesTheMainWindowsGrowth() {
    const QSize small(1024, 720);
    ResizeContent(small);
    const QRect roam = FrameOf(mp::kRoamArea);
    const QRect side = FrameOf(mp::kSwitchPanel);
    const QRect status = FrameOf(mp::kStatusArea);
    const QRect bars = FrameOf(mp::kToolBarArea);
    CRoamView& view = gViewer->RoamView();
    const QSize viewSize = view.size();
    QCOMPARE(side.right(), small.width() - 1);
    QCOMPARE(status.bottom(), small.height() - 1);

    const QSize large(1600, 1000);
    const QSize growth = large - small;
    ResizeContent(large);
    QCOMPARE(FrameOf(mp::kRoamArea), roam.adjusted(0, 0, growth.width(), growth.height()));
    QCOMPARE(FrameOf(mp::kSwitchPanel),
             side.translated(growth.width(), 0).adjusted(0, 0, 0, growth.height()));
    QCOMPARE(FrameOf(mp::kStatusArea),
             status.translated(0, growth.height()).adjusted(0, 0, growth.width(), 0));
    QCOMPARE(FrameOf(mp::kToolBarArea), bars.adjusted(0, 0, growth.width(), 0));
    QCOMPARE(view.size(), viewSize + growth);
    // The page list takes the side panel's growth; the information panel
    // keeps its height below it.
    // The core knows the new size: its best fit is the level that fits the
    // view as it is now.
    CRoamManager* roamManager = gViewer->GetRoamManager();
    QVERIFY(roamManager);
    QCOMPARE(gViewer->BestFitZoomLevel(), FittingLevel(*roamManager, view));

    // Back to the first size: every pane where it was.
    ResizeContent(small);
    QCOMPARE(FrameOf(mp::kRoamArea), roam);
    QCOMPARE(FrameOf(mp::kSwitchPanel), side);
    QCOMPARE(FrameOf(mp::kStatusArea), status);
    QCOMPARE(view.size(), viewSize);
    QCOMPARE(gViewer->BestFitZoomLevel(), FittingLevel(*roamManager, view));
  }

  void TheRulersScrollWithThePageThroughZoomsAndPageChanges() {
    if (!Ruler(mp::kHorizontalRuler).isVisible()) gViewer->ObeyCommand(1114, nullptr);
    QVERIFY(Ruler(mp::kHorizontalRuler).isVisible());
    CRoamView& view = gViewer->RoamView();
    kit::MainWindow& main = gViewer->GetMainWindow();
    const auto rulersFollow = [&](const char* step) {
      const ImagePoint scroll = view.ScrollPosition();
      CRulerView& across = Ruler(mp::kHorizontalRuler);
      CRulerView& down = Ruler(mp::kVerticalRuler);
      QVERIFY2(across.ScrollPosition().x == scroll.x, step);
      QVERIFY2(down.ScrollPosition().y == scroll.y, step);
      QVERIFY2(LabelsWithin(down), step);
      QVERIFY2(LabelsWithin(across), step);
      // A page point in the shown part of the page goes under the pointer;
      // its place in inches follows from the page file's resolution (the
      // job "Fine" is drawn at 150 dpi, "Sample" at 72) and the zoom.
      CRoamManager* roam = gViewer->GetRoamManager();
      QVERIFY2(roam, step);
      const std::string job = main.FindPaneAs<kit::PopupMenu>(mp::kJobPopup).GetDescriptor();
      const double dpi = job.find("Fine") != std::string::npos ? 150 : 72;
      const double perInch = dpi * roam->GetZoomPercent(roam->GetCurrentLevel()) / 100;
      const ViewSize page = roam->GetPageSize({.magnify = true});
      const QPoint point(
          (std::max(scroll.x, 0) + std::min(scroll.x + view.width(), page.width)) / 2,
          (std::max(scroll.y, 0) + std::min(scroll.y + view.height(), page.height)) / 2);
      const QPoint local = point - QPoint(scroll.x, scroll.y);
      QVERIFY2(view.rect().contains(local), step);
      MoveMouse(view, local);
      // The readout and the ticks count a pixel by its far edge; either is
      // within half a pixel of the pixel's middle (and the readout's
      // rounding to hundredths).
      const double x = (point.x() + 0.5) / perInch, y = (point.y() + 0.5) / perInch;
      const double near = 0.5 / perInch + 0.005;
      double readX = 0, readY = 0;
      const std::string readout = main.FindPaneAs<kit::StaticText>(mp::kPositionReadout).GetText();
      QVERIFY2(ReadPosition(readout, readX, readY),
               qPrintable(QString("%1: %2").arg(step).arg(readout.c_str())));
      QVERIFY2(
          std::abs(readX - x) <= near && std::abs(readY - y) <= near,
          qPrintable(QString("%1: %2 for %3, %4").arg(step).arg(readout.c_str()).arg(x).arg(y)));
      // Each ruler's tick is at the pointer on the screen, where the ruler's
      // scale gives the readout's value.
      QVERIFY2(across.IsTickShown() && down.IsTickShown(), step);
      const int32_t tickX = across.GetTickPosition(), tickY = down.GetTickPosition();
      QVERIFY2(across.mapToGlobal(QPoint(tickX - across.ScrollPosition().x, 0)).x() ==
                   view.mapToGlobal(local).x(),
               step);
      QVERIFY2(down.mapToGlobal(QPoint(0, tickY - down.ScrollPosition().y)).y() ==
                   view.mapToGlobal(local).y(),
               step);
      const double rulerX = RulerValueAt(across, tickX), rulerY = RulerValueAt(down, tickY);
      QVERIFY2(std::abs(rulerX - readX) <= 0.005 && std::abs(rulerY - readY) <= 0.005,
               qPrintable(QString("%1: rulers %2, %3; %4")
                              .arg(step)
                              .arg(rulerX)
                              .arg(rulerY)
                              .arg(readout.c_str())));
    };
    // Actual pixels, scrolled to the page's far corner, then the smallest
    // level: the image shrinks under the scroll position.
    gViewer->ObeyCommand(11321, nullptr);
    view.ScrollPinnedImageTo(100000, 100000, true);
    QVERIFY(view.ScrollPosition().x > 0 || view.ScrollPosition().y > 0);
    rulersFollow("scrolled");
    CRoamManager* roam = gViewer->GetRoamManager();
    QVERIFY(roam);
    const int32_t smallest = roam->GetZoomLevelCount() - 1;
    while (gViewer->GetZoomLevel() < smallest) gViewer->ObeyCommand(11324, nullptr);
    rulersFollow("zoomed out");
    gViewer->ObeyCommand(11321, nullptr);
    view.ScrollPinnedImageTo(100000, 100000, true);
    rulersFollow("zoomed in");
    // Another page: "Fine", which at its largest magnification has labels
    // of two decimals at more than ten inches at its far corner.
    ViewSampleJob(*gViewer, 1);
    QVERIFY(gViewer->IsPageShown());
    rulersFollow("other page");
    while (gViewer->GetZoomLevel() > 0) gViewer->ObeyCommand(11323, nullptr);
    view.ScrollPinnedImageTo(100000, 100000, true);
    rulersFollow("magnified");
    gViewer->ObeyCommand(11321, nullptr);
    ViewSampleJob(*gViewer, 2);
    rulersFollow("first page again");
  }

  void PalettesShowTheirWholeContentBesideTheMainWindow() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The dot-gain editor shows over a 1-bit page, the others over the
    // contone sample.
    const std::tuple<kit::PaneIDT, kit::CommandT, const char*> palettes[] = {
        {vl::kToolsPalette, 18007, "Sample"},
        {vl::kDotGainWindow, 6000, "Solid"},
        {vl::kToneCurveWindow, 6600, "Sample"},
        {vl::kDuplexWindow, 11329, "Sample"},
        {vl::kSpectralWindow, 9000, "Sample"}};
    std::string shown;
    for (const auto& [layout, toggle, job] : palettes) {
      if (shown != job) QVERIFY(ViewJobNamed(*gViewer, job));
      shown = job;
      auto* palette = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(layout));
      QVERIFY(palette);
      if (!palette->isVisible()) gViewer->ObeyCommand(toggle, nullptr);
      QVERIFY(QTest::qWaitForWindowExposed(palette));
      const QString name = QString::number(layout);
      // The content starts below the title strip.
      QWidget* content = palette->Content();
      QVERIFY2(content->mapTo(palette, QPoint(0, 0)).y() >= kit::TitleStrip::kHeight,
               qPrintable(name));
      // The palette shows its whole layout where the screen has room.
      const QSize full = palette->FullSize();
      QCOMPARE(palette->size(), full.boundedTo(screen.size()));
      // (The palette's frame is a pixel wide.)
      QVERIFY2(content->width() >= full.width() - 2 &&
                   content->height() >= full.height() - kit::TitleStrip::kHeight - 2,
               qPrintable(name));
      // Within the screen.
      QVERIFY2(screen.contains(palette->frameGeometry()), qPrintable(name));
      // Beside the main window, below its menu bar.
      const QWidget* mainContent = gViewer->GetMainWindow().Content();
      QVERIFY2(palette->y() >= mainContent->mapToGlobal(QPoint(0, 0)).y(), qPrintable(name));
      // Hidden again (the tools palette by its close command).
      gViewer->ObeyCommand(layout == vl::kToolsPalette ? 32515 : toggle, nullptr);
    }
  }

  void TheToolsPaletteGrowsWithAMeasuringToolAndShrinksWithout() {
    auto* tools = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(vl::kToolsPalette));
    QVERIFY(tools);
    QWidget* options = tools->FindPane(1).Widget();
    // The aperture field shows the stored aperture.
    QCOMPARE(tools->FindPaneAs<kit::EditField>(9).GetText(),
             std::to_string(gViewer->GetAperture()));
    // Opened by the density tool: the options show below the tool row.
    gViewer->ObeyCommand(18007, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(tools));
    QVERIFY(options->isVisible());
    QTRY_COMPARE(tools->size(), tools->FullSize());
    const QSize measuring = tools->size();
    // The user makes it larger while measuring.
    tools->resize(measuring + QSize(40, 30));
    QTRY_COMPARE(tools->size(), measuring + QSize(40, 30));
    struct Step {
      const char* what;
      kit::CommandT command;
      bool measuring;
    };
    const Step steps[] = {{"hand tool", 1104, false},
                          {"colour tool", 18006, true},
                          {"zoom-in tool", 245, false},
                          {"density tool again", 18007, true}};
    for (const Step& step : steps) {
      gViewer->ObeyCommand(step.command, nullptr);
      QTRY_VERIFY2(options->isVisible() == step.measuring, step.what);
      QTRY_VERIFY2(tools->size() == tools->FullSize(), step.what);
      QVERIFY2((tools->height() >= measuring.height()) == step.measuring, step.what);
      // Nothing of the tool row is cut off.
      QVERIFY2(
          tools->Content()->height() >= tools->FullSize().height() - kit::TitleStrip::kHeight - 2,
          step.what);
    }
    gViewer->ObeyCommand(32515, nullptr);
  }

  // The aperture typed into the tools palette is the side of the square
  // the colour and density tools read; what is refused gives way to the
  // aperture in use.
  void TheApertureTypedIntoTheToolsPaletteIsTheOneRead() {
    auto* tools = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(vl::kToolsPalette));
    QVERIFY(tools);
    const std::string before = std::to_string(gViewer->GetAperture());
    gViewer->ObeyCommand(18007, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(tools));
    auto& field = tools->FindPaneAs<kit::EditField>(9);
    field.setFocus();
    const auto type = [&](const char* text) {
      field.selectAll();
      QTest::keyClicks(&field, text);
    };
    type("12");
    QCOMPARE(field.GetText(), std::string("12"));
    QCOMPARE(gViewer->GetAperture(), 12);
    for (const char* refused : {"0", "-", "nan", "x"}) {
      type(refused);
      QVERIFY2(field.GetText() == "12", refused);
      QVERIFY2(gViewer->GetAperture() == 12, refused);
    }
    QTest::keyClicks(&field, "0");  // 120
    QCOMPARE(field.GetText(), std::string("12"));
    QCOMPARE(gViewer->GetAperture(), 12);
    // The tests after this one find the aperture they started with.
    type(before.c_str());
    QCOMPARE(gViewer->GetAperture(), std::stoi(before));
    gViewer->ObeyCommand(32515, nullptr);
  }

  void APaletteLeavesTheMainWindowInFront() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QAction* zoomIn = gViewer->GetMenuBar().FindAction(11323);
    QVERIFY(zoomIn);
    gViewer->GetMenuBar().UpdateMenus();
    QVERIFY(zoomIn->isEnabled());
    auto* tools = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(vl::kToolsPalette));
    QVERIFY(tools);
    if (!tools->isVisible()) gViewer->ObeyCommand(18007, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(tools));
    tools->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tools));
    gViewer->GetMenuBar().UpdateMenus();
    QVERIFY(zoomIn->isEnabled());
    gViewer->ObeyCommand(32515, nullptr);
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, so that the windows have room.
  UseLargeScreen();
  return RunOverSampleInput(
      argc, argv,
      [&](CVeltraneUI& app) {
        gViewer = &app;
        WindowLayoutTest test;
        return QTest::qExec(&test, argc, argv);
      },
      AddOneBitPage);
}

#include "WindowLayoutTest.moc"
