#pragma once
// The main window's jobs outline. Its rows are a drag source for any
// operation within the Client (dragged jobs carry their job data); a drag
// that starts with a mostly vertical motion extends the selection instead.
// A right-click on a row that is not selected selects that row alone before
// the context menu opens; inside a selection the selection stays.
//
// A change to rows the viewport does not show (a job updated far down a
// list of tens of thousands) is not handed to the tree view, which would
// look each row up among every listed row to redraw nothing. The rows shown
// are those drawn since the viewport was last painted whole; until it is
// (after a layout), every change is handed on.

#include <QPoint>
#include <QTreeView>
#include <vector>

class QMenu;

class JobsTableOutlineView : public QTreeView {
  Q_OBJECT
 public:
  explicit JobsTableOutlineView(QWidget* parent = nullptr);

  // The outline's own context menu (not owned); none shows nothing.
  void setContextMenu(QMenu* menu) { contextMenu_ = menu; }
  QMenu* contextMenu() const { return contextMenu_; }
  // Selects as a right-click at `position` (viewport coordinates) does and
  // answers the menu to show (null without one).
  QMenu* menuForEvent(const QPoint& position);
  void doItemsLayout() override;

 signals:
  // Emitted before the context menu opens (the window updates its items).
  void aboutToShowContextMenu();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void paintEvent(QPaintEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  // Beyond this many rows drawn between whole paints, which rows are shown
  // is no longer tracked until the next whole paint.
  static constexpr size_t kMostDrawnRows = 512;
  // Whether the change of rows `topLeft` to `bottomRight` has nothing to
  // redraw or to note for the tree view.
  bool ChangeOffScreen(const QModelIndex& topLeft, const QModelIndex& bottomRight) const;

  QMenu* contextMenu_ = nullptr;
  QPoint pressPosition_;
  // The first-column indexes of the rows drawn since the viewport was last
  // painted whole, when `drawnRowsKnown_`.
  mutable std::vector<QModelIndex> drawnRows_;
  mutable bool drawnRowsKnown_ = false;
};
