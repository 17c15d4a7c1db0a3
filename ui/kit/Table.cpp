/*
 * Lays out and draws a grid of cells in a scroll area. Cell frames and hit tests both derive from
 * the row height, the column widths and the scroll bar values, so painting and the mouse agree on
 * where a cell is. A press goes to the selector, which holds the selection, and may arm a drag; a
 * later move packs the selected rows as text, and a drop unpacks them for the owner's callback.
 * The table never reorders rows itself.
 */
#include "ui/kit/Table.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "ui/kit/Commander.h"

namespace kit {
namespace {

QByteArray EncodeRows(const std::vector<int>& rows) {
  QByteArray bytes;
  for (int row : rows) bytes += QByteArray::number(row) + ' ';
  return bytes.trimmed();
}

std::vector<int> DecodeRows(const QByteArray& bytes) {
  std::vector<int> rows;
  for (const QByteArray& part : bytes.split(' ')) {
    bool ok = false;
    const int row = part.toInt(&ok);
    if (ok) rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The bar clamps what it is given, so a page past either end stops there; the key still counts as
// used.
bool ScrollByKey(QAbstractScrollArea& area, const KeyEvent& key) {
  QScrollBar* bar = area.verticalScrollBar();
  switch (key.charCode) {
    case keys::kHome:
      bar->setValue(bar->minimum());
      return true;
    case keys::kEnd:
      bar->setValue(bar->maximum());
      return true;
    case keys::kPageUp:
      bar->setValue(bar->value() - bar->pageStep());
      return true;
    case keys::kPageDown:
      bar->setValue(bar->value() + bar->pageStep());
      return true;
    default:
      return false;
  }
}

TableView::TableView(QWidget* parent, PaneIDT id, MessageT selectionMessage,
                     MessageT doubleClickMessage)
    : GuardedWidget<QAbstractScrollArea>(parent),
      Pane(id),
      selector_(std::make_unique<SingleSelector>()),
      selectionMessage_(selectionMessage),
      doubleClickMessage_(doubleClickMessage) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
}

void TableView::SetTableSize(int rows, int cols) {
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  colWidths_.resize(size_t(cols_), 60);
  UpdateScrollBars();
  viewport()->update();
}

void TableView::InsertRows(int count, int afterRow) {
  rows_ += count;
  // Two rows inserted after row 3 start at row 4; afterRow 0 inserts at the top.
  selector_->RowsChanged(afterRow + 1, count);
  UpdateScrollBars();
  viewport()->update();
}

void TableView::RemoveRows(int count, int fromRow) {
  // Only rows that exist go: of 10 rows, removing 5 from row 8 takes min(5, 10 - 8 + 1) = 3.
  count = std::min(count, rows_ - fromRow + 1);
  if (count <= 0) return;
  rows_ -= count;
  selector_->RowsChanged(fromRow, -count);
  UpdateScrollBars();
  viewport()->update();
}

void TableView::SetRowHeight(int height) {
  // At least 1, since CellAt and DropRowAt divide by it.
  rowHeight_ = std::max(height, 1);
  UpdateScrollBars();
  viewport()->update();
}

void TableView::SetColWidth(int col, int width) {
  if (col < 1 || col > cols_) return;
  colWidths_[size_t(col - 1)] = std::max(width, 1);
  UpdateScrollBars();
  viewport()->update();
}

int TableView::TotalWidth() const {
  int total = 0;
  for (int width : colWidths_) total += width;
  return total;
}

// An unknown cell gives an empty rectangle. Unscrolled, with widths 60 and 40 and height 18, cell
// (3, 2) lies at (60, 36), 40 wide.
QRect TableView::GetCellFrame(const TableCell& cell) const {
  if (!cell.IsValid() || cell.row > rows_ || cell.col > cols_) return {};
  int left = 0;
  for (int c = 1; c < cell.col; ++c) left += colWidths_[size_t(c - 1)];
  return QRect(left - horizontalScrollBar()->value(),
               (cell.row - 1) * rowHeight_ - verticalScrollBar()->value(),
               colWidths_[size_t(cell.col - 1)], rowHeight_);
}

TableCell TableView::CellAt(QPoint point) const {
  const int y = point.y() + verticalScrollBar()->value();
  const int x = point.x() + horizontalScrollBar()->value();
  // Tested before the division, which rounds towards zero: y = -5 would otherwise land in row 1.
  if (y < 0 || x < 0) return {};
  const int row = y / rowHeight_ + 1;
  if (row > rows_) return {};
  int left = 0;
  for (int c = 1; c <= cols_; ++c) {
    left += colWidths_[size_t(c - 1)];
    // left is now the column's right edge, which belongs to the next one: with a first width of
    // 60, x = 59 is column 1 and x = 60 column 2.
    if (x < left) return {row, c};
  }
  return {};
}

void TableView::SetSelector(std::unique_ptr<TableSelector> selector) {
  // selector_ is never null, as clicks and painting use it unchecked. References taken from
  // Selector() die with the old one.
  selector_ = selector ? std::move(selector) : std::make_unique<SingleSelector>();
  viewport()->update();
}

void TableView::SetRowDrag(const std::string& mimeType, RowsDropped dropped) {
  mimeType_ = mimeType;
  dropped_ = std::move(dropped);
  setAcceptDrops(!mimeType_.empty());
  viewport()->setAcceptDrops(!mimeType_.empty());
}

std::unique_ptr<QMimeData> TableView::MakeRowData(const std::vector<int>& rows) const {
  auto data = std::make_unique<QMimeData>();
  data->setData(QString::fromStdString(mimeType_), EncodeRows(rows));
  return data;
}

int TableView::DropRowAt(QPoint point) const {
  const int y = point.y() + verticalScrollBar()->value();
  // Half a row is added to find the nearest boundary: at height 18 unscrolled, y = 8 gives row 1
  // and y = 9 row 2. Below the last row the clamp gives the end.
  const int row = (y + rowHeight_ / 2) / rowHeight_ + 1;
  return std::clamp(row, 1, rows_ + 1);
}

void TableView::ScrollCellIntoView(const TableCell& cell) {
  const QRect frame = GetCellFrame(cell);
  if (frame.isNull()) return;
  // Only the vertical bar moves, by just what is hidden: a frame whose bottom is 107 in a view 100
  // high scrolls by 107 + 1 - 100 = 8.
  if (frame.top() < 0)
    verticalScrollBar()->setValue(verticalScrollBar()->value() + frame.top());
  else if (frame.bottom() >= viewport()->height())
    verticalScrollBar()->setValue(verticalScrollBar()->value() + frame.bottom() + 1 -
                                  viewport()->height());
}

void TableView::RefreshCell(const TableCell& cell) {
  viewport()->update(GetCellFrame(cell));
}

// The selector offers no list, so the cells are asked one by one; the break keeps a row with
// several selected cells from appearing twice.
std::vector<int> TableView::SelectedRows() const {
  std::vector<int> rows;
  for (int row = 1; row <= rows_; ++row)
    for (int col = 1; col <= cols_; ++col)
      if (selector_->CellIsSelected({row, col})) {
        rows.push_back(row);
        break;
      }
  return rows;
}

void TableView::UpdateScrollBars() {
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(rowHeight_);
  // 20 rows of 18 in a view 100 high scroll up to 360 - 100 = 260. Narrowing the range also pulls
  // the current value back inside it.
  verticalScrollBar()->setRange(0, std::max(0, rows_ * rowHeight_ - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, std::max(0, TotalWidth() - viewport()->width()));
}

void TableView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  const TableCell first = CellAt({0, 0});
  const int firstRow = first.IsValid() ? first.row : 1;
  for (int row = firstRow; row <= rows_; ++row) {
    const QRect rowFrame = GetCellFrame({row, 1});
    if (rowFrame.top() >= viewport()->height()) break;
    for (int col = 1; col <= cols_; ++col) {
      const TableCell cell{row, col};
      const QRect frame = GetCellFrame(cell);
      const bool selected = selector_->CellIsSelected(cell);
      painter.save();
      painter.setClipRect(frame);
      // A drawer has to show the selection itself; the table highlights only without one.
      if (drawer_) {
        drawer_(painter, cell, frame, selected);
      } else if (selected) {
        painter.fillRect(frame, palette().color(QPalette::Highlight));
      }
      painter.restore();
    }
  }
}

void TableView::mousePressEvent(QMouseEvent* event) {
  const TableCell cell = CellAt(event->position().toPoint());
  pressPoint_ = event->position().toPoint();
  dragArmed_ = false;
  if (!cell.IsValid()) return;
  selector_->ClickSelect(cell, TranslateMouse(*event, 1));
  // Asked after the click, so a cell the click deselected starts no drag.
  dragArmed_ = !mimeType_.empty() && selector_->CellIsSelected(cell);
  viewport()->update();
  if (selectionMessage_ != 0) BroadcastMessage(selectionMessage_, this);
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragArmed_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressPoint_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  // Disarmed before exec, which may run events until the drop: one press starts one drag at most.
  dragArmed_ = false;
  auto* drag = new QDrag(this);  // Qt deletes it when the drag ends
  drag->setMimeData(MakeRowData(SelectedRows()).release());
  drag->exec(Qt::MoveAction);
}

void TableView::mouseDoubleClickEvent(QMouseEvent* event) {
  const TableCell cell = CellAt(event->position().toPoint());
  if (cell.IsValid() && doubleClickMessage_ != 0) BroadcastMessage(doubleClickMessage_, this);
}

void TableView::keyPressEvent(QKeyEvent* event) {
  KeyEvent key;
  if (TranslateKey(*event, key)) {
    if (keyHandler_ && keyHandler_(key)) return event->accept();
    if (ScrollByKey(*this, key)) {
      viewport()->update();
      return event->accept();
    }
    // Only the nearest commander above is asked; a key it leaves is ignored, and Qt offers it to
    // the parent widget.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* commander = dynamic_cast<Commander*>(w)) {
        if (commander->HandleKeyPress(key)) return event->accept();
        break;
      }
    }
  }
  event->ignore();
}

void TableView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

bool TableView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const TableCell cell = CellAt(help->pos());
    const std::string tag = (helpTags_ && cell.IsValid()) ? helpTags_(cell) : std::string();
    // An empty tag hides the one still shown for another cell.
    if (tag.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(tag), viewport(),
                         GetCellFrame(cell));
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

bool TableView::AcceptsDrag(const QMimeData* data) const {
  return !mimeType_.empty() && data && data->hasFormat(QString::fromStdString(mimeType_));
}

void TableView::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrag(event->mimeData())) event->acceptProposedAction();
}

void TableView::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsDrag(event->mimeData())) event->acceptProposedAction();
}

void TableView::dropEvent(QDropEvent* event) {
  if (!AcceptsDrag(event->mimeData())) return;
  const std::vector<int> rows =
      DecodeRows(event->mimeData()->data(QString::fromStdString(mimeType_)));
  // Drops reach the table through its viewport, in the viewport's coordinates.
  const int before = DropRowAt(event->position().toPoint());
  event->acceptProposedAction();
  // Both numberings are from before the move: with row 2 dropped before row 5, a callback that
  // removes row 2 first has to insert before row 4.
  if (dropped_ && !rows.empty()) dropped_(rows, before);
}

}  // namespace kit
