// With a page shown and the overview's thumbnail made, dragging the overview
// tab out carries the thumbnail as "image/png" beside the tab's own data, and
// the pane shows the page's picture as the engine draws its overview.

#include <QMimeData>
#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "raster/PictureScale.h"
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

  void ThePaneShowsTheEnginesOverview() {
    kit::MainWindow& main = gViewer->GetMainWindow();
    auto& overview = main.FindPaneAs<CNavgView>(mp::kMainOverview);
    QTRY_VERIFY_WITH_TIMEOUT(overview.IsThumbnailReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!overview.GetRoamManager()->IsDownSampling(), 60000);
    const int w = overview.GetThumbnailWidth(), h = overview.GetThumbnailHeight();
    const int b = overview.Border();
    QVERIFY(w > 8 && h > 8);

    CBitmap rendered(CBitmap::kPacked);
    QVERIFY(overview.GetRoamManager()->RenderOverview(rendered));
    // Scaled as the pane scales it: each pixel the mean of the area under it.
    CBitmap scaled(CBitmap::kPacked);
    QVERIFY(scaled.Allocate(w, h, 4) && ScalePicture(rendered, scaled));
    const QImage engine =
        QImage(reinterpret_cast<const uchar*>(scaled.Pixels()), w, h, w * 4, QImage::Format_RGB32);
    // What the pane queued to draw is drawn before the screen is looked at.
    QCoreApplication::processEvents();
    QImage shown = overview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown = shown.scaled(overview.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .copy(b, b, w, h);

    // The page has ink; the pane shows it where the engine does, the view's
    // frame aside (a few rows and columns of pixels).
    const auto near = [](QRgb a, QRgb c) {
      return std::abs(qRed(a) - qRed(c)) <= 8 && std::abs(qGreen(a) - qGreen(c)) <= 8 &&
             std::abs(qBlue(a) - qBlue(c)) <= 8;
    };
    int inked = 0, differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const QRgb e = engine.pixel(x, y);
        if (!near(e, qRgb(255, 255, 255))) ++inked;
        if (!near(e, shown.pixel(x, y))) ++differing;
      }
    QVERIFY2(inked > w * h / 20, qPrintable(QString("inked %1 of %2").arg(inked).arg(w * h)));
    QVERIFY2(differing <= 2 * (w + h) + w * h / 50,
             qPrintable(QString("differing %1 of %2").arg(differing).arg(w * h)));
  }
};

int main(int argc, char** argv) {
  return ExecOverSampleInput<OverviewPictureTest>(argc, argv, gViewer);
}

#include "OverviewPictureTest.moc"
