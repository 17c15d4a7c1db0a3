/*
 * Keeps a row or stack of panes whose dividers hold to margins and whose first pane can fold to
 * nothing. A drag makes Qt emit splitterMoved, and Constrain answers by rewriting the sizes of the
 * two panes beside that divider. A double-click on a divider goes to ToggleFirstPane, which saves
 * the sizes before it folds the pane and puts them back on the next toggle.
 */
#include "Client/kit/SplitView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <numeric>

#include "Client/kit/logic/SplitViewLimits.h"

namespace ckit {
namespace {

class Handle : public QSplitterHandle {
 public:
  Handle(Qt::Orientation orientation, SplitView* parent)
      : QSplitterHandle(orientation, parent), view_(parent) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    event->accept();
    view_->ToggleFirstPane();
  }

 private:
  SplitView* view_;
};

}  // namespace

SplitView::SplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
  setChildrenCollapsible(false);
  connect(this, &QSplitter::splitterMoved, this, &SplitView::Constrain);
}

QSplitterHandle* SplitView::createHandle() {
  return new Handle(orientation(), this);
}

void SplitView::AddPane(QWidget* pane) {
  addWidget(pane);
  MarkCollapsible();
}

// Panes added with addWidget are marked once they are polished.
void SplitView::childEvent(QChildEvent* event) {
  QSplitter::childEvent(event);
  if (event->polished() || event->removed()) MarkCollapsible();
}

void SplitView::MarkCollapsible() {
  for (int i = 0; i < count(); ++i) setCollapsible(i, client::CanCollapsePane(i));
}

bool SplitView::FirstPaneCollapsed() const {
  return count() > 1 && sizes().front() == 0;
}

void SplitView::ToggleFirstPane() {
  if (count() < 2) return;
  QList<int> now = sizes();
  if (now.front() == 0) {
    // Saved sizes only fit the number of panes they were taken from.
    if (restoreSizes_.size() == now.size()) setSizes(restoreSizes_);
    return;
  }
  restoreSizes_ = now;
  // The second pane takes the freed space, so the total stays the same: 200, 300, 100 becomes 0,
  // 500, 100.
  now[1] += now.front();
  now.front() = 0;
  setSizes(now);
}

// Keeps the divider at `index` inside its margins; the first pane may still
// be collapsed to nothing.
void SplitView::Constrain(int position, int index) {
  if (index < 1 || index >= count()) return;
  if (index == 1 && position == 0) return;  // the first pane collapsed
  const QList<int> now = sizes();
  const int handle = handleWidth();
  // The range spans the two panes beside the divider. With sizes 200, 300, 100, a handle of 5 and
  // index 2, it runs from 205 to 605.
  int proposedMin = 0;
  for (int i = 0; i < index - 1; ++i) proposedMin += now[i] + handle;
  int proposedMax = proposedMin + now[index - 1] + now[index];
  const client::SplitLimits limits =
      client::ConstrainSplit(orientation() == Qt::Horizontal ? client::SplitOrientation::kSideBySide
                                                             : client::SplitOrientation::kStacked,
                             proposedMin, proposedMax);
  int wanted = position;
  if (wanted > limits.maximum) wanted = int(limits.maximum);
  if (wanted < limits.minimum) wanted = int(limits.minimum);
  // Crossed limits mean the two panes are too small for both margins, so the divider stays where
  // it was dragged.
  if (wanted == position || limits.minimum > limits.maximum) return;
  QList<int> adjusted = now;
  const int pair = now[index - 1] + now[index];
  adjusted[index - 1] = wanted - proposedMin;
  adjusted[index] = pair - adjusted[index - 1];
  // No splitterMoved leaves this splitter while the sizes are written, so the correction cannot
  // call Constrain again.
  const QSignalBlocker block(this);
  setSizes(adjusted);
}

}  // namespace ckit
