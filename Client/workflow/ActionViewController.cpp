/*
 * Draws a grid of action items and turns a click or a key press into one posted notification. The
 * action list alone sets the widget's size, and replacing it clears the selection. Painting and
 * hit testing both take their cells from Columns(), so a change to the grid has to reach both.
 * Mouse and keyboard share current_ and meet in Choose(), which closes the menu before it posts.
 */
#include "Client/workflow/ActionViewController.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Client/workflow/ImageManager.h"
#include "platform/notify/NotificationCenter.h"

QVLActionViewController::QVLActionViewController(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setupIcons();
}

void QVLActionViewController::setActionArray(std::vector<ActionDictionary> actions) {
  actions_ = std::move(actions);
  setupIcons();
}

// Up to three actions share one row. The lower bound of 1 keeps the divisions by the column count
// valid for an empty list.
int QVLActionViewController::Columns() const {
  const int n = static_cast<int>(actions_.size());
  return n <= 3 ? std::max(n, 1) : kLayoutColumns;
}

// Rows round up: five actions give 4 columns and (5 + 3) / 4 = 2 rows, so 360 x 148. An empty list
// still takes one cell.
void QVLActionViewController::setupIcons() {
  const int n = static_cast<int>(actions_.size());
  const int columns = Columns();
  const int rows = std::max(1, (n + columns - 1) / columns);
  setFixedSize(columns * kItemWidth, rows * kItemHeight);
  // An index into the previous list could lie past the end of the new one.
  current_ = -1;
  update();
}

QSize QVLActionViewController::sizeHint() const {
  return size();
}

// Negative points go first, because -5 / 90 is 0 and would hit the first column. The column check
// stops x = 370 (column 4) from counting as the next row's first item. With five actions, (100,
// 80) gives index 5 and so -1.
int QVLActionViewController::IndexAt(const QPoint& point) const {
  if (point.x() < 0 || point.y() < 0) return -1;
  const int column = point.x() / kItemWidth;
  const int row = point.y() / kItemHeight;
  if (column >= Columns()) return -1;
  const int index = row * Columns() + column;
  return index < static_cast<int>(actions_.size()) ? index : -1;
}

void QVLActionViewController::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  QVLImageManager& images = QVLImageManager::SharedQVLImageManager();
  const int columns = Columns();
  for (int i = 0; i < static_cast<int>(actions_.size()); ++i) {
    const QRect cell((i % columns) * kItemWidth, (i / columns) * kItemHeight, kItemWidth,
                     kItemHeight);
    if (i == current_) {
      QPainterPath path;
      path.addRoundedRect(QRectF(cell.adjusted(2, 2, -2, -2)), 6, 6);
      painter.fillPath(path, palette().color(QPalette::Highlight).lighter(160));
    }
    const ActionDictionary& action = actions_[static_cast<size_t>(i)];
    // 29 + 32 + 29 = 90 centres the icon in the cell.
    images.ImageFromID(action.icon).paint(&painter, QRect(cell.x() + 29, cell.y() + 6, 32, 32));
    const QRect text(cell.x() + 3, cell.y() + 42, kItemWidth - 6, kItemHeight - 44);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(action.name));
  }
}

void QVLActionViewController::mousePressEvent(QMouseEvent* event) {
  const int index = IndexAt(event->position().toPoint());
  if (index < 0) return;
  current_ = index;
  update();
  Choose(index);
}

void QVLActionViewController::keyPressEvent(QKeyEvent* event) {
  const int n = static_cast<int>(actions_.size());
  const int columns = Columns();
  int next = current_;
  switch (event->key()) {
    case Qt::Key_Left:
      next = current_ <= 0 ? 0 : current_ - 1;
      break;
    case Qt::Key_Right:
      next = current_ < 0 ? 0 : std::min(current_ + 1, n - 1);
      break;
    case Qt::Key_Up:
      next = current_ < 0 ? 0 : (current_ >= columns ? current_ - columns : current_);
      break;
    case Qt::Key_Down:
      next = current_ < 0 ? 0 : (current_ + columns < n ? current_ + columns : current_);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current_ >= 0) Choose(current_);
      return;
    case Qt::Key_Escape:
      // Closes the menu and chooses nothing.
      current_ = -1;
      if (menu_) menu_->close();
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // With an empty list the arrows still compute 0, which must not become the selection.
  if (n > 0 && next != current_) {
    current_ = next;
    update();
  }
}

// The index must be valid; both callers check it. The action is copied, so it outlives any change
// to the list while the menu closes.
void QVLActionViewController::Choose(int index) {
  const ActionDictionary action = actions_[static_cast<size_t>(index)];
  // The menu closes first; the choice is then announced, and the selection
  // is empty when the menu opens again.
  current_ = -1;
  update();
  if (menu_) menu_->close();
  platform::Notification notification;
  notification.name = kActionMenuSelectionName;
  notification.object = this;
  // The step handle travels as a signed number, so one above 2147483647 arrives negative.
  notification.userInfo = {{"tag", static_cast<int32_t>(action.tag)},
                           {"wfid", workflowID_},
                           {"steipid", static_cast<int32_t>(stepID_)},
                           {"insert", isInsert_ ? 1 : 0}};
  platform::NotificationCenter::Local().Post(notification);
}
