// A remote session over a page the user measures: the page shown by VIEW
// (and the one closed by DELT) has the Hand Tool, and the tools palette's
// buttons and the Tools menu show it, not the measuring tool chosen before;
// the measuring tools are offered as soon as VIEW has shown the page, and
// no longer once DELT has closed it.

#include <QtTest>
#include <string>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "app/ui/ViewerLayouts.h"
#include "platform/files/Volumes.h"
#include "platform/remote/RemoteSocket.h"
#include "tests/support/RemoteRecordWriter.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Menus.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
QString gInputFolder;

constexpr kit::CommandT kDensityTool = 256;
constexpr kit::PaneIDT kDensityButton = 7;  // panes 2 to 8: commands 251 to 257
constexpr int32_t kHandTool = 3;

int32_t Send(const char (&command)[5], const remotetest::Bytes& record = {0xDE, 0xAD, 0xBE, 0xEF}) {
  return gViewer->SetAEProperty(platform::RemoteCommandCode(command), record);
}

kit::WindowBase& Palette() {
  return *gViewer->FindWindow(viewer::layout::kToolsPalette);
}

// Which tool the palette's buttons and the Tools menu show: the command of
// the one pressed and marked, 0 for none; -1 when they disagree.
int ShownMeasuringTool() {
  int pressed = 0;
  int marked = 0;
  for (kit::PaneIDT pane = 2; pane <= 8; ++pane) {
    if (Palette().FindPaneAs<kit::Control>(pane).GetValue() != 0) pressed = 249 + pane;
    if (gViewer->GetMenuBar().FindAction(249 + pane)->isChecked()) marked = 249 + pane;
  }
  return pressed == marked ? pressed : -1;
}

// The Density Measurement Tool is offered in the palette and the menu.
bool DensityToolOffered() {
  return Palette().FindPane(kDensityButton).Widget()->isEnabled() &&
         gViewer->GetMenuBar().FindAction(kDensityTool)->isEnabled();
}

}  // namespace

class RemoteViewToolTest : public QObject {
  Q_OBJECT
 private slots:
  void MeasureThenViewAndDeleteRemotely() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 2);
    QVERIFY(gViewer->IsPageShown());
    gViewer->ObeyCommand(kDensityTool, nullptr);
    QCOMPARE(ShownMeasuringTool(), kDensityTool);
    QCOMPARE(Palette().FindPaneAs<kit::Control>(kDensityButton).GetValue(), 1);

    const remotetest::Sender sender;
    const std::optional<std::string> folder =
        platform::PosixToHfs(gInputFolder.toStdString() + "/");
    QVERIFY(folder);
    QCOMPARE(Send("VERS", sender.Version()), 0);
    QCOMPARE(Send("SCRT", sender.Handshake()), 0);
    QCOMPARE(Send("CREA", sender.Create(*folder, remotetest::kCreateTIFF, "Proof", "%j_p%i.tif")),
             0);
    QCOMPARE(Send("INIT"), 0);
    QCOMPARE(Send("ADD1", sender.AddFile("Sample_p1.tif")), 0);
    QCOMPARE(Send("CMMT"), 0);
    QCOMPARE(Send("VIEW"), 0);
    QVERIFY(gViewer->IsPageShown());
    QCOMPARE(static_cast<int32_t>(gViewer->RoamView().GetSelectedTool()), kHandTool);
    QCOMPARE(ShownMeasuringTool(), 0);
    QVERIFY(DensityToolOffered());

    // The palette's tool chosen again measures; DELT closes the page and
    // leaves no tool shown.
    gViewer->ObeyCommand(kDensityTool, nullptr);
    QCOMPARE(ShownMeasuringTool(), kDensityTool);
    QCOMPARE(Send("DELT"), 0);
    QVERIFY(!gViewer->IsPageShown());
    QCOMPARE(ShownMeasuringTool(), 0);
    QVERIFY(!DensityToolOffered());
  }
};

int main(int argc, char** argv) {
  return RunOverSampleInput(argc, argv, [&](CVeltraneUI& app) {
    gViewer = &app;
    gInputFolder = qEnvironmentVariable("VIEWER_HOME") + "/Samples/TIFF/Input";
    RemoteViewToolTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "RemoteViewToolTest.moc"
