#pragma once
// The main window's jobs outline. Its rows are a drag source for any
// operation within the Client (dragged jobs carry their job data); a drag
// that starts with a mostly vertical motion extends the selection instead.
// A right-click on a row that is not selected selects that row alone before
// the context menu opens; inside a selection the selection stays.

#include <QPoint>
#include <QTreeView>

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

 signals:
  // Emitted before the context menu opens (the window updates its items).
  void aboutToShowContextMenu();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QMenu* contextMenu_ = nullptr;
  QPoint pressPosition_;
};
