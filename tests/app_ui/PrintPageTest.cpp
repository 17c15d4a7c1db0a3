// The whole Viewer prints the shown sample page: the Print command chooses
// the scripted printer's resolution, the core prints the page at that
// display resolution, and the printer receives the roam engine's pixels
// panel by panel; the PDF it writes, drawn back by Ghostscript, holds the
// same pixels.

#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "ScriptedPrinter.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/Bitmap.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Periodical.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;

// The whole page at the current level from the engine's tiles.
QImage EnginePage(CRoamManager& roam) {
  const ViewSize size = roam.GetPageSize({.magnify = true});
  QImage image(size.width, size.height, QImage::Format_RGB32);
  image.fill(Qt::white);
  int32_t skip = 0;
  for (int round = 0; round < 1000; ++round) {
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    const TileResult r =
        roam.GetTiles({0, 0, size.width - 1, size.height - 1}, tiles, nullptr, skip);
    if (r != TileResult::kComplete && r != TileResult::kMore) return {};
    for (int i = 0; i < kMaxTilesPerCall && tiles[i]; ++i) {
      const CBitmap& t = *tiles[i];
      for (int32_t y = 0; y < t.Height(); ++y)
        for (int32_t x = 0; x < t.Width(); ++x)
          if (image.rect().contains(t.X() + x, t.Y() + y))
            image.setPixel(t.X() + x, t.Y() + y,
                           t.Pixels()[size_t(y) * size_t(t.Width()) + size_t(x)] | 0xFF000000u);
    }
    if (r == TileResult::kComplete) break;
  }
  return image;
}

bool WaitForLevel() {
  return QTest::qWaitFor(
      [] {
        CRoamManager* roam = gViewer->GetRoamManager();
        return roam && roam->GetTileRequestState() == 2 && roam->GetWaitingLevel() < 0;
      },
      60000);
}

// Pixels of a printed page that differ from the page raster at the panel's
// place (white beyond the page; the page's edge lines aside).
int Differing(const QImage& printed, const QImage& page, QPoint origin) {
  int differing = 0;
  for (int y = 0; y < printed.height(); ++y)
    for (int x = 0; x < printed.width(); ++x) {
      const QPoint at = origin + QPoint(x, y);
      if (at.x() == page.width() || at.y() == page.height()) continue;
      const QRgb expected = page.rect().contains(at) ? page.pixel(at) : 0xFFFFFFFFu;
      differing += (printed.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF);
    }
  return differing;
}

}  // namespace

class PrintPageTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(QTest::qWaitFor(
        [] {
          return !gViewer->GetPendingJobs() && gViewer->GetCurrentJobs() &&
                 gViewer->GetCurrentJobs()->GetJobCount() == 2;
        },
        60000));
  }

  void PrintingTheShownPageGivesThePrinterTheEnginesPixels() {
    gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup).ChooseItem(2);
    gViewer->GetMainWindow().FindPaneAs<kit::Control>(mp::kViewPageButton).SimulateClick();
    QVERIFY(gViewer->IsPageShown());
    gViewer->ObeyCommand(11321, nullptr);  // actual pixels: the sample's 72 dpi
    QVERIFY(WaitForLevel());
    CRoamManager& roam = *gViewer->GetRoamManager();
    const QImage page = EnginePage(roam);
    QCOMPARE(page.size(), QSize(595, 842));
    const int32_t level = gViewer->GetZoomLevel();

    // A printer of 72 dpi with pages of four inches square: 3 x 3 panels.
    QTemporaryDir dir;
    PrinterScript script;
    script.listed = {{72, 72}};
    script.pagePoints = QSizeF(288, 288);
    script.pdfPath = dir.filePath("page.pdf").toStdString();
    PrinterLog log;
    gViewer->SetPrinterFactory([&] { return std::make_unique<ScriptedPrinter>(script, log); });
    QVERIFY(gViewer->ObeyCommand(kit::kCmdPrint, nullptr));
    QCOMPARE(log.printDialogs, 1);
    QVERIFY(!gViewer->IsPrintPending());
    QVERIFY(!gViewer->IsPrintStatusShown());
    QCOMPARE(log.pages, 9);
    QCOMPARE(int(log.panels.size()), 9);
    QVERIFY(gViewer->GetMainWindow().windowTitle().startsWith("Sample - Page 1 ["));
    // The view is back as it was.
    QCOMPARE(gViewer->GetZoomLevel(), level);
    QCOMPARE(gViewer->RoamView().ImageSize().width, 595);

    for (int i = 0; i < 9; ++i) {
      const QPoint origin((i % 3) * 288, (i / 3) * 288);
      QCOMPARE(log.panels[size_t(i)].size(), QSize(288, 288));
      QCOMPARE(Differing(log.panels[size_t(i)], page, origin), 0);
    }
    const std::string out = dir.filePath("page%d.png").toStdString();
    QCOMPARE(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r72 -sOutputFile='" +
                          out + "' '" + script.pdfPath + "'")
                             .c_str()),
             0);
    for (int i = 0; i < 9; ++i) {
      const QImage printed(dir.filePath(QString("page%1.png").arg(i + 1)));
      QCOMPARE(printed.size(), QSize(288, 288));
      QCOMPARE(Differing(printed, page, QPoint((i % 3) * 288, (i / 3) * 288)), 0);
    }
    gViewer->SetPrinterFactory({});
  }
};

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("VIEWER_HOME", home.path().toUtf8());
  const std::string source = PREPRESS_SOURCE_DIR;
  const std::string command = "bash '" + source + "/scripts/samples/make-samples.sh' '" + source +
                              "/scripts/samples/sample-page.ps' '" + home.path().toStdString() +
                              "'";
  if (std::system(command.c_str()) != 0) return 1;
  CVeltraneUI app(argc, argv);
  if (!app.Initialise()) return 1;
  app.Initialize();
  kit::EventLoopPasses::StartTimer();
  gViewer = &app;
  PrintPageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PrintPageTest.moc"
