#include "Client/windows/JobsTableOutlineView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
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

void JobsTableOutlineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
  if (ChangeOffScreen(topLeft, bottomRight)) return;
  QTreeView::dataChanged(topLeft, bottomRight, roles);
}

bool JobsTableOutlineView::ChangeOffScreen(const QModelIndex& topLeft,
                                           const QModelIndex& bottomRight) const {
  // Rows of their own height, an open editor and assistive tools need the
  // tree view's own handling. (Whether a row has children, which the tree
  // view also notes here, it learns from the rows inserted and removed.)
  if (!drawnRowsKnown_ || !uniformRowHeights() || state() == EditingState ||
      QAccessible::isActive())
    return false;
  if (!topLeft.isValid() || !bottomRight.isValid() ||
      bottomRight.row() - topLeft.row() >= static_cast<int>(kMostDrawnRows))
    return false;
  // The first row gives every row its height.
  if (topLeft.row() == 0 && topLeft.parent() == rootIndex()) return false;
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    const QModelIndex first = topLeft.sibling(row, 0);
    if (std::find(drawnRows_.begin(), drawnRows_.end(), first) != drawnRows_.end()) return false;
  }
  return true;
}

void JobsTableOutlineView::doItemsLayout() {
  // Rows may have moved: which are shown is known again at the next whole
  // paint.
  drawnRowsKnown_ = false;
  QTreeView::doItemsLayout();
}

void JobsTableOutlineView::paintEvent(QPaintEvent* event) {
  if (QRegion(viewport()->rect()).subtracted(event->region()).isEmpty()) {
    drawnRows_.clear();
    drawnRowsKnown_ = true;
  }
  QTreeView::paintEvent(event);
  if (drawnRows_.size() > kMostDrawnRows) {
    drawnRows_.clear();
    drawnRowsKnown_ = false;
  }
}

void JobsTableOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  if (drawnRowsKnown_) drawnRows_.push_back(index.siblingAtColumn(0));
  QTreeView::drawRow(painter, option, index);
}
