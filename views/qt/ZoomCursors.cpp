// The zoom tools' cursors, drawn rather than read from image files.
#include "views/qt/ZoomCursors.h"

#include <QPainter>
#include <QPixmap>

QCursor MakeZoomCursor(ZoomCursorKind kind) {
  constexpr int kSide = 16;
  constexpr qreal kRatio = 2;
  QPixmap pixmap(int(kSide * kRatio), int(kSide * kRatio));
  pixmap.setDevicePixelRatio(kRatio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(6.5, 6.5);
  // The handle, then the lens over it: white glass in a black rim with a
  // white outline, so that the cursor shows on any page.
  p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
  p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
  p.setPen(QPen(Qt::white, 3.5));
  p.setBrush(Qt::white);
  p.drawEllipse(centre, 5, 5);
  p.setPen(QPen(Qt::black, 1.5));
  p.drawEllipse(centre, 5, 5);
  p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::FlatCap));
  if (kind != ZoomCursorKind::kLimit) p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
  if (kind == ZoomCursorKind::kIn) p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
  p.end();
  return QCursor(pixmap, 6, 6);
}
