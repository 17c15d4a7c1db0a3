// The main window and the palettes keep their places through the window
// settings: what a move, resize or zoom writes (and what it does not while
// the settings pointer is null), what comes back at the next start, and the
// title strip's clicks (double click, Ctrl-click) and the close box.

#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "RecordingViewer.h"
#include "app/CommandState.h"
#include "app/Veltrane.h"
#include "app/ui/Placement.h"
#include "foundation/DataBase.h"
#include "foundation/StatusRecords.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/ViewerWindows.h"
#include "ui/kit/Drags.h"
#include "ui/kit/Windows.h"
#include "ui/logic/DockedPalettes.h"

namespace {

using CommandViewer = CommandRecordingViewer;

// Nothing here assigns it: main hands it to RunViewerTest, and the helpers and cases dereference
// it without a check, so none of them may run before it is set.
CommandViewer* gViewer = nullptr;

// The cast yields null both when no window is found and when the window found is not a palette.
// qFatal ends the process in either case, so callers can use the reference unchecked.
kit::PaletteWindow& Palette(kit::PaneIDT layout) {
  auto* palette = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(layout));
  if (!palette) qFatal("no palette %d", layout);
  return *palette;
}

// Reads the live settings object, not the store; StoredAfterRestart does the latter. It goes
// through gWindowSettings, so a case that has set the pointer to null must put it back before
// calling this.
WindowPlacement Stored(int32_t index) {
  WindowPlacement placement;
  gWindowSettings->GetPlacement(index, &placement);
  return placement;
}

bool SamePlacement(const WindowPlacement& a, const WindowPlacement& b) {
  return a.storedParts == b.storedParts && a.zoomState == b.zoomState && a.left == b.left &&
         a.top == b.top && a.width == b.width && a.height == b.height;
}

// Shows the palette floating and waits until it is on the screen.
bool ShowFloating(kit::PaletteWindow& palette) {
  // Floated before it is shown, so that it comes up as a window of its own, which is what the
  // exposure wait needs. The result is false when the wait times out, so callers wrap it in
  // QVERIFY.
  palette.setFloating(true);
  palette.show();
  return QTest::qWaitForWindowExposed(&palette);
}

// The settings as a fresh start reads them from the store.
WindowPlacement StoredAfterRestart(int32_t index) {
  // A second settings object on the same database: values that only gWindowSettings holds in
  // memory cannot answer here, so a match shows that they reached the store.
  CWindowSettings fresh;
  fresh.Attach(gViewer->GetDataBase());
  WindowPlacement placement;
  fresh.GetPlacement(index, &placement);
  return placement;
}

}  // namespace

// Runs its cases in table order on one viewer. Placements, the screen list and the visibility of
// windows carry over from case to case, so a case that changes shared state either puts it back or
// leaves something the later ones can live with. Reordering the table can change what a case
// starts from.
class WindowPlacesTest : public QObject {
  Q_OBJECT
 private slots:
  void PlacementsAndTitleStrips() {
    QVERIFY(gWindowSettings);
    struct Case {
      const char* what;
      std::function<void()> run;
    };
    const Case cases[] = {
        {"a palette moved while the pointer is null keeps its record",
         [] {
           kit::PaletteWindow& magnifier = Palette(6100);
           QVERIFY(ShowFloating(magnifier));
           // Taken after the palette is on the screen, so that anything showing it may have
           // recorded is already part of the reference.
           const WindowPlacement before = Stored(kMagnifierWindow);
           CWindowSettings* kept = gWindowSettings;
           gWindowSettings = nullptr;
           magnifier.move(magnifier.pos() + QPoint(37, 41));
           // Lets the move be delivered while the pointer is still null. Without the wait a late
           // event could arrive after the pointer is back and be recorded, and the comparison
           // below would fail.
           QTest::qWait(50);
           gWindowSettings = kept;
           QVERIFY(SamePlacement(Stored(kMagnifierWindow), before));
           // With the pointer back, the next move is recorded (position only).
           magnifier.move(magnifier.pos() + QPoint(5, 5));
           // The record follows the move with a delay, hence the retry; once left has arrived, top
           // is compared at once. The record holds geometry(), which leaves out the window frame,
           // while move() and pos() include it.
           QTRY_COMPARE(Stored(kMagnifierWindow).left, magnifier.geometry().left());
           QCOMPARE(Stored(kMagnifierWindow).top, magnifier.geometry().top());
           QCOMPARE(Stored(kMagnifierWindow).storedParts & kPlacedSize, 0);
         }},
        {"the tools palette records position and size; a restart brings the position back",
         [] {
           kit::PaletteWindow& tools = Palette(18000);
           QVERIFY(ShowFloating(tools));
           // The user sizes the palette while a measuring tool shows its options.
           CommandState measuring;
           measuring.flags[66] = measuring.flags[112] = 1;
           gViewer->UpdateToolBars(measuring);
           // The size is read after UpdateToolBars, so the growth of 30 by 20 is added to whatever
           // size the palette has with the options showing.
           const QRect moved(QPoint(150, 120), tools.size() + QSize(30, 20));
           tools.setGeometry(moved);
           QTRY_COMPARE(Stored(kToolsWindow).left, 150);
           // Waited for separately from left, because Qt reports a move and a resize as two
           // events, and the position can be stored before the size.
           QTRY_COMPARE(Stored(kToolsWindow).width, moved.width());
           QCOMPARE(Stored(kToolsWindow).height, moved.height());
           QCOMPARE(Stored(kToolsWindow).storedParts, kPlacedPosition | kPlacedSize);
           const WindowPlacement restarted = StoredAfterRestart(kToolsWindow);
           QCOMPARE(restarted.left, 150);
           QCOMPARE(restarted.top, 120);
           // Put back as a start does: the position, not the size.
           const QSize before = tools.size() - QSize(30, 20);
           CWindowSettings* kept = gWindowSettings;
           // With the pointer null, moving the palette to 300,300 leaves the stored 150,120 alone,
           // so the placement below really has to bring the palette back.
           gWindowSettings = nullptr;
           tools.setGeometry(QRect(QPoint(300, 300), before));
           QTest::qWait(50);
           gWindowSettings = kept;
           viewer::ApplyPlacement(tools, restarted,
                                  kit::FixedScreenList({QRect(0, 0, 1600, 1200)}));
           QTRY_COMPARE(tools.geometry().topLeft(), QPoint(150, 120));
           // The size from before the growth must survive although a larger one is stored:
           // ApplyPlacement moves this palette but does not resize it.
           QCOMPARE(tools.size(), before);
           gViewer->UpdateToolBars(CommandState{});
         }},
        {"a maximised main window keeps zoomed 1 until it is moved again",
         [] {
           kit::MainWindow& main = gViewer->GetMainWindow();
           main.showMaximized();
           QTRY_COMPARE(Stored(kMainWindow).zoomState, 1);
           // Time for late move and resize events of the maximised frame. If one of them counted
           // as a user's move, zoomState would drop back to 0 and the next check would catch it.
           QTest::qWait(50);
           QCOMPARE(Stored(kMainWindow).zoomState, 1);  // the maximised frame is no move
           QVERIFY(Stored(kMainWindow).storedParts & kPlacedZoom);
           main.showNormal();
           main.move(main.pos() + QPoint(10, 10));
           QTRY_COMPARE(Stored(kMainWindow).zoomState, 0);
           QTRY_COMPARE(Stored(kMainWindow).left, main.geometry().left());
           QCOMPARE(StoredAfterRestart(kMainWindow).zoomState, 0);
         }},
        {"a double click on a strip sends the toggle once and does not move",
         [] {
           kit::PaletteWindow& tools = Palette(18000);
           QVERIFY(ShowFloating(tools));
           const QPoint at = tools.pos();
           // Showing the palette may have sent commands of its own; only those of the double click
           // are to be counted.
           gViewer->commands.clear();
           QTest::mouseDClick(&tools.Strip(), Qt::LeftButton, {}, QPoint(60, 8));
           QCOMPARE(gViewer->Count(32515), 1);
           QCOMPARE(tools.pos(), at);
         }},
        {"the main window reports coming to the front and leaving it",
         [] {
           // Palettes are the main window's own floaters; another program's
           // window stands in for the one that takes the front.
           kit::MainWindow& main = gViewer->GetMainWindow();
           QWidget other;
           other.show();
           // From the main window in front (not one of its palettes) to the
           // other program, whose report comes before the count starts.
           main.activateWindow();
           QVERIFY(QTest::qWaitForWindowActive(&main));
           QTest::qWait(50);
           QApplication::setActiveWindow(&other);
           QTRY_VERIFY(!main.isActiveWindow());
           QTest::qWait(50);
           // Drops the reports from the activations above. From here, coming to the front must
           // send one 32502 and leaving it one 32501; the last check makes sure that leaving sent
           // no second 32502.
           gViewer->commands.clear();
           QApplication::setActiveWindow(&main);
           QTRY_COMPARE(gViewer->Count(32502), 1);
           QApplication::setActiveWindow(&other);
           QTRY_COMPARE(gViewer->Count(32501), 1);
           QCOMPARE(gViewer->Count(32502), 1);
         }},
        {"the close boxes send Quit and the toggles, and nothing closes",
         [] {
           gViewer->commands.clear();
           // QWidget::close returns false when the close event is refused. The box therefore only
           // sends its command, and the windows can still be found afterwards.
           QVERIFY(!gViewer->GetMainWindow().close());
           QVERIFY(!Palette(6000).close());
           QCOMPARE(gViewer->Count(kit::kCmdQuit), 1);
           QCOMPARE(gViewer->Count(32516), 1);
           QVERIFY(gViewer->FindWindow(1000) && gViewer->FindWindow(6000));
         }},
        {"a Ctrl-click on the overview strip that does not move does nothing",
         [] {
           kit::PaletteWindow& overview = Palette(10300);
           QVERIFY(ShowFloating(overview));
           int drags = 0;
           kit::SetDragRunner(
               [&](QWidget*, std::unique_ptr<QMimeData>, const QRect&, QPoint) { ++drags; });
           const QPoint at = overview.pos();
           gViewer->commands.clear();
           QTest::mousePress(&overview.Strip(), Qt::LeftButton, Qt::ControlModifier, {60, 8});
           QTest::mouseRelease(&overview.Strip(), Qt::LeftButton, Qt::ControlModifier, {60, 8});
           QCOMPARE(drags, 0);
           QCOMPARE(overview.pos(), at);
           QVERIFY(gViewer->commands.empty());
           // Moved before the release, it drags the window with its outline
           // 15 pixels up.
           QRect outline;
           std::string flavour;
           kit::SetDragRunner(
               [&](QWidget*, std::unique_ptr<QMimeData> data, const QRect& o, QPoint) {
                 ++drags;
                 outline = o;
                 // The names are copied out as text because the runner owns the data, which is
                 // destroyed when the call returns.
                 flavour = data->formats().join(',').toStdString();
               });
           QTest::mousePress(&overview.Strip(), Qt::LeftButton, Qt::ControlModifier, {60, 8});
           // Built by hand to carry the held left button and Ctrl: a move has no button of its
           // own, so the first argument is NoButton and the second LeftButton. It goes from 60,8
           // to 70,12, which is 10 pixels right and 4 down.
           QMouseEvent move(QEvent::MouseMove, QPointF(70, 12),
                            overview.Strip().mapToGlobal(QPointF(70, 12)), Qt::NoButton,
                            Qt::LeftButton, Qt::ControlModifier);
           QApplication::sendEvent(&overview.Strip(), &move);
           QTest::mouseRelease(&overview.Strip(), Qt::LeftButton, Qt::ControlModifier, {70, 12});
           // Both runners capture locals of this case by reference, so the runner has to be
           // cleared before those go out of scope.
           kit::SetDragRunner({});
           QCOMPARE(drags, 1);
           // Only the outline is shifted: for a frame whose top is at 200 it starts at 185, while
           // the window itself stays where it was.
           QCOMPARE(outline, overview.frameGeometry().translated(0, -15));
           QVERIFY(flavour.find(viewer::kOverviewWindowMime) != std::string::npos);
           QCOMPARE(overview.pos(), at);
         }},
        {"a docked palette returns docked; a record that makes no sense is ignored",
         [] {
           kit::MainWindow& main = gViewer->GetMainWindow();
           kit::PaletteWindow& duplex = Palette(6300);
           QVERIFY(ShowFloating(duplex));
           main.addDockWidget(Qt::LeftDockWidgetArea, &duplex);
           duplex.setFloating(false);
           CDataBase& store = *gViewer->GetDataBase();
           QTRY_VERIFY(viewer::places::ReadDockedPalette(store, kDuplexWindow).has_value());
           QCOMPARE(viewer::places::ReadDockedPalette(store, kDuplexWindow)->area,
                    viewer::places::DockArea::Left);
           // Floated by the program (nothing recorded), docked again at the
           // next placement.
           CWindowSettings* kept = gWindowSettings;
           // Floating the palette with the pointer set would record DockArea::None, as the second
           // half of this case shows. With it null the record still says Left, and
           // RestoreWindowPlacements docks the palette again.
           gWindowSettings = nullptr;
           duplex.setFloating(true);
           QTest::qWait(20);
           gWindowSettings = kept;
           gViewer->RestoreWindowPlacements();
           QVERIFY(!duplex.isFloating());
           QCOMPARE(main.dockWidgetArea(&duplex), Qt::LeftDockWidgetArea);
           // Floated by the user: it stays floating.
           duplex.setFloating(true);
           QTRY_COMPARE(viewer::places::ReadDockedPalette(store, kDuplexWindow)->area,
                        viewer::places::DockArea::None);
           gViewer->RestoreWindowPlacements();
           QVERIFY(duplex.isFloating());
           // An area the program does not know leaves the palette as it is.
           const int32_t bad[3] = {kSelectionWindow, 7, 0};
           // Written straight into the store as 12 raw bytes under the palette's own index.
           // ReadDockedPalette must then return no value, and the restore must leave the palette
           // floating.
           QVERIFY(store.WriteUserRecord(viewer::places::kWindowSettingsFile, bad, sizeof bad,
                                         viewer::places::kDockedPaletteType, kSelectionWindow));
           QVERIFY(!viewer::places::ReadDockedPalette(store, kSelectionWindow));
           kit::PaletteWindow& sets = Palette(6400);
           gViewer->RestoreWindowPlacements();
           QVERIFY(sets.isFloating());
         }},
        {"a place over the main window's tool bars (stored at another pixel ratio, where "
         "the main window filled a smaller screen) gives way to one beside the window",
         [] {
           const QWidget* bars = gViewer->GetMainWindow().FindPane(100).Widget();
           const QPoint at = bars->mapToGlobal(QPoint(0, 0));
           WindowPlacement placement = Stored(kLightSourceWindow);
           // Adds the position bit and keeps the others, so a stored size or zoom stays valid.
           // Without the bit, left and top would not count as stored.
           placement.storedParts |= kPlacedPosition;
           placement.left = at.x();
           placement.top = at.y();
           gWindowSettings->SetPlacement(kLightSourceWindow, placement);
           gViewer->SetScreenList(
               std::make_unique<kit::FixedScreenList>(std::vector<QRect>{QRect(0, 0, 1920, 1200)}));
           gViewer->RestoreWindowPlacements();
           kit::PaletteWindow& palette = Palette(9400);
           QVERIFY(ShowFloating(palette));
           QTest::qWait(50);
           // Measured again after the placement, in global coordinates like frameGeometry(), so
           // the check holds for where the bars are now.
           const QRect barArea(bars->mapToGlobal(QPoint(0, 0)), bars->size());
           QVERIFY2(!palette.frameGeometry().intersects(barArea),
                    qPrintable(QString("at %1,%2")
                                   .arg(palette.frameGeometry().left())
                                   .arg(palette.frameGeometry().top())));
           palette.hide();
         }},
        {"a place kept from a larger screen, where the palette runs past the screen's foot "
         "and right-hand edge, moves it up and left until all of it is on the screen; one "
         "off the screen puts it beside the window; either place stays stored, and the "
         "larger screen gets the palette back there",
         [] {
           // (Moved onto the side panel, it would be placed anew.)
           gViewer->CollapseSidePanel(true);
           const QRect screen(0, 0, 1024, 768);
           struct Kept {
             kit::PaneIDT layout;
             int32_t index;
             QPoint place;
             bool runsPast;  // on the smaller screen, but the palette runs past its edges
           };
           const Kept cases[] = {
               {6600, kToneCurveWindow, QPoint(screen.right() - 100, 300), true},
               {9000, kSpectralWindow, QPoint(1500, 300), false},
           };
           for (const Kept& kept : cases) {
             kit::PaletteWindow& palette = Palette(kept.layout);
             palette.hide();
             WindowPlacement placement = Stored(kept.index);
             placement.storedParts |= kPlacedPosition;
             placement.left = kept.place.x();
             placement.top = kept.place.y();
             gWindowSettings->SetPlacement(kept.index, placement);
             // Reads the record anew at each call, so that QTRY_COMPARE can poll it.
             const auto stored = [&kept] {
               return QPoint(Stored(kept.index).left, Stored(kept.index).top);
             };
             gViewer->SetScreenList(
                 std::make_unique<kit::FixedScreenList>(std::vector<QRect>{screen}));
             gViewer->RestoreWindowPlacements();
             QVERIFY(ShowFloating(palette));
             QTest::qWait(50);
             QVERIFY(palette.geometry().topLeft() != kept.place);
             if (kept.runsPast) {
               // Checks the premise: from a top of 300 only 468 rows remain, so a lower palette
               // would not run past the foot and the case would prove nothing.
               QVERIFY(palette.height() > 768 - 300);
               const QRect frame = palette.frameGeometry();
               QVERIFY2(screen.contains(frame), qPrintable(QString("at %1,%2 %3x%4")
                                                               .arg(frame.left())
                                                               .arg(frame.top())
                                                               .arg(frame.width())
                                                               .arg(frame.height())));
             }
             // Moved by the program, not by the user: nothing is written.
             QCOMPARE(stored(), kept.place);
             palette.hide();
             // Both places fit on this screen. The restore is not called again: setting the screen
             // list and showing the palette must be enough to bring it back.
             gViewer->SetScreenList(std::make_unique<kit::FixedScreenList>(
                 std::vector<QRect>{QRect(0, 0, 1920, 1200)}));
             QVERIFY(ShowFloating(palette));
             QTest::qWait(50);
             QCOMPARE(palette.geometry().topLeft(), kept.place);
             QCOMPARE(stored(), kept.place);
             // The user's own move afterwards is recorded.
             palette.move(palette.pos() + QPoint(-40, 25));
             // For the first palette 923,300 becomes 883,325, for the second 1500,300 becomes
             // 1460,325.
             QTRY_COMPARE(stored(), kept.place + QPoint(-40, 25));
             palette.hide();
           }
           gViewer->CollapseSidePanel(false);
         }},
        {"points off every injected screen are ignored",
         [] {
           kit::PaletteWindow& dotGain = Palette(6000);
           QVERIFY(ShowFloating(dotGain));
           const QPoint at = dotGain.pos();
           WindowPlacement placement = Stored(kDotGainWindow);
           placement.storedParts |= kPlacedPosition;
           // Far beyond the right-hand edge of the 1600 pixel screen set below, while top is
           // within it: one coordinate off the screen is enough for the place to be ignored.
           placement.left = 5000;
           placement.top = 40;
           gWindowSettings->SetPlacement(kDotGainWindow, placement);
           gViewer->SetScreenList(
               std::make_unique<kit::FixedScreenList>(std::vector<QRect>{QRect(0, 0, 1600, 1200)}));
           gViewer->RestoreWindowPlacements();
           QTest::qWait(50);
           QCOMPARE(dotGain.pos(), at);
           QCOMPARE(Stored(kDotGainWindow).left, 5000);  // nothing written back
         }},
    };
    for (const Case& c : cases) {
      qInfo("%s", c.what);
      c.run();
      // A failed check inside a case returns only from its lambda, so without this test the loop
      // would go on with the next case from a half-finished state.
      if (QTest::currentTestFailed()) return;
    }
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<WindowPlacesTest>(argc, argv, gViewer);
}

#include "WindowPlacesTest.moc"
