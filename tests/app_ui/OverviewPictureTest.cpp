// With a page shown and the overview's thumbnail made, dragging the overview
// tab out carries the thumbnail as "image/png" beside the tab's own data.

#include <QMimeData>
#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "ui/OverviewDock.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Drags.h"
#include "ui/kit/Panels.h"
#include "views/qt/NavgView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;

}  // namespace

class OverviewPictureTest : public QObject {
  Q_OBJECT
 private slots:
  void TheTabCarriesTheThumbnail() {
    QVERIFY(WaitForSampleJobs(*gViewer));
    kit::MainWindow& main = gViewer->GetMainWindow();
    main.FindPaneAs<kit::PopupMenu>(mp::kJobPopup).ChooseItem(2);
    main.FindPaneAs<kit::Control>(mp::kViewPageButton).SimulateClick();
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
    auto& tabs = main.FindPaneAs<kit::TabsControl>(mp::kInfoTabs[0]);
    tabs.ChooseTab(3);  // the overview
    auto& overview = main.FindPaneAs<CNavgView>(mp::kMainOverview);
    QTRY_VERIFY_WITH_TIMEOUT(overview.IsThumbnailReady(), 60000);

    QStringList formats;
    QByteArray png;
    kit::SetDragRunner([&](QWidget*, std::unique_ptr<QMimeData> data, const QRect&, QPoint) {
      formats = data->formats();
      png = data->data("image/png");
    });
    const QPoint press = tabs.tabRect(2).center();
    QTest::mousePress(&tabs, Qt::LeftButton, {}, press);
    const QPoint to = press + QPoint(10, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), tabs.mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tabs, &move);
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, to);
    kit::SetDragRunner({});
    QVERIFY(formats.contains(viewer::kOverviewTabMime));
    QVERIFY(formats.contains("image/png"));
    const QImage image = QImage::fromData(png, "PNG");
    QCOMPARE(image.size(), overview.CreateImage().size());
  }
};

int main(int argc, char** argv) {
  return RunOverSampleInput(argc, argv, [&](CVeltraneUI& app) {
    gViewer = &app;
    OverviewPictureTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "OverviewPictureTest.moc"
