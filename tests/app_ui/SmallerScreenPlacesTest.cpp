// The places the user gave the windows on a large screen survive the
// program's own fits: the test runs itself twice over one application
// folder. The first run, on a screen of 1920 x 1200, moves and sizes the
// main window, puts the tools palette at the screen's foot, where a
// measuring tool's panel makes it grow and move up, then puts it at
// 1500,800 and quits. The second, on 1024 x 768, finds the main window
// fitted to that screen (again once it is framed), and the palette beside
// it, growing again with a tool's panel; what is stored stays where the
// user left the windows until the user moves or sizes them there.

#include <QScreen>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Windows.h"

namespace {

CVeltraneUI* gViewer = nullptr;
bool gSecondRun = false;

constexpr kit::CommandT kMeasurementTools = 243;
constexpr kit::CommandT kHandTool = 241;
constexpr kit::CommandT kDensityTool = 256;

const QRect kUsersMainWindow(700, 420, 1150, 760);
const QPoint kUsersPalettePlace(1500, 800);
// The smaller screen's room once the main window shows: a desktop panel
// takes its top rows. Under X11 the fit made once the window is framed
// finds less room than the first one, which did not know the frame yet;
// here the room shrinks instead.
const QRect kSmallerScreen(0, 0, 1024, 768);
const QRect kSmallerScreenRoom(0, 24, 1024, 744);

QRect Stored(int32_t index) {
  WindowPlacement placement;
  gWindowSettings->GetPlacement(index, &placement);
  return {placement.left, placement.top, placement.width, placement.height};
}

QPoint StoredPlace(int32_t index) {
  return Stored(index).topLeft();
}

// What the next start reads from the store.
QRect StoredInTheFile(int32_t index) {
  CWindowSettings fresh;
  fresh.Attach(gViewer->GetDataBase());
  WindowPlacement placement;
  fresh.GetPlacement(index, &placement);
  return {placement.left, placement.top, placement.width, placement.height};
}

QWidget& Tools() {
  return *gViewer->FindWindow(viewer::layout::kToolsPalette)->Widget();
}

QRect Room(const QWidget& window) {
  return window.screen()->availableGeometry();
}

// Time for the window system's reports of the last moves to come in.
void LetTheReportsCome() {
  QTest::qWait(300);
}

}  // namespace

class SmallerScreenPlacesTest : public QObject {
  Q_OBJECT
 private slots:
  void Start() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    QVERIFY(QTest::qWaitForWindowExposed(&gViewer->GetMainWindow()));
    LetTheReportsCome();  // the fit once the main window is framed
  }

  void OnTheLargeScreenTheUserPlacesTheWindows() {
    if (gSecondRun) return;
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.setGeometry(kUsersMainWindow);
    QTRY_COMPARE(Stored(kMainWindow), kUsersMainWindow);

    ViewSampleJob(*gViewer, 1);
    QTRY_VERIFY(gViewer->IsPageShown());
    gViewer->ObeyCommand(kMeasurementTools, nullptr);
    gViewer->ObeyCommand(kHandTool, nullptr);
    QWidget& tools = Tools();
    QVERIFY(tools.isVisible());
    // At the screen's foot, the palette just the tool row.
    const QPoint foot(1596, 1097);
    tools.move(foot);
    QTRY_COMPARE(StoredPlace(kToolsWindow), foot);
    QVERIFY(Room(tools).contains(tools.frameGeometry()));

    // A tool's panel grows it past the foot: it moves up to stay whole on
    // the screen, and the place stored is still the user's.
    const int low = tools.height();
    gViewer->ObeyCommand(kDensityTool, nullptr);
    QTRY_VERIFY(tools.height() > low);
    QTRY_VERIFY2(Room(tools).contains(tools.frameGeometry()),
                 qPrintable(DescribeRect(tools.frameGeometry())));
    QVERIFY(tools.y() < foot.y());
    LetTheReportsCome();
    QCOMPARE(StoredPlace(kToolsWindow), foot);

    // The user's next move is recorded at once.
    tools.move(kUsersPalettePlace);
    QTRY_COMPARE(StoredPlace(kToolsWindow), kUsersPalettePlace);
    QVERIFY(gViewer->PrepareQuit());
    QCOMPARE(StoredInTheFile(kMainWindow), kUsersMainWindow);
    QCOMPARE(StoredInTheFile(kToolsWindow).topLeft(), kUsersPalettePlace);
  }

  void OnTheSmallerScreenTheProgramFitsThemAndTheUsersPlacesStay() {
    if (!gSecondRun) return;
    kit::MainWindow& main = gViewer->GetMainWindow();
    QCOMPARE(Room(main).size(), kSmallerScreen.size());
    QVERIFY2(kSmallerScreenRoom.contains(main.frameGeometry()),
             qPrintable(DescribeRect(main.frameGeometry())));
    QCOMPARE(Stored(kMainWindow), kUsersMainWindow);
    QCOMPARE(StoredInTheFile(kMainWindow), kUsersMainWindow);

    // The palette, left open, shows with the page beside the main window,
    // and grows with a tool's panel there.
    ViewSampleJob(*gViewer, 1);
    QTRY_VERIFY(gViewer->IsPageShown());
    QWidget& tools = Tools();
    QTRY_VERIFY(tools.isVisible());
    QVERIFY(tools.geometry().topLeft() != kUsersPalettePlace);
    const int low = tools.height();
    gViewer->ObeyCommand(kDensityTool, nullptr);
    QTRY_VERIFY(tools.height() > low);
    QTRY_VERIFY2(Room(tools).contains(tools.frameGeometry()),
                 qPrintable(DescribeRect(tools.frameGeometry())));
    LetTheReportsCome();
    QCOMPARE(StoredPlace(kToolsWindow), kUsersPalettePlace);
    QCOMPARE(StoredInTheFile(kToolsWindow).topLeft(), kUsersPalettePlace);
    QCOMPARE(Stored(kMainWindow), kUsersMainWindow);

    // The user's own moves and sizes on this screen are recorded at once.
    const QRect sized(20, 40, 900, 650);
    main.setGeometry(sized);
    QTRY_COMPARE(Stored(kMainWindow), sized);
    const QPoint moved(300, 200);
    tools.move(moved);
    QTRY_COMPARE(StoredPlace(kToolsWindow), moved);
    QCOMPARE(StoredInTheFile(kToolsWindow).topLeft(), moved);
  }
};

int main(int argc, char** argv) {
  // The first run on a desktop's large screen, the second on a small one.
  const bool second = argc > 1 && std::string(argv[1]) == "--run=second";
  qputenv("QT_QPA_PLATFORM",
          second ? "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/xga-screen.json"
                 : "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/large-screen.json");
  return RunTwiceOverSampleInput(argc, argv, [&](CVeltraneUI& app, bool secondRun) {
    gViewer = &app;
    gSecondRun = secondRun;
    if (secondRun)
      app.SetScreenList(std::make_unique<kit::FixedScreenList>(
          std::vector<QRect>{kSmallerScreen}, std::vector<QRect>{kSmallerScreenRoom}));
    SmallerScreenPlacesTest test;
    return QTest::qExec(&test, 1, argv);
  });
}

#include "SmallerScreenPlacesTest.moc"
