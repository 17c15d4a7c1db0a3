// The overview panes in the whole Viewer over its bundled sample input: both
// are built from the layouts and attached when a page is shown, the side
// panel's builds its thumbnail in idle time, and Copy puts that thumbnail on
// the clipboard (disabled until there is one).

#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/Services.h"
#include "views/qt/NavgView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;

CNavgView& MainOverview() {
  return gViewer->GetMainWindow().FindPaneAs<CNavgView>(mp::kMainOverview);
}

bool CopyEnabled() {
  kit::CommandStatus status;
  status.enabled = true;
  gViewer->FindCommandStatus(kit::kCmdCopy, status);
  return status.enabled;
}

}  // namespace

class NavgCopyTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(WaitForSampleJobs(*gViewer)); }

  void BothPanesAttachAndCopyTakesTheThumbnail() {
    CNavgView& overview = MainOverview();
    QVERIFY(overview.IsPrimary());
    kit::WindowBase* window = gViewer->FindWindow(viewer::layout::kOverviewWindow);
    QVERIFY(window);
    CNavgView& windowPane = window->FindPaneAs<CNavgView>(1);
    QVERIFY(!windowPane.IsPrimary());
    QVERIFY(!overview.IsAttached());
    QVERIFY(!CopyEnabled());

    gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup).ChooseItem(2);
    gViewer->GetMainWindow().FindPaneAs<kit::Control>(mp::kViewPageButton).SimulateClick();
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
    QVERIFY(overview.IsAttached());
    QVERIFY(windowPane.IsAttached());
    QCOMPARE(overview.GetRoamManager(), gViewer->GetRoamManager());

    for (int pass = 0; pass < 3000 && !overview.IsThumbnailReady(); ++pass) {
      kit::EventLoopPasses::RunPass();
      QCoreApplication::processEvents();
    }
    QVERIFY(overview.IsThumbnailReady());
    QVERIFY(CopyEnabled());
    QVERIFY(gViewer->ObeyCommand(kit::kCmdCopy, nullptr));
    const QImage copied = kit::ImageFromClipboard().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!copied.isNull());
    QCOMPARE(copied, overview.CreateImage());

    QVERIFY(gViewer->ClosePage());
    QVERIFY(!overview.IsAttached());
    QVERIFY(!windowPane.IsAttached());
    QVERIFY(!CopyEnabled());
  }
};

int main(int argc, char** argv) {
  return ExecOverSampleInput<NavgCopyTest>(argc, argv, gViewer);
}

#include "NavgCopyTest.moc"
