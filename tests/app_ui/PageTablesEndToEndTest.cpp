// The page tables in the whole Viewer over its sample input: choosing the
// Sample job fills the main window's outline list and the separations
// window's table; with the first page shown, a separation marked opaque from
// its check box and then dragged below the others changes the laydown
// order, and the roam pane then equals what a fresh showing of the page in
// that order draws.

#include <QMimeData>
#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "views/qt/PageTableViews.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;

pagetables::CSepsTableView& SeparationsTable() {
  return gViewer->FindWindow(viewer::layout::kSeparationsWindow)
      ->FindPaneAs<pagetables::CSepsTableView>(22);
}

QImage Shown() {
  CRoamView& view = gViewer->RoamView();
  view.UpdatePort();
  return view.Store().Image().convertToFormat(QImage::Format_RGB32);
}

std::vector<std::string> Order(int32_t job, int32_t page) {
  std::vector<std::string> names;
  const SPageEntry& entry = gViewer->GetCurrentJobs()->GetJob(job)->GetPage(page);
  for (int32_t s = 0; s < entry.GetSeparationCount(); ++s)
    names.push_back(entry.GetSeparation(s).colorantName);
  return names;
}

void ViewPage() {
  gViewer->GetMainWindow().FindPaneAs<kit::Control>(mp::kViewPageButton).SimulateClick();
}

}  // namespace

class PageTablesEndToEndTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(WaitForSampleJobs(*gViewer));
    gViewer->GetMainWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&gViewer->GetMainWindow()));
  }

  void AnOpaqueSeparationDraggedLastChangesTheLaydownOrder() {
    gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup).ChooseItem(2);
    auto& outline =
        gViewer->GetMainWindow().FindPaneAs<pagetables::CListPageListView>(mp::kOutlinePageList);
    // Page 1 open with its four separations, page 2 closed.
    QCOMPARE(outline.Logic().CountRows(), 6);
    gViewer->ShowSeparationsWindow(true);
    auto& table = SeparationsTable();
    QVERIFY(QTest::qWaitForWindowExposed(table.window()));
    QVERIFY(table.isVisible());
    QCOMPARE(table.Logic().CountRows(), 4);
    const tables::PageListCell first = table.Logic().CellOfRow(1);
    const std::vector<std::string> before = Order(first.job, first.page);

    ViewPage();
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
    const QImage original = Shown();

    // The first separation's check box: 40 + (48 - 18) / 2 = 55 across.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 8));
    const SSeparationEntry& marked = gViewer->GetCurrentJobs()
                                         ->GetJob(first.job)
                                         ->GetPage(first.page)
                                         .GetSeparation(first.separation);
    QCOMPARE(marked.separationMark, uint8_t(1));
    QVERIFY(WaitForShownLevel(*gViewer));

    // Dragged below the last row: laid down last, it covers the others.
    QMimeData data;
    const std::string bytes = tables::EncodeDragItem(first, QCoreApplication::applicationPid());
    data.setData(pagetables::kSeparationFlavour, QByteArray(bytes.data(), qsizetype(bytes.size())));
    const QPoint below(150, 4 * 16 + 2);
    QDragEnterEvent enter(below, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &enter);
    QDragMoveEvent move(below, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &move);
    QDropEvent drop(below, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &drop);
    std::vector<std::string> after(before.begin() + 1, before.end());
    after.push_back(before.front());
    QCOMPARE(Order(first.job, first.page), after);
    QCOMPARE(table.Logic().CellOfRow(4).separation, 3);
    QVERIFY(WaitForShownLevel(*gViewer));
    const QImage reordered = Shown();
    QVERIFY(reordered != original);

    // A fresh showing of the page lays the separations down in the new order.
    QVERIFY(gViewer->ClosePage());
    gViewer->RefreshAfterClose();
    ViewPage();
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
    QCOMPARE(Shown(), reordered);
  }
};

int main(int argc, char** argv) {
  return ExecOverSampleInput<PageTablesEndToEndTest>(argc, argv, gViewer);
}

#include "PageTablesEndToEndTest.moc"
