/*
 * Keeps the buttons of a bar in step with the command state, and records the x offset of each
 * docked bar; a bar counts as docked while it has an entry in that map.
 */
#include "ui/kit/ToolBars.h"

#include <QAbstractButton>

#include "ui/kit/Control.h"

namespace kit {

ToolBar::ToolBar(QWidget* parent, PaneIDT id) : GuardedWidget<QWidget>(parent), Pane(id) {}

void ToolBar::UpdateButtons(const std::function<CommandStatus(CommandT)>& status) {
  for (QWidget* child : findChildren<QWidget*>()) {
    auto* control = dynamic_cast<Control*>(child);
    // Panes without an id name no command and keep their state.
    if (!control || control->GetPaneID() == 0) continue;
    const CommandStatus s = status(control->GetPaneID());
    child->setEnabled(s.enabled);
    if (auto* button = qobject_cast<QAbstractButton*>(child); button && button->isCheckable())
      control->SetValueSilently(s.usesMark && s.mark != MenuMark::None ? 1 : 0);
  }
}

int ToolBar::NeededWidth() const {
  int right = 0;
  // Direct children only, as deeper ones are placed relative to their own parent. right() is left
  // + width - 1, hence the 1.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    right = std::max(right, child->geometry().right() + 1);
  return right;
}

DockStrip::DockStrip(QWidget* parent, PaneIDT id) : GuardedWidget<QWidget>(parent), Pane(id) {}

void DockStrip::Dock(ToolBar* bar, int x) {
  bar->setParent(this);
  bar->move(x, 0);
  // Changing the parent hides a widget, so it must be shown again.
  bar->show();
  offsets_[bar] = x;
}

void DockStrip::Undock(ToolBar* bar, QWidget* newParent) {
  offsets_.erase(bar);
  bar->setParent(newParent);
  bar->move(0, 0);
  bar->show();
}

bool DockStrip::IsDocked(const ToolBar* bar) const {
  return offsets_.count(bar) != 0;
}

int DockStrip::OffsetOf(const ToolBar* bar) const {
  auto found = offsets_.find(bar);
  return found == offsets_.end() ? -1 : found->second;
}

}  // namespace kit
