#pragma once
// Tool bars: a row of buttons that carry pane ids (a button's pane id is
// its command), a dock strip that places bars at x offsets along the top of
// the main window, and floating windows that hold a bar while it is not
// docked. The command state reaches the buttons through UpdateButtons.

#include <functional>
#include <map>
#include <vector>

#include "ui/kit/Application.h"
#include "ui/kit/Commander.h"
#include "ui/kit/Pane.h"

namespace kit {

class ToolBar : public GuardedWidget<QWidget>, public Pane {
 public:
  ToolBar(QWidget* parent, PaneIDT id);
  // Sets each button's enabled and pressed state from the status of the
  // command its pane id names.
  void UpdateButtons(const std::function<CommandStatus(CommandT)>& status);
  // The width the bar needs for its panes.
  int NeededWidth() const;
};

class DockStrip : public GuardedWidget<QWidget>, public Pane {
 public:
  DockStrip(QWidget* parent, PaneIDT id);
  // Places the bar at x (the strip owns it while docked).
  void Dock(ToolBar* bar, int x);
  // Takes the bar out of the strip (reparented to newParent).
  void Undock(ToolBar* bar, QWidget* newParent);
  bool IsDocked(const ToolBar* bar) const;
  int OffsetOf(const ToolBar* bar) const;  // -1 when not docked

 private:
  std::map<const ToolBar*, int> offsets_;
};

}  // namespace kit
