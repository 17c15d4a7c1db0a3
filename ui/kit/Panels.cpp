/*
 * Provides the containers of a layout: stacked panels, a scrolling area, tabs and a splitter.
 * Panels and tabs are numbered from 1 while Qt counts from 0, so each crossing adds or takes one.
 * A tab change goes out as the control's value, and a MultiPanelView that listens to the tabs
 * switches to the panel of that number.
 */
#include "ui/kit/Panels.h"

#include <QSignalBlocker>
#include <algorithm>

namespace kit {

MultiPanelView::MultiPanelView(QWidget* parent, PaneIDT id)
    : GuardedWidget<QStackedWidget>(parent), Pane(id) {}

int MultiPanelView::AddPanel(QWidget* panel) {
  return addWidget(panel) + 1;
}

QWidget* MultiPanelView::AddEmptyPanel() {
  auto* panel = MakeChild<QWidget>(this);
  AddPanel(panel);
  return panel;
}

QWidget* MultiPanelView::GetPanel(int number) const {
  // A number outside the stack gives null, which BoundPanel tests for.
  return widget(number - 1);
}

void MultiPanelView::SwitchToPanel(int number) {
  if (number >= 1 && number <= count()) setCurrentIndex(number - 1);
}

void MultiPanelView::ListenToMessage(MessageT, void* param) {
  // The message is not looked at: a non-null param is read as an int32_t, so the view must listen
  // only to controls that send one.
  if (param) SwitchToPanel(*static_cast<const int32_t*>(param));
}

ScrollingView::ScrollingView(QWidget* parent, PaneIDT id)
    : GuardedWidget<QScrollArea>(parent), Pane(id) {
  setFrameShape(QFrame::NoFrame);
  // The panes it scrolls are read-only: a click or Tab leaves the keyboard
  // with the view it belongs to. The wheel still scrolls.
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  content_ = MakeChild<QWidget>(this);
  setWidget(content_);
}

void ScrollingView::FitContentToPanes() {
  int top = -1;
  int foot = 0;
  for (const QWidget* pane : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Unlike a test of isVisible, this keeps panes whose window has not been shown yet.
    if (pane->isHidden()) continue;
    top = top < 0 ? pane->y() : std::min(top, pane->y());
    foot = std::max(foot, pane->geometry().bottom() + 1);
  }
  // With the highest pane at y 10 and the lowest ending at 200, the height is 200 + 10 = 210; with
  // no panes it is 0.
  content_->setMinimumHeight(foot + std::max(top, 0));
}

TabsControl::TabsControl(QWidget* parent, PaneIDT id, MessageT message)
    : GuardedWidget<QTabBar>(parent), Control(id, message) {
  setDrawBase(false);
  QObject::connect(this, &QTabBar::currentChanged, [this](int index) { UserSetValue(index + 1); });
}

void TabsControl::SetTabs(const std::vector<std::string>& titles) {
  // Removing and adding tabs moves the current index, which would otherwise reach UserSetValue as
  // if the user had chosen a tab.
  const QSignalBlocker block(this);
  while (count() > 0) removeTab(0);
  for (const std::string& title : titles) addTab(QString::fromStdString(title));
  SetMinValue(titles.empty() ? 0 : 1);
  SetMaxValue(int32_t(titles.size()));
  SetValueSilently(titles.empty() ? 0 : 1);
}

void BoundPanel::BindToPanel(MultiPanelView* view, int panel) {
  view_ = view;
  panel_ = panel;
}

void BoundPanel::HidePanel() {
  if (!view_) return;
  if (QWidget* panel = view_->GetPanel(panel_)) panel->hide();
}

void BoundPanel::ShowPanel() {
  if (!view_) return;
  if (QWidget* panel = view_->GetPanel(panel_)) {
    view_->SwitchToPanel(panel_);
    // After HidePanel the panel may still be the current one; the switch then changes nothing and
    // this call brings it back.
    panel->show();
  }
}

Splitter::Splitter(QWidget* parent, PaneIDT id, Qt::Orientation orientation)
    : GuardedWidget<QSplitter>(orientation, parent), Pane(id) {
  setChildrenCollapsible(false);
}

}  // namespace kit
