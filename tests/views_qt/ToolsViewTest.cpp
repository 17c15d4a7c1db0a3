// The tools palette offscreen: the panels its display operations bring
// forward and fill, the live-row radios and unit popup, the channel panels
// for four and five channels and the rows that scroll for many more, and a
// real bar code read shown in its result panel.
#include <QLabel>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "barcode/BarCodeInformation.h"
#include "barcode/BarCodeView.h"
#include "tests/barcode/StripRenderer.h"
#include "tests/barcode/Symbols.h"
#include "tests/views/UsNumbers.h"
#include "tests/views_qt/ToolsPalette.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/ColorPanes.h"
#include "views/qt/HelpControls.h"
#include "views/qt/ReadoutPanels.h"

using viewstest::UsNumbers;

namespace {

// One notch of the wheel towards the user, to the widget under the pointer
// and up through its parents until one takes it, as the window system's
// wheel events go.
void TurnWheelAt(QWidget& under, QPoint global) {
  for (QWidget* w = &under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    QWheelEvent wheel(w->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    if (wheel.isAccepted()) break;
  }
  QCoreApplication::processEvents();
}

// The palette in its own active window.
struct Palette : viewsqttest::ToolsPalette {
  Palette() : ToolsPalette(Focus::kActivate) {}
};

}  // namespace

class ToolsViewTest : public QObject {
  Q_OBJECT
 private slots:
  void LineToolsFillTheirRows() {
    UsNumbers us;
    Palette p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    CToolsView& t = *p.tools;
    t.SetResolution(72, 72, 1);
    t.SetMeasureLine({0, 0, 72, 0}, RoamToolCode::kObjectLine, MeasureLineUpdate::kReset);
    QCOMPARE(t.CurrentPanel(), 1);
    QCOMPARE(p.Text(101), std::string("1.0000"));
    QCOMPARE(p.Text(102), std::string("in"));
    QCOMPARE(p.Text(111), std::string("1.0000"));
    QCOMPARE(t.FindPaneAs<kit::RadioButton>(120).GetValue(), 1);

    // The second radio: Track then changes only the second row.
    t.FindPaneAs<kit::RadioButton>(121).click();
    QCOMPARE(t.FindPaneAs<kit::RadioButton>(120).GetValue(), 0);
    t.SetMeasureLine({0, 0, 144, 0}, RoamToolCode::kObjectLine, MeasureLineUpdate::kTrack);
    QCOMPARE(p.Text(101), std::string("1.0000"));
    QCOMPARE(p.Text(111), std::string("2.0000"));
    // Back to the first: its row takes the second's line, the second zeros.
    t.FindPaneAs<kit::RadioButton>(120).click();
    QCOMPARE(p.Text(101), std::string("2.0000"));
    QCOMPARE(p.Text(111), std::string("0.0000"));

    // The unit popup: item 5 is pixels, both rows redrawn from their lines.
    t.FindPaneAs<CHelpBevelButton>(130).ChooseItem(5);
    QCOMPARE(t.GetLengthUnit(), 2);
    QCOMPARE(p.Text(101), std::string("144.0000"));
    QCOMPARE(p.Text(102), std::string("px"));
    QCOMPARE(p.Text(111), std::string("0.0000"));
    QCOMPARE(t.FindPaneAs<CHelpBevelButton>(130).GetValue(), 5);
    for (int item = 1; item <= 5; ++item)
      QCOMPARE(CToolsView::ItemOfUnit(CToolsView::UnitOfItem(item)), item);

    t.SetMeasureLine({0, 0, 10, 20}, RoamToolCode::kObjectRect, MeasureLineUpdate::kReset);
    QCOMPARE(t.CurrentPanel(), 2);
    QCOMPARE(p.Text(203), std::string("20.0000"));
    QCOMPARE(p.Text(214), std::string("px"));
    t.SetMeasureLine({5, 5, 5, 5}, RoamToolCode::kScreenLine, MeasureLineUpdate::kReset);
    QCOMPARE(t.CurrentPanel(), 3);
    QCOMPARE(p.Text(301), std::string("0.00"));
    QCOMPARE(p.Text(303), std::string("0.00"));
  }

  void ChannelPanelsByCount() {
    UsNumbers us;
    Palette p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    CToolsView& t = *p.tools;
    DensityReadings four{};
    four[0] = {"Cyan", 10};
    four[1] = {"Magenta", 20};
    t.ShowDensityResult(four, true);
    QCOMPARE(t.CurrentPanel(), 7);
    QCOMPARE(p.Text(611), std::string("10.0"));
    QCOMPARE(p.Text(612), std::string("20.0"));
    QCOMPARE(p.Text(602), std::string("Magenta"));
    // Unused rows are hidden, not blanked.
    QVERIFY(p.Hidden(603) && p.Hidden(614) && p.Hidden(624) && !p.Hidden(602));
    QCOMPARE(p.Text(621), std::string("%"));
    DensityReadings five{};
    const char* names[] = {"C", "M", "Y", "K", "Spot"};
    for (int i = 0; i < 5; ++i) five[i] = {names[i], 5.0f * i};
    t.ShowDensityResult(five, true);
    QCOMPARE(t.CurrentPanel(), 8);
    QCOMPARE(t.FindPaneAs<CNDenView>(toolsview::kDensityRows).RowCount(), 5);

    ScreenReadings screens{};
    screens[0] = {"Cyan", 0, 15};
    screens[1] = {"Black", 150, 0};
    t.ShowScreenResults(screens, true);
    QCOMPARE(t.CurrentPanel(), 4);
    QCOMPARE(p.Text(411), std::string("-.--"));
    QCOMPARE(p.Text(431), std::string("-.--"));
    QCOMPARE(p.Text(412), std::string("150.00"));
    QCOMPARE(p.Text(432), std::string("0.00"));
    QVERIFY(p.Hidden(443) && !p.Hidden(442));

    ColorReading colour{37.46f, 0, 100};
    t.ShowColorResult(colour, true);
    QCOMPARE(t.CurrentPanel(), 6);
    QCOMPARE(p.Text(502), std::string("37.5"));
    QCOMPARE(p.Text(512), std::string("%"));
    QCOMPARE(t.FindPaneAs<CColorPane>(toolsview::kColorSwatch).GetColor(),
             (kit::RGBColor{96 * 257, 0, 65535}));
  }

  // A page of more channels than the panel has room for: the rows view
  // scrolls its rows (its scroll bar and the wheel reach the last one), and
  // a taller palette shows more of them, for values and for screens.
  void ManyChannelsScroll() {
    Palette p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    CToolsView& t = *p.tools;
    std::vector<std::string> names;
    for (int i = 1; i <= kMaxReadings; ++i) names.push_back("Spot " + std::to_string(i));
    struct Case {
      const char* what;
      kit::PaneIDT rows;
      std::function<void()> show;
    };
    const Case cases[] = {
        {"density", toolsview::kDensityRows,
         [&] {
           DensityReadings readings{};
           for (size_t i = 0; i < readings.size(); ++i)
             readings[i] = {names[i].c_str(), static_cast<float>(i)};
           t.ShowDensityResult(readings, true);
         }},
        {"screens", toolsview::kScreenRows,
         [&] {
           ScreenReadings readings{};
           for (size_t i = 0; i < readings.size(); ++i)
             readings[i] = {names[i].c_str(), 150, static_cast<float>(i)};
           t.ShowScreenResults(readings, true);
         }},
    };
    for (const Case& c : cases) {
      qInfo("%s", c.what);
      p.window.resize(260, 170);
      t.resize(260, 170);
      c.show();
      QWidget& rows = *t.FindPane(c.rows).Widget();
      // The name cells of the rows as far as they show in the palette.
      const auto shown = [&rows] {
        int count = 0;
        for (const QLabel* cell : rows.findChildren<QLabel*>())
          if (cell->text().startsWith("Spot ") && !cell->visibleRegion().isEmpty()) ++count;
        return count;
      };
      const auto last = [&rows] {
        for (const QLabel* cell : rows.findChildren<QLabel*>())
          if (cell->text() == "Spot 32") return !cell->visibleRegion().isEmpty();
        return false;
      };
      QCoreApplication::processEvents();
      const int first = shown();
      QVERIFY2(first >= 8 && first < kMaxReadings, qPrintable(QString::number(first)));
      QVERIFY(!last());
      const QList<QScrollBar*> bars = rows.findChildren<QScrollBar*>();
      QVERIFY(std::any_of(bars.begin(), bars.end(), [](const QScrollBar* bar) {
        return bar->isVisible() && bar->orientation() == Qt::Vertical && bar->maximum() > 0;
      }));
      // The wheel over the rows brings the last one into sight.
      const QPoint over = rows.mapTo(&p.window, QPoint(40, 40));
      for (int notch = 0; notch < 40 && !last(); ++notch) {
        QVERIFY(p.window.childAt(over));
        TurnWheelAt(*p.window.childAt(over), p.window.mapToGlobal(over));
      }
      QVERIFY(last());
      // A taller palette shows more rows.
      p.window.resize(260, 170 + 8 * 16);
      t.resize(260, 170 + 8 * 16);
      QCoreApplication::processEvents();
      QVERIFY2(shown() >= first + 8, qPrintable(QString("%1 of %2").arg(shown()).arg(first)));
    }
  }

  void RealReadRebuildsThePopup() {
    Palette p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    CToolsView& t = *p.tools;
    t.SetupBarCodePanels();
    auto& popup = t.FindPaneAs<kit::PopupMenu>(toolsview::kBarCodePopup);
    auto& results = t.FindPaneAs<kit::MultiPanelView>(toolsview::kBarCodePanels);
    t.ShowBarCodeResult(true);
    QCOMPARE(popup.CountItems(), 23);  // every kind while nothing is read

    const ZintSymbol* ean = nullptr;
    for (const ZintSymbol& s : ZintSymbols())
      if (std::string(s.command) == "EANX 979123456789") ean = &s;
    QVERIFY(ean);
    const Strip strip = RenderStrip(ModulesFromDump(ean->dump), {3, 0.3, 0.1, 10, 6});
    CBarCodeReader& reader = t.GetBarCodeReader();
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 300);
    QVERIFY(reader.PublishResults(false));
    t.ShowBarCodeResult(false);
    QCOMPARE(t.CurrentPanel(), 9);
    QCOMPARE(popup.CountItems(), 1);
    QCOMPARE(popup.GetItemText(1), std::string("EAN-13"));
    QCOMPARE(popup.GetValue(), 1);
    QCOMPARE(results.GetCurrentPanel(), 1);
    auto* first = dynamic_cast<kit::StaticText*>(kit::FindPaneIn(results.GetPanel(1), kPaneField1));
    QVERIFY(first);
    QCOMPARE(first->GetText(), std::string("97"));
    auto* check = dynamic_cast<kit::StaticText*>(kit::FindPaneIn(results.GetPanel(1), kPaneCheck1));
    QVERIFY(check);
    QCOMPARE(check->GetText(), std::string("6"));
  }

  // The popup shows every kind, "Codabar" first, until a read; a Code 128
  // read then makes "Code 128" the popup's only item, its title and its
  // value, over the panel showing the result.
  void ReadKindTitlesThePopup() {
    Palette p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    CToolsView& t = *p.tools;
    t.SetupBarCodePanels();
    auto& popup = t.FindPaneAs<kit::PopupMenu>(toolsview::kBarCodePopup);
    t.ShowBarCodeResult(true);
    QCOMPARE(popup.text(), QString("Codabar"));

    // zint -b CODE128 -d 'Code 128 test', its modules as bits.
    const Strip strip = RenderStrip(
        ModulesFromDump("D2 11 1A 3D 42 6B 21 B3 27 36 72 E9 9B 32 7A 59 0B C9 3D 2C 76 "
                        "3A C"),
        {3, 0.3, 0.1, 10, 6});
    CBarCodeReader& reader = t.GetBarCodeReader();
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 300);
    QVERIFY(reader.PublishResults(false));
    t.ShowBarCodeResult(false);
    QCOMPARE(popup.CountItems(), 1);
    QCOMPARE(popup.GetValue(), 1);
    QCOMPARE(popup.text(), QString("Code 128"));
    auto& results = t.FindPaneAs<kit::MultiPanelView>(toolsview::kBarCodePanels);
    QCOMPARE(results.GetCurrentPanel(), 5);
    if (const char* dir = std::getenv("PREPRESS_SHOTS_DIR"))
      p.window.grab().save(QString(dir) + "/tools-code128.png");
    // Cleared again: every kind, titled by the kind last read.
    t.ShowBarCodeResult(true);
    QCOMPARE(popup.CountItems(), 23);
    QCOMPARE(popup.text(), QString("Code 128"));
    QCOMPARE(popup.GetItemText(popup.GetValue()), std::string("Code 128"));
  }

  // An EAN-13 symbol whose check digit does not match its data (two digits
  // of zint's modules exchanged) shows the failed check, unclipped.
  void FailedCheckIsShownWhole() {
    Palette p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    CToolsView& t = *p.tools;
    t.SetupBarCodePanels();
    const Strip strip =
        RenderStrip(ModulesFromDump("A3 53 AF 7A 25 9A A1 42 E9 0A 16 6A"), {3, 0.3, 0.1, 10, 6});
    CBarCodeReader& reader = t.GetBarCodeReader();
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 300);
    QVERIFY(reader.PublishResults(false));
    t.ShowBarCodeResult(false);
    auto& results = t.FindPaneAs<kit::MultiPanelView>(toolsview::kBarCodePanels);
    QCOMPARE(results.GetCurrentPanel(), 1);
    auto* note =
        dynamic_cast<kit::StaticText*>(kit::FindPaneIn(results.GetPanel(1), kPaneCheckFailed));
    QVERIFY(note);
    QCOMPARE(note->GetText(), std::string("Check failed"));
    QVERIFY(!note->isHidden());
    QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <= note->contentsRect().width());
    if (const char* dir = std::getenv("PREPRESS_SHOTS_DIR"))
      p.window.grab().save(QString(dir) + "/tools-check-failed.png");
  }
};

KIT_QTEST_MAIN(ToolsViewTest)
#include "ToolsViewTest.moc"
