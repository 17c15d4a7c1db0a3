/*
 * Shows one workflow as a scrollable grid of cells, paints it, and turns clicks, context-menu
 * requests and drags into selections and drops. A refresh replaces items_ with a newly built
 * layout, clears the selection and puts pop-up buttons on the cells that offer actions. The inner
 * view paints from the controller's items_, selectedIndex_ and dropTargetIndex_ and reports cell
 * indexes back to it. An index counts cells row by row and holds only for the layout it was taken
 * from. The editor flag reaches the layout with the next refresh, while clicks heed it at once.
 */
#include "Client/workflow/WorkflowViewController.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/DragData.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Prompter.h"
#include "Client/workflow/ActionViewController.h"
#include "Client/workflow/ImageManager.h"

namespace {

// Where the pictures sit inside an item.
constexpr int kIconSize = 32;
// With 96-wide items the icon covers x 32 to 64 of its cell, which leaves 32 on both sides for the
// connecting lines.
constexpr int kIconLeft = (WorkflowViewController::kItemWidth - kIconSize) / 2;
constexpr int kIconTop = 8;
// The connecting lines run at y 24, half-way down the icon; the attach buttons are centred on the
// same height.
constexpr int kLineY = kIconTop + kIconSize / 2;
constexpr int kBadgeSize = 14;
constexpr int kMiddleX = WorkflowViewController::kItemWidth / 2;
// Text starts at y 44, and two lines of 16 end at 76, inside the 84 of the cell.
constexpr int kTextTop = kIconTop + kIconSize + 4;
constexpr int kTextHeight = 16;
constexpr int kAttachButtonSize = 26;

}  // namespace

// The grid of items: drawn here, with the attach pop-ups as child buttons.
class WorkflowCollectionView : public QWidget {
 public:
  // The scroll area later becomes this view's parent in place of the controller, so the controller
  // is kept in owner_ and not looked up through parentWidget().
  explicit WorkflowCollectionView(WorkflowViewController* owner) : QWidget(owner), owner_(owner) {
    setObjectName("workflowCollectionView");
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
  }

  QSize sizeHint() const override {
    const auto& items = owner_->items_;
    return {items.columns * WorkflowViewController::kItemWidth,
            items.rows * WorkflowViewController::kItemHeight};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

  // An empty layout has no columns, and the lower bound of 1 keeps the division defined. With 4
  // columns, index 6 falls in column 2 of row 1, at (192, 84).
  QRect ItemRect(int index) const {
    const int columns = std::max(owner_->items_.columns, 1);
    return {(index % columns) * WorkflowViewController::kItemWidth,
            (index / columns) * WorkflowViewController::kItemHeight,
            WorkflowViewController::kItemWidth, WorkflowViewController::kItemHeight};
  }

  // The inverse of ItemRect: with 4 columns, (200, 90) gives column 2, row 1 and index 6. The view
  // can be wider than its items, so a point right of the last column gives -1 and does not run on
  // into the next row.
  int IndexAt(const QPoint& point) const {
    const auto& items = owner_->items_;
    const int column = point.x() / WorkflowViewController::kItemWidth;
    const int row = point.y() / WorkflowViewController::kItemHeight;
    // The sign is tested on the point itself, because integer division turns -5 / 96 into column
    // 0.
    if (point.x() < 0 || point.y() < 0 || column >= items.columns || row >= items.rows) return -1;
    return row * items.columns + column;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

  // A step whose name lines are cut shows them whole as its tool tip.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = IndexAt(help->pos());
    const auto& items = owner_->items_.items;
    QString whole;
    if (index >= 0 && size_t(index) < items.size() && items[size_t(index)].IsStep()) {
      // The font and the width of 92 must match what paintEvent uses for the two name lines, or
      // the tip would appear for names that are shown whole.
      const QFontMetrics metrics(TitleFont());
      const int room = WorkflowViewController::kItemWidth - 4;
      const QString title = QString::fromStdString(items[size_t(index)].title);
      const QString title2 = QString::fromStdString(items[size_t(index)].title2);
      if (metrics.horizontalAdvance(title) > room || metrics.horizontalAdvance(title2) > room)
        whole = title2.isEmpty() ? title : title + "\n" + title2;
    }
    if (whole.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // The cell's rectangle makes the tip go away as soon as the pointer leaves that cell.
      QToolTip::showText(help->globalPos(), whole, this, ItemRect(index));
    }
    return true;
  }

  QFont TitleFont() const {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    return small;
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) return;  // the context menu event follows
    // A click with Control held opens the context menu as a right click does.
    const bool control = event->modifiers() & Qt::ControlModifier;
    owner_->ItemClicked(IndexAt(event->position().toPoint()), control,
                        event->globalPosition().toPoint());
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    owner_->ItemClicked(IndexAt(event->pos()), true, event->globalPos());
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    // A validator takes precedence over the plain drop handler, here and in dropEvent. Without
    // one, only the kind of data decides, not the cell under the pointer.
    if (owner_->dropValidator_) return Propose(event);
    const QMimeData* data = event->mimeData();
    if (owner_->dropHandler_ && (data->hasFormat(ckit::kJobDataType) || data->hasUrls()))
      event->acceptProposedAction();
  }

  void dragMoveEvent(QDragMoveEvent* event) override {
    if (owner_->dropValidator_) Propose(event);
  }

  void dragLeaveEvent(QDragLeaveEvent*) override { ShowDropOn(-1); }

  void dropEvent(QDropEvent* event) override {
    if (owner_->dropValidator_) {
      // The validator is asked again at the drop, since the keys held or the position may differ
      // from the last move.
      const WorkflowViewController::DropProposal proposal =
          owner_->dropValidator_(*event, IndexAt(event->position().toPoint()));
      // The outline is cleared before the acceptor runs, so it goes whether the drop is taken or
      // refused.
      ShowDropOn(-1);
      if (proposal.action == Qt::IgnoreAction || !owner_->dropAcceptor_ ||
          !owner_->dropAcceptor_(*event, proposal.index))
        return event->ignore();
      event->setDropAction(proposal.action);
      return event->accept();
    }
    if (!owner_->dropHandler_) return;
    const int index = IndexAt(event->position().toPoint());
    // Stays empty for a drop beside the items or on a cell without a step; the handler is still
    // called and decides.
    std::optional<uint32_t> step;
    if (index >= 0) step = owner_->items_.items[static_cast<size_t>(index)].stepId;
    if (owner_->dropHandler_(*event->mimeData(), step)) event->acceptProposedAction();
  }

 private:
  // Asks the window and shows the drop on the item it chose.
  void Propose(QDropEvent* event) {
    // The validator may name another cell than the one under the pointer, and the outline follows
    // its answer. Its action may also differ from the proposed one, hence setDropAction with
    // accept and not acceptProposedAction.
    const WorkflowViewController::DropProposal proposal =
        owner_->dropValidator_(*event, IndexAt(event->position().toPoint()));
    ShowDropOn(proposal.action == Qt::IgnoreAction ? -1 : proposal.index);
    if (proposal.action == Qt::IgnoreAction) return event->ignore();
    event->setDropAction(proposal.action);
    event->accept();
  }
  void ShowDropOn(int index) {
    // Move events come in quick succession; a repaint is asked for only when the outlined cell
    // changes.
    if (owner_->dropTargetIndex_ == index) return;
    owner_->dropTargetIndex_ = index;
    update();
  }

  WorkflowViewController* owner_;
};

// Paints from back to front: row bands, selection, drop outline, then lines, icon, badges and
// text, so the later parts stay readable on top. The plain background is already filled through
// autoFillBackground.
void WorkflowCollectionView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& items = owner_->items_;
  QVLImageManager& images = QVLImageManager::SharedQVLImageManager();
  const QColor lineColour = palette().color(QPalette::WindowText);
  QPen line(lineColour, 2);
  // Flat caps end a line exactly at its end point, so lines of neighbouring cells meet at the
  // border without running into an icon.
  line.setCapStyle(Qt::FlatCap);
  const QFont small = TitleFont();
  const QFontMetrics metrics(small);
  // The rows' bands run across the whole view, which is as wide as the
  // window shows it, not only under the items.
  if (owner_->alternateColors_) {
    for (int row = 1; row < items.rows; row += 2)
      painter.fillRect(QRect(0, row * WorkflowViewController::kItemHeight, width(),
                             WorkflowViewController::kItemHeight),
                       QColor(0xE8, 0xE8, 0xE8));
  }
  for (int i = 0; i < static_cast<int>(items.items.size()); ++i) {
    const QRect cell = ItemRect(i);
    if (!cell.intersects(event->rect())) continue;
    const workflow::WorkflowItem& item = items.items[static_cast<size_t>(i)];
    if (i == owner_->selectedIndex_) {
      QPainterPath path;
      path.addRoundedRect(QRectF(cell.adjusted(3, 3, -3, -3)), 8, 8);
      painter.fillPath(path, palette().color(QPalette::Highlight).lighter(150));
    }
    if (i == owner_->dropTargetIndex_) {
      QPainterPath path;
      path.addRoundedRect(QRectF(cell.adjusted(2, 2, -2, -2)), 8, 8);
      painter.strokePath(path, QPen(palette().color(QPalette::Highlight), 2));
    }
    // Set anew for every item, because the text of a step leaves the painter with the text pen.
    painter.setPen(line);
    const int x = cell.x();
    const int y = cell.y() + kLineY;
    if (item.IsStep()) {
      if (item.input != 0) painter.drawLine(x, y, x + kIconLeft, y);
      // right() is the last pixel inside the cell, so one more reaches the left edge of the next
      // cell and the line joins up with its input line.
      if (item.output == workflow::kLineImage)
        painter.drawLine(x + kIconLeft + kIconSize, y, cell.right() + 1, y);
      images.ImageFromID(item.icon).paint(
          &painter, QRect(x + kIconLeft, cell.y() + kIconTop, kIconSize, kIconSize));
      // The pause mark takes the place of the outgoing line: it covers x 68 to 84 of the cell,
      // centred on the line's height.
      if (item.output == workflow::kPauseAfterImage) {
        images.ImageFromID(workflow::kPauseAfterImage)
            .paint(&painter, QRect(x + kIconLeft + kIconSize + 4, y - 8, 16, 16));
      }
      // Badges overlap the icon's upper corners by 4 pixels: the left one covers x 22 to 36, the
      // right one 60 to 74, both from y 4.
      const int badgeTop = cell.y() + kIconTop - 4;
      if (item.leftBadge != 0) {
        images.ImageFromID(item.leftBadge)
            .paint(&painter,
                   QRect(x + kIconLeft - kBadgeSize + 4, badgeTop, kBadgeSize, kBadgeSize));
      }
      if (item.rightBadge != 0) {
        images.ImageFromID(item.rightBadge)
            .paint(&painter,
                   QRect(x + kIconLeft + kIconSize - 4, badgeTop, kBadgeSize, kBadgeSize));
      }
      painter.setFont(small);
      painter.setPen(palette().color(QPalette::Text));
      const QRect first(x + 2, cell.y() + kTextTop, cell.width() - 4, kTextHeight);
      painter.drawText(
          first, Qt::AlignCenter,
          metrics.elidedText(QString::fromStdString(item.title), Qt::ElideRight, first.width()));
      painter.drawText(
          first.translated(0, kTextHeight), Qt::AlignCenter,
          metrics.elidedText(QString::fromStdString(item.title2), Qt::ElideRight, first.width()));
    } else if (item.input != 0) {
      // A connector: in from the parent, down to the sibling rows, out to a
      // sub-step.
      if (item.joinsStep) painter.drawLine(x, y, x + kMiddleX, y);
      if (item.lineUp) painter.drawLine(x + kMiddleX, cell.y(), x + kMiddleX, y);
      // Runs to the top edge of the cell below, where that cell's lineUp part carries it on.
      if (item.lineDown) painter.drawLine(x + kMiddleX, y, x + kMiddleX, cell.bottom() + 1);
      if (item.output != 0) painter.drawLine(x + kMiddleX, y, cell.right() + 1, y);
    }
  }
}

// ---- The controller ---------------------------------------------------------------------

WorkflowViewController::WorkflowViewController(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scrollArea_ = new QScrollArea(this);
  // The view's size is set by adjustViewProperties alone; a resizable scroll area would set it as
  // well.
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setBackgroundRole(QPalette::Base);
  collectionView_ = new WorkflowCollectionView(this);
  scrollArea_->setWidget(collectionView_);
  layout->addWidget(scrollArea_);
  // The view follows the shown width (the rows' bands span it), and keeps
  // the items' own width where that is larger (the area scrolls).
  scrollArea_->viewport()->installEventFilter(this);
}

bool WorkflowViewController::eventFilter(QObject* watched, QEvent* event) {
  // The event is only watched and still goes on to the viewport.
  if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize) adjustViewProperties();
  return QWidget::eventFilter(watched, event);
}

WorkflowViewController::~WorkflowViewController() = default;

// Workflow numbers and job numbers share workflowID_, and isJobWorkflow_ tells which kind it
// holds, so the two must change together before the layout is built.
void WorkflowViewController::refreshWithWorkflowID(int32_t workflowId) {
  workflowID_ = workflowId;
  isJobWorkflow_ = false;
  refreshWorkflow();
}

void WorkflowViewController::refreshWithJobID(int32_t jobNumber) {
  workflowID_ = jobNumber;
  isJobWorkflow_ = true;
  refreshWorkflow();
}

// Rebuilds in a fixed order: old buttons go, the new layout comes, the selection is dropped, new
// buttons are placed by the new cells, and the size is set last.
void WorkflowViewController::refreshWorkflow() {
  createActionViewControllersArray();
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  items_ = workflow::BuildWorkflowItems(
      workflowID_, isJobWorkflow_, isInEditor_,
      [&api](const std::string& text) { return api.textFromClient(text); });
  selectedIndex_ = -1;
  // Cleared before the signal, so a listener reads an empty selection. It already sees the new
  // items_, but the new attach buttons do not exist yet.
  if (selectedStepID_) {
    selectedStepID_.reset();
    emit selectedStepIDChanged();
  }
  for (size_t i = 0; i < items_.items.size(); ++i) {
    const workflow::WorkflowItem& item = items_.items[i];
    if (item.attachActions.empty()) continue;
    std::vector<ActionDictionary> actions;
    for (uint32_t id : item.attachActions) {
      // Ids without an action dictionary are left out, and a cell left with no action gets no
      // button.
      if (auto action = api.createActionDictionaryForActionId(id))
        actions.push_back(std::move(*action));
    }
    if (actions.empty()) continue;
    auto* button = new QToolButton(collectionView_);
    ckit::SetTag(button, kAttachButtonTag);
    button->setIcon(ckit::IconFor(ckit::CommandIcon::kAdd));
    button->setToolTip(item.attachInsert ? tr("Insert a step") : tr("Add a step"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFixedSize(kAttachButtonSize, kAttachButtonSize);
    // The button owns the menu, and the menu owns the entry and with it the palette, so deleting
    // the button removes them together.
    auto* menu = new QMenu(button);
    auto* palette = new QVLActionViewController(menu);
    palette->setActionArray(std::move(actions));
    palette->setStepID(item.attachStepId);
    palette->setIsInsert(item.attachInsert);
    palette->setWorkflowID(workflowID_);
    palette->setMenu(menu);
    auto* entry = new QWidgetAction(menu);
    entry->setDefaultWidget(palette);
    menu->addAction(entry);
    // Gives the palette the keyboard when the menu opens. As the connection's context object, the
    // palette also ends the connection when it is deleted.
    connect(menu, &QMenu::aboutToShow, palette, [palette] { palette->setFocus(); });
    button->setMenu(menu);
    const QRect cell = collectionView_->ItemRect(static_cast<int>(i));
    // Centres the button on the line height: in the first cell it sits at (35, 11) and is 26 wide
    // and high. attachButtonOfItem relies on this centre lying inside the cell.
    button->move(cell.x() + (cell.width() - kAttachButtonSize) / 2,
                 cell.y() + kLineY - kAttachButtonSize / 2);
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    button->show();
    attachButtons_.emplace_back(button);
    actionViewControllers_.push_back(palette);
  }
  adjustViewProperties();
}

void WorkflowViewController::createActionViewControllersArray() {
  // A palette may be the sender of what made this refresh: its button goes
  // when control has returned to the event loop.
  for (const QPointer<QToolButton>& button : attachButtons_) {
    if (button) {
      // Hidden at once, since the deletion comes later and the old button would lie over the new
      // layout until then.
      button->hide();
      button->deleteLater();
    }
  }
  // Emptied now, so attachButtonOfItem cannot return a button that is waiting for its deletion.
  attachButtons_.clear();
  actionViewControllers_.clear();
}

void WorkflowViewController::adjustViewProperties() {
  // Passes the top of the last row and the row height: three rows give 168 and 84. Without rows
  // the top would be -84, so that case is answered with 0.
  heightOfView_ =
      items_.rows == 0 ? 0 : workflow::HeightOfView((items_.rows - 1) * kItemHeight, kItemHeight);
  // Three columns need 288: a viewport of 500 widens the view to 500, one of 200 leaves it at 288
  // and the area scrolls.
  collectionView_->resize(
      collectionView_->sizeHint().expandedTo(QSize(scrollArea_->viewport()->width(), 0)));
  collectionView_->update();
}

// Buttons do not record their item, so the match is made by position: the one whose centre lies in
// the item's cell.
QToolButton* WorkflowViewController::attachButtonOfItem(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_.items.size()) return nullptr;
  const QRect cell = collectionView_->ItemRect(index);
  for (const QPointer<QToolButton>& button : attachButtons_) {
    if (button && cell.contains(button->geometry().center())) return button;
  }
  return nullptr;
}

// An index out of range, or a cell without a step, clears the selection.
void WorkflowViewController::SetSelection(int index) {
  std::optional<uint32_t> step;
  if (index >= 0 && static_cast<size_t>(index) < items_.items.size())
    step = items_.items[static_cast<size_t>(index)].stepId;
  // Only a step item stays selected.
  selectedIndex_ = step ? index : -1;
  collectionView_->update();
  // Compares steps, not cells: moving between two items of the same step moves the highlight
  // without a signal. The hot folder's handle 0 is a value too and differs from no selection.
  if (step != selectedStepID_) {
    selectedStepID_ = step;
    emit selectedStepIDChanged();
  }
}

void WorkflowViewController::ItemClicked(int index, bool contextMenu,
                                         const QPoint& globalPosition) {
  if (!isInEditor_) {
    ckit::CurrentPrompter().Beep();
    return;
  }
  // Selects first, so that the menu's commands find the clicked step selected.
  SetSelection(index);
  if (contextMenu && contextMenu_) contextMenu_->popup(globalPosition);
}

void WorkflowViewController::selectStepWithID(std::optional<uint32_t> stepId) {
  // Handled apart because the index search answers 0 without a step, which would select the first
  // item.
  if (!stepId) {
    SetSelection(-1);
    return;
  }
  const int index = workflow::IndexOfStepWithID(items_, stepId);
  if (static_cast<size_t>(index) < items_.items.size()) SetSelection(index);
}

int WorkflowViewController::indexOfStepWithID(std::optional<uint32_t> stepId) const {
  return workflow::IndexOfStepWithID(items_, stepId);
}

bool WorkflowViewController::canRemoveSelectedStep() const {
  // Handle 0 is the hot folder, which is refused here without asking the API.
  if (!selectedStepID_ || *selectedStepID_ == 0) return false;
  return DIZEzuAPI::sharedDIZEzuAPI().canRemoveStep(
      *selectedStepID_, static_cast<uint32_t>(workflowID_), isJobWorkflow_);
}

uint32_t WorkflowViewController::removeSelectedStep() const {
  return selectedStepID_.value_or(0);
}

void WorkflowViewController::setAlternateColors(bool on) {
  alternateColors_ = on;
  collectionView_->update();
}
