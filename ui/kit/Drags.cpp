/*
 * Sends an item's drag out with its outline packed beside its data, and works out the outline's
 * place again at the drop. RunDrag stores the outline first, so every runner gets it, then hands
 * the data to the runner that is set, or to Qt's own drag where there is none.
 */
#include "ui/kit/Drags.h"

#include <QCursor>
#include <QDataStream>
#include <QDrag>
#include <QIODevice>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace kit {
namespace {

DragRunner& Runner() {
  static DragRunner runner;
  return runner;
}

void SystemDrag(QWidget* source, std::unique_ptr<QMimeData> data, const QRect& outline,
                QPoint grab) {
  auto* drag = new QDrag(source);  // the drag deletes itself after exec
  QPixmap frame(outline.size().expandedTo(QSize(1, 1)));
  frame.fill(Qt::transparent);
  {
    QPainter painter(&frame);
    painter.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    painter.drawRect(frame.rect().adjusted(0, 0, -1, -1));
  }
  drag->setPixmap(frame);
  drag->setHotSpot(grab - outline.topLeft());
  drag->setMimeData(data.release());
  drag->exec(Qt::MoveAction);
}

}  // namespace

void PutOutline(QMimeData& data, const QRect& outline, QPoint grab) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // Stored relative to the grab: left 100 with the grab at x 130 gives -30, so a drop at x 500
  // puts the left edge at 470.
  out << qint32(outline.left() - grab.x()) << qint32(outline.top() - grab.y())
      << qint32(outline.width()) << qint32(outline.height());
  data.setData(kOutlineMime, bytes);
}

QRect DroppedOutline(const QMimeData& data, QPoint dropGlobal) {
  QByteArray bytes = data.data(kOutlineMime);
  // Four qint32 take 16 bytes; any other length, missing data included, counts as no outline.
  if (bytes.size() != 16) return QRect(dropGlobal, QSize(0, 0));
  QDataStream in(&bytes, QIODevice::ReadOnly);
  qint32 dx = 0, dy = 0, w = 0, h = 0;
  in >> dx >> dy >> w >> h;
  return QRect(dropGlobal + QPoint(dx, dy), QSize(w, h));
}

void RunDrag(QWidget* source, std::unique_ptr<QMimeData> data, const QRect& outline, QPoint grab) {
  PutOutline(*data, outline, grab);
  if (Runner()) return Runner()(source, std::move(data), outline, grab);
  SystemDrag(source, std::move(data), outline, grab);
}

DragRunner SetDragRunner(DragRunner runner) {
  DragRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

}  // namespace kit
