// The result views on the toolkit's widgets: a palette of fourteen panels
// with static texts and text views, filled by the views through their pane
// look-up and shown through the bound-panel hook.

#include <QWidget>
#include <QtTest>
#include <cstring>

#include "barcode/BarCodeView.h"
#include "ui/kit/Controls.h"
#include "ui/kit/KitError.h"
#include "ui/kit/Panels.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/BarCodePanels.h"

using namespace kit;

namespace {

// Panels 1 to 14, each with the common panes and texts 13, 14, 17 and 20 to 24,
// except that panels 9 and 14 hold a text view as pane 20 and panel 3 has no
// pane 24. The five text panes of panel 5 grow from 40 to 400 pixels.
struct Palette {
  QWidget window;
  MultiPanelView* view = MakeChild<MultiPanelView>(&window, 100);

  Palette() {
    window.resize(700, 300);
    view->resize(700, 300);
    for (int n = 1; n <= 14; ++n) {
      QWidget* panel = view->AddEmptyPanel();
      for (PaneIDT id : {10, 11, 12, 13, 14, 17, 20, 21, 22, 23, 24}) {
        if (n == 3 && id == 24) continue;
        if ((n == 9 || n == 14) && id == 20) {
          MakeChild<BarCodeTextView>(panel, id)->resize(300, 120);
          continue;
        }
        auto* text = MakeChild<StaticText>(panel, id, "");
        const int width = n == 5 && id >= 20 ? 40 + (id - 20) * 90 : 150;
        text->setGeometry(0, (id % 10) * 20, width, 18);
      }
    }
    window.show();
  }
  QString Text(int panel, PaneIDT id) {
    Pane* pane = FindPaneIn(view->GetPanel(panel), id);
    if (auto* label = dynamic_cast<StaticText*>(pane)) return label->text();
    if (auto* text = dynamic_cast<BarCodeTextView*>(pane)) return text->toPlainText();
    return "?";
  }
  bool Hidden(int panel, PaneIDT id) {
    return FindPaneIn(view->GetPanel(panel), id)->Widget()->isHidden();
  }
};

void Hold(CBarCodeInformation& r, int32_t kind, const char* text) {
  r.success = true;
  r.kind = kind;
  r.gain = 0.5;
  r.magnification = 77;
  r.SetDetailText(0, text, static_cast<int32_t>(std::strlen(text)));
}

}  // namespace

class BarCodePanelsTest : public QObject {
  Q_OBJECT
 private slots:
  void ViewsFillTheirPanesAndSwitchPanels() {
    Palette p;
    CBarCodeKitMultiPanel multi(p.view);
    CBarCodeViews views;
    views.BindAll(&multi);

    CBarCodeInformation matrix;
    Hold(matrix, kBarCodeDataMatrix, "DataMatrix text");
    views.view14.Show(&matrix, "mm");
    views.view14.ShowPanel();
    QCOMPARE(p.view->GetCurrentPanel(), 14);
    QCOMPARE(p.Text(14, 20), QString("DataMatrix text"));
    QCOMPARE(p.Text(14, 11), QString("mm"));
    QCOMPARE(p.Text(14, 12), QString("77"));

    // GS1 pairs: single-byte names shown as Latin-1, one line per break.
    CBarCodeInformation gs1;
    gs1.success = true;
    gs1.kind = kBarCodeGS1;
    CBarCodeNVPair pair;
    pair.Set("Product Area (m\xB2)", "000150");
    QVERIFY(gs1.pairs.Add(pair));
    views.view09.Show(&gs1, "mm");
    views.view09.ShowPanel();
    views.view14.HidePanel();
    QCOMPARE(p.view->GetCurrentPanel(), 9);
    QVERIFY(p.view->GetPanel(14)->isHidden());
    QCOMPARE(p.Text(9, 20), QString::fromUtf8("Product Area (m\u00B2):\n   -> 000150\n"));

    // The text goes to the first pane wider than it in the pane's font.
    CBarCodeInformation code39;
    Hold(code39, kBarCodeCode39, "CODE 39 WITH A LONGER TEXT");
    views.view05.Show(&code39, "mm");
    int shown = 0;
    for (PaneIDT id = 20; id <= 24; ++id) {
      if (p.Hidden(5, id)) continue;
      ++shown;
      QCOMPARE(p.Text(5, id), QString("CODE 39 WITH A LONGER TEXT"));
      QVERIFY(id > 20);
    }
    QCOMPARE(shown, 1);
    QVERIFY(p.Hidden(5, kPaneCheckFailed));

    // A check character read that differs from the computed one.
    code39.checkRead = 3;
    code39.checkComputed = 4;
    views.view05.Show(&code39, "mm");
    QVERIFY(!p.Hidden(5, kPaneCheckFailed));
    QCOMPARE(p.Text(5, kPaneCheckFailed), QString("Check failed"));
  }

  void MissingPaneRaisesNilP() {
    Palette p;
    CBarCodeKitMultiPanel multi(p.view);
    CBarCode06View misplaced;
    misplaced.BindToPanel(&multi, 3);
    CBarCodeInformation r;
    r.success = true;
    r.kind = kBarCodeITF16;
    try {
      misplaced.Show(&r, "mm");
      QFAIL("no error");
    } catch (const KitError& e) {
      QCOMPARE(e.Code(), kErrNilPointer);
    }
  }
};

KIT_QTEST_MAIN(BarCodePanelsTest)
#include "BarCodePanelsTest.moc"
