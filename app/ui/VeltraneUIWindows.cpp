// The main window's own call-backs: tool bars whose buttons the program
// hides, and the areas that can be hidden.

#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/MainWindowLayout.h"
#include "ui/kit/ToolBars.h"

namespace {

namespace mp = viewer::mainpane;

// The tool bar that holds the widget (a bar holds itself); null when none.
kit::ToolBar* EnclosingToolBar(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* bar = dynamic_cast<kit::ToolBar*>(w)) return bar;
  return nullptr;
}

// Moves the visible children of parent that lie right of `removed`, in its
// row, left by `distance`.
void CloseGap(QWidget* parent, const QWidget* removed, int distance) {
  const QRect gone = removed->geometry();
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == removed || child->isHidden()) continue;
    const QRect frame = child->geometry();
    const bool sameRow = frame.top() < gone.bottom() && frame.bottom() > gone.top();
    if (sameRow && frame.left() > gone.left()) child->move(frame.left() - distance, frame.top());
  }
}

// Moves a pane by (dx, dy) and changes its size by (dw, dh).
void Reframe(QWidget* pane, int dx, int dy, int dw, int dh) {
  const QRect frame = pane->geometry();
  pane->setGeometry(frame.left() + dx, frame.top() + dy, frame.width() + dw, frame.height() + dh);
}

}  // namespace

void CVeltraneUI::HideToolBarButton(kit::PaneIDT id) {
  std::vector<kit::WindowBase*> windows = {mainWindow_.get()};
  for (kit::FloatingWindow* window : toolBarWindows_)
    if (window) windows.push_back(window);
  for (kit::WindowBase* window : windows) {
    kit::Pane* pane = window->FindPaneOrNull(id);
    if (!pane || pane->Widget()->isHidden()) continue;
    QWidget* widget = pane->Widget();
    kit::ToolBar* bar = EnclosingToolBar(widget);
    const int gap = widget->width();
    widget->hide();
    if (!bar) continue;
    const bool isBar = bar == dynamic_cast<kit::ToolBar*>(pane);
    if (!isBar) {
      CloseGap(bar, widget, gap);
      bar->resize(bar->width() - gap, bar->height());
    }
    if (window != mainWindow_.get()) {
      QWidget* floating = window->Widget();
      floating->resize(floating->width() - gap, floating->height());
      continue;
    }
    // The bars docked after it move left; the moves are the program's, not
    // the user's, so nothing is recorded meanwhile.
    CWindowSettings* settings = gWindowSettings;
    gWindowSettings = nullptr;
    if (QWidget* strip = bar->parentWidget()) CloseGap(strip, bar, gap);
    gWindowSettings = settings;
    mainWindow_->setMinimumWidth(std::max(0, mainWindow_->minimumWidth() - gap));
  }
}

void CVeltraneUI::RemoveUnsupportedCommands() {
  for (kit::CommandT command : viewer::kUnsupportedCommands) {
    menuBar_->RemoveCommand(command);
    // Floating tool bar 0 goes with its docked bar.
    if (command == 191) HideToolBarButton(mp::kToolBars[0]);
  }
}

void CVeltraneUI::ToggleToolBarArea() {
  QWidget* area = mainWindow_->FindPane(mp::kToolBarArea).Widget();
  const int height = area->height();
  const bool hiding = !area->isHidden();
  area->setVisible(!hiding);
  const int shift = hiding ? -height : height;
  for (kit::PaneIDT id : {mp::kRoamArea, mp::kSwitchPanel})
    Reframe(mainWindow_->FindPane(id).Widget(), 0, shift, 0, -shift);
}

void CVeltraneUI::ToggleStatusArea() {
  QWidget* area = mainWindow_->FindPane(mp::kStatusArea).Widget();
  const int height = area->height();
  const bool hiding = !area->isHidden();
  area->setVisible(!hiding);
  for (kit::PaneIDT id : {mp::kRoamArea, mp::kSwitchPanel})
    Reframe(mainWindow_->FindPane(id).Widget(), 0, 0, 0, hiding ? height : -height);
}
