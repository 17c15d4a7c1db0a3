// The overview between its tab and its window: the overview tab dragged out
// and dropped over the main window sends 32509 and the window lands at the
// drop point, 16 pixels lower; other tabs do not drag; the overview window
// Ctrl-dragged onto the information area sends 32508, elsewhere nothing.

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include "RecordingViewer.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/OverviewDock.h"
#include "ui/ViewerPanes.h"
#include "ui/ViewerWindows.h"
#include "ui/kit/Drags.h"
#include "ui/kit/Panels.h"

namespace {

CommandRecordingViewer* gViewer = nullptr;
namespace mp = viewer::mainpane;

void Drop(QWidget* target, const QMimeData& data, QPoint local) {
  QDragEnterEvent enter(local, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(local), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// Presses at `from`, moves 10 pixels right, releases; the drag that starts
// is dropped on the main window at `dropAt`. The drag's formats.
QStringList DragAndDrop(QWidget* source, QPoint from, Qt::KeyboardModifiers modifiers,
                        QPoint dropAt, int& drags, QRect& outline) {
  QStringList formats;
  QWidget* main = &gViewer->GetMainWindow();
  kit::SetDragRunner([&](QWidget*, std::unique_ptr<QMimeData> data, const QRect& o, QPoint) {
    ++drags;
    outline = o;
    formats = data->formats();
    Drop(main, *data, dropAt);
  });
  QTest::mousePress(source, Qt::LeftButton, modifiers, from);
  const QPoint to = from + QPoint(10, 0);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), source->mapToGlobal(QPointF(to)), Qt::NoButton,
                   Qt::LeftButton, modifiers);
  QApplication::sendEvent(source, &move);
  QTest::mouseRelease(source, Qt::LeftButton, modifiers, to);
  kit::SetDragRunner({});
  return formats;
}

}  // namespace

class OverviewDockTest : public QObject {
  Q_OBJECT
 private slots:
  void OverviewMovesBetweenTabAndWindow() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto& tabs = main.FindPaneAs<kit::TabsControl>(mp::kInfoTabs[0]);
    QVERIFY(tabs.isVisible());
    QVERIFY(tabs.count() >= 3);

    // Another tab only switches.
    int drags = 0;
    QRect outline;
    gViewer->commands.clear();
    DragAndDrop(&tabs, tabs.tabRect(0).center(), Qt::NoModifier, {500, 300}, drags, outline);
    QCOMPARE(drags, 0);
    QCOMPARE(gViewer->Count(viewer::kCmdOverviewTabDropped), 0);

    // The overview tab (the third) drags out.
    const QPoint press = tabs.tabRect(2).center();
    const QStringList formats =
        DragAndDrop(&tabs, press, Qt::NoModifier, {500, 300}, drags, outline);
    QCOMPARE(drags, 1);
    QVERIFY(formats.contains(viewer::kOverviewTabMime));
    QVERIFY(!formats.contains("image/png"));  // no page shown: no thumbnail
    QCOMPARE(outline.top(), tabs.mapToGlobal(press).y() - 8);
    QCOMPARE(gViewer->Count(viewer::kCmdOverviewTabDropped), 1);
    kit::WindowBase* window = gViewer->FindWindow(viewer::layout::kOverviewWindow);
    QVERIFY(window);
    const QPoint dropGlobal = main.mapToGlobal(QPoint(500, 300));
    const QPoint expected =
        dropGlobal + (outline.topLeft() - tabs.mapToGlobal(press)) + QPoint(0, 16);
    QCOMPARE(window->Widget()->pos(), expected);

    // The overview window back onto the information area, then elsewhere.
    auto* palette = dynamic_cast<kit::PaletteWindow*>(window);
    QVERIFY(palette);
    palette->show();
    QWidget* info = main.FindPane(mp::kInfoPanel).Widget();
    const QPoint overInfo = info->mapTo(&main, QPoint(info->width() / 2, info->height() / 2));
    gViewer->commands.clear();
    DragAndDrop(&palette->Strip(), {40, 8}, Qt::ControlModifier, overInfo, drags, outline);
    QCOMPARE(gViewer->Count(viewer::kCmdOverviewWindowDropped), 1);
    gViewer->commands.clear();
    DragAndDrop(&palette->Strip(), {40, 8}, Qt::ControlModifier, {300, 300}, drags, outline);
    QCOMPARE(gViewer->Count(viewer::kCmdOverviewWindowDropped), 0);
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<OverviewDockTest>(argc, argv, gViewer);
}

#include "OverviewDockTest.moc"
