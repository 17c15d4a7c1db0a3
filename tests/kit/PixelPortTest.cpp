// The drawing port: XOR figures drawn twice leave no trace, patterns follow
// their origin, tiles are enlarged exactly and drawn opaque, scrolling
// reports the strips it exposed, and the screen shows the store pixel for
// pixel at any device pixel ratio.

#include <QPainter>
#include <QtTest>
#include <random>

#include "ui/kit/PixelPort.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace kit;

namespace {

// A store filled with noise, so that a missed or doubled inversion shows.
PixelPortStore NoiseStore(QSize size, uint32_t seed) {
  // The same seed gives the same noise, so a failure can be repeated.
  PixelPortStore store(size);
  std::mt19937 random(seed);
  for (int y = 0; y < size.height(); ++y) {
    // constScanLine does not detach the image, so the noise lands in the store's own pixels; a
    // detaching call would write to a copy. The top byte is set to 0xFF because the tests expect
    // the store to stay opaque.
    auto* row = reinterpret_cast<uint32_t*>(const_cast<uchar*>(store.Image().constScanLine(y)));
    for (int x = 0; x < size.width(); ++x) row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
  }
  return store;
}

// Pixel (4, 2) is 0x942E06: red 4 * 37, green 2 * 23, blue 4 ^ 2. The top byte is left zero to
// show that the port supplies the alpha. Keep tiles to 7 x 12 at most: from x = 7 or y = 12 on, a
// product exceeds 255 and runs into the next byte.
std::vector<uint32_t> Tile(int width, int height) {
  std::vector<uint32_t> pixels(size_t(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[size_t(y * width + x)] = uint32_t((x * 37) << 16 | (y * 23) << 8 | (x ^ y));
  return pixels;
}

}  // namespace

class PixelPortTest : public QObject {
  Q_OBJECT
 private slots:
  void XorDrawnTwiceRestoresEveryPixel() {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
      PixelPortStore store = NoiseStore({97, 61}, uint32_t(round));
      // A deep copy, taken before any drawing, so that later changes to the store cannot reach it.
      const QImage before = store.Image().copy();
      // Coordinates run past the 97 x 61 store on all sides, so figures are also cut off at its
      // edges or lie wholly outside.
      std::uniform_int_distribution<int> coord(-20, 110), size(1, 4), phase(0, 7), shape(0, 5);
      struct Figure {
        int kind;
        QRect rect;
        QPoint origin;
        Pattern pattern;
        QSize pen;
      };
      std::vector<Figure> figures;
      // Every third figure is solid, the others use ants of a random phase. The two corners are
      // random too, so a rectangle may be empty or have its right edge left of its left one; such
      // figures must also cancel out.
      for (int i = 0; i < 30; ++i)
        figures.push_back(
            {shape(random),
             QRect(QPoint(coord(random), coord(random)), QPoint(coord(random), coord(random))),
             QPoint(coord(random), coord(random)),
             i % 3 == 0 ? kBlackPattern : AntsPattern(phase(random)),
             QSize(size(random), size(random))});
      store.BeginDrawing();
      store.SetPenMode(PenMode::Xor);
      store.SetForeColor(0x123456);  // ignored by XOR
      // The whole list is drawn and then drawn again, so figures overlap in between. The order
      // does not matter to XOR: a pixel inverted by three figures in one pass is inverted six
      // times in all and ends as it began.
      for (int pass = 0; pass < 2; ++pass) {
        for (const Figure& f : figures) {
          store.SetPattern(f.pattern, f.origin);
          store.SetPenSize(f.pen.width(), f.pen.height());
          switch (f.kind) {
            case 0:
              store.Line(f.rect.topLeft(), f.rect.bottomRight());
              break;
            case 1:
              store.FrameRect(f.rect);
              break;
            case 2:
              store.PaintRect(f.rect);
              break;
            case 3:
              store.FrameOval(f.rect);
              break;
            case 4:
              store.PaintOval(f.rect);
              break;
            default:
              store.InvertRect(f.rect);
              break;
          }
        }
      }
      store.EndDrawing();
      QCOMPARE(store.Image(), before);
      // QImage's comparison ignores the top byte in a format without alpha, so the alpha is
      // checked on its own.
      for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x) QCOMPARE(store.PixelAt(x, y) >> 24, 0xFFu);
    }
  }

  void PatternsFollowTheirOriginAndPenModes() {
    PixelPortStore store({16, 8}, 0xFFFFFF);
    store.BeginDrawing();
    store.SetForeColor(0xFF0000);
    store.SetBackColor(0x00FF00);
    store.SetPattern(kDashPattern, {0, 0});
    store.PaintRect({0, 0, 8, 8});  // copy: set bits red, clear bits green
    store.SetPattern(kDashPattern, {3, 0});
    store.SetPenMode(PenMode::Or);
    store.PaintRect({8, 0, 8, 8});  // or: clear bits keep white
    store.EndDrawing();
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The leftmost pixel is the highest bit of the pattern row.
        const bool bit = (kDashPattern[size_t(y)] >> (7 - x)) & 1;
        QCOMPARE(store.PixelAt(x, y), bit ? 0xFFFF0000u : 0xFF00FF00u);
        // With the origin at x = 3 the pattern column is (x - 3) modulo 8. Store column 8 thus
        // shows pattern column 5, which is bit 2.
        const bool shifted = (kDashPattern[size_t(y)] >> (7 - ((x + 8 - 3) & 7))) & 1;
        QCOMPARE(store.PixelAt(x + 8, y), shifted ? 0xFFFF0000u : 0xFFFFFFFFu);
      }
    }
    // Ants march: phase n + 1 is phase n moved on by one row.
    QCOMPARE(AntsPattern(1)[0], kDashPattern[1]);
    // Phases repeat after the eight rows of a pattern, so 9 equals 1.
    QCOMPARE(AntsPattern(9), AntsPattern(1));
  }

  // A line covers both of its ends whichever way it is drawn.
  void LinesCoverBothEndsInEveryDirection() {
    // Level, upright, both diagonals and a steep slope; each is drawn from both ends.
    const std::pair<QPoint, QPoint> lines[] = {{{2, 3}, {12, 3}},
                                               {{3, 2}, {3, 12}},
                                               {{2, 2}, {12, 12}},
                                               {{2, 12}, {12, 2}},
                                               {{4, 2}, {9, 13}}};
    for (const auto& [a, b] : lines) {
      auto drawn = [](QPoint from, QPoint to) {
        PixelPortStore store({16, 16}, 0xFFFFFF);
        store.BeginDrawing();
        store.MoveTo(from.x(), from.y());
        store.LineTo(to.x(), to.y());
        store.EndDrawing();
        return store;
      };
      const PixelPortStore forwards = drawn(a, b), backwards = drawn(b, a);
      for (const PixelPortStore* store : {&forwards, &backwards}) {
        QCOMPARE(store->PixelAt(a.x(), a.y()), 0xFF000000u);
        QCOMPARE(store->PixelAt(b.x(), b.y()), 0xFF000000u);
      }
      int count[2] = {0, 0};
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          count[0] += forwards.PixelAt(x, y) == 0xFF000000u;
          count[1] += backwards.PixelAt(x, y) == 0xFF000000u;
        }
      // Only the number of pixels must agree. A sloping line may choose other pixels between its
      // ends when drawn backwards.
      QCOMPARE(count[1], count[0]);
    }
  }

  void FiguresCoverTheirPixels() {
    PixelPortStore store({20, 20}, 0xFFFFFF);
    store.BeginDrawing();
    store.FrameRect({2, 2, 10, 6});
    store.MoveTo(0, 19);
    store.LineTo(19, 19);
    store.PaintOval({10, 10, 7, 7});
    const QRect changed = store.EndDrawing();
    // The changed area encloses everything drawn: the frame starts at row 2, and the line fills
    // row 19 from column 0 to 19, which gives 20 columns by 18 rows.
    QCOMPARE(changed, QRect(0, 2, 20, 18));
    int black = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) black += store.PixelAt(x, y) == 0xFF000000u;
    QCOMPARE(store.PixelAt(2, 2), 0xFF000000u);
    // The last pixel inside the frame: 2 + 10 - 1 = 11 and 2 + 6 - 1 = 7.
    QCOMPARE(store.PixelAt(11, 7), 0xFF000000u);
    QCOMPARE(store.PixelAt(12, 8), 0xFFFFFFFFu);   // outside the 10 x 6 frame
    QCOMPARE(store.PixelAt(3, 3), 0xFFFFFFFFu);    // inside the frame
    QCOMPARE(store.PixelAt(13, 13), 0xFF000000u);  // oval centre
    QCOMPARE(store.PixelAt(10, 10), 0xFFFFFFFFu);  // oval corner
    // Frame 10 x 6 = 28, line 20, oval of 7 x 7 = 37 pixels.
    QCOMPARE(black, 28 + 20 + 37);
  }

  void LinesOnePixelUpOrLeftAreDrawn() {
    // Steps of one pixel in each direction, both ends drawn.
    const QPoint steps[] = {{1, -1}, {-1, 1}, {-1, -1}, {1, 1}, {0, -1}, {-1, 0}, {3, -1}};
    // A fresh store for each step, so pixels of an earlier line cannot make a missing one pass.
    for (const QPoint step : steps) {
      PixelPortStore store({20, 20}, 0xFFFFFF);
      store.BeginDrawing();
      store.MoveTo(10, 10);
      store.LineTo(10 + step.x(), 10 + step.y());
      store.EndDrawing();
      QCOMPARE(store.PixelAt(10, 10), 0xFF000000u);
      QCOMPARE(store.PixelAt(10 + step.x(), 10 + step.y()), 0xFF000000u);
    }
  }

  void TilesEnlargeByNearestNeighbourInsideTheClip() {
    const std::vector<uint32_t> pixels = Tile(5, 3);
    const TileView tile{pixels.data(), 5, 3, 5};
    for (int factor : {1, 2, 5}) {
      PixelPortStore store({40, 30}, 0x808080);
      store.BeginDrawing();
      // The clip starts right of and below the tile's corner at (1, 1), so it cuts the tile's
      // first columns and first row at each factor.
      store.SetClip({3, 2, 30, 20});
      store.DrawTile(tile, {1, 1}, factor);
      store.EndDrawing();
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          // Each source pixel covers factor x factor pixels: at factor 5, x = 11 shows source
          // column 2. Division rounds towards zero, so x = 0 would also give column 0; hence the
          // separate test for x and y >= 1 below.
          const int sx = (x - 1) / factor, sy = (y - 1) / factor;
          const bool inTile = x >= 1 && y >= 1 && sx < 5 && sy < 3;
          const bool inClip = QRect(3, 2, 30, 20).contains(x, y);
          const uint32_t expected =
              inTile && inClip ? (pixels[size_t(sy * 5 + sx)] | 0xFF000000u) : 0xFF808080u;
          QCOMPARE(store.PixelAt(x, y), expected);
        }
      }
    }
    // A tile wrapped without copying draws opaque into a store-format image
    // although its alpha bytes are zero. (Into an image with alpha Qt would
    // copy the zero alpha: the port therefore keeps its own alpha at 0xFF.)
    QImage target(5, 3, QImage::Format_RGB32);
    target.fill(Qt::gray);
    {
      // The inner block ends the painter before the target's pixels are read.
      QPainter painter(&target);
      painter.drawImage(0, 0, WrapTile(tile));
    }
    // The same address proves that nothing was copied, so the tile's pixels must outlive the
    // wrapped image.
    QCOMPARE(WrapTile(tile).constBits(), reinterpret_cast<const uchar*>(pixels.data()));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        QCOMPARE(target.pixel(x, y), pixels[size_t(y * 5 + x)] | 0xFF000000u);
  }

  void ScrollingReportsTheExposedStrips() {
    struct Case {
      int dx, dy;
      std::vector<QRect> exposed;
    };
    // Covers x 10 to 49 and y 10 to 39.
    const QRect area(10, 10, 40, 30);
    // A slanting move exposes two strips, the upright one first at full height. The level one
    // leaves out their common corner: for (3, -4) it starts at x = 13 and is 37 wide. A move by
    // the full width exposes the whole area, no move exposes nothing.
    const std::vector<Case> cases = {
        {5, 0, {QRect(10, 10, 5, 30)}},
        {-5, 0, {QRect(45, 10, 5, 30)}},
        {0, 7, {QRect(10, 10, 40, 7)}},
        {0, -7, {QRect(10, 33, 40, 7)}},
        {3, -4, {QRect(10, 10, 3, 30), QRect(13, 36, 37, 4)}},
        {-3, 4, {QRect(47, 10, 3, 30), QRect(10, 10, 37, 4)}},
        {40, 0, {area}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
      PixelPortStore store = NoiseStore({60, 50}, 3);
      const QImage before = store.Image().copy();
      store.BeginDrawing();
      QCOMPARE(store.ScrollPixels(area, c.dx, c.dy), c.exposed);
      store.EndDrawing();
      // Nothing of the old content is left to compare when the whole area is exposed.
      if (c.exposed.size() == 1 && c.exposed[0] == area) continue;
      // What is still in the area after the move. For (3, -4) this is x 13 to 49 and y 10 to 35,
      // and each pixel there came from 3 to the left and 4 below. The content of the exposed
      // strips is not checked.
      QRect kept = area & area.translated(c.dx, c.dy);
      for (int y = kept.top(); y <= kept.bottom(); ++y)
        for (int x = kept.left(); x <= kept.right(); ++x)
          QCOMPARE(store.PixelAt(x, y), before.pixel(x - c.dx, y - c.dy));
      // Outside the area nothing moved.
      QCOMPARE(store.PixelAt(5, 5), before.pixel(5, 5));
      QCOMPARE(store.PixelAt(55, 45), before.pixel(55, 45));
    }
  }

  void ScreenShowsEachStorePixelAsACrispBlock() {
    PixelPort port;
    port.resize(24, 16);
    port.show();
    port.UpdatePort();
    port.Draw([](PixelPortStore& store) {
      store.SetPattern(kGrayPattern);
      store.PaintRect({0, 0, 24, 16});
    });
    std::vector<uint32_t> pixels = Tile(6, 4);
    port.Draw([&](PixelPortStore& store) { store.DrawTile({pixels.data(), 6, 4, 6}, {2, 2}, 2); });
    const QImage grab = port.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = port.devicePixelRatioF();
    QCOMPARE(grab.size(), QSize(int(24 * ratio), int(16 * ratio)));
    // Every device pixel is traced back to its store pixel by rounding down: at ratio 2, device
    // columns 4 and 5 both show store column 2. Any smoothing would blend neighbours and fail
    // here.
    for (int y = 0; y < grab.height(); ++y)
      for (int x = 0; x < grab.width(); ++x)
        QCOMPARE(grab.pixel(x, y), port.Store().PixelAt(int(x / ratio), int(y / ratio)));
    QCOMPARE(port.Store().PixelAt(2, 2), 0xFF000000u | pixels[0]);  // opaque in the store itself
  }

  void DrawingOutsideBeginAndEndIsRefused() {
    PixelPortStore store({4, 4});
    QVERIFY_THROWS_EXCEPTION(KitError, store.PaintRect({0, 0, 2, 2}));
    // No drawing was begun on this store, so ending one must throw as well.
    QVERIFY_THROWS_EXCEPTION(KitError, store.EndDrawing());
  }
};

KIT_QTEST_MAIN(PixelPortTest)
#include "PixelPortTest.moc"
