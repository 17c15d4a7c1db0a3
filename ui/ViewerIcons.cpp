/*
 * Draws the pictures of buttons, tools and job states with painter calls on a 24 x 24 grid, so
 * they stay sharp at any size. ViewerIcon turns a graphic id into a QIcon whose engine, DrawnIcon,
 * keeps only that id. At each paint the engine asks DrawingFor for a drawing; that function works
 * out the id's family and whether it is dimmed, and a glyph table returns a closure holding the
 * chosen Ink. The engine then scales the painter and runs the closure. RegisterViewerIcons must
 * have run before the kit can get pictures from here.
 */
#include "ui/ViewerIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "ui/kit/ButtonPictures.h"
#include "ui/kit/Controls.h"

namespace viewer {
namespace {

// Every picture is drawn on a 24 x 24 grid, scaled to the size asked for.
using Draw = std::function<void(QPainter&)>;

// The colours of one rendering, normal or dimmed. The closures keep a copy, so a drawing never
// depends on an Ink that has gone out of scope.
struct Ink {
  QColor line;
  QColor fill;
  QColor accent;
  bool dim = false;
};

// The single place where dimming picks its greys. A shape that takes its colours from Ink needs no
// dimmed version of its own.
Ink InkFor(bool dim) {
  if (dim)
    return {QColor(0xa4, 0xa8, 0xae), QColor(0xe4, 0xe6, 0xe9), QColor(0xb4, 0xb8, 0xbe), true};
  return {QColor(0x2e, 0x36, 0x42), QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x6f, 0xb2), false};
}

// Colours of the prepress pictures; grey when dimmed.
QColor Process(const Ink& ink, QColor colour) {
  // All process colours collapse to the same grey when dimmed, so a picture must still be readable
  // from its outlines alone.
  return ink.dim ? ink.accent : colour;
}
// These constants know nothing of dimming. Pass them through Process when drawing, or a disabled
// picture keeps its full colour.
const QColor kCyan(0x00, 0xa0, 0xe0);
const QColor kMagenta(0xe0, 0x1e, 0x84);
const QColor kYellow(0xf2, 0xc4, 0x00);
const QColor kBlack(0x1a, 0x1a, 0x1a);
const QColor kRed(0xd0, 0x30, 0x30);
const QColor kGreen(0x2e, 0x9a, 0x44);
const QColor kOrange(0xe8, 0x8a, 0x10);

// The width is in grid units and grows with the picture: 1.6 becomes 3.2 pixels when the icon is
// 48 pixels wide. The round caps add half the width at both ends of a stroke, which matters for
// dashes and for lines near the edge.
QPen Line(const QColor& colour, qreal width = 1.6) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// ---- Shared shapes ----

void Magnifier(QPainter& p, const Ink& ink, QPointF centre = {10, 10}, qreal radius = 6) {
  // Like the other shared shapes, this leaves its own pen and brush set on the painter. Whatever
  // is drawn next must set what it needs.
  p.setPen(Line(ink.line, 1.8));
  p.setBrush(ink.fill);
  p.drawEllipse(centre, radius, radius);
  p.setPen(Line(ink.line, 3.0));
  // 0.72 of the radius is just outside the rim's 45 degree point (about 0.707), and the extra 0.8
  // clears the rim's stroke. With the defaults the handle runs from (15.12, 15.12) to (21, 21).
  // The end is fixed, so a centre with unequal x and y would tilt the handle.
  const qreal d = radius * 0.72;
  p.drawLine(QPointF(centre.x() + d + 0.8, centre.y() + d + 0.8), QPointF(21, 21));
}

// Here r is half the length of an arm, not a radius of a drawn circle: r = 8 around (12, 12) spans
// 4 to 20. Minus uses the same measure, so the two signs match in size.
void Plus(QPainter& p, const Ink& ink, QPointF c, qreal r) {
  p.setPen(Line(ink.accent, 1.8));
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

void Minus(QPainter& p, const Ink& ink, QPointF c, qreal r) {
  p.setPen(Line(ink.accent, 1.8));
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
}

void DashedRect(QPainter& p, const Ink& ink, QRectF r) {
  QPen pen = Line(ink.line, 1.4);
  // Dash lengths count in pen widths, so at width 1.4 a dash is 2.8 units and a gap 2.24.
  pen.setDashPattern({2.0, 1.6});
  // The round caps from Line would lengthen the dashes by 1.4 in all and shrink the gaps to 0.84,
  // so the frame would look nearly solid.
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

void Page(QPainter& p, const Ink& ink, QRectF r) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawRect(r);
}

// Draws the shaft, then a filled head built from the unit direction u and its normal n. For (3,
// 12) to (15, 12), u is (1, 0) and n is (0, 1), so the tip lies at (16.2, 12) and the back corners
// at (11.8, 14.6) and (11.8, 9.4). The tip thus reaches 1.2 beyond `to`. The colour is used as
// given, so the caller must pass one that already allows for dimming.
void Arrow(QPainter& p, const Ink& ink, QPointF from, QPointF to, const QColor& colour) {
  p.setPen(Line(colour, 1.8));
  p.drawLine(from, to);
  const QPointF d = to - from;
  const qreal length = std::hypot(d.x(), d.y());
  // With equal end points there is no direction, and the division below would be by zero; only the
  // shaft's dot remains.
  if (length <= 0) return;
  const QPointF u = d / length;
  const QPointF n(-u.y(), u.x());
  p.setBrush(colour);
  p.setPen(Line(colour, 1.0));
  p.drawPolygon(QPolygonF({to + u * 1.2, to - u * 3.2 + n * 2.6, to - u * 3.2 - n * 2.6}));
  (void)ink;
}

// A circular arrow around (12, 12); clockwise when `clockwise`.
void TurnArrow(QPainter& p, const Ink& ink, bool clockwise) {
  QPainterPath arc;
  const QRectF box(5, 5, 14, 14);
  // Qt measures these angles in degrees anticlockwise from three o'clock, so a negative span runs
  // clockwise. Clockwise goes from 120 to -150 degrees, anticlockwise from 60 to 330. The two are
  // mirror images about x = 12, each with a quarter of the ring left open for the arrow head.
  const qreal start = clockwise ? 120 : 60;
  const qreal span = clockwise ? -270 : 270;
  arc.arcMoveTo(box, start);
  arc.arcTo(box, start, span);
  p.setPen(Line(ink.accent, 2.0));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  // The path's own end point places the head, so it stays on the arc if the box or the angles
  // change. Clockwise it is about (5.94, 15.5).
  const QPointF end = arc.currentPosition();
  const qreal angle = (start + span) * M_PI / 180.0;
  // Tangent of the arc at its end, in the direction of travel.
  QPointF tangent(std::sin(angle), std::cos(angle));
  // The formula gives the clockwise direction, for example (-0.5, -0.87) at -150 degrees, which is
  // up and to the left. Travelling the other way needs the opposite sign.
  if (!clockwise) tangent = -tangent;
  const QPointF n(-tangent.y(), tangent.x());
  p.setBrush(ink.accent);
  p.setPen(Line(ink.accent, 1.0));
  p.drawPolygon(QPolygonF(
      {end + tangent * 3.0, end - tangent * 1.5 + n * 3.2, end - tangent * 1.5 - n * 3.2}));
}

// Here w is half the width. A quadratic curve reaches only half way to its control point, so lids
// with controls at 0.9 w rise 0.45 w: for w = 6 the eye is 12 wide and 5.4 high, with a pupil of
// radius 1.92.
void Eye(QPainter& p, const Ink& ink, QPointF c, qreal w) {
  QPainterPath eye;
  eye.moveTo(c.x() - w, c.y());
  eye.quadTo(c.x(), c.y() - w * 0.9, c.x() + w, c.y());
  eye.quadTo(c.x(), c.y() + w * 0.9, c.x() - w, c.y());
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawPath(eye);
  p.setBrush(ink.line);
  p.drawEllipse(c, w * 0.32, w * 0.32);
}

// Four process-colour squares, overlapping like separations.
void Separations(QPainter& p, const Ink& ink, QPointF origin, qreal size) {
  const QColor colours[] = {kCyan, kMagenta, kYellow, kBlack};
  for (int i = 0; i < 4; ++i) {
    QColor c = Process(ink, colours[i]);
    // The slight transparency lets the squares underneath show through. When dimmed they all have
    // one grey, and mixing it would only blur the overlaps, so they are opaque.
    c.setAlpha(ink.dim ? 255 : 200);
    p.setPen(Line(ink.line, 1.0));
    p.setBrush(c);
    p.drawRect(QRectF(origin.x() + i * size * 0.45, origin.y() + i * size * 0.45, size, size));
  }
}

// Draws the two axes and a rising curve from (5, 19) to (20, 4). The end points are the same for
// both forms; only the control points differ, giving a flat start and a steep middle for the S and
// a bulge above the diagonal otherwise.
void Curve(QPainter& p, const Ink& ink, bool sShape) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(4, 3), QPointF(4, 20));
  p.drawLine(QPointF(4, 20), QPointF(21, 20));
  QPainterPath path;
  path.moveTo(5, 19);
  if (sShape)
    path.cubicTo(12, 19, 12, 5, 20, 4);
  else
    path.cubicTo(8, 9, 13, 5, 20, 4);
  p.setPen(Line(ink.accent, 2.0));
  p.drawPath(path);
}

// ---- The pictures ----

void HandTool(QPainter& p, const Ink& ink) {
  // The outline runs from the wrist up round the thumb, over four fingers of 3 units each, and
  // back down the right side. Between fingers it goes down to y = 11 or 12 and straight up again
  // on the same x, which draws the dividing line without a second path.
  QPainterPath hand;
  hand.moveTo(7, 21);
  hand.lineTo(6, 14);
  hand.quadTo(3.5, 11, 5, 10);
  hand.quadTo(6.5, 9.5, 8, 12);
  hand.lineTo(8, 5);
  hand.quadTo(9.5, 3.5, 11, 5);
  hand.lineTo(11, 11);
  hand.lineTo(11, 3.8);
  hand.quadTo(12.5, 2.3, 14, 3.8);
  hand.lineTo(14, 11);
  hand.lineTo(14, 5);
  hand.quadTo(15.5, 3.5, 17, 5);
  hand.lineTo(17, 12);
  hand.lineTo(17, 8);
  hand.quadTo(18.5, 6.8, 20, 8);
  hand.lineTo(20, 15);
  hand.quadTo(19.5, 19, 17, 21);
  hand.closeSubpath();
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawPath(hand);
}

void SelectionTool(QPainter& p, const Ink& ink) {
  // The frame goes first so that the solid pointer, with its tip at (12, 10), covers the part of
  // the dashes it crosses.
  DashedRect(p, ink, QRectF(3.5, 3.5, 17, 14));
  p.setPen(Line(ink.line, 1.2));
  p.setBrush(ink.line);
  p.drawPolygon(
      QPolygonF({QPointF(12, 10), QPointF(12, 21.5), QPointF(14.6, 18.8), QPointF(16.4, 22.4),
                 QPointF(18, 21.6), QPointF(16.2, 18), QPointF(19.6, 17.6)}));
}

void MeasureTool(QPainter& p, const Ink& ink) {
  p.save();
  // Moving the origin to the middle first makes the rotation turn about the picture's centre.
  // Minus 45 degrees tilts the ruler from lower left to upper right; the save and restore around
  // it keep the tilt from whatever is drawn later.
  p.translate(12, 12);
  p.rotate(-45);
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(Process(ink, QColor(0xf6, 0xd8, 0x6b)));
  p.drawRect(QRectF(-10, -3.5, 20, 7));
  for (int i = -8; i <= 8; i += 2) {
    // Long and short ticks alternate: -8, -4, 0, 4 and 8 are long, the rest short. The remainder
    // of a negative multiple of 4 is still 0, so the left half matches the right.
    const qreal length = (i % 4 == 0) ? 3.2 : 1.8;
    p.drawLine(QPointF(i, -3.5), QPointF(i, -3.5 + length));
  }
  p.restore();
}

// Kind 0 puts a plus in the glass, 1 a minus and 2 a dashed frame; another value leaves it empty.
// The marks are centred at (10, 10), the default centre of Magnifier, and must move with it.
void ZoomTool(QPainter& p, const Ink& ink, int kind) {
  Magnifier(p, ink);
  if (kind == 0) Plus(p, ink, {10, 10}, 3.2);
  if (kind == 1) Minus(p, ink, {10, 10}, 3.2);
  if (kind == 2) DashedRect(p, ink, QRectF(7, 7, 6, 6));
}

void ActualPixels(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Odd cells are light and even ones accented, so neighbours differ along both axes, as on a
      // chessboard.
      p.setBrush(((x + y) % 2) ? ink.fill : ink.accent);
      p.drawRect(QRectF(4 + x * 4, 4 + y * 4, 4, 4));
    }
}

void BestFit(QPainter& p, const Ink& ink) {
  // The page is drawn before the arrows, whose shafts start exactly on its corners and point
  // outward.
  Page(p, ink, QRectF(7, 7, 10, 10));
  Arrow(p, ink, {7, 7}, {3.5, 3.5}, ink.accent);
  Arrow(p, ink, {17, 7}, {20.5, 3.5}, ink.accent);
  Arrow(p, ink, {7, 17}, {3.5, 20.5}, ink.accent);
  Arrow(p, ink, {17, 17}, {20.5, 20.5}, ink.accent);
}

void Rulers(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(Process(ink, QColor(0xf6, 0xd8, 0x6b)));
  // Both rulers are one L-shaped path, so no line crosses the corner where they meet.
  QPainterPath l;
  l.moveTo(3, 3);
  l.lineTo(21, 3);
  l.lineTo(21, 8);
  l.lineTo(8, 8);
  l.lineTo(8, 21);
  l.lineTo(3, 21);
  l.closeSubpath();
  p.drawPath(l);
  // Ticks fall at 11, 15 and 19 on both arms. The first lies beyond 8, where the inner corner is,
  // so none lands in the shared square.
  for (int i = 11; i <= 19; i += 4) {
    p.drawLine(QPointF(i, 3), QPointF(i, 5.5));
    p.drawLine(QPointF(3, i), QPointF(5.5, i));
  }
}

void GridLines(QPainter& p, const Ink& ink) {
  Page(p, ink, QRectF(3.5, 3.5, 17, 17));
  p.setPen(Line(ink.accent, 1.2));
  // Two lines each way, at 9 and 15, divide the page into three nearly equal columns and rows.
  for (qreal v : {9.0, 15.0}) {
    p.drawLine(QPointF(v, 4), QPointF(v, 20));
    p.drawLine(QPointF(4, v), QPointF(20, v));
  }
}

void Negative(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
  QPainterPath half;
  half.moveTo(12, 3.5);
  // Starts at the top (90 degrees) and sweeps 180 degrees clockwise, so the right half is filled.
  // The path begins at the same point as the arc, and closing it adds the straight edge down the
  // middle.
  half.arcTo(QRectF(3.5, 3.5, 17, 17), 90, -180);
  half.closeSubpath();
  p.setBrush(ink.line);
  p.drawPath(half);
}

// The colour of the inner patch tells the variants apart: ToggleGlyph passes black for 123 and
// cyan for 147. Both lie on the same yellow ground.
void Trap(QPainter& p, const Ink& ink, const QColor& over) {
  p.setPen(Qt::NoPen);
  p.setBrush(Process(ink, kYellow));
  p.drawRect(QRectF(3, 3, 18, 18));
  p.setBrush(Process(ink, over));
  p.drawRect(QRectF(8, 8, 9, 9));
  // The trap: a thin spread where the two meet.
  p.setPen(Line(Process(ink, kRed), 1.6));
  p.setBrush(Qt::NoBrush);
  // The frame is 0.8 larger than the patch on each side and its pen 1.6 wide, so the stroke covers
  // 6.4 to 8 and touches the patch without hiding it.
  p.drawRect(QRectF(7.2, 7.2, 10.6, 10.6));
  // The ground was filled without a pen, so its outline is drawn last, over the fills. The brush
  // is still off and the patch stays visible.
  p.setPen(Line(ink.line, 1.0));
  p.drawRect(QRectF(3, 3, 18, 18));
}

void ViewBlack(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.2));
  p.setBrush(Process(ink, kBlack));
  p.drawRect(QRectF(3.5, 3.5, 11, 11));
  // The eye comes last and overlaps the black patch; its light fill keeps it readable there.
  Eye(p, ink, {15, 16}, 6);
}

void InkLimits(QPainter& p, const Ink& ink) {
  const QColor colours[] = {kCyan, kMagenta, kYellow, kBlack};
  const qreal heights[] = {12, 9, 14, 7};
  p.setPen(Line(ink.line, 1.0));
  for (int i = 0; i < 4; ++i) {
    p.setBrush(Process(ink, colours[i]));
    // The bars stand on y = 21 and grow upward, so the top is 21 less the height: 9, 12, 7 and 14.
    // Only the third rises above the limit line at y = 8.
    p.drawRect(QRectF(3.5 + i * 4.5, 21 - heights[i], 3.6, heights[i]));
  }
  QPen limit = Line(Process(ink, kRed), 1.6);
  // Line's round caps are kept here: a gap of 2.4 units loses 1.6 to them and 0.8 stays open.
  limit.setDashPattern({2, 1.5});
  p.setPen(limit);
  p.drawLine(QPointF(2, 8), QPointF(22, 8));
}

void DrawSidePanel(QPainter& p, const Ink& ink) {
  Page(p, ink, QRectF(3, 4, 18, 16));
  p.setPen(Line(ink.line, 1.2));
  p.setBrush(ink.accent);
  p.drawRect(QRectF(14, 4, 7, 16));
}

void MagnifierWindow(QPainter& p, const Ink& ink) {
  Magnifier(p, ink, {10, 10}, 7);
  p.setPen(Line(ink.line, 0.8));
  // The values are 6, 8.7 and 11.4; the next, 14.1, is past the limit, so three lines run each
  // way. Changing the step or the limit slightly can add a fourth.
  for (qreal v = 6; v <= 14; v += 2.7) {
    p.drawLine(QPointF(v, 5), QPointF(v, 15));
    p.drawLine(QPointF(5, v), QPointF(15, v));
  }
}

void DotGain(QPainter& p, const Ink& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(Process(ink, kBlack));
  const qreal radii[] = {1.2, 2.0, 2.8};
  // The dots grow from left to right at x = 5, 11.5 and 18. They are drawn first, so the curve
  // passes over them.
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(5 + i * 6.5, 7), radii[i], radii[i]);
  Curve(p, ink, false);
}

void ToneCurve(QPainter& p, const Ink& ink) {
  Curve(p, ink, true);
}

void CompareSeparations(QPainter& p, const Ink& ink) {
  Separations(p, ink, {3, 3}, 10);
}

void Duplex(QPainter& p, const Ink& ink) {
  Page(p, ink, QRectF(3, 3, 11, 15));
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(Process(ink, QColor(0xd9, 0xe7, 0xf4)));
  p.drawRect(QRectF(10, 6, 11, 15));
  p.setPen(Line(ink.line, 0.9));
  // Three lines of text at 10, 12.5 and 15. They lie on the front sheet only, which hides part of
  // the one behind it.
  for (qreal y = 10; y <= 17; y += 2.5) p.drawLine(QPointF(12.5, y), QPointF(18.5, y));
}

void ViewSelection(QPainter& p, const Ink& ink) {
  DashedRect(p, ink, QRectF(3.5, 3.5, 17, 17));
  Eye(p, ink, {12, 12}, 6.5);
}

void ColorManage(QPainter& p, const Ink& ink) {
  const QColor colours[] = {kRed, kGreen, QColor(0x30, 0x60, 0xd0)};
  const QPointF centres[] = {{9, 9}, {15, 9}, {12, 14.5}};
  for (int i = 0; i < 3; ++i) {
    QColor c = Process(ink, colours[i]);
    // Transparency mixes the colours where the discs overlap. The dimmed discs share one grey and
    // are drawn opaque.
    c.setAlpha(ink.dim ? 255 : 170);
    p.setPen(Line(ink.line, 1.0));
    p.setBrush(c);
    p.drawEllipse(centres[i], 5.5, 5.5);
  }
}

void GamutCheck(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(Process(ink, QColor(0xd9, 0xe7, 0xf4)));
  p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21, 19), QPointF(3, 19)}));
  p.setPen(Line(Process(ink, kOrange), 2.2));
  p.drawLine(QPointF(12, 8.5), QPointF(12, 13.5));
  // A point drawn with a round pen is a disc as wide as the pen, here 2.2, which makes the dot of
  // the exclamation mark.
  p.drawPoint(QPointF(12, 16.5));
}

void InputManager(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(Process(ink, QColor(0xf3, 0xd3, 0x7a)));
  // The same outline as in SelectFolder; change both together so the folders stay alike. The arrow
  // is drawn afterwards and its head ends inside the folder.
  QPainterPath folder;
  folder.moveTo(3, 7);
  folder.lineTo(3, 19);
  folder.lineTo(21, 19);
  folder.lineTo(21, 8);
  folder.lineTo(11, 8);
  folder.lineTo(9, 5.5);
  folder.lineTo(4, 5.5);
  folder.closeSubpath();
  p.drawPath(folder);
  Arrow(p, ink, {12, 1.5}, {12, 14}, ink.accent);
}

void Refresh(QPainter& p, const Ink& ink) {
  TurnArrow(p, ink, true);
}

void Downsample(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.0));
  p.setBrush(ink.fill);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) p.drawRect(QRectF(2.5 + x * 3, 2.5 + y * 3, 3, 3));
  p.setBrush(ink.accent);
  p.drawRect(QRectF(14, 14, 7, 7));
  // The arrow uses the line colour, because its head lands on the accent square and would vanish
  // there in the accent colour.
  Arrow(p, ink, {11, 11}, {15.5, 15.5}, ink.line);
}

void DrawRotate(QPainter& p, const Ink& ink, bool right) {
  // The page is the same for both directions; only the arrow around it is mirrored.
  Page(p, ink, QRectF(8, 8, 8, 10));
  TurnArrow(p, ink, right);
}

void MirrorFlip(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(ink.fill);
  // The two triangles mirror each other about x = 12: 10.5 pairs with 13.5 and 3 with 21. Move
  // both or neither, since the dashed axis stands at 12. The fills differ to tell the original
  // side from the turned one.
  p.drawPolygon(QPolygonF({QPointF(10.5, 5), QPointF(10.5, 19), QPointF(3, 19)}));
  p.setBrush(ink.accent);
  p.drawPolygon(QPolygonF({QPointF(13.5, 5), QPointF(13.5, 19), QPointF(21, 19)}));
  QPen axis = Line(ink.line, 1.0);
  axis.setDashPattern({1.5, 1.5});
  p.setPen(axis);
  p.drawLine(QPointF(12, 2), QPointF(12, 22));
}

void ColorManager(QPainter& p, const Ink& ink) {
  const QColor colours[] = {kCyan, kMagenta, kYellow, kGreen};
  p.setPen(Line(ink.line, 1.0));
  for (int i = 0; i < 4; ++i) {
    p.setBrush(Process(ink, colours[i]));
    // The remainder gives the column and the quotient the row, so index 3 lands at (12, 12). A
    // pitch of 9 with patches of 8 leaves 1 unit between them.
    p.drawRect(QRectF(3 + (i % 2) * 9, 3 + (i / 2) * 9, 8, 8));
  }
}

void FindJob(QPainter& p, const Ink& ink) {
  Page(p, ink, QRectF(3, 3, 12, 15));
  // The smaller lens at (14, 14) covers the page's lower right corner, so the page has to be drawn
  // first.
  Magnifier(p, ink, {14, 14}, 4.5);
}

// Three rows 6 units apart, each with a tick at its left. The row and its tick share the offset i
// * 6 and must move together.
void DrawMultiSelection(QPainter& p, const Ink& ink) {
  for (int i = 0; i < 3; ++i) {
    p.setPen(Line(ink.line, 1.2));
    p.setBrush(ink.fill);
    p.drawRect(QRectF(3, 3.5 + i * 6, 18, 5));
    p.setPen(Line(ink.accent, 1.8));
    p.drawLine(QPointF(5, 6 + i * 6), QPointF(6.5, 7.4 + i * 6));
    p.drawLine(QPointF(6.5, 7.4 + i * 6), QPointF(9, 4.8 + i * 6));
  }
}

// The side panel's page views: the outline list and the icon table.
void PageList(QPainter& p, const Ink& ink) {
  for (int i = 0; i < 4; ++i) {
    const qreal y = 5 + i * 4.7;
    // The first row is the parent and starts at the left; the others are indented by 4. Box and
    // text line take the same indent, while all lines end at 21.
    const qreal indent = i == 0 ? 0 : 4;
    p.setPen(Line(ink.line, 1.0));
    // The parent's box is plain, and the three children are cyan, magenta and yellow.
    p.setBrush(i == 0 ? ink.fill : Process(ink, i == 1 ? kCyan : i == 2 ? kMagenta : kYellow));
    p.drawRect(QRectF(3 + indent, y - 1.6, 3.2, 3.2));
    p.setPen(Line(ink.line, 1.6));
    p.drawLine(QPointF(9 + indent, y), QPointF(21, y));
  }
}

void PageIcons(QPainter& p, const Ink& ink) {
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      const QRectF page(3.5 + column * 9.5, 2.5 + row * 10, 7.5, 9);
      Page(p, ink, page);
      p.setPen(Line(ink.accent, 1.2));
      p.drawLine(QPointF(page.left() + 1.8, page.top() + 3),
                 QPointF(page.right() - 1.8, page.top() + 3));
    }
}

// A page under the magnifier: show the chosen page.
void ViewPage(QPainter& p, const Ink& ink) {
  Page(p, ink, QRectF(3, 2.5, 13, 17));
  p.setPen(Line(ink.accent, 1.2));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(5.5, 6 + i * 3), QPointF(13.5, 6 + i * 3));
  Magnifier(p, ink, {15, 15}, 4.5);
}

// The tools palette's measuring tools.
void ObjectMeasure(QPainter& p, const Ink& ink, bool twoD) {
  p.setPen(Line(ink.line, 1.4));
  p.drawLine(QPointF(3, 12), QPointF(21, 12));
  p.drawLine(QPointF(3, 9), QPointF(3, 15));
  p.drawLine(QPointF(21, 9), QPointF(21, 15));
  // The second dimension adds an upright with its own end bars; the horizontal measure is shared
  // by both variants.
  if (twoD) {
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
    p.drawLine(QPointF(9, 3), QPointF(15, 3));
    p.drawLine(QPointF(9, 21), QPointF(15, 21));
  }
  p.setPen(Line(ink.accent, 1.0));
  p.setBrush(ink.accent);
  p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
}

void ScreenMeasure(QPainter& p, const Ink& ink, bool automatic) {
  p.setPen(Qt::NoPen);
  p.setBrush(Process(ink, kBlack));
  p.save();
  // The 5 x 5 dots are laid out square and turned by 45 degrees as a whole. The restore must come
  // before the diagonal and the badge, which are placed in plain grid coordinates.
  p.translate(12, 12);
  p.rotate(45);
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x) p.drawEllipse(QPointF(x * 4.2, y * 4.2), 1.4, 1.4);
  p.restore();
  p.setPen(Line(ink.accent, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(3, 21), QPointF(21, 3));
  // The automatic variant adds a yellow badge whose three strokes form a letter A. It goes last so
  // that it covers the dots and the end of nothing but its own corner.
  if (automatic) {
    p.setPen(Line(ink.line, 1.0));
    p.setBrush(Process(ink, kYellow));
    p.drawEllipse(QPointF(18, 18), 4.2, 4.2);
    p.setPen(Line(ink.line, 1.3));
    p.drawLine(QPointF(16.3, 20), QPointF(18, 15.8));
    p.drawLine(QPointF(18, 15.8), QPointF(19.7, 20));
    p.drawLine(QPointF(16.9, 18.6), QPointF(19.1, 18.6));
  }
}

void Densitometer(QPainter& p, const Ink& ink, bool colour) {
  // The instrument's body with its aperture over a patch.
  p.setPen(Line(ink.line, 1.3));
  // Only the patch under the instrument differs: magenta for the colour variant, black for the
  // other. When dimmed both patches turn the same grey.
  p.setBrush(colour ? Process(ink, kMagenta) : Process(ink, kBlack));
  p.drawRect(QRectF(3, 15, 18, 6));
  p.setBrush(ink.fill);
  QPainterPath body;
  body.addRoundedRect(QRectF(5, 3, 14, 10), 2.5, 2.5);
  p.drawPath(body);
  p.setBrush(ink.accent);
  p.drawEllipse(QPointF(12, 13), 2.2, 2.2);
  p.setPen(Line(ink.line, 1.0));
  p.drawLine(QPointF(8, 6.5), QPointF(16, 6.5));
}

void BarcodeTool(QPainter& p, const Ink& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink.line);
  const qreal widths[] = {1.2, 0.7, 2.0, 0.7, 1.2, 2.0, 0.7, 1.2, 0.7, 2.0};
  qreal x = 3;
  for (int i = 0; i < 10; ++i) {
    // Even entries are bars and odd ones are spaces. The position advances after both, with 0.9
    // extra each time: the first bar starts at 3 and the second at 3 + 1.2 + 0.9 + 0.7 + 0.9 =
    // 6.7.
    if (i % 2 == 0) p.drawRect(QRectF(x, 4, widths[i], 14));
    x += widths[i] + 0.9;
  }
  p.setPen(Line(Process(ink, kRed), 1.4));
  p.drawLine(QPointF(2, 11), QPointF(22, 11));
}

// The aperture following the pointer: a cross hair in a circle.
void ApertureTracking(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(12, 12), 6, 6);
  p.setPen(Line(ink.accent, 1.6));
  // The four arms cross the ring, whose edge lies 6 from the centre, and stop 4 from the centre.
  // That leaves room for the dot in the middle.
  p.drawLine(QPointF(12, 2), QPointF(12, 8));
  p.drawLine(QPointF(12, 16), QPointF(12, 22));
  p.drawLine(QPointF(2, 12), QPointF(8, 12));
  p.drawLine(QPointF(16, 12), QPointF(22, 12));
  p.setBrush(ink.accent);
  p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
}

void FlipPaper(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(ink.fill);
  p.drawRect(QRectF(4, 8, 16, 12));
  QPainterPath corner;
  // The tinted triangle covers the sheet's top right corner, so it has to follow the sheet.
  corner.moveTo(14, 8);
  corner.lineTo(20, 8);
  corner.lineTo(20, 14);
  corner.closeSubpath();
  p.setBrush(Process(ink, QColor(0xd9, 0xe7, 0xf4)));
  p.drawPath(corner);
  Arrow(p, ink, {8, 5}, {16, 5}, ink.accent);
}

void CylinderSeam(QPainter& p, const Ink& ink, int aspect) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(Process(ink, QColor(0xd9, 0xe7, 0xf4)));
  p.drawRect(QRectF(4, 5, 16, 14));
  // The ends are ellipses centred on the body's left and right edges. They are drawn after the
  // body and hide those straight edges in part.
  p.drawEllipse(QRectF(2, 5, 4, 14));
  p.drawEllipse(QRectF(18, 5, 4, 14));
  // The seam, in the place the aspect puts it.
  QPen seam = Line(Process(ink, kRed), 1.6);
  seam.setDashPattern({1.6, 1.2});
  p.setPen(seam);
  // Aspect 1 puts the seam at 8, 2 at 12 and 3 at 16; another value falls back to 8. ToolGlyph
  // passes 1 to 3, from tools 101 to 103.
  const qreal x = aspect == 2 ? 12 : aspect == 3 ? 16 : 8;
  p.drawLine(QPointF(x, 5), QPointF(x, 19));
}

// Job states in the job popup.
void JobState(QPainter& p, const Ink& ink, int icon) {
  // Pairs a disc colour with the mark drawn on it, so that the table of states stays apart from
  // the drawing code below.
  struct State {
    QColor colour;
    char mark;  // 'p' play, 'h' hold, 'c' check, 'x' cross, 'i' in, 's' save, 'o' out, '.'
  };
  // The lambda is called on the spot, which lets the switch return a finished State into a
  // constant.
  const auto state = [&]() -> State {
    switch (icon) {
      // States 5 and 6 share the play mark and differ only in colour, as do 6 and 7 in mark; once
      // dimmed, 5 and 6 have the same disc fill.
      case 5:
        return {kGreen, 'p'};
      case 6:
        return {kOrange, 'p'};
      case 7:
        return {kOrange, 'h'};
      case 8:
        return {QColor(0x6b, 0x74, 0x80), '.'};
      case 9:
        return {QColor(0x30, 0x60, 0xd0), 's'};
      case 10:
        return {QColor(0x6b, 0x74, 0x80), 'i'};
      case 11:
        return {QColor(0x30, 0x60, 0xd0), 'o'};
      case 12:
        return {kGreen, 'c'};
      // SmallGlyph passes only 5 to 13, so in practice this is state 13, a red disc with a cross.
      default:
        return {kRed, 'x'};
    }
  }();
  p.setPen(Line(state.colour.darker(130), 1.0));
  p.setBrush(Process(ink, state.colour));
  p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
  // The default for all marks is a heavy white stroke with a white fill; cases that need something
  // else set it themselves. The marks stay white when the disc is dimmed.
  p.setPen(Line(Qt::white, 2.2));
  p.setBrush(Qt::white);
  switch (state.mark) {
    case 'p':
      // The triangle is filled, so a thin outline is enough; the heavy pen would swell it.
      p.setPen(Line(Qt::white, 1.0));
      p.drawPolygon(QPolygonF({QPointF(9.5, 7), QPointF(17, 12), QPointF(9.5, 17)}));
      break;
    case 'h':
      p.drawLine(QPointF(9.5, 7.5), QPointF(9.5, 16.5));
      p.drawLine(QPointF(14.5, 7.5), QPointF(14.5, 16.5));
      break;
    case 'c':
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 8.5)}));
      break;
    case 'x':
      p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
      p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
      break;
    case 'i':
      p.drawLine(QPointF(12, 6.5), QPointF(12, 14.5));
      p.drawLine(QPointF(8.5, 11.5), QPointF(12, 15));
      p.drawLine(QPointF(15.5, 11.5), QPointF(12, 15));
      p.drawLine(QPointF(7.5, 17.5), QPointF(16.5, 17.5));
      break;
    case 'o':
      p.drawLine(QPointF(7, 12), QPointF(16, 12));
      p.drawLine(QPointF(12.5, 8.5), QPointF(16.5, 12));
      p.drawLine(QPointF(12.5, 15.5), QPointF(16.5, 12));
      break;
    case 's':
      p.setPen(Line(Qt::white, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(7.5, 7.5, 9, 9));
      p.drawLine(QPointF(9.5, 7.5), QPointF(9.5, 10.5));
      p.drawLine(QPointF(9.5, 10.5), QPointF(14.5, 10.5));
      p.drawLine(QPointF(14.5, 10.5), QPointF(14.5, 7.5));
      break;
    default:
      p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
      break;
  }
}

// The zoom popup's marks: a reduced copy in the making (3) or missing (4).
void ZoomProgress(QPainter& p, const Ink& ink, bool inProgress) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
  if (inProgress) {
    QPainterPath done;
    done.moveTo(12, 12);
    // A pie slice from twelve o'clock, 220 degrees clockwise, or about three fifths of the disc.
    // The path starts at the centre, so closing it gives the second straight edge.
    done.arcTo(QRectF(3.5, 3.5, 17, 17), 90, -220);
    done.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink.accent);
    p.drawPath(done);
  } else {
    // Without a copy in the making, two hands turn the disc into a clock face.
    p.setPen(Line(ink.line, 1.6));
    p.drawLine(QPointF(12, 12), QPointF(12, 6.5));
    p.drawLine(QPointF(12, 12), QPointF(16, 14));
  }
}

void SelectFolder(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(Process(ink, QColor(0xf3, 0xd3, 0x7a)));
  // Repeats the folder of InputManager point for point, without the arrow.
  QPainterPath folder;
  folder.moveTo(3, 7);
  folder.lineTo(3, 19);
  folder.lineTo(21, 19);
  folder.lineTo(21, 8);
  folder.lineTo(11, 8);
  folder.lineTo(9, 5.5);
  folder.lineTo(4, 5.5);
  folder.closeSubpath();
  p.drawPath(folder);
}

void SelectFile(QPainter& p, const Ink& ink) {
  QPainterPath sheet;
  sheet.moveTo(5, 3);
  sheet.lineTo(14, 3);
  sheet.lineTo(19, 8);
  sheet.lineTo(19, 21);
  sheet.lineTo(5, 21);
  sheet.closeSubpath();
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawPath(sheet);
  // The sheet's outline already cuts the corner diagonally; these two strokes add the fold, and
  // the triangle is complete.
  p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
  p.setPen(Line(ink.accent, 1.2));
  // The steps are exact in binary, so y = 18 is reached and three lines are drawn, at 11, 14.5 and
  // 18.
  for (qreal y = 11; y <= 18; y += 3.5) p.drawLine(QPointF(8, y), QPointF(16, y));
}

void FilterAssistant(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(21, 4), QPointF(14, 12), QPointF(14, 19),
                           QPointF(10, 21), QPointF(10, 12)}));
}

void ImportColors(QPainter& p, const Ink& ink) {
  ColorManager(p, ink);
  // Uses the line colour rather than the accent, to stand out against the coloured patches beneath
  // it.
  Arrow(p, ink, {12, 1}, {12, 13}, ink.line);
}

void ControlBox(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(ink.fill);
  p.drawRect(QRectF(4, 4, 16, 16));
  p.setPen(Line(ink.line, 1.6));
  p.drawLine(QPointF(8, 8), QPointF(16, 16));
  p.drawLine(QPointF(16, 8), QPointF(8, 16));
}

void Trash(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  p.drawRect(QRectF(6, 7, 12, 14));
  p.drawLine(QPointF(4, 6), QPointF(20, 6));
  p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
  // Three ribs, at 9.5, 12 and 14.5; the last equals the limit exactly and is included.
  for (qreal x = 9.5; x <= 14.5; x += 2.5) p.drawLine(QPointF(x, 10), QPointF(x, 18));
}

// The editors' edit-mode toggle: a pencil, its point on the paper while on.
void Pencil(QPainter& p, const Ink& ink, bool on) {
  p.save();
  p.translate(12, 12);
  // In unrotated coordinates the pencil stands upright with its point at (0, 9). The turn moves
  // the point to about (5.6, 18.4), at the lower left, just above the paper line at y = 21.
  p.rotate(45);
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(on ? ink.accent : ink.fill);
  p.drawRect(QRectF(-3, -10, 6, 14));
  p.setBrush(ink.fill);
  p.drawPolygon(QPolygonF({QPointF(-3, 4), QPointF(3, 4), QPointF(0, 9)}));
  p.restore();
  // The paper line is drawn after the restore, or it would be tilted with the pencil.
  if (on) {
    p.setPen(Line(ink.line, 1.3));
    p.drawLine(QPointF(3, 21), QPointF(12, 21));
  }
}

// ---- Push buttons' own pictures ----

void Check(QPainter& p, const Ink& ink, QPointF at = {0, 0}, qreal scale = 1) {
  // Scales the pen along with the points, so a small tick is not too heavy. With at = (6, 8) and
  // scale 0.6 the tick runs through (8.4, 15.5), (11.7, 18.8) and (18, 11.6).
  p.setPen(Line(Process(ink, kGreen), 2.8 * scale));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF(
      {at + QPointF(4, 12.5) * scale, at + QPointF(9.5, 18) * scale, at + QPointF(20, 6) * scale}));
}

void Cross(QPainter& p, const Ink& ink) {
  p.setPen(Line(Process(ink, kRed), 2.8));
  p.drawLine(QPointF(6, 6), QPointF(18, 18));
  p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void Disk(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.accent);
  p.drawPolygon(
      QPolygonF({QPointF(3, 3), QPointF(18, 3), QPointF(21, 6), QPointF(21, 21), QPointF(3, 21)}));
  // The light label and shutter lie on top of the accent body, so the body is drawn first.
  p.setBrush(ink.fill);
  p.drawRect(QRectF(7, 3, 9, 6));
  p.drawRect(QRectF(6, 13, 12, 8));
}

void Help(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.accent, 1.6));
  p.setBrush(ink.fill);
  p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
  QPainterPath mark;
  mark.moveTo(8.8, 9.5);
  mark.cubicTo(8.8, 5.5, 15.5, 5.5, 15.2, 9.5);
  // The second curve starts where the first ended and brings the hook back to the middle, at (12,
  // 14.5). The dot below is a separate ellipse without a pen.
  mark.cubicTo(15, 12, 12, 12, 12, 14.5);
  p.setPen(Line(ink.line, 2.0));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  p.setBrush(ink.line);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(12, 17.8), 1.3, 1.3);
}

void Power(QPainter& p, const Ink& ink) {
  // A ring open at the top, the stroke through its gap.
  const QRectF box(4, 5, 16, 16);
  p.setPen(Line(Process(ink, kRed), 2.2));
  p.setBrush(Qt::NoBrush);
  // drawArc counts in sixteenths of a degree. The ring starts at 120 degrees and runs 300
  // anticlockwise to 60, which leaves a 60 degree gap at the top for the upright stroke.
  p.drawArc(box, 120 * 16, 300 * 16);
  p.drawLine(QPointF(12, 2.5), QPointF(12, 12));
}

void LogIn(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(13, 3), QPointF(20, 3), QPointF(20, 21), QPointF(13, 21)}));
  Arrow(p, ink, {3, 12}, {15, 12}, ink.accent);
}

void Dropper(QPainter& p, const Ink& ink) {
  p.save();
  p.translate(12, 12);
  // The same turn as for the pencil: the tip at (0, 10) ends up at the lower left and the bulb at
  // the upper right.
  p.rotate(45);
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(ink.line);
  p.drawRoundedRect(QRectF(-3.5, -11, 7, 5), 1.5, 1.5);
  p.drawLine(QPointF(-4.5, -5.5), QPointF(4.5, -5.5));
  p.setBrush(ink.fill);
  p.drawRect(QRectF(-2, -5, 4, 10));
  p.setBrush(Process(ink, kCyan));
  p.drawPolygon(QPolygonF({QPointF(-2, 5), QPointF(2, 5), QPointF(0, 10)}));
  p.restore();
}

void Printer(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.4));
  p.setBrush(ink.fill);
  // Painted from back to front: the paper going in, the body over its lower edge, then the printed
  // sheet over the body.
  p.drawRect(QRectF(7, 3, 10, 6));
  p.setBrush(QColor(ink.dim ? ink.fill : QColor(0xc8, 0xcd, 0xd4)));
  p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
  p.setBrush(ink.fill);
  p.drawRect(QRectF(7, 14, 10, 7));
  p.setPen(Line(ink.accent, 1.0));
  p.drawLine(QPointF(9, 17), QPointF(15, 17));
  p.drawLine(QPointF(9, 19), QPointF(15, 19));
}

void Chevrons(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.accent, 2.2));
  p.setBrush(Qt::NoBrush);
  for (const qreal x : {5.0, 12.0})
    p.drawPolyline(QPolygonF({QPointF(x, 6), QPointF(x + 6, 12), QPointF(x, 18)}));
}

void Sliders(QPainter& p, const Ink& ink) {
  const qreal knobs[] = {8, 15, 11};
  for (int i = 0; i < 3; ++i) {
    const qreal y = 6 + i * 6;
    p.setPen(Line(ink.line, 1.4));
    p.drawLine(QPointF(3, y), QPointF(21, y));
    p.setBrush(ink.accent);
    p.setPen(Line(ink.line, 1.0));
    p.drawEllipse(QPointF(knobs[i], y), 2.4, 2.4);
  }
}

void PagesWithCheck(QPainter& p, const Ink& ink) {
  Page(p, ink, QRectF(8, 2.5, 12, 14));
  Page(p, ink, QRectF(4, 6.5, 12, 14));
  // The tick is placed for the front page, which covers 4 to 16 across and 6.5 to 20.5 down;
  // moving that page means moving the offset too.
  Check(p, ink, {3, 7}, 0.6);
}

void NameField(QPainter& p, const Ink& ink) {
  p.setPen(Line(ink.line, 1.3));
  p.setBrush(ink.fill);
  p.drawRect(QRectF(2.5, 7, 19, 10));
  p.setPen(Line(ink.accent, 1.4));
  p.drawLine(QPointF(5.5, 12), QPointF(12, 12));
  p.setPen(Line(ink.line, 1.3));
  // A tall text cursor that reaches beyond the field above and below, so that it is not lost
  // against the frame.
  p.drawLine(QPointF(15, 4), QPointF(15, 20));
  p.drawLine(QPointF(13, 4), QPointF(17, 4));
  p.drawLine(QPointF(13, 20), QPointF(17, 20));
}

void Sites(QPainter& p, const Ink& ink) {
  const QPointF nodes[] = {{12, 5}, {5, 18}, {19, 18}};
  p.setPen(Line(ink.line, 1.4));
  p.drawLine(nodes[0], nodes[1]);
  p.drawLine(nodes[0], nodes[2]);
  p.drawLine(nodes[1], nodes[2]);
  p.setBrush(ink.accent);
  // The nodes cover the ends of the lines, which run from centre to centre and so must be drawn
  // before them.
  for (const QPointF& node : nodes) p.drawEllipse(node, 3.2, 3.2);
}

// Returns the drawing for a role, or an empty Draw for a role without one, which ends up as a null
// icon. Ink is captured by value because the closure runs after the caller's Ink is gone. A new
// role needs a case here to get a picture.
Draw ButtonGlyph(kit::ButtonRole role, const Ink& ink) {
  using R = kit::ButtonRole;
  switch (role) {
    case R::OK:
    case R::Yes:
      return [ink](QPainter& p) { Check(p, ink); };
    case R::Apply:
      return [ink](QPainter& p) {
        Page(p, ink, QRectF(4, 3, 14, 18));
        Check(p, ink, {6, 8}, 0.6);
      };
    case R::Cancel:
    case R::No:
    case R::Discard:
      return [ink](QPainter& p) { Cross(p, ink); };
    case R::Close:
      return [ink](QPainter& p) { ControlBox(p, ink); };
    case R::Open:
      return [ink](QPainter& p) { SelectFile(p, ink); };
    case R::Choose:
      return [ink](QPainter& p) { SelectFolder(p, ink); };
    case R::Save:
      return [ink](QPainter& p) { Disk(p, ink); };
    case R::Delete:
      return [ink](QPainter& p) { Trash(p, ink); };
    case R::Add:
      return [ink](QPainter& p) { Plus(p, ink, {12, 12}, 8); };
    case R::Remove:
      return [ink](QPainter& p) { Minus(p, ink, {12, 12}, 8); };
    case R::Edit:
      return [ink](QPainter& p) { Pencil(p, ink, false); };
    case R::Refresh:
      return [ink](QPainter& p) { Refresh(p, ink); };
    case R::Reset:
      return [ink](QPainter& p) { TurnArrow(p, ink, false); };
    case R::Turn:
      return [ink](QPainter& p) { DrawRotate(p, ink, true); };
    case R::Help:
      return [ink](QPainter& p) { Help(p, ink); };
    case R::Quit:
      return [ink](QPainter& p) { Power(p, ink); };
    case R::LogIn:
      return [ink](QPainter& p) { LogIn(p, ink); };
    case R::Pick:
      return [ink](QPainter& p) { Dropper(p, ink); };
    case R::Print:
      return [ink](QPainter& p) { Printer(p, ink); };
    case R::More:
      return [ink](QPainter& p) { Chevrons(p, ink); };
    case R::Properties:
      return [ink](QPainter& p) { Sliders(p, ink); };
    case R::ToAll:
      return [ink](QPainter& p) { PagesWithCheck(p, ink); };
    case R::Name:
      return [ink](QPainter& p) { NameField(p, ink); };
    case R::Sites:
      return [ink](QPainter& p) { Sites(p, ink); };
    default:
      return {};
  }
}

// ---- Graphic ids ----

struct Picture {
  Draw draw;
  bool dim = false;
};

// Here n is the id without its thousands, so off, on, pressed and dimmed variants share a case.
// The numbers belong to this family alone: 110 is the zoom frame here but the magnifier with a
// plus in IconGlyph.
Draw ToggleGlyph(int n, const Ink& ink) {
  switch (n) {
    case 104:
      return [ink](QPainter& p) { HandTool(p, ink); };
    case 105:
      return [ink](QPainter& p) { MeasureTool(p, ink); };
    case 106:
      return [ink](QPainter& p) { ZoomTool(p, ink, 0); };
    case 107:
      return [ink](QPainter& p) { ZoomTool(p, ink, 1); };
    case 108:
      return [ink](QPainter& p) { ActualPixels(p, ink); };
    case 109:
      return [ink](QPainter& p) { BestFit(p, ink); };
    case 110:
      return [ink](QPainter& p) { ZoomTool(p, ink, 2); };
    case 114:
      return [ink](QPainter& p) { Rulers(p, ink); };
    case 115:
      return [ink](QPainter& p) { GridLines(p, ink); };
    case 120:
      return [ink](QPainter& p) { Negative(p, ink); };
    case 123:
      return [ink](QPainter& p) { Trap(p, ink, kBlack); };
    case 124:
      return [ink](QPainter& p) { ViewBlack(p, ink); };
    case 125:
      return [ink](QPainter& p) { InkLimits(p, ink); };
    case 129:
      return [ink](QPainter& p) { DrawSidePanel(p, ink); };
    case 132:
      return [ink](QPainter& p) { MagnifierWindow(p, ink); };
    case 133:
      return [ink](QPainter& p) { DotGain(p, ink); };
    case 135:
      return [ink](QPainter& p) { CompareSeparations(p, ink); };
    case 139:
      return [ink](QPainter& p) { Duplex(p, ink); };
    case 141:
      return [ink](QPainter& p) { SelectionTool(p, ink); };
    case 142:
      return [ink](QPainter& p) { ViewSelection(p, ink); };
    case 143:
      return [ink](QPainter& p) { ToneCurve(p, ink); };
    case 144:
      return [ink](QPainter& p) { ColorManage(p, ink); };
    case 145:
      return [ink](QPainter& p) { GamutCheck(p, ink); };
    case 147:
      return [ink](QPainter& p) { Trap(p, ink, kCyan); };
    default:
      return {};
  }
}

// Numbers for the icon buttons, again without the thousands. An unlisted number gives an empty
// Draw, so its id counts as having no picture.
Draw IconGlyph(int n, const Ink& ink) {
  switch (n) {
    case 101:
      return [ink](QPainter& p) { InputManager(p, ink); };
    case 102:
      return [ink](QPainter& p) { Refresh(p, ink); };
    case 110:
      return [ink](QPainter& p) { ZoomTool(p, ink, 0); };
    case 112:
      return [ink](QPainter& p) { ZoomTool(p, ink, 1); };
    case 113:
      return [ink](QPainter& p) { Downsample(p, ink); };
    case 117:
      return [ink](QPainter& p) { DrawRotate(p, ink, false); };
    case 118:
      return [ink](QPainter& p) { DrawRotate(p, ink, true); };
    case 119:
      return [ink](QPainter& p) { MirrorFlip(p, ink); };
    case 122:
      return [ink](QPainter& p) { ColorManager(p, ink); };
    case 318:
      return [ink](QPainter& p) { FindJob(p, ink); };
    case 321:
      return [ink](QPainter& p) { PageList(p, ink); };
    case 325:
      return [ink](QPainter& p) { ViewPage(p, ink); };
    case 328:
      return [ink](QPainter& p) { PageIcons(p, ink); };
    case 335:
      return [ink](QPainter& p) { DrawMultiSelection(p, ink); };
    default:
      return {};
  }
}

// Cases 6 and 7 also serve the measuring buttons of the data-set windows, which DrawingFor maps to
// 21006 and 21007.
Draw ToolGlyph(int n, const Ink& ink) {
  switch (n) {
    case 2:
      return [ink](QPainter& p) { ObjectMeasure(p, ink, false); };
    case 3:
      return [ink](QPainter& p) { ObjectMeasure(p, ink, true); };
    case 4:
      return [ink](QPainter& p) { ScreenMeasure(p, ink, false); };
    case 5:
      return [ink](QPainter& p) { ScreenMeasure(p, ink, true); };
    case 6:
      return [ink](QPainter& p) { Densitometer(p, ink, true); };
    case 7:
      return [ink](QPainter& p) { Densitometer(p, ink, false); };
    case 8:
      return [ink](QPainter& p) { BarcodeTool(p, ink); };
    case 11:
      return [ink](QPainter& p) { ApertureTracking(p, ink); };
    case 100:
      return [ink](QPainter& p) { FlipPaper(p, ink); };
    case 101:
    case 102:
    case 103:
      // Captures n as well, since the three cases share one closure and the drawing takes the
      // aspect from it.
      return [ink, n](QPainter& p) { CylinderSeam(p, ink, n - 100); };
    default:
      return {};
  }
}

Draw SmallGlyph(int id, const Ink& ink) {
  // Unlike the other tables this one takes the whole id, below 1000. Picture 3 shows the work in
  // progress and 4 the clock face.
  if (id == 3 || id == 4) return [ink, id](QPainter& p) { ZoomProgress(p, ink, id == 3); };
  if (id >= 5 && id <= 13) return [ink, id](QPainter& p) { JobState(p, ink, id); };
  switch (id) {
    case 100:
    case 110:
      return [ink](QPainter& p) { SelectFolder(p, ink); };
    case 102:
    case 112:
      return [ink](QPainter& p) { FilterAssistant(p, ink); };
    case 103:
    case 113:
      return [ink](QPainter& p) { SelectFile(p, ink); };
    case 104:
    case 114:
      return [ink](QPainter& p) { ImportColors(p, ink); };
    case 200:
    case 201:
      return [ink](QPainter& p) { ControlBox(p, ink); };
    default:
      return {};
  }
}

// The id's picture and whether the id is a dimmed variant. Families: icon
// buttons 1000 + N (3000 + N dimmed, 2000 + N pressed), toggles 4000 + N
// off, 7000 + N on, 6000 + N and 9000 + N dimmed (5000 + N and 8000 + N
// pressed), tools 21000 + N (23000 + N dimmed, 22000 + N and 24000 + N
// pressed or on), the data-set windows' delete buttons 30002 to 30004 and
// 30008, their measuring buttons 30011 to 30016 and edit toggles 30100 to
// 30105.
Draw DrawingFor(int id, bool dimmed) {
  if (id >= 1000 && id < 4000) {
    // The thousands digit decides the dimming and the rest selects the picture. Id 3117, for
    // example, is picture 117, the turn to the left, in grey. Either a dimmed id or a disabled
    // icon is enough to dim it.
    const bool dim = dimmed || id / 1000 == 3;
    return IconGlyph(id % 1000, InkFor(dim));
  }
  if (id >= 4000 && id < 10000) {
    const int family = id / 1000;
    const bool dim = dimmed || family == 6 || family == 9;
    // On, off and pressed variants get the same drawing; 4104 and 7104 both give the hand, and
    // 9104 the hand in grey.
    return ToggleGlyph(id % 1000, InkFor(dim));
  }
  if (id >= 21000 && id < 25000) {
    const bool dim = dimmed || id / 1000 == 23;
    return ToolGlyph(id % 1000, InkFor(dim));
  }
  if ((id >= 30002 && id <= 30004) || id == 30008)
    return [ink = InkFor(dimmed || id == 30004)](QPainter& p) { Trash(p, ink); };
  // The measuring buttons: the colour instrument (30011 to 30013) and the
  // density one (30014 to 30016), the last of each dimmed.
  if (id >= 30011 && id <= 30016) {
    // Borrows the instrument of the tools family by calling this function again with a tool id, so
    // both places show the same drawing. Id 30011, for example, is drawn as 21006.
    const int tool = id <= 30013 ? 21006 : 21007;
    return DrawingFor(id % 3 == 0 ? tool + 2000 : tool, dimmed);
  }
  // The edit-mode toggles: 30100 off, 30103 on, 30101 and 30104 pressed,
  // 30102 and 30105 dimmed.
  if (id >= 30100 && id <= 30105)
    return [ink = InkFor(dimmed || id == 30102 || id == 30105), on = id >= 30103](QPainter& p) {
      // From 30103 on the toggle counts as on, which fills the pencil and adds the paper line.
      Pencil(p, ink, on);
    };
  // The push buttons' own pictures by role.
  if (id > kit::kButtonPictureBase && id < kit::ButtonPictureId(kit::ButtonRole::Count))
    return ButtonGlyph(kit::ButtonRole(id - kit::kButtonPictureBase), InkFor(dimmed));
  // Ids below 1000 carry no family and go to the table whole. Whatever matches none of the ranges
  // gives an empty Draw, which the callers test for.
  if (id < 1000) return SmallGlyph(id, InkFor(dimmed));
  return {};
}

// An icon engine that stores no pixels, only the id. Each request is drawn afresh, so one engine
// serves all sizes and both the normal and the disabled look.
class DrawnIcon : public QIconEngine {
 public:
  explicit DrawnIcon(int id) : id_(id) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // Only the Disabled mode dims; the other modes draw alike and the on or off state is ignored.
    // An id that is itself a dimmed variant stays grey in every mode.
    const Draw draw = DrawingFor(id_, mode == QIcon::Disabled);
    if (!draw) return;
    // The painter may belong to a widget, so the hint, the scale and whatever pens the drawing
    // leaves behind are undone afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Square, centred in the rectangle.
    const int side = std::min(rect.width(), rect.height());
    // In a rectangle of 30 x 20 the side is 20 and the picture starts 5 units in from the left.
    // Dividing by 2.0 keeps the half unit when the difference is odd.
    painter->translate(rect.x() + (rect.width() - side) / 2.0,
                       rect.y() + (rect.height() - side) / 2.0);
    // From here the drawing works in grid units; at a side of 48 one unit is two painter units.
    // This must follow the translation, which is in the rectangle's own units.
    painter->scale(side / 24.0, side / 24.0);
    draw(*painter);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // The size is in device pixels.
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, and the drawings do not cover their background.
    pixmap.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is changed and returned; a pixmap
      // should not be handed on while it is being painted.
      QPainter painter(&pixmap);
      paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    }
    // Set only after painting. With a ratio of 2 set earlier, the painter would count in logical
    // units and draw the picture twice too large for the pixmap. Now 48 pixels are shown as 24
    // units.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  // A drawn picture has no native size, so whatever is asked for can be supplied.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  // The id is the whole state, so a new engine with the same id is a full copy.
  QIconEngine* clone() const override { return kit::MakeChild<DrawnIcon>(id_); }
  QString key() const override { return QStringLiteral("viewer-drawn"); }

 private:
  int id_;
};

}  // namespace

// Asks for a drawing only to learn whether one exists, and drops it; the engine fetches its own at
// each paint. An unknown id gives a null icon, which the caller can test for. The dimmed argument
// does not matter here, as it changes the colours but not whether there is a picture.
QIcon ViewerIcon(int graphicId) {
  if (!DrawingFor(graphicId, false)) return {};
  return QIcon(kit::MakeChild<DrawnIcon>(graphicId));  // the icon owns its engine
}

void RegisterViewerIcons() {
  // Passes the function itself, so later lookups by the kit come straight to ViewerIcon and
  // nothing is drawn at this point.
  kit::SetIconProvider(ViewerIcon);
}

}  // namespace viewer
