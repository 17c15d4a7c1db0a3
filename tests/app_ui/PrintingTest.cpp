// Printing: the printer resolution over a scripted printer, the print
// commands of the application (warnings, dialogs, a print that waits for
// the page), and the printout of a roam view panel by panel into a PDF that
// Ghostscript draws back pixel for pixel.

#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

#include "RecordingViewer.h"
#include "ScriptedPrinter.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "tests/roam/RoamTestSupport.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Modal.h"
#include "views/qt/RoamView.h"

namespace {

RecordingViewer* gViewer = nullptr;
// Script and log behind the printers gViewer makes. Tests that build their own ScriptedPrinter use
// local ones instead.
PrinterScript gScript;
PrinterLog gLog;

using R = viewer::PrinterResolution;

// Answers the next warning and keeps its text.
kit::ModalStep TakeWarning(std::vector<std::string>& texts) {
  // The step runs later, when a box comes up, and holds the list by reference, so the list must
  // outlive it. The text is read before the click that answers the box.
  return kit::script::Do([&texts](kit::Dialog& box) {
    texts.push_back(box.FindPaneAs<kit::StaticText>(1).GetText());
    box.FindPaneAs<kit::Control>(2).SimulateClick();
  });
}

// The printers made from now on follow the script as it is now.
void Rescript() {
  // The lambda captures nothing and reads the global script when it is called, so changes made
  // between this call and the making of a printer count too.
  gViewer->SetPrinterFactory([] { return std::make_unique<ScriptedPrinter>(gScript, gLog); });
}

}  // namespace

class PrintingTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before each test function, so no script setting or dialog count carries over
  // from one test to the next.
  void init() {
    gScript = PrinterScript{};
    gLog = PrinterLog{};
    Rescript();
  }

  void ThePrinterResolution() {
    // An empty minimum or maximum stands for a printer that gives no such answer. With found false
    // the last two fields are not looked at.
    struct Case {
      const char* name;
      std::vector<R> listed;
      std::optional<R> minimum, maximum, readBack;
      bool found;
      R chosen;
      bool set;
    };
    // A lone entry is taken whatever the limits say: 300 x 600 wins although both limits are 600 x
    // 600. With several entries the minimum is tried against the list, then the maximum; 300 and
    // 2400 against a list of 600 and 1200 find nothing.
    const Case cases[] = {
        {"a single resolution, not square",
         {{300, 600}},
         R{600, 600},
         R{600, 600},
         {},
         true,
         {300, 600},
         true},
        {"the minimum square one when listed",
         {{1200, 1200}, {300, 300}, {600, 600}},
         R{300, 300},
         R{1200, 1200},
         {},
         true,
         {300, 300},
         true},
        {"else the maximum square one",
         {{600, 600}, {1200, 1200}},
         R{300, 300},
         R{1200, 1200},
         {},
         true,
         {1200, 1200},
         true},
        {"no minimum answer, the maximum",
         {{600, 600}, {1200, 1200}},
         {},
         R{1200, 1200},
         {},
         true,
         {1200, 1200},
         true},
        {"neither listed",
         {{600, 600}, {1200, 1200}},
         R{300, 300},
         R{2400, 2400},
         {},
         false,
         {},
         false},
        {"no maximum answer", {{600, 600}, {1200, 1200}}, R{300, 300}, {}, {}, false, {}, false},
        {"another resolution read back",
         {{600, 600}},
         {},
         {},
         R{300, 300},
         true,
         {600, 600},
         false},
    };
    for (const Case& c : cases) {
      PrinterScript script;
      script.listed = c.listed;
      script.minimum = c.minimum;
      script.maximum = c.maximum;
      script.readBack = c.readBack;
      PrinterLog log;
      ScriptedPrinter printer(script, log);
      R chosen;
      QVERIFY2(viewer::FindPrinterResolution(printer, chosen) == c.found, c.name);
      if (!c.found) continue;
      QVERIFY2(chosen == c.chosen, c.name);
      // Setting succeeds only if the printer reads back what was chosen: in the last case 600 is
      // set and 300 comes back, so the answer is false.
      QVERIFY2(viewer::SetPrinterResolution(printer, chosen) == c.set, c.name);
    }
    PrinterScript none;
    // The one listed resolution would be chosen if listing worked, so the failure comes from this
    // flag alone.
    none.canList = false;
    none.listed = {{300, 300}};
    PrinterLog log;
    ScriptedPrinter unlisted(none, log);
    R chosen;
    QVERIFY(!viewer::FindPrinterResolution(unlisted, chosen));
  }

  void ACommandThatCannotFixTheResolutionWarnsAndPrintsNothing() {
    std::vector<std::string> warnings;
    // Neither 300 nor 2400 is in the list, so the command stops at finding a resolution. It still
    // returns true: the result does not tell whether anything was printed.
    gScript.listed = {{600, 600}, {1200, 1200}};
    gScript.minimum = R{300, 300};
    gScript.maximum = R{2400, 2400};
    kit::QueueModalScript({TakeWarning(warnings)});
    QVERIFY(gViewer->ObeyCommand(kit::kCmdPrint, nullptr));
    // With a single entry the search now succeeds despite the old limits left in the script, and
    // the differing read-back makes the setting step fail instead.
    gScript.listed = {{600, 600}};
    gScript.readBack = R{300, 300};
    Rescript();
    kit::QueueModalScript({TakeWarning(warnings)});
    QVERIFY(gViewer->ObeyCommand(kit::kCmdPrintOne, nullptr));
    kit::ClearModalScripts();
    QCOMPARE(warnings, (std::vector<std::string>{"Failed to Get Printer Resolution",
                                                 "Failed to Set Printer Resolution"}));
    // Both commands gave up before the print dialog, so the resolution has to be settled ahead of
    // it.
    QCOMPARE(gLog.printDialogs, 0);
    QVERIFY(!gViewer->IsPrintPending());
    QVERIFY(!gViewer->IsPrintStatusShown());
  }

  // The dialog count in gLog runs on through the whole test: 1 after the refused dialog, 2 after
  // the accepted one, still 2 after Print One, 3 at the end.
  void PrintDialogsAndAPrintThatWaitsForThePage() {
    gScript.listed = {{600, 600}};
    QVERIFY(gViewer->ObeyCommand(kit::kCmdPageSetup, nullptr));
    QCOMPARE(gLog.pageSetupDialogs, 1);

    // A refused dialog is counted but leaves no print waiting and no status window.
    gScript.printAnswer = false;
    Rescript();
    QVERIFY(gViewer->ObeyCommand(kit::kCmdPrint, nullptr));
    QCOMPARE(gLog.printDialogs, 1);
    QVERIFY(!gViewer->IsPrintPending());
    QVERIFY(!gViewer->IsPrintStatusShown());

    // No page is shown: the print waits with its status window up.
    gScript.printAnswer = true;
    Rescript();
    QVERIFY(gViewer->ObeyCommand(kit::kCmdPrint, nullptr));
    QCOMPARE(gLog.printDialogs, 2);
    QVERIFY(gViewer->IsPrintPending());
    QVERIFY(gViewer->IsPrintStatusShown());
    QVERIFY(gViewer->PrintSpecification() != nullptr);
    // Closing the page also drops the waiting print and its status window, so the next command
    // starts with nothing pending.
    gViewer->ClosePage();
    QVERIFY(!gViewer->IsPrintPending());
    QVERIFY(!gViewer->IsPrintStatusShown());

    // Print One asks no dialog: pages 1 to 9999, one copy.
    QVERIFY(gViewer->ObeyCommand(kit::kCmdPrintOne, nullptr));
    QCOMPARE(gLog.printDialogs, 2);
    QCOMPARE(gLog.firstPage, 1);
    QCOMPARE(gLog.lastPage, 9999);
    QCOMPARE(gLog.copies, 1);
    QVERIFY(gViewer->IsPrintPending());
    // Clears the print that waits, so that the last check speaks for the fitted command alone.
    gViewer->ClosePage();

    // Fitted to the page: nothing to fit without a page.
    QVERIFY(gViewer->ObeyCommand(11295, nullptr));
    QCOMPARE(gLog.printDialogs, 3);
    QVERIFY(!gViewer->IsPrintPending());
  }

  void ThePrintoutIsTheEnginesPageOnePrinterDotAPixel() {
    using namespace roamtest;
    // A page of 600 x 450 pixels at 300 dpi printed on pages of one inch
    // square: two panels across, two down.
    CScriptedMessageBoxes boxes;
    Input input;
    PgbLayout layout = Layout(
        600, 450, {Channel(kCyan, Shapes(600, 450, 3)), Channel(kBlack, Shapes(600, 450, 4))});
    // The same 300 goes to the job, the display resolution and the printer below; only then does
    // one page pixel fall on one printer dot.
    layout.xResolution = layout.yResolution = 300;
    input.WritePgb("Page.pgb", layout);
    CRoamJobs jobs;
    AddJob(jobs, {{"Page.pgb", 0, kCyan}, {"Page.pgb", 1, kBlack}}, 600, 450, 12, 300);
    CRIPRoamManager roam;
    QVERIFY(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
    QVERIFY(roam.SelectZoomLevel(roam.GetActualPixelsLevel()));
    QVERIFY(roam.SetDisplayResolution(300, 300));
    bool changed = false;
    // The level and resolution chosen above are pending until this call, so it has to come before
    // the expected image is assembled.
    QVERIFY(roam.ApplyPendingView(changed));

    CRoamView view;
    // Deliberately not the size of a 300 x 300 panel, so the later size check shows that printing
    // puts the view back.
    view.resize(250, 200);
    view.show();
    view.AttachRoamManager({.roam = &roam});
    view.UpdatePageGeometry(GeometryChange::kZoom);
    Image expected;
    // Taken from the engine before anything is printed, as the reference for both the received
    // panels and the PDF.
    QVERIFY(AssembleView(roam, expected));
    QCOMPARE(expected.width, 600);

    QTemporaryDir dir;
    PrinterScript script;
    script.pdfPath = dir.filePath("print.pdf").toStdString();
    PrinterLog log;
    ScriptedPrinter printer(script, log);
    // Set directly, without the search for a resolution, so the script needs no list.
    QVERIFY(printer.SetPageResolution({300, 300}));
    QVERIFY(viewer::PrintRoamPanels(view, printer, "Page"));
    QCOMPARE(log.pages, 4);
    QCOMPARE(int(log.panels.size()), 4);
    QVERIFY(log.ended);
    QCOMPARE(view.size(), QSize(250, 200));

    // What the printer received, panel by panel, against the engine; beyond
    // the page white, the page's edge line aside.
    auto onEdge = [](int panel, int x, int y) {
      // Row 450 of the page is row 150 of panels 2 and 3. Column 600 would be x 300 of panels 1
      // and 3, past their last pixel at 299, so that test leaves out no pixel here.
      return (panel % 2) * 300 + x == 600 || (panel / 2) * 300 + y == 450;
    };
    auto expectedAt = [&](int panel, int x, int y) -> uint32_t {
      // Panels run left to right, then down. In panel 3, (10, 20) is page pixel (310, 320), while
      // (10, 200) falls on row 500, below the page's 450 rows, and must be white.
      const int px = (panel % 2) * 300 + x, py = (panel / 2) * 300 + y;
      return px < 600 && py < 450 ? expected.At(px, py) : 0xFFFFFFu;
    };
    for (int panel = 0; panel < 4; ++panel) {
      const QImage& image = log.panels[static_cast<size_t>(panel)];
      QCOMPARE(image.size(), QSize(300, 300));
      int differing = 0;
      for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
          if (!onEdge(panel, x, y) && (image.pixel(x, y) & 0xFFFFFFu) != expectedAt(panel, x, y)) {
            // Only the first five differences of a panel are logged; the count goes on, so the
            // comparison after the loops reports the full number.
            if (differing < 5)
              qWarning("panel %d (%d, %d): %06x for %06x", panel, x, y,
                       image.pixel(x, y) & 0xFFFFFFu, expectedAt(panel, x, y));
            ++differing;
          }
      QCOMPARE(differing, 0);
    }

    // Ghostscript draws the PDF back at 300 dpi: the same pixels.
    const std::string out = dir.filePath("page%d.png").toStdString();
    // At 300 dpi a page one inch square comes out as 300 x 300 pixels, which lets expectedAt serve
    // unchanged. The test needs gs on the path.
    QVERIFY(Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r300 -sOutputFile='" + out +
                  "' '" + script.pdfPath + "'"));
    for (int panel = 0; panel < 4; ++panel) {
      // Ghostscript numbers its output files from 1, the panels count from 0. A file that is
      // absent loads as a null image, which the size check catches.
      const QImage page(dir.filePath(QString("page%1.png").arg(panel + 1)));
      QCOMPARE(page.size(), QSize(300, 300));
      int differing = 0;
      for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
          const uint32_t drawn = page.pixel(x, y) & 0xFFFFFFu;
          if (onEdge(panel, x, y) || drawn == expectedAt(panel, x, y)) continue;
          if (differing < 5)
            qWarning("page %d (%d, %d): %06x for %06x", panel + 1, x, y, drawn,
                     expectedAt(panel, x, y));
          ++differing;
        }
      QCOMPARE(differing, 0);
    }
    // Parts the view from the engine while both still exist.
    view.DetachRoamManager();
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<PrintingTest>(argc, argv, gViewer);
}

#include "PrintingTest.moc"
