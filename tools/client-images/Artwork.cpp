/*
 * Turns an image id into a picture in two stages. SpecOf looks the id up in ranges and tables and
 * returns a Spec, which holds a shape, a colour, a short glyph and mark flags. DrawShape then
 * paints that Spec with the small Draw helpers, scaling its measures from the pixel size it is
 * given. SizeOf uses the same lookup, so a picture's size follows from its shape alone. Draw ties
 * the stages together and paints only ids that the image table says have an image of their own.
 */
#include "tools/client-images/Artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <array>

#include "Client/workflow/logic/ImageTable.h"

namespace artwork {
namespace {

// Each shape has a case in DrawShape, and that switch has no default: a shape added here draws
// nothing until it gets one. SizeOf gives a shape it doesn't name 16 points.
enum class Shape {
  kWorkflow,   // a stack of linked steps (workflow list)
  kState,      // a round state mark
  kStepRow,    // a job's step in the jobs table
  kPage,       // a page, its separation's colour in a band
  kDocument,   // a document with a format glyph
  kProperty,   // a small round mark with a glyph
  kLog,        // a log line mark
  kInk,        // an ink drop
  kStep,       // a workflow view step tile
  kConnector,  // the connector between steps
  kBadge,      // a corner badge
  kPageSize,   // a page with its placement arrows
  kHead,       // a print head button with its number
  kDevice,     // an output device silhouette
};

// Bit flags, so one picture can carry several: 1004 has kOffline | kLock, which is 4 | 1 = 5. New
// values must stay powers of two. DrawMarks puts kWarn and kOffline in the same bottom left
// corner, and kLock and kCheck in the same bottom right one, so neither pair fits on one picture.
enum Mark : unsigned {
  kNone = 0,
  kLock = 1,
  kWarn = 2,
  kOffline = 4,
  kDisabled = 8,
  kCheck = 16,
};

struct Spec {
  Shape shape;
  QColor colour;
  // Usually the text to draw, but some shapes read it as a switch: an empty glyph makes kPage draw
  // stripes, "CMYK" makes kInk draw four squares, and kPageSize parses it as its placement mode.
  QString glyph;
  // The default lets table rows leave the marks out; the rows that need one, such as the checked
  // "PDF" document, add it as a fourth value.
  unsigned marks = kNone;
};

const QColor kOutline(0x2b, 0x2f, 0x36);
const QColor kPaper(0xfb, 0xfb, 0xf8);

// The colour each separation prints in.
QColor SeparationColour(int index) {
  // The order matches kSeparationGlyphs, as SpecOf uses one index for both. Entry 6 also serves
  // DrawShape as the sign for red, green and blue stripes, so it must stay different from entry 5,
  // the other one with an empty glyph.
  static const std::array<QColor, 12> colours = {
      QColor(0x1a, 0x1a, 0x1a), QColor(0x00, 0xa0, 0xe0), QColor(0xe0, 0x10, 0x80),
      QColor(0xf8, 0xe0, 0x00), QColor(0x90, 0x90, 0x90), QColor(0x40, 0x40, 0x40),
      QColor(0x30, 0x90, 0x40), QColor(0x80, 0xd0, 0xf0), QColor(0xf0, 0x90, 0xc8),
      QColor(0x70, 0x70, 0x70), QColor(0xe8, 0x70, 0x10), QColor(0xc8, 0x50, 0x10)};
  // The remainder keeps the index inside the table: 12 wraps round to entry 0. The ids 2011 to
  // 2034 give 0 to 11 and never wrap.
  return colours[size_t(index) % colours.size()];
}

// Short glyphs of the separations (CMYK and RGB draw colour stripes instead).
const std::array<const char*, 12> kSeparationGlyphs = {"K", "C", "M", "Y", "G", "",
                                                       "",  "c", "m", "k", "S", "P"};

// The step tiles of the workflow view, 3006 to 3029.
struct StepArt {
  const char* glyph;
  QColor colour;
};
// Indexed by id - 3006, so the order is the id order: 3006 is "RIP" and 3029, at index 23, is
// "OVL". Inserting an entry in the middle would shift the picture of each later id.
const std::array<StepArt, 24> kSteps = {{
    {"RIP", QColor(0x2e, 0x6f, 0xc0)}, {"TIF", QColor(0x2e, 0x6f, 0xc0)},
    {"OUT", QColor(0x3a, 0x9a, 0x4a)}, {"DIR", QColor(0x3a, 0x9a, 0x4a)},
    {"EXP", QColor(0x7a, 0x5a, 0xc0)}, {"SEX", QColor(0x7a, 0x5a, 0xc0)},
    {"CPY", QColor(0x60, 0x70, 0x80)}, {"SND", QColor(0x60, 0x70, 0x80)},
    {"PRE", QColor(0xd0, 0x80, 0x10)}, {"STB", QColor(0xd0, 0x80, 0x10)},
    {"MRG", QColor(0xb0, 0x40, 0x60)}, {"CHK", QColor(0xd0, 0x80, 0x10)},
    {"JT", QColor(0x7a, 0x5a, 0xc0)},  {"PRF", QColor(0x2e, 0x6f, 0xc0)},
    {"ZU", QColor(0x2e, 0x6f, 0xc0)},  {"INK", QColor(0xb0, 0x40, 0x60)},
    {"IMP", QColor(0x20, 0x90, 0x90)}, {"QM", QColor(0x20, 0x90, 0x90)},
    {"VIM", QColor(0x20, 0x90, 0x90)}, {"VOU", QColor(0x3a, 0x9a, 0x4a)},
    {"PF", QColor(0x60, 0x70, 0x80)},  {"PC", QColor(0x3a, 0x9a, 0x4a)},
    {"TN", QColor(0x60, 0x70, 0x80)},  {"OVL", QColor(0xb0, 0x40, 0x60)},
}};

// A short label of a device word: its capitals and digits, at most four.
// Variants ("_Alt3", "_Multi") keep two capitals of the family and their
// number or initial; a word with a single capital shows its first three
// letters.
QString DeviceGlyph(const std::string& word) {
  const size_t alt = word.find("_Alt");
  const size_t multi = word.find("_Multi");
  // find gives npos, the largest size_t, for a missing suffix, so the smaller of the two is where
  // the first suffix starts. With neither present, substr takes the whole word.
  const std::string family = word.substr(0, std::min(alt, multi));
  QString glyph;
  for (char c : family) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) glyph += QChar(c);
    if (glyph.size() == 4) break;
  }
  // Fewer than two capitals or digits make too thin a label, so the first letters stand in: a word
  // like "Abcdef" gives "A" and then becomes "ABC". An empty word stays empty, and DrawGlyph then
  // draws nothing.
  if (glyph.size() < 2) glyph = QString::fromStdString(family.substr(0, 3)).toUpper();
  // The 4 skips "_Alt" itself. A word like "AbcDef_Alt3" has the family glyph "AD" and becomes
  // "AD3", while "AbcDef_Multi" becomes "ADM". The cut to two characters leaves room for the
  // suffix.
  if (alt != std::string::npos)
    glyph = glyph.left(2) + QString::fromStdString(word.substr(alt + 4));
  else if (multi != std::string::npos)
    glyph = glyph.left(2) + "M";
  return glyph;
}

// The single place where an id gets its look. The ranges are tested from the top and the first
// match wins; each table is indexed by the id less the start of its range, so a range's bounds and
// its table's length must change together. An id that matches nothing gets the grey "?" step tile,
// so the callers receive a drawable Spec for any id.
Spec SpecOf(int32_t id) {
  if (id >= 1000 && id <= 1006) {
    // One entry per id from 1000: the plain workflow, locked, warning, offline, offline and
    // locked, disabled, disabled and locked. Only the marks differ; shape and colour are shared.
    static const std::array<unsigned, 7> marks = {
        kNone, kLock, kWarn, kOffline, kOffline | kLock, kDisabled, kDisabled | kLock};
    return {Shape::kWorkflow, QColor(0x2e, 0x6f, 0xc0), "", marks[size_t(id - 1000)]};
  }
  if (id >= 2000 && id <= 2005) {
    static const std::array<Spec, 6> states = {{
        {Shape::kState, QColor(0x3a, 0x9a, 0x4a), "\u2713"},
        {Shape::kState, QColor(0xe0, 0xa0, 0x10), "\u2016"},
        {Shape::kState, QColor(0x2e, 0x6f, 0xc0), "\u25B6"},
        {Shape::kState, QColor(0xc8, 0x30, 0x30), "\u25A0"},
        {Shape::kState, QColor(0x80, 0x80, 0x80), "\u2715"},
        {Shape::kState, QColor(0x80, 0x60, 0xc0), "\u21BB"},
    }};
    return states[size_t(id - 2000)];
  }
  if (id == 2006) return {Shape::kStepRow, QColor(0x60, 0x70, 0x80), ""};
  if (id == 2010) return {Shape::kPage, QColor(0xb0, 0xb0, 0xb0), "?"};
  if (id >= 2011 && id <= 2034) {
    // Two ids share a separation, the plain page first and the checked one second. For 2014 the
    // offset is 3, so the index is 3 / 2 = 1, the "C" page, and the odd offset adds kCheck; 2013
    // is the same page without it. The last id, 2034, reaches index 11.
    const int index = (id - 2011) / 2;
    return {Shape::kPage, SeparationColour(index), kSeparationGlyphs[size_t(index)],
            (id - 2011) % 2 ? kCheck : kNone};
  }
  if (id >= 2035 && id <= 2043) {
    static const std::array<Spec, 9> files = {{
        {Shape::kDocument, QColor(0x40, 0x40, 0x40), "PS"},
        {Shape::kDocument, QColor(0xc8, 0x30, 0x30), "PDF"},
        {Shape::kDocument, QColor(0x30, 0x90, 0x40), "IMG"},
        {Shape::kDocument, QColor(0x90, 0x90, 0x90), "?"},
        {Shape::kDocument, QColor(0xc8, 0x30, 0x30), "PDF", kCheck},
        {Shape::kDocument, QColor(0x7a, 0x5a, 0xc0), "JDF"},
        {Shape::kDocument, QColor(0xd0, 0x80, 0x10), "PRE"},
        {Shape::kDocument, QColor(0x20, 0x90, 0x90), "PPF"},
        {Shape::kDocument, QColor(0x2e, 0x6f, 0xc0), "ZXM"},
    }};
    return files[size_t(id - 2035)];
  }
  if (id >= 2050 && id <= 2052) {
    // The first entry has no glyph, since its lock is the symbol: DrawShape paints it in the
    // middle of the disc and not in a corner.
    static const std::array<Spec, 3> properties = {{
        {Shape::kProperty, QColor(0x60, 0x70, 0x80), "", kLock},
        {Shape::kProperty, QColor(0x2e, 0x6f, 0xc0), "\u270E"},
        {Shape::kProperty, QColor(0xc8, 0x30, 0x30), "\u2691"},
    }};
    return properties[size_t(id - 2050)];
  }
  if (id >= 2100 && id <= 2102) {
    static const std::array<Spec, 3> logs = {{
        {Shape::kLog, QColor(0x2e, 0x6f, 0xc0), "i"},
        {Shape::kLog, QColor(0xe0, 0xa0, 0x10), "!"},
        {Shape::kLog, QColor(0xc8, 0x30, 0x30), "\u2715"},
    }};
    return logs[size_t(id - 2100)];
  }
  if (id >= 2200 && id <= 2205) {
    static const std::array<Spec, 6> inks = {{
        {Shape::kInk, SeparationColour(1), "C"},
        {Shape::kInk, SeparationColour(2), "M"},
        {Shape::kInk, SeparationColour(3), "Y"},
        {Shape::kInk, SeparationColour(0), "K"},
        {Shape::kInk, QColor(0x60, 0x70, 0x80), "CMYK"},
        {Shape::kInk, SeparationColour(10), "S"},
    }};
    return inks[size_t(id - 2200)];
  }
  if (id == 3000) return {Shape::kStep, QColor(0xd0, 0xa0, 0x30), "HOT"};
  if (id == 3004) return {Shape::kConnector, kOutline, ""};
  if (id == 3005) return {Shape::kStep, QColor(0xe0, 0xa0, 0x10), "\u2016"};
  if (id >= 3006 && id <= 3029) {
    const StepArt& art = kSteps[size_t(id - 3006)];
    return {Shape::kStep, art.colour, art.glyph};
  }
  // Tested by name because the value belongs to the image table. It looks the same as the fallback
  // at the end, so an unknown action and an unlisted id can't be told apart by their pictures.
  if (id == workflow::kUnknownActionImageId) return {Shape::kStep, QColor(0x90, 0x90, 0x90), "?"};
  if (id >= 3500 && id <= 3504) {
    static const std::array<Spec, 5> badges = {{
        {Shape::kBadge, QColor(0x30, 0x90, 0x40), "T"},
        {Shape::kBadge, QColor(0x80, 0x80, 0x80), "\u2715"},
        {Shape::kBadge, QColor(0xc8, 0x30, 0x30), "\u2193"},
        {Shape::kBadge, QColor(0x7a, 0x5a, 0xc0), "G"},
        {Shape::kBadge, QColor(0x20, 0x90, 0x90), "S"},
    }};
    return badges[size_t(id - 3500)];
  }
  // The offset 0 to 3 travels as text in the glyph and is turned back into a number by the
  // kPageSize case. It is never drawn as a digit, unlike the number of a kHead button.
  if (id >= 4000 && id <= 4003)
    return {Shape::kPageSize, QColor(0x2e, 0x6f, 0xc0), QString::number(id - 4000)};
  if (id >= 4100 && id <= 4106)
    return {Shape::kHead, QColor(0x20, 0x90, 0x90), QString::number(id - 4100)};
  if (id >= 5001 && id <= 5054) {
    // Families by colour: platesetters blue, presses green, proofers and
    // printers orange, files and others grey.
    const int n = id - 5000;
    // The starting grey remains for the numbers that no test below names: 2, 16 and 29 to 32.
    QColor colour(0x60, 0x70, 0x80);
    if (n == 1 || n == 5 || n == 6 || n == 7 || n == 8 || n == 11 || n == 13 || n == 14 ||
        n == 15 || n == 35)
      colour = QColor(0x2e, 0x6f, 0xc0);
    else if ((n >= 17 && n <= 28) || n == 33 || n == 34)
      colour = QColor(0x3a, 0x9a, 0x4a);
    else if (n == 3 || n == 4 || n == 9 || n == 10 || n == 12 || (n >= 36 && n <= 54))
      colour = QColor(0xd0, 0x70, 0x20);
    return {Shape::kDevice, colour, DeviceGlyph(workflow::DeviceIconWord(n))};
  }
  return {Shape::kStep, QColor(0x90, 0x90, 0x90), "?"};
}

// Fits `glyph` into `box` in bold, centred, in `colour`.
void DrawGlyph(QPainter& p, const QRectF& box, const QString& glyph, const QColor& colour) {
  if (glyph.isEmpty()) return;
  QFont font("DejaVu Sans");
  font.setBold(true);
  // Starts at 80 % of the box height and shrinks by a tenth until the text fits. For a box 20 high
  // the tries are 16, then 14.4 and 12.96, which are set as 14 and 12 whole pixels.
  double size = box.height() * 0.8;
  for (; size > 3; size *= 0.9) {
    font.setPixelSize(int(size));
    const QFontMetricsF metrics(font);
    // A font's line height includes room above and below the letters, so it may exceed the box by
    // a quarter: in a box 20 high, a line height of up to 25 passes. The width has no such
    // allowance.
    if (metrics.horizontalAdvance(glyph) <= box.width() && metrics.height() * 0.8 <= box.height())
      break;
  }
  // Needed when the loop ends without a fit, or never runs because the box is tiny: the size may
  // then be below 3, and Qt doesn't accept a pixel size of zero. The text may overrun the box in
  // that case.
  font.setPixelSize(std::max(3, int(size)));
  // Font and pen stay changed after the call. A caller that goes on to stroke outlines must set
  // its own pen again, as DrawMarks and DrawLock do.
  p.setFont(font);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, glyph);
}

// Picks dark or white text by the fill's HSL lightness, the mean of its largest and smallest
// channel on a scale of 0 to 255. The grey 0xb0 is 176 and gets dark text; the grey 0x90 is 144
// and gets white.
QColor TextOn(const QColor& fill) {
  return fill.lightness() > 150 ? kOutline : Qt::white;
}

// Strokes with the pen the caller has set, so the outline pen must be active. `fold` is the side
// of the turned corner in pixels.
void DrawPageOutline(QPainter& p, const QRectF& r, double fold) {
  QPainterPath page;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setBrush(kPaper);
  p.drawPath(page);
  // Left open on purpose of the stroke: the fill closes the triangle by itself, while the pen
  // follows only the two inner edges. The diagonal already has its line from the page path.
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  p.setBrush(QColor(0xd8, 0xd8, 0xd4));
  p.drawPath(corner);
}

void DrawCheck(QPainter& p, const QRectF& r) {
  p.setPen(
      QPen(QColor(0x2a, 0x9a, 0x3a), r.width() * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Three points make the tick: down from the middle of the left side to the bottom at 38 % of the
  // width, then up to the top right corner. The brush is cleared above so that no earlier fill is
  // carried on.
  p.drawPolyline(
      QPolygonF({QPointF(r.left(), r.center().y()),
                 QPointF(r.left() + r.width() * 0.38, r.bottom()), QPointF(r.right(), r.top())}));
}

void DrawLock(QPainter& p, const QRectF& r) {
  const QRectF body(r.left(), r.top() + r.height() * 0.45, r.width(), r.height() * 0.55);
  p.setPen(QPen(kOutline, r.width() * 0.16));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so 0 and
  // 180 * 16 give the upper half of the ellipse: the shackle. The body is painted afterwards and
  // covers its ends.
  p.drawArc(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.8), 0,
            180 * 16);
  p.setPen(QPen(kOutline, r.width() * 0.08));
  p.setBrush(QColor(0xe0, 0xb0, 0x30));
  p.drawRoundedRect(body, r.width() * 0.1, r.width() * 0.1);
}

void DrawMarks(QPainter& p, const QRectF& r, unsigned marks) {
  // A corner mark takes 45 % of the picture's width, so marks in the left and right corners leave
  // a gap of 10 % between them: at 16 pixels each is 7.2 wide.
  const double m = r.width() * 0.45;
  if (marks & kLock) DrawLock(p, QRectF(r.right() - m, r.bottom() - m, m, m));
  if (marks & kWarn) {
    const QRectF t(r.left(), r.bottom() - m, m, m);
    p.setPen(QPen(kOutline, r.width() * 0.04));
    p.setBrush(QColor(0xf0, 0xc0, 0x10));
    p.drawPolygon(QPolygonF({QPointF(t.center().x(), t.top()), t.bottomRight(), t.bottomLeft()}));
    // The top 30 % of the triangle is too narrow for text, so the glyph's box starts below it.
    DrawGlyph(p, t.adjusted(0, m * 0.3, 0, 0), "!", kOutline);
  }
  if (marks & kOffline) {
    const QRectF t(r.left(), r.bottom() - m, m, m);
    p.setPen(QPen(kOutline, r.width() * 0.04));
    p.setBrush(QColor(0xc8, 0x30, 0x30));
    p.drawEllipse(t);
    DrawGlyph(p, t, "\u2193", Qt::white);
  }
  // The stroke crosses the whole picture and comes after the lock, so on 1006, which has both, it
  // runs over the lock.
  if (marks & kDisabled) {
    p.setPen(QPen(QColor(0xc8, 0x30, 0x30), r.width() * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft() + QPointF(r.width() * 0.1, r.height() * 0.1),
               r.bottomRight() - QPointF(r.width() * 0.1, r.height() * 0.1));
  }
  if (marks & kCheck) DrawCheck(p, QRectF(r.right() - m, r.bottom() - m, m, m * 0.8));
}

void DrawShape(QPainter& p, const Spec& s, double size) {
  // The outline thickness follows the pixel size but grows more slowly for large pictures: 16
  // pixels give 1 and 32 give 2, while 48 give about 1.7 and 96 about 3.4. It never falls below
  // one pixel.
  const double w = std::max(1.0, size / (size > 40 ? 28.0 : 16.0));  // outline width
  const QRectF all(0, 0, size, size);
  // A pen is centred on the edge it strokes, so half its width falls outside the shape. Insetting
  // by the full width keeps outlines along the border from being cut off.
  const QRectF r = all.adjusted(w, w, -w, -w);
  // The default pen for every shape; cases that set no pen of their own depend on it.
  p.setPen(QPen(kOutline, w));
  switch (s.shape) {
    case Shape::kWorkflow: {
      const double box = size * 0.34;
      // Three boxes step down the diagonal. At size 16 a box is 5.44 wide and they start at 1,
      // 5.28 and 9.56, so neighbours overlap by about 1.2 and the later box lies on top.
      const QPointF points[] = {{r.left(), r.top()},
                                {r.center().x() - box / 2, r.center().y() - box / 2},
                                {r.right() - box, r.bottom() - box}};
      p.setPen(QPen(kOutline, w));
      // Joins the centres of the first and last box, and is drawn first so that the boxes cover
      // all but what shows between them.
      p.drawLine(points[0] + QPointF(box / 2, box / 2), points[2] + QPointF(box / 2, box / 2));
      for (const QPointF& pt : points) {
        p.setBrush(s.colour);
        p.drawRoundedRect(QRectF(pt, QSizeF(box, box)), box * 0.2, box * 0.2);
      }
      DrawMarks(p, all, s.marks);
      break;
    }
    case Shape::kState:
    case Shape::kLog:
    case Shape::kProperty:
      p.setBrush(s.colour);
      p.drawEllipse(r);
      DrawGlyph(p, r.adjusted(size * 0.18, size * 0.18, -size * 0.18, -size * 0.18), s.glyph,
                TextOn(s.colour));
      // These round shapes skip DrawMarks, so the lock is the only mark they show, centred in the
      // disc.
      if (s.marks & kLock)
        DrawLock(p, r.adjusted(size * 0.22, size * 0.18, -size * 0.22, -size * 0.2));
      break;
    case Shape::kStepRow:
      p.setBrush(kPaper);
      p.drawRoundedRect(r.adjusted(0, size * 0.2, 0, -size * 0.2), size * 0.1, size * 0.1);
      p.setBrush(s.colour);
      p.drawRect(
          QRectF(r.left() + size * 0.12, r.center().y() - size * 0.12, size * 0.24, size * 0.24));
      p.drawLine(QPointF(r.left() + size * 0.45, r.center().y()),
                 QPointF(r.right() - size * 0.1, r.center().y()));
      break;
    case Shape::kPage: {
      const QRectF page = r.adjusted(size * 0.1, 0, -size * 0.1, 0);
      DrawPageOutline(p, page, size * 0.25);
      // The band is inset by the outline width on both sides so that its fill leaves the page's
      // edges visible.
      const QRectF band(page.left() + w, page.top() + size * 0.3, page.width() - 2 * w,
                        size * 0.42);
      // Without a pen the stripes meet edge to edge, with no dark lines between them.
      p.setPen(Qt::NoPen);
      if (s.glyph.isEmpty()) {
        // Several separations: stripes of their colours.
        const bool rgb = s.colour == SeparationColour(6);
        // Both branches need the same array type, so the three-colour set is padded to four;
        // `count` keeps the loop from drawing the extra entry.
        const std::array<QColor, 4> stripes =
            rgb ? std::array<QColor, 4>{QColor(0xd0, 0x20, 0x20), QColor(0x20, 0xa0, 0x30),
                                        QColor(0x20, 0x50, 0xd0), QColor(0xd0, 0x20, 0x20)}
                : std::array<QColor, 4>{SeparationColour(1), SeparationColour(2),
                                        SeparationColour(3), SeparationColour(0)};
        const int count = rgb ? 3 : 4;
        for (int i = 0; i < count; ++i) {
          p.setBrush(stripes[size_t(i)]);
          // The product comes first and is a double, so the division keeps its fraction: of four
          // stripes, number 1 starts at a quarter of the band.
          p.drawRect(QRectF(band.left() + band.width() * i / count, band.top(),
                            band.width() / count, band.height()));
        }
      } else {
        p.setBrush(s.colour);
        p.drawRect(band);
        DrawGlyph(p, band, s.glyph, TextOn(s.colour));
      }
      // Marks go on after the band, so a check in the bottom right corner stays on top of it.
      DrawMarks(p, all, s.marks);
      break;
    }
    case Shape::kDocument: {
      const QRectF page = r.adjusted(size * 0.1, 0, -size * 0.1, 0);
      DrawPageOutline(p, page, size * 0.25);
      DrawGlyph(p, page.adjusted(w, size * 0.35, -w, -size * 0.15), s.glyph, s.colour);
      DrawMarks(p, all, s.marks);
      break;
    }
    case Shape::kInk: {
      QPainterPath drop;
      const double cx = r.center().x();
      drop.moveTo(cx, r.top());
      drop.cubicTo(cx + size * 0.15, r.top() + size * 0.25, r.right(), r.top() + size * 0.45,
                   r.right(), r.top() + size * 0.62);
      // A negative sweep runs clockwise: from the right side, along the bottom, to the left side.
      // The curve after it mirrors the first one and returns to the tip.
      drop.arcTo(QRectF(r.left(), r.bottom() - r.width(), r.width(), r.width()), 0, -180);
      drop.cubicTo(r.left(), r.top() + size * 0.45, cx - size * 0.15, r.top() + size * 0.25, cx,
                   r.top());
      p.setBrush(s.colour);
      p.drawPath(drop);
      if (s.glyph == "CMYK") {
        const double q = size * 0.16;
        const QColor quad[] = {SeparationColour(1), SeparationColour(2), SeparationColour(3),
                               SeparationColour(0)};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
          p.setBrush(quad[i]);
          // i % 2 is the column and i / 2, in whole numbers, the row: cyan and magenta above,
          // yellow and black below. The pair of columns is centred on the drop's axis.
          p.drawRect(QRectF(cx - q + (i % 2) * q, r.top() + size * 0.5 + (i / 2) * q, q, q));
        }
      } else {
        DrawGlyph(p, QRectF(r.left(), r.top() + size * 0.45, r.width(), size * 0.45), s.glyph,
                  TextOn(s.colour));
      }
      break;
    }
    case Shape::kStep: {
      p.setBrush(s.colour);
      p.drawRoundedRect(r, size * 0.18, size * 0.18);
      // A sheet of paper passing through the step.
      const QRectF sheet(r.left() + size * 0.16, r.top() + size * 0.14, size * 0.26, size * 0.32);
      p.setBrush(kPaper);
      p.setPen(QPen(kOutline, w * 0.75));
      p.drawRect(sheet);
      // The arrow is drawn in the paper colour to stand out from the tile: a shaft to the right of
      // the sheet, then two short strokes from its tip. Sheet and arrow keep to the upper half,
      // and the glyph has the lower one.
      p.setPen(QPen(kPaper, w * 1.5, Qt::SolidLine, Qt::RoundCap));
      const double y = sheet.center().y();
      p.drawLine(QPointF(sheet.right() + size * 0.08, y), QPointF(r.right() - size * 0.16, y));
      p.drawLine(QPointF(r.right() - size * 0.16, y),
                 QPointF(r.right() - size * 0.24, y - size * 0.07));
      p.drawLine(QPointF(r.right() - size * 0.16, y),
                 QPointF(r.right() - size * 0.24, y + size * 0.07));
      DrawGlyph(p,
                QRectF(r.left() + size * 0.08, r.top() + size * 0.52, r.width() - size * 0.16,
                       size * 0.36),
                s.glyph, TextOn(s.colour));
      break;
    }
    case Shape::kConnector: {
      p.setPen(QPen(kOutline, w * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const double y = r.center().y();
      p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
      p.setBrush(kOutline);
      p.drawPolygon(
          QPolygonF({QPointF(r.right(), y), QPointF(r.right() - size * 0.3, y - size * 0.2),
                     QPointF(r.right() - size * 0.3, y + size * 0.2)}));
      break;
    }
    case Shape::kBadge:
      p.setBrush(s.colour);
      p.drawEllipse(r);
      DrawGlyph(p, r.adjusted(size * 0.15, size * 0.15, -size * 0.15, -size * 0.15), s.glyph,
                Qt::white);
      break;
    case Shape::kPageSize: {
      const QRectF sheet = r.adjusted(size * 0.12, size * 0.04, -size * 0.12, -size * 0.04);
      p.setBrush(kPaper);
      p.drawRect(sheet);
      const int mode = s.glyph.toInt();  // 0 size, 1 centred, 2 across, 3 up and down
      QRectF image(sheet.left() + size * 0.08, sheet.top() + size * 0.08, sheet.width() * 0.45,
                   sheet.height() * 0.4);
      // moveLeft and moveTop shift the rectangle and keep its size; setLeft and setTop would
      // stretch it. Mode 2 centres it from side to side only, mode 3 from top to bottom only.
      if (mode == 1 || mode == 2) image.moveLeft(sheet.center().x() - image.width() / 2);
      if (mode == 1 || mode == 3) image.moveTop(sheet.center().y() - image.height() / 2);
      p.setBrush(s.colour);
      p.drawRect(image);
      p.setPen(QPen(QColor(0xc8, 0x30, 0x30), w, Qt::DashLine));
      // Each dashed line marks an axis on which the image was centred, so these tests must match
      // the two above. Mode 0 moves nothing and shows no line.
      if (mode == 1 || mode == 2)
        p.drawLine(QPointF(sheet.center().x(), sheet.top()),
                   QPointF(sheet.center().x(), sheet.bottom()));
      if (mode == 1 || mode == 3)
        p.drawLine(QPointF(sheet.left(), sheet.center().y()),
                   QPointF(sheet.right(), sheet.center().y()));
      break;
    }
    case Shape::kHead:
      // The pale full disc is left showing as a ring round the smaller coloured one.
      p.setBrush(QColor(0xe8, 0xec, 0xf0));
      p.drawEllipse(r);
      p.setBrush(s.colour);
      p.drawEllipse(r.adjusted(size * 0.14, size * 0.14, -size * 0.14, -size * 0.14));
      DrawGlyph(p, r.adjusted(size * 0.25, size * 0.25, -size * 0.25, -size * 0.25), s.glyph,
                Qt::white);
      break;
    case Shape::kDevice: {
      // A printer: a body, a paper tray above and a sheet coming out.
      const QRectF body(r.left(), r.top() + size * 0.3, r.width(), size * 0.46);
      const QRectF tray(r.left() + size * 0.2, r.top() + size * 0.08, size * 0.56, size * 0.26);
      p.setBrush(kPaper);
      // Order makes the depth here: the tray reaches slightly below the body's top edge and is
      // covered by the body, while the outgoing sheet is painted over the body's lower edge.
      p.drawRect(tray);
      p.setBrush(s.colour);
      p.drawRoundedRect(body, size * 0.08, size * 0.08);
      p.setBrush(kPaper);
      p.drawRect(QRectF(r.left() + size * 0.22, body.bottom() - w, size * 0.52, size * 0.2));
      DrawGlyph(p, body.adjusted(size * 0.06, size * 0.06, -size * 0.06, -size * 0.06), s.glyph,
                TextOn(s.colour));
      break;
    }
  }
}

}  // namespace

// Goes by the shape alone, so a new id of a known shape needs no entry here. An unlisted id counts
// as a step tile and gets 48.
int SizeOf(int32_t id) {
  switch (SpecOf(id).shape) {
    case Shape::kStep:
    case Shape::kDevice:
      return 48;
    case Shape::kPageSize:
      return 32;
    case Shape::kConnector:
    case Shape::kHead:
      return 24;
    default:
      return 16;
  }
}

QImage Draw(int32_t id, int ratio) {
  if (!workflow::HasOwnImage(id)) return {};
  const int points = SizeOf(id);
  // Measured in real pixels, as DrawShape works in them: a 16 point picture at ratio 2 is drawn
  // anew at 32 pixels, with its own outline width and glyph fit, and not scaled up.
  QImage image(points * ratio, points * ratio, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the clear fill has to come before any painting.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  DrawShape(p, SpecOf(id), points * ratio);
  // Painting must be finished before the image is handed to the caller.
  p.end();
  return image;
}

}  // namespace artwork
