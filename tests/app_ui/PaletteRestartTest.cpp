// Palettes left open come back after a restart of the whole Viewer: the test
// runs itself twice over one application folder. The first run views the
// sample page, shows the tools palette (by its tool), the selection sets and
// the overview in its own window, puts them at known places and quits as a
// user does; the second run views the page again and finds each palette
// shown where it was left, its Window menu item ticked, also when the
// window system moved the hidden palette meanwhile (a window manager places
// a window mapped again as it would a new one).

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "tests/support/SamplePages.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/Windows.h"

namespace {

CVeltraneUI* gViewer = nullptr;
bool gSecondRun = false;
namespace vl = viewer::layout;

constexpr kit::CommandT kDensityTool = 256;
constexpr kit::CommandT kOverviewWindow = 11318;
constexpr kit::CommandT kSelectionSetWindow = 6400;

struct Left {
  kit::PaneIDT layout;
  kit::CommandT menuItem;
  QPoint place;
};
const Left kLeft[] = {
    {vl::kToolsPalette, 0, QPoint(1300, 60)},
    {vl::kSelectionSetWindow, kSelectionSetWindow, QPoint(1300, 500)},
    {vl::kOverviewWindow, kOverviewWindow, QPoint(620, 300)},
};

QWidget& Window(kit::PaneIDT layout) {
  return *gViewer->FindWindow(layout)->Widget();
}

bool Ticked(kit::CommandT command) {
  return gViewer->GetMenuBar().FindAction(command)->isChecked();
}

}  // namespace

class PaletteRestartTest : public QObject {
  Q_OBJECT
 private slots:
  void ViewTheSamplePage() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 2);
    QVERIFY(gViewer->IsPageShown());
  }

  void LeaveThePalettesOrFindThemBack() {
    if (!gSecondRun) {
      gViewer->ObeyCommand(kDensityTool, nullptr);
      gViewer->ObeyCommand(kSelectionSetWindow, nullptr);
      gViewer->ObeyCommand(kOverviewWindow, nullptr);
      for (const Left& left : kLeft) {
        QVERIFY(Window(left.layout).isVisible());
        Window(left.layout).move(left.place);
        QTRY_COMPARE(Window(left.layout).pos(), left.place);
        if (left.menuItem) QVERIFY(Ticked(left.menuItem));
      }
      QVERIFY(gViewer->PrepareQuit());
      return;
    }
    for (const Left& left : kLeft) {
      QVERIFY(Window(left.layout).isVisible());
      QCOMPARE(Window(left.layout).pos(), left.place);
      if (left.menuItem) QVERIFY(Ticked(left.menuItem));
    }
    // Hidden with the page, moved by the window system, shown with the next
    // page: back where the user left them.
    gViewer->ClosePage();
    gViewer->RefreshAfterClose();
    for (const Left& left : kLeft)
      if (!Window(left.layout).isVisible()) Window(left.layout).move(20, 500);
    ViewSampleJob(*gViewer, 2);
    QVERIFY(gViewer->IsPageShown());
    for (const Left& left : kLeft) {
      QVERIFY(Window(left.layout).isVisible());
      QCOMPARE(Window(left.layout).pos(), left.place);
    }
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, with room beside the main window.
  qputenv("QT_QPA_PLATFORM",
          "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/large-screen.json");
  // Without arguments: the two runs as children over one folder.
  if (argc == 1) {
    QTemporaryDir home;
    if (!testsamples::WriteSamplePages(home.path().toStdString())) return 1;
    for (const char* run : {"first", "second"}) {
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("VIEWER_HOME", home.path());
      env.insert("VIEWER_RC_SOCKET", home.path() + "/rc-" + run + ".sock");
      child.setProcessEnvironment(env);
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      child.start(QString::fromLocal8Bit(argv[0]), {QString("--run=") + run});
      if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit ||
          child.exitCode() != 0) {
        std::fprintf(stderr, "%s run failed (exit code %d)\n", run, child.exitCode());
        return 1;
      }
    }
    return 0;
  }
  gSecondRun = std::string(argv[1]) == "--run=second";
  int qtArgc = 1;
  CVeltraneUI app(qtArgc, argv);
  if (!app.Initialise()) return 1;
  app.Initialize();
  kit::EventLoopPasses::StartTimer();
  gViewer = &app;
  PaletteRestartTest test;
  return QTest::qExec(&test, 1, argv);
}

#include "PaletteRestartTest.moc"
