// The whole Viewer over its bundled sample input: start-up logs the
// installation's user in and scans the "Sample TIFFs" hot folder; the job
// popup picks a job as a user does, View Page shows it, and the roam view
// holds the roam engine's pixels (and matches a reviewed golden image); the
// zoom keys, popup and menu, the scroll bars and the wheel change what is
// shown; closing the page empties the view.

#include <QMenuBar>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "SampleViewer.h"
#include "app/BackgroundTask.h"
#include "app/FileInformation.h"
#include "app/ui/VeltraneUI.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "tests/support/GoldenImage.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Panels.h"
#include "ui/kit/Periodical.h"
#include "views/qt/RoamScroller.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;

kit::PopupMenu& JobPopup() {
  return gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup);
}

CRoamScroller& Scroller() {
  return gViewer->GetMainWindow().FindPaneAs<CRoamScroller>(mp::kScroller);
}

// Draws what is pending and answers the view's pixels (RGB only).
QImage Shown() {
  CRoamView& view = gViewer->RoamView();
  view.UpdatePort();
  return view.Store().Image().convertToFormat(QImage::Format_RGB32);
}

// The roam engine's tiles over the view's frame at the current level, laid
// out as the view shows them; outside the page white, with black lines along
// its right and bottom edges.
QImage EngineTiles(CRoamManager& roam, const CRoamView& view, QSize frame) {
  const ImagePoint scroll = view.ScrollPosition();
  const ViewSize size = view.ImageSize();
  QImage image =
      EngineImage(roam,
                  {scroll.x, scroll.y, std::min(scroll.x + frame.width(), size.width) - 1,
                   std::min(scroll.y + frame.height(), size.height) - 1},
                  frame);
  if (image.isNull()) return image;
  // The page's right and bottom edges as black lines just outside it.
  for (int32_t y = 0; y <= size.height; ++y)
    for (int32_t x = 0; x <= size.width; ++x) {
      const QPoint at(x - scroll.x, y - scroll.y);
      if ((x == size.width || y == size.height) && image.rect().contains(at))
        image.setPixel(at, 0xFF000000u);
    }
  return image;
}

int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      differing += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return differing;
}

}  // namespace

class ViewPageTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The scan of the sample input runs in the background at start-up.
    QVERIFY2(
        WaitForSampleJobs(*gViewer),
        qPrintable(
            QString("input %1, pending %2, jobs %3")
                .arg(gViewer->GetCurrentConnection()
                         ? QString::fromStdString(gViewer->GetCurrentConnection()->name)
                         : QString("none"))
                .arg(gViewer->GetPendingJobs() != nullptr)
                .arg(gViewer->GetCurrentJobs() ? gViewer->GetCurrentJobs()->GetJobCount() : -1)));
    gViewer->GetMainWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&gViewer->GetMainWindow()));
  }

  void TheJobPopupListsTheSampleJobs() {
    QCOMPARE(JobPopup().CountItems(), 2);
    QCOMPARE(JobPopup().GetItemText(1), std::string("Fine"));
    QCOMPARE(JobPopup().GetItemText(2), std::string("Sample"));
    QVERIFY(!gViewer->IsPageShown());
  }

  void ViewPageShowsTheChosenJobsPage() {
    JobPopup().ChooseItem(2);
    const SJobEntry& sample = *gViewer->GetCurrentJobs()->GetJob(1);
    QVERIFY(sample.open);
    QVERIFY(!gViewer->GetCurrentJobs()->GetJob(0)->open);
    auto& viewPage = gViewer->GetMainWindow().FindPaneAs<kit::Control>(mp::kViewPageButton);
    QVERIFY(viewPage.Widget()->isEnabled());
    viewPage.SimulateClick();
    QVERIFY(gViewer->IsPageShown());
    CRoamManager* roam = gViewer->GetRoamManager();
    QVERIFY(roam);
    QCOMPARE(static_cast<CRoamBase*>(&gViewer->RoamView()), gViewer->GetRoamView());
    QVERIFY(WaitForShownLevel(*gViewer));

    // The 72 dpi page is taller than the frame at actual pixels.
    gViewer->ObeyCommand(11321, nullptr);
    QVERIFY(WaitForShownLevel(*gViewer));
    CRoamView& view = gViewer->RoamView();
    QCOMPARE(view.ImageSize().width, roam->GetPageSize({.magnify = true}).width);
    QVERIFY(view.ImageSize().height > view.height());
    QVERIFY(Scroller().VerticalBar().maximum() > 0);
    const QImage shown = Shown();
    QCOMPARE(DifferingPixels(shown, EngineTiles(*roam, view, view.size())), 0);
    // Not a blank pane: the page's inks are there.
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 4)
      for (int x = 0; x < shown.width(); x += 4) colours.insert(shown.pixel(x, y));
    QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));

    QString report;
    QVERIFY2(kit::testing::MatchesGolden(shown, {}, "tests/app_ui/golden",
                                         "sample-page-actual-pixels", report),
             qPrintable(report));
  }

  void TheInformationPanelDescribesThePage() {
    // The image rows follow the chosen job; the file rows come from the
    // core's file information (written here directly: the size and date
    // texts are the core's own, checked with the core).
    QWidget* panel =
        gViewer->GetMainWindow().FindPaneAs<kit::MultiPanelView>(mp::kInfoPanel).GetPanel(1);
    QVERIFY(panel);
    auto text = [panel](kit::PaneIDT id) {
      return dynamic_cast<kit::StaticText&>(kit::FindPaneIn(panel, id, kit::kErrNilPointer))
          .GetText();
    };
    QCOMPARE(text(mp::kInfoLabel1), std::string("Device"));
    QCOMPARE(text(mp::kInfoLabel1 + 3), std::string("Image Width"));
    QCOMPARE(text(mp::kInfoLabel1 + 8), std::string("Channels"));
    QCOMPARE(text(mp::kInfoValue1 + 1), std::string("72 dpi"));
    QCOMPARE(text(mp::kInfoValue1 + 6), std::string("8 bit"));
    QCOMPARE(text(mp::kInfoValue1 + 8), std::string("4"));

    gViewer->ShowFileInfo({.infoTabs = true,
                           .sizeLabel = "File Size",
                           .sizeValue = "1.0 MB, LZW",
                           .dateLabel = "File Date",
                           .dateValue = "today"});
    QCOMPARE(text(mp::kInfoLabel1 + 9), std::string("File Size"));
    QCOMPARE(text(mp::kInfoValue1 + 9), std::string("1.0 MB, LZW"));
    QCOMPARE(text(mp::kInfoLabel1 + 10), std::string("File Date"));
    QCOMPARE(text(mp::kInfoValue1 + 10), std::string("today"));
    gViewer->ShowFileInfo({});
    QCOMPARE(text(mp::kInfoValue1 + 9), std::string());
  }

  void ZoomKeysAndMenuChangeTheLevel() {
    CRoamManager* roam = gViewer->GetRoamManager();
    QVERIFY(roam);
    CRoamView& view = gViewer->RoamView();
    const int32_t level = gViewer->GetZoomLevel();
    const ViewSize before = view.ImageSize();
    const QImage actual = Shown();

    // Ctrl+minus: the next reduction, half as wide.
    QTest::keySequence(&gViewer->GetMainWindow(), QKeySequence("Ctrl+-"));
    QCOMPARE(gViewer->GetZoomLevel(), level + 1);
    QVERIFY(WaitForShownLevel(*gViewer));
    QVERIFY(view.ImageSize().width < before.width);
    QCOMPARE(view.ImageSize().width, roam->GetPageSize({.magnify = true}).width);
    const QImage reduced = Shown();
    QVERIFY(DifferingPixels(reduced, actual) > 0);
    QCOMPARE(DifferingPixels(reduced, EngineTiles(*roam, view, view.size())), 0);
    // The zoom popup follows the level.
    auto& zoomPopup = gViewer->GetMainWindow()
                          .FindPane(mp::kToolBars[2])
                          .FindPaneAs<kit::PopupMenu>(mp::kZoomPopup);
    QCOMPARE(zoomPopup.GetValue(), level + 2);

    // Ctrl+plus: back to actual pixels, the same pixels as before.
    QTest::keySequence(&gViewer->GetMainWindow(), QKeySequence("Ctrl++"));
    QCOMPARE(gViewer->GetZoomLevel(), level);
    QVERIFY(WaitForShownLevel(*gViewer));
    QCOMPARE(view.ImageSize().width, before.width);
    view.ScrollPinnedImageTo(0, 0, true);
    QCOMPARE(DifferingPixels(Shown(), actual), 0);

    // The zoom popup as the user chooses from it: its item is the level + 1.
    zoomPopup.ChooseItem(level + 2);
    QCOMPARE(gViewer->GetZoomLevel(), level + 1);
    QVERIFY(WaitForShownLevel(*gViewer));
    QCOMPARE(DifferingPixels(Shown(), reduced), 0);
    zoomPopup.ChooseItem(level + 1);
    QCOMPARE(gViewer->GetZoomLevel(), level);

    // Zoom In from the menu item magnifies: the image grows past the page.
    gViewer->ObeyCommand(11323, nullptr);
    QCOMPARE(gViewer->GetZoomLevel(), level - 1);
    QVERIFY(view.ImageSize().width > before.width);
    gViewer->ObeyCommand(11321, nullptr);
    QCOMPARE(gViewer->GetZoomLevel(), level);
  }

  void ScrollBarsAndTheWheelRoam() {
    CRoamManager* roam = gViewer->GetRoamManager();
    QVERIFY(roam);
    CRoamView& view = gViewer->RoamView();
    view.ScrollPinnedImageTo(0, 0, true);
    const QImage top = Shown();
    QScrollBar& bar = Scroller().VerticalBar();
    QCOMPARE(bar.value(), 0);

    bar.setValue(100);
    QCOMPARE(view.ScrollPosition().y, 100);
    const QImage scrolled = Shown();
    QVERIFY(DifferingPixels(scrolled, top) > 0);
    // The kept pixels moved up by 100 rows.
    QCOMPARE(DifferingPixels(scrolled.copy(0, 0, top.width(), top.height() - 100),
                             top.copy(0, 100, top.width(), top.height() - 100)),
             0);
    QCOMPARE(DifferingPixels(scrolled, EngineTiles(*roam, view, view.size())), 0);

    // The wheel down roams further down; the bar follows.
    const QPoint centre(view.width() / 2, view.height() / 2);
    QWheelEvent wheel(centre, view.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QVERIFY(view.ScrollPosition().y > 100);
    QCOMPARE(bar.value(), view.ScrollPosition().y);
    QCOMPARE(DifferingPixels(Shown(), EngineTiles(*roam, view, view.size())), 0);

    // The end of the bar shows the page's last row at the frame's bottom.
    bar.setValue(bar.maximum());
    QCOMPARE(view.ScrollPosition().y + view.height(), view.ImageSize().height);
  }

  void ClosingThePageEmptiesTheView() {
    QVERIFY(gViewer->ClosePage());
    QVERIFY(!gViewer->IsPageShown());
    CRoamView& view = gViewer->RoamView();
    QCOMPARE(view.ImageSize().width, 0);
    const QImage empty = Shown();
    QImage white(empty.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QCOMPARE(DifferingPixels(empty, white), 0);
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, so that the main window keeps the size
  // it was stored at: a restored window is made to fit its screen.
  UseLargeScreen();
  return ExecOverSampleInput<ViewPageTest>(argc, argv, gViewer);
}

#include "ViewPageTest.moc"
