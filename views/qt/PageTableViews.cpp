/*
 * Shows pages and separations in three toolkit tables: an outline list, a separations list and a
 * grid of thumbnails. CPageTableWidget turns Qt events into Logic calls, and the concrete views
 * add their own clicks and drawing from what logic_ reports. Their constructors call Connect,
 * which hooks up selection, drawing, keys and drops and then sizes the table. A press stores the
 * cell that a later move may drag; a drag over the table sets an insertion row, which paintEvent
 * shows as a line and a drop uses as its target. Commands leave through Send to the nearest
 * commander above the table.
 */
#include "views/qt/PageTableViews.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QWindow>

#include "foundation/Bitmap.h"
#include "ui/kit/Commander.h"
#include "ui/kit/Layout.h"
#include "views/qt/PageTableClick.h"
#include "views/qt/PaneState.h"

namespace pagetables {
namespace {

using tables::PageListCell;
using tables::TableCell;

// The toolkit's selection calls reach the logic's selector.
class SelectorAdapter : public kit::TableSelector {
 public:
  explicit SelectorAdapter(tables::CTableSelector& selector) : selector_(selector) {}
  bool CellIsSelected(const kit::TableCell& cell) const override {
    return selector_.CellIsSelected({cell.row, cell.col});
  }
  void ClickSelect(const kit::TableCell& cell, const kit::MouseEvent& event) override {
    selector_.ClickSelect({cell.row, cell.col}, Keys(event.modifiers));
  }
  void SelectCell(const kit::TableCell& cell) override {
    selector_.SelectCell({cell.row, cell.col});
  }
  void UnselectAllCells() override { selector_.UnselectAllCells(); }
  kit::TableCell GetFirstSelectedCell() const override {
    const TableCell first = selector_.GetFirstSelectedCell();
    return {first.row, first.col};
  }
  // Static and public so that Press reads the keys by the same rule as ClickSelect.
  static tables::ClickKeys Keys(kit::Modifiers m) {
    using kit::Modifiers;
    return {.command = kit::Has(m, Modifiers::Command),
            .shift = kit::Has(m, Modifiers::Shift | Modifiers::RightShift),
            .option = kit::Has(m, Modifiers::Option | Modifiers::RightOption)};
  }

 private:
  // Not owned: the logic's selector must outlive this adapter, which is handed to the table.
  tables::CTableSelector& selector_;
};

// Keeps the high byte of each 16-bit component: 0xFFFF becomes 255 and 0x7FFF becomes 127.
QColor Colour(tables::RGB16 c) {
  return QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
}

// The tables' text: a small sans-serif face.
QFont TableFont(const QWidget& widget) {
  QFont font = widget.font();
  font.setPixelSize(11);
  return font;
}

const QColor kLightenedText = QColor::fromRgb(0x7F, 0x7F, 0x7F);

// Returns the outline alone, so one shape serves both the outlined status icon and the flat
// swatch. The box is first drawn in by a pixel on each side, so a 16 by 12 box leaves 14 by 10 for
// the shape.
QPainterPath IconShape(int32_t iconId, const QRectF& box) {
  QPainterPath path;
  const QRectF r = box.adjusted(1, 1, -1, -1);
  switch (iconId) {
    case 11000:  // every copy made
      path.addRect(r);
      break;
    case 11001: {  // some copies made
      path.moveTo(r.left(), r.bottom());
      path.lineTo(r.right(), r.top());
      path.lineTo(r.right(), r.bottom());
      path.closeSubpath();
      break;
    }
    case 11002:  // held
      // Two upright bars 4 wide. In a box 16 wide starting at 0 they cover 3 to 7 and 9 to 13,
      // with a gap of 2 between them.
      path.addRect(QRectF(r.left() + 2, r.top(), 4, r.height()));
      path.addRect(QRectF(r.right() - 6, r.top(), 4, r.height()));
      break;
    case 11004: {  // media saving
      path.moveTo(r.center().x(), r.top());
      path.lineTo(r.right(), r.center().y());
      path.lineTo(r.center().x(), r.bottom());
      path.lineTo(r.left(), r.center().y());
      path.closeSubpath();
      break;
    }
    case 12000:  // in the input folder
      path.addRoundedRect(r, 3, 3);
      break;
    case 12001: {  // output
      path.moveTo(r.left(), r.top());
      path.lineTo(r.right(), r.center().y());
      path.lineTo(r.left(), r.bottom());
      path.closeSubpath();
      break;
    }
    case 13000:  // approved
      path.addEllipse(r);
      break;
    case 13001: {  // rejected
      path.addRect(QRectF(r.left(), r.center().y() - 2, r.width(), 4));
      path.addRect(QRectF(r.center().x() - 2, r.top(), 4, r.height()));
      break;
    }
    // Ids not listed above end here too. In a 16 by 12 box the ellipse is 10 by 8, smaller than
    // the approved mark.
    default:  // no status
      path.addEllipse(r.adjusted(2, 1, -2, -1));
      break;
  }
  return path;
}

}  // namespace

void DrawStatusIcon(QPainter& painter, int32_t iconId, const QRect& box) {
  // The caller's pen and brush must come back: the row drawing later calls drawRect for plain
  // outlines, which a brush left set would fill.
  painter.save();
  painter.setPen(Qt::black);
  painter.setBrush(QColor::fromRgb(0x60, 0x60, 0x60));
  painter.drawPath(IconShape(iconId, QRectF(box)));
  painter.restore();
}

void PaintIconRegion(QPainter& painter, int32_t iconId, const QRect& box, const QColor& colour) {
  // Fills without an outline and leaves the painter's pen and brush as they were.
  painter.fillPath(IconShape(iconId, QRectF(box)), colour);
}

// ---- The common widget ----

CPageTableWidget::CPageTableWidget(QWidget* parent, kit::PaneIDT id) : kit::TableView(parent, id) {
  setFrameShape(QFrame::NoFrame);
  // The rows look active while any window of the application is (the
  // swatches and the highlight), so they are drawn again whenever the
  // active window changes, whichever window the table is in: rows drawn
  // while none was, a box just closed say, would keep the inactive look.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { viewport()->update(); });
}

// Has to be called from the concrete views' constructors. In this class's own constructor the
// derived part, with its logic_, does not exist yet and virtual calls would not reach it.
void CPageTableWidget::Connect() {
  SetSelector(std::make_unique<SelectorAdapter>(Selector()));
  SetCellDrawer(
      [this](QPainter& painter, const kit::TableCell& cell, const QRect& frame, bool selected) {
        // While Send has a menu open, this replaces the real selection for drawing only; the
        // selector is not touched. Rows count from 1, so 0 means no override.
        if (soleHighlightRow_ > 0) selected = cell.row == soleHighlightRow_;
        DrawCell(painter, {cell.row, cell.col}, frame, selected);
      });
  SetKeyHandler([this](const kit::KeyEvent& key) {
    using kit::Modifiers;
    const bool extend =
        kit::Has(key.modifiers, Modifiers::Command | Modifiers::Shift | Modifiers::RightShift);
    // The result tells the table whether the key was used, and only a used key causes a redraw.
    const bool used = LogicKey(key.charCode, extend);
    if (used) viewport()->update();
    return used;
  });
  // A null flavour means that the table takes no part in dragging; mouseMoveEvent and Accepts test
  // for it as well.
  if (DragFlavour()) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
  }
  RowsChanged();
}

// Must be called again whenever the logic's row or column count changes, as the toolkit table
// keeps its own size.
void CPageTableWidget::RowsChanged() {
  SetTableSize(LogicRows(), LogicCols());
  const int cols = LogicCols();
  // The columns share the width equally and a remainder stays unused: 200 pixels over 3 columns
  // gives 66 each and leaves 2. Without columns the loop does not run, so nothing is divided by
  // zero. The minimum of 1 covers a viewport narrower than its column count.
  for (int col = 1; col <= cols; ++col) SetColWidth(col, std::max(1, viewport()->width() / cols));
  viewport()->update();
}

void CPageTableWidget::RevealCell(const tables::TableCell& cell) {
  ScrollCellIntoView({cell.row, cell.col});
}

bool CPageTableWidget::IsActiveTable() const {
  return IsPaneActive(this);
}

// Adds the scroll offsets, as the logic counts from the top of the whole table: y 10 in a view
// scrolled down by 50 is 60.
QPoint CPageTableWidget::ImagePoint(QPoint viewportPoint) const {
  return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Gives the line's place in the viewport, or -1 for no line. A line scrolled just above the top
// edge also gives -1, so the result alone cannot tell the two apart.
int CPageTableWidget::InsertionLineTop() const {
  const int y = LogicInsertionLineY();
  return y < 0 ? -1 : y - verticalScrollBar()->value();
}

// Looks for a commander from the parent upwards and falls back to the application's; with neither,
// the command is dropped. The data passed along lives on this stack frame, so a receiver must copy
// what it wants to keep.
void CPageTableWidget::Send(int32_t command, const tables::PageListMessage* message) {
  kit::Commander* target = nullptr;
  for (QWidget* w = parentWidget(); w && !target; w = w->parentWidget())
    target = dynamic_cast<kit::Commander*>(w);
  if (!target) target = kit::Commander::GetApplicationCommander();
  if (!target) return;
  if (command == tables::command::kToggleOpaque && message) {
    // The receiver gets three numbers in this order: job, page, separation.
    int32_t cell[3] = {message->cell.job, message->cell.page, message->cell.separation};
    target->ProcessCommand(command, cell);
    return;
  }
  if ((command == tables::command::kSeparationMenu || command == tables::command::kPageMenu) &&
      message) {
    viewer::SPageTableClick click{.outline = message->outline,
                                  .mainWindow = message->allPages,
                                  .job = message->cell.job,
                                  .page = message->cell.page,
                                  .separation = message->cell.separation,
                                  .where = viewport()->mapToGlobal(lastClick_)};
    // The menu's row alone shows selected while the menu is up.
    const kit::TableCell clicked = CellAt(lastClick_);
    // A click that hit no cell gives 0, which leaves the normal selection showing.
    soleHighlightRow_ = clicked.IsValid() ? clicked.row : 0;
    viewport()->update();
    target->ProcessCommand(command, &click);
    // Relies on ProcessCommand returning only after the menu has closed; the override ends here
    // and the real selection is drawn again.
    soleHighlightRow_ = 0;
    viewport()->update();
    return;
  }
  // Other commands go out without data, and so do the three above when they come without a
  // message.
  target->ProcessCommand(command, nullptr);
}

void CPageTableWidget::paintEvent(QPaintEvent* event) {
  // The rows come first, because the line is made by inverting what is already there.
  kit::TableView::paintEvent(event);
  const int top = InsertionLineTop();
  // The line is 2 pixels high, so at -1 its lower half still shows and at -2 it is out of view. As
  // -1 can also mean no line, the next test asks the logic itself.
  if (top < -1) return;
  if (LogicInsertionLineY() < 0) return;
  QPainter painter(viewport());
  // Inverted, as the line was drawn with the XOR pen: it shows on any row.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  // This composition mode ignores the source colour; black only marks which pixels to invert.
  painter.fillRect(QRect(0, top, viewport()->width(), 2), Qt::black);
}

void CPageTableWidget::Press(QMouseEvent* event, int clickCount) {
  // Stored before LogicClick runs, because a menu command sent during the click places its menu
  // and finds its row from lastClick_.
  lastClick_ = pressPoint_ = event->position().toPoint();
  // Cleared first, so that a press beside the cells cannot leave an earlier cell ready to be
  // dragged.
  dragCell_ = {};
  const kit::TableCell cell = CellAt(lastClick_);
  if (!cell.IsValid()) return;
  const kit::MouseEvent mouse = kit::TranslateMouse(*event, clickCount);
  using kit::Modifiers;
  tables::TableClick click{
      .cell = {cell.row, cell.col},
      .keys = SelectorAdapter::Keys(mouse.modifiers),
      .control = kit::Has(mouse.modifiers, Modifiers::Control | Modifiers::RightControl),
      .clickCount = clickCount};
  // The logic decides what a following move may drag; a cell with a negative job means nothing.
  dragCell_ = LogicClick(click, ImagePoint(lastClick_));
  viewport()->update();
}

void CPageTableWidget::mousePressEvent(QMouseEvent* event) {
  Press(event, 1);
}

void CPageTableWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt delivers an ordinary press before the double click, so the logic sees the same spot with
  // count 1 and then with count 2.
  Press(event, 2);
}

void CPageTableWidget::mouseMoveEvent(QMouseEvent* event) {
  if (dragCell_.job < 0 || !DragFlavour() || !(event->buttons() & Qt::LeftButton)) return;
  // Small movements during a click must not start a drag. The distance is the sum of both axes:
  // with a limit of 10, moving 6 right and 4 down is enough.
  if ((event->position().toPoint() - pressPoint_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  // The process id travels with the item, and dropEvent hands its own id to the decoder.
  const std::string bytes = tables::EncodeDragItem(dragCell_, QCoreApplication::applicationPid());
  // Cleared before exec, which runs its own event loop until the drag ends, so one press starts
  // one drag at most.
  dragCell_ = {};
  auto data = std::make_unique<QMimeData>();
  data->setData(DragFlavour(), QByteArray(bytes.data(), qsizetype(bytes.size())));
  auto* drag = new QDrag(this);  // Qt deletes it when the drag ends
  drag->setMimeData(data.release());
  drag->exec(Qt::MoveAction);
}

bool CPageTableWidget::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const kit::TableCell cell = CellAt(help->pos());
    std::string text;
    // The text stays empty off the cells or when the table is disabled or hidden, and Update then
    // decides whether a shown tag has to go.
    if (cell.IsValid() && isEnabled() && isVisible()) text = LogicHelpTag({cell.row, cell.col});
    switch (LogicHelpTagState().Update(text)) {
      case tables::HelpTagState::Action::kShow:
        // The rectangle limits the tip to the viewport: Qt hides it once the pointer leaves that
        // area.
        QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport(),
                           viewport()->rect());
        break;
      case tables::HelpTagState::Action::kHide:
        QToolTip::hideText();
        break;
      case tables::HelpTagState::Action::kKeep:
        break;
    }
    // Reported as handled in all three cases, so the base class does not put up a tip of its own.
    return true;
  }
  return kit::TableView::viewportEvent(event);
}

void CPageTableWidget::enterEvent(QEnterEvent* event) {
  kit::TableView::enterEvent(event);
  // Focus follows the pointer so that keys reach the table under it, but only in an active pane,
  // so another window does not lose it. leaveEvent gives it up.
  if (isVisible() && IsPaneActive(this) && !hasFocus()) setFocus(Qt::MouseFocusReason);
}

void CPageTableWidget::leaveEvent(QEvent* event) {
  kit::TableView::leaveEvent(event);
  // Shown has to be asked before Hide resets the state; otherwise the visible tip would stay up.
  if (LogicHelpTagState().Shown()) QToolTip::hideText();
  LogicHelpTagState().Hide();
  if (hasFocus()) clearFocus();
}

// Tested again on enter, move and drop, since the table can be disabled or hidden while a drag is
// under way.
bool CPageTableWidget::Accepts(const QMimeData* data) const {
  return DragFlavour() && isEnabled() && isVisible() && data && data->hasFormat(DragFlavour());
}

void CPageTableWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!Accepts(event->mimeData())) return event->ignore();
  // No line yet: the first move sets the row.
  SetLogicInsertionRow(-1);
  event->acceptProposedAction();
}

void CPageTableWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!Accepts(event->mimeData())) return event->ignore();
  const int row = LogicDropRow(ImagePoint(event->position().toPoint()).y());
  // Moves arrive constantly, so the table is redrawn only when the line changes its row.
  if (row != LogicInsertionRow()) {
    SetLogicInsertionRow(row);
    viewport()->update();
  }
  event->acceptProposedAction();
}

void CPageTableWidget::dragLeaveEvent(QDragLeaveEvent*) {
  SetLogicInsertionRow(-1);
  viewport()->update();
}

void CPageTableWidget::dropEvent(QDropEvent* event) {
  if (!Accepts(event->mimeData())) return event->ignore();
  const QByteArray bytes = event->mimeData()->data(DragFlavour());
  const auto item = tables::DecodeDragItem(std::string(bytes.constData(), size_t(bytes.size())),
                                           QCoreApplication::applicationPid());
  // Where the line last was; a drop without a move first takes the point.
  if (LogicInsertionRow() < 0)
    SetLogicInsertionRow(LogicDropRow(ImagePoint(event->position().toPoint()).y()));
  event->acceptProposedAction();
  // LogicDrop receives just the item; the target is the insertion row set above, which is why the
  // row is cleared only afterwards. Data that cannot be decoded moves nothing.
  if (item) LogicDrop(*item);
  SetLogicInsertionRow(-1);
  viewport()->update();
}

// ---- Outline page list ----

CListPageListView::CListPageListView(QWidget* parent, kit::PaneIDT id)
    : CRowDropTableView(parent, id, tables::CListPageListTable::kRowHeight) {
  Connect();
}

PageListCell CListPageListView::LogicClick(const tables::TableClick& click, QPoint imagePoint) {
  tables::TableClick weighed = click;
  // The disclosure triangle fills the first 16 pixels of a page row.
  weighed.onDisclosure =
      imagePoint.x() < tables::CListPageListTable::kIndent && logic_.IsCollapsible(click.cell.row);
  return logic_.Click(weighed);
}

void CListPageListView::DrawCell(QPainter& painter, const tables::TableCell& cell,
                                 const QRect& frame, bool selected) {
  painter.fillRect(frame, Qt::white);
  const auto look = logic_.LookOfRow(cell.row, IsActiveTable());
  // A row without a valid look stays blank white, which also wipes what was drawn there before.
  if (!look.valid) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  const int rowHeight = tables::CListPageListTable::kRowHeight;
  if (logic_.IsCollapsible(cell.row)) {
    // The disclosure triangle: right when collapsed, down when expanded.
    QPainterPath triangle;
    // The middle of the 16 pixels at the row's left edge that LogicClick treats as the triangle,
    // so the drawing and the click area must change together.
    const QPointF c(frame.left() + 8, frame.top() + rowHeight / 2.0);
    if (logic_.IsExpanded(cell.row)) {
      triangle.moveTo(c.x() - 4, c.y() - 2);
      triangle.lineTo(c.x() + 4, c.y() - 2);
      triangle.lineTo(c.x(), c.y() + 3);
    } else {
      triangle.moveTo(c.x() - 2, c.y() - 4);
      triangle.lineTo(c.x() + 3, c.y());
      triangle.lineTo(c.x() - 2, c.y() + 4);
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor::fromRgb(0x40, 0x40, 0x40));
  }
  // Columns within a row hang on x0. At nesting 1 with the frame at 0, x0 is 16, the icon covers
  // 32 to 47, the highlight starts at 48 and the text at 52.
  const int x0 = frame.left() + tables::CListPageListTable::kIndent * look.nesting;
  const QRect box(x0 + 16, frame.top() + (rowHeight - 12) / 2, 16, 12);
  painter.setFont(TableFont(*this));
  const QFontMetrics metrics(painter.font());
  if (!look.swatch) {
    DrawStatusIcon(painter, look.iconId, box);
  } else {
    painter.fillRect(box, Colour(look.swatchLook.ground));
    PaintIconRegion(painter, look.iconId, box, Colour(look.swatchLook.colour));
    painter.setPen(Colour(look.swatchLook.frame));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size. The outline
    // therefore runs on the box's own left and right columns but one row above and one row below
    // it, leaving the swatch's full height visible.
    painter.drawRect(box.adjusted(0, -1, -1, 0));
    if (look.opaqueMark) {
      painter.setPen(Qt::black);
      const int width = metrics.horizontalAdvance('o');
      // Centred at x0 + 8, in the 16 pixels to the left of the swatch.
      painter.drawText(x0 + 8 - width / 2, frame.top() + rowHeight / 2 + metrics.descent(), "o");
    }
  }
  painter.setPen(look.lightenedText ? kLightenedText : QColor(Qt::black));
  // Centres the text in the row. For a row of 16 with ascent 10 and descent 3 the baseline is 16 -
  // 9 / 2 = 12 below the top, so the text spans 2 to 15.
  const int baseline =
      frame.top() + rowHeight - (metrics.descent() + rowHeight - metrics.ascent()) / 2;
  painter.drawText(box.right() + 1 + 4, baseline, QString::fromStdString(look.text));
  if (!selected) return;
  // Starts after the icon, so inverting does not change the swatch's colours. right() is the last
  // pixel inside, hence the + 1.
  const QRect hilite(x0 + 32, frame.top(), frame.right() + 1 - (x0 + 32), rowHeight);
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  // An active table inverts the whole area, an inactive one just its outline, so the selection
  // stays visible in both.
  if (IsActiveTable()) {
    painter.fillRect(hilite, Qt::black);
  } else {
    painter.setPen(Qt::black);
    painter.drawRect(hilite.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

// ---- Separations table ----

CSepsTableView::CSepsTableView(QWidget* parent, kit::PaneIDT id)
    : CRowDropTableView(parent, id, tables::CSepsView::kRowHeight) {
  Connect();
}

PageListCell CSepsTableView::LogicClick(const tables::TableClick& click, QPoint imagePoint) {
  // The check box is tested first and uses up the click: the row's selection is left alone, and
  // the empty cell returned keeps a drag from starting.
  if (const int32_t row = logic_.CheckBoxAt(imagePoint.x(), imagePoint.y()); row > 0) {
    logic_.CheckBoxClicked(row);
    return {};
  }
  return logic_.Click(click);
}

void CSepsTableView::DrawCell(QPainter& painter, const tables::TableCell& cell, const QRect& frame,
                              bool selected) {
  painter.fillRect(frame, Qt::white);
  const auto look = logic_.LookOfRow(cell.row, IsActiveTable());
  if (!look.valid) return;
  const int rowHeight = tables::CSepsView::kRowHeight;
  const int swatchArea = logic_.SwatchAreaWidth();
  // Centres the 16 by 12 swatch in its column: an area 24 wide leaves 4 pixels on either side.
  const QRect box(frame.left() + (swatchArea - 16) / 2, frame.top() + (rowHeight - 12) / 2, 16, 12);
  painter.fillRect(box, Colour(look.swatch.ground));
  PaintIconRegion(painter, look.swatch.iconId, box, Colour(look.swatch.colour));
  painter.setPen(Colour(look.swatch.frame));
  painter.drawRect(box.adjusted(0, -1, -1, 0));

  // The row's check box, in the viewport's coordinates.
  const auto checkBox = logic_.CheckBoxOf(cell.row);
  // The logic supplies the left edge and the size. The top comes from the frame, which already
  // allows for scrolling.
  const QRect boxArea(frame.left() + checkBox.left, frame.top(), checkBox.width, checkBox.height);
  const QRect square(boxArea.center().x() - 5, boxArea.center().y() - 5, 11, 11);
  painter.fillRect(square, Qt::white);
  painter.setPen(Qt::black);
  painter.drawRect(square.adjusted(0, 0, -1, -1));
  if (look.checked) {
    // A tick in two strokes: in a square at (0, 0) it runs from (2, 5) to (4, 8) and up to (8, 2).
    painter.drawLine(square.left() + 2, square.top() + 5, square.left() + 4, square.bottom() - 2);
    painter.drawLine(square.left() + 4, square.bottom() - 2, square.right() - 2, square.top() + 2);
  }

  painter.setFont(TableFont(*this));
  const QFontMetrics metrics(painter.font());
  // Half of the spare height goes above the text. For a row of 16 with ascent 10 and descent 3, 3
  // pixels are spare, 1 goes above and the baseline is 11 below the top.
  const int baseline =
      frame.top() + (rowHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
  painter.drawText(frame.left() + logic_.TextLeft(), baseline, QString::fromStdString(look.text));
  if (!selected) return;
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  if (IsActiveTable()) {
    // Inverts the full row, swatch and check box included, unlike the outline list.
    painter.fillRect(frame, Qt::black);
  } else {
    painter.setPen(Qt::black);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

// ---- Page icon table ----

CIconPageListView::CIconPageListView(QWidget* parent, kit::PaneIDT id)
    : CLogicTableView(parent, id, tables::CIconPageListTable::kRowHeight) {
  Connect();
}

void CIconPageListView::resizeEvent(QResizeEvent* event) {
  CPageTableWidget::resizeEvent(event);
  // The cells share the viewport's width, so a new width means that rows, columns and widths are
  // worked out again.
  RowsChanged();
}

PageListCell CIconPageListView::LogicClick(const tables::TableClick& click, QPoint) {
  return logic_.Click(click);
}

void CIconPageListView::DrawCell(QPainter& painter, const tables::TableCell& cell,
                                 const QRect& frame, bool selected) {
  painter.fillRect(frame, Qt::white);
  const auto look = logic_.LookOfCell(cell);
  if (!look.valid) return;
  const int side = tables::CIconPageListTable::kThumbnailSide;
  // Both edges lie one past the frame's last pixel, unlike QRect's own right() and bottom().
  const int right = frame.left() + frame.width();
  const int bottom = frame.top() + frame.height();
  const QRect box((frame.left() + right - side) / 2 + 1, frame.top() + 4, side, side);
  const PageListCell page = logic_.CellAt(cell);
  // The callback may be unset or have no picture for the page; the cell then shows an empty box
  // with its icon and name.
  const CBitmap* thumbnail = thumbnails_ ? thumbnails_(page.job, page.page) : nullptr;
  if (thumbnail && !thumbnail->IsEmpty() && thumbnail->Depth() == 4) {
    // A picture larger than the box is cut to its top left part, not shrunk.
    const int w = std::min(thumbnail->Width(), side);
    const int h = std::min(thumbnail->Height(), side);
    const auto place = tables::CIconPageListTable::ThumbnailPlacement(box.left(), box.top(), w, h);
    painter.fillRect(box, QColor::fromRgb(kThumbnailGround));
    // The pictures' pixels carry a zero top byte, which a surface with alpha
    // would take for transparency: they are copied opaque.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      // Steps by the picture's full width even when fewer columns are copied; stepping by w would
      // slant a cut picture.
      const uint32_t* from = thumbnail->Pixels() + size_t(y) * size_t(thumbnail->Width());
      auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) to[x] = from[x] | 0xFF000000u;
    }
    const QRect target(place.left, place.top, place.width, place.height);
    painter.drawImage(target, image);
    painter.setPen(Qt::black);
    painter.drawRect(target.adjusted(0, 0, -1, -1));
  }
  painter.setPen(Qt::black);
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  // The icon takes the bottom 12 pixels from 3 to 18, so the name starting at 21 leaves 2 pixels
  // between them.
  DrawStatusIcon(painter, look.iconId, QRect(frame.left() + 3, bottom - 12, 16, 12));
  painter.setFont(TableFont(*this));
  const QFontMetrics metrics(painter.font());
  painter.setPen(look.lightenedText ? kLightenedText : QColor(Qt::black));
  // Centres the name in that 12-pixel strip: with ascent 10 and descent 3 the baseline is 2 above
  // the bottom.
  painter.drawText(frame.left() + 21, bottom - (metrics.descent() - metrics.ascent() + 12) / 2,
                   QString::fromStdString(look.text));
  if (!selected) return;
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setPen(Qt::black);
  // The selection is a ring two pixels outside the box, so the thumbnail is not inverted. An
  // active table adds a second ring one pixel outside, which makes the frame twice as thick.
  painter.drawRect(box.adjusted(-2, -2, 1, 1));
  if (IsActiveTable()) painter.drawRect(box.adjusted(-1, -1, 0, 0));
  painter.restore();
}

// A view built by these factories is already connected by its constructor, but the icon table
// shows no pictures until its thumbnail callback is set.
void RegisterPageTableClasses() {
  kit::Registrar::RegisterClass(kOutlineListClass,
                                [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
                                  return kit::MakeChild<CListPageListView>(parent, spec.id);
                                });
  kit::Registrar::RegisterClass(kSeparationsTableClass,
                                [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
                                  return kit::MakeChild<CSepsTableView>(parent, spec.id);
                                });
  kit::Registrar::RegisterClass(kIconTableClass,
                                [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
                                  return kit::MakeChild<CIconPageListView>(parent, spec.id);
                                });
}

}  // namespace pagetables
