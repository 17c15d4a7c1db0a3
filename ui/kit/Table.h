#pragma once
// Tables: a grid of cells drawn by the program (custom cells), with the
// selection kept by a selector of ours rather than Qt's, help tags per cell
// and dragging rows to a new place under our own MIME type. Cells are
// numbered from 1 (row, column). A click broadcasts the selection message;
// a double click the double-click message.

#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/Application.h"
#include "ui/kit/Broadcaster.h"
#include "ui/kit/Events.h"
#include "ui/kit/Pane.h"

class QMimeData;

namespace kit {

struct TableCell {
  int row = 0;
  int col = 0;
  bool operator==(const TableCell&) const = default;
  bool IsValid() const { return row > 0 && col > 0; }
};

class TableSelector {
 public:
  virtual ~TableSelector() = default;
  virtual bool CellIsSelected(const TableCell& cell) const = 0;
  // A click on a cell with the event's modifiers.
  virtual void ClickSelect(const TableCell& cell, const MouseEvent& event) = 0;
  virtual void SelectCell(const TableCell& cell) = 0;
  virtual void UnselectAllCells() = 0;
  // The first selected cell in reading order; invalid when none.
  virtual TableCell GetFirstSelectedCell() const = 0;
  // Rows were inserted or removed before row (count negative for removal).
  virtual void RowsChanged(int /*row*/, int /*count*/) {}
};

// One cell at a time.
class SingleSelector : public TableSelector {
 public:
  bool CellIsSelected(const TableCell& cell) const override { return cell == selected_; }
  void ClickSelect(const TableCell& cell, const MouseEvent&) override { selected_ = cell; }
  void SelectCell(const TableCell& cell) override { selected_ = cell; }
  void UnselectAllCells() override { selected_ = {}; }
  TableCell GetFirstSelectedCell() const override { return selected_; }

 private:
  TableCell selected_;
};

using CellDrawer = std::function<void(QPainter& painter, const TableCell& cell, const QRect& frame,
                                      bool selected)>;
using CellHelpTag = std::function<std::string(const TableCell& cell)>;
// Rows dropped before row (rows + 1 = at the end); data is the dragged payload.
using RowsDropped = std::function<void(const std::vector<int>& rows, int beforeRow)>;

// Home, End, Page Up and Page Down scroll a scroll area vertically; answers
// true when the key was one of them.
bool ScrollByKey(QAbstractScrollArea& area, const KeyEvent& key);

class TableView : public GuardedWidget<QAbstractScrollArea>, public Pane, public Broadcaster {
 public:
  TableView(QWidget* parent, PaneIDT id, MessageT selectionMessage = 0,
            MessageT doubleClickMessage = 0);

  void SetTableSize(int rows, int cols);
  int CountRows() const { return rows_; }
  int CountCols() const { return cols_; }
  void InsertRows(int count, int afterRow);
  void RemoveRows(int count, int fromRow);
  void SetRowHeight(int height);
  void SetColWidth(int col, int width);
  QRect GetCellFrame(const TableCell& cell) const;  // in viewport coordinates
  TableCell CellAt(QPoint viewportPoint) const;

  void SetCellDrawer(CellDrawer drawer) { drawer_ = std::move(drawer); }
  void SetHelpTags(CellHelpTag tags) { helpTags_ = std::move(tags); }
  void SetSelector(std::unique_ptr<TableSelector> selector);
  TableSelector& Selector() { return *selector_; }

  // Row dragging: our MIME type for the rows' payload.
  void SetRowDrag(const std::string& mimeType, RowsDropped dropped);
  // Builds the payload of dragged rows (what a drag carries).
  std::unique_ptr<QMimeData> MakeRowData(const std::vector<int>& rows) const;
  // The row a drop at a point lands before.
  int DropRowAt(QPoint viewportPoint) const;

  void ScrollCellIntoView(const TableCell& cell);
  void RefreshCell(const TableCell& cell);

  // Keys the handler does not use scroll the table (Home, End, Page Up,
  // Page Down) or go up the commander chain.
  using KeyHandler = std::function<bool(const KeyEvent& key)>;
  void SetKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void UpdateScrollBars();
  int TotalWidth() const;
  std::vector<int> SelectedRows() const;
  bool AcceptsDrag(const QMimeData* data) const;

  int rows_ = 0;
  int cols_ = 0;
  int rowHeight_ = 18;
  std::vector<int> colWidths_;
  CellDrawer drawer_;
  CellHelpTag helpTags_;
  std::unique_ptr<TableSelector> selector_;
  MessageT selectionMessage_;
  MessageT doubleClickMessage_;
  std::string mimeType_;
  RowsDropped dropped_;
  KeyHandler keyHandler_;
  QPoint pressPoint_;
  bool dragArmed_ = false;
};

}  // namespace kit
