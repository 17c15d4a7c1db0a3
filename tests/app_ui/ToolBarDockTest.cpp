// The dock and the floating tool bars over the real Viewer: the entries a
// first start writes, restoring a floating bar, packing, grip drags dropped
// inside and outside the strip, Ctrl-drags of a floating window, the close
// box and the menu command, and bar items from another process.

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "RecordingViewer.h"
#include "SampleViewer.h"
#include "app/Veltrane.h"
#include "foundation/StatusRecords.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/MainWindowLayout.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Drags.h"
#include "ui/logic/DockLogic.h"

namespace {

// Null until the runner that main hands it to has set it, and dereferenced unchecked by Dock,
// Window and the cases. The whole test works on this one Viewer and on the placement entries in
// gWindowSettings, so what one case does to a bar is still there for the next.
CommandRecordingViewer* gViewer = nullptr;

viewer::CDropToolBar& Dock() {
  return gViewer->Dock();
}

viewer::CDragToolBar& Bar(int bar) {
  return Dock().FindPaneAs<viewer::CDragToolBar>(viewer::mainpane::kToolBars[bar]);
}

viewer::CFBarWindow& Window(int bar) {
  return *gViewer->ToolBarWindow(bar);
}

// The answer is a copy: a case that edits it has to hand it back through SetToolBarPlacement
// before the Viewer sees the change.
ToolBarPlacement Entry(int bar) {
  ToolBarPlacement entry;
  gWindowSettings->GetToolBarPlacement(bar, &entry);
  return entry;
}

// Bar data as a drag of ours (or of the process given) carries it, with its
// outline held at `grab`.
std::unique_ptr<QMimeData> BarData(const char* mime, int bar, const QRect& outline, QPoint grab,
                                   int64_t pid = QCoreApplication::applicationPid()) {
  auto data = std::make_unique<QMimeData>();
  const auto bytes = viewer::dock::EncodeBarDrag(bar, pid);
  // This QByteArray constructor copies the bytes, so the data stays valid after `bytes` goes out
  // of scope.
  data->setData(mime, QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  kit::PutOutline(*data, outline, grab);
  return data;
}

// Drags the data over the widget and drops it at its local point, as the
// system's drag does.
void Drop(QWidget* target, const QMimeData& data, QPoint local) {
  // The enter has to come first: QApplication remembers the widget that accepts it and delivers
  // the move and the drop to that widget. sendEvent runs the handlers before it returns, so a
  // caller can check the outcome at once.
  QDragEnterEvent enter(local, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(local, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(local), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// The next drag of the program, dropped on `target` at `local` (that
// point of the target lies under the mouse when the drag ends).
struct DropNextDrag {
  // Stands in for the system's drag for as long as the object lives, and counts every drag started
  // in that time. The source's own outline and mouse point are ignored; only the data and the
  // fixed target decide the outcome. The runner keeps `this`, so the object must not be copied or
  // moved.
  DropNextDrag(QWidget* target, QPoint local) {
    kit::SetDragRunner(
        [this, target, local](QWidget*, std::unique_ptr<QMimeData> data, const QRect&, QPoint) {
          ++drags;
          Drop(target, *data, local);
        });
  }
  // Without this the runner would keep a pointer to a dead object, and the next drag would write
  // through it.
  ~DropNextDrag() { kit::SetDragRunner({}); }
  int drags = 0;
};

// Leaves the button down; MoveAndRelease completes the gesture and needs the same modifiers.
void Press(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mousePress(widget, Qt::LeftButton, modifiers, at);
}

// The move is built by hand because it must carry the held left button and the modifiers, which
// QTest::mouseMove takes no arguments for. With a DropNextDrag alive, the drag and its drop run
// inside this move, before the release is sent.
void MoveAndRelease(QWidget* widget, QPoint from, QPoint to,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton,
                   Qt::LeftButton, modifiers);
  QApplication::sendEvent(widget, &move);
  QTest::mouseRelease(widget, Qt::LeftButton, modifiers, from);
}

}  // namespace

// One slot runs a table of cases in a fixed order, each starting from the bars as the previous one
// left them. Bar 4, for instance, is floated by the fourth case, stays floating through the
// Ctrl-drag and close-box cases, and is docked again by the eighth. Reordering or removing a case
// therefore changes what later ones start from.
class ToolBarDockTest : public QObject {
  Q_OBJECT
 private slots:
  void DockAndFloatingBars() {
    // Entry uses the settings without a check of its own.
    QVERIFY(gWindowSettings);
    // isVisible is true only when the parents are shown too, so the bar checks below need the main
    // window on screen.
    gViewer->GetMainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&gViewer->GetMainWindow()));
    struct Case {
      const char* what;
      std::function<void()> run;
    };
    const Case cases[] = {
        {"with no entry a bar starts docked at its default position; moving clears the flag",
         [] {
           const ToolBarPlacement entry = Entry(2);
           QCOMPARE(entry.stored, uint8_t(1));
           QCOMPARE(entry.autoDock, uint8_t(1));
           QCOMPARE(viewer::dock::StateOf(entry), viewer::dock::BarState::Docked);
           QCOMPARE(entry.dockedX, Bar(2).x());
           QVERIFY(Bar(2).IsAtDefaultPosition());
           QVERIFY(Bar(2).isVisible() && !Window(2).isVisible());
           Dock().MoveDockedBar(Bar(2), QPoint(Bar(2).x() + 40, 0));
           QCOMPARE(Entry(2).autoDock, uint8_t(0));
           QCOMPARE(Entry(2).dockedX, Bar(2).x());
           QVERIFY(!Bar(2).IsAtDefaultPosition());
         }},
        {"two bars at one left: the earlier first, sharing a column",
         [] {
           // MoveBy takes a distance, not a position: a bar at 540 is moved by -40 to reach 500.
           Bar(2).MoveBy(500 - Bar(2).x());
           Bar(3).MoveBy(500 - Bar(3).x());
           Dock().ArrangeBars();
           QVERIFY(Bar(2).x() < Bar(3).x());
           // QRect::right() is left + width - 1, so the bars overlap by one pixel: a bar at 500
           // that is 100 wide has its right at 599, and the next one starts at 599.
           QCOMPARE(Bar(3).x(), Bar(2).geometry().right());
         }},
        {"a grip drop centred inside the strip moves the bar and sends nothing",
         [] {
           viewer::CDragToolBar& bar = Bar(4);
           const QPoint grip(3, 10);                           // on the grip line
           const int target = Bar(5).geometry().right() + 20;  // free room right of bar 5
           // The mouse holds the bar 3 pixels from its left edge, so dropping at target + 3 puts
           // that edge exactly on target.
           DropNextDrag dropper(&Dock(), QPoint(target + grip.x(), bar.y() + grip.y()));
           // Cleared so that the count below covers this drop alone.
           gViewer->commands.clear();
           Press(&bar, grip);
           MoveAndRelease(&bar, grip, grip + QPoint(6, 0));
           QCOMPARE(dropper.drags, 1);
           QCOMPARE(bar.x(), target);
           QVERIFY(bar.isVisible());
           QCOMPARE(gViewer->Count(viewer::kCmdBarsRearranged), 0);
         }},
        {"a grip drop outside the strip floats the bar there and sends 32514",
         [] {
           viewer::CDragToolBar& bar = Bar(4);
           QWidget* main = &gViewer->GetMainWindow();
           const QPoint grip(3, 10);
           const QPoint at(400, 300);  // over the roam area
           DropNextDrag dropper(main, at);
           gViewer->commands.clear();
           Press(&bar, grip);
           MoveAndRelease(&bar, grip, grip + QPoint(0, 8));
           QCOMPARE(dropper.drags, 1);
           QVERIFY(bar.isHidden());
           QVERIFY(Window(4).isVisible());
           // The window's corner lies where the bar's corner was under the mouse: (400, 300) less
           // the grip (3, 10) is (397, 290) in the main window, then mapped to the screen.
           QCOMPARE(Window(4).pos(), main->mapToGlobal(at - grip));
           QCOMPARE(gViewer->Count(viewer::kCmdBarsRearranged), 1);
           const ToolBarPlacement entry = Entry(4);
           QCOMPARE(viewer::dock::StateOf(entry), viewer::dock::BarState::Floating);
           QCOMPARE(QPoint(entry.floatingLeft, entry.floatingTop), Window(4).pos());
         }},
        {"a floating bar Ctrl-dragged and released outside the strip stays",
         [] {
           viewer::CFBarWindow& window = Window(4);
           const QPoint at = window.pos();
           QWidget* strip = window.Strip();
           DropNextDrag dropper(&gViewer->GetMainWindow(), QPoint(500, 400));
           gViewer->commands.clear();
           Press(strip, {20, 8}, Qt::ControlModifier);
           MoveAndRelease(strip, {20, 8}, {30, 8}, Qt::ControlModifier);
           QCOMPARE(dropper.drags, 1);
           QVERIFY(window.isVisible());
           QCOMPARE(window.pos(), at);
           QVERIFY(Bar(4).isHidden());
           QVERIFY(gViewer->commands.empty());
         }},
        {"closed and chosen again, a floating bar floats at the same place",
         [] {
           viewer::CFBarWindow& window = Window(4);
           const QPoint at = window.pos();
           // QWidget::close answers false when the window turns the close event down. The window
           // hides itself instead, and its entry keeps the floating flag beside the hidden one,
           // which is how the menu command knows to float it again.
           QVERIFY(!window.close());
           QVERIFY(!window.isVisible());
           QCOMPARE(Entry(4).hidden, uint8_t(1));
           QCOMPARE(Entry(4).floating, uint8_t(1));
           QVERIFY(gViewer->ObeyCommand(195, nullptr));
           QVERIFY(window.isVisible());
           QCOMPARE(window.pos(), at);
           QVERIFY(Bar(4).isHidden());
         }},
        {"a bar of another process is refused",
         [] {
           const QPoint before = Bar(5).pos();
           const QRect outline(Dock().mapToGlobal(QPoint(200, Bar(5).y())), Bar(5).size());
           // The sender's process id is one off ours. A drop outside the strip floats a bar of our
           // own, as bar 4 showed, so bar 5 staying docked shows the id was checked.
           const auto data = BarData(viewer::kDockedBarMime, 5, outline, outline.topLeft(),
                                     QCoreApplication::applicationPid() + 1);
           Drop(&gViewer->GetMainWindow(), *data, QPoint(600, 400));
           QCOMPARE(Bar(5).pos(), before);
           QVERIFY(Bar(5).isVisible() && !Window(5).isVisible());
         }},
        {"a Ctrl-drag of the floating window onto the strip docks it there",
         [] {
           viewer::CFBarWindow& window = Window(4);
           QWidget* strip = window.Strip();
           DropNextDrag dropper(&Dock(), QPoint(600, 40));
           gViewer->commands.clear();
           Press(strip, {20, 8}, Qt::ControlModifier);
           MoveAndRelease(strip, {20, 8}, {30, 8}, Qt::ControlModifier);
           QVERIFY(!window.isVisible());
           QVERIFY(Bar(4).isVisible());
           // The strip was pressed 20 pixels from its left, so a drop at 600 docks the bar at 580.
           QCOMPARE(Bar(4).x(), 600 - 20);
           QCOMPARE(Entry(4).floating, uint8_t(0));
           QCOMPARE(gViewer->Count(viewer::kCmdBarsRearranged), 1);
         }},
        {"dropped at -30 a bar is at -1 before packing",
         [] {
           viewer::CDragToolBar& bar = Bar(5);
           const QRect outline(Dock().mapToGlobal(QPoint(-30, bar.y())), bar.size());
           // Grabbed at the outline's own corner, so the drop point is also the bar's intended top
           // left.
           const auto data = BarData(viewer::kDockedBarMime, 5, outline, outline.topLeft());
           Drop(&Dock(), *data, QPoint(-30, bar.y()));
           QCOMPARE(bar.x(), -1);
           QVERIFY(Bar(4).x() >= bar.geometry().right());
         }},
        {"a double click on a floating bar's strip docks it where its bar was",
         [] {
           Dock().FloatBar(Bar(3), QPoint(200, 200));
           // Read after floating: the hidden bar keeps its docked position, and the double click
           // must bring it back there.
           const int left = Bar(3).x();
           gViewer->commands.clear();
           QTest::mouseDClick(Window(3).Strip(), Qt::LeftButton, {}, QPoint(20, 8));
           QVERIFY(!Window(3).isVisible());
           QVERIFY(Bar(3).isVisible());
           QCOMPARE(Bar(3).x(), left);
           QCOMPARE(gViewer->Count(viewer::kCmdBarsRearranged), 1);
         }},
        {"a stored floating point on no screen leaves the window where it was, floating",
         [] {
           viewer::CFBarWindow& window = Window(2);
           // Hidden first, so that the visibility check below can only pass if RestorePlacement
           // shows the window.
           window.hide();
           const QPoint at = window.pos();
           ToolBarPlacement entry = Entry(2);
           entry.floating = 1;
           entry.hidden = 0;
           entry.floatingLeft = 9000;
           entry.floatingTop = 40;
           gWindowSettings->SetToolBarPlacement(2, entry);
           // The fixed list makes the outcome independent of the test's real screen: its only
           // screen ends at x 1599, so 9000 lies on none.
           window.RestorePlacement(kit::FixedScreenList({QRect(0, 0, 1600, 1200)}));
           QVERIFY(window.isVisible());
           QCOMPARE(window.pos(), at);
           QVERIFY(Bar(2).isHidden());
           QCOMPARE(Entry(2).floatingLeft, 9000);  // nothing written back
         }},
        {"a hidden button closes its gap only for the bars still at their default place",
         [] {
           Dock().DockBar(Window(2), QPoint(700, 0));  // placed by the user
           ToolBarPlacement entry = Entry(3);
           // Earlier cases moved bar 3, so its default-place flag is set by hand here; bar 2, just
           // docked at a chosen point, must have lost its own.
           entry.dockedX += 1;
           entry.autoDock = 1;  // as a first start leaves it
           gWindowSettings->SetToolBarPlacement(3, entry);
           QVERIFY(!Bar(2).IsAtDefaultPosition());
           QVERIFY(Bar(3).IsAtDefaultPosition());
           // Right of bar 1, whose button is about to go, so that bar 3 is one of the bars the gap
           // concerns.
           Bar(3).move(Bar(1).geometry().right() + 300, Bar(3).y());
           const int placed = Bar(2).x();
           const int free = Bar(3).x();
           const kit::PaneIDT button = viewer::ToolBarPanes(1).front().id;
           // Measured before the button is hidden. With a button 24 wide, a bar 3 at 800 must end
           // at 776 while bar 2 does not move.
           const int gap = Bar(1).FindPane(button).Widget()->width();
           gViewer->HideToolBarButton(button);
           QCOMPARE(Bar(2).x(), placed);
           QCOMPARE(Bar(3).x(), free - gap);
         }},
    };
    for (const Case& c : cases) {
      qInfo("%s", c.what);
      c.run();
      // A failed QVERIFY or QCOMPARE returns only from the case's lambda, so the loop has to stop
      // itself; later cases would otherwise run from a state they don't expect.
      if (QTest::currentTestFailed()) return;
    }
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, so that the main window keeps the size
  // it was stored at: a restored window is made to fit its screen.
  UseLargeScreen();
  return viewertest::RunViewerTest<ToolBarDockTest>(argc, argv, gViewer);
}

#include "ToolBarDockTest.moc"
