// The data-set editors' plots on the toolkit, offscreen: the dot-gain plot
// of the screen files the program ships (written by the screen-files tool
// into the application's data folder, where the view finds them) and the
// tone-curve and spectral plots against reviewed golden images; the classes
// built from a layout; and the threshold orders of the shipped screens.
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/support/GoldenImage.h"
#include "tools/screen-files/ScreenOrders.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/PlotViews.h"

namespace {

// The application folder of this run, set before anything asks for it.
std::filesystem::path gHome;

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the port's store in a colour.
int CountColour(const kit::PixelPort& port, QRgb colour) {
  const QImage image = port.Store().Image();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == colour;
  return count;
}

DotGainSet OneEntrySet(bool enabled) {
  DotGainSet set;
  DotGainEntry& entry = set.GetEntry(0);
  entry.SetEnabled(enabled);
  entry.laserDot = 0.6f;
  entry.exposure = 0.0f;
  set.SetActiveColor(0);
  return set;
}

bool Golden(QWidget& widget, const char* name) {
  const int scale = int(std::round(widget.devicePixelRatioF()));
  QString report;
  const bool same = kit::testing::MatchesGolden(Grab(widget), {}, "tests/views_qt/golden",
                                                QString("%1-x%2").arg(name).arg(scale), report);
  if (!same) qWarning("%s", qPrintable(report));
  return same;
}

}  // namespace

class PlotViewsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    const std::filesystem::path data = gHome / "Data";
    std::filesystem::create_directories(data);
    QVERIFY(screenfiles::WriteScreenFile((data / "AM.scn").string(),
                                         screenfiles::ClusteredDotOrder(16)));
    QVERIFY(screenfiles::WriteScreenFile((data / "FM.scn").string(),
                                         screenfiles::DispersedDotOrder(16)));
  }

  void GoldenDotGainPlotOfTheShippedScreens() {
    QWidget host;
    host.resize(200, 200);
    CGainView view(&host, plotview::kPlotPane);
    view.setGeometry(0, 0, 200, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(view.CellSize(GainScreen::kAM), 16);
    QCOMPARE(view.CellSize(GainScreen::kFM), 16);

    view.SetDotGainSet(OneEntrySet(true));
    QVERIFY(view.HasPendingUpdate());
    view.UpdatePort();
    // The dispersed screen gains more than the clustered one at mid-tones.
    const float fm = view.Curve(GainScreen::kFM).Table()[128];
    const float am = view.Curve(GainScreen::kAM).Table()[128];
    QVERIFY2(fm > am && am > 0.5f, qPrintable(QString("FM %1, AM %2").arg(fm).arg(am)));
    QVERIFY(CountColour(view, 0xFF0000) > 150);
    QVERIFY(CountColour(view, 0x0000FF) > 150);
    QVERIFY(Golden(view, "plot-gain"));

    // A disabled entry: the axes and the diagonal only.
    view.SetDotGainSet(OneEntrySet(false));
    view.UpdatePort();
    QCOMPARE(CountColour(view, 0xFF0000), 0);
    QCOMPARE(CountColour(view, 0x0000FF), 0);
    // The axes (200 and 199 more) and the diagonal, which shares its lower corner.
    QCOMPARE(CountColour(view, 0x000000), 200 + 199 + 199);
  }

  void GoldenToneCurveAndSpectrum() {
    QWidget host;
    host.resize(460, 200);
    CCurveView curve(&host, plotview::kPlotPane);
    curve.setGeometry(0, 0, 200, 200);
    CSpectralView spectrum(&host, plotview::kPlotPane);
    spectrum.setGeometry(210, 0, 250, 150);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    ToneCurve tone;
    tone.SetRange(100);
    for (auto [in, out] : {std::pair{0.f, 0.f}, {25.f, 35.f}, {50.f, 62.f}, {100.f, 100.f}})
      QVERIFY(tone.InsertPoint(tone.GetPointCount(), in, out));
    curve.SetCurve(tone);
    curve.UpdatePort();
    QVERIFY(Golden(curve, "plot-tone"));

    // A cyan ink's reflectance: high in the blues, low in the reds; two
    // bands unset.
    SpectralSample sample;
    for (int32_t band = 0; band < kSpectralBands; ++band)
      sample.SetValue(band, 0.05 + 0.8 / (1.0 + std::exp((band - 14) / 2.5)));
    sample.SetValue(20, -1.0);
    sample.SetValue(21, -1.0);
    QCOMPARE(spectrum.SetSpectrum(sample), 1);
    spectrum.UpdatePort();
    QVERIFY(Golden(spectrum, "plot-spectrum"));
    // The axes follow the frame: 248 wide and 148 high.
    const QImage image = spectrum.Store().Image();
    QCOMPARE(image.pixel(248, 148) & 0xFFFFFF, 0u);
    QCOMPARE(image.pixel(0, 0) & 0xFFFFFF, 0u);
    QCOMPARE(image.pixel(249, 148) & 0xFFFFFF, 0xFFFFFFu);
  }

  void ClassesComeFromTheRegistrar() {
    plotview::RegisterPlotViewClasses();
    QWidget parent;
    const QRect frame(10, 10, 200, 200);
    QVERIFY(dynamic_cast<CCurveView*>(kit::Registrar::CreatePane(
        {.classId = plotview::kCurveViewClass, .id = 81, .frame = frame}, &parent)));
    QVERIFY(dynamic_cast<CSpectralView*>(kit::Registrar::CreatePane(
        {.classId = plotview::kSpectralViewClass, .id = 81, .frame = frame}, &parent)));
    auto* gain = dynamic_cast<CGainView*>(kit::Registrar::CreatePane(
        {.classId = plotview::kGainViewClass, .id = 81, .frame = frame}, &parent));
    QVERIFY(gain);
    QCOMPARE(gain->geometry(), frame);
    // Made as its window is set up, it has read the screen files.
    QVERIFY(gain->IsLoaded(GainScreen::kAM));
    QVERIFY(gain->IsLoaded(GainScreen::kFM));
  }

  void ShippedOrdersTurnEveryCellOnOnce() {
    const screenfiles::CellOrder am = screenfiles::ClusteredDotOrder(16);
    const screenfiles::CellOrder fm = screenfiles::DispersedDotOrder(16);
    for (const screenfiles::CellOrder* order : {&am, &fm}) {
      QCOMPARE(order->x.size(), size_t{256});
      QCOMPARE(order->y.size(), size_t{256});
      std::set<std::pair<int, int>> cells;
      for (size_t i = 0; i < 256; ++i) {
        QVERIFY(order->x[i] < 16 && order->y[i] < 16);
        cells.insert({order->x[i], order->y[i]});
      }
      QCOMPARE(cells.size(), size_t{256});
      QCOMPARE(screenfiles::ScreenFileBytes(*order).size(), size_t{1024});
    }
    // The clustered dot grows outwards from the centre as one blob: each
    // cell touches one turned on before it.
    double last = 0;
    for (size_t i = 0; i < 256; ++i) {
      const double dx = am.x[i] + 0.5 - 8, dy = am.y[i] + 0.5 - 8;
      QVERIFY(dx * dx + dy * dy >= last);
      last = dx * dx + dy * dy;
      bool touches = i == 0;
      for (size_t j = 0; j < i && !touches; ++j)
        touches = std::abs(am.x[i] - am.x[j]) <= 1 && std::abs(am.y[i] - am.y[j]) <= 1;
      QVERIFY2(touches, qPrintable(QString::number(i)));
    }
    // The dispersed order: the first 4, 16 and 64 cells lie on square
    // lattices of 8, 4 and 2 cells' pitch.
    for (auto [count, pitch] : {std::pair{4, 8}, {16, 4}, {64, 2}})
      for (int i = 0; i < count; ++i)
        QVERIFY2(fm.x[size_t(i)] % pitch == 0 && fm.y[size_t(i)] % pitch == 0,
                 qPrintable(QString("%1 of %2").arg(i).arg(count)));
  }
};

int main(int argc, char** argv) {
  gHome = std::filesystem::temp_directory_path() /
          ("plot-views-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(gHome);
  setenv("VIEWER_HOME", gHome.c_str(), 1);
  const int result = kit::testing::RunQtTest<PlotViewsTest>(argc, argv);
  std::filesystem::remove_all(gHome);
  return result;
}

#include "PlotViewsTest.moc"
