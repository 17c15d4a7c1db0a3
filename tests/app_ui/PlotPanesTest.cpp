// The data-set editors' plots in their windows: pane 81 of each editor is
// its plot view, and the editor call-backs hand it the record to show; the
// spectral editors show the plot's scale in static text 82.

#include <QTemporaryDir>
#include <QtTest>

#include "RecordingViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "colour/InkSpectraManager.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/ViewerPanes.h"
#include "views/qt/PlotViews.h"

namespace {

// Null until RunViewerTest, which main hands it to, has set it; the tests use it without a check.
RecordingViewer* gViewer = nullptr;
namespace ds = viewer::dataset;
namespace vl = viewer::layout;

// Neither the window nor the lookup is checked, so the editor in question has to be shown before
// its pane is asked for.
template <typename T>
T& PaneOf(kit::PaneIDT window, kit::PaneIDT pane) {
  return gViewer->FindWindow(window)->FindPaneAs<T>(pane);
}

SEditorState Shown() {
  SEditorState state;
  state.shown = 1;
  return state;
}

}  // namespace

class PlotPanesTest : public QObject {
  Q_OBJECT
 private slots:
  // Each block fills a data set, hands it to its editor and reads the result back from the panes,
  // not from the set.
  void EditorsHandTheirRecordsToThePlots() {
    DotGainSet gain;
    gain.GetEntry(0).SetEnabled(true);
    gain.SetActiveColor(0);
    gViewer->ShowDotGainEditor(Shown(), gain);
    auto& gainView = PaneOf<CGainView>(vl::kDotGainWindow, ds::kPlotView);
    QCOMPARE(gainView.ActiveIndex(), 0);
    // Colour 0 stays the active one and only its enabled flag drops, which is to turn the view's
    // index from 0 to -1. The reference taken after the first show is used again, so the second
    // show must keep the same pane.
    gain.GetEntry(0).SetEnabled(false);
    gViewer->ShowDotGainEditor(Shown(), gain);
    QCOMPARE(gainView.ActiveIndex(), -1);

    ToneCurveSet tones;
    ToneCurve& curve = tones.GetCurve(0);
    while (curve.GetPointCount() > 0) curve.RemovePoint(0);
    // The curve was emptied first, so indices 0 to 2 are the next free ones and the count of 3 is
    // exact: (0, 0), (40, 30), (80, 60).
    for (int32_t i = 0; i < 3; ++i) QVERIFY(curve.InsertPoint(i, float(i * 40), float(i * 30)));
    gViewer->ShowToneCurveEditor(Shown(), tones);
    const ToneCurve& shown = PaneOf<CCurveView>(vl::kToneCurveWindow, ds::kPlotView).Curve();
    QCOMPARE(shown.GetPointCount(), 3);

    SpectralDataSet inks;
    inks.SetDefaultInks();
    inks.SetActiveSample(1);
    inks.GetSample(1).SetValue(5, 1.25);
    SSpectralEditorView ink;
    ink.state = Shown();
    // The set goes in by pointer and must outlive the call that shows it.
    ink.inks = &inks;
    ink.devices = gViewer->GetMeasuringDevices();
    gViewer->ShowSpectralEditor(ink);
    QCOMPARE(PaneOf<CSpectralView>(vl::kSpectralWindow, ds::kPlotView).Scale(), 2);
    QCOMPARE(PaneOf<kit::StaticText>(vl::kSpectralWindow, ds::kPlotText).GetText(),
             std::string("2"));

    SpectralDataSet light;
    light.SetDefaultInks();
    // Here sample 0 is changed without choosing an active sample; its 150.5 is expected as the
    // whole number 151.
    light.GetSample(0).SetValue(10, 150.5);
    SLightSourceEditorView lamp;
    lamp.state = Shown();
    lamp.lightSource = &light;
    lamp.devices = gViewer->GetMeasuringDevices();
    gViewer->ShowLightSourceEditor(lamp);
    QCOMPARE(PaneOf<kit::StaticText>(vl::kLightSourceWindow, ds::kPlotText).GetText(),
             std::string("151"));
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<PlotPanesTest>(argc, argv, gViewer);
}

#include "PlotPanesTest.moc"
