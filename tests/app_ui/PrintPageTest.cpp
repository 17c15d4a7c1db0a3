// The whole Viewer prints the shown sample page: the Print command chooses
// the scripted printer's resolution, the core prints the page at that
// display resolution, and the printer receives the roam engine's pixels
// panel by panel; the PDF it writes, drawn back by Ghostscript, holds the
// same pixels.

#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "SampleViewer.h"
#include "ScriptedPrinter.h"
#include "app/ui/VeltraneUI.h"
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
  return EngineImage(roam, {0, 0, size.width - 1, size.height - 1}, QSize(size.width, size.height));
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
  void initTestCase() { QVERIFY(WaitForSampleJobs(*gViewer)); }

  void PrintingTheShownPageGivesThePrinterTheEnginesPixels() {
    gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup).ChooseItem(2);
    gViewer->GetMainWindow().FindPaneAs<kit::Control>(mp::kViewPageButton).SimulateClick();
    QVERIFY(gViewer->IsPageShown());
    gViewer->ObeyCommand(11321, nullptr);  // actual pixels: the sample's 72 dpi
    QVERIFY(WaitForShownLevel(*gViewer));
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
  return ExecOverSampleInput<PrintPageTest>(argc, argv, gViewer);
}

#include "PrintPageTest.moc"
