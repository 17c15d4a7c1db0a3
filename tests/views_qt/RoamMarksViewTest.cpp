// The roam pane's marks on the toolkit's port, offscreen: a finished
// rectangle mark with its handles and a line mark against reviewed golden
// images; clicks in the pane with the measuring tools fill the tools
// palette's panels (lengths from the pointer, the engine's colour of a
// patch, the screen of a Ghostscript halftone); Ctrl turning the zoom
// clicks around; the zoom cursors.
#include <QtTest>
#include <fstream>

#include "platform/clock/Ticks.h"
#include "tests/kit/KitSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/views/UsNumbers.h"
#include "tests/views/ViewsTestSupport.h"
#include "tests/views_qt/ToolsPalette.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/RoamView.h"

using namespace viewstest;

namespace {

void Redraw(CRoamView& view) {
  view.kit::PixelPort::Refresh(QRect());
  view.UpdatePort();
}

// A click in image positions through the pane's logic.
void Click(CRoamView& view, int32_t x, int32_t y) {
  view.CRoamBase::MouseDown(x, y, false, false);
  view.CRoamBase::MouseUp(x, y, false, false, 1);
}

// A mark made with the tool: a click at one end, a move to the other and a
// click there.
void MakeMark(CRoamView& view, RoamToolCode tool, QPoint from, QPoint to) {
  view.SetTool(tool);
  Click(view, from.x(), from.y());
  view.CRoamBase::MouseMoved(to.x(), to.y(), false, false);
  Click(view, to.x(), to.y());
}

bool CheckGolden(CRoamView& view, const QString& stem) {
  const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString name = QString("%1-x%2").arg(stem).arg(int(std::round(view.devicePixelRatioF())));
  QString report;
  const bool same = kit::testing::MatchesGolden(image, {}, "tests/views_qt/golden", name, report);
  if (!same) qWarning("%s", qPrintable(report));
  return same;
}

// A pointer movement as the window system delivers it (the test library's
// own moves the cursor, which offscreen delivers nothing).
void MoveMouse(CRoamView& view, QPoint local) {
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(view.mapToGlobal(local)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
}

// The tools palette in a window beside the pane's.
using Palette = viewsqttest::ToolsPalette;

// The pane in its own active window, then attached to the engine (and the
// palette) it shows.
bool ShowAttached(CRoamView& view, QSize size, const RoamAttachment& attachment) {
  view.resize(size);
  view.show();
  view.activateWindow();
  if (!QTest::qWaitForWindowActive(&view)) return false;
  view.AttachRoamManager(attachment);
  return true;
}

}  // namespace

class RoamMarksViewTest : public QObject {
  Q_OBJECT
 private slots:
  void GoldenRectangleMarkWithHandles() {
    platform::ManualTicks ticks;
    Page page(160, 120, 72);
    QVERIFY(page.configured);
    CRoamView view;
    QVERIFY(ShowAttached(view, {160, 120}, {.roam = &page.roam}));
    Redraw(view);
    const QImage plain = view.Store().Image().copy();
    MakeMark(view, RoamToolCode::kObjectRect, {30, 25}, {120, 95});
    QVERIFY(view.GetMark().finished);
    QVERIFY(view.AntsRunning());
    Redraw(view);
    QVERIFY(CheckGolden(view, "roam-rectangle-mark"));
    // Erased in XOR by a tool change: the page as it was.
    view.SetTool(RoamToolCode::kHand);
    QCOMPARE(view.Store().Image(), plain);
  }

  void GoldenLineMarkWhileTracking() {
    platform::ManualTicks ticks;
    Page page(160, 120, 72);
    QVERIFY(page.configured);
    CRoamView view;
    QVERIFY(ShowAttached(view, {160, 120}, {.roam = &page.roam}));
    MakeMark(view, RoamToolCode::kObjectLine, {20, 100}, {130, 30});
    QVERIFY(view.GetMark().finished);
    Redraw(view);
    QVERIFY(CheckGolden(view, "roam-line-mark"));
    // Each step erases the outline in XOR and draws it with the pattern
    // moved a row: eight steps bring the same picture back.
    const QImage before = view.Store().Image().copy();
    view.StepMarchingAnts();
    QVERIFY(view.Store().Image() != before);
    for (int i = 0; i < 7; ++i) view.StepMarchingAnts();
    QCOMPARE(view.Store().Image(), before);
  }

  void ClicksInThePaneFillTheToolsPalette() {
    platform::ManualTicks ticks;
    UsNumbers us;
    Page page(200, 150, 72);
    QVERIFY(page.configured);
    Palette palette;
    CRoamView view;
    QVERIFY(ShowAttached(view, {200, 150}, {.roam = &page.roam, .tools = palette.tools}));
    QCOMPARE(view.GetPaneID(), 241);
    view.SetTool(RoamToolCode::kObjectLine);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(40, 30));
    MoveMouse(view, QPoint(112, 30));
    QCOMPARE(palette.tools->CurrentPanel(), 1);
    QCOMPARE(palette.Text(101), std::string("1.0000"));  // 72 pixels at 72 dpi
    QCOMPARE(palette.Text(102), std::string("in"));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(112, 30));
    QVERIFY(view.GetMark().finished);
    QCOMPARE(palette.Text(101), std::string("1.0000"));
    MoveMouse(view, QPoint(150, 100));
    QCOMPARE(view.CursorKind(), RoamCursorKind::kObjectLine);
    MoveMouse(view, QPoint(112, 30));
    QCOMPARE(view.CursorKind(), RoamCursorKind::kPick);  // the end's handle

    // The colour tool over the page: the engine's reading of the aperture.
    view.SetTool(RoamToolCode::kColor);
    MoveMouse(view, QPoint(60, 60));
    QCOMPARE(palette.tools->CurrentPanel(), 6);
    ColorReading expected;
    QVERIFY(page.roam.MeasureColorAtPoint(60, 60, expected));
    QVERIFY(std::abs(palette.Number(502) - expected.red) <= 0.051);
    QVERIFY(std::abs(palette.Number(503) - expected.green) <= 0.051);
  }

  void ScreenToolReadsAGhostscriptHalftone() {
    platform::ManualTicks ticks;
    UsNumbers us;
    Input input;
    std::ofstream(input.Posix("page.ps"))
        << "141.42 45 {dup mul exch dup mul add 1 exch sub} setscreen\n"
           "0.5 setgray 0 0 1000 1000 rectfill showpage\n";
    if (!Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep1 -r2400 -g300x300 "
               "-sOutputFile=" +
               input.Posix("sep.tif") + " " + input.Posix("page.ps")))
      QSKIP("Ghostscript missing");
    CScriptedMessageBoxes boxes;
    CRoamJobs jobs;
    AddJob(jobs, {{"sep(Black).tif", 0, kBlack}}, 300, 300, 12, 2400);
    CTIFFRoamManager roam;
    QVERIFY(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
    Palette palette;
    CRoamView view;
    QVERIFY(ShowAttached(view, {300, 300}, {.roam = &roam, .tools = palette.tools}));
    view.SetTool(RoamToolCode::kScreenAuto);
    Click(view, 0, 0);
    view.CRoamBase::MouseMoved(255, 255, false, false);
    // The analysis runs in idle time until it is done.
    for (int i = 0; i < 1000 && view.IsAnalysisRunning(); ++i) view.CRoamBase::SpendTime();
    Click(view, 255, 255);
    QVERIFY(!view.IsAnalysisRunning());
    QCOMPARE(palette.tools->CurrentPanel(), 4);
    QVERIFY2(std::abs(palette.Number(411) - 141.42) < 1, palette.Text(411).c_str());
    QVERIFY2(std::abs(palette.Number(431) - 45) < 1.5, palette.Text(431).c_str());
  }

  // Ctrl is the gestures' control key: a Ctrl click with the Zoom In Tool
  // zooms out, one with the Zoom Out Tool zooms in.
  void CtrlTurnsTheZoomClicksAround() {
    kittest::RecordingApplication app;
    Page page(200, 150, 72);
    QVERIFY(page.configured);
    CRoamView view;
    QVERIFY(ShowAttached(view, {100, 80}, {.roam = &page.roam}));
    QVERIFY(page.roam.SelectZoomLevel(page.roam.GetActualPixelsLevel()));
    view.UpdatePageGeometry(GeometryChange::kZoom);
    struct Case {
      RoamToolCode tool;
      Qt::KeyboardModifiers keys;
      kit::CommandT command;
    };
    int x = 10;
    for (const Case& c : {Case{RoamToolCode::kZoomIn, Qt::NoModifier, 32510},
                          Case{RoamToolCode::kZoomIn, Qt::ControlModifier, 32511},
                          Case{RoamToolCode::kZoomOut, Qt::NoModifier, 32511},
                          Case{RoamToolCode::kZoomOut, Qt::ControlModifier, 32510}}) {
      view.SetTool(c.tool);
      app.obeyed.clear();
      // Clicks apart, so that none is a double click.
      x += 20;
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(x, 30), view.mapToGlobal(QPointF(x, 30)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, c.keys);
        QApplication::sendEvent(&view, &event);
      }
      QCOMPARE(app.obeyed, (std::vector<kittest::Obeyed>{{c.command, 0}}));
    }
  }

  void ZoomCursorsAreTheProgramsOwn() {
    Page page(200, 150, 72);
    QVERIFY(page.configured);
    CRoamView view;
    QVERIFY(ShowAttached(view, {100, 80}, {.roam = &page.roam}));
    QVERIFY(page.roam.SelectZoomLevel(page.roam.GetActualPixelsLevel()));
    view.UpdatePageGeometry(GeometryChange::kZoom);
    view.SetTool(RoamToolCode::kZoomIn);
    view.CRoamBase::AdjustCursor(10, 10, false, false);
    QCOMPARE(view.CursorKind(), RoamCursorKind::kZoomIn);
    QCOMPARE(view.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(view.cursor().hotSpot(), QPoint(6, 6));
    const QImage in = view.cursor().pixmap().toImage();
    view.CRoamBase::AdjustCursor(10, 10, true, false);
    QCOMPARE(view.CursorKind(), RoamCursorKind::kZoomOut);
    QVERIFY(view.cursor().pixmap().toImage() != in);
    view.SetTool(RoamToolCode::kHand);
    view.CRoamBase::AdjustCursor(10, 10, false, false);
    QCOMPARE(view.cursor().shape(), Qt::OpenHandCursor);
  }
};

KIT_QTEST_MAIN(RoamMarksViewTest)
#include "RoamMarksViewTest.moc"
