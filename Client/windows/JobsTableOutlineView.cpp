#include "Client/windows/JobsTableOutlineView.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <cstdlib>

JobsTableOutlineView::JobsTableOutlineView(QWidget* parent) : QTreeView(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::MoveAction);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSortingEnabled(true);
}

QMenu* JobsTableOutlineView::menuForEvent(const QPoint& position) {
  setFocus(Qt::MouseFocusReason);
  const QModelIndex index = indexAt(position);
  if (index.isValid() && selectionModel() &&
      !selectionModel()->isRowSelected(index.row(), index.parent())) {
    selectionModel()->select(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
  emit aboutToShowContextMenu();
  return contextMenu_;
}

void JobsTableOutlineView::contextMenuEvent(QContextMenuEvent* event) {
  // The scroll area hands the viewport's events on in viewport coordinates.
  QMenu* menu = menuForEvent(event->pos());
  if (menu) menu->popup(event->globalPos());
  event->accept();
}

void JobsTableOutlineView::mousePressEvent(QMouseEvent* event) {
  pressPosition_ = event->position().toPoint();
  QTreeView::mousePressEvent(event);
}

void JobsTableOutlineView::mouseMoveEvent(QMouseEvent* event) {
  // A motion that is mostly vertical selects rows rather than dragging them.
  if (state() == DraggingState) {
    const QPoint delta = event->position().toPoint() - pressPosition_;
    if (std::abs(delta.y()) > std::abs(delta.x())) setState(DragSelectingState);
  }
  QTreeView::mouseMoveEvent(event);
}
