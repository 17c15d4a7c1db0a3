// The rulers, the corner box and the position readout on the toolkit,
// offscreen: both rulers and the corner box against reviewed golden images
// (label texts masked), the pointer tick that erases itself by drawing twice,
// the classes built from a layout, and the readout's text.
#include <QtTest>

#include "tests/support/GoldenImage.h"
#include "tests/views/ViewsTestSupport.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/RoamScroller.h"
#include "views/qt/RoamView.h"
#include "views/qt/RulerView.h"

using namespace viewstest;

namespace {

// A ruler that remembers where each label went, so that a comparison can
// mask the texts.
class LabelledRuler : public CRulerView {
 public:
  using CRulerView::CRulerView;
  void MoveTo(int32_t x, int32_t y) override {
    pen_ = {x, y};
    CRulerView::MoveTo(x, y);
  }
  void DrawText(const std::string& text) override {
    const ImagePoint s = ScrollPosition();
    labels.push_back(QRect(pen_.x - s.x - 1, pen_.y - FontAscent() - s.y - 1, TextWidth(text) + 2,
                           FontAscent() + FontDescent() + 2));
    CRulerView::DrawText(text);
  }
  std::vector<QRect> labels;

 private:
  ImagePoint pen_;
};

class Host : public QWidget, public kit::Commander {
 public:
  explicit Host(QSize size) { resize(size); }
};

std::vector<QRect> Scaled(const std::vector<QRect>& rects, qreal ratio) {
  std::vector<QRect> out;
  for (const QRect& r : rects)
    out.push_back(QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
                        int(std::ceil(r.height() * ratio))));
  return out;
}

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The roam view with both rulers and the corner box around it, as in the
// main window.
struct Rig {
  explicit Rig(CRoamManager& roam, LengthUnit unit) : host({316, 216}) {
    view.setGeometry(16, 16, 300, 200);
    horizontal.move(16, 0);
    vertical.move(0, 16);
    corner.setGeometry(0, 0, 16, 16);
    host.show();
    view.AttachRoamManager({.roam = &roam,
                            .corner = &corner,
                            .horizontalRuler = &horizontal,
                            .verticalRuler = &vertical,
                            .lengthUnit = unit});
    corner.SetLabel(unit == LengthUnit::kMillimetre ? "mm" : "in");
  }
  void Draw() {
    for (kit::PixelPort* port :
         std::initializer_list<kit::PixelPort*>{&horizontal, &vertical, &corner}) {
      port->Refresh(QRect());
      port->UpdatePort();
    }
  }
  Host host;
  CRoamView view{&host};
  LabelledRuler horizontal{&host, 220, QSize(300, 16)};
  LabelledRuler vertical{&host, 230, QSize(16, 200)};
  CCornerView corner{&host, 210};
};

}  // namespace

class RulerViewTest : public QObject {
  Q_OBJECT
 private slots:
  void GoldenRulersAndCorner() {
    Page page(600, 400, 72);
    QVERIFY(page.configured);
    Rig rig(page.roam, LengthUnit::kMillimetre);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    QVERIFY(!rig.horizontal.IsVertical());
    QVERIFY(rig.vertical.IsVertical());
    // Scrolled, with the origin moved along the horizontal ruler.
    rig.view.ScrollPinnedImageTo(37, 21, false);
    rig.horizontal.SetOrigin(-12);
    rig.horizontal.labels.clear();
    rig.vertical.labels.clear();
    rig.Draw();
    QTest::qWait(20);
    const qreal ratio = rig.host.devicePixelRatioF();
    const int scale = int(std::round(ratio));
    QVERIFY(!rig.horizontal.labels.empty());
    QVERIFY(!rig.vertical.labels.empty());
    struct Shot {
      QWidget* widget;
      std::vector<QRect> masks;
      const char* name;
    };
    // The corner's label, centred as the corner draws it.
    const QFontMetrics metrics(RulerFont());
    const int textWidth = metrics.horizontalAdvance("mm");
    const int baseline = (metrics.ascent() + 16) / 2;
    const QRect cornerText((16 - textWidth) / 2 - 1, baseline - metrics.ascent() - 1, textWidth + 2,
                           metrics.ascent() + metrics.descent() + 2);
    for (const Shot& shot : {Shot{&rig.horizontal, rig.horizontal.labels, "ruler-horizontal"},
                             Shot{&rig.vertical, rig.vertical.labels, "ruler-vertical"},
                             Shot{&rig.corner, {cornerText}, "corner"}}) {
      QString report;
      const QString name = QString("%1-x%2").arg(shot.name).arg(scale);
      QVERIFY2(kit::testing::MatchesGolden(Grab(*shot.widget), Scaled(shot.masks, ratio),
                                           "tests/views_qt/golden", name, report),
               qPrintable(report));
    }
    // The corner's edges: its right column and bottom row are black.
    const QImage corner = rig.corner.Store().Image();
    QCOMPARE(corner.pixel(15, 3) & 0xFFFFFF, 0u);
    QCOMPARE(corner.pixel(3, 15) & 0xFFFFFF, 0u);
  }

  void PointerTickErasesItselfByDrawingTwice() {
    Page page(600, 400, 72);
    QVERIFY(page.configured);
    Rig rig(page.roam, LengthUnit::kInch);
    rig.host.activateWindow();
    if (!QTest::qWaitForWindowActive(&rig.host)) QSKIP("no active window offscreen");
    rig.Draw();
    const QImage before = rig.horizontal.Store().Image().copy();
    rig.horizontal.ShowCursorTick(100);
    const QImage ticked = rig.horizontal.Store().Image().copy();
    QVERIFY(ticked != before);
    rig.horizontal.ShowCursorTick(140);
    rig.horizontal.HideCursorTick();
    QCOMPARE(rig.horizontal.Store().Image(), before);
  }

  // The Ctrl key is the gestures' control: it doubles an origin drag, with
  // shift it triples it.
  void CtrlIsControlForTheRulersDrag() {
    Page page(600, 400, 72);
    QVERIFY(page.configured);
    Rig rig(page.roam, LengthUnit::kInch);
    rig.host.activateWindow();
    if (!QTest::qWaitForWindowActive(&rig.host)) QSKIP("no active window offscreen");
    struct Case {
      Qt::KeyboardModifiers keys;
      double origin;
    };
    int x = 40;
    for (const Case& c : {Case{Qt::NoModifier, -9}, Case{Qt::ControlModifier, -18},
                          Case{Qt::ControlModifier | Qt::ShiftModifier, -27}}) {
      // Presses apart, so that none is a double click.
      x += 60;
      rig.view.AttachRoamManager({.roam = &page.roam,
                                  .corner = &rig.corner,
                                  .horizontalRuler = &rig.horizontal,
                                  .verticalRuler = &rig.vertical});
      auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), rig.horizontal.mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          c.keys);
        QApplication::sendEvent(&rig.horizontal, &event);
      };
      send(QEvent::MouseButtonPress, {x, 8}, Qt::LeftButton);
      send(QEvent::MouseMove, {x + 9, 8}, Qt::LeftButton);
      QVERIFY(rig.horizontal.IsOriginDrag());
      QCOMPARE(rig.horizontal.GetOrigin(), c.origin);
      send(QEvent::MouseButtonRelease, {x + 9, 8}, Qt::NoButton);
      QVERIFY(!rig.view.IsCrossHairMode());
    }
  }

  // A guide pulled out of a ruler is placed where the button comes up over
  // the page; the ruler keeps the pointer for the whole drag, as a pressed
  // widget does.
  void AGuidePulledFromARulerIsPlacedAtTheRelease() {
    Page page(600, 400, 72);
    QVERIFY(page.configured);
    Rig rig(page.roam, LengthUnit::kInch);
    rig.host.activateWindow();
    if (!QTest::qWaitForWindowActive(&rig.host)) QSKIP("no active window offscreen");
    auto send = [](CRulerView& ruler, QEvent::Type type, QPoint at) {
      const bool move = type == QEvent::MouseMove;
      const bool held = type != QEvent::MouseButtonRelease;
      QMouseEvent event(type, QPointF(at), ruler.mapToGlobal(QPointF(at)),
                        move ? Qt::NoButton : Qt::LeftButton, held ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(&ruler, &event);
    };
    struct Drag {
      CRulerView* ruler;
      QPoint press, out, moved, release;  // in the ruler
      int32_t scrollY;                    // of the page under the view
    };
    // The view lies 16 pixels right of the vertical ruler and below the
    // horizontal one; the button may come up away from the last move.
    for (const Drag& d :
         {Drag{&rig.horizontal, {100, 8}, {100, 14}, {100, 16 + 50}, {100, 16 + 57}, 0},
          Drag{&rig.vertical, {8, 100}, {14, 100}, {16 + 230, 100}, {16 + 230, 100}, 0},
          Drag{&rig.horizontal, {200, 8}, {200, 14}, {150, 16 + 30}, {150, 16 + 20}, 100}}) {
      rig.view.ScrollPinnedImageTo(0, d.scrollY, false);
      send(*d.ruler, QEvent::MouseButtonPress, d.press);
      send(*d.ruler, QEvent::MouseMove, d.out);
      QVERIFY(rig.view.IsGuideMode());
      send(*d.ruler, QEvent::MouseMove, d.moved);
      send(*d.ruler, QEvent::MouseButtonRelease, d.release);
      QVERIFY(!rig.view.IsGuideMode());
      QVERIFY(!rig.view.IsDraggedGuideShown());
      QVERIFY(!d.ruler->IsGuideDrag());
    }
    const auto positions = [](const GuideList& list) {
      return std::vector<double>(list.positions, list.positions + list.count);
    };
    QCOMPARE(positions(rig.view.GetHorizontalGuides()), (std::vector<double>{57, 120}));
    QCOMPARE(positions(rig.view.GetVerticalGuides()), (std::vector<double>{230}));
    // The pointer over the page without the button moves none of them.
    QTest::mouseMove(&rig.view, QPoint(40, 30));
    QTest::mouseMove(&rig.view, QPoint(60, 150));
    QCOMPARE(positions(rig.view.GetHorizontalGuides()), (std::vector<double>{57, 120}));
    QCOMPARE(positions(rig.view.GetVerticalGuides()), (std::vector<double>{230}));
    QVERIFY(!rig.view.IsGuideMode());

    // Released back over the ruler, the guide is dropped, though the
    // scrolled page runs on under the ruler.
    send(rig.horizontal, QEvent::MouseButtonPress, {250, 8});
    send(rig.horizontal, QEvent::MouseMove, {250, 14});
    send(rig.horizontal, QEvent::MouseMove, {250, 16 + 40});
    send(rig.horizontal, QEvent::MouseMove, {250, 10});
    send(rig.horizontal, QEvent::MouseButtonRelease, {250, 10});
    QVERIFY(!rig.view.IsGuideMode());
    QCOMPARE(positions(rig.view.GetHorizontalGuides()), (std::vector<double>{57, 120}));
  }

  void ClassesComeFromTheRegistrarAndTheReadoutShowsItsText() {
    RegisterRoamPaneClasses();
    QWidget parent;
    QWidget* ruler = kit::Registrar::CreatePane(
        {.classId = roamview::kRulerViewClass, .id = 230, .frame = QRect(0, 16, 16, 300)}, &parent);
    auto* vertical = dynamic_cast<CRulerView*>(ruler);
    QVERIFY(vertical);
    QVERIFY(vertical->IsVertical());
    QVERIFY(dynamic_cast<CCornerView*>(kit::Registrar::CreatePane(
        {.classId = roamview::kCornerViewClass, .id = 210, .frame = QRect(0, 0, 16, 16)},
        &parent)));
    auto* readout = dynamic_cast<CPositionView*>(kit::Registrar::CreatePane(
        {.classId = roamview::kPositionViewClass, .id = 430, .frame = QRect(0, 0, 200, 20)},
        &parent));
    QVERIFY(readout);
    readout->SetText("[ 1.25; 0.50 ] in");
    QCOMPARE(readout->GetText(), std::string("[ 1.25; 0.50 ] in"));
    readout->Clear();
    QCOMPARE(readout->GetText(), std::string());
  }
};

KIT_QTEST_MAIN(RulerViewTest)
#include "RulerViewTest.moc"
