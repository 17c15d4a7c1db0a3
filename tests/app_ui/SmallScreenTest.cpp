// The Viewer started on a screen of 1600 x 1000 pixels at a device pixel
// ratio of 2 (800 x 500 in the windows' own units), with nothing stored: the
// main window opens inside the screen's available area, frame included,
// with its status area and the roam area's lower scroll bar on the screen.

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <string>
#include <utility>

#include "app/ui/Printing.h"
#include "app/ui/VeltraneUI.h"
#include "tests/app_ui/SampleViewer.h"
#include "ui/MainWindowLayout.h"
#include "ui/kit/Panels.h"
#include "ui/kit/StandardDialogs.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;

}  // namespace

class SmallScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void opensInsideTheScreen() {
    QWidget& window = gViewer->GetMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400);  // the refit once the window is framed
    const QRect area = window.screen()->availableGeometry();
    QCOMPARE(area.size(), QSize(800, 500));
    QVERIFY2(area.contains(window.frameGeometry()),
             qPrintable(DescribeRect(window.frameGeometry()) + " in " + DescribeRect(area)));
    // The areas at the foot lie inside the window.
    for (kit::PaneIDT id : {viewer::mainpane::kStatusArea, viewer::mainpane::kRoamArea}) {
      const QWidget* pane = gViewer->GetMainWindow().FindPane(id).Widget();
      const QRect global(pane->mapToGlobal(QPoint(0, 0)), pane->size());
      QVERIFY2(window.geometry().contains(global),
               qPrintable(QString("pane %1 at ").arg(id) + DescribeRect(global)));
    }
    // The side panel keeps rows of its page list, and its information area
    // lies below the list, inside the panel.
    const QWidget* list =
        gViewer->GetMainWindow().FindPane(viewer::mainpane::kPageTableBorder).Widget();
    const QWidget* panel = list->parentWidget();
    QVERIFY2(list->height() >= 100, qPrintable(DescribeRect(list->geometry())));
    for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible() || child == list || child->y() < list->y()) continue;
      QVERIFY2(
          child->y() >= list->geometry().bottom() && child->geometry().bottom() < panel->height(),
          qPrintable(DescribeRect(child->geometry()) + " below " + DescribeRect(list->geometry())));
    }
  }

  // The information area is shorter than its eleven rows here: they scroll,
  // so that the last row can be brought into sight inside the area.
  void everyInformationRowIsReachable() {
    auto& info =
        gViewer->GetMainWindow().FindPaneAs<kit::MultiPanelView>(viewer::mainpane::kInfoPanel);
    info.SwitchToPanel(1);
    QWidget* last = kit::FindPaneIn(info.GetPanel(1), viewer::mainpane::kInfoValue1 + 10)->Widget();
    QVERIFY2(info.height() < last->geometry().bottom(), qPrintable(DescribeRect(info.geometry())));
    QScrollArea* scroller = ScrollerOf(last);
    QVERIFY2(scroller, "the rows do not scroll");
    scroller->ensureWidgetVisible(last, 0, 0);
    const QRect shown(last->mapTo(&info, QPoint(0, 0)), last->size());
    QVERIFY2(info.rect().contains(shown),
             qPrintable(DescribeRect(shown) + " in " + DescribeRect(info.rect())));
    // The values keep the room beside their labels, with no bar across.
    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    QVERIFY2(shown.right() < info.width(), qPrintable(DescribeRect(shown)));
  }

  // The rows are read-only labels: a click on them leaves the keyboard with
  // the page, whose keys still move it.
  void clickingTheInformationRowsLeavesTheKeysWithThePage() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 1);
    QVERIFY(WaitForShownLevel(*gViewer));
    CRoamView& view = gViewer->RoamView();
    view.setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), &view);
    auto& info =
        gViewer->GetMainWindow().FindPaneAs<kit::MultiPanelView>(viewer::mainpane::kInfoPanel);
    info.SwitchToPanel(1);
    QWidget* name = kit::FindPaneIn(info.GetPanel(1), viewer::mainpane::kInfoValue1)->Widget();
    // The click lands where the row shows, wherever the rows were scrolled.
    QVERIFY(ScrollerOf(name));
    ScrollerOf(name)->ensureWidgetVisible(name, 0, 0);
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(4, name->height() / 2));
    QCOMPARE(QApplication::focusWidget(), &view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    QVERIFY2(view.ScrollPosition().y > 0, "Page Down did not move the page");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(view.ScrollPosition().y, 0);
  }

  // The system's dialogs the Viewer runs open inside the screen's room.
  void theSystemDialogsLieInsideTheScreen() {
    kit::StandardDialogs& dialogs = kit::GetStandardDialogs();
    std::string path;
    kit::RGBColor colour{};
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"open file", [&] { dialogs.ChooseFile("Open", path); }},
        {"save file", [&] { dialogs.ChooseSaveFile("Save", "page.tif", path); }},
        {"folder", [&] { dialogs.ChooseFolder("Folder", path); }},
        {"colour", [&] { dialogs.PickColor("Colour", {}, colour); }},
        {"print", [] { viewer::MakeSystemPrinter(nullptr)->RunPrintDialog(); }},
        {"page setup", [] { viewer::MakeSystemPrinter(nullptr)->RunPageSetupDialog(); }},
    };
    for (const auto& [name, open] : cases) {
      QString fault = "not shown";
      // Looks for the dialog until it shows; a call that returns without one
      // takes the timer with it, so no later case sees it fire.
      QTimer poll;
      int polls = 0;
      QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
          if (++polls >= 200) poll.stop();
          return;
        }
        poll.stop();
        const QRect area = dialog->screen()->availableGeometry();
        fault = area.contains(dialog->frameGeometry())
                    ? QString()
                    : DescribeRect(dialog->frameGeometry()) + " in " + DescribeRect(area);
        dialog->reject();
      });
      poll.start(50);
      open();
      QVERIFY2(fault.isEmpty(), qPrintable(QString(name) + ": " + fault));
    }
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  qputenv("QT_QPA_PLATFORM",
          "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/small-screen.json");
  return ExecOverSampleInput<SmallScreenTest>(argc, argv, gViewer);
}

#include "SmallScreenTest.moc"
