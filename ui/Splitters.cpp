/*
 * Lets the user drag the boundary between two stacked views, and keeps Tab moving in a ring inside
 * a group of fields. A press on the separator finds the view on each side, each move shifts height
 * from one to the other, and the release passes the net distance on to the window's minimum
 * height. The two view pointers are set only between press and release, and the move and release
 * handlers do nothing without them. The tab group gathers its members afresh at each Tab, so it
 * keeps no list that could go stale.
 */
#include "ui/Splitters.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <vector>

#include "ui/logic/SplitLogic.h"
#include "views/qt/TextFields.h"

namespace viewer {
namespace {

// Views are the containers among the subpanes, not the controls.
bool IsView(const QWidget* widget) {
  // A separator is a pane as well, so it must be ruled out by its class; otherwise another
  // separator in the stack could be taken for a neighbouring view.
  return dynamic_cast<const kit::Pane*>(widget) && !dynamic_cast<const kit::Control*>(widget) &&
         !dynamic_cast<const CSeparatorMove*>(widget);
}

// Answers 0 when the list holds no screens.
int LargestScreenHeight(const kit::ScreenList& screens) {
  int largest = 0;
  for (const QRect& screen : screens.Screens()) largest = std::max(largest, screen.height());
  return largest;
}

}  // namespace

// ---- CSeparatorMove ----

CSeparatorMove::CSeparatorMove(QWidget* parent, kit::PaneIDT id)
    : kit::GuardedWidget<QWidget>(parent), kit::Pane(id) {
  setCursor(Qt::SplitVCursor);
}

void CSeparatorMove::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int middle = height() / 2;
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, middle, width() - 1, middle);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(0, middle + 1, width() - 1, middle + 1);
}

void CSeparatorMove::mousePressEvent(QMouseEvent* event) {
  // Cleared before any early return, so that a press that finds no neighbours leaves the following
  // moves and release without effect.
  above_ = below_ = nullptr;
  total_ = 0;
  QWidget* super = parentWidget();
  if (!super || event->button() != Qt::LeftButton) return event->ignore();
  std::vector<QWidget*> widgets;
  std::vector<split::StackedPane> panes;
  for (QWidget* child : super->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == this) continue;
    // Both vectors grow together, so the indices that ViewsAround finds in `panes` also fit
    // `widgets`.
    widgets.push_back(child);
    panes.push_back({child->y(), child->height(), IsView(child)});
  }
  const auto around = split::ViewsAround(panes, y(), height());
  if (!around) return;  // a separator without both neighbours does nothing
  above_ = widgets[around->first];
  below_ = widgets[around->second];
  // Kept in global coordinates because the separator itself moves during the drag, which would
  // shift local ones.
  lastY_ = event->globalPosition().toPoint().y();
  event->accept();
}

void CSeparatorMove::mouseMoveEvent(QMouseEvent* event) {
  if (!above_ || !below_) return;
  const int y = event->globalPosition().toPoint().y();
  if (y == lastY_) return;
  const int delta = split::LimitStep(y - lastY_, {above_->height(), above_->minimumHeight()},
                                     {below_->height(), below_->minimumHeight()});
  // Updated even if the step was limited to 0, so a refused distance is not carried over to the
  // next event.
  lastY_ = y;
  if (delta == 0) return;
  // With a delta of 10 the separator goes down 10, the upper view grows by 10, and the lower one
  // starts 10 later and is 10 shorter, so its bottom edge stays put.
  move(x(), this->y() + delta);
  above_->resize(above_->width(), above_->height() + delta);
  below_->setGeometry(below_->x(), below_->y() + delta, below_->width(), below_->height() - delta);
  total_ += delta;
}

void CSeparatorMove::mouseReleaseEvent(QMouseEvent*) {
  if (!above_ || !below_) return;
  above_ = below_ = nullptr;
  QWidget* top = window();
  const kit::SystemScreenList system;
  const int largest = LargestScreenHeight(screens_ ? *screens_ : system);
  top->setMinimumHeight(split::RaisedMinimumHeight(top->minimumHeight(), total_, largest));
  total_ = 0;
}

// ---- CTabGroup ----

CTabGroup::CTabGroup(QWidget* parent, kit::PaneIDT id)
    : kit::GuardedWidget<QWidget>(parent), kit::Pane(id) {}

bool CTabGroup::focusNextPrevChild(bool next) {
  // The members in tab order: what takes Tab focus now, and the linked
  // fields even while their static text stands in for them.
  std::vector<QWidget*> members;
  std::vector<bool> linked;
  QWidget* start = this;
  // The chain runs through the whole window in tab order and returns to the group, hence the check
  // for descendants.
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    if (!isAncestorOf(w)) continue;
    auto* field = dynamic_cast<CEditText*>(w);
    const bool isLinked = field && field->LinkedText();
    const bool takesTab =
        (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled();
    if (!isLinked && !takesTab) continue;
    members.push_back(w);
    linked.push_back(isLinked);
  }
  if (members.empty()) return false;
  std::optional<size_t> current;
  // Stays empty when the focus is on no member; the step then begins at the first or, going back,
  // the last.
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i] == QApplication::focusWidget()) current = i;
  const size_t count = members.size();
  const split::BaseStep step = [next, count](std::optional<size_t> from) -> std::optional<size_t> {
    if (!from) return next ? 0 : count - 1;
    // Adding count before subtracting keeps the unsigned value from wrapping below zero: from 0 of
    // 4, (0 + 4 - 1) % 4 gives 3.
    return next ? (*from + 1) % count : (*from + count - 1) % count;
  };
  const std::optional<size_t> target = split::TabStep(linked, current, step);
  if (!target) return false;
  QWidget* widget = members[*target];
  if (auto* field = dynamic_cast<CEditText*>(widget); field && field->LinkedText()) {
    QWidget* partner = field->LinkedText();
    // The field must be shown and enabled before setFocus below, since a hidden or disabled widget
    // cannot take the keyboard.
    if (partner->isVisible()) {
      partner->hide();
      field->show();
    }
    if (!field->isEnabled() || !field->isVisible()) {
      partner->setEnabled(false);
      field->setEnabled(true);
    }
  }
  widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void RegisterSplitterClasses() {
  kit::Registrar::RegisterClass(kSeparatorMoveClass, [](const kit::PaneSpec& s, QWidget* parent) {
    return kit::MakeChild<CSeparatorMove>(parent, s.id);
  });
  kit::Registrar::RegisterClass(kTabGroupClass, [](const kit::PaneSpec& s, QWidget* parent) {
    return kit::MakeChild<CTabGroup>(parent, s.id);
  });
  kit::Registrar::RegisterClass(kNSViewClass, [](const kit::PaneSpec& s, QWidget* parent) {
    return kit::MakeChild<CNSView>(parent, s.id);
  });
}

}  // namespace viewer
