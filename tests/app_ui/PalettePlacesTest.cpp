// Palettes keep clear of the main window's controls, and come back where the
// user left them: the test starts the Viewer three times over one
// application folder. The first start, on a screen of 1920 x 1200 with the
// main window nearly as large, shows the tools palette, the overview and the
// tone curve editor over the page: none covers the side panel (its job
// popup, View Page) or the tool bars; the user puts the tone curve editor
// just below the tool bars, overlapping them by the window frame's margin.
// The second start finds every palette where the first left it; the user
// moves the overview to 900,500. The third, on 1024 x 768, opens the
// separations window by the page icon's double click, and the palettes
// whose places lie off that screen or, moved onto it, over the side panel:
// none over the side panel.

#include <QtTest>
#include <algorithm>
#include <string>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Windows.h"

namespace {

namespace mp = viewer::mainpane;
namespace vl = viewer::layout;

CVeltraneUI* gViewer = nullptr;
int gStart = 1;

constexpr kit::CommandT kMeasurementTools = 243;
constexpr kit::CommandT kShowOverview = 11318;
constexpr kit::CommandT kShowToneCurve = 6600;
constexpr kit::CommandT kPageDoubleClicked = 32522;
const QRect kUsersWindow(10, 40, 1900, 1140);
const QPoint kOverviewPlace(900, 500);

struct Palette {
  const char* name;
  kit::PaneIDT layout;
  int32_t index;
  kit::CommandT show;
};
const Palette kPalettes[] = {
    {"tools", vl::kToolsPalette, kToolsWindow, kMeasurementTools},
    {"overview", vl::kOverviewWindow, kNavigatorWindow, kShowOverview},
    {"tone curve", vl::kToneCurveWindow, kToneCurveWindow, kShowToneCurve},
};

QWidget& Window(kit::PaneIDT layout) {
  return *gViewer->FindWindow(layout)->Widget();
}

QRect Global(kit::PaneIDT pane) {
  const QWidget& widget = *gViewer->GetMainWindow().FindPane(pane).Widget();
  return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

QPoint StoredPlace(int32_t index) {
  WindowPlacement placement;
  gWindowSettings->GetPlacement(index, &placement);
  return {placement.left, placement.top};
}

// The palette shows, on the screen, over none of the side panel and (with
// `barsToo`) the tool bars.
bool ClearOfTheControls(const Palette& p, bool barsToo) {
  const QWidget& window = Window(p.layout);
  const QRect frame = window.frameGeometry();
  const char* over = !window.isVisible()                                     ? "not shown"
                     : !window.screen()->availableGeometry().contains(frame) ? "off the screen"
                     : frame.intersects(Global(mp::kSwitchPanel))            ? "over the side panel"
                     : barsToo && frame.intersects(Global(mp::kToolBarArea)) ? "over the tool bars"
                                                                             : nullptr;
  if (over) qWarning("%s at %s: %s", p.name, qPrintable(DescribeRect(frame)), over);
  return !over;
}

void ShowEach() {
  for (const Palette& p : kPalettes)
    if (!Window(p.layout).isVisible()) gViewer->ProcessCommand(p.show, nullptr);
}

}  // namespace

class PalettePlacesTest : public QObject {
  Q_OBJECT
 private slots:
  void Start() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    QVERIFY(QTest::qWaitForWindowExposed(&gViewer->GetMainWindow()));
    if (gStart == 1) {
      gViewer->GetMainWindow().setGeometry(kUsersWindow);
      QTRY_COMPARE(gViewer->GetMainWindow().geometry(), kUsersWindow);
    }
    QVERIFY(ViewJobNamed(*gViewer, "Fine"));
    QTRY_VERIFY(gViewer->IsPageShown());
  }

  // With no room beside the main window, the palettes shown for the first
  // time go over the free part of its roam area.
  void FirstThePalettesComeUpClearOfTheControls() {
    if (gStart != 1) return;
    ShowEach();
    for (const Palette& p : kPalettes) QVERIFY2(ClearOfTheControls(p, true), p.name);
    // The user puts the tone curve editor just below the tool bars, over
    // them by the frame's margin.
    const QWidget& main = gViewer->GetMainWindow();
    const int margin = main.geometry().top() - main.frameGeometry().top();
    QVERIFY(margin > 0);
    QWidget& tone = Window(vl::kToneCurveWindow);
    const QPoint place(Global(mp::kRoamArea).left() + 300,
                       Global(mp::kToolBarArea).bottom() + 1 - margin);
    tone.move(place);
    QTRY_COMPARE(StoredPlace(kToneCurveWindow), place);
    QVERIFY(gViewer->PrepareQuit());
  }

  // The next start puts each palette back where the first left it.
  void SecondThePalettesComeBackWhereTheyWere() {
    if (gStart != 2) return;
    ShowEach();
    for (const Palette& p : kPalettes)
      QVERIFY2(Window(p.layout).pos() == StoredPlace(p.index),
               qPrintable(QString("%1 at %2, stored at %3,%4")
                              .arg(p.name, DescribeRect(Window(p.layout).geometry()))
                              .arg(StoredPlace(p.index).x())
                              .arg(StoredPlace(p.index).y())));
    for (const Palette& p : kPalettes)
      if (p.layout != vl::kToneCurveWindow) QVERIFY2(ClearOfTheControls(p, true), p.name);
    // The user moves the overview where a smaller screen has only part of
    // it.
    Window(vl::kOverviewWindow).move(kOverviewPlace);
    QTRY_COMPARE(StoredPlace(kNavigatorWindow), kOverviewPlace);
    QVERIFY(gViewer->PrepareQuit());
  }

  // On a screen too small for the places stored, every palette and the
  // separations window opened by the page icon come up clear of the side
  // panel.
  void ThirdOnASmallerScreenNoneCoversTheSidePanel() {
    if (gStart != 3) return;
    QCOMPARE(gViewer->GetMainWindow().screen()->size(), QSize(1024, 768));
    gViewer->ProcessCommand(kPageDoubleClicked, nullptr);
    QTRY_VERIFY(Window(vl::kSeparationsWindow).isVisible());
    QVERIFY(
        ClearOfTheControls({"separations", vl::kSeparationsWindow, kSeparationsWindow, 0}, false));
    ShowEach();
    for (const Palette& p : kPalettes) QVERIFY2(ClearOfTheControls(p, false), p.name);
  }
};

int main(int argc, char** argv) {
  // The first two starts on a desktop's large screen, the third on a small
  // one; the window system frames the windows.
  const bool third = argc > 1 && std::string(argv[1]) == "--run=third";
  qputenv("QT_QPA_PLATFORM", third ? "offscreen:configfile=" PREPRESS_SOURCE_DIR
                                     "/tests/app_ui/xga-screen.json"
                                   : "offscreen:configfile=" PREPRESS_SOURCE_DIR
                                     "/tests/app_ui/large-framed-screen.json");
  return RunStartsOverSampleInput(argc, argv, 3, [&](CVeltraneUI& app, int start) {
    gViewer = &app;
    gStart = start;
    PalettePlacesTest test;
    return QTest::qExec(&test, 1, argv);
  });
}

#include "PalettePlacesTest.moc"
