// The magnifier on the toolkit, offscreen: reviewed golden images of the
// cells and the red centre frame at magnifications 1 and 2, of guides and a
// dragged line on a duplex page, and of selections; images compared with
// each other where the drawing must not depend on how the input was given
// (guides on one column, a line on either side, selections off or current
// only); a pane smaller than the source; the class from the window's
// id; and the roam pane feeding it the page pixels under the pointer.
#include <QtTest>

#include "tests/support/GoldenImage.h"
#include "tests/views/MagnTestSupport.h"
#include "tests/views/ViewsTestSupport.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/MagnView.h"
#include "views/qt/PaneClasses.h"
#include "views/qt/RoamView.h"

using namespace viewstest;

namespace {

using viewstest::Feed;
using viewstest::Guides;

constexpr QRgb kRed = 0xFFFF0000u;

// 33 x 33 source pixels; at magnification t only the first 33 / t + 1
// columns and rows hold page pixels, as the roam pane fills them.
struct Source {
  explicit Source(int32_t t) {
    bitmap.Allocate(33, 33, 4);
    const int32_t filled = 33 / t + 1;
    for (int32_t y = 0; y < 33; ++y)
      for (int32_t x = 0; x < 33; ++x) {
        const bool page = x < filled && y < filled;
        const uint32_t shade = (x + y) % 2 ? 0xD8 : 0xB0;
        bitmap.Pixels()[y * 33 + x] =
            page ? (shade << 16) | ((0x90 + 3 * x) << 8) | uint32_t(0x90 + 3 * y) : 0;
      }
  }
  uint32_t At(int32_t x, int32_t y) const { return bitmap.Pixels()[y * 33 + x]; }
  CBitmap bitmap{CBitmap::kPacked};
};

struct Rig {
  explicit Rig(QSize size = {165, 165}) {
    host.resize(size);
    view.setGeometry(QRect(QPoint(), size));
    host.show();
  }
  // The pane as the roam pane leaves it after one update.
  QImage Draw(const MagnifierFeed& feed) {
    view.UpdatePort();
    view.Update(feed);
    return view.Store().Image().copy();
  }
  QWidget host;
  CMagnView view{&host, 1};
};

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Golden(QWidget& widget, const char* name, QString& report) {
  const int scale = int(std::round(widget.devicePixelRatioF()));
  return kit::testing::MatchesGolden(Grab(widget), {}, "tests/views_qt/golden",
                                     QString("%1-x%2").arg(name).arg(scale), report);
}

}  // namespace

class MagnViewTest : public QObject {
  Q_OBJECT
 private slots:
  void GoldenCellsAndCentreFrame() {
    struct Case {
      int32_t t, cx;
      int32_t frameLeft, frameSize;  // the red frame
      QPoint sourcePixel;            // the tile pixel under the pointer
      const char* name;
    };
    // 165 = 33 x 5: at 1 each pixel is 5 x 5, at 2 each tile pixel 10 x 10.
    for (const Case& c : {Case{1, 100, 80, 5, {16, 16}, "magn-cells"},
                          Case{2, 101, 77, 10, {8, 8}, "magn-tile-pixels"}}) {
      Rig rig;
      QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
      const Source source(c.t);
      const QImage image = rig.Draw(Feed(source.bitmap, c.t, c.cx, c.cx));
      QString report;
      QVERIFY2(Golden(rig.view, c.name, report), qPrintable(report));
      // The frame's corners and sides are red; inside it is the tile pixel
      // under the pointer, and so is the whole cell up to the frame.
      const int l = c.frameLeft, r = c.frameLeft + c.frameSize - 1;
      for (const QPoint p : {QPoint(l, l), QPoint(r, l), QPoint(l, r), QPoint(r, r),
                             QPoint((l + r) / 2, l), QPoint(l, (l + r) / 2)})
        QCOMPARE(image.pixel(p), kRed);
      const QRgb under = source.At(c.sourcePixel.x(), c.sourcePixel.y()) | 0xFF000000u;
      QCOMPARE(image.pixel(l + 1, l + 1), under);
      QCOMPARE(image.pixel(r - 1, r - 1), under);
      // Next to the frame, the neighbouring tile pixels.
      QCOMPARE(image.pixel(r + 1, l + 1),
               source.At(c.sourcePixel.x() + 1, c.sourcePixel.y()) | 0xFF000000u);
      QCOMPARE(image.pixel(l - 1, l + 1),
               source.At(c.sourcePixel.x() - 1, c.sourcePixel.y()) | 0xFF000000u);
    }
  }

  // XOR lines: a guide drawn twice would vanish.
  void GuidesSnappingToOneColumnAreDrawnOnce() {
    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    const Source source(2);
    const QImage none = rig.Draw(Feed(source.bitmap, 2, 21, 21));
    auto withGuides = [&](const GuideList& vertical, const GuideList& horizontal) {
      MagnifierFeed feed = Feed(source.bitmap, 2, 21, 21);
      feed.verticalGuides = &vertical;
      feed.horizontalGuides = &horizontal;
      return rig.Draw(feed);
    };
    const GuideList horizontal = Guides(false, {27.5});
    const QImage once = withGuides(Guides(true, {21, 17}), horizontal);
    const QImage twice = withGuides(Guides(true, {20.2, 17, 21.7}), horizontal);
    QString report;
    QVERIFY2(Golden(rig.view, "magn-guides", report), qPrintable(report));
    QCOMPARE(twice, once);
    QVERIFY(once != none);
  }

  void ALineDraggedOnTheSecondSideShowsOnBothSides() {
    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    const Source source(1);
    // Sides 20 pixels wide, the pointer at 30 on the second side.
    auto dragged = [&](int32_t x) {
      MagnifierFeed feed = Feed(source.bitmap, 1, 30, 16);
      feed.duplexOffsetX = 20;
      feed.draggedX = x;
      return rig.Draw(feed);
    };
    const QImage none = dragged(-1);
    const QImage first = dragged(15);
    const QImage second = dragged(35);
    QString report;
    QVERIFY2(Golden(rig.view, "magn-duplex", report), qPrintable(report));
    QCOMPARE(second, first);
    // Columns 82 + 5 x (15 - 30) and 82 + 5 x (35 - 30), inverted.
    for (const int x : {7, 107}) QVERIFY(second.pixel(x, 40) != none.pixel(x, 40));
    QCOMPARE(second.pixel(57, 40), none.pixel(57, 40));
  }

  void SelectionsByTheirFlags() {
    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    const Source source(1);
    SelectionRectList three;
    three.count = 3;
    three.current = 1;
    three.rects[0] = {36, 38, 42, 44};
    three.rects[1] = {45.4, 46.6, 54, 55};
    three.rects[2] = {57, 40, 62, 62};
    SelectionRectList currentAlone;
    currentAlone.count = 1;
    currentAlone.current = 0;
    currentAlone.rects[0] = three.rects[1];
    auto draw = [&](const SelectionRectList* list, bool show, bool currentOnly) {
      MagnifierFeed feed = Feed(source.bitmap, 1, 50, 50);
      feed.selection = list;
      feed.showSelection = show;
      feed.currentSelectionOnly = currentOnly;
      return rig.Draw(feed);
    };
    const QImage none = draw(nullptr, false, false);
    QCOMPARE(draw(&three, false, false), none);
    const QImage alone = draw(&currentAlone, true, true);
    QCOMPARE(draw(&three, true, true), alone);
    QVERIFY(alone != none);
    QString report;
    QVERIFY2(Golden(rig.view, "magn-selection-current", report), qPrintable(report));
    const QImage all = draw(&three, true, false);
    QVERIFY(all != alone);
    QVERIFY2(Golden(rig.view, "magn-selection-all", report), qPrintable(report));
  }

  void APaneSmallerThanTheSourceDraws() {
    for (const QSize size : {QSize(20, 20), QSize(1, 1), QSize(40, 12)}) {
      Rig rig(size);
      QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
      for (const int32_t t : {1, 2, 5}) {
        const Source source(t);
        const GuideList vertical = Guides(true, {10, 11, 12});
        SelectionRectList list;
        list.count = 1;
        list.current = 0;
        list.rects[0] = {8, 8, 12, 12};
        MagnifierFeed feed = Feed(source.bitmap, t, 10 * t + t / 2, 10 * t + t / 2);
        // The centre frame, one pixel a cell: its bottom right corner.
        const QPoint corner(size.width() / 2 - t / 2 + t - 1, size.height() / 2 - t / 2 + t - 1);
        const QImage plain = rig.Draw(feed);
        if (plain.rect().contains(corner)) QCOMPARE(plain.pixel(corner), kRed);
        // Everything over it, crowded into a few pixels.
        feed.verticalGuides = &vertical;
        feed.draggedY = 10 * t;
        feed.selection = &list;
        feed.showSelection = true;
        feed.duplexOffsetX = 12 * t;
        feed.mark = MagnifierMark{.rect = {5, 5, 15, 15}, .handles = true, .rectangle = true};
        rig.Draw(feed);
      }
    }
  }

  void TheClassIdBuildsTheMagnifier() {
    RegisterPaneClasses();
    QWidget parent;
    QVERIFY(dynamic_cast<CMagnView*>(kit::Registrar::CreatePane(
        {.classId = magnview::kMagnViewClass, .id = 1, .frame = QRect(0, 0, 198, 198)}, &parent)));
  }

  // The roam pane copies the page pixels around the pointer into the
  // magnifier: each cell shows the page pixel it stands for.
  void TheRoamPaneFeedsThePagePixelsAroundThePointer() {
    Page page(300, 200);
    QVERIFY(page.configured);
    Image pageImage;
    QVERIFY(AssembleView(page.roam, pageImage));
    QWidget host;
    host.resize(480, 210);
    CRoamView roam(&host);
    roam.setGeometry(0, 0, 300, 200);
    CMagnView magn(&host, 1);
    magn.setGeometry(310, 0, 165, 165);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    magn.UpdatePort();
    roam.AttachRoamManager({.roam = &page.roam, .magnifier = &magn});
    CRoamBase::PointerState pointer;
    pointer.x = 150;
    pointer.y = 100;
    pointer.inside = true;
    roam.SetPointer(pointer);
    roam.UpdateMagnifier(true);
    const QImage image = magn.Store().Image();
    for (int j = 0; j < 33; ++j)
      for (int i = 0; i < 33; ++i)
        QCOMPARE(image.pixel(i * 5 + 2, j * 5 + 2),
                 pageImage.At(150 - 16 + i, 100 - 16 + j) | 0xFF000000u);
    QCOMPARE(image.pixel(80, 80), kRed);
  }
};

KIT_QTEST_MAIN(MagnViewTest)
#include "MagnViewTest.moc"
