// Swatches, the readout rows views and the status lamp offscreen: rows
// built only when the channel count changes, the named entries in order,
// the screens' "-.--", and the lamp against golden images and its blinking
// under a manual clock.
#include <QtTest>

#include "platform/clock/Ticks.h"
#include "tests/support/GoldenImage.h"
#include "tests/views/UsNumbers.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/ColorPanes.h"
#include "views/qt/OffscreenView.h"
#include "views/qt/ReadoutPanels.h"
#include "views/qt/TrafficLights.h"

using viewstest::UsNumbers;

namespace {

// A rows view with its hidden template panes, as the palette lays it out.
template <class View>
View* MakeRows(QWidget* parent, kit::PaneIDT id, int columns) {
  auto* view = kit::MakeChild<View>(parent, id);
  view->setGeometry(0, 0, 260, 4);
  for (int c = 0; c < columns; ++c) {
    auto* model = kit::MakeChild<kit::StaticText>(view, id + 1 + 10 * c, c == 4 ? "deg" : "");
    model->setGeometry(4 + 50 * c, 4, 48, 14);
    model->hide();
  }
  return view;
}

}  // namespace

class ReadoutsTest : public QObject {
  Q_OBJECT
 private slots:
  void SwatchesStartRed() {
    QWidget host;
    kit::Registrar::RegisterStandardClasses();
    colorpane::RegisterColorPaneClasses();
    offscreen::RegisterOffscreenViewClass();
    kit::BuildPanes({{.classId = colorpane::kColorPaneClass, .id = 501, .frame = QRect(0, 0, 8, 8)},
                     {.classId = colorpane::kColorViewClass, .id = 67, .frame = QRect(8, 0, 8, 8)},
                     {.classId = offscreen::kOffscreenViewClass, .id = 5}},
                    &host);
    auto& pane = kit::FindPaneIn(&host, 501, kit::kErrNilPointer);
    auto* swatch = dynamic_cast<CColorPane*>(&pane);
    QVERIFY(swatch);
    QCOMPARE(swatch->GetColor(), colorpane::kInitialColor);
    const QImage red = swatch->grab().toImage();
    QCOMPARE(red.pixel(4, 4), qRgb(255, 0, 0));
    QCOMPARE(red.pixel(0, 0), qRgb(0, 0, 0));  // framed
    swatch->SetColor({0, 0, 65535});
    QCOMPARE(swatch->grab().toImage().pixel(4, 4), qRgb(0, 0, 255));
    QVERIFY(COffscreenView::DrawsThroughBuffer(0x0922, true));
    QVERIFY(!COffscreenView::DrawsThroughBuffer(0x0922, false));
    QVERIFY(!COffscreenView::DrawsThroughBuffer(0x1040, true));
  }

  void RowsAreBuiltWhenTheCountChanges() {
    UsNumbers us;
    QWidget host;
    auto* values = MakeRows<CNDenView>(&host, 650, 3);
    DensityReadings entries{};
    entries[0] = {"Cyan", 12.5f};
    entries[1] = {nullptr, 99};  // an empty entry before a named one
    entries[2] = {"Black", 40};
    values->SetValues(entries, "%", false);
    QCOMPARE(values->RowCount(), 2);
    QCOMPARE(values->Image().height(), 4 + 2 * readout::kRowHeight);
    QCOMPARE(values->Text(0, 0), std::string("Cyan"));
    QCOMPARE(values->Text(0, 1), std::string("12.5"));
    QCOMPARE(values->Text(1, 0), std::string("Black"));
    QCOMPARE(values->Text(1, 2), std::string("%"));
    entries[2].value = 41;
    values->SetValues(entries, "", true);
    QCOMPARE(values->RowBuilds(), 1);
    QCOMPARE(values->Text(1, 1), std::string("41"));
    // No named entries: no rows, and the image shrinks back.
    values->SetValues(DensityReadings{}, "", true);
    QCOMPARE(values->RowCount(), 0);
    QCOMPARE(values->Image().height(), 4);

    auto* screens = MakeRows<CNScnView>(&host, 450, 5);
    ScreenReadings readings{};
    readings[0] = {"Cyan", 150, 0};
    readings[1] = {"Magenta", 0, 45};
    screens->SetValues(readings, "lpi");
    QCOMPARE(screens->Text(0, 1), std::string("150.00"));
    QCOMPARE(screens->Text(0, 3), std::string("0.00"));
    QCOMPARE(screens->Text(1, 1), std::string("-.--"));
    QCOMPARE(screens->Text(1, 3), std::string("-.--"));
    QCOMPARE(screens->Text(1, 4), std::string("deg"));
  }

  void LampDrawsItsCircle() {
    QWidget host;
    host.resize(40, 20);
    auto* lamp = kit::MakeChild<CTrafficLights>(&host, 251);
    lamp->setGeometry(0, 0, 30, 12);
    host.show();
    lamp->SetState(true, LampColor::kRed, false);
    lamp->UpdatePort();
    const QImage& store = lamp->Store().Image();
    QCOMPARE(store.pixel(15, 6) & 0xFFFFFF, 0xFF0000u);                     // centre
    QCOMPARE(store.pixel(11, 6) & 0xFFFFFF, 0u);                            // left edge of radius 4
    QCOMPARE(store.pixel(10, 6) & 0xFFFFFF, store.pixel(0, 0) & 0xFFFFFF);  // outside
    const QImage image = lamp->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QString report;
    const QString name = QString("lamp-x%1").arg(qRound(lamp->devicePixelRatioF()));
    QVERIFY2(kit::testing::MatchesGolden(image, {}, "tests/views_qt/golden", name, report),
             qPrintable(report));
    lamp->SetState(false, LampColor::kRed, false);
    lamp->UpdatePort();
    QCOMPARE(lamp->Store().Image().pixel(15, 6), lamp->Store().Image().pixel(0, 0));
  }

  void LampBlinksBySixtyTicks() {
    platform::ManualTicks ticks;
    QWidget host;
    auto* lamp = kit::MakeChild<CTrafficLights>(&host, 251);
    lamp->setGeometry(0, 0, 30, 12);
    host.show();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    lamp->SetState(true, LampColor::kAmber, true);
    QVERIFY(lamp->IsLit());
    QVERIFY(lamp->IsIdling());
    // Idlers run at most once per sleep time (6 ticks), so the clock moves
    // in steps of at least that.
    ticks.Advance(30);
    kit::EventLoopPasses::RunPass();
    QVERIFY(lamp->IsLit());
    ticks.Advance(30);
    kit::EventLoopPasses::RunPass();
    QVERIFY(!lamp->IsLit());  // dark after 60 ticks
    ticks.Advance(59);
    kit::EventLoopPasses::RunPass();
    QVERIFY(!lamp->IsLit());
    ticks.Advance(1);
    lamp->SpendTime();
    QVERIFY(lamp->IsLit());  // lit again after 120
    // A steady state stops it lit.
    lamp->SetState(true, LampColor::kGreen, false);
    QVERIFY(lamp->IsLit());
    QVERIFY(!lamp->IsIdling());
    ticks.Advance(600);
    kit::EventLoopPasses::RunPass();
    QVERIFY(lamp->IsLit());
  }
};

KIT_QTEST_MAIN(ReadoutsTest)
#include "ReadoutsTest.moc"
